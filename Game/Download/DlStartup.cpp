#include "Base/Os/Assert.h"
#include "Base/Os/Exe/ExePatch.h"
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/Install/InAction.h"
#include "Base/Os/Install/InFolder.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Game/Const/Const.h"
#include "Game/Download/DlArchive.h"
#include "Game/Download/DlStartupInt.h"
#include "Game/Download/DlWindow.h"
#include "Game/Download/Download.h"
#include "Game/Download/DownloadBloat.h"
#include "Net/FileCli/FileCli.h"

#include <cstring>

namespace dlstartup {

constexpr uint32_t PATH_CHARS = 260;
constexpr uint32_t CLIENT_MANIFEST_FLAGS = 2;
constexpr uint32_t CLIENT_DEPEND_TABLE = 0x40;

uint32_t s_headlessState = DOWNLOAD_STATE_DONE;
uint32_t s_requestId;
bool s_image;
bool s_clientStarted;
DlPatchProc s_patchProc = OsPatchWriteAndRun;
DlUpdateWindow* s_dlg;
bool s_installMode;
bool s_windowedRun;
char16_t s_installFolder[PATH_CHARS];

// Windowed run steps.
enum : uint32_t {
    STEP_CONNECT = 0,
    STEP_EXECUTABLE = 1,
    STEP_PATCH = 2,
    STEP_INSTALL = 3,
    STEP_MANIFEST = 4,
    STEP_DONE = 5,
    STEP_FAILED = 6,
};

// A request the servers stop answering fails after this long without any progress: the file
// client alone would go on waiting through its reconnects, and the player would wait for ever.
constexpr uint32_t STALL_MS = 45000;
uint32_t s_stallMs;

uint32_t StallMs() {
    if (s_stallMs)
        return s_stallMs;
    s_stallMs = STALL_MS;
    char16_t text[16];
    if (PathGetEnvironment("VH_DOWNLOAD_STALL_MS", text, arrsize(text)) && text[0]) {
        uint32_t value = 0;
        const char16_t* c = text;
        for (; *c >= u'0' && *c <= u'9' && value < 100000000; ++c)
            value = value * 10 + uint32_t(*c - u'0');
        if (!*c && value) {
            s_stallMs = value;
            LogMsg(LOG_DEBUG, "VH_DOWNLOAD_STALL_MS: a download without progress fails after %u ms", value);
        } else {
            LogMsgW(LOG_ERROR, u"VH_DOWNLOAD_STALL_MS: '%s' is no number of milliseconds; ignored", text);
        }
    }
    return s_stallMs;
}

// Watches one outstanding request: any received byte or stored file counts as progress.
struct StallGuard {
    uint32_t seen[5];
    uint32_t since;
    bool armed;

    void Reset() { armed = false; }
    // True once nothing moved for the stall time. connecting: no file server has answered yet.
    bool Stalled(const FileCliProgress& progress, bool connecting = false) {
        const uint32_t now = DlTick();
        const uint32_t current[5] = {progress.bytesReceived, progress.transferReceived,
                                     progress.downloadIndex, progress.localIndex, progress.bloatIndex};
        if (!armed || memcmp(current, seen, sizeof(seen))) {
            memcpy(seen, current, sizeof(seen));
            since = now;
            armed = true;
            return false;
        }
        if (now - since < StallMs())
            return false;
        if (connecting)
            LogMsg(LOG_ERROR, "Download: no file server answered for %u s; giving up", (now - since) / 1000);
        else
            LogMsg(LOG_ERROR,
                   "Download: the file server sent nothing for %u s while files were requested; giving up",
                   (now - since) / 1000);
        return true;
    }
};

StallGuard s_headlessGuard;

uint32_t RequestManifest() {
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    return FileCliRequest(ids, count, CLIENT_MANIFEST_FLAGS | (s_image ? CLIENT_DEPEND_TABLE : 0));
}

void ProbeNotify(HIoFile, uint32_t, const void*, uintptr_t*) {}

// Whether a patch file can be written beside the program: false when it cannot and only more
// rights would help (the run then ends).
bool ProbePatchFile() {
    char16_t program[PATH_CHARS];
    DlGetProgramFile(program, PATH_CHARS);
    for (const char16_t* extension : {u".tmp", u".000"}) {
        char16_t path[PATH_CHARS + 8];
        StrPrintf(path, arrsize(path), u"%s%s", program, extension);
        uint32_t error = 0;
        HIoFile file = IoFileOpenAccess(path, ProbeNotify, &error, IO_ACCESS_WRITE, IO_OPEN_ALWAYS,
                                        IO_SHARE_READ | IO_SHARE_WRITE, 0, 0, nullptr, nullptr);
        if (file)
            IoFileClose(file, IO_FILE_DONT_TRUNCATE);
        if (!file && error == OS_ERROR_ACCESS_DENIED && !InstallIsAdmin())
            return false;
        if (file || !error) {
            OsFileSetOpenSecurity(path);
            break;
        }
    }
    return true;
}

// The manifest request or the program request, followed until done or failed.
uint32_t Follow(uint32_t* requestId, FileCliProgress* progress, uint32_t* step, uint32_t doneStep) {
    FileCliRunQueued();
    uint32_t state = FileCliGetState(*requestId);
    if (FileCliPollProgress(progress) == FILECLI_STATE_DONE && state < FILECLI_STATE_DONE)
        state = FileCliGetState(*requestId);
    if (state > FILECLI_STATE_DONE) {
        *step = STEP_FAILED;
        *requestId = 0;
    } else if (state == FILECLI_STATE_DONE) {
        *step = doneStep;
        *requestId = 0;
    }
    return state;
}

// An installation writes the program into the chosen folder through the installer's steps (its
// record among them, so the next start finds it) and starts it there.
bool InstallExecutable(const void* data, uint32_t bytes, const char16_t* target, bool start) {
    if (!InstallProgram(data, bytes, target, start)) {
        LogMsgW(LOG_ERROR, u"Download: cannot install the program as %s", target);
        return false;
    }
    return true;
}

void DestroyWindow() {
    delete s_dlg;
    s_dlg = nullptr;
}

// The file client's states as the windowed run keeps them.
using EFileCliState = uint32_t;

uint32_t RunWindowed(bool install, bool image, bool update, bool start) {
    if (DownloadArchiveGetSnapshot()) {
        s_installMode = false;
    } else {
        s_installMode = install;
        if (s_installMode && !InstallIsAdmin()) {
            DlSetFailure(DOWNLOAD_FAILURE_INSTALL);
            return 0;
        }
    }
    InFolderGetDefault(PATH_CHARS, s_installFolder);
    uint32_t step = STEP_CONNECT;
    uint32_t requestId = 0;
    EFileCliState state = UINT32_MAX;
    uint32_t programFileId = 0;
    FileCliProgress progress{};
    StallGuard guard{};
    bool installFailed = false;
    for (;;) {
        // A disk that refuses the archive's writes (a full one) lets nothing more be stored: the
        // start ends now with the archive's message, not after the stall time with a connection's.
        if (DlArchiveWriteRefused()) {
            DestroyWindow();
            DlArchiveTellRefusal();
            return 0;
        }
        if (step == STEP_CONNECT) {
            FileCliRunQueued();
            state = FileCliGetProgramFileId(&programFileId);
            if (FileCliPollProgress(&progress) == FILECLI_STATE_DONE && state < FILECLI_STATE_DONE)
                FileCliGetProgramFileId(&programFileId);
            if (state > FILECLI_STATE_DONE) {
                // No file server name resolved: the window shows the connection failure.
                LogMsg(LOG_ERROR, "Download: no file server can be reached");
                step = STEP_FAILED;
            } else if (state == FILECLI_STATE_DONE) {
                const bool replace = programFileId != ConstManifestGetStamp();
                if (replace && !ProbePatchFile()) {
                    DlSetFailure(DOWNLOAD_FAILURE_INSTALL);
                    return 0;
                }
                step = (s_installMode || replace) ? STEP_EXECUTABLE : STEP_INSTALL;
            }
        }
        if (step == STEP_EXECUTABLE) {
            if (!requestId) {
                requestId = FileCliRequestProgram();
                guard.Reset();
            }
            state = Follow(&requestId, &progress, &step, STEP_PATCH);
        }
        if (step == STEP_INSTALL) {
            if (update || s_installMode) {
                DestroyWindow();
                if (!DownloadInstallFromDisc())
                    return 0;
            }
            step = STEP_MANIFEST;
        }
        if (step == STEP_MANIFEST) {
            if (!requestId) {
                requestId = RequestManifest();
                guard.Reset();
            }
            state = Follow(&requestId, &progress, &step, STEP_DONE);
        }
        // A file server that never answers fails the connection after the same time.
        if ((requestId || step == STEP_CONNECT) && state < FILECLI_STATE_DONE &&
            guard.Stalled(progress, step == STEP_CONNECT)) {
            // The windows show a connection failure for a server that went silent.
            step = STEP_FAILED;
            requestId = 0;
            state = FILECLI_STATE_CONNECT_FAILURE;
        }
        if (!s_dlg) {
            s_dlg = s_installMode ? DlCreateInstallWindow(s_installFolder) : DlCreateLargeWindow();
            if (DlReportMissingWindow(s_dlg)) {
                DlSetFailure(DOWNLOAD_FAILURE_DOWNLOAD);
                DestroyWindow();
                return 0;
            }
        }
        ASSERT(s_dlg);
        ASSERT(state != (EFileCliState)-1);
        if (!s_dlg->Step(state, progress)) {
            // The player confirmed a failure; closing the window or asking the program to end is no
            // failure.
            if (step == STEP_FAILED && !OsWindowIsEndRequested())
                DlSetFailure(installFailed ? DOWNLOAD_FAILURE_INSTALL : DOWNLOAD_FAILURE_DOWNLOAD);
            DestroyWindow();
            return 0;
        }
        if (step == STEP_PATCH && s_dlg->ReadyToPatch()) {
            FileCliGetProgramFileId(&programFileId);
            if (DownloadPatchExecutable(programFileId, start))
                return 0;
            if (!s_installMode)
                return 0;
            DlShowInstallFailed(s_dlg);
            installFailed = true;
            step = STEP_FAILED;
        } else if (step == STEP_DONE) {
            s_dlg->m_dirty = true;
            return image ? 0 : 1;
        }
        DlSleep(10);
    }
}

// The client's event context ends: what waits for its thread is stored or parked now, and maps
// received later are parked for the next run.
void OnClientQuit(const EvtHeader*, const void*) {
    FileCliQuit();
}

void StartClient(uint32_t hostOption) {
    DownloadConnectFileClient();
    if (EvtContextIsCurrent())
        EvtRegister(EVENT_QUIT, OnClientQuit, 0);
    s_clientStarted = true;
    FileCliStart(ArchiveGetExe(DownloadArchiveGetInterface()), ArchiveGetExe(DownloadArchiveGetSnapshot()),
                 hostOption);
    DownloadFlushBatch();
    DownloadSetBatchMode(0);
    FileCliSetMode(1);
}

}  // namespace dlstartup

void DlSetPatchProc(DlPatchProc proc) {
    dlstartup::s_patchProc = proc ? proc : OsPatchWriteAndRun;
}

void DlStopClient() {
    if (!dlstartup::s_clientStarted)
        return;
    dlstartup::s_clientStarted = false;
    FileCliQuit();
    FileCliDestroy();
}

void DlResetHeadless() {
    dlstartup::s_headlessGuard.Reset();
    dlstartup::s_stallMs = 0;
    dlstartup::s_headlessState = DOWNLOAD_STATE_DONE;
    dlstartup::s_requestId = 0;
    dlstartup::s_image = false;
}

uint32_t DownloadStartWindowed(bool install, bool image, bool update, bool start, uint32_t hostOption) {
    ASSERT(!PropIsDefault());
    ASSERT(PropIsInteractive());
    if (!DownloadIsEnabled())
        return 1;
    dlstartup::StartClient(hostOption);
    dlstartup::s_windowedRun = true;
    const uint32_t result = dlstartup::RunWindowed(install, image, update, start);
    dlstartup::s_windowedRun = false;
    return result;
}

DlUpdateWindow* DlGetUpdateWindow() {
    return dlstartup::s_dlg;
}

void DownloadCloseWindow() {
    dlstartup::DestroyWindow();
}

void DownloadStartHeadless(bool image, uint32_t hostOption) {
    using namespace dlstartup;
    ASSERT(!PropIsDefault());
    ASSERT(PropIsInteractive());
    if (!DownloadIsEnabled())
        return;
    StartClient(hostOption);
    s_image = image;
    s_headlessState = DOWNLOAD_STATE_WAITING;
    s_headlessGuard.Reset();
}

namespace dlstartup {

// The start-up download without its window has failed: the player is told as the update window
// would tell it (a dialog on a display, else the standard error), once.
uint32_t HeadlessFailed() {
    s_requestId = 0;
    s_headlessState = DOWNLOAD_STATE_FAILED;
    DownloadShowError(ConstTxtEmbGet(DL_TEXT_UNABLE_TO_CONNECT));
    return s_headlessState;
}

}  // namespace dlstartup

uint32_t DownloadHeadlessStep() {
    using namespace dlstartup;
    FileCliRunQueued();
    // As the windowed run: a disk that refuses the archive's writes ends the download now.
    if ((s_headlessState == DOWNLOAD_STATE_WAITING || s_headlessState == DOWNLOAD_STATE_PATCHING_EXE ||
         s_headlessState == DOWNLOAD_STATE_UPDATING_MANIFEST) &&
        DlArchiveWriteRefused()) {
        DlArchiveTellRefusal();
        s_requestId = 0;
        s_headlessState = DOWNLOAD_STATE_FAILED;
        return s_headlessState;
    }
    if (s_headlessState == DOWNLOAD_STATE_WAITING) {
        FileCliRunQueued();
        uint32_t programFileId = 0;
        const uint32_t state = FileCliGetProgramFileId(&programFileId);
        if (state < FILECLI_STATE_DONE) {
            // A file server that never answers fails the start after the stall time.
            FileCliProgress progress{};
            FileCliPollProgress(&progress);
            if (s_headlessGuard.Stalled(progress, true))
                return HeadlessFailed();
            return s_headlessState;
        }
        if (!programFileId) {
            LogMsg(LOG_ERROR, state == FILECLI_STATE_CONNECT_FAILURE
                                  ? "Download: no file server can be reached"
                                  : "Download: no file server announced the program");
            return HeadlessFailed();
        }
        if (state == FILECLI_STATE_DONE && programFileId != ConstManifestGetStamp()) {
            s_requestId = FileCliRequestProgram();
            s_headlessState = DOWNLOAD_STATE_PATCHING_EXE;
        } else {
            s_requestId = RequestManifest();
            s_headlessState = DOWNLOAD_STATE_UPDATING_MANIFEST;
        }
        s_headlessGuard.Reset();
        FileCliRunQueued();
    }
    if (s_headlessState == DOWNLOAD_STATE_PATCHING_EXE) {
        const uint32_t state = FileCliGetState(s_requestId);
        if (state >= FILECLI_STATE_DONE)
            s_requestId = 0;
        if (state > FILECLI_STATE_DONE) {
            return HeadlessFailed();
        } else if (state == FILECLI_STATE_DONE) {
            DownloadHeadlessPatch(s_image);
            s_headlessState = DOWNLOAD_STATE_EXE_PATCHED;
        }
    } else if (s_headlessState == DOWNLOAD_STATE_UPDATING_MANIFEST) {
        const uint32_t state = FileCliGetState(s_requestId);
        if (state > FILECLI_STATE_DONE)
            return HeadlessFailed();
        if (state == FILECLI_STATE_DONE)
            s_headlessState = DOWNLOAD_STATE_DONE;
    }
    if (s_requestId && (s_headlessState == DOWNLOAD_STATE_PATCHING_EXE ||
                        s_headlessState == DOWNLOAD_STATE_UPDATING_MANIFEST)) {
        FileCliProgress progress{};
        FileCliPollProgress(&progress);
        if (s_headlessGuard.Stalled(progress))
            return HeadlessFailed();
    }
    return s_headlessState;
}

uint32_t DownloadPatchExecutable(uint32_t programFileId, bool start) {
    char16_t folder[dlstartup::PATH_CHARS];
    if (dlstartup::s_windowedRun)
        StrCopy(folder, dlstartup::s_installFolder, dlstartup::PATH_CHARS);
    else
        InFolderGetDefault(dlstartup::PATH_CHARS, folder);
    uint32_t error = 0;
    HFile file = FileOpenById(programFileId, FILE_OPEN_READ, &error);
    // The file client has just stored it: its absence is a broken archive, not bad input.
    ASSERT(file);
    uint32_t bytes = 0;
    void* read = FileReadAll(file, &bytes);
    TArray<uint8_t> image;
    if (read)
        image.Assign(static_cast<const uint8_t*>(read), bytes);
    FileFreeData(file, read);
    HandleClose(file);
    // The executable carries no extension on this platform.
    char16_t target[dlstartup::PATH_CHARS];
    const uint32_t length = StrLen(folder);
    const bool separated = length && folder[length - 1] == u'/';
    StrPrintf(target, dlstartup::PATH_CHARS, separated ? u"%sVh" : u"%s/Vh", folder);
    LogMsg(LOG_DEBUG, "Download: writing the new executable (%u bytes)", image.Count());
    if (dlstartup::s_windowedRun && dlstartup::s_installMode)
        return dlstartup::InstallExecutable(image.Ptr(), image.Count(), target, start) ? 1 : 0;
    dlstartup::s_patchProc(image.Ptr(), image.Count(), target, start);
    return 1;
}

void DownloadHeadlessPatch(bool start) {
    uint32_t programFileId = 0;
    FileCliGetProgramFileId(&programFileId);
    DownloadPatchExecutable(programFileId, start);
}
