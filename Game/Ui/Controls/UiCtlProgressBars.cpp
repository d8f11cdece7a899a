// The action bar (skins that cross-fade, a pulse), the colour bar (fill and border colours that ease
// to new values) and the thin bar (pixel-snapped, flashing white), all over the engine progress bar
// and drawn with the kit of the stat bar.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlProgress.h"
#include "Game/Ui/Controls/UiCtlProgressInt.h"

#include <algorithm>
#include <cmath>

namespace UiCtlProgressBarsDetail {

using namespace UiCtlProgressDetail;

// A bar changes the alpha and colour of its layers' models where they are, in the frame's layers, so
// that it never holds a model the frame system may have released.
struct LayerModels {
    HFrame frame;

    // Moves what a builder left in `built` into one layer. Null handles are skipped, and the array
    // is emptied so that Build can use it again for the next layer without adding the same models
    // twice.
    void Put(TArray<HGrModel>* built, uint32_t layer) {
        for (HGrModel model : *built) {
            if (model)
                FrameContentAddModels(frame, 1, &model, layer, true);
        }
        built->Clear();
    }
    template <class F>
    void ForEach(uint32_t layer, F f) const {
        // The models are collected afresh on each call, so a layer that has been rebuilt since is
        // covered too. In an empty layer f is not called.
        TArray<HGrModel> models;
        FrameContentCollect(frame, layer, &models);
        for (HGrModel model : models)
            f(model);
    }
    // The alpha is on the 0 to 255 scale, not 0 to 1: callers multiply by 255 first. At half
    // opacity 127.5 is rounded to 128.
    void SetAlpha(uint32_t layer, float alpha) const {
        const uint32_t a = uint32_t(std::lround(std::clamp(alpha, 0.0f, 255.0f)));
        ForEach(layer, [a](HGrModel model) { FrameGetModelOps().setAlpha(model, a); });
    }
    void SetColor(uint32_t layer, GrColor color) const {
        ForEach(layer, [color](HGrModel model) { GrModelSetColor(model, color); });
    }
};

GrRect BarRect(const CtlProgressDraw& draw) {
    return {draw.rect[0], draw.rect[1], draw.rect[2], draw.rect[3]};
}

// Refuses an inverted rectangle; one of zero width or height still passes.
bool ValidRect(const GrRect& r) {
    return r.x0 <= r.x1 && r.y0 <= r.y1;
}

// Draws a nine-part image into a layer with margins of half its size, 16 for a size of 32. The
// model's handle is added to `out`, and the caller closes it with CloseAll once the layer has it.
void Grid(HFrame frame, const GrRect& rect, uint32_t art, float size, uint32_t op, uint32_t layer,
          TArray<HGrModel>* out) {
    HGrModel model = nullptr;
    const float margins = size / 2;
    UiCtlArt::GridEx(frame, rect, {margins, margins, margins, margins}, art, size, size, op, layer, &model);
    if (model)
        out->Add(model);
}

void CloseAll(TArray<HGrModel>* models) {
    for (HGrModel model : *models)
        FrameGetModelOps().close(model);
    models->Clear();
}

// ---- Action bar ----

FillSource s_actionSources[UI_CTL_PROGRESS_ACTION_SKINS];
// Shared by the action bars: filled when the class is registered and released with the sources
// when it is unregistered.
FillSourceAtlas s_actionAtlas;
constexpr float ACTION_FADE_SECONDS = 0.3f;
// One past the two pulse states, 0 and 1, that Pulse takes from the message number.
constexpr uint32_t PULSE_NONE = 2;

// The no-skin value UI_CTL_PROGRESS_ACTION_SKINS is a legal argument and gives null.
const FillSource* ActionSource(uint32_t skin) {
    return skin < UI_CTL_PROGRESS_ACTION_SKINS ? &s_actionSources[skin] : nullptr;
}

// Where a bar's fill goes: the bar's rectangle laid along x (an upright bar turned on its side),
// beside the frame's own rectangle; false when the rectangle holds nothing to draw.
struct BarPlace {
    GrRect bar, frame;
    bool upright;
};
// Works out the geometry that the action and colour bars build from. Fills use `bar`, which runs
// along x; text and borders use `frame`, which keeps the shape seen on screen.
bool PlaceBar(const CtlProgressDraw& draw, BarPlace* place) {
    place->bar = BarRect(draw);
    if (!ValidRect(place->bar))
        return false;
    // Copied before the turn below, which changes `bar` in place.
    place->frame = place->bar;
    place->upright = CtlProgressRectIsVertical(place->bar);
    if (place->upright)
        CtlProgressRotateRect(&place->bar);
    return true;
}

// Layer 4 holds the fill of the current skin, 5 that of the skin fading out, 6 the text, 8 the
// border and 9 the pulse. Layer masks have bit 1 << layer, so 0x30 means both fills. Animation
// changes model alphas in place; layers are rebuilt when their content changes. Update messages
// are asked for while a fade or pulse runs.
class CAction : public CCtlInstance {
public:
    // The bar applies the frame's opacity itself in RefreshAlphas, where it is multiplied with the
    // fade and the pulse.
    void OnCreate(void*) override { FrameSetOpacityExempt(m_frameId, true); }
    void OnDestroy() override {
        if (m_registered)
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE);
    }
    void OnGetClientRect(void* out) override { *static_cast<FrameInsets*>(out) = {4, 2, 4, 2}; }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        *msg->result = {msg->width, FrameGetFontHeight(m_frameId) + 2};
    }
    void OnUpdate(void* data) override {
        const float dt = static_cast<const FrameUpdateMsg*>(data)->smoothed;
        if (m_fadeTime > 0) {
            // Stopping at exactly 0 is what lets the tests for equality with 0 below work.
            m_fadeTime = std::max(0.0f, m_fadeTime - dt);
            // The fade is over: with m_fadeTime at 0, the rebuild leaves the previous skin out of
            // layer 5.
            if (m_fadeTime == 0)
                FrameInvalidateLayers(m_frameId, 0x30);
        }
        if (m_pulse != PULSE_NONE) {
            m_pulseTime += dt;
            m_pulseStrength = UiCtlProgressPulseStrength(m_pulseTime);
            // The strength turns negative 1.2 s after the start. The state is cleared before the
            // layer is invalidated, so that Build finds no pulse to draw.
            if (m_pulseStrength < 0) {
                m_pulse = PULSE_NONE;
                FrameInvalidateLayers(m_frameId, 0x200);
            }
        }
        RefreshAlphas();
        // Both animations share one registration, so it is given up when neither is running.
        if (m_fadeTime == 0 && m_pulse == PULSE_NONE)
            Unregister();
    }
    void OnOpacity(float opacity) {
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        RefreshAlphas();
    }
    void Build(const CtlProgressDraw& draw);
    // Bits 0x1 and 0x2 rebuild both fills, which must show the same value during a fade, and 0x4
    // rebuilds the text. The border and the pulse do not depend on these parts.
    void Invalidate(uint32_t parts) {
        uint32_t layers = 0;
        if (parts & 0x3)
            layers |= 0x30;
        if (parts & 0x4)
            layers |= 0x40;
        if (layers)
            FrameInvalidateLayers(m_frameId, layers);
    }
    // A new pulse replaces one still running and starts again from strength 0. The layer is
    // rebuilt because the two states use different art.
    void Pulse(uint32_t state) {
        m_pulse = state;
        m_pulseTime = 0;
        m_pulseStrength = 0;
        Register();
        FrameInvalidateLayers(m_frameId, 0x200);
    }
    void SetSkin(uint32_t skin) {
        if (skin == m_skin)
            return;
        // A change in the middle of a fade drops the skin that was fading out; the skin selected
        // last becomes the one to fade, with the full 0.3 s.
        m_previous = m_skin;
        m_skin = skin;
        m_fadeTime = 0;
        // A cross-fade needs art on both sides. To or from no skin the change is immediate, and
        // the zero fade time keeps layer 5 empty.
        if (m_previous != UI_CTL_PROGRESS_ACTION_SKINS && m_skin != UI_CTL_PROGRESS_ACTION_SKINS) {
            m_fadeTime = ACTION_FADE_SECONDS;
            Register();
        }
        FrameInvalidateLayers(m_frameId, 0x30);
    }

private:
    void Register() {
        if (!m_registered)
            FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
        m_registered = true;
    }
    void Unregister() {
        if (m_registered)
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE);
        m_registered = false;
    }
    // Sets each layer's alpha from the opacity, the fade and the pulse. It runs after each update,
    // opacity change and build, since newly built models do not yet carry these values.
    void RefreshAlphas() {
        const float full = m_opacity * 255;
        for (uint32_t layer : {4u, 6u, 8u})
            Layers().SetAlpha(layer, full);
        // The old skin fades out while the new one in layer 4 stays at full strength. With 0.15 s
        // left the ease is 0.5 and the old fill gets alpha 128; with 0.075 s left the ease is
        // 0.84375 and it gets 40, both at opacity 1.
        Layers().SetAlpha(5, (1 - UiCtlProgressEase(m_fadeTime, ACTION_FADE_SECONDS)) * full);
        // A finished pulse has strength -1, which must count as 0 here.
        Layers().SetAlpha(9, full * std::max(0.0f, m_pulseStrength));
    }

    LayerModels Layers() const { return {m_frameId}; }
    float m_opacity = 1;
    uint32_t m_skin = UI_CTL_PROGRESS_ACTION_SKINS;
    // Used by Build while m_fadeTime is above 0.
    uint32_t m_previous = UI_CTL_PROGRESS_ACTION_SKINS;
    // Seconds left, counting down; m_pulseTime counts up from the pulse's start.
    float m_fadeTime = 0;
    uint32_t m_pulse = PULSE_NONE;
    float m_pulseTime = 0;
    float m_pulseStrength = 0;
    bool m_registered = false;
};

// Rebuilds just the layers named in draw.layers. A layer whose condition fails, such as the pulse
// with no pulse running, gets no models; this is how finished effects disappear.
void CAction::Build(const CtlProgressDraw& draw) {
    const HFrame id = m_frameId;
    BarPlace place;
    if (!PlaceBar(draw, &place))
        return;
    const GrRect bar = place.bar, frameRect = place.frame;
    const bool upright = place.upright;
    TArray<HGrModel> built;
    if (draw.layers & 0x10) {
        UiCtlProgressFillModels(bar, ActionSource(m_skin), draw.curr, draw.max, upright, &built);
        Layers().Put(&built, 4);
    }
    if (draw.layers & 0x20) {
        if (m_fadeTime > 0) {
            UiCtlProgressFillModels(bar, ActionSource(m_previous), draw.curr, draw.max, upright, &built);
            Layers().Put(&built, 5);
        }
    }
    if (draw.layers & 0x40) {
        // The test needs the unturned rectangle: the turned one would make an upright bar look
        // horizontal and let its text through. With no styles given, a font height of 20 needs a
        // bar at least 14 high.
        if (draw.text && UiCtlProgressStatShowsText(0, frameRect, FrameGetFontHeight(id))) {
            FrameSetText(id, draw.text, -1, frameRect, 21, FRAME_TEXT_STYLE_DEFAULT, 64, 0xFFF0F0F0, nullptr,
                         nullptr, 6);
        }
    }
    const GrRect around = {frameRect.x0 - 3, frameRect.y0 - 3, frameRect.x1 + 4, frameRect.y1 + 2};
    if (draw.layers & 0x100) {
        Grid(id, around, 205424, 32, 7, 8, &built);
        CloseAll(&built);
    }
    if (draw.layers & 0x200) {
        if (m_pulse != PULSE_NONE) {
            Grid(id, around, m_pulse == 0 ? 205423 : 205425, 32, 4, 9, &built);
            CloseAll(&built);
        }
    }
    // The models just added need their alphas at once, as no update may be registered to set them
    // later.
    RefreshAlphas();
}

// ---- Colour bar ----

FillSource s_colorBase;
FillSource s_colorMarker;
// Must equal the half second built into UiCtlProgressLerpColor. With another value a fade would
// not start at the colour shown.
constexpr float COLOR_FADE_SECONDS = 0.5f;

HGrMaterial ColorMaterial(uint32_t fileId) {
    return FrameModelMaterial(UiCtlArt::CPath(fileId), 7, 410);
}

// `time` is what remains of the fade, so 0 means at rest on `to`.
struct ColorFade {
    float time;
    GrColor from;
    GrColor to;

    GrColor Shown() const { return UiCtlProgressLerpColor(time, from, to); }
};

// Layer 4 holds the fill and 8 the border, both tinted by their fades; 5 holds the marker and 6
// the rate arrows, which Recolor leaves alone. Colour changes need no rebuild. Unlike the action
// bar, it stays registered for updates from creation to destruction.
class CColor : public CCtlInstance {
public:
    void OnCreate(void*) override { FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE); }
    void OnDestroy() override { FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE); }
    void OnGetClientRect(void* out) override { *static_cast<FrameInsets*>(out) = {2, 2, 2, 2}; }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        *msg->result = {msg->width, FrameGetFontHeight(m_frameId) + 2};
    }
    void OnUpdate(void* data) override {
        const float dt = static_cast<const FrameUpdateMsg*>(data)->smoothed;
        for (ColorFade* fade : {&m_border, &m_fill}) {
            if (fade->time > 0)
                fade->time = std::max(0.0f, fade->time - dt);
        }
        Recolor();
    }
    void Build(const CtlProgressDraw& draw);
    // Shown must be read before `to` and `time` are overwritten. If white is halfway to black,
    // with 0.25 s left, each colour channel shows 127, and a new colour eases from there without a
    // jump.
    void SetColor(ColorFade* fade, GrColor color) {
        // The fade starts again from what is shown now, even for the same colour.
        fade->from = fade->Shown();
        fade->to = color;
        fade->time = COLOR_FADE_SECONDS;
        Recolor();
    }
    // A rate of 0 leaves layer 6 empty after the rebuild, which removes the arrows.
    void SetRate(int32_t rate) {
        if (rate == m_rate)
            return;
        m_rate = rate;
        FrameInvalidateLayers(m_frameId, 0x40);
    }
    // Public because the window procedure picks one of the two fades and passes its address to
    // SetColor. Both rest on opaque white until a colour is set.
    ColorFade m_border = {0, 0xFFFFFFFF, 0xFFFFFFFF};
    ColorFade m_fill = {0, 0xFFFFFFFF, 0xFFFFFFFF};

private:
    void Recolor() {
        Layers().SetColor(4, m_fill.Shown());
        Layers().SetColor(8, m_border.Shown());
    }

    LayerModels Layers() const { return {m_frameId}; }
    int32_t m_rate = 0;
};

// Base and marker are built from the same rectangle, value and maximum, so that they move
// together. The marker goes in a layer of its own to escape the fill's tint.
void CColor::Build(const CtlProgressDraw& draw) {
    const HFrame id = m_frameId;
    BarPlace place;
    if (!PlaceBar(draw, &place))
        return;
    const GrRect bar = place.bar, frameRect = place.frame;
    const bool upright = place.upright;
    TArray<HGrModel> built;
    if (draw.layers & 0x10) {
        UiCtlProgressFillModels(bar, &s_colorBase, draw.curr, draw.max, upright, &built);
        Layers().Put(&built, 4);
    }
    if (draw.layers & 0x20) {
        UiCtlProgressFillModels(bar, &s_colorMarker, draw.curr, draw.max, upright, &built);
        UiCtlProgressAddModels(id, &built, 5, nullptr);
    }
    if ((draw.layers & 0x40) && m_rate) {
        const float height = FrameGetFontHeight(id);
        // The arrows take their size from the font height, so without one there is nothing to
        // draw.
        if (height > 0) {
            UiCtlProgressDrawArrows(id, 6, bar, m_rate, height, 0, upright, &built);
            CloseAll(&built);
        }
    }
    if (draw.layers & 0x100) {
        HGrModel model = nullptr;
        UiCtlArt::Grid(id, UiCtlArt::Grow(frameRect, -3, -3, 3, 3), 198583, 16, 16, 8, &model);
        if (model)
            FrameGetModelOps().close(model);
    }
    // Rebuilt models must take the colours of a fade that may be under way.
    Recolor();
}

// ---- Thin bar ----

HGrMaterial s_whiteMaterial;
constexpr float FLASH_SMOOTHING = 0.5f;

// Layer 0 holds the background and 1 the foreground, both plain white rectangles that Recolor
// tints. Value and size changes rebuild them; flash, colour and opacity just recolour them.
class CThin : public CCtlInstance {
public:
    // Recolor puts the opacity into the alpha itself, squared.
    void OnCreate(void*) override { FrameSetOpacityExempt(m_frameId, true); }
    void OnDestroy() override {
        if (m_registered)
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE);
    }
    void OnGetClientRect(void* out) override { *static_cast<FrameInsets*>(out) = {0, 0, 0, 0}; }
    // Three interface units high: one of foreground with one of background above and below it.
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        *msg->result = {msg->width, 3 * FrameGetUiScale()};
    }
    // The rectangles are snapped from the frame's size, so both are stale once it changes.
    void OnSize(void*) override { FrameInvalidateLayers(m_frameId, 0x3); }
    void OnUpdate(void* data) override {
        const float dt = static_cast<const FrameUpdateMsg*>(data)->smoothed;
        MathSpringUpdate(&m_flash, dt);
        // Both must be near 0: a small value alone could belong to a spring still moving. Setting
        // them to exactly 0 lets the Recolor below show the plain colour.
        if (std::fabs(m_flash.value) < 1e-4f && std::fabs(m_flash.velocity) < 1e-4f) {
            m_flash.value = m_flash.velocity = 0;
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE);
            m_registered = false;
        }
        Recolor();
    }
    void OnOpacity(float opacity) {
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        Recolor();
    }
    void Build(const CtlProgressDraw& draw) {
        const GrRect frameRect = BarRect(draw);
        UiCtlProgressThinRects rects;
        // The layout starts at {0, 0}; `at` moves it to the frame's corner. When it answers false,
        // `rects` is not filled in and must not be used.
        const bool laid = UiCtlProgressThinLayout(frameRect.x1 - frameRect.x0, frameRect.y1 - frameRect.y0,
                                                  FrameGetUiScale(), draw.curr, draw.max, &rects);
        const auto at = [&](GrRect r) {
            return GrRect{r.x0 + frameRect.x0, r.y0 + frameRect.y0, r.x1 + frameRect.x0, r.y1 + frameRect.y0};
        };
        TArray<HGrModel> built;
        if (draw.layers & 0x1) {
            if (laid) {
                built.Add(FrameModelRect(at(rects.background), {0, 0}, {1, 1}, s_whiteMaterial));
                Layers().Put(&built, 0);
            }
        }
        if (draw.layers & 0x2) {
            if (laid) {
                built.Add(FrameModelRect(at(rects.foreground), {0, 0}, {1, 1}, s_whiteMaterial));
                Layers().Put(&built, 1);
            }
        }
        Recolor();
    }
    // At 1 each channel is 255, so the bar turns white at once, before the first update; the
    // spring then brings it back to its colour. The registration lasts until OnUpdate finds the
    // spring at rest.
    void Flash() {
        m_flash.value = 1;
        Recolor();
        if (!m_registered)
            FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
        m_registered = true;
    }
    void SetColor(GrColor color) {
        if (color == m_color)
            return;
        m_color = color;
        Recolor();
    }

private:
    void Recolor() {
        // Background and foreground get the same alpha: opacity 0.5 gives 63.75, rounded to 64.
        // The background's colour bits stay 0, which is black.
        const uint32_t alpha = uint32_t(std::lround(m_opacity * m_opacity * 255));
        Layers().SetColor(0, alpha << 24);
        Layers().SetColor(1, UiCtlProgressThinColor(m_color, m_flash.value, m_opacity));
    }

    LayerModels Layers() const { return {m_frameId}; }
    Spring m_flash = {FLASH_SMOOTHING, 0, 0, 0};
    float m_opacity = 1;
    GrColor m_color = 0xFFFFFFFF;
    bool m_registered = false;
};

// Handles the messages that the three bars treat alike. The result counts only if `handled` is
// set; otherwise the caller goes on with its own switch.
template <class T>
uint32_t Common(const FrameMsgHdr& hdr, void* data, void* out, bool* handled) {
    *handled = true;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // Puts the class on top of the engine progress bar, which keeps value and maximum.
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlProgressProc;
            return 0;
        case UiCtlProgressMsg::BUILD:
            UiCtlInstanceGet<T>(hdr)->Build(*static_cast<const CtlProgressDraw*>(data));
            return 0;
        case FRAME_MSG_GET_CLIENT_RECT:
        case FRAME_MSG_MEASURE:
            return UiCtlProgressAnswerAfterBase<T>(hdr, data, out);
        default:
            break;
    }
    *handled = false;
    return 0;
}

// For messages that carry a number in the data pointer itself. The low 32 bits are kept, so a
// negative rate survives the cast back to int32_t.
uint32_t Value(void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}

}  // namespace UiCtlProgressBarsDetail

// The first branch eases up, the second down, and both give 1 at 0.2 s, so the peak has no jump.
// Strength is 0.5 at 0.1 s and again at 0.7 s.
float UiCtlProgressPulseStrength(float t) {
    if (t < 0.2f)
        return UiCtlProgressEase(0.2f - t, 0.2f);
    if (t < 1.2f)
        return UiCtlProgressEase(t - 0.2f, 1);
    return -1;
}

bool UiCtlProgressThinLayout(float width, float height, float unit, uint32_t value, uint32_t maximum,
                             UiCtlProgressThinRects* out) {
    // Written as a negated comparison so that a NaN unit is refused as well as zero and negative
    // ones.
    if (width == 0 || height == 0 || !(unit > 0))
        return false;
    // Rounds to the nearest whole unit, which can exceed the given size: width 103 at unit 2 is
    // 51.5 units and becomes 104.
    const float w = std::round(width / unit) * unit;
    const float h = std::round(height / unit) * unit;
    // Without a maximum the bar is empty rather than infinitely long.
    float n = maximum ? std::round((w - 2 * unit) * float(value) / float(maximum) / unit) : 0.0f;
    // A value past the maximum fills the bar and no further.
    n = std::min(n, std::max(0.0f, std::round((w - 2 * unit) / unit)));
    // Applied after the cap, so that even a bar with no room inside gets a positive width. At w =
    // 104 and unit 2 the inside is 50 units: value 1 of 3 gives 16.67, rounded to 17, and a
    // foreground from x 2 to 36; value 5 of 3 is cut from 83 to 50 and ends at 102.
    n = std::max(n, 0.001f);
    out->background = {0, 0, w, h};
    out->foreground = {unit, unit, unit + unit * n, h - unit};
    return true;
}

GrColor UiCtlProgressThinColor(GrColor color, float flash, float opacity) {
    GrColor out = 0;
    // Stops before the top byte: the alpha of the given colour is ignored.
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const float c = float((color >> shift) & 0xFF);
        // A channel of 64 at flash 0.5 becomes 159.5, rounded to 160. The clamp keeps a flash
        // outside 0 to 1 from spilling into the next channel.
        out |= uint32_t(std::clamp(std::lround(c + flash * (255 - c)), 0L, 255L)) << shift;
    }
    return out | uint32_t(std::lround(opacity * opacity * 255)) << 24;
}

// Common goes first, then the messages below; what neither takes, such as creation and updates,
// goes to UiCtlInstance.
uint32_t UiCtlProgressActionProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlProgressBarsDetail;
    bool handled = false;
    const uint32_t result = Common<CAction>(hdr, data, out, &handled);
    if (handled)
        return result;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            // The atlas must exist before AtlasAdd puts the skins' pictures in it, one slot for
            // each skin.
            AtlasCreate(&s_actionAtlas, {256, 16}, UI_CTL_PROGRESS_ACTION_SKINS);
            for (uint32_t i = 0; i < UI_CTL_PROGRESS_ACTION_SKINS; ++i) {
                if (s_actionSources[i].material)
                    AssertFailed("!fillSource->material", __FILE__, __LINE__);
                // The skins' pictures have consecutive file numbers, in the order of the skin
                // numbers.
                const HGrTexture picture =
                    GrTextureCreateFromFile(UiCtlArt::CPath(205419 + i), GR_TEXTURE_BLIT_SOURCE);
                s_actionSources[i] = AtlasAdd(&s_actionAtlas, i, picture, 180, 186);
            }
            // Balanced by ArrowsRelease when the class is unregistered.
            ArrowsAddRef();
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            AtlasRelease(&s_actionAtlas, s_actionSources, UI_CTL_PROGRESS_ACTION_SKINS);
            ArrowsRelease();
            return 0;
        case FRAME_MSG_OPACITY:
            UiCtlInstanceGet<CAction>(hdr)->OnOpacity(*static_cast<const float*>(data));
            return 0;
        case UiCtlProgressMsg::INVALIDATE:
            UiCtlInstanceGet<CAction>(hdr)->Invalidate(Value(data));
            return 0;
        case UI_CTL_PROGRESS_ACTION_MSG_PULSE_0:
        case UI_CTL_PROGRESS_ACTION_MSG_PULSE_1:
            // Gives state 0 or 1, which relies on the two pulse messages having adjacent numbers.
            UiCtlInstanceGet<CAction>(hdr)->Pulse(hdr.msgId - UI_CTL_PROGRESS_ACTION_MSG_PULSE_0);
            return 0;
        case UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN:
            // The bound itself is allowed, as it means no skin.
            if (!(Value(data) <= UI_CTL_PROGRESS_ACTION_SKINS))
                AssertFailed("skin <= UI_CTL_PROGRESS_ACTION_SKINS", __FILE__, __LINE__);
            UiCtlInstanceGet<CAction>(hdr)->SetSkin(Value(data));
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CAction>(hdr, data, out);
}

uint32_t UiCtlProgressColorProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlProgressBarsDetail;
    bool handled = false;
    const uint32_t result = Common<CColor>(hdr, data, out, &handled);
    if (handled)
        return result;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            if (s_colorBase.material)
                AssertFailed("!sm_fillBaseFillSource.material", __FILE__, __LINE__);
            if (s_colorMarker.material)
                AssertFailed("!sm_fillMarkerFillSource.material", __FILE__, __LINE__);
            // Base and marker have the same image geometry, so their leading edges line up when
            // drawn over each other.
            s_colorBase = {ColorMaterial(198581), 0, 0, 1, 1, 16, 16, 6, 5};
            s_colorMarker = {ColorMaterial(198582), 0, 0, 1, 1, 16, 16, 6, 5};
            ArrowsAddRef();
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            CloseMaterial(&s_colorBase.material);
            CloseMaterial(&s_colorMarker.material);
            ArrowsRelease();
            return 0;
        case UiCtlProgressMsg::INVALIDATE:
            // This bar draws no text, so a change of text alone needs no rebuild.
            if (Value(data) & 0x3)
                FrameInvalidateLayers(hdr.frameId, 0x30);
            return 0;
        case UI_CTL_PROGRESS_COLOR_MSG_SET_BORDER:
        case UI_CTL_PROGRESS_COLOR_MSG_SET_FILL: {
            const bool border = hdr.msgId == UI_CTL_PROGRESS_COLOR_MSG_SET_BORDER;
            if (!data)
                AssertFailed(border ? "borderColor" : "fillColor", __FILE__, __LINE__);
            CColor* bar = UiCtlInstanceGet<CColor>(hdr);
            // The colour is copied here, so the sender's variable need not outlive the message.
            bar->SetColor(border ? &bar->m_border : &bar->m_fill, *static_cast<const GrColor*>(data));
            return 0;
        }
        case UI_CTL_PROGRESS_COLOR_MSG_SET_RATE:
            UiCtlInstanceGet<CColor>(hdr)->SetRate(int32_t(Value(data)));
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CColor>(hdr, data, out);
}

uint32_t UiCtlProgressThinProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlProgressBarsDetail;
    bool handled = false;
    const uint32_t result = Common<CThin>(hdr, data, out, &handled);
    if (handled)
        return result;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            if (s_whiteMaterial)
                AssertFailed("!sm_whiteRectangleModel", __FILE__, __LINE__);
            {
                // Argument 26 lets each model's colour tint the white texture.
                const uint32_t row[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
                // One material serves all thin bars; each sets its colours on its own models, so
                // they do not affect one another.
                s_whiteMaterial = FrameRowMaterial(row, 4, 7, 26, 0x30);
            }
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (!s_whiteMaterial)
                AssertFailed("sm_whiteRectangleModel", __FILE__, __LINE__);
            CloseMaterial(&s_whiteMaterial);
            return 0;
        case FRAME_MSG_OPACITY:
            // Arrives here because OnCreate makes the frame exempt from the usual opacity
            // handling.
            UiCtlInstanceGet<CThin>(hdr)->OnOpacity(*static_cast<const float*>(data));
            return 0;
        case UiCtlProgressMsg::INVALIDATE:
            if (Value(data) & 0x3)
                FrameInvalidateLayers(hdr.frameId, 0x3);
            return 0;
        case UI_CTL_PROGRESS_THIN_MSG_FLASH:
            UiCtlInstanceGet<CThin>(hdr)->Flash();
            return 0;
        case UI_CTL_PROGRESS_THIN_MSG_SET_COLOR:
            UiCtlInstanceGet<CThin>(hdr)->SetColor(Value(data));
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CThin>(hdr, data, out);
}
