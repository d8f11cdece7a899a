// Preference blobs from the login server and the character store: whatever the bytes, reading
// stays inside them, and a blob written from what was read reads back to the same blob.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Base/Rtl/Array.h"
#include "Game/Pref/PrInt.h"
#include "Game/Pref/Pref.h"
#include "fuzz/FuzzCheck.h"

namespace FuzzPrefBlobLocal {

namespace {
void CheckStable(uint32_t location) {
    TArray<uint8_t> first, second;
    PrefBuildBlob(location, &first);
    if (location == PREF_LOCATION_ACCT)
        PrefLoadAccountBlob(first.Count(), first.Ptr());
    else
        PrefLoadCharacterBlob(first.Count(), first.Ptr());
    PrefBuildBlob(location, &second);
    FuzzCheck(first.Count() == second.Count() && std::memcmp(first.Ptr(), second.Ptr(), first.Count()) == 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    static bool s_loaded = false;
    if (!s_loaded) {
        PrefLoad();
        s_loaded = true;
    }
    PrefResetAccount();
    const uint32_t bytes = uint32_t(size);
    PrefLoadAccountBlob(bytes, bytes ? data : nullptr);
    CheckStable(PREF_LOCATION_ACCT);
    PrefLoadCharacterBlob(bytes, bytes ? data : nullptr);
    CheckStable(PREF_LOCATION_CHAR);
    return 0;
}

}  // namespace FuzzPrefBlobLocal
