// The cap on ids and repeated texts: measured as the readers will see the text (after entity,
// character-reference and JSON escapes, keys included), and on a job as read from any source.
#include "formats/job_caps.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/volatile_data.hpp"

namespace trv {
namespace {

TEST(JobCaps, DocumentsAreMeasuredAsTheReadersSeeThem) {
    const std::string at(1024, 'L');
    const std::string over = at + "L";
    struct TCase {
        std::string document;
        TPayloadType kind;
        const char* reason;  // nullptr: taken
    };
    const TCase cases[] = {
        {"<vexlo><load loadid=\"" + at + "\"/></vexlo>", JP_XML, nullptr},
        {"<vexlo><load loadid=\"" + over + "\"/></vexlo>", JP_XML, "id longer than 1024 bytes: loadid"},
        // 1,029 bytes as written, 1,024 once "&amp;" and "&#x4C;" are read.
        {"<vexlo><load loadid=\"" + at.substr(2) + "&amp;&#x4C;\"/></vexlo>", JP_XML, nullptr},
        {"<vexlo><load loadid=\"" + at + "&#x20AC;\"/></vexlo>", JP_XML, "id longer than 1024 bytes: loadid"},
        {"<vexlo><producttoload ponumber='" + over + "'/></vexlo>", JP_XML,
         "text longer than 1024 bytes: ponumber"},
        {"<vexlo><producttoload puserstring6=\"" + over + "\"/></vexlo>", JP_XML,
         "text longer than 1024 bytes: puserstring6"},
        {"<vexlo><load notes=\"" + over + "\"/><!-- <x loadid=\"" + over + "\"/> --></vexlo>", JP_XML,
         nullptr},
        {"<vexlo><![CDATA[<load loadid=\"" + over + "\"/>]]></vexlo>", JP_XML, nullptr},
        // An escaped key is the key it stands for.
        {"{\"vexlo\":{\"loads\":[{\"load\\u0069d\":\"" + over + "\"}]}}", JP_JSON,
         "id longer than 1024 bytes: loadid"},
        {"{\"vexlo\":{\"loads\":[{\"loadid\":\"" + at + "\"}]}}", JP_JSON, nullptr},
        // 1,030 bytes as written, 1,024 once "\u004c" is read.
        {"{\"vexlo\":{\"loads\":[{\"loadid\":\"" + at.substr(1) + "\\u004c\"}]}}", JP_JSON, nullptr},
        // "\u00e9" is two bytes, a surrogate pair four.
        {"{\"vexlo\":{\"loads\":[{\"loadid\":\"" + at.substr(1) + "\\u00e9\"}]}}", JP_JSON,
         "id longer than 1024 bytes: loadid"},
        {"{\"vexlo\":{\"loads\":[{\"loadid\":\"" + at.substr(3) + "\\ud83d\\ude00\"}]}}", JP_JSON,
         "id longer than 1024 bytes: loadid"},
        {"{\"vexlo\":{\"productstoload\":[{\"PONumber\":\"" + over + "\"}]}}", JP_JSON,
         "text longer than 1024 bytes: PONumber"},
        {"{\"vexlo\":{\"loads\":[{\"notes\":\"" + over + "\",\"loadid\":\"a\\\"id\"}]}}", JP_JSON, nullptr},
        {"{\"OrderJob\":{\"JobId\":\"" + over + "\"}}", JP_LOCUS, "id longer than 1024 bytes: JobId"},
        {"loadid=" + over, JP_CSV, nullptr},
    };
    for (const TCase& c : cases) {
        const std::string reason = OverlongDocumentText(c.document, c.kind);
        EXPECT_EQ(reason, c.reason == nullptr ? "" : c.reason) << c.document.substr(0, 50);
    }
}

TEST(JobCaps, AJobAsReadIsCheckedWhateverItsSource) {
    const std::string over(1025, 'X');
    using TSet = void (*)(TVolatileData&, const std::string&);
    struct TCase {
        TSet set;
        const char* reason;
    };
    const TCase cases[] = {
        {[](TVolatileData& vd, const std::string& t) { vd.Solution->loadid = t; },
         "id longer than 1024 bytes: loadid"},
        {[](TVolatileData& vd, const std::string& t) { vd.productsToLoadList.front()->ponumber = t; },
         "text longer than 1024 bytes: ponumber"},
        {[](TVolatileData& vd, const std::string& t) { vd.productsToLoadList.front()->productid = t; },
         "id longer than 1024 bytes: productid"},
        {[](TVolatileData& vd, const std::string& t) { vd.containersToLoadList.front()->cuserstring2 = t; },
         "text longer than 1024 bytes: cuserstring2"},
        {[](TVolatileData& vd, const std::string& t) { vd.Solution->notes = t; }, nullptr},  // written once
        {[](TVolatileData& vd, const std::string& t) { vd.productsToLoadList.front()->descr = t; }, nullptr},
        {[](TVolatileData& vd, const std::string& t) { vd.Solution->loadid = t.substr(1); }, nullptr},
    };
    for (const TCase& c : cases) {
        TVolatileData vd;
        vd.Solution = std::make_unique<TXMLLoad>();
        vd.productsToLoadList.push_back(std::make_unique<TXMLPtL>());
        vd.containersToLoadList.push_back(std::make_unique<TXMLCtL>());
        EXPECT_EQ(OverlongJobText(vd), "");
        c.set(vd, over);
        EXPECT_EQ(OverlongJobText(vd), c.reason == nullptr ? "" : c.reason);
    }
}

// A character XML 1.0 cannot carry, not even as a reference, refuses the job: in a document raw or
// as a character reference (a reference to U+0000 would cut the value where the reader met it),
// in a job as read from any source (JSON's escapes too). Tab, line feed and carriage return are
// characters XML carries.
TEST(JobCaps, ACharacterXmlCannotCarryRefusesTheJob) {
    struct TCase {
        std::string value;  // of a product id in an XML document
        const char* reason;
    };
    const TCase cases[] = {
        {"A&#1;B", "id holds a character that XML cannot carry (U+0001): productid"},
        {"A&#0;B", "id holds a character that XML cannot carry (U+0000): productid"},
        {"A&#x1f;B", "id holds a character that XML cannot carry (U+001F): productid"},
        {std::string("A\x01" "B"), "id holds a character that XML cannot carry (U+0001): productid"},
        {"A&#xFFFE;B", "id holds a character that XML cannot carry (U+FFFE): productid"},
        {"A&#99999999999;B", "id holds a character that XML cannot carry (beyond U+10FFFF): productid"},
        {"A&#9;&#10;&#13;&#65;&#x20AC;B", nullptr},
        {"A\tB", nullptr},
        {"A&#B;", nullptr},  // no reference: the reader keeps it as it stands
    };
    for (const TCase& c : cases) {
        const std::string document = "<vexlo><producttoload productid=\"" + c.value + "\"/></vexlo>";
        EXPECT_EQ(OverlongDocumentText(document, JP_XML), c.reason == nullptr ? "" : c.reason) << c.value;
    }
    // Any attribute, not only the capped ones: each is text the answer may carry.
    EXPECT_EQ(OverlongDocumentText("<vexlo><load notes=\"a&#2;\"/></vexlo>", JP_XML),
              "text holds a character that XML cannot carry (U+0002): notes");

    for (const char* bad : {"A\x01" "B", "\x1f", "A\x0b"}) {
        TVolatileData vd;
        vd.Solution = std::make_unique<TXMLLoad>();
        vd.productsToLoadList.push_back(std::make_unique<TXMLPtL>());
        vd.productsToLoadList.front()->productid = bad;
        EXPECT_NE(OverlongJobText(vd).find("id holds a character that XML cannot carry"), std::string::npos);
    }
    TVolatileData vd;
    vd.Solution = std::make_unique<TXMLLoad>();
    vd.Solution->loadid = std::string("L\0D", 3);
    EXPECT_EQ(OverlongJobText(vd), "id holds a character that XML cannot carry (U+0000): loadid");
    vd.Solution->loadid = "L\tD\r\n";
    EXPECT_EQ(OverlongJobText(vd), "");
}

// The units a plan counts are 32 bits: a job whose lines' quantities sum past them is refused as
// read, with the sum; refused lines count nothing.
TEST(JobCaps, QuantitiesSummingPastWhatAPlanCountsRefuseTheJob) {
    TVolatileData vd;
    for (const int32_t q : {INT32_MAX, 2}) {
        vd.productsToLoadList.push_back(std::make_unique<TXMLPtL>());
        vd.productsToLoadList.back()->quantity = q;
    }
    EXPECT_EQ(UnitCountRefusal(vd),
              "the quantities of the job's lines sum to 2147483649 units, more than the 2147483647 a plan counts");
    vd.productsToLoadList.back()->Refuse("quantity");
    EXPECT_EQ(UnitCountRefusal(vd), "");
}

// The answer's bound: estimated from what the answer will hold, never below what the writers
// write, so a plan of many containers each repeating long texts is refused before any answer is
// made.
TEST(JobCaps, AnAnswerPastItsBoundIsEstimatedBeforeItIsMade) {
    const std::string text(1024, 'T');
    TVolatileData vd;
    auto line = std::make_unique<TXMLPtL>();
    line->autoid = 1;
    line->loadid = line->productid = line->ponumber = text;
    vd.productsToLoadList.push_back(std::move(line));
    const auto add = [&](int n) {
        for (int i = 0; i < n; ++i) {
            auto lc = std::make_unique<TXMLLoadedContainer>();
            lc->loadid = lc->containerid = text;
            vd.loadedContainersList.push_back(std::move(lc));
            auto b = std::make_unique<TXMLBlock>();
            b->autoid = 1;
            b->loadid = b->productid = text;
            vd.loadedPackagesList.push_back(std::move(b));
        }
    };
    add(1000);
    EXPECT_EQ(AnswerSizeRefusal(vd), "");
    add(9000);
    EXPECT_EQ(AnswerSizeRefusal(vd).rfind("the answer would hold 10000 loaded containers and 10000 blocks, about ", 0),
              0u);
}

}  // namespace
}  // namespace trv
