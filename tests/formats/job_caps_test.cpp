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

}  // namespace
}  // namespace trv
