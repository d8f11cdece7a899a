// Hands the game view the vendor window (both of its dialog rows).
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Vendor/Vendor.h"

namespace {
constexpr uint32_t VN_DLG_VENDOR = 55;
constexpr uint32_t VN_DLG_NPC_INTERACT = 56;
}  // namespace

void VnUiRegister() {
    GmViewSetDialogProc(VN_DLG_VENDOR, VnFrameProc);
    GmViewSetDialogProc(VN_DLG_NPC_INTERACT, VnFrameProc);
}

void VnUiUnregister() {
    GmViewSetDialogProc(VN_DLG_VENDOR, nullptr);
    GmViewSetDialogProc(VN_DLG_NPC_INTERACT, nullptr);
}
