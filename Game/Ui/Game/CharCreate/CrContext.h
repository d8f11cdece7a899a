// The model of character creation: every choice the player has made (campaign, profession, sex,
// the appearance of each campaign, sex and profession, armour dyes, options), the page state, and
// the bookkeeping that keeps the server's preview character in step with those choices. Pages
// change the context and hear its creation messages; they never talk to each other.
//
// Preview traffic is rate-limited: a profession request waits for 50 ms of quiet, dyes for 500 ms
// after the last change (each change restarts the wait) and then go one slot per tick, and only
// one request is ever outstanding.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Game/Char/CharData.h"

#include <cstdint>

constexpr uint32_t CR_RACES = 3;
constexpr uint32_t CR_SEXES = 2;
constexpr uint32_t CR_PROFESSIONS = 11;
constexpr uint32_t CR_PROFESSION_NONE = 11;
constexpr uint32_t EQUIPMENT_SLOTS = 9;
constexpr uint32_t CR_EQUIP_SLOT_NONE = 9;
constexpr uint32_t CHAPTER_4 = 4;

// Page states.
enum : uint32_t {
    CR_STATE_CHAPTER_SELECTION = 0,
    CR_STATE_PROFESSION = 1,
    CR_STATE_SEX = 2,
    CR_STATE_APPEARANCE = 3,
    CR_STATE_BODY = 4,
    CR_STATE_NAME = 5,
    CREATE_STATES = 6,
};

// Options.
enum : uint32_t {
    CR_OPTION_SHOW_HELM = 0x1,
    CR_OPTION_PVP = 0x2,
    CR_OPTIONS_CREATION = 0x1c,
};

// Creation messages, broadcast to the creation frames that registered for them.
constexpr uint32_t CR_MSG_APPEARANCE_CHANGED = 0x20000000;  // data: the property
constexpr uint32_t CR_MSG_SEX_CHANGED = 0x20000001;
constexpr uint32_t CR_MSG_CHAPTER_CHANGED = 0x20000002;  // data: the chapter
constexpr uint32_t CR_MSG_CAN_CREATE_CHANGED = 0x20000003;
constexpr uint32_t CR_MSG_EQUIP_SLOT_CHANGED = 0x20000004;  // data: const uint32_t*, the colour slot
constexpr uint32_t CR_MSG_OPTIONS_CHANGED = 0x20000005;
constexpr uint32_t CR_MSG_PROFESSION_CHANGED = 0x20000006;
constexpr uint32_t CR_MSG_STATE_CHANGED = 0x20000008;

// Quiet times of the preview requests, in ms.
constexpr uint32_t CR_PROFESSION_QUIET_MS = 50;
constexpr uint32_t CR_COLOUR_QUIET_MS = 500;

// Music mode of the profession page.
constexpr int32_t CR_MUSIC_MODE_PROFESSION = 4;

class CrContext {
public:
    explicit CrContext(HFrame sceneFrame);

    uint32_t GetAppearance() const { return m_appearance[m_race][m_sex][m_profession]; }
    uint32_t GetAppearanceForSex(uint32_t sex) const;
    uint32_t GetProperty(uint32_t property) const;
    uint32_t GetRace() const { return m_race; }
    uint32_t GetSex() const { return m_sex; }
    uint32_t GetProfession() const { return m_profession; }
    uint32_t GetChapter() const { return m_chapter; }
    uint32_t GetState() const { return m_state; }
    // The pregame scene goes before the creation frame once a made character is entered: 0 then.
    HFrame GetSceneFrame() const { return m_sceneFrame && FrameIsValid(m_sceneFrame) ? m_sceneFrame : 0; }
    bool IsPvp() const { return (m_options & CR_OPTION_PVP) != 0; }
    bool TestOptions(uint32_t bits) const { return (m_options & bits) != 0; }
    uint32_t GetColour(uint32_t slot) const;
    bool IsColourBusy(uint32_t slot) const;
    bool CanCreate() const;
    uint32_t GetPendingProfession() const { return m_pendingProfession; }
    bool IsNetRequestPending() const { return m_netRequestPending; }

    void SetPvp();
    void SetPve();
    void SetChapter(uint32_t chapter);
    void RequestProfession(uint32_t profession);
    void SetProfessionFromServer(uint32_t profession);
    void SetSex(uint32_t sex);
    void SetProperty(uint32_t property, uint32_t index);
    void SetColour(uint32_t slot, uint32_t colour);
    void SetOptions(uint32_t bits);
    void ClearOptions(uint32_t bits);
    void SetNameValid(bool valid);
    void SetState(uint32_t state);
    void SetFinished() { m_finished = true; }

    void ItemPlaced(uint32_t itemId);
    void ItemUnplaced(uint32_t itemId);
    void Tick();

    static uint32_t ColourSlotEquipSlot(uint32_t slot);
    static uint32_t ColourSlotItem(uint32_t slot);
    bool IsProfessionAllowed(uint32_t profession) const;

    // The appearance word a fresh character of that campaign index, profession and sex gets: a
    // random face, hair style, hair colour and skin colour of those the data allows, and a
    // random height; 0 when the data allows none of one.
    static uint32_t RandomAppearance(uint32_t race, uint32_t profession, uint32_t sex);
    static uint32_t MusicKey(uint32_t profession);

private:
    void ApplyProfession(uint32_t profession);
    void RequestColour(uint32_t slot);
    void SendColour(uint32_t slot);
    void SetNetRequestPending();
    void ClearNetRequest();
    // Broadcasts CR_MSG_CAN_CREATE_CHANGED when CanCreate differs from before; a step that
    // changes several fields at once batches them so that only its net flip is told.
    void CanCreateFrom(bool before);
    void StartMusic();
    uint32_t& Word() { return m_appearance[m_race][m_sex][m_profession]; }

    uint32_t m_appearance[CR_RACES][CR_SEXES][CR_PROFESSIONS] = {};
    bool m_nameValid = false;
    bool m_finished = false;
    bool m_netRequestPending = false;
    uint32_t m_options = 0;
    uint32_t m_race = 0;
    HFrame m_sceneFrame;
    uint32_t m_sex = 0;
    uint32_t m_state = CREATE_STATES;
    uint32_t m_equippedItem[EQUIPMENT_SLOTS] = {};
    uint32_t m_colour[EQUIPMENT_SLOTS] = {};
    uint32_t m_colourPending = 0;
    uint32_t m_colourQueued = 0;
    uint32_t m_colourTime = 0;
    uint32_t m_chapter = 0;
    uint32_t m_profession = 1;
    uint32_t m_professionTime = 0;
    uint32_t m_pendingProfession = CR_PROFESSION_NONE;
    bool m_batching = false;
};

// Choice index <-> stored appearance value for a property of a campaign index, sex and
// profession. Campaign 0 stores the index itself.
uint32_t AppearanceValueFromIndex(uint32_t property, uint32_t index, uint32_t race, uint32_t sex,
                                  uint32_t profession);
uint32_t AppearanceIndexFromValue(uint32_t property, uint32_t value, uint32_t race, uint32_t sex,
                                  uint32_t profession);
// The number of choices of a property (face, hair style, hair colour, skin colour).
uint32_t AppearanceValueCount(uint32_t property, uint32_t race, uint32_t sex, uint32_t profession);

// How the context starts music (null: the sound module).
using CrMusicProc = void (*)(int32_t mode, int32_t key);
void CrContextSetMusicProc(CrMusicProc proc);
