// The character selector: the cards of the select screen's list in the card carousel (child 0),
// live portraits drawn into eight rotating render targets for the cards the carousel shows, and the
// player's pick passed on with the card's name.
#include "Game/Ui/Char/UiChSelector.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Char/UiChList.h"
#include "Game/Ui/Char/UiChModel.h"
#include "Game/Ui/Char/UiChSelect.h"
#include "Game/Ui/Char/UiChSummary.h"
#include "Game/Ui/Char/UiChTargets.h"
#include "Game/Ui/Controls/UiCardSelect.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/UiArt.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace UiChSelectorDetail {

const UiCardSelectParams CAROUSEL_PARAMS = {0.4f, 0.4f, 0.0f, 1.0f, 1.0f, 8};

// Backgrounds by map region, 0 to 26.
constexpr uint32_t REGION_BACKGROUNDS[] = {
    164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420,
    164408, 164416, 164412, 256676, 256674, 256670, 256672, 256678, 283980,
    283986, 283982, 283984, 293931, 256674, 283984, 164412, 164400, 164400,
};

// This is both the size of the target set and the modulus of the rotation, so a target is drawn
// over again after eight further portraits.
constexpr uint32_t PORTRAIT_TARGETS = 8;
constexpr uint32_t PORTRAIT_SIZE = 128;
constexpr uint32_t PORTRAIT_AIM_KEY = 0x9A20;
// Up is negative z in this scene, as the up vector in Render shows, so z = -60 lies 60 units above
// the model's origin.
constexpr Vec3 PORTRAIT_AIM_DEFAULT = {0, 0, -60};
// Added to the aim point to place the eye. With the default aim of z = -60 the eye lands at (0,
// 77.08, -32.27), about 81.9 units from what it looks at.
constexpr Vec3 PORTRAIT_EYE_OFFSET = {0, 77.07708f, 27.727728f};
// The full opening angle in radians, about 12 degrees. Render halves it before taking the tangent.
constexpr float PORTRAIT_FOV = 0.21055f;
// The distance at which Render measures the view rectangle. The rectangle's half size is scaled by
// the same number, so the angle of view does not depend on it.
constexpr float PORTRAIT_DEPTH = 1000.0f;
constexpr uint32_t DEVICE_CLEAR_DEPTH = 2;
// A character's card carries the character's name ("%str1%"); an empty slot's card none.
constexpr TextId TEXT_CARD_NAME = 8;
constexpr TextId TEXT_CARD_EMPTY = 1;

// A slot of the selector's fixed array. A value-initialised Card is an empty slot, and Free
// returns a card to that state. The record is a copy, while the model is shared and counted. Only
// character cards get a background, a file id that is read when the backdrop is built.
struct Card {
    bool character;
    uint32_t background;
    GcCharacterInfo record;
    UiChModel* model;   // one reference held
    HGrModel backdrop;  // the background picture on a quad that fills the target
};

// Takes any handle type through void*. Free also calls it for cards without a backdrop and relies
// on HandleCloseSafe to accept null.
void UiChSelectorClose(void* handle) {
    HandleCloseSafe(static_cast<HandleRec*>(handle));
}

// The card's picture as a screen quad: identity transforms and an orthographic projection of the
// quad's own rectangle, at the far end of the depth range so the character draws over it.
HGrModel UiChSelectorBackdrop(uint32_t fileId) {
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    const HGrTexture texture = GrTextureCreateFromFile(path, 0);
    if (!texture)
        return nullptr;
    const HGrMaterial material = UiChCardMaterial(texture, 0x1C0);
    // The material has been made from the texture, so this function's own handle is finished with.
    // It is closed before the null test so that the failure path does not leak it. The material
    // below is treated the same way once the quad exists.
    UiChSelectorClose(texture);
    if (!material)
        return nullptr;
    const GrRect rect = {0, 0, 1, 1};
    // Depth 0.999 puts the quad just inside the far end of the range, so nearly everything drawn
    // with it passes in front.
    const HGrModel quad = GrModelCreateRect(rect, 0.999f, 1, material);
    UiChSelectorClose(material);
    if (!quad)
        return nullptr;
    // The caller's transforms are saved on the stacks, because a card can be added while they hold
    // something else. The pops below must match these pushes one for one.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, &rect, 1.0f);
    // The quad takes its transform and frustum while the identity and orthographic matrices are
    // current, so both calls have to come before the pops.
    GrModelSetTransform(quad, 0);
    GrModelSetFrustumCurrent(quad);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return quad;
}

// Keeps one Card per carousel card under the same index: Add appends to both, Clear empties both,
// and Remove blanks a card in place so that later indexes do not move. The selection itself is
// kept by the carousel and asked for when needed. On each prepare message the visible character
// cards are drawn into the render targets and their materials handed to the carousel, and picks
// come back through OnNotify with the name added.
class CUiChSelector : public CCtlInstance {
public:
    void OnCreate(void*) override {
        // Where the device cannot draw to textures no targets are made. OnPrepare then returns
        // early, Add builds no backdrops, and the cards keep the plain art.
        if (UiChDeviceDrawsToTextures())
            m_targets.Create(PORTRAIT_TARGETS, {PORTRAIT_SIZE, PORTRAIT_SIZE}, "UiChSelector");
        // OnPrepare, which draws the portraits, depends on this registration.
        FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
        if (HGrTexture texture = GrTextureCreateFromFile(UiCtlArt::CPath(UI_CH_SELECTOR_CARD_ART), 32)) {
            const uint32_t op = 7, arg = 18;
            m_cardArt = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0x180, 0);
            GrTextureClose(texture);
        }
        FrameCreate(m_frameId, 0x80, UI_CH_SELECTOR_CHILD_CAROUSEL, UiCardSelectProc,
                    const_cast<UiCardSelectParams*>(&CAROUSEL_PARAMS), u"Carousel");
    }
    void OnDestroy() override {
        // Cards are released before the shared art and the targets. The carousel may already be
        // gone here, in which case ToCarousel sends nothing and Clear only frees this side.
        Clear();
        HandleCloseSafe(reinterpret_cast<HandleRec*>(m_cardArt));
        m_cardArt = nullptr;
        m_targets.Release();
    }
    // Portraits of the character cards the carousel shows now, each into the next target.
    void OnPrepare(void*) override {
        if (!FrameIsVisible(m_frameId) || !m_targets.Available())
            return;
        if (m_targets.Lost()) {
            // A reset loses the pictures and perhaps the targets: the cards show their art until
            // drawn again.
            for (uint32_t i = 0; i < m_count; ++i) {
                // The carousel may still show materials of the lost targets, so every card, empty
                // ones included, goes back to the plain art before the targets are created again.
                UiCardSelectMaterial art = {i, m_cardArt};
                ToCarousel(UI_CARD_SELECT_MSG_SET_MATERIAL, &art, nullptr);
            }
            if (!m_targets.Create(PORTRAIT_TARGETS, {PORTRAIT_SIZE, PORTRAIT_SIZE}, "UiChSelector"))
                return;
        }
        for (uint32_t i = 0; i < m_count; ++i) {
            if (!m_cards[i].character || !m_cards[i].model)
                continue;
            uint32_t inView = 0;
            // The index travels in the pointer value itself. The answer starts at 0, so a missing
            // carousel counts as not in view and nothing is drawn.
            ToCarousel(UI_CARD_SELECT_MSG_IS_IN_VIEW, reinterpret_cast<void*>(uintptr_t(i)), &inView);
            if (!inView)
                continue;
            // Advances before use and wraps: from 0 the first portrait goes to target 1, and after
            // 7 comes 0. Up to eight cards in view therefore each get a target of their own within
            // one pass.
            m_rotation = (m_rotation + 1) % PORTRAIT_TARGETS;
            Render(m_cards[i], m_targets.Target(m_rotation));
            // Sent on every pass, since the rotation usually gives a card a different target from
            // the one it had before.
            UiCardSelectMaterial portrait = {i, m_targets.Material(m_rotation)};
            ToCarousel(UI_CARD_SELECT_MSG_SET_MATERIAL, &portrait, nullptr);
        }
    }
    uint32_t Rotation() const { return m_rotation; }
    bool TargetsAvailable() const { return m_targets.Available(); }
    HGrMaterial TargetMaterial(uint32_t index) const { return m_targets.Material(index); }
    // Showing the selector deals the cards again.
    void OnShow(void* data) override {
        if (data)
            ToCarousel(UI_CARD_SELECT_MSG_DEAL, nullptr, nullptr);
    }
    void OnContent(void* data) override {
        // Only the layer of bit 0 carries the strip. Its geometry is rebuilt from the current
        // width each time that layer is asked for.
        const auto* p = static_cast<const FrameContentParams*>(data);
        if (!(p->layers & 0x1))
            return;
        FrameModelGeometry g;
        UiChSelectorStripGeometry(p->width, &g);
        UiArtSetLayerGeometry(m_frameId, UI_CH_SELECTOR_STRIP_ART, 48, g, 0);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameNotifyData*>(data);
        if (notify.childCode != UI_CH_SELECTOR_CHILD_CAROUSEL ||
            notify.notifyId != UI_CH_SELECTOR_NOTIFY_PICK || !notify.data)
            return;
        const auto& pick = *static_cast<const UiCardSelectPick*>(notify.data);
        // The carousel's indexes must match m_cards; a pick beyond the count means the two lists
        // have come apart.
        if (pick.index >= m_count)
            AssertFailed("index < m_cards.Count()", __FILE__, __LINE__);
        // The name is null for an empty slot, and the index still tells which one was picked. The
        // struct is on the stack and the name points into m_cards, so a receiver must copy
        // whatever it keeps.
        UiChSelectorPick out = {Name(pick.index), pick.activate, pick.index};
        FrameNotify(m_frameId, UI_CH_SELECTOR_NOTIFY_PICK, &out, nullptr);
    }

    void Add(const UiChSelectCard* card) {
        // The array is fixed, so a card past its capacity is dropped on both sides, before a model
        // reference is taken or the carousel is told.
        if (m_count >= UI_CH_LIST_MAX_SLOTS + 1)
            return;
        // The count goes up first because Label below asks Name, which returns null for an index
        // not yet counted.
        Card& slot = m_cards[m_count++];
        slot = {};
        if (card && card->record) {
            slot.character = true;
            slot.record = *card->record;
            slot.background = UiChSelectorBackground(slot.record);
            slot.model = card->model;
            // This reference is the selector's own, given back in Free. The caller keeps its own.
            if (slot.model)
                UiChModelAddRef(slot.model);
            // Only Render uses the backdrop, so the picture is not loaded when there are no
            // targets to draw into.
            if (m_targets.Available())
                slot.backdrop = UiChSelectorBackdrop(slot.background);
        }
        // Every card starts with the plain card art; portraits replace it while in view.
        UiCardSelectAdd add = {1, m_cardArt, {0, 0, 1, 1}, {0, 0, 1, 1}};
        ToCarousel(UI_CARD_SELECT_MSG_ADD, &add, nullptr);
        Label(m_count - 1);
    }
    void Clear() {
        // The carousel drops its cards before the records behind them are freed, so it has no
        // index left that points at an empty record.
        ToCarousel(UI_CARD_SELECT_MSG_CLEAR, nullptr, nullptr);
        for (uint32_t i = 0; i < m_count; ++i)
            Free(&m_cards[i]);
        m_count = 0;
    }
    // Null clears the selection by sending -1, which arrives as 0xFFFFFFFF. A name that is not on
    // any card leaves the current selection alone.
    void Select(const char16_t* name) {
        int32_t index = -1;
        if (name) {
            index = Find(name);
            if (index < 0)
                return;
        }
        ToCarousel(UI_CARD_SELECT_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(uint32_t(index))), nullptr);
    }
    // The carousel holds the selection: a pick, a select and a clear all change it there.
    int32_t Selected() {
        // The start value lies outside any count, so it comes out as -1 if the carousel is missing
        // or leaves it untouched. An index at or above the count gives -1 as well.
        uint32_t index = ~0u;
        ToCarousel(UI_CARD_SELECT_MSG_GET_SELECTED, nullptr, &index);
        return index < m_count ? int32_t(index) : -1;
    }
    void Remove(const char16_t* name) {
        const int32_t index = name ? Find(name) : -1;
        if (index < 0)
            return;
        // The card turns into an empty slot and keeps its place. The name is not read after this
        // point, so a caller may pass a pointer obtained from Name even though Free wipes that
        // text.
        Free(&m_cards[index]);
        UiCardSelectMaterial art = {uint32_t(index), m_cardArt};
        ToCarousel(UI_CARD_SELECT_MSG_SET_MATERIAL, &art, nullptr);
        Label(uint32_t(index));
    }
    void Rename(const UiChSelectRename* rename) {
        const int32_t index = rename ? Find(rename->oldName) : -1;
        if (index >= 0) {
            // Only the name changes. The model, the backdrop and the card's place stay, so just
            // the label has to be sent again.
            StrCopy(m_cards[index].record.name, rename->newName, UI_CH_NAME_CHARS);
            Label(uint32_t(index));
        }
    }
    uint32_t Count() const { return m_count; }
    // The pointer leads into m_cards: Clear and Remove wipe the text and Rename overwrites it in
    // place. Null means an empty slot or an index out of range.
    const char16_t* Name(uint32_t index) const {
        return index < m_count && m_cards[index].character ? m_cards[index].record.name : nullptr;
    }

private:
    HFrame Carousel() const { return FrameGetChild(m_frameId, UI_CH_SELECTOR_CHILD_CAROUSEL); }
    // The carousel goes before its parent's own destruction.
    void ToCarousel(uint32_t msg, void* data, void* out) {
        if (const HFrame carousel = Carousel())
            FrameSendMsg(carousel, msg, data, out);
    }
    // The card's label: the name of the character on it, so that a card reads as whose it is.
    void Label(uint32_t index) {
        const char16_t* name = Name(index);
        UiCardSelectLabel label = {index, 0, m_frameId,
                                   name
                                       ? TextEncode(TEXT_CARD_NAME, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_END)
                                       : TextEncodeId(TEXT_CARD_EMPTY)};
        ToCarousel(UI_CARD_SELECT_MSG_SET_LABEL, &label, nullptr);
    }
    // Names are matched with UiChNameCompare and the first match wins. Empty slots are skipped, so
    // a blank record can never match.
    int32_t Find(const char16_t* name) const {
        for (uint32_t i = 0; i < m_count; ++i)
            if (m_cards[i].character && UiChNameCompare(m_cards[i].record.name, name) == 0)
                return int32_t(i);
        return -1;
    }
    static void Free(Card* card) {
        if (card->model)
            UiChModelRelease(card->model);
        UiChSelectorClose(card->backdrop);
        *card = {};
    }
    // The character seen from above its aim point (its link point, else 60 units up), over its
    // background picture.
    static void Render(const Card& card, HGrTexture target) {
        TArray<Vec3> points;
        // The first link point found becomes the aim, so the framing follows the model's own
        // shape. The list is empty when the model has none for this key.
        UiChModelGetLinkPoints(card.model, PORTRAIT_AIM_KEY, &points, nullptr);
        const Vec3 aim = points.Count() ? points[0] : PORTRAIT_AIM_DEFAULT;
        const Vec3 eye = {aim.x + PORTRAIT_EYE_OFFSET.x, aim.y + PORTRAIT_EYE_OFFSET.y,
                          aim.z + PORTRAIT_EYE_OFFSET.z};
        // Up is towards negative z. The eye's z is larger than the aim's, which places it about
        // 27.7 units lower than the point it looks at.
        const Vec3 up = {0, 0, -1};
        // The camera and the lens replace the scene's: looking and framing compose onto what the
        // transforms hold, which is the screen's 3-D view whenever a scene draws.
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &aim, &up);
        // Half the view at depth 1000: 1000 * tan(0.105275) is about 105.7. At the eye's 81.9
        // units from the aim that comes to about 8.7, so a square some 17 units across fills the
        // portrait.
        const float h = PORTRAIT_DEPTH * std::tan(PORTRAIT_FOV / 2);
        const GrRect far = {-h, -h, h, h};
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, &far, PORTRAIT_DEPTH);
        // Takes the eye and the vector from the eye to the aim, which is not normalised.
        ModelSetView(eye.x, eye.y, eye.z, aim.x - eye.x, aim.y - eye.y, aim.z - eye.z);
        TArray<HGrModel> list;
        UiChModelGetRenderModels(card.model, &list);
        if (list.Count())
            GrModelSetFrustum(list.Count(), list.Ptr());
        // Added after the portrait frustum has been set on the list, so the quad keeps the
        // orthographic one it was built with and still fills the target.
        if (card.backdrop)
            list.Add(card.backdrop);
        // Finishes work queued for the current target before switching. The second flush does the
        // same for the portrait, before the transforms are restored.
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, target, true, nullptr);
        // Clears depth alone, so the previous portrait's depths cannot hide this one. The colour
        // is covered by the backdrop, which fills the target.
        GrDeviceClear(nullptr, DEVICE_CLEAR_DEPTH, GrColor(0));
        if (list.Count())
            GrDeviceRender(nullptr, list.Count(), list.Ptr(), 0);
        GrDeviceSetRenderTarget(nullptr, nullptr, true, nullptr);
        GrDeviceFlush(nullptr);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }

    Card m_cards[UI_CH_LIST_MAX_SLOTS + 1] = {};
    uint32_t m_count = 0;
    HGrMaterial m_cardArt = nullptr;
    CUiChTargets m_targets;
    uint32_t m_rotation = 0;
};

}  // namespace UiChSelectorDetail

// Builds the strip as three quads side by side: a left cap, a stretched middle and the right cap
// as a mirror image of the left. The arrays in out are cleared first, so one geometry can be
// filled repeatedly.
void UiChSelectorStripGeometry(float width, FrameModelGeometry* out) {
    constexpr float END = 502, HEIGHT = 256, U0 = 0.0009765625f, U1 = 0.98046875f;
    float end = END, inner = U1;
    // Below 1004 units two full caps do not fit. Each gets half the width and its texture is cut
    // off rather than squeezed: at width 800 the cap is 400 wide and inner is 0.98046875 * 400 /
    // 502 = 0.78125. The middle quad then has no width.
    if (width < 2 * END) {
        end = width / 2;
        inner = U1 * end / END;
    }
    const float xs[4] = {0, end, width - end, width};
    // Both edges of the middle quad share one u, so a single texture column stretches across it.
    // On the right u runs back to U0, which mirrors the cap.
    const float us[4] = {U0, inner, inner, U0};
    out->vertices.Clear();
    out->indices.Clear();
    for (uint32_t k = 0; k < 4; ++k) {
        // Each column adds its y = 0 vertex at index 2k and its y = HEIGHT vertex at 2k + 1; the
        // index table below relies on that order. v falls as y grows.
        out->vertices.Add({xs[k], 0, 0, us[k], 0.998046875f});
        out->vertices.Add({xs[k], HEIGHT, 0, us[k], 0.001953125f});
    }
    const uint16_t indices[18] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5};
    out->indices.Assign(indices, 18);
}

// The selector's own messages go straight to the instance, which must exist by then, and return 0.
// Everything else goes to UiCtlInstance, which serves the class's On... handlers.
uint32_t UiChSelectorProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiChSelectorDetail;
    switch (hdr.msgId) {
        case UI_CH_SELECTOR_MSG_ADD:
            UiCtlInstanceGet<CUiChSelector>(hdr)->Add(static_cast<const UiChSelectCard*>(data));
            return 0;
        case UI_CH_SELECTOR_MSG_CLEAR:
            UiCtlInstanceGet<CUiChSelector>(hdr)->Clear();
            return 0;
        case UI_CH_SELECTOR_MSG_SELECT:
            UiCtlInstanceGet<CUiChSelector>(hdr)->Select(static_cast<const char16_t*>(data));
            return 0;
        case UI_CH_SELECTOR_MSG_GET:
            // A null out is accepted, and the question is then ignored.
            if (out)
                *static_cast<int32_t*>(out) = UiCtlInstanceGet<CUiChSelector>(hdr)->Selected();
            return 0;
        case UI_CH_SELECTOR_MSG_REMOVE:
            UiCtlInstanceGet<CUiChSelector>(hdr)->Remove(static_cast<const char16_t*>(data));
            return 0;
        case UI_CH_SELECTOR_MSG_RENAME:
            UiCtlInstanceGet<CUiChSelector>(hdr)->Rename(static_cast<const UiChSelectRename*>(data));
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CUiChSelector>(hdr, data, out);
}

// The table covers regions 0 to 26, so 27 and above get the default background.
uint32_t UiChSelectorRegionBackground(uint32_t region) {
    using UiChSelectorDetail::REGION_BACKGROUNDS;
    return region < std::size(REGION_BACKGROUNDS) ? REGION_BACKGROUNDS[region]
                                                  : UI_CH_SELECTOR_BACKGROUND_DEFAULT;
}

uint32_t UiChSelectorBackground(const GcCharacterInfo& record) {
    UiChSummary summary;
    // The stored length is capped at the size of the summary array, so a record claiming more
    // cannot make the decoder read past it.
    const uint32_t bytes =
        record.summaryBytes < GC_CHARACTER_SUMMARY_BYTES ? record.summaryBytes : GC_CHARACTER_SUMMARY_BYTES;
    // The map id is checked against MISSIONS before it is used for the lookup. A summary that does
    // not decode, an id out of range and a missing row all end at the default background.
    if (!UiChSummaryDecode(&summary, bytes, record.summary, nullptr) || summary.mapId >= MISSIONS)
        return UI_CH_SELECTOR_BACKGROUND_DEFAULT;
    const ConstMission* row = ConstMissionGetClientData(summary.mapId);
    return row ? UiChSelectorRegionBackground(row->value2) : UI_CH_SELECTOR_BACKGROUND_DEFAULT;
}

// Counts empty slots as well as characters. A frame without a selector instance gives 0.
uint32_t UiChSelectorCardCount(HFrame selector) {
    auto* instance =
        static_cast<UiChSelectorDetail::CUiChSelector*>(FrameGetClassInstance(selector, UiChSelectorProc));
    return instance ? instance->Count() : 0;
}

// The returned text belongs to the selector and lasts only until that card is removed or the list
// is cleared. Null stands for a frame without an instance, an index out of range or an empty slot.
const char16_t* UiChSelectorCardName(HFrame selector, uint32_t index) {
    auto* instance =
        static_cast<UiChSelectorDetail::CUiChSelector*>(FrameGetClassInstance(selector, UiChSelectorProc));
    return instance ? instance->Name(index) : nullptr;
}
