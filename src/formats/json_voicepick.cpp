// The VoicePick route and load plan message of a "Brenn" job: for every pallet built in stage 1
// and placed in a truck in stage 2, its products and quantities with their order, stop and bay.
#include <sys/random.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "formats/json_members.hpp"
#include "formats/json_parser.hpp"
#include "foundation/date_time.hpp"
#include "foundation/format.hpp"
#include "foundation/numbers.hpp"
#include "foundation/text.hpp"

namespace trv {

namespace {

// Turns a finished plan into one JSON text with a flat array of rows, one for each product and
// order on a pallet standing in a truck. The encoder first settles a single date for the message,
// then builds TPlanIndex, whose maps lead from a truck block to its pallet and on to the blocks
// and product lines of that pallet. It walks the loaded packages once, merges the blocks of each
// pallet in a sorted map and writes the rows from there. The index and the rows hold plain
// pointers and views into the records of the TVolatileData, so those lists must stay unchanged
// while the message is built.
struct TRouteDate {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;

    // The defaulted comparison goes through the members in the order they are declared, so year,
    // month and day must keep this order. RouteDate relies on it: 2024-12-31 is less than
    // 2025-01-01 because the year decides first.
    auto operator<=>(const TRouteDate&) const = default;
};

// 2024 and 2000 are leap years, 1900 is not.
bool IsLeap(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool ValidDate(const TRouteDate& d) {
    static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month range must be checked before the return below, which uses the month as an index
    // into kDays.
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
    // February gets one more day in a leap year: 2024-02-29 passes, 2023-02-29 does not.
    return d.day <= kDays[d.month - 1] + (d.month == 2 && IsLeap(d.year) ? 1 : 0);
}

// "yyyy-mm-dd" (month and day may have one digit).
bool ReadIsoDate(std::string_view s, TRouteDate& d) {
    // The length limits refuse an empty part and also keep v from overflowing, as no part has more
    // than four digits. v may hold a half-read number after a failure, which is why the parts go
    // into a local date first.
    const auto digits = [](std::string_view t, size_t lo, size_t hi, int32_t& v) {
        if (t.size() < lo || t.size() > hi) return false;
        v = 0;
        for (char ch : t) {
            if (ch < '0' || ch > '9') return false;
            v = v * 10 + (ch - '0');
        }
        return true;
    };
    // The day is everything after the second hyphen, so a time behind the date makes it longer
    // than two characters and the text is refused: "2024-5-7" is read, "2024-05-07T00:00" is not.
    const size_t a = s.find('-');
    if (a == std::string_view::npos) return false;
    const size_t b = s.find('-', a + 1);
    if (b == std::string_view::npos) return false;
    TRouteDate r;
    if (!digits(s.substr(0, a), 4, 4, r.year) || !digits(s.substr(a + 1, b - a - 1), 1, 2, r.month) ||
        !digits(s.substr(b + 1), 1, 2, r.day) || !ValidDate(r))
        return false;
    // The caller's date changes only once the whole text has passed.
    d = r;
    return true;
}

// The load id's date (year, month, day from characters 11 to 16; characters, not bytes), today
// for each part that is missing or no number, raised to the latest delivery date of the stage-1
// lines.
TRouteDate RouteDate(const TVolatileData& vd) {
    const TDateTimeParts today = DecodeDateTime(NowLocalDateTime());
    // Solution is used unchecked here; the encoder returns before this call when there is none.
    const std::string_view id = vd.Solution->loadid;
    TRouteDate d{today.year, today.month, today.day};
    int32_t v = 0;
    // With the load id "ABCDEFGHIJ240507" the parts are "24", "05" and "07", giving 2024-05-07.
    // Each part is taken on its own, and one that does not parse leaves today's value in place.
    if (const std::string_view y = Utf8Mid(id, 10, 2); !y.empty() && TryParseInt32("20" + std::string(y), v)) d.year = v;
    if (const std::string_view m = Utf8Mid(id, 12, 2); !m.empty() && TryParseInt32(m, v)) d.month = v;
    if (const std::string_view dd = Utf8Mid(id, 14, 2); !dd.empty() && TryParseInt32(dd, v)) d.day = v;
    // The date is checked as a whole because parts of the id can be mixed with parts of today:
    // month 02 from the id with a 31 from today throws.
    if (!ValidDate(d))
        throw std::runtime_error("Invalid route date " + std::to_string(d.year) + "-" + std::to_string(d.month) +
                                 "-" + std::to_string(d.day) + " in load id " + std::string(id));
    for (const auto& line : vd.productsToLoadList) {
        TRouteDate delivery;
        // The date can only move later. From 2024-05-07, a stage-1 line with "2024-05-09" moves it
        // to the 9th, one with "2024-05-01" changes nothing, and a text that is no date is passed
        // over.
        if (line->stage == 1 && ReadIsoDate(line->puserstring4, delivery) && delivery > d) d = delivery;
    }
    return d;
}

std::string DateText(const TRouteDate& d) {
    // A valid date fills 16 characters, such as 2024-05-07T00:00, so the buffer has room to spare.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT00:00", d.year, d.month, d.day);
    return buf;
}

// A new version-4 UUID, 36 upper-case characters with hyphens, without braces.
std::string NewGuid() {
    unsigned char b[16];
    size_t got = 0;
    while (got < sizeof b) {
        // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from the bytes already there; any other error throws.
        const ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("No random bytes for a transaction id");
        }
        got += static_cast<size_t>(n);
    }
    // These two bytes carry the fixed bits of a version-4 UUID: the high half of byte 6 becomes 4,
    // and the top two bits of byte 8 become 10. A byte of FF turns into 4F in the first place and
    // BF in the second.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(36);
    for (size_t i = 0; i < sizeof b; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 32 digits
        // and 4 hyphens in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += kHex[b[i] >> 4];
        s += kHex[b[i] & 0x0F];
    }
    return s;
}

// The job state looked up once per message.
class TPlanIndex {
public:
    // The lines must be indexed before the blocks, because PalletOf looks them up in a manual
    // plan. try_emplace keeps the first record when an autoid or seqno occurs twice.
    TPlanIndex(const TVolatileData& vd, bool manual) : FManual(manual) {
        for (const auto& line : vd.productsToLoadList) FLines.try_emplace(line->autoid, line.get());
        for (const auto& lc : vd.loadedContainersList)
            if (lc->stage == 1) FPallets.try_emplace(lc->seqno, lc.get());
        for (const auto& b : vd.loadedPackagesList) {
            // A stage-1 block is filed only as content of its pallet and a stage-2 block only as
            // the pallet's place in a truck. A block of another stage goes through both steps.
            if (b->stage != 2) FOnPallet[b->containerseqno].push_back(b.get());
            if (b->stage == 1) continue;
            if (const int32_t seqno = PalletOf(*b); seqno != kNoPallet) FPalletBlocks.try_emplace(seqno, b.get());
        }
    }

    const TXMLPtL* Line(int32_t autoid) const {
        const auto it = FLines.find(autoid);
        return it == FLines.end() ? nullptr : it->second;
    }
    // Marks a block that leads to no pallet; the constructor leaves such a block out of
    // FPalletBlocks.
    static constexpr int32_t kNoPallet = INT32_MIN;
    // The seqno of the pallet a stage-2 block stands for; none without its line in a manual plan.
    int32_t PalletOf(const TXMLBlock& b) const {
        // Outside a manual plan the autoid of the block is itself the pallet's seqno. In a manual
        // plan it names a line: a block with autoid 17 whose line has iulcseqno 4 stands for
        // pallet 4.
        if (!FManual) return b.autoid;
        const TXMLPtL* line = Line(b.autoid);
        return line ? line->iulcseqno : kNoPallet;
    }
    const TXMLLoadedContainer* Pallet(int32_t seqno) const {
        const auto it = FPallets.find(seqno);
        return it == FPallets.end() ? nullptr : it->second;
    }
    const std::vector<const TXMLBlock*>& OnPallet(int32_t seqno) const {
        // Static, so that the returned reference stays valid for a pallet without blocks.
        static const std::vector<const TXMLBlock*> kNone;
        const auto it = FOnPallet.find(seqno);
        return it == FOnPallet.end() ? kNone : it->second;
    }
    // The first stage-2 block standing for the pallet.
    const TXMLBlock* PalletBlock(int32_t seqno) const {
        const auto it = FPalletBlocks.find(seqno);
        return it == FPalletBlocks.end() ? nullptr : it->second;
    }

private:
    bool FManual;
    std::unordered_map<int32_t, const TXMLPtL*> FLines;  // the first line of each autoid
    // Stage-1 containers by seqno; the index does not own them.
    std::unordered_map<int32_t, const TXMLLoadedContainer*> FPallets;
    std::unordered_map<int32_t, std::vector<const TXMLBlock*>> FOnPallet;  // in list order
    std::unordered_map<int32_t, const TXMLBlock*> FPalletBlocks;
};

}  // namespace

std::string TJsonParser::EncodeOptimizedLoadBrennVoicePick(std::string_view /*JobId*/, const TVolatileData& vd) {
    using json_out::TMembers;
    const auto warn = [&](const std::string& text) {
        if (vd.Logger) vd.Logger->Log(text, 0, LL_WARNING);
    };
    if (!vd.Solution) {
        warn("VoicePick message without a load: nothing to send");
        return {};
    }
    IListHandler& lh = *vd.lh;
    const bool manual = vd.Solution->userstring2 == "Manual";
    // RouteDate needs a Solution and throws on an impossible date, so it runs after the check
    // above and before any text is built.
    const std::string date = DateText(RouteDate(vd));

    const TXMLLoadedContainer* truck = nullptr;
    for (const auto& lc : vd.loadedContainersList)
        if (lc->stage == 2) {
            truck = lc.get();
            break;
        }
    // Without a stage-2 container the last one of the list names the equipment, and with no
    // containers at all the fixed text does.
    if (!truck && !vd.loadedContainersList.empty()) truck = vd.loadedContainersList.back().get();
    const std::string equipment = truck ? std::string(Utf8Left(truck->containerid, 6)) : std::string("UNKNOW");

    std::string out;
    out.reserve(1024);
    out += "{\"context\":{";
    {
        TMembers m(out, false);
        m.Text("messageSource", "Trevalo");
        m.Text("messageType", "routeAndLoadPlan");
        m.Text("transactionId", NewGuid());
        m.Text("messageTarget", "Partner");
    }
    out += "},\"content\":[";

    const TPlanIndex index(vd, manual);
    const std::string& routeId = vd.Solution->loadid;
    bool firstRow = true;
    // Keyed by "sku+order" (with "~line" in a manual plan), in text order; each row keeps its
    // parts, so a "+" or "~" inside a product id or order number cannot move the split.
    struct TRow {
        std::string_view sku;
        std::string_view order;
        int32_t line = 0;
        int64_t quantity = 0;
    };
    // Cleared for each pallet, so equal keys merge within one pallet but not across pallets. The
    // views in a row point into the block and line records, not into the key.
    std::map<std::string, TRow, std::less<>> rows;
    for (const auto& walked : vd.loadedPackagesList) {
        if (walked->stage == 1) continue;
        const int32_t palletSeq = index.PalletOf(*walked);
        const TXMLLoadedContainer* pallet = index.Pallet(palletSeq);
        if (!pallet) {
            warn("VoicePick message: no pallet for the block of " + walked->productid + " (autoid " +
                 std::to_string(walked->autoid) + ") in truck " + std::to_string(walked->containerseqno) +
                 ", no rows written");
            continue;
        }
        rows.clear();
        const TXMLBlock* last = nullptr;
        for (const TXMLBlock* b : index.OnPallet(pallet->seqno)) {
            // Set before the line is looked up, so a block without a line still counts as the
            // pallet's last one.
            last = b;
            const TXMLPtL* line = index.Line(b->autoid);
            if (!line) continue;
            std::string key = b->productid;
            key += '+';
            key += line->ponumber;
            if (manual) {
                key += '~';
                key += std::to_string(line->autoid);
            }
            // A repeated key keeps the parts of its first block and only adds to the quantity.
            // Each block is rounded before it is added: two blocks of 2.5 give 2 + 2 = 4, not 5.
            TRow& row = rows.try_emplace(std::move(key), TRow{b->productid, line->ponumber, line->autoid}).first->second;
            row.quantity += RoundHalfEven(b->quantity);
        }
        if (!last) continue;
        // The bay comes from the first block that stands for the pallet, even when the walk has
        // reached a later one.
        const TXMLBlock* placed = index.PalletBlock(pallet->seqno);
        if (!placed) placed = walked.get();
        // A block in a zone takes its bay position; otherwise a manual plan reads the bay from the
        // pallet's cuserstring1 and the rest use the bulk position.
        const std::string bay = placed->zoneindex > 0 ? vd.GetBayPosition(*placed)
                                : manual              ? pallet->cuserstring1
                                                      : vd.GetBulkPosition(*placed);

        for (const auto& [key, row] : rows) {
            const std::string_view sku = row.sku;
            const std::string_view order = row.order;
            const int64_t quantity = row.quantity;
            // A manual plan's rows name their own line; the others take the pallet's last block's.
            const int32_t lineId = manual ? row.line : last->autoid;
            const TXMLPtL* line = index.Line(lineId);
            if (!line)
                warn("VoicePick message: no product line " + std::to_string(lineId) + " for " + std::string(sku) +
                     " on pallet " + std::to_string(pallet->seqno) + ", its fields left empty");
            TRecordRef<TXMLProduct> product;
            // An unknown product ends the whole message with an exception, while a missing line
            // above costs only a warning and empty fields.
            if (!lh.extractPackage(sku, product) || !product)
                throw std::runtime_error("Product " + std::string(sku) + " not found");
            const std::string_view stop = line ? Utf8Left(line->puserstring1, 12) : std::string_view();
            TRecordRef<TXMLBrennCustomer> customer;
            TRecordRef<TXMLBrennPlant> plant;
            // The plant is found through the customer of the stop, so without a line or a customer
            // it stays null. It is reset when the lookup fails because the members below test it
            // to choose between its data and the fixed texts STD and ZZZ.
            if (line && lh.GetBrennCustomer(stop, customer) && customer) {
                if (!lh.GetPlant(sku, customer->plant, plant)) plant = nullptr;
            }

            // The content is one array across all pallets, so the flag lives outside the walk and
            // a pallet without rows leaves no stray comma.
            if (!firstRow) out += ',';
            firstRow = false;
            out += '{';
            TMembers m(out, false);
            m.Text("bayNumber", bay);
            m.Text("deliveryDate", date);
            m.Text("orderNumber", order);
            m.Text("orderStatus", "3");
            m.Text("packageType", product->type.empty() || product->type == "Box" ? std::string_view()
                                                                                   : std::string_view(product->type));
            m.Int("palletBayQty", pallet->numunits);
            m.Text("palletTypeId", plant ? lh.GetPalletReplacement(plant->plants, pallet->containerid) : "STD");
            m.Int("quantity", quantity);
            m.Text("routeId", routeId);
            m.Text("routeEquipmentId", equipment);
            m.Text("routeStartTime", date);
            m.Text("sessionDate", date);
            m.Text("stopLocationId", stop);
            m.Text("sku", sku);
            m.Text("skuDescription", product->description);
            m.Int("skuLayerQty", quantity);
            m.Text("stopNumber", line ? std::to_string(line->batch) : std::string());
            m.Int("totalQty", quantity);
            m.Text("warehouseZoneId", plant ? std::string(Utf8Left(plant->warehouse, 6)) : std::string("ZZZ"));
            out += " }";
        }
    }
    out += " ] } ";
    return out;
}

}  // namespace trv
