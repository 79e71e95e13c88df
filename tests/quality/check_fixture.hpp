// Hand-made jobs and results for the plan checker: a 100 x 50 x 40 container (tolerance 1e-4) and
// three products, a cube A that may lie any way, a fixed board B and an upright-only carton U, with
// a sound plan of four blocks that each case then spoils in one way.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quality/check_documents.hpp"
#include "quality/plan_checker.hpp"
#include "quality/plan_fixture.hpp"

namespace trv::testing_quality {

using quality_fixture::Dec;

// One block as a result writes it; the block's size defaults to its units and spreads.
struct TBlockSpec {
    std::string product = "A";
    int autoid = 1;
    int seqno = 1;
    int orientation = 1;
    int nd = 1, nw = 1, nh = 1;
    double ul = 10, uw = 10, uh = 10;
    double x = 0, y = 0, z = 0;
    double lengthspread = 0, widthspread = 0;
    int config = -1;
    std::optional<double> length, width, height, quantity;
};

struct TUnloadedSpec {
    std::string product;
    int autoid = 0;
    int quantity = 0;
};

struct TPlanSpec {
    double maxweight = 1000;
    std::string settingsExtra;   // more attributes of the settings
    std::string containerExtra;  // more attributes of the container
    std::string ctlExtra;        // more attributes of its container-to-load line
    std::string sections;        // more job sections (profiles, lost spaces, configurations)
    std::string products;        // more products
    std::string lines;           // more product-to-load lines
    std::string loaded = R"(<loadedcontainer seqno="1" containerid="C"/>)";
    std::vector<TBlockSpec> blocks;
    std::vector<TUnloadedSpec> unloaded;

    std::string JobXml() const {
        return R"(<vexlo><settings><setting settingsid="S" minsupportrequired="0.75" )" + settingsExtra + "/></settings>"
               R"(<containers><container containerid="C" settingsid="S" depth="100" width="50" height="40" maxweight=")" +
               Dec(maxweight) + "\" " + containerExtra + "/></containers>" + sections +
               R"(<products><product productid="A" length="10" width="10" height="10" weight="5"/>)"
               R"(<product productid="B" length="20" width="10" height="5" weight="2" turnable="false" sideupok="false" endupok="false"/>)"
               R"(<product productid="U" length="30" width="20" height="10" weight="1" sideupok="no" endupok="no"/>)" +
               products + R"(</products><containerstoload><containertoload containerid="C" )" + ctlExtra +
               R"(/></containerstoload><productstoload><producttoload autoid="1" productid="A" quantity="10"/>)"
               R"(<producttoload autoid="2" productid="B" quantity="4"/>)"
               R"(<producttoload autoid="3" productid="U" quantity="2"/>)" +
               lines + "</productstoload></vexlo>";
    }

    std::string ResultXml() const {
        std::string s = "<vexlo><loadedcontainers>" + loaded + "</loadedcontainers><blocks>";
        for (size_t i = 0; i < blocks.size(); ++i) {
            const TBlockSpec& b = blocks[i];
            const double length = b.length.value_or(b.nd * b.ul + (b.nd - 1) * b.lengthspread);
            const double width = b.width.value_or(b.nw * b.uw + (b.nw - 1) * b.widthspread);
            const double height = b.height.value_or(b.nh * b.uh);
            s += "<block containerseqno=\"" + std::to_string(b.seqno) + "\" block=\"" + std::to_string(i) +
                 "\" productid=\"" + b.product + "\" autoid=\"" + std::to_string(b.autoid) + "\" configindex=\"" +
                 std::to_string(b.config) + "\" orientationindex=\"" + std::to_string(b.orientation) +
                 "\" numdeep=\"" + std::to_string(b.nd) + "\" numwide=\"" + std::to_string(b.nw) + "\" numhigh=\"" +
                 std::to_string(b.nh) + "\" quantity=\"" + Dec(b.quantity.value_or(b.nd * b.nw * b.nh)) +
                 "\" length=\"" + Dec(length) + "\" width=\"" + Dec(width) + "\" height=\"" + Dec(height) +
                 "\" depthcoord=\"" + Dec(b.x) + "\" widthcoord=\"" + Dec(b.y) + "\" heightcoord=\"" + Dec(b.z) +
                 "\" unitlength=\"" + Dec(b.ul) + "\" unitwidth=\"" + Dec(b.uw) + "\" unitheight=\"" + Dec(b.uh) +
                 "\" lengthspread=\"" + Dec(b.lengthspread) + "\" widthspread=\"" + Dec(b.widthspread) + "\"/>";
        }
        s += "</blocks>";
        if (!unloaded.empty()) {
            s += "<unloadedproducts>";
            for (const TUnloadedSpec& u : unloaded)
                s += "<unloadedproduct id=\"" + u.product + "\" autoid=\"" + std::to_string(u.autoid) +
                     "\" quantity=\"" + std::to_string(u.quantity) + "\"/>";
            s += "</unloadedproducts>";
        }
        return s + "</vexlo>";
    }
};

// Two cubes A side by side with a third on the first, a board B beside them, a carton U turned a
// quarter; what is not loaded is reported.
inline TPlanSpec SoundPlan() {
    TPlanSpec p;
    TBlockSpec a1;
    a1.nd = 2;
    TBlockSpec a2;
    a2.z = 10;
    TBlockSpec b1;
    b1.product = "B";
    b1.autoid = 2;
    b1.ul = 20;
    b1.uh = 5;
    b1.x = 20;
    TBlockSpec u1;
    u1.product = "U";
    u1.autoid = 3;
    u1.orientation = 2;
    u1.ul = 20;
    u1.uw = 30;
    u1.x = 40;
    p.blocks = {a1, a2, b1, u1};
    p.unloaded = {{"A", 1, 7}, {"B", 2, 3}, {"U", 3, 1}};
    return p;
}

inline TCheckReport Check(const std::string& jobXml, const std::string& resultXml) {
    TCheckJob job;
    TCheckResult result;
    std::string error;
    if (!ReadCheckJob(jobXml, job, error) || !ReadCheckResult(resultXml, result, error)) {
        TCheckReport bad;
        bad.violations.push_back({TViolationKind::vkReference, "unreadable: " + error});
        return bad;
    }
    return CheckPlan(job, result);
}

inline TCheckReport Check(const TPlanSpec& p) { return Check(p.JobXml(), p.ResultXml()); }

inline std::vector<TViolationKind> Kinds(const TCheckReport& r) {
    std::vector<TViolationKind> k;
    for (const TViolation& v : r.violations) k.push_back(v.kind);
    return k;
}

inline std::string Lines(const TCheckReport& r) {
    std::string s;
    for (const TViolation& v : r.violations) s += std::string(ViolationKindName(v.kind)) + ": " + v.text + "\n";
    return s;
}

}  // namespace trv::testing_quality
