// Rows of a real PostgreSQL result turned into the job and master-data model.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "model/io_fixture.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "pg_fixture.hpp"
#include "sql/query_to_internal.hpp"

namespace trv {
namespace {

using test::PgLogin;

// Checks how the columns of a SQL row become model records, using SELECTs of literals so that no
// table has to be filled. Each test makes its rows on a live connection and hands them to the
// converter. Job rows fill a record the caller passes in, while master data such as products,
// containers and zones lands in the process-wide static data or list handler and is looked up
// there afterwards. Those two services outlive a test, so they are reset before the converter is
// made and again at the end.
class QueryToInternalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a server this returns from SetUp, and the test body is skipped; TearDown still
        // runs, so it may not rely on conn or converter having been set up.
        TRV_REQUIRE_PG();
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
        converter = std::make_unique<TQueryToInternal>();
        conn.Open(PgLogin("postgres"));
    }
    void TearDown() override {
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
    }
    // A one-row result of a SELECT of literals, positioned on its row.
    std::unique_ptr<TSqlQuery> Row(const std::string& select) {
        // On the heap, so that a test can put the next row into the same variable. The new query
        // runs before the old one is destroyed, so both exist on conn for a moment.
        auto q = std::make_unique<TSqlQuery>(conn);
        q->Prepare(select);
        q->Execute();
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to
        // return the query.
        EXPECT_TRUE(q->Next());
        return q;
    }
    std::shared_ptr<const TXMLProduct> Product(const std::string& id) { return GetStaticData()->ProductList().Find(id); }

    // Collects the log lines of a test, so that warnings can be checked by their text.
    test::TLogCapture log;
    TSqlConnection conn;
    std::unique_ptr<TQueryToInternal> converter;  // made after the services are fresh
};

// What each reader takes, and what gives its default instead.
TEST_F(QueryToInternalTest, ReadersTakeTheirKindsAndDefaultOtherwise) {
    // One column for each SQL type a reader may meet. The last column, of type money, has no entry
    // in the table below.
    auto q = Row(
        "SELECT 7::integer AS i, 5::smallint AS s, 9000000000::bigint AS big, 2.5::numeric(10,3) AS dec, "
        "1.25::double precision AS dbl, 3.5::real AS rl, 'abc'::varchar AS txt, true AS flag, NULL::integer AS nul, "
        "'2026-01-02 03:04:05'::timestamp AS ts, 12.5::money AS cash");
    // What the four readers should give for one column. The defaults passed in the loop are -1,
    // -1, false and "def", so these values mean that the reader did not take the column.
    struct Case {
        const char* column;
        int32_t integer;
        double real;
        bool boolean;
        const char* text;
    };
    // The integer reader takes only integer kinds that fit: 9000000000 is beyond int32_t and gives
    // -1, while the real reader still takes it. Text keeps the scale of a numeric, so 2.5 as
    // numeric(10,3) reads "2.500". A NULL and a column that does not exist give the same defaults.
    const Case cases[] = {
        {"i", 7, 7, false, "7"},
        {"s", 5, 5, false, "5"},
        {"big", -1, 9000000000.0, false, "9000000000"},
        {"dec", -1, 2.5, false, "2.500"},
        {"dbl", -1, 1.25, false, "1.25"},
        {"rl", -1, 3.5, false, "3.5"},
        {"txt", -1, -1, false, "abc"},
        {"flag", -1, -1, true, "True"},
        {"nul", -1, -1, false, "def"},
        {"ts", -1, -1, false, "2026-01-02 03:04:05"},
        {"missing", -1, -1, false, "def"},
        {"I", 7, 7, false, "7"},  // names are found without regard to case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        int32_t n = 0;
        EXPECT_EQ(SqlReadInteger(*q, c.column, -1, n), c.integer);
        EXPECT_EQ(SqlReadReal(*q, c.column, -1, n), c.real);
        EXPECT_EQ(SqlReadBoolean(*q, c.column, false, n), c.boolean);
        EXPECT_EQ(SqlReadText(*q, c.column, "def", n), c.text);
        // Each reader adds one to n, also when it falls back to its default: four calls on one
        // column make 4.
        EXPECT_EQ(n, 4);
    }
}

TEST_F(QueryToInternalTest, ProductEdgeCases) {
    // length as a decimal is kept (and the volume made from it); maxinlayer 0 opens the stack;
    // passthroughonly clears loadableinownbox; one padding given keeps the others at 0.
    auto q = Row(
        "SELECT 'P1'::varchar AS productid, 2.5::numeric(10,2) AS length, 2::double precision AS width, "
        "4::double precision AS height, 0 AS maxinlayer, true AS passthroughonly, true AS loadableinownbox, "
        "true AS padding, 0.5::double precision AS lengthextrapadding, 255 AS color");
    ASSERT_TRUE(converter->ToProduct(*q));
    auto p = Product("P1");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->length, 2.5);
    // The volume follows the decimal length, 2.5 * 2 * 4 = 20; a length cut to a whole number
    // would give 16.
    EXPECT_EQ(p->volume, 2.5 * 2 * 4);
    EXPECT_EQ(p->maxstack, 99999);
    EXPECT_FALSE(p->loadableinownbox);
    EXPECT_EQ(p->lengthextrapadding, 0.5);
    EXPECT_EQ(p->widthextrapadding, 0);
    // The color is kept as text, though the column is an integer.
    EXPECT_EQ(p->color, "255");

    // padding with all three 0 makes each 1; loadseparately stands in for loadableinownbox.
    q = Row("SELECT 'P2'::varchar AS productid, true AS padding, true AS loadseparately");
    ASSERT_TRUE(converter->ToProduct(*q));
    p = Product("P2");
    EXPECT_EQ(p->lengthextrapadding, 1);
    EXPECT_EQ(p->widthextrapadding, 1);
    EXPECT_EQ(p->heightextrapadding, 1);
    EXPECT_TRUE(p->loadableinownbox);
}

// NULL columns (length, turnable, maxinlayer) and columns the row lacks altogether (backdepth,
// netweight, stackindex) both end at the defaults of the record.
TEST_F(QueryToInternalTest, NullsAndMissingColumnsGiveTheDefaults) {
    auto q = Row("SELECT 'P3'::varchar AS productid, NULL::double precision AS length, NULL::boolean AS turnable, "
                 "NULL::integer AS maxinlayer, NULL::varchar AS description");
    ASSERT_TRUE(converter->ToProduct(*q));
    const auto p = Product("P3");
    EXPECT_EQ(p->length, 1);
    EXPECT_TRUE(p->turnable);
    EXPECT_EQ(p->maxstack, 99999);
    EXPECT_EQ(p->color, "16711680");
    EXPECT_EQ(p->backdepth, 0.5);
    EXPECT_EQ(p->netweight, 1);
    EXPECT_EQ(p->stackindex, -1);
    EXPECT_EQ(p->defaultgroup, -1);
    EXPECT_EQ(p->numlayers, 0);

    // A row with no known column is still accepted; its container is stored under the id
    // "Default".
    q = Row("SELECT 1 AS nothing");
    ASSERT_TRUE(converter->ToContainer(*q));
    const auto c = GetStaticData()->ContainerList().Find("Default");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->containertype, "Rectangular");
    EXPECT_EQ(c->defaultnum, 999);
    EXPECT_EQ(c->doorlength, 9999999);
    EXPECT_TRUE(c->pallet.mixedlayers);
    EXPECT_FALSE(c->pallet.spreadblocks);
    EXPECT_EQ(c->flexiDims.maxlength, 1);
}

TEST_F(QueryToInternalTest, ContainerDoorAndFlexibleDimensions) {
    auto q = Row("SELECT 'MyCUSTOMbox'::varchar AS containerid, 0.5::double precision AS doorlength, "
                 "300::double precision AS depth, 1 AS hardminfillpercentage");
    ASSERT_TRUE(converter->ToContainer(*q));
    const auto c = GetStaticData()->ContainerList().Find("MyCUSTOMbox");
    ASSERT_TRUE(c);
    // The 0.5 of the row is not kept: the door gets the same 9999999 as a container without the
    // column.
    EXPECT_EQ(c->doorlength, 9999999);
    // No column of the row asks for flexible dimensions, so the flag has to follow from the
    // others. The depth of 300 then gives both the greatest length and the outside length.
    EXPECT_TRUE(c->flexiDims.flexibledims);
    EXPECT_EQ(c->flexiDims.maxlength, 300);
    EXPECT_EQ(c->outsidelength, 300);
    EXPECT_TRUE(c->hardminfillpercentage);
}

// The numbers come from one counter in the converter, not one per load: the rows of L1, L1 and L2
// get 0, 1 and 2.
TEST_F(QueryToInternalTest, ProductLinesWithoutAutoidCountOnAcrossLoads) {
    std::vector<int32_t> autoids;
    for (const char* load : {"L1", "L1", "L2"}) {
        auto q = Row(std::string("SELECT '") + load + "'::varchar AS loadid, 'P'::varchar AS productid, 5 AS quantity");
        TXMLPtL line;
        ASSERT_TRUE(converter->ToPackageToLoad(*q, line));
        autoids.push_back(line.autoid);
        // The row has only a quantity; the greatest and the saved quantity are both taken from it.
        EXPECT_EQ(line.maxquantity, 5);
        EXPECT_EQ(line.savedquantity, 5);
        EXPECT_EQ(line.ptlrgb, "16711680");
    }
    EXPECT_EQ(autoids, (std::vector<int32_t>{0, 1, 2}));
    auto q = Row("SELECT 'L3'::varchar AS loadid, 77 AS autoid");
    TXMLPtL line;
    ASSERT_TRUE(converter->ToPackageToLoad(*q, line));
    EXPECT_EQ(line.autoid, 77);
    // The counter also moves for a row that brings its own autoid: three rows without one and the
    // row with 77 make 4.
    EXPECT_EQ(converter->AutoInc.load(), 4);
}

// Database rows are read as the document readers read: a quantity that is no count, or an
// override that is no number, refuses the line (it stays, counts nothing, says why); a product
// whose size is no number is not stored. Each is named in a warning.
TEST_F(QueryToInternalTest, ValuesThatAreNotOfTheirKindAreRefusedWithAWarning) {
    // One set of columns with the quantity the line should end with. A refused line ends with 0,
    // whatever quantity the row gave.
    struct TCase {
        const char* columns;  // after the product id
        int32_t quantity;
        const char* refused;  // the warning's reason, nullptr: read
    };
    // What counts is the value, not the column type: 2.0 as a double and '7' as text are whole
    // numbers and are read, and NULL gives the default 1. A bad override refuses the line even
    // though its quantity of 5 is good. The reasons for NaN and Infinity end at "is ", which
    // leaves open how such a value is printed.
    const TCase cases[] = {
        {"5 AS quantity", 5, nullptr},
        {"NULL::integer AS quantity", 1, nullptr},
        {"2.0::double precision AS quantity", 2, nullptr},
        {"'7'::varchar AS quantity", 7, nullptr},
        {"-3 AS quantity", 0, "\"quantity\" is -3, not a whole number of zero or more"},
        {"2.5::double precision AS quantity", 0, "\"quantity\" is 2.5, not a whole"},
        {"9000000000::bigint AS quantity", 0, "\"quantity\" is 9000000000, not a whole"},
        {"'x'::varchar AS quantity", 0, "\"quantity\" is x, not a whole"},
        {"5 AS quantity, 'NaN'::double precision AS overrideheight", 0, "\"overrideheight\" is "},
        {"5 AS quantity, 'Infinity'::double precision AS overrideweight", 0, "\"overrideweight\" is "},
    };
    for (const TCase& c : cases) {
        // Without this, lines logged by an earlier case would be counted among the warnings of
        // this one.
        log.Texts();  // drained
        auto q = Row(std::string("SELECT 'L'::varchar AS loadid, 'P'::varchar AS productid, 40 AS autoid, ") + c.columns);
        TXMLPtL line;
        // True for refused lines too: the refusal shows in the record and the log, not in the
        // return value.
        ASSERT_TRUE(converter->ToPackageToLoad(*q, line)) << c.columns;
        EXPECT_EQ(line.quantity, c.quantity) << c.columns;
        EXPECT_EQ(line.savedquantity, c.quantity) << c.columns;
        EXPECT_EQ(line.refused, c.refused != nullptr) << c.columns;
        std::vector<std::string> warnings = log.Texts();
        // Keeps only the lines that begin with this prefix, so that other log output does not
        // disturb the count.
        std::erase_if(warnings, [](const std::string& w) { return w.rfind("SQL producttoload", 0) != 0; });
        if (c.refused == nullptr) {
            EXPECT_TRUE(warnings.empty()) << c.columns;
            continue;
        }
        EXPECT_EQ(line.maxquantity, 0);
        ASSERT_EQ(warnings.size(), 1u) << c.columns;
        EXPECT_EQ(warnings[0].rfind("SQL producttoload (productid \"P\", autoid 40) refused: ", 0), 0u) << warnings[0];
        EXPECT_NE(warnings[0].find(c.refused), std::string::npos) << warnings[0];
    }

    auto q = Row("SELECT 'P9'::varchar AS productid, 'NaN'::double precision AS length");
    // Unlike a refused product line, a refused product makes the converter return false, and
    // nothing is found under its id.
    EXPECT_FALSE(converter->ToProduct(*q));
    EXPECT_FALSE(Product("P9"));
    EXPECT_TRUE(test::StartsWithAny(log.Texts(), "SQL product (productid \"P9\") refused: \"length\" is "));
}

// Workers convert lines at the same time: no two lines without an autoid share one.
TEST_F(QueryToInternalTest, ConcurrentProductLinesGetDistinctAutoids) {
    // One list per thread, sized before the threads start, so that each thread writes to its own
    // list and no lock is needed. Only the converter is shared.
    std::vector<std::vector<int32_t>> got(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has its own connection and query; conn of the fixture stays out of it.
            TSqlConnection c;
            c.Open(PgLogin("postgres"));
            TSqlQuery q(c);
            // The rows have no autoid, so each of the 200 takes its number from the shared
            // counter.
            q.Prepare("SELECT 'P'::varchar AS productid FROM generate_series(1, 200)");
            q.Execute();
            while (q.Next()) {
                TXMLPtL line;
                converter->ToPackageToLoad(q, line);
                got[static_cast<std::size_t>(t)].push_back(line.autoid);
            }
        });
    }
    for (auto& th : threads) th.join();
    std::vector<int32_t> all = got[0];
    all.insert(all.end(), got[1].begin(), got[1].end());
    std::sort(all.begin(), all.end());
    // After sorting, equal numbers stand side by side, so finding no equal neighbours means that
    // all are distinct.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // 2 threads with 200 rows each; a thread that stopped early would otherwise pass unnoticed.
    EXPECT_EQ(all.size(), 400u);
}

TEST_F(QueryToInternalTest, JobRowsAndMasterDataRowsFillTheirRecords) {
    auto q = Row("SELECT 'L9'::varchar AS loadid, 4 AS containerselectionrule, true AS loadproportionally");
    TXMLLoad load;
    load.notes = "left over";
    ASSERT_TRUE(converter->ToLoad(*q, load));
    EXPECT_EQ(load.loadid, "L9");
    EXPECT_EQ(load.containerselectionrule, 4);
    EXPECT_TRUE(load.loadproportionally);
    EXPECT_EQ(load.notes, TXMLLoad().notes);  // reset to the defaults first

    q = Row("SELECT 'T1'::varchar AS containerid, 2 AS containernum");
    TXMLCtL ctl;
    ASSERT_TRUE(converter->ToContainerToLoad(*q, ctl));
    EXPECT_EQ(ctl.containerid, "T1");
    EXPECT_EQ(ctl.containernum, 2);
    // The row names neither stage nor sequence; both default to 1.
    EXPECT_EQ(ctl.stage, 1);
    EXPECT_EQ(ctl.sequence, 1);

    q = Row("SELECT 'P'::varchar AS productid, 3 AS auto, 10::double precision AS lcoord, 5::double precision AS length");
    TXMLFixedBox box;
    ASSERT_TRUE(converter->ToFixedBox(*q, box));
    // The columns have other names than the fields: auto becomes index, lcoord becomes depthcrd
    // and length becomes depth.
    EXPECT_EQ(box.index, 3);
    EXPECT_EQ(box.depthcrd, 10);
    EXPECT_EQ(box.depth, 5);
    EXPECT_EQ(box.containerseqno, 1);

    // The next four rows have no record to fill. The converter stores them itself, and they are
    // read back below by their keys.
    q = Row("SELECT 'P'::varchar AS productid, 2 AS configindex, 6 AS numunits");
    ASSERT_TRUE(converter->ToConfig(*q));
    q = Row("SELECT 'P'::varchar AS productid, 3 AS orientationnum, true AS allowed, 12.5::double precision AS maxsupportedweight");
    ASSERT_TRUE(converter->ToOrientation(*q));
    q = Row("SELECT 'T1'::varchar AS containerid, 2 AS sequence, 1.5::double precision AS loadstart");
    ASSERT_TRUE(converter->ToZone(*q));
    q = Row("SELECT 'S1'::varchar AS settingsid, 7.5::double precision AS overallmaxstack");
    ASSERT_TRUE(converter->ToSettings(*q));

    auto lh = GetListHandler();
    TRecordRef<TXMLConfig> config;
    ASSERT_TRUE(lh->extractConfig("P", 2, config));
    EXPECT_EQ(config->numunits, 6);
    // The row has no name, so the config is named after its index.
    EXPECT_EQ(config->name, "2");
    TXMLOrientation o;
    ASSERT_TRUE(lh->copyOrientation("P", 3, o));
    EXPECT_EQ(o.orientationnum, 3);
    EXPECT_TRUE(o.allowed);
    EXPECT_EQ(o.maxsupportedweight, 999999);  // the integer reader: a real value gives the default
    EXPECT_EQ(lh->CountZones("T1"), 1);
    const auto s = GetStaticData()->ContainerSettingsList().Find("S1");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->overallmaxstack, 8);  // rounded, halves to even
    EXPECT_EQ(s->minsupportrequired, 0.7);
}

TEST_F(QueryToInternalTest, ZoltColumns) {
    // Has to be set before the row is converted, as the expected values depend on this feature
    // code.
    GetStaticData()->SetFeatureCode("Zolt");
    auto q = Row("SELECT 'PZ'::varchar AS productid, '1'::varchar AS producttype, true AS squish, true AS heavy");
    ASSERT_TRUE(converter->ToProduct(*q));
    const auto p = Product("PZ");
    // The row has no columns for layers, compression or bottom only: these values are made from
    // producttype, squish and heavy. The text '1' becomes the number 1, where a product without
    // such a column has 0 layers.
    EXPECT_EQ(p->numlayers, 1);
    EXPECT_EQ(p->compressionlength, 10);
    EXPECT_EQ(p->compressionheight, 10);
    EXPECT_TRUE(p->bottomonly);
}

}  // namespace
}  // namespace trv
