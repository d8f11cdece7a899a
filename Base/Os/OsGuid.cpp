/*
 * Fills a GUID with 16 bytes from the system's random source, then fixes six bits for version and
 * variant, which leaves 122 random.
 */
#include "Base/Os/OsGuid.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cerrno>
#include <cstring>

int OsCreateGuid(Guid* guid) {
    ASSERT(guid);
    uint8_t bytes[16];
    if (OsSysGetrandom(bytes, sizeof(bytes))) {
        LogMsg(LOG_ERROR, "OsCreateGuid: getrandom failed %d", errno);
        std::memset(guid, 0, sizeof(*guid));
        return 0;
    }
    std::memcpy(&guid->Data1, bytes, 4);
    std::memcpy(&guid->Data2, bytes + 4, 2);
    std::memcpy(&guid->Data3, bytes + 6, 2);
    std::memcpy(guid->Data4, bytes + 8, 8);
    // Only the top four bits change: 0xABCD becomes 0x4BCD. Below, 0xFF becomes 0xBF.
    guid->Data3 = uint16_t((guid->Data3 & 0x0FFF) | 0x4000);   // version 4: random
    guid->Data4[0] = uint8_t((guid->Data4[0] & 0x3F) | 0x80);  // the RFC 4122 variant
    return 1;
}
