// The character client's own types: the context in its property-context slot, the tables of
// players, monster classes and per-agent records, and the character object of each character
// agent.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/List.h"
#include "Engine/Agent/AgentTimer.h"
#include "Game/Char/CharCli.h"

#include <cstdint>
#include <initializer_list>

// An owned zero-terminated UTF-16 string in a block of exactly its length; null when none.
class CCharString {
public:
    CCharString() = default;
    CCharString(const CCharString& source) { Set(source.m_text); }
    CCharString& operator=(const CCharString& source);
    ~CCharString() { Clear(); }
    void Set(const char16_t* text);
    void Clear();
    const char16_t* Get() const { return m_text; }

private:
    char16_t* m_text = nullptr;
};

struct CharMonsterClass {
    CharInfo info{};
    CCharString name;
    TArray<uint32_t> composites;
};

struct CharLinkGroup {
    uint32_t owner = 0;
    uint32_t value = 0;
    TArray<uint32_t> members{64};
};

struct CharCliPlayer {
    AgentId agent = 0;
    CharInfo summary{};
    CCharString codedName;
    CCharString name;
    uint32_t linkTarget = 0;
    uint32_t title = 0;
    uint32_t flags = 0;
    CharLinkGroup linkGroup;
};
constexpr uint32_t CHAR_PLAYER_FLAG_FILLED = 0x100;

struct CharAgentRecord {
    uint32_t look = 0;
    uint32_t lookItems[5]{};
    uint32_t lookValues[5]{};
    uint32_t level = 0;
    uint32_t colourScale = 0;
    CCharString name;
};

struct CharDisplayRecord {
    AgentId agent;
    uint32_t ownerKey;
    uint32_t classId;
};

struct CharPosition {
    float x;
    float y;
    uint32_t plane;
    uint32_t value;
};

// A map marker; a record with id 0 is free.
struct CharMarker {
    uint32_t id = 0;
    CharPosition position{};
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t value3 = 0;
    CCharString name;
};

struct CharBuffState {
    AgentId agent = 0;
    TArray<CharBuffSource> sources{16};
    TArray<CharBuffTarget> targets{10};
};

struct CharMorale {
    AgentId agent;
    int32_t value;
};

struct CharTeamScore {
    float score;
    uint32_t token;
};

// Ranks the teams of the map by how much of each stands near the watched point, every
// CHAR_RANK_PERIOD_MS of the server's clock while there is one.
class CharCliObserver : public AgTimerNode {
public:
    void OnTimer(uint32_t time) override;
    void Reset();
    void Rank();

    TArray<CharTeamScore> teams{32};
    TArray<uint32_t> ranking{32};  // the last ranking's team tokens, best first
    uint32_t pending = 0;
    uint32_t due = 0;
    AgentId observedAgent = 0;
    uint32_t observedMarker = 0;

private:
    bool WatchedPoint(float* x, float* y) const;
    void ScheduleEarliest();
};
constexpr uint32_t CHAR_RANK_PERIOD_MS = 5000;

struct CharScoreSlice {
    uint32_t scores[CHAR_SCORES_TEAM]{};
};
struct CharScoreSeries {
    TArray<CharScoreSlice> slices{21};
};

// Skill bars: the eight hot keys of an agent, its per-hot-key flags, its pending skills (key skill
// << 16 plus copy, sorted) and its active hot key.
struct CharHotKey {
    uint32_t adrenaline;
    uint32_t adrenalineShown;
    uint32_t rechargeEnd;  // TimeGetMs; 0 ready, CHAR_RECHARGE_DISABLED without end
    uint32_t skill;
    uint32_t copy;
};
struct CharPendingSkill {
    uint32_t key;
    uint32_t refCount;
};
struct CharHotKeyState {
    AgentId agent = 0;
    CharHotKey hotKey[CHAR_SKILL_HOTKEYS]{};
    uint32_t flags = 0;
    TArray<CharPendingSkill> pending{32};
    uint32_t active = CHAR_HOTKEY_NONE;
};
struct CharSkillCopies {
    uint32_t skill;
    uint32_t copies;
};

// Attributes: the entries of an agent, its pending local changes in the order they were made, the
// sequence numbers they gave back, and the attributes the interface lists (ascending).
struct CharAttribModifier {
    uint32_t sequence;
    uint32_t attrib;
    int32_t level;
    int32_t points;
};
struct CharAttribState {
    AgentId agent = 0;
    CharAttribEntry attrib[CHAR_ATTRIBS]{};
    TArray<CharAttribModifier> modifiers{16};
    TArray<uint32_t> freeSequences{64};
    uint32_t nextSequence = 0;
    TArray<uint32_t> listed{64};
    int32_t attribPointsAvail = 0;
    int32_t pointsSecond = 0;
};
struct CharProfessionEntry {
    AgentId agent;
    uint32_t primary;
    uint32_t secondary;
    uint32_t secondaryBits;
    uint32_t flag;
};

struct CharPet {
    AgentId agent = 0;
    AgentId owner = 0;
    CCharString name;
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t aiMode = 0;
    uint32_t commandValue = 0;
};

class CharCliChar;

// The members that other parts of the character client own are made, reset and freed through
// the hooks those parts fill, in this order on reset.
enum CharCliPartId : uint32_t {
    CHAR_PART_TEXTS,    // account name, message and dialog texts
    CHAR_PART_VENDOR,   // accumulated lists, rewards, score values, small values
    CHAR_PART_MAP,      // explored map being received, explored image, location sets
    CHAR_PART_VALUES,   // agent pools, update operands, sounds
    CHAR_PART_ATTRIBS,  // attribute and profession tables
    CHAR_PART_BUFFS,
    CHAR_PART_CHALLENGES,  // challenges, objectives, markers
    CHAR_PART_HEROES,      // heroes, commanders
    CHAR_PART_MORALE,      // morale, observer
    CHAR_PART_SCORE,
    CHAR_PART_SKILLS,
    CHAR_PART_STATS,  // stats, factions, titles, title tiers
    CHAR_PARTS
};
struct CharCliContext;
struct CharCliPartHooks {
    void (*create)(CharCliContext* context);
    void (*reset)(CharCliContext* context);
    void (*destroy)(CharCliContext* context);
    // The controlled character's reset by the server (the objectives go).
    void (*controlReset)(CharCliContext* context);
};
void CharCliRunControlReset(CharCliContext* context);
void CharCliSetPartHooks(CharCliPartId part, const CharCliPartHooks& hooks);

struct CharCliContext {
    CharCliContext();
    ~CharCliContext();
    CharCliContext(const CharCliContext&) = delete;
    CharCliContext& operator=(const CharCliContext&) = delete;

    TArray<CharDisplayRecord> displayArray{21};
    TArray<uint32_t> henchmanArray{64};
    CharPosition partyTarget{};
    // Every character object alive, in creation order.
    TList<CharCliChar> charList;
    uint32_t clientFlags = 0;
    uint32_t localPlayerId = 0;
    CharCliChar* playerControlledChar = nullptr;
    CCharString localName;
    CharPosition lastReport{};
    uint32_t playerTeamToken = 0;
    TArray<CharAgentRecord> charAgentArray{4};
    TArray<CharMonsterClass> monsterArray{5};
    TArray<CharCliPlayer> playerArray{3};
    // Value updates: pools by agent id, the operands of the integer updates, the sounds played.
    TArray<CharAgentPools> agentPools{4};
    uint32_t updateAccum[CHAR_UPDATE_OPERANDS]{};
    // Integer type 10's value: the skill that the next damage or stat change of a source is shown with.
    uint32_t pendingSource = 0;
    AgentId highlightAgent = 0;
    TArray<HSound> sounds{8};
    TArray<CharMarker> markerArray{6};
    TArray<CharBuffState> buffStates{8};
    TArray<CharMorale> morale{16};
    CharCliObserver observer;
    TArray<CharScoreSeries> scoreSeries{4};
    uint32_t scoreSliceCount = 0;
    // Skill bars sorted by agent, the known skills and their copies, and the bars whose adrenaline
    // display step is due, oldest first.
    TArray<CharHotKeyState> hotKeyStates{4};
    TBitArray skillBits2;
    TBitArray knownSkills;
    TArray<CharSkillCopies> skillCopies{16};
    TArray<AgentId> skillAdrenalineUpdateArray{8};
    // Attribute states and profession entries, each sorted by agent.
    TArray<CharAttribState> attribStates{4};
    TArray<CharProfessionEntry> professions{8};
    // The hero pool by hero id, the active heroes and the pets by agent.
    TArray<CharHeroData> heroPool{8};
    TArray<CharActiveHero> activeHeroes{8};
    TArray<CharPet> pets{8};
    void* partData[CHAR_PARTS]{};
};

CharCliContext* CharCliGetContext();
// The character object of a live character agent; null (with the reason in *reason) otherwise.
CharCliChar* CharCliAgentGetChar(AgentId agent, const char** reason);
void CharCliInvalidateLastReport(CharCliContext* context);
// A part's state in its context slot: made and freed with the context, and emptied by Reset when
// the game is left.
template <class T, CharCliPartId Part, void (*Reset)(CharCliContext*, T*)>
class TCharCliPart {
public:
    static T* Get(CharCliContext* context) { return static_cast<T*>(context->partData[Part]); }
    static T* Get() { return Get(CharCliGetContext()); }
    static bool Register() {
        CharCliSetPartHooks(Part, {Create, ResetPart, Destroy, nullptr});
        return true;
    }

private:
    static void Create(CharCliContext* context) { context->partData[Part] = new T; }
    static void ResetPart(CharCliContext* context) { Reset(context, Get(context)); }
    static void Destroy(CharCliContext* context) {
        delete Get(context);
        context->partData[Part] = nullptr;
    }
};
const CharCliViewHooks& CharCliView();
const CharCliLookupHooks& CharCliLookup();
const CharCliWorldHooks& CharCliWorld();
// One call of the agent view's API through the view hooks' call entry.
void CharCliViewCall(const char* op, AgentId agent, std::initializer_list<CharViewArg> args = {});
inline CharViewArg CharViewWord(uint32_t word) {
    return CharViewArg{word, 0.0f, false};
}
inline CharViewArg CharViewFloat(float value) {
    return CharViewArg{0, value, true};
}
// Broadcasts an interface message whose payload is the words.
void CharCliBroadcast(uint32_t id, std::initializer_list<uint32_t> words);
// Logs that a server message was refused and why; false.
bool CharCliFail(uint32_t msgId, const char* reason);
// The per-agent record, the table grown to cover the agent (below AGENT_MAX_ID).
CharAgentRecord* CharCliAgentGrowRecord(CharCliContext* context, AgentId agent);
// A live character agent's object; null otherwise.
CharCliChar* CharCliAgentGetLiveChar(AgentId agent);
// The pool record of the agent, the table grown to cover it (agent below AGENT_MAX_ID).
CharAgentPools* CharCliAgentGrowPools(CharCliContext* context, AgentId agent);
// Empties the value, buff, morale, observer and score state (the context's reset and destruction).
void CharCliValuesReset(CharCliContext* context);
void CharCliBuffsReset(CharCliContext* context);
void CharCliMoraleReset(CharCliContext* context);
void CharCliScoreReset(CharCliContext* context);
void CharCliSkillsReset(CharCliContext* context);
void CharCliAttribsReset(CharCliContext* context);
void CharCliHeroesReset(CharCliContext* context);
// Grows the player table to cover the id; false (logged) for an id past the project's limit.
bool CharCliPlayerGrow(CharCliContext* context, uint32_t playerId);
bool CharCliMonsterExists(const CharCliContext* context, uint32_t classId);
// The mission objectives go (the instance reset).
void CharCliObjectivesClear(CharCliContext* context);

constexpr float CHAR_TURN_SPEED = 2.0943952f;
constexpr uint32_t CHAR_PATH_LENGTH = 8;
constexpr uint32_t CHAR_FACING_DELAY_MS = 250;
constexpr uint32_t CHAR_POLL_PERIOD_MS = 100;
constexpr uint32_t CHAR_POLL_LINGER_MS = 2000;

class CharCliChar : public AgTimerNode {
public:
    static constexpr uint32_t FLAG_LOCKED = 0x01;
    static constexpr uint32_t FLAG_CONTROLLED = 0x02;
    static constexpr uint32_t FLAG_FACING_REPORTS = 0x04;
    static constexpr uint32_t FLAG_NO_TURN = 0x20;
    static constexpr uint32_t FLAG_MINION = 0x40;

    CharCliChar(AgentId agent, uint32_t classId);
    ~CharCliChar() override;
    void OnTimer(uint32_t time) override;
    void Notify(const AgentNotification& notify);

    bool MoveToPoint(const AgentPosition& target);
    bool MoveInDirection(const AgentPosition& start, const float direction[2], const AgentPosition& goal,
                         uint32_t facingMode);
    void SetFacingDirection(const float direction[2]);
    void SetFacingReports(bool enable);
    void SetTurnRate(float rate);
    void ReleaseMovement();
    void StopMoving();
    void SetEquipment(uint32_t slot, uint32_t itemId, uint32_t heldKind);
    void FaceAgent(AgentId target);
    void OnValueUpdate(uint32_t type, AgentId source, uint32_t value);
    void SetStatus(uint32_t status);

    bool IsPlayer() const { return (m_class & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE; }
    bool IsDead() const { return (m_status & CHAR_STATUS_DEAD) != 0; }
    uint32_t EffectiveClass() const { return m_classOverride ? m_classOverride : m_class; }

    AgentId m_agent;
    uint32_t m_class;
    uint32_t m_classOverride = 0;
    uint32_t m_compositeMask = 0;
    uint32_t m_equipment[CHAR_EQUIP_SLOTS]{};
    uint32_t m_heldKind = CHAR_HELD_KIND_NONE;
    float m_facingDir[2]{};
    float m_lastDir[2]{};
    uint32_t m_lastFacingMode = 1;
    uint32_t m_moveMode = 1;
    uint32_t m_flags = 0;
    uint32_t m_moveSequence = 0;
    float m_speedFactor = 1.0f;
    AgentPosition m_path[CHAR_PATH_LENGTH];
    float m_turnRate = 0;
    float m_lastReportAngle = 0;
    float m_lastReportFactor = 0;
    uint32_t m_status = 0;
    uint32_t m_timerPending = 0;
    uint32_t m_timerDue[2]{};
    uint32_t m_lastMovement = 0;
    // The game camera's heading for camera-relative walking, and whether the eye is inside the
    // character (fully faded).
    float m_cameraHeading[2]{};
    uint32_t m_cameraInside = 0;
    TLink<CharCliChar> m_link;

private:
    void BecomeControlled(CharCliContext* context);
    void ResetPath();
    void RequestFacingReport();
    void RequestMovementPoll();
    void RequestMovementPollNow();
    void SendFacing();
    void PollMovement();
    void ScheduleEarliest();
    void WaypointReached(uint32_t sequence);
    void SendFacingReport(float angle, float factor);
    bool Controlled() const { return (m_flags & FLAG_CONTROLLED) != 0; }
    // Copies up to 8 waypoints after the first into the path and empties the rest.
    void KeepPath(const AgentPosition* points, uint32_t count);
};
