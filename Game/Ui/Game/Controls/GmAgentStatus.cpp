// The agent status control: it follows one agent (or one player's agent), refreshes its bars every
// frame from the agent view and turns clicks into a click broadcast the game view targets with.
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/Char/CharCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlProgress.h"
#include "Game/Ui/Game/Controls/GmNameLabel.h"
#include "Game/Ui/Game/GmChat.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmCoreAction.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The engine bar's value, text and maximum messages under the stat bar.
constexpr uint32_t BAR_MSG_SET_VALUE = 88;
constexpr uint32_t BAR_MSG_SET_MAX = 90;
constexpr uint32_t BAR_MSG_SET_TEXT = 92;
// KIND_ values go out as the bar's skin and COLOUR_ values as its team, so KIND_EMPTY and
// COLOUR_NONE are both 8 but belong to different messages.
constexpr uint32_t KIND_INACTIVE = 2;
constexpr uint32_t KIND_ENERGY = 3;
constexpr uint32_t KIND_HEALTH = 5;
constexpr uint32_t KIND_EMPTY = 8;
constexpr uint32_t COLOUR_NONE = 8;
constexpr uint32_t COLOUR_NO_LIVE_VIEW = 7;
// The same bit is tested in three places: the source's status flags, the status of a stat record
// and the words of UI_MSG_AGENT_STATUS.
constexpr uint32_t STAT_DEAD = 0x10;
constexpr TextId TEXT_NUMBER = 4;
constexpr uint32_t PARTY_MARKER_ART = 0x1049d17;

uint32_t DefaultCombo(AgentId agent) {
    return AvCharGetMark(agent);
}
bool DefaultCallKey() {
    return GmChatIsCallKeyDown();
}
// The entries are matched to the fields of GmAgentStatusSource by position alone. Many of them
// share the signature uint32_t(AgentId), so two swapped entries would still compile and give wrong
// readings.
constexpr GmAgentStatusSource STATUS_DEFAULT_SOURCE = {
    AvGetType,           AvValidate,       AvGetStatusFlags,   DefaultCombo,
    AvGetStats,          AvGetEnergyStats, AvCharGetTeamColor, DefaultCallKey,
    AvCharGetAllegiance, AvGetAgentColor,  AgentGetTeamToken,
};
// Shared by all status controls. They call through it on each read, so a replaced source takes
// effect at once, without recreating a control.
GmAgentStatusSource s_agentStatusSource = STATUS_DEFAULT_SOURCE;
HFrameImageList s_agentStatusMarkers;

bool StatusOnOutpost() {
    return MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

// The value travels in the pointer argument itself, so the receiver must not dereference it. A
// null frame is skipped, which lets callers pass Child(code) directly even when the styles left
// that child out.
void StatusSendValue(HFrame frame, uint32_t msg, uintptr_t value) {
    if (frame)
        FrameSendMsg(frame, msg, reinterpret_cast<void*>(value), nullptr);
}

// The party marker: one image of the shared marker list at a fixed desired size.
uint32_t AgentStatusMarkerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (GmCtlClassImageList(hdr.msgId, &s_agentStatusMarkers,
                            {17, 7, 18, {32, 32}, {128, 32}, PARTY_MARKER_ART, 3}))
        return 0;
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* params = static_cast<const FrameContentParams*>(data);
            if (s_agentStatusMarkers)
                FrameSetLayerImage(hdr.frameId, {0, 0, params->width, params->height}, s_agentStatusMarkers,
                                   1, 5, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = {24, 24};
            return 0;
        default:
            return FrameDefProc(hdr, data, out);
    }
}

// The state is the followed agent, the player it was reached through and a word of
// GM_AGENT_STATUS_ bits. Follow replaces the first two and rebuilds most of the bits; the event
// handlers then change single bits and call the Refresh methods that read them. Bar values are not
// kept here but read again from the source on each Update.
class CAgentStatus : public CCtlInstance {
public:
    void OnCreate(void* param) override;
    void OnUpdate(void*) override { Update(); }
    void OnEnable(void* data) override;
    void OnMouseButton(void* data) override;
    void OnMouseOver(void* data) override;
    void OnSize(void* data) override;
    void OnMeasure(void* data) override;

    uint32_t Styles() const { return FrameTestStyles(m_frameId, 0xFFFFFFFFu); }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void Follow(AgentId agent, uint32_t player);
    void SetActive(bool active);
    void SetMark(bool marked);
    void ApplyTarget(AgentId target);
    void Update();
    void RefreshLooks();
    void RefreshNameColour();
    void OnStatus(const uint32_t* words);
    void OnViewChange(AgentId agent, bool added);
    void OnPartyFlag(const PartyUiMember* member);

private:
    void RecomputeFlags();
    void RefreshMarker();
    void RefreshHealth();
    void RefreshEnergy();
    void Fill(HFrame bar, const AvStatRecord& stat, uint32_t kind, uint32_t colour, float divisor,
              float minimum, float scale);
    void Empty(HFrame bar, uint32_t kind);
    // The test of m_agent comes first, so the source is not asked about agent 0. This checks only
    // the view's type; whether the view is live is a separate question for validate.
    bool HasCharView() const { return m_agent && s_agentStatusSource.viewType(m_agent) == AV_VIEW_CHAR; }

public:
    AgentId m_agent;
    // Non-zero when the agent was set through a player id. The name label and the click broadcast
    // then use the player instead of the agent.
    uint32_t m_player;
    uint32_t m_flags;
};

// Translates the control's style bits into the bar frame's own, which have other positions. For
// example THIN with BAR_40000 (0x2000 | 0x800000) gives 0x18100 | 0x40000 = 0x58100.
uint32_t StatusBarStyles(uint32_t styles) {
    uint32_t bar = (styles & AGENT_STATUS_STYLE_THIN) ? 0x18100 : 0x8100;
    if (styles & AGENT_STATUS_STYLE_BAR_20000)
        bar |= 0x20000;
    if (styles & AGENT_STATUS_STYLE_BAR_40000)
        bar |= 0x40000;
    if (styles & AGENT_STATUS_STYLE_BAR_80000)
        bar |= 0x80000;
    return bar;
}

// The name label has its own bit layout too, so the control's styles can't be passed through.
// NO_DOT with BAR_20000, for example, gives 0x1100 | 0x4000 = 0x5100.
uint32_t StatusNameStyles(uint32_t styles) {
    uint32_t name = (styles & AGENT_STATUS_STYLE_NO_DOT) ? 0x1100 : 0x100;
    if (styles & AGENT_STATUS_STYLE_BAR_20000)
        name |= 0x4000;
    if (styles & AGENT_STATUS_STYLE_FULL_WITHOUT_VIEW)
        name |= 0x8000;
    if (styles & AGENT_STATUS_STYLE_NAME_10000)
        name |= 0x10000;
    return name;
}

void CAgentStatus::OnCreate(void* param) {
    // Must come before Follow, which compares the new agent with m_agent and keeps the inactive
    // bit of m_flags.
    m_agent = m_player = m_flags = 0;
    const uint32_t styles = Styles();
    if (styles & AGENT_STATUS_STYLE_CORE_ACTION)
        FrameCreate(m_frameId, 0x100, GM_AGENT_STATUS_CHILD_CORE_ACTION, CoreActionMenuProc, nullptr,
                    nullptr);
    const uint32_t bars[2][2] = {{AGENT_STATUS_STYLE_SHOW_ENERGY, GM_AGENT_STATUS_CHILD_ENERGY},
                                 {AGENT_STATUS_STYLE_SHOW_HEALTH, GM_AGENT_STATUS_CHILD_HEALTH}};
    // Each bar gets its maximum as soon as it exists, because Fill and Empty later send values
    // measured against GM_AGENT_STATUS_RANGE and don't repeat the maximum.
    for (const auto& [style, code] : bars) {
        if (!(styles & style))
            continue;
        const HFrame bar =
            FrameCreate(m_frameId, StatusBarStyles(styles), code, UiCtlProgressStatProc, nullptr, nullptr);
        StatusSendValue(bar, BAR_MSG_SET_MAX, GM_AGENT_STATUS_RANGE);
        FrameSetSiblingLayer(bar, -1);
    }
    // A control with the numbers style has neither dot row nor name. Later messages to those
    // children find a null frame and are dropped.
    if (!(styles & AGENT_STATUS_STYLE_NUMBERS)) {
        if (!(styles & AGENT_STATUS_STYLE_NO_DOT))
            FrameCreate(m_frameId, 0x100, GM_AGENT_STATUS_CHILD_DOT, GmAgentStatusDotProc, nullptr, nullptr);
        const HFrame name = FrameCreate(m_frameId, StatusNameStyles(styles), GM_AGENT_STATUS_CHILD_NAME,
                                        GmAgentNameLabelProc, nullptr, nullptr);
        StatusSendValue(name, GM_NAME_LABEL_MSG_SET_FLAGS, 0x10);
    }
    // Runs after the children are created: it sends the agent to them, and its Update asserts that
    // the bar of each shown stat exists. The creation parameter is the agent id itself, not a
    // pointer to it.
    Follow(AgentId(uintptr_t(param)), 0);
    if (styles & (AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH))
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
    for (uint32_t msg : {UI_MSG_AGENT_LOOK_REFRESHED, UI_MSG_AGENT_VIEW_DESTROYED, UI_MSG_AGENT_STATUS,
                         UI_MSG_TARGET_CHANGED})
        FrameRegisterMsg(m_frameId, msg);
}

void CAgentStatus::RecomputeFlags() {
    // The inactive bit is left out on purpose of this mask, as it is set by message and can't be
    // read back from the agent. Flags of 0x12 (marked, inactive) become 0x02 before the tests
    // below, so an inactive control stays inactive when it follows another agent.
    m_flags &=
        ~(GM_AGENT_STATUS_DEAD | GM_AGENT_STATUS_MARKED | GM_AGENT_STATUS_HOVER | GM_AGENT_STATUS_NO_VIEW);
    if (HasCharView() && (s_agentStatusSource.statusFlags(m_agent) & STAT_DEAD))
        m_flags |= GM_AGENT_STATUS_DEAD;
    // Without the first test a control with no agent would count as marked whenever the manual
    // target is 0.
    if (m_agent && m_agent == AvGetManualTarget())
        m_flags |= GM_AGENT_STATUS_MARKED;
    if (FrameHasMouseFocus(m_frameId))
        m_flags |= GM_AGENT_STATUS_HOVER;
    if ((Styles() & AGENT_STATUS_STYLE_MARK_NO_VIEW) && !s_agentStatusSource.validate(m_agent))
        m_flags |= GM_AGENT_STATUS_NO_VIEW;
}

void CAgentStatus::Follow(AgentId agent, uint32_t player) {
    // The old agent's team colour and skin are dropped before the switch, and the Update further
    // down sends those of the new agent. Following the same agent again skips this reset but still
    // refreshes the rest.
    if (agent != m_agent) {
        for (uint32_t code : {GM_AGENT_STATUS_CHILD_HEALTH, GM_AGENT_STATUS_CHILD_ENERGY}) {
            StatusSendValue(Child(code), UI_CTL_PROGRESS_STAT_MSG_SET_TEAM, COLOUR_NONE);
            StatusSendValue(Child(code), UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, UI_CTL_PROGRESS_STAT_SKINS);
        }
    }
    m_agent = agent;
    m_player = player;
    RecomputeFlags();
    RefreshLooks();
    RefreshNameColour();
    const uint32_t styles = Styles();
    if (styles & AGENT_STATUS_STYLE_CORE_ACTION)
        StatusSendValue(Child(GM_AGENT_STATUS_CHILD_CORE_ACTION), 86, m_agent);
    // The label is told either a player or an agent, never both, with the player taking
    // precedence.
    if (m_player)
        StatusSendValue(Child(GM_AGENT_STATUS_CHILD_NAME), GM_NAME_LABEL_MSG_SET_PLAYER, m_player);
    else
        StatusSendValue(Child(GM_AGENT_STATUS_CHILD_NAME), GM_NAME_LABEL_MSG_SET_AGENT, m_agent);
    if (const HFrame dot = Child(GM_AGENT_STATUS_CHILD_DOT)) {
        StatusSendValue(dot, GM_AGENT_STATUS_DOT_MSG_SET_AGENT, m_agent);
        FrameShow(dot, !(m_flags & GM_AGENT_STATUS_INACTIVE));
    }
    if (m_player)
        RefreshMarker();
    FrameSetMouseFlags(m_frameId, 0x11, 0);
    // RecomputeFlags has already read the mark. This call matters for its other effect: on an
    // outpost it notifies the parent when the newly followed agent is the manual target.
    ApplyTarget(AvGetManualTarget());
    Update();
    // OnSize depends on which children exist, whether the dot row is shown and whether the agent
    // has a live character view, and all of these may have changed above.
    FrameRelayout(m_frameId);
}

// Destroys the marker and builds it again from scratch, so it can be called at any time and leaves
// at most one marker. Follow calls it for a player, and OnPartyFlag when that player's flag
// changes.
void CAgentStatus::RefreshMarker() {
    if (const HFrame old = Child(GM_AGENT_STATUS_CHILD_PARTY_MARKER))
        FrameDestroy(old);
    // The marker is meant for other members of the own party only, on an outpost and not while
    // observing. When one condition fails, the message that would refresh it is unregistered as
    // well.
    const bool wanted = GmApiIsMobileHudOff() && PartyCliOwnPartyHasPlayer(m_player) &&
                        m_player != MissionCliGetPlayerId() && StatusOnOutpost() && !MissionCliIsObserver();
    if (!wanted) {
        FrameUnregisterMsg(m_frameId, UI_MSG_PARTY_PLAYER_FLAG2_CHANGED);
        return;
    }
    const HFrame marker = FrameCreate(m_frameId, 0, GM_AGENT_STATUS_CHILD_PARTY_MARKER, AgentStatusMarkerProc,
                                      nullptr, nullptr);
    FrameSetSiblingLayer(marker, 1);
    // The same arguments SetActive uses to take the mouse away from a control, so the marker
    // doesn't take it from the control beneath.
    FrameSetMouseFlags(marker, 0, 0xFFFFFFFFu);
    FrameRegisterMsg(m_frameId, UI_MSG_PARTY_PLAYER_FLAG2_CHANGED);
    // The marker exists even while the flag is off and is merely hidden; a change of the flag
    // comes back through OnPartyFlag.
    FrameShow(marker, PartyCliIsPlayerFlag2(PartyCliGetOwnPartyId(), m_player));
}

// Acts only on messages with partyId 0 and a member record, and only when this control follows a
// player.
void CAgentStatus::OnPartyFlag(const PartyUiMember* member) {
    if (!member || member->partyId != 0 || !member->member || !m_player)
        return;
    uint32_t player = 0;
    // The player id is the first four bytes of the member record. Copying them out avoids
    // assumptions about the record's type and alignment.
    std::memcpy(&player, member->member, sizeof(player));
    if (player == m_player)
        RefreshMarker();
}

// A match marks the control everywhere and on an outpost also notifies the parent. Without a match
// the mark is cleared off outposts only. Agent 0 never matches, so an empty control isn't marked
// when the target is cleared.
void CAgentStatus::ApplyTarget(AgentId target) {
    if (m_agent && m_agent == target) {
        SetMark(true);
        if (StatusOnOutpost())
            FrameNotify(m_frameId, GM_AGENT_STATUS_NOTIFY_OUTPOST, reinterpret_cast<void*>(uintptr_t(1)),
                        nullptr);
    } else if (!StatusOnOutpost()) {
        // On outposts a mark stays until the owner clears it: the party window keeps its pick.
        SetMark(false);
    }
}

// Both the bars' looks and the name colour read the marked bit, so both are refreshed. A mark set
// by message lasts until the next Follow, which reads it anew from the manual target.
void CAgentStatus::SetMark(bool marked) {
    m_flags = marked ? m_flags | GM_AGENT_STATUS_MARKED : m_flags & ~GM_AGENT_STATUS_MARKED;
    RefreshLooks();
    RefreshNameColour();
}

void CAgentStatus::SetActive(bool active) {
    // Set before anything is refreshed: Update shows empty bars and RefreshNameColour picks grey
    // on the strength of this bit, whatever the agent's real state.
    m_flags = active ? m_flags & ~GM_AGENT_STATUS_INACTIVE : m_flags | GM_AGENT_STATUS_INACTIVE;
    if (const HFrame dot = Child(GM_AGENT_STATUS_CHILD_DOT))
        FrameShow(dot, active);
    StatusSendValue(Child(GM_AGENT_STATUS_CHILD_NAME), GM_NAME_LABEL_MSG_SET_LIVE, active ? 1 : 0);
    // On an outpost an inactive control still takes the mouse, so it can be clicked there.
    // Elsewhere all its mouse flags are cleared.
    if (active || StatusOnOutpost())
        FrameSetMouseFlags(m_frameId, 0x11, 0);
    else
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
    Update();
    RefreshNameColour();
}

void CAgentStatus::RefreshLooks() {
    if (!(Styles() & AGENT_STATUS_STYLE_LOOKS))
        return;
    for (uint32_t code : {GM_AGENT_STATUS_CHILD_HEALTH, GM_AGENT_STATUS_CHILD_ENERGY}) {
        StatusSendValue(Child(code), UI_CTL_PROGRESS_STAT_MSG_SET_FLAG_1,
                        (m_flags & GM_AGENT_STATUS_HOVER) ? 1 : 0);
        StatusSendValue(Child(code), UI_CTL_PROGRESS_STAT_MSG_SET_FLAG_2,
                        (m_flags & GM_AGENT_STATUS_MARKED) ? 1 : 0);
    }
}

void CAgentStatus::RefreshNameColour() {
    const HFrame name = Child(GM_AGENT_STATUS_CHILD_NAME);
    if (!name)
        return;
    uint32_t colour = GmAgentStatusNameColour(m_flags, Styles());
    // Unlike the other label messages this one passes the address of a local, so the colour has to
    // be read before the call returns.
    FrameSendMsg(name, GM_NAME_LABEL_MSG_SET_COLOUR, &colour, nullptr);
}

void CAgentStatus::Update() {
    const uint32_t styles = Styles();
    if (!(styles & (AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH)))
        AssertFailed(
            "FrameTestStyles(ThisFrame(), (AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH))",
            __FILE__, __LINE__);
    if (styles & AGENT_STATUS_STYLE_SHOW_HEALTH)
        RefreshHealth();
    if (styles & AGENT_STATUS_STYLE_SHOW_ENERGY)
        RefreshEnergy();
}

void CAgentStatus::RefreshHealth() {
    const HFrame bar = Child(GM_AGENT_STATUS_CHILD_HEALTH);
    if (!bar)
        AssertFailed("healthFrame", __FILE__, __LINE__);
    const uint32_t styles = Styles();
    if (m_flags & GM_AGENT_STATUS_INACTIVE) {
        Empty(bar, KIND_INACTIVE);
    } else if (HasCharView()) {
        AvStatRecord stat = {};
        s_agentStatusSource.health(m_agent, &stat);
        uint32_t colour = COLOUR_NONE;
        uint32_t kind;
        // With this style the team colour carries the information and the skin is fixed. Without
        // it the colour stays at none and the skin follows the stat flags.
        if (styles & AGENT_STATUS_STYLE_VIEW_COLOUR) {
            colour = s_agentStatusSource.validate(m_agent) ? s_agentStatusSource.barColour(m_agent)
                                                           : COLOUR_NO_LIVE_VIEW;
            // A colour index out of the bar's range is the server's: shown as none.
            colour = std::min(colour, UI_CTL_PROGRESS_TEAM_COLORS);
            kind = KIND_HEALTH;
        } else {
            kind = GmAgentStatusHealthKind(stat.status);
        }
        // This status bit shortens the whole bar to 0.8 of its range; GmAgentStatusComputeFill
        // scales value and limit alike.
        const float scale = (stat.status & 0x20) ? 0.8f : 0.0f;
        Fill(bar, stat, kind, colour, 2.0f, 1.0f, scale);
    } else if (styles & AGENT_STATUS_STYLE_FULL_WITHOUT_VIEW) {
        // A made-up full record lets the bar go through the same Fill path as a real reading.
        const AvStatRecord full = {1.0f, 1, 0.0f, 1.0f, 0};
        Fill(bar, full, KIND_HEALTH, COLOUR_NONE, 2.0f, 1.0f, 0.0f);
    } else {
        Empty(bar, KIND_EMPTY);
    }
}

void CAgentStatus::RefreshEnergy() {
    const HFrame bar = Child(GM_AGENT_STATUS_CHILD_ENERGY);
    if (!bar)
        AssertFailed("energyFrame", __FILE__, __LINE__);
    if (m_flags & GM_AGENT_STATUS_INACTIVE) {
        Empty(bar, KIND_INACTIVE);
    } else if (HasCharView()) {
        AvStatRecord stat = {};
        s_agentStatusSource.energy(m_agent, &stat);
        // Energy differs from health in two ways: its minimum is 0, so a shown 0 is possible, and
        // its smaller divisor gives more pips. A rate times maximum of 1 is 1 / 0.33 = 3.03, so 3
        // pips, where health's divisor of 2 would need 6 for the same.
        Fill(bar, stat, KIND_ENERGY, COLOUR_NONE, 0.33f, 0.0f, 0.0f);
    } else {
        Empty(bar, KIND_EMPTY);
    }
}

void CAgentStatus::Fill(HFrame bar, const AvStatRecord& stat, uint32_t kind, uint32_t colour, float divisor,
                        float minimum, float scale) {
    const GmAgentStatusFill fill =
        GmAgentStatusComputeFill(stat, divisor, minimum, scale, Styles() & AGENT_STATUS_STYLE_NUMBERS);
    // Without a scale the computed limit is never below the value. With a scale the limit is
    // fixed, so a fraction above 1 would trip this: 1.1 at 0.8 gives 1802 against 1638.
    if (fill.limit < fill.value)
        AssertFailed("progressCurr <= progressLowMax", __FILE__, __LINE__);
    StatusSendValue(bar, BAR_MSG_SET_VALUE, fill.value);
    // Holds the encoded text and must stay alive until BAR_MSG_SET_TEXT has been sent. A number of
    // -1 leaves the text null, which also removes a label from an earlier fill; 0 is a real number
    // and is shown.
    TArray<char16_t> label;
    const char16_t* text = nullptr;
    if (fill.number >= 0)
        text =
            TextEncodeToBuffer(&label, TEXT_NUMBER, TEXT_PARAM_NUM1, uint32_t(fill.number), TEXT_PARAM_END);
    FrameSendMsg(bar, BAR_MSG_SET_TEXT, const_cast<char16_t*>(text), nullptr);
    StatusSendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_MARKER, fill.limit);
    // Pips can be negative. Going through uint32_t keeps the value to 32 bits, so -3 is sent as
    // 0xFFFFFFFD and not sign-extended on a 64-bit build.
    StatusSendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_RATE, uintptr_t(uint32_t(fill.pips)));
    StatusSendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_TEAM, colour);
    StatusSendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, kind);
}

// Sends the same set of messages as Fill, so nothing of the previous reading stays on the bar. The
// marker goes to the full range, leaving a value of 0 against an uncut limit.
void CAgentStatus::Empty(HFrame bar, uint32_t kind) {
    StatusSendValue(bar, BAR_MSG_SET_VALUE, 0);
    FrameSendMsg(bar, BAR_MSG_SET_TEXT, nullptr, nullptr);
    StatusSendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_MARKER, GM_AGENT_STATUS_RANGE);
    StatusSendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_RATE, 0);
    StatusSendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, kind);
    StatusSendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_TEAM, COLOUR_NONE);
}

// The words are the agent, its status flags and a mask of the bits concerned. For agent 7, {7,
// 0x10, 0x10} sets the dead bit, {7, 0, 0x10} clears it and {7, 0x10, 0} is ignored. Only the name
// colour needs refreshing, as the bars are read again each frame.
void CAgentStatus::OnStatus(const uint32_t* words) {
    if (!words || !m_agent || words[0] != m_agent || !(words[2] & STAT_DEAD))
        return;
    m_flags = (words[1] & STAT_DEAD) ? m_flags | GM_AGENT_STATUS_DEAD : m_flags & ~GM_AGENT_STATUS_DEAD;
    RefreshNameColour();
}

// Does nothing without the MARK_NO_VIEW style, matching RecomputeFlags, which sets the bit under
// that style only.
void CAgentStatus::OnViewChange(AgentId agent, bool added) {
    if (!m_agent || agent != m_agent || !(Styles() & AGENT_STATUS_STYLE_MARK_NO_VIEW))
        return;
    m_flags = added ? m_flags & ~GM_AGENT_STATUS_NO_VIEW : m_flags | GM_AGENT_STATUS_NO_VIEW;
    RefreshNameColour();
}

// Changes only the mouse flags. Unlike SetActive it leaves the inactive bit alone and makes no
// exception for outposts.
void CAgentStatus::OnEnable(void* data) {
    if (data)
        FrameSetMouseFlags(m_frameId, 0x11, 0);
    else
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
}

void CAgentStatus::OnMouseButton(void* data) {
    const auto* mouse = static_cast<const FrameMouseMsg*>(data);
    if (!mouse || mouse->button != 0)
        return;
    const uint32_t styles = Styles();
    uint32_t mode;
    if (styles & AGENT_STATUS_STYLE_NUMBERS) {
        const bool bars = styles & (AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH);
        // With the call key held, a numbers control also sends agent actions: 0 for a dead agent,
        // otherwise 5 for a shown health bar and 1 for a shown energy bar, so both when both are
        // shown. The click broadcast below still follows.
        if (bars && s_agentStatusSource.callKeyDown() && HasCharView()) {
            if (s_agentStatusSource.statusFlags(m_agent) & STAT_DEAD) {
                CharCliAgentAction(0, m_agent);
            } else {
                if (styles & AGENT_STATUS_STYLE_SHOW_HEALTH)
                    CharCliAgentAction(5, m_agent);
                if (styles & AGENT_STATUS_STYLE_SHOW_ENERGY)
                    CharCliAgentAction(1, m_agent);
            }
        }
        // Bit 0 of the mouse flags selects the special click, which is mode 7 here and mode 3 on
        // controls without numbers. A plain click is 6 on both.
        mode = (mouse->flags & 1) ? 7 : 6;
    } else {
        mode = (mouse->flags & 1) ? 3 : 6;
    }
    if (m_player) {
        const uint32_t words[2] = {mode, m_player};
        FrameBroadcastMsg(UI_MSG_PLAYER_CLICKED, words, nullptr);
    } else {
        const uint32_t words[2] = {mode, m_agent};
        FrameBroadcastMsg(UI_MSG_AGENT_CLICKED, words, nullptr);
    }
    if (StatusOnOutpost())
        FrameNotify(m_frameId, GM_AGENT_STATUS_NOTIFY_OUTPOST, reinterpret_cast<void*>(uintptr_t(1)),
                    nullptr);
}

// The name colour doesn't depend on hover, so only the bars' looks are refreshed.
void CAgentStatus::OnMouseOver(void* data) {
    m_flags = data ? m_flags | GM_AGENT_STATUS_HOVER : m_flags & ~GM_AGENT_STATUS_HOVER;
    RefreshLooks();
}

// Children are placed one after another against the same margins, which the insets narrow along
// the way. The order of the steps therefore decides who gets which space.
void CAgentStatus::OnSize(void* data) {
    const auto* size = static_cast<const FrameSizeMsg*>(data);
    const uint32_t styles = Styles();
    Rect margins = {0, 0, size->width, size->height};
    auto place = [&](HFrame child, uint32_t flags, uint32_t mask, float height) {
        FrameMarginsParams params = {mask, 0, height, 0, 0, 0, 0};
        FramePlaceInMargins(child, flags, &margins, &params);
    };
    if (styles & AGENT_STATUS_STYLE_CORE_ACTION) {
        if (const HFrame button = Child(GM_AGENT_STATUS_CHILD_CORE_ACTION))
            place(button, 0x86, 0, 0);
        FrameMarginsInset(3, FRAME_MARGIN_LEFT, &margins);
    }
    const HFrame energy = Child(GM_AGENT_STATUS_CHILD_ENERGY);
    const HFrame health = Child(GM_AGENT_STATUS_CHILD_HEALTH);
    if (energy && health) {
        // Energy takes a strip of exactly 12 first and health follows without a height of its own.
        // At the measured height of 34 that leaves 34 - 12 = 22, the height asked for by a control
        // with a single bar.
        place(energy, 0x121, FrameMarginsParams::INPUT_HEIGHT_EXACT, 12);
        place(health, 0x60, 0, 0);
    } else if (energy || health) {
        place(energy ? energy : health, 0x60, 0, 0);
    }
    FrameMarginsInset(3, FRAME_MARGIN_LEFT, &margins);
    FrameMarginsInset(4, FRAME_MARGIN_RIGHT, &margins);
    if (const HFrame marker = Child(GM_AGENT_STATUS_CHILD_PARTY_MARKER))
        place(marker, 0x86, 0, 0);
    // A hidden dot row takes no room, which is why Follow lays the control out again after showing
    // or hiding it.
    if (const HFrame dot = Child(GM_AGENT_STATUS_CHILD_DOT); dot && FrameIsShown(dot)) {
        place(dot, 0x8a, 0, 0);
        FrameMarginsInset(4, FRAME_MARGIN_RIGHT, &margins);
    }
    if (const HFrame name = Child(GM_AGENT_STATUS_CHILD_NAME)) {
        const bool liveCharacter = m_agent && s_agentStatusSource.validate(m_agent) &&
                                   s_agentStatusSource.viewType(m_agent) == AV_VIEW_CHAR;
        if ((styles & AGENT_STATUS_STYLE_FULL_WITHOUT_VIEW) || liveCharacter) {
            FrameMarginsInset(2, FRAME_MARGIN_LEFT, &margins);
            place(name, 6, 0, 0);
        } else {
            place(name, 2, 0, 0);
        }
    }
}

void CAgentStatus::OnMeasure(void* data) {
    auto* msg = static_cast<FrameMeasureMsg*>(data);
    *msg->result = GmAgentStatusMeasure(Styles(), msg->width, msg->height);
}

}  // namespace

// Stat values are fractions of the maximum. The numbers are worked out only for the numbers style;
// otherwise number stays -1 and pips 0. Value and limit are always set.
GmAgentStatusFill GmAgentStatusComputeFill(const AvStatRecord& stat, float divisor, float minimum,
                                           float scale, bool numbers) {
    GmAgentStatusFill fill = {0, 0, -1, 0};
    const float cur = std::min(stat.value, stat.target);
    if (numbers) {
        // A living agent shows at least the minimum: 0.48 health shows as 1, and only a dead one
        // as 0. The added 0.001 makes up for float error before rounding down, so 28.9999 shows as
        // 29 and not 28.
        fill.number = (stat.status & STAT_DEAD)
                          ? 0
                          : int32_t(std::floor(std::max(minimum, cur * float(stat.max)) + 0.001f));
        // Rounds halves away from zero: a rate times maximum of -5 with divisor 2 is -2.5 and
        // gives -3.
        fill.pips = int32_t(std::lround(stat.rate * float(stat.max) / divisor));
    }
    const float range = float(GM_AGENT_STATUS_RANGE);
    // Unscaled, a value of 0.5 with a target of 0.75 gives 1024 and 1536 out of 2048. Negative
    // fractions count as 0, which also keeps the conversion to unsigned in range.
    if (scale == 0.0f) {
        fill.value = uint32_t(std::lround(std::max(cur, 0.0f) * range));
        fill.limit = std::max(fill.value, uint32_t(std::lround(std::max(stat.target, 0.0f) * range)));
    } else {
        // With a scale the target affects only the capped value, not the limit. At 0.8, a fraction
        // of 0.5 gives 819 and the limit is 1638.
        fill.value = uint32_t(std::lround(scale * std::max(cur, 0.0f) * range));
        fill.limit = uint32_t(std::lround(scale * range));
    }
    return fill;
}

// The order of the tests is the precedence when several bits are set: 0x41 gives 7 and 0x401 gives
// 0.
uint32_t GmAgentStatusHealthKind(uint32_t statFlags) {
    if (statFlags & 0x40)
        return 7;
    if (statFlags & 0x01)
        return 0;
    if (statFlags & 0x400)
        return 1;
    return KIND_HEALTH;
}

// The first matching state wins, so a dead agent that is also the target (0x11) stays grey. The
// marked colour needs the LOOKS style; without it a marked name is white like any other.
uint32_t GmAgentStatusNameColour(uint32_t flags, uint32_t styles) {
    if (flags & GM_AGENT_STATUS_INACTIVE)
        return 0xFF808080;
    if (flags & GM_AGENT_STATUS_DEAD)
        return 0xFFA0A0A0;
    if (flags & GM_AGENT_STATUS_NO_VIEW)
        return 0xFFC0C0C0;
    if ((flags & GM_AGENT_STATUS_MARKED) && (styles & AGENT_STATUS_STYLE_LOOKS))
        return 0xFFFFEB46;
    return 0xFFFFFFFF;
}

Vec2 GmAgentStatusMeasure(uint32_t styles, float width, float height) {
    // A thin bar runs along the longer side and is 8% of it thick, limited by the space and then
    // raised to at least 4. For 200 by 20 that is 16; for 200 by 3 it is 4, more than the space
    // offered, since the minimum is applied last.
    if (styles & AGENT_STATUS_STYLE_THIN) {
        if (width >= height)
            return {width, std::max(std::min(0.08f * width, height), 4.0f)};
        return {std::max(std::min(0.08f * height, width), 4.0f), height};
    }
    const bool both = (styles & AGENT_STATUS_STYLE_SHOW_ENERGY) && (styles & AGENT_STATUS_STYLE_SHOW_HEALTH);
    return {width, both ? 34.0f : 22.0f};
}

// The table is copied, so the caller's need not outlive the call. Null brings back the default.
void GmAgentStatusSetSource(const GmAgentStatusSource* source) {
    s_agentStatusSource = source ? *source : STATUS_DEFAULT_SOURCE;
}

const GmAgentStatusSource& GmAgentStatusGetSource() {
    return s_agentStatusSource;
}

uint32_t GmAgentStatusProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Creation, and messages that arrive while the frame has no instance, skip the switch and go
    // straight to UiCtlInstance, so self is never fetched from an empty slot.
    if (hdr.msgId != FRAME_MSG_CREATE && hdr.param && *hdr.param) {
        auto* self = UiCtlInstanceGet<CAgentStatus>(hdr);
        // The data argument is read in two ways: as a plain number for the SET messages and as a
        // pointer for the broadcasts. Each case must use the form its message carries.
        const auto value = uintptr_t(data);
        const auto* words = static_cast<const uint32_t*>(data);
        switch (hdr.msgId) {
            case GM_AGENT_STATUS_MSG_SET_AGENT:
                self->Follow(AgentId(value), 0);
                return 0;
            case GM_AGENT_STATUS_MSG_SET_ACTIVE:
                self->SetActive(value != 0);
                return 0;
            case GM_AGENT_STATUS_MSG_SET_PLAYER:
                // The player's agent is looked up once, when the message arrives. The control
                // keeps that agent until it is told again.
                self->Follow(CharCliPlayerGetAgent(uint32_t(value)), uint32_t(value));
                return 0;
            case GM_AGENT_STATUS_MSG_SET_MARK:
                self->SetMark(value != 0);
                return 0;
            case GM_AGENT_STATUS_MSG_NAME_91:
            case GM_AGENT_STATUS_MSG_NAME_92:
                // The label's numbers are one higher than the control's: 90 goes out as 91 and 91
                // as 92.
                if (const HFrame name = self->Child(GM_AGENT_STATUS_CHILD_NAME))
                    FrameSendMsg(name, hdr.msgId + 1, data, out);
                return 0;
            case UI_MSG_AGENT_STATUS:
                self->OnStatus(words);
                return 0;
            case UI_MSG_AGENT_LOOK_REFRESHED:
            case UI_MSG_AGENT_VIEW_DESTROYED:
                if (words)
                    self->OnViewChange(words[0], hdr.msgId == UI_MSG_AGENT_LOOK_REFRESHED);
                return 0;
            case UI_MSG_TARGET_CHANGED:
                if (data)
                    self->ApplyTarget(static_cast<const AvTargetChanged*>(data)->manual);
                return 0;
            case UI_MSG_PARTY_PLAYER_FLAG2_CHANGED:
                self->OnPartyFlag(static_cast<const PartyUiMember*>(data));
                return 0;
            default:
                break;
        }
    }
    return UiCtlInstance<CAgentStatus>(hdr, data, out);
}
