// The book reader against a game server on 127.0.0.1 over real sockets, whose item side is the
// local server's item model: the server gives a book and one of its loose pages and opens the
// book; the reader puts the loose page in and takes a collected page out, and after each step the
// reader, the client's bags and the model agree. The feat board asks the same server for a feat's
// page once and is answered from the kept page for a minute.
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/Tests/CharGameLink.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemCode.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Game/Book/Book.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/Game/Inventory/Tests/InvModelLink.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/ItemModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace bklinktest {

constexpr uint32_t INV = InvTesting::MODEL_INVENTORY;
constexpr uint32_t BAG = 50;
constexpr uint32_t BOOK_ITEM = 900;
constexpr uint32_t PAGE_ITEM = 901;
constexpr uint32_t ITEM_FILE = 0x2F0001;
constexpr uint32_t PAGE_DEF_FIRST = 0x6000;  // the table's loose page definitions, 32 a book
constexpr uint32_t READER_CODE = 10;
using Values = std::vector<uintptr_t>;

// What the game view does when the server opens a book, and no more: the reader, opened on it.
uint32_t BkLinkViewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_ITEM_BOOK_OPEN && data) {
        HFrame reader = FrameGetChild(hdr.frameId, READER_CODE);
        if (!reader) {
            reader = FrameCreate(hdr.frameId, 0x20, READER_CODE, BkMainProc, nullptr, u"Book");
            FrameSetRect(reader, {0, 0}, {700, 560});
        }
        FrameSendMsg(reader, BK_MSG_OPEN, data, nullptr);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class BkLinkTest : public InvTesting::CItemModelLinkTest {
protected:
    void SetUp() override {
        ServeItemModel();
        StartLink([&] {
            m_prefs.Start();
            BkSetSoundProcs([](uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {});
            m_view = FrameCreate(0, 0, 77, BkLinkViewProc, nullptr, nullptr);
            FrameRegisterMsg(m_view, UI_MSG_ITEM_BOOK_OPEN);
        });
    }
    void CleanUp() override {
        if (m_view && FrameIsValid(m_view))
            FrameDestroy(m_view);
        m_view = 0;
        BkSetSoundProcs(nullptr, nullptr);
        ItemCliReset();
        m_prefs.Stop();
    }
    // The first carried bag as the client holds it.
    std::vector<uint32_t> Client() {
        std::vector<uint32_t> items;
        m_env.Run([&] {
            TArray<uint32_t> bag;
            ItemCliGetBagItems(0, &bag);
            items.assign(bag.Ptr(), bag.Ptr() + bag.Count());
        });
        return items;
    }
    // The book control's notification, as its pages send it.
    void Notify(uint32_t notifyId, uint32_t page) {
        m_env.Run([&] {
            const HFrame control = FrameGetChild(FrameGetChild(m_view, READER_CODE), 0);
            ASSERT_TRUE(control);
            FrameNotify(control, notifyId, reinterpret_cast<void*>(uintptr_t(page)), nullptr);
        });
    }
    // The pages the reader shows as collected (inside the link's context).
    static uint32_t Shown() {
        return BkContextExists() && BkContextGet()->item == BOOK_ITEM ? BkContextGet()->pageMask : 0xFFFFFFFF;
    }
    uint32_t Count(uint32_t id) {
        uint32_t count = 0;
        for (const Testing::MsgPeerMessage& message : m_session->Messages())
            count += message.id == id;
        return count;
    }
};

TEST_F(BkLinkTest, ReadBookAndInsertPage) {
    for (const Testing::ItemModelMsg& message : m_model.Begin(20, 4, {}, 0, 0))
        Out(message);
    // Book 0 with its first page collected at the bag's slot 18, the loose third page at 19.
    const uintptr_t name = uintptr_t(m_base.c_str());
    Out({350, BOOK_ITEM, ITEM_FILE, ITEM_TYPE_BOOK, 0, 0, 0, 0, 0, 10});
    Out({352, BOOK_ITEM, 5, 1, name, 2, ItemCodeMake(647, 0, 0), ItemCodeMake(648, 0, 1)});
    Out({318, INV, BOOK_ITEM, BAG, 18});
    Out({350, PAGE_ITEM, ITEM_FILE, 2, 0, 0, 0, 0, 0, 10});
    Out({352, PAGE_ITEM, PAGE_DEF_FIRST + 2, 1, name, 0});
    Out({318, INV, PAGE_ITEM, BAG, 19});
    // The server opens the book.
    Out({311, BOOK_ITEM, 0});
    ASSERT_TRUE(SyncUntil([&] { return Shown() == 0x1; })) << "the reader shows the book";
    EXPECT_EQ(Model(BAG), Client());

    // The loose page goes in: it leaves the bag, and the book's mask gains page 3.
    Notify(BK_NOTIFY_INSERT, 3);
    ASSERT_TRUE(SyncUntil([&] { return Shown() == 0x5; })) << "insert";
    EXPECT_EQ(1u, Count(102));
    EXPECT_EQ(0u, Model(BAG)[19]);
    EXPECT_EQ(Model(BAG), Client());
    m_env.Run([] { EXPECT_EQ(0x5u, ItemCliGetBookPageMask(BOOK_ITEM)); });

    // The first page comes out as a new loose page in the first free slot.
    Notify(BK_NOTIFY_TAKE_OUT, 1);
    ASSERT_TRUE(SyncUntil([&] { return Shown() == 0x4; })) << "take out";
    EXPECT_EQ(1u, Count(103));
    EXPECT_NE(0u, Model(BAG)[0]);
    EXPECT_EQ(Model(BAG), Client());
}

// A double click in the bag on the book, a reading item (flag 0x1000000), uses it and the server
// opens it; a double click on its loose page opens the book it belongs in, where it can go in.
TEST_F(BkLinkTest, ADoubleClickOnTheBookOrItsLoosePageOpensTheReader) {
    for (const Testing::ItemModelMsg& message : m_model.Begin(20, 4, {}, 0, 0))
        Out(message);
    const uintptr_t name = uintptr_t(m_base.c_str());
    constexpr uint32_t READING = 0x1000000;
    Out({350, BOOK_ITEM, ITEM_FILE, ITEM_TYPE_BOOK, 0, 0, 0, 0, READING, 10});
    Out({352, BOOK_ITEM, 5, 1, name, 2, ItemCodeMake(647, 0, 0), ItemCodeMake(648, 0, 1)});
    Out({318, INV, BOOK_ITEM, BAG, 18});
    Out({350, PAGE_ITEM, ITEM_FILE, ITEM_TYPE_BOOK, 0, 0, 0, 0, READING, 10});
    Out({352, PAGE_ITEM, PAGE_DEF_FIRST + 2, 1, name, 0});
    Out({318, INV, PAGE_ITEM, BAG, 19});
    // The predicates run inside the link's context.
    ASSERT_TRUE(SyncUntil([] {
        TArray<uint32_t> items;
        ItemCliGetBagItems(0, &items);
        return items.Count() > 19 && items[19] == PAGE_ITEM;
    }));
    HFrame bag = 0;
    m_env.Run(
        [&] { bag = FrameCreate(m_view, 0, 1, InvBagProc, reinterpret_cast<void*>(uintptr_t(0)), nullptr); });
    const auto doubleClick = [&](uint32_t slot) {
        m_env.Run([&] {
            const Vec2 point = {0, 0};
            FrameNotify(FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + slot), INV_SLOT_NOTIFY_DOUBLE_CLICKED,
                        const_cast<Vec2*>(&point), nullptr);
        });
    };
    const auto readerShown = [&] {
        const HFrame reader = FrameGetChild(m_view, READER_CODE);
        return reader && FrameIsShown(reader) && Shown() == 0x1;
    };
    doubleClick(18);
    ASSERT_TRUE(SyncUntil(readerShown)) << "the book opens";
    EXPECT_EQ(1u, Count(126));
    // Used again the shown book closes the reader; its loose page opens it again.
    doubleClick(18);
    ASSERT_TRUE(SyncUntil([&] { return !readerShown(); })) << "the shown book closes";
    doubleClick(19);
    ASSERT_TRUE(SyncUntil(readerShown)) << "the page opens its book";
    EXPECT_EQ(3u, Count(126));
    m_env.Run([&] { FrameDestroy(bag); });
}

// The server shows feat 2 (message 131, kind 2) on the board; the board asks for its first page
// (141), which the server answers with two records. Shown again within the minute the client
// keeps the page, the board is answered from it without a request; past the minute it asks again.
TEST_F(BkLinkTest, FeatBoardCachesPages) {
    constexpr uint32_t FEAT = 2;
    HFrame board = 0;
    m_env.Run([&] {
        board = FrameCreate(m_view, 0, READER_CODE + 1, FeatBoardProc, nullptr, nullptr);
        FrameSetRect(board, {0, 0}, {500, 400});
    });
    const auto showFeat = [&] {
        Send({131, 0, 2, FEAT});
        return Sync();
    };
    ASSERT_TRUE(showFeat());
    ASSERT_EQ(1u, Count(141));
    for (const Testing::MsgPeerMessage& message : m_session->Messages()) {
        if (message.id != 141)
            continue;
        ASSERT_GE(message.record.size(), 12u);
        uint32_t words[3];
        std::memcpy(words, message.record.data(), 12);
        EXPECT_EQ(FEAT, words[1]);
        EXPECT_EQ(0u, words[2]) << "the first page";
    }
    const uintptr_t title = uintptr_t(u"");
    Send({402, FEAT, 1, 0, 0, 1000, title, 0});
    Send({402, FEAT, 0, 0, 1, 900, title, 0});
    Send({403, FEAT, 0});
    const auto rows = [&] {
        const HFrame list = CtlViewGetPage(FrameGetChild(FrameGetChild(board, 1), 0));
        const HFrame rowList = list ? FrameGetChild(list, 1) : 0;
        return rowList && FrameGetChild(rowList, 0) && FrameGetChild(rowList, 1);
    };
    ASSERT_TRUE(SyncUntil(rows)) << "both records stand on the first page";
    EXPECT_EQ(1u, Count(141));

    // 30 s and 59.9 s later: answered from the kept page.
    for (const uint32_t ms : {30000u, 29900u}) {
        m_env.Run([&] { TimeContextAdvance(ms); });
        ASSERT_TRUE(showFeat());
        ASSERT_TRUE(Sync());
        EXPECT_EQ(1u, Count(141)) << "within the minute";
        m_env.Run([&] { EXPECT_TRUE(rows()); });
    }
    // Past the minute the page is asked for again.
    m_env.Run([] { TimeContextAdvance(200); });
    ASSERT_TRUE(showFeat());
    EXPECT_EQ(2u, Count(141));
}

}  // namespace bklinktest
