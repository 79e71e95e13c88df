// The names of the files a job's result is written to in the output folder: one file per job,
// never another job's.
#pragma once

#include <string>
#include <string_view>

#include "foundation/payload.hpp"
#include "model/ini_properties.hpp"

namespace trv {

class TJob;

// Whether a result is written as JSON: the output format json or locus, or auto with a JSON or
// Locus document as the job.
bool ResultIsJson(TOutputFormat format, TPayloadType payloadType);

// The path in folder of a job's result file, ending with extension (".xml", ".json", ".csv", or a
// time stamp and ".json"). A solution id that is a safe file name as it stands keeps its name,
// folder + id + extension: every job of that id writes that file, the latest result last. Every
// other job gets a name of its own: the cleaned id (SafeFileName, cut to leave room), or for a job
// without an id the name of its input file without its extension, or "file"; then "_" and the
// job's bare id; a name already taken gets "_2", "_3", ... as well.
std::string ResultFilePath(const std::string& folder, std::string_view solutionId, std::string_view bareJobId,
                           std::string_view inputFile, std::string_view extension);
std::string ResultFilePath(const std::string& folder, const TJob& job, std::string_view extension);

}  // namespace trv
