// The program's own installer: its string table, the registry records of an installation, where
// the installation and the player's data live, whether the program may install for every account
// or must ask for more rights, and the uninstall.
//
// On this platform the records live in the registry hives (Base/Os/Reg.h): HKEY_LOCAL_MACHINE for
// an installation for every account, HKEY_CURRENT_USER for one user's. "Administrator" means able
// to change the machine's hive, as root is; the rights are asked for by starting the program again
// through pkexec. Shortcuts are freedesktop desktop entries (see InAction.h).
#pragma once

#include "Base/Os/Exe/OsWindow.h"
#include "Base/Rtl/Str.h"

#include <cstdint>

// The installer's texts of the current language, narrow (UTF-8).
enum InstallString : uint32_t {
    INSTALL_STR_GAME_NAME,  // also the name of the program's folder and shortcuts
    INSTALL_STR_LOCATION,
    INSTALL_STR_FOLDERS,
    INSTALL_STR_SELECT_FOLDER,
    INSTALL_STR_INVALID_FOLDER,
    INSTALL_STR_CREATE_FAILED,
    INSTALL_STR_OK,
    INSTALL_STR_CANCEL,
    INSTALL_STR_PROGRAM_FILES,
    INSTALL_STR_WEB_SITE,
    INSTALL_STR_SUPPORT_SITE,
    INSTALL_STR_WEB_ADDRESS,
    INSTALL_STR_SUPPORT_ADDRESS,
    INSTALL_STR_NO_SPACE,  // format: required MB, available MB
    INSTALL_STR_UNINSTALLED,
    INSTALL_STRINGS
};
// The English texts, for a start-up without a language of its own.
extern const char* const INSTALL_STRINGS_ENGLISH[INSTALL_STRINGS];

// Where a value of the installation was found.
enum InstallLocation : uint32_t {
    INSTALL_LOCATION_NONE = 0,
    INSTALL_LOCATION_MACHINE = 1,  // HKEY_LOCAL_MACHINE
    INSTALL_LOCATION_USER = 2,     // HKEY_CURRENT_USER
};

// Once, before any other call here: keeps the strings (which must outlive the program's use of
// them) and the game instance GUID, and names the registry folder after the product.
void InstallInit(const char* const* strings, const Guid& gameInstance);
// Forgets what InstallInit kept, so that it may run again.
void InstallDestroy();

const char* InstallStringGet(uint32_t index);
void InstallStringGetWide(uint32_t index, uint32_t chars, char16_t* out);
const char16_t* IInStrGetLocalizedGameName();
const Guid& InstallGetGameInstance();
// "Software\Halvane\" and the product name.
const char16_t* InstallGetRegistryFolder();

// A string value of the installation's registry folder: the current user's first, then the
// machine's. Returns where it was found (out empty with INSTALL_LOCATION_NONE).
InstallLocation InstallReadValue(const char16_t* name, uint32_t chars, char16_t* out);
// The recorded program path made full; false with out empty when none is recorded.
bool InstallGetPath(uint32_t chars, char16_t* out);
void InstallGetCdPath(char16_t* out, uint32_t chars);
// The recorded territory; 0 when a registry folder exists without one, -1 without any folder.
int32_t InstallGetTerritory();
// Written where the program path is recorded; nothing without a recorded path.
void InstallSetTerritory(uint32_t territory);
// Marks a chapter ("Chapter <n>" = "1") as installed, where the program path is recorded.
void InstallSetChapter(uint32_t chapter);
// The player's data folder: the game name below the user's data folder ($XDG_DATA_HOME). Returns
// its characters (0, out empty, when it cannot be told).
uint32_t InstallGetUserDataPath(char16_t* out, uint32_t chars);

// 1 when the program may change the machine's records. Otherwise 0, and the program asks at its
// end to be started again with the rights (InstallRelaunchElevated) when pkexec exists; without
// it the player is told that the folder cannot be made.
int InstallIsAdmin();
// At the program's end, when InstallIsAdmin asked for it: starts the program again with the same
// arguments through pkexec.
void InstallRelaunchElevated();
// Undoes the recorded installation, removes its registry folder and tells the player. True when
// every step succeeded; the player is told when it did not.
bool InstallUninstall();

// The media centre does not exist here: there is no picture, null with *bytes 0.
const void* InstallGetMediaCenterImage(uint32_t* bytes);

// A dialog whose texts come from the string table; control id 0 is the dialog itself.
class IInDialog {
public:
    virtual ~IInDialog() = default;
    virtual void SetControlText(uint32_t controlId, const char* text) = 0;
};
void InstallSetDialogTexts(IInDialog* dialog, uint32_t count, const uint8_t* controlIds,
                           const uint8_t* stringIds);

// Message boxes of the installer, replaceable for tests. The default shows the box when a display
// exists and writes the text to the standard error otherwise.
constexpr uint32_t MB_OK = 0x00;
constexpr uint32_t MB_ICONERROR = 0x10;
using InMessageBoxProc = void (*)(HOsWnd owner, const char* text, const char* caption, uint32_t flags);
void InSetMessageBoxProc(InMessageBoxProc proc);  // null restores the default
void InMessageBox(HOsWnd owner, const char* text, const char* caption, uint32_t flags);

// The file the installer treats as the running program (the installer's source, the file that
// must not be overwritten, the setup name test); null restores the real one.
void InstallSetProgramFile(const char16_t* path);
void InstallGetProgramFile(char16_t* dst, uint32_t chars);
