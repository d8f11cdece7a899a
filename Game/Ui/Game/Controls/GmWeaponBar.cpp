// The weapon bar and its weapon slots.
#include "Game/Ui/Game/Controls/GmWeaponBar.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Game/Char/CharCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/Game/GmChat.h"
#include "Game/Ui/UiIcon.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Shows the player's weapon sets as overlapping slots and lets a click, a key command or a dropped
// item switch between them. The bar keeps one child slot for each set whose preference flag is on;
// a slot reports a click to the bar, which shows the choice at once, sends the request and takes
// no other until an answer arrives. Each slot draws one model of two squares and animates it
// through its transform and colour alone. The pictures share one background texture, counted by
// users: the bar holds a use on behalf of its slots, and the separate current-set slot holds its
// own.
constexpr uint32_t WEAPON_SETS = ITEM_PLAYER_EQUIP_SETS;
// Neighbouring slots are placed three quarters of an icon apart, so they overlap by a quarter.
constexpr float WEAPON_OVERLAP_STEP = 0.75f;
constexpr uint32_t WEAPON_KEY_TABLE = 117;
// Lies outside the key table's indices 0 to 116, so the first refresh that finds a key always
// differs from it and is taken.
constexpr uint32_t WEAPON_KEY_UNSET = 0xFFFFFFFFu;
constexpr float WEAPON_CELL_SIZE = 0.1875f;
// Counted in cells, not in texture units: it is added to the column or row before the scaling by
// the cell size.
constexpr float WEAPON_CELL_INSET = 0.0390625f;
// An item icon's picture is 52 of its 64 texels wide from the left: shifted so that it sits
// centred in the slot's square.
constexpr float WEAPON_ICON_SHIFT = 0.09375f;

constexpr uint32_t WEAPON_TEX_OP = 7;
constexpr uint32_t WEAPON_ARG = 0x980;
constexpr uint32_t WEAPON_ARG_LIT = 0x99A;
constexpr uint32_t WEAPON_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t WEAPON_ITEM_SORT = 11;
constexpr uint32_t WEAPON_DIGIT_SORT = 15;
constexpr uint32_t WEAPON_BG_TEXTURE_FLAGS = 16;
// Four layers are the most WpItemMaterial fills: two for the background and one for each item.
constexpr uint32_t WEAPON_MAX_LAYERS = 6;
constexpr float WEAPON_DIGIT_SIDE = 24;
// Texture transform slots of the picture: the background's unlit and lit halves, the digit's
// cell and the item icons' shift.
enum : uint32_t { TT_BG_UNLIT = 0, TT_BG_LIT = 1, TT_DIGIT = 2, TT_ICON = 3 };

HGrTexture s_bgTex;
// Number of holders of s_bgTex; the texture is created when this leaves 0 and closed when it
// returns to 0.
uint32_t s_bgTexUsers;

// Only the first user loads the texture. If that load fails the count still rises, so no new
// attempt is made until every user has released it.
void WpBackgroundAcquire() {
    if (s_bgTexUsers++ == 0) {
        if (s_bgTex)
            AssertFailed("!s_bgTex", __FILE__, __LINE__);
        s_bgTex =
            GrTextureCreateFromFile(UiCtlArt::CPath(GM_WEAPON_SLOT_BG_TEXTURE), WEAPON_BG_TEXTURE_FLAGS);
    }
}

// A release without a user is ignored, which keeps the unsigned count from wrapping round.
void WpBackgroundRelease() {
    if (!s_bgTexUsers)
        return;
    if (--s_bgTexUsers == 0) {
        HandleCloseSafe(reinterpret_cast<HandleRec*>(s_bgTex));
        // Cleared so that the next first user passes the assertion in WpBackgroundAcquire.
        s_bgTex = nullptr;
    }
}

// ---- Picture: one model of two squares, the set's items over the background and the key's digit ----

struct WeaponPicture {
    // Owned by the picture; WpPictureDrop closes it.
    HGrModel model = nullptr;
    float size[2] = {0, 0};
};

// Resets the record as well as closing the model, so dropping a picture twice does no harm.
void WpPictureDrop(WeaponPicture* picture) {
    if (picture->model)
        HandleClose(reinterpret_cast<HandleRec*>(picture->model));
    *picture = WeaponPicture{};
}

// Keeps the picture only while it was built for this size. An empty size (a bar laid out with no
// room) gets no picture at all rather than a degenerate one.
bool WpPictureFit(WeaponPicture* picture, float w, float h) {
    if (picture->size[0] != w || picture->size[1] != h)
        WpPictureDrop(picture);
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones.
    if (!(w > 0) || !(h > 0))
        return false;
    picture->size[0] = w;
    picture->size[1] = h;
    return true;
}

// A square of the side at the corner (x, y) of the picture's own 52-unit space. The space is
// y-up: the digit's corner at (0, 28) puts it at the square's upper-left.
HGrGeoset WpSquare(float x, float y, float side) {
    // Both arrays pass to the geoset through the two OWN flags below, so they are not freed here.
    auto* v = static_cast<FrameVertex*>(MemAlloc(4 * sizeof(FrameVertex), 0, __FILE__, __LINE__));
    auto* i = static_cast<uint16_t*>(MemAlloc(6 * sizeof(uint16_t), 0, __FILE__, __LINE__));
    for (uint32_t n = 0; n < 4; ++n) {
        // Bit 0 of n picks the column and bit 1 the row, with texture row 0 at the top edge. For
        // the digit square (y = 28, side 24), vertex 0 is at (0, 52) with texture (0, 0) and
        // vertex 3 at (24, 28) with texture (1, 1).
        const float u = float(n & 1), t = float(n >> 1);
        v[n] = {x + u * side, y + (1 - t) * side, 0, u, t};
    }
    const uint16_t order[6] = {0, 2, 1, 1, 3, 2};
    std::memcpy(i, order, sizeof(order));
    return GrGeosetCreate(4, FRAME_MODEL_VERTEX_FORMAT, v, 6, i,
                          GR_GEOSET_OWN_INDICES | GR_GEOSET_OWN_VERTICES);
}

// The order matters: square 0 carries the items and is the submodel whose material gets replaced
// later, square 1 carries the digit at height 52 - 24 = 28.
void WpPictureSquares(HGrGeoset squares[2]) {
    squares[0] = WpSquare(0, 0, GM_WEAPON_SLOT_SIDE);
    squares[1] = WpSquare(0, GM_WEAPON_SLOT_SIDE - WEAPON_DIGIT_SIDE, WEAPON_DIGIT_SIDE);
}

// The background's two halves, then the off-hand's and the weapon's icons where the icon cache has
// them.
HGrMaterial WpItemMaterial(const uint32_t items[2]) {
    // The background texture fills two layers; their transforms pick the unlit and the lit half of
    // it.
    HGrTexture textures[WEAPON_MAX_LAYERS] = {s_bgTex, s_bgTex};
    uint32_t ops[WEAPON_MAX_LAYERS], args[WEAPON_MAX_LAYERS] = {WEAPON_ARG, WEAPON_ARG_LIT};
    int32_t sets[WEAPON_MAX_LAYERS] = {}, transforms[WEAPON_MAX_LAYERS] = {TT_BG_UNLIT, TT_BG_LIT};
    uint32_t layers = 2;
    // The off-hand comes first and so takes the lower layer. A set with both icons ends with four
    // layers, one with a weapon alone with three.
    for (const uint32_t item : {items[1], items[0]}) {
        const HGrTexture icon = item ? UiIconGetItemImage(item) : nullptr;
        // An item without an icon is left out of the material. A bar slot is drawn again when the
        // icon notice for that item arrives.
        if (!icon)
            continue;
        if (layers >= WEAPON_MAX_LAYERS)
            AssertFailed("numLayers <= MAX_LAYERS", __FILE__, __LINE__);
        textures[layers] = icon;
        args[layers] = WEAPON_ARG;
        transforms[layers] = TT_ICON;
        ++layers;
    }
    for (uint32_t n = 0; n < layers; ++n)
        ops[n] = WEAPON_TEX_OP;
    const HGrMaterial material = s_bgTex ? GrMaterialCreate(layers, textures, ops, args, sets, transforms,
                                                            WEAPON_MATERIAL_FLAGS, WEAPON_ITEM_SORT)
                                         : nullptr;
    // Gives up the icon references obtained above. It starts at 2 because layers 0 and 1 are the
    // shared background, which belongs to the user count.
    for (uint32_t n = 2; n < layers; ++n)
        GrTextureClose(textures[n]);
    return material;
}

// Returns null when the digit texture cannot be had; the caller then uses the item material for
// the digit square too.
HGrMaterial WpDigitMaterial() {
    const HGrTexture texture =
        GrTextureCreateFromFile(UiCtlArt::CPath(GM_WEAPON_SLOT_DIGITS), WEAPON_BG_TEXTURE_FLAGS);
    if (!texture)
        return nullptr;
    const uint32_t op = WEAPON_TEX_OP, arg = WEAPON_ARG;
    const int32_t set = 0, transform = TT_DIGIT;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &arg, &set, &transform, WEAPON_MATERIAL_FLAGS, WEAPON_DIGIT_SORT);
    GrTextureClose(texture);
    return material;
}

// Texture transform slot from the texture stack's identity after the calls of `build`.
template <typename Build>
void WpPictureTextureTransform(HGrModel model, uint32_t slot, Build build) {
    // The push and the pop keep the caller's texture stack as it was, whatever the build step does
    // to the top entry.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    build();
    GrModelSetTextureTransform(model, slot);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// The item material (and, on first use, the model with its digit square).
void WpPictureSetItems(WeaponPicture* picture, const uint32_t items[2]) {
    // Made before anything else is touched: without a material the function returns and an
    // existing model stays as it is.
    const HGrMaterial material = WpItemMaterial(items);
    if (!material)
        return;
    if (!picture->model) {
        HGrGeoset squares[2];
        WpPictureSquares(squares);
        const HGrMaterial digit = WpDigitMaterial();
        // The model takes one material per square, so a missing digit material must be replaced,
        // not left out.
        const HGrMaterial materials[2] = {material, digit ? digit : material};
        picture->model =
            squares[0] && squares[1] ? GrModelCreate(2, squares, materials, nullptr, nullptr) : nullptr;
        // The local handles are closed whether or not the model could be made.
        for (const HGrGeoset g : squares)
            if (g)
                HandleClose(reinterpret_cast<HandleRec*>(g));
        if (digit)
            HandleClose(reinterpret_cast<HandleRec*>(digit));
        if (picture->model) {
            GrModelSetRenderGroup(picture->model, FRAME_MODEL_RENDER_GROUP);
            // The lit half is reached by moving one unit before the scaling by a half: u from 0 to
            // 1 becomes (u + 1) / 2, that is 0.5 to 1. The unlit half is u / 2, that is 0 to 0.5.
            const Vec3 half{0.5f, 1, 1}, right{1, 0, 0};
            WpPictureTextureTransform(picture->model, TT_BG_UNLIT,
                                      [&] { GrTransformScale(GR_TRANSFORM_TEXTURE, &half); });
            WpPictureTextureTransform(picture->model, TT_BG_LIT, [&] {
                GrTransformScale(GR_TRANSFORM_TEXTURE, &half);
                GrTransformTranslate(GR_TRANSFORM_TEXTURE, &right);
            });
        }
    } else {
        // Later calls swap only the material of square 0; the digit square and the transforms
        // already set are kept.
        GrModelSetSubmodelMaterial(picture->model, 0, material);
    }
    HandleClose(reinterpret_cast<HandleRec*>(material));
    if (!picture->model)
        return;
    // Six of 64 texels: the 52 texels of picture then cover 6 to 58, with an equal margin on both
    // sides.
    const Vec3 shift{-WEAPON_ICON_SHIFT, 0, 0};
    const bool any = items[0] || items[1];
    WpPictureTextureTransform(picture->model, TT_ICON, [&] {
        if (any)
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, &shift);
    });
}

// The zoom as the model's own world transform: the 52-unit picture scaled by zoom x side / 52 and
// centred in the picture's size. The frame system keeps it when it places the model, and an
// animation step changes only this transform.
void WpPictureApplyZoom(WeaponPicture* picture, float zoom) {
    if (!picture->model)
        return;
    const float w = picture->size[0], h = picture->size[1];
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // In a 104 by 104 slot at zoom 0.5 the offset is 0.5 x 104 / 2 = 26 and the scale 0.5 x 104 /
    // 52 = 1, so the picture covers 26 to 78.
    const Vec3 centre = {(1 - zoom) * w / 2, (1 - zoom) * h / 2, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &centre);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, zoom * std::min(w, h) / GM_WEAPON_SLOT_SIDE);
    GrModelSetTransform(picture->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Puts the alpha in the top byte over white; it must lie in 0 to 255. The slots pass 255 for a
// fully lit picture.
void WpPictureSetColor(WeaponPicture* picture, uint32_t alpha) {
    if (picture->model)
        GrModelSetColor(picture->model, GrColor((alpha << 24) | 0xFFFFFFu));
}

// Cells are counted in rows of five. Cell 12 is column 2, row 2, so its texture origin is 0.1875 x
// 2.0390625, about 0.382, on both axes. GmWeaponSlotCellTexture computes the same origin and must
// stay in step.
void WpPictureSetCell(WeaponPicture* picture, uint32_t cell) {
    if (!picture->model)
        return;
    WpPictureTextureTransform(picture->model, TT_DIGIT, [&] {
        const Vec3 scale{WEAPON_CELL_SIZE, WEAPON_CELL_SIZE, 1};
        const Vec3 offset{float(cell % 5) + WEAPON_CELL_INSET, float(cell / 5) + WEAPON_CELL_INSET, 0};
        GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
    });
}

// The model as content layer 4's only model.
void WpPictureShow(const WeaponPicture* picture, HFrame frame) {
    if (picture->model)
        FrameContentAddModels(frame, 1, &picture->model, 4, false);
}

// The preference flags of the sets are consecutive, starting with that of set 0.
bool WpSetShown(uint32_t set) {
    return PrefGetFlag(GM_WEAPON_BAR_PREF_FIRST + set);
}

// Falls back to set 0 while there is no inventory to ask.
uint32_t WpActiveSet() {
    return ItemCliHasInventory() ? ItemCliGetCurrentSet() : 0;
}

// ---- Bar ----

struct WeaponBar {
    HFrame frameId = 0;
    // The last set confirmed to the bar; a request alone does not change it.
    uint32_t current = 0;
    // The set asked for and not yet answered, or -1 when no request is open.
    int32_t pending = -1;
};

// Slots do not register for this message themselves, so they learn of the active set only through
// this call. They read the second word of the record. Hidden sets have no child and are skipped.
void WpBarTellSlots(const WeaponBar* bar, uint32_t set) {
    const uint32_t record[2] = {0, set};
    for (uint32_t i = 0; i < WEAPON_SETS; ++i)
        if (const HFrame slot = FrameGetChild(bar->frameId, GmWeaponBarChildCode(i)))
            FrameSendMsg(slot, UI_MSG_ITEM_EQUIP_SET_CHANGED, const_cast<uint32_t*>(record), nullptr);
}

// Brings the children into line with the preference flags. Slots that already agree are left
// alone, so it can be called at creation and after any flag change.
void WpBarSyncSlots(WeaponBar* bar) {
    for (uint32_t set = 0; set < WEAPON_SETS; ++set) {
        const HFrame slot = FrameGetChild(bar->frameId, GmWeaponBarChildCode(set));
        if (WpSetShown(set) && !slot) {
            char16_t name[8] = u"Slot0";
            // Names count from 1: set 0 becomes Slot1. The single character leaves room for one
            // digit only.
            name[4] = char16_t(u'1' + set);
            // The set number travels in the pointer value itself, and GmWeaponSlotProc reads it
            // back from there.
            FrameCreate(bar->frameId, 0, GmWeaponBarChildCode(set), GmWeaponSlotProc,
                        reinterpret_cast<void*>(uintptr_t(set)), name);
        } else if (!WpSetShown(set) && slot) {
            FrameDestroy(slot);
        }
    }
    FrameInvalidate(bar->frameId);
}

// With the call key held, a selection also sends the set's two items, unless both are 0. This
// applies to choosing the set that is already active as well.
void WpBarAfterSelect(const WeaponBar* bar, uint32_t set) {
    (void)bar;
    const AgentId agent = CharCliAgentGetControlled();
    if (!GmChatIsCallKeyDown() || !ItemCliHasInventory())
        return;
    uint32_t pair[2];
    ItemCliGetWeaponSet(set, pair);
    if (pair[0] || pair[1])
        CharCliSend37(agent, pair[0], pair[1]);
}

// The single way in for clicks, key commands and drops. A request is ignored while another is open
// or when the set is hidden; a set number out of range asserts.
void GmWeaponBarSelectSet(WeaponBar* bar, uint32_t set) {
    if (set >= WEAPON_SETS)
        AssertFailed("slotIndex < ITEM_PLAYER_EQUIP_SETS", __FILE__, __LINE__);
    if (bar->pending >= 0 || !WpSetShown(set))
        return;
    if (set != bar->current) {
        // The slots change at once, without waiting for the answer; WpSlotDrop depends on that.
        // The pending set is stored before sending, so an answer arriving during the call would
        // already find it.
        WpBarTellSlots(bar, set);
        bar->pending = int32_t(set);
        CharCliSend50(set);
    } else if (CharCliAgentGetBundle(CharCliAgentGetControlled())) {
        CharCliDropBundle();
    }
    WpBarAfterSelect(bar, set);
}

// Walks round the sets to the next shown one and does nothing when it comes back to the start.
// Going backwards adds WEAPON_SETS - 1 to avoid a negative number: with four sets, 0 leads to (0 +
// 3) % 4 = 3.
void GmWeaponBarCycleSet(WeaponBar* bar, bool next) {
    const uint32_t start = bar->current < WEAPON_SETS ? bar->current : WpActiveSet();
    if (start >= WEAPON_SETS)
        AssertFailed("currSlot < ITEM_PLAYER_EQUIP_SETS", __FILE__, __LINE__);
    uint32_t set = start;
    for (;;) {
        set = (set + (next ? 1 : WEAPON_SETS - 1)) % WEAPON_SETS;
        if (set == start)
            return;
        if (WpSetShown(set))
            break;
    }
    GmWeaponBarSelectSet(bar, set);
}

// Each slot is placed by its set number, so a hidden set leaves its place empty and the others do
// not move. Heights count upwards, which puts row 0 at the top. At 325 by 100 the icon is 100 and
// the step 75, so the last slot runs from 225 to 325.
void WpBarLayout(const WeaponBar* bar, float w, float h) {
    const GmWeaponBarGrid grid = GmWeaponBarComputeGrid(w, h);
    const float step = WEAPON_OVERLAP_STEP * grid.icon;
    for (uint32_t i = 0; i < WEAPON_SETS; ++i)
        if (const HFrame slot = FrameGetChild(bar->frameId, GmWeaponBarChildCode(i)))
            FrameSetRect(slot,
                         {step * float(i % grid.columns), h - step * float(i / grid.columns) - grid.icon},
                         {grid.icon, grid.icon});
}

// ---- Slot ----

struct WeaponSlot {
    HFrame frameId = 0;
    uint32_t set = 0;
    bool current = false;
    // Frame units per unit of the 52-unit picture; hit testing needs it as well as drawing.
    float scale = 1;
    float zoom = GM_WEAPON_SLOT_REST_ZOOM;
    uint32_t items[2] = {0, 0};
    uint32_t keyCode = WEAPON_KEY_UNSET;
    // True while FRAME_MSG_UPDATE is registered, so that it is not registered twice.
    bool updating = false;
    WeaponPicture picture;
};

// The weapon and off-hand item of a set (0 where none, both 0 without an inventory).
void WpReadSetItems(uint32_t set, uint32_t items[2]) {
    items[0] = items[1] = 0;
    if (ItemCliHasInventory())
        ItemCliGetWeaponSet(set, items);
}

void WpSlotReadItems(WeaponSlot* slot) {
    WpReadSetItems(slot->set, slot->items);
}

// Tooltip procedures supplied from outside and shared by the slots; with none set the tooltips are
// cleared.
GmWeaponSlotTipProcs s_wpTipProcs{};

// The records match GmTipItemPairParam and GmTipItemParam in layout. A set with two items but no
// pair procedure falls back to a tip for the weapon alone.
void WpSlotRefreshTooltip(WeaponSlot* slot) {
    const uint32_t weapon = slot->items[0], offHand = slot->items[1];
    if (weapon && offHand && s_wpTipProcs.twoItems) {
        const uint32_t record[3] = {weapon, offHand, 255};
        FrameSetTooltip(slot->frameId, 0, s_wpTipProcs.twoItems, record, sizeof(record));
    } else if ((weapon || offHand) && s_wpTipProcs.oneItem) {
        const uint32_t record[2] = {weapon ? weapon : offHand, 255};
        FrameSetTooltip(slot->frameId, 0, s_wpTipProcs.oneItem, record, sizeof(record));
    } else {
        FrameClearTooltip(slot->frameId);
    }
    FrameSetTooltipPlacement(slot->frameId, 10, 3, {0, 0});
}

// Searches the table backwards, from action to key: the index is the key code and the value its
// action. If several keys select this set, the one with the lowest code is shown.
void WpSlotRefreshKey(WeaponSlot* slot) {
    uint32_t table[WEAPON_KEY_TABLE];
    FrameGetKeyRemapTable(WEAPON_KEY_TABLE, table);
    uint32_t code = GM_WEAPON_SLOT_KEY_NONE;
    for (uint32_t k = 0; k < WEAPON_KEY_TABLE; ++k)
        if (table[k] == GM_WEAPON_BAR_KEY_ACTION_FIRST + slot->set) {
            code = k;
            break;
        }
    // An unchanged key needs no new drawing.
    if (code == slot->keyCode)
        return;
    slot->keyCode = code;
    FrameInvalidateContent(slot->frameId);
}

// The active slot is raised above its overlapping neighbours at once, while its zoom follows step
// by step through the update message.
void WpSlotSetCurrent(WeaponSlot* slot, bool current) {
    slot->current = current;
    FrameSetSiblingLayer(slot->frameId, current ? 1 : 0);
    if (!slot->updating) {
        slot->updating = true;
        FrameRegisterMsg(slot->frameId, FRAME_MSG_UPDATE);
    }
}

// The order is fixed: the fit may drop the model, setting the items creates it, and the zoom,
// colour and cell calls after that do nothing without one.
void WpSlotDraw(WeaponSlot* slot, float w, float h) {
    slot->scale = std::min(w, h) / GM_WEAPON_SLOT_SIDE;
    if (!WpPictureFit(&slot->picture, w, h))
        return;
    WpPictureSetItems(&slot->picture, slot->items);
    WpPictureApplyZoom(&slot->picture, slot->zoom);
    WpPictureSetColor(&slot->picture, GmWeaponSlotAlpha(slot->zoom));
    WpPictureSetCell(&slot->picture, GmWeaponSlotKeyCell(slot->keyCode, FrameIsGamepadMode() != 0));
    WpPictureShow(&slot->picture, slot->frameId);
}

// ---- Current-set slot ----

struct CurrentSlot {
    HFrame frameId = 0;
    float size[2] = {0, 0};
    uint32_t set = 0;
    // The items last drawn; an impossible pair until the first drawing.
    uint32_t items[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    WeaponPicture picture;
};

// Whether the set's items differ from those last drawn.
bool WpCurrentItemsChanged(const CurrentSlot* slot) {
    uint32_t items[2];
    WpReadSetItems(slot->set, items);
    return items[0] != slot->items[0] || items[1] != slot->items[1];
}

// Always lit at a fixed zoom, without a digit; the material is rebuilt only for other items or a
// new picture.
void WpCurrentDraw(CurrentSlot* slot, float w, float h) {
    slot->size[0] = w;
    slot->size[1] = h;
    // Must be worked out before the fit, which drops a model of another size and stores the new
    // size.
    const bool fresh = !slot->picture.model || slot->picture.size[0] != w || slot->picture.size[1] != h;
    if (!WpPictureFit(&slot->picture, w, h))
        return;
    if (fresh || WpCurrentItemsChanged(slot)) {
        // Storing the items here records what the picture now shows, for the comparison at the
        // next drawing.
        WpReadSetItems(slot->set, slot->items);
        WpPictureSetItems(&slot->picture, slot->items);
    }
    WpPictureApplyZoom(&slot->picture, GM_WEAPON_SLOT_CURRENT_ZOOM);
    WpPictureSetColor(&slot->picture, 0xFF);
    WpPictureSetCell(&slot->picture, GM_WEAPON_SLOT_CELL_BLANK);
    WpPictureShow(&slot->picture, slot->frameId);
}

void WpSlotDrop(WeaponSlot* slot, uint32_t item) {
    // An inactive slot selects its set first; the bar shows it active at once unless it refused.
    if (!slot->current) {
        // The notice runs through the bar and back into this slot before it returns, so the flag
        // can be tested again right after it.
        FrameNotify(slot->frameId, FRAME_NOTIFY_EX, reinterpret_cast<void*>(uintptr_t(slot->set)), nullptr);
        if (!slot->current)
            return;
    }
    const uint32_t record[2] = {item, CharCliAgentGetControlled()};
    FrameBroadcastMsg(UI_MSG_ITEM_USE_ON_AGENT, record, nullptr);
}

// An item drag carries the item id as its 4-byte payload.
uint32_t WpDraggedItem(const void* payload) {
    uint32_t item = 0;
    if (payload)
        std::memcpy(&item, payload, sizeof(item));
    return item;
}

bool WpItemAccepted(uint32_t item) {
    // The dragged item may have gone (sold, destroyed) while it was carried: only an item the
    // client knows in detail is asked about.
    uint32_t def = 0;
    // Either lookup is enough. The definition itself is not used, only whether one was found.
    if (!item || !(ItemCliGetItemDef(item, &def) || ItemCliGetLootDef(item, &def)))
        return false;
    // Of the type class only the two lowest bits count; a usable item with neither of them set is
    // refused.
    return ItemCliIsUsable(item) && (ItemCliGetTypeClass(item) & 3);
}

}  // namespace

// Child codes follow the set numbers without gaps, so a slot can be found without keeping its
// frame.
uint32_t GmWeaponBarChildCode(uint32_t set) {
    return GM_WEAPON_BAR_CHILD_FIRST + set;
}

// Picks four, two or one rows by the shape nearest to w / h: the candidates 1, 2 and 4 columns
// have the ratios 0.25, 1 and 4. On a tie the fewer columns win. A height of 0 returns an icon
// size of 0 before the division.
GmWeaponBarGrid GmWeaponBarComputeGrid(float w, float h) {
    if (h == 0)
        return {4, 1, 0};
    const float ratio = w / h;
    uint32_t columns = 1;
    float best = std::fabs(0.25f - ratio);
    for (const uint32_t c : {2u, 4u}) {
        const float d = std::fabs(float(c * c) / 4 - ratio);
        if (d < best) {
            best = d;
            columns = c;
        }
    }
    const uint32_t rows = 4 / columns;
    const float k = WEAPON_OVERLAP_STEP;
    // With overlap, n icons in a line take n - 0.25 x (n - 1) icon widths. For 325 by 100 the
    // ratio 3.25 is nearest to 4, so four columns give min(325 / 3.25, 100 / 1) = 100.
    const float icon = std::min(w / (float(columns) - (1 - k) * float(columns - 1)),
                                h / (float(rows) - (1 - k) * float(rows - 1)));
    return {columns, rows, icon};
}

// Maps a key code to a cell of the digit texture: 49 to 57 and 96 to 104 both give cells 0 to 8,
// 48 and 95 give 9, and 32 to 43 give 10 to 21. Other codes get the blank cell.
uint32_t GmWeaponSlotKeyCell(uint32_t code, bool gamepad) {
    // Code 0 matches none of the ranges below, so gamepad mode shows the blank cell.
    if (gamepad)
        code = 0;
    if ((code >= 49 && code <= 57) || (code >= 96 && code <= 104))
        return code >= 96 ? code - 96 : code - 49;
    if (code == 48 || code == 95)
        return 9;
    if (code >= 32 && code <= 43)
        return code - 32 + 10;
    return GM_WEAPON_SLOT_CELL_BLANK;
}

void GmWeaponSlotCellTexture(uint32_t cell, float origin[2], float size[2]) {
    origin[0] = WEAPON_CELL_SIZE * (float(cell % 5) + WEAPON_CELL_INSET);
    origin[1] = WEAPON_CELL_SIZE * (float(cell / 5) + WEAPON_CELL_INSET);
    size[0] = size[1] = WEAPON_CELL_SIZE;
}

// The clamping makes the zoom land exactly on its end value, which the update handler relies on
// when it compares the two for equality.
float GmWeaponSlotZoomStep(float zoom, bool current, float seconds) {
    return current ? std::min(1.0f, zoom + GM_WEAPON_SLOT_ZOOM_RATE * seconds)
                   : std::max(GM_WEAPON_SLOT_REST_ZOOM, zoom - GM_WEAPON_SLOT_ZOOM_RATE * seconds);
}

// Rises from 0 at the rest zoom to 255 at a quarter above it; 0.125 above gives 127. The clamp
// comes before the cast because converting a negative float to unsigned is undefined.
uint32_t GmWeaponSlotAlpha(float zoom) {
    const float a = (zoom - GM_WEAPON_SLOT_REST_ZOOM) * 4 * 255;
    return uint32_t(std::clamp(a, 0.0f, 255.0f));
}

// Tests against the zoomed picture, not the whole frame. At scale 1 and zoom 0.75 the picture
// starts at 6.5 and is 39 wide, so x must lie strictly between 6.5 and 45.5.
bool GmWeaponSlotHit(float x, float y, float scale, float zoom) {
    const float side = GM_WEAPON_SLOT_SIDE * scale;
    const float lo = (1 - zoom) * side / 2;
    const float dx = x - lo, dy = y - lo;
    return dx > 0 && dx < side * zoom && dy > 0 && dy < side * zoom;
}

// Copies the procedures; null clears them. Existing slots keep their tooltip until their next
// refresh.
void GmWeaponSlotSetTipProcs(const GmWeaponSlotTipProcs* procs) {
    s_wpTipProcs = procs ? *procs : GmWeaponSlotTipProcs{};
}

uint32_t GmWeaponSlotBackgroundUsers() {
    return s_bgTexUsers;
}

// For holders other than the bar: GmWeaponSlotProc takes no use of the background itself. Each
// call needs one matching release.
void GmWeaponSlotAcquireBackground() {
    WpBackgroundAcquire();
}

void GmWeaponSlotReleaseBackground() {
    WpBackgroundRelease();
}

uint32_t GmWeaponBarProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            auto* bar = GmCtlObjNew<WeaponBar>(hdr, "!*hdr.param");
            bar->frameId = hdr.frameId;
            bar->current = WpActiveSet();
            // Taken before the slots are created, so that the texture is there when they first
            // draw.
            WpBackgroundAcquire();
            WpBarSyncSlots(bar);
            for (const uint32_t id :
                 {UI_MSG_PREF_FLAG_CHANGED, UI_MSG_ITEM_EQUIP_SET_CHANGED, UI_MSG_ITEM_EQUIP_SET_RESYNC})
                FrameRegisterMsg(hdr.frameId, id);
            break;
        }
        case FRAME_MSG_DESTROY:
            // The use is given back only if there was an object to free, which keeps it paired
            // with the one taken at creation.
            if (GmCtlObjFree<WeaponBar>(hdr))
                WpBackgroundRelease();
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->notifyId == FRAME_NOTIFY_EX) {
                GmWeaponBarSelectSet(GmCtlObjOf<WeaponBar>(hdr),
                                     uint32_t(reinterpret_cast<uintptr_t>(notify->data)));
                return 1;
            }
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            WpBarLayout(GmCtlObjOf<WeaponBar>(hdr), size->width, size->height);
            break;
        }
        // The 0.25 here is the overlap left by WEAPON_OVERLAP_STEP, so the result is the exact
        // extent WpBarLayout fills.
        case FRAME_MSG_MEASURE: {
            const auto* measure = static_cast<const FrameMeasureMsg*>(data);
            const GmWeaponBarGrid g = GmWeaponBarComputeGrid(measure->width, measure->height);
            *measure->result = {float(g.columns) * g.icon - 0.25f * float(g.columns - 1) * g.icon,
                                float(g.rows) * g.icon - 0.25f * float(g.rows - 1) * g.icon};
            return 1;
        }
        case GM_WEAPON_BAR_MSG_SELECT:
            GmWeaponBarSelectSet(GmCtlObjOf<WeaponBar>(hdr), uint32_t(reinterpret_cast<uintptr_t>(data)));
            return 1;
        case GM_WEAPON_BAR_MSG_CYCLE:
            GmWeaponBarCycleSet(GmCtlObjOf<WeaponBar>(hdr), reinterpret_cast<uintptr_t>(data) != 0);
            return 1;
        case UI_MSG_PREF_FLAG_CHANGED: {
            const auto* w = static_cast<const uint32_t*>(data);
            if (w && w[0] >= GM_WEAPON_BAR_PREF_FIRST && w[0] < GM_WEAPON_BAR_PREF_FIRST + WEAPON_SETS)
                WpBarSyncSlots(GmCtlObjOf<WeaponBar>(hdr));
            return 1;
        }
        // The bar adopts the set only if it is the one it asked for. The request is closed in
        // either case, which opens the bar to the next selection.
        case UI_MSG_ITEM_EQUIP_SET_CHANGED: {
            WeaponBar* bar = GmCtlObjOf<WeaponBar>(hdr);
            const auto* w = static_cast<const uint32_t*>(data);
            if (w && bar->pending >= 0 && w[1] == uint32_t(bar->pending)) {
                bar->current = w[1];
                WpBarTellSlots(bar, bar->current);
            }
            bar->pending = -1;
            return 1;
        }
        // Sending the confirmed set again takes back the early display of a request that is now
        // given up.
        case UI_MSG_ITEM_EQUIP_SET_RESYNC: {
            WeaponBar* bar = GmCtlObjOf<WeaponBar>(hdr);
            bar->pending = -1;
            WpBarTellSlots(bar, bar->current);
            return 1;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmWeaponSlotProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            auto* slot = GmCtlObjNew<WeaponSlot>(hdr, "!obj");
            slot->frameId = hdr.frameId;
            // The data points to the create parameter, whose pointer value is the set number;
            // missing data means set 0.
            slot->set = uint32_t(reinterpret_cast<uintptr_t>(data ? *static_cast<void**>(data) : nullptr));
            if (slot->set >= WEAPON_SETS)
                AssertFailed("slotIndex < ITEM_PLAYER_EQUIP_SETS", __FILE__, __LINE__);
            FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER | FRAME_MOUSE_DROP, 0);
            WpSlotReadItems(slot);
            slot->current = WpActiveSet() == slot->set;
            // A new slot starts at its end zoom, so nothing animates when the bar appears.
            slot->zoom = slot->current ? 1.0f : GM_WEAPON_SLOT_REST_ZOOM;
            FrameSetSiblingLayer(hdr.frameId, slot->current ? 1 : 0);
            WpSlotRefreshTooltip(slot);
            for (const uint32_t id : {UI_MSG_ITEM_ICON_CHANGED, UI_MSG_ITEM_EQUIP_SET_UPDATED,
                                      uint32_t(FRAME_MSG_KEYS_REMAPPED), uint32_t(FRAME_MSG_GAMEPAD_MODE)})
                FrameRegisterMsg(hdr.frameId, id);
            WpSlotRefreshKey(slot);
            break;
        }
        case FRAME_MSG_DESTROY:
            // The picture owns a model handle and must be dropped before the object that holds it
            // is freed.
            if (auto* slot = static_cast<WeaponSlot*>(*hdr.param))
                WpPictureDrop(&slot->picture);
            GmCtlObjFree<WeaponSlot>(hdr);
            break;
        case FRAME_MSG_BUILD_CONTENT: {
            WeaponSlot* slot = GmCtlObjOf<WeaponSlot>(hdr);
            const auto* params = static_cast<const FrameContentParams*>(data);
            // Bit 4 stands for content layer 4, the one WpPictureShow adds the model to.
            if (params->layers & 0x10)
                WpSlotDraw(slot, params->width, params->height);
            break;
        }
        case FRAME_MSG_HIT_TEST_CLIENT: {
            WeaponSlot* slot = GmCtlObjOf<WeaponSlot>(hdr);
            const auto* hit = static_cast<const FrameHitTestMsg*>(data);
            // Outside the zoomed square the slot disowns the point, which matters because the
            // frames of neighbouring slots overlap.
            if (!GmWeaponSlotHit(hit->x, hit->y, slot->scale, slot->zoom))
                *hit->element = 0;
            return 1;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            if (mouse->button == 0)
                FrameNotify(hdr.frameId, FRAME_NOTIFY_EX,
                            reinterpret_cast<void*>(uintptr_t(GmCtlObjOf<WeaponSlot>(hdr)->set)), nullptr);
            return 1;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto* msg = static_cast<const FrameDragTargetMsg*>(data);
            if (msg->type == 5 && msg->accept)
                *msg->accept = WpItemAccepted(WpDraggedItem(msg->data)) ? 6 : 0;
            return 1;
        }
        case FRAME_MSG_DROP: {
            const auto* msg = static_cast<const FrameDragTargetMsg*>(data);
            const uint32_t item = WpDraggedItem(msg->data);
            // The item is checked again at the drop, since it may have gone since the last
            // drag-over.
            if (msg->type == 5 && WpItemAccepted(item))
                WpSlotDrop(GmCtlObjOf<WeaponSlot>(hdr), item);
            return 1;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // Kept current here too, so that hit tests are right even before the next drawing.
            GmCtlObjOf<WeaponSlot>(hdr)->scale = std::min(size->width, size->height) / GM_WEAPON_SLOT_SIDE;
            FrameInvalidateContent(hdr.frameId);
            break;
        }
        // Moves the zoom by the elapsed seconds in the second float of the data, then changes only
        // the transform and the colour of the existing model. Once the end is reached, the next
        // update unregisters the message.
        case FRAME_MSG_UPDATE: {
            WeaponSlot* slot = GmCtlObjOf<WeaponSlot>(hdr);
            const float seconds = data ? static_cast<const float*>(data)[1] : 0;
            const float end = slot->current ? 1.0f : GM_WEAPON_SLOT_REST_ZOOM;
            if (slot->zoom == end) {
                FrameUnregisterMsg(hdr.frameId, FRAME_MSG_UPDATE);
                slot->updating = false;
                break;
            }
            slot->zoom = GmWeaponSlotZoomStep(slot->zoom, slot->current, seconds);
            WpPictureApplyZoom(&slot->picture, slot->zoom);
            WpPictureSetColor(&slot->picture, GmWeaponSlotAlpha(slot->zoom));
            break;
        }
        case FRAME_MSG_GAMEPAD_MODE:
            FrameInvalidateContent(hdr.frameId);
            break;
        case FRAME_MSG_KEYS_REMAPPED:
            WpSlotRefreshKey(GmCtlObjOf<WeaponSlot>(hdr));
            break;
        case UI_MSG_ITEM_EQUIP_SET_CHANGED: {
            const auto* w = static_cast<const uint32_t*>(data);
            if (w)
                WpSlotSetCurrent(GmCtlObjOf<WeaponSlot>(hdr), w[1] == GmCtlObjOf<WeaponSlot>(hdr)->set);
            return 1;
        }
        // The second word names the set that changed. The items are read again first, because the
        // tooltip is built from the slot's copy.
        case UI_MSG_ITEM_EQUIP_SET_UPDATED: {
            WeaponSlot* slot = GmCtlObjOf<WeaponSlot>(hdr);
            const auto* w = static_cast<const uint32_t*>(data);
            if (w && w[1] == slot->set) {
                WpSlotReadItems(slot);
                FrameInvalidateContent(hdr.frameId);
                WpSlotRefreshTooltip(slot);
            }
            return 1;
        }
        case UI_MSG_ITEM_ICON_CHANGED: {
            WeaponSlot* slot = GmCtlObjOf<WeaponSlot>(hdr);
            const auto item = uint32_t(reinterpret_cast<uintptr_t>(data));
            if (item && (item == slot->items[0] || item == slot->items[1]))
                FrameInvalidateContent(hdr.frameId);
            return 1;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// A display of the active set that takes no mouse input and stands apart from the bar: it
// registers for the set change itself and holds its own use of the background.
uint32_t GmWeaponSlotCurrentProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            auto* slot = GmCtlObjNew<CurrentSlot>(hdr, "!obj");
            slot->frameId = hdr.frameId;
            slot->set = WpActiveSet();
            WpBackgroundAcquire();
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
            for (const uint32_t id :
                 {UI_MSG_ITEM_EQUIP_SET_CHANGED, UI_MSG_ITEM_EQUIP_SET_UPDATED, UI_MSG_ITEM_ICON_CHANGED})
                FrameRegisterMsg(hdr.frameId, id);
            break;
        }
        case FRAME_MSG_DESTROY:
            // As in the weapon slot, the picture goes before the object; the background use
            // follows last.
            if (auto* slot = static_cast<CurrentSlot*>(*hdr.param))
                WpPictureDrop(&slot->picture);
            if (GmCtlObjFree<CurrentSlot>(hdr))
                WpBackgroundRelease();
            break;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* params = static_cast<const FrameContentParams*>(data);
            if (params->layers & 0x10)
                WpCurrentDraw(GmCtlObjOf<CurrentSlot>(hdr), params->width, params->height);
            break;
        }
        case UI_MSG_ITEM_EQUIP_SET_CHANGED: {
            CurrentSlot* slot = GmCtlObjOf<CurrentSlot>(hdr);
            const auto* w = static_cast<const uint32_t*>(data);
            // Numbers outside the sets are ignored, so the stored set stays valid for the item
            // lookup.
            if (w && w[1] < WEAPON_SETS) {
                slot->set = w[1];
                // Two sets holding the same pair look alike here, so changing between them needs
                // no new drawing.
                if (WpCurrentItemsChanged(slot))
                    FrameInvalidateContent(hdr.frameId);
            }
            return 1;
        }
        case UI_MSG_ITEM_EQUIP_SET_UPDATED: {
            const auto* w = static_cast<const uint32_t*>(data);
            if (w && w[1] == GmCtlObjOf<CurrentSlot>(hdr)->set)
                FrameInvalidateContent(hdr.frameId);
            return 1;
        }
        case UI_MSG_ITEM_ICON_CHANGED: {
            const CurrentSlot* slot = GmCtlObjOf<CurrentSlot>(hdr);
            const auto item = uint32_t(reinterpret_cast<uintptr_t>(data));
            if (item && (item == slot->items[0] || item == slot->items[1]))
                FrameInvalidateContent(hdr.frameId);
            return 1;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
