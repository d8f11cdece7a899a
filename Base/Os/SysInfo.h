// System information: the 180-byte record that the crash log and the game server's hello messages
// carry (processor, operating system, memory, graphics adapter, sound device), the processor's
// identification, and version records of system files.
#pragma once

#include <cstdint>

constexpr uint8_t OS_SYSTEM_INFO_VERSION = 3;
constexpr uint32_t OS_SYSTEM_INFO_BYTES = 180;

// Processor feature bits.
constexpr uint16_t OS_CPU_3DNOW = 0x0001;  // only on "AuthenticAMD"
constexpr uint16_t OS_CPU_CMOV = 0x0002;
constexpr uint16_t OS_CPU_EST = 0x0004;
constexpr uint16_t OS_CPU_HTT = 0x0008;
constexpr uint16_t OS_CPU_MMX = 0x0010;
constexpr uint16_t OS_CPU_PSN = 0x0020;
constexpr uint16_t OS_CPU_SSE = 0x0040;
constexpr uint16_t OS_CPU_SSE2 = 0x0080;
constexpr uint16_t OS_CPU_SSE3 = 0x0100;
constexpr uint16_t OS_CPU_TSC = 0x0200;

// The fields of the record; OsSystemInfoToBytes lays them out.
struct OsSystemInfo {
    uint8_t version;
    uint16_t size;
    uint16_t processors;
    uint16_t cpuFeatures;
    uint16_t cpuMhz;        // 0 without a time-stamp counter
    uint16_t cpuSignature;  // stepping bits 0-3, model 4-7, family 8-11
    char cpuVendor[12];     // not terminated
    uint8_t osMajor;
    uint8_t osMinor;
    uint32_t osBuild;
    uint32_t memoryMb;
    uint16_t directXLevel;
    uint32_t graphicsValue2;
    uint32_t graphicsValue1;
    uint32_t videoMemoryMb;
    char graphicsDescription[64];
    char graphicsText[20];  // terminated
    char soundText1[24];    // terminated
    char soundText2[16];    // terminated
    uint32_t soundValues;   // (b << 16) | (a << 4) | c
};

// Takes at least 100 ms when the processor has a time-stamp counter (its clock is measured).
void OsGetSystemInfo(OsSystemInfo* info);
// Little-endian, at the record's fixed offsets.
void OsSystemInfoToBytes(const OsSystemInfo& info, uint8_t (&bytes)[OS_SYSTEM_INFO_BYTES]);

void OsGetCpuInfo(uint16_t* features, char (&vendor)[12], uint16_t* signature);

// What the graphics back end hands in about its adapter.
struct OsGraphicsInfo {
    uint32_t value1;
    uint32_t value2;
    uint32_t videoMemoryMb;
    char description[64];
    char text[16];
};
void OsSetGraphicsInfo(const OsGraphicsInfo& info);
void OsSetSoundInfo(const char* text24, const char* text16, uint32_t a, uint32_t b, uint32_t c);

// File versions: {most significant, least significant} words, major.minor and build.revision.
struct OsFileVersion {
    uint32_t ms;
    uint32_t ls;
};
// {0, 0} when the file carries no version.
void OsGetFileVersion(const char* fileName, OsFileVersion* version);
// Compares within one major version only: another major version never qualifies.
bool OsVersionAtLeast(const OsFileVersion& version, uint32_t major, uint32_t minor, uint32_t build,
                      uint32_t revision);
uint16_t OsGetDirectXLevel();

// The operating-system version the program reports. It is a fixed record of this platform's own,
// as the program's version checks are written for another system's version numbers.
struct OsVersionInfo {
    uint8_t major;
    uint8_t minor;
    uint32_t build;
};
OsVersionInfo OsGetVersion();
// Tests give another version; null goes back to the fixed one.
void OsSetVersionForTest(const OsVersionInfo* version);

// Version records of system files, looked up by name without case. Tests replace the table;
// null restores the built-in one.
struct OsFileVersionRecord {
    const char* fileName;
    OsFileVersion version;
};
void OsSetFileVersionTable(const OsFileVersionRecord* records, uint32_t count);
