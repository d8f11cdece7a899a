/*
 * Assembles a player's body out of catalogued parts and dresses it. Each component has a base part
 * (face, hair, skin) and an item part worn over or instead of it; setters change the parts, mark
 * bits in m_geomDirty, m_texDirty or m_pending and queue the composite. Update then collects the
 * geometry files, hands them to the skeleton model and paints the marked components. Items flagged
 * as composite take this path, while others go to the link points of CIComposite. Creation first
 * checks that the catalogue has the needed assets and substitutes another race, sex or profession
 * if not. Most outside functions accept a null handle as the controlled player.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Game/Char/CharData.h"
#include "Game/Composite/CompositeInt.h"
#include "Game/Const/Const.h"

#include <algorithm>

namespace {

// Middle of the height scale, indexed by profession; CompositeGetHeightScale adds the range and
// the shift.
constexpr float s_scaleBase[COMPOSITE_PROFESSIONS] = {1.0f,  1.05f, 1.0f,  0.95f, 1.03f, 1.05f,
                                                      1.05f, 1.0f,  1.03f, 1.0f,  1.0f};
constexpr float HEIGHT_RANGE = 0.08f;
constexpr float HEIGHT_SEX1_SHIFT = 0.06f;

constexpr uint32_t LIST_SKELETON = 1;
constexpr uint32_t LIST_FACE = 10;  // + 1 for sex 0
constexpr uint32_t LIST_HAIR = 12;  // + 1 for sex 0
constexpr uint32_t LIST_EMBLEM = 9;
// The body lists CompositeCheckAssets demands. SetupBaseComponents asserts on the same four, so a
// list added there must be added here too.
constexpr uint32_t s_baseLists[] = {3, 4, 5, 6};
// Component numbers double as bit positions in the dirty, pending and visibility masks: the hair,
// 2, is bit 0x4.
constexpr uint32_t COMPONENT_FACE = 0, COMPONENT_HEAD = 1, COMPONENT_HAIR = 2, COMPONENT_EMBLEM = 7;
constexpr uint32_t COMPONENT_NONE = 8;
// Marks a component whose item part added no geometry file, so there are no class flags to look
// up.
constexpr uint8_t CLASS_INDEX_NONE = 0xFF;
// Update adds at most two files per component, base and item, so this must be no less than twice
// COMPOSITE_COMPONENTS.
constexpr uint32_t MAX_GEOMETRIES = 16;
constexpr uint32_t HEAD_COMPONENTS = 0x7;  // face, headgear and hair

constexpr uint32_t SLOT_COSTUME_BODY = 7, SLOT_COSTUME_HEAD = 8;
constexpr CompositeId COSTUME_HIDES_HEAD = 2801;
constexpr CompositeId s_faceHidingHeadgear[] = {2784, 2795, 2804, 3548, 3668};
constexpr uint32_t BODY_SET_HIDES_HEAD = 15;
constexpr uint32_t s_faceHidingHatSets[] = {10, 12, 13, 16, 17};
// Sets the order of the items in a CompositeSummary.
constexpr uint32_t s_summarySlots[COMPOSITE_SUMMARY_ITEMS] = {4, 2, 6, 3, 5};

uint32_t Field(uint32_t appearance, uint32_t field) {
    return CharCliAppearanceGet(field, appearance);
}

int32_t Height(uint32_t appearance) {
    const uint32_t raw = Field(appearance, 5);
    // The field is a signed four-bit number: 7 stays 7, 8 becomes -8 and 15 becomes -1.
    return raw >= 8 ? int32_t(raw) - 16 : int32_t(raw);
}

uint32_t SexBase(uint32_t sex) {
    return sex == 1 ? COMPOSITE_FILE_SEX1_BASE : 0;
}

// Ids come from the catalogue's own lists or from the server: the latter are checked before use.
const CompositeEntry* KnownEntry(CompositeId id) {
    uint32_t count = 0;
    const CompositeEntry* entries = CompositeDataGetEntries(&count);
    // Id 0 means no composite, so it is refused along with ids past the end of the catalogue.
    return id && id < count ? &entries[id] : nullptr;
}

uint32_t KindOf(const CompositeEntry* entry) {
    return entry->info >> COMPOSITE_INFO_KIND_SHIFT;
}

uint32_t ProfessionOf(const CompositeEntry* entry) {
    return (entry->info >> COMPOSITE_INFO_PROFESSION_SHIFT) & 0xF;
}

// The component of a catalogued id; COMPONENT_NONE when its kind has none.
uint32_t ComponentOf(const CompositeEntry* entry) {
    return ConstCompositeGetComponent(KindOf(entry));
}

const uint16_t* List(uint32_t type, uint32_t race, uint32_t profession, uint32_t* count) {
    return CompositeGetList(type, race, profession, count);
}

// Gives 0 both for an empty list and for a first entry without a file for this sex; callers take
// either as missing.
uint32_t FirstGeometry(uint32_t type, uint32_t race, uint32_t profession, uint32_t sex) {
    uint32_t count = 0;
    const uint16_t* ids = List(type, race, profession, &count);
    return count ? CompositeDataGetEntry(ids[0])->file[SexBase(sex)] : 0;
}

bool IsFaceHidingHeadgear(CompositeId id) {
    return std::find(std::begin(s_faceHidingHeadgear), std::end(s_faceHidingHeadgear), id) !=
           std::end(s_faceHidingHeadgear);
}

// A list looked up by a race that the appearance names: a race without that list falls back on
// the character's own, which the asset check has vouched for.
const uint16_t* AppearanceList(uint32_t type, uint32_t race, uint32_t ownRace, uint32_t profession,
                               uint32_t* count) {
    // The range test keeps a race taken from the appearance word from being used as an index when
    // it is too large.
    const uint16_t* ids = race < CHAR_APPEARANCE_RACES ? List(type, race, profession, count) : nullptr;
    if (!ids || !*count)
        ids = List(type, ownRace, profession, count);
    if (!ids)
        AssertFailed("ptr", __FILE__, __LINE__);
    // Callers take an index modulo this count, so it must not be 0.
    if (!*count)
        AssertFailed("count", __FILE__, __LINE__);
    return ids;
}

using ColorGetFn = const uint8_t* (*)(uint32_t race, uint32_t sex, uint32_t profession, uint32_t* count);

// Picks a colour of five bytes from a table, falling back on the character's own race as
// AppearanceList does. The index wraps: 12 in a table of 10 gives entry 2, at byte 10.
const uint8_t* AppearanceColor(ColorGetFn get, uint32_t index, uint32_t race, uint32_t ownRace, uint32_t sex,
                               uint32_t profession) {
    uint32_t count = 0;
    const uint8_t* colors = race < CHAR_APPEARANCE_RACES ? get(race, sex, profession, &count) : nullptr;
    if (!colors || !count)
        colors = get(ownRace, sex, profession, &count);
    if (!colors)
        AssertFailed("ptr", __FILE__, __LINE__);
    if (!count)
        AssertFailed("count", __FILE__, __LINE__);
    return colors + 5 * (index % count);
}

// What an appearance word comes down to. The colour pointers lead into the shared tables and are
// not freed by the holder.
struct Look {
    CompositeId face, hair;
    const uint8_t* hairColor;
    const uint8_t* skinColor;
};

Look LookOf(uint32_t appearance, uint32_t race, uint32_t sex, uint32_t profession) {
    Look look{};
    // Faces are numbered across the chapters' lists in turn; past them, the own race's list.
    const uint32_t v = Field(appearance, 0);
    // With 5 faces in the first chapter and 3 in the second, value 6 is not below 5 but is below
    // 8, so it becomes face 1 of the second chapter. A value past the last chapter keeps the own
    // race and is wrapped by the modulo below.
    uint32_t faceRace = race, faceIndex = v, before = 0;
    for (uint32_t chapter = 0; chapter < CHAR_APPEARANCE_RACES; ++chapter) {
        const uint32_t count = ConstCharGetAppearanceCount(0, chapter, profession, sex);
        if (v < before + count) {
            faceRace = chapter;
            faceIndex = v - before;
            break;
        }
        before += count;
    }
    uint32_t count = 0;
    const uint16_t* faces = AppearanceList(LIST_FACE + (sex == 0), faceRace, race, profession, &count);
    look.face = faces[faceIndex % count];

    uint32_t index = 0, chapter = race;
    ConstCharSplitAppearance2(Field(appearance, 2), profession, &index, &chapter, sex);
    const uint16_t* hairs = AppearanceList(LIST_HAIR + (sex == 0), chapter, race, profession, &count);
    look.hair = hairs[index % count];

    // Set back to the own race before each split, since the previous split may have left another
    // chapter in it.
    chapter = race;
    ConstCharSplitAppearance1(Field(appearance, 1), profession, &index, &chapter);
    look.hairColor = AppearanceColor(ConstColorHairGet, index, chapter, race, sex, profession);
    chapter = race;
    ConstCharSplitAppearance7(Field(appearance, 7), profession, &index, &chapter);
    look.skinColor = AppearanceColor(ConstColorSkinGet, index, chapter, race, sex, profession);
    return look;
}

// A null handle means the controlled player, and having neither is an assertion. The result is
// null for a composite that is not a player, such as a monster; callers then do nothing or return
// 0.
CICompositePlayer* PlayerOf(HComposite composite) {
    CIComposite* c = composite ? CompositeFromHandle(composite) : CompositeGetCurrent();
    if (!c)
        AssertFailed("composite || s_controlledPlayer", __FILE__, __LINE__);
    return dynamic_cast<CICompositePlayer*>(c);
}

}  // namespace

// ---- Assets ----

bool CompositeCheckAssets(uint32_t flags, uint32_t race, uint32_t sex, uint32_t profession, bool log) {
    // Tells whether a player of this race, sex and profession can be built. It goes on after the
    // first gap, so that with log set the whole list of missing assets is written. The creation
    // code relies on a true result when it asserts on these lists.
    if (!(race < CHAR_APPEARANCE_RACES))
        AssertFailed("race < CHAR_APPEARANCE_RACES", __FILE__, __LINE__);
    if (!(sex < CHAR_APPEARANCE_SEXES))
        AssertFailed("sex < CHAR_APPEARANCE_SEXES", __FILE__, __LINE__);
    if (!(profession < CHAR_PROFESSIONS))
        AssertFailed("prof < CHAR_PROFESSIONS", __FILE__, __LINE__);
    bool ok = true;
    const auto missing = [&](const char* text) {
        ok = false;
        if (log)
            LogMsg(LOG_PERF, "Composite: %s [race %u, sex %u, profession %u]", text, race, sex, profession);
    };
    uint32_t count = 0;
    // The flag's own bit value is added to the list number, which selects the second skeleton
    // list; CompositeCreatePlayer must use the same sum.
    if (!FirstGeometry((flags & COMPOSITE_CREATE_SKELETON2) + LIST_SKELETON, race, profession, sex))
        missing("Missing skeleton");
    // The call is made for the count it writes; the comma then lets the test look at that count
    // alone.
    if (List(LIST_FACE + (sex == 0), race, profession, &count), !count)
        missing("Missing face");
    if (List(LIST_HAIR + (sex == 0), race, profession, &count), !count)
        missing("Missing hair");
    if (ConstColorSkinGet(race, sex, profession, &count), !count)
        missing("Missing skin color");
    if (ConstColorHairGet(race, sex, profession, &count), !count)
        missing("Missing hair color");
    // A body part needs an entry in its list and also a geometry file for this sex.
    for (uint32_t type : s_baseLists) {
        if (List(type, race, profession, &count), !count)
            missing("Missing base composite");
        else if (!FirstGeometry(type, race, profession, sex))
            missing("Missing base geometry");
    }
    return ok;
}

// Stops at the first combination that can be built, and stays silent about the ones that cannot.
bool CompositeAnyPlayerAssets() {
    for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession)
        for (uint32_t sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex)
            for (uint32_t race = 0; race < CHAR_APPEARANCE_RACES; ++race)
                if (CompositeCheckAssets(0, race, sex, profession, false))
                    return true;
    return false;
}

// Spreads the 16 height steps evenly from 0.08 below the profession's base to 0.08 above it. With
// base 1.0 and sex 0, height -8 gives 0.92, 0 gives about 1.005 and 7 gives 1.08; sex 1 runs from
// 0.86 to 1.02. Heights outside -8 to 7 are clamped, and an unknown profession uses entry 0.
float CompositeGetHeightScale(uint32_t profession, uint32_t sex, int32_t height) {
    const float base = s_scaleBase[profession < CHAR_PROFESSIONS ? profession : 0];
    const float shift = sex == 1 ? HEIGHT_SEX1_SHIFT : 0.0f;
    const float low = base - HEIGHT_RANGE - shift, high = base + HEIGHT_RANGE - shift;
    const int32_t h = std::clamp(height, -8, 7) + 8;
    return low + float(h) * (high - low) / 15.0f;
}

// ---- The player composite ----

CICompositePlayer::CICompositePlayer(uint32_t flags, uint32_t resolution, uint32_t appearance)
    : m_appearance(appearance), m_flags(flags), m_resolution(resolution) {}

CICompositePlayer::~CICompositePlayer() {
    // Testing before the decrement lets an unsigned index run down to 0 without wrapping.
    for (uint32_t i = COMPOSITE_COMPONENTS; i-- > 0;)
        m_componentItem[i].Clear();
    for (uint32_t i = COMPOSITE_COMPONENTS; i-- > 0;)
        m_componentBase[i].Clear();
}

// Reads the stored appearance, so a new word must be stored before this gives the new size.
float CICompositePlayer::GetScale() const {
    return CompositeGetHeightScale(m_profession, m_sex, Height(m_appearance));
}

// Needs race, sex and profession to be set already. It fills the base parts and their colours; the
// model itself is given them by the next Update.
void CICompositePlayer::SetupBaseComponents() {
    const Look look = LookOf(m_appearance, m_race, m_sex, m_profession);
    const auto set = [&](uint32_t component, CompositeId id) -> CompositeComponent& {
        uint32_t pending = 0;
        m_componentBase[component].Set(id, m_sex, m_resolution, &pending);
        // A file that is not there yet is noted per component, and Update keeps trying until the
        // part is complete.
        if (pending)
            m_pending |= 1u << component;
        return m_componentBase[component];
    };
    CompositeComponent& face = set(COMPONENT_FACE, look.face);
    face.SetDye1(look.hairColor);
    face.SetDye2(look.skinColor);
    set(COMPONENT_HAIR, look.hair).SetDye1(look.hairColor);
    // The list numbers do not run in step with the components: component 4 comes from list 5, 5
    // from list 6 and 6 from list 4.
    static constexpr uint32_t kBody[][2] = {{3, 3}, {4, 5}, {5, 6}, {6, 4}};  // component, list
    for (const auto& [component, type] : kBody) {
        uint32_t count = 0;
        const uint16_t* ids = List(type, m_race, m_profession, &count);
        if (!count)
            AssertFailed("count", __FILE__, __LINE__);
        set(component, ids[0]).SetDye2(look.skinColor);
    }
}

// Compares the appearance field by field and touches just the parts that differ. Returns 1 when
// the change is done or there is none, and 0 when it cannot be made on this composite.
uint32_t CICompositePlayer::SetAppearance(uint32_t appearance, float* scale) {
    bool changed[CHAR_APPEARANCES] = {};
    bool any = false;
    for (uint32_t field = 0; field < CHAR_APPEARANCES; ++field) {
        changed[field] = Field(appearance, field) != Field(m_appearance, field);
        any = any || changed[field];
    }
    // Written before the early returns, so the caller has the current size even when the change is
    // refused.
    if (scale)
        *scale = GetScale();
    if (!any)
        return 1;
    // Profession, race and sex decide the skeleton and the part lists, so a change in them needs a
    // new composite. Nothing has been altered at this point.
    if (changed[3] || changed[4] || changed[6])
        return 0;
    m_appearance = appearance;
    const float value = GetScale();
    if (scale)
        *scale = value;
    if (changed[5])
        ModelSetScale(m_model, value);
    const Look look = LookOf(appearance, m_race, m_sex, m_profession);
    if (changed[7]) {
        // The parts that show skin: face and the four body parts. Hair, component 2, carries the
        // hair colour alone.
        for (uint32_t component : {0u, 3u, 4u, 5u, 6u})
            if (m_componentBase[component].m_id)
                m_componentBase[component].SetDye2(look.skinColor);
        m_texDirty = 0xFFFF;
    }
    // The face takes part in all three changes because it carries the hair colour as its first dye
    // and the skin colour as its second. New geometry is needed only when the face itself is
    // another one.
    if (changed[0] || changed[1] || changed[7]) {
        CompositeComponent& face = m_componentBase[COMPONENT_FACE];
        face.Set(look.face, m_sex, m_resolution, nullptr);
        face.SetDye1(look.hairColor);
        face.SetDye2(look.skinColor);
        m_texDirty |= 1u << COMPONENT_FACE;
        if (changed[0])
            m_geomDirty |= 1u << COMPONENT_FACE;
    }
    if (changed[1] || changed[2]) {
        CompositeComponent& hair = m_componentBase[COMPONENT_HAIR];
        hair.Set(look.hair, m_sex, m_resolution, nullptr);
        hair.SetDye1(look.hairColor);
        m_texDirty |= 1u << COMPONENT_HAIR;
        if (changed[2])
            m_geomDirty |= 1u << COMPONENT_HAIR;
    }
    // A change of height alone sets no texture bit: the scale has already gone to the model, so no
    // Update is needed.
    if (m_texDirty)
        Queue();
    return 1;
}

void CICompositePlayer::SetVisibility(uint32_t showBase, uint32_t hideBase, uint32_t showItem,
                                      uint32_t hideItem) {
    // Hiding is applied first, so a bit passed in both masks ends up shown. Hiding 0x7 from 0xFF
    // leaves 0xF8, and the 0x07 that differs is what gets rebuilt.
    const uint16_t base = uint16_t((m_baseVisible & ~hideBase) | showBase);
    const uint16_t item = uint16_t((m_itemVisible & ~hideItem) | showItem);
    const uint16_t changed = uint16_t((base ^ m_baseVisible) | (item ^ m_itemVisible));
    m_baseVisible = base;
    m_itemVisible = item;
    m_geomDirty |= changed;
    m_texDirty |= changed;
    Queue();
}

// Marks the component but does not queue the composite; the caller has to call Queue when it is
// done.
void CICompositePlayer::ClearItem(uint32_t component) {
    if (!(component < COMPOSITE_COMPONENTS))
        AssertFailed("component < arrsize(m_componentItem)", __FILE__, __LINE__);
    m_componentItem[component].Clear();
    m_geomDirty |= 1u << component;
    m_texDirty |= 1u << component;
}

void CICompositePlayer::ClearItems() {
    for (CompositeComponent& component : m_componentItem)
        component.Clear();
    m_geomDirty = m_texDirty = 0xFFFF;
    Queue();
}

void CICompositePlayer::ClearEmblem() {
    // The emblem lives among the base parts, so ClearItems leaves it in place.
    m_componentBase[COMPONENT_EMBLEM].Clear();
    m_geomDirty |= 1u << COMPONENT_EMBLEM;
    m_texDirty |= 1u << COMPONENT_EMBLEM;
    Queue();
}

// Puts a catalogued item on its component. The checks run before anything is changed, so a refused
// id leaves the part that was there.
void CICompositePlayer::SetItem(CompositeId id, uint32_t dyeColor, uint32_t flags, uint32_t dyeExtra) {
    const CompositeEntry* entry = KnownEntry(id);
    if (!entry) {
        LogMsg(LOG_ERROR, "Composite item %u is not in the composite catalogue: not shown", id);
        return;
    }
    // The profession is packed into the entry, and the part's geometry is made for that
    // profession's skeleton.
    if (ProfessionOf(entry) != m_profession) {
        LogMsg(LOG_ERROR, "Composite item %u is not compatible with character profession %u", id,
               m_profession);
        return;
    }
    if (entry->info & COMPOSITE_INFO_DEVELOPMENT) {
        LogMsg(LOG_ERROR,
               "Composite::ValidateComposite(): Composite item %u marked with DEV flag used in LIVE build",
               id);
        return;
    }
    const uint32_t component = ComponentOf(entry);
    if (component >= COMPONENT_NONE) {
        LogMsg(LOG_ERROR, "CICompositePlayer::SetItem(): Undefined component for composite item %u.", id);
        return;
    }
    CompositeComponent& item = m_componentItem[component];
    // The same id means a new colour at most, so the geometry is left alone and just the texture
    // is painted again.
    if (item.m_id != id) {
        uint32_t pending = 0;
        item.Set(id, m_sex, m_resolution, &pending);
        if (pending)
            m_pending |= 1u << component;
        m_geomDirty |= 1u << component;
    }
    if (!ConstItemColorIsIdentity(dyeColor, flags)) {
        ConstColor c;
        ConstItemColorUnpack(dyeColor, flags, dyeExtra, &c);
        item.SetDye(c.f0, c.f1, c.f2, c.f3, c.f4);
    } else {
        // An item dyed before and now undyed must not keep the old colour.
        delete item.m_dye1;
        delete item.m_dye2;
        item.m_dye1 = item.m_dye2 = nullptr;
    }
    // Costume sets count professions from 0, one below the numbering here. Profession 0 is kept
    // out because the unsigned subtraction would wrap round.
    if (m_profession >= 1) {
        if (ConstCostumeFindBodySet(id, m_profession - 1) == BODY_SET_HIDES_HEAD)
            SetVisibility(0, HEAD_COMPONENTS, 0, HEAD_COMPONENTS);
        const uint32_t hat = ConstCostumeFindHatSet(id, m_profession - 1);
        if (std::find(std::begin(s_faceHidingHatSets), std::end(s_faceHidingHatSets), hat) !=
            std::end(s_faceHidingHatSets))
            SetVisibility(0, 1, 0, 1);
    }
    m_texDirty |= 1u << component;
    Queue();
}

// For the costume slots this settles what is seen of the head, and then goes on with the head
// costume whichever of the two slots changed. The body costume is not attached here itself: its
// pieces arrive through the overrides of the armour slots.
void CICompositePlayer::AttachSlot(uint32_t slot) {
    uint32_t itemSlot = slot;
    if (slot == SLOT_COSTUME_HEAD) {
        // The head costume replaces headgear and hair item together; 0x6 is the bits of components
        // 1 and 2.
        m_componentItem[COMPONENT_HEAD].Clear();
        m_componentItem[COMPONENT_HAIR].Clear();
        m_geomDirty |= 0x6;
        m_texDirty |= 0x6;
    }
    if (slot == SLOT_COSTUME_HEAD || slot == SLOT_COSTUME_BODY) {
        if (GetSlotItemData(SLOT_COSTUME_BODY).fileId == COSTUME_HIDES_HEAD) {
            SetVisibility(0, HEAD_COMPONENTS, 0, HEAD_COMPONENTS);
            return;
        }
        // Everything on the head is shown again first, which undoes what an earlier costume hid.
        // The checks after it then hide what the present one covers.
        SetVisibility(HEAD_COMPONENTS, 0, HEAD_COMPONENTS, 0);
        itemSlot = SLOT_COSTUME_HEAD;
        if (!GetSlotItemData(itemSlot).fileId)
            return;
    }
    const ItemData& data = GetSlotItemData(itemSlot);
    if (!data.fileId) {
        // A slot item without a file has nothing to show; it stays in its slot.
        LogMsg(LOG_ERROR, "Item %u in slot %u names no file: not shown", m_slotItemId[itemSlot], itemSlot);
        return;
    }
    if (data.flags & ITEM_FLAG_COMPOSITE)
        SetItem(data.fileId, data.dye, data.flags, data.modelByte);
    else
        CIComposite::AttachSlot(itemSlot);
    // Has to follow the step that showed the whole head, or the face would come back.
    if (itemSlot == SLOT_COSTUME_HEAD && IsFaceHidingHeadgear(data.fileId))
        SetVisibility(0, 1, 0, 1);
}

// For a composite item SetItem is called again with the same id, which comes down to a repaint in
// the new colour; linked items go to the base class.
void CICompositePlayer::RefreshSlot(uint32_t slot) {
    const ItemData& data = GetSlotItemData(slot);
    if (data.fileId && (data.flags & ITEM_FLAG_COMPOSITE))
        SetItem(data.fileId, data.dye, data.flags, data.modelByte);
    else
        CIComposite::RefreshSlot(slot);
}

void CICompositePlayer::RemoveItem(uint32_t slot) {
    // These still describe the costumes being worn, because SetSlotItem calls this before it
    // clears or replaces the slot's data.
    const CompositeId body = GetSlotItemData(SLOT_COSTUME_BODY).fileId;
    const CompositeId head = GetSlotItemData(SLOT_COSTUME_HEAD).fileId;
    if (slot == SLOT_COSTUME_BODY) {
        // Brings the head back if this costume had hidden it. The headgear test comes second, so
        // that a face hidden by slot 8 stays hidden.
        if (body == COSTUME_HIDES_HEAD)
            SetVisibility(HEAD_COMPONENTS, 0, HEAD_COMPONENTS, 0);
        if (IsFaceHidingHeadgear(head))
            SetVisibility(0, 1, 0, 1);
        return;
    }
    if (slot == SLOT_COSTUME_HEAD) {
        // The same the other way round: the face comes back, unless the body costume still hides
        // the whole head.
        if (IsFaceHidingHeadgear(head))
            SetVisibility(1, 0, 1, 0);
        if (body == COSTUME_HIDES_HEAD)
            SetVisibility(0, HEAD_COMPONENTS, 0, HEAD_COMPONENTS);
        return;
    }
    const ItemData& data = GetSlotItemData(slot);
    if (!(data.flags & ITEM_FLAG_COMPOSITE)) {
        CIComposite::RemoveItem(slot);
        return;
    }
    const CompositeEntry* entry = KnownEntry(data.fileId);
    if (!entry)
        return;  // refused when it was set
    const uint32_t component = ComponentOf(entry);
    if (component >= COMPONENT_NONE) {
        LogMsg(LOG_ERROR, "CICompositePlayer::RemoveItem(): Undefined component for composite item %u.",
               data.fileId);
        return;
    }
    ClearItem(component);
    // The headgear and the hair's item part come and go together.
    if (component == COMPONENT_HAIR)
        ClearItem(COMPONENT_HEAD);
    else if (component == COMPONENT_HEAD)
        ClearItem(COMPONENT_HAIR);
    // Queued once here for the one or two ClearItem calls above.
    Queue();
}

uint32_t CICompositePlayer::GetItemClassFlags(uint32_t slot) {
    const ItemData& data = GetSlotItemData(slot);
    if (!data.fileId)
        return 0;
    if (!(data.flags & ITEM_FLAG_COMPOSITE))
        return CIComposite::GetItemClassFlags(slot);
    const CompositeEntry* entry = KnownEntry(data.fileId);
    if (!entry)
        return 0;
    const uint32_t component = ComponentOf(entry);
    if (component == COMPONENT_NONE) {
        LogMsg(LOG_ERROR,
               "CICompositePlayer::GetItemClassFlags(): Undefined component for composite item %u.",
               data.fileId);
        return 0;
    }
    if (!(component < COMPOSITE_COMPONENTS))
        AssertFailed("component < arrsize(m_componentClassIndex)", __FILE__, __LINE__);
    // The index is the item's place in the file list of the last Update, and m_componentClassFlags
    // was handed to the model along with that list. Before an Update has placed a new item, the
    // answer is still the old one.
    const uint8_t index = m_componentClassIndex[component];
    return index == CLASS_INDEX_NONE ? 0 : m_componentClassFlags[index];
}

uint32_t CICompositePlayer::AcceptLinkModel(HModel model) {
    // With the flag set, a model that is not loaded yet is refused. Update has cleared the dirty
    // bit by then, so the item is linked when its slot is next marked.
    return (m_flags & COMPOSITE_CREATE_LOADED_LINKS) ? ModelIsLoaded(model) : 1;
}

// Paints the tabard straight into the model's texture and then shows the emblem part. Both the
// emblem list and the texture are checked first, so a failure changes nothing.
void CICompositePlayer::SetEmblem(uint32_t teamColorId, const CompositeTabard* tabard) {
    uint32_t count = 0;
    const uint16_t* emblems = List(LIST_EMBLEM, m_race, m_profession, &count);
    if (!count) {
        LogMsg(LOG_ERROR, "Composite: no emblems found for profession %u", m_profession);
        return;
    }
    HGrTexture texture = nullptr;
    ModelGetTexture(m_model, 2, &texture, nullptr);
    if (!texture) {
        LogMsg(LOG_ERROR, "Composite: emblem texture not found in model for profession %u", m_profession);
        return;
    }
    CompositePaintTabard(texture, m_resolution, teamColorId, tabard);
    GrTextureClose(texture);
    if (teamColorId) {
        uint32_t color = 0;
        ConstColorGetPrimary(&color, teamColorId);
        // Splits 0xRRGGBB into values from 0 to 1: 0xFF8000 gives 1.0, 0.502 and 0.0.
        const float value[4] = {float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                                float(color & 0xFF) / 255.0f, 0.0f};
        ModelSetMaterialParam(m_model, 3, value);
    }
    CompositeComponent& emblem = m_componentBase[COMPONENT_EMBLEM];
    // Compared before Set overwrites the id. Repainting an emblem that is already worn needs no
    // new geometry.
    if (emblem.m_id != emblems[0])
        m_geomDirty |= 1u << COMPONENT_EMBLEM;
    emblem.Set(emblems[0], m_sex, m_resolution, nullptr);
    m_texDirty |= 1u << COMPONENT_EMBLEM;
    Queue();
}

// Links the base class's items, retries parts whose files were pending, then rebuilds the geometry
// list and paints. Returns 0 while a part is pending, which keeps the composite in the queue.
uint32_t CICompositePlayer::Update() {
    // Face, headgear and hair are painted as a group: one dirty bit such as 0x4 becomes 0x7.
    if (m_texDirty & HEAD_COMPONENTS)
        m_texDirty |= HEAD_COMPONENTS;
    if (!CIComposite::Update())
        AssertFailed("rv", __FILE__, __LINE__);
    for (uint32_t i = 0; i < COMPOSITE_COMPONENTS; ++i) {
        if (!(m_pending & (1u << i)))
            continue;
        uint32_t base = 0, item = 0;
        m_componentBase[i].ReloadPending(&base);
        m_componentItem[i].ReloadPending(&item);
        // Base and item must both be complete before the bit is dropped. The component is then
        // marked dirty so that the newly loaded part gets shown in this same pass.
        if (!base && !item) {
            m_pending &= ~(1u << i);
            m_geomDirty |= 1u << i;
            m_texDirty |= 1u << i;
        }
    }
    if (!m_geomDirty && !m_texDirty)
        return m_pending ? 0 : 1;

    uint32_t files[MAX_GEOMETRIES];
    uint32_t count = 0;
    // Filled anew with the list, because an index is only right for the files collected in this
    // pass.
    std::fill(std::begin(m_componentClassIndex), std::end(m_componentClassIndex), CLASS_INDEX_NONE);
    for (uint32_t i = 0; i < COMPOSITE_COMPONENTS; ++i) {
        const CompositeComponent& base = m_componentBase[i];
        const CompositeComponent& item = m_componentItem[i];
        const bool baseOn = (m_baseVisible & (1u << i)) && base.m_id;
        const bool itemOn = (m_itemVisible & (1u << i)) && item.m_id;
        const bool paint = (m_texDirty & (1u << i)) != 0;
        uint32_t itemOverlay = 0, itemGeometry = 0;
        if (itemOn)
            itemGeometry = item.GetGeometry(&itemOverlay);
        if (baseOn) {
            uint32_t overlay = 0;
            const uint32_t geometry = base.GetGeometry(&overlay);
            // A solid item part takes the base part's place; an overlay is worn over it.
            if (geometry && !(itemOn && itemGeometry && !itemOverlay))
                files[count++] = geometry;
            if (paint)
                base.Paint(m_model, m_profession, m_sex, i, m_resolution);
        }
        if (itemOn) {
            if (itemGeometry) {
                // Taken before count goes up, so it is the position of this item's own file.
                m_componentClassIndex[i] = uint8_t(count);
                files[count++] = itemGeometry;
            }
            if (paint)
                item.Paint(m_model, m_profession, m_sex, i, m_resolution);
        }
    }
    // The list is built on a texture change too, but it goes to the model only when the geometry
    // is dirty. An empty list is not sent, and the model keeps the files it has.
    if (count && m_geomDirty && !ModelTakesGeometryFiles(m_model)) {
        // A skeleton file that keeps its own geometry: the player is shown with it.
        LogMsg(LOG_ERROR, "Composite: the skeleton of profession %u takes no geometry files", m_profession);
    } else if (count && m_geomDirty) {
        ModelSetGeometryFileIds(m_model, count, files, m_componentClassFlags);
        std::copy(files, files + count, m_geometryFiles);
        m_geometryCount = count;
    }
    // Cleared even when the skeleton refused the files, so the refusal is not logged again until
    // something changes.
    m_geomDirty = m_texDirty = 0;
    return m_pending ? 0 : 1;
}

// ---- Item composites ----

uint32_t CompositeItemGeometry(CompositeId id, CIComposite* composite) {
    const CompositeEntry* entry = KnownEntry(id);
    if (!entry) {
        LogMsg(LOG_ERROR,
               "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not in the catalogue.", id);
        return 0;
    }
    if (KindOf(entry) < COMPOSITE_KIND_ITEM) {
        LogMsg(LOG_ERROR, "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not an item.", id);
        return 0;
    }
    // A file that serves both sexes wins over the separate ones.
    if (entry->file[COMPOSITE_FILE_MODEL])
        return entry->file[COMPOSITE_FILE_MODEL];
    // The cast gives null for a null pointer as well as for a monster, and both then get the file
    // for sex 0.
    const auto* player = dynamic_cast<CICompositePlayer*>(composite);
    const uint32_t geometry = entry->file[player && player->m_sex == 1 ? COMPOSITE_FILE_SEX1_BASE : 0];
    if (!geometry)
        LogMsg(LOG_ERROR,
               "CICompositePlayer::GetCompositeGeometry(): Composite id %u does not have a geometry file.",
               id);
    return geometry;
}

// ---- Operations ----

HComposite CompositeCreatePlayer(uint32_t createFlags, uint32_t resolution, uint32_t appearance,
                                 const Vec3& position, HModel* model, float* scale) {
    uint32_t race = Field(appearance, 4), sex = Field(appearance, 6), profession = Field(appearance, 3);
    // The word comes from the server: values past the known ones start the search at the first.
    if (race >= CHAR_APPEARANCE_RACES || profession >= CHAR_PROFESSIONS) {
        LogMsg(LOG_ERROR, "Composite: appearance 0x%08x names race %u, profession %u: not known", appearance,
               race, profession);
        race = race < CHAR_APPEARANCE_RACES ? race : 0;
        profession = profession < CHAR_PROFESSIONS ? profession : 0;
    }
    // The search below ends when it is back at these values, so they have to be in range, or it
    // would not meet them again.
    const uint32_t startRace = race, startSex = sex, startProfession = profession;
    bool log = true;
    // Race turns fastest, then sex, then profession: starting from race 1, the races up to the
    // last and then 0 are tried before the sex is switched. Just the first, requested combination
    // is logged in detail.
    while (!CompositeCheckAssets(createFlags, race, sex, profession, log)) {
        log = false;
        race = (race + 1) % CHAR_APPEARANCE_RACES;
        if (race != startRace)
            continue;
        sex = 1 - sex;
        if (sex != startSex)
            continue;
        profession = (profession + 1) % CHAR_PROFESSIONS;
        // The catalogue is served: one that lists no player assets at all leaves the player unshown.
        if (profession == startProfession) {
            LogMsg(LOG_ERROR, "Failed to find any composite assets: appearance 0x%08x is not shown",
                   appearance);
            if (model)
                *model = nullptr;
            return nullptr;
        }
    }
    if (race != startRace || sex != startSex || profession != startProfession)
        LogMsg(LOG_PERF, "Composite: %s [race %u, sex %u, profession %u]", "Substituting", race, sex,
               profession);
    // Race, sex and profession are set from the search and may differ from those named in the
    // appearance word, which is kept as it came. The later steps read these members and not the
    // word.
    auto* c = new CICompositePlayer(createFlags, resolution, appearance);
    c->m_race = race;
    c->m_sex = sex;
    c->m_profession = profession;
    std::fill(std::begin(c->m_componentClassIndex), std::end(c->m_componentClassIndex), 0);

    // Not 0 here, since CompositeCheckAssets has tested the same list with the same flags.
    const uint32_t skeleton =
        FirstGeometry((createFlags & COMPOSITE_CREATE_SKELETON2) + LIST_SKELETON, race, profession, sex);
    c->m_model = CompositeCreateSkeletonModel(skeleton, resolution, position,
                                              (createFlags & COMPOSITE_CREATE_OWN) ? 0x110 : 0x100);
    const float value = c->GetScale();
    ModelSetScale(c->m_model, value);
    if (scale)
        *scale = value;
    c->SetupBaseComponents();
    // The model is still a bare skeleton; the first Update gives it geometry and textures.
    c->Queue();
    if (model)
        *model = CompositeGetModelHandle(c);
    return CompositeMakeHandle(c);
}

uint32_t CompositeSetAppearance(HComposite composite, uint32_t appearance, float* scale) {
    CICompositePlayer* c = PlayerOf(composite);
    return c ? c->SetAppearance(appearance, scale) : 0;
}

void CompositeSetComposite(HComposite composite, CompositeId id, uint32_t dye, uint32_t dyeExtra) {
    if (!id) {
        LogMsg(LOG_ERROR, "Composite item 0 asked for: nothing shown");
        return;
    }
    // The extra value serves as the switch too: 0 means undyed, and no dye flag is passed.
    if (CICompositePlayer* c = PlayerOf(composite))
        c->SetItem(id, dye, dyeExtra ? COMPOSITE_ITEM_DYED : 0, dyeExtra);
}

void CompositeClearItems(HComposite composite) {
    if (CICompositePlayer* c = PlayerOf(composite))
        c->ClearItems();
}

void CompositeSetVisibility(HComposite composite, uint32_t showBase, uint32_t hideBase, uint32_t showItem,
                            uint32_t hideItem) {
    if (CICompositePlayer* c = PlayerOf(composite))
        c->SetVisibility(showBase, hideBase, showItem, hideItem);
}

void CompositeSetTabard(HComposite composite, const CompositeTabard* tabard, uint32_t teamColorId) {
    if (CICompositePlayer* c = PlayerOf(composite))
        c->SetEmblem(teamColorId, tabard);
}

void CompositeSetTeamColor(HComposite composite, uint32_t teamColorId) {
    // SetEmblem takes 0 as no team colour and would leave the material as it is.
    if (!teamColorId)
        AssertFailed("teamColorId", __FILE__, __LINE__);
    if (CICompositePlayer* c = PlayerOf(composite))
        c->SetEmblem(teamColorId, nullptr);
}

void CompositeClearEmblem(HComposite composite) {
    if (CICompositePlayer* c = PlayerOf(composite))
        c->ClearEmblem();
}

uint32_t CompositeGetSummary(HComposite composite, CompositeSummary* summary) {
    if (!summary)
        AssertFailed("summary", __FILE__, __LINE__);
    *summary = {};
    // Unlike PlayerOf, this answers 0 when there is no controlled player, with the summary already
    // zeroed.
    CIComposite* c = composite ? CompositeFromHandle(composite) : CompositeGetCurrent();
    auto* player = dynamic_cast<CICompositePlayer*>(c);
    if (!player)
        return 0;
    summary->appearance = player->m_appearance;
    for (uint32_t slot : s_summarySlots) {
        const ItemData& data = player->GetSlotItemData(slot);
        if (!data.fileId || !(data.flags & ITEM_FLAG_COMPOSITE))
            continue;
        const uint32_t n = summary->count++;
        summary->id[n] = data.fileId;
        summary->dyeColor[n] = data.dye;
        // An undyed item keeps the 0 from the clearing above, so a dyed one whose extra byte is 0
        // is given the default to tell them apart.
        if (data.flags & COMPOSITE_ITEM_DYED)
            summary->dyeExtra[n] = data.modelByte ? data.modelByte : COMPOSITE_DYE_EXTRA_DEFAULT;
    }
    return 1;
}

// The array must have room for one id per component, as no size is passed.
uint32_t CompositeGetItems(HComposite composite, CompositeId* ids) {
    const CICompositePlayer* c = PlayerOf(composite);
    if (!c)
        return 0;
    uint32_t count = 0;
    for (const CompositeComponent& item : c->m_componentItem)
        if (item.m_id)
            ids[count++] = item.m_id;
    return count;
}

uint32_t CompositeGetGeometry(CompositeId id) {
    // The controlled player decides the sex of the file; without one it is sex 0.
    return CompositeItemGeometry(id, CompositeGetCurrent());
}

// Makes an item as a model of its own, not worn by anybody. It takes the item's own model file if
// there is one, and otherwise puts the item's geometry on a fitting skeleton and paints it.
HModel CompositeCreateItemModel(HComposite composite, uint32_t itemId, const Vec3& position) {
    if (!itemId)
        AssertFailed("itemId", __FILE__, __LINE__);
    const ItemData data = *CompositeClientItemData(itemId);
    if (!(data.flags & ITEM_FLAG_COMPOSITE))
        AssertFailed("data.flags & ITEM_FLAG_COMPOSITE", __FILE__, __LINE__);
    const CompositeId id = data.fileId;
    const Vec3 origin{0, 0, 0};
    const CompositeEntry* entry = KnownEntry(id);
    if (!entry) {
        LogMsg(LOG_ERROR, "CICompositePlayer::CreateItemModel(): Composite id %u is not in the catalogue.",
               id);
        return ModelCreate(u"", origin);
    }
    if (KindOf(entry) < COMPOSITE_KIND_ITEM) {
        LogMsg(LOG_ERROR, "CICompositePlayer::CreateItemModel(): Composite id %u is not an item.", id);
        return ModelCreate(u"", origin);
    }
    if (const uint32_t file = entry->file[COMPOSITE_FILE_MODEL]) {
        char16_t path[260];
        CompositeMakeFilePath(file, path, 260);
        return ModelCreate(path, origin);
    }
    const auto* player =
        composite ? dynamic_cast<CICompositePlayer*>(CompositeFromHandle(composite)) : nullptr;
    uint32_t sex = player ? player->m_sex : 0;
    uint32_t geometry = entry->file[SexBase(sex)];
    if (!geometry) {
        // sex changes along with the file, so that the skeleton and the paint below match the
        // geometry that was found.
        sex = 1 - sex;
        geometry = entry->file[SexBase(sex)];
    }
    if (!geometry) {
        LogMsg(LOG_ERROR, "CICompositePlayer::CreateItemModel(): No geometry defined for composite id %u.",
               id);
        return ModelCreate(u"", origin);
    }
    const uint32_t profession = ProfessionOf(entry);
    // Chapters count from 1 and races from 0, so chapter 3 gives race 2. A result of 0 and an
    // unknown profession both fall back on race 0.
    const uint32_t chapter = profession < CHAR_PROFESSIONS ? ConstCharGetProfessionChapter(profession) : 0;
    const uint32_t race = chapter ? chapter - 1 : 0;
    const uint32_t skeleton = FirstGeometry(LIST_SKELETON, race, profession, sex);
    if (!skeleton) {
        LogMsg(LOG_ERROR, "Composite: Failed to find skeleton for composite item %u", id);
        return ModelCreate(u"", origin);
    }
    HModel model = CompositeCreateSkeletonModel(skeleton, 1, position, 1);
    ModelSetGeometryFileIds(model, 1, &geometry, nullptr);
    const uint32_t component = ComponentOf(entry);
    if (component < COMPOSITE_COMPONENTS) {
        // A temporary part that exists to paint the texture. Its resolution, 1, matches the
        // skeleton made above, and it is cleared once the paint is on the model.
        CompositeComponent part;
        part.Set(id, sex, 1, nullptr);
        if (!ConstItemColorIsIdentity(data.dye, data.flags)) {
            ConstColor c;
            ConstItemColorUnpack(data.dye, data.flags, data.modelByte, &c);
            part.SetDye(c.f0, c.f1, c.f2, c.f3, c.f4);
        }
        part.Paint(model, profession, sex, component, 1);
        part.Clear();
    }
    return model;
}
