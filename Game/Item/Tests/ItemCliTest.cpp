// The item client through a keyed loopback link: the protocol tables, item records, inventories,
// bags and weapon sets with the order of their interface messages, receive effects, queries and
// requests, timers, market lists and the file table, and the refusal of hostile server values.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Text/Text.h"
#include "Game/Account/AccountCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCliInt.h"
#include "Game/Item/ItemCode.h"
#include "Game/Ui/UiMsg.h"
#include "Net/Msg/Msg.h"
#include "Testing/AgentScript.h"
#include "Testing/CliTest.h"
#include "Testing/CodedTree.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/ProgramWiring.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace ItemCliTestLocal {

namespace {

// The item link uses this protocol number, and ItemAgentTest opens its second link on the next one
// so that the two stay apart.
constexpr uint32_t PROTOCOL = 0x75;
constexpr uint32_t INV = 7;

using Words = std::vector<uint32_t>;

// What the item client asked of the view and download seams.
struct SeamLog {
    // View calls are kept as text in the order they came, so a test can compare the whole sequence
    // at once.
    std::vector<std::string> calls;
    std::vector<Words> downloads;  // count, ids..., flags
    uint32_t callWhenDone = 0;
    uint32_t cancels = 0;
    // The answer the view's enumeration hook gives for any composite; the file table test expects
    // these two ids in the download that follows.
    Words compositeFiles = {9001, 9002};
};
// The hook lambdas capture nothing and reach the running test's log through this pointer. The
// fixture sets it before it installs the hooks and clears it after removing them.
SeamLog* s_seams;

void Note(const std::string& call) {
    s_seams->calls.push_back(call);
}

// The entries are matched to the hook fields by position, so a hook added or moved there must be
// added or moved here too.
const ItemCliViewHooks kView = {
    [](AgentId agent, uint32_t item) {
        Note("create " + std::to_string(agent) + " " + std::to_string(item));
    },
    [](AgentId agent) { Note("remove " + std::to_string(agent)); },
    [](AgentId agent) { Note("refresh " + std::to_string(agent)); },
    [](AgentId agent, AgentId owner) {
        Note("owner " + std::to_string(agent) + " " + std::to_string(owner));
    },
    [](AgentId agent, AgentId owner) {
        Note("change " + std::to_string(agent) + " " + std::to_string(owner));
    },
    [](uint32_t value, AgentId agent) {
        Note("event " + std::to_string(value) + " " + std::to_string(agent));
    },
    [](uint32_t item) { Note("composite " + std::to_string(item)); },
    [](uint32_t count, const uint32_t* ids, TArray<uint32_t>* files) {
        // Only the count and the first id are logged, and reading ids[0] relies on a count of at
        // least one.
        Note("enum " + std::to_string(count) + " " + std::to_string(ids[0]));
        files->Append(s_seams->compositeFiles.data(), uint32_t(s_seams->compositeFiles.size()));
    },
};

const ItemCliDownloadProcs kDownload = {
    [](uint32_t count, const uint32_t* ids, uint32_t flags) {
        // One flat list holds a whole request: asking for file 502 alone with flags 0x14 is kept
        // as 1, 502, 0x14.
        Words call = {count};
        call.insert(call.end(), ids, ids + count);
        call.push_back(flags);
        s_seams->downloads.push_back(call);
    },
    [](void (*)(), bool idle) {
        // The callback itself is not kept, so tests run the end of a download by calling
        // ItemCliFileTableOnDownloadsDone themselves.
        EXPECT_TRUE(idle);
        ++s_seams->callWhenDone;
    },
    [](void (*)()) { ++s_seams->cancels; },
};

// Interface messages and the payload words each carries.
const std::pair<uint32_t, uint32_t> kHeard[] = {
    {UI_MSG_ITEM_BAG_ADDED, 3},
    {UI_MSG_ITEM_BAG_COMPACTED, 2},
    {UI_MSG_ITEM_BAG_SLOTS_SWAPPED, 3},
    {UI_MSG_ITEM_BAG_REMOVED, 2},
    {UI_MSG_ITEM_BAG_RESIZED, 3},
    {UI_MSG_ITEM_EQUIP_SET_CHANGED, 2},
    {UI_MSG_ITEM_EQUIP_SET_RESYNC, 2},
    {UI_MSG_ITEM_EQUIP_SET_UPDATED, 2},
    {UI_MSG_ITEM_GOLD_CHANGED, 2},
    {UI_MSG_ITEM_STORAGE_GOLD_CHANGED, 2},
    {UI_MSG_ITEM_PLACED, 4},
    {UI_MSG_ITEM_EQUIPPED, 4},
    {UI_MSG_ITEM_SET_MASK_CHANGED, 3},
    {UI_MSG_ITEM_REMOVED, 4},
    {UI_MSG_ITEM_UNEQUIPPED, 3},
    {UI_MSG_ITEM_BOOK_CLOSE, 1},
    {UI_MSG_ITEM_BOOK_OPEN, 2},
    {UI_MSG_ITEM_MARKET_LIST_CHANGED, 1},
    {UI_MSG_ITEM_MATCHED, 1},
    {UI_MSG_ITEM_ADDED, 1},
    {UI_MSG_ITEM_DESTROYED, 1},
    {UI_MSG_ITEM_EQUIP_SPEC_READY, 1},
    {UI_MSG_ITEM_KEPT, 1},
    {UI_MSG_ITEM_SALVAGE_START, 5},
    {UI_MSG_ITEM_SALVAGE_CLOSE, 0},
    {UI_MSG_ITEM_SKILL_TOME_OPEN, 3},
    {UI_MSG_ITEM_CHANGED, 1},
    {UI_MSG_ITEM_FILES_READY, 1},
    {UI_MSG_ITEM_UPGRADE_READY, 5},
    {UI_MSG_ITEM_UPGRADE_OPEN, 2},
};

std::u16string Coded(TextId id) {
    // The copy owns its characters, which lets message values carry a plain pointer to them for as
    // long as the string lives.
    return std::u16string(TextEncodeId(id));
}

class ItemCliTest : public Testing::CCliTest {
protected:
    ItemCliTest() : CCliTest(PROTOCOL, ItemCliSendRows, ItemCliRecvRows, ItemCliCheckInvariants) {
        // This must come before the hooks are installed, since each of them writes through the
        // pointer.
        s_seams = &seams;
        ItemCliSetViewHooks(&kView);
        ItemCliSetDownloadProcs(&kDownload);
        ItemCliSetConn(harness.Conn());
        for (const auto& [id, words] : kHeard)
            sink.Listen(id, words);
        baseName = Coded(1000);
    }
    ~ItemCliTest() override {
        // The reset runs while the connection and hooks are still in place, because it can call
        // them: with files waiting it cancels the download callback. The log pointer goes last for
        // the same reason.
        ItemCliReset();
        ItemCliSetConn(nullptr);
        ItemCliSetViewHooks(nullptr);
        ItemCliSetDownloadProcs(nullptr);
        s_seams = nullptr;
    }

    // Delivers a message that must be refused: one error line, nothing heard.
    void Refused(const std::vector<uintptr_t>& values, size_t lines = 1) { ExpectRefused(values, lines); }
    // Message 350 makes a record, or refreshes the one with this id. The fields sent as 0 include
    // the formula and its count, and bit 31 is clear in the default file id, so no download is
    // queued.
    void Create(uint32_t id, uint32_t type = 2, uint32_t flags = 0, uint32_t fileId = 100) {
        ASSERT_TRUE(Deliver({350, id, fileId, type, 0, 0, 0, 0, flags, 10}));
    }
    // Message 352 fills in the second half of a record. The code count goes ahead of the codes,
    // and the name travels as a pointer into baseName, which therefore has to outlive the
    // delivery.
    void Details(uint32_t id, uint32_t defId = 5, uint32_t quantity = 1, const Words& codes = {}) {
        std::vector<uintptr_t> values = {352, id, defId, quantity, uintptr_t(baseName.c_str()), codes.size()};
        values.insert(values.end(), codes.begin(), codes.end());
        ASSERT_TRUE(Deliver(values));
    }
    // Both halves are sent because a record without details stays silent on changes and is refused
    // for some messages, such as an assignment. All items made this way share definition 5.
    void Item(uint32_t id, uint32_t type = 2, uint32_t flags = 0) {
        Create(id, type, flags);
        Details(id);
    }
    // A nonzero notOwn makes the inventory somebody else's, and such an inventory keeps no weapon
    // sets.
    void Inventory(uint32_t inventoryId = INV, uint32_t notOwn = 0) {
        ASSERT_TRUE(Deliver({324, inventoryId, notOwn}));
    }
    // The inventory is the first field of the message but the last parameter here, so that tests
    // with a single inventory can leave it out.
    void Bag(uint32_t type, uint32_t slot, uint32_t bagId, uint32_t size, uint32_t bagItem = 0,
             uint32_t inv = INV) {
        ASSERT_TRUE(Deliver({319, inv, type, slot, bagId, size, bagItem}));
    }
    void Place(uint32_t item, uint32_t bagId, uint32_t slot, uint32_t inv = INV) {
        ASSERT_TRUE(Deliver({318, inv, item, bagId, slot}));
    }
    // An own inventory with a carried bag (id 50, slot 0, 10 slots) and an equipment bag (id 60).
    void Standard() {
        Inventory();
        Bag(1, 0, 50, 10);
        Bag(2, 0, 60, 9);
        // Adding the carried bag is announced; clearing here lets each test compare only the
        // messages it causes itself.
        sink.Clear();
    }
    std::vector<uint32_t> HeardIds() {
        std::vector<uint32_t> ids;
        for (const Testing::FrameMsgHeard& heard : sink.Heard())
            ids.push_back(heard.id);
        return ids;
    }
    // Gives access to record fields that the public queries do not show. Look the record up again
    // after a message that may destroy or replace it.
    ItemClient::CItem* Rec(uint32_t id) { return ItemClient::ItemFind(id); }
    std::vector<Testing::MsgPeerMessage> Sent() { return harness.Sent(); }

    SeamLog seams;
    std::u16string baseName;
};

using P = std::pair<uint32_t, Words>;

// ---- Tables ----

TEST_F(ItemCliTest, ProtocolTablesMatchTheirRowsAndFieldWords) {
    // Each list starts with the message id, followed by its field words, in table order rather
    // than id order: 118 is absent, and 125 and 126 stand after 131.
    const std::vector<Words> send = {{101, 0x404},
                                     {102, 0x404, 0x404, 0x104},
                                     {103, 0x404, 0x104, 0x204, 0x104},
                                     {104, 0x204},
                                     {105, 0x404},
                                     {106, 0x404, 0x42b, 0x6},
                                     {107, 0x404, 0x104},
                                     {108, 0x404, 0x404},
                                     {109, 0x404, 0x404},
                                     {110, 0x404, 0x404},
                                     {111, 0x404, 0x404},
                                     {112, 0x404},
                                     {113, 0x104, 0x60c, 0x104, 0x404},
                                     {114, 0x404, 0x204, 0x104},
                                     {115, 0x204},
                                     {116, 0x104, 0x104},
                                     {117, 0x404, 0x404, 0x204, 0x104},
                                     {119, 0x204, 0x404, 0x404},
                                     {120},
                                     {121},
                                     {122},
                                     {123, 0x104},
                                     {124, 0x404, 0x404},
                                     {127, 0x104, 0x404},
                                     {128, 0x204, 0x404},
                                     {129},
                                     {130},
                                     {131, 0x104},
                                     {125, 0x404, 0x204, 0x104},
                                     {126, 0x404},
                                     {132, 0x104, 0x104},
                                     {133, 0x204},
                                     {134, 0x204, 0x204, 0x41b, 0x6, 0x104, 0x104, 0x104},
                                     {135, 0x104, 0x104, 0x104}};
    const Words create = {0x404, 0x404, 0x104, 0x104, 0x204, 0x204, 0x104, 0x404, 0x404};
    // The head is taken by value, so the appended tail does not change the shared lists.
    auto with = [](Words head, const Words& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // Messages 353 and 354 are the create fields followed by these. Message 352 has the same five
    // behind an item id of its own, which the create fields already supply here.
    const Words details = {0x404, 0x404, 0x4017, 0x400c, 0x404};
    const std::vector<Words> recv = {{309, 0x404, 0x204, 0x404},
                                     {310, 0x404},
                                     {311, 0x404, 0x404},
                                     {312, 0x404, 0x104, 0x817, 0x817, 0x817, 0x817},
                                     {313, 0x404, 0x404},
                                     {314, 0x404, 0x2017},
                                     {315, 0x404, 0x404},
                                     {316, 0x104, 0x404},
                                     {317, 0x404, 0x204, 0x104},
                                     {318, 0x204, 0x404, 0x204, 0x104},
                                     {319, 0x204, 0x104, 0x104, 0x204, 0x104, 0x404},
                                     {320, 0x204, 0x404},
                                     {321, 0x204, 0x404},
                                     {322, 0x204},
                                     {323, 0x204, 0x204},
                                     {324, 0x204, 0x104},
                                     {325, 0x204},
                                     {326, 0x204, 0x104, 0x204, 0x104, 0x404},
                                     {327, 0x204, 0x104, 0x404, 0x404},
                                     {328, 0x204, 0x104},
                                     {329, 0x204, 0x204, 0x104},
                                     {331, 0x204, 0x404, 0x204, 0x104},
                                     {332, 0x204, 0x104, 0x104},
                                     {333, 0x204, 0x404},
                                     {334, 0x204, 0x204},
                                     {335, 0x204, 0x404},
                                     {336, 0x204, 0x404},
                                     {337, 0x204, 0x404},
                                     {338, 0x204, 0x404, 0x404},
                                     {339, 0x204, 0x404, 0x204, 0x104},
                                     {340, 0x404, 0x104, 0x104},
                                     {341, 0x404, 0x404},
                                     {342, 0x404},
                                     {343, 0x404, 0x404, 0x404, 0x404},
                                     {344, 0x104, 0x104},
                                     {345, 0x404, 0x204},
                                     {346, 0x404, 0x104},
                                     {347, 0x404, 0x404},
                                     {349, 0x404, 0x404},
                                     {348, 0x204, 0x70c, 0x104, 0x204, 0x104, 0x204, 0x204, 0x204, 0x204},
                                     with({350}, create),
                                     with({351}, create),
                                     {352, 0x404, 0x404, 0x404, 0x4017, 0x400c, 0x404},
                                     with(with({353}, create), details),
                                     with(with({354}, create), details),
                                     {355, 0x204, 0x404, 0x32b, 0x6},
                                     {356},
                                     {357},
                                     {358},
                                     {359, 0x104},
                                     {360, 0x204, 0x204},
                                     {361, 0x104, 0x404},
                                     {362, 0x204, 0x404, 0x32b, 0x6},
                                     {363},
                                     {364},
                                     {365, 0x104}};
    ASSERT_EQ(34u, sendCount);
    ASSERT_EQ(56u, recvCount);
    ExpectRowWords(send, recv);
    // 125 and 126 sit after 131, at indexes 28 and 29, and 349 sits before 348. Checking them by
    // index guards the order as well as the contents.
    EXPECT_EQ(125u, sendRows[28].cmds[0]);
    EXPECT_EQ(126u, sendRows[29].cmds[0]);
    EXPECT_EQ(349u, recvRows[38].cmds[0]);
    EXPECT_EQ(348u, recvRows[39].cmds[0]);
    // Index 8 is message 317, which has a row so that it can be received but is deliberately given
    // no effect.
    EXPECT_EQ(recvRows[8].dispatch, &CliMsgIgnore);
    EXPECT_EQ(PropGet(PROP_SLOT_ITEM), ItemCliGetContext());
}

// ---- Records ----

TEST_F(ItemCliTest, NewRecordsAndRefreshKeepPriceAndPlace) {
    Standard();
    // Formula 0 means none, and the count is then reported as 0 although the message says 9. Bit
    // 31 of the file id is a request to download and is not part of the stored id.
    ASSERT_TRUE(Deliver({350, 3, 0x80000123, 2, 4, 5, 0, 9, 0, 77}));
    ItemClient::CItem* item = Rec(3);
    ASSERT_TRUE(item);
    EXPECT_EQ(ITEM_FORMULAS_NONE, ItemCliGetFormula(3));
    EXPECT_EQ(0u, ItemCliGetFormulaCount(3));
    EXPECT_EQ(ITEM_PROFESSION_NONE, item->profession);
    EXPECT_EQ(0x123u, ItemCliGetData(3)->fileId);
    EXPECT_EQ((Words{1, 0x123, 0x14}), seams.downloads.at(0)) << "bit 31 queues the model file";
    EXPECT_TRUE(HeardIds().empty()) << "a new id says nothing";
    Details(3);
    Place(3, 50, 4);
    ASSERT_TRUE(Deliver({341, 3, 250}));
    sink.Clear();
    // The refresh has no price or place of its own to give, so both must survive from the earlier
    // messages. Formulas are sent one higher than they are stored: 12 reads back as 11.
    ASSERT_TRUE(Deliver({350, 3, 0x80000123, 2, 0, 0, 12, 3, 0, 77}));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_CHANGED, {3}}}));
    EXPECT_EQ(250u, ItemCliGetPrice(3));
    EXPECT_TRUE(ItemCliIsPlaced(3));
    EXPECT_EQ(4u, ItemCliGetSlot(3));
    EXPECT_EQ(11u, ItemCliGetFormula(3));
    EXPECT_EQ(3u, ItemCliGetFormulaCount(3));
    EXPECT_EQ(1u, seams.downloads.size()) << "a known file is not asked for again";

    // A composite item's file id is a composite id: never queued as a file.
    ASSERT_TRUE(Deliver({350, 4, 0x80000200, 2, 0, 0, 0, 0, ITEM_FLAG_COMPOSITE, 1}));
    EXPECT_EQ(1u, seams.downloads.size());
    EXPECT_EQ(0x200u, ItemCliGetData(4)->fileId);
}

TEST_F(ItemCliTest, RefreshOfALooseItemDropsItsPlace) {
    Item(3);
    ItemClient::CItem* item = Rec(3);
    // The fields are set by hand because no message gives a slot to an item outside a bag. The
    // refresh clears them, whereas the item in a bag in the test above keeps its slot.
    item->slot = 5;
    item->setMask = 3;
    Create(3);
    EXPECT_EQ(0u, item->slot);
    EXPECT_EQ(0u, item->setMask);
    EXPECT_FALSE(item->container);
}

TEST_F(ItemCliTest, CodesAndTheirLookups) {
    Create(3);
    Details(3, 5, 1, {});
    EXPECT_EQ(1u, Rec(3)->CodeCount()) << "the terminator alone";
    // Without the matching code each lookup answers its own "none" value: 14 for the damage type,
    // 51 for the attribute and 33 for the book.
    EXPECT_EQ(14u, ItemCliGetDamageType(3));
    // Starting from 9 proves that the lookup writes the rank even when it finds no requirement.
    uint32_t rank = 9;
    EXPECT_EQ(51u, ItemCliGetAttribRequirement(3, &rank));
    EXPECT_EQ(0u, rank);
    EXPECT_EQ(33u, ItemCliGetBookIndex(3));
    // Two words share code 587, with arguments 4 and 6, so the answer shows which one is taken.
    // The list then counts four: three codes and the terminator.
    Details(3, 5, 1, {ItemCodeMake(587, 4, 0), ItemCodeMake(587, 6, 0), ItemCodeMake(633, 17, 9)});
    EXPECT_EQ(4u, ItemCliGetDamageType(3)) << "the first word with the code id wins";
    EXPECT_EQ(17u, ItemCliGetAttribRequirement(3, &rank));
    EXPECT_EQ(9u, rank);
    EXPECT_EQ(4u, Rec(3)->CodeCount());
    const ItemData* data = ItemCliGetData(3);
    // These pin the layout of ItemData: 16 bytes in all, the type at offset 4 and the dye at
    // offset 6. Adding or reordering fields breaks them.
    EXPECT_EQ(16u, sizeof(ItemData));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(data) + 4, &data->type);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(data) + 6, reinterpret_cast<const uint8_t*>(&data->dye));
}

TEST_F(ItemCliTest, ChangeNoticesFollowQuantityNamePriceAndKeepSingleName) {
    Create(3);
    ASSERT_TRUE(Deliver({313, 3, 7}));
    EXPECT_EQ(7u, ItemCliGetQuantity(3)) << "before details only the quantity is stored";
    EXPECT_TRUE(HeardIds().empty());
    Details(3, 5, 1);
    // The text is copied out because the record may rebuild its buffers on the next change. A new
    // quantity must leave the single name as it was.
    const std::u16string single(Rec(3)->nameSingle.Ptr());
    ASSERT_TRUE(Deliver({313, 3, 12}));
    EXPECT_EQ(single, std::u16string(Rec(3)->nameSingle.Ptr()));
    ASSERT_TRUE(Deliver({314, 3, uintptr_t(u"Blade")}));
    EXPECT_TRUE(ItemCliIsCustomized(3));
    TArray<char16_t> name, description;
    ItemCliGetNameEx(3, 0xFF, 0, 0, &name, &description);
    EXPECT_TRUE(TextValidateCoded(description.Ptr())) << "the custom name joins the description";
    ASSERT_TRUE(Deliver({341, 3, 40}));
    ASSERT_TRUE(Deliver({342, 3}));
    EXPECT_EQ(0u, ItemCliGetPrice(3));
    // One notice each for messages 313, 314, 341 and 342. The first details are silent, as was the
    // quantity that came before them.
    EXPECT_EQ(HeardIds(), Words(4, UI_MSG_ITEM_CHANGED));
    // Each announced change also redraws the composite, so the hook is called exactly as often as
    // the notice goes out.
    EXPECT_EQ(4u, std::count(seams.calls.begin(), seams.calls.end(), "composite 3"));
}

// ---- Bags ----

TEST_F(ItemCliTest, BagSlotsByTypeIndexReuseAndLookup) {
    Inventory();
    struct Case {
        uint32_t type, sent, slot;
    };
    // Types 1 and 4 take the slot the server sends, while types 3 and 5 ignore it and always land
    // in slots 6 and 5.
    const Case cases[] = {{1, 3, 3}, {3, 0, 6}, {4, 12, 12}, {5, 9, 5}};
    uint32_t bagId = 100;
    for (const Case& c : cases) {
        Bag(c.type, c.sent, bagId, 4);
        EXPECT_EQ(c.slot, ItemClient::BagFind(bagId)->bagSlot) << c.type;
        ++bagId;
    }
    // The equipment bag belongs to no numbered slot, whatever slot the message gives.
    Bag(2, 7, bagId, 9);
    EXPECT_EQ(ITEM_BAG_SLOT_NONE, ItemClient::BagFind(bagId)->bagSlot);
    EXPECT_EQ(1u, ItemCliGetStorageBagCount());
    // Freed indexes come back last freed first.
    ItemCliContext* context = ItemCliGetContext();
    // The indexes are read now, while the bags are attached, to compare with the ones handed out
    // later.
    const uint32_t index0 = ItemClient::BagFind(100)->index, index2 = ItemClient::BagFind(102)->index;
    // Message 334 only detaches a bag. Its record and index stay taken until a bag with the same
    // id is added again.
    ASSERT_TRUE(Deliver({334, INV, 100}));
    ASSERT_TRUE(Deliver({334, INV, 102}));
    Bag(1, 3, 110, 2);  // frees nothing: ids differ
    // Bag 110 goes to the end of the array, which shows that the indexes of the two detached bags
    // are not free yet.
    EXPECT_EQ(context->bagArray.Count(), ItemClient::BagFind(110)->index + 1);
    Bag(1, 4, 100, 2);  // frees the detached bag 100, then takes its index back
    EXPECT_EQ(index0, ItemClient::BagFind(100)->index);
    Bag(4, 9, 102, 2);
    EXPECT_EQ(index2, ItemClient::BagFind(102)->index);
}

TEST_F(ItemCliTest, HandActivityAndFirstBasicBagWithRoom) {
    Standard();
    // Only the main-hand item has the two-handed flag; what the off hand may do follows from it,
    // not from item 4.
    Item(3, 2, ITEM_FLAG_TWO_HANDED);
    Item(4, 2);
    Place(4, 60, 1);
    Place(3, 60, 0);
    bool active = true;
    EXPECT_EQ(4u, ItemCliGetEquippedItem(INV, 1, &active));
    EXPECT_FALSE(active) << "a two-handed main item makes the off hand inactive";
    EXPECT_EQ(3u, ItemCliGetEquippedItem(INV, 0, &active));
    EXPECT_TRUE(active);
    uint32_t pair[2];
    ASSERT_TRUE(Deliver({327, INV, 2, 3, 4}));
    // The set was stored with both items, yet reading it back hides the off hand. The return value
    // is the main-hand item.
    EXPECT_EQ(3u, ItemCliGetWeaponSet(2, pair));
    EXPECT_EQ(0u, pair[1]) << "no off hand under a two-handed main item";

    // Slot 0 empty, 1 missing, 2 full: the search skips to slot 3.
    Inventory(8);
    ItemCliContext* context = ItemCliGetContext();
    ASSERT_TRUE(Deliver({319, 8, 1, 0, 70, 1, 0}));
    // A bag of size 0 exists but has no room for anything, so the search must not stop at it.
    ASSERT_TRUE(Deliver({319, 8, 1, 2, 71, 0, 0}));
    ASSERT_TRUE(Deliver({319, 8, 1, 3, 72, 2, 0}));
    ItemClient::CInventory* other = ItemClient::InvFind(8);
    Item(5);
    // This fills the only slot of bag 70, leaving slot 0 without room by the time of the search.
    ASSERT_TRUE(Deliver({318, 8, 5, 70, 0}));
    EXPECT_EQ(3u, ItemClient::FirstBasicBagWithRoom(other));
    (void)context;
}

// ---- Broadcast orders ----

TEST_F(ItemCliTest, UnequipFromTheOffHandSendsItsGoldenOrder) {
    Standard();
    Item(3, 2);
    Item(4, 2);
    Place(3, 60, 0);
    Place(4, 60, 1);
    sink.Clear();
    // Taking the off-hand item out also announces the main-hand item again, because its state
    // depends on the pair.
    ASSERT_TRUE(Deliver({333, INV, 4}));
    // The order is part of what listeners rely on: the hands first, then the removal, then the set
    // mask and the set. In the removal message 21 stands where a carried bag has its slot number,
    // and the mask drops to 0 because the item leaves set 0.
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_UNEQUIPPED, {INV, 4, 1}},
                                          {UI_MSG_ITEM_EQUIPPED, {INV, 3, 0, 1}},
                                          {UI_MSG_ITEM_REMOVED, {INV, 4, 21, 1}},
                                          {UI_MSG_ITEM_SET_MASK_CHANGED, {INV, 4, 0}},
                                          {UI_MSG_ITEM_EQUIP_SET_UPDATED, {INV, 0}}}));
}

TEST_F(ItemCliTest, CarriedBagAddAndRemoveOrders) {
    Inventory();
    Item(20, 3);
    Bag(1, 2, 55, 3, 20);
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_BAG_ADDED, {INV, 2, 20}}}));
    Item(3);
    Item(4);
    // Item 4 is placed first but in the higher slot, so the expected messages show that removal
    // goes by slot and not by order of placing.
    Place(4, 55, 2);
    Place(3, 55, 0);
    sink.Clear();
    ASSERT_TRUE(Deliver({334, INV, 55}));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_REMOVED, {INV, 3, 2, 0}},
                                          {UI_MSG_ITEM_REMOVED, {INV, 4, 2, 2}},
                                          {UI_MSG_ITEM_BAG_REMOVED, {INV, 2}}}));
    // Added again from the item: the bag comes back with the items placed in slot order.
    ItemClient::CBag* bag = ItemClient::BagFind(55);
    // Detaching keeps the bag record alive but cuts its links to the inventory and to the item it
    // came from.
    ASSERT_TRUE(bag);
    EXPECT_FALSE(bag->inventory);
    EXPECT_FALSE(Rec(20)->bag);
}

TEST_F(ItemCliTest, SingleAndStorageBagsSendOnlyItemMessages) {
    // Bags of types 5, 3 and 4 are added in silence, and detaching them is silent too, even with
    // items inside. A carried bag in the same situation sends removals and a bag message.
    Inventory();
    Bag(5, 0, 51, 2);
    Bag(3, 0, 52, 2);
    Bag(4, 7, 53, 2);
    EXPECT_TRUE(HeardIds().empty());
    Item(3);
    Item(4);
    Item(5);
    sink.Clear();
    Place(3, 51, 0);
    Place(4, 52, 1);
    Place(5, 53, 0);
    for (uint32_t bag : {51u, 52u, 53u})
        ASSERT_TRUE(Deliver({334, INV, bag}));
    ASSERT_TRUE(Deliver({333, INV, 3}));  // already detached: refused, changes nothing
    // The third word is the bag slot, here 5, 6 and 7. Types 5 and 3 were sent slot 0, so these
    // are the slots the client chose.
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_PLACED, {INV, 3, 5, 0}},
                                          {UI_MSG_ITEM_PLACED, {INV, 4, 6, 1}},
                                          {UI_MSG_ITEM_PLACED, {INV, 5, 7, 0}}}));
}

TEST_F(ItemCliTest, WeaponSetsAndCurrentSet) {
    Standard();
    Item(3);
    Item(4);
    ASSERT_TRUE(Deliver({327, INV, 1, 3, 4}));
    // The first message also changes the items' set masks. Once that is cleared, repeating it
    // shows that an unchanged set still announces itself but no mask.
    sink.Clear();
    ASSERT_TRUE(Deliver({327, INV, 1, 3, 4}));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_EQUIP_SET_UPDATED, {INV, 1}}}));
    ASSERT_TRUE(Deliver({328, INV, 0}));
    EXPECT_TRUE(HeardIds().empty()) << "the current set again says nothing";
    ASSERT_TRUE(Deliver({328, INV, 2}));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_EQUIP_SET_CHANGED, {INV, 2}}}));
    Inventory(9, 1);
    ASSERT_TRUE(Deliver({327, 9, 1, 3, 4}));
    ASSERT_TRUE(Deliver({328, 9, 3}));
    EXPECT_TRUE(HeardIds().empty()) << "another's inventory keeps no sets";
    // Bit 1 stands for set 1 of the own inventory. Set 3 of the current-set message and the sets
    // sent for inventory 9 leave no trace in the mask.
    EXPECT_EQ(2u, ItemCliGetSetMask(3));
}

TEST_F(ItemCliTest, BagCompactSwapEquipFromItemAndItemToSlot) {
    Standard();
    Item(3);
    Item(4);
    Item(20, 3);
    Place(3, 50, 5);
    Place(4, 50, 2);
    Place(20, 50, 7);
    sink.Clear();
    // Compacting closes the gaps and keeps the order: slots 2, 5 and 7 become 0, 1 and 2.
    ASSERT_TRUE(Deliver({323, INV, 50}));
    EXPECT_EQ(0u, ItemCliGetSlot(4));
    EXPECT_EQ(1u, ItemCliGetSlot(3));
    EXPECT_EQ(2u, ItemCliGetSlot(20));
    // The bag item leaves its slot and becomes the carried bag at slot 3.
    ASSERT_TRUE(Deliver({326, INV, 3, 56, 4, 20}));
    EXPECT_EQ(56u, ItemCliGetBagOfSlot(3));
    EXPECT_EQ(20u, ItemCliGetBagItemId(3));
    EXPECT_EQ(2u, ItemCliGetBagItemCount(0));
    ASSERT_TRUE(Deliver({332, INV, 3, 3}));  // equal slots: nothing
    // Bag slot 1 is empty, so the swap amounts to a move, and slot 3 is left without a bag.
    ASSERT_TRUE(Deliver({332, INV, 3, 1}));
    EXPECT_EQ(56u, ItemCliGetBagOfSlot(1));
    EXPECT_EQ(0u, ItemCliGetBagOfSlot(3));
    ASSERT_TRUE(Deliver({331, INV, 4, 56, 0}));
    // Back into a slot of bag 50: the carried bag goes, its items with it.
    ASSERT_TRUE(Deliver({339, INV, 20, 50, 9}));
    EXPECT_EQ(0u, ItemCliGetBagOfSlot(1));
    EXPECT_EQ(9u, ItemCliGetSlot(20));
    EXPECT_FALSE(ItemCliIsPlaced(4));
    // The equal-slot swap leaves no entry here. Item 4 appears in three: out of bag 50, into the
    // carried bag, and out again just before that bag is removed.
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_BAG_COMPACTED, {INV, 0}},
                                          {UI_MSG_ITEM_REMOVED, {INV, 20, 0, 2}},
                                          {UI_MSG_ITEM_BAG_ADDED, {INV, 3, 20}},
                                          {UI_MSG_ITEM_BAG_SLOTS_SWAPPED, {INV, 3, 1}},
                                          {UI_MSG_ITEM_REMOVED, {INV, 4, 0, 0}},
                                          {UI_MSG_ITEM_PLACED, {INV, 4, 1, 0}},
                                          {UI_MSG_ITEM_REMOVED, {INV, 4, 1, 0}},
                                          {UI_MSG_ITEM_BAG_REMOVED, {INV, 1}},
                                          {UI_MSG_ITEM_PLACED, {INV, 20, 0, 9}}}));
    uint32_t ids[8], count;
    ItemCliGetInventoryItems(INV, 8, ids, &count);
    EXPECT_EQ((Words{3, 20}), Words(ids, ids + count));
    // Starting from 0 gives the first match and each answer feeds the next call, until 0 ends the
    // walk. Item 4 has the same definition but is in no bag, so it is passed over.
    EXPECT_EQ(3u, ItemCliFindNextByDef(5, 0));
    EXPECT_EQ(20u, ItemCliFindNextByDef(5, 3));
    EXPECT_EQ(0u, ItemCliFindNextByDef(5, 20));
}

TEST_F(ItemCliTest, BookPagesAndTheAccountNames) {
    // Stores four strings as page 2 of book 4. The book item made below finds them through the 4
    // in its code 647.
    ASSERT_TRUE(Deliver({312, 4, 2, uintptr_t(u"one"), uintptr_t(u"two"), uintptr_t(u""), uintptr_t(u"4")}));
    Create(3, ITEM_TYPE_BOOK);
    Details(3, 5, 1, {ItemCodeMake(647, 0, 4)});
    const char16_t* strings[4];
    EXPECT_TRUE(ItemCliGetBookPage(3, 2, strings));
    EXPECT_EQ(std::u16string(u"two"), strings[1]);
    // An empty string is handed back as a null pointer, so a caller must test each entry before
    // using it.
    EXPECT_EQ(nullptr, strings[2]);
    EXPECT_FALSE(ItemCliGetBookPage(3, 3, strings));
    // The program has the account client name its PvP unlocks through the item names.
    TArray<char16_t> name, description, expected, expectedDescription;
    {
        // The wiring is needed only while the account client asks for the name; the comparison
        // name is then composed directly.
        Testing::CProgramWorldWiring wiring;
        AccountCliPvpUnlockGetName(5, 1, &name, &description);
    }
    uint32_t count;
    const uint32_t* codes = ConstItemPvpGetUnlockCode(5, &count);
    ItemCliGetPvpUnlockName(5, 1, count, codes, &expected, &expectedDescription);
    EXPECT_EQ(std::u16string(expected.Ptr(), expected.Count()), std::u16string(name.Ptr(), name.Count()));
}

TEST_F(ItemCliTest, PvpItemRowsAreNamedAndScannedForTheirRequirement) {
    TArray<char16_t> name, description;
    ItemCliGetPvpItemName(1, 0, &name, &description);
    // The count includes the terminator, so a count of 1 would be an empty name.
    ASSERT_GT(name.Count(), 1u);
    EXPECT_EQ(0, name[name.Count() - 1]);
    // The table's rows carry no attribute requirement: the scan answers none.
    uint32_t attribute = 0, rank = 9;
    // Even when it answers false the scan writes both outputs, 51 for no attribute and 0 for the
    // rank, so a caller is not left with old values.
    EXPECT_FALSE(ItemCliGetPvpItemAttribute(1, &attribute, &rank));
    EXPECT_EQ(51u, attribute);
    EXPECT_EQ(0u, rank);
    // Indexes run from 0 to the count minus one; the count itself is the first that must assert,
    // in the name and in the attribute call alike.
    EXPECT_ASSERT(ItemCliGetPvpItemName(ITEM_PVP_ITEM_COUNT, 0, &name, &description),
                  "pvpItemIndex < ITEM_PVP_ITEM_COUNT");
    EXPECT_ASSERT(ItemCliGetPvpItemAttribute(ITEM_PVP_ITEM_COUNT, &attribute, &rank),
                  "pvpItemIndex < ITEM_PVP_ITEM_COUNT");
}

// ---- Receive effects ----

TEST_F(ItemCliTest, ReceiveEffectsOfSignalsAndIdPairs) {
    Item(3);
    // A first field of 0 announces the resync and a 1 changes nothing that is heard, so one
    // message is expected from the two.
    ASSERT_TRUE(Deliver({316, 0, 5}));
    ASSERT_TRUE(Deliver({316, 1, 5}));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_EQUIP_SET_RESYNC, {0, 5}}}));
    // The pair is new id and old id. Two zeros say nothing, equal ids mean the item is kept, and 0
    // with an id destroys it.
    ASSERT_TRUE(Deliver({349, 0, 0}));
    ASSERT_TRUE(Deliver({349, 3, 3}));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_KEPT, {3}}}));
    ASSERT_TRUE(Deliver({349, 0, 3}));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_DESTROYED, {3}}}));
    EXPECT_FALSE(ItemCliValidate(3));
    Item(4);
    // Different nonzero ids do both steps, with the old item destroyed before the new one is
    // announced.
    ASSERT_TRUE(Deliver({349, 8, 4}));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_DESTROYED, {4}}, {UI_MSG_ITEM_ADDED, {8}}}));
    ASSERT_TRUE(Deliver({347, 6, 6}));
    // Only equal ids count as matched, so this one adds nothing to the messages checked below.
    ASSERT_TRUE(Deliver({347, 6, 7}));
    const uint32_t choices[] = {11, 12}, values[] = {1, 2, 3};
    // The interface message always has three choice words, and those the server does not send are
    // filled with 0: 11 and 12 arrive as 11, 12, 0.
    ASSERT_TRUE(Deliver({355, 2, 6, 2, uintptr_t(choices)}));
    ASSERT_TRUE(Deliver({362, 2, 6, 3, uintptr_t(values)}));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_MATCHED, {6}},
                                          {UI_MSG_ITEM_SALVAGE_START, {2, 6, 11, 12, 0}},
                                          {UI_MSG_ITEM_UPGRADE_READY, {2, 6, 1, 2, 3}}}));
    ASSERT_TRUE(Deliver({360, 4, 9}));
    EXPECT_EQ(seams.calls.back(), "event 4 9");
}

TEST_F(ItemCliTest, ReplaceDropsMarketRowsAndNeverSaysChanged) {
    Standard();
    Item(3);
    Item(4);
    Place(3, 50, 1);
    // Message 343 collects rows and 344 commits them to a list, which empties the collection. That
    // is why the rows are sent again for each list.
    for (uint32_t list : {0u, 2u}) {
        ASSERT_TRUE(Deliver({343, 3, 1, 2, 0}));
        ASSERT_TRUE(Deliver({343, 4, 1, 2, 0}));
        ASSERT_TRUE(Deliver({343, 5, 1, 2, 0}));
        ASSERT_TRUE(Deliver({344, list, 9}));
    }
    sink.Clear();
    // The replaced item is still in a bag, so its removal is announced first, followed by one
    // notice for each market list that loses a row.
    ASSERT_TRUE(Deliver({351, 3, 100, 2, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_REMOVED, {INV, 3, 0, 1}},
                                          {UI_MSG_ITEM_MARKET_LIST_CHANGED, {0}},
                                          {UI_MSG_ITEM_MARKET_LIST_CHANGED, {2}}}));
    TArray<uint32_t> rows;
    uint32_t value;
    ASSERT_TRUE(ItemCliGetMarketList(2, &rows, &value));
    // A row takes four words, so the two rows left start at words 0 and 4.
    ASSERT_EQ(8u, rows.Count());
    EXPECT_EQ(5u, rows[0]) << "the last row moved into the removed row's place";
    EXPECT_EQ(4u, rows[4]);
    EXPECT_FALSE(ItemCliIsPlaced(3));
    // Message 354 replaces the item and brings the details along: after the nine create fields
    // come definition 6, quantity 1, the name and a code count of 0.
    std::vector<uintptr_t> values = {354, 4, 100, 2, 0, 0, 0, 0, 0, 1, 6, 1, uintptr_t(baseName.c_str()), 0};
    ASSERT_TRUE(Deliver(values));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_MARKET_LIST_CHANGED, {0}},
                                          {UI_MSG_ITEM_MARKET_LIST_CHANGED, {2}}}));
    EXPECT_TRUE(Rec(4)->IsDetailHigh());
    // The same values as 353 are a plain refresh of a known item. Its market rows are already
    // gone, so only the change is announced.
    values[0] = 353;
    ASSERT_TRUE(Deliver(values));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_CHANGED, {4}}}));
}

// ---- Queries and requests ----

TEST_F(ItemCliTest, ValidityQueriesNeverAssert) {
    uint32_t def = 9;
    // None of these ids exists yet. Interface code may ask about any id it holds, so these queries
    // have to answer instead of asserting.
    for (uint32_t id : {0u, 1u, 99u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(ItemCliValidate(id));
        EXPECT_FALSE(ItemCliIsDetailLoaded(id));
        EXPECT_EQ(0u, ItemCliGetItemInventoryId(id));
        EXPECT_FALSE(ItemCliGetItemDef(id, &def));
        // A failed lookup writes 0, so the 9 it started with must be gone.
        EXPECT_EQ(0u, def);
    }
    Standard();
    Create(3);
    EXPECT_FALSE(ItemCliGetItemDef(3, &def)) << "no details yet";
    EXPECT_FALSE(ItemCliIsDetailLoaded(3));
    Details(3, 44);
    EXPECT_TRUE(ItemCliIsDetailLoaded(3));
    EXPECT_TRUE(ItemCliGetItemDef(3, &def));
    EXPECT_EQ(44u, def);
    EXPECT_FALSE(ItemCliGetLootDef(3, &def));
    Place(3, 50, 2);
    EXPECT_EQ(INV, ItemCliGetItemInventoryId(3));
    EXPECT_EQ(0u, ItemCliGetContainerKind(3));
    EXPECT_EQ(ITEM_SLOT_NONE, ItemCliGetEquipSlot(3));
    // The quantity query, unlike those above, requires a known item; callers check with
    // ItemCliValidate first.
    EXPECT_ASSERT(ItemCliGetQuantity(99), "item");
}

TEST_F(ItemCliTest, MovesSendOrAnswerFalse) {
    Standard();
    Item(3);
    Place(3, 50, 2);
    // Discards what was sent so far, so that the lists read below hold only the requests of this
    // test.
    Sent();
    EXPECT_FALSE(ItemCliMoveItem(3, 0, 2)) << "its own slot";
    EXPECT_FALSE(ItemCliMoveItem(3, 1, 0)) << "no bag at slot 1";
    EXPECT_TRUE(Sent().empty());
    // A bag slot of -1 means the bag the item is already in, which is why the message names bag
    // 50.
    EXPECT_TRUE(ItemCliMoveItem(3, -1, 5));
    // The stack holds one item, so asking for two sends nothing, while asking for one is allowed.
    EXPECT_FALSE(ItemCliSplitStack(3, 2, 0, 4)) << "fewer than asked";
    EXPECT_TRUE(ItemCliSplitStack(3, 1, 0, 4));
    ItemCliRequestEquipSpec(INV);
    // The temporary vector lives until the end of the whole statement, so its data pointer is good
    // for the call but must not be kept.
    ItemCliPvpItemCreate(INV, 5, 2, std::vector<uint32_t>{300, 7}.data(), 1, 2, 0);
    const std::vector<Testing::MsgPeerMessage> sent = Sent();
    ASSERT_EQ(4u, sent.size());
    EXPECT_EQ(114u, sent[0].id);
    uint32_t words[4];
    // The record begins with the message id in four bytes; the item, the bag and the slot follow.
    std::memcpy(words, sent[0].record.data() + 4, 12);
    EXPECT_EQ((Words{3, 50, 5}), Words(words, words + 3));
    EXPECT_EQ(117u, sent[1].id);
    EXPECT_EQ(133u, sent[2].id);
    EXPECT_EQ(134u, sent[3].id);
    uint16_t unlocks[2];
    // Unlock ids are passed as 32-bit values but go out as 16-bit ones, so both fit in four bytes.
    std::memcpy(unlocks, sent[3].record.data() + 16, 4);
    EXPECT_EQ(300u, unlocks[0]);
    EXPECT_EQ(7u, unlocks[1]);
    // The request alone does not make the data ready; only the server's answer 348 does.
    EXPECT_FALSE(ItemCliIsEquipSpecReady(INV));
    std::vector<uintptr_t> spec = {348, INV, 1, 3, 5, 2, 389, 1, 0, 0};
    ASSERT_TRUE(Deliver(spec));
    EXPECT_TRUE(ItemCliIsEquipSpecReady(INV));
    EXPECT_ASSERT(ItemCliDyeItem(3, 5, words), "dyeItemCount <= ITEM_DYE_MIX_MAX");
}

TEST_F(ItemCliTest, CachedNamesNeedTheFullOptionBits) {
    Item(3);
    ItemClient::CItem* item = Rec(3);
    // Comparing pointers shows that the cached text itself is returned. That takes both low option
    // bits and no extra value; either one being different composes a new text.
    EXPECT_EQ(item->name.Ptr(), ItemCliGetName(3, 0x3, 0));
    EXPECT_NE(item->name.Ptr(), ItemCliGetName(3, 0x1, 0));
    EXPECT_NE(item->name.Ptr(), ItemCliGetName(3, 0x3, 2));
    TArray<char16_t> name, description;
    // 0xFD is 0xFF without bit 1, and leaving out that one bit switches from the full name to the
    // single name.
    ItemCliGetNameEx(3, 0xFD, 0, 0, &name, &description);
    EXPECT_EQ(std::u16string(item->nameSingle.Ptr()), std::u16string(name.Ptr()));
    ItemCliGetNameEx(3, 0xFF, 0, 0, &name, &description);
    EXPECT_EQ(std::u16string(item->name.Ptr()), std::u16string(name.Ptr()));
    ItemCliGetDisplayName(3, 0xE5, 0, &description);
    // An empty description is a valid result, so the text is validated only when there is one.
    EXPECT_TRUE(!description.Count() || TextValidateCoded(description.Ptr()));
    TArray<char16_t> unlockName, unlockDescription;
    EXPECT_EQ(1u, ItemCliGetPvpUnlockName(3, 1, 0, nullptr, &unlockName, &unlockDescription));
    EXPECT_TRUE(TextValidateCoded(unlockName.Ptr()));
}

// A bonus that grows with the wearer's level (code 573) reads the extra value even with the full
// option bits, which would otherwise hand out the cached texts composed without one.
TEST_F(ItemCliTest, AnExtraValueComposesAnewOverTheCache) {
    Create(4, 2, 0);
    // Code 573 gets 30 as its upper and 10 as its lower bonus, and the tree below shows the value
    // between them.
    Details(4, 5, 1, {ItemCodeMake(573, 30, 10)});
    ItemClient::CItem* item = Rec(4);
    TArray<char16_t> name, description;
    ItemCliGetNameEx(4, 0xFF, 0, 0, &name, &description);
    // With an extra value of 0 the cached description still serves, which makes it the baseline
    // for the call after it.
    EXPECT_EQ(std::u16string(item->description.Ptr()), std::u16string(description.Ptr()));
    ItemCliGetNameEx(4, 0xFF, 0, 10, &name, &description);
    // Level 10 of 20 takes the bonus half the way from 10 to 30.
    EXPECT_NE(std::string::npos, Testing::CodedTree(description.Ptr()).find("2438(2372, #20)"))
        << Testing::CodedTree(description.Ptr());
    // Only the description depends on the extra value here, so the newly composed name must equal
    // the cached one.
    EXPECT_EQ(std::u16string(item->name.Ptr()), std::u16string(name.Ptr()));
}

// ---- Timers, world items, markets ----

// The agent clock moves with the server's time message (30) on the agent rows' own link.
class ItemAgentTest : public ItemCliTest {
protected:
    // agentRows has to be declared before agents: members are built in order, and the harness
    // takes the tables from it.
    struct AgentRows {
        AgentRows() { AgentGetTables(&send, &sendCount, &rows, &count); }
        const MsgSendDef* send;
        uint32_t sendCount;
        const MsgRecvDef* rows;
        uint32_t count;
    } agentRows;
    Testing::CCliMsgHarness agents{PROTOCOL + 1, agentRows.send, agentRows.sendCount, agentRows.rows,
                                   agentRows.count};
    // The message moves the agent clock to the given time, and AgentTick then lets whatever is due
    // by that time run.
    void Tick(uint32_t ms) {
        ASSERT_TRUE(agents.Deliver({30, ms}));
        AgentTick(ms);
    }
};

TEST_F(ItemAgentTest, AssignmentsExpireCancelAndTalkToTheView) {
    Item(3);
    Item(4);
    // The time is sent as a float in seconds, carried as its raw bits, and is kept in whole
    // milliseconds.
    ASSERT_TRUE(Deliver({309, 3, 12, std::bit_cast<uint32_t>(0.0004f)}));
    EXPECT_FALSE(ItemCliIsAssigned(3)) << "0.4 ms rounds to 0: expired at once";
    EXPECT_FALSE(Rec(3)->timer);
    ASSERT_TRUE(Deliver({309, 3, 12, std::bit_cast<uint32_t>(0.25f)}));
    EXPECT_TRUE(ItemCliIsAssigned(3));
    ASSERT_TRUE(Rec(3)->timer);
    EXPECT_EQ(12u, Rec(3)->timer->agentId);
    ASSERT_TRUE(Deliver({309, 4, 13, std::bit_cast<uint32_t>(1.0f)}));
    // The assignment has a full second to run, so what ends it is this message and not the clock.
    ASSERT_TRUE(Deliver({345, 4, 20}));
    EXPECT_FALSE(ItemCliIsAssigned(4)) << "unassigned without expiry";
    // 300 ms lies past the 250 ms of item 3, so its assignment ends and the timer entry is
    // released with it.
    Tick(300);
    EXPECT_FALSE(ItemCliIsAssigned(3));
    EXPECT_FALSE(Rec(3)->timer);
}

TEST_F(ItemAgentTest, WorldItemAgentsMakeAndDropViews) {
    Item(3);
    // The assignment exists before the agent appears, so the new view has to be told its owner at
    // once: "owner 40 12" follows the creation.
    ASSERT_TRUE(Deliver({309, 3, 12, std::bit_cast<uint32_t>(5.0f)}));
    ASSERT_TRUE(
        agents.DeliverRecord(Testing::AgentAddRecord(40, 3, VH_AGENTDEF_ITEM, 0, 0, 1, 0).data(), 29 * 4));
    AgentTick(1);
    EXPECT_EQ(3u, ItemCliGetAgentItem(40));
    EXPECT_EQ(40u, Rec(3)->agentId);
    // Agent 41 names item 99, which has no record. It must not create a view, and it does not stay
    // in the world item table after its removal.
    ASSERT_TRUE(
        agents.DeliverRecord(Testing::AgentAddRecord(41, 99, VH_AGENTDEF_ITEM, 0, 0, 1, 0).data(), 29 * 4));
    AgentTick(1);
    // Changing the quantity of an item that lies in the world refreshes its view and its
    // composite.
    ASSERT_TRUE(Deliver({313, 3, 2}));
    // Ending the assignment sets the owner to 0 first and then reports agent 15 as the one behind
    // the change.
    ASSERT_TRUE(Deliver({345, 3, 15}));
    const uint32_t remove[] = {33, 41};
    ASSERT_TRUE(agents.DeliverRecord(remove, sizeof(remove)));
    AgentTick(1);
    EXPECT_EQ(1u, ItemCliGetContext()->worldItems.Count())
        << "agent 40 outlives the test: its record goes with the context";
    EXPECT_EQ((std::vector<std::string>{"create 40 3", "owner 40 12", "refresh 40", "composite 3",
                                        "owner 40 0", "change 40 15", "remove 41"}),
              seams.calls)
        << "an agent of an unknown item gets no view, yet its removal still drops one";
}

TEST_F(ItemAgentTest, ContextDiesWithItsRecordsTimersAndLists) {
    {
        // A second property context gets an item context of its own, which dies at the closing
        // brace with everything this block puts into it.
        Testing::PropScope inner;
        // The inner context starts without a clock, and the market rows need one to compute their
        // time.
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        Standard();
        Item(3);
        Item(4);
        Place(3, 50, 0);
        Place(4, 60, 0);
        ASSERT_TRUE(Deliver({309, 3, 12, std::bit_cast<uint32_t>(5.0f)}));
        ASSERT_TRUE(Deliver({343, 3, 1, 2, 3}));
        ASSERT_TRUE(Deliver({344, 0, 1}));
        ASSERT_TRUE(Deliver({312, 1, 0, uintptr_t(u"a"), uintptr_t(u"b"), uintptr_t(u"c"), uintptr_t(u"d")}));
        // Detaching the bag leaves a record that no inventory refers to, so the context has to
        // release it by itself.
        ASSERT_TRUE(Deliver({334, INV, 50}));
        sink.Clear();
    }
    // The fixture's own context must be current again before its destructor resets the item
    // client.
    PropContextSet(props.Context());
    // Of all that is destroyed, only the committed market list announces itself; items and bags go
    // silently.
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_MARKET_LIST_CHANGED, {0}}}));
}

TEST_F(ItemAgentTest, TimerEntriesDueTogetherFireInReverseOrder) {
    // Overrides the timer's callback to note the first argument of each entry, which is also the
    // id that Cancel takes.
    struct Recorder : ItemClient::CItemTimer {
        std::vector<uint32_t>* fired;
        void OnEntry(uint32_t a, uint32_t) override { fired->push_back(a); }
    };
    std::vector<uint32_t> fired;
    auto* timer = new Recorder();
    timer->fired = &fired;
    timer->Schedule(1, 100, 0);
    timer->Schedule(2, 100, 0);
    timer->Schedule(3, 50, 0);
    timer->Schedule(4, 100, 0);
    // No entry has this id, so cancelling it changes nothing and all four remain.
    timer->Cancel(99);
    EXPECT_EQ(4u, timer->EntryCount());
    Tick(200);
    // Entry 3 comes first because it is due at 50. The three due at 100 follow with the last
    // scheduled first: 4, 2, 1.
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 2, 1}), fired);
    // The timer was made with new and is given up through Destroy, not delete.
    timer->Destroy();
}

TEST_F(ItemCliTest, MarketRowsCarryTheirTimeAndTheResetAnnouncesLists) {
    ASSERT_TRUE(Deliver({343, 3, 10, 20, 30}));
    ASSERT_TRUE(Deliver({344, 4, 7}));
    TArray<uint32_t> rows;
    uint32_t value;
    ASSERT_TRUE(ItemCliGetMarketList(4, &rows, &value));
    ASSERT_EQ(4u, rows.Count());
    // The server sends an age in seconds, and the row stores the moment itself: the current Unix
    // time minus 30.
    EXPECT_EQ(TimeGetUnix() - 30, rows[3]);
    EXPECT_EQ(7u, value);
    ASSERT_TRUE(Deliver({344, 1, 2}));
    // An empty list that was committed still counts as known and answers true.
    EXPECT_TRUE(ItemCliGetMarketList(1, &rows, &value));
    EXPECT_EQ(0u, rows.Count()) << "a commit without rows leaves the list empty";
    sink.Clear();
    ItemCliReset();
    // Lists are announced by index and not in the order they were committed, and the empty list 1
    // is included.
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_MARKET_LIST_CHANGED, {1}},
                                          {UI_MSG_ITEM_MARKET_LIST_CHANGED, {4}}}));
}

// ---- File table ----

TEST_F(ItemCliTest, FileTableAsksOnceAndAnnouncesWaitingItems) {
    Item(3);
    Item(4);
    // The file is asked for even with tracking off; what tracking adds is the list of items that
    // wait for it.
    ASSERT_TRUE(Deliver({315, 3, 500}));
    EXPECT_EQ(0u, seams.callWhenDone) << "tracking off: nothing waits";
    ItemCliFileTableEnableTracking();
    ASSERT_TRUE(Deliver({315, 3, 500}));
    EXPECT_EQ(1u, seams.downloads.size()) << "a known id is not asked again";
    ASSERT_TRUE(Deliver({315, 3, 501}));
    ASSERT_TRUE(Deliver({315, 4, 502}));
    // Two items wait for two files, but the end-of-download callback is requested only once for
    // both.
    EXPECT_EQ(1u, seams.callWhenDone);
    EXPECT_EQ((Words{1, 502, 0x14}), seams.downloads.back());
    sink.Clear();
    ItemCliFileTableOnDownloadsDone();
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_ITEM_FILES_READY, {3}}, {UI_MSG_ITEM_FILES_READY, {4}}}));
    // Composites expand into their manifest's files, which the table does not keep.
    Inventory();
    Bag(1, 0, 50, 4);
    ASSERT_TRUE(Deliver({350, 6, 77, 2, 0, 0, 0, 0, ITEM_FLAG_COMPOSITE, 1}));
    // Placing the item is what expands the composite. Composite id 77 goes to the view hook, and
    // the two files it returns are requested together with flags 0x10.
    Place(6, 50, 0);
    EXPECT_EQ("enum 1 77", seams.calls.back());
    EXPECT_EQ((Words{2, 9001, 9002, 0x10}), seams.downloads.back());
    // Leaves an item waiting for file 600, so that the reset has a callback to cancel.
    ASSERT_TRUE(Deliver({315, 4, 600}));
    ItemCliReset();
    EXPECT_EQ(1u, seams.cancels);
    EXPECT_FALSE(ItemCliFileTableIsTracking());
}

// ---- Hostile servers ----

TEST_F(ItemCliTest, HostileValuesAreRefusedWithALine) {
    Standard();
    Item(3);
    Item(4, 2, 0);
    Item(20, 3);
    Place(3, 50, 0);
    ASSERT_TRUE(Deliver({350, 5, 100, 2, 0, 0, 0, 0, 0, 1}));  // no details
    Refused({350, 9, 0x80000000, 2, 0, 0, 0, 0, 0, 1}, 2);
    EXPECT_TRUE(log.Contains("FileId=0, type=2"));
    // Most of the values lie just past a limit: bag 50 has slots 0 to 9, so 10 is refused, and
    // 0x10000 no longer fits 16 bits. A time of 5e6 seconds is 5,000,000,000 ms, more than 32 bits
    // can hold.
    const std::vector<std::vector<uintptr_t>> cases = {
        {350, 0xFFFFFFFF, 100, 2, 0, 0, 0, 0, 0, 1},
        {313, 99, 4},
        {313, 3, 0x10000},
        {350, 9, 100, 2, 0, 0, 1499, 0, 0, 1},
        {352, 3, 1, 0x10000, uintptr_t(baseName.c_str()), 0},
        {318, INV, 4, 50, 0},   // occupied
        {318, INV, 4, 50, 10},  // past the end
        {318, INV, 4, 77, 0},   // unknown bag
        {318, 3, 4, 50, 1},     // unknown inventory
        {319, INV, 1, 5, 80, 4, 0},
        {319, INV, 4, 6, 80, 4, 0},
        {319, INV, 2, 0, 80, 4, 0},
        {319, INV, 9, 0, 80, 4, 0},
        {319, INV, 1, 1, 50, 4, 0},  // id still attached
        {326, INV, 5, 81, 4, 20},
        {327, INV, 4, 3, 0},
        {327, INV, 1, 99, 0},
        {328, INV, 4},
        {329, INV, 60, 1},
        {332, INV, 0, 5},
        {332, INV, 3, 0},
        {333, INV, 4},  // not in a bag
        {344, 6, 0},
        {309, 5, 1, std::bit_cast<uint32_t>(1.0f)},
        {309, 3, 1, std::bit_cast<uint32_t>(-1.0f)},
        {309, 3, 1, std::bit_cast<uint32_t>(INFINITY)},
        {309, 3, 1, std::bit_cast<uint32_t>(5e6f)},
        {312, 33, 0, uintptr_t(u""), uintptr_t(u""), uintptr_t(u""), uintptr_t(u"")},
        {352, 3, 1, 1, uintptr_t(baseName.c_str()), 1, ITEM_CODE_TERMINATOR},
        {352, 3, 1, 1, uintptr_t(u"\x0001"), 0},
        {349, 0, 99},
        {314, 3,
         uintptr_t(u"a\x0001"
                   u"b")},
        {324, INV, 0},
        {338, INV, 3, 3},
        {339, INV, 3, 50, 1},
    };
    for (const std::vector<uintptr_t>& values : cases) {
        Refused(values);
        // Stops at the first case that is not refused properly, since the later ones depend on the
        // state that refusals leave untouched.
        if (::testing::Test::HasFailure())
            break;
    }
    // The request goes first, as in the test where an answer is accepted, so that the answers
    // below are judged by their values.
    ItemCliRequestEquipSpec(INV);
    Refused({348, INV, 1, 9, 0, 0, 0, 0, 0, 0});
    Refused({348, INV, 1, 0, 343, 0, 0, 0, 0, 0});
    Refused({348, INV, 1, 0, 0, 4, 0, 0, 0, 0});
    Refused({348, INV, 1, 0, 0, 2, 1, 390, 0, 0});
    EXPECT_EQ(0u, ItemCliGetSlot(3));
}

TEST_F(ItemCliTest, NoRecordOutlivesWhatRefersToIt) {
    Standard();
    Item(3);
    Item(4);
    Item(20, 3);
    Place(3, 60, 0);
    // Makes item 4 the hand override of the inventory, a second reference to it besides the weapon
    // set.
    ASSERT_TRUE(Deliver({337, INV, 4}));
    ASSERT_TRUE(Deliver({327, INV, 1, 3, 4}));
    // A replace of an item still in a bag takes it out first.
    ASSERT_TRUE(Deliver({351, 3, 100, 2, 0, 0, 0, 0, 0, 1}));
    EXPECT_FALSE(ItemCliIsPlaced(3));
    uint32_t pair[2];
    // The replaced item has the same id as before, yet set 1 must not keep it: the set referred to
    // the old record.
    EXPECT_EQ(0u, ItemCliGetWeaponSet(1, pair));
    // Destroyed items leave the sets and the override.
    ASSERT_TRUE(Deliver({349, 0, 4}));
    ItemCliGetWeaponSet(1, pair);
    EXPECT_EQ(0u, pair[1]);
    EXPECT_FALSE(ItemClient::InvFind(INV)->handOverride);
    // A bag shrinking below an occupied slot lets go of its item.
    Item(5);
    Place(5, 50, 8);
    // The bag shrinks from 10 slots to 4, which leaves slot 8 outside it.
    ASSERT_TRUE(Deliver({329, INV, 50, 4}));
    EXPECT_FALSE(ItemCliIsPlaced(5));
    EXPECT_EQ(4u, ItemCliGetBagSize(0));
    // The inventory's destruction detaches every bag's items, the equipment bag's too.
    Place(5, 50, 1);
    Item(6);
    ASSERT_TRUE(Deliver({318, INV, 6, 60, 4}));
    ASSERT_TRUE(Deliver({322, INV}));
    EXPECT_FALSE(ItemCliIsPlaced(5));
    EXPECT_FALSE(ItemCliIsPlaced(6));
    EXPECT_FALSE(ItemCliHasInventory());
    // A freed detached bag lets go of its items.
    Standard();
    Place(5, 50, 0);
    ASSERT_TRUE(Deliver({334, INV, 50}));
    // Adding bag id 50 again frees the detached record, so item 5 must not keep a link to it.
    Bag(1, 1, 50, 2);
    EXPECT_FALSE(Rec(5)->container);
}

}  // namespace

}  // namespace ItemCliTestLocal
