// The store itself: keys, feature codes, clearing, profile, gripper side file, job lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "model/job.hpp"
#include "store_fixture.hpp"

namespace trv {
namespace {

using testing_store::DrainLog;
using testing_store::StoreTest;

TEST(StoreKeys, FormatsWriteTwoDecimals) {
    struct Case {
        std::string key, expected;
    };
    // Text parts go in as they are and numbers get two decimals, run together without a separator:
    // 1, 2.5 and 3.125 become "1.00", "2.50" and "3.12". 3.125 is an exact tie and goes to the
    // even digit, while 2.346 rounds up to 2.35. Exception keys join their parts with "+", so an
    // empty pallet still leaves its place, as in "T+P++C".
    const Case cases[] = {
        {AxleKey("T1", 1234.5), "T11234.50"},
        {LostSpaceKey(1, 2.5, 3.125, 0, -1, 10), "1.002.503.120.00-1.0010.00"},
        {ZoneKey(7), "7"},
        {ZoneKey(-1), "-1"},
        {CeilingFloorKey(100, 2.346), "100.002.35"},
        {CDrawKey("T1", 1, 2, 3, 4, 5, 6), "T11.002.003.004.005.006.00"},
        {OrientationKey(3), "3"},
        {ConfigKey(12), "12"},
        {StackCodeKey("AB"), "AB"},
        {TypeExceptionKey("T", "P", "", "C"), "T+P++C"},
        {MaterialExceptionKey("M", "P", "X", "C"), "M+P+X+C"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.key, c.expected);
    // Numbers agreeing to two decimals share a key.
    EXPECT_EQ(LostSpaceKey(1.001, 2, 3, 0, 0, 0), LostSpaceKey(1.004, 2, 3, 0, 0, 0));
    // 1.001 is written as 1.00 and 1.01 stays 1.01, so a difference in the second decimal is
    // enough to part the keys.
    EXPECT_NE(LostSpaceKey(1.001, 2, 3, 0, 0, 0), LostSpaceKey(1.01, 2, 3, 0, 0, 0));
}

TEST(StoreKeys, KeysOfTwoPartsNeverCollide) {
    // Without something between the parts both pairs would read "ABC", and one rule would
    // overwrite the other.
    EXPECT_NE(StackRuleKey("AB", "C"), StackRuleKey("A", "BC"));
    EXPECT_NE(CombinationKey("AB", "C"), CombinationKey("A", "BC"));
    EXPECT_NE(CombinationKey("A", "B"), CombinationKey("B", "A"));
    EXPECT_EQ(StackRuleKey("A", "B"), StackRuleKey(std::string("A"), "B"));
    // An integer followed by a number: configuration 1 of length 23 is not configuration 12 of length 3.
    EXPECT_NE(PDrawKey(1, 23, 1, 1, 0, 0, 0), PDrawKey(12, 3, 1, 1, 0, 0, 0));
    // Run together, "A1" with 2 and "A" with 12 would both start with "A12".
    EXPECT_NE(FixedBoxKey("A1", 2, 0, 0, 0), FixedBoxKey("A", 12, 0, 0, 0));
    // The same holds for two numbers in a row: 1 then 23.00 and 12 then 3.00 would both read
    // "123.00".
    EXPECT_NE(FixedBoxKey("A", 1, 23, 0, 0), FixedBoxKey("A", 12, 3, 0, 0));
    // The coordinates are still rounded to two decimals, so 2.001 and 2.004 name the same box.
    EXPECT_EQ(FixedBoxKey("A", 1, 2.001, 0, 0), FixedBoxKey("A", 1, 2.004, 0, 0));
}

TEST_F(StoreTest, FeatureCodeIsAWholeWordTestIgnoringCase) {
    struct Case {
        const char* features;
        const char* code;
        bool expected;
    };
    // A code matches only between word boundaries, where letters, digits and underscore count as
    // word characters. "BRENN" is therefore not found inside "BRENNMasterId", but a longer word
    // does not hide a separate "BRENN" elsewhere in the text. A code that begins or ends with "&"
    // finds no boundary on that side when the text ends there too.
    const Case cases[] = {
        {"SQLServer,BRENN", "brenn", true},
        {"SQLServer,BRENN", "BRENN", true},
        {"SQLServer,BRENN", "SQLServer", true},
        {"brenn sqlserver", "BRENN", true},
        {"SQLServer,BRENN", "BRENNMasterId", false},
        {"SQLServer,BRENN", "S", false},
        {"BRENNMasterId", "BRENN", false},
        {"BRENN,BRENNMasterId", "BRENNMasterId", true},
        {"BRENN,BRENNMasterId", "brennmasterid", true},
        {"D&QNEW", "D&Q", false},
        {"X D&Q Y", "D&Q", true},
        {"D&Q", "D&QNEW", false},
        {"MPE_X", "MPE", false},  // underscore is a word character
        {"MPE-X", "MPE", true},
        {"HZV2", "HZV", false},
        {"HZV", "H Z V", true},  // white space in the code is ignored
        {"", "BRENN", false},
        {"BRENN", "", false},
        {"Brenn;HZV;Locus", "locus", true},
        {"caf\xc3\xa9HZV", "HZV", true},  // a non-ASCII letter is not a word character
        {"A,A,a,B,b", "b", true},
        {"x d&q", "D&Q", true},
        {"&Q", "&Q", false},  // no word boundary before "&"
        {"X,Q&", "Q&", false},
    };
    for (const auto& c : cases) {
        // Every case replaces the whole feature text, so no case can pass on words left by the one
        // before.
        store->SetFeatureCode(c.features);
        EXPECT_EQ(store->IsFeatureCode(std::string_view(c.code)), c.expected)
            << c.features << " / " << c.code;
    }
    // A code too long to be looked up as a word is still found as one.
    const std::string longCode(80, 'L');
    store->SetFeatureCode("X," + longCode + ",Y");
    EXPECT_TRUE(store->IsFeatureCode(longCode));
    // 81 letters are not found in a text whose word has 80: the long path compares the whole word,
    // not just its beginning.
    EXPECT_FALSE(store->IsFeatureCode(longCode + "L"));
}

TEST_F(StoreTest, FeatureCodeOverridesAndArrays) {
    store->SetFeatureCode("");
    // An empty override text means that the store's own text decides. That text is empty here, so
    // the answer is false; further down, the same call form finds the code the store holds.
    EXPECT_FALSE(store->IsFeatureCode("BRENN", ""));
    // A non-empty override decides alone, under the same whole-word and case rules as the store's
    // text.
    EXPECT_TRUE(store->IsFeatureCode("BRENN", "hzv,brenn"));
    EXPECT_FALSE(store->IsFeatureCode("BRENN", "BRENNMasterId"));
    // Each stage's own override text decides, also when stages alternate.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(store->IsFeatureCode("X", "A,x"));
        EXPECT_FALSE(store->IsFeatureCode("X", "A,Y"));
        EXPECT_TRUE(store->IsFeatureCode("D&Q", "A,Y d&q"));
    }
    store->SetFeatureCode("SQLServer");
    EXPECT_TRUE(store->IsFeatureCode("sqlserver", ""));
    // A list of codes is satisfied by any one of them; an empty list is never satisfied.
    EXPECT_TRUE(store->IsFeatureCode(std::vector<std::string>{"X", "SQLServer"}));
    EXPECT_FALSE(store->IsFeatureCode(std::vector<std::string>{}));
    EXPECT_FALSE(store->IsFeatureCode(std::vector<std::string>{"X", "SQL"}));
    // Lookups ignore case, but the text itself is handed back in the spelling in which it was set.
    EXPECT_EQ(store->GetFeatureCode(), "SQLServer");
}

TEST_F(StoreTest, FeatureCodeReadWhileItIsReplaced) {
    store->SetFeatureCode("SQLServer");
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            EXPECT_TRUE(store->IsFeatureCode("sqlserver"));  // every text set holds it
            // The text may be replaced between this read and the next test, so the copy serves
            // only for the failure message.
            const std::string text = store->GetFeatureCode();
            EXPECT_EQ(store->IsFeatureCode("SQLServer"), true) << text;
        }
    });
    // Both texts contain SQLServer, in different places and with different separators, so a reader
    // that saw a half-replaced text could miss it.
    for (int i = 0; i < 200; ++i) store->SetFeatureCode(i % 2 ? "HZV,SQLServer" : "SQLServer;BRENN");
    // The flag has to be set before the join; otherwise the reader would loop on and the join
    // would not return.
    stop.store(true);
    reader.join();
}

TEST_F(StoreTest, ClearEmptiesEveryDictionaryAndKeepsTheRest) {
    FillMasterData();
    TXMLParameters params;
    params.maxnumdecimals = 4;
    lh->addParameters(params);
    store->SetFeatureCode("HZV");
    store->SetVersion("1.2.3");
    store->IncomingLoadList().Add(std::make_shared<TJob>(CALLER_TCP, JIF_LONG_NEW));
    // Keeping the pointer lets the check after Clear show that the very same gripper record is
    // still in use, not just an equal one.
    const auto gripper = store->GripperInfo();

    // Confirms that the lists hold something first, since a size of zero after Clear would
    // otherwise prove little.
    EXPECT_EQ(store->ContainerList().Count(), 1u);
    EXPECT_EQ(store->BrennDepotList().Count(), 1u);
    // Empties the log so that the ten lines read back below are exactly those that Clear writes.
    DrainLog();
    store->Clear(false);

    const std::size_t sizes[] = {
        store->ContainerList().Count(),
        store->ContainerSettingsList().Count(),
        store->AxleList().Count(),
        store->LostSpaceList().Count(),
        store->ZoneList().Count(),
        store->HighPointList().Count(),
        store->LowPointList().Count(),
        store->CDrawList().Count(),
        store->ProductList().Count(),
        store->OrientationList().Count(),
        store->ConfigList().Count(),
        store->PDrawList().Count(),
        store->StackCodeList().Count(),
        store->StackRuleList().Count(),
        store->CombiCodeList().Count(),
        store->CombinationList().Count(),
        store->ProductCategoriesList().Count(),
        store->BrennCustomerList().Count(),
        store->BrennDepotList().Count(),
        store->BrennPlantList().Count(),
        store->BrennPlantPalletList().Count(),
        store->BrennRouteExceptionList().Count(),
        store->BrennTypeExceptionList().Count(),
        store->BrennMaterialExceptionList().Count(),
    };
    for (std::size_t n : sizes) EXPECT_EQ(n, 0u);
    EXPECT_EQ(store->Parameters()->maxnumdecimals, 4);
    EXPECT_TRUE(store->IsFeatureCode("HZV"));
    EXPECT_EQ(store->GetVersion(), "1.2.3");
    // Queued jobs are work in progress, not master data, so Clear leaves the queue as it is.
    EXPECT_EQ(store->IncomingLoadList().Count(), 1u);
    EXPECT_EQ(store->GripperInfo(), gripper);

    // The sizes are logged before clearing; afterwards Profile reports ten empty lists.
    const auto before = DrainLog();
    ASSERT_EQ(before.size(), 10u);
    // The lines come in a fixed order, so the index picks the list: 0 is containers, 2 zones, 4
    // configurations and 9 depots. The size of 1 is the one from before clearing.
    EXPECT_EQ(before[0].msg, "List containersList size 1");
    EXPECT_EQ(before[2].msg, "List zoneList size 1");  // containers with zones, not zones
    EXPECT_EQ(before[4].msg, "List configList size 1");
    EXPECT_EQ(before[9].msg, "List depotList size 1");
    store->Profile();
    const auto after = DrainLog();
    const char* names[] = {
        "containersList", "settingsList",       "zoneList",          "productList",           "configList",
        "customerList",   "routeExceptionList", "typeExceptionList", "materialExceptionList", "depotList"};
    ASSERT_EQ(after.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(after[i].msg, std::string("List ") + names[i] + " size 0");
        EXPECT_EQ(after[i].verbosity, 4);
        EXPECT_EQ(after[i].level, LL_INFO);
    }
    // Cleared dictionaries take records again.
    FillMasterData();
    // Zones are held as one inner list per container: the outer list counted 1 above, while
    // container C1 has three zones in its own list.
    EXPECT_EQ(store->ZoneList().Find("C1")->Count(), 3u);
}

TEST_F(StoreTest, ParametersAreCopiedIn) {
    TXMLParameters params;
    params.featurescode = "HZV";
    params.debugiter = 7;
    // This snapshot is taken before the change. Adding parameters puts a new object in its place
    // instead of writing into the old one, so debugiter here stays at its default of -1.
    const auto before = store->Parameters();
    lh->addParameters(params);
    params.debugiter = 8;  // the caller's object stays the caller's
    EXPECT_EQ(store->Parameters()->debugiter, 7);
    EXPECT_EQ(store->Parameters()->featurescode, "HZV");
    EXPECT_EQ(before->debugiter, -1);  // a reader's snapshot does not change under it
}

TEST_F(StoreTest, StoreMutexIsReentrantAndExcludesOtherThreads) {
    // The owner may lock again, but each Lock needs its own Unlock.
    store->Lock();
    store->Lock();
    bool other = true;
    // The attempt has to come from another thread, because the owner's own TryLock would succeed
    // on a reentrant mutex. Joining at once makes the result readable without a race.
    std::thread([&] { other = store->TryLock(); }).join();
    EXPECT_FALSE(other);
    store->Unlock();
    std::thread([&] { other = store->TryLock(); }).join();
    // One of the two locks is still held, so the mutex is not yet free for others.
    EXPECT_FALSE(other);
    store->Unlock();
    std::thread([&] {
        other = store->TryLock();
        // A mutex belongs to the thread that took it, so this thread has to release it before it
        // ends.
        if (other) store->Unlock();
    }).join();
    EXPECT_TRUE(other);
}

TEST_F(StoreTest, GettersShareOneInstance) {
    EXPECT_EQ(GetStaticData(), store);
    EXPECT_EQ(GetListHandler(), lh);
    std::vector<std::shared_ptr<IStaticData>> seen(8);
    ResetListHandlerForTesting();
    ResetStaticDataForTesting();
    std::vector<std::thread> threads;
    // Eight threads ask for the store when none exists, and all must get the same one. Each writes
    // to its own slot of a vector sized beforehand, so the slots do not move and need no lock.
    for (auto& s : seen) threads.emplace_back([&s] { s = GetStaticData(); });
    for (auto& t : threads) t.join();
    for (auto& s : seen) EXPECT_EQ(s, seen[0]);
    // The fixture still holds the old store, so its address cannot be used again and a different
    // pointer really means a new instance.
    EXPECT_NE(seen[0], store);
}

TEST_F(StoreTest, JobListsQueueInOrder) {
    auto& q = store->IncomingLoadList();
    auto a = std::make_shared<TJob>(CALLER_TCP, JIF_SHORT);
    auto b = std::make_shared<TJob>(CALLER_MAIN_THREAD, JIF_SHORT);
    q.Add(a);
    q.Add(b);
    {
        // The inner scope gives the list's lock back before the calls below use the same list.
        auto locked = q.LockList();
        EXPECT_EQ(locked->size(), 2u);
    }
    // Remove finds the job by its address and tells whether it was there, so the second call
    // returns false. The local pointer keeps the job alive throughout.
    EXPECT_TRUE(q.Remove(b.get()));
    EXPECT_FALSE(q.Remove(b.get()));
    EXPECT_EQ(q.TakeFirst(), a);
    // An empty list gives a null pointer at once instead of waiting for a job.
    EXPECT_EQ(q.TakeFirst(), nullptr);
    EXPECT_EQ(store->ASyncLoadList().Count(), 0u);
    EXPECT_TRUE(store->OptimizerThreadList().empty());
}

TEST_F(StoreTest, SettingsHandTheirCodesAndTimeoutOver) {
    const auto ini =
        std::filesystem::temp_directory_path() / ("trv_store_" + std::to_string(::getpid()) + ".ini");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read.
    std::ofstream(ini) << "[Data]\nTempProductTimeout=7\n[Options]\nFeatureCode=HZV, Brenn\n";
    // Reading the settings is enough: the feature codes and the timeout reach the store from
    // there, without a call to SetFeatureCode.
    GetIO(ini.string());
    EXPECT_TRUE(store->IsFeatureCode("brenn"));
    EXPECT_FALSE(store->IsFeatureCode("MPE"));
    DrainLog();
    lh->RollOffTempProducts();
    EXPECT_TRUE(testing_store::Logged(DrainLog(), "(timeout is 7)", LL_INFO));
    // The settings are shared by the whole process, so they are reset to keep this file's values
    // out of later tests.
    ResetIOForTests();
    std::filesystem::remove(ini);
}

class GripperIniTest : public StoreTest {
  protected:
    // The store looks for gripper.ini in the working directory as well as in the given path. Each
    // test therefore runs inside an empty directory of its own, where no other file of that name
    // can be picked up; the process id in the name keeps parallel runs apart.
    void SetUp() override {
        StoreTest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("trv_gripper_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "alt");
        std::filesystem::create_directories(dir / "cwd");
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir / "cwd");
    }
    void TearDown() override {
        // The working directory has to be left before the tree that contains it is removed.
        std::filesystem::current_path(oldCwd);
        std::filesystem::remove_all(dir);
        StoreTest::TearDown();
    }
    void Write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

    std::filesystem::path dir, oldCwd;
};

TEST_F(GripperIniTest, MissingFileChangesNothing) {
    const auto before = store->GripperInfo();
    EXPECT_FALSE(store->ReadSpecialIniFiles((dir / "alt").string()));
    // Comparing pointers shows that the record was not even replaced by an equal one when no file
    // was found.
    EXPECT_EQ(store->GripperInfo(), before);
    EXPECT_EQ(before->maxOverallRuntime, 999999);
    EXPECT_EQ(before->forkWidth, 0.0);
}

TEST_F(GripperIniTest, ReadsTheSectionWithDefaults) {
    // The first forkWidth stands in another section and must not be used. Section and key names
    // are given in varying case on purpose, as they match regardless of it.
    Write(dir / "alt" / "gripper.ini",
          "[Other]\nforkWidth=1\n[gripper]\nFrontLoadDirection=0\nforkWidth=100\nnumForks=abc\n"
          "palletxyorigin=Near-Left\ntest2=3\nmaxSpread=1000.5\n");
    ASSERT_TRUE(store->ReadSpecialIniFiles((dir / "alt").string()));
    const auto g = store->GripperInfo();
    // A direction of 0 in the file is stored as 255. The conveyor direction is absent here and
    // takes its default of 1.
    EXPECT_EQ(g->frontLoadDirection, 255);
    EXPECT_EQ(g->conveyorDirection, 1);
    EXPECT_EQ(g->forkWidth, 100.0);
    EXPECT_EQ(g->forkBaseWidth, 100.0);  // absent: the fork width just read
    EXPECT_EQ(g->numForks, 4);           // unreadable: the default
    EXPECT_EQ(g->palletxyorigin, "near-left");
    // Any number other than zero switches the flag on, here 3.
    EXPECT_TRUE(g->test2);
    EXPECT_FALSE(g->test1);
    EXPECT_EQ(g->maxSpread, 1000.5);
    EXPECT_EQ(g->distToStop, 625.0);
    EXPECT_EQ(g->singleForkMaxWeight, 17.5);
    EXPECT_EQ(g->maxOverallRuntime, 999999);
    // The offsets are derived after reading: symmetric about the distance to stop.
    EXPECT_DOUBLE_EQ(g->lowForkOffset + g->highForkOffset, 2 * 625.0);
}

TEST_F(GripperIniTest, WorkingDirectoryWinsOverAltPath) {
    Write(dir / "alt" / "gripper.ini", "[Gripper]\nnumForks=6\n");
    // Both files set numForks, so the value shows which one was read: 8 comes from the working
    // directory, 6 from the other path.
    Write(dir / "cwd" / "gripper.ini", "[Gripper]\nnumForks=8\nconveyorDirection=0\nfrontLoadDirection=2\n");
    ASSERT_TRUE(store->ReadSpecialIniFiles((dir / "alt").string()));
    EXPECT_EQ(store->GripperInfo()->numForks, 8);
    // The conveyor direction turns 0 into 255 as well, while a front load direction of 2 is kept.
    EXPECT_EQ(store->GripperInfo()->conveyorDirection, 255);
    EXPECT_EQ(store->GripperInfo()->frontLoadDirection, 2);
    EXPECT_EQ(store->GripperInfo()->palletxyorigin, "far-right");
    // Once the nearer file is gone, the next read takes the other one, and its 6 replaces the 8
    // from before.
    std::filesystem::remove(dir / "cwd" / "gripper.ini");
    ASSERT_TRUE(store->ReadSpecialIniFiles((dir / "alt").string()));
    EXPECT_EQ(store->GripperInfo()->numForks, 6);
}

}  // namespace
}  // namespace trv
