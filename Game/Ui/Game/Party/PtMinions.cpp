// The minion roster: a party's team agents in two collapsible groups by their info flags, inside
// the game view's floating dialog "PartyMinions" or a party roster.
#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Party/PtInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace ptminions {

// Keeps list rows for a party's team agents under two group headers and refits the surrounding
// window when that content changes. Added and removed messages reach CMinionRoster, which updates
// its lists, raises m_changed and asks for a relayout; OnMeasure and OnSize then stack the visible
// children from the top down. On a content notification MinionsWindowMsg asks its child for the
// changed flag and calls Fit only if it was set. Row selections are kept in m_selection and
// announced through a notification.
constexpr TextId TEXT_GROUP1 = 88052;
constexpr TextId TEXT_GROUP2 = 94075;
constexpr uint32_t FLAG_LISTED = 0x100;
constexpr uint32_t FLAG_GROUP2 = 0x4000;
constexpr uint32_t FLAG_MOBILE = 0x400;
constexpr uint32_t LIST_MSG_REMOVE = 88;
constexpr uint32_t CHILD_NAME = 6;
constexpr float TOP_INSET = 5.0f;
constexpr float NAME_INSET = 8.0f;
constexpr float GAP = 2.0f;
constexpr float DEFAULT_WIDTH = 200.0f;
constexpr float DEFAULT_HEIGHT = 50.0f;

class CMinionRoster : public CCtlInstance {
public:
    uint32_t m_partyId;
    // Raised when a row is added, a removal is handled or a group is folded or unfolded;
    // PT_ROSTER_MSG_CHANGED hands it out and lowers it.
    uint32_t m_changed;
    PtSelection m_selection;

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    uint32_t Styles() const { return FrameTestStyles(m_frameId, 0xFFFFFFFFu); }

    void OnCreate(void* createParam) override {
        m_partyId = createParam ? *static_cast<const uint32_t*>(createParam) : 0;
        m_changed = 0;
        m_selection = {};
        FrameRegisterMsg(m_frameId, UI_MSG_PARTY_MINION_ADDED);
        FrameRegisterMsg(m_frameId, UI_MSG_PARTY_MINION_REMOVED);
        // With this style no headers or lists are built. Add and Remove test the same style first,
        // so the messages registered above have no effect.
        if (Styles() & PT_STYLE_INCOMING_ONLY)
            return;
        PtCreateGroupHeader(m_frameId, PT_MINIONS_CHILD_HEADER1, TEXT_GROUP1);
        FrameCreate(m_frameId, 0x300, PT_MINIONS_CHILD_GROUP1, CtlFrameListProc, nullptr, nullptr);
        PtCreateGroupHeader(m_frameId, PT_MINIONS_CHILD_HEADER2, TEXT_GROUP2);
        FrameCreate(m_frameId, 0x300, PT_MINIONS_CHILD_GROUP2, CtlFrameListProc, nullptr, nullptr);
        // Minions already in the party go through Add like later ones, so the same filter applies.
        // The lists must exist by now, as Add drops an agent whose list is missing.
        for (uint32_t i = 0; i < PartyCliGetMinionCount(m_partyId); ++i) {
            const uint32_t* agent = PartyCliGetMinion(m_partyId, i);
            if (!agent)
                AssertFailed("addMsg.teamAgent", __FILE__, __LINE__);
            const PartyUiMember add = {m_partyId, agent};
            Add(&add);
        }
    }
    // Group 2 wins when both flags are set: 0x4100 goes to the second list, 0x100 to the first.
    static uint32_t ListOf(uint32_t flags) {
        return (flags & FLAG_GROUP2) ? PT_MINIONS_CHILD_GROUP2 : PT_MINIONS_CHILD_GROUP1;
    }
    static uint32_t HeaderOf(uint32_t list) {
        return list == PT_MINIONS_CHILD_GROUP2 ? PT_MINIONS_CHILD_HEADER2 : PT_MINIONS_CHILD_HEADER1;
    }
    void Add(const PartyUiMember* msg) {
        if (!msg || msg->partyId != m_partyId || !msg->member || (Styles() & PT_STYLE_INCOMING_ONLY))
            return;
        const AgentId agent = *static_cast<const uint32_t*>(msg->member);
        // An agent needs 0x100 or 0x4000 to get a row: 0x400 alone is dropped, 0x500 goes to group
        // 1 and 0x4400 to group 2. Under the mobile style 0x400 is needed as well, so there 0x100
        // alone is dropped.
        uint32_t flags = 0;
        if (!PtTeamAgentFlags(agent, &flags) || !(flags & (FLAG_LISTED | FLAG_GROUP2)))
            return;
        if ((Styles() & PT_STYLE_MOBILE) && !(flags & FLAG_MOBILE))
            return;
        const uint32_t listCode = ListOf(flags);
        const HFrame list = Child(listCode);
        // The agent id is the row's key. A repeated added message finds the row and ends here
        // without raising m_changed.
        if (!list || CtlFrameListGetItemFrameId(list, agent))
            return;
        PartyUiMember param = *msg;
        // The row is given a pointer to a local copy that lives only until Add returns. It then
        // takes over the roster's enabled state, since OnEnable reaches only the rows that exist
        // when it runs.
        const HFrame row = CtlFrameListAddItem(list, Styles() & 0xFFFF, agent, PtTeamAgentProc, &param);
        if (row)
            FrameEnable(row, FrameIsEnabled(m_frameId));
        FrameShow(Child(HeaderOf(listCode)), true);
        m_changed = 1;
        FrameRelayout(m_frameId);
    }
    // Takes two words, the party id and the agent id.
    void Remove(const uint32_t* words) {
        if (!words || words[0] != m_partyId || (Styles() & PT_STYLE_INCOMING_ONLY))
            return;
        // The agent's record may be gone already: look in both groups.
        for (uint32_t listCode : {PT_MINIONS_CHILD_GROUP1, PT_MINIONS_CHILD_GROUP2}) {
            const HFrame list = Child(listCode);
            if (!list || !CtlFrameListGetItemFrameId(list, words[1]))
                continue;
            FrameSendMsg(list, LIST_MSG_REMOVE, PtValue(words[1]), nullptr);
            // Tested after the removal message, so that the leaving row no longer counts. The last
            // row of a group takes the header with it, and Add shows the header again.
            if (PtListIsEmpty(list))
                FrameShow(Child(HeaderOf(listCode)), false);
        }
        m_changed = 1;
        FrameRelayout(m_frameId);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if ((n->childCode == PT_MINIONS_CHILD_HEADER1 || n->childCode == PT_MINIONS_CHILD_HEADER2) &&
            n->notifyId == 7) {
            // The header sends its state in place of a data pointer: non-null shows the list, null
            // hides it. A hidden list gets -1 from Height and so takes no room in the next layout.
            const uint32_t list =
                n->childCode == PT_MINIONS_CHILD_HEADER1 ? PT_MINIONS_CHILD_GROUP1 : PT_MINIONS_CHILD_GROUP2;
            FrameShow(Child(list), n->data != nullptr);
            m_changed = 1;
            FrameRelayout(m_frameId);
            return;
        }
        if (n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->data)
            return;
        const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
        if (item->notifyId != PT_ROW_NOTIFY_SELECT || !item->data)
            return;
        const auto* report = static_cast<const PtSelection*>(item->data);
        // A report that is not valid clears the selection only if it names the member now
        // selected. If B is chosen after A, a late clearing report from A does not match B and is
        // dropped.
        const bool repeats = report->memberType == m_selection.memberType && report->id == m_selection.id;
        if (!report->valid && !repeats)
            return;
        m_selection.valid = 0;
        m_selection = report->valid ? *report : PtSelection{};
        FrameNotify(m_frameId, PT_ROSTER_NOTIFY_SELECTION, &m_selection, nullptr);
    }
    void OnEnable(void* data) override {
        const bool enabled = data != nullptr;
        if (enabled)
            FrameSetMouseFlags(m_frameId, 0x11, 0);
        else
            FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
        for (uint32_t code = 0; code <= PT_MINIONS_CHILD_GROUP2; ++code) {
            const HFrame list = Child(code);
            if (!list)
                continue;
            if (enabled)
                FrameSetMouseFlags(list, 0x11, 0);
            else
                FrameSetMouseFlags(list, 0, 0xFFFFFFFFu);
            for (HFrame row = FrameGetRelative(list, 1, 0); row; row = FrameGetRelative(list, 5, row))
                FrameEnable(row, enabled);
        }
        // This class does not create the name child itself, so it may be absent here and in the
        // layout.
        if (const HFrame name = Child(CHILD_NAME))
            FrameEnable(name, enabled);
    }
    // Gives -1, not 0, for a missing or hidden child, so that callers can tell a child to skip
    // from one that measures 0 high.
    float Height(HFrame child, float width) const {
        return child && FrameIsShown(child) ? FrameMeasure(child, {width, 0}).y : -1.0f;
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        // Positions count upward from the bottom edge, so top starts at the full height and falls
        // with each placed child. In a roster 100 high, a name 20 high sits at 80 and leaves top
        // at 78; the inset then lifts the first header's upper edge to 83. Without a name, 105 is
        // cut to 100.
        float top = size->height;
        const HFrame name = Child(CHILD_NAME);
        const float nameHeight = Height(name, size->width - NAME_INSET);
        if (nameHeight >= 0) {
            FrameSetRect(name, {0, top - nameHeight}, {size->width - NAME_INSET, nameHeight});
            top -= nameHeight + GAP;
        }
        // The headers' art leaves room above its words: the first header is drawn up into the
        // gap below the name, but never above the roster's own top, where the view cuts it off.
        top = std::min(top + TOP_INSET, size->height);
        for (uint32_t code : {PT_MINIONS_CHILD_HEADER1, PT_MINIONS_CHILD_GROUP1, PT_MINIONS_CHILD_HEADER2,
                              PT_MINIONS_CHILD_GROUP2}) {
            const HFrame child = Child(code);
            const float height = Height(child, size->width);
            if (height < 0)
                continue;
            FrameSetRect(child, {0, top - height}, {size->width, height});
            top -= height;
        }
    }
    // Adds up the same children that OnSize places, so the two must change together. The inset is
    // not counted: a name 20 high and groups of 60 give 82, and OnSize then starts the groups at
    // 65 and ends them at 5.
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        float height = 0;
        const float nameHeight = Height(Child(CHILD_NAME), m->width - NAME_INSET);
        if (nameHeight >= 0)
            height += nameHeight + GAP;
        for (uint32_t code : {PT_MINIONS_CHILD_HEADER1, PT_MINIONS_CHILD_GROUP1, PT_MINIONS_CHILD_HEADER2,
                              PT_MINIONS_CHILD_GROUP2})
            height += std::max(0.0f, Height(Child(code), m->width));
        *m->result = {m->width, height};
    }
};

uint32_t MinionRosterMsg(const FrameMsgHdr& hdr, CMinionRoster* self, void* data, void* out) {
    switch (hdr.msgId) {
        case PT_ROSTER_MSG_SELECTION:
            if (!out)
                AssertFailed("selection", __FILE__, __LINE__);
            *static_cast<PtSelection*>(out) = self->m_selection;
            return 0;
        case PT_ROSTER_MSG_CHANGED:
            if (out)
                *static_cast<uint32_t*>(out) = self->m_changed;
            // Lowered by the read, even when out is null, so a change is reported to one reader
            // only.
            self->m_changed = 0;
            return 0;
        case UI_MSG_PARTY_MINION_ADDED:
            self->Add(static_cast<const PartyUiMember*>(data));
            return 0;
        case UI_MSG_PARTY_MINION_REMOVED:
            self->Remove(static_cast<const uint32_t*>(data));
            return 0;
        default:
            return UiCtlInstance<CMinionRoster>(hdr, data, out);
    }
}

// ---- The window ----

HFrame ContentChild(HFrame frame) {
    // The first child found wins, so one under code 0 hides those under 1 and 2 from Fit and from
    // measuring.
    for (uint32_t code : {0u, 1u, 2u})
        if (const HFrame child = FrameGetChild(frame, code))
            return child;
    return 0;
}

// The default size 200 x 50, or 100 plus the content's height less its roster part; never narrower
// than 200.
void Fit(HFrame frame) {
    Vec2 size = {DEFAULT_WIDTH, DEFAULT_HEIGHT};
    if (const HFrame content = ContentChild(frame)) {
        // Content under code 0 keeps the default 200 x 50. Otherwise the content reports the part
        // to leave out, by message 88 for code 1 and 86 for code 2: a height of 300 with a part of
        // 180 gives 300 - 180 + 100 = 220.
        if (FrameGetChildCode(content) != 0) {
            float part = 0;
            FrameSendMsg(content, FrameGetChildCode(content) == 1 ? 88 : 86, nullptr, &part);
            size.y = FrameMeasure(content, {0, 0}).y - part + 100.0f;
        }
    }
    // The floor at 0 is needed because converting a negative float to uint16_t has no defined
    // result.
    FrameSetDefSize(frame, uint16_t(size.x), uint16_t(std::max(0.0f, size.y)));
    const Vec2 current = FrameGetDefSize(frame);
    Vec2 position, now, parent;
    uint32_t flags = 0;
    FrameGetGeometry(frame, &position, &now, &parent, &flags);
    // A frame without a width yet gets only the default size. Otherwise it is measured at its
    // present width with the default size as lower bound: 260 x 340 measured against 200 x 50
    // gives 260 x 340.
    if (now.x > 0) {
        const Vec2 measured = FrameMeasure(frame, {now.x, 0});
        FrameSetSize(frame,
                     {std::max({measured.x, current.x, DEFAULT_WIDTH}), std::max(measured.y, current.y)});
    }
}

uint32_t MinionsWindowMsg(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            PtRosterViewParam param = {0, PtMinionRosterProc, 0};
            FrameCreate(hdr.frameId, 0x20380, 0, PtRosterViewProc, &param, nullptr);
            PtUtilRegisterSizeMessages(hdr.frameId);
            // Fit comes after the child is created, because it may measure this frame and the
            // measure case asserts that a content child exists.
            Fit(hdr.frameId);
            return result;
        }
        case FRAME_MSG_CLOSE:
            // The close message becomes a query notification and does not go on to the default
            // handling.
            FrameNotify(hdr.frameId, PT_FRAME_NOTIFY_CLOSE_QUERY, data, out);
            return 0;
        case FRAME_MSG_MEASURE: {
            const HFrame content = ContentChild(hdr.frameId);
            if (!content)
                AssertFailed("childFrame", __FILE__, __LINE__);
            auto* m = static_cast<FrameMeasureMsg*>(data);
            *m->result = FrameMeasure(content, {m->width, m->height});
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            if (n->childCode == 0 && n->notifyId == PT_VIEW_NOTIFY_CONTENT) {
                // Starts at 0, so a child that leaves it untouched causes no fit.
                uint32_t changed = 0;
                FrameSendMsg(n->childId, PT_ROSTER_MSG_CHANGED, nullptr, &changed);
                if (changed)
                    Fit(hdr.frameId);
            }
            return FrameDefProc(hdr, data, out);
        }
        default:
            if (PtUtilIsSizeMessage(hdr.msgId)) {
                Fit(hdr.frameId);
                return 0;
            }
            return FrameDefProc(hdr, data, out);
    }
}

}  // namespace ptminions

uint32_t PtMinionRosterProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Creation, and any message that finds the instance slot empty, must go to UiCtlInstance,
    // because MinionRosterMsg uses self without a check.
    if (hdr.param && *hdr.param && hdr.msgId != FRAME_MSG_CREATE)
        return ptminions::MinionRosterMsg(hdr, UiCtlInstanceGet<ptminions::CMinionRoster>(hdr), data, out);
    return UiCtlInstance<ptminions::CMinionRoster>(hdr, data, out);
}

uint32_t PtMinionsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return ptminions::MinionsWindowMsg(hdr, data, out);
}
