// The VoicePick route and load plan message of a two-stage "Brenn" job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "foundation/date_time.hpp"
#include "json_test_util.hpp"

namespace trv {
namespace {

// Compared byte for byte with the message, including the single space after the colon. Its length
// also tells Masked where the id itself begins.
constexpr std::string_view kGuidMember = "\"transactionId\": \"";

// A version-4 UUID in upper case: 8-4-4-4-12 hexadecimal digits, "4" leading the third group and
// 8, 9, A or B the fourth.
bool IsGuid(const std::string& s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = s[i];
        // One comparison rejects both a hyphen outside positions 8, 13, 18 and 23 and any other
        // character at one of those positions.
        if (hyphen != (c == '-')) return false;
        if (!hyphen && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    // Indexes 14 and 19 are the first characters after the hyphens at 13 and 18; the length check
    // at the top keeps both in range.
    return s[14] == '4' && std::string_view("89AB").find(s[19]) != std::string_view::npos;
}

// Two pallets (stage 1) in one truck (stage 2). Pallet 1 holds SKU1 of line 1 twice and SKU2 of
// line 2, its last block being of line 1; pallet 2 holds SKU2. The truck takes pallet 2 first.
class VoicePick : public testing_json::JsonParserTest {
protected:
    void SetUp() override {
        JsonParserTest::SetUp();
        SetBufferedLoggerForTest(nullptr);
        // The same logger goes into vd and stays in the fixture, which lets Logged drain the
        // warnings of an encode afterwards.
        logger = GetBufferedLogger();
        vd = std::make_unique<TVolatileData>(logger, lh, store);
        Product("SKU1", "Box", "Sku one");
        Product("SKU2", "Bag", "Sku \"two\"");
        auto customer = std::make_unique<TXMLBrennCustomer>();
        customer->customernumber = "CÜST00000001";
        customer->plant = "PL1";
        lh->addBrennCustomer(std::move(customer));
        auto plant = std::make_unique<TXMLBrennPlant>();
        // Only SKU1 gets a plant record, so rows of SKU2 fall back to pallet type "STD" and zone
        // "ZZZ". The record sets no type, and the SKU1 row is expected to have an empty package
        // type although the product itself is a "Box".
        plant->productid = "SKU1";
        plant->plants = "PL1";
        // Rows show the first six letters, "WÄREHÖ", which are eight bytes.
        plant->warehouse = "WÄREHÖUSE";
        lh->addBrennPlant(std::move(plant));
        auto pallets = std::make_unique<TXMLBrennPlantPallet>();
        pallets->plant = "PL1";
        pallets->palletCode1 = "CHP-X";
        lh->addBrennPlantPallet(std::move(pallets));

        vd->Solution = std::make_unique<TXMLLoad>();
        // The route date is read from letters 11 to 16: after "ROUTE00001" comes 301231, which is
        // 2030-12-31.
        vd->Solution->loadid = "ROUTE00001301231";
        Line(1, 1, "SKU1", "PO1", "CÜST00000001-rest", 3);
        Line(2, 1, "SKU2", "PO2", "CUST00000002", 4);
        // The 8 units become palletBayQty. The bay "B1" shows up only in a manual plan; otherwise
        // the bay number is built from the order of the truck blocks, as in "01-01".
        Loaded(1, 1, "75000038", 8, "B1");
        Loaded(2, 1, "PAL2", 3, "B2");
        Loaded(3, 2, "TRUCK-123456", 2, "");
        // Tests change these blocks by index, so their order matters: 0 to 2 lie on pallet 1, 3 on
        // pallet 2, and 4 and 5 are the truck blocks of pallet 2 and pallet 1.
        Block(1, 1, 2, "SKU2", 3);
        Block(1, 1, 1, "SKU1", 2);
        // Together with the 2 above this makes 4.4, which the row states as 4.
        Block(1, 1, 1, "SKU1", 2.4);
        Block(1, 2, 2, "SKU2", 3);
        // For a truck block the autoid is the seqno of the pallet it stands for, here 2, unless
        // the plan is manual. The product id "PALLET2" does not select the pallet.
        Block(2, 3, 2, "PALLET2", 1);
        Block(2, 3, 1, "PALLET1", 1);
    }
    void TearDown() override {
        // vd was built on the logger, lh and store, so it is released before the logger is reset
        // and the base fixture is torn down.
        vd.reset();
        SetBufferedLoggerForTest(nullptr);
        JsonParserTest::TearDown();
    }

    void Product(const std::string& id, const std::string& type, const std::string& description) {
        auto p = std::make_unique<TXMLProduct>();
        p->productid = id;
        p->type = type;
        p->description = description;
        lh->addProduct(std::move(p));
    }
    // Returns the stored line so that a test can set further fields on it. The object lives on the
    // heap, so adding more lines does not move it.
    TXMLPtL& Line(int32_t autoid, int32_t stage, const std::string& product, const std::string& po,
                  const std::string& customer, int32_t batch) {
        auto l = std::make_unique<TXMLPtL>();
        l->autoid = autoid;
        l->stage = stage;
        l->productid = product;
        l->ponumber = po;
        l->puserstring1 = customer;
        l->batch = batch;
        vd->productsToLoadList.push_back(std::move(l));
        return *vd->productsToLoadList.back();
    }
    void Loaded(int32_t seqno, int32_t stage, const std::string& id, int32_t units, const std::string& bay) {
        auto lc = std::make_unique<TXMLLoadedContainer>();
        lc->seqno = seqno;
        lc->stage = stage;
        lc->containerid = id;
        lc->numunits = units;
        lc->cuserstring1 = bay;
        vd->loadedContainersList.push_back(std::move(lc));
    }
    TXMLBlock& Block(int32_t stage, int32_t container, int32_t autoid, const std::string& product, double qty) {
        auto b = std::make_unique<TXMLBlock>();
        b->stage = stage;
        b->containerseqno = container;
        b->autoid = autoid;
        b->productid = product;
        b->quantity = qty;
        vd->loadedPackagesList.push_back(std::move(b));
        return *vd->loadedPackagesList.back();
    }

    // The message, which must be one JSON document.
    std::string Message() {
        // Encodes afresh on every call, so a test sees the changes it made to vd since the last
        // one, and each call may log its warnings again.
        const std::string text = TJsonParser::EncodeOptimizedLoadBrennVoicePick("J", *vd);
        EXPECT_NE(TJsonDocument::Parse(text), nullptr) << text;
        return text;
    }
    // The message with its transaction id (checked apart) masked.
    std::string Masked() {
        // A message without the member is returned unmasked, so the caller's comparison fails and
        // shows the whole text.
        std::string text = Message();
        const size_t at = text.find(kGuidMember);
        if (at == std::string::npos) return text;
        const size_t from = at + kGuidMember.size();
        const std::string guid = text.substr(from, 36);
        EXPECT_TRUE(IsGuid(guid)) << guid;
        EXPECT_EQ(text[from + 36], '"');
        return text.replace(from, 36, "GUID");
    }
    // One member of every row, in row order.
    std::vector<std::string> Column(const std::string& member) {
        // Values are compared as text, numbers too: a quantity of 3 is "3". Each call encodes one
        // message, which matters when warnings are counted afterwards.
        std::vector<std::string> out;
        const auto doc = TJsonDocument::Parse(Message());
        for (TJsonValue r = doc->Root().Member("content").FirstChild(); r; r = r.NextSibling())
            out.push_back(std::string(r.Member(member).Text()));
        return out;
    }
    // Empties the queue, dropping messages that do not match as well. The count therefore covers
    // every encode since the last call, and a second call would not find the same messages again.
    int Logged(TLogLevel level, const std::string& text) {
        int n = 0;
        while (auto m = logger->Dequeue())
            if (m->level == level && m->msg.find(text) != std::string::npos) ++n;
        return n;
    }

    std::shared_ptr<IBufferedLogger> logger;
    std::unique_ptr<TVolatileData> vd;
};

// Builds the exact text of one row. The route, the truck and the date 2030-12-31 are fixed to the
// fixture's values, and qty fills quantity, skuLayerQty and totalQty alike. Strings go in as they
// are, so a description with quotes must be passed already escaped.
std::string Row(const std::string& bay, const std::string& order, const std::string& type, int units,
                const std::string& pallet, int qty, const std::string& stop, const std::string& sku,
                const std::string& description, const std::string& stopNumber, const std::string& zone) {
    const std::string date = "2030-12-31T00:00";
    const std::string q = std::to_string(qty);
    return "{\"bayNumber\": \"" + bay + "\",\"deliveryDate\": \"" + date + "\",\"orderNumber\": \"" + order +
           "\",\"orderStatus\": \"3\",\"packageType\": \"" + type + "\",\"palletBayQty\": " + std::to_string(units) +
           ",\"palletTypeId\": \"" + pallet + "\",\"quantity\": " + q + ",\"routeId\": \"ROUTE00001301231\"" +
           ",\"routeEquipmentId\": \"TRUCK-\",\"routeStartTime\": \"" + date + "\",\"sessionDate\": \"" + date +
           "\",\"stopLocationId\": \"" + stop + "\",\"sku\": \"" + sku + "\",\"skuDescription\": \"" + description +
           "\",\"skuLayerQty\": " + q + ",\"stopNumber\": \"" + stopNumber + "\",\"totalQty\": " + q +
           ",\"warehouseZoneId\": \"" + zone + "\" }";
}

TEST_F(VoicePick, GoldenMessage) {
    // Pallet 2 comes first (block order); on pallet 1 the rows follow the sorted keys, SKU1's two
    // blocks make one row of 4, and both rows take the line of the pallet's last block (line 1),
    // whose customer has a plant record for SKU1 only.
    EXPECT_EQ(Masked(),
              "{\"context\":{\"messageSource\": \"Trevalo\",\"messageType\": \"routeAndLoadPlan\","
              "\"transactionId\": \"GUID\",\"messageTarget\": \"Partner\"},\"content\":[" +
                  Row("01-01", "PO2", "Bag", 3, "STD", 3, "CUST00000002", "SKU2", "Sku \\\"two\\\"", "4", "ZZZ") + "," +
                  Row("01-02", "PO1", "", 8, "CHP-X", 4, "CÜST00000001", "SKU1", "Sku one", "3", "WÄREHÖ") + "," +
                  Row("01-02", "PO2", "Bag", 8, "STD", 3, "CÜST00000001", "SKU2", "Sku \\\"two\\\"", "3", "ZZZ") +
                  " ] } ");
    // Every message has a transaction id of its own.
    EXPECT_NE(Message().substr(0, 120), Message().substr(0, 120));
}

TEST_F(VoicePick, RouteDate) {
    // Read before any message is made; together with the later reading it brackets the day the
    // encoder may have used.
    const TDateTimeParts before = DecodeDateTime(NowLocalDateTime());
    struct Case {
        const char* name;
        std::string loadid;
        std::string delivery;  // puserstring4 of line 1
        int32_t stage;         // of line 1
        std::string expected;  // empty: today
    };
    // The result is the later of the load id's date and the delivery date of a stage 1 line. In
    // the last case the Ö takes two bytes, but counted in letters 301231 still stands at 11 to 16,
    // and the "-7" behind it is ignored.
    const std::vector<Case> cases = {
        {"a later delivery date raises it", "ROUTE00001301231", "2031-01-05", 1, "2031-01-05T00:00"},
        {"an earlier one does not", "ROUTE00001301231", "2030-01-05", 1, "2030-12-31T00:00"},
        {"nor one of stage 2", "ROUTE00001301231", "2031-01-05", 2, "2030-12-31T00:00"},
        {"nor an unreadable one", "ROUTE00001301231", "2031/01/05", 1, "2030-12-31T00:00"},
        {"nor an impossible one", "ROUTE00001301231", "2031-02-30", 1, "2030-12-31T00:00"},
        {"a short load id is today", "ROUTE", "", 1, ""},
        {"letters of two bytes count as one", "R\xC3\x96UTE0001-301231-7", "", 1, "2030-12-31T00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case sets all three fields, so nothing carries over from the case before.
        vd->Solution->loadid = c.loadid;
        vd->productsToLoadList[0]->puserstring4 = c.delivery;
        vd->productsToLoadList[0]->stage = c.stage;
        const std::vector<std::string> dates = Column("deliveryDate");
        ASSERT_EQ(dates.size(), 3u);
        for (const std::string& d : dates) {
            if (!c.expected.empty()) {
                EXPECT_EQ(d, c.expected);
                continue;
            }
            // Today, read before or after (midnight may fall between).
            const TDateTimeParts after = DecodeDateTime(NowLocalDateTime());
            char a[32], b[32];
            std::snprintf(a, sizeof a, "%04d-%02d-%02dT00:00", before.year, before.month, before.day);
            std::snprintf(b, sizeof b, "%04d-%02d-%02dT00:00", after.year, after.month, after.day);
            EXPECT_TRUE(d == a || d == b) << d;
        }
    }
}

TEST_F(VoicePick, AnImpossibleLoadDateOrAMissingProductRaises) {
    // Letters 11 to 16 are now 301301, a month 13. Unlike a load id too short to hold a date, this
    // does not fall back to today.
    vd->Solution->loadid = "ROUTE00001301301";
    EXPECT_THROW(TJsonParser::EncodeOptimizedLoadBrennVoicePick("J", *vd), std::runtime_error);
    // The valid id is put back so that the second exception can only come from the missing
    // product.
    vd->Solution->loadid = "ROUTE00001301231";
    vd->loadedPackagesList[3]->productid = "GONE";
    EXPECT_THROW(TJsonParser::EncodeOptimizedLoadBrennVoicePick("J", *vd), std::runtime_error);
}

TEST_F(VoicePick, TheTruckIsTheFirstOfStageTwoElseTheLastLoadedContainer) {
    EXPECT_EQ(Column("routeEquipmentId"), std::vector<std::string>(3, "TRUCK-"));
    // No container of stage 2 is left, so the last in the list is taken, which is this same one.
    // Its id is cut to six letters, with Ü counting as one.
    vd->loadedContainersList[2]->stage = 3;
    vd->loadedContainersList[2]->containerid = "TRÜCKXYZ";
    EXPECT_EQ(Column("routeEquipmentId"), std::vector<std::string>(3, "TRÜCKX"));
    // Without loaded containers the content has no rows, although the blocks are still there.
    vd->loadedContainersList.clear();
    EXPECT_EQ(Masked(), "{\"context\":{\"messageSource\": \"Trevalo\",\"messageType\": \"routeAndLoadPlan\","
                        "\"transactionId\": \"GUID\",\"messageTarget\": \"Partner\"},\"content\":[ ] } ");
}

TEST_F(VoicePick, TheBayOfAPalletInAZoneComesFromTheZones) {
    // Pallet 1 keeps "01-02", so a truck block in a zone still takes its place in the count.
    vd->loadedPackagesList[4]->zoneindex = 2;  // no zones stored: bay 0
    EXPECT_EQ(Column("bayNumber"), (std::vector<std::string>{"000", "01-02", "01-02"}));
}

// A manual plan: the pallet of a truck block is its line's loaded container, keys carry the line,
// each row takes its own line, and the bay is the pallet's own.
TEST_F(VoicePick, ManualPlan) {
    vd->Solution->userstring2 = "Manual";
    Line(10, 2, "PALLET1", "", "", 0).iulcseqno = 1;
    Line(11, 2, "PALLET2", "", "", 0).iulcseqno = 2;
    vd->loadedPackagesList[4]->autoid = 11;
    vd->loadedPackagesList[5]->autoid = 10;
    EXPECT_EQ(Column("bayNumber"), (std::vector<std::string>{"B2", "B1", "B1"}));
    EXPECT_EQ(Column("orderNumber"), (std::vector<std::string>{"PO2", "PO1", "PO2"}));
    EXPECT_EQ(Column("stopLocationId"), (std::vector<std::string>{"CUST00000002", "CÜST00000001", "CUST00000002"}));
    EXPECT_EQ(Column("stopNumber"), (std::vector<std::string>{"4", "3", "4"}));
    EXPECT_EQ(Column("palletTypeId"), (std::vector<std::string>{"STD", "CHP-X", "STD"}));
    EXPECT_EQ(Column("quantity"), (std::vector<std::string>{"3", "4", "3"}));
    // A truck block without its line names no pallet.
    vd->loadedPackagesList[4]->autoid = 12;
    EXPECT_EQ(Column("sku"), (std::vector<std::string>{"SKU1", "SKU2"}));
}

// A "+" in a product id or a "~" in an order number stays where it belongs.
TEST_F(VoicePick, SeparatorsInsideIdsStayInTheirFields) {
    Product("SKU+1", "Bag", "plus");
    vd->loadedPackagesList[3]->productid = "SKU+1";
    vd->productsToLoadList[1]->ponumber = "PO~2+x";
    EXPECT_EQ(Column("sku"), (std::vector<std::string>{"SKU+1", "SKU1", "SKU2"}));
    EXPECT_EQ(Column("orderNumber"), (std::vector<std::string>{"PO~2+x", "PO1", "PO~2+x"}));
    // The same ids are tried again in a manual plan, where the keys also carry the line; the stop
    // numbers show that each row still finds its own line.
    vd->Solution->userstring2 = "Manual";
    Line(10, 2, "PALLET1", "", "", 0).iulcseqno = 1;
    Line(11, 2, "PALLET2", "", "", 0).iulcseqno = 2;
    vd->loadedPackagesList[4]->autoid = 11;
    vd->loadedPackagesList[5]->autoid = 10;
    EXPECT_EQ(Column("orderNumber"), (std::vector<std::string>{"PO~2+x", "PO1", "PO~2+x"}));
    EXPECT_EQ(Column("stopNumber"), (std::vector<std::string>{"4", "3", "4"}));
}

TEST_F(VoicePick, WithoutALoadTheMessageIsEmpty) {
    vd->Solution.reset();
    // Called directly because Message expects a document that parses, and here the result is an
    // empty string.
    EXPECT_EQ(TJsonParser::EncodeOptimizedLoadBrennVoicePick("J", *vd), "");
    EXPECT_EQ(Logged(LL_WARNING, "VoicePick message without a load"), 1);
}

// A truck block whose pallet does not exist writes no row, never rows of another pallet.
TEST_F(VoicePick, ATruckBlockWithoutItsPalletWritesNoRow) {
    // No pallet has seqno 7. The rows of pallet 1 disappear, leaving only the SKU2 row of pallet
    // 2.
    vd->loadedPackagesList[5]->autoid = 7;
    EXPECT_EQ(Column("sku"), std::vector<std::string>{"SKU2"});
    EXPECT_EQ(Logged(LL_WARNING, "no pallet for the block of PALLET1 (autoid 7)"), 1);
}

// The pallet's last block has no product line: the rows are written with the line's fields empty.
TEST_F(VoicePick, ARowWithoutItsLineHasItsFieldsEmpty) {
    Block(1, 1, 99, "SKU2", 1);
    EXPECT_EQ(Column("stopLocationId"), (std::vector<std::string>{"CUST00000002", "", ""}));
    EXPECT_EQ(Column("stopNumber"), (std::vector<std::string>{"4", "", ""}));
    EXPECT_EQ(Column("palletTypeId"), (std::vector<std::string>{"STD", "STD", "STD"}));
    EXPECT_EQ(Column("warehouseZoneId"), (std::vector<std::string>{"ZZZ", "ZZZ", "ZZZ"}));
    EXPECT_EQ(Column("quantity"), (std::vector<std::string>{"3", "4", "3"}));
    // One warning for each of the five Column calls above, as each encodes the message anew.
    EXPECT_EQ(Logged(LL_WARNING, "no product line 99 for SKU1 on pallet 1"), 5);
}

}  // namespace
}  // namespace trv
