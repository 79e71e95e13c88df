// The facade's product family: products, orientations, configurations, drawing elements and
// the roll-off of temporary products.
#include <atomic>
#include <chrono>
#include <ctime>
#include <exception>
#include <limits>
#include <type_traits>

#include "foundation/format.hpp"
#include "foundation/helpers.hpp"
#include "foundation/text.hpp"
#include "model/ini_properties.hpp"
#include "model/list_handler_impl.hpp"

namespace trv {

namespace {

using TLastUsed = std::remove_cvref_t<decltype(std::declval<TXMLProduct&>().lastused)>;

// The current time, read cheaply: the coarse clock is exact to a few milliseconds, far finer
// than the one-second step in which stamps move.
TLastUsed StampNow() {
    timespec ts{};
    // A wall clock is needed, because the roll-off compares these stamps with system_clock; a
    // monotonic clock counts from another start.
    clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    return TLastUsed(std::chrono::duration_cast<TLastUsed::duration>(std::chrono::seconds(ts.tv_sec) +
                                                                     std::chrono::nanoseconds(ts.tv_nsec)));
}

// now - then without overflow, whatever the stamp holds.
TLastUsed::duration AgeOf(TLastUsed now, TLastUsed then) {
    using rep = TLastUsed::rep;
    rep age = 0;
    // The builtin returns true when the difference does not fit. A stamp at the type's lowest
    // value then counts as the greatest possible age, and one too far ahead of now as the lowest,
    // instead of wrapping round to the opposite.
    if (__builtin_sub_overflow(now.time_since_epoch().count(), then.time_since_epoch().count(), &age))
        age = then > now ? std::numeric_limits<rep>::min() : std::numeric_limits<rep>::max();
    return TLastUsed::duration(age);
}

// A time-out in minutes as a duration, saturating.
TLastUsed::duration MinutesSpan(int32_t minutes) {
    using rep = TLastUsed::rep;
    // Depends on the stamp's tick: with nanosecond ticks a minute is 60,000,000,000 of them.
    const rep perMinute = std::chrono::duration_cast<TLastUsed::duration>(std::chrono::minutes(1)).count();
    if (minutes <= 0) return TLastUsed::duration::zero();
    // Divides rather than multiplies, so the test itself cannot overflow. With 64-bit nanosecond
    // ticks the limit is 153,722,867 minutes, well within the range of an int32_t.
    if (minutes > std::numeric_limits<rep>::max() / perMinute) return TLastUsed::duration::max();
    return TLastUsed::duration(rep(minutes) * perMinute);
}

// Every lookup may renew the stamp while the roll-off reads it, possibly from other threads at
// once; the record is shared read-only otherwise, so the stamp alone is accessed atomically.
std::atomic_ref<TLastUsed> LastUsedOf(const TXMLProduct& p) {
    // Casting const away is allowed because Share creates the records as non-const objects. While
    // such references are in use, every access to the field must go through one, so lastused is
    // not to be read or written directly on a stored product.
    return std::atomic_ref<TLastUsed>(const_cast<TXMLProduct&>(p).lastused);
}

// Moves the stamp to now, but only when it is a second old or more: a product read over and over
// keeps its cache line shared instead of being written by every reader.
void RenewLastUse(const TXMLProduct& p) {
    const TLastUsed now = StampNow();
    const std::atomic_ref<TLastUsed> stamp = LastUsedOf(p);
    // Relaxed order is enough, as the stamp guards no other data and two threads storing at once
    // write nearly the same time. A stamp of 10.0 s is left alone at 10.4 s and moved at 11.0 s.
    // If the clock is set back, the age is negative and the stamp stays.
    if (AgeOf(now, stamp.load(std::memory_order_relaxed)) >= std::chrono::seconds(1))
        stamp.store(now, std::memory_order_relaxed);
}

// Runs the callable when the scope is left, by an exception too. A copy would run it a second
// time, so the object is to be built in place and not passed around.
template <class Guard>
struct TUnlockOnExit {
    Guard unlock;
    ~TUnlockOnExit() { unlock(); }
};

}  // namespace

// ---- products ----

void TListHandler::addProduct(std::unique_ptr<TXMLProduct> product) {
    if (!product) return;
    // Both strings are copied now because Share moves the record's contents away before the
    // category entry is written.
    const std::string id = product->productid;
    const std::string category = product->category;
    // The product goes in before its category, so a reader who finds the new id through the
    // category can also find the product.
    StaticData->ProductList().AddOrSetValue(id, Share(std::move(product)));
    // A category leads to a single id, that of the product added last: after P1 and then P2 of the
    // same category, the lookup gives P2.
    StaticData->ProductCategoriesList().AddOrSetValue(category, std::make_shared<const std::string>(id));
}

// Does not renew the last use, so asking whether a temporary product exists does not keep it from
// rolling off.
bool TListHandler::PackageExists(std::string_view id) { return StaticData->ProductList().Contains(id); }

const TRecordRef<TXMLProduct>* TListHandler::UseProduct(std::string_view id) {
    const TRecordRef<TXMLProduct>* p = StaticData->ProductList().Peek(id);
    // Permanent products are stamped as well; the roll-off is what looks at deletewithload.
    if (p) RenewLastUse(**p);
    return p;
}

bool TListHandler::extractPackage(std::string_view id, TRecordRef<TXMLProduct>& package) {
    const TReadSection rs;
    const TRecordRef<TXMLProduct>* p = UseProduct(id);
    if (!p) {
        package.reset();
        return false;
    }
    package = LocalRef(*p);
    return true;
}

// Unlike extractPackage, this goes straight to the list and leaves the last-use stamp as it is.
bool TListHandler::GetProductByCategory(std::string_view category, TRecordRef<TXMLProduct>& product) {
    const TReadSection rs;
    const auto* id = StaticData->ProductCategoriesList().Peek(category);
    if (!id) return false;
    const TRecordRef<TXMLProduct>* p = StaticData->ProductList().Peek(**id);
    // An unknown category has already returned with product untouched; a category whose product is
    // gone empties it.
    product = p ? LocalRef(*p) : nullptr;
    return p != nullptr;
}

std::string TListHandler::GetProductDisplayString(std::string_view id, std::string_view field) {
    const TReadSection rs;
    const TRecordRef<TXMLProduct>* found = UseProduct(id);
    if (!found) return std::string(id);
    const TXMLProduct* p = found->get();
    std::string text;
    if (!field.empty()) {
        // Names compare exactly: "Description" is not a field name.
        if (field == "productid")
            text = p->productid;
        else if (field == "description")
            text = p->description;
        else if (field == "attribute1")
            text = p->attribute1;
        else if (field == "attribute2")
            text = p->attribute2;
        else if (field == "attribute3")
            text = p->attribute3;
        else if (field == "attribute4")
            text = p->attribute4;
        else if (field == "attribute5")
            text = p->attribute5;
        else if (field == "picklocation")
            text = p->picklocation;
    } else {
        text = p->displaystring;
    }
    // The id stands in for an empty field and for a field name that matches none above, so the
    // result is empty only if the id is.
    return text.empty() ? std::string(id) : text;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// What a trailing ".*$" accepts: no line break, except one that ends the text.
bool RestIsOneLine(std::string_view rest) {
    const std::size_t nl = rest.find('\n');
    // A lone line break passes, since its position 0 is also size - 1, and so does an empty rest.
    // "a\nb" fails: the break is at 1, the last position is 2.
    return nl == std::string_view::npos || nl == rest.size() - 1;
}

// "#r#g#b..." with one to three digits each.
bool ParseRgbColour(std::string_view s, int32_t& colour) {
    std::size_t pos = 0;
    int32_t parts[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        if (pos >= s.size() || s[pos] != '#') return false;
        ++pos;
        std::size_t digits = 0;
        int32_t v = 0;
        // Stopping at three digits also keeps v at 999 or less. In "#1234#5#6" the 4 is left where
        // a '#' is due and the text is refused, while surplus digits after the third number fall
        // into the ignored rest.
        while (pos < s.size() && IsDigit(s[pos]) && digits < 3) {
            v = v * 10 + (s[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0) return false;
        parts[k] = v > 255 ? 255 : v;
    }
    if (!RestIsOneLine(s.substr(pos))) return false;
    // Red takes the lowest byte: "#255#128#0" gives 255 + 128 * 256 = 33023. colour is written
    // only here, so a refused text leaves it alone for the next parser.
    colour = parts[0] | (parts[1] << 8) | (parts[2] << 16);
    return true;
}

// "#rrggbb..." read as one hexadecimal number.
bool ParseHexColour(std::string_view s, int32_t& colour) {
    if (s.size() < 7 || s[0] != '#') return false;
    int32_t v = 0;
    for (std::size_t i = 1; i <= 6; ++i) {
        const char c = s[i];
        if (!IsHexDigit(c)) return false;
        v = v * 16 + (IsDigit(c) ? c - '0' : (ToLowerAscii(c) - 'a' + 10));
    }
    if (!RestIsOneLine(s.substr(7))) return false;
    // The last digit pair lands in the lowest byte: "#0000ff" gives 255 and "#ff0000" gives
    // 16711680.
    colour = v;
    return true;
}

// Calls f with each UTF-16 code unit of UTF-8 text (a stray byte passes as U+FFFD).
template <class F>
void ForEachUtf16Unit(std::string_view s, F&& f) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        // The defaults stand for a stray byte: one U+FFFD and a step of one. Every round therefore
        // moves on, and the bytes after a broken lead byte are looked at again on their own.
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            std::size_t need = 0;
            uint32_t v = 0;
            // C0, C1 and F5 to FF are left out because no valid UTF-8 sequence starts with them;
            // need stays 0 and the byte counts as stray.
            if (c >= 0xC2 && c <= 0xDF)
                need = 1, v = c & 0x1F;
            else if (c >= 0xE0 && c <= 0xEF)
                need = 2, v = c & 0x0F;
            else if (c >= 0xF0 && c <= 0xF4)
                need = 3, v = c & 0x07;
            bool ok = need > 0;
            for (std::size_t k = 1; ok && k <= need; ++k) {
                if (i + k >= s.size()) {
                    ok = false;
                    break;
                }
                const auto cc = static_cast<unsigned char>(s[i + k]);
                if ((cc & 0xC0) != 0x80)
                    ok = false;
                else
                    v = (v << 6) | (cc & 0x3F);
            }
            // Refuses characters written with more bytes than needed, values past U+10FFFF and
            // lone surrogates. E0 80 80 decodes to 0, which is below 0x800, so it is passed on as
            // three times U+FFFD.
            if (ok && !((need == 2 && v < 0x800) || (need == 3 && (v < 0x10000 || v > 0x10FFFF)) ||
                        (v >= 0xD800 && v <= 0xDFFF))) {
                cp = v;
                len = need + 1;
            }
        }
        if (cp >= 0x10000) {
            // Beyond U+FFFF a character becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600,
            // which gives D83D and then DE00.
            f(static_cast<uint32_t>(0xD800 + ((cp - 0x10000) >> 10)));
            f(static_cast<uint32_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            f(cp);
        }
        i += len;
    }
}

}  // namespace

int32_t TListHandler::GetProductColour(std::string_view id) {
    {
        // The inner block ends the read section before the fallback below, which needs nothing but
        // the id.
        const TReadSection rs;
        const TRecordRef<TXMLProduct>* p = UseProduct(id);
        if (!p) return 255;
        int32_t colour = 0;
        // No text fits both forms: the first needs a second '#' after at most three digits, where
        // the second needs a hexadecimal digit.
        if (ParseRgbColour((*p)->color, colour) || ParseHexColour((*p)->color, colour)) return colour;
    }
    // Neither form: a colour of the product id's own, the same on every run.
    uint32_t a = 97, b = 37, c = 113;
    // Going by UTF-16 units instead of bytes is part of the result; another unit would change the
    // colour of ids with non-ASCII characters. The products stay within 32 bits, as a factor below
    // 1101 meets one of at most 65535.
    ForEachUtf16Unit(id, [&](uint32_t u) {
        a = (a * u) % 1101;
        b = (b * u) % 1011;
        c = (c * u) % 1010;
    });
    const uint32_t red = a % 256, green = (b + 81) % 256, blue = (c + 173) % 256;
    // For the id "A" (unit 65) a, b and c become 800, 383 and 275, so red is 32, green 208 and
    // blue 192, and the result is 12636192. The byte order is that of ParseRgbColour.
    return static_cast<int32_t>(red | (green << 8) | (blue << 16));
}

void TListHandler::setTempProductTimeout(int32_t t) {
    const int32_t bounded = BoundedTempProductTimeout(t);
    if (bounded != t)
        LogWarning("Temp. product timeout " + std::to_string(t) + " is outside " +
                   std::to_string(kMinTempProductTimeout) + " to " + std::to_string(kMaxTempProductTimeout) +
                   " minutes; " + std::to_string(bounded) + " is used");
    // A roll-off already running keeps the value it read at its start; the new one counts from the
    // next pass.
    TempProductTimeout.store(bounded);
}

bool TListHandler::RollOffTempProducts() {
    // Read once, so that the logged time-out and the span used for comparing are the same value.
    const int32_t timeout = TempProductTimeout.load();
    const TLastUsed::duration span = MinutesSpan(timeout);
    logger->Log("Temp Product rolloff start 1", 0, LL_INFO);
    StaticData->Lock();
    TUnlockOnExit storeGuard{[this] { StaticData->Unlock(); }};
    logger->Log("Temp Product rolloff start 2 (timeout is " + std::to_string(timeout) + ")", 0, LL_INFO);
    // Declared after storeGuard and so released before it: the locks are given back in the reverse
    // of the order in which they were taken.
    std::lock_guard facadeGuard(Critical);

    std::vector<TRecordList<TXMLProduct>::TEntry> candidates;
    bool atLimit = false;
    try {
        for (auto& entry : StaticData->ProductList().Entries()) {
            const TXMLProduct& p = *entry.value;
            // Ages, not times, are compared: a product used just now is never older than any
            // time-out, whatever its size.
            if (p.deletewithload &&
                AgeOf(std::chrono::system_clock::now(), LastUsedOf(p).load(std::memory_order_relaxed)) > span) {
                // The entry holds a reference to the record, so its key, address and category can
                // still be used below after the product has left the list.
                candidates.push_back(std::move(entry));
            }
            // Bounds the work done under the locks. The test follows the insertion, so a pass
            // stops with 2001 candidates, not 2000.
            if (candidates.size() > 2000) {
                atLimit = true;
                break;
            }
        }
    } catch (const std::exception& e) {
        // Candidates gathered before the exception are kept and still go through the removal
        // below.
        logger->Log(std::string("Exception during temporary Product deletion ") + e.what(), 0, LL_ERROR);
    }

    try {
        auto& products = StaticData->ProductList();
        for (const auto& c : candidates) {
            // A product sent again meanwhile is a new record under the same id and stays.
            if (!products.RemoveIfSame(c.key, c.value.get())) continue;
            // Its companions go with it, so that a product sent again under this id starts clean.
            StaticData->OrientationList().Remove(c.key);
            StaticData->ConfigList().Remove(c.key);
            StaticData->PDrawList().Remove(c.key);
            // The category may have passed to another product meanwhile, so its entry goes only if
            // it still names this id.
            StaticData->ProductCategoriesList().RemoveIf(c.value->category,
                                                         [&](const std::string& id) { return id == c.key; });
        }
        logger->Log("PackageList compacted: " + std::to_string(products.Count()), 0, LL_INFO);
        StaticData->Profile();
    } catch (const std::exception& e) {
        logger->Log(e.what(), 0, LL_ERROR);
    }
    // Counts the candidates, including those skipped above because a newer record had taken their
    // id.
    logger->Log("Temp Product rolloff complete: " + std::to_string(candidates.size()), 0, LL_INFO);
    return atLimit;
}

// ---- orientations ----

void TListHandler::addOrientation(std::unique_ptr<TXMLOrientation> orientation) {
    if (!orientation) return;
    // A copy, because AddInner sees the outer key only as a view while the record it came from is
    // moved away.
    const std::string id = orientation->productid;
    AddInner(StaticData->OrientationList(), id, OrientationKey(orientation->orientationnum),
             std::move(orientation));
}

int32_t TListHandler::CountOrientations(std::string_view id) {
    return CountInner(StaticData->OrientationList(), id);
}

bool TListHandler::extractOrientation(std::string_view id, int32_t ix,
                                      TRecordRef<TXMLOrientation>& orientation) {
    const TReadSection rs;
    const auto* inner = PeekInner(StaticData->OrientationList(), id);
    if (!inner) return false;
    // ix is the orientation number, so numbers with gaps cannot be walked from 0 to
    // CountOrientations. An unknown number empties the reference, while an unknown product leaves
    // it untouched.
    orientation = inner->Find(OrientationKey(ix));
    return orientation != nullptr;
}

bool TListHandler::copyOrientation(std::string_view id, int32_t ix, TXMLOrientation& orientation) {
    TRecordRef<TXMLOrientation> found;
    if (!extractOrientation(id, ix, found)) return false;
    // found still owns the record although the read section of the lookup has ended, so the copy
    // is made from a live record.
    orientation = *found;
    return true;
}

// ---- configurations ----

void TListHandler::addConfig(std::unique_ptr<TXMLConfig> config) {
    if (!config) return;
    const std::string id = config->productid;
    AddInner(StaticData->ConfigList(), id, ConfigKey(config->configindex), std::move(config));
}

void TListHandler::addConfigAveraged(std::unique_ptr<TXMLConfig> config) {
    if (!config) return;
    if (const auto inner = StaticData->ConfigList().Find(config->productid)) {
        const std::string key = ConfigKey(config->configindex);
        if (const auto stored = inner->Find(key)) {
            // Sums up instead of averaging at once, which needs no division for each add. Heights
            // 10, 12 and 14 leave 36 with a count of 3, from which ReDoBrennConfigs makes 12.
            config->height += stored->height;
            config->averagedcount = stored->averagedcount + 1;
        } else {
            config->averagedcount = 1;
        }
        // The stored record is replaced, since readers may hold it. All fields but the height and
        // the count therefore come from the configuration added last.
        inner->AddOrSetValue(key, Share(std::move(config)));
        return;
    }
    // The first configuration of a product has no inner dictionary to look in; addConfig creates
    // it.
    config->averagedcount = 1;
    addConfig(std::move(config));
}

int32_t TListHandler::CountConfigs(std::string_view id) { return CountInner(StaticData->ConfigList(), id); }

TRecordRef<TXMLConfig> TListHandler::FindConfig(std::string_view id, int32_t ix) {
    const TReadSection rs;
    const auto* inner = PeekInner(StaticData->ConfigList(), id);
    // Find returns an owning reference, so the result stays valid after the read section closes.
    return inner ? inner->Find(ConfigKey(ix)) : nullptr;
}

bool TListHandler::extractConfig(std::string_view id, int32_t ix, TRecordRef<TXMLConfig>& config) {
    auto found = FindConfig(id, ix);
    // Going through a local keeps the caller's config as it was when nothing is found.
    if (!found) return false;
    config = std::move(found);
    return true;
}

const TRecordRef<TXMLConfig>* TListHandler::LargestConfig(std::string_view id, int32_t numUnits,
                                                          bool passThrough) {
    const auto* inner = PeekInner(StaticData->ConfigList(), id);
    if (!inner) return nullptr;
    // Strictly more units: among equals the first in enumeration order stays.
    return BestOf(*inner, [&](const TXMLConfig& c, const TXMLConfig* kept) {
        // Starting from 0 shuts out configurations with no units, so callers can divide by
        // numunits. Of 1, 6 and 24 units, a limit of 20 gives 6, and a limit of 0 or less gives
        // none. Without passThrough, pass-through configurations still take part.
        return c.numunits > (kept ? kept->numunits : 0) && c.numunits <= numUnits &&
               (!passThrough || c.passthroughonly);
    });
}

bool TListHandler::extractConfig(std::string_view id, int32_t numUnits, bool passThrough,
                                 TRecordRef<TXMLConfig>& config) {
    const TReadSection rs;
    const TRecordRef<TXMLConfig>* best = LargestConfig(id, numUnits, passThrough);
    if (!best) return false;
    config = LocalRef(*best);
    return true;
}

bool TListHandler::GetLargestConfigForQuantity(std::string_view productId, int32_t qty,
                                               bool requirePassThrough, TRecordRef<TXMLConfig>& config) {
    // Negative quantities need no test of their own, as LargestConfig finds nothing for them.
    if (qty == 0) return false;
    return extractConfig(productId, qty, requirePassThrough, config);
}

bool TListHandler::extractSmallestPalletizedConfig(std::string_view id, TRecordRef<TXMLConfig>& config) {
    // False covers both an unknown product and one whose configurations are all unpalletized;
    // config is left alone in either case.
    return BestInner(
        StaticData->ConfigList(), id,
        [](const TXMLConfig& c, const TXMLConfig* kept) {
            return c.palletized && (!kept || c.numunits < kept->numunits);
        },
        config);
}

bool TListHandler::extractSmallestConfig(std::string_view id, TRecordRef<TXMLConfig>& config) {
    return BestInner(
        StaticData->ConfigList(), id,
        [](const TXMLConfig& c, const TXMLConfig* kept) { return !kept || c.numunits < kept->numunits; }, config);
}

bool TListHandler::extractDoorwayConfig(std::string_view /*id*/, TRecordRef<TXMLConfig>& /*config*/) {
    return false;
}

bool TListHandler::ProductHasPassThroughConfig(std::string_view productId) {
    const TReadSection rs;
    const auto* inner = PeekInner(StaticData->ConfigList(), productId);
    // The flag returned by the callback ends the walk at the first match and becomes the result of
    // Scan.
    return inner && inner->Scan([](const TRecordRef<TXMLConfig>& c) { return c->passthroughonly; });
}

bool TListHandler::ProductHasDoorwayConfig(std::string_view /*productId*/) { return false; }

bool TListHandler::getAllConfigs(std::string_view id, std::vector<TRecordRef<TXMLConfig>>& configs) {
    const TReadSection rs;
    const auto* inner = PeekInner(StaticData->ConfigList(), id);
    if (!inner) return false;
    // Cleared only once the product is known to have a list, so false leaves the caller's vector
    // alone. A list that exists but is empty gives true and an empty vector.
    configs.clear();
    inner->Scan([&](const TRecordRef<TXMLConfig>& c) {
        configs.push_back(LocalRef(c));
        return false;
    });
    return true;
}

// Drops the inner dictionary as a whole, so getAllConfigs returns false afterwards instead of an
// empty list.
void TListHandler::DeleteConfigs(std::string_view id) { StaticData->ConfigList().Remove(id); }

void TListHandler::TotalProductVolume(std::string_view productId, int32_t qty, double& volume,
                                      double& weight) {
    const TReadSection rs;
    const TRecordRef<TXMLProduct>* found = UseProduct(productId);
    if (!found) return;
    const TXMLProduct& p = **found;
    // Stands as the result only when the product is measured by itself; the configuration path
    // below starts again from 0.
    weight = qty * p.weight;
    const auto* inner = PeekInner(StaticData->ConfigList(), productId);
    if (!p.useconfigs || !inner || inner->Count() == 0) {
        volume = qty * p.volume;
        return;
    }
    volume = 0;
    weight = 0;
    const TRecordRef<TXMLConfig>* largest = nullptr;
    // Fills from the largest configuration downwards. Each round takes at least one and leaves
    // less than its unit count, so the next is smaller and the loop ends. For 50 units with
    // configurations of 24 and 1, it takes two of 24 and then two of 1. A remainder that no
    // configuration fits adds nothing.
    while (qty != 0 && (largest = LargestConfig(productId, qty, false)) != nullptr) {
        const TXMLConfig& c = **largest;
        const int32_t n = qty / c.numunits;
        // LargestConfig returns no unit count below 1, so this means single units. Three units of
        // 2 x 2 x 5 with a stack height of 1 take 20 + 2 * 4 = 28 instead of 60.
        if (c.numunits <= 1 && p.stackheight != 0 && n != 1) {
            // Nested units: each further unit adds only the stack height.
            volume += c.length * c.width * c.height + (n - 1) * c.length * c.width * p.stackheight;
        } else {
            volume += n * c.length * c.width * c.height;
        }
        weight += n * c.weight;
        qty -= n * c.numunits;
    }
}

int32_t TListHandler::TotalContainersNeeded(std::string_view productId, int32_t qty) {
    const TReadSection rs;
    // Summed in 64 bits, so that the total can pass the int32_t range and be capped at the end
    // rather than overflow on the way.
    int64_t total = 0;
    const TRecordRef<TXMLConfig>* largest = nullptr;
    while (qty != 0 && (largest = LargestConfig(productId, qty, false)) != nullptr) {
        const TXMLConfig& c = **largest;
        const int32_t n = qty / c.numunits;
        const TRecordRef<TXMLProduct>* p = UseProduct(productId);
        // The cast keeps the fraction for CeilValue: 5 configurations in bundles of 2 go in as
        // 2.5, where integer division would already have made it 2.
        total += CeilValue(static_cast<double>(n) / ProductBundle(productId, p ? p->get() : nullptr, c));
        qty -= n * c.numunits;
    }
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

int32_t TListHandler::GetProductBundle(std::string_view productId, const TXMLConfig& config) {
    const TReadSection rs;
    const TRecordRef<TXMLProduct>* p = UseProduct(productId);
    return ProductBundle(productId, p ? p->get() : nullptr, config);
}

int32_t TListHandler::ProductBundle(std::string_view productId, const TXMLProduct* product,
                                    const TXMLConfig& config) {
    if (!product) return 1;
    const std::string_view attr = product->attribute4;
    // attribute4 can carry one count for each kind of configuration. With "ooo4ppp2" a
    // pass-through configuration gets 2 and any other gets 4.
    const std::string_view marker = config.passthroughonly ? "ppp" : "ooo";
    if (FindText(attr, "ppp") == std::string_view::npos && FindText(attr, "ooo") == std::string_view::npos) return 1;
    const std::size_t at = FindText(attr, marker);
    // Only the other kind's marker is there, so this configuration is not bundled; that is normal
    // and not logged.
    if (at == std::string_view::npos) return 1;
    const std::size_t digit = at + marker.size();
    // The count is one digit; anything else, and 0, would break the container count that divides by it.
    if (digit >= attr.size() || !IsDigit(attr[digit]) || attr[digit] == '0') {
        LogWarning("Product " + std::string(productId) + ": bundle in attribute4 \"" + product->attribute4 +
                   "\" is not a number from 1 to 9, 1 is used");
        return 1;
    }
    // Just the first digit after the marker counts: "ooo12" gives 1.
    return attr[digit] - '0';
}

void TListHandler::DumpConfigs() {
    for (const auto& inner : StaticData->ConfigList().Values()) {
        for (const auto& c : inner->Values()) {
            // The height shown is the running sum before ReDoBrennConfigs and the mean after it;
            // the count beside it tells which to expect.
            logger->Log(c->productid + ", " + c->name + ", " + FormatFixed(c->height, 2) + ", " +
                        std::to_string(c->averagedcount));
        }
    }
}

void TListHandler::ReDoBrennConfigs() {
    for (const auto& inner : StaticData->ConfigList().Values()) {
        for (const auto& entry : inner->Entries()) {
            // Readers may hold the stored record: the mean goes into a fresh copy under the same key.
            auto c = std::make_shared<TXMLConfig>(*entry.value);
            // A count of 0 or less is treated as one sample, which avoids dividing by zero and
            // leaves the height as it is.
            const int32_t n = c->averagedcount > 0 ? c->averagedcount : 1;
            c->height = c->height / n;
            // Marks the height as a finished mean. A later addConfigAveraged under this key would
            // count that mean as a single sample.
            c->averagedcount = 1;
            inner->AddOrSetValue(entry.key, std::move(c));
        }
    }
}

// ---- product drawing elements ----

void TListHandler::addPDraw(std::unique_ptr<TXMLPDraw> pdraw) {
    if (!pdraw) return;
    const std::string id = pdraw->productid;
    // The key is formed from the configuration index, the size and the position, so an element
    // sent again with the same values replaces itself instead of being drawn twice. It is built
    // before the record is moved away.
    std::string key = PDrawKey(pdraw->configindex, pdraw->depth, pdraw->width, pdraw->height, pdraw->depthcrd,
                               pdraw->widthcrd, pdraw->heightcrd);
    AddInner(StaticData->PDrawList(), id, std::move(key), std::move(pdraw));
}

// Tells whether the id has a dictionary, not whether there is anything in it; CountPDraws answers
// the latter.
bool TListHandler::HasPDraws(std::string_view id) { return StaticData->PDrawList().Contains(id); }

int32_t TListHandler::CountPDraws(std::string_view id) { return CountInner(StaticData->PDrawList(), id); }

bool TListHandler::extractPDraw(std::string_view id, int32_t ix, TRecordRef<TXMLPDraw>& pdraw) {
    // ExtractInnerAt leaves its output alone on failure, so this is what makes a failed call
    // return an empty reference.
    pdraw.reset();
    return ExtractInnerAt(StaticData->PDrawList(), id, ix, pdraw);
}

std::vector<TRecordRef<TXMLPDraw>> TListHandler::extractAllPDrawsForConfig(std::string_view id,
                                                                           int32_t cfgIx) {
    std::vector<TRecordRef<TXMLPDraw>> out;
    const TReadSection rs;
    if (const auto* inner = PeekInner(StaticData->PDrawList(), id)) {
        inner->Scan([&](const TRecordRef<TXMLPDraw>& d) {
            // The comparison uses the record's own configindex, so elements of all configurations
            // of the product can share one inner dictionary.
            if (d->configindex == cfgIx) out.push_back(LocalRef(d));
            return false;
        });
    }
    return out;
}

void TListHandler::CalcPDraw(const TXMLPDraw& PDraw, int32_t orientation, double pckl, double pckw,
                             double pckh, double& x, double& y, double& z, double& l, double& w, double& h) {
    const double L = PDraw.depth, W = PDraw.width, H = PDraw.height;
    const double X = PDraw.depthcrd, Y = PDraw.widthcrd, Z = PDraw.heightcrd;
    // Each case assigns the element's three sides to new axes. Where an axis ends up reversed, the
    // position is measured from the far side of the package: its size, less the old position, less
    // the element's side.
    switch (orientation) {
        case 1:
            l = L, w = W, h = H, x = X, y = Y, z = Z;
            break;
        case 2:
            // Length and width change places. With a package length of 10, an element at X = 2
            // with L = 3 gets y = 10 - 2 - 3 = 5.
            l = W, w = L, h = H, x = Y, y = pckl - X - L, z = Z;
            break;
        case 3:
            // The length stands upright and the height lies along the length; the width keeps its
            // side and position.
            l = H, w = W, h = L, x = Z, y = Y, z = pckl - X - L;
            break;
        case 4:
            // The one case that needs pckh, because here the height axis is reversed along with
            // the length axis.
            l = W, w = H, h = L, x = Y, y = pckh - Z - H, z = pckl - X - L;
            break;
        case 5:
            // Width and height change places while the length stays, so only the old width
            // position is mirrored.
            l = L, w = H, h = W, x = X, y = Z, z = pckw - Y - W;
            break;
        default:
            // Any value other than 1 to 5 is placed this way; there is no error path for an
            // unknown orientation.
            l = H, w = L, h = W, x = Z, y = pckl - X - L, z = pckw - Y - W;
            break;
    }
}

}  // namespace trv
