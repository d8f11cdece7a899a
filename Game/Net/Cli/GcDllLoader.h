// Run-time libraries and the files that travel inside the data archive. On this system the
// OpenGL ES and OpenAL libraries come from the system by their sonames; the extraction step
// remains for the archive's files: it writes a file beside the executable (leaving an identical
// one untouched) or, when that folder cannot be written, into a private folder of this account
// (mode 0700) under a "VhA" name that the next extraction clears away. A library extracted this
// way is loaded only after its bytes on disk are checked against the archive's.
#pragma once

#include <cstdint>

// Archive file ids.
constexpr uint32_t GC_FILE_STEAM_API = 381477;
constexpr uint32_t GC_FILE_EGL = 381654;
constexpr uint32_t GC_FILE_GLES = 381655;
constexpr uint32_t GC_FILE_LICENCES = 382146;
constexpr uint32_t GC_FILE_OPENAL = 382147;

// Reads an archive file into a MemAlloc'd block; false when the archive lacks it.
using GcDllArchiveProc = bool (*)(uint32_t fileId, uint8_t** data, uint32_t* bytes);

// Where files go and what is read; every field null keeps the default (the archive reader reads
// the mounted data archives through the file API; the folders are the executable's and the
// system's temporary one; machine-wide writing is what the installation layer allows).
struct GcDllConfig {
    GcDllArchiveProc archive;
    const char16_t* programDir;
    const char16_t* tempDir;
    bool (*mayWriteMachineWide)();
    // Sonames of the system libraries.
    const char* egl;
    const char* gles;
    const char* openAl;
};
void GcDllSetConfig(const GcDllConfig& config);

// The private folder that takes files the program folder refused.
void GcDllGetPrivateDir(char16_t* dst, uint32_t dstChars);

// 1 with the written (or already current) file's path; 0 on failure. failure is set only when
// the program folder refuses access and the program may not write machine-wide.
bool GcDllExtract(uint32_t fileId, const char16_t* fileName, char16_t* outPath, uint32_t outChars,
                  bool* failure);
// Extracts a library and loads it, after checking its bytes; null on failure.
void* GcDllExtractAndLoad(uint32_t fileId, const char16_t* fileName, bool* failure);
void GcDllUnload(void* module);

// The OpenGL ES pair, both or neither.
bool GcLoadGles(bool* failure);
bool GcLoadOpenAl(bool* failure);
void GcUnloadGles();
void GcUnloadOpenAl();
bool GcGlesLoaded();
bool GcOpenAlLoaded();

// Keeps THIRD-PARTY-LICENSES.md beside the executable equal to the archive's; failures ignored.
void GcWriteLicenceFile();
