#include "Game/Download/Download.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/ExePatch.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/OsProcess.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Game/Const/Const.h"

namespace {

constexpr uint32_t TEXTEMB_ALREADY_RUNNING = 11;
constexpr uint32_t TEXTEMB_PRODUCT = 52;

bool s_enabled;
bool s_archiveOpen;
char16_t s_instanceName[64];

}  // namespace

void DownloadEnable(bool enable) {
    s_enabled = enable;
}

uint32_t DownloadCheckStart() {
    // A temporary image of a self-patch hands over to the real program and ends here.
    if (!OsPatchFinish())
        return 0;
    if (!s_instanceName[0])
        StrCopy(s_instanceName, AppGetGameCode(), arrsize(s_instanceName));
    uint32_t failed = 0;
    if (OsAcquireInstanceMutex(s_instanceName, &failed) || failed) {
        LogMsg(LOG_ERROR, "%s", ConstTxtEmbGet(TEXTEMB_ALREADY_RUNNING));
        InMessageBox(nullptr, ConstTxtEmbGet(TEXTEMB_ALREADY_RUNNING), ConstTxtEmbGet(TEXTEMB_PRODUCT),
                     MB_OK | MB_ICONERROR);
        return 0;
    }
    return 1;
}

// The data archive is not opened by the start-up yet, and nothing is fetched: the download
// reports the archive open and its work done.
uint32_t DownloadOpenArchive(bool, bool, bool, uint32_t, bool) {
    s_archiveOpen = true;
    return 1;
}

void DownloadStartHeadless(bool, uint32_t) {}

void DownloadTrackStart(uint32_t, uint32_t) {}

uint32_t DownloadGetState() {
    return DOWNLOAD_STATE_DONE;
}

void DownloadPollProgressDetail(uint32_t* count, uint32_t* percent, uint32_t* stage, uint32_t (&further)[3]) {
    *count = 0;
    *percent = 100;
    *stage = 0;
    further[0] = further[1] = further[2] = 0;
}

void DownloadCloseSplash() {}

void DownloadDestroy() {
    s_enabled = false;
    s_archiveOpen = false;
}

// No window can ask the player here: the choice ends as a closed window does.
uint32_t DownloadInstallChoice(const char16_t*, bool, bool) {
    return DOWNLOAD_INSTALL_CANCEL;
}

void DownloadSetInstanceName(const char16_t* name) {
    StrCopy(s_instanceName, name ? name : u"", arrsize(s_instanceName));
}
