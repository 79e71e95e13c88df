// The Locus order job: reading the platform's document, and the order-job answer per container.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "json_test_util.hpp"
#include "locus_state.hpp"

namespace trv {
namespace {

using testing_json::Doc;
using testing_locus::FillLocusState;
using testing_locus::TBlockSpec;
using testing_locus::TTaskSpec;

// ---- Reading --------------------------------------------------------------------------------

class LocusRead : public testing_json::JsonParserTest {};

TEST_F(LocusRead, TasksTakeTheirMembersAndDefaults) {
    const auto doc = Doc(R"({"OrderJob":{"EventType":"NEW","JobId":"J1","JobDate":"D","JobPriority":7,
        "JobPriorityGroup":"PG","RequestId":"R","NextWorkArea":"W","JobTasks":{"OrderJobTask":[
        {"JobTaskId":"T1","SiteId":"VORQ","TaskQty":4,"ItemNo":"A","ItemUPC":"u1","ItemLength":1.5,
         "StackHeight":2.5,"custom3":3,"custom4":"C","custom10":"EA","CaptureLotNo":true,"CaptureSerialNoQty":2},
        {"ItemNo":"B"}]}}})");
    std::unique_ptr<TLocusOrderJob> job;
    std::string status;
    // The status is streamed so that a refusal shows its reason in the test output.
    ASSERT_TRUE(parser->GetOrderJob(doc.get(), job, status)) << status;
    EXPECT_EQ(job->JobId, "J1");
    EXPECT_EQ(job->JobPriority, 7);
    EXPECT_EQ(job->NextWorkArea, "W");
    const auto& tasks = job->JobTasks->orderJobTask;
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].SiteId, "VORQ");
    EXPECT_EQ(tasks[0].TaskQty, 4);
    // The document gives ItemUPC as a plain string, which is read as a list of one.
    EXPECT_EQ(tasks[0].ItemUPC, std::vector<std::string>{"u1"});
    EXPECT_DOUBLE_EQ(tasks[0].ItemLength, 1.5);
    // The member is called StackHeight in the document but is stored as ItemStackHeight.
    EXPECT_DOUBLE_EQ(tasks[0].ItemStackHeight, 2.5);
    EXPECT_EQ(tasks[0].custom3, 3);
    EXPECT_EQ(tasks[0].custom4, "C");
    EXPECT_TRUE(tasks[0].CaptureLotNo);
    EXPECT_EQ(tasks[0].CaptureSerialNoQty, 2);
    // The defaults.
    TLocusOrderJobTask defaults;
    // What the reader fills in beyond the struct's own initial values: one empty UPC rather than
    // an empty list, custom3 of 1 and custom4 of "T". The whole task is compared, so any further
    // default in the reader has to be added here.
    defaults.ItemNo = "B";
    defaults.ItemUPC = {""};
    defaults.custom3 = 1;
    defaults.custom4 = "T";
    EXPECT_EQ(tasks[1], defaults);
}

TEST_F(LocusRead, DocumentsWithoutTasksAreRefused) {
    struct Case {
        const char* json;
        bool orderJobMade;
    };
    // Without an OrderJob nothing is made. With one, the call fails for missing tasks, for a
    // single object in place of the array and for an empty array, yet still leaves a job behind.
    // Callers must go by the return value and not by the pointer.
    for (const Case& c : {Case{R"({"Other":{}})", false}, Case{R"({"OrderJob":{"JobId":"J"}})", true},
                          Case{R"({"OrderJob":{"JobTasks":{"OrderJobTask":{"ItemNo":"A"}}}})", true},
                          Case{R"({"OrderJob":{"JobTasks":{"OrderJobTask":[]}}})", true}}) {
        SCOPED_TRACE(c.json);
        const auto doc = Doc(c.json);
        std::unique_ptr<TLocusOrderJob> job;
        std::string status;
        EXPECT_FALSE(parser->GetOrderJob(doc.get(), job, status));
        EXPECT_EQ(job != nullptr, c.orderJobMade);
    }
    std::unique_ptr<TLocusOrderJob> job;
    std::string status;
    EXPECT_FALSE(parser->GetOrderJob(nullptr, job, status));
    EXPECT_EQ(status, "Invalid JSON string");
    // A task that is no object is a fault of the document.
    const auto bad = Doc(R"({"OrderJob":{"JobTasks":{"OrderJobTask":[7]}}})");
    // A wrong element type is thrown, unlike the cases above, which return false with a status.
    EXPECT_THROW(parser->GetOrderJob(bad.get(), job, status), EJsonTypeError);
}

// ---- Writing --------------------------------------------------------------------------------

class LocusWrite : public testing_json::JsonParserTest {
protected:
    // The base SetUp goes first because vd is built on its lh and store. The shared logger is
    // reset before it is fetched, and Warnings reads from the one fetched here.
    void SetUp() override {
        JsonParserTest::SetUp();
        SetBufferedLoggerForTest(nullptr);
        logger = GetBufferedLogger();
        vd = std::make_unique<TVolatileData>(logger, lh, store);
    }
    // Runs in the reverse order of SetUp: vd goes while the logger and the base fixture's objects
    // are still there.
    void TearDown() override {
        vd.reset();
        SetBufferedLoggerForTest(nullptr);
        JsonParserTest::TearDown();
    }
    // A block is container number, task index and units. Until this is called the state has no
    // load, which one test relies on.
    void Fill(const std::vector<TTaskSpec>& tasks, const std::vector<TBlockSpec>& blocks, int32_t containers) {
        FillLocusState(*vd, *lh, tasks, blocks, containers);
    }
    // The answer, which must be one JSON document.
    std::string Encode(int32_t lcIndex) {
        // lcIndex counts containers from one. The first argument has no effect on what the tests
        // expect.
        const std::string text = parser->EncodeOptimizedLoadLocus("ignored", lcIndex, *vd);
        EXPECT_NE(TJsonDocument::Parse(text), nullptr) << text;
        return text;
    }
    // The tasks of an answer as (JobTaskId, TaskQty, TaskSequence, Custom5).
    static std::vector<std::string> Tasks(const std::string& text) {
        // Works on the text of each value, so numbers are compared as they were written. Custom5
        // comes last in the line, and LabelTotal relies on that when it cuts at the last blank.
        std::vector<std::string> out;
        const auto doc = TJsonDocument::Parse(text);
        const TJsonValue tasks = doc->Root().Member("OrderJob").Member("JobTasks").Member("OrderJobTask");
        for (TJsonValue t = tasks.FirstChild(); t; t = t.NextSibling())
            out.push_back(std::string(t.Member("JobTaskId").Text()) + " " +
                          std::string(t.Member("TaskQty").Text()) + " " +
                          std::string(t.Member("TaskSequence").Text()) + " " +
                          std::string(t.Member("Custom5").Text()));
        return out;
    }
    // Empties the queue, including warnings that do not match, so call it once after all the
    // answers to be counted.
    int Warnings(const std::string& text) {
        int n = 0;
        while (auto m = logger->Dequeue())
            if (m->level == LL_WARNING && m->msg.find(text) != std::string::npos) ++n;
        return n;
    }

    std::shared_ptr<IBufferedLogger> logger;
    std::unique_ptr<TVolatileData> vd;
};

// Item, unit and custom4 of three tasks. A and C have codes that can add labels, B has "T", which
// does not; the product ids follow as "A-UOM-EA", "B-UOM-EA" and "C-UOM-CS".
const std::vector<TTaskSpec> kThree = {{"A", "EA", "C"}, {"B", "EA", "T"}, {"C", "CS", "H"}};

TEST_F(LocusWrite, GoldenAnswerOfTheFirstContainer) {
    // Container 1: task 0 twice (2 and 1 units), task 2 (3.5 units, to even); container 2: task 1.
    Fill(kThree, {{1, 0, 2}, {1, 2, 3.5}, {2, 1, 5}, {1, 0, 1}}, 2);
    // Compared character by character, so blanks, the four decimals of the measures and the
    // escaped quote in the priority group are all part of the format. TaskSequence numbers the
    // entries of this answer: task 2 is the second entry and gets 2, not its index.
    EXPECT_EQ(Encode(1),
              "{\"OrderJob\":{\"EventType\": \"NEW\",\"JobId\": \"J-77_001\",\"JobDate\": \"2031-02-03T04:05:06\","
              "\"JobPriority\": 3,\"JobPriorityGroup\": \"G\\\"1\",\"ToteId\": \"\",\"NextWorkArea\": \"PACK\","
              "\"JobTasks\":{\"OrderJobTask\":["
              "{\"JobTaskId\": \"JT0\",\"CustOwner\": \"OWN\",\"EventAction\": \"CREATE\",\"CaptureLotNo\": true,"
              "\"CaptureLotNoQty\": 0,\"CaptureSerialNo\": false,\"CaptureSerialNoQty\": 0,\"OrderId\": \"O0\","
              "\"OrderLineId\": \"OL0\",\"TaskType\": \"PICK\",\"TaskSequence\": 1,\"TaskLocation\": \"LOC-0\","
              "\"TaskQty\": 3,\"ItemNo\": \"A\",\"ItemDesc\": \"Item A\",\"ItemLength\": 10.0000,"
              "\"ItemWidth\": 20.5000,\"ItemHeight\": 30.2500,\"ItemWeight\": 1.1250,"
              "\"ItemImageUrl\": \"http://img/A\",\"Custom2\": \"C\",\"Custom3\": 1,\"Custom5\": \"3\","
              "\"Custom7\": \"c7\",\"Custom8\": \"c8\",\"Custom9\": \"c9\",\"Custom10\": \"EA\", "
              "\"ItemUPC\": [\"UPC0\"] },"
              "{\"JobTaskId\": \"JT2\",\"CustOwner\": \"OWN\",\"EventAction\": \"CREATE\",\"CaptureLotNo\": true,"
              "\"CaptureLotNoQty\": 2,\"CaptureSerialNo\": false,\"CaptureSerialNoQty\": 0,\"OrderId\": \"O2\","
              "\"OrderLineId\": \"OL2\",\"TaskType\": \"PICK\",\"TaskSequence\": 2,\"TaskLocation\": \"LOC-2\","
              "\"TaskQty\": 4,\"ItemNo\": \"C\",\"ItemDesc\": \"Item C\",\"ItemLength\": 12.0000,"
              "\"ItemWidth\": 20.5000,\"ItemHeight\": 30.2500,\"ItemWeight\": 1.1250,"
              "\"ItemImageUrl\": \"http://img/C\",\"Custom2\": \"H\",\"Custom3\": 2,\"Custom5\": \"3\","
              "\"Custom7\": \"c7\",\"Custom8\": \"c8\",\"Custom9\": \"c9\",\"Custom10\": \"CS\", "
              "\"ItemUPC\": [\"UPC2\"] } ] } } } ");
    // The label total of the first call stays for the second container.
    EXPECT_EQ(Tasks(Encode(2)), std::vector<std::string>{"JT1 5 1 3"});
}

TEST_F(LocusWrite, JobIdHasTheContainerNumberWithAtLeastThreeDigits) {
    Fill(kThree, {}, 1);
    // There are no blocks and only one container, yet indexes 12 and 1234 are answered too; the
    // number is padded to three digits and longer ones are not cut.
    for (const auto& [index, id] : std::vector<std::pair<int32_t, std::string>>{
             {1, "J-77_001"}, {12, "J-77_012"}, {1234, "J-77_1234"}}) {
        const auto doc = TJsonDocument::Parse(Encode(index));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->Root().Member("OrderJob").Member("JobId").Text(), id);
    }
}

TEST_F(LocusWrite, EntriesAreSortedAsTextAndSummedPerTask) {
    // Eleven tasks are needed so that index 10 exists: as text "10" sorts before "2", so JT10
    // comes first.
    std::vector<TTaskSpec> tasks(11, TTaskSpec{"X", "EA", "T"});
    for (size_t i = 0; i < tasks.size(); ++i) tasks[i].item = "X" + std::to_string(i);
    Fill(tasks, {{1, 2, 1}, {1, 10, 2}, {1, 2, 2.5}}, 1);
    // Units are rounded to even per block and then added: 1 and 2.5 give 1 + 2 = 3, whereas
    // rounding the sum 3.5 would give 4.
    EXPECT_EQ(Tasks(Encode(1)), (std::vector<std::string>{"JT10 2 1 1", "JT2 3 2 1"}));
}

// Each container opens with one label; every further block of a "C" or "H" task adds one.
TEST_F(LocusWrite, LabelTotal) {
    struct Case {
        const char* name;
        std::vector<TTaskSpec> tasks;
        std::vector<TBlockSpec> blocks;
        const char* expected;
    };
    // In the first case each container opens with one label and its second C block adds another, 2
    // + 2 = 4. In the second neither "T" nor an empty code adds any, leaving one label per
    // container.
    const std::vector<Case> cases = {
        {"two containers of two C blocks", {{"A", "EA", "C"}, {"B", "EA", "C"}},
         {{1, 0, 1}, {1, 1, 1}, {2, 0, 1}, {2, 1, 1}}, "4"},
        {"missing custom4 (T) and empty custom4", {{"A", "EA", "T"}, {"B", "EA", ""}},
         {{1, 0, 1}, {1, 1, 1}, {2, 0, 1}, {2, 1, 1}}, "2"},
        {"a container met twice counts as two", {{"A", "EA", "H"}},
         {{1, 0, 1}, {2, 0, 1}, {1, 0, 1}, {1, 0, 1}}, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The label total is kept in the state from the first answer on, so each case needs a new
        // state. The pair is called by hand in this order to stay balanced with gtest's own calls
        // around the test.
        TearDown();
        SetUp();
        Fill(c.tasks, c.blocks, 2);
        // The total belongs to the whole load, so each task in both answers must show the same
        // number.
        for (int32_t lc : {1, 2})
            for (const std::string& t : Tasks(Encode(lc))) EXPECT_EQ(t.substr(t.rfind(' ') + 1), c.expected) << t;
    }
}

TEST_F(LocusWrite, PassThroughLinesGoIntoTheFirstContainerOnly) {
    Fill(kThree, {{1, 0, 1}, {2, 0, 1}}, 2);
    TRecordRef<TXMLProduct> p;
    ASSERT_TRUE(lh->extractPackage("C-UOM-CS", p));
    // The flag is set on a copy that is then added under the same id, rather than through the
    // extracted record.
    auto pass = std::make_unique<TXMLProduct>(*p);
    pass->passthroughonly = true;
    lh->addProduct(std::move(pass));
    vd->productsToLoadList[2]->quantity = 6;
    // Task 2 has no block; its 6 units come from the line's quantity. Its "H" adds no label
    // either: the total of 2 is one for each container.
    EXPECT_EQ(Tasks(Encode(1)), (std::vector<std::string>{"JT0 1 1 2", "JT2 6 2 2"}));
    EXPECT_EQ(Tasks(Encode(2)), (std::vector<std::string>{"JT0 1 1 2"}));
}

TEST_F(LocusWrite, AProductRolledOffRaises) {
    Fill(kThree, {{1, 1, 1}}, 1);
    // The block now names a product the list handler does not hold. That raises an error, while a
    // block without a task is merely left out.
    vd->loadedPackagesList[0]->productid = "GONE-UOM-EA";
    EXPECT_THROW(parser->EncodeOptimizedLoadLocus("", 1, *vd), std::runtime_error);
}

TEST_F(LocusWrite, WithoutLoadOrOrderJobTheAnswerIsTheErrorDocument) {
    const std::string error = R"({"OrderJob":"Error encountered during parsing of input"})";
    // Fill has not run yet, so the state has no load; the second call below has a load but no
    // order job.
    EXPECT_EQ(Encode(1), error);  // no load
    Fill(kThree, {{1, 0, 1}}, 1);
    vd->orderJob.reset();
    EXPECT_EQ(Encode(1), error);
    // Both answers are counted in one go, since Warnings empties the queue.
    EXPECT_EQ(Warnings("Locus answer without"), 2);
}

// A block whose autoid is no task (a job not read from an order job) is left out of the answer and
// of the label total, with a warning.
TEST_F(LocusWrite, BlocksOfNoTaskAreLeftOut) {
    // With three tasks the valid autoids are 0 to 2, so 99 lies past the end and -1 before the
    // start.
    Fill(kThree, {{1, 0, 1}, {1, 99, 1}, {1, -1, 1}, {1, 2, 1}}, 1);
    // The total of 2 is the opening label plus one for the "H" block of task 2; the two blocks
    // between them add nothing.
    EXPECT_EQ(Tasks(Encode(1)), (std::vector<std::string>{"JT0 1 1 2", "JT2 1 2 2"}));
    EXPECT_EQ(Warnings("has no task"), 2);
}

}  // namespace
}  // namespace trv
