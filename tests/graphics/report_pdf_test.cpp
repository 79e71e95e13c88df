// The PDF reports read back with poppler: texts, page counts, document information, pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gfx_fixture.hpp"
#include "graphics/report_forms.hpp"
#include "graphics/report_handler.hpp"
#include "pdf_read.hpp"

namespace trv::test {
namespace {

// Red in the lowest byte, as the master data's colours.
constexpr int32_t kPdfRed = 0x0000FF;

// Master data shared by the report tests: one long container and two products that differ in
// colour, P red and Q blue. The colours matter where pages are checked by counting pixels.
struct TReportEnv : TGfxEnv {
    TReportEnv() {
        TGfxEnv::Container("C1", 1000, 200, 200);
        TGfxEnv::Product("P", 10, 10, 10, "Box", "#255#0#0");
        TGfxEnv::Product("Q", 10, 10, 10, "Box", "#0#0#255");
    }
    // Container seq of stage with blocks of the given quantities (1 x n x 1 each).
    TXMLLoadedContainer& Container(int32_t stage, int32_t seq, std::vector<int32_t> quantities,
                                   const std::string& product = "P") {
        // The reference is returned so that a test can set weights, axles or volume on the loaded
        // container after its blocks are in place.
        TXMLLoadedContainer& lc = Loaded(stage, seq, "C1");
        // Block numbers start again at 0 in each container, unlike the index in the job's block
        // list, which runs on across containers.
        int32_t number = 0;
        for (int32_t q : quantities) Block(stage, seq, product, 1, q, 1).block = number++;
        return lc;
    }
    // Path without an extension, as the handler's Save methods append ".pdf" themselves. A test
    // that saves through a form directly has to pass the full file name.
    std::string Pdf(const std::string& name) const { return folders.Dir("img") + name; }
};

// Runs one report as the stage finishing does: renderer's lock first, then the handler's.
template <class F>
void Report(IGFX& gfx, TReportHandler& handler, TVolatileData& vd, F&& save) {
    // Unlocking runs in reverse order of locking. The save step has to return normally for the two
    // unlocks to be reached, which is why the test of a failing save takes the locks itself.
    gfx.Lock(vd);
    handler.Lock(vd);
    save();
    handler.Unlock();
    gfx.Unlock();
}

TEST(ReportPdf, FileNames) {
    EXPECT_EQ(ReportPdfName("/tmp/img/J_S-LP"), "/tmp/img/J_S-LP.pdf");
    EXPECT_EQ(ReportPdfName("J_S-LP"), "J_S-LP.pdf");  // the working folder, never the root
    // The extension is appended, never replaced, so a name that already ends in .pdf gets a second
    // one.
    EXPECT_EQ(ReportPdfName("a/b.pdf"), "a/b.pdf.pdf");
}

TEST(ReportPdf, LoadPlanPrintsLoadContainersAndBlocks) {
    TReportEnv env;
    env.vd->Solution->date = "2026-01-02";
    // The number before "of" is a running total within the container: 5 of 12, then 5 + 7 = 12 of
    // 12. The second container starts over with 3 of 3.
    TXMLLoadedContainer& c1 = env.Container(1, 1, {5, 7});
    c1.loadedvolume = 12.5;
    c1.volumeutilization = 40;
    TXMLLoadedContainer& c2 = env.Container(1, 2, {3});
    // Only the second container gets axle weights, so exactly one axle line may appear in the
    // whole text.
    c2.axle1weightperc = 30;
    c2.axle2weightperc = 70;
    auto gfx = env.Recording();
    TReportHandler handler(*gfx);
    Report(*gfx, handler, *env.vd, [&] { handler.SaveLoadPlanReport(env.Pdf("lp"), false, 0, 0); });
    const std::string file = env.Pdf("lp.pdf");
    // The page count is read from the file instead of fixed, and the footer checks below are
    // measured against it: the disclaimer and the creator line must appear once on each page,
    // however the rows are broken.
    const int pages = PdfPages(file);
    ASSERT_GE(pages, 2);  // a page per container
    const std::string text = PdfText(file);
    EXPECT_EQ(CountOf(text, "Load: L1"), 1);  // the title, first page only
    EXPECT_NE(text.find("Date: 2026-01-02"), std::string::npos);
    EXPECT_EQ(CountOf(text, "Page 1 of " + std::to_string(pages)), 1);
    EXPECT_EQ(CountOf(text, "The configuration and quantities listed are for estimating purposes only"), pages);
    EXPECT_EQ(CountOf(text, "Report created by Vex-Lo"), pages);
    EXPECT_NE(text.find("Quantity: 5 (5 of 12) (1 x 5 x 1)"), std::string::npos);
    EXPECT_NE(text.find("Quantity: 7 (12 of 12) (1 x 7 x 1)"), std::string::npos);
    EXPECT_NE(text.find("Quantity: 3 (3 of 3) (1 x 3 x 1)"), std::string::npos);
    EXPECT_NE(text.find("Vol: 12.50 (40.00%)"), std::string::npos);
    // The axle line only where axle 1 carries weight; no centre-of-gravity line without one.
    EXPECT_EQ(CountOf(text, "Axle 1 "), 1);
    // Compared without blanks, since the values are separate pieces of text and the spacing
    // between them in the extracted line is not what is being tested.
    EXPECT_NE(NoSpaces(text).find("Axle130.00%/Axle270.00%"), std::string::npos);
    EXPECT_EQ(CountOf(text, "CoG "), 0);
    EXPECT_EQ(PdfInfo(file, "Author"), "Ostrandi Optimization Inc.");
    EXPECT_EQ(PdfInfo(file, "Subject"), "Load Plan");
    EXPECT_TRUE(std::filesystem::exists(file));
    // No file with the ".part" suffix may remain beside the finished report.
    EXPECT_FALSE(std::filesystem::exists(file + ".part"));
}

TEST(ReportPdf, LoadPlanVariants) {
    struct TCase {
        int32_t variant;
        std::vector<std::string> present, absent;
        // 1 demands one page per block, so two pages for the two blocks; 0 means that the page
        // count is not checked.
        int pagesPerBlock;
    };
    // Variants 1 and 3 put each block on its own page and keep the long "Dimensions" wording. The
    // short "Dims" and "Qty" wording belongs to variant 2 alone, which also drops weight and
    // position. The middle dimension is that of the whole block: 3 units across at 10 each give
    // 30.00.
    const TCase cases[] = {
        {0, {"Seq:", "Dimensions (L x W x H) 10.00 x 30.00 x 10.00", "Weight ", "0.00 from back"}, {"Dims ("}, 0},
        {1, {"Dimensions (L x W x H) ", "Weight ", "from floor"}, {"Seq:", "Dims ("}, 1},
        {2, {"Qty: 3 (3 of 6) (1 x 3 x 1)", "Dims (L x W x H) 10.00 x 30.00 x 10.00"}, {"Seq:", "from back", "Weight "}, 0},
        {3, {"Dimensions (L x W x H) "}, {"Seq:", "Dims ("}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.variant);
        TReportEnv env;
        env.Container(1, 1, {3, 3});
        auto gfx = env.Recording();
        TReportHandler handler(*gfx);
        // The variant is a setting of the handler and has to be set before the save, which takes
        // it from there rather than as an argument.
        handler.ReportVariant = c.variant;
        Report(*gfx, handler, *env.vd, [&] { handler.SaveLoadPlanReport(env.Pdf("v"), false, 1, 0); });
        const std::string text = PdfText(env.Pdf("v.pdf"));
        for (const std::string& p : c.present) EXPECT_NE(text.find(p), std::string::npos) << p;
        for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a;
        // Each block prints its quantity under one of two labels depending on the variant; the sum
        // of both counts proves that neither block is missing or printed twice.
        EXPECT_EQ(CountOf(text, "Quantity: ") + CountOf(text, "Qty: "), 2);
        if (c.pagesPerBlock == 1) {
            EXPECT_EQ(PdfPages(env.Pdf("v.pdf")), 2);
        }
    }
}

// The stage finishing saves with stage index 0: every container lists its own blocks, whatever
// its stage; with a stage index only that stage's containers print.
TEST(ReportPdf, LoadPlanOfAWholeJobListsEveryContainersOwnBlocks) {
    TReportEnv env;
    env.Container(1, 1, {2, 3});
    env.Container(2, 1, {4}, "Q");
    auto gfx = env.Recording();
    TReportHandler handler(*gfx);
    // Both files are written under one pair of locks, so the second save also shows that the first
    // left nothing behind that would change the stage filter.
    Report(*gfx, handler, *env.vd, [&] {
        handler.SaveLoadPlanReport(env.Pdf("all"), false, 0, 0);
        handler.SaveLoadPlanReport(env.Pdf("s2"), false, 2, 0);
    });
    const std::string all = PdfText(env.Pdf("all.pdf"));
    EXPECT_EQ(CountOf(all, "Quantity: "), 3);
    // Product Q is loaded in stage 2 only, so finding it proves that the second stage's container
    // lists its own block and not those of the container with the same sequence number in stage 1.
    EXPECT_NE(NoSpaces(all).find("1/Q"), std::string::npos);
    const std::string s2 = PdfText(env.Pdf("s2.pdf"));
    EXPECT_EQ(CountOf(s2, "Quantity: "), 1);
    // The running count covers this container alone, 4. The total is 2 + 3 + 4 = 9, because both
    // containers have sequence number 1 and the blocks of both stages enter it, even when only
    // stage 2 prints.
    EXPECT_NE(s2.find("Quantity: 4 (4 of 9) (1 x 4 x 1)"), std::string::npos);
    EXPECT_EQ(PdfPages(env.Pdf("s2.pdf")), 1);
}

// A renderer whose step pictures are solid colours by the block's place in the job; the
// container with sequence number 2 gets none.
class TColourGfx final : public IGFX {
public:
    // Red, green, blue and yellow, with red in the lowest byte. They are pure colours, so a page
    // can be searched for exact pixel values.
    static constexpr int32_t kColours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
    // Keeps a pointer to the job without owning it and takes no real lock. It must be called
    // before the step pictures are asked for, as they are built from this job.
    void Lock(TVolatileData& vd) override { FVd = &vd; }
    void Unlock() override {}
    void Render(bool, const std::string&, const std::string&, int32_t, bool) override {}
    void RenderSeparately(bool, const std::string&, const std::string&) override {}
    // Adds nothing to the list, so a report drawn with this renderer can get its pictures from the
    // step method only.
    void RenderToList(TReportImageList&, int32_t, int32_t, TLoadPlanView, int32_t, int32_t, bool,
                      std::vector<TReportImageKey>*) override {}
    // Ignores the stage and container arguments and delivers pictures for the whole job. A report
    // must therefore pick its pictures by key and cannot rely on the list holding only what it
    // asked for.
    void RenderToListInSteps(TReportImageList& list, int32_t w, int32_t h, int32_t, int32_t,
                             std::vector<TReportImageKey>* keys) override {
        for (const auto& lc : FVd->loadedContainersList) {
            if (lc->seqno == 2) continue;
            // The index runs over the whole job and is used for both the colour and the key, so a
            // colour found on a page identifies the block it was made for.
            for (std::size_t i = 0; i < FVd->loadedPackagesList.size(); ++i) {
                const TXMLBlock& b = *FVd->loadedPackagesList[i];
                // Sequence numbers repeat from stage to stage, so a block belongs to a container
                // only if both numbers match.
                if (b.containerseqno != lc->seqno || b.stage != lc->stage) continue;
                auto image = std::make_unique<TReportImage>(w, h);
                cairo_t* cr = cairo_create(image->Image.get());
                const int32_t c = kColours[i % 4];
                // Takes the bytes apart from the lowest up, red, green, blue, and scales each to
                // cairo's range of 0 to 1.
                cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
                cairo_paint(cr);
                // Releases the drawing context before the picture is handed over; the surface
                // itself stays with the image.
                cairo_destroy(cr);
                list.push_back(std::move(image));
                // Written right after its picture so that both lists keep the same length and
                // order. The caller has to supply the key list.
                keys->push_back({lc->stage, lc->seqno, static_cast<int64_t>(i)});
            }
        }
    }

private:
    TVolatileData* FVd = nullptr;
};

TEST(ReportPdf, EachBlockShowsItsOwnStepPicture) {
    TReportEnv env;
    env.Container(1, 1, {1, 1});
    // This block has index 2 in the job. Leaving its picture out makes a gap: a report that
    // matched by position would show the yellow picture of block 3 on page 3.
    env.Container(1, 2, {1});  // no pictures for this one
    env.Container(1, 3, {1});
    TColourGfx gfx;
    TReportHandler handler(gfx);
    handler.ReportVariant = 1;  // one page per block
    Report(gfx, handler, *env.vd, [&] { handler.SaveLoadPlanReport(env.Pdf("steps"), false, 0, 0); });
    const std::string file = env.Pdf("steps.pdf");
    ASSERT_EQ(PdfPages(file), 4);
    // Blocks 0 to 3 fall on pages 1 to 4. Blue, the colour of index 2, may not occur on any page
    // because its picture is never made.
    const int expected[] = {0, 1, -1, 3};  // the colour of each page's block; -1: no picture
    for (int page = 1; page <= 4; ++page) {
        const TPagePixels px = PdfPage(file, page);
        // Each page is searched for all four colours, so a wrong picture is caught as well as a
        // missing one. The zero counts for red also show that the red of product P is not printed
        // as a swatch here.
        for (int k = 0; k < 4; ++k) {
            const int32_t c = TColourGfx::kColours[k];
            const int n = px.Count(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
            if (k == expected[page - 1])
                EXPECT_GT(n, 100) << "page " << page << " colour " << k;
            else
                EXPECT_EQ(n, 0) << "page " << page << " colour " << k;
        }
    }
}

TEST(ReportPdf, DiagramPagesPerContainerAndStage) {
    struct TCase {
        int32_t stage;
        int pages;
        std::vector<std::string> containers;
    };
    // Containers are told apart by "sequence number / container id". Stage 0 prints all three, a
    // stage index only its own, one page each.
    const TCase cases[] = {
        {0, 3, {"1 / C1", "2 / C1", "5 / C1"}},
        {2, 1, {"5 / C1"}},
        {1, 2, {"1 / C1", "2 / C1"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stage);
        TReportEnv env;
        env.Container(1, 1, {2}).weightutilization = 0.5;
        env.Container(1, 2, {3}).weightutilization = 45;
        // Sequence number 5 is used in this stage alone, so "5 / C1" cannot come from a container
        // of stage 1.
        env.Container(2, 5, {4}, "Q");
        auto gfx = env.Recording();
        TReportHandler handler(*gfx);
        Report(*gfx, handler, *env.vd, [&] { handler.SaveDiagramDetailsReport(env.Pdf("dd"), false, c.stage, 0); });
        const std::string file = env.Pdf("dd.pdf");
        EXPECT_EQ(PdfPages(file), c.pages);
        const std::string text = PdfText(file);
        for (const std::string& s : c.containers) EXPECT_EQ(CountOf(text, s), 1) << s;
        EXPECT_EQ(CountOf(text, "Container dimensions"), c.pages);
        // The stage 2 container has no weight utilization set by the test, so neither percentage
        // can be checked there. In the other cases one container is below the limit and one above,
        // which shows that hiding one value does not hide the other.
        if (c.stage != 2) {
            EXPECT_EQ(text.find("(0.50%)"), std::string::npos);  // 1 % or less is hidden...
            EXPECT_NE(text.find("(45.00%)"), std::string::npos);  // ...per container
        }
        EXPECT_EQ(CountOf(text, "Report created by Vex-Lo"), c.pages);
        EXPECT_EQ(PdfInfo(file, "Author"), "Ostrandi Optimization Inc.");
        EXPECT_EQ(PdfInfo(file, "Subject"), "Diagram Details Report");
    }
}

// The diagram's unit column shows the job's own units and the SCAC / ID line the container type's
// SCAC and the loaded container's id; what is empty is left out, never a placeholder or a lone " / ".
TEST(ReportPdf, DiagramPrintsTheJobsUnitsAndTheContainersIds) {
    // With all parts given, both ids are joined by " / ". With the id alone the separator must
    // vanish too, and with neither even the "SCAC / ID" label is left out.
    const struct {
        const char* name;
        std::string scac, physicalId, lengthUnit;
        std::vector<std::string> shown, absent;
    } cases[] = {
        {"all named", "ABCD", "TRUCK-1", "cm", {"ABCD / TRUCK-1", "cm", "kg", "m3", "SCAC / ID"}, {"uom"}},
        {"id alone", "", "TRUCK-1", "", {"TRUCK-1"}, {"uom", "/ TRUCK-1", " cm"}},
        {"nothing", "", "", "", {"Container dimensions"}, {"uom", "SCAC / ID"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TReportEnv env;
        // Built field by field because a SCAC is needed, which the two-line helper used elsewhere
        // is not given. The depth is the container's length, and the list handler takes ownership
        // through the move.
        auto type = std::make_unique<TXMLContainer>();
        type->containerid = "CS";
        type->depth = 1000;
        type->width = type->height = 200;
        type->scac = c.scac;
        GetListHandler()->addContainer(std::move(type));
        env.vd->Solution->currentlengthunit = c.lengthUnit;
        // The three units are set together or not at all, so the cases with an empty length unit
        // also cover empty weight and volume units.
        if (!c.lengthUnit.empty()) {
            env.vd->Solution->currentweightunit = "kg";
            env.vd->Solution->currentvolumeunit = "m3";
        }
        env.Loaded(1, 1, "CS").physicalid = c.physicalId;
        env.Block(1, 1, "P", 1, 2, 1);
        auto gfx = env.Recording();
        TReportHandler handler(*gfx);
        Report(*gfx, handler, *env.vd, [&] { handler.SaveDiagramDetailsReport(env.Pdf("units"), false, 0, 0); });
        const std::string text = PdfText(env.Pdf("units.pdf"));
        for (const std::string& s : c.shown) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
        for (const std::string& s : c.absent) EXPECT_EQ(text.find(s), std::string::npos) << s << "\n" << text;
    }
}

TEST(ReportPdf, DiagramAlternativeDetailsPrintUnitRanges) {
    TReportEnv env;
    env.Loaded(1, 1, "C1");
    TGfxEnv::Product("R", 10, 10, 10);
    const char* products[] = {"P", "Q", "R"};
    const int32_t quantities[] = {3, 2, 1};
    // Blocks are added one by one, as each has another product; the block number that the
    // Container helper would assign is therefore set by hand.
    for (int i = 0; i < 3; ++i) env.Block(1, 1, products[i], 1, quantities[i], 1).block = i;
    auto gfx = env.Recording();
    TReportHandler handler(*gfx);
    Report(*gfx, handler, *env.vd, [&] {
        // The form is used directly because its last argument, which selects the other table, is
        // set here; the stage index and the full file name then have to be supplied as well.
        TDiagramDetailsReportForm form;
        form.stageIndex = 1;
        form.Save(handler, env.Pdf("alt.pdf"), true);
    });
    const std::string text = PdfText(env.Pdf("alt.pdf"));
    std::vector<std::string> ranges;
    std::istringstream in(text);
    std::string line;
    // A table row is recognised by a product id as its second word, and its first word is the unit
    // range. Headings and other lines fail that test and are passed over.
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (second == "P" || second == "Q" || second == "R") ranges.push_back(first);
    }
    // Numbers run on from row to row: Q's two units follow the first three and read 4-5, and R's
    // single unit is the sixth, printed without a dash.
    EXPECT_EQ(ranges, (std::vector<std::string>{"3", "4-5", "6"}));
}

TEST(ReportPdf, LoadedProductsShowSwatchesOnlyWithBitZero) {
    for (int32_t variant : {0, 1}) {
        SCOPED_TRACE(variant);
        TReportEnv env;
        env.Container(1, 1, {2, 3});
        auto gfx = env.Recording();
        TReportHandler handler(*gfx);
        handler.ReportVariant = variant;
        Report(*gfx, handler, *env.vd, [&] { handler.SaveLoadedProductsReport(env.Pdf("lp"), false); });
        const std::string file = env.Pdf("lp.pdf");
        const std::string text = PdfText(file);
        EXPECT_NE(text.find("Loaded Products Report"), std::string::npos);
        EXPECT_NE(text.find("Report generated by Vex-Lo"), std::string::npos);
        EXPECT_EQ(PdfInfo(file, "Author"), "Ostrandi Optimization Inc.");
        EXPECT_EQ(PdfInfo(file, "Subject"), "Vex-Lo PDF export");
        // Product P is red, so pure red pixels on the first page are its swatches. With variant 0
        // not a single one may be present.
        const int red = PdfPage(file, 1).Count(kPdfRed & 0xFF, 0, 0);
        if (variant == 0)
            EXPECT_EQ(red, 0);
        else
            EXPECT_GT(red, 10);
    }
}

// A product id too long for its column, beside the load plan's picture and in the tables of the
// diagram: each is whole, shortened with "…" or left out, and no text
// runs into another or into the picture.
TEST(ReportPdf, LongTextsKeepToTheirColumns) {
    const std::string longId = "PRODUCT-IDENTIFIER-FAR-TOO-LONG-FOR-ITS-COLUMN";
    const std::string ellipsis = "\xE2\x80\xA6";
    struct TCase {
        const char* what;
        // Receives the path without an extension. The handler's methods append it, while the case
        // that saves through the form adds ".pdf" itself, so all three end up in the same file
        // name.
        std::function<void(IGFX&, TReportHandler&, const std::string&)> save;
        // For the load plan this comes to 612 - 28.35 - 300 = 283.65 points from the left edge.
        // The tables have no picture beside them and pass 0, which switches the check off.
        double textRight;  // > 0: no long text passes this x (the picture's left side)
    };
    const TCase cases[] = {
        {"load plan beside its pictures",
         [](IGFX&, TReportHandler& h, const std::string& f) { h.SaveLoadPlanReport(f, false, 0, 0); }, 612 - 28.35 - 300},
        {"diagram details",
         [](IGFX&, TReportHandler& h, const std::string& f) { h.SaveDiagramDetailsReport(f, false, 0, 0); }, 0},
        {"diagram details, the other table",
         [](IGFX&, TReportHandler& h, const std::string& f) {
             TDiagramDetailsReportForm form;
             form.stageIndex = 1;
             form.Save(h, f + ".pdf", true);
         },
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TReportEnv env;
        auto p = std::make_unique<TXMLProduct>();
        p->productid = longId;
        p->length = p->width = p->height = 10;
        p->type = "Box";
        GetListHandler()->addProduct(std::move(p));
        env.Container(1, 1, {3}, longId);
        // This renderer delivers step pictures, so the load plan really has a picture that a long
        // text could run into.
        TColourGfx gfx;
        TReportHandler handler(gfx);
        Report(gfx, handler, *env.vd, [&] { c.save(gfx, handler, env.Pdf("long")); });
        const std::vector<TPdfWord> words = PdfWords(env.Pdf("long.pdf"));
        ASSERT_FALSE(words.empty());
        int shortened = 0;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const TPdfWord& a = words[i];
            std::string part = a.text;
            // The ellipsis takes three bytes in UTF-8, so its byte length is cut off to leave the
            // visible start of the id. The count goes up in the same step.
            if (part.ends_with(ellipsis)) part.resize(part.size() - ellipsis.size()), ++shortened;
            // Pieces of the long id: never whole, none past the picture's side.
            EXPECT_NE(a.text, longId);
            // A piece has to be the beginning of the id and at least three characters long;
            // shorter words could match it by chance.
            const bool piece = part.size() >= 3 && longId.find(part) == 0;
            if (piece && c.textRight > 0) {
                EXPECT_LE(a.x1, c.textRight + 0.5) << a.text;
            }
        }
        // Compared with an empty list instead of testing for emptiness, so that a failure prints
        // the words that overlap.
        EXPECT_EQ(OverlappingWords(words), std::vector<std::string>{});
        // At least one text must have been shortened, otherwise the checks above would pass
        // without the long id ever having been put to the test.
        EXPECT_GT(shortened, 0);
    }
}

TEST(ReportPdf, LoadPlanHeaderOnEveryPage) {
    for (bool every : {false, true}) {
        SCOPED_TRACE(every);
        TReportEnv env;
        // Two containers fill two pages, the least needed to tell a title on each page from one on
        // the first page only.
        env.Container(1, 1, {2});
        env.Container(1, 2, {3});
        auto gfx = env.Recording();
        TReportHandler handler(*gfx);
        Report(*gfx, handler, *env.vd, [&] {
            TLoadPlanReportForm form;
            // Has to be set before Save. It decides whether the title is counted twice or once
            // over the two pages.
            form.SetHeaderOnEveryPage(every);
            form.Save(handler, env.Pdf("h.pdf"));
        });
        ASSERT_EQ(PdfPages(env.Pdf("h.pdf")), 2);
        EXPECT_EQ(CountOf(PdfText(env.Pdf("h.pdf")), "Load: L1"), every ? 2 : 1);
    }
}

// With no container loaded the report still has one page with its title, so whoever picks the file
// up finds a valid document instead of none.
TEST(ReportPdf, AReportWithoutRowsIsStillWritten) {
    TReportEnv env;
    auto gfx = env.Recording();
    TReportHandler handler(*gfx);
    Report(*gfx, handler, *env.vd, [&] { handler.SaveLoadPlanReport(env.Pdf("empty"), false, 0, 0); });
    EXPECT_EQ(PdfPages(env.Pdf("empty.pdf")), 1);
    EXPECT_NE(PdfText(env.Pdf("empty.pdf")).find("Load: L1"), std::string::npos);
}

TEST(ReportPdf, AFolderThatCannotTakeTheFileRaisesAndLeavesNothing) {
    TReportEnv env;
    env.Container(1, 1, {2});
    auto gfx = env.Recording();
    TReportHandler handler(*gfx);
    // None of these folders is created beforehand, and the save must not create them either.
    const std::string missing = env.Pdf("no/such/folder/x");
    // The locks are taken without the Report helper so that they can be released after the
    // exception has been caught, in the usual reverse order.
    gfx->Lock(*env.vd);
    handler.Lock(*env.vd);
    EXPECT_THROW(handler.SaveLoadPlanReport(missing, false, 0, 0), std::runtime_error);
    handler.Unlock();
    gfx->Unlock();
    EXPECT_FALSE(std::filesystem::exists(missing + ".pdf"));
}

// Two workers report at once: the locks make them take turns, each report shows its own job.
TEST(ReportPdf, TwoWorkersReportingAtOnce) {
    TReportEnv env;
    // The second job has its own load, container and block but uses the same master data and
    // output folder as the first.
    TVolatileData second;
    second.Solution = std::make_unique<TXMLLoad>();
    second.Solution->loadid = "L2";
    env.Container(1, 1, {2});
    auto lc = std::make_unique<TXMLLoadedContainer>(*env.vd->loadedContainersList[0]);
    second.loadedContainersList.push_back(std::move(lc));
    auto b = std::make_unique<TXMLBlock>(*env.vd->loadedPackagesList[0]);
    // Both values change, as the report prints both the quantity and the number across. A mix-up
    // of the jobs would then show 2 where 9 is expected, or the reverse.
    b->numwide = 9;
    b->quantity = 9;
    second.loadedPackagesList.push_back(std::move(b));
    // Renderer and handler are shared by both threads on purpose; with one pair per thread the
    // locks would have nothing to protect.
    auto gfx = env.Recording();
    TReportHandler handler(*gfx);
    auto worker = [&](TVolatileData& vd, const std::string& name) {
        for (int i = 0; i < 3; ++i) {
            // Two different reports are saved within one hold of the locks, so the other worker
            // can come in only between rounds, never between these two files.
            Report(*gfx, handler, vd, [&] {
                handler.SaveLoadPlanReport(env.Pdf(name + std::to_string(i)), false, 0, 0);
                handler.SaveDiagramDetailsReport(env.Pdf(name + "dd" + std::to_string(i)), false, 0, 0);
            });
        }
    };
    // The jobs go in by reference, since a thread otherwise stores its own copies of its
    // arguments. The two name prefixes keep the workers from writing the same file.
    std::thread t1(worker, std::ref(*env.vd), "one");
    std::thread t2(worker, std::ref(second), "two");
    // Both workers must have finished before the files are read back and before the jobs they
    // refer to go out of scope.
    t1.join();
    t2.join();
    // Every round is checked, as a mix-up between the jobs could show in one round and not in the
    // others.
    for (int i = 0; i < 3; ++i) {
        const std::string one = PdfText(env.Pdf("one" + std::to_string(i) + ".pdf"));
        const std::string two = PdfText(env.Pdf("two" + std::to_string(i) + ".pdf"));
        EXPECT_NE(one.find("Load: L1"), std::string::npos);
        EXPECT_NE(one.find("Quantity: 2 (2 of 2)"), std::string::npos);
        EXPECT_NE(two.find("Load: L2"), std::string::npos);
        EXPECT_NE(two.find("Quantity: 9 (9 of 9)"), std::string::npos);
        EXPECT_NE(PdfText(env.Pdf("two" + std::string("dd") + std::to_string(i) + ".pdf")).find("L2"), std::string::npos);
    }
}

}  // namespace
}  // namespace trv::test
