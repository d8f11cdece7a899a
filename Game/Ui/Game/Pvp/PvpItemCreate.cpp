// The PvP item creation window and its tab pages.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Account/AccountCli.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Game/Controls/GmCtlItem.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Pvp/PvpItem.h"
#include "Game/Ui/Game/Pvp/PvpItemInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

// Runs a window whose tabs hold one page each, with an item list, three upgrade lists and a colour
// picker. The window owns the agent and copies it into the pages, asks for the agent's equipment
// spec, and lets the pages preset themselves once both that spec and the account's unlocks are
// there, in whichever order they arrive. A choice in a page's list sets up its upgrade lists and
// is reported upward, where the window refreshes its equip option and Create button. Clicking
// Create reads the selection back from the child frames, plans the creation and either asks, stops
// or sends.
constexpr uint32_t s_pvpPageLists[PVP_ITEM_UPGRADE_LISTS] = {PVP_ITEM_PAGE_UPGRADE1, PVP_ITEM_PAGE_UPGRADE2,
                                                             PVP_ITEM_PAGE_UPGRADE3};
// Index i means the same list here, in s_pvpPageLists and in PvpItemSelection::upgrade, so the
// three orders must change together. An unlock row whose mask has 0x100000 belongs to index 1, the
// list PVP_ITEM_PAGE_UPGRADE2.
constexpr uint32_t s_pvpListMasks[PVP_ITEM_UPGRADE_LISTS] = {0x10000, 0x100000, 0x4000000};
// The notify id with which the confirm box reports consent; other ids from that box send nothing.
constexpr uint32_t PVP_CONFIRM_YES = 12;
constexpr uint32_t PVP_NOTICE_DONE = 11;

// Carries a plain number in a message's pointer argument. Nothing lies behind the pointer, so the
// receiver must unpack it with PvpCreateValue and not dereference it.
void* PvpCreateData(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}
// A null pointer unpacks to 0, so a missing argument and a sent 0 look the same to the callers.
uint32_t PvpCreateValue(const void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}
// Agent 0 yields inventory 0, which the callers test for as "no inventory".
uint32_t PvpCreateInventory(uint32_t agent) {
    return agent ? PvpItemAgentInventory(agent) : 0;
}
// A missing inventory, an empty slot and an item without data all end as type 46, so the result
// can go straight to PvpItemStartTab.
uint32_t PvpEquippedType(uint32_t inventory, uint32_t slot) {
    const uint32_t item = inventory ? PvpItemEquipped(inventory, slot) : 0;
    const ItemData* data = item ? ItemCliGetData(item) : nullptr;
    return data ? data->type : PVP_ITEM_TYPE_NONE;
}
// Destroys a box still open under the same code first, so a repeated click replaces it and
// FrameGetChild keeps finding a single child for that code. A noText of 0 leaves the second button
// without a text.
HFrame PvpMessageBox(HFrame parent, uint32_t style, uint32_t code, uint32_t textId, uint32_t yesText,
                     uint32_t noText) {
    if (const HFrame old = FrameGetChild(parent, code))
        FrameDestroy(old);
    const HFrame box = FrameCreate(parent, style, code, UiCtlDlgMsgProc, nullptr, nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    // One buffer per text, so encoding the next one cannot overwrite a string already handed to
    // the box.
    TArray<char16_t> text, yes, no;
    FrameSendMsg(box, 88, const_cast<char16_t*>(TextEncodeIdToBuffer(&text, textId)), nullptr);
    FrameSendMsg(box, 94, const_cast<char16_t*>(TextEncodeIdToBuffer(&yes, yesText)), nullptr);
    if (noText)
        FrameSendMsg(box, 92, const_cast<char16_t*>(TextEncodeIdToBuffer(&no, noText)), nullptr);
    return box;
}

// ---- A tab page ----

struct PvpPageParam {
    // The struct is a local of the window's loop over the tabs, so the page copies both values out
    // in OnCreate and keeps no pointer to it.
    uint32_t agent;
    uint32_t tab;
};

// Stores just its agent and tab. What the player has chosen lives in the child frames and is read
// back by Selection() on demand, so there is no second copy to keep in step.
class CPvpItemPage : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* param = static_cast<const PvpPageParam*>(createParam);
        m_agent = param ? param->agent : 0;
        // Clamps to the last tab, since the tab rules assert on a value above 7: a 9 becomes 7,
        // and a missing parameter gives tab 0.
        m_tab = param ? std::min(param->tab, PVP_ITEM_TABS - 1) : 0;
        TArray<char16_t> coded;
        const HFrame label =
            FrameCreate(m_frameId, 0x100, PVP_ITEM_PAGE_LABEL, CtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(label, TextEncodeIdToBuffer(&coded, 50506));
        // Kind 0 lists items, and the mask has all bits set; the upgrade lists below are kind 1
        // and differ from one another only in their mask.
        const PvpItemListCreateParam items = {m_agent, 0xFFFFFFFF, 0};
        const HFrame list = FrameCreate(m_frameId, 0, PVP_ITEM_PAGE_ITEMS, PvpItemListProc,
                                        const_cast<PvpItemListCreateParam*>(&items), nullptr);
        FrameSetSiblingLayer(list, 1);
        for (uint32_t i = 0; i < PVP_ITEM_UPGRADE_LISTS; ++i) {
            const PvpItemListCreateParam upgrades = {m_agent, s_pvpListMasks[i], 1};
            FrameCreate(m_frameId, 0, s_pvpPageLists[i], PvpItemListProc,
                        const_cast<PvpItemListCreateParam*>(&upgrades), nullptr);
        }
        const GmCtlColorPickCreateParam picker = {PvpItemColorTable(), 0, 0, PVP_ITEM_COLORS, 1, 0};
        FrameCreate(m_frameId, 0x100, PVP_ITEM_PAGE_PICKER, GmCtlColorPickProc,
                    const_cast<GmCtlColorPickCreateParam*>(&picker), nullptr);
        // Has to follow the picker's creation, because it shows or hides that child.
        UpdatePicker();
    }
    // Turns the children's notifications into two of the page's own. CHOSEN goes up for a colour
    // alone and carries the picker index, which the window copies to the other tabs; CHANGED goes
    // up for a handled choice of any kind and just says that the selection should be read again.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == PVP_ITEM_PAGE_PICKER && n->notifyId == GMCTL_COLOR_PICK_NOTIFY_PICKED) {
            FrameNotify(m_frameId, PVP_ITEM_NOTIFY_CHOSEN, n->data, nullptr);
            FrameNotify(m_frameId, PVP_ITEM_NOTIFY_CHANGED, nullptr, nullptr);
        } else if (n->childCode == PVP_ITEM_PAGE_ITEMS && n->notifyId == PVP_ITEM_NOTIFY_CHOSEN) {
            const uint32_t row = PvpCreateValue(n->data);
            const uint32_t p = PvpItemAgentGetProfession(m_agent);
            // Row 0 is the entry for the equipped item and is handled below; a row past the table
            // changes no list but is still reported as a change.
            if (row && row < ITEM_PVP_ITEM_COUNT) {
                if (p != PVP_ITEM_PROFESSION_ANY) {
                    const uint32_t type = PvpItemRow(row).type;
                    const uint32_t slot = ItemCliGetSlotForType(type);
                    // Slot 9 means the type has no equipment slot, and then the upgrade lists stay
                    // as they were. No ids are passed, so a list keeps its selection if it has one
                    // after being configured and otherwise falls back to row 0.
                    if (slot < PVP_ITEM_SLOT_NONE)
                        SetUpgradeLists({m_agent, m_tab, type, p, slot}, nullptr, 0);
                }
            } else if (row == 0) {
                // Going back to the equipped item takes its type and upgrades from the equipment
                // spec again. Preset() selects rows with a message that does not notify, so this
                // does not loop back into OnNotify.
                Preset();
            }
            FrameNotify(m_frameId, PVP_ITEM_NOTIFY_CHANGED, nullptr, nullptr);
        } else if ((n->childCode == PVP_ITEM_PAGE_UPGRADE1 || n->childCode == PVP_ITEM_PAGE_UPGRADE2 ||
                    n->childCode == PVP_ITEM_PAGE_UPGRADE3) &&
                   n->notifyId == PVP_ITEM_NOTIFY_CHOSEN) {
            FrameNotify(m_frameId, PVP_ITEM_NOTIFY_CHANGED, nullptr, nullptr);
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Layout(size->width, size->height);
    }

    // Changes the agent and the picker only. The lists keep the former agent's rows until the
    // window calls Preset(), which waits for the new agent's spec.
    void SetAgent(uint32_t agent) {
        m_agent = agent;
        UpdatePicker();
    }
    // The equipment entries of the agent's inventory preset the lists.
    void Preset() {
        const uint32_t slot = PvpItemTabSlot(m_tab);
        const uint32_t p = PvpItemAgentGetProfession(m_agent);
        // Without a known profession the lists cannot be filtered, so the page is left untouched.
        if (p == PVP_ITEM_PROFESSION_ANY)
            return;
        const PvpItemListConfig items = {m_agent, m_tab, PVP_ITEM_TYPE_NONE, p, slot};
        FrameSendMsg(Child(PVP_ITEM_PAGE_ITEMS), PVP_ITEM_LIST_MSG_CONFIGURE,
                     const_cast<PvpItemListConfig*>(&items), nullptr);
        const uint32_t inventory = PvpCreateInventory(m_agent);
        uint32_t count = 0;
        // As read here, an entry's words are the slot, the PvP item row (0 for none), the upgrade
        // count and then the upgrade ids.
        uint32_t entries[7][7] = {};
        if (inventory)
            ItemCliGetEquipSpec(inventory, &count, entries);
        const uint32_t* match = nullptr;
        // The first fitting entry wins. An entry without a PvP item fits by slot alone; one with a
        // row must also have a type this tab lists, which tells tabs apart where they share a
        // slot. The row is checked against the table size before PvpItemRow reads it.
        for (uint32_t i = 0; i < std::min(count, 7u) && !match; ++i) {
            const uint32_t* e = entries[i];
            if (e[0] == slot &&
                (e[1] == 0 || (e[1] < ITEM_PVP_ITEM_COUNT && PvpItemTypeInTab(m_tab, PvpItemRow(e[1]).type))))
                match = e;
        }
        // Without a matching entry the upgrade lists keep their state; the item list still gets
        // its selection below.
        if (match) {
            const uint32_t type = match[1] ? PvpItemRow(match[1]).type : PvpItemDefaultType(slot);
            // At most three ids are taken, whatever the entry claims: a count of 5 still reads
            // just words 3 to 5.
            SetUpgradeLists({m_agent, m_tab, type, p, slot}, match + 3, std::min(match[2], 3u));
        }
        const uint32_t item = inventory ? PvpItemEquipped(inventory, slot) : 0;
        const ItemData* data = item ? ItemCliGetData(item) : nullptr;
        // Both bits must be set. Flags of 0x10000000 alone leave 0x10000000 after the mask, which
        // is not 0x10000010, so such an item does not count as created.
        const bool created = data && (data->flags & PVP_ITEM_FLAGS_CREATED) == PVP_ITEM_FLAGS_CREATED;
        // A created item in the slot is shown as row 0, the equipped entry, and so is a slot
        // without a match. Otherwise the entry's own table row is selected.
        FrameSendMsg(Child(PVP_ITEM_PAGE_ITEMS), PVP_ITEM_LIST_MSG_SELECT,
                     PvpCreateData(match && !created ? match[1] : 0), nullptr);
    }
    // Asks the child frames for their current choice. A list answers -1 for no selection and 0 for
    // its first entry; both come out as 0, so callers cannot tell them apart.
    PvpItemSelection Selection() const {
        PvpItemSelection s = {};
        int32_t row = -1;
        FrameSendMsg(Child(PVP_ITEM_PAGE_ITEMS), PVP_ITEM_LIST_MSG_SELECTION, nullptr, &row);
        s.pvpItem = row > 0 ? uint32_t(row) : 0;
        for (uint32_t i = 0; i < PVP_ITEM_UPGRADE_LISTS; ++i) {
            const HFrame list = Child(s_pvpPageLists[i]);
            // A hidden list may still hold a selection from an earlier item type; skipping it
            // keeps that upgrade out of the request.
            if (!FrameIsShown(list))
                continue;
            int32_t upgrade = -1;
            FrameSendMsg(list, PVP_ITEM_LIST_MSG_SELECTION, nullptr, &upgrade);
            s.upgrade[i] = upgrade > 0 ? uint32_t(upgrade) : 0;
        }
        const HFrame picker = Child(PVP_ITEM_PAGE_PICKER);
        // A hidden picker, or one with nothing selected, leaves the colour value at 0.
        if (FrameIsShown(picker)) {
            const int32_t index = GmCtlColorPickGetSelected(picker);
            s.color = index >= 0 ? PvpItemColorValue(uint32_t(index)) : 0;
        }
        return s;
    }
    // The picker may report this selection back as if it were picked; the window drops that echo
    // because it comes from a page that is not shown.
    void SetColor(uint32_t index) {
        FrameSendMsg(Child(PVP_ITEM_PAGE_PICKER), GMCTL_COLOR_PICK_MSG_SELECT, PvpCreateData(index), nullptr);
    }

private:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void UpdatePicker() {
        const uint32_t p = PvpItemAgentGetProfession(m_agent);
        if (p == PVP_ITEM_PROFESSION_ANY)
            return;
        // The test for a nonzero agent keeps agent 0 from passing as the character when there is
        // no controlled agent. The relayout follows because the item list gives up height to a
        // visible picker.
        FrameShow(Child(PVP_ITEM_PAGE_PICKER),
                  PvpItemPickerShown(m_agent && m_agent == CharCliAgentGetControlled(), m_tab, p));
        FrameRelayout(m_frameId);
    }
    // Configures the three lists for one item type and hands each id to the list whose mask shares
    // a bit with the id's unlock row. ids may be null when count is 0.
    void SetUpgradeLists(const PvpItemListConfig& config, const uint32_t* ids, uint32_t count) {
        for (uint32_t i = 0; i < PVP_ITEM_UPGRADE_LISTS; ++i) {
            const HFrame list = Child(s_pvpPageLists[i]);
            // Shown again first, because an earlier item type without fitting upgrades may have
            // hidden the list further down, and nothing else brings it back.
            FrameShow(list, true);
            FrameSendMsg(list, PVP_ITEM_LIST_MSG_CONFIGURE, const_cast<PvpItemListConfig*>(&config), nullptr);
            bool chosen = false;
            // Skips empty ids and ids past the unlock table before the row is read, and stops at
            // the first one that fits this list.
            for (uint32_t k = 0; k < count && !chosen; ++k)
                if (ids[k] && ids[k] < ITEM_PVP_UNLOCK_COUNT &&
                    (PvpUnlockRow(ids[k]).mask & s_pvpListMasks[i])) {
                    FrameSendMsg(list, PVP_ITEM_LIST_MSG_SELECT, PvpCreateData(ids[k]), nullptr);
                    chosen = true;
                }
            // With no id for this list, a selection that survived the configuring is kept; just an
            // empty one is set to row 0.
            if (!chosen) {
                int32_t selection = -1;
                FrameSendMsg(list, PVP_ITEM_LIST_MSG_SELECTION, nullptr, &selection);
                if (selection < 0)
                    FrameSendMsg(list, PVP_ITEM_LIST_MSG_SELECT, PvpCreateData(0), nullptr);
            }
            // Asked after configuring, since the item type decides which rows remain. Hiding an
            // empty list also takes it out of Selection() and Layout().
            uint32_t has = 0;
            FrameSendMsg(list, PVP_ITEM_LIST_MSG_HAS_ENTRIES, nullptr, &has);
            if (!has)
                FrameShow(list, false);
        }
        FrameRelayout(m_frameId);
    }
    // Places two columns, with y counted from the lower edge. For 400 by 300 and a font height of
    // 20: h is 10, W 190, H 140, top 280, and the right column starts at 210, which leaves a gap
    // of 20 between the columns.
    void Layout(float width, float height) {
        const float h = FrameGetFontHeight(m_frameId) / 2;
        const float W = std::max(0.0f, width / 2 - h), H = std::max(0.0f, height / 2 - h);
        const HFrame label = Child(PVP_ITEM_PAGE_LABEL);
        const float lh = FrameMeasure(label, {width, 0}).y;
        FrameSetRect(label, {0, height - lh}, {W, lh});
        const float top = std::max(0.0f, height - 2 * h);
        // Collects the visible lists without gaps, so the arrangement depends on how many are
        // shown and not on which ones.
        uint32_t shown[PVP_ITEM_UPGRADE_LISTS];
        uint32_t n = 0;
        for (uint32_t code : s_pvpPageLists)
            if (FrameIsShown(Child(code)))
                shown[n++] = code;
        const HFrame picker = Child(PVP_ITEM_PAGE_PICKER);
        const bool withPicker = FrameIsShown(picker);
        const float ph = H / 10;
        if (withPicker)
            FrameSetRect(picker, {0, 0}, {W, ph});
        // With fewer than three upgrade lists the items get the whole left column, less the picker
        // and a gap: in the example 280 - 14 - 10 = 256, starting at y 24. A third list needs room
        // there, so the items then shrink to H.
        float itemsHeight = n == 3 ? H : top;
        if (withPicker && n != 3)
            itemsHeight = std::max(0.0f, top - ph - h);
        FrameSetRect(Child(PVP_ITEM_PAGE_ITEMS), {0, top - itemsHeight}, {W, itemsHeight});
        const float right = width - W;
        // A single list fills the right column; from two on the column is halved, the first list
        // above the second (y 140 and y 0 in the example).
        if (n == 1) {
            FrameSetRect(Child(shown[0]), {right, 0}, {W, top});
        } else if (n >= 2) {
            FrameSetRect(Child(shown[0]), {right, top - H}, {W, H});
            FrameSetRect(Child(shown[1]), {right, 0}, {W, H});
            if (n == 3)
                FrameSetRect(Child(shown[2]), {0, withPicker ? ph + h : 0}, {W, H});
        }
    }

    // The page's copy of the window's agent, 0 for none; it is replaced through SetAgent, while
    // m_tab stays as set on creation.
    uint32_t m_agent = 0;
    uint32_t m_tab = 0;
};

// Gives null for a missing frame or one without a page instance, so callers must test the result.
// The void pointer is first read as the base class CCtlInstance and then cast down to the page.
CPvpItemPage* PvpPage(HFrame page) {
    void* instance = page ? FrameGetClassInstance(page, PvpItemPageProc) : nullptr;
    return instance ? static_cast<CPvpItemPage*>(static_cast<CCtlInstance*>(instance)) : nullptr;
}

// ---- The window ----

class CPvpItemCreate : public CCtlInstance {
public:
    void OnCreate(void*) override {
        // Leaves the window without children; OnSize and the page lookups cope with that by
        // testing for them.
        if (!CharCliControlledSummaryBit())
            return;
        const HFrame roster =
            FrameCreate(m_frameId, 0x300, PVP_ITEM_CHILD_ROSTER, GmPosseRosterProc, nullptr, nullptr);
        FrameSetSiblingLayer(roster, 1);
        AgentId agent = 0;
        FrameSendMsg(roster, GM_POSSE_MSG_GET_SELECTED, nullptr, &agent);
        // The roster's selection wins; if it reports none, the controlled character is used.
        m_agent = agent ? agent : CharCliAgentGetControlled();
        RequestSpec();
        const HFrame tabs =
            FrameCreate(m_frameId, 0x100, PVP_ITEM_CHILD_TABS, UiCtlPageProc, nullptr, nullptr);
        // Each page is added under its tab number as code, which is what lets FrameGetChild(tabs,
        // tab) find it later.
        for (uint32_t tab = 0; tab < PVP_ITEM_TABS; ++tab) {
            TArray<char16_t> title;
            PvpPageParam param = {m_agent, tab};
            CtlPageAdd add = {TextEncodeIdToBuffer(&title, PvpItemTabText(tab)), 0, tab, PvpItemPageProc,
                              &param};
            FrameSendMsg(tabs, 86, &add, nullptr);
        }
        TArray<char16_t> coded;
        const HFrame create =
            FrameCreate(m_frameId, 0x40100, PVP_ITEM_CHILD_CREATE, UiCtlBtnProc, nullptr, nullptr);
        CtlBtnSetCodedText(create, TextEncodeIdToBuffer(&coded, 50505));
        // Stays disabled until both the unlocks and the equipment spec are ready.
        FrameEnable(create, false);
        const HFrame equip =
            FrameCreate(m_frameId, 0x10100, PVP_ITEM_CHILD_EQUIP, UiCtlBtnProc, nullptr, nullptr);
        FrameSetClassFlags(equip, UiCtlBtnProc, UI_CTL_BTN_STYLE_CHECK, 0);
        CtlBtnSetCodedText(equip, TextEncodeIdToBuffer(&coded, 50504));
        CtlBtnSetChecked(equip, true);
        FrameEnable(equip, m_agent == CharCliAgentGetControlled());
        const HFrame note = FrameCreate(m_frameId, 0x100, PVP_ITEM_CHILD_NOTE, CtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(note, TextEncodeIdToBuffer(&coded, 70165));
        // The note and the equip box share one place in the layout; UpdateEquipOption shows one
        // and hides the other.
        FrameShow(note, false);
        FrameRegisterMsg(m_frameId, UI_MSG_PVP_UNLOCKS_COMMITTED);
        FrameRegisterMsg(m_frameId, UI_MSG_ITEM_EQUIP_SPEC_READY);
        // The unlocks may have been loaded before the window opened, so it cannot rely on the
        // message alone. This comes after the tabs and the button exist, because UnlocksReady
        // presets the pages and enables the button.
        if (AccountCliPvpUnlocksLoaded())
            UnlocksReady();
        SelectStartTab();
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        switch (n->childCode) {
            case PVP_ITEM_CHILD_ROSTER:
                if (n->notifyId == GM_POSSE_NOTIFY_SELECTED)
                    SetAgent(PvpCreateValue(n->data));
                break;
            case PVP_ITEM_CHILD_CREATE:
                if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Create(false);
                break;
            case PVP_ITEM_CHILD_EQUIP:
                if (n->notifyId >= CTL_BTN_NOTIFY_CLICKED && n->notifyId <= CTL_BTN_NOTIFY_UNCHECKED)
                    UpdateButton();
                break;
            case PVP_ITEM_CHILD_TABS:
                OnTabsNotify(*n);
                break;
            case PVP_ITEM_CHILD_NOTICE:
                UpdateButton();
                break;
            // Consent runs the creation again from the start with confirmed set, so it uses what
            // is selected at that moment and not a stored plan.
            case PVP_ITEM_CHILD_CONFIRM:
                if (n->notifyId == PVP_CONFIRM_YES)
                    Create(true);
                break;
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        // Without the tabs there is nothing to arrange, as when OnCreate returned early.
        if (size->width <= 0 || size->height <= 0 || !Child(PVP_ITEM_CHILD_TABS))
            return;
        const float h = FrameGetFontHeight(m_frameId) / 2;
        const HFrame roster = Child(PVP_ITEM_CHILD_ROSTER);
        const float rh = std::min(size->height, FrameMeasure(roster, {size->width, size->height}).y);
        FrameSetRect(roster, {0, size->height - rh}, {size->width, rh});
        const HFrame create = Child(PVP_ITEM_CHILD_CREATE);
        const float bh = std::min(size->height, FrameMeasure(create, {120, 0}).y);
        FrameSetRect(create, {std::max(0.0f, size->width - 120), 0}, {std::min(120.0f, size->width), bh});
        const HFrame equip = Child(PVP_ITEM_CHILD_EQUIP);
        const HFrame shown = FrameIsShown(equip) ? equip : Child(PVP_ITEM_CHILD_NOTE);
        // The Create button takes 120 at the right edge and the equip box or note gets the rest:
        // at width 400 with h 10 it spans from 10 to 280, where the button begins.
        const float sw = std::max(0.0f, size->width - 120 - h);
        FrameSetRect(shown, {h, h}, {sw, std::max(0.0f, bh - h)});
        // The tabs fill what lies between the buttons below and the roster above. With height 500,
        // roster 60, h 10 and button height 30, top is 430 and the tabs are 400 high.
        const float top = std::max(0.0f, size->height - rh - h);
        FrameSetRect(Child(PVP_ITEM_CHILD_TABS), {0, bh}, {size->width, std::max(0.0f, top - bh)});
    }
    void OnMessage(uint32_t msgId, void* data) {
        if (msgId == UI_MSG_PVP_UNLOCKS_COMMITTED) {
            UnlocksReady();
        } else if (msgId == UI_MSG_ITEM_EQUIP_SPEC_READY) {
            const uint32_t inventory = data ? *static_cast<const uint32_t*>(data) : 0;
            // A spec for another inventory is ignored, such as a late answer for an agent no
            // longer selected. One that arrives before the unlocks can be passed over too, because
            // UnlocksReady checks for a ready spec itself.
            if (!m_unlocksReady || inventory != PvpCreateInventory(m_agent))
                return;
            ForEachPage([](CPvpItemPage* page) { page->Preset(); });
            FrameEnable(Child(PVP_ITEM_CHILD_CREATE), true);
            UpdateEquipOption();
        }
    }
    uint32_t Agent() const { return m_agent; }

private:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // Visits the pages that exist, in tab order, and skips tabs without one.
    template <class F>
    void ForEachPage(F f) {
        for (uint32_t tab = 0; tab < PVP_ITEM_TABS; ++tab)
            if (CPvpItemPage* page = PvpPage(FrameGetChild(Child(PVP_ITEM_CHILD_TABS), tab)))
                f(page);
    }
    uint32_t CurrentTab() const {
        // Starts at 0, so the first tab is assumed if the tab control writes no answer.
        uint32_t tab = 0;
        FrameSendMsg(Child(PVP_ITEM_CHILD_TABS), 89, nullptr, &tab);
        return std::min(tab, PVP_ITEM_TABS - 1);
    }
    CPvpItemPage* CurrentPage() const {
        return PvpPage(FrameGetChild(Child(PVP_ITEM_CHILD_TABS), CurrentTab()));
    }
    bool SpecReady() const {
        const uint32_t inventory = PvpCreateInventory(m_agent);
        return inventory && ItemCliIsEquipSpecReady(inventory);
    }
    void RequestSpec() {
        const uint32_t inventory = PvpCreateInventory(m_agent);
        if (inventory && ItemCliHasInventoryId(inventory))
            ItemCliRequestEquipSpec(inventory);
    }
    // Sets the flag before checking the spec: if the spec is still missing, OnMessage finds the
    // flag set when it arrives and finishes the work there.
    void UnlocksReady() {
        m_unlocksReady = true;
        if (!SpecReady())
            return;
        ForEachPage([](CPvpItemPage* page) { page->Preset(); });
        FrameEnable(Child(PVP_ITEM_CHILD_CREATE), true);
    }
    void UpdateButton() { FrameEnable(Child(PVP_ITEM_CHILD_CREATE), SpecReady() && m_unlocksReady); }
    void UpdateEquipOption() {
        const CPvpItemPage* page = CurrentPage();
        const PvpItemSelection s = page ? page->Selection() : PvpItemSelection{};
        // The box is offered just for the controlled character with a PvP item selected. A hero,
        // the equipped entry and a missing page all get the note instead.
        const bool box = m_agent == CharCliAgentGetControlled() && s.pvpItem != 0;
        FrameShow(Child(PVP_ITEM_CHILD_EQUIP), box);
        FrameShow(Child(PVP_ITEM_CHILD_NOTE), !box);
        FrameRelayout(m_frameId);
    }
    void SelectStartTab() {
        const uint32_t inventory = PvpCreateInventory(m_agent);
        FrameSendMsg(
            Child(PVP_ITEM_CHILD_TABS), 93,
            PvpCreateData(PvpItemStartTab(PvpEquippedType(inventory, 0), PvpEquippedType(inventory, 1))),
            nullptr);
    }
    // The agent must be stored first, since the spec request and the updates below read m_agent.
    // The lists are not refilled here; that happens when OnMessage hears that the new spec is
    // ready.
    void SetAgent(uint32_t agent) {
        m_agent = agent;
        RequestSpec();
        ForEachPage([agent](CPvpItemPage* page) { page->SetAgent(agent); });
        FrameEnable(Child(PVP_ITEM_CHILD_EQUIP), agent == CharCliAgentGetControlled());
        UpdateEquipOption();
        SelectStartTab();
        UpdateButton();
    }
    // Handles two kinds of notification: another tab was chosen, or a page sent one of its own,
    // which arrives wrapped with the page's code, its notify id and its data.
    void OnTabsNotify(const FrameNotifyData& n) {
        if (n.notifyId == CTL_PAGE_NOTIFY_CHOSEN) {
            UpdateEquipOption();
            UpdateButton();
            return;
        }
        if (n.notifyId != CTL_PAGE_NOTIFY_PAGE || !n.data)
            return;
        const auto* page = static_cast<const CtlPageNotify*>(n.data);
        if (page->notifyCode == PVP_ITEM_NOTIFY_CHOSEN) {
            // Only a colour picked on the page shown goes to the others; theirs are echoes.
            if (page->pageCode != CurrentTab())
                return;
            const uint32_t index = PvpCreateValue(page->data);
            // Passes the picked index to the other pages, so the colour stays the same when the
            // player changes tabs.
            for (uint32_t tab = 0; tab < PVP_ITEM_TABS; ++tab)
                if (tab != page->pageCode)
                    if (CPvpItemPage* other = PvpPage(FrameGetChild(Child(PVP_ITEM_CHILD_TABS), tab)))
                        other->SetColor(index);
        } else if (page->notifyCode == PVP_ITEM_NOTIFY_CHANGED) {
            UpdateEquipOption();
            UpdateButton();
        }
    }
    // The first click comes with confirmed false; a yes in the confirm box calls it again with
    // true. Each run reads the page, the equip box and the equipped item afresh.
    void Create(bool confirmed) {
        const CPvpItemPage* page = CurrentPage();
        const uint32_t inventory = PvpCreateInventory(m_agent);
        if (!page || !inventory || !ItemCliHasInventoryId(inventory))
            return;
        const uint32_t tab = CurrentTab();
        const PvpItemSelection s = page->Selection();
        const HFrame equip = Child(PVP_ITEM_CHILD_EQUIP);
        // A hidden box counts as equip mode, so a hero's item goes to the tab's slot even though
        // there is nothing to tick.
        const bool equipMode = !FrameIsShown(equip) || CtlBtnIsChecked(equip);
        const uint32_t item = PvpItemEquipped(inventory, PvpItemTabSlot(tab));
        const ItemData* data = item ? ItemCliGetData(item) : nullptr;
        const PvpItemCreatePlan plan =
            PvpItemPlanCreation(s, tab, equipMode, data != nullptr, data ? data->flags : 0, confirmed);
        if (plan.action == PVP_ITEM_CREATE_CONFIRM) {
            PvpMessageBox(m_frameId, 0x254030, PVP_ITEM_CHILD_CONFIRM, 55532, 50505, 26);
            return;
        }
        if (plan.action == PVP_ITEM_CREATE_NOTICE) {
            PvpMessageBox(m_frameId, 0x288030, PVP_ITEM_CHILD_NOTICE, 70164, 23, 0);
            return;
        }
        ItemCliPvpItemCreate(inventory, s.pvpItem, plan.count, plan.upgrades, s.color, plan.slot,
                             plan.equipValue);
        // Keeps a second click from sending the same request again. A new choice, another tab or
        // agent, or the next ready spec can enable the button again.
        FrameEnable(Child(PVP_ITEM_CHILD_CREATE), false);
    }

    uint32_t m_agent = 0;
    // Once set it stays set for the window's lifetime; changing the agent needs a new spec but no
    // new unlocks.
    bool m_unlocksReady = false;
};

}  // namespace

// Answers the page messages itself once an instance exists and passes everything else, including
// messages before creation, to the shared control handling.
uint32_t PvpItemPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.param && *hdr.param) {
        CPvpItemPage* page = UiCtlInstanceGet<CPvpItemPage>(hdr);
        switch (hdr.msgId) {
            case PVP_ITEM_PAGE_MSG_PRESET:
                page->Preset();
                return 0;
            case PVP_ITEM_PAGE_MSG_SELECTION:
                if (out)
                    *static_cast<PvpItemSelection*>(out) = page->Selection();
                return 0;
            case PVP_ITEM_PAGE_MSG_AGENT:
                page->SetAgent(PvpCreateValue(data));
                return 0;
            case PVP_ITEM_PAGE_MSG_COLOR:
                page->SetColor(PvpCreateValue(data));
                return 0;
        }
    }
    return UiCtlInstance<CPvpItemPage>(hdr, data, out);
}

uint32_t PvpItemCreateProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The two registered game messages need a live instance, so both the parameter pointer and
    // what it points to are tested first; otherwise they take the general path.
    if ((hdr.msgId == UI_MSG_PVP_UNLOCKS_COMMITTED || hdr.msgId == UI_MSG_ITEM_EQUIP_SPEC_READY) &&
        hdr.param && *hdr.param) {
        UiCtlInstanceGet<CPvpItemCreate>(hdr)->OnMessage(hdr.msgId, data);
        return 0;
    }
    return UiCtlInstance<CPvpItemCreate>(hdr, data, out);
}

// Gives 0 when the window is null or was left without tabs, so the result needs a test before use.
HFrame PvpItemCreateGetPage(HFrame window, uint32_t tab) {
    const HFrame tabs = window ? FrameGetChild(window, PVP_ITEM_CHILD_TABS) : 0;
    return tabs ? FrameGetChild(tabs, tab) : 0;
}

void PvpItemUiRegister() {
    GmViewSetDialogProc(GM_DLG_PVP_ITEM_CREATE, PvpItemCreateProc);
}
