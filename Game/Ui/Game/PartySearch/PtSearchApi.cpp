// Hands the game view the party search window and the battle guide.
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/PartySearch/PartySearch.h"

void PtSearchApiRegister() {
    GmViewSetDialogProc(GM_DLG_PARTY_SEARCH, PartySearchProc);
    GmViewSetDialogProc(PT_BATTLE_DIALOG, PartyBattleProc);
}

void PtSearchApiUnregister() {
    GmViewSetDialogProc(GM_DLG_PARTY_SEARCH, nullptr);
    GmViewSetDialogProc(PT_BATTLE_DIALOG, nullptr);
}
