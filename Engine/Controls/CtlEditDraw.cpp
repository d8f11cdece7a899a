// The edit control's drawing side: which text is shown, where the caret, the selection and the
// input-method marks go, how a single-line edit scrolls sideways and how a multi-line edit breaks
// its text into lines and scrolls by lines and pages; and the turning of a point into a character.
#include "Base/Os/Input/OsInput.h"
#include "Engine/Controls/CtlEditInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"

#include <algorithm>
#include <cmath>

namespace CtlEditDetail {

// A single-line edit moves its text sideways in multiples of this, so a caret that crosses an edge
// shifts the view by a jump and not by each character's width.
constexpr float SCROLL_STEP = 80;
constexpr uint32_t TEXT_OPTIONS_SINGLE = FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_CENTER_Y;
// Used as a bound that is never reached, so measured text is neither wrapped nor cut by its
// rectangle.
constexpr float WIDE = 1e9f;

// Room kept free on the left while the input-method indicator is shown. With a font height of 20
// the text starts at 24.
float CCtlEdit::Indent() const {
    return imeIndicator ? 1.2f * FrameGetFontHeight(m_frameId) : 0;
}

float CCtlEdit::TextWidth(const char16_t* text, uint32_t length) const {
    if (!length)
        return 0;
    return FrameGetTextExtent(m_frameId, text, int32_t(length), {0, 0, WIDE, WIDE}, FRAME_TEXT_SINGLE_LINE,
                              FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
        .x;
}

// The index of the character edge nearest to x on a line.
uint32_t CCtlEdit::HitLine(const char16_t* text, uint32_t first, uint32_t shown, float x) const {
    // Each step measures the whole prefix from the line's start. With edges at 10 and 22, x = 15
    // stops at k = 2 and, as 5 < 7, gives first + 1; x = 16 is a tie and goes to the right edge,
    // first + 2. A negative x gives first, and an x beyond the last edge gives the end of the
    // shown text.
    float previous = 0;
    for (uint32_t k = 1; k <= shown; ++k) {
        const float edge = TextWidth(text + first, k);
        if (edge >= x)
            return first + (x - previous < edge - x ? k - 1 : k);
        previous = edge;
    }
    return first + shown;
}

// Drops empty rectangles, so callers can clip a range down to nothing and pass the result without
// testing it.
void AddRect(HFrame frameId, uint32_t kind, const GrRect& rect, uint32_t layer) {
    if (!CtlRectIsEmpty(rect))
        FrameSendAddMsg(frameId, kind, 0, rect, layer, nullptr);
}

// Draws the characters a..b as one rectangle a line, grown or shrunk at the sides.
void RangeRects(const CCtlEdit& edit, const char16_t* text, const Line* lines, uint32_t count, uint32_t a,
                uint32_t b, uint32_t kind, uint32_t layer, float growX, float growY) {
    for (uint32_t i = 0; i < count; ++i) {
        const Line& line = lines[i];
        const uint32_t lineEnd = line.first + line.shown;
        const uint32_t from = std::max(a, line.first);
        // A line also owns the characters up to the next line's start, such as a swallowed break,
        // though they have no width: the ends are cut to lineEnd when measured. With 0..5 shown
        // and the next line starting at 6, the range 2..6 is drawn as 2..5.
        const uint32_t to = std::min(b, i + 1 < count ? std::max(lineEnd, lines[i + 1].first) : lineEnd);
        // For a range with a below b, lines that it doesn't touch leave here. The subtractions
        // below are unsigned and would wrap if the range ended before line.first.
        if (from >= to && !(a == b))
            continue;
        if (from > to)
            continue;
        const float x0 =
            line.rect.x0 + edit.TextWidth(text + line.first, std::min(from, lineEnd) - line.first);
        const float x1 = line.rect.x0 + edit.TextWidth(text + line.first, std::min(to, lineEnd) - line.first);
        AddRect(edit.m_frameId, kind, {x0 - growX, line.rect.y0 - growY, x1 + growX, line.rect.y1 + growY},
                layer);
    }
}

// Works on the lines it is given, which may be just the visible part of the text, while all
// indices count from the start of the display text. The last line's term is the limit that
// selection, classes and clauses are held to.
void CCtlEdit::DrawRanges(const char16_t* display, const Line* lines, uint32_t count,
                          const VisualFocus& focus, uint32_t selectionLayer) {
    const uint32_t chars = count ? lines[count - 1].term : 0;
    if (focus.cursor != focus.selection) {
        const uint32_t a = std::min(std::min(focus.cursor, focus.selection), chars);
        const uint32_t b = std::min(std::max(focus.cursor, focus.selection), chars);
        if (a < b)
            RangeRects(*this, display, lines, count, a, b, KIND_SELECTION, selectionLayer, 0, 0);
    }
    // Runs of equal class values: 1 and 2 have kinds of their own.
    const uint32_t listed = std::min(classList.Count(), chars);
    for (uint32_t a = 0; a < listed;) {
        const uint32_t value = classList[a];
        uint32_t b = a + 1;
        while (b < listed && classList[b] == value)
            ++b;
        // The value picks the kind by adding 2. For the class values 0, 1, 1, 2 the run 1..3 is
        // sent as kind 3 and the run 3..4 as kind 4; the 0 draws nothing.
        if (value == 1 || value == 2)
            RangeRects(*this, display, lines, count, a, b, value + 2, 4, 0, 1);
        a = b;
    }
    if (!composing)
        return;
    for (const Clause& c : clauses) {
        // A clause that runs past the given lines is left out whole, not clipped. The growth of -1
        // takes one unit off each side, so neighbouring clauses on a line show a gap of two.
        if (c.first < c.term && c.term <= chars)
            RangeRects(*this, display, lines, count, c.first, c.term, KIND_CLAUSE + c.attribute, 4, -1, 1);
    }
}

void CCtlEdit::TellImeRect(const GrRect& rect) {
    if (!IsFocusedEdit() || !(Styles() & CTL_EDIT_STYLE_ENABLE_IME))
        return;
    const Rect client = FrameGetClientScreenRect(m_frameId);
    const float scale = FrameGetUiScale();
    const float screenHeight = FrameGetScreenRect().y;
    // Frame rectangles have y growing upward, while the values passed here are measured down from
    // the screen's top and divided by the UI scale. With screen height 1000, client.y0 200, rect y
    // 10..30 and scale 2, the top is 770 / 2 = 385 and the bottom 790 / 2 + 0.5, cut to 395. The
    // added half rounds the bottom edge to the nearest whole number.
    OsInputImeSetCaret(
        int32_t((client.x0 + rect.x0) / scale), int32_t((screenHeight - client.y0 - rect.y1) / scale),
        int32_t((client.x0 + rect.x1) / scale), int32_t((screenHeight - client.y0 - rect.y0) / scale + 0.5f));
}

// The reading window and then the candidate window hang side by side below the anchor.
void CCtlEdit::PlaceImeWindows() {
    float x = imeAnchor.x;
    for (uint32_t code : {CHILD_READING, CHILD_CANDIDATES}) {
        const HFrame child = FrameGetChild(m_frameId, code);
        if (!child)
            continue;
        const Vec2 size = FrameMeasure(child, {WIDE, WIDE});
        // Keeps the window inside the client's width: at x = 250 in a client 300 wide, a window of
        // 100 is moved to 200. One wider than the client starts at 0, because the outer max wins.
        const float placed = std::max(0.0f, std::min(x, clientWidth - size.x));
        // The y passed is the lower edge, so subtracting the height puts the window's top at the
        // anchor.
        FrameSetRect(child, {placed, imeAnchor.y - size.y}, size);
        x = placed + size.x;
    }
    TellImeRect(imeCaret);
}

bool CCtlEdit::HitTest(const Vec2& point) {
    // With the hint on display there are no typed characters to hit, so a click puts the cursor at
    // the start.
    if (HintShown()) {
        cursorIndex = 0;
        return true;
    }
    TArray<char16_t> display;
    DisplayText(&display);
    // The display text's count includes its terminating zero, hence the 1 taken off here and in
    // the other methods.
    const uint32_t count = display.Count() - 1;
    // scrollX is where the text starts in the client, as the last BuildContent left it, so
    // subtracting it turns the point into a distance along the text.
    const float x = point.x - scrollX;
    if (x <= 0)
        cursorIndex = 0;
    else if (x > clientWidth)
        cursorIndex = count;
    else
        cursorIndex = HitLine(display.Ptr(), 0, count, x);
    if (!(cursorIndex < display.Count()))
        AssertFailed("charCount < displayText.Count()", __FILE__, __LINE__);
    return true;
}

void CCtlEdit::BuildContent(const FrameContentParams& params) {
    const HFrame id = m_frameId;
    const float width = params.clientRect.x1 - params.clientRect.x0;
    const float height = params.clientRect.y1 - params.clientRect.y0;
    // The size is kept because HitTest and PlaceImeWindows run outside this call and have no
    // client rectangle of their own.
    clientWidth = width;
    clientHeight = height;
    TArray<char16_t> display;
    DisplayText(&display);
    const uint32_t count = display.Count() - 1;
    const VisualFocus focus = Focus();
    const float indent = Indent();
    const float textWidth = TextWidth(display.Ptr(), count);
    const float xPrimary = TextWidth(display.Ptr(), std::min(focus.primary, count));
    const float xSecondary = TextWidth(display.Ptr(), std::min(focus.secondary, count));
    // Text that fits is put back at the indent, which also undoes an earlier scroll after
    // characters are deleted.
    if (textWidth < width - indent) {
        scrollX = indent;
    } else {
        // Both focus positions are brought into view, the secondary last, so it wins if they can't
        // both be seen. With width 200, no indent and scrollX 0, a position at 290 is 90 too far,
        // which rounds up to two steps: scrollX becomes -160 and the position shows at 130.
        for (float x : {xPrimary, xSecondary}) {
            const float at = scrollX + x;
            if (at > width)
                scrollX -= SCROLL_STEP * std::ceil((at - width) / SCROLL_STEP);
            else if (at < indent)
                scrollX += SCROLL_STEP * std::ceil((indent - at) / SCROLL_STEP);
        }
        // Whole steps only: the text's end stays within the last step, the start at the indent.
        const float floor = indent - SCROLL_STEP * std::ceil((indent + textWidth - width) / SCROLL_STEP);
        scrollX = std::min(std::max(scrollX, floor), indent);
    }
    // The rectangle starts at scrollX, which goes negative once scrolled, and spans the whole
    // text, so moving it is all that scrolling takes.
    if (params.layers & (1u << FRAME_LAYER_TEXT))
        FrameSetTextMsg(id, MSG_DRAW_TEXT, display.Ptr(), int32_t(count),
                        {scrollX, 0, scrollX + std::max(width, textWidth + 1), height}, TEXT_OPTIONS_SINGLE,
                        0, 0, nullptr, nullptr);
    // Sending the text message can run handlers that end the frame, so the id is tested again
    // before more is sent to it.
    if (!FrameIsValid(id))
        return;
    const Line line = {0, count, count, {scrollX, 0, scrollX + textWidth, height}};
    if (focus.cursor != focus.selection) {
        const float a = scrollX + TextWidth(display.Ptr(), std::min(focus.cursor, count));
        const float b = scrollX + TextWidth(display.Ptr(), std::min(focus.selection, count));
        // The selection is cut to the client here, as DrawRanges does no sideways clipping.
        AddRect(id, KIND_SELECTION,
                {std::max(0.0f, std::min(a, b)), 0, std::min(width, std::max(a, b)), height},
                focus.blinkSelection ? 7 : 8);
    }
    const float caretX = scrollX + TextWidth(display.Ptr(), std::min(focus.cursor, count));
    if (focus.showCaret) {
        const float scale = FrameGetUiScale();
        // The caret is two scale units wide and centred on the character edge. At either side of
        // the client it moves inward by one unit so that both halves stay visible: at x = 0 and
        // scale 1 it covers 0..2.
        float x = caretX;
        if (x - scale < 0)
            x += scale;
        else if (x + scale > width)
            x -= scale;
        AddRect(id, KIND_CARET, {x - scale, 0, x + scale, height}, FRAME_LAYER_BLINK);
    }
    if (imeIndicator) {
        const float side = std::max(FrameGetFontHeight(id), 16 * FrameGetUiScale());
        AddRect(id, KIND_INDICATOR, {1, (height - side) / 2, 1 + side, (height + side) / 2}, 9);
        // The anchor and the caret rectangle must be set before PlaceImeWindows, which reads both.
        // A y of 0 is the client's lower edge, so the windows hang below the edit.
        imeAnchor = {caretX, 0};
        imeCaret = {caretX, 0, caretX + 1, height};
        PlaceImeWindows();
    }
    VisualFocus marks = focus;
    marks.cursor = marks.selection;  // the selection is drawn above
    DrawRanges(display.Ptr(), &line, 1, marks, 8);
}

// ---- Multi-line ----

void CCtlEditMultiLine::OnCreated() {
    const HFrame id = m_frameId;
    CtlEditChildProcs procs = {CtlImeCandProc, CtlImeReadingProc, CtlScrollProc};
    FrameSendMsg(id, MSG_CHILD_PROCS, nullptr, &procs);
    if (!FrameIsValid(id))
        return;
    // procs.scroll is read after the message has gone out with a pointer to procs, so a receiver
    // that changes it decides which bar is created.
    const HFrame bar = FrameCreate(id, 0, CHILD_SCROLL, procs.scroll, nullptr, nullptr);
    // A hidden bar still has to exist: Build asserts that the child is there and sends it the line
    // range.
    if (Styles() & CTL_EDIT_STYLE_HIDE_SCROLL)
        FrameShow(bar, false);
    FrameAddLayoutAnchor(id, CHILD_SCROLL, 0xa00, FRAME_ANCHOR_PREVIOUS);
    FrameSetMouseFlags(id, FRAME_MOUSE_WHEEL, 0);
    CCtlEdit::OnCreated();
}

// Breaks the text at textRect's width, so textRect must be set first; Build does so, and HitTest
// relies on the value Build left. Each line's rectangle holds only its height here, from 0 up. At
// least one line is always returned, which lets Build use n - 1 unchecked.
void CCtlEditMultiLine::LayOut(const char16_t* display, uint32_t count, TArray<Line>* lines) const {
    lines->Clear();
    TArray<TextLine> lineData;
    TextParams params = {TEXT_PARAM_LINES, nullptr, nullptr, &lineData, nullptr};
    if (count)
        FrameTextLayout(m_frameId, display, int32_t(count), {textRect.x0, -WIDE, textRect.x1, 0}, 0,
                        FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params, nullptr);
    const float font = FrameGetFontHeight(m_frameId);
    for (const TextLine& t : lineData) {
        const auto first = uint32_t(t.start - display);
        // A line that the layout reports without height counts as one font height, so that it
        // still takes up room when pages are summed.
        const float h = t.rect.y1 > t.rect.y0 ? t.rect.y1 - t.rect.y0 : font;
        lines->Add({first, t.shown, std::min(first + t.consumed, count), {textRect.x0, 0, textRect.x1, h}});
    }
    // A text ending in a newline, or an empty one, has an empty line where the cursor goes.
    if (!lines->Count() || display[count - 1] == 10)
        lines->Add({count, 0, count, {textRect.x0, 0, textRect.x1, font}});
}

uint32_t LineOf(const TArray<Line>& lines, uint32_t index) {
    uint32_t found = 0;
    for (uint32_t i = 0; i < lines.Count(); ++i) {
        if (lines[i].first <= index)
            found = i;
    }
    return found;
}

float Height(const Line& line) {
    return line.rect.y1 - line.rect.y0;
}

void CCtlEditMultiLine::BuildContent(const FrameContentParams& params) {
    Build(params, true);
}

// Lays out the lines, settles which are visible and derives the ranges that the keys, the wheel
// and the bar jump to. With draw false it stops before drawing but still updates that state, uses
// up pendingFirstLine and followCursor, and sends messages to the bar.
void CCtlEditMultiLine::Build(const FrameContentParams& params, bool draw) {
    const HFrame id = m_frameId;
    const float width = params.clientRect.x1 - params.clientRect.x0;
    const float height = params.clientRect.y1 - params.clientRect.y0;
    clientWidth = width;
    clientHeight = height;
    const HFrame bar = FrameGetChild(id, CHILD_SCROLL);
    if (!bar)
        AssertFailed("scrollFrameId", __FILE__, __LINE__);
    TArray<char16_t> display;
    DisplayText(&display);
    const uint32_t count = display.Count() - 1;
    const VisualFocus focus = Focus();
    const float indent = Indent();
    const float font = FrameGetFontHeight(id);
    textRect = {std::min(indent, width), 0, width, height};
    if (FrameIsShown(bar)) {
        const float barWidth = FrameMeasure(bar, {width, height}).x;
        // Leaves a quarter of the font height between text and bar: width 300, bar 20 and font 16
        // give a right edge of 276. The max calls keep the width from going below zero in a very
        // narrow edit.
        textRect.x1 = std::max(textRect.x0, std::max(textRect.x0, width - barWidth) - font / 4);
    }
    TArray<Line> lines;
    LayOut(display.Ptr(), count, &lines);
    const uint32_t n = lines.Count();
    float total = 0;
    for (const Line& l : lines)
        total += Height(l);
    uint32_t first = 0;
    uint32_t last = n - 1;
    const CharRange all = {0, count};
    if (total <= height) {
        FrameSendMsg(bar, 93, reinterpret_cast<void*>(uintptr_t(n)), nullptr);
        CtlScrollRange range = {0, int32_t(n) - 1};
        FrameSendMsg(bar, 95, &range, nullptr);
        // When all lines fit, each scroll range equals the displayed one, so Show returns without
        // doing anything.
        m_displayedChars = lineUp = lineDown = pageUp = pageDown = cursorRange = all;
        pendingFirstLine = -1;
        followCursor = false;
    } else {
        // Finds the lowest top line that still fills the page, by walking up from the end. Ten
        // lines of 20 in a height of 100 give 5, and a larger first line would leave a blank at
        // the bottom.
        uint32_t lastPageFirst = n - 1;
        for (float sum = Height(lines[n - 1]);
             lastPageFirst > 0 && sum + Height(lines[lastPageFirst - 1]) <= height;)
            sum += Height(lines[--lastPageFirst]);
        FrameSendMsg(bar, 93, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
        CtlScrollRange range = {0, int32_t(lastPageFirst)};
        FrameSendMsg(bar, 95, &range, nullptr);
        // A position from the bar comes first. Otherwise the top line is found from a character
        // index, so the same text stays on top when a new width breaks the lines differently.
        if (pendingFirstLine >= 0)
            first = std::min(uint32_t(pendingFirstLine), n - 1);
        else
            first = LineOf(lines, m_displayedChars.min);
        pendingFirstLine = -1;
        const uint32_t cursorAt = LineOf(lines, std::min(cursorIndex, count));
        if (followCursor) {
            if (cursorAt < first) {
                first = cursorAt;
            } else {
                uint32_t k = cursorAt;
                for (float sum = Height(lines[k]); k > 0 && sum + Height(lines[k - 1]) <= height;)
                    sum += Height(lines[--k]);
                first = std::max(first, k);
            }
            followCursor = false;
        }
        first = std::min(first, lastPageFirst);
        last = first;
        // last starts at first, so one line is shown even if it is taller than the edit.
        for (float sum = Height(lines[first]); last + 1 < n && sum + Height(lines[last + 1]) <= height;)
            sum += Height(lines[++last]);
        m_displayedChars = {lines[first].first, lines[last].term};
        FrameSendMsg(bar, 94, reinterpret_cast<void*>(uintptr_t(first)), nullptr);
        lineUp = first > 0 ? CharRange{lines[first - 1].first, lines[last - 1].term} : m_displayedChars;
        lineDown = first < lastPageFirst
                       ? CharRange{lines[first + 1].first, lines[std::min(last + 1, n - 1)].term}
                       : m_displayedChars;
        if (first == 0) {
            pageUp = m_displayedChars;
        } else {
            uint32_t k = first - 1;
            for (float sum = Height(lines[k]); k > 0 && sum + Height(lines[k - 1]) <= height;)
                sum += Height(lines[--k]);
            pageUp = {lines[k].first, lines[first - 1].term};
        }
        // This range runs to the text's end, not to the page's. Only its start matters to the next
        // Build, which works out the true end and limits the top line to lastPageFirst.
        pageDown = first >= lastPageFirst || last + 1 >= n
                       ? m_displayedChars
                       : CharRange{lines[last + 1].first, lines[n - 1].term};
        cursorRange = m_displayedChars;
    }
    if (!(m_displayedChars.min <= display.Count()))
        AssertFailed("m_displayedChars.min <= displayText.Count()", __FILE__, __LINE__);
    if (!(m_displayedChars.max <= display.Count()))
        AssertFailed("m_displayedChars.max <= displayText.Count()", __FILE__, __LINE__);
    const uint32_t cursorAt = LineOf(lines, std::min(cursorIndex, count));
    // Uses the shown characters and not term, so End and the vertical moves stay in front of a
    // swallowed line break.
    auto lineRange = [&](uint32_t i) { return CharRange{lines[i].first, lines[i].first + lines[i].shown}; };
    cursorLine = lineRange(cursorAt);
    // 0xFFFFFFFF marks that there is no line on that side; OnKeyDown tests for it before using the
    // range.
    lineAbove = cursorAt > 0 ? lineRange(cursorAt - 1) : CharRange{0xFFFFFFFFu, 0xFFFFFFFFu};
    lineBelow = cursorAt + 1 < n ? lineRange(cursorAt + 1) : CharRange{0xFFFFFFFFu, 0xFFFFFFFFu};

    // The displayed lines from the top of the text rectangle.
    float top = textRect.y1;
    // y grows upward, so lines are stacked downward from the upper edge. Only first..last get real
    // positions; the others keep the 0-based rectangles from LayOut and must not be drawn.
    for (uint32_t i = first; i <= last; ++i) {
        const float h = Height(lines[i]);
        lines[i].rect.y1 = top;
        lines[i].rect.y0 = top - h;
        top -= h;
    }
    if (!draw)
        return;
    if (params.layers & (1u << FRAME_LAYER_TEXT))
        FrameSetTextMsg(id, MSG_DRAW_TEXT, display.Ptr() + m_displayedChars.min,
                        int32_t(m_displayedChars.max - m_displayedChars.min), textRect, 0, 0, 0, nullptr,
                        nullptr);
    if (!FrameIsValid(id))
        return;
    DrawRanges(display.Ptr(), lines.Ptr() + first, last - first + 1, focus, focus.blinkSelection ? 7 : 8);
    const bool cursorShown = focus.cursor >= m_displayedChars.min && focus.cursor <= m_displayedChars.max &&
                             cursorAt >= first && cursorAt <= last;
    // Both ends are cut to the cursor, so the unsigned difference can't wrap. For a line starting
    // at 6 with 5 shown, cursor 9 gives 3, cursor 4 gives 0 and cursor 20 gives 5.
    const float caretX =
        textRect.x0 + TextWidth(display.Ptr() + lines[cursorAt].first,
                                std::min(focus.cursor, lines[cursorAt].first + lines[cursorAt].shown) -
                                    std::min(focus.cursor, lines[cursorAt].first));
    if (focus.showCaret && cursorShown)
        AddRect(id, KIND_CARET, {caretX - 1, lines[cursorAt].rect.y0, caretX + 1, lines[cursorAt].rect.y1},
                FRAME_LAYER_BLINK);
    if (imeIndicator) {
        const float side = std::max(16 * FrameGetUiScale(), font);
        AddRect(id, KIND_INDICATOR, {0, height - side, side, height}, 9);
        imeAnchor = {caretX, cursorShown ? lines[cursorAt].rect.y1 : textRect.y0};
        imeCaret = cursorShown ? GrRect{caretX, lines[cursorAt].rect.y0, caretX + 1, lines[cursorAt].rect.y1}
                               : GrRect{caretX, textRect.y0, caretX + 1, textRect.y0};
        PlaceImeWindows();
    }
    // desiredX is the column that Up and Down aim for. It is renewed only when something has set
    // cursorMoved, so vertical moves can keep the old column.
    if (cursorMoved) {
        desiredX = caretX - textRect.x0;
        cursorMoved = false;
    }
}

bool CCtlEditMultiLine::HitTest(const Vec2& point) {
    if (!(m_displayedChars.min <= m_displayedChars.max))
        AssertFailed("m_displayedChars.min <= m_displayedChars.max", __FILE__, __LINE__);
    cursorMoved = true;
    if (HintShown()) {
        cursorIndex = 0;
        return true;
    }
    TArray<char16_t> display;
    DisplayText(&display);
    const uint32_t count = display.Count() - 1;
    TArray<Line> lines;
    LayOut(display.Ptr(), count, &lines);
    const uint32_t first = LineOf(lines, m_displayedChars.min);
    float top = textRect.y1;
    uint32_t hit = first;
    // Steps down from the top displayed line until the point is above a line's lower edge. With
    // the top at 100 and lines of 20, y = 50 stops at the third line. A point above the text hits
    // the first line, and one below it the last displayed line.
    for (uint32_t i = first; i < lines.Count(); ++i) {
        hit = i;
        top -= Height(lines[i]);
        if (point.y >= top || lines[i].term >= m_displayedChars.max)
            break;
    }
    cursorIndex = HitLine(display.Ptr(), lines[hit].first, lines[hit].shown, point.x - textRect.x0);
    return true;
}

// Only records the wanted range and asks for a rebuild; Build then takes the line holding
// range.min as the top. At either end of the text the ranges equal the displayed one, so nothing
// happens.
void CCtlEditMultiLine::Show(const CharRange& range) {
    if (range.min == m_displayedChars.min && range.max == m_displayedChars.max)
        return;
    m_displayedChars = range;
    FrameInvalidateContent(m_frameId);
    FrameRelayout(m_frameId);
}

void CCtlEditMultiLine::OnMouseWheel(float delta) {
    // Only the sign of the result is used, so one call scrolls by one line however many notches
    // have added up.
    const float notches = CtlWheelAdd(&wheel, delta);
    if (notches < 0)
        Show(lineDown);
    else if (notches > 0)
        Show(lineUp);
}

void CCtlEditMultiLine::OnChildNotify(const FrameNotifyData& notify) {
    if (notify.childCode != CHILD_SCROLL || notify.childId != FrameGetChild(m_frameId, CHILD_SCROLL))
        return;
    switch (notify.notifyId) {
        case CTL_SCROLL_NOTIFY_STEP_FORWARD:
            Show(lineDown);
            break;
        case CTL_SCROLL_NOTIFY_STEP_BACK:
            Show(lineUp);
            break;
        case CTL_SCROLL_NOTIFY_PAGE_FORWARD:
            Show(pageDown);
            break;
        case CTL_SCROLL_NOTIFY_PAGE_BACK:
            Show(pageUp);
            break;
        case CTL_SCROLL_NOTIFY_POSITION:
            if (!(0 <= int32_t(reinterpret_cast<intptr_t>(notify.data))))
                AssertFailed("0<=(int)msg.notifyData", __FILE__, __LINE__);
            // Kept as a line number until the next Build, since lines exist only there; Build also
            // limits it to the text's last line.
            pendingFirstLine = int32_t(reinterpret_cast<intptr_t>(notify.data));
            FrameInvalidateContent(m_frameId);
            FrameRelayout(m_frameId);
            break;
        default:
            break;
    }
}

// Scrolling is asked for only when the cursor has left the displayed characters; otherwise the
// next drawing just takes over its new column.
void CCtlEditMultiLine::FollowCursor() {
    if (cursorIndex < m_displayedChars.min || cursorIndex > m_displayedChars.max)
        followCursor = true;
    else
        cursorMoved = true;
}

void CCtlEditMultiLine::OnKeyDown(const FrameKeyMsg& key) {
    constexpr uint32_t MOD_ALT = 1;
    constexpr uint32_t MOD_CTRL = 2;
    constexpr uint32_t MOD_SHIFT = 4;
    const HFrame id = m_frameId;
    if (key.modifiers & MOD_ALT)
        return;
    const bool shift = key.modifiers & MOD_SHIFT;
    const bool ctrl = key.modifiers & MOD_CTRL;
    // The line ranges follow the state as it is now, not as the last drawing left it.
    if (clientWidth > 0 && (key.key >= CTL_KEY_ENTER && key.key <= CTL_KEY_NUMPAD_ENTER)) {
        // Only the client rectangle is needed, because Build returns before it reads the layers
        // when draw is false.
        FrameContentParams params = {};
        params.clientRect = {0, 0, clientWidth, clientHeight};
        Build(params, false);
    }
    uint32_t target = cursorIndex;
    switch (key.key) {
        case CTL_KEY_ENTER:
        case CTL_KEY_NUMPAD_ENTER:
            TypeChar(10);
            if (FrameIsValid(id))
                FrameNotify(id, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
            return;
        case 23:  // End
            if (ctrl)
                break;
            // The full width as the wanted column makes later Up and Down moves keep to the line
            // ends, just as Home's 0 keeps them at the line starts.
            desiredX = textRect.x1 - textRect.x0;
            target = cursorLine.max;
            break;
        case 24:  // Home
            if (ctrl)
                break;
            desiredX = 0;
            target = cursorLine.min;
            break;
        case CTL_KEY_PAGE_DOWN:
            target = pageDown.min;
            m_displayedChars = pageDown;
            break;
        case CTL_KEY_PAGE_UP:
            if (cursorIndex == 0)
                return;
            target = pageUp.min;
            m_displayedChars = pageUp;
            break;
        case CTL_KEY_DOWN:
        case CTL_KEY_UP: {
            const CharRange line = key.key == CTL_KEY_DOWN ? lineBelow : lineAbove;
            // On the first or last line the key falls through to the base class's handler below.
            if (line.min == 0xFFFFFFFFu)
                break;
            TArray<char16_t> display;
            DisplayText(&display);
            // desiredX is left as it was. From column 120, a line only 40 wide puts the cursor at
            // its end, and the next long line brings it back near 120.
            target = HitLine(display.Ptr(), line.min, line.max - line.min, desiredX);
            cursorIndex = target;
            if (!shift)
                selectionIndex = cursorIndex;
            if (cursorIndex < m_displayedChars.min || cursorIndex > m_displayedChars.max)
                followCursor = true;
            TellImeSelection();
            FrameInvalidateContent(id);
            FrameRelayout(id);
            // Returning here avoids FollowCursor, which could set cursorMoved and so replace the
            // wanted column.
            return;
        }
        default:
            break;
    }
    const bool lineKey =
        (key.key == 23 || key.key == 24) ? !ctrl : key.key == CTL_KEY_PAGE_DOWN || key.key == CTL_KEY_PAGE_UP;
    if (lineKey) {
        // The ranges count characters of the display text, so the target is held to the length of
        // the edit's own text.
        cursorIndex = std::min(target, Length());
        if (!shift)
            selectionIndex = cursorIndex;
        if (key.key == CTL_KEY_PAGE_DOWN || key.key == CTL_KEY_PAGE_UP)
            cursorMoved = true;
        TellImeSelection();
        FrameInvalidateContent(id);
        FrameRelayout(id);
        return;
    }
    CCtlEdit::OnKeyDown(key);
    // The base handler may end the frame, so members are touched again only if the id is still
    // valid.
    if (FrameIsValid(id))
        FollowCursor();
}

}  // namespace CtlEditDetail
