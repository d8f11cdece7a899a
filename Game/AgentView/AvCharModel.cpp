// The character view's body: the composite model built from the character's look, appearance or
// class, the transformed form, the preview copy, the equipment slots, the held items with the
// stance they select (and the models that replace or sheathe them), guild and team colours, the
// glow, and the armour bits the sounds read.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvCharAnim.h"
#include "Game/AgentView/AvInt.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Pref/Pref.h"

namespace IAgentView {

namespace {

constexpr uint32_t PREF_FULL_TEXTURE_FLAG = 82;
constexpr uint32_t MAP_KIND_EXPLORABLE = 1;
constexpr uint32_t LOOK_SLOTS = 5;
// The look item of this slot is first tried as a model file to link to the body, and treated as a
// composite if that does not load.
constexpr uint32_t LOOK_LINKED_SLOT = 2;
constexpr uint32_t RECORD_FLAG_EMOTES = 0x200;
constexpr uint32_t LINK_TYPE_KEEP = 11;
constexpr uint32_t LINK_TYPE_MAP_OBJECT = 2;
constexpr uint32_t MAP_OBJECT_FILE = 14930;
// Both link flags of AddLinkObject: no second object of the same type and key, and no refusal when
// the file is not ready.
constexpr uint32_t LINK_FLAGS = 3;
constexpr uint32_t COMPOSITE_SLOTS = 9;
constexpr int32_t ANIMATION_REBUILT = 6;
constexpr int32_t ANIMATION_TRANSFORMED = 15;
constexpr int32_t ANIMATION_DEAD = 61;
// A scripted sequence that holds its last pose until it is ended.
constexpr int32_t ANIMATION_SCRIPTED_HELD = 60;
constexpr int32_t ACTION_EQUIP = 9;
constexpr uint32_t SEQ_PREVIEW = 0x8985FC38;
// Stands for an empty hand or an item that the item client does not know. It matches no row of the
// kind tables below.
constexpr uint8_t KIND_NONE = '.';
constexpr uint8_t KIND_CARRIED = 6;
// Two fields in one mask: bits 16-23 choose the variant and bits 24-30 change the off hand. While
// either is set, STATUS_SHEATHED has no effect.
constexpr uint32_t STATUS_REPLACED = 0x7FFF0000;
constexpr uint32_t STATUS_SHEATHED = 0x8000;
constexpr uint32_t MAP_FLAGS_TEAM_COLORS = 0x40000;
constexpr uint32_t MODEL_EFFECT_COLOR = 10;
constexpr uint32_t MODEL_EFFECT_HIT_FLASH = 8;
constexpr uint32_t GLOW_ROWS = 10;
constexpr uint32_t STRIKE_TYPE_UNKNOWN = 14;  // what the item client answers without the code

// Stance and strike sound kind of the main-hand item's kind.
struct HeldKind {
    uint8_t kind, stance, impact;
};
// Kinds 6, 22 and 26 are handled in AvCharStanceOf itself. A kind found in neither place gets
// stance 0 and impact 0.
constexpr HeldKind s_heldKinds[] = {{2, 2, 2},  {5, 4, 1},  {15, 3, 3},  {27, 2, 7}, {28, 5, 0},
                                    {42, 5, 0}, {32, 9, 4}, {35, 10, 5}, {36, 11, 6}};

// The type is a link type, which LinkKeyFor turns into a hand: 9 is the main hand, 8 the off hand
// and 7 both.
struct Sheathed {
    uint8_t kind, type;
    uint32_t file;
};
constexpr Sheathed s_sheathed[] = {{2, 9, 153621},  {5, 8, 153624},  {15, 8, 153627},
                                   {22, 9, 153630}, {26, 9, 153633}, {27, 9, 153636},
                                   {32, 7, 164529}, {35, 8, 265607}, {36, 9, 265608}};

// Source bits of the item class or geometry flags and the armour bits they give.
constexpr uint32_t s_armorMap[][2] = {{0x1, 0x1},     {0x8, 0x40},    {0x10, 0x20},
                                      {0x80, 0x80},   {0x400, 0x4},   {0x800, 0x2},
                                      {0x100, 0x100}, {0x2000, 0x10}, {0x4000, 0x200}};

// The scale comes from the class records and the server's appearance word: one the model system
// cannot take is refused with a log line and the body is drawn unscaled.
float ScaleOrUnscaled(AgentId agent, float scale) {
    // Both bounds are exclusive. A NaN fails the comparisons too and so ends as scale 1.
    if (scale > 0.05f && scale < 20.0f)
        return scale;
    LogMsg(LOG_ERROR, "(AgentId=%u) composite scale %g lies outside 0.05-20: the view keeps scale 1", agent,
           double(scale));
    return 1.0f;
}

}  // namespace

// A hook that is not set makes the call do nothing, and its arguments are then not evaluated. The
// do-while form keeps the macro a single statement after an unbraced if.
#define HOOK(name, ...)                         \
    do {                                        \
        if (AvCharGetHooks().name)              \
            AvCharGetHooks().name(__VA_ARGS__); \
    } while (0)

void CChar::PlayWithStance(int32_t animation) {
    HOOK(PlayAnimation, this, animation);
}

// Animations other than 2 and 3 are left to finish, so a change of stance does not cut into them.
void CChar::RestartIdleAnimation() {
    if (m_animation != 2 && m_animation != 3)
        return;
    PlayMovementOrIdle();
}

void CChar::EndCinematic() {
    if (m_animation == ANIMATION_SCRIPTED_HELD)
        PlayMovementOrIdle();
}

void CChar::QueueEquip(uint32_t prop, uint32_t itemId) {
    const uint32_t params[2] = {prop, itemId};
    QueueAction(ACTION_EQUIP, params, 2);
}

// Death comes before movement, and movement before idling. If neither hook has an answer,
// CHAR_ANIMATION_NONE itself is passed on.
void CChar::PlayMovementOrIdle() {
    int32_t next = ANIMATION_DEAD;
    if (!IsDead()) {
        const AvCharHooks& h = AvCharGetHooks();
        next = h.ChooseMovement ? h.ChooseMovement(this) : CHAR_ANIMATION_NONE;
        if (next == CHAR_ANIMATION_NONE)
            next = h.ChooseIdle ? h.ChooseIdle(this) : CHAR_ANIMATION_NONE;
    }
    PlayWithStance(next);
}

// Goes straight to the idle choice without looking at death or movement, unlike
// PlayMovementOrIdle.
void CChar::PlayIdle() {
    const AvCharHooks& h = AvCharGetHooks();
    PlayWithStance(h.ChooseIdle ? h.ChooseIdle(this) : CHAR_ANIMATION_NONE);
}

void* CChar::AnimGet(HModel model, uint32_t recordFlags) {
    const AvCharHooks& h = AvCharGetHooks();
    return h.AnimGet ? h.AnimGet(this, model, (recordFlags & RECORD_FLAG_EMOTES) != 0) : nullptr;
}

// Clearing the linked objects removes this one as well, so BuildModel and TransformEnd call here
// again afterwards.
void CChar::AddMapObject() {
    const uint32_t type = AvMapGetType();
    if (IsPlayer() && (type == 3 || type == 19))
        HOOK(LinkObjectAdd, this, LINK_TYPE_MAP_OBJECT, 0, MAP_OBJECT_FILE, 1.0f, LINK_FLAGS);
}

// Computes from its arguments alone. Kinds 22 and 26 take their impact sound from the caller's
// strike kind, because it depends on the single item and not on its kind.
AvCharHeld AvCharStanceOf(uint8_t mainKind, uint8_t offKind, bool code598, uint32_t strikeSoundKind) {
    AvCharHeld held{0, 0};
    switch (mainKind) {
        case 6:
            held.stance = code598 ? 3 : 6;
            break;
        case 22:
        case 26:
            held = AvCharHeld{uint8_t(mainKind == 22 ? 7 : 8), uint8_t(strikeSoundKind)};
            break;
        default:
            for (const HeldKind& k : s_heldKinds)
                if (k.kind == mainKind)
                    held = AvCharHeld{k.stance, k.impact};
            break;
    }
    // An off hand of kind 24 changes the stance but not the impact sound: main kind 2 with it
    // gives stance 1 and impact 2. Main kinds 22 and 36 keep their own stance.
    if (offKind == 24 && mainKind != 22 && mainKind != 36)
        held.stance = 1;
    return held;
}

// The low 16 bits are the composite id and the high 16 the extra value: 0x00030123 gives id 0x123
// and extra 3, while 0x00000123 gets the default extra.
bool AvCharLookComposite(uint32_t item, uint32_t* id, uint32_t* extra) {
    *id = item & 0xFFFF;
    *extra = *id ? ((item >> 16) ? item >> 16 : COMPOSITE_DYE_EXTRA_DEFAULT) : 0;
    // The server's look items: a zero composite id names nothing to show.
    return *id != 0;
}

// Several source bits add up: 0x18 gives 0x40 | 0x20 = 0x60. A source with no mapped bit gives
// 0x8, so the result is not zero.
uint32_t AvCharArmorBits(uint32_t source) {
    uint32_t bits = 0;
    for (const auto& [from, to] : s_armorMap)
        if (source & from)
            bits |= to;
    return bits ? bits : 0x8;
}

// ---- Building the model ----

void CChar::BuildModel() {
    // Has to come first: taking a linked object off needs the old model and the old animation data
    // to find its link key, and both are replaced below.
    HOOK(LinkObjectsClear, this);
    // Detail 2 means undecided. It is settled here once and later rebuilds keep the result: 1 for
    // another's character on a map that is not explorable with the full texture preference off,
    // otherwise 0.
    if (m_detail == 2) {
        m_detail = (!(m_charFlags & CHAR_FLAG_OWN) && AvMapGetKind() != MAP_KIND_EXPLORABLE &&
                    !PrefGetFlag(PREF_FULL_TEXTURE_FLAG))
                       ? 1
                       : 0;
    }
    // The field is cleared along with the release, so nothing that runs during the build can read
    // the old data.
    HOOK(ReleaseAnimData, this);
    m_animData = nullptr;
    if (m_composite) {
        CompositeClose(m_composite);
        m_composite = nullptr;
    }
    const uint32_t createFlags = (m_charFlags & CHAR_FLAG_OWN) ? COMPOSITE_CREATE_OWN : 0;
    HModel model = nullptr;
    float scale = 1.0f;
    const CharInfo* record = CharCliGetCharInfo(m_classId);
    // A view may outlive its agent's record (a reset of the character client, then the server's word
    // to rebuild): without a record the agent has no look, and its class builds it.
    if (const uint32_t look = CharCliAgentHasRecord(m_agent) ? CharCliAgentGetLook(m_agent) : 0) {
        m_composite =
            CompositeCreatePlayer(createFlags, uint32_t(m_detail), look, m_position, &model, &scale);
        // No composite when the catalogue holds no player assets: nothing to dress.
        for (uint32_t slot = 0; m_composite && slot < LOOK_SLOTS; ++slot) {
            const uint32_t item = CharCliAgentGetLookItem(m_agent, slot);
            const uint32_t dye = CharCliAgentGetLookValue(m_agent, slot);
            if (!item)
                continue;
            // The item of this slot may name a whole model. A loaded one is hung on the link key
            // it names itself and is not put into the composite.
            if (slot == LOOK_LINKED_SLOT) {
                char16_t path[3];
                MakeArchiveFilePath(item, path);
                HModel linked = ModelCreate(path, Vec3{0, 0, 0}, 0);
                const bool loaded = linked && ModelIsLoaded(linked);
                if (loaded)
                    ModelLink(model, ModelGetLinkKey(linked), linked, 0);
                // The local handle is closed in both cases, loaded or not, before the code moves
                // on to the next slot or to the composite.
                if (linked)
                    ModelClose(linked);
                if (loaded)
                    continue;
            }
            uint32_t id = 0, extra = 0;
            if (!AvCharLookComposite(item, &id, &extra)) {
                LogMsg(LOG_ERROR, "(AgentId=%u) look item 0x%08x names no composite", m_agent, item);
                continue;
            }
            CompositeSetComposite(m_composite, id, dye, extra);
        }
    } else if (m_playerId && record) {
        // Without a look, a player is built from the appearance in its class record. This needs
        // the record, so a player without one is built like a monster.
        m_composite = CompositeCreatePlayer(createFlags, uint32_t(m_detail), record->appearance, m_position,
                                            &model, &scale);
    } else {
        m_composite = CompositeCreateMonster(m_agent, m_classId, m_position, &model, &scale);
    }
    // A player whose composite is refused (no record of the character yet, or no assets for its
    // appearance) has no model: the view keeps what it shows until a rebuild succeeds.
    if (!model)
        LogMsg(LOG_ERROR, "(AgentId=%u) has no composite model: nothing new is shown", m_agent);
    else if (!m_compositeAlt)
        AttachModel(model);
    // The animation data belongs to the character's own body even when a transformed body is the
    // one on show. The model can be null here after a refused composite.
    m_animData = AnimGet(model, record ? record->flags : 0);
    if (model)
        ModelClose(model);
    AddMapObject();
    if (m_charFlags & CHAR_FLAG_OWN)
        CompositeSetCurrent(m_composite);
    // The scale is checked here because SetScale gets whatever the composite builder reported.
    SetScale(ScaleOrUnscaled(m_agent, scale), false);
}

// BuildModel closes the composite that holds the equipment, so the slot items are read out before
// it and put back after it.
void CChar::RebuildModel() {
    uint32_t items[COMPOSITE_SLOTS] = {};
    if (m_composite)
        for (uint32_t slot = 0; slot < COMPOSITE_SLOTS; ++slot)
            items[slot] = CompositeGetSlotItem(m_composite, slot);
    BuildModel();
    // The new build may have been refused, so the composite is tested again before the slots are
    // filled.
    for (uint32_t slot = 0; m_composite && slot < COMPOSITE_SLOTS; ++slot) {
        if (!items[slot])
            continue;
        CompositeSetSlotItem(m_composite, slot, items[slot], 0);
        // A transformed body receives the two hand slots and none of the others.
        if (slot <= 1 && m_compositeAlt)
            CompositeSetSlotItem(m_compositeAlt, slot, items[slot], 0);
    }
    // Emblem and team colour were set on the composite that has been closed, so they are applied
    // again.
    RefreshColors();
    PlayWithStance(ANIMATION_REBUILT);
}

// Can be called while already transformed: the previous form is closed first. The character's own
// composite stays open underneath, ready for TransformEnd.
void CChar::TransformStart(uint32_t classIdAlt) {
    m_classIdAlt = classIdAlt;
    HOOK(LinkObjectsClear, this);
    if (m_compositeAlt) {
        CompositeClose(m_compositeAlt);
        m_compositeAlt = nullptr;
    }
    AvCharAnimRelease(static_cast<CAnimData*>(m_animDataAlt));
    m_animDataAlt = nullptr;
    // The flash effect sits on the model that is about to be replaced, so the effect and its flag
    // are dropped together before the new model is attached.
    if (m_charFlags & CHAR_FLAG_HIT_FLASH) {
        m_charFlags &= ~CHAR_FLAG_HIT_FLASH;
        if (m_model)
            ModelEffectRemove(m_model, MODEL_EFFECT_HIT_FLASH);
    }
    HModel model = nullptr;
    float scale = 1.0f;
    m_compositeAlt = CompositeCreateMonster(m_agent, m_classIdAlt, m_position, &model, &scale);
    AttachModel(model);
    m_animDataAlt = AnimGet(model, RecordFlags());
    if (model)
        ModelClose(model);
    SetScale(ScaleOrUnscaled(m_agent, scale), false);
    // Just the two hands carry over to the new form; armour slots stay with the character's own
    // composite.
    if (m_weaponItem)
        CompositeSetSlotItem(m_compositeAlt, 0, m_weaponItem, 0);
    if (m_offhandItem)
        CompositeSetSlotItem(m_compositeAlt, 1, m_offhandItem, 0);
    const AvCharHooks& h = AvCharGetHooks();
    if (h.HasAnimation && h.HasAnimation(this, ANIMATION_TRANSFORMED))
        PlayWithStance(ANIMATION_TRANSFORMED);
    else
        PlayIdle();
    // The order matters. RefreshHeldItems puts the weapon back into the hand when nothing replaces
    // it, and RefreshSheathed then swaps it for its sheathed model. The other way round the
    // sheathed model would be removed again.
    RefreshHeldItems();
    RefreshSheathed();
}

void CChar::TransformEnd() {
    HOOK(LinkObjectsClear, this);
    if (m_compositeAlt)
        CompositeClose(m_compositeAlt);
    // Cleared before the refreshes below, because SetSlotInBoth writes to any transformed
    // composite that is not null.
    m_compositeAlt = nullptr;
    AvCharAnimRelease(static_cast<CAnimData*>(m_animDataAlt));
    m_animDataAlt = nullptr;
    // A player whose own composite was refused has no body to return to: it keeps what it shows.
    HModel model = m_composite ? CompositeGetModel(m_composite) : nullptr;
    if (!model)
        LogMsg(LOG_ERROR, "(AgentId=%u) ends its transformation without a model of its own", m_agent);
    else
        AttachModel(model);
    AddMapObject();
    // The scale is read back from the kept model, since no composite is created here that could
    // report one.
    SetScale(model ? ModelGetScale(model) : 1.0f, false);
    if (model)
        ModelClose(model);
    m_classIdAlt = 0;
    PlayIdle();
    RefreshHeldItems();
    RefreshSheathed();
}

// Builds a separate copy at the origin and hands the composite and the model to the caller. The
// caller must set *outModel to null beforehand, because it is read at the end even if nothing was
// built.
void CChar::CreatePreviewModel(HModel* outModel, HComposite* outComposite) {
    float scale = 1.0f;
    HComposite composite = nullptr;
    const CharInfo* record = CharCliGetCharInfo(m_classId);
    // A transformed character is previewed in its transformed class. A player in its own form is
    // rebuilt from the class record and gets the items of all nine slots copied over.
    if (!m_compositeAlt && IsPlayer() && record) {
        composite = CompositeCreatePlayer(0, 0, record->appearance, Vec3{0, 0, 0}, outModel, &scale);
        if (m_composite && composite)
            for (uint32_t slot = 0; slot < COMPOSITE_SLOTS; ++slot)
                if (const uint32_t item = CompositeGetSlotItem(m_composite, slot))
                    CompositeSetSlotItem(composite, slot, item, 0);
    } else {
        composite = CompositeCreateMonster(m_agent, m_compositeAlt ? m_classIdAlt : m_classId, Vec3{0, 0, 0},
                                           outModel, &scale);
    }
    if (*outModel)
        ModelPlaySequence(*outModel, SEQ_PREVIEW, 0);
    *outComposite = composite;
}

// ---- Equipment ----

void CChar::SetSlotInBoth(uint32_t slot, uint32_t itemId) {
    // Either composite may be missing. Item 0 empties the slot.
    if (m_composite)
        CompositeSetSlotItem(m_composite, slot, itemId, 0);
    if (m_compositeAlt)
        CompositeSetSlotItem(m_compositeAlt, slot, itemId, 0);
}

void CChar::Equip(uint32_t slot, uint32_t itemId) {
    if (!ItemCliValidate(itemId)) {
        AvLogCodedF(LOG_ERROR, CharCliAgentGetName(m_agent), u"(AgentId=%d) equipped unreported item #%d",
                    m_agent, itemId);
        return;
    }
    const uint32_t status = m_dataVisible.status;
    // Slots 0 and 1 are the hands, which can be replaced or sheathed. The remaining slots go to
    // the character's own composite even while it is transformed.
    if (slot == 0 || slot == 1) {
        if (slot == 0)
            SetHeldItems(itemId, m_offhandItem);
        else
            SetHeldItems(m_weaponItem, itemId);
        // SetHeldItems has already run, and it must come first: the refreshes read the new items
        // and kinds from the members, not from arguments.
        if (status & STATUS_REPLACED) {
            RefreshHeldItems();
            return;
        }
        // Sheathing concerns the main hand alone; an off-hand item goes straight into its slot.
        if (slot == 0 && (status & STATUS_SHEATHED)) {
            RefreshSheathed();
            return;
        }
        SetSlotInBoth(slot, itemId);
        return;
    }
    if (m_composite)
        CompositeSetSlotItem(m_composite, slot, itemId, 0);
}

void CChar::Unequip(uint32_t slot) {
    const uint32_t status = m_dataVisible.status;
    if (slot <= 1) {
        // An empty hand is not cleared again, which saves recomputing the stance for nothing.
        if (slot == 0 && m_weaponKind != KIND_NONE)
            SetHeldItems(0, m_offhandItem);
        if (slot == 1 && m_offhandKind != KIND_NONE)
            SetHeldItems(m_weaponItem, 0);
        if (status & STATUS_REPLACED) {
            RefreshHeldItems();
            // RefreshHeldItems can return before it reaches the slots, for instance when both
            // hands are empty and the variant is not 5, so the emptied slot is cleared here.
            if ((slot == 0 && !m_weaponItem) || (slot == 1 && !m_offhandItem))
                SetSlotInBoth(slot, 0);
            return;
        }
        if (slot == 0 && (status & STATUS_SHEATHED)) {
            RefreshSheathed();
            // With no weapon left RefreshSheathed returns without touching the slot, so the old
            // model has to be taken out here.
            if (!m_weaponItem)
                SetSlotInBoth(0, 0);
            return;
        }
        SetSlotInBoth(slot, 0);
        return;
    }
    if (m_composite)
        CompositeSetSlotItem(m_composite, slot, 0, 0);
}

// Records the items, kinds, stance and impact sound but puts nothing into the composites; that is
// left to the caller. An item the client does not know counts as an empty hand.
void CChar::SetHeldItems(uint32_t mainItem, uint32_t offItem) {
    const auto kindOf = [](uint32_t item) -> uint8_t {
        return item && ItemCliValidate(item) ? ItemCliGetData(item)->type : KIND_NONE;
    };
    m_offhandKind = kindOf(offItem);
    m_offhandItem = uint16_t(offItem);
    m_weaponKind = kindOf(mainItem);
    m_weaponItem = uint16_t(mainItem);

    const uint8_t oldStance = m_stance;
    // The codes arrive with the item's details, which the server may send after the item: until
    // then the item counts as one without them.
    const bool details = m_weaponKind != KIND_NONE && ItemCliIsDetailLoaded(mainItem);
    const bool code598 = details && m_weaponKind == 6 && ItemCliGetCodeValue598(mainItem) != 0;
    uint32_t strikeKind = 0;
    // The strike type matters for kinds 22 and 26 alone. Until the item's details are loaded it is
    // passed as unknown.
    if (m_weaponKind == 22 || m_weaponKind == 26) {
        const uint32_t strike = details ? ItemCliGetDamageType(mainItem) : STRIKE_TYPE_UNKNOWN;
        const AvCharHooks& h = AvCharGetHooks();
        strikeKind = h.SoundKindFromItemType ? h.SoundKindFromItemType(strike) : 0;
    }
    const AvCharHeld held = AvCharStanceOf(m_weaponKind, m_offhandKind, code598, strikeKind);
    m_stance = held.stance;
    m_impactKind = held.impact;
    // The idle animation restarts only on a real change of stance, so equipping an item with the
    // same stance does not make the body twitch.
    if (m_stance != oldStance)
        RestartIdleAnimation();
}

void CChar::RefreshHeldItems() {
    // Link types 7 to 10 are the models shown in place of held items. They are removed before each
    // new choice so that an old one cannot remain beside it.
    for (uint32_t type = 7; type <= 10; ++type)
        HOOK(LinkObjectsRemove, this, type, 0, 0);
    const uint32_t s = m_dataVisible.status & STATUS_REPLACED;
    // A status of 0x02040000 gives variant 4 here, and 2 for the off-hand test further down.
    const uint32_t v = (s >> 16) & 0xFF;
    // Variant 5 supplies a main-hand model even for empty hands; with the others there is nothing
    // to replace.
    if (!m_weaponItem && !m_offhandItem && v != 5)
        return;
    // Items of kind 6 are shown as they are whatever the status says. Passing the held items again
    // restores the stance that a former replacement had overwritten.
    if (m_weaponKind == KIND_CARRIED || !s) {
        SetSlotInBoth(0, m_weaponItem);
        SetSlotInBoth(1, m_offhandItem);
        SetHeldItems(m_weaponItem, m_offhandItem);
        return;
    }
    uint32_t mainFile = 0, offType = 0, offFile = 0;
    // A negative value means that the stance stays as it is.
    int32_t stance = -1;
    switch (v) {
        case 1:
            mainFile = 369360;
            stance = 11;
            break;
        case 2:
            mainFile = 369359;
            offType = 10;
            offFile = 369356;
            stance = 1;
            break;
        case 3:
            if (m_weaponKind != 2 && m_weaponKind != 27)
                return;
            mainFile = 14392;
            stance = 1;
            break;
        case 4:
            mainFile = 14392;
            offType = 8;
            offFile = 158394;
            stance = 9;
            break;
        case 5:
            mainFile = 14392;
            stance = 2;
            break;
        default:
            break;
    }
    // These bits come after the variant and override its off-hand choice. 0x01020000 takes main
    // file 369359 and stance 1 from variant 2, but off-hand type 8 with file 175885 from here.
    if ((s >> 24) == 1) {
        offType = 8;
        offFile = 175885;
    } else if ((s >> 24) == 2 && m_weaponKind == 2) {
        offType = 8;
        offFile = 230701;
        stance = 9;
    }
    if (mainFile) {
        SetSlotInBoth(0, 0);
        HOOK(LinkObjectAdd, this, 9, 0, mainFile, 1.0f, LINK_FLAGS);
    } else {
        SetSlotInBoth(0, m_weaponItem);
    }
    if (offFile) {
        SetSlotInBoth(1, 0);
        HOOK(LinkObjectAdd, this, offType, 0, offFile, 1.0f, LINK_FLAGS);
    } else {
        SetSlotInBoth(1, m_offhandItem);
    }
    if (stance >= 0) {
        // Overrides the stance but leaves m_impactKind alone, so strikes keep the sound of the
        // item really held.
        m_stance = uint8_t(stance);
        RestartIdleAnimation();
    }
}

void CChar::RefreshSheathed() {
    const uint32_t status = m_dataVisible.status;
    // Leaves before the removal below: under this status the objects of types 7 to 10 belong to
    // RefreshHeldItems.
    if (status & STATUS_REPLACED)
        return;
    for (uint32_t type = 7; type <= 10; ++type)
        HOOK(LinkObjectsRemove, this, type, 0, 0);
    if (!m_weaponItem)
        return;
    // Items of kind 6 stay in the hand even when the status says sheathed.
    if (m_weaponKind == KIND_CARRIED || !(status & STATUS_SHEATHED)) {
        SetSlotInBoth(0, m_weaponItem);
        return;
    }
    for (const Sheathed& s : s_sheathed)
        if (s.kind == m_weaponKind) {
            // The weapon is taken out of the hand slot and its sheathed model is linked instead,
            // so that one of them shows at a time.
            SetSlotInBoth(0, 0);
            HOOK(LinkObjectAdd, this, s.type, 0, s.file, 1.0f, LINK_FLAGS);
            return;
        }
}

// Empties the main hand and then the off hand, with the same steps as Unequip for slots 0 and 1.
// The first refresh still sees the off-hand item, so a replacement for it can show until the
// second half runs.
void CChar::DropWeapons() {
    const uint32_t status = m_dataVisible.status;
    if (m_weaponKind != KIND_NONE)
        SetHeldItems(0, m_offhandItem);
    if (!(status & STATUS_REPLACED)) {
        if (status & STATUS_SHEATHED) {
            RefreshSheathed();
            if (!m_weaponItem)
                SetSlotInBoth(0, 0);
        } else {
            SetSlotInBoth(0, 0);
        }
    } else {
        RefreshHeldItems();
        if (!m_weaponItem)
            SetSlotInBoth(0, 0);
    }
    if (m_offhandKind != KIND_NONE)
        SetHeldItems(m_weaponItem, 0);
    if (!(status & STATUS_REPLACED)) {
        SetSlotInBoth(1, 0);
    } else {
        RefreshHeldItems();
        // Needed for the same reason as in Unequip: with both hands empty the refresh may return
        // before it touches the slots.
        if (!m_offhandItem)
            SetSlotInBoth(1, 0);
    }
}

// ---- Colours ----

void CChar::RefreshColors() {
    // Setters may store a guild or a team colour earlier than this; the stored values are used by
    // the first refresh after the model is ready.
    if (!(m_flags & AV_FLAG_MODEL_READY))
        return;
    const bool teamColors = (AvMapGetFlags() & MAP_FLAGS_TEAM_COLORS) != 0;
    uint32_t tc = m_data ? m_data->teamColor : 0;
    bool shown = true;
    // Hidden colours give way to a team colour on a map that uses team colours, and in no other
    // case.
    if ((!teamColors || !tc) && (m_charFlags & CHAR_FLAG_COLORS_HIDDEN)) {
        tc = 0;
        shown = false;
    }
    if (IsPlayer()) {
        if (m_composite) {
            // The emblem is cleared in every case, so hiding the colours or leaving a guild takes
            // the old one away.
            CompositeClearEmblem(m_composite);
            if (shown) {
                // The team colour counts only on maps with team colours. A guild cape takes it
                // along as a tint argument; without a cape it is set by itself.
                const uint32_t t = teamColors ? tc : 0;
                const uint32_t* cape = m_data ? GuildCliGetGuildCape(m_data->guild) : nullptr;
                if (cape)
                    CompositeSetTabard(m_composite, reinterpret_cast<const CompositeTabard*>(cape), t);
                else if (t)
                    CompositeSetTeamColor(m_composite, t);
            }
        }
    } else if (m_model && tc && teamColors) {
        // The flag records that the effect is already on the model, so repeated refreshes change
        // its colour without adding it again.
        if (!(m_charFlags & CHAR_FLAG_COLOR_OVERLAY)) {
            ModelEffectAdd(m_model, MODEL_EFFECT_COLOR);
            m_charFlags |= CHAR_FLAG_COLOR_OVERLAY;
        }
        uint32_t color = 0;
        ConstColorGetPrimary(&color, tc);
        // The packed colour is split by bits 16-23, 8-15, 0-7 and 24-31, in that order: 0xFF804000
        // becomes about 0.50, 0.25, 0 and 1.
        const float value[4] = {float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                                float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f};
        ModelSetMaterialParam(m_model, 0, value);
    } else if ((m_charFlags & CHAR_FLAG_COLOR_OVERLAY) && !(m_charFlags & CHAR_FLAG_GLOW)) {
        // The glow uses the same effect, so it is removed here only when the glow flag is not set.
        if (m_model)
            ModelEffectRemove(m_model, MODEL_EFFECT_COLOR);
        m_charFlags &= ~CHAR_FLAG_COLOR_OVERLAY;
    }
    ResendLabel();
}

void CChar::SetGuild(uint16_t guild) {
    if (!m_data || m_data->guild == guild)
        return;
    m_data->guild = guild;
    RefreshColors();
}

// Refreshes the colours even if the guild id is unchanged, unlike SetGuild. This suits a case
// where the guild's cape has changed under the same id.
void CChar::SetGuildAlways(uint16_t guild) {
    if (m_data)
        m_data->guild = guild;
    RefreshColors();
}

void CChar::SetTeamColor(uint8_t teamColor) {
    if (!m_data || m_data->teamColor == teamColor)
        return;
    m_data->teamColor = teamColor;
    RefreshColors();
}

void CChar::SetGlow(uint32_t glowId) {
    // The id comes from the server: rows past the table have no colour to show.
    if (glowId >= GLOW_ROWS) {
        LogMsg(LOG_ERROR, "(AgentId=%u) glow %u is unknown: not shown", m_agent, glowId);
        return;
    }
    // The glow flag stops RefreshColors from taking the shared colour effect off again when there
    // is no team colour.
    m_charFlags |= CHAR_FLAG_COLOR_OVERLAY | CHAR_FLAG_GLOW;
    const uint32_t color = ConstGlowGet(glowId)->color;
    if (!m_model)
        return;
    ModelEffectAdd(m_model, MODEL_EFFECT_COLOR);
    // Bits 24-31 of the glow colour are ignored and the last value is fixed at 1, unlike the team
    // colour in RefreshColors. Both write material parameter 0, so the later of the two shows.
    const float value[4] = {float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                            float(color & 0xFF) / 255.0f, 1.0f};
    ModelSetMaterialParam(m_model, 0, value);
}

// A player answers for the item in the given slot. Any other character has one answer for the
// whole model and the slot is ignored; with no model at all the result is 0x8.
uint32_t CChar::GetArmorBits(uint32_t slot) {
    uint32_t source = 0;
    if (IsPlayer() && m_composite)
        source = CompositeGetItemClassFlags(m_composite, slot);
    else if (m_model)
        source = ModelGetGeometryFlags(m_model);
    return AvCharArmorBits(source);
}

}  // namespace IAgentView

// The model is set to null first, both for the case of an unknown agent and because
// CreatePreviewModel reads it. The composite and the model handle pass to the caller; nothing here
// closes them.
HComposite AvGetComposite(AgentId agent, HModel* model) {
    *model = nullptr;
    IAgentView::CAgent* view = AvManagerFindChar(agent);
    if (!view)
        return nullptr;
    HComposite composite = nullptr;
    static_cast<IAgentView::CChar*>(view)->CreatePreviewModel(model, &composite);
    return composite;
}
