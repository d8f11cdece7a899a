/*
 * Draws the overlays of a skill image, such as marks, glow, adrenaline fill, duration bar and
 * recharge clock, with one frame procedure for each. A procedure answers its own numbered messages
 * and hands the rest to UiCtlInstance, which runs the matching control class. Image lists belong
 * to the frame class, not to an instance: registration creates them, unregistration closes them,
 * and the instances in between share them. OnContent draws from the state that setters and update
 * steps leave behind. The timing and table arithmetic sits in free functions that know nothing of
 * frames.
 */
#include "Game/Ui/Game/Controls/GmCtlSkImageEffect.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Random.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlProgress.h"
#include "Game/Ui/Game/Controls/GmClock.h"
#include "Game/Ui/UiInput.h"

#include <algorithm>
#include <cmath>

// ---- Arithmetic ----

void GmSkAdrenalineSetTimer(GmSkAdrenalineTimer* t, float seconds) {
    // A time of zero or less is stored as 0, which GmSkAdrenalineStep takes as already over. The
    // fill then stays visible and steady, since only a timer that runs down while stepping hides
    // it.
    t->timer = std::max(seconds, 0.0f);
    // Blinking is confined to the last 4 seconds. With 10 seconds the first toggle waits until the
    // timer is down to 4, with 2 it comes on the first step, and an infinite timer never gets
    // there.
    t->blinkAt = std::min(seconds, 4.0f);
    t->hidden = false;
}

bool GmSkAdrenalineStep(GmSkAdrenalineTimer* t, float elapsed) {
    // The negated test also stops a NaN timer. After expiry, later steps return false here, so the
    // final hiding below is reported just once.
    if (!(t->timer > 0.0f))
        return false;
    t->timer -= elapsed;
    if (t->timer <= 0.0f) {
        t->hidden = true;
        return true;
    }
    if (t->timer > t->blinkAt)
        return false;
    t->hidden = !t->hidden;
    // Toggles come faster as the time runs out: a third of a second at most, 1/16 at least.
    const float step = std::min(std::max(t->timer * 0.125f, 0.0625f), 1.0f / 3.0f);
    // Counted from the present timer and not from the old toggle point, so a long frame gives one
    // toggle and not a burst. At 4 s the next toggle is at about 3.67, at 1 s at 0.875, at 0.25 s
    // at 0.1875. The floor of 0 leaves the end to the expiry branch above.
    t->blinkAt = std::max(t->timer - step, 0.0f);
    return true;
}

// Adds the elapsed time to the phase and moves on by one image once 1/16 s has built up, wrapping
// from 15 to 0. The phase restarts at 0 and drops any excess, so one call never skips an image and
// a full loop takes at least a second.
bool GmSkAnimStep(uint32_t* image, float* phase, float elapsed) {
    *phase += elapsed;
    if (*phase < 0.0625f)
        return false;
    *image = (*image + 1) % 16;
    *phase = 0.0f;
    return true;
}

void GmSkBarTarget(float remaining, float total, uint32_t maximum, uint32_t* value, float* rate) {
    // Infinity is tested first: a duration without end keeps the bar full and still, even with a
    // total of 0. A zero total is caught next, before the division.
    if (std::isinf(remaining) && remaining > 0.0f) {
        *value = maximum;
        *rate = 0.0f;
    } else if (total == 0.0f) {
        *value = 0;
        *rate = 0.0f;
    } else {
        // With 5 s of 20 left and a maximum of 10000 the value is 2500 and the rate -500 a second,
        // so the bar empties just as the time does. The range is checked before the conversion
        // because a float outside the range of uint32_t converts to no defined value.
        const float v = std::floor(remaining / total * float(maximum));
        *value = v <= 0.0f ? 0 : v >= float(maximum) ? maximum : uint32_t(v);
        *rate = -float(maximum) / total;
    }
}

// Centres a bar of 85% of the width: a width of 100 gives 85 at x 7.5. The offset y is 4% of the
// height, rounded down to a whole multiple of the scale, so height 100 at scale 1.5 gives
// floor(2.67) * 1.5 = 3. The scale must not be zero.
void GmSkBarPlace(float width, float height, float scale, float* x, float* y, float* barWidth) {
    *barWidth = width * 0.85f;
    *x = (width - *barWidth) / 2.0f;
    *y = std::floor(height * 0.04f / scale) * scale;
}

float GmSkRechargeElapsed(float remaining, float total) {
    // Equal times start the clock at 0 (so infinite ones never give NaN).
    if (remaining == total)
        return 0.0f;
    // With 3 s of 10 left the clock starts at 7. More time left than the total would give a
    // negative start, so that counts as 0.
    return std::max(total - remaining, 0.0f);
}

// Maps a link to its place in the art, which has another order: link 0 is image 3, link 1 is image
// 0. The 6 that means none is out of range here, so CSkStipulations::OnContent tests for it before
// calling.
uint32_t GmSkProvidedComboImage(uint32_t link) {
    static const uint32_t s_images[6] = {3, 0, 1, 2, 4, 5};
    if (link > 5)
        AssertFailed("No valid case for switch variable '\"\"'", __FILE__, __LINE__);
    return s_images[link];
}

// One entry shorter than the provided table: a required link of 5 asserts.
uint32_t GmSkRequiredComboImage(uint32_t link) {
    static const uint32_t s_images[5] = {3, 0, 1, 2, 4};
    if (link > 4)
        AssertFailed("No valid case for switch variable '\"\"'", __FILE__, __LINE__);
    return s_images[link];
}

// Takes types 0 to 8, the range that GmCtlSkImageWeaponType yields. Its 9 for none has no entry
// and must be filtered out by the caller.
uint32_t GmSkRequiredWeaponImage(uint32_t type) {
    static const uint32_t s_images[9] = {3, 0, 4, 2, 5, 7, 8, 6, 1};
    if (type > 8)
        AssertFailed("No valid case for switch variable '\"\"'", __FILE__, __LINE__);
    return s_images[type];
}

namespace {

using UiCtlArt::CPath;

// ---- Image lists, one per art row ----

struct SkImageListRow {
    uint32_t format;
    uint32_t value;
    uint32_t flags;
    // Size of one cell, while art is the size of the whole sheet. The glow's 64 x 64 cells fill
    // 256 x 256 as four by four, which matches its count of 16; the 21 x 64 weapon strips fit six
    // to a row of 128.
    Coord2u image;
    Coord2u art;
    uint32_t count;
    uint32_t fileId;
};

// Indexes both s_skListRows and s_skLists, so the order must match the rows of the table, with D
// before B. SK_LISTS stays last because it sizes both arrays.
enum SkList : uint32_t {
    SK_LIST_MARK_A,
    SK_LIST_MARK_D,
    SK_LIST_MARK_B,
    SK_LIST_MARK_C,
    SK_LIST_MARK_E,
    SK_LIST_HIGHLIGHT,
    SK_LIST_GLOW,
    SK_LIST_ADRENALINE,
    SK_LIST_DOWNLOAD,
    SK_LIST_PROVIDED,
    SK_LIST_REQUIRED,
    SK_LIST_WEAPON,
    SK_LIST_FAILED,
    SK_LISTS,
};

// Marks A and D show different images of the same art file, yet each has a list of its own, so
// either class can be registered and released without touching the other's.
const SkImageListRow s_skListRows[SK_LISTS] = {
    {0, 7, 0x19A, {32, 32}, {64, 64}, 4, GmSkArt::MARK_AD},
    {0, 7, 0x19A, {32, 32}, {64, 64}, 4, GmSkArt::MARK_AD},
    {2, 7, 0x180, {56, 56}, {64, 64}, 1, GmSkArt::MARK_B},
    {21, 14, 0x100180, {64, 64}, {64, 64}, 1, GmSkArt::MARK_C},
    {2, 7, 0x19A, {56, 56}, {64, 64}, 1, GmSkArt::MARK_E},
    {21, 14, 0x100180, {64, 64}, {64, 64}, 1, GmSkArt::HIGHLIGHT},
    {21, 14, 0x100180, {64, 64}, {256, 256}, 16, GmSkArt::GLOW},
    {15, 13, 0x18A, {64, 64}, {256, 256}, 16, GmSkArt::ADRENALINE},
    {19, 7, 0x19A, {56, 56}, {64, 64}, 1, GmSkArt::DOWNLOAD},
    {0, 7, 0x19A, {32, 32}, {128, 64}, 6, GmSkArt::PROVIDED_COMBO},
    {0, 7, 0x19A, {32, 32}, {128, 64}, 6, GmSkArt::REQUIRED_COMBO},
    {19, 7, 0x19A, {21, 64}, {128, 128}, 9, GmSkArt::REQUIRED_WEAPON},
    {0, 7, 0x19A, {56, 56}, {64, 64}, 1, GmSkArt::REQUIREMENTS_FAILED},
};

// An entry is non-null from its class's registration to its unregistration. The asserts in
// SkListCreate and SkListRelease hold callers to that pairing.
HFrameImageList s_skLists[SK_LISTS];
HFrameImageList s_skVeilList;
uint32_t s_skVeilIndex;

void SkListCreate(uint32_t list) {
    if (s_skLists[list])
        AssertFailed("!sm_imageList", __FILE__, __LINE__);
    const SkImageListRow& r = s_skListRows[list];
    s_skLists[list] =
        FrameImageListCreateFromArt(r.format, r.value, r.flags, r.image, r.art, CPath(r.fileId), r.count);
}

void SkListRelease(uint32_t list) {
    if (!s_skLists[list])
        AssertFailed("sm_imageList", __FILE__, __LINE__);
    FrameImageListClose(s_skLists[list]);
    // Cleared so that the class can be registered again without tripping the assert in
    // SkListCreate.
    s_skLists[list] = nullptr;
}

GrRect ClientRect(const FrameContentParams& p) {
    return p.clientRect;
}

// ---- Single-image effects: marks, highlight ----

class CSkImageEffect : public CCtlInstance {
public:
    // An index into s_skLists, not a handle, so the list is looked up at each draw.
    // TSkMark::OnCreate sets it together with m_image, before any content is drawn.
    uint32_t m_list;
    uint32_t m_image;
    void OnContent(void* data) override {
        const auto& p = *static_cast<const FrameContentParams*>(data);
        // Bit n of layers asks for layer n: 0x1 goes with layer 0 here, as 0x20 goes with layer 5
        // in CSkStipulations.
        if (p.layers & 0x1)
            FrameSetLayerImage(m_frameId, ClientRect(p), s_skLists[m_list], m_image, 0, nullptr);
    }
};

// Fixes list and image at compile time, so each mark is a distinct type for UiCtlInstance and
// needs no create parameter.
template <uint32_t LIST, uint32_t IMAGE>
class TSkMark : public CSkImageEffect {
public:
    void OnCreate(void*) override {
        m_list = LIST;
        m_image = IMAGE;
        // Mark C shows at once, whatever else is pending.
        if (LIST == SK_LIST_MARK_C)
            FrameInvalidateContent(m_frameId);
    }
};

// Class messages end here, as they concern the shared list and not an instance of T. LIST must be
// the list that T draws from, or T would find a null entry.
template <class T, uint32_t LIST>
uint32_t SkListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            SkListCreate(LIST);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            SkListRelease(LIST);
            return 0;
    }
    return UiCtlInstance<T>(hdr, data, out);
}

// ---- Veil ----

class CSkVeil : public CCtlInstance {
public:
    void OnContent(void* data) override {
        const auto& p = *static_cast<const FrameContentParams*>(data);
        if (!(p.layers & 0x1))
            return;
        HGrModel model = nullptr;
        // Passing an address for the model hands back the one just placed, so that it can be
        // tinted. The marks pass null because they draw their image as it is.
        FrameSetLayerImage(m_frameId, ClientRect(p), s_skVeilList, s_skVeilIndex, 0, &model);
        if (model) {
            // Read as ARGB, this is white at about half opacity, 0x80 of 0xFF.
            GrModelSetColor(model, 0x80FFFFFF);
            // The handle obtained above is this method's to close; otherwise each redraw would
            // leave one open.
            HandleClose(reinterpret_cast<HandleRec*>(model));
        }
    }
};

// ---- Glow ----

class CSkGlow : public CCtlInstance {
public:
    uint32_t m_image;
    float m_phase;
    void OnCreate(void*) override {
        // A random image and a random phase below one image's time (at most 1023 / 16384, just
        // under 1/16 s) keep glows that are created together from running in step.
        m_image = RandomUnsigned() % 16;
        m_phase = float(RandomUnsigned() % 1024) / 16384.0f;
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
    }
    void OnUpdate(void* data) override {
        // Redraws only when the image has moved on, which is at most 16 times a second, and not on
        // each update.
        if (GmSkAnimStep(&m_image, &m_phase, static_cast<const FrameUpdateMsg*>(data)->smoothed))
            FrameInvalidateLayers(m_frameId, 0x1);
    }
    void OnContent(void* data) override {
        const auto& p = *static_cast<const FrameContentParams*>(data);
        if (p.layers & 0x1)
            FrameSetLayerImage(m_frameId, ClientRect(p), s_skLists[SK_LIST_GLOW], m_image, 0, nullptr);
    }
};

// ---- Adrenaline ----

class CSkAdrenaline : public CCtlInstance {
public:
    float m_fraction;
    uint32_t m_image;
    float m_phase;
    GmSkAdrenalineTimer m_timer;
    void OnCreate(void*) override {
        m_fraction = 1.0f;
        m_image = RandomUnsigned() % 16;
        m_phase = float(RandomUnsigned() % 1024) / 16384.0f;
        // Infinite time means no blinking, so the fill starts full and steady until messages 86
        // and 87 say otherwise.
        m_timer = {INFINITY, 0.0f, false};
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
    }
    void SetFraction(float fraction) {
        // Clamped before the comparison, so a value past the end, such as 1.2 after 1.0, causes no
        // redraw.
        fraction = std::clamp(fraction, 0.0f, 1.0f);
        if (fraction != m_fraction) {
            m_fraction = fraction;
            FrameInvalidateLayers(m_frameId, 0x1);
        }
    }
    void SetTimer(float seconds) {
        // This makes a hidden fill visible again, so the redraw that follows does not depend on
        // the old state.
        GmSkAdrenalineSetTimer(&m_timer, seconds);
        FrameInvalidateLayers(m_frameId, 0x1);
    }
    void OnUpdate(void* data) override {
        const float elapsed = static_cast<const FrameUpdateMsg*>(data)->smoothed;
        bool changed = GmSkAnimStep(&m_image, &m_phase, elapsed);
        // The step stands left of the || because it must run on each update. On the right it would
        // be skipped whenever the image had changed, and the countdown would lose that time.
        changed = GmSkAdrenalineStep(&m_timer, elapsed) || changed;
        if (changed)
            FrameInvalidateLayers(m_frameId, 0x1);
    }
    void OnContent(void* data) override {
        const auto& p = *static_cast<const FrameContentParams*>(data);
        if (!(p.layers & 0x1))
            return;
        const GrRect r = ClientRect(p);
        Vec2 size{0, 0};
        Vec2 pos{0, 0};
        const HGrMaterial material =
            FrameImageListGetImage(s_skLists[SK_LIST_ADRENALINE], m_image, &size, &pos);
        // The height of the filled part, measured from y0: a rectangle 56 high at fraction 0.25
        // gets 14. While the blink hides the fill this is 0, and the stretched texel row covers
        // the whole rectangle instead.
        const float c = m_timer.hidden ? 0.0f : (r.y1 - r.y0) * m_fraction;
        // The texture height is cut by the same fraction as the rectangle, so a partial fill shows
        // part of the image and not a squashed whole.
        float fillSize[2] = {size.x, size.y * (m_timer.hidden ? 0.0f : m_fraction)};
        float start[2] = {pos.x, pos.y};
        FrameSetLayerModel(m_frameId, {r.x0, r.y0, r.x1, r.y0 + c}, material, fillSize, start, 0, nullptr);
        // The rest shows the image's first texel row, stretched.
        float rowSize[2] = {size.x, 0.0f};
        FrameSetLayerModel(m_frameId, {r.x0, r.y0 + c, r.x1, r.y1}, material, rowSize, start, 0, nullptr);
        // Closed only now because both models above are built from this material.
        HandleCloseSafe(reinterpret_cast<HandleRec*>(material));
    }
};

// ---- Bar ----

class CSkBar : public CCtlInstance {
public:
    // Child frame that draws the bar and runs it down; this class only places it and feeds it
    // values.
    HFrame m_bar;
    void OnCreate(void*) override {
        m_bar = FrameCreate(m_frameId, 256, 0, UiCtlProgressThinProc, nullptr, nullptr);
        FrameSendMsg(m_bar, 90, reinterpret_cast<void*>(uintptr_t(10000)), nullptr);
        FrameSendMsg(m_bar, 88, nullptr, nullptr);
    }
    void OnSize(void* data) override {
        const auto* msg = static_cast<const FrameSizeMsg*>(data);
        const Vec2 size{msg->width, msg->height};
        float x;
        float y;
        float width;
        GmSkBarPlace(size.x, size.y, FrameGetUiScale(), &x, &y, &width);
        // The width is settled first because the height is measured for that width. The y from
        // GmSkBarPlace depends on the frame's size alone, so it is known before the height.
        const Vec2 measured = FrameMeasure(m_bar, Vec2{width, size.y});
        FrameSetRect(m_bar, Vec2{x, y}, Vec2{width, measured.y});
    }
    void SetColor(uint32_t color) {
        FrameSendMsg(m_bar, UI_CTL_PROGRESS_THIN_MSG_SET_COLOR, reinterpret_cast<void*>(uintptr_t(color)),
                     nullptr);
    }
    void SetTimes(const float* times) {
        // Must be read before message 88 overwrites it. The bar drains by itself, so only the bar
        // knows what it shows now. With a maximum of 10000, a bar at 2500 that gets {20, 20} goes
        // to 10000 and flashes; with {2, 20} it drops to 1000 and does not.
        uint32_t current = 0;
        FrameSendMsg(m_bar, 86, nullptr, &current);
        uint32_t maximum = 0;
        FrameSendMsg(m_bar, 87, nullptr, &maximum);
        uint32_t value = 0;
        float rate = 0.0f;
        GmSkBarTarget(times[0], times[1], maximum, &value, &rate);
        // A bar that fills up again flashes, so that a renewed duration catches the eye.
        if (current < value)
            FrameSendMsg(m_bar, UI_CTL_PROGRESS_THIN_MSG_FLASH, nullptr, nullptr);
        FrameSendMsg(m_bar, 88, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
        // The rate is a float and goes by address, whereas the value above travels in the pointer
        // itself.
        FrameSendMsg(m_bar, 89, &rate, nullptr);
    }
};

// ---- Key label ----

class CSkKey : public CCtlInstance {
public:
    // 0 means no key, and then OnContent draws nothing.
    uint32_t m_action;
    void OnCreate(void*) override {
        // Both messages make GmCtlSkImageEffectKeyProc redraw the label, since OnContent looks up
        // the button art afresh each time.
        FrameRegisterMsg(m_frameId, FRAME_MSG_GAMEPAD_MODE);
        FrameRegisterMsg(m_frameId, FRAME_MSG_GAMEPAD_MODIFIER);
    }
    void Set(uint32_t action) {
        // Besides 0, the range is 128 to 297; GM_SK_KEY_TERM itself lies outside.
        if ((action < GM_SK_KEY_FIRST || action >= GM_SK_KEY_TERM) && action)
            AssertFailed("(actionId >= CONST_KEY_FIRST && actionId < CONST_KEY_TERM) || actionId == 0",
                         __FILE__, __LINE__);
        if (action != m_action) {
            m_action = action;
            FrameInvalidateContent(m_frameId);
        }
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        // Asks for 24 x 24 at most and less when less is offered: 20 x 40 yields 20 x 24.
        if (m->result)
            *m->result = Vec2{std::min(m->width, 24.0f), std::min(m->height, 24.0f)};
    }
    void OnContent(void* data) override {
        const auto& p = *static_cast<const FrameContentParams*>(data);
        if (!(p.layers & 0x1) || !m_action)
            return;
        HFrameImageList list = nullptr;
        uint32_t index = 0;
        uint32_t key = 0;
        FrameGamepadBinding binding{};
        uint8_t kind = 0;
        const bool active = UiInputGetActionButtonArt(m_action, &list, &index, &key, &binding, &kind);
        // With no art for the action, both the layer and the opacity are left alone.
        if (!list)
            return;
        FrameSetOpacity(m_frameId, active ? 1.0f : 0.5f);
        FrameSetLayerImage(m_frameId, ClientRect(p), list, index, 0, nullptr);
    }
};

// ---- Download placeholder ----

class CSkDownload : public CCtlInstance {
public:
    // The file whose arrival ends the placeholder. It comes by value in the create parameter and
    // must not be 0.
    uint32_t m_pendingFileId;
    void OnCreate(void* param) override {
        m_pendingFileId = uint32_t(reinterpret_cast<uintptr_t>(param));
        if (!m_pendingFileId)
            AssertFailed("m_pendingFileId", __FILE__, __LINE__);
        FrameSetTimer(m_frameId, 0, 1.0f);
    }
    void OnTimer(void* data) override {
        if (static_cast<const FrameTimerMsg*>(data)->timerId != 0)
            return;
        // Looks again each second. The timer is set anew only while the file is absent, so the
        // polling ends when the fade begins.
        if (ArchiveFileExists(nullptr, m_pendingFileId, 0))
            FrameFadeOpacity(m_frameId, 1.0f, 0.0f, 1.5f, 1);
        else
            FrameSetTimer(m_frameId, 0, 1.0f);
    }
    void OnContent(void* data) override {
        const auto& p = *static_cast<const FrameContentParams*>(data);
        if (p.layers & 0x1)
            FrameSetLayerImage(m_frameId, ClientRect(p), s_skLists[SK_LIST_DOWNLOAD], 0, 0, nullptr);
    }
};

// ---- Recharge ----

class CSkRecharge : public CCtlInstance {
public:
    GmClock* m_clock;
    HGrModel m_model;
    void OnCreate(void*) override {
        // Built with placement new in memory from MemAlloc, which is why OnDestroy calls the
        // destructor and MemFree by hand and not delete.
        m_clock = new (MemAlloc(sizeof(GmClock), 0, __FILE__, __LINE__)) GmClock(0.0f);
        // The unit rectangle only serves until OnContent gives the clock its real size.
        m_model = m_clock->MakeModel(GmClockRect{0.0f, 0.0f, 1.0f, 1.0f});
    }
    void OnDestroy() override {
        // The model is closed before the clock that made it is destroyed.
        HandleClose(reinterpret_cast<HandleRec*>(m_model));
        m_clock->~GmClock();
        MemFree(m_clock);
    }
    // Times of {3, 10} start the clock at 7 of 10. Updates are requested only here and given up
    // when the clock runs out, so an idle clock gets none.
    void Start(const float* times) {
        m_clock->Start(GmSkRechargeElapsed(times[0], times[1]), times[1]);
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
        FrameInvalidateContent(m_frameId);
    }
    void OnUpdate(void* data) override {
        if (m_clock->Advance(static_cast<const FrameUpdateMsg*>(data)->smoothed))
            return;
        // Unregistering comes before the notice, so a Start made by the parent in answer keeps its
        // new registration. With the notice last, no member is touched afterwards should the
        // parent destroy this frame in answer.
        FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE);
        FrameNotify(m_frameId, GM_SK_EFFECT_NOTIFY_DONE, nullptr, nullptr);
    }
    void OnContent(void* data) override {
        const auto& p = *static_cast<const FrameContentParams*>(data);
        if (!(p.layers & 0x1))
            return;
        // The frame system places layer models by translation alone: the fan is built in the
        // client's own units.
        const GrRect r = ClientRect(p);
        m_clock->SetRect(GmClockRect{0.0f, 0.0f, r.x1 - r.x0, r.y1 - r.y0});
        FrameSetLayerModels(m_frameId, 1, &m_model, 0);
    }
};

// ---- Stipulations ----

class CSkStipulations : public CCtlInstance {
public:
    SkillImageStipulationsMsg m_state;
    // Starts without indicators but with the requirements failed, so the failed overlay shows
    // until Set clears it.
    void OnCreate(void*) override { m_state = {6, 6, SKILL_STIPULATIONS_WEAPON_TYPES, 1}; }
    uint32_t Set(const SkillImageStipulationsMsg& msg) {
        // A type of 9 passes because it means none. The combo links are checked later, by the
        // image functions that OnContent calls.
        if (msg.requiredWeaponType > SKILL_STIPULATIONS_WEAPON_TYPES)
            AssertFailed("requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES", __FILE__, __LINE__);
        // An equal message returns 0 and causes no redraw; message 87 passes that result on to its
        // sender.
        if (msg.providedComboLink == m_state.providedComboLink &&
            msg.requiredComboLink == m_state.requiredComboLink &&
            msg.requiredWeaponType == m_state.requiredWeaponType &&
            msg.requirementsFailed == m_state.requirementsFailed)
            return 0;
        m_state = msg;
        FrameInvalidateContent(m_frameId);
        return 1;
    }
    void OnContent(void* data) override {
        const auto& p = *static_cast<const FrameContentParams*>(data);
        const GrRect r = ClientRect(p);
        if (!(r.x0 <= r.x1 && r.y0 <= r.y1))
            AssertFailed("MathRectIsValid(rect)", __FILE__, __LINE__);
        const float w = r.x1 - r.x0;
        const float h = r.y1 - r.y0;
        // The failed overlay uses layer 0 and the indicators layer 5, so either can be redrawn
        // without the other.
        if ((p.layers & 0x1) && m_state.requirementsFailed)
            FrameSetLayerImage(m_frameId, r, s_skLists[SK_LIST_FAILED], 0, 0, nullptr);
        if (!(p.layers & 0x20))
            return;
        // In a 56 x 56 client this is a 32 x 32 square at the x1, y1 corner, which is the cell
        // size of the art, so it is drawn one to one.
        if (m_state.providedComboLink != 6)
            FrameSetLayerImage(m_frameId, {r.x1 - w * 4 / 7, r.y1 - h * 4 / 7, r.x1, r.y1},
                               s_skLists[SK_LIST_PROVIDED], GmSkProvidedComboImage(m_state.providedComboLink),
                               5, nullptr);
        // A weapon requirement displaces the required link, as both would start at x 0. In a 56 x
        // 56 client the strip measures 21 x 64, its size in the art, and so reaches 8 units beyond
        // the y0 edge.
        if (m_state.requiredWeaponType != SKILL_STIPULATIONS_WEAPON_TYPES)
            FrameSetLayerImage(m_frameId, {0.0f, r.y1 - h * 8 / 7, w * 0.375f, r.y1},
                               s_skLists[SK_LIST_WEAPON], GmSkRequiredWeaponImage(m_state.requiredWeaponType),
                               5, nullptr);
        else if (m_state.requiredComboLink != 6)
            FrameSetLayerImage(m_frameId, {0.0f, r.y1 - h * 4 / 7, w * 4 / 7, r.y1},
                               s_skLists[SK_LIST_REQUIRED], GmSkRequiredComboImage(m_state.requiredComboLink),
                               5, nullptr);
    }
};

// For messages that carry a number in the data pointer itself and not an address; only the low 32
// bits are kept.
uint32_t SkValue(void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}

}  // namespace

uint32_t GmCtlSkImageEffectMarkAProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Image 3 of the art that mark D also uses; D takes image 1.
    return SkListProc<TSkMark<SK_LIST_MARK_A, 3>, SK_LIST_MARK_A>(hdr, data, out);
}
uint32_t GmCtlSkImageEffectMarkBProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return SkListProc<TSkMark<SK_LIST_MARK_B, 0>, SK_LIST_MARK_B>(hdr, data, out);
}
uint32_t GmCtlSkImageEffectMarkCProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return SkListProc<TSkMark<SK_LIST_MARK_C, 0>, SK_LIST_MARK_C>(hdr, data, out);
}
uint32_t GmCtlSkImageEffectMarkDProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return SkListProc<TSkMark<SK_LIST_MARK_D, 1>, SK_LIST_MARK_D>(hdr, data, out);
}
uint32_t GmCtlSkImageEffectMarkEProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return SkListProc<TSkMark<SK_LIST_MARK_E, 0>, SK_LIST_MARK_E>(hdr, data, out);
}
uint32_t GmCtlSkImageEffectHighlightProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return SkListProc<TSkMark<SK_LIST_HIGHLIGHT, 0>, SK_LIST_HIGHLIGHT>(hdr, data, out);
}
uint32_t GmCtlSkImageEffectGlowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return SkListProc<CSkGlow, SK_LIST_GLOW>(hdr, data, out);
}
uint32_t GmCtlSkImageEffectDownloadProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return SkListProc<CSkDownload, SK_LIST_DOWNLOAD>(hdr, data, out);
}

uint32_t GmCtlSkImageEffectVeilProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER: {
            if (s_skVeilList)
                AssertFailed("!sm_imageList", __FILE__, __LINE__);
            // A list with one slot, filled by hand from a texture loaded here, unlike the lists
            // built from s_skListRows.
            s_skVeilList = FrameImageListCreate(15, 7, 0x19A, {56, 56}, 1);
            s_skVeilIndex = FrameImageListAllocIndex(s_skVeilList);
            const HGrTexture texture = GrTextureCreateFromFile(CPath(GmSkArt::VEIL), 0x10);
            FrameImageListSetImage(s_skVeilList, s_skVeilIndex, texture, Coord2u{0, 0}, 0, 0);
            // The local handle has served its purpose once the image is in the list.
            GrTextureClose(texture);
            return 0;
        }
        case FRAME_MSG_CLASS_UNREGISTER:
            if (!s_skVeilList)
                AssertFailed("sm_imageList", __FILE__, __LINE__);
            FrameImageListClose(s_skVeilList);
            // The index needs no reset: it is read only together with the list, and the next
            // registration allocates a new one.
            s_skVeilList = nullptr;
            return 0;
    }
    return UiCtlInstance<CSkVeil>(hdr, data, out);
}

uint32_t GmCtlSkImageEffectAdrenalineProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        // Both settings arrive as the address of a float. Other messages, class registration
        // included, go on to SkListProc.
        case 86:
            UiCtlInstanceGet<CSkAdrenaline>(hdr)->SetFraction(*static_cast<const float*>(data));
            return 0;
        case 87:
            UiCtlInstanceGet<CSkAdrenaline>(hdr)->SetTimer(*static_cast<const float*>(data));
            return 0;
    }
    return SkListProc<CSkAdrenaline, SK_LIST_ADRENALINE>(hdr, data, out);
}

uint32_t GmCtlSkImageEffectBarProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        // These numbers are this frame's own. The child progress bar gives 86 and 87 another
        // meaning, answering with its value and maximum in CSkBar::SetTimes.
        case 86:
            UiCtlInstanceGet<CSkBar>(hdr)->SetColor(SkValue(data));
            return 0;
        case 87:
            UiCtlInstanceGet<CSkBar>(hdr)->SetTimes(static_cast<const float*>(data));
            return 0;
    }
    return UiCtlInstance<CSkBar>(hdr, data, out);
}

uint32_t GmCtlSkImageEffectKeyProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case 86:
            UiCtlInstanceGet<CSkKey>(hdr)->Set(SkValue(data));
            return 0;
        case FRAME_MSG_GAMEPAD_MODE:
        case FRAME_MSG_GAMEPAD_MODIFIER:
            // A redraw needs a non-zero parameter and an action to show. Ending with break and not
            // return lets UiCtlInstance see the message too.
            if (*hdr.param && UiCtlInstanceGet<CSkKey>(hdr)->m_action)
                FrameInvalidateLayers(hdr.frameId, 0x1);
            break;
    }
    return UiCtlInstance<CSkKey>(hdr, data, out);
}

uint32_t GmCtlSkImageEffectRechargeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == 86) {
        UiCtlInstanceGet<CSkRecharge>(hdr)->Start(static_cast<const float*>(data));
        return 0;
    }
    return UiCtlInstance<CSkRecharge>(hdr, data, out);
}

uint32_t GmCtlSkImageEffectStipulationsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            // This class draws from four lists, so they are created and closed together here;
            // SkListProc can look after only one.
            SkListCreate(SK_LIST_PROVIDED);
            SkListCreate(SK_LIST_REQUIRED);
            SkListCreate(SK_LIST_WEAPON);
            SkListCreate(SK_LIST_FAILED);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            SkListRelease(SK_LIST_PROVIDED);
            SkListRelease(SK_LIST_REQUIRED);
            SkListRelease(SK_LIST_WEAPON);
            SkListRelease(SK_LIST_FAILED);
            return 0;
        case 86:
            // The out pointer is required for this query but optional for message 87, where it
            // receives whether the state changed.
            if (!out)
                AssertFailed("requirementsFailed", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CSkStipulations>(hdr)->m_state.requirementsFailed;
            return 0;
        case 87: {
            const uint32_t changed = UiCtlInstanceGet<CSkStipulations>(hdr)->Set(
                *static_cast<const SkillImageStipulationsMsg*>(data));
            if (out)
                *static_cast<uint32_t*>(out) = changed;
            return 0;
        }
    }
    return UiCtlInstance<CSkStipulations>(hdr, data, out);
}
