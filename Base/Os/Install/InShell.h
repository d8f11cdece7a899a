// Starting other programs for the installer: the shell's "open" and "runas" verbs, the
// program search along PATH and the run that captures a helper's answer.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

constexpr uint32_t SEE_MASK_NOCLOSEPROCESS = 0x40;
constexpr int32_t SW_HIDE = 0;
constexpr int32_t SW_SHOWNORMAL = 1;

struct InShellExecuteInfo {
    uint32_t mask = 0;
    // "open": an executable file runs itself, any other file opens through xdg-open; "runas": the
    // file runs through pkexec with the rights of the administrator.
    const char16_t* verb = nullptr;
    const char16_t* file = nullptr;
    const char16_t* parameters = nullptr;  // a command line, split as the Windows grammar splits it
    const char16_t* directory = nullptr;   // the working folder, or the caller's
    int32_t show = SW_SHOWNORMAL;          // the started program decides; nothing to show here
    int32_t process = 0;                   // out: its process id, with SEE_MASK_NOCLOSEPROCESS
};
// True when the program was started; false with a log line.
bool InShellExecute(InShellExecuteInfo* cmd);

// Splits command-line text into MemAlloc'd arguments as the Windows rules do: blanks and tabs
// between arguments, double quotes around blanks, backslashes literal unless they precede a
// quote (2n backslashes and a quote: n backslashes and a quoting quote; 2n + 1: n and a quote).
void InSplitCommandLine(const char16_t* text, TArray<char*>* args);
void InFreeArguments(TArray<char*>* args);

// The native path of an executable named name along $PATH; false when there is none.
bool InFindProgram(const char* name, char* dst, uint32_t bytes);

// Runs a program (args[0] a native path, null-terminated list) and keeps what it writes to its
// standard output. Returns its exit code, or -1 when it could not run or did not exit.
int32_t InRunForOutput(const char* const* args, TArray<char>* output);
