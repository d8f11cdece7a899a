// The progress bar: a value out of a maximum as a filled bar, horizontal or vertical by its
// shape, with an owner's text or an automatic one over it, and runs towards either end at a rate.
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameText.h"

#include <algorithm>
#include <cmath>

namespace CtlProgressDetail {

// MSG_DRAW, MSG_DRAW_TEXT and MSG_INVALIDATE are sent by the control to itself, so drawing and
// invalidating go through the message procedure and not by direct calls.
enum : uint32_t {
    MSG_GET_CURR = 86,
    MSG_GET_MAX = 87,
    MSG_SET_CURR = 88,
    MSG_SET_RATE = 89,
    MSG_SET_MAX = 90,
    MSG_SET_PERCENT = 91,
    MSG_SET_TEXT = 92,
    MSG_DRAW_TEXT = 93,
    MSG_DRAW = 94,
    MSG_INVALIDATE = 95,
};
// A share of the font height: with a font 20 high, a bar lower than 17 shows no text.
constexpr float TEXT_MIN_HEIGHT = 0.85f;
constexpr uint32_t TEXT_OPTIONS = FRAME_TEXT_CENTER_X | FRAME_TEXT_CENTER_Y | FRAME_TEXT_SINGLE_LINE;
constexpr uint32_t TEXT_FLAGS = 0x10;

// State of one bar. Nothing holds curr at or below max when either is set, so the code that uses
// the pair has to allow for a larger curr.
struct Progress {
    uint32_t curr = 0;
    uint32_t max = 100;
    // Increments per second, negative to run down; 0 means no run is under way.
    float rate = 0;
    // Whole increments are taken off a count of increments, which keeps the carry exact for
    // rates and ticks that are binary fractions.
    double increments = 0;
    CCtlCodedText coded;
    // What is drawn, with its terminator: the automatic text or the owner's decoded one. A count
    // of 0 means no text.
    TArray<char16_t> display{128};
};

// Collects the digits from the last to the first and adds them in reverse. A 64-bit value has at
// most 20 digits, so the buffer suffices, and the do loop gives "0" for zero.
void AppendNumber(TArray<char16_t>* out, uint64_t value) {
    char16_t digits[24];
    uint32_t count = 0;
    do {
        digits[count++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value);
    while (count)
        out->Add(digits[--count]);
}
// Leaves out the terminator so that pieces can be joined; callers add the 0 at the end.
void AppendText(TArray<char16_t>* out, const char16_t* text) {
    while (*text)
        out->Add(*text++);
}

// The automatic text: the percentage in 64 bits ("0%" while the maximum is 0), or "curr / max".
void FormatAuto(Progress* p, uint32_t styles) {
    p->display.Clear();
    p->display.AdjustSize(64, 0);
    if (styles & CTL_PROGRESS_STYLE_PERCENT) {
        // 50,000,000 times 100 would already overflow 32 bits. The division rounds down, so 2 of 3
        // gives 66%, and a value above the maximum reads over 100%.
        AppendNumber(&p->display, p->max ? uint64_t(p->curr) * 100 / p->max : 0);
        p->display.Add(u'%');
    } else {
        AppendNumber(&p->display, p->curr);
        AppendText(&p->display, u" / ");
        AppendNumber(&p->display, p->max);
    }
    p->display.Add(0);
}

bool AutoText(uint32_t styles) {
    return styles & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK;
}

// Mask 3 stands for the bar and 4 for the text. Only an automatic text depends on the numbers, so
// an owner's text isn't redrawn when they change.
void InvalidateBar(HFrame frameId, uint32_t styles) {
    FrameSendMsg(frameId, MSG_INVALIDATE, reinterpret_cast<void*>(uintptr_t(AutoText(styles) ? 7 : 3)),
                 nullptr);
}

// Shared by the setters of the value and the maximum; an unchanged value costs no redraw.
void SetValue(HFrame frameId, uint32_t styles, uint32_t* field, uint32_t value) {
    if (*field == value)
        return;
    *field = value;
    InvalidateBar(frameId, styles);
}

void Draw(HFrame frameId, const CtlProgressDraw& draw) {
    const GrRect rect = {draw.rect[0], draw.rect[1], draw.rect[2], draw.rect[3]};
    const bool vertical = CtlProgressRectIsVertical(rect);
    if (draw.layers & 0x10) {
        // A maximum of 0 draws an empty bar, and 150 of 100 is held at full. The filled part
        // starts at y0 or x0 and is scaled by this fraction.
        const float fraction = draw.max ? std::min(float(double(draw.curr) / double(draw.max)), 1.0f) : 0;
        // Frame models are placed by translation alone, so a vertical bar is built upright
        // rather than turned from the horizontal frame.
        GrRect bar = rect;
        if (vertical)
            bar.y1 = bar.y0 + (bar.y1 - bar.y0) * fraction;
        else
            bar.x1 = bar.x0 + (bar.x1 - bar.x0) * fraction;
        HGrModel model = nullptr;
        FrameSendAddMsg(frameId, 1, 0, bar, 4, &model);
        CtlCloseModel(model);
    }
    // The message above may have destroyed the frame. A vertical bar gets no text.
    if (!FrameIsValid(frameId) || !(draw.layers & 0x40) || !draw.text || vertical)
        return;
    if (rect.y1 - rect.y0 < TEXT_MIN_HEIGHT * FrameGetFontHeight(frameId))
        return;
    FrameSetTextMsg(frameId, MSG_DRAW_TEXT, draw.text, -1, rect, TEXT_OPTIONS, TEXT_FLAGS, 0, nullptr,
                    nullptr);
}

// Advances a run by one tick, carrying the fraction over. At 2.5 per second and ticks of 0.5 s,
// 1.25 is added each time: the steps are 1, 1, 1 and 2, so four ticks give exactly 5.
void Run(HFrame frameId, Progress* p, uint32_t styles, float seconds) {
    if (p->rate == 0)
        return;
    const double rate = std::fabs(double(p->rate));
    // A value above the maximum isn't stepped; the test at the end finishes such a run at once, in
    // either direction.
    if (p->curr <= p->max) {
        p->increments += double(seconds) * rate;
        const double steps = std::floor(p->increments);
        if (steps < 1)
            return;
        p->increments -= steps;
        const uint64_t n = uint64_t(steps);
        // The step is cut to what is left, so the unsigned value can't pass an end: 98 of 100 with
        // 5 steps due moves by 2.
        if (p->rate > 0)
            p->curr += uint32_t(std::min<uint64_t>(n, p->max - p->curr));
        else
            p->curr -= uint32_t(std::min<uint64_t>(n, p->curr));
        InvalidateBar(frameId, styles);
    }
    // Redrawing may have destroyed the frame. The run is cleared before the owner is notified, so
    // a handler that sets a new rate starts a run that isn't undone afterwards.
    if (FrameIsValid(frameId) && (p->curr == 0 || p->curr >= p->max)) {
        p->rate = 0;
        FrameUnregisterMsg(frameId, FRAME_MSG_UPDATE);
        FrameNotify(frameId, FRAME_NOTIFY_EX, nullptr, nullptr);
    }
}

// Null equals only null: an empty string counts as a different text.
bool SameText(const char16_t* a, const char16_t* b) {
    if (!a || !b)
        return a == b;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace CtlProgressDetail

bool CtlProgressRectIsVertical(const GrRect& rect) {
    if (!(rect.x0 <= rect.x1 && rect.y0 <= rect.y1))
        AssertFailed("MathRectIsValid(rect)", __FILE__, __LINE__);
    // Strictly taller, so a square bar is horizontal.
    return rect.y1 - rect.y0 > rect.x1 - rect.x0;
}

// Turns a standing rectangle by a quarter, keeping the lower corner first: {0, 0, 10, 50} becomes
// {0, -10, 50, 0}, 50 wide and 10 high.
void CtlProgressRotateRect(GrRect* rect) {
    if (!rect)
        AssertFailed("rect", __FILE__, __LINE__);
    if (!CtlProgressRectIsVertical(*rect))
        AssertFailed("CtlProgressRectIsVertical(*rect)", __FILE__, __LINE__);
    *rect = {rect->y0, -rect->x1, rect->y1, -rect->x0};
}

uint32_t CtlProgressProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlProgressDetail;
    using namespace CtlIntDetail;
    const HFrame id = hdr.frameId;
    Progress* p = Instance<Progress>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            NameBase(data, CtlDefProc);
            return 0;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* params = static_cast<const FrameContentParams*>(data);
            // The automatic text is made while drawing, from the values of that moment; the
            // setters only invalidate.
            if (AutoText(hdr.styles))
                FormatAuto(p, hdr.styles);
            CtlProgressDraw draw = {params->layers, {}, p->curr, p->max, nullptr};
            // The frame rectangle comes first and is the part that Draw uses; the client rectangle
            // fills the last four.
            const float words[8] = {params->frameRect.x0,  params->frameRect.y0,  params->frameRect.x1,
                                    params->frameRect.y1,  params->clientRect.x0, params->clientRect.y0,
                                    params->clientRect.x1, params->clientRect.y1};
            std::copy(words, words + 8, draw.rect);
            draw.text = p->display.Count() ? p->display.Ptr() : nullptr;
            FrameSendMsg(id, MSG_DRAW, &draw, nullptr);
            break;
        }
        case FRAME_MSG_CREATE:
            // The pointer read at the top predates the instance, so it is replaced here.
            p = MakeInstance<Progress>(hdr);
            FrameSetMouseFlags(id, 0, 0xFFFFFFFFu);
            FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
            break;
        case FRAME_MSG_DESTROY:
            FreeInstance<Progress>(hdr);
            break;
        // Takes all the width offered and one and a half font heights, 30 for a font of 20,
        // whatever the later shape.
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {msg->width, 1.5f * FrameGetFontHeight(id)};
            return 0;
        }
        case FRAME_MSG_TEXT_STYLE:
            InvalidateBar(id, hdr.styles);
            // InvalidateBar leaves the text layer out for an owner's text, but a new text style
            // affects that as well. The relayout follows because the measured height depends on
            // the font.
            if (FrameIsValid(id))
                FrameSendMsg(id, MSG_INVALIDATE, reinterpret_cast<void*>(uintptr_t(4)), nullptr);
            FrameRelayout(id);
            break;
        // Brings the decoded form of the text given to SetCoded. Until it arrives, the display
        // text cleared by MSG_SET_TEXT stays empty.
        case FRAME_MSG_TEXT_DECODED: {
            const char16_t* text = static_cast<const FrameTextDecoded*>(data)->text;
            p->coded.OnDecoded(text);
            p->display.Clear();
            AppendText(&p->display, text);
            p->display.Add(0);
            FrameInvalidateLayers(id, 0x40);
            break;
        }
        case FRAME_MSG_UPDATE:
            Run(id, p, hdr.styles, static_cast<const FrameUpdateMsg*>(data)->smoothed);
            break;
        case FRAME_MSG_LANGUAGE:
            p->coded.Redecode(id);
            break;
        case MSG_GET_CURR:
            if (!out)
                AssertFailed("curr", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = p->curr;
            break;
        case MSG_GET_MAX:
            if (!out)
                AssertFailed("max", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = p->max;
            break;
        case MSG_SET_CURR:
            SetValue(id, hdr.styles, &p->curr, uint32_t(reinterpret_cast<uintptr_t>(data)));
            break;
        // The rate is a float passed by address, hence the null check. A changed rate drops the
        // carried fraction; repeating the current rate keeps it.
        case MSG_SET_RATE: {
            if (!data)
                AssertFailed("incrementsPerSecond", __FILE__, __LINE__);
            const float rate = *static_cast<const float*>(data);
            if (rate != p->rate) {
                p->rate = rate;
                p->increments = 0;
                FrameRegisterMsg(id, FRAME_MSG_UPDATE);
            }
            break;
        }
        case MSG_SET_MAX:
            SetValue(id, hdr.styles, &p->max, uint32_t(reinterpret_cast<uintptr_t>(data)));
            break;
        case MSG_SET_PERCENT: {
            // Widened so that the product with a 32-bit maximum fits. The result rounds down: 33
            // percent of 10 is 3.
            const uint64_t percent = uint32_t(reinterpret_cast<uintptr_t>(data));
            SetValue(id, hdr.styles, &p->curr, uint32_t(percent * p->max / 100));
            break;
        }
        case MSG_SET_TEXT: {
            if (AutoText(hdr.styles))
                AssertFailed("!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)", __FILE__,
                             __LINE__);
            const auto* text = static_cast<const char16_t*>(data);
            // Setting the same text again keeps the decoded one on display and avoids a second
            // decoding.
            if (SameText(text, p->coded.Coded()))
                break;
            p->display.Clear();
            if (text) {
                p->coded.SetCoded(id, text);
            } else {
                // With no text nothing gets decoded, so the text layer has to be invalidated here.
                p->coded.Clear();
                FrameInvalidateLayers(id, 0x40);
            }
            break;
        }
        case MSG_DRAW_TEXT:
            FrameSetTextEx(id, *static_cast<const FrameTextMsg*>(data));
            return 0;
        case MSG_DRAW:
            Draw(id, *static_cast<const CtlProgressDraw*>(data));
            return 0;
        case MSG_INVALIDATE: {
            const auto mask = uint32_t(reinterpret_cast<uintptr_t>(data));
            // Bits 1 and 2 both lead to the bar's layer 0x10 and bit 4 to the text's 0x40, so a
            // mask of 7 gives 0x50.
            const uint32_t layers = ((mask & 3) ? 0x10u : 0u) | ((mask & 4) ? 0x40u : 0u);
            if (layers)
                FrameInvalidateLayers(id, layers);
            return 0;
        }
        default:
            break;
    }
    if (!FrameIsValid(id))
        return 0;
    return FrameDefProc(hdr, data, out);
}
