// The height page: a vertical slider that stands beside the creation model from its feet to the top
// of its head and follows it on the screen. Small motions of the model leave the slider where it
// is, so it does not tremble with the model's idle animation; a model off the screen fades it out.
#include "Game/Ui/Game/CharCreate/CharCreate.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/CharCreate/CrAppearance.h"
#include "Game/Ui/Pregame/UiPregame.h"

#include <cmath>

namespace CrBodyScaleDetail {

constexpr uint32_t CHILD_LABEL = 0;
constexpr uint32_t CHILD_SLIDER = 1;
constexpr uint32_t CHILD_MARKER = 2;
// The slider's set-value message and the page's PAGE_TRACK_MODEL share the number 87. They don't
// collide because one is sent to the slider child and the other to the page.
constexpr uint32_t SLIDER_SET_VALUE = 87;
constexpr uint32_t SLIDER_METRICS = 89;
constexpr uint32_t PAGE_TRACK_MODEL = 87;
constexpr uint32_t HEIGHT_SOUND = 175332;
constexpr uint32_t TRACK_ART = 164459;
constexpr uint32_t STRIP_ART = 164461;
constexpr uint32_t MARKER_ART = 164463;
constexpr float FADE_SECONDS = 1.0f;

// Widens the word's four-bit height to a signed value: the shift left drops the higher bits and
// the arithmetic shift right repeats bit 3. So 7 stays 7, 8 becomes -8 and 15 becomes -1.
int32_t SignedHeight(uint32_t value) {
    return int32_t(value << 28) >> 28;
}

char16_t* Path(uint32_t fileId, char16_t (&path)[3]) {
    MakeArchiveFilePath(fileId, path);
    return path;
}

HGrModel TrackModel(const GrRect& r) {
    FrameModelGeometry geometry;
    CrBodyScaleTrackGeometry(r, &geometry);
    char16_t path[3];
    // The model takes the material's reference.
    return FrameModelFromGeometry(geometry, FrameModelMaterial(Path(TRACK_ART, path), 7, 2048));
}

// Builds on CtlSliderProc, forces the vertical style and draws its own track. The track is rebuilt
// whenever the frame asks for its parts, and a copy then goes to the page.
uint32_t CrScaleSliderProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            create->baseProc = CtlSliderProc;
            *create->styles |= CTL_SLIDER_STYLE_VERTICAL;
            return 0;
        }
        case SLIDER_METRICS:
            if (out) {
                // The third metric is half the screen width, the same width that OnSize gives the
                // page and Place gives the slider.
                const Vec2 screen = FrameGetScreenRect();
                *static_cast<CtlSliderMetrics*>(out) = {16, 32, screen.x / 2};
            }
            return 0;
        case FRAME_MSG_ADD: {
            auto* add = static_cast<FrameAddMsg*>(data);
            // Part kind 2 gets the wide track model; other kinds keep the default drawing.
            if (add->kind != 2)
                break;
            const HGrModel model = TrackModel(add->rect);
            // A caller that asked for the handle gets it here, and the last argument of
            // FrameContentAddModels below is then false.
            if (add->model)
                *add->model = model;
            if (model) {
                // The page keeps its own hold for the shimmer.
                HGrModel copy = FrameGetModelOps().duplicate(model);
                // SetTrack on the page takes over the copy and closes it later, so it must be a
                // handle of its own and not the one added to the content.
                FrameSendMsg(FrameGetParent(hdr.frameId), PAGE_TRACK_MODEL, copy, nullptr);
                FrameContentAddModels(hdr.frameId, 1, &model, add->layer, add->model == nullptr);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t CrSliderMarkerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* p = static_cast<const FrameContentParams*>(data);
            if (p->layers & 1)
                UiCtlArt::Grid(hdr.frameId, {0, 0, p->width, p->height}, MARKER_ART, 32, 32, 0);
            return 0;
        }
        case FRAME_MSG_GET_CLIENT_RECT:
            if (out)
                *static_cast<FrameInsets*>(out) = {1, 3, 1, 3};
            return 0;
        case FRAME_MSG_HIT_TEST:
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Keeps the slider beside the model. OnPrepare asks the scene for the model's vertical band,
// CrBodyScaleFollow decides whether the change matters, and Place moves or fades the children. The
// height itself lives in the context's appearance word; the slider shows it and writes it back
// through OnNotify.
class CCrBodyScale : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        if (!createParam)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        m_context = static_cast<CrContext*>(createParam);
        const HFrame label =
            FrameCreate(m_frameId, 0x24000, CHILD_LABEL, UiCtlTipTextProc, nullptr, u"Label");
        CtlTextSetCodedText(label, TextEncodeId(418));
        FrameSetTextStyle(label, 8);
        CtlMsgSend90(label, CR_PICK_LABEL_COLOR);
        FrameSendMsg(label, 91, reinterpret_cast<void*>(uintptr_t(16)), nullptr);
        FrameSetMouseFlags(label, 0, ~0u);
        // These are the limits of a signed four-bit number, so each slider value fits the height
        // field.
        CtlSliderRange range = {-8, 7};
        FrameCreate(m_frameId, 0, CHILD_SLIDER, CrScaleSliderProc, &range, u"ScaleSlider");
        const HFrame marker =
            FrameCreate(m_frameId, 0, CHILD_MARKER, CrSliderMarkerProc, nullptr, u"SliderMarker");
        FrameSetMouseFlags(marker, 0, ~0u);
        // Needs both the stored context and the slider child, so it comes after their creation.
        RefreshValue();
        FrameApplyForm(m_frameId, u"CharCreate-AppearanceBodyScale");
        // FRAME_MSG_PREPARE drives OnPrepare; the three change messages reach RefreshValue through
        // CrBodyScaleProc. The cast gives the braced list one element type, which the loop needs.
        for (uint32_t id : {uint32_t(FRAME_MSG_PREPARE), CR_MSG_APPEARANCE_CHANGED, CR_MSG_SEX_CHANGED,
                            CR_MSG_PROFESSION_CHANGED})
            FrameRegisterMsg(m_frameId, id);
    }
    void OnDestroy() override { SetTrack(nullptr); }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameNotifyData*>(data);
        if (notify.childCode != CHILD_SLIDER ||
            (notify.notifyId != CTL_SLIDER_NOTIFY_CHANGED && notify.notifyId != CTL_SLIDER_NOTIFY_RELEASED))
            return;
        const int32_t value = int32_t(intptr_t(notify.data));
        // The mask turns the signed value into the stored field: -3 becomes 13, and SignedHeight
        // later reads 13 as -3. SetProperty takes a height as it is, without a table lookup.
        m_context->SetProperty(CHAR_APPEARANCE_HEIGHT, uint32_t(value) & 0xF);
        CrPlaySound(HEIGHT_SOUND);
    }
    void OnSize(void*) override {
        // After a resize the next band is compared with 1, not with the place computed for the old
        // screen.
        m_lastB = m_lastT = 1;
        const Vec2 screen = FrameGetScreenRect();
        // The page covers the right half of the screen: at 1600 by 900 it starts at x 800 and is
        // 800 wide.
        FrameSetRect(m_frameId, {screen.x / 2, 0}, {screen.x / 2, screen.y});
    }
    void OnShow(void* data) override {
        if (data)
            FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, 4);
    }
    void OnContent(void* data) override {
        const auto* p = static_cast<const FrameContentParams*>(data);
        if (!(p->layers & 1))
            return;
        const Vec2 screen = FrameGetScreenRect();
        char16_t path[3];
        HGrModel strip = FrameModelRect({p->width - 16, 0, p->width, screen.y}, {0, 0.693359375f}, {1, 0},
                                        FrameModelMaterial(Path(STRIP_ART, path), 7, 0));
        if (strip)
            FrameContentAddModels(m_frameId, 1, &strip, 0, true);
    }
    // Takes the elapsed seconds through data, with null counted as 0. A model that is away leaves
    // m_lastT alone; when it comes back, the faded slider's opacity below 0.2 is enough to have it
    // placed again.
    void OnPrepare(void* data) override {
        const float elapsed = data ? *static_cast<const float*>(data) : 0.0f;
        float b = 0, t = 0;
        Anchor(&b, &t);
        switch (CrBodyScaleFollow(b, t, m_lastT, FrameGetOpacity(Child(CHILD_SLIDER)))) {
            case CR_BODY_SCALE_AWAY:
                RefreshValue();
                Place();
                break;
            case CR_BODY_SCALE_MOVED:
                m_lastB = b;
                m_lastT = t;
                Place();
                break;
            default:
                break;
        }
        m_time += elapsed;
        if (m_track) {
            const Vec3 shimmer = {CrBodyScaleShimmer(m_time), 0, 0};
            // The texture matrix is built on a pushed level and popped afterwards, so other
            // drawing keeps its own. Identity comes first, so that the shimmer is the whole
            // transform and does not add to what was there.
            GrTransformPush(GR_TRANSFORM_TEXTURE);
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, &shimmer);
            GrModelSetTextureTransform(m_track, 0);
            GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        }
    }
    void OnMessage(uint32_t msgId, void* data) {
        if (msgId == PAGE_TRACK_MODEL)
            SetTrack(static_cast<HGrModel>(data));
        else
            RefreshValue();
    }

private:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // Both ends stay 0 when there is no scene frame, which CrBodyScaleFollow and Place read as no
    // model to follow.
    void Anchor(float* b, float* t) const {
        float band[2] = {0, 0};
        if (const HFrame scene = m_context->GetSceneFrame())
            FrameSendMsg(scene, UI_PREGAME_MSG_CREATION_BAND, nullptr, band);
        *b = band[0];
        *t = band[1];
    }
    void RefreshValue() {
        const int32_t height =
            SignedHeight(CharCliAppearanceGet(CHAR_APPEARANCE_HEIGHT, m_context->GetAppearance()));
        // The signed height travels inside the pointer value; going through intptr_t keeps its
        // sign on 64-bit builds. OnNotify unpacks it the same way.
        FrameSendMsg(Child(CHILD_SLIDER), SLIDER_SET_VALUE, reinterpret_cast<void*>(intptr_t(height)),
                     nullptr);
    }
    // Takes ownership of the model and closes the one held before; null just lets go. The held
    // handle must not be passed in again, since it is closed first.
    void SetTrack(HGrModel model) {
        if (m_track)
            FrameGetModelOps().close(m_track);
        m_track = model;
    }
    void Place() {
        float b = 0, t = 0;
        Anchor(&b, &t);
        const HFrame slider = Child(CHILD_SLIDER);
        // The same test as in CrBodyScaleFollow; the two must stay alike, or a model reported as
        // away would still be placed. The slider fades out where it stands, without being moved.
        if ((b == 0 && t == 0) || t > 1 || b < -1) {
            if (FrameGetOpacity(slider) > 0)
                FrameFadeOpacity(slider, 1, 0, FADE_SECONDS, 0);
            return;
        }
        if (FrameGetOpacity(slider) != 1)
            FrameFadeOpacity(slider, 0, 1, FADE_SECONDS, 0);
        const HFrame parent = FrameGetParent(m_frameId);
        // Only y is used from the mapped points; x comes from the page's own width, half the
        // screen.
        const float yb = FrameMapNormalizedPoint(parent, {0, b}).y;
        const float yt = FrameMapNormalizedPoint(parent, {0, t}).y;
        const CrBodyScalePlaces places = CrBodyScalePlace(yb, yt, FrameGetScreenRect().x / 2);
        FrameSetRect(slider, places.slider.pos, places.slider.size);
        FrameSetRect(Child(CHILD_MARKER), places.marker.pos, places.marker.size);
        FrameSetPos(Child(CHILD_LABEL), places.label);
    }

    // Borrowed from the creator of the page and not freed here, so the context must outlive the
    // page.
    CrContext* m_context = nullptr;
    HGrModel m_track = nullptr;
    float m_lastB = 1;
    // The head height at the last placement, against which CrBodyScaleFollow measures the next
    // one.
    float m_lastT = 1;
    float m_time = 0;
};

}  // namespace CrBodyScaleDetail

using namespace CrBodyScaleDetail;

// Motion counts only when the top has shifted by more than a tenth of its last value: from 0.5, a
// move to 0.54 (8 percent) stays and 0.56 (12 percent) moves. A lastT of 0 skips the division and
// leaves the decision to the opacity.
uint32_t CrBodyScaleFollow(float b, float t, float lastT, float opacity) {
    if ((b == 0 && t == 0) || t > 1 || b < -1)
        return CR_BODY_SCALE_AWAY;
    if ((lastT != 0 && std::fabs(t - lastT) / std::fabs(lastT) > 0.1f) || opacity < 0.2f)
        return CR_BODY_SCALE_MOVED;
    return CR_BODY_SCALE_STAYS;
}

// For yb 200, yt 600 and h 800 the slider covers y 152 to 584 over the full width, the marker y
// 168 to 568 in the last 32 units, and the label sits at (656, 282). The slider thus reaches 16
// past the marker at both ends.
CrBodyScalePlaces CrBodyScalePlace(float yb, float yt, float h) {
    CrBodyScalePlaces places;
    places.slider = {{0, yb - 48}, {h, yt - yb + 32}};
    places.marker = {{h - 32, yb - 32}, {32, yt - yb}};
    places.label = {h - 144, yb + 82};
    return places;
}

// The offset swings within 0.011021 either way, about once every 1.1 seconds.
float CrBodyScaleShimmer(float seconds) {
    return std::sin(seconds * 5.737337f) * 0.011021f;
}

void CrBodyScaleTrackGeometry(const GrRect& r, FrameModelGeometry* out) {
    out->vertices.Clear();
    out->indices.Clear();
    const float w = r.x1 - r.x0;
    // The last 87 units keep their width while the part before them stretches. With x0 at 0 and a
    // width of 800 the columns stand at 0, 713 and 800.
    const float xs[3] = {r.x0, w - 87, r.x1};
    // The outer columns sample slightly inside the texture, as do the rows below, so that
    // filtering does not reach past its edge.
    const float us[3] = {0.5f / w, 0.830078125f, 1 - 0.5f / w};
    for (uint32_t i = 0; i < 3; ++i) {
        out->vertices.Add({xs[i], r.y0, 0, us[i], 1.0f / 64});
        out->vertices.Add({xs[i], r.y1, 0, us[i], 63.0f / 64});
    }
    // Vertices were added in pairs, y0 then y1, so 0 to 3 form the stretched quad and 2 to 5 the
    // fixed end. The two quads share the middle pair.
    for (uint16_t index : {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3})
        out->indices.Add(index);
}

// Without an instance these four messages have no object to act on, so they fall through to
// UiCtlInstance like the rest.
uint32_t CrBodyScaleProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if ((hdr.msgId == PAGE_TRACK_MODEL || hdr.msgId == CR_MSG_APPEARANCE_CHANGED ||
         hdr.msgId == CR_MSG_SEX_CHANGED || hdr.msgId == CR_MSG_PROFESSION_CHANGED) &&
        hdr.param && *hdr.param) {
        UiCtlInstanceGet<CCrBodyScale>(hdr)->OnMessage(hdr.msgId, data);
        return 0;
    }
    return UiCtlInstance<CCrBodyScale>(hdr, data, out);
}
