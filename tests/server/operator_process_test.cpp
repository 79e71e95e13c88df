// What an operator sees of the real program: a start that cannot serve ends at once with its
// reason, missing files are named, every answer keeps its framing, and a report that fails is
// never announced as saved.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "formats/json_value.hpp"
#include "foundation/one_line.hpp"
#include "model/io_fixture.hpp"
#include "server_process.hpp"
#include "tcp_fixture.hpp"

namespace trv::test {
namespace {

using namespace std::chrono_literals;

const std::string kExamples = TRV_EXAMPLES_DIR;

// A loopback port held by a listening socket of the test while it lives.
class THeldPort {
public:
    THeldPort() : FSocket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FSocket, 1);
        socklen_t len = sizeof a;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~THeldPort() { ::close(FSocket); }
    uint16_t port = 0;

private:
    int FSocket;
};

// The program on its own scratch folders (the log goes to the original-data folder, the
// settings' default), console to a file; killed if a test leaves it running.
class TProgram {
public:
    // data: more [Data] lines; sections: more sections after [TCP]; "{root}" in either stands for
    // the scratch root (with a trailing "/").
    TProgram(uint16_t tcpPort, std::string data, std::string sections = "") : port(tcpPort) {
        for (std::string* s : {&data, &sections})
            for (std::size_t at; (at = s->find("{root}")) != std::string::npos;) s->replace(at, 6, folders.Path(""));
        folders.Write("trevalo.ini", "[Data]\nInputFolder=" + folders.Dir("input") + "\nOriginalDataFolder=" +
                                         folders.Dir("done") + "\nOutputFolder=" + folders.Dir("out") + "\n" + data +
                                         "\n[Options]\nNumberOfThreads=1\n[TCP]\nAddress=127.0.0.1\nPort=" +
                                         std::to_string(tcpPort) + "\nControlHosts=127.0.0.1\n" + sections +
                                         "\n[Graphics]\nImageFolder=" + folders.Dir("img") + "\n");
    }
    ~TProgram() {
        if (!exited) KillAndReap(pid);
    }
    void Start() { pid = SpawnTrevalo(folders.Ini(), folders.Path("console.txt")); }
    std::string Console() const { return folders.Read("console.txt"); }
    std::string Log() const {
        std::string all;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folders.Path("done"), ec))
            if (e.path().filename().string().rfind("Trevalo_", 0) == 0) all += ReadFile(e.path());
        return all;
    }
    bool Serving() {
        return WaitUntil([&] { return Log().find("TCP listener bound to") != std::string::npos; }, 120s);
    }
    int WaitForExit(std::chrono::seconds bound) { return WaitForExitOf(pid, bound, exited); }
    void Die() {
        TClient client(port);
        client.SendLine("DIE");
        client.ReadToEnd();
        EXPECT_EQ(WaitForExit(120s), 0) << Log();
    }

    uint16_t port;
    TServerFolders folders;
    pid_t pid = -1;
    bool exited = false;
};

// A taken port, of the command server or of the status page, ends the start with exit code 1 and
// the reason on the console, before any input file is claimed.
TEST(OperatorProcess, APortThatCannotBeOpenedEndsTheStartBeforeAnythingIsClaimed) {
    struct TCase {
        const char* name;
        bool tcpTaken;
        const char* said;
    };
    for (const TCase& c : {TCase{"command port", true, "TCP command server cannot listen"},
                           TCase{"status page port", false, "status page cannot listen"}}) {
        THeldPort held;
        const uint16_t tcp = c.tcpTaken ? held.port : FreeLoopbackPort();
        TProgram program(tcp, "StaticDataFile=" + kExamples + "/data/master.xml",
                         "[WebServer]\nEnabled=1\nPort=" + std::to_string(c.tcpTaken ? FreeLoopbackPort() : held.port) +
                             "\n");
        program.folders.Write("input/small_job.xml", ReadFile(kExamples + "/jobs/small_job.xml"));
        program.Start();
        ASSERT_GT(program.pid, 0) << c.name;
        EXPECT_EQ(program.WaitForExit(120s), 1) << c.name << "\n" << program.Console();
        EXPECT_NE(program.Console().find(c.said), std::string::npos) << c.name << "\n" << program.Console();
        EXPECT_TRUE(program.folders.Exists("input/small_job.xml")) << c.name;
        EXPECT_FALSE(program.folders.Exists("input/small_job_xml.lock")) << c.name;
        EXPECT_FALSE(program.folders.Exists("done/small_job_xml.done")) << c.name;
        EXPECT_NE(program.Log().find("The server cannot start: "), std::string::npos) << c.name;
    }
}

// A settings file named on the command line that is not there ends every start with exit code 2;
// the file of that name in the program's folder would be taken (the name's folder is not).
TEST(OperatorProcess, AMissingSettingsFileEndsTheStartWithExit2) {
    TServerFolders scratch;
    const std::string missing = scratch.Path("no_such_settings_file.ini");
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"--print-settings"}}) {
        std::vector<std::string> argv{TRV_TREVALO_EXE, "-ini", missing};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const pid_t pid = SpawnProgram(argv, scratch.Path("console.txt"));
        bool ended = false;
        EXPECT_EQ(WaitForExitOf(pid, 120s, ended), 2);
        if (!ended) KillAndReap(pid);
        const std::string console = scratch.Read("console.txt");
        EXPECT_NE(console.find("the settings file " + missing + " does not exist"), std::string::npos) << console;
        // Both places looked at are named, the one the operator gave first.
        EXPECT_NE(console.find("(tried " + missing + " and "), std::string::npos) << console;
        EXPECT_EQ(console.find("listening"), std::string::npos) << console;
    }
}

// A configured master-data file that is missing is named, absolute, on the console and in the log;
// the server serves all the same.
TEST(OperatorProcess, AMissingMasterDataFileIsReportedWithItsAbsolutePath) {
    // Relative, as in the example settings: read from the working folder the program starts in.
    const std::string relative = "no_such_folder_" + std::to_string(::getpid()) + "/master.xml";
    TProgram program(FreeLoopbackPort(), "StaticDataFile=" + relative);
    program.Start();
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.Serving()) << program.Console();
    const std::string tried = (std::filesystem::current_path() / relative).string();
    const std::string line = "Static data file " + tried + " (Data.StaticDataFile) does not exist";
    EXPECT_NE(program.Console().find(line), std::string::npos) << program.Console();
    const std::string log = program.Log();
    EXPECT_NE(log.find("-E-" + line), std::string::npos) << log;
    program.Die();
}

// An answer as the wire framing ends it: a block through its "." line, or everything until the
// server closes for the commands that close.
struct TAnswer {
    std::vector<std::string> lines;  // without line ends and without the "." line
    bool dotted = false;             // ended by a "." line
};

// lines: an answer of exactly that many lines and no block (an unknown command's two 400 lines).
TAnswer Ask(uint16_t port, const std::string& command, bool closes, std::size_t lines = 0) {
    TClient client(port);
    client.SetTimeout(200);
    TAnswer a;
    if (!client.SendLine(command)) return a;
    while (lines == 0 || a.lines.size() < lines) {
        std::string line = client.ReadLine();
        if (line.empty() || line.back() != '\n') break;  // closed (or timed out)
        line.resize(line.size() - (line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1));
        if (line == "." && !closes) {
            a.dotted = true;
            break;
        }
        a.lines.push_back(line.rfind("..", 0) == 0 ? line.substr(1) : line);
    }
    return a;
}

enum class TKind { Xml, Json, XmlOrJson, Base64, Text, Unknown };

bool Parses(TKind kind, const std::string& text) {
    switch (kind) {
        case TKind::Xml: {
            pugi::xml_document doc;
            return static_cast<bool>(doc.load_string(text.c_str()));
        }
        case TKind::Json: return TJsonDocument::Parse(text) != nullptr;
        case TKind::XmlOrJson: return Parses(TKind::Xml, text) || Parses(TKind::Json, text);
        case TKind::Base64:
            return !text.empty() && text.find_first_not_of(
                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
                                        std::string::npos;
        case TKind::Text:
        case TKind::Unknown: return true;
    }
    return false;
}

// Every command of the protocol against the real program (code lines off, the default): each
// answer that keeps the connection ends with "." and what it carries parses; the commands that
// close the connection end with the close.
TEST(OperatorProcess, EveryAnswerKeepsItsFramingAndParses) {
    TProgram program(FreeLoopbackPort(), "StaticDataFile=" + kExamples + "/data/master.xml");
    program.Start();
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.Serving()) << program.Console();
    const std::string job = OneLine(ReadFile(kExamples + "/jobs/small_job.xml"));
    const TAnswer accepted = Ask(program.port, "ASYNCOPTIMIZE " + job, false);
    ASSERT_TRUE(accepted.dotted && accepted.lines.size() == 1);
    pugi::xml_document reply;
    ASSERT_TRUE(reply.load_string(accepted.lines[0].c_str())) << accepted.lines[0];
    const std::string longId = reply.child("trevalo").attribute("jobid").value();
    ASSERT_FALSE(longId.empty());
    const std::string bareId = longId.substr(0, longId.find('-'));
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(today, sizeof today, "%Y%m%d", &local);

    struct TCase {
        std::string command;
        TKind kind;
        bool closes = false;
    };
    const TCase cases[] = {
        {"STATUS", TKind::Xml},
        {"STATS", TKind::Xml},
        {"LISTJOBS", TKind::Xml},
        {"PROGRESS " + longId, TKind::Xml},
        {"PROGRESS no&such<id>", TKind::Xml},
        {"OPTIMIZE " + job, TKind::Xml},
        {job.substr(job.find("<vexlo>")), TKind::Xml},  // a document line
        {"OPTIMIZE this is no document", TKind::Xml},
        {"<vexlo a=\"1\"></vexlo>", TKind::Unknown},
        {"NOSUCHCOMMAND", TKind::Unknown},
        {"", TKind::Unknown},
        {"FILEASYNCOPTIMIZE " + job, TKind::Xml},
        {"RESULTS " + longId, TKind::Xml},
        {"RESULTS " + longId, TKind::Xml},
        {"INTERRUPT " + longId, TKind::Xml},
        {"CLEARJOB \"quoted\"", TKind::Xml},
        {"VALIDATE container TRAILER-1360", TKind::Xml},
        {"VALIDATE product", TKind::Xml},
        {"VALIDATE stackmatrix A B", TKind::Xml},
        {"IMAGES " + bareId, TKind::Base64},
        {"ONEIMAGE " + bareId + " 1", TKind::Base64},
        {"LOGJSON " + std::string(today) + " IWEF", TKind::Json},
        {"UPDATE {\"vexlo\":{\"depots\":{\"depot\":[]}}}", TKind::XmlOrJson},
        {"UPDATE <vexlo><products/></vexlo>", TKind::XmlOrJson},
        {"UPDATE not a document", TKind::Text},
        {"SLEEP", TKind::Xml},
        {"RESUME", TKind::Xml},
        {"RELOAD", TKind::Xml},
        {"CLEARALLJOBS", TKind::Xml, true},
        {"ASYNCCLEAR", TKind::Xml, true},
        {"CLEAR", TKind::Xml, true},
        {"DIE", TKind::Xml, true},
    };
    // RESULTS of the asynchronous job: first wait until it is done.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const TAnswer a = Ask(program.port, "PROGRESS " + longId, false);
            return !a.lines.empty() && a.lines[0].find("status=\"Completed\"") != std::string::npos;
        },
        200s));
    for (const TCase& c : cases) {
        const std::string name = c.command.substr(0, 40);
        if (c.kind == TKind::Unknown) {
            // Two code lines, the last with a blank after its code: the end of the answer.
            const TAnswer a = Ask(program.port, c.command, false, 2);
            ASSERT_EQ(a.lines.size(), 2u) << name;
            EXPECT_EQ(a.lines[0], "400-Unknown Command") << name;
            EXPECT_EQ(a.lines[1], "400 " + c.command) << name;
            continue;
        }
        const TAnswer a = Ask(program.port, c.command, c.closes);
        if (c.closes) {
            // The one line these answer before the close: "200 " and OK, whatever TCP.RFCCodes says.
            ASSERT_EQ(a.lines.size(), 1u) << name;
            EXPECT_EQ(a.lines[0].substr(0, 4), "200 ") << name;
            EXPECT_TRUE(Parses(c.kind, a.lines[0].substr(4))) << name << ": " << a.lines[0];
            continue;
        }
        EXPECT_TRUE(a.dotted) << name << " has no \".\" line";
        std::string body;
        for (const std::string& l : a.lines) body += l + "\n";
        while (!body.empty() && body.back() == '\n') body.pop_back();
        if (c.kind != TKind::Text) {
            EXPECT_TRUE(Parses(c.kind, body)) << name << ": " << body;
        }
    }
    EXPECT_EQ(program.WaitForExit(120s), 0) << program.Log();
}

// A job that gives no job is answered in the form peers read, with the reader's reason (line and
// column) or what the document lacks, over TCP as from the input folder; the log says the same.
TEST(OperatorProcess, AJobThatGivesNoJobIsAnsweredWithTheReason) {
    TProgram program(FreeLoopbackPort(), "StaticDataFile=" + kExamples + "/data/master.xml");
    program.folders.Write("input/broken.json", "{\"vexlo\":{\"loads\":{\"load\":[1,]}}}");
    program.folders.Write("input/broken.xml", "<vexlo><loads></load></vexlo>");
    // Well-formed, but no job document: the reason a TCP command gets, not what a job lacks.
    program.folders.Write("input/foreign.xml", "<foo/>");
    program.folders.Write("input/foreign.json", "{\"x\":1}");
    program.Start();
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.Serving()) << program.Console();
    const std::string kJson = "{\"vexlo\":\"Error encountered during parsing of input: ";
    const std::string kXml = "<vexlo><status result=\"failed\" reason=\"invalid data: ";
    const std::string kBadly = "<trevalo><status result=\"empty\" reason=\"badly-formed payload: ";
    struct TCase {
        std::string command;
        std::string answer;
        std::string logged;  // the reason as the log has it
    };
    const TCase cases[] = {
        {"OPTIMIZE <vexlo><load loadid=\"x\"></vexlo>",
         kXml + "not well-formed XML: Start-end tags mismatch at line 1, column 28\"/></vexlo>",
         "not well-formed XML: Start-end tags mismatch at line 1, column 28"},
        // The column counts from the blank after the command word, in JSON as in XML.
        {"OPTIMIZE {\"vexlo\":{\"loads\":[}",
         kJson + "not well-formed JSON: parse error at line 1, column 21: syntax error while parsing value - "
                 "unexpected '}'; expected '[', '{', or a literal\"}",
         "not well-formed JSON: parse error at line 1, column 21"},
        // Well-formed but empty: what is missing, never "badly formed".
        {"OPTIMIZE <vexlo/>", kXml + "the job has no load: no &lt;load&gt; element in &lt;loads&gt;\"/></vexlo>",
         "the job has no load: no <load> element in <loads>"},
        {"OPTIMIZE <vexlo></vexlo>", kXml + "the job has no load: no &lt;load&gt; element in &lt;loads&gt;\"/></vexlo>",
         "the job has no load: no <load> element in <loads>"},
        {"OPTIMIZE {\"vexlo\":{}}", kJson + "the job has no load: no \\\"load\\\" in \\\"loads\\\"\"}",
         "the job has no load: no \"load\" in \"loads\""},
        // Not taken for a job document at all: the answer peers know, with why.
        {"OPTIMIZE <vexlo><load>", kBadly + "not well-formed XML: Start-end tags mismatch at line 1, column 14\"/></trevalo>",
         "not well-formed XML: Start-end tags mismatch at line 1, column 14"},
        {"OPTIMIZE  {\"vexlo\":[1,]",
         kBadly + "not well-formed JSON: parse error at line 1, column 15: syntax error while parsing value - "
                  "unexpected ']'; expected '[', '{', or a literal\"/></trevalo>",
         "not well-formed JSON: parse error at line 1, column 15"},
        {"OPTIMIZE <load/>", kBadly + "the document's root element is &lt;load&gt;, not &lt;vexlo&gt;\"/></trevalo>",
         "the document's root element is <load>, not <vexlo>"},
        {"OPTIMIZE {\"load\":1}",
         kBadly + "a JSON job has the key &quot;vexlo&quot; (&quot;OrderJob&quot; for an order job)\"/></trevalo>",
         "a JSON job has the key \"vexlo\""},
    };
    for (const TCase& c : cases) {
        const TAnswer a = Ask(program.port, c.command, false);
        ASSERT_TRUE(a.dotted) << c.command;
        ASSERT_EQ(a.lines.size(), 1u) << c.command;
        EXPECT_EQ(a.lines[0], c.answer) << c.command;
        EXPECT_TRUE(Parses(TKind::XmlOrJson, a.lines[0])) << a.lines[0];
    }
    // An asynchronous job is answered the same by RESULTS.
    const TAnswer queued = Ask(program.port, "ASYNCOPTIMIZE <vexlo><loads></load></vexlo>", false);
    ASSERT_EQ(queued.lines.size(), 1u);
    pugi::xml_document reply;
    ASSERT_TRUE(reply.load_string(queued.lines[0].c_str())) << queued.lines[0];
    const std::string handle = reply.child("trevalo").attribute("jobid").value();
    std::string result;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const TAnswer a = Ask(program.port, "RESULTS " + handle, false);
            result = a.lines.empty() ? "" : a.lines[0];
            return result.rfind("<vexlo>", 0) == 0;
        },
        120s));
    // The column counts from the blank after the command word: the document as the server holds it.
    EXPECT_EQ(result, kXml + "not well-formed XML: Start-end tags mismatch at line 1, column 18\"/></vexlo>");
    // The input folder's answers carry the same reasons.
    std::string files;
    ASSERT_TRUE(WaitUntil(
        [&] {
            files.clear();
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(program.folders.Path("out"), ec))
                if (e.is_regular_file()) files += ReadFile(e.path()) + "\n";
            return files.find("column 17") != std::string::npos && files.find("column 30") != std::string::npos;
        },
        120s))
        << files;
    EXPECT_NE(files.find(kXml + "not well-formed XML: Start-end tags mismatch at line 1, column 17\"/></vexlo>"),
              std::string::npos)
        << files;
    EXPECT_NE(files.find(kJson + "not well-formed JSON: parse error at line 1, column 30: "), std::string::npos) << files;
    ASSERT_TRUE(WaitUntil(
        [&] {
            files.clear();
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(program.folders.Path("out"), ec))
                if (e.is_regular_file()) files += ReadFile(e.path()) + "\n";
            return files.find("root element is &lt;foo&gt;, not &lt;vexlo&gt;") != std::string::npos &&
                   files.find("a JSON job has the key \\\"vexlo\\\"") != std::string::npos;
        },
        120s))
        << files;
    EXPECT_EQ(files.find("the job has no load"), std::string::npos) << files;
    program.Die();
    const std::string log = program.Log();
    for (const TCase& c : cases) EXPECT_NE(log.find(c.logged), std::string::npos) << c.logged;
}

// A job of the wrong shape (a collection given as one object, no product lines, true for a
// number) is answered with why, never as a plan of nothing; an asynchronous one too, and PROGRESS
// says that its answer is a failure.
TEST(OperatorProcess, AJobOfTheWrongShapeIsAnsweredWithWhy) {
    TProgram program(FreeLoopbackPort(), "StaticDataFile=" + kExamples + "/data/master.xml");
    program.Start();
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.Serving()) << program.Console();
    const auto answer = [&](const std::string& command) {
        const TAnswer a = Ask(program.port, command, false);
        std::string all;
        for (const std::string& line : a.lines) all += line;
        return all;
    };
    const std::string load = R"({"vexlo":{"loads":{"load":[{"loadid":"W","numstages":1,"threadmask":1}]},)";
    const std::string containers =
        R"("containerstoload":{"containertoload":[{"loadid":"W","stage":1,"containerid":"TRAILER-1360",)"
        R"("containernum":1,"sequence":1}]})";
    const std::string line = R"({"loadid":"W","stage":1,"autoid":1,"productid":"CARTON-S","quantity":3})";
    const std::string lines = R"("productstoload":{"producttoload":[)" + line + "]}";
    const std::string kJsonRead = "{\"vexlo\":\"Error encountered during parsing of input: ";
    const std::string kNoProduct = ": invalid data: the job gives no product to load\" }";
    struct TCase {
        const char* name;
        std::string document;
        std::string start;  // how the answer starts
        std::string end;    // and how it ends
    };
    const TCase cases[] = {
        {"product lines as one object", load + containers + R"(,"productstoload":{"producttoload":)" + line + "}}}",
         kJsonRead + "producttoload: array expected, object found\"}", ""},
        {"container lines as one object",
         load + R"("containerstoload":{"containertoload":{"loadid":"W","stage":1,"containerid":"TRAILER-1360",)"
                R"("containernum":1,"sequence":1}},)" + lines + "}}",
         kJsonRead + "containertoload: array expected, object found\"}", ""},
        {"a number for a product line", load + containers + R"(,"productstoload":{"producttoload":[5]}}})",
         kJsonRead + "collection item: object expected, number found\"}", ""},
        {"no product lines", load + containers + "}}", "{ \"vexlo\": \"Error in Job ", kNoProduct},
        {"no product line in the array", load + containers + R"(,"productstoload":{"producttoload":[]}}})",
         "{ \"vexlo\": \"Error in Job ", kNoProduct},
        {"no product lines, XML",
         R"(<vexlo><loads><load loadid="X" numstages="1"/></loads><containerstoload><containertoload loadid="X" )"
         R"(stage="1" containerid="TRAILER-1360" containernum="1" sequence="1"/></containerstoload></vexlo>)",
         "<vexlo><status result=\"failed\" reason=\"invalid data: the job gives no product to load\"/></vexlo>", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string a = answer("OPTIMIZE " + c.document);
        EXPECT_EQ(a.rfind(c.start, 0), 0u) << a;
        EXPECT_TRUE(a.size() >= c.end.size() && a.compare(a.size() - c.end.size(), c.end.size(), c.end) == 0) << a;
        EXPECT_TRUE(Parses(TKind::XmlOrJson, a)) << a;
    }
    // true is no number: the line is listed with its reason, the job's own container is refused.
    const std::string quantity = answer("OPTIMIZE " + load + containers + R"(,"productstoload":{"producttoload":[)" +
                                        line + R"(,{"loadid":"W","stage":1,"autoid":2,"productid":"CARTON-L",)"
                                        R"("quantity":true}]}}})");
    EXPECT_NE(quantity.find("bad_quantity"), std::string::npos) << quantity;
    EXPECT_NE(quantity.find("\"loadedunits\": 3"), std::string::npos) << quantity;
    const std::string weight = answer(
        "OPTIMIZE " + load +
        R"("containers":{"container":[{"containerid":"T1","depth":1360,"width":245,"height":270,"maxweight":true}]},)"
        R"("containerstoload":{"containertoload":[{"loadid":"W","stage":1,"containerid":"T1","containernum":1,)"
        R"("sequence":1}]},)" + lines + "}}");
    EXPECT_NE(weight.find(R"(container T1 refused: \"maxweight\" is true, not a number)"), std::string::npos) << weight;

    // Asynchronous: no document is refused at once, as OPTIMIZE refuses it; a job that fails says so.
    EXPECT_EQ(answer("ASYNCOPTIMIZE hello"), answer("OPTIMIZE hello"));
    EXPECT_EQ(answer("ASYNCOPTIMIZE").rfind("<trevalo><status result=\"empty\" reason=\"badly-formed payload: ", 0), 0u);
    const auto handleOf = [&](const std::string& document) {
        const std::string reply = answer("ASYNCOPTIMIZE " + document);
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(reply.c_str())) << reply;
        return std::string(doc.child("trevalo").attribute("jobid").value());
    };
    const std::string failing = handleOf(load + containers + R"(,"productstoload":{"producttoload":)" + line + "}}}");
    const std::string planned = handleOf(load + containers + "," + lines + "}}");
    ASSERT_FALSE(failing.empty());
    ASSERT_FALSE(planned.empty());
    for (const auto& [handle, failed] : {std::pair{failing, true}, std::pair{planned, false}}) {
        std::string progress;
        ASSERT_TRUE(WaitUntil(
            [&] {
                progress = answer("PROGRESS " + handle);
                return progress.find("status=\"Completed\"") != std::string::npos;
            },
            120s))
            << progress;
        EXPECT_EQ(progress.find(" result=\"failed\"") != std::string::npos, failed) << progress;
    }
    program.Die();
}

// Every unit a job orders is loaded or listed unloaded with its reason, and the totals count it:
// lines of a stage the load does not plan, and jobs whose every line is refused, answered in the
// job's own format. A job that lacks its containers says so.
TEST(OperatorProcess, EveryUnitOfTheJobIsLoadedOrListedWithItsReason) {
    TProgram program(FreeLoopbackPort(), "StaticDataFile=" + kExamples + "/data/master.xml");
    program.Start();
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.Serving()) << program.Console();
    const auto answer = [&](const std::string& document) {
        const TAnswer a = Ask(program.port, "OPTIMIZE " + document, false);
        std::string all;
        for (const std::string& line : a.lines) all += line;
        return all;
    };
    const std::string xmlLoad = R"(<vexlo><loads><load loadid="L" numstages="1" threadmask="1"/></loads>)"
                                R"(<containerstoload><containertoload loadid="L" stage="1" containerid="TRAILER-1360" )"
                                R"(containernum="1" sequence="1"/></containerstoload><productstoload>)";
    const std::string jsonLoad =
        R"({"vexlo":{"loads":{"load":[{"loadid":"L","numstages":1,"threadmask":1}]},"containerstoload":)"
        R"({"containertoload":[{"loadid":"L","stage":1,"containerid":"TRAILER-1360","containernum":1,"sequence":1}]},)"
        R"("productstoload":{"producttoload":[)";
    // A stage-2 line of a one-stage load: listed with its reason, its units in the total.
    {
        const std::string xml = answer(xmlLoad +
                                       R"(<producttoload loadid="L" stage="2" autoid="1" productid="CARTON-S" quantity="24"/>)"
                                       R"(<producttoload loadid="L" stage="1" autoid="2" productid="CARTON-L" quantity="10"/>)"
                                       "</productstoload></vexlo>");
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
        const pugi::xml_node stage = doc.select_node("//stage").node();
        EXPECT_EQ(stage.attribute("totalunits").as_int(), 34) << xml;
        EXPECT_EQ(stage.attribute("loadedunits").as_int(), 10) << xml;
        const pugi::xml_node open = doc.select_node("//unloadedproduct[@autoid='1']").node();
        ASSERT_TRUE(open) << xml;
        EXPECT_EQ(open.attribute("quantity").as_int(), 24);
        EXPECT_NE(std::string(open.attribute("diagnostics").value()).find("stage_not_planned"), std::string::npos);
        EXPECT_NE(xml.find("is of stage 2, which the load does not plan (it plans stage 1)"), std::string::npos) << xml;

        const std::string json = answer(jsonLoad +
                                        R"({"loadid":"L","stage":2,"autoid":1,"productid":"CARTON-S","quantity":24},)"
                                        R"({"loadid":"L","stage":1,"autoid":2,"productid":"CARTON-L","quantity":10}]}}})");
        const auto parsed = TJsonDocument::Parse(json);
        ASSERT_TRUE(parsed) << json;
        EXPECT_NE(json.find("\"totalunits\": 34"), std::string::npos) << json;
        EXPECT_NE(json.find("stage_not_planned"), std::string::npos) << json;
    }
    // A load that asks for two stages and describes one: the line's warning names the stage planned,
    // not the two the load asked for.
    {
        std::string load = xmlLoad;
        load.replace(load.find("numstages=\"1\""), 13, "numstages=\"2\"");
        const std::string xml = answer(load +
                                       R"(<producttoload loadid="L" stage="2" autoid="1" productid="CARTON-S" quantity="4"/>)"
                                       R"(<producttoload loadid="L" stage="1" autoid="2" productid="CARTON-L" quantity="2"/>)"
                                       "</productstoload></vexlo>");
        EXPECT_NE(xml.find("which the load does not plan (it plans stage 1)"), std::string::npos) << xml;
    }
    // Every line refused: the lines with their reasons, never "no packages need to be loaded".
    {
        const std::string xml =
            answer(xmlLoad + R"(<producttoload loadid="L" stage="1" autoid="1" productid="CARTON-S" quantity="x"/>)"
                             "</productstoload></vexlo>");
        EXPECT_EQ(xml.find("no packages need to be loaded"), std::string::npos) << xml;
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
        const pugi::xml_node open = doc.select_node("//unloadedproduct[@autoid='1']").node();
        ASSERT_TRUE(open) << xml;
        EXPECT_NE(std::string(open.attribute("diagnostics").value()).find("bad_quantity"), std::string::npos) << xml;

        const std::string json =
            answer(jsonLoad + R"({"loadid":"L","stage":1,"autoid":1,"productid":"CARTON-S","quantity":0},)"
                              R"({"loadid":"L","stage":1,"autoid":2,"productid":"CARTON-L","quantity":"x"}]}}})");
        ASSERT_TRUE(TJsonDocument::Parse(json)) << json;
        EXPECT_NE(json.find("bad_quantity"), std::string::npos) << json;
    }
    // Containers that can hold nothing are refused with their reason, never a silent empty plan.
    struct TContainerCase {
        std::string containers;  // the job's own containers, if any
        std::string line;        // the containertoload line's attributes
        std::string warning;
    };
    const TContainerCase containerCases[] = {
        {"", R"(containerid="TRAILER-1360" containernum="0")",
         "container line 1 (TRAILER-1360) has containernum 0: no container of it is used"},
        {"", R"(containerid="TRAILER-1360" containernum="-1")",
         "container line 1 (TRAILER-1360) has containernum -1: no container of it is used"},
        {R"(<containers><container containerid="FLAT" depth="-720" width="245" height="250" maxweight="9000"/></containers>)",
         R"(containerid="FLAT" containernum="1")", "container FLAT has depth -720: it holds nothing"},
        {R"(<containers><container containerid="LIGHT" depth="720" width="245" height="250" maxweight="0"/></containers>)",
         R"(containerid="LIGHT" containernum="1")", "container LIGHT has maxweight 0: it holds nothing"},
    };
    for (const TContainerCase& c : containerCases) {
        const std::string xml = answer("<vexlo>" + c.containers +
                                       R"(<loads><load loadid="C" numstages="1" threadmask="1"/></loads>)"
                                       R"(<containerstoload><containertoload loadid="C" stage="1" )" +
                                       c.line + R"( sequence="1"/></containerstoload><productstoload>)"
                                       R"(<producttoload loadid="C" stage="1" autoid="1" productid="CARTON-S" )"
                                       R"(quantity="2"/></productstoload></vexlo>)");
        EXPECT_NE(xml.find(c.warning), std::string::npos) << c.line << "\n" << xml;
    }
    // With diagnostics, a line left because no container of the job can be used names the
    // container as its cause, whatever the container's fault; with another container to use, the
    // lines are judged against that one.
    struct TDiagnosticsCase {
        std::string containers;  // the job's own containers, if any
        std::string lines;       // containertoload objects
        std::string carton;      // the carton line's reasons
        std::string girder;      // the girder line's reasons
    };
    const std::string truck = R"({"loadid":"D","stage":1,"containerid":"TRUCK-720","containernum":1,"sequence":2})";
    const TDiagnosticsCase diagnosticsCases[] = {
        {"", R"({"loadid":"D","stage":1,"containerid":"TRAILER-1360","containernum":0,"sequence":1})",
         "bad_container ", "bad_container "},
        {"", R"({"loadid":"D","stage":1,"containerid":"TRAILER-1360","containernum":"x","sequence":1})",
         "bad_container ", "bad_container "},
        {R"({"containerid":"LIGHT","depth":720,"width":245,"height":250,"maxweight":0})",
         R"({"loadid":"D","stage":1,"containerid":"LIGHT","containernum":1,"sequence":1})", "bad_container ",
         "bad_container "},
        {R"({"containerid":"LIGHT","depth":720,"width":245,"height":250,"maxweight":"x"})",
         R"({"loadid":"D","stage":1,"containerid":"LIGHT","containernum":1,"sequence":1})", "bad_container ",
         "bad_container "},
        {R"({"containerid":"FLAT","depth":0,"width":245,"height":250,"maxweight":9000})",
         R"({"loadid":"D","stage":1,"containerid":"FLAT","containernum":1,"sequence":1})", "bad_container ",
         "bad_container "},
        {"", R"({"loadid":"D","stage":1,"containerid":"TRAILER-1360","containernum":0,"sequence":1},)" + truck, "",
         "dims "},
    };
    for (const TDiagnosticsCase& c : diagnosticsCases) {
        SCOPED_TRACE(c.lines);
        const std::string json = answer(
            R"({"vexlo":{)" +
            (c.containers.empty() ? std::string() : R"("containers":{"container":[)" + c.containers + "]},") +
            R"("loads":{"load":[{"loadid":"D","numstages":1,"threadmask":1,"diagnostics":true}]},)"
            R"("containerstoload":{"containertoload":[)" + c.lines + R"(]},"productstoload":{"producttoload":[)"
            R"({"loadid":"D","stage":1,"autoid":1,"productid":"CARTON-S","quantity":2},)"
            R"({"loadid":"D","stage":1,"autoid":2,"productid":"GIRDER-15M","quantity":1}]}}})");
        const auto parsed = TJsonDocument::Parse(json);
        ASSERT_TRUE(parsed) << json;
        std::map<std::string, std::string> reasons;  // product id -> diagnostics of its unloaded line
        const auto collect = [&](const auto& self, const TJsonValue& v) -> void {
            if (v.IsObject() && v.Member("diagnostics") && v.Member("productid"))
                reasons[std::string(v.Member("productid").Text())] = v.Member("diagnostics").Text();
            for (TJsonValue c = v.FirstChild(); c; c = c.NextSibling()) self(self, c);
        };
        collect(collect, parsed->Root());
        EXPECT_EQ(reasons.count("CARTON-S") ? reasons["CARTON-S"] : std::string(), c.carton) << json;
        EXPECT_EQ(reasons["GIRDER-15M"], c.girder) << json;
    }
    // No containers: the answer and the log say what is missing.
    const std::string noContainers = answer(
        R"(<vexlo><loads><load loadid="N" numstages="1" threadmask="1"/></loads><productstoload>)"
        R"(<producttoload loadid="N" stage="1" autoid="1" productid="CARTON-S" quantity="2"/></productstoload></vexlo>)");
    EXPECT_EQ(noContainers,
              "<vexlo><status result=\"failed\" reason=\"invalid data: the job gives no container to load\"/></vexlo>");
    const std::string noContainersJson = answer(
        R"({"vexlo":{"loads":{"load":[{"loadid":"N","numstages":1,"threadmask":1}]},"productstoload":)"
        R"({"producttoload":[{"loadid":"N","stage":1,"autoid":1,"productid":"CARTON-S","quantity":2}]}}})");
    EXPECT_NE(noContainersJson.find("invalid data: the job gives no container to load"), std::string::npos)
        << noContainersJson;
    program.Die();
    // At the error level, never as information only.
    const std::string log = program.Log();
    const std::size_t at = log.find("has no job to plan: the job gives no container to load");
    ASSERT_NE(at, std::string::npos) << log;
    const std::size_t start = log.rfind('\n', at);
    EXPECT_NE(log.substr(start == std::string::npos ? 0 : start, at - start).find("-E-"), std::string::npos);
}

// Answers that said nothing, or said something else than what was wrong: each now names the fault.
TEST(OperatorProcess, SmallAnswersNameWhatIsWrong) {
    TProgram program(FreeLoopbackPort(), "StaticDataFile=" + kExamples + "/data/master.xml");
    // The log folder is the original-data folder: a day's log that is a link to a file in it is
    // read, one that leads out is not, one that leads nowhere is no log.
    program.folders.Write("done/rotated.log", "2020-01-02 10:00:00:000-W-a warning\n2020-01-02 10:00:01:000-I-info\n");
    program.folders.Write("secret.log", "2020-01-01 10:00:00:000-W-not the log's\n");
    std::filesystem::create_symlink("rotated.log", program.folders.Path("done/Trevalo_20200102.log"));
    std::filesystem::create_symlink(program.folders.Path("secret.log"), program.folders.Path("done/Trevalo_20200101.log"));
    std::filesystem::create_symlink("gone.log", program.folders.Path("done/Trevalo_20200103.log"));
    std::filesystem::create_symlink(".", program.folders.Path("done/Trevalo_20200104.log"));
    std::filesystem::create_directory(program.folders.Path("done/Trevalo_20200105.log"));
    program.Start();
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.Serving()) << program.Console();
    const std::string kLetters = "I (information), W (warning), E (error), F (fatal)";
    const auto logError = [](const std::string& why) {
        return "{ \"trevlo\":{ \"log\": [\"EOF\" ], \"error\": \"" + why + "\" } }";
    };
    const std::string kUnclosed =
        "reason=\"unclosed quote: an id with blanks goes in double quotes, as in VALIDATE container &quot;TRAILER "
        "1360&quot;\" />";
    struct TCase {
        std::string command;
        std::string answer;
    };
    const TCase cases[] = {
        {"LOGJSON 20200102", logError("no level letters after the date: give one or more of " + kLetters +
                                      ", as in LOGJSON 20200102WE")},
        {"LOGJSON 20200102WX", logError("unknown level letter \\\"X\\\": the levels are " + kLetters)},
        {"LOGJSON 20200102 W", "{ \"trevlo\":{ \"log\": [\"2020-01-02 10:00:00:000-W-a warning\",\"EOF\" ] } }"},
        {"LOGJSON 20200101W", logError("Trevalo_20200101.log is a link that leads out of the log folder: not read")},
        {"LOGJSON 20200103W", logError("Trevalo_20200103.log not found: no log for that day")},
        {"LOGJSON 20200104W", logError("Trevalo_20200104.log is a link to a folder, not a log file: not read")},
        {"LOGJSON 20200105W", logError("Trevalo_20200105.log is a folder, not a log file: not read")},
        {"VALIDATE container \"TRAILER 1360",
         "<trevalo result=\"Syntax error\" id=\"Unknown\" status=\"VALIDATE container &quot;TRAILER 1360\" " + kUnclosed},
        {"VALIDATE product CARTON-S extra",
         "<trevalo result=\"Syntax error\" id=\"Unknown\" status=\"VALIDATE product CARTON-S extra\" reason=\"more words "
         "than the form takes (extra): an id with blanks goes in double quotes, as in VALIDATE container &quot;TRAILER "
         "1360&quot;\" />"},
        {"VALIDATE stackmatrix A B C D",
         "<trevalo result=\"Syntax error\" id=\"Unknown\" status=\"VALIDATE stackmatrix A B C D\" reason=\"more words "
         "than the form takes (C ...): an id with blanks goes in double quotes, as in VALIDATE container &quot;TRAILER "
         "1360&quot;\" />"},
        {"VALIDATE container \"TRAILER 1360\"",
         "<trevalo result=\"container\" id=\"TRAILER 1360\" status=\"Not found\" />"},
    };
    for (const TCase& c : cases) {
        const TAnswer a = Ask(program.port, c.command, false);
        EXPECT_TRUE(a.dotted) << c.command;
        ASSERT_EQ(a.lines.size(), 1u) << c.command;
        EXPECT_EQ(a.lines[0], c.answer) << c.command;
    }
    // An empty line is answered as a line that is no command.
    const TAnswer empty = Ask(program.port, "", false, 2);
    EXPECT_EQ(empty.lines, (std::vector<std::string>{"400-Unknown Command", "400 "}));
    program.Die();
}

// A number past a double's range refuses its line alone, in a JSON job as in an XML one: the
// line is listed unloaded with its reason and the others are planned.
TEST(OperatorProcess, ANumberOutOfRangeRefusesItsLineAlone) {
    TProgram program(FreeLoopbackPort(), "StaticDataFile=" + kExamples + "/data/master.xml");
    program.Start();
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.Serving()) << program.Console();
    const std::string json = OneLine(ReadFile(kExamples + "/jobs/small_job.json"));
    const std::string xml = OneLine(ReadFile(kExamples + "/jobs/small_job.xml"));
    const auto with = [](std::string job, const std::string& from, const std::string& to) {
        const std::size_t where = job.find(from);
        return where == std::string::npos ? std::string() : job.replace(where, from.size(), to);
    };
    struct TCase {
        std::string job;
        const char* diagnostics;
    };
    const TCase cases[] = {
        {with(json, R"("quantity":24)", R"("quantity":24,"weight":1e400)"), R"("diagnostics": "bad_overrideweight ")"},
        {with(json, R"("quantity":24)", R"("quantity":24,"overridelength":-1E+999)"),
         R"("diagnostics": "bad_overridelength ")"},
        {with(json, R"("quantity":24)", R"("quantity":1e400)"), R"("diagnostics": "bad_quantity ")"},
        {with(xml, R"(quantity="24")", R"(quantity="24" overrideweight="1e400")"), R"(diagnostics="bad_overrideweight ")"},
    };
    for (const TCase& c : cases) {
        ASSERT_FALSE(c.job.empty());
        const TAnswer a = Ask(program.port, "OPTIMIZE " + c.job, false);
        ASSERT_EQ(a.lines.size(), 1u) << c.job;
        EXPECT_NE(a.lines[0].find(c.diagnostics), std::string::npos) << a.lines[0].substr(0, 400);
        // The other lines are planned.
        EXPECT_NE(a.lines[0].find("PALLET-EU"), std::string::npos) << a.lines[0].substr(0, 400);
        EXPECT_EQ(a.lines[0].find("Error"), std::string::npos) << a.lines[0].substr(0, 400);
    }
    program.Die();
}

// An option that takes a file, given without it, is answered with its form and exit code 2, never
// called unknown nor given the next option as its file.
TEST(OperatorProcess, AnOptionWithoutItsFileIsToldItsForm) {
    struct TCase {
        std::vector<std::string> args;
        const char* said;
    };
    const TCase cases[] = {
        {{"--prepare-job"}, "trevalo: --prepare-job needs a file: trevalo --prepare-job JOB [--static FILE] (see --help)"},
        {{"--prepare-job", "--static", "master.xml"},
         "trevalo: --prepare-job needs a file: trevalo --prepare-job JOB [--static FILE] (see --help)"},
        {{"--prepare-job", "job.xml", "--static"},
         "trevalo: --static needs a file: trevalo --prepare-job JOB --static FILE (see --help)"},
        {{"--dump-json"}, "trevalo: --dump-json needs a file: trevalo --dump-json FILE (see --help)"},
    };
    for (const TCase& c : cases) {
        TServerFolders scratch;
        std::vector<std::string> argv{TRV_TREVALO_EXE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const pid_t pid = SpawnProgram(argv, scratch.Path("out.txt"));
        bool ended = false;
        EXPECT_EQ(WaitForExitOf(pid, 120s, ended), 2) << c.said;
        if (!ended) KillAndReap(pid);
        EXPECT_EQ(scratch.Read("out.txt"), std::string(c.said) + "\n");
    }
}

// A file option given a folder, a device or no file at all names the path and what it is, and
// exits 2, as a missing file does; reading a folder as a document ended the program with an abort.
TEST(OperatorProcess, AFileOptionGivenNoFileSaysWhatItIs) {
    TServerFolders scratch;
    const std::string folder = scratch.Path("a-folder");
    std::filesystem::create_directories(folder);
    const std::string missing = scratch.Path("no-such-file.json");
    const std::string job = kExamples + "/jobs/small_job.xml";
    struct TCase {
        std::vector<std::string> args;
        std::string said;
    };
    const TCase cases[] = {
        {{"--dump-json", folder}, "--dump-json " + folder + " is a folder, not a file (" + folder + ")"},
        {{"--dump-xml", folder}, "--dump-xml " + folder + " is a folder, not a file (" + folder + ")"},
        {{"--prepare-job", folder}, "--prepare-job " + folder + " is a folder, not a file (" + folder + ")"},
        {{"--prepare-job", job, "--static", folder}, "--static " + folder + " is a folder, not a file (" + folder + ")"},
        {{"--dump-json", missing}, "--dump-json " + missing + " does not exist (" + missing + ")"},
        {{"--dump-xml", "/dev/null"}, "--dump-xml /dev/null is not a file (/dev/null)"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> argv{TRV_TREVALO_EXE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const pid_t pid = SpawnProgram(argv, scratch.Path("out.txt"));
        bool ended = false;
        EXPECT_EQ(WaitForExitOf(pid, 120s, ended), 2) << c.said;
        if (!ended) KillAndReap(pid);
        EXPECT_EQ(scratch.Read("out.txt"), "trevalo: " + c.said + "\n");
    }
}

// --prepare-job reads its master data by the file's kind, as the server does: with the JSON
// example master data every product and container of the job is known (an unknown one is an "E:"
// line and exit 1), and a run on the built-in settings says nothing of a settings file.
TEST(OperatorProcess, PrepareJobReadsJsonMasterDataAsJson) {
    TServerFolders scratch;
    for (const char* master : {"/data/master.xml", "/data/master.json"}) {
        const pid_t pid = SpawnProgram({TRV_TREVALO_EXE, "--prepare-job", kExamples + "/jobs/small_job.xml", "--static",
                                        kExamples + master},
                                       scratch.Path("out.txt"));
        bool ended = false;
        const std::string out = [&] {
            EXPECT_EQ(WaitForExitOf(pid, 120s, ended), 0) << master;
            return scratch.Read("out.txt");
        }();
        if (!ended) KillAndReap(pid);
        EXPECT_NE(out.find("# stage 1\n"), std::string::npos) << out;
        for (const char* unwanted : {"settings file", "E: ", "W: ", "well-formed"})
            EXPECT_EQ(out.find(unwanted), std::string::npos) << master << ": " << unwanted << "\n" << out;
    }
}

// A listen address that is no address ends the start with exit code 2, naming the setting and its
// value as every other bad setting does, before anything is claimed.
TEST(OperatorProcess, ATcpAddressThatIsNoAddressEndsTheStartWithExit2) {
    for (const char* address : {"1.2.3.4.5", "no such host"}) {
        TServerFolders scratch;
        scratch.Write("trevalo.ini", "[Data]\nInputFolder=" + scratch.Dir("input") + "\nOriginalDataFolder=" +
                                         scratch.Dir("done") + "\nOutputFolder=" + scratch.Dir("out") +
                                         "\n[TCP]\nAddress=" + address + "\nPort=" + std::to_string(FreeLoopbackPort()) +
                                         "\n");
        scratch.Write("input/small_job.xml", ReadFile(kExamples + "/jobs/small_job.xml"));
        const pid_t pid = SpawnTrevalo(scratch.Ini(), scratch.Path("console.txt"));
        bool ended = false;
        EXPECT_EQ(WaitForExitOf(pid, 120s, ended), 2) << address;
        if (!ended) KillAndReap(pid);
        const std::string console = scratch.Read("console.txt");
        EXPECT_NE(console.find("the setting TCP.Address=" + std::string(address) + " is not an address"),
                  std::string::npos)
            << console;
        EXPECT_EQ(console.find("Address family not supported"), std::string::npos) << console;
        EXPECT_TRUE(scratch.Exists("input/small_job.xml")) << address;
        EXPECT_FALSE(scratch.Exists("done/small_job_xml.done")) << address;
    }
}

// A picture and reports that cannot be written: each is an error line, none is announced as saved,
// and the job is answered.
TEST(OperatorProcess, AFailingPictureOrReportIsAnErrorAndNeverSaved) {
    const uint16_t port = FreeLoopbackPort();
    TProgram program(port, "StaticDataFile=" + kExamples + "/data/master.xml",
                     "[Graphics]\nCreateLoadImage=1\nImageFolder={root}blocked/img\n[Reports]\nLoadPlan=1\n"
                     "DiagramDetails=1\n");
    program.folders.Write("blocked", "a file where the image folder's parent should be");
    program.Start();
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.Serving()) << program.Console();
    const TAnswer a = Ask(port, "OPTIMIZE " + OneLine(ReadFile(kExamples + "/jobs/small_job.xml")), false);
    ASSERT_TRUE(a.dotted);
    ASSERT_FALSE(a.lines.empty());
    EXPECT_NE(a.lines[0].find("<vexlo"), std::string::npos) << a.lines[0];
    program.Die();
    const std::string log = program.Log();
    // Each an error line (a worker's lines start with its thread).
    for (const char* error :
         {"Error generating Load Plan for ", "Error generating Load Plan Report for (", "Error generating D+D report: "}) {
        const std::size_t at = log.find(error);
        ASSERT_NE(at, std::string::npos) << error << "\n" << log;
        const std::size_t start = log.rfind('\n', at) + 1;
        EXPECT_NE(log.substr(start, at - start).find("-E-"), std::string::npos) << log.substr(start, at - start + 60);
    }
    for (const char* saved : {"Load Plan saved (", "Load Plan Report saved (", "Diagram + Details Report saved ("})
        EXPECT_EQ(log.find(saved), std::string::npos) << saved << "\n" << log;
}

// --print-settings lists the keys kept outside the settings' properties too.
TEST(OperatorProcess, PrintSettingsListsGraphicsAndCustomOutputKeys) {
    TServerFolders scratch("[CustomOutput]\nFileAction=append\nColumn1=abc\n");
    const pid_t pid = SpawnProgram({TRV_TREVALO_EXE, "-ini", scratch.Ini(), "--print-settings"}, scratch.Path("out.txt"));
    bool ended = false;
    EXPECT_EQ(WaitForExitOf(pid, 120s, ended), 0);
    if (!ended) KillAndReap(pid);
    const std::string out = scratch.Read("out.txt");
    for (const std::string& line : {"Graphics.ImageFolder=" + scratch.Dir("img"), std::string("Graphics.Width=640"),
                                   std::string("Graphics.View=DEFAULT"), std::string("CustomOutput.Column1=abc"),
                                   std::string("CustomOutput.FileAction=append"), std::string("Port=10101")})
        EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\n" << out;
}

// UPDATE is answered OK only where a JSON master-data file takes it; every failure carries
// {"trevalo":"Failed","reason":...} in its block, also without code lines.
TEST(OperatorReplies, UpdateFailsWhereNothingCanTakeIt) {
    const uint16_t port = FreeLoopbackPort();
    TProgram program(port, "StaticDataFile=" + kExamples + "/data/master.xml\nStaticProductFile={root}products.xml\n"
                           "StaticCustomerFile={root}customers.json\n");
    program.folders.Write("products.xml", "<vexlo/>");
    program.folders.Write("customers.json", "{\"vexlo\":{}}");
    program.Start();
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.Serving()) << program.Console();
    const auto failed = [](const std::string& reason) {
        return std::vector<std::string>{"{\"trevalo\":\"Failed\",\"reason\":\"" + reason + "\"}", ""};
    };
    struct TCase {
        std::string update;
        std::vector<std::string> block;
    };
    const TCase cases[] = {
        {R"({"vexlo":{"products":{"product":[{"productid":"P1"}]}}})",
         failed("Data.StaticProductFile " + program.folders.Path("products.xml") +
                " is not a JSON file: products cannot be merged into it")},
        {R"({"vexlo":{"containers":{"container":[{"containerid":"C1"}]}}})",
         failed("no Data.StaticContainerFile is set: containers cannot be merged")},
        {"not a document", failed("not a JSON document: ")},
        {R"({"product":[{"productid":"P1"}]})",
         failed(R"(a JSON document without a \"vexlo\" object: each collection stands under \"vexlo\" and its plural, )"
                R"(as {\"vexlo\":{\"products\":{\"product\":[...]}}})")},
        {"<vexlo><products/></vexlo>", failed("an update is a JSON document")},
        {R"({"vexlo":{"brenncustomers":{"brenncustomer":[{"customernumber":"K1"}]}}})", {"{\"trevalo\":\"OK\"}", ""}},
        // A record without its id could never be named again: refused before any file is looked at.
        {R"({"vexlo":{"products":{"product":[{"length":1}]}}})",
         failed(R"(an item of \"products\" has no \"productid\")")},
        {R"({"vexlo":{"containers":{"container":[{"containerid":""}]}}})",
         failed(R"(an item of \"containers\" has no \"containerid\")")},
    };
    for (const TCase& c : cases) {
        const TAnswer a = Ask(port, "UPDATE " + c.update, false);
        EXPECT_TRUE(a.dotted) << c.update;
        // After "not a JSON document: " the parser's own words: only the start is compared.
        const std::string& want = c.block.front();
        if (want.ends_with(": \"}") && a.lines.size() == 2) {
            EXPECT_TRUE(a.lines[0].starts_with(want.substr(0, want.size() - 2))) << a.lines[0];
            EXPECT_EQ(a.lines[1], "");
        } else {
            EXPECT_EQ(a.lines, c.block) << c.update;
        }
    }
    program.Die();
}

// A server whose product master data is a JSON file that UPDATE merges into, empty at the start.
class UpdateSite : public ::testing::Test {
protected:
    void SetUp() override {
        program.folders.Write("products.json", R"({"vexlo":{"products":{"product":[]}}})");
        program.Start();
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(program.Serving()) << program.Console();
    }
    std::string Stored() const { return program.folders.Read("products.json"); }

    const uint16_t port = FreeLoopbackPort();
    TProgram program{port, "StaticDataFile=" + kExamples + "/data/master.xml\nStaticProductFile={root}products.json\n"};
};

// Text is UTF-8 end to end over TCP: ids of two-, three- and four-byte characters sent in an UPDATE
// are stored as they were sent, found by VALIDATE, and come back whole in the answers to XML and
// JSON jobs that name them.
TEST_F(UpdateSite, NonAsciiTextKeepsItsCharactersInTheMasterDataAndTheAnswers) {
    const std::string ids[] = {"K\xC3\xA4se", "\xC3\x98 40 r\xC3\xB8r", "\xE7\xAE\xB1", "\xF0\x9F\x93\xA6-parcel"};
    std::string products;
    for (const std::string& id : ids)
        products += std::string(products.empty() ? "" : ",") + R"({"productid":")" + id +
                    R"(","length":40,"width":30,"height":25,"weight":6})";
    EXPECT_EQ(Ask(port, R"(UPDATE {"vexlo":{"products":{"product":[)" + products + "]}}}", false).lines,
              (std::vector<std::string>{"{\"trevalo\":\"OK\"}", ""}));
    // Stored as sent, once merged.
    ASSERT_TRUE(WaitUntil([&] { return Stored().find(ids[3]) != std::string::npos; }, 120s)) << Stored();
    const std::string stored = Stored();
    for (const std::string& id : ids) EXPECT_NE(stored.find("\"" + id + "\""), std::string::npos) << id << "\n" << stored;
    EXPECT_EQ(stored.find("\xEF\xBF\xBD"), std::string::npos) << stored;
    for (const std::string& id : ids) {
        const auto found = [&] {
            const TAnswer a = Ask(port, "VALIDATE product \"" + id + "\"", false);
            return a.lines.size() == 1 && a.lines[0].find("id=\"" + id + "\"") != std::string::npos &&
                   a.lines[0].find("status=\"OK\"") != std::string::npos;
        };
        EXPECT_TRUE(WaitUntil(found, 120s)) << id;
    }
    std::string xmlLines, jsonLines;
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i + 1);
        xmlLines += R"(<producttoload loadid="L-K)" "\xC3\xA4" R"(se" stage="1" autoid=")" + n + R"(" productid=")" +
                    ids[i] + R"(" quantity="2"/>)";
        jsonLines += std::string(i == 0 ? "" : ",") + R"({"loadid":"L-K)" "\xC3\xA4" R"(se","stage":1,"autoid":)" + n +
                     R"(,"productid":")" + ids[i] + R"(","quantity":2})";
    }
    const std::string xml = R"(<vexlo><loads><load loadid="L-K)" "\xC3\xA4" R"(se" numstages="1" threadmask="1"/></loads>)"
                            R"(<containerstoload><containertoload loadid="L-K)" "\xC3\xA4"
                            R"(se" stage="1" containerid="TRAILER-1360" containernum="1" sequence="1"/>)"
                            "</containerstoload><productstoload>" + xmlLines + "</productstoload></vexlo>";
    const std::string json = R"({"vexlo":{"loads":{"load":[{"loadid":"L-K)" "\xC3\xA4" R"(se","numstages":1,"threadmask":1}]},)"
                             R"("containerstoload":{"containertoload":[{"loadid":"L-K)" "\xC3\xA4"
                             R"(se","stage":1,"containerid":"TRAILER-1360","containernum":1,"sequence":1}]},)"
                             R"("productstoload":{"producttoload":[)" + jsonLines + "]}}}";
    for (const std::string& job : {xml, json}) {
        const TAnswer a = Ask(port, "OPTIMIZE " + job, false);
        ASSERT_EQ(a.lines.size(), 1u) << job;
        const std::string& answer = a.lines[0];
        EXPECT_NE(answer.find("L-K\xC3\xA4se"), std::string::npos) << answer.substr(0, 600);
        for (const std::string& id : ids) EXPECT_NE(answer.find(id), std::string::npos) << id << "\n" << answer.substr(0, 600);
        EXPECT_EQ(answer.find("\xEF\xBF\xBD"), std::string::npos) << answer.substr(0, 600);
        EXPECT_EQ(answer.find("unloaded"), std::string::npos) << answer.substr(0, 600);
    }
    program.Die();
}

// An UPDATE item the master data cannot hold is named in a Failed answer and not stored; the other
// items of the same update are stored.
TEST_F(UpdateSite, AnUpdateItemOutOfRangeIsRefusedAndTheOthersStored) {
    const TAnswer a = Ask(port,
                          R"(UPDATE {"vexlo":{"products":{"product":[{"productid":"BIG","length":1e400,"width":1,)"
                          R"("height":1,"weight":1},{"productid":"FINE","length":40,"width":30,"height":25,"weight":6}]}}})",
                          false);
    EXPECT_EQ(a.lines, (std::vector<std::string>{
                           R"({"trevalo":"Failed","reason":"not taken: product \"BIG\": \"length\" is 1e400, not a )"
                           R"(number; the other items are merged"})",
                           ""}));
    const auto status = [&](const char* id) {
        const TAnswer v = Ask(port, std::string("VALIDATE product ") + id, false);
        return v.lines.empty() ? std::string() : v.lines[0];
    };
    EXPECT_TRUE(WaitUntil([&] { return status("FINE").find("status=\"OK\"") != std::string::npos; }, 120s))
        << program.Log();
    EXPECT_NE(status("BIG").find("Not found"), std::string::npos) << status("BIG");
    const std::string stored = Stored();
    EXPECT_NE(stored.find("\"FINE\""), std::string::npos) << stored;
    EXPECT_EQ(stored.find("BIG"), std::string::npos) << stored;
    program.Die();
}

// CLEAR empties the master data; RELOAD reads every file again, changed or not.
TEST(OperatorReplies, ReloadAfterClearReadsTheFilesAgain) {
    const uint16_t port = FreeLoopbackPort();
    TProgram program(port, "StaticDataFile=" + kExamples + "/data/master.xml");
    program.Start();
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.Serving()) << program.Console();
    const auto found = [&] {
        const TAnswer a = Ask(port, "VALIDATE container TRAILER-1360", false);
        return !a.lines.empty() && a.lines[0].find("status=\"OK\"") != std::string::npos;
    };
    ASSERT_TRUE(WaitUntil(found, 120s));
    ASSERT_EQ(Ask(port, "CLEAR", true).lines, std::vector<std::string>{"200 <trevalo reply=\"OK\"/>"});
    EXPECT_FALSE(found());
    EXPECT_EQ(Ask(port, "RELOAD", false).lines, std::vector<std::string>{"<trevalo reply=\"OK\"/>"});
    EXPECT_TRUE(WaitUntil(found, 120s)) << program.Log();
    program.Die();
    const std::string log = program.Log();
    EXPECT_NE(log.find("Reload after a clear: every master-data file is read again"), std::string::npos);
    EXPECT_EQ(log.find("nothing to reload"), std::string::npos);
}

// RELOAD answers with the outcome of the reload it asked for: a changed master-data file that
// does not read is named with the parser's reason, and the master data in memory stays.
TEST(OperatorReplies, ReloadAnswersWithTheReloadsOutcome) {
    const uint16_t port = FreeLoopbackPort();
    TProgram program(port, "StaticDataFile={root}master.xml\nStaticProductFile={root}products.json\n");
    const std::string master = ReadFile(kExamples + "/data/master.xml");
    program.folders.Write("master.xml", master);
    program.folders.Write("products.json", R"({"vexlo":{}})");
    program.Start();
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.Serving()) << program.Console();
    const auto found = [&] {
        const TAnswer a = Ask(port, "VALIDATE container TRAILER-1360", false);
        return !a.lines.empty() && a.lines[0].find("status=\"OK\"") != std::string::npos;
    };
    ASSERT_TRUE(WaitUntil(found, 120s));
    const std::string failed = "<trevalo reply=\"Failed\" reason=\"Static data file ";
    struct TCase {
        const char* file;  // rewritten with text (newer than loaded); null: nothing changes
        std::string text;
        std::vector<std::string> answer;  // the start of each line
    };
    const TCase cases[] = {
        {nullptr, "", {"<trevalo reply=\"OK\"/>"}},
        // Over lines: the log names the place the answer names, in the file as it stands.
        {"master.xml", "<vexlo>\r\n  <containers>\r\n  </vexlo>\n",
         {failed + program.folders.Path("master.xml") + " (Data.StaticDataFile) is not well-formed XML ("}},
        {"products.json", R"({"vexlo":)",
         {failed + program.folders.Path("products.json") + " (Data.StaticProductFile) is not well-formed JSON ("}},
        {"master.xml", master, {"<trevalo reply=\"OK\"/>"}},
    };
    int step = 0;
    for (const TCase& c : cases) {
        if (c.file != nullptr) {
            program.folders.Write(c.file, c.text);
            // Newer than anything loaded, whatever the clock's grain.
            std::filesystem::last_write_time(program.folders.Path(c.file),
                                             std::filesystem::file_time_type::clock::now() + std::chrono::minutes(++step));
        }
        const TAnswer a = Ask(port, "RELOAD", false);
        EXPECT_TRUE(a.dotted) << c.text;
        ASSERT_EQ(a.lines.size(), c.answer.size()) << c.text;
        for (std::size_t i = 0; i < a.lines.size(); ++i) EXPECT_TRUE(a.lines[i].starts_with(c.answer[i])) << a.lines[i];
        // A file that does not read takes nothing away from what is loaded.
        EXPECT_TRUE(found()) << c.text;
    }
    program.Die();
    const std::string log = program.Log();
    EXPECT_NE(log.find("(Data.StaticDataFile) is not well-formed XML"), std::string::npos);
    // Every line on the broken file gives the offset of "</vexlo>" in it.
    const std::string offset = " at offset " + std::to_string(std::string("<vexlo>\r\n  <containers>\r\n  </").size());
    std::size_t lines = 0;
    for (std::size_t at = log.find(" at offset "); at != std::string::npos; at = log.find(" at offset ", at + 1), ++lines)
        EXPECT_EQ(log.compare(at, offset.size(), offset), 0) << log.substr(at, 40);
    EXPECT_GE(lines, 2u) << log;
}

// The log of the program once it has planned the small example job over TCP and been stopped.
std::string LogOfTheSmallJob(TProgram& program) {
    program.Start();
    EXPECT_GT(program.pid, 0);
    EXPECT_TRUE(program.Serving()) << program.Console();
    const TAnswer a =
        Ask(program.port, "OPTIMIZE " + OneLine(ReadFile(kExamples + "/jobs/small_job.xml")), false);
    EXPECT_TRUE(a.dotted);
    program.Die();
    return program.Log();
}

// Settings that leave every picture out (of three views) and a format the server does not write:
// each is said, and nothing is announced as saved that was not written. (A label size past its bound ends the start.)
TEST(OperatorReplies, PicturesLeftOutByTheSettingsAreNeverSaved) {
    TProgram program(FreeLoopbackPort(), "StaticDataFile=" + kExamples + "/data/master.xml",
                     "[Graphics]\nCreateLoadImage=1\nMinBoxCount=100000\nFormat=png\nView=DEFAULT,TOP,LEFT\n");
    const std::string log = LogOfTheSmallJob(program);
    EXPECT_EQ(log.find("Load Plan saved ("), std::string::npos) << log;
    // The job loads one container: counted once, not once per view.
    EXPECT_NE(log.find(": 1 container(s) left out by Graphics.MinBoxCount=100000 and Graphics.ContainerUtilizationPerc=0"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("WARNING: setting [Graphics] Format=png is not a picture format of this server"),
              std::string::npos);
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(program.folders.Path("img"), ec))
        EXPECT_TRUE(e.path().extension() != ".jpg" && e.path().extension() != ".bmp") << "written: " << e.path();
}

// Settings that let no picture be drawn are said once at the start; a job then draws nothing, logs
// nothing of pictures and leaves no owner note. The pdf format draws its default view whatever the
// views named, so PRISM alone is no fault there.
TEST(OperatorReplies, SettingsThatDrawNoPictureAreSaidOnceNotPerJob) {
    struct TCase {
        const char* graphics;
        const char* warning;  // at the start; nullptr: pictures are drawn
    };
    const TCase cases[] = {
        {"View=PRISM\n", "View=PRISM names only PRISM, which this server does not draw: no load-plan picture is drawn"},
        {"Format=pdf\nSplitLoadingSteps=1\n", "Format=pdf and SplitLoadingSteps=1 keep no step pictures"},
        {"Format=pdf\nView=PRISM\n", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.graphics);
        TProgram program(FreeLoopbackPort(), "StaticDataFile=" + kExamples + "/data/master.xml",
                         std::string("[Graphics]\nCreateLoadImage=1\n") + c.graphics);
        const std::string log = LogOfTheSmallJob(program);
        std::vector<std::string> written;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(program.folders.Path("img"), ec))
            written.push_back(e.path().filename().string());
        if (c.warning != nullptr) {
            EXPECT_NE(log.find(std::string("-W-WARNING: setting") + (c.warning[0] == 'F' ? "s" : "") +
                               " [Graphics] " + c.warning),
                      std::string::npos)
                << log;
            EXPECT_EQ(log.find("Load Plan"), std::string::npos) << log;
            EXPECT_TRUE(written.empty()) << written.front();
        } else {
            EXPECT_EQ(log.find("no load-plan picture is drawn"), std::string::npos) << log;
            EXPECT_NE(log.find("Load Plan saved ("), std::string::npos) << log;
            EXPECT_TRUE(std::any_of(written.begin(), written.end(),
                                    [](const std::string& n) { return n.ends_with(".jpg"); }))
                << log;
        }
    }
}

// A word setting given a value it does not know (a feature code none of its parts tests) is said
// at the start, with what is done instead.
TEST(OperatorReplies, UnknownWordsInTheSettingsAreSaidAtTheStart) {
    const uint16_t port = FreeLoopbackPort();
    TProgram program(port, "StaticDataFile=" + kExamples + "/data/master.xml",
                     "[Graphics]\nView=SIDE\nIDField=colour\n[CustomOutput]\nFileAction=appnd\n[Options]\n"
                     "FeatureCode=022 NOSUCHCODE\n");
    program.Start();
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.Serving()) << program.Console();
    program.Die();
    const std::string log = program.Log();
    for (const char* warning :
         {"-W-WARNING: setting [Graphics] View=SIDE names no view of this server (DEFAULT, TOP, LEFT, RIGHT, 135, 225, "
          "315, PRISM): no load-plan picture is drawn",
          "-W-WARNING: setting [Graphics] IDField=colour is not a product field the labels show",
          "-W-WARNING: setting [CustomOutput] FileAction=appnd is neither new nor append",
          "-W-WARNING: setting [Options] FeatureCode=022 NOSUCHCODE: NOSUCHCODE is no feature code of this server: it "
          "switches nothing"})
        EXPECT_NE(log.find(warning), std::string::npos) << warning << "\n" << log;
}

// A view list that names only PRISM, which draws nothing here, is said at the start like one that
// names no view; FileAction is taken only as written ("APPEND" is warned about and written as new);
// --version gives the same four-part version the answers carry.
TEST(OperatorReplies, SettingsWordsAndTheVersionReadAsAnswersShowThem) {
    const uint16_t port = FreeLoopbackPort();
    TProgram program(port, "StaticDataFile=" + kExamples + "/data/master.xml",
                     "[Graphics]\nView=PRISM\n[CustomOutput]\nFileAction=APPEND\n");
    program.Start();
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.Serving()) << program.Console();
    program.Die();
    const std::string log = program.Log();
    EXPECT_NE(log.find("-W-WARNING: setting [Graphics] View=PRISM names only PRISM, which this server does not draw: "
                       "no load-plan picture is drawn"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("-W-WARNING: setting [CustomOutput] FileAction=APPEND is neither new nor append"),
              std::string::npos)
        << log;

    TServerFolders scratch("");
    const pid_t pid = SpawnProgram({TRV_TREVALO_EXE, "--version"}, scratch.Path("version.txt"));
    bool ended = false;
    EXPECT_EQ(WaitForExitOf(pid, 120s, ended), 0);
    if (!ended) KillAndReap(pid);
    const std::string version = scratch.Read("version.txt");
    int parts = 0;
    for (char c : version) parts += c == '.';
    EXPECT_EQ(parts, 3) << version;
    EXPECT_EQ(version.rfind("trevalo ", 0), 0u) << version;
}

// --print-settings: the settings file's own Section.Key names with the values in use; only secrets
// masked (a custom output's search tokens are not secrets); no run-time fields.
TEST(OperatorReplies, PrintSettingsShowsTheFilesOwnNamesAndMasksOnlySecrets) {
    TServerFolders scratch(
        "[CustomOutput]\nFileAction=append\nToken1=abc\n[SQLServer]\nPassword=sql-Secret-1\n[VoicePick]\n"
        "ClientSecret=vp-Secret-2\nEndPoint=https://mule:url-Secret-3@mule.example/vp\n[LocusDURB]\n"
        "Username=robot\nPassword=locus-Secret-4\n[Graphics]\nLabelSize=9\nCreateLoadImageFromTCP=1\nView=DEFAULT,TOP\n"
        "[Reports]\nLoadPlan=1\n");
    const pid_t pid = SpawnProgram({TRV_TREVALO_EXE, "-ini", scratch.Ini(), "--print-settings"}, scratch.Path("out.txt"));
    bool ended = false;
    EXPECT_EQ(WaitForExitOf(pid, 120s, ended), 0);
    if (!ended) KillAndReap(pid);
    const std::string out = scratch.Read("out.txt");
    for (const std::string& line :
         {std::string("Data.OutputFormat=auto"), std::string("TCP.Port=10101"), "Graphics.ImageFolder=" + scratch.Dir("img"),
          std::string("Graphics.LabelSize=9"), std::string("Graphics.CreateLoadImage=0"),
          // Each key as given, the views in the setting's order, and sections whose keys are all empty.
          std::string("Graphics.CreateLoadImageFromTCP=1"), std::string("Graphics.View=DEFAULT,TOP"),
          std::string("LocusVORQ.LoginURL="), std::string("LocusVORQ.Password="),
          std::string("Reports.LoadPlan=1"), std::string("CustomOutput.FileAction=append"),
          std::string("CustomOutput.Token1=abc"), std::string("SQLServer.Password=********"),
          std::string("VoicePick.ClientSecret=********"), std::string("VoicePick.EndPoint=https://********@mule.example/vp"),
          std::string("LocusDURB.Username=robot"), std::string("LocusDURB.Password=********")})
        EXPECT_NE(out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << out;
    for (const char* absent : {"createImage", "DoLoadPlanReport", "OutputFormat=3", "currentFilename", "IniFileName",
                               "FileDateTime", "Secret-", "LocusEndpoint."})
        EXPECT_EQ(out.find(absent), std::string::npos) << absent << "\n" << out;
    // Every line is Section.Key=value.
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t dot = line.find('.'), eq = line.find('=');
        EXPECT_TRUE(dot != std::string::npos && dot > 0 && eq != std::string::npos && dot < eq) << line;
    }
}

}  // namespace
}  // namespace trv::test
