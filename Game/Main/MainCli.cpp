// The game's start and end: set-up on the main thread, then the interactive context's create
// handler, the game's start (which runs the program's wiring, MainWire.h) and its quit.
#include "Base/Os/Assert.h"
#include "Base/Os/Exe/ErrDump/ErrDialog.h"
#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Exe/ExeMain.h"
#include "Base/Os/Exe/OsWindow.h"
#include "Base/Os/Input/OsInput.h"
#include "Base/Os/Input/OsMsg.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/Locale.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/LogFile.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Base/Rtl/Url.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Event/Event.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Download/DlTrack.h"
#include "Game/Download/Download.h"
#include "Game/Friend/FriendCli.h"
#include "Game/Main/Main.h"
#include "Game/Main/MainInt.h"
#include "Game/Main/MainWire.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Param/Param.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiLanguage.h"
#include "Net/DiagLib/Diag.h"
#include "Net/FileCli/FileCli.h"

#include <cstring>

namespace {

constexpr uint32_t FRAME_RATE = 60;
// The flag switch that has the game client load the OpenGL ES libraries.
constexpr uint32_t PARAM_FLAG_GLES_LIBRARIES = 11;
constexpr uint32_t BACKGROUND_FRAME_RATE = 60;
constexpr uint32_t CRASH_TEXT_FIRST = 42;
constexpr uint32_t INSTALL_TEXT_FIRST = 27;
constexpr uint32_t SOUND_CATEGORY_FILE_ID = 175192;
constexpr uint32_t SOUND_EAX_FILE_ID = 175191;
constexpr float DOWNLOAD_POLL_SECONDS = 0.01f;
// A string file is wanted now: a decode waits for it.
constexpr uint32_t TEXT_FILE_DOWNLOAD_FLAGS = 0x10;

// Rows of the preferences that the login record reads beside the named ones.
constexpr uint32_t PREF_FLAG_SOUND_EAX = 54;
constexpr uint32_t PREF_FLAG_SOUND_GLOBAL_FOCUS = 55;
constexpr uint32_t PREF_FLAG_SOUND_HARDWARE_3D = 56;
constexpr uint32_t PREF_FLAG_SOUND_OPTIMIZE_STEREO = 78;
constexpr uint32_t PREF_FLAG_NO_LOD = 84;
constexpr uint32_t PREF_FLAG_SOUND_SOFTWARE_3D = 106;
constexpr uint32_t PREF_VALUE_SOUND_QUALITY = 19;
constexpr uint32_t PREF_VALUE_VOL_BACKGROUND = 23;
constexpr uint32_t PREF_VALUE_VOL_DIALOG = 24;
constexpr uint32_t PREF_VALUE_VOL_EFFECT = 25;
constexpr uint32_t PREF_VALUE_VOL_UI = 27;
constexpr uint32_t PREF_VALUE_VOL_MASTER = 38;

// The installation's own identifier, the same in every copy of the program.
constexpr Guid INSTALL_IDENTIFIER = {
    0x6B3D2E91, 0x4C7A, 0x4E15, {0x9F, 0x28, 0x5D, 0x0B, 0x73, 0xA6, 0xC4, 0x1E}};

uint32_t s_downloadEnabled;
LogQueue* s_logQueue;
uint32_t s_logFile;
// -log asked for the log file, which is not open yet.
bool s_logWanted;

// The program's log file beside it, with every message held since the start. Only the copy that
// owns the installation empties what an earlier run left.
void OpenLogFile(bool own) {
    if (!s_logWanted)
        return;
    s_logWanted = false;
    char16_t dir[MAX_PATH];
    char16_t name[MAX_PATH];
    char16_t path[MAX_PATH];
    PathGetProgramDir(dir, MAX_PATH);
    PathCombine(name, dir, AppGetShortName(), MAX_PATH);
    PathSetDefaultExtension(path, name, u".log", MAX_PATH);
    s_logFile = LogFileOpenEx(path, LOG_FILE_WITH_HELD | (own ? LOG_FILE_TRUNCATE : 0u));
}

uint32_t s_gameStarted;
// The interface has started (its preferences are loaded) and not ended: only then does its
// frame-rate limit apply. Ticks and focus changes come before it (the start-up download, a start
// that failed) and after it (a playback's records behind the quit).
bool s_interfaceUp;
uint32_t s_foreground;
uint32_t s_lastProgress;
const char* s_installTexts[INSTALL_STRINGS];

// Request the end of every context; with none this signals the process quit at once.
void RequestEnd() {
    EvtQuit();
}

void MainSetInstallTexts() {
    for (uint32_t i = 0; i < INSTALL_STRINGS; ++i)
        s_installTexts[i] = ConstTxtEmbGet(INSTALL_TEXT_FIRST + i);
    InstallInit(s_installTexts, INSTALL_IDENTIFIER);
}

void MainWaitForDebugger() {
    while (!MainIsDebuggerAttached())
        ExeSleep(100);
}

void SoundFilePath(uint32_t fileId, char16_t (&path)[3]) {
    path[0] = char16_t((fileId - 1) % 65280 + 256);
    path[1] = char16_t((fileId - 1) / 65280 + 256);
    path[2] = 0;
}

void MainStartGame();

// A local portal on a port of its own (servers that run side by side each take a free one): no
// switch names the port of a portal host, so the environment does.
void MainReadPortalPort() {
    char16_t text[16];
    if (!PathGetEnvironment("VH_PORTAL_PORT", text, arrsize(text)) || !text[0])
        return;
    uint32_t value = 0;
    const char16_t* c = text;
    for (; *c >= u'0' && *c <= u'9' && value <= 65535; ++c)
        value = value * 10 + uint32_t(*c - u'0');
    if (*c || !value || value > 65535) {
        LogMsgW(LOG_ERROR, u"VH_PORTAL_PORT: '%s' is no port number; ignored", text);
        return;
    }
    ParamSetValue(PARAM_VALUE_PORTAL_PORT, value);
    LogMsg(LOG_DEBUG, "VH_PORTAL_PORT: a portal host is asked on port %u", value);
}

// The interface draws through OpenGL ES, the one back end this platform serves; on a display its
// device window belongs to the window system's connection that the program's windows use, else
// it draws off screen. The video is started here: a start without the update window (or one whose
// window has closed) has no connection yet, and a device bound to none draws into a pbuffer that
// the player never sees.
void MainBindGraphics() {
    GlDdiBind();
    GrDeviceSetInterfaceChoice(GR_INTERFACE_GL);
    void* connection = OsWindowHasDisplay() && OsMsgStartVideo() ? OsMsgGetNativeDisplay() : nullptr;
    LogMsg(LOG_DEBUG, connection ? "Graphics: drawing into the display's windows"
                                 : "Graphics: no window system connection; drawing off screen");
    GlBindSetNativeDisplay(connection);
}

}  // namespace

// ---- Handlers of the interactive context ----

void MainDownloadTextFile(uint32_t fileId) {
    DownloadFiles(1, &fileId, TEXT_FILE_DOWNLOAD_FLAGS);
}

void MainRegisterTextFiles() {
    UiLanguageRegisterTextFiles();
}

void MainSetForeground(uint32_t on) {
    if (s_foreground == (on != 0))
        return;
    s_foreground = on != 0;
    SndSetAppActive(s_foreground != 0);
    if (s_interfaceUp)
        UiSetFrameRateLimit(s_foreground ? 0 : BACKGROUND_FRAME_RATE);
    else
        EvtSetFrameRate(s_foreground ? UI_FRAME_RATE_UNLIMITED : BACKGROUND_FRAME_RATE);
}

void MainOnActivate(const EvtHeader*, const void* payload) {
    if (GrDeviceGetStatus(nullptr) != GR_DEVICE_STATUS_OK)
        return;
    uint32_t active;
    memcpy(&active, payload, sizeof(active));
    MainSetForeground(active);
}

void MainOnFocusGained(const EvtHeader*, const void*) {
    MainSetForeground(1);
}

void MainOnFocusLost(const EvtHeader*, const void*) {
    MainSetForeground(0);
}

void MainOnTick(const EvtHeader*, const void* payload) {
    if (!s_gameStarted)
        return;
    if (s_interfaceUp)
        UiSetFrameRateLimit(s_foreground ? 0 : BACKGROUND_FRAME_RATE);
    uint32_t elapsedMs;
    memcpy(&elapsedMs, payload, sizeof(elapsedMs));
    AgentTick(elapsedMs);
}

void MainOnQuit(const EvtHeader*, const void*) {
    s_interfaceUp = false;
    PrefDestroy();
    UiShutdown();
    // The state driver, gone with the interface, stopped the friend table's notifications.
    if (s_gameStarted)
        FriendTableDestroy();
    AgentShutdown(1);
    GcDestroy();
    CompositeShutdown();
    ModelShutdown();
    SndShutdown();
    // The device is gone: its EGL display is ended now, while the window system's connection it
    // was made on is still open (the video may stop once the game has ended).
    GlBindSetNativeDisplay(nullptr);
}

void MainDownloadProgress(const EvtHeader*, const void*) {
    const uint32_t state = DownloadHeadlessStep();
    switch (state) {
        case DOWNLOAD_STATE_WAITING:
            break;
        case DOWNLOAD_STATE_PATCHING_EXE:
        case DOWNLOAD_STATE_UPDATING_MANIFEST: {
            uint32_t key = 0;
            uint32_t percent = 0;
            uint32_t phase = 0;
            uint32_t bytes = 0;
            uint32_t rate = 0;
            uint32_t filesLeft = 0;
            DownloadPollProgressDetail(&key, &percent, &phase, &bytes, &rate, &filesLeft);
            if (key != s_lastProgress || percent == 100) {
                s_lastProgress = key;
                if (state == DOWNLOAD_STATE_PATCHING_EXE)
                    LogMsg(LOG_DEBUG, "Download executable progress: %u%%", percent);
                else if (filesLeft == UINT32_MAX)  // not known until every file list has come
                    LogMsg(LOG_DEBUG, "Download manifest progress: %u%%", percent);
                else
                    LogMsg(LOG_DEBUG, "Download manifest progress: %u files remaining (%u%%)", filesLeft,
                           percent);
            }
            break;
        }
        case DOWNLOAD_STATE_EXE_PATCHED:
            LogMsg(LOG_ERROR, "Executable patched, shutting down.");
            RequestEnd();
            return;
        case DOWNLOAD_STATE_DONE:
            MainStartGame();
            return;
        case DOWNLOAD_STATE_FAILED:
            LogMsg(LOG_ERROR, "Download failed, shutting down.");
            ExeSetExitCode(DownloadGetFailure() == DOWNLOAD_FAILURE_ARCHIVE ? MAIN_EXIT_ARCHIVE
                                                                            : MAIN_EXIT_DOWNLOAD);
            RequestEnd();
            return;
        default:
            ASSERT_NO_CASE(state);
    }
    EvtTimerAdd(DOWNLOAD_POLL_SECONDS, MainDownloadProgress, 0);
}

void MainOnCreate(const EvtHeader*, const void*) {
    EvtRegister(EVENT_QUIT, MainOnQuit, 0);
    EvtRegister(EVENT_ACTIVATE, MainOnActivate, 0);
    EvtRegister(EVENT_FOCUS_GAINED, MainOnFocusGained, 0);
    EvtRegister(EVENT_FOCUS_LOST, MainOnFocusLost, 0);
    EvtRegister(EVENT_TICK, MainOnTick, 1);
    EvtSetFrameRate(FRAME_RATE);

    uint32_t seed1;
    uint32_t seed2;
    MainRandomSeeds(TimeGetFileTime(), &seed1, &seed2);
    RandomSeed(seed1, seed2);

    TextSetEncryptedMask(TEXT_STRING_COUNT, ConstTextGetEncryptedMask());
    ModelSetKeepUnused(1);
    if (EvtIsPlayback())
        ModelSuppressImpostors(true);

    const bool image = ParamGetFlag(PARAM_FLAG_IMAGE) != 0;
    const bool update = ParamGetFlag(PARAM_FLAG_UPDATE) != 0;
    const bool repair = ParamGetFlag(PARAM_FLAG_REPAIR) != 0;
    const bool noPatchUi = ParamGetFlag(PARAM_FLAG_NOPATCHUI) != 0;
    const bool fqdn = ParamGetFlag(PARAM_FLAG_FQDN) != 0;
    // Without a display the update window cannot show: the same download runs without it.
    if (!noPatchUi && !OsWindowHasDisplay())
        LogMsg(LOG_DEBUG, "No display: the update runs without its window");
    if (noPatchUi || !OsWindowHasDisplay()) {
        DownloadStartHeadless(image, 0);
        DownloadTrackBegin(0, 0);
        LogMsg(LOG_DEBUG, "Download progress: connecting");
        const EvtHeader header = {0, EVENT_TIMER, sizeof(EvtTimerPayload), nullptr, nullptr};
        const EvtTimerPayload payload = {0, 0.0f};
        MainDownloadProgress(&header, &payload);
        return;
    }
    if (DownloadStartWindowed(!MainIsInstallConfirmed(), image, update || repair, false, fqdn ? 1 : 0))
        MainStartGame();
    else
        MainEndAfterStartup();
}

MainSoundChoice MainChooseSoundDevice() {
    if (ParamGetFlag(PARAM_FLAG_NOSOUND))
        return {SND_DEVICE_NONE, 0};
    if (ParamGetFlag(PARAM_FLAG_MUTE))
        return {SND_DEVICE_MUTE, 0};
    if (ParamGetFlag(PARAM_FLAG_DSOUND))
        return {SND_DEVICE_DSOUND, 0};
    if (ParamGetFlag(PARAM_FLAG_SNDASIO))
        return {SND_DEVICE_KIT, SND_KEY_ASIO};
    if (ParamGetFlag(PARAM_FLAG_SNDWINMM))
        return {SND_DEVICE_KIT, SND_KEY_WINMM};
    if (ParamGetFlag(PARAM_FLAG_SNDFASTBUF))
        return {0, SND_KEY_FASTBUF};
    if (ParamGetFlag(PARAM_FLAG_FMOD))
        return {SND_DEVICE_KIT, 0};
    return {0, 0};
}

void MainRandomSeeds(uint64_t fileTime, uint32_t* seed1, uint32_t* seed2) {
    const uint32_t lo = uint32_t(fileTime);
    const uint32_t hi = uint32_t(fileTime >> 32);
    const uint32_t a = ((lo >> 10) | (hi << 22)) ^ ~lo;
    const uint32_t b = ~hi ^ lo;
    const uint8_t aBytes[4] = {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)};
    const uint8_t bBytes[4] = {uint8_t(b), uint8_t(b >> 8), uint8_t(b >> 16), uint8_t(b >> 24)};
    *seed1 = HashBytes(aBytes, sizeof(aBytes));
    *seed2 = HashBytes(bBytes, sizeof(bBytes));
}

namespace {

void MainStartGame() {
    s_gameStarted = 1;
    // Without the catalogue no character can be drawn; a corrupt one has been deleted, so the next
    // start downloads it again.
    if (!CompositeInitialize()) {
        LogMsg(LOG_ERROR, "The composite catalogue is missing or corrupt, shutting down.");
        RequestEnd();
        return;
    }
    // The program's wiring: every module's tables, each set once, world first (MainWire.h).
    MainWireWorld();
    MainWireInterface();
    // The friend table exists from here on; the interface's state driver starts and stops its
    // notifications and the mission client's game events with its own life (started here as
    // well, each posted event would reach them twice: a travel reply would connect twice, and the
    // second connect cancel the first).
    FriendTableInit();
    if (!GcInit(FileCliGetPort())) {
        ExeSetExitCode(MAIN_EXIT_FAILED);
        RequestEnd();
        return;
    }
    MainInstallPrefHost();
    PrefLoad();
    LoginInfo info;
    MainGetLoginInfo(&info);
    MainBindGraphics();
    // Without an interface the game stays in its create state and the player ends it.
    if (!UiInit(&s_logQueue, &info))
        return;
    s_interfaceUp = true;

    const MainSoundChoice sound = MainChooseSoundDevice();
    if (sound.value)
        SndSetValue(sound.value, 1);
    if (sound.device)
        SndSetDeviceType(sound.device);
    char16_t categoryPath[3];
    char16_t eaxPath[3];
    SoundFilePath(SOUND_CATEGORY_FILE_ID, categoryPath);
    SoundFilePath(SOUND_EAX_FILE_ID, eaxPath);
    SndLoadCategoryFile(categoryPath);
    SndLoadEaxFile(eaxPath);
    SndInit(0);

    UiCreateRoot();
    if (ParamGetFlag(PARAM_FLAG_LODFULL)) {
        ModelForceFullDetail(true);
        ModelSuppressImpostors(true);
    }
    DownloadCloseWindow();
}

}  // namespace

void MainGetLoginInfo(LoginInfo* info) {
    ASSERT(info);
    memset(info, 0, sizeof(*info));
    info->flags =
        (ParamGetFlag(PARAM_FLAG_LOGIN_BIT0) ? 1 : 0) | (ParamGetFlag(PARAM_FLAG_LOGIN_BIT1) ? 2 : 0);
    info->soundEax = PrefGetFlag(PREF_FLAG_SOUND_EAX);
    info->optimizeStereo = PrefGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO);
    // The texts come from the player: only their presence is an invariant.
    const char16_t* email = ParamGetString(PARAM_STRING_EMAIL);
    if (!email || !email[0])
        email = PrefGetString(PREF_STRING_EMAIL);
    if (!email)
        AssertFailed("email", __FILE__, __LINE__);
    StrCopy(info->email, email, LOGIN_EMAIL_CHARS);
    info->modifierKeys = OsInputIsKeyDownAsync(OS_KEY_ALT) && OsInputIsKeyDownAsync(OS_KEY_CTRL) &&
                         OsInputIsKeyDownAsync(OS_KEY_SHIFT);
    info->postProcess = PrefGetFlag(PREF_FLAG_POST_PROCESS);
    info->globalSoundFocus = PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS);
    info->hardware3dSound = PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D);
    info->software3dSound = ParamGetFlag(PARAM_FLAG_FMOD) ? 0 : PrefGetFlag(PREF_FLAG_SOUND_SOFTWARE_3D);
    StrCopy(info->password, ParamGetString(PARAM_STRING_PASSWORD), LOGIN_PASSWORD_CHARS);
    const char16_t* character = ParamGetString(PARAM_STRING_CHARACTER);
    if (!character || !character[0])
        character = PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME);
    if (!character)
        AssertFailed("securityCharacterName", __FILE__, __LINE__);
    StrCopy(info->characterName, character, LOGIN_CHARACTER_CHARS);
    info->reflections = uint32_t(PrefGetEnum(PREF_ENUM_REFLECTIONS));
    info->shadowQuality = uint32_t(PrefGetEnum(PREF_ENUM_SHADOW_QUALITY));
    info->terrainQuality = uint32_t(PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY));
    info->textureLod = PrefGetValue(PREF_VALUE_TEXTURE_LOD);
    info->noLod = PrefGetFlag(PREF_FLAG_NO_LOD);
    info->volMaster = PrefGetValue(PREF_VALUE_VOL_MASTER);
    info->volMusic = PrefGetValue(PREF_VALUE_VOL_MUSIC);
    info->volBackground = PrefGetValue(PREF_VALUE_VOL_BACKGROUND);
    info->volDialog = PrefGetValue(PREF_VALUE_VOL_DIALOG);
    info->volEffect = PrefGetValue(PREF_VALUE_VOL_EFFECT);
    info->volUi = PrefGetValue(PREF_VALUE_VOL_UI);
    info->soundQuality = PrefGetValue(PREF_VALUE_SOUND_QUALITY);
}

// ---- Set-up and shut-down on the main thread ----

void MainInitialize() {
    PathSetCurrentToProgramDir();
    UrlSetLanguage(int(OsGetUserLanguage()));
    for (uint32_t i = 0; i < ERR_CRASH_TEXTS; ++i)
        ErrSetCrashText(i, ConstTxtEmbGet(CRASH_TEXT_FIRST + i));
    ThreadWatchSetFlags(THREAD_WATCH_REPORT_KEYS, 0);

    ParamParse();
    OsWindowSetHidden(ParamGetFlag(PARAM_FLAG_NOUI) != 0);
    // OpenGL ES is the one graphics back end here: its libraries are always loaded.
    ParamSetFlag(PARAM_FLAG_GLES_LIBRARIES, 1);
    if (ParamGetFlag(PARAM_FLAG_LOCAL_SERVERS)) {
        ParamSetString(PARAM_STRING_AUTHSRV, u"127.0.0.1");
        ParamSetString(PARAM_STRING_PORTAL, u"127.0.0.1");
    }
    if (ParamGetFlag(PARAM_FLAG_WAIT_DEBUGGER))
        MainWaitForDebugger();

    // The queue holds every message until the log file opens, which waits for the instance check.
    s_logQueue = LogQueueCreate(0);
    s_logWanted = ParamGetFlag(PARAM_FLAG_LOG) != 0;
    // What the parse could not read is told now that the log can take it.
    ParamReportWarnings();
    MainInstallInterruptHandler();
    MainInstallDisplayLostHandler();
    MainReadPortalPort();
    if (ParamGetFlag(PARAM_FLAG_EXIT)) {
        OpenLogFile(false);
        RequestEnd();
        return;
    }
    // A display named where the program was started that does not answer would leave the player
    // with no window and no word for as long as the program ran: the start says so there and ends,
    // before it downloads or connects anything.
    if (!OsWindowDisplayAnswers()) {
        // Ctrl+C while it was asked is no failure of the display.
        if (!OsWindowIsEndRequested()) {
            MainReportDisplayNotAnswering();
            ExeSetExitCode(MAIN_EXIT_DISPLAY);
        }
        OpenLogFile(false);
        RequestEnd();
        return;
    }
    MainApplyMachineRoot();

    MainSetInstallTexts();
    char16_t userData[MAX_PATH];
    InstallGetUserDataPath(userData, MAX_PATH);
    OsSetProgramFolder(userData);
    ErrSetDumpFolder(userData);

    if (ParamGetFlag(PARAM_FLAG_DIAG)) {
        char16_t diagLog[MAX_PATH];
        PathCombine(diagLog, userData, u"NetworkDiag.log", MAX_PATH);
        DiagRun(diagLog);
        RequestEnd();
        return;
    }
    if (!MainCheckInstall(0)) {
        RequestEnd();
        return;
    }
    const char16_t* authServer = ParamGetString(PARAM_STRING_AUTHSRV);
    if (authServer[0])
        GcConnSetLoginServer(authServer);

    MainWirePlatform();
    s_downloadEnabled = 1;
    DownloadEnable(!ParamGetFlag(PARAM_FLAG_NO_DOWNLOAD));
    // The log file is this copy's once no other copy of the installation runs; a copy that is
    // refused adds its lines after the running one's. It opens before the start-up shows anything.
    DownloadSetInstanceProc(OpenLogFile);
    const uint32_t started = DownloadStartup();
    DownloadSetInstanceProc(nullptr);
    // A start that handed over to a patch asked no guard.
    OpenLogFile(true);
    if (!started) {
        MainEndAfterStartup();
        return;
    }
    // Ctrl+C during the start (the archive's open, the instance check) came before the game's
    // context: none is made, since it would only end at once, and the end goes on in order.
    if (OsWindowIsEndRequested()) {
        RequestEnd();
        return;
    }

    // Ctrl+C may still come at any moment from here on: an end asked before the context is
    // scheduled ends it at once, as the end asked, and is no failure.
    const char16_t* playback = ParamGetString(PARAM_STRING_PLAYBACK);
    if (playback[0]) {
        // The process ends when the playback context does, like the interactive one.
        EvtContextCreatePlayback(MainOnCreate, playback, EVT_CONTEXT_END_MAY_COME_FIRST);
        return;
    }
    const char16_t* record = ParamGetString(PARAM_STRING_RECORD);
    EvtContextCreateInteractive(MainOnCreate, 0, nullptr, record[0] ? record : nullptr,
                                EVT_CONTEXT_END_MAY_COME_FIRST);
}

void MainDestroy() {
    MainRemoveInterruptHandler();
    if (s_downloadEnabled) {
        s_downloadEnabled = 0;
        DownloadDestroy();
    }
    // An end before the instance check still leaves what it logged.
    OpenLogFile(false);
    if (s_logQueue) {
        LogQueueDestroy(s_logQueue);
        s_logQueue = nullptr;
    }
    if (s_logFile) {
        LogFileClose(s_logFile);
        s_logFile = 0;
    }
    if (ParamGetFlag(PARAM_FLAG_MCE))
        OsStartMediaCenter();
    InstallRelaunchElevated();
}

// ---- For tests ----

void MainResetForTests() {
    // A game started by an earlier test wired the program: the next start wires it afresh.
    MainUnwireInterface();
    MainUnwireWorld();
    s_downloadEnabled = 0;
    s_gameStarted = 0;
    s_interfaceUp = false;
    s_foreground = 0;
    s_lastProgress = 0;
    MainResetInstallForTests();
}

bool MainIsGameStarted() {
    return s_gameStarted != 0;
}

bool MainIsForeground() {
    return s_foreground != 0;
}

bool MainIsLogFileOpen() {
    return s_logFile != 0;
}
