// A fresh master-data store, settings and job state for the result writer and the CSV exports:
// one load of one stage, a container to load, product lines, one loaded container and its blocks,
// all built by hand.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>
#include <unistd.h>

#include "formats/xml_writer.hpp"
#include "foundation/buffered_logger.hpp"
#include "model/io.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"

namespace trv::testing_writer {

// Gives each writer test its own world: process-wide list handler and static data store reset, a
// temporary directory with an INI file, master data and one hand-filled job. SetUp fetches the
// shared objects first, because the settings, the master data and the job are built on them.
// Writer() and Build() then hand the current settings, lists, logger and store to a new TXML, and
// Build() runs it over the job in vd. Tests adjust the store, settings or job before building,
// then check the text, its parsed form through Parsed(), or the messages DrainLog() takes from the
// queue.
struct TLogged {
    std::string msg;
    int32_t verbosity = 0;
    TLogLevel level = LL_INFO;
};

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The resets come before the Get calls below, so the pointers kept in the fixture refer to
        // fresh objects and not to those an earlier test filled.
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
        SetBufferedLoggerForTest(nullptr);
        store = GetStaticData();
        store->SetVersion("9.9.9");
        lh = GetListHandler();
        logger = GetBufferedLogger();
        // The process id keeps test processes running in parallel apart, and the test name does so
        // for tests within one process. Removing the directory first clears files left by an
        // earlier run that had the same id.
        dir = std::filesystem::temp_directory_path() /
              ("trv_writer_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Needs the directory to exist, since opening an output stream creates a file but no
        // folders.
        UseSettings("");
        AddMasterData();
        vd = std::make_unique<TVolatileData>(logger, lh, store);
        FillJob(*vd);
    }
    void TearDown() override {
        // The fixture lets go of the job first, as it was built from the list handler and the
        // store, and drops its own pointers before the process-wide objects are reset.
        vd.reset();
        io.reset();
        lh.reset();
        store.reset();
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
        SetBufferedLoggerForTest(nullptr);
        std::error_code ec;
        // The error_code overload keeps a failed delete from throwing out of TearDown.
        std::filesystem::remove_all(dir, ec);
    }

    // Settings from INI text.
    void UseSettings(const std::string& ini) {
        const std::string path = (dir / "trevalo.ini").string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before TIO gets its path. A second call overwrites the file and replaces io, so
        // call it before Writer() or Build().
        std::ofstream(path) << ini;
        io = std::make_shared<TIO>(path);
    }

    void Features(const std::string& codes) { store->SetFeatureCode(codes); }

    std::unique_ptr<TXML> Writer() { return std::make_unique<TXML>(io, lh, logger, store); }

    // Makes a new writer on each call, so settings and features changed between two calls can show
    // in the second text. The job in vd is reused and keeps whatever a test changed in it.
    std::string Build(int32_t stageIndex = 1, const std::string& jobId = "JOB1") {
        auto writer = Writer();
        writer->Lock();
        std::string text = writer->BuildCaseIntoXMLString(*vd, jobId, stageIndex);
        writer->Unlock();
        return text;
    }

    // Empties the queue: a second call returns only what was logged since the first. Keep the
    // returned vector when several counts are needed.
    std::vector<TLogged> DrainLog() {
        std::vector<TLogged> out;
        while (auto m = logger->Dequeue()) out.push_back(TLogged{m->msg, m->verbosity, m->level});
        return out;
    }
    // Counts messages, not occurrences: a message holding the text twice adds one, and one at
    // another level adds nothing.
    static int CountLogged(const std::vector<TLogged>& log, const std::string& text, TLogLevel level) {
        int n = 0;
        for (const auto& m : log)
            if (m.msg.find(text) != std::string::npos && m.level == level) ++n;
        return n;
    }

    // FillJob uses only P1; P2 is there for tests that add a second product.
    void AddMasterData() {
        auto c = std::make_unique<TXMLContainer>();
        c->containerid = "C1";
        c->volume = 1000;
        lh->addContainer(std::move(c));
        for (const char* id : {"P1", "P2"}) {
            auto p = std::make_unique<TXMLProduct>();
            p->productid = id;
            p->type = "Bag";
            p->description = std::string("Product ") + id;
            p->color = "#FF0000";
            p->length = 10;
            p->width = 20;
            p->height = 30;
            p->weight = 5;
            p->cost = 2.5;
            lh->addProduct(std::move(p));
        }
    }

    // The three quantities start equal; a test that needs them to differ sets them on the returned
    // line.
    static std::unique_ptr<TXMLPtL> Line(const std::string& product, int32_t autoid, int32_t quantity) {
        auto l = std::make_unique<TXMLPtL>();
        l->loadid = "L1";
        l->stage = 1;
        l->productid = product;
        l->autoid = autoid;
        l->quantity = quantity;
        l->savedquantity = quantity;
        l->originalqty = quantity;
        l->batch = 1;
        return l;
    }

    // Only numdeep and weight follow the quantity: 3 units give 3 and 15. The block's length stays
    // 40 for any quantity, and a fractional quantity is cut for numdeep, so 2.5 gives 2 but a
    // weight of 12.5.
    static std::unique_ptr<TXMLBlock> Block(const std::string& product, int32_t autoid, double quantity,
                                            int32_t containerseqno = 1, int32_t number = 1) {
        auto b = std::make_unique<TXMLBlock>();
        b->loadid = "L1";
        b->productid = product;
        b->autoid = autoid;
        b->quantity = quantity;
        b->containerseqno = containerseqno;
        b->block = number;
        b->length = 40;
        b->width = 20;
        b->height = 30;
        b->unitlength = 10;
        b->unitwidth = 20;
        b->unitheight = 30;
        b->numdeep = static_cast<int32_t>(quantity);
        b->weight = 5 * quantity;
        return b;
    }

    // The totals are constants that fit the two blocks of FillJob: 3 + 2 = 5 units at weight 5
    // make 25. Adding blocks to the job does not change them.
    static std::unique_ptr<TXMLLoadedContainer> Loaded(int32_t seqno, int32_t frequency = 1) {
        auto lc = std::make_unique<TXMLLoadedContainer>();
        lc->loadid = "L1";
        lc->stage = 1;
        lc->seqno = seqno;
        lc->frequency = frequency;
        lc->containerid = "C1";
        lc->numunits = 5;
        lc->numblocks = 2;
        lc->numproducts = 1;
        lc->loadedvolume = 30;
        lc->loadedweight = 25;
        // About 66.67, with no finite decimal form, so the written text depends on how the writer
        // formats numbers. The floating-point literals matter: 2 / 3 in integers would be 0.
        lc->volumeutilization = 2.0 / 3.0 * 100;
        lc->weightutilization = 12.5;
        lc->maxlength = 80;
        lc->maxwidth = 20;
        lc->maxheight = 30;
        lc->overalllength = 80;
        lc->overallwidth = 20;
        lc->overallheight = 30;
        lc->warningcode = "1";
        return lc;
    }

    // One load of one stage: a container to load, a line of P1 (10 units), one loaded
    // container (frequency 1) holding two blocks of that line (3 and 2 units).
    static void FillJob(TVolatileData& v) {
        // Replaces Solution but appends to the lists, so filling the same object twice would
        // double its lines, containers and blocks.
        v.Solution = std::make_unique<TXMLLoad>();
        v.Solution->loadid = "L1";
        v.Solution->date = "2030-01-02";
        v.Solution->shipdate = "2030-01-03";
        v.Solution->customerid = "CU";
        auto stage = std::make_unique<TXMLStage>();
        stage->loadid = "L1";
        stage->stage = 1;
        stage->totalunits = 10;
        stage->loadedunits = 5;
        stage->totalvolume = 60;
        stage->totalweight = 50;
        stage->runtime = 3;
        v.StageList.push_back(std::move(stage));
        auto ctl = std::make_unique<TXMLCtL>();
        ctl->loadid = "L1";
        ctl->stage = 1;
        ctl->containerid = "C1";
        ctl->containernum = 1;
        ctl->numused = 1;
        v.containersToLoadList.push_back(std::move(ctl));
        v.productsToLoadList.push_back(Line("P1", 1, 10));
        v.loadedContainersList.push_back(Loaded(1));
        // Both blocks point to the loaded container by sequence number 1 and to the product line
        // by autoid 1. Together they hold 5 of the 10 units asked for, which matches loadedunits
        // in the stage.
        v.loadedPackagesList.push_back(Block("P1", 1, 3, 1, 1));
        v.loadedPackagesList.push_back(Block("P1", 1, 2, 1, 2));
    }

    std::shared_ptr<IStaticData> store;
    std::shared_ptr<IListHandler> lh;
    std::shared_ptr<IBufferedLogger> logger;
    std::shared_ptr<IIO> io;
    std::unique_ptr<TVolatileData> vd;
    std::filesystem::path dir;
};

// The result text parsed; the test fails when it is not well-formed.
inline pugi::xml_document Parsed(const std::string& text) {
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_string(text.c_str());
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one. After a failure the caller still gets the document,
    // perhaps partly filled.
    EXPECT_TRUE(r) << r.description() << " in: " << text;
    return doc;
}

}  // namespace trv::testing_writer
