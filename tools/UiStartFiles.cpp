#include "tools/UiStartFiles.h"

#include "Base/Rtl/Exe/File.h"
#include "Game/Const/Const.h"

#include "FontGlyphTable.inc"

#include <string>

namespace UiStartFiles {

namespace {

// The skill placement offer's parts both its forms share (the offer of a skill not owned has no
// hint of later).
#define SKILL_PLACE_TOP                      \
    "DefSize = 640, 400\r\n"                 \
    "TxtTitle = 8, 4, 624, 24, LRT\r\n"      \
    "TxtLearned = 8, 32, 624, 20, LRT\r\n"   \
    "SkillInfo = 8, 58, 624, 145, LRT\r\n"   \
    "TxtNoRoom = 8, 208, 624, 20, LRT\r\n"   \
    "IconBorder = 110, 230, 420, 106, T\r\n" \
    "SkillIcon1 = 114, 284, 48, 48, T\r\n"   \
    "SkillIcon2 = 166, 284, 48, 48, T\r\n"   \
    "SkillIcon3 = 218, 284, 48, 48, T\r\n"   \
    "SkillIcon4 = 270, 284, 48, 48, T\r\n"   \
    "SkillIcon5 = 322, 284, 48, 48, T\r\n"   \
    "SkillIcon6 = 374, 284, 48, 48, T\r\n"   \
    "SkillIcon7 = 426, 284, 48, 48, T\r\n"   \
    "SkillIcon8 = 478, 284, 48, 48, T\r\n"
#define SKILL_PLACE_BUTTONS                \
    "BtnEquip = 384, 366, 120, 34, RB\r\n" \
    "BtnCancel = 512, 366, 120, 34, RB\r\n"

// Forms in design units of a 1024 x 768 screen; letters pin a side (L, R, T, B), centre (H, V) or
// measure against the screen (S).
constexpr const char* FORMS =
    "[SCREEN]\r\n"
    "DefSize = 1024, 768\r\n"
    "Root = 0, 0, 1024, 768, LRTB\r\n"
    "[UiRoot]\r\n"
    "DefSize = 1024, 768\r\n"
    "BtnMin = 955, 2, 21, 21, RT\r\n"
    "BtnRestore = 978, 2, 21, 21, RT\r\n"
    "BtnExit = 1001, 2, 21, 21, RT\r\n"
    "Game = 0, 0, 1024, 768, LRTB\r\n"
    "RatingKorea = 0, 0, 256, 128, HV\r\n"
    "[UiOptions]\r\n"
    "DefSize = 1024, 768\r\n"
    "Options = 0, 0, 640, 480, HV\r\n"
    // A group's heading is as tall as a line of its text style (8) with its descenders.
    "[UiCtlGroupHeader]\r\n"
    "DefSize = 220, 20\r\n"
    "CheckOpen = 0, 0, 20, 20, LV\r\n"
    "TxtName = 24, 0, 196, 20, LRV\r\n"
    // The login screen: the logo takes the top quarter, the login dialog sits under it right of the
    // middle, clear of the announcement panel on the left (its entries take 310 and their indent
    // 20, the panel's border 16 each side), the bar along the bottom holds the interface toggle
    // and the options button, and the rating notice stands above the bar's right end.
    "[ActFrLogin]\r\n"
    "DefSize = 1024, 768\r\n"
    "Login = 180, 72, 420, 320, HV\r\n"
    "Eula = 0, 0, 640, 520, HV\r\n"
    "Rename = 0, 32, 420, 280, HV\r\n"
    "ValidationError = 0, 32, 420, 240, HV\r\n"
    "Motd = 16, 232, 362, 456, LT\r\n"
    "BottomBar = 0, 704, 1024, 64, LRB\r\n"
    "HideUi = 16, 722, 240, 28, LB\r\n"
    "OptionsBtn = 880, 716, 128, 40, RB\r\n"
    "RatingKorea = 826, 560, 85, 128, RB\r\n"
    "RatingKoreaReason = 919, 560, 89, 128, RB\r\n"
    "RatingKoreaTxt = 724, 530, 284, 24, RB\r\n"
    // The login dialog's client (the dialog's frame and title take the rest of 420 x 320); the
    // account links stand two to a row, each wide enough for its words beside its icon.
    "[ActDlgLogin]\r\n"
    "DefSize = 392, 274\r\n"
    "Login = 10, 24, 372, 124, LRT\r\n"
    "TxtTerritory = 10, 152, 120, 22, LT\r\n"
    "DrpTerritory = 140, 152, 180, 22, LT\r\n"
    "BtnLogin = 0, 180, 160, 44, HT\r\n"
    "BtnCreate = 4, 230, 190, 20, LT\r\n"
    "BtnForgot = 198, 230, 190, 20, LT\r\n"
    "BtnNetDiag = 4, 252, 190, 20, LT\r\n"
    "UrlSupport = 198, 252, 190, 20, LT\r\n"
    // The agreement dialog's client: the title, the scrolling text, and the answers at the bottom.
    "[ActDlgEula]\r\n"
    "DefSize = 612, 470\r\n"
    "TxtTitle = 0, 0, 612, 28, LRT\r\n"
    "TxtEula = 0, 34, 612, 380, LRTB\r\n"
    "BtnDecline = 330, 422, 130, 40, RB\r\n"
    "BtnAccept = 470, 422, 130, 40, RB\r\n"
    // The change of e-mail's client: the current address, the new one twice, the password.
    "[ActCtlChangeEmail]\r\n"
    "DefSize = 392, 236\r\n"
    "TxtTitle = 0, 0, 392, 26, LRT\r\n"
    "TxtEmail1 = 0, 36, 130, 26, LT\r\n"
    "EditEmail1 = 136, 36, 256, 26, LRT\r\n"
    "TxtEmail2 = 0, 68, 130, 26, LT\r\n"
    "EditEmail2 = 136, 68, 256, 26, LRT\r\n"
    "TxtPass = 0, 100, 130, 26, LT\r\n"
    "EditPass = 136, 100, 256, 26, LRT\r\n"
    "BtnCancel = 112, 180, 130, 40, RB\r\n"
    "BtnSubmit = 252, 180, 130, 40, RB\r\n"
    // The re-authentication dialog's client: the title, the login page, the answers.
    "[ActDlgAuth]\r\n"
    "DefSize = 392, 220\r\n"
    "TxtTitle = 0, 0, 392, 26, LRT\r\n"
    "CtlLogin = 0, 32, 392, 124, LRT\r\n"
    "BtnCancel = 112, 170, 130, 40, RB\r\n"
    "BtnLogin = 252, 170, 130, 40, RB\r\n"
    // The store-platform login dialog (same size as the login dialog): the header, and the state's
    // page under it; the pages: the two choices, the account login, the display name.
    "[ActDlgLoginPlatformNative]\r\n"
    "DefSize = 392, 274\r\n"
    "Header = 10, 8, 372, 40, LRT\r\n"
    "StateContainer = 10, 52, 372, 214, LRTB\r\n"
    "[ActDlgLoginPlatformNative-ChooseLoginType]\r\n"
    "DefSize = 372, 214\r\n"
    "BtnLoginExisting = 36, 40, 300, 44, HT\r\n"
    "BtnCreatePlatform = 36, 100, 300, 44, HT\r\n"
    "[ActDlgLoginPlatformNative-LoginExisting]\r\n"
    "DefSize = 372, 214\r\n"
    "Login = 0, 0, 372, 124, LRT\r\n"
    "ButtonCancel = 20, 132, 150, 40, LT\r\n"
    "ButtonLogin = 202, 132, 150, 40, RT\r\n"
    "ButtonForgot = 20, 186, 150, 20, LT\r\n"
    "UrlSupport = 202, 186, 150, 20, RT\r\n"
    "[ActDlgLoginPlatformNative-DisplayName]\r\n"
    "DefSize = 372, 214\r\n"
    "Header = 0, 0, 372, 26, LRT\r\n"
    "NameEdit = 0, 32, 372, 26, LRT\r\n"
    "Description = 0, 64, 372, 60, LRT\r\n"
    "ButtonCancel = 20, 160, 150, 40, LB\r\n"
    "ButtonSubmit = 202, 160, 150, 40, RB\r\n"
    // The account menu: the title along the top, the explanation on its panel with the three
    // choices under it, back and next in the bottom band; the provider's menu without the choices;
    // the password-reset notice with its own button; the notice page's text.
    "[ActEdit-TypeDefault]\r\n"
    "DefSize = 1024, 768\r\n"
    "TopBarText = 0, 16, 1024, 32, LRT\r\n"
    "TypeExplainText = 312, 72, 400, 200, T\r\n"
    "TypeAccountNameBtn = 362, 300, 300, 36, T\r\n"
    "TypePasswordBtn = 362, 344, 300, 36, T\r\n"
    "TypeAddressBtn = 362, 388, 300, 36, T\r\n"
    "PortalExplain = 312, 440, 400, 80, T\r\n"
    "BottomBar = 0, 704, 1024, 64, LRB\r\n"
    "BtnBack = 16, 716, 128, 40, LB\r\n"
    "BtnNext = 880, 716, 128, 40, RB\r\n"
    "[ActEdit-TypePlatformNative]\r\n"
    "DefSize = 1024, 768\r\n"
    "TopBarText = 0, 16, 1024, 32, LRT\r\n"
    "TypeExplainText = 312, 72, 400, 200, T\r\n"
    "PortalExplain = 312, 300, 400, 80, T\r\n"
    "BottomBar = 0, 704, 1024, 64, LRB\r\n"
    "BtnBack = 16, 716, 128, 40, LB\r\n"
    "BtnNext = 880, 716, 128, 40, RB\r\n"
    "[ActEdit-Base]\r\n"
    "DefSize = 1024, 768\r\n"
    "TopBarText = 0, 16, 1024, 32, LRT\r\n"
    "PasswordReset = 312, 72, 400, 300, T\r\n"
    "BottomBar = 0, 704, 1024, 64, LRB\r\n"
    "BtnBack = 16, 716, 128, 40, LB\r\n"
    "BtnReset = 880, 716, 128, 40, RB\r\n"
    "[ActEditWeb]\r\n"
    "DefSize = 400, 300\r\n"
    "Title = 0, 0, 400, 300, LRTB\r\n"
    // The announcement panel's client (the panel's border takes 16 on each side).
    "[Motd]\r\n"
    "DefSize = 330, 424\r\n"
    "Announce = 0, 0, 330, 24, LRT\r\n"
    "List = 0, 28, 330, 396, LRTB\r\n"
    // The login page: account and password, each with its label and its remember box.
    "[ActCtlLogin]\r\n"
    "DefSize = 372, 124\r\n"
    "TxtAccount = 0, 0, 110, 26, LT\r\n"
    "EditAccount = 116, 0, 256, 26, LRT\r\n"
    "BtnRemember = 116, 30, 256, 22, LRT\r\n"
    "TxtPassword = 0, 62, 110, 26, LT\r\n"
    "EditPassword = 116, 62, 256, 26, LRT\r\n"
    "BtnRememberPass = 116, 92, 256, 22, LRT\r\n"
    // The loading screen: the destination's name over the band along the bottom, between the
    // progress text at the left and the time left at the right, and the server's address under the
    // bar's left end.
    "[Loading]\r\n"
    "DefSize = 1024, 768\r\n"
    "Mission = 0, 672, 600, 32, HB\r\n"
    "ServerIp = 102, 753, 300, 15, LB\r\n"
    // The play style asked before the creation: its title at the top, the two cards across the
    // middle, Back at the lower left and Next at the lower right.
    "[CharCreate-PvpPvm]\r\n"
    "DefSize = 1024, 768\r\n"
    "Title = 0, 24, 600, 40, HT\r\n"
    "Back = 24, 704, 160, 44, LB\r\n"
    "Next = 840, 704, 160, 44, RB\r\n"
    "[CharCreate-Profession]\r\n"
    "DefSize = 1024, 560\r\n"
    "Cards = 0, 0, 1024, 560, LRTB\r\n"
    "Name = 0, 360, 300, 32, HT\r\n"
    "Description = 0, 400, 512, 120, HT\r\n"
    "[CharCreate-Doll]\r\n"
    "DefSize = 512, 40\r\n"
    "Download = 16, 4, 480, 32, LT\r\n"
    "[CharCreate-CameraHelp]\r\n"
    "DefSize = 220, 200\r\n"
    "TxtHelp = 8, 8, 204, 56, LRT\r\n"
    "ImgHelp = 78, 66, 64, 128, HT\r\n"
    "[CharCreate-ItemColorPickHead]\r\n"
    "DefSize = 300, 64\r\n"
    "ShowHead = 0, 0, 160, 20, LT\r\n"
    "ItemIcon = 0, 24, 40, 40, LT\r\n"
    "Colors = 48, 24, 252, 40, LRT\r\n"
    "[CharCreate-ItemColorPick]\r\n"
    "DefSize = 300, 44\r\n"
    "ItemIcon = 0, 0, 40, 40, LT\r\n"
    "Colors = 48, 0, 252, 40, LRT\r\n"
    "[CharCreate-ItemColorNoHelmColor]\r\n"
    "DefSize = 300, 64\r\n"
    "ShowHead = 0, 0, 160, 20, LT\r\n"
    "ItemIcon = 0, 24, 40, 40, LT\r\n"
    // An appearance picker: its label in the room above the rows of portraits.
    "[CharCreate-AppearancePick]\r\n"
    "DefSize = 308, 100\r\n"
    "Label = 10, 0, 160, 19, LT\r\n"
    "[CharCreate-AppearanceBodyScale]\r\n"
    "DefSize = 512, 768\r\n"
    "Label = 368, 500, 140, 36, RT\r\n"
    "ScaleSlider = 0, 200, 512, 332, LRT\r\n"
    "SliderMarker = 480, 216, 32, 300, RT\r\n"
    // The game view's HUD over the world (centred controls give their offset from the middle): the
    // skill bar's eight slots in a row at the bottom centre with the weapon sets left of it and the
    // warm-up bar above it, the district and the download indicator top left. The rest of the
    // window is the world's.
    "[GmView]\r\n"
    "DefSize = 1024, 768\r\n"
    "SkillBar = 0, 720, 320, 40, HB\r\n"
    "WeaponBar = -208, 680, 80, 80, HB\r\n"
    "SkillWarmup = 0, 690, 240, 16, HB\r\n"
    "District = 8, 8, 250, 30, LT\r\n"
    "DnStat = 266, 8, 16, 16, LT\r\n"
    "StatHealth = 0, 650, 320, 14, HB\r\n"
    "StatEnergy = 0, 668, 320, 14, HB\r\n"
    "LevelProgress = 0, 761, 320, 7, HB\r\n"
    "Target = 0, 8, 320, 48, HT\r\n"
    // The Trade button beside the target bar, where the eye is when another player is targeted.
    "BtnTrade = 212, 14, 88, 36, HT\r\n"
    "Compass = 840, 8, 176, 176, RT\r\n"
    "TaskTracker = 784, 200, 232, 240, RT\r\n"
    // The bundle a player carries right of the outpost's mission panel, which stands above the party
    // window.
    "Bundle = 216, 46, 40, 40, LT\r\n"
    "DamageMonitor = 8, 440, 220, 200, LB\r\n"
    // The player's effects in a row at the right under the task tracker, growing from the right
    // (clear of the middle band the windows open in); the effects the player maintains in a row
    // above the health bar.
    "Effects = 784, 448, 232, 52, RT\r\n"
    "SkillUpkeep = 0, 610, 320, 36, HB\r\n"
    // The mission's status lines and score boxes under the target, its progress bars on the left,
    // the server's notifications above the middle (where the area's name shows as a player arrives)
    // and the performance line top left.
    "MissionStatus = 0, 60, 480, 260, HT\r\n"
    "MissionProgress = 216, 200, 240, 120, LT\r\n"
    "NotifyText = 0, 290, 640, 56, HT\r\n"
    // The people's spoken lines with their portraits, one at a time, low in the middle: above the
    // effects a character maintains and the bars, right of the chat.
    "NpcDialogue1 = 0, 520, 400, 88, HB\r\n"
    "NpcDialogue2 = 0, 520, 400, 88, HB\r\n"
    "Perf = 8, 90, 400, 20, LT\r\n"
    // The observer's panel while watching a match, on the left under the bundle.
    "ObserveAuto = 8, 96, 160, 56, LT\r\n"
    // The book reader in the middle, room for the two-sided book's buttons on either side.
    "Book = 0, 120, 640, 500, HT\r\n"
    // The start menu's button at the lower left: its menu rises from it.
    "StartMenuBar = 8, 739, 84, 21, LB\r\n"
    // The chat at the lower left above the start menu, clear of the weapon sets.
    "Chat = 8, 478, 248, 256, LB\r\n"
    // The chat's parts: its state button at the lower left, the filters above it, the log beside
    // them; with the input shown, the channel tabs and the message line (and the whisper's name
    // above it) under the log.
    "[GmChat]\r\n"
    "DefSize = 248, 256\r\n"
    "BtnStateSwitch = 0, 224, 32, 32, LB\r\n"
    "Filters = 0, 0, 32, 220, LTB\r\n"
    "Log = 36, 0, 212, 256, LRTB\r\n"
    "[GmChat-MessageOnly]\r\n"
    "DefSize = 248, 256\r\n"
    "Log = 36, 0, 212, 180, LRTB\r\n"
    "Tabs = 36, 184, 212, 22, LRB\r\n"
    "EditMessage = 36, 230, 212, 26, LRB\r\n"
    "[GmChat-NameAndMessage]\r\n"
    "DefSize = 248, 256\r\n"
    "Log = 36, 0, 212, 152, LRTB\r\n"
    "Tabs = 36, 156, 212, 22, LRB\r\n"
    "EditName = 36, 202, 212, 26, LRB\r\n"
    "EditMessage = 36, 230, 212, 26, LRB\r\n"
    // The world map's panel of a place: its name over its picture and description, the districts
    // to choose from, and Cancel and Travel side by side at the bottom.
    "[GmMapInfo]\r\n"
    "DefSize = 300, 250\r\n"
    "TxtTitle = 8, 4, 284, 24, LRT\r\n"
    "BorderThumb = 6, 32, 100, 100, LT\r\n"
    "ImgThumb = 8, 34, 96, 96, LT\r\n"
    "TxtDesc = 112, 34, 180, 96, LRTB\r\n"
    "TabardAlliance = 230, 136, 62, 30, RB\r\n"
    "District = 8, 172, 284, 26, LRB\r\n"
    "BtnCancel = 8, 208, 136, 34, LB\r\n"
    "BtnTravel = 156, 208, 136, 34, RB\r\n"
    // A guild hall's panel: the same without the districts (a guild hall has none).
    "[GmMapInfo-GuildHall]\r\n"
    "DefSize = 300, 250\r\n"
    "TxtTitle = 8, 4, 284, 24, LRT\r\n"
    "BorderThumb = 6, 32, 100, 100, LT\r\n"
    "ImgThumb = 8, 34, 96, 96, LT\r\n"
    "TxtDesc = 112, 34, 180, 96, LRTB\r\n"
    "TabardAlliance = 230, 136, 62, 30, RB\r\n"
    "BtnCancel = 8, 208, 136, 34, LB\r\n"
    "BtnTravel = 156, 208, 136, 34, RB\r\n"
    // The passage to the other worlds: its ports listed under the picture, the districts and the
    // buttons below them.
    "[GmMapInfo-UsingPortList]\r\n"
    "DefSize = 300, 330\r\n"
    "TxtTitle = 8, 4, 284, 24, LRT\r\n"
    "BorderThumb = 6, 32, 100, 100, LT\r\n"
    "ImgThumb = 8, 34, 96, 96, LT\r\n"
    "TxtDesc = 112, 34, 180, 96, LRT\r\n"
    "TxtPorts = 8, 136, 284, 20, LRT\r\n"
    "ListPorts = 8, 158, 284, 88, LRTB\r\n"
    "GapPorts = 8, 248, 284, 4, LRB\r\n"
    "District = 8, 252, 284, 26, LRB\r\n"
    "BtnCancel = 8, 288, 136, 34, LB\r\n"
    "BtnTravel = 156, 288, 136, 34, RB\r\n"
    // The party window high at the left, under the district and the outpost's mission panel right
    // above it (clear of the skill bar and of the windows' band): a full party's formation panel
    // still leaves the chat below it its lines at 1024 x 768.
    "[GmView-Party]\r\n"
    "DefSize = 1024, 768\r\n"
    "Party = 8, 90, 200, 200, LT\r\n"
    "PartyMission = 8, 46, 200, 40, LT\r\n"
    // The game's floating windows where they first open, by name: the character's own windows
    // (attributes, bags, skills) at the left below the party, the lists a player reads (quests,
    // help, party search, the observer's matches, the score) in the middle, the guild right of the
    // party window, the friends at the right under the compass. Every one fits a 1024 x 768 view
    // whole; a window the player moved opens where it was left.
    // The HUD leaves two places free of its parts at every size: the middle band, 512 wide from
    // 264 (right of the chat and the party window, left of the task tracker and the effects) and
    // from 60 under the target to 516 above the people's spoken lines; and the lower right corner,
    // 296 wide right of the skill bar and 240 high under the effects and that band. The windows a person
    // opens (the stylist, the mercenary registrar) and those of the character's own that stand beside the
    // world (the attributes) stay inside the band, the person's words (his dialogue) in the corner,
    // so that nothing of the HUD, and no spoken line, hides under them.
    // The lists and pages a key or the start menu opens, too big for the band, stand in the room
    // right of the party window and the chat and above the bars: 752 wide from 264 and 636 high
    // from 8, centred there (at 640, 326 on a 1024 x 768 view); the small ones in the band's
    // middle (520, 288). The inventory stands at the right edge, clear of the skill bar's end.
    "[GmView-Dialog]\r\n"
    "DefSize = 1024, 768\r\n"
    // The hero commanders in the middle band, two abreast in the order of their numbers, so that
    // all seven open at once each show whole, tall enough for the numbers of their two bars; the
    // pets' windows in the place the seventh leaves beside it.
    "AgentCommander0 = 264, 60, 252, 108, LT\r\n"
    "AgentCommander1 = 520, 60, 252, 108, LT\r\n"
    "AgentCommander2 = 264, 170, 252, 108, LT\r\n"
    "AgentCommander3 = 520, 170, 252, 108, LT\r\n"
    "AgentCommander4 = 264, 280, 252, 108, LT\r\n"
    "AgentCommander5 = 520, 280, 252, 108, LT\r\n"
    "AgentCommander6 = 264, 390, 252, 108, LT\r\n"
    "PetCommanderPlayer = 520, 390, 252, 108, LT\r\n"
    "PetCommanderHero0 = 520, 390, 252, 108, LT\r\n"
    "PetCommanderHero1 = 520, 390, 252, 108, LT\r\n"
    "PetCommanderHero2 = 520, 390, 252, 108, LT\r\n"
    "PetCommanderHero3 = 520, 390, 252, 108, LT\r\n"
    "PetCommanderHero4 = 520, 390, 252, 108, LT\r\n"
    "PetCommanderHero5 = 520, 390, 252, 108, LT\r\n"
    "PetCommanderHero6 = 520, 390, 252, 108, LT\r\n"
    "Attributes = 264, 60, 400, 456, LT\r\n"
    "DeckBuilder = 128, -58, 752, 600, HV\r\n"
    "Dye = 264, 60, 400, 456, LT\r\n"
    "HairStyle = 8, 60, 512, 456, HT\r\n"
    "MercenaryRoster = 8, 60, 512, 456, HT\r\n"
    "NPCInteract = 720, 520, 296, 240, RB\r\n"
    "SelectMission = 8, 60, 512, 456, HT\r\n"
    "Vote = 128, -58, 542, 340, HV\r\n"
    "Friends = 724, 200, 292, 440, RT\r\n"
    "Guild = 264, 72, 480, 560, LT\r\n"  // right of the party window, clear of the chat and the compass
    "HelpGuide = 128, -58, 660, 560, HV\r\n"
    // Tall enough for the equipment, the bag bar and a bag of four rows below them.
    "Inventory = 672, 24, 344, 728, RT\r\n"
    // The storage opens with the inventory beside it: left of it, right of the party window and
    // the chat.
    "InvAccount = 264, 60, 400, 480, LT\r\n"
    "InvAggregate = 128, -58, 700, 240, HV\r\n"
    // A reward waiting at an outpost's start, in the middle band: its button over one row of four
    // slots.
    "InvAuxiliary = 264, 60, 196, 150, LT\r\n"
    "InvEquipSet = 8, -96, 420, 300, HV\r\n"
    "InvUpgrade = 8, -96, 420, 360, HV\r\n"
    "Salvage = 8, -96, 420, 300, HV\r\n"
    "MapWindow = 128, -58, 752, 600, HV\r\n"
    "ObserveSelect = 128, -58, 752, 560, HV\r\n"
    "PartySearch = 128, -58, 752, 480, HV\r\n"
    "PartyBattle = 128, -58, 640, 480, HV\r\n"
    "PartyMinions = 8, -96, 320, 360, HV\r\n"
    "Quest = 128, -58, 640, 520, HV\r\n"
    "ScoreChart = 128, -58, 680, 500, HV\r\n"
    // A tome opens from the inventory: left of it, right of the party window, above the chat.
    "SkillTome = 216, 16, 440, 456, LT\r\n"
    // The PvP items open from the inventory: left of it, right of the party window, wide enough
    // for its eight tabs' words in one row.
    "PvpItemCreate = 216, 60, 680, 440, LT\r\n"
    "Announcement = 8, -96, 480, 360, HV\r\n"
    "AutoTourn = 128, -58, 640, 480, HV\r\n"
    "FeatBoard = 128, -58, 640, 480, HV\r\n"
    "DlgSkillCapture = 8, -96, 420, 300, HV\r\n"
    // The trainer's offer to put a skill on the bar, wide enough for the skill's card in one line:
    // his window stays open, and the offer opens beside it where the screen has room.
    "DlgSkillPlace = 128, -58, 680, 460, HV\r\n"
    "TempltCodeEquip = 8, -96, 420, 240, HV\r\n"
    "TempltCodeSkill = 8, -96, 420, 240, HV\r\n"
    "TempltLoadEquip = 8, -96, 480, 440, HV\r\n"
    "TempltLoadSkill = 8, -96, 480, 440, HV\r\n"
    "TempltManage = 128, -58, 560, 480, HV\r\n"
    "TempltSaveEquip = 8, -96, 420, 240, HV\r\n"
    "TempltSaveSkill = 8, -96, 420, 240, HV\r\n"
    // The offer to put a skill on the bar, top down: its heading and what to do, the skill's card,
    // what becomes of the replaced skill, the bar's eight slots in a row under the room the new
    // skill's icon takes above the chosen slot, the hint of later and the buttons at the foot.
    "[GmSkillPlace]\r\n" SKILL_PLACE_TOP "TxtLater = 8, 340, 624, 20, LRT\r\n" SKILL_PLACE_BUTTONS
    "[GmSkillPlace-NotOwned]\r\n" SKILL_PLACE_TOP SKILL_PLACE_BUTTONS
    // The auxiliary bag's window: Take all across the top, the slots' rows below it (the window lays
    // them from its bottom up).
    "[Inventory-Aux]\r\n"
    "DefSize = 164, 90\r\n"
    "AcceptAll = 0, 0, 164, 32, LRT\r\n"
    "[PartyEntry]\r\n"
    "DefSize = 240, 24\r\n"
    "NameProf = 0, 0, 190, 24, LRT\r\n"
    "TxtCount = 190, 0, 50, 24, RT\r\n"
    "[PartyEntry-NoCount]\r\n"
    "DefSize = 240, 24\r\n"
    "NameProf = 0, 0, 240, 24, LRT\r\n"
    // The friends list's own-status row: the character's name on a line of its own across the row
    // (a name of twenty letters in the heading's style needs most of it), then the label and the
    // status list. The list's art takes 50 units across and 20 down around its text: the list is as
    // high as its own measure (a line of its font inside those borders), which with the name's line
    // is the row's height, and has the room of the widest status at the window's narrowest; the
    // label sits on the list's text line.
    "[FriendsListStatus]\r\n"
    "DefSize = 300, 59\r\n"
    "CharName = 0, 0, 300, 24, LRT\r\n"
    "StatusLabel = 0, 30, 56, 24, LB\r\n"
    "StatusList = 58, 24, 242, 35, LRTB\r\n"
    // The vendor window, and the big one of the guild services, in the HUD's middle band (as the
    // stylist's, above); the trade window right of the party window and the chat with the
    // inventory beside it at the right edge, and the partner's request as a small prompt in the
    // middle.
    "[GmView-Vendor]\r\n"
    "DefSize = 1024, 768\r\n"
    "Vendor = 8, 60, 440, 456, HT\r\n"
    "[GmView-Vendor-Big]\r\n"
    "DefSize = 1024, 768\r\n"
    "Vendor = 8, 60, 512, 456, HT\r\n"
    "[GmView-Trade]\r\n"
    "DefSize = 1024, 768\r\n"
    "DlgTrade = 264, 60, 400, 580, LT\r\n"
    "Inventory = 672, 24, 344, 728, RT\r\n"
    "[GmView-Trade-Prompt]\r\n"
    "DefSize = 1024, 768\r\n"
    "DlgTrade = 0, 200, 360, 220, HT\r\n"
    // The merchant's pages: the stock above the chosen item's detail, the buttons and the gold at
    // the bottom; the sell page's inventory browser in place of the stock; the browser's bag
    // buttons above its list, the gold at the bottom.
    "[VnBuy]\r\n"
    "DefSize = 420, 520\r\n"
    "ListItems = 0, 24, 420, 300, LRTB\r\n"
    "Detail = 0, 330, 420, 150, LRB\r\n"
    "GoldInv = 80, 490, 130, 30, LB\r\n"
    "[VnSell]\r\n"
    "DefSize = 420, 520\r\n"
    "PlayerInventory = 0, 24, 420, 300, LRTB\r\n"
    "ItemDetail = 0, 330, 420, 150, LRB\r\n"
    "[VnPlayerInventory]\r\n"
    "DefSize = 420, 300\r\n"
    "BagSelect = 0, 0, 246, 32, LT\r\n"
    "ListItems = 0, 36, 420, 234, LRTB\r\n"
    "GoldInv = 210, 274, 210, 26, RB\r\n"
    // The trader's pages: the gold along the buttons at the top, the quote's item below it, then the
    // stock (or the inventory browser) down to the help line; the crafter the same with the taller
    // detail that its costs need.
    "[VnTradeBuy]\r\n"
    "DefSize = 420, 520\r\n"
    "GoldInv = 60, 0, 40, 24, LRT\r\n"
    "QuoteBackground = 0, 28, 420, 110, LRT\r\n"
    "ItemDetail = 0, 28, 420, 110, LRT\r\n"
    "ListItems = 0, 142, 420, 354, LRTB\r\n"
    "[VnTradeSell]\r\n"
    "DefSize = 420, 520\r\n"
    "QuoteBackground = 0, 28, 420, 110, LRT\r\n"
    "ItemDetail = 0, 28, 420, 110, LRT\r\n"
    "PlayerInventory = 0, 142, 420, 354, LRTB\r\n"
    "[VnCraft]\r\n"
    "DefSize = 420, 520\r\n"
    "GoldInv = 80, 0, 130, 24, LRT\r\n"
    "Detail = 0, 28, 420, 155, LRT\r\n"
    "ListItems = 0, 187, 420, 309, LRTB\r\n"
    // The item unlock page's entries: the icon at the left, the name beside it and the "unlocked"
    // tag at the right; the detail adds the description below.
    "[VnUnlockItem-Item]\r\n"
    "DefSize = 400, 52\r\n"
    "Selection = 0, 0, 400, 52, LRTB\r\n"
    "ImgItem = 0, 0, 39, 48, LT\r\n"
    "TxtName = 43, 0, 253, 16, LRT\r\n"
    "[VnUnlockItem-Item-Unlocked]\r\n"
    "DefSize = 400, 52\r\n"
    "Selection = 0, 0, 400, 52, LRTB\r\n"
    "ImgItem = 0, 0, 39, 48, LT\r\n"
    "TxtName = 43, 0, 253, 16, LRT\r\n"
    "TxtTag = 300, 0, 100, 16, RT\r\n"
    "[VnUnlockItem-Item-Detail]\r\n"
    "DefSize = 400, 160\r\n"
    "ImgItem = 0, 0, 39, 48, LT\r\n"
    "TxtName = 43, 0, 253, 16, LRT\r\n"
    "TxtDesc = 0, 52, 400, 108, LRTB\r\n"
    "[VnUnlockItem-Item-Unlocked-Detail]\r\n"
    "DefSize = 400, 160\r\n"
    "ImgItem = 0, 0, 39, 48, LT\r\n"
    "TxtName = 43, 0, 253, 16, LRT\r\n"
    "TxtTag = 300, 0, 100, 16, RT\r\n"
    "TxtDesc = 0, 52, 400, 108, LRTB\r\n"
    // The skill card under a skill list (the trainer's, the deck builder's): the icon at the left,
    // the name beside it (the tag at the right when the skill has one), the cost and timing figures
    // under the name and the description below.
    "[GmCtlSkList-Description-NoTag]\r\n"
    "DefSize = 400, 145\r\n"
    "ImgIcon = 0, 0, 48, 48, LT\r\n"
    "TxtName = 54, 0, 346, 22, LRT\r\n"
    "SkillStat1 = 54, 28, 64, 16, LT\r\n"
    "SkillStat2 = 122, 28, 64, 16, LT\r\n"
    "SkillStat3 = 190, 28, 64, 16, LT\r\n"
    "SkillStat4 = 258, 28, 64, 16, LT\r\n"
    "TxtDesc = 0, 54, 400, 91, LRTB\r\n"
    "[GmCtlSkList-Description-Tag]\r\n"
    "DefSize = 400, 145\r\n"
    "ImgIcon = 0, 0, 48, 48, LT\r\n"
    "TxtName = 54, 0, 238, 22, LRT\r\n"
    "TxtTag = 296, 0, 104, 16, RT\r\n"
    "SkillStat1 = 54, 28, 64, 16, LT\r\n"
    "SkillStat2 = 122, 28, 64, 16, LT\r\n"
    "SkillStat3 = 190, 28, 64, 16, LT\r\n"
    "SkillStat4 = 258, 28, 64, 16, LT\r\n"
    "TxtDesc = 0, 54, 400, 91, LRTB\r\n";

// The observer game list's rows (an icon and the teams; a special event's name before them), its
// card (the teams with their tabards over the map's picture, name and running time) and the score
// chart (the kind above the graph, the scroll bar below).
constexpr const char* OBSERVE_FORMS =
    "[ObGameEntry]\r\n"
    "DefSize = 300, 28\r\n"
    "Select = 0, 0, 300, 28, LRTB\r\n"
    "Icon = 2, 2, 24, 24, LT\r\n"
    "TxtTitle = 30, 0, 266, 28, LRT\r\n"
    "[ObGameEntry-SpecialEvent]\r\n"
    "DefSize = 300, 28\r\n"
    "Select = 0, 0, 300, 28, LRTB\r\n"
    "Icon = 2, 2, 24, 24, LT\r\n"
    "TxtEvent = 30, 0, 160, 28, LT\r\n"
    "TxtTitle = 194, 0, 102, 28, LRT\r\n"
    "[ObGameCard]\r\n"
    "DefSize = 360, 96\r\n"
    "TxtTeam1 = 36, 4, 130, 16, LT\r\n"
    "TxtVersus = 0, 4, 28, 16, HT\r\n"
    "TxtTeam2 = 194, 4, 130, 16, RT\r\n"
    "TabardTeam1 = 8, 4, 24, 48, LT\r\n"
    "TabardTeam2 = 328, 4, 24, 48, RT\r\n"
    "ImgMission = 36, 26, 64, 64, LT\r\n"
    "TxtMission = 108, 34, 216, 16, LRT\r\n"
    "TxtTime = 108, 58, 216, 16, LRT\r\n"
    "[ScoreChart]\r\n"
    "DefSize = 560, 330\r\n"
    "ScoreDroplist = 8, 8, 200, 38, LT\r\n"
    "History = 8, 54, 544, 242, LRTB\r\n"
    "Scrollbar = 8, 304, 544, 16, LRB\r\n";

// The inventory window's parts: the bag bar's five slots and the trash in a row; the equipment
// part with the armour down the left, the hands, cape and costumes down the right, the doll between
// them and the visibility menus beside their slots; the equipment-set window's four boxes.
constexpr const char* INVENTORY_FORMS =
    "[Inventory-Bags]\r\n"
    "DefSize = 300, 56\r\n"
    "Slot1 = 8, 4, 39, 48, LT\r\n"
    "Slot2 = 56, 4, 39, 48, LT\r\n"
    "Slot3 = 104, 4, 39, 48, LT\r\n"
    "Slot4 = 152, 4, 39, 48, LT\r\n"
    "Slot5 = 200, 4, 39, 48, LT\r\n"
    "Trash = 256, 12, 32, 32, LT\r\n"
    "[Inventory-Equipment]\r\n"
    "DefSize = 300, 356\r\n"
    "Background = 0, 0, 300, 356, LRTB\r\n"
    "Helm = 8, 0, 52, 64, LT\r\n"
    "ChestArmor = 8, 64, 52, 64, LT\r\n"
    "Gloves = 8, 128, 52, 64, LT\r\n"
    "LegArmor = 8, 192, 52, 64, LT\r\n"
    "Boots = 8, 256, 52, 64, LT\r\n"
    "PrimaryHand = 240, 0, 52, 64, LT\r\n"
    "SecondaryHand = 240, 64, 52, 64, LT\r\n"
    "Cape = 240, 128, 52, 64, LT\r\n"
    "Costume1 = 240, 192, 52, 64, LT\r\n"
    "Costume2 = 240, 256, 52, 64, LT\r\n"
    "Doll = 64, 24, 172, 296, LT\r\n"
    "VisHelm = 64, 0, 24, 24, LT\r\n"
    "VisCape = 212, 128, 24, 24, LT\r\n"
    "VisCostume1 = 212, 192, 24, 24, LT\r\n"
    "VisCostume2 = 212, 256, 24, 24, LT\r\n"
    "PvpItem = 90, 0, 120, 22, LT\r\n"
    "Gold = 8, 330, 140, 16, LT\r\n"
    "ConfigEquipSets = 150, 322, 104, 32, LT\r\n"
    "SaveLoad = 260, 322, 32, 32, LT\r\n"
    "[Inventory-EquipSet]\r\n"
    "DefSize = 220, 160\r\n"
    "Text = 8, 8, 204, 40, LRT\r\n"
    "CheckF1 = 8, 52, 204, 20, LT\r\n"
    "CheckF2 = 8, 76, 204, 20, LT\r\n"
    "CheckF3 = 8, 100, 204, 20, LT\r\n"
    "CheckF4 = 8, 124, 204, 20, LT\r\n"
    // The quantity dialog of a stack: the prompt over the field with its arrows and the maximum
    // button, OK and Cancel along the bottom.
    "[GmItemSplit]\r\n"
    "DefSize = 240, 108\r\n"
    "TxtPrompt = 10, 8, 220, 20, LRT\r\n"
    "EditValue = 10, 36, 120, 24, LT\r\n"
    "Spinner = 132, 36, 20, 24, LT\r\n"
    "BtnMax = 160, 36, 70, 24, RT\r\n"
    "BtnOk = 10, 74, 105, 26, LB\r\n"
    "BtnCancel = 125, 74, 105, 26, RB\r\n"
    // The gold edit: platinum, then gold, each field with its coin and arrows.
    "[GmGoldEdit]\r\n"
    "DefSize = 200, 20\r\n"
    "EditPlat = 0, 0, 60, 20, LT\r\n"
    "IconPlat = 62, 2, 16, 16, LT\r\n"
    "SpinPlat = 80, 0, 14, 20, LT\r\n"
    "EditGold = 100, 0, 60, 20, LT\r\n"
    "IconGold = 162, 2, 16, 16, LT\r\n"
    "SpinGold = 180, 0, 14, 20, LT\r\n"
    // The dye window: the item's preview above the four dye slots, the mixing warning below them,
    // Apply and Cancel along the bottom.
    "[GmView-Dye]\r\n"
    "DefSize = 400, 410\r\n"
    "Preview = 20, 12, 360, 180, LRT\r\n"
    "Dye1 = 24, 204, 64, 64, LT\r\n"
    "Dye2 = 112, 204, 64, 64, LT\r\n"
    "Dye3 = 200, 204, 64, 64, LT\r\n"
    "Dye4 = 288, 204, 64, 64, LT\r\n"
    "MixWarning = 20, 280, 360, 60, LRT\r\n"
    "Apply = 60, 370, 120, 28, LB\r\n"
    "Cancel = 220, 370, 120, 28, RB\r\n"
    // The stylist: the preview on the left, each choice's label over its picker on the right,
    // the size slider below them, the two check boxes under the preview, and the buttons; the
    // window's client in the HUD's middle band.
    "[GmView-Hair]\r\n"
    "DefSize = 484, 410\r\n"
    "Preview = 8, 6, 200, 330, LTB\r\n"
    "FaceLabel = 222, 4, 254, 18, LRT\r\n"
    "FacePicker = 222, 22, 254, 44, LRT\r\n"
    "StyleLabel = 222, 70, 254, 18, LRT\r\n"
    "HairStylePicker = 222, 88, 254, 44, LRT\r\n"
    "ColorLabel = 222, 136, 254, 18, LRT\r\n"
    "HairColorPicker = 222, 154, 254, 44, LRT\r\n"
    "SkinColorLabel = 222, 202, 254, 18, LRT\r\n"
    "SkinColorPicker = 222, 220, 254, 44, LRT\r\n"
    "ScaleLabel = 222, 268, 254, 18, LRT\r\n"
    "SizeSlider = 222, 286, 254, 24, LRT\r\n"
    "CheckboxGender = 8, 346, 200, 24, LB\r\n"
    "CheckboxHelm = 8, 374, 200, 24, LB\r\n"
    "Random = 222, 322, 100, 28, LB\r\n"
    "Apply = 266, 374, 100, 28, RB\r\n"
    "Cancel = 376, 374, 100, 28, RB\r\n"
    // A stylist's picker: its row of icons fills it.
    "[GmView-StylistOptions]\r\n"
    "DefSize = 254, 44\r\n"
    "Icons = 0, 0, 254, 44, LRTB\r\n"
    // The mercenary roster: the list of heroes on the left, the chosen one's preview, description
    // and cost on the right, the chatter spinner and the buttons along the bottom; the window's
    // client in the HUD's middle band.
    "[GmView-MercenaryRoster]\r\n"
    "DefSize = 484, 410\r\n"
    "RosterPicker = 8, 6, 172, 362, LTB\r\n"
    "Preview = 190, 6, 286, 196, LRT\r\n"
    "InfoText = 190, 208, 286, 72, LRT\r\n"
    "CostText = 190, 284, 286, 36, LRT\r\n"
    "SpinnerChatter = 190, 338, 120, 24, LB\r\n"
    "Random = 320, 336, 100, 28, LB\r\n"
    "Apply = 266, 374, 100, 28, RB\r\n"
    "Cancel = 376, 374, 100, 28, RB\r\n"
    // The guild services of the big vendor window (its client in the HUD's middle band): the
    // faction page's text over its requirement and the name confirmation; the service list beside
    // the chosen service's detail; the registration's name panel over its price; the cape
    // designer's doll on the left, its three pickers on the right, the price under them.
    "[VnGuildAdjustFaction]\r\n"
    "DefSize = 820, 560\r\n"
    "TxtMain = 20, 20, 780, 300, LRT\r\n"
    "TxtRequirement = 20, 330, 780, 24, LRT\r\n"
    "Confirm = 160, 360, 500, 160, HT\r\n"
    "[VnGuildAddService]\r\n"
    "DefSize = 484, 380\r\n"
    "List = 8, 32, 230, 300, LTB\r\n"
    "Detail = 246, 32, 230, 300, LRTB\r\n"
    "[VnGuildRegister]\r\n"
    "DefSize = 484, 380\r\n"
    "Names = 8, 32, 468, 200, LRT\r\n"
    "Gold = 8, 240, 200, 24, LT\r\n"
    // The emblems take the room left under the colours and the pattern: two rows of 64 over the
    // scroll bar that reaches the last of them.
    "[VnGuildTabard-Full]\r\n"
    "DefSize = 484, 380\r\n"
    "TxtHelp = 8, 4, 468, 22, LRT\r\n"
    "Doll = 8, 30, 160, 306, LTB\r\n"
    "BtnZoom = 136, 32, 30, 30, LT\r\n"
    "ColorPicker = 176, 30, 300, 104, LRT\r\n"
    "PatternPicker = 176, 136, 300, 36, LRT\r\n"
    "EmblemPicker = 176, 174, 300, 162, LRTB\r\n"
    "Gold = 8, 346, 150, 24, LB\r\n"
    "BtnAccept = 168, 342, 100, 32, RB\r\n"
    "BtnRandom = 272, 342, 100, 32, RB\r\n"
    "BtnCancel = 376, 342, 100, 32, RB\r\n"
    // Without a guild: the explanation over the one way out.
    "[VnGuildTabard-Empty]\r\n"
    "DefSize = 484, 380\r\n"
    "TxtHelp = 8, 8, 468, 80, LRT\r\n"
    "BtnCancel = 376, 342, 100, 32, RB\r\n"
    // The colour picker: which part's colour it sets, three choices in a column beside the
    // colours and the brightness under them.
    "[VnGuildTabardColor]\r\n"
    "DefSize = 300, 104\r\n"
    "BtnBackground = 0, 0, 98, 26, LT\r\n"
    "BtnEmblem = 0, 30, 98, 26, LT\r\n"
    "BtnPattern = 0, 60, 98, 26, LT\r\n"
    "ColorPick = 104, 0, 196, 78, LRT\r\n"
    "Brightness = 104, 82, 196, 20, LRT\r\n"
    "[VnGuildTabardEmblem]\r\n"
    "DefSize = 300, 162\r\n"
    "Emblems = 0, 0, 300, 162, LRTB\r\n"
    "[VnGuldTabardPattern]\r\n"
    "DefSize = 300, 36\r\n"
    "BtnLeftLarge = 0, 2, 32, 32, LT\r\n"
    "BtnLeft = 36, 2, 32, 32, LT\r\n"
    "TxtPattern = 76, 2, 148, 32, LRT\r\n"
    "BtnRight = 232, 2, 32, 32, RT\r\n"
    "BtnRightLarge = 268, 2, 32, 32, RT\r\n"
    // The guild window: under the window's title the guild's name and its status lines beside the
    // travel button, the pages under them. The roster's members fill the page with the cape behind them at
    // the top right; the status page's message of the day over the history; the invitation lists' header,
    // rows and answers; the invite editor's button, name and price in a row.
    "[GuildNav]\r\n"
    "DefSize = 440, 520\r\n"
    "TxtGuild = 8, 34, 284, 22, LRT\r\n"
    "TxtStatus = 8, 58, 284, 44, LRT\r\n"
    "BtnTravel = 300, 38, 132, 32, RT\r\n"
    "Pages = 0, 106, 440, 414, LRTB\r\n"
    "[GuildRoster]\r\n"
    "DefSize = 440, 400\r\n"
    "Members = 0, 0, 440, 400, LRTB\r\n"
    "Tabard = 352, 8, 80, 160, RT\r\n"
    "[GuildStatus]\r\n"
    "DefSize = 440, 400\r\n"
    "MOTD = 0, 0, 440, 196, LRT\r\n"
    "History = 0, 204, 440, 196, LRTB\r\n"
    "[GuildMotd]\r\n"
    "DefSize = 440, 196\r\n"
    "TxtTitle = 4, 0, 432, 22, LRT\r\n"
    "TxtAuthor = 4, 24, 432, 20, LRT\r\n"
    "EditMessage = 0, 48, 440, 108, LRTB\r\n"
    "BtnEdit = 4, 162, 136, 30, LB\r\n"
    "BtnCancel = 0, 162, 136, 30, HB\r\n"
    "BtnSubmit = 300, 162, 136, 30, RB\r\n"
    "[GuildHistory]\r\n"
    "DefSize = 440, 196\r\n"
    "TxtTitle = 4, 0, 432, 22, LRT\r\n"
    "ListEvents = 0, 26, 440, 170, LRTB\r\n"
    "[GuildInviteIncoming-Guilded]\r\n"
    "DefSize = 440, 400\r\n"
    "InviteGuest = 0, 0, 440, 400, LRTB\r\n"
    "[GuildInviteIncoming-Unguilded]\r\n"
    "DefSize = 440, 400\r\n"
    "TxtCreateTitle = 8, 4, 424, 24, LRT\r\n"
    "TxtCreate = 8, 32, 424, 60, LRT\r\n"
    "InviteMember = 0, 100, 440, 146, LRT\r\n"
    "InviteGuest = 0, 254, 440, 146, LRTB\r\n"
    "[GuildInvitationList]\r\n"
    "DefSize = 440, 146\r\n"
    "TxtHeader = 4, 0, 432, 22, LRT\r\n"
    "ListInvites = 0, 26, 440, 120, LRTB\r\n"
    "[GuildInvitationList-Accept]\r\n"
    "DefSize = 440, 146\r\n"
    "TxtHeader = 4, 0, 432, 22, LRT\r\n"
    "ListInvites = 0, 26, 440, 84, LRTB\r\n"
    "BtnAccept = 304, 116, 136, 30, RB\r\n"
    "[GuildInvitationList-AcceptDecline]\r\n"
    "DefSize = 440, 146\r\n"
    "TxtHeader = 4, 0, 432, 22, LRT\r\n"
    "ListInvites = 0, 26, 440, 84, LRTB\r\n"
    "BtnDecline = 160, 116, 136, 30, RB\r\n"
    "BtnAccept = 304, 116, 136, 30, RB\r\n"
    "[GuildInviteEdit]\r\n"
    "DefSize = 300, 24\r\n"
    "BtnInvite = 0, 0, 24, 24, LT\r\n"
    "EditInvite = 28, 0, 168, 24, LRT\r\n"
    "Gold = 200, 0, 100, 24, RT\r\n"
    "[GuildInviteEdit-NoGold]\r\n"
    "DefSize = 300, 24\r\n"
    "BtnInvite = 0, 0, 24, 24, LT\r\n"
    "EditInvite = 28, 0, 272, 24, LRT\r\n";

// The creation frame's six state forms share one placement of the pages (each state shows its
// own); FormFile writes it under each state's name.
constexpr const char* CREATE_STATE_FORMS[] = {
    "CharCreate-StateChapterSelection", "CharCreate-StateProfession", "CharCreate-StateSex",
    "CharCreate-StateAppearance",       "CharCreate-StateBody",       "CharCreate-StateName",
};
// The dye rows' group, with or without the head's colours, places the same rows. A row's label
// keeps a margin of 8 above and below its line inside its plate, so it stands 36 high.
constexpr const char* CREATE_DYE_GROUPS[] = {"CharCreate-ItemColorGroup",
                                             "CharCreate-ItemColorGroupNoHelmColor"};
constexpr const char* CREATE_DYE_GROUP_BODY =
    "DefSize = 300, 480\r\n"
    "Head = 0, 0, 300, 64, LRT\r\n"
    "HeadLabel = 0, 64, 300, 36, LRT\r\n"
    "Torso = 0, 104, 300, 44, LRT\r\n"
    "TorsoLabel = 0, 148, 300, 36, LRT\r\n"
    "Legs = 0, 188, 300, 44, LRT\r\n"
    "LegsLabel = 0, 232, 300, 36, LRT\r\n"
    "Hands = 0, 272, 300, 44, LRT\r\n"
    "HandsLabel = 0, 316, 300, 36, LRT\r\n"
    "Feet = 0, 356, 300, 44, LRT\r\n"
    "FeetLabel = 0, 400, 300, 36, LRT\r\n";
constexpr const char* CREATE_STATE_BODY =
    "DefSize = 1024, 768\r\n"
    "State = 0, 8, 1024, 48, LRT\r\n"
    "StateTitle = 0, 60, 480, 32, HT\r\n"
    "Chapter = 0, 100, 1024, 560, LRTB\r\n"
    "Profession = 0, 100, 1024, 560, LRTB\r\n"
    "Sex = 0, 100, 1024, 560, LRTB\r\n"
    "Appearance = 0, 56, 1024, 648, LRTB\r\n"
    "BodyScale = 512, 0, 512, 768, RTB\r\n"
    "ItemColor = 16, 110, 300, 480, LT\r\n"
    "Name = 616, 110, 392, 310, RT\r\n"
    "Modes = 616, 432, 392, 96, RT\r\n"
    "CameraHelp = 16, 110, 220, 200, LT\r\n"
    "Doll = 0, 660, 512, 40, LB\r\n"
    "StateCancel = 16, 704, 128, 40, LB\r\n"
    "StatePrev = 16, 704, 128, 40, LB\r\n"
    "StateNext = 880, 704, 128, 40, RB\r\n"
    "StateCreate = 880, 704, 128, 40, RB\r\n";

// English placeholders for the texts the login and character creation screens show, so that a
// player can read them.
constexpr struct {
    uint32_t id;
    const char* text;
} TEXTS[] = {
    {27, "Back"},
    {28, "Next"},
    {171, "E-mail"},
    {172, "Password"},
    {173, "Login"},
    {174, "Create account"},
    {175, "Remember e-mail"},
    {177, "Forgot password"},
    {82, "User agreement"},
    {83, "Accept"},
    {84, "Decline"},
    {292, "Agreement"},
    {24, "Cancel"},
    {33, "Submit"},
    {310, "Your account's e-mail address: %str1%"},
    {311, "Change e-mail"},
    {312, "New e-mail"},
    {313, "New e-mail again"},
    {333, "E-mail not validated"},
    {334, "Mail to %str1% could not be delivered."},
    {335, "Change the e-mail address"},
    {336, "Send the validation mail again"},
    {337, "Go on without validating"},
    {343, "Enter your password again"},
    {344, "Login"},
    {345, "Cancel"},
    {1345, "Options"},
    {33250, "News"},
    {346, "Face and hair"},
    {347, "Body"},
    {348, "Campaign"},
    {349, "Profession"},
    {350, "Name"},
    {351, "Sex"},
    {359, "Name your character"},
    {360, "Choose a face and hair"},
    {361, "Choose height and armour colours"},
    {362, "Choose a campaign"},
    {364, "Choose a profession"},
    {365, "Choose a name"},
    {366, "Choose a sex"},
    {385, "Head"},
    {386, "Torso"},
    {387, "Legs"},
    {388, "Hands"},
    {389, "Feet"},
    {409, "Show headgear"},
    {418, "Height"},
    // The sex page's cards: sex 1 is a woman's (her texts take their female forms), sex 0 a man's.
    {420, "Female"},
    {421, "Male"},
    {438, "Drag to turn the camera"},
    {447, "Create"},
    {684, "Downloading armour"},
    // The campaign page's cards name their campaigns as the chapter table does.
    {41845, "The Highland campaign"},
    {41846, "The Island campaign"},
    {41847, "The Desert campaign"},
    {47364, "Territory"},
    {47368, "Korea"},
    {47369, "International"},
    {47759, "China"},
    {73187, "Rated for ages 12 and up"},
    {79567, "Remember password"},
    // The creation's three marks, which the character list shows beside the name as badges.
    {79790, "Survivor"},
    {79791, "A mark for a character that means never to die; it shows beside the name on the character list"},
    {79792, "Roleplayer"},
    {79793, "A mark for a character played in role; it shows beside the name on the character list"},
    {79878, "Lone wanderer"},
    {79879,
     "A mark for a character that travels without henchmen or heroes; it shows beside the name on the "
     "character list"},
    {82770, "Network test"},
    {82771, "Support"},
    // The quest log and the task tracker.
    {23, "OK"},
    {1116, "Quest log"},
    {1117, "Abandon"},
    {1118, "Abandon this quest?"},
    {1119, "Quests can be abandoned only in an outpost"},
    {1120, "Quests"},
    {1121, "%str1% (arrived)"},
    {1122, "Mission objectives"},
    {1123, "Here: %str1%"},
    {1124, "Primary quests"},
    {1125, "%str1%"},
    {1126, "Location: %str1%"},
    {1127, "Location: %str1% in %str2%"},
    {1128, "Details"},
    {71288, "%str1%"},
    {73947, "This quest cannot be abandoned"},
    {79570, "Task tracker"},
    {79592, "%str1%: %str2%"},
    {79593, "%str1%, %str2%"},
    {31, "Continue"},
    {136, "Account changes are made on the account web page: choose one, then press Next."},
    {137, "Change the account name"},
    {138, "Change the e-mail address"},
    {140, "Change the password"},
    {149, "Account"},
    {339, "Password reset"},
    // Said to every account: the line speaks of provider accounts without calling this one one.
    {41047,
     "An account that logs in through another provider (a store account) is changed on that provider's page, "
     "not here."},
    {97913, "Your password was reset. Choose a new one on the account web page, then log in again."},
    {32, "OK"},
    {79558, "Do not ask again"},
    {79559, "Log in with your store account"},
    {79560, "Log in with an existing game account"},
    {79562, "Choose a display name"},
    {79563, "The name others see: 3 to 27 characters."},
    {79624, "Use the store account"},
    {79625, "Play with the store account's game account"},
    {79626, "Logging in with the store account..."},
    {79627, "Store account"},
    {79628, "Creating a game account for the store account..."},
    {79629, "Store"},
    {79630, "Store"},
    {79631, "Store"},
    {79632, "Log in with another game account? The store account stays without one."},
    {81865, "Concise skill texts"},
    {81866, "Full skill texts"},
    {81867, "Skill descriptions can be shown in a concise or in a full form. Which do you prefer?"},
    {81868, "%str1%: %str2%"},
    {81869, "%str1%: %str2%"},
    // Numbers, ranges and the skill and level texts the game view's bars and tooltips use (text 3,
    // an unknown person's name, is the hand-written list's).
    {4, "%num1%"},
    {8, "%str1%"},
    {821, "Level %num1%"},
    {822, "Attribute points"},
    {859, "%num1% to %num2%"},
    {876, "%str1%. %str2% %str3%"},
    {877, "%str1% %str2%"},
    {878, "(%str1%)"},
    // The inventory window, its equipment part and menus.
    {804, "Guild cape"},
    {805, "Cape"},
    {810, "Cape: %str1%"},
    {811, "Helm: %str1%"},
    {812, "Always show"},
    {813, "Show in towns"},
    {814, "Show in combat"},
    {815, "Show in the guild hall"},
    {816, "Never show"},
    {817, "Never show"},
    {849, "Inventory"},
    {1160, "Weapon sets"},
    {1161, "Weapon sets"},
    {1162, "Which weapon sets the F keys cycle through:"},
    {1163, "Set %num1%"},
    {50515, "PvP items"},
    {51772, "%str1% - %str2%"},
    {54245, "Equipment templates"},
    {54455, "Load"},
    {54456, "Manage"},
    {54457, "Save"},
    {59953, "Template code"},
    {89052, "Costume: %str1%"},
    {89053, "Headgear: %str1%"},
    {89054, "Always show"},
    // The mission's status lines, score boxes, match cards, completion boxes and performance line.
    {1210, "Accept"},
    {63139, "Join"},
    {59834, "Waiting for %str1%"},
    {59866, "Mission status"},
    {742, "Mission progress"},
    {51771, "Notifications"},
    {531, "%str1%, rating %num1%"},
    {61746, "%str1%, rated %num1%"},
    {537, "Unranked"},
    {1235, "Primary objective complete"},
    {1236, "Bonus objective complete"},
    {1237, "Reward: %num1%"},
    {61802, "Reward: %num1% and %num2%"},
    {61803, "Reward: %num1%, %num2% and %num3%"},
    {64899, "Reward: %num1% and %num3%"},
    {33630, "%num1%, %num2%, %num3% (%str1%)"},
    {33631, "Rewards"},
    {33632, "Earned %num1%, %num2%, %num3% (%str1%) in %str2%"},
    {33633, "Gold medal"},
    {33634, "Bronze medal"},
    {33635, "Silver medal"},
    {100298, "No medal"},
    {1115, "Frame %num1% ms, %num2% per second, %num3% bytes/s"},
    // The observer windows and the score chart.
    {40, "Close"},
    {743, "Observer"},
    {827, "Observe"},
    {828, "Follow the action"},
    {829, "Running for %str1%"},
    {831, "Matches you can watch"},
    {832, "No match is running now."},
    {833, "vs."},
    {834, "(no opponent)"},
    {835, "%str1% vs. %str2%"},
    {1130, "%str1%:%str2%"},
    {1151, "Score chart"},
    {2663, "Special events"},
    {2664, "Random arena"},
    {2665, "Team arena"},
    {2666, "Guild battle"},
    {2667, "Tournament"},
    {2668, "Hero battle"},
    {2669, "Alliance battle"},
    {2670, "Event %num1%"},
    {2684, "Championship"},
    {2685, "Monthly finals"},
    {2686, "Weekly cup"},
    {2697, "Exhibition"},
    {2698, "Practice"},
    {31743, "Showcase"},
    {50511, "Next match in"},
    {50512, "Observe automatically"},
    {53227, "Score"},
    {53228, "Kills"},
    {53736, "Morale"},
    {65454, "Codex arena"},
    {69103, "Fort battle"},
    {69104, "Mixed battle"},
    // The help guide: the search button, the group headers and page texts, the entries' labels,
    // the general help pages and the kinds of maps.
    {69097, "Help"},
    {70138, "Search"},
    {69095, "Quests"},
    {70159, "Guilds"},
    {70160, "Recent missions"},
    {70161, "Recently seen skills"},
    {70162, "Your character"},
    {69096, "General help"},
    {70163, "More help"},
    {70139, "%str1% (%str2%)"},
    {70157, "Profession: %str1%"},
    {69093, "Getting started"},
    {69091, "Frequently asked questions"},
    {70158, "Controls"},
    {69090, "Game guide"},
    {91435, "Support"},
    {70140, "explorable area, team map"},
    {70141, "outpost, team map"},
    {70142, "guild hall"},
    {70143, "explorable area"},
    {70144, "town"},
    {70145, "arena"},
    {70146, "battle"},
    {70147, "challenge outpost"},
    {70148, "mission"},
    {70149, "mission outpost"},
    {70150, "cooperative mission"},
    {70151, "cooperative outpost"},
    {70152, "outpost"},
    {70153, "dungeon"},
    {70154, "dungeon outpost"},
    {70155, "gathering place"},
    {71286, "elite area"},
    {77604, "hub"},
    // The friends list: the groups, the own status, the boxes, a row's texts and the rename dialog.
    {1343, "Friends"},
    {486, "Friends online"},
    {487, "Friends offline"},
    {488, "Ignored"},
    {59771, "Favourite players"},
    {59772, "Remembered players"},
    {489, "%str1% (%str2%)"},
    {2067, "%str1% in %str2%"},
    {490, "Status:"},
    {491, "Away"},
    {492, "Busy"},
    {493, "Offline"},
    {494, "Online"},
    {495, "(away)"},
    {496, "(busy)"},
    {497, "Add a friend"},
    {498, "Ignore a player"},
    {439, "Move %str1% to friends"},
    {440, "Remove %str1%"},
    {441, "Ignore %str1%"},
    {442, "Stop ignoring %str1%"},
    {443, "Whisper to %str1%"},
    {444, "Cancel"},
    {445, "Rename %str1%"},
    {87531, "Current name"},
    {87532, "New name"},
    {715, "%str1% is not allowed"},
    {1275, "%str1% is filtered"},
    // The PvP item creation window: tabs, buttons, lists and its notices.
    {54107, "Weapons"},
    {54108, "Staves"},
    {50509, "Off hand"},
    {54109, "Helm"},
    {54110, "Chest"},
    {54111, "Hands"},
    {54112, "Legs"},
    {54113, "Feet"},
    {50504, "Equip"},
    {50505, "Create"},
    {50506, "Colour"},
    {70164, "The item in this slot cannot be replaced."},
    {70165, "The new item goes to the bags."},
    {55532, "Replace the equipped item?"},
    {26, "No"},
    {394, "Items"},
    {410, "None"},
    {54505, "%str1%"},
    {373, "Needs %str1%"},
    // The automated tournament window: its pages, the detail's lines, the party list and the
    // tournament types and periods.
    {63120, "Automated tournaments"},
    {59773, "Tournaments"},
    {59774, "View"},
    {61756, "%str1% - %str2%"},
    {65453, "Entered"},
    {63452, "Prize: %num1%"},
    {69946, "Entry: %num1% %str1%"},
    {59856, "Teams of %num1%, %num2% rounds"},
    {61748, "Guild teams of %num1%, %num2% rounds"},
    {62465, "%str1%"},
    {59861, "Registration %str1% %str2% until %str3%"},
    {59862, "Qualifying ends %str1% %str2%"},
    {73510, "Under way: %str1%"},
    {73511, "Final: %str1%"},
    {59879, "Finished"},
    {76871, "swords"},
    {76873, "shields"},
    {76875, "banners"},
    {88057, "%str1%, %str2% or %str3%"},
    {10660, "the lowlands"},
    {10666, "the coast"},
    {10678, "the marsh"},
    {10690, "the hills"},
    {10696, "the pass"},
    {10702, "the lake"},
    {22066, "the ruins"},
    {22072, "the keep"},
    {22078, "the forest"},
    {22084, "the mines"},
    {39732, "the isles"},
    {39738, "the desert"},
    {41160, "the peaks"},
    {41564, "the valley"},
    {63059, "Instance %num1%"},
    {63060, "Instance %num1% (yours)"},
    {63454, "Qualifier %num1%"},
    {64051, "Pairs"},
    {64053, "List"},
    {64052, "Parties beside their opponents"},
    {64054, "Parties one after another"},
    {59860, "Not started"},
    {59858, "Qualifying"},
    {73505, "Playing: %str1%"},
    {61758, "No party has qualified yet."},
    {61759, "No parties in this instance."},
    {73507, "Still playing"},
    {73508, "All parties"},
    {73509, "Knocked out"},
    {2654, "%str1% [lbracket]%str2%[rbracket]"},
    {61757, "%str1% (%num1%)"},
    {64873, "%str1% (unrated)"},
    {63455, "-"},
    {59857, "%num1%-%num2%-%num3%"},
    {59855, "%num1% / %str1%"},
    {59851, "Seed"},
    {59849, "Guild"},
    {59850, "Party"},
    {59853, "Score"},
    {59852, "Record"},
    {61754, "Result"},
    {61749, "The guild and its rating"},
    {61750, "The party and its rating"},
    {61751, "Points and margin"},
    {61752, "Seeding"},
    {61753, "Wins, losses, draws"},
    {61755, "How the party fared"},
    {61760, "Won"},
    {61761, "Lost"},
    {61762, "Drew"},
    {61763, "Waiting"},
    {61764, "Forfeited"},
    {61765, "Disqualified"},
    {63121, "Bye"},
    {63122, "Advanced"},
    {63123, "Eliminated"},
    {63125, "Champion"},
    {63126, "Playing"},
    {63247, "Withdrew"},
    {59135, "tickets"},
    {75506, "gold tokens"},
    {73496, "%num1% teams, %num2% rounds"},
    {73497, "Round robin of %num1%, %num2% rounds"},
    {73499, "Single elimination, %num1% teams, %num2% rounds"},
    {73500, "Double elimination, %num1% teams, %num2% rounds"},
    {73501, "Swiss, %num1% teams, %num2% rounds"},
    {73504, "Ladder of %num1%, %num2% rounds"},
    {1630, "%num2%/%num3%/[nosep]%num4%"},
    {61774, "%num3%/%num2%/[nosep]%num4%"},
    {100275, "%str1%:%str2%"},
    {1634, "%str1%:%str2% %str3%"},
    // The deck builder: titles, the profession list, the attribute panel, the skill list's
    // caption, hints and notices, and the bar page's texts.
    {35886, "Skills and attributes"},
    {78942, "Skills"},
    {44161, "Secondary profession:"},
    {44162, "%str1%/%str2%"},
    {10, " *"},
    {11, ""},
    {57737, "Attributes: %num1% points left (%num2%)"},
    {44160, "Skills of %str1%"},
    {43670, "No skills to show here."},
    {43669, "Skills can be changed only in outposts."},
    {78941, "This bar is fixed here."},
    {82871, "A sealed deck is in play: your skills come from it."},
    {58889, "%str1%: %str2%"},
    {58888, "Empty slot. Drag a skill here from the list."},
    {78940, "No skill in this slot."},
    // The merchant's pages and the trade window (the other services' pages bring their own).
    {9, ", "},
    {964, "Buy"},
    {965, "Choose an item to buy, then Buy."},
    {967, "Done"},
    {1041, "Empty"},
    {1042, "Equipped"},
    {1043, "Gold:"},
    {1044, "Quantity %num1%"},
    {1045, "Sell"},
    {1046, "Choose one of your items to sell, then Sell."},
    {1033, "The guild cannot do that now."},
    {1084, "The transaction failed. Please try again."},
    {58770, "You cannot afford that."},
    {2507, "%num1% skill point[s]"},
    {1070, "Points available: %num1%"},
    {1075, "Costs %num1% points"},
    {1081, "Costs %num1% hero points"},
    {36303, "Sell this item? It cannot be bought back."},
    {19, "Decline"},
    {35, "Accept"},
    {1097, "Offer"},
    {1098, "How many do you offer?"},
    {1099, "Trade with %str1%"},
    {1100, "%str1% gave you %str2%."},
    {1101, "You gave %str1% %str2%."},
    {1102, "Change offer"},
    {1103, "The trade is done."},
    {1104, "%str1% offers:"},
    {1105, "%str1% is changing the offer."},
    {1106, "You offer:"},
    {1107, "Submit offer"},
    {1108, "%str1% asks to trade with you."},
    {1109, "View"},
    {1110, "You are giving away these customised items:"},
    {1113, "The trade was cancelled."},
    {40466, "%str1% changed the offer."},
    {73528, "Waiting for %str1% to make an offer."},
    {75295, "%str1%"},
    {77619, "These items are marked:"},
    {77620, "Accept the trade?"},
    // The core-action menu.
    {38887, "Attack"},
    {38888, "Call out"},
    {38889, "No actions"},
    {38890, "Talk"},
    {38891, "Go to"},
    {38892, "Interact"},
    {38893, "Pick up"},
    {38894, "Player options"},
    {38895, "Use"},
    // The chat log's lines: no prefix, then the sender as a link and the said text in its quote.
    {1, ""},
    {1643, "<a=1>%str1%</a>: <quote>%str2%"},
    {1645, "<a=1>%str1%</a> whispers: <quote>%str2%"},
    {36304, "<a=1>%str1%</a> (team): <quote>%str2%"},
};

}  // namespace

std::string FormFile() {
    std::string text = FORMS;
    text += INVENTORY_FORMS;
    text += OBSERVE_FORMS;
    for (const char* form : CREATE_STATE_FORMS)
        text += std::string("[") + form + "]\r\n" + CREATE_STATE_BODY;
    for (const char* form : CREATE_DYE_GROUPS)
        text += std::string("[") + form + "]\r\n" + CREATE_DYE_GROUP_BODY;
    std::string bytes = "\xFF\xFE";
    for (const char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

const char* Text(uint32_t id) {
    for (const auto& text : TEXTS)
        if (text.id == id)
            return text.text;
    return nullptr;
}

std::vector<std::pair<uint32_t, std::string>> FontFiles() {
    const ConstCharRange* ranges = ConstFontGetCharRanges();
    std::vector<std::pair<uint32_t, std::string>> files;
    for (uint32_t row = 0; row < CONST_FONTS; ++row) {
        const ConstFont* font = ConstFontGet(row);
        for (uint32_t r = 0; r < CONST_FONT_RANGES; ++r) {
            const uint32_t id = font->files[r] ? ExtractArchiveFileId(font->files[r]) : 0;
            if (!id)
                continue;
            for (const FontGlyphSet& set : s_fontGlyphSets) {
                if (set.cellHeight == font->size[1] && set.first == ranges[r].first &&
                    set.end == ranges[r].end)
                    files.push_back(
                        {id, std::string(reinterpret_cast<const char*>(s_fontGlyphData) + set.offset,
                                         set.bytes)});
            }
        }
    }
    return files;
}

std::string MotdFile() {
    const char* text =
        "[Welcome]\r\n"
        "partial = LocAmerica LocKorea LocEurope LocCHT LocJPN LocCHS LocCHN\r\n"
        "header = Welcome to the local server\r\n"
        "text = \"Log in with any e-mail address and any password to play Hero, Vexa and Nameless; "
        "warden@vh.invalid with the password warden-pass is a game master.\"\r\n"
        "[Nobody]\r\n"
        "exact = LangGerman LangFrench\r\n"
        "header = Never shown\r\n"
        "[ChatFilter]\r\n"
        "header = Not an announcement\r\n";
    std::string bytes = "\xFF\xFE";
    for (const char* c = text; *c; ++c) {
        bytes += *c;
        bytes += '\0';
    }
    return bytes;
}

std::string AgreementFile(uint32_t fileId) {
    std::string text = "User agreement of the local server (file " + std::to_string(fileId) + ")\r\n\r\n";
    for (int paragraph = 1; paragraph <= 12; ++paragraph)
        text += std::to_string(paragraph) +
                ". This placeholder stands where the agreement's text goes. Accept to play on; decline to "
                "log out and return to the login screen.\r\n\r\n";
    return text;
}

}  // namespace UiStartFiles
