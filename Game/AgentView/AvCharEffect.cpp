// The character view's effects: state changes the server reports (health and energy, their maxima
// and rates, status, level, allegiance, auras, floating messages) change the agent's shared record
// at once and are shown in arrival order; one reported with an action waits for it, so a number
// appears when the blow lands. Also the status changes with death and resurrection, and the pose.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/TextFile.h"
#include "Game/AgentView/AvCharAnim.h"
#include "Game/AgentView/AvInt.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace IAgentView {

namespace {

constexpr uint32_t EFF_STATUS_NOTIFY = 0x80008892;
constexpr uint32_t EFF_AURAS = 44;
constexpr uint32_t kPoseSeq[6] = {0, 0xB0C99972, 0xD5AA4667, 0x592F606E, 0x3597DD74, 0x34EEBC0B};

// The value a bar shows is the lower of target and current, so a lowered target takes effect at
// once: target 0.6 with current 0.8 shows 0.6. Each later change to current starts from this
// value.
float EffShown(const CharStat& s) {
    return std::min(s.target, s.current);
}

// At most eight words fit the buffer. It starts zeroed, so the words a caller leaves out go out as
// zero.
void EffBroadcast(uint32_t id, std::initializer_list<uint32_t> words) {
    uint32_t msg[8] = {};
    uint32_t n = 0;
    for (uint32_t w : words)
        msg[n++] = w;
    FrameBroadcastMsg(id, msg, nullptr);
}

// A file id of zero means there is nothing to link, so callers pass table entries straight in
// without testing them.
void EffLinkFile(CChar* view, uint32_t type, uint32_t key, uint32_t fileId, float scale, uint32_t flags) {
    if (!fileId)
        return;
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    view->AddLinkObject(type, key, path, scale, flags);
}

// The effect table's file of an effect id (its other column in the other territory when set); 0
// for an id past the table, logged.
uint32_t EffEffectFile(uint32_t effect, AgentId agent) {
    if (effect >= EFFECT_COUNT) {
        LogMsg(LOG_ERROR, "(AgentId=%u) effect %u is unknown: nothing shows", agent, effect);
        return 0;
    }
    const ConstEffect* row = ConstEffectGet(effect);
    // The second column counts only where it is filled; a zero there falls back to the ordinary
    // file even in the other territory.
    return (MissionCliIsAltTerritory() && row->fileId2) ? row->fileId2 : row->fileId;
}

}  // namespace

uint32_t AvCharEffectFile(uint32_t effect, AgentId agent) {
    return EffEffectFile(effect, agent);
}

// ---- The queue ----

EffectChar* CChar::CreateEffect(int32_t code) {
    EffectChar* effect = EffectCharAlloc();
    effect->code = code;
    effect->agent = m_agent;
    effect->action = nullptr;
    m_effectQueue.LinkTail(effect);
    int32_t lastCode;
    AgentId lastAgent;
    AvCharGetLastAction(&lastCode, &lastAgent);
    // A negative code means no action was announced; the effect then stays untied and is shown as
    // soon as it reaches the head of the queue.
    if (lastCode >= 0) {
        // The agentless character's barriers hold effects too.
        CChar* owner = lastAgent ? static_cast<CChar*>(AvManagerFindChar(lastAgent)) : AvCharGetAgentless();
        if (owner) {
            // The search runs from the newest action back, so when the same code is queued twice
            // the effect waits for the later one. If no action matches, the effect stays untied.
            for (ActionChar* a = owner->m_actionQueue.Tail(); a; a = owner->m_actionQueue.Prev(a)) {
                if (a->code == lastCode) {
                    effect->action = a;
                    a->effects.LinkTail(effect);
                    break;
                }
            }
        }
    }
    return effect;
}

// Takes the effect off its action's list and off the character's queue, then frees it; the pointer
// is dead afterwards. Both links must be undone before the free, or a list would keep a node in
// released memory.
void CChar::RemoveEffect(EffectChar* effect) {
    if (effect->action) {
        if (!effect->effectLink.IsLinked())
            AssertFailed("effect->effectLink.IsLinked()", __FILE__, __LINE__);
        effect->effectLink.Unlink();
        effect->action = nullptr;
    }
    if (!effect->queueLink.IsLinked())
        AssertFailed("effect->queueLink.IsLinked()", __FILE__, __LINE__);
    effect->queueLink.Unlink();
    EffectCharFree(effect);
}

// Shows effects from the head until one is still tied to an action. That one also holds back the
// untied effects behind it, which keeps arrival order. ProcessEffect removes what it shows, so
// each pass brings up a new head.
void CChar::ProcessEffects() {
    while (EffectChar* head = m_effectQueue.Head()) {
        if (head->action)
            return;
        ProcessEffect(head);
    }
    // Reached only with an empty queue. The visible values are then set from the shared record,
    // which removes any drift between the two; doing it with effects still waiting would reveal
    // their changes too early.
    if (m_data)
        for (uint32_t i = 0; i < AV_CHAR_STATS; ++i)
            m_dataVisible.stat[i].current = EffShown(m_data->stat[i]);
}

// ---- Creation ----

void CChar::SetAura(uint32_t aura, bool on) {
    EffectChar* e = CreateEffect(0);
    e->param[0] = aura;
    e->param[1] = on ? 1 : 0;
}

void CChar::PulseHighlight() {
    CreateEffect(1);
}

// Lowers the recorded health at once and queues the number and the visible loss for later. Returns
// false, with nothing changed or queued, when the amount is refused.
bool CChar::Damage(AgentId source, float amount, uint32_t value, uint32_t flags) {
    // A damage is a loss: a gain or a value that is not a number would lift or poison the bar.
    if (!(amount <= 0.0f)) {
        LogMsg(LOG_ERROR, "(AgentId=%u) damage %g from agent %u is not a loss: dropped", m_agent,
               double(amount), source);
        return false;
    }
    float applied = 0;
    // Flag 0x4 leaves the recorded health alone. The applied amount then stays 0, while the effect
    // is still queued with the full amount.
    if (!(flags & 0x4) && m_data) {
        CharStat& h = m_data->stat[AV_CHAR_STAT_HEALTH];
        h.current = AvCharStatAddClamped(EffShown(h), amount, &applied);
    }
    EffectChar* e = CreateEffect(2);
    e->param[0] = source;
    e->param[1] = AvCharFloatBits(amount);
    e->param[2] = AvCharFloatBits(applied);
    e->param[3] = value;
    e->param[4] = flags;
    return true;
}

// Keeps at most one mark waiting: a newer mark replaces the pending one instead of showing after
// it.
void CChar::SetMark(uint32_t value) {
    for (EffectChar* e = m_effectQueue.Tail(); e; e = m_effectQueue.Prev(e)) {
        if (e->code == 3) {
            RemoveEffect(e);
            break;
        }
    }
    // Clearing does not wait in the queue. The pending mark has been removed above; otherwise it
    // would be shown later and bring the mark back.
    if (value == 0) {
        m_mark = 0;
        EffBroadcast(UI_MSG_AGENT_MARK, {m_agent, 0});
        return;
    }
    CreateEffect(3)->param[0] = value;
}

void CChar::ShowGain(uint32_t number) {
    CreateEffect(4)->param[0] = number;
}

void CChar::ShowNotice(uint32_t kind, uint32_t number) {
    EffectChar* e = CreateEffect(5);
    e->param[0] = kind;
    e->param[1] = number;
}

void CChar::SetLevelUp(uint32_t level) {
    // The record takes the level at once, cut to a byte; the visible level follows when the effect
    // is processed.
    if (m_data)
        m_data->level = uint8_t(level);
    CreateEffect(6)->param[0] = level;
}

void CChar::AttackResult(AgentId source, uint32_t result) {
    EffectChar* e = CreateEffect(7);
    e->param[0] = source;
    e->param[1] = result;
}

void CChar::SetAllegiance(uint32_t allegiance) {
    CreateEffect(8)->param[0] = allegiance;
}

void CChar::PlayEffectOn(AgentId target, uint32_t effect) {
    EffectChar* e = CreateEffect(9);
    e->param[0] = target;
    e->param[1] = effect;
}

// Works like Damage but for any stat and in either direction, so the check refuses infinities and
// values that are not numbers instead of gains.
void CChar::StatChange(AgentId source, uint32_t stat, float delta, uint32_t value, uint32_t flags) {
    if (stat >= AV_CHAR_STATS || !std::isfinite(delta)) {
        LogMsg(LOG_ERROR, "(AgentId=%u) stat %u change %g is invalid: dropped", m_agent, stat, double(delta));
        return;
    }
    float applied = 0;
    if (m_data) {
        // The sum starts from the shown value, not the raw current. With target 0.5, current 0.9
        // and a change of -0.1 it starts at 0.5, so the loss is visible instead of vanishing above
        // the target.
        CharStat& s = m_data->stat[stat];
        s.current = AvCharStatAddClamped(EffShown(s), delta, &applied);
    }
    EffectChar* e = CreateEffect(11);
    e->param[0] = source;
    e->param[1] = stat;
    e->param[2] = AvCharFloatBits(delta);
    e->param[3] = AvCharFloatBits(applied);
    e->param[4] = value;
    e->param[5] = flags;
}

// Sets the ceiling that the shown value cannot exceed and the rate belonging to it; current is
// left as it is.
void CChar::SetStat(uint32_t stat, float target, float rate) {
    if (stat >= AV_CHAR_STATS)
        return;
    if (m_data) {
        m_data->stat[stat].target = target;
        m_data->stat[stat].targetRate = rate;
    }
    EffectChar* e = CreateEffect(12);
    e->param[0] = stat;
    e->param[1] = AvCharFloatBits(target);
    e->param[2] = AvCharFloatBits(rate);
}

void CChar::ShowEffectIcon(uint32_t value) {
    // The value goes into the second parameter because that is where processing reads it; the
    // first is not used for this code.
    CreateEffect(13)->param[1] = value;
}

// Changes the maximum in the record now and in the visible copy when the effect comes up, with the
// same rules for both.
void CChar::SetStatMax(uint32_t stat, uint32_t max) {
    if (stat >= AV_CHAR_STATS)
        return;
    if (m_data) {
        CharStat& s = m_data->stat[stat];
        // For the dead the maximum is stored directly, without the adjustment AvCharStatSetMax
        // makes for the living. The status tested is the recorded one here and the visible one
        // during processing, and the two can differ while a death is still queued.
        if (m_data->TestStatus(CHAR_STATUS_DEAD))
            s.max = max;
        else
            AvCharStatSetMax(&s, max);
        if (AvMapGetKind() == 0)
            s.current = 1.0f;
    }
    // A visible maximum of zero means none was shown yet. It is filled in right away, so that the
    // visible copy need not wait in the queue for its first maximum.
    if (m_dataVisible.stat[stat].max == 0)
        m_dataVisible.stat[stat].max = max;
    EffectChar* e = CreateEffect(14);
    e->param[0] = stat;
    e->param[1] = max;
}

void CChar::SetStatRate(uint32_t stat, float rate) {
    if (stat >= AV_CHAR_STATS)
        return;
    if (m_data)
        m_data->stat[stat].currentRate = rate;
    EffectChar* e = CreateEffect(15);
    e->param[0] = stat;
    e->param[1] = AvCharFloatBits(rate);
}

void CChar::EnergyChange(uint32_t stat, float delta) {
    // The stat index is fixed by this check, so processing can go straight to energy without
    // reading the first parameter.
    if (stat != AV_CHAR_STAT_ENERGY)
        AssertFailed("stat == AV_CHAR_STAT_ENERGY", __FILE__, __LINE__);
    if (m_data) {
        CharStat& s = m_data->stat[AV_CHAR_STAT_ENERGY];
        s.current = AvCharStatAddClamped(EffShown(s), delta, nullptr);
    }
    EffectChar* e = CreateEffect(16);
    e->param[0] = stat;
    e->param[1] = AvCharFloatBits(delta);
}

// Unlike SetStatus, this also sets the dead flag and the ground alignment at once, ahead of the
// queue. The visible status, with Die or Resurrect, still waits for its turn.
void CChar::SetStatusNow(uint32_t status) {
    if (m_data) {
        m_data->status = status;
        if (status & CHAR_STATUS_DEAD)
            for (CharStat& s : m_data->stat)
                s.current = s.currentRate = 0;
    }
    const bool dead = (status & CHAR_STATUS_DEAD) != 0;
    if (dead)
        m_charFlags |= CHAR_FLAG_DEAD;
    else
        m_charFlags &= ~CHAR_FLAG_DEAD;
    SetAlignToGround(dead);
    CreateEffect(17)->param[0] = status;
}

void CChar::SetStatus(uint32_t status) {
    if (m_data) {
        // The stats are cleared only on the step from living to dead. A repeated dead status
        // leaves them alone, whereas SetStatusNow clears them whenever the dead bit is set.
        if ((status & CHAR_STATUS_DEAD) && !m_data->TestStatus(CHAR_STATUS_DEAD))
            for (CharStat& s : m_data->stat)
                s.current = s.currentRate = 0;
        m_data->status = status;
    }
    CreateEffect(18)->param[0] = status;
}

void CChar::KnockBack(float duration) {
    CreateEffect(19)->param[0] = AvCharFloatBits(duration);
}

// ---- Processing ----

void CChar::ProcessEffect(EffectChar* e) {
    // The parameters are read in place, so this pointer is valid only until RemoveEffect at the
    // end. The cases leave the switch with break, not return, since a return would leave the
    // effect at the head and make ProcessEffects repeat it forever.
    const uint32_t* p = e->param;
    switch (e->code) {
        case 0:
            if (!p[1]) {
                // Switching off needs no range check, because it only looks for links with this
                // key and never reads the aura table.
                RemoveLinkObjects(1, p[0]);
            } else if (p[0] >= EFF_AURAS) {
                LogMsg(LOG_ERROR, "(AgentId=%u) aura %u is unknown: nothing shows", m_agent, p[0]);
            } else {
                // The aura is scaled to the character's size: a pick radius of 14 gives scale 1,
                // and 28 gives 2.
                EffLinkFile(this, 1, p[0], ConstAuraGet(p[0])->fileId, PickRadius() * (1.0f / 14.0f), 0);
            }
            break;
        case 1: {
            const uint32_t msg[3] = {AvCharFloatBits(16.0f), AvCharFloatBits(0.25f), m_agent};
            FrameBroadcastMsg(UI_MSG_POINT_AGENT, msg, nullptr);
            break;
        }
        case 2:
            DamageEffect(e);
            break;
        case 3:
            m_mark = uint8_t(p[0]);
            EffBroadcast(UI_MSG_AGENT_MARK, {m_agent, p[0]});
            break;
        case 4:
            ShowFloatNote(1149, p[0], 0xFF00FF00, 2, 8);
            break;
        case 5: {
            static constexpr uint32_t kColors[4] = {0xFF0000FF, 0xFFFF0000, 0xFFFADC46, 0xFF7D6E96};
            // The four known kinds have their own colour. Any other kind is shown in white instead
            // of reading past the table.
            ShowFloatNote(1150, p[1], p[0] < 4 ? kColors[p[0]] : 0xFFFFFFFF, 2, 8);
            break;
        }
        case 6:
            m_dataVisible.level = uint8_t(p[0]);
            if (AvCharGetHooks().PendingGhostAdd)
                AvCharGetHooks().PendingGhostAdd(this, 9190, 0, 0, (m_charFlags & CHAR_FLAG_FOLLOWED) ? 5 : 1,
                                                 m_agent, 0, nullptr);
            EffBroadcast(UI_MSG_AGENT_LEVEL, {m_agent, p[0]});
            break;
        case 7:
            AttackResultEffect(e);
            break;
        case 8:
            m_allegiance = uint8_t(p[0]);
            AV_HOOK_CALL(AvSelectRefresh, m_agent);
            RecolorBar();
            break;
        case 9:
            if (AvCharGetHooks().PendingGhostAdd)
                if (const uint32_t file = EffEffectFile(p[1], m_agent))
                    AvCharGetHooks().PendingGhostAdd(this, file, 1,
                                                     (m_charFlags & CHAR_FLAG_FOLLOWED) ? 8 : 0, 0,
                                                     AgentId(p[0]), 0, nullptr);
            break;
        case 10: {
            const uint32_t file = EffEffectFile(p[1], m_agent);
            if (!file)
                break;
            Vec3 at;
            // The point comes from the two floats, carried as raw bits, and the plane in the low
            // 16 bits of the packed word.
            AvGroundPoint(&at, Vec2{AvCharBitsFloat(p[2]), AvCharBitsFloat(p[3])}, p[4] & 0xFFFF);
            char16_t path[3];
            MakeArchiveFilePath(file, path);
            // Undoes AvCharPackEffectPlace: bits 16 to 23 are the scale, and bits 24 to 31 the
            // kind, which moves to bit 16 of the ghost flags. For 0x01640002 that is plane 2,
            // scale 100 and flags 0x10008.
            const uint32_t scale = (p[4] >> 16) & 0xFF;
            AvGhostCreateFromFile(path, 0, float(scale), at, 8 | (((p[4] >> 24) & 0xFF) << 16));
            break;
        }
        case 11:
            StatChangeEffect(e);
            break;
        case 12:
            if (p[0] < AV_CHAR_STATS) {
                m_dataVisible.stat[p[0]].target = AvCharBitsFloat(p[1]);
                m_dataVisible.stat[p[0]].targetRate = AvCharBitsFloat(p[2]);
            }
            break;
        case 13:
            ShowFloatValue(p[1], m_agent, 1);
            break;
        case 14:
            if (p[0] < AV_CHAR_STATS) {
                CharStat& s = m_dataVisible.stat[p[0]];
                // Uses the visible status, so the choice fits what the screen shows at this point
                // in the queue, not what the server has reported since.
                if (m_dataVisible.TestStatus(CHAR_STATUS_DEAD))
                    s.max = p[1];
                else
                    AvCharStatSetMax(&s, p[1]);
                if (AvMapGetKind() == 0)
                    s.current = 1.0f;
            }
            break;
        case 15:
            if (p[0] < AV_CHAR_STATS)
                m_dataVisible.stat[p[0]].currentRate = AvCharBitsFloat(p[1]);
            break;
        case 16: {
            CharStat& s = m_dataVisible.stat[AV_CHAR_STAT_ENERGY];
            // Same sum as EnergyChange made on the record, repeated on the visible copy so that
            // both move by the same rule.
            s.current = AvCharStatAddClamped(EffShown(s), AvCharBitsFloat(p[1]), nullptr);
            break;
        }
        case 17:
        case 18:
            // The two status codes differ only in what was done when they were created; from here
            // on they are the same.
            ChangeStatus(p[0]);
            break;
        case 19:
            KnockBackEffect(AvCharBitsFloat(p[0]));
            break;
        default:
            break;
    }
    RemoveEffect(e);
}

// Compares the visible status with the new one and reacts only to bits that changed, so a repeated
// status does not replay a death, an animation or a link.
void CChar::ChangeStatus(uint32_t status) {
    const uint32_t old = m_dataVisible.status;
    if (status == old)
        return;
    const uint32_t changed = old ^ status;
    const uint32_t notify = changed & EFF_STATUS_NOTIFY;
    if (changed & CHAR_STATUS_EFFECT3) {
        if (m_model) {
            if (status & CHAR_STATUS_EFFECT3)
                ModelEffectAdd(m_model, 3);
            else
                ModelEffectRemove(m_model, 3);
        }
    }
    if (changed & CHAR_STATUS_DEAD) {
        if (status & CHAR_STATUS_DEAD)
            Die();
        else
            Resurrect();
    }
    if (changed & CHAR_STATUS_POSE) {
        // Gaining the pose bit plays lookup 14. Losing it plays 16, unless EnterPose has already
        // set the posed flag and chosen the animation itself.
        if (status & CHAR_STATUS_POSE)
            PlayAnimationLookup(14);
        else if (!(m_charFlags & CHAR_FLAG_POSED))
            PlayAnimationLookup(16);
    }
    if (changed & 0x2000)
        PlayAnimationLookup((status & 0x2000) ? 10 : 11);
    if (changed & 0x4000)
        PlayAnimationLookup((status & 0x4000) ? 8 : 9);
    // The held items read the visible status.
    m_dataVisible.status = status;
    if (changed & 0x7FFF0000)
        RefreshHeldItems();
    if (changed & (0x7FFF0000 | 0x8000))
        RefreshSheathed();
    if (changed & CHAR_STATUS_LINK6) {
        if (status & CHAR_STATUS_LINK6)
            EffLinkFile(this, 6, 0, AV_CHAR_FILE_LINK6, 1.0f, 3);
        else
            RemoveLinkObjects(6, 0);
    }
    // Listeners get the new state of the watched bits and which of them changed. Going from 0x2 to
    // 0x10 sends 0x10 and 0x12; a change of 0x2000 alone sends nothing.
    if (notify)
        EffBroadcast(UI_MSG_AGENT_STATUS, {m_agent, status & EFF_STATUS_NOTIFY, notify});
}

// Runs when the visible status turns dead, which may be well after the record did. It clears the
// visible stats, so that Resurrect can expect zero health.
void CChar::Die() {
    for (CharStat& s : m_dataVisible.stat)
        s.current = s.currentRate = 0;
    if (m_allegiance != 1)
        AV_HOOK_CALL(AvSelectAutoTargetRemove, m_agent);
    RemoveAllLinkObjectsExcept(false, 1);
    if (m_charFlags & CHAR_FLAG_HIT_FLASH) {
        m_charFlags &= ~CHAR_FLAG_HIT_FLASH;
        if (m_model)
            ModelEffectRemove(m_model, 8);
    }
    // Players keep their weapons in death. Other characters drop them here and get them back from
    // the equipment record in Resurrect.
    if (!IsPlayer())
        DropWeapons();
    AvCharOwnerRelease(m_agent);
    m_animFlags &= ~CHAR_ANIM_WAITING;
    m_charFlags |= CHAR_FLAG_DYING;
    if (CGhost* water = AvGhostFindWaterEffect(m_agent))
        AvGhostDestroy(water);
}

void CChar::Resurrect() {
    // A nonzero health here is only logged; the resurrection goes on regardless.
    if (EffShown(m_dataVisible.stat[AV_CHAR_STAT_HEALTH]) != 0.0f)
        LogMsg(LOG_ERROR, "Health non-zero on resurrect (agent %u)", m_agent);
    if (!IsPlayer()) {
        const uint32_t main = CharCliAgentGetEquipment(m_agent, 0);
        const uint32_t off = CharCliAgentGetEquipment(m_agent, 1);
        if (main)
            Equip(0, main);
        if (off) {
            // The off hand is equipped only if the client has the item's data; an item not yet
            // reported is logged and skipped.
            if (ItemCliGetData(off))
                Equip(1, off);
            else
                LogMsg(LOG_ERROR, "(AgentId=%d) equipped unreported item #%d", int(m_agent), int(off));
        }
    }
    const uint32_t mapType = AvMapGetType();
    if (IsPlayer() && (mapType == 3 || mapType == 19))
        EffLinkFile(this, 2, 0, 14930, 1.0f, 3);
    // Both flags go together: one may have been set early by SetStatusNow, the other by Die.
    m_charFlags &= ~(CHAR_FLAG_DEAD | CHAR_FLAG_DYING);
    SetAlignToGround(false);
    AvManagerRefreshNameMarks(this);
    RecolorBar();
    // The shadow comes back whole with the next drawing.
    m_shadowGone = false;
    m_shadowFadeLeft = 0;
    if (AvCharGetHooks().ShadowClose)
        AvCharGetHooks().ShadowClose(this);
    PlayAnimationLookup(34);
    if (m_charFlags & CHAR_FLAG_FOLLOWED)
        EffBroadcast(UI_MSG_FOLLOWED_RESURRECTED, {m_agent});
    AV_HOOK_CALL(AvSelectRefresh, m_agent);
}

void CChar::EnterPose() {
    // Set before the animation is chosen; ChangeStatus reads this flag to avoid starting lookup 16
    // over the pose when the pose bit is cleared.
    m_charFlags |= CHAR_FLAG_POSED;
    const uint32_t pose = m_dataVisible.pose;
    // Values 1 to 5 pick a sequence; entry 0 of the table is only a filler. Without a model, or
    // when the model lacks the sequence, the general pose animation is played below.
    if (pose >= 1 && pose <= 5 && m_model) {
        const uint32_t index = AvSeqChooseIndex(m_model, kPoseSeq[pose], 0);
        if (index != 0xFFFFFFFFu) {
            m_animation = 16;
            // An infinite duration gives the pose no end of its own; it lasts until another
            // sequence is set.
            SetSequence(kPoseSeq[pose], int32_t(index), std::numeric_limits<float>::infinity());
            return;
        }
    }
    PlayAnimationLookup(16);
}

}  // namespace IAgentView

using IAgentView::CChar;
using IAgentView::EffectChar;

uint32_t AvCharPackEffectPlace(uint32_t plane, uint32_t scale, uint32_t kind) {
    // Packs three values into one parameter: plane in the low 16 bits, scale in the next 8, kind
    // in the top 8. A scale above 254 becomes 255, so 300 is stored as 255 and does not spill into
    // the kind.
    return (plane & 0xFFFF) | (scale > 254 ? 255u : scale) << 16 | (kind & 0xFF) << 24;
}

// An effect at a place has no character of its own, so it goes through the agentless character;
// without one it is dropped.
void AvCharPlayEffectAt(float x, float y, uint32_t plane, uint32_t effect, uint32_t scale, uint32_t kind) {
    CChar* agentless = AvCharGetAgentless();
    if (!agentless)
        return;
    EffectChar* e = agentless->CreateEffect(10);
    e->param[1] = effect;
    e->param[2] = AvCharFloatBits(x);
    e->param[3] = AvCharFloatBits(y);
    e->param[4] = AvCharPackEffectPlace(plane, scale, kind);
    // An untied effect is shown immediately, even if others wait ahead of it. A tied one stays
    // queued. ProcessEffect frees the record, so it must not be used after this.
    if (!e->action)
        agentless->ProcessEffect(e);
}
