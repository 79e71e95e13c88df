// Test fixture for the packing model: builds one engine thread's model in code, the way the engine
// facades put a job stage (InitContainers, PutContainer + PutContainerSettings, PutHeightPoint,
// PutFloorPoint, PutLostSpace, PutLoadSpace, PutAxleLimit, then Prepare).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "foundation/helpers.hpp"

#include "foundation/features.hpp"
#include "foundation/geometry_basics.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv::fixture {

inline constexpr int32_t kTruck = 3;
inline constexpr int32_t kPallet = 4;

// A container record as the job preparation hands it over: inner size, type code, one available.
inline TXMLContainer MakeContainer(double l, double w, double h, int32_t typeindex = kTruck) {
    TXMLContainer c;
    c.depth = l;
    c.width = w;
    c.height = h;
    c.typeindex = typeindex;
    c.containertype = typeindex == kPallet ? "Pallet" : "Truck";
    c.numavailable = 1;
    return c;
}

inline TXMLZone MakeZone(const T3DCoord& at, double l, double w, double h, int32_t sequence = 0) {
    TXMLZone z;
    z.depthcrd = at.lcoord;
    z.widthcrd = at.wcoord;
    z.heightcrd = at.hcoord;
    z.depth = l;
    z.width = w;
    z.height = h;
    z.sequence = sequence;
    z.weightlimit = 9999999;
    z.maxnumunits = 999999;
    return z;
}

inline TXMLLostSpace MakeLostSpace(const T3DCoord& at, double l, double w, double h) {
    TXMLLostSpace s;
    s.depthcrd = at.lcoord;
    s.widthcrd = at.wcoord;
    s.heightcrd = at.hcoord;
    s.depth = l;
    s.width = w;
    s.height = h;
    return s;
}

inline TXMLAxle MakeAxle(double position, double maxWeight) {
    TXMLAxle a;
    a.depthcrd = position;
    a.maxweight = maxWeight;
    return a;
}

// A tracer that keeps every line it is given.
class TraceLines final : public IMyCodesite {
public:
    std::vector<std::string> lines;
    void StartBuffering() override {}
    void EndBuffering() override {}
    void PrintBuffer() override {}
    void Pr(std::string_view s) override { lines.emplace_back(s); }
    void Pr(std::string_view s, int) override { lines.emplace_back(s); }
    void Pr(std::string_view s, double) override { lines.emplace_back(s); }
    void Pr(std::string_view s, const std::vector<std::string>&) override { lines.emplace_back(s); }
    void AddSeparator(bool) override {}
    void Disable() override {}
    void Enable() override {}
    void ClearLog() override {}
    void SetOnOff(bool) override {}

    // Lines that start with prefix.
    int Count(std::string_view prefix) const {
        int n = 0;
        for (const auto& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

// One engine thread's run options and container set. Not copyable: the set observes the options.
class PackingFixture {
public:
    PackingFixture() : cdata(options) {}
    PackingFixture(const PackingFixture&) = delete;
    PackingFixture& operator=(const PackingFixture&) = delete;

    TXMLOptInfo options;
    TCData cdata;

    void SetFeature(TFeature f) {
        options.featureset.Include(f);
        options.FeatureSetToFlags();
    }

    void SetPalletMode(TPalletMode m) { options.palletmodes.Include(m); }

    // Thread index i of the default mask runs variant i.
    void SetThreadVariant(int32_t v) {
        options.threadmask = 15;
        options.threadindex = static_cast<decltype(options.threadindex)>(v);
    }

    // InitContainers appends one container; PutContainer fills it, then its settings.
    int32_t AddContainer(const TXMLContainer& c, const TXMLSettings& s = TXMLSettings()) {
        const auto cix = static_cast<int32_t>(cdata.containers.size());
        cdata.containers.emplace_back(options);
        cdata.containers.back().PutContainer(cix, c);
        cdata.containers.back().PutContainerSettings(cix, s);
        return cix;
    }

    TContainerInfo& Container(int32_t cix) { return cdata.containers.at(static_cast<std::size_t>(cix)); }

    void PutHeightPoint(int32_t cix, double l, double w, double h) { Container(cix).PutHeightPoint(T3DCoord{l, w, h}); }
    void PutFloorPoint(int32_t cix, double l, double w, double h) { Container(cix).PutFloorPoint(T3DCoord{l, w, h}); }
    void PutLostSpace(int32_t cix, const TXMLLostSpace& s) { Container(cix).PutLostSpace(s); }
    void PutLoadSpace(int32_t cix, const TXMLZone& z) { Container(cix).PutLoadSpace(z); }
    void PutAxleLimit(int32_t cix, const TXMLAxle& a) { Container(cix).PutAxleLimit(a); }

    void Prepare() { cdata.Prepare(); }
};

// Collects what the code under test logs while it lives; the previous logger comes back after.
class LogCapture {
public:
    LogCapture() : previous_(SetBufferedLoggerForTest(std::make_shared<TBufferedLogger>())) {}
    ~LogCapture() { SetBufferedLoggerForTest(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages of a level logged so far, oldest first.
    std::vector<std::string> Messages(TLogLevel level) {
        auto logger = GetBufferedLogger();
        while (auto m = logger->Dequeue()) taken_.push_back(std::move(*m));
        std::vector<std::string> out;
        for (const auto& m : taken_)
            if (!m.isEvent && m.level == level) out.push_back(m.msg);
        return out;
    }

private:
    std::shared_ptr<IBufferedLogger> previous_;
    std::vector<TLogMessage> taken_;
};

}  // namespace trv::fixture
