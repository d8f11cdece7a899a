// The touch layout's action cluster (skill slots, the active weapon set, three action buttons) and
// its weapon cluster (the four weapon sets in a row).
#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmCtlObj.h"
#include "Game/Ui/Game/Controls/GmSkBar.h"
#include "Game/Ui/Game/Controls/GmWeaponBar.h"
#include "Game/Ui/Game/Touch/GmMobile.h"

namespace {

// Each slot covers 2 x 2 cells from its column and row (rows grow upward).
struct ClusterCell {
    uint32_t column;
    uint32_t row;
    // Also the slot's child code in the cluster frame, by which the agent and layout loops find it
    // again.
    uint32_t slot;
};
// Slots 0 to 3 fill columns 1 to 4 of rows 1 to 4, slots 4 to 7 columns 7 to 10 of rows 6 to 9.
// The second block starts right above the weapon set, which takes rows 0 to 5, so moving a cell
// means checking ClusterLayout too.
constexpr ClusterCell CLUSTER_CELLS[GM_MOBILE_CLUSTER_SLOTS] = {
    {1, 3, 0}, {3, 3, 1}, {1, 1, 2}, {3, 1, 3}, {7, 8, 4}, {9, 8, 5}, {7, 6, 6}, {9, 6, 7},
};
constexpr uint32_t ACTION_KEYS[GM_MOBILE_ACTIONS] = {158, 147, 149};
// The style bits a caller may choose. They must not overlap the no-label bit, which the cluster
// sets by itself.
constexpr uint32_t SLOT_STYLE_KEEP = 0x4000 | 0x2000;
constexpr uint32_t SLOT_STYLE_NO_LABEL = 0x8000;

struct Cluster {
    HFrame frameId = 0;
    float cellWidth = 0;
    float cellHeight = 0;
};

// The agent number travels in the pointer argument itself and is not an address. A slot that does
// not exist is skipped.
void ClusterSendAgent(HFrame frame, uint32_t agent) {
    for (const ClusterCell& cell : CLUSTER_CELLS)
        if (const HFrame slot = FrameGetChild(frame, cell.slot))
            FrameSendMsg(slot, GM_SK_SLOT_MSG_AGENT, reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
}

void ClusterCreateSlots(HFrame frame, const GmMobileClusterCreate& create) {
    // Other bits of the caller's style are dropped: 0x4001 becomes 0xC000.
    const uint32_t style = (create.style & 0x4000) | SLOT_STYLE_NO_LABEL | (create.style & 0x2000);
    static_assert((SLOT_STYLE_KEEP & SLOT_STYLE_NO_LABEL) == 0);
    SkillSlotMode mode = {0, MissionCliGetMap() == MISSION_MAP_OUTPOST ? 1u : 0u};
    for (const ClusterCell& cell : CLUSTER_CELLS) {
        // The slot number is passed twice, as the child code and by value as the create parameter.
        const HFrame slot = FrameCreate(frame, style, cell.slot, GmSkSlotProc,
                                        reinterpret_cast<void*>(uintptr_t(cell.slot)), nullptr);
        FrameSendMsg(slot, GM_SK_SLOT_MSG_MODE, &mode, nullptr);
    }
    // With agent 0 the slots get no agent message here; GM_MOBILE_MSG_AGENT can supply one later.
    if (create.agent)
        ClusterSendAgent(frame, create.agent);
}

// The three buttons show images 0 to 2 of the four in the art file, and their child codes run from
// 10 to 12 in the same order as ACTION_KEYS.
void ClusterCreateButtons(HFrame frame) {
    const HFrameImageList images =
        FrameImageListCreateFromArt(17, 7, 0, {64, 64}, {256, 64}, UiCtlArt::CPath(GM_MOBILE_ACTION_ART), 4);
    for (uint32_t k = 0; k < GM_MOBILE_ACTIONS; ++k) {
        const HFrame button = FrameCreate(frame, 0, GM_MOBILE_CHILD_ACTION_FIRST + k,
                                          GmMobileButtonOutsetProc, nullptr, nullptr);
        CtlBtnSetImage(button, images, k);
    }
    // The buttons hold their own references.
    if (images)
        FrameImageListClose(images);
}

void ClusterOnCreate(const FrameMsgHdr& hdr, void* data) {
    auto* cluster = GmCtlObjNew<Cluster>(hdr, "!*hdr.param");
    cluster->frameId = hdr.frameId;
    // The create data points to a pointer to the record. If either is null, the cluster starts
    // with agent 0 and no optional style bits.
    const void* param = data ? *static_cast<void**>(data) : nullptr;
    const GmMobileClusterCreate create =
        param ? *static_cast<const GmMobileClusterCreate*>(param) : GmMobileClusterCreate{0, 0};
    FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
    // Paired with the release on FRAME_MSG_DESTROY, and taken before the weapon set child is
    // created.
    GmWeaponSlotAcquireBackground();
    ClusterCreateSlots(hdr.frameId, create);
    FrameCreate(hdr.frameId, 0, GM_MOBILE_CHILD_WEAPON_SET, GmMobileWeaponSetButtonProc, nullptr, nullptr);
    ClusterCreateButtons(hdr.frameId);
}

// Translates clicks of the children into the cluster's own notifications. False means not handled,
// and the procedure then passes the message to FrameDefProc.
bool ClusterOnNotify(HFrame frame, const FrameNotifyData& notify) {
    if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
        return false;
    if (notify.childCode == GM_MOBILE_CHILD_WEAPON_SET) {
        FrameNotify(frame, GM_MOBILE_NOTIFY_WEAPON_SET, nullptr, nullptr);
        return true;
    }
    // The subtraction is unsigned, so a skill slot's code wraps to a huge k and is turned away
    // below. Code 11 gives k = 1 and reports key action 147.
    const uint32_t k = notify.childCode - GM_MOBILE_CHILD_ACTION_FIRST;
    if (notify.childCode < GM_MOBILE_CHILD_ACTION_FIRST || k >= GM_MOBILE_ACTIONS)
        return false;
    FrameNotify(frame, GM_MOBILE_NOTIFY_KEY_ACTION, reinterpret_cast<void*>(uintptr_t(ACTION_KEYS[k])),
                nullptr);
    return true;
}

// Places the children by grid cells. A 240 x 200 cluster has cells of 20 x 20, so slot 4 at column
// 7, row 8 goes to (140, 160) with a size of 40 x 40.
void ClusterLayout(Cluster* cluster, float w, float h) {
    const float cw = w / float(GM_MOBILE_GRID_COLUMNS);
    const float ch = h / float(GM_MOBILE_GRID_ROWS);
    cluster->cellWidth = cw;
    cluster->cellHeight = ch;
    const HFrame frame = cluster->frameId;
    for (const ClusterCell& cell : CLUSTER_CELLS)
        if (const HFrame slot = FrameGetChild(frame, cell.slot))
            FrameSetRect(slot, {float(cell.column) * cw, float(cell.row) * ch}, {2 * cw, 2 * ch});
    if (const HFrame set = FrameGetChild(frame, GM_MOBILE_CHILD_WEAPON_SET))
        FrameSetRect(set, {6 * cw, 0}, {6 * cw, 6 * ch});
    // The action buttons share a strip six cells wide and two high, which three buttons of two
    // cells fill exactly.
    Rect margins = {0, 7 * ch, 6 * cw, 9 * ch};
    for (uint32_t k = 0; k < GM_MOBILE_ACTIONS; ++k) {
        const HFrame button = FrameGetChild(frame, GM_MOBILE_CHILD_ACTION_FIRST + k);
        if (!button)
            continue;
        FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_EXACT, 2 * cw, 0, 0, 0, 0, 0};
        // The same margins go into each call, and consuming the width puts the next button beside
        // the last: at 0, 40 and 80 with cells 20 wide.
        FramePlaceInMargins(button, FRAME_MARGIN_LEFT | FRAME_MARGIN_FILL_V | FRAME_MARGIN_CONSUME_H,
                            &margins, &params);
    }
}

// ---- Weapon-set button ----

struct WeaponSetButton {
    HFrame frameId = 0;
    int32_t button = -1;  // the mouse button that went down on it
};

// ---- Weapon cluster ----

void MobileBarLayout(HFrame bar, float w, float h) {
    // The divisor 4 has to agree with ITEM_PLAYER_EQUIP_SETS for the slots to fill the bar; a bar
    // 200 wide gets slots of 50 at 0, 50, 100 and 150.
    for (uint32_t i = 0; i < ITEM_PLAYER_EQUIP_SETS; ++i)
        if (const HFrame slot = FrameGetChild(bar, GmWeaponBarChildCode(i)))
            FrameSetRect(slot, {float(i) * w / 4, 0}, {w / 4, h});
}

}  // namespace

// Takes the button's index, 0 to 2, not its child code. It reads the table the click notification
// uses, so both give the same action.
uint32_t GmMobileActionKey(uint32_t button) {
    if (button >= GM_MOBILE_ACTIONS)
        AssertFailed("button < GM_MOBILE_ACTIONS", __FILE__, __LINE__);
    return ACTION_KEYS[button];
}

void GmMobileActionClusterGetGrid(uint32_t* rows, uint32_t* cols) {
    if (!rows || !cols)
        AssertFailed("rows && cols", __FILE__, __LINE__);
    *rows = GM_MOBILE_GRID_ROWS;
    *cols = GM_MOBILE_GRID_COLUMNS;
}

uint32_t GmMobileActionClusterProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            ClusterOnCreate(hdr, data);
            return 0;
        case FRAME_MSG_DESTROY:
            // The background is released only if there was a cluster object to free, which keeps
            // it matched with the acquire in ClusterOnCreate.
            if (GmCtlObjFree<Cluster>(hdr))
                GmWeaponSlotReleaseBackground();
            break;
        case FRAME_MSG_NOTIFY:
            if (ClusterOnNotify(hdr.frameId, *static_cast<const FrameNotifyData*>(data)))
                return 1;
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            ClusterLayout(GmCtlObjOf<Cluster>(hdr), size->width, size->height);
            break;
        }
        case GM_MOBILE_MSG_AGENT:
            ClusterSendAgent(hdr.frameId, uint32_t(reinterpret_cast<uintptr_t>(data)));
            return 1;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// A frame that behaves as a button around the picture of the current weapon set. It sends the same
// clicked notification as the engine's buttons, so ClusterOnNotify tells it apart by child code
// alone.
uint32_t GmMobileWeaponSetButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            GmCtlObjNew<WeaponSetButton>(hdr, "!*hdr.param")->frameId = hdr.frameId;
            FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_MIDDLE | FRAME_MOUSE_RIGHT, 0);
            FrameCreate(hdr.frameId, 0, 0, GmWeaponSlotCurrentProc, nullptr, nullptr);
            return 0;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<WeaponSetButton>(hdr);
            break;
        case FRAME_MSG_MOUSE_DOWN: {
            WeaponSetButton* button = GmCtlObjOf<WeaponSetButton>(hdr);
            // The first mouse button down owns the press. With left held, pressing and releasing
            // right does nothing, and the click comes when left goes up.
            if (button->button < 0)
                button->button = int32_t(static_cast<const FrameMouseMsg*>(data)->button);
            return 1;
        }
        case FRAME_MSG_MOUSE_UP: {
            WeaponSetButton* button = GmCtlObjOf<WeaponSetButton>(hdr);
            if (button->button >= 0 &&
                uint32_t(button->button) == static_cast<const FrameMouseMsg*>(data)->button) {
                // Cleared before the parent is told, so the button is already idle if the
                // notification leads back here; its object is not touched afterwards.
                button->button = -1;
                FrameNotify(hdr.frameId, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
            }
            return 1;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            if (const HFrame picture = FrameGetChild(hdr.frameId, 0))
                FrameSetRect(picture, {0, 0}, {size->width, size->height});
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {msg->width, msg->height};
            return 1;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// A plain container without an object of its own: it creates the bar as child 0 and stretches it
// over its whole area on every size message.
uint32_t GmMobileWeaponClusterProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
            FrameCreate(hdr.frameId, 0x80, 0, GmMobileWeaponBarProc, nullptr, nullptr);
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            if (const HFrame bar = FrameGetChild(hdr.frameId, 0))
                FrameSetRect(bar, {0, 0}, {size->width, size->height});
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmMobileWeaponBarProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // Builds on the ordinary weapon bar: messages not answered here are left to
            // GmWeaponBarProc, and this procedure replaces just the layout and the measuring.
            static_cast<FrameClassCreateData*>(data)->baseProc = GmWeaponBarProc;
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            MobileBarLayout(hdr.frameId, size->width, size->height);
            // Returning here instead of going on to FrameDefProc keeps the base bar from laying
            // the slots out its own way.
            return 1;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {msg->width, msg->height};
            return 1;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
