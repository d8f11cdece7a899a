/*
 * Drives the list control through its CtlList functions and raw frame messages, and checks rows,
 * selection, scrolling, drawing and the notifications its parent gets. Row texts arrive over
 * several ticks, so tests that read or draw them call Decode first. Tests on drawing or the mouse
 * also Tick, because the picture of the rows is brought up to date there. Heard hands over the
 * notifications since its last call, so a bare call throws away earlier ones before the step under
 * test. A header, where there is one, is row 0 and counts as a row.
 */
#include "Engine/Controls/Tests/CtlDecodeFixture.h"

namespace {

using CtlTesting::CtlDecodeTest;

// Item texts are coded strings whose ids name the labels below.
const std::vector<std::u16string> LABELS = {u"zero", u"a", u"b",    u"c",     u"d",   u"e",
                                            u"0",    u"x", u"Name", u"Level", u"ann", u"3",
                                            u"bob",  u"5", u"Who",  u"row",   u"1"};

// Wraps the list's item records: Text fills one, Add turns texts into a row, and TextOf and Rows
// read them back. A plain List has one column, a HeaderList two.
class CtlListTest : public CtlDecodeTest {
protected:
    CtlListTest() : CtlDecodeTest(LABELS) {}
    // Ticks until every row's first text has arrived (bounded).
    void Decode(HFrame list) {
        // TextOf gives an empty string until a text has arrived, so ticking goes on while one is
        // missing. Only column 0 is looked at. A row that has no text at all would use up the
        // whole bound, so such a row has to be added after this call.
        TextTesting::TickUntil(
            [&] {
                Tick();
                for (uint32_t r = 0; r < CtlListGetRowCount(list); ++r) {
                    if (TextOf(list, r).empty())
                        return false;
                }
                return true;
            },
            400);
    }
    HFrame List(uint32_t styles = 0, const CtlListCreate* create = nullptr, Rect rect = {0, 0, 300, 200}) {
        return Control(CtlListProc, styles, rect, const_cast<CtlListCreate*>(create));
    }
    HFrame HeaderList(Rect rect = {0, 0, 300, 200}) {
        // The create record only points at the widths and the header items. They are static and
        // members here, so they stay valid after the function returns.
        static const float widths[] = {0.5f};
        m_header[0] = Text(u"Name");
        m_header[1] = Text(u"Level");
        m_create = {2, widths, m_header};
        return List(CTL_LIST_STYLE_HEADER, &m_create, rect);
    }
    CtlListItem Text(const char16_t* text, uint32_t style = 0, uint32_t param = 0) {
        CtlListItem item = {};
        // The mask says which fields count. FIELD_INDEX is left out, which makes an insert go to
        // the end.
        item.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_STYLE | CtlListItem::FIELD_PARAM;
        item.text = Coded(text);
        item.style = style;
        item.param = param;
        return item;
    }
    // One row of the given texts (one per column), at the end or at an index.
    void Add(HFrame list, std::vector<const char16_t*> texts, uint32_t style = 0,
             uint32_t index = CTL_LIST_INDEX_NULL) {
        // The insert is given no count, so the number of texts must match the list's columns: one
        // for List, two for HeaderList.
        std::vector<CtlListItem> items;
        for (const char16_t* t : texts)
            items.push_back(Text(t, style));
        // Only the first column's item carries the index, since a row has just one. This needs at
        // least one text.
        if (index != CTL_LIST_INDEX_NULL) {
            items[0].fieldMask |= CtlListItem::FIELD_INDEX;
            items[0].index = index;
        }
        CtlListInsertRow(list, items.data());
    }
    std::u16string TextOf(HFrame list, uint32_t row, uint32_t column = 0) {
        // Zeroed, so that a missing or not yet decoded text reads as empty.
        char16_t buffer[64] = {};
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_TEXT;
        // For a read, index and column address the item and need no mask bit.
        item.index = row;
        item.column = column;
        item.text = buffer;
        item.textChars = 64;
        CtlListGetItem(list, &item);
        return buffer;
    }
    std::vector<std::u16string> Rows(HFrame list) {
        std::vector<std::u16string> rows;
        for (uint32_t r = 0; r < CtlListGetRowCount(list); ++r)
            rows.push_back(TextOf(list, r));
        return rows;
    }
    CtlListItem m_header[2] = {};
    CtlListCreate m_create = {};
};

using Notes2 = std::vector<std::pair<uint32_t, intptr_t>>;

// The inserts give b, then b d, a b d, a b c d and a b c d e. With b selected at 1, the new first
// row makes it 2. Moving it to 5 leaves 0 a c d e b, and moving row 0 to 5 closes the gap at the
// front, so b ends at 4.
TEST_F(CtlListTest, RowsInsertAtTheirIndexAndTheSelectionFollowsItsRow) {
    const HFrame list = List();
    Add(list, {u"b"});
    Add(list, {u"d"});
    Add(list, {u"a"}, 0, 0);
    Add(list, {u"c"}, 0, 2);
    Add(list, {u"e"}, 0, 99);  // past the end: at the end
    Decode(list);
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e"}), Rows(list));
    CtlListSetSelection(list, 1);
    EXPECT_TRUE(Heard().empty()) << "selecting by message notifies nothing";
    Add(list, {u"0"}, 0, 0);
    Decode(list);
    EXPECT_EQ(2u, CtlListGetSelection(list)) << "the row moved down, the selection with it";
    CtlListMoveRow(list, 2, 5);
    EXPECT_EQ(5u, CtlListGetSelection(list));
    CtlListMoveRow(list, 0, 5);
    EXPECT_EQ(4u, CtlListGetSelection(list)) << "rows between shift up";
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"c", u"d", u"e", u"b", u"0"}), Rows(list));
}

// The index of the deleted row is tried first. Styles {0, 0, 1} with row 1 selected leave {0, 1}:
// row 1 cannot be selected, so the choice falls back to row 0. {1, 0, 1} leaves two unselectable
// rows and so no selection.
TEST_F(CtlListTest, DeletingTheSelectedRowPicksASelectableNeighbour) {
    struct {
        std::vector<uint32_t> styles;  // the rows' item styles
        uint32_t selected;
        uint32_t expected;
    } const cases[] = {
        {{0, 0, 0}, 1, 1},                    // the row now at that index
        {{0, 0, 0}, 2, 1},                    // the last row: the new last one
        {{0, 0, 1}, 1, 0},                    // the row at the index cannot be selected: back
        {{1, 0, 0}, 1, 1},                    // forward when nothing before is selectable
        {{1, 0, 1}, 1, CTL_LIST_INDEX_NULL},  // none
    };
    for (const auto& c : cases) {
        const HFrame list = List();
        for (uint32_t s : c.styles)
            Add(list, {u"x"}, s);
        CtlListSetSelection(list, c.selected);
        Heard();
        // The null index stands for the selected row.
        CtlListDeleteRow(list, CTL_LIST_INDEX_NULL);
        EXPECT_EQ(c.expected, CtlListGetSelection(list)) << c.selected;
        // Each pair is a notify id and its value: 8 carries the deleted row, 18 the new selection.
        // In the first case 18 is sent although the index stays 1, because a different row is now
        // selected there.
        EXPECT_EQ((Notes2{{8, intptr_t(c.selected)}, {18, intptr_t(c.expected)}}), Heard());
        FrameDestroy(list);
    }
    const HFrame list = List();
    Add(list, {u"a"});
    Add(list, {u"b"});
    CtlListSetSelection(list, 1);
    Heard();
    // b stays selected and only its index changes from 1 to 0, so no 18 follows. A parent that
    // keeps the index itself has to adjust it when it hears the 8.
    CtlListDeleteRow(list, 0);
    EXPECT_EQ(0u, CtlListGetSelection(list)) << "a selection after the row moves up silently";
    EXPECT_EQ((Notes2{{8, 0}}), Heard());
    CtlListDeleteRow(list, 7);
    EXPECT_EQ(1u, CtlListGetRowCount(list)) << "a row past the end is ignored";
}

TEST_F(CtlListTest, TheHeaderRowStaysAndCannotBeSelected) {
    const HFrame list = HeaderList();
    Add(list, {u"ann", u"3"});
    Add(list, {u"bob", u"5"});
    Decode(list);
    EXPECT_EQ((std::vector<std::u16string>{u"Name", u"ann", u"bob"}), Rows(list));
    EXPECT_EQ(u"Level", TextOf(list, 0, 1));
    CtlListSetSelection(list, 0);
    EXPECT_EQ(CTL_LIST_INDEX_NULL, CtlListGetSelection(list));
    // A new header text keeps the header's style flags.
    CtlListItem rename = {};
    // Index and column stay 0, which is the header's first cell. Leaving FIELD_STYLE out of the
    // mask is what keeps the row unselectable; a style of 0 written here would count otherwise.
    rename.fieldMask = CtlListItem::FIELD_TEXT;
    rename.text = Coded(u"Who");
    CtlListSetItem(list, &rename);
    Decode(list);
    EXPECT_EQ(u"Who", TextOf(list, 0));
    CtlListSetSelection(list, 0);
    EXPECT_EQ(CTL_LIST_INDEX_NULL, CtlListGetSelection(list));
    Heard();
    CtlListClear(list);
    // Going down from 2 to 1 leaves the indexes of the rows still to be deleted unchanged. No 18
    // comes, as nothing was selected.
    EXPECT_EQ((Notes2{{8, 2}, {8, 1}}), Heard()) << "from the last row down";
    EXPECT_EQ((std::vector<std::u16string>{u"Who"}), Rows(list));
}

// Rows 0 and 2 can be selected, 1 and 3 cannot. Down from no selection takes 0, Right steps over 1
// to 2, and the next Down finds only row 3 and stays. Left and Right step between rows here just
// as Up and Down do.
TEST_F(CtlListTest, KeysSkipUnselectableRowsAndEveryKeyNotifies) {
    const HFrame list = List();
    for (uint32_t s : {0u, 1u, 0u, 1u})
        Add(list, {u"x"}, s);
    struct {
        uint32_t key;
        uint32_t selection;
    } const steps[] = {
        {CTL_KEY_DOWN, 0}, {CTL_KEY_RIGHT, 2}, {CTL_KEY_DOWN, 2},  // nothing after: stays
        {'A', 2},          {CTL_KEY_UP, 0},    {CTL_KEY_LEFT, 0},
    };
    for (const auto& s : steps) {
        Heard();
        Key(list, s.key);
        EXPECT_EQ(s.selection, CtlListGetSelection(list)) << s.key;
        // An 18 comes for each key, even for 'A', which moves nothing, so a parent must not take
        // it as proof that the selection changed.
        EXPECT_EQ((Notes2{{18, intptr_t(s.selection)}}), Heard()) << s.key;
    }
    // With no selection, Up searches from the last row; row 3 cannot be selected, so it goes on to
    // 2.
    CtlListSetSelection(list, CTL_LIST_INDEX_NULL);
    Key(list, CTL_KEY_UP);
    EXPECT_EQ(2u, CtlListGetSelection(list)) << "up from none starts at the end";
}

TEST_F(CtlListTest, FindComparesTheMaskedFieldsAndGetReadsThemBack) {
    const HFrame list = List();
    Add(list, {u"a"});
    Add(list, {u"b"});
    CtlListItem key = Text(u"b");
    // Text also sets the style and param bits. Left in, they would make the find compare those
    // fields as well.
    key.fieldMask = CtlListItem::FIELD_TEXT;
    Decode(list);
    EXPECT_EQ(1u, CtlListFindRow(list, &key));
    EXPECT_EQ(u"b", TextOf(list, 1));

    uint32_t images[3] = {4, 5, 6};
    uint8_t bytes[4] = {1, 2, 3, 4};
    CtlListItem item = {};
    // The row has no text, so Decode must not be called after it goes in: it would wait for one in
    // vain.
    item.fieldMask = CtlListItem::FIELD_IMAGES | CtlListItem::FIELD_DATA | CtlListItem::FIELD_PARAM;
    item.images = images;
    item.imageCount = 3;
    item.data = bytes;
    item.dataBytes = 4;
    item.param = 77;
    CtlListInsertRow(list, &item);
    CtlListItem find = {};
    find.fieldMask = CtlListItem::FIELD_DATA;
    // Only the first 2 of the row's 4 bytes are compared, so a short key finds longer data that
    // begins with it.
    uint8_t prefix[2] = {1, 2};
    find.data = prefix;
    find.dataBytes = 2;
    EXPECT_EQ(2u, CtlListFindRow(list, &find)) << "data compares over the key's size";
    EXPECT_EQ(u"", TextOf(list, 2)) << "an item without a text reads back empty";
    // Fewer images keep the item's count.
    uint32_t fewer[1] = {9};
    CtlListItem set = {};
    // Only the images are masked, so the param of 77 survives the set, as the read below shows.
    set.fieldMask = CtlListItem::FIELD_IMAGES;
    set.index = 2;
    set.images = fewer;
    set.imageCount = 1;
    CtlListSetItem(list, &set);
    uint32_t back[3] = {};
    CtlListItem get = {};
    get.fieldMask = CtlListItem::FIELD_IMAGES | CtlListItem::FIELD_PARAM;
    get.index = 2;
    get.images = back;
    // On the way in this is the room in the buffer, 3; on return it is the number of images read,
    // 1 after the set.
    get.imageCount = 3;
    CtlListGetItem(list, &get);
    EXPECT_EQ(1u, get.imageCount);
    EXPECT_EQ(9u, back[0]);
    EXPECT_EQ(77u, get.param);
    // The rows are 0 to 2. A read past them puts the null index into the item, so a caller can
    // look at the index before using the other fields.
    get.index = 3;
    CtlListGetItem(list, &get);
    EXPECT_EQ(CTL_LIST_INDEX_NULL, get.index) << "a row past the end";
}

TEST_F(CtlListTest, ScrollingStopsAtTheLastPage) {
    // Heights are given in lines of the parent's font, so the counts hold whatever its size.
    const float line = FrameGetFontHeight(m_parent);
    // Room for three rows of one line each.
    const HFrame list = HeaderList({0, 0, 300, 4 * line});
    for (int i = 0; i < 10; ++i)
        Add(list, {u"row", u"1"});
    Decode(list);
    // Putting row 9 at the top would leave part of the page empty, so the position stops at 7,
    // where the last three rows fill it.
    CtlListScrollToRow(list, 9);
    // 11 rows, the header and three body rows on a page.
    EXPECT_EQ(11u - 3u - 1u, CtlListGetScrollPos(list));
    CtlListScrollToRow(list, 0);
    EXPECT_EQ(0u, CtlListGetScrollPos(list));
    FrameMouseMsg wheel = {};
    // A turn of -120 moves the list by one row, from 0 to 1.
    wheel.wheel = -120;
    Send(list, FRAME_MSG_MOUSE_WHEEL, &wheel);
    EXPECT_EQ(1u, CtlListGetScrollPos(list)) << "a backward turn scrolls towards the end";
}

// The scroll bar stands against the list's right edge (its left with the style) and no taller
// than the list, wherever the list was first laid out.
TEST_F(CtlListTest, TheScrollBarStandsInsideTheListAgainstItsEdge) {
    const float line = FrameGetFontHeight(m_parent);
    for (uint32_t styles : {0u, uint32_t(CTL_LIST_STYLE_SCROLL_LEFT)}) {
        // The list starts at 10, 10 and not at the origin, so a bar placed without the list's own
        // offset would miss its edges.
        const HFrame list =
            List(styles | CTL_LIST_STYLE_SCROLL_ALWAYS, nullptr, {10, 10, 210, 10 + 4 * line});
        for (int i = 0; i < 10; ++i)
            Add(list, {u"row"});
        Decode(list);
        Tick();
        const Rect outer = FrameGetFrameRect(list);
        const Rect client = FrameGetClientScreenRect(list);
        // The bar is the list's child with code 0.
        const Rect bar = FrameGetFrameRect(FrameGetChild(list, 0));
        EXPECT_TRUE(FrameIsShown(FrameGetChild(list, 0)));
        // The loop value is 0 or CTL_LIST_STYLE_SCROLL_LEFT; CTL_LIST_STYLE_SCROLL_ALWAYS is added
        // only in the call, so anything but 0 means left.
        if (styles)
            EXPECT_FLOAT_EQ(client.x0, bar.x0) << "against the left edge";
        else
            EXPECT_FLOAT_EQ(client.x1, bar.x1) << "against the right edge";
        EXPECT_GE(bar.y0, outer.y0);
        EXPECT_LE(bar.y1, outer.y1);
        EXPECT_GT(bar.y1 - bar.y0, 0.0f);
        FrameDestroy(list);
    }
}

// Message 97 leads to notify 11 and message 99 to 17. A null row falls back on the selection, here
// 1, while a given row is used as it is, so 99 reports 0 and not the selected row. Row 5 is past
// the end and notifies nothing.
TEST_F(CtlListTest, ActivateAndContextNotifyWithTheSelectedRow) {
    const HFrame list = List();
    Add(list, {u"a"});
    Add(list, {u"b"});
    std::vector<std::pair<uint32_t, uint32_t>> rows;
    spy.On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->notifyId == 11 || n->notifyId == 17)
            rows.push_back({n->notifyId, static_cast<const CtlListRowNotify*>(n->data)->row});
        return false;
    });
    CtlListSetSelection(list, 1);
    CtlListActivate activate = {CTL_LIST_INDEX_NULL, {0, 0}};
    Send(list, 97, &activate);
    activate.row = 0;
    Send(list, 99, &activate);
    activate.row = 5;
    Send(list, 97, &activate);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{11, 1}, {17, 0}}), rows);
}

}  // namespace

namespace {

TEST_F(CtlListTest, RowsDrawFromTheTopWithTheSelectionBarOnlyWhileShown) {
    const float line = FrameGetFontHeight(m_parent);
    const HFrame list = HeaderList({0, 0, 300, 4 * line});
    for (int i = 0; i < 6; ++i)
        Add(list, {u"row", u"1"});
    Decode(list);
    CtlListSetSelection(list, 2);
    Tick();
    std::vector<CtlTesting::Drawn> texts = Layer(list, FRAME_LAYER_TEXT);
    ASSERT_EQ(8u, texts.size()) << "the header and three rows, two columns each";
    EXPECT_EQ(u"Name", texts[0].text);
    EXPECT_FLOAT_EQ(0, texts[0].rect.x0);
    EXPECT_EQ(u"Level", texts[1].text);
    // y grows upwards, so the higher row has the larger y0.
    EXPECT_GT(texts[0].rect.y0, texts[2].rect.y0) << "rows go down from the header";
    // The selection bar is drawn in layer 4, apart from the texts.
    const std::vector<CtlTesting::Drawn> bar = Layer(list, 4);
    ASSERT_EQ(1u, bar.size());
    // Texts come two to a row: 0 and 1 are the header, 2 and 3 row 1, and 4 and 5 the selected row
    // 2.
    EXPECT_FLOAT_EQ(texts[4].rect.y0, bar[0].rect.y0) << "the bar lies on the selected row";
    CtlListScrollToRow(list, 3);
    Tick();
    EXPECT_TRUE(Layer(list, 4).empty()) << "the selected row scrolled out of view";
}

TEST_F(CtlListTest, AClickSelectsTheRowAndAReleaseActivatesIt) {
    const float line = FrameGetFontHeight(m_parent);
    const HFrame list = List(0, nullptr, {0, 0, 300, 5 * line});
    Add(list, {u"a"});
    Add(list, {u"b"}, CTL_LIST_ITEM_STYLE_UNSELECTABLE);
    Add(list, {u"c"});
    Decode(list);
    Tick();
    Heard();
    // Rows stack down from the top edge: the third row's lower half.
    const float y = 5 * line - 2.5f * line;
    // Row 2 lies between 2 and 3 lines below the top edge, which is at y = 5 lines, so 2.5 lines
    // down is inside it.
    Mouse(list, FRAME_MSG_MOUSE_DOWN, 10, y);
    EXPECT_EQ(2u, CtlListGetSelection(list));
    Mouse(list, FRAME_MSG_MOUSE_UP, 10, y);
    std::vector<uint32_t> codes;
    for (const auto& [code, value] : Heard())
        codes.push_back(code);
    // Heard was last emptied before the press, so the codes cover press and release together. 18
    // is the selection and 11 the same notify that message 97 leads to.
    EXPECT_EQ((std::vector<uint32_t>{18, 9, 11}), codes);
    // 1.5 lines down is row 1, the unselectable one; the selection stays on row 2 and is not
    // cleared.
    Mouse(list, FRAME_MSG_MOUSE_DOWN, 10, 5 * line - 1.5f * line);
    EXPECT_EQ(2u, CtlListGetSelection(list)) << "an unselectable row takes no click";
    Heard();
    // 19 comes when the pointer reaches a row, 20 when it moves within the same one. The second
    // move stays in row 2 and the third lands on row 0.
    Mouse(list, FRAME_MSG_MOUSE_MOVE, 10, y, 0, 1, 0);
    Mouse(list, FRAME_MSG_MOUSE_MOVE, 10, y + 1, 0, 1, 0);
    Mouse(list, FRAME_MSG_MOUSE_MOVE, 10, 5 * line - 0.5f * line, 0, 1, 0);
    codes.clear();
    for (const auto& [code, value] : Heard())
        codes.push_back(code);
    EXPECT_EQ((std::vector<uint32_t>{19, 20, 19}), codes) << "entering, then moving to another row";
}

// Rows may go between two builds (a party member leaves while the pointer rests on the list):
// a press where such a row stood finds no row, and the rows still there take their clicks.
TEST_F(CtlListTest, APressWhereARowWasRemovedSinceTheLastBuildFindsNoRow) {
    const float line = FrameGetFontHeight(m_parent);
    const HFrame list = List(0, nullptr, {0, 0, 300, 5 * line});
    Add(list, {u"a"});
    Add(list, {u"b"});
    Add(list, {u"c"});
    Decode(list);
    Tick();
    // Deleted from the end backwards, so that index 1 still means b. No Tick follows, so the list
    // was last built with three rows while it now holds one.
    CtlListDeleteRow(list, 2);
    CtlListDeleteRow(list, 1);
    Heard();
    const float third = 5 * line - 2.5f * line;
    Mouse(list, FRAME_MSG_MOUSE_DOWN, 10, third);
    Mouse(list, FRAME_MSG_MOUSE_UP, 10, third);
    EXPECT_EQ(CTL_LIST_INDEX_NULL, CtlListGetSelection(list));
    EXPECT_TRUE(Heard().empty()) << "no row was pressed";
    const float first = 5 * line - 0.5f * line;
    Mouse(list, FRAME_MSG_MOUSE_DOWN, 10, first);
    EXPECT_EQ(0u, CtlListGetSelection(list)) << "the row still there takes the click before the next build";
    Mouse(list, FRAME_MSG_MOUSE_UP, 10, first);
    // The new build has a single row, which leaves the third row's place empty. A press there
    // keeps the selection and does not clear it.
    Tick();
    Mouse(list, FRAME_MSG_MOUSE_DOWN, 10, third);
    EXPECT_EQ(0u, CtlListGetSelection(list));
}

TEST_F(CtlListTest, DragsOverTheListNotifyWithTheRowUnderThePointer) {
    const float line = FrameGetFontHeight(m_parent);
    const HFrame list = List(0, nullptr, {0, 0, 300, 5 * line});
    // An insert takes an array with one item per column, hence an array of one. The params 41 and
    // 42 tell the rows apart in the notifications.
    std::vector<CtlListItem> first = {Text(u"a", 0, 41)};
    CtlListInsertRow(list, first.data());
    std::vector<CtlListItem> second = {Text(u"b", 0, 42)};
    CtlListInsertRow(list, second.data());
    Decode(list);
    Tick();
    std::vector<CtlListDragNotify> heard;
    std::vector<uint32_t> codes;
    spy.On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        // The four drag ids follow one another from CTL_LIST_NOTIFY_DRAG_END, 13, to
        // CTL_LIST_NOTIFY_DRAG_OVER, 16, so a range check picks them out.
        if (notify->notifyId >= CTL_LIST_NOTIFY_DRAG_END && notify->notifyId <= CTL_LIST_NOTIFY_DRAG_OVER) {
            codes.push_back(notify->notifyId);
            auto* record = static_cast<CtlListDragNotify*>(notify->data);
            // Copied because the checks run after Send has returned, when the list's own record
            // need not exist any more.
            heard.push_back(*record);
            // The record's msg leads back to the message that was sent, so this write goes through
            // its accept pointer into the local accept below.
            if (notify->notifyId == CTL_LIST_NOTIFY_DRAG_OVER)
                *static_cast<FrameDragTargetMsg*>(record->msg)->accept = 1;
        }
        return false;
    });
    // The second row's lower half, then below every row.
    const float y = 5 * line - 1.5f * line;
    int32_t accept = 0;
    FrameDragTargetMsg over = {10, y, 3, nullptr, &accept, 0, 0};
    Send(list, FRAME_MSG_DRAG_OVER, &over);
    Send(list, FRAME_MSG_DROP, &over);
    // Here y is 1, far below the two rows, which end at y = 3 lines. The move and the end
    // therefore report the null row and a param of 0.
    FrameDragSourceMsg move = {12, 1, 3, nullptr, 0, 0, 0};
    Send(list, FRAME_MSG_DRAG_MOVE, &move);
    Send(list, FRAME_MSG_DRAG_END, &move);
    EXPECT_EQ((std::vector<uint32_t>{16, 15, 14, 13}), codes);
    ASSERT_EQ(4u, heard.size());
    EXPECT_EQ(1u, heard[0].row);
    EXPECT_EQ(42u, heard[0].param);
    EXPECT_EQ(10.0f, heard[0].itemPoint.x);
    // The point is relative to the row: row 1 spans 3 to 4 lines and the pointer is at 3.5, half a
    // line inside.
    EXPECT_FLOAT_EQ(0.5f * line, heard[0].itemPoint.y);
    EXPECT_EQ(1, accept) << "the parent answers the target's question";
    EXPECT_EQ(CTL_LIST_INDEX_NULL, heard[2].row) << "no row under the pointer";
    EXPECT_EQ(0u, heard[2].param);
}

TEST_F(CtlListTest, ItemsKeepTheirModelsWhileTheyStayInPlaceAndRowsOutOfViewGiveThemBack) {
    const float line = FrameGetFontHeight(m_parent);
    const HFrame list = List(0, nullptr, {0, 0, 300, 3 * line});
    for (const char16_t* name : {u"a", u"b", u"c", u"d", u"e"})
        Add(list, {name});
    Decode(list);
    Tick();
    auto liveTexts = [&] {
        size_t live = 0;
        // Released models stay in m_models without references, so the size of the map counts the
        // models made so far, and refs tells which are still in use.
        for (const auto& [key, drawn] : m_models)
            live += !drawn.text.empty() && drawn.refs > 0;
        return live;
    };
    ASSERT_EQ(3u, Layer(list, FRAME_LAYER_TEXT).size());
    const size_t made = m_models.size();
    // Asks for a redraw with nothing changed, so no new model may appear.
    FrameInvalidateContent(list);
    Tick();
    EXPECT_EQ(made, m_models.size()) << "drawn again from the kept models";
    EXPECT_EQ(u"a", Layer(list, FRAME_LAYER_TEXT).at(0).text);
    CtlListSetSelection(list, 1);
    Tick();
    // One new text for row 1 and one bar; making all three visible rows again would add 4.
    EXPECT_EQ(made + 2, m_models.size()) << "only the newly selected row is drawn anew, and its bar";
    // Five rows with three on a page allow a position of 2 at most, so c comes to the top and a
    // and b leave the view.
    CtlListScrollToRow(list, 2);
    Tick();
    const std::vector<CtlTesting::Drawn> shown = Layer(list, FRAME_LAYER_TEXT);
    ASSERT_EQ(3u, shown.size());
    EXPECT_EQ(u"c", shown[0].text);
    // a and b, the selected row among them, must have given up their texts; if they kept them, the
    // count would be 5.
    EXPECT_EQ(3u, liveTexts()) << "the rows scrolled away hold no models";
}

}  // namespace
