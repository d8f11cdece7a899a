// The equipment part of the inventory window: the doll of the shown agent among its nine equipment
// slots and the cape slot, the visibility menus, the gold display, the template menu and the
// buttons for the equipment sets and PvP items. Dropping an item on a slot equips it on the agent.
// Also the equipment-set window.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/Inventory/InvInt.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <iterator>

namespace {

// One row per equipment slot, indexed by slot number. The name is given to the slot's frame, and
// emptyKind is the slot kind sent while nothing is equipped there.
struct InvEquipSlotDef {
    const char16_t* name;
    uint32_t emptyKind;
};
constexpr InvEquipSlotDef INV_EQUIP_SLOT_DEFS[INV_EQUIP_SLOTS] = {
    {u"PrimaryHand", 6}, {u"SecondaryHand", 7}, {u"ChestArmor", 1}, {u"LegArmor", 3}, {u"Helm", 0},
    {u"Boots", 5},       {u"Gloves", 2},        {u"Costume1", 14},  {u"Costume2", 9},
};
constexpr const char16_t* INV_EQUIP_VIS_NAMES[INV_VIS_KINDS] = {u"VisCape", u"VisHelm", u"VisCostume1",
                                                                u"VisCostume2"};
// The children a hero's equipment does not show.
constexpr uint32_t INV_EQUIP_OWN_ONLY[] = {1, 13, 15, 17, 18, 10, 11, 19, 20};
constexpr TextId INV_EQUIP_TEXT_SETS = 1160;
constexpr TextId INV_EQUIP_TEXT_PVP = 50515;
constexpr TextId INV_EQUIP_TEXT_TEMPLATES_TIP = 54245;
constexpr TextId INV_EQUIP_TEXT_CAPE = 805;
constexpr TextId INV_EQUIP_TEXT_GUILD_CAPE = 804;
constexpr uint32_t INV_EQUIP_KIND_CAPE = 17;
constexpr uint32_t INV_EQUIP_KIND_GUILD_CAPE = 18;
constexpr uint32_t INV_EQUIP_FLAG_INACTIVE = 0x8;
constexpr uint32_t INV_EQUIP_FLAG_TIP_BESIDE = 0x80;
constexpr uint32_t INV_EQUIP_FLAG_LOCKED = 0x100;

// State of the equipment part. InvEquipShowAgent chooses the agent and inventory,
// InvEquipRefreshSlot copies the equipped items to the slot frames, and item messages refresh the
// slots they concern.
struct InvEquipObj {
    HFrame frame;
    AgentId agent;
    // Id of the inventory being shown, or 0 while there is none. A 0 here is what makes
    // InvEquipFollowArrival keep looking for it.
    uint32_t inventory;
    // Item last put on each slot, 0 for none. Comparing it with the current equipment reveals an
    // item that has left a slot.
    uint32_t shown[INV_EQUIP_SLOTS];
};

// Both a slot number out of range and a missing frame are assertion failures, so the slot children
// must exist before any refresh.
HFrame InvEquipSlotFrame(const InvEquipObj* equip, uint32_t slot) {
    if (slot >= INV_EQUIP_SLOTS)
        AssertFailed("equipSlot < ITEM_EQUIP_SLOTS", __FILE__, __LINE__);
    const HFrame frame = FrameGetChild(equip->frame, INV_EQUIP_CHILD_FIRST_SLOT + slot);
    if (!frame)
        AssertFailed("slotFrame", __FILE__, __LINE__);
    return frame;
}

bool InvEquipIsHero(const InvEquipObj* equip) {
    return equip->agent && CharCliHeroGet(equip->agent) != nullptr;
}

// Reads the slot's item afresh and sends it to the slot frame together with its flags and kind.
// Without a usable inventory the item is 0, which draws the slot empty with its own kind from
// INV_EQUIP_SLOT_DEFS.
void InvEquipRefreshSlot(InvEquipObj* equip, uint32_t slot) {
    const HFrame frame = InvEquipSlotFrame(equip, slot);
    // Starts as true because it is written just when the lookup runs. An empty slot is passed on
    // as active as well, so the inactive flag appears on equipped items alone.
    bool active = true;
    const uint32_t item = equip->inventory && ItemCliHasInventoryId(equip->inventory)
                              ? ItemCliGetEquippedItem(equip->inventory, slot, &active)
                              : 0;
    equip->shown[slot] = item;
    InvSlotSetItem(frame, item);
    InvSlotSetFlags(frame, InvEquipSlotFlags(slot, !item || active, InvEquipIsHero(equip)));
    FrameSendMsg(frame, INV_SLOT_MSG_SET_KIND,
                 reinterpret_cast<void*>(uintptr_t(item ? INV_SLOT_KIND_EQUIPPED : InvEquipEmptyKind(slot))),
                 nullptr);
}

// Sets the cape slot's kind and tooltip by whether the guild status reaches
// INV_EQUIP_GUILD_CAPE_STATUS. The cape's visibility menu needs that status too, and is hidden for
// a hero even when the status is reached.
void InvEquipRefreshCape(const InvEquipObj* equip) {
    const bool guildCape = GuildCliGetGuildStatus(0) >= INV_EQUIP_GUILD_CAPE_STATUS;
    const HFrame cape = FrameGetChild(equip->frame, INV_EQUIP_CHILD_CAPE);
    FrameShowIfValid(FrameGetChild(equip->frame, INV_EQUIP_CHILD_FIRST_VIS),
                     guildCape && !InvEquipIsHero(equip));
    FrameSendMsg(
        cape, INV_SLOT_MSG_SET_KIND,
        reinterpret_cast<void*>(uintptr_t(guildCape ? INV_EQUIP_KIND_GUILD_CAPE : INV_EQUIP_KIND_CAPE)),
        nullptr);
    TArray<char16_t> tip;
    TextEncodeIdToBuffer(&tip, guildCape ? INV_EQUIP_TEXT_GUILD_CAPE : INV_EQUIP_TEXT_CAPE);
    FrameSetTooltip(cape, 0, UiTipTextProc, tip.Ptr(), tip.Count() * sizeof(char16_t));
    FrameSetTooltipPlacement(cape, 10, 5, {0, 0});
}

HFrame InvEquipButton(HFrame parent, uint32_t code, TextId text, const char16_t* name) {
    const HFrame button = FrameCreate(parent, 0x40000, code, UiCtlBtnProc, nullptr, name);
    TArray<char16_t> label;
    CtlBtnSetCodedText(button, TextEncodeIdToBuffer(&label, text));
    return button;
}

// The picture behind the doll: the player's own, or anyone else's.
void InvEquipSetBackground(const InvEquipObj* equip, bool own) {
    const uint32_t art = own ? INV_EQUIP_ART_OWN : INV_EQUIP_ART_OTHER;
    const HGrTexture texture = GrTextureCreateFromFile(UiCtlArt::CPath(art), 16);
    if (!texture) {
        LogMsg(LOG_ERROR, "InvEquipment: background %u not loaded; the doll shows without it", art);
        return;
    }
    // GrMaterialCreate takes arrays of texture, op and flags. With a count of 1, the addresses of
    // single variables serve as those arrays.
    const uint32_t op = 7, flags = 18;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x20003E0, 0);
    GrTextureClose(texture);
    if (!material)
        return;
    CtlImgSetImage(FrameGetChild(equip->frame, INV_EQUIP_CHILD_BACKGROUND), material, {256, 256}, {1, 1},
                   {0, 0});
    // The material's handle is closed once the image control has been given it, just as the
    // texture's was closed after the material was made.
    HandleClose(reinterpret_cast<HandleRec*>(material));
}

// Switches the whole part to another agent: inventory, background, the children hidden for heroes,
// slots, cape, doll and template menu. Agent 0 is replaced by the controlled agent first, so the
// later comparisons see the real id.
void InvEquipShowAgent(InvEquipObj* equip, AgentId agent) {
    // The player's own character is agent 0 to the roster; its inventory is the controlled one's.
    if (!agent)
        agent = CharCliAgentGetControlled();
    // Showing the same agent again is skipped only once its inventory is known. While that is 0 a
    // repeated call does all the work, which InvEquipFollowArrival depends on.
    if (agent == equip->agent && equip->inventory)
        return;
    equip->agent = agent;
    // The result is used as an inventory id here, whatever the function's name suggests. If it is
    // 0 for the controlled agent, the client's own inventory id takes its place; for another agent
    // it stays 0 and the slots are drawn empty.
    equip->inventory = agent ? GmItemGetAgentGold(agent) : 0;
    if (!equip->inventory && agent == CharCliAgentGetControlled() && ItemCliHasInventory())
        equip->inventory = ItemCliGetInventoryId();
    const bool hero = InvEquipIsHero(equip);
    InvEquipSetBackground(equip, !agent || agent == CharCliAgentGetControlled());
    for (const uint32_t code : INV_EQUIP_OWN_ONLY)
        FrameShowIfValid(FrameGetChild(equip->frame, code), !hero);
    // This must come after agent and inventory are set, since each refresh reads both: the
    // inventory for the item and the agent for the hero lock.
    for (uint32_t slot = 0; slot < INV_EQUIP_SLOTS; ++slot)
        InvEquipRefreshSlot(equip, slot);
    InvEquipRefreshCape(equip);
    FrameSendMsg(FrameGetChild(equip->frame, INV_EQUIP_CHILD_DOLL), GM_AGENT_DOLL_MSG_SET_AGENT,
                 reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
    FrameSendMsg(FrameGetChild(equip->frame, INV_EQUIP_CHILD_TEMPLATES), TEMPLATES_MENU_MSG_SET_AGENT,
                 reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
}

// Builds the children and draws them empty, because no agent or inventory is set yet.
// InvEquipShowAgent fills them in later, or InvEquipFollowArrival does when an item message finds
// an inventory.
void InvEquipCreate(const FrameMsgHdr& hdr) {
    auto* equip = GmCtlObjNew<InvEquipObj>(hdr, "!*hdr.param");
    *equip = {};
    equip->frame = hdr.frameId;
    const HFrame frame = hdr.frameId;
    FrameSetMouseFlags(frame, 0, 0xFFFFFFFFu);
    for (const uint32_t msg :
         {UI_MSG_INV_GET_SELECTED_AGENT, UI_MSG_GUILD_JOINED, UI_MSG_GUILD_LEFT, UI_MSG_GUILD_STATUS_CHANGED,
          UI_MSG_ITEM_CHANGED, UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_UNEQUIPPED, UI_MSG_ITEM_BAG_ADDED})
        FrameRegisterMsg(frame, msg);
    // The sibling layers stack the part: background 0, doll 1, equipment and cape slots 2, PvP
    // button, template menu and visibility menus 3, equipment-set button 4, gold 5.
    FrameSetSiblingLayer(
        FrameCreate(frame, 0, INV_EQUIP_CHILD_BACKGROUND, CtlImgProc, nullptr, u"Background"), 0);
    FrameSetSiblingLayer(InvEquipButton(frame, INV_EQUIP_CHILD_SETS, INV_EQUIP_TEXT_SETS, u"ConfigEquipSets"),
                         4);
    FrameSetSiblingLayer(FrameCreate(frame, 0, INV_EQUIP_CHILD_DOLL, GmAgentDollProc, nullptr, u"Doll"), 1);
    if (!GmViewGetFeatureFlag())
        FrameSetSiblingLayer(FrameCreate(frame, GM_GOLD_STYLE_CARRIED | GM_GOLD_STYLE_LEFT,
                                         INV_EQUIP_CHILD_GOLD, GmGoldProc, nullptr, u"Gold"),
                             5);
    const bool pvpUnlocked = CharCliControlledSummaryBit() != 0;
    // The PvP button needs both the unlocked bit and an outpost map. The map is checked once, at
    // creation.
    if (pvpUnlocked && MissionCliGetMap() == MISSION_MAP_OUTPOST)
        FrameSetSiblingLayer(InvEquipButton(frame, INV_EQUIP_CHILD_PVP, INV_EQUIP_TEXT_PVP, u"PvpItem"), 3);
    for (uint32_t slot = 0; slot < INV_EQUIP_SLOTS; ++slot) {
        const HFrame s = FrameCreate(frame, 0, INV_EQUIP_CHILD_FIRST_SLOT + slot, InvSlotProc, nullptr,
                                     INV_EQUIP_SLOT_DEFS[slot].name);
        // The class mask has one bit per equipment slot: slot 0 sends 1 and slot 4 sends 16.
        // InvEquipSlotFlags tests heroes' slots with the same bit.
        FrameSendMsg(s, INV_SLOT_MSG_SET_CLASSES, reinterpret_cast<void*>(uintptr_t(1u << slot)), nullptr);
        FrameSetSiblingLayer(s, 2);
    }
    FrameSetSiblingLayer(FrameCreate(frame, 0, INV_EQUIP_CHILD_CAPE, InvSlotProc, nullptr, u"Cape"), 2);
    const HFrame templates = FrameCreate(frame, pvpUnlocked ? 0 : 1, INV_EQUIP_CHILD_TEMPLATES,
                                         TemplatesStorageMenuProc, nullptr, u"SaveLoad");
    FrameSendMsg(templates, TEMPLATES_MENU_MSG_SET_TYPE,
                 reinterpret_cast<void*>(uintptr_t(TEMPLATES_MENU_TYPE_EQUIPMENT)), nullptr);
    TArray<char16_t> tip;
    TextEncodeIdToBuffer(&tip, INV_EQUIP_TEXT_TEMPLATES_TIP);
    FrameSetTooltip(templates, 0, UiTipTextProc, tip.Ptr(), tip.Count() * sizeof(char16_t));
    FrameSetTooltipPlacement(templates, 10, 5, {0, 0});
    FrameSetSiblingLayer(templates, 3);
    for (uint32_t kind = 0; kind < INV_VIS_KINDS; ++kind)
        FrameSetSiblingLayer(FrameCreate(frame, 0, INV_EQUIP_CHILD_FIRST_VIS + kind, InvVisibilityStatusProc,
                                         reinterpret_cast<void*>(uintptr_t(kind)), INV_EQUIP_VIS_NAMES[kind]),
                             3);
    // InvEquipSlotFrame asserts that the frames exist, so this loop has to follow the one that
    // creates them.
    for (uint32_t slot = 0; slot < INV_EQUIP_SLOTS; ++slot)
        InvEquipRefreshSlot(equip, slot);
    FrameApplyForm(frame, u"Inventory-Equipment");
    InvEquipRefreshCape(equip);
}

// An inventory that had not arrived when the agent was shown: once it has, the part shows it whole,
// as if the agent were shown now.
bool InvEquipFollowArrival(InvEquipObj* equip) {
    // An inventory already known needs nothing more. Returning false tells InvEquipItemChanged to
    // go on with its own slot-by-slot check.
    if (equip->inventory)
        return false;
    const AgentId agent = equip->agent ? equip->agent : CharCliAgentGetControlled();
    const bool own = !agent || agent == CharCliAgentGetControlled();
    // Looks in the same two places as InvEquipShowAgent, so the call below happens when that
    // function can find an inventory. The client's own inventory counts just for the controlled
    // agent.
    if (!(agent ? GmItemGetAgentGold(agent) : 0) && !(own && ItemCliHasInventory()))
        return false;
    InvEquipShowAgent(equip, equip->agent);
    return true;
}

// Refreshes the slots that an item has entered or left. If the inventory has only now been found,
// InvEquipFollowArrival has already drawn every slot and nothing is left to do.
void InvEquipItemChanged(InvEquipObj* equip, uint32_t item) {
    if (InvEquipFollowArrival(equip) || !equip->inventory || !item)
        return;
    for (uint32_t slot = 0; slot < INV_EQUIP_SLOTS; ++slot) {
        bool active = true;
        const uint32_t now = ItemCliHasInventoryId(equip->inventory)
                                 ? ItemCliGetEquippedItem(equip->inventory, slot, &active)
                                 : 0;
        // Both sides are needed. If slot 2 shows item 40 and now has 55, a message about 40
        // matches the shown id and one about 55 matches the current id; either brings the slot up
        // to date.
        if (equip->shown[slot] == item || now == item)
            InvEquipRefreshSlot(equip, slot);
    }
}

// Passes the two button clicks on to the parent as the part's own notifications, and turns an item
// used on a slot into a broadcast to equip it on the shown agent.
void InvEquipNotify(InvEquipObj* equip, const FrameNotifyData& notify) {
    const uint32_t code = notify.childCode;
    if (code == INV_EQUIP_CHILD_SETS && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
        FrameNotify(equip->frame, INV_EQUIP_NOTIFY_SETS, nullptr, nullptr);
    } else if (code == INV_EQUIP_CHILD_PVP && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
        FrameNotify(equip->frame, INV_EQUIP_NOTIFY_PVP, nullptr, nullptr);
    } else if (code >= INV_EQUIP_CHILD_FIRST_SLOT && code < INV_EQUIP_CHILD_FIRST_SLOT + INV_EQUIP_SLOTS &&
               notify.notifyId == INV_SLOT_NOTIFY_USE) {
        const auto item = uint32_t(uintptr_t(notify.data));
        // The child code minus the first slot's code gives the slot number. Item 0 and the item
        // already shown in that slot are ignored, so dropping a piece back where it came from
        // broadcasts nothing.
        if (item && item != equip->shown[code - INV_EQUIP_CHILD_FIRST_SLOT]) {
            const uint32_t use[2] = {item, equip->agent};
            FrameBroadcastMsg(UI_MSG_ITEM_USE_ON_AGENT, use, nullptr);
        }
    }
}

}  // namespace

uint32_t InvEquipEmptyKind(uint32_t equipSlot) {
    if (equipSlot >= INV_EQUIP_SLOTS)
        AssertFailed("equipSlot < ITEM_EQUIP_SLOTS", __FILE__, __LINE__);
    return INV_EQUIP_SLOT_DEFS[equipSlot].emptyKind;
}

// Combines the slot's display flags. An inactive item in slot 1 of a non-hero gives 0x8 | 0x80 =
// 0x88; an active one in slot 5 of a hero gives 0x100 if GmItemEquipMaskTest accepts bit 5, else
// 0.
uint32_t InvEquipSlotFlags(uint32_t equipSlot, bool active, bool hero) {
    uint32_t flags = active ? 0 : INV_EQUIP_FLAG_INACTIVE;
    if (equipSlot < 2)
        flags |= INV_EQUIP_FLAG_TIP_BESIDE;
    if (hero && GmItemEquipMaskTest(1u << equipSlot))
        flags |= INV_EQUIP_FLAG_LOCKED;
    return flags;
}

uint32_t InvEquipmentProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Valid as a pointer only for the item messages. INV_EQUIP_MSG_SHOW_AGENT carries an agent id
    // in data itself, so words must not be read outside the cases that expect it.
    const auto* words = static_cast<const uint32_t*>(data);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            InvEquipCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<InvEquipObj>(hdr);
            break;
        case INV_EQUIP_MSG_SHOW_AGENT:
            InvEquipShowAgent(GmCtlObjOf<InvEquipObj>(hdr), AgentId(uintptr_t(data)));
            return 0;
        case UI_MSG_INV_GET_SELECTED_AGENT:
            // The answer is written through out, so the sender has to supply a place for it.
            if (!out)
                AssertFailed("selectedAgentId", __FILE__, __LINE__);
            *static_cast<AgentId*>(out) = GmCtlObjOf<InvEquipObj>(hdr)->agent;
            return 0;
        case UI_MSG_GUILD_JOINED:
        case UI_MSG_GUILD_LEFT:
        case UI_MSG_GUILD_STATUS_CHANGED:
            InvEquipRefreshCape(GmCtlObjOf<InvEquipObj>(hdr));
            return 0;
        case UI_MSG_ITEM_CHANGED:
            if (words)
                InvEquipItemChanged(GmCtlObjOf<InvEquipObj>(hdr), words[0]);
            return 0;
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_UNEQUIPPED:
            if (words)
                InvEquipItemChanged(GmCtlObjOf<InvEquipObj>(hdr), words[1]);
            return 0;
        case UI_MSG_ITEM_BAG_ADDED:
            // A new bag matters here only as a sign that a missing inventory may have arrived;
            // with an inventory already known the call does nothing.
            InvEquipFollowArrival(GmCtlObjOf<InvEquipObj>(hdr));
            return 0;
        case FRAME_MSG_NOTIFY:
            if (data) {
                InvEquipNotify(GmCtlObjOf<InvEquipObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE:
            // The form is laid out again on resizing only with the feature flag on. FrameDefProc
            // gets the message in either case.
            if (GmViewGetFeatureFlag())
                FrameApplyForm(hdr.frameId, u"Inventory-Equipment");
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Equipment-set window ----

namespace {

constexpr TextId INV_EQUIP_SET_TEXT_TITLE = 1161;
constexpr TextId INV_EQUIP_SET_TEXT_INFO = 1162;
constexpr TextId INV_EQUIP_SET_TEXT_BOX = 1163;
constexpr const char16_t* INV_EQUIP_SET_NAMES[] = {u"CheckF1", u"CheckF2", u"CheckF3", u"CheckF4"};

// Builds the window with its text as child 0 and the four boxes as children 1 to 4. Each box
// starts from its stored preference, and the form is applied last, when all the children it places
// exist.
void InvEquipSetCreate(HFrame frame) {
    TArray<char16_t> text;
    FrameSetTitle(frame, TextEncodeIdToBuffer(&text, INV_EQUIP_SET_TEXT_TITLE));
    const HFrame info = FrameCreate(frame, 0, 0, CtlTextProc, nullptr, u"Text");
    CtlTextSetCodedText(info, TextEncodeIdToBuffer(&text, INV_EQUIP_SET_TEXT_INFO));
    for (uint32_t n = 1; n <= 4; ++n) {
        const HFrame box =
            FrameCreate(frame, CTL_BTN_STYLE_CHECKBOX, n, UiCtlBtnProc, nullptr, INV_EQUIP_SET_NAMES[n - 1]);
        CtlBtnSetCodedText(
            box, TextEncodeToBuffer(&text, INV_EQUIP_SET_TEXT_BOX, TEXT_PARAM_NUM1, n, TEXT_PARAM_END));
        // Box n belongs to preference INV_EQUIP_SET_PREF_FIRST + n - 1, so box 3 uses the first
        // one plus 2. InvEquipSetProc saves with the same formula, and the two must stay alike.
        CtlBtnSetChecked(box, PrefGetFlag(INV_EQUIP_SET_PREF_FIRST + n - 1));
    }
    FrameApplyForm(frame, u"Inventory-EquipSet");
}

}  // namespace

// The window keeps no object of its own: the checkboxes are its display and the preferences its
// storage. A checked or unchecked notification from children 1 to 4 is saved at once, without a
// confirming step; other notifications go to FrameDefProc.
uint32_t InvEquipSetProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            InvEquipSetCreate(hdr.frameId);
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify && notify->childCode >= 1 && notify->childCode <= 4 &&
                (notify->notifyId == CTL_BTN_NOTIFY_CHECKED ||
                 notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)) {
                PrefSetFlag(INV_EQUIP_SET_PREF_FIRST + notify->childCode - 1,
                            notify->notifyId == CTL_BTN_NOTIFY_CHECKED);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
