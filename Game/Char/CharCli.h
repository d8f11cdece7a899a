// The character client: the client's mirror of what the game server says about characters (the
// players and monster classes of the current map, the per-agent character records, the
// character object of every character agent and the controlled character's movement), kept in the
// calling thread's property context, slot PROP_SLOT_CHAR.
#pragma once

#include "Engine/Agent/Agent.h"
#include "Engine/Text/Text.h"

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
};
void CharCliSetLookupHooks(const CharCliLookupHooks* hooks);

// ---- Context ----
void CharCliContextReset();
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
// Per-agent values that reach the character object: status, equipment and integer updates.
void CharCliAgentSetStatus(AgentId agent, uint32_t status);
void CharCliAgentSetEquipment(AgentId agent, uint32_t slot, uint32_t itemId, uint32_t heldKind);
void CharCliAgentValueUpdate(AgentId agent, uint32_t type, AgentId source, uint32_t value);

// ---- Messages sent ----
constexpr uint32_t CHAR_MSG_FACING = 64;
// The facing report {angle, speed factor}, both as float bits.
void CharMsgFacing(float angle, float factor);
// The connection the character messages leave on; null: the game connection.
void CharMsgSetConn(CMsgConn* conn);

// ---- Preferences ----
// 0 when there is no character link, else 1 after sending the character preference blob.
uint32_t CharCliSendPrefs(uint32_t bytes, const void* data);
