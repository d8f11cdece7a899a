// Path helpers over wide paths in the Windows grammar, which the program keeps inside: '\' as the
// separator ('/' accepted on input), "X:" drives and network prefixes ("\\server\share"). The
// platform layer turns them into the host's paths at the system boundary.
#pragma once

#include <cstdint>

constexpr uint32_t MAX_PATH = 260;
constexpr uint32_t PATH_PART_CHARS = 256;  // each part PathSplit gives, terminator included

// Splits a path into drive ("X:" or "\\server\share", else empty), directory (up to and including
// the last slash), file name (up to the last dot after it) and extension (from that dot). Any
// output may be null; each holds at most PATH_PART_CHARS characters.
void PathSplit(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* fname, char16_t* ext);
// Joins the non-null parts: the drive (which may not end in a slash), the directory with a '\'
// added when it lacks one, the file name without a leading slash, the extension with a '.' added
// when it lacks one; '/' becomes '\'. path may be none of the parts.
void PathMake(char16_t* path, uint32_t dstChars, const char16_t* drive, const char16_t* dir,
              const char16_t* fname, const char16_t* ext);

// dir, a '\' when dir does not end with a slash, then name without a leading slash. dst may be
// dir or name.
void PathCombine(char16_t* dst, const char16_t* dir, const char16_t* name, uint32_t dstChars);
// The program's executable, and its directory ending with '\'. Empty when it cannot be found.
void PathGetProgramDir(char16_t* dst, uint32_t dstChars);
void PathGetDirectory(char16_t* dst, const char16_t* src, uint32_t dstChars);
void PathGetFileName(char16_t* dst, const char16_t* src, uint32_t dstChars);
void PathRemoveExtension(char16_t* dst, const char16_t* src, uint32_t dstChars);
// ext includes its dot. dst may be src but not ext.
void PathSetExtension(char16_t* dst, const char16_t* src, const char16_t* ext, uint32_t dstChars);
// src unchanged when it has an extension, else src followed by ext.
void PathSetDefaultExtension(char16_t* dst, const char16_t* src, const char16_t* ext, uint32_t dstChars);
