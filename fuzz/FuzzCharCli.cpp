// The character client's receivers under whatever a game server sends: the bytes decode to
// receiver calls with arbitrary arguments, agent adds and removals, server time steps, and the
// interface's calls that follow them (queries, moves, turning). Nothing asserts, reads past a
// table or keeps growing.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCliInt.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Testing/AgentScript.h"
#include "Testing/CharViewRecorder.h"
#include "fuzz/FuzzCheck.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The mission client's row handler of the map-info message: gives the run a player id and a map.
bool MissionCliRecvMapInfo(const void* record, void* param);

namespace FuzzCharCliLocal {

namespace {

// Turns the input into typed values. Reading past the end yields 0 instead of failing, so a step
// that begins on the last byte still completes, with zeros for the rest of its arguments. The
// bytes are borrowed and must outlive the reader.
class CReader {
public:
    CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    // The single place that touches the input and moves the position; the wider reads are built on
    // it and so inherit its bound.
    uint8_t U8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint32_t U16() { return U8() | uint32_t(U8()) << 8; }
    uint32_t U32() { return U16() | U16() << 16; }
    // Small ids most of the time, so that calls meet each other; any 32-bit value now and then.
    uint32_t Id() {
        // A first byte below 0xF0 gives an id from 0 to 23, so 0 is among them: 0x19 gives 1. The
        // 16 values from 0xF0 up read four more bytes and return them whole.
        const uint8_t kind = U8();
        return kind < 0xF0 ? kind % 24 : U32();
    }
    // Whole numbers from 0 to 16383, which keeps the point inside the world rectangle that the
    // entry function sets.
    float Coord() { return float(U16() % 16384); }
    // Any float now and then: the interface's values are not trusted either.
    float Value() {
        // Mostly whole numbers from -2000 to 17999, which reach outside the world rectangle on
        // both sides. From 0xF0 up the raw bits are used, so NaN and the infinities can come out.
        const uint8_t kind = U8();
        return kind < 0xF0 ? float(int32_t(U16() % 20000) - 2000) : std::bit_cast<float>(U32());
    }
    // A wide string of up to 15 characters, or null.
    const char16_t* Wide() {
        // Lengths 0 to 15 give a string and 16 gives null.
        const uint32_t length = U8() % 17;
        if (length == 16)
            return nullptr;
        // One unit more than the length, all zero, so the text is terminated whatever is drawn. A
        // zero unit drawn in the middle ends it early.
        m_text.assign(length + 1, 0);
        for (uint32_t i = 0; i < length; ++i)
            m_text[i] = char16_t(U16());
        // The pointer is into m_text and is good only until the next call of Wide, so callers pass
        // it on at once.
        return m_text.data();
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    // Storage behind the last string that Wide returned.
    std::u16string m_text;
};

// Holds the property context that the clients run in. The entry function keeps one for the whole
// process, so client state carries over from one input to the next unless it is reset there.
struct Scope {
    Scope() {
        context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(context);
        TimeContextSet(132223104000000000ull, 1000);
    }
    ~Scope() {
        // The context stops being the current one before it is destroyed, so the current pointer
        // does not dangle.
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    PropContext* context;
};

// The view, item and world stand-in: items 1 to 15 of every kind, 16 and 17 the key items of a
// body and a hat costume set (with their auras, where the game data gives them).
Testing::CCharViewRecorder& View() {
    // Built on the first call and never deleted, so it is shared by all inputs and what one input
    // sets on it is still there for the next. The costume tables are searched only once.
    static Testing::CCharViewRecorder* s_view = [] {
        auto* view = new Testing::CCharViewRecorder;
        // The second field cycles through 0 to 7, so items 1 and 9 both get 1 and item 8 gets 0.
        for (uint32_t item = 1; item < 16; ++item)
            view->items[item] = CharItemData{item, uint8_t(item % 8), 0, 0, item, 0};
        // The fallback is set 1's item, used when the search below finds nothing.
        uint32_t body = ConstCostumeGetBodyItem(1, 3, 0);
        for (uint32_t set = 1; set <= COSTUME_BODY_COUNT; ++set) {
            const uint32_t key = ConstCostumeGetBodyItem(set, 3, 0);
            // A set qualifies if it has an item, has an aura, and is the set found when looking up
            // from that item. The last test matters where sets share an item: the lookup would
            // then lead to another set. The first match ends the search.
            if (key && ConstCostumeGetBodyValue(set) != CHAR_AURA_NONE &&
                ConstCostumeFindBodySet(key, 0) == set) {
                body = key;
                break;
            }
        }
        // The same search for hats, again with set 1 as the fallback.
        uint32_t hat = ConstCostumeGetHatItem(1, 0);
        for (uint32_t set = 1; set <= COSTUME_HAT_COUNT; ++set) {
            const uint32_t key = ConstCostumeGetHatItem(set, 0);
            if (key && ConstCostumeGetHatValue(set) != CHAR_AURA_NONE &&
                ConstCostumeFindHatSet(key, 0) == set) {
                hat = key;
                break;
            }
        }
        // Entries 16 and 17 are within reach of Equipment, which draws item ids from 0 to 19; 0,
        // 18 and 19 get no entry here.
        view->items[16] = CharItemData{body, 2, 0, 0, 0, 0};
        view->items[17] = CharItemData{hat, 2, 0, 0, 0, 0};
        view->altitude = 3;
        return view;
    }();
    return *s_view;
}

// Usually hundredths from -0.64 to 1.75, so values below 0 and above 1 both occur: byte 114 gives
// 0.5. From 0xF0 up it is any float, NaN included.
float Fraction(CReader& in) {
    const uint8_t kind = in.U8();
    return kind < 0xF0 ? float(int32_t(kind) - 64) / 100.0f : std::bit_cast<float>(in.U32());
}

// The coordinates come from Value and so may be off the map or not finite; the third member is 0
// or 1.
AgentPosition Position(CReader& in) {
    const float x = in.Value();
    return AgentPosition{x, in.Value(), in.U8() % 2u, 0};
}

// Arguments that read the input are first put in locals, because C++ leaves the order of
// evaluating call arguments open. At most one argument in each call reads the input itself, so the
// same bytes mean the same call under any compiler.
void ValueUpdates(CReader& in) {
    const AgentId agent = in.Id();
    switch (in.U8() % 4) {
        case 0: {
            // Types 0 to 71. The last argument is a single byte or a full 32-bit value, chosen by
            // the low bit of a byte of its own.
            const uint32_t type = in.U8() % 72;
            const AgentId source = in.Id();
            CharCliAgentIntUpdate(type, agent, source, in.U8() & 1 ? in.U32() : in.U8());
            break;
        }
        case 1: {
            const uint32_t type = in.U8() % 66;
            const uint32_t value = in.Id();
            CharCliAgentFloatUpdate(type, agent, value, Fraction(in));
            break;
        }
        case 2: {
            const float fraction = Fraction(in);
            CharCliAgentSetEnergyLimit(agent, fraction, Fraction(in));
            break;
        }
        default: {
            // Half the time the fixed bit 0x10, so that setting and clearing the same status meet;
            // otherwise any mask.
            const uint32_t status = in.U8() & 1 ? 0x10 : in.U32();
            CharCliAgentSetStatus(agent, status, in.U8() & 1);
            break;
        }
    }
}

// The whole item list is drawn before the action is chosen, so the number of bytes used up to that
// point does not depend on the action.
void Equipment(CReader& in) {
    const AgentId agent = in.Id();
    uint32_t items[CHAR_EQUIP_SLOTS];
    for (uint32_t& item : items)
        item = in.U8() % 20;
    switch (in.U8() % 5) {
        case 0:
            // The list has CHAR_EQUIP_SLOTS entries, and this call and the next differ in how many
            // they announce: two, or the full list.
            CharCliRecvEquipment(agent, 0, 2, items);
            break;
        case 1:
            CharCliRecvEquipment(agent, 0, CHAR_EQUIP_SLOTS, items);
            break;
        case 2: {
            // A byte with its top bit set leads to any 32-bit slot. Otherwise a second byte gives
            // 0 to 9.
            const uint32_t slot = in.U8() & 0x80 ? in.U32() : in.U8() % 10;
            CharCliRecvEquipmentSlot(agent, slot, items[0]);
            break;
        }
        case 3:
            CharCliRecvClassOverride(agent, in.U8() & 1 ? in.U32() : in.U8() % 4);
            break;
        default:
            // The getters, run for an agent that may be 0 or unknown to the client. Results are
            // dropped; what counts is that the calls return.
            for (uint32_t prop = 0; prop < CHAR_EQUIP_SLOTS; ++prop)
                CharCliAgentGetEquipment(agent, prop);
            CharCliAgentGetBundle(agent);
            CharCliControlledGetBundle();
            CharCliAgentGetPools(agent);
            break;
    }
}

// Messages that carry few values. The agent, a full word a and a byte b are drawn for each case,
// and several cases then choose between a and b so that small and huge values both turn up.
void Forwards(CReader& in) {
    const AgentId agent = in.Id();
    const uint32_t a = in.U32();
    const uint32_t b = in.U8();
    switch (in.U8() % 13) {
        case 11: {
            // Three lists of five words each, kept in one array and passed as pointers to entries
            // 0, 5 and 10.
            uint32_t lists[15];
            for (uint32_t& word : lists)
                word = in.U32();
            CharCliRecvViewLists(b, a, agent, lists, lists + 5, lists + 10);
            break;
        }
        case 12: {
            // Elements of a braced list are evaluated left to right, so these reads have a fixed
            // order without locals.
            const float v[3] = {Fraction(in), Fraction(in), Fraction(in)};
            const float w[2] = {Fraction(in), Fraction(in)};
            CharCliRecvViewVectors(b, v, w);
            break;
        }
        case 0: {
            const AgentPosition at = Position(in);
            const float x = Fraction(in);
            CharCliRecvViewEffect(agent, at, x, a, b, in.U8());
            break;
        }
        case 1:
            CharCliRecvViewPair(agent, a, b);
            break;
        case 2:
            CharCliRecvProfessions(agent, a, b);
            break;
        case 3:
            // The choice is between any 32-bit value and one below 256.
            CharCliRecvAgentFile(agent, in.U8() & 1 ? a : b);
            break;
        case 4:
            CharCliRecvViewValue(agent, a);
            break;
        case 5: {
            const float first = Fraction(in);
            CharCliRecvViewFloats(agent, first, Fraction(in));
            break;
        }
        case 6:
            CharCliRecvViewPoint(Position(in), agent, a, b, 0);
            break;
        case 7:
            CharCliRecvFaction(agent, a, b);
            break;
        case 8:
            CharCliRecvLookRefresh(agent);
            break;
        case 9:
            CharCliRecvViewByte(b);
            break;
        default: {
            const AgentPosition at = Position(in);
            CharCliRecvSoundAt(at, in.U8() & 1 ? a : b);
            break;
        }
    }
}

// Buff ids stay between 0 and 7, so adds, extensions and removals often hit the same buff, and the
// same id is often added twice.
void Buffs(CReader& in) {
    const AgentId agent = in.Id();
    const AgentId other = in.Id();
    const uint32_t buffId = in.U8() % 8;
    const uint32_t value = in.U8();
    switch (in.U8() % 9) {
        case 0:
            // The agent pair is passed the other way round than in the target add below, so one
            // pair of ids can be used from both ends.
            CharCliBuffSourceAdd(other, agent, value, value, buffId);
            break;
        case 1:
            CharCliBuffSourceRemove(agent, buffId);
            break;
        case 2:
            CharCliBuffTargetAdd(agent, other, value, value, buffId);
            break;
        case 3:
            CharCliBuffTargetAddTimed(agent, value, value, buffId, Fraction(in));
            break;
        case 4:
            CharCliBuffTargetExtendTimed(agent, value, buffId, Fraction(in));
            break;
        case 5:
            CharCliBuffTargetRemove(agent, buffId);
            break;
        case 6:
            CharCliBuffAgentRemove(agent);
            break;
        case 7: {
            uint32_t index = 0;
            // The index is the cursor of the enumeration and has to go back to 0 before the second
            // list is walked. The loop ends only when the call returns false, so a cursor that
            // stops advancing shows up as a hang.
            while (CharCliBuffEnumSource(agent, &index)) {
            }
            index = 0;
            while (CharCliBuffEnumTarget(agent, &index)) {
            }
            break;
        }
        default:
            CharCliMoraleSet(agent, int32_t(in.U32()));
            CharCliMoraleGet(other);
            break;
    }
}

void Observe(CReader& in) {
    switch (in.U8() % 4) {
        case 0:
            CharCliObserveAgent(in.Id());
            break;
        case 1:
            CharCliObserveMarker(in.Id());
            break;
        case 2: {
            // A map marker as the marker messages leave it.
            CharCliContext* context = CharCliGetContext();
            // Ids 0 to 31, which limits the array to 32 entries however often this step runs.
            const uint32_t id = in.U8() % 32;
            // The array only grows: with 4 entries, id 9 makes it 10 long, while id 2 leaves the
            // length alone.
            if (id >= context->markerArray.Count())
                context->markerArray.SetCount(id + 1);
            // An entry's id equals its index.
            context->markerArray[id].id = id;
            context->markerArray[id].position = CharPosition{in.Coord(), in.Coord(), 0, 0};
            break;
        }
        default:
            CharCliObserverReset();
            break;
    }
}

// Up to 63 words of one byte each. The list may be empty, and the announced count is the list's
// true length, so a read past it is the receiver's own.
void Scores(CReader& in) {
    std::vector<uint32_t> words(in.U8() % 64);
    for (uint32_t& word : words)
        word = in.U8();
    // Half the time any mask, otherwise one with only its low four bits in use.
    const uint32_t mask = in.U8() & 1 ? in.U32() : in.U8() % 16;
    switch (in.U8() % 3) {
        case 0:
            CharCliScoreSetAll(in.U8() & 1 ? in.U32() : in.U8() % 8, mask, uint32_t(words.size()),
                               words.data());
            break;
        case 1: {
            // Half the time the present slice count, so a series can be extended in order;
            // otherwise any number, which is mostly out of sequence.
            const uint32_t slice = in.U8() & 1 ? CharCliScoreSliceCount() : in.U32();
            CharCliScoreAddSlice(slice, mask, uint32_t(words.size()), words.data());
            break;
        }
        default: {
            uint32_t index = 0;
            // Stops at team 0. Each round draws a column below CHAR_SCORES_TEAM and fills a fresh
            // array, so nothing is carried from team to team.
            while (const uint32_t team = CharCliScoreEnumTeams(&index)) {
                TArray<uint32_t> out;
                CharCliScoreGetColumn(team, in.U8() % CHAR_SCORES_TEAM, &out);
            }
            break;
        }
    }
}

// The first word is the message number. The size is passed in bytes, so a record of two words is
// announced as 8.
bool AgentRecord(const std::vector<uint32_t>& record) {
    return AgentRecvRecord(record.data(), uint32_t(record.size() * 4));
}

// One quarter each for the monster and the player base, half for any word. The id is joined by OR,
// so one of the rare large ids can alter the base bits too.
uint32_t ClassValue(CReader& in) {
    switch (in.U8() % 4) {
        case 0:
            return CHAR_CLASS_MONSTER_BASE | in.Id();
        case 1:
            return CHAR_CLASS_PLAYER_BASE | in.Id();
        default:
            return in.U32();
    }
}

// Separate statements fix the order of the reads. The last three members get one byte each and may
// lie far above any valid profession or level.
CharInfo Info(CReader& in) {
    CharInfo info;
    info.value0 = in.U32();
    info.value1 = in.U32();
    info.colourScale = in.U32();
    info.appearance = in.U32();
    info.flags = in.U32();
    info.primary = in.U8();
    info.secondary = in.U8();
    info.level = in.U8();
    return info;
}

// Calls the interface makes at any moment, for agents and players that may not exist. The results
// are dropped.
void Queries(CReader& in) {
    const AgentId agent = in.Id();
    CharCliAgentGetName(agent);
    CharCliAgentGetRelation(agent);
    CharCliAgentGetAppearance(agent);
    CharCliAgentGetLevel(agent);
    CharCliAgentIsMinion(agent);
    uint32_t index = 0, id;
    while (CharCliCharacterEnumCompositeData(agent, &index, &id)) {
    }
    // The target test is only made for a nonzero agent. The table leaves out type 17, so that
    // value is not passed.
    if (agent) {
        static const uint32_t kTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19};
        CharCliSkillTargetTest(kTypes[in.U8() % arrsize(kTypes)], agent);
    }
    const uint32_t player = in.Id();
    CharCliPlayerGetName(player);
    CharCliPlayerGetCharName(player);
    CharCliPlayerTestFlag(player, in.U8());
    // The name may be null, empty or made of arbitrary units.
    CharCliPlayerFindByName(in.Wide());
    CharCliControlledSummaryBit();
    CharCliAgentGetControlled();
    index = 0;
    while (CharCliHenchmanEnum(&index)) {
    }
}

// The target may lie off the map or hold values that are not finite. Commands are issued whether
// or not there is a controlled character, except for the direction move.
void Commands(CReader& in) {
    const AgentPosition target{in.Value(), in.Value(), 0, 0};
    switch (in.U8() % 6) {
        case 0:
            CharCliCharMoveToPoint(target);
            break;
        case 1: {
            // Usual components run from -2 to about 18, so the direction is seldom of unit length.
            const float dir[2] = {in.Value() / 1000.0f, in.Value() / 1000.0f};
            // The interface starts a direction move where the controlled character stands.
            if (const CharCliChar* controlled = CharCliGetContext()->playerControlledChar) {
                AgentPosition start;
                AgentGetPosition(&start, controlled->m_agent);
                CharCliCharMoveInDirection(start, dir, target, in.U8() % 18);
            }
            break;
        }
        case 2: {
            CharCliSetTurnRate(in.Value() / 1000.0f);
            break;
        }
        case 3: {
            // Not scaled down as in the direction move, so the vector may be very long, and it may
            // also be zero.
            const float dir[2] = {in.Value(), in.Value()};
            CharCliSetFacingDirection(dir);
            break;
        }
        case 4:
            CharCliSetFacingReports(in.U8() & 1);
            break;
        default:
            CharCliReleaseMovement();
            break;
    }
}

// A skill id: small ones, rows of the table, or anything.
uint32_t SkillId(CReader& in) {
    const uint8_t kind = in.U8();
    // Half of the first bytes give 0 to 7, so that steps meet on the same skill. The modulus lets
    // SKILL_COUNT and SKILL_COUNT + 1 through, the first two ids past the table.
    return kind < 0x80 ? kind % 8 : kind < 0xF0 ? in.U16() % (SKILL_COUNT + 2) : in.U32();
}

// Agent, skill, copy and hot key are drawn for each action, used or not, which keeps the place of
// the action byte independent of the action.
void Skills(CReader& in) {
    const AgentId agent = in.Id();
    const uint32_t skill = SkillId(in);
    const uint32_t copy = in.U8() < 0xF0 ? in.U8() % 3 : in.U32();
    // From 0 to 9. The server's calls get it as it is; the interface's calls further down reduce
    // it below CHAR_SKILL_HOTKEYS first.
    const uint32_t hotKey = in.U8() % 10;
    switch (in.U8() % 24) {
        case 0: {
            uint32_t skills[8], copies[8];
            for (uint32_t i = 0; i < 8; ++i) {
                skills[i] = SkillId(in);
                copies[i] = in.U8() % 3;
            }
            CharCliSkillBarSet(agent, in.U8() % 10, skills, copies, in.U8() & 1);
            break;
        }
        case 1:
            CharCliSkillBarSetFlag(agent, hotKey, in.U8() & 1);
            break;
        case 2:
            CharCliSkillBarSetFlags(agent, in.U32());
            break;
        case 3:
            CharCliSkillBarSetActive(agent, skill, copy);
            break;
        case 4:
            CharCliSkillBarClearActive(agent);
            break;
        case 5:
            // The input decides whether the recorder queues deferred calls from here on. The
            // setting outlasts this step and even this input, so the entry function turns it off
            // at the end.
            View().queueDeferred = in.U8() & 1;
            CharCliSkillBarAddAdrenaline(agent, in.U8() & 1 ? in.U32() : in.U8());
            break;
        case 6:
            // Runs what has been queued before the clear, so deferred calls act on the bar as it
            // is at some later step than the one that queued them.
            View().RunDeferred();
            CharCliSkillBarClearAdrenaline(agent);
            break;
        case 7:
            CharCliSkillBarSetAdrenaline(agent, skill, copy, in.U32());
            break;
        case 8:
            CharCliSkillBarSpendAdrenaline(agent, skill, copy);
            break;
        case 9: {
            uint8_t bytes[32];
            for (uint8_t& byte : bytes)
                byte = in.U8();
            // The count goes from 0 to 32, so it can use the whole array but not pass its end.
            CharCliKnownSkillSetSecond(in.U8() % 33, bytes);
            break;
        }
        case 10:
            CharCliKnownSkillReplace(SkillId(in), skill, copy);
            break;
        case 11:
            CharCliSkillBarSetHotKeyServer(agent, hotKey, skill, copy);
            break;
        case 12: {
            // Up to 119 words, about half of them zero, so the list can be empty, sparse, or
            // longer than the skill table needs.
            std::vector<uint32_t> words(in.U8() % 120);
            for (uint32_t& word : words)
                word = in.U8() & 1 ? in.U32() : 0;
            CharCliKnownSkillSetAll(uint32_t(words.size()), words.data());
            break;
        }
        case 13:
            CharCliKnownSkillAdd(skill, in.U8() < 0xF0 ? in.U8() % 4 : in.U32());
            break;
        case 14:
            CharCliKnownSkillSetCopies(skill, in.U8() < 0xF0 ? in.U8() % 4 : in.U32());
            break;
        case 15:
            CharCliKnownSkillRemove(skill);
            break;
        case 16:
            CharCliSkillBarReleasePending(agent, skill, copy);
            break;
        case 17:
            CharCliRecvSkillPending(agent, skill, copy);
            break;
        case 18:
            CharCliSkillBarStartRecharge(agent, skill, copy, in.U8() & 1 ? in.U32() : in.U8() % 3);
            break;
        case 19:
            CharCliSkillBarEndRecharge(agent, skill, copy);
            // Ends the recharge of one skill and then disables a second one, drawn separately and
            // possibly the same.
            CharCliSkillBarDisable(agent, SkillId(in), copy);
            break;
        case 20: {
            const uint32_t total = in.U32();
            CharCliSkillBarSetRecharge(agent, skill, copy, total, Fraction(in));
            break;
        }
        case 21:
            CharCliSkillBarRemove(agent);
            break;
        default: {
            // The interface's queries and edits; agent 0 is its own error except on a synthetic
            // client.
            if (!agent && !(CharCliGetClientFlags() & CHAR_CLIENT_FLAG_SYNTH))
                break;
            // Folded into the valid range, since these calls come from the interface and not from
            // the server.
            const uint32_t key = hotKey % CHAR_SKILL_HOTKEYS;
            uint32_t s, c;
            CharCliSkillBarGetHotKey(agent, key, &s, &c);
            CharCliSkillBarGetAdrenaline(agent, key);
            CharCliSkillBarGetFlag(agent, key);
            CharCliSkillBarIsPending(agent, key);
            CharCliSkillBarIsActive(agent, key);
            CharCliSkillBarGetRecharge(agent, key);
            // Starts at any 16-bit position, past the table included. Four rounds at most, because
            // walking a long list at each such step would cost too much time.
            uint32_t position = in.U16(), known, copies;
            for (uint32_t i = 0; i < 4 && CharCliKnownSkillEnum(&position, &known, &copies); ++i) {
            }
            // Reduced to a row of the table, as the skill drawn above may be any number.
            CharCliKnownSkillGetCopies(skill % SKILL_COUNT);
            CharCliSkillBarSwap(agent, key, in.U8() % CHAR_SKILL_HOTKEYS);
            const uint32_t load[3] = {SkillId(in), SkillId(in), SkillId(in)};
            CharCliSkillBarLoad(agent, in.U8() % 4, load);
            CharCliSkillBarAddPending(agent, skill, copy);
            break;
        }
    }
}

// Attribute and level are usually 0 to 51 and 0 to 13, with any 32-bit value now and then. The
// server's cases pass them on unchecked.
void Attribs(CReader& in) {
    const AgentId agent = in.Id();
    const uint32_t attrib = in.U8() < 0xF0 ? in.U8() % 52 : in.U32();
    const uint32_t level = in.U8() < 0xF0 ? in.U8() % 14 : in.U32();
    switch (in.U8() % 12) {
        case 0:
            CharCliAttribConfirm(agent, in.U8() % 4);
            break;
        case 1:
            // The casts let large words arrive as negative amounts; Check demands that the
            // available points never end up below 0.
            CharCliAttribCreate(agent, int32_t(in.U8() & 1 ? in.U32() : in.U8()), int32_t(in.U32()));
            break;
        case 2:
            CharCliAttribSetPoints(agent, int32_t(in.U8() & 1 ? in.U32() : in.U8()));
            break;
        case 3:
            CharCliAttribSetPointsSecond(agent, int32_t(in.U32()));
            break;
        case 4: {
            // Three lists of 20 words against a count of at most 17, so the receiver stays inside
            // them as long as it keeps to the count.
            uint32_t lists[3][20];
            for (auto& list : lists)
                for (uint32_t& word : list)
                    word = in.U8() < 0xF0 ? in.U8() % 52 : in.U32();
            CharCliAttribSetAll(agent, in.U8() % 18, lists[0], lists[1], lists[2]);
            break;
        }
        case 5:
            CharCliAttribSetOne(agent, attrib, level, in.U8() < 0xF0 ? in.U8() % 20 : in.U32());
            break;
        case 6:
            CharCliProfessionSetSecondaryBits(agent, in.U32());
            break;
        case 7: {
            // Read into a local so that the first profession is drawn before the second. Both go
            // from 0 to 12.
            const uint32_t primary = in.U8() % 13;
            CharCliProfessionSet(agent, primary, in.U8() % 13, in.U8());
            break;
        }
        case 8:
            CharCliAttribRemove(agent);
            break;
        default:
            // The player's changes, on an agent that has a state.
            if (!CharCliAttribHasState(agent) || attrib >= CHAR_ATTRIBS)
                break;
            if (in.U8() & 1)
                CharCliAttribIncrease(agent, attrib);
            else
                CharCliAttribDecrease(agent, attrib);
            CharCliAttribGet(agent, attrib);
            // Has no body: the call itself moves the index, and the loop ends when it returns
            // false.
            for (uint32_t index = 0; CharCliAttribEnumListed(agent, &index);) {
            }
            break;
    }
}

// The hero is usually 0 to 39 and sometimes any word; the mode stays between 0 and 3. Some cases
// name a hero by number and others by the agent that stands for it.
void Heroes(CReader& in) {
    const AgentId agent = in.Id();
    const uint32_t hero = in.U8() < 0xF0 ? in.U8() % 40 : in.U32();
    const uint32_t mode = in.U8() % 4;
    switch (in.U8() % 16) {
        case 0: {
            // Zero-filled first, which gives the name its terminator, as the copy below writes
            // none.
            CharHeroData data{};
            data.hero = hero;
            data.level = in.U8();
            data.profession = in.U8() % 13;
            data.skillCount = in.U8() % 10;
            // All entries are filled, whatever count was drawn, so a receiver that goes by the
            // count finds a drawn value in each entry it may use.
            for (uint32_t& skill : data.skills)
                skill = SkillId(in);
            data.lookFlags = in.U8() % 3;
            for (uint32_t& look : data.looks)
                look = in.U32();
            const char16_t* name = in.Wide();
            // Stops at a null name, at the text's end, or one unit short of the array, so the last
            // unit stays 0. Check looks for that same zero in the pool.
            for (uint32_t i = 0; name && name[i] && i + 1 < CHAR_HERO_NAME_CHARS; ++i)
                data.name[i] = name[i];
            CharCliHeroDataAdd(data, in.U8() & 1);
            break;
        }
        case 1:
            CharCliHeroActivate(hero, agent, in.U8(), mode);
            break;
        case 2:
            CharCliHeroDeactivate(agent);
            break;
        case 3:
            CharCliHeroDisable(hero);
            break;
        case 4:
            CharCliHeroEnable(hero);
            break;
        case 5:
            CharCliHeroSetValue(hero, in.U32());
            break;
        case 6:
            CharCliHeroSetAiMode(agent, mode);
            break;
        case 7:
            CharCliHeroSetCommand(agent, in.U32());
            break;
        case 8:
            CharCliHeroCommandMoveToPoint(agent, Position(in));
            break;
        case 9:
            CharCliHeroSetLevel(agent, in.U32());
            break;
        case 10: {
            const AgentId owner = in.Id();
            CharCliPetAdd(agent, owner, in.Wide(), in.U32(), in.U32(), mode);
            break;
        }
        case 11:
            CharCliPetRemove(agent);
            break;
        case 12:
            CharCliPetRename(agent, in.Wide());
            break;
        case 13:
            CharCliHeroAgentRemove(agent);
            break;
        default: {
            // After the look change, both enumerations are walked to their end from index 0.
            CharCliHeroSetLook(hero, in.U8() % 3);
            uint32_t index = 0;
            while (CharCliHeroEnum(&index)) {
            }
            index = 0;
            CharPetInfo pet;
            while (CharCliCommanderEnum(&index, &pet)) {
            }
            CharCliHeroIsDisabled(hero);
            break;
        }
    }
}

// One received record of a receive row, shaped as the message layer hands it over: narrow fields
// within their width, counts within their bound, strings terminated; the values mostly small so
// that they meet the agents and records of the run.
void RecvRow(CReader& in) {
    uint32_t count;
    const MsgRecvDef* rows = CharMsgRecvRows(&count);
    const MsgRecvDef& row = rows[in.U8() % count];
    // Zero-filled and exactly as long as the row's definition asks, so fields that are not written
    // read as 0 and a dispatcher that goes too far leaves the allocation.
    std::vector<uint8_t> record(MsgDefRecordBytes(row.cmds, row.count));
    size_t at = 0;
    auto put = [&](uint32_t value) {
        // A word that would not fit is dropped but still counted. The position then passes the end
        // of the record, and that stops the field loop.
        if (at + 4 <= record.size())
            std::memcpy(&record[at], &value, 4);
        at += 4;
    };
    // The row's first entry describes the message itself and fills the record's first word, so the
    // fields start at index 1.
    put(row.cmds[0]);
    for (uint32_t i = 1; i < row.count && at < record.size(); ++i) {
        const MsgField field = row.cmds[i];
        const uint32_t fieldCount = MSG_FIELD_COUNT_GET(field);
        switch (MSG_FIELD_TYPE_GET(field)) {
            case MSG_FIELD_INT: {
                const uint32_t value = in.U8() & 0x80 ? in.U32() : in.Id();
                // The mask cuts the value to the field's width: 2 bytes give 0xFFFF, so 0x12345
                // becomes 0x2345. Widths of 4 and more skip it, because shifting a 32-bit one by
                // 32 is undefined.
                put(fieldCount >= 4 ? value : value & ((1u << (8 * fieldCount)) - 1));
                break;
            }
            case MSG_FIELD_DWORD:
                put(in.Id());
                break;
            case MSG_FIELD_VEC2:
            case MSG_FIELD_VEC3:
                // The field's type number serves as the number of floats to write.
                for (uint32_t k = MSG_FIELD_TYPE_GET(field); k; --k)
                    put(std::bit_cast<uint32_t>(in.Value()));
                break;
            case MSG_FIELD_STRING: {
                const char16_t* text = in.U8() & 1 ? TextEncodeId(0x100 + in.U8()) : in.Wide();
                // Copies at most fieldCount - 1 units, so the slot's last unit stays 0 and the
                // string is terminated. A null text leaves it empty.
                for (uint32_t k = 0; k + 1 < fieldCount && text && text[k] && at + 2 * k + 2 <= record.size();
                     ++k)
                    std::memcpy(&record[at + 2 * k], &text[k], 2);
                // The slot has a fixed size, so the next field starts after the full width and not
                // after the text.
                at += 2 * fieldCount;
                break;
            }
            case MSG_FIELD_VARCOUNT: {
                // From 0 up to and including the field's bound.
                const uint32_t items = in.U8() % (fieldCount + 1);
                put(items);
                // The index is the power of two of an element's size: 0 means 1 byte, 2 means 4
                // bytes.
                const uint32_t size = 1u << MSG_FIELD_INDEX_GET(field);
                for (uint32_t k = 0; k < items * size && at + k < record.size(); ++k)
                    record[at + k] = size == 4 && k % 4 == 0 ? uint8_t(in.Id()) : in.U8();
                // The array takes its full capacity in the record however few elements are filled:
                // with a bound of 8 and 4-byte elements this moves 32 bytes.
                at += size_t(fieldCount) * size;
                ++i;  // the elements' own word
                break;
            }
            default:  // a group: left empty
                // Moves to the end, which leaves the rest of the record zero and ends the loop.
                at = record.size();
                break;
        }
    }
    row.dispatch(record.data(), nullptr);
}

// One byte picks the action and the action reads what it needs, so each step uses at least one
// byte. Number 25 has no case of its own and goes to the default.
void Step(CReader& in) {
    switch (in.U8() % 36) {
        case 35:
            RecvRow(in);
            break;
        case 0: {
            const uint32_t index = in.Id();
            const CharInfo info = Info(in);
            // The name is either a well-formed coded text or arbitrary units, which may break the
            // coding, or null.
            CharCliRecvMonsterClass(index, info, in.U8() & 1 ? TextEncodeId(0x100 + in.U8()) : in.Wide());
            break;
        }
        case 1: {
            const uint32_t index = in.Id();
            // Up to 39 ids of any value; an empty list is possible.
            std::vector<uint32_t> ids(in.U8() % 40);
            for (uint32_t& id : ids)
                id = in.U32();
            CharCliRecvMonsterComposites(index, uint32_t(ids.size()), ids.data());
            break;
        }
        case 2: {
            const uint32_t player = in.Id();
            CharCliRecvPlayerName(player, in.Wide());
            break;
        }
        case 3: {
            const uint32_t player = in.Id();
            const AgentId agent = in.Id();
            const CharInfo info = Info(in);
            CharCliRecvPlayer(player, agent, info, in.Wide());
            break;
        }
        case 4:
            CharCliRecvPlayerGone(in.Id());
            break;
        case 5: {
            const uint32_t player = in.Id();
            const uint32_t set = in.U32();
            CharCliRecvPlayerFlags(player, set, in.U32());
            break;
        }
        case 6: {
            const uint32_t player = in.Id();
            CharCliRecvPlayerTitle(player, in.U32());
            break;
        }
        case 7: {
            const uint32_t player = in.Id();
            CharCliRecvPlayerLink(player, in.Id());
            break;
        }
        case 8: {
            const uint32_t player = in.Id();
            CharCliRecvPlayerLinkValue(player, in.U32());
            break;
        }
        case 9:
            CharCliRecvLocalName(in.Wide());
            break;
        case 10: {
            const AgentId agent = in.Id();
            CharCliRecvAgentColourScale(agent, in.U32());
            break;
        }
        case 11: {
            const AgentId agent = in.Id();
            CharCliRecvAgentName(agent, in.U8() & 1 ? TextEncodeId(0x100 + in.U8()) : in.Wide());
            break;
        }
        case 12: {
            const AgentId agent = in.Id();
            const uint32_t key = in.U8();
            // The key is a single byte, so later messages often name the same one again.
            CharCliRecvMinion(agent, key, ClassValue(in));
            break;
        }
        case 13:
            CharCliRecvHenchman(in.Id());
            break;
        case 14:
            CharCliRecvTeamToken(in.U8() % 4);
            break;
        case 15:
            CharCliRecvAgentRemoved(in.Id());
            break;
        case 16:
            CharCliRecvClientFlags(in.U32());
            break;
        case 17: {
            const AgentId agent = in.Id();
            const uint32_t classValue = ClassValue(in);
            const float x = in.Coord();
            const float y = in.Coord();
            // Half the agents are of the character kind, which the client under test deals with;
            // the rest get a definition from 0 to 8.
            const uint32_t def = in.U8() & 1 ? VH_AGENTDEF_CHAR : in.U8() % 9u;
            AgentRecord(Testing::AgentAddRecord(agent, classValue, def, x, y, 200, in.U8() % 4u));
            break;
        }
        case 18:
            AgentRecord({33, in.Id()});
            break;
        case 19: {
            const AgentId agent = in.Id();
            AgentRecord({34, agent, in.U8() % 4u});
            break;
        }
        case 20: {
            // The two amounts are drawn separately, each from 0 to 1499, so the server's step and
            // the local tick can run apart.
            const uint32_t ms = in.U16() % 1500;
            AgentRecord({30, ms});
            AgentTick(in.U16() % 1500);
            break;
        }
        case 21:
            Queries(in);
            break;
        case 22:
            Commands(in);
            break;
        // A narrower form of three calls that ValueUpdates and Equipment also make. The small
        // ranges make repeated hits on the same type or slot more likely.
        case 23: {
            const AgentId agent = in.Id();
            switch (in.U8() % 3) {
                case 0: {
                    const uint32_t status = in.U32();
                    CharCliAgentSetStatus(agent, status, in.U8() & 1);
                    break;
                }
                case 1: {
                    const uint32_t slot = in.U8() % 10;
                    CharCliRecvEquipmentSlot(agent, slot, in.U8());
                    break;
                }
                default: {
                    const uint32_t type = in.U8() % 16;
                    const AgentId source = in.Id();
                    CharCliAgentIntUpdate(type, agent, source, in.U8() % 3);
                    break;
                }
            }
            break;
        }
        case 24:
            // A reset in the middle of a run: later steps then name agents and players the client
            // has forgotten, while the agent world keeps its own.
            CharCliContextReset();
            break;
        case 26:
            ValueUpdates(in);
            break;
        case 27:
            Equipment(in);
            break;
        case 28:
            Forwards(in);
            break;
        case 29:
            Buffs(in);
            break;
        case 30:
            Observe(in);
            break;
        case 31:
            Scores(in);
            break;
        case 32:
            Skills(in);
            break;
        case 33:
            Attribs(in);
            break;
        case 34:
            Heroes(in);
            break;
        default: {
            // The second word is the id drawn from the input, and the fourth varies between 0 and
            // 2. The entry function sends a fixed record of the same shape at the end.
            const uint32_t record[] = {409, in.Id(), 100, in.U8() % 3u, 3, 2, 0};
            MissionCliRecvMapInfo(record, nullptr);
            break;
        }
    }
}

// Runs once, after the last step. It checks that arrays stay within their bounds, so that no
// message can make them grow without end, and that the keyed ones are strictly ascending, which
// also rules out duplicates.
void Check() {
    const CharCliContext* context = CharCliGetContext();
    // One more than the highest id, because ids are used as indices from 0.
    FuzzCheck(context->playerArray.Count() <= CHAR_MAX_PLAYER_ID + 1);
    FuzzCheck(context->monsterArray.Count() <= CHAR_MAX_MONSTER_CLASS);
    FuzzCheck(context->charAgentArray.Count() <= AGENT_MAX_ID);
    FuzzCheck(context->displayArray.Count() <= AGENT_MAX_ID &&
              context->henchmanArray.Count() <= AGENT_MAX_ID);
    uint32_t members = 0;
    for (const CharCliPlayer& player : context->playerArray)
        members += player.linkGroup.members.Count();
    // Holds if no player is counted in more than one link group; a member left behind in an old
    // group can push the sum over.
    FuzzCheck(members <= context->playerArray.Count());
    // Starting at 1 lets empty and one-element arrays pass without a read.
    for (uint32_t i = 1; i < context->displayArray.Count(); ++i)
        FuzzCheck(context->displayArray[i - 1].agent < context->displayArray[i].agent);
    FuzzCheck(context->agentPools.Count() <= AGENT_MAX_ID && context->buffStates.Count() <= AGENT_MAX_ID &&
              context->morale.Count() <= AGENT_MAX_ID);
    for (uint32_t i = 1; i < context->buffStates.Count(); ++i)
        FuzzCheck(context->buffStates[i - 1].agent < context->buffStates[i].agent);
    for (const CharBuffState& state : context->buffStates) {
        // Both lists of an agent are bounded, and each is ordered by buff id on its own below.
        FuzzCheck(state.sources.Count() <= CHAR_MAX_BUFFS && state.targets.Count() <= CHAR_MAX_BUFFS);
        for (uint32_t i = 1; i < state.targets.Count(); ++i)
            FuzzCheck(state.targets[i - 1].buffId < state.targets[i].buffId);
        for (uint32_t i = 1; i < state.sources.Count(); ++i)
            FuzzCheck(state.sources[i - 1].buffId < state.sources[i].buffId);
    }
    for (uint32_t i = 1; i < context->morale.Count(); ++i)
        FuzzCheck(context->morale[i - 1].agent < context->morale[i].agent);
    const TArray<CharTeamScore>& teams = context->observer.teams;
    for (uint32_t i = 1; i < teams.Count(); ++i)
        FuzzCheck(teams[i - 1].token < teams[i].token);
    // Fixed ceilings for two lists that repeated messages could otherwise lengthen for as long as
    // input lasts.
    FuzzCheck(context->scoreSeries.Count() <= 32 && context->sounds.Count() <= 1024);
    for (const CharScoreSeries& series : context->scoreSeries)
        FuzzCheck(series.slices.Count() <= CHAR_MAX_SCORE_SLICES);
    for (uint32_t i = 1; i < context->hotKeyStates.Count(); ++i)
        FuzzCheck(context->hotKeyStates[i - 1].agent < context->hotKeyStates[i].agent);
    for (const CharHotKeyState& state : context->hotKeyStates)
        for (uint32_t i = 1; i < state.pending.Count(); ++i)
            FuzzCheck(state.pending[i - 1].key < state.pending[i].key);
    for (uint32_t i = 1; i < context->skillCopies.Count(); ++i)
        FuzzCheck(context->skillCopies[i - 1].skill < context->skillCopies[i].skill);
    // One bit per skill in 32-bit words, rounded up: 33 skills would need 2 words. Bit 0 must stay
    // clear, so skill 0 is never known.
    FuzzCheck(context->knownSkills.Count() <= (SKILL_COUNT + 31) / 32 && !context->knownSkills.Test(0));
    for (uint32_t i = 1; i < context->attribStates.Count(); ++i)
        FuzzCheck(context->attribStates[i - 1].agent < context->attribStates[i].agent);
    for (const CharAttribState& state : context->attribStates) {
        FuzzCheck(state.attribPointsAvail >= 0 && state.listed.Count() <= CHAR_ATTRIBS + 16 &&
                  state.freeSequences.Count() <= 0x10000);
        // Equal neighbours are allowed here, unlike in the keyed arrays.
        for (uint32_t i = 1; i < state.listed.Count(); ++i)
            FuzzCheck(state.listed[i - 1] <= state.listed[i]);
        // Levels arrive as arbitrary words, so a negative base would mean that one got through
        // unchecked.
        for (const CharAttribEntry& entry : state.attrib)
            FuzzCheck(entry.baseValue >= 0);
    }
    for (uint32_t i = 1; i < context->professions.Count(); ++i)
        FuzzCheck(context->professions[i - 1].agent < context->professions[i].agent);
    for (uint32_t i = 1; i < context->heroPool.Count(); ++i)
        FuzzCheck(context->heroPool[i - 1].hero < context->heroPool[i].hero);
    for (const CharHeroData& data : context->heroPool)
        FuzzCheck(data.hero >= 1 && data.hero < HEROES && data.name[CHAR_HERO_NAME_CHARS - 1] == 0);
    for (uint32_t i = 1; i < context->activeHeroes.Count(); ++i)
        FuzzCheck(context->activeHeroes[i - 1].agent < context->activeHeroes[i].agent);
    for (const CharActiveHero& active : context->activeHeroes)
        FuzzCheck(active.aiMode < CHAR_AI_MODES);
    for (uint32_t i = 1; i < context->pets.Count(); ++i)
        FuzzCheck(context->pets[i - 1].agent < context->pets[i].agent);
}

}  // namespace

// Sets up the world, feeds steps until the input or the step limit is used up, checks the client's
// arrays, then clears what would reach the next input. The property context and the recorder are
// kept, so this clearing is what makes a run independent of the one before.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192)
        return 0;
    // Comes before any client call, since the calls work in the property context that this makes
    // current.
    static const Scope s_scope;
    View();
    // Sides of 16384 match the range of Coord, so drawn agent positions are within the world.
    const float rect[4] = {0, 0, 16384, 16384};
    AgentSetWorldRect(rect);
    AgentRecord({31, 1000});
    CReader in(data, size);
    // A step can be as short as one byte, so the limit of 2000 bounds the time where 8192 bytes
    // could give 8192 steps.
    for (uint32_t steps = 0; in.More() && steps < 2000; ++steps) {
        Step(in);
        // A frame's worth of coded-text scratch, as the per-frame release keeps it.
        TextReleaseBuffers();
    }
    // Has to come before the clearing below, which would empty the arrays it looks at.
    Check();
    // Queued calls run while the agents and the context they refer to still exist. Then queueing
    // goes off and the recording is taken and dropped, because the recorder is shared with the
    // next input.
    View().RunDeferred();
    View().queueDeferred = false;
    View().Take();
    AgentClear(1);
    CharCliContextReset();
    // The same message as in the default case of Step, now with id 0, so the id an input has set
    // does not carry over into the next one.
    const uint32_t none[] = {409, 0, 100, 2, 3, 2, 0};
    MissionCliRecvMapInfo(none, nullptr);
    return 0;
}

}  // namespace FuzzCharCliLocal
