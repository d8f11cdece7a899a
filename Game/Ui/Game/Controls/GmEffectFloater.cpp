// The effect floater and the upkeep tooltip.
#include "Game/Ui/Game/Controls/GmEffectFloater.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The same layer that GmEffectFloaterProc tests for as a mask: 0x20 is 1 << 5. Change both
// together.
constexpr uint32_t FLOATER_LAYER = 5;
constexpr TextId TEXT_NOT_A_CHARACTER = 704;
constexpr TextId TEXT_UPKEEP_NOTE = 1114;

// Maps a segment's progress t, from 0 to 1, to the share of the way travelled between its two
// keys. Halfway through, kind 1 gives 0.5, kind 2 starts slowly and gives 0.125, and kind 3 starts
// fast and gives about 0.79.
float FloaterCurve(uint32_t kind, float t) {
    switch (kind) {
        case 1:
            return t;
        case 2:
            return t * t * t;
        case 3:
            return std::pow(t, 0.33333334f);
        // Any other kind makes a step: the earlier key's value holds until the later key's time is
        // reached, then the value jumps.
        default:
            return 0.0f;
    }
}

// A track with absolute key times; a point track keeps x in value and y beside it.
struct FloaterTrack {
    // Never descending as long as the delays are not negative; the binary search in At depends on
    // that order. The four vectors run in parallel, one entry per key.
    std::vector<float> times;
    // The curve of the segment that ends at this key, not of the one that starts there. Entry 0 is
    // therefore never read.
    std::vector<uint32_t> kinds;
    std::vector<float> xs;
    std::vector<float> ys;

    float Length() const { return times.empty() ? 0.0f : times.back(); }
    // The segment at a time: the index of the first key after it (times.size() when past the end)
    // and the curve's fraction.
    void At(float time, float* x, float* y) const {
        // The search finds the first key strictly later than the time, so a time equal to a key's
        // yields that key's own value. Where several keys share a time, the last of them wins.
        const size_t b = size_t(std::upper_bound(times.begin(), times.end(), time) - times.begin());
        // At or past the last key the value stays put, which lets a short track hold its end value
        // while a longer one still runs. The track must have at least one key.
        if (b >= times.size()) {
            *x = xs.back();
            *y = ys.back();
            return;
        }
        // Prepared tracks start at time 0, so only a negative time gets here.
        if (b == 0) {
            *x = xs.front();
            *y = ys.front();
            return;
        }
        const size_t a = b - 1;
        // The divisor cannot be zero, because times[a] <= time < times[b]. With value 0 at time 0
        // and value 10 at time 2 under kind 2, time 1 gives t = 0.5, f = 0.125 and a value of
        // 1.25.
        const float t = (time - times[a]) / (times[b] - times[a]);
        const float f = FloaterCurve(kinds[b], t);
        *x = xs[a] + (xs[b] - xs[a]) * f;
        *y = ys[a] + (ys[b] - ys[a]) * f;
    }
};

// Turns keys with relative delays into a track with absolute times. The accessors x and y let one
// template serve both value keys and point keys; a value key passes a y that returns 0.
template <class K, class X, class Y>
FloaterTrack FloaterPrepare(const K* keys, uint32_t count, X x, Y y) {
    if (!keys || !count)
        AssertFailed("track && keys", __FILE__, __LINE__);
    FloaterTrack track;
    float time = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The first key sits at time 0 whatever its delay says. Delays of 5, 0.5 and 0.25 give the
        // times 0, 0.5 and 0.75.
        if (i)
            time += keys[i].delay;
        track.times.push_back(time);
        track.kinds.push_back(i ? keys[i].kind : 0);
        track.xs.push_back(x(keys[i]));
        track.ys.push_back(y(keys[i]));
    }
    return track;
}

// The state of one floater. The tracks stay fixed after creation, while time advances and the
// "Now" fields cache the tracks' values at that time for drawing and for state queries.
struct GmEffectFloaterObj {
    HFrame frame;
    // The floater's own handle, duplicated in FloaterCreate and closed when the frame is
    // destroyed.
    HGrMaterial material;
    GrRect rect;
    float width, height;
    float time;
    float duration;
    FloaterTrack opacity, offset, scale;
    float opacityNow, xNow, yNow, scaleNow;

    // Must run after each change of time, since FloaterBuild and the state message read only the
    // cached values.
    void Evaluate() {
        float unused;
        opacity.At(time, &opacityNow, &unused);
        offset.At(time, &xNow, &yNow);
        scale.At(time, &scaleNow, &unused);
    }
};

void FloaterCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* create = static_cast<const EffectFloaterCreate*>(data ? *static_cast<void**>(data) : nullptr);
    if (!create)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    auto* obj = GmCtlObjNew<GmEffectFloaterObj>(hdr, "!obj");
    obj->frame = hdr.frameId;
    // The duplicate keeps the floater independent of the creator's handle. A null material is
    // stored as null, and the destroy branch then has nothing to close.
    obj->material =
        create->material
            ? reinterpret_cast<HGrMaterial>(HandleDuplicate(reinterpret_cast<HandleRec*>(create->material)))
            : nullptr;
    obj->rect = create->rect;
    obj->width = create->width;
    obj->height = create->height;
    obj->time = obj->duration = 0;
    FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
    FrameRegisterMsg(hdr.frameId, FRAME_MSG_UPDATE);
    auto value = [](const FloaterKey& k) { return k.value; };
    auto none = [](const FloaterKey&) { return 0.0f; };
    // The keys are copied into the tracks, so the creator's arrays are not needed once creation is
    // over.
    obj->opacity = FloaterPrepare(create->opacityKeys, create->opacityCount, value, none);
    obj->offset = FloaterPrepare(
        create->offsetKeys, create->offsetCount, [](const FloaterPointKey& k) { return k.x; },
        [](const FloaterPointKey& k) { return k.y; });
    obj->scale = FloaterPrepare(create->scaleKeys, create->scaleCount, value, none);
    // The longest track decides when the floater ends.
    for (const FloaterTrack* track : {&obj->opacity, &obj->offset, &obj->scale})
        obj->duration = std::max(obj->duration, track->Length());
    // Gives the cached values their time 0 state, so a draw or a query before the first update
    // finds them set.
    obj->Evaluate();
}

// Advances the floater by one update. Time is clamped to the duration, so the final state is
// exactly that of the last keys however long the step was. If each track has a single key, the
// duration is 0 and the first update already ends it.
void FloaterStep(GmEffectFloaterObj* obj, float seconds) {
    obj->time += seconds;
    const bool ended = obj->time >= obj->duration;
    if (ended)
        obj->time = obj->duration;
    obj->Evaluate();
    FrameInvalidateContent(obj->frame);
    // Updates stop before the notification goes out, and obj is not touched after it. Keep the
    // notification last, as its receiver may react by removing the floater.
    if (ended) {
        FrameUnregisterMsg(obj->frame, FRAME_MSG_UPDATE);
        FrameNotify(obj->frame, GM_EFFECT_FLOATER_NOTIFY_ENDED, nullptr, nullptr);
    }
}

void FloaterBuild(const GmEffectFloaterObj* obj) {
    if (!obj->material)
        AssertFailed("m_image.model", __FILE__, __LINE__);
    const GrRect& r = obj->rect;
    // Equal edges pass. Because the test is a negated comparison, a NaN edge fails it too.
    if (!(r.x0 <= r.x1 && r.y0 <= r.y1))
        AssertFailed("MathRectIsValid(rect)", __FILE__, __LINE__);
    float w = obj->scaleNow * obj->width, h = obj->scaleNow * obj->height;
    float x = obj->xNow, y = obj->yNow;
    // In this style, position and size are fractions of the parent's size, or of the screen's when
    // there is no parent. In a parent 800 wide, x 0.5, width 0.1 and scale 1.5 give a quad 120
    // wide centred on 400, from 340 to 460.
    if (FrameTestStyles(obj->frame, GM_EFFECT_FLOATER_STYLE_FRACTIONS)) {
        Vec2 parent = FrameGetScreenRect();
        if (const HFrame up = FrameGetParent(obj->frame))
            FrameGetGeometry(up, nullptr, &parent, nullptr, nullptr);
        w *= parent.x;
        h *= parent.y;
        x *= parent.x;
        y *= parent.y;
    }
    // The picture's rectangle, centred on the position, covers the size; frame models are placed by
    // translation, so the size goes into the quad itself.
    const HGrModel model = FrameModelRect({x - w / 2, y - h / 2, x + w / 2, y + h / 2}, {r.x0, r.y0},
                                          {r.x1, r.y1}, obj->material);
    if (!model)
        return;
    // Keys may lie outside 0 to 1; the clamp keeps the conversion to an unsigned alpha in range.
    // An opacity of 0.5 becomes 127.5 and rounds to 128.
    const float alpha = std::clamp(obj->opacityNow, 0.0f, 1.0f) * 255.0f;
    FrameGetModelOps().setAlpha(model, uint32_t(std::lround(alpha)));
    FrameContentAddModels(obj->frame, 1, &model, FLOATER_LAYER, true);
}

// ---- Upkeep tooltip ----

void UpkeepPlace(HFrame frame, float w, float h, bool measure, Vec2* total) {
    // One rectangle is passed by pointer through all the calls, so whatever a call changes in it
    // applies to the next child.
    Rect margins = {0, 0, w, h};
    for (uint32_t code :
         {GM_UPKEEP_INFO_CHILD_SKILL, GM_UPKEEP_INFO_CHILD_AGENT, GM_UPKEEP_INFO_CHILD_NOTE}) {
        const HFrame child = FrameGetChild(frame, code);
        if (!child)
            continue;
        FrameMarginsParams params = {};
        if (measure) {
            Vec2 used = {0, 0};
            FramePlaceInMarginsEx(child, 0x114, &margins, &used, &params);
            // Lines stack: the widest sets the width and the heights add up. Lines of 80 by 20,
            // 120 by 16 and 100 by 16 need 120 by 52.
            total->x = std::max(total->x, used.x);
            total->y += used.y;
        } else {
            FramePlaceInMargins(child, 0x114, &margins, &params);
        }
    }
}

// Creates the three text children that UpkeepPlace later looks up by the same codes.
void UpkeepCreate(HFrame frame, void* data) {
    const auto* create = static_cast<const UpkeepInfoCreate*>(data ? *static_cast<void**>(data) : nullptr);
    if (!create)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    // Shared by the encoded lines, so each text is handed to its control before the next one is
    // encoded.
    TArray<char16_t> buffer;
    const ConstSkill* skill = ConstSkillGet(create->skillId);
    const struct {
        uint32_t code;
        const char16_t* text;
        GrColor colour;
    } lines[] = {
        {GM_UPKEEP_INFO_CHILD_SKILL, nullptr, 0xFFFFFF80},
        {GM_UPKEEP_INFO_CHILD_AGENT, nullptr, 0xFFFFFFFF},
        {GM_UPKEEP_INFO_CHILD_NOTE, nullptr, 0xFFFFFFFF},
    };
    for (const auto& line : lines) {
        const HFrame text = FrameCreate(frame, 0x300, line.code, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(text, 0);
        // The colour travels as the pointer's value, not as an address.
        FrameSendMsg(text, 90, reinterpret_cast<void*>(uintptr_t(line.colour)), nullptr);
        const char16_t* coded = nullptr;
        if (line.code == GM_UPKEEP_INFO_CHILD_SKILL)
            coded = skill ? TextEncodeIdToBuffer(&buffer, skill->name) : TextEncodeIdToBuffer(&buffer, 1);
        else if (line.code == GM_UPKEEP_INFO_CHILD_AGENT)
            coded =
                AvGetType(create->agentId) == AV_VIEW_CHAR ? CharCliAgentGetName(create->agentId) : nullptr;
        // Covers both an agent that is not a character and a character for which no name came
        // back.
        if (!coded && line.code == GM_UPKEEP_INFO_CHILD_AGENT)
            coded = TextEncodeIdToBuffer(&buffer, TEXT_NOT_A_CHARACTER);
        if (line.code == GM_UPKEEP_INFO_CHILD_NOTE)
            coded = TextEncodeIdToBuffer(&buffer, TEXT_UPKEEP_NOTE);
        CtlTextSetCodedText(text, coded);
    }
    FrameSetMouseFlags(frame, 0, 0xFFFFFFFFu);
}

}  // namespace

// Evaluates keys without a frame, through the same preparation and lookup as a live floater, so
// the results match. The track is rebuilt on each call.
float GmEffectFloaterValue(const FloaterKey* keys, uint32_t count, float time) {
    const FloaterTrack track = FloaterPrepare(
        keys, count, [](const FloaterKey& k) { return k.value; }, [](const FloaterKey&) { return 0.0f; });
    float x, y;
    track.At(time, &x, &y);
    return x;
}

// The sum of all delays but the first key's.
float GmEffectFloaterLength(const FloaterKey* keys, uint32_t count) {
    return FloaterPrepare(
               keys, count, [](const FloaterKey& k) { return k.value; },
               [](const FloaterKey&) { return 0.0f; })
        .Length();
}

// The state is cleared first, so a frame that does not answer the message leaves zeros and a false
// result.
bool GmEffectFloaterGetState(HFrame floater, GmEffectFloaterState* out) {
    *out = {};
    return FrameSendMsg(floater, GM_EFFECT_FLOATER_MSG_STATE, nullptr, out) != 0;
}

// Creation and destruction go on to the default procedure after their own work, while update,
// state and content messages end here.
uint32_t GmEffectFloaterProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            FloaterCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY: {
            auto* obj = static_cast<GmEffectFloaterObj*>(*hdr.param);
            if (!obj)
                AssertFailed("obj", __FILE__, __LINE__);
            // Has to come before the object is freed, because the handle is read from it.
            if (obj->material)
                HandleClose(reinterpret_cast<HandleRec*>(obj->material));
            GmCtlObjFree<GmEffectFloaterObj>(hdr);
            break;
        }
        case FRAME_MSG_UPDATE:
            // An update without data counts as zero seconds.
            FloaterStep(GmCtlObjOf<GmEffectFloaterObj>(hdr),
                        data ? static_cast<const FrameUpdateMsg*>(data)->smoothed : 0.0f);
            return 0;
        case GM_EFFECT_FLOATER_MSG_STATE: {
            const GmEffectFloaterObj* obj = GmCtlObjOf<GmEffectFloaterObj>(hdr);
            *static_cast<GmEffectFloaterState*>(out) = {obj->time, obj->duration, obj->opacityNow,
                                                        obj->xNow, obj->yNow,     obj->scaleNow};
            // The non-zero answer is what GmEffectFloaterGetState reports as success.
            return 1;
        }
        case FRAME_MSG_BUILD_CONTENT:
            if (static_cast<const FrameContentParams*>(data)->layers & 0x20)
                FloaterBuild(GmCtlObjOf<GmEffectFloaterObj>(hdr));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Builds the upkeep tooltip on the general tip procedure, set as its base when the class is
// created, and adds the three lines with their layout.
uint32_t GmUpkeepInfoProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            create->baseProc = UiCtlTipProc;
            // Added with an or, so flags already present are kept.
            create->baseFlags |= 0x20;
            break;
        }
        case FRAME_MSG_CREATE:
            UpkeepCreate(hdr.frameId, data);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            UpkeepPlace(hdr.frameId, size->width, size->height, false, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            // Starts at zero because UpkeepPlace accumulates into it.
            Vec2 total = {0, 0};
            UpkeepPlace(hdr.frameId, msg->width, msg->height, true, &total);
            *msg->result = total;
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
