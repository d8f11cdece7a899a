// The game view's floating dialogs: one table row per movable window, and the one operation that
// opens, raises and closes any of them from its row.
#include "Game/Ui/Game/GmViewDialog.h"
#include "Base/Os/Assert.h"
#include "Engine/Frame/FrameDump.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/GmChatLog.h"
#include "Game/Ui/Game/GmViewDialogPlace.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/UiMsg.h"

namespace {

using GmViewDetail::HudProcOf;
using GmViewDetail::PendingProc;

// The NO_ values mark a table column as unused. Each lies above the real values in its column,
// which is why some checks are written as "less than".
constexpr uint32_t NO_TEXT = 100298;
constexpr uint32_t NO_KEY = 298;
// 0 cannot serve as the marker, because start menu item 0 is real: it is the aggregate
// inventory's.
constexpr uint32_t NO_ITEM = 17;
// Compared with "less than" wherever a placement is loaded or saved, so window prefs must stay
// below it.
constexpr uint32_t NO_PREF = 106;
constexpr uint32_t PREF_KEEP_DIALOG_STYLE = 103;
constexpr uint32_t DIALOG_INVENTORY = 17;
constexpr uint32_t DIALOG_INV_AGGREGATE = 19;
constexpr uint32_t DIALOG_VENDOR = 55;
// The vendor's table row has NO_PREF, so GmViewOpenDialog restores no placement for it.
// GmViewOnDialogPlacement puts this pref in its place when saving.
constexpr uint32_t PREF_VENDOR = 96;
constexpr uint32_t PREF_PARTY = 76;
// The party window is a child of the view but has no row in the dialog table, so its placement is
// saved through a branch of its own.
constexpr uint32_t CHILD_PARTY_WINDOW = 99;

// Procedures installed at run time, by dialog id. A null entry falls back to the one in the table.
FrameProc s_dialogProcs[GM_DIALOGS];

// Windows still to come share the pending procedure; each takes its own as it lands.
const GmFloatingDialogDef FLOATING_DIALOGS[GM_DIALOGS] = {
    {PendingProc, u"AgentCommander0", 0x163, 0x20, 0x1, NO_TEXT, 220, NO_ITEM, 55},
    {PendingProc, u"AgentCommander1", 0x163, 0x20, 0x1, NO_TEXT, 221, NO_ITEM, 56},
    {PendingProc, u"AgentCommander2", 0x163, 0x20, 0x1, NO_TEXT, 222, NO_ITEM, 57},
    {PendingProc, u"AgentCommander3", 0x163, 0x20, 0x1, NO_TEXT, 294, NO_ITEM, 98},
    {PendingProc, u"AgentCommander4", 0x163, 0x20, 0x1, NO_TEXT, 295, NO_ITEM, 99},
    {PendingProc, u"AgentCommander5", 0x163, 0x20, 0x1, NO_TEXT, 296, NO_ITEM, 100},
    {PendingProc, u"AgentCommander6", 0x163, 0x20, 0x1, NO_TEXT, 297, NO_ITEM, 101},
    {PendingProc, u"Announcement", 0x159, 0x20, 0x0, 823, NO_KEY, NO_ITEM, NO_PREF},
    {PendingProc, u"Attributes", 0x159, 0x20, 0x1, 706, 138, 1, 58},
    {PendingProc, u"AutoTourn", 0x159, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, 59},
    {PendingProc, u"DeckBuilder", 0x159, 0x20, 0x1, NO_TEXT, 143, 2, 60},
    {PendingProc, u"Dye", 0x159, 0x20, 0x0, 56399, NO_KEY, NO_ITEM, 61},
    {PendingProc, u"FeatBoard", 0x159, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, NO_PREF},
    {PendingProc, u"Friends", 0x159, 0x20, 0x1, 1343, 185, 4, 62},
    {PendingProc, u"Guild", 0x159, 0x20, 0x1, 1344, 186, 5, 63},
    {PendingProc, u"HairStyle", 0x141, 0x20, 0x0, 84433, NO_KEY, NO_ITEM, 64},
    {PendingProc, u"HelpGuide", 0x159, 0x20, 0x1, 69097, 228, 6, 65},
    {PendingProc, u"Inventory", 0x141, 0x20, 0x1, NO_TEXT, 139, 7, 66},
    {PendingProc, u"InvAccount", 0x141, 0x20, 0x0, 795, NO_KEY, NO_ITEM, 67},
    {PendingProc, u"InvAggregate", 0x159, 0x20, 0x1, 843, 184, 0, 68},
    {PendingProc, u"InvAuxiliary", 0x141, 0x0, 0x20, 802, NO_KEY, NO_ITEM, 69},
    {PendingProc, u"InvEquipSet", 0x141, 0x20, 0x0, 1161, NO_KEY, NO_ITEM, NO_PREF},
    {PendingProc, u"InvUpgrade", 0x141, 0x30, 0x0, 39909, NO_KEY, NO_ITEM, 95},
    {PendingProc, u"MapWindow", 0x159, 0x20, 0x1, NO_TEXT, 182, 9, 70},
    {PendingProc, u"MercenaryRoster", 0x141, 0x20, 0x0, 93655, NO_KEY, NO_ITEM, NO_PREF},
    {PendingProc, u"NPCInteract", 0x1, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, NO_PREF},
    {PendingProc, u"ObserveSelect", 0x159, 0x20, 0x1, 827, 194, 10, 72},
    {PendingProc, u"PartyBattle", 0x159, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, 75},
    {PendingProc, u"PartyContextMenu", 0x0, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, NO_PREF},
    {PendingProc, u"PartyMinions", 0x159, 0x20, 0x7, 88052, 253, NO_ITEM, 97},
    {PendingProc, u"PartySearch", 0x159, 0x20, 0x1, 52266, 191, 14, 77},
    {PendingProc, u"PetCommanderPlayer", 0x163, 0x20, 0x0, NO_TEXT, 223, NO_ITEM, 78},
    {PendingProc, u"PetCommanderHero0", 0x163, 0x20, 0x0, NO_TEXT, 224, NO_ITEM, 79},
    {PendingProc, u"PetCommanderHero1", 0x163, 0x20, 0x0, NO_TEXT, 225, NO_ITEM, 80},
    {PendingProc, u"PetCommanderHero2", 0x163, 0x20, 0x0, NO_TEXT, 226, NO_ITEM, 81},
    {PendingProc, u"PetCommanderHero3", 0x163, 0x20, 0x0, NO_TEXT, 254, NO_ITEM, 102},
    {PendingProc, u"PetCommanderHero4", 0x163, 0x20, 0x0, NO_TEXT, 255, NO_ITEM, 103},
    {PendingProc, u"PetCommanderHero5", 0x163, 0x20, 0x0, NO_TEXT, 256, NO_ITEM, 104},
    {PendingProc, u"PetCommanderHero6", 0x163, 0x20, 0x0, NO_TEXT, 257, NO_ITEM, 105},
    {PendingProc, u"PvpItemCreate", 0x159, 0x20, 0x0, 50515, 218, NO_ITEM, 82},
    {PendingProc, u"Quest", 0x159, 0x20, 0x1, 1116, 142, 15, 83},
    {PendingProc, u"Salvage", 0x141, 0x30, 0x0, 38526, NO_KEY, NO_ITEM, 84},
    {PendingProc, u"ScoreChart", 0x159, 0x20, 0x1, 1151, 189, 16, 85},
    {PendingProc, u"SelectMission", 0x159, 0x20, 0x0, 836, NO_KEY, NO_ITEM, 87},
    {PendingProc, u"DlgSkillCapture", 0x159, 0x20, 0x0, 860, NO_KEY, NO_ITEM, NO_PREF},
    {PendingProc, u"DlgSkillPlace", 0x1, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, NO_PREF},
    {PendingProc, u"SkillTome", 0x159, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, 88},
    {PendingProc, u"TempltCodeEquip", 0x141, 0x20, 0x0, 50525, 209, NO_ITEM, NO_PREF},
    {PendingProc, u"TempltCodeSkill", 0x141, 0x20, 0x0, 50526, 210, NO_ITEM, NO_PREF},
    {PendingProc, u"TempltLoadEquip", 0x159, 0x20, 0x0, 50525, 209, NO_ITEM, 89},
    {PendingProc, u"TempltLoadSkill", 0x159, 0x20, 0x0, 50526, 210, NO_ITEM, 89},
    {PendingProc, u"TempltManage", 0x159, 0x20, 0x0, 54203, 211, NO_ITEM, 91},
    {PendingProc, u"TempltSaveEquip", 0x159, 0x20, 0x0, 50530, 212, NO_ITEM, 92},
    {PendingProc, u"TempltSaveSkill", 0x159, 0x20, 0x0, 50531, 213, NO_ITEM, 93},
    {PendingProc, u"DlgTrade", 0x141, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, 94},
    {PendingProc, u"Vendor", 0x159, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, NO_PREF},
    {PendingProc, u"NPCInteract", 0x141, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, NO_PREF},
    {PendingProc, u"Vote", 0x0, 0x30, 0x0, NO_TEXT, NO_KEY, NO_ITEM, NO_PREF},
};

// Turns a template dialog's index into a row: 0 gives 47, TempltCodeEquip; 4 gives 51,
// TempltManage; 6 gives 53, TempltSaveSkill. The numbers are positions in the table above and must
// follow it when rows are inserted.
constexpr uint32_t TEMPLATE_TO_DIALOG[] = {47, 48, 49, 50, 51, 52, 53};

// Shared by opening and by the caption refresh. Rows without a title or key action skip that part,
// and the window keeps whatever its own procedure has set.
void SetCaptions(HFrame dialog, const GmFloatingDialogDef& row) {
    if (row.titleTextId < NO_TEXT) {
        TArray<char16_t> title;
        FrameSetTitle(dialog, TextEncodeIdToBuffer(&title, row.titleTextId));
    }
    if (row.keyAction != NO_KEY) {
        uint32_t cursor = 0;
        uint32_t key = 0;
        // The enumeration is asked once, so a single key is shown even if several are bound to the
        // action.
        if (FrameEnumKeys(row.keyAction, &cursor, &key))
            FrameSetHotkeyText(dialog, ConstKeyGetName(key));
    }
}

void SavePlacement(HFrame frame, uint32_t windowPref) {
    // With the feature flag on, placements are neither saved nor restored, so the desktop layout's
    // stored positions stay as they were.
    if (GmViewGetFeatureFlag())
        return;
    FramePlacement placement;
    FrameGetPosition(frame, &placement);
    // The coordinates go in as left, bottom, right, top. GmViewRestoreDialogPlacement reads them
    // back by index, so the two orders must be changed together.
    const PrefPlacement stored = {placement.flags,
                                  {placement.left, placement.bottom, placement.right, placement.top}};
    PrefWindow window;
    PrefWindowFromPlacement(windowPref, &stored, &window);
    PrefSetWindow(windowPref, window);
}

}  // namespace

// The procedures in these rows are the defaults. For the one in effect, ask GmViewGetDialogProc.
const GmFloatingDialogDef* GmViewGetDialogTable() {
    return FLOATING_DIALOGS;
}

// The procedure is read when a window is created, so one that is already open keeps its old one
// until it is opened anew. Null brings back the table's default.
void GmViewSetDialogProc(uint32_t id, FrameProc proc) {
    if (id >= GM_DIALOGS)
        AssertFailed("id < GM_DIALOGS", __FILE__, __LINE__);
    s_dialogProcs[id] = proc;
}

FrameProc GmViewGetDialogProc(uint32_t id) {
    if (id >= GM_DIALOGS)
        AssertFailed("id < GM_DIALOGS", __FILE__, __LINE__);
    // GmViewOpenDialog makes the same choice on its own, so a change to this fallback belongs in
    // both places.
    return s_dialogProcs[id] ? s_dialogProcs[id] : FLOATING_DIALOGS[id].proc;
}

// Appends one tab-separated line per row: the word dialog, the row, the frame handle and the name.
// Closed dialogs are listed too, so a line's position gives its row, as in row 17 for Inventory.
// Without a valid view nothing is written.
void GmViewDumpDialogLines(TArray<char>* out) {
    const HFrame view = GmViewGetFrame();
    if (!view || !FrameIsValid(view))
        return;
    for (uint32_t row = 0; row < GM_DIALOGS; ++row) {
        for (const char* c = "dialog\t"; *c; ++c)
            out->Add(*c);
        FrameDumpAppendNumber(out, row);
        out->Add('\t');
        FrameDumpAppendNumber(out, int64_t(DialogGetFrame(view, row)));
        out->Add('\t');
        const char16_t* name = FLOATING_DIALOGS[row].name;
        uint32_t length = 0;
        while (name[length])
            ++length;
        FrameDumpAppendText(out, name, length);
        out->Add('\n');
    }
}

// A dialog's child code is its id plus GM_VIEW_CHILD_DIALOG_FIRST. No handle is kept anywhere
// else, so having this child is what "open" means throughout the file.
HFrame DialogGetFrame(HFrame view, uint32_t id) {
    return FrameGetChild(view, GM_VIEW_CHILD_DIALOG_FIRST + id);
}

void GmViewRestoreDialogPlacement(HFrame dialog, bool applyWidth, bool applyHeight, uint32_t windowPref) {
    if (GmViewGetFeatureFlag())
        return;
    PrefWindow window;
    PrefGetWindow(windowPref, &window);
    PrefPlacement stored;
    PrefWindowToPlacement(&window, &stored);
    const FramePlacement placement = {stored.flags, stored.coord[0], stored.coord[1], stored.coord[2],
                                      stored.coord[3]};
    // The stored size comes in with the position, so a dimension that is not wanted has to be
    // zeroed after this call. Done earlier, it would be overwritten.
    FrameSetPosition(dialog, &placement);
    if (!applyWidth)
        FrameSetWidth(dialog, 0.0f);
    if (!applyHeight)
        FrameSetHeight(dialog, 0.0f);
}

// With param 0 an open window is kept, raised and returned. A nonzero param closes and rebuilds
// it, because the window's procedure gets the param at creation. The result is 0 after closing,
// and also when the new window did not survive its creation.
HFrame GmViewOpenDialog(HFrame view, uint32_t id, bool open, uintptr_t param) {
    // The nested call uses id 19, which does not match this test, so it goes no deeper than one
    // level. It passes open along, so the two windows also close together. Param 1 makes an
    // inventory that is already open be rebuilt.
    if (GcPlatformIsSteamDeck() && id == DIALOG_INVENTORY) {
        // On the handheld the aggregate inventory travels with the inventory.
        GmViewOpenDialog(view, DIALOG_INV_AGGREGATE, open, 1);
        param = 1;
    } else if (id >= GM_DIALOGS) {
        AssertFailed("dialog < arrsize(s_floatingDialogs)", __FILE__, __LINE__);
    }
    const GmFloatingDialogDef& row = FLOATING_DIALOGS[id];
    const uint32_t code = GM_VIEW_CHILD_DIALOG_FIRST + id;
    // Written before the window is touched, for opening and closing alike. GmViewReopenDialogs
    // later reads this to decide what to bring back, so code that must not change it has to
    // destroy the frame itself.
    if (row.flags & GM_DIALOG_FLAG_REMEMBER)
        PrefSetWindowVisible(row.windowPref, open);
    HFrame dialog = FrameGetChild(view, code);
    if (!open) {
        if (dialog)
            FrameDestroy(dialog);
        return 0;
    }
    if (dialog && !param) {
        FrameGetOverlayId(dialog);
        if (!(row.flags & GM_DIALOG_FLAG_NO_FOCUS))
            FrameGamepadActivate(dialog);
        return dialog;
    }
    // The old window has to go first, as the new one takes the same child code.
    if (dialog)
        FrameDestroy(dialog);
    const FrameProc proc = s_dialogProcs[id] ? s_dialogProcs[id] : row.proc;
    dialog = FrameCreate(view, row.frameStyle, code, proc, reinterpret_cast<void*>(param), row.name);
    // A window that found nothing to show in its record is gone already.
    if (!FrameIsValid(dialog))
        return 0;
    FrameSetGamepadFlags(dialog, 0x48, 0);
    // A window masked out at the moment is still created in full, but hidden, and it takes no
    // gamepad focus.
    if (GmViewGetShowMask(code))
        FrameShow(dialog, false);
    else if (!(row.flags & GM_DIALOG_FLAG_NO_FOCUS))
        FrameGamepadFocus(dialog);
    uint32_t style = row.dlgStyle;
    // The 0x100 bit survives only for a row that has a window pref while the keep-style pref is
    // set. Otherwise 0x159 becomes 0x59.
    if ((style & 0x100) && (row.windowPref == NO_PREF || !PrefGetFlag(PREF_KEEP_DIALOG_STYLE)))
        style &= ~0x100u;
    FrameSubclass(dialog, UiCtlDlgProc, style);
    SetCaptions(dialog, row);
    // Applied to the view, not to the dialog, and before the stored placement, so the player's own
    // position is written after the form and not under it.
    FrameApplyForm(view, u"GmView-Dialog");
    // Bits 0x8 and 0x10 of the style say whether the stored width and height are used. A dlgStyle
    // of 0x159 has both bits; 0x141 has neither, so only the position carries over.
    if (row.windowPref < NO_PREF)
        GmViewRestoreDialogPlacement(dialog, row.dlgStyle & 0x8, row.dlgStyle & 0x10, row.windowPref);
    // A titled window the player never placed opens where it covers no other window's words; so
    // does the trainer's offer to put a skill on the bar, untitled, which comes while his window
    // stays open.
    const bool keepsClear = (row.dlgStyle & UI_CTL_DLG_STYLE_TITLE) || id == GM_DLG_SKILL_PLACE;
    // Once the player has placed the window its pref is no longer the default, and the stored
    // position stands without this subclass. Rows without a pref have nothing stored, so they get
    // it at each creation.
    if (keepsClear && !GmViewGetFeatureFlag() &&
        (row.windowPref >= NO_PREF || PrefIsWindowDefault(row.windowPref)))
        FrameSubclass(dialog, GmViewDialogPlaceProc, 0);
    return dialog;
}

// The ids are both NPCInteract rows, 25 and 56, and the party context menu, 28. Those that are not
// open are passed over.
void GmViewCloseDialogs(HFrame view) {
    for (uint32_t id : {25u, 28u, 56u})
        GmViewOpenDialog(view, id, false, 0);
}

// Brings back the windows that GmViewOpenDialog recorded as visible. One that may not open now
// keeps its record, so a later call can still restore it.
void GmViewReopenDialogs(HFrame view) {
    for (uint32_t id = 0; id < GM_DIALOGS; ++id) {
        const GmFloatingDialogDef& row = FLOATING_DIALOGS[id];
        if (!(row.flags & GM_DIALOG_FLAG_REMEMBER) || !PrefIsWindowVisible(row.windowPref))
            continue;
        // A row tied to a start menu item depends on that item being usable, as Attributes does on
        // item 1. A row without an item needs the reopen flag instead.
        const bool reopen = row.startMenuItem == NO_ITEM ? (row.flags & GM_DIALOG_FLAG_REOPEN) != 0
                                                         : GmStartMenuIsItemUsable(row.startMenuItem);
        if (reopen)
            GmViewOpenDialog(view, id, true, 0);
    }
}

// Only open dialogs need this. The others get fresh captions when they are opened.
void GmViewRefreshDialogCaptions(HFrame view) {
    for (uint32_t id = 0; id < GM_DIALOGS; ++id) {
        if (const HFrame dialog = DialogGetFrame(view, id))
            SetCaptions(dialog, FLOATING_DIALOGS[id]);
    }
}

void GmViewOnDialogPlacement(HFrame view, HFrame frame) {
    // Only direct children of the view have codes that can be read as dialogs. The same number on
    // a deeper frame would mean something else.
    if (FrameGetParent(frame) != view)
        return;
    const uint32_t code = FrameGetChildCode(frame);
    // Both ends of the range are checked before the id is used as an index into the table.
    if (code >= GM_VIEW_CHILD_DIALOG_FIRST && code < GM_VIEW_CHILD_DIALOG_FIRST + GM_DIALOGS) {
        const uint32_t id = code - GM_VIEW_CHILD_DIALOG_FIRST;
        // A row that has no pref, and is not the vendor, falls through the check below and its
        // placement is not kept.
        const uint32_t pref = id == DIALOG_VENDOR ? PREF_VENDOR : FLOATING_DIALOGS[id].windowPref;
        if (pref < NO_PREF)
            SavePlacement(frame, pref);
    } else if (code == CHILD_PARTY_WINDOW) {
        SavePlacement(frame, PREF_PARTY);
    }
}

// The index is a template dialog's number, 0 to 6, not a dialog id. Anything beyond asserts.
uint32_t GmViewGetTemplatesDialog(uint32_t index) {
    if (index >= sizeof(TEMPLATE_TO_DIALOG) / sizeof(TEMPLATE_TO_DIALOG[0]))
        AssertFailed("templatesDialog < arrsize(templateToDialogMap)", __FILE__, __LINE__);
    return TEMPLATE_TO_DIALOG[index];
}

namespace {

constexpr uint32_t CHILD_MOBILE_MENU = 92;
constexpr uint32_t NO_PAGE = 0;

// The mobile menu's page that stands for a dialog, 0 for none.
uint32_t MobilePage(uint32_t id) {
    // Pairs of dialog id and page. The inventory, 17, and the aggregate inventory, 19, share page
    // 5. GmViewRunStartMenuItem repeats most of these pages in its calls, so a renumbered page
    // must be changed there too.
    static constexpr uint32_t PAGES[][2] = {{13, 1},  {14, 2},  {16, 3},  {8, 4},  {17, 5},  {19, 5},
                                            {18, 6},  {20, 7},  {23, 8},  {26, 9}, {30, 11}, {39, 12},
                                            {40, 13}, {42, 14}, {10, 15}, {54, 16}};
    for (const auto& pair : PAGES) {
        if (pair[0] == id)
            return pair[1];
    }
    return NO_PAGE;
}

// A dialog toggled from the start menu: the mobile menu's page in the mobile layout, else the
// dialog itself.
void ToggleDialogOrPage(HFrame view, uint32_t id, uint32_t page) {
    // The menu toggles as a whole: if it is open on another page it closes, and does not switch to
    // this one.
    if (GmViewGetFeatureFlag()) {
        GmViewShowMobileMenu(view, !FrameGetChild(view, CHILD_MOBILE_MENU), page);
        return;
    }
    GmViewOpenDialog(view, id, !DialogGetFrame(view, id), 0);
}

}  // namespace

// The page takes effect only when the menu is created. A menu that is already open is given focus
// and stays as it is.
void GmViewShowMobileMenu(HFrame view, bool show, uint32_t page) {
    HFrame menu = FrameGetChild(view, CHILD_MOBILE_MENU);
    if (!show) {
        // Hiding a menu that is not open does nothing, so callers need not check first.
        if (menu)
            FrameDestroy(menu);
        return;
    }
    if (menu) {
        FrameGetOverlayId(menu);
    } else {
        menu = FrameCreate(view, 0x320, CHILD_MOBILE_MENU, HudProcOf(CHILD_MOBILE_MENU),
                           reinterpret_cast<void*>(uintptr_t(page)), u"MobileMenu");
        FrameSetSiblingLayer(menu, 7);
    }
    // Reached by a new menu and an existing one alike, so showing the menu moves the gamepad to it
    // in both cases.
    FrameGamepadFocus(menu);
    FrameApplyForm(view, u"GmView-Dialog");
}

void GmViewToggleDialog(HFrame view, uint32_t id, uintptr_t param) {
    const uint32_t page = MobilePage(id);
    // A dialog without a page opens as a window even with the feature flag on. The param is meant
    // for the dialog, and the mobile menu does not receive it.
    if (GmViewGetFeatureFlag() && page != NO_PAGE) {
        GmViewShowMobileMenu(view, !FrameGetChild(view, CHILD_MOBILE_MENU), page);
        return;
    }
    GmViewOpenDialog(view, id, !DialogGetFrame(view, id), param);
}

// The item numbers are those of the table's start menu column, so item 7 leads to row 17, the
// inventory. An unavailable item is ignored, as is a number without a case.
void GmViewRunStartMenuItem(HFrame view, uint32_t item) {
    if (!GmStartMenuIsItemAvailable(item))
        return;
    switch (item) {
        case 0:
            ToggleDialogOrPage(view, 19, 5);
            break;
        case 1:
            // This one looks its page up by itself: dialog 8 gives page 4. The calls to
            // ToggleDialogOrPage name the page outright.
            GmViewToggleDialog(view, 8, 0);
            break;
        case 2:
            ToggleDialogOrPage(view, 10, 15);
            break;
        case 3:
            // The menu and the options are not rows in the dialog table, so they are asked for by
            // broadcast.
            FrameBroadcastMsg(UI_MSG_OPEN_MENU, nullptr, nullptr);
            break;
        case 4:
            ToggleDialogOrPage(view, 13, 1);
            break;
        case 5:
            ToggleDialogOrPage(view, 14, 2);
            break;
        case 6:
            ToggleDialogOrPage(view, 16, 3);
            break;
        case 7:
            ToggleDialogOrPage(view, 17, 5);
            break;
        case 8:
            // The world map, the return to the own map and the party window have toggles of their
            // own and do not pass through the dialog table.
            GmViewToggleWorldMap(view);
            break;
        case 9:
            ToggleDialogOrPage(view, 23, 8);
            break;
        case 10:
            ToggleDialogOrPage(view, 26, 9);
            break;
        case 12:
            FrameBroadcastMsg(UI_MSG_OPEN_OPTIONS, nullptr, nullptr);
            break;
        case 14:
            ToggleDialogOrPage(view, 30, 11);
            break;
        case 15:
            ToggleDialogOrPage(view, 40, 13);
            break;
        case 16:
            ToggleDialogOrPage(view, 42, 14);
            break;
        case 11:
            GmViewAskReturnToOwnMap(view);
            break;
        case 13:
            GmViewTogglePartyWindow(view);
            break;
        default:
            break;
    }
}

namespace {

// Kind 0 picks the skill dialog and kind 1 the equipment dialog. Any other kind asserts before a
// row is chosen.
uint32_t TemplateKindDialog(uint32_t kind, uint32_t skill, uint32_t equipment) {
    if (kind > 1)
        AssertFailed("No valid case for switch variable", __FILE__, __LINE__);
    return kind == 0 ? skill : equipment;
}

}  // namespace

// True means the notification was used up here. Whatever is not the inventory's request is left to
// the party handler, whose answer is passed on.
bool GmViewOnDialogNotify(HFrame view, const FrameNotifyData& notify) {
    constexpr uint32_t INVENTORY_NOTIFY_EQUIP_SETS = 10;
    // Sender and number must both match, so a notification 10 from another child does not open the
    // equipment sets.
    if (notify.childCode == GM_VIEW_CHILD_DIALOG_FIRST + GM_DLG_INVENTORY &&
        notify.notifyId == INVENTORY_NOTIFY_EQUIP_SETS) {
        GmViewOpenDialog(view, GM_DLG_INV_EQUIP_SET, true, 0);
        return true;
    }
    return GmViewOnPartyDialogNotify(view, notify);
}

bool GmViewOnTemplateMsg(HFrame view, uint32_t msgId, void* data) {
    switch (msgId) {
        case UI_MSG_TEMPLATE_SHOW_CODE: {
            const auto* record = static_cast<const GmChatTemplateShow*>(data);
            // Template type 0 gives row 48, TempltCodeSkill, and type 1 gives row 47,
            // TempltCodeEquip.
            const uint32_t id = TemplateKindDialog(record->templateType, 48, 47);
            // A code window left from an earlier template is closed first, so the one opened next
            // is built from the new record.
            GmViewOpenDialog(view, id, false, 0);
            GmViewOpenDialog(view, id, true, reinterpret_cast<uintptr_t>(data));
            return true;
        }
        case UI_MSG_TEMPLATE_DIALOG_CLOSE: {
            // Here data is the index itself packed into the pointer, not a record. Index 4 closes
            // row 51, the template manager.
            const uint32_t id = GmViewGetTemplatesDialog(uint32_t(reinterpret_cast<uintptr_t>(data)));
            // The sender must know that the dialog is open. Closing one that is not asserts.
            if (!DialogGetFrame(view, id))
                AssertFailed("DialogGetFrame(frame, dialog)", __FILE__, __LINE__);
            GmViewOpenDialog(view, id, false, 0);
            return true;
        }
        case UI_MSG_TEMPLATE_DIALOG_QUERY: {
            // The answer goes back through the query's pointer as 1 or 0, while the return value
            // says just that the message was handled. The sender must supply that pointer.
            auto* query = static_cast<GmTemplateQuery*>(data);
            if (!query->isShown)
                AssertFailed("isShown", __FILE__, __LINE__);
            *query->isShown = DialogGetFrame(view, GmViewGetTemplatesDialog(query->index)) ? 1 : 0;
            return true;
        }
        case UI_MSG_TEMPLATE_LOAD: {
            // On a game map the request is swallowed: no window opens, yet the message counts as
            // handled.
            if (MissionCliGetMap() == MISSION_MAP_GAME)
                return true;
            const auto* record = static_cast<const GmTemplateMsg*>(data);
            const uint32_t id = TemplateKindDialog(record->kind, 50, 49);
            // A load window that is already open is left alone, so the new record does not replace
            // the one it was opened with.
            if (!DialogGetFrame(view, id))
                GmViewOpenDialog(view, id, true, reinterpret_cast<uintptr_t>(data));
            return true;
        }
        case UI_MSG_TEMPLATE_MANAGE:
            // Unlike load and save, which pass over an open window, the manager must be closed
            // when this arrives.
            if (DialogGetFrame(view, GM_DLG_TEMPLATES_MANAGE))
                AssertFailed("!DialogGetFrame(frame, DLG_TEMPLATES_MANAGE)", __FILE__, __LINE__);
            GmViewOpenDialog(view, GM_DLG_TEMPLATES_MANAGE, true, reinterpret_cast<uintptr_t>(data));
            return true;
        case UI_MSG_TEMPLATE_SAVE: {
            const auto* record = static_cast<const GmTemplateMsg*>(data);
            // Works like the load case, with rows 53 and 52, but without the check for the kind of
            // map.
            const uint32_t id = TemplateKindDialog(record->kind, 53, 52);
            if (!DialogGetFrame(view, id))
                GmViewOpenDialog(view, id, true, reinterpret_cast<uintptr_t>(data));
            return true;
        }
        default:
            return false;
    }
}
