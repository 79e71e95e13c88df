// A per-job state over a fresh master-data store, with a logger of its own whose lines the tests
// read back, and small builders for lines, loads and blocks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"

namespace trv::test {

// Members are initialised in declaration order, and the later ones take the earlier ones: lh is
// made from the store, and vd from all three. Moving vd or lh up would hand over a member that is
// not yet constructed.
struct TJobState {
    std::shared_ptr<TBufferedLogger> logger = std::make_shared<TBufferedLogger>();
    std::shared_ptr<IStaticData> store = FreshStore();
    std::shared_ptr<IListHandler> lh = CreateListHandler(store);
    TVolatileData vd{logger, lh, store};

    // The solution has to exist before Line() or Load() is called, because both copy its loadid
    // through the pointer.
    explicit TJobState(const std::string& featureCode = {}, const std::string& loadId = "L1") {
        store->SetFeatureCode(featureCode);
        vd.Solution = std::make_unique<TXMLLoad>();
        vd.Solution->loadid = loadId;
    }

    // The reset comes first, so that the store fetched next holds nothing from an earlier test. It
    // is static because it runs as a member initialiser, before the object is complete.
    static std::shared_ptr<IStaticData> FreshStore() {
        ResetStaticDataForTesting();
        return GetStaticData();
    }

    // Reading empties the queue: a second call returns only what was logged since the first.
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        while (auto m = logger->Dequeue()) lines.push_back(m->msg);
        return lines;
    }

    TXMLPtL& Line(int32_t stage, int32_t autoid, const std::string& productid, int32_t quantity,
                  int32_t numloaded = 0) {
        auto p = std::make_unique<TXMLPtL>();
        p->loadid = vd.Solution->loadid;
        p->stage = stage;
        p->autoid = autoid;
        p->productid = productid;
        p->quantity = quantity;
        p->savedquantity = quantity;
        p->numloaded = numloaded;
        // The reference is taken before the move, after which p is null. It refers to the heap
        // object, so it stays valid when the list grows.
        TXMLPtL& ref = *p;
        vd.productsToLoadList.push_back(std::move(p));
        return ref;
    }

    // Unlike Line() and Load(), this sets no loadid.
    TXMLCtL& ContainerLine(int32_t stage, const std::string& containerid, int32_t sequence = 0, int32_t numused = 0) {
        auto c = std::make_unique<TXMLCtL>();
        c->stage = stage;
        c->containerid = containerid;
        c->sequence = sequence;
        c->numused = numused;
        TXMLCtL& ref = *c;
        vd.containersToLoadList.push_back(std::move(c));
        return ref;
    }

    // Adds the loaded container only. Its master data must come from Container() or the list
    // handler under the same containerid.
    TXMLLoadedContainer& Load(int32_t stage, int32_t seqno, const std::string& containerid = "C1") {
        auto lc = std::make_unique<TXMLLoadedContainer>();
        lc->loadid = vd.Solution->loadid;
        lc->stage = stage;
        lc->seqno = seqno;
        lc->containerid = containerid;
        TXMLLoadedContainer& ref = *lc;
        vd.loadedContainersList.push_back(std::move(lc));
        return ref;
    }

    // A block belongs to the loaded container whose stage and seqno equal its stage and
    // containerseqno. Callers go on filling in coordinates and sizes through the returned
    // reference.
    TXMLBlock& Block(int32_t stage, int32_t containerseqno, int32_t block, int32_t autoid,
                     const std::string& productid, double quantity = 1) {
        auto b = std::make_unique<TXMLBlock>();
        b->stage = stage;
        b->containerseqno = containerseqno;
        b->block = block;
        b->autoid = autoid;
        b->productid = productid;
        b->quantity = quantity;
        TXMLBlock& ref = *b;
        vd.addBlock(std::move(b));
        return ref;
    }

    void Product(const std::string& id, double weight = 1, double volume = 1, const std::string& combinecode = {}) {
        auto p = std::make_unique<TXMLProduct>();
        p->productid = id;
        p->weight = weight;
        p->volume = volume;
        p->combinecode = combinecode;
        lh->addProduct(std::move(p));
    }

    void Container(const std::string& id, double depth, double width, double height) {
        auto c = std::make_unique<TXMLContainer>();
        c->containerid = id;
        c->depth = depth;
        c->width = width;
        c->height = height;
        // The volume follows from the inner sizes, for example 400 x 200 x 100 = 8,000,000. No
        // weight capacity is set here.
        c->volume = depth * width * height;
        c->outsidelength = depth;
        c->outsidewidth = width;
        c->outsideheight = height;
        lh->addContainer(std::move(c));
    }
};

}  // namespace trv::test
