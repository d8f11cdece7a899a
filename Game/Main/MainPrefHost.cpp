// What the preferences reach outside their module, as the running program gives it: the event
// context's timers, the frame system, the senders of the account and character links, the
// languages, the installation's territory, the graphics core and the command line.
#include "Base/Os/Clock.h"
#include "Base/Os/Exe/ExeMain.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/Locale.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Lang/Lang.h"
#include "Game/Main/MainInt.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Param/Param.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/PrefHost.h"
#include "Game/Ui/Ui.h"

#include <cstring>

namespace {

// The local preferences are a file of the data archive, which the set-up opened.
char16_t s_localPath[MAX_PATH];

void OnFlushTimer(const EvtHeader*, const void* payload) {
    EvtTimerPayload timer;
    memcpy(&timer, payload, sizeof(timer));
    PrefFlushTimer(timer.param);
}

bool IsPlayback() {
    return PropContextGet() && EvtIsPlayback();
}

// Flush timers run on the event context; a preference changed outside one waits for the save at
// the game's end.
void TimerSet(uint32_t location, uint32_t delayMs) {
    if (!PropContextGet())
        return;
    EvtTimerRemove(OnFlushTimer, location);
    EvtTimerAdd(float(delayMs) / 1000.0f, OnFlushTimer, location);
}

void TimerRemove(uint32_t location) {
    if (!PropContextGet())
        return;
    EvtTimerRemove(OnFlushTimer, location);
}


void DefaultKeyBindings(uint32_t* table, uint32_t count) {
    const uint32_t* bindings = ConstKeyGetDefaultBindings();
    for (uint32_t i = 0; i < count && i < CONST_KEY_BINDINGS; ++i)
        table[i] = bindings[i];
}

bool SendAccountBlob(uint32_t bytes, const void* data) {
    return GcAccountSetData(bytes, data) != 0;
}

bool SendCharacterBlob(uint32_t bytes, const void* data) {
    return CharCliSendCharPrefs(bytes, data) != 0;
}

uint32_t Territory() {
    const int32_t territory = InstallGetTerritory();
    return territory > 0 ? uint32_t(territory) : 0;
}

void GraphicsCaps(PrefGraphicsCaps* caps) {
    uint32_t flags = 0;
    uint64_t memory = 0;
    if (!GrDeviceQuery(0, 0, 0, nullptr, &flags, &memory)) {
        flags = 0;
        memory = 0;
    }
    caps->flags = flags;
    caps->memoryBytes = memory;
    // The device-class levels come from a device; before one exists they read 0.
    caps->a = GrDeviceIsCreated() ? GrDeviceGetMetric(nullptr, 20) : 0;
    caps->b = GrDeviceIsCreated() ? GrDeviceGetMetric(nullptr, 21) : 0;
}

bool ParamFlagByName(const char16_t* name) {
    const ParamSwitch* table = ParamGetSwitchTable();
    for (uint32_t i = 0; i < PARAM_SWITCHES; ++i) {
        if ((table[i].flags & CMD_TYPE_MASK) == CMD_TYPE_BOOL && !StrCmpI(table[i].name, name, 0xFFFF))
            return ParamGetFlag(table[i].id) != 0;
    }
    return false;
}

const PrefMapping* Mapping(uint32_t pref, uint32_t* count) {
    const PrefMapping* table = nullptr;
    UiGetPrefMapping(pref, &table, count);
    return table;
}

const char16_t* LocalPath() {
    if (!s_localPath[0])
        MakeArchiveFilePath(PREF_LOCAL_FILE_ID, s_localPath);
    return s_localPath;
}

// Beside the data archive, named after the product: a damaged archive is rebuilt without its
// files, and the preferences come back from here. Only the archive's own file has a copy.
const char16_t* LocalCopyPath() {
    static char16_t s_copyPath[MAX_PATH];
    if (!ExtractArchiveFileId(LocalPath()))
        return nullptr;
    char16_t folder[MAX_PATH];
    char16_t name[MAX_PATH];
    OsGetProgramFolder(MAX_PATH, folder);
    PathCombine(name, folder, AppGetShortName(), MAX_PATH);
    PathSetExtension(s_copyPath, name, u".prefs", MAX_PATH);
    return s_copyPath;
}

const PrefHost s_programHost = {
    OsGetTickMs,        IsPlayback,
    TimerSet,           TimerRemove,
    UiPrefBroadcast,    [](const uint32_t* table, uint32_t count) { FrameSetKeyRemapTable(count, table); },
    DefaultKeyBindings, SendAccountBlob,
    SendCharacterBlob,  [] { return int32_t(OsGetUserLanguage()); },
    LangIsTextLanguage, LangGetAudioLanguage,
    Territory,          GraphicsCaps,
    ParamFlagByName,    Mapping,
    LocalPath,          LocalCopyPath,
};

}  // namespace

void MainSetLocalPrefsPath(const char16_t* path) {
    StrCopy(s_localPath, path ? path : u"", MAX_PATH);
}

void MainInstallPrefHost() {
    PrefSetHost(&s_programHost);
}
