// What the XML and the JSON job parsers do with a job once its document is read: master data
// into the job's facade (one facade lock per section, stored products first when the settings say so),
// the default stage, the lines of every stored container, fixed boxes by their key and the
// reset of the results. One place, so both kinds of job reach preparation in the same state.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/io.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"
#include "model/xml_container.hpp"
#include "model/xml_load.hpp"
#include "model/xml_product.hpp"

namespace trv {

// Hands every record of a section to a facade under its lock; the list is emptied.
template <class T, class Add>
void StoreSection(IListHandler& lh, std::optional<std::vector<std::unique_ptr<T>>>& list, Add&& add) {
    if (!list) return;
    TFacadeLock lock(lh);
    for (auto& record : *list) add(std::move(record));
    list.reset();
}

// Whether a job's products give way to stored ones with the same id: only for a job
// (fromLoad) and with Data.StaticDataHasPrecedence. io may be null (never).
bool StoredProductsFirst(bool fromLoad, IIO* io);

// Stores products under one facade lock; with storedFirst a product already stored is kept.
void StoreProducts(IListHandler& lh, std::optional<std::vector<std::unique_ptr<TXMLProduct>>>& products,
                   bool storedFirst);

// A container line of the load for containerId: stage 1, container number 99999, sequence 1.
std::unique_ptr<TXMLCtL> NewContainerLine(const TXMLLoad& load, std::string_view containerId);

// One container line per container the job's facade knows (stored or the job's own), in the
// store's order.
void AddStoredContainerLines(const TXMLLoad& load, TVolatileData& VolatileData);

// Appends the document's stages; without any, one stage 1 with the load's id.
void AddStages(std::optional<std::vector<std::unique_ptr<TXMLStage>>>& stages, TVolatileData& VolatileData);

// Fixed boxes by their key; a later box with the same key replaces the earlier.
void StoreFixedBoxes(std::optional<std::vector<std::unique_ptr<TXMLFixedBox>>>& boxes, TVolatileData& VolatileData);

// The line's open quantity less the units of a block (rounded up from 0.5001) times its
// container's frequency, in 64 bits, never below 0.
int32_t LoweredQuantity(int32_t quantity, double blockQuantity, int32_t frequency);

// Lowers each line by the loaded blocks of its product and autoid (the first line of a pair takes
// them), each block's units times its container's frequency: the lines then hold what the answers
// list as not loaded. Under the lines' lock.
void LowerLinesByLoadedBlocks(TVolatileData& VolatileData);

}  // namespace trv
