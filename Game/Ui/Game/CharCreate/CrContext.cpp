/*
 * Holds the choices made while creating a character and tells the interface about changes by
 * broadcast. An appearance word is kept for each race, sex and profession, so switching between
 * them brings back earlier choices. Profession and dye changes go out as requests, one at a time;
 * those that come too soon are parked and sent later by Tick. The profession confirmation and the
 * item notices end a request and let the next one go. Changes that bear on whether Create is
 * allowed take CanCreate before and compare it afterwards through CanCreateFrom.
 */
#include "Game/Ui/Game/CharCreate/CrContext.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Time.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/UiIcon.h"

namespace CrContextDetail {

// Equip slot of the item client that each colour slot dyes.
constexpr uint32_t EQUIP_SLOT_OF[EQUIPMENT_SLOTS] = {
    4, 2, 3, 6, 5, 0, 1, CR_EQUIP_SLOT_NONE, CR_EQUIP_SLOT_NONE};
// Indexed by profession; entry 0 stands for none. The upper keys exceed the signed range and turn
// negative when StartMusic casts them.
constexpr uint32_t MUSIC_KEYS[CR_PROFESSIONS] = {0,          0xbd8403a2, 0xbfc032e8, 0x84342cb6,
                                                 0x4362d1c8, 0xc7b94686, 0x57339eec, 0xa068cdb1,
                                                 0xd22a5138, 0xbd6a64dc, 0xbec4444d};
// Flag preferences the creation screen sets for itself.
constexpr uint32_t PREF_FLAG_13 = 13, PREF_FLAG_PVP = 14, PREF_FLAG_15 = 15, PREF_FLAG_16 = 16;
constexpr uint32_t COMPOSITE_FACE_MALE = 11, COMPOSITE_FACE_FEMALE = 10;
constexpr uint32_t COMPOSITE_HAIR_MALE = 13, COMPOSITE_HAIR_FEMALE = 12;

// While this is null, StartMusic goes to the sound engine.
CrMusicProc s_crMusicProc;

uint32_t ListCount(uint32_t type, uint32_t race, uint32_t profession) {
    uint32_t count = 0;
    CompositeGetList(type, race, profession, &count);
    return count;
}

// The value is carried in the pointer itself, so receivers must cast it and not read through it.
// The equip slot message is different: it sends the address of a slot.
void Broadcast(uint32_t msg, uintptr_t value = 0) {
    FrameBroadcastMsg(msg, reinterpret_cast<const void*>(value), nullptr);
}

const uint8_t* Colors(uint32_t property, uint32_t race, uint32_t sex, uint32_t profession, uint32_t* count) {
    *count = 0;
    return property == CHAR_APPEARANCE_HAIR_COLOR ? ConstColorHairGet(race, sex, profession, count)
                                                  : ConstColorSkinGet(race, sex, profession, count);
}

// Setting all ones yields the field's own mask, which clears the old value before the new one is
// merged in. For a field in bits 4 to 7, word 0x35 with value 2 becomes 0x05 and then 0x25.
uint32_t PutProperty(uint32_t word, uint32_t property, uint32_t value) {
    const uint32_t cleared = CharCliAppearanceSet(property, 0xFFFFFFFF);
    return (word & ~cleared) | CharCliAppearanceSet(property, value);
}

// The dye table is read until its first 0, so 0 marks the end and cannot be a dye.
uint32_t DyeCount() {
    uint32_t count = 0;
    while (ConstItemColorGetCreateDye(count))
        ++count;
    return count;
}

}  // namespace CrContextDetail

using namespace CrContextDetail;

// Faces and hair styles are counted from the composite lists, colours from the constant tables.
// Properties without a list of choices, such as height, give 0.
uint32_t AppearanceValueCount(uint32_t property, uint32_t race, uint32_t sex, uint32_t profession) {
    uint32_t count = 0;
    switch (property) {
        case CHAR_APPEARANCE_FACE:
            return ListCount(sex == 0 ? COMPOSITE_FACE_MALE : COMPOSITE_FACE_FEMALE, race, profession);
        case CHAR_APPEARANCE_HAIR_STYLE:
            return ListCount(sex == 0 ? COMPOSITE_HAIR_MALE : COMPOSITE_HAIR_FEMALE, race, profession);
        case CHAR_APPEARANCE_HAIR_COLOR:
        case CHAR_APPEARANCE_SKIN_COLOR:
            Colors(property, race, sex, profession, &count);
            return count;
        default:
            return 0;
    }
}

// Turns a choice's position in a picker into the number stored in the word.
// AppearanceIndexFromValue goes the other way, so a change to one needs the matching change in the
// other.
uint32_t AppearanceValueFromIndex(uint32_t property, uint32_t index, uint32_t race, uint32_t sex,
                                  uint32_t profession) {
    // A word without a known profession (none drawn from the served catalogue) has no table rows.
    if (race == 0 || profession == 0 || profession >= CR_PROFESSIONS)
        return index;
    switch (property) {
        case CHAR_APPEARANCE_HAIR_STYLE:
            return ConstCharGetAppearanceDefault(index, race, profession, sex);
        case CHAR_APPEARANCE_FACE:
            // Face numbers run on from race to race. With 5 faces for race 0 and 4 for race 1,
            // index 2 becomes 7 for race 1 and 11 for race 2.
            return index + ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 0, profession, sex) +
                   (race == 2 ? ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 1, profession, sex) : 0);
        case CHAR_APPEARANCE_HAIR_COLOR:
            return ConstCharGetHairColorValue(index, race, profession);
        case CHAR_APPEARANCE_SKIN_COLOR:
            return ConstCharGetSkinColorValue(index, race, profession);
        default:
            return index;
    }
}

// A value that no row matches comes back unchanged, so the result is not sure to be a valid index.
uint32_t AppearanceIndexFromValue(uint32_t property, uint32_t value, uint32_t race, uint32_t sex,
                                  uint32_t profession) {
    if (race == 0 || profession == 0 || profession >= CR_PROFESSIONS)
        return value;
    switch (property) {
        case CHAR_APPEARANCE_HAIR_STYLE: {
            const uint32_t n = ConstCharGetAppearanceCount(CHAR_APPEARANCE_HAIR_STYLE, race, profession, sex);
            // Searches by value, and the first match wins when two rows hold the same style.
            for (uint32_t i = 0; i < n; ++i)
                if (ConstCharGetAppearanceDefault(i, race, profession, sex) == value)
                    return i;
            return value;
        }
        case CHAR_APPEARANCE_FACE: {
            const uint32_t b = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 0, profession, sex);
            const uint32_t c = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 1, profession, sex);
            const uint32_t d = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 2, profession, sex);
            // The range that holds the value tells how much to subtract, whatever race was passed.
            // With counts of 5 and 4, value 7 gives 2, and value 11 also gives 2.
            if (value < b)
                return value;
            if (value < b + c)
                return value - b;
            if (value < b + c + d)
                return value - b - c;
            return value;
        }
        case CHAR_APPEARANCE_HAIR_COLOR:
        case CHAR_APPEARANCE_SKIN_COLOR: {
            const uint32_t n = ConstCharGetAppearanceCount(property, race, profession, sex);
            for (uint32_t i = 0; i < n; ++i)
                if (AppearanceValueFromIndex(property, i, race, sex, profession) == value)
                    return i;
            return value;
        }
        default:
            return value;
    }
}

void CrContextSetMusicProc(CrMusicProc proc) {
    s_crMusicProc = proc;
}

uint32_t CrContext::MusicKey(uint32_t profession) {
    return profession >= 1 && profession < CR_PROFESSIONS ? MUSIC_KEYS[profession] : 0;
}

// Draws a choice for each property and packs them into one word with the race, profession and sex.
// Returns 0 when there is nothing to draw from for a face, hair style or colour.
uint32_t CrContext::RandomAppearance(uint32_t race, uint32_t profession, uint32_t sex) {
    const uint32_t faces = AppearanceValueCount(CHAR_APPEARANCE_FACE, race, sex, profession);
    const uint32_t styles = AppearanceValueCount(CHAR_APPEARANCE_HAIR_STYLE, race, sex, profession);
    uint32_t hairCount, skinCount;
    Colors(CHAR_APPEARANCE_HAIR_COLOR, race, sex, profession, &hairCount);
    Colors(CHAR_APPEARANCE_SKIN_COLOR, race, sex, profession, &skinCount);
    // Collects the indices of colours whose flags have bit 0 set; once 32 are found, later ones
    // are left out of the draw.
    uint32_t hair[32], skin[32];
    uint32_t hairN = 0, skinN = 0;
    for (uint32_t i = 0; i < hairCount && hairN < 32; ++i)
        if (*ConstColorHairGetFlags(i) & 1)
            hair[hairN++] = i;
    for (uint32_t i = 0; i < skinCount && skinN < 32; ++i)
        if (*ConstColorSkinGetFlags(i) & 1)
            skin[skinN++] = i;
    // Must stand before the draws, since each count is a divisor below.
    if (!faces || !styles || !hairN || !skinN)
        return 0;
    const uint32_t face = RandomUnsigned() % faces;
    const uint32_t style = RandomUnsigned() % styles;
    const uint32_t hairColor = hair[RandomUnsigned() % hairN];
    const uint32_t skinColor = skin[RandomUnsigned() % skinN];
    // Gives -8 to 7, and the mask below stores the low four bits: a draw of 3 becomes -5, stored
    // as 11.
    const int32_t height = int32_t(RandomUnsigned() & 15) - 8;
    return CharCliAppearanceSet(CHAR_APPEARANCE_FACE,
                                AppearanceValueFromIndex(CHAR_APPEARANCE_FACE, face, race, sex, profession)) |
           CharCliAppearanceSet(
               CHAR_APPEARANCE_HAIR_STYLE,
               AppearanceValueFromIndex(CHAR_APPEARANCE_HAIR_STYLE, style, race, sex, profession)) |
           CharCliAppearanceSet(
               CHAR_APPEARANCE_HAIR_COLOR,
               AppearanceValueFromIndex(CHAR_APPEARANCE_HAIR_COLOR, hairColor, race, sex, profession)) |
           CharCliAppearanceSet(
               CHAR_APPEARANCE_SKIN_COLOR,
               AppearanceValueFromIndex(CHAR_APPEARANCE_SKIN_COLOR, skinColor, race, sex, profession)) |
           CharCliAppearanceSet(CHAR_APPEARANCE_HEIGHT, uint32_t(height) & 0xF) |
           CharCliAppearanceSet(CHAR_APPEARANCE_RACE, race) |
           CharCliAppearanceSet(CHAR_APPEARANCE_PROFESSION, profession) |
           CharCliAppearanceSet(CHAR_APPEARANCE_SEX, sex);
}

CrContext::CrContext(HFrame sceneFrame) : m_sceneFrame(sceneFrame) {
    PrefSetFlag(PREF_FLAG_13, true);
    PrefSetFlag(PREF_FLAG_15, false);
    PrefSetFlag(PREF_FLAG_16, false);
    m_sex = RandomUnsigned() & 1;
    TextSetPlayerSex(m_sex);
    // Fills every combination up front, so a later change of race, sex or profession finds a word
    // ready. Profession 0 is included and keeps plain indices as values.
    for (uint32_t race = 0; race < CR_RACES; ++race)
        for (uint32_t sex = 0; sex < CR_SEXES; ++sex)
            for (uint32_t profession = 0; profession < CR_PROFESSIONS; ++profession)
                m_appearance[race][sex][profession] = RandomAppearance(race, profession, sex);
    const uint32_t dyes = DyeCount();
    // One dye is drawn for all slots together; an empty dye table gives 0 and avoids a division by
    // zero.
    const uint32_t dye = dyes ? ConstItemColorGetCreateDye(RandomUnsigned() % dyes) : 0;
    for (uint32_t& colour : m_colour)
        colour = dye;
}

uint32_t CrContext::GetAppearanceForSex(uint32_t sex) const {
    if (sex >= CR_SEXES)
        AssertFailed("sex < CR_SEXES", __FILE__, __LINE__);
    return m_appearance[m_race][sex][m_profession];
}

// Returns the stored value, not a picker position; AppearanceIndexFromValue converts it.
uint32_t CrContext::GetProperty(uint32_t property) const {
    if (property >= CHAR_APPEARANCES)
        AssertFailed("property < CHAR_APPEARANCES", __FILE__, __LINE__);
    return CharCliAppearanceGet(property, GetAppearance());
}

uint32_t CrContext::GetColour(uint32_t slot) const {
    if (slot >= EQUIPMENT_SLOTS)
        AssertFailed("slot < EQUIPMENT_SLOTS", __FILE__, __LINE__);
    return m_colour[slot];
}

// Busy covers both a dye still waiting to be sent and one sent whose item has not been reported
// back.
bool CrContext::IsColourBusy(uint32_t slot) const {
    if (slot >= EQUIPMENT_SLOTS)
        AssertFailed("slot < EQUIPMENT_SLOTS", __FILE__, __LINE__);
    return ((m_colourQueued | m_colourPending) & (1u << slot)) != 0;
}

// A dye that has been sent needs no test of its own here, because sending it also sets
// m_netRequestPending.
bool CrContext::CanCreate() const {
    return m_nameValid && !m_netRequestPending && !m_colourQueued &&
           m_pendingProfession == CR_PROFESSION_NONE;
}

// Callers take CanCreate() before their change and pass it in, so a message goes out only when the
// answer differs. During a batch the inner calls stay silent and the outer one reports the net
// result.
void CrContext::CanCreateFrom(bool before) {
    if (!m_batching && before != CanCreate())
        Broadcast(CR_MSG_CAN_CREATE_CHANGED);
}

void CrContext::SetPvp() {
    // Drops the creation options before setting the PvP bit. The options are written directly, so
    // this sends no options message; a state message follows if the screen was elsewhere.
    m_options = (m_options & ~CR_OPTIONS_CREATION) | CR_OPTION_PVP;
    PrefSetFlag(PREF_FLAG_PVP, true);
    if (m_state != CR_STATE_CHAPTER_SELECTION) {
        m_state = CR_STATE_CHAPTER_SELECTION;
        Broadcast(CR_MSG_STATE_CHANGED);
    }
}

void CrContext::SetPve() {
    m_options &= ~CR_OPTION_PVP;
    PrefSetFlag(PREF_FLAG_PVP, false);
    if (m_state != CR_STATE_CHAPTER_SELECTION) {
        m_state = CR_STATE_CHAPTER_SELECTION;
        Broadcast(CR_MSG_STATE_CHANGED);
    }
}

// Chapter 0 marks a profession open to every chapter; others need their own chapter to be the
// chosen one.
bool CrContext::IsProfessionAllowed(uint32_t profession) const {
    const uint32_t chapter = ConstCharGetProfessionChapter(profession);
    return chapter == 0 || chapter == m_chapter;
}

void CrContext::SetChapter(uint32_t chapter) {
    if (chapter == CHAPTER_4)
        AssertFailed("chapter != CHAPTER_4", __FILE__, __LINE__);
    if (chapter > CR_RACES)
        AssertFailed("chapter <= 3", __FILE__, __LINE__);
    m_chapter = chapter;
    if (chapter) {
        // Chapters 1 to 3 are races 0 to 2. The race is changed before the word is written because
        // it takes part in selecting the current word.
        m_race = chapter - 1;
        Word() = PutProperty(Word(), CHAR_APPEARANCE_RACE, m_race);
        // The current profession is kept only if it is tied to exactly this chapter. Otherwise,
        // also for one whose own chapter is 0, the choice falls to profession 1.
        const uint32_t profession = ConstCharGetProfessionChapter(m_profession) == chapter ? m_profession : 1;
        if (m_finished || m_netRequestPending) {
            const bool before = CanCreate();
            m_pendingProfession = profession;
            m_professionTime = TimeGetMs();
            CanCreateFrom(before);
        } else {
            ApplyProfession(profession);
        }
    } else {
        // With no chapter chosen, a parked profession is dropped so that Tick does not apply it.
        const bool before = CanCreate();
        m_pendingProfession = CR_PROFESSION_NONE;
        CanCreateFrom(before);
    }
    Broadcast(CR_MSG_CHAPTER_CHANGED, chapter);
}

void CrContext::RequestProfession(uint32_t profession) {
    // Parks the choice while a request is out or the last one was too recent. Each new choice
    // replaces the parked one and restarts the quiet time, so fast clicking ends in a single
    // request for the last choice.
    if (m_finished || m_netRequestPending || TimeGetMs() - m_professionTime < CR_PROFESSION_QUIET_MS) {
        const bool before = CanCreate();
        m_pendingProfession = profession;
        m_professionTime = TimeGetMs();
        CanCreateFrom(before);
        return;
    }
    ApplyProfession(profession);
}

// Sends the request but leaves m_profession as it is; that changes when SetProfessionFromServer
// confirms it. No other request may be out, or SetNetRequestPending asserts.
void CrContext::ApplyProfession(uint32_t profession) {
    const bool before = CanCreate();
    // Clearing the parked profession could allow Create for an instant before the pending request
    // forbids it again. The batch hides that step from listeners.
    m_batching = true;
    m_pendingProfession = CR_PROFESSION_NONE;
    m_professionTime = TimeGetMs();
    SetNetRequestPending();
    m_batching = false;
    CanCreateFrom(before);
    CharCliSetPreview(IsPvp() ? 0 : m_chapter, profession);
    // The chosen dyes are applied again after the preview is set for the new profession. They are
    // not marked as pending colours.
    for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
        if (EQUIP_SLOT_OF[slot] != CR_EQUIP_SLOT_NONE)
            ItemCliSetSlotColor(EQUIP_SLOT_OF[slot], m_colour[slot]);
}

void CrContext::SetProfessionFromServer(uint32_t profession) {
    if (profession < 1 || profession >= CR_PROFESSIONS) {
        // The profession indexes the appearance words and the music keys: keep the one we have.
        LogMsg(LOG_ERROR, "CrContext: the server confirmed profession %u, outside 1..10; kept %u", profession,
               m_profession);
        // The request is over even though its answer was unusable; left pending, it would block
        // Tick and Create.
        ClearNetRequest();
        return;
    }
    // Stored before the broadcasts, so that listeners who ask the context already see the new
    // profession and its word.
    m_profession = profession;
    Broadcast(CR_MSG_PROFESSION_CHANGED);
    Broadcast(CR_MSG_APPEARANCE_CHANGED, CHAR_APPEARANCE_PROFESSION);
    ClearNetRequest();
    if (m_state == CR_STATE_PROFESSION)
        StartMusic();
}

void CrContext::StartMusic() {
    const int32_t key = int32_t(MusicKey(m_profession));
    if (s_crMusicProc)
        s_crMusicProc(CR_MUSIC_MODE_PROFESSION, key);
    else
        SndSetMusicMode(CR_MUSIC_MODE_PROFESSION, key);
}

void CrContext::SetState(uint32_t state) {
    if (state >= CREATE_STATES)
        AssertFailed("state < CREATE_STATES", __FILE__, __LINE__);
    // Setting the same state again sends nothing and does not restart the music.
    if (state == m_state)
        return;
    m_state = state;
    Broadcast(CR_MSG_STATE_CHANGED);
    if (state == CR_STATE_PROFESSION)
        StartMusic();
}

// Profession, sex and race are refused because they also select which word is current, and have
// their own methods. The index is a picker position, except for height, which is the raw four-bit
// field.
void CrContext::SetProperty(uint32_t property, uint32_t index) {
    if (property >= CHAR_APPEARANCES)
        AssertFailed("property < CHAR_APPEARANCES", __FILE__, __LINE__);
    if (property == CHAR_APPEARANCE_PROFESSION)
        AssertFailed("property != CHAR_APPEARANCE_PROFESSION", __FILE__, __LINE__);
    if (property == CHAR_APPEARANCE_SEX)
        AssertFailed("property != CHAR_APPEARANCE_SEX", __FILE__, __LINE__);
    if (property == CHAR_APPEARANCE_RACE)
        AssertFailed("property != CHAR_APPEARANCE_RACE", __FILE__, __LINE__);
    const uint32_t race = CharCliAppearanceGet(CHAR_APPEARANCE_RACE, GetAppearance());
    const uint32_t value = property == CHAR_APPEARANCE_HEIGHT
                               ? index
                               : AppearanceValueFromIndex(property, index, race, m_sex, m_profession);
    const uint32_t word = PutProperty(Word(), property, value);
    // An unchanged word sends no message, so picking the current choice again is silent.
    if (word == Word())
        return;
    Word() = word;
    Broadcast(CR_MSG_APPEARANCE_CHANGED, property);
}

// Edits no word: it switches to the one kept for the other sex, with its own face, hair and
// colours. No request is sent.
void CrContext::SetSex(uint32_t sex) {
    if (sex >= CR_SEXES)
        AssertFailed("sex < CR_SEXES", __FILE__, __LINE__);
    if (sex == m_sex)
        return;
    m_sex = sex;
    TextSetPlayerSex(sex == 1 ? 1 : 0);
    Broadcast(CR_MSG_SEX_CHANGED);
}

void CrContext::SetOptions(uint32_t bits) {
    const uint32_t old = m_options;
    m_options |= bits;
    if (m_options != old)
        Broadcast(CR_MSG_OPTIONS_CHANGED);
}

void CrContext::ClearOptions(uint32_t bits) {
    const uint32_t old = m_options;
    m_options &= ~bits;
    if (m_options != old)
        Broadcast(CR_MSG_OPTIONS_CHANGED);
}

void CrContext::SetNameValid(bool valid) {
    const bool before = CanCreate();
    m_nameValid = valid;
    CanCreateFrom(before);
}

void CrContext::SetColour(uint32_t slot, uint32_t colour) {
    if (slot >= EQUIPMENT_SLOTS)
        AssertFailed("slot < EQUIPMENT_SLOTS", __FILE__, __LINE__);
    if (m_colour[slot] == colour)
        return;
    // Stored before the request because SendColour reads the colour from here, as does Tick when a
    // queued slot's turn comes.
    m_colour[slot] = colour;
    RequestColour(slot);
}

void CrContext::RequestColour(uint32_t slot) {
    // Slots 7 and 8 dye nothing on the preview: a request for them would never be answered and
    // would hold Create back for good, so their colour is only kept.
    if (EQUIP_SLOT_OF[slot] == CR_EQUIP_SLOT_NONE)
        return;
    const bool before = CanCreate();
    const uint32_t bit = 1u << slot;
    // A PvP character with nothing in this slot has no item to dye, so a waiting request is
    // withdrawn as well.
    if (IsPvp() && !m_equippedItem[slot]) {
        m_colourQueued &= ~bit;
    } else if (m_finished || m_netRequestPending || TimeGetMs() - m_colourTime < CR_COLOUR_QUIET_MS) {
        // A slot is queued, not its colour, so several quick changes send just the last colour.
        // The quiet time is shared: queuing one slot delays the others too.
        m_colourQueued |= bit;
        m_colourTime = TimeGetMs();
    } else {
        // SendColour marks a request as pending, which would report the change itself; the batch
        // leaves that to the single call below.
        m_batching = true;
        SendColour(slot);
        m_batching = false;
    }
    CanCreateFrom(before);
}

// Needs a slot that maps to an equip slot and no request in flight. The pending bit stays until
// ItemPlaced or ItemUnplaced reports the slot's item.
void CrContext::SendColour(uint32_t slot) {
    m_colourPending |= 1u << slot;
    m_colourTime = TimeGetMs();
    SetNetRequestPending();
    ItemCliSetSlotColor(EQUIP_SLOT_OF[slot], m_colour[slot]);
}

// Sends at most one request per call. A profession that is due goes before any dye.
void CrContext::Tick() {
    if (m_finished || m_netRequestPending)
        return;
    const uint32_t now = TimeGetMs();
    // A profession still in its quiet time does not hold back a dye whose quiet time is over.
    if (m_pendingProfession != CR_PROFESSION_NONE && now - m_professionTime >= CR_PROFESSION_QUIET_MS) {
        ApplyProfession(m_pendingProfession);
        return;
    }
    // The unsigned difference stays right when the millisecond clock wraps around.
    if (m_colourQueued && now - m_colourTime >= CR_COLOUR_QUIET_MS) {
        uint32_t slot = 0;
        // Takes the lowest queued slot; the test above makes sure a bit is set, so the loop ends.
        // With slots 2 and 4 queued, 2 goes now and 4 waits for the answer and a new quiet time.
        while (!(m_colourQueued & (1u << slot)))
            ++slot;
        const bool before = CanCreate();
        m_batching = true;
        // The bit moves from queued to pending, so IsColourBusy still reports the slot as busy
        // afterwards.
        m_colourQueued &= ~(1u << slot);
        SendColour(slot);
        m_batching = false;
        CanCreateFrom(before);
    }
}

// Allows a single request at a time, so callers must check m_netRequestPending first.
void CrContext::SetNetRequestPending() {
    if (m_netRequestPending)
        AssertFailed("!m_netRequestPending", __FILE__, __LINE__);
    const bool before = CanCreate();
    m_netRequestPending = true;
    CanCreateFrom(before);
}

// May be called with no request out; CanCreate then does not change and nothing is broadcast.
void CrContext::ClearNetRequest() {
    const bool before = CanCreate();
    m_netRequestPending = false;
    CanCreateFrom(before);
}

void CrContext::ItemPlaced(uint32_t itemId) {
    UiIconRelease(itemId);
    // An item the client does not know maps to no slot: nothing is recorded, but the request is
    // still cleared at the end.
    const uint32_t equipSlot = ItemCliValidate(itemId) ? ItemCliGetEquipSlot(itemId) : CR_EQUIP_SLOT_NONE;
    for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
        // The first test keeps the two slots that dye nothing from matching an item without an
        // equip slot.
        if (EQUIP_SLOT_OF[slot] != CR_EQUIP_SLOT_NONE && EQUIP_SLOT_OF[slot] == equipSlot) {
            m_equippedItem[slot] = itemId;
            m_colourPending &= ~(1u << slot);
            // Passes the address of the loop variable, so receivers must read the slot during the
            // broadcast and not keep the pointer.
            FrameBroadcastMsg(CR_MSG_EQUIP_SLOT_CHANGED, &slot, nullptr);
            break;
        }
    }
    ClearNetRequest();
}

void CrContext::ItemUnplaced(uint32_t itemId) {
    UiIconRelease(itemId);
    for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
        // Finds the slot by the recorded item id, without asking the item client about the item.
        // An id of 0 must not be passed, since 0 marks an empty slot.
        if (m_equippedItem[slot] == itemId) {
            m_equippedItem[slot] = 0;
            m_colourPending &= ~(1u << slot);
            FrameBroadcastMsg(CR_MSG_EQUIP_SLOT_CHANGED, &slot, nullptr);
            break;
        }
    }
    ClearNetRequest();
}

// Translates colour slot order to the item client's: 0 gives 4, 5 gives 0, and 7 and 8 give
// CR_EQUIP_SLOT_NONE.
uint32_t CrContext::ColourSlotEquipSlot(uint32_t slot) {
    if (slot >= EQUIPMENT_SLOTS)
        AssertFailed("slot < EQUIPMENT_SLOTS", __FILE__, __LINE__);
    return EQUIP_SLOT_OF[slot];
}

// Asks the item client for what is worn now and does not use the ids recorded by ItemPlaced.
// Returns 0 for a slot that dyes nothing or when there is no inventory yet.
uint32_t CrContext::ColourSlotItem(uint32_t slot) {
    const uint32_t equipSlot = ColourSlotEquipSlot(slot);
    if (equipSlot == CR_EQUIP_SLOT_NONE || !ItemCliHasInventory())
        return 0;
    bool active;
    return ItemCliGetEquippedItem(ItemCliGetInventoryId(), equipSlot, &active);
}
