// The names of the files a job's result is written to in the output folder: one file per job,
// never another job's, and never the result of another source.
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

// Picks the path in folder of a job's result file, ending with extension (".xml", ".json",
// ".csv", or a time stamp and ".json").
//
// A solution id that is a safe file name as it stands is named after itself, folder + id +
// extension, when that name is free or already belongs to the job's source (TJob's result
// source): a source that sends its id again replaces its own result. A name that belongs to
// another source, or a file whose source is not known, is never replaced: the next of id + "_2",
// "_3", ... that is free or the source's own is taken, and a warning says so. The source of each
// such name is noted when it is picked, in folder + ".owners/" + the name, before the result is
// written.
//
// Every other job gets a name of its own: the cleaned id (SafeFileName, cut to leave room), or for
// a job without an id the name of its input file without its extension, or "file"; then "_" and
// the job's bare id; a name already taken gets "_2", "_3", ... as well.
std::string PickResultFile(const std::string& folder, std::string_view solutionId, std::string_view bareJobId,
                           std::string_view inputFile, std::string_view extension, std::string_view source);
std::string PickResultFile(const std::string& folder, const TJob& job, std::string_view extension);

// Notes source as the owner of the result file path (a write that is retried later).
void NoteResultOwner(const std::string& path, std::string_view source);

// Removes the notes of result files that are gone (deleted by the operator) and were made more
// than an hour ago; run at start.
void PruneResultOwners(const std::string& folder);

}  // namespace trv
