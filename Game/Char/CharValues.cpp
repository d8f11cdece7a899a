// Typed value updates of character agents, their pools and status, equipment and class overrides,
// and the per-agent messages that only reach the agent view.
#include "Game/Char/CharCliInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Game/Const/Const.h"
#include "Game/Ui/UiMsg.h"

#include <cmath>

namespace CharValuesDetail {

// Indexed by equipment slot, gives the view's slot: slot 3 is view slot 5. This table and
// kPropSlot are inverses of each other (kPropSlot[5] is 3), so a change to one needs the matching
// change in the other.
constexpr uint32_t kViewSlot[CHAR_EQUIP_SLOTS] = {0, 1, 2, 5, 3, 6, 4, 7, 8};
// Indexed by the prop number that CharCliAgentGetEquipment takes, gives the equipment slot to
// read.
constexpr uint32_t kPropSlot[CHAR_EQUIP_SLOTS] = {0, 1, 2, 4, 6, 3, 5, 7, 8};
constexpr uint32_t VIEW_SLOT_COSTUME_BODY = 7;
constexpr uint32_t VIEW_SLOT_COSTUME_HAT = 8;
// Sounds at a position stay listed until the reset stops them; a server cannot list more.
constexpr uint32_t kMaxSounds = 1024;
constexpr float kLowHealthEffect = 0.4f;

// updateAccum holds the operands of integer types 23 to 27 in that order.
uint32_t& Operand(CharCliContext* context, uint32_t type) {
    return context->updateAccum[type - 23];
}

void ZeroOperands(CharCliContext* context) {
    for (uint32_t& operand : context->updateAccum)
        operand = 0;
}

// The code becomes word 0 and the arguments follow it. The array holds eight words, so a caller
// may pass at most seven arguments. Without a view hook the call does nothing.
void Action(AgentId agent, uint32_t code, std::initializer_list<CharViewArg> args = {}) {
    CharViewArg words[8];
    words[0] = CharViewWord(code);
    uint32_t count = 1;
    for (const CharViewArg& arg : args)
        words[count++] = arg;
    if (CharCliView().call)
        CharCliView().call("action", agent, count, words);
}

// Built like Action, with the same limit of seven arguments, but sent under the name "effect". The
// two have separate code numbers: code 5 of one is unrelated to code 5 of the other.
void Effect(AgentId agent, uint32_t code, std::initializer_list<CharViewArg> args = {}) {
    CharViewArg words[8];
    words[0] = CharViewWord(code);
    uint32_t count = 1;
    for (const CharViewArg& arg : args)
        words[count++] = arg;
    if (CharCliView().call)
        CharCliView().call("effect", agent, count, words);
}

void Broadcast(uint32_t msgId, const void* data) {
    FrameBroadcastMsg(msgId, data, nullptr);
}

// Item 0 is an empty slot and is never looked up; a missing hook also gives null, so callers have
// to test the result.
const CharItemData* ItemData(uint32_t itemId) {
    const CharCliLookupHooks& lookup = CharCliLookup();
    return itemId && lookup.itemGetData ? lookup.itemGetData(itemId) : nullptr;
}

uint32_t ItemKind(uint32_t itemId) {
    const CharItemData* data = ItemData(itemId);
    return data ? data->type : CHAR_HELD_KIND_NONE;
}

// The aura of the costume set that the item belongs to (by its first value, profession column 0),
// CHAR_AURA_NONE when it belongs to none.
uint32_t CostumeAura(uint32_t viewSlot, uint32_t itemId) {
    const CharItemData* data = ItemData(itemId);
    if (!data || !data->fileId)
        return CHAR_AURA_NONE;
    if (viewSlot == VIEW_SLOT_COSTUME_BODY) {
        // Set 0 means that no set was found, so it must not be used to read a value.
        const uint32_t set = ConstCostumeFindBodySet(data->fileId, 0);
        return set ? ConstCostumeGetBodyValue(set) : CHAR_AURA_NONE;
    }
    const uint32_t set = ConstCostumeFindHatSet(data->fileId, 0);
    return set ? ConstCostumeGetHatValue(set) : CHAR_AURA_NONE;
}

// The row is read without a test, so the aura must be a real one; SetSlot filters out
// CHAR_AURA_NONE first. The model is preloaded before the view is told to add the aura, and a
// missing preload hook only skips that step.
void ShowAura(AgentId agent, uint32_t aura) {
    const ConstAura* row = ConstAuraGet(aura);
    if (row->fileId && CharCliWorld().modelPreload) {
        char16_t path[3];
        MakeArchiveFilePath(row->fileId, path);
        CharCliWorld().modelPreload(path);
    }
    CharCliViewCall("auraAdd", agent, {CharViewWord(aura)});
}

// Stores the item, announces bundles, swaps costume auras and then updates the view. The agent id
// and the old item are read first: SetEquipment overwrites the slot, and a listener to a bundle
// notice may remove the character, so object is not used after SetEquipment.
void SetSlot(CharCliChar* object, uint32_t slot, uint32_t item) {
    const AgentId agent = object->m_agent;
    const uint32_t old = object->m_equipment[slot];
    object->SetEquipment(slot, item, ItemKind(item));
    // Bundles matter only in slot 0, and the same item sent again gives no notice. Going from one
    // bundle to another announces only the new one as taken; a dropped notice is sent when a
    // bundle gives way to something else or to nothing.
    if (slot == 0 && item != old) {
        if (item && ItemKind(item) == CHAR_ITEM_KIND_BUNDLE) {
            const uint32_t notice[2] = {agent, item};
            Broadcast(UI_MSG_BUNDLE_TAKEN, notice);
        } else if (old && ItemKind(old) == CHAR_ITEM_KIND_BUNDLE) {
            const uint32_t notice[1] = {agent};
            Broadcast(UI_MSG_BUNDLE_DROPPED, notice);
        }
    }
    const uint32_t viewSlot = kViewSlot[slot];
    if (viewSlot == VIEW_SLOT_COSTUME_BODY || viewSlot == VIEW_SLOT_COSTUME_HAT) {
        // The old aura goes before the new one is added. When both items share an aura, the other
        // order would take away the one just added.
        if (old) {
            const uint32_t aura = CostumeAura(viewSlot, old);
            if (aura != CHAR_AURA_NONE)
                CharCliViewCall("auraRemove", agent, {CharViewWord(aura)});
        }
        if (item) {
            const uint32_t aura = CostumeAura(viewSlot, item);
            if (aura != CHAR_AURA_NONE)
                ShowAura(agent, aura);
        }
    }
    if (item)
        Action(agent, 9, {CharViewWord(viewSlot), CharViewWord(item)});
    else
        CharCliViewCall("unequip", agent, {CharViewWord(viewSlot)});
}

// Only x and y are tested; the plane is passed on as it is.
bool Finite(const AgentPosition& position) {
    return std::isfinite(position.x) && std::isfinite(position.y);
}

// The integer types that only reach the view.
void IntView(CharCliContext* context, uint32_t type, AgentId agent, AgentId source, uint32_t value) {
    const auto word = CharViewWord;
    switch (type) {
        case 0:
        case 14:
        case 15:
            // Only the value is sent. For types 14 and 15 the index in source was used by
            // CharCliAgentIntUpdate to store the value.
            CharCliViewCall("look", agent, {word(value)});
            break;
        case 1:
        case 2:
        case 3:
            // Types 1, 2 and 3 become action codes 0, 1 and 2.
            Action(agent, type - 1);
            break;
        case 4:
            Action(agent, 3, {word(source), word(value)});
            break;
        case 6:
        case 7:
            // The last word tells the two types apart: 1 for type 6, 0 for type 7.
            Effect(agent, 0, {word(value), word(type == 6 ? 1 : 0)});
            break;
        case 9:
            Effect(agent, 1);
            break;
        case 11:
            Effect(agent, 3, {word(value)});
            break;
        case 12:
            CharCliViewCall("markerRemove", agent);
            break;
        case 13:
            CharCliViewCall("compositeMask", agent, {word(value)});
            break;
        case 19:
        case 29:
        case 30:
        case 31:
        case 65:
        case 66: {
            static const char* const kNames[] = {"op19", "op29", "op30", "op31", "op65", "op66"};
            // Turns the type into an index of kNames: 19 gives 0, 29 to 31 give 1 to 3, and 65 and
            // 66 give 4 and 5.
            const uint32_t index = type == 19 ? 0 : type < 65 ? type - 28 : type - 61;
            CharCliViewCall(kNames[index], agent, {word(value)});
            break;
        }
        case 20:
            Effect(agent, 9, {word(source), word(value)});
            break;
        case 21:
            // Same effect as type 20, with the agent standing in as its own source.
            Effect(agent, 9, {word(agent), word(value)});
            break;
        case 22: {
            // Pairs of operand type and action code in order of priority; the first operand that
            // is not 0 decides. With 26 at 0, 27 at 9 and 25 at 4, action 8 is sent with 9 and
            // operand 25 is ignored.
            static const uint32_t kOrder[3][2] = {{26, 7}, {27, 8}, {25, 6}};
            bool chosen = false;
            for (const auto& [operand, code] : kOrder) {
                if (const uint32_t chosenOperand = Operand(context, operand)) {
                    Action(agent, code, {word(value), word(chosenOperand)});
                    chosen = true;
                    break;
                }
            }
            // Reached only when operands 25 to 27 are all 0; the action is then built from 24 and
            // 23.
            if (!chosen)
                Action(agent, 5, {word(value), word(Operand(context, 24)), word(Operand(context, 23))});
            // The operands belong to one closing message. Left in place, they would change the
            // action chosen for the next one, perhaps for another agent.
            ZeroOperands(context);
            break;
        }
        case 28:
            // Like the fallback of type 22 but with bit 0x10 set in operand 23, so 3 is sent as
            // 0x13. Operands 25 to 27 are not looked at, yet they are cleared with the rest.
            Action(agent, 5, {word(value), word(Operand(context, 24)), word(Operand(context, 23) | 0x10)});
            ZeroOperands(context);
            break;
        case 32:
            // Mirrors what CharCliAgentIntUpdate did to the health pool: rate 0, then a full
            // fraction of 1. The word 1 stands for health here; types 33 and 43 use 0 for energy.
            Effect(agent, 15, {word(1), CharViewFloat(0.0f)});
            CharCliViewCall("statCurrent", agent, {word(1), CharViewFloat(1.0f)});
            break;
        case 35:
            Effect(agent, 19, {CharViewFloat(kLowHealthEffect)});
            break;
        case 36:
            CharCliViewCall("level", agent, {word(value)});
            break;
        case 37:
            Effect(agent, 6, {word(value)});
            break;
        case 38:
            Effect(agent, 7, {word(source), word(value)});
            break;
        case 39:
            Action(agent, 13, {word(value)});
            break;
        case 41:
        case 42:
            // Type 41 sends 0 for energy and type 42 sends 1 for health, followed by the new
            // range.
            Effect(agent, 14, {word(type - 41), word(value)});
            break;
        case 46:
        case 47:
            // Types 46 and 47 become action codes 17 and 18.
            Action(agent, type - 29);
            break;
        case 49:
            Action(agent, 19);
            break;
        case 48: {
            // Goes to the interface frames as a broadcast, not through the view hook.
            const uint32_t notice[2] = {agent, value};
            Broadcast(UI_MSG_AGENT_VALUE_48, notice);
            break;
        }
        case 50:
            Action(agent, 21, {word(source), word(value)});
            break;
        case 54:
            Effect(agent, 13, {word(0), word(value)});
            break;
        case 58:
        case 59:
            // Types 58 and 59 become action codes 22 and 23.
            Action(agent, type - 36);
            break;
        case 60:
            Action(agent, 25, {word(source), word(value)});
            break;
        // Types 10, 23 to 27 and 64 end here: CharCliAgentIntUpdate has already stored them for
        // later use and there is nothing to show.
        default:
            break;
    }
}

// Float messages have no source of their own. Types 16 to 18, 55 and 56 take the one left by an
// earlier integer update of type 10.
void FloatView(CharCliContext* context, uint32_t type, AgentId agent, uint32_t value, float x) {
    const auto word = CharViewWord;
    const auto real = CharViewFloat;
    switch (type) {
        case 16:
        case 17:
        case 18:
            Effect(agent, 2, {word(value), real(x), word(context->pendingSource), word(type - 16)});
            // A pending source serves one message; kept, it would be credited with the next one
            // too.
            context->pendingSource = 0;
            break;
        case 33:
        case 34:
            // Type 33 sends 0 for energy and type 34 sends 1 for health, the same numbering as for
            // the rates of types 43 and 44.
            CharCliViewCall("statCurrent", agent, {word(type - 33), real(x)});
            break;
        case 43:
        case 44:
            Effect(agent, 15, {word(type - 43), real(x)});
            break;
        case 52:
        case 53:
            // Shares effect 11 with types 55 and 56 but sends 0 as the source and leaves a pending
            // one untouched.
            Effect(agent, 11, {word(value), word(0), real(x), word(0), word(type - 52)});
            break;
        case 55:
        case 56:
            Effect(agent, 11, {word(value), word(1), real(x), word(context->pendingSource), word(type - 55)});
            context->pendingSource = 0;
            break;
        case 61:
            Action(agent, 24, {real(x)});
            break;
        case 62:
            Effect(agent, 16, {word(0), real(x)});
            break;
        case 63:
            // The same effect as integer type 35, which always sends kLowHealthEffect; here the
            // message supplies the number.
            Effect(agent, 19, {real(x)});
            break;
        default:
            break;
    }
}

}  // namespace CharValuesDetail

// Ids index the table directly, so the assert also bounds its size. Growing may move the entries:
// a pointer from an earlier call must not be kept across a call for another agent.
CharAgentPools* CharCliAgentGrowPools(CharCliContext* context, AgentId agent) {
    ASSERT(agent < AGENT_MAX_ID);
    if (agent >= context->agentPools.Count())
        context->agentPools.SetCount(agent + 1);
    return &context->agentPools[agent];
}

void CharCliValuesReset(CharCliContext* context) {
    context->agentPools.Clear();
    for (uint32_t& operand : context->updateAccum)
        operand = 0;
    context->pendingSource = 0;
    context->highlightAgent = 0;
    // The list holds the handles needed to stop the sounds, so it is cleared only after the loop.
    for (HSound sound : context->sounds)
        if (CharCliWorld().stop)
            CharCliWorld().stop(sound, 500);
    context->sounds.Clear();
}

// ---- Updates ----

bool CharCliAgentIntUpdate(uint32_t type, AgentId agent, AgentId source, uint32_t value) {
    if (!agent || agent >= AGENT_MAX_ID)
        return CharCliFail(159, "agent id 0 or past the limit");
    // For these two types source is an index into lookItems or lookValues, so only 0 to 4 are
    // allowed.
    if ((type == 14 || type == 15) && source >= 5)
        return CharCliFail(159, "look index of 5 or more");
    if ((type == 41 || type == 42) && !value)
        return CharCliFail(159, "pool range of 0");
    CharCliContext* context = CharCliGetContext();
    CharAgentPools* pools = CharCliAgentGrowPools(context, agent);
    const uint32_t now = AgentGetTime();
    const bool adjust = !(pools->status & CHAR_STATUS_DEAD);
    switch (type) {
        case 32:
            pools->health.SetFraction(now, 1.0f);
            pools->health.SetRate(now, 0.0f);
            break;
        case 41:
            pools->energy.SetRange(now, value, adjust);
            // The energy limit is kept on the same range as energy, so a fraction of either means
            // the same amount.
            pools->energyLimit.SetRange(now, value, adjust);
            break;
        case 42:
            pools->health.SetRange(now, value, adjust);
            break;
        default:
            break;
    }
    CharCliChar* object = CharCliAgentGetLiveChar(agent);
    if (object)
        object->OnValueUpdate(type, source, value);
    // The object may have gone with a change it announced.
    object = CharCliAgentGetLiveChar(agent);
    if (object && source && (type == 4 || type == 50 || type == 60))
        object->FaceAgent(source);
    // These values are stored for a later message: the source for FloatView, the highlighted agent
    // for its getter, and the operands for types 22 and 28.
    if (type == 10)
        context->pendingSource = value;
    else if (type == 64)
        context->highlightAgent = agent;
    else if (type >= 23 && type <= 27)
        CharValuesDetail::Operand(context, type) = value;
    // A client with the synth flag keeps pools, character and pending values up to date but has no
    // records or view calls made for it here.
    if ((context->clientFlags & CHAR_CLIENT_FLAG_SYNTH) || type > 66)
        return true;
    switch (type) {
        case 0:
            CharCliAgentGrowRecord(context, agent)->look = value;
            break;
        case 14:
            CharCliAgentGrowRecord(context, agent)->lookItems[source] = value;
            break;
        case 15:
            CharCliAgentGrowRecord(context, agent)->lookValues[source] = value;
            break;
        case 36:
            CharCliAgentGrowRecord(context, agent)->level = value;
            break;
        case 37:
            // Type 37 stores the level as type 36 does and passes it to the hero data as well.
            CharCliAgentGrowRecord(context, agent)->level = value;
            CharCliHeroSetLevel(agent, value);
            break;
        default:
            break;
    }
    CharValuesDetail::IntView(context, type, agent, source, value);
    return true;
}

// Amounts arrive as fractions of a pool's range and are scaled here, while the view receives the
// fraction as sent. Types without a case in the switch, such as 17, 18 and 56, change no pool and
// only reach the view.
bool CharCliAgentFloatUpdate(uint32_t type, AgentId agent, uint32_t value, float x) {
    if (!agent || agent >= AGENT_MAX_ID)
        return CharCliFail(162, "agent id 0 or past the limit");
    if (!std::isfinite(x))
        return CharCliFail(162, "value not finite");
    if ((type == 33 || type == 34) && !(x <= 1.0f))
        return CharCliFail(162, "fraction above 1");
    CharCliContext* context = CharCliGetContext();
    CharAgentPools* pools = CharCliAgentGrowPools(context, agent);
    // A finite x can still overflow once scaled: 1e38 times a range of 100 is beyond what a float
    // holds. The product is tested before the rate is set.
    if ((type == 43 || type == 44) && !std::isfinite(x * (type == 43 ? pools->energy : pools->health).range))
        return CharCliFail(162, "rate out of range");
    const uint32_t now = AgentGetTime();
    switch (type) {
        case 16:
        case 55:
            // Applies x as a change to the current health: -0.25 with a range of 480 is a change
            // of -120.
            pools->health.SetAt(now, pools->health.Get(now), x * pools->health.range, true);
            break;
        case 33:
            pools->energy.SetFraction(now, x);
            break;
        case 34:
            pools->health.SetFraction(now, x);
            break;
        case 43:
            pools->energy.SetRate(now, x * pools->energy.range);
            break;
        case 44:
            pools->health.SetRate(now, x * pools->health.range);
            break;
        case 52:
        case 62: {
            const float energy = pools->energy.Get(now);
            const float limit = pools->energyLimit.Get(now);
            // Energy is brought down to its limit before the change is applied. With energy 40,
            // limit 30, range 50 and x = -0.2, the call gets 30 and a change of -10.
            pools->energy.SetAt(now, energy < limit ? energy : limit, x * pools->energy.range, true);
            break;
        }
        default:
            break;
    }
    if (context->clientFlags & CHAR_CLIENT_FLAG_SYNTH)
        return true;
    CharValuesDetail::FloatView(context, type, agent, value, x);
    return true;
}

// Both numbers are fractions of the limit's range: with a range of 50, a fraction of 0.8 is 40 and
// a rate of 0.02 is 1. The view gets them unscaled.
bool CharCliAgentSetEnergyLimit(AgentId agent, float fraction, float rate) {
    if (!agent || agent >= AGENT_MAX_ID)
        return CharCliFail(157, "agent id 0 or past the limit");
    if (!std::isfinite(fraction) || !std::isfinite(rate))
        return CharCliFail(157, "value not finite");
    CharAgentPools* pools = CharCliAgentGrowPools(CharCliGetContext(), agent);
    const uint32_t now = AgentGetTime();
    CharPool& limit = pools->energyLimit;
    // Tested again after scaling, since the products can overflow even when both inputs are
    // finite.
    if (!std::isfinite(fraction * limit.range) || !std::isfinite(rate * limit.range))
        return CharCliFail(157, "value out of range");
    limit.SetValue(now, fraction * limit.range);
    limit.SetRate(now, rate * limit.range);
    CharValuesDetail::Effect(agent, 12, {CharViewWord(0), CharViewFloat(fraction), CharViewFloat(rate)});
    return true;
}

// The flag now selects only the message id for a failure and the effect code (17 or 18); the pools
// and the character are treated alike either way.
bool CharCliAgentSetStatus(AgentId agent, uint32_t status, bool now) {
    if (!agent || agent >= AGENT_MAX_ID)
        return CharCliFail(now ? 241 : 240, "agent id 0 or past the limit");
    CharAgentPools* pools = CharCliAgentGrowPools(CharCliGetContext(), agent);
    // Kept with the pools so that it is recorded even without a live character;
    // CharCliAgentIntUpdate reads the dead bit from here when a range changes.
    pools->status = status;
    if (status & CHAR_STATUS_DEAD) {
        const uint32_t time = AgentGetTime();
        // The rates are cleared along with the values, otherwise a dead agent's pools would go on
        // changing with time.
        for (CharPool* pool : {&pools->energy, &pools->energyLimit, &pools->health}) {
            pool->SetFraction(time, 0.0f);
            pool->SetRate(time, 0.0f);
        }
    }
    CharValuesDetail::Effect(agent, now ? 17 : 18, {CharViewWord(status)});
    if (CharCliChar* object = CharCliAgentGetLiveChar(agent))
        object->SetStatus(status);
    return true;
}

// ---- Equipment and class ----

bool CharCliRecvEquipment(AgentId agent, uint32_t firstSlot, uint32_t count, const uint32_t* items) {
    // Only used to report failures: a full set of slots is message 110, a partial one 109.
    const uint32_t msgId = count == CHAR_EQUIP_SLOTS ? 110 : 109;
    // Comparing with the slots that remain avoids a sum that could wrap. With nine slots,
    // firstSlot 7 and count 3 are refused because only 2 remain. An empty message may have null
    // items.
    if (firstSlot > CHAR_EQUIP_SLOTS || count > CHAR_EQUIP_SLOTS - firstSlot || (count && !items))
        return CharCliFail(msgId, "slots past the nine");
    CharCliChar* object = CharCliAgentGetLiveChar(agent);
    if (!object)
        return CharCliFail(msgId, "agent is no live character");
    for (uint32_t i = 0; i < count; ++i) {
        // A frame that heard a notice may have removed the character.
        object = CharCliAgentGetLiveChar(agent);
        // Slots already set stay set, and the message still counts as handled.
        if (!object)
            break;
        CharValuesDetail::SetSlot(object, firstSlot + i, items[i]);
    }
    return true;
}

bool CharCliRecvEquipmentSlot(AgentId agent, uint32_t slot, uint32_t itemId) {
    if (slot >= CHAR_EQUIP_SLOTS)
        return CharCliFail(111, "slot past the nine");
    CharCliChar* object = CharCliAgentGetLiveChar(agent);
    if (!object)
        return CharCliFail(111, "agent is no live character");
    CharValuesDetail::SetSlot(object, slot, itemId);
    return true;
}

// Index 0 removes the override; any other index is stored as CHAR_CLASS_MONSTER_BASE plus the
// index, and the view gets that same sum.
bool CharCliRecvClassOverride(AgentId agent, uint32_t monsterIndex) {
    if (monsterIndex >= CHAR_MAX_MONSTER_CLASS)
        return CharCliFail(174, "monster class past the limit");
    CharCliChar* object = CharCliAgentGetLiveChar(agent);
    if (!object)
        return CharCliFail(174, "agent is no live character");
    if (!monsterIndex) {
        object->m_classOverride = 0;
        CharCliViewCall("classClear", agent);
        return true;
    }
    object->m_classOverride = CHAR_CLASS_MONSTER_BASE + monsterIndex;
    CharCliViewCall("classSet", agent, {CharViewWord(object->m_classOverride)});
    return true;
}

// Takes a prop number, not an equipment slot: prop 3 reads slot 4. The result is 0 both for an
// empty slot and for an agent without a character.
uint32_t CharCliAgentGetEquipment(AgentId agent, uint32_t prop) {
    if (prop >= CHAR_EQUIP_SLOTS)
        ASSERT_NO_CASE(prop);
    const char* reason;
    const CharCliChar* object = CharCliAgentGetChar(agent, &reason);
    return object ? object->m_equipment[CharValuesDetail::kPropSlot[prop]] : 0;
}

// Slot 0 can hold other kinds of item, so the held kind decides whether its item is returned as a
// bundle.
uint32_t CharCliAgentGetBundle(AgentId agent) {
    const char* reason;
    const CharCliChar* object = CharCliAgentGetChar(agent, &reason);
    return object && object->m_heldKind == CHAR_ITEM_KIND_BUNDLE ? object->m_equipment[0] : 0;
}

uint32_t CharCliControlledGetBundle() {
    return CharCliAgentGetBundle(CharCliAgentGetControlled());
}

// The agent named by the last integer update of type 64, or 0 after a reset.
AgentId CharCliGetHighlightAgent() {
    return CharCliGetContext()->highlightAgent;
}

// Never grows the table, unlike CharCliAgentGrowPools. An id past the end gives null, while one
// below it may give an untouched entry that exists only because a higher id was used.
const CharAgentPools* CharCliAgentGetPools(AgentId agent) {
    const CharCliContext* context = CharCliGetContext();
    return agent < context->agentPools.Count() ? &context->agentPools[agent] : nullptr;
}

// ---- Messages that only reach the view ----

bool CharCliRecvProfessions(AgentId agent, uint32_t primary, uint32_t secondary) {
    if (!agent || agent >= AGENT_MAX_ID)
        return CharCliFail(166, "agent id 0 or past the limit");
    if (CharCliView().setProfessions)
        CharCliView().setProfessions(agent, primary, secondary);
    return true;
}

bool CharCliRecvAgentFile(AgentId agent, uint32_t fileId) {
    if (!fileId)
        return CharCliFail(169, "file id 0");
    CharCliViewCall("file", agent, {CharViewWord(fileId), CharViewWord(4)});
    return true;
}

bool CharCliRecvViewValue(AgentId agent, uint32_t value) {
    CharCliViewCall("op72", agent, {CharViewWord(value)});
    return true;
}

bool CharCliRecvViewFloats(AgentId agent, float a, float b) {
    if (!std::isfinite(a) || !std::isfinite(b))
        return CharCliFail(53, "value not finite");
    CharCliViewCall("op53", agent, {CharViewFloat(a), CharViewFloat(b)});
    return true;
}

bool CharCliRecvViewByte(uint32_t value) {
    // Messages about no particular agent pass 0 as the agent.
    CharCliViewCall("op136", 0, {CharViewWord(value)});
    return true;
}

bool CharCliRecvViewLists(uint32_t a, uint32_t b, uint32_t c, const uint32_t words[5],
                          const uint32_t halves[5], const uint32_t bytes[5]) {
    if (!words || !halves || !bytes)
        return CharCliFail(135, "lists missing");
    const auto w = CharViewWord;
    // Sends 18 words: a, b and c, then five full words, five cut to 16 bits and five cut to 8. A
    // half of 0x12345 is sent as 0x2345. Each array must have five elements, as only null is
    // tested.
    CharCliViewCall("op135", 0,
                    {w(a), w(b), w(c), w(words[0]), w(words[1]), w(words[2]), w(words[3]), w(words[4]),
                     w(halves[0] & 0xFFFF), w(halves[1] & 0xFFFF), w(halves[2] & 0xFFFF),
                     w(halves[3] & 0xFFFF), w(halves[4] & 0xFFFF), w(bytes[0] & 0xFF), w(bytes[1] & 0xFF),
                     w(bytes[2] & 0xFF), w(bytes[3] & 0xFF), w(bytes[4] & 0xFF)});
    return true;
}

bool CharCliRecvViewVectors(uint32_t a, const float v[3], const float w[2]) {
    if (!v || !w)
        return CharCliFail(137, "vectors missing");
    const auto f = CharViewFloat;
    CharCliViewCall("op137", 0, {CharViewWord(a), f(v[0]), f(v[1]), f(v[2]), f(w[0]), f(w[1])});
    return true;
}

bool CharCliRecvViewPoint(const AgentPosition& position, AgentId agent, uint32_t a, uint32_t b, uint32_t c) {
    if (!CharValuesDetail::Finite(position))
        return CharCliFail(161, "position not finite");
    CharCliViewCall("op161", agent,
                    {CharViewFloat(position.x), CharViewFloat(position.y), CharViewWord(position.plane),
                     CharViewWord(a), CharViewWord(b), CharViewWord(c)});
    return true;
}

bool CharCliRecvViewEffect(AgentId agent, const AgentPosition& position, float x, uint32_t b, uint32_t c,
                           uint32_t d) {
    if (!CharValuesDetail::Finite(position) || !std::isfinite(x))
        return CharCliFail(164, "position or value not finite");
    uint32_t def = 0;
    void* data = nullptr;
    // An unknown agent is an error here, while CharCliRecvViewPair accepts it and does nothing.
    if (!agent || !AgentGetDef(agent, &def, &data))
        return CharCliFail(164, "agent unknown to the agent model");
    // The agent model's kind picks the operation. An agent that is neither character nor gadget is
    // accepted without a view call.
    const char* op = def == VH_AGENTDEF_CHAR ? "char164" : def == VH_AGENTDEF_GADGET ? "gadget164" : nullptr;
    if (op)
        CharCliViewCall(op, agent,
                        {CharViewFloat(position.x), CharViewFloat(position.y), CharViewWord(position.plane),
                         CharViewFloat(x), CharViewWord(b), CharViewWord(c), CharViewWord(d)});
    return true;
}

bool CharCliRecvViewPair(AgentId agent, uint32_t a, uint32_t b) {
    uint32_t def = 0;
    void* data = nullptr;
    if (!agent || !AgentGetDef(agent, &def, &data))
        return true;
    const char* op = def == VH_AGENTDEF_CHAR ? "char167" : def == VH_AGENTDEF_GADGET ? "gadget167" : nullptr;
    if (op)
        CharCliViewCall(op, agent, {CharViewWord(a), CharViewWord(b)});
    return true;
}

// The faction and the amount gained, floated over the player's own character in the faction's
// colour as a stat gain of that faction is; the combo mark takes one value and is not this.
bool CharCliRecvFaction(AgentId agent, uint32_t faction, uint32_t amount) {
    // Agent 0 is ruled out first so that it cannot match when no character is controlled.
    if (agent && agent == CharCliAgentGetControlled())
        CharCliViewCall("AvCharShowFactionGain", agent, {CharViewWord(faction), CharViewWord(amount)});
    return true;
}

bool CharCliRecvLookRefresh(AgentId agent) {
    if (!agent)
        return true;
    CharCliViewCall("lookRefresh", agent);
    // The interface hears only about the controlled character; for other agents the view call is
    // enough.
    if (agent == CharCliAgentGetControlled()) {
        const uint32_t notice[1] = {agent};
        CharValuesDetail::Broadcast(UI_MSG_AGENT_LOOK_REFRESHED, notice);
    }
    return true;
}

bool CharCliRecvSoundAt(const AgentPosition& position, uint32_t fileId) {
    if (!CharValuesDetail::Finite(position))
        return CharCliFail(168, "position not finite");
    if (!fileId)
        return CharCliFail(168, "file id 0");
    CharCliContext* context = CharCliGetContext();
    // Tested before the sound starts, because a sound left off the list could not be stopped by
    // CharCliValuesReset.
    if (context->sounds.Count() >= CharValuesDetail::kMaxSounds)
        return CharCliFail(168, "too many sounds playing");
    const CharCliWorldHooks& world = CharCliWorld();
    // The height comes from the world at that point and plane, or is 0 without the hook.
    const float z = world.altitude ? world.altitude(position.x, position.y, position.plane) : 0.0f;
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    if (!world.play3d)
        return true;
    // A null handle means nothing was started, so it is not listed and takes no place in the
    // limit.
    if (const HSound sound = world.play3d(path, 1, position.x, position.y, z))
        context->sounds.Add(sound);
    return true;
}
