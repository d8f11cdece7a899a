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

// Zero at start: downloading is enabled until the program (or a test) turns it off.
bool s_disabled;

}  // namespace

void DownloadEnable(bool enable) {
    s_disabled = !enable;
    if (!enable)
        DlFreeRequests();
}

bool DownloadIsEnabled() {
    return !s_disabled;
}

void DownloadDestroy() {
    ASSERT(PropIsDefault());
    DownloadCloseWindow();
    DlStopClient();
    DlFreeRequests();
    s_disabled = true;
    if (DownloadArchiveGetRefCount())
        DownloadArchiveRelease();
}
