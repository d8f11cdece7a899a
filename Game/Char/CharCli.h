// The character client: the client's mirror of what the game server says about characters (the
// players and monster classes of the current map, the per-agent character records, the
// character object of every character agent and the controlled character's movement), kept in the
// calling thread's property context, slot PROP_SLOT_CHAR.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/BitArray.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharMsg.h"
#include "Game/Char/CharPool.h"

#include <cstdint>

// ---- Class ids ----
constexpr uint32_t CHAR_CLASS_BASE_MASK = 0xF0000000;
constexpr uint32_t CHAR_CLASS_MONSTER_BASE = 0x20000000;
constexpr uint32_t CHAR_CLASS_PLAYER_BASE = 0x30000000;
// Server ids index the tables directly, so they are bounded: a player id travels in 16 bits in
// some messages, and no map holds more monster classes than this.
constexpr uint32_t CHAR_MAX_PLAYER_ID = 0xFFFF;
constexpr uint32_t CHAR_MAX_MONSTER_CLASS = 0x2000;

constexpr uint32_t CHAR_CLIENT_FLAG_SYNTH = 2;
constexpr uint32_t CHAR_STATUS_DEAD = 0x10;
constexpr uint32_t CHAR_EQUIP_SLOTS = 9;
constexpr uint32_t CHAR_HELD_KIND_NONE = 46;
constexpr uint32_t CHAR_ITEM_KIND_BUNDLE = 6;
constexpr uint32_t CHAR_AURA_NONE = 44;
constexpr uint32_t CHAR_UPDATE_OPERANDS = 5;
constexpr uint32_t CHAR_SCORES_TEAM = 3;
// A score set names teams by the bits of a 32-bit mask; a match is not longer than this many
// slices, so a slice number cannot make a series grow without bound.
constexpr uint32_t CHAR_MAX_SCORE_SLICES = 0x10000;
// Buffs one agent carries or maintains at a time, at most.
constexpr uint32_t CHAR_MAX_BUFFS = 1024;
constexpr uint32_t CHAR_TEAM_TOKEN_WILDLIFE = 0x616E696D;  // "mina"
constexpr TextId CHAR_TEXT_PLAYER_NAME = 2729;
constexpr TextId CHAR_TEXT_UNKNOWN_AGENT = 3;

// Relation codes.
constexpr uint32_t CHAR_RELATION_ALLY = 1;
constexpr uint32_t CHAR_RELATION_WILDLIFE = 2;
constexpr uint32_t CHAR_RELATION_HOSTILE = 3;
constexpr uint32_t CHAR_RELATION_ALLIED_NPC = 4;
constexpr uint32_t CHAR_RELATION_ALLIED_NPC_100 = 5;
constexpr uint32_t CHAR_RELATION_NONCOMBATANT = 6;

// Character info: the common head of a monster class and of a player's summary.
struct CharInfo {
    uint32_t value0;
    uint32_t value1;
    uint32_t colourScale;  // bits 24-31 scale percent; hue, saturation, value shifts below
    uint32_t appearance;
    uint32_t flags;
    uint32_t primary;
    uint32_t secondary;
    uint32_t level;
};

// The payload of UI_MSG_AGENT_NAME_CHANGED; the other notices of this client are arrays of 32-bit
// words: UI_MSG_PLAYER_FLAGS {player id, cleared bits, new flags}, UI_MSG_PLAYER_TITLE {player id,
// title id}, UI_MSG_PLAYER_LINK_CHANGED, UI_MSG_CONTROLLED_CHAR_CHANGED {player id},
// UI_MSG_HENCHMAN_ADDED and UI_MSG_HENCHMAN_REMOVED {agent}; UI_MSG_CHAR_CONTROL_RESET and
// UI_MSG_MOVEMENT_RELEASED carry none.
// One argument of a view call: a word, or a float when isFloat.
struct CharViewArg {
    uint32_t word;
    float value;
    bool isFloat;
};

// The data block of an item, as the item client keeps it.
struct CharItemData {
    uint32_t fileId;  // a composite id for a composite item
    uint8_t type;
    uint8_t dyeExtra;
    uint16_t dyeColor;
    uint32_t value;
    uint32_t flags;
};

// The buffs of an agent, as the queries hand them out: one it maintains on a target, and one it
// carries (sourceAgent 0 and a start time for a timed buff: the time left is duration - (now -
// start) / 1000 seconds on the TimeGetMs clock).
struct CharBuffSource {
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    AgentId target;
};
struct CharBuffTarget {
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    AgentId sourceAgent;
    float duration;
    uint32_t start;
};

// Notices (arrays of 32-bit words unless given): UI_MSG_BUNDLE_TAKEN {agent, item},
// UI_MSG_BUNDLE_DROPPED {agent}, UI_MSG_AGENT_LOOK_REFRESHED {agent}, UI_MSG_MORALE {agent, value},
// UI_MSG_BUFF_ADDED CharAgentBuffNotice of the target buff, UI_MSG_BUFF_SOURCE_ADDED the same of
// the source buff, UI_MSG_BUFF_EXTENDED {buffId, value, duration as float bits},
// UI_MSG_BUFF_REMOVED the buffId as the payload value itself, UI_MSG_BUFF_SOURCE_REMOVED {agent,
// buffId}, UI_MSG_OBSERVER_RANKING CharRankingNotice.
// The pools of an agent and its status word as last received.
struct CharAgentPools {
    CharPool energy{1.0f, 1.0f, 0.0f, 0};
    // Energy changes by float types 52 and 62 start from the smaller of this and energy.
    CharPool energyLimit{1.0f, 1.0f, 0.0f, 0};
    CharPool health{1.0f, 1.0f, 0.0f, 0};
    uint32_t status = 0;
};

struct CharAgentBuffNotice {
    AgentId agent;
    const void* buff;
};
struct CharRankingNotice {
    uint32_t count;
    const uint32_t* tokens;
};

// The payload of UI_MSG_AGENT_TEXT: an agent's text from the server, valid during the call.
struct CharAgentTextNotice {
    AgentId agent;
    const char16_t* text;
    uint32_t zero[2];
};
// UI_MSG_SKILL_NOTICE {agent, skill, 1 when the skill is known else 0}.

struct CharAgentNameNotice {
    AgentId agent;
    const char16_t* name;
};

// ---- Seams to the agent view and the neighbouring clients ----
// What the character client tells the agent view. Unset entries do nothing.
struct CharCliViewHooks {
    void (*charCreate)(AgentId agent, uint32_t classId);
    void (*charCreatePlayer)(AgentId agent, uint32_t classId, uint32_t playerId);
    void (*charDestroy)(AgentId agent);
    void (*setViewAgent)(AgentId agent);
    bool (*isCinematic)();
    // The per-agent character data of the view: forgotten, reset, told a relation or professions.
    void (*charDataGone)(AgentId agent);
    void (*charDataReset)(AgentId agent);
    void (*setRelation)(AgentId agent, uint32_t relation);
    void (*setProfessions)(AgentId agent, uint32_t primary, uint32_t secondary);
    // Every other operation of the view's character, gadget and item API: its name, the agent
    // (0 for none) and its arguments in order. "action" and "effect" are the character view's
    // queued actions and effects, with their code as the first argument.
    void (*call)(const char* op, AgentId agent, uint32_t count, const CharViewArg* args);
    // The view's manually chosen target, 0 when none.
    AgentId (*manualTarget)();
    // Runs proc after the character actions the view has queued, at once when none is queued.
    // Unset: at once.
    void (*defer)(void (*proc)());
};
void CharCliSetViewHooks(const CharCliViewHooks* hooks);

// What the character client asks of the party, hero and commander records. Unset entries answer
// none.
struct CharCliLookupHooks {
    // The index-th party of the current map associated with an owner key, 0 when no more.
    uint32_t (*findPartyByKey)(uint32_t key, uint32_t index);
    void (*addMinion)(uint32_t party, AgentId agent);
    void (*removeMinion)(uint32_t party, AgentId agent);
    // Whether the player's own party holds the player / the agent.
    bool (*ownPartyHasPlayer)(uint32_t playerId);
    bool (*ownPartyHasAgent)(AgentId agent);
    // The item client's data of an item, null when it does not know the item.
    const CharItemData* (*itemGetData)(uint32_t itemId);
    // The item client's current quantity of an item.
    uint32_t (*itemGetQuantity)(uint32_t itemId);
    // The first word of the player's current composite summary (the look flags a hero borrows).
    uint32_t (*compositeSummaryWord)();
    // Whether a player's plain name is on the ignore list.
    bool (*isIgnored)(const char16_t* name);
    // Adds a line to the chat log.
    void (*commAddMessage)(uint32_t type, CodedString text);
    // Sets the value of the party member entry with that key; false when no party holds it.
    bool (*partySetMemberValue)(uint32_t key, uint32_t value);
    // Requests files for download.
    void (*downloadFiles)(uint32_t count, const uint32_t* fileIds, uint32_t flags);
    // The preferences: the character's blob (null when empty), a value and a flag.
    void (*prefLoadChar)(uint32_t bytes, const void* data);
    void (*prefSetValue)(uint32_t pref, uint32_t value);
    void (*prefSetFlag)(uint32_t pref, bool value);
};
void CharCliSetLookupHooks(const CharCliLookupHooks* hooks);

// What the character client asks of the map, the models and the sound. Unset entries answer 0 and
// play nothing.
struct CharCliWorldHooks {
    // The map's altitude at a point (0 where the query fails).
    float (*altitude)(float x, float y, uint32_t plane);
    // Non-zero when the model file is ready; otherwise it is read ahead.
    uint32_t (*modelPreload)(const char16_t* path);
    HSound (*play3d)(const char16_t* path, uint32_t flags, float x, float y, float z);
    // Stops the sound with the fade and releases the handle.
    void (*stop)(HSound sound, uint32_t fadeMs);
    // The map's rectangle {x0, y0, x1, y1}; false (or unset) while no map is loaded.
    bool (*mapRect)(float rect[4]);
    // Whether the point lies on the map's path map (unset: it does).
    bool (*pathContains)(const AgentPosition& point);
};
void CharCliSetWorldHooks(const CharCliWorldHooks* hooks);

// ---- Context ----
void CharCliContextReset();

// A gadget's notice for the interface (UI_MSG_GADGET_NOTICE, the record's address as payload).
struct CharGadgetNotice {
    uint32_t kind;
    const char16_t* text;
    uint32_t value;
    uint32_t value2;
};
void CharCliPostGadgetNotice(const CharGadgetNotice& notice);
// Options posted that no dialogue window has taken yet (the server may send them before the
// dialogue); a window takes them all at once, at its creation or as they come.
uint32_t CharCliDialogHeldOptionCount();
CharGadgetNotice CharCliDialogHeldOption(uint32_t index);
void CharCliDialogOptionsTaken();
// The controlled character's agent, 0 when none.
AgentId CharCliAgentGetControlled();
uint32_t CharCliGetClientFlags();

// ---- Players, monster classes and names ----
const CharInfo* CharCliGetCharInfo(uint32_t classId);
const CharInfo* CharCliAgentGetCharInfo(AgentId agent);
const CharInfo* CharCliAgentGetBaseCharInfo(AgentId agent);
uint32_t CharCliAgentGetAppearance(AgentId agent);
// The packed appearance word of a player agent (its summary's word, as CharCliAgentGetAppearance
// gives it); 0 for any other agent, whose word is a colour and scale, not an appearance.
uint32_t CharCliAgentGetPlayerAppearance(AgentId agent);
uint32_t CharCliAgentGetLevel(AgentId agent);
uint32_t CharCliCharacterEnumCompositeData(AgentId agent, uint32_t* index, uint32_t* compositeId);
CodedString CharCliAgentGetName(AgentId agent);
AgentId CharCliPlayerGetAgent(uint32_t playerId);
const CharInfo* CharCliPlayerGetSummary(uint32_t playerId);
CodedString CharCliPlayerGetName(uint32_t playerId);
const char16_t* CharCliPlayerGetCharName(uint32_t playerId);
uint32_t CharCliPlayerGetFlags(uint32_t playerId);
uint32_t CharCliPlayerTestFlag(uint32_t playerId, uint32_t bit);
uint32_t CharCliPlayerGetTitle(uint32_t playerId);
uint32_t CharCliPlayerFindByName(const char16_t* name);
uint32_t CharCliPlayerGetLinkGroup(uint32_t playerId);
// The value of that link group (the party's size in an outpost); 0 for a player past the table.
uint32_t CharCliPlayerGetLinkValue(uint32_t playerId);
// The link group's member player ids (count in *count) of a player, null past the table.
const uint32_t* CharCliPlayerGetLinkMembers(uint32_t playerId, uint32_t* count);
uint32_t CharCliControlledSummaryBit();
const char16_t* CharCliGetLocalName();
uint32_t CharCliAppearanceSet(uint32_t slot, uint32_t value);
uint32_t CharCliAppearanceGet(uint32_t slot, uint32_t appearance);
void CharCliExperienceGetSkillBounds(uint32_t experience, uint32_t* current, uint32_t* next);
uint32_t CharCliSkillGetPrice(uint32_t index, uint32_t reduced);

// ---- Per-agent records, relations and skill targets ----
uint32_t CharCliAgentGetRelation(AgentId agent);
uint32_t CharCliRelationIsFriendly(uint32_t code);
uint32_t CharCliSkillTargetTest(uint32_t targetType, AgentId targetAgent);
uint32_t CharCliAgentGetLook(AgentId agent);
// Whether the agent's record (look, level, name) exists; the look accessors assert without one.
bool CharCliAgentHasRecord(AgentId agent);
uint32_t CharCliAgentGetLookItem(AgentId agent, uint32_t id);
uint32_t CharCliAgentGetLookValue(AgentId agent, uint32_t id);
uint32_t CharCliAgentIsMinion(AgentId agent);
const CharInfo* CharCliMinionGetClass(AgentId agent);
AgentId CharCliHenchmanEnum(uint32_t* index);
void CharCliAgentRemove(AgentId agent);
// The agent leaves every module (248): attributes and professions, buffs, heroes and pets, skill
// bar, in that order. An agent no module knows changes nothing.
void CharCliAgentClearModules(AgentId agent);

// ---- Receivers ----
// Each applies one server message; a message that fails its checks logs one error line, changes
// nothing and answers false.
bool CharCliRecvMonsterClass(uint32_t classIndex, const CharInfo& info, CodedString name);    // 86
bool CharCliRecvMonsterComposites(uint32_t classIndex, uint32_t count, const uint32_t* ids);  // 87
bool CharCliRecvPlayerName(uint32_t playerId, const char16_t* name);                          // 88
bool CharCliRecvPlayer(uint32_t playerId, AgentId agent, const CharInfo& summary,
                       const char16_t* name);                                          // 89
bool CharCliRecvPlayerGone(uint32_t playerId);                                         // 90
bool CharCliRecvPlayerFlags(uint32_t playerId, uint32_t setBits, uint32_t clearBits);  // 60
bool CharCliRecvPlayerTitle(uint32_t playerId, uint32_t titleId);                      // 244
bool CharCliRecvPlayerLink(uint32_t playerId, uint32_t targetId);                      // 177
bool CharCliRecvPlayerLinkValue(uint32_t playerId, uint32_t value);                    // 176
bool CharCliRecvLocalName(const char16_t* name);                                       // 175
bool CharCliRecvAgentColourScale(AgentId agent, uint32_t word);                        // 154
bool CharCliRecvAgentName(AgentId agent, CodedString name);                            // 155
bool CharCliRecvMinion(AgentId agent, uint32_t ownerKey, uint32_t classId);            // 170
bool CharCliRecvHenchman(AgentId agent);                                               // 113
bool CharCliRecvTeamToken(uint32_t token);                                             // 242
bool CharCliRecvAgentRemoved(AgentId agent);                                           // 62
bool CharCliRecvClientFlags(uint32_t flags);                                           // 91

// ---- The controlled character ----
// The controlled character's own movement and facing, under the commands below. False when no
// character is controlled or the path finder gives no path (the caller releases movement).
bool CharCliCharMoveToPoint(const AgentPosition& target);
bool CharCliCharMoveInDirection(const AgentPosition& start, const float direction[2],
                                const AgentPosition& goal, uint32_t facingMode);
void CharCliSetFacingDirection(const float direction[2]);
void CharCliSetFacingReports(bool enable);
void CharCliSetTurnRate(float rate);
void CharCliReleaseMovement();

// ---- Value updates, pools and equipment ----
bool CharCliAgentIntUpdate(uint32_t type, AgentId agent, AgentId source, uint32_t value);  // 159, 160
bool CharCliAgentFloatUpdate(uint32_t type, AgentId agent, uint32_t value, float x);       // 162, 163
bool CharCliAgentSetEnergyLimit(AgentId agent, float fraction, float rate);                // 157
// now: message 241, which the view shows at once; 240 queues it.
bool CharCliAgentSetStatus(AgentId agent, uint32_t status, bool now);  // 240, 241
bool CharCliRecvEquipment(AgentId agent, uint32_t firstSlot, uint32_t count,
                          const uint32_t* items);  // 109 (slots 0, 1), 110 (all nine)
bool CharCliRecvEquipmentSlot(AgentId agent, uint32_t slot, uint32_t itemId);      // 111
bool CharCliRecvClassOverride(AgentId agent, uint32_t monsterIndex);               // 174
bool CharCliRecvProfessions(AgentId agent, uint32_t primary, uint32_t secondary);  // 166
bool CharCliRecvAgentFile(AgentId agent, uint32_t fileId);                         // 169
bool CharCliRecvViewValue(AgentId agent, uint32_t value);                          // 72
bool CharCliRecvViewFloats(AgentId agent, float a, float b);                       // 53
bool CharCliRecvViewByte(uint32_t value);                                          // 136
// 135: a byte, two words, then five words, five 16-bit and five 8-bit values as three lists.
bool CharCliRecvViewLists(uint32_t a, uint32_t b, uint32_t c, const uint32_t words[5],
                          const uint32_t halves[5], const uint32_t bytes[5]);
bool CharCliRecvViewVectors(uint32_t a, const float v[3], const float w[2]);  // 137
bool CharCliRecvViewPoint(const AgentPosition& position, AgentId agent, uint32_t a, uint32_t b,
                          uint32_t c);  // 161
bool CharCliRecvViewEffect(AgentId agent, const AgentPosition& position, float x, uint32_t b, uint32_t c,
                           uint32_t d);                                     // 164
bool CharCliRecvViewPair(AgentId agent, uint32_t a, uint32_t b);            // 167
bool CharCliRecvFaction(AgentId agent, uint32_t faction, uint32_t amount);  // 92
bool CharCliRecvLookRefresh(AgentId agent);                                 // 190
bool CharCliRecvSoundAt(const AgentPosition& position, uint32_t fileId);    // 168
// The item in the prop's place of the order {0, 1, 2, 4, 6, 3, 5, 7, 8}; 0 for an agent that is no
// character.
uint32_t CharCliAgentGetEquipment(AgentId agent, uint32_t prop);
uint32_t CharCliAgentGetBundle(AgentId agent);
uint32_t CharCliControlledGetBundle();
AgentId CharCliGetHighlightAgent();
// The agent's pools and status, null when none was ever reported.
const CharAgentPools* CharCliAgentGetPools(AgentId agent);

// ---- Buffs ----
bool CharCliBuffSourceAdd(AgentId targetAgent, AgentId agent, uint32_t skill, uint32_t value,
                          uint32_t buffId);                    // 63
bool CharCliBuffSourceRemove(AgentId agent, uint32_t buffId);  // 64
bool CharCliBuffTargetAdd(AgentId agent, AgentId sourceAgent, uint32_t skill, uint32_t value,
                          uint32_t buffId);  // 65
bool CharCliBuffTargetAddTimed(AgentId agent, uint32_t skill, uint32_t value, uint32_t buffId,
                               float duration);                                                     // 66
bool CharCliBuffTargetExtendTimed(AgentId agent, uint32_t value, uint32_t buffId, float duration);  // 67
bool CharCliBuffTargetRemove(AgentId agent, uint32_t buffId);                                       // 68
void CharCliBuffAgentRemove(AgentId agent);                                                         // 248
const CharBuffSource* CharCliBuffEnumSource(AgentId agent, uint32_t* index);
const CharBuffTarget* CharCliBuffEnumTarget(AgentId agent, uint32_t* index);

// ---- Morale and the observer's ranking ----
bool CharCliMoraleSet(AgentId agent, int32_t value);  // 156
int32_t CharCliMoraleGet(AgentId agent);
// The effect monitor's counters: an agent's is its effect value (message 147, announced with
// UI_MSG_EFFECT_VALUE), the mission's two are the effect pair (message 252, UI_MSG_EFFECT_PAIR):
// what remains, then what is done.
uint32_t CharCliGetAgentCounter(AgentId agent);
uint32_t CharCliGetMissionRemaining();
uint32_t CharCliGetMissionDone();
bool CharCliObserveAgent(AgentId agent);  // 172
// Broadcasts the last ranking of the observed teams again (UI_MSG_OBSERVER_RANKING), for a view
// that starts to follow it.
void CharCliObserveTeamsRefresh();
bool CharCliObserveMarker(uint32_t marker);  // 173
void CharCliObserverReset();

// ---- Team score series ----
bool CharCliScoreSetAll(uint32_t sliceCount, uint32_t teamMask, uint32_t wordCount,
                        const uint32_t* words);  // 193
bool CharCliScoreAddSlice(uint32_t slice, uint32_t teamMask, uint32_t wordCount,
                          const uint32_t* words);  // 194
uint32_t CharCliScoreEnumTeams(uint32_t* index);
// Appends the column's score of every slice of the team's series.
void CharCliScoreGetColumn(uint32_t team, uint32_t column, TArray<uint32_t>* out);
uint32_t CharCliScoreSliceCount();

// ---- Skill bars and known skills ----
constexpr uint32_t CHAR_HOTKEY_NONE = 8;
constexpr uint32_t CHAR_RECHARGE_DISABLED = 0xFFFFFFFF;
// Copy numbers travel in the low 16 bits of a pending key.
constexpr uint32_t CHAR_MAX_SKILL_COPY = 0xFFFF;
// Queries: an agent without a bar answers zeros. Agent 0 only on a synthetic client.
void CharCliSkillBarGetHotKey(AgentId agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy);
uint32_t CharCliSkillBarGetAdrenaline(AgentId agent, uint32_t hotKey);
bool CharCliSkillBarGetFlag(AgentId agent, uint32_t hotKey);
bool CharCliSkillBarIsPending(AgentId agent, uint32_t hotKey);
bool CharCliSkillBarIsActive(AgentId agent, uint32_t hotKey);
// Milliseconds: 0 ready, 0x7FFFFFFF disabled without end, else the time left, at least 1 until
// the server ends the recharge.
uint32_t CharCliSkillBarGetRecharge(AgentId agent, uint32_t hotKey);
bool CharCliKnownSkillEnum(uint32_t* position, uint32_t* skill, uint32_t* copies);
uint32_t CharCliKnownSkillGetCopies(uint32_t skill);
// Whether the skill's bit is set in the known-skill set.
bool CharCliKnownSkillIsSet(uint32_t skill);
// The player's own edits; nothing for an agent without a bar.
void CharCliSkillBarUse(AgentId agent, uint32_t hotKey, AgentId target);
void CharCliSkillBarCancel(AgentId agent, uint32_t hotKey);
void CharCliSkillBarSetHotKey(AgentId agent, uint32_t hotKey, uint32_t skill, uint32_t copy);
void CharCliSkillBarLoad(AgentId agent, uint32_t count, const uint32_t* skills);
void CharCliSkillBarSwap(AgentId agent, uint32_t hotKey1, uint32_t hotKey2);
// The controlled character's own pending use, added before the use message leaves.
void CharCliSkillBarAddPending(AgentId agent, uint32_t skill, uint32_t copy);
// Receivers.
bool CharCliSkillBarSetFlag(AgentId agent, uint32_t hotKey, uint32_t value);                         // 100
bool CharCliSkillBarSetFlags(AgentId agent, uint32_t mask);                                          // 101
bool CharCliSkillBarSetActive(AgentId agent, uint32_t skill, uint32_t copy);                         // 104
bool CharCliSkillBarClearActive(AgentId agent);                                                      // 105
bool CharCliSkillBarAddAdrenaline(AgentId agent, uint32_t amount);                                   // 207
bool CharCliSkillBarClearAdrenaline(AgentId agent);                                                  // 208
bool CharCliSkillBarSetAdrenaline(AgentId agent, uint32_t skill, uint32_t copy, uint32_t value);     // 209
bool CharCliSkillBarSpendAdrenaline(AgentId agent, uint32_t skill, uint32_t copy);                   // 210
bool CharCliKnownSkillSetSecond(uint32_t bytes, const void* data);                                   // 211
bool CharCliKnownSkillReplace(uint32_t target, uint32_t source, uint32_t sourceCopy);                // 214
bool CharCliSkillBarSetHotKeyServer(AgentId agent, uint32_t hotKey, uint32_t skill, uint32_t copy);  // 217
bool CharCliSkillBarSet(AgentId agent, uint32_t count, const uint32_t* skills, const uint32_t* copies,
                        uint32_t fresh);                                                            // 218
bool CharCliKnownSkillSetAll(uint32_t wordCount, const uint32_t* words);                            // 219
bool CharCliKnownSkillAdd(uint32_t skill, uint32_t copies);                                         // 220
bool CharCliKnownSkillSetCopies(uint32_t skill, uint32_t copies);                                   // 221
bool CharCliKnownSkillRemove(uint32_t skill);                                                       // 222
bool CharCliSkillBarReleasePending(AgentId agent, uint32_t skill, uint32_t copy);                   // 227
bool CharCliRecvSkillPending(AgentId agent, uint32_t skill, uint32_t copy);                         // 228
bool CharCliSkillBarStartRecharge(AgentId agent, uint32_t skill, uint32_t copy, uint32_t seconds);  // 229
bool CharCliSkillBarEndRecharge(AgentId agent, uint32_t skill, uint32_t copy);                      // 230
bool CharCliSkillBarDisable(AgentId agent, uint32_t skill, uint32_t copy);                          // 231
bool CharCliSkillBarSetRecharge(AgentId agent, uint32_t skill, uint32_t copy, uint32_t totalSeconds,
                                float remainingSeconds);  // 232
void CharCliSkillBarRemove(AgentId agent);                // 248

// ---- Attributes and professions ----
constexpr uint32_t CHAR_ATTRIBS = 51;
constexpr uint32_t CHAR_PROFESSION_NONE = 11;
constexpr uint32_t CHAR_ATTRIB_MAX_LEVEL = 12;
// One attribute of an agent: its id (0 until first set), the level bought and the level with
// what raises it, the points the current level cost and the next one costs (-1: cannot rise).
struct CharAttribEntry {
    uint32_t attrib;
    int32_t baseValue;
    int32_t value;
    int32_t costCurrent;
    int32_t costNext;
};
// The payload of UI_MSG_ATTRIB_CHANGED. The other notices are words: UI_MSG_ATTRIB_UNLISTED
// {agent, attribute}, UI_MSG_ATTRIB_POINTS {agent, points}, UI_MSG_ATTRIB_POINTS_SECOND {agent,
// value}, UI_MSG_PROFESSION_SECONDARY_BITS {agent, bits}, UI_MSG_PROFESSIONS_SET {agent, primary,
// secondary}.
struct CharAttribNotice {
    AgentId agent;
    const CharAttribEntry* entry;
};
// The player's changes, applied at once and confirmed by the server later; the template request.
// An agent without an attribute state is a caller's error.
void CharCliAttribDecrease(AgentId agent, uint32_t attrib);
void CharCliAttribIncrease(AgentId agent, uint32_t attrib);
void CharCliAttribRequestSet(AgentId agent, uint32_t count, const uint32_t* attribs, const uint32_t* levels);
const CharAttribEntry* CharCliAttribGet(AgentId agent, uint32_t attrib);
int32_t CharCliAttribGetPointsAvail(AgentId agent);
int32_t CharCliAttribGetPointsSecond(AgentId agent);
// The next listed attribute's entry from *index on, null at the end.
const CharAttribEntry* CharCliAttribEnumListed(AgentId agent, uint32_t* index);
bool CharCliAttribHasState(AgentId agent);
uint32_t CharCliAgentGetProfessionPrimary(AgentId agent);
uint32_t CharCliAgentGetProfessionSecondary(AgentId agent);
uint32_t CharCliAgentGetProfessionMask(AgentId agent);
bool CharCliAgentHasProfession(AgentId agent, uint32_t profession);
// Receivers.
bool CharCliAttribConfirm(AgentId agent, uint32_t sequence);              // 54
bool CharCliAttribCreate(AgentId agent, int32_t points, int32_t second);  // 55
bool CharCliAttribSetPoints(AgentId agent, int32_t points);               // 56
bool CharCliAttribSetPointsSecond(AgentId agent, int32_t value);          // 57
bool CharCliAttribSetAll(AgentId agent, uint32_t count, const uint32_t* attribs, const uint32_t* bases,
                         const uint32_t* values);                                               // 58
bool CharCliAttribSetOne(AgentId agent, uint32_t attrib, uint32_t base, uint32_t value);        // 59
bool CharCliProfessionSetSecondaryBits(AgentId agent, uint32_t bits);                           // 182
bool CharCliProfessionSet(AgentId agent, uint32_t primary, uint32_t secondary, uint32_t flag);  // 183
// Part of the agent's removal (248): its attribute state and profession entry go.
void CharCliAttribRemove(AgentId agent);

// ---- Commands of the controlled character ----
// Each checks that the controlled character may act (C: one exists; A: and it is not dead; G: on
// an explorable map; O: in an outpost), hands movement back to the server's steering where the
// request interrupts walking (R), and sends its message.
constexpr uint32_t CHAR_AI_MODES = 3;
constexpr uint32_t CHAR_VOTES = 6;
constexpr uint32_t HEROES = 38;
constexpr uint32_t HERO_UNUSED = 0;
constexpr uint32_t CHAR_MOVED_RECENTLY_MS = 2500;
// Keyboard movement: direction times scale from the agent's place, facing mode from the signs of
// forward and side; send: also tell the server (61).
void CharCliMoveInDirection(const float direction[2], float scale, float forward, float side, uint32_t send);
// Points inside the map rectangle only (x0 <= x < x1, y0 <= y < y1).
void CharCliMoveToPoint(const AgentPosition& point);     // 62
void CharCliMoveToMapPoint(const AgentPosition& point);  // 72
void CharCliTurn(float rotation);                        // -1 to 1
void CharCliSetFacing(const float direction[2]);
// Once per place: nothing while the character stands within 1 of the last report on its plane.
void CharCliReportPosition();  // 71
// The hot key's skill, when ready and usable here; the pending use is added before the message
// (39 for skills of type 14, else 70).
void CharCliSkillUse(AgentId agent, uint32_t hotKey, uint32_t target, uint32_t extra);
void CharCliDropBundle();  // 46
// 0 when no character is controlled, else 1 after sending the character preference blob (69).
uint32_t CharCliSendCharPrefs(uint32_t bytes, const void* data);
void CharCliHeroAdd(uint32_t hero);   // 1 to 37, outposts: 30
void CharCliHeroKick(uint32_t hero);  // 1 to 38, outposts: 31
void CharCliHeroResetLook(uint32_t hero);
void CharCliHeroCopyLook(uint32_t hero, uint32_t index);
void CharCliAgentSetAiMode(AgentId agent, uint32_t mode);    // 21
void CharCliAgentUseHotKey(AgentId agent, uint32_t hotKey);  // 25
void CharCliVote(const char16_t* name, uint32_t vote);       // 192
uint32_t CharCliControlledMovedRecently();
uint32_t CharCliControlledIsLocked();
void CharCliControlledGetFacing(float direction[2]);
// The game camera's heading kept with the controlled character for camera-relative walking:
// (0, 0) without one; the set does nothing without one or while its movement is locked.
float* CharCliGetCameraHeading(float out[2]);
void CharCliSetCameraHeading(const float heading[2]);
// Set while the camera's eye is inside the controlled character (it is fully faded).
void CharCliSetCameraInside(uint32_t inside);
uint32_t CharCliGetCameraInside();
// Transactions: a give quantity list equal to the items' own quantities goes as none (74 or 77).
void CharCliVendorTransact(uint32_t kind, uint32_t giveValue, uint32_t giveCount, const uint32_t* giveItems,
                           const uint32_t* giveQuantities, uint32_t recvValue, uint32_t recvCount,
                           const uint32_t* recvItems, const uint32_t* recvQuantities);
// The plain senders, by message.
void CharCliSend22(AgentId agent, AgentId target);
void CharCliSend23(AgentId agent);
void CharCliAgentSetFlag(AgentId agent, const AgentPosition& point);  // G, 26
void CharCliSetFlagAll(const AgentPosition& point);                   // G, 27
void CharCliSend32(uint32_t value);
void CharCliSend33(AgentId agent, uint32_t value);
void CharCliSend34(AgentId agent, uint32_t value);
void CharCliSend36(AgentId agent, uint32_t value);
void CharCliAgentAction(uint32_t action, AgentId agent);  // 35
void CharCliSend37(AgentId agent, uint32_t a, uint32_t b);
void CharCliSend38(AgentId agent, uint32_t flag);  // G, C, R
void CharCliSend40();                              // A
void CharCliSend41(uint32_t value);                // C
void CharCliSend43(uint32_t value, uint32_t count, const CharMsgKnot* knots);
void CharCliSend44(uint32_t value, uint32_t b = 1);  // G
void CharCliSend47(uint32_t value);
void CharCliSend48(uint32_t value);
void CharCliSend49(AgentId agent, uint32_t value);
void CharCliSend50(uint32_t slot);
void CharCliSend51(AgentId agent);                                                      // A, R
void CharCliSend52(uint32_t value, uint32_t b, uint32_t count, const uint32_t* items);  // A
void CharCliSend53(uint32_t value, uint32_t b, uint32_t c);                             // A
void CharCliSend54(uint32_t value, const char16_t* name, const char16_t* tag);          // A
void CharCliSend56(uint32_t value, const uint32_t* design);                             // A
void CharCliSend57(AgentId agent, uint32_t flag);                                       // A, R
void CharCliDialogSend(uint32_t choice);                                                // A, 59
void CharCliSend60(uint32_t value);                                                     // A
void CharCliSend63(AgentId agent, uint32_t flag);                                       // A, R
void CharCliSend65(AgentId agent, uint32_t value);
void CharCliSend66(AgentId agent);
void CharCliSend67(uint32_t value);
void CharCliSend68(uint32_t value);
void CharCliSend73(AgentId agent);  // A, R
void CharCliSend75(uint32_t kind);  // A
void CharCliSend76(uint32_t kind, uint32_t flag, uint32_t giveValue, uint32_t giveCount,
                   const uint32_t* giveItems, uint32_t recvValue, uint32_t recvCount,
                   const uint32_t* recvItems);             // A
void CharCliSend78(uint32_t value, const char16_t* text);  // A
void CharCliSend79(uint32_t a, uint32_t b, uint32_t c);
void CharCliSend80(AgentId agent, uint32_t a, uint32_t b, uint32_t c);
void CharCliSend81(AgentId agent, uint32_t flag);   // A, R
void CharCliSend82(AgentId agent, uint32_t value);  // A, R
void CharCliSend83(uint32_t value);                 // A
void CharCliSend85(uint32_t value);
void CharCliSend87(uint32_t a, uint32_t b);
void CharCliSend88(uint32_t title);
void CharCliSend89();
void CharCliSend90();
void CharCliSend91(uint32_t value);
void CharCliSend96(uint32_t a, uint32_t b);
void CharCliSend193(AgentId agent, AgentId target);
// Names other modules know these requests by, with the message each sends.
inline void CharCliHeroUseSkill(AgentId agent, uint32_t hotKey, AgentId target) {
    CharCliSkillBarUse(agent, hotKey, target);  // 28
}
inline void CharCliHeroCancelSkill(AgentId agent, uint32_t hotKey) {
    CharCliSkillBarCancel(agent, hotKey);  // 29
}
inline bool CharCliIsUsingHotKey(AgentId agent, uint32_t hotKey) {
    return CharCliSkillBarIsActive(agent, hotKey);  // the hot key 104 marks
}
inline void CharCliHeroSetTarget(AgentId agent, AgentId target) {
    CharCliSend22(agent, target);  // 22
}
inline void CharCliSkillBarToggleHotKey(AgentId agent, uint32_t hotKey) {
    CharCliAgentUseHotKey(agent, hotKey);  // 25
}
inline void CharCliSendObserverView(uint32_t value) {
    CharCliSend32(value);  // 32
}
inline void CharCliCallOutUpkeep(AgentId sourceAgent, uint32_t buffId) {
    CharCliSend33(sourceAgent, buffId);  // 33
}
inline void CharCliCallOutEffect(AgentId agent, uint32_t skill) {
    CharCliSend34(agent, skill);  // 34
}
inline void CharCliAttackAgent(AgentId agent, uint32_t callFlag) {
    CharCliSend38(agent, callFlag);  // 38
}
inline void CharCliSendCancelAction() {
    CharCliSend40();  // 40
}
inline void CharCliDropUpkeep(uint32_t buffId) {
    CharCliSend41(buffId);  // 41
}
inline void CharCliItemToSelf(uint32_t itemId) {
    CharCliSend48(itemId);  // 48
}
inline void CharCliItemToHero(AgentId hero, uint32_t itemId) {
    CharCliSend49(hero, itemId);  // 49
}
inline void CharCliTalkToAgent(AgentId agent) {
    CharCliSend51(agent);  // 51
}
inline void CharCliWorldAction2(AgentId agent, uint32_t callFlag) {
    CharCliSend57(agent, callFlag);  // 57
}
inline void CharCliSkillPlaceAnswer(uint32_t slot) {
    CharCliSend60(slot);  // 60
}
inline void CharCliPickUpItem(AgentId agent, uint32_t callFlag) {
    CharCliSend63(agent, callFlag);  // 63
}
// The deck builder and the template helpers share message 65.
inline void CharCliChangeSecondaryProfession(AgentId agent, uint32_t profession) {
    CharCliSend65(agent, profession);  // 65
}
inline void CharCliSendSelectAgent(AgentId agent) {
    CharCliSend66(agent);  // 66
}
inline void CharCliSendCurrentPosition() {
    CharCliReportPosition();  // 71
}
inline void CharCliTradeRequest(AgentId agent) {
    CharCliSend73(agent);  // 73
}
inline void CharCliUnequipItem(uint32_t equipSlot, uint32_t bag, uint32_t slot) {
    CharCliSend79(equipSlot, bag, slot);  // 79
}
inline void CharCliHeroUnequipItem(AgentId hero, uint32_t equipSlot, uint32_t bag, uint32_t slot) {
    CharCliSend80(hero, equipSlot, bag, slot);  // 80
}
inline void CharCliUseGadget(AgentId agent, uint32_t callFlag) {
    CharCliSend81(agent, callFlag);  // 81
}
// An agent dragged onto another in the world (a gadget that takes it).
inline void CharCliAgentUseOnAgent(AgentId target, AgentId dragged) {
    CharCliSend82(target, dragged);  // 82
}
inline void CharCliGadgetDialogSend(uint32_t choice) {
    CharCliSend83(choice);  // 83
}
inline void CharCliChangeAppearance(uint32_t appearance) {
    CharCliSend85(appearance);  // 85
}
inline void CharCliMercenaryClear(uint32_t hero) {
    CharCliHeroResetLook(hero);  // 31 in an outpost, 86
}
inline void CharCliMercenarySet(uint32_t hero, uint32_t chatter) {
    CharCliHeroCopyLook(hero, chatter);  // 31 in an outpost, 86
}
inline void CharCliSkillCaptureCancel() {
    CharCliSend90();  // 90
}
inline void CharCliSkillCapture(uint32_t skill) {
    CharCliSend91(skill);  // 91
}
inline void CharCliSetPreview(uint32_t chapter, uint32_t profession) {
    CharCliSend96(chapter, profession);  // 96
}
inline void CharCliVoteKick(const char16_t* name, uint32_t reason) {
    CharCliVote(name, reason);  // 192
}
// Drops on the ground of a game map: part of a stack, an item of one, and carried gold.
inline void CharCliDropItem(uint32_t itemId, uint32_t quantity) {
    CharCliSend44(itemId, quantity);  // 44, game maps only
}
inline void CharCliDropItemWhole(uint32_t itemId) {
    CharCliSend44(itemId);  // 44 {item, 1}, game maps only
}
inline void CharCliDropGold(uint32_t amount) {
    CharCliSend47(amount);  // 47
}

// ---- Heroes, pets and linked players ----
constexpr uint32_t CHAR_HERO_NAME_CHARS = 20;
constexpr uint32_t CHAR_HERO_LOOKS = 5;
constexpr uint32_t CHAR_HERO_FLAG_DISABLED = 1;
// A hero of the account's pool (ids 1 to 37; 38 names no hero).
struct CharHeroData {
    uint32_t hero;
    AgentId agentId;  // while active, else 0
    uint32_t level;
    uint32_t profession;  // CHAR_PROFESSION_NONE for none
    uint32_t values[4];
    uint32_t skillCount;
    uint32_t skills[CHAR_SKILL_HOTKEYS];
    uint32_t flags;
    uint32_t lookFlags;  // 0: the hero's own looks and name
    uint32_t looks[CHAR_HERO_LOOKS];
    uint32_t lookExtras[CHAR_HERO_LOOKS];
    char16_t name[CHAR_HERO_NAME_CHARS];
};
// A hero active in the current map.
struct CharActiveHero {
    uint32_t hero;
    AgentId agent;
    uint32_t inventoryId;
    uint32_t aiMode;
    AgentPosition point;  // x = y = +infinity: none
    uint32_t commandValue;
};
struct CharPetInfo {
    AgentId agent;
    AgentId owner;
    const char16_t* name;  // valid until the pet changes
    uint32_t value1;
    uint32_t value2;
    uint32_t aiMode;
    uint32_t commandValue;
};
// Notices: UI_MSG_HERO_ACTIVATED, _AI_MODE, _COMMAND the active record; UI_MSG_HERO_DEACTIVATED a
// copy of it; UI_MSG_HERO_ADDED, _DISABLED, _ENABLED, _VALUE the hero data; UI_MSG_HERO_MOVE_TO_POINT
// {agent, x, y (float bits), plane, 0}; UI_MSG_PET_ADDED, _AI_MODE {agent, mode},
// UI_MSG_PET_COMMAND {agent, value}; UI_MSG_PET_REMOVED and UI_MSG_PET_RENAMED the agent as the
// payload value itself.
const CharActiveHero* CharCliHeroEnum(uint32_t* index);
const CharHeroData* CharCliHeroEnumData(uint32_t* index);
uint32_t CharCliHeroCount();
const CharHeroData* CharCliHeroFind(uint32_t hero);
const CharActiveHero* CharCliHeroGet(AgentId agent);
uint32_t CharCliHeroIsDisabled(uint32_t hero);
bool CharCliCommanderEnum(uint32_t* index, CharPetInfo* out);
bool CharCliCommanderGet(AgentId agent, CharPetInfo* out);
// The player lends a hero the player's own looks and name (lookFlags non-zero) or takes them back.
void CharCliHeroSetLook(uint32_t hero, uint32_t lookFlags);
// Receivers. 115 carries skills and no looks; 116 looks, look flags and a name, and no skills.
bool CharCliHeroActivate(uint32_t hero, AgentId agent, uint32_t inventoryId, uint32_t aiMode);  // 114
bool CharCliHeroDataAdd(const CharHeroData& data, uint32_t disabled);                           // 115, 116
bool CharCliHeroDeactivate(AgentId agent);                                                      // 117
bool CharCliHeroDisable(uint32_t hero);                                                         // 118
bool CharCliHeroEnable(uint32_t hero);                                                          // 119
bool CharCliHeroSetValue(uint32_t hero, uint32_t value);                                        // 121
bool CharCliHeroSetAiMode(AgentId agent, uint32_t mode);                                        // 98
bool CharCliHeroSetCommand(AgentId agent, uint32_t value);                                      // 99
bool CharCliHeroCommandMoveToPoint(AgentId agent, const AgentPosition& point);                  // 102
void CharCliHeroSetLevel(AgentId agent, uint32_t level);  // value type 37
bool CharCliPetAdd(AgentId agent, AgentId owner, const char16_t* name, uint32_t value1, uint32_t value2,
                   uint32_t aiMode);                         // 178
bool CharCliPetRemove(AgentId agent);                        // 179
bool CharCliPetRename(AgentId agent, const char16_t* name);  // 180
// Part of the agent's removal (248): its active hero record and its pet go.
void CharCliHeroAgentRemove(AgentId agent);

// ---- Challenges, objectives and map markers ----
constexpr uint32_t CHAR_CHALLENGE_FLAG_DESC_FILLED = 1;
constexpr uint32_t CHAR_CHALLENGE_FLAG_MARKER = 2;
constexpr uint32_t CHAR_CHALLENGE_NO_MAP = 883;
constexpr uint32_t CHAR_CHALLENGE_NONE = 0xFFFFFFFF;
constexpr uint32_t CHAR_OBJECTIVE_FLAG_DONE = 2;
// Server ids that index tables or bit sets directly are bounded so that one message cannot make
// the client allocate without limit.
constexpr uint32_t CHAR_MAX_CHALLENGE_ID = 0x10000;
constexpr uint32_t CHAR_MAX_MARKER_ID = 0x1000;
constexpr uint32_t CHAR_MAX_CHALLENGES = 1024;
constexpr uint32_t CHAR_MAX_OBJECTIVES = 1024;
// The words of a challenge notice: {id, x, y (float bits), plane, fourth word, map id, flags}
// (UI_MSG_CHALLENGE_*); the map id is left 0 in UI_MSG_CHALLENGE_DESC.
constexpr uint32_t CHAR_CHALLENGE_NOTICE_WORDS = 7;
struct CharQuestInfo {
    const char16_t* name;
    const char16_t* text;
    uint32_t flags;
};
struct CharQuestDesc {
    const char16_t* desc1;
    const char16_t* desc2;
    const char16_t* third;
    uint32_t value;
};
struct CharObjectiveInfo {
    const char16_t* text;
    uint32_t flags;
};
struct CharMarkerInfo {
    uint32_t markerId;
    float x;
    float y;
    uint32_t plane;
    uint32_t fourth;
    uint32_t value1;
    uint32_t value2;
    uint32_t value3;
    const char16_t* name;
};
// UI_MSG_OBJECTIVE_ADDED.
struct CharObjectiveNotice {
    uint32_t id;
    uint32_t flags;
    const char16_t* text;
};
uint32_t CharCliQuestEnum(uint32_t* index);
void CharCliQuestGetInfo(uint32_t id, CharQuestInfo* out);
uint32_t CharCliQuestGetDesc(uint32_t id, CharQuestDesc* out);
uint32_t CharCliQuestGetActive(uint32_t* id, AgentPosition* position, uint32_t* mapId);
// The map a stored challenge lies on; CHAR_CHALLENGE_NO_MAP for none and for a challenge the
// client does not hold.
uint32_t CharCliQuestGetMapId(uint32_t id);
uint32_t CharCliObjectiveEnum(uint32_t* index);
void CharCliObjectiveGetInfo(uint32_t id, CharObjectiveInfo* out);
uint32_t CharCliMarkerEnum(uint32_t* index, CharMarkerInfo* out);
uint32_t CharCliMarkerGet(uint32_t markerId, CharMarkerInfo* out);
const TBitArray& CharCliGetChallengeDoneBits();
void CharCliQuestAbandon(uint32_t id);      // sends 17
void CharCliQuestRequestDesc(uint32_t id);  // sends 18
void CharCliQuestSetActive(uint32_t id);    // sends 20
void CharCliQuestClearActive();             // sends 19
bool CharCliRecvChallenge(uint32_t id, const AgentPosition& position, uint32_t mapId, uint32_t flags,
                          const char16_t* name, const char16_t* text, const char16_t* third,
                          uint32_t value);  // 73
bool CharCliRecvChallengeNoPosition(uint32_t id, uint32_t flags, const char16_t* name, const char16_t* text,
                                    const char16_t* third, uint32_t value);                     // 80
bool CharCliRecvChallengeDesc(uint32_t id, const char16_t* desc1, const char16_t* desc2);       // 76
bool CharCliRecvChallengeDesc2(uint32_t id, const char16_t* text);                              // 84
bool CharCliRecvChallengeMarker(uint32_t id, const AgentPosition& position, uint32_t mapId);    // 77
bool CharCliRecvChallengePosition(uint32_t id, const AgentPosition& position, uint32_t mapId);  // 81
bool CharCliRecvChallengeTrack(uint32_t id, const AgentPosition& position, uint32_t mapId);     // 83
bool CharCliRecvChallengeRemove(uint32_t id);                                                   // 82
bool CharCliRecvChallengeDone(uint32_t id);                                                     // 74
bool CharCliRecvChallengeDoneBits(uint32_t bytes, const void* data);                            // 75
bool CharCliRecvObjective(uint32_t id, uint32_t value, const char16_t* text);                   // 187
bool CharCliRecvObjectiveDone(uint32_t id);                                                     // 188
bool CharCliRecvObjectiveText(uint32_t id, const char16_t* text);                               // 189
bool CharCliRecvMarker(uint32_t markerId, const AgentPosition& position, uint32_t value1, uint32_t value2,
                       uint32_t value3, const char16_t* name);                   // 141
bool CharCliRecvMarkerRemove(uint32_t markerId);                                 // 142
bool CharCliRecvMarkerValue(uint32_t markerId, uint32_t which, uint32_t value);  // 143 (1), 144 (3)

// ---- Explored map and location bits ----
// The image is at most this many cells, and its data at most this many bytes.
constexpr uint64_t CHAR_MAX_MAP_CELLS = 1ull << 26;
constexpr uint32_t CHAR_MAX_MAP_BYTES = 1u << 22;
constexpr uint32_t CHAR_MAX_LOCATION_ID = 0x10000;
struct CharMapDims {
    uint32_t x;
    uint32_t y;
};
CharMapDims CharCliGetMapDims();
const TArray<uint32_t>& CharCliGetMapBits();
const TBitArray& CharCliGetMissionCompleteBits();
const TBitArray& CharCliGetMissionBonusBits();
const TBitArray& CharCliGetMissionCompleteBitsAlt();
const TBitArray& CharCliGetMissionBonusBitsAlt();
const TBitArray& CharCliGetLocationBits();
const TBitArray& CharCliGetLocationTagBits();
uint32_t CharCliLocationGetFlags(uint32_t locationId);
uint32_t CharCliLocationGetFlagsAlt(uint32_t locationId);
void CharCliMapMarkSpan(uint32_t x0, uint32_t row, uint32_t count);
bool CharCliRecvMapBegin(const CharMapDims& dims, uint32_t byteCount);  // 139
bool CharCliRecvMapChunk(uint32_t dwordCount, const uint32_t* data);    // 138
bool CharCliRecvMapCell(const CharMapDims& cell);                       // 140
// 148: five sets in the order complete, bonus, alternate complete, alternate bonus, location bits.
bool CharCliRecvLocationBits(const uint32_t bytes[5], const void* const data[5]);
bool CharCliRecvLocationFlags(uint32_t locationId, uint32_t flags);                  // 149
bool CharCliRecvLocationBit(uint32_t locationId, uint32_t value);                    // 153
bool CharCliRecvLocationTagBits(uint32_t bytes, const void* data);                   // 250
bool CharCliRecvLocationTag(uint32_t locationId, uint32_t value1, uint32_t value2);  // 251

// ---- Stats, factions and titles ----
constexpr uint32_t CHAR_STATS = 15;
constexpr uint32_t CHAR_FACTIONS = 4;
constexpr uint32_t CHAR_STATS_VIS = 8;
constexpr uint32_t CHAR_MAX_TITLE_ID = 0x1000;
constexpr uint32_t CHAR_MAX_TITLE_TIER = 0x4000;
constexpr uint32_t CHAR_TITLE_NO_NEXT = 0xFFFFFFFF;
constexpr TextId CHAR_TEXT_STAT9 = 84410;
constexpr TextId CHAR_TEXT_TITLE_DECIMAL = 33145;
constexpr TextId CHAR_TEXT_TITLE_TIER = 33146;
constexpr TextId CHAR_TEXT_NUMBER = 4;
struct CharTitle {
    uint32_t flags;
    uint32_t points;
    uint32_t currentTier;
    uint32_t tierStart;
    uint32_t value;
    uint32_t nextTier;
    uint32_t nextPoints;
    uint32_t scale;
    uint32_t finalTier;
    const char16_t* name;
    const char16_t* format;
};
struct CharTitleTier {
    uint32_t flags;
    uint32_t value;
    const char16_t* name;
};
uint32_t CharCliStatGet(uint32_t stat);
uint32_t CharCliGetFactionValue(uint32_t faction);
uint32_t CharCliFactionCompare();
uint32_t CharCliGetCharFlags();
uint32_t CharCliStatVisGet(uint32_t vis);
uint32_t CharCliStatPending();
CharTitle CharCliTitleGet(uint32_t titleId);
uint32_t CharCliTitleEnum(uint32_t* index);
const char16_t* CharCliTitleGetName(uint32_t titleId);
const char16_t* CharCliTitleGetFormat(uint32_t titleId);
uint32_t CharCliTitleGetPoints(uint32_t titleId);
CharTitleTier CharCliTitleTierGet(uint32_t tier);
// The tier if the server has sent it; otherwise false and an unknown tier (no name, value 0). Titles
// may name tiers before the tiers arrive, or tiers the server never sends.
bool CharCliTitleTierFind(uint32_t tier, CharTitleTier* out);
// The tiers the server has sent (tier indexes below it are valid).
uint32_t CharCliTitleTierCount();
CodedString CharCliTitleFormatValue(uint32_t flags, uint32_t value);
CodedString CharCliTitleTierGetName(uint32_t tier, uint32_t flag, uint32_t withValue);
bool CharCliRecvStatGain(uint32_t stat, int32_t amount);         // 238
bool CharCliRecvStats(const uint32_t values[CHAR_STATS]);        // 233
bool CharCliRecvFactionValue(uint32_t faction, uint32_t value);  // 234-237
bool CharCliRecvStatVisFlags(uint32_t setBits, uint32_t mask);   // 239
bool CharCliRecvTitle(uint32_t titleId, const uint32_t block[9], const char16_t* name,
                      const char16_t* format);                                           // 246
bool CharCliRecvTitlePoints(uint32_t titleId, uint32_t points);                          // 245
bool CharCliRecvTitleTier(uint32_t tier, const uint32_t pair[2], const char16_t* name);  // 243

// ---- Server texts, hints, account name and notices ----
constexpr uint32_t CHAR_MAX_TEXT_CHARS = 0x4000;
constexpr uint32_t CHAR_HINT_ID_BIT_CLIENT = 0x10000000;
constexpr uint32_t CHAR_COMM_TYPE_SERVER = 10;
constexpr TextId CHAR_TEXT_SENDER_PLAIN = 11;
constexpr TextId CHAR_TEXT_SENDER_MARKED = 10;
// The account name record; the payload of UI_MSG_ACCT_NAME_*.
struct CharAcctName {
    const char16_t* name;
    uint32_t values[6];
    uint32_t zero;
};
// Quest notices (UI_MSG_QUEST_NOTICE_*, UI_MSG_LOCATION_TAG): one entry or none.
struct CharQuestEntry {
    uint32_t four;
    uint32_t values[3];
};
struct CharQuestNotice {
    uint32_t zero;
    uint32_t count;
    const CharQuestEntry* entry;
    uint32_t extra[2];  // UI_MSG_QUEST_NOTICE_FLAGS: flags2 & 3, flags1 & 3
};
// UI_MSG_CHAT_NOTICE (61).
struct CharChatNotice {
    const char16_t* name;
    const char16_t* text;
    uint32_t a;
    float minusOne;
    uint32_t b;
};
// Server texts (94-97): UI_MSG_COMM_MESSAGE {value, text}; _AGENT {value, text, name, agent, 0};
// _NAMED {value, text, name, tag}; _ABOUT_PLAYER {value, text, player}.
struct CharServerText {
    uint32_t value;
    CodedString text;
    const char16_t* name;
    const char16_t* tag;
    uint32_t agentOrPlayer;
    uint32_t zero;
};
// UI_MSG_DIALOG_TEXT {1, agent, text or null}.
struct CharDialogNotice {
    uint32_t one;
    AgentId agent;
    const char16_t* text;
};
// UI_MSG_HINT.
struct CharHintNotice {
    uint32_t hintId;
    const char16_t* a2;
    const char16_t* a3;
    const char16_t* a4;
    uint32_t a6;
    uint32_t a7;
    uint32_t a8;
    uint32_t ms;  // seconds * 1000 + 500
    uint32_t a9;
};
// UI_MSG_AGENT_NOTICE (158).
struct CharAgentNotice {
    AgentId agent;
    const char16_t* name;
    const char16_t* text;
    uint32_t zero;
    uint32_t value;
};
// UI_MSG_NAME_VALUE (253); UI_MSG_SERVER_NOTICE (51) passes the text itself as the payload.
struct CharNameValueNotice {
    uint32_t value;
    const char16_t* name;
};
// UI_MSG_TEXT_PAIR (192) {a, text1, b, text2, c}.
struct CharTextsNotice {
    uint32_t a;
    const char16_t* text1;
    uint32_t b;
    const char16_t* text2;
    uint32_t c;
};
struct CharDrawKnot {
    int32_t x;
    int32_t y;
};
// UI_MSG_COMPASS_DRAWING (145) {a, b, knot count, knots}.
struct CharDrawNotice {
    uint32_t a;
    uint32_t b;
    uint32_t count;
    const CharDrawKnot* knots;
};
const CharAcctName* CharCliGetAcctNameData();
bool CharCliRecvTextChunk(const char16_t* text);                                       // 93
bool CharCliRecvDialogChunk(const char16_t* text);                                     // 128
bool CharCliRecvPlayerText(uint32_t playerId, uint32_t value);                         // 94
bool CharCliRecvAgentText(AgentId agent, const char16_t* name, uint32_t value);        // 95
bool CharCliRecvNamedText(const char16_t* name, const char16_t* tag, uint32_t value);  // 96
bool CharCliRecvTextAboutPlayer(uint32_t playerId, uint32_t value);                    // 97
bool CharCliRecvDialogText(AgentId agent);                                             // 129
bool CharCliRecvAcctName(const char16_t* name, const uint32_t values[6]);              // 48
bool CharCliRecvAcctRename(const char16_t* name);                                      // 49
bool CharCliRecvAcctValues(const uint32_t values[6]);                                  // 50
bool CharCliRecvHint(uint32_t hintId, const char16_t* const a[3], uint32_t seconds,
                     const uint32_t b[4]);                                        // 122
bool CharCliRecvQuestNotice(uint32_t msgId, uint32_t a, uint32_t b, uint32_t c);  // 78, 108
bool CharCliRecvQuestFlagsNotice(uint32_t flags1, uint32_t flags2, uint32_t a, uint32_t b,
                                 uint32_t c);                 // 150
bool CharCliRecvCharPrefs(uint32_t bytes, const void* data);  // 181
bool CharCliRecvPrefs(AgentId agent, uint32_t value);         // 223

// ---- Vendor windows, accumulated lists and small values ----
constexpr uint32_t CHAR_MAX_ACCUM_VALUES = 0x4000;
constexpr uint32_t CHAR_MAX_REWARDS = 256;
constexpr uint32_t CHAR_MAX_SCORE_VALUES = 0x40000;
constexpr uint32_t CHAR_MAX_ANIMS = 1024;
constexpr uint32_t CHAR_MAX_EFFECT_VALUES = 4096;
constexpr uint32_t CHAR_MAX_PRELOAD_FILES = 4096;
constexpr uint32_t CHAR_DOWNLOAD_PRELOAD_FLAGS = 0x14;
constexpr uint32_t CHAR_HERO_UNLOCK_WORDS = 39;
// UI_MSG_VENDOR_WINDOW: the window type, the vendor, the third word and whether the window was just
// opened; then what the type carries (named below by the message that sends it).
struct CharVendorNotice {
    uint32_t type;
    AgentId vendorAgent;
    uint32_t third;  // 195: v; 199: v
    uint32_t vendorOpen;
    uint32_t words[3];       // 199: w, data count; 200: v, w; 201: v; 205: v, w, x
    float f;                 // 197: 1.0; 202: f
    uint32_t count;          // 197: list 0 count - 1; 202, 203: list 0 count; 199: value count
    const uint32_t* values;  // 197: list 0 from its second value; 199: the values; 202 list 0;
                             // 203: pairs {value & 0x7FFFFFFF, value >> 31}
    const char16_t* text;    // 197
    uint32_t last;           // 197: list 0's first value
};
// UI_MSG_LISTS_* (133, 134, 212, 225): a kind, then each list with its count.
struct CharListsNotice {
    uint32_t kind;
    uint32_t count0;
    const uint32_t* values0;
    uint32_t count1;
    const uint32_t* values1;
};
// A quest-complete entry: message 152 sets the first four words.
struct CharReward {
    uint32_t words[8];
};
// UI_MSG_QUEST_COMPLETE (151).
struct CharRewardNotice {
    const char16_t* text;
    uint32_t count;
    const CharReward* entries;
    uint32_t a;
};
// UI_MSG_HERO_UNLOCKS (120) {a, count, entries of CHAR_HERO_UNLOCK_WORDS words}.
struct CharUnlockNotice {
    uint32_t a;
    uint32_t count;
    const uint32_t* entries;
};
struct CharAnimInfo {
    const char16_t* name;
    uint32_t value;
};
AgentId CharCliGetVendorAgent();
uint32_t CharCliGetVendorOpen();
uint32_t CharCliAnimEnum(uint32_t* index, CharAnimInfo* out);
uint32_t CharCliEffectValueGet(uint32_t id);
uint32_t CharCliEffectPairGetA();
uint32_t CharCliEffectPairGetValue();
void CharCliGetPartyTarget(uint32_t out[4]);
uint32_t CharCliGetPartyReadyValue();
uint32_t CharCliGetSummaryValue();
bool CharCliRecvAccumAppend(uint32_t which, uint32_t count, const uint32_t* values);  // 132/215, 216/249, 224
bool CharCliRecvAccumList0(uint32_t kind);                                            // 133
bool CharCliRecvAccumPairs(uint32_t kind);                                            // 134
bool CharCliRecvAccumBoth();                                                          // 212
bool CharCliRecvAccumBothKind(uint32_t kind);                                         // 225
bool CharCliRecvVendorOpen(AgentId agent);                                            // 196
bool CharCliRecvVendorValue(uint32_t type, uint32_t v);                               // 195
bool CharCliRecvVendorText(uint32_t type, const char16_t* text);                      // 197
bool CharCliRecvVendorList(uint32_t type, uint32_t v, uint32_t count, const uint32_t* values);  // 199
bool CharCliRecvVendorPair(uint32_t type, uint32_t v, uint32_t w);                              // 200
bool CharCliRecvVendorOne(uint32_t type, uint32_t v);                                           // 201
bool CharCliRecvVendorFloat(uint32_t type, float f);                                            // 202
bool CharCliRecvVendorFlags(uint32_t type);                                                     // 203
bool CharCliRecvVendorTriple(uint32_t type, uint32_t v, uint32_t w, uint32_t x);                // 205
bool CharCliRecvHeroUnlocks(uint32_t a, uint32_t count, const uint32_t* groups);                // 120
bool CharCliRecvReward(uint32_t a, uint32_t b, uint32_t c, uint32_t d);                         // 152
bool CharCliRecvRewardsDone(uint32_t a, const char16_t* text);                                  // 151
bool CharCliRecvScoreValues(uint32_t count, const uint32_t* values);                            // 191
bool CharCliRecvScoreAll(uint32_t a, uint32_t b);                                               // 193
bool CharCliRecvScoreSlice(uint32_t index, uint32_t a);                                         // 194
bool CharCliRecvAnim(const char16_t* name, uint32_t value);                                     // 185
bool CharCliRecvAnimsClear();                                                                   // 186
bool CharCliRecvInstanceReset();                                                                // 171
bool CharCliRecvEffectValue(uint32_t id, uint32_t value);                                       // 147
bool CharCliRecvEffectPair(uint32_t a, uint32_t value);                                         // 252
bool CharCliRecvPartyTarget(const AgentPosition& position);                                     // 103
bool CharCliRecvPartyReady(uint32_t value);                                                     // 112
bool CharCliRecvSummaryValue(uint32_t value);                                                   // 124
bool CharCliRecvPreloadFile(uint32_t fileId);                                                   // 106
// The agent's effect value goes (the last entry moves into its place); part of 248.
void CharCliEffectValueRemove(AgentId agent);
