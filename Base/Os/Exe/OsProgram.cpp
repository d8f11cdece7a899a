/*
 * Holds the program folder and switches the precision bits of the x87 control word. The folder is
 * settled once, by the first OsSetProgramFolder with a path or else by the first
 * OsGetProgramFolder, which falls back to the program's directory.
 */
#include "Base/Os/Exe/ExeMain.h"

#include "Base/Os/OsPath.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"

#include <atomic>

namespace {
char16_t s_programFolder[MAX_PATH];
std::atomic<bool> s_programFolderSet{false};
}  // namespace

void OsSetProgramFolder(const char16_t* path) {
    // A null path returns before the exchange and so does not use up the one chance to set the
    // folder.
    if (!path || s_programFolderSet.exchange(true))
        return;
    char16_t folder[MAX_PATH];
    // A path that cannot be converted is taken as it stands.
    if (!PathFromString(folder, path, MAX_PATH))
        StrCopy(folder, path, MAX_PATH);
    // With a final separator, as the program's own directory has one.
    PathCombine(s_programFolder, folder, u"", MAX_PATH);
    PathCreateDirectory(s_programFolder, PATH_CREATE_PARENTS);
}

void OsGetProgramFolder(uint32_t chars, char16_t* dst) {
    if (!s_programFolderSet.load()) {
        char16_t dir[MAX_PATH];
        PathGetProgramDir(dir, MAX_PATH);
        PathCombine(s_programFolder, dir, u"", MAX_PATH);
        s_programFolderSet.store(true);
        PathCreateDirectory(s_programFolder, PATH_CREATE_PARENTS);
    }
    StrCopy(dst, s_programFolder, chars);
}

uint32_t OsGetFpuPrecision() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word & OS_FPU_PRECISION_MASK;
}

// Returns the previous bits, so a caller can restore them with a second call. Other control bits
// are kept.
uint32_t OsSetFpuPrecision(uint32_t bits) {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    const uint32_t previous = word & OS_FPU_PRECISION_MASK;
    bits &= OS_FPU_PRECISION_MASK;
    if (bits != previous) {
        word = uint16_t((word & ~OS_FPU_PRECISION_MASK) | bits);
        __asm__ volatile("fldcw %0" : : "m"(word));
    }
    return previous;
}

void OsStartMediaCenter() {}
