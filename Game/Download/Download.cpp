#include "Game/Download/Download.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/ExePatch.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/OsProcess.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Game/Const/Const.h"
#include "Game/Download/DlRequestInt.h"
#include "Game/Download/DlStartupInt.h"

namespace {

bool s_enabled;
bool s_archiveOpen;

}  // namespace

void DownloadEnable(bool enable) {
    s_enabled = enable;
    if (!enable)
        DlFreeRequests();
}

bool DownloadIsEnabled() {
    return s_enabled;
}

// The data archive is not opened by the start-up yet, and nothing is fetched: the download
// reports the archive open and its work done.
uint32_t DownloadOpenArchive(bool, bool, bool, uint32_t, bool) {
    s_archiveOpen = true;
    return 1;
}

void DownloadCloseSplash() {}

void DownloadDestroy() {
    ASSERT(PropIsDefault());
    DlStopClient();
    DlFreeRequests();
    s_enabled = false;
    s_archiveOpen = false;
    if (DownloadArchiveGetRefCount())
        DownloadArchiveRelease();
}

// No window can ask the player here: the choice ends as a closed window does.
uint32_t DownloadInstallChoice(const char16_t*, bool, bool) {
    return DOWNLOAD_INSTALL_CANCEL;
}
