// The step header: six step buttons, one per creation state. Passed steps carry a mark, the current
// one a bar under its label; a click on any step jumps there. It also picks the pregame scene's
// camera for the step, keeping the wide view for the first pages once the player has seen the
// close-ups.
#include "Game/Ui/Game/CharCreate/CrState.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Pregame/UiPregame.h"
#include "Game/Ui/UiArt.h"

namespace CrStateDetail {

constexpr uint32_t LAYOUT_TYPES = 3;
constexpr uint32_t STEP_LABEL = 1;
constexpr uint32_t STEP_ART = 144533;
constexpr uint32_t BAR_ART = 164424;
constexpr uint32_t IMAGE_MARKER = 2;
constexpr uint32_t IMAGE_PASSED = 1;
constexpr float STEP_SIZE = 32.0f;
// Indexed by creation state, so the order must follow the state numbers.
const uint32_t LABELS[CREATE_STATES] = {348, 349, 351, 346, 347, 350};

// One image list for all steps, made when the step class is registered and closed when it is
// unregistered. While it is null, AddImage draws nothing.
HFrameImageList s_images;

// Lives on the header's stack during creation, so a step copies the state it needs in OnCreate and
// keeps no pointer to this.
struct StepParam {
    uint32_t index;
    uint32_t state;
    uint32_t layoutType;
};

// One step button. It compares its own state with the current one: equal draws the bar and shows
// the label, lower draws the marker with the passed mark, higher draws the marker alone.
class CCrStep : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* param = static_cast<const StepParam*>(createParam);
        if (!param || param->state >= CREATE_STATES)
            AssertFailed("createParam.state < CREATE_STATES", __FILE__, __LINE__);
        if (param->layoutType >= LAYOUT_TYPES)
            AssertFailed("createParam.layoutType < LAYOUT_TYPES", __FILE__, __LINE__);
        m_state = param->state;
        const HFrame label = FrameCreate(m_frameId, 0x20300, STEP_LABEL, UiCtlTipTextProc, nullptr, u"Label");
        FrameSetTextStyle(label, 7);
        CtlTextSetCodedText(label, TextEncodeId(LABELS[m_state]));
        // Hidden until SetCurrent finds that this step is the current one.
        FrameShow(label, false);
    }
    void OnContent(void* data) override {
        const auto* p = static_cast<const FrameContentParams*>(data);
        if (!(p->layers & 1))
            return;
        // The current step draws the bar in place of the marker, hence the early return even when
        // no model could be made.
        if (m_current == m_state) {
            const Vec2 label = FrameMeasureUnbounded(FrameGetChild(m_frameId, STEP_LABEL));
            FrameModelGeometry geometry;
            CrStateBarGeometry(label.x, p->width, p->height, &geometry);
            char16_t path[3];
            MakeArchiveFilePath(BAR_ART, path);
            // The model takes the material's reference.
            HGrModel model = FrameModelFromGeometry(geometry, FrameModelMaterial(path, 7, 0));
            if (model)
                FrameContentAddModels(m_frameId, 1, &model, 0, true);
            return;
        }
        // A 32-unit square centred in the frame: at a width of 100 it runs from 34 to 66.
        const GrRect square = {(p->width - STEP_SIZE) / 2, (p->height - STEP_SIZE) / 2,
                               (p->width + STEP_SIZE) / 2, (p->height + STEP_SIZE) / 2};
        AddImage(square, IMAGE_MARKER, 0);
        if (m_state < m_current)
            AddImage(square, IMAGE_PASSED, 1);
    }
    // A step is 32 wide, and the current one adds its label's width: a label of 80 gives 112,
    // which leaves the 16 at either end that CrStateBarGeometry uses for the bar's ends.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMeasureMsg*>(data);
        if (!measure->result)
            return;
        *measure->result = {STEP_SIZE, STEP_SIZE};
        if (m_current == m_state)
            measure->result->x += FrameMeasureUnbounded(FrameGetChild(m_frameId, STEP_LABEL)).x;
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const HFrame label = FrameGetChild(m_frameId, STEP_LABEL);
        const Vec2 measured = FrameMeasureUnbounded(label);
        // Centres the label across the step; vertically it sits 9 above the lower edge of the
        // centred 32-unit square.
        FrameSetRect(label, {(size->width - measured.x) / 2, (size->height - STEP_SIZE) / 2 + 9}, measured);
        FrameInvalidateContent(m_frameId);
    }
    // Updates the label and the drawing but not the layout, although the step's measured width
    // changes with it. The header's Update invalidates itself afterwards to have the steps placed
    // again.
    void SetCurrent(uint32_t state) {
        m_current = state;
        FrameShow(FrameGetChild(m_frameId, STEP_LABEL), state == m_state);
        FrameInvalidateContent(m_frameId);
    }
    uint32_t Current() const { return m_current; }

private:
    void AddImage(const GrRect& r, uint32_t index, uint32_t layer) {
        if (!s_images)
            return;
        Vec2 dims = {}, pos = {};
        const HGrMaterial material = FrameImageListGetImage(s_images, index, &dims, &pos);
        if (!material)
            return;
        // The v values are given larger first, because y = 0 takes the larger v here, as it does
        // in the bar's vertices.
        HGrModel model = FrameModelRect(r, {pos.x, pos.y + dims.y}, {pos.x + dims.x, pos.y}, material);
        // This reference to the material is closed here, once the model has been built, unlike in
        // the bar's case, where the model takes it over.
        HandleCloseSafe(reinterpret_cast<HandleRec*>(material));
        if (model)
            FrameContentAddModels(m_frameId, 1, &model, layer, true);
    }

    // CREATE_STATES matches no step, so none is current until the header sends the first state,
    // which it does at the end of its own OnCreate.
    uint32_t m_current = CREATE_STATES;
    uint32_t m_state = 0;
};

// Handles class registration and the two state messages itself and leaves the rest to the instance
// template. The state messages do nothing while the frame has no instance yet.
uint32_t CrStateStepProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            if (s_images)
                AssertFailed("!s_imageList", __FILE__, __LINE__);
            s_images =
                FrameImageListCreateFromArt(0, 7, 26, {32, 32}, {64, 64}, UiCtlArt::CPath(STEP_ART), 4);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_images)
                FrameImageListClose(s_images);
            s_images = nullptr;
            return 0;
        case CR_STATE_MSG_CURRENT:
            // The state travels as a number inside the data pointer, the way the header's Update
            // packs it.
            if (hdr.param && *hdr.param)
                UiCtlInstanceGet<CCrStep>(hdr)->SetCurrent(uint32_t(uintptr_t(data)));
            return 0;
        case CR_STATE_MSG_GET_CURRENT:
            if (out && hdr.param && *hdr.param)
                *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CCrStep>(hdr)->Current();
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CCrStep>(hdr, data, out);
}

// The row of steps. The context holds the state; Update reads it from there and passes it to the
// steps and the scene camera, whether the change came from a click or from a message.
class CCrStateHeader : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        if (!createParam)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        m_context = static_cast<CrContext*>(createParam);
        for (uint32_t i = 0; i < CREATE_STATES; ++i) {
            StepParam param = {i, i, 1};
            // The child id is the state number, which lets OnNotify use childCode directly as the
            // state to jump to.
            const HFrame step = FrameCreate(m_frameId, 256, i, CrStateStepProc, &param, nullptr);
            FrameSetTextStyle(step, 8);
            CtlMsgSendVa92(step, 16);
        }
        // Runs after the loop, since it sends the current state to every step.
        Update();
        FrameRegisterMsg(m_frameId, CR_MSG_STATE_CHANGED);
        FrameRegisterMsg(m_frameId, CR_MSG_PROFESSION_CHANGED);
        FrameSetSiblingLayer(m_frameId, 1);
    }
    void OnContent(void* data) override {
        const auto* p = static_cast<const FrameContentParams*>(data);
        if (p->layers & 1)
            UiArtCreateLayer(m_frameId, &p->width, 0);
    }
    // Measures all steps first, then lays them out left to right as one centred row. With a header
    // 600 wide, five steps of 32 and a current one of 112, the sum is 272 and the row starts at x
    // = 164.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Vec2 sizes[CREATE_STATES];
        float sum = 0;
        for (uint32_t i = 0; i < CREATE_STATES; ++i) {
            const HFrame step = FrameGetChild(m_frameId, i);
            if (!step)
                AssertFailed("step", __FILE__, __LINE__);
            sizes[i] = FrameMeasure(step, {0, 0});
            sum += sizes[i].x;
        }
        float x = (size->width - sum) / 2;
        for (uint32_t i = 0; i < CREATE_STATES; ++i) {
            FrameSetRect(FrameGetChild(m_frameId, i), {x, 0}, sizes[i]);
            x += sizes[i].x;
        }
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameNotifyData*>(data);
        // Only a mouse press on one of the steps goes further; childCode must be below
        // CREATE_STATES because it is used as a state.
        if (notify.notifyId != FRAME_NOTIFY_MOUSE_DOWN || notify.childCode >= CREATE_STATES || !notify.data)
            return;
        if (static_cast<const FrameMouseMsg*>(notify.data)->button != 0)
            return;
        m_context->SetState(notify.childCode);
        // Takes no argument: the state is read back from the context, so the header shows what the
        // context holds, not simply what was clicked.
        Update();
        CrPlaySound(CR_SOUND_NAVIGATE);
    }
    void Update() {
        const uint32_t state = m_context->GetState();
        // A state outside the steps leaves the header and the camera as they were.
        if (state >= CREATE_STATES)
            return;
        for (uint32_t i = 0; i < CREATE_STATES; ++i)
            FrameSendMsg(FrameGetChild(m_frameId, i), CR_STATE_MSG_CURRENT,
                         reinterpret_cast<void*>(uintptr_t(state)), nullptr);
        // The steps are measured and placed again at the header's size: a relayout alone leaves a
        // header the form places as it stands, the old step wide and the new one's label over the
        // steps beside it.
        FrameInvalidate(m_frameId);
        const uint32_t preset = CrStateCameraPreset(state, &m_appearanceReached);
        // The context may have no scene frame, in which case only the header changes.
        if (const HFrame scene = m_context->GetSceneFrame())
            FrameSendMsg(scene, UI_PREGAME_MSG_CAMERA_STATE, reinterpret_cast<void*>(uintptr_t(preset)),
                         nullptr);
    }

private:
    CrContext* m_context = nullptr;
    // Set by CrStateCameraPreset and not cleared again while this header lives.
    bool m_appearanceReached = false;
};

}  // namespace CrStateDetail

using namespace CrStateDetail;

// Maps a state to a camera preset and remembers in latch whether a close-up page was reached. The
// other states get 0 at first; after a visit to the body page (preset 1), going back to one of
// them gives 3. The latch must point to a value that lasts between calls.
uint32_t CrStateCameraPreset(uint32_t state, bool* latch) {
    switch (state) {
        case CR_STATE_NAME:
            *latch = true;
            return 3;
        case CR_STATE_APPEARANCE:
            *latch = true;
            return 2;
        case CR_STATE_BODY:
            *latch = true;
            return 1;
        default:
            return *latch ? 3 : 0;
    }
}

// Builds the bar from four columns of two vertices, making three quads: a left end 16 wide, a
// middle as wide as the label and a right end with the rest. For a label of 80 in a width of 112
// the columns stand at 0, 16, 96 and 112.
void CrStateBarGeometry(float labelWidth, float width, float height, FrameModelGeometry* out) {
    out->vertices.Clear();
    out->indices.Clear();
    const float xs[4] = {0, 16, labelWidth + 16, width};
    // The middle quad has u = 0.5 on both sides, so it stretches one column of the art to any
    // label width. The right end runs back from 0.5 to 0, which mirrors the left half.
    const float us[4] = {1.0f / 64, 0.5f, 0.5f, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        // The vertex at full height comes first and the one at 0 second, so even indices lie on
        // one edge and odd ones on the other; the index loop relies on this.
        out->vertices.Add({xs[i], height, 0, us[i], 1.0f / 64});
        out->vertices.Add({xs[i], 0, 0, us[i], 63.0f / 64});
    }
    for (uint16_t q = 0; q < 3; ++q) {
        const uint16_t b = uint16_t(2 * q);
        // Two triangles for each quad, sharing the diagonal from b to b + 3. For q = 1, b is 2 and
        // the indices are 2, 4, 5 and 2, 5, 3.
        for (uint16_t index : {b, uint16_t(b + 2), uint16_t(b + 3), b, uint16_t(b + 3), uint16_t(b + 1)})
            out->indices.Add(index);
    }
}

uint32_t CrStateHeaderProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Update needs an existing header, so the instance slot is checked first; without one the
    // message goes down the general path.
    if ((hdr.msgId == CR_MSG_STATE_CHANGED || hdr.msgId == CR_MSG_PROFESSION_CHANGED) && hdr.param &&
        *hdr.param) {
        UiCtlInstanceGet<CCrStateHeader>(hdr)->Update();
        return 0;
    }
    return UiCtlInstance<CCrStateHeader>(hdr, data, out);
}
