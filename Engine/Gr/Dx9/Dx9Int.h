// Shared internals of the Direct3D 9 back end: the adapter record, the device context and the
// operations its files call one another by.
#pragma once

#include "Base/Rtl/List.h"
#include "Engine/Gr/Dx9/Dx9.h"
#include "Engine/Gr/Dx9/DxBufferAlloc.h"
#include "Engine/Gr/Dx9/DxBufferFormat.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/Window/GrWindow.h"
#include "Platform/D3d9/D3d9.h"

#include <vector>

// Compatibility flags the back end tests itself.
constexpr uint32_t DX_COMPAT_NO_CLIP_PLANES = 0x1;
constexpr uint32_t DX_COMPAT_WINDOW_FLAG = 0x2;
constexpr uint32_t DX_COMPAT_NO_HAZE = 0x8;
constexpr uint32_t DX_COMPAT_NO_ANISOTROPY = 0x10;
constexpr uint32_t DX_COMPAT_SOFTWARE_VP = 0x40;
constexpr uint32_t DX_COMPAT_PLAIN_LOCKS = 0x100;
constexpr uint32_t DX_COMPAT_NO_MULTISAMPLE = 0x200;
constexpr uint32_t DX_COMPAT_NO_PS11 = 0x800;
constexpr uint32_t DX_COMPAT_NO_FORCED_RESET = 0x2000;
constexpr uint32_t DX_COMPAT_WINDOWED_D16 = 0x4000;
constexpr uint32_t DX_COMPAT_NO_VERTEX_SHADERS = 0x10000;
constexpr uint32_t DX_COMPAT_SOFTWARE_SKINNING = 0x20000;
constexpr uint32_t DX_COMPAT_ALWAYS_FULLSCREEN = 0x40000;
constexpr uint32_t DX_COMPAT_CLEAR_WITH_DEPTH = 0x80000;
constexpr uint32_t DX_COMPAT_NO_DEVICE_INFO = 0x400000;
constexpr uint32_t DX_COMPAT_TARGET_ALWAYS_DEPTH = 0x800000;
constexpr uint32_t DX_COMPAT_FORCE_VS11 = 0x4000000;
constexpr uint32_t DX_COMPAT_VIDMEM_16MB = 0x8000000;
constexpr uint32_t DX_COMPAT_VIDMEM_64MB = 0x10000000;

// Capability word bits.
constexpr uint32_t DX_CAPS_CUBE_MIPS = 0x1;
constexpr uint32_t DX_CAPS_TRILINEAR = 0x10;
constexpr uint32_t DX_CAPS_GAMMA = 0x20;
constexpr uint32_t DX_CAPS_HARDWARE = 0x40;
constexpr uint32_t DX_CAPS_HW_RASTER = 0x80;
constexpr uint32_t DX_CAPS_HW_TNL = 0x100;
constexpr uint32_t DX_CAPS_MULTISAMPLE_1 = 0x400;
constexpr uint32_t DX_CAPS_NONPOW2 = 0x4000;
constexpr uint32_t DX_CAPS_PS11 = 0x8000;
constexpr uint32_t DX_CAPS_RENDER_TARGETS = 0x100000;
constexpr uint32_t DX_CAPS_ALPHA_RENDER_TARGETS = 0x200000;
constexpr uint32_t DX_CAPS_DEPTH_TEXTURES = 0x400000;
constexpr uint32_t DX_CAPS_STENCIL = 0x800000;
constexpr uint32_t DX_CAPS_VS_CONSTANTS = 0x1000000;
constexpr uint32_t DX_CAPS_VS = 0x2000000;
constexpr uint32_t DX_CAPS_LISTED = 0x8000000;

struct Dx9Adapter {
    uint32_t ordinal;
    uint32_t compat;
    uint32_t deviceType;
    uint32_t caps;
    uint32_t deviceId;
    uint32_t vendorId;
    uint32_t clipPlanes;
    uint32_t vsConstants;
    uint32_t vsConstantsAlso;  // 128 with vertex shaders
    uint32_t nonMaskable;
    const uint32_t* msQuality;  // five quality levels by multisampling level
    uint32_t level1;
    uint32_t level2;
    uint32_t psVersion;
    uint32_t stages;
    uint32_t vsVersion;
    uint32_t videoMemory;
    char16_t vendorName[32];
    char16_t description[128];
    char16_t driverText[20];
};

struct Dx9DeclCache;
struct DxBufferAllocator;
struct Dx9PerfOverlay;
class CDx9Shader;
struct Dx9ShaderCacheRec;
using Dx9Light = DdiLight;
struct DxTexture;
struct DxTextureSet;

// What the draws last set on the device beyond the managed states: each state's bit in valid says
// its value is known. Forgotten with the buffers before a reset.
struct Dx9DrawState {
    uint32_t valid;
    uint32_t ambient;
    uint32_t colorWrite;
    uint32_t textureFactor;
    uint32_t fogWord;
    uint32_t zfunc;
    uint32_t zwrite;
    uint32_t zenable;
    float depthBias;
    IDirect3DIndexBuffer9* indexBuffer;    // bound, not held
    IDirect3DVertexBuffer9* vertexBuffer;  // bound, not held
    uint32_t stride;
    uint32_t frustum;        // whose transforms are uploaded; valid with DX_DRAW_FRUSTUM
    uint32_t clipFrustum;    // whose clip planes are applied; valid with DX_DRAW_CLIP_FRUSTUM
    uint32_t textureIds[8];  // texture DDI id bound to each sampler, -1 for none
    uint32_t textureStages;  // samplers that may hold a texture
    // The register word of each named constant the current pass's pixel shader reads (count in
    // the high half, at least 1); 0 where it reads none. Empty outside a batch.
    uint32_t pixelRegisters[54];
};
constexpr uint32_t DX_DRAW_AMBIENT = 0x1;
constexpr uint32_t DX_DRAW_COLOR_WRITE = 0x2;
constexpr uint32_t DX_DRAW_TEXTURE_FACTOR = 0x4;
constexpr uint32_t DX_DRAW_FOG = 0x8;
constexpr uint32_t DX_DRAW_DEPTH = 0x10;
constexpr uint32_t DX_DRAW_FRUSTUM = 0x20;
constexpr uint32_t DX_DRAW_CLIP_FRUSTUM = 0x40;

// Managed render, sampler and texture-stage states, and the constant registers the back end keeps
// a copy of, so that redundant device calls stay out.
constexpr uint32_t SHADER_RS_COUNT = 64;
constexpr uint32_t SHADER_SAMPLER_STATE_COUNT = 32;
constexpr uint32_t SHADER_TSS_COUNT = 32;
constexpr uint32_t SHADER_CACHED_STAGES = 7;
constexpr uint32_t SHADER_VS_CONSTANT_REGISTERS = 53;
constexpr uint32_t SHADER_PS_CONSTANT_REGISTERS = 8;

struct Dx9StateCache {
    uint32_t renderMask[2];  // bit set: the state holds a value other than its default
    uint32_t render[SHADER_RS_COUNT];
    uint32_t samplerMask[SHADER_CACHED_STAGES];
    uint32_t sampler[SHADER_CACHED_STAGES][SHADER_SAMPLER_STATE_COUNT];
    uint32_t stageMask[SHADER_CACHED_STAGES];
    uint32_t stage[SHADER_CACHED_STAGES][SHADER_TSS_COUNT];
    float vsConstants[SHADER_VS_CONSTANT_REGISTERS][4];
    float psConstants[SHADER_PS_CONSTANT_REGISTERS][4];
    IDirect3DPixelShader9* pixelShader;    // set by the last pass, not held
    IDirect3DVertexShader9* vertexShader;  // set by the last selection, not held
    uint32_t vertexFormat;                 // last format word set, valid with vertexFormatSet
    bool vertexFormatSet;
    uint32_t fogColor;  // last D3DRS_FOGCOLOR a pass set
    bool fogColorSet;
};

// User clip planes kept from the last record; more than the array holds cannot be applied.
constexpr uint32_t DX_MAX_CLIP_PLANES = 32;

struct Dx9Context {
    uint32_t clipPlanes;
    uint32_t index;
    Dx9Adapter adapter;
    IDirect3DDevice9* device;
    bool devLost;
    bool resetPending;
    bool inScene;
    uint32_t frameNumber;
    uint32_t videoMemory;
    uint32_t boneLimit;
    uint32_t msType;
    uint32_t msQuality;
    uint32_t shaderQuality;
    bool softwareVp;
    bool hasStencil;
    bool mipFiltering;
    IDirect3DSurface9* backBuffer;  // held while a render target is set
    D3DSURFACE_DESC backBufferDesc;
    IDirect3DSurface9* spare[2];
    IDirect3DSurface9* defaultDepth;
    IDirect3DSurface9* largeDepth;  // for targets larger than the back buffer; only grows
    uint32_t largeDepthWidth;
    uint32_t largeDepthHeight;
    bool targetBound;  // the device draws into a texture or with a depth texture
    IDirect3DSurface9* captureSurface;
    int32_t clipTransform;
    int32_t cursorX;
    int32_t cursorY;
    int32_t cursorTexture;
    uint32_t depthFormat;
    D3DDISPLAYMODE adapterMode;
    D3DDISPLAYMODE deviceMode;
    uint32_t frameInterval;
    uint32_t devMode;
    GrWinRect rect;
    int32_t devRenderTarget;
    float viewport[4];
    void* monitor;
    CGrWindow* devWindow;
    uint32_t pendingFlags;
    Dx9DeclCache* declCache;  // vertex declarations by format word, made on first need
    bool depthDisabled;
    uint32_t clipPlaneCount;  // as the record gave it
    float clipPlaneArray[DX_MAX_CLIP_PLANES][4];
    uint32_t fogColor;
    bool fogEnabled;
    float hazeColor[4];
    float hazeParams[4];
    bool hazeEnabled;
    float hazeHeight[4];
    uint64_t lastPresent;  // wall clock, 100 ns units
    uint32_t captureWidth;
    uint32_t captureHeight;
    uint32_t captureFormat;
    uint32_t frameResourceBytes;
    Dx9PerfOverlay* overlay;  // made when first switched on
    DxBufferAllocator* bufferAllocator;
    Dx9StateCache states;
    CDx9Shader** shaderArray;  // material shader objects by DDI id
    uint32_t shaderCount;
    Dx9ShaderCacheRec* shaderCache;
    Dx9Light* lights;  // 32 slots, made with the context
    Dx9DrawState draw;
    DxTextureSet* textures;  // texture objects by DDI id, made on first use
    bool drawInBatch;        // from the first draw of a batch to its end: no buffer may go meanwhile
};

// ---- Binding ----
uint32_t Dx9BindAcquire();
void Dx9BindRelease();
IDirect3D9* Dx9BindGetD3d();
void Dx9BindUnload();
uint32_t Dx9BindRefCount();
// Unloads and forgets that DXGI failed, so that each test starts from a fresh process's state.
void Dx9BindResetForTest();

// An HRESULT the back end does not handle: asserts "!FAILED(result), result = 0x%x".
void DxCheckResult(HRESULT result);

// ---- Compatibility ----
struct Dx9CompatResult {
    uint32_t flags;
    uint32_t level1;
    uint32_t level2;
    uint32_t vendorClass;
    uint32_t deviceClass;
};
// The flags of an adapter by its ids, its driver version and the OS version word (major in the
// low byte, minor in the high byte).
Dx9CompatResult Dx9CompatCompute(uint32_t vendorId, uint32_t deviceId, uint64_t driverVersion,
                                 uint16_t osWord);
void DxAdapterCompat(Dx9Adapter* adapter);
// The identifier's description, Windows-1252 text, widened into at most chars units (terminator
// included).
void Dx9AnsiDescription(char16_t* out, uint32_t chars, const D3DADAPTER_IDENTIFIER9& id);

// ---- Adapters ----
void Dx9EnumAdapters(IDirect3D9* d3d, IDXGIFactory* factory);
void Dx9EnumFree();
bool Dx9EnumGetAdapter(uint32_t index, Dx9Adapter* out);
uint32_t Dx9EnumCount();
uint32_t Dx9Query(const DdiRecord& record);
uint32_t Dx9EnumMode(const DdiRecord& record);

// ---- Device ----
uint32_t Dx9ContextCreate(Dx9Context* context, uint32_t adapterIndex);
uint32_t Dx9ContextDestroy(Dx9Context* context);
uint32_t DxDeviceBeginScene(Dx9Context* context);
void DxDeviceEndScene(Dx9Context* context);
bool DxDeviceReset(Dx9Context* context);
bool DxDeviceUpdate(Dx9Context* context, uint32_t dirty);
// Builds the device window's cursor from the cursor texture (none for texture -1).
void DxDeviceApplyCursor(Dx9Context* context);
void DxDeviceWindowEvent(const GrWindowEvent& event, void* context);
// The gamma ramp entry i for gamma g (1.0 for 0).
uint16_t DxGammaEntry(uint32_t i, double g);
// Handles the device records of the context: 2, 4, 6, 7, 8, 11, 13, 17 and the frame records
// 0, 15, 16. DDI_ERR_UNKNOWN_RECORD for others.
uint32_t Dx9DeviceRecord(Dx9Context* context, const DdiRecord& record);
bool Dx9IsUpdating();

// ---- Vertex formats ----
// The device's vertex-format word: Direct3D FVF bits plus three of our own for what fixed FVF
// codes cannot describe.
constexpr uint32_t D3DFVF_XYZ = 0x2;
constexpr uint32_t D3DFVF_XYZRHW = 0x4;
constexpr uint32_t D3DFVF_XYZB1 = 0x6;
constexpr uint32_t D3DFVF_POSITION_MASK = 0x400E;
constexpr uint32_t D3DFVF_LASTBETA_D3DCOLOR = 0x8000;
constexpr uint32_t D3DFVF_NORMAL = 0x10;
constexpr uint32_t D3DFVF_DIFFUSE = 0x40;
constexpr uint32_t D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr uint32_t D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr uint32_t D3DFVF_TEX1 = 0x100;
constexpr uint32_t D3DFVF_TANGENT = 0x10000;
constexpr uint32_t D3DFVF_BITANGENT = 0x20000;
constexpr uint32_t D3DFVF_TANGENT_FRAME = 0x40000;
// Blend indices as UBYTE4 rather than D3DCOLOR; never set, so shaders read the group from .z.
constexpr uint32_t DX_CAPS_UBYTE4_INDICES = 0x4000000;

uint32_t DxFvfFromGrFvf(uint32_t grFvf);
void DxSetVertexFormat(Dx9Context* context, uint32_t word);
IDirect3DVertexDeclaration9* DxCreateVertexDeclaration(Dx9Context* context, uint32_t word);
void DxDestroyVertexDeclarations(Dx9Context* context);
// The elements of a word's declaration with the end marker; returns their count (end included).
uint32_t DxBuildVertexElements(uint32_t word, uint32_t caps, D3DVERTEXELEMENT9 (&out)[MAXD3DDECLLENGTH]);

// ---- Frame ----
// Clear, clip planes, fog, haze, viewport, end of frame and capture; DDI_ERR_UNKNOWN_RECORD for
// other records.
uint32_t Dx9FrameRecord(Dx9Context* context, const DdiRecord& record);
// 0, or 7 when the device refused a plane or the enable state.
uint32_t DxDeviceApplyClipPlanes(Dx9Context* context, const float (*matrix)[4]);
void DxDeviceApplyViewport(Dx9Context* context);
// The texture DDI id drawn into, DDI_INVALID_ID for the back buffer.
inline uint32_t IDxDeviceGetRenderTarget(const Dx9Context* context) {
    return uint32_t(context->devRenderTarget);
}
// The pixel format of a copy of a surface in a display format.
uint32_t DxGrFormatFromDisplay(uint32_t displayFormat);
// The fog vectors for a start and end: (start, end, 1 / range, end / range), range at least 1e-6.
void DxFogParams(float start, float end, float out[4]);
// Milliseconds to sleep after a present at now for a frame interval, the last present at last.
uint32_t DxFramePacingSleep(uint64_t last, uint64_t now, uint32_t interval);

// ---- Buffers ----
struct DxBuffer {
    IDirect3DIndexBuffer9* index = nullptr;
    IDirect3DVertexBuffer9* vertex = nullptr;
    uint32_t writePos = 0;
    uint32_t liveBytes = 0;
    bool dynamic = false;
    TLink<DxBuffer> recentLink;
    TLink<DxBuffer> classLink;
    uint32_t lastUsedFrame = 0;
    uint32_t lastLockFrame = 0;
    uint32_t size = 0;
    TList<DxBufferAlloc> ring{&DxBufferAlloc::ringLink};
};
// The geometry of a static geoset kept on the device, by geoset DDI id.
struct DxGeosetIndexEntry {
    DxBufferAlloc* index;
    uint32_t vertexCount;  // vertices the indices reach
};
struct DxGeosetVertexEntry {
    DxBufferAlloc* vertex;
    uint32_t format;  // device vertex-format word
    bool worldSpace;
};
struct DxBufferAllocator {
    std::vector<DxGeosetIndexEntry> geosetIb;
    std::vector<DxGeosetVertexEntry> geosetVb;
    TList<DxBufferAlloc> all{&DxBufferAlloc::allLink};
    TList<DxBuffer> recent{&DxBuffer::recentLink};  // least recently used first
    TList<DxBuffer> indexShared{&DxBuffer::classLink};
    TList<DxBuffer> indexDedicated{&DxBuffer::classLink};
    TList<DxBuffer> vertexShared{&DxBuffer::classLink};
    TList<DxBuffer> vertexDedicated{&DxBuffer::classLink};
    TList<DxBufferAlloc> pending{&DxBufferAlloc::pendingLink};
    uint32_t frame = 1;
};
DxBufferAllocator* DxBufferGetAllocator(Dx9Context* context);
DxBufferAlloc* DxBufferAllocate(DxBufferAllocator* allocator, Dx9Context* context, bool vertex,
                                uint32_t stride, uint32_t count, bool dynamic);
void* DxBufferLock(DxBufferAllocator* allocator, Dx9Context* context, DxBufferAlloc* alloc);
void DxBufferUnlock(DxBufferAlloc* alloc);
void DxBufferTouch(DxBufferAllocator* allocator, DxBufferAlloc* alloc);
void DxBufferGetRange(const DxBufferAlloc* alloc, uint32_t* first, uint32_t* count);
void DxBufferEndFrame(Dx9Context* context);
// The format a geoset's vertices take on the device; softwareSkin says the groups are applied on
// the CPU (every frame, into a dynamic allocation, in world space).
uint32_t DxBufferGeosetFormat(const Dx9Context* context, uint32_t sourceFvf, uint32_t shaderFlags,
                              uint32_t highestGroup, bool* softwareSkin);
void DxBufferDestroy(Dx9Context* context);

// The buffers of one draw item (23 dynaset, 24 geoset): vertices, indices (null without) and the
// vertex count the draw reaches; worldSpace says the vertices were placed on the CPU, so the draw
// takes an identity world matrix.
struct DxItemBuffers {
    DxBufferAlloc* vertex;
    DxBufferAlloc* index;
    uint32_t format;  // device vertex-format word
    uint32_t vertexCount;
    bool worldSpace;
};
// False when the buffers could not be made (the item is then not drawn).
bool DxBufferFillGeoset(Dx9Context* context, uint32_t shaderFlags, const uint8_t* item, DxItemBuffers* out);
bool DxBufferFillDynaset(Dx9Context* context, const uint8_t* item, DxItemBuffers* out);
// DDI_CMD_DESTROY_OBJECT for a geoset: both cache entries are released at the end of the frame.
void DxBufferReleaseGeoset(Dx9Context* context, uint32_t geosetId);
// Binds with redundancy filtering; the draw state keeps what is bound.
void DxBufferSetIndices(Dx9Context* context, DxBufferAlloc* indexAlloc);
void DxBufferSetStream(Dx9Context* context, DxBufferAlloc* vertexAlloc);
// Frees the scratch arrays of the triangle sort.
void DxBufferFillReleaseArrays();
// Frees the draw list of the batches.
void Dx9DrawReleaseArrays();

// ---- Textures ----
constexpr uint32_t DX_GR_FORMATS = 27;
constexpr uint32_t DX_GR_FORMAT_INTZ = 23;
// The Direct3D format of a GR format, or 0 for the six the device lacks (a texture of those is
// made as a 4 x 4 one-level A4R4G4B4 and never filled).
uint32_t DxTextureD3dFormat(uint32_t grFormat);
// Bits a pixel of a Direct3D format takes (depth formats included); 0 for formats not listed.
uint32_t DxFormatBitsPerPixel(uint32_t d3dFormat);
uint32_t DxSurfaceBytes(const D3DSURFACE_DESC& desc);
// Binds the textures of a draw's samplers (texture DDI ids, -1 for none) and unbinds those past
// count; only samplers whose texture changes are touched. depth: the texture set's nearest use.
void DxTextureBindSamplers(Dx9Context* context, uint32_t count, const uint32_t* ids, float depth);
void DxTextureUnbindAll(Dx9Context* context);
// The object of a texture id, made on first need (it may hold no device texture).
DxTexture* DxTextureGet(Dx9Context* context, uint32_t id);
DxTexture* DxTextureCreate(Dx9Context* context, uint32_t id);
// DDI_CMD_TEXTURE_CHANGED on a working device: the rectangle, clipped to the texture, is written
// again into every level.
void DxTextureUpdateRect(Dx9Context* context, uint32_t id, uint32_t left, uint32_t top, uint32_t right,
                         uint32_t bottom);
// Level 0 of a texture (made first if needed) with its GR format and size; the caller releases the
// surface. With read back, a target's pixels are first copied into system memory and that copy is
// the surface. Results: 0, 2 device lost, 3 driver fault (reset marked), 7 not available or not a
// target where one is required, 8 no device texture or no system-memory copy.
uint32_t DxTextureGetSurface(Dx9Context* context, uint32_t id, bool readBack, bool requireTarget,
                             uint32_t* grFormat, GrDims* dims, IDirect3DSurface9** surface);
// DDI_CMD_DESTROY_OBJECT for a texture.
void DxTextureDestroy(Dx9Context* context, uint32_t id);
// Device loss (destroy false) lets go of the device textures of targets; context destruction
// (destroy true) deletes every object.
void DxTextureReleaseAll(Dx9Context* context, bool destroy);
// At device creation: the formats the device takes as textures and targets, and the capability
// bits they give.
void DxTextureQueryFormats(Dx9Context* context);
// After a reset: the formats are asked again and every texture without its device texture is made
// anew, targets first, then high-priority ones, then larger ones first.
void DxTextureRestoreAll(Dx9Context* context);
// DDI_CMD_LOAD_TEXTURES: the textures of a bit set (bit b of word w: id 32 w + b) count as used.
uint32_t DxTextureMarkUsedRecord(Dx9Context* context, const DdiRecord& record);
// Top levels to skip for texture quality.
void DxTextureSetQuality(Dx9Context* context, uint32_t skip);
// Once a presented frame, before its number advances: with the frame's own surface bytes and the
// textures it used over the video memory, up to four textures drop a top level; long after the last
// drop and well below it, one comes back. Starts the next frame's count of used bytes.
void DxTextureManageBudget(Dx9Context* context, uint32_t surfaceBytes);
// For tests: the levels a texture skips and its device texture (null without).
uint32_t DxTextureSkipped(Dx9Context* context, uint32_t id);
IDirect3DTexture9* DxTextureObject(Dx9Context* context, uint32_t id);
IDirect3DCubeTexture9* DxTextureCubeObject(Dx9Context* context, uint32_t id);

// ---- Performance overlay ----
// A pretransformed point of a graph: x, y, z = 0, 1/w = 1, colour.
struct Dx9OverlayPoint {
    float x;
    float y;
    float z;
    float rhw;
    uint32_t color;
};
// A textured pretransformed corner of a text quad: x, y, z, 1/w, tint, u, v.
struct Dx9OverlayTexVertex {
    float x;
    float y;
    float z;
    float rhw;
    uint32_t color;
    float u;
    float v;
};
// Lines of text in a texture 128 wide, 16 rows a line, white with the glyphs' coverage as alpha;
// each line shown is a 128 x 16 quad of two triangles.
struct Dx9OverlayText {
    IDirect3DTexture9* texture;  // null when it could not be made: the text is left out
    uint32_t lines;
    uint32_t height;             // rows: 16 x lines rounded up to a power of two
    Dx9OverlayTexVertex* quads;  // six corners a line shown
    uint32_t quadVertices;
};
struct Dx9PerfGraph {
    uint32_t id;
    int32_t left;
    int32_t bottom;
    int32_t right;
    int32_t top;
    uint32_t width;  // back-buffer size of the last layout; 0 before the first
    uint32_t height;
    float minimum;
    float maximum;
    uint32_t seriesCount;
    uint32_t colors[32];
    uint32_t toggleWord;
    uint32_t toggleCount;
    bool changed;
    uint32_t historyPoints;  // per series
    uint32_t writePos;
    Dx9OverlayPoint* histories;  // seriesCount x historyPoints
    uint32_t lineCount;          // vertices of the line list
    Dx9OverlayPoint* lines;
    char labels[10][16];     // value labels, top grid line first
    Dx9OverlayText heading;  // the title, "Legend", "Toggles"
    Dx9OverlayText values;   // the ten value labels, lowest first; made at the first layout
    Dx9OverlayText legend;   // the series names
    Dx9OverlayText toggles;  // the toggle names; no texture without toggles
};
struct Dx9PerfOverlay {
    uint32_t current;  // graph slot; 0 none
    uint32_t slotCount;
    Dx9PerfGraph** graphs;  // by graph DDI id; slot 0 stays empty
    bool visible;
};
// DDI_CMD_DEBUG_OVERLAY and DDI_CMD_PERF_GRAPH.
uint32_t Dx9OverlayRecord(Dx9Context* context, const DdiRecord& record);
void Dx9OverlayDestroyGraph(Dx9Context* context, uint32_t id);
void Dx9OverlayDestroy(Dx9Context* context);
// Window events 7 (Tab, shift in a) and 8 (system character in a).
void Dx9OverlayKey(Dx9Context* context, uint32_t event, int32_t a);
void Dx9OverlayPage(Dx9PerfOverlay* overlay, bool backward);
// Lays the graph out for a back buffer of width x height; the histories restart when the size
// changed. The value labels' texture is made on the device at the first layout.
void Dx9OverlayLayout(IDirect3DDevice9* device, Dx9PerfGraph* graph, uint32_t width, uint32_t height);
// Draws the current graph over the back buffer when the overlay is visible, in the overlay's
// states; the vertex format is forgotten afterwards.
void Dx9OverlayDraw(Dx9Context* context);
// Before drawing: pages to a graph if none is current and lays it out on a new size or a
// toggle change. The graph to draw, or null.
Dx9PerfGraph* Dx9OverlayPrepare(Dx9Context* context, uint32_t width, uint32_t height);

// Core callbacks as received.
extern GrCoreProc g_dx9Callbacks[GR_CORE_CALLBACKS];
// The core callback in a slot as the type of its function (null when the core gave none).
template <class T>
T Dx9Callback(uint32_t slot) {
    return reinterpret_cast<T>(g_dx9Callbacks[slot]);
}
bool Dx9GetMetric(const Dx9Context* context, uint32_t metric, uint32_t* value);
uint32_t Dx9MetricOr(const Dx9Context* context, uint32_t metric, uint32_t fallback);
void Dx9SetMetric(const Dx9Context* context, uint32_t mode, uint32_t metric, uint32_t value, bool notify);

// Number of contexts alive (for tests) and the context at an index, or null.
Dx9Context* Dx9GetContext(uint32_t index);
uint32_t Dx9ThreadIdForTest();
