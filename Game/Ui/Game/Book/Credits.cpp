// The credits of one chapter: rolled upwards over the game view at a constant speed until they
// have passed, or browsed chapter by chapter in a dialog. Each row of the credits table is one
// section: a heading, a subheading, a block of centred names and a block of two-column entries.
#include "Game/Ui/Game/Book/BkInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtl.h"

#include <algorithm>

// Turns rows of the credits table into stacked text frames, then scrolls the stack past the window
// or lists it under a chapter chooser. CCredits::Show empties the list and adds one
// CCreditsSection per row of the chapter. A section creates its headings at once but only asks for
// its two text blocks to be decoded; each decoded text comes back as a message, is split here into
// entries and becomes child frames. The child codes carry the structure: Layout finds headings,
// names and columns by code alone, so Fill must keep the codes of each block free of gaps.
void CreditsSplit(const char16_t* text, TArray<TArray<char16_t>>* entries) {
    entries->Clear();
    // A null text gives no entries at all, while an empty text still gives one entry holding just
    // its terminator.
    if (!text)
        return;
    TArray<char16_t> entry;
    for (const char16_t* c = text;; ++c) {
        // The terminator closes an entry just as a semicolon does, so "A;B" gives "A" and "B", and
        // "A;" gives "A" and an empty entry.
        if (*c == u';' || *c == 0) {
            entry.Add(0);
            entries->Add(std::move(entry));
            // The moved array is replaced by a new one, so the next entry starts empty whatever
            // the move left behind.
            entry = TArray<char16_t>();
            if (*c == 0)
                break;
            continue;
        }
        entry.Add(*c);
    }
}

namespace {

constexpr uint32_t CREDITS_HEADING = 0;
constexpr uint32_t CREDITS_SUBHEADING = 1;
constexpr uint32_t CREDITS_CHAPTER_FIRST = 1;
constexpr uint32_t CREDITS_CHAPTER_LAST = 5;
constexpr uint32_t CREDITS_CHILD_LIST = 0;
constexpr uint32_t CREDITS_CHILD_CHAPTERS = 1;

// ---- Section ----

class CCreditsSection : public CCtlLayoutInstance {
public:
    // TEXT_STRING_COUNT stands for a text the row does not have. Both ids are kept after creation
    // because a change of language decodes them again.
    TextId m_names = TEXT_STRING_COUNT;
    TextId m_columns = TEXT_STRING_COUNT;

    void OnCreate(void* data) {
        const auto* row = data ? *static_cast<const ConstCredits* const*>(data) : nullptr;
        if (!row)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        m_names = row->text[2];
        m_columns = row->text[3];
        const struct {
            uint32_t code;
            TextId text;
            int32_t style;
        } heads[] = {{CREDITS_HEADING, row->text[0], 9}, {CREDITS_SUBHEADING, row->text[1], 8}};
        for (const auto& h : heads) {
            // No child is created for a missing heading, and Layout then leaves out its spacing
            // too, because it goes by whether the child exists.
            if (h.text == TEXT_STRING_COUNT)
                continue;
            const HFrame text = Static(h.code, 0x300 | 0x80000);
            FrameSetTextStyle(text, h.style);
            TArray<char16_t> coded;
            CtlTextSetCodedText(text, TextEncodeIdToBuffer(&coded, h.text));
        }
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameRegisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
        Decode();
    }
    HFrame Static(uint32_t code, uint32_t style) {
        const HFrame text = FrameCreate(m_frameId, style, code, CtlTextProc, nullptr, nullptr);
        FrameSendMsg(text, 91, BkWord(64), nullptr);
        FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
        return text;
    }
    // A missing text is not decoded at all, so the order in which the two decodes arrive cannot
    // change where a lone two-column entry lands.
    void Decode() {
        TArray<char16_t> coded;
        // The first child code of a block doubles as the key of its decode. OnMessage gets it back
        // in the decoded message and picks the code range to fill from it.
        if (m_names != TEXT_STRING_COUNT)
            FrameTextDecode(m_frameId, TextEncodeIdToBuffer(&coded, m_names), CREDITS_NAMES_FIRST);
        if (m_columns != TEXT_STRING_COUNT)
            FrameTextDecode(m_frameId, TextEncodeIdToBuffer(&coded, m_columns), CREDITS_COLUMNS_FIRST);
    }
    // Puts the entries of one decoded block on consecutive child codes from first, reusing the
    // frames that exist and destroying the surplus. The code stays below term, so the names cannot
    // run into the codes of the columns.
    void Fill(uint32_t first, uint32_t term, const char16_t* text) {
        if (first >= term)
            AssertFailed("childCodeFirst < childCodeTerm", __FILE__, __LINE__);
        TArray<TArray<char16_t>> entries;
        CreditsSplit(text, &entries);
        uint32_t code = first;
        // A lone entry would sit right-aligned in the left column, so it goes to the first name
        // code and is centred instead. Here code keeps the value of first, so the DestroyFrom
        // below removes every column entry left from an earlier fill.
        if (first == CREDITS_COLUMNS_FIRST && m_names == TEXT_STRING_COUNT && entries.Count() == 1) {
            SetEntry(CREDITS_NAMES_FIRST, entries[0].Ptr());
            DestroyFrom(CREDITS_NAMES_FIRST + 1);
        } else {
            for (uint32_t i = 0; i < entries.Count() && code < term; ++i)
                SetEntry(code++, entries[i].Ptr());
        }
        // After a refill with fewer entries the old ones are still there: going from five names to
        // three leaves codes 5 and 6 to be destroyed.
        DestroyFrom(code);
        FrameRelayout(m_frameId);
        // New entries change the height of the section, so the list that stacks the sections has
        // to be laid out again as well.
        FrameRelayout(FrameGetParent(m_frameId));
    }
    void SetEntry(uint32_t code, const char16_t* text) {
        HFrame child = FrameGetChild(m_frameId, code);
        if (!child)
            child = Static(code, 0x80000);
        CtlTextSetDecodedText(child, text);
    }
    void DestroyFrom(uint32_t code) {
        // Stops at the first code without a child, which clears the whole rest of a block only
        // because Fill leaves no gaps.
        for (HFrame child; (child = FrameGetChild(m_frameId, code)) != 0; ++code)
            FrameDestroy(child);
    }
    // Stacks the centred lines, then the two columns side by side; answers the size taken.
    Vec2 Layout(float width, float height, bool place) {
        float y = 0, widest = 0;
        // Measures one child, adds its spacing and places it between x0 and x1 when asked to. An
        // align of 0 centres it, 1 sets it against x1 and any other value against x0.
        auto line = [&](HFrame child, float above, float below, float x0, float x1, uint32_t align) {
            const Vec2 size = FrameMeasure(child, {x1 - x0, 100000});
            y += above;
            if (place) {
                const float x = align == 0 ? x0 + (x1 - x0 - size.x) / 2 : align == 1 ? x1 - size.x : x0;
                FrameSetRect(child, {x, height - (y + size.y)}, size);
            }
            y += size.y + below;
            widest = std::max(widest, size.x);
        };
        if (const HFrame h = FrameGetChild(m_frameId, CREDITS_HEADING))
            line(h, 64, 16, 0, width, 0);
        if (const HFrame s = FrameGetChild(m_frameId, CREDITS_SUBHEADING))
            line(s, 32, 8, 0, width, 0);
        for (uint32_t code = CREDITS_NAMES_FIRST; const HFrame n = FrameGetChild(m_frameId, code); ++code)
            line(n, 4, 4, 0, width, 0);
        const float top = y;
        float bottom = y;
        // Even offsets from the first column code form the left column and odd ones the right, so
        // entries 0 and 1 share a row. Both columns start at the same top and meet at the middle:
        // in a width of 400, a left entry 90 wide starts at 110 and a right one at 200. The taller
        // column decides the bottom.
        for (uint32_t column = 0; column < 2; ++column) {
            y = top;
            for (uint32_t code = CREDITS_COLUMNS_FIRST + column;
                 const HFrame c = FrameGetChild(m_frameId, code); code += 2)
                line(c, 4, 4, column ? width / 2 : 0, column ? width : width / 2, column ? 2 : 1);
            bottom = std::max(bottom, y);
        }
        return {widest, bottom};
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FRAME_MSG_TEXT_DECODED: {
                const auto* decoded = static_cast<const FrameTextDecoded*>(data);
                switch (decoded->key) {
                    case CREDITS_NAMES_FIRST:
                        Fill(CREDITS_NAMES_FIRST, CREDITS_NAMES_TERM, decoded->text);
                        break;
                    case CREDITS_COLUMNS_FIRST:
                        Fill(CREDITS_COLUMNS_FIRST, CREDITS_COLUMNS_TERM, decoded->text);
                        break;
                    default:
                        AssertFailed("No valid case for switch variable '(int)msg.userParam'", __FILE__,
                                     __LINE__);
                }
                return 0;
            }
            case FRAME_MSG_LANGUAGE:
                Decode();
                return 0;
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                Layout(size->width, size->height, true);
                return FrameDefProc(hdr, data, out);
            }
            case FRAME_MSG_MEASURE: {
                auto* measure = static_cast<FrameMeasureMsg*>(data);
                // The height of 0 does no harm, since Layout uses it just for placing. The answer
                // takes the offered width rather than the widest line, so that centring and
                // columns work across the full width.
                const Vec2 size = Layout(measure->width, 0, false);
                *measure->result = {measure->width, size.y};
                return 0;
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

// ---- Credits control ----

class CCredits : public CCtlLayoutInstance {
public:
    uint32_t m_lastMs = 0;
    // How far the list has climbed, in units; the roll is over once this passes m_end, which the
    // size message sets.
    float m_offset = 0;
    float m_end = 0;
    bool m_browse = false;
    // Set while Show itself changes the chapter chooser, so that the change notification this may
    // cause does not call Show a second time.
    bool m_choosing = false;

    void OnCreate(void*) {
        m_browse = FrameTestStyles(m_frameId, CREDITS_STYLE_BROWSE) != 0;
        if (m_browse) {
            const HFrame view =
                FrameCreate(m_frameId, 0x20000, CREDITS_CHILD_LIST, CtlViewProc, nullptr, nullptr);
            CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
            const HFrame chapters =
                FrameCreate(m_frameId, 0x100, CREDITS_CHILD_CHAPTERS, UiCtlDropListProc, nullptr, nullptr);
            // The chapters go in by ascending number from 1, so the entry at index i is chapter i
            // + 1. Show relies on this when it sends chapter - 1 to the chooser.
            for (uint32_t chapter = CREDITS_CHAPTER_FIRST; chapter <= CREDITS_CHAPTER_LAST; ++chapter) {
                TArray<char16_t> coded;
                CtlDropListAddItem(chapters, TextEncodeIdToBuffer(&coded, ConstChapterGetName(chapter)),
                                   chapter);
            }
            return;
        }
        const HFrame list =
            FrameCreate(m_frameId, 0x100, CREDITS_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
        FrameSetMouseFlags(list, 0, 0xFFFFFFFF);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        m_lastMs = TimeGetMs();
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
    }
    HFrame List() const {
        // When browsing, the list is the page inside a scrolling view, otherwise the child itself;
        // callers need not know which.
        const HFrame child = FrameGetChild(m_frameId, CREDITS_CHILD_LIST);
        return m_browse ? CtlViewGetPage(child) : child;
    }
    void Show(uint32_t chapter) {
        if (m_browse && chapter >= CREDITS_CHAPTER_FIRST && chapter <= CREDITS_CHAPTER_LAST && !m_choosing) {
            m_choosing = true;
            CtlMsgSend97(FrameGetChild(m_frameId, CREDITS_CHILD_CHAPTERS), chapter - 1);
            m_choosing = false;
        }
        const HFrame list = List();
        FrameDestroyChildren(list);
        uint32_t cursor = 0;
        while (const ConstCredits* row = ConstCreditsEnum(chapter, &cursor)) {
            const ConstCredits* param = row;
            // The item code is the cursor less one, which counts on the enumeration having moved
            // the cursor past the row it returned.
            CtlFrameListAddItem(list, 0, cursor - 1, CreditsSectionProc, const_cast<ConstCredits*>(param));
        }
        FrameRelayout(m_frameId);
    }
    void Roll() {
        const uint32_t now = TimeGetMs();
        // The step follows the time elapsed and not the number of updates: 50 ms give 50 * 16 /
        // 1000 = 0.8 units. The unsigned difference stays right when the millisecond counter wraps
        // around.
        m_offset += float(now - m_lastMs) * float(CREDITS_SPEED) / 1000.0f;
        m_lastMs = now;
        FrameSetChildOffset(m_frameId, {0, m_offset});
        if (m_offset > m_end)
            FrameDeleteQueued(m_frameId);
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case CREDITS_MSG_SHOW:
                Show(BkWordOf(data));
                return 0;
            case FRAME_MSG_NOTIFY: {
                const auto* n = static_cast<const FrameNotifyData*>(data);
                if (m_browse && n->childCode == CREDITS_CHILD_CHAPTERS &&
                    n->notifyId == CTL_DROPLIST_NOTIFY_CHANGED && !m_choosing) {
                    const HFrame chapters = FrameGetChild(m_frameId, CREDITS_CHILD_CHAPTERS);
                    const uint32_t index = CtlDropListGetSelection(chapters);
                    if (index != CTL_DROPLIST_INDEX_NULL)
                        Show(CtlDropListGetItemData(chapters, index));
                    return 0;
                }
                break;
            }
            case FRAME_MSG_UPDATE:
                if (!m_browse)
                    Roll();
                return 0;
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                if (m_browse) {
                    // Both placements work on the same rectangle, the chooser before the view, so
                    // their order matters.
                    Rect m = {0, 0, size->width, size->height};
                    FrameMarginsParams params{};
                    FramePlaceInMargins(FrameGetChild(m_frameId, CREDITS_CHILD_CHAPTERS), 0x130, &m, &params);
                    params = {};
                    FramePlaceInMargins(FrameGetChild(m_frameId, CREDITS_CHILD_LIST), 0x60, &m, &params);
                } else {
                    const HFrame list = List();
                    const Vec2 listSize = FrameMeasure(list, {size->width, 1e9f});
                    // The list starts wholly below the window, its top edge on the window's lower
                    // edge. It has passed when its bottom reaches the window's top: a window of
                    // 600 and a list of 1400 give an end of 2000, which takes 125 seconds at 16
                    // units per second.
                    FrameSetRect(list, {0, -listSize.y}, {size->width, listSize.y});
                    m_end = size->height + listSize.y;
                }
                return FrameDefProc(hdr, data, out);
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

}  // namespace

uint32_t CreditsSectionProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkInstance<CCreditsSection>(hdr, data, out);
}

uint32_t CreditsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkInstance<CCredits>(hdr, data, out);
}
