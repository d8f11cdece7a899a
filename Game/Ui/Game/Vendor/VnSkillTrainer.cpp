// The skill trainer's page (the skills a trainer teaches, one learned at a time by answering the
// trainer's dialogue) and the customize page (an item of the player's customized for the
// trainer's fixed price).
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/Controls/GmCtlSkList.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnInt.h"
#include "Game/Ui/Game/Vendor/VnSkillPages.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

using namespace VnUi;

namespace {

constexpr TextId VN_LEARN_TEXT_ACCEPT = 1039;
constexpr TextId VN_LEARN_TEXT_COST = 1047;
constexpr TextId VN_LEARN_TEXT_HEADING_PAIR = 58900;
constexpr TextId VN_LEARN_TEXT_HEADING_ONE = 58901;
// A skill whose row has this bit is not marked as held when the page fills its list, even if the
// character knows it.
constexpr uint32_t VN_LEARN_ROW_NO_HELD = 0x10;
// This bit decides the direction of a link between skills. When it is clear, the linked skill may
// be shown in place of the row's own; when it is set, the row's own skill is shown and the linked
// one is requested.
constexpr uint32_t VN_LEARN_ROW_REQUEST_LINKED = 0x400000;
constexpr uint32_t VN_LEARN_MAP_FLAG_VARIANT = 0x40000;
constexpr uint32_t VN_LEARN_MAP_TYPE_VARIANT = 4;
constexpr uint32_t VN_LEARN_PREF_TYPE = 3;
constexpr uint32_t VN_LEARN_PLAYER_HALF_PRICE = 1u << 2;
constexpr uint32_t VN_LEARN_STAT_POINTS = 13;
constexpr uint32_t VN_LEARN_STAT_TOTAL = 14;
constexpr uint32_t VN_LEARN_COST_COLOR = 0xFFF0F0F0;
constexpr uint32_t VN_LEARN_SKILL_SIGNAL = 3;  // the skill message's id that names no skill
constexpr uint32_t VN_LEARN_TEXTML_COLOR = 94;

// What a server list names: ids outside the skill table are no skill this page can show.
bool VnSkillIdValid(uint32_t skill) {
    return skill && skill < SKILL_COUNT;
}

// The linked skill stands in for a skill whose row links one without marking itself the one to
// ask for.
uint32_t VnLearnShown(uint32_t skill) {
    // An id outside the table comes back unchanged, before ConstSkillGet could be asked for it.
    if (!VnSkillIdValid(skill) || !VnLearnSkillVariantMode())
        return skill;
    const ConstSkill* row = ConstSkillGet(skill);
    // A link of 0 or past the table counts as no link. In variant mode, a skill 100 that links 900
    // with the request bit clear is shown as 900, provided 900 lies inside the table.
    return row->relatedSkill < SKILL_COUNT && row->relatedSkill && !(row->flags & VN_LEARN_ROW_REQUEST_LINKED)
               ? row->relatedSkill
               : skill;
}

// ---- Skill trainer ----

struct VnLearnObj {
    HFrame frame;
    // The skill asked for and not yet answered, 0 when there is none. VnLearnAccept sets it; the
    // arrival of that skill or a vendor result for this service clears it. While it is set,
    // VnLearnCostUpdate keeps the accept button disabled.
    uint32_t transactionSkillId;
};

HFrame VnLearnList(const VnLearnObj* page) {
    return FrameGetChild(page->frame, VN_LEARN_CHILD_LIST);
}

// The record starts at zero, so a list that writes nothing reads as no selection.
SkillListEntryRecord VnLearnSelection(const VnLearnObj* page) {
    SkillListEntryRecord selection = {0, 0};
    FrameSendMsg(VnLearnList(page), GM_CTL_SK_LIST_MSG_GET_SELECTION, nullptr, &selection);
    return selection;
}

void VnLearnAdd(const VnLearnObj* page, uint32_t skill, uint32_t flags) {
    SkillListEntryRecord entry = {skill, flags};
    FrameSendMsg(VnLearnList(page), GM_CTL_SK_LIST_MSG_ADD, &entry, nullptr);
}

// Brings the accept button and the price line up to date in one go. It has to run after anything
// that alters the selection, the pending request, the player's gold or the skill points.
void VnLearnCostUpdate(const VnLearnObj* page) {
    const SkillListEntryRecord selection = VnLearnSelection(page);
    const uint32_t price = VnLearnSkillPrice();
    // Bit 0 of the flags bars learning. The held flag is 3 and contains it, the pair flag is 4 and
    // does not: 4 stays learnable, while 4 | 3 = 7 does not.
    const bool able = selection.skillId && !page->transactionSkillId && !(selection.flags & 1) &&
                      ItemCliGetGold() >= price && CharCliStatGet(VN_LEARN_STAT_POINTS) != 0;
    EnableChild(page->frame, VN_LEARN_CHILD_ACCEPT, able);
    TArray<char16_t> priceText, coded;
    // The 1 is the single skill point each skill costs. The returned answer is not needed, as the
    // button was already decided above with further conditions.
    VnAppendPriceText(&priceText, price, 1, true);
    TextEncodeToBuffer(&coded, VN_LEARN_TEXT_COST, TEXT_PARAM_CODED1, priceText.Ptr(), TEXT_PARAM_END);
    if (const HFrame cost = FrameGetChild(page->frame, VN_LEARN_CHILD_COST))
        CtlTextMlSetCodedText(cost, coded.Ptr());
}

// Names the character's professions in the list's caption. It reads them once while the page is
// created; a later change of professions closes the page instead of renewing the caption.
void VnLearnHeading(const VnLearnObj* page) {
    const AgentId me = CharCliAgentGetControlled();
    const uint32_t primary = CharCliAgentGetProfessionPrimary(me);
    uint32_t secondary = CharCliAgentGetProfessionSecondary(me);
    // Professions come from the server: one past the table has no name to show.
    if (primary >= CHAR_PROFESSIONS) {
        LogMsg(LOG_ERROR, "Skill trainer: profession %u has no name; no heading", primary);
        return;
    }
    // A secondary profession outside the table is treated as none, so the heading falls back to
    // the form with one name.
    if (secondary >= CHAR_PROFESSIONS)
        secondary = 0;
    TArray<char16_t> first, second, heading;
    TextEncodeIdToBuffer(&first, ConstCharGetProfessionName(primary));
    if (secondary) {
        TextEncodeIdToBuffer(&second, ConstCharGetProfessionName(secondary));
        TextEncodeToBuffer(&heading, VN_LEARN_TEXT_HEADING_PAIR, TEXT_PARAM_CODED1, first.Ptr(),
                           TEXT_PARAM_CODED2, second.Ptr(), TEXT_PARAM_END);
    } else {
        TextEncodeToBuffer(&heading, VN_LEARN_TEXT_HEADING_ONE, TEXT_PARAM_CODED1, first.Ptr(),
                           TEXT_PARAM_END);
    }
    FrameSendMsg(VnLearnList(page), GM_CTL_SK_LIST_MSG_CAPTION, heading.Ptr(), nullptr);
}

// Builds the page from the server's notice: first the children and their form, then the list's
// settings, then the rows, and last the price line and heading. The notice must be present and be
// for the skill service.
void VnLearnCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* record = static_cast<const CharVendorNotice*>(CreateParam(data));
    if (!record)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (record->type != VN_SERVICE_LEARN_SKILL)
        AssertFailed("createParam.service == CHAR_TRANSACTION_LEARN_SKILL", __FILE__, __LINE__);
    auto* page = GmCtlObjNew<VnLearnObj>(hdr, "!obj");
    *page = {hdr.frameId, 0};
    const HFrame self = hdr.frameId;
    MakeButton(self, 0x440000, VN_LEARN_CHILD_ACCEPT, VN_LEARN_TEXT_ACCEPT);
    MakeButton(self, 0x440000, VN_LEARN_CHILD_CANCEL, VN_TEXT_EXIT);
    const HFrame list = FrameCreate(self, 0, VN_LEARN_CHILD_LIST, GmCtlSkListProc, nullptr, u"ListStock");
    const HFrame cost = FrameCreate(self, 0, VN_LEARN_CHILD_COST, CtlTextMlProc, nullptr, u"TxtCost");
    FrameSendMsg(cost, VN_LEARN_TEXTML_COLOR, AsData(VN_LEARN_COST_COLOR), nullptr);
    FrameApplyForm(self, u"VnLearnSkill");
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_REFRESH, AsData(uint32_t(-3)), nullptr);
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_AGENT, AsData(CharCliAgentGetControlled()), nullptr);
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_PREF_TYPE, AsData(VN_LEARN_PREF_TYPE), nullptr);
    // The count is in pairs, not words: a count of 3 reads values[0] to values[5], each skill
    // followed by its flag word. A notice without values gives an empty list.
    const uint32_t pairs = record->values ? record->count : 0;
    for (uint32_t i = 0; i < pairs; ++i) {
        const uint32_t skill = record->values[2 * i];
        if (!VnSkillIdValid(skill)) {
            LogMsg(LOG_ERROR, "Skill trainer: skill %u names no skill; not listed", skill);
            continue;
        }
        uint32_t flags = record->values[2 * i + 1] ? VN_LEARN_FLAG_PAIR : 0;
        // The known-skill test uses the id the server sent, while the row is added under the id
        // VnLearnShown returns. The two flags combine, so a held skill with the pair flag carries
        // 7.
        if (!(ConstSkillGet(skill)->flags & VN_LEARN_ROW_NO_HELD) && CharCliKnownSkillGetCopies(skill))
            flags |= VN_LEARN_FLAG_HELD;
        VnLearnAdd(page, VnLearnShown(skill), flags);
    }
    VnLearnCostUpdate(page);
    VnLearnHeading(page);
    // These are the messages VnLearnGameMsg has cases for. A new one needs both a registration
    // here and a case there.
    for (const uint32_t msg : {UI_MSG_PROFESSIONS_SET, UI_MSG_KNOWN_SKILL_ADDED, UI_MSG_STAT_CHANGED,
                               UI_MSG_VENDOR_RESULT, UI_MSG_ITEM_GOLD_CHANGED})
        FrameRegisterMsg(self, msg);
}

// Only one request may be open at a time, and a row must be selected. VnLearnCostUpdate disables
// the button in both cases, so the asserts check that rule.
void VnLearnAccept(VnLearnObj* page) {
    if (page->transactionSkillId)
        AssertFailed("!m_transactionSkillId", __FILE__, __LINE__);
    const SkillListEntryRecord selection = VnLearnSelection(page);
    if (!selection.skillId)
        AssertFailed("selection.skillId", __FILE__, __LINE__);
    // The list holds valid ids only; a copy's code keeps the skill in its low 16 bits.
    uint32_t skill = selection.skillId & 0xFFFF;
    const ConstSkill* row = ConstSkillGet(skill);
    // The test needs the plain id, so it comes after the mask. From here on, skill is the id to
    // request, which may differ from the one in the selected row.
    if (row->relatedSkill && row->relatedSkill < SKILL_COUNT && (row->flags & VN_LEARN_ROW_REQUEST_LINKED))
        skill = row->relatedSkill;
    // The request is a dialogue answer with the skill in the low bits: skill 0x123 is sent as
    // 0xA000123.
    CharCliDialogSend(VN_LEARN_DIALOG | skill);
    // The requested id is kept, not the row's, because VnLearnGained compares it with the id in
    // the known-skill message.
    page->transactionSkillId = skill;
    // The button is disabled directly, since no cost update runs here. Later updates keep it off
    // while the request is open.
    EnableChild(page->frame, VN_LEARN_CHILD_ACCEPT, false);
}

// Does two separate jobs for a newly known skill: it marks the row as held if the skill is listed,
// whoever caused the gain, and it closes the page's own request if this is the skill asked for.
void VnLearnGained(VnLearnObj* page, uint32_t skill) {
    if (skill == VN_LEARN_SKILL_SIGNAL)
        return;
    if (VnSkillIdValid(skill)) {
        // Rows were added under their shown ids, so the lookup has to go through the same mapping.
        const uint32_t shown = VnLearnShown(skill);
        uint32_t listed = 0;
        FrameSendMsg(VnLearnList(page), GM_CTL_SK_LIST_MSG_COPY_COUNT, AsData(shown), &listed);
        // The row is removed and added again to change its flags, and comes back with the held
        // flag alone. A skill that is not listed is not added.
        if (listed) {
            FrameSendMsg(VnLearnList(page), GM_CTL_SK_LIST_MSG_REMOVE, AsData(shown), nullptr);
            VnLearnAdd(page, shown, VN_LEARN_FLAG_HELD);
        }
    }
    // The check for zero matters: an idle page holds 0 as its transaction, and a message with id 0
    // would otherwise match it.
    if (skill && skill == page->transactionSkillId) {
        // Cleared before the cost update, which would otherwise still see an open request and
        // leave the button disabled.
        page->transactionSkillId = 0;
        VnPlaySound(VN_SOUND_BUY);  // the trainer shares the buying pages' sound
        VnLearnCostUpdate(page);
    }
}

// Returns 1 for a message it knows, even when nothing had to be done, and 0 for the rest, which
// the page's proc then passes to FrameDefProc.
uint32_t VnLearnGameMsg(VnLearnObj* page, uint32_t msgId, void* data) {
    // This view of data is valid only for messages that carry a pointer. The stat message carries
    // a plain value there, so its case reads data through Value and leaves words alone.
    const auto* words = static_cast<const uint32_t*>(data);
    switch (msgId) {
        case UI_MSG_KNOWN_SKILL_ADDED:
            if (words)
                VnLearnGained(page, words[0]);
            return 1;
        case UI_MSG_STAT_CHANGED:
            if (Value(data) == VN_LEARN_STAT_POINTS)
                VnLearnCostUpdate(page);
            return 1;
        case UI_MSG_ITEM_GOLD_CHANGED:
            VnLearnCostUpdate(page);
            return 1;
        case UI_MSG_VENDOR_RESULT: {
            // Results for other services are left alone, so they cannot close this page's open
            // request.
            if (!words || words[0] != VN_SERVICE_LEARN_SKILL)
                return 1;
            if (page->transactionSkillId) {
                page->transactionSkillId = 0;
                VnLearnCostUpdate(page);
            }
            // A refusal shows whether or not this page asked: the trainer may refuse on its own.
            bool shown = true;
            // The page tracks its request by skill id and has no bool to hand over, so a local one
            // set to true takes the place that the customize page fills with its pending field.
            VnTransactionReply(page->frame, msgId, data,
                               {VN_SERVICE_LEARN_SKILL, VN_LEARN_CHILD_ERROR, VN_SOUND_BUY}, &shown);
            return 1;
        }
        // An agent id of zero is ruled out before the comparison, so such a message never closes
        // the page, even if the controlled agent reads as zero too.
        case UI_MSG_PROFESSIONS_SET:
            // The list no longer fits a character whose professions changed.
            if (words && words[0] && words[0] == CharCliAgentGetControlled())
                FrameNotify(page->frame, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            return 1;
        default:
            return 0;
    }
}

// Clicks on the two buttons act at once; a new selection in the list only refreshes the button and
// the price line.
void VnLearnNotify(VnLearnObj* page, const FrameNotifyData& notify) {
    switch (notify.childCode) {
        case VN_LEARN_CHILD_ACCEPT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                VnLearnAccept(page);
            break;
        case VN_LEARN_CHILD_CANCEL:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(page->frame, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case VN_LEARN_CHILD_LIST:
            if (notify.notifyId == GM_CTL_SK_LIST_NOTIFY_SELECTION)
                VnLearnCostUpdate(page);
            break;
        default:
            break;
    }
}

// Accept and cancel at the bottom right, the price beside them, the list above.
void VnLearnLayout(HFrame frame, float width, float height) {
    const float button = 24, gap = 4, buttonW = 100;
    // At 360 x 460 the bottom row starts at 436: accept at x 156, cancel at 260, the price 152
    // wide from the left edge, and the list above is 432 high. The clamps to 0 keep a small page
    // from asking for negative sizes.
    const float row = height - button;
    if (const HFrame accept = FrameGetChild(frame, VN_LEARN_CHILD_ACCEPT))
        FrameSetRect(accept, {width - 2 * buttonW - gap, row}, {buttonW, button});
    if (const HFrame cancel = FrameGetChild(frame, VN_LEARN_CHILD_CANCEL))
        FrameSetRect(cancel, {width - buttonW, row}, {buttonW, button});
    if (const HFrame cost = FrameGetChild(frame, VN_LEARN_CHILD_COST))
        FrameSetRect(cost, {0, row}, {std::max(0.0f, width - 2 * buttonW - 2 * gap), button});
    if (const HFrame list = FrameGetChild(frame, VN_LEARN_CHILD_LIST))
        FrameSetRect(list, {0, 0}, {width, std::max(0.0f, row - gap)});
}

// ---- Customize ----

class CVnCustomizeItem : public CVnItem {
public:
    void Refresh(bool first) override;
    void UpdateAffordable(bool first);

    // Stays 0 until the page sends its price, and at 0 any amount of gold is enough.
    uint32_t m_price = 0;
    // The last answer worked out, kept so that an unchanged one is not announced again.
    uint32_t m_affordable = 0;
};

constexpr TextId VN_CUSTOMIZE_TEXT_CUSTOMIZE = 977;
constexpr TextId VN_CUSTOMIZE_TEXT_HELP = 978;
constexpr TextId VN_CUSTOMIZE_TEXT_CUSTOMIZED = 979;
constexpr uint32_t VN_CUSTOMIZE_ITEM_FLAG = 0x2000000;
constexpr uint32_t VN_CUSTOMIZE_COLOR_DONE = 0xFFA0A0A0;
constexpr uint32_t VN_CUSTOMIZE_COLOR_OPEN = 0xFFF0F0F0;

// Nameable is tested first, so the plain-item question is put only for items whose details have
// come.
bool VnCustomizeCan(uint32_t item) {
    return Nameable(item) && ItemCliIsPlainItem(item);
}

// The answer is 1 only with an item set, enough gold and an item that can be customized. List rows
// work it out too, but only the detail tells the page, whose button hangs on it.
void CVnCustomizeItem::UpdateAffordable(bool first) {
    const uint32_t affordable = m_itemId && ItemCliGetGold() >= m_price && VnCustomizeCan(m_itemId) ? 1 : 0;
    // The first call has to get past this test: the field starts at 0, so a first answer of 0
    // would look unchanged and the page would not hear of it.
    if (!first && affordable == m_affordable)
        return;
    m_affordable = affordable;
    if (FrameTestStyles(m_frameId, VN_ITEM_STYLE_DETAIL))
        FrameNotify(m_frameId, VN_CUSTOMIZE_NOTIFY_AFFORDABLE, AsData(affordable), nullptr);
}

// Runs the base refresh, then sets the name's colour and the mark by whether the item is
// customized, then judges the price again. The mark exists in list rows only, so the detail skips
// that step.
void CVnCustomizeItem::Refresh(bool first) {
    CVnItem::Refresh(first);
    const bool customized = Nameable(m_itemId) && ItemCliIsCustomized(m_itemId);
    if (const HFrame name = FrameGetChild(m_frameId, VN_ITEM_CHILD_NAME))
        FrameSendMsg(name, VN_LEARN_TEXTML_COLOR,
                     AsData(customized ? VN_CUSTOMIZE_COLOR_DONE : VN_CUSTOMIZE_COLOR_OPEN), nullptr);
    if (const HFrame mark = FrameGetChild(m_frameId, VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED)) {
        FrameShow(mark, customized);
        if (customized)
            CtlTextSetCodedText(mark, TextEncodeId(VN_CUSTOMIZE_TEXT_CUSTOMIZED));
    }
    UpdateAffordable(first);
}

// The slot is read as the base type and then cast down, in two steps, because that is the type
// stored there. It is correct only for frames that VnCustomizeItemProc created.
CVnCustomizeItem* VnCustomizeItemOf(const FrameMsgHdr& hdr) {
    if (!*hdr.param)
        AssertFailed("*hdr.param", __FILE__, __LINE__);
    return static_cast<CVnCustomizeItem*>(static_cast<CVnItem*>(*hdr.param));
}

struct VnCustomizeObj {
    HFrame frame;
    // Set when a request goes out and handed by address to VnTransactionReply when an answer
    // comes.
    bool pending;
    // Taken once from the vendor's notice and used for the detail's price as well as for the
    // request.
    uint32_t price;
    // 0 when nothing is selected; the detail is hidden then and the customize button disabled.
    uint32_t selectedItemId;
};

// Takes the fixed price from the notice's third value and builds the page with nothing selected.
// The notice must be present and be for the customize service.
void VnCustomizeCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* record = static_cast<const CharVendorNotice*>(CreateParam(data));
    if (!record)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (record->type != VN_SERVICE_CUSTOMIZE)
        AssertFailed("createParam.service == CHAR_TRANSACTION_CUSTOMIZE", __FILE__, __LINE__);
    auto* page = GmCtlObjNew<VnCustomizeObj>(hdr, "!*hdr.param");
    *page = {hdr.frameId, false, record->third, 0};
    const HFrame self = hdr.frameId;
    FrameRegisterMsg(self, UI_MSG_VENDOR_RESULT);
    FrameRegisterMsg(self, UI_MSG_VENDOR_KIND);
    MakeButton(self, 0x40000, VN_CUSTOMIZE_CHILD_EXIT, VN_TEXT_EXIT);
    MakeButton(self, 0x40002, VN_CUSTOMIZE_CHILD_CUSTOMIZE, VN_CUSTOMIZE_TEXT_CUSTOMIZE);
    // The button starts disabled and is enabled once the detail reports that its item can be paid
    // for and customized.
    EnableChild(self, VN_CUSTOMIZE_CHILD_CUSTOMIZE, false);
    const HFrame detail =
        FrameCreate(self, 0x1001, VN_CUSTOMIZE_CHILD_DETAIL, VnCustomizeItemProc, nullptr, u"ItemDetail");
    FrameShow(detail, false);
    // The browser's rows run the same item proc as the detail. The detail style tells them apart,
    // and the filter decides which items get a row.
    VnPlayerInventoryParam browser = {VN_BAG_SELECT_STYLE_EQUIPPED, VnCustomizeFilter, 0,
                                      VnCustomizeItemProc};
    FrameCreate(self, 0, VN_CUSTOMIZE_CHILD_INVENTORY, VnPlayerInventoryProc, &browser, u"PlayerInventory");
    MakeText(self, 0x40000, VN_CUSTOMIZE_CHILD_HELP, VN_CUSTOMIZE_TEXT_HELP);
    FrameApplyForm(self, u"VnCustomize");
}

// Sends one item at the page's fixed price. It relies on the button being disabled without a
// selection, and asserts otherwise.
void VnCustomizeClick(VnCustomizeObj* page) {
    const uint32_t item = page->selectedItemId;
    if (!item)
        AssertFailed("m_selectedItemId", __FILE__, __LINE__);
    CharCliVendorTransact(VN_SERVICE_CUSTOMIZE, page->price, 1, &item, nullptr, 0, 0, nullptr, nullptr);
    // Disabled at once, so a second click cannot send the same request again before the reply.
    EnableChild(page->frame, VN_CUSTOMIZE_CHILD_CUSTOMIZE, false);
    page->pending = true;
}

// A null pointer and a pointer to 0 both mean that the selection is gone. The two paths are
// opposites: one fills and shows the detail, the other empties and hides it.
void VnCustomizeSelected(VnCustomizeObj* page, const uint32_t* info) {
    const HFrame self = page->frame;
    const HFrame detail = FrameGetChild(self, VN_CUSTOMIZE_CHILD_DETAIL);
    if (info && *info) {
        page->selectedItemId = *info;
        VnItemSetItem(detail, *info);
        // The price follows the item and makes the detail judge it again. A fresh detail holds
        // price 0, so with 50 gold and a price of 100 the item alone would pass; this message
        // corrects the answer to 0.
        FrameSendMsg(detail, VN_CUSTOMIZE_ITEM_MSG_PRICE, AsData(page->price), nullptr);
        FrameShow(detail, true);
        FrameRelayout(self);
        return;
    }
    VnItemClear(detail);
    page->selectedItemId = 0;
    FrameShow(detail, false);
    // Disabled here directly, so the button does not depend on a report from the emptied detail.
    EnableChild(self, VN_CUSTOMIZE_CHILD_CUSTOMIZE, false);
}

void VnCustomizeNotify(VnCustomizeObj* page, const FrameNotifyData& notify) {
    switch (notify.childCode) {
        case VN_CUSTOMIZE_CHILD_EXIT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(page->frame, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case VN_CUSTOMIZE_CHILD_CUSTOMIZE:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                VnCustomizeClick(page);
            break;
        case VN_CUSTOMIZE_CHILD_DETAIL:
            if (notify.notifyId == VN_CUSTOMIZE_NOTIFY_AFFORDABLE)
                EnableChild(page->frame, VN_CUSTOMIZE_CHILD_CUSTOMIZE, Value(notify.data) != 0);
            break;
        // The two notifications use data differently: the selection passes a pointer to the item
        // id, the activation passes the id itself in place of the pointer.
        case VN_CUSTOMIZE_CHILD_INVENTORY:
            if (notify.notifyId == VN_INV_NOTIFY_SELECTED) {
                VnCustomizeSelected(page, static_cast<const uint32_t*>(notify.data));
            } else if (notify.notifyId == VN_INV_NOTIFY_ACTIVATE && page->selectedItemId &&
                       Value(notify.data) == page->selectedItemId) {
                // Activating the selected item goes through the button, so it obeys the same
                // enabled state as a click and reaches VnCustomizeClick by the same path.
                const HFrame button = FrameGetChild(page->frame, VN_CUSTOMIZE_CHILD_CUSTOMIZE);
                if (button && FrameIsEnabled(button))
                    CtlBtnClick(button);
            }
            break;
        default:
            break;
    }
}

void VnCustomizeLayout(HFrame frame, float width, float height) {
    // At 360 x 460 the buttons stand at x 156 and 260 in the top row, the detail runs from 28 to
    // 148, the browser starts at 152 with a height of 284, and the help line sits at 440.
    const float button = 24, gap = 4, line = 20, detailH = 120;
    if (const HFrame customize = FrameGetChild(frame, VN_CUSTOMIZE_CHILD_CUSTOMIZE))
        FrameSetRect(customize, {width - 100, 0}, {100, button});
    if (const HFrame exit = FrameGetChild(frame, VN_CUSTOMIZE_CHILD_EXIT))
        FrameSetRect(exit, {width - 204, 0}, {100, button});
    float y = button + gap;
    if (const HFrame detail = FrameGetChild(frame, VN_CUSTOMIZE_CHILD_DETAIL))
        FrameSetRect(detail, {0, y}, {width, detailH});
    y += detailH + gap;
    if (const HFrame help = FrameGetChild(frame, VN_CUSTOMIZE_CHILD_HELP))
        FrameSetRect(help, {0, height - line}, {width, line});
    if (const HFrame browser = FrameGetChild(frame, VN_CUSTOMIZE_CHILD_INVENTORY))
        FrameSetRect(browser, {0, y}, {width, std::max(0.0f, height - line - gap - y)});
}

// Shared by both pages: the width offered is kept but raised to at least 360, and the height is
// the caller's fixed one.
uint32_t VnMeasurePage(void* data, float height) {
    auto* msg = static_cast<FrameMeasureMsg*>(data);
    *msg->result = {std::max(msg->width, 360.0f), height};
    return 0;
}

}  // namespace

uint32_t VnLearnSkillPrice() {
    // A total of 20 with 3 points left gives 17 skills bought. With more points than the total, 5
    // - 7 wraps round to 4294967294.
    const uint32_t bought = CharCliStatGet(VN_LEARN_STAT_TOTAL) - CharCliStatGet(VN_LEARN_STAT_POINTS);
    const uint32_t half =
        (CharCliPlayerGetFlags(MissionCliGetPlayerId()) & VN_LEARN_PLAYER_HALF_PRICE) ? 1 : 0;
    return CharCliSkillGetPrice(bought, half);
}

bool VnLearnSkillVariantMode() {
    // Outside a map (a server may name a vendor before the map) no map kind applies.
    if (MissionCliGetMapId() >= MISSIONS)
        return false;
    // Either sign is enough, the map's flag or its type. Nothing is cached, so each call judges
    // the map the player is on at that moment.
    return (MissionCliGetMapFlags() & VN_LEARN_MAP_FLAG_VARIANT) ||
           MissionCliGetMapType() == VN_LEARN_MAP_TYPE_VARIANT;
}

// Routes frame messages to the page's helpers. Create and destroy still go on to FrameDefProc,
// while handled child notifications, sizing and measuring end here.
uint32_t VnLearnSkillPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnLearnCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnLearnObj>(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            // Only notifications from children are taken. One that names this frame itself, such
            // as the page's own close request, falls through to FrameDefProc.
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                VnLearnNotify(GmCtlObjOf<VnLearnObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnLearnLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE:
            return VnMeasurePage(data, 460);
        default:
            // The object is fetched only for ids in the game's message range, so other frame
            // messages reach FrameDefProc without touching it.
            if (hdr.msgId >= UI_MSG_FIRST && VnLearnGameMsg(GmCtlObjOf<VnLearnObj>(hdr), hdr.msgId, data))
                return 0;
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t VnCustomizeFilter(uint32_t itemId, uintptr_t) {
    // Items whose details have not come cannot be asked about yet: they show once they have.
    if (!Nameable(itemId))
        return 1;
    // The item's data is read only after the Nameable test has shown that its details are there.
    const ItemData* data = ItemCliGetData(itemId);
    if (!(data->flags & VN_CUSTOMIZE_ITEM_FLAG))
        return 1;
    // Customized items stay in the browser whether or not they count as plain, and
    // CVnCustomizeItem::Refresh greys and marks them.
    if (ItemCliIsCustomized(itemId))
        return 0;
    return ItemCliIsPlainItem(itemId) ? 0 : 1;
}

uint32_t VnCustomizePageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnCustomizeCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnCustomizeObj>(hdr);
            break;
        // Both messages go to the shared reply handler with the address of the page's own pending
        // field, so the handler works on the page's state and not on a copy.
        case UI_MSG_VENDOR_RESULT:
        case UI_MSG_VENDOR_KIND:
            VnTransactionReply(hdr.frameId, hdr.msgId, data,
                               {VN_SERVICE_CUSTOMIZE, VN_CUSTOMIZE_CHILD_ERROR, VN_SOUND_CUSTOMIZE},
                               &GmCtlObjOf<VnCustomizeObj>(hdr)->pending);
            return 0;
        case FRAME_MSG_NOTIFY:
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                VnCustomizeNotify(GmCtlObjOf<VnCustomizeObj>(hdr),
                                  *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnCustomizeLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE:
            return VnMeasurePage(data, 460);
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Serves both the detail and the browser's rows. It adds the price, the customized mark and the
// gold check, and leaves everything else to VnItemProc.
uint32_t VnCustomizeItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The derived object is made here and handed to VnItemCreate, so that the shared item
            // code works with this class's Refresh.
            auto* item = new (MemAlloc(sizeof(CVnCustomizeItem), 0, __FILE__, __LINE__)) CVnCustomizeItem;
            item->m_frameId = hdr.frameId;
            const uint32_t* itemId = static_cast<const uint32_t*>(CreateParam(data));
            VnItemCreate(hdr, nullptr, item);
            if (FrameTestStyles(hdr.frameId, VN_ITEM_STYLE_DETAIL)) {
                FrameCreate(hdr.frameId, 0x20000, VN_CUSTOMIZE_ITEM_CHILD_GOLD, GmGoldProc, nullptr, u"Gold");
                FrameApplyForm(hdr.frameId, u"VnCustomize-Item-Detail");
            } else {
                const HFrame mark = FrameCreate(hdr.frameId, 0x28000, VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED,
                                                CtlTextProc, nullptr, u"TxtCustomized");
                FrameSendMsg(mark, 91, AsData(2), nullptr);
                FrameShow(mark, false);
                FrameApplyForm(hdr.frameId, u"VnCustomize-Item");
            }
            FrameRegisterMsg(hdr.frameId, UI_MSG_ITEM_GOLD_CHANGED);
            // The item is set last, once the children exist, because Refresh looks them up to
            // colour the name and show the mark. Without an id the frame starts empty.
            if (itemId)
                VnItemSetItem(hdr.frameId, *itemId);
            // Creation ends in FrameDefProc and not in VnItemProc like the unhandled messages, as
            // VnItemCreate has already done the item's part above.
            return FrameDefProc(hdr, data, out);
        }
        case VN_CUSTOMIZE_ITEM_MSG_PRICE: {
            CVnCustomizeItem* item = VnCustomizeItemOf(hdr);
            item->m_price = Value(data);
            // Only the detail has a gold child; a row would just store the price.
            if (const HFrame gold = FrameGetChild(hdr.frameId, VN_CUSTOMIZE_ITEM_CHILD_GOLD))
                FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, AsData(item->m_price), nullptr);
            // The item comes before its price: the flag it was judged by must follow the price.
            item->UpdateAffordable(false);
            return 0;
        }
        case UI_MSG_ITEM_GOLD_CHANGED:
            // Gold can cross the price in either direction while the item stays selected, so the
            // answer is worked out again and the detail reports it only if it changed.
            VnCustomizeItemOf(hdr)->UpdateAffordable(false);
            return 0;
        default:
            break;
    }
    return VnItemProc(hdr, data, out);
}
