// Hands the game view the vendor window (both of its dialog rows) and the trade window.
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Vendor/GmTrade.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnGuild.h"
#include "Game/Ui/Game/Vendor/VnPages.h"
#include "Game/Ui/Game/Vendor/VnSkillPages.h"

void VnUiRegister() {
    GmViewSetDialogProc(GM_DLG_VENDOR, VnFrameProc);
    GmViewSetDialogProc(GM_DLG_MERCHANT, VnFrameProc);
    GmViewSetDialogProc(GM_DLG_TRADE, DlgTradeProc);
    VnPagesRegister();
    VnGuildPagesRegister();
    VnSkillPagesRegister();
}

void VnUiUnregister() {
    GmViewSetDialogProc(GM_DLG_VENDOR, nullptr);
    GmViewSetDialogProc(GM_DLG_MERCHANT, nullptr);
    GmViewSetDialogProc(GM_DLG_TRADE, nullptr);
    VnPagesUnregister();
    VnGuildPagesUnregister();
    VnSkillPagesUnregister();
}
