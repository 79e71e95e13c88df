// What one job stage hands to an engine, and what an engine hands back per loaded container.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/geometry_basics.hpp"
#include "foundation/text.hpp"
#include "foundation/thread_sync.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "model/xml_load.hpp"
#include "model/xml_product.hpp"

namespace trv {

// The gripper pick plan of a loaded container; defined by the block post-processing.
class tGripperFunctions;

// Unsorted list of texts, compared without regard to case, kept in insertion order. The engines
// refer to a text by its position.
class TCodeList {
public:
    // Position of the first entry equal to text ignoring case; a missing text is appended first.
    // An empty text has no position: -1, and the list is left as it is.
    int IndexOfOrAdd(std::string_view text);

    int Count() const noexcept { return int(FItems.size()); }
    const std::string& operator[](int index) const { return FItems.at(std::size_t(index)); }
    auto begin() const noexcept { return FItems.begin(); }
    auto end() const noexcept { return FItems.end(); }
    void Clear() noexcept;

private:
    std::vector<std::string> FItems;
    std::unordered_map<std::string, int, CaseInsensitiveHash, CaseInsensitiveEqual> FIndex;
};

// One box type as the engines see it: the product as adjusted for the stage, with its line.
struct TCLEBox : TXMLProduct {
    TXMLPtL ptl;
    uint8_t toptypecode = 0;
    TByteSet cmatching{};
    int32_t combicode = 0;
    int32_t masteridix = 0;
    int32_t numconfigs = 0;
    int32_t numownboxes = 0;
    // Present only when the product uses orientation records or the line restricts them.
    std::optional<std::vector<std::unique_ptr<TXMLOrientation>>> orientations;
    bool optional = false;
    int32_t PO = 0;
    uint8_t boxtype = 0;
    bool samefootprintifsamestack = false;
    int32_t stackix = 0;
    int32_t stackcodeix = 0;
    double specialvolume = 0;

    TCLEBox() = default;
    // Copies the product and the line; the box keeps its own copies.
    TCLEBox(const TXMLProduct& product, const TXMLPtL& line);
    TCLEBox(const TCLEBox&) = delete;
    TCLEBox& operator=(const TCLEBox&) = delete;

    // Partial on purpose: samefootprintifsamestack, stackix and the orientation list stay as
    // they are in the target.
    void Assign(const TCLEBox& src);
};

// A product-to-load line's own orientation set (when it gives one) in place of the product's
// orientation flags: the flags the engines read, and no upside-down, on-right or on-front.
void ApplyLineOrientations(TXMLProduct& product, const TOrientationSet& allowed) noexcept;

// One loaded container as an engine returns it.
struct TCLELoading {
    static constexpr std::size_t kMaxWarningsLength = 255;

    int32_t containerindex = 0;
    std::vector<std::unique_ptr<TXMLBlock>> blockTList;
    std::vector<std::unique_ptr<TXMLDrop>> dropTList;
    int32_t frequency = 0;
    std::string warnings;  // at most kMaxWarningsLength bytes, see SetWarnings
    double stabilityindex = 0;
    // Handed on to the job state, which keeps it for the result.
    std::shared_ptr<tGripperFunctions> gripperSolution;

    // Keeps at most kMaxWarningsLength bytes, cut at a character boundary.
    void SetWarnings(std::string_view text);
};

// Engine input of one job stage. Each optimizer worker owns one and reuses it for every stage.
class TCLEData {
public:
    TOpportunisticMutex Critical;
    bool badLTL = false;
    std::string date;
    TXMLOptInfo optInfo;
    // The stage's container copies, one per container-to-load line; null before a preparation.
    std::vector<std::unique_ptr<TXMLContainer>>* cleContainers = nullptr;
    // The list the job preparation made for the stage (cleContainers points at it); the next
    // preparation or FreeContainers releases it.
    std::unique_ptr<std::vector<std::unique_ptr<TXMLContainer>>> preparedContainers;
    std::vector<std::unique_ptr<TCLEBox>> cleBoxes;
    TCodeList matchingList;
    TCodeList combiList;
    TCodeList groupList;
    TCodeList POList;
    TCodeList masterIdList;
    TCodeList stackIdList;

    TCLEData() = default;
    TCLEData(const TCLEData&) = delete;
    TCLEData& operator=(const TCLEData&) = delete;

    void Clear() noexcept { cleBoxes.clear(); }
    void FreeContainers() noexcept {
        cleContainers = nullptr;
        preparedContainers.reset();
    }
    void Lock() { Critical.Acquire(); }
    void Unlock() { Critical.Release(); }
};

}  // namespace trv
