// Golden package lists: the packages made for one container, every field written at 17 significant
// digits (references as indices) and hashed. The fingerprints were taken before the package set-up
// was made faster; a change meant only to speed it up must leave the same packages, in the same
// order, with the same fields.
//
// On a failure the test prints the list's text in full (GOLDEN_PLANS_VERBOSE=1 prints it always).
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../bench/truck_model.hpp"
#include "cle/build_load.hpp"
#include "cle/job_builder.hpp"

namespace trv::cle {
namespace {

struct tListText {
    std::string text;

    void Add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        char buf[1024];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        text += buf;
    }
    // FNV-1a, 64 bits.
    uint64_t Hash() const {
        uint64_t h = 14695981039346656037ULL;
        for (const unsigned char c : text) {
            h ^= c;
            h *= 1099511628211ULL;
        }
        return h;
    }
};

int32_t ConfigIndex(const tBoxInfo* box, const tConfigInfo* config) {
    if (box == nullptr || config == nullptr) return -1;
    for (std::size_t k = 0; k < box->configs.size(); ++k) {
        if (box->configs[k].get() == config) return static_cast<int32_t>(k);
    }
    return -2;
}

std::string Matching(const TByteSet& s) {
    std::string out;
    for (int32_t i = 0; i < 256; ++i) {
        if (s.Contains(static_cast<uint8_t>(i))) out += std::to_string(i) + ",";
    }
    return out;
}

void Package(tListText& t, const tPackageInfo& p) {
    t.Add("P %.17g %.17g %.17g %s %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", p.length, p.width,
          p.height, Matching(p.matching).c_str(), p.slotCount, p.units, p.nl, p.nw, p.nh, p.singleBox,
          p.spreadAllowed, p.productType, p.rollAxis, p.box ? p.box->index : -1, p.rotation,
          ConfigIndex(p.box, p.config), p.sequence, p.batch != nullptr, p.group != nullptr, p.bottomTopOnly,
          p.origBottomTopOnly);
    t.Add(
        "  %d %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g "
        "%.17g\n",
        p.notOnFloor, p.supportStartL, p.supportStartW, p.sofaPartA.lcoord, p.sofaPartA.wcoord,
        p.sofaPartA.hcoord, p.sofaPartB.lcoord, p.sofaPartB.wcoord, p.sofaPartB.hcoord, p.sofaPartC.lcoord,
        p.sofaPartC.wcoord, p.sofaPartC.hcoord, p.volume, p.origVolume, p.grossOrigVolume, p.weight,
        p.factor);
    t.Add("  %.17g %.17g %d %d %d %d %d %d %d %d %d %d %d\n", p.supportedWeight, p.origSupportedWeight,
          p.supportCode, p.layerKind, p.shapeCode, p.stackOnSame, p.topStackCode, p.bottomStackCode,
          p.combiCode, p.kind, p.noOverhangOnTop, p.loadOnOutside, p.optional);
    t.Add("  %.17g %.17g %.17g %d %.17g %.17g %.17g %.17g %.17g %d %zu\n", p.cost, p.qvalue, p.costFactor,
          p.sofaFacing, p.origLength, p.origWidth, p.origHeight, p.minUnitHeight, p.topLayerBottom,
          p.LaidOut(), p.StoredSlots().size());
    for (int32_t i = 0; i < p.slotCount; ++i) {
        const tBoxinpack s = p.Slot(i);
        t.Add("  S %d %d %d %.17g %.17g %.17g %d %d %d %d %.17g %.17g %.17g %.17g\n",
              s.box ? s.box->index : -1, s.rotation, ConfigIndex(s.box, s.config), s.offL, s.offW, s.offH,
              s.indexL, s.indexW, s.firstInRow, s.atBottom, s.supportStartL, s.supportStartW, s.supportEndL,
              s.supportEndW);
    }
}

struct tCase {
    const char* name;
    int32_t types;
    int32_t qtyLo;
    int32_t qtyHi;
    uint64_t hash;
    std::size_t packages;
};

// Box types as the timed stage draws them: sides of 25 to 115, one to three units each (or more).
TEST(GoldenPackages, SameListsAsBefore) {
    const tCase cases[] = {
        {"100 types, 1-3 units", 100, 1, 3, 0xa0a955d3f93c6dc9ULL, 3416},
        {"300 types, 1-3 units", 300, 1, 3, 0x291b6601cb9edb56ULL, 18264},
        {"40 types, 5-20 units", 40, 5, 20, 0xeb87f6fa36f01b47ULL, 6958},
    };
    const char* v = std::getenv("GOLDEN_PLANS_VERBOSE");
    const bool verbose = v != nullptr && *v == '1';
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::tThreadJob job;
        test::PutBoxContainer(job.options, job.cdata, 587, 233, 220, 28000);
        bench::Lcg r(20261215u + static_cast<uint32_t>(c.types));
        std::vector<test::tJobLine> lines;
        for (int32_t i = 0; i < c.types; ++i) {
            const double l = r.Range(25, 115), w = r.Range(25, 115), h = r.Range(25, 115);
            lines.push_back({"P" + std::to_string(i), r.Range(c.qtyLo, c.qtyHi), l, w, h,
                             static_cast<double>(r.Range(2, 30))});
        }
        test::PutBoxLines(job.bd, lines);
        job.Prepare();
        tListText t;
        // Twice over the same box data: a second list made where the first one's packages are
        // handed out again must be the same.
        for (int32_t round = 0; round < 2; ++round) {
            job.Reset();
            t.text.clear();
            for (const tPackageInfo* p : job.bd.packages) Package(t, *p);
            char summary[96];
            std::snprintf(summary, sizeof summary, "%016" PRIx64 " packages %zu", t.Hash(),
                          job.bd.packages.size());
            std::printf("%s (round %d): %s\n", c.name, round, summary);
            EXPECT_EQ(t.Hash(), c.hash)
                << summary << (verbose ? "" : "\n") << (verbose ? "" : t.text.substr(0, 4000));
            EXPECT_EQ(job.bd.packages.size(), c.packages);
            if (verbose) std::fputs(t.text.c_str(), stdout);
        }
    }
}

// A construction works on the box data's packages themselves: stretched sizes, support states,
// stacking factors and the marks of what nothing carries must all be undone when it ends, whether
// it runs to its end or is cut, so that the next one starts from the packages as they were made.
TEST(GoldenPackages, AConstructionLeavesThePackagesAsMade) {
    struct tRun {
        const char* name;
        bool straightStacking;  // marks what nothing carries
        bool cut;               // stopped after its first placement
    };
    const tRun runs[] = {
        {"whole", false, false}, {"whole, straight stacking", true, false}, {"cut", true, true}};
    for (const tRun& run : runs) {
        SCOPED_TRACE(run.name);
        test::tThreadJob job;
        test::PutBoxContainer(job.options, job.cdata, 587, 233, 220, 28000);
        bench::Lcg r(7u);
        std::vector<test::tJobLine> lines;
        for (int32_t i = 0; i < 30; ++i) {
            const double l = r.Range(25, 115), w = r.Range(25, 115), h = r.Range(25, 115);
            lines.push_back(
                {"P" + std::to_string(i), r.Range(1, 8), l, w, h, static_cast<double>(r.Range(2, 30))});
        }
        test::PutBoxLines(job.bd, lines);
        job.Prepare();
        job.c->settings.straightstackonly = run.straightStacking;
        tBuildLoad& b = *job.load;
        bool placed = false;
        b.stepHook = [&](tBuildStep step) {
            if (step == tBuildStep::place && run.cut && !placed) b.SetDeadline(0);
            placed = placed || step == tBuildStep::place;
        };
        // Four builds in a row, each from the draw state the one before left.
        for (int32_t build = 0; build < 4; ++build) {
            job.Reset();
            tListText made;
            for (const tPackageInfo* p : job.bd.packages) Package(made, *p);
            placed = false;
            b.deadlineMs = TStopPoll::kNoDeadline;
            b.Build(-1);
            EXPECT_TRUE(placed) << build;
            EXPECT_GT(b.blocks.Count(), 0) << build;
            tListText after;
            for (const tPackageInfo* p : job.bd.packages) Package(after, *p);
            EXPECT_EQ(after.text, made.text) << build;
        }
    }
}

}  // namespace
}  // namespace trv::cle
