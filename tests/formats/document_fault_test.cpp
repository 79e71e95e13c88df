// The reasons a job document gives no job: where reading stopped, counted as an editor counts.
#include <gtest/gtest.h>

#include <string>

#include "formats/document_fault.hpp"

namespace trv {
namespace {

TEST(DocumentFault, PositionsCountLinesAndColumnsFromOne) {
    struct TCase {
        const char* text;
        std::size_t offset;
        const char* position;
    };
    for (const TCase& c : {TCase{"<a>", 0, "line 1, column 1"}, TCase{"<a>", 2, "line 1, column 3"},
                           TCase{"<a>\n<b>", 4, "line 2, column 1"}, TCase{"<a>\r\n<b>\n x", 10, "line 3, column 2"},
                           // An offset past the end stands at the end.
                           TCase{"ab\n", 99, "line 2, column 1"}})
        EXPECT_EQ(TextPosition(c.text, c.offset), c.position) << c.text << " @" << c.offset;
}

TEST(DocumentFault, TextsNotTakenForAJobSayWhy) {
    struct TCase {
        const char* text;
        const char* why;
    };
    // The rows go from no text, through text that does not parse, to text that parses but is no
    // job. Positions point at the offending character: column 3 is the name after "</", and column
    // 13 is the bracket that follows the comma. In the row with two elements the first would be a
    // job by itself, and only the text after it refuses the document.
    for (const TCase& c : {
             TCase{"", "no job document"},
             TCase{" \t", "no job document"},
             TCase{"<vexlo>\n<load>\n</vexlo>", "not well-formed XML: Start-end tags mismatch at line 3, column 3"},
             TCase{"<load/>", "the document's root element is <load>, not <vexlo>"},
             TCase{"<vexlo/> <vexlo/>", "text after the <vexlo> element: a job is one document on one line"},
             TCase{"{\"vexlo\":[1,]}",
                   "not well-formed JSON: parse error at line 1, column 13: syntax error while parsing value - "
                   "unexpected ']'; expected '[', '{', or a literal"},
             TCase{"[{\"load\":1}]", "a JSON job has the key \"vexlo\" (\"OrderJob\" for an order job)"},
             TCase{"hello", "no job document: an XML job starts with \"<\" and holds <vexlo>, a JSON job starts with "
                            "\"{\""},
         })
        EXPECT_EQ(UnknownDocumentFault(c.text), c.why) << c.text;
}

}  // namespace
}  // namespace trv
