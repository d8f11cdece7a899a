// Hands the game view the reading windows of this library.
#include "Game/Ui/Game/Book/Book.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"

namespace {
constexpr uint32_t BK_DLG_FEAT_BOARD = 12;
}

void BkApiRegister() {
    GmViewSetReaderProcs(BkMainProc, CreditsProc);
    GmViewSetDialogProc(BK_DLG_FEAT_BOARD, FeatBoardProc);
}

void BkApiUnregister() {
    GmViewSetReaderProcs(nullptr, nullptr);
    GmViewSetDialogProc(BK_DLG_FEAT_BOARD, nullptr);
}
