// Hands the game view the vendor window (both of its dialog rows) and the trade window.
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Vendor/GmTrade.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnGuild.h"
#include "Game/Ui/Game/Vendor/VnPages.h"
#include "Game/Ui/Game/Vendor/VnSkillPages.h"

namespace {
constexpr uint32_t VN_DLG_TRADE = 54;
constexpr uint32_t VN_DLG_VENDOR = 55;
constexpr uint32_t VN_DLG_NPC_INTERACT = 56;
}  // namespace

void VnUiRegister() {
    GmViewSetDialogProc(VN_DLG_VENDOR, VnFrameProc);
    GmViewSetDialogProc(VN_DLG_NPC_INTERACT, VnFrameProc);
    GmViewSetDialogProc(VN_DLG_TRADE, DlgTradeProc);
    VnPagesRegister();
    VnGuildPagesRegister();
    VnSkillPagesRegister();
}

void VnUiUnregister() {
    GmViewSetDialogProc(VN_DLG_VENDOR, nullptr);
    GmViewSetDialogProc(VN_DLG_NPC_INTERACT, nullptr);
    GmViewSetDialogProc(VN_DLG_TRADE, nullptr);
}
