// The posse roster. The party client may list a hero twice and does not announce heroes that
// arrive in a party's batch, so the roster keeps at most one doll per agent whatever it hears: an
// added hero that already has a doll changes nothing, a removed hero without one only refills the
// places, and agent ids past the dolls' child codes get no doll (logged once).
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

// Every doll is 1.5 times as high as it is wide. A column divides the height: 600 for 8 dolls is
// 75 each, so the width is 50. A row divides the width with a cap of 45: 300 for 8 dolls gives
// 37.5, and for 4 dolls 45 instead of 75. A count of 0 returns early to avoid dividing by it.
float GmPosseDollWidth(uint32_t count, float width, float height, bool vertical) {
    if (!count)
        return 0.0f;
    if (vertical)
        return (height / float(count)) / 1.5f;
    return std::min(45.0f, std::max(0.0f, width) / float(count));
}

// Named, so that the library compiles as one unit beside the other controls' functions.
namespace gmposseroster {

struct PosseObj {
    HFrame frame;
    // This roster's own copy of the selection. Select compares it with s_posseSelected to decide
    // whether the other rosters must be told.
    AgentId selected;
};

// Number of live rosters. The selection and the log flag below are shared by them and are reset
// when the last one goes.
uint32_t s_posseInstances;
AgentId s_posseSelected;
bool s_posseIdLogged;

void* PosseValue(uint32_t v) {
    return reinterpret_cast<void*>(uintptr_t(v));
}

// Relies on the object stored by FRAME_MSG_CREATE, so it must not be used before that or after the
// destroy message.
PosseObj* PosseGet(const FrameMsgHdr& hdr) {
    auto* obj = hdr.param ? static_cast<PosseObj*>(*hdr.param) : nullptr;
    if (!obj)
        AssertFailed("ptr", __FILE__, __LINE__);
    return obj;
}

bool IsDollCode(uint32_t code) {
    return code >= GM_POSSE_CHILD_DOLL_FIRST && code < GM_POSSE_CHILD_DOLL_TERM;
}

// A doll's child code is the first doll code plus the agent id, so the id must be smaller than the
// size of that range. Agent 0 means nobody and is refused without a log entry.
bool AgentFits(AgentId agent) {
    if (agent && agent < GM_POSSE_CHILD_DOLL_TERM - GM_POSSE_CHILD_DOLL_FIRST)
        return true;
    if (agent && !s_posseIdLogged) {
        s_posseIdLogged = true;
        LogMsg(LOG_ERROR, "Posse roster: agent %u has no doll place.", agent);
    }
    return false;
}

// Makes the same range test as AgentFits but never logs, so it can be used for plain lookups.
// Returns 0 for agent 0, an id out of range or an agent without a doll.
HFrame DollOf(const PosseObj* obj, AgentId agent) {
    return agent && agent < GM_POSSE_CHILD_DOLL_TERM - GM_POSSE_CHILD_DOLL_FIRST
               ? FrameGetChild(obj->frame, GM_POSSE_CHILD_DOLL_FIRST + agent)
               : 0;
}

// New dolls and empty places pass snap 1, and changes of the selection pass 0.
void Background(HFrame doll, uint32_t color, uint32_t snap) {
    GmDollBackground background{color, snap};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_BACKGROUND, &background, nullptr);
}

void MarkSelected(HFrame doll, bool selected) {
    // The selected agent need not have a doll, so callers can pass on the result of DollOf
    // unchecked.
    if (!doll)
        return;
    Background(doll, selected ? GM_POSSE_COLOR_SELECTED : GM_POSSE_COLOR_AGENT, 0);
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SELECTED, PosseValue(selected), nullptr);
}

void AddDoll(PosseObj* obj, AgentId agent) {
    // The child code is derived from the agent, so a lookup is enough to spot a hero that is
    // listed twice.
    if (!AgentFits(agent) || DollOf(obj, agent))
        return;
    const HFrame doll =
        FrameCreate(obj->frame, 0x7300, GM_POSSE_CHILD_DOLL_FIRST + agent, GmAgentDollProc, nullptr, nullptr);
    FrameSetGamepadFlags(doll, 0x30, 0);
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_AGENT, PosseValue(agent), nullptr);
    GmDollView view{0, 0, 14};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_VIEW, &view, nullptr);
    GmDollPreset preset{3, 1};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_PRESET, &preset, nullptr);
    Background(doll, GM_POSSE_COLOR_AGENT, 1);
    // The selection can be set before its doll exists, as in a rebuild, so a new doll has to pick
    // up the mark here.
    if (agent == obj->selected)
        MarkSelected(doll, true);
}

// Tops the dolls up with empty places to GM_POSSE_PLACES and must run after dolls are added or
// removed. Were that 8, 3 dolls would leave 5 missing: places 0 to 4 are kept or created, and 5 to
// 7 are destroyed if present.
void Fill(PosseObj* obj) {
    uint32_t count = 0;
    for (HFrame child = FrameGetRelative(obj->frame, 1, 0); child;
         child = FrameGetRelative(obj->frame, 5, child))
        if (IsDollCode(FrameGetChildCode(child)))
            ++count;
    // Compared before subtracting, because the unsigned difference would wrap once there are more
    // dolls than places.
    uint32_t missing = count >= GM_POSSE_PLACES ? 0 : GM_POSSE_PLACES - count;
    for (uint32_t place = 0; place < GM_POSSE_PLACES; ++place) {
        HFrame empty = FrameGetChild(obj->frame, place);
        if (missing) {
            if (!empty) {
                empty = FrameCreate(obj->frame, 0x3300, place, GmAgentDollProc, nullptr, nullptr);
                GmDollView view{0, 0, 14};
                FrameSendMsg(empty, GM_AGENT_DOLL_MSG_VIEW, &view, nullptr);
                Background(empty, GM_POSSE_COLOR_EMPTY, 1);
            }
            // Applied to the places that were kept as well, since dolls may have been created
            // after them.
            FrameSetZOrder(empty, 1, 0);
            --missing;
        } else if (empty) {
            FrameDestroy(empty);
        }
    }
    // The doll width depends on the number of children, so the layout is renewed whenever the
    // places are filled.
    FrameRelayout(obj->frame);
}

// Moves the selection in this roster and, if the shared one differs, in the others. The early
// return ends the exchange: the broadcast leads each roster back here, and one that already has
// the agent does nothing.
void Select(PosseObj* obj, AgentId agent) {
    if (agent == obj->selected)
        return;
    const AgentId previous = obj->selected;
    // Stored before anything is sent, so a handler that asks for the selection during the
    // notification gets the new one.
    obj->selected = agent;
    if (previous) {
        FrameNotify(obj->frame, GM_POSSE_NOTIFY_SELECTED, PosseValue(agent), nullptr);
        MarkSelected(DollOf(obj, previous), false);
    }
    if (agent)
        MarkSelected(DollOf(obj, agent), true);
    if (agent != s_posseSelected) {
        // Set before the broadcast, which carries no data: the receivers read the new selection
        // from here.
        s_posseSelected = agent;
        FrameBroadcastMsg(UI_MSG_POSSE_SELECTION, nullptr, nullptr);
    }
}

AgentId OwnAgent() {
    return CharCliPlayerGetAgent(MissionCliGetPlayerId());
}

// Replaces the dolls with the player's own character first and then his heroes in party order. The
// empty places are left for Fill to adjust.
void Rebuild(PosseObj* obj) {
    for (HFrame child = FrameGetRelative(obj->frame, 1, 0); child;) {
        // Fetched before the child may be destroyed, as the walk could not continue from a
        // destroyed frame.
        const HFrame next = FrameGetRelative(obj->frame, 5, child);
        if (IsDollCode(FrameGetChildCode(child)))
            FrameDestroy(child);
        child = next;
    }
    const uint32_t player = MissionCliGetPlayerId();
    AddDoll(obj, OwnAgent());
    const uint32_t party = PartyCliGetOwnPartyId();
    // Without a party there are no heroes, and only the own character gets a doll.
    const uint32_t heroes = party ? PartyCliGetHeroCount(party) : 0;
    for (uint32_t i = 0; i < heroes; ++i) {
        const PartyClient::Hero* hero = PartyCliGetHero(party, i);
        if (!hero)
            AssertFailed("partyHero", __FILE__, __LINE__);
        // The party's list can hold other players' heroes, and those are passed over.
        if (hero->ownerPlayerId == player)
            AddDoll(obj, hero->agentId);
    }
    // If the selected agent has no doll after the rebuild, or nobody was selected, the selection
    // falls back to the own character. That is 0 if the character has not arrived yet.
    if (!DollOf(obj, obj->selected))
        Select(obj, OwnAgent());
    Fill(obj);
}

// Counts dolls and empty places and ignores other children. The test must agree with the one in
// Layout, or the widths would not match the number of frames placed.
uint32_t CountedChildren(HFrame frame) {
    uint32_t count = 0;
    for (HFrame child = FrameGetRelative(frame, 1, 0); child; child = FrameGetRelative(frame, 5, child)) {
        const uint32_t code = FrameGetChildCode(child);
        if (IsDollCode(code) || code < GM_POSSE_PLACES)
            ++count;
    }
    return count;
}

// Places the counted children one after another in the order of the child walk, each taking its
// space from the shared margins. With 8 of them in a row 300 wide, each is 37.5 by 56.25.
void Layout(PosseObj* obj, const FrameSizeMsg* size) {
    const uint32_t count = CountedChildren(obj->frame);
    const bool vertical = GmViewGetFeatureFlag() != 0;
    const float w = GmPosseDollWidth(count, size->width, size->height, vertical);
    Rect margins{0, 0, size->width, size->height};
    bool first = true;
    for (HFrame child = FrameGetRelative(obj->frame, 1, 0); child;
         child = FrameGetRelative(obj->frame, 5, child)) {
        const uint32_t code = FrameGetChildCode(child);
        // Children that are neither dolls nor places take no room here.
        if (!IsDollCode(code) && code >= GM_POSSE_PLACES)
            continue;
        if (!first)
            FrameMarginsInset(0.0f, vertical ? 0x10 : 0x4, &margins);
        first = false;
        FrameMarginsParams params{
            FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
            w,
            1.5f * w,
            0,
            0,
            0,
            0};
        FramePlaceInMargins(child, vertical ? 0x114 : 0x94, &margins, &params);
    }
}

void Measure(PosseObj* obj, FrameMeasureMsg* m) {
    // With no message or no result to write to there is nothing to answer.
    if (!m || !m->result)
        return;
    const uint32_t count = CountedChildren(obj->frame);
    const bool vertical = GmViewGetFeatureFlag() != 0;
    const float w = GmPosseDollWidth(count, m->width, m->height, vertical);
    *m->result = !count     ? Vec2{0, 0}
                 : vertical ? Vec2{w, float(count) * w}
                            : Vec2{float(count) * w, 1.5f * w};
}

// A null record reads as 0 for any index, as with an empty message.
uint32_t PosseWord(const void* data, uint32_t index) {
    return data ? static_cast<const uint32_t*>(data)[index] : 0;
}

uint32_t Proc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // A frame may hold only one roster object; a second one would overwrite the pointer to
            // the first.
            if (*hdr.param)
                AssertFailed("!*hdr.param", __FILE__, __LINE__);
            auto* obj = static_cast<PosseObj*>(MemAlloc(sizeof(PosseObj), 0, __FILE__, __LINE__));
            *obj = {hdr.frameId, 0};
            *hdr.param = obj;
            // Before the controlled character arrives (a key pressed while the map loads) the
            // roster starts with no selection and takes the character when its party is built.
            if (!s_posseInstances)
                s_posseSelected = CharCliAgentGetControlled();
            // Raised only after the test above, so the first roster takes the controlled agent
            // while later ones join the selection already made.
            ++s_posseInstances;
            obj->selected = s_posseSelected;
            // Runs before the messages are registered, so a selection broadcast from the rebuild
            // does not come back to this half-created roster.
            Rebuild(obj);
            for (uint32_t msg : {UI_MSG_PARTY_ASSIGNED, UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HERO_REMOVED,
                                 UI_MSG_POSSE_SELECTION})
                FrameRegisterMsg(hdr.frameId, msg);
            break;
        }
        case FRAME_MSG_DESTROY:
            if (!s_posseInstances)
                AssertFailed("sm_instanceCount", __FILE__, __LINE__);
            // The last roster clears the shared state, so a later one starts afresh and may log an
            // unfit agent id again.
            if (!--s_posseInstances) {
                s_posseSelected = 0;
                s_posseIdLogged = false;
            }
            MemFree(*hdr.param);
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_NOTIFY: {
            PosseObj* obj = PosseGet(hdr);
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (!notify || !IsDollCode(notify->childCode))
                break;
            // Undoes the sum from AddDoll. The range test before it keeps the subtraction from
            // wrapping.
            const AgentId agent = notify->childCode - GM_POSSE_CHILD_DOLL_FIRST;
            // Only a press whose first data word is 0 selects the doll.
            if (notify->notifyId == GM_AGENT_DOLL_NOTIFY_MOUSE_DOWN && PosseWord(notify->data, 0) == 0)
                Select(obj, agent);
            else if (notify->notifyId == GM_AGENT_DOLL_NOTIFY_MOUSE_OVER)
                // The hover flag comes as the value itself (1 entered, 0 left), not a record.
                FrameSendMsg(notify->childId, GM_AGENT_DOLL_MSG_HIGHLIGHT,
                             PosseValue(uint32_t(reinterpret_cast<uintptr_t>(notify->data))), nullptr);
            break;
        }
        case FRAME_MSG_SIZE:
            Layout(PosseGet(hdr), static_cast<const FrameSizeMsg*>(data));
            break;
        case FRAME_MSG_MEASURE:
            Measure(PosseGet(hdr), static_cast<FrameMeasureMsg*>(data));
            return 0;
        case GM_POSSE_MSG_GET_SELECTED: {
            PosseObj* obj = PosseGet(hdr);
            if (!out)
                AssertFailed("selectedAgentId", __FILE__, __LINE__);
            *static_cast<AgentId*>(out) = obj->selected;  // 0: nobody to select yet
            return 0;
        }
        case GM_POSSE_MSG_SELECT:
            Select(PosseGet(hdr), AgentId(reinterpret_cast<uintptr_t>(data)));
            return 0;
        case UI_MSG_PARTY_ASSIGNED:
            Rebuild(PosseGet(hdr));
            return 0;
        case UI_MSG_PARTY_HERO_ADDED: {
            PosseObj* obj = PosseGet(hdr);
            const auto* member = static_cast<const PartyUiMember*>(data);
            const auto* hero = member ? static_cast<const PartyClient::Hero*>(member->member) : nullptr;
            // Only heroes reported for party 0 and owned by this player are shown. AddDoll ignores
            // one that already has a doll, and Fill then gives up an empty place for a new one.
            if (member && member->partyId == 0 && hero && hero->ownerPlayerId == MissionCliGetPlayerId()) {
                AddDoll(obj, hero->agentId);
                Fill(obj);
            }
            return 0;
        }
        case UI_MSG_PARTY_HERO_REMOVED: {
            PosseObj* obj = PosseGet(hdr);
            // The record holds the party, the agent and the owning player in that order, and must
            // pass the same party and owner test as an added hero.
            if (PosseWord(data, 0) != 0 || PosseWord(data, 2) != MissionCliGetPlayerId())
                return 0;
            const AgentId agent = PosseWord(data, 1);
            if (AgentFits(agent)) {
                if (const HFrame doll = DollOf(obj, agent)) {
                    // The selection moves on while the doll still exists, so Select can find it
                    // and take the mark off before it is destroyed.
                    if (agent == obj->selected)
                        Select(obj, CharCliAgentGetControlled());
                    FrameDestroy(doll);
                }
            }
            Fill(obj);
            return 0;
        }
        case UI_MSG_POSSE_SELECTION:
            // The roster that sent the broadcast already has this agent and returns at once; the
            // others catch up without broadcasting again, because the shared value already
            // matches.
            Select(PosseGet(hdr), s_posseSelected);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

}  // namespace gmposseroster

// The entry point outside the namespace, for use as a frame procedure.
uint32_t GmPosseRosterProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return gmposseroster::Proc(hdr, data, out);
}
