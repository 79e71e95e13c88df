// A job stage as the job preparation hands it to the engine driver: master data in a fresh store,
// the per-job state, the hand-over record with its container copies and boxes, and the job.
// Shared by the driver tests and the stage benchmark, so it needs no test framework.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "../model/job_state_fixture.hpp"
#include "model/cle_data.hpp"
#include "model/job.hpp"

namespace trv::test {

struct TDriverStage {
    TJobState js;
    TCLEData cle;
    TJob job{CALLER_TCP, JIF_LONG_NEW};

    // Two empty stage records, an empty list of container copies and, unless none is given, the
    // settings set S1 that every container of the stage names.
    void BeginStage(std::optional<TXMLSettings> settings = TXMLSettings()) {
        js.vd.StageList.push_back(std::make_unique<TXMLStage>());
        js.vd.StageList.push_back(std::make_unique<TXMLStage>());
        cle.preparedContainers = std::make_unique<std::vector<std::unique_ptr<TXMLContainer>>>();
        cle.cleContainers = cle.preparedContainers.get();
        cle.optInfo.specialstackcodeseq = -1;
        if (!settings) return;
        auto s = std::make_unique<TXMLSettings>(*settings);
        s->settingsid = "S1";
        js.lh->addContainerSettings(std::move(s));
    }

    // The stage's container copies again, after a reading freed them.
    void RestoreContainers() {
        if (cle.cleContainers) return;
        cle.preparedContainers = std::make_unique<std::vector<std::unique_ptr<TXMLContainer>>>();
        cle.cleContainers = cle.preparedContainers.get();
        for (const auto& line : js.vd.containersToLoadList) {
            TRecordRef<TXMLContainer> m;
            auto c = std::make_unique<TXMLContainer>();
            if (js.lh->GetContainer(line->containerid, m)) *c = *m;
            c->numavailable = 1;
            cle.cleContainers->push_back(std::move(c));
        }
    }

    // One container of the job: its master record, its stage copy and its container-to-load line.
    TXMLContainer& Container(int32_t stage, const std::string& id, double depth = 100, double width = 50,
                             double height = 40, int32_t numavailable = 1) {
        // The master record and the line's own copy carry the same sizes.
        const auto record = [&] {
            auto m = std::make_unique<TXMLContainer>();
            m->containerid = id;
            m->settingsid = "S1";
            m->depth = depth;
            m->width = width;
            m->height = height;
            m->maxweight = 1000;
            return m;
        };
        TRecordRef<TXMLContainer> existing;
        if (!js.lh->GetContainer(id, existing)) js.lh->addContainer(record());
        auto c = record();
        c->numavailable = numavailable;
        c->pmatching.Include(0);  // no matching code: matches every box without one
        TXMLCtL& line = js.ContainerLine(stage, id);
        line.containernum = 1;
        cle.cleContainers->push_back(std::move(c));
        return *cle.cleContainers->back();
    }
    // The master record behind a container (changes reach later reads).
    TXMLContainer& Master(const std::string& id) {
        TRecordRef<TXMLContainer> m;
        js.lh->GetContainer(id, m);
        return const_cast<TXMLContainer&>(*m);
    }

    // A product in the master data and its line and box of the stage.
    TCLEBox& Box(int32_t stage, const std::string& productid, int32_t quantity, double l = 10, double w = 10,
                 double h = 10, double weight = 2) {
        TRecordRef<TXMLProduct> existing;
        if (!js.lh->extractPackage(productid, existing)) {
            auto p = std::make_unique<TXMLProduct>();
            p->productid = productid;
            p->length = l;
            p->width = w;
            p->height = h;
            p->weight = weight;
            p->numitems = 1;
            js.lh->addProduct(std::move(p));
        }
        const int32_t autoid = static_cast<int32_t>(js.vd.productsToLoadList.size());
        TXMLPtL& line = js.Line(stage, autoid, productid, quantity);
        TRecordRef<TXMLProduct> p;
        js.lh->extractPackage(productid, p);
        cle.cleBoxes.push_back(std::make_unique<TCLEBox>(*p, line));
        cle.cleBoxes.back()->stackcodeix = -1;
        cle.cleBoxes.back()->cmatching.Include(0);
        return *cle.cleBoxes.back();
    }
    TXMLProduct& MasterProduct(const std::string& id) {
        TRecordRef<TXMLProduct> p;
        js.lh->extractPackage(id, p);
        return const_cast<TXMLProduct&>(*p);
    }
};

}  // namespace trv::test
