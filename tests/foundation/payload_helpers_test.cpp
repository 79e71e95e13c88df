/*
 * Checks the helpers that recognise, clean and describe job documents, along with file, colour,
 * Base64, regex and tracing helpers. Most tests run a table of inputs through one function and
 * compare the result, naming the row on failure. DetectPayloadType gets the widest table, since
 * both the kind and the exact payload text matter. Some tests touch state outside themselves: the
 * process-wide logger, the random colour sequence, the shared tracing instance and a temporary
 * file. They restore, reseed or remove it, and that order has to be kept when they are changed.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "foundation/helpers.hpp"
#include "foundation/payload.hpp"
#include "foundation/pcre_regex.hpp"

namespace trv {
namespace {

// Red sits in the lowest byte and blue in the highest, so Rgb(0, 255, 0) is 65280. Components are
// not masked: one above 255 would spill into the next colour.
constexpr TColour Rgb(int r, int g, int b) { return r + g * 256 + b * 65536; }

// --- document kinds ---

struct TDetectCase {
    const char* name;
    std::string text;
    TPayloadType kind;
    std::string payload;  // with strip set
};

TEST(DetectPayloadType, KindsAndPayloads) {
    // Where a line does not start as a document, text around the job is tolerated: "xx <vexlo
    // a=\"1\">...</vexlo> tail" is XML and loses only the tail. Where it starts with the root
    // itself, as in "<vexlo>a</vexlo> b", text behind it makes the whole unknown. The payload of
    // an unknown text is the input without line ends and byte-order marks, so two CSV lines run
    // together.
    const std::vector<TDetectCase> cases = {
        {"one-line xml", "<?xml version=\"1.0\"?><vexlo><load id=\"1\"/></vexlo>", JP_XML,
         "<?xml version=\"1.0\"?><vexlo><load id=\"1\"/></vexlo>"},
        {"xml embedded on a later line, text before it kept", "OPTIMIZE 42\r\nxx <vexlo a=\"1\"><b/></vexlo> tail\r\nmore",
         JP_XML, "xx <vexlo a=\"1\"><b/></vexlo>"},
        // An XML document is one document: a second root, or text behind the first, is no job.
        {"two roots on one line are no job", "<vexlo>a</vexlo><vexlo>b</vexlo>", JP_UNKNOWN,
         "<vexlo>a</vexlo><vexlo>b</vexlo>"},
        {"text behind an xml job", "<vexlo>a</vexlo> b", JP_UNKNOWN, "<vexlo>a</vexlo> b"},
        {"xml job on a line after other markup", "<a/>\n<vexlo>a</vexlo>", JP_UNKNOWN, "<a/><vexlo>a</vexlo>"},
        {"comments and instructions behind an xml job", "<vexlo>a</vexlo> <!-- c --><?pi x?> ", JP_XML,
         "<vexlo>a</vexlo>"},
        // An empty root is a document: its reader says what it lacks.
        {"empty-element root is xml", "<vexlo/>", JP_XML, "<vexlo/>"},
        {"empty-element root with attributes is xml", " <vexlo a=\"1\" />", JP_XML, " <vexlo a=\"1\" />"},
        {"empty-element root then a second root is no job", "<vexlo/><vexlo/>", JP_UNKNOWN, "<vexlo/><vexlo/>"},
        {"a longer name is no vexlo root", "<vexlox/>", JP_UNKNOWN, "<vexlox/>"},
        {"xml spread over lines is not recognised", "<vexlo>\r\n<load/>\r\n</vexlo>", JP_UNKNOWN,
         "<vexlo><load/></vexlo>"},
        {"json up to the last brace of the line", "x{\"vexlo\":{\"load\":{}}} }tail\nnext}", JP_JSON,
         "x{\"vexlo\":{\"load\":{}}} }"},
        {"json with vexlo wins over OrderJob", "{\"OrderJob\":{},\"vexlo\":{}}", JP_JSON,
         "{\"OrderJob\":{},\"vexlo\":{}}"},
        {"OrderJob without vexlo is a Locus job", "{\"OrderJob\":{\"id\":\"7\"}}", JP_LOCUS,
         "{\"OrderJob\":{\"id\":\"7\"}}"},
        {"json key needs its quotes", "{vexlo:1}", JP_UNKNOWN, "{vexlo:1}"},
        {"xml on a later line after json text", "x {\"vexlo\":1}\n<vexlo></vexlo>", JP_XML, "<vexlo></vexlo>"},
        // The first character decides: the document is what it starts as. The blanks before it on
        // its line stay, as an XML job's do, so that a reader's columns count alike.
        {"json whose notes hold an xml job", " {\"vexlo\":{\"loads\":[{\"notes\":\"<vexlo><a/></vexlo>\"}]}} ", JP_JSON,
         " {\"vexlo\":{\"loads\":[{\"notes\":\"<vexlo><a/></vexlo>\"}]}}"},
        {"json first, xml on a later line", "{\"vexlo\":1}\n<vexlo></vexlo>", JP_JSON, "{\"vexlo\":1}"},
        {"root array is json, brackets kept", "\xEF\xBB\xBF\t[{\"vexlo\":{}},{\"x\":1}]", JP_JSON,
         "\t[{\"vexlo\":{}},{\"x\":1}]"},
        {"json on a later line keeps its line's blanks only", "\n  \r\n \t{\"vexlo\":{}}", JP_JSON, " \t{\"vexlo\":{}}"},
        {"text behind a json job", "{\"vexlo\":{}} tail", JP_UNKNOWN, "{\"vexlo\":{}} tail"},
        {"json job not closed by its bracket", "{\"vexlo\":[1]", JP_UNKNOWN, "{\"vexlo\":[1]"},
        {"xml first, json inside it", "<vexlo n='{\"vexlo\":1}'/>", JP_XML, "<vexlo n='{\"vexlo\":1}'/>"},
        {"csv text is unknown and stripped", "a;b;c\r\n1;2;3\r\n", JP_UNKNOWN, "a;b;c1;2;3"},
        {"empty text", "", JP_UNKNOWN, ""},
    };
    for (const TDetectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand so that a call which leaves the output untouched fails the comparison.
        std::string payload = "old";
        EXPECT_EQ(DetectPayloadType(c.text, true, payload), c.kind);
        EXPECT_EQ(payload, c.payload);
        std::string unstripped = "old";
        EXPECT_EQ(DetectPayloadType(c.text, false, unstripped), c.kind);
        // Stripping matters only for an unknown kind: with it off the payload comes back empty,
        // while a recognised job yields the same payload either way.
        EXPECT_EQ(unstripped, c.kind == JP_UNKNOWN ? std::string() : c.payload);
    }
}

TEST(DetectPayloadType, Utf8LettersSurviveAndByteOrderMarksGo) {
    // ÿ, » and ！ hold the bytes 0xBF, 0xBB and 0xEF that also make up byte-order marks.
    const std::string letters = "Zürich ÿ » ï Ł 東京！";
    std::string payload;
    const std::string xml = "\xEF\xBB\xBF<vexlo><p d=\"" + letters + "\"/></vexlo>";
    EXPECT_EQ(DetectPayloadType(xml, true, payload), JP_XML);
    // The XML payload equals the input, leading mark included; the JSON array row above loses its
    // mark.
    EXPECT_EQ(payload, xml);

    // Both marks go, the one at the start and the one opening the second line, while the same byte
    // values inside letters stay.
    EXPECT_EQ(DetectPayloadType("\xEF\xBB\xBF" + letters + "\r\n\xEF\xBB\xBF;x", true, payload), JP_UNKNOWN);
    EXPECT_EQ(payload, letters + ";x");

    // UTF-16 text of plain letters reads as those letters once marks and NULs are gone.
    const std::string utf16le("\xFF\xFE" "a\0b\0\r\0\n\0", 10);
    EXPECT_EQ(StripPayload(utf16le), "ab");
    // The length is given because the text holds NUL bytes; built from the literal alone, the
    // string would end at the first one.
    const std::string utf16be("\xFE\xFF\0a\0b", 6);
    EXPECT_EQ(StripPayload(utf16be), "ab");
}

// Unlike StripPayload, which just drops marks and NULs, this decodes the 16-bit units, so letters
// outside ASCII come out right.
TEST(Utf16TextToUtf8, MarkedTextBecomesUtf8) {
    struct TCase {
        const char* name;
        std::string in;
        bool converted;
        std::string out;
    };
    // In the first row the bytes 3D D8 00 DE are the units D83D and DE00, a surrogate pair for
    // U+1F600, written as the four bytes F0 9F 98 80. A high surrogate without its partner, or a
    // single byte left at the end, becomes the replacement character EF BF BD.
    const TCase cases[] = {
        {"little-endian, a letter past U+FFFF as two units", std::string("\xFF\xFE" "Z\0\xFC\0\x71\x67\x3D\xD8\x00\xDE", 12), true,
         "Z\xC3\xBC\xE6\x9D\xB1\xF0\x9F\x98\x80"},
        {"big-endian", std::string("\xFE\xFF\0<\0a\0\n", 8), true, "<a\n"},
        {"an unpaired surrogate and an odd byte", std::string("\xFF\xFE\x3D\xD8x\0y", 7), true, "\xEF\xBF\xBDx\xEF\xBF\xBD"},
        {"the mark alone", "\xFF\xFE", true, ""},
        {"UTF-8 with its mark stays", "\xEF\xBB\xBF<a/>", false, "\xEF\xBB\xBF<a/>"},
        {"no mark stays", "<a/>", false, "<a/>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.in;
        // The conversion works in place. Without a UTF-16 mark it answers false and leaves the
        // text as it was, so UTF-8 input can go through it too.
        EXPECT_EQ(Utf16TextToUtf8(text), c.converted);
        EXPECT_EQ(text, c.out);
    }
}

TEST(DetectPayloadType, LargeOneLineLocusJob) {
    // A large Locus job on one line: no "vexlo" anywhere and thousands of braces, so the JSON
    // probe fails on a long line before the Locus probe finds the job.
    std::string job = "{\"OrderJob\":{\"lines\":[";
    for (int i = 0; i < 60000; ++i) job += "{\"sku\":\"P" + std::to_string(i) + "\",\"qty\":{\"n\":1}},";
    // Each item ends in a comma, so the empty object gives the last one something to precede and
    // keeps the array valid JSON.
    job += "{}]}}";
    std::string payload;
    EXPECT_EQ(DetectPayloadType(job, true, payload), JP_LOCUS);
    // Compares sizes, since a failing comparison of the texts would print about two megabytes of
    // JSON.
    EXPECT_EQ(payload.size(), job.size());
}

TEST(PcreRegex, AMatchTheLibraryGivesUpOnIsNoMatchAndLoggedOnce) {
    auto logger = std::make_shared<TBufferedLogger>();
    // The logger is shared by the whole process; the one in use before is kept so that it can be
    // put back.
    auto previous = SetBufferedLoggerForTest(logger);
    // Nested repeats before a "b" that never comes next: far more steps than the limit allows.
    const TPcreRegex re("(a+)+b", TPcreRegex::TOptions{false, false, 1000});
    // The 30 a's can be divided between the inner and outer repeat in 2^29 ways, and none is
    // followed by a "b". The "b" at the very end is needed: PCRE can reject at once a subject that
    // lacks a required character, and then the limit would not be reached.
    const std::string subject = std::string(30, 'a') + "c b";
    EXPECT_FALSE(re.Search(subject));
    // The same failure again, which must not add a second log entry.
    EXPECT_FALSE(re.Search(subject));
    // Having given up before does not spoil the object for a subject it can match.
    EXPECT_TRUE(re.Search("aab"));
    std::vector<TLogMessage> logged;
    while (auto m = logger->Dequeue()) logged.push_back(std::move(*m));
    // Has to come before the ASSERT below, which leaves the function on failure and would keep the
    // test logger installed for later tests.
    SetBufferedLoggerForTest(previous);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, LL_ERROR);
    EXPECT_NE(logged[0].msg.find("match limit"), std::string::npos) << logged[0].msg;
    EXPECT_NE(logged[0].msg.find("(a+)+b"), std::string::npos) << logged[0].msg;
}

TEST(DocumentCodes, ContainerTypeCodeAndGroupSplitting) {
    // Case is ignored but blanks are not: "Truck" is 3, while " truck" matches no name and falls
    // back to 1, as empty and unknown texts do.
    const std::vector<std::pair<std::string, int>> types = {
        {"rectangular", 1}, {"AIRLINE (ULD)", 2}, {"Truck", 3}, {"pallet", 4}, {"crate", 5},
        {"BOX", 5},         {"tube", 6},          {"", 1},      {"van", 1},    {" truck", 1},
    };
    for (const auto& [text, code] : types) EXPECT_EQ(ContainerTypeCode(text), code) << text;

    // The digits 2, 3 and 4 and the names in any case lead to one lower-case spelling. The match
    // is exact, so "02" and " never" fall to "allowed" like anything unknown.
    const std::vector<std::pair<std::string, std::string>> splits = {
        {"2", "tosavecontainer"}, {"ToSaveContainer", "tosavecontainer"}, {"3", "onlyiftoolarge"},
        {"OnlyIfTooLarge", "onlyiftoolarge"}, {"4", "never"}, {"NEVER", "never"}, {" never", "allowed"},
        {"1", "allowed"}, {"", "allowed"}, {"02", "allowed"},
    };
    for (const auto& [text, expected] : splits) EXPECT_EQ(NormalizeGroupSplitting(text), expected) << text;
}

TEST(ReportImage, OwnsASurfaceOfTheGivenSize) {
    TReportImage empty;
    ASSERT_NE(empty.Image, nullptr);
    // Cairo reports a failed creation through the status of a non-null surface, so the pointer
    // check alone would not show it.
    EXPECT_EQ(cairo_surface_status(empty.Image.get()), CAIRO_STATUS_SUCCESS);
    // Width and height differ so that exchanged arguments would be noticed.
    TReportImage img(40, 30);
    EXPECT_EQ(cairo_image_surface_get_width(img.Image.get()), 40);
    EXPECT_EQ(cairo_image_surface_get_height(img.Image.get()), 30);
    EXPECT_EQ(img.BoundsLeft + img.BoundsRight + img.BoundsTop + img.BoundsBottom, 0);
}

// --- text ---

TEST(TextHelpers, ContainsTextBetweenAndCompanionNames) {
    EXPECT_TRUE(ContainsText("Feature ABC", "abc"));
    EXPECT_FALSE(ContainsText("Feature", "abc"));
    // An empty search text is contained in nothing, unlike std::string::find, which finds it at
    // position 0. An empty list of texts likewise matches nothing.
    EXPECT_FALSE(ContainsText("Feature", ""));
    EXPECT_TRUE(ContainsAnyText("MPE,Brenn", {"locus", "brenn"}));
    EXPECT_FALSE(ContainsAnyText("MPE", {}));

    struct TBetween {
        const char* s;
        const char* from;
        const char* to;
        const char* expected;
    };
    // The result includes both markers and stops at the first end marker, so nested pairs are cut
    // short: "<a><a></a></a>" gives "<a><a></a>". One occurrence may serve as both markers, as the
    // "ab" row shows. A missing marker gives an empty text.
    const TBetween between[] = {
        {"xx<a>1</a>yy", "<a>", "</a>", "<a>1</a>"},
        {"abc", "b", "x", ""},
        {"abc", "x", "c", ""},
        {"</a>..<a>", "<a>", "</a>", ""},  // end marker first: nothing between
        {"<a><a></a></a>", "<a>", "</a>", "<a><a></a>"},
        {"ab", "ab", "ab", "ab"},
    };
    for (const TBetween& b : between) EXPECT_EQ(TextBetween(b.s, b.from, b.to), b.expected) << b.s;

    // The folder goes, with either kind of slash, and the dot before the extension becomes an
    // underscore: "dir/job.json" with ".lock" gives "job_json.lock". A name without extension
    // still gets the underscore, and an extension written twice appears once.
    const std::vector<std::tuple<std::string, std::string, std::string>> companions = {
        {"dir/job.json", ".lock", "job_json.lock"},
        {"order", ".done", "order_.done"},
        {"a.json.json", ".lock", "a_json.lock"},
        {"/in/sub/job.xml", ".done", "job_xml.done"},
        {"C:\\in\\job.xml", ".lock", "job_xml.lock"},
    };
    for (const auto& [path, suffix, expected] : companions) EXPECT_EQ(CompanionFileName(path, suffix), expected);
}

TEST(TextHelpers, LoadIdFromPayload) {
    // The id is the part of the attribute before its first underscore, so "A_B_C" gives "A". A
    // value without an underscore, or one broken by a line end, counts as not found. The attribute
    // name may be in any case.
    const std::vector<std::tuple<std::string, bool, std::string>> cases = {
        {"<load LOADID=\"ABC_12\" x=\"1\">", true, "ABC"},
        {"<load loadid=\"A_B_C\">", true, "A"},
        {"line1\n<load loadid=\"X1_2\">", true, "X1"},
        {"<load loadid=\"ABC\">", false, ""},
        {"<load loadid=\"AB_\nC\">", false, ""},
        {"", false, ""},
    };
    for (const auto& [text, found, id] : cases) {
        std::string loadId = "unchanged";
        EXPECT_EQ(GetLoadIdFromPayload(text, loadId), found) << text;
        // The id is compared only when one was found, so its content after a failure is left open.
        if (found) {
            EXPECT_EQ(loadId, id) << text;
        }
    }
}

TEST(FileHelpers, SafeFileNameKeepsNamesInsideTheirFolder) {
    // The name starts after the last backslash or colon. A forward slash does not separate; it
    // turns into an underscore like other barred characters, so "a/../../b" gives "a_.._.._b". A
    // run of barred characters makes one underscore. A name that begins or ends with a dot, or has
    // nothing left, is replaced by the default, and an empty default by "file".
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"a/b:c?.xml", "def", "c_.xml"},
        {".hidden", "def", "def"},
        {"name.", "def", "def"},
        {".hidden", "", "file"},
        {"   ", "", "file"},
        {"  report.pdf  ", "", "report.pdf"},
        {"../../etc/passwd", "x", "x"},
        {"a/../../b", "x", "a_.._.._b"},
        {"x\\..\\..\\etc", "x", "etc"},
        {"dir\\", "x", "x"},
        {"c:", "x", "x"},
        {std::string("a\x01\x02|b", 5), "x", "a_b"},
        {"Order 12 <final>.xml", "x", "Order 12 _final_.xml"},
    };
    for (const auto& [name, def, expected] : cases) EXPECT_EQ(SafeFileName(name, def), expected) << name;

    // Long names are cut at 200 bytes, never inside a UTF-8 character; a short extension stays.
    const std::string e = "\xc3\xa9";  // two bytes
    // With 199 a's the two-byte é would take bytes 200 and 201, so it is dropped whole; with 198
    // it ends exactly at 200 and stays. The ".json" row gives up five more a's to make room for
    // its extension: 195 + 5 = 200.
    const std::vector<std::tuple<std::string, std::string>> longCases = {
        {std::string(300, 'a'), std::string(200, 'a')},
        {std::string(199, 'a') + e + "zz", std::string(199, 'a')},
        {std::string(198, 'a') + e + "zz", std::string(198, 'a') + e},
        {std::string(300, 'a') + ".json", std::string(195, 'a') + ".json"},
        {std::string(200, 'a'), std::string(200, 'a')},
    };
    for (const auto& [name, expected] : longCases) EXPECT_EQ(SafeFileName(name, ""), expected) << name.size();

    // The character added is a forward slash, once, after outer blanks are trimmed. A blank path
    // stays empty, as a lone slash would name the root folder.
    EXPECT_EQ(WithTrailingBackslash("/tmp "), "/tmp/");
    EXPECT_EQ(WithTrailingBackslash("/tmp/"), "/tmp/");
    EXPECT_EQ(WithTrailingBackslash(" \t"), "");
    const std::string temp = TempDirectory();
    // Fatal on failure because back() on an empty string is undefined.
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '/');
}

TEST(FileHelpers, FileDateUtcIsTheLastWriteTimeInDays) {
    // The process id keeps test runs at the same time from using each other's file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("trv_filedate_" + std::to_string(::getpid()) + ".txt")).string();
    // A file that does not exist has the date 0.
    EXPECT_EQ(FileDateUtc(path), 0.0);
    { std::ofstream(path) << "x"; }
    // Day 25569 is 1970-01-01 in this count, so Unix seconds divided by 86400 are added to it. The
    // file was written just before, and a difference of up to a minute is accepted.
    const double now = 25569.0 + double(std::time(nullptr)) / 86400.0;
    EXPECT_NEAR(FileDateUtc(path), now, 60.0 / 86400.0);
    // 20,000 days after 1970-01-01, at noon.
    const timespec times[2] = {{0, UTIME_OMIT}, {20000LL * 86400 + 43200, 0}};
    // The first entry, the access time, is left alone; the second sets the modification time,
    // which is the one read back.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    // 25569 + 20000 days, plus 0.5 for noon.
    EXPECT_DOUBLE_EQ(FileDateUtc(path), 45569.5);
    std::remove(path.c_str());
}

TEST(FileHelpers, MemoryUsageLine) {
    const std::string text = MemoryUsageText();
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(text.rfind("Working Set: ", 0), 0u) << text;
    EXPECT_NE(text.find("kb / Alloc Medium Count "), std::string::npos) << text;
    EXPECT_NE(text.find(" / Alloc Large Count "), std::string::npos) << text;
    EXPECT_NE(text.find(" Peak WS: "), std::string::npos) << text;
    EXPECT_NE(text.find(" / Non-Paged Pool: "), std::string::npos) << text;
    // A running process has some memory in use, so a zero here would mean the figure was not read.
    EXPECT_EQ(text.find("Working Set: 0kb"), std::string::npos) << text;
}

// --- numbers ---

TEST(NumberHelpers, CeilValueDropsTinyExcess) {
    // An excess of 5e-13 over 2 is taken as rounding noise and gives 2, while 2.1 goes up to 3.
    // Negative values also move upwards: -1.2 gives -1.
    const std::vector<std::pair<double, int64_t>> cases = {
        {2.0, 2}, {2.1, 3}, {2.0000000000005, 2}, {2.5, 3}, {0.0, 0}, {-0.5, 0}, {-1.2, -1}, {1e12, 1000000000000},
    };
    for (const auto& [x, expected] : cases) EXPECT_EQ(CeilValue(x), expected) << x;
    EXPECT_TRUE(HalfTolLess(1.0f, 2.0f));
    EXPECT_FALSE(HalfTolLess(2.0f, 2.0f));
    // For equal values the inclusive comparisons hold and the strict ones do not.
    EXPECT_TRUE(HalfTolLessEqual(2.0f, 2.0f));
    EXPECT_TRUE(HalfTolGreaterEqual(2.0f, 2.0f));
    EXPECT_FALSE(HalfTolGreater(2.0f, 2.0f));
}

// --- colours ---

TEST(Colours, ColourFromName) {
    EXPECT_EQ(ColourFromName("", ""), Rgb(97, 118, 30));
    EXPECT_EQ(ColourFromName("A", ""), Rgb(32, 208, 192));
    // Characters count by their UTF-16 code, not by their UTF-8 bytes.
    EXPECT_EQ(ColourFromName("\xC3\xA9", ""), Rgb(69, 102, 242));
    // A second argument with components decides the colour in place of the name.
    EXPECT_EQ(ColourFromName("P1", "#10#20#30"), Rgb(10, 20, 30));
    // Components are clamped, 300 to 255 and -5 to 0, and a missing one counts as 127.
    // ColourFromText below wraps instead.
    EXPECT_EQ(ColourFromName("P1", "#300#-5#"), Rgb(255, 0, 127));
    EXPECT_EQ(ColourFromName("P1", "#"), Rgb(127, 127, 127));
    EXPECT_THROW(ColourFromName("P1", "#ab#1#2"), std::invalid_argument);
}

TEST(Colours, NextHashValueWalksTheComponents) {
    // The position is both input and output: each call reads one component and leaves it on the
    // next "#", here index 3 after "#10". At the end of the text the call answers 127, the value
    // for a missing component.
    std::size_t pos = 0;
    EXPECT_EQ(NextHashValue("#10#20#30", pos), 10);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(NextHashValue("#10#20#30", pos), 20);
    EXPECT_EQ(NextHashValue("#10#20#30", pos), 30);
    EXPECT_EQ(NextHashValue("#10#20#30", pos), 127);
    pos = 0;
    EXPECT_THROW(NextHashValue("#x#", pos), std::invalid_argument);
}

TEST(Colours, ColourFromTextAndRandomColours) {
    // Accepts six hex digits, three decimal components, "$" hex and plain decimal, where reading
    // stops at the first non-digit, so "12abc" is 12. A component above 255 keeps its low byte:
    // 300 - 256 = 44. The plain number 65280 is 255 * 256, full green.
    const std::vector<std::pair<std::string, TColour>> fixed = {
        {"#FF0000", Rgb(255, 0, 0)}, {"#00ff80", Rgb(0, 255, 128)}, {"#255#0#0", Rgb(255, 0, 0)},
        {"#300#0#0", Rgb(44, 0, 0)}, {"$FF", 255},                   {"65280", Rgb(0, 255, 0)},
        {"12abc", 12},
    };
    for (const auto& [text, colour] : fixed) EXPECT_EQ(ColourFromText(text), colour) << text;

    // Texts that give no usable colour keep the random one drawn first.
    for (const std::string text : {"", "#0#0#0", "#GG0000", "#1#x#3"}) {
        // A seed of 0 or more restarts the shared sequence, and -1 draws the next colour from it.
        // Reseeding with 7 before both draws makes them comparable: the text must give exactly the
        // first colour of that sequence. Black, "#0#0#0", counts as no usable colour too.
        RandomColour(7, false);
        const TColour got = ColourFromText(text);
        RandomColour(7, false);
        EXPECT_EQ(got, RandomColour(-1, false)) << text;
    }

    const TColour first = RandomColour(12345, true);
    EXPECT_EQ(RandomColour(12345, true), first);
    for (int i = 0; i < 200; ++i) {
        // Light colours have a floor in each component; for the others below it is enough that one
        // component exceeds 100, so none is nearly black.
        const TColour light = RandomColour(-1, true);
        EXPECT_GT(light & 0xFF, 140);
        EXPECT_GT((light >> 8) & 0xFF, 101);
        EXPECT_GE((light >> 16) & 0xFF, 128);
        const TColour any = RandomColour(-1, false);
        EXPECT_TRUE((any & 0xFF) > 100 || ((any >> 8) & 0xFF) > 100 || ((any >> 16) & 0xFF) > 100);
    }
}

TEST(Base64, EncodesWithPadding) {
    // Empty input gives "A===", which is particular to EncodeBase64; AppendBase64 adds nothing for
    // it. In the last row the bytes FF 00 split into the six-bit values 63, 48 and 0, written "/",
    // "w" and "A", with one "=" as padding.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "A==="},      {"f", "Zg=="},          {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\x00", 2), "/wA="},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(EncodeBase64(in), out) << out;
}

// A stream encoded piece by piece, each piece but the last a whole number of 3-byte groups, is the
// Base64 of the whole; the empty piece adds nothing.
TEST(Base64, PiecesJoinIntoTheWhole) {
    const std::string whole = "the archive of one job, \xff\xfe and more";
    // All cuts are multiples of 3, since a first piece of another length would put padding in the
    // middle of the stream. At 0 the first piece is empty, and at 27 the cut lies behind the two
    // non-ASCII bytes.
    for (std::size_t cut : {0u, 3u, 9u, 27u}) {
        std::string out;
        AppendBase64(std::string_view(whole).substr(0, cut), out);
        AppendBase64(std::string_view(whole).substr(cut), out);
        EXPECT_EQ(out, EncodeBase64(whole)) << cut;
    }
    std::string none;
    AppendBase64("", none);
    EXPECT_EQ(none, "");
}

// A job document cut anywhere before its end is incomplete, in each kind of construct it can be
// cut in; a whole document, one that is wrong otherwise, or text of another kind is complete.
TEST(DocumentEndsEarly, CutDocumentsAreIncompleteWholeOnesAreNot) {
    // Only an open construct at the end of the text counts as cut. A ">" or bracket inside a
    // quoted value, comment or CDATA section closes nothing, and an escaped quote does not end a
    // JSON string. A closing tag or bracket that does not fit settles the answer as not cut, even
    // with outer elements open. Empty or blank text is early, because no document has begun.
    const struct {
        std::string_view text;
        bool early;
    } cases[] = {
        {"<vexlo><loads><load loadid=\"A\"/></loads></vexlo>", false},
        {"\xEF\xBB\xBF  <?xml version=\"1.0\"?>\n<vexlo/>\n", false},
        {"<vexlo><!-- a > b --><![CDATA[ </vexlo> ]]></vexlo>", false},
        {"<!DOCTYPE vexlo [<!ENTITY e \"x>\">]><vexlo a='>'/>", false},
        {"<vexlo></vexlo></extra>", false},            // wrong, not cut
        {"<vexlo><loads></vexlo>", false},             // a close tag of another element: wrong, not cut
        {"<vexlo><loads><load></loads>", false},
        {"<a:vexlo><b x='1'></b ><c/></a:vexlo", true},  // names as written, blank before ">"
        {"{\"vexlo\":{\"loads\":[}", false},           // a bracket of the other kind: wrong, not cut
        {"[{\"vexlo\":{}]", false},
        {"{\"vexlo\":{\"loads\":[{\"id\":\"}]\"}]}}", false},
        {"[{\"vexlo\":{}}]", false},
        {"not a document", false},
        {"", true},
        {" \r\n\t", true},
        {"<?xml version=\"1.0\"?>\n", true},           // no element yet
        {"<vexlo><loads>", true},                      // elements open
        {"<vexlo><loads><load loadid=\"A", true},      // inside a value
        {"<vexlo><load loadid='A'", true},             // inside a tag
        {"<vexlo><!-- note", true},                    // inside a comment
        {"<vexlo><![CDATA[ x ]]", true},               // inside CDATA
        {"<vexlo></vexlo", true},                      // inside the close tag
        {"{\"vexlo\":{\"loads\":[", true},
        {"{\"vexlo\":\"a \\\"quoted\\\" } text", true},  // inside a string
        {"[", true},
    };
    for (const auto& c : cases) EXPECT_EQ(DocumentEndsEarly(c.text), c.early) << c.text;
}

// --- tracing facade ---

TEST(Tracing, OneSilentInstance) {
    // One slot for each thread, so that no two threads write to the same pointer.
    std::shared_ptr<IMyCodesite> seen[4];
    {
        // The threads ask for the instance at about the same time, and are joined before the slots
        // are read.
        std::vector<std::thread> threads;
        for (auto& s : seen) threads.emplace_back([&s] { s = GetMyCodesite(); });
        for (auto& t : threads) t.join();
    }
    for (const auto& s : seen) EXPECT_EQ(s, seen[0]);

    auto* site = dynamic_cast<TMyCodeSite*>(seen[0].get());
    // Fatal, and placed before the capture starts, so that a failure cannot leave the output
    // captured.
    ASSERT_NE(site, nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // From here each kind of call is made once while stdout and stderr are captured; none may
    // print anything.
    site->StartBuffering();
    EXPECT_TRUE(site->buffering());
    site->Pr("text");
    site->Pr("int %d", 3);
    site->Pr("real %f", 2.5);
    site->Pr("args", std::vector<std::string>{"a", "b"});
    site->AddSeparator(true);
    site->Disable();
    site->Enable();
    site->ClearLog();
    site->PrintBuffer();
    // Printing the buffer also ends buffering and leaves no lines behind.
    EXPECT_FALSE(site->buffering());
    EXPECT_EQ(site->bufferedLines(), 0u);
    site->SetOnOff(false);
    EXPECT_FALSE(site->useCS());
    // Switched on again because the instance is shared and would stay off for later users in the
    // process.
    site->SetOnOff(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace trv
