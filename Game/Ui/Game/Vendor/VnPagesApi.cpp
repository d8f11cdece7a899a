// Puts the trader, crafter, collector, unlock and account name pages into the vendor window's
// page table.
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnPages.h"

namespace {

struct VnPagesRow {
    uint32_t service;
    FrameProc proc;
};
constexpr VnPagesRow VN_PAGES_ROWS[] = {
    {VN_SERVICE_ACCT_NAME_SET, VnAcctNameSetPageProc},
    {VN_SERVICE_COLLECT, VnCollectPageProc},
    {VN_SERVICE_CRAFT, VnCraftPageProc},
    {VN_SERVICE_TRADE_BUY, VnTradeBuyPageProc},
    {VN_SERVICE_TRADE_SELL, VnTradeSellPageProc},
    {VN_SERVICE_UNLOCK_HERO, VnUnlockHeroPageProc},
    {VN_SERVICE_UNLOCK_ITEM, VnUnlockItemPageProc},
};

}  // namespace

void VnPagesRegister() {
    for (const VnPagesRow& row : VN_PAGES_ROWS)
        VnPageRegister(row.service, row.proc);
}

void VnPagesUnregister() {
    for (const VnPagesRow& row : VN_PAGES_ROWS)
        VnPageRegister(row.service, nullptr);
}
