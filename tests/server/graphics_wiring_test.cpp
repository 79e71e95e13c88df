// The renderer and the top view in the server: a worker with a top view attached, a failing top
// view, and the real program writing view images and PDF reports that IMAGES and ONEIMAGE hand out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "graphics/image_read.hpp"
#include "graphics/label_layout_check.hpp"
#include "graphics/pdf_read.hpp"
#include "graphics/top_view.hpp"
#include "server_process.hpp"
#include "worker_fixture.hpp"
#include "zip_reply.hpp"

extern char** environ;

namespace trv::test {
namespace {

using namespace std::chrono_literals;

class TStartedWorker {
public:
    TStartedWorker() : FWorker(std::make_unique<TOptimizerThread>(0, false, TOptimizerThreadOptions{1ms, 1ms})) {
        FWorker->pleaseWait = false;
        FWorker->Start();
    }
    ~TStartedWorker() { FWorker.reset(); }

private:
    std::unique_ptr<TOptimizerThread> FWorker;
};

class TThrowingTopView final : public ITopView {
public:
    void Save(TVolatileData&, const std::string&, const std::string&, bool) override {
        throw std::runtime_error("disk full");
    }
};

// A worker whose engine loads everything into one container, with the given top view attached.
void InstallWorkerParts(std::function<std::unique_ptr<ITopView>()> topView) {
    InstallDriver({nullptr, [](TVolatileData& vd, int32_t stage) { LoadEverything(vd, stage, 1); }});
    TServerParts parts = GetServerParts();
    parts.TopView = std::move(topView);
    SetServerParts(std::move(parts));
}

TEST(GraphicsWiring, WorkerWithATopViewWritesThePlanAfterAStage) {
    TWorkerEnv env("[Graphics]\nCreateLoadImage=1\nShowTopView=1\n");
    InstallWorkerParts([] { return std::make_unique<TTopView>(800, 600); });
    TStartedWorker worker;
    auto job = MakeJob(JobXml("L1", {{1, 1, "BOX", 5}}));
    GetStaticData()->IncomingLoadList().Add(job);
    ASSERT_TRUE(WaitUntil([&] { return IsDone(*job); }));
    const std::string plan = "img/" + job->getIdStr(JIF_SHORT) + "_L1_plan_001.jpg";
    ASSERT_TRUE(env.folders.Exists(plan));
    const TImage img = ReadJpeg(env.folders.Path(plan));
    EXPECT_EQ(img.width, 800);
    EXPECT_EQ(img.height, 600);
}

TEST(GraphicsWiring, TopViewFailureKeepsTheResult) {
    TWorkerEnv env("[Graphics]\nCreateLoadImage=1\nShowTopView=1\n");
    InstallWorkerParts([] { return std::make_unique<TThrowingTopView>(); });
    TStartedWorker worker;
    auto job = MakeJob(JobXml("L1", {{1, 1, "BOX", 5}}));
    GetStaticData()->IncomingLoadList().Add(job);
    ASSERT_TRUE(WaitUntil([&] { return IsDone(*job); }));
    const std::string out = job->getPayloadOut();
    EXPECT_NE(out.find("<loadedcontainer"), std::string::npos) << out;
    TLogLines lines(env.log);
    EXPECT_TRUE(lines.HasPart("Error generating Top View for " + job->getIdStr(JIF_LONG) + ": disk full"));
    EXPECT_FALSE(lines.HasPart("Error while running job"));
}

// ---- the real program ----

// The environment with `more` (NAME=value) added.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& more) {
    std::vector<std::string> env = more;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    return env;
}

// The program on the example master data with one worker, `options` in its [Options] section and
// `extraIni` after its TCP settings, with traceLabels each picture's layout in Labels(); sends an
// example job over TCP and keeps the reply and the bare job id (the result's jobid up to its
// "|"). Killed if a test leaves it running; `Die` ends it in order.
class TExampleJobRun {
public:
    explicit TExampleJobRun(const std::string& extraIni, const std::string& options = "", bool traceLabels = false)
        : port(FreeLoopbackPort()),
          folders("StaticDataFile=" + std::string(TRV_EXAMPLES_DIR) +
                  "/data/master.xml\n[Options]\nNumberOfThreads=1\n" + options + "[TCP]\nAddress=127.0.0.1\nPort=" +
                  std::to_string(port) + "\nControlHosts=127.0.0.1\n" + extraIni),
          environment(EnvironmentWith(traceLabels ? std::vector<std::string>{"TRV_LABEL_TRACE=" + folders.Path("labels.txt")}
                                                  : std::vector<std::string>{})),
          pid(Spawn()) {}
    ~TExampleJobRun() { KillAndReap(pid); }

    void SendExampleJob(const std::string& file = "small_job.xml") {
        ASSERT_GT(pid, 0);
        std::string job = ReadFile(std::string(TRV_EXAMPLES_DIR) + "/jobs/" + file);
        std::erase(job, '\r');
        std::replace(job.begin(), job.end(), '\n', ' ');
        ASSERT_TRUE(WaitUntil(
            [&] {
                TClient client(port);
                client.SetTimeout(600);  // a real plan on a busy machine can take minutes
                if (!client.Connected()) return false;
                client.SendLine("OPTIMIZE " + job);
                reply = client.ReadBlock();
                return true;
            },
            60s));
        const std::size_t at = reply.find("jobid=\"");
        ASSERT_NE(at, std::string::npos) << reply;
        const std::size_t from = at + 7, bar = reply.find_first_of("|\"", from);
        ASSERT_NE(bar, std::string::npos);
        id = reply.substr(from, bar - from);
        ASSERT_FALSE(id.empty());
    }
    // The zip entries of an IMAGES or ONEIMAGE answer.
    std::map<std::string, std::string> Images(const std::string& command) const {
        TClient client(port);
        if (!client.SendLine(command)) return {};
        return Unzip(DecodeBase64(BlockLine(client.ReadBlock())));
    }
    // The layouts of the pictures drawn so far.
    std::vector<TTracePicture> Labels() const { return ParseLabelTrace(folders.Read("labels.txt")); }
    void Die() {
        {
            TClient client(port);
            ASSERT_TRUE(client.SendLine("DIE"));
            client.ReadLine();
        }
        bool ended = false;
        const int code = WaitForExitOf(pid, 60s, ended);
        ASSERT_TRUE(ended);
        pid = -1;
        EXPECT_EQ(code, 0) << folders.Read("console.txt");
    }

    uint16_t port;
    TServerFolders folders;
    std::vector<std::string> environment;
    pid_t pid;
    std::string reply, id;

private:
    pid_t Spawn() {
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        return SpawnTrevalo(folders.Ini(), folders.Path("console.txt"), false, envp.data());
    }
};

TEST(GraphicsEndToEnd, ViewImagesOfATcpJobAreWrittenAndHandedOut) {
    TExampleJobRun run("[Graphics]\nCreateLoadImageFromTCP=1\nView=DEFAULT,TOP\n");
    ASSERT_NO_FATAL_FAILURE(run.SendExampleJob());
    const std::string& id = run.id;
    TServerFolders& folders = run.folders;

    const std::string names[] = {id + "_EXAMPLE-1_default_001.jpg", id + "_EXAMPLE-1_top_001.jpg"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(folders.Exists("img/" + name)) << folders.Read("console.txt");
        const TImage img = ReadJpeg(folders.Path("img/" + name));
        ASSERT_EQ(img.width, 640);
        ASSERT_EQ(img.height, 480);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{639, 0}, std::pair{0, 479}, std::pair{639, 479}}) {
            int r, g, b;
            img.At(x, y, r, g, b);
            EXPECT_GE(std::min({r, g, b}), 245) << "background at " << x << "," << y;
        }
        // Something coloured inside: a pixel whose channels differ clearly.
        bool coloured = false;
        for (int y = 0; y < img.height && !coloured; y += 2)
            for (int x = 0; x < img.width && !coloured; x += 2) {
                int r, g, b;
                img.At(x, y, r, g, b);
                coloured = std::max({r, g, b}) - std::min({r, g, b}) > 60;
            }
        EXPECT_TRUE(coloured);
    }
    for (const std::string& command : {"IMAGES " + id, "ONEIMAGE " + id + " 001"}) {
        SCOPED_TRACE(command);
        const auto entries = run.Images(command);
        ASSERT_EQ(entries.size(), 2u);
        for (const std::string& name : names) {
            ASSERT_EQ(entries.count(name), 1u);
            EXPECT_EQ(entries.at(name), folders.Read("img/" + name));
        }
    }
    run.Die();
}

// The program writes the load plan and the diagram report of a TCP job beside its images.
TEST(GraphicsEndToEnd, ReportsOfATcpJobAreWrittenAndHandedOut) {
    TExampleJobRun run("[Reports]\nLoadPlan=1\nDiagramDetails=1\n");
    ASSERT_NO_FATAL_FAILURE(run.SendExampleJob());
    const std::string& id = run.id;
    TServerFolders& folders = run.folders;
    const int blocks = CountOf(run.reply, "<block ");
    ASSERT_GT(blocks, 0) << run.reply;

    const std::string names[] = {id + "_EXAMPLE-1-DD1.pdf", id + "_EXAMPLE-1-LP.pdf"};
    for (const std::string& name : names) ASSERT_TRUE(folders.Exists("img/" + name)) << name << "\n" << folders.Read("console.txt");
    const std::string plan = PdfText(folders.Path("img/" + names[1]));
    EXPECT_NE(plan.find("Load: EXAMPLE-1"), std::string::npos) << plan;
    EXPECT_EQ(CountOf(plan, "Quantity: "), blocks) << plan;
    EXPECT_NE(PdfText(folders.Path("img/" + names[0])).find("Container dimensions"), std::string::npos);

    const auto entries = run.Images("IMAGES " + id);
    ASSERT_EQ(entries.size(), 2u);
    for (const std::string& name : names) {
        ASSERT_EQ(entries.count(name), 1u) << name;
        EXPECT_EQ(entries.at(name), folders.Read("img/" + name));
    }
    run.Die();
}

// ---- labels in the program's pictures ----

// Every layout keeps the label rule; returns the unit labels shown, shortened and left out.
std::array<int, 3> ExpectTheLabelRule(const std::vector<TTracePicture>& pictures) {
    std::array<int, 3> outcomes{};
    for (const TTracePicture& p : pictures) {
        EXPECT_EQ(LabelRuleBreaks(p), std::vector<std::string>{}) << p.target;
        for (const TTraceText& t : p.texts)
            if (t.kind == "unit") ++outcomes[t.shown.empty() ? 2 : t.shown == t.whole ? 0 : 1];
    }
    return outcomes;
}

// A container job's view images in every view and its load plan's picture per block: no label
// is covered by a unit drawn after it, none runs off its unit, none meets the legend or a ruler.
TEST(GraphicsEndToEnd, LabelsOfEveryViewAndOfTheLoadPlanKeepTheRule) {
    TExampleJobRun run("[Graphics]\nCreateLoadImageFromTCP=1\nView=DEFAULT,TOP,LEFT,RIGHT,135,225,315\nShowIDs=1\n"
                       "ShowLegend=1\nShowRulers=1\n[Reports]\nLoadPlan=1\n",
                       "", true);
    ASSERT_NO_FATAL_FAILURE(run.SendExampleJob("truck_cartons.xml"));
    run.Die();
    const std::vector<TTracePicture> pictures = run.Labels();
    std::set<std::string> files;
    int reportPictures = 0;
    for (const TTracePicture& p : pictures) {
        if (p.target == "picture") ++reportPictures;
        else files.insert(std::filesystem::path(p.target).filename().string());
    }
    for (const char* view : {"default", "top", "left", "right", "135", "225", "315"})
        EXPECT_EQ(files.count(run.id + "_TRUCK-1_" + view + "_001.jpg"), 1u) << view;
    EXPECT_EQ(reportPictures, CountOf(run.reply, "<block ")) << "a load plan picture per block";
    const std::array<int, 3> outcomes = ExpectTheLabelRule(pictures);
    EXPECT_GT(outcomes[0], 0) << "whole labels";
}

// The pallet site: the pictures of Format=pdf and the load plan's, and the top view, where the
// legend keeps clear of the length ruler's "120".
TEST(GraphicsEndToEnd, PalletPicturesKeepTheRuleAndTheirRulers) {
    const struct {
        const char* what;
        std::string graphics;
    } runs[] = {
        {"Format=pdf and the load plan", "Format=pdf\n[Reports]\nLoadPlan=1\n"},
        {"the top view", "View=DEFAULT,TOP\n"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        TExampleJobRun run("[Graphics]\nCreateLoadImageFromTCP=1\nShowIDs=1\nShowLegend=1\nShowRulers=1\n" + r.graphics,
                           "FeatureCode=MPE\n", true);
        ASSERT_NO_FATAL_FAILURE(run.SendExampleJob("pallet_cartons.xml"));
        run.Die();
        const std::vector<TTracePicture> pictures = run.Labels();
        ASSERT_FALSE(pictures.empty()) << run.folders.Read("console.txt");
        ExpectTheLabelRule(pictures);
        int topViews = 0;
        for (const TTracePicture& p : pictures) {
            if (p.target.find("_top_") == std::string::npos) continue;
            ++topViews;
            EXPECT_THAT(p.Shown("ruler"), ::testing::IsSupersetOf({"0", "120"})) << p.target;
            EXPECT_FALSE(p.Shown("legend").empty()) << p.target;
        }
        EXPECT_EQ(topViews > 0, r.graphics.find("TOP") != std::string::npos);
    }
}

}  // namespace
}  // namespace trv::test
