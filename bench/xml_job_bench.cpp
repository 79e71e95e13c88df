// Job parser: ParseVolatileData plus prepareData of stage 1 for jobs of 1,000 and 10,000
// product-to-load lines (50 container lines, 2,000 products in the store), as a worker runs them:
// the job state emptied between jobs, parse and preparation under the parser lock. The time the
// lock is held is reported apart (lock_ms, lock_share). Peak RSS is the process's high-water mark:
// run one benchmark per process (--benchmark_filter) to read it per size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>

#include "numbered_id.hpp"
#include "formats/job_parser.hpp"
#include "foundation/buffered_logger.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"

namespace {

using namespace trv;

constexpr int kProducts = 2000;
constexpr int kContainers = 50;

// The 100000 offset gives ids built from six-digit numbers for every p used here (0 to 1999), so
// their length does not vary with p. The master document and both job documents take their ids
// from here, which is what makes a job line refer to a stored product.
std::string ProductId(int p) { return trv::bench::NumberedId('P', 100000 + p); }

// Product values cycle with p through remainders, so the store is varied but the same on every
// run. Product 85, for example, gets length 20 + 5 = 25, width 10 + 35 = 45, height 5 + 5 = 10,
// stack code S1, combine code K1 and matching code Dry.
std::string MasterDocument() {
    std::string s = "<masterdata>\n<parameters><parameter maxnumdecimals=\"2\"/></parameters>\n";
    s += "<settings><setting settingsid=\"S1\" maxnumpospercontainer=\"2\"/></settings>\n<containers>\n";
    for (int c = 0; c < kContainers; ++c)
        s += "<container containerid=\"C" + std::to_string(c) +
             "\" type=\"Truck\" settingsid=\"S1\" depth=\"1360\" width=\"245\" height=\"270\" maxweight=\"24000\""
             " pckmatchingcode=\"Dry~Frozen\"/>\n";
    s += "</containers>\n<products>\n";
    for (int p = 0; p < kProducts; ++p)
        s += "<product productid=\"" + ProductId(p) + "\" length=\"" + std::to_string(20 + p % 80) + "\" width=\"" +
             std::to_string(10 + p % 50) + "\" height=\"" + std::to_string(5 + p % 40) +
             "\" weight=\"12.25\" cost=\"3.5\" stackcode=\"S" + std::to_string(p % 7) + "\" combinecode=\"K" +
             std::to_string(p % 3) + "\" cntnrmatchingcode=\"" + (p % 2 ? "Dry" : "Frozen") +
             "\" useconfigs=\"" + (p % 10 == 0 ? "Y" : "N") + "\"/>\n";
    s += "</products>\n<configs>\n";
    // The step of 10 must agree with the p % 10 test behind useconfigs above: exactly the products
    // marked Y get a configuration, 200 of the 2,000.
    for (int p = 0; p < kProducts; p += 10)
        s += "<config productid=\"" + ProductId(p) +
             "\" configindex=\"1\" numunits=\"12\" length=\"120\" width=\"80\" height=\"100\" palletized=\"Y\"/>\n";
    s += "</configs>\n<stackcodes>\n";
    // Seven codes, S0 to S6, cover every remainder of the p % 7 used for the products' stack
    // codes; change both together.
    for (int c = 0; c < 7; ++c) s += "<stackcode seq=\"" + std::to_string(c + 1) + "\" code=\"S" + std::to_string(c) + "\"/>\n";
    s += "</stackcodes>\n<combinecodes><combinecode seq=\"2\" code=\"K1\"/></combinecodes>\n</masterdata>\n";
    return s;
}

std::string JobDocument(int lines) {
    std::string s = "<vexlo>\n<loads><load loadid=\"L1\" numstages=\"1\" date=\"2024-05-01\"/></loads>\n"
                    "<stages><stage loadid=\"L1\" stage=\"1\"/></stages>\n<containerstoload>\n";
    // The container ids C0 to C49 repeat those of the master document, and the sequence cycles
    // through 1, 2, 3.
    for (int c = 0; c < kContainers; ++c)
        s += "<containertoload loadid=\"L1\" stage=\"1\" containerid=\"C" + std::to_string(c) +
             "\" containernum=\"3\" sequence=\"" + std::to_string(1 + c % 3) + "\"/>\n";
    s += "</containerstoload>\n<productstoload>\n";
    for (int l = 0; l < lines; ++l) {
        const std::string n = std::to_string(l);
        s += "<producttoload loadid=\"L1\" stage=\"1\" autoid=\"" + n + "\" productid=\"" + ProductId(l % kProducts) +
             "\" quantity=\"" + std::to_string(1 + l % 40) + "\" maxquantity=\"" + std::to_string(l % 3 ? 0 : 50) +
             "\" batch=\"" + std::to_string(1 + l % 9) + "\" ponumber=\"PO" + std::to_string(l % 200) +
             "\" CustomerNumber=\"K" + std::to_string(l % 300) + "\"/>\n";
    }
    s += "</productstoload>\n</vexlo>\n";
    return s;
}

// What a worker does with its job state between jobs.
void DisposeJob(TVolatileData& vd) {
    vd.Solution.reset();
    vd.StageList.clear();
    vd.containersToLoadList.clear();
    {
        // The inner block limits the lock to the clearing of the product lines; it is released
        // before the fixed boxes and master data go.
        std::unique_lock lock(vd.PtLLock);
        vd.productsToLoadList.clear();
    }
    vd.fixedBoxList.clear();
    vd.DropJobMasterData();
}

// A fresh store with the master data, a parser and a worker's job state.
struct TWorker {
    // The comma expression resets the static data before fetching it. Members are initialised in
    // declaration order, and those below take store, lh and logger as arguments, so this order has
    // to stay.
    std::shared_ptr<IStaticData> store = (ResetStaticDataForTesting(), GetStaticData());
    std::shared_ptr<IListHandler> lh = CreateListHandler(store);
    std::shared_ptr<TBufferedLogger> logger = std::make_shared<TBufferedLogger>();
    TTRV5Parser parser{logger, lh, store, nullptr};
    TVolatileData vd{logger, lh, store};
    TCLEData cle;
    // The body runs once all members exist, so the parser fills a store that the list handler and
    // job state already share.
    TWorker() { parser.ParseStaticData(MasterDocument(), false); }
};

void BM_ParseAndPrepareJob(benchmark::State& state) {
    TWorker w;
    // The names bind to TWorker's members by position, not by name. A member added, removed or
    // moved there needs the same change here and in the benchmark below.
    auto& [store, lh, logger, parser, vd, cle] = w;
    const std::string job = JobDocument(static_cast<int>(state.range(0)));
    double lockSeconds = 0;
    double totalSeconds = 0;
    size_t boxes = 0;
    bool ok = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        DisposeJob(vd);
        cle.Clear();
        // Taken before Lock(), so any wait for the lock counts as lock time, while emptying the
        // old job counts only in the total.
        const auto locked = std::chrono::steady_clock::now();
        parser.Lock();
        // The call stands left of && so that it runs even after an earlier failure; with ok first,
        // one failure would skip the work and later iterations would time almost nothing. A false
        // value sticks until the check after the loop.
        ok = parser.ParseVolatileData(job, vd) && ok;
        ok = parser.prepareData(vd, 1, cle) && ok;
        parser.Unlock();
        const auto end = std::chrono::steady_clock::now();
        lockSeconds += std::chrono::duration<double>(end - locked).count();
        totalSeconds += std::chrono::duration<double>(end - start).count();
        boxes = cle.cleBoxes.size();
        // Draining the log is kept out of the measured time, yet has to happen every iteration, or
        // the queued messages would pile up and raise the peak memory figure.
        state.PauseTiming();
        while (logger->Dequeue()) {
        }
        state.ResumeTiming();
    }
    if (!ok) state.SkipWithError("a job was not parsed or prepared");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double n = static_cast<double>(state.iterations());
    state.counters["lock_ms"] = lockSeconds / n * 1000.0;
    // With 2 ms of disposal and 8 ms from lock to unlock, the share is 0.8.
    state.counters["lock_share"] = totalSeconds > 0 ? lockSeconds / totalSeconds : 0;
    state.counters["boxes"] = static_cast<double>(boxes);
    // Linux reports ru_maxrss in kilobytes, so one division by 1024 gives megabytes.
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["job_MB"] = static_cast<double>(job.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ParseAndPrepareJob)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A self-contained job: its containers, settings, products (every tenth with a configuration),
// stack codes and a matrix travel with it, one product line each.
std::string InlineJobDocument(int products) {
    std::string s = "<vexlo>\n<settings><setting settingsid=\"JS\" maxnumpospercontainer=\"2\"/></settings>\n<containers>\n";
    for (int c = 0; c < 5; ++c)
        s += "<container containerid=\"J" + std::to_string(c) +
             "\" type=\"Truck\" settingsid=\"JS\" depth=\"1360\" width=\"245\" height=\"270\" maxweight=\"24000\"/>\n";
    s += "</containers>\n<products>\n";
    // For counts up to 2,000 these ids also exist in the store, with the same dimensions and
    // weight but another stack code: product 10 is S3 there and J1 here.
    for (int p = 0; p < products; ++p)
        s += "<product productid=\"" + ProductId(p) + "\" length=\"" + std::to_string(20 + p % 80) + "\" width=\"" +
             std::to_string(10 + p % 50) + "\" height=\"" + std::to_string(5 + p % 40) +
             "\" weight=\"12.25\" stackcode=\"J" + std::to_string(p % 3) + "\" useconfigs=\"" + (p % 10 == 0 ? "Y" : "N") +
             "\"/>\n";
    s += "</products>\n<configs>\n";
    for (int p = 0; p < products; p += 10)
        s += "<config productid=\"" + ProductId(p) +
             "\" configindex=\"1\" numunits=\"12\" length=\"120\" width=\"80\" height=\"100\" palletized=\"Y\"/>\n";
    s += "</configs>\n<stackcodes>\n";
    for (int c = 0; c < 3; ++c) s += "<stackcode seq=\"" + std::to_string(c + 1) + "\" code=\"J" + std::to_string(c) + "\"/>\n";
    // The matrix names two pairs only, J1 on J0 and J2 on J1, using codes from the list just
    // written.
    s += "</stackcodes>\n<stackmatrix><stack topcode=\"J1\" bottomcode=\"J0\"/><stack topcode=\"J2\" bottomcode=\"J1\"/></stackmatrix>\n";
    s += "<loads><load loadid=\"L2\" numstages=\"1\"/></loads>\n<containerstoload>\n";
    for (int c = 0; c < 5; ++c)
        s += "<containertoload loadid=\"L2\" stage=\"1\" containerid=\"J" + std::to_string(c) +
             "\" containernum=\"3\" sequence=\"1\"/>\n";
    s += "</containerstoload>\n<productstoload>\n";
    for (int p = 0; p < products; ++p)
        s += "<producttoload loadid=\"L2\" stage=\"1\" autoid=\"" + std::to_string(p) + "\" productid=\"" + ProductId(p) +
             "\" quantity=\"" + std::to_string(1 + p % 40) + "\"/>\n";
    s += "</productstoload>\n</vexlo>\n";
    return s;
}

// The same cycle for a job that brings its own master data (beside the 2,000 stored products).
void BM_ParseAndPrepareSelfContainedJob(benchmark::State& state) {
    TWorker w;
    auto& [store, lh, logger, parser, vd, cle] = w;
    const std::string job = InlineJobDocument(static_cast<int>(state.range(0)));
    size_t boxes = 0;
    bool ok = true;
    for (auto _ : state) {
        // Disposal lies inside the timed part, so each iteration after the first also pays for
        // dropping the previous job.
        DisposeJob(vd);
        cle.Clear();
        parser.Lock();
        ok = parser.ParseVolatileData(job, vd) && ok;
        ok = parser.prepareData(vd, 1, cle) && ok;
        parser.Unlock();
        boxes = cle.cleBoxes.size();
        state.PauseTiming();
        while (logger->Dequeue()) {
        }
        state.ResumeTiming();
    }
    if (!ok) state.SkipWithError("a job was not parsed or prepared");
    state.counters["boxes"] = static_cast<double>(boxes);
    state.counters["job_MB"] = static_cast<double>(job.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ParseAndPrepareSelfContainedJob)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
