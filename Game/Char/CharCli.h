// The character client: the client's mirror of what the game server says about characters (the
// players and monster classes of the current map, the per-agent character records, the
// character object of every character agent and the controlled character's movement), kept in the
// calling thread's property context, slot PROP_SLOT_CHAR.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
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
    // The hero name text of an agent that is a hero of the hero table, 0 when it is none.
    TextId (*heroNameText)(AgentId agent);
    // The owner agent of the agent's commander record, 0 when it has none.
    AgentId (*commanderOwner)(AgentId agent);
    // The item client's data of an item, null when it does not know the item.
    const CharItemData* (*itemGetData)(uint32_t itemId);
    // The hero module's level of the hero that the agent is.
    void (*heroSetLevel)(AgentId agent, uint32_t level);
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
// The controlled character's agent, 0 when none.
AgentId CharCliAgentGetControlled();
uint32_t CharCliGetClientFlags();

// ---- Players, monster classes and names ----
const CharInfo* CharCliGetCharInfo(uint32_t classId);
const CharInfo* CharCliAgentGetCharInfo(AgentId agent);
const CharInfo* CharCliAgentGetBaseCharInfo(AgentId agent);
uint32_t CharCliAgentGetAppearance(AgentId agent);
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
uint32_t CharCliAgentGetLookItem(AgentId agent, uint32_t id);
uint32_t CharCliAgentGetLookValue(AgentId agent, uint32_t id);
uint32_t CharCliAgentIsMinion(AgentId agent);
const CharInfo* CharCliMinionGetClass(AgentId agent);
AgentId CharCliHenchmanEnum(uint32_t* index);
void CharCliAgentRemove(AgentId agent);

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
// The controlled character's movement and facing, for the character commands. False when no
// character is controlled or the path finder gives no path (the caller releases movement).
bool CharCliMoveToPoint(const AgentPosition& target);
bool CharCliMoveInDirection(const AgentPosition& start, const float direction[2], const AgentPosition& goal,
                            uint32_t facingMode);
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
                           uint32_t d);                                   // 164
bool CharCliRecvViewPair(AgentId agent, uint32_t a, uint32_t b);          // 167
bool CharCliRecvFaction(AgentId agent, uint32_t a, uint32_t b);           // 92
bool CharCliRecvLookRefresh(AgentId agent);                               // 190
bool CharCliRecvSoundAt(const AgentPosition& position, uint32_t fileId);  // 168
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
bool CharCliObserveAgent(AgentId agent);     // 172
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

// ---- Messages sent ----
constexpr uint32_t CHAR_MSG_FACING = 64;
// The facing report {angle, speed factor}, both as float bits.
void CharMsgFacing(float angle, float factor);
// The connection the character messages leave on; null: the game connection.
void CharMsgSetConn(CMsgConn* conn);

// ---- Preferences ----
// 0 when there is no character link, else 1 after sending the character preference blob.
uint32_t CharCliSendPrefs(uint32_t bytes, const void* data);
