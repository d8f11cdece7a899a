/*
 * Works out which flags and levels a display adapter gets from its vendor id, device id, driver
 * version and OS version. DxAdapterCompat reads the identifier from Direct3D, packs the OS version
 * into one word and hands the values to Dx9CompatCompute. That function walks three tables in
 * turn: the device rows give a vendor class and a device class, the rules for those classes add
 * flags, and the level rows replace the default levels. The outcome is stored in the adapter.
 */
#include "Engine/Gr/Dx9/Dx9Int.h"

#include "Base/Os/Assert.h"
#include "Base/Os/SysInfo.h"
#include "Base/Rtl/Ansi.h"
#include "Base/Rtl/Str.h"

#include <cstring>

namespace Dx9CompatDetail {

struct Dx9CompatDevice {
    uint32_t vendorId;
    uint32_t vendorClass;
    uint32_t first;
    uint32_t last;
    uint32_t deviceClass;
};
// A zero class matches anything. The version range is half open: from is included, below is not,
// so two rules can meet at one version without both applying to it.
struct Dx9CompatRule {
    uint32_t vendorClass;
    uint32_t deviceClass;
    uint32_t osClass;
    uint64_t from;
    uint64_t below;
    uint32_t flags;
};
struct Dx9CompatLevels {
    uint32_t deviceClass;
    uint32_t level1;
    uint32_t level2;
};

#include "Engine/Gr/Dx9/Dx9CompatTable.inc"

// Indexed by vendorClass, so a class in the device table has to stay below 11. A null entry leaves
// the adapter's vendor name empty.
const char16_t* const VENDOR_NAMES[11] = {nullptr,   nullptr,     u"3dlabs", u"AMD", u"Intel", u"matrox",
                                          u"NVIDIA", u"Qualcomm", u"s3",     u"sis", nullptr};

uint32_t OsClass(uint16_t word) {
    switch (word) {
        case 0x0004:
            return 1;
        case 0x0A04:
            return 2;
        case 0x5A04:
            return 3;
        case 0x0005:
            return 4;
        case 0x0105:
            return 5;
        case 0x0006:
            return 6;
        default:
            return 0;
    }
}

}  // namespace Dx9CompatDetail

Dx9CompatResult Dx9CompatCompute(uint32_t vendorId, uint32_t deviceId, uint64_t driverVersion,
                                 uint16_t osWord) {
    Dx9CompatResult r{0, 2, 2, 0, 0};
    for (const auto& row : Dx9CompatDetail::s_dx9CompatDevices) {
        if (row.vendorId != vendorId)
            continue;
        // Set before the range test, so a known vendor with an unlisted device keeps its vendor
        // class while deviceClass stays 0.
        r.vendorClass = row.vendorClass;
        if (deviceId >= row.first && deviceId <= row.last) {
            r.deviceClass = row.deviceClass;
            break;
        }
    }
    const uint32_t osClass = Dx9CompatDetail::OsClass(osWord);
    for (const auto& rule : Dx9CompatDetail::s_dx9CompatRules) {
        if ((rule.vendorClass && rule.vendorClass != r.vendorClass) ||
            (rule.deviceClass && rule.deviceClass != r.deviceClass) ||
            (rule.osClass && rule.osClass != osClass))
            continue;
        if (driverVersion >= rule.from && driverVersion < rule.below)
            r.flags |= rule.flags;
    }
    r.flags |= 0x1;
    for (const auto& row : Dx9CompatDetail::s_dx9CompatLevels) {
        if (row.deviceClass == r.deviceClass) {
            r.level1 = row.level1;
            r.level2 = row.level2;
        }
    }
    return r;
}

void Dx9AnsiDescription(char16_t* out, uint32_t chars, const D3DADAPTER_IDENTIFIER9& id) {
    // The length is capped at the size of Description, so a text that fills it without a
    // terminator is not read past its end.
    AnsiToWideN(out, id.Description, uint32_t(strnlen(id.Description, sizeof(id.Description))), chars);
}

void DxAdapterCompat(Dx9Adapter* adapter) {
    adapter->compat = 0;
    adapter->level1 = 2;
    adapter->level2 = 2;
    // Other device types keep the defaults set above, and their ids and texts are not touched.
    if (adapter->deviceType != D3DDEVTYPE_HAL)
        return;
    IDirect3D9* d3d = Dx9BindGetD3d();
    ASSERT(d3d);
    D3DADAPTER_IDENTIFIER9 id;
    DxCheckResult(d3d->GetAdapterIdentifier(adapter->ordinal, 0, &id));
    adapter->deviceId = id.DeviceId;
    adapter->vendorId = id.VendorId;
    Dx9AnsiDescription(adapter->description, 128, id);
    const uint32_t high = uint32_t(id.DriverVersion >> 32);
    const uint32_t low = uint32_t(id.DriverVersion);
    char text[20];
    StrPrintfA(text, sizeof(text), "%u.%u.%u.%u", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
    uint32_t i = 0;
    for (; text[i]; ++i)
        adapter->driverText[i] = char16_t(text[i]);
    adapter->driverText[i] = 0;

    const OsVersionInfo os = OsGetVersion();
    // Major version in the low byte, minor in the high byte: 5.1 becomes 0x0105, which OsClass
    // maps to 5.
    const uint16_t osWord = uint16_t(os.major | (os.minor << 8));
    const Dx9CompatResult r = Dx9CompatCompute(id.VendorId, id.DeviceId, id.DriverVersion, osWord);
    adapter->compat = r.flags;
    adapter->level1 = r.level1;
    adapter->level2 = r.level2;
    std::memset(adapter->vendorName, 0, sizeof(adapter->vendorName));
    if (const char16_t* name = Dx9CompatDetail::VENDOR_NAMES[r.vendorClass])
        StrCopy(adapter->vendorName, name, 32);
}
