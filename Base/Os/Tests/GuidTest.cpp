/*
 * Checks that generated GUIDs carry the right version and variant bits, do not repeat over 1000
 * draws, and come out all zero when the random source fails.
 */
#include "Base/Os/OsGuid.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Str.h"
#include "Testing/Testing.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

TEST(OsGuid, NewGuidsAreRandomVersion4InTheWindowsLayout) {
    std::set<std::u16string> seen;
    for (int i = 0; i < 1000; ++i) {
        Guid guid;
        ASSERT_EQ(1, OsCreateGuid(&guid));
        EXPECT_EQ(0x4000, guid.Data3 & 0xF000);
        // The top two bits of this byte must be binary 10, the standard variant.
        EXPECT_EQ(0x80, guid.Data4[0] & 0xC0);
        char16_t text[40];
        GuidToString(guid, 40, text);
        // The text form shows the version as the first digit of the third group.
        EXPECT_EQ(u'4', text[14]);
        seen.insert(text);
    }
    EXPECT_EQ(1000u, seen.size());
}

TEST(OsGuid, FailingRandomSourceGivesAZeroGuid) {
    Guid guid;
    // Filled with junk first, so the zeros must come from the call.
    std::memset(&guid, 0xAB, sizeof(guid));
    OsSyscallFailNth(OS_SYSCALL_GETRANDOM, 1, ENOSYS);
    EXPECT_EQ(0, OsCreateGuid(&guid));
    OsSyscallReset();
    const Guid zero{};
    EXPECT_EQ(0, std::memcmp(&zero, &guid, sizeof(guid)));
}
