// Proximity interaction: the tracker. Agents join within 138 units and leave beyond 156, so one
// standing at the edge does not flicker in and out; a scan every 0.2 s looks for new ones, while
// removals are checked every frame.
#include "Game/Ui/Game/GmProximity.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/GmCoreAction.h"
#include "Game/Ui/UiInput.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace GmProximityDetail {

// Tracks the agents near the player that offer certain default actions, and shows them as a
// selectable list. The tracker is one shared object: its update drops agents that left, scans for
// new ones at intervals, and broadcasts each change. A list frame builds its own entries from
// those broadcasts, not from the tracker, and creates one item frame per entry. Selection is kept
// by the list, sent down to the items and broadcast; a click on an item travels up to the list as
// a notification, which the list passes on under its own frame.
constexpr float LEAVE_DISTANCE_SQ = 24336.0f;  // 156 units
// Distances are compared squared, which saves the root: 138 * 138 = 19044 and 156 * 156 = 24336.
// An agent at 150 units (22500) stays if it is tracked but does not join if it is new.
constexpr float JOIN_DISTANCE_SQ = 19044.0f;   // 138 units
// Must not be smaller than the leave distance: a tracked agent outside the scanned square would
// miss its tag in Scan and be removed while still in range.
constexpr float SCAN_HALF_SIDE = 156.0f;
constexpr float SCAN_PERIOD = 0.2f;
constexpr uint32_t AGENT_MASK = 0x301feb1;
constexpr uint32_t FIRST_TAG = 0x55555555;

// The kind is the default action at the time of joining; later scans renew the tag but not the
// kind. The tag tells which scan last saw the agent.
struct TrackedEntry {
    AgentId agentId;
    uint32_t kind;
    uint32_t tag;
};

// The candidates and added arrays are scratch space for Scan, kept here between scans and emptied
// at the end of each completed one.
struct ProximityTracker {
    TArray<TrackedEntry> m_list{21};
    float scanClock = 0.0f;
    TArray<AgentId> candidates{64};
    TArray<GmProximityEntry> added{21};
    uint32_t tag = FIRST_TAG;
};
ProximityTracker s_gmProximity;

// Where the player looks from: the followed agent's view, else the view layer's focus.
Vec3 ViewPosition() {
    Vec3 position{};
    const AgentId agent = AvGetViewAgent();
    if (agent && AvValidate(agent))
        AvGetPosition(&position, agent);
    else
        AvGetFocus(&position);
    return position;
}

float DistanceSq(AgentId agent, const Vec3& from) {
    Vec3 p{};
    AvGetPosition(&p, agent);
    const float dx = p.x - from.x, dy = p.y - from.y, dz = p.z - from.z;
    return dx * dx + dy * dy + dz * dz;
}

void Announce(uint32_t msg, AgentId agent, uint32_t kind) {
    GmProximityEntry entry{agent, kind};
    FrameBroadcastMsg(msg, &entry, nullptr);
}

// The entry is copied first because the deletion moves later entries into its slot. It is
// announced after the deletion, so a receiver that asks for the count gets the new one.
void RemoveAt(uint32_t index) {
    const TrackedEntry entry = s_gmProximity.m_list[index];
    s_gmProximity.m_list.DeleteOrdered(index);
    Announce(UI_MSG_PROXIMITY_REMOVED, entry.agentId, entry.kind);
}

int32_t Find(AgentId agent) {
    const TArray<TrackedEntry>& list = s_gmProximity.m_list;
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list[i].agentId == agent)
            return int32_t(i);
    return -1;
}

// Mark and sweep: known agents still in range take the current tag, entries without it are
// removed, then new agents are added with it. For an observer the scan ends before marking, so the
// list gains nothing and loses entries only through the distance check in ProximityTrackerUpdate
// or a clear.
void Scan() {
    if (MissionCliIsObserver())
        return;
    ProximityTracker& t = s_gmProximity;
    const Vec3 from = ViewPosition();
    const AgentId followed = AvGetViewAgent();
    // Without a valid followed agent there are no candidates, so no entry is marked and the sweep
    // below empties the list.
    if (followed && AgentIsValid(followed)) {
        const Rect rect{from.x - SCAN_HALF_SIDE, from.y - SCAN_HALF_SIDE, from.x + SCAN_HALF_SIDE,
                        from.y + SCAN_HALF_SIDE};
        AvEnumAgentsInRect(rect, AGENT_MASK, &t.candidates);
    }
    for (uint32_t i = t.candidates.Count(); i-- > 0;) {
        const AgentId agent = t.candidates[i];
        if (!AvValidate(agent))
            continue;
        const float distanceSq = DistanceSq(agent, from);
        // The square also covers corners and any height, while this distance is three-dimensional,
        // so candidates from the query can still be out of range.
        if (distanceSq > LEAVE_DISTANCE_SQ)
            continue;
        const int32_t index = Find(agent);
        if (index >= 0) {
            t.m_list[uint32_t(index)].tag = t.tag;
        } else if (distanceSq <= JOIN_DISTANCE_SQ) {
            const uint32_t kind = GmCoreActionGetDefault(agent);
            // New agents wait in a separate array, because adding them to the list here would
            // announce them ahead of the removals.
            if (GmProximityIsTracked(kind))
                t.added.Add(GmProximityEntry{agent, kind});
        }
    }
    // Removals are announced before additions, so a list never holds more than it shows.
    for (uint32_t i = t.m_list.Count(); i-- > 0;)
        if (t.m_list[i].tag != t.tag)
            RemoveAt(i);
    for (const GmProximityEntry& entry : t.added) {
        t.m_list.Add(TrackedEntry{entry.agentId, entry.kind, t.tag});
        Announce(UI_MSG_PROXIMITY_ADDED, entry.agentId, entry.kind);
    }
    t.added.Clear();
    t.candidates.Clear();
    // Two tag values are enough: every entry left after a scan carries the current one, so after
    // the flip from 0x55555555 to 0xAAAAAAAA all of them count as unseen until the next scan marks
    // them.
    t.tag = ~t.tag;
}

}  // namespace GmProximityDetail

using namespace GmProximityDetail;

// Empties the tracker without announcing anything, unlike ProximityTrackerClear, which broadcasts
// a removal per entry so that list frames can follow.
void ProximityTrackerInit() {
    ProximityTracker& t = s_gmProximity;
    t.m_list.Clear();
    t.candidates.Clear();
    t.added.Clear();
    t.scanClock = 0.0f;
    t.tag = FIRST_TAG;
}

void ProximityTrackerUpdate(float elapsed) {
    ProximityTracker& t = s_gmProximity;
    const Vec3 from = ViewPosition();
    // Runs from the end because RemoveAt shifts later entries down; the indices still to be
    // visited keep their meaning.
    for (uint32_t i = t.m_list.Count(); i-- > 0;) {
        const AgentId agent = t.m_list[i].agentId;
        if (!AvValidate(agent) || DistanceSq(agent, from) > LEAVE_DISTANCE_SQ)
            RemoveAt(i);
    }
    t.scanClock += elapsed;
    if (t.scanClock >= SCAN_PERIOD) {
        // Subtracting the period keeps the remainder, so 0.19 plus 0.03 leaves 0.02 towards the
        // next scan. At most one scan runs per update, however long the elapsed time.
        t.scanClock -= SCAN_PERIOD;
        Scan();
    }
}

void ProximityTrackerClear() {
    for (uint32_t i = s_gmProximity.m_list.Count(); i-- > 0;)
        RemoveAt(i);
}

// Expects ProximityTrackerClear to have run, so that the removals have been announced before the
// arrays go.
void ProximityTrackerFree() {
    if (s_gmProximity.m_list.Count() != 0)
        AssertFailed("m_list.Count() == 0", __FILE__, __LINE__);
    s_gmProximity.m_list.Destroy();
    s_gmProximity.candidates.Destroy();
    s_gmProximity.added.Destroy();
}

uint32_t ProximityTrackerCount() {
    return s_gmProximity.m_list.Count();
}

// 0x2c is binary 101100, so kinds 2, 3 and 5 are tracked: 0x2c >> 3 is 5, whose low bit is set,
// while 0x2c >> 4 is 2, whose low bit is not. The range test comes first because shifting a 32-bit
// value by 32 or more is undefined.
bool GmProximityIsTracked(uint32_t kind) {
    return kind < 6 && ((0x2cu >> kind) & 1) != 0;
}

// ---- The list frame ----

namespace GmProximityDetail {

constexpr uint32_t CHILD_HINT = 0;
constexpr uint32_t CHILD_LIST = 2;
constexpr uint32_t ITEM_MSG_SELECTED = 86;
constexpr float HINT_SIZE = 28.0f;
constexpr float HINT_FROM_TOP = 71.6f;
// The icon's 24 plus a margin of 2.4 below and above it.
constexpr float ITEM_HEIGHT = 28.8f;
constexpr float ICON_SIZE = 24.0f;
constexpr float ICON_LEFT = 24.0f;
constexpr float ICON_BOTTOM = 2.4f;

// Entries shift when one is removed, so the item frame is found by itemId rather than by index.
// Ids come from a counter that only goes up, so a later item does not take the id of a removed
// one.
struct ListEntry {
    AgentId agentId;
    uint32_t kind;
    uint32_t itemId;
};

// The selected field is an index into entries, or -1 for none, and has to be adjusted whenever an
// entry before it is deleted.
struct ProximityList {
    HFrame frame = 0;
    HFrame list = 0;
    uint32_t nextItemId = 0;
    TArray<ListEntry> entries{21};
    int32_t selected = -1;
};

struct ProximityItem {
    GmProximityEntry entry;
    uint32_t selected;
};

HFrame ItemFrame(const ProximityList& l, uint32_t index) {
    return CtlFrameListGetItemFrameId(l.list, l.entries[index].itemId);
}

// Takes a valid index into entries or -1. The old item is told first, then the new one, then the
// choice is broadcast, with agent 0 and kind 0 standing for no selection. The selected state
// travels in the data pointer itself, as 0 or 1, so the receiver must not dereference it.
void Select(ProximityList* l, int32_t index) {
    if (l->selected >= 0 && uint32_t(l->selected) < l->entries.Count())
        FrameSendMsg(ItemFrame(*l, uint32_t(l->selected)), ITEM_MSG_SELECTED, reinterpret_cast<void*>(0),
                     nullptr);
    l->selected = index;
    GmProximityEntry chosen{0, 0};
    if (index >= 0) {
        FrameSendMsg(ItemFrame(*l, uint32_t(index)), ITEM_MSG_SELECTED, reinterpret_cast<void*>(1), nullptr);
        chosen = GmProximityEntry{l->entries[uint32_t(index)].agentId, l->entries[uint32_t(index)].kind};
    }
    FrameBroadcastMsg(UI_MSG_PROXIMITY_SELECTED, &chosen, nullptr);
}

void UpdateHint(const ProximityList& l) {
    HFrameImageList art = nullptr;
    uint32_t index = 0, key = 0;
    const bool shown = FrameIsGamepadMode() && l.entries.Count() > 1 &&
                       UiInputGetActionButtonArt(GM_PROXIMITY_KEY_NEXT, &art, &index, &key, nullptr, nullptr);
    FrameShow(FrameGetChild(l.frame, CHILD_HINT), shown);
    // OnListSize places the hint only while it is shown, so a change of visibility needs a new
    // layout.
    FrameRelayout(l.frame);
}

void Activate(const ProximityList& l, uint32_t index) {
    const ListEntry& e = l.entries[index];
    // The agent may have gone since its entry was added, as the tracker announces removals only
    // when it updates; such an activation is dropped.
    if (!AvValidate(e.agentId))
        return;
    GmProximityEntry entry{e.agentId, e.kind};
    FrameNotify(l.frame, GM_PROXIMITY_NOTIFY_ACTIVATE, &entry, nullptr);
}

void OnAdded(ProximityList* l, const GmProximityEntry& added) {
    const uint32_t itemId = l->nextItemId++;
    l->entries.Add(ListEntry{added.agentId, added.kind, itemId});
    GmProximityEntry param = added;
    // The item frame must exist before Select, which looks it up by itemId to send it the selected
    // state. The parameter is a local, and OnItemCreate copies it.
    CtlFrameListAddItem(l->list, 0, itemId, GmProximityItemProc, &param);
    // With nothing selected, the oldest entry is chosen, which need not be the one just added.
    if (l->selected < 0)
        Select(l, 0);
    UpdateHint(*l);
}

void OnRemoved(ProximityList* l, AgentId agent) {
    uint32_t index = 0;
    while (index < l->entries.Count() && l->entries[index].agentId != agent)
        ++index;
    // The list knows only agents announced since it was created, so a removal may name one it does
    // not hold.
    if (index == l->entries.Count())
        return;
    // Sent while the entry still exists, since the item's id is read from it.
    CtlMsgSend88(l->list, l->entries[index].itemId);
    l->entries.DeleteOrdered(index);
    // Removing entry 0 while 2 is selected makes the selection 1, which is the same agent, so
    // nothing is broadcast.
    if (int32_t(index) < l->selected) {
        --l->selected;
    } else if (int32_t(index) == l->selected) {
        const int32_t count = int32_t(l->entries.Count());
        // Cleared first so that Select does not send a deselect to the entry that has moved into
        // this index. The successor is then chosen, or the new last entry: with three entries,
        // removing selected 2 gives min(2, 1) = 1. An emptied list selects -1.
        l->selected = -1;
        Select(l, count ? std::min(int32_t(index), count - 1) : -1);
    }
    UpdateHint(*l);
}

void OnListCreate(const FrameMsgHdr& hdr) {
    auto* l = NEW(ProximityList);
    *hdr.param = l;
    l->frame = hdr.frameId;
    FrameShow(FrameCreate(hdr.frameId, 0, CHILD_HINT, CtlImgProc, nullptr, nullptr), false);
    l->list = FrameCreate(hdr.frameId, 0, CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
    FrameSetMouseFlags(l->list, 0, 0xFFFFFFFF);
    FrameRegisterMsg(hdr.frameId, FRAME_MSG_GAMEPAD_MODE);
    FrameRegisterMsg(hdr.frameId, UI_MSG_PROXIMITY_ADDED);
    FrameRegisterMsg(hdr.frameId, UI_MSG_PROXIMITY_REMOVED);
    FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
    FrameRegisterKey(hdr.frameId, GM_PROXIMITY_KEY_NEXT, 0);
    FrameRegisterKey(hdr.frameId, GM_PROXIMITY_KEY_ACTIVATE, 0);
}

void OnListSize(const ProximityList& l, const FrameSizeMsg& size) {
    const HFrame hint = FrameGetChild(l.frame, CHILD_HINT);
    if (FrameIsShown(hint))
        FrameSetRect(hint, Vec2{0.0f, size.height - HINT_FROM_TOP}, Vec2{HINT_SIZE, HINT_SIZE});
    // The hint's column stays reserved even while the hint is hidden, so the list does not jump
    // sideways: a width of 200 leaves 172, starting at 28. The width does not fall below 1.
    FrameSetRect(l.list, Vec2{HINT_SIZE, 0.0f}, Vec2{std::max(1.0f, size.width - HINT_SIZE), size.height});
}

}  // namespace GmProximityDetail

using namespace GmProximityDetail;

uint32_t GmProximityListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    auto* l = hdr.param ? static_cast<ProximityList*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OnListCreate(hdr);
            return 0;
        case FRAME_MSG_DESTROY:
            if (l) {
                // Listeners would otherwise go on holding a selection whose list no longer exists.
                if (l->selected >= 0) {
                    GmProximityEntry none{0, 0};
                    FrameBroadcastMsg(UI_MSG_PROXIMITY_SELECTED, &none, nullptr);
                }
                DEL(l);
                *hdr.param = nullptr;
            }
            return 0;
        case FRAME_MSG_KEY_DOWN: {
            const uint32_t key = static_cast<const FrameKeyMsg*>(data)->key;
            // Wraps round, so with three entries 2 goes to 0, and no selection (-1) also goes to
            // 0. The count test also keeps the remainder from dividing by zero.
            if (l && key == GM_PROXIMITY_KEY_NEXT && l->entries.Count())
                Select(l, (l->selected + 1) % int32_t(l->entries.Count()));
            else if (l && key == GM_PROXIMITY_KEY_ACTIVATE && l->selected >= 0)
                Activate(*l, uint32_t(l->selected));
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto& n = *static_cast<const FrameNotifyData*>(data);
            if (l && n.childId == l->list && n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
                const auto* item = static_cast<const CtlFrameListNotify*>(n.data);
                // The notification carries the item's child code, which is the itemId given in
                // OnAdded, so it is translated back to the current index.
                for (uint32_t i = 0; i < l->entries.Count(); ++i)
                    if (l->entries[i].itemId == item->childCode &&
                        item->notifyId == GM_PROXIMITY_NOTIFY_ACTIVATE)
                        Activate(*l, i);
            }
            return 0;
        }
        case FRAME_MSG_GAMEPAD_MODE:
            if (l) {
                UpdateHint(*l);
                // Entering gamepad mode selects the first entry, and leaving it drops the
                // selection, with a broadcast in both cases.
                if (FrameIsGamepadMode() && l->entries.Count())
                    Select(l, 0);
                else if (l->selected >= 0)
                    Select(l, -1);
            }
            return FrameDefProc(hdr, data, out);
        case FRAME_MSG_SIZE:
            if (l)
                OnListSize(*l, *static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* measure = static_cast<FrameMeasureMsg*>(data);
            *measure->result = l ? FrameMeasure(l->list, Vec2{measure->width, measure->height})
                                 : Vec2{measure->width, measure->height};
            return 0;
        }
        case UI_MSG_PROXIMITY_ADDED:
            if (l)
                OnAdded(l, *static_cast<const GmProximityEntry*>(data));
            return 0;
        case UI_MSG_PROXIMITY_REMOVED:
            if (l)
                OnRemoved(l, static_cast<const GmProximityEntry*>(data)->agentId);
            return 0;
        default:
            return FrameDefProc(hdr, data, out);
    }
}

namespace GmProximityDetail {

constexpr uint32_t NAME_STYLE = 0x1000;
constexpr uint32_t NAME_STYLE_CHARACTER = 0x8000;
// Equal in value to ITEM_MSG_SELECTED, but sent to the name frame rather than to the item, so the
// two do not meet.
constexpr uint32_t NAME_MSG_AGENT = 86;
constexpr uint32_t NAME_MSG_TEXT_STYLE = 93;
constexpr uint32_t NAME_TEXT_STYLE = 7;
// Directly right of the icon, which spans 24 to 48; the selected item's button takes 0 to 24.
constexpr float NAME_LEFT = 48.0f;
constexpr float BACKGROUND_LEFT = 9.6f;

GmProximityItemParts s_gmProximityParts = {};
// Both image lists are shared by all items: made when the item class is registered, closed and set
// to null when it is unregistered.
HFrameImageList s_gmProximityCharacterIcon;
HFrameImageList s_gmProximityGadgetIcon;

void OnItemClassSetUp(uint32_t msgId) {
    if (msgId == FRAME_MSG_CLASS_REGISTER) {
        s_gmProximityCharacterIcon = FrameImageListCreateFromArt(
            17, 7, 18, {32, 32}, {64, 32}, UiCtlArt::CPath(GM_PROXIMITY_ART_CHARACTER), 1);
        s_gmProximityGadgetIcon = FrameImageListCreateFromArt(17, 7, 18, {64, 64}, {64, 64},
                                                              UiCtlArt::CPath(GM_PROXIMITY_ART_GADGET), 1);
        return;
    }
    for (HFrameImageList* list : {&s_gmProximityCharacterIcon, &s_gmProximityGadgetIcon}) {
        if (*list)
            FrameImageListClose(*list);
        *list = nullptr;
    }
}

// A pick-up shows the item's own image through the registered parts, and gets no icon frame
// without an image procedure. The other kinds use one of the two shared lists; if that list is
// null, the frame is created without an image.
void CreateIcon(HFrame item, const GmProximityEntry& entry) {
    if (entry.kind == GM_WORLD_ACTION_PICK_UP) {
        if (!s_gmProximityParts.itemImageProc)
            return;
        const HFrame image = FrameCreate(item, 0, GM_PROXIMITY_ITEM_CHILD_ICON,
                                         s_gmProximityParts.itemImageProc, nullptr, nullptr);
        const uint32_t itemId = AvItemGetItemId(entry.agentId);
        if (s_gmProximityParts.setItem && itemId)
            s_gmProximityParts.setItem(image, itemId);
        return;
    }
    const HFrameImageList list =
        entry.kind == GM_WORLD_ACTION_2 ? s_gmProximityCharacterIcon : s_gmProximityGadgetIcon;
    CtlImageListImage image = {list, 0};
    FrameCreate(item, 0, GM_PROXIMITY_ITEM_CHILD_ICON, CtlImageListProc, list ? &image : nullptr, nullptr);
}

// Without a registered name procedure the item has no name child, which OnItemSize allows for.
// Kind GM_WORLD_ACTION_2 adds a style bit: 0x1000 | 0x8000 = 0x9000.
void CreateName(HFrame item, const GmProximityEntry& entry) {
    if (!s_gmProximityParts.nameProc)
        return;
    const uint32_t style = entry.kind == GM_WORLD_ACTION_2 ? NAME_STYLE | NAME_STYLE_CHARACTER : NAME_STYLE;
    const HFrame name =
        FrameCreate(item, style, GM_PROXIMITY_ITEM_CHILD_NAME, s_gmProximityParts.nameProc, nullptr, nullptr);
    FrameSendMsg(name, NAME_MSG_AGENT, reinterpret_cast<void*>(uintptr_t(entry.agentId)), nullptr);
    FrameSendMsg(name, NAME_MSG_TEXT_STYLE, reinterpret_cast<void*>(uintptr_t(NAME_TEXT_STYLE)), nullptr);
}

void OnItemCreate(const FrameMsgHdr& hdr, void* data) {
    auto* created = NEW(ProximityItem);
    // The message data points to the create parameter's pointer, hence the double dereference. The
    // entry is copied because OnAdded passes the address of a local.
    created->entry = *static_cast<const GmProximityEntry*>(*static_cast<void* const*>(data));
    created->selected = 0;
    *hdr.param = created;
    CreateIcon(hdr.frameId, created->entry);
    CreateName(hdr.frameId, created->entry);
    FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_LEFT, 0);
}

// The background behind the name; while selected, the activation key's button at the left.
void OnItemContent(const ProximityItem& item, HFrame frame, const FrameContentParams& p) {
    if (p.layers & 0x1)
        UiCtlArt::Art(frame, {BACKGROUND_LEFT, 0, p.width, p.height}, GM_PROXIMITY_ART_BACKGROUND, 256, 64, 0,
                      0, 0);
    // 0x20 is bit 5, matching the layer number 5 given to FrameSetLayerImage below and the mask
    // invalidated when the selection changes.
    if ((p.layers & 0x20) && item.selected) {
        HFrameImageList list = nullptr;
        uint32_t index = 0;
        if (UiInputGetActionButtonArt(GM_PROXIMITY_KEY_ACTIVATE, &list, &index, nullptr, nullptr, nullptr) &&
            list)
            FrameSetLayerImage(frame, {0, ICON_BOTTOM, ICON_SIZE, ICON_BOTTOM + ICON_SIZE}, list, index, 5,
                               nullptr);
    }
}

void OnItemSize(HFrame frame, const FrameSizeMsg& size) {
    // Either child may be absent, depending on the parts registered when the item was created.
    if (const HFrame icon = FrameGetChild(frame, GM_PROXIMITY_ITEM_CHILD_ICON))
        FrameSetRect(icon, Vec2{ICON_LEFT, ICON_BOTTOM}, Vec2{ICON_SIZE, ICON_SIZE});
    if (const HFrame name = FrameGetChild(frame, GM_PROXIMITY_ITEM_CHILD_NAME))
        FrameSetRect(
            name, Vec2{NAME_LEFT, ICON_BOTTOM},
            Vec2{std::max(0.0f, size.width - ICON_SIZE), std::max(0.0f, size.height - 2 * ICON_BOTTOM)});
}

}  // namespace GmProximityDetail

// Copies the parts; null clears them. They are read while an item is being created, so items that
// already exist keep the children they have.
void GmProximitySetItemParts(const GmProximityItemParts* parts) {
    s_gmProximityParts = parts ? *parts : GmProximityItemParts{};
}

uint32_t GmProximityItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    auto* item = hdr.param ? static_cast<ProximityItem*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_UNREGISTER:
            OnItemClassSetUp(hdr.msgId);
            return 0;
        case FRAME_MSG_CREATE:
            OnItemCreate(hdr, data);
            return 0;
        case FRAME_MSG_DESTROY:
            DEL(item);
            *hdr.param = nullptr;
            return 0;
        case FRAME_MSG_BUILD_CONTENT:
            if (item)
                OnItemContent(*item, hdr.frameId, *static_cast<const FrameContentParams*>(data));
            return 0;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            // Presses flagged as coming from a gamepad are ignored here; the activation key
            // handled in GmProximityListProc acts on the selected entry instead.
            if (item && mouse->button == 0 && !(mouse->flags & FRAME_MOUSE_EVENT_GAMEPAD))
                FrameNotify(hdr.frameId, GM_PROXIMITY_NOTIFY_ACTIVATE, &item->entry, nullptr);
            return 0;
        }
        case ITEM_MSG_SELECTED: {
            const uint32_t selected = uint32_t(reinterpret_cast<uintptr_t>(data)) ? 1 : 0;
            // An unchanged state costs no redraw, and a changed one rebuilds just the button's
            // layer, leaving the background alone.
            if (item && item->selected != selected) {
                item->selected = selected;
                FrameInvalidateLayers(hdr.frameId, 0x20);
            }
            return 0;
        }
        case FRAME_MSG_SIZE:
            OnItemSize(hdr.frameId, *static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* measure = static_cast<FrameMeasureMsg*>(data);
            *measure->result = Vec2{std::max(ICON_SIZE, measure->width), ITEM_HEIGHT};
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}

// Returns false when the frame yields no item instance.
bool GmProximityItemIsSelected(HFrame item) {
    const auto* i = static_cast<const ProximityItem*>(FrameGetClassInstance(item, GmProximityItemProc));
    return i && i->selected;
}
