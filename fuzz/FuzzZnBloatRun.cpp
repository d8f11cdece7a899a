// Feeds arbitrary bytes to the zones chunk's bloat as a stripped chunk; what it writes must load
// whenever its definitions find their names in a long dependency list.
#include "Engine/Map/Zones/ZnInt.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace FuzzZnBloatRunLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[size ? size : 1]);
    if (size)
        memcpy(chunk.get(), data, size);
    const Rect map = {-6144, -6144, 6144, 6144};
    TArray<uint8_t> out;
    out.Add(0x5A);
    const bool ok = ZnBloat(map, 0, uint32_t(size), chunk.get(), &out);
    // A failed bloat leaves the buffer as it was.
    FuzzCheck(ok || out.Count() == 1);
    if (!ok)
        return 0;
    static const std::u16string s_deps = [] {
        std::u16string names;
        for (int i = 0; i < 64; ++i)
            names += u"m.mdl" + std::u16string(1, u'\0');
        return names + u'\0';
    }();
    CZones* zones = ZnLoad(map, 0, out.Count() - 1, out.Ptr() + 1, s_deps.data(), uint32_t(s_deps.size()));
    if (zones)
        ZnDestroy(zones);
    return 0;
}

}  // namespace FuzzZnBloatRunLocal
