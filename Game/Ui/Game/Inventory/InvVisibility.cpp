// The equipment visibility menu: one drop menu per kind of equipment (cape, helm, the two costume
// pieces) whose entries set that kind's two bits of the character flag word.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Game/Inventory/InvInt.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <iterator>

namespace {

// Each kind of equipment owns two bits of the character flag word, and one table translates
// between those bits and menu options. A menu object stores only its kind; the current option is
// worked out from the flags whenever it is needed. Opening the menu fills it, choosing an entry
// sends the new bits, and the later flags message refreshes the button and its tooltip. The art
// and owner helpers declared in InvInt.h are also defined here; their image lists are made at
// class registration, before drawing can use them.
constexpr uint32_t INV_VIS_ALL_BITS = 0xFFFFFFFFu;
constexpr TextId INV_VIS_NO_TEXT = 100298;

// The bits may reach beyond the kind's own, so they must be masked before use: all ones under mask
// 0xC means 0xC.
struct InvVisOption {
    uint32_t value;
    uint32_t bits;
};
// Two bits have four states, and each row lists all four, so a valid kind finds an option for
// whatever the flags hold.
struct InvVisKind {
    uint32_t mask;
    InvVisOption options[4];
    TextId tip;
};
// Rows are indexed by kind. The masks do not overlap, which lets one menu change its bits without
// disturbing another's.
constexpr InvVisKind INV_VIS_TABLE[INV_VIS_KINDS] = {
    {0x3, {{0, INV_VIS_ALL_BITS}, {2, 0x1}, {5, 0x2}, {6, 0}}, 810},
    {0xC, {{0, INV_VIS_ALL_BITS}, {2, 0x4}, {4, 0x8}, {3, 0}}, 811},
    {0x30, {{1, INV_VIS_ALL_BITS}, {2, 0x10}, {4, 0x20}, {3, 0}}, 89052},
    {0xC0, {{1, INV_VIS_ALL_BITS}, {2, 0x40}, {4, 0x80}, {3, 0}}, 89053},
};
// Indexed by option value, 0 to 6, not by position in a kind's list; kinds that share a value
// share its text.
constexpr TextId INV_VIS_OPTION_TEXT[] = {812, 89054, 813, 816, 814, 815, 817};
constexpr float INV_VIS_ENTRY_SIDE = 24;

// The 8 icons are four pictures in two states each, matching the highest index InvVisibilityImage
// gives, 7. The lists start null so that InvMenuArtOpen knows to make them.
InvMenuArt s_invVisArt = {INV_MENU_ART_VIS_BACKGROUND,
                          INV_MENU_ART_VIS_ICONS,
                          INV_MENU_ART_HIGHLIGHT,
                          8,
                          nullptr,
                          nullptr,
                          nullptr};

// An option outside the table, such as one from an unknown kind, gets the fallback text.
TextId InvVisOptionText(uint32_t option) {
    return option < std::size(INV_VIS_OPTION_TEXT) ? INV_VIS_OPTION_TEXT[option] : INV_VIS_NO_TEXT;
}

// The kind is checked once, at creation; the handlers then index the table with it directly.
struct InvVisObj {
    HFrame frame;
    uint32_t kind;
};

HFrame InvVisMenu(const InvVisObj* vis) {
    return FrameGetChild(vis->frame, 0);
}

// The menu button's tooltip: the kind's text with the current option's.
void InvVisRefresh(InvVisObj* vis) {
    const uint32_t option = InvVisibilityCurrent(vis->kind, CharCliGetCharFlags());
    const HFrame menu = InvVisMenu(vis);
    // The option travels in the pointer value itself, not behind it.
    FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_BUTTON_VALUE, reinterpret_cast<void*>(uintptr_t(option)),
                 nullptr);
    HFrame button = 0;
    FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    // Without a button there is nothing to carry a tooltip, but the new value has already been
    // sent to the menu.
    if (!button)
        return;
    TArray<char16_t> optionText, tip;
    TextEncodeIdToBuffer(&optionText, InvVisOptionText(option));
    TextEncodeToBuffer(&tip, INV_VIS_TABLE[vis->kind].tip, TEXT_PARAM_CODED1, optionText.Ptr(),
                       TEXT_PARAM_END);
    // The length is passed in bytes, hence the multiplication.
    FrameSetTooltip(button, 0, UiTipTextProc, tip.Ptr(), tip.Count() * sizeof(char16_t));
}

void InvVisCreate(const FrameMsgHdr& hdr, void* data) {
    auto* vis = GmCtlObjNew<InvVisObj>(hdr, "!*hdr.param");
    vis->frame = hdr.frameId;
    // data points to a pointer-sized value that is the kind itself. Missing data becomes
    // INV_VIS_KINDS, which the check below rejects.
    vis->kind = data ? uint32_t(uintptr_t(*static_cast<void**>(data))) : INV_VIS_KINDS;
    if (vis->kind >= INV_VIS_KINDS)
        AssertFailed("kind < INV_VIS_KINDS", __FILE__, __LINE__);
    UiCtlDropMenuCreateParam create = {
        InvVisibilityArtProc,
        reinterpret_cast<void*>(uintptr_t(InvVisibilityCurrent(vis->kind, CharCliGetCharFlags())))};
    // The menu must be child 0, because InvVisMenu and InvDropMenuOwnerMsg look for it there, and
    // it must exist before the refresh sends it messages.
    FrameCreate(hdr.frameId, 0x280, 0, UiCtlDropMenuProc, &create, nullptr);
    InvVisRefresh(vis);
    FrameRegisterMsg(hdr.frameId, UI_MSG_STAT_VIS_FLAGS);
}

void InvVisFill(const InvVisObj* vis) {
    for (const InvVisOption& option : INV_VIS_TABLE[vis->kind].options) {
        // Declared inside the loop so that each entry has its own text buffer, which lasts until
        // that entry has been sent.
        TArray<char16_t> label;
        // The option value is given twice: as the value reported when the entry is chosen, and as
        // the parameter for its art procedure.
        const UiCtlDropMenuEntry entry = {nullptr, option.value, InvVisibilityArtProc,
                                          reinterpret_cast<void*>(uintptr_t(option.value)),
                                          TextEncodeIdToBuffer(&label, InvVisOptionText(option.value))};
        FrameSendMsg(InvVisMenu(vis), UI_CTL_DROP_MENU_MSG_ADD, const_cast<UiCtlDropMenuEntry*>(&entry),
                     nullptr);
    }
}

void InvVisChoose(const InvVisObj* vis, uint32_t value) {
    // Choosing what is already set sends nothing.
    if (value == InvVisibilityCurrent(vis->kind, CharCliGetCharFlags()))
        return;
    uint32_t bits = 0;
    // An option this kind does not list is dropped, for example 5 for kind 1.
    if (!InvVisibilityBits(vis->kind, value, &bits))
        return;
    // The mask is sent along to say which bits are meant. For kind 1, option 4 sends 0x8 with mask
    // 0xC, and option 0 sends 0xC, cut down from all ones.
    const uint32_t mask = INV_VIS_TABLE[vis->kind].mask;
    // The server answers with the new flag word (UI_MSG_STAT_VIS_FLAGS), which redraws the menu.
    CharCliSend87(bits & mask, mask);
}

}  // namespace

// An unknown kind gives 0, which matches no flag bits.
uint32_t InvVisibilityMask(uint32_t kind) {
    return kind < INV_VIS_KINDS ? INV_VIS_TABLE[kind].mask : 0;
}

uint32_t InvVisibilityCurrent(uint32_t kind, uint32_t charFlags) {
    if (kind >= INV_VIS_KINDS)
        return INV_VIS_OPTION_NONE;
    const InvVisKind& k = INV_VIS_TABLE[kind];
    // Both sides are masked, since the flags hold the other kinds' bits and an option may be all
    // ones. For kind 0 and flags 0x5, the masked value is 1, which is option 2.
    for (const InvVisOption& option : k.options)
        if ((option.bits & k.mask) == (charFlags & k.mask))
            return option.value;
    return INV_VIS_OPTION_NONE;
}

// The bits come back unmasked, so the caller has to apply the kind's mask. On false, *bits is left
// as it was.
bool InvVisibilityBits(uint32_t kind, uint32_t option, uint32_t* bits) {
    if (kind >= INV_VIS_KINDS)
        return false;
    for (const InvVisOption& o : INV_VIS_TABLE[kind].options)
        if (o.value == option) {
            *bits = o.bits;
            return true;
        }
    return false;
}

int32_t InvVisibilityImage(uint32_t option, uint32_t state) {
    switch (state) {
        case 1:
            return 1;  // background image 1
        case 2:
            return 0;  // background image 0
        case 3:
            return 0;  // the highlight
        case 4:
        case 5: {
            // Options beyond 6 have no picture; -1 makes InvMenuArtDraw skip the image.
            if (option > 6)
                return -1;
            // Options 0 and 1 share picture 0, 4 and 5 share picture 2, and 3 and 6 share picture
            // 3.
            const int32_t d = option == 2                  ? 1
                              : option == 3 || option == 6 ? 3
                              : option == 4 || option == 5 ? 2
                                                           : 0;
            // Each picture has two neighbouring images, the odd one for state 4. Option 5 in state
            // 4 gives 2 * 2 + 1 = 5, and option 3 in state 5 gives 6.
            return 2 * d + (state == 4 ? 1 : 0);
        }
        default:
            return -1;
    }
}

void InvMenuArtOpen(InvMenuArt* art) {
    // The background list stands for all three, so a second open without a close makes nothing
    // new.
    if (art->background)
        return;
    art->background =
        FrameImageListCreateFromArt(2, 7, 18, {24, 24}, {64, 32}, UiCtlArt::CPath(art->backgroundArt), 2);
    art->icon =
        FrameImageListCreateFromArt(2, 7, 18, {24, 24}, {128, 64}, UiCtlArt::CPath(art->iconArt), art->icons);
    art->highlight =
        FrameImageListCreateFromArt(2, 7, 18, {32, 32}, {32, 32}, UiCtlArt::CPath(art->highlightArt), 1);
}

void InvMenuArtClose(InvMenuArt* art) {
    // Walks over the addresses of the members so that the null lands in the struct. That keeps a
    // second close harmless and lets InvMenuArtOpen make the lists again.
    for (HFrameImageList* list : {&art->background, &art->icon, &art->highlight}) {
        if (*list)
            FrameImageListClose(*list);
        *list = nullptr;
    }
}

bool InvMenuArtDraw(const InvMenuArt& art, const FrameMsgHdr& hdr, void* data, int32_t iconImage) {
    if (hdr.msgId != FRAME_MSG_ADD || !data)
        return false;
    const auto* add = static_cast<const FrameAddMsg*>(data);
    HFrameImageList list = nullptr;
    int32_t image = -1;
    switch (add->kind) {
        case 1:
            list = art.background, image = 1;
            break;
        case 2:
            list = art.background, image = 0;
            break;
        case 3:
            list = art.highlight, image = 0;
            break;
        case 4:
        case 5:
            list = art.icon, image = iconImage;
            break;
        default:
            return false;
    }
    // Icons are held to the count the list was made with. A request with no usable image draws
    // nothing but still counts as handled, so it does not go on to the base class.
    if (list && image >= 0 && (list != art.icon || uint32_t(image) < art.icons))
        FrameSetLayerImage(hdr.frameId, add->rect, list, uint32_t(image), add->layer, add->model);
    return true;
}

bool InvDropMenuOwnerMsg(const FrameMsgHdr& hdr, void* data, const InvDropMenuOps& ops) {
    switch (hdr.msgId) {
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // Only notifications from child 0 belong to the menu; others are left to the owner.
            if (!notify || notify->childCode != 0 || notify->childId == hdr.frameId)
                return false;
            if (!*hdr.param)
                AssertFailed("ptr", __FILE__, __LINE__);
            // The list is filled only when the opened notification carries no data. For a chosen
            // entry the data is the entry's value, held in the pointer itself.
            if (notify->notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED && !notify->data)
                ops.fill(*hdr.param);
            else if (notify->notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
                ops.choose(*hdr.param, uint32_t(uintptr_t(notify->data)));
            return true;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = FrameMeasure(FrameGetChild(hdr.frameId, 0), {msg->width, msg->height});
            return true;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            FrameSetRect(FrameGetChild(hdr.frameId, 0), {0, 0}, {size->width, size->height});
            return true;
        }
        default:
            return false;
    }
}

uint32_t InvVisibilityStatusProc(const FrameMsgHdr& hdr, void* data, void* out) {
    static const InvDropMenuOps OPS = {
        [](const void* obj) { InvVisFill(static_cast<const InvVisObj*>(obj)); },
        [](const void* obj, uint32_t value) { InvVisChoose(static_cast<const InvVisObj*>(obj), value); }};
    // Creation, destruction and the flags message are not taken by the helper, so they still reach
    // the switch below.
    if (InvDropMenuOwnerMsg(hdr, data, OPS))
        return 0;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            InvVisCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<InvVisObj>(hdr);
            break;
        case UI_MSG_STAT_VIS_FLAGS: {
            const auto* words = static_cast<const uint32_t*>(data);
            InvVisObj* vis = GmCtlObjOf<InvVisObj>(hdr);
            // A message whose first word shares no bit with this kind's mask leaves the menu as it
            // is.
            if (words && (words[0] & INV_VIS_TABLE[vis->kind].mask))
                InvVisRefresh(vis);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t InvMenuArtProc(const FrameMsgHdr& hdr, void* data, void* out, InvMenuArt* art,
                        int32_t (*image)(uint32_t value, uint32_t kind), float side) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // Makes the drop menu's button the base class, so whatever is not handled here goes on
            // to it through FrameDefProc.
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlDropMenuBtnProc;
            break;
        case FRAME_MSG_CLASS_REGISTER:
            InvMenuArtOpen(art);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            InvMenuArtClose(art);
            return 0;
        case FRAME_MSG_ADD: {
            // The option or icon travels as the add request's value.
            const auto* add = static_cast<const FrameAddMsg*>(data);
            // The callback turns value and kind into an icon image; kinds that InvMenuArtDraw does
            // not know go on to the base class.
            if (add && InvMenuArtDraw(*art, hdr, data, image(add->value, add->kind)))
                return 0;
            break;
        }
        // The offered size is ignored: the button and the entry icons are always side by side
        // units.
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {side, side};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// All visibility menus draw from the one s_invVisArt, for their buttons as well as their entries.
uint32_t InvVisibilityArtProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return InvMenuArtProc(hdr, data, out, &s_invVisArt, InvVisibilityImage, INV_VIS_ENTRY_SIDE);
}
