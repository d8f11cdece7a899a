// The state driver "Game": which screens exist, and the state the interface answers from them.
#include "Game/Ui/UiGame.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/ErrDump/ErrDialog.h"
#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrFont.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Chat/Chat.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Download/Download.h"
#include "Game/Friend/FriendCli.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Lang/Lang.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Param/LoginInfo.h"
#include "Game/Param/Param.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Account/ActEdit.h"
#include "Game/Ui/Char/UiChSelect.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Dialog/DlgNetCancel.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/DnStat.h"
#include "Game/Ui/Loading/LdFrame.h"
#include "Game/Ui/Pregame/UiPregame.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiApi.h"
#include "Game/Ui/UiContext.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiGameView.h"
#include "Game/Ui/UiLanguage.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiPreferredDistrict.h"
#include "Game/Ui/UiReconnect.h"
#include "Net/Const/GmText.h"

#include <cmath>
#include <cstring>

// Drives the interface's top-level screens. UiGameProc receives frame and game messages and
// creates or destroys the children of one frame: the pre-game scene, the load screen, the game
// view, character creation and the dialogs around them. A choice on a child screen comes back as a
// notification, is looked up in NOTIFY_TABLE and run by RunAction, which may end in UiGameConnect
// and a travel request. The replies arrive as further messages: connecting shows the load screen,
// the map load builds the world, the control reset shows the game view, and a closed link tears it
// down. The handlers share s_flags, which tells them why a link is open or closing, so flags must
// be set before the request they describe. OnCreate registers the messages listed here.
const uint32_t UI_GAME_MESSAGE_IDS[UI_GAME_MESSAGES] = {
    UI_MSG_CHAR_CONTROL_RESET,    UI_MSG_CAMERA_MARKER,   UI_MSG_CINEMATIC_BEGIN,
    UI_MSG_TRAVEL_CANCEL_REQUEST, UI_MSG_MAP_READY,       UI_MSG_MAP_LOAD,
    UI_MSG_SUMMARY_REQUEST,       UI_MSG_GAME_LEAVE,      UI_MSG_GAME_LINK_CLOSED,
    UI_MSG_GAME_CONNECT_RESULT,   UI_MSG_GAME_CONNECTING, UI_MSG_SKILL_ICONS_PRELOAD,
    UI_MSG_PARTY_PROMPT,          UI_MSG_SERVER_DIALOG,   UI_MSG_GET_UI_STATE,
    UI_MSG_TRAVEL_TO_MAP_549,     UI_MSG_TRAVEL_TO_KEY,   UI_MSG_TRAVEL_TO_OWN_MAP,
    UI_MSG_TRAVEL_NO_MAP,         UI_MSG_DISTRICT_TRAVEL,
};

// The starting point for the other target builders. Language -1, territory -3 and district 0 are
// the same values Travel passes when it asks for no map, so a target that leaves them alone names
// no district. The kind decides which of the other fields Travel reads.
UiConnectTarget UiConnectTargetEmpty() {
    UiConnectTarget target = {};
    target.language = -1;
    target.mapId = UI_GAME_MAP_NONE;
    target.territory = -3;
    target.kind = UI_CONNECT_NONE;
    return target;
}

// Sets the map and leaves district 0, language -1 and territory -3 from the empty target.
UiConnectTarget UiConnectTargetByMap(uint32_t mapId) {
    UiConnectTarget target = UiConnectTargetEmpty();
    target.kind = UI_CONNECT_BY_MAP;
    target.mapId = mapId;
    return target;
}

// Still of kind UI_CONNECT_BY_MAP: Travel treats it like a plain map target and passes the
// district fields along in both cases.
UiConnectTarget UiConnectTargetByDistrict(uint32_t mapId, uint32_t districtNumber, int32_t language,
                                          int32_t territory) {
    UiConnectTarget target = UiConnectTargetByMap(mapId);
    target.districtNumber = districtNumber;
    target.language = language;
    target.territory = territory;
    return target;
}

// The reference parameter makes the compiler insist on exactly 16 bytes; the key is copied, so the
// caller's array may go afterwards.
UiConnectTarget UiConnectTargetByKey(const uint8_t (&key)[16]) {
    UiConnectTarget target = UiConnectTargetEmpty();
    target.kind = UI_CONNECT_BY_KEY;
    memcpy(target.key, key, sizeof(target.key));
    return target;
}

namespace UiGameDetail {

// Counts live driver frames. OnCreate and OnDestroy assert that it goes from 0 to 1 and back,
// because the rest of the state here is shared by the whole program and could not serve two
// frames.
uint32_t s_instance;
// UI_GAME_FLAG_* bits. CREATING marks a link opened for character creation, LEAVING and LOGOUT are
// set by OnGameLeave and tell what follows once the link closes. UiGameShowPregame,
// UiGameToCharSelect and OnConnecting reset them all.
uint32_t s_flags;
// The spawn value of the last map loaded. Bit 0 decides who ends the load screen: clear,
// ShowGameView does; set, the start of the cinematic does. The whole value is also the game view's
// create parameter.
uint32_t s_missionConnectFlags;
// The download mode waiting to be applied by OnUpdate; it is not in force until the second update
// after SetDownloadMode.
uint32_t s_downloadMode;
uint32_t s_downloadModeFrameCount;
// The agent view's layer is up from a game view's start to the end of its map.
bool s_agentViewUp;
// Written by UiGameConnect and used again when the player accepts the party prompt.
UiConnectTarget s_lastTarget = UiConnectTargetEmpty();
// Replacement screen procedures. A null member means the built-in one, so the choice is made anew
// at each creation.
UiGameScreens s_screens;
FrameProc s_charCreateProc;
// Fills in the character's summary for UiGameUploadSummary; while it is null nothing is uploaded.
bool (*s_summaryProc)(UiGameSummarySource* source);
// Counts changed records, including those that had no character to be sent for.
uint32_t s_summaryUploads;
TArray<uint8_t> s_summary;  // the last summary record uploaded, encoded

// The reconnect dialog's messages.
constexpr uint32_t TEXT_RECONNECT_LINK_LOST = 47342;
constexpr uint32_t TEXT_RECONNECT_REFUSED = 47343;
constexpr uint32_t TEXT_RECONNECT_AFTER_LOGIN = 47344;
constexpr uint32_t TEXT_RECONNECT_FAILED = 47358;
constexpr uint32_t TEXT_ACCOUNT_TERRITORY = 1260;
constexpr uint32_t TEXT_LANGUAGE_NOT_ALLOWED = 1382;
constexpr uint32_t TEXT_OK = 23;
constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;
constexpr uint32_t MAP_TRAVEL_549 = 549;
constexpr uint32_t MAP_TYPE_GUILD_HALL = 4;
constexpr uint32_t MAP_TYPE_19 = 19;
constexpr uint32_t MAP_TYPE_NO_ENTRY = 21;
constexpr uint32_t PREF_FLAG_SKILL_TEXT_OFFER = 37;
// Negative, so it needs its own test beside the range 0 to 6. Stored in a preference it becomes
// the unsigned 4294967294 and has to be cast back when read.
constexpr int32_t TERRITORY_INTERNATIONAL = -2;
constexpr uint32_t TERRITORIES = 7;
constexpr uint32_t LOADING_MSG_DONE = 86;
// The value preferences of the last visited district and of the last non-international one.
constexpr uint32_t PREF_VALUE_DISTRICT_LANGUAGE = 3;
constexpr uint32_t PREF_VALUE_DISTRICT_TERRITORY = 4;
constexpr uint32_t PREF_VALUE_NATIONAL_LANGUAGE = 5;
constexpr uint32_t PREF_VALUE_NATIONAL_TERRITORY = 6;

// Lets a screen without any procedure still be created as a plain frame instead of passing null to
// FrameCreate.
FrameProc Screen(FrameProc chosen) {
    return chosen ? chosen : FrameDefProc;
}

// A child that is being destroyed can still be found by its code; it no longer counts as a screen.
bool Alive(HFrame frame, uint32_t code) {
    const HFrame child = FrameGetChild(frame, code);
    return child && !FrameIsDestroying(child);
}

void DestroyChild(HFrame frame, uint32_t code) {
    if (const HFrame child = FrameGetChild(frame, code))
        FrameDestroy(child);
}

// Gives the mission client's key pointer an array type so that its length is checked where it is
// passed. It makes no copy: the reference follows later changes of the key.
const uint8_t (&PlayerKey())[MISSION_PLAYER_KEY_BYTES] {
    return *reinterpret_cast<const uint8_t(*)[MISSION_PLAYER_KEY_BYTES]>(MissionCliGetPlayerKey());
}

// The order of the tests is the order of precedence, as several screens can stand at once.
// Character creation stands beside the pre-game scene and must win over it; the game view wins
// over a load screen that is still fading. The scene knows its own sub-states, so it is asked, and
// NONE is preset in case it does not answer.
uint32_t State(HFrame frame) {
    if (Alive(frame, UI_GAME_CHILD_CHAR_CREATE))
        return UI_STATE_CHAR_CREATE;
    if (Alive(frame, UI_GAME_CHILD_GAME_VIEW))
        return (s_flags & UI_GAME_FLAG_LEAVING) ? UI_STATE_GAME_LEAVING : UI_STATE_GAME;
    if (Alive(frame, UI_GAME_CHILD_LOADING))
        return UI_STATE_LOADING;
    if (Alive(frame, UI_GAME_CHILD_ACCOUNT_EDIT))
        return UI_STATE_ACCOUNT_EDIT;
    if (Alive(frame, UI_GAME_CHILD_PREGAME)) {
        uint32_t state = UI_STATE_NONE;
        FrameSendMsg(FrameGetChild(frame, UI_GAME_CHILD_PREGAME), UI_PREGAME_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    return UI_STATE_NONE;
}

// Puts the change off by two updates. A second call before then replaces the mode and starts the
// count again, so the last mode asked for wins.
void SetDownloadMode(HFrame frame, uint32_t mode) {
    s_downloadMode = mode;
    s_downloadModeFrameCount = 0;
    FrameRegisterMsg(frame, FRAME_MSG_UPDATE);
}

void SetReportAccount(const char16_t* name) {
    // Room for four bytes per character and the terminator; UTF-8 needs at most three for one
    // UTF-16 unit.
    char narrow[ERR_REPORT_ACCOUNT_CHARS * 4 + 1];
    StrWideToUtf8(narrow, name ? name : u"", sizeof(narrow));
    MainSetReportAccount(narrow);
    // The account's name is its login address: the crash report offers it as the reply address.
    if (name && name[0])
        ErrSetReplyAddress(name);
}

// Keeps the mission client and the crash report on the same name. Null clears the name in both,
// while the reply address set earlier stays.
void SetAccountName(const char16_t* name) {
    MissionCliSetAccountName(name ? name : u"");
    SetReportAccount(name);
}

// The text is a scratch coded text and param lives on the stack, so both have to be used up while
// the frame is being created.
HFrame CreateReconnect(HFrame frame, uint32_t code, uint32_t countdown, uint32_t textId) {
    DlgReconnectCreateParam param = {countdown, TextEncodeId(textId)};
    return FrameCreate(frame, FRAME_STYLE_POPUP, code, DlgReconnectProc, &param, nullptr);
}

// Callers disable the children after this call, not before: replacing an older wait frame brings
// its FRAME_NOTIFY_DESTROYED, and that notification's action enables them again.
HFrame CreateWait(HFrame frame, uint32_t code) {
    DestroyChild(frame, code);
    return FrameCreate(frame, 0, code, DlgNetCancelProc, nullptr, nullptr);
}

// Covers the three screens a wait frame can stand over; those that do not exist are skipped. The
// wait frames themselves stay usable, so that their cancel button works.
void EnableChildren(HFrame frame, bool enable) {
    for (uint32_t code : {UI_GAME_CHILD_CHAR_CREATE, UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_GAME_VIEW}) {
        if (const HFrame child = FrameGetChild(frame, code))
            FrameEnable(child, enable);
    }
}

// Runs while FRAME_MSG_UPDATE is registered. After SetDownloadMode the count is 0; the first
// update makes it 1 and returns, the second makes it 2, applies the mode and unregisters. A
// further update without a new SetDownloadMode would find 2 and assert.
void OnUpdate(HFrame frame) {
    if (s_downloadModeFrameCount >= 2)
        AssertFailed("s_downloadModeFrameCount < 2", __FILE__, __LINE__);
    if (++s_downloadModeFrameCount < 2)
        return;
    DownloadSetBatchMode(s_downloadMode);
    if (s_downloadMode == UI_GAME_DOWNLOAD_PREGAME)
        DownloadCancelPending();
    // Without this the next update would run into the assertion above.
    FrameUnregisterMsg(frame, FRAME_MSG_UPDATE);
}

// Prepares the events and messages before the first screen shows, so that nothing the pre-game
// scene sets off is missed.
void OnCreate(HFrame frame) {
    if (s_instance)
        AssertFailed("!s_instance++", __FILE__, __LINE__);
    ++s_instance;
    if (UiGameView().iconsAcquire)
        UiGameView().iconsAcquire();
    FriendStartEvents();
    MissionCliStartGameEvents();
    if (MapIsCreated())
        AssertFailed("!MapIsCreated()", __FILE__, __LINE__);
    for (uint32_t msg : UI_GAME_MESSAGE_IDS)
        FrameRegisterMsg(frame, msg);
    // The account name has to be set before UiGameShowPregame, which reads it back from the
    // mission client for the login screen and the automatic login.
    const LoginInfo* info = UiGetStartupRecord();
    SetAccountName(info ? info->email : nullptr);
    UiGameShowPregame(frame);
}

// Takes down what belongs to a loaded map. Each part checks whether it is there, so calling it
// without a world, or twice, does no harm: OnLinkClosed and OnDestroy both do.
void EndWorld() {
    // While a character is being created there is no played character whose summary could be
    // stored. The flag covers the preparation, the broadcast query an open creation screen.
    if (!(s_flags & UI_GAME_FLAG_CREATING)) {
        uint32_t open = 0;
        FrameBroadcastMsg(UI_MSG_CHAR_CREATE_OPEN_QUERY, nullptr, &open);
        // Comes before the teardown below because UiGameSummaryAddCharacter reads professions and
        // level from the agent view. With UI_GAME_MAP_NONE the upload takes both map and value
        // from the mission client in place of the arguments.
        if (!open)
            UiGameUploadSummary(UI_GAME_MAP_NONE, 2);
    }
    CompositeSetCurrent(nullptr);
    // The agent view is laid over the map, so it goes before MapClose.
    if (s_agentViewUp) {
        AvShutdown();
        s_agentViewUp = false;
    }
    if (MapIsCreated())
        MapClose();
    GrFontTrimCache();
}

void OnDestroy() {
    // Fails both when no instance was counted and when one is left after the decrement.
    if (!s_instance || --s_instance)
        AssertFailed("!--s_instance", __FILE__, __LINE__);
    // Needs the mission client's data for the last summary, so it runs before the game events
    // stop.
    EndWorld();
    MissionCliStopGameEvents();
    FriendStopEvents();
    if (UiGameView().iconsRelease)
        UiGameView().iconsRelease();
}

// ---- Travel and loading ----

void OnConnecting(HFrame frame, const UiGameConnecting* connecting) {
    // Character creation also connects to the game, but its pre-game scene has to stay on screen;
    // the load screen would replace it.
    if (s_flags & UI_GAME_FLAG_CREATING)
        return;
    // A new connection makes the reasons for leaving the last one void. DnStat is off from here
    // until ShowGameView turns it on again.
    s_flags = 0;
    DnStatEnable(false);
    // Removes whatever screen asked for the travel, wait frames and errors included, so the load
    // screen must be created after it.
    FrameDestroyChildren(frame);
    LdFrameCreateParam param = {};
    if (connecting)
        param = {connecting->mapId, connecting->staysInMap, connecting->announce};
    LogMsg(LOG_DEBUG, "Connecting to the game: the load screen shows (map %u)", param.mapId);
    // An overlay: the game view's windows are popups, drawn over the whole frame tree, and the load
    // screen covers them too until it has faded out.
    const HFrame loading =
        FrameCreate(frame, FRAME_STYLE_FILL_PARENT | FRAME_STYLE_OVERLAY, UI_GAME_CHILD_LOADING,
                    Screen(s_screens.loading ? s_screens.loading : LdFrameProc), &param, u"Loading");
    FrameSetSiblingLayer(loading, 0);
    SetDownloadMode(frame, UI_GAME_DOWNLOAD_LOADING);
}

// Renders the scene once from the spawn point, while the load screen still covers it. The steps
// follow the order of a normal frame: update the map, build the models, set the view, render,
// flush.
void WarmUpRender(const UiGameMapLoad& load) {
    // A NaN or infinite coordinate would run through the camera and every matrix made from it, so
    // the warm-up is given up; the map itself stays loaded.
    if (!std::isfinite(load.x) || !std::isfinite(load.y) || !std::isfinite(load.rotation)) {
        LogMsg(LOG_ERROR, "Map load: spawn point (%f, %f, %f) is not finite; no warm-up render",
               double(load.x), double(load.y), double(load.rotation));
        return;
    }
    // The warm-up fills the device's caches; without a device there is nothing to warm.
    if (!GrDeviceIsCreated())
        return;
    Vec3 eye = {};
    Vec3 target = {};
    // Without this hook eye and target both stay at the origin.
    if (UiGameView().spawnView)
        UiGameView().spawnView(Vec2{load.x, load.y}, load.rotation, &eye, &target);
    Vec3 viewDir = {};
    MapUpdate(-1.0f, eye, target, Vec3{0, 0, -1}, &viewDir);
    // The hold spans building and rendering and has to be released on the way out; a return added
    // in between would leave model loading held.
    ModelLoadingHold(true);
    MapBuildRenderModels(-1.0f, 0, nullptr);
    // The view takes a direction, not a point: an eye at (10, 0, 5) and a target at (10, 20, 5)
    // give (0, 20, 0).
    ModelSetView(eye.x, eye.y, eye.z, target.x - eye.x, target.y - eye.y, target.z - eye.z);
    MapModelList models(64);
    MapModelList extra(16);
    uint32_t clear = 0;
    uint32_t clearColor = 0;
    MapRenderModels(-1.0f, &models, &extra, &clear, &clearColor);
    ModelLoadingHold(false);
    GrDeviceFlush(nullptr);
}

// Does nothing unless there is a list, it has entries and the game view supplies the hook.
void OnSkillIconsPreload(const UiGameSkillIcons* icons) {
    if (icons && icons->count && UiGameView().iconsPreload)
        UiGameView().iconsPreload(icons->count, icons->fileIds);
}

// The agent view's layer is laid over the loaded map. It starts with the map, not with the game
// view: the server brings the map's agents (the player's character first) before it hands over the
// character's control, and an agent that arrives while the layer is down never gets a view, so the
// camera would have nothing to follow and the world would not be drawn.
void StartAgentView() {
    // Makes repeated calls harmless. OnMapLoad starts the layer and ShowGameView calls again,
    // which matters only if it is not up yet.
    if (s_agentViewUp || !MapIsCreated())
        return;
    AvInit();
    s_agentViewUp = true;
}

// Loads the map the server names and reports success through load->result. The failure paths leave
// the load screen standing; what happens next is up to the sender of the message.
void OnMapLoad(HFrame frame, const UiGameMapLoad* load) {
    // Drops a download mode still waiting for its second update. Otherwise the load screen's mode
    // could take effect during the load and replace the map mode set in the next line.
    FrameUnregisterMsg(frame, FRAME_MSG_UPDATE);
    DownloadSetBatchMode(UI_GAME_DOWNLOAD_MAP);
    SndStopAll(500);
    if (!load)
        return;
    const bool loaded = load->path && MapLoad(load->path, 0, nullptr, nullptr);
    // The result pointer is optional. It is written for failure too, before the early return.
    if (load->result)
        *load->result = loaded ? 1 : 0;
    if (!loaded) {
        LogMsg(LOG_ERROR, "Map load: map %u did not load", load->mapId);
        return;
    }
    // Stored after a successful load and before the game view is created, which reads it.
    s_missionConnectFlags = load->spawnValue;
    MapSetMissionId(int32_t(load->mapId));
    SndSetMusicParam(int32_t(load->mapId));
    SndSetMusicMode(load->mapKind == MISSION_MAP_OUTPOST ? 1 : 0, 0);
    Rect rect = {};
    MapGetRect(&rect);
    const float bounds[4] = {rect.x0, rect.y0, rect.x1, rect.y1};
    AgentSetMapRect(bounds);
    // Needs the map loaded and its rectangle handed to the agents.
    StartAgentView();
    WarmUpRender(*load);
}

// Remembers the district for later logins. Guild halls, maps of type 19 and everything but
// outposts are passed over, so the last ordinary district stays remembered.
void StoreDistrict() {
    // Map 0 counts as no map here.
    if (!MissionCliGetMapId() || MissionCliGetMapId() >= MISSIONS)
        return;
    if (MissionCliGetMap() != MISSION_MAP_OUTPOST)
        return;
    const uint32_t type = MissionCliGetMapType();
    if (type == MAP_TYPE_GUILD_HALL || type == MAP_TYPE_19)
        return;
    const uint32_t language = MissionCliGetDistrictLanguage();
    const int32_t territory = int32_t(GcGetCurrentTerritory());
    // The cast folds two tests into one: -1 becomes 4294967295 and fails the comparison with 7,
    // while 0 to 6 pass. Of the negative values -2 alone is let through by the second test.
    if (language >= LANGUAGES ||
        !(uint32_t(territory) < TERRITORIES || territory == TERRITORY_INTERNATIONAL)) {
        // The server chose the district; a value outside the tables is its fault, not ours.
        LogMsg(LOG_ERROR, "District language %u or territory %d out of range; not remembered", language,
               territory);
        return;
    }
    PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE, language);
    PrefSetValue(PREF_VALUE_DISTRICT_TERRITORY, uint32_t(territory));
    // Keeps the national pair through visits abroad: after language 2, territory 0 and then a
    // visit to territory -2, the first pair holds the international district and this one still
    // holds 2 and 0.
    if (territory != TERRITORY_INTERNATIONAL) {
        PrefSetValue(PREF_VALUE_NATIONAL_LANGUAGE, language);
        PrefSetValue(PREF_VALUE_NATIONAL_TERRITORY, uint32_t(territory));
    }
}

// Swaps the remaining screens for the game view once the player has control. Reached from
// UI_MSG_CHAR_CONTROL_RESET, and from UI_MSG_CAMERA_MARKER if no view stands yet.
void ShowGameView(HFrame frame) {
    if (FrameGetChild(frame, UI_GAME_CHILD_GAME_VIEW)) {
        // The server may reset the character's control again while the game shows (a second
        // agent report); the view stays as it is.
        LogMsg(LOG_ERROR, "Game view already shown; the repeated agent report is ignored");
        return;
    }
    // Starts at 1, so the child with code 0 is left standing. The load screen is looked up further
    // down and must not be among those destroyed.
    for (uint32_t code = 1; code < UI_GAME_CHILDREN; ++code)
        DestroyChild(frame, code);
    StartAgentView();
    LogMsg(LOG_DEBUG, "In the game: the game view shows");
    // Tries the replacement screen, then the game view's own procedure, then the default one. The
    // create parameter is the flag value itself in pointer form, not an address, and must not be
    // dereferenced.
    const HFrame view = FrameCreate(frame, FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_GAME_VIEW,
                                    Screen(s_screens.gameView ? s_screens.gameView : UiGameView().viewProc),
                                    reinterpret_cast<void*>(uintptr_t(s_missionConnectFlags)), u"GameView");
    FrameSetSiblingLayer(view, -1);
    // With bit 0 clear, as in 0 or 2, the load screen may go now. With it set, as in 1, it stays
    // up until UI_MSG_CINEMATIC_BEGIN sends the same message from UiGameProc, so that the player
    // does not see the world before the cinematic.
    if (!(s_missionConnectFlags & 1)) {
        const HFrame loading = FrameGetChild(frame, UI_GAME_CHILD_LOADING);
        if (!loading)
            LogMsg(LOG_ERROR,
                   "UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. (s_flags = %u) "
                   "(s_missionConnectFlags = %u)",
                   s_flags, s_missionConnectFlags);
        else
            FrameSendMsg(loading, LOADING_MSG_DONE, nullptr, nullptr);
    }
    DnStatEnable(true);
    // Done here rather than at the map load, so a district is remembered once the player has
    // really arrived in it.
    StoreDistrict();
}

// For a normal travel this merely removes the wait frame. For character creation it opens the
// creation screen beside the pre-game scene, which stays alive because the screen receives it as
// its parameter.
void OnMapReady(HFrame frame) {
    DestroyChild(frame, UI_GAME_CHILD_WAIT_ENTER);
    if (!(s_flags & UI_GAME_FLAG_CREATING))
        return;
    // A repeated message would make a second creation screen, and one that comes after the player
    // backed out would open it over the wrong scene.
    if (FrameGetChild(frame, UI_GAME_CHILD_CHAR_CREATE) ||
        UiGetState() != UI_STATE_PREGAME_CHAR_CREATE_PREPARE) {
        LogMsg(LOG_ERROR, "Map ready while the character creation is not being prepared; ignored");
        return;
    }
    DownloadCancelAll();
    SetDownloadMode(frame, UI_GAME_DOWNLOAD_CREATE_PREPARE);
    const HFrame scene = FrameGetChild(frame, UI_GAME_CHILD_PREGAME);
    // The scene changes to creation before the screen is made on top of it.
    if (scene)
        FrameSendMsg(scene, UI_PREGAME_MSG_ENTER_CREATION, nullptr, nullptr);
    UiGameCharCreateParam param = {(s_flags & UI_GAME_FLAG_CREATE_OPTION) ? 1u : 0u, scene};
    const HFrame create = FrameCreate(frame, FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_CHAR_CREATE,
                                      Screen(s_screens.charCreate ? s_screens.charCreate : s_charCreateProc),
                                      &param, u"CharCreate");
    FrameSetSiblingLayer(create, 1);
}

// ---- Link closed and connect results ----

void OnLinkClosed(HFrame frame, uint32_t endCode) {
    uint8_t key[MISSION_PLAYER_KEY_BYTES];
    // Taken before the teardown, so that the reconnect record below is compared with the character
    // who was playing.
    memcpy(key, MissionCliGetPlayerKey(), sizeof(key));
    DestroyChild(frame, UI_GAME_CHILD_GAME_VIEW);
    // The skill icons of the map left are no longer drawn; the next map brings its own.
    if (UiGameView().iconsFlush)
        UiGameView().iconsFlush();
    // The counts came over the link that has just closed.
    DistrictCountsExpire();
    EndWorld();
    uint32_t hold = 0;
    FrameBroadcastMsg(UI_MSG_CHAR_CREATE_HOLD_QUERY, nullptr, &hold);
    // One travel closes a link to open the next. In that case, or while character creation asks
    // for it, no screen is changed and no error is shown.
    if (hold || MissionCliIsTravelBusy())
        return;
    uint32_t open = 0;
    FrameBroadcastMsg(UI_MSG_CHAR_CREATE_OPEN_QUERY, nullptr, &open);
    if (open) {
        DestroyChild(frame, UI_GAME_CHILD_CHAR_CREATE);
        if (const HFrame scene = FrameGetChild(frame, UI_GAME_CHILD_PREGAME))
            FrameSendMsg(scene, UI_PREGAME_MSG_LEAVE_CREATION, nullptr, nullptr);
        SetDownloadMode(frame, UI_GAME_DOWNLOAD_PREGAME);
    } else if (endCode == 7 && MissionCliReconnectRecordMatches(key)) {
        // The question takes the place of the error text, hence the return. Its answer leads to
        // OnReconnectYes or to ACT_RECONNECT_NO, which logs out.
        CreateReconnect(frame, UI_GAME_CHILD_RECONNECT, 0, TEXT_RECONNECT_LINK_LOST);
        return;
    } else if (s_flags & (UI_GAME_FLAG_CREATING | UI_GAME_FLAG_LOGOUT)) {
        // CREATING is still set here when the link broke during the preparation, before a creation
        // screen was open.
        s_flags &= ~(UI_GAME_FLAG_CREATING | UI_GAME_FLAG_LOGOUT);
        UiGameLogout(frame);
    } else {
        // The default also serves a player who left the game but keeps the login.
        UiGameToCharSelect(frame);
    }
    // End codes 0 and 1 need no message. The dialog comes last because the screen changes above
    // destroy all children and would take it along.
    if (endCode != 0 && endCode != 1) {
        UiErrorRecord record = {};
        record.code = endCode;
        UiErrorShow(frame, UI_GAME_CHILD_ERROR_LINK, UI_ERROR_KIND_LINK_END, &record);
    }
}

// Replaces an account screen already open. The message to the scene carries null here; when the
// account screen closes, ACT_SCENE_SHOW sends the same message with 1.
void ShowAccountEdit(HFrame frame, uint32_t style) {
    if (const HFrame scene = FrameGetChild(frame, UI_GAME_CHILD_PREGAME))
        FrameSendMsg(scene, UI_PREGAME_MSG_SHOW, nullptr, nullptr);
    DestroyChild(frame, UI_GAME_CHILD_ACCOUNT_EDIT);
    const FrameProc proc = s_screens.accountEdit ? s_screens.accountEdit : ActEditProc;
    FrameCreate(frame, style, UI_GAME_CHILD_ACCOUNT_EDIT, proc, nullptr, u"AccountEdit");
}

void ShowAccountCreate(HFrame frame, uint32_t style, void* data) {
    // In this language and with these install territories the account is created on a web page, so
    // the scene stays as it is.
    if (UiLanguageGetEffective(0) == TEXT_LANGUAGE_SCHINESE &&
        (InstallGetTerritory() == 5 || InstallGetTerritory() == 6)) {
        UiOpenUrl(26);
        return;
    }
    if (const HFrame scene = FrameGetChild(frame, UI_GAME_CHILD_PREGAME))
        FrameSendMsg(scene, UI_PREGAME_MSG_SHOW, nullptr, nullptr);
    DestroyChild(frame, UI_GAME_CHILD_ACCOUNT_CREATE);
    FrameCreate(frame, style, UI_GAME_CHILD_ACCOUNT_CREATE,
                s_screens.accountCreate ? s_screens.accountCreate : ActCreateProc, data, u"AccountCreate");
}

// A result of 0 is success and just removes the travel's wait frame. Other results end both waits,
// and each is then sorted into one of four outcomes: reconnect question, logout, account screen or
// error text.
void OnConnectResult(HFrame frame, const UiGameConnectResult* connect) {
    // The wait frame's end is notified too, and its row in NOTIFY_TABLE enables the screens again.
    DestroyChild(frame, UI_GAME_CHILD_WAIT_TRAVEL);
    if (!connect || connect->result == 0)
        return;
    DestroyChild(frame, UI_GAME_CHILD_WAIT_ENTER);
    const uint32_t result = connect->result;
    // These two results can mean that the character's old session is still there. With a matching
    // record the player is asked, and the record must survive for the answer, so this comes before
    // it is deleted.
    if ((result == 5 || result == 187) && MissionCliReconnectRecordMatches(PlayerKey())) {
        DestroyChild(frame, UI_GAME_CHILD_RECONNECT);
        CreateReconnect(frame, UI_GAME_CHILD_RECONNECT, 1, TEXT_RECONNECT_REFUSED);
        return;
    }
    MissionCliDeleteReconnectRecord();
    // While a character is being created, result 1 leaves the scene alone.
    if (result == 1) {
        if (!(s_flags & UI_GAME_FLAG_CREATING))
            UiGameLogout(frame);
    } else if (result == 106 || result == 116) {
        ShowAccountEdit(frame, 0x4000);
        DestroyChild(frame, UI_GAME_CHILD_ERROR_ACCOUNT);
        UiErrorDialogCreate(frame, UI_GAME_CHILD_ERROR_ACCOUNT, TextEncodeId(TEXT_ACCOUNT_TERRITORY), false,
                            false);
    } else {
        UiErrorRecord record = {};
        record.code = result;
        // Copies as many bytes as a NetAddr holds; connect->words must supply at least that many.
        memcpy(&record.address, connect->words, sizeof(record.address));
        record.flag = connect->extra;
        DestroyChild(frame, UI_GAME_CHILD_ERROR_CONNECT);
        UiErrorShow(frame, UI_GAME_CHILD_ERROR_CONNECT, UI_ERROR_KIND_CONNECT, &record);
    }
}

// ---- Entering and logging in ----

constexpr uint32_t TIMER_SKILL_TEXT_OFFER = 1;
constexpr float SKILL_TEXT_OFFER_WAIT_SECONDS = 0.05f;

// The skill texts' question, once the login screen has faded out: asked over its fading fields, it
// read as part of the login. It waits for its answer in the middle of the screen: placed as a game
// window without a saved place, it stood under the character list's buttons, which took its clicks.
void OfferSkillTexts(HFrame frame) {
    if (!PrefGetFlag(PREF_FLAG_SKILL_TEXT_OFFER) || FrameGetChild(frame, UI_GAME_CHILD_SKILL_TEXT_OFFER))
        return;
    const HFrame scene = FrameGetChild(frame, UI_GAME_CHILD_PREGAME);
    if (scene && FrameGetChild(scene, UI_PREGAME_CHILD_LOGIN)) {
        FrameSetTimer(frame, TIMER_SKILL_TEXT_OFFER, SKILL_TEXT_OFFER_WAIT_SECONDS);
        return;
    }
    FrameCreate(frame, FRAME_STYLE_POPUP | FRAME_STYLE_MODAL, UI_GAME_CHILD_SKILL_TEXT_OFFER,
                s_screens.skillTextOffer ? s_screens.skillTextOffer : ActDlgConciseSkillTextOfferProc,
                nullptr, u"SkillTextOffer");
}

// Takes over the new account in a fixed order: its id and empty preferences first, then the name,
// then the stored settings, and after that what depends on them, such as the language check and
// the dialogs.
void OnLoggedIn(HFrame frame, const GcLoginResult* reply) {
    if (!reply)
        return;
    UiContextSetAccount(reply->accountId);
    // Clears the last account's values before the new blob is read, so that an account without
    // stored settings does not inherit them.
    PrefResetAccount();
    GuildCliRefreshOnReconnect();
    char16_t name[64];
    memcpy(name, reply->loginName, sizeof(name));
    // The copied name may fill all 64 characters; this bounds it for the string functions.
    name[63] = 0;
    SetAccountName(name);
    uint8_t blob[2048];
    uint32_t bytes = sizeof(blob);
    GcAccountGetData(blob, &bytes);
    // An account without stored settings hands over none: no blob goes with no bytes.
    PrefLoadAccountBlob(bytes, bytes ? blob : nullptr);
    if (const HFrame scene = FrameGetChild(frame, UI_GAME_CHILD_PREGAME)) {
        LogMsg(LOG_DEBUG, "Login done: the character list opens");
        FrameSendMsg(scene, UI_PREGAME_MSG_LOGGED_IN, const_cast<GcLoginResult*>(reply), nullptr);
    }
    if (GcGetTerritory() == 0xFFFFFFFFu && reply->territory == 0)
        ShowAccountEdit(frame, 0x4000);
    InstallSetTerritory(GcGetTerritory());
    uint32_t reason = 0;
    if (!UiLanguageIsAllowed(int32_t(TextGetLanguage()), 0, &reason)) {
        // Read before the default is set, since the message has to name the language that was
        // refused.
        const uint32_t language = TextGetLanguage();
        UiLanguageSetDefault();
        // For other reasons the language changes without a message. The dialog's parent is 0 and
        // not this frame, so it outlives a change of screen.
        if (reason == 1)
            UiErrorDialogCreate(0, 0,
                                TextEncode(TEXT_LANGUAGE_NOT_ALLOWED, TEXT_PARAM_CODED1,
                                           TextEncodeId(LangGetNameTextId(language)), TEXT_PARAM_END),
                                false, false);
    }
    // A record left by an earlier session of this account leads to the question over the character
    // list; countdown 0, as after a lost link.
    if (MissionCliReconnectRecordMatches(reply->accountId))
        CreateReconnect(frame, UI_GAME_CHILD_RECONNECT_LOGIN, 0, TEXT_RECONNECT_AFTER_LOGIN);
    OfferSkillTexts(frame);
}

// Null for a map id outside the mission table, which callers treat as a map that cannot be
// entered.
const ConstMission* MissionRow(uint32_t mapId) {
    return mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
}

// Sends the request for a target. Without a game connection, or as an observer or in an
// alternative session, the client asks directly and shows a wait frame. In a running game the
// request goes through the party instead, and viaParty is used only there.
void Travel(HFrame frame, const UiConnectTarget& target, uint32_t viaParty) {
    if (!MissionCliIsConnected() || MissionCliIsObserver() || MissionCliIsAltSession()) {
        CreateWait(frame, UI_GAME_CHILD_WAIT_TRAVEL);
        EnableChildren(frame, false);
        switch (target.kind) {
            case UI_CONNECT_BY_MAP: {
                const ConstMission* row = MissionRow(target.mapId);
                const uint32_t type = row ? row->type : 0;
                // A missing row is given GAME_TYPES, the first invalid value, so unknown maps and
                // maps without a game type fail the same test below.
                const uint32_t gameType =
                    row ? MissionCliGetMapTypeOf(target.mapId, type == 2 || type == 14 || type == 18)
                        : GAME_TYPES;
                if (gameType >= GAME_TYPES) {
                    // No game is played on that map: nothing to ask the server, nothing to wait for.
                    LogMsg(LOG_ERROR, "Travel to map %u refused: no game type", target.mapId);
                    // Undoes the wait begun above: no reply will come to end it, and the screens
                    // would stay disabled.
                    DestroyChild(frame, UI_GAME_CHILD_WAIT_TRAVEL);
                    EnableChildren(frame, true);
                    break;
                }
                MissionCliRequestTravel(gameType, target.mapId, target.territory, target.districtNumber,
                                        target.language);
                break;
            }
            case UI_CONNECT_BY_KEY:
                MissionCliRequestJoin(2, target.key);
                break;
            case UI_CONNECT_NO_MAP:
                // The arguments match the empty target: territory -3, district 0, language -1.
                MissionCliRequestTravel(1, 0, -3, 0, -1);
                break;
            default:
                break;
        }
        return;
    }
    switch (target.kind) {
        case UI_CONNECT_BY_KEY:
            PartyCliTravelJoin(target.key, viaParty);
            break;
        case UI_CONNECT_BY_MAP:
            PartyCliTravelMap(target.mapId, uint32_t(target.territory), target.districtNumber,
                              uint32_t(target.language), viaParty);
            break;
        case UI_CONNECT_NO_MAP:
            PartyCliTravelEnter(viaParty);
            break;
        default:
            break;
    }
}

void OnNotify(HFrame frame, const FrameNotifyData& notify);

}  // namespace UiGameDetail

void UiGameSetCharCreateProc(FrameProc proc) {
    UiGameDetail::s_charCreateProc = proc;
}

// Copies the table; null restores the built-in screens. Screens already shown keep the procedure
// they were created with.
void UiGameSetScreens(const UiGameScreens* screens) {
    UiGameDetail::s_screens = screens ? *screens : UiGameScreens{};
}

void UiGameSetSummaryProc(bool (*proc)(UiGameSummarySource* source)) {
    UiGameDetail::s_summaryProc = proc;
}

UiConnectTarget UiGameGetLastTarget() {
    return UiGameDetail::s_lastTarget;
}

uint32_t UiGameGetFlags() {
    return UiGameDetail::s_flags;
}

uint32_t UiGameGetConnectFlags() {
    return UiGameDetail::s_missionConnectFlags;
}

// Starts over at the login: clears the flags, removes every child and creates the scene with the
// account name as its parameter. Dialogs meant to stay visible must be created after this call.
void UiGameShowPregame(HFrame frame) {
    using namespace UiGameDetail;
    s_flags = 0;
    SetDownloadMode(frame, UI_GAME_DOWNLOAD_PREGAME);
    FrameDestroyChildren(frame);
    const char16_t* account = MissionCliGetAccountName();
    const HFrame scene = FrameCreate(frame, FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_PREGAME,
                                     s_screens.pregame ? s_screens.pregame : UiPregameProc,
                                     const_cast<char16_t*>(account), u"Pregame");
    const LoginInfo* info = UiGetStartupRecord();
    // The automatic login needs account, password and character name from the startup record; if
    // one is empty the player logs in by hand.
    if (scene && info && account && account[0] && info->password[0] && info->characterName[0]) {
        UiPregameAutoLogin login = {account, info->password, info->characterName};
        FrameSendMsg(scene, UI_PREGAME_MSG_AUTO_LOGIN, &login, nullptr);
    }
    FrameBroadcastMsg(UI_MSG_LOGIN_SCREEN_SHOWN, nullptr, nullptr);
}

// Ends chat and the login connection before the login screen appears. The mission client's account
// name is not cleared here, so UiGameShowPregame can offer it again.
void UiGameLogout(HFrame frame) {
    ChatShutdown();
    FriendSetPlayerStatus(0);
    GcLogout();
    const uint32_t playState[2] = {0, 0};
    FrameBroadcastMsg(UI_MSG_PLAY_STATE, playState, nullptr);
    UiGameShowPregame(frame);
}

// Like UiGameLogout but without GcLogout, so the account stays logged in. The scene gets null
// instead of an account name as its parameter.
void UiGameToCharSelect(HFrame frame) {
    using namespace UiGameDetail;
    FriendSetPlayerStatus(0);
    const uint32_t playState[2] = {0, 0};
    FrameBroadcastMsg(UI_MSG_PLAY_STATE, playState, nullptr);
    s_flags = 0;
    SetDownloadMode(frame, UI_GAME_DOWNLOAD_PREGAME);
    FrameDestroyChildren(frame);
    FrameCreate(frame, FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_PREGAME,
                s_screens.pregame ? s_screens.pregame : UiPregameProc, nullptr, u"Pregame");
}

void UiGameConnect(HFrame frame, const UiConnectTarget& target, uint32_t viaParty) {
    using namespace UiGameDetail;
    // Queued rather than destroyed at once: the call can come from the scene's own play
    // notification, and the scene must still exist when that returns.
    if (const HFrame scene = FrameGetChild(frame, UI_GAME_CHILD_PREGAME))
        FrameDeleteQueued(scene);
    // Remembered before the request, so that a party prompt raised by it finds this target.
    s_lastTarget = target;
    Travel(frame, target, viaParty);
}

// Chooses the destination by precedence: an explicit map, a non-zero key, the reset flag, the
// character's stored summary, and finally map 0. A summary with last map 55 and no guild key gives
// map 55 in the preferred district's language and territory, if the account may enter that
// territory.
UiConnectTarget UiGameEnterTarget(uint32_t mapId, const uint8_t (&key)[16], const MissionSummary* summary,
                                  bool resetMap) {
    static const uint8_t ZERO[16] = {};
    UiConnectTarget target;
    if (mapId != UI_GAME_MAP_NONE)
        target = UiConnectTargetByMap(mapId);
    else if (memcmp(key, ZERO, 16))
        target = UiConnectTargetByKey(key);
    else if (resetMap)
        target = UiConnectTargetByMap(0);
    else if (summary) {
        // Joins the summary's four guild words into the 16 bytes of a key; all zero means the
        // character was not left in a guild hall.
        uint8_t summaryKey[16];
        for (uint32_t i = 0; i < 4; ++i)
            memcpy(summaryKey + 4 * i, &summary->guild[i], 4);
        if (!memcmp(summaryKey, ZERO, 16)) {
            // A last map the login server reports out of range travels to the start map; the
            // district look-up below only knows real maps.
            const uint32_t lastMap = summary->mapId < UI_GAME_MAP_NONE ? summary->mapId : 0;
            int32_t territory = 0;
            uint32_t language = 0;
            UiGetPreferredDistrict(lastMap, &territory, &language);
            // A district of another region group is not the account's to enter; the server picks.
            if (GmDistrictRegionsMatch(int32_t(GcGetTerritory()), territory))
                target = UiConnectTargetByDistrict(lastMap, 0, int32_t(language), territory);
            else
                target = UiConnectTargetByMap(lastMap);
        } else {
            target = UiConnectTargetByKey(summaryKey);
        }
    } else {
        target = UiConnectTargetByMap(0);
    }
    // Checks map targets from all branches above: an id out of range, a map without a row or one
    // of the no-entry type becomes map 0. Key targets are left alone, as the server resolves them.
    if (target.kind == UI_CONNECT_BY_MAP) {
        const ConstMission* row = UiGameDetail::MissionRow(target.mapId);
        if (target.mapId >= UI_GAME_MAP_NONE || !row || row->type == UiGameDetail::MAP_TYPE_NO_ENTRY)
            target = UiConnectTargetByMap(0);
    }
    return target;
}

// Takes the chosen character into the game. The player key and name have to be set already, which
// OnCharacterChosen does.
void UiGameEnterWorld(HFrame frame, uint32_t mapId, const uint8_t (&key)[16], uint32_t status,
                      uint32_t summaryBytes, const void* summaryData) {
    const uint32_t playState[2] = {1, 0};
    FrameBroadcastMsg(UI_MSG_PLAY_STATE, playState, nullptr);
    // Status 4 is shown to friends as 1; other values go through unchanged. A newly created
    // character arrives with 4.
    FriendSetPlayerStatus(status == 4 ? 1 : status);
    MissionSummary summary = {};
    bool converted = false;
    // A summary that cannot be decoded counts as none, so the character still enters, on map 0 if
    // nothing else names a place.
    const bool haveSummary = summaryData && summaryBytes &&
                             MissionCliDecodeSummary(summaryBytes, summaryData, &summary, &converted);
    const UiConnectTarget target =
        UiGameEnterTarget(mapId, key, haveSummary ? &summary : nullptr, ParamGetFlag(PARAM_FLAG_RESETMAP));
    UiGameConnect(frame, target, 0);
}

// Checks the summary, fills in the place, encodes it and sends it if it differs from the last one.
// An invalid value stops the upload altogether, so a bad record never replaces the stored one.
void UiGameUploadSummary(uint32_t mapId, uint32_t value) {
    using namespace UiGameDetail;
    UiGameSummarySource source = {};
    if (!s_summaryProc || !s_summaryProc(&source))
        return;
    if (source.primary > 10 || source.summary.secondary > 10) {
        LogMsg(LOG_ERROR, "Character summary profession invalid (%u, %u); not uploaded", source.primary,
               source.summary.secondary);
        return;
    }
    uint32_t composites = 0;
    CompositeDataGetEntries(&composites);
    // Bounded by the array as well as the count, because the count itself is checked only after
    // the loop.
    for (uint32_t i = 0; i < source.summary.itemCount && i < MISSION_SUMMARY_ITEMS; ++i) {
        if (source.summary.itemId[i] >= composites) {
            LogMsg(LOG_ERROR, "Character summary item invalid (%u); not uploaded", source.summary.itemId[i]);
            return;
        }
    }
    if (source.summary.itemCount > MISSION_SUMMARY_ITEMS) {
        LogMsg(LOG_ERROR, "Character summary item count %u invalid; not uploaded", source.summary.itemCount);
        return;
    }
    // No map given means the current one; both arguments are then replaced from the mission
    // client. With a map given, the caller's map and value are used and the guild key stays as the
    // source filled it.
    if (mapId == UI_GAME_MAP_NONE) {
        mapId = MissionCliGetMapId();
        value = MissionCliGetSummaryValue();
        if (mapId >= MISSIONS)
            return;
        // In a guild hall the character is found again through the hall's guild: the own
        // guild's key, once that guild has a hall and the hall's guild is not marked away.
        const uint32_t hallGuild = GuildCliGetFlaggedGuild();
        if (MissionCliGetMapType() == 4 && GuildCliGetGuildStatus(0) >= GUILD_STATUS_HALL && hallGuild &&
            !GuildCliIsGuildFlag4(hallGuild))
            memcpy(source.summary.guild, GuildCliGetOwnGuildData(), sizeof(source.summary.guild));
    }
    source.summary.mapId = mapId;
    source.summary.summaryValue = value;
    TArray<uint8_t> bytes;
    MissionCliEncodeSummary(source.summary, &bytes);
    // Compares the encoded bytes, so a repeated request with nothing changed costs no message to
    // the server. The lengths are compared first, which keeps memcmp inside both arrays.
    if (bytes.Count() == s_summary.Count() && !memcmp(bytes.Ptr(), s_summary.Ptr(), bytes.Count()))
        return;
    s_summary = std::move(bytes);
    ++s_summaryUploads;
    // The login server keeps it with the character, whose card the character list draws from it;
    // the record stays here so that the next change is measured against it.
    const char16_t* name = MissionCliGetPlayerName();
    const uint8_t* key = MissionCliGetPlayerKey();
    // The record must belong to a named character with a key and fit the server's size limit.
    if (!name || !name[0] || !key || s_summary.Count() > GC_CHARACTER_SUMMARY_BYTES) {
        LogMsg(LOG_DEBUG, "Character summary changed (map %u, %u bytes); no character to keep it", mapId,
               s_summary.Count());
        return;
    }
    uint8_t characterKey[16];
    memcpy(characterKey, key, sizeof(characterKey));
    GcCharacterCreate(name, characterKey, s_summary.Count(), s_summary.Ptr());
    LogMsg(LOG_DEBUG, "Character summary changed (map %u, %u bytes); sent for %S", mapId, s_summary.Count(),
           name);
}

// Builds the summary from the player's composite. It succeeds as soon as the look is known;
// profession and level stay 0 if the character has no view yet.
bool UiGameSummaryFromPlayer(UiGameSummarySource* source) {
    CompositeSummary look = {};
    if (!CompositeGetSummary(nullptr, &look))
        return false;
    *source = {};
    source->summary.appearance = look.appearance;
    // The full count is stored even if the loop copies fewer items, so UiGameUploadSummary can
    // refuse a count above MISSION_SUMMARY_ITEMS instead of sending a shortened list.
    source->summary.itemCount = look.count;
    for (uint32_t i = 0; i < look.count && i < COMPOSITE_SUMMARY_ITEMS && i < MISSION_SUMMARY_ITEMS; ++i) {
        source->summary.itemId[i] = look.id[i];
        source->summary.itemValue[i] = look.dyeColor[i];
        source->summary.itemByte[i] = look.dyeExtra[i];
    }
    UiGameSummaryAddCharacter(source);
    return true;
}

bool UiGameSummaryAddCharacter(UiGameSummarySource* source) {
    // The character's own values count only while its view stands; before that they are unknown.
    const AgentId agent = CharCliAgentGetControlled();
    if (!AvHasCharView(agent))
        return false;
    uint32_t secondary = 0;
    AvCharGetProfessions(agent, &source->primary, &secondary);
    source->summary.secondary = secondary;
    const uint32_t level = AvCharGetLevel(agent);
    // An unknown level leaves the value already in the source untouched.
    if (level != IAgentView::AV_CHAR_LEVEL_UNKNOWN)
        source->summary.level = level;
    return true;
}

// Decodes the stored record anew for each call. The result is cleared first, so it is empty when
// nothing was recorded yet and the function returns false.
bool UiGameGetLastSummary(MissionSummary* summary) {
    using namespace UiGameDetail;
    bool converted = false;
    *summary = {};
    return s_summary.Count() &&
           MissionCliDecodeSummary(s_summary.Count(), s_summary.Ptr(), summary, &converted);
}

uint32_t UiGameGetSummaryUploads() {
    return UiGameDetail::s_summaryUploads;
}

namespace UiGameDetail {

// Handles Yes from both reconnect dialogs. After a login the mission client does not have the
// character yet, so key and name are fetched first, and a failure leaves the character list open.
// After a lost link they are still set, and a failure logs out.
void OnReconnectYes(HFrame frame, HFrame dialog, bool afterLogin) {
    FrameDestroy(dialog);
    if (afterLogin) {
        GcCharacterInfo info = {};
        GcGetCharacterInfo(nullptr, &info);
        MissionCliSetPlayerKey(info.id);
        MissionCliSetPlayerName(info.name);
        const uint32_t playState[2] = {1, 0};
        FrameBroadcastMsg(UI_MSG_PLAY_STATE, playState, nullptr);
        FriendSetPlayerStatus(1);
        if (!MissionCliReconnect())
            UiErrorDialogCreate(frame, UI_GAME_CHILD_ERROR_LINK, TextEncodeId(TEXT_RECONNECT_FAILED), false,
                                false);
        return;
    }
    if (!MissionCliReconnect()) {
        ChatShutdown();
        FriendSetPlayerStatus(0);
        GcLogout();
        const uint32_t playState[2] = {0, 0};
        FrameBroadcastMsg(UI_MSG_PLAY_STATE, playState, nullptr);
        UiGameShowPregame(frame);
        // Created after UiGameShowPregame, which destroys all children of the frame.
        UiErrorDialogCreate(frame, UI_GAME_CHILD_ERROR_LINK, TextEncodeId(TEXT_RECONNECT_FAILED), false,
                            false);
    }
}

// Sets the player's key and name before entering, since the connection and later summaries are
// made for them. The zero key leaves the choice to the map or to the character's summary.
void OnCharacterChosen(HFrame frame, const UiGameCharacter* chosen, uint32_t mapId, uint32_t status) {
    if (!chosen)
        return;
    MissionCliSetPlayerKey(chosen->key);
    MissionCliSetPlayerName(chosen->name ? chosen->name : u"");
    static const uint8_t ZERO[16] = {};
    UiGameEnterWorld(frame, mapId, ZERO, status, chosen->summaryBytes, chosen->summary);
}

// Handles the scene's notifications. What data points to depends on the code: a pointer to a
// reply, a play record, a name, or, for creation, merely null or not null.
void OnPregameNotify(HFrame frame, uint32_t code, void* data) {
    switch (code) {
        case UI_PREGAME_NOTIFY_ACCOUNT_CREATE:
            ShowAccountCreate(frame, 0, data);
            break;
        case UI_PREGAME_NOTIFY_ACCOUNT_EDIT:
            ShowAccountEdit(frame, 0);
            break;
        case UI_PREGAME_NOTIFY_ACCOUNT_CREATE_NEW:
            ShowAccountCreate(frame, 0x8000, nullptr);
            break;
        case UI_PREGAME_NOTIFY_ACCOUNT_EDIT_2000:
            ShowAccountEdit(frame, 0x2000);
            break;
        case UI_PREGAME_NOTIFY_LOGGED_IN: {
            // The login screen hands over a one-word record: the address of the reply it keeps.
            const auto* record = static_cast<const GcLoginResult* const*>(data);
            OnLoggedIn(frame, record ? *record : nullptr);
            break;
        }
        case UI_PREGAME_NOTIFY_PLAY: {
            // The select screen's play record.
            const auto* play = static_cast<const UiChPlayRecord*>(data);
            if (!play)
                break;
            // Key and numbers are copied, but name and summary still point into the play record's
            // data. They stay valid through this call because UiGameConnect only queues the
            // scene's deletion.
            UiGameCharacter chosen = {};
            memcpy(chosen.key, play->id, sizeof(chosen.key));
            chosen.name = play->name;
            chosen.status = play->statusOverride;
            chosen.summaryBytes = play->summaryBytes;
            chosen.summary = play->summary;
            OnCharacterChosen(frame, &chosen, UI_GAME_MAP_NONE, chosen.status);
            break;
        }
        case UI_PREGAME_NOTIFY_ACCOUNT_NAME:
            SetAccountName(static_cast<const char16_t*>(data));
            break;
        case UI_PREGAME_NOTIFY_CREATE:
            CreateWait(frame, UI_GAME_CHILD_WAIT_ENTER);
            EnableChildren(frame, false);
            // Set before the request goes out: OnConnecting, OnMapReady and OnLinkClosed tell by
            // this flag that the link is for a creation.
            s_flags |= UI_GAME_FLAG_CREATING;
            if (data)
                s_flags |= UI_GAME_FLAG_CREATE_OPTION;
            else
                s_flags &= ~UI_GAME_FLAG_CREATE_OPTION;
            MissionCliRequestEnter(data != nullptr);
            break;
        default:
            break;
    }
}

// The children's notifications, by child and code, as data: each row names what happens.
enum NotifyAction : uint32_t {
    ACT_SCENE_SHOW,
    ACT_LOGOUT,
    ACT_CREATE_LEFT,
    ACT_CREATE_DONE,
    ACT_PREGAME,
    ACT_WAIT_CANCEL,
    ACT_ENABLE,
    ACT_RECONNECT_NO,
    ACT_RECONNECT_YES,
    ACT_RECONNECT_LOGIN_NO,
    ACT_RECONNECT_LOGIN_YES,
    ACT_PROMPT_GO,
    ACT_ABANDON,
    ACT_TRAVEL_CANCEL,
    ACT_CHAR_SELECT,
    ACT_LOGOUT_ABANDON,
    ACT_RETRY,
};
// The same code means different things for different children: 7 is Yes from a reconnect dialog
// but the closing of a connect error, and 8 is No there and a retry here. A new dialog needs rows
// of its own.
struct NotifyRow {
    uint32_t child;
    uint32_t code;  // 0: any code (the scene's own table)
    NotifyAction action;
};
// Searched from the top, and the first match wins. A row with code 0 takes all of its child's
// notifications, so rows for that child placed after it would never be reached.
constexpr NotifyRow NOTIFY_TABLE[] = {
    {UI_GAME_CHILD_ACCOUNT_CREATE, 7, ACT_SCENE_SHOW},
    {UI_GAME_CHILD_ACCOUNT_EDIT, 7, ACT_SCENE_SHOW},
    {UI_GAME_CHILD_CHAR_CREATE, 7, ACT_LOGOUT},
    {UI_GAME_CHILD_CHAR_CREATE, 8, ACT_CREATE_LEFT},
    {UI_GAME_CHILD_CHAR_CREATE, 9, ACT_CREATE_DONE},
    {UI_GAME_CHILD_PREGAME, 0, ACT_PREGAME},
    {UI_GAME_CHILD_WAIT_ENTER, 8, ACT_WAIT_CANCEL},
    {UI_GAME_CHILD_WAIT_ENTER, FRAME_NOTIFY_DESTROYED, ACT_ENABLE},
    {UI_GAME_CHILD_RECONNECT, 8, ACT_RECONNECT_NO},
    {UI_GAME_CHILD_RECONNECT, 7, ACT_RECONNECT_YES},
    {UI_GAME_CHILD_RECONNECT_LOGIN, 8, ACT_RECONNECT_LOGIN_NO},
    {UI_GAME_CHILD_RECONNECT_LOGIN, 7, ACT_RECONNECT_LOGIN_YES},
    {UI_GAME_CHILD_PARTY_PROMPT, 12, ACT_PROMPT_GO},
    {UI_GAME_CHILD_PARTY_PROMPT, 10, ACT_ABANDON},
    {UI_GAME_CHILD_WAIT_TRAVEL, 8, ACT_TRAVEL_CANCEL},
    {UI_GAME_CHILD_WAIT_TRAVEL, FRAME_NOTIFY_DESTROYED, ACT_ENABLE},
    {UI_GAME_CHILD_LEAVE_CHOICE, 7, ACT_LOGOUT},
    {UI_GAME_CHILD_LEAVE_CHOICE, 8, ACT_CHAR_SELECT},
    {UI_GAME_CHILD_ERROR_CONNECT, 7, ACT_LOGOUT_ABANDON},
    {UI_GAME_CHILD_ERROR_CONNECT, 8, ACT_RETRY},
};

// Runs the action of the matched row. Actions that log out or return to the character list destroy
// all children, the sender among them, so notify.childId must not be used after them.
void RunAction(HFrame frame, NotifyAction action, const FrameNotifyData& notify) {
    switch (action) {
        case ACT_SCENE_SHOW:
            if (const HFrame scene = FrameGetChild(frame, UI_GAME_CHILD_PREGAME))
                FrameSendMsg(scene, UI_PREGAME_MSG_SHOW, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
            // The account screen that stepped back goes once its notification has returned.
            if (notify.childId)
                FrameDeleteQueued(notify.childId);
            break;
        case ACT_LOGOUT:
            UiGameLogout(frame);
            break;
        case ACT_CREATE_LEFT: {
            s_flags &= ~UI_GAME_FLAG_CREATING;
            UiGameLeave leave = {0, 0};
            // The zero leave field makes OnGameLeave ignore this broadcast, so no leaving flag is
            // set; it is meant for the other listeners.
            FrameBroadcastMsg(UI_MSG_GAME_LEAVE, &leave, nullptr);
            break;
        }
        case ACT_CREATE_DONE: {
            s_flags &= ~UI_GAME_FLAG_CREATING;
            const auto* created = static_cast<const UiGameCharacter*>(notify.data);
            // Without data OnCharacterChosen returns at once; the test here merely keeps the map
            // from being read through null.
            OnCharacterChosen(frame, created, created ? created->mapId : UI_GAME_MAP_NONE, 4);
            break;
        }
        case ACT_PREGAME:
            OnPregameNotify(frame, notify.notifyId, notify.data);
            break;
        // Cancels the request before the frame goes, so that the server is no longer asked for a
        // world nobody waits for.
        case ACT_WAIT_CANCEL:
            MissionCliCancelTravel();
            EnableChildren(frame, true);
            FrameDestroy(notify.childId);
            break;
        case ACT_ENABLE:
            EnableChildren(frame, true);
            break;
        case ACT_RECONNECT_NO:
            MissionCliDeleteReconnectRecord();
            UiGameLogout(frame);
            break;
        case ACT_RECONNECT_YES:
            OnReconnectYes(frame, notify.childId, false);
            break;
        case ACT_RECONNECT_LOGIN_NO:
            FrameDestroy(notify.childId);
            MissionCliDeleteReconnectRecord();
            break;
        case ACT_RECONNECT_LOGIN_YES:
            OnReconnectYes(frame, notify.childId, true);
            break;
        case ACT_PROMPT_GO:
            // Repeats the travel the prompt was about, this time without the party flag.
            UiGameConnect(frame, s_lastTarget, 0);
            break;
        case ACT_ABANDON:
            FrameBroadcastMsg(UI_MSG_TRAVEL_ABANDONED, nullptr, nullptr);
            break;
        case ACT_TRAVEL_CANCEL:
            MissionCliCancelTravel();
            EnableChildren(frame, true);
            FrameDestroy(notify.childId);
            FrameBroadcastMsg(UI_MSG_TRAVEL_ABANDONED, nullptr, nullptr);
            // Entering the world gave up the pre-game scene; a travel given up before any world
            // stood would leave the player before an empty screen, so the character list comes
            // back (the login stays).
            if (!FrameGetChild(frame, UI_GAME_CHILD_PREGAME) &&
                !FrameGetChild(frame, UI_GAME_CHILD_GAME_VIEW) &&
                !FrameGetChild(frame, UI_GAME_CHILD_CHAR_CREATE) && !MissionCliIsConnected())
                UiGameToCharSelect(frame);
            break;
        case ACT_CHAR_SELECT:
            UiGameToCharSelect(frame);
            break;
        case ACT_LOGOUT_ABANDON:
            UiGameLogout(frame);
            FrameBroadcastMsg(UI_MSG_TRAVEL_ABANDONED, nullptr, nullptr);
            break;
        case ACT_RETRY:
            // The mission client repeats its own last request here, so s_lastTarget is not needed.
            CreateWait(frame, UI_GAME_CHILD_WAIT_TRAVEL);
            EnableChildren(frame, false);
            MissionCliRetryTravel();
            break;
    }
}

void OnNotify(HFrame frame, const FrameNotifyData& notify) {
    // Notifications from deeper frames can carry codes equal to those of direct children; checking
    // the parent keeps them from matching a row.
    if (!notify.childId || FrameGetParent(notify.childId) != frame)
        return;
    for (const NotifyRow& row : NOTIFY_TABLE) {
        if (row.child == notify.childCode && (row.code == 0 || row.code == notify.notifyId)) {
            RunAction(frame, row.action, notify);
            return;
        }
    }
}

// The text comes from the server, so its coding is checked before a control expands it. A new
// message replaces the one still showing.
void OnServerDialog(HFrame frame, const char16_t* text) {
    if (!text || !TextValidateCoded(text))
        return;
    DestroyChild(frame, UI_GAME_CHILD_SERVER_MESSAGE);
    const HFrame box =
        FrameCreate(frame, 0x188000, UI_GAME_CHILD_SERVER_MESSAGE, UiCtlDlgMsgProc, nullptr, nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    FrameSendMsg(box, 88, const_cast<char16_t*>(text), nullptr);
    FrameSendMsg(box, 93, const_cast<char16_t*>(TextEncodeId(TEXT_OK)), nullptr);
}

// Like the server message, but with two buttons: 92 labels No and 94 labels Yes. The answers come
// back through the rows of UI_GAME_CHILD_PARTY_PROMPT.
void OnPartyPrompt(HFrame frame, const UiGamePartyPrompt* prompt) {
    if (!prompt || !prompt->text || !TextValidateCoded(prompt->text))
        return;
    DestroyChild(frame, UI_GAME_CHILD_PARTY_PROMPT);
    const HFrame box =
        FrameCreate(frame, 0x49000, UI_GAME_CHILD_PARTY_PROMPT, UiCtlDlgMsgProc, nullptr, nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    FrameSendMsg(box, 88, const_cast<char16_t*>(prompt->text), nullptr);
    FrameSendMsg(box, 92, const_cast<char16_t*>(TextEncodeId(TEXT_NO)), nullptr);
    FrameSendMsg(box, 94, const_cast<char16_t*>(TextEncodeId(TEXT_YES)), nullptr);
}

// Only notes how the player leaves; the screens change in OnLinkClosed. With keepLogin the LOGOUT
// flag is cleared and the character list follows, otherwise it is set and the login screen does.
void OnGameLeave(const UiGameLeave* leave) {
    if (!leave || !leave->leave)
        return;
    if (leave->keepLogin)
        s_flags = (s_flags | UI_GAME_FLAG_LEAVING) & ~UI_GAME_FLAG_LOGOUT;
    else
        s_flags |= UI_GAME_FLAG_LEAVING | UI_GAME_FLAG_LOGOUT;
}

}  // namespace UiGameDetail

// Frame messages break out of the switch and also reach FrameDefProc; the game's own messages are
// answered here with 0 and go no further.
uint32_t UiGameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiGameDetail;
    const HFrame frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OnCreate(frame);
            break;
        case FRAME_MSG_DESTROY:
            OnDestroy();
            break;
        case FRAME_MSG_NOTIFY:
            OnNotify(frame, *static_cast<const FrameNotifyData*>(data));
            break;
        case FRAME_MSG_UPDATE:
            OnUpdate(frame);
            break;
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameTimerMsg*>(data)->timerId == TIMER_SKILL_TEXT_OFFER)
                OfferSkillTexts(frame);
            break;
        case UI_MSG_CHAR_CONTROL_RESET:
            ShowGameView(frame);
            return 0;
        case UI_MSG_CAMERA_MARKER:
            // Tested here first, since a camera marker can come while the game view stands, and
            // ShowGameView would log that as an error.
            if (!FrameGetChild(frame, UI_GAME_CHILD_GAME_VIEW))
                ShowGameView(frame);
            return 0;
        case UI_MSG_CINEMATIC_BEGIN:
            // The counterpart to ShowGameView, which leaves the load screen up when bit 0 is set.
            if ((s_missionConnectFlags & 1) && FrameGetChild(frame, UI_GAME_CHILD_LOADING))
                FrameSendMsg(FrameGetChild(frame, UI_GAME_CHILD_LOADING), LOADING_MSG_DONE, nullptr, nullptr);
            return 0;
        case UI_MSG_TRAVEL_CANCEL_REQUEST:
            MissionCliDisconnect();
            return 0;
        case UI_MSG_MAP_READY:
            OnMapReady(frame);
            return 0;
        case UI_MSG_MAP_LOAD:
            OnMapLoad(frame, static_cast<const UiGameMapLoad*>(data));
            return 0;
        case UI_MSG_SUMMARY_REQUEST:
            if (const auto* request = static_cast<const UiGameSummaryRequest*>(data))
                UiGameUploadSummary(request->mapId, request->value);
            return 0;
        case UI_MSG_GAME_LEAVE:
            OnGameLeave(static_cast<const UiGameLeave*>(data));
            return 0;
        case UI_MSG_SERVER_DIALOG:
            OnServerDialog(frame, static_cast<const char16_t*>(data));
            return 0;
        case UI_MSG_GAME_LINK_CLOSED:
            // A message without data counts as end code 0, for which no error is shown.
            OnLinkClosed(frame, data ? *static_cast<const uint32_t*>(data) : 0);
            return 0;
        case UI_MSG_GAME_CONNECTING:
            OnConnecting(frame, static_cast<const UiGameConnecting*>(data));
            return 0;
        case UI_MSG_GAME_CONNECT_RESULT:
            OnConnectResult(frame, static_cast<const UiGameConnectResult*>(data));
            return 0;
        case UI_MSG_SKILL_ICONS_PRELOAD:
            OnSkillIconsPreload(static_cast<const UiGameSkillIcons*>(data));
            return 0;
        case UI_MSG_PARTY_PROMPT:
            OnPartyPrompt(frame, static_cast<const UiGamePartyPrompt*>(data));
            return 0;
        case UI_MSG_GET_UI_STATE:
            if (!out)
                AssertFailed("state", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = State(frame);
            return 0;
        case UI_MSG_TRAVEL_TO_MAP_549:
            UiGameConnect(frame, UiConnectTargetByMap(MAP_TRAVEL_549), 1);
            return 0;
        case UI_MSG_TRAVEL_TO_KEY:
            // data must point to at least 16 bytes; the cast takes the length on trust.
            if (data)
                UiGameConnect(frame, UiConnectTargetByKey(*static_cast<const uint8_t(*)[16]>(data)), 1);
            return 0;
        case UI_MSG_TRAVEL_TO_OWN_MAP:
            // UI_GAME_MAP_NONE means the player has no such map, and the request is dropped.
            if (MissionCliGetOwnMapId() != UI_GAME_MAP_NONE)
                UiGameConnect(frame, UiConnectTargetByMap(MissionCliGetOwnMapId()), 0);
            return 0;
        case UI_MSG_TRAVEL_NO_MAP: {
            UiConnectTarget target = UiConnectTargetEmpty();
            target.kind = UI_CONNECT_NO_MAP;
            UiGameConnect(frame, target, 1);
            return 0;
        }
        case UI_MSG_DISTRICT_TRAVEL:
            if (const auto* travel = static_cast<const UiGameDistrictTravel*>(data))
                UiGameConnect(frame,
                              UiConnectTargetByDistrict(travel->mapId, travel->districtNumber,
                                                        travel->language, travel->territory),
                              1);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
