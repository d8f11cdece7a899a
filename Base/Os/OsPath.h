// The operating-system side of paths: full paths, the program's and the user's folders, directory
// creation and removal, file search and relative paths.
//
// The program keeps every path in the Windows grammar (UTF-16, '\' as separator with '/' accepted
// on input, "X:" drives, "\\server\share" network prefixes, at most MAX_PATH characters), so the
// same rules hold on every system. Paths become native only at the system call: '\' turns into
// '/', a drive letter names the one root, and the text is UTF-8; "/home/user" reads back as
// "\home\user".
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Path.h"

#include <cstdint>

// Both separators count in paths: Windows paths use backslashes, the system the slash.
inline bool OsPathIsSlash(char16_t ch) {
    return ch == u'\\' || ch == u'/';
}

// Between the program's paths and the system's. False when the result does not fit.
bool OsPathToNative(const char16_t* path, char* dst, uint32_t bytes);
bool OsPathFromNative(const char* native, char16_t* dst, uint32_t chars);
// A path as the player reads it in windows and messages: the system's form ("/home/..."), still
// wide. Stored records keep the program's form; only what is shown goes through here.
void OsPathForDisplay(const char16_t* path, char16_t* dst, uint32_t chars);

// The full path: relative paths resolved against the current directory, "." and ".." folded,
// slashes made single backslashes (a final one kept). dst may be src. False, with dst empty, when
// the result is empty or does not fit.
bool PathFromString(char16_t* dst, const char16_t* src, uint32_t dstChars);
// The same with baseDir standing for the current directory.
bool PathFromStringRelative(char16_t* dst, const char16_t* path, uint32_t dstChars, const char16_t* baseDir);
// The full path of a loaded library's file (a handle from dlopen), or of the program for null.
// Returns its characters; 0 with dst empty on failure.
uint32_t PathFromModule(void* module, char16_t* dst, uint32_t dstChars);
// The user's documents folder, created when missing; dstChars at least MAX_PATH.
uint32_t GetPersonalDir(char16_t* dst, uint32_t dstChars);
// The temporary folder with a final backslash; "C:\temp\" when it cannot be told.
void PathGetTempDir(char16_t* dst, uint32_t dstChars);
bool PathSetCurrentToProgramDir();

// Just after the last '\', '/' or ':' (a network path's server name is passed over first).
const char16_t* PathFindFileName(const char16_t* path);
// The last '.' of the file name, or its terminator.
const char16_t* PathFindExtension(const char16_t* path);
// True when empty, or starting with neither a slash nor a drive.
bool PathIsRelative(const char16_t* path);

// Attribute of PathMakeRelative's paths: the path names a directory (otherwise its directory is
// used).
constexpr uint32_t PATH_ATTR_DIRECTORY = 2;
// The relative path from one path to another: "." or one ".." per level of from below the common
// part, then the rest of to. False when the two share no leading component (a root or drive).
bool PathMakeRelative(char16_t* dst, uint32_t fromAttrs, const char16_t* from, uint32_t toAttrs,
                      const char16_t* to, uint32_t dstChars);

// PathCreateDirectory flags and results.
constexpr uint32_t PATH_CREATE_PARENTS = 1;         // create every missing level
constexpr uint32_t PATH_CREATE_EXISTING_ERROR = 2;  // an existing directory is an error
constexpr uint32_t PATH_CREATE_SYSTEM_ERRORS = 4;   // return Win32-style errors instead
constexpr uint32_t PATH_NAMES_FILE = 8;             // the path names a file: use its folder
constexpr uint32_t PATH_CREATE_OK = 0;
constexpr uint32_t PATH_CREATE_FAILED = 1;
constexpr uint32_t PATH_CREATE_ACCESS_DENIED = 2;
constexpr uint32_t PATH_CREATE_FILE_EXISTS = 3;
constexpr uint32_t PATH_CREATE_DIR_EXISTS = 4;
uint32_t PathCreateDirectory(const char16_t* path, uint32_t flags);
// Removes the directory (not a link to one); with PATH_CREATE_PARENTS each parent in turn while
// removal succeeds.
void PathRemoveDirectory(const char16_t* path, uint32_t flags);
bool PathFileExists(const char16_t* path);
bool PathDeleteFile(const char16_t* path);

// PathFindFiles: kinds of an entry, and the flags that choose them.
constexpr uint32_t PATH_FIND_FILES = 1;
constexpr uint32_t PATH_FIND_DIRECTORIES = 2;
constexpr uint32_t PATH_FIND_HIDDEN = 4;  // names starting with '.'
constexpr uint32_t PATH_FIND_SYSTEM = 8;
constexpr uint32_t PATH_FIND_RECURSE = 16;

struct OsFindEntry {
    uint32_t flags;
    uint64_t size;
    uint64_t writeTime;  // FILETIME
    char16_t path[MAX_PATH];
};
// Appends the matches of a wildcard pattern ('*', '?'; "*.*" matches every name).
void PathFindFiles(TArray<OsFindEntry>* entries, const char16_t* pattern, uint32_t flags);

// Wildcard match of a name, as PathFindFiles applies it.
bool PathMatchPattern(const char16_t* name, const char16_t* pattern);

// The running program's own file, in the program's path form (empty, logged, when the system
// cannot say).
void PathGetProgramFile(char16_t* dst, uint32_t dstChars);

// An environment variable of the process as text; false (dst empty) when it is not set.
bool PathGetEnvironment(const char* name, char16_t* dst, uint32_t dstChars);
