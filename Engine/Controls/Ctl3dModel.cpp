/*
 * Draws one model in a frame and lets callers steer it through messages. The free functions at the
 * end pack their arguments into a message for the frame, and OnMessage stores the value, rebuilds
 * the light or loads the model. Drawing happens only on FRAME_MSG_RENDER_3D, which advances the
 * animation by the message's seconds, refills the render list and draws it. Eye, target, light and
 * model can be set in any order, but a sequence can be played only once a model is there.
 */
#include "Engine/Controls/Ctl3dModel.h"

#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Model.h"

namespace Ctl3dModelDetail {

// Takes the typed light and zone handles alike. It is called with null too, as on the first
// SetLight, so HandleCloseSafe has to accept null.
void Close(const void* handle) {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(const_cast<void*>(handle)));
}

class CCtl3dModel : public CCtlLayoutInstance {
public:
    ~CCtl3dModel() override {
        Close(m_light);
        Close(m_zone);
        if (m_model)
            ModelClose(m_model);
    }
    void OnCreate(void*) { FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER_3D); }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out);
    HModel Model() const { return m_model; }

private:
    void SetLight(const Ctl3dModelLight& light);
    void SetModel(const char16_t* fileName);
    void Render(float seconds);

    // Eye and target both start at the origin. A look-at needs two distinct points, so a caller
    // moves at least one before the first draw.
    Vec3 m_eye{};
    Vec3 m_target{};
    HGrLight m_light = nullptr;
    // Made by SetLight together with m_light, or by Render on its own, so a zone here does not
    // imply a light.
    HGrLightZone m_zone = nullptr;
    HModel m_model = nullptr;
    TArray<HGrModel> m_renderList{64};
};

// Replaces the light instead of changing it. With both intensities 0 it ends with no light and no
// zone, and Render makes an empty zone at the next draw.
void CCtl3dModel::SetLight(const Ctl3dModelLight& light) {
    Close(m_light);
    Close(m_zone);
    m_light = nullptr;
    m_zone = nullptr;
    // Intensities of 0 and 0.5 still make a light, which then shines with its second colour alone.
    if (light.mainIntensity == 0 && light.secondIntensity == 0)
        return;
    m_zone = GrLightZoneCreate(GR_LIGHT_ZONE_ALONE);
    const GrLightColor main{light.mainColor[0], light.mainColor[1], light.mainColor[2]};
    const GrLightColor second{light.secondColor[0], light.secondColor[1], light.secondColor[2]};
    m_light = GrLightCreateInZone(m_zone, GR_LIGHT_DIRECTIONAL, main, light.mainIntensity);
    GrLightSetDirection(m_light, light.direction, false);
    GrLightSetDualColor(m_light, second, light.secondIntensity);
    // Lit only while the view draws.
    GrLightDisable(m_light);
}

void CCtl3dModel::SetModel(const char16_t* fileName) {
    if (m_model)
        ModelClose(m_model);
    m_model = ModelCreate(fileName, Vec3{0, 0, 0}, 0x32, nullptr);
    m_renderList.Clear();
    // Animating by 0 seconds fills the list without moving the animation on, so that entry 0
    // exists for the transform set below.
    ModelAnimate(m_model, 0, &m_renderList, 0);
    if (!(0 < m_renderList.Count()))
        AssertFailed("index < m_count", __FILE__, __LINE__);
    // The first model gets its transform while the world transform is the identity. The pop gives
    // back whatever the caller had there.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(m_renderList[0], 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Without a model there is nothing to draw; without a light the model is drawn unlit, in a zone
// of no lights of its own.
void CCtl3dModel::Render(float seconds) {
    if (!m_model)
        return;
    m_renderList.Clear();
    ModelAnimate(m_model, seconds, &m_renderList, 0);
    // These two pushes are matched by the pops at the end. The only early return comes before
    // them, so the stacks stay balanced.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Up is negative z, so a model stands upright when its z falls towards its top.
    const Vec3 up{0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &m_eye, &m_target, &up);
    FrameSet3dView(m_frameId, 0.5235988f, 1000.0f, 0);
    // The zone stays for later draws, until SetLight closes it.
    if (!m_zone)
        m_zone = GrLightZoneCreate(GR_LIGHT_ZONE_ALONE);
    GrModelSetFrustum(m_renderList.Count(), m_renderList.Ptr());
    GrModelSetLightZone(m_renderList.Count(), m_renderList.Ptr(), m_zone);
    GrDeviceClear(nullptr, 2, GrColor(0));
    if (m_light)
        GrLightEnable(m_light);
    GrDevicePushFog(nullptr);
    GrDeviceSetFog(nullptr, GrColor(0), 0, 0);
    GrDeviceSetHazeRange(nullptr, 0, 0);
    GrDeviceRender(nullptr, m_renderList.Count(), m_renderList.Ptr(), 0);
    if (m_light)
        GrLightDisable(m_light);
    GrDevicePopFog(nullptr);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// Messages handled here still go on to FrameDefProc.
uint32_t CCtl3dModel::OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId >= CTL3D_MSG_SET_EYE && !*hdr.param)
        AssertFailed("*hdr.param", __FILE__, __LINE__);
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER_3D:
            Render(static_cast<const FrameRender3dMsg*>(data)->seconds);
            break;
        case CTL3D_MSG_SET_EYE:
            m_eye = *static_cast<const Vec3*>(data);
            break;
        case CTL3D_MSG_SET_TARGET:
            m_target = *static_cast<const Vec3*>(data);
            break;
        case CTL3D_MSG_SET_LIGHT:
            SetLight(*static_cast<const Ctl3dModelLight*>(data));
            break;
        case CTL3D_MSG_SET_MODEL:
            SetModel(static_cast<const char16_t*>(data));
            break;
        case CTL3D_MSG_PLAY_SEQUENCE: {
            const auto* play = static_cast<const Ctl3dModelSequence*>(data);
            // A sequence asked for before a model is set is dropped, not kept for later.
            if (m_model)
                ModelPlaySequence(m_model, play->sequenceId, play->flags);
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

}  // namespace Ctl3dModelDetail

uint32_t Ctl3dModelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return CtlInstance<Ctl3dModelDetail::CCtl3dModel>(hdr, data, out);
}

void Ctl3dModelSetEye(HFrame frameId, const Vec3& eye) {
    Vec3 point = eye;
    FrameSendMsg(frameId, CTL3D_MSG_SET_EYE, &point, nullptr);
}

void Ctl3dModelSetTarget(HFrame frameId, const Vec3& target) {
    Vec3 point = target;
    FrameSendMsg(frameId, CTL3D_MSG_SET_TARGET, &point, nullptr);
}

void Ctl3dModelSetLight(HFrame frameId, const Vec3& direction, const uint8_t mainColor[3],
                        float mainIntensity, const uint8_t secondColor[3], float secondIntensity) {
    // The struct holds the second colour and intensity before the main ones, the reverse of the
    // parameters, so the initialiser order matters.
    Ctl3dModelLight light{{secondColor[0], secondColor[1], secondColor[2], 0},
                          secondIntensity,
                          direction,
                          {mainColor[0], mainColor[1], mainColor[2], 0},
                          mainIntensity};
    FrameSendMsg(frameId, CTL3D_MSG_SET_LIGHT, &light, nullptr);
}

void Ctl3dModelSetModel(HFrame frameId, const char16_t* fileName) {
    FrameSendMsg(frameId, CTL3D_MSG_SET_MODEL, const_cast<char16_t*>(fileName), nullptr);
}

void Ctl3dModelPlaySequence(HFrame frameId, uint32_t sequenceId, uint32_t flags) {
    Ctl3dModelSequence play{flags, sequenceId};
    FrameSendMsg(frameId, CTL3D_MSG_PLAY_SEQUENCE, &play, nullptr);
}

// Returns the view's own handle, not a duplicate. The next SetModel or the view's destruction
// closes it, so callers neither close it nor keep it.
HModel Ctl3dModelGetModel(HFrame frameId) {
    const auto* view =
        static_cast<const Ctl3dModelDetail::CCtl3dModel*>(FrameGetClassInstance(frameId, Ctl3dModelProc));
    return view ? view->Model() : nullptr;
}
