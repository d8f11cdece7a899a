/*
 * Checks what the Direct3D 9 back end reports about adapters, display modes and its
 * reference-counted library binding, against hardware described by D3dProfile records. A
 * CProfileScope puts one profile in force, and the test then asks through the GrDevice functions,
 * raw DdiExecute records or the Dx9Bind functions. Tests that vary the hardware edit their own
 * copy of a named profile, so the edits stay out of the other tests. A null profile stands for a
 * machine without the library.
 */
#include "Engine/Gr/Dx9/Tests/Dx9TestEnv.h"

#include <string>

namespace {

using Dx9Test::CProfileScope;
using Dx9Test::ProfileLike;

// The capability word and memory of adapter 0 of a profile, as the core's query reports them.
struct QueryAnswer {
    // Result of GrDeviceQuery; the tests assert it before they trust the other fields.
    bool ok;
    uint32_t caps;
    uint64_t memory;
    std::u16string text;
};
// The scope ends on return, so each call sees just the profile it was given. The text buffer
// starts zeroed, which makes text an empty string should the query write nothing.
QueryAnswer Query(const D3dProfile* profile, uint32_t adapter = 0) {
    CProfileScope scope(profile);
    QueryAnswer a{};
    char16_t text[64] = {};
    a.ok = GrDeviceQuery(GR_INTERFACE_DX9, adapter, 64, text, &a.caps, &a.memory);
    a.text = text;
    return a;
}

TEST(Dx9Adapters, MultisampleBitsFollowTheSampleCounts) {
    struct Case {
        const char* what;
        const char* base;
        uint32_t sampleMask;
        uint32_t nonMaskable;
        uint32_t bits;
    };
    // Bit n of sampleMask stands for n samples: 2, 4 and 8 give 0x400, 0x1000 and 0x2000.
    // Non-maskable levels count only when the mask is zero, and 0x800 appears only on the "nvidia"
    // rows. One level there gives 0x400 | 0x800, while "modern" gets 0x400 | 0x1000 for the same
    // level.
    const Case cases[] = {
        {"2, 4 and 8 samples", "modern", (1u << 2) | (1u << 4) | (1u << 8), 0, 0x400 | 0x1000 | 0x2000},
        {"0x10DE non-maskable with 4 levels", "nvidia", 0, 4, 0x400 | 0x800 | 0x1000},
        {"0x10DE non-maskable with 1 level", "nvidia", 0, 1, 0x400 | 0x800},
        {"other vendor non-maskable with 1 level", "modern", 0, 1, 0x400 | 0x1000},
        {"maskable samples hide non-maskable", "modern", 1u << 2, 4, 0x400},
        {"none", "modern", 0, 0, 0},
    };
    for (const Case& c : cases) {
        D3dProfile profile = ProfileLike(c.base);
        profile.adapters[0].driverVersion = 0x0006000E000A270Full;  // 6.14.10.9999: no driver flags
        profile.adapters[0].sampleMask = c.sampleMask;
        profile.adapters[0].nonMaskableQualities = c.nonMaskable;
        const QueryAnswer a = Query(&profile);
        ASSERT_TRUE(a.ok) << c.what;
        // The mask 0x3C00 covers the four multisample bits, so a bit too many fails as surely as a
        // missing one.
        EXPECT_EQ(c.bits, a.caps & 0x3C00) << c.what;
    }
}

TEST(Dx9Adapters, VideoMemoryComesFromDxgiThenDirectDrawThenADefault) {
    struct Case {
        const char* what;
        const char* base;
        uint64_t dedicated;
        uint64_t shared;
        uint64_t memory;
    };
    // 3 GB + 4 GB would not fit 32 bits; the answer stops at 0xDFFFFFFF, one byte short of 3.5 GB.
    // Zero in both DXGI fields sends the query on to the next source. The last row shows the
    // driver flag winning over 1 GB of dedicated memory.
    const Case cases[] = {
        {"DXGI 3 GB + 4 GB is clamped", "modern", 3ull << 30, 4ull << 30, 0xDFFFFFFF},
        {"DXGI sum", "modern", 256ull << 20, 256ull << 20, 512ull << 20},
        {"no DXGI: DirectDraw", "nvidia", 0, 0, 128ull << 20},
        {"neither: 512 MB", "minimal", 0, 0, 0x20000000},
        {"driver flag: 64 MB", "intel", 1ull << 30, 0, 64ull << 20},
    };
    for (const Case& c : cases) {
        D3dProfile profile = ProfileLike(c.base);
        profile.adapters[0].dxgiDedicated = c.dedicated;
        profile.adapters[0].dxgiShared = c.shared;
        const QueryAnswer a = Query(&profile);
        ASSERT_TRUE(a.ok) << c.what;
        EXPECT_EQ(c.memory, a.memory) << c.what;
    }
}

TEST(Dx9Adapters, CapabilityWordsOfTheProfiles) {
    struct Case {
        const char* profile;
        uint32_t set;
        uint32_t clear;
    };
    // Bits named in neither column go unchecked. The run from 0x8000 to 0x40000 shrinks with the
    // profile: 0x78000 is all four bits, 0x38000 lacks the highest, and "minimal" keeps 0x8000
    // alone.
    const Case cases[] = {
        {"modern", 0x8000000 | 0x40 | 0x80 | 0x100 | 0x20 | 0x10 | 0x1 | 0xE | 0x4000 | 0x78000 | 0x3000000,
         0x800},
        {"intel", 0x3000000 | 0x100 | 0x38000, 0x40000},  // vertex shaders forced by its driver flags
        {"minimal", 0x8000000 | 0x8000, 0x3000000 | 0x100 | 0x20 | 0x4000 | 0x10000},
    };
    for (const Case& c : cases) {
        const QueryAnswer a = Query(D3dFindProfile(c.profile));
        ASSERT_TRUE(a.ok) << c.profile;
        EXPECT_EQ(c.set, a.caps & c.set) << c.profile << std::hex << " 0x" << a.caps;
        EXPECT_EQ(0u, a.caps & c.clear) << c.profile << std::hex << " 0x" << a.caps;
        EXPECT_FALSE(a.text.empty());
    }
}

TEST(Dx9Adapters, AdaptersWithoutCapsAreLeftOutAndIndicesPastTheListAnswerNoDevice) {
    D3dProfile profile = ProfileLike("modern");
    profile.adapterCount = 2;
    // Copied before capsFail is set, so only ordinal 0 fails.
    profile.adapters[1] = profile.adapters[0];
    profile.adapters[0].capsFail = true;
    profile.adapters[1].description = "Second";
    CProfileScope scope(&profile);
    ASSERT_NE(nullptr, Dx9BindGetD3d());
    EXPECT_EQ(1u, Dx9EnumCount());
    Dx9Adapter a;
    ASSERT_TRUE(Dx9EnumGetAdapter(0, &a));
    // List index and Direct3D ordinal part ways here: index 0 is ordinal 1, because ordinal 0 was
    // dropped.
    EXPECT_EQ(1u, a.ordinal);

    // One adapter is listed, so 1 is the first index past the end. Each record opens with its own
    // size in bytes, 7 words or 28.
    for (uint32_t index : {1u, 3u}) {
        const uint32_t record[7] = {28, DDI_CMD_QUERY, index, 0, 0, 0, 0};
        EXPECT_EQ(DDI_ERR_NO_DEVICE,
                  DdiExecute(GR_INTERFACE_DX9, 0, sizeof(record), record, nullptr, GR_QUEUES));
    }
}

TEST(Dx9Adapters, ModesReportTwentyFourBitsAndAnIndexPastTheListAnswersSix) {
    CProfileScope scope(D3dFindProfile("modern"));
    uint32_t width = 0, height = 0, bits = 0, refresh = 0;
    ASSERT_TRUE(GrDeviceEnumModes(GR_INTERFACE_DX9, 0, 2, &width, &height, &bits, &refresh));
    EXPECT_EQ(1024u, width);
    EXPECT_EQ(768u, height);
    EXPECT_EQ(24u, bits);
    EXPECT_EQ(60u, refresh);
    EXPECT_FALSE(GrDeviceEnumModes(GR_INTERFACE_DX9, 0, 6, &width, &height, &bits, &refresh));
    uint32_t words[4];
    // A record holds 32-bit words, so output pointers travel as slot numbers of this table.
    CDdiPointerTable pointers;
    const uint32_t slots[4] = {pointers.Add(&words[0]), pointers.Add(&words[1]), pointers.Add(&words[2]),
                               pointers.Add(&words[3])};
    const uint32_t record[8] = {32, DDI_CMD_ENUM_MODE, 0, 6, slots[0], slots[1], slots[2], slots[3]};
    // The 6 expected is the status; that the record also asks for mode 6 is a coincidence.
    EXPECT_EQ(6u, DdiExecute(GR_INTERFACE_DX9, 0, sizeof(record), record, &pointers, GR_QUEUES));
}

TEST(Dx9Binding, WithoutTheLibraryAcquireFailsYetCountsAndQueriesAnswerFive) {
    CProfileScope scope(nullptr);
    EXPECT_EQ(0u, Dx9BindAcquire());
    // A failed acquire still takes a reference, so each acquire needs its release whatever it
    // returned.
    EXPECT_EQ(1u, Dx9BindRefCount());
    Dx9BindRelease();
    EXPECT_EQ(0u, Dx9BindRefCount());
    const uint32_t record[7] = {28, DDI_CMD_QUERY, 0, 0, 0, 0, 0};
    EXPECT_EQ(5u, DdiExecute(GR_INTERFACE_DX9, 0, sizeof(record), record, nullptr, GR_QUEUES));
    EXPECT_EQ(nullptr, GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr));
    // A device that could not be created leaves no reference behind.
    EXPECT_EQ(0u, Dx9BindRefCount());
    EXPECT_ASSERT(Dx9BindRelease(), "m_refCount");
}

TEST(Dx9Binding, AMissingDxgiIsNotTriedAgainAndTwoUsersKeepTheLibraryLoaded) {
    CProfileScope scope(D3dFindProfile("nvidia"));
    ASSERT_NE(nullptr, Dx9BindGetD3d());
    Dx9BindUnload();
    ASSERT_NE(nullptr, Dx9BindGetD3d());
    // The failed dxgi.dll load is remembered across the unload, whereas d3d9.dll is loaded afresh.
    EXPECT_EQ(1u, D3dLibraryLoads("dxgi.dll"));
    EXPECT_EQ(2u, D3dLibraryLoads("d3d9.dll"));

    EXPECT_EQ(1u, Dx9BindAcquire());
    EXPECT_EQ(1u, Dx9BindAcquire());
    Dx9BindRelease();
    // One of the two references is still held, so the first release must free nothing the other
    // user needs.
    EXPECT_NE(0u, D3dLiveObjects());
    Dx9BindRelease();
    EXPECT_EQ(0u, D3dLiveObjects());
}

}  // namespace
