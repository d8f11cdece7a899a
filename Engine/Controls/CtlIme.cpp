// The input method's candidate and reading windows, drawn by the engine inside the edit control:
// a page of numbered candidates with paging controls, and the list of reading strings. Choices go
// back to the input method as device-window commands and simulated paging keys.
#include "Base/Os/Input/OsInput.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlInt.h"
#include "Engine/Event/EvtGr.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"

#include <algorithm>
#include <cstring>

// Commands are dropped while there is no graphics device, so callers need no check of their own.
void CtlImeCommand(uint32_t command, uint32_t value, uint32_t value2) {
    if (HGrDevice device = EvtGrGetDevice())
        GrDeviceWindowCommand(device, command, value, value2);
}

namespace CtlImeCandDetail {

// The ten candidate children hold codes 2 to 11, and the TERM value is one past the last. A
// candidate's code minus CHILD_CANDIDATE_FIRST is its slot on the page, so code 5 is slot 3. Both
// the record handling and the notification handling rely on this block staying contiguous.
enum : uint32_t {
    CHILD_NEXT = 0,
    CHILD_PREVIOUS = 1,
    CHILD_CANDIDATE_FIRST = 2,
    CHILD_CANDIDATE_TERM = 12,
    CHILD_SCROLL = 13,
    CHILD_PAGE_TEXT = 14,
};
constexpr uint32_t SLOTS = CHILD_CANDIDATE_TERM - CHILD_CANDIDATE_FIRST;
constexpr uint32_t NO_SELECTION = 0xFFFFFFFFu;
// Sent by the window to itself while it is created. The number is private to the receiver: the
// candidate items are also sent an 87, and there it selects the item.
constexpr uint32_t MSG_SETTINGS = 87;

// Keeps what the last record said, because layout, measuring and notifications arrive later
// without it. The selection is held as a slot on the current page, not as an index into the whole
// candidate list, and pageSize is the value after the cut to ten.
struct Cand {
    HFrame frameId = 0;
    uint32_t pageStart = 0;
    uint32_t selectedSlot = NO_SELECTION;
    uint32_t orientation = 0;
    uint32_t pageSize = 0;
    CtlImeCandSettings settings = {};
};

// Shared by every candidate window, so an input method that keeps sending large pages fills one
// log line, not one per record.
bool s_loggedOversize;

HFrame Child(const Cand* cand, uint32_t code) {
    return FrameGetChild(cand->frameId, code);
}

// Accepts a missing child, and calls FrameShow only on a real change, so a repeated record causes
// no needless show or hide.
void ShowChild(HFrame child, bool shown) {
    if (child && FrameIsShown(child) != shown)
        FrameShow(child, shown);
}

// Reads the next zero-terminated 16-bit string of the record's texts, never past their end (a
// string cut there ends there); null when none is left.
const uint8_t* NextText(const uint8_t* p, const uint8_t* end, TArray<char16_t>* text) {
    text->Clear();
    // A single odd byte at the end counts as nothing left. The text still gets its terminator, so
    // callers can pass its pointer on even when null is returned.
    if (!p || end - p < 2) {
        text->Add(0);
        return nullptr;
    }
    for (; end - p >= 2; p += 2) {
        char16_t ch;
        // The texts are plain bytes with no promise of 16-bit alignment, hence the copy instead of
        // a cast.
        memcpy(&ch, p, 2);
        text->Add(ch);
        if (!ch)
            return p + 2;
    }
    // The bytes ran out before a terminator: "ab" without its zero becomes a, b, 0. Null tells the
    // caller to stop reading.
    text->Add(0);
    return nullptr;
}

// Applies one record in a fixed order: items and their texts, paging controls, page text, then the
// selection, and last the relayout. The selection must follow the item loop, since that loop makes
// the items selectable or not and may already have dropped the old selection.
void OnRecord(Cand* cand, const FrameImeBlockMsg& record) {
    const HFrame id = cand->frameId;
    const uint32_t orientation = record.words[0];
    const uint32_t count = record.words[1];
    const uint32_t firstLabel = record.words[2];
    const uint32_t selection = record.words[3];
    const uint32_t pageStart = record.words[4];
    uint32_t pageSize = record.words[5];
    uint32_t curPageSize = record.words[6];
    // The record comes from the input method: more than the ten slots are cut to ten.
    if (pageSize > SLOTS || curPageSize > SLOTS) {
        if (!s_loggedOversize) {
            s_loggedOversize = true;
            LogMsg(LOG_ERROR, "Input-method candidate page of %u (%u shown) cut to %u slots", pageSize,
                   curPageSize, SLOTS);
        }
        // Cut only after logging, so the message reports the sizes as received. The slot loop and
        // the paging sums below rely on both values being at most ten.
        pageSize = std::min(pageSize, SLOTS);
        curPageSize = std::min(curPageSize, SLOTS);
    }
    // Zero lays the candidates out in a row with buttons and page text; any other value stacks
    // them beside a scroll bar.
    const bool vertical = orientation != 0;
    const bool hasSelection = selection != NO_SELECTION;
    const float numberWidth = vertical ? cand->settings.numberWidthVertical : cand->settings.numberWidth;
    const uint8_t* texts = record.data;
    const uint8_t* textsEnd = record.data ? record.data + record.dataBytes : nullptr;
    TArray<char16_t> text;
    uint32_t label = firstLabel;
    for (uint32_t slot = 0; slot < SLOTS; ++slot, ++label) {
        const HFrame item = Child(cand, CHILD_CANDIDATE_FIRST + slot);
        if (!item)
            continue;
        // A short last page keeps its full set of slots on show. With a page size of 9 and 4
        // candidates present, slots 0 to 3 are enabled, 4 to 8 are shown disabled and without
        // text, and slot 9 is hidden.
        const bool enabled = slot < curPageSize;
        ShowChild(item, slot < pageSize);
        FrameEnable(item, enabled);
        uint32_t selectable = 0;
        FrameSendMsg(item, 89, nullptr, &selectable);
        // Items are selectable only while the record carries a selection. When that ends, the
        // selected item is deselected before it stops being selectable, and selectedSlot is reset
        // with it so that the selection step further down finds nothing left to undo.
        if ((selectable != 0) != hasSelection) {
            uint32_t selected = 0;
            FrameSendMsg(item, 90, nullptr, &selected);
            if (selected && !hasSelection && cand->selectedSlot == slot) {
                FrameSendMsg(item, 86, nullptr, nullptr);
                cand->selectedSlot = NO_SELECTION;
            }
            FrameSendMsg(item, 93, reinterpret_cast<void*>(uintptr_t(hasSelection)), nullptr);
        }
        // The tenth label is shown as 0: with a first label of 1 the ten slots read 1 to 9, then
        // 0.
        CtlTextSelectableSetNumber(item, int32_t(label == 10 ? 0 : label), numberWidth);
        // The strings are packed in slot order, so one is read per enabled slot. Once they run
        // out, texts is null and the remaining slots have their text cleared, which also removes
        // what an earlier page left there.
        if (enabled && texts) {
            texts = NextText(texts, textsEnd, &text);
            FrameSendMsg(item, 95, text.Ptr(), nullptr);
        } else {
            FrameSendMsg(item, 95, nullptr, nullptr);
        }
    }
    const bool buttons = !vertical && hasSelection;
    ShowChild(Child(cand, CHILD_NEXT), buttons);
    ShowChild(Child(cand, CHILD_PREVIOUS), buttons);
    if (buttons) {
        // Next is enabled while candidates follow this page: with 25 candidates, a page starting
        // at 10 with 10 shown gives 20 < 25, while one starting at 20 with 5 shown gives 25 < 25
        // and disables it.
        FrameEnable(Child(cand, CHILD_NEXT), pageStart + curPageSize < count);
        FrameEnable(Child(cand, CHILD_PREVIOUS), pageStart != 0);
    }
    const HFrame bar = Child(cand, CHILD_SCROLL);
    ShowChild(bar, vertical && hasSelection);
    if (bar && vertical && hasSelection) {
        // Positions are candidate indexes, 0 to count - 1. The lower bound of 0 keeps an empty
        // list from giving a negative end. The position is sent last, after the range and page
        // size it belongs to.
        CtlScrollRange range = {0, std::max(int32_t(count) - 1, 0)};
        FrameSendMsg(bar, 95, &range, nullptr);
        FrameSendMsg(bar, 93, reinterpret_cast<void*>(uintptr_t(pageSize)), nullptr);
        FrameSendMsg(bar, 94, reinterpret_cast<void*>(uintptr_t(pageStart)), nullptr);
    }
    const HFrame pageText = Child(cand, CHILD_PAGE_TEXT);
    ShowChild(pageText, !vertical);
    if (pageText && !vertical) {
        // Room for the longest case: two ten-digit numbers, the slash and the terminator take 22
        // characters.
        char16_t page[32];
        // With a selection the text counts candidates, so index 2 of 25 reads 3/25. Without one it
        // counts pages: start 20, size 10 and 25 candidates give 3/3, the total being rounded up.
        // A page size of zero leaves the text empty, which avoids the division.
        if (hasSelection)
            StrPrintf(page, 32, u"%u/%u", selection + 1, count);
        else if (pageSize)
            StrPrintf(page, 32, u"%u/%u", pageStart / pageSize + 1, (count + pageSize - 1) / pageSize);
        else
            page[0] = 0;
        CtlTextSetDecodedText(pageText, page);
    }
    uint32_t slot = NO_SELECTION;
    // Turns the list index into a slot: selection 23 on a page starting at 20 with 5 shown is slot
    // 3. Testing against pageStart first keeps the unsigned subtraction from wrapping, and a
    // selection outside the page leaves no slot selected.
    if (hasSelection && selection >= pageStart && selection - pageStart < curPageSize)
        slot = selection - pageStart;
    if (slot != cand->selectedSlot) {
        // The old item is released before the new one is selected. It is asked first because it
        // may have lost its selection by other means since the last record.
        if (cand->selectedSlot != NO_SELECTION) {
            if (const HFrame old = Child(cand, CHILD_CANDIDATE_FIRST + cand->selectedSlot)) {
                uint32_t selected = 0;
                FrameSendMsg(old, 90, nullptr, &selected);
                if (selected)
                    FrameSendMsg(old, 86, nullptr, nullptr);
            }
        }
        if (slot != NO_SELECTION)
            FrameSendMsg(Child(cand, CHILD_CANDIDATE_FIRST + slot), 87, nullptr, nullptr);
        cand->selectedSlot = slot;
    }
    // Needed by OnNotify to turn a slot or a scroll step into a candidate index.
    cand->pageStart = pageStart;
    cand->pageSize = pageSize;
    if (orientation != cand->orientation) {
        cand->orientation = orientation;
        FrameInvalidate(id);
    }
    // Done for every record, since new texts and shown or hidden children change the sizes even
    // when the orientation stays the same.
    FrameRelayout(id);
}

// Side children from the right edge leftwards, with the gap that follows each.
struct Side {
    uint32_t code;
    float gap;
};
// Layout and Measure both take the order and gaps from here, so the width asked for matches the
// width used. The scroll bar comes last and has no gap after it.
void Sides(const Cand* cand, Side out[4]) {
    out[0] = {CHILD_PAGE_TEXT, cand->settings.gapPageText};
    out[1] = {CHILD_NEXT, cand->settings.gapButtons};
    out[2] = {CHILD_PREVIOUS, cand->settings.gapScroll};
    out[3] = {CHILD_SCROLL, 0};
}

// Side children are placed first, from the right edge inwards, and the candidates share what
// remains. With a width of 200, a page text 30 wide and a gap of 4, the text starts at 170 and the
// next child ends at 166. A hidden child takes neither width nor gap.
void Layout(Cand* cand, float width, float height) {
    Side sides[4];
    Sides(cand, sides);
    float right = width;
    for (const Side& side : sides) {
        const HFrame child = Child(cand, side.code);
        if (!child || !FrameIsShown(child))
            continue;
        const float w = FrameMeasure(child, {right, height}).x;
        right -= w;
        FrameSetRect(child, {right, 0}, {w, height});
        right -= side.gap;
    }
    float x = 0;
    // The vertical coordinate grows upwards, so stacking starts at the full height and works down:
    // in a height of 100, items 20 high start at 80, then 60, with slot 0 at the top.
    float top = height;
    for (uint32_t slot = 0; slot < SLOTS; ++slot) {
        const HFrame item = Child(cand, CHILD_CANDIDATE_FIRST + slot);
        if (!item || !FrameIsShown(item))
            continue;
        if (cand->orientation == 0) {
            // The width left can drop below zero when the candidates do not fit, so it is held at
            // zero for the measuring.
            const Vec2 size = FrameMeasure(item, {std::max(right - x, 0.0f), height});
            FrameSetRect(item, {x, 0}, {size.x, height});
            x += size.x;
        } else {
            const Vec2 size = FrameMeasure(item, {std::max(right, 0.0f), top});
            top -= size.y;
            FrameSetRect(item, {0, top}, {std::max(right, 0.0f), size.y});
        }
    }
}

// Mirrors Layout: widths add up in a row and heights in a stack, while the other axis takes the
// largest. Each child is measured against the whole available size, not against what its
// neighbours leave, and side children add only to the width.
Vec2 Measure(Cand* cand, const Vec2& available) {
    Vec2 size = {0, 0};
    for (uint32_t slot = 0; slot < SLOTS; ++slot) {
        const HFrame item = Child(cand, CHILD_CANDIDATE_FIRST + slot);
        if (!item || !FrameIsShown(item))
            continue;
        const Vec2 m = FrameMeasure(item, available);
        if (cand->orientation == 0) {
            size.x += m.x;
            size.y = std::max(size.y, m.y);
        } else {
            size.x = std::max(size.x, m.x);
            size.y += m.y;
        }
    }
    // Applied before the side children are added, so the minimum concerns the candidate column
    // alone: a widest item of 40 with a minimum of 60 and a bar of 16 gives 76, not 60.
    if (cand->orientation != 0)
        size.x = std::max(size.x, cand->settings.minWidthVertical);
    Side sides[4];
    Sides(cand, sides);
    for (const Side& side : sides) {
        const HFrame child = Child(cand, side.code);
        if (child && FrameIsShown(child))
            size.x += FrameMeasure(child, available).x + side.gap;
    }
    return size;
}

void OnNotify(Cand* cand, const FrameNotifyData& notify) {
    const uint32_t code = notify.childCode;
    if (code >= CHILD_CANDIDATE_FIRST && code < CHILD_CANDIDATE_TERM) {
        if (notify.notifyId == CTL_TEXTSEL_NOTIFY_ACTIVATED) {
            // The command wants an index into the whole list: code 5 on a page starting at 20
            // chooses candidate 23. The list is closed only after the choice has been queued.
            CtlImeCommand(3, 0, cand->pageStart + code - CHILD_CANDIDATE_FIRST);
            CtlImeCommand(2, 0, 0);
        }
        return;
    }
    if (code == CHILD_NEXT || code == CHILD_PREVIOUS) {
        // Paging only simulates the key. The window's own page start changes when the input method
        // answers with a new record.
        if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            if (code == CHILD_NEXT)
                OsInputImePageDown();
            else
                OsInputImePageUp();
        }
        return;
    }
    if (code != CHILD_SCROLL)
        return;
    const HFrame bar = notify.childId;
    const auto start = int32_t(cand->pageStart);
    const auto page = int32_t(cand->pageSize);
    int32_t wanted = start;
    switch (notify.notifyId) {
        case CTL_SCROLL_NOTIFY_STEP_FORWARD:
            // The wanted position may leave the list here, such as -1 when stepping back from 0;
            // the bar is consulted about it below.
            wanted = start + 1;
            break;
        case CTL_SCROLL_NOTIFY_STEP_BACK:
            wanted = start - 1;
            break;
        case CTL_SCROLL_NOTIFY_PAGE_FORWARD:
            // A page step keeps one candidate in view. From start 10 with a page of 5, forward
            // goes to 14, the last one shown before, and back goes to 6, whose page ends at 10.
            wanted = start + page - 1;
            break;
        case CTL_SCROLL_NOTIFY_PAGE_BACK:
            wanted = start - page + 1;
            break;
        case CTL_SCROLL_NOTIFY_POSITION:
            // The data pointer carries the position itself and must not be dereferenced.
            wanted = int32_t(reinterpret_cast<intptr_t>(notify.data));
            break;
        default:
            return;
    }
    // The position is put into the bar and read back, so the command carries what the bar accepted
    // and agrees with what it shows. pageStart is left alone until the next record.
    FrameSendMsg(bar, 94, reinterpret_cast<void*>(intptr_t(wanted)), nullptr);
    int32_t pos = 0;
    FrameSendMsg(bar, 89, nullptr, &pos);
    CtlImeCommand(4, 0, uint32_t(pos));
}

}  // namespace CtlImeCandDetail

// Messages that arrive before creation or after destruction find no instance, hence the null
// checks in the cases. A case that breaks goes on to default processing, while one that returns
// has dealt with the message completely.
uint32_t CtlImeCandProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlImeCandDetail;
    using namespace CtlIntDetail;
    const HFrame id = hdr.frameId;
    Cand* cand = Instance<Cand>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            NameBase(data, CtlDefProc);
            return 0;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* params = static_cast<const FrameContentParams*>(data);
            if (params->layers & 1)
                CtlAddColorQuad(id, params->frameRect, 0x80000000, 0, nullptr);
            break;
        }
        case FRAME_MSG_CREATED: {
            if (*hdr.param)
                AssertFailed("!*hdr.param", __FILE__, __LINE__);
            cand = MakeInstance<Cand>(hdr);
            cand->frameId = id;
            cand->settings = {CtlBtnProc,    CtlBtnProc,  CtlTextSelectableProc,
                              CtlScrollProc, CtlTextProc, 2.0f,
                              0.0f,          6.0f,        16.0f,
                              60.0f,         24.0f};
            // The defaults are filled in first and then offered to the frame's own message
            // handling, which may replace them. This has to come before the children are created,
            // because the settings also name their procedures.
            FrameSendMsg(id, MSG_SETTINGS, nullptr, &cand->settings);
            // Handling the settings message may have destroyed the frame and freed the instance
            // with it, so nothing of cand may be touched after this fails.
            if (!FrameIsValid(id))
                return 0;
            const CtlImeCandSettings& s = cand->settings;
            const HFrame next = FrameCreate(id, 0x40001, CHILD_NEXT, s.nextProc, nullptr, nullptr);
            CtlBtnSetText(next, u">");
            const HFrame previous =
                FrameCreate(id, 0x40001, CHILD_PREVIOUS, s.previousProc, nullptr, nullptr);
            CtlBtnSetText(previous, u"<");
            for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code)
                FrameCreate(id, 0x4301, code, s.itemProc, nullptr, nullptr);
            FrameCreate(id, 1, CHILD_SCROLL, s.scrollProc, nullptr, nullptr);
            FrameCreate(id, 0x90001, CHILD_PAGE_TEXT, s.textProc, nullptr, nullptr);
            break;
        }
        case FRAME_MSG_DESTROY:
            FreeInstance<Cand>(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            if (cand)
                OnNotify(cand, *static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_SIZE:
            if (cand) {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                Layout(cand, size->width, size->height);
            }
            break;
        case FRAME_MSG_MEASURE:
            if (cand) {
                auto* msg = static_cast<FrameMeasureMsg*>(data);
                *msg->result = Measure(cand, {msg->width, msg->height});
                return 0;
            }
            break;
        case FRAME_MSG_EX:
            if (cand && data)
                OnRecord(cand, *static_cast<const FrameImeBlockMsg*>(data));
            return 0;
        default:
            break;
    }
    // A handler above may have destroyed the frame; default processing must not run on it then.
    if (!FrameIsValid(id))
        return 0;
    return FrameDefProc(hdr, data, out);
}

// ---- Reading window ----

namespace CtlImeReadingDetail {

constexpr uint32_t MAX_STRINGS = 20;
constexpr uint32_t MSG_DRAW_TEXT = 87;

// Strings at or past count may be left over from an earlier record and must not be read. The
// selected index is not limited to count; one beyond it simply highlights no row.
struct Reading {
    uint32_t orientation = 0;
    uint32_t count = 0;
    uint32_t selected = 0;
    TArray<char16_t> strings[MAX_STRINGS];
};

// Measures in a practically endless rectangle, so the text is not cut to a box. The length of -1
// relies on the terminator NextText puts in. Callers must pass the same options they draw with, 20
// side by side and 16 stacked, or the measured and drawn sizes differ.
Vec2 Extent(HFrame frameId, const TArray<char16_t>& text, uint32_t options) {
    return FrameGetTextExtent(frameId, text.Ptr(), -1, {0, 0, 1e9f, 1e9f}, options, FRAME_TEXT_STYLE_DEFAULT,
                              0, nullptr);
}

}  // namespace CtlImeReadingDetail

uint32_t CtlImeReadingProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlImeReadingDetail;
    using namespace CtlIntDetail;
    const HFrame id = hdr.frameId;
    Reading* reading = Instance<Reading>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_ADD: {
            auto* add = static_cast<FrameAddMsg*>(data);
            // Content building asks for the selected row's background as kind 1 instead of drawing
            // it directly, so the look is decided here. A kind without a colour adds nothing.
            const GrColor color = add->kind == 0 ? 0x80000000 : add->kind == 1 ? 0xc8c83232 : 0;
            if (color)
                CtlAddColorQuad(id, add->rect, color, add->layer, add->model);
            return 0;
        }
        case FRAME_MSG_CLASS_CREATE:
            NameBase(data, CtlDefProc);
            return 0;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* params = static_cast<const FrameContentParams*>(data);
            if (!(params->layers & 0x40))
                break;
            const float width = params->clientRect.x1 - params->clientRect.x0;
            const float height = params->clientRect.y1 - params->clientRect.y0;
            float x = 0;
            float top = height;
            for (uint32_t i = 0; i < reading->count; ++i) {
                const TArray<char16_t>& text = reading->strings[i];
                // The sense is the reverse of the candidate window's: nonzero puts the strings
                // side by side, zero stacks them from the top down. The selected string is
                // highlighted only when stacked.
                if (reading->orientation) {
                    const Vec2 size = Extent(id, text, 20);
                    FrameSetTextMsg(id, MSG_DRAW_TEXT, text.Ptr(), -1, {x, 0, x + size.x, height}, 20, 0, 0,
                                    nullptr, nullptr);
                    x += size.x + 3;
                } else {
                    const Vec2 size = Extent(id, text, 16);
                    const GrRect rect = {0, top - size.y, width, top};
                    if (i == reading->selected)
                        FrameSendAddMsg(id, 1, 0, rect, 4, nullptr);
                    FrameSetTextMsg(id, MSG_DRAW_TEXT, text.Ptr(), -1, rect, 16, 0, 0, nullptr, nullptr);
                    top -= size.y + 2;
                }
                // Adding text or an element sends messages whose handlers may destroy the frame,
                // and the loop's next look at reading would then use freed memory.
                if (!FrameIsValid(id))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_CREATE:
            if (*hdr.param)
                AssertFailed("!*hdr.param", __FILE__, __LINE__);
            MakeInstance<Reading>(hdr);
            break;
        case FRAME_MSG_DESTROY:
            FreeInstance<Reading>(hdr);
            break;
        case FRAME_MSG_GET_CLIENT_RECT:
            if (!data)
                AssertFailed("clientBorder", __FILE__, __LINE__);
            *static_cast<FrameInsets*>(data) = {3, 2, 3, 2};
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            const float font = FrameGetFontHeight(id);
            Vec2 size = {0, 0};
            if (reading->orientation) {
                size.y = font;
                for (uint32_t i = 0; i < reading->count; ++i) {
                    const Vec2 m = Extent(id, reading->strings[i], 20);
                    // The gap of 3 stands between strings only: three strings 10 wide need 36. It
                    // must match the step used when drawing.
                    size.x += m.x + (i ? 3 : 0);
                    size.y = std::max(size.y, m.y);
                }
            } else {
                size.x = font;
                for (uint32_t i = 0; i < reading->count; ++i) {
                    const Vec2 m = Extent(id, reading->strings[i], 16);
                    size.x = std::max(size.x, m.x);
                    size.y += m.y;
                }
                // The stack reserves at least four rows, so the window keeps its height while few
                // strings are present. Two strings 12 high with a font height of 12 give 24 + 2 *
                // 12 + 3 * 2 = 54. Since rows is at least count, the unsigned difference cannot
                // wrap.
                const uint32_t rows = std::max(reading->count, 4u);
                size.y += float(rows - reading->count) * font + float(rows - 1) * 2;
            }
            *msg->result = size;
            return 0;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameInvalidateContent(id);
            FrameRelayout(id);
            break;
        case FRAME_MSG_EX: {
            const auto* record = static_cast<const FrameImeReadingMsg*>(data);
            if (!record)
                break;
            reading->orientation = record->words[0];
            // The limit protects the fixed array, as the count comes from the record.
            reading->count = std::min(record->words[1], MAX_STRINGS);
            reading->selected = record->words[2];
            const uint8_t* p = record->data;
            const uint8_t* end = p ? p + record->dataBytes : nullptr;
            uint32_t read = 0;
            // The count is only a claim; reading also ends when the bytes do. Data of null reads
            // nothing and leaves the window empty.
            for (; read < reading->count && p; ++read)
                p = CtlImeCandDetail::NextText(p, end, &reading->strings[read]);
            // Null means the last call met the end of the bytes. If only a terminator came back,
            // that string did not exist: a count of 3 over two complete strings ends at 2. A
            // string cut short still has characters and is kept.
            if (!p && read && reading->strings[read - 1].Count() <= 1)
                --read;  // nothing was left for the last one
            reading->count = read;
            FrameInvalidateContent(id);
            FrameRelayout(id);
            return 0;
        }
        // Strings drawn while building content come back here as messages, which lets a procedure
        // placed over this one draw them differently.
        case MSG_DRAW_TEXT:
            FrameSetTextEx(id, *static_cast<const FrameTextMsg*>(data));
            return 0;
        default:
            break;
    }
    if (!FrameIsValid(id))
        return 0;
    return FrameDefProc(hdr, data, out);
}
