// The report tables filled from a job's result: which rows each request writes, the later request
// winning a shared table, the centre-of-gravity window, the loaded-product forms and the running
// totals of the block rows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/format.hpp"
#include "gfx_fixture.hpp"
#include "graphics/report_data.hpp"

namespace trv::test {
namespace {

// A column of the visible rows as text ("-" for an empty cell; reals in general format).
std::vector<std::string> Column(const TReportTable& t, const char* c) {
    std::vector<std::string> out;
    // Follows the table's current filter and index, so the expected lists check row order as well
    // as content.
    for (const TReportRow* r : t.Visible()) {
        const TReportValue& v = t.Get(*r, c);
        // An empty cell is told apart from a stored zero, which would read 0.00. Reals get two
        // decimals, so expected values are rounded, as in 366.67.
        if (std::holds_alternative<std::monostate>(v))
            out.push_back("-");
        else if (const auto* d = std::get_if<double>(&v))
            out.push_back(FormatFixed(*d, 2));
        else
            out.push_back(t.AsText(*r, c));
    }
    return out;
}

using V = std::vector<std::string>;

// Registers the axle with the list handler that FillReportDataSets is given later, not with the
// job data in env.
void Axle(const std::string& container, double at, double maxWeight) {
    auto a = std::make_unique<TXMLAxle>();
    a->containerid = container;
    a->depthcrd = at;
    a->maxweight = maxWeight;
    GetListHandler()->addAxle(std::move(a));
}

// The size is the same for each product; the expected values depend on the weight and the
// description.
void ProductWithWeight(const std::string& id, double weight, const std::string& description) {
    auto p = std::make_unique<TXMLProduct>();
    p->productid = id;
    p->length = 10;
    p->width = 20;
    p->height = 30;
    p->weight = weight;
    p->description = description;
    GetListHandler()->addProduct(std::move(p));
}

// Gives the line texts that differ from the product's own, so a check shows where a cell came
// from: "line A" is from here, "Apples" from the product.
void Line(TGfxEnv& env, const std::string& product, int32_t autoid, int32_t batch, const std::string& descr) {
    auto l = std::make_unique<TXMLPtL>();
    l->productid = product;
    l->autoid = autoid;
    l->batch = batch;
    l->descr = descr;
    l->puserstring1 = "u-" + product;
    l->address = "addr-" + product;
    env.vd->productsToLoadList.push_back(std::move(l));
}

// Stage 1: container 1 (truck T, axles at 100 and 900 of 10,000 each) with two blocks of A and one
// of B; container 2 with one block of B. Stage 2: container 1 with one block of A.
void Job(TGfxEnv& env, double weight1 = 15000) {
    TGfxEnv::Container("T", 1000, 200, 200);
    Axle("T", 100, 10000);
    Axle("T", 900, 10000);
    TGfxEnv::Container("BOX", 500, 200, 200);
    ProductWithWeight("A", 2.5, "Apples");
    ProductWithWeight("B", 4, "Beans");
    Line(env, "A", 1, 7, "line A");
    Line(env, "B", 2, 8, "line B");
    // The weight is the one figure the cases vary, because the centre-of-gravity window depends on
    // it.
    auto& c1 = env.Loaded(1, 1, "T");
    c1.loadedweight = weight1;
    c1.maxlength = 1000;
    // 50 percent of the length 1000 gives the expected RealCoG of 500.00.
    c1.lengthgravitycentreperc = 50;
    // The strings run against the sequence numbers, B02 before B01, so a table sorted by them
    // would show up in the checks.
    c1.cuserstring1 = "B02";
    env.Loaded(1, 2, "BOX").cuserstring1 = "B01";
    env.Loaded(2, 1, "BOX").cuserstring1 = "B03";
    // The autoid ties a block to its line, 1 for A and 2 for B. The block number starts again at 0
    // in each container.
    auto block = [&](int32_t stage, int32_t seq, const std::string& p, int32_t number, int32_t autoid, int32_t n) {
        TXMLBlock& b = env.Block(stage, seq, p, n);
        b.block = number;
        b.autoid = autoid;
    };
    // The counts 2 to 6 are all different, so a wrong sum points to the block that was missed or
    // added twice.
    block(1, 1, "A", 0, 1, 2);
    block(1, 1, "A", 1, 1, 3);
    block(1, 1, "B", 2, 2, 4);
    block(1, 2, "B", 0, 2, 5);
    // Shares sequence number 1 with the first container of stage 1, which is what separates totals
    // by stage from totals by sequence number.
    block(2, 1, "A", 0, 1, 6);
}

// One row of the table test: build prepares the job, request selects what is filled, and check
// reads the tables afterwards.
struct TDataCase {
    const char* what;
    TDataRequiredSet request;
    std::function<void(TGfxEnv&)> build;
    std::function<void(TDataReports&)> check;
    // Passed on as the last argument of FillReportDataSets; it turns on the product form with a
    // number in front.
    bool numbered = false;
};

TEST(ReportData, FillDataSets) {
    const std::vector<TDataCase> cases = {
        {"no loaded containers: empty tables",
         {DR_LOADS, DR_LCS_S1S2, DR_LCS_S2, DR_LPS, DR_BLOCKS},
         [](TGfxEnv&) {},
         [](TDataReports& d) {
             // The loads table still gets its one row without any container, while the other
             // requested tables stay empty.
             EXPECT_EQ(Column(d.LoadsDataSet, "LoadId"), V{"L1"});
             EXPECT_EQ(d.LCsDataSet.RowCount(), 0u);
             EXPECT_EQ(d.LCStage2DataSet.RowCount(), 0u);
             EXPECT_EQ(d.LPDataSet.RowCount(), 0u);
             EXPECT_EQ(d.BlocksDataSet.RowCount(), 0u);
         }},
        {"the centre-of-gravity window, only with two axles",
         {DR_LCS_S1S2},
         [](TGfxEnv& env) { Job(env); },
         [](TDataReports& d) {
             // Neither axle may carry more than 10,000 of the 15,000. By the lever rule over the
             // 800 between them, the centre may lie at most 10,000 × 800 / 15,000 = 533.33 from
             // the far axle: 900 − 533.33 = 366.67 and 100 + 533.33 = 633.33. BOX has no axles, so
             // its rows stay empty.
             EXPECT_EQ(Column(d.LCsDataSet, "StartCoG"), (V{"366.67", "-", "-"}));
             EXPECT_EQ(Column(d.LCsDataSet, "EndCoG"), (V{"633.33", "-", "-"}));
             EXPECT_EQ(Column(d.LCsDataSet, "RealCoG"), (V{"500.00", "-", "-"}));
             EXPECT_EQ(Column(d.LCsDataSet, "ContainerLength"), (V{"1000.00", "500.00", "500.00"}));
         }},
        {"a heavier load narrows the window",
         {DR_LCS_S1},
         [](TGfxEnv& env) { Job(env, 18000); },
         [](TDataReports& d) {
             // With 18,000 the reach shrinks to 10,000 × 800 / 18,000 = 444.44, giving 900 −
             // 444.44 = 455.56 and 100 + 444.44 = 544.44.
             EXPECT_EQ(Column(d.LCsDataSet, "StartCoG"), (V{"455.56", "-"}));
             EXPECT_EQ(Column(d.LCsDataSet, "EndCoG"), (V{"544.44", "-"}));
         }},
        {"no loaded weight: no window",
         {DR_LCS_S1},
         [](TGfxEnv& env) { Job(env, 0); },
         [](TDataReports& d) {
             // A zero weight would be a divisor in the window formula; the cells are left empty
             // instead, RealCoG included, although the job sets a percentage.
             EXPECT_EQ(Column(d.LCsDataSet, "StartCoG"), (V{"-", "-"}));
             EXPECT_EQ(Column(d.LCsDataSet, "EndCoG"), (V{"-", "-"}));
             EXPECT_EQ(Column(d.LCsDataSet, "RealCoG"), (V{"-", "-"}));
         }},
        {"later stages marked Z; the stage-1 request wins the shared table",
         {DR_LCS_S1S2},
         [](TGfxEnv& env) { Job(env); },
         [](TDataReports& d) {
             // The stage 2 container was given B03, which Z replaces here; stage 1 strings pass
             // unchanged.
             EXPECT_EQ(Column(d.LCsDataSet, "CUserString1"), (V{"B02", "B01", "Z"}));
             EXPECT_EQ(Column(d.LCsDataSet, "Stage"), (V{"1", "1", "2"}));
         }},
        {"both container requests leave only stage 1; stage 2 goes to its own table",
         {DR_LCS_S1S2, DR_LCS_S1, DR_LCS_S2},
         [](TGfxEnv& env) { Job(env); },
         [](TDataReports& d) {
             // The S1S2 request alone would give three rows, as in the case above.
             EXPECT_EQ(Column(d.LCsDataSet, "SeqNo"), (V{"1", "2"}));
             EXPECT_EQ(Column(d.LCsDataSet, "CUserString1"), (V{"B02", "B01"}));
             EXPECT_EQ(Column(d.LCStage2DataSet, "SeqNo"), (V{"1"}));
         }},
        {"one loaded-product row per product, container and stage, summed",
         {DR_LPS},
         [](TGfxEnv& env) { Job(env); },
         [](TDataReports& d) {
             // This single request fills both tables alike; the next case shows them drifting
             // apart.
             for (const TReportTable* t : {&d.LPDataSet, &d.LPDataSet2}) {
                 EXPECT_EQ(Column(*t, "ProductId"), (V{"A", "B", "B"})) << t->Name();
                 EXPECT_EQ(Column(*t, "ContainerSeqNo"), (V{"1", "1", "2"}));
                 // The two blocks of A in container 1 merge into 2 + 3 = 5, while B keeps a row
                 // for each of its containers.
                 EXPECT_EQ(Column(*t, "NumLoaded"), (V{"5", "4", "5"}));
                 // Count times unit weight: 5 × 2.5 = 12.50, 4 × 4 = 16.00 and 5 × 4 = 20.00.
                 EXPECT_EQ(Column(*t, "LoadedWeight"), (V{"12.50", "16.00", "20.00"}));
                 EXPECT_EQ(Column(*t, "Description"), (V{"Apples", "Beans", "Beans"}));
                 EXPECT_EQ(Column(*t, "Batch"), (V{"7", "8", "8"}));
                 EXPECT_EQ(Column(*t, "DeliveryAddress"), (V{"addr-A", "addr-B", "addr-B"}));
             }
         }},
        {"all stages into the first table only, the later request winning",
         {DR_LPS, DR_LPS_S1S2},
         [](TGfxEnv& env) { Job(env); },
         [](TDataReports& d) {
             // The fourth row is A from stage 2. The second table below keeps the three stage 1
             // rows from the other request.
             EXPECT_EQ(Column(d.LPDataSet, "ProductId"), (V{"A", "B", "B", "A"}));
             EXPECT_EQ(Column(d.LPDataSet, "Stage"), (V{"1", "1", "1", "2"}));
             EXPECT_EQ(Column(d.LPDataSet, "DeliveryAddress"), (V{"-", "-", "-", "-"}));
             EXPECT_EQ(Column(d.LPDataSet2, "ProductId"), (V{"A", "B", "B"}));
         }},
        {"numbered form: one row per product, the first block's count",
         {DR_LPS_S1S2},
         [](TGfxEnv& env) { Job(env); },
         [](TDataReports& d) {
             EXPECT_EQ(Column(d.LPDataSet, "ProductId"), (V{"01 - A", "02 - B"}));
             // A shows 2 from its first block, not 5 for the container or 11 for the whole job.
             EXPECT_EQ(Column(d.LPDataSet, "NumLoaded"), (V{"2", "4"}));
             EXPECT_EQ(Column(d.LPDataSet, "Description"), (V{"-", "-"}));
             EXPECT_EQ(Column(d.LPDataSet, "LoadedWeight"), (V{"-", "-"}));
         },
         true},
        {"all blocks labelled stage 1; running totals restart per container; container totals of every stage",
         {DR_BLOCKS},
         [](TGfxEnv& env) { Job(env); },
         [](TDataReports& d) {
             const TReportTable& t = d.BlocksDataSet;
             // The last row comes from stage 2 but is labelled 1 by this request.
             EXPECT_EQ(Column(t, "Stage"), (V{"1", "1", "1", "1", "1"}));
             EXPECT_EQ(Column(t, "ContainerSeqNo"), (V{"1", "1", "1", "2", "1"}));
             // Container 1 runs 2, 2 + 3 = 5, 5 + 4 = 9. The last row starts again at 6 although
             // its sequence number is 1 once more, because it belongs to another stage.
             EXPECT_EQ(Column(t, "RunningTotal"), (V{"2", "5", "9", "5", "6"}));
             // Summed by sequence number across the stages: 2 + 3 + 4 + 6 = 15 for number 1, and 5
             // for number 2.
             EXPECT_EQ(Column(t, "QtyInThisContainer"), (V{"15", "15", "15", "5", "15"}));
             EXPECT_EQ(Column(t, "Weight"), (V{"5.00", "7.50", "16.00", "20.00", "15.00"}));
             // Block rows take the line's description, where the loaded-product rows take the
             // product's.
             EXPECT_EQ(Column(t, "Description"), (V{"line A", "line A", "line B", "line B", "line A"}));
             EXPECT_EQ(Column(t, "UserText"), (V{"u-A", "u-A", "u-B", "u-B", "u-A"}));
             EXPECT_EQ(Column(t, "Attribute4"), (V{"-", "-", "-", "-", "-"}));
         }},
        {"later-stage blocks only, labelled 2; the later block request wins",
         {DR_BLOCKS, DR_BLOCKS_S2},
         [](TGfxEnv& env) { Job(env); },
         [](TDataReports& d) {
             EXPECT_EQ(Column(d.BlocksDataSet, "Stage"), (V{"2"}));
             EXPECT_EQ(Column(d.BlocksDataSet, "RunningTotal"), (V{"6"}));
             // The total still counts the stage 1 blocks, 9 + 6 = 15, although their rows are not
             // in the table.
             EXPECT_EQ(Column(d.BlocksDataSet, "QtyInThisContainer"), (V{"15"}));
         }},
        {"every block under its own stage",
         {DR_BLOCKS_OWN_STAGE},
         [](TGfxEnv& env) { Job(env); },
         [](TDataReports& d) {
             EXPECT_EQ(Column(d.BlocksDataSet, "Stage"), (V{"1", "1", "1", "1", "2"}));
         }},
        {"stages, products to load; requests that fill nothing",
         {DR_STAGES_ALL, DR_PTLS, DR_CTLS, DR_LPS_SPLIT, DR_BLOCKS_LR, DR_CUSTOMER, DR_ORDERS, DR_CUSTOM},
         [](TGfxEnv& env) {
             Job(env);
             // Job adds no stage entries, so they are made here, with weights 100 and 200 to tell
             // them apart.
             for (int s = 1; s <= 2; ++s) {
                 auto st = std::make_unique<TXMLStage>();
                 st->stage = s;
                 st->totalweight = 100.0 * s;
                 env.vd->StageList.push_back(std::move(st));
             }
         },
         [](TDataReports& d) {
             EXPECT_EQ(Column(d.StagesDataSet, "Stage"), (V{"1", "2"}));
             EXPECT_EQ(Column(d.StagesDataSet, "LoadedWeight"), (V{"100.00", "200.00"}));
             EXPECT_EQ(Column(d.StagesDataSet, "TotalContainers"), (V{"1", "1"}));
             EXPECT_EQ(Column(d.PtLsDataSet, "ProductId"), (V{"A", "B"}));
             // Row counts cannot be negative, so a sum of zero proves that each of the four tables
             // is empty.
             EXPECT_EQ(d.LPSplitDataSet.RowCount() + d.CustomerDataSet.RowCount() + d.OrderDataSet.RowCount() +
                           d.BlocksDataSet.RowCount(),
                       0u);
         }},
    };
    for (const TDataCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh environment and fresh tables for each case keep rows and filters from carrying
        // over.
        TGfxEnv env;
        c.build(env);
        TDataReports data;
        FillReportDataSets(data, c.request, *env.vd, *GetListHandler(), c.numbered);
        c.check(data);
    }
}

// A refill starts from empty tables without their filters; a product id is data, never a pattern.
TEST(ReportData, RefillDropsRowsAndFilters) {
    TGfxEnv env;
    Job(env);
    // Renames just the first block's product, so the second block of A remains under its old id
    // and the job now holds three products. The percent sign and quotes would upset a lookup that
    // treated the id as a pattern or quoted text.
    env.vd->loadedPackagesList[0]->productid = "%A'\"";
    TDataReports data;
    FillReportDataSets(data, {DR_LPS}, *env.vd, *GetListHandler(), true);
    EXPECT_EQ(Column(data.LPDataSet, "ProductId"), (V{"01 - %A'\"", "02 - A", "03 - B"}));
    // Hides each row, so a filter that survived the refill would leave nothing visible.
    data.LPDataSet.SetFilter([](const TReportTable&, const TReportRow&) { return false; });
    FillReportDataSets(data, {DR_LPS}, *env.vd, *GetListHandler(), true);
    // Three separates the outcomes: 0 would mean the filter stayed, 6 that the old rows did.
    EXPECT_EQ(data.LPDataSet.Visible().size(), 3u);
}

TEST(ReportData, CaptionsAndTableNames) {
    // Probes both ends of the caption numbers, 1 and 50, and then the neighbours just outside,
    // which must be answered without a throw.
    EXPECT_EQ(ReportCaption(1), "Container");
    EXPECT_EQ(ReportCaption(50), "Not Loaded");
    EXPECT_EQ(ReportCaption(51), "");
    EXPECT_EQ(ReportCaption(0), "");
    TDataReports d;
    EXPECT_EQ(d.Table("LCData"), &d.LCsDataSet);
    EXPECT_EQ(d.Table("Blocks"), &d.BlocksDataSet);
    // The second loaded-product table answers to two names, and both must lead to the same object.
    // An unknown name gives a null pointer, so callers have to check.
    EXPECT_EQ(d.Table("LPDataSet2"), &d.LPDataSet2);
    EXPECT_EQ(d.Table("LPDataSrc2"), &d.LPDataSet2);
    EXPECT_EQ(d.Table("LCStage2DataSrc"), &d.LCStage2DataSet);
    EXPECT_EQ(d.Table("nothing"), nullptr);
}

TEST(ReportData, TextsAreCutToTheirColumnAndOrdersAreStable) {
    TReportTable t("T", {{"Id", TColumnType::ctText, 3}, {"N", TColumnType::ctInt}});
    // Appends the rows 0 to 3 in this order; the duplicate "b" in rows 0 and 3 is there for the
    // stability check below.
    for (const char* id : {"b", "äöüß", "a", "b"}) t.Set(t.Append(), "Id", std::string(id));
    t.Set(3, "N", 4.9);
    // The limit of 3 counts characters, not bytes: "äöü" takes six bytes in UTF-8, and a cut after
    // three bytes would split the second letter.
    EXPECT_EQ(t.AsText(t.Row(1), "Id"), "äöü");
    // A real stored in an integer column loses its fraction: 4.9 reads 4, not 5.
    EXPECT_EQ(t.AsInt(t.Row(3), "N"), 4);
    // Text is refused by an integer column with an exception rather than converted.
    EXPECT_THROW(t.Set(0, "N", std::string("x")), std::invalid_argument);
    t.AddIndex("byId", {"Id"});
    t.SetIndexName("byId");
    std::vector<const TReportRow*> rows = t.Visible();
    // Stops the test here on a wrong count, since the lines below index into the vector.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], &t.Row(2));
    // Equal keys keep the order they were appended in: row 0 before row 3. Comparing addresses
    // tells the two "b" rows apart, which their text could not.
    EXPECT_EQ(rows[1], &t.Row(0));
    EXPECT_EQ(rows[2], &t.Row(3));
}

}  // namespace
}  // namespace trv::test
