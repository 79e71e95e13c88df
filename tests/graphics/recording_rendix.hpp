// A picture engine that records every call instead of drawing: each call as its name and its
// arguments as text, numbers in general format. The saves write a small file with the name, so
// that tests see which files a routine writes and where. A call can be made to fail.
#pragma once

#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/format.hpp"
#include "graphics/rendix.hpp"

namespace trv::test {

// Keeps a log of engine calls that a test reads back once the code under test has run. Each engine
// method turns its arguments into text and hands them to Rec, which appends one entry to the
// shared recording under its lock and may then throw on request. The save methods go through Save,
// which records first and writes the file afterwards. The test reads through Calls, Named or
// Texts, which work on copies. The failure fields are plain members without a locking setter, so
// set them before the engine is in use.
struct TRendixCall {
    std::string op;
    std::vector<std::string> args;

    // Joins the arguments with bare commas, so SetImageSize with 640 and 480 reads
    // SetImageSize(640,480). A comma inside a label is not escaped; compare args directly where
    // that matters.
    std::string Text() const {
        std::string t = op + "(";
        for (std::size_t i = 0; i < args.size(); ++i) t += (i ? "," : "") + args[i];
        return t + ")";
    }
};

// Shared between the engine (owned by the renderer) and the test.
struct TRendixRecording {
    // Guards calls and failSeen. It is not recursive, so Named and Texts must take their copy
    // through Calls without holding it themselves.
    std::mutex lock;
    std::vector<TRendixCall> calls;
    std::string failOn;       // this operation throws once...
    // With 0 the first matching call throws; with 2 two calls pass and the third throws.
    int failAfter = 0;        // ...when it has passed this many times
    // Counts just the calls whose name equals failOn, and goes on counting after the throw, which
    // is why the failure does not repeat.
    int failSeen = 0;

    // Returns a copy, so the caller can walk it while another thread still records.
    std::vector<TRendixCall> Calls() {
        std::lock_guard g(lock);
        return calls;
    }
    // Matches the whole name: asking for SaveBitmap does not return SaveBitmap8 calls.
    std::vector<TRendixCall> Named(const std::string& op) {
        std::vector<TRendixCall> out;
        for (const TRendixCall& c : Calls())
            if (c.op == op) out.push_back(c);
        return out;
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (const TRendixCall& c : Calls()) out.push_back(c.Text());
        return out;
    }
    // Drops the log but leaves the failure settings and failSeen as they are, so a failure already
    // spent stays spent.
    void Clear() {
        std::lock_guard g(lock);
        calls.clear();
    }
};

class TRecordingRendix final : public IRendixclass {
public:
    // Shared ownership keeps the log readable after the renderer has destroyed the engine. The
    // pointer must not be null, since Rec dereferences it unchecked.
    explicit TRecordingRendix(std::shared_ptr<TRendixRecording> rec) : FRec(std::move(rec)) {}

    void Initialize(int32_t w, int32_t h) override { Rec("Initialize", {I(w), I(h)}); }
    void SetImageSize(int32_t w, int32_t h) override { Rec("SetImageSize", {I(w), I(h)}); }
    void AddContainer(const std::string& id, double l, double w, double h) override {
        Rec("AddContainer", {id, R(l), R(w), R(h)});
    }
    void AddCylinder(const std::string& name, double d1, double d2, double h, double x, double y, double z, int32_t o,
                     TColour c) override {
        Rec("AddCylinder", {name, R(d1), R(d2), R(h), R(x), R(y), R(z), I(o), I(c)});
    }
    void SetViewAngles(int32_t a, int32_t b, int32_t c) override { Rec("SetViewAngles", {I(a), I(b), I(c)}); }
    void DrawScene(bool labels, bool rulers, int32_t count, int32_t max) override {
        Rec("DrawScene", {B(labels), B(rulers), I(count), I(max)});
    }
    void Shutdown() override { Rec("Shutdown", {}); }
    void ClearScene() override { Rec("ClearScene", {}); }
    TReportImage::TSurface GetPicture() override {
        // Recording comes first, so a failure set on GetPicture throws before a surface is
        // created.
        Rec("GetPicture", {});
        return TReportImage::TSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4));
    }
    void SaveBitmap(const std::string& file, bool flag, bool grey) override { Save("SaveBitmap", file, {B(flag), B(grey)}); }
    void SaveJpeg(const std::string& file, bool flag, bool grey) override { Save("SaveJpeg", file, {B(flag), B(grey)}); }
    void AddContainerWithBase(const std::string& id, double l, double w, double h, double base, int32_t code) override {
        Rec("AddContainerWithBase", {id, R(l), R(w), R(h), R(base), I(code)});
    }
    void SetViewFlag(bool on) override { Rec("SetViewFlag", {B(on)}); }
    void AddProfiledContainer(const std::string& id, double l, double w, double h, bool flag, bool floor,
                              int32_t n) override {
        Rec("AddProfiledContainer", {id, R(l), R(w), R(h), B(flag), B(floor), I(n)});
    }
    void SetProfileVertex(int32_t n, double x, double c, double h) override {
        Rec("SetProfileVertex", {I(n), R(x), R(c), R(h)});
    }
    std::string GetEngineVersion() override {
        Rec("GetEngineVersion", {});
        return "recording 1";
    }
    void AddDrawingElement(const std::string& label, double l, double w, double h, double x, double y, double z,
                           TColour c, bool first, bool last) override {
        Rec("AddDrawingElement", {label, R(l), R(w), R(h), R(x), R(y), R(z), I(c), B(first), B(last)});
    }
    void SetLabelsVisible(bool on) override { Rec("SetLabelsVisible", {B(on)}); }
    void SetLegendVisible(bool on) override { Rec("SetLegendVisible", {B(on)}); }
    void SetDisplaySwitch(bool on) override { Rec("SetDisplaySwitch", {B(on)}); }
    void AddSofa(const std::string& label, double w, double l, double h, double seat, double back, double x, double y,
                 double z, int32_t o, int32_t r, TColour c) override {
        // Width stands before length here, unlike in AddBox, so args[1] is the width.
        Rec("AddSofa", {label, R(w), R(l), R(h), R(seat), R(back), R(x), R(y), R(z), I(o), I(r), I(c)});
    }
    void AddBox(const std::string& label, double l, double w, double h, double x, double y, double z, int32_t o,
                TColour c, bool first, bool last) override {
        Rec("AddBox", {label, R(l), R(w), R(h), R(x), R(y), R(z), I(o), I(c), B(first), B(last)});
    }
    void SetLabelSize(int32_t s) override { Rec("SetLabelSize", {I(s)}); }
    void SetMagnification(double f) override { Rec("SetMagnification", {R(f)}); }
    void SaveBitmap8(const std::string& file) override { Save("SaveBitmap8", file, {}); }
    void AddLostSpace(int32_t i, double l, double w, double h, double x, double y, double z) override {
        Rec("AddLostSpace", {I(i), R(l), R(w), R(h), R(x), R(y), R(z)});
    }
    void AddDrawingBox(const std::string& name, double l, double w, double h, double x, double y, double z,
                       TColour c) override {
        Rec("AddDrawingBox", {name, R(l), R(w), R(h), R(x), R(y), R(z), I(c)});
    }

    // Colours pass through here too and are logged in decimal: 0x0000FF reads 255.
    static std::string I(int64_t v) { return std::to_string(v); }
    static std::string R(double v) { return FormatGeneral(v); }
    static std::string B(bool v) { return v ? "true" : "false"; }

private:
    void Rec(const std::string& op, std::vector<std::string> args) {
        std::lock_guard g(FRec->lock);
        // The entry is stored before the failure check, so a call that throws is still in the log.
        FRec->calls.push_back({op, std::move(args)});
        // The name test short-circuits, so other operations do not advance failSeen. With
        // failAfter at 2, the counter reads 0, 1 and 2 on successive matches and the third throws.
        if (op == FRec->failOn && FRec->failSeen++ == FRec->failAfter) throw std::runtime_error("engine failed in " + op);
    }
    void Save(const std::string& op, const std::string& file, std::vector<std::string> args) {
        // The file name becomes args[0] for each save, ahead of the flags.
        args.insert(args.begin(), file);
        // A failure raised here leaves no file behind, because the stream is opened afterwards.
        Rec(op, std::move(args));
        std::ofstream out(file, std::ios::binary);
        if (!out) throw std::runtime_error("Cannot write " + file);
        out << op;
    }
    std::shared_ptr<TRendixRecording> FRec;
};

}  // namespace trv::test
