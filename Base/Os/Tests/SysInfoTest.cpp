/*
 * Checks the byte layout of the 180-byte system record, the values gathered for the running
 * machine, and the DirectX level derived from file versions. Graphics and sound values are handed
 * in through setters first and then expected back in the record. The DirectX cases replace the
 * process-wide version table, so a scope object puts the built-in one back afterwards.
 */
#include "Base/Os/Mem.h"
#include "Base/Os/SysInfo.h"
#include "Testing/FakeClock.h"
#include "Testing/Testing.h"

#include <unistd.h>
#include <cstring>

namespace {
// Builds the value byte by byte, lowest first, so the layout checks do not depend on the host's
// byte order or alignment.
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// Restores the built-in version records after a test that replaced them.
struct VersionTableScope {
    VersionTableScope(const OsFileVersionRecord* records, uint32_t count) {
        OsSetFileVersionTable(records, count);
    }
    ~VersionTableScope() { OsSetFileVersionTable(nullptr, 0); }
};

// Packs four 16-bit parts into two words: 5, 1, 2600, 901 gives 0x00050001 and 0x0A280385. The
// second and fourth parts must stay below 65536, or they spill into the part beside them.
OsFileVersion Version(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return {a << 16 | b, c << 16 | d};
}
}  // namespace

TEST(SystemInfo, RecordLaysOutEveryFieldAtItsOffset) {
    OsSystemInfo info;
    std::memset(&info, 0, sizeof(info));
    info.version = 3;
    info.size = 180;
    // The bytes within these wider numbers differ, so a swapped byte or a shifted field shows:
    // 0x0102 must appear as 02 01 at offset 4.
    info.processors = 0x0102;
    info.cpuFeatures = 0x0304;
    info.cpuMhz = 0x0506;
    info.cpuSignature = 0x0708;
    std::memcpy(info.cpuVendor, "GenuineIntel", 12);
    info.osMajor = 10;
    info.osMinor = 1;
    info.osBuild = 0x11121314;
    info.memoryMb = 0x21222324;
    info.directXLevel = 0x9020;
    info.graphicsValue2 = 0x31323334;
    info.graphicsValue1 = 0x41424344;
    info.videoMemoryMb = 0x51525354;
    // Fills all 64 bytes and leaves no terminator; offsets 52 and 115 below are the first and last
    // of them.
    std::memset(info.graphicsDescription, 'd', 64);
    std::strcpy(info.graphicsText, "gfx");
    std::strcpy(info.soundText1, "snd1");
    std::strcpy(info.soundText2, "snd2");
    info.soundValues = 0x61626364;

    // The array is not initialised, so the zeros expected at 1, 26 and 38 must be written by the
    // conversion.
    uint8_t bytes[OS_SYSTEM_INFO_BYTES];
    OsSystemInfoToBytes(info, bytes);
    EXPECT_EQ(3, bytes[0]);
    EXPECT_EQ(0, bytes[1]);
    EXPECT_EQ(180, Get16(bytes + 2));
    EXPECT_EQ(0x0102, Get16(bytes + 4));
    EXPECT_EQ(0x0304, Get16(bytes + 6));
    EXPECT_EQ(0x0506, Get16(bytes + 8));
    EXPECT_EQ(0x0708, Get16(bytes + 10));
    EXPECT_EQ(0, std::memcmp(bytes + 12, "GenuineIntel", 12));
    EXPECT_EQ(10, bytes[24]);
    EXPECT_EQ(1, bytes[25]);
    EXPECT_EQ(0, Get16(bytes + 26));
    EXPECT_EQ(0x11121314u, Get32(bytes + 28));
    EXPECT_EQ(0x21222324u, Get32(bytes + 32));
    EXPECT_EQ(0x9020, Get16(bytes + 36));
    EXPECT_EQ(0, Get16(bytes + 38));
    // Value 2 comes before value 1 in the record.
    EXPECT_EQ(0x31323334u, Get32(bytes + 40));
    EXPECT_EQ(0x41424344u, Get32(bytes + 44));
    EXPECT_EQ(0x51525354u, Get32(bytes + 48));
    EXPECT_EQ('d', bytes[52]);
    EXPECT_EQ('d', bytes[115]);
    // Comparing 4 bytes includes the terminator. The texts take 20, 24 and 16 bytes from 116, 136
    // and 160, and end where the last number starts at 176.
    EXPECT_EQ(0, std::memcmp(bytes + 116, "gfx", 4));
    EXPECT_EQ(0, std::memcmp(bytes + 136, "snd1", 5));
    EXPECT_EQ(0, std::memcmp(bytes + 160, "snd2", 5));
    EXPECT_EQ(0x61626364u, Get32(bytes + 176));
}

TEST(SystemInfo, DescribesThisMachineAndWhatWasHandedIn) {
    OsGraphicsInfo graphics;
    std::memset(&graphics, 0, sizeof(graphics));
    graphics.value1 = 0x10DE;
    graphics.value2 = 0x1234;
    graphics.videoMemoryMb = 2048;
    std::strcpy(graphics.description, "Test Adapter");
    std::memcpy(graphics.text, "0123456789ABCDEF", 16);  // a full field: no terminator of its own
    OsSetGraphicsInfo(graphics);
    OsSetSoundInfo("a sound device name that is long", "driver", 3, 2, 1);

    OsSystemInfo info;
    OsGetSystemInfo(&info);
    EXPECT_EQ(3, info.version);
    EXPECT_EQ(180, info.size);
    EXPECT_EQ(uint16_t(sysconf(_SC_NPROCESSORS_ONLN)), info.processors);
#if defined(__x86_64__)
    EXPECT_NE(0, info.cpuVendor[0]);
    EXPECT_EQ(OS_CPU_TSC | OS_CPU_SSE2, info.cpuFeatures & (OS_CPU_TSC | OS_CPU_SSE2));
    EXPECT_GT(info.cpuMhz, 100);
    EXPECT_NE(0, info.cpuSignature & 0xF00);
#endif
    EXPECT_EQ(10, info.osMajor);
    OsMemoryStatus memory;
    OsGetMemoryStatus(&memory);
    EXPECT_EQ(memory.totalPhysMb, info.memoryMb);
    EXPECT_EQ(0x9020, info.directXLevel);

    EXPECT_EQ(0x10DEu, info.graphicsValue1);
    EXPECT_EQ(0x1234u, info.graphicsValue2);
    EXPECT_EQ(2048u, info.videoMemoryMb);
    EXPECT_STREQ("Test Adapter", info.graphicsDescription);
    EXPECT_STREQ("0123456789ABCDEF", info.graphicsText);
    EXPECT_STREQ("a sound device name tha", info.soundText1);  // terminated within 24 bytes
    EXPECT_STREQ("driver", info.soundText2);
    // The arguments 3, 2, 1 pack into 0x20031.
    EXPECT_EQ((2u << 16) | (3u << 4) | 1u, info.soundValues);
}

TEST(SystemInfo, VersionComparisonStaysWithinOneMajorVersion) {
    EXPECT_TRUE(OsVersionAtLeast(Version(5, 1, 2600, 901), 5, 1, 2600, 901));
    EXPECT_FALSE(OsVersionAtLeast(Version(5, 1, 2600, 900), 5, 1, 2600, 901));
    EXPECT_TRUE(OsVersionAtLeast(Version(5, 2, 0, 0), 5, 1, 2600, 901));
    EXPECT_TRUE(OsVersionAtLeast(Version(5, 1, 2601, 0), 5, 1, 2600, 901));
    // A newer major version fails too, although 5.2 passes above: the minor and lower parts count
    // only when the major numbers are equal.
    EXPECT_FALSE(OsVersionAtLeast(Version(6, 0, 0, 0), 5, 1, 2600, 901));
    EXPECT_FALSE(OsVersionAtLeast(Version(4, 9, 0, 0), 5, 1, 2600, 901));
}

TEST(SystemInfo, DirectXLevelFromTheLibrariesVersions) {
    struct Case {
        OsFileVersion d3d8;
        OsFileVersion ddraw;
        uint16_t level;
    };
    const Case cases[] = {
        {Version(5, 1, 2600, 900), {0, 0}, 0x8120},
        {Version(5, 2, 0, 0), {0, 0}, 0x8161},
        {Version(4, 8, 1, 901), {0, 0}, 0x8161},
        {Version(4, 8, 1, 881), {0, 0}, 0x8120},
        {Version(4, 8, 1, 880), Version(4, 8, 0, 400), 0x8020},
        {Version(6, 0, 0, 0), Version(5, 1, 2258, 399), 0},
        {{0, 0}, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        const OsFileVersionRecord records[] = {{"D3D8.DLL", c.d3d8}, {"ddraw.dll", c.ddraw}};
        // Declared after the array, so the built-in table is back before the array goes away.
        VersionTableScope scope(records, 2);
        EXPECT_EQ(c.level, OsGetDirectXLevel()) << std::hex << c.d3d8.ms << "." << c.d3d8.ls;
    }
    // The d3d9.dll record outranks the d3d8.dll one, whose version alone gives 0x8161 in the rows
    // above.
    const OsFileVersionRecord d3d9[] = {{"d3d9.dll", Version(1, 0, 0, 0)}, {"d3d8.dll", Version(5, 2, 0, 0)}};
    VersionTableScope scope(d3d9, 2);
    EXPECT_EQ(0x9020, OsGetDirectXLevel());
    OsFileVersion missing;
    // A name without a record yields zero in both words.
    OsGetFileVersion("missing.dll", &missing);
    EXPECT_EQ(0u, missing.ms | missing.ls);
}

// A recording, a playback or a test holds the program's clock still: the processor's speed is
// still measured (against the machine's clock) and the call returns.
TEST(SystemInfo, ProcessorSpeedIsMeasuredWhileTheProgramsClockStandsStill) {
    Testing::FakeClock still(5000);
    OsSystemInfo info;
    OsGetSystemInfo(&info);
#if defined(__x86_64__)
    EXPECT_GT(info.cpuMhz, 100);
#endif
}
