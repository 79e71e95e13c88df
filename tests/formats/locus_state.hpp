// A hand-built job state of a Locus order job: the order job, its task products in the store, the
// loaded containers and their blocks. Shared by the writer tests and the HTTP post tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/list_handler.hpp"
#include "model/volatile_data.hpp"
#include "model/xml_load.hpp"
#include "model/xml_product.hpp"

namespace trv::testing_locus {

struct TTaskSpec {
    std::string item;     // ItemNo
    std::string uom;      // custom10
    std::string custom4;  // the matching code
};

struct TBlockSpec {
    int32_t container;  // containerseqno
    int32_t autoid;     // the task index
    double quantity;
};

inline std::string ProductOf(const TTaskSpec& t) { return t.item + "-UOM-" + t.uom; }

// Tasks become products in the store (sizes from their index) and order-job tasks; blocks name
// the product of their task, or "STRAY" when the autoid is no task.
inline void FillLocusState(TVolatileData& vd, IListHandler& lh, const std::vector<TTaskSpec>& tasks,
                           const std::vector<TBlockSpec>& blocks, int32_t containers) {
    vd.Solution = std::make_unique<TXMLLoad>();
    vd.Solution->loadid = "J-77";
    vd.orderJob = std::make_unique<TLocusOrderJob>();
    vd.orderJob->EventType = "NEW";
    vd.orderJob->JobId = "J-77";
    vd.orderJob->JobDate = "2031-02-03T04:05:06";
    vd.orderJob->JobPriority = 3;
    vd.orderJob->JobPriorityGroup = "G\"1";
    vd.orderJob->NextWorkArea = "PACK";
    vd.orderJob->JobTasks = std::make_unique<TLocusJobTask>();
    for (size_t i = 0; i < tasks.size(); ++i) {
        const TTaskSpec& s = tasks[i];
        auto p = std::make_unique<TXMLProduct>();
        p->productid = ProductOf(s);
        p->length = 10.0 + static_cast<double>(i);
        p->width = 20.5;
        p->height = 30.25;
        p->weight = 1.125;
        lh.addProduct(std::move(p));
        TLocusOrderJobTask t;
        t.JobTaskId = "JT" + std::to_string(i);
        t.EventAction = "CREATE";
        t.OrderId = "O" + std::to_string(i);
        t.OrderLineId = "OL" + std::to_string(i);
        t.CustOwner = "OWN";
        t.SiteId = "VORQ";
        t.TaskType = "PICK";
        t.TaskLocation = "LOC-" + std::to_string(i);
        t.TaskQty = 9;
        t.ItemNo = s.item;
        t.ItemUPC = {"UPC" + std::to_string(i)};
        t.ItemDesc = "Item " + s.item;
        t.ItemImageUrl = "http://img/" + s.item;
        t.custom4 = s.custom4;
        t.custom7 = "c7";
        t.custom8 = "c8";
        t.custom9 = "c9";
        t.custom10 = s.uom;
        t.CaptureLotNo = i % 2 == 0;
        t.CaptureLotNoQty = static_cast<int32_t>(i);
        vd.orderJob->JobTasks->orderJobTask.push_back(std::move(t));
        auto line = std::make_unique<TXMLPtL>();
        line->stage = 1;
        line->autoid = static_cast<int32_t>(i);
        line->productid = ProductOf(s);
        line->quantity = 0;
        vd.productsToLoadList.push_back(std::move(line));
    }
    for (int32_t c = 1; c <= containers; ++c) {
        auto lc = std::make_unique<TXMLLoadedContainer>();
        lc->stage = 1;
        lc->seqno = c;
        lc->containerid = "TOTE";
        vd.loadedContainersList.push_back(std::move(lc));
    }
    for (const TBlockSpec& s : blocks) {
        auto b = std::make_unique<TXMLBlock>();
        b->containerseqno = s.container;
        b->autoid = s.autoid;
        b->quantity = s.quantity;
        b->productid = s.autoid >= 0 && static_cast<size_t>(s.autoid) < tasks.size()
                           ? ProductOf(tasks[static_cast<size_t>(s.autoid)])
                           : std::string("STRAY");
        vd.loadedPackagesList.push_back(std::move(b));
    }
}

}  // namespace trv::testing_locus
