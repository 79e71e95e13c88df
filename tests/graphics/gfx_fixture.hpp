// Fresh process services over scratch folders for the renderer and the top view, master data
// built in code, and one job's result (loaded containers and blocks) to draw.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graphics/gfx.hpp"
#include "model/io.hpp"
#include "model/io_fixture.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"
#include "recording_rendix.hpp"

namespace trv::test {

// Everything logged so far, kept across reads.
class TLines {
public:
    // Keeps a reference, so the capture must outlive this object.
    explicit TLines(TLogCapture& capture) : FCapture(capture) {}
    // Matches a complete line; use HasPart when only a fragment is known.
    bool Has(const std::string& line) {
        Pull();
        return std::find(FLines.begin(), FLines.end(), line) != FLines.end();
    }
    bool HasPart(const std::string& part) {
        Pull();
        return std::any_of(FLines.begin(), FLines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    // The reference stays bound to the growing list, so a later call to any of the three readers
    // may add lines to it.
    const std::vector<std::string>& All() {
        Pull();
        return FLines;
    }

private:
    // Every reader calls this first and therefore sees what was logged up to that moment. New
    // texts are appended to those already fetched, which lets several checks look for the same
    // line.
    void Pull() {
        for (std::string& t : FCapture.Texts()) FLines.push_back(std::move(t));
    }
    TLogCapture& FCapture;
    std::vector<std::string> FLines;
};

// Sets up services that are shared by the whole process, so only one environment should exist at a
// time. It must be created before Container or Product is called, because its constructor clears
// the lists they fill.
class TGfxEnv {
public:
    // graphics: lines of the [Graphics] section.
    explicit TGfxEnv(const std::string& graphics = "", const std::string& features = "")
        : folders("[Graphics]\n" + graphics + "\n") {
        // Clears what an earlier test left behind. It has to come before GetIO, so that the
        // services start from this environment's ini file.
        ResetAll();
        GetIO(folders.Ini());
        GetStaticData()->SetFeatureCode(features);
        vd = std::make_unique<TVolatileData>();
        vd->Solution = std::make_unique<TXMLLoad>();
        // The same load id that Loaded writes into its containers.
        vd->Solution->loadid = "L1";
    }
    ~TGfxEnv() {
        // The job's data goes first, while the services still exist. The scratch folders are a
        // member and outlast this whole body.
        vd.reset();
        ResetAll();
    }
    // A copy would reset the shared services a second time when it is destroyed, while the other
    // one might still be in use.
    TGfxEnv(const TGfxEnv&) = delete;
    TGfxEnv& operator=(const TGfxEnv&) = delete;

    static void Container(const std::string& id, double depth, double width, double height,
                          const std::string& type = "Rectangular") {
        auto c = std::make_unique<TXMLContainer>();
        c->containerid = id;
        c->depth = depth;
        c->width = width;
        c->height = height;
        c->containertype = type;
        // Ownership passes to the process-wide list, not to this object, which is why the method
        // can be static.
        GetListHandler()->addContainer(std::move(c));
    }
    static void Product(const std::string& id, double l, double w, double h, const std::string& type = "Box",
                        const std::string& colour = "") {
        auto p = std::make_unique<TXMLProduct>();
        p->productid = id;
        p->length = l;
        p->width = w;
        p->height = h;
        p->type = type;
        p->color = colour;
        GetListHandler()->addProduct(std::move(p));
    }
    TXMLLoadedContainer& Loaded(int32_t stage, int32_t seqno, const std::string& id, int32_t numunits = 1) {
        auto lc = std::make_unique<TXMLLoadedContainer>();
        lc->loadid = "L1";
        lc->stage = stage;
        lc->seqno = seqno;
        lc->containerid = id;
        lc->numunits = numunits;
        vd->loadedContainersList.push_back(std::move(lc));
        // The list holds pointers, so the returned reference stays valid when further containers
        // are added, and a test can use it to change single fields.
        return *vd->loadedContainersList.back();
    }
    // A block of d x w x h units of u x v x t at (x, y, z).
    TXMLBlock& Block(int32_t stage, int32_t seqno, const std::string& product, int32_t d = 1, int32_t w = 1,
                     int32_t h = 1, double u = 10, double v = 10, double t = 10, double x = 0, double y = 0,
                     double z = 0) {
        auto b = std::make_unique<TXMLBlock>();
        b->stage = stage;
        b->containerseqno = seqno;
        b->productid = product;
        b->numdeep = d;
        b->numwide = w;
        b->numhigh = h;
        b->unitlength = u;
        b->unitwidth = v;
        b->unitheight = t;
        // The block's outer size is derived from its units: 3 deep with a unit length of 10 gives
        // a length of 30, and with 1 wide and 1 high the quantity is 3.
        b->length = u * d;
        b->width = v * w;
        b->height = t * h;
        b->depthcoord = x;
        b->widthcoord = y;
        b->heightcoord = z;
        b->quantity = d * w * h;
        vd->loadedPackagesList.push_back(std::move(b));
        return *vd->loadedPackagesList.back();
    }

    // A renderer over a recording engine.
    std::unique_ptr<TGFX> Recording() {
        // The factory captures its own shared pointer and not this object. Each engine it makes
        // writes to the same recording that the test reads through rec.
        auto r = rec;
        return std::make_unique<TGFX>([r] { return std::make_unique<TRecordingRendix>(r); });
    }

    // The folder name is expected to end with a separator, as the file prefix is simply appended
    // to it.
    std::string Base() const { return folders.Dir("img") + "J1_SOL"; }
    // The files in the image folder, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        // Subfolders are searched too, so a file written one level too deep shows up with its
        // relative path.
        for (const auto& e : std::filesystem::recursive_directory_iterator(folders.Dir("img")))
            if (e.is_regular_file()) names.push_back(std::filesystem::relative(e.path(), folders.Dir("img")).string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Files anywhere under the scratch root outside the image folder.
    std::vector<std::string> FilesOutsideImages() const {
        std::vector<std::string> names;
        // With the trailing separator, the first parent_path only removes that: "/s/img/" becomes
        // "/s/img", and the second gives the root "/s".
        const std::filesystem::path root = std::filesystem::path(folders.Dir("img")).parent_path().parent_path();
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            if (!e.is_regular_file()) continue;
            const std::string rel = std::filesystem::relative(e.path(), root).string();
            // The ini file is created by the fixture itself and does not count as a stray.
            if (rel.rfind("img/", 0) != 0 && rel != "trevalo.ini") names.push_back(rel);
        }
        return names;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    TLogCapture log;
    TServerFolders folders;
    std::shared_ptr<TRendixRecording> rec = std::make_shared<TRendixRecording>();
    std::unique_ptr<TVolatileData> vd;

private:
    static void ResetAll() {
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
        ResetIOForTests();
    }
};

}  // namespace trv::test
