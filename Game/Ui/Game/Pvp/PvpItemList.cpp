// The PvP item and upgrade lists of the creation window's pages, and their entries.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Account/AccountCli.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/Pvp/PvpItem.h"
#include "Game/Ui/Game/Pvp/PvpItemInt.h"
#include "Game/Ui/UiArt.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>

namespace {

// Fills and runs the lists of PvP items (kind 0) and upgrades (kind 1), where each entry shows a
// picture, a name and a description. A configure message stores the agent, slot and filter values,
// then adds one entry for each row the filter yields, with the row as the entry's child code.
// Entries ask their list for the agent and report when their texts are decoded; once enough have
// reported, the list starts a timer that scrolls to the selection. Row 0 stands for no table row:
// the equipped item, or an empty upgrade list. The procs at the end turn frame messages into calls
// on the instances.
constexpr uint32_t PVP_COLOR_NAME = 0xFFFFEAB8;
constexpr uint32_t PVP_COLOR_TEXT = 0xFFF0F0F0;
constexpr uint32_t PVP_COLOR_UNMET = 0xFFACACAC;
constexpr uint32_t PVP_COLOR_GREY_NAME = 0xFFB4B4B4;
constexpr uint32_t PVP_COLOR_GREY_TEXT = 0xFFA0A0A0;
// Entries send these two up to the list, which answers them in OnNotify.
constexpr uint32_t PVP_ENTRY_NOTIFY_DECODED = 9;
constexpr uint32_t PVP_ENTRY_NOTIFY_AGENT = 10;
// The list sends these down to entries. A number has its meaning from the receiver: Configure
// sends 86 to the list page too, which is not an entry.
constexpr uint32_t PVP_ENTRY_MSG_ROW = 86;
constexpr uint32_t PVP_ENTRY_MSG_SELECTED = 87;
constexpr uint32_t PVP_ENTRY_MSG_REFRESH = 88;

// Carries a number in a pointer argument. A row of -1 travels as 0xFFFFFFFF, and PvpValue followed
// by a cast to int32_t gives -1 again.
void* PvpData(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}
uint32_t PvpValue(const void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}
// Reads message data as an array of 32-bit words, with 0 for null data. The index is not checked
// against a length, so the caller must know the message's layout.
uint32_t PvpWord(const void* data, uint32_t index) {
    return data ? static_cast<const uint32_t*>(data)[index] : 0;
}
uint32_t PvpInventory(uint32_t agent) {
    return agent ? PvpItemAgentInventory(agent) : 0;
}

// Whether the agent's attribute rank reaches the PvP item row's requirement.
bool PvpRequirementMet(uint32_t agent, uint32_t row) {
    uint32_t attribute = 0, rank = 0;
    // A row without an attribute requirement is met by any agent, even agent 0.
    if (!ItemCliGetPvpItemAttribute(row, &attribute, &rank))
        return true;
    // Agent 0, or an agent without attribute state, leaves the entry null, which counts as unmet.
    const CharAttribEntry* entry =
        agent && CharCliAttribHasState(agent) ? CharCliAttribGet(agent, attribute) : nullptr;
    // The rank is cast so that the comparison is signed; as unsigned, a negative value would pass
    // any requirement.
    return entry && entry->value >= int32_t(rank);
}

// ---- An entry ----

struct PvpEntryParam {
    // Used only while the entry is built. Afterwards the entry asks the list, so it follows the
    // list's current agent.
    uint32_t agent;
    uint32_t row;
    // Set only for entry 0 of an item list; entries made from table rows pass 0.
    uint32_t itemId;
    uint32_t slot;
};

// One entry of either list. The kind decides the picture, the lock, the source of the texts and
// which messages matter. The row stays fixed after Build, while the item id of entry 0 follows
// what is equipped.
class CPvpItemEntry : public CCtlInstance {
public:
    // Copies what it needs from the parameter, which lives on the caller's stack. Kind and row are
    // set first because Locked reads them, and the child frames must exist before Update writes
    // texts into them.
    void Build(const PvpEntryParam* param, uint32_t kind) {
        m_kind = kind;
        if (param) {
            m_row = param->row;
            m_itemId = param->itemId;
            m_slot = param->slot;
        }
        FrameCreate(m_frameId, 0x20300, PVP_ITEM_ENTRY_NAME, CtlTextProc, nullptr, nullptr);
        FrameCreate(m_frameId, 0x40300, PVP_ITEM_ENTRY_DESCRIPTION, CtlTextProc, nullptr, nullptr);
        m_unmet = kind == 0 ? (m_row && !PvpRequirementMet(param ? param->agent : 0, m_row)) : 1;
        GmCtlItemImageCreateParam image;
        // The last field tells how the id is to be read: 2 goes with an unlock row, 1 with a PvP
        // item row and 0 with an item id. An item id wins over the row.
        if (kind == 1)
            image = {Locked() ? 0x202u : 0x2u, 0, m_row, 2};
        else
            image = {0x2, 0, m_itemId ? m_itemId : m_row, m_itemId ? 0u : 1u};
        const HFrame picture =
            FrameCreate(m_frameId, 0, PVP_ITEM_ENTRY_IMAGE, GmCtlItemImageProc, &image, nullptr);
        FrameSetMouseFlags(picture, 0, ~0u);
        Update();
        FrameRegisterMsg(m_frameId, UI_MSG_PVP_UNLOCK_ADDED);
        // OnMessage handles the item messages for kind 0 alone, so upgrades do not register for
        // them.
        if (kind == 0) {
            FrameRegisterMsg(m_frameId, UI_MSG_ITEM_EQUIPPED);
            FrameRegisterMsg(m_frameId, UI_MSG_ITEM_REMOVED);
            FrameRegisterMsg(m_frameId, UI_MSG_ITEM_UNEQUIPPED);
        }
    }
    // Only layer 0x2 holds the highlight. Select and OnMouseOver invalidate just that layer, so a
    // change of selection or hover does not redraw the rest.
    void OnContent(void* data) override {
        const auto& p = *static_cast<const FrameContentParams*>(data);
        if (p.layers & 0x2)
            UiArtSetHighlight(m_frameId, p.clientRect, 1, m_selected, FrameGetMouseFocus() == m_frameId,
                              nullptr);
    }
    // Only button 0 counts. The row goes along as data, but the list takes the row from the
    // entry's child code, which is the same number.
    void OnMouseButton(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        if (!mouse || mouse->button != 0)
            return;
        FrameNotify(m_frameId, (mouse->flags & FRAME_MOUSE_EVENT_DOUBLE) ? 8 : PVP_ITEM_NOTIFY_CHOSEN,
                    PvpData(m_row), nullptr);
    }
    void OnMouseOver(void*) override { FrameInvalidateLayers(m_frameId, 0x2); }
    // The key is the child code SetText gave to the decoder. Keys 1 and 2 set bits 2 and 4, and
    // their sum 6 means both texts are ready.
    void OnTextDecoded(void* data) override {
        const auto* decoded = static_cast<const FrameTextDecoded*>(data);
        if (!decoded || decoded->key > 2)
            return;
        m_decoded |= 1u << decoded->key;
        if (m_decoded == 6) {
            // The mask becomes 7, so a text decoded again after a later Update can't bring it back
            // to 6 and report twice. The list counts reports, and a second one would make it
            // scroll too early.
            m_decoded |= 1;  // reported once
            FrameNotify(m_frameId, PVP_ENTRY_NOTIFY_DECODED, nullptr, nullptr);
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        if (size->width <= 0 || size->height <= 0)
            return;
        Layout(size->width, size->height);
    }
    // The height is the larger of the picture and both texts, plus half a font height that Layout
    // splits into a quarter above and a quarter below. With font height 16 and texts of 40, an
    // item entry gets max(64, 40) + 8 = 72, and its picture lies from 4 to 68.
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        const float h = FrameGetFontHeight(m_frameId);
        const Vec2 image = ImageSize();
        const float textWidth = std::max(0.0f, msg->width - image.x - h / 2);
        const float texts =
            FrameMeasure(FrameGetChild(m_frameId, PVP_ITEM_ENTRY_NAME), {textWidth, 0}).y +
            FrameMeasure(FrameGetChild(m_frameId, PVP_ITEM_ENTRY_DESCRIPTION), {textWidth, 0}).y;
        *msg->result = {msg->width, std::max(image.y, texts) + h / 2};
    }
    // A locked upgrade ignores selecting and deselecting alike.
    void Select(bool selected) {
        if (Locked())
            return;
        m_selected = selected;
        FrameInvalidateLayers(m_frameId, 0x2);
    }
    // Brings the picture's lock flag and the requirement up to date. Texts are set again only when
    // the requirement changed, which spares a new decode of every entry on each attribute change.
    void Refresh() {
        FrameSendMsg(FrameGetChild(m_frameId, PVP_ITEM_ENTRY_IMAGE), GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS,
                     PvpData(m_kind == 1 && Locked() ? 0x202 : 0x2), nullptr);
        if (m_kind != 0)
            return;
        // Stays 0 when no list answers, and then a row with a requirement counts as unmet.
        uint32_t agent = 0;
        FrameNotify(m_frameId, PVP_ENTRY_NOTIFY_AGENT, nullptr, &agent);
        const uint32_t unmet = m_row && !PvpRequirementMet(agent, m_row);
        if (unmet != m_unmet) {
            m_unmet = unmet;
            Update();
        }
    }
    // The item messages are read as words: 0 is the inventory, 1 the item and 2 the slot.
    void OnMessage(uint32_t msgId, void* data) {
        if (msgId == UI_MSG_PVP_UNLOCK_ADDED) {
            Update();
            Refresh();
        } else if (msgId == UI_MSG_ITEM_EQUIPPED && m_kind == 0 && m_row == 0) {
            uint32_t agent = 0;
            FrameNotify(m_frameId, PVP_ENTRY_NOTIFY_AGENT, nullptr, &agent);
            // Entry 0 mirrors one slot of one inventory, so items equipped by other agents or in
            // other slots are passed over.
            if (PvpWord(data, 0) != PvpInventory(agent) || PvpWord(data, 2) != m_slot)
                return;
            m_itemId = PvpWord(data, 1);
            const GmCtlItemImageItem item = {m_itemId, 0, 0};
            FrameSendMsg(FrameGetChild(m_frameId, PVP_ITEM_ENTRY_IMAGE), GM_CTL_ITEM_IMAGE_MSG_SET_ITEM,
                         const_cast<GmCtlItemImageItem*>(&item), nullptr);
            // The item id is stored before this call because Update takes the name and description
            // from it.
            Update();
            Refresh();
        } else if ((msgId == UI_MSG_ITEM_REMOVED || msgId == UI_MSG_ITEM_UNEQUIPPED) && m_kind == 0 &&
                   m_itemId && PvpWord(data, 1) == m_itemId) {
            const GmCtlItemImageItem none = {0, 0, 0};
            FrameSendMsg(FrameGetChild(m_frameId, PVP_ITEM_ENTRY_IMAGE), GM_CTL_ITEM_IMAGE_MSG_SET_ITEM,
                         const_cast<GmCtlItemImageItem*>(&none), nullptr);
        }
    }
    uint32_t Row() const { return m_row; }
    uint32_t Kind() const { return m_kind; }
    bool Unmet() const { return m_unmet != 0; }
    // Items and row 0 are never locked, so the placeholder of an empty upgrade list can still be
    // selected. The lock is asked for anew on each call and not cached.
    bool Locked() const { return m_kind == 1 && m_row && PvpItemUnlockIsLocked(m_row); }
    void SetItem(uint32_t itemId) { m_itemId = itemId; }

private:
    Vec2 ImageSize() const { return m_kind == 0 ? Vec2{52, 64} : Vec2{26, 32}; }
    // Works downwards from the top, with y growing upwards: the name first, then the description
    // below it. Width and gap must match those in OnMeasure, or the texts wrap to another height
    // than the one measured.
    void Layout(float width, float height) {
        const float h = FrameGetFontHeight(m_frameId);
        const Vec2 image = ImageSize();
        float top = height - h / 4;
        FrameSetRect(FrameGetChild(m_frameId, PVP_ITEM_ENTRY_IMAGE), {0, top - image.y}, image);
        const float x = image.x + h / 2;
        const float w = std::max(0.0f, width - x);
        for (uint32_t code : {PVP_ITEM_ENTRY_NAME, PVP_ITEM_ENTRY_DESCRIPTION}) {
            const HFrame text = FrameGetChild(m_frameId, code);
            const float th = FrameMeasure(text, {w, 0}).y;
            top -= th;
            FrameSetRect(text, {x, top}, {w, th});
        }
    }
    // Texts, colours, enabled state and the chapter tooltip.
    void Update() {
        const uint32_t maskB = MissionCliGetAccessMaskB();
        uint32_t chapter = 0;
        // Row 0 keeps chapter 0.
        if (m_row)
            chapter = m_kind == 1 ? PvpUnlockRow(m_row).chapter : PvpItemRow(m_row).chapter;
        // Tests the chapter's bit: with mask 5 (binary 101), chapters 0 and 2 are in and chapter 1
        // is out. The & 31 keeps the shift within 32 bits.
        const bool inMask = (maskB >> (chapter & 31)) & 1;
        uint32_t nameColor = PVP_COLOR_NAME;
        uint32_t textColor = PVP_COLOR_TEXT;
        bool enabled = true;
        // Upgrades need their chapter's bit even for chapter 0, whereas an item of chapter 0 is
        // exempt from the test below.
        if (m_kind == 1) {
            if ((m_row && Locked()) || !inMask) {
                nameColor = PVP_COLOR_GREY_NAME;
                textColor = PVP_COLOR_GREY_TEXT;
                enabled = false;
            }
        } else if (m_row && chapter && !inMask) {
            nameColor = PVP_COLOR_GREY_NAME;
            textColor = PVP_COLOR_GREY_TEXT;
            enabled = false;
        } else if (m_unmet) {
            // An unmet requirement only dims the description; the entry stays enabled and can be
            // chosen.
            textColor = PVP_COLOR_UNMET;
        }
        FrameEnable(m_frameId, enabled);
        if (m_row && !inMask && (m_kind == 1 || chapter)) {
            TArray<char16_t> chapterName, tip;
            TextEncodeIdToBuffer(&chapterName, ConstChapterGetName(chapter));
            TextEncodeToBuffer(&tip, 373, TEXT_PARAM_CODED1, chapterName.Ptr(), TEXT_PARAM_END);
            FrameSetTooltip(m_frameId, 0, UiTipTextProc, tip.Ptr(), (tip.Count() + 1) * sizeof(char16_t));
        }
        // An item id is preferred to the row, so entry 0 shows the equipped item's own name. An
        // entry with neither gets text 410 and an empty description.
        TArray<char16_t> name, description;
        if (m_kind == 1 && m_row)
            AccountCliPvpUnlockGetName(m_row, 0, &name, &description);
        else if (m_kind == 0 && m_itemId)
            ItemCliGetNameShort(m_itemId, 256, 1, &name, &description);
        else if (m_kind == 0 && m_row)
            ItemCliGetPvpItemName(m_row, 0, &name, &description);
        else
            TextEncodeIdToBuffer(&name, 410);
        SetText(PVP_ITEM_ENTRY_NAME, name, nameColor);
        SetText(PVP_ITEM_ENTRY_DESCRIPTION, description, textColor);
    }
    // Shows the coded text in the child and also asks for it to be decoded for this entry, so that
    // OnTextDecoded learns when it is ready. An empty or invalid text has its bit set at once,
    // since no decode will arrive for it and the entry would otherwise never report.
    void SetText(uint32_t code, const TArray<char16_t>& coded, uint32_t color) {
        const HFrame text = FrameGetChild(m_frameId, code);
        const bool has = coded.Count() && coded.Ptr()[0];
        // Owns the encoded empty text, so it must outlive the call that reads the pointer.
        TArray<char16_t> empty;
        // Text 1 is the empty text: an entry without a description shows nothing there.
        CtlTextSetCodedText(text, has ? coded.Ptr() : TextEncodeIdToBuffer(&empty, 1));
        FrameSendMsg(text, 90, PvpData(color), nullptr);
        if (has && TextValidateCoded(coded.Ptr()))
            FrameTextDecode(m_frameId, coded.Ptr(), code);
        else
            m_decoded |= 1u << code;
    }

    uint32_t m_unmet = 0;
    uint32_t m_row = 0;
    uint32_t m_itemId = 0;
    // Bit n is set once the text with child code n is ready; bit 0 is set once the entry has
    // reported.
    uint32_t m_decoded = 0;
    bool m_selected = false;
    uint32_t m_slot = PVP_ITEM_SLOT_NONE;
    uint32_t m_kind = 0;
};

// Gives the entry object behind a frame, or null for no frame or a frame of neither class. Both
// procs are tried because items and upgrades share one C++ class under two frame classes. The cast
// goes through CCtlInstance first, as a void pointer may only be cast back to the type it came
// from.
CPvpItemEntry* PvpEntry(HFrame entry) {
    if (!entry)
        return nullptr;
    for (FrameProc proc : {PvpItemListItemProc, PvpItemListUpgradeProc})
        if (void* instance = FrameGetClassInstance(entry, proc))
            return static_cast<CPvpItemEntry*>(static_cast<CCtlInstance*>(instance));
    return nullptr;
}

// The shared proc of both entry kinds. On creation the instance is made first, because Build needs
// its frame id.
uint32_t PvpEntryProc(const FrameMsgHdr& hdr, void* data, void* out, uint32_t kind) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const uint32_t result = UiCtlInstance<CPvpItemEntry>(hdr, data, out);
        UiCtlInstanceGet<CPvpItemEntry>(hdr)->Build(
            static_cast<const PvpEntryParam*>(UiCtlInstanceDetail::CreateParam(data)), kind);
        return result;
    }
    // The instance pointer is tested before use; without an instance, the message goes on to the
    // general handler.
    if (hdr.param && *hdr.param) {
        CPvpItemEntry* entry = UiCtlInstanceGet<CPvpItemEntry>(hdr);
        switch (hdr.msgId) {
            case PVP_ENTRY_MSG_ROW:
                if (out)
                    *static_cast<uint32_t*>(out) = entry->Row();
                return 0;
            case PVP_ENTRY_MSG_SELECTED:
                // Any non-null data means selected; null means deselected.
                entry->Select(data != nullptr);
                return 0;
            case PVP_ENTRY_MSG_REFRESH:
                entry->Refresh();
                return 0;
            case UI_MSG_PVP_UNLOCK_ADDED:
            case UI_MSG_ITEM_EQUIPPED:
            case UI_MSG_ITEM_REMOVED:
            case UI_MSG_ITEM_UNEQUIPPED:
                entry->OnMessage(hdr.msgId, data);
                return 0;
        }
    }
    return UiCtlInstance<CPvpItemEntry>(hdr, data, out);
}

// ---- The list ----

HFrame PvpListPage(HFrame list) {
    return CtlViewGetPage(FrameGetChild(list, PVP_ITEM_LIST_VIEW));
}

// Item entries: entry 0, then those whose requirement the agent meets, then the rest, by row.
int32_t PvpSortItems(HFrame a, HFrame b) {
    const CPvpItemEntry* ea = PvpEntry(a);
    const CPvpItemEntry* eb = PvpEntry(b);
    if (!ea || !eb)
        return 0;
    // Pairs compare by group first, then by row. Row 7 unmet gives (2, 7) and row 9 met gives (1,
    // 9), so 9 comes before 7.
    const auto key = [](const CPvpItemEntry* e) {
        return std::pair<uint32_t, uint32_t>{e->Row() == 0 ? 0u : (e->Unmet() ? 2u : 1u), e->Row()};
    };
    return key(ea) > key(eb) ? 1 : 0;
}

// Upgrade entries: unlocked ones (and entry 0) first, each group by the unlock's sort key.
int32_t PvpSortUpgrades(HFrame a, HFrame b) {
    const CPvpItemEntry* ea = PvpEntry(a);
    const CPvpItemEntry* eb = PvpEntry(b);
    if (!ea || !eb)
        return 0;
    // Entry 0 gets (0, 0), so no other entry can sort ahead of it.
    const auto key = [](const CPvpItemEntry* e) {
        return std::pair<uint32_t, uint32_t>{e->Locked() ? 1u : 0u,
                                             e->Row() ? PvpUnlockRow(e->Row()).sortKey : 0u};
    };
    return key(ea) > key(eb) ? 1 : 0;
}

// A message reaches CPvpItemList::OnMessage only if it is named here as well as registered in
// OnCreate, so a new one must be added in both places.
constexpr uint32_t s_pvpListMsgs[] = {UI_MSG_ATTRIB_CHANGED, UI_MSG_PVP_UNLOCK_ADDED, UI_MSG_ITEM_EQUIPPED,
                                      UI_MSG_ITEM_REMOVED, UI_MSG_ITEM_UNEQUIPPED};

// The list frame: a title above a scrolling view whose page holds the entries. Kind and mask are
// fixed at creation; Configure replaces the rest and refills the page.
class CPvpItemList : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* param = static_cast<const PvpItemListCreateParam*>(createParam);
        if (!param)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        m_agent = param->agent;
        m_mask = param->mask;
        m_kind = param->kind;
        const HFrame title = FrameCreate(m_frameId, 0, PVP_ITEM_LIST_TITLE, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(title, 8);
        const HFrame view =
            FrameCreate(m_frameId, 0x20000, PVP_ITEM_LIST_VIEW, CtlViewProc, nullptr, nullptr);
        CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
        // The compare function follows the kind, so the kind must be stored before this and the
        // page must already exist.
        FrameSendMsg(PvpListPage(m_frameId), 100,
                     reinterpret_cast<void*>(m_kind == 0 ? &PvpSortItems : &PvpSortUpgrades), nullptr);
        FrameRegisterMsg(m_frameId, UI_MSG_ATTRIB_CHANGED);
        FrameRegisterMsg(m_frameId, UI_MSG_PVP_UNLOCK_ADDED);
        if (m_kind == 0)
            for (uint32_t msg : {UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_REMOVED, UI_MSG_ITEM_UNEQUIPPED})
                FrameRegisterMsg(m_frameId, msg);
    }
    // An entry's notice arrives wrapped in the frame list's own, and the inner child code is the
    // entry's row. A click selects with notice, so the list's owner hears of it.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode != PVP_ITEM_LIST_VIEW || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->data)
            return;
        const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
        if (item->notifyId == PVP_ITEM_NOTIFY_CHOSEN) {
            Select(int32_t(item->childCode), true);
        } else if (item->notifyId == PVP_ENTRY_NOTIFY_DECODED) {
            ++m_reported;
            CheckScroll();
        } else if (item->notifyId == PVP_ENTRY_NOTIFY_AGENT && item->out) {
            *static_cast<uint32_t*>(item->out) = m_agent;
        }
    }
    // Lays out from the top: the title, a gap of one font height, then the view. With height 300,
    // title 20 and font height 16, the view gets 264; a hidden title leaves it all 300.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const HFrame title = FrameGetChild(m_frameId, PVP_ITEM_LIST_TITLE);
        const float h = FrameGetFontHeight(m_frameId);
        float top = size->height;
        if (FrameIsShown(title)) {
            const float th = FrameMeasure(title, {size->width, 0}).y;
            top -= th;
            FrameSetRect(title, {0, top}, {size->width, th});
            top -= h;
        }
        FrameSetRect(FrameGetChild(m_frameId, PVP_ITEM_LIST_VIEW), {0, 0},
                     {size->width, std::max(0.0f, top)});
        CheckScroll();
    }
    // Scrolls the selected entry into view. The selection is checked again because it may have
    // changed, or its entry gone, since the timer was set.
    void OnTimer(void*) override {
        Rect rect = {};
        const HFrame page = PvpListPage(m_frameId);
        if (m_selection < 0 || !CtlFrameListGetItemFrameId(page, uint32_t(m_selection)))
            return;
        CtlFrameListGetItemRect(page, uint32_t(m_selection), &rect);
        CtlViewScrollToRect(FrameGetChild(m_frameId, PVP_ITEM_LIST_VIEW),
                            {rect.x0, rect.y0, rect.x1, rect.y1});
    }
    void OnMessage(uint32_t msgId, void* data) {
        const HFrame page = PvpListPage(m_frameId);
        if (msgId == UI_MSG_ATTRIB_CHANGED && m_kind == 0) {
            // Entries refresh before the page gets its message, because the item order depends on
            // each entry's requirement state.
            ForEach([](HFrame entry) { FrameSendMsg(entry, PVP_ENTRY_MSG_REFRESH, nullptr, nullptr); });
            FrameSendMsg(page, 96, nullptr, nullptr);
        } else if (msgId == UI_MSG_PVP_UNLOCK_ADDED) {
            // No refresh is sent from here: entries register for this message themselves, and the
            // upgrade order reads the lock directly.
            FrameSendMsg(page, 96, nullptr, nullptr);
        } else if (m_kind == 0 && msgId != UI_MSG_ATTRIB_CHANGED) {
            (void)data;
            UpdateEquipped();
        }
    }

    // Refills the list for a new agent, slot, profession or type. The slot must be a real equip
    // slot and the profession a real one; the "none" and "any" values that the fields start with
    // are not accepted.
    void Configure(const PvpItemListConfig& c) {
        if (c.slot >= PVP_ITEM_SLOT_NONE)
            AssertFailed("msg.slot < ITEM_EQUIP_SLOTS", __FILE__, __LINE__);
        if (c.profession >= PVP_ITEM_PROFESSION_ANY)
            AssertFailed("msg.profession < CHAR_PROFESSIONS", __FILE__, __LINE__);
        // An unchanged request keeps entries, selection and scroll position. The item type is
        // compared only for upgrades.
        if (m_configured && c.slot == m_slot && c.profession == m_profession && c.agent == m_agent &&
            (m_kind == 0 || c.itemType == m_itemType))
            return;
        m_configured = true;
        m_agent = c.agent;
        m_tab = c.tab;
        m_itemType = c.itemType;
        m_profession = c.profession;
        m_slot = c.slot;
        const HFrame title = FrameGetChild(m_frameId, PVP_ITEM_LIST_TITLE);
        TArray<char16_t> coded;
        if (m_kind == 1) {
            const uint32_t t = GmItemGetUpgradeSlotTextId(m_itemType, m_mask);
            // Text 100298 marks a slot without a title of its own, so the title is hidden and
            // OnSize gives its space to the view.
            FrameShow(title, t != 100298);
            if (t != 100298)
                CtlTextSetCodedText(title, TextEncodeToBuffer(&coded, 54505, TEXT_PARAM_CODED1,
                                                              TextEncodeId(t), TEXT_PARAM_END));
        } else {
            CtlTextSetCodedText(title, TextEncodeIdToBuffer(&coded, 394));
        }
        // Counts restart before entries are added, so reports from the former entries do not count
        // for the new ones. The selection is dropped without a notice.
        m_toReport = 0;
        m_reported = 0;
        m_selection = -1;
        const HFrame page = PvpListPage(m_frameId);
        FrameSendMsg(page, 86, nullptr, nullptr);
        if (m_kind == 0) {
            const uint32_t inventory = PvpInventory(m_agent);
            // Entry 0 is always added for items; UpdateEquipped then decides whether it is shown.
            // The parameter is a local, which works because Build copies its fields during
            // creation.
            const PvpEntryParam zero = {m_agent, 0, inventory ? PvpItemEquipped(inventory, m_slot) : 0,
                                        m_slot};
            CtlFrameListAddItem(page, 0, 0, PvpItemListItemProc, const_cast<PvpEntryParam*>(&zero));
            UpdateEquipped();
        }
        Fill();
        // Upgrades get the placeholder entry only when Fill added nothing. It comes after the
        // count, so the number of awaited reports stays 0 and no scroll is started for it.
        if (m_kind == 1 && !FrameGetRelative(page, 1, 0)) {
            const PvpEntryParam none = {m_agent, 0, 0, m_slot};
            CtlFrameListAddItem(page, 0, 0, PvpItemListUpgradeProc, const_cast<PvpEntryParam*>(&none));
        }
        FrameRelayout(m_frameId);
    }
    // Selects a row (-1 none); a missing or hidden row selects the first shown entry instead.
    void Select(int32_t row, bool notify) {
        if (row == m_selection)
            return;
        const HFrame page = PvpListPage(m_frameId);
        if (m_selection >= 0)
            if (const HFrame old = CtlFrameListGetItemFrameId(page, uint32_t(m_selection)))
                FrameSendMsg(old, PVP_ENTRY_MSG_SELECTED, nullptr, nullptr);
        if (row >= 0) {
            HFrame entry = CtlFrameListGetItemFrameId(page, uint32_t(row));
            // When row 0 is asked for but hidden, and row 5 is the first shown, row 5 is selected
            // and reported. With no entry shown, the selection becomes -1.
            if (!entry || !FrameIsShown(entry)) {
                uint32_t code = 0;
                entry = CtlFrameListGetRelativeShownItem(page, CTL_FRAMELIST_FIRST, 0, &code);
                row = entry ? int32_t(code) : -1;
            }
            if (entry) {
                const CPvpItemEntry* e = PvpEntry(entry);
                if (e && e->Locked())
                    return;
                FrameSendMsg(entry, PVP_ENTRY_MSG_SELECTED, PvpData(1), nullptr);
            }
        }
        m_selection = row;
        // The notice carries the row really selected, which may differ from the one asked for.
        if (notify)
            FrameNotify(m_frameId, PVP_ITEM_NOTIFY_CHOSEN, PvpData(uint32_t(row)), nullptr);
    }
    int32_t Selection() const { return m_selection; }
    bool HasEntries() const { return FrameGetRelative(PvpListPage(m_frameId), 1, 0) != 0; }
    void Refresh() {
        ForEach([](HFrame entry) { FrameSendMsg(entry, PVP_ENTRY_MSG_REFRESH, nullptr, nullptr); });
    }

private:
    // Walks the page's children: relation 1 gives the first and 5 the next. The next one is looked
    // up after the call, so the function must not remove the entry it is given.
    template <class F>
    void ForEach(F f) {
        const HFrame page = PvpListPage(m_frameId);
        for (HFrame e = FrameGetRelative(page, 1, 0); e; e = FrameGetRelative(page, 5, e))
            f(e);
    }
    void Fill() {
        // The last field is true for the tabs from 3 up to PVP_ITEM_TABS when the agent is not the
        // controlled character.
        const PvpItemListFilter filter = {
            m_kind,
            m_mask,
            m_profession,
            m_slot,
            m_tab,
            m_itemType,
            MissionCliGetAccessMaskB(),
            m_kind == 0 && m_tab >= 3 && m_tab < PVP_ITEM_TABS && m_agent != CharCliAgentGetControlled()};
        uint32_t rows[ITEM_PVP_UNLOCK_COUNT];
        // The count is capped at the array's size, so the loop stays inside the array whatever
        // number is returned.
        const uint32_t count =
            std::min<uint32_t>(PvpItemListRows(filter, rows, ITEM_PVP_UNLOCK_COUNT), ITEM_PVP_UNLOCK_COUNT);
        const HFrame page = PvpListPage(m_frameId);
        for (uint32_t i = 0; i < count; ++i) {
            const PvpEntryParam param = {m_agent, rows[i], 0, m_slot};
            CtlFrameListAddItem(page, 0, rows[i], m_kind == 0 ? PvpItemListItemProc : PvpItemListUpgradeProc,
                                const_cast<PvpEntryParam*>(&param));
        }
        // Counts what is on the page, not the rows: 12 item rows and entry 0 make 13 reports to
        // wait for. Until this is set, CheckScroll does nothing, so reports made during the
        // filling can't start the timer early.
        uint32_t entries = 0;
        ForEach([&](HFrame) { ++entries; });
        m_toReport = entries;
    }
    // Entry 0 shows the slot's item when it is a PvP-created one, and a hero's armour slot.
    void UpdateEquipped() {
        if (m_kind != 0 || m_slot >= PVP_ITEM_SLOT_NONE)
            return;
        const HFrame page = PvpListPage(m_frameId);
        const HFrame zero = CtlFrameListGetItemFrameId(page, 0);
        if (!zero)
            return;
        const uint32_t inventory = PvpInventory(m_agent);
        const uint32_t itemId = inventory ? PvpItemEquipped(inventory, m_slot) : 0;
        const ItemData* data = itemId ? ItemCliGetData(itemId) : nullptr;
        // All bits of the mask must be set in the item's flags, not just one of them.
        const bool created = data && (data->flags & PVP_ITEM_FLAGS_CREATED) == PVP_ITEM_FLAGS_CREATED;
        const bool heroArmour = m_agent != CharCliAgentGetControlled() && m_tab >= 3;
        CtlFrameListShowItem(page, 0, (itemId && created) || heroArmour);
        // Select returns at once for the row already selected, so the selection is cleared first.
        // Row 0 is then chosen again with notice, or the first shown entry if entry 0 has just
        // been hidden.
        if (m_selection == 0) {
            m_selection = -1;
            Select(0, true);
        }
    }
    // Waits for the texts because entry heights, and so the scroll target, depend on them.
    // Clearing the awaited number makes the timer start once per fill.
    void CheckScroll() {
        if (m_toReport && m_reported >= m_toReport) {
            m_toReport = 0;
            FrameSetTimer(m_frameId, 0, PVP_ITEM_LIST_SCROLL_SECONDS);
        }
    }

    uint32_t m_agent = 0;
    uint32_t m_tab = PVP_ITEM_TAB_NONE;
    uint32_t m_mask = 0;
    uint32_t m_itemType = PVP_ITEM_TYPE_NONE;
    uint32_t m_toReport = 0;
    uint32_t m_profession = PVP_ITEM_PROFESSION_ANY;
    uint32_t m_reported = 0;
    // The selected row, or -1 for none; 0 is a valid selection, the entry without a table row.
    int32_t m_selection = -1;
    uint32_t m_kind = 0;
    uint32_t m_slot = PVP_ITEM_SLOT_NONE;
    // Makes the first Configure run in full whatever values it brings.
    bool m_configured = false;
};

}  // namespace

// Items and upgrades need separate procs: the kind comes from the proc, and PvpEntry finds an
// instance by it.
uint32_t PvpItemListItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return PvpEntryProc(hdr, data, out, 0);
}

uint32_t PvpItemListUpgradeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return PvpEntryProc(hdr, data, out, 1);
}

uint32_t PvpItemListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        // The base proc is set when the frame class is made, before there is any instance.
        static_cast<FrameClassCreateData*>(data)->baseProc = UiArtPanelProc;
        return 0;
    }
    if (hdr.param && *hdr.param) {
        CPvpItemList* list = UiCtlInstanceGet<CPvpItemList>(hdr);
        switch (hdr.msgId) {
            case PVP_ITEM_LIST_MSG_SELECTION:
                if (out)
                    *static_cast<int32_t*>(out) = list->Selection();
                return 0;
            case PVP_ITEM_LIST_MSG_HAS_ENTRIES:
                if (out)
                    *static_cast<uint32_t*>(out) = list->HasEntries();
                return 0;
            case PVP_ITEM_LIST_MSG_SELECT:
                // Selects without a notice, so the sender does not get its own request back. The
                // data holds a signed row, with -1 to clear the selection.
                list->Select(int32_t(PvpValue(data)), false);
                return 0;
            case PVP_ITEM_LIST_MSG_CONFIGURE:
                if (data)
                    list->Configure(*static_cast<const PvpItemListConfig*>(data));
                return 0;
            case PVP_ITEM_LIST_MSG_REFRESH:
                list->Refresh();
                return 0;
        }
        for (uint32_t msg : s_pvpListMsgs)
            if (hdr.msgId == msg) {
                list->OnMessage(msg, data);
                return 0;
            }
    }
    return UiCtlInstance<CPvpItemList>(hdr, data, out);
}

// Returns the number of matching entries even when it exceeds max, and writes only the first max
// rows, in page order. With 5 entries and max 3 it writes 3 and returns 5, so a call with max 0
// just counts and rows may be null.
uint32_t PvpItemListGetRows(HFrame list, uint32_t* rows, uint32_t max, bool shownOnly) {
    const HFrame page = list ? PvpListPage(list) : 0;
    uint32_t n = 0;
    for (HFrame e = page ? FrameGetRelative(page, 1, 0) : 0; e; e = FrameGetRelative(page, 5, e)) {
        if (shownOnly && !FrameIsShown(e))
            continue;
        if (n < max)
            rows[n] = FrameGetChildCode(e);
        ++n;
    }
    return n;
}

// Finds an entry by row whether or not it is shown; callers that need a visible one must test for
// that.
HFrame PvpItemListGetEntry(HFrame list, uint32_t row) {
    return list ? CtlFrameListGetItemFrameId(PvpListPage(list), row) : 0;
}
