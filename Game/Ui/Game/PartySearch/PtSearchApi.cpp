// Hands the game view the party search window and the battle guide.
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/PartySearch/PartySearch.h"

void PtSearchApiRegister() {
    GmViewSetDialogProc(PT_SEARCH_DIALOG, PartySearchProc);
    GmViewSetDialogProc(PT_BATTLE_DIALOG, PartyBattleProc);
}

void PtSearchApiUnregister() {
    GmViewSetDialogProc(PT_SEARCH_DIALOG, nullptr);
    GmViewSetDialogProc(PT_BATTLE_DIALOG, nullptr);
}
