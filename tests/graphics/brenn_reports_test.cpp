// The customer pick report and load diagram of the pallet-then-truck jobs, read back with poppler.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/date_time.hpp"
#include "gfx_fixture.hpp"
#include "graphics/brenn_reports.hpp"
#include "graphics/report_handler.hpp"
#include "pdf_read.hpp"

namespace trv::test {
namespace {

// Stage 1: pallets built from products; stage 2: one truck carrying the pallets as blocks.
struct TBrennEnv : TGfxEnv {
    TBrennEnv() {
        TGfxEnv::Container("PAL", 48, 40, 60);
        TGfxEnv::Container("TRUCK123", 600, 100, 110);
        TGfxEnv::Product("P", 10, 10, 10);
        vd->Solution->loadid = "ROUTE0001-240315-7";  // characters 11-16: 240315
        vd->Solution->notes = "morning";
        vd->Solution->userstring1 = "scenario-1";
        vd->Solution->linkcode = "LINK";
        vd->Solution->shipdate = "2024-03-16";
        auto st = std::make_unique<TXMLStage>();
        st->stage = 1;
        st->totalunits = 77;
        st->loadedunits = 70;
        st->totalweight = 123.5;
        vd->StageList.push_back(std::move(st));
    }
    // A pallet: stage-1 container seq at bay position bay, with one product line per zone.
    TXMLLoadedContainer& Pallet(int32_t seq, const std::string& bay, const std::string& id,
                                std::vector<std::pair<std::string, std::string>> zoneAndAddress = {{"Z1", "Main St"}}) {
        TXMLLoadedContainer& lc = Loaded(1, seq, id, 10 * seq);
        lc.cuserstring1 = bay;
        int32_t block = 0;
        for (const auto& [zone, address] : zoneAndAddress) {
            const std::string product = "SKU" + std::to_string(seq) + zone;
            TGfxEnv::Product(product, 10, 10, 10);
            const int32_t autoid = 100 + static_cast<int32_t>(vd->productsToLoadList.size());
            auto l = std::make_unique<TXMLPtL>();
            l->productid = product;
            l->autoid = autoid;
            l->batch = 3;
            l->descr = "d";
            l->puserstring1 = "LOC" + std::to_string(seq);
            l->puserstring3 = "Name" + std::to_string(seq);
            l->puserstring5 = zone;
            l->address = address;
            vd->productsToLoadList.push_back(std::move(l));
            TXMLBlock& b = Block(1, seq, product, 1, 2, 1);
            b.block = block++;
            b.autoid = autoid;
        }
        return lc;
    }
    // The truck (stage 2) with one block per pallet seq, side by side along the length.
    TXMLLoadedContainer& Truck(const std::string& id, const std::string& physical, std::vector<int32_t> pallets) {
        TXMLLoadedContainer& t = Loaded(2, 1, id, static_cast<int32_t>(pallets.size()));
        t.physicalid = physical;
        t.maxheight = 110;
        double x = 0;
        int32_t n = 0;
        for (int32_t seq : pallets) {
            TXMLBlock& b = Block(2, 1, "PALLET", 1, 1, 1, 48, 40, 60, x, n % 2 == 0 ? 0 : 40, 0);
            b.autoid = seq;
            b.block = n++;
            if (n % 2 == 0) x += 48;
        }
        return t;
    }
    std::string Pdf(const std::string& name) const { return folders.Dir("img") + name; }
    std::string Save(bool pick) {
        auto gfx = Recording();
        TReportHandler handler(*gfx);
        handler.Lock(*vd);
        if (pick) handler.SaveBrennPickReport(Pdf("L-Pick"));
        else handler.SaveBrennLoadDiagram(Pdf("L-LD"));
        handler.Unlock();
        return Pdf(pick ? "L-Pick.pdf" : "L-LD.pdf");
    }
};

std::string Today() {
    const TDateTimeParts d = DecodeDateTime(NowLocalDateTime());
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

TEST(BrennReports, PalletTypesAndSessionDates) {
    const std::pair<const char*, const char*> types[] = {
        {"75000038", "STD"}, {"75000043", "LRG"}, {"75000039", "CHP"}, {"75000860", "ZPT"},
        {"75001479", "DUO"}, {"75001490", "PLT"}, {"XYZ", "XYZ"},      {"75009999", "75009999"}};
    for (const auto& [id, type] : types) EXPECT_EQ(brenn::PickPalletType(id), type) << id;
    const std::string today = Today();
    const std::string y = today.substr(0, 4), m = today.substr(5, 2), d = today.substr(8, 2);
    const std::pair<std::string, std::string> dates[] = {
        {"ROUTE0001-240315", "2024-03-15"},
        {"R\xC3\x96UTE0001-240315-7", "2024-03-15"},  // a two-byte letter: characters are counted
        {"\xE2\x82\xAC\xF0\x9F\x98\x80UTE0001-240315", "2024-03-15"},  // three- and four-byte ones
        {"ROUTE0001-241315", today},                // month 13: no date, today rather than no report
        {"ROUTE0001-240230", today},                // 30 February
        {"ROUTE0001-240229", "2024-02-29"},
        {"ROUTE0001-24AB15", "2024-" + m + "-15"},  // a part that is no number: today's
        {"ROUTE0001-2403", "2024-03-" + d},
        {"SHORT", "0020-" + m + "-" + d},           // "20" alone is the year
    };
    for (const auto& [id, date] : dates) EXPECT_EQ(brenn::PickSessionDate(id), date) << id;
    (void)y;
}

TEST(BrennReports, PickReportPagePerPalletWithTruckIdAndLog) {
    TBrennEnv env;
    env.Pallet(1, "A", "75000038", {{"Z2", "Second Ave"}, {"Z1", "First St"}});
    env.Pallet(2, "B", "75001479");
    env.Pallet(3, "C", "PALLETX");
    env.Truck("TRUCK123", "Trailer", {1, 2, 3});
    const std::string file = env.Save(true);
    ASSERT_EQ(PdfPages(file), 3);
    EXPECT_EQ(PdfInfo(file, "Author"), "Ostrandi Optimization Inc.");
    const std::string text = PdfText(file);
    EXPECT_EQ(CountOf(text, "PALLET PICK SHEET"), 3);
    EXPECT_EQ(CountOf(text, "Pallet Position"), 3);
    EXPECT_EQ(CountOf(text, "Pick Session Date: 2024-03-15 - morning"), 3);
    EXPECT_EQ(CountOf(text, "Scenario: scenario-1"), 3);
    // The date and time themselves, not in the layout's placeholder brackets.
    EXPECT_EQ(CountOf(text, "Date / Time Printed: " + Today() + " / "), 3);
    EXPECT_EQ(text.find("Printed: ["), std::string::npos);
    EXPECT_EQ(VerticalRuns(text, "TRUCK1"), 3);  // six characters, one per line, every page
    EXPECT_EQ(VerticalRuns(text, "TRUCK12"), 0);
    const std::string p1 = PdfText(file, 1), p2 = PdfText(file, 2), p3 = PdfText(file, 3);
    EXPECT_NE(p1.find("Pallet Type: STD"), std::string::npos);
    EXPECT_NE(p2.find("Pallet Type: DUO"), std::string::npos);
    EXPECT_NE(p3.find("Pallet Type: PALLETX"), std::string::npos);
    EXPECT_NE(p1.find("ROUTE0001 - LINK"), std::string::npos);
    EXPECT_NE(p1.find("LOC1 - Name1"), std::string::npos);
    // The first product in zone order gives the address; each page lists its own pallet's products.
    EXPECT_NE(p1.find("First St"), std::string::npos);
    EXPECT_EQ(p1.find("Second Ave"), std::string::npos);
    EXPECT_NE(p1.find("SKU1Z2"), std::string::npos);
    EXPECT_EQ(p1.find("SKU2Z1"), std::string::npos);
    EXPECT_NE(p2.find("SKU2Z1"), std::string::npos);
    EXPECT_NE(NoSpaces(p1).find("PalletforStop3"), std::string::npos);
    EXPECT_NE(NoSpaces(p1).find("TotalWeight"), std::string::npos);
    TLines lines(env.log);
    const char* order[] = {"PickSave in ",    "PickSetUpData in ", "PickSetUpData out ", "Pickfilename ",
                           "PickSuppressDlg ", "PickProgress ",     "PickExport ",        "PickReportEndDoc in ",
                           "PickReportEndDoc out ", "PickSave out ",   "PickDestroy in ",    "PickDestroy out "};
    std::size_t at = 0;
    for (const char* want : order) {
        const auto& all = lines.All();
        while (at < all.size() && all[at].find(want) == std::string::npos) ++at;
        EXPECT_LT(at, all.size()) << want;
    }
}

TEST(BrennReports, PickReportTruckIdsAndEdges) {
    {  // a short truck id prints whole; a month 13 load id prints today and still writes the report
        TBrennEnv env;
        env.vd->Solution->loadid = "ROUTE0001-241315";
        env.Pallet(1, "A", "75000038");
        env.Truck("T12", "Trailer", {1});
        const std::string text = PdfText(env.Save(true));
        EXPECT_EQ(VerticalRuns(text, "T12"), 1);
        EXPECT_NE(text.find("Pick Session Date: " + Today()), std::string::npos);
    }
    {  // no truck: no id down the page
        TBrennEnv env;
        env.Pallet(1, "A", "75000038");
        const std::string file = env.Save(true);
        ASSERT_EQ(PdfPages(file), 1);
        EXPECT_EQ(VerticalRuns(PdfText(file), "TRUCK1"), 0);
    }
    {  // no pallets: no file, and the handler says so rather than let it pass for saved
        TBrennEnv env;
        auto gfx = env.Recording();
        TReportHandler handler(*gfx);
        handler.Lock(*env.vd);
        EXPECT_THROW(handler.SaveBrennPickReport(env.Pdf("L-Pick")), std::runtime_error);
        handler.Unlock();
        EXPECT_FALSE(std::filesystem::exists(env.Pdf("L-Pick.pdf")));
        TLines lines(env.log);
        EXPECT_TRUE(lines.HasPart("PickSave out "));
        EXPECT_FALSE(lines.HasPart("PickExport "));
    }
    {  // ids cut by characters, never inside one: the route line's nine, the truck id's six
        TBrennEnv env;
        env.vd->Solution->loadid = "\u00c9ROUTE001-240315";
        env.Pallet(1, "A", "75000038");
        env.Truck("\u00c9TRUCK123", "Trailer", {1});
        const std::string text = PdfText(env.Save(true));
        EXPECT_NE(text.find("\u00c9ROUTE001 - LINK"), std::string::npos) << text;
        std::string vertical;
        for (const std::string& l : TrimmedLines(text))
            if (l == "\u00c9" || l.size() == 1) vertical += l;
        EXPECT_NE(vertical.find("\u00c9TRUCK"), std::string::npos) << vertical;
        EXPECT_EQ(vertical.find("\u00c9TRUCK1"), std::string::npos) << vertical;
    }
}

// A product id and a zone too long for their columns: shortened with "…", never over the next
// column, in the pick report and in the load diagram.
TEST(BrennReports, LongTextsKeepToTheirColumns) {
    const std::string ellipsis = "\xE2\x80\xA6";
    for (const bool pick : {true, false}) {
        SCOPED_TRACE(pick ? "pick report" : "load diagram");
        TBrennEnv env;
        // The product ids are "SKU" + the pallet + the zone.
        env.Pallet(1, "A", "75000038", {{"ZONE-NAME-FAR-TOO-LONG", "Main St"}});
        env.Pallet(2, "B", "75001479", {{"ZONE-NAME-FAR-TOO-LONG", "Main St"}});
        env.Truck("TRUCK123", "Trailer", {1, 2});
        std::vector<TPdfWord> words = PdfWords(env.Save(pick));
        ASSERT_FALSE(words.empty());
        // The truck id's letters, an inch high one under the other, have boxes (the font's whole
        // height) that reach past their ink.
        std::erase_if(words, [](const TPdfWord& w) { return w.y1 - w.y0 > 40; });
        EXPECT_EQ(OverlappingWords(words), std::vector<std::string>{});
        EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const TPdfWord& w) {
            return w.text.starts_with("SKU1ZO") && w.text.ends_with(ellipsis);
        }));
    }
}

TEST(BrennReports, LoadDiagramPairsCountsAndSummary) {
    TBrennEnv env;
    env.Pallet(1, "A", "75000038");
    env.Pallet(2, "B", "75001479");
    env.Pallet(3, "C", "75000043");
    env.Pallet(4, "", "ODD");
    env.Truck("TRUCK123", "Trailer", {1, 2, 3, 4});
    auto gfx = env.Recording();
    TReportHandler handler(*gfx);
    handler.Lock(*env.vd);
    TBrennLoadDiagramForm form;
    form.Save(handler, env.Pdf("L-LD.pdf"));
    handler.Unlock();
    // The drawing's labels: bay positions by pallet sequence number.
    EXPECT_EQ(form.Positions[1], "A");
    EXPECT_EQ(form.Positions[4], "No Bay Id");
    EXPECT_EQ(form.Quantities[3], 30);
    EXPECT_EQ(form.totalPallets, 4);
    // "" sorts first and pairs with A under no position; B pairs with C.
    EXPECT_FALSE(form.seqnos.contains("A"));
    EXPECT_EQ(form.seqnos.at("B").thisSeqno, 2);
    EXPECT_EQ(form.seqnos.at("B").nextSeqNo, 3);
    const std::string file = env.Pdf("L-LD.pdf");
    const int pages = PdfPages(file);
    ASSERT_GE(pages, 2);
    const std::string text = NoSpaces(PdfText(file));
    // Bay order: "" (4) with A (1), then B (2) with C (3).
    EXPECT_EQ(CountOf(text, "Position:"), 4);
    EXPECT_NE(text.find("Total36x36Wood:1"), std::string::npos);
    EXPECT_NE(text.find("Total48x40Wood:1"), std::string::npos);
    EXPECT_NE(text.find("TotalDuo:2"), std::string::npos);  // 75001479 and an unknown id
    EXPECT_NE(text.find("TotalCHEP:0"), std::string::npos);
    EXPECT_NE(text.find("Total37x37Plastic:0"), std::string::npos);
    EXPECT_NE(text.find("TotalCoolift:0"), std::string::npos);
    EXPECT_NE(text.find("TotalRoutedCases:77"), std::string::npos);
    EXPECT_NE(text.find("Equipment:TRUCK123"), std::string::npos);
    const std::string summary = PdfText(file, pages);
    EXPECT_NE(summary.find("REAR"), std::string::npos);
    EXPECT_EQ(CountOf(summary, "FRONT"), 2);
    EXPECT_TRUE(TLines(env.log).HasPart("LPSave out "));
    EXPECT_FALSE(TLines(env.log).HasPart("BeforePrint "));
    EXPECT_NE(PdfText(file, 1).find("Date / Time Printed: " + Today() + " / "), std::string::npos);
}

TEST(BrennReports, LoadDiagramLonePalletAndTrucks) {
    {  // A with B; C alone with an empty right half; a bay truck: one picture, no REAR/FRONT
        TBrennEnv env;
        env.Pallet(1, "A", "75000038");
        env.Pallet(2, "B", "75000039");
        env.Pallet(3, "C", "75000860");
        env.Truck("BAYTRK", "Bay", {1, 2, 3});
        const std::string file = env.Save(false);
        const int pages = PdfPages(file);
        ASSERT_GE(pages, 2);
        const std::string body = NoSpaces(PdfText(file, 1, pages - 1));
        EXPECT_NE(body.find("Position:APosition:B"), std::string::npos);
        EXPECT_EQ(CountOf(body, "Position:"), 3);
        EXPECT_EQ(CountOf(body, "CasesonPallet:"), 3);
        const std::string summary = PdfText(file, pages);
        EXPECT_EQ(summary.find("REAR"), std::string::npos);
        EXPECT_EQ(summary.find("FRONT"), std::string::npos);
        // the drawing has black edges
        const TPagePixels px = PdfPage(file, pages, 72);
        EXPECT_GT(px.Count(0, 0, 0, 60), 200);
    }
    {  // a truck without blocks: blank pictures, the report is still written
        TBrennEnv env;
        env.Pallet(1, "", "75000038");
        env.Loaded(2, 1, "TRUCK123", 1).maxheight = 0;
        const std::string file = env.Save(false);
        const int pages = PdfPages(file);
        ASSERT_EQ(pages, 2);
        EXPECT_NE(PdfText(file, 1).find("Position:"), std::string::npos);
        TLines lines(env.log);
        for (const std::string& l : lines.All()) EXPECT_NE(l.rfind("Save ", 0), 0u) << l;
    }
    {  // no stage-2 container: no summary page
        TBrennEnv env;
        env.Pallet(1, "A", "75000038");
        const std::string file = env.Save(false);
        ASSERT_EQ(PdfPages(file), 1);
        EXPECT_EQ(PdfText(file).find("Total 36 x 36 Wood:"), std::string::npos);
    }
}

TEST(BrennReports, TruckDrawingGuardsAndLabels) {
    std::array<std::string, brenn::kEntries> positions;
    positions[1] = "A";
    const std::vector<brenn::TTruckBlock> one = {{0, 0, 0, 48, 40, 60, 1}};
    const std::vector<brenn::TTruckBlock> noLength = {{0, 0, 0, 0, 40, 60, 1}};
    const std::vector<brenn::TTruckBlock> negative = {{0, 0, 0, 48, 40, 60, -5}};
    struct TCase {
        const char* name;
        const char* physical;
        double maxHeight;
        const std::vector<brenn::TTruckBlock>* blocks;
        bool drawn, second;
    } cases[] = {
        {"bay", "Bay", 0, &one, true, false},
        {"trailer", "Trailer", 110, &one, true, true},
        {"no blocks", "Trailer", 110, nullptr, false, true},
        {"block length 0", "Bay", 110, &noLength, false, false},
        {"truck height 0", "Trailer", 0, &one, false, true},
        {"negative id is no label", "Trailer", 110, &negative, true, true},
    };
    for (const TCase& c : cases) {
        const std::vector<brenn::TTruckBlock> none;
        const auto d = brenn::DrawTruck(c.physical, c.maxHeight, c.blocks ? *c.blocks : none, positions, 200, 100);
        EXPECT_EQ(d.drawn, c.drawn) << c.name;
        EXPECT_EQ(d.showSecond, c.second) << c.name;
        ASSERT_TRUE(d.first && d.second) << c.name;
    }
}

}  // namespace
}  // namespace trv::test
