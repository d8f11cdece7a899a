// The program's entry and the helpers beside it: the program's data folder and the x87
// precision that the graphics back ends keep across calls into foreign code.
#pragma once

#include <cstdint>

// The application's three steps. The entry runs them in this order on the main thread.
struct ExeMainProcs {
    void (*initialize)();  // set-up
    void (*run)();         // waits for the quit event while the workers run
    void (*destroy)();     // shut-down
};
// The body of main(): with the crash-dialog switch only the report dialog runs; otherwise the
// crash reporter is installed and the three steps run. Returns the process's exit code.
int ExeMain(int argc, char** argv, const ExeMainProcs& procs);
// The code ExeMain returns once the steps have run; the first non-zero one set holds, so a later,
// more general failure does not hide the first cause.
void ExeSetExitCode(int code);
int ExeGetExitCode();

// The first call wins; the folder is created with its parents.
void OsSetProgramFolder(const char16_t* path);
// The folder set above; when none was, the program's own directory (ending in a separator)
// becomes the folder. The crash log and minidump live there.
void OsGetProgramFolder(uint32_t chars, char16_t* dst);

// x87 precision control (bits 8-9 of the control word).
constexpr uint32_t OS_FPU_PRECISION_MASK = 0x300;
uint32_t OsGetFpuPrecision();
// Sets the bits when they differ; returns the previous ones.
uint32_t OsSetFpuPrecision(uint32_t bits);

// The media centre shell does not exist on this platform: nothing to start.
void OsStartMediaCenter();
