/*
 * Keeps one shared data archive open for the whole program, with an optional snapshot mounted
 * beside it, and fills it from install discs. DownloadStartup settles the patch hand-over and the
 * single-instance guard before DownloadArchiveOpen runs; every open call takes a reference, even
 * one that fails, and the last release closes both handles. DownloadInstallFromDisc needs the
 * archive already open and drives its dialog through DlCopyProgress. Waiting is done by polling
 * Pump and Sleep, which the test hooks can replace. The first failure recorded stays readable
 * until it is cleared.
 */
#include "Game/Download/DlArchive.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Exe/ExePatch.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/OsProcess.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Exe/ArchiveMgr.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Profile.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Game/Const/Const.h"
#include "Game/Download/Download.h"

#include <cstdlib>

namespace dlarchive {

constexpr char16_t TITLE[] = u"Varnholt Ostrel";
constexpr uint32_t STRIPES[] = {0xFF737373, 0xFF737373, 0xFF7D7D7D, 0xFF7D7D7D};
constexpr DnRect BANNER_PLACE = {28, 50, 488, 186};
constexpr uint32_t PATH_CHARS = 260;

HArchive s_archive;
char16_t s_archivePath[PATH_CHARS];
// The refused write has been told.
bool s_refusalTold;
// Stays null when the snapshot cannot be opened; the main archive is used without it.
HArchive s_snapshot;
// Counts open calls, not successful opens, so it can be above zero while s_archive is null.
uint32_t s_archiveRefCount;
// Non-null only while a repair is on screen: DlRepairProgress creates and destroys it, and
// DownloadArchiveOpen removes one left over.
DnDialog* s_repairDialog;
DownloadTestHooks s_hooks;
char16_t s_instanceName[64];
// Told once the single-instance guard has answered.
void (*s_instanceProc)(bool own);
uint32_t s_failure;

void Sleep(uint32_t ms) {
    if (s_hooks.sleep)
        s_hooks.sleep(ms);
    else
        ExeSleep(ms);
}

// A zero result means the window is gone, and the loops here end on it. A pump hook is not told
// about wait.
uint32_t Pump(DnDialog* dlg, bool wait = false) {
    return s_hooks.pump ? s_hooks.pump(dlg) : OsWindowPump(wait);
}

uint32_t Tick() {
    return s_hooks.tick ? s_hooks.tick() : OsGetTickMs();
}

// The result is joined directly to a file name, so a hook's directory must end with its separator.
void ProgramDir(char16_t* dst, uint32_t chars) {
    if (s_hooks.programDir)
        StrCopy(dst, s_hooks.programDir, chars);
    else
        PathGetProgramDir(dst, chars);
}

// An empty result means there is no disc to install from, and DownloadInstallFromDisc then
// succeeds without doing anything.
void InstallSource(char16_t* dst, uint32_t chars) {
    if (s_hooks.installSource)
        StrCopy(dst, s_hooks.installSource, chars);
    else
        InstallGetCdPath(dst, chars);
}

void AddBannerAndStripes(DnDialog* dlg) {
    const DnImageRec& banner = DnGetBanner();
    DnDialogAdd(dlg, {DnPattern(0, {0, 0, 512, 360}, arrsize(STRIPES), STRIPES),
                      DnImage(0,
                              DnFitRect(BANNER_PLACE, int32_t(banner.width), int32_t(banner.height),
                                        DL_DESIGN_WIDTH, DL_DESIGN_HEIGHT),
                              banner)});
}

// A 64-bit count from the disc description; missing or unreadable values give the default.
uint64_t ReadBytes(HProfile profile, uint32_t index) {
    // Index 0 holds the bytes of this disc's section, index 1 those of the whole series.
    const char16_t* text = ProfileGetString(profile, u"CDROM", u"Bytes", nullptr, index);
    if (!text)
        return 1;
    uint64_t value = 0;
    bool digits = false;
    // Parsing stops at the first character that is not a digit: "12 MB" gives 12, "abc" gives the
    // default 1, and "0" stays 0.
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        digits = true;
        const uint64_t next = value * 10 + uint64_t(*text - u'0');
        // A wrapped product no longer divides back to value. For 18446744073709551616 the last
        // step wraps to 0, and 0 / 10 differs from 1844674407370955161.
        if (next / 10 != value) {
            LogMsg(LOG_ERROR, "Install: disc description byte count too large");
            return UINT64_MAX;
        }
        value = next;
    }
    return digits ? value : 1;
}

// OnCommand only latches the button press; the loop in DownloadShowError polls m_ok and closes the
// dialog.
class ErrorDialog : public DnDialog {
public:
    void OnCommand(uint32_t id) override {
        if (id == DL_ID_OK)
            m_ok = true;
    }
    bool m_ok = false;
};

// Pumps until OK or the window is gone: 1 for OK (or a disc arrival), 0 when closed.
uint32_t Prompt(DlInstallDialog* dlg, uint32_t disc) {
    DlAddPromptLayout(dlg, disc);
    // Both flags are cleared before pumping, otherwise the answer to an earlier prompt would
    // settle this one at once.
    dlg->m_ok = false;
    dlg->m_arrived = false;
    uint32_t result = 0;
    for (;;) {
        // The pump comes before the flags, so a window closed in the same pass as OK counts as
        // closed.
        if (!Pump(dlg))
            break;
        if (dlg->m_ok || dlg->m_arrived) {
            result = 1;
            break;
        }
        Sleep(10);
    }
    // The prompt was laid over the install layout, so everything is cleared and the install layout
    // is built again before the copy goes on.
    DnDialogClear(dlg);
    DlAddInstallLayout(dlg);
    return result;
}

}  // namespace dlarchive

void DlSleep(uint32_t ms) {
    dlarchive::Sleep(ms);
}

uint32_t DlPump(DnDialog* dlg, bool wait) {
    return dlarchive::Pump(dlg, wait);
}

uint32_t DlTick() {
    return dlarchive::Tick();
}

void DlGetProgramFile(char16_t* dst, uint32_t chars) {
    if (dlarchive::s_hooks.programDir)
        StrPrintf(dst, chars, u"%sVh", dlarchive::s_hooks.programDir);
    else
        InstallGetProgramFile(dst, chars);
}

void DlAddBannerAndStripes(DnDialog* dlg) {
    dlarchive::AddBannerAndStripes(dlg);
}

// The first failure wins, so a later consequence cannot hide the cause. A kind of zero clears the
// record.
void DlSetFailure(uint32_t kind) {
    if (!kind || !dlarchive::s_failure)
        dlarchive::s_failure = kind;
}

uint32_t DownloadGetFailure() {
    return dlarchive::s_failure;
}

// The hooks are copied, but the directory strings in them are only pointed to and must outlive
// their use. Null returns to the real system calls.
void DownloadSetTestHooks(const DownloadTestHooks* hooks) {
    dlarchive::s_hooks = hooks ? *hooks : DownloadTestHooks{};
}

// Must be called before DownloadStartup to have effect on the guard. Null or an empty name makes
// startup fall back to TITLE.
void DownloadSetInstanceName(const char16_t* name) {
    StrCopy(dlarchive::s_instanceName, name ? name : u"", arrsize(dlarchive::s_instanceName));
}

// ---- Layouts ----

void DlAddRepairLayout(DnDialog* dlg) {
    dlarchive::AddBannerAndStripes(dlg);
    DnDialogAdd(dlg, {DnText(0, {80, 298, 404, 326}, 0xFF464646, 0x100, ConstTxtEmbGet(DL_TEXT_REPAIRING)),
                      DnBar(DL_ID_REPAIR_BAR, {80, 330, 404, 334}, 0xFF464646)});
}

void DlAddInstallLayout(DnDialog* dlg) {
    dlarchive::AddBannerAndStripes(dlg);
    DnDialogAdd(dlg,
                {DnText(0, {28, 234, 484, 254}, 0xFFE0E0E0, 0x20, ConstTxtEmbGet(DL_TEXT_INSTALLING)),
                 DnPercentBar(DL_ID_INSTALL_BAR, {28, 254, 484, 278}, 0xFF464646, 0xFFE0E0E0),
                 DnText(0, {56, 310, 484, 350}, 0xFFE0E0E0, 0x30, ConstTxtEmbGet(DL_TEXT_VIRUS_SCANNER))});
}

// The pattern starts at y 230 and so covers the installing text and bar while the banner above
// stays visible.
void DlAddPromptLayout(DnDialog* dlg, uint32_t disc) {
    char text[128];
    StrPrintfA(text, arrsize(text), ConstTxtEmbGet(DL_TEXT_INSERT_DISC), disc);
    DnDialogAdd(dlg, {DnPattern(0, {0, 230, 512, 360}, arrsize(dlarchive::STRIPES), dlarchive::STRIPES),
                      DnText(0, {28, 250, 484, 300}, 0xFFE0E0E0, 0x110, text),
                      DnButton(DL_ID_OK, {350, 308, 484, 332}, 0xFF464646, 0xFFE0E0E0, DN_FLAG_DEFAULT,
                               ConstTxtEmbGet(DL_TEXT_OK))});
}

void DlAddErrorLayout(DnDialog* dlg, const char* message) {
    dlarchive::AddBannerAndStripes(dlg);
    DnDialogAdd(dlg, {DnFill(0, {32, 158, 480, 294}, 0xF0804040), DnFrame(0, {32, 158, 480, 294}, 0xFF000000),
                      DnText(0, {36, 162, 476, 290}, 0xFFFFFFFF, 0x30, message),
                      DnButton(DL_ID_OK, {388, 258, 468, 282}, 0xFFD4D0C8, 0xFF000000, 0,
                               ConstTxtEmbGet(DL_TEXT_OK))});
}

// ---- Error dialog ----

void DownloadShowError(const char* text) {
    // Also logged: without a display the window cannot open and the player would see nothing.
    LogMsg(LOG_ERROR, "%s", text);
    dlarchive::ErrorDialog dlg;
    DnDialogInit(&dlg, dlarchive::TITLE, DL_DESIGN_WIDTH, DL_DESIGN_HEIGHT, false);
    if (!dlg.m_windowOpen && !dlarchive::s_hooks.pump) {
        // Nobody could press OK: the player reads it where the program was started, and the call
        // returns as if OK had been pressed.
        char title[64];
        StrWideToUtf8(title, dlarchive::TITLE, arrsize(title));
        OsWindowReportWithoutWindow(title, text);
        DnDialogClose(&dlg);
        return;
    }
    DlAddErrorLayout(&dlg, text);
    // Blocks until OK or until the window is gone; callers get no sign of which it was.
    while (!dlg.m_ok && dlarchive::Pump(&dlg))
        dlarchive::Sleep(10);
    DnDialogClose(&dlg);
}

// True means the player has been told and the program is to end. False also covers a machine
// without a display, where running without a window is accepted.
bool DlReportMissingWindow(const DnDialog* dlg) {
    if (dlg->m_windowOpen || dlarchive::s_hooks.pump || !OsWindowHasDisplay())
        return false;
    // A display is named, yet it took no window: ending as if the player had closed it would end
    // the program silently with success.
    const char* display = std::getenv("DISPLAY");
    char text[256];
    StrPrintfA(text, arrsize(text), "The window cannot open on the display '%s'; the program ends.",
               display ? display : "");
    LogMsg(LOG_ERROR, "%s", text);
    char title[64];
    StrWideToUtf8(title, dlarchive::TITLE, arrsize(title));
    OsWindowReportWithoutWindow(title, text);
    return true;
}

// ---- Repair progress ----

bool DlArchiveWriteRefused() {
    using namespace dlarchive;
    return s_archive && ExeArchiveGetWriteRefusal(ArchiveGetExe(s_archive)) != 0;
}

// Speaks once for each opened archive: DownloadArchiveOpen resets s_refusalTold when it stores a
// new one.
void DlArchiveTellRefusal() {
    using namespace dlarchive;
    if (!DlArchiveWriteRefused() || s_refusalTold)
        return;
    // Set before the dialog opens, because the dialog pumps messages and a call arriving meanwhile
    // must not open a second one.
    s_refusalTold = true;
    const uint32_t error = ExeArchiveGetWriteRefusal(ArchiveGetExe(s_archive));
    char16_t shown[PATH_CHARS];
    OsPathForDisplay(s_archivePath, shown, arrsize(shown));
    LogMsgW(LOG_ERROR, u"Download: the disk refused a write of %s [%u]; nothing more can be stored", shown,
            error);
    char message[DL_MESSAGE_CHARS];
    StrPrintfA(message, arrsize(message), ConstTxtEmbGet(DL_TEXT_OPEN_FAILED), shown);
    DownloadShowError(message);
    DlSetFailure(DOWNLOAD_FAILURE_ARCHIVE);
}

DnDialog* DlGetRepairDialog() {
    return dlarchive::s_repairDialog;
}

// Handed to ArchiveOpen as its progress callback. The first call with work left creates the
// dialog, and the call where done equals total destroys it.
void DlRepairProgress(uint32_t done, uint32_t total) {
    // A reference to the global, so that clearing dlg at the end also clears what
    // DlGetRepairDialog returns.
    DnDialog*& dlg = dlarchive::s_repairDialog;
    if (done == total && !dlg)
        return;
    if (!dlg) {
        dlg = DnDialogCreate(dlarchive::TITLE, DL_DESIGN_WIDTH, DL_DESIGN_HEIGHT, false);
        DlAddRepairLayout(dlg);
    }
    // Multiplied in 64 bits because done * DN_BAR_MAX may not fit in 32. With done at a quarter of
    // total the bar gets a quarter of DN_BAR_MAX; a zero total shows it full instead of dividing
    // by zero.
    const uint32_t value = total ? uint32_t(uint64_t(done) * DN_BAR_MAX / total) : DN_BAR_MAX;
    DnDialogSetValue(dlg, DL_ID_REPAIR_BAR, value);
    OsWindowRedraw(dlg);
    // Pumping keeps the window alive during the blocking open. The result is ignored, so closing
    // the window does not stop the repair.
    dlarchive::Pump(dlg);
    if (done == total) {
        DnDialogDestroy(dlg);
        dlg = nullptr;
    }
}

// ---- Archive ----

uint32_t DownloadArchiveOpen(uint32_t open) {
    using namespace dlarchive;
    // Counted before anything can fail, so the caller owes exactly one DownloadArchiveRelease
    // whatever this returns.
    ++s_archiveRefCount;
    // An archive already open is shared. With open at zero the call takes a reference and touches
    // no file.
    if (s_archive || !open)
        return 1;

    char16_t dir[PATH_CHARS];
    ProgramDir(dir, arrsize(dir));
    char16_t base[PATH_CHARS];
    StrPrintf(base, arrsize(base), u"%s%s", dir, AppGetShortName());
    char16_t path[PATH_CHARS];
    StrPrintf(path, arrsize(path), u"%s.snapshot", base);
    s_snapshot = ArchiveOpen(path, 9, nullptr, nullptr);

    StrPrintf(path, arrsize(path), u"%s.dat", base);
    HArchive archive = nullptr;
    for (uint32_t attempt = 0; attempt < DL_OPEN_TRIES; ++attempt) {
        uint32_t error = 0;
        archive = ArchiveOpen(path, 3, &error, DlRepairProgress);
        if (archive)
            break;
        // Without administrator rights a first failure ends the open at once, logged and recorded
        // but with no dialog. Later attempts are reached only with those rights.
        if (attempt == 0 && !InstallIsAdmin()) {
            LogMsgW(LOG_ERROR, u"Download: cannot open %s (error %u) without administrator rights", path,
                    error);
            DlSetFailure(DOWNLOAD_FAILURE_ARCHIVE);
            return 0;
        }
        // The player may end the program while another program holds the file.
        if (attempt + 1 < DL_OPEN_TRIES && !OsWindowIsEndRequested())
            Sleep(DL_OPEN_RETRY_MS);
        else
            break;
    }
    // An open that ended before its last step (a file it could not read to the end) leaves no
    // repair dialog on the screen.
    if (DnDialog*& repair = dlarchive::s_repairDialog) {
        DnDialogDestroy(repair);
        repair = nullptr;
    }
    // Reached after the tries ran out or the player asked to end; the repair dialog is already
    // gone, so the error stands alone.
    if (!archive) {
        char message[DL_MESSAGE_CHARS];
        char16_t shown[PATH_CHARS];
        OsPathForDisplay(path, shown, arrsize(shown));
        StrPrintfA(message, arrsize(message), ConstTxtEmbGet(DL_TEXT_OPEN_FAILED), shown);
        DownloadShowError(message);
        DlSetFailure(DOWNLOAD_FAILURE_ARCHIVE);
        return 0;
    }
    // What the open had to give up is told once: the next start finds the archive whole.
    if (const uint32_t damage = ExeArchiveGetDamage(ArchiveGetExe(archive))) {
        char16_t shown[PATH_CHARS];
        OsPathForDisplay(path, shown, arrsize(shown));
        char message[DL_MESSAGE_CHARS];
        StrPrintfA(message, arrsize(message),
                   "Data File Repaired\n\nThe data file %S was damaged and has been rebuilt: %s", shown,
                   (damage & ARCHIVE_DAMAGE_REBUILT)
                       ? "nothing in it could be read, and what it held is downloaded again."
                       : "what could be read of it is kept, and the rest is downloaded again.");
        DownloadShowError(message);
    }
    OsFileSetOpenSecurity(path);
    ArchiveSetDefault(archive);
    if (s_snapshot)
        ArchiveMount(s_snapshot);
    // Stored only after the open has succeeded, so a failed open leaves s_archive null for the
    // checks and asserts elsewhere.
    s_archive = archive;
    // Kept for DlArchiveTellRefusal, which has to name the file long after this call.
    StrCopy(s_archivePath, path, PATH_CHARS);
    s_refusalTold = false;
    return 1;
}

void DownloadArchiveRelease() {
    using namespace dlarchive;
    ASSERT(s_archiveRefCount);
    if (--s_archiveRefCount)
        return;
    // Either handle can be null here, after a failed open or when the references were taken with
    // open at zero.
    if (s_archive) {
        ArchiveSetFlush(s_archive, 1);
        HandleClose(s_archive);
    }
    if (s_snapshot)
        HandleClose(s_snapshot);
    // Cleared so that the next DownloadArchiveOpen opens the files again instead of returning a
    // closed handle.
    s_archive = nullptr;
    s_snapshot = nullptr;
}

uint32_t DownloadArchiveGetRefCount() {
    return dlarchive::s_archiveRefCount;
}

void DownloadArchiveSetFlush(uint32_t value) {
    using namespace dlarchive;
    ASSERT(s_archive);
    ASSERT(s_archiveRefCount);
    ArchiveSetFlush(s_archive, value);
}

// Blocks until pending writes are done. A failure is only logged, so callers cannot tell it from
// success; without an archive nothing happens.
void DownloadArchiveSettle() {
    const HArchive archive = dlarchive::s_archive;
    if (!archive)
        return;
    ArchiveSetFlush(archive, 1);
    if (!ExeFileWaitWritten(ArchiveGetExe(archive)))
        LogMsg(LOG_ERROR, "Download: the archive's last writes failed");
}

// The handle is borrowed: it stays owned here and is closed by the last DownloadArchiveRelease, so
// callers must not close it.
HArchive DownloadArchiveGetInterface() {
    using namespace dlarchive;
    ASSERT(s_archive);
    ASSERT(s_archiveRefCount);
    return s_archive;
}

// May return null even while references are held, since the snapshot is optional.
HArchive DownloadArchiveGetSnapshot() {
    using namespace dlarchive;
    ASSERT(s_archiveRefCount);
    return s_snapshot;
}

// Must be set before DownloadStartup, which makes the call; a temporary patch image ends before
// reaching it.
void DownloadSetInstanceProc(void (*proc)(bool own)) {
    dlarchive::s_instanceProc = proc;
}

// Returns 1 when the archive is ready and 0 when the program is to end. Each path calls
// DownloadArchiveOpen, so the caller releases once in either case.
uint32_t DownloadStartup() {
    ASSERT(PropIsDefault());
    // An earlier failure would otherwise stick, because DlSetFailure keeps the first one.
    DlSetFailure(DOWNLOAD_FAILURE_NONE);
    // A temporary image of a self-patch hands over to the real program and ends here.
    if (!OsPatchFinish()) {
        DownloadArchiveOpen(0);
        return 0;
    }
    if (!dlarchive::s_instanceName[0])
        StrCopy(dlarchive::s_instanceName, dlarchive::TITLE, arrsize(dlarchive::s_instanceName));
    uint32_t failed = 0;
    const uint32_t held = OsAcquireInstanceMutex(dlarchive::s_instanceName, &failed);
    // The instance is our own only if the guard neither failed nor was held by another. The answer
    // is given before any error dialog opens.
    if (dlarchive::s_instanceProc)
        dlarchive::s_instanceProc(!failed && !held);
    if (failed) {
        DlSetFailure(DOWNLOAD_FAILURE_ALREADY_RUNNING);
        DownloadShowError(ConstTxtEmbGet(DL_TEXT_ALREADY_RUNNING));
        DownloadArchiveOpen(0);
        return 0;
    }
    // Unlike a failed guard this shows no dialog, as the player already has the other window in
    // front.
    if (held) {
        LogMsg(LOG_DEBUG, "Download: another instance runs; its window was brought forward");
        DlSetFailure(DOWNLOAD_FAILURE_ALREADY_RUNNING);
        DownloadArchiveOpen(0);
        return 0;
    }
    return DownloadArchiveOpen(1);
}

// ---- Disc install ----

uint32_t DlInstallPercent(uint64_t sectionStart, uint64_t sectionBytes, uint64_t seriesBytes, uint64_t done,
                          uint64_t total) {
    if (!seriesBytes)
        return 0;
    const float series = float(seriesBytes);
    // With sectionStart 500, sectionBytes 500, seriesBytes 1000 and 1 of 4 done, this gives 0.5 +
    // 0.25 * 0.5 = 0.625, shown as 62 because the fraction is cut off.
    const float part = total ? float(done) / float(total) : 0.0f;
    const float percent = (float(sectionStart) / series + part * float(sectionBytes) / series) * 100.0f;
    // Written as a negated comparison so that a NaN also ends as 0 instead of reaching the integer
    // cast.
    if (!(percent > 0.0f))
        return 0;
    return percent >= 100.0f ? 100 : uint32_t(percent);
}

uint32_t DlCopyProgress(void* param, uint32_t doneLow, uint32_t doneHigh, uint32_t totalLow,
                        uint32_t totalHigh) {
    DlInstallDialog* dlg = static_cast<DlInstallDialog*>(param);
    ASSERT(dlg);
    const uint32_t now = dlarchive::Tick();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (now - dlg->m_lastDraw > DL_REDRAW_MS) {
        // The high half is widened before the shift; shifting a 32-bit value by 32 is undefined.
        // High 1 and low 0 give 4294967296.
        const uint64_t done = uint64_t(doneHigh) << 32 | doneLow;
        const uint64_t total = uint64_t(totalHigh) << 32 | totalLow;
        DnDialogSetValue(
            dlg, DL_ID_INSTALL_BAR,
            DlInstallPercent(dlg->m_sectionStart, dlg->m_sectionBytes, dlg->m_seriesBytes, done, total));
        dlg->m_lastDraw = now;
        OsWindowRedraw(dlg);
    }
    // Pumped on every call, drawn or not, so the copy learns of a closed window without waiting
    // for the next redraw.
    return dlarchive::Pump(dlg);
}

// Returns 0 only when the player closed the window. A copy cut short keeps what was already
// written, but the chapter is not set.
uint32_t DownloadInstallFromDisc() {
    using namespace dlarchive;
    char16_t source[PATH_CHARS];
    InstallSource(source, arrsize(source));
    if (!source[0])
        return 1;
    char16_t iniPath[PATH_CHARS];
    PathCombine(iniPath, source, u"..\\CDROM.ini", arrsize(iniPath));

    DlInstallDialog dlg;
    DnDialogInit(&dlg, TITLE, DL_DESIGN_WIDTH, DL_DESIGN_HEIGHT, true);
    DlAddInstallLayout(&dlg);
    // Dated back so that the first progress call can draw as soon as one more tick has passed.
    dlg.m_lastDraw = Tick() - DL_REDRAW_MS;

    uint32_t disc = 1, lastDisc = 0, chapter = 0;
    uint64_t sectionStart = 0, seriesBytes = 0;
    uint32_t cancelled = 0;
    // The first readable description fixes the series size, disc count and chapter; later discs
    // are checked against that chapter and cannot change the totals.
    bool fixed = false;
    while (!cancelled) {
        uint64_t sectionBytes = 0;
        // Reads the description anew after each prompt, until the disc in the drive has the wanted
        // number and chapter.
        for (;;) {
            HProfile profile = ProfileCreate();
            if (!ProfileAddFile(profile, iniPath)) {
                ProfileClose(profile);
                if (!Prompt(&dlg, disc)) {
                    cancelled = 1;
                    break;
                }
                continue;
            }
            sectionBytes = ReadBytes(profile, 0);
            const uint64_t series = ReadBytes(profile, 1);
            const uint32_t thisDisc = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, 0);
            const uint32_t discs = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, 1);
            const uint32_t thisChapter = ProfileGetUnsigned(profile, u"CDROM", u"Chapter", 0, 0);
            ProfileClose(profile);
            if (!fixed) {
                fixed = true;
                seriesBytes = series;
                lastDisc = discs;
                chapter = thisChapter;
            }
            if (thisDisc == disc && thisChapter == chapter)
                break;
            if (!Prompt(&dlg, disc)) {
                cancelled = 1;
                break;
            }
        }
        if (cancelled)
            break;

        char16_t name[32];
        // Disc 1 uses the plain name and later discs append their number, so disc 2 is the short
        // name followed by "2.dat".
        if (disc > 1)
            StrPrintf(name, arrsize(name), u"%s%u.dat", AppGetShortName(), disc);
        else
            StrPrintf(name, arrsize(name), u"%s.dat", AppGetShortName());
        char16_t discPath[PATH_CHARS];
        PathCombine(discPath, source, name, arrsize(discPath));
        ASSERT(s_archive);
        HArchive discArchive = nullptr;
        // A right description does not prove the archive readable, so the same disc is asked for
        // again until it opens or the player gives up.
        while (!(discArchive = ArchiveOpen(discPath, 1, nullptr, nullptr))) {
            if (!Prompt(&dlg, disc)) {
                cancelled = 1;
                break;
            }
        }
        if (cancelled)
            break;

        // The description comes from the disc: a section past the series is reported, and the
        // copy goes on with the percentage held to 0..100.
        if (sectionStart >= seriesBytes)
            LogMsg(LOG_ERROR, "Install: bad disc description: disc %u starts at %I64u of %I64u bytes", disc,
                   sectionStart, seriesBytes);
        // DlCopyProgress reads these three through its param, so they must be set before the copy
        // starts.
        dlg.m_sectionStart = sectionStart;
        dlg.m_sectionBytes = sectionBytes;
        dlg.m_seriesBytes = seriesBytes;
        TArray<ArchiveFileRecord> records;
        ArchiveEnumFiles(discArchive, &records);
        ArchiveCopyFiles(discArchive, s_archive, &records, DlCopyProgress, &dlg, &cancelled);
        // Closed before cancelled is checked, so a copy that was stopped does not leave the disc
        // archive open.
        HandleClose(discArchive);
        if (cancelled || disc >= lastDisc)
            break;
        // The next disc's share begins where this one ended: after 700 of 1000 bytes, disc 2
        // starts at 70 percent.
        sectionStart += sectionBytes;
        ++disc;
    }
    // The chapter is recorded only once the last disc is through, so a cancelled install does not
    // pass for a finished one.
    if (!cancelled) {
        if (s_hooks.setChapter)
            s_hooks.setChapter(chapter);
        else
            InstallSetChapter(chapter);
    }
    DnDialogClose(&dlg);
    return cancelled ? 0 : 1;
}
