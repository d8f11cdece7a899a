// Morale per agent, and the observer's ranking of the teams by how much of each stands near the
// point being watched.
#include "Game/Char/CharCliInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <vector>

namespace CharObserveDetail {

// One watched agent weighs as much as 100 near ones, so its team normally leads the ranking.
constexpr float kScoreWatched = 100.0f;
// Limits are kept squared so that Rank can compare dx * dx + dy * dy without a square root.
constexpr float kNearSq = 1562500.0f;  // 1250 units
constexpr float kMidSq = 4000000.0f;   // 2000 units
// Bit of pending that is set while due holds the time of the next ranking.
constexpr uint32_t PENDING_RANK = 1;

// Binary search by token, valid only because InsertTeam keeps the array sorted. Null means that no
// valid player agent carries this token, and Rank then ignores the character.
CharTeamScore* FindTeam(TArray<CharTeamScore>& teams, uint32_t token) {
    uint32_t lo = 0;
    uint32_t hi = teams.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (teams[mid].token < token)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < teams.Count() && teams[lo].token == token ? &teams[lo] : nullptr;
}

// Puts the token at its sorted place with a score of 0; a token already there is left alone, so
// several players of one team share one entry.
void InsertTeam(TArray<CharTeamScore>& teams, uint32_t token) {
    uint32_t at = 0;
    while (at < teams.Count() && teams[at].token < token)
        ++at;
    if (at < teams.Count() && teams[at].token == token)
        return;
    teams.Insert(at, CharTeamScore{0.0f, token});
}

}  // namespace CharObserveDetail

// ---- Morale ----

void CharCliMoraleReset(CharCliContext* context) {
    context->morale.Clear();
}

// Stores the value and then tells the UI. On a miss FindSorted leaves the insertion place in
// index, which keeps the array sorted by agent.
bool CharCliMoraleSet(AgentId agent, int32_t value) {
    if (agent >= AGENT_MAX_ID)
        return CharCliFail(156, "agent id past the limit");
    CharCliContext* context = CharCliGetContext();
    uint32_t index;
    if (CharMorale* node = context->morale.FindSorted(agent, &index))
        node->value = value;
    else
        context->morale.Insert(index, CharMorale{agent, value});
    // The signed value travels as an unsigned word: -15 is sent as 4294967281 and reads as -15
    // again once cast to int32_t.
    const uint32_t notice[2] = {agent, uint32_t(value)};
    FrameBroadcastMsg(UI_MSG_MORALE, notice, nullptr);
    return true;
}

// An agent with no entry reads as 0, the same as one whose stored value is 0.
int32_t CharCliMoraleGet(AgentId agent) {
    const CharMorale* node = CharCliGetContext()->morale.FindSorted(agent, nullptr);
    return node ? node->value : 0;
}

// The effect monitor's counters are the values the server gives it: a number per agent (message
// 147) and the mission's pair (message 252), what remains first, then what is done.
uint32_t CharCliGetAgentCounter(AgentId agent) {
    return CharCliEffectValueGet(agent);
}

uint32_t CharCliGetMissionRemaining() {
    return CharCliEffectPairGetA();
}

uint32_t CharCliGetMissionDone() {
    return CharCliEffectPairGetValue();
}

// ---- Observer ----

void CharCliObserver::Reset() {
    teams.Clear();
    ranking.Clear();
    // Cleared together with the timer removal below, so that no ranking stays due after a reset.
    pending = 0;
    observedAgent = 0;
    observedMarker = 0;
    AgentTimerRemove(this);
}

// A valid observed agent wins over the marker. On false x and y are left unset, so callers must
// test the result before using them.
bool CharCliObserver::WatchedPoint(float* x, float* y) const {
    if (observedAgent && AgentIsValid(observedAgent)) {
        AgentGetPosition2d(x, y, observedAgent);
        return true;
    }
    if (!observedMarker)
        return false;
    const CharCliContext* context = CharCliGetContext();
    // The observe message checked the index; the table may have shrunk since.
    if (observedMarker >= context->markerArray.Count())
        return false;
    *x = context->markerArray[observedMarker].position.x;
    *y = context->markerArray[observedMarker].position.y;
    return true;
}

// Builds the team list from the players, scores the characters by distance, broadcasts the order
// and books the next run. Without a watched point it stops the timer and leaves the last ranking
// as it was.
void CharCliObserver::Rank() {
    using namespace CharObserveDetail;
    CharCliContext* context = CharCliGetContext();
    teams.Clear();
    for (const CharCliPlayer& player : context->playerArray) {
        if (!player.agent || !AgentIsValid(player.agent))
            continue;
        // Token 0 counts as no team and gets no entry.
        if (const uint32_t token = AgentGetTeamToken(player.agent))
            InsertTeam(teams, token);
    }
    float wx;
    float wy;
    if (!WatchedPoint(&wx, &wy)) {
        // Nothing to rank until the next observe message.
        pending &= ~PENDING_RANK;
        AgentTimerRemove(this);
        return;
    }
    const AgentId manual = CharCliView().manualTarget ? CharCliView().manualTarget() : 0;
    for (CharCliChar* object = context->charList.Head(); object; object = context->charList.Next(object)) {
        if (!object->IsPlayer() && !(object->m_flags & (0x08 | 0x10 | CharCliChar::FLAG_MINION)))
            continue;
        if (!AgentIsValid(object->m_agent))
            continue;
        CharTeamScore* team = FindTeam(teams, AgentGetTeamToken(object->m_agent));
        if (!team)
            continue;
        // The observed agent and the manual target earn the fixed score whatever their distance,
        // and are not scored by distance as well.
        if (object->m_agent == observedAgent || (manual && object->m_agent == manual)) {
            team->score += kScoreWatched;
            continue;
        }
        float x;
        float y;
        AgentGetPosition2d(&x, &y, object->m_agent);
        const float dx = x - wx;
        const float dy = y - wy;
        const float d = dx * dx + dy * dy;
        // Two members at 1000 units (1000000 squared) and one at 3000 (9000000 squared) give 1 + 1
        // + 0.25 = 2.25.
        team->score += d <= kNearSq ? 1.0f : d <= kMidSq ? 0.5f : 0.25f;
    }
    // The sort works on a copy because teams must stay in token order for FindTeam.
    std::vector<CharTeamScore> order(teams.begin(), teams.end());
    // Stable, so teams with equal scores keep their token order and do not change places from one
    // run to the next.
    std::stable_sort(order.begin(), order.end(),
                     [](const CharTeamScore& a, const CharTeamScore& b) { return a.score > b.score; });
    std::vector<uint32_t> tokens;
    tokens.reserve(order.size());
    for (const CharTeamScore& team : order)
        tokens.push_back(team.token);
    ranking.Assign(tokens.data(), uint32_t(tokens.size()));
    const CharRankingNotice notice{ranking.Count(), ranking.Ptr()};
    FrameBroadcastMsg(UI_MSG_OBSERVER_RANKING, &notice, nullptr);
    pending |= PENDING_RANK;
    due = AgentGetTime() + CHAR_RANK_PERIOD_MS;
    ScheduleEarliest();
}

// Makes the timer agree with pending; call it after changing pending or due.
void CharCliObserver::ScheduleEarliest() {
    if (pending & CharObserveDetail::PENDING_RANK)
        AgentTimerSchedule(this, due);
    else
        AgentTimerRemove(this);
}

void CharCliObserver::OnTimer(uint32_t time) {
    if (!IsLinked())
        AssertFailed("IsLinked()", __FILE__, __LINE__);
    // A call at some other time than due ranks nothing; the timer is simply booked again below.
    // The bit is cleared first because Rank sets it anew when there is still a point to watch.
    if ((pending & CharObserveDetail::PENDING_RANK) && due == time) {
        pending &= ~CharObserveDetail::PENDING_RANK;
        Rank();
    }
    ScheduleEarliest();
    // The signed difference keeps the comparison right when the millisecond clock wraps.
    if (IsLinked() && int32_t(GetTargetMs() - time) < 0)
        AssertFailed("!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0)", __FILE__, __LINE__);
}

// Watching an agent drops the marker, and the ranking is renewed at once instead of waiting for
// the timer.
bool CharCliObserveAgent(AgentId agent) {
    if (agent >= AGENT_MAX_ID)
        return CharCliFail(172, "agent id past the limit");
    CharCliObserver& observer = CharCliGetContext()->observer;
    observer.observedAgent = agent;
    observer.observedMarker = 0;
    if (CharCliView().setViewAgent)
        CharCliView().setViewAgent(agent);
    observer.Rank();
    return true;
}

bool CharCliObserveMarker(uint32_t marker) {
    CharCliContext* context = CharCliGetContext();
    CharCliObserver& observer = context->observer;
    // Both are cleared before the check, so a refused marker leaves nothing watched. Marker 0
    // passes the check and also stops the ranking, but counts as success.
    observer.observedAgent = 0;
    observer.observedMarker = 0;
    if (marker && marker >= context->markerArray.Count()) {
        // No watched point: the ranking stops.
        observer.Rank();
        return CharCliFail(173, "marker past the marker table");
    }
    observer.observedMarker = marker;
    CharCliViewCall("viewMarker", 0, {CharViewWord(marker)});
    observer.Rank();
    return true;
}

// Sends the last ranking again without computing a new one.
void CharCliObserveTeamsRefresh() {
    const CharCliObserver& observer = CharCliGetContext()->observer;
    const CharRankingNotice notice{observer.ranking.Count(), observer.ranking.Ptr()};
    FrameBroadcastMsg(UI_MSG_OBSERVER_RANKING, &notice, nullptr);
}

void CharCliObserverReset() {
    CharCliGetContext()->observer.Reset();
}
