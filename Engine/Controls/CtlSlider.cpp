// The slider: a thumb over an integer range, resting on whole steps. Dragging moves the thumb;
// pressing beside it pages one step at a time towards the pointer on a timer.
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"

#include <algorithm>
#include <cmath>

namespace CtlSliderDetail {

enum : uint32_t {
    MSG_SET_RANGE = 86,
    MSG_SET_VALUE = 87,
    MSG_GET_VALUE = 88,
    MSG_METRICS = 89,
};
constexpr uint32_t FLAG_DRAGGING = 0x1;
constexpr uint32_t TIMER_PAGE = 0;
constexpr float FIRST_PAGE = 0.25f;
constexpr CtlSliderMetrics DEFAULT_METRICS = {4, 16, 8};

struct Slider {
    uint32_t flags = 0;
    float grab = 0;
    int32_t min = 0;
    int32_t max = 0;
    float position = 0;
    float target = 0;
    float thumbW = 0;
    float thumbH = 0;
    float travelX = 0;
    float travelY = 0;
    float width = 0;  // of the last build
    float height = 0;
    bool vertical = false;

    // A range of one value has no steps: its value is min at position 0.
    int64_t Span() const { return std::max<int64_t>(int64_t(max) - min, 0); }
    int64_t StepOf(float f) const { return Span() ? int64_t(std::lround(double(f) * double(Span()))) : 0; }
    int32_t Value() const { return int32_t(StepOf(position) + min); }
    float StepSize() const { return Span() ? float(1.0 / double(Span())) : 0; }
    float PositionAt(const Vec2& p) const {
        const float travel = vertical ? travelY : travelX;
        if (!(travel > 0))
            return 0;
        const float along = vertical ? p.y - thumbH / 2 : p.x - thumbW / 2;
        return std::clamp(along / travel, 0.0f, 1.0f);
    }
    float Offset() const {
        if (!Span())
            return 0;
        return float(StepOf(position)) * (vertical ? travelY : travelX) / float(Span());
    }
};

void SetPosition(HFrame frameId, Slider* s, float f, bool notify) {
    f = s->Span() ? std::clamp(f, 0.0f, 1.0f) : 0;
    if (f == s->position)
        return;
    const int32_t before = s->Value();
    s->position = f;
    // The thumb is built at its step; moving it rebuilds its layer alone.
    FrameInvalidateLayers(frameId, 0x20);
    if (notify && s->Value() != before)
        FrameNotify(frameId, CTL_SLIDER_NOTIFY_CHANGED, reinterpret_cast<void*>(intptr_t(s->Value())),
                    nullptr);
}

bool PageStep(HFrame frameId, Slider* s) {
    if (!s->Span())
        return false;
    const float d = s->StepSize();
    const float candidate = s->target > s->position ? s->position + d : s->position - d;
    if (!(std::fabs(candidate - s->target) < std::fabs(s->position - s->target)))
        return false;
    SetPosition(frameId, s, candidate, true);
    return true;
}

CtlSliderMetrics Metrics(HFrame frameId) {
    CtlSliderMetrics metrics = {0, 0, 0};
    FrameSendMsg(frameId, MSG_METRICS, nullptr, &metrics);
    return metrics;
}

void Build(HFrame frameId, Slider* s, const FrameContentParams& params) {
    const CtlSliderMetrics m = Metrics(frameId);
    if (!FrameIsValid(frameId))
        return;
    const float W = params.width;
    const float H = params.height;
    s->width = W;
    s->height = H;
    s->thumbW = m.thumbWidth;
    s->thumbH = m.thumbHeight;
    s->travelX = W - m.thumbWidth;
    s->travelY = H - m.thumbHeight;
    if (params.layers & 0x20) {
        const float off = s->Offset();
        const GrRect thumb = s->vertical
                                 ? GrRect{W / 2 - s->thumbW / 2, off, W / 2 + s->thumbW / 2, off + s->thumbH}
                                 : GrRect{off, H / 2 - s->thumbH / 2, off + s->thumbW, H / 2 + s->thumbH / 2};
        FrameSendAddMsg(frameId, 2, 0, thumb, 5, nullptr);
    }
    if ((params.layers & 0x10) && FrameIsValid(frameId)) {
        const float t = m.trackThickness;
        const GrRect track = s->vertical ? GrRect{W / 2 - t / 2, 0, W / 2 + t / 2, H}
                                         : GrRect{0, H / 2 - t / 2, W, H / 2 + t / 2};
        FrameSendAddMsg(frameId, 1, 0, track, 4, nullptr);
    }
}

void Press(HFrame frameId, Slider* s, const FrameMouseMsg& mouse) {
    FrameNotify(frameId, CTL_SLIDER_NOTIFY_PRESSED, nullptr, nullptr);
    if (!FrameIsValid(frameId))
        return;
    const Vec2 p = {mouse.x, mouse.y};
    const float off = s->Offset();
    const float W = s->width;
    const float H = s->height;
    const GrRect thumb = s->vertical
                             ? GrRect{W / 2 - s->thumbW / 2, off, W / 2 + s->thumbW / 2, off + s->thumbH}
                             : GrRect{off, H / 2 - s->thumbH / 2, off + s->thumbW, H / 2 + s->thumbH / 2};
    const bool inside = thumb.x0 <= p.x && p.x < thumb.x1 && thumb.y0 <= p.y && p.y < thumb.y1;
    if (inside) {
        const float centre = s->vertical ? (thumb.y0 + thumb.y1) / 2 : (thumb.x0 + thumb.x1) / 2;
        s->grab = (s->vertical ? p.y : p.x) - centre;
        s->flags |= FLAG_DRAGGING;
        SetPosition(frameId, s, s->PositionAt({(thumb.x0 + thumb.x1) / 2, (thumb.y0 + thumb.y1) / 2}), true);
        return;
    }
    s->target = s->PositionAt(p);
    if (PageStep(frameId, s) && FrameIsValid(frameId))
        FrameSetTimer(frameId, TIMER_PAGE, FIRST_PAGE);
}

Vec2 Grabbed(const Slider& s, const FrameMouseMsg& mouse) {
    return s.vertical ? Vec2{mouse.x, mouse.y - s.grab} : Vec2{mouse.x - s.grab, mouse.y};
}

}  // namespace CtlSliderDetail

uint32_t CtlSliderProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlSliderDetail;
    using namespace CtlIntDetail;
    const HFrame id = hdr.frameId;
    Slider* s = Instance<Slider>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_ADD: {
            auto* add = static_cast<FrameAddMsg*>(data);
            if (add->kind == 1 || add->kind == 2) {
                const GrColor color = add->kind == 2 && FrameIsEnabled(id) ? 0xff808080u : 0xffc8c8c8u;
                CtlAddColorQuad(id, add->rect, color, add->layer, add->model);
                return 0;
            }
            break;
        }
        case FRAME_MSG_CLASS_CREATE:
            NameBase(data, CtlDefProc);
            return 0;
        case FRAME_MSG_BUILD_CONTENT:
            Build(id, s, *static_cast<const FrameContentParams*>(data));
            break;
        case FRAME_MSG_CREATE: {
            s = MakeInstance<Slider>(hdr);
            s->vertical = hdr.styles & CTL_SLIDER_STYLE_VERTICAL;
            const CtlSliderMetrics m = DEFAULT_METRICS;
            s->thumbW = m.thumbWidth;
            s->thumbH = m.thumbHeight;
            if (const void* range = CreateParam(data)) {
                s->min = static_cast<const CtlSliderRange*>(range)->min;
                s->max = static_cast<const CtlSliderRange*>(range)->max;
            }
            break;
        }
        case FRAME_MSG_DESTROY:
            FreeInstance<Slider>(hdr);
            break;
        case FRAME_MSG_KEY_DOWN: {
            const uint32_t key = static_cast<const FrameKeyMsg*>(data)->key;
            float d = 0;
            if (key == CTL_KEY_DOWN || key == CTL_KEY_RIGHT)
                d = s->StepSize();
            else if (key == CTL_KEY_UP || key == CTL_KEY_LEFT)
                d = -s->StepSize();
            else
                break;
            SetPosition(id, s, s->position + d, true);
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            if (mouse->button == 0)
                Press(id, s, *mouse);
            break;
        }
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            if (s->flags & FLAG_DRAGGING)
                SetPosition(id, s, s->PositionAt(Grabbed(*s, *mouse)), true);
            else if (mouse->buttonState & 1)
                s->target = s->PositionAt({mouse->x, mouse->y});
            break;
        }
        case FRAME_MSG_MOUSE_UP: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            if (mouse->button != 0)
                break;
            if (s->flags & FLAG_DRAGGING) {
                const float f = s->PositionAt(Grabbed(*s, *mouse));
                SetPosition(id, s, s->Span() ? float(s->StepOf(f)) * s->StepSize() : 0, false);
                s->flags &= ~FLAG_DRAGGING;
            } else {
                FrameKillTimer(id, TIMER_PAGE);
            }
            FrameNotify(id, CTL_SLIDER_NOTIFY_RELEASED, reinterpret_cast<void*>(intptr_t(s->Value())),
                        nullptr);
            break;
        }
        case FRAME_MSG_MEASURE: {
            const CtlSliderMetrics m = Metrics(id);
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            const float span = float(s->Span());
            if (s->vertical) {
                const float w = std::max(m.trackThickness, m.thumbWidth);
                *msg->result = {w, span * w / 2};
            } else {
                const float h = std::max(m.trackThickness, m.thumbHeight);
                *msg->result = {span * h / 2, h};
            }
            return 0;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameRelayout(id);
            break;
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameTimerMsg*>(data)->timerId == TIMER_PAGE && PageStep(id, s) &&
                FrameIsValid(id))
                FrameSetTimer(id, TIMER_PAGE, s->StepSize());
            break;
        case MSG_SET_RANGE: {
            const auto* range = static_cast<const CtlSliderRange*>(data);
            s->min = range->min;
            s->max = range->max;
            if (!s->Span())
                s->position = 0;
            FrameInvalidateLayers(id, 0x20);
            FrameRelayout(id);
            break;
        }
        case MSG_SET_VALUE: {
            const auto value = int32_t(reinterpret_cast<intptr_t>(data));
            if (!(value >= s->min))
                AssertFailed("value >= m_range.min", __FILE__, __LINE__);
            if (!(value <= s->max))
                AssertFailed("value <= m_range.max", __FILE__, __LINE__);
            SetPosition(id, s, s->Span() ? float(double(int64_t(value) - s->min) / double(s->Span())) : 0,
                        false);
            break;
        }
        case MSG_GET_VALUE:
            if (!out)
                AssertFailed("value", __FILE__, __LINE__);
            *static_cast<int32_t*>(out) = s->Value();
            break;
        case MSG_METRICS:
            *static_cast<CtlSliderMetrics*>(out) = DEFAULT_METRICS;
            return 0;
        default:
            break;
    }
    if (!FrameIsValid(id))
        return 0;
    return FrameDefProc(hdr, data, out);
}
