/*
 * Checks how an adapter's ids, driver version and OS class are turned into compatibility flags and
 * two levels. The first two tests call Dx9CompatCompute straight from tables of cases; the other
 * two install a profile, bind Direct3D and read the result through Dx9EnumGetAdapter and
 * GrDeviceQuery. The profile scope has to be in place before the binding, since the adapter record
 * is filled from what the profile describes.
 */
#include "Engine/Gr/Dx9/Tests/Dx9TestEnv.h"

#include "Base/Os/SysInfo.h"

namespace {

// Packs four parts of 16 bits with the first on top, so that versions compare as plain integers:
// 6.14.10.5670 becomes 0x0006000E000A1626. The parts are not masked, so each must stay below
// 65536.
constexpr uint64_t Version(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (uint64_t(a) << 48) | (uint64_t(b) << 32) | (uint64_t(c) << 16) | d;
}

TEST(Dx9Compat, ClassifiesByTheFirstMatchingRow) {
    struct Case {
        uint32_t vendor, device, vendorClass, deviceClass;
    };
    const Case cases[] = {
        {0x1002, 0x4337, 3, 10},  // two overlapping rows: the earlier wins
        {0x10DE, 0x0324, 6, 47}, {0x10DE, 0x031A, 6, 46},
        {0x1023, 0x9880, 10, 0},  // a range whose first id is past its last matches nothing
        {0x1023, 0x9800, 10, 0}, {0x10DE, 0x9999, 6, 0},
        {0x12D2, 0x0019, 6, 38}, {0x4D4F4351, 0x36334330, 7, 58},
        {0x1234, 0x0001, 0, 0},
    };
    for (const Case& c : cases) {
        const Dx9CompatResult r = Dx9CompatCompute(c.vendor, c.device, Version(6, 14, 10, 9999), 0x000A);
        EXPECT_EQ(c.vendorClass, r.vendorClass) << std::hex << c.vendor << " " << c.device;
        EXPECT_EQ(c.deviceClass, r.deviceClass) << std::hex << c.vendor << " " << c.device;
    }
}

TEST(Dx9Compat, RulesAddUpOverVersionsAndOsClasses) {
    struct Case {
        const char* what;
        uint32_t vendor, device;
        uint64_t version;
        uint16_t os;
        uint32_t flags, level1, level2;
    };
    // The nvidia 0322 rows differ only in the driver version: build 5670 has the bits 0x208 and
    // build 5673 no longer has them (0x1400209 against 0x1400001), while the levels stay 0 and 1.
    const Case cases[] = {
        {"nvidia 0322 outside the OS classes", 0x10DE, 0x0322, Version(6, 14, 10, 5670), 0x000A, 0x1400209, 0,
         1},
        {"unknown vendor on OS class 1", 0x1234, 0x0001, Version(1, 0, 0, 0), 0x0004, 0x10801, 2, 2},
        {"nvidia driver below 6.0", 0x10DE, 0x0322, Version(5, 13, 1, 1240), 0x000A, 0x1804101, 0, 1},
        {"rule upper bound is exclusive", 0x10DE, 0x0322, Version(6, 14, 10, 5673), 0x000A, 0x1400001, 0, 1},
        {"intel 2582 on OS class 6", 0x8086, 0x2582, Version(6, 14, 10, 4020), 0x0006, 0x140000C1, 1, 1},
        {"amd class 8", 0x1002, 0x4742, Version(6, 14, 10, 9999), 0x000A, 0x8001, 2, 2},
    };
    for (const Case& c : cases) {
        const Dx9CompatResult r = Dx9CompatCompute(c.vendor, c.device, c.version, c.os);
        EXPECT_EQ(c.flags, r.flags) << c.what << std::hex << " got 0x" << r.flags;
        EXPECT_EQ(c.level1, r.level1) << c.what;
        EXPECT_EQ(c.level2, r.level2) << c.what;
    }
}

TEST(Dx9Compat, AdapterRecordTakesTheVersionOfThePlatform) {
    Dx9Test::CProfileScope scope(D3dFindProfile("nvidia"));
    ASSERT_NE(nullptr, Dx9BindGetD3d());
    Dx9Adapter a;
    ASSERT_TRUE(Dx9EnumGetAdapter(0, &a));
    EXPECT_EQ(0x1400209u, a.compat);
    EXPECT_EQ(0u, a.level1);
    EXPECT_EQ(1u, a.level2);
    EXPECT_EQ(u"NVIDIA", std::u16string(a.vendorName));
    EXPECT_EQ(u"6.14.10.5670", std::u16string(a.driverText));

    // OS version 4.0 adds 0x10800 to the flags, so 0x1400209 becomes 0x1410A09. The unknown vendor
    // on OS class 1 in the table above gets the same two bits.
    const OsVersionInfo old = {4, 0, 950};
    OsSetVersionForTest(&old);
    a.deviceType = D3DDEVTYPE_HAL;
    DxAdapterCompat(&a);
    OsSetVersionForTest(nullptr);
    EXPECT_EQ(0x1410A09u, a.compat);
    // With this device type the flags drop to 0 and both levels become 2, although the record
    // still names the same adapter and driver.
    a.deviceType = 2;
    DxAdapterCompat(&a);
    EXPECT_EQ(0u, a.compat);
    EXPECT_EQ(2u, a.level1);
    EXPECT_EQ(2u, a.level2);
}

// The identifier's description is Windows-1252 text: the adapter record and the query's text
// widen 0x99 and 0x80 to the trade mark and euro signs, not to the control characters of the same
// numbers.
TEST(Dx9Compat, TheDescriptionIsWidenedFromWindows1252) {
    D3dProfile profile = *D3dFindProfile("nvidia");
    // The space after \x80 is needed: a hex escape takes in every hex digit that follows, and the
    // c and a of "card" are such digits.
    profile.adapters[0].description = "Stand-in\x99 \x80 card";
    profile.adapters[0].dxgiDescription = nullptr;
    profile.dxgi = false;
    Dx9Test::CProfileScope scope(&profile);
    ASSERT_NE(nullptr, Dx9BindGetD3d());
    Dx9Adapter a;
    ASSERT_TRUE(Dx9EnumGetAdapter(0, &a));
    EXPECT_EQ(u"Stand-in\u2122 \u20AC card", std::u16string(a.description));
    char16_t text[64] = u"x";
    uint32_t caps = 0;
    uint64_t memory = 0;
    ASSERT_TRUE(GrDeviceQuery(GR_INTERFACE_DX9, 0, 64, text, &caps, &memory));
    EXPECT_EQ(u"Stand-in\u2122 \u20AC card", std::u16string(text));
    char16_t shortText[4] = u"xyz";
    ASSERT_TRUE(GrDeviceQuery(GR_INTERFACE_DX9, 0, 4, shortText, &caps, &memory));
    EXPECT_EQ(u"Sta", std::u16string(shortText));  // cut to the capacity, terminator included
}

}  // namespace
