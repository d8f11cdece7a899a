/*
 * Runs the windows shown while the program updates or installs, and the question about an existing
 * installation. Both update windows are state machines: the caller repeats Step with the client's
 * state and counters, Step moves m_state, shows the tracker's figures and pumps the dialog, and
 * OnCommand changes m_state on a button press for a later Step to act on. A Step that returns 0
 * ends the window. Each creator starts a tracking run and the base destructor ends it; the
 * tracker's state is shared, so two such windows would disturb each other. The installation
 * question runs its own loop.
 */
#include "Game/Download/DlWindow.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Install/InFolder.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Game/Const/Const.h"
#include "Game/Download/DlArchive.h"
#include "Game/Download/DlTrack.h"
#include "Game/Download/DlTrackInt.h"
#include "Game/Download/Download.h"

#include <cmath>

namespace dlwindow {

#include "Game/Download/DlPictures.inc"

constexpr char16_t TITLE[] = u"Varnholt Ostrel";
// The large window is laid out in these units; Place and the creator halve them together when the
// screen is too small.
constexpr uint32_t LARGE_WIDTH = 1280;
constexpr uint32_t LARGE_HEIGHT = 800;
// Size in UTF-16 units of the path buffers here, and the size passed along with m_folder.
constexpr uint32_t PATH_CHARS = 260;

// Embedded texts.
constexpr uint32_t TEXT_INSTALLED_AT = 0;
// These numbers are indexes passed to ConstTxtEmbGet, so they have to stay in step with the
// embedded table.
constexpr uint32_t TEXT_WHAT_TO_DO = 1;
constexpr uint32_t TEXT_CAFE_SETUP = 2;
constexpr uint32_t TEXT_RUN = 3;
constexpr uint32_t TEXT_REINSTALL = 4;
constexpr uint32_t TEXT_UNINSTALL = 5;
constexpr uint32_t TEXT_PATCH = 6;
constexpr uint32_t TEXT_CONNECT_FAILED = 8;
constexpr uint32_t TEXT_INSTALL_FAILED = 9;
constexpr uint32_t TEXT_CHANGE = 12;
// The installer's own title for choosing its folder, which heads the folder screen.
constexpr uint32_t TEXT_SELECT_FOLDER = 30;
constexpr uint32_t TEXT_OK = 13;
constexpr uint32_t TEXT_CONNECTING = 14;
constexpr uint32_t TEXT_CONNECTING_DOTS = 15;
constexpr uint32_t TEXT_DOWNLOADING_DOTS = 16;
constexpr uint32_t TEXT_DOWNLOADING_MB = 17;
constexpr uint32_t TEXT_DOWNLOADING_KB = 18;
constexpr uint32_t TEXT_DECOMPRESSING = 19;
constexpr uint32_t TEXT_LOADING = 20;
constexpr uint32_t TEXT_DOWNLOAD_FAILED = 21;
constexpr uint32_t TEXT_FILE_LEFT = 22;
constexpr uint32_t TEXT_FILES_LEFT = 23;

// ---- The large update window ----

class LargeWindow : public DlUpdateWindow {
public:
    uint32_t Step(uint32_t clientState, const FileCliProgress& progress) override;
    // State 0 has no layout yet, 1 shows progress, 2 shows the failure box and 3 ends the window
    // at the next Step. Patching is thus possible from the first Step until a failure.
    bool ReadyToPatch() const override { return m_state == 1; }
    void OnCommand(uint32_t id) override {
        if (id == DL_UPDATE_ID_FAILED_OK)
            m_state = 3;
    }

    // Takes full-size coordinates, so that one layout serves both sizes; halving drops the odd
    // unit, as in 1225 to 612.
    DnRect Place(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
        const int32_t shift = m_halved ? 1 : 0;
        return {left >> shift, top >> shift, right >> shift, bottom >> shift};
    }
    void AddLayout();
    void AddFailureOverlay(uint32_t clientState);
    void UpdateProgress(uint32_t clientState, const FileCliProgress& progress);

    bool m_halved = false;
    // Key and time of the last redraw, kept by UpdateProgress to decide whether the next one is
    // due.
    uint32_t m_lastKey = 0;
    uint32_t m_lastTextTime = 0;
};

// Runs once, from state 0, and relies on m_halved and the window size set by the creator. The
// status and the files left share one rectangle, the second aligned right, so long texts could
// meet in the middle.
void LargeWindow::AddLayout() {
    const uint32_t textStyle = m_halved ? 0xA0 : 0x220;
    DnDialogAdd(this, {DnPicture(0, {0, 0, int32_t(m_width), int32_t(m_height)}, DL_PICTURE_BACKGROUND,
                                 sizeof(DL_PICTURE_BACKGROUND)),
                       DnPicture(1, Place(0, 20, 740, 270), DL_PICTURE_LOGO, sizeof(DL_PICTURE_LOGO)),
                       DnText(DL_UPDATE_ID_STATUS, Place(60, 645, 1225, 715), 0xFFFFFFFF, textStyle,
                              ConstTxtEmbGet(TEXT_CONNECTING)),
                       DnText(DL_UPDATE_ID_FILES, Place(60, 645, 1225, 715), 0xFFFFFFFF,
                              textStyle | DN_STYLE_RIGHT, ""),
                       DnPictureBar(DL_UPDATE_ID_BAR, Place(60, 715, 1225, 740), 0xFF1F2433, DL_PICTURE_BAR,
                                    sizeof(DL_PICTURE_BAR))});
}

// Adds the box on top of the existing layout instead of clearing it, so the progress controls stay
// behind it. Step gets here for a state above FILECLI_STATE_DONE, and the assertion holds that to
// the connect failure.
void LargeWindow::AddFailureOverlay(uint32_t clientState) {
    ASSERT(clientState == FILECLI_STATE_CONNECT_FAILURE);
    const DnRect box = Place(60, 260, 1220, 620);
    DnDialogAdd(this, {DnFill(0, box, 0xC0C02040), DnFrame(0, box, 0xFFC02040),
                       DnText(0, Place(76, 276, 1180, 604), 0xFFFFFFE0, m_halved ? 0xB0 : 0x230,
                              ConstTxtEmbGet(TEXT_CONNECT_FAILED)),
                       DnButton(DL_UPDATE_ID_FAILED_OK, Place(1096, 564, 1204, 604), 0xE0E0E0C0, 0x20202020,
                                DN_FLAG_DEFAULT, ConstTxtEmbGet(TEXT_OK))});
}

void LargeWindow::UpdateProgress(uint32_t clientState, const FileCliProgress& progress) {
    uint32_t key = 0, percent = 0, phase = 0, bytes = 0, rate = 0, filesLeft = 0;
    // The tracker is asked before the pace test, because the call also takes the rate sample and
    // drives the 5 s flush; skipping it would starve both.
    ITrackGetDetail(clientState, progress, &key, &percent, nullptr, &phase, &bytes, &rate, &filesLeft);
    const uint32_t now = DlTick();
    // Reaching 100 percent passes the pace test, so the finished bar is not held back.
    if (now - m_lastTextTime < DL_TEXT_PACE_MS && percent != 100)
        return;
    if (key == m_lastKey)
        return;
    // The time is taken at a real change only, so after a quiet stretch the next change shows at
    // once.
    m_lastKey = key;
    m_lastTextTime = now;
    DnDialogSetValue(this, DL_UPDATE_ID_BAR, percent);
    char text[DL_TEXT_CHARS];
    // An unknown phase leaves the former status text standing.
    if (DlFormatStatus(phase, bytes, rate, text))
        DnDialogSetText(this, DL_UPDATE_ID_STATUS, text);
    DlFormatFilesLeft(filesLeft, text);
    DnDialogSetText(this, DL_UPDATE_ID_FILES, text);
}

uint32_t LargeWindow::Step(uint32_t clientState, const FileCliProgress& progress) {
    switch (m_state) {
        case 0:
            AddLayout();
            m_dirty = true;
            m_state = 1;
            break;
        case 1:
            // Progress is updated before the failure test, so the status line can still show the
            // failed phase under the box.
            UpdateProgress(clientState, progress);
            if (clientState > FILECLI_STATE_DONE) {
                AddFailureOverlay(clientState);
                m_state = 2;
            }
            break;
        case 3:
            return 0;
        // State 2 does nothing but pump until the OK button sets state 3.
        default:
            break;
    }
    return DlPump(this, false);
}

// ---- The small install window ----

class InstallWindow : public DlUpdateWindow {
public:
    uint32_t Step(uint32_t clientState, const FileCliProgress& progress) override;
    bool ReadyToPatch() const override { return m_state == DL_INSTALL_DOWNLOADING; }
    void OnCommand(uint32_t id) override;

    void ShowConnecting();
    void ShowFolder();
    void ShowDownloading();
    void ShowConnectFailed();
    void ShowInstallFailed();
    void AddFailureBox(uint32_t text);
    // True once the animation has finished.
    bool Animate(bool connected);
    void SetBar(uint32_t value, bool redraw);

    // The caller's buffer, not a copy: the folder dialog and the preparation work on it directly,
    // so it must outlive the window and hold PATH_CHARS units.
    char16_t* m_folder = nullptr;
    // The value last sent to the bar; a screen that creates a new bar has to reset it, or SetBar
    // could skip a value the new bar never got.
    uint32_t m_lastBar = 0;
    uint32_t m_connectStart = 0;
    uint32_t m_shineStart = 0;
    bool m_connectStarted = false;
    bool m_shining = false;
};

void InstallWindow::ShowConnecting() {
    DnDialogClear(this);
    DlAddBannerAndStripes(this);
    DnDialogAdd(this,
                {DnText(0, {60, 298, 502, 326}, 0xFF464646, 0x100, ConstTxtEmbGet(TEXT_CONNECTING_DOTS)),
                 DnBar(DL_INSTALL_ID_BAR, {80, 330, 404, 334}, 0xFF464646)});
    // The start times are only cleared here; Animate takes them at its first call, so the creep
    // starts with the first drawn pass.
    m_lastBar = 0;
    m_connectStart = 0;
    m_shineStart = 0;
    m_connectStarted = false;
    m_shining = false;
    m_state = DL_INSTALL_CONNECTING;
}

void InstallWindow::ShowFolder() {
    DnDialogClear(this);
    DlAddBannerAndStripes(this);
    // One UTF-16 unit takes at most three bytes in UTF-8, and a surrogate pair four bytes for two
    // units, so three per unit is enough.
    char folder[PATH_CHARS * 3];
    char16_t shown[PATH_CHARS];
    // Only the display form is converted for the screen; m_folder keeps the path that is used.
    OsPathForDisplay(m_folder, shown, arrsize(shown));
    StrWideToUtf8(folder, shown, arrsize(folder));
    DnDialogAdd(
        this, {DnImage(0, {415, 292, 495, 356}, DnGetLogo()),
               DnText(0, {15, 206, 404, 228}, 0xFF464646, 0, ConstTxtEmbGet(TEXT_SELECT_FOLDER)),
               DnFill(0, {15, 230, 404, 254}, 0xFFD4D0C8),
               DnFrame(0, {15, 230, 404, 254}, 0xFF404040), DnImage(0, {22, 234, 38, 252}, DnGetFolderIcon()),
               DnText(0, {42, 234, 402, 252}, 0xFF000000, 0, folder),
               DnButton(DL_INSTALL_ID_OK, {417, 258, 496, 282}, 0xFFD4D0C8, 0xFF000000, DN_FLAG_DEFAULT,
                        ConstTxtEmbGet(TEXT_OK)),
               DnButton(DL_INSTALL_ID_CHANGE, {417, 230, 496, 254}, 0xFFD4D0C8, 0xFF000000, 0,
                        ConstTxtEmbGet(TEXT_CHANGE))});
    // Logged on entering the screen, not when the Change button redraws it with another folder.
    if (m_state != DL_INSTALL_CHOOSING)
        LogMsg(LOG_DEBUG, "Download: asking where to install (%s)", folder);
    m_state = DL_INSTALL_CHOOSING;
}

// Leaves m_state to the caller, since the same screen serves both DL_INSTALL_CHOSEN and
// DL_INSTALL_DOWNLOADING.
void InstallWindow::ShowDownloading() {
    DnDialogClear(this);
    DlAddBannerAndStripes(this);
    DnDialogAdd(this,
                {DnImage(0, {415, 292, 495, 356}, DnGetLogo()),
                 DnText(0, {60, 298, 502, 326}, 0xFF464646, 0x100, ConstTxtEmbGet(TEXT_DOWNLOADING_DOTS)),
                 DnBar(DL_INSTALL_ID_BAR, {80, 330, 404, 334}, 0xFF464646)});
    m_lastBar = 0;
}

// Adds to the current screen without clearing it. Its OK button is the way to DL_INSTALL_ENDED, so
// a caller must also set a state in which Step just pumps.
void InstallWindow::AddFailureBox(uint32_t text) {
    DnDialogAdd(this,
                {DnFill(0, {32, 158, 480, 294}, 0xF0804040), DnFrame(0, {32, 158, 480, 294}, 0xFF000000),
                 DnText(0, {36, 162, 458, 290}, 0xFFFFFFFF, 0x30, ConstTxtEmbGet(text)),
                 DnButton(DL_INSTALL_ID_FAILED_OK, {388, 258, 468, 282}, 0xFFD4D0C8, 0xFF000000, 0,
                          ConstTxtEmbGet(TEXT_OK))});
}

void InstallWindow::ShowConnectFailed() {
    DnDialogClear(this);
    DlAddBannerAndStripes(this);
    AddFailureBox(TEXT_CONNECT_FAILED);
    m_state = DL_INSTALL_CONNECT_FAILED;
}

// Reached from outside through DlShowInstallFailed, not from Step, when the installation itself
// fails.
void InstallWindow::ShowInstallFailed() {
    DnDialogClear(this);
    DlAddBannerAndStripes(this);
    DnDialogAdd(this, {DnImage(0, {415, 292, 495, 356}, DnGetLogo())});
    AddFailureBox(TEXT_INSTALL_FAILED);
    m_state = DL_INSTALL_FAILED;
}

// redraw forces a repaint even if the value is unchanged, which the shine needs: it moves while
// the bar stands at its maximum.
void InstallWindow::SetBar(uint32_t value, bool redraw) {
    if (value != m_lastBar) {
        m_lastBar = value;
        DnDialogSetValue(this, DL_INSTALL_ID_BAR, value);
        redraw = true;
    }
    if (redraw)
        m_dirty = true;
}

// The bar creeps until the client is connected and DL_SHINE_AFTER_MS has passed, so even an
// immediate connection shows the screen for that long. Then the bar jumps to its maximum and the
// shine runs for DL_SHINE_MS before true is returned.
bool InstallWindow::Animate(bool connected) {
    const uint32_t now = DlTick();
    if (!m_connectStarted) {
        m_connectStarted = true;
        m_connectStart = now;
    }
    if (connected && now - m_connectStart >= DL_SHINE_AFTER_MS) {
        // The logo and the shine are added once; later passes only move the shine, or controls
        // would pile up with each Step.
        if (!m_shining) {
            m_shining = true;
            m_shineStart = now;
            DnDialogAdd(this, {DnImage(0, {415, 292, 495, 356}, DnGetLogo()),
                               DnShine(DL_INSTALL_ID_SHINE, {415, 292, 495, 356}, 0xFFE0E0E0, 0xFF404040,
                                       0xFF6A6A6A)});
        }
        DnDialogSetValue(this, DL_INSTALL_ID_SHINE, (now - m_shineStart) / 2);
        SetBar(DN_BAR_MAX, true);
        return now - m_shineStart >= DL_SHINE_MS;
    }
    SetBar(DlCreepValue(now - m_connectStart), false);
    return false;
}

uint32_t InstallWindow::Step(uint32_t clientState, const FileCliProgress& progress) {
    // Falls through into the switch as DL_INSTALL_CONNECTING, so the first Step already animates.
    if (m_state == DL_INSTALL_NEW)
        ShowConnecting();
    switch (m_state) {
        case DL_INSTALL_CONNECTING: {
            if (clientState > FILECLI_STATE_DONE) {
                ShowConnectFailed();
                break;
            }
            const bool connected =
                clientState == FILECLI_STATE_CONNECTED || clientState == FILECLI_STATE_DONE;
            if (!Animate(connected))
                break;
            char16_t recorded[PATH_CHARS];
            // Only whether a path is recorded matters here; recorded itself is dropped, and
            // m_folder is what gets prepared next.
            if (InstallGetPath(PATH_CHARS, recorded)) {
                ShowDownloading();
                // The folder is prepared in the next Step, not here, so that this one can pump the
                // downloading screen first.
                m_state = DL_INSTALL_CHOSEN;
            } else {
                ShowFolder();
            }
            break;
        }
        case DL_INSTALL_CHOSEN:
            // Zero means the folder is ready. Any other result sends the player back to choose
            // again, and ReadyToPatch stays false until it succeeds.
            if (InFolderPrepare(PATH_CHARS, m_folder, nullptr) == 0) {
                ShowDownloading();
                m_state = DL_INSTALL_DOWNLOADING;
            } else {
                ShowFolder();
            }
            break;
        case DL_INSTALL_DOWNLOADING: {
            if (clientState > FILECLI_STATE_DONE) {
                ShowConnectFailed();
                break;
            }
            uint32_t key = 0, fraction = 0, phase = 0, bytes = 0, rate = 0, filesLeft = 0;
            ITrackGetDetail(clientState, progress, &key, nullptr, &fraction, &phase, &bytes, &rate,
                            &filesLeft);
            // The bar takes the fine fraction rather than the percentage, which would move it in a
            // hundred visible jumps.
            SetBar(fraction, false);
            break;
        }
        case DL_INSTALL_ENDED:
            return 0;
        default:
            break;
    }
    return DlPump(this, m_state == DL_INSTALL_CHOOSING);
}

void InstallWindow::OnCommand(uint32_t id) {
    switch (id) {
        case DL_INSTALL_ID_CHANGE:
            // Without a new selection the screen stays as it is.
            if (InFolderSelect(PATH_CHARS, m_folder))
                ShowFolder();
            break;
        case DL_INSTALL_ID_OK:
            ShowDownloading();
            m_state = DL_INSTALL_CHOSEN;
            break;
        case DL_INSTALL_ID_FAILED_OK:
            m_state = DL_INSTALL_ENDED;
            break;
        default:
            break;
    }
}

// ---- The installation question ----

class ChoiceDialog : public DnDialog {
public:
    void OnCommand(uint32_t id) override {
        // Button ids 1 to 3 become answers 0 to 2, and -1 means still open; other ids are ignored.
        if (id >= 1 && id <= 3)
            m_answer = int32_t(id) - 1;
    }
    int32_t m_answer = -1;
};

}  // namespace dlwindow

// Counterpart of ITrackBegin in the two creators: destroying the window turns archive flushing
// back on.
DlUpdateWindow::~DlUpdateWindow() {
    ITrackEnd();
}

// An exact fit stays large. On 1920 x 1080 at a scale of 1.5 the window needs 1920 x 1200: the
// width fits, the height does not, so it is halved.
bool DlLargeWindowHalved(uint32_t screenWidth, uint32_t screenHeight, float dpiScale) {
    const double width = std::ceil(double(dlwindow::LARGE_WIDTH) * dpiScale);
    const double height = std::ceil(double(dlwindow::LARGE_HEIGHT) * dpiScale);
    return width > double(screenWidth) || height > double(screenHeight);
}

DlUpdateWindow* DlCreateLargeWindow() {
    auto* window = new dlwindow::LargeWindow;
    uint32_t screenWidth = 0, screenHeight = 0;
    OsGetScreenSize(&screenWidth, &screenHeight);
    // Decided before the first Step, because the layout is built there with this setting.
    window->m_halved = DlLargeWindowHalved(screenWidth, screenHeight, OsGetDpiScale());
    const uint32_t shift = window->m_halved ? 1 : 0;
    window->m_width = dlwindow::LARGE_WIDTH >> shift;
    window->m_height = dlwindow::LARGE_HEIGHT >> shift;
    DnDialogInit(window, dlwindow::TITLE, window->m_width, window->m_height, true);
    ITrackBegin(0, 0);
    return window;
}

DlUpdateWindow* DlCreateInstallWindow(char16_t* installFolder) {
    auto* window = new dlwindow::InstallWindow;
    // Keeps the pointer, so the caller sees the folder the player picked in its own buffer.
    window->m_folder = installFolder;
    window->m_width = DL_DESIGN_WIDTH;
    window->m_height = DL_DESIGN_HEIGHT;
    DnDialogInit(window, dlwindow::TITLE, window->m_width, window->m_height, true);
    ITrackBegin(0, 0);
    return window;
}

// The cast is unchecked: window must come from DlCreateInstallWindow.
void DlShowInstallFailed(DlUpdateWindow* window) {
    static_cast<dlwindow::InstallWindow*>(window)->ShowInstallFailed();
}

bool DlFormatStatus(uint32_t phase, uint32_t bytes, uint32_t rate, char (&text)[DL_TEXT_CHARS]) {
    using namespace dlwindow;
    switch (phase) {
        case DOWNLOAD_PHASE_CONNECTING:
            StrCopyA(text, ConstTxtEmbGet(TEXT_CONNECTING), DL_TEXT_CHARS);
            return true;
        case DOWNLOAD_PHASE_DOWNLOADING: {
            const uint32_t kb = bytes / 1024;
            // Rounded to the nearest KB; 64 bits keep the added 512 from wrapping at the top of
            // the range.
            const uint32_t speed = uint32_t((uint64_t{rate} + 512) / 1024);
            // From 1000 KB on the text shows megabytes of 1000 KB with one decimal: 12345 KB gives
            // 12 and 3. The embedded texts must take these arguments in this order.
            if (kb < 1000)
                StrPrintfA(text, DL_TEXT_CHARS, ConstTxtEmbGet(TEXT_DOWNLOADING_KB), kb, speed);
            else
                StrPrintfA(text, DL_TEXT_CHARS, ConstTxtEmbGet(TEXT_DOWNLOADING_MB), kb / 1000,
                           (kb / 100) % 10, speed);
            return true;
        }
        case DOWNLOAD_PHASE_DECOMPRESSING:
            StrCopyA(text, ConstTxtEmbGet(TEXT_DECOMPRESSING), DL_TEXT_CHARS);
            return true;
        case DOWNLOAD_PHASE_LOADING:
            StrCopyA(text, ConstTxtEmbGet(TEXT_LOADING), DL_TEXT_CHARS);
            return true;
        case DOWNLOAD_PHASE_FAILED:
            StrCopyA(text, ConstTxtEmbGet(TEXT_DOWNLOAD_FAILED), DL_TEXT_CHARS);
            return true;
        default:
            // text is left untouched here, so the caller must not show it.
            return false;
    }
}

// UINT32_MAX is the tracker's mark for unknown and gives an empty text. Zero takes the plural
// form.
void DlFormatFilesLeft(uint32_t filesLeft, char (&text)[DL_TEXT_CHARS]) {
    if (filesLeft == UINT32_MAX)
        text[0] = 0;
    else
        StrPrintfA(text, DL_TEXT_CHARS,
                   ConstTxtEmbGet(filesLeft == 1 ? dlwindow::TEXT_FILE_LEFT : dlwindow::TEXT_FILES_LEFT),
                   filesLeft);
}

// Each step of the bar takes 1/1024 longer than the one before. The elapsed time is scaled in 64
// bits: in 32 bits it wraps after about 17 minutes of connecting and the bar falls back to 0.
uint32_t DlCreepValue(uint32_t elapsedMs) {
    uint32_t e = elapsedMs;
    uint32_t n = 0;
    if (uint64_t{e} * DN_BAR_MAX < 4000)
        return 0;
    // g is the time a whole bar would take at the current pace, so one step costs g / DN_BAR_MAX
    // ms. It grows 4000, 4003, 4006 and so on.
    uint32_t g = 4000;
    while (n < DN_BAR_MAX) {
        // Cannot go below zero: the loop goes on only while e * DN_BAR_MAX is at least g, so e
        // covers the step's cost.
        e -= g / DN_BAR_MAX;
        ++n;
        g += g / 1024;
        if (uint64_t{e} * DN_BAR_MAX / g == 0)
            break;
    }
    return n;
}

// Blocks until the player answers. Returns 0 to run or patch, 1 to reinstall, 2 to uninstall, or
// DOWNLOAD_INSTALL_CANCEL. uninstall removes the first option, and patch changes the wording of
// the question and of that option.
uint32_t DownloadAskInstallChoice(const char16_t* installedPath, bool uninstall, bool patch) {
    using namespace dlwindow;
    ChoiceDialog dlg;
    DnDialogInit(&dlg, TITLE, DL_DESIGN_WIDTH, DL_DESIGN_HEIGHT, true);
    char path[780];
    char16_t shown[PATH_CHARS];
    OsPathForDisplay(installedPath, shown, arrsize(shown));
    StrWideToUtf8(path, shown, arrsize(path));
    // A missing window is not reported when the program has already been asked to end.
    if (!dlg.m_windowOpen && !OsWindowIsEndRequested()) {
        // Nobody can answer: nothing is changed, and the player learns why the program ends.
        char text[1024];
        StrPrintfA(text, arrsize(text),
                   "%s\n%s\nThe question needs a display; the program ends without changes.",
                   ConstTxtEmbGet(TEXT_INSTALLED_AT), path);
        LogMsg(LOG_ERROR, "%s", text);
        char title[64];
        StrWideToUtf8(title, TITLE, arrsize(title));
        OsWindowReportWithoutWindow(title, text);
    }
    // Without the first option the question moves down into its rectangle, so no gap is left above
    // the other two.
    const DnRect prompt = uninstall ? DnRect{54, 264, 502, 288} : DnRect{54, 240, 502, 264};
    DlAddBannerAndStripes(&dlg);
    DnDialogAdd(&dlg,
                {DnFill(0, {54, 204, 466, 228}, 0xFF949088), DnFrame(0, {54, 204, 466, 228}, 0xFF404040),
                 DnImage(0, {61, 208, 77, 224}, DnGetFolderIcon()),
                 DnText(0, {81, 208, 464, 226}, 0xFF000000, 0, path),
                 DnText(0, {54, 180, 502, 204}, 0xFF464646, 0x80, ConstTxtEmbGet(TEXT_INSTALLED_AT)),
                 DnText(0, prompt, patch ? 0xFFCF0000 : 0xFF464646, 0x80,
                        ConstTxtEmbGet(patch ? TEXT_CAFE_SETUP : TEXT_WHAT_TO_DO)),
                 uninstall ? nullptr
                           : DnOptionButton(1, {54, 264, 502, 288}, 0xFF464646, 0xFFE0E0E0, 0x80, 0,
                                            ConstTxtEmbGet(patch ? TEXT_PATCH : TEXT_RUN)),
                 DnOptionButton(2, {54, 288, 502, 312}, 0xFF464646, 0xFFE0E0E0, 0x80, 0,
                                ConstTxtEmbGet(TEXT_REINSTALL)),
                 DnOptionButton(3, {54, 312, 502, 336}, 0xFF464646, 0xFFE0E0E0, 0x80, 0,
                                ConstTxtEmbGet(TEXT_UNINSTALL))});
    while (dlg.m_answer < 0) {
        if (!DlPump(&dlg, true)) {
            // A false from DlPump wins over an answer given in the same pass, so a window being
            // closed cancels.
            dlg.m_answer = DOWNLOAD_INSTALL_CANCEL;
            break;
        }
    }
    DnDialogClose(&dlg);
    return uint32_t(dlg.m_answer);
}
