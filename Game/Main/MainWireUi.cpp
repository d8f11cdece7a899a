// The interface's wiring: the game view's windows and the screens the state driver shows, each
// library's registration once, after the world's (MainWire.cpp).
#include "Game/Main/MainWire.h"
#include "Game/Ui/Game/Book/Book.h"
#include "Game/Ui/Game/CharCreate/CharCreate.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/Deck/DeckBuilder.h"
#include "Game/Ui/Game/Friends/Friends.h"
#include "Game/Ui/Game/GmApi.h"
#include "Game/Ui/Game/GmLabel.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Guild/GuildWindow.h"
#include "Game/Ui/Game/Map/GmMapTag.h"
#include "Game/Ui/Game/Map/GmMapWindow.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Pvp/PvpItem.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/UiDump.h"
#include "Game/Ui/UiGame.h"

#define WIRE(registration, ...) \
    (s_marks.Mark("hook table set twice: " #registration, 0), registration(__VA_ARGS__))

namespace {

CMainWireMarks s_marks;

void DumpGameLines(TArray<char>* out) {
    GmViewDumpDialogLines(out);
    GmCtlItemImageDumpLines(out);
}

}  // namespace

void MainWireInterface() {
    // The game view and its heads-up windows, then the libraries of further windows.
    WIRE(GmApiRegister);
    WIRE(CrApiRegister);
    WIRE(GuildUiRegister);
    WIRE(PtApiRegister);
    WIRE(VnUiRegister);
    WIRE(FriendsUiRegister);
    WIRE(PvpItemUiRegister);
    WIRE(BkApiRegister);
    WIRE(DeckBuilderUiRegister);
    WIRE(GmMapWindowRegister);
    // The map name label reads the current map's row, kind and guilds as the world map does.
    WIRE(GmLabelSetMapInfoProc, GmMapLabelInfo);
    // The character select screen's summary is taken from the player's composite and character.
    WIRE(UiGameSetSummaryProc, UiGameSummaryFromPlayer);
    // The interface dump names the game view's open windows by their rows and the items shown.
    WIRE(UiDumpSetGameLines, DumpGameLines);
}

void MainUnwireInterface() {
    UiDumpSetGameLines(nullptr);
    UiGameSetSummaryProc(nullptr);
    GmLabelSetMapInfoProc(nullptr);
    GmMapWindowUnregister();
    GmViewSetDialogProc(GM_DLG_DECK_BUILDER, nullptr);
    BkApiUnregister();
    GmViewSetDialogProc(GM_DLG_PVP_ITEM_CREATE, nullptr);
    GmViewSetDialogProc(GM_DLG_FRIENDS, nullptr);
    VnUiUnregister();
    PtApiUnregister();
    GuildUiUnregister();
    UiGameSetCharCreateProc(nullptr);
    GmApiUnregister();
    s_marks.Clear();
}
