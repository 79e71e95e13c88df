// One plan-quality job through the running server and its figures, the time split the server's
// log gives per job, and the tables per class.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "quality/instance_generator.hpp"
#include "quality/server_session.hpp"

namespace trv {

// Milliseconds between the worker's log lines of one job; -1 where a line is missing.
struct TPhaseSplit {
    double parse = -1;    // taking the job from the queue through parsing the document
    double prepare = -1;  // the stage's engine input
    double engine = -1;   // the engine's run and taking over its results
    double write = -1;    // the result document
    bool Known() const noexcept { return parse >= 0 && prepare >= 0 && engine >= 0 && write >= 0; }
};

struct TJobOutcome {
    std::string name;  // the instance's name
    int32_t types = 0;
    int32_t limit = 0;       // s
    bool answered = false;   // a whole response block came back
    bool readable = false;   // and it held a result document the checker reads
    double seconds = 0;      // from sending the line to the end of the response block
    std::string jobId;       // the server's, from the result
    std::string result;      // the result document
    double utilisation = 0;  // per cent of the first container's volume; 0 when nothing is loaded
    int32_t containers = 0;
    int32_t blocks = 0;
    int32_t belowFull = 0, belowMinimum = 0, unsupported = 0;
    std::vector<std::string> violations;  // "kind: text"; a missing or unreadable answer is one too
    TPhaseSplit split;
};

// Sends the instance as an OPTIMIZE line, waits up to `bound` for the answer and checks it
// against the instance's own document.
TJobOutcome RunQualityJob(TLineClient& client, const TQualityInstance& instance, int32_t limit,
                          std::chrono::milliseconds bound);

// The split of every job the log shows, by the server's job id. The worker's lines of one job run
// from taking it off the queue to the end of its result document; a log of one worker is read in
// order, as the preparation's own lines carry no job id.
std::map<std::string, TPhaseSplit> ReadPhaseSplits(const std::string& log);

// One table per time limit: per class the jobs, answers, mean and worst utilisation of the first
// container, mean time to answer, the support figures and the violations; then a line over all.
void WriteQualityTables(std::ostream& out, const std::vector<TJobOutcome>& outcomes);
// Mean milliseconds per phase, per time limit and class, over the jobs whose split is known.
void WriteSplitTable(std::ostream& out, const std::vector<TJobOutcome>& outcomes);
// The progress line of one job.
std::string ProgressLine(const TJobOutcome& o, std::size_t done, std::size_t total);

}  // namespace trv
