// Every field of every package and unit slot that package generation makes for a set of
// representative jobs, compared with a dump kept in tests/data. The dump pins down where each unit
// of a block lies, in which slot order, and the package sums: the builders depend on all of it,
// bit for bit. Set TRV_WRITE_GOLDEN=1 to write the dump anew after an intended change, and review
// its diff.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "generation_fixture.hpp"
#include "packing/package_generation.hpp"

namespace trv {
namespace {

using boxfix::AddConfig;
using genfix::GenFixture;

// The directory comes from the build as the macro TRV_TEST_DATA_DIR, so the test finds its dump
// whatever directory it is started in.
const std::string kGolden = std::string(TRV_TEST_DATA_DIR) + "/package_slots.golden";

// Seventeen significant digits tell any two different doubles apart, so a change in the last bit
// alters the text: 0.1 prints as 0.10000000000000001. The longest finite result takes 24
// characters, well within the buffer.
std::string Num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Members come out in ascending order whatever order they went in, so equal sets give equal text.
// Each is followed by a comma: 1 and 4 give "{1,4,}", and an empty set gives "{}".
std::string Set(const TByteSet& s) {
    std::string out = "{";
    for (int k = 0; k < 256; ++k)
        if (s.Contains(k)) out += std::to_string(k) + ",";
    return out + "}";
}

// Boxes are written by index because their addresses differ between runs; -1 stands for no box.
int32_t BoxIx(const tBoxInfo* b) { return b != nullptr ? b->index : -1; }

// The box is tested first because ConfigIndex takes it by reference: a slot without a box gets -1
// and the null is never dereferenced.
int32_t ConfigIx(const tBoxInfo* b, const tConfigInfo* c) {
    return b != nullptr ? GenFixture::ConfigIndex(*b, c) : -1;
}

// The labels and the field order are part of what gets hashed. Adding, dropping or moving one
// changes the digest of every package with slots, and the dump then has to be written anew.
std::string SlotText(const tPackageInfo& p, int32_t i) {
    const tBoxinpack s = p.Slot(i);
    // These are the values the slot itself holds; the "q" part below asks the package, whose
    // answers also take in its stretch and its height. A change in either shows up, even if the
    // other stays the same.
    std::string t = std::to_string(i) + ":" + std::to_string(BoxIx(s.box)) + "." +
                    std::to_string(ConfigIx(s.box, s.config)) + "/" + std::to_string(s.rotation) + " @" +
                    Num(s.offL) + "," + Num(s.offW) + "," + Num(s.offH) + " ix" + std::to_string(s.indexL) + "," +
                    std::to_string(s.indexW) + " f" + std::to_string(s.firstInRow) + " b" +
                    std::to_string(s.atBottom) + " sup" + Num(s.supportStartL) + "," + Num(s.supportEndL) + "," +
                    Num(s.supportStartW) + "," + Num(s.supportEndW);
    // What the builders ask of a slot.
    t += " q" + Num(p.BoxOffsetL(i)) + "," + Num(p.BoxOffsetW(i)) + "," + std::to_string(p.BoxTopAligned(i)) + "," +
         Num(p.BoxLength(i)) + "," + Num(p.BoxWidth(i));
    return t;
}

// Each byte is xored in before the multiplication, which wraps modulo 2^64 as unsigned arithmetic
// does. Reading the bytes as unsigned char keeps values above 127 from being sign-extended, so the
// result does not depend on whether plain char is signed. Both constants are baked into the kept
// digests.
uint64_t Fnv(const std::string& s, uint64_t h = 1469598103934665603ull) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Every field of the package, then every slot.
std::string GoldenPackageText(const tPackageInfo& p) {
    // Floating-point fields have to go through Num: std::to_string stops at six decimals, so two
    // costs that differ by less than a millionth could look alike. Counts, codes and flags are
    // exact either way.
    std::string t = Num(p.length) + "x" + Num(p.width) + "x" + Num(p.height) + " n" + std::to_string(p.nl) + "," +
                    std::to_string(p.nw) + "," + std::to_string(p.nh) + " s" + std::to_string(p.slotCount) + " u" +
                    std::to_string(p.units) + " sb" + std::to_string(p.singleBox) + " sp" +
                    std::to_string(p.spreadAllowed) + " pt" + std::to_string(p.productType) + " ra" +
                    std::to_string(p.rollAxis) + " box" + std::to_string(BoxIx(p.box)) + "." +
                    std::to_string(ConfigIx(p.box, p.config)) + "/" + std::to_string(p.rotation) + " seq" +
                    std::to_string(p.sequence) + " bt" + std::to_string(p.bottomTopOnly) + "," +
                    std::to_string(p.origBottomTopOnly) + " nof" + std::to_string(p.notOnFloor) + " sup" +
                    Num(p.supportStartL) + "," + Num(p.supportStartW) + " vol" + Num(p.volume) + "," +
                    Num(p.origVolume) + "," + Num(p.grossOrigVolume) + " wt" + Num(p.weight) + " fa" + Num(p.factor) +
                    " sw" + Num(p.supportedWeight) + "," + Num(p.origSupportedWeight) + " sc" +
                    std::to_string(p.topStackCode) + "," + std::to_string(p.bottomStackCode) + " cc" +
                    std::to_string(p.combiCode) + " k" + std::to_string(p.kind) + " fl" +
                    std::to_string(p.noOverhangOnTop) + std::to_string(p.loadOnOutside) + std::to_string(p.optional) +
                    " cost" + Num(p.cost) + "," + Num(p.qvalue) + "," + Num(p.costFactor) + " orig" +
                    Num(p.origLength) + "," + Num(p.origWidth) + "," + Num(p.origHeight) + " mu" +
                    Num(p.minUnitHeight) + " tlb" + Num(p.topLayerBottom) + " m" + Set(p.matching);
    // Slots are asked for through Slot(i) rather than read from StoredSlots(), because a laid-out
    // block keeps none and works them out from its layout.
    for (int32_t i = 0; i < p.slotCount; ++i) t += "\n  " + SlotText(p, i);
    return t;
}

// One short line per package: what it is, and a digest of all of it.
std::string PackageLine(const tPackageInfo& p) {
    char digest[24];
    // Padding with zeros to sixteen hex digits keeps the lines aligned, and with the terminator
    // they take 17 of the 24 bytes. The cast is there because uint64_t may be unsigned long, which
    // %llx does not accept.
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(Fnv(GoldenPackageText(p))));
    return std::to_string(BoxIx(p.box)) + "." + std::to_string(ConfigIx(p.box, p.config)) + " " +
           std::to_string(p.nl) + "x" + std::to_string(p.nw) + "x" + std::to_string(p.nh) + " k" +
           std::to_string(p.kind) + " s" + std::to_string(p.slotCount) + " #" + digest;
}

// ---- the jobs ---------------------------------------------------------------------------------

TXMLSettings Spaced() {
    // Shared by the truck and pallet jobs; the remaining jobs call Put without settings.
    TXMLSettings s;
    s.unitlengthmargin = 0.5;
    s.unitwidthmargin = 0.3;
    s.unitheightmargin = 0.2;
    s.absmaxunitoverhang = 3;
    s.minsupportrequired = 80;
    return s;
}

// Sizes that are no binary fractions, so that sums of many units carry rounding.
void MixedBoxes(GenFixture& f) {
    tBoxInfo& a = f.Box(33.3, 41.7, 27.9, 90);
    a.cost = 1.37;
    a.qValue = 0.0003;
    a.sequence = 2;
    AddConfig(a, 33.3, 41.7, 27.9, 1).stackWeight = 4.1;
    // The effective volume is a tenth above the product of the sizes, so the two can be told apart
    // in the sums.
    AddConfig(a, 41.7, 33.3, 27.9, 2).effVolume = 41.7 * 33.3 * 27.9 * 1.1;
    tConfigInfo& side = AddConfig(a, 33.3, 27.9, 41.7, 5);
    side.lengthPadding = 0.7;
    side.widthPadding = 0.2;
    side.notOnFloor = true;

    tBoxInfo& b = f.Box(120, 80, 95.5, 7);
    b.cost = 12.5;
    tConfigInfo& heavy = AddConfig(b, 120, 80, 95.5, 1);
    heavy.stackWeight = 250;
    heavy.maxSupportedWeight = 600;
    heavy.maxStack = 3;

    // Buckets that nest: each one above the first adds its rim.
    tBoxInfo& c = f.Box(30.1, 30.1, 40.3, 45);
    c.hasStackHeight = true;
    c.stackHeight = 3.7;
    // The volume step is the footprint times the rim. Leaving padding aside, three nested buckets
    // stand 40.3 + 2 * 3.7 = 47.7 high.
    c.nestedVolumeStep = 30.1 * 30.1 * 3.7;
    c.cost = 0.9;
    tConfigInfo& bucket = AddConfig(c, 30.1, 30.1, 40.3, 1);
    bucket.heightPadding = 0.4;
    bucket.effVolume = 30.1 * 30.1 * 40.3 * 1.05;

    // Pre-built stacks of three.
    tBoxInfo& d = f.Box(50.2, 40.4, 30.6, 14);
    AddConfig(d, 50.2, 40.4, 30.6, 1).stackQty = 3;
    AddConfig(d, 30.6, 40.4, 50.2, 3).stackQty = 3;

    // A predefined unit load of four beside single units.
    tBoxInfo& e = f.Box(40, 30, 50, 25);
    e.minSupportFactor = 0.6;
    AddConfig(e, 40, 30, 50, 1);
    // Two by two units of 40 x 30 give the 80 x 60 footprint, one layer high.
    AddConfig(e, 80, 60, 50, 1, 4);
}

// An aggregate whose flags may be left out. Jobs set them by position, so {..., true, false, true}
// means full stacks and rows but not single units; a new flag belongs at the end.
struct GoldenJob {
    const char* name;
    std::function<void(GenFixture&)> build;
    bool fullStacksOnly = false;
    bool singleUnits = false;
    bool rowsOnly = false;
};

// The order here is the order of the sections in the dump. A job put in the middle shifts all
// lines after it.
const std::vector<GoldenJob>& Jobs() {
    static const std::vector<GoldenJob> jobs = {
        {"truck", [](GenFixture& f) {
             f.Put(1360, 245, 270, fixture::kTruck, Spaced());
             MixedBoxes(f);
         }},
        {"truck bottom to top", [](GenFixture& f) {
             f.Put(1360, 245, 270, fixture::kTruck, Spaced());
             f.Ct().loadBottomToTop = true;
             MixedBoxes(f);
         }},
        {"truck rows, full stacks", [](GenFixture& f) {
             f.Put(1360, 245, 270, fixture::kTruck, Spaced());
             MixedBoxes(f);
         }, true, false, true},
        {"truck single units, cost per unit load", [](GenFixture& f) {
             f.SetFeature(ftrDolmeth);
             f.Put(1360, 245, 270, fixture::kTruck, Spaced());
             MixedBoxes(f);
         }, false, true},
        {"pallet with overhang and rolls", [](GenFixture& f) {
             TXMLSettings s = Spaced();
             s.maxnumpospercontainer = 5;
             f.Put(120, 80, 160, fixture::kPallet, s);
             f.Ct().pallet.maxlengthoverhang = 2.5;
             f.Ct().pallet.maxwidthoverhang = 1.5;
             // The space is derived from the container again once the overhangs are in place, so
             // that it reflects the changed pallet.
             f.space.SetFromContainer(f.Ct(), false);
             tBoxInfo& a = f.Box(40.1, 30.3, 20.5, 100);
             a.cost = 0.33;
             AddConfig(a, 40.1, 30.3, 20.5, 1).stackWeight = 1.3;
             AddConfig(a, 30.3, 40.1, 20.5, 2);
             tBoxInfo& r = f.Box(15.2, 15.2, 60.4, 9, ptRoll);
             // The same roll twice: lying with its 60.4 along the length, then standing upright.
             // The dump thus covers two axes.
             AddConfig(r, 60.4, 15.2, 15.2, 3).rollAxis = diBackFront;
             AddConfig(r, 15.2, 15.2, 60.4, 1).rollAxis = diBottomTop;
         }},
        {"nesting without a step", [](GenFixture& f) {
             f.Put(200, 100, 100);
             tBoxInfo& c = f.Box(20, 20, 30, 40);
             // Nesting is on with a rim of zero while the volume step is not zero, so height and
             // volume part ways here.
             c.hasStackHeight = true;
             c.stackHeight = 0;
             c.nestedVolumeStep = 0.7;
             AddConfig(c, 20, 20, 30, 1);
             AddConfig(c, 20, 20, 30, 2).units = 2;  // upright but no nesting: the step still counts
         }},
        {"thin units", [](GenFixture& f) {
             // 0.1 has no exact binary form, and 31 units go into 3.1, so long rows gather
             // rounding; adding it ten times already gives 0.9999999999999999. Width and height
             // leave half a unit over.
             f.Put(3.1, 1.05, 0.95);
             tBoxInfo& a = f.Box(0.1, 0.1, 0.1, 240);
             a.cost = 0.01;
             AddConfig(a, 0.1, 0.1, 0.1, 1).stackWeight = 0.003;
         }},
        {"combinations", [](GenFixture& f) {
             f.Put(1000, 240, 250);
             tBoxInfo& n = f.Box(100, 80, 100, 2);
             AddConfig(n, 100, 80, 100).maxStack = 3;
             tBoxInfo& o = f.Box(97, 78, 100, 2);
             AddConfig(o, 97, 78, 100).maxStack = 3;
             tBoxInfo& w = f.Box(100, 60, 50, 8);
             AddConfig(w, 100, 60, 50, 1);
             AddConfig(w, 60, 100, 50, 2);
             AddConfig(w, 100, 50, 60, 5);
             AddConfig(w, 50, 100, 60, 6);
         }},
    };
    return jobs;
}

// lines and texts run in parallel: texts[k] explains lines[k], so every push to one needs a push
// to the other.
struct tDump {
    std::vector<std::string> lines;
    std::vector<std::string> texts;  // the full text behind each line ("" for a heading)
    std::size_t slots = 0;
};

tDump Dump() {
    tDump d;
    for (const GoldenJob& job : Jobs()) {
        // Each job gets a fresh fixture, so nothing carries over. The packages belong to it and go
        // at the end of the round, which is why only strings are kept.
        GenFixture f;
        job.build(f);
        f.Run(job.fullStacksOnly, job.singleUnits, job.rowsOnly);
        d.lines.push_back("== " + std::string(job.name) + ": " + std::to_string(f.data.packages.size()) +
                          " packages, max stack " + std::to_string(f.data.maxStackCount));
        d.texts.emplace_back();
        for (std::size_t k = 0; k < f.data.packages.size(); ++k) {
            const tPackageInfo& p = *f.data.packages[k];
            d.lines.push_back(std::to_string(k) + " " + PackageLine(p));
            d.texts.push_back(GoldenPackageText(p));
            d.slots += static_cast<std::size_t>(p.slotCount);
        }
    }
    return d;
}

TEST(PackageSlots, EveryUnitWhereTheKeptDumpHasIt) {
    const tDump d = Dump();
    const std::vector<std::string>& now = d.lines;
    // Without this floor, jobs that generate nothing would agree with an equally empty dump. It
    // stands before the writing branch, so it also speaks up when a dump is written.
    EXPECT_GT(d.slots, 10000u) << d.slots;  // the jobs are worth their name
    if (std::getenv("TRV_WRITE_GOLDEN") != nullptr) {
        std::ofstream out(kGolden);
        for (const std::string& line : now) out << line << "\n";
        // GTEST_SKIP leaves the test here, so a run that writes the dump is reported as skipped
        // and never as a passed comparison.
        GTEST_SKIP() << "dump written to " << kGolden;
    }
    std::ifstream in(kGolden);
    ASSERT_TRUE(in) << kGolden;
    std::vector<std::string> kept;
    for (std::string line; std::getline(in, line);) kept.push_back(line);

    // The loop indexes both lists by k, so the lengths must agree first.
    ASSERT_EQ(now.size(), kept.size());
    for (std::size_t k = 0; k < now.size(); ++k) {
        // Stops at the first difference. The line holds only a digest, so the full text is printed
        // to show the fields; the kept side has no such text.
        ASSERT_EQ(now[k], kept[k]) << "line " << k + 1 << ", the package now:\n" << d.texts[k];
    }
}

}  // namespace
}  // namespace trv
