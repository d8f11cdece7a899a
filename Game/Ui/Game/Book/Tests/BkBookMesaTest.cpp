// The two-sided book drawn on a GL ES device on llvmpipe over the placeholder art (each art file
// one flat colour): the contents spread with its entries on the left page, and a page held by its
// right edge at three places, the turning sheet starting at the fold while the contents stay
// visible to its left, its pages cut at the fold and the fold shadows lying over them.
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl3dModel.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemCode.h"
#include "Game/Ui/Game/Book/BkInt.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Game/Ui/UiIcon.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/PropScope.h"
#include "tools/UiArtGen.h"
#include "tools/VhServerData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

namespace bkbookmesatest {

constexpr uint32_t INV = 12;
constexpr uint32_t BAG = 50;
constexpr uint32_t BOOK_ITEM = 40;
constexpr uint32_t ITEM_FILE = 0x2F0001;

class BkBookMesaTest : public UiTesting::UiArtMesaTest {
protected:
    // The clients ask for their contexts; every loop frame leaves the test's thread without one.
    void Props() { PropContextSet(m_scope->Context()); }
    void TearDown() override {
        if (m_scope) {
            Props();
            FrameInputStop();
            UiIconItemCache()->Clear();
            ItemCliReset();
            ItemCliSetConn(nullptr);
            m_items.reset();
            m_scope.reset();
        }
        BkSetSoundProcs(nullptr, nullptr);
        UiArtMesaTest::TearDown();
    }
    void Draw(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            DrawFrame();
            Props();
        }
    }
    // The colour at a point of the book (its own units, y up), without alpha.
    uint32_t BookPixel(float x, float y) const { return AtPoint(m_book.x0 + x, m_book.y0 + y) & 0xFFFFFF; }
    static uint32_t Art(uint32_t entry) { return UiArt::CellColor(BkArtGetEntry(entry).file, 0) & 0xFFFFFF; }
    // The sheet of the book holding a page of the code (0 left, 1 right, 4 and 5 the contents).
    HFrame SheetWith(uint32_t pageCode) const {
        for (uint32_t sheet = 0; sheet < 2; ++sheet)
            if (const HFrame page = FrameGetChild(FrameGetChild(m_control, sheet), pageCode))
                return page;
        return 0;
    }
    void Mouse(uint32_t msg, float x, float y, uint32_t buttons) {
        FrameMouseMsg m = {};
        m.button = 0;
        m.x = x;
        m.y = y;
        m.primary = 1;
        m.buttonState = buttons;
        Testing::SendFrameSystemMsg(m_control, msg, &m);
    }
    // Holds the page at x until the turning sheet's left page rests (the turner snaps within a
    // unit of its target).
    bool HoldAt(float x) {
        Mouse(FRAME_MSG_MOUSE_MOVE, x, 200, 1);
        for (int i = 0; i < 600; ++i) {
            Draw();
            const HFrame left = SheetWith(0);
            if (!left)
                continue;
            if (FrameGetFrameRect(left).x0 - m_book.x0 == x + 0.5f)
                return true;
        }
        return false;
    }

    // The clients' context, silent sounds, the item client on a harness and the player's inventory
    // with its backpack.
    void Begin() {
        m_scope = std::make_unique<Testing::PropScope>();
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        BkSetSoundProcs([](uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {});
        m_items = std::make_unique<Testing::CCliMsgHarness>(0x76, m_itemRows.send, m_itemRows.sendCount,
                                                            m_itemRows.recv, m_itemRows.recvCount);
        ItemCliSetConn(m_items->Conn());
        ASSERT_TRUE(m_items->Deliver({324, INV, 0}));
        ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, BAG, 10, 0}));
    }
    // A press and release of the left button at a point of the screen (frame units, y up), as
    // the window reports them: the frame system finds the frame under the pointer.
    void ClickAt(float x, float y) {
        MouseTo(x, y);
        const Vec2 screen = FrameGetScreenRect();
        for (const uint32_t id : {uint32_t(EVENT_BUTTON_DOWN), uint32_t(EVENT_BUTTON_UP)}) {
            EvtMouse evt = {};
            evt.button = 0;
            evt.x = x / screen.x;
            evt.y = y / screen.y;
            evt.held = id == EVENT_BUTTON_DOWN ? 1 : 0;
            EvtDeliver(m_context, id, sizeof(evt), &evt, false, false, nullptr);
            Draw();
        }
    }
    void ClickFrame(HFrame frame) {
        const Rect r = FrameGetFrameRect(frame);
        ClickAt((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    }
    // The spread the book rests on once its pages have turned: 0 for the contents, the page of the
    // right page's number otherwise (-1 while turning, or when neither shows).
    int32_t RestingSpread() {
        for (int i = 0; i < 400; ++i) {
            Draw();
            uint32_t shown = 0;
            for (uint32_t sheet = 0; sheet < 2; ++sheet)
                shown += FrameGetChild(FrameGetChild(m_control, sheet), 4) ||
                         FrameGetChild(FrameGetChild(m_control, sheet), 1);
            if (shown != 1)
                continue;  // a turning sheet still shows beside the resting one
            if (SheetWith(4))
                return 0;
            TArray<char16_t> number;
            // The sheet's host holds the right page, whose child 7 is its number.
            CtlTextGetCodedText(FrameGetChild(FrameGetChild(SheetWith(1), 0), 7), &number);
            for (int32_t page = 1; page < 10; ++page)
                if (TextEncode(4, TEXT_PARAM_NUM1, uint32_t(page), TEXT_PARAM_END) ==
                    std::u16string(number.Ptr()))
                    return page;
        }
        return -1;
    }
    // The reader opened on the book item: its control, which is of the procedure's class.
    HFrame OpenReader(FrameProc control) {
        const HFrame reader = FrameCreate(0, 0x20, 10, BkMainProc, nullptr, u"Book");
        FrameSetRect(reader, {100, 80}, {700, 560});
        BkOpen open{BOOK_ITEM, 0};
        FrameSendMsg(reader, BK_MSG_OPEN, &open, nullptr);
        m_control = FrameGetChild(reader, 0);
        EXPECT_TRUE(m_control && FrameHasClass(m_control, control));
        return reader;
    }
    uint32_t SentCount(uint32_t id) {
        uint32_t count = 0;
        for (const Testing::MsgPeerMessage& m : m_items->Sent())
            count += m.id == id;
        return count;
    }

    std::unique_ptr<Testing::PropScope> m_scope;
    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> m_itemRows;
    std::unique_ptr<Testing::CCliMsgHarness> m_items;
    HFrame m_control = 0;
    Rect m_book = {};
};

TEST_F(BkBookMesaTest, ContentsSpreadAndAHeldPageFold) {
    Start(1280, 720);
    Background(0xFF000000);
    ASSERT_NO_FATAL_FAILURE(Begin());
    // Book 0 (four pages, the first collected) in the backpack.
    ASSERT_TRUE(m_items->Deliver({350, BOOK_ITEM, ITEM_FILE, ITEM_TYPE_BOOK, 0, 0, 0, 0, 0, 10}));
    const std::u16string name = TextEncodeId(1000);
    ASSERT_TRUE(m_items->Deliver({352, BOOK_ITEM, 5, 1, uintptr_t(name.c_str()), 2, ItemCodeMake(647, 0, 0),
                                  ItemCodeMake(648, 0, 1)}));
    ASSERT_TRUE(m_items->Deliver({318, INV, BOOK_ITEM, BAG, 0}));

    const HFrame reader = FrameCreate(0, 0x20, 10, BkMainProc, nullptr, u"Book");
    FrameSetRect(reader, {100, 80}, {700, 560});
    BkOpen open{BOOK_ITEM, 0};
    FrameSendMsg(reader, BK_MSG_OPEN, &open, nullptr);
    Draw(16);
    m_control = FrameGetChild(reader, 0);
    ASSERT_TRUE(m_control);
    ASSERT_TRUE(FrameHasClass(m_control, BkBookProc));
    // The sheets span the book's 512 x 450 units from the control's lower left corner.
    m_book = FrameGetFrameRect(FrameGetChild(m_control, 0));
    ASSERT_FLOAT_EQ(BK_BOOK_WIDTH, m_book.x1 - m_book.x0);

    // The contents spread: the left page's paper from the spine leftwards, the right page's to
    // the right of it; the four entries stand on the left page, the collected first page's with
    // its icon.
    const HFrame tocLeft = SheetWith(4), tocRight = SheetWith(5);
    ASSERT_TRUE(tocLeft && tocRight);
    EXPECT_EQ(Art(BK_ART_PAPER_LEFT_0), BookPixel(10, 225));
    EXPECT_EQ(Art(BK_ART_PAPER_RIGHT), BookPixel(502, 225));
    std::vector<HFrame> entries, stack = {tocLeft, tocRight};
    while (!stack.empty()) {
        const HFrame f = stack.back();
        stack.pop_back();
        if (FrameHasClass(f, BkTocEntryProc) && FrameIsShown(f))
            entries.push_back(f);
        for (HFrame child = FrameGetRelative(f, 1, 0); child; child = FrameGetRelative(f, 5, child))
            stack.push_back(child);
    }
    ASSERT_EQ(4u, entries.size());
    for (const HFrame entry : entries) {
        const Rect r = FrameGetFrameRect(entry);
        EXPECT_LE(r.x1, m_book.x0 + BK_BOOK_WIDTH / 2) << "page " << FrameGetChildCode(entry);
        if (FrameGetChildCode(entry) != 1)
            continue;
        const Rect icon = FrameGetFrameRect(FrameGetChild(entry, 0));
        EXPECT_NE(Art(BK_ART_PAPER_LEFT_0),
                  AtPoint((icon.x0 + icon.x1) / 2, (icon.y0 + icon.y1) / 2) & 0xFFFFFF);
    }

    // Held by its right edge: the turning sheet's left page starts at round(P) + 0.5 and its right
    // page h = (512 - P) / 2 further; the contents stay visible to the left of P. The pages are cut
    // to their hosts, so nothing of the turning sheet shows past the book's right edge; the fold
    // shadows, min(h, 128) wide, lie over the pages on either side of the fold line P + h.
    const float beyond = BK_BOOK_WIDTH + 20;
    const uint32_t outside = BookPixel(beyond, 225);
    Mouse(FRAME_MSG_MOUSE_DOWN, 480, 200, 1);
    for (const float p : {100.0f, 300.0f, 400.0f}) {
        SCOPED_TRACE(p);
        ASSERT_TRUE(HoldAt(p));
        const float h = (BK_BOOK_WIDTH - p) / 2;
        const float line = p + h, w = std::min(h, 128.0f);
        const HFrame left = SheetWith(0), right = SheetWith(1);
        ASSERT_TRUE(left && right);
        EXPECT_FLOAT_EQ(p + 0.5f, FrameGetFrameRect(left).x0 - m_book.x0);
        EXPECT_FLOAT_EQ(p + h, FrameGetFrameRect(right).x0 - m_book.x0);
        EXPECT_EQ(Art(BK_ART_PAPER_LEFT_0), BookPixel(10, 225));
        EXPECT_EQ(Art(p - 6 < BK_BOOK_WIDTH / 2 ? BK_ART_PAPER_LEFT_0 : BK_ART_PAPER_RIGHT),
                  BookPixel(p - 6, 225));
        EXPECT_EQ(Art(BK_ART_SHADOW_1), BookPixel(line - w / 2, 225)) << "the shadow before the fold";
        EXPECT_EQ(Art(BK_ART_SHADOW_2), BookPixel(line + w / 2, 225)) << "the shadow after the fold";
        if (h > 128 + 8) {
            const uint32_t leftPaper = BookPixel(p + 6, 225);
            EXPECT_TRUE(leftPaper == Art(BK_ART_PAPER_LEFT_0) || leftPaper == Art(BK_ART_PAPER_LEFT_1))
                << std::hex << leftPaper << ": the turning left page shows from P to its shadow";
            EXPECT_EQ(Art(BK_ART_PAPER_RIGHT), BookPixel((line + w + BK_BOOK_WIDTH) / 2, 225));
        }
        EXPECT_EQ(outside, BookPixel(beyond, 225)) << "nothing of the turning sheet past the book's edge";
    }
    Mouse(FRAME_MSG_MOUSE_UP, 400, 200, 0);
    Draw();
    Props();
    FrameDestroy(reader);
}

// The model book (book 12) over a model file of the writer's with the restart sequence: a loose
// page dragged over the book is accepted while no page is collected, dropped it becomes the list's
// dropped item, and chosen it restarts the model (its sequence 0x30502BC2 with flags 4) and goes
// in; the panel stays shut until the book's mask follows the chosen page, then opens on it.
TEST_F(BkBookMesaTest, ModelBookRestartsItsModelAndInsertsTheDroppedPage) {
    Start(1280, 720);
    Background(0xFF000000);
    ModelSetKeepUnused(1);
    Testing::ModelFileWriter model;
    model.layered.push_back({});
    Testing::ModelGeosetDesc set;
    const float s = 20;
    const float vertices[24] = {-s, 0, -s, 0, 1, 0, s, 0, -s, 0, 1, 0, -s, 0, s, 0, 1, 0, s, 0, s, 0, 1, 0};
    set.modelFvf = 0x1 | 0x4;
    set.vertices.resize(sizeof vertices);
    std::memcpy(set.vertices.data(), vertices, sizeof vertices);
    set.indices[0] = {0, 1, 2, 1, 3, 2, 0, 2, 1, 1, 2, 3};
    set.indices[1] = set.indices[0];
    set.indices[2] = set.indices[0];
    model.geosets = {set, set};
    model.sequences = {{0, 0x11111111, 0, 100000}, {0, BK_MODEL_SEQUENCE, 0, 100000}};
    const std::vector<uint8_t> bytes = model.Save(2);
    m_archive.PutExpanded(BK_MODEL_FILE, bytes.data(), uint32_t(bytes.size()));
    ASSERT_NO_FATAL_FAILURE(Begin());

    // Book 12 (nine pages, none collected) and the loose item of its first page.
    constexpr uint32_t BOOK = 12, PAGE_ITEM = 41, PAGE_DEF = 0x6000 + BOOK * 32;
    const std::u16string name = TextEncodeId(1000);
    ASSERT_TRUE(m_items->Deliver({350, BOOK_ITEM, ITEM_FILE, ITEM_TYPE_BOOK, 0, 0, 0, 0, 0, 10}));
    ASSERT_TRUE(m_items->Deliver({352, BOOK_ITEM, 5, 1, uintptr_t(name.c_str()), 2,
                                  ItemCodeMake(647, 0, BOOK), ItemCodeMake(648, 0, 0)}));
    ASSERT_TRUE(m_items->Deliver({318, INV, BOOK_ITEM, BAG, 0}));
    ASSERT_TRUE(m_items->Deliver({350, PAGE_ITEM, ITEM_FILE, 2, 0, 0, 0, 0, 0, 10}));
    ASSERT_TRUE(m_items->Deliver({352, PAGE_ITEM, PAGE_DEF, 1, uintptr_t(name.c_str()), 0}));
    ASSERT_TRUE(m_items->Deliver({318, INV, PAGE_ITEM, BAG, 1}));

    const HFrame reader = FrameCreate(0, 0x20, 10, BkMainProc, nullptr, u"Book");
    FrameSetRect(reader, {100, 80}, {700, 560});
    BkOpen open{BOOK_ITEM, 0};
    FrameSendMsg(reader, BK_MSG_OPEN, &open, nullptr);
    m_control = FrameGetChild(reader, 0);
    ASSERT_TRUE(m_control);
    ASSERT_TRUE(FrameHasClass(m_control, BkModelBookProc));
    const HFrame view = FrameGetChild(m_control, 1);
    ASSERT_TRUE(view && FrameHasClass(view, Ctl3dModelProc));
    HModel shown = Ctl3dModelGetModel(view);
    ASSERT_NE(nullptr, shown) << "the view holds the book's model";
    const HFrame list = FrameGetChild(m_control, 2), detail = FrameGetChild(m_control, 3);
    Draw(40);
    EXPECT_TRUE(FrameIsShown(list));
    EXPECT_FALSE(FrameIsShown(detail));

    // Dragged over: a loose page of the book is accepted while no page is collected; another kind
    // of drag is not.
    const uint32_t pageItem = PAGE_ITEM;
    int32_t accept = -1;
    FrameDragTargetMsg drag = {10, 10, BK_DRAG_ITEM_CODE, &pageItem, &accept, 0, 0};
    Testing::SendFrameSystemMsg(m_control, FRAME_MSG_DRAG_OVER, &drag);
    EXPECT_EQ(int32_t(BK_DROP_ACCEPT), accept);
    FrameDragTargetMsg other = drag;
    other.type = 1;
    accept = -1;
    Testing::SendFrameSystemMsg(m_control, FRAME_MSG_DRAG_OVER, &other);
    EXPECT_EQ(0, accept);
    // Dropped, the page is the list's dropped item.
    Testing::SendFrameSystemMsg(m_control, FRAME_MSG_DROP, &drag);
    uint32_t dropped = 0;
    FrameNotify(list, 10, nullptr, &dropped);  // the list asks its book for the dropped item
    EXPECT_EQ(PAGE_ITEM, dropped);

    // Chosen: the model restarts and the page goes in (102 {book, page item, page 0}).
    FrameNotify(list, 7, BkWord(1), nullptr);
    uint32_t row = 0, flags = 0;
    ASSERT_TRUE(ModelGetPlaying(shown, &row, &flags));
    ModelSequenceData data = {};
    ModelQuerySequence(shown, row, &data);
    EXPECT_EQ(BK_MODEL_SEQUENCE, data.id);
    EXPECT_EQ(BK_MODEL_SEQUENCE_FLAGS, flags);
    EXPECT_EQ(1u, SentCount(102));
    // The panel stays shut while the mask says no page is collected (long after its spring has
    // closed it) ...
    Draw(200);
    EXPECT_FALSE(FrameIsShown(detail));
    // ... and opens on the chosen page once the server's details carry it.
    ASSERT_TRUE(
        m_items->Deliver({353, BOOK_ITEM, ITEM_FILE, ITEM_TYPE_BOOK, 0, 0, 0, 0, 0, 10, 5, 1,
                          uintptr_t(name.c_str()), 2, ItemCodeMake(647, 0, BOOK), ItemCodeMake(648, 0, 1)}));
    for (int i = 0; i < 600 && !FrameIsShown(detail); ++i)
        Draw();
    EXPECT_TRUE(FrameIsShown(detail));
    EXPECT_FALSE(FrameIsShown(list));
    FrameDestroy(reader);
    Draw();
    ModelShutdown();
}

}  // namespace bkbookmesatest

namespace bkbookmesatest {

// The pages turn at the player's clicks, each found under the pointer by the frame system: the
// right page's lower corner turns to the first page, the contents button back to the contents, and
// a page's title in the contents to that page. The pages' paper and texts take no clicks
// themselves, so a press on them reaches the book.
TEST_F(BkBookMesaTest, ACornerTheContentsButtonAndATitleTurnThePages) {
    Start(1280, 720);
    Background(0xFF000000);
    ASSERT_NO_FATAL_FAILURE(Begin());
    // The titles read from the English string files in a font of block glyphs: a title is as wide
    // as its words, and takes the click there.
    for (const auto& [id, bytes] : VhServerStringFiles(TEXT_LANGUAGE_ENGLISH))
        m_archive.Put(id, bytes);
    TextUpdate([](uint32_t) {}, VH_SERVER_STRINGS_PER_FILE);
    TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, CONST_STRING_FILES,
                         ConstTextGetFileId(TEXT_LANGUAGE_ENGLISH));
    Testing::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(FrameMesaTesting::LoadBlockFont(dir.File("block.fnt"), 12, 2, 16));
    const std::u16string name = TextEncodeId(1000);
    ASSERT_TRUE(m_items->Deliver({350, BOOK_ITEM, ITEM_FILE, ITEM_TYPE_BOOK, 0, 0, 0, 0, 0, 10}));
    ASSERT_TRUE(m_items->Deliver({352, BOOK_ITEM, 5, 1, uintptr_t(name.c_str()), 2, ItemCodeMake(647, 0, 0),
                                  ItemCodeMake(648, 0, 0xF)}));
    ASSERT_TRUE(m_items->Deliver({318, INV, BOOK_ITEM, BAG, 0}));
    // Each page's title (text A), its missing title, its text and the fourth.
    std::vector<std::u16string> titles;
    for (uint32_t page = 0; page < 4; ++page) {
        titles.push_back(TextEncodeId(5001 + page));
        ASSERT_TRUE(m_items->Deliver({312, 0, page, uintptr_t(titles.back().c_str()), uintptr_t(u""),
                                      uintptr_t(titles.back().c_str()), uintptr_t(u"")}));
    }
    const HFrame reader = OpenReader(BkBookProc);
    ASSERT_TRUE(m_control);
    Draw(16);
    m_book = FrameGetFrameRect(FrameGetChild(m_control, 0));
    ASSERT_EQ(0, RestingSpread());

    // The lower right corner (element 1) clicked: the first page.
    ClickAt(m_book.x0 + 480, m_book.y0 + 32);
    EXPECT_EQ(1, RestingSpread()) << "the corner turns the page";
    // The contents button: back to the contents.
    ClickFrame(FrameGetChild(m_control, 3));
    ASSERT_EQ(0, RestingSpread()) << "the contents button turns back";
    // The loop's frames read the item client of their own context, which holds no page records:
    // the contents are filled again in the test's, as a change of the book's data fills them.
    Props();
    FrameSendMsg(m_control, BK_MSG_REFRESH, nullptr, nullptr);
    Draw(2);
    // The third page's title in the contents: that page.
    HFrame title = 0;
    std::vector<HFrame> stack = {SheetWith(4)};
    while (!stack.empty() && !title) {
        const HFrame f = stack.back();
        stack.pop_back();
        if (FrameHasClass(f, BkTocEntryProc) && FrameGetChildCode(f) == 3)
            title = FrameGetChild(f, 1);
        for (HFrame child = FrameGetRelative(f, 1, 0); child; child = FrameGetRelative(f, 5, child))
            stack.push_back(child);
    }
    ASSERT_TRUE(title) << "the contents list the third page";
    ASSERT_TRUE(FrameIsShown(title)) << "by its title";
    ClickFrame(title);
    EXPECT_EQ(3, RestingSpread()) << "its title turns to it";
    Props();
    FrameDestroy(reader);
}

// The page grid book (book 4, seven pages): a dialog of its own above the reader, a pop-up. Its
// collected and removable pages drag out of it, the last page (not removable) and the missing ones
// do not; a missing page's slot shows the tooltip of its loose page when the bag holds one, none
// otherwise, a collected one its title; a loose page dragged over the dialog is taken while its page
// is missing and, dropped, goes in (102).
TEST_F(BkBookMesaTest, ThePageGridIsAPopUpWhosePagesDragOutAndLoosePagesGoIn) {
    Start(1280, 720);
    Background(0xFF000000);
    ASSERT_NO_FATAL_FAILURE(Begin());
    constexpr uint32_t BOOK = 4, LOOSE_THIRD = 41, LOOSE_FIRST = 42, PAGE_DEF = 0x6000 + BOOK * 32;
    const std::u16string name = TextEncodeId(1000), title = TextEncodeId(5001);
    // Pages 1 and 7 collected; the loose items of pages 3 and (a second copy of) 1 in the bag.
    ASSERT_TRUE(m_items->Deliver({350, BOOK_ITEM, ITEM_FILE, ITEM_TYPE_BOOK, 0, 0, 0, 0, 0, 10}));
    ASSERT_TRUE(m_items->Deliver({352, BOOK_ITEM, 5, 1, uintptr_t(name.c_str()), 2,
                                  ItemCodeMake(647, 0, BOOK), ItemCodeMake(648, 0, 0x41)}));
    ASSERT_TRUE(m_items->Deliver({318, INV, BOOK_ITEM, BAG, 0}));
    for (const auto& [item, page, slot] :
         {std::tuple{LOOSE_THIRD, 3u, 1u}, std::tuple{LOOSE_FIRST, 1u, 2u}}) {
        ASSERT_TRUE(m_items->Deliver({350, item, ITEM_FILE, 2, 0, 0, 0, 0, 0, 10}));
        ASSERT_TRUE(m_items->Deliver({352, item, PAGE_DEF + page - 1, 1, uintptr_t(name.c_str()), 0}));
        ASSERT_TRUE(m_items->Deliver({318, INV, item, BAG, slot}));
    }
    ASSERT_TRUE(m_items->Deliver(
        {312, BOOK, 0, uintptr_t(title.c_str()), uintptr_t(u""), uintptr_t(u""), uintptr_t(u"")}));
    const HFrame reader = OpenReader(BkGridBookProc);
    ASSERT_TRUE(m_control);
    Draw(8);
    EXPECT_TRUE(FrameTestStyles(m_control, FRAME_STYLE_POPUP)) << "the grid is a pop-up";
    const HFrame list = FrameGetChild(FrameGetChild(m_control, 1), 0);
    const auto slot = [&](uint32_t page) { return FrameGetChild(list, page); };

    // Tooltips: the collected first page its title, the missing third its loose page's, the
    // missing fourth (no loose page) none.
    EXPECT_TRUE(FrameHasTooltip(slot(1)));
    EXPECT_TRUE(FrameHasTooltip(slot(3)));
    EXPECT_FALSE(FrameHasTooltip(slot(4)));
    EXPECT_FALSE(FrameHasTooltip(slot(2))) << "the second page has no loose item";

    // Dragged: the first page out of the book; the last (kept in the book) and a missing one not.
    const auto press = [&](uint32_t page, bool move) {
        FrameMouseMsg m = {};
        m.x = 10;
        m.y = 10;
        m.primary = 1;
        m.buttonState = 1;
        Testing::SendFrameSystemMsg(slot(page), FRAME_MSG_MOUSE_DOWN, &m);
        m.x = move ? 14 : 11;
        Testing::SendFrameSystemMsg(slot(page), FRAME_MSG_MOUSE_MOVE, &m);
        const bool started = FrameDragRunning();
        FrameCancelDrag();
        Testing::SendFrameSystemMsg(slot(page), FRAME_MSG_MOUSE_UP, &m);
        return started;
    };
    EXPECT_TRUE(press(1, true)) << "a collected removable page drags out";
    EXPECT_FALSE(press(1, false)) << "a press that moves less than 3 units stays a press";
    EXPECT_FALSE(press(7, true)) << "the last page stays in the book";
    EXPECT_FALSE(press(3, true)) << "a missing page has nothing to drag";

    // A loose page over the dialog: taken while its page is missing, dropped it goes in.
    const auto over = [&](uint32_t item, uint32_t type) {
        int32_t accept = -1;
        FrameDragTargetMsg drag = {10, 10, type, &item, &accept, 0, 0};
        Testing::SendFrameSystemMsg(m_control, FRAME_MSG_DRAG_OVER, &drag);
        return accept;
    };
    EXPECT_EQ(int32_t(BK_DROP_ACCEPT), over(LOOSE_THIRD, BK_DRAG_ITEM_CODE));
    EXPECT_EQ(0, over(LOOSE_FIRST, BK_DRAG_ITEM_CODE)) << "its page is collected already";
    EXPECT_EQ(0, over(LOOSE_THIRD, 1)) << "not an item's drag";
    int32_t accept = 0;
    uint32_t dropped = LOOSE_THIRD;
    FrameDragTargetMsg drop = {10, 10, BK_DRAG_ITEM_CODE, &dropped, &accept, 0, 0};
    Testing::SendFrameSystemMsg(m_control, FRAME_MSG_DROP, &drop);
    std::vector<std::vector<uint32_t>> inserts;
    for (const Testing::MsgPeerMessage& m : m_items->Sent()) {
        if (m.id != 102 || m.record.size() < 16)
            continue;
        uint32_t words[3] = {};
        std::memcpy(words, m.record.data() + 4, sizeof words);
        inserts.push_back({words[0], words[1], words[2]});
    }
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{BOOK_ITEM, LOOSE_THIRD, 2}}), inserts);
    Props();
    FrameDestroy(reader);
}

}  // namespace bkbookmesatest
