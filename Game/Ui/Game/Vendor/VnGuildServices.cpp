// The guild registrar's two pages: founding a guild by its name and tag for the registration price,
// and buying services for the own guild from the list the registrar offers, each at its fixed
// price. One transaction at a time on each page.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemName.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnGuild.h"
#include "Game/Ui/Game/Vendor/VnInt.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiNameCreator.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>

using namespace VnUi;

namespace {

// Drives two vendor pages: a list of guild services to buy and a form that founds a guild. On the
// first, the list's selection goes into the page object, which feeds the detail panel and the Add
// button; a purchase is held as pending until the reply marks it owned or opens an error dialog.
// The second shows either the form or a plain text, depending on whether the player has a guild.
// List rows and the detail panel are one control, told apart by a style, and share one icon list.
constexpr TextId VN_GUILD_NO_TEXT = 100298;
constexpr TextId VN_GUILD_TEXT_OWNED = 981;
constexpr TextId VN_GUILD_TEXT_ADD = 982;
constexpr TextId VN_GUILD_TEXT_SHORT = 983;
constexpr TextId VN_GUILD_TEXT_ALREADY = 984;
constexpr TextId VN_GUILD_TEXT_HELP = 985;
constexpr TextId VN_GUILD_TEXT_BOUGHT = 1834;
constexpr TextId VN_GUILD_TEXT_REGISTER = 35;
constexpr TextId VN_GUILD_TEXT_NAME_LABEL = 1025;
constexpr TextId VN_GUILD_TEXT_TAG_LABEL = 1026;
constexpr TextId VN_GUILD_TEXT_GUILDED = 1032;
constexpr uint32_t VN_GUILD_CHAT_CHANNEL = 10;
// The one failure whose text is given a parameter: the guild name that was tried, filled in by
// VnGuildRegFailed.
constexpr uint32_t VN_GUILD_ERROR_NAME_TAKEN = 14;
// Colour of an entry's name after it loses the selection; a selected one gets VN_COLOR_TEXT.
constexpr uint32_t VN_GUILD_COLOR_ROW = 0xFFF0F0F0;
constexpr uint32_t VN_GUILD_BUTTON_STYLE = 0x40100;
constexpr float VN_GUILD_BUTTON_H = 24;
constexpr float VN_GUILD_BUTTON_W = 120;
constexpr float VN_GUILD_GAP = 4;

// The icons of all service entries, cut once from one art.
HFrameImageList s_vnGuildIcons = nullptr;
constexpr uint32_t VN_GUILD_ICON_ART = 175137;  // file-name words 0xAF20 0x0102

struct VnGuildServiceRow {
    TextId name;
    TextId description;
    // Index into s_vnGuildIcons, or -1 for none. It does not follow the row number: row 12 uses
    // image 13, while rows 13 and 14 use images 11 and 12.
    int32_t icon;
};
// Indexed by service number, which is also the service's bit in the offered and owned masks and
// its item code in the list. Rows therefore cannot be reordered.
constexpr VnGuildServiceRow VN_GUILD_SERVICE_ROWS[VN_GUILD_SERVICES] = {
    {VN_GUILD_NO_TEXT, VN_GUILD_NO_TEXT, -1},
    {986, 987, 0},
    {988, 989, 1},
    {990, 991, 2},
    {992, 993, 3},
    {994, 995, 4},
    {996, 997, 5},
    {998, 999, 6},
    {1000, 1001, 7},
    {1002, 1003, 8},
    {1004, 1005, 9},
    {1006, 1007, 10},
    {79112, 79113, 13},
    {79114, 79115, 11},
    {79116, 79117, 12},
};

// The service's name as a text parameter: a nested coded text, or an empty literal for the
// service without one.
const char16_t* VnGuildServiceName(TArray<char16_t>* buffer, uint32_t service) {
    const TextId name = VnGuildServiceGetInfo(service).name;
    // Null leaves it to the caller to put in the empty literal.
    if (name == VN_GUILD_NO_TEXT)
        return nullptr;
    return TextEncodeIdToBuffer(buffer, name);
}

// Encodes a text whose first parameter is the service's name. A nested coded text and a literal
// are different parameter kinds, hence the two calls.
const char16_t* VnGuildEncodeWithName(TArray<char16_t>* out, TextId text, uint32_t service) {
    // Stays alive until the outer text has been encoded, since that call reads the nested name.
    TArray<char16_t> name;
    if (const char16_t* coded = VnGuildServiceName(&name, service))
        return TextEncodeToBuffer(out, text, TEXT_PARAM_CODED1, coded, TEXT_PARAM_END);
    return TextEncodeToBuffer(out, text, TEXT_PARAM_LITERAL1, u"", TEXT_PARAM_END);
}

// Does nothing when the parent has no such child.
void VnGuildSetGold(HFrame parent, uint32_t code, uint32_t amount) {
    if (const HFrame gold = FrameGetChild(parent, code))
        FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, AsData(amount), nullptr);
}

// ---- Service entry ----

struct VnGuildEntryObj {
    HFrame frame;
    // VN_GUILD_SERVICES stands for no service: the entry then has no name, no description and no
    // icon, and its price is 0.
    uint32_t service;
    uint32_t owned;
};

bool VnGuildEntryIsDetail(HFrame frame) {
    return FrameTestStyles(frame, VN_GUILD_ENTRY_STYLE_DETAIL) != 0;
}

// Brings all children in line with the entry's service and owned values. Whoever changes either of
// them has to call this afterwards.
void VnGuildEntryRefresh(VnGuildEntryObj* entry) {
    const HFrame self = entry->frame;
    const uint32_t service = entry->service;
    const VnGuildServiceInfo info = VnGuildServiceGetInfo(service);
    if (const HFrame icon = FrameGetChild(self, VN_GUILD_ENTRY_CHILD_ICON)) {
        // Hidden both for a service without an icon and while the shared image list does not
        // exist.
        FrameShow(icon, info.icon >= 0 && s_vnGuildIcons);
        if (info.icon >= 0 && s_vnGuildIcons) {
            CtlImageListImage image = {s_vnGuildIcons, uint32_t(info.icon)};
            FrameSendMsg(icon, 89, &image, nullptr);
        }
    }
    TArray<char16_t> coded;
    if (const HFrame name = FrameGetChild(self, VN_GUILD_ENTRY_CHILD_NAME)) {
        if (info.name == VN_GUILD_NO_TEXT)
            CtlTextSetDecodedText(name, u"");
        else
            CtlTextSetCodedText(name, TextEncodeIdToBuffer(&coded, info.name));
    }
    // Only the detail panel has a description, so rows skip this. The text sits inside a scrolling
    // view, which is why it is not fetched as a direct child.
    if (const HFrame desc = ListOf(self, VN_GUILD_ENTRY_CHILD_DESC)) {
        if (info.description == VN_GUILD_NO_TEXT)
            CtlTextMlSetCodedText(desc, u"");
        else
            CtlTextMlSetCodedText(desc, TextEncodeIdToBuffer(&coded, info.description));
    }
    // The owned mark and the price occupy the same rectangle, so exactly one of them is shown.
    ShowChild(self, VN_GUILD_ENTRY_CHILD_OWNED, entry->owned != 0);
    ShowChild(self, VN_GUILD_ENTRY_CHILD_PRICE, entry->owned == 0);
    VnGuildSetGold(self, VN_GUILD_ENTRY_CHILD_PRICE, VnGuildServicePrice(service));
    FrameRelayout(self);
}

void VnGuildEntryCreate(const FrameMsgHdr& hdr, void* data) {
    auto* entry = GmCtlObjNew<VnGuildEntryObj>(hdr, "!*hdr.param");
    // List rows pass a service and its owned state, while the detail panel is created without a
    // parameter and starts as no service until the first selection.
    const auto* param = static_cast<const VnGuildEntryParam*>(CreateParam(data));
    *entry = {hdr.frameId, param ? param->service : VN_GUILD_SERVICES, param ? param->owned : 0};
    const HFrame self = hdr.frameId;
    const bool detail = VnGuildEntryIsDetail(self);
    const HFrame icon = FrameCreate(self, 0, VN_GUILD_ENTRY_CHILD_ICON, CtlImageListProc, nullptr, u"Icon");
    FrameSetMouseFlags(icon, 0, 0xFFFFFFFFu);
    const HFrame name =
        FrameCreate(self, 0x20000, VN_GUILD_ENTRY_CHILD_NAME, CtlTextProc, nullptr, u"TxtName");
    FrameSendMsg(name, 91, AsData(64), nullptr);
    FrameSetMouseFlags(name, 0, 0xFFFFFFFFu);
    if (detail)
        FrameSetTextStyle(name, 7);
    const HFrame owned = MakeText(self, 0xA0100, VN_GUILD_ENTRY_CHILD_OWNED, VN_GUILD_TEXT_OWNED);
    FrameSetTextStyle(owned, 4);
    FrameSetMouseFlags(owned, 0, 0xFFFFFFFFu);
    const HFrame price = FrameCreate(self, 0x20100, VN_GUILD_ENTRY_CHILD_PRICE, GmGoldProc, nullptr, u"Gold");
    FrameSetMouseFlags(price, 0, 0xFFFFFFFFu);
    // The detail panel gets a scrolling description; a row gets a selection highlight instead. The
    // message and layout code therefore looks each of these children up before using it.
    if (detail) {
        CtlViewSetPage(
            FrameCreate(self, 0x20000, VN_GUILD_ENTRY_CHILD_DESC, UiCtlViewProc, nullptr, u"TxtDesc"), 0,
            CtlTextMlProc, nullptr);
    } else {
        const HFrame selection = FrameCreate(self, 0x300, VN_GUILD_ENTRY_CHILD_SELECTION, GmCtlSelectionProc,
                                             nullptr, u"Selection");
        FrameSetSiblingLayer(selection, -1);
    }
    // Comes last because it fills the children created above.
    VnGuildEntryRefresh(entry);
}

// Puts the icon on the left, price or owned mark on the right and the name in between. For a
// detail panel 400 wide the icon takes 64, the name starts at 68 and gets 400 - 68 - 110 - 4 =
// 218.
void VnGuildEntryLayout(HFrame frame, float width, float height) {
    const float inset = 2, icon = 24;
    const bool detail = VnGuildEntryIsDetail(frame);
    const float iconSide = detail ? 64 : icon;
    const float top = height - inset;
    if (const HFrame image = FrameGetChild(frame, VN_GUILD_ENTRY_CHILD_ICON))
        FrameSetRect(image, {0, top - iconSide}, {iconSide, iconSide});
    const float priceW = 110, x = iconSide + VN_GUILD_GAP;
    // In a row the name line fills the height between the insets. In the detail panel it is only
    // as high as the font needs, at least 24, which leaves the rest for the description.
    const float lineH =
        detail ? std::max(24.0f, FrameGetFontHeight(FrameGetChild(frame, VN_GUILD_ENTRY_CHILD_NAME)))
               : height - 2 * inset;
    const float nameW = std::max(0.0f, width - x - priceW - VN_GUILD_GAP);
    if (const HFrame name = FrameGetChild(frame, VN_GUILD_ENTRY_CHILD_NAME))
        FrameSetRect(name, {x, top - lineH}, {nameW, lineH});
    for (uint32_t code : {VN_GUILD_ENTRY_CHILD_PRICE, VN_GUILD_ENTRY_CHILD_OWNED})
        if (const HFrame child = FrameGetChild(frame, code))
            FrameSetRect(child, {std::max(0.0f, width - priceW), top - lineH}, {priceW, lineH});
    // Takes what is left under the name line, down to nothing when the panel is too low.
    if (const HFrame desc = FrameGetChild(frame, VN_GUILD_ENTRY_CHILD_DESC))
        FrameSetRect(desc, {x, inset}, {std::max(0.0f, width - x), std::max(0.0f, top - lineH - inset)});
    if (const HFrame selection = FrameGetChild(frame, VN_GUILD_ENTRY_CHILD_SELECTION))
        FrameSetRect(selection, {0, 0}, {width, height});
}

// ---- Services page ----

struct VnGuildAddObj {
    HFrame frame;
    // Bit mask of the services the guild has: bit n stands for service n.
    uint32_t owned;
    uint32_t pending;  // VN_GUILD_SERVICES: none
    // VN_GUILD_SERVICES when no entry is selected.
    uint32_t selected;
};

constexpr VnReplyRules VN_GUILD_ADD_RULES = {VN_SERVICE_GUILD_ADD_SERVICE, VN_GUILD_ADD_CHILD_ERROR, nullptr};

// Sets the Add button and its tooltip from the page state and the player's gold. Call it whenever
// pending, selected, owned or the gold changes.
void VnGuildAddUpdateButton(VnGuildAddObj* page) {
    const HFrame button = FrameGetChild(page->frame, VN_GUILD_ADD_CHILD_ADD);
    if (!button)
        return;
    const VnGuildAddState state = VnGuildAddButtonState(page->pending != VN_GUILD_SERVICES, page->selected,
                                                        page->owned, ItemCliGetGold());
    FrameEnable(button, state.enabled);
    // No tip means that the button is enabled, nothing is selected or a purchase is pending. An
    // older tooltip has to be removed, or it would still give the former reason.
    if (!state.tip) {
        FrameClearTooltip(button);
        return;
    }
    TArray<char16_t> tip, name, missing;
    const char16_t* coded = VnGuildServiceName(&name, page->selected);
    // This text takes a second parameter, the gold still missing, so the helper for texts with
    // only a name will not do.
    if (state.tip == VN_GUILD_TEXT_SHORT) {
        TextAppendCodedToBuffer(&missing, ItemCliFormatGold(state.missing, 0));
        if (coded)
            TextEncodeToBuffer(&tip, state.tip, TEXT_PARAM_CODED1, coded, TEXT_PARAM_CODED2, missing.Ptr(),
                               TEXT_PARAM_END);
        else
            TextEncodeToBuffer(&tip, state.tip, TEXT_PARAM_LITERAL1, u"", TEXT_PARAM_CODED2, missing.Ptr(),
                               TEXT_PARAM_END);
    } else {
        VnGuildEncodeWithName(&tip, state.tip, page->selected);
    }
    // The length is given in bytes, not characters: ten characters are 20 bytes.
    FrameSetTooltip(button, 0, UiTipTextProc, tip.Ptr(), uint32_t(tip.Count() * sizeof(char16_t)));
    FrameSetTooltipPlacement(button, 8, 1, {0, 0});
}

// With nothing selected it returns early, so the panel keeps showing the last service after a
// selection is cleared.
void VnGuildAddUpdateDetail(VnGuildAddObj* page) {
    const HFrame detail = FrameGetChild(page->frame, VN_GUILD_ADD_CHILD_DETAIL);
    if (!detail || page->selected >= VN_GUILD_SERVICES)
        return;
    FrameSendMsg(detail, VN_GUILD_ENTRY_MSG_SERVICE, AsData(page->selected), nullptr);
    // Shifts the service's bit down to 0 or 1: for an owned mask of binary 1010, service 3 gives 1
    // and service 2 gives 0.
    FrameSendMsg(detail, VN_GUILD_ENTRY_MSG_OWNED, AsData((page->owned >> page->selected) & 1), nullptr);
}

void VnGuildAddCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* record = static_cast<const CharVendorNotice*>(CreateParam(data));
    if (!record)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (record->type != VN_SERVICE_GUILD_ADD_SERVICE)
        AssertFailed("service.service == CHAR_TRANSACTION_GUILD_ADD_SERVICE", __FILE__, __LINE__);
    auto* page = GmCtlObjNew<VnGuildAddObj>(hdr, "!*hdr.param");
    // The first word of the notice is the mask of offered services, the second the mask of owned
    // ones.
    const uint32_t offered = record->words[0];
    *page = {hdr.frameId, record->words[1], VN_GUILD_SERVICES, VN_GUILD_SERVICES};
    const HFrame self = hdr.frameId;
    MakeText(self, 0x100, VN_GUILD_ADD_CHILD_HELP, VN_GUILD_TEXT_HELP);
    MakeButton(self, VN_GUILD_BUTTON_STYLE, VN_GUILD_ADD_CHILD_ADD, VN_GUILD_TEXT_ADD);
    MakeButton(self, VN_GUILD_BUTTON_STYLE, VN_GUILD_ADD_CHILD_EXIT, VN_TEXT_EXIT);
    // The services scroll in their view when they outgrow the page.
    const HFrame list = MakeListView(self, 0x20000, VN_GUILD_ADD_CHILD_LIST, 0x18000, u"List");
    FrameCreate(self, 0x1100, VN_GUILD_ADD_CHILD_DETAIL, VnGuildServiceEntryProc, nullptr, u"Detail");
    // The mask is the server's: bits past the service table have no price and are left out.
    if (offered >> VN_GUILD_SERVICES)
        LogMsg(LOG_ERROR, "Vendor: guild services 0x%x past the table are not offered",
               offered >> VN_GUILD_SERVICES << VN_GUILD_SERVICES);
    // Goes through the bits from low to high, so entries are added in the order of their service
    // numbers.
    for (uint32_t service = 0; service < VN_GUILD_SERVICES; ++service) {
        if (!((offered >> service) & 1))
            continue;
        // The service number is the item's code, and VnGuildAddDone finds the entry by it, so it
        // has to be unique in the list.
        if (CtlFrameListGetItemFrameId(list, service))
            AssertFailed("!CtlFrameListGetItemFrameId(listFrame, service)", __FILE__, __LINE__);
        // A local is enough, as the entry copies both values while it is being created.
        VnGuildEntryParam param = {service, (page->owned >> service) & 1};
        CtlFrameListAddItem(list, 0, service, VnGuildServiceEntryProc, &param);
    }
    // If the list already has a selection, these updates are left to its selection notice.
    // Otherwise the button has to be put into its first state here.
    uint32_t selection = VN_GUILD_SERVICES;
    if (!CtlFrameListGetSelection(list, &selection) || selection >= VN_GUILD_SERVICES) {
        VnGuildAddUpdateButton(page);
        VnGuildAddUpdateDetail(page);
    }
    FrameRegisterMsg(self, UI_MSG_VENDOR_RESULT);
    FrameRegisterMsg(self, UI_MSG_VENDOR_KIND);
    FrameRegisterMsg(self, UI_MSG_ITEM_GOLD_CHANGED);
    FrameApplyForm(self, u"VnGuildAddService");
}

void VnGuildAddBuy(VnGuildAddObj* page) {
    const uint32_t service = page->selected;
    // The button is enabled only when all of these hold; a click that reaches here otherwise
    // (a stale double click) buys nothing.
    if (page->pending != VN_GUILD_SERVICES || service >= VN_GUILD_SERVICES ||
        ((page->owned >> service) & 1) || VnGuildServicePrice(service) > ItemCliGetGold())
        return;
    // Set before sending, because VnGuildAddReply ignores replies while nothing is pending. It
    // also disables the button, which keeps the page to one purchase at a time.
    page->pending = service;
    VnGuildAddUpdateButton(page);
    CharCliSend52(service, VnGuildServicePrice(service), 0, nullptr);
}

// Finishes a successful purchase: marks the entry, writes a line to the chat and updates the page.
// No new notice from the server is needed for this, as the owned mask is kept here.
void VnGuildAddDone(VnGuildAddObj* page) {
    // Copied first, since pending is reset below while the service is still needed.
    const uint32_t service = page->pending;
    const HFrame list = ListOf(page->frame, VN_GUILD_ADD_CHILD_LIST);
    if (const HFrame entry = list ? CtlFrameListGetItemFrameId(list, service) : 0)
        FrameSendMsg(entry, VN_GUILD_ENTRY_MSG_OWNED, AsData(1), nullptr);
    TArray<char16_t> line;
    CommCliAddMessage(VN_GUILD_CHAT_CHANNEL, VnGuildEncodeWithName(&line, VN_GUILD_TEXT_BOUGHT, service));
    page->owned |= 1u << service;
    page->pending = VN_GUILD_SERVICES;
    // The player may have selected another service while waiting; the panel then already shows
    // that one and is left alone.
    if (service == page->selected)
        VnGuildAddUpdateDetail(page);
    // Called after owned and pending have changed. For the service just bought the button now
    // stays disabled with the already owned tip.
    VnGuildAddUpdateButton(page);
}

// Leaves alone any reply for another service type, and any that comes while no purchase is
// pending.
void VnGuildAddReply(VnGuildAddObj* page, uint32_t msgId, const void* data) {
    const auto* words = static_cast<const uint32_t*>(data);
    if (!words || words[0] != VN_SERVICE_GUILD_ADD_SERVICE || page->pending == VN_GUILD_SERVICES)
        return;
    // This message means success; any other one is a failure, passed to the shared reply handling.
    if (msgId == UI_MSG_VENDOR_KIND) {
        VnGuildAddDone(page);
        return;
    }
    // VnTransactionReply expects a bool for the open request, but the page keeps a service number,
    // so a local stands in for it.
    bool pending = true;
    // Cleared before the failure is handled, so the player can try again.
    page->pending = VN_GUILD_SERVICES;
    VnGuildAddUpdateButton(page);
    VnTransactionReply(page->frame, msgId, data, VN_GUILD_ADD_RULES, &pending);
}

void VnGuildAddNotify(VnGuildAddObj* page, const FrameNotifyData& notify) {
    switch (notify.childCode) {
        case VN_GUILD_ADD_CHILD_ADD:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                VnGuildAddBuy(page);
            break;
        case VN_GUILD_ADD_CHILD_EXIT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(page->frame, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case VN_GUILD_ADD_CHILD_LIST:
            if (notify.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                // Clamped, so an item code outside the table counts as no selection.
                page->selected = std::min(Value(notify.data), VN_GUILD_SERVICES);
                VnGuildAddUpdateDetail(page);
                VnGuildAddUpdateButton(page);
            } else if (notify.notifyId == CTL_FRAMELIST_NOTIFY_CLEARED) {
                // The detail panel is left as it is; only the button has to follow.
                page->selected = VN_GUILD_SERVICES;
                VnGuildAddUpdateButton(page);
            } else if (notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && notify.data) {
                // The list wraps the notices of its entries. A double click acts as a click on
                // Add, and only while that button is enabled; the selection notice is what fills
                // page->selected.
                const auto* item = static_cast<const CtlFrameListNotify*>(notify.data);
                const HFrame add = FrameGetChild(page->frame, VN_GUILD_ADD_CHILD_ADD);
                if (item->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK && add && FrameIsEnabled(add))
                    CtlBtnClick(add);
            }
            break;
        default:
            break;
    }
}

// Help text at the top, buttons at the bottom, and between them the detail panel with the list
// above it.
void VnGuildAddLayout(HFrame frame, float width, float height) {
    const float help = 40;
    if (const HFrame text = FrameGetChild(frame, VN_GUILD_ADD_CHILD_HELP))
        FrameSetRect(text, {0, height - help}, {width, help});
    if (const HFrame add = FrameGetChild(frame, VN_GUILD_ADD_CHILD_ADD))
        FrameSetRect(add, {std::max(0.0f, width - VN_GUILD_BUTTON_W), 0},
                     {VN_GUILD_BUTTON_W, VN_GUILD_BUTTON_H});
    if (const HFrame exit = FrameGetChild(frame, VN_GUILD_ADD_CHILD_EXIT))
        FrameSetRect(exit, {std::max(0.0f, width - 2 * VN_GUILD_BUTTON_W - VN_GUILD_GAP), 0},
                     {VN_GUILD_BUTTON_W, VN_GUILD_BUTTON_H});
    // The lower edge of the space still free; it moves up when the detail panel is placed.
    float bottom = VN_GUILD_BUTTON_H + VN_GUILD_GAP;
    const float top = height - help - VN_GUILD_GAP;
    // The detail panel keeps its height or goes: the list keeps at least one entry's room.
    const HFrame detail = FrameGetChild(frame, VN_GUILD_ADD_CHILD_DETAIL);
    // What remains for the detail panel after one list entry and the gaps. With a height of 420
    // and a font height of 12, top is 376, bottom 28 and an entry 28, so the room is 376 - 28 - 4
    // - 28 = 316.
    const float room = top - bottom - VN_GUILD_GAP - VnGuildEntryHeight(FrameGetDefaultFontHeight());
    if (detail) {
        const bool fits = room >= VN_GUILD_DETAIL_HEIGHT;
        // Decided anew at each size, so the panel comes back once the page is high enough again.
        FrameShow(detail, fits);
        if (fits) {
            FrameSetRect(detail, {0, bottom}, {width, VN_GUILD_DETAIL_HEIGHT});
            bottom += VN_GUILD_DETAIL_HEIGHT + VN_GUILD_GAP;
        }
    }
    if (const HFrame list = FrameGetChild(frame, VN_GUILD_ADD_CHILD_LIST))
        FrameSetRect(list, {0, bottom}, {width, std::max(0.0f, top - bottom)});
}

// ---- Name panel ----

void VnGuildNamesCreate(HFrame self) {
    // Both labels get the same style and colour, so they are made in one loop.
    for (const auto& [code, text] : {std::pair{VN_GUILD_NAMES_CHILD_NAME_LABEL, VN_GUILD_TEXT_NAME_LABEL},
                                     std::pair{VN_GUILD_NAMES_CHILD_TAG_LABEL, VN_GUILD_TEXT_TAG_LABEL}}) {
        const HFrame label = MakeText(self, 0, code, text);
        FrameSetTextStyle(label, 7);
        FrameSendMsg(label, 90, AsData(VN_COLOR_TEXT), nullptr);
    }
    // The create parameter tells the name control which of the two texts it edits.
    const HFrame name = FrameCreate(self, 0, VN_GUILD_NAMES_CHILD_NAME, UiNameCreatorProc,
                                    AsData(NAME_CREATOR_GUILD_NAME), u"GuildName");
    FrameCreate(self, 0, VN_GUILD_NAMES_CHILD_TAG, UiNameCreatorProc, AsData(NAME_CREATOR_GUILD_TAG),
                u"GuildTag");
    // The player can type the guild name straight away.
    FrameSetFocus(name);
}

// Adds up the rows from the top and places them only on request, so measuring and placing agree.
// With a line of 16 and no child higher than that, the rows start at 0, 24, 72 and 96, and the
// total is 112.
float VnGuildNamesLayout(HFrame frame, float width, float height, bool place) {
    const float line = std::max(16.0f, FrameGetDefaultFontHeight());
    const struct {
        uint32_t code;
        float before;
    } rows[] = {{VN_GUILD_NAMES_CHILD_NAME_LABEL, 0},
                {VN_GUILD_NAMES_CHILD_NAME, line / 2},
                {VN_GUILD_NAMES_CHILD_TAG_LABEL, 2 * line},
                {VN_GUILD_NAMES_CHILD_TAG, line / 2}};
    float y = 0;
    for (const auto& row : rows) {
        const HFrame child = FrameGetChild(frame, row.code);
        if (!child)
            continue;
        // The gap is added only for a child that exists, so a missing row leaves no hole.
        y += row.before;
        const float h = std::max(line, FrameMeasure(child, {width, 0}).y);
        if (place)
            FrameSetRect(child, {0, height - y - h}, {width, h});
        y += h;
    }
    return y;
}

// ---- Registration page ----

struct VnGuildRegObj {
    HFrame frame;
    // Comes with the vendor notice and is used for the display, the gold check and the request
    // alike.
    uint32_t price;
    uint32_t flags;  // bit 0: a registration is issued
    // Which of the two sets of children is built. NONE is the state before the first build and, in
    // VnGuildRegOnLeft, between two builds.
    uint32_t mode;
};
constexpr uint32_t VN_GUILD_REG_ISSUED = 1;

// Register is enabled only with no request open, no guild, enough gold and a valid name and tag.
// Call this after a change to any of them; exactly the price in gold is enough.
void VnGuildRegUpdateButton(VnGuildRegObj* page) {
    const HFrame button = FrameGetChild(page->frame, VN_GUILD_REG_CHILD_REGISTER);
    if (!button)
        return;
    // Stays 0 if the name panel is missing, which keeps the button disabled.
    uint32_t valid = 0;
    if (const HFrame names = ListOf(page->frame, VN_GUILD_REG_CHILD_NAMES))
        FrameSendMsg(names, VN_GUILD_NAMES_MSG_VALID, nullptr, &valid);
    FrameEnable(button, !(page->flags & VN_GUILD_REG_ISSUED) && !GuildCliGetOwnGuildId() &&
                            ItemCliGetGold() >= page->price && valid);
}

// Clears the page by walking the whole range of child codes, an open error dialog included. A new
// child whose code lies outside that range would survive the change of mode.
void VnGuildRegDestroyChildren(HFrame self) {
    for (uint32_t code = VN_GUILD_REG_CHILD_REGISTER; code <= VN_GUILD_REG_CHILD_ERROR; ++code)
        if (const HFrame child = FrameGetChild(self, code))
            FrameDestroy(child);
}

// Shows a guilded player the name of his guild and a way out. Leaving the guild is the only guild
// or vendor message this mode listens for.
void VnGuildRegBuildGuilded(VnGuildRegObj* page) {
    page->mode = VN_GUILD_REG_MODE_GUILDED;
    const HFrame self = page->frame;
    FrameRegisterMsg(self, UI_MSG_GUILD_LEFT);
    const char16_t* name = GuildCliGetGuildName(0);
    TArray<char16_t> coded;
    const HFrame text = MakeText(self, 0x100, VN_GUILD_REG_CHILD_TEXT, 0);
    // A guild name that is not known yet becomes an empty literal.
    CtlTextSetCodedText(text, TextEncodeToBuffer(&coded, VN_GUILD_TEXT_GUILDED, TEXT_PARAM_LITERAL1,
                                                 name ? name : u"", TEXT_PARAM_END));
    MakeButton(self, VN_GUILD_BUTTON_STYLE, VN_GUILD_REG_CHILD_EXIT, VN_TEXT_EXIT);
    FrameRelayout(self);
}

// Builds the form. The mode has to be NONE, so a caller that replaces the other set of children
// must destroy those and reset the mode first.
void VnGuildRegBuildRegistration(VnGuildRegObj* page) {
    if (page->mode != VN_GUILD_REG_MODE_NONE)
        AssertFailed("m_mode == MODE_UNINITIALIZED", __FILE__, __LINE__);
    page->mode = VN_GUILD_REG_MODE_REGISTER;
    const HFrame self = page->frame;
    for (uint32_t msg : {UI_MSG_GUILD_JOINED, UI_MSG_GUILD_LEFT, UI_MSG_VENDOR_RESULT, UI_MSG_VENDOR_KIND,
                         UI_MSG_ITEM_GOLD_CHANGED})
        FrameRegisterMsg(self, msg);
    // The name and tag fields sit in a view of their own, which scrolls on a short page.
    CtlViewSetPage(FrameCreate(self, 0x20100, VN_GUILD_REG_CHILD_NAMES, UiCtlViewProc, nullptr, u"Names"), 0,
                   VnGuildNamePanelProc, nullptr);
    FrameCreate(self, 0x20100, VN_GUILD_REG_CHILD_PRICE, GmGoldProc, nullptr, u"Gold");
    VnGuildSetGold(self, VN_GUILD_REG_CHILD_PRICE, page->price);
    MakeButton(self, VN_GUILD_BUTTON_STYLE, VN_GUILD_REG_CHILD_REGISTER, VN_GUILD_TEXT_REGISTER);
    MakeButton(self, VN_GUILD_BUTTON_STYLE, VN_GUILD_REG_CHILD_EXIT, VN_TEXT_EXIT);
    // Needs the names view and the button, so it runs after both have been created.
    VnGuildRegUpdateButton(page);
    FrameRelayout(self);
}

void VnGuildRegCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* record = static_cast<const CharVendorNotice*>(CreateParam(data));
    if (!record)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (record->type != VN_SERVICE_GUILD_REGISTER)
        AssertFailed("tabDesc->service == CHAR_TRANSACTION_GUILD_REGISTER", __FILE__, __LINE__);
    auto* page = GmCtlObjNew<VnGuildRegObj>(hdr, "!*hdr.param");
    *page = {hdr.frameId, record->third, 0, VN_GUILD_REG_MODE_NONE};
    // Decides which set of children to build; only VnGuildRegOnLeft changes it afterwards.
    if (GuildCliGetOwnGuildId())
        VnGuildRegBuildGuilded(page);
    else
        VnGuildRegBuildRegistration(page);
    FrameApplyForm(hdr.frameId, u"VnGuildRegister");
}

// Sends the registration with the price the page was opened with. A second click before the reply
// is stopped by the issued flag.
void VnGuildRegClick(VnGuildRegObj* page) {
    if (page->flags & VN_GUILD_REG_ISSUED)
        return;
    // Disabled directly, as VnGuildRegUpdateButton looks at the issued flag, which is not set yet.
    // VnGuildRegFailed enables it again if the request fails.
    EnableChild(page->frame, VN_GUILD_REG_CHILD_REGISTER, false);
    // The panel is not told the size of the buffer. It writes up to the name or tag limit plus a
    // terminator, so these arrays must not be smaller than that.
    char16_t name[VN_GUILD_NAME_CHARS + 1] = {};
    char16_t tag[VN_GUILD_TAG_CHARS + 1] = {};
    const HFrame names = ListOf(page->frame, VN_GUILD_REG_CHILD_NAMES);
    FrameSendMsg(names, VN_GUILD_NAMES_MSG_GET_NAME, nullptr, name);
    FrameSendMsg(names, VN_GUILD_NAMES_MSG_GET_TAG, nullptr, tag);
    CharCliSend54(page->price, name, tag);
    page->flags |= VN_GUILD_REG_ISSUED;
}

void VnGuildRegFailed(VnGuildRegObj* page, uint32_t code) {
    // Cleared first, because the button update that follows would otherwise keep the button
    // disabled.
    page->flags &= ~VN_GUILD_REG_ISSUED;
    VnGuildRegUpdateButton(page);
    TArray<char16_t> coded;
    const TextId text = VnTransactionErrorText(VN_SERVICE_GUILD_REGISTER, code);
    // This text names the guild, so the name is read back from the form; all other error texts go
    // without a parameter.
    if (code == VN_GUILD_ERROR_NAME_TAKEN) {
        char16_t name[VN_GUILD_NAME_CHARS + 1] = {};
        if (const HFrame names = ListOf(page->frame, VN_GUILD_REG_CHILD_NAMES))
            FrameSendMsg(names, VN_GUILD_NAMES_MSG_GET_NAME, nullptr, name);
        TextEncodeToBuffer(&coded, text, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_END);
    } else {
        TextEncodeIdToBuffer(&coded, text);
    }
    // The old dialog holds the child code that the new one needs.
    if (const HFrame old = FrameGetChild(page->frame, VN_GUILD_REG_CHILD_ERROR))
        FrameDestroy(old);
    UiErrorDialogCreate(page->frame, VN_GUILD_REG_CHILD_ERROR, coded.Ptr(), false, false);
}

void VnGuildRegOnLeft(VnGuildRegObj* page) {
    // The form is already up, so there is nothing to rebuild.
    if (page->mode == VN_GUILD_REG_MODE_REGISTER)
        return;
    if (page->mode == VN_GUILD_REG_MODE_GUILDED) {
        VnGuildRegDestroyChildren(page->frame);
        // Dropped here because building the form registers for the same message again.
        FrameUnregisterMsg(page->frame, UI_MSG_GUILD_LEFT);
        // Registration starts from no mode: a guilded player who leaves his guild here gets the
        // registration in place of the guild's text.
        page->mode = VN_GUILD_REG_MODE_NONE;
    }
    VnGuildRegBuildRegistration(page);
}

// Buttons at the bottom, the price above them, and the form or the guild text in the rest.
void VnGuildRegLayout(HFrame frame, float width, float height) {
    const float buttonY = 0;
    if (const HFrame reg = FrameGetChild(frame, VN_GUILD_REG_CHILD_REGISTER))
        FrameSetRect(reg, {std::max(0.0f, width - VN_GUILD_BUTTON_W), buttonY},
                     {VN_GUILD_BUTTON_W, VN_GUILD_BUTTON_H});
    if (const HFrame exit = FrameGetChild(frame, VN_GUILD_REG_CHILD_EXIT)) {
        // Without a Register button, Exit moves into the right corner. On a page 360 wide it
        // stands at 240 when alone, and at 360 - 240 - 4 = 116 beside Register.
        const bool alone = !FrameGetChild(frame, VN_GUILD_REG_CHILD_REGISTER);
        FrameSetRect(
            exit,
            {std::max(0.0f, width - (alone ? 1 : 2) * VN_GUILD_BUTTON_W - (alone ? 0 : VN_GUILD_GAP)),
             buttonY},
            {VN_GUILD_BUTTON_W, VN_GUILD_BUTTON_H});
    }
    const float priceH = 24;
    if (const HFrame price = FrameGetChild(frame, VN_GUILD_REG_CHILD_PRICE))
        FrameSetRect(price, {0, VN_GUILD_BUTTON_H + VN_GUILD_GAP}, {width, priceH});
    // 24 + 24 + 8 = 56. The room for the price is kept even in the guilded mode, which has none,
    // so both modes share one lower edge.
    const float bottom = VN_GUILD_BUTTON_H + priceH + 2 * VN_GUILD_GAP;
    // These two share the area, as each mode creates only one of them.
    for (uint32_t code : {VN_GUILD_REG_CHILD_NAMES, VN_GUILD_REG_CHILD_TEXT})
        if (const HFrame child = FrameGetChild(frame, code))
            FrameSetRect(child, {0, bottom}, {width, std::max(0.0f, height - bottom)});
}

template <class T>
T* VnGuildObj(const FrameMsgHdr& hdr) {
    return GmCtlObjOf<T>(hdr);
}

// Filters out notices that carry the frame's own id; those go on to FrameDefProc.
bool VnGuildIsChildNotify(const FrameMsgHdr& hdr, const void* data) {
    return data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId;
}

}  // namespace

// Any number past the table gives the values for no service, so callers can pass VN_GUILD_SERVICES
// without testing for it.
VnGuildServiceInfo VnGuildServiceGetInfo(uint32_t service) {
    if (service >= VN_GUILD_SERVICES)
        return {VN_GUILD_NO_TEXT, VN_GUILD_NO_TEXT, -1};
    const VnGuildServiceRow& row = VN_GUILD_SERVICE_ROWS[service];
    return {row.name, row.description, row.icon};
}

// No service costs 0. The constant data gives a second value, which is not needed here.
uint32_t VnGuildServicePrice(uint32_t service) {
    if (service >= VN_GUILD_SERVICES)
        return 0;
    uint32_t price = 0, unused = 0;
    ConstGuildGetService(service, &price, &unused);
    return price;
}

// Returns whether the button is enabled, the tip that explains why not, and the missing gold. An
// owned service is reported before a lack of gold. With a price of 100, gold of 80 gives the short
// tip with 20 missing, and gold of 100 enables the button.
VnGuildAddState VnGuildAddButtonState(bool pending, uint32_t selected, uint32_t ownedMask, uint32_t gold) {
    // The range test has to come before the shift below, which uses selected as a bit number.
    if (pending || selected >= VN_GUILD_SERVICES)
        return {false, 0, 0};
    if ((ownedMask >> selected) & 1)
        return {false, VN_GUILD_TEXT_ALREADY, 0};
    const uint32_t price = VnGuildServicePrice(selected);
    if (gold >= price)
        return {true, 0, 0};
    return {false, VN_GUILD_TEXT_SHORT, price - gold};
}

// Two lines of the name's font, at least 24 for the icon, plus the two insets of 2 that
// VnGuildEntryLayout takes off. A font height of 10 gives 28 and one of 15 gives 34.
float VnGuildEntryHeight(float nameFontHeight) {
    return std::max(24.0f, 2 * nameFontHeight) + 4;
}

// Procedure of one service entry, used for the list's rows and for the detail panel. The shared
// icon list is made and released with the class, not with single entries.
uint32_t VnGuildServiceEntryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            if (s_vnGuildIcons)
                AssertFailed("!s_iconImageList", __FILE__, __LINE__);
            s_vnGuildIcons = FrameImageListCreateFromArt(
                17, 7, 18, {64, 64}, {256, 256}, UiCtlArt::CPath(VN_GUILD_ICON_ART), VN_GUILD_SERVICE_ICONS);
            break;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_vnGuildIcons)
                FrameImageListClose(s_vnGuildIcons);
            // Reset so that a later registration of the class passes its check for an empty
            // handle.
            s_vnGuildIcons = nullptr;
            break;
        case FRAME_MSG_CREATE:
            VnGuildEntryCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnGuildEntryObj>(hdr);
            break;
        // Both messages run the same code, and the message id gives the new state. The detail
        // panel has no selection child, so that part is skipped there.
        case VN_GUILD_ENTRY_MSG_UNSELECTED:
        case VN_GUILD_ENTRY_MSG_SELECTED: {
            const bool selected = hdr.msgId == VN_GUILD_ENTRY_MSG_SELECTED;
            if (const HFrame selection = FrameGetChild(hdr.frameId, VN_GUILD_ENTRY_CHILD_SELECTION))
                FrameSendMsg(selection, 87, AsData(selected), nullptr);
            if (const HFrame name = FrameGetChild(hdr.frameId, VN_GUILD_ENTRY_CHILD_NAME))
                FrameSendMsg(name, 90, AsData(selected ? VN_COLOR_TEXT : VN_GUILD_COLOR_ROW), nullptr);
            return 0;
        }
        case VN_GUILD_ENTRY_MSG_OWNED: {
            auto* entry = VnGuildObj<VnGuildEntryObj>(hdr);
            // Reduced to 0 or 1, whatever non-zero value was sent.
            entry->owned = Value(data) != 0;
            VnGuildEntryRefresh(entry);
            return 0;
        }
        case VN_GUILD_ENTRY_MSG_SERVICE: {
            auto* entry = VnGuildObj<VnGuildEntryObj>(hdr);
            // Larger numbers become VN_GUILD_SERVICES, that is, no service.
            entry->service = std::min(Value(data), VN_GUILD_SERVICES);
            VnGuildEntryRefresh(entry);
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            // Only rows report clicks; a click on the detail panel goes on to the default
            // handling.
            if (mouse && mouse->button == 0 && mouse->primary && !VnGuildEntryIsDetail(hdr.frameId)) {
                // Bit 0 of the mouse flags chooses between the double click and the plain click
                // notice; the service number goes along as data.
                FrameNotify(hdr.frameId,
                            (mouse->flags & 1) ? VN_ITEM_NOTIFY_DOUBLE_CLICK : VN_ITEM_NOTIFY_CLICK,
                            AsData(VnGuildObj<VnGuildEntryObj>(hdr)->service), nullptr);
                return 1;
            }
            break;
        }
        // Passes the focus state on to the highlight, then lets the default handling run as well.
        case FRAME_MSG_MOUSE_FOCUS:
            if (const HFrame selection = FrameGetChild(hdr.frameId, VN_GUILD_ENTRY_CHILD_SELECTION))
                FrameSendMsg(selection, 86, data, nullptr);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnGuildEntryLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            // The detail panel has a fixed height; a row follows the font of its name child.
            const float height = VnGuildEntryIsDetail(hdr.frameId)
                                     ? VN_GUILD_DETAIL_HEIGHT
                                     : VnGuildEntryHeight(FrameGetFontHeight(
                                           FrameGetChild(hdr.frameId, VN_GUILD_ENTRY_CHILD_NAME)));
            *msg->result = {msg->width, height};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Procedure of the services page. Vendor replies, gold changes and child notices are passed to the
// functions above and end here.
uint32_t VnGuildAddServiceProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnGuildAddCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnGuildAddObj>(hdr);
            break;
        case UI_MSG_VENDOR_RESULT:
        case UI_MSG_VENDOR_KIND:
            VnGuildAddReply(VnGuildObj<VnGuildAddObj>(hdr), hdr.msgId, data);
            return 0;
        case UI_MSG_ITEM_GOLD_CHANGED:
            // More or less gold can turn the button either way and also changes the missing amount
            // in its tooltip.
            VnGuildAddUpdateButton(VnGuildObj<VnGuildAddObj>(hdr));
            return 0;
        case FRAME_MSG_NOTIFY:
            if (VnGuildIsChildNotify(hdr, data)) {
                VnGuildAddNotify(VnGuildObj<VnGuildAddObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnGuildAddLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        // Asks for at least 360 in width and a fixed height of 420; the list scrolls when that is
        // not enough.
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {std::max(msg->width, 360.0f), 420};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// This and the next two functions let outside code read the page's state. With no page object they
// give the values for nothing selected, nothing owned and nothing pending.
uint32_t VnGuildAddServiceSelected(HFrame page) {
    const auto* obj =
        page ? static_cast<const VnGuildAddObj*>(FrameGetClassInstance(page, VnGuildAddServiceProc))
             : nullptr;
    return obj ? obj->selected : VN_GUILD_SERVICES;
}

uint32_t VnGuildAddServiceOwned(HFrame page) {
    const auto* obj =
        page ? static_cast<const VnGuildAddObj*>(FrameGetClassInstance(page, VnGuildAddServiceProc))
             : nullptr;
    return obj ? obj->owned : 0;
}

uint32_t VnGuildAddServicePending(HFrame page) {
    const auto* obj =
        page ? static_cast<const VnGuildAddObj*>(FrameGetClassInstance(page, VnGuildAddServiceProc))
             : nullptr;
    return obj ? obj->pending : VN_GUILD_SERVICES;
}

// Procedure of the panel with the name and tag fields. The page reads both texts and their
// validity from it by message, and is told when either field changes.
uint32_t VnGuildNamePanelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnGuildNamesCreate(hdr.frameId);
            break;
        case VN_GUILD_NAMES_MSG_GET_NAME:
        case VN_GUILD_NAMES_MSG_GET_TAG: {
            if (!out)
                AssertFailed("dest", __FILE__, __LINE__);
            const bool name = hdr.msgId == VN_GUILD_NAMES_MSG_GET_NAME;
            // The limit of the requested text plus its terminator; the caller's buffer has to hold
            // that many characters.
            const uint32_t chars = (name ? VN_GUILD_NAME_CHARS : VN_GUILD_TAG_CHARS) + 1;
            auto* dest = static_cast<char16_t*>(out);
            // Emptied first, so a missing field yields an empty string.
            dest[0] = 0;
            if (const HFrame field =
                    FrameGetChild(hdr.frameId, name ? VN_GUILD_NAMES_CHILD_NAME : VN_GUILD_NAMES_CHILD_TAG))
                FrameSendMsg(field, UI_NAME_CREATOR_MSG_GET_TEXT, AsData(chars), dest);
            // Terminates the text even if the field filled the whole buffer.
            dest[chars - 1] = 0;
            return 0;
        }
        case VN_GUILD_NAMES_MSG_VALID: {
            if (!out)
                AssertFailed("nameAndTagAreValid", __FILE__, __LINE__);
            // Asks the children with codes 0 and 1. A missing one, or one that does not answer,
            // leaves its 0, and then the result is not valid.
            uint32_t valid[2] = {0, 0};
            for (uint32_t i = 0; i < 2; ++i)
                if (const HFrame field = FrameGetChild(hdr.frameId, i))
                    FrameSendMsg(field, UI_NAME_CREATOR_MSG_VALID, nullptr, &valid[i]);
            *static_cast<uint32_t*>(out) = valid[0] && valid[1];
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            if (VnGuildIsChildNotify(hdr, data)) {
                const auto* notify = static_cast<const FrameNotifyData*>(data);
                // Passed up without data; the page then asks for the validity itself when it
                // updates its button.
                if ((notify->childCode == VN_GUILD_NAMES_CHILD_NAME ||
                     notify->childCode == VN_GUILD_NAMES_CHILD_TAG) &&
                    notify->notifyId == UI_NAME_CREATOR_NOTIFY_CHANGED)
                    FrameNotify(hdr.frameId, UI_NAME_CREATOR_NOTIFY_CHANGED, nullptr, nullptr);
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnGuildNamesLayout(hdr.frameId, size->width, size->height, true);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {msg->width, VnGuildNamesLayout(hdr.frameId, msg->width, 0, false)};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Procedure of the registration page. The requests it makes and the mode it is in decide which
// messages have an effect.
uint32_t VnGuildRegisterProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnGuildRegCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnGuildRegObj>(hdr);
            break;
        case UI_MSG_VENDOR_RESULT:
        case UI_MSG_VENDOR_KIND: {
            auto* page = VnGuildObj<VnGuildRegObj>(hdr);
            const auto* words = static_cast<const uint32_t*>(data);
            // Leaves alone replies for other services and replies that come while no registration
            // is issued.
            if (!words || words[0] != VN_SERVICE_GUILD_REGISTER || !(page->flags & VN_GUILD_REG_ISSUED))
                return 0;
            // Success closes the page; a failure keeps it open, so the player can correct the name
            // and try again.
            if (hdr.msgId == UI_MSG_VENDOR_KIND) {
                page->flags &= ~VN_GUILD_REG_ISSUED;
                FrameNotify(hdr.frameId, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            } else {
                VnGuildRegFailed(page, words[1]);
            }
            return 0;
        }
        case UI_MSG_ITEM_GOLD_CHANGED:
            VnGuildRegUpdateButton(VnGuildObj<VnGuildRegObj>(hdr));
            return 0;
        case UI_MSG_GUILD_JOINED:
            // The new guild's information arrived: the registration is done, whatever its reply.
            if (VnGuildObj<VnGuildRegObj>(hdr)->mode == VN_GUILD_REG_MODE_REGISTER)
                FrameNotify(hdr.frameId, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            return 0;
        case UI_MSG_GUILD_LEFT:
            // Swaps the guild text for the form, or does nothing if the form is already there.
            VnGuildRegOnLeft(VnGuildObj<VnGuildRegObj>(hdr));
            return 0;
        case FRAME_MSG_NOTIFY:
            if (VnGuildIsChildNotify(hdr, data)) {
                auto* page = VnGuildObj<VnGuildRegObj>(hdr);
                // Both buttons react to clicks only, while a change in the name panel just
                // re-evaluates the Register button.
                const auto* notify = static_cast<const FrameNotifyData*>(data);
                if (notify->childCode == VN_GUILD_REG_CHILD_REGISTER &&
                    notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    VnGuildRegClick(page);
                else if (notify->childCode == VN_GUILD_REG_CHILD_EXIT &&
                         notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    FrameNotify(hdr.frameId, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
                else if (notify->childCode == VN_GUILD_REG_CHILD_NAMES &&
                         notify->notifyId == UI_NAME_CREATOR_NOTIFY_CHANGED)
                    VnGuildRegUpdateButton(page);
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnGuildRegLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        // At least 360 wide and always 300 high, in either mode.
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {std::max(msg->width, 360.0f), 300};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Lets outside code see which set of children is up; NONE also when there is no page object.
uint32_t VnGuildRegisterMode(HFrame page) {
    const auto* obj =
        page ? static_cast<const VnGuildRegObj*>(FrameGetClassInstance(page, VnGuildRegisterProc)) : nullptr;
    return obj ? obj->mode : VN_GUILD_REG_MODE_NONE;
}
