/*
 * Shows a character model in a frame, which the user can turn and zoom. GmDollProc keeps one CDoll
 * in the frame's parameter slot from creation to destruction, and most messages need it to exist.
 * The setters record appearance, items, colours and flags first and pass them on to the composite
 * second, so a composite built later picks them up. Springs carry view angle, yaw, zoom and
 * camera. A render steps them, carries out a preset that waited for the model to load, places the
 * eye, animates the model and draws it over an optional background.
 */
#include "Game/Ui/Game/GmDoll.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Model.h"
#include "Game/Char/CharCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Pregame/UiCharModel.h"

#include <cmath>
#include <cstring>

namespace GmDollDetail {

constexpr float TWO_PI = 6.2831855f;
constexpr float PI = 3.1415927f;
// Stands in a preset's view angle column for an angle that Framing works out from the model's
// size. The exact comparison there holds because the value is copied and not calculated.
constexpr float COMPUTED = -1.0f;
constexpr uint32_t APPEARANCE_PROFESSION = 3;
constexpr uint32_t APPEARANCE_HEIGHT = 5;
constexpr float FIT_HEIGHT = 72.0f;
constexpr float ZOOM_BASE = 40.12f;
constexpr float ZOOM_BASE_FIT = 34.0f;
constexpr float FAR_EYE_SCALE = 0.99254614f;  // cos 7 degrees: the far eye looks 7 degrees down
constexpr float FAR_EYE_RISE = 13.405627f;    // 110 x sin 7 degrees
constexpr float FAR_PLANE = 250.0f;
constexpr uint32_t PART_MASK_ALL = 0xFFFFFFFF;
constexpr uint32_t ANIMATE_RESET = 4;
constexpr uint32_t CURSOR_FILE = 122693;
constexpr uint32_t BACKGROUND_FILE_1 = 122669;
constexpr uint32_t BACKGROUND_FILE_2 = 122670;
constexpr float BACKGROUND_RADIUS = 184.36874f;
constexpr float BACKGROUND_EXTENT = 131.26253f;
constexpr uint32_t BACKGROUND_RINGS = 32;
constexpr Vec3 BACKGROUND_EYE{0, 220.22021f, 0};
// The eye stands outside the ring: its near wall turns away and the inside of the far wall shows,
// so the background's far plane must reach past that wall, well beyond the character's.
constexpr float BACKGROUND_FAR_PLANE = 220.22021f + BACKGROUND_RADIUS + 1.0f;
constexpr uint32_t TEXFLAG_TRANSFORM = 0x800;  // the stage follows its texture transform

// The index is the preset number. The third column is the view angle, left to Framing in row 3;
// the last one, set in row 1, turns the yaw until the camera looks along the link point's
// direction.
constexpr GmDollPresetRow PRESETS[DOLL_PRESETS] = {
    {0x8EBF, 8.7f, 0.22f, 0, false},
    {0x8EBF, -13.5f, 0.51f, 0, true},
    {0x9A20, -9.5f, 0.53f, 0, false},
    {0x9A20, 0.1f, COMPUTED, 0, false},
    {0x9A20, 0, 0.09f, 0, false},
    {0x9A20, 0.1f, 0.18f, -27.7f, false},
    {0x2483CC, 34.0f, 0.9076f, 0, false},
    {MODEL_MAIN_HAND_LINK_KEY, 3.7f, 0.42f, 0, false},
    {MODEL_OFF_HAND_LINK_KEY, 3.7f, 0.42f, 0, false},
    {0x8EBF, 0, 0.33f, 0, false},
    {0x8EBF, -20.0f, 0.5f, 0, false},
    {0x9A20, 0, 0.22f, 0, false},
    {0x932A411, 12.0f, 0.4f, 0, false},
    {MODEL_OFF_HAND_LINK_KEY, 0, 0.25f, 0, false},
};

// A directional light with two colours, each with its own intensity. SetLights turns the direction
// by angle1 about the vertical and then tilts it by angle2.
struct LightRow {
    GrLightColor color;
    float intensity;
    GrLightColor second;
    float secondIntensity;
    float angle1, angle2;
};
constexpr LightRow LIGHTS[2] = {
    {{134, 164, 209}, 0.347f, {112, 98, 98}, 1.0f, 0.2538660f, 0.5077320f},
    {{255, 205, 125}, 0.323232f, {0, 0, 0}, 0.0f, 0.0f, 0.0f},
};

void CloseHandle(void* handle) {
    HandleCloseSafe(static_cast<HandleRec*>(handle));
}

// Value and target start equal, so the spring rests until one of them is changed.
Spring MakeSpring(float smoothTime, float value) {
    return Spring{smoothTime, value, value, 0};
}

struct Background {
    Spring color[4];
    float opacity = 1.0f;
    float scroll = 0;
    bool ownPass = false;
    HGrModel model = nullptr;
};

// A doll shows either its own character or another agent's composite. m_compositeBasic is the one
// that gets dressed; m_compositePlayer is set just for the doll's own character, where both are
// handles to the same composite. Appearance, team colours and hidden parts go to
// m_compositePlayer, so an agent's composite never receives them. A composite comes with m_model,
// and CloseComposites lets all three go together.
class CDoll {
public:
    explicit CDoll(const FrameMsgHdr& hdr);
    ~CDoll();

    uint32_t OnMouseDown(void* data);
    void OnMouseDelta(const FrameMouseMsg& msg);
    // Without a view preset there is nothing to zoom towards. A delta of 100 becomes 0.1 here and
    // 0.2 of the zoom range in Zoom.
    void OnWheel(float delta) {
        if (m_preset != DOLL_PRESET_NONE)
            Zoom(delta * 0.001f);
    }
    void OnTurn(float delta) { Turn(delta * 0.005f); }
    void OnRender(float seconds);
    void OnFreeze(float seconds) { m_freeze = seconds; }
    void OnSize(const FrameSizeMsg& size) {
        m_width = size.width;
        m_height = size.height;
    }
    void OnAppearance(uint32_t appearance);
    void OnBackground(const GmDollBackground& background);
    void OnHideParts(uint32_t mask);
    void OnShowComposite(HComposite composite, bool closeUp);
    void OnEquip(const GmDollEquip& equip) { SetSlot(equip.slot, equip.itemId, equip.dye, 0); }
    void OnView(const GmDollView& view);
    void OnOpacity(float opacity);
    void OnTeamColors(const CompositeTabard* record);
    void OnTeamColorId(uint32_t id);
    void OnDisplayFlags(const GmDollDisplayFlags& flags);
    void OnPreset(const GmDollPreset& preset) { RequestPreset(preset.preset, preset.snap != 0); }
    void OnCompositeItem(const GmDollCompositeItem& item);

    bool Framing(uint32_t preset, GmDollFraming* out);
    void GetState(GmDollState* state) const;

private:
    bool AgentShown() const { return m_compositeBasic && !m_compositePlayer; }
    void Turn(float radians) {
        // Value and target move together, or the spring would pull the doll back.
        m_yaw.value -= radians;
        m_yaw.target = m_yaw.value;
    }
    void EnsureComposite();
    void BuildOwnComposite();
    void CloseComposites();
    void ApplyTeamColors();
    void ApplyAllItems();
    void SetSlot(uint32_t slot, uint32_t item, uint32_t dye, uint32_t stance);
    void RequestPreset(uint32_t preset, bool snap);
    void Zoom(float delta);
    void Reframe();
    void SetMouseFlags();
    void CreateBackground();
    void StepBackground(float seconds);
    void SetLights();
    void DrawBackgroundView();

    HFrame m_frame;
    uint32_t m_styles;
    uint32_t m_appearance = 0;
    Background* m_background = nullptr;
    Spring3 m_camera{0.25f, {0, 0, -34}, {0, 0, -34}, {0, 0, 0}};
    HComposite m_compositeBasic = nullptr;
    HComposite m_compositePlayer = nullptr;
    uint32_t m_hiddenParts = 0;
    float m_width = 0, m_height = 0;
    Spring m_fov = MakeSpring(0.25f, DOLL_FOV_DEFAULT);
    // Kept even while no composite exists, and put on by ApplyAllItems once one does.
    uint32_t m_items[DOLL_SLOTS] = {};
    uint32_t m_dyes[DOLL_SLOTS] = {};
    HGrLightZone m_zone = nullptr;
    HGrLight m_lights[2] = {};
    HModel m_model = nullptr;
    // Whether a render has seen the current model loaded. CloseComposites resets it, so a preset
    // pending for the next model gets its turn.
    bool m_loaded = false;
    bool m_rotatable = true;
    Spring m_zoom = MakeSpring(0.5f, 0);
    // Set by OnView: the preset that the zoom moves towards. m_requestedPreset is the last one
    // RequestPreset applied, and m_pendingPreset one that still waits for the model.
    uint32_t m_preset = DOLL_PRESET_NONE;
    TArray<HGrModel> m_renderList{64};
    Spring m_yaw = MakeSpring(0.25f, 1.5707964f);
    float m_freeze = 0;
    CompositeTabard m_teamColors{};
    bool m_hasTeamColors = false;
    uint32_t m_teamColorId = 0;
    uint32_t m_displayFlags = 0;
    float m_cameraZOffset = 0;
    Vec3 m_eye{};
    float m_lightIntensity[2] = {}, m_lightSecondIntensity[2] = {};
    Vec3 m_lightDirection[2] = {};
    uint32_t m_requestedPreset = DOLL_PRESET_NONE;
    uint32_t m_pendingPreset = DOLL_PRESET_NONE;
    bool m_pendingSnap = false;
    // Once set it stays set for the doll's life; it picks the cylinder used for fitting and
    // narrows the view angle.
    bool m_closeUp = false;
    bool m_agentShownBefore = false;
};

HGrMaterial BackgroundPassMaterial(const HGrTexture textures[3]) {
    // One texture a pass, each tinted by the model's colour and blended over the pass before. The
    // model colour reaches a stage only as its constant colour and alpha, taken beside the texture
    // (0x100 colour, 0x200 alpha): without 0x100 the background colour would never show.
    const uint32_t bufferOps[3] = {7, 7, 7}, stageCounts[3] = {1, 1, 1};
    const uint32_t argBits[3] = {0x303, 0x303, 0x303}, ops[3] = {13, 13, 13};
    const uint32_t flags[3] = {TEXFLAG_TRANSFORM, TEXFLAG_TRANSFORM, TEXFLAG_TRANSFORM};
    // The first pass follows texture transform 0 and the other two share transform 1, the pair
    // StepBackground writes.
    const int32_t arrays[3] = {0, 0, 0}, transforms[3] = {0, 1, 1};
    HGrMaterial material = GrMaterialCreatePasses(3, bufferOps, stageCounts, 3, argBits, textures, ops, ops,
                                                  flags, arrays, transforms, 0, 0);
    // Without a device nothing vouches for the passes, and one drawing cannot be asked.
    if (material && (!GrDeviceIsCreated() || GrDeviceInSubFrame(nullptr) ||
                     !GrDeviceValidateMaterial(nullptr, material))) {
        CloseHandle(material);
        material = nullptr;
    }
    return material;
}

// One pass of three stages: the first texture tinted by the model's colour and alpha (its constant
// colour and alpha), the second laid over it twice. Each stage follows its texture transform, or the
// background would stand still.
HGrMaterial BackgroundStageMaterial(const HGrTexture textures[3]) {
    const uint32_t bufferOp = 7, stageCount = 3;
    const uint32_t argBits[3] = {0x303, 0x1, 0x1}, colorOps[3] = {13, 13, 13}, alphaOps[3] = {13, 16, 16};
    const uint32_t flags[3] = {TEXFLAG_TRANSFORM, TEXFLAG_TRANSFORM, TEXFLAG_TRANSFORM};
    const int32_t arrays[3] = {0, 0, 0}, transforms[3] = {0, 1, 1};
    return GrMaterialCreatePasses(1, &bufferOp, &stageCount, 3, argBits, textures, colorOps, alphaOps, flags,
                                  arrays, transforms, 0, 0);
}

CDoll::CDoll(const FrameMsgHdr& hdr) : m_frame(hdr.frameId), m_styles(hdr.styles) {
    // The zone comes first because both lights are created in it. They start black; SetLights
    // gives them colour and direction with each render.
    m_zone = GrLightZoneCreate(GR_LIGHT_ZONE_ALONE);
    for (HGrLight& light : m_lights)
        light = GrLightCreateInZone(m_zone, GR_LIGHT_DIRECTIONAL, GrLightColor{0, 0, 0}, 0.0f);
    if (m_styles & DOLL_STYLE_BACKGROUND)
        CreateBackground();
}

CDoll::~CDoll() {
    for (HGrLight light : m_lights)
        CloseHandle(light);
    CloseHandle(m_zone);
    CloseComposites();
    if (m_background) {
        CloseHandle(m_background->model);
        DEL(m_background);
    }
}

void CDoll::CreateBackground() {
    m_background = NEW(Background);
    for (Spring& channel : m_background->color)
        channel = MakeSpring(0.25f, 0);
    m_background->ownPass = (m_styles & DOLL_STYLE_OWN_PASS) != 0;
    char16_t path[3];
    MakeArchiveFilePath(BACKGROUND_FILE_1, path);
    HGrTexture first = GrTextureCreateFromFile(path, 0);
    MakeArchiveFilePath(BACKGROUND_FILE_2, path);
    HGrTexture second = GrTextureCreateFromFile(path, 0);
    // The first texture under the second, which is laid twice at its two scroll rates.
    const HGrTexture textures[3] = {first, second, second};
    // The three-pass material is for DOLL_STYLE_OWN_PASS alone, and where it cannot be had the
    // single pass with three stages takes its place.
    HGrMaterial material = m_background->ownPass ? BackgroundPassMaterial(textures) : nullptr;
    if (!material)
        material = BackgroundStageMaterial(textures);
    CloseHandle(first);
    CloseHandle(second);
    m_background->model = GrModelCreateRings(GR_RINGS_ELLIPSOID, BACKGROUND_RADIUS, BACKGROUND_EXTENT,
                                             BACKGROUND_RINGS, material);
    CloseHandle(material);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(m_background->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void CDoll::CloseComposites() {
    // For the doll's own character the two are separate handles to one composite, so both need
    // closing.
    if (m_compositePlayer)
        CompositeClose(m_compositePlayer);
    if (m_compositeBasic)
        CompositeClose(m_compositeBasic);
    if (m_model)
        ModelClose(m_model);
    m_compositePlayer = nullptr;
    m_compositeBasic = nullptr;
    m_model = nullptr;
    m_loaded = false;
}

void CDoll::BuildOwnComposite() {
    const uint32_t kind = (m_styles & DOLL_STYLE_KIND_7) ? 7 : 6;
    const uint32_t resolution = (m_styles & DOLL_STYLE_HIGH_DETAIL) ? 1 : 0;
    // Appearance 0 counts as not set, and an appearance with profession 1 is built instead.
    const uint32_t appearance = m_appearance ? m_appearance : CharCliAppearanceSet(APPEARANCE_PROFESSION, 1);
    m_compositePlayer = CompositeCreatePlayer(kind, resolution, appearance, Vec3{0, 0, 0}, &m_model, nullptr);
    // A catalogue with no player assets (the composite has said so) leaves the doll empty.
    if (!m_compositePlayer)
        return;
    ApplyTeamColors();
    if (m_hiddenParts)
        CompositeSetVisibility(m_compositePlayer, ~m_hiddenParts, PART_MASK_ALL, ~m_hiddenParts,
                               PART_MASK_ALL);
    // The duplicate must exist before the items go on, since SetSlot returns early while
    // m_compositeBasic is null.
    m_compositeBasic = HComposite(HandleDuplicate(reinterpret_cast<HandleRec*>(m_compositePlayer)));
    ApplyAllItems();
}

void CDoll::EnsureComposite() {
    if (!m_compositeBasic && !m_compositePlayer)
        BuildOwnComposite();
}

void CDoll::ApplyTeamColors() {
    if (!m_compositePlayer)
        return;
    // The first match wins: the flag that hides the colours, then a full record together with the
    // id, then the id alone. With none of them the emblem is cleared.
    if (m_displayFlags & DOLL_DISPLAY_NO_TEAM_COLORS)
        CompositeClearEmblem(m_compositePlayer);
    else if (m_hasTeamColors)
        CompositeSetTabard(m_compositePlayer, &m_teamColors, m_teamColorId);
    else if (m_teamColorId)
        CompositeSetTeamColor(m_compositePlayer, m_teamColorId);
    else
        CompositeClearEmblem(m_compositePlayer);
}

void CDoll::ApplyAllItems() {
    for (uint32_t slot = 0; slot < DOLL_SLOTS; ++slot) {
        // An item id that is no longer valid turns into 0, and SetSlot writes that back to
        // m_items, so the slot stays empty afterwards.
        const uint32_t item = m_items[slot] && ItemCliValidate(m_items[slot]) ? m_items[slot] : 0;
        SetSlot(slot, item, m_dyes[slot], 0);
    }
    if ((m_styles & DOLL_STYLE_FIT) && m_model) {
        // top - bottom is the cylinder's height: 90 gives a scale of 72 / 90 = 0.8.
        float radius, top, bottom;
        ModelGetCylinder(m_model, m_closeUp ? 1 : 0, &radius, &top, &bottom);
        // A model file whose cylinder has no positive extent keeps its own scale.
        if (top - bottom > 0)
            ModelSetScale(m_model, FIT_HEIGHT / (top - bottom));
    }
    SetSlot(0, m_items[0], m_dyes[0], 1);
}

void CDoll::SetSlot(uint32_t slot, uint32_t item, uint32_t dye, uint32_t stance) {
    if (m_styles & DOLL_STYLE_NO_EQUIPMENT)
        return;
    if (slot >= DOLL_SLOTS)
        AssertFailed("slot < DOLL_SLOTS", __FILE__, __LINE__);
    // Recorded before the composite is looked at, so an item sent early is put on by ApplyAllItems
    // later.
    m_items[slot] = item;
    m_dyes[slot] = dye;
    if (!m_compositeBasic)
        return;
    if (!m_model)
        AssertFailed("m_model", __FILE__, __LINE__);
    // The flags are built from m_displayFlags on each call, which lets OnDisplayFlags refresh a
    // slot by setting its stored item again.
    const uint32_t flags =
        ((m_displayFlags & DOLL_DISPLAY_HIDE_SLOT_4) ? uint32_t(UI_CHAR_MODEL_EMPTY_SLOT_4) : 0u) |
        (stance ? uint32_t(UI_CHAR_MODEL_ALT_STANCE) : 0u) |
        ((m_displayFlags & DOLL_DISPLAY_HIDE_SLOT_7) ? uint32_t(UI_CHAR_MODEL_EMPTY_SLOT_7) : 0u) |
        ((m_displayFlags & DOLL_DISPLAY_HIDE_SLOT_8) ? uint32_t(UI_CHAR_MODEL_EMPTY_SLOT_8) : 0u);
    // Works on a copy, because the slots blanked below must keep their items for the doll's own
    // character.
    uint32_t items[DOLL_SLOTS];
    std::memcpy(items, m_items, sizeof items);
    // An agent's own composite already wears its armour: only the weapons are the doll's.
    if (AgentShown()) {
        for (uint32_t other = 2; other < DOLL_SLOTS; ++other)
            items[other] = 0;
    }
    UiCharModelSetParts(m_compositeBasic, m_model, items, m_dyes, slot, flags);
}

void CDoll::OnAppearance(uint32_t appearance) {
    const uint32_t old = m_appearance;
    // Stored even while an agent is shown; BuildOwnComposite uses it when the doll returns to its
    // own character.
    m_appearance = appearance;
    if (AgentShown())
        return;
    EnsureComposite();
    if (!m_compositePlayer)
        return;
    float scale;
    // When the composite cannot take the new appearance, the whole character is built again from
    // m_appearance, with the recorded items and colours.
    if (!CompositeSetAppearance(m_compositePlayer, appearance, &scale)) {
        CloseComposites();
        BuildOwnComposite();
        return;
    }
    const bool sameProfession = CharCliAppearanceGet(APPEARANCE_PROFESSION, old) ==
                                CharCliAppearanceGet(APPEARANCE_PROFESSION, appearance);
    const bool heightChanged =
        CharCliAppearanceGet(APPEARANCE_HEIGHT, old) != CharCliAppearanceGet(APPEARANCE_HEIGHT, appearance);
    // The camera is framed again at once just for a height change within one profession, and the
    // model must be loaded for that.
    if (sameProfession && heightChanged && m_model && ModelIsLoaded(m_model)) {
        // The new height moves the body's link points: pose it now so that the camera frames it.
        m_renderList.Clear();
        ModelAnimate(m_model, 0, &m_renderList, ANIMATE_RESET);
        m_renderList.Clear();
        Reframe();
        // Without a view preset Reframe does nothing, so the springs are also brought to their
        // targets here.
        m_fov.value = m_fov.target;
        m_camera.value = m_camera.target;
    }
}

void CDoll::OnShowComposite(HComposite composite, bool closeUp) {
    // Read before CloseComposites, which clears the handles AgentShown looks at.
    const bool agentWasShown = AgentShown() || m_agentShownBefore;
    CloseComposites();
    if (closeUp)
        m_closeUp = true;
    if (composite) {
        // The doll takes a handle of its own, which CloseComposites closes; the sender keeps the
        // one it passed.
        m_compositeBasic = HComposite(HandleDuplicate(reinterpret_cast<HandleRec*>(composite)));
        m_model = CompositeGetModel(m_compositeBasic);
        m_agentShownBefore = true;
        ApplyAllItems();
    } else if (agentWasShown) {
        // A null composite after an agent brings the doll's own character back, with the
        // appearance, colours and items recorded meanwhile.
        m_agentShownBefore = false;
        BuildOwnComposite();
    }
}

void CDoll::OnBackground(const GmDollBackground& background) {
    if (!m_background)
        AssertFailed("m_background", __FILE__, __LINE__);
    // Unpacks alpha, red, green, blue from the top byte down: 0x80FF4020 gives 255, 64, 32 and 128
    // in spring order.
    const float channels[4] = {float((background.color >> 16) & 0xFF), float((background.color >> 8) & 0xFF),
                               float(background.color & 0xFF), float(background.color >> 24)};
    for (uint32_t i = 0; i < 4; ++i) {
        m_background->color[i].target = channels[i];
        if (background.snap)
            m_background->color[i].value = channels[i];
    }
}

void CDoll::OnHideParts(uint32_t mask) {
    if (mask == m_hiddenParts)
        return;
    m_hiddenParts = mask;
    if (AgentShown())
        return;
    EnsureComposite();
    if (m_compositePlayer)
        CompositeSetVisibility(m_compositePlayer, ~mask, PART_MASK_ALL, ~mask, PART_MASK_ALL);
}

void CDoll::OnView(const GmDollView& view) {
    m_rotatable = view.rotatable != 0;
    // Takes effect without a request: the next render of a loaded model calls Reframe with it at
    // the current zoom.
    m_preset = view.preset;
    SetMouseFlags();
    if (view.cursor) {
        char16_t path[3];
        MakeArchiveFilePath(CURSOR_FILE, path);
        FrameSetCursorFile(m_frame, path, 16, 16);
    } else {
        FrameClearCursor(m_frame);
    }
}

void CDoll::SetMouseFlags() {
    const uint32_t flags = 0x51 | (m_rotatable ? 0x04 : 0) | (m_preset != DOLL_PRESET_NONE ? 0x22 : 0);
    FrameSetMouseFlags(m_frame, flags, ~flags);
}

void CDoll::OnOpacity(float opacity) {
    // The model takes whole steps, so 0.5 becomes 127; the background keeps the fraction and
    // StepBackground converts it.
    if (m_model)
        ModelSetOpacity(m_model, uint32_t(std::floor(opacity * 255.0f)));
    if (m_background)
        m_background->opacity = opacity;
}

void CDoll::OnTeamColors(const CompositeTabard* record) {
    // Null drops the record. A given one is copied, so the sender's need not outlive the message.
    m_hasTeamColors = record != nullptr;
    if (record)
        m_teamColors = *record;
    if (AgentShown())
        return;
    EnsureComposite();
    ApplyTeamColors();
}

void CDoll::OnTeamColorId(uint32_t id) {
    if (id == m_teamColorId)
        return;
    m_teamColorId = id;
    if (AgentShown())
        return;
    EnsureComposite();
    ApplyTeamColors();
}

void CDoll::OnDisplayFlags(const GmDollDisplayFlags& change) {
    const uint32_t old = m_displayFlags;
    // Clearing comes before setting, so a bit in both masks ends up set. Flags of 3 with clear 1
    // and set 4 become 6.
    m_displayFlags = (m_displayFlags & ~change.clear) | change.set;
    const uint32_t changed = old ^ m_displayFlags;
    if ((changed & DOLL_DISPLAY_NO_TEAM_COLORS) && m_compositePlayer)
        ApplyTeamColors();
    if (!m_compositeBasic)
        return;
    static const uint32_t s_slots[3][2] = {
        {DOLL_DISPLAY_HIDE_SLOT_4, 4}, {DOLL_DISPLAY_HIDE_SLOT_7, 7}, {DOLL_DISPLAY_HIDE_SLOT_8, 8}};
    for (const auto& row : s_slots) {
        if (changed & row[0])
            SetSlot(row[1], m_items[row[1]], m_dyes[row[1]], 0);
    }
}

void CDoll::OnCompositeItem(const GmDollCompositeItem& item) {
    if (AgentShown())
        return;
    EnsureComposite();
    if (m_compositePlayer && item.id < DOLL_COMPOSITE_ITEM_LIMIT)
        CompositeSetComposite(m_compositePlayer, item.id, item.dye, item.extra);
}

uint32_t CDoll::OnMouseDown(void* data) {
    const auto* msg = static_cast<const FrameMouseMsg*>(data);
    uint32_t answer = 0;
    // The button state is the answer for buttons 0 to 2 on a rotatable doll; otherwise it is 0.
    // The notification goes out in each case.
    if (msg && msg->button <= 2 && m_rotatable)
        answer = FrameIsInputDown(msg->button);
    FrameNotify(m_frame, DOLL_NOTIFY_MOUSE_DOWN, data, nullptr);
    return answer;
}

void CDoll::OnMouseDelta(const FrameMouseMsg& msg) {
    if (msg.flags & 0x2)
        return;
    m_yaw.value -= msg.x * 0.002f;
    m_yaw.target = m_yaw.value;
    if (m_preset != DOLL_PRESET_NONE)
        Zoom(msg.y * 0.001f);
}

bool CDoll::Framing(uint32_t preset, GmDollFraming* out) {
    if (preset >= DOLL_PRESETS)
        AssertFailed("preset < DOLL_PRESETS", __FILE__, __LINE__);
    // False leaves out untouched. RequestPreset answers it by waiting for the load.
    if (!m_model || !ModelIsLoaded(m_model))
        return false;
    // A loaded model may have no pose yet, so it is animated by 0 seconds to get one. m_renderList
    // serves as scratch space and is emptied again.
    if (!ModelIsPosed(m_model)) {
        m_renderList.Clear();
        ModelAnimate(m_model, 0, &m_renderList, 0);
        m_renderList.Clear();
    }
    const GmDollPresetRow& row = PRESETS[preset];
    *out = GmDollFraming{};
    out->fov = row.fov;
    out->hasYaw = row.yaw;
    Vec3 centre{};
    float radius = 0;
    // A focus sphere, where the model has one, beats the preset's link point as the aim. The link
    // point is then still looked up if the preset wants a heading.
    const bool sphere = ModelGetFocusSphere(m_model, 2, &centre, &radius) != 0;
    if (sphere)
        out->aim = centre;
    float linkZ = 0;
    if (!sphere || row.yaw) {
        TArray<Vec3> positions, directions;
        ModelGetLinkPoints(m_model, row.linkKey, &positions, &directions);
        const Vec3 position = positions.Count() ? positions[0] : Vec3{0, 0, 0};
        const Vec3 orientation = directions.Count() ? directions[0] : Vec3{0, 1, 0};
        linkZ = position.z;
        // Up is negative z, so a height offset is subtracted to lift the aim.
        if (!sphere)
            out->aim = Vec3{position.x, position.y, position.z - row.heightOffset};
        if (row.yaw) {
            // fmod brings the yaw within one turn of 0, and atan2 gives a heading between -pi and
            // pi. The direction is negated because the eye stands at the aim plus the yaw's
            // direction.
            const float reduced = std::fmod(m_yaw.value, TWO_PI);
            float heading = std::atan2(-orientation.y, -orientation.x);
            // The heading is moved by a full turn when that makes the way shorter. From a yaw of
            // 6.0 to a heading of 0.5 the gap is 5.5, so 0.5 + 2 pi = 6.78 is taken and the yaw
            // moves by 0.78.
            if (std::fabs(heading - reduced) >= PI) {
                const float below = heading - TWO_PI, above = heading + TWO_PI;
                heading = std::fabs(below - reduced) < std::fabs(above - reduced) ? below : above;
            }
            out->yawValue = reduced;
            out->yawTarget = heading;
        }
    }
    if (row.fov == COMPUTED) {
        const float scale = ModelGetScale(m_model);
        float h;
        // h is half the height to fit in view: the scaled radius of the sphere, or 0.7 of the
        // distance between the link point and the top of the scaled cylinder. The top is negated
        // because up is negative z.
        if (sphere) {
            h = scale * radius;
        } else {
            float a, b, c;
            ModelGetCylinder(m_model, 1, &a, &b, &c);
            h = 0.7f * std::fabs(-(scale * b) - linkZ);
        }
        // Twice the angle that h covers from the eye distance, but no narrower than DOLL_FOV_MIN.
        out->fov = std::fmax(2.0f * std::atan2(h, DOLL_EYE_DISTANCE), DOLL_FOV_MIN);
    }
    // Framing also changes state: the near eye of the next render uses this offset, whoever asked.
    m_cameraZOffset = row.zOffset;
    return true;
}

void CDoll::RequestPreset(uint32_t preset, bool snap) {
    GmDollFraming framing;
    if (!Framing(preset, &framing)) {
        // The model is not loaded yet. One request is kept, the newest replacing an earlier one,
        // and OnRender repeats it after loading.
        m_pendingPreset = preset;
        m_pendingSnap = snap;
        return;
    }
    if (m_closeUp)
        framing.fov = DOLL_FOV_MIN;
    m_requestedPreset = preset;
    float z = 0;
    bool zoomOnly = false;
    // Asking for the view preset itself zooms all the way in; outside this case and the next, the
    // zoom target goes to 0.
    if (preset == m_preset) {
        z = 1;
    } else if (preset == 6 && m_preset != DOLL_PRESET_NONE) {
        // The whole-body preset over an active one steps back out once zoomed nearly all the way in.
        zoomOnly = true;
        // View angle, yaw and aim keep their targets here. A zoom target of 0.95 goes back to 0,
        // while 0.5 stays as it is.
        z = m_zoom.target;
        if (z > 0.9f)
            z = m_zoom.target = 0;
    }
    if (!zoomOnly) {
        m_zoom.target = z;
        m_fov.target = framing.fov;
        m_camera.target = framing.aim;
        if (framing.hasYaw) {
            // The value jumps to the same angle within one turn, so the spring does not unwind
            // whole turns on its way.
            m_yaw.value = framing.yawValue;
            m_yaw.target = framing.yawTarget;
        }
    }
    if (snap) {
        m_fov.value = m_fov.target;
        m_yaw.value = m_yaw.target;
        m_camera.value = m_camera.target;
        m_zoom.value = z;
    }
}

void CDoll::Zoom(float delta) {
    // The delta counts double and the result stays within 0 to 1: 0.9 with a delta of 0.1 would be
    // 1.1 and becomes 1.
    const float z = std::fmin(std::fmax(delta * 2.0f + m_zoom.value, 0.0f), 1.0f);
    m_zoom.value = m_zoom.target = z;
    Reframe();
}

void CDoll::Reframe() {
    GmDollFraming framing;
    if (m_preset == DOLL_PRESET_NONE || !Framing(m_preset, &framing))
        return;
    // Blends by zoom: 0 gives the default angle and a point straight above the origin, 1 gives the
    // preset's angle and aim. Targets are written along with values, so no spring motion is left
    // over.
    const float z = m_zoom.value;
    m_fov.value = m_fov.target = z * (framing.fov - DOLL_FOV_DEFAULT) + DOLL_FOV_DEFAULT;
    const float d = (m_styles & DOLL_STYLE_FIT) ? ZOOM_BASE_FIT : ZOOM_BASE;
    Vec3 point;
    MathLerp3(&point, Vec3{0, 0, -d}, framing.aim, z);
    m_camera.value = m_camera.target = point;
}

void CDoll::StepBackground(float seconds) {
    Background& bg = *m_background;
    for (Spring& channel : bg.color)
        MathSpringUpdate(&channel, seconds);
    // One unit takes ten seconds. Wrapping at 4096 keeps the float from growing until small steps
    // are lost.
    bg.scroll = std::fmod(bg.scroll + seconds / 10.0f, 4096.0f);
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    const Vec3 first{0.4f * bg.scroll, 0, 0}, second{-0.6f * bg.scroll, 0, 0};
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &first);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 6.141414f);
    // Slots 0 and 1 match the transform numbers in both background materials.
    GrModelSetTextureTransform(bg.model, 0);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &second);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 3.878788f);
    GrModelSetTextureTransform(bg.model, 1);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    auto channel = [&](uint32_t i) {
        // Clamped first because a value above 255 would spill into the neighbouring channel when
        // packed.
        return uint32_t(std::floor(std::fmin(std::fmax(bg.color[i].value, 0.0f), 255.0f)));
    };
    const uint32_t alpha = uint32_t(std::floor(std::fmin(std::fmax(bg.opacity, 0.0f), 1.0f) * 255.0f));
    GrModelSetColor(bg.model, GrColor((alpha << 24) | (channel(0) << 16) | (channel(1) << 8) | channel(2)));
}

void CDoll::SetLights() {
    // Halves both lights when the material quality is not 0; at quality 0 the first light's main
    // colour gets 1.5 x 0.347 = 0.5205.
    const float k = ModelGetMaterialQuality() ? 0.5f : 1.0f;
    const float yaw = m_yaw.value;
    const Vec3 up{0, 0, -1};
    for (uint32_t i = 0; i < 2; ++i) {
        const LightRow& row = LIGHTS[i];
        m_lightIntensity[i] = k * 1.5f * row.intensity;
        m_lightSecondIntensity[i] = k * row.secondIntensity;
        GrLightSetColor(m_lights[i], row.color, m_lightIntensity[i]);
        GrLightSetDualColor(m_lights[i], row.second, m_lightSecondIntensity[i]);
        Vec3 d, axis, direction;
        // Starts from the camera's heading, so the lights turn with the camera and keep their side
        // of the view at each yaw.
        MathRotateAxis3(&d, Vec3{-std::cos(yaw), -std::sin(yaw), 0}, up, row.angle1);
        // d x up is a level axis at right angles to the light. d is level itself, so the product
        // cannot be zero.
        MathNormalizeTo3(&axis,
                         Vec3{d.y * up.z - d.z * up.y, d.z * up.x - d.x * up.z, d.x * up.y - d.y * up.x});
        MathRotateAxis3(&direction, d, axis, row.angle2);
        m_lightDirection[i] = direction;
        GrLightSetDirection(m_lights[i], direction, false);
    }
}

void CDoll::DrawBackgroundView() {
    const Vec3 origin{0, 0, 0}, up{0, 0, -1};
    // The look-at multiplies onto the view, which still holds the character's camera.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &BACKGROUND_EYE, &origin, &up);
    FrameSet3dView(m_frame, DOLL_FOV_DEFAULT, BACKGROUND_FAR_PLANE, 0);
    GrModelSetFrustum(1, &m_background->model);
}

void CDoll::OnRender(float seconds) {
    if (!m_model)
        return;
    MathSpringUpdate(&m_fov, seconds);
    MathSpringUpdate(&m_yaw, seconds);
    MathSpringUpdate(&m_zoom, seconds);
    MathSpring3Update(&m_camera, seconds);
    if (m_background)
        StepBackground(seconds);
    if (!m_loaded && ModelIsLoaded(m_model)) {
        m_loaded = true;
        if (m_pendingPreset != DOLL_PRESET_NONE) {
            const uint32_t preset = m_pendingPreset;
            // Cleared before the call, because RequestPreset writes it again if the framing has to
            // wait once more.
            m_pendingPreset = DOLL_PRESET_NONE;
            RequestPreset(preset, m_pendingSnap);
        }
    }
    GmDollFraming framing;
    if (m_preset != DOLL_PRESET_NONE) {
        // Done at each render because the aim can move with the animated pose. Without a view
        // preset, preset 3 follows its aim in the same way.
        Reframe();
    } else if (m_requestedPreset == 3 && Framing(3, &framing)) {
        m_camera.value = m_camera.target = framing.aim;
    }

    const Vec3 target = m_camera.value;
    const float c = std::cos(m_yaw.value), s = std::sin(m_yaw.value);
    const float far = DOLL_EYE_DISTANCE * FAR_EYE_SCALE;
    // The eye stands at the yaw's angle around the aim. The far one looks down from above and the
    // near one is level apart from the preset's offset; the zoom blends from the first to the
    // second.
    const Vec3 farEye{target.x + c * far, target.y + s * far, target.z - FAR_EYE_RISE};
    const Vec3 nearEye{target.x + c * DOLL_EYE_DISTANCE, target.y + s * DOLL_EYE_DISTANCE,
                       target.z + m_cameraZOffset};
    Vec3 eye;
    MathLerp3(&eye, farEye, nearEye, m_zoom.value);
    m_eye = eye;
    SetLights();

    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    // The look-at multiplies onto the view, which holds whatever camera drew last: the scene behind
    // the interface (the pre-game scene behind the creation's pickers) leaves its own there.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const Vec3 up{0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    FrameSet3dView(m_frame, m_fov.value, FAR_PLANE, 0);
    Vec3 ray;
    MathNormalizeTo3(&ray, Vec3{target.x - eye.x, target.y - eye.y, target.z - eye.z});
    ModelViewPush();
    ModelSetView(eye.x, eye.y, eye.z, ray.x, ray.y, ray.z);

    m_renderList.Clear();
    float step = seconds;
    // A freeze holds the pose by stepping 0 seconds, while the springs, already stepped, and the
    // drawing go on.
    if (m_freeze > 0) {
        m_freeze -= seconds;
        step = 0;
    }
    if (m_hiddenParts != PART_MASK_ALL)
        ModelAnimate(m_model, step, &m_renderList, 0);
    ModelViewPop();
    if (m_renderList.Count()) {
        // Done while the character's camera is still in place; DrawBackgroundView replaces the
        // view further down.
        GrModelSetFrustum(m_renderList.Count(), m_renderList.Ptr());
        GrModelSetLightZone(m_renderList.Count(), m_renderList.Ptr(), m_zone);
    }

    GrDevicePushFog(nullptr);
    GrDeviceSetFog(nullptr, GrColor(0), 0, 0);
    GrDeviceSetHazeRange(nullptr, 0, 0);
    // The background belongs to ordinary passes only.
    const bool background = m_background && GrDeviceGetPassMode(nullptr) == 0;
    if (m_styles & DOLL_STYLE_OWN_PASS) {
        GrDeviceClear(nullptr, 2, GrColor(0xFF000000));
        if (background) {
            DrawBackgroundView();
            GrDeviceRender(nullptr, 1, &m_background->model, 0);
        }
        if (m_renderList.Count())
            GrDeviceRender(nullptr, m_renderList.Count(), m_renderList.Ptr(), 0);
    } else {
        if (background) {
            DrawBackgroundView();
            // Added after the frustum and light zone calls above, which are meant for the
            // character: the background has a frustum of its own and is not given the doll's
            // lights.
            m_renderList.Add(m_background->model);
        }
        GrDeviceClear(nullptr, 2, GrColor(0));
        if (m_renderList.Count())
            GrDeviceRender(nullptr, m_renderList.Count(), m_renderList.Ptr(), 0);
    }
    GrDevicePopFog(nullptr);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// A snapshot: the handles in it are copied without being duplicated, so the doll still owns them.
void CDoll::GetState(GmDollState* state) const {
    *state = GmDollState{m_yaw.value,
                         m_yaw.target,
                         m_zoom.value,
                         m_zoom.target,
                         m_fov.value,
                         m_fov.target,
                         m_camera.value,
                         m_camera.target,
                         m_preset,
                         m_requestedPreset,
                         m_pendingPreset,
                         m_appearance,
                         m_compositePlayer,
                         m_compositeBasic,
                         m_model,
                         {},
                         m_loaded ? 1u : 0u,
                         nullptr,
                         {},
                         {},
                         {},
                         {},
                         0};
    if (m_background) {
        state->background = m_background->model;
        state->scroll = m_background->scroll;
    }
    std::memcpy(state->items, m_items, sizeof m_items);
    state->eye = m_eye;
    for (uint32_t i = 0; i < 2; ++i) {
        state->lightIntensity[i] = m_lightIntensity[i];
        state->lightSecondIntensity[i] = m_lightSecondIntensity[i];
        state->lightDirection[i] = m_lightDirection[i];
    }
}

CDoll* Instance(const FrameMsgHdr& hdr) {
    return static_cast<CDoll*>(*hdr.param);
}

// For messages that must bring data: null asserts. Handlers for which null has a meaning cast the
// pointer themselves.
template <class T>
const T& Arg(void* data) {
    if (!data)
        AssertFailed("data", __FILE__, __LINE__);
    return *static_cast<const T*>(data);
}

}  // namespace GmDollDetail

using GmDollDetail::Arg;
using GmDollDetail::CDoll;

uint32_t GmDollProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Null until FRAME_MSG_CREATE has stored the doll, and again once FRAME_MSG_DESTROY has
    // cleared the slot.
    CDoll* doll = hdr.param && *hdr.param ? GmDollDetail::Instance(hdr) : nullptr;
    // The frame's own messages go on to FrameDefProc after the doll has seen them; the DOLL_MSG
    // ones end here with 0.
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            *static_cast<FrameClassCreateData*>(data)->styles |= FRAME_STYLE_CLIENT_CLIP;
            break;
        case FRAME_MSG_CREATE:
            if (doll)
                AssertFailed("!doll", __FILE__, __LINE__);
            *hdr.param = NEW(CDoll, hdr);
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_RENDER_3D);
            break;
        case FRAME_MSG_DESTROY:
            DEL(doll);
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_MOUSE_DOWN:
            if (doll) {
                // The base procedure still runs, but the doll's answer is returned in place of its
                // own.
                const uint32_t answer = doll->OnMouseDown(data);
                FrameDefProc(hdr, data, out);
                return answer;
            }
            break;
        case FRAME_MSG_MOUSE_FOCUS:
            FrameNotify(hdr.frameId, DOLL_NOTIFY_MOUSE_OVER, data, nullptr);
            break;
        case FRAME_MSG_MOUSE_DELTA:
            doll->OnMouseDelta(Arg<FrameMouseMsg>(data));
            break;
        case FRAME_MSG_MOUSE_WHEEL:
            doll->OnWheel(Arg<FrameMouseMsg>(data).wheel);
            break;
        case FRAME_MSG_MOUSE_HWHEEL:
            doll->OnTurn(Arg<FrameMouseMsg>(data).wheel);
            break;
        case FRAME_MSG_RENDER_3D:
            doll->OnRender(Arg<FrameRender3dMsg>(data).seconds);
            break;
        case FRAME_MSG_SIZE:
            doll->OnSize(Arg<FrameSizeMsg>(data));
            break;
        case DOLL_MSG_FREEZE:
            doll->OnFreeze(Arg<float>(data));
            return 0;
        case DOLL_MSG_APPEARANCE:
            doll->OnAppearance(Arg<uint32_t>(data));
            return 0;
        case DOLL_MSG_BACKGROUND:
            doll->OnBackground(Arg<GmDollBackground>(data));
            return 0;
        case DOLL_MSG_HIDE_PARTS:
            doll->OnHideParts(Arg<uint32_t>(data));
            return 0;
        case DOLL_MSG_SHOW_COMPOSITE:
        case DOLL_MSG_SHOW_CLOSE_UP:
            // data points to a handle. Null data counts as a null handle and ends the showing of
            // an agent.
            doll->OnShowComposite(data ? *static_cast<HComposite*>(data) : nullptr,
                                  hdr.msgId == DOLL_MSG_SHOW_CLOSE_UP);
            return 0;
        case DOLL_MSG_EQUIP:
            doll->OnEquip(Arg<GmDollEquip>(data));
            return 0;
        case DOLL_MSG_VIEW:
            doll->OnView(Arg<GmDollView>(data));
            return 0;
        case DOLL_MSG_OPACITY:
            doll->OnOpacity(Arg<float>(data));
            return 0;
        case DOLL_MSG_TEAM_COLORS:
            doll->OnTeamColors(static_cast<const CompositeTabard*>(data));
            return 0;
        case DOLL_MSG_TEAM_COLOR_ID:
            doll->OnTeamColorId(Arg<uint32_t>(data));
            return 0;
        case DOLL_MSG_DISPLAY_FLAGS:
            doll->OnDisplayFlags(Arg<GmDollDisplayFlags>(data));
            return 0;
        case DOLL_MSG_PRESET:
            doll->OnPreset(Arg<GmDollPreset>(data));
            return 0;
        case DOLL_MSG_COMPOSITE_ITEM:
            doll->OnCompositeItem(Arg<GmDollCompositeItem>(data));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

const GmDollPresetRow& GmDollGetPresetRow(uint32_t preset) {
    if (preset >= DOLL_PRESETS)
        AssertFailed("preset < DOLL_PRESETS", __FILE__, __LINE__);
    return GmDollDetail::PRESETS[preset];
}

bool GmDollGetState(HFrame frame, GmDollState* state) {
    auto* doll = static_cast<CDoll*>(FrameGetClassInstance(frame, GmDollProc));
    if (!doll)
        return false;
    doll->GetState(state);
    return true;
}

bool GmDollGetFraming(HFrame frame, uint32_t preset, GmDollFraming* framing) {
    auto* doll = static_cast<CDoll*>(FrameGetClassInstance(frame, GmDollProc));
    // Also false while the model is loading. A true answer has updated the doll's camera offset on
    // the way through Framing.
    return doll && doll->Framing(preset, framing);
}
