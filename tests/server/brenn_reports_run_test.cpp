// The orchestrator in-process with a scripted engine: a dispatched pallet-then-truck job sent over
// TCP leaves its pick sheets and its load diagram beside the job's pictures, and IMAGES hands them out.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "graphics/pdf_read.hpp"
#include "graphics/report_handler.hpp"
#include "run_fixture.hpp"
#include "zip_reply.hpp"

namespace trv::test {
namespace {

using namespace std::chrono_literals;

const std::string kLoadId = "ROUTE0001-240315-7";  // characters 11-16: the session date

// The pallets and the truck as master data.
const char* const kMaster =
    "<masterdata><containers>"
    "<container containerid=\"75000038\" type=\"Pallet\" depth=\"48\" width=\"40\" height=\"60\" "
    "maxweight=\"1000\"/>"
    "<container containerid=\"75001479\" type=\"Pallet\" depth=\"48\" width=\"40\" height=\"60\" "
    "maxweight=\"1000\"/>"
    "<container containerid=\"TRUCK123\" type=\"Truck\" depth=\"600\" width=\"100\" height=\"110\" "
    "maxweight=\"24000\"/></containers></masterdata>";

// Three lines in stage 1 on pallets, the pallets then on one truck.
std::string TwoStageJob() {
    std::string x =
        "<vexlo><products><product productid=\"BOX\" length=\"10\" width=\"10\" height=\"10\" weight=\"6\"/>"
        "</products><loads><load loadid=\"" +
        kLoadId +
        "\" numstages=\"2\" threadmask=\"1\" notes=\"morning\" userstring1=\"route_dispatch\"/></loads>"
        "<stages><stage stage=\"1\"/><stage stage=\"2\"/></stages>"
        "<containerstoload>"
        "<containertoload loadid=\"" +
        kLoadId +
        "\" stage=\"1\" containerid=\"75000038\" containernum=\"3\" sequence=\"1\"/>"
        "<containertoload loadid=\"" +
        kLoadId +
        "\" stage=\"2\" containerid=\"TRUCK123\" containernum=\"1\" sequence=\"1\"/>"
        "</containerstoload><productstoload>";
    for (int autoid = 1; autoid <= 3; ++autoid)
        x += "<producttoload loadid=\"" + kLoadId + "\" stage=\"1\" autoid=\"" + std::to_string(autoid) +
             "\" productid=\"BOX\" quantity=\"4\"/>";
    return x + "</productstoload></vexlo>";
}

// Stage 1: one pallet per line; stage 2: the three pallets on the truck, two side by side and one
// behind them. The result's encoding gives each pallet its bay position from the truck's blocks.
void LoadPalletsThenTruck(TVolatileData& vd, int32_t stage) {
    LoadEverything(vd, stage, 0);
    const char* types[] = {"75000038", "75001479", "75000038"};
    for (int32_t i = 0; i < (stage == 1 ? 3 : 1); ++i) {
        auto lc = std::make_unique<TXMLLoadedContainer>();
        lc->loadid = kLoadId;
        lc->stage = stage;
        lc->seqno = i + 1;
        lc->containerid = stage == 1 ? types[i] : "TRUCK123";
        lc->physicalid = stage == 1 ? "" : "Trailer";
        lc->numunits = stage == 1 ? 4 : 3;
        lc->maxlength = stage == 1 ? 48 : 600;
        lc->maxwidth = stage == 1 ? 40 : 100;
        lc->maxheight = stage == 1 ? 60 : 110;
        lc->totalweight = stage == 1 ? 24 : 72;
        vd.loadedContainersList.push_back(std::move(lc));
    }
    for (const auto& line : vd.productsToLoadList) {
        if (line->stage != stage) continue;
        if (stage == 1) {
            line->puserstring1 = "LOC" + std::to_string(line->autoid);
            line->puserstring5 = "Z1";
            line->address = "Main St " + std::to_string(line->autoid);
        }
        // Stage 1: a line per pallet; stage 2: a pallet per line, side by side along the truck.
        auto b = std::make_unique<TXMLBlock>();
        b->stage = stage;
        b->containerseqno = stage == 1 ? line->autoid : 1;
        b->productid = line->productid;
        b->autoid = line->autoid;
        b->block = stage == 1 ? 0 : line->autoid - 1;
        b->numdeep = b->numwide = b->numhigh = 1;
        b->quantity = stage == 1 ? line->quantity : 1;
        b->unitlength = b->length = 48;
        b->unitwidth = b->width = 40;
        b->unitheight = b->height = 60;
        b->depthcoord = stage == 1 ? 0 : 48 * ((line->autoid - 1) / 2);
        b->widthcoord = stage == 1 || line->autoid % 2 == 1 ? 0 : 40;
        vd.loadedPackagesList.push_back(std::move(b));
    }
}

// A report handler whose pick report fails; everything else goes to the real one.
class TFailingPickHandler final : public IReportHandler {
public:
    explicit TFailingPickHandler(IGFX& gfx) : FReal(gfx) {}
    void Lock(TVolatileData& vd) override { FReal.Lock(vd); }
    void Unlock() override { FReal.Unlock(); }
    void SaveLoadPlanReport(const std::string& f, bool s, int32_t i, int32_t c) override {
        FReal.SaveLoadPlanReport(f, s, i, c);
    }
    void SaveDiagramDetailsReport(const std::string& f, bool s, int32_t i, int32_t c) override {
        FReal.SaveDiagramDetailsReport(f, s, i, c);
    }
    void SaveBrennPickReport(const std::string&) override { throw std::runtime_error("disk full"); }
    void SaveBrennLoadDiagram(const std::string& f) override { FReal.SaveBrennLoadDiagram(f); }

private:
    TReportHandler FReal;
};

// The orchestrator over fresh services with both customer reports on and the scripted engine;
// `Optimize` sends the job over TCP and gives the answer.
struct TBrennRun {
    explicit TBrennRun(std::function<std::unique_ptr<IReportHandler>(IGFX&)> handler = nullptr)
        : env("StaticDataFile=" + scratch.Write("master.xml", kMaster) +
                  "\n[Reports]\nBrennPick=1\nBrennLoadDiagram=1\n",
              "Brenn") {
        InstallDriver({nullptr, LoadPalletsThenTruck});
        if (handler) {
            TServerParts parts = GetServerParts();
            parts.ReportHandler = std::move(handler);
            SetServerParts(std::move(parts));
        }
        run = std::make_unique<TRun>(FastRunOptions());
        run->Start();
    }
    ~TBrennRun() {
        run->TCP->action = S_DIE;
        EXPECT_TRUE(WaitUntil([&] { return run->Finished(); }, 60s));
        run.reset();
    }
    std::string Optimize() {
        TClient client(run->TCP->ListeningPort());
        client.SetTimeout(120);
        if (!client.SendLine("OPTIMIZE " + TwoStageJob())) return {};
        return client.ReadBlock();
    }
    // The report files are written before the job completes, so before the answer.
    bool Has(const std::string& suffix) const { return env.folders.Exists("img/" + kLoadId + suffix); }
    std::string Pdf(const std::string& suffix) const { return env.folders.Path("img/" + kLoadId + suffix); }

    TServerFolders scratch;
    TWorkerEnv env;
    std::unique_ptr<TRun> run;
};

TEST(BrennReportsRun, DispatchedTcpJobWritesPickSheetsAndLoadDiagram) {
    TBrennRun r;
    const std::string reply = r.Optimize();
    EXPECT_NE(reply.find("<loadedcontainer"), std::string::npos) << reply;
    TLogLines lines(r.env.log);
    ASSERT_TRUE(r.Has("-Pick.pdf") && r.Has("-LD.pdf")) << [&] {
        std::string all;
        for (const std::string& l : lines.All()) all += l + "\n";
        return all;
    }();
    EXPECT_FALSE(lines.HasPart("Error generating Brenn"));
    const std::string pick = r.Pdf("-Pick.pdf"), diagram = r.Pdf("-LD.pdf");
    // A sheet per pallet, the truck id written down every page.
    ASSERT_EQ(PdfPages(pick), 3);
    const std::string pickText = PdfText(pick);
    EXPECT_EQ(CountOf(pickText, "PALLET PICK SHEET"), 3);
    EXPECT_EQ(CountOf(pickText, "Pick Session Date: 2024-03-15"), 3);
    EXPECT_EQ(VerticalRuns(pickText, "TRUCK1"), 3);
    // Each sheet: its bay position as the truck's blocks give it, its pallet type, its address.
    const std::string second = PdfText(pick, 2), third = PdfText(pick, 3);
    EXPECT_NE(second.find("01-02"), std::string::npos) << second;
    EXPECT_NE(second.find("Pallet Type: DUO"), std::string::npos);
    EXPECT_NE(second.find("Main St 2"), std::string::npos);
    EXPECT_NE(third.find("Pallet Position"), std::string::npos) << third;
    EXPECT_NE(third.find("02-01"), std::string::npos);
    EXPECT_NE(third.find("Pallet Type: STD"), std::string::npos);

    // The two side by side on one row, the one behind alone; the summary page with the counters
    // and the trailer's two views.
    const int pages = PdfPages(diagram);
    ASSERT_GE(pages, 2);
    const std::string body = NoSpaces(PdfText(diagram, 1, pages - 1));
    EXPECT_NE(body.find("Position:01-01Position:01-02"), std::string::npos) << body;
    EXPECT_EQ(CountOf(body, "Position:"), 3);
    const std::string summary = NoSpaces(PdfText(diagram, pages));
    EXPECT_NE(summary.find("Total36x36Wood:2"), std::string::npos) << summary;
    EXPECT_NE(summary.find("TotalDuo:1"), std::string::npos);
    EXPECT_NE(summary.find("REAR"), std::string::npos);

    TClient images(r.run->TCP->ListeningPort());
    images.SetTimeout(120);
    ASSERT_TRUE(images.SendLine("IMAGES " + kLoadId));
    const auto entries = Unzip(DecodeBase64(BlockLine(images.ReadBlock())));
    ASSERT_EQ(entries.size(), 2u);
    for (const std::string& name : {kLoadId + "-LD.pdf", kLoadId + "-Pick.pdf"}) {
        ASSERT_EQ(entries.count(name), 1u) << name;
        EXPECT_EQ(entries.at(name), r.env.folders.Read("img/" + name));
    }
}

// A report that fails is logged at error level; the other report is written and the job answered.
TEST(BrennReportsRun, FailingPickReportIsLoggedAndTheJobGoesOn) {
    TBrennRun r([](IGFX& gfx) { return std::make_unique<TFailingPickHandler>(gfx); });
    const std::string reply = r.Optimize();
    EXPECT_NE(reply.find("<loadedcontainer"), std::string::npos) << reply;
    EXPECT_FALSE(r.Has("-Pick.pdf"));
    EXPECT_TRUE(r.Has("-LD.pdf"));
    const std::string base = r.env.folders.Dir("img") + kLoadId;
    bool logged = false, pickSaved = false, diagramSaved = false;
    for (const TLogMessage& m : r.env.log.Drain()) {
        if (m.msg.find("Error generating Brenn Pick Report for (" + base + ").disk full") !=
            std::string::npos)
            logged = m.level == LL_ERROR;
        pickSaved |= m.msg.find("Brenn Pick Report saved as ") != std::string::npos;
        diagramSaved |= m.msg.find("Brenn Load Diagram Report saved as " + base + "-LD") != std::string::npos;
    }
    EXPECT_TRUE(logged);
    EXPECT_FALSE(pickSaved) << "a failed report is announced as saved";
    EXPECT_TRUE(diagramSaved);
}

}  // namespace
}  // namespace trv::test
