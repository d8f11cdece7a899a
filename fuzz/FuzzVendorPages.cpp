// The vendor window's trader, crafter, collector, unlock and account name pages open while the
// item and character clients take whatever a game server sends: vendor records of every service
// (each opens its page in the window), stock and price lists, quotes, results, hero and item
// unlock lists, replacements, items arriving, changing and leaving. Byte 0 gives the chunk size,
// byte 1 picks the client of each chunk (one bit a step); the rest is the deciphered stream.
// Nothing asserts or divides by zero, and the frames all go when the run ends.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/CharMsg.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnPages.h"
#include "Game/Ui/UiMsg.h"
#include "Net/Msg/MsgInt.h"
#include "Testing/PropScope.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzCliRows.h"
#include "fuzz/FuzzUiHost.h"
#include "fuzz/FuzzUiLink.h"

#include <cstddef>
#include <cstdint>

namespace FuzzVendorPagesLocal {

namespace {

constexpr uint32_t kVendorItemProtocol = 0x67;
constexpr uint32_t kVendorCharProtocol = 0x68;

// The game view's part: every vendor record goes to the one vendor window.
HFrame s_vendorWindow = 0;

uint32_t VendorHostProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case UI_MSG_VENDOR_WINDOW:
            if (s_vendorWindow && FrameIsValid(s_vendorWindow))
                FrameSendMsg(s_vendorWindow, VN_FRAME_MSG_ADD, data, nullptr);
            return 0;
        case FRAME_MSG_CREATE:
            FrameRegisterMsg(hdr.frameId, UI_MSG_VENDOR_WINDOW);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Every page open from the start, each with a record of its service, beside the window.
void VendorOpenPages(HFrame host) {
    static const uint32_t s_items[] = {40, 41, 42, 43};
    static const FrameProc s_pages[] = {VnTradeBuyPageProc,   VnTradeSellPageProc,  VnCraftPageProc,
                                        VnCollectPageProc,    VnUnlockHeroPageProc, VnUnlockItemPageProc,
                                        VnAcctNameSetPageProc};
    static const uint32_t s_services[] = {
        VN_SERVICE_TRADE_BUY,   VN_SERVICE_TRADE_SELL,  VN_SERVICE_CRAFT,        VN_SERVICE_COLLECT,
        VN_SERVICE_UNLOCK_HERO, VN_SERVICE_UNLOCK_ITEM, VN_SERVICE_ACCT_NAME_SET};
    for (uint32_t i = 0; i < sizeof(s_pages) / sizeof(s_pages[0]); ++i) {
        CharVendorNotice record = {};
        record.type = s_services[i];
        record.words[0] = i == 1 ? 11 : 257;
        record.words[1] = i;  // lot sizes 0 and 1
        record.count = 4;
        record.values = s_items;
        record.last = 41;
        const HFrame page = FrameCreate(host, 0, 20 + i, s_pages[i], &record, nullptr);
        FrameSetRect(page, {0, 0}, {500, 400 - 40.0f * float(i)});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536)
        return 0;
    static Testing::PropScope s_props;
    FuzzUiLoadPrefs();
    static const bool s_ready = [] {
        TimeContextSet(132223104000000000ull, 1000);
        VnSetSoundProc([](const char16_t*) {});
        VnPagesRegister();
        FuzzCliRegisterRows(kVendorItemProtocol, ItemCliRecvRows);
        FuzzCliRegisterRows(kVendorCharProtocol, CharMsgRecvRows);
        return true;
    }();
    (void)s_ready;
    ItemCliReset();
    CharCliContextReset();
    FrameIdTableReset();
    const HFrame root = FrameCreateRoot()->msg.m_id;
    const HFrame host = FrameCreate(root, 0, 6, VendorHostProc, nullptr, u"GameView");
    FrameSetRect(host, {0, 0}, {1024, 768});

    FuzzCliLink item(kVendorItemProtocol), character(kVendorCharProtocol);
    // The player's inventory is there before any vendor is talked to: message 324 {12, 0}.
    uint8_t inventory[] = {0x44, 0x01, 12, 0, 0};
    FuzzCheck(item.Feed(inventory, inventory, sizeof(inventory)));
    s_vendorWindow = FrameCreate(host, 0, 10, VnFrameProc, nullptr, u"Vendor");
    FrameSetRect(s_vendorWindow, {0, 0}, {600, 500});
    VendorOpenPages(host);
    FuzzCliLink* const links[] = {&item, &character};
    FuzzCliFeedLinks(links, 2, data, size, FuzzUiTick, 0.25f);
    for (int i = 0; i < 2; ++i)
        FuzzUiTick(16.0f);
    s_vendorWindow = 0;
    FuzzUiEndInput(host);
    FuzzCheck(!VnElementCacheExists());
    return 0;
}

}  // namespace FuzzVendorPagesLocal
