/*
 * Keeps a process-wide table of the Direct3D 9 adapters that offer hardware rasterization, and
 * answers display driver records from it. Dx9EnumAdapters rebuilds the table, with AddAdapter
 * boiling each device's capabilities, memory size and compatibility flags down to one entry.
 * Adapters that fail the check take no slot, so a table index can differ from the Direct3D
 * ordinal, which each entry stores for later calls. Dx9Query and Dx9EnumMode look up a copy of the
 * entry through RecordAdapter and write their answers into the record. Until the table is built,
 * lookups find no adapter.
 */
#include "Engine/Gr/Dx9/Dx9Int.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/SysInfo.h"

#include <cstring>

namespace Dx9EnumDetail {

Dx9Adapter* s_adapters = nullptr;
uint32_t s_count = 0;

// Adapter entries keep a pointer to one of these tables and are copied by value, so the tables
// must stay alive as long as any copy.
const uint32_t QUALITY_NVIDIA[5] = {0, 0, 1, 2, 2};
const uint32_t QUALITY_OTHER[5] = {0, 0, 0, 1, 1};
constexpr uint32_t VIDMEM_LIMIT = 0xDFFFFFFF;

uint32_t ClampVideoMemory(uint64_t bytes) {
    return bytes >= VIDMEM_LIMIT ? VIDMEM_LIMIT : uint32_t(bytes);
}

// The fallback when DXGI gives no size. It asks the default display driver, whichever adapter is
// being added, and returns 0 if any step fails. The interface is released before its library is
// unloaded.
uint32_t DirectDrawMemory() {
    uint32_t total = 0;
    HD3dLib lib = D3dLoadLibrary("ddraw.dll");
    if (!lib)
        return 0;
    auto create = reinterpret_cast<DirectDrawCreateProc>(D3dGetProcAddress(lib, "DirectDrawCreate"));
    IDirectDraw7* ddraw = nullptr;
    if (create && !FAILED(create(nullptr, &ddraw)) && ddraw) {
        if (FAILED(ddraw->GetAvailableVidMem(DDSCAPS_LOCALVIDMEM | DDSCAPS_3DDEVICE, &total, nullptr)))
            total = 0;
        ddraw->Release();
    }
    D3dFreeLibrary(lib);
    return total;
}

void NarrowText(char* out, uint32_t chars, const char16_t* text) {
    uint32_t i = 0;
    // Writing i + 1 < chars keeps room for the terminator: with chars = 4, "abcdef" becomes "abc".
    // The terminator is written regardless, so chars must be at least 1.
    for (; i + 1 < chars && text[i]; ++i)
        out[i] = text[i] < 0x100 ? char(text[i]) : '?';
    out[i] = 0;
}

void AddAdapter(IDirect3D9* d3d, IDXGIFactory* factory, uint32_t ordinal) {
    D3DCAPS9 caps;
    if (FAILED(d3d->GetDeviceCaps(ordinal, D3DDEVTYPE_HAL, &caps)) ||
        !(caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION))
        return;
    // The slot is claimed only after the capability check, so the used entries stay contiguous.
    Dx9Adapter& a = s_adapters[s_count++];
    std::memset(&a, 0, sizeof(a));
    a.ordinal = ordinal;
    a.deviceType = D3DDEVTYPE_HAL;
    a.clipPlanes = caps.MaxUserClipPlanes;
    a.psVersion = caps.PixelShaderVersion;
    a.stages = caps.MaxTextureBlendStages < caps.MaxSimultaneousTextures ? caps.MaxTextureBlendStages
                                                                         : caps.MaxSimultaneousTextures;
    a.vsVersion = caps.VertexShaderVersion;
    // Must run before the vendor, device, driver text and compat fields are read below; apart from
    // the clearing above, nothing earlier in this method sets them.
    DxAdapterCompat(&a);

    uint64_t memory = 0;
    IDXGIAdapter* dxgi = nullptr;
    if (factory && !FAILED(factory->EnumAdapters(ordinal, &dxgi)) && dxgi) {
        DXGI_ADAPTER_DESC desc;
        if (!FAILED(dxgi->GetDesc(&desc))) {
            const uint64_t sum = desc.DedicatedVideoMemory + desc.SharedSystemMemory;
            // Where the sizes are 32 bits wide the sum can wrap: 0xC0000000 + 0x80000000 gives
            // 0x40000000, less than the first term, and the limit is used instead.
            memory = sum < desc.DedicatedVideoMemory ? VIDMEM_LIMIT : sum;
            std::memcpy(a.description, desc.Description, sizeof(a.description));
            a.description[127] = 0;
        }
        dxgi->Release();
    }
    if (!memory)
        memory = DirectDrawMemory();
    // With no size from either source, 512 MB is assumed.
    a.videoMemory = memory ? ClampVideoMemory(memory) : 0x20000000;

    // Only the first listed adapter is reported to the system information, and before the compat
    // flags below replace its memory size.
    if (s_count == 1) {
        OsGraphicsInfo info{};
        info.value1 = a.vendorId;
        info.value2 = a.deviceId;
        info.videoMemoryMb = a.videoMemory >> 20;
        NarrowText(info.description, sizeof(info.description), a.description);
        NarrowText(info.text, sizeof(info.text), a.driverText);
        OsSetGraphicsInfo(info);
    }
    if (!a.clipPlanes)
        a.compat |= DX_COMPAT_NO_CLIP_PLANES;
    if (a.compat & DX_COMPAT_VIDMEM_16MB)
        a.videoMemory = 16u << 20;
    else if (a.compat & DX_COMPAT_VIDMEM_64MB)
        a.videoMemory = 64u << 20;

    uint32_t word = DX_CAPS_LISTED | DX_CAPS_HARDWARE;
    if (caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION)
        word |= DX_CAPS_HW_RASTER;
    if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
        word |= DX_CAPS_HW_TNL;
    if (caps.CubeTextureFilterCaps & D3DPTFILTERCAPS_MIPFPOINT)
        word |= DX_CAPS_CUBE_MIPS;
    if ((caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) && !(a.compat & DX_COMPAT_NO_ANISOTROPY)) {
        // The bits add up: a maximum of 8 sets 0x2 and 0x4, a maximum of 16 all three.
        if (caps.MaxAnisotropy >= 4)
            word |= 0x2;
        if (caps.MaxAnisotropy >= 8)
            word |= 0x4;
        if (caps.MaxAnisotropy >= 16)
            word |= 0x8;
    }
    if (caps.TextureFilterCaps & D3DPTFILTERCAPS_MIPFLINEAR)
        word |= DX_CAPS_TRILINEAR;
    if (caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA)
        word |= DX_CAPS_GAMMA;
    if ((caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) || !(caps.TextureCaps & D3DPTEXTURECAPS_POW2))
        word |= DX_CAPS_NONPOW2;
    // The low 16 bits hold major and minor version, so 2.0 reads as 0x200. Each version sets the
    // bits of the lower ones too.
    const uint32_t ps = caps.PixelShaderVersion & 0xFFFF;
    if (ps >= 0x101)
        word |= 0x8000;
    if (ps >= 0x104)
        word |= 0x10000;
    if (ps >= 0x200)
        word |= 0x20000;
    if (ps >= 0x300)
        word |= 0x40000;
    if ((caps.VertexShaderVersion & 0xFFFF) >= 0x101)
        word |= DX_CAPS_VS;
    if (a.compat & DX_COMPAT_FORCE_VS11) {
        if (!(a.compat & DX_COMPAT_SOFTWARE_VP))
            AssertFailed("device->compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING", __FILE__,
                         __LINE__);
        a.vsVersion = D3DVS_VERSION(1, 1);
        word |= DX_CAPS_VS | DX_CAPS_HW_TNL;
    }
    // Vertex shaders are dropped on devices without pixel shader 1.1. This comes before the compat
    // flag clears the pixel bit, so that flag alone does not take vertex shaders away.
    if ((word & DX_CAPS_VS) && !(word & DX_CAPS_PS11))
        word &= ~DX_CAPS_VS;
    if (a.compat & DX_COMPAT_NO_PS11)
        word &= ~DX_CAPS_PS11;
    if (a.compat & DX_COMPAT_NO_VERTEX_SHADERS)
        word &= ~DX_CAPS_VS;
    if (word & DX_CAPS_VS) {
        word |= DX_CAPS_VS_CONSTANTS;
        a.vsConstantsAlso = 128;
        const uint32_t n = caps.MaxVertexShaderConst;
        // Kept within 96 to 256: a device reporting 8192 constants gets 256.
        a.vsConstants = n < 96 ? 96 : n > 256 ? 256 : n;
    }
    if (!(a.compat & DX_COMPAT_NO_MULTISAMPLE)) {
        const uint32_t samples[4] = {2, 3, 4, 8};
        for (uint32_t i = 0; i < 4; ++i)
            if (!FAILED(d3d->CheckDeviceMultiSampleType(ordinal, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                        samples[i], nullptr)))
                word |= DX_CAPS_MULTISAMPLE_1 << i;
        uint32_t q = 0;
        // The non-maskable type is tried only if none of the bits in 0x1C00 came from the sample
        // counts above. With q = 1, vendor 0x10DE ends with 0x400 and 0x800, others with 0x400 and
        // 0x1000.
        if (!(word & 0x1C00) &&
            !FAILED(d3d->CheckDeviceMultiSampleType(ordinal, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                    D3DMULTISAMPLE_NONMASKABLE, &q))) {
            a.nonMaskable = 1;
            word |= 0x400;
            if (a.vendorId == 0x10DE) {
                a.msQuality = QUALITY_NVIDIA;
                if (q >= 1)
                    word |= 0x800;
                if (q > 1)
                    word |= 0x1000;
            } else {
                a.msQuality = QUALITY_OTHER;
                if (q >= 1)
                    word |= 0x1000;
            }
        }
    }
    a.caps = word;
}

}  // namespace Dx9EnumDetail

void Dx9EnumAdapters(IDirect3D9* d3d, IDXGIFactory* factory) {
    // Freeing first lets the enumeration be repeated, and leaves an empty table if no adapter is
    // reported.
    Dx9EnumFree();
    const uint32_t n = d3d->GetAdapterCount();
    if (!n)
        return;
    Dx9EnumDetail::s_adapters =
        static_cast<Dx9Adapter*>(MemAlloc(n * sizeof(Dx9Adapter), 2, __FILE__, __LINE__));
    for (uint32_t i = 0; i < n; ++i)
        Dx9EnumDetail::AddAdapter(d3d, factory, i);
}

void Dx9EnumFree() {
    MemFree(Dx9EnumDetail::s_adapters);
    Dx9EnumDetail::s_adapters = nullptr;
    Dx9EnumDetail::s_count = 0;
}

bool Dx9EnumGetAdapter(uint32_t index, Dx9Adapter* out) {
    if (index >= Dx9EnumDetail::s_count)
        return false;
    *out = Dx9EnumDetail::s_adapters[index];
    return true;
}

uint32_t Dx9EnumCount() {
    return Dx9EnumDetail::s_count;
}

namespace Dx9EnumDetail {

// The binding and the adapter a query record names; DDI_OK or the record's answer.
uint32_t RecordAdapter(const DdiRecord& record, IDirect3D9** d3d, Dx9Adapter* adapter) {
    *d3d = Dx9BindGetD3d();
    if (!*d3d)
        return 5;
    return Dx9EnumGetAdapter(record.Word(8), adapter) ? DDI_OK : DDI_ERR_NO_DEVICE;
}

}  // namespace Dx9EnumDetail

uint32_t Dx9Query(const DdiRecord& record) {
    IDirect3D9* d3d;
    Dx9Adapter a;
    if (const uint32_t result = Dx9EnumDetail::RecordAdapter(record, &d3d, &a))
        return result;
    D3DADAPTER_IDENTIFIER9 id;
    DxCheckResult(d3d->GetAdapterIdentifier(a.ordinal, 0, &id));
    const uint32_t chars = record.Word(12);
    // A zero character count means the caller wants no description; caps and memory are written
    // either way.
    if (chars) {
        Dx9AnsiDescription(DdiResolve<char16_t>(record.data, 16), chars, id);
    }
    *DdiResolve<uint32_t>(record.data, 20) = a.caps;
    *DdiResolve<uint64_t>(record.data, 24) = a.videoMemory;
    return DDI_OK;
}

uint32_t Dx9EnumMode(const DdiRecord& record) {
    IDirect3D9* d3d;
    Dx9Adapter a;
    if (const uint32_t result = Dx9EnumDetail::RecordAdapter(record, &d3d, &a))
        return result;
    const uint32_t index = record.Word(12);
    // Answering 6 past the last mode lets a caller count the index up from 0 until it gets that
    // answer.
    if (index >= d3d->GetAdapterModeCount(a.ordinal, D3DFMT_X8R8G8B8))
        return 6;
    D3DDISPLAYMODE mode;
    DxCheckResult(d3d->EnumAdapterModes(a.ordinal, D3DFMT_X8R8G8B8, index, &mode));
    *DdiResolve<uint32_t>(record.data, 16) = mode.Width;
    *DdiResolve<uint32_t>(record.data, 20) = mode.Height;
    // The 32-bit formats count as 24 because their remaining eight bits carry no colour.
    const bool deep =
        mode.Format == D3DFMT_R8G8B8 || mode.Format == D3DFMT_A8R8G8B8 || mode.Format == D3DFMT_X8R8G8B8;
    *DdiResolve<uint32_t>(record.data, 24) = deep ? 24 : 16;
    *DdiResolve<uint32_t>(record.data, 28) = mode.RefreshRate;
    return DDI_OK;
}
