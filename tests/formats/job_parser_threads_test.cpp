// Four workers parse and prepare jobs through the one parser while master data is reloaded and
// another thread looks into the workers' product lines (run under ThreadSanitizer by `make tsan`).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "job_parser_fixture.hpp"
#include "xml_test_util.hpp"

namespace trv {
namespace {

using testing_job::JobParserTest;
using testing_xml::DataPath;
using testing_xml::ReadFile;

// What a worker does with its job state between jobs.
void DisposeJob(TVolatileData& vd) {
    vd.StageList.clear();
    vd.containersToLoadList.clear();
    {
        std::unique_lock lock(vd.PtLLock);
        vd.productsToLoadList.clear();
    }
    vd.fixedBoxList.clear();
    vd.deleteLoadedContainers();
    vd.deleteBlocks();
}

TEST_F(JobParserTest, FourWorkersShareTheParser) {
    const std::string master = DataPath("prepare_master.xml");
    parser->GetStaticXMLFromFile(master);
    const std::string job = ReadFile(DataPath("prepare_job.xml"));
    std::string expected;
    {
        auto run = Parse(job);
        ASSERT_TRUE(Prepare(run));
        expected = DumpCLEData(*run.cle);
    }

    constexpr int kWorkers = 4;
    constexpr int kJobs = 12;
    std::vector<std::unique_ptr<TVolatileData>> states;
    for (int w = 0; w < kWorkers; ++w) states.push_back(std::make_unique<TVolatileData>(logger, lh, store));
    std::atomic<int> running{kWorkers};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkers; ++w) {
        threads.emplace_back([&, w] {
            TVolatileData& vd = *states[static_cast<size_t>(w)];
            TCLEData cle;
            for (int j = 0; j < kJobs; ++j) {
                DisposeJob(vd);
                cle.Clear();
                parser->Lock();
                const bool parsed = parser->ParseVolatileData(job, vd);
                parser->Unlock();
                parser->Lock();
                const bool prepared = parsed && parser->prepareData(vd, 1, cle);
                parser->Unlock();
                if (!prepared || DumpCLEData(cle) != expected) ++mismatches;
            }
            --running;
        });
    }
    // The orchestrator reloads master data meanwhile; a status reader asks for products.
    threads.emplace_back([&] {
        while (running.load() > 0) parser->GetStaticXMLFromFile(master);
    });
    threads.emplace_back([&] {
        int seen = 0;
        while (running.load() > 0)
            for (const auto& vd : states) seen += vd->isProductInLoad("A") ? 1 : 0;
        EXPECT_GE(seen, 0);
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    Drain();
}

}  // namespace
}  // namespace trv
