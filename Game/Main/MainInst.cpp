// Whether this copy of the program is the recorded installation, and what to do when it is not.
#include "Base/Os/Assert.h"
#include "Base/Os/Exe/ExeMain.h"
#include "Base/Os/Exe/ExePatch.h"
#include "Base/Os/Exe/OsWindow.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Reg.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Game/Download/Download.h"
#include "Game/Main/Main.h"
#include "Game/Main/MainInt.h"
#include "Game/Param/Param.h"

namespace {

uint32_t s_installConfirmed;

// A file named after the product with this extension in the program's folder.
bool ProductFileExists(const char16_t* extension) {
    char16_t folder[MAX_PATH];
    char16_t name[MAX_PATH];
    char16_t path[MAX_PATH];
    OsGetProgramFolder(MAX_PATH, folder);
    PathCombine(name, folder, AppGetShortName(), MAX_PATH);
    PathSetExtension(path, name, extension, MAX_PATH);
    return PathFileExists(path);
}

uint32_t Confirm() {
    s_installConfirmed = 1;
    return 1;
}

}  // namespace

bool MainIsProgramFileName(const char16_t* path) {
    // The installed program's own file: "name.exe" where programs carry that extension, and a
    // name without extension here (a patch image ends in ".tmp" or a number).
    const char16_t* extension = PathFindExtension(path);
    return !extension[0] || !StrCmpI(extension, u".exe", 5);
}

void MainApplyMachineRoot() {
    char16_t root[MAX_PATH];
    char native[MAX_PATH * 3];
    if (!PathGetEnvironment("VH_MACHINE_ROOT", root, MAX_PATH) || !root[0])
        return;
    StrWideToUtf8(native, root, sizeof(native));
    OsRegSetMachineRoot(native);
    LogMsg(LOG_DEBUG, "VH_MACHINE_ROOT: the records for every account live in %s", native);
}

void MainEndAfterStartup() {
    // An end the player asked for is no failure, whatever it interrupted.
    switch (OsWindowIsEndRequested() ? DOWNLOAD_FAILURE_NONE : DownloadGetFailure()) {
        case DOWNLOAD_FAILURE_ARCHIVE:
            ExeSetExitCode(MAIN_EXIT_ARCHIVE);
            break;
        case DOWNLOAD_FAILURE_ALREADY_RUNNING:
            ExeSetExitCode(MAIN_EXIT_ALREADY_RUNNING);
            break;
        case DOWNLOAD_FAILURE_DOWNLOAD:
            ExeSetExitCode(MAIN_EXIT_DOWNLOAD);
            break;
        case DOWNLOAD_FAILURE_INSTALL:
            ExeSetExitCode(MAIN_EXIT_INSTALL);
            break;
        default:
            break;
    }
    EvtQuit();
}

uint32_t MainIsInstallConfirmed() {
    return s_installConfirmed;
}

uint32_t MainCheckInstall(uint32_t start) {
    char16_t recorded[MAX_PATH];
    if (!InstallGetPath(MAX_PATH, recorded) || !recorded[0])
        return 1;
    if (ProductFileExists(u".snapshot"))
        return Confirm();
    const bool uninstall = ParamGetFlag(PARAM_FLAG_UNINSTALL) != 0;
    char16_t own[MAX_PATH];
    InstallGetProgramFile(own, MAX_PATH);
    if (!MainIsProgramFileName(own))
        return 1;
    if (!uninstall) {
        // File names are case-sensitive here.
        if (!StrCmp(own, recorded, MAX_PATH))
            return Confirm();
        if (ProductFileExists(u".dat"))
            return Confirm();
    }
    if (!InstallIsAdmin())
        return 0;

    const uint32_t inst = DownloadAskInstallChoice(recorded, uninstall, start != 0);
    switch (inst) {
        case DOWNLOAD_INSTALL_START_RECORDED:
            if (!PathFileExists(recorded))
                return 1;
            OsPatchWriteAndRun(nullptr, 0, recorded, false);
            return 0;
        case DOWNLOAD_INSTALL_GO_ON:
            s_installConfirmed = 0;
            return 1;
        case DOWNLOAD_INSTALL_REMOVE_RECORDED:
            InstallUninstall();
            return 0;
        case DOWNLOAD_INSTALL_CANCEL:
            ExeSetExitCode(MAIN_EXIT_INSTALL);
            return 0;
        default:
            ASSERT_NO_CASE(inst);
    }
}

void MainResetInstallForTests() {
    s_installConfirmed = 0;
}
