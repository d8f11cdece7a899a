// Stands in for Direct3D 9, DXGI and DirectDraw: the interfaces and published numbers the
// graphics back end calls, over a recording and validating device of our own. Nothing here draws
// on a screen; surfaces hold real pixels so that clears and copies can be checked. The libraries
// load only when a test or the environment variable VH_D3D9_PROFILE picks an adapter profile;
// otherwise "d3d9.dll" is missing, as on a machine without Direct3D 9.
#pragma once

#include <cstdint>

using HRESULT = int32_t;

constexpr HRESULT D3D_OK = 0;
constexpr HRESULT S_OK = 0;
// The cast keeps the bit pattern and makes the code negative, 0x80004005 becoming -2147467259,
// which is what FAILED tests for.
constexpr HRESULT E_FAIL = int32_t(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000E);
constexpr HRESULT D3DERR_INVALIDCALL = int32_t(0x8876086C);
// A lost device cannot be reset yet. D3DERR_DEVICENOTRESET is the later state, in which Reset may
// be called, so a recovery loop must tell the two apart.
constexpr HRESULT D3DERR_DEVICELOST = int32_t(0x88760868);
constexpr HRESULT D3DERR_DEVICENOTRESET = int32_t(0x88760869);
constexpr HRESULT D3DERR_NOTAVAILABLE = int32_t(0x8876086A);
constexpr HRESULT D3DERR_NOTFOUND = int32_t(0x88760866);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = int32_t(0x8876017C);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = int32_t(0x88760827);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = int32_t(0x887A0002);
// Relies on HRESULT being signed: failure codes have the top bit set. Zero and positive codes
// count as success. With an unsigned alias the test would never be true.
inline bool FAILED(HRESULT hr) {
    return hr < 0;
}

constexpr uint32_t D3D_SDK_VERSION = 32;

// Formats.
constexpr uint32_t D3DFMT_UNKNOWN = 0;
constexpr uint32_t D3DFMT_R8G8B8 = 20;
// Channel names run from the highest bits to the lowest, so on a little-endian machine a pixel
// lies in memory as blue, green, red, alpha.
constexpr uint32_t D3DFMT_A8R8G8B8 = 21;
// Same 32-bit layout as D3DFMT_A8R8G8B8, but the top byte carries no alpha and its content must
// not be relied on.
constexpr uint32_t D3DFMT_X8R8G8B8 = 22;
constexpr uint32_t D3DFMT_R5G6B5 = 23;
constexpr uint32_t D3DFMT_X1R5G5B5 = 24;
constexpr uint32_t D3DFMT_A1R5G5B5 = 25;
constexpr uint32_t D3DFMT_A4R4G4B4 = 26;
constexpr uint32_t D3DFMT_A8 = 28;
constexpr uint32_t D3DFMT_X4R4G4B4 = 30;
constexpr uint32_t D3DFMT_D24S8 = 75;
// Block-compressed formats (four-character codes): 4 x 4 pixels in 8 (DXT1) or 16 bytes.
constexpr uint32_t D3DFMT_DXT1 = 0x31545844;
// The characters sit lowest byte first, so DXT1 to DXT5 differ only in the top byte, 0x31 to 0x35.
// Sizes count whole blocks: an 8 x 8 level has four blocks, 32 bytes in DXT1 and 64 in the others,
// and a 1 x 1 level still takes one full block.
constexpr uint32_t D3DFMT_DXT2 = 0x32545844;
constexpr uint32_t D3DFMT_DXT3 = 0x33545844;
constexpr uint32_t D3DFMT_DXT4 = 0x34545844;
constexpr uint32_t D3DFMT_DXT5 = 0x35545844;
constexpr uint32_t D3DFMT_D16 = 80;
// A depth texture that shaders can sample (four-character code "INTZ").
constexpr uint32_t D3DFMT_INTZ = 0x5A544E49;

constexpr uint32_t D3DDEVTYPE_HAL = 1;
constexpr uint32_t D3DADAPTER_DEFAULT = 0;

constexpr uint32_t D3DMULTISAMPLE_NONE = 0;
// Not a count of one sample: with this type the quality level selects the mode. From 2 upwards the
// value is the sample count itself.
constexpr uint32_t D3DMULTISAMPLE_NONMASKABLE = 1;
constexpr uint32_t D3DMULTISAMPLE_2_SAMPLES = 2;
constexpr uint32_t D3DMULTISAMPLE_3_SAMPLES = 3;
constexpr uint32_t D3DMULTISAMPLE_4_SAMPLES = 4;
constexpr uint32_t D3DMULTISAMPLE_8_SAMPLES = 8;

// Combines with hardware vertex processing only. The software and hardware flags below exclude
// each other.
constexpr uint32_t D3DCREATE_PUREDEVICE = 0x10;
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;

// Back buffer contents are undefined after Present, so each frame must be drawn in full.
// Multisampled back buffers need this swap effect.
constexpr uint32_t D3DSWAPEFFECT_DISCARD = 1;
constexpr uint32_t D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 1;
// A flag in the top bit, not a number of refreshes, so it must not be compared or counted with as
// an interval.
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

// Resources in this pool must be released before Reset can succeed, and made again afterwards.
// Managed and system-memory resources survive it.
constexpr uint32_t D3DPOOL_DEFAULT = 0;
constexpr uint32_t D3DPOOL_MANAGED = 1;
constexpr uint32_t D3DPOOL_SYSTEMMEM = 2;

constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr uint32_t D3DRTYPE_SURFACE = 1;
constexpr uint32_t D3DRTYPE_TEXTURE = 3;
constexpr uint32_t D3DRTYPE_CUBETEXTURE = 5;
constexpr uint32_t D3DUSAGE_WRITEONLY = 0x8;
// Usage and lock flags are separate sets whose values overlap: this one equals D3DLOCK_READONLY.
// All are plain uint32_t, so the compiler will not notice a flag passed to the wrong call.
constexpr uint32_t D3DUSAGE_SOFTWAREPROCESSING = 0x10;
constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x800;
// Keeps a lock from marking the region as changed; the caller then has to report changes through
// AddDirtyRect, or a managed texture's upload may miss them.
constexpr uint32_t D3DLOCK_NO_DIRTY_UPDATE = 0x8000;
constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;
constexpr uint32_t D3DLOCK_READONLY = 0x10;
// A promise by the caller not to touch data that earlier draws may still read, so the lock need
// not wait. D3DLOCK_DISCARD instead gives up the old contents, so everything needed must be
// written again. Both are meant for dynamic buffers.
constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
constexpr uint32_t D3DLOCK_DISCARD = 0x2000;
// Index formats share the number space of the pixel formats. A 16-bit index takes 2 bytes and a
// 32-bit one 4, which sets the buffer length: 300 indices need 600 or 1200 bytes.
constexpr uint32_t D3DFMT_INDEX16 = 101;
constexpr uint32_t D3DFMT_INDEX32 = 102;

constexpr uint32_t D3DCLEAR_TARGET = 0x1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
// Valid only when the bound depth format has stencil bits, as D3DFMT_D24S8 does and D3DFMT_D16
// does not.
constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

constexpr uint32_t D3DBACKBUFFER_TYPE_MONO = 0;
constexpr uint32_t D3DSGR_NO_CALIBRATION = 0;

// Vertex declarations.
struct D3DVERTEXELEMENT9 {
    uint16_t Stream;
    // Counted in bytes from the start of the vertex within its stream. A FLOAT3 position at 0, a
    // D3DCOLOR at 12 and a FLOAT2 at 16 give a stride of 24.
    uint16_t Offset;
    uint8_t Type;
    uint8_t Method;
    uint8_t Usage;
    // Tells elements of equal usage apart, such as two sets of texture coordinates numbered 0 and
    // 1.
    uint8_t UsageIndex;
};
constexpr uint8_t D3DDECLTYPE_FLOAT2 = 1;
constexpr uint8_t D3DDECLTYPE_FLOAT3 = 2;
// Four bytes that the shader sees as red, green, blue, alpha scaled to 0..1, whereas UBYTE4
// arrives unscaled as 0..255, as blend indices need.
constexpr uint8_t D3DDECLTYPE_D3DCOLOR = 4;
constexpr uint8_t D3DDECLTYPE_UBYTE4 = 5;
constexpr uint8_t D3DDECLTYPE_UNUSED = 17;
constexpr uint8_t D3DDECLMETHOD_DEFAULT = 0;
constexpr uint8_t D3DDECLUSAGE_POSITION = 0;
constexpr uint8_t D3DDECLUSAGE_BLENDINDICES = 2;
constexpr uint8_t D3DDECLUSAGE_NORMAL = 3;
constexpr uint8_t D3DDECLUSAGE_TEXCOORD = 5;
constexpr uint8_t D3DDECLUSAGE_TANGENT = 6;
constexpr uint8_t D3DDECLUSAGE_BINORMAL = 7;
constexpr uint8_t D3DDECLUSAGE_COLOR = 10;
// CreateVertexDeclaration takes no element count, so an array must finish with this entry; stream
// 0xFF is what marks the end.
constexpr D3DVERTEXELEMENT9 D3DDECL_END = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};
// Does not count the end marker, so an array for the longest declaration needs 65 entries.
constexpr uint32_t MAXD3DDECLLENGTH = 64;

// Capability bits.
constexpr uint32_t D3DCAPS2_FULLSCREENGAMMA = 0x20000;
constexpr uint32_t D3DCURSORCAPS_COLOR = 0x1;
constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr uint32_t D3DDEVCAPS_HWRASTERIZATION = 0x80000;
constexpr uint32_t D3DDEVCAPS_PUREDEVICE = 0x100000;
// Read together with D3DPTEXTURECAPS_NONPOW2CONDITIONAL. Neither bit: sizes such as 640 x 480 are
// free to use. Both bits: they work with restrictions, among them a single level and clamped
// addressing. This bit alone: sizes must be powers of two.
constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
constexpr uint32_t D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
constexpr uint32_t D3DPTEXTURECAPS_CUBEMAP = 0x800;
constexpr uint32_t D3DPTEXTURECAPS_CUBEMAP_POW2 = 0x20000;
constexpr uint32_t D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400;
constexpr uint32_t D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
constexpr uint32_t D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;

// Packs so that versions compare as integers: 3.0 gives 0xFFFE0300, above 2.0 at 0xFFFE0200. A
// minor number over 255 would spill into the major.
constexpr uint32_t D3DVS_VERSION(uint32_t major, uint32_t minor) {
    return 0xFFFE0000 | (major << 8) | minor;
}
// The prefix differs from the vertex one, so any pixel version is greater than any vertex version;
// compare only within one kind.
constexpr uint32_t D3DPS_VERSION(uint32_t major, uint32_t minor) {
    return 0xFFFF0000 | (major << 8) | minor;
}

// Render states the back end sets at device creation.
constexpr uint32_t D3DRS_DITHERENABLE = 26;
// The value is a bit mask with one bit for each plane given to SetClipPlane: planes 0 and 2
// together are 5.
constexpr uint32_t D3DRS_CLIPPLANEENABLE = 152;
constexpr uint32_t D3DRS_AMBIENT = 139;
constexpr uint32_t D3DRS_LOCALVIEWER = 142;
constexpr uint32_t D3DRS_NORMALIZENORMALS = 143;
// A bound for tables indexed by state number; the states listed above, 26 to 152, fit below it.
constexpr uint32_t D3D_RENDER_STATES = 256;

// DirectDraw surface capabilities for the video-memory question.
constexpr uint32_t DDSCAPS_3DDEVICE = 0x2000;
constexpr uint32_t DDSCAPS_LOCALVIDMEM = 0x10000000;

// Holds a selection of the published fields, so its layout is not that of the real structure.
// Reach it by field name, never by offset or size.
struct D3DCAPS9 {
    uint32_t DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t Caps2;
    uint32_t CursorCaps;
    uint32_t DevCaps;
    uint32_t TextureCaps;
    uint32_t TextureFilterCaps;
    uint32_t CubeTextureFilterCaps;
    uint32_t MaxAnisotropy;
    uint32_t MaxTextureBlendStages;
    uint32_t MaxSimultaneousTextures;
    uint32_t MaxUserClipPlanes;
    // Carries the 0xFFFE prefix, so compare it with a D3DVS_VERSION result and not with a bare
    // major number.
    uint32_t VertexShaderVersion;
    uint32_t MaxVertexShaderConst;
    uint32_t PixelShaderVersion;
};

struct D3DADAPTER_IDENTIFIER9 {
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    uint64_t DriverVersion;  // major.minor in the high word, build.revision in the low
    uint32_t VendorId;
    uint32_t DeviceId;
    uint32_t SubSysId;
    uint32_t Revision;
};

struct D3DDISPLAYMODE {
    uint32_t Width;
    uint32_t Height;
    uint32_t RefreshRate;
    uint32_t Format;
};

using HD3dWindow = void*;

struct D3DPRESENT_PARAMETERS {
    // In windowed mode a zero width or height takes the window's client size. CreateDevice and
    // Reset receive the structure by non-const pointer because Direct3D writes the values it chose
    // back into it.
    uint32_t BackBufferWidth;
    uint32_t BackBufferHeight;
    uint32_t BackBufferFormat;
    uint32_t BackBufferCount;
    uint32_t MultiSampleType;
    uint32_t MultiSampleQuality;
    uint32_t SwapEffect;
    HD3dWindow hDeviceWindow;
    int32_t Windowed;
    int32_t EnableAutoDepthStencil;
    // Read only when EnableAutoDepthStencil is nonzero.
    uint32_t AutoDepthStencilFormat;
    uint32_t Flags;
    // Must be 0 when Windowed is nonzero.
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t PresentationInterval;
};

struct D3DSURFACE_DESC {
    uint32_t Format;
    uint32_t Pool;
    uint32_t Width;
    uint32_t Height;
    uint32_t MultiSampleType;
};

struct D3DVIEWPORT9 {
    uint32_t X;
    uint32_t Y;
    uint32_t Width;
    uint32_t Height;
    float MinZ;
    float MaxZ;
};

// Draw calls count primitives, not vertices. Ten primitives read 20 vertices as a line list, 11 as
// a line strip and 30 as a triangle list.
constexpr uint32_t D3DPT_LINELIST = 2;
constexpr uint32_t D3DPT_LINESTRIP = 3;
constexpr uint32_t D3DPT_TRIANGLELIST = 4;

constexpr uint32_t D3DTEXF_NONE = 0;
constexpr uint32_t D3DTEXF_POINT = 1;
constexpr uint32_t D3DTEXF_LINEAR = 2;

struct D3DLOCKED_RECT {
    // Bytes from one row to the next, which can exceed width times pixel size, so step rows by it.
    // In block-compressed formats a row is a row of blocks: 64 pixels of DXT1 are 16 blocks, at
    // least 128 bytes.
    int32_t Pitch;
    void* pBits;
};

struct D3DGAMMARAMP {
    // Entries span the full 16 bits, so an unchanged ramp holds i * 257 at entry i, reaching 65535
    // at 255.
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};

struct D3DCOLORVALUE {
    float r, g, b, a;
};
struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
    float Power;
};

struct DXGI_ADAPTER_DESC {
    // UTF-16 text, unlike the char strings in D3DADAPTER_IDENTIFIER9, so the two need conversion
    // before they can be compared.
    char16_t Description[128];
    uint32_t VendorId;
    uint32_t DeviceId;
    uint32_t SubSysId;
    uint32_t Revision;
    uint64_t DedicatedVideoMemory;
    uint64_t DedicatedSystemMemory;
    uint64_t SharedSystemMemory;
};

// ---- Interfaces ----

class IUnknown {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    // Protected, so delete through an interface pointer does not compile and lifetime has to go
    // through Release.
    virtual ~IUnknown() = default;
};

struct D3dRect {
    int32_t left;
    int32_t top;
    // Right and bottom are exclusive: left 10 and right 20 cover 10 pixels.
    int32_t right;
    int32_t bottom;
};

class IDirect3DSurface9 : public IUnknown {
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const void* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

// Vertex and index buffers: one shape, told apart by type for the device's binding calls.
class IDirect3DResourceBuffer9 : public IUnknown {
public:
    // size 0 locks from offset to the end.
    virtual HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;
};
class IDirect3DVertexBuffer9 : public IDirect3DResourceBuffer9 {};
class IDirect3DIndexBuffer9 : public IDirect3DResourceBuffer9 {};

class IDirect3DVertexDeclaration9 : public IUnknown {
public:
    // count gets the number of elements with the end marker; elements, when given, the elements.
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, uint32_t* count) = 0;
};

class IDirect3DVertexShader9 : public IUnknown {};
class IDirect3DPixelShader9 : public IUnknown {};
// What 2-D and cube textures share, and what a texture stage binds.
class IDirect3DBaseTexture9 : public IUnknown {
public:
    // A full chain for 8 x 2 has four levels: 8 x 2, 4 x 1, 2 x 1 and 1 x 1. Valid level arguments
    // run from 0 to this count minus one.
    virtual uint32_t GetLevelCount() = 0;
    virtual uint32_t SetLOD(uint32_t lod) = 0;  // returns the one before
    virtual uint32_t SetPriority(uint32_t priority) = 0;
    virtual void PreLoad() = 0;
};

// A 2-D texture: a chain of levels, each half the size of the one before (at least 1).
class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
    virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) = 0;
    // A surface over the level's own memory; it keeps the texture alive while held.
    virtual HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const D3dRect* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect(uint32_t level) = 0;
    virtual HRESULT AddDirtyRect(const D3dRect* rect) = 0;
};

// Faces of a cube texture.
constexpr uint32_t D3DCUBEMAP_FACE_POSITIVE_X = 0;
// Faces pair up by axis: face / 2 gives x, y or z, and an odd number is the negative side. Face 3
// is thus negative y.
constexpr uint32_t D3DCUBEMAP_FACE_NEGATIVE_X = 1;
constexpr uint32_t D3DCUBEMAP_FACE_POSITIVE_Y = 2;
constexpr uint32_t D3DCUBEMAP_FACE_NEGATIVE_Y = 3;
constexpr uint32_t D3DCUBEMAP_FACE_POSITIVE_Z = 4;
constexpr uint32_t D3DCUBEMAP_FACE_NEGATIVE_Z = 5;

// Six square faces, each a chain of levels like a 2-D texture's.
class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9 {
public:
    virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) = 0;
    // The surface comes with a reference that the caller must release.
    virtual HRESULT GetCubeMapSurface(uint32_t face, uint32_t level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(uint32_t face, uint32_t level, D3DLOCKED_RECT* locked, const D3dRect* rect,
                             uint32_t flags) = 0;
    virtual HRESULT UnlockRect(uint32_t face, uint32_t level) = 0;
    virtual HRESULT AddDirtyRect(uint32_t face, const D3dRect* rect) = 0;
};

class IDirect3DDevice9 : public IUnknown {
public:
    // Polled after a loss: D3DERR_DEVICELOST means wait, D3DERR_DEVICENOTRESET means release
    // default-pool resources and call Reset, D3D_OK means carry on.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT Present(const void* sourceRect, const void* destRect, HD3dWindow window,
                            const void* region) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // A count of 0 with null rects clears the whole viewport, so a smaller viewport left set
    // limits the clear. The color is packed with alpha in the top byte.
    virtual HRESULT Clear(uint32_t count, const void* rects, uint32_t flags, uint32_t color, float z,
                          uint32_t stencil) = 0;
    virtual HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type,
                                  IDirect3DSurface9** surface) = 0;
    // Adds a reference, as do the back buffer and depth getters. One left unreleased keeps a
    // default-pool surface alive and makes Reset fail.
    virtual HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
    virtual HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                                uint32_t pool, IDirect3DSurface9** surface, void* shared) = 0;
    // The destination must be a system-memory surface of the same size and format, and the source
    // must not be multisampled; resolve such a target with StretchRect first.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* dest) = 0;
    virtual HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                       IDirect3DVertexBuffer9** buffer, void* shared) = 0;
    virtual HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                      IDirect3DIndexBuffer9** buffer, void* shared) = 0;
    virtual HRESULT SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual HRESULT GetRenderState(uint32_t state, uint32_t* value) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual void SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3DGAMMARAMP* ramp) = 0;
    virtual void GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP* ramp) = 0;
    virtual HRESULT SetDialogBoxMode(int32_t enable) = 0;
    // Shares one setting with SetVertexDeclaration: the later call replaces the earlier one.
    virtual HRESULT SetFVF(uint32_t fvf) = 0;
    virtual HRESULT SetClipPlane(uint32_t index, const float* plane) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                       uint32_t quality, int32_t lockable, IDirect3DSurface9** surface,
                                       void* shared) = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const D3dRect* sourceRect, IDirect3DSurface9* dest,
                                const D3dRect* destRect, uint32_t filter) = 0;
    virtual HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                              uint32_t multiSample, uint32_t quality, int32_t discard,
                                              IDirect3DSurface9** surface, void* shared) = 0;
    // Setting target 0 also resets the viewport to the whole target, so SetViewport has to come
    // afterwards. Index 0 cannot be null; null at a higher index unbinds it.
    virtual HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* target) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* depth) = 0;
    virtual HRESULT EvictManagedResources() = 0;
    // Reads vertices straight from caller memory and leaves stream 0 unbound, so SetStreamSource
    // is needed again before a buffered draw.
    virtual HRESULT DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                                    uint32_t stride) = 0;
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    // Sampler, texture-stage and shader state (D3d9Shader.h has the numbers).
    virtual HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) = 0;
    virtual HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
    // No length is passed; the token stream has to carry its own end token.
    virtual HRESULT CreateVertexShader(const uint32_t* function, IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT CreatePixelShader(const uint32_t* function, IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    // Both start and count are in registers of four floats, so a count of 4 reads 16 floats from
    // data.
    virtual HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                  uint32_t format, uint32_t pool, IDirect3DTexture9** texture,
                                  void* shared) = 0;
    virtual HRESULT CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                      uint32_t pool, IDirect3DCubeTexture9** texture, void* shared) = 0;
    virtual HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                                    uint32_t stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
    virtual HRESULT DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    // baseVertex is added to every index read, while minIndex and numVertices describe the range
    // before that addition. With baseVertex 100, index 5 fetches vertex 105, and a minIndex of 0
    // stays 0.
    virtual HRESULT DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                         uint32_t numVertices, uint32_t startIndex,
                                         uint32_t primitiveCount) = 0;
};

class IDirect3D9 : public IUnknown {
public:
    virtual uint32_t GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                                         D3DADAPTER_IDENTIFIER9* identifier) = 0;
    // Gives the bound for EnumAdapterModes with the same adapter and format; valid modes run from
    // 0 to this minus one.
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) = 0;
    virtual HRESULT EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode,
                                     D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetDeviceCaps(uint32_t adapter, uint32_t deviceType, D3DCAPS9* caps) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t format,
                                               int32_t windowed, uint32_t type, uint32_t* qualityLevels) = 0;
    // Whether a resource of a format can be made with a usage: D3D_OK or D3DERR_NOTAVAILABLE.
    virtual HRESULT CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                      uint32_t usage, uint32_t resourceType, uint32_t checkFormat) = 0;
    // Whether a depth format can go with a render-target format: D3D_OK or D3DERR_NOTAVAILABLE.
    virtual HRESULT CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                           uint32_t renderTargetFormat, uint32_t depthStencilFormat) = 0;
    virtual HRESULT CreateDevice(uint32_t adapter, uint32_t deviceType, HD3dWindow focusWindow,
                                 uint32_t flags, D3DPRESENT_PARAMETERS* params,
                                 IDirect3DDevice9** device) = 0;
};

class IDXGIAdapter : public IUnknown {
public:
    virtual HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) = 0;
};

class IDXGIFactory : public IUnknown {
public:
    // Callers walk index up from 0 until DXGI_ERROR_NOT_FOUND, which marks the end of the list and
    // not a fault. Each adapter returned has to be released.
    virtual HRESULT EnumAdapters(uint32_t index, IDXGIAdapter** adapter) = 0;
};

class IDirectDraw7 : public IUnknown {
public:
    // The amounts are 32-bit byte counts, so 4 GB or more cannot be expressed here;
    // DXGI_ADAPTER_DESC has 64-bit fields for that.
    virtual HRESULT GetAvailableVidMem(uint32_t caps, uint32_t* total, uint32_t* free) = 0;
};

// ---- Libraries ----

// Entry points, found by name in a loaded library.
using Direct3DCreate9Proc = IDirect3D9* (*)(uint32_t sdkVersion);
using CreateDXGIFactoryProc = HRESULT (*)(IDXGIFactory** factory);
using DirectDrawCreateProc = HRESULT (*)(void* guid, IDirectDraw7** ddraw);

// Only declared here, so callers can hold and compare a handle but not look inside or copy the
// record.
struct D3dLibRec;
using HD3dLib = D3dLibRec*;

// "d3d9.dll", "dxgi.dll" or "ddraw.dll"; null when the profile lacks it or none is picked.
HD3dLib D3dLoadLibrary(const char* name);
// The result is untyped: cast it to the Proc type matching the name, since a wrong signature is
// not caught by the compiler.
void* D3dGetProcAddress(HD3dLib lib, const char* name);
// Release interfaces obtained from the library first, and do not call its entry points after this.
void D3dFreeLibrary(HD3dLib lib);
