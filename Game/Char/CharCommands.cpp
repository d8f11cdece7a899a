// Commands of the controlled character: the guards each request passes before it leaves, the
// moves, position reports and skill use with logic of their own, and the plain senders.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Game/Char/CharCliInt.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"

#include <cmath>

namespace CharCommandsDetail {

// CharCliSkillUse refuses skills of this type and of SKILL_TYPE_UNUSABLE after its recharge check,
// so neither becomes pending nor reaches the server.
constexpr uint32_t SKILL_TYPE_NONE = 0;
constexpr uint32_t SKILL_TYPE_UNUSABLE = 17;
constexpr uint32_t SKILL_TYPE_SPECIAL = 14;  // goes out as message 39
// A skill with this bit in its flags is used without handing movement back to the server, whatever
// its type; CharCliSkillUse also lists four types that need no bit.
constexpr uint32_t SKILL_FLAG_KEEPS_MOVING = 0x800000;

// C: the controlled character, null when none.
CharCliChar* Controlled() {
    // The character context has to exist before any command that asks for the controlled
    // character, since its pointer is used directly.
    return CharCliGetContext()->playerControlledChar;
}

// A: the controlled character when it may act (alive), else null.
CharCliChar* Able() {
    CharCliChar* object = Controlled();
    return object && !object->IsDead() ? object : nullptr;
}

// Tested anew on each request, because the same command can be allowed on one map and dropped on
// another. On a map that is neither this nor the outpost, both tests are false.
bool OnGameMap() {
    return MissionCliGetMap() == MISSION_MAP_GAME;
}

bool InOutpost() {
    return MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

// R: the server steers again.
void Release(CharCliChar* object) {
    object->ReleaseMovement();
}

// The rectangle is minimum x, minimum y, maximum x, maximum y, and half open: with 0, 0, 100, 100
// the point (0, 99.5) is inside and (100, 50) is not. Without the world hook, or when it yields no
// rectangle, no point counts as inside, so the point moves that depend on this are dropped.
bool InsideMapRect(const AgentPosition& point) {
    float rect[4];
    if (!CharCliWorld().mapRect || !CharCliWorld().mapRect(rect))
        return false;
    return point.x >= rect[0] && point.x < rect[2] && point.y >= rect[1] && point.y < rect[3];
}

// After a failed local move: movement goes back to the server, and an agent that stands off the
// path map is brought back in line with the server's view.
void MoveFailed(CharCliChar* object) {
    Release(object);
    AgentPosition position;
    // The resync needs both a readable position and the path map hook; lacking either, the move
    // only ends with the release above.
    if (AgentGetPosition(&position, object->m_agent) && CharCliWorld().pathContains &&
        !CharCliWorld().pathContains(position))
        AgentResyncAll();
}

// Turns the signs of the two inputs into a mode from 1 to 8; their size does not matter. Forward
// gives 1, or 2 with negative and 3 with positive side; backward gives 4, 5 and 6 in the same
// order; side alone gives 7 and 8. No input at all gives 1, the same as straight forward.
uint32_t FacingMode(float forward, float side) {
    const uint32_t bySide = side < 0 ? 1 : side > 0 ? 2 : 0;
    if (forward > 0)
        return bySide ? 1 + bySide : 1;
    if (forward < 0)
        return 4 + bySide;
    return bySide ? 6 + bySide : 1;
}

}  // namespace CharCommandsDetail

using CharCommandsDetail::Able;
using CharCommandsDetail::Controlled;
using CharCommandsDetail::InOutpost;
using CharCommandsDetail::OnGameMap;
using CharCommandsDetail::Release;

// ---- Movement and facing ----

void CharCliMoveInDirection(const float direction[2], float scale, float forward, float side, uint32_t send) {
    // The local character starts moving first and the server is told afterwards. With send zero
    // the move stays local.
    CharCliChar* object = Able();
    if (!object)
        return;
    AgentPosition position;
    if (!AgentGetPosition(&position, object->m_agent))
        return;
    const float scaled[2] = {direction[0] * scale, direction[1] * scale};
    const uint32_t mode = CharCommandsDetail::FacingMode(forward, side);
    // The goal lies scale times the direction away, on the current plane: from (100, 200) with
    // direction (0, 1) and scale 50 it is (100, 250). The local move gets the unscaled direction
    // beside this goal, while message 61 carries the scaled one, here (0, 50).
    const AgentPosition goal{position.x + scaled[0], position.y + scaled[1], position.plane, 0};
    if (!CharCliCharMoveInDirection(position, direction, goal, mode))
        CharCommandsDetail::MoveFailed(object);
    // Sent even when the local move failed, so the server still learns what was asked for and can
    // steer the character itself.
    if (send)
        CharMsgSend61(position, scaled, mode);
}

// Points outside the map rectangle are dropped before anything moves. Past that check the message
// goes out whether or not the local move succeeded; a failure only adds the release and possible
// resync.
void CharCliMoveToPoint(const AgentPosition& point) {
    if (!CharCommandsDetail::InsideMapRect(point))
        return;
    CharCliChar* object = Able();
    if (!object)
        return;
    if (!CharCliCharMoveToPoint(point))
        CharCommandsDetail::MoveFailed(object);
    CharMsgSend62(point);
}

// Unlike CharCliMoveToPoint this starts no local move; the request only goes to the server.
void CharCliMoveToMapPoint(const AgentPosition& point) {
    if (CharCommandsDetail::InsideMapRect(point) && Able())
        CharMsgSend72(point);
}

void CharCliTurn(float rotation) {
    // Both ends are allowed, so -1 and 1 are full turns in either direction and 0 is no turn.
    ASSERT((rotation >= -1.0f) && (rotation <= 1.0f));
    if (CharCliChar* object = Able())
        object->SetTurnRate(rotation);
}

void CharCliSetFacing(const float direction[2]) {
    if (Able())
        CharCliSetFacingDirection(direction);
}

void CharCliReportPosition() {
    CharCliChar* object = Able();
    if (!object)
        return;
    AgentPosition position;
    if (!AgentGetPosition(&position, object->m_agent))
        return;
    CharCliContext* context = CharCliGetContext();
    CharPosition& last = context->lastReport;
    // A report is skipped only if both axes moved less than 1 and the plane is unchanged: from
    // (10, 10) to (10.6, 10.6) is skipped, to (11, 10) is sent. Because the last report changes
    // only when one is sent, small steps add up until they pass the limit.
    if (std::fabs(position.x - last.x) < 1 && std::fabs(position.y - last.y) < 1 &&
        position.plane == last.plane)
        return;
    last = CharPosition{position.x, position.y, position.plane, 0};
    // The position was read before this stop, and the message carries that reading, the same one
    // just stored as the last report.
    object->StopMoving();
    CharMsgSend71(position);
}

// ---- Skill use ----

void CharCliSkillUse(AgentId agent, uint32_t hotKey, uint32_t target, uint32_t extra) {
    // The guards run from the cheapest to those that need the skill itself: map, living controlled
    // character, hot key content, recharge, skill type. The bar read is that of the agent passed
    // in, but the life check and the release concern the controlled character.
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    if (!OnGameMap())
        return;
    CharCliChar* object = Able();
    if (!object)
        return;
    uint32_t skill, copy;
    CharCliSkillBarGetHotKey(agent, hotKey, &skill, &copy);
    // Skill 0 is an empty hot key. The upper bound must hold before ConstSkillGet is asked for the
    // row, and any recharge value other than 0 blocks the use.
    if (!skill || skill >= SKILL_COUNT || CharCliSkillBarGetRecharge(agent, hotKey))
        return;
    const ConstSkill* row = ConstSkillGet(skill);
    if (row->type == CharCommandsDetail::SKILL_TYPE_NONE ||
        row->type == CharCommandsDetail::SKILL_TYPE_UNUSABLE)
        return;
    const bool keepsMoving = row->type == 3 || row->type == 15 || row->type == 16 || row->type == 20 ||
                             (row->flags & CharCommandsDetail::SKILL_FLAG_KEEPS_MOVING);
    // The release precedes the request, so local movement no longer competes with the skill when
    // the server handles it.
    if (!keepsMoving)
        Release(object);
    // The use is noted as pending on the bar before either message leaves, with the same skill and
    // copy that the message names.
    CharCliSkillBarAddPending(agent, skill, copy);
    if (row->type == CharCommandsDetail::SKILL_TYPE_SPECIAL)
        CharMsgSend39(skill, copy, target, extra);
    else
        CharMsgSend70(skill, copy, target, extra);
}

// ---- Other operations with logic ----

void CharCliDropBundle() {
    // Death does not block this, as only the existence of a controlled character and of its bundle
    // is checked.
    CharCliChar* object = Controlled();
    if (object && CharCliAgentGetBundle(object->m_agent))
        CharMsgSend46();
}

// Returns 1 once the data was handed to the sender and 0 without a controlled character; 1 says
// nothing about the server's answer.
uint32_t CharCliSendCharPrefs(uint32_t bytes, const void* data) {
    if (!Controlled())
        return 0;
    CharMsgSend69(bytes, data);
    return 1;
}

void CharCliHeroAdd(uint32_t hero) {
    ASSERT(hero < HEROES);
    ASSERT(hero != HERO_UNUSED);
    if (InOutpost())
        CharMsgSend30(hero);
}

void CharCliHeroKick(uint32_t hero) {
    // HEROES itself is accepted here and in the two look commands below, whereas CharCliHeroAdd
    // takes only ids below it.
    ASSERT(hero <= HEROES);
    ASSERT(hero != HERO_UNUSED);
    if (InOutpost())
        CharMsgSend31(hero);
}

void CharCliHeroResetLook(uint32_t hero) {
    ASSERT(hero <= HEROES);
    ASSERT(hero != HERO_UNUSED);
    // The local hero state changes at once, without waiting for the server. The kick message goes
    // out only in an outpost, but message 86 always follows, with 0 for no copied look.
    CharCliHeroDisable(hero);
    CharCliHeroSetLook(hero, 0);
    if (InOutpost())
        CharMsgSend31(hero);
    CharMsgSend86(hero, 0);
}

void CharCliHeroCopyLook(uint32_t hero, uint32_t index) {
    ASSERT(hero <= HEROES);
    ASSERT(hero != HERO_UNUSED);
    // The local look is the summary word from the lookup hook, or 0 when that hook is not filled.
    CharCliHeroSetLook(hero,
                       CharCliLookup().compositeSummaryWord ? CharCliLookup().compositeSummaryWord() : 0);
    if (InOutpost())
        CharMsgSend31(hero);
    // Shifted by one because 0 is what CharCliHeroResetLook sends: index 0 goes out as 1, index 3
    // as 4.
    CharMsgSend86(hero, index + 1);
}

void CharCliAgentSetAiMode(AgentId agent, uint32_t mode) {
    ASSERT(mode < CHAR_AI_MODES);
    CharMsgSend21(agent, mode);
}

void CharCliAgentUseHotKey(AgentId agent, uint32_t hotKey) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    CharMsgSend25(agent, hotKey);
}

void CharCliVote(const char16_t* name, uint32_t vote) {
    ASSERT(vote < CHAR_VOTES);
    CharMsgSend192(name, vote);
}

uint32_t CharCliControlledMovedRecently() {
    const CharCliChar* object = Controlled();
    // A last movement time of 0 means none was recorded. An age of exactly CHAR_MOVED_RECENTLY_MS
    // no longer counts as recent.
    return object && object->m_lastMovement &&
           AgentGetTime() - object->m_lastMovement < CHAR_MOVED_RECENTLY_MS;
}

uint32_t CharCliControlledIsLocked() {
    const CharCliChar* object = Controlled();
    // FLAG_LOCKED is bit 0, so the masked result is plainly 0 or 1.
    return object ? object->m_flags & CharCliChar::FLAG_LOCKED : 0;
}

// Without a controlled character the direction is (0, 0), which is no unit vector, so callers that
// normalise or take an angle must allow for it.
void CharCliControlledGetFacing(float direction[2]) {
    const CharCliChar* object = Controlled();
    direction[0] = object ? object->m_facingDir[0] : 0.0f;
    direction[1] = object ? object->m_facingDir[1] : 0.0f;
}

float* CharCliGetCameraHeading(float out[2]) {
    const CharCliChar* object = Controlled();
    out[0] = object ? object->m_cameraHeading[0] : 0.0f;
    out[1] = object ? object->m_cameraHeading[1] : 0.0f;
    return out;
}

void CharCliSetCameraHeading(const float heading[2]) {
    CharCliChar* object = Controlled();
    // While the character is locked the earlier heading stays in force, and
    // CharCliGetCameraHeading keeps returning it.
    if (!object || (object->m_flags & CharCliChar::FLAG_LOCKED))
        return;
    object->m_cameraHeading[0] = heading[0];
    object->m_cameraHeading[1] = heading[1];
}

void CharCliSetCameraInside(uint32_t inside) {
    if (CharCliChar* object = Controlled())
        object->m_cameraInside = inside ? 1 : 0;
}

uint32_t CharCliGetCameraInside() {
    const CharCliChar* object = Controlled();
    return object ? object->m_cameraInside : 0;
}

void CharCliVendorTransact(uint32_t kind, uint32_t giveValue, uint32_t giveCount, const uint32_t* giveItems,
                           const uint32_t* giveQuantities, uint32_t recvValue, uint32_t recvCount,
                           const uint32_t* recvItems, const uint32_t* recvQuantities) {
    if (!Able())
        return;
    // When each given quantity equals the item's whole quantity, the list is replaced by null.
    // Items holding 5 and 3 with quantities 5 and 3 send null; with 5 and 2 the list goes out
    // unchanged. The loop ends at the first difference, and an empty give list also ends up as
    // null. Only the local pointer changes, not the caller's array.
    if (giveQuantities && CharCliLookup().itemGetQuantity) {
        bool own = true;
        for (uint32_t i = 0; i < giveCount && own; ++i)
            own = giveQuantities[i] == CharCliLookup().itemGetQuantity(giveItems[i]);
        if (own)
            giveQuantities = nullptr;
    }
    CharMsgSendTransact(kind, giveValue, giveCount, giveItems, giveQuantities, recvValue, recvCount,
                        recvItems, recvQuantities);
}

// ---- Plain senders ----

void CharCliSend22(AgentId agent, AgentId target) {
    // Senders with no condition, like this one, pass their arguments straight on; whatever limits
    // apply must be met by the caller.
    CharMsgSend22(agent, target);
}
void CharCliSend23(AgentId agent) {
    CharMsgSend23(agent);
}
void CharCliAgentSetFlag(AgentId agent, const AgentPosition& point) {
    // Only the map is checked, so flags can be set while the controlled character is dead or
    // absent.
    if (OnGameMap())
        CharMsgSend26(agent, point);
}
void CharCliSetFlagAll(const AgentPosition& point) {
    if (OnGameMap())
        CharMsgSend27(point);
}
void CharCliSend32(uint32_t value) {
    CharMsgSend32(value);
}
void CharCliSend33(AgentId agent, uint32_t value) {
    CharMsgSend33(agent, value);
}
void CharCliSend34(AgentId agent, uint32_t value) {
    CharMsgSend34(agent, value);
}
void CharCliSend36(AgentId agent, uint32_t value) {
    CharMsgSend36(agent, value);
}
void CharCliAgentAction(uint32_t action, AgentId agent) {
    // The action comes before the agent here, the reverse of the neighbouring senders.
    CharMsgSend35(action, agent);
}
void CharCliSend37(AgentId agent, uint32_t a, uint32_t b) {
    CharMsgSend37(agent, a, b);
}
void CharCliSend38(AgentId agent, uint32_t flag) {
    // Off the game map the object is null as well, so one test covers both conditions. A dead
    // character passes, since Controlled is asked and not Able.
    CharCliChar* object = OnGameMap() ? Controlled() : nullptr;
    if (!object)
        return;
    Release(object);
    CharMsgSend38(agent, flag);
}
void CharCliSend40() {
    if (Able())
        CharMsgSend40();
}
void CharCliSend41(uint32_t value) {
    if (Controlled())
        CharMsgSend41(value);
}
void CharCliSend43(uint32_t value, uint32_t count, const CharMsgKnot* knots) {
    CharMsgSend43(value, count, knots);
}
void CharCliSend44(uint32_t value, uint32_t b) {
    if (OnGameMap())
        CharMsgSend44(value, b);
}
void CharCliSend47(uint32_t value) {
    CharMsgSend47(value);
}
void CharCliSend48(uint32_t value) {
    CharMsgSend48(value);
}
void CharCliSend49(AgentId agent, uint32_t value) {
    CharMsgSend49(agent, value);
}
void CharCliSend50(uint32_t slot) {
    CharMsgSend50(slot);
}
void CharCliSend51(AgentId agent) {
    if (CharCliChar* object = Able()) {
        // Movement is released before the request leaves, as in the other senders here that act on
        // an agent and call Release; when the character is dead or missing neither step happens.
        Release(object);
        CharMsgSend51(agent);
    }
}
void CharCliSend52(uint32_t value, uint32_t b, uint32_t count, const uint32_t* items) {
    if (Able())
        CharMsgSend52(value, b, count, items);
}
void CharCliSend53(uint32_t value, uint32_t b, uint32_t c) {
    if (Able())
        CharMsgSend53(value, b, c);
}
void CharCliSend54(uint32_t value, const char16_t* name, const char16_t* tag) {
    if (Able())
        CharMsgSend54(value, name, tag);
}
void CharCliSend56(uint32_t value, const uint32_t* design) {
    if (Able())
        CharMsgSend56(value, design);
}
void CharCliSend57(AgentId agent, uint32_t flag) {
    if (CharCliChar* object = Able()) {
        Release(object);
        CharMsgSend57(agent, flag);
    }
}
void CharCliDialogSend(uint32_t choice) {
    if (Able())
        CharMsgSend59(choice);
}
void CharCliSend60(uint32_t value) {
    if (Able())
        CharMsgSend60(value);
}
void CharCliSend63(AgentId agent, uint32_t flag) {
    if (CharCliChar* object = Able()) {
        Release(object);
        CharMsgSend63(agent, flag);
    }
}
void CharCliSend65(AgentId agent, uint32_t value) {
    CharMsgSend65(agent, value);
}
void CharCliSend66(AgentId agent) {
    CharMsgSend66(agent);
}
void CharCliSend67(uint32_t value) {
    CharMsgSend67(value);
}
void CharCliSend68(uint32_t value) {
    CharMsgSend68(value);
}
void CharCliSend73(AgentId agent) {
    if (CharCliChar* object = Able()) {
        Release(object);
        CharMsgSend73(agent);
    }
}
void CharCliSend75(uint32_t kind) {
    if (Able())
        CharMsgSend75(kind);
}
void CharCliSend76(uint32_t kind, uint32_t flag, uint32_t giveValue, uint32_t giveCount,
                   const uint32_t* giveItems, uint32_t recvValue, uint32_t recvCount,
                   const uint32_t* recvItems) {
    // The arrays go on as they are, without the whole-quantity shortcut of CharCliVendorTransact,
    // as this message has no quantities.
    if (Able())
        CharMsgSend76(kind, flag, giveValue, giveCount, giveItems, recvValue, recvCount, recvItems);
}
void CharCliSend78(uint32_t value, const char16_t* text) {
    if (Able())
        CharMsgSend78(value, text);
}
void CharCliSend79(uint32_t a, uint32_t b, uint32_t c) {
    CharMsgSend79(a, b, c);
}
void CharCliSend80(AgentId agent, uint32_t a, uint32_t b, uint32_t c) {
    CharMsgSend80(agent, a, b, c);
}
void CharCliSend81(AgentId agent, uint32_t flag) {
    if (CharCliChar* object = Able()) {
        Release(object);
        CharMsgSend81(agent, flag);
    }
}
void CharCliSend82(AgentId agent, uint32_t value) {
    if (CharCliChar* object = Able()) {
        Release(object);
        CharMsgSend82(agent, value);
    }
}
void CharCliSend83(uint32_t value) {
    if (Able())
        CharMsgSend83(value);
}
void CharCliSend85(uint32_t value) {
    CharMsgSend85(value);
}
void CharCliSend87(uint32_t a, uint32_t b) {
    CharMsgSend87(a, b);
}
void CharCliSend88(uint32_t title) {
    CharMsgSend88(title);
}
void CharCliSend89() {
    CharMsgSend89();
}
void CharCliSend90() {
    CharMsgSend90();
}
void CharCliSend91(uint32_t value) {
    CharMsgSend91(value);
}
void CharCliSend96(uint32_t a, uint32_t b) {
    CharMsgSend96(a, b);
}
void CharCliSend193(AgentId agent, AgentId target) {
    CharMsgSend193(agent, target);
}
