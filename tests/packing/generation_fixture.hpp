// One engine thread's container and box data, for package generation and container selection
// tests: a container put the way the engine interface puts it, box types with hand-made
// configurations, and a short text per package to compare lists with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "box_fixture.hpp"
#include "fixture.hpp"
#include "foundation/format.hpp"
#include "packing/box_data.hpp"
#include "packing/package_generation.hpp"
#include "packing/space_data.hpp"

namespace trv::genfix {

class GenFixture : public fixture::PackingFixture {
public:
    tGData gdata;
    tBData data{&options, &gdata};
    std::vector<int32_t> counts;
    tSpaceData space;
    int32_t cix = -1;
    int32_t pairBonus = -1;

    // A container of the given type, open to matching code 0; prepared, its whole space the space.
    TContainerInfo& Put(double l, double w, double h, int32_t type = fixture::kTruck,
                        const TXMLSettings& s = TXMLSettings()) {
        TXMLContainer c = fixture::MakeContainer(l, w, h, type);
        c.pmatching.Include(0);
        cix = AddContainer(c, s);
        Prepare();
        space.SetFromContainer(Container(cix), false);
        return Container(cix);
    }

    TContainerInfo& Ct() { return Container(cix); }

    // A box type with count units to load now (and as many remaining).
    tBoxInfo& Box(double l, double w, double h, int32_t count, TProdType type = ptBox) {
        data.boxes.push_back(boxfix::MakeBox(l, w, h, type));
        tBoxInfo& b = *data.boxes.back();
        b.index = static_cast<int32_t>(data.boxes.size() - 1);
        b.remaining = count;
        b.quantity = count;
        b.unitVolume = l * w * h;
        data.activeBoxes.push_back(&b);
        counts.push_back(count);
        data.counts.push_back(count);
        return b;
    }

    void Run(bool fullStacksOnly = false, bool singleUnits = false, bool rowsOnly = false) {
        CreatePackages(data, counts, Ct(), space, fullStacksOnly, singleUnits, rowsOnly, pairBonus);
    }

    static int32_t ConfigIndex(const tBoxInfo& b, const tConfigInfo* c) {
        for (std::size_t i = 0; i < b.configs.size(); ++i)
            if (b.configs[i].get() == c) return static_cast<int32_t>(i);
        return -1;
    }

    // "box.config nlxnwxnh" for a plain block; anything else adds kind and every slot as
    // box.config@l,w,h (with /r for a turned unit).
    static std::string Describe(const tPackageInfo& p) {
        std::string s = std::to_string(p.box->index) + "." + std::to_string(ConfigIndex(*p.box, p.config)) + " " +
                        std::to_string(p.nl) + "x" + std::to_string(p.nw) + "x" + std::to_string(p.nh);
        bool plain = p.singleBox && p.kind == kBlockKind && p.box->productType != ptSofa;
        for (int32_t i = 0; i < p.slotCount; ++i) plain = plain && p.Slot(i).config == p.config && p.Slot(i).rotation == 0;
        if (plain) return s;
        s += " k" + std::to_string(p.kind);
        for (int32_t i = 0; i < p.slotCount; ++i) {
            const tBoxinpack b = p.Slot(i);
            s += " " + std::to_string(b.box->index) + "." + std::to_string(ConfigIndex(*b.box, b.config)) + "@" +
                 FormatGeneral(b.offL) + "," + FormatGeneral(b.offW) + "," + FormatGeneral(b.offH);
            if (b.rotation != 0) s += "/" + std::to_string(b.rotation);
        }
        return s;
    }

    std::vector<std::string> List() const {
        std::vector<std::string> out;
        for (const auto& p : data.packages) out.push_back(Describe(*p));
        return out;
    }

    // Only the packages of more than one box type or configuration.
    std::vector<std::string> Combinations() const {
        std::vector<std::string> out;
        for (const auto& p : data.packages) {
            const std::string d = Describe(*p);
            if (d.find(" k") != std::string::npos) out.push_back(d);
        }
        return out;
    }
};

}  // namespace trv::genfix
