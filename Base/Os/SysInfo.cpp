/*
 * Collects a description of the machine and packs it into a fixed byte layout. The processor is
 * asked directly and memory comes from the memory status call, while the system version is a
 * constant and the DirectX level follows from a table of file versions. Graphics and sound details
 * are handed in beforehand through the two setters; until then they read as zeros. s_infoLock
 * guards those details and the version table, which OsGetSystemInfo reads on the calling thread.
 */
#include "Base/Os/SysInfo.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"

#include <time.h>
#include <unistd.h>
#include <cstring>

// Every x86-64 processor has CPUID and a time-stamp counter read by rdtsc.
#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#define HV_HAS_CPUID 1
#else
#define HV_HAS_CPUID 0
#endif

namespace {

constexpr OsVersionInfo OS_VERSION = {10, 0, 19045};

// d3d9 carrying a version is what makes the graphics back end's level 9 available.
constexpr OsFileVersionRecord s_builtinVersions[] = {
    {"d3d9.dll", {0x000A0000, (19041u << 16) | 1u}},
};

// Guards the version table and the graphics and sound fields below, which are written by setters
// and read as a group.
CCritSect s_infoLock;
const OsFileVersionRecord* s_versions = s_builtinVersions;
uint32_t s_versionCount = arrsize(s_builtinVersions);

OsGraphicsInfo s_graphics;
char s_soundText1[24];
char s_soundText2[16];
uint32_t s_soundValues;

bool SameNameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char ca = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
        if (ca != cb)
            return false;
    }
    // True only when both names end here, so "d3d9" does not match "d3d9.dll".
    return *a == *b;
}

// Copies a text into a field and keeps it terminated within the field.
void CopyText(char* dst, size_t dstBytes, const char* src, size_t srcBytes) {
    std::memset(dst, 0, dstBytes);
    if (!src)
        return;
    size_t n = 0;
    // Stops at the terminator, at srcBytes or one short of the field, so a 24-byte field holds at
    // most 23 characters. The source needs no terminator within srcBytes, and the rest of the
    // field stays zero.
    while (n < srcBytes && n + 1 < dstBytes && src[n])
        ++n;
    std::memcpy(dst, src, n);
}

#if HV_HAS_CPUID
// The processor's cycles are measured against the machine's own clock, not the program's tick,
// which a recording, a playback or a test may hold still.
uint32_t MonotonicMs() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The count wraps after about 49 days; the unsigned differences taken from it remain right
    // across one wrap.
    return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

uint16_t MeasureCpuMhz() {
    // Start on a tick edge so that the measured span is whole milliseconds.
    const uint32_t first = MonotonicMs();
    uint32_t start;
    while ((start = MonotonicMs()) == first) {
    }
    const uint64_t startCycles = __rdtsc();
    uint32_t now;
    while ((now = MonotonicMs()) - start < 100u) {
    }
    const uint64_t cycles = __rdtsc() - startCycles;
    const uint64_t elapsedMs = now - start;
    // Cycles per millisecond divided by 1000 are MHz. The added term lifts the result by 0.1
    // before the division cuts it: 299995000 cycles in 100 ms are 2999.95 MHz and give 3000. The
    // wait above makes elapsedMs at least 100, so the divisor is not zero.
    const uint64_t mhz = (cycles + 100u * elapsedMs) / (1000u * elapsedMs);
    return mhz > 0xFFFF ? 0xFFFF : uint16_t(mhz);
}
#endif

uint32_t PhysicalMemoryMb() {
    OsMemoryStatus status;
    OsGetMemoryStatus(&status);
    return status.totalPhysMb;
}

// Writes the low byte first whatever the machine's own order: 0x1234 becomes 34 12.
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

void OsGetCpuInfo(uint16_t* features, char (&vendor)[12], uint16_t* signature) {
    ASSERT(features && signature);
    *features = 0;
    *signature = 0;
    std::memset(vendor, 0, sizeof(vendor));
#if HV_HAS_CPUID
    unsigned eax, ebx, ecx, edx;
    __cpuid(0, eax, ebx, ecx, edx);
    const unsigned maxLeaf = eax;
    // Leaf 0 returns the name in the order EBX, EDX, ECX. It fills all twelve bytes and has no
    // terminator, so it must be compared by length.
    std::memcpy(vendor + 0, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    if (maxLeaf < 1)
        return;
    // The low twelve bits of EAX hold stepping, model and family, four bits each: 0x906EA is kept
    // as 0x6EA, family 6, model 14, stepping 10.
    __cpuid(1, eax, ebx, ecx, edx);
    *signature = uint16_t(eax & 0xFFF);
    uint16_t bits = 0;
    if (edx & (1u << 15))
        bits |= OS_CPU_CMOV;
    if (ecx & (1u << 7))
        bits |= OS_CPU_EST;
    if (edx & (1u << 28))
        bits |= OS_CPU_HTT;
    if (edx & (1u << 23))
        bits |= OS_CPU_MMX;
    if (edx & (1u << 18))
        bits |= OS_CPU_PSN;
    if (edx & (1u << 25))
        bits |= OS_CPU_SSE;
    if (edx & (1u << 26))
        bits |= OS_CPU_SSE2;
    if (ecx & (1u << 0))
        bits |= OS_CPU_SSE3;
    if (edx & (1u << 4))
        bits |= OS_CPU_TSC;
    // The extended range has its own highest leaf, which must be checked before asking for leaf
    // 0x80000001.
    if (uint32_t(__get_cpuid_max(0x80000000u, nullptr)) >= 0x80000001u) {
        __cpuid(0x80000001u, eax, ebx, ecx, edx);
        if ((edx & (1u << 31)) && !std::memcmp(vendor, "AuthenticAMD", 12))
            bits |= OS_CPU_3DNOW;
    }
    *features = bits;
#endif
}

void OsGetSystemInfo(OsSystemInfo* info) {
    ASSERT(info);
    // Clears fields that may not be set later, such as cpuMhz on a processor without CPUID.
    std::memset(info, 0, sizeof(*info));
    info->version = OS_SYSTEM_INFO_VERSION;
    info->size = OS_SYSTEM_INFO_BYTES;
    const int64_t processors = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, which is reported as one processor.
    info->processors = uint16_t(processors > 0 ? processors : 1);

    OsGetCpuInfo(&info->cpuFeatures, info->cpuVendor, &info->cpuSignature);
#if HV_HAS_CPUID
    // Measuring keeps the calling thread busy for at least 100 ms on each call.
    if (info->cpuFeatures & OS_CPU_TSC)
        info->cpuMhz = MeasureCpuMhz();
#endif

    const OsVersionInfo os = OsGetVersion();
    info->osMajor = os.major;
    info->osMinor = os.minor;
    info->osBuild = os.build;
    info->memoryMb = PhysicalMemoryMb();
    info->directXLevel = OsGetDirectXLevel();

    // Taken only now: OsGetDirectXLevel takes the same lock inside OsGetFileVersion, and the slow
    // measurement should not hold up the setters.
    CCritSectScope scope(s_infoLock);
    info->graphicsValue1 = s_graphics.value1;
    info->graphicsValue2 = s_graphics.value2;
    info->videoMemoryMb = s_graphics.videoMemoryMb;
    std::memcpy(info->graphicsDescription, s_graphics.description, sizeof(info->graphicsDescription));
    CopyText(info->graphicsText, sizeof(info->graphicsText), s_graphics.text, sizeof(s_graphics.text));
    std::memcpy(info->soundText1, s_soundText1, sizeof(info->soundText1));
    std::memcpy(info->soundText2, s_soundText2, sizeof(info->soundText2));
    info->soundValues = s_soundValues;
}

void OsSystemInfoToBytes(const OsSystemInfo& info, uint8_t (&bytes)[OS_SYSTEM_INFO_BYTES]) {
    // Bytes 1, 26, 27, 38 and 39 are never written and stay zero; they keep the 32-bit fields on
    // multiples of four. The last field ends at byte 180.
    std::memset(bytes, 0, sizeof(bytes));
    bytes[0] = info.version;
    Put16(bytes + 2, info.size);
    Put16(bytes + 4, info.processors);
    Put16(bytes + 6, info.cpuFeatures);
    Put16(bytes + 8, info.cpuMhz);
    Put16(bytes + 10, info.cpuSignature);
    std::memcpy(bytes + 12, info.cpuVendor, 12);
    bytes[24] = info.osMajor;
    bytes[25] = info.osMinor;
    Put32(bytes + 28, info.osBuild);
    Put32(bytes + 32, info.memoryMb);
    Put16(bytes + 36, info.directXLevel);
    // The second graphics value comes before the first in this layout.
    Put32(bytes + 40, info.graphicsValue2);
    Put32(bytes + 44, info.graphicsValue1);
    Put32(bytes + 48, info.videoMemoryMb);
    std::memcpy(bytes + 52, info.graphicsDescription, 64);
    std::memcpy(bytes + 116, info.graphicsText, 20);
    std::memcpy(bytes + 136, info.soundText1, 24);
    std::memcpy(bytes + 160, info.soundText2, 16);
    Put32(bytes + 176, info.soundValues);
}

void OsSetGraphicsInfo(const OsGraphicsInfo& info) {
    CCritSectScope scope(s_infoLock);
    s_graphics = info;
}

void OsSetSoundInfo(const char* text24, const char* text16, uint32_t a, uint32_t b, uint32_t c) {
    CCritSectScope scope(s_infoLock);
    CopyText(s_soundText1, sizeof(s_soundText1), text24, sizeof(s_soundText1));
    CopyText(s_soundText2, sizeof(s_soundText2), text16, sizeof(s_soundText2));
    // The parts are not masked, so c must be below 16, a below 4096 and b below 65536 to keep them
    // apart. With a 2, b 3 and c 1 the result is 0x30021.
    s_soundValues = (b << 16) | (a << 4) | c;
}

static OsVersionInfo s_sysVersionOverride{};
static bool s_sysVersionOverridden = false;

OsVersionInfo OsGetVersion() {
    return s_sysVersionOverridden ? s_sysVersionOverride : OS_VERSION;
}

void OsSetVersionForTest(const OsVersionInfo* version) {
    // Null turns the override off; otherwise the version is copied, so the caller's object may go
    // away.
    s_sysVersionOverridden = version != nullptr;
    if (version)
        s_sysVersionOverride = *version;
}

void OsSetFileVersionTable(const OsFileVersionRecord* records, uint32_t count) {
    if (!records) {
        // Null brings back the built-in table and ignores count.
        records = s_builtinVersions;
        count = arrsize(s_builtinVersions);
    }
    CCritSectScope scope(s_infoLock);
    // Only the pointer is kept, so the records must live as long as the table is in use.
    s_versions = records;
    s_versionCount = count;
}

void OsGetFileVersion(const char* fileName, OsFileVersion* version) {
    ASSERT(fileName && version);
    *version = {0, 0};
    CCritSectScope scope(s_infoLock);
    // The first matching record wins; without one the version stays 0.0, which callers take as not
    // present.
    for (uint32_t i = 0; i < s_versionCount; ++i) {
        if (SameNameNoCase(s_versions[i].fileName, fileName)) {
            *version = s_versions[i].version;
            return;
        }
    }
}

bool OsVersionAtLeast(const OsFileVersion& version, uint32_t major, uint32_t minor, uint32_t build,
                      uint32_t revision) {
    // The major number must be equal, not merely as high, because callers test separate version
    // lines, such as 4.x and 5.x, each with its own minimum.
    if ((version.ms >> 16) != major)
        return false;
    const uint64_t have = (uint64_t(version.ms & 0xFFFF) << 32) | version.ls;
    const uint64_t want = (uint64_t(minor & 0xFFFF) << 32) | ((build & 0xFFFF) << 16) | (revision & 0xFFFF);
    return have >= want;
}

uint16_t OsGetDirectXLevel() {
    OsFileVersion v;
    OsGetFileVersion("d3d9.dll", &v);
    // The newest library is asked first and its mere presence is enough, so the built-in table
    // ends the search here.
    if (v.ms || v.ls)
        return 0x9020;
    OsGetFileVersion("d3d8.dll", &v);
    // A missing file has major 0 and fails each of these tests, so the search moves on to the
    // older levels and ends with 0.
    if (OsVersionAtLeast(v, 4, 8, 1, 901) || OsVersionAtLeast(v, 5, 1, 2600, 901))
        return 0x8161;
    if (OsVersionAtLeast(v, 4, 8, 1, 881) || OsVersionAtLeast(v, 5, 1, 2600, 881))
        return 0x8120;
    OsGetFileVersion("ddraw.dll", &v);
    if (OsVersionAtLeast(v, 4, 8, 0, 400) || OsVersionAtLeast(v, 5, 1, 2258, 400))
        return 0x8020;
    return 0;
}

#undef HV_HAS_CPUID
