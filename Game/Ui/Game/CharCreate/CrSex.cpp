// The sex page: two cards, each a live model of the character with that sex drawn every frame into
// a texture of its own. A device that cannot draw into textures, or a target that fails to bind,
// leaves the cards on their background art; the targets are made again only after the device was
// reset, which is when their contents are lost.
#include "Game/Ui/Game/CharCreate/CharCreate.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Char/UiChModel.h"
#include "Game/Ui/Char/UiChTargets.h"
#include "Game/Ui/Controls/UiCardSelect.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Pregame/UiCharModel.h"

#include <cmath>

namespace CrSexDetail {

// Both sizes feed other numbers: Render takes its aspect from them (256 / 512 = 0.5) and CARDS its
// second value, so the target, the lens and the card keep one shape if they change together.
constexpr uint32_t TARGET_WIDTH = 256;
constexpr uint32_t TARGET_HEIGHT = 512;
// Names the link point on the model that Render aims the card's camera at.
constexpr uint32_t ANCHOR_KEY = 36543;
// Indexed by sex, as CARD_TEXTS is; the same number is the card's index in the card control.
const uint32_t BACKGROUNDS[CR_SEXES] = {164467, 164465};
const uint32_t CARD_TEXTS[CR_SEXES] = {421, 420};
// The second value works out as 0.4 * 512 / 256 = 0.8. Starting from the float keeps the whole
// expression out of integer division.
const UiCardSelectParams CARDS = {0.4f, 0.4f * TARGET_HEIGHT / TARGET_WIDTH, -0.2f, 0.0f, 1.0f, 4};

// Shared by every sex page: the targets and their materials.
CUiChTargets s_crSexTargets;

void Close(void* handle) {
    HandleCloseSafe(static_cast<HandleRec*>(handle));
}

// The card's background art: one layer drawn as it is, in the sort group behind the model.
HGrMaterial BackgroundMaterial(HGrTexture texture) {
    // One layer means one-element arrays, so the addresses of single values are enough here.
    const uint32_t op = 0, layerFlags = 384;
    return GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 448, 1);
}

// A quad over the whole target, on the art's full texture.
HGrModel BackgroundQuad(HGrMaterial material) {
    // A null material gives a null quad, which Render tests for before it frames or lists it. The
    // corners match the -1..1 projection in FrameBackgroundQuad.
    return material ? GrModelCreateRect({-1, -1, 1, 1}, 0, 1, material) : nullptr;
}

// The quad's own camera (identity world and view, a -1..1 orthographic projection), so that it
// fills the target whatever camera the model is seen with.
void FrameBackgroundQuad(HGrModel quad) {
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    const GrRect ortho = {-1, -1, 1, 1};
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, &ortho, 1);
    // The quad has to take its transform and frustum here, while the identity matrices and the
    // orthographic projection are current; after the pops the model's camera is back.
    GrModelSetTransform(quad, 0);
    GrModelSetFrustumCurrent(quad);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// Both callers ignore the result: a target that was not made shows later as a null Target(sex),
// which Material and OnPrepare each check.
bool CreateTargets() {
    return s_crSexTargets.Create(CR_SEXES, {TARGET_WIDTH, TARGET_HEIGHT}, "CrSex");
}

// The page control. It owns a model, a background material and a background quad for each sex,
// while the render targets are shared through s_crSexTargets. Its one child, with id 0, is the
// card control, and the sex number doubles as card index throughout.
class CCrSex : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        if (!createParam)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        m_context = static_cast<CrContext*>(createParam);
        UiCharModelAcquireLights();
        m_canRenderToTexture = UiChDeviceDrawsToTextures();
        // Targets that already exist are reused rather than made again.
        if (m_canRenderToTexture && !s_crSexTargets.Available())
            CreateTargets();
        for (uint32_t sex = 0; sex < CR_SEXES; ++sex) {
            char16_t path[3];
            MakeArchiveFilePath(BACKGROUNDS[sex], path);
            HGrTexture texture = GrTextureCreateFromFile(path, 0);
            // A texture that fails to load gives a null material and so a null quad; the card's
            // target then gets the model alone. The local texture handle is closed in either case,
            // and the material is what the page keeps.
            m_fallback[sex] = texture ? BackgroundMaterial(texture) : nullptr;
            Close(texture);
            m_quads[sex] = BackgroundQuad(m_fallback[sex]);
            m_models[sex] = UiChModelCreate();
            UiChModelAddRef(m_models[sex]);
        }
        // The id 0 given here is what OnNotify, OnShow, OnPrepare and UpdateModels use to find the
        // cards.
        const HFrame cards = FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, 0, UiCardSelectProc,
                                         const_cast<UiCardSelectParams*>(&CARDS), u"Cards");
        FrameSetTextStyle(cards, 9);
        // Cards are added in order of sex, so that a pick's index can go straight to SetSex. This
        // needs the loop above to have run, because Material may return the fallback made there.
        for (uint32_t sex = 0; sex < CR_SEXES; ++sex) {
            UiCardSelectAdd add = {1, Material(sex), {0, 0, 1, 1}, {0, 0, 1, 1}};
            FrameSendMsg(cards, UI_CARD_SELECT_MSG_ADD, &add, nullptr);
            UiCardSelectLabel label = {sex, 0, cards, TextEncodeId(CARD_TEXTS[sex])};
            FrameSendMsg(cards, UI_CARD_SELECT_MSG_SET_LABEL, &label, nullptr);
        }
        // The message carries the number itself in the pointer argument, not the address of one.
        FrameSendMsg(cards, UI_CARD_SELECT_MSG_SELECT,
                     reinterpret_cast<void*>(uintptr_t(m_context->GetSex())), nullptr);
        // Comes after the cards are added, since UpdateModels sends each of them an enable
        // message.
        UpdateModels();
        FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
        FrameRegisterMsg(m_frameId, CR_MSG_CHAPTER_CHANGED);
        FrameRegisterMsg(m_frameId, CR_MSG_PROFESSION_CHANGED);
    }
    // Gives back what OnCreate took: quads before the materials they were built on, then the
    // models, the shared targets and the lights.
    void OnDestroy() override {
        for (uint32_t sex = 0; sex < CR_SEXES; ++sex) {
            Close(m_quads[sex]);
            m_quads[sex] = nullptr;
            Close(m_fallback[sex]);
            m_fallback[sex] = nullptr;
            if (m_models[sex])
                UiChModelRelease(m_models[sex]);
            m_models[sex] = nullptr;
        }
        s_crSexTargets.Release();
        UiCharModelReleaseLights();
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameNotifyData*>(data);
        if (notify.childCode != 0 || notify.notifyId != UI_CARD_SELECT_NOTIFY_PICK)
            return;
        const auto* pick = static_cast<const UiCardSelectPick*>(notify.data);
        // The index is used as a sex from here on, so one out of range is dropped before it
        // reaches the context.
        if (pick->index >= CR_SEXES)
            return;
        // The sex is stored before the parent is notified, so a parent that reacts to the
        // activation already finds the new choice.
        m_context->SetSex(pick->index);
        if (pick->activate)
            FrameNotify(m_frameId, 7, nullptr, nullptr);
    }
    void OnShow(void* data) override {
        if (data)
            FrameSendMsg(FrameGetChild(m_frameId, 0), UI_CARD_SELECT_MSG_DEAL, nullptr, nullptr);
    }
    void OnPrepare(void* data) override {
        // A hidden page skips the drawing, and also the check for lost targets, which then waits
        // until the page is visible again.
        if (!FrameIsVisible(m_frameId) || !m_canRenderToTexture)
            return;
        const float elapsed = data ? *static_cast<const float*>(data) : 0.0f;
        if (s_crSexTargets.Lost()) {
            // A reset loses the targets' contents and may lose the targets themselves.
            CreateTargets();
            // The cards still hold the materials they were given before the reset, so each is
            // handed its current one: the new target's, or the background art if the target could
            // not be made.
            for (uint32_t sex = 0; sex < CR_SEXES; ++sex) {
                UiCardSelectMaterial material = {sex, Material(sex)};
                FrameSendMsg(FrameGetChild(m_frameId, 0), UI_CARD_SELECT_MSG_SET_MATERIAL, &material,
                             nullptr);
            }
        }
        for (uint32_t sex = 0; sex < CR_SEXES; ++sex)
            if (s_crSexTargets.Target(sex))
                Render(sex, elapsed);
    }
    void OnMessage(uint32_t msgId) {
        if (msgId == CR_MSG_PROFESSION_CHANGED || msgId == CR_MSG_CHAPTER_CHANGED)
            UpdateModels();
    }
    HGrMaterial Material(uint32_t sex) const {
        return s_crSexTargets.Target(sex) ? s_crSexTargets.Material(sex) : m_fallback[sex];
    }
    const UiChModel* Model(uint32_t sex) const { return m_models[sex]; }
    HGrModel Quad(uint32_t sex) const { return m_quads[sex]; }

private:
    // Rebuilds both models, not just the chosen one, because both cards are on show. Each uses the
    // appearance the context gives for its own sex, and the enable message goes out whether or not
    // a model came of it.
    void UpdateModels() {
        const HFrame cards = FrameGetChild(m_frameId, 0);
        for (uint32_t sex = 0; sex < CR_SEXES; ++sex) {
            UiChModelSetComposite(m_models[sex], m_context->GetAppearanceForSex(sex));
            // A word the character data makes no model of leaves the card on its background.
            if (UiChModelGetComposite(m_models[sex]))
                UiChModelDressStarter(m_models[sex], CrSexStarterChapter(*m_context),
                                      m_context->GetColour(0));
            FrameSendMsg(cards, UI_CARD_SELECT_MSG_ENABLE, reinterpret_cast<void*>(uintptr_t(sex)), nullptr);
        }
    }
    // Draws one card: finds the anchor, sets up a camera around it, advances the model by the
    // elapsed time, then renders its parts and the background quad into that sex's target.
    void Render(uint32_t sex, float elapsed) {
        UiChModel* model = m_models[sex];
        TArray<Vec3> points;
        UiChModelGetLinkPoints(model, ANCHOR_KEY, &points, nullptr);
        const Vec3 anchor = points.Count() ? points[0] : Vec3{0, 0, 0};
        // No link point and a point exactly at the origin count alike as not found. The model is
        // still updated, but only the background is drawn for that frame.
        const bool found = anchor.x != 0 || anchor.y != 0 || anchor.z != 0;
        // The card's camera, lens and world replace the scene's: looking and framing compose onto
        // what the transforms hold, which is the screen's 3-D view whenever the creation scene draws.
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // The eye stands about 67 units from the anchor along y and looks back at it almost level.
        // Up is negative z, so the added z values put both eye and target slightly below the
        // anchor.
        const Vec3 eye = {anchor.x, anchor.y + 67.06707f, anchor.z + 1.401402f};
        const Vec3 target = {anchor.x, anchor.y, anchor.z + 0.700701f};
        const Vec3 up = {0, 0, -1};
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        // Half the width of the view at distance 1000: tan(0.1563) * 1000 is about 157.6, and
        // dividing by the aspect of 0.5 gives a half height of about 315. At the model's 67 units
        // that is roughly 10.6 by 21.1.
        const float h = std::tan(0.1563035f) * 1000.0f;
        const float aspect = float(TARGET_WIDTH) / float(TARGET_HEIGHT);
        const GrRect far = {-h, -h / aspect, h, h / aspect};
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, &far, 1000.0f);
        // The last three arguments are a direction, target minus eye, not a point. The view is set
        // before the update that collects the model's parts.
        ModelSetView(eye.x, eye.y, eye.z, target.x - eye.x, target.y - eye.y, target.z - eye.z);
        TArray<HGrModel> list;
        UiChModelUpdate(model, elapsed, &list);
        if (found && list.Count()) {
            GrModelSetFrustum(list.Count(), list.Ptr());
            if (const HGrLightZone zone = UiCharModelGetLightZone())
                GrModelSetLightZone(list.Count(), list.Ptr(), zone);
        } else {
            // The update may have filled the list even though no anchor was found; without a
            // usable camera those parts must not be drawn.
            list.Clear();
        }
        if (m_quads[sex]) {
            FrameBackgroundQuad(m_quads[sex]);
            list.Add(m_quads[sex]);
        }
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, s_crSexTargets.Target(sex), true, nullptr);
        // Cleared even when the list is empty, so the card does not keep the picture of an earlier
        // frame.
        GrDeviceClear(nullptr, 3, GrColor(0));
        if (list.Count())
            GrDeviceRender(nullptr, list.Count(), list.Ptr(), 0);
        GrDeviceSetRenderTarget(nullptr, nullptr, true, nullptr);
        GrDeviceFlush(nullptr);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }

    CrContext* m_context = nullptr;
    UiChModel* m_models[CR_SEXES] = {};
    // Serves twice: as the card's own material when there is no target, and as the material of the
    // quad drawn behind the model when there is one.
    HGrMaterial m_fallback[CR_SEXES] = {};
    HGrModel m_quads[CR_SEXES] = {};
    bool m_canRenderToTexture = false;
};

}  // namespace CrSexDetail

using namespace CrSexDetail;

// Picks the chapter whose starter outfit the models wear. For PvP it follows the race, moved up by
// one, so race 0 gives 1 and race 3 gives 4; otherwise it is the context's chapter, with 0 raised
// to 1.
uint32_t CrSexStarterChapter(const CrContext& context) {
    const uint32_t chapter = context.IsPvp() ? context.GetRace() + 1 : context.GetChapter();
    return chapter ? chapter : 1;
}

uint32_t CrSexProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // These messages are handled only once the frame's instance slot is filled, because OnMessage
    // needs a live page; otherwise they take the general path below.
    if ((hdr.msgId == CR_MSG_PROFESSION_CHANGED || hdr.msgId == CR_MSG_CHAPTER_CHANGED) && hdr.param &&
        *hdr.param) {
        UiCtlInstanceGet<CCrSex>(hdr)->OnMessage(hdr.msgId);
        return 0;
    }
    return UiCtlInstance<CCrSex>(hdr, data, out);
}

// Gives null for a page without an instance and for a sex out of range, which would otherwise
// index past the arrays.
HGrMaterial CrSexCardMaterial(HFrame page, uint32_t sex) {
    auto* instance = static_cast<CCrSex*>(FrameGetClassInstance(page, CrSexProc));
    return instance && sex < CR_SEXES ? instance->Material(sex) : nullptr;
}

bool CrSexRendersToTextures() {
    return s_crSexTargets.Available();
}
