#include "Base/Os/Assert.h"
#include "Base/Os/Exe/ExePatch.h"
#include "Base/Os/Install/InFolder.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Game/Const/Const.h"
#include "Game/Download/DlStartupInt.h"
#include "Game/Download/Download.h"
#include "Game/Download/DownloadBloat.h"
#include "Net/FileCli/FileCli.h"

namespace dlstartup {

constexpr uint32_t PATH_CHARS = 260;
constexpr uint32_t CLIENT_MANIFEST_FLAGS = 2;
constexpr uint32_t CLIENT_DEPEND_TABLE = 0x40;

uint32_t s_headlessState = DOWNLOAD_STATE_DONE;
uint32_t s_requestId;
bool s_image;
bool s_clientStarted;
DlPatchProc s_patchProc = OsPatchWriteAndRun;

uint32_t RequestManifest() {
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    return FileCliRequest(ids, count, CLIENT_MANIFEST_FLAGS | (s_image ? CLIENT_DEPEND_TABLE : 0));
}

void StartClient(uint32_t hostOption) {
    DownloadConnectFileClient();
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
    dlstartup::s_headlessState = DOWNLOAD_STATE_DONE;
    dlstartup::s_requestId = 0;
    dlstartup::s_image = false;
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
}

uint32_t DownloadHeadlessStep() {
    using namespace dlstartup;
    FileCliRunQueued();
    if (s_headlessState == DOWNLOAD_STATE_WAITING) {
        FileCliRunQueued();
        uint32_t programFileId = 0;
        const uint32_t state = FileCliGetProgramFileId(&programFileId);
        if (state < FILECLI_STATE_DONE)
            return s_headlessState;
        if (!programFileId) {
            LogMsg(LOG_ERROR, "Download: no file server announced the program");
            s_headlessState = DOWNLOAD_STATE_FAILED;
            return s_headlessState;
        }
        if (state == FILECLI_STATE_DONE && programFileId != ConstManifestGetStamp()) {
            s_requestId = FileCliRequestProgram();
            s_headlessState = DOWNLOAD_STATE_PATCHING_EXE;
        } else {
            s_requestId = RequestManifest();
            s_headlessState = DOWNLOAD_STATE_UPDATING_MANIFEST;
        }
        FileCliRunQueued();
    }
    if (s_headlessState == DOWNLOAD_STATE_PATCHING_EXE) {
        const uint32_t state = FileCliGetState(s_requestId);
        if (state >= FILECLI_STATE_DONE)
            s_requestId = 0;
        if (state > FILECLI_STATE_DONE) {
            s_headlessState = DOWNLOAD_STATE_FAILED;
        } else if (state == FILECLI_STATE_DONE) {
            DownloadHeadlessPatch(s_image);
            s_headlessState = DOWNLOAD_STATE_EXE_PATCHED;
        }
    } else if (s_headlessState == DOWNLOAD_STATE_UPDATING_MANIFEST) {
        const uint32_t state = FileCliGetState(s_requestId);
        if (state > FILECLI_STATE_DONE) {
            s_requestId = 0;
            s_headlessState = DOWNLOAD_STATE_FAILED;
        } else if (state == FILECLI_STATE_DONE) {
            s_headlessState = DOWNLOAD_STATE_DONE;
        }
    }
    return s_headlessState;
}

uint32_t DownloadPatchExecutable(uint32_t programFileId, bool start) {
    char16_t folder[dlstartup::PATH_CHARS];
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
    dlstartup::s_patchProc(image.Ptr(), image.Count(), target, start);
    return 1;
}

void DownloadHeadlessPatch(bool start) {
    uint32_t programFileId = 0;
    FileCliGetProgramFileId(&programFileId);
    DownloadPatchExecutable(programFileId, start);
}
