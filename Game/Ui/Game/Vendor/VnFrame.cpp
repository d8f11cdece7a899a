// The vendor window: a paged control with one page per service record of the conversation, the
// table that maps a service to its page, and the reply rules every page shares.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnInt.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

using namespace VnUi;

// Each name is two code units and a closing zero, so the array passes as a plain string pointer
// through VnPlaySound.
const char16_t VN_SOUND_BUY[3] = {0x3876, 0x0102, 0};
const char16_t VN_SOUND_CRAFT[3] = {0x3877, 0x0102, 0};
const char16_t VN_SOUND_SELL[3] = {0x3878, 0x0102, 0};
const char16_t VN_SOUND_CUSTOMIZE[3] = {0x3879, 0x0102, 0};

namespace {

// Stands in row 7 of the table and is also what VnPageTabText answers for a service past the
// table.
constexpr TextId VN_FRAME_NO_TEXT = 100298;

// The tab text is fixed, while proc can change at run time through VnPageRegister. A null proc is
// what marks a service as having no page.
struct VnPageRow {
    FrameProc proc;
    TextId tab;
};
// Indexed by the service. Rows without a procedure get no tab: their pages come with the windows
// of later work, which put them in with VnPageRegister.
VnPageRow s_pageTable[VN_SERVICES] = {
    {nullptr, 58765}, {VnBuyPageProc, 964}, {nullptr, 968},   {nullptr, 972},
    {nullptr, 977},   {nullptr, 980},       {nullptr, 1008},  {nullptr, VN_FRAME_NO_TEXT},
    {nullptr, 1023},  {nullptr, 1036},      {nullptr, 1038},  {VnSellPageProc, 1045},
    {nullptr, 1049},  {nullptr, 1056},      {nullptr, 36206}, {nullptr, 1071},
    {nullptr, 1077},
};
// A server that names a service without a page is told once per service in the log, not per
// record.
uint64_t s_vnFrameLogged = 0;

// Null means that VnPlaySound goes to UiPlaySound.
void (*s_vnSoundProc)(const char16_t*) = nullptr;

// pageCount is also the code of the next page. Nothing here lowers it, so the codes given out run
// from 0 to pageCount - 1 without gaps.
struct VnFrameObj {
    HFrame frame;
    uint32_t pageCount;
};

// The mask has 64 bits and a shift by 64 or more is undefined, so services from 63 up share the
// last bit: once service 70 is logged, service 200 stays silent. The mask is static, so a second
// vendor window does not repeat the report.
void VnFrameLogOnce(uint32_t service, const char* why) {
    const uint32_t bit = std::min<uint32_t>(service, 63);
    if (s_vnFrameLogged & (uint64_t(1) << bit))
        return;
    s_vnFrameLogged |= uint64_t(1) << bit;
    LogMsg(LOG_ERROR, "Vendor: service %u %s; no tab added", service, why);
}

void VnFrameCreate(const FrameMsgHdr& hdr) {
    auto* obj = GmCtlObjNew<VnFrameObj>(hdr, "!*hdr.param");
    obj->frame = hdr.frameId;
    obj->pageCount = 0;
    FrameCreate(hdr.frameId, VN_PAGE_STYLE, VN_FRAME_CHILD_PAGES, UiCtlPageProc, nullptr, nullptr);
}

// A record that is null, past the table or without a procedure returns before pageCount moves,
// which keeps the page codes contiguous. Records for services 1, 7 and 11, with only the built-in
// procedures, give the buy page code 0, a log line, and the sell page code 1.
void VnFrameAddPage(VnFrameObj* obj, const CharVendorNotice* record) {
    if (!record)
        return;
    if (record->type >= VN_SERVICES) {
        VnFrameLogOnce(record->type, "is past the service table");
        return;
    }
    const VnPageRow& row = s_pageTable[record->type];
    if (!row.proc) {
        VnFrameLogOnce(record->type, "has no page");
        return;
    }
    LogMsg(LOG_DEBUG, "Vendor: agent %u's service %u opens its page", record->vendorAgent, record->type);
    // Holds the encoded tab text, so it has to live until CtlPageAddPage has returned.
    TArray<char16_t> tab;
    // The record itself becomes the page's creation parameter. The cast only fits it to a
    // parameter type that is not const; the page should still treat it as read-only.
    CtlPageAddPage(FrameGetChild(obj->frame, VN_FRAME_CHILD_PAGES), TextEncodeIdToBuffer(&tab, row.tab), 0,
                   obj->pageCount++, row.proc, const_cast<CharVendorNotice*>(record));
    FrameRelayout(obj->frame);
}

// Ids below FRAME_NOTIFY_EX are dropped before the child is checked, so the assertion concerns
// only extended notifications, which must come from the paged control.
void VnFrameNotify(VnFrameObj* obj, const FrameNotifyData& notify) {
    if (notify.notifyId < FRAME_NOTIFY_EX)
        return;
    if (notify.childCode != VN_FRAME_CHILD_PAGES)
        AssertFailed("msg.controlId == CTL_PAGE", __FILE__, __LINE__);
    // A choice is told to every page, not just the chosen one. The message has the id that adds a
    // page to the window, but here it goes to the pages and carries no record.
    if (notify.notifyId == CTL_PAGE_NOTIFY_CHOSEN) {
        const HFrame pages = FrameGetChild(obj->frame, VN_FRAME_CHILD_PAGES);
        for (uint32_t code = 0; code < obj->pageCount; ++code)
            if (const HFrame page = CtlMsgGetArg90(pages, code))
                FrameSendMsg(page, VN_FRAME_MSG_ADD, nullptr, nullptr);
    } else if (notify.notifyId == CTL_PAGE_NOTIFY_PAGE) {
        // A page's own notification arrives wrapped, with its code in notifyCode. A close request
        // from one page takes down the whole window, and its destroy message frees obj, so obj
        // must not be used after FrameDestroy.
        const auto* forwarded = static_cast<const CtlPageNotify*>(notify.data);
        if (forwarded && forwarded->notifyCode == VN_PAGE_NOTIFY_CLOSE)
            FrameDestroy(obj->frame);
    }
}

}  // namespace

TextId VnPageTabText(uint32_t service) {
    return service < VN_SERVICES ? s_pageTable[service].tab : VN_FRAME_NO_TEXT;
}

// A null proc is accepted and empties the row again. The table is read when a page is added, so a
// change affects later records and leaves pages already open with the procedure they were made
// with.
bool VnPageRegister(uint32_t service, FrameProc proc) {
    if (service >= VN_SERVICES || service == VN_SERVICE_NONE_7)
        return false;
    s_pageTable[service].proc = proc;
    return true;
}

FrameProc VnPageGetProc(uint32_t service) {
    return service < VN_SERVICES ? s_pageTable[service].proc : nullptr;
}

// Create and destroy do their own work and then still reach FrameDefProc. The cases that return 0
// are finished here and keep the default handling from running.
uint32_t VnFrameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnFrameCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnFrameObj>(hdr);
            break;
        case VN_FRAME_MSG_ADD:
            VnFrameAddPage(GmCtlObjOf<VnFrameObj>(hdr), static_cast<const CharVendorNotice*>(data));
            return 0;
        case FRAME_MSG_NOTIFY:
            // A notification that names this window as the child is not from the paged control, so
            // it takes the default path.
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                VnFrameNotify(GmCtlObjOf<VnFrameObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            FrameSetRect(FrameGetChild(hdr.frameId, VN_FRAME_CHILD_PAGES), {0, 0},
                         {size->width, size->height});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // The window adds no border of its own: its size is whatever the paged control wants
            // for the offered width and height.
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result =
                FrameMeasure(FrameGetChild(hdr.frameId, VN_FRAME_CHILD_PAGES), {msg->width, msg->height});
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// The object is looked up by window procedure, and a null window or a null answer counts as no
// pages.
uint32_t VnFrameGetPageCount(HFrame window) {
    const auto* obj =
        window ? static_cast<const VnFrameObj*>(FrameGetClassInstance(window, VnFrameProc)) : nullptr;
    return obj ? obj->pageCount : 0;
}

// pageCode is the position in which the page was added, not the service. If buy came first and
// sell second, the sell page is code 1 although its service is 11.
HFrame VnFrameGetPage(HFrame window, uint32_t pageCode) {
    const HFrame pages = window ? FrameGetChild(window, VN_FRAME_CHILD_PAGES) : 0;
    return pages ? CtlMsgGetArg90(pages, pageCode) : 0;
}

// ---- Transactions ----

TextId VnTransactionErrorText(uint32_t service, uint32_t code) {
    // Indexed by the reply code, 0 to 19. 1084 is the general text, used for codes without one of
    // their own and for codes past the end, so 7 gives 1088 and 20 gives 1084.
    static constexpr TextId TEXTS[] = {1084, 58771, 1084, 1083, 1084, 1085, 1086, 1088, 1089, 1087,
                                       1055, 1064,  1035, 1084, 1034, 1091, 1084, 1090, 1092, 1093};
    // Code 2 depends on the service and is settled before the lookup, so entry 2 of the table is
    // never read.
    if (code == 2)
        return service == VN_SERVICE_ACCT_NAME_SET    ? 58770
               : service == VN_SERVICE_GUILD_REGISTER ? 1033
                                                      : 1084;
    return code < sizeof(TEXTS) / sizeof(TEXTS[0]) ? TEXTS[code] : 1084;
}

// True means the message was one of the two vendor replies, even when it was ignored, so the
// caller learns only that it needs no other handling. To see whether the transaction ended, look
// at pending.
bool VnTransactionReply(HFrame page, uint32_t msgId, const void* data, const VnReplyRules& rules,
                        bool* pending) {
    if (msgId != UI_MSG_VENDOR_KIND && msgId != UI_MSG_VENDOR_RESULT)
        return false;
    const auto* words = static_cast<const uint32_t*>(data);
    // words[0] is the service. A reply for another service, or one that comes when nothing is
    // pending, is swallowed without a sound or dialog, so a repeated reply has no second effect.
    if (!words || words[0] != rules.service || !*pending)
        return true;
    *pending = false;
    // This kind ends the transaction with the page's sound. The other always opens the error
    // dialog, even for code 0, which gets text 1084.
    if (msgId == UI_MSG_VENDOR_KIND) {
        VnPlaySound(rules.sound);
        return true;
    }
    // The old dialog goes first so that errorChild names a single child when the new one is made.
    if (const HFrame old = FrameGetChild(page, rules.errorChild))
        FrameDestroy(old);
    UiErrorDialogCreate(page, rules.errorChild, TextEncodeId(VnTransactionErrorText(rules.service, words[1])),
                        false, false);
    return true;
}

// Passing null brings back UiPlaySound. The pointer is kept until the next call, so the procedure
// must stay callable until then.
void VnSetSoundProc(void (*proc)(const char16_t* name)) {
    s_vnSoundProc = proc;
}

void VnPlaySound(const char16_t* name) {
    if (s_vnSoundProc)
        s_vnSoundProc(name);
    else
        UiPlaySound(name, false);
}

// ---- Shared makers ----

namespace VnUi {

// The pictures must be closed or zeroed on entry, since opening over live lists would lose the
// handles that VnButtonPicturesClose needs. The background sheet holds sheetCount pictures, while
// check and highlight are single images of the button's size.
void VnButtonPicturesOpen(VnButtonPictures* pictures, uint32_t sheetArt, uint32_t sheetCount,
                          uint32_t checkArt, uint32_t highlightArt) {
    if (pictures->background || pictures->check || pictures->highlight)
        AssertFailed("!sm_backgroundImageList", __FILE__, __LINE__);
    const Coord2u side = {VN_BUTTON_PICTURE_SIDE, VN_BUTTON_PICTURE_SIDE};
    pictures->background =
        FrameImageListCreateFromArt(17, 7, 18, side, {256, 128}, UiCtlArt::CPath(sheetArt), sheetCount);
    pictures->check = FrameImageListCreateFromArt(17, 7, 18, side, side, UiCtlArt::CPath(checkArt), 1);
    pictures->highlight =
        FrameImageListCreateFromArt(17, 7, 18, side, side, UiCtlArt::CPath(highlightArt), 1);
}

// Handles are cleared after closing, so a second call does nothing and the set can be opened
// again. A partly opened set is handled too.
void VnButtonPicturesClose(VnButtonPictures* pictures) {
    for (HFrameImageList* list : {&pictures->background, &pictures->check, &pictures->highlight}) {
        if (*list)
            FrameImageListClose(*list);
        *list = nullptr;
    }
}

// Picture 0xFFFFFFFF means no background, yet the check mark and the highlight still follow the
// button's state. Only the background uses the model from the message.
void VnButtonPicturesDraw(HFrame button, const FrameAddMsg& add, const VnButtonPictures& pictures,
                          uint32_t picture) {
    if (pictures.background && picture != 0xFFFFFFFFu)
        FrameSetLayerImage(button, add.rect, pictures.background, picture, add.layer, add.model);
    if (pictures.check && CtlBtnIsChecked(button))
        FrameSetLayerImage(button, add.rect, pictures.check, 0, add.layer, nullptr);
    if (pictures.highlight && FrameHasMouseFocus(button))
        FrameSetLayerImage(button, add.rect, pictures.highlight, 0, add.layer, nullptr);
}

// The result is the list inside the view, not the view. The code belongs to the view, so a later
// lookup from the parent has to go through ListOf.
HFrame MakeListView(HFrame parent, uint32_t viewStyle, uint32_t code, uint32_t listStyle,
                    const char16_t* name) {
    const HFrame view = FrameCreate(parent, viewStyle, code, UiCtlViewProc, nullptr, name);
    FrameSubclass(view, UiCtlFrameProc, 0);
    CtlViewSetPage(view, listStyle, CtlFrameListSelectProc, nullptr);
    return CtlViewGetPage(view);
}

HFrame ListOf(HFrame parent, uint32_t code) {
    const HFrame view = FrameGetChild(parent, code);
    return view ? CtlViewGetPage(view) : 0;
}

HFrame MakeButton(HFrame parent, uint32_t style, uint32_t code, uint32_t textId, const char16_t* name) {
    const HFrame button = FrameCreate(parent, style, code, UiCtlBtnProc, nullptr, name);
    SetButtonText(button, textId);
    return button;
}

void SetButtonText(HFrame button, uint32_t textId) {
    TArray<char16_t> coded;
    if (button)
        CtlBtnSetCodedText(button, TextEncodeIdToBuffer(&coded, textId));
}

// A textId of 0 leaves the control without text, to be filled later through SetCoded.
HFrame MakeText(HFrame parent, uint32_t style, uint32_t code, uint32_t textId, const char16_t* name) {
    const HFrame text = FrameCreate(parent, style, code, CtlTextProc, nullptr, name);
    if (textId) {
        TArray<char16_t> coded;
        CtlTextSetCodedText(text, TextEncodeIdToBuffer(&coded, textId));
    }
    return text;
}

void SetCoded(HFrame text, const char16_t* coded) {
    if (!text)
        return;
    // Single-line and multi-line text controls have separate setters, so the frame's class decides
    // which one is called.
    if (FrameHasClass(text, CtlTextMlProc))
        CtlTextMlSetCodedText(text, coded);
    else
        CtlTextSetCodedText(text, coded);
}

// The texts go in by message: 88 carries the caller's coded text, 94 text 25 and 92 text 26. The
// two buffers are separate so that both encoded strings last until the function returns.
HFrame MakeConfirm(HFrame parent, uint32_t style, uint32_t code, const char16_t* coded) {
    const HFrame box = FrameCreate(parent, style, code, UiCtlDlgMsgProc, nullptr, nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    FrameSendMsg(box, 88, const_cast<char16_t*>(coded), nullptr);
    TArray<char16_t> yes, no;
    FrameSendMsg(box, 94, const_cast<char16_t*>(TextEncodeIdToBuffer(&yes, 25)), nullptr);
    FrameSendMsg(box, 92, const_cast<char16_t*>(TextEncodeIdToBuffer(&no, 26)), nullptr);
    return box;
}

// A missing child is ignored, so a page can call this before the child exists or after it is gone.
void EnableChild(HFrame parent, uint32_t code, bool enabled) {
    if (const HFrame child = FrameGetChild(parent, code))
        FrameEnable(child, enabled);
}

void ShowChild(HFrame parent, uint32_t code, bool shown) {
    if (const HFrame child = FrameGetChild(parent, code))
        FrameShow(child, shown);
}

// Rows are placed from the largest y downwards, after a first pass has summed the rows that do not
// fill. For height 300 and rows of 20, fill and 30, the sum is 50, the fill row gets 250, and the
// rows land at y 280, 30 and 0. Use at most one shown fill row, since each takes the whole
// remainder. A height of 0 means the child is measured at the given width.
void StackChildren(HFrame parent, const StackRow* rows, uint32_t count, float width, float height) {
    float fixed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const HFrame child = FrameGetChild(parent, rows[i].code);
        if (child && FrameIsShown(child) && !rows[i].fill)
            fixed += rows[i].height ? rows[i].height : FrameMeasure(child, {width, 0}).y;
    }
    float top = height;
    for (uint32_t i = 0; i < count; ++i) {
        const HFrame child = FrameGetChild(parent, rows[i].code);
        // Must match the test of the first pass, or a hidden child would leave a gap or overrun
        // the space.
        if (!child || !FrameIsShown(child))
            continue;
        // When the fixed rows need more than the height, the fill row shrinks to 0 and later rows
        // run below y 0: with height 40 in the example above, the last row lands at -10.
        const float h = rows[i].fill ? std::max(0.0f, height - fixed)
                                     : (rows[i].height ? rows[i].height : FrameMeasure(child, {width, 0}).y);
        top -= h;
        FrameSetRect(child, {0, top}, {width, h});
    }
}

// Unlike the first pass of StackChildren, this counts fill rows too, by their own or measured
// height. Rows of 20, a fill row of 100 and 30 give 150, and laying them out in 150 returns
// exactly 100 to the fill row.
float StackMeasure(HFrame parent, const StackRow* rows, uint32_t count, float width) {
    float sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const HFrame child = FrameGetChild(parent, rows[i].code);
        if (child && FrameIsShown(child))
            sum += rows[i].height ? rows[i].height : FrameMeasure(child, {width, 0}).y;
    }
    return sum;
}

}  // namespace VnUi
