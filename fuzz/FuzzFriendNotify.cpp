// The friend table under whatever the login server's notifications carry: short payloads, names
// without terminators, renames onto other entries' names, categories and statuses past their
// ranges, more entries than the table holds. An input is a run of notifications, each a code
// selector byte, a 16-bit payload size and the payload; after every one the category counters
// match the entries and every entry is found by its names.
#include "Game/Friend/FriendCli.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzFriendNotifyLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint32_t kCodes[] = {FRIEND_NOTIFY_UPDATE, FRIEND_NOTIFY_RENAME, FRIEND_NOTIFY_VALUE,
                                      FRIEND_NOTIFY_STATUS, 41};
    FriendTableInit();
    FriendClear();
    size_t at = 0;
    while (at + 3 <= size) {
        const uint32_t code = kCodes[data[at] % (sizeof(kCodes) / sizeof(kCodes[0]))];
        uint16_t bytes;
        std::memcpy(&bytes, data + at + 1, 2);
        at += 3;
        if (bytes > size - at)
            bytes = uint16_t(size - at);
        FriendOnNotify(code, data + at, bytes);
        at += bytes;
        const char* reason = nullptr;
        FuzzCheck(FriendCheckInvariants(&reason));
        uint32_t iterator = 0;
        while (const FriendRec* rec = FriendEnum(&iterator))
            FuzzCheck(FriendFindByName(rec->friendName) == rec);
    }
    return 0;
}

}  // namespace FuzzFriendNotifyLocal
