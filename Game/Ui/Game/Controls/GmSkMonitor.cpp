// The skill monitor, its per-agent monitors and the warm-up bar.
#include "Game/Ui/Game/Controls/GmSkMonitor.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/Game/Controls/GmCtlSkProgress.h"
#include "Game/Ui/Game/GmChat.h"
#include "Game/Ui/Game/GmHelpGuide.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <bit>

// Monitor codes carry agent ids: the agent model's ids must leave room for them.
static_assert(AGENT_MAX_ID < CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST);

namespace {

// The agent view's selection record: {effective target, changed, auto target, changed, manual
// target, changed}.
constexpr uint32_t SK_MON_TARGET_MANUAL_WORD = 4;

// Views a message's payload as 32-bit words. In the skill events word 0 is the agent id and word
// 1, where read, the skill. The frame procedures test the payload for null before calling this.
const uint32_t* MonWords(const void* data) {
    return static_cast<const uint32_t*>(data);
}

// The word holds a float's bit pattern. Zero, negative values, NaN and anything from 1e7 up become
// 0, since NaN fails both comparisons; 0x3FC00000 gives 1.5. MonAddEntry takes the resulting 0 to
// mean "no duration".
float MonSeconds(uint32_t bits) {
    const float s = std::bit_cast<float>(bits);
    return s > 0 && s < 1e7f ? s : 0.0f;
}

// A skill the server named for an agent's instant use; others are logged and shown nothing.
bool MonUsableSkill(AgentId agent, uint32_t skill) {
    // Skill 0 is refused along with ids from SKILL_COUNT up. The root asks before it creates a
    // monitor, and the agent monitor asks again because it also receives the message through its
    // own registration.
    if (skill && skill < SKILL_COUNT)
        return true;
    LogMsg(LOG_ERROR, "Skill monitor: agent %u used skill %u, which no skill row names; not shown", agent,
           skill);
    return false;
}

// ---- Root ----

struct SkMonitor {
    HFrame frameId = 0;
    // The agent whose monitor is visible; 0 when there is none. The agent need not have a monitor
    // yet.
    AgentId selectedAgentId = 0;
    // Grows with each monitor brought forward, so the latest one gets the highest layer value.
    int32_t layer = 0;
};

// An agent's monitor is found by its child code, CHILD_MONITOR_FIRST plus the agent id, so no
// separate table is kept. Agent 0 and ids that would run past the range give 0, as does an agent
// without a monitor.
HFrame MonAgent(const SkMonitor* m, AgentId agent) {
    return agent && agent < CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST
               ? FrameGetChild(m->frameId, CHILD_MONITOR_FIRST + agent)
               : 0;
}

// Cross-fades from the old selection's monitor to the new one's. The old monitor is only made
// transparent, not destroyed, so its entries and timers run on and it can be shown again.
void RootSelection(SkMonitor* m, const uint32_t* record) {
    // Only the manual target counts here; changes of the automatic target alone leave the same
    // monitor selected.
    const AgentId manual = record[SK_MON_TARGET_MANUAL_WORD];
    if (manual >= CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST)
        AssertFailed("msg.manualAgentId < (CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST)", __FILE__, __LINE__);
    if (const HFrame old = MonAgent(m, m->selectedAgentId))
        FrameFadeOpacity(old, 1, 0, 0.1f, 0);
    // The newly selected agent may not have used a skill yet. Then only the selection is recorded,
    // and RootSkillEvent shows the monitor when it creates one.
    if (const HFrame now = MonAgent(m, manual)) {
        FrameFadeOpacity(now, 0, 1, 0.1f, 0);
        FrameSetSiblingLayer(now, m->layer++);
    }
    m->selectedAgentId = manual;
}

// Creates an agent's monitor at its first skill event. Later events reach that monitor through the
// registrations it makes for itself.
void RootSkillEvent(SkMonitor* m, uint32_t msgId, const void* data) {
    const AgentId agent = MonWords(data)[0];
    if (!agent || agent >= CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST)
        AssertFailed("agentId < (CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST)", __FILE__, __LINE__);
    // Tested before the creation below, so that a bad skill id does not leave an empty monitor
    // behind.
    if (msgId == UI_MSG_AGENT_VALUE_48 && !MonUsableSkill(agent, MonWords(data)[1]))
        return;
    // An existing monitor handles the message itself; passing it on from here would add the skill
    // twice.
    if (MonAgent(m, agent))
        return;
    // The agent id travels in the creation parameter itself, cast to a pointer; nothing is
    // allocated for it.
    const HFrame monitor = FrameCreate(m->frameId, 0x80, CHILD_MONITOR_FIRST + agent, GmSkAgentMonitorProc,
                                       reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
    // The event that caused the creation is handed over directly, so the agent's first skill gets
    // its entry too.
    FrameSendMsg(monitor, msgId, const_cast<void*>(data), nullptr);
    // Monitors of agents that are not selected are kept at opacity 0 and go on collecting entries,
    // ready for RootSelection to fade them in.
    if (agent == m->selectedAgentId)
        FrameSetSiblingLayer(monitor, m->layer++);
    else
        FrameSetOpacity(monitor, 0);
}

// ---- Per-agent monitor ----

struct SkAgentMonitor {
    HFrame frameId = 0;
    AgentId agentId = 0;
    // Code of the current warm-up entry, or of the next one once a hit or stop has closed the
    // current one.
    uint32_t warmupCode = CHILD_WARMUP_FIRST;
    // Code the next fast-boost entry will take; it steps right after each use.
    uint32_t fastBoostCode = CHILD_FAST_BOOST_FIRST;
    int32_t layer = 0;
};

// Adds one skill entry and arranges its removal. The skill is set before the progress starts. No
// rectangle is set here: the monitor's size handler places the entries.
void MonAddEntry(SkAgentMonitor* m, uint32_t code, uint32_t skill, float seconds) {
    const HFrame entry = FrameCreate(m->frameId, 0x100, code, GmCtlSkProgressProc, nullptr, nullptr);
    FrameSendMsg(entry, GM_CTL_SK_PROGRESS_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
    if (seconds == 0)
        FrameSendMsg(entry, GM_CTL_SK_PROGRESS_MSG_NO_DURATION, nullptr, nullptr);
    else
        FrameSendMsg(entry, GM_CTL_SK_PROGRESS_MSG_START, &seconds, nullptr);
    FrameFadeOpacity(entry, 0, 1, 0.1f, FRAME_FADE_FROM_SOURCE);
    // The timer's id is the entry's child code, which is how FRAME_MSG_TIMER finds the entry
    // again. An entry without duration stays for the linger time alone; a 1.5 second warm-up stays
    // 1.5 seconds plus the linger time.
    FrameSetTimer(m->frameId, code, seconds + GM_SK_MONITOR_LINGER_SECONDS);
    FrameSetSiblingLayer(entry, m->layer++);
    FrameInvalidate(m->frameId);
}

// Both ranges are half open: the TERM codes themselves are not entries.
bool IsMonitorEntry(uint32_t code) {
    return (code >= CHILD_FAST_BOOST_FIRST && code < CHILD_FAST_BOOST_TERM) ||
           (code >= CHILD_WARMUP_FIRST && code < CHILD_WARMUP_TERM);
}

// Turns one skill message into a new entry or into the end of the current warm-up. Each monitor
// hears the events of all agents, so those of others are dropped first.
void AgentSkillEvent(SkAgentMonitor* m, uint32_t msgId, const uint32_t* w) {
    if (w[0] != m->agentId)
        return;
    uint32_t skill = 0;
    switch (msgId) {
        case UI_MSG_AGENT_SKILL_STARTED:
            skill = w[1];
            if (!skill)
                AssertFailed("msg.skillId", __FILE__, __LINE__);
            // An entry still at this code had neither a hit nor a stop. Stepping on gives the new
            // cast its own code and leaves the old entry to its own timer.
            if (FrameGetChild(m->frameId, m->warmupCode))
                m->warmupCode = GmSkMonitorNextCode(m->warmupCode, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM);
            MonAddEntry(m, m->warmupCode, skill, MonSeconds(w[3]));
            break;
        case UI_MSG_AGENT_VALUE_48:
            skill = w[1];
            if (!MonUsableSkill(m->agentId, skill))
                return;
            // These uses carry no warm-up time, so the entry is shown without a duration. Stepping
            // the code at once lets several of them stand at the same time.
            MonAddEntry(m, m->fastBoostCode, skill, 0);
            m->fastBoostCode =
                GmSkMonitorNextCode(m->fastBoostCode, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_TERM);
            break;
        case UI_MSG_AGENT_SKILL_HIT:
        case UI_MSG_AGENT_SKILL_STOPPED: {
            // A stop names its skill in word 1, but for a hit the skill is asked from the warm-up
            // entry. A hit with no such entry leaves the skill 0, and the help guide is not told.
            skill = msgId == UI_MSG_AGENT_SKILL_STOPPED ? w[1] : 0;
            if (const HFrame entry = FrameGetChild(m->frameId, m->warmupCode)) {
                if (!skill)
                    FrameSendMsg(entry, GM_CTL_SK_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
                FrameSendMsg(entry,
                             msgId == UI_MSG_AGENT_SKILL_HIT ? GM_CTL_SK_PROGRESS_MSG_FINISHED
                                                             : GM_CTL_SK_PROGRESS_MSG_INTERRUPTED,
                             nullptr, nullptr);
                // The ended entry keeps its old code until its timer removes it, while the next
                // cast starts under a new one.
                m->warmupCode = GmSkMonitorNextCode(m->warmupCode, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM);
            }
            break;
        }
        default:
            return;
    }
    // The help guide remembers the skills of the agent the player is looking at.
    if (skill && m->agentId == AvGetTarget())
        HelpGuideAddRecentSkill(skill);
}

// ---- Warm-up bar ----

struct SkWarmup {
    HFrame frameId = 0;
    // Code of the latest bar entry. It steps within the fast-boost range; a start value outside
    // that range is brought to the range's first code by the first step.
    uint32_t code = CHILD_MONITOR_FIRST;
    int32_t layer = 0;
};

// Follows only the controlled character's casts: a start creates an entry, and a hit or stop marks
// it and fades it out.
void WarmupSkillEvent(SkWarmup* b, uint32_t msgId, const uint32_t* w) {
    if (!w[0] || w[0] != CharCliAgentGetControlled())
        return;
    if (msgId == UI_MSG_AGENT_SKILL_STARTED) {
        float seconds = MonSeconds(w[3]);
        // Warm-ups below the minimum, including durations MonSeconds turned into 0, get no bar and
        // leave the code as it was.
        if (!(seconds >= GM_SK_WARMUP_MIN_SECONDS))
            return;
        b->code = GmSkMonitorNextCode(b->code, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_TERM);
        // After the codes wrap round, an old entry may still hold this one; it is removed so that
        // the code names a single child.
        if (const HFrame stale = FrameGetChild(b->frameId, b->code))
            FrameDestroy(stale);
        const HFrame entry = FrameCreate(b->frameId, 0x1080, b->code, GmCtlSkProgressProc, nullptr, nullptr);
        FrameSendMsg(entry, GM_CTL_SK_PROGRESS_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(w[1])),
                     nullptr);
        FrameSendMsg(entry, GM_CTL_SK_PROGRESS_MSG_START, &seconds, nullptr);
        FrameSetSiblingLayer(entry, b->layer++);
        FrameFadeOpacity(entry, 0, 1, 1, FRAME_FADE_FROM_SOURCE);
        return;
    }
    // Only hits and stops get this far, so whatever is not a hit counts as interrupted.
    const bool finished = msgId == UI_MSG_AGENT_SKILL_HIT;
    if (const HFrame entry = FrameGetChild(b->frameId, b->code)) {
        FrameSendMsg(entry, finished ? GM_CTL_SK_PROGRESS_MSG_FINISHED : GM_CTL_SK_PROGRESS_MSG_INTERRUPTED,
                     nullptr, nullptr);
        // The fade also destroys the entry, so no timer is needed here. An interrupted cast fades
        // over two seconds instead of one.
        FrameFadeOpacity(entry, 1, 0, finished ? 1.0f : 2.0f, FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
        // Together with the step at the start, a completed cast moves the code on by two: an entry
        // at code n is followed by one at n + 2, unless the range wraps.
        b->code = GmSkMonitorNextCode(b->code, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_TERM);
    }
}

}  // namespace

// Steps through the half-open range [first, term) and wraps to its start. With 10 and 13, code 10
// gives 11 and 12 gives 10; codes outside the range, such as 5 or 40, also give 10.
uint32_t GmSkMonitorNextCode(uint32_t code, uint32_t first, uint32_t term) {
    const uint32_t next = code + 1;
    return next >= term || next < first ? first : next;
}

// The height is 8% of the width, capped by the height on offer, but never below 20, which wins
// even over a smaller offer. 400 by 100 gives 32; 100 by 100 gives 8, raised to 20.
float GmSkWarmupHeight(float width, float height) {
    return std::max(std::min(width * 0.08f, height), 20.0f);
}

uint32_t GmSkMonitorProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            SkMonitor* m = GmCtlObjNew<SkMonitor>(hdr, "!*hdr.param");
            m->frameId = hdr.frameId;
            // A target may already be selected when the monitor is created, and
            // UI_MSG_TARGET_CHANGED reports only later changes.
            m->selectedAgentId = AvGetManualTarget();
            if (m->selectedAgentId >= CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST)
                AssertFailed("m_selectedAgentId < (CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST)", __FILE__,
                             __LINE__);
            FrameSetMouseFlags(hdr.frameId, 0, ~0u);
            for (const uint32_t id : {UI_MSG_AGENT_VIEW_DESTROYED, UI_MSG_TARGET_CHANGED,
                                      UI_MSG_AGENT_VALUE_48, UI_MSG_AGENT_SKILL_STARTED})
                FrameRegisterMsg(hdr.frameId, id);
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<SkMonitor>(hdr);
            break;
        case UI_MSG_AGENT_VIEW_DESTROYED:
            // The selection is left alone: if it names this agent, MonAgent finds no child until a
            // new skill event creates one.
            if (data)
                if (const HFrame monitor = MonAgent(GmCtlObjOf<SkMonitor>(hdr), MonWords(data)[0]))
                    FrameDestroy(monitor);
            return 1;
        case UI_MSG_TARGET_CHANGED:
            if (data)
                RootSelection(GmCtlObjOf<SkMonitor>(hdr), MonWords(data));
            return 1;
        case UI_MSG_AGENT_VALUE_48:
        case UI_MSG_AGENT_SKILL_STARTED:
            if (data)
                RootSkillEvent(GmCtlObjOf<SkMonitor>(hdr), hdr.msgId, data);
            return 1;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmSkAgentMonitorProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            SkAgentMonitor* m = GmCtlObjNew<SkAgentMonitor>(hdr, "!*hdr.param");
            m->frameId = hdr.frameId;
            // At creation the payload points to the parameter, whose pointer value is the agent id
            // RootSkillEvent passed.
            m->agentId = AgentId(reinterpret_cast<uintptr_t>(data ? *static_cast<void**>(data) : nullptr));
            if (!m->agentId)
                AssertFailed("m_agentId", __FILE__, __LINE__);
            FrameSetMouseFlags(hdr.frameId, 0, ~0u);
            for (const uint32_t id : {UI_MSG_AGENT_SKILL_HIT, UI_MSG_AGENT_VALUE_48,
                                      UI_MSG_AGENT_SKILL_STOPPED, UI_MSG_AGENT_SKILL_STARTED})
                FrameRegisterMsg(hdr.frameId, id);
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<SkAgentMonitor>(hdr);
            break;
        case FRAME_MSG_TIMER: {
            const uint32_t code = *static_cast<const uint32_t*>(data);
            if (!IsMonitorEntry(code))
                AssertFailed("childCode in a monitor range", __FILE__, __LINE__);
            // The entry must still exist when its timer fires. This handler's fade is what
            // destroys entries, so code that removes one earlier has to deal with its timer as
            // well.
            const HFrame child = FrameGetChild(hdr.frameId, code);
            if (!child)
                AssertFailed("childFrameId", __FILE__, __LINE__);
            FrameFadeOpacity(child, 1, 0, GM_SK_MONITOR_FADE_SECONDS, FRAME_FADE_DESTROY);
            return 1;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // Warm-up entries take the whole monitor. Fast boosts are offset by half the shorter
            // side: at 60 by 40 their first pair is {20, -20}.
            const float s = std::min(size->width, size->height);
            for (HFrame child = FrameGetRelative(hdr.frameId, 1, 0); child;
                 child = FrameGetRelative(hdr.frameId, 5, child)) {
                const uint32_t code = FrameGetChildCode(child);
                if (code >= CHILD_WARMUP_FIRST && code < CHILD_WARMUP_TERM)
                    FrameSetRect(child, {0, 0}, {size->width, size->height});
                else if (code >= CHILD_FAST_BOOST_FIRST && code < CHILD_FAST_BOOST_TERM)
                    FrameSetRect(child, {s / 2, -s / 2}, {size->width, size->height});
                else
                    AssertFailed("childCode in a monitor range", __FILE__, __LINE__);
            }
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // An entry passes its icon's press up as notify 8 with the press: the primary button
            // names the skill.
            const auto* press = static_cast<const FrameMouseMsg*>(notify->data);
            // A notification without press data counts as a primary press. The skill is sent only
            // while the call key is down; otherwise the default handling goes on.
            if (notify->notifyId == 8 && (!press || press->button == 0) &&
                IsMonitorEntry(notify->childCode) && GmChatIsCallKeyDown()) {
                uint32_t skill = 0;
                FrameSendMsg(notify->childId, GM_CTL_SK_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
                CharCliSend36(GmCtlObjOf<SkAgentMonitor>(hdr)->agentId, skill);
                return 1;
            }
            break;
        }
        case UI_MSG_AGENT_SKILL_HIT:
        case UI_MSG_AGENT_VALUE_48:
        case UI_MSG_AGENT_SKILL_STOPPED:
        case UI_MSG_AGENT_SKILL_STARTED:
            if (data)
                AgentSkillEvent(GmCtlObjOf<SkAgentMonitor>(hdr), hdr.msgId, MonWords(data));
            return 1;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmSkWarmupProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            SkWarmup* b = GmCtlObjNew<SkWarmup>(hdr, "!*hdr.param");
            b->frameId = hdr.frameId;
            FrameSetMouseFlags(hdr.frameId, 0, ~0u);
            for (const uint32_t id :
                 {UI_MSG_AGENT_SKILL_HIT, UI_MSG_AGENT_SKILL_STOPPED, UI_MSG_AGENT_SKILL_STARTED})
                FrameRegisterMsg(hdr.frameId, id);
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<SkWarmup>(hdr);
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // When an entry in this code range sends the notification, it is faded out over a
            // second and destroyed, even if no hit or stop has arrived.
            if (notify->notifyId == FRAME_NOTIFY_EX && notify->childCode > 0xFFFFFF &&
                notify->childCode < CHILD_FAST_BOOST_TERM)
                FrameFadeOpacity(notify->childId, 1, 0, 1, FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
            break;
        }
        case FRAME_MSG_MEASURE: {
            // Takes the full width offered and derives only the height.
            const auto* measure = static_cast<const FrameMeasureMsg*>(data);
            *measure->result = {measure->width, GmSkWarmupHeight(measure->width, measure->height)};
            return 1;
        }
        case UI_MSG_AGENT_SKILL_HIT:
        case UI_MSG_AGENT_SKILL_STOPPED:
        case UI_MSG_AGENT_SKILL_STARTED:
            if (data)
                WarmupSkillEvent(GmCtlObjOf<SkWarmup>(hdr), hdr.msgId, MonWords(data));
            return 1;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
