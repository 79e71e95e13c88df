/*
 * Turns a pair of numbers into a packing job that is the same on each run: box types are drawn
 * from a seeded generator, given quantities, and written out as one line of XML. Each instance has
 * one generator, passed by reference through the drawing steps, so the order and number of draws
 * are part of the result; adding or moving one changes everything drawn after it. The quality path
 * steers total volume into a range, while the timing path steers the unit count to an exact
 * figure. Both fill in the instance's name first, because the writer builds its ids from it.
 */
#include "quality/instance_generator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace trv {
namespace {

// splitmix64: the same numbers on every platform and library, unlike the standard distributions.
class TDraw {
public:
    explicit TDraw(uint64_t seed) : FState(seed) {}
    uint64_t Next() {
        uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Both ends are included: Int(25, 35) takes a remainder of 11, so 0 to 10, and adds 25. hi
    // must not be below lo, since hi = lo - 1 would divide by zero.
    int32_t Int(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % uint64_t(hi - lo + 1)); }
    // The top 53 bits fit a double exactly, so the largest result is 1 - 2^-53 and never rounds up
    // to 1.
    double Real() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }  // [0, 1)

private:
    uint64_t FState;
};

enum class TTurning { All, Upright, Fixed };

struct TBoxType {
    int32_t length = 0, width = 0, height = 0;
    double weight = 0;  // kg, one decimal
    TTurning turning = TTurning::All;
    int64_t quantity = 0;
    double Volume() const { return double(length) * width * height; }
};

// Either branch makes three size draws, so each type uses six draws whatever its shape.
TBoxType DrawBoxType(TDraw& d) {
    TBoxType t;
    if (d.Real() < 0.2) {  // flat and long: boards, flat packs
        t.length = d.Int(80, 115);
        t.width = d.Int(35, 70);
        t.height = d.Int(25, 35);
    } else {
        t.length = d.Int(25, 115);
        t.width = d.Int(25, 115);
        t.height = d.Int(25, 115);
    }
    const double r = d.Real();
    // Two fifths turn freely, two fifths stay upright and one fifth is fixed.
    t.turning = r < 0.4 ? TTurning::All : r < 0.8 ? TTurning::Upright : TTurning::Fixed;
    const double density = 0.1 + 0.3 * d.Real();  // g per cm3
    // Sizes in cm make this grams; dividing by 100, rounding and dividing by 10 gives kg to one
    // decimal. 50 x 40 x 30 at 0.25 is 15000 g, then 150, then 15 kg.
    t.weight = std::max(0.1, std::round(t.Volume() * density / 100) / 10);
    return t;
}

std::string Text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// The instance's job document: one container, the box types as products, one line each.
void WriteJob(TQualityInstance& inst, const std::vector<TBoxType>& boxes, const TQualityOptions& options) {
    const std::string load = "quality-" + inst.name;
    const std::string settings = "S-" + inst.name;
    const std::string cid = "C587-" + inst.name;
    std::string& x = inst.xml;
    const int32_t types = static_cast<int32_t>(boxes.size());
    x = "<vexlo><settings><setting settingsid=\"" + settings + "\" maxruntime=\"" +
        std::to_string(options.timeLimit) + "\"";
    // Any negative value leaves the attribute out; 0 is written.
    if (options.maxPosPerContainer >= 0)
        x += " maxnumpospercontainer=\"" + std::to_string(options.maxPosPerContainer) + "\"";
    if (options.maxNonImproving >= 0)
        x += " maxnonimproveiters=\"" + std::to_string(options.maxNonImproving) + "\"";
    x += "/></settings>";
    x += "<containers><container containerid=\"" + cid + "\" settingsid=\"" + settings + "\" depth=\"" +
         Text(kQualityContainerLength) + "\" width=\"" + Text(kQualityContainerWidth) + "\" height=\"" +
         Text(kQualityContainerHeight) + "\" maxweight=\"28000\"/></containers><products>";
    for (int32_t i = 0; i < types; ++i) {
        const TBoxType& b = boxes[i];
        // With flatok fixed at true, Fixed leaves one orientation, Upright adds the quarter turn
        // on the base, and All allows six.
        const bool turnable = b.turning != TTurning::Fixed;
        const bool onSides = b.turning == TTurning::All;
        x += "<product productid=\"" + inst.name + "-P" + std::to_string(i + 1) + "\" length=\"" +
             std::to_string(b.length) + "\" width=\"" + std::to_string(b.width) + "\" height=\"" +
             std::to_string(b.height) + "\" weight=\"" + Text(b.weight) + "\" turnable=\"" +
             (turnable ? "true" : "false") + "\" flatok=\"true\" sideupok=\"" + (onSides ? "true" : "false") +
             "\" endupok=\"" + (onSides ? "true" : "false") + "\"/>";
    }
    x += "</products><loads><load loadid=\"" + load + "\" numstages=\"1\" threadmask=\"" +
         std::to_string(options.threadMask) + "\"/></loads><stages><stage loadid=\"" + load +
         "\" stage=\"1\"/></stages><containerstoload><containertoload loadid=\"" + load +
         "\" stage=\"1\" containerid=\"" + cid + "\" containernum=\"1\"/></containerstoload><productstoload>";
    // The product ids must be built exactly as in the products loop, as they tie each line to its
    // product.
    for (int32_t i = 0; i < types; ++i)
        x += "<producttoload loadid=\"" + load + "\" stage=\"1\" autoid=\"" + std::to_string(i + 1) +
             "\" productid=\"" + inst.name + "-P" + std::to_string(i + 1) + "\" quantity=\"" +
             std::to_string(boxes[i].quantity) + "\" batch=\"1\"/>";
    x += "</productstoload></vexlo>";
}

}  // namespace

// types must be at least 1, because the filling loop below picks a type from 0 to types - 1.
TQualityInstance MakeQualityInstance(int32_t types, int32_t index, const TQualityOptions& options) {
    TQualityInstance inst;
    inst.types = types;
    inst.index = index;
    char name[32];
    std::snprintf(name, sizeof name, "t%03d-%02d", types, index);
    inst.name = name;

    // Class 3, instance 1 gives seed 3001; seeds stay distinct between classes while index is
    // below 1000.
    TDraw d(uint64_t(types) * 1000 + uint64_t(index));
    std::vector<TBoxType> boxes;
    for (int32_t i = 0; i < types; ++i) boxes.push_back(DrawBoxType(d));

    // Quantities in proportion to a random share per type, then unit by unit into the volume range.
    const double container = kQualityContainerLength * kQualityContainerWidth * kQualityContainerHeight;
    const double target = (1.2 + 0.3 * d.Real()) * container;
    std::vector<double> share;
    double shares = 0;
    // Shares run from 1 to just under 4 and divide volume, not units, so small boxes get higher
    // counts.
    for (int32_t i = 0; i < types; ++i) shares += share.emplace_back(1 + 3 * d.Real());
    double total = 0;
    for (int32_t i = 0; i < types; ++i) {
        TBoxType& b = boxes[i];
        // With a target of 39,000,000, a share of 2 out of 10 and a box of 120,000, this gives 65
        // units.
        b.quantity = std::max<int64_t>(1, std::llround(target * share[i] / shares / b.Volume()));
        total += b.quantity * b.Volume();
    }
    // The largest box is about 5 % of the container, so the last unit added cannot push the total
    // past 1.5.
    while (total < 1.2 * container) {
        TBoxType& b = boxes[d.Int(0, types - 1)];
        ++b.quantity;
        total += b.Volume();
    }
    // Every type keeps one unit; the draws are bounded, so a set whose single units alone pass the
    // range still ends (its ratio then says so).
    for (int32_t tries = 0; total > 1.5 * container && tries < 64 * types; ++tries) {
        TBoxType& b = boxes[d.Int(0, types - 1)];
        // A draw that hits a type with one unit still uses up a try.
        if (b.quantity < 2) continue;
        --b.quantity;
        total -= b.Volume();
    }
    inst.volumeRatio = total / container;

    WriteJob(inst, boxes, options);
    return inst;
}

std::vector<TQualityInstance> MakeQualityInstances(const TQualityOptions& options) {
    std::vector<TQualityInstance> all;
    for (int32_t types : kQualityClasses)
        for (int32_t i = 1; i <= kQualityInstancesPerClass; ++i) all.push_back(MakeQualityInstance(types, i, options));
    return all;
}

TQualityInstance MakeTimingInstance(int32_t units, const TQualityOptions& options) {
    TQualityInstance inst;
    inst.types = 10;
    inst.index = 1;
    // Done before naming and seeding, so a request for 5 units gives the same job as one for 10.
    units = std::max(units, inst.types);  // every type keeps a unit
    char name[32];
    std::snprintf(name, sizeof name, "b%d", units);
    inst.name = name;

    // Smaller boxes than the classes', so that this many units come near the container's volume.
    TDraw d(uint64_t(units) * 7919 + 1);
    std::vector<TBoxType> boxes;
    std::vector<double> share;
    double shares = 0;
    for (int32_t i = 0; i < inst.types; ++i) {
        // Only the turning survives from this draw; sizes are redrawn smaller, and the weight is
        // recomputed to match them at a fixed density of 0.25.
        TBoxType t = DrawBoxType(d);
        t.length = d.Int(25, 60);
        t.width = d.Int(25, 60);
        t.height = d.Int(25, 60);
        t.weight = std::max(0.1, std::round(t.Volume() * 0.25 / 100) / 10);
        boxes.push_back(t);
        shares += share.emplace_back(1 + 3 * d.Real());
    }
    int64_t given = 0;
    for (int32_t i = 0; i < inst.types; ++i) {
        boxes[i].quantity = std::max<int64_t>(1, std::llround(units * share[i] / shares));
        given += boxes[i].quantity;
    }
    // This ends because units is at least the number of types: while too many are given, some type
    // holds more than one. With 502 given for 500, the first two such types lose one each.
    for (int32_t i = 0; given != units; i = (i + 1) % inst.types) {  // rounding, unit by unit
        if (given < units) {
            ++boxes[i].quantity;
            ++given;
        } else if (boxes[i].quantity > 1) {
            --boxes[i].quantity;
            --given;
        }
    }
    double total = 0;
    for (const TBoxType& b : boxes) total += b.quantity * b.Volume();
    // The ratio is only reported here; nothing adjusts the quantities to bring it into a range.
    inst.volumeRatio = total / (kQualityContainerLength * kQualityContainerWidth * kQualityContainerHeight);
    WriteJob(inst, boxes, options);
    return inst;
}

}  // namespace trv
