// The start-up download's update windows (the large one of an ordinary start, the small one of an
// install that also asks for the folder) and the installation question, as the module and its
// tests see them.
#pragma once

#include "Game/Download/DnDialog.h"
#include "Net/FileCli/FileCli.h"

#include <cstdint>

constexpr uint32_t DL_TEXT_CHARS = 64;
constexpr uint32_t DL_TEXT_PACE_MS = 200;
constexpr uint32_t DL_SHINE_AFTER_MS = 750;
constexpr uint32_t DL_SHINE_MS = 500;

// Large window control ids.
constexpr uint32_t DL_UPDATE_ID_BAR = 2;
constexpr uint32_t DL_UPDATE_ID_STATUS = 3;
constexpr uint32_t DL_UPDATE_ID_FILES = 4;
constexpr uint32_t DL_UPDATE_ID_FAILED_OK = 6;
// Small window control ids.
constexpr uint32_t DL_INSTALL_ID_CHANGE = 2;
constexpr uint32_t DL_INSTALL_ID_OK = 3;
constexpr uint32_t DL_INSTALL_ID_FAILED_OK = 4;
constexpr uint32_t DL_INSTALL_ID_BAR = 5;
constexpr uint32_t DL_INSTALL_ID_SHINE = 1;

// Small window states.
enum : uint32_t {
    DL_INSTALL_NEW,
    DL_INSTALL_CONNECTING,
    DL_INSTALL_CHOOSING,
    DL_INSTALL_CHOSEN,
    DL_INSTALL_DOWNLOADING,
    DL_INSTALL_CONNECT_FAILED,
    DL_INSTALL_FAILED,
    DL_INSTALL_ENDED,
};

// What both update windows add to the dialog: a step per poll and whether the executable may be
// written now. Deleting a window ends the tracking run its creation began.
class DlUpdateWindow : public DnDialog {
public:
    ~DlUpdateWindow() override;
    // Nonzero to go on; 0 once the player ended the window.
    virtual uint32_t Step(uint32_t clientState, const FileCliProgress& progress) = 0;
    virtual bool ReadyToPatch() const = 0;

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_state = 0;
};

// The window's design size (and the halving) is decided from the screen and the DPI scale now.
DlUpdateWindow* DlCreateLargeWindow();
// installFolder (260 characters) stays the caller's; the folder screen shows and changes it.
DlUpdateWindow* DlCreateInstallWindow(char16_t* installFolder);
// The small window's "Unable To Install" screen.
void DlShowInstallFailed(DlUpdateWindow* window);

// True when 1280 x 800 at the DPI scale does not fit the screen.
bool DlLargeWindowHalved(uint32_t screenWidth, uint32_t screenHeight, float dpiScale);
// The large window's status text for a phase (unchanged: false) and its files-left text.
bool DlFormatStatus(uint32_t phase, uint32_t bytes, uint32_t rate, char (&text)[DL_TEXT_CHARS]);
void DlFormatFilesLeft(uint32_t filesLeft, char (&text)[DL_TEXT_CHARS]);
// The bar of the small window while it connects: creeps towards full as elapsedMs grows.
uint32_t DlCreepValue(uint32_t elapsedMs);
