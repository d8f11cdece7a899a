// The download's archive open, its disc install and their dialogs, as the module and its tests
// see them.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Game/Download/DnDialog.h"

#include <cstdint>

constexpr uint32_t DL_DESIGN_WIDTH = 512;
constexpr uint32_t DL_DESIGN_HEIGHT = 360;
constexpr uint32_t DL_OPEN_TRIES = 10;
constexpr uint32_t DL_OPEN_RETRY_MS = 500;
constexpr uint32_t DL_REDRAW_MS = 500;
constexpr uint32_t DL_MESSAGE_CHARS = 520;

// Control ids of the dialogs.
constexpr uint32_t DL_ID_OK = 1;
constexpr uint32_t DL_ID_REPAIR_BAR = 1;
constexpr uint32_t DL_ID_INSTALL_BAR = 2;

// Embedded texts.
constexpr uint32_t DL_TEXT_REPAIRING = 7;
constexpr uint32_t DL_TEXT_UNABLE_TO_CONNECT = 8;
constexpr uint32_t DL_TEXT_OPEN_FAILED = 10;
constexpr uint32_t DL_TEXT_ALREADY_RUNNING = 11;
constexpr uint32_t DL_TEXT_OK = 13;
constexpr uint32_t DL_TEXT_INSTALLING = 24;
constexpr uint32_t DL_TEXT_INSERT_DISC = 25;
constexpr uint32_t DL_TEXT_VIRUS_SCANNER = 26;

// The dialogs' layouts, added to a dialog of the design size.
void DlAddRepairLayout(DnDialog* dlg);
void DlAddInstallLayout(DnDialog* dlg);
void DlAddPromptLayout(DnDialog* dlg, uint32_t disc);
void DlAddErrorLayout(DnDialog* dlg, const char* message);

// What tests replace: null members keep the program's own behaviour.
struct DownloadTestHooks {
    void (*sleep)(uint32_t ms);
    // One pump of the dialog windows without waiting; 0 when the window is gone.
    uint32_t (*pump)(DnDialog* dlg);
    uint32_t (*tick)();
    const char16_t* programDir;     // ends with a separator
    const char16_t* installSource;  // the installation source folder, "" for none
    void (*setChapter)(uint32_t chapter);
};
void DownloadSetTestHooks(const DownloadTestHooks* hooks);
// Records why the start-up ends the program (the first kind holds; NONE clears it).
void DlSetFailure(uint32_t kind);
// True once the disk has refused a write of the data archive (a full disk): nothing more can be
// stored. DlArchiveTellRefusal then tells the player as an archive that cannot be opened is told,
// once, and makes the start-up's failure the archive's.
bool DlArchiveWriteRefused();
void DlArchiveTellRefusal();
// The hooks' operations (the program's own where no hook is set).
void DlSleep(uint32_t ms);
uint32_t DlPump(DnDialog* dlg, bool wait);
// True, with an error line and the text on the standard error, when the dialog's window did not
// open although a display is named (and no test pumps it).
bool DlReportMissingWindow(const DnDialog* dlg);
uint32_t DlTick();
// The program's own file (in the hooks' program folder when one is set).
void DlGetProgramFile(char16_t* dst, uint32_t chars);
// The striped ground and the banner of the 512 x 360 dialogs.
void DlAddBannerAndStripes(DnDialog* dlg);

// The disc install's dialog and copy state, and its copy progress step.
class DlInstallDialog : public DnDialog {
public:
    void OnCommand(uint32_t id) override {
        if (id == DL_ID_OK)
            m_ok = true;
    }
    void OnDeviceArrival() override { m_arrived = true; }
    bool m_ok = false;
    bool m_arrived = false;
    uint32_t m_lastDraw = 0;
    uint64_t m_sectionStart = 0;
    uint64_t m_sectionBytes = 0;
    uint64_t m_seriesBytes = 0;
};
uint32_t DlCopyProgress(void* param, uint32_t doneLow, uint32_t doneHigh, uint32_t totalLow,
                        uint32_t totalHigh);
// The percentage a disc copy shows, limited to 0..100.
uint32_t DlInstallPercent(uint64_t sectionStart, uint64_t sectionBytes, uint64_t seriesBytes, uint64_t done,
                          uint64_t total);
// The main archive's repair progress.
void DlRepairProgress(uint32_t done, uint32_t total);
DnDialog* DlGetRepairDialog();
