/*
 * Puts one generated job to the running server, checks the answered plan against the job's own
 * document and condenses the findings into figures, tables and a progress line. RunQualityJob
 * fills an outcome stage by stage and returns at the first stage that fails, so the later fields
 * keep their defaults. ReadPhaseSplits works separately, on log text alone, and keys its splits by
 * job id. Nothing here copies a split into an outcome: that has to happen, by way of jobId, before
 * WriteSplitTable, which passes over outcomes whose split is unknown.
 */
#include "quality/quality_run.hpp"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <pugixml.hpp>
#include <sstream>
#include <string_view>

#include "quality/plan_checker.hpp"

namespace trv {
namespace {

using TClock = std::chrono::steady_clock;

std::string Fixed(double v, int decimals) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // The year is counted from March, which puts the leap day last; January and February therefore
    // belong to the year before.
    y -= m <= 2;
    // Integer division truncates towards zero, so negative years are shifted by 399 to round down:
    // year -1 gives -400 / 400 = era -1.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the year from 1 March: 1 March gives 2 / 5 = 0, 1 April gives 155 / 5 = 31.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years hold 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 the sum is 4 * 146097 + 135080 = 719468, so the result is 0.
    return era * 146097 + doe - 719468;
}

// The time of a log line "YYYY-MM-DD HH:MM:SS:mmm-L-..." in ms; false for a line without one.
bool LineTime(std::string_view line, int64_t& ms) {
    // The length test has to come first, as it guards the fixed positions read here and in the
    // digit loop.
    if (line.size() < 24 || line[4] != '-' || line[7] != '-' || line[10] != ' ' || line[13] != ':' ||
        line[16] != ':' || line[19] != ':')
        return false;
    int64_t f[7] = {};
    const int at[7] = {0, 5, 8, 11, 14, 17, 20};
    const int len[7] = {4, 2, 2, 2, 2, 2, 3};
    for (int k = 0; k < 7; ++k)
        for (int i = 0; i < len[k]; ++i) {
            const char c = line[std::size_t(at[k] + i)];
            if (c < '0' || c > '9') return false;
            f[k] = f[k] * 10 + (c - '0');
        }
    // 1970-01-02 01:02:03:004 gives ((24 + 1) * 60 + 2) * 60000 + 3000 + 4 = 90123004. No time
    // zone is applied; the marks are only subtracted from one another.
    ms = ((DaysFromCivil(f[0], f[1], f[2]) * 24 + f[3]) * 60 + f[4]) * 60000 + f[5] * 1000 + f[6];
    return true;
}

// The worker's marks of one job, in ms; -1 until seen.
struct TMarks {
    int64_t taken = -1, parsed = -1, prepareFrom = -1, prepared = -1, launched = -1, encoding = -1, encoded = -1;
    TPhaseSplit Split() const {
        TPhaseSplit s;
        // A missing mark or an end before its start gives -1, which makes the whole split unknown;
        // two equal marks give a valid 0.
        const auto span = [](int64_t a, int64_t b) { return a >= 0 && b >= a ? double(b - a) : -1.0; };
        s.parse = span(taken, parsed);
        s.prepare = span(prepareFrom, prepared);
        s.engine = span(launched, encoding);
        s.write = span(encoding, encoded);
        return s;
    }
};

// The first line of a kind wins, so a repeat within the same job does not move the mark.
void SetOnce(int64_t& mark, int64_t t) {
    if (mark < 0) mark = t;
}

// Empty when the text does not parse as XML or no such attribute exists.
std::string ReadJobId(const std::string& result) {
    pugi::xml_document doc;
    if (!doc.load_string(result.c_str())) return {};
    const pugi::xpath_node n = doc.select_node("//systeminformation/@jobid");
    return n ? n.attribute().value() : std::string();
}

// The pointers lead into the caller's outcome vector, so a group is valid only while that vector
// stays unchanged.
struct TGroup {
    std::string label;
    std::vector<const TJobOutcome*> jobs;
};

// The outcomes of one time limit by class, in the order the classes first appear.
std::vector<TGroup> Groups(const std::vector<TJobOutcome>& outcomes, int32_t limit) {
    std::vector<TGroup> groups;
    for (const TJobOutcome& o : outcomes) {
        if (o.limit != limit) continue;
        // Only the first letter is tested: names opening with "t" are pooled by their type count,
        // and other names form a class each.
        const std::string label =
            o.name.rfind('t', 0) == 0 ? std::to_string(o.types) + " types" : o.name;  // a timing job by name
        auto g = std::find_if(groups.begin(), groups.end(), [&](const TGroup& x) { return x.label == label; });
        // insert returns the new element's position, so g stays usable even when the vector has
        // moved its storage.
        if (g == groups.end()) g = groups.insert(groups.end(), TGroup{label, {}});
        g->jobs.push_back(&o);
    }
    return groups;
}

std::vector<int32_t> Limits(const std::vector<TJobOutcome>& outcomes) {
    std::vector<int32_t> limits;
    for (const TJobOutcome& o : outcomes)
        if (std::find(limits.begin(), limits.end(), o.limit) == limits.end()) limits.push_back(o.limit);
    return limits;
}

// Jobs without a readable answer stay in the means with utilisation 0: one job at 80 % and one
// failed give a mean of 40.0 and a minimum of 0.0. The answer column counts readable results, not
// mere responses.
std::string Row(const std::string& label, const std::vector<const TJobOutcome*>& jobs) {
    int32_t answered = 0, blocks = 0, belowFull = 0, belowMinimum = 0, unsupported = 0, violations = 0;
    double utilSum = 0, worst = 1e9, secondsSum = 0;
    for (const TJobOutcome* o : jobs) {
        answered += o->readable;
        utilSum += o->utilisation;
        worst = std::min(worst, o->utilisation);
        secondsSum += o->seconds;
        blocks += o->blocks;
        belowFull += o->belowFull;
        belowMinimum += o->belowMinimum;
        unsupported += o->unsupported;
        violations += static_cast<int32_t>(o->violations.size());
    }
    // The "all types" row may have no jobs; dividing by 1 then prints zeros instead of a NaN.
    const double n = jobs.empty() ? 1 : double(jobs.size());
    char buf[256];
    std::snprintf(buf, sizeof buf, "%-10s %5zu %6d %8.1f %8.1f %8.2f %7d %7d %7d %7d %6d\n", label.c_str(), jobs.size(),
                  answered, utilSum / n, jobs.empty() ? 0.0 : worst, secondsSum / n, blocks, belowFull, belowMinimum,
                  unsupported, violations);
    return buf;
}

}  // namespace

TJobOutcome RunQualityJob(TLineClient& client, const TQualityInstance& instance, int32_t limit,
                          std::chrono::milliseconds bound) {
    TJobOutcome o;
    o.name = instance.name;
    o.types = instance.types;
    o.limit = limit;
    std::string block;
    const auto t0 = TClock::now();
    o.answered = client.Ask("OPTIMIZE " + instance.xml, block, bound);
    // Taken before the outcome is looked at, so a failed request carries its waiting time too.
    o.seconds = std::chrono::duration<double>(TClock::now() - t0).count();
    if (!o.answered) {
        o.violations.push_back("answer: none within " + Fixed(double(bound.count()) / 1000, 0) + " s");
        return o;
    }
    o.result = ResultDocument(block);
    TCheckJob job;
    TCheckResult result;
    std::string error;
    // The job is parsed only after the clock has been read, so this work does not count towards
    // the answer time.
    if (!ReadCheckJob(instance.xml, job, error)) {
        o.violations.push_back("job: " + error);
        return o;
    }
    if (o.result.empty() || !ReadCheckResult(o.result, result, error)) {
        o.violations.push_back("answer: not a result document: " + block.substr(0, 200));
        return o;
    }
    o.readable = true;
    o.jobId = ReadJobId(o.result);
    const TCheckReport report = CheckPlan(job, result);
    for (const TViolation& v : report.violations) o.violations.push_back(std::string(ViolationKindName(v.kind)) + ": " + v.text);
    o.containers = static_cast<int32_t>(report.containers.size());
    // Utilisation describes the first container alone, while the block count below adds up all
    // containers.
    if (!report.containers.empty()) o.utilisation = report.containers.front().VolumeUtilisation();
    for (const TContainerFigures& c : report.containers) o.blocks += c.blocks;
    o.belowFull = report.belowFull;
    o.belowMinimum = report.belowMinimum;
    o.unsupported = report.unsupported;
    return o;
}

std::map<std::string, TPhaseSplit> ReadPhaseSplits(const std::string& log) {
    std::map<std::string, TPhaseSplit> splits;
    std::string id;
    TMarks marks;
    // Files the open job under its id and clears the state for the next one. An empty id means no
    // job is open; a later job with the same id replaces the earlier split.
    const auto close = [&] {
        if (!id.empty()) splits[id] = marks.Split();
        id.clear();
        marks = TMarks{};
    };
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        int64_t t = 0;
        if (!LineTime(line, t)) continue;
        static constexpr std::string_view kTaken = "Job extracted from list: ";
        if (const std::size_t at = line.find(kTaken); at != std::string::npos) {
            // A newly taken job ends the previous one, even if that one never reached its encoder;
            // its missing phases then read -1.
            close();
            id = line.substr(at + kTaken.size());
            while (!id.empty() && id.back() == ' ') id.pop_back();
            marks.taken = t;
        } else if (id.empty()) {
            // Lines ahead of the first taken job belong to no job and are dropped.
            continue;
        } else if (line.find("parsing completed for") != std::string::npos) {
            SetOnce(marks.parsed, t);
        } else if (line.find("Preparing data...") != std::string::npos) {
            SetOnce(marks.prepareFrom, t);
        } else if (line.find("...data ready") != std::string::npos) {
            SetOnce(marks.prepared, t);
        } else if (line.find("Launching optimizer for") != std::string::npos) {
            SetOnce(marks.launched, t);
        } else if (line.find("OPT Encoder lock") != std::string::npos) {
            SetOnce(marks.encoding, t);
        } else if (line.find("...Encoder unlock") != std::string::npos) {
            // An unlock ahead of this job's lock must not count: SetOnce would hold on to it, and
            // the write phase would end before it began.
            if (marks.encoding >= 0) SetOnce(marks.encoded, t);
        }
    }
    // No further taken line follows the last job, so it has to be filed here.
    close();
    return splits;
}

void WriteQualityTables(std::ostream& out, const std::vector<TJobOutcome>& outcomes) {
    for (const int32_t limit : Limits(outcomes)) {
        out << "\ntime limit " << limit << " s: utilisation of the first container (%), time to answer (s)\n"
            << "class       jobs answer  util-mn util-min  time-mn  blocks  sup<100  sup<min  unsupp  viol\n";
        std::vector<const TJobOutcome*> all;
        for (const TGroup& g : Groups(outcomes, limit)) {
            out << Row(g.label, g.jobs);
            // Only the pooled "N types" classes enter the closing row; jobs that are a class by
            // their own name stay out of it.
            if (g.label.find("types") != std::string::npos) all.insert(all.end(), g.jobs.begin(), g.jobs.end());
        }
        out << Row("all types", all);
    }
}

void WriteSplitTable(std::ostream& out, const std::vector<TJobOutcome>& outcomes) {
    out << "\ntime split from the server's log: mean ms per job (other = time to answer - the four: queue, waits, "
           "transfer)\n"
        << "limit class       jobs    parse  prepare     engine    write    other  server/engine\n";
    for (const int32_t limit : Limits(outcomes))
        for (const TGroup& g : Groups(outcomes, limit)) {
            double sum[5] = {};
            int32_t n = 0;
            for (const TJobOutcome* o : g.jobs) {
                if (!o->split.Known()) continue;
                const TPhaseSplit& s = o->split;
                sum[0] += s.parse;
                sum[1] += s.prepare;
                sum[2] += s.engine;
                sum[3] += s.write;
                // With 12.5 s to answer and phases of 100, 200, 12000 and 50 ms, 150 ms remain as
                // other.
                sum[4] += o->seconds * 1000 - (s.parse + s.prepare + s.engine + s.write);
                ++n;
            }
            if (n == 0) continue;
            for (double& v : sum) v /= n;
            // Parse, prepare and write relative to the engine, without other: (100 + 200 + 50) /
            // 12000 gives "2.92 %". A mean engine time below 1 ms prints "-", as the ratio would
            // mean nothing.
            const std::string share = sum[2] >= 1 ? Fixed((sum[0] + sum[1] + sum[3]) / sum[2] * 100, 2) + " %" : "-";
            char buf[256];
            std::snprintf(buf, sizeof buf, "%4d  %-10s %5d %8.1f %8.1f %10.1f %8.1f %8.1f  %s\n", limit, g.label.c_str(),
                          n, sum[0], sum[1], sum[2], sum[3], sum[4], share.c_str());
            out << buf;
        }
}

std::string ProgressLine(const TJobOutcome& o, std::size_t done, std::size_t total) {
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "[%4zu/%zu] %3d s %-8s %s %6.2f s  util %5.1f %%  blocks %4d  sup<100 %3d  sup<min %3d  unsupp %3d  "
                  "violations %d",
                  done, total, o.limit, o.name.c_str(), o.readable ? "answered" : "FAILED  ", o.seconds, o.utilisation,
                  o.blocks, o.belowFull, o.belowMinimum, o.unsupported, static_cast<int>(o.violations.size()));
    std::string line = buf;
    // Appended outside the fixed buffer, so a long violation text is not cut off.
    if (!o.violations.empty()) line += "  first: " + o.violations.front();
    return line;
}

}  // namespace trv
