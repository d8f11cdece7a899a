// The installation folder: the folder proposed before the program installs itself, the player's
// choice of another, and the check that a folder can be made, written and holds the game.
//
// The choice goes through zenity's folder dialog when a display and zenity exist; otherwise the
// player types the folder on the terminal.
#pragma once

#include "Base/Os/Exe/OsWindow.h"

#include <cstdint>

// Free space the installation needs, in MB of 1,000,000 bytes.
constexpr uint32_t IN_FOLDER_REQUIRED_MB = 3600;
// The file made and deleted at once to prove that a folder is writable.
constexpr const char16_t* IN_FOLDER_TEST_FILE = u"_temp$.dat";

// The proposed folder: the recorded installation's, the running program's own unless it is the
// set-up program, else the first writable of the program files and documents folders (or the
// "ProgramFilesDir" value) joined with the game name, else "C:\" and the game name.
void InFolderGetDefault(uint32_t chars, char16_t* directory);
// 1 when the player chose a folder (in directory); 0 when they cancelled.
int InFolderSelect(uint32_t chars, char16_t* directory);
// 1 when the folder can be used (directory then holds it full); else 0 after telling the player.
int InFolderValidate(HOsWnd owner, uint32_t chars, char16_t* directory);
// Makes the folder and proves it writable: 0, or a Win32-style error (3 for an empty name). The
// full path goes to directory and, when given, to fullPath (chars characters).
uint32_t InFolderPrepare(uint32_t chars, char16_t* directory, char16_t* fullPath);
// 1 when folder joined with the game name (left in directory) can be prepared; what the test made
// is removed again.
int InFolderTryCandidate(uint32_t chars, char16_t* directory);

// Tests: the free bytes of the volume that holds a path (null: the system's answer), and the
// terminal the typed choice reads and writes (-1: standard input and output).
using InFolderFreeSpaceProc = uint64_t (*)(const char16_t* path);
void InFolderSetFreeSpaceProc(InFolderFreeSpaceProc proc);
void InFolderSetTerminal(int inputFd, int outputFd);
