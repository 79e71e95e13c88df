// A job's tables: reading a load into a job state, writing its result back in one transaction,
// and the copies of master data and job lines into the tables. Also the statement texts and the
// two table scripts.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "foundation/text.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "pg_fixture.hpp"
#include "server/sql_server.hpp"
#include "server/worker_fixture.hpp"
#include "sql/sql_dialect.hpp"
#include "sql_seed.hpp"

namespace trv {
namespace {

// Each test gets its own new database holding the seeded master data, then picks the features it
// needs by calling Start. The tests act through source, the object under test, and check through
// db, which reads the rows back directly, so a mistake in source cannot hide itself in the check.
// There is no TearDown: the order of the fields takes care of the clean-up.
class SqlTablesTest : public ::testing::Test {
protected:
    // The check for PostgreSQL stands first because everything after it needs a server. The
    // seeding comes before Start, so the rows are there when a source is built on the database.
    void SetUp() override {
        TRV_REQUIRE_PG();
        db = std::make_unique<test::TPgDatabase>();
        test::SeedMasterData(*db);
    }
    // Kept apart from SetUp so that a test can choose the features, or start twice with different
    // ones. It returns void because gtest's ASSERT macros can only be used in a function that
    // does.
    void Start(const std::string& features = "SQLServer") {
        env = std::make_unique<test::TWorkerEnv>(db->IniSection(), features);
        // The source is built after the environment and takes its lists from GetStaticData(). Keep
        // that order here, and the reverse one when both are dropped.
        source = std::make_unique<TSQLServer>(GetStaticData()->ASyncLoadList(), GetStaticData()->IncomingLoadList());
        ASSERT_EQ(source->getErrorCondition(), 0);
    }
    // A finished job state of load id: one loaded container and two blocks.
    std::unique_ptr<TVolatileData> Result(const std::string& id, double utilization, int numdeep = 2) {
        auto vd = std::make_unique<TVolatileData>();
        vd->Solution = std::make_unique<TXMLLoad>();
        vd->Solution->loadid = id;
        auto lc = std::make_unique<TXMLLoadedContainer>();
        lc->loadid = id;
        lc->seqno = 1;
        lc->containerid = "TRAILER";
        lc->volumeutilization = utilization;
        lc->loadedweight = 100.75;
        lc->numblocks = 2;
        lc->frequency = 1;
        vd->loadedContainersList.push_back(std::move(lc));
        // The two blocks share autoid 1 and differ in block number and depth: block 1 lies at 0,
        // block 2 at 60.5. No quantity is set here. With the default numdeep each block stands for
        // 2 x 3 x 1 = 6 boxes, so a test that sums Blocks.quantity expects 12.
        for (int i = 1; i <= 2; ++i) {
            auto b = std::make_unique<TXMLBlock>();
            b->loadid = id;
            b->productid = "BOX";
            b->autoid = 1;
            b->block = i;
            // Left to the caller so that a test can give a value which a constraint on the Blocks
            // table refuses.
            b->numdeep = numdeep;
            b->numwide = 3;
            b->numhigh = 1;
            b->depthcoord = 60.5 * (i - 1);
            vd->loadedPackagesList.push_back(std::move(b));
        }
        return vd;
    }
    // The count comes back as text, so compare it with "1" and not with 1. Table and id are pasted
    // into the statement, which suits the plain literals used here. PostgreSQL folds unquoted
    // names to lower case, so LoadId also finds a column written loadid.
    std::string Count(const std::string& table, const std::string& id) {
        return db->Scalar("SELECT count(*) FROM " + table + " WHERE LoadId='" + id + "'");
    }

    // Members are destroyed in reverse order: source first, then env, then the database that both
    // were set up on. Moving a field changes that order.
    std::unique_ptr<test::TPgDatabase> db;
    std::unique_ptr<test::TWorkerEnv> env;
    std::unique_ptr<TSQLServer> source;
};

// Covers one load with each kind of row it can have. SubmitLoad with 7 and 2 gives a BOX line of 7
// and a CRATE line, and the fixed boxes are added by hand.
TEST_F(SqlTablesTest, LoadVolatileDataReadsTheLoadAndItsLines) {
    Start();
    ASSERT_TRUE(source->LoadStaticData(true));
    test::SubmitLoad(*db, "L1", 7, 2);
    // An unknown product's box is dropped; of two with one key the later stays.
    db->Exec("INSERT INTO FixedBoxes (LoadId, productid, containerseqno, auto, orientation, lcoord) VALUES "
             "('L1', 'NOPE', 1, 1, 1, 0), ('L1', 'BOX', 1, 1, 1, 10), ('L1', 'BOX', 1, 1, 2, 10)");
    TVolatileData vd;
    ASSERT_TRUE(source->LoadVolatileData("L1", "", vd));
    ASSERT_TRUE(vd.Solution);
    EXPECT_EQ(vd.Solution->loadid, "L1");
    // The characters at positions 4 and 7 of today's text are left out, so year, month and day run
    // together as eight digits.
    EXPECT_EQ(vd.Solution->date, TodayDateText().substr(0, 4) + TodayDateText().substr(5, 2) + TodayDateText().substr(8, 2));
    // The sizes are asserted and not just expected, because the lines after them index into the
    // lists and would read past the end of a shorter one.
    ASSERT_EQ(vd.StageList.size(), 1u);
    EXPECT_EQ(vd.StageList[0]->stage, 1);
    EXPECT_EQ(vd.StageList[0]->loadid, "L1");
    ASSERT_EQ(vd.containersToLoadList.size(), 1u);
    EXPECT_EQ(vd.containersToLoadList[0]->containerid, "TRAILER");
    ASSERT_EQ(vd.productsToLoadList.size(), 2u);
    EXPECT_EQ(vd.productsToLoadList[0]->quantity, 7);
    EXPECT_EQ(vd.productsToLoadList[1]->productid, "CRATE");
    ASSERT_EQ(vd.fixedBoxList.size(), 1u);
    EXPECT_EQ(vd.fixedBoxList.begin()->second->orientation, 2);
    EXPECT_EQ(test::CountOf(env->log.Texts(), "WARNING: fixed box does not refer to an existing package: NOPE"), 1u);

    // A load without its row is not read.
    TVolatileData none;
    // The failure shows in two ways, the false result and one log line naming the load.
    EXPECT_FALSE(source->LoadVolatileData("MISSING", "", none));
    EXPECT_EQ(test::CountOf(env->log.Texts(), "Error when reading the Load table for: MISSING"), 1u);
}

// A load of two stages as rows: both stages' rows are read, each stage's lines with their stage.
// Rows that do not make a load with stages from 1 on, one after the other, cannot run: the reason
// says which.
TEST_F(SqlTablesTest, EveryStageTheRowsGiveIsReadOrTheLoadCannotRun) {
    Start();
    ASSERT_TRUE(source->LoadStaticData(true));
    test::SubmitLoad(*db, "TWO", 4);
    // SubmitLoad has written the row of stage 1. This one gives stage 2 a selection rule of its
    // own, so the test can tell that StageList[1] was filled from its own row.
    db->Exec("INSERT INTO Loads (LoadId, Stage, Notes, ContainerSelectionRule) VALUES ('TWO', 2, 'new', 1)");
    db->Exec("INSERT INTO ContainersToLoad (LoadId, ContainerId, ContainerNum, Stage, Sequence) VALUES "
             "('TWO', 'TRAILER', 1, 2, 1)");
    db->Exec("INSERT INTO ProductsToLoad (LoadId, autoid, stage, productid, quantity, batch) VALUES "
             "('TWO', 2, 2, 'CRATE', 1, 1)");
    TVolatileData vd;
    ASSERT_TRUE(source->LoadVolatileData("TWO", "", vd));
    EXPECT_EQ(vd.Solution->numstages, 2);
    ASSERT_EQ(vd.StageList.size(), 2u);
    EXPECT_EQ(vd.StageList[1]->stage, 2);
    EXPECT_EQ(vd.StageList[1]->containerselectionrule, 1);
    // One container and one product line come from SubmitLoad, the second of each from the inserts
    // above.
    ASSERT_EQ(vd.containersToLoadList.size(), 2u);
    ASSERT_EQ(vd.productsToLoadList.size(), 2u);
    EXPECT_EQ(vd.productsToLoadList[1]->stage, 2);

    // Each case adds a single row to a load that could run without it, so the reason can only come
    // from that row. GAP leaves out stage 2, TWICE gives stage 1 two times, LATER has a container
    // one stage past the last, and LINE has a product below the first.
    const struct {
        const char* id;
        std::vector<std::string> rows;  // after a one-stage load's rows
        // The text expected after "cannot run: ", compared in full, so a change of wording in the
        // reader has to be made here too.
        const char* reason;
    } cases[] = {
        {"GAP", {"INSERT INTO Loads (LoadId, Stage) VALUES ('GAP', 3)"},
         "its Loads rows give the stages 1, 3: each stage from 1 on needs one row"},
        {"TWICE", {"INSERT INTO Loads (LoadId, Stage) VALUES ('TWICE', 1)"},
         "its Loads rows give the stages 1, 1: each stage from 1 on needs one row"},
        {"LATER",
         {"INSERT INTO ContainersToLoad (LoadId, ContainerId, ContainerNum, Stage, Sequence) VALUES "
          "('LATER', 'TRAILER', 1, 2, 1)"},
         "a row of ContainersToLoad (TRAILER) is for stage 2, but the Loads rows give 1 stage"},
        {"LINE",
         {"INSERT INTO ProductsToLoad (LoadId, autoid, stage, productid, quantity) VALUES ('LINE', 5, 0, 'BOX', 1)"},
         "a row of ProductsToLoad (BOX) is for stage 0, but the Loads rows give 1 stage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        test::SubmitLoad(*db, c.id);
        for (const std::string& row : c.rows) db->Exec(row);
        TVolatileData bad;
        EXPECT_FALSE(source->LoadVolatileData(c.id, "", bad));
        // The log keeps the lines of earlier cases. The count still comes to 1 because the load's
        // id is part of the text.
        EXPECT_EQ(test::CountOf(env->log.Texts(), std::string("Load ") + c.id + " cannot run: " + c.reason), 1u);
    }
}

// The lines left unloaded go into Unloaded (a refused line with 0), and the note of every stage's
// row says that the answer had warnings and why lines stayed unloaded, as far as it holds.
TEST_F(SqlTablesTest, UnloadedLinesAndWarningsAreWritten) {
    // LoadStaticData is not called: the result is written from the job state and the rows already
    // in the tables.
    Start();
    test::SubmitLoad(*db, "L1");
    db->Exec("INSERT INTO Loads (LoadId, Stage, Notes) VALUES ('L1', 2, 'new')");
    auto vd = Result("L1", 50);
    vd->warningList.push_back("fixed box BOX at 10,0,0 not held");
    // Three lines for three outcomes. BOX has 3 units left and a reason, ODD came with a negative
    // quantity and is refused, and CRATE has nothing left over, so it must show up neither in
    // Unloaded nor in the note.
    for (const auto& [product, quantity, why] :
         {std::tuple<const char*, int, const char*>{"BOX", 3, "weight dims "}, {"ODD", -3, ""}, {"CRATE", 0, ""}}) {
        auto line = std::make_unique<TXMLPtL>();
        line->loadid = "L1";
        line->productid = product;
        line->quantity = quantity;
        line->diagnostics = why;
        // The refusal reaches the note as "bad_quantity", and the row in Unloaded gets 0 in place
        // of the -3.
        if (quantity < 0) line->Refuse("quantity");
        vd->productsToLoadList.push_back(std::move(line));
    }
    ASSERT_TRUE(source->WriteResultsToTables(*vd));
    // string_agg sorts by product, so the comparison does not depend on the order in which the
    // rows were written.
    EXPECT_EQ(db->Scalar("SELECT string_agg(productid || '/' || quantity, ',' ORDER BY productid) FROM Unloaded "
                         "WHERE LoadId='L1'"),
              "BOX/3,ODD/0");
    for (const char* stage : {"1", "2"}) {
        const std::string notes = db->Scalar("SELECT Notes FROM Loads WHERE LoadId='L1' AND Stage=" + std::string(stage));
        // rfind with position 0 looks at the start of the text only, so the comparison with 0
        // means "begins with". The same form is used throughout these tests.
        EXPECT_EQ(notes.rfind("Optimized by Vex-Lo Trevalo: ", 0), 0u) << notes;
        EXPECT_NE(notes.find("; 1 warning: fixed box BOX at 10,0,0 not held"), std::string::npos) << notes;
        // The reason was given as "weight dims " with a space at its end, and the note shows it
        // without that space.
        EXPECT_NE(notes.find("; unloaded: BOX 3 (weight dims), ODD 0 (bad_quantity)"), std::string::npos) << notes;
    }
    // However many lines, the note keeps to its column and still says that there were warnings.
    for (int i = 0; i < 40; ++i) {
        auto line = std::make_unique<TXMLPtL>();
        line->loadid = "L1";
        line->productid = "P" + std::to_string(i);
        line->quantity = 1;
        vd->productsToLoadList.push_back(std::move(line));
    }
    // The second write replaces the rows of the first. Unloaded then holds BOX, ODD and P0 to P39,
    // 2 + 40 = 42 rows: the note is cut to its length, the table is not.
    ASSERT_TRUE(source->WriteResultsToTables(*vd));
    const std::string notes = db->Scalar("SELECT Notes FROM Loads WHERE LoadId='L1' AND Stage=1");
    EXPECT_LE(notes.size(), 255u);
    EXPECT_NE(notes.find("; 1 warning: "), std::string::npos) << notes;
    EXPECT_EQ(db->Scalar("SELECT count(*) FROM Unloaded WHERE LoadId='L1'"), "42");
}

// The cap every job source has: a text the answer repeats into every block (a line's order
// number, in a site whose column holds more than the script's 50 characters) refuses the load.
TEST_F(SqlTablesTest, ALoadWithARepeatedTextPastTheCapIsRefused) {
    Start();
    ASSERT_TRUE(source->LoadStaticData(true));
    // The column is widened before the texts are set, as the script's own width would turn them
    // away before the reader saw them.
    db->Exec("ALTER TABLE ProductsToLoad ALTER COLUMN PONumber TYPE varchar(4000)");
    test::SubmitLoad(*db, "L1");
    test::SubmitLoad(*db, "L2");
    // "P" takes one byte, so 1024 of them are exactly at the cap and still pass, while the 1025 of
    // L2 are one too many. The pair pins the limit from both sides.
    db->Exec("UPDATE ProductsToLoad SET PONumber = repeat('P', 1024) WHERE LoadId = 'L1'");
    db->Exec("UPDATE ProductsToLoad SET PONumber = repeat('P', 1025) WHERE LoadId = 'L2'");
    TVolatileData atCap;
    EXPECT_TRUE(source->LoadVolatileData("L1", "", atCap));
    TVolatileData over;
    EXPECT_FALSE(source->LoadVolatileData("L2", "", over));
    EXPECT_EQ(test::CountOf(env->log.Texts(), "Load L2 refused: text longer than 1024 bytes: ponumber"), 1u);
}

// With JZN among the features the numbers arrive without their fraction, and they are cut, not
// rounded: 87.9 becomes 87 and 100.75 becomes 100, where rounding would give 88 and 101.
TEST_F(SqlTablesTest, ResultRowsWithAndWithoutJZN) {
    struct Case {
        const char* features;
        const char* id;
        const char* utilization;
        const char* weight;
    };
    // Both cases write to the same database, so each has its own load id and the rows of the first
    // cannot answer for the second.
    for (const Case& c : {Case{"SQLServer", "L1", "87.9", "100.75"}, Case{"SQLServer JZN", "LJ", "87", "100"}}) {
        SCOPED_TRACE(c.features);
        Start(c.features);
        const std::string id = c.id;
        test::SubmitLoad(*db, id);
        auto vd = Result(id, 87.9);
        ASSERT_TRUE(source->WriteResultsToTables(*vd));
        EXPECT_EQ(db->Scalar("SELECT volumeutilization::text FROM LoadedContainers WHERE LoadId='" + id + "'"),
                  c.utilization);
        EXPECT_EQ(db->Scalar("SELECT loadedweight::text FROM LoadedContainers WHERE LoadId='" + id + "'"), c.weight);
        // Two blocks of 2 x 3 x 1 boxes make 12 with either set of features.
        EXPECT_EQ(db->Scalar("SELECT sum(quantity) FROM Blocks WHERE loadid='" + id + "'"), "12");
        EXPECT_EQ(db->Scalar("SELECT Notes FROM Loads WHERE LoadId='" + id + "'").rfind("Optimized by Vex-Lo Trevalo: ", 0),
                  0u);
        // Start assigns env before source. Dropping both here, source first, keeps the old source
        // from outliving its environment when the next case starts.
        source.reset();
        env.reset();
    }
}

TEST_F(SqlTablesTest, WritingTwiceLeavesOneSetOfRows) {
    Start();
    test::SubmitLoad(*db, "L1");
    // A row left from an earlier run. The result has no unloaded lines, so the write must clear
    // this one although it puts nothing in its place.
    db->Exec("INSERT INTO Unloaded (LoadId, productid, quantity) VALUES ('L1', 'BOX', 3)");
    auto vd = Result("L1", 50);
    ASSERT_TRUE(source->WriteResultsToTables(*vd));
    ASSERT_TRUE(source->WriteResultsToTables(*vd));
    EXPECT_EQ(Count("LoadedContainers", "L1"), "1");
    EXPECT_EQ(Count("Blocks", "L1"), "2");
    EXPECT_EQ(Count("Unloaded", "L1"), "0");
}

// One failing row rolls the whole result back: the rows written before stay as they were.
TEST_F(SqlTablesTest, AFailingBlockInsertWritesNothing) {
    Start();
    test::SubmitLoad(*db, "L1");
    ASSERT_TRUE(source->WriteResultsToTables(*Result("L1", 50)));
    // PostgreSQL checks the rows already there when a constraint is added. The first result has
    // numdeep 2, so the change goes through.
    db->Exec("ALTER TABLE Blocks ADD CONSTRAINT small_blocks CHECK (numdeep < 100)");
    // A numdeep of 100 just fails the check numdeep < 100. The utilization of 75 marks this second
    // result, so any part of it that stayed behind could be told from the first.
    EXPECT_FALSE(source->WriteResultsToTables(*Result("L1", 75, 100)));
    EXPECT_EQ(Count("LoadedContainers", "L1"), "1");
    // Still the 50 of the first result, so the container row of the failed write is gone as well.
    // The sum of numdeep below is likewise the first result's 2 + 2 = 4.
    EXPECT_EQ(db->Scalar("SELECT volumeutilization::text FROM LoadedContainers WHERE LoadId='L1'"), "50");
    EXPECT_EQ(db->Scalar("SELECT sum(numdeep) FROM Blocks WHERE loadid='L1'"), "4");
    EXPECT_EQ(db->Scalar("SELECT Notes FROM Loads WHERE LoadId='L1'").rfind("Optimized by", 0), 0u);
    EXPECT_TRUE(test::StartsWithAny(env->log.Texts(), "Error during update of Blocks table: "));
}

// TRAILER and BOX are in the tables already, VAN and BAG are not. The copies in memory carry sizes
// unlike the seeded ones, so each check shows which side a row came from.
TEST_F(SqlTablesTest, CopiesOnlyWhatTheTablesLack) {
    Start();
    auto lh = GetListHandler();
    for (const char* id : {"TRAILER", "VAN"}) {
        auto c = std::make_unique<TXMLContainer>();
        c->containerid = id;
        c->depth = 999;
        lh->addContainer(std::move(c));
    }
    for (const char* id : {"BOX", "BAG"}) {
        auto p = std::make_unique<TXMLProduct>();
        p->productid = id;
        p->length = 77;
        lh->addProduct(std::move(p));
    }
    EXPECT_TRUE(source->WriteStaticDataToTables());
    // The table's own 600 stays, not the 999 from memory. The text has six decimals because that
    // is how the column returns its numbers.
    EXPECT_EQ(db->Scalar("SELECT depth FROM Containers WHERE containerid='TRAILER'"), "600.000000");
    EXPECT_EQ(db->Scalar("SELECT depth FROM Containers WHERE containerid='VAN'"), "999.000000");
    EXPECT_EQ(db->Scalar("SELECT length FROM Products WHERE productid='BOX'"), "60.000000");
    EXPECT_EQ(db->Scalar("SELECT length FROM Products WHERE productid='BAG'"), "77.000000");
    // Two seeded products and BAG. A second row for BOX would make it 4.
    EXPECT_EQ(db->Scalar("SELECT count(*) FROM Products"), "3");

    TVolatileData vd;
    auto ctl = std::make_unique<TXMLCtL>();
    ctl->loadid = "LV";
    ctl->containerid = "VAN";
    ctl->containernum = 2;
    // The stage given here, and the 2 of the product line below, do not reach the tables: both
    // rows are expected with stage 1, while the container number and the quantity are kept.
    ctl->stage = 3;
    vd.containersToLoadList.push_back(std::move(ctl));
    auto ptl = std::make_unique<TXMLPtL>();
    ptl->loadid = "LV";
    ptl->productid = "BAG";
    ptl->quantity = 9;
    ptl->stage = 2;
    vd.productsToLoadList.push_back(std::move(ptl));
    EXPECT_TRUE(source->WriteVolatileDataToTables(vd));
    EXPECT_EQ(db->Scalar("SELECT ContainerNum || '/' || Stage FROM ContainersToLoad WHERE LoadId='LV'"), "2/1");
    EXPECT_EQ(db->Scalar("SELECT quantity || '/' || stage FROM ProductsToLoad WHERE LoadId='LV'"), "9/1");
}

// The SQL Server texts are the original statements with "?" for their parameters, a load read
// with every stage it has, and the completion only while the claim is the server's.
TEST(SqlDialect, TSqlTextsAreTheOriginalStatements) {
    // Whole texts are compared, character by character, so even the double spaces in the insert
    // into ContainersToLoad count. Whoever changes a statement has to change its entry here.
    const std::map<TSqlStatement, std::string> expected = {
        {TSqlStatement::ssControlScan,
         "SELECT * FROM Control WHERE BeginOptimization='True' AND (Locked='False' OR Locked IS NULL) AND "
         "(OptimizationComplete='False' OR OptimizationComplete is NULL)"},
        {TSqlStatement::ssClaimLoad,
         "UPDATE Control SET Locked='True', JobId=cast(? as varchar(32)) WHERE LoadId=? AND (Locked='False' OR Locked "
         "IS NULL)"},
        {TSqlStatement::ssCompleteLoad,
         "UPDATE Control SET Locked='False', OptimizationComplete='True', Progress=100 WHERE LoadId=? AND JobId LIKE ?"},
        {TSqlStatement::ssTableExists, "SELECT * FROM sysobjects WHERE xtype = 'U' AND name = ?"},
        {TSqlStatement::ssSelectSettings, "SELECT * FROM Settings"},
        {TSqlStatement::ssCountProducts, "SELECT count(*) as cnt FROM Products"},
        {TSqlStatement::ssCountProductsSince, "SELECT count(*) as cnt FROM Products WHERE Last_Updt_Tstamp > ?"},
        {TSqlStatement::ssSelectProductsSince, "SELECT * FROM Products WHERE Last_Updt_Tstamp > ?"},
        {TSqlStatement::ssSelectLoad, "SELECT * FROM Loads WHERE LoadId=? ORDER BY Stage"},
        {TSqlStatement::ssSelectFixedBoxes, "SELECT * FROM FixedBoxes WHERE LoadId=?"},
        {TSqlStatement::ssDeleteUnloaded, "DELETE FROM Unloaded WHERE LoadId = ?"},
        {TSqlStatement::ssContainerExists, "SELECT ContainerId FROM Containers WHERE ContainerId = ?"},
        {TSqlStatement::ssProductExists, "SELECT ProductId FROM Products WHERE ProductId = ?"},
        {TSqlStatement::ssInsertContainerToLoad,
         "INSERT INTO ContainersToLoad (LoadId,  ContainerId,  AutoId,  ContainerNum,  Stage,  Sequence) VALUES (?, ?, "
         "?, ?, ?, ?)"},
    };
    for (const auto& [s, text] : expected) EXPECT_EQ(SqlText(TSqlDialect::sdTSQL, s), text);
    // Appends are INSERTs with one marker per column.
    for (TSqlStatement s : {TSqlStatement::ssInsertLoadedContainer, TSqlStatement::ssInsertBlock,
                            TSqlStatement::ssInsertContainer, TSqlStatement::ssInsertProduct,
                            TSqlStatement::ssInsertProductToLoad}) {
        const std::string text(SqlText(TSqlDialect::sdTSQL, s));
        ASSERT_EQ(text.rfind("INSERT INTO ", 0), 0u) << text;
        // The text between the first "(" and the first ")" is the column list, and one more than
        // its commas is the number of columns. For the ContainersToLoad insert above that would be
        // 5 commas, 6 columns and 6 markers. A column without its marker, or a marker too many,
        // breaks the equality.
        const std::string cols = text.substr(text.find('(') + 1, text.find(')') - text.find('(') - 1);
        EXPECT_EQ(std::count(cols.begin(), cols.end(), ',') + 1, std::count(text.begin(), text.end(), '?')) << text;
    }
}

// table -> lower-case column names of a script's CREATE TABLE statements (one column a line)
std::map<std::string, std::set<std::string>> ScriptColumns(const std::string& path) {
    // A file that cannot be opened yields no lines and so an empty map, not an error. The caller
    // has to check the size.
    std::ifstream in(path);
    std::map<std::string, std::set<std::string>> out;
    std::string table;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("CREATE TABLE ", 0) == 0) {
            // "CREATE TABLE " is 13 characters long and the name runs to the next space: "CREATE
            // TABLE Blocks (" gives "blocks". With no space after the name, substr takes the rest
            // of the line.
            table = LowerCase(line.substr(13, line.find(' ', 13) - 13));
        } else if (line.rfind(")", 0) == 0) {
            // Forgetting the table at its closing bracket keeps indented lines of later statements
            // from being counted as its columns.
            table.clear();
        } else if (!table.empty() && line.rfind("    ", 0) == 0) {
            // The first word after exactly four spaces is taken as the column, whatever it is, so
            // a constraint on a line of its own would be listed too. Keep the layout of both
            // scripts in step with this.
            const std::string col = line.substr(4, line.find(' ', 4) - 4);
            out[table].insert(LowerCase(col));
        }
    }
    return out;
}

TEST(SqlScripts, BothScriptsListTheSameColumns) {
    const auto tsql = ScriptColumns(std::string(TRV_SOURCE_DIR) + "/sql/tsql/tables.sql");
    const auto pg = ScriptColumns(std::string(TRV_SOURCE_DIR) + "/sql/postgresql/tables.sql");
    // Two scripts that could not be read would also be equal, both empty. The fixed number of
    // tables rules that out, and it has to be raised when a table is added.
    EXPECT_EQ(tsql.size(), 14u);
    // Names are compared in lower case and as sets, so differences in type, case or column order
    // between the scripts do not show here.
    EXPECT_EQ(tsql, pg);
    // The columns the writers fill are there.
    for (const char* c : {"approachdepthcoord", "containerseqnr", "lengthspread"}) EXPECT_TRUE(tsql.at("blocks").count(c)) << c;
    EXPECT_TRUE(tsql.at("loadedcontainers").count("totalcontainerweight"));
    EXPECT_TRUE(tsql.at("products").count("last_updt_tstamp"));
}

}  // namespace
}  // namespace trv
