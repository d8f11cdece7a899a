// The book reader over the item client: a book item opens the control of its type, the same item
// closes it, the book controls' notifications become item requests, and the pages and contents
// show what the item and the server's page records say.
#include "Game/Const/Const.h"
#include "Game/Item/ItemCode.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Book/BkInt.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/UiMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace bkreadertest {

using GmItemTesting::INV;
using Testing::MsgPeerMessage;

constexpr uint32_t BOOK_ITEM = 40;
constexpr uint32_t OTHER_BOOK_ITEM = 41;
// A loose page in most tests; the toggle test gives the same id to a third book instead.
constexpr uint32_t PAGE_ITEM = 42;
constexpr uint32_t BAG = 50;
constexpr uint32_t PAGE_ITEM_FIRST = 0x6000;  // the table's loose page definitions, 32 a book

// One call of the second sound proc, kept so that tests can check what was said instead of hearing
// it.
struct Said {
    uint32_t agent, file, flags;
};
// The recording lambdas capture nothing, so the lists live at namespace scope and SetUp has to
// empty them for each test.
std::vector<Said> s_bkReaderSaid;
std::vector<uint32_t> s_bkReaderSounds;

// Fixture that delivers item records to the item client, opens a reader over them on demand and
// records its sounds. Book and LoosePage make the items, Open sends them to the reader, and Sent
// and Control show the outcome.
class BkReaderTest : public GmItemTesting::ItemUiTest {
protected:
    void SetUp() override {
        // The base fixture goes first: the bag record below is delivered through its item client.
        ItemUiTest::SetUp();
        s_bkReaderSaid.clear();
        s_bkReaderSounds.clear();
        BkSetSoundProcs([](uint32_t file) { s_bkReaderSounds.push_back(file); },
                        [](uint32_t agent, uint32_t file, uint32_t flags) {
                            s_bkReaderSaid.push_back({agent, file, flags});
                        });
        // Book and LoosePage put their items into BAG, so the bag has to be known before either is
        // called.
        ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, BAG, 10, 0}));
    }
    void TearDown() override {
        // A test may have closed the reader already, so the handle is checked before it is
        // destroyed.
        if (m_reader && FrameIsValid(m_reader))
            FrameDestroy(m_reader);
        BkSetSoundProcs(nullptr, nullptr);
        ItemUiTest::TearDown();
    }
    // Builds a book in three deliveries: the item itself, its codes, then its place in the bag. A
    // failed ASSERT here leaves only this helper, so the calling test runs on with an incomplete
    // book.
    void Book(uint32_t id, uint32_t book, uint32_t mask, uint32_t slot = 0) {
        ASSERT_TRUE(m_items->Deliver({350, id, GmItemTesting::ICON_FILE, ITEM_TYPE_BOOK, 0, 0, 0, 0, 0, 10}));
        // Code 647 carries the book's number and code 648 the collected pages, one bit a page,
        // split into a high and a low part: mask 0x101 gives 1 and 1, mask 0x3 gives 0 and 3.
        const std::vector<uintptr_t> values = {352,
                                               id,
                                               5,
                                               1,
                                               uintptr_t(m_name.c_str()),
                                               2,
                                               ItemCodeMake(647, 0, book),
                                               ItemCodeMake(648, mask >> 8, mask & 0xFF)};
        ASSERT_TRUE(m_items->Deliver(values.data(), uint32_t(values.size())));
        ASSERT_TRUE(m_items->Deliver({318, INV, id, BAG, slot}));
    }
    // A loose page of the book's page (1-based) in the bag.
    void LoosePage(uint32_t id, uint32_t book, uint32_t page, uint32_t slot) {
        ASSERT_TRUE(m_items->Deliver({350, id, GmItemTesting::ICON_FILE, 2, 0, 0, 0, 0, 0, 10}));
        // The definition counts pages from 0 while the argument counts from 1: page 3 of book 0 is
        // 0x6000 + 0 + 3 - 1 = 0x6002, and page 1 of book 1 is 0x6020.
        ASSERT_TRUE(m_items->Deliver(
            {352, id, PAGE_ITEM_FIRST + book * 32 + page - 1, 1, uintptr_t(m_name.c_str()), 0}));
        ASSERT_TRUE(m_items->Deliver({318, INV, id, BAG, slot}));
    }
    // Creates the reader on first use and again once the old one is gone. A test that expects the
    // reader to close must therefore keep the handle from before, since calling this afterwards
    // yields a new, valid frame.
    HFrame Reader() {
        if (!m_reader || !FrameIsValid(m_reader)) {
            m_reader = FrameCreate(m_parent, 0x20, 10, BkMainProc, nullptr, u"Book");
            FrameSetRect(m_reader, {0, 0}, {700, 560});
        }
        return m_reader;
    }
    // Uses an item on the reader. With the item already shown this closes the reader, so two calls
    // in a row for one item do not leave it open.
    void Open(uint32_t item, uint32_t sound = 0) {
        BkOpen open{item, sound};
        FrameSendMsg(Reader(), BK_MSG_OPEN, &open, nullptr);
        Tick();
    }
    // The open book control, or 0 when the item opened none. It goes through Reader, so with no
    // reader standing it creates an empty one.
    HFrame Control() { return FrameGetChild(Reader(), 0); }
    // Hands over the requests sent since the previous call, so a test can call it once just to
    // drop what opening a book sent.
    std::vector<MsgPeerMessage> Sent() { return m_items->Sent(); }
    // Copies a 32-bit word out of the record's bytes, which need not be aligned for a direct read.
    static uint32_t Word(const MsgPeerMessage& m, uint32_t index) {
        uint32_t value = 0;
        std::memcpy(&value, m.record.data() + 4 * index, 4);
        return value;
    }

    // May still name a frame that has closed, hence the FrameIsValid checks wherever the fixture
    // uses it.
    HFrame m_reader = 0;
};

TEST_F(BkReaderTest, EachBookTypeOpensItsControlAndBrokenBooksOpenNothing) {
    // A null proc marks a book that must open nothing; its page count is then not looked at.
    const struct {
        uint32_t book;
        FrameProc proc;
        uint32_t pageCount;
    } cases[] = {
        {0, BkBookProc, 5},      {20, BkBookProc, 7},       {1, BkLetterProc, 4}, {4, BkGridBookProc, 8},
        {3, BkModelBookProc, 2}, {12, BkModelBookProc, 10}, {5, nullptr, 0},      {17, nullptr, 0},
        {33, nullptr, 0},        {200, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.book);
        // The same item id is delivered again with another book number. The mask stays 0, so the
        // page count has to come from the book and not from collected pages.
        Book(BOOK_ITEM, c.book, 0);
        Open(BOOK_ITEM);
        if (!c.proc) {
            EXPECT_EQ(0u, Control()) << "a book the table does not serve opens nothing";
        } else {
            // Fatal, because the checks after it need a real control.
            ASSERT_NE(0u, Control());
            EXPECT_TRUE(FrameHasClass(Control(), c.proc));
            EXPECT_EQ(c.pageCount, BkContextGet()->pageCount);
        }
        // Each row needs a fresh reader: the same item used again on the standing one would count
        // as closing it.
        FrameDestroy(Reader());
        m_reader = 0;
        Tick();
    }
}

// Escape (key 9) and the pad's close action (302) close the reader; preference 69 keeps Escape
// from doing so, also when it changes while the reader is open, and leaves the close action.
TEST_F(BkReaderTest, CloseKeysFollowPreference69) {
    // Physical key 60 stands for the pad button bound to the close action.
    uint32_t remap[FRAME_KEYS];
    // Each key maps to itself, so only key 60 behaves differently.
    for (uint32_t k = 0; k < FRAME_KEYS; ++k)
        remap[k] = k;
    remap[60] = UI_CTL_DLG_KEY_CLOSE_ACTION;
    FrameSetKeyRemapTable(FRAME_KEYS, remap);
    Book(BOOK_ITEM, 0, 1);
    // Opens a book under the given preference, presses one key and reports whether the reader went
    // away. The two flags come in the opposite order to the table's fields below.
    const auto closes = [&](uint32_t key, bool changeWhileOpen, bool keepsOpen) {
        // When the change is to happen while open, the preference starts as its opposite. The row
        // {Escape, true, true, false} opens with the flag off, turns it on, and then Escape must
        // leave the reader open.
        PrefSetFlag(UI_CTL_DLG_PREF_ESCAPE_KEEPS_OPEN, changeWhileOpen ? !keepsOpen : keepsOpen);
        Open(BOOK_ITEM);
        const HFrame reader = Reader();
        EXPECT_TRUE(FrameIsShown(reader));
        if (changeWhileOpen) {
            PrefSetFlag(UI_CTL_DLG_PREF_ESCAPE_KEEPS_OPEN, keepsOpen);
            // Setting the preference alone is not the whole event: the open reader is also told by
            // message which flag changed and its new value.
            const uint32_t changed[3] = {UI_CTL_DLG_PREF_ESCAPE_KEEPS_OPEN, 0, keepsOpen ? 1u : 0u};
            FrameBroadcastMsg(UI_MSG_PREF_FLAG_CHANGED, const_cast<uint32_t*>(changed), nullptr);
        }
        FrameKeyDown(key, false, 0);
        FrameKeyUp(key, 0);
        Tick();
        // A reader that is merely hidden counts as closed too.
        const bool closed = !FrameIsValid(reader) || !FrameIsShown(reader);
        // A reader that stayed open is removed here, or the next row's Open would toggle it.
        if (FrameIsValid(reader))
            FrameDestroy(reader);
        m_reader = 0;
        Tick();
        return closed;
    };
    const struct {
        uint32_t key;
        bool keepsOpen, changeWhileOpen, closed;
    } cases[] = {
        {FRAME_KEY_ESCAPE, false, false, true},
        {FRAME_KEY_ESCAPE, true, false, false},
        {FRAME_KEY_ESCAPE, true, true, false},
        {FRAME_KEY_ESCAPE, false, true, true},
        {60, false, false, true},
        {60, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.keepsOpen << " " << c.changeWhileOpen);
        EXPECT_EQ(c.closed, closes(c.key, c.changeWhileOpen, c.keepsOpen));
    }
    // The preference is not part of the fixture, so it is put back for the tests that follow.
    PrefSetFlag(UI_CTL_DLG_PREF_ESCAPE_KEEPS_OPEN, false);
}

TEST_F(BkReaderTest, TheShownItemTogglesAnotherReplacesOrRefreshes) {
    // Books 0 and 8 share a control type, which is what lets the second one refresh the first
    // one's control.
    Book(BOOK_ITEM, 0, 0, 0);
    Book(OTHER_BOOK_ITEM, 8, 0, 1);
    Open(BOOK_ITEM, 777);
    ASSERT_EQ(1u, s_bkReaderSaid.size());
    EXPECT_EQ(777u, s_bkReaderSaid[0].file);
    EXPECT_EQ(BK_SAY_FLAGS, s_bkReaderSaid[0].flags);
    const HFrame first = Control();
    // The same type refreshes the control in place.
    Open(OTHER_BOOK_ITEM);
    // The same handle shows that the control was kept; the 19 pages of book 8, against 5 for book
    // 0, show that its content was not.
    EXPECT_EQ(first, Control());
    EXPECT_EQ(19u, BkContextGet()->pageCount);
    // An item change of the shown book re-reads it without toggling and without a sound.
    s_bkReaderSaid.clear();
    const uint32_t changed[] = {OTHER_BOOK_ITEM};
    FrameBroadcastMsg(UI_MSG_ITEM_CHANGED, changed, nullptr);
    EXPECT_TRUE(FrameIsValid(Reader()));
    EXPECT_TRUE(s_bkReaderSaid.empty());
    // Another type replaces the control.
    Book(PAGE_ITEM, 4, 0, 2);
    Open(PAGE_ITEM);
    EXPECT_TRUE(FrameHasClass(Control(), BkGridBookProc));
    // Taken before the second use, because Reader() would create a new frame after the close.
    const HFrame reader = Reader();
    Open(PAGE_ITEM);
    EXPECT_FALSE(FrameIsValid(reader)) << "using the shown book again closes the reader";
}

TEST_F(BkReaderTest, RemovalsCloseOrRefreshAndTheCloseMessageSpeaks) {
    Book(BOOK_ITEM, 0, 1, 0);
    Book(OTHER_BOOK_ITEM, 0, 0, 1);
    Open(BOOK_ITEM);
    // The words are the inventory, the removed item, 0 and its slot. Removing a book that is not
    // shown must leave the reader open.
    const uint32_t other[] = {INV, OTHER_BOOK_ITEM, 0, 1};
    FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, other, nullptr);
    EXPECT_TRUE(FrameIsValid(Reader()));
    const HFrame reader = Reader();
    const uint32_t shown[] = {INV, BOOK_ITEM, 0, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, shown, nullptr);
    EXPECT_FALSE(FrameIsValid(reader));
    m_reader = 0;
    // The broadcast told only the frames of a removal; the item client still has the book, so it
    // opens again.
    Open(BOOK_ITEM);
    const uint32_t sound[] = {555};
    FrameBroadcastMsg(UI_MSG_ITEM_BOOK_CLOSE, sound, nullptr);
    EXPECT_FALSE(FrameIsValid(m_reader));
    // One entry only: both Open calls passed sound 0 and said nothing, so this one comes from the
    // close message.
    ASSERT_EQ(1u, s_bkReaderSaid.size());
    EXPECT_EQ(555u, s_bkReaderSaid[0].file);
}

TEST_F(BkReaderTest, NotificationsBecomeItemRequests) {
    Book(BOOK_ITEM, 0, 0x1, 0);
    Open(BOOK_ITEM);
    (void)Sent();
    const HFrame control = Control();
    // 8: the book request; 9: page 1 out of the book; 10: page 3 in, but only with its loose page.
    FrameNotify(control, BK_NOTIFY_REQUEST, nullptr, nullptr);
    FrameNotify(control, BK_NOTIFY_TAKE_OUT, BkWord(1), nullptr);
    FrameNotify(control, BK_NOTIFY_INSERT, BkWord(3), nullptr);
    std::vector<MsgPeerMessage> sent = Sent();
    // Three notifications but two requests: page 3 has no loose page in the bag yet, so its
    // insertion sends nothing.
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(101u, sent[0].id);
    EXPECT_EQ(BOOK_ITEM, Word(sent[0], 1));
    EXPECT_EQ(103u, sent[1].id);
    // The slot travels as a byte: -1 is 255 on the wire.
    EXPECT_EQ(
        (std::vector<uint32_t>{BOOK_ITEM, 0, 0, 0xFF}),
        (std::vector<uint32_t>{Word(sent[1], 1), Word(sent[1], 2), Word(sent[1], 3), Word(sent[1], 4)}));
    LoosePage(PAGE_ITEM, 0, 3, 4);
    FrameNotify(control, BK_NOTIFY_INSERT, BkWord(3), nullptr);
    sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(102u, sent[0].id);
    // The page travels counted from 0, so page 3 goes out as 2.
    EXPECT_EQ((std::vector<uint32_t>{BOOK_ITEM, PAGE_ITEM, 2}),
              (std::vector<uint32_t>{Word(sent[0], 1), Word(sent[0], 2), Word(sent[0], 3)}));
}

TEST_F(BkReaderTest, PageQueriesFollowTheMaskRecordsAndBag) {
    const std::u16string a = TextEncodeId(5001), b = TextEncodeId(5002), c = TextEncodeId(5003);
    // The record's third value is the page counted from 0: this one describes page 1, the next one
    // page 3. Page 3 gets no B and a malformed C to reach the fallbacks.
    ASSERT_TRUE(m_items->Deliver(
        {312, 0, 0, uintptr_t(a.c_str()), uintptr_t(b.c_str()), uintptr_t(c.c_str()), uintptr_t(u"")}));
    ASSERT_TRUE(m_items->Deliver(
        {312, 0, 2, uintptr_t(a.c_str()), uintptr_t(u""), uintptr_t(u"\x01\x02"), uintptr_t(u"")}));
    // Mask bits past the book's four pages are dropped.
    Book(BOOK_ITEM, 0, 0x1 | 0x100, 0);
    LoosePage(PAGE_ITEM, 0, 3, 1);
    Open(BOOK_ITEM);
    EXPECT_EQ(0x1u, BkContextGet()->pageMask);
    BkPageInfo info;
    TArray<char16_t> buffer;
    // Page 0 comes before the four numbered pages, which is why book 0 has a page count of 5. It
    // counts as collected.
    BkUtilGetPageInfo(0, &info);
    EXPECT_TRUE(info.collected);
    EXPECT_EQ(TextEncodeId(71972), std::u16string(BkUtilGetPageTitle(info, &buffer)));
    BkUtilGetPageInfo(1, &info);
    EXPECT_TRUE(info.collected);
    EXPECT_EQ(a, std::u16string(BkUtilGetPageTitle(info, &buffer))) << "a collected page shows A";
    EXPECT_EQ(c, std::u16string(info.text[2]));
    // Page 1 is in the book, so no loose item stands for it.
    EXPECT_EQ(0u, info.pageItem);
    BkUtilGetPageInfo(3, &info);
    EXPECT_FALSE(info.collected);
    EXPECT_EQ(PAGE_ITEM, info.pageItem);
    EXPECT_EQ(nullptr, info.text[2]) << "a malformed coded text from the server is not shown";
    EXPECT_EQ(a, std::u16string(BkUtilGetPageTitle(info, &buffer))) << "without B a missing page shows A";
    // The lookup goes from item to page; the book itself and item 0 are no loose pages and give
    // -1.
    EXPECT_EQ(3, BkUtilFindPageOfItem(PAGE_ITEM));
    EXPECT_EQ(-1, BkUtilFindPageOfItem(BOOK_ITEM));
    EXPECT_EQ(-1, BkUtilFindPageOfItem(0));
}

TEST_F(BkReaderTest, ContentsEntriesShowEachPagesState) {
    // Book 0: four pages; page 1 collected, page 3 loose in the bag, pages 2 and 4 missing.
    Book(BOOK_ITEM, 0, 0x1, 0);
    LoosePage(PAGE_ITEM, 0, 3, 1);
    Open(BOOK_ITEM);
    Tick();
    // The contents spread sits on the sheet in front of nothing: find the entries' list.
    std::vector<HFrame> entries;
    // Walks the whole tree below the control, so the test does not depend on how deep the entries
    // lie.
    std::vector<HFrame> stack = {Control()};
    while (!stack.empty()) {
        const HFrame f = stack.back();
        stack.pop_back();
        if (FrameHasClass(f, BkTocEntryProc))
            entries.push_back(f);
        for (HFrame child = FrameGetRelative(f, 1, 0); child; child = FrameGetRelative(f, 5, child))
            stack.push_back(child);
    }
    ASSERT_EQ(4u, entries.size());
    const struct {
        uint32_t page;
        bool enabled;
        uint32_t image;  // the icon's image in the list, above 14 for none
    } cases[] = {{1, false, 9}, {2, false, 15 + 3}, {3, true, 12}, {4, false, 15 + 3}};
    for (const auto& c : cases) {
        // The walk does not return entries in page order, so each is found by its child code, the
        // page number.
        HFrame entry = 0;
        for (HFrame e : entries)
            if (FrameGetChildCode(e) == c.page)
                entry = e;
        ASSERT_NE(0u, entry) << c.page;
        const HFrame icon = FrameGetChild(entry, 0);
        EXPECT_EQ(c.enabled, FrameIsEnabled(icon)) << c.page;
        // Both bits of 0x11 have to be set for an icon that takes the mouse; a disabled one must
        // lack at least one.
        EXPECT_EQ(c.enabled, (FrameGetMouseFlags(icon) & 0x11) == 0x11) << c.page;
        EXPECT_TRUE(FrameIsShown(FrameGetChild(entry, 3))) << "a type-0 book numbers its pages";
    }
}

// The letter (book 1) shows its first page's text C on its sheet; a letter whose first page has
// no text C shows the paper alone. Its close button closes the reader.
TEST_F(BkReaderTest, TheLetterShowsItsFirstPagesTextOrThePaperAlone) {
    constexpr uint32_t LETTER = 1;
    const std::u16string text = TextEncodeId(5003);
    for (const bool withText : {true, false}) {
        SCOPED_TRACE(withText);
        // Delivers the first page's record anew on each pass, so the second pass replaces the text
        // of the first with an empty one.
        ASSERT_TRUE(m_items->Deliver({312, LETTER, 0, uintptr_t(u""), uintptr_t(u""),
                                      uintptr_t(withText ? text.c_str() : u""), uintptr_t(u"")}));
        Book(BOOK_ITEM, LETTER, 0x1);
        Open(BOOK_ITEM);
        ASSERT_TRUE(FrameHasClass(Control(), BkLetterProc));
        const HFrame page = FrameGetChild(Control(), 1);
        ASSERT_TRUE(page);
        const HFrame view = FrameGetChild(page, 1);
        ASSERT_TRUE(view);
        EXPECT_EQ(withText, FrameIsShown(view));
        if (withText) {
            TArray<char16_t> shown;
            // Reads the text back from the view's page, which shows that it reached the control
            // and not just the record.
            CtlTextMlGetCodedText(CtlViewGetPage(view), &shown);
            ASSERT_GT(shown.Count(), 0u);
            EXPECT_EQ(text, std::u16string(shown.Ptr()));
        }
        // The close button's click closes the reader.
        const HFrame reader = Reader();
        FrameNotify(FrameGetChild(Control(), 0), FRAME_NOTIFY_EX, nullptr, nullptr);
        Tick();
        EXPECT_FALSE(FrameIsValid(reader));
        m_reader = 0;
    }
}

TEST_F(BkReaderTest, GridLaysThreeSlotsARowFromTheTop) {
    Book(BOOK_ITEM, 4, 0x3, 0);
    Open(BOOK_ITEM);
    Tick();
    Tick();
    const HFrame grid = FrameGetChild(Control(), 1);
    const HFrame list = FrameGetChild(grid, 0);
    std::vector<std::pair<float, float>> positions;
    // Book 4 has a page count of 8, page 0 included, which leaves slots 1 to 7.
    for (uint32_t page = 1; page <= 7; ++page) {
        const HFrame slot = FrameGetChild(list, page);
        ASSERT_NE(0u, slot) << page;
        Vec2 position = {0, 0}, size = {0, 0};
        FrameGetGeometry(slot, &position, &size, nullptr, nullptr);
        EXPECT_EQ(64, size.x) << page;
        positions.push_back({position.x, position.y});
    }
    // Rows of 3, 3 and 1, the first at the top, each a slot's height below the one before.
    for (uint32_t k = 0; k < 7; ++k) {
        // Compares each slot with the first row's slot in its column and with the first slot of
        // its row: k = 5 is checked against 2 for x and against 3 for y.
        EXPECT_FLOAT_EQ(positions[k % 3].first + 0, positions[k].first) << k;
        EXPECT_FLOAT_EQ(positions[(k / 3) * 3].second, positions[k].second) << k;
    }
    // Heights grow upwards here, so the upper row has the larger y.
    EXPECT_GT(positions[0].second, positions[3].second);
    EXPECT_GT(positions[3].second, positions[6].second);
    EXPECT_LT(positions[0].first, positions[1].first);
    // The grid's close query closes the reader instead.
    const HFrame reader = Reader();
    FrameClose(Control());
    EXPECT_FALSE(FrameIsValid(reader));
}

}  // namespace bkreadertest
