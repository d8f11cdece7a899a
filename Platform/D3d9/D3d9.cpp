/*
 * Stands in for Direct3D 9, DXGI and DirectDraw so that graphics code can be run against chosen
 * adapters without drawing. A profile describes the adapters; the load functions hand out the
 * entry points, which create the factory objects, and CDirect3D creates devices from the profile's
 * caps. Device methods typically ask Enter first and pass on a failure it returns, then validate
 * their arguments and record the result in m_state or m_shader. Free functions at the end let
 * tests pick a profile, inject failures, lose the device and read the recorded state back.
 */
#include "Platform/D3d9/D3d9Int.h"
#include "Platform/D3d9/D3d9Shader.h"
#include "Platform/D3d9/D3d9TokenCheck.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace D3dDetail {

// ---- Profiles ----

constexpr D3DCAPS9 CapsFull(uint32_t vs, uint32_t ps, uint32_t clipPlanes, uint32_t stages, uint32_t consts,
                            uint32_t anisotropy) {
    // The values are positional, so their order must follow the fields of D3DCAPS9; a field
    // inserted there shifts all that come after it here.
    return D3DCAPS9{D3DDEVTYPE_HAL,
                    0,
                    D3DCAPS2_FULLSCREENGAMMA,
                    D3DCURSORCAPS_COLOR,
                    D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE,
                    D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL | D3DPTEXTURECAPS_CUBEMAP |
                        D3DPTEXTURECAPS_CUBEMAP_POW2,
                    D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR,
                    D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR,
                    anisotropy,
                    stages,
                    stages,
                    clipPlanes,
                    vs,
                    consts,
                    ps};
}

// Six modes in eight slots: the zero entries left at the end stop the count in
// GetAdapterModeCount.
constexpr D3dModeRec MODES_COMMON[8] = {{640, 480, 60},  {800, 600, 60},   {1024, 768, 60},
                                        {1024, 768, 75}, {1280, 1024, 60}, {1920, 1080, 60}};

D3dAdapterProfile Adapter(const char* description, uint32_t vendor, uint32_t device, uint64_t version,
                          const D3DCAPS9& caps, uint32_t sampleMask, uint32_t nonMaskable, bool d24s8,
                          uint64_t dedicated, uint64_t shared, const char16_t* dxgiDescription,
                          uint32_t ddraw) {
    // Starts zeroed, so the flags not passed in (intz, depthBitsMatch, capsFail) are off until
    // Profiles turns one on.
    D3dAdapterProfile a{};
    a.description = description;
    a.vendorId = vendor;
    a.deviceId = device;
    a.driverVersion = version;
    a.caps = caps;
    // Copies the size of the destination, so MODES_COMMON must have at least as many slots as the
    // profile's mode array.
    std::memcpy(a.modes, MODES_COMMON, sizeof(a.modes));
    a.display = D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8};
    a.sampleMask = sampleMask;
    a.nonMaskableQualities = nonMaskable;
    a.d24s8 = d24s8;
    a.d16 = true;
    a.dxgiDedicated = dedicated;
    a.dxgiShared = shared;
    a.dxgiDescription = dxgiDescription;
    a.ddrawTotal = ddraw;
    return a;
}

// Packs four 16-bit parts, highest first: Version(6, 14, 10, 5670) is 0x0006000E000A1626. A part
// of 65536 or more would run into its neighbour.
constexpr uint64_t Version(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (uint64_t(a) << 48) | (uint64_t(b) << 32) | (uint64_t(c) << 16) | d;
}

// Fills the table on the first call and returns the same static storage afterwards, so pointers to
// a profile or its adapters stay valid for the life of the process.
const D3dProfile* Profiles() {
    static D3dProfile s_profiles[4];
    static bool s_made = false;
    if (!s_made) {
        s_made = true;
        // Starts from the full caps and takes abilities away. Without the hardware transform bit,
        // CreateDevice refuses hardware vertex processing and pure devices on this adapter; with
        // vertex shader version 0, CreateVertexShader refuses every shader.
        D3DCAPS9 minimal = CapsFull(0, D3DPS_VERSION(1, 1), 0, 1, 0, 1);
        minimal.DevCaps = D3DDEVCAPS_HWRASTERIZATION;
        minimal.Caps2 = 0;
        minimal.TextureCaps = D3DPTEXTURECAPS_POW2;
        s_profiles[0] = D3dProfile{"modern", true, true, 1, {}};
        s_profiles[0].adapters[0] =
            Adapter("Stand-in Modern Adapter", 0x1002, 0x67DF, Version(26, 20, 100, 7000),
                    CapsFull(D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0), 6, 8, 256, 16),
                    (1u << 2) | (1u << 4) | (1u << 8), 0, true, 4ull << 30, 8ull << 30,
                    u"Stand-in Modern Adapter (DXGI)", 0);
        s_profiles[0].adapters[0].intz = true;
        s_profiles[1] = D3dProfile{"nvidia", false, true, 1, {}};
        s_profiles[1].adapters[0] = Adapter("Stand-in NVIDIA 0322", 0x10DE, 0x0322, Version(6, 14, 10, 5670),
                                            CapsFull(D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), 6, 8, 256, 8),
                                            (1u << 2) | (1u << 4), 0, true, 0, 0, nullptr, 128u << 20);
        s_profiles[2] = D3dProfile{"intel", true, true, 1, {}};
        s_profiles[2].adapters[0] =
            Adapter("Stand-in Intel 2582", 0x8086, 0x2582, Version(6, 14, 10, 4020),
                    CapsFull(D3DVS_VERSION(0, 0), D3DPS_VERSION(2, 0), 6, 8, 0, 4), 0, 0, true, 64ull << 20,
                    192ull << 20, u"Stand-in Intel 2582 (DXGI)", 0);
        s_profiles[3] = D3dProfile{"minimal", false, false, 1, {}};
        s_profiles[3].adapters[0] = Adapter("Stand-in Minimal Adapter", 0x5678, 0x0001, Version(1, 0, 0, 1),
                                            minimal, 0, 0, false, 0, 0, nullptr, 0);
        s_profiles[3].adapters[0].depthBitsMatch = true;
    }
    return s_profiles;
}

// Set by D3dUseProfile; while s_chosenSet is true it takes precedence over the environment.
const D3dProfile* s_chosen = nullptr;
bool s_chosenSet = false;

// Returns the profile in force, or null when there is none, in which case no library loads. The
// environment variable is read once and its result kept, including a failed lookup, so later
// changes to it have no effect.
const D3dProfile* Current() {
    if (s_chosenSet)
        return s_chosen;
    static bool s_envRead = false;
    static const D3dProfile* s_env = nullptr;
    if (!s_envRead) {
        s_envRead = true;
        const char* name = std::getenv("VH_D3D9_PROFILE");
        if (name && *name) {
            s_env = D3dFindProfile(name);
            LogMsg(LOG_ERROR, "VH_D3D9_PROFILE=%s: %s.", name,
                   s_env ? "using this profile" : "no such profile");
        }
    }
    return s_env;
}

// A shader keeps the tokens it was made from. The device checks the version token and that the
// stream ends; what the instructions mean is the token validator's.
template <class I>
class TShader : public TObject<I> {
public:
    // Takes the vector by value and moves it in, so the shader does not depend on the caller's
    // token memory after creation.
    explicit TShader(std::vector<uint32_t> tokens) : m_tokens(std::move(tokens)) {}
    std::vector<uint32_t> m_tokens;
};

// The tokens up to and including the end token; empty when the version is not of the kind or
// the stream does not end within the bound.
std::vector<uint32_t> ReadShaderTokens(const uint32_t* function, uint32_t versionKind) {
    // Bounds the index, so a stream without an end token is given up after 65536 positions instead
    // of being read on.
    constexpr uint32_t MAX_TOKENS = 0x10000;
    std::vector<uint32_t> tokens;
    if (!function || (function[0] & 0xFFFF0000) != versionKind)
        return tokens;
    for (uint32_t i = 0; i < MAX_TOKENS; ++i) {
        const uint32_t token = function[i];
        if (token == D3DSIO_END) {
            tokens.assign(function, function + i + 1);
            return tokens;
        }
        // Comment data may contain any value, even the end token, so it is skipped by its length
        // in bits 16 to 30. A comment of length 3 at index 1 moves i to 4 and the loop goes on at
        // 5. A skip past the bound ends the loop before another read. Index 0 is the version
        // token, not an instruction.
        if (i && (token & 0xFFFF) == D3DSIO_COMMENT)
            i += (token >> 16) & 0x7FFF;
    }
    return tokens;
}

// Puts back the defaults of samplers and stages, for a new device and after a successful Reset.
// All is zeroed first, so only defaults other than zero are written below; shaders and constants
// are cleared along with the rest.
void ResetShaderState(D3dShaderState* s) {
    std::memset(s, 0, sizeof(*s));
    for (uint32_t i = 0; i < D3D_STANDIN_SAMPLERS; ++i) {
        uint32_t* v = s->samplers[i];
        v[D3DSAMP_ADDRESSU] = v[D3DSAMP_ADDRESSV] = v[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        v[D3DSAMP_MAGFILTER] = v[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        v[D3DSAMP_MAXANISOTROPY] = 1;
    }
    for (uint32_t i = 0; i < D3D_STANDIN_STAGES; ++i) {
        uint32_t* v = s->stages[i];
        // Stage 0 modulates texture with current colour and the later stages are disabled, which
        // is the fixed-function default of Direct3D 9.
        v[D3DTSS_COLOROP] = i ? D3DTOP_DISABLE : D3DTOP_MODULATE;
        v[D3DTSS_ALPHAOP] = i ? D3DTOP_DISABLE : D3DTOP_SELECTARG1;
        v[D3DTSS_COLORARG1] = v[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        v[D3DTSS_COLORARG2] = v[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // By default each stage reads the texture coordinate set of its own number.
        v[D3DTSS_TEXCOORDINDEX] = i;
    }
}

class CDirect3D;

// The device holds its own back buffer and optional depth surface, plus references to what the
// application binds. Loss is a small state machine in m_lost: D3dLoseDevice sets 1,
// TestCooperativeLevel moves it to 2, and a successful Reset returns it to 0. Creation methods
// link objects to the device through SetParent, so that the destructor can report those left over.
class CDevice : public TObject<IDirect3DDevice9> {
public:
    CDevice(CDirect3D* d3d, uint32_t adapter, uint32_t behaviour);
    bool Apply(const D3DPRESENT_PARAMETERS& params);

    // Reports the loss once and then turns it into "not reset": after D3dLoseDevice the first call
    // gives D3DERR_DEVICELOST and later ones D3DERR_DEVICENOTRESET until Reset succeeds. Reset
    // depends on this step, since it refuses while m_lost is 1.
    HRESULT TestCooperativeLevel() override {
        HRESULT hr = Enter("TestCooperativeLevel");
        if (FAILED(hr))
            return hr;
        if (m_lost == 1) {
            m_lost = 2;
            return D3DERR_DEVICELOST;
        }
        return m_lost == 2 ? D3DERR_DEVICENOTRESET : D3D_OK;
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const void*, const void*, HD3dWindow, const void*) override {
        HRESULT hr = Enter("Present");
        if (FAILED(hr))
            return hr;
        // Either stage of a loss stops presenting, so m_lost is tested for any value but 0.
        if (m_lost)
            return D3DERR_DEVICELOST;
        // A frame can be presented only after EndScene has closed the scene.
        if (m_inScene)
            return D3DERR_INVALIDCALL;
        ++m_state.presents;
        return D3D_OK;
    }
    HRESULT BeginScene() override {
        HRESULT hr = Enter("BeginScene");
        if (FAILED(hr))
            return hr;
        // Scenes do not nest: a second BeginScene without EndScene is refused and leaves the first
        // one open.
        if (m_inScene)
            return D3DERR_INVALIDCALL;
        m_inScene = true;
        return D3D_OK;
    }
    HRESULT EndScene() override {
        HRESULT hr = Enter("EndScene");
        if (FAILED(hr))
            return hr;
        if (!m_inScene)
            return D3DERR_INVALIDCALL;
        m_inScene = false;
        return D3D_OK;
    }
    HRESULT Clear(uint32_t count, const void* rects, uint32_t flags, uint32_t color, float,
                  uint32_t) override {
        HRESULT hr = Enter("Clear");
        if (FAILED(hr))
            return hr;
        // Count and rectangles must agree: both given or both absent. A call with no flags has
        // nothing to clear and is refused.
        if ((count != 0) != (rects != nullptr) || !flags)
            return D3DERR_INVALIDCALL;
        // What is cleared is what is drawn into.
        const auto* depth = static_cast<CSurface*>(m_state.depthStencil);
        // A null m_target means the device's own back buffer is the target, because Hold stores
        // null for the device's own surfaces.
        CSurface* target = m_target ? m_target : m_back;
        if ((flags & D3DCLEAR_ZBUFFER) && !depth)
            return D3DERR_INVALIDCALL;
        // Of the depth formats the device creates, D24S8 is the one with stencil bits, so a
        // stencil clear on D16 is refused.
        if ((flags & D3DCLEAR_STENCIL) && (!depth || depth->m_desc.Format != D3DFMT_D24S8))
            return D3DERR_INVALIDCALL;
        if (flags & D3DCLEAR_TARGET) {
            uint8_t* p = target->Pixels();
            const size_t pixels = size_t(target->m_desc.Width) * target->m_desc.Height;
            // Narrows the 8-bit channels to 5, 6 and 5 bits by keeping their top bits. Colour
            // 0xFFFF8000 gives red 0xF800, green 0x0400 and blue 0, together 0xFC00.
            if (BytesPerPixel(target->m_desc.Format) == 2) {
                const uint16_t c16 =
                    uint16_t(((color >> 8) & 0xF800) | ((color >> 5) & 0x07E0) | ((color >> 3) & 0x1F));
                for (size_t i = 0; i < pixels; ++i)
                    std::memcpy(p + 2 * i, &c16, 2);
            } else {
                for (size_t i = 0; i < pixels; ++i)
                    std::memcpy(p + 4 * i, &color, 4);
            }
        }
        return D3D_OK;
    }
    HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t,
                          IDirect3DSurface9** surface) override {
        HRESULT hr = Enter("GetBackBuffer");
        if (FAILED(hr))
            return hr;
        // There is one swap chain with one back buffer, so any index but 0 is refused.
        if (swapChain || index)
            return D3DERR_INVALIDCALL;
        // The caller gets a reference of its own and must release it; while it is held, Refs() is
        // above 1 and Reset refuses.
        m_back->AddRef();
        *surface = m_back;
        return D3D_OK;
    }
    // The colour surface drawn into now: a texture's level while one is set, else the back buffer.
    HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) override {
        HRESULT hr = Enter("GetRenderTarget");
        if (FAILED(hr))
            return hr;
        if (index || !surface)
            return D3DERR_INVALIDCALL;
        CSurface* target = m_target ? m_target : m_back;
        if (!target)
            return D3DERR_NOTFOUND;
        target->AddRef();
        *surface = target;
        return D3D_OK;
    }
    // The surface drawn with now, as the device answers: its own only while that is set.
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override {
        HRESULT hr = Enter("GetDepthStencilSurface");
        if (FAILED(hr))
            return hr;
        if (!m_state.depthStencil)
            return D3DERR_NOTFOUND;
        m_state.depthStencil->AddRef();
        *surface = m_state.depthStencil;
        return D3D_OK;
    }
    HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                        IDirect3DSurface9** surface, void*) override {
        HRESULT hr = Enter("CreateOffscreenPlainSurface");
        if (FAILED(hr))
            return hr;
        // The managed pool is not allowed for plain surfaces. Zero sizes are refused here, before
        // a surface is made.
        if (!width || !height || pool == D3DPOOL_MANAGED)
            return D3DERR_INVALIDCALL;
        // Only default-pool surfaces get the address of the counter, since those are the ones that
        // must be gone before a reset.
        auto* made =
            new CSurface(width, height, format, pool, pool == D3DPOOL_DEFAULT ? &m_defaultPool : nullptr);
        made->SetParent(this, pool, uint32_t(made->PixelBytes()), made->PoolCount());
        *surface = made;
        return D3D_OK;
    }
    HRESULT GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* dest) override {
        HRESULT hr = Enter("GetRenderTargetData");
        if (FAILED(hr))
            return hr;
        if (m_lost)
            return D3DERR_DEVICELOST;
        auto* from = static_cast<CSurface*>(target);
        auto* to = static_cast<CSurface*>(dest);
        // Copies only from a render target in the default pool to system memory, with equal size
        // and format and no multisampling. There is no scaling or conversion, which is what allows
        // the plain memcpy below.
        if (!from->m_renderTarget || from->m_desc.Pool != D3DPOOL_DEFAULT ||
            to->m_desc.Pool != D3DPOOL_SYSTEMMEM || to->m_desc.Width != from->m_desc.Width ||
            to->m_desc.Height != from->m_desc.Height || to->m_desc.Format != from->m_desc.Format ||
            from->m_desc.MultiSampleType != 0)
            return D3DERR_INVALIDCALL;
        // A locked destination is in the caller's hands, so it is not written. The equal byte
        // counts guard the copy, which uses the destination's size for both sides.
        if (to->Locked() || from->PixelBytes() != to->PixelBytes())
            return D3DERR_INVALIDCALL;
        std::memcpy(to->Pixels(), from->Pixels(), to->PixelBytes());
        return D3D_OK;
    }
    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t, uint32_t pool,
                               IDirect3DVertexBuffer9** buffer, void*) override {
        return CreateBuffer("CreateVertexBuffer", length, usage, pool, buffer);
    }
    HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                              IDirect3DIndexBuffer9** buffer, void*) override {
        // Tested before CreateBuffer, so a wrong format is refused without reaching Enter.
        if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)
            return D3DERR_INVALIDCALL;
        const HRESULT hr = CreateBuffer("CreateIndexBuffer", length, usage, pool, buffer);
        // The format is set once creation has succeeded; on failure there may be no buffer behind
        // the pointer.
        if (!FAILED(hr))
            static_cast<TBuffer<IDirect3DIndexBuffer9>*>(*buffer)->m_format = format;
        return hr;
    }
    // Shared by vertex and index buffers; the method name is passed along so that calls are
    // counted, and failures injected, under the name the application used.
    template <class I>
    HRESULT CreateBuffer(const char* method, uint32_t length, uint32_t usage, uint32_t pool, I** buffer) {
        HRESULT hr = Enter(method);
        if (FAILED(hr))
            return hr;
        // Refuses pools beyond system memory, and dynamic buffers in the managed pool, a pair
        // Direct3D 9 does not allow.
        if (!length || !buffer || pool > D3DPOOL_SYSTEMMEM ||
            ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
            return D3DERR_INVALIDCALL;
        if (m_lost)
            return D3DERR_DEVICELOST;
        auto* made = new TBuffer<I>(length, usage, pool, pool == D3DPOOL_DEFAULT ? &m_defaultPool : nullptr);
        made->SetParent(this, pool, length, made->PoolCount());
        *buffer = made;
        return D3D_OK;
    }
    HRESULT SetRenderState(uint32_t state, uint32_t value) override {
        HRESULT hr = Enter("SetRenderState");
        if (FAILED(hr))
            return hr;
        // The state number indexes renderStates directly, so this bound protects the array.
        if (state >= D3D_RENDER_STATES)
            return D3DERR_INVALIDCALL;
        m_state.renderStates[state] = value;
        return D3D_OK;
    }
    HRESULT GetRenderState(uint32_t state, uint32_t* value) override {
        // A pure device does not answer state queries, so code that reads states back fails here
        // as it would on real hardware.
        if (state >= D3D_RENDER_STATES || (m_behaviour & D3DCREATE_PUREDEVICE))
            return D3DERR_INVALIDCALL;
        *value = m_state.renderStates[state];
        return Enter("GetRenderState");
    }
    HRESULT SetMaterial(const D3DMATERIAL9* material) override {
        return material ? Enter("SetMaterial") : D3DERR_INVALIDCALL;
    }
    void SetGammaRamp(uint32_t, uint32_t, const D3DGAMMARAMP* ramp) override {
        Enter("SetGammaRamp");
        m_state.gamma = *ramp;
    }
    void GetGammaRamp(uint32_t, D3DGAMMARAMP* ramp) override {
        Enter("GetGammaRamp");
        *ramp = m_state.gamma;
    }
    HRESULT SetDialogBoxMode(int32_t enable) override {
        HRESULT hr = Enter("SetDialogBoxMode");
        if (FAILED(hr))
            return hr;
        // Dialog boxes over a full-screen device need a back buffer created as lockable, so the
        // flag of the current parameters decides. Turning the mode off is accepted in either case.
        if (enable && !(m_state.params.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER))
            return D3DERR_INVALIDCALL;
        m_state.dialogBoxMode = enable != 0;
        return D3D_OK;
    }
    HRESULT SetFVF(uint32_t fvf) override {
        HRESULT hr = Enter("SetFVF");
        if (FAILED(hr))
            return hr;
        // Codes beyond the fixed-function bits need a declaration.
        if (fvf & ~0xFFFFu)
            return D3DERR_INVALIDCALL;
        // Setting a vertex format drops the declaration, and setting a declaration zeroes the
        // format; the two replace each other in SetLayout.
        SetLayout(fvf, nullptr);
        return D3D_OK;
    }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override {
        HRESULT hr = Enter("CreateVertexDeclaration");
        if (FAILED(hr))
            return hr;
        if (!elements || !declaration)
            return D3DERR_INVALIDCALL;
        // Validate returns the accepted elements, and an empty result means the list was refused.
        std::vector<D3DVERTEXELEMENT9> valid = CVertexDeclaration::Validate(elements);
        if (valid.empty())
            return D3DERR_INVALIDCALL;
        auto* made = new CVertexDeclaration(std::move(valid));
        // Linked as a managed object without a default-pool counter, so a living declaration does
        // not block a reset.
        made->SetParent(this, D3DPOOL_MANAGED, 0);
        *declaration = made;
        return D3D_OK;
    }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override {
        HRESULT hr = Enter("SetVertexDeclaration");
        if (FAILED(hr))
            return hr;
        if (!declaration)
            return D3DERR_INVALIDCALL;
        SetLayout(0, declaration);
        return D3D_OK;
    }
    HRESULT SetClipPlane(uint32_t index, const float* plane) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override {
        HRESULT hr = Enter("SetViewport");
        if (FAILED(hr))
            return hr;
        // The viewport lies within the surface drawn into.
        const D3DSURFACE_DESC& target = (m_target ? m_target : m_back)->m_desc;
        // The sums are made in 64 bits so that they cannot wrap: X 0xFFFFFFFF with width 2 would
        // come to 1 in 32 bits and pass.
        if (!viewport || uint64_t(viewport->X) + viewport->Width > target.Width ||
            uint64_t(viewport->Y) + viewport->Height > target.Height)
            return D3DERR_INVALIDCALL;
        m_state.viewport = *viewport;
        return D3D_OK;
    }
    HRESULT CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                               uint32_t, int32_t lockable, IDirect3DSurface9** surface, void*) override {
        HRESULT hr = Enter("CreateRenderTarget");
        if (FAILED(hr))
            return hr;
        if (!width || !height || !surface)
            return D3DERR_INVALIDCALL;
        if (m_lost)
            return D3DERR_DEVICELOST;
        // Render targets live in the default pool and are counted there, so the application must
        // release them before Reset.
        auto* made = new CSurface(width, height, format, D3DPOOL_DEFAULT, &m_defaultPool);
        made->SetParent(this, D3DPOOL_DEFAULT, uint32_t(made->PixelBytes()), made->PoolCount());
        made->m_desc.MultiSampleType = multiSample;
        // SetRenderTarget and GetRenderTargetData accept a surface by this flag and not by its
        // format.
        made->m_renderTarget = true;
        made->m_lockable = lockable != 0;
        *surface = made;
        return D3D_OK;
    }
    HRESULT StretchRect(IDirect3DSurface9* source, const D3dRect* sourceRect, IDirect3DSurface9* dest,
                        const D3dRect* destRect, uint32_t filter) override {
        HRESULT hr = Enter("StretchRect");
        if (FAILED(hr))
            return hr;
        if (m_lost)
            return D3DERR_DEVICELOST;
        return StretchCopy(static_cast<CSurface*>(source), sourceRect, static_cast<CSurface*>(dest), destRect,
                           filter);
    }
    HRESULT EvictManagedResources() override { return Enter("EvictManagedResources"); }
    HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                      uint32_t, int32_t, IDirect3DSurface9** surface, void*) override {
        HRESULT hr = Enter("CreateDepthStencilSurface");
        if (FAILED(hr))
            return hr;
        if (!width || !height || !surface || (format != D3DFMT_D16 && format != D3DFMT_D24S8))
            return D3DERR_INVALIDCALL;
        if (m_lost)
            return D3DERR_DEVICELOST;
        auto* made = new CSurface(width, height, format, D3DPOOL_DEFAULT, &m_defaultPool);
        made->SetParent(this, D3DPOOL_DEFAULT, uint32_t(made->PixelBytes()), made->PoolCount());
        made->m_desc.MultiSampleType = multiSample;
        // Marks the surface for SetDepthStencilSurface, which refuses surfaces without the flag.
        made->m_depthStencil = true;
        *surface = made;
        return D3D_OK;
    }
    // Only colour target 0 exists; it must be a render-target surface.
    HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* target) override {
        HRESULT hr = Enter("SetRenderTarget");
        if (FAILED(hr))
            return hr;
        if (index || !target || !static_cast<CSurface*>(target)->m_renderTarget)
            return D3DERR_INVALIDCALL;
        // The slot keeps the reference and may end up null for the back buffer, while
        // m_state.renderTarget records the surface actually set.
        Hold(&m_target, static_cast<CSurface*>(target));
        m_state.renderTarget = target;
        return D3D_OK;
    }
    // Null draws without depth; anything else must be a depth surface.
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* depth) override {
        HRESULT hr = Enter("SetDepthStencilSurface");
        if (FAILED(hr))
            return hr;
        if (depth && !static_cast<CSurface*>(depth)->m_depthStencil)
            return D3DERR_INVALIDCALL;
        Hold(&m_depthSet, static_cast<CSurface*>(depth));
        m_state.depthStencil = depth;
        return D3D_OK;
    }
    // The device keeps a reference to a surface set for drawing that is not its own (so it blocks
    // a reset until the device's own surfaces are set again).
    void Hold(CSurface** slot, CSurface* surface) {
        if (surface && surface != m_back && surface != m_depth)
            surface->AddRef();
        else
            surface = nullptr;
        if (*slot)
            (*slot)->Release();
        *slot = surface;
    }
    // Draws nothing; checks what a draw needs: a scene, an input layout and vertices.
    HRESULT DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                            uint32_t stride) override {
        HRESULT hr = Enter("DrawPrimitiveUP");
        if (FAILED(hr))
            return hr;
        // The record is built before the checks, so a refused draw is listed too, with its reason.
        D3dDrawRec rec{"DrawPrimitiveUP",
                       type,
                       primitiveCount,
                       m_state.fvf,
                       m_state.declaration != nullptr,
                       stride,
                       0,
                       0,
                       0,
                       0,
                       nullptr,
                       m_state.renderTarget};
        // Primitive types run from 1 (point list) to 6 (triangle fan). Either a vertex format or a
        // declaration will do as input layout.
        if (!m_inScene || !vertices || !stride || !primitiveCount || type < 1 || type > 6 ||
            (!m_state.fvf && !m_state.declaration)) {
            rec.refused = "not a drawable call";
            m_state.draws.push_back(rec);
            return D3DERR_INVALIDCALL;
        }
        m_state.primitives += primitiveCount;
        m_state.draws.push_back(rec);
        return D3D_OK;
    }
    HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override {
        return SetTableState("SetSamplerState", m_shader.samplers, D3D_STANDIN_SAMPLERS, sampler, type,
                             value);
    }
    HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override {
        return SetTableState("SetTextureStageState", m_shader.stages, D3D_STANDIN_STAGES, stage, type, value);
    }
    // One state of a sampler or stage table; state 0 and states past the table are refused.
    template <uint32_t STATES>
    static HRESULT SetTableState(const char* method, uint32_t (*table)[STATES], uint32_t rows, uint32_t row,
                                 uint32_t type, uint32_t value) {
        HRESULT hr = Enter(method);
        if (FAILED(hr))
            return hr;
        // State types of samplers and stages start at 1, so column 0 is unused and a type of 0 is
        // an error.
        if (row >= rows || type >= STATES || !type)
            return D3DERR_INVALIDCALL;
        table[row][type] = value;
        return D3D_OK;
    }
    HRESULT CreateVertexShader(const uint32_t* function, IDirect3DVertexShader9** shader) override {
        return CreateShader("CreateVertexShader", function, 0xFFFE0000, Caps().VertexShaderVersion, shader);
    }
    HRESULT CreatePixelShader(const uint32_t* function, IDirect3DPixelShader9** shader) override {
        return CreateShader("CreatePixelShader", function, 0xFFFF0000, Caps().PixelShaderVersion, shader);
    }
    template <class I>
    HRESULT CreateShader(const char* method, const uint32_t* function, uint32_t kind, uint32_t version,
                         I** shader) {
        HRESULT hr = Enter(method);
        if (FAILED(hr))
            return hr;
        std::vector<uint32_t> tokens = ReadShaderTokens(function, kind);
        // Within one kind, version tokens compare as plain numbers: pixel shader 3.0 is
        // 0xFFFF0300, above the 0xFFFF0200 of an adapter limited to 2.0, and is refused. This
        // comparison needs the kind check made by ReadShaderTokens.
        if (!shader || tokens.empty() || tokens[0] > version)
            return D3DERR_INVALIDCALL;
        // The stream must also be one the device accepts: opcodes, registers, masks, order.
        const char* reason = nullptr;
        if (D3dCheckShaderTokens(tokens.data(), uint32_t(tokens.size()), kind == 0xFFFF0000, nullptr,
                                 &reason) != D3D_OK) {
            LogMsg(LOG_ERROR, "D3d9: %s refused: %s", method, reason ? reason : "invalid tokens");
            return D3DERR_INVALIDCALL;
        }
        *shader = new TShader<I>(std::move(tokens));
        return D3D_OK;
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override {
        HRESULT hr = Enter("SetVertexShader");
        if (FAILED(hr))
            return hr;
        m_shader.vertexShader = shader;
        return D3D_OK;
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
        HRESULT hr = Enter("SetPixelShader");
        if (FAILED(hr))
            return hr;
        m_shader.pixelShader = shader;
        return D3D_OK;
    }
    const D3DCAPS9& Caps() const;

    // The device holds the declaration it was last given, as the real one does.
    void SetLayout(uint32_t fvf, IDirect3DVertexDeclaration9* declaration) {
        if (declaration)
            declaration->AddRef();
        if (m_state.declaration)
            m_state.declaration->Release();
        m_state.declaration = declaration;
        m_state.fvf = fvf;
    }

    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                          uint32_t pool, IDirect3DTexture9** texture, void* shared) override;
    HRESULT CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                              IDirect3DCubeTexture9** texture, void* shared) override;
    HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                            uint32_t stride) override {
        HRESULT hr = Enter("SetStreamSource");
        if (FAILED(hr))
            return hr;
        // Only stream 0 exists. An offset without a stride is refused, while offset and stride
        // both 0 are accepted, as when unbinding.
        if (stream != 0 || (offset && !stride))
            return D3DERR_INVALIDCALL;
        Hold(&m_vertices, buffer);
        m_streamOffset = offset;
        m_streamStride = stride;
        return D3D_OK;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override {
        HRESULT hr = Enter("SetIndices");
        if (FAILED(hr))
            return hr;
        Hold(&m_indices, buffer);
        return D3D_OK;
    }
    HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    HRESULT DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override {
        HRESULT hr = Enter("DrawPrimitive");
        if (FAILED(hr))
            return hr;
        // The shared check gets a snapshot of the bound inputs, the call's own numbers in the
        // record, and the device state.
        return DrawCheck(
            Inputs(),
            D3dDrawRec{"DrawPrimitive", type, primitiveCount, 0, false, 0, startVertex, 0, 0, 0, nullptr},
            &m_state);
    }
    HRESULT DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t numVertices,
                                 uint32_t startIndex, uint32_t primitiveCount) override {
        HRESULT hr = Enter("DrawIndexedPrimitive");
        if (FAILED(hr))
            return hr;
        // Same path as DrawPrimitive, with the start index in the place of the start vertex and
        // the index range added.
        return DrawCheck(Inputs(),
                         D3dDrawRec{"DrawIndexedPrimitive", type, primitiveCount, 0, false, 0, startIndex,
                                    baseVertex, minIndex, numVertices, nullptr},
                         &m_state);
    }
    // Gathers what the application has bound at this moment; the pointers are borrowed and take no
    // references, so the result is meant for use within the call.
    DrawInputs Inputs() const {
        return DrawInputs{m_inScene,
                          m_state.fvf,
                          static_cast<const CVertexDeclaration*>(m_state.declaration),
                          static_cast<TBuffer<IDirect3DVertexBuffer9>*>(m_vertices),
                          m_streamOffset,
                          m_streamStride,
                          static_cast<TBuffer<IDirect3DIndexBuffer9>*>(m_indices)};
    }
    // Bound buffers are held by the device, as declarations and textures are.
    template <class I>
    static void Hold(I** slot, I* buffer) {
        if (buffer)
            buffer->AddRef();
        if (*slot)
            (*slot)->Release();
        *slot = buffer;
    }
    void UnbindBuffers() {
        // The type is spelled out because it cannot be deduced from nullptr.
        Hold<IDirect3DVertexBuffer9>(&m_vertices, nullptr);
        Hold<IDirect3DIndexBuffer9>(&m_indices, nullptr);
        m_streamOffset = m_streamStride = 0;
    }
    // The device holds the textures bound to its stages.
    void UnbindTextures() {
        // Iterates by reference to the pointers, so each slot is cleared as well as released.
        for (IDirect3DBaseTexture9*& bound : m_textures) {
            if (bound)
                bound->Release();
            bound = nullptr;
        }
    }

    HRESULT Check(const D3DPRESENT_PARAMETERS& params) const;

    // Sixteen slots; SetTexture checks this bound as well as the adapter's own limit.
    IDirect3DBaseTexture9* m_textures[16] = {};
    IDirect3DVertexBuffer9* m_vertices = nullptr;
    IDirect3DIndexBuffer9* m_indices = nullptr;
    uint32_t m_streamOffset = 0;
    uint32_t m_streamStride = 0;
    CDirect3D* m_d3d;
    uint32_t m_adapter;
    uint32_t m_behaviour;
    uint32_t m_lost = 0;  // 1 lost, 2 ready to reset
    bool m_inScene = false;
    // Number of living default-pool objects. They hold its address to keep it current, so it must
    // not be used after the device is gone; the destructor cuts those links. Reset requires it to
    // be 0.
    uint32_t m_defaultPool = 0;
    // Made by Apply; null until the first Apply, which is why DropSurfaces tests it.
    CSurface* m_back = nullptr;
    CSurface* m_depth = nullptr;
    CSurface* m_target = nullptr;    // held while set, unless the back buffer
    CSurface* m_depthSet = nullptr;  // held while set, unless the device's own
    // What the device has recorded, read by tests through D3dGetDeviceState.
    D3dDeviceState m_state{};
    D3dShaderState m_shader;

private:
    // Private, so a device ends through Release and not through a direct delete.
    ~CDevice() override;
    void DropSurfaces();
};

// Answers the adapter queries from the profile and creates devices that obey the same data, so
// what the queries promise is what a device then accepts. It keeps only a pointer to the profile,
// which must outlive it.
class CDirect3D : public TObject<IDirect3D9> {
public:
    explicit CDirect3D(const D3dProfile* profile) : m_profile(profile) {}
    // Returns null for an index past the profile's adapters; callers turn that into an error. The
    // device can skip the test because CreateDevice has already checked its index.
    const D3dAdapterProfile* Adapter(uint32_t adapter) const {
        return adapter < m_profile->adapterCount ? &m_profile->adapters[adapter] : nullptr;
    }
    uint32_t GetAdapterCount() override {
        Enter("GetAdapterCount");
        return m_profile->adapterCount;
    }
    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t, D3DADAPTER_IDENTIFIER9* id) override {
        HRESULT hr = Enter("GetAdapterIdentifier");
        if (FAILED(hr))
            return hr;
        const D3dAdapterProfile* a = Adapter(adapter);
        if (!a)
            return D3DERR_INVALIDCALL;
        // Zeroing first and copying at most size minus 1 keeps each string terminated, even when a
        // description is cut off.
        std::memset(id, 0, sizeof(*id));
        std::strncpy(id->Driver, "standin.dll", sizeof(id->Driver) - 1);
        std::strncpy(id->Description, a->description, sizeof(id->Description) - 1);
        std::strncpy(id->DeviceName, "\\\\.\\DISPLAY1", sizeof(id->DeviceName) - 1);
        id->DriverVersion = a->driverVersion;
        id->VendorId = a->vendorId;
        id->DeviceId = a->deviceId;
        return D3D_OK;
    }
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override {
        Enter("GetAdapterModeCount");
        const D3dAdapterProfile* a = Adapter(adapter);
        // Modes are listed for X8R8G8B8 only; other formats report none.
        if (!a || format != D3DFMT_X8R8G8B8)
            return 0;
        uint32_t n = 0;
        // Stops at the first empty entry or at the end of the array: six entries are filled, so
        // the result is 6.
        while (n < 8 && a->modes[n].width)
            ++n;
        return n;
    }
    HRESULT EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, D3DDISPLAYMODE* out) override {
        HRESULT hr = Enter("EnumAdapterModes");
        if (FAILED(hr))
            return hr;
        // An unknown adapter or format has a count of 0, so it is refused here as well, and
        // Adapter below cannot return null. The count is asked through the public method and so
        // passes through Enter under that name too.
        if (mode >= GetAdapterModeCount(adapter, format))
            return D3DERR_INVALIDCALL;
        const D3dModeRec& m = Adapter(adapter)->modes[mode];
        *out = D3DDISPLAYMODE{m.width, m.height, m.refresh, format};
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) override {
        HRESULT hr = Enter("GetAdapterDisplayMode");
        if (FAILED(hr))
            return hr;
        const D3dAdapterProfile* a = Adapter(adapter);
        if (!a)
            return D3DERR_INVALIDCALL;
        *mode = a->display;
        return D3D_OK;
    }
    HRESULT GetDeviceCaps(uint32_t adapter, uint32_t type, D3DCAPS9* caps) override {
        HRESULT hr = Enter("GetDeviceCaps");
        if (FAILED(hr))
            return hr;
        const D3dAdapterProfile* a = Adapter(adapter);
        // capsFail lets a profile stand for an adapter whose caps query fails although the adapter
        // exists.
        if (!a || type != D3DDEVTYPE_HAL || a->capsFail)
            return D3DERR_NOTAVAILABLE;
        *caps = a->caps;
        // The stored caps carry ordinal 0, so the caller's copy gets the index that was asked for.
        caps->AdapterOrdinal = adapter;
        return D3D_OK;
    }
    HRESULT CheckDeviceFormat(uint32_t adapter, uint32_t type, uint32_t, uint32_t usage,
                              uint32_t resourceType, uint32_t format) override {
        HRESULT hr = Enter("CheckDeviceFormat");
        if (FAILED(hr))
            return hr;
        const D3dAdapterProfile* a = Adapter(adapter);
        if (!a || type != D3DDEVTYPE_HAL ||
            (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_CUBETEXTURE))
            return D3DERR_INVALIDCALL;
        // What CreateTexture and CreateCubeTexture take.
        return TextureFormatSupported(*a, resourceType, format, usage) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(uint32_t adapter, uint32_t type, uint32_t, uint32_t colour,
                                   uint32_t depth) override {
        HRESULT hr = Enter("CheckDepthStencilMatch");
        if (FAILED(hr))
            return hr;
        const D3dAdapterProfile* a = Adapter(adapter);
        if (!a || type != D3DDEVTYPE_HAL)
            return D3DERR_INVALIDCALL;
        // Each depth format has its own switch in the profile; INTZ is accepted where the adapter
        // offers it.
        const bool depthKnown = (depth == D3DFMT_D16 && a->d16) || (depth == D3DFMT_D24S8 && a->d24s8) ||
                                (depth == D3DFMT_INTZ && a->intz);
        if (!depthKnown || !TextureFormatSupported(*a, D3DRTYPE_TEXTURE, colour, D3DUSAGE_RENDERTARGET))
            return D3DERR_NOTAVAILABLE;
        // Older adapters pair 16-bit depth with 16-bit colour and 32-bit depth with 32-bit colour.
        if (a->depthBitsMatch && (depth == D3DFMT_D16) != (BytesPerPixel(colour) == 2))
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }
    HRESULT CheckDeviceMultiSampleType(uint32_t adapter, uint32_t, uint32_t, int32_t, uint32_t type,
                                       uint32_t* qualities) override {
        HRESULT hr = Enter("CheckDeviceMultiSampleType");
        if (FAILED(hr))
            return hr;
        const D3dAdapterProfile* a = Adapter(adapter);
        if (!a)
            return D3DERR_INVALIDCALL;
        // No multisampling works on every adapter and has one quality level.
        if (type == D3DMULTISAMPLE_NONE) {
            if (qualities)
                *qualities = 1;
            return D3D_OK;
        }
        // The non-maskable type is offered by its number of quality levels, not by the sample
        // mask; 0 levels means not available.
        if (type == D3DMULTISAMPLE_NONMASKABLE) {
            if (!a->nonMaskableQualities)
                return D3DERR_NOTAVAILABLE;
            if (qualities)
                *qualities = a->nonMaskableQualities;
            return D3D_OK;
        }
        // The range is tested before the shift. With mask bits 2, 4 and 8 set, type 4 passes and
        // type 3 does not.
        if (type > 16 || !(a->sampleMask & (1u << type)))
            return D3DERR_NOTAVAILABLE;
        if (qualities)
            *qualities = 1;
        return D3D_OK;
    }
    // Refuses in stages: arguments first, then abilities the adapter lacks, then the presentation
    // parameters, which the new device checks itself. The output pointer is written only on
    // success.
    HRESULT CreateDevice(uint32_t adapter, uint32_t type, HD3dWindow window, uint32_t flags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override {
        HRESULT hr = Enter("CreateDevice");
        if (FAILED(hr))
            return hr;
        const D3dAdapterProfile* a = Adapter(adapter);
        const uint32_t vp =
            flags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING);
        if (!a || type != D3DDEVTYPE_HAL || !device || !params || (!window && !params->hDeviceWindow))
            return D3DERR_INVALIDCALL;
        // Exactly one kind of vertex processing must be chosen; with neither or both bits set, vp
        // equals neither constant and the call fails.
        if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING)
            return D3DERR_INVALIDCALL;
        // A pure device needs hardware transform too, so both requests depend on this bit and the
        // pure flag then has a caps bit of its own.
        const bool hwtnl = (a->caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
        if ((vp == D3DCREATE_HARDWARE_VERTEXPROCESSING || (flags & D3DCREATE_PUREDEVICE)) && !hwtnl)
            return D3DERR_NOTAVAILABLE;
        if ((flags & D3DCREATE_PUREDEVICE) && !(a->caps.DevCaps & D3DDEVCAPS_PUREDEVICE))
            return D3DERR_NOTAVAILABLE;
        CDevice* created = new CDevice(this, adapter, flags);
        hr = created->Check(*params);
        if (FAILED(hr) || !created->Apply(*params)) {
            // Release runs the destructor, which also gives back the reference and the child count
            // taken on this object. It copes with a device that has no surfaces yet.
            created->Release();
            return FAILED(hr) ? hr : D3DERR_OUTOFVIDEOMEMORY;
        }
        *device = created;
        return D3D_OK;
    }

    const D3dProfile* m_profile;
    // Living devices, raised and lowered by the constructor and destructor of CDevice.
    uint32_t m_children = 0;

private:
    ~CDirect3D() override {
        if (m_children)
            LogMsg(LOG_ERROR, "Direct3D released with %u device(s) still alive.", m_children);
    }
};

// Keeps the CDirect3D alive, because the device reads its adapter profile through it for as long
// as it lives.
CDevice::CDevice(CDirect3D* d3d, uint32_t adapter, uint32_t behaviour)
    : m_d3d(d3d), m_adapter(adapter), m_behaviour(behaviour) {
    m_d3d->AddRef();
    ++m_d3d->m_children;
    m_state.behaviour = behaviour;
    ResetShaderState(&m_shader);
}

const D3DCAPS9& CDevice::Caps() const {
    return m_d3d->Adapter(m_adapter)->caps;
}

// Objects that outlive the device are reported and detached, not destroyed, since the application
// still holds references to them. Clearing their parent and their link to m_defaultPool keeps a
// later release from touching the freed device.
CDevice::~CDevice() {
    // What the device holds itself goes first: only what others still hold is left behind.
    SetLayout(0, nullptr);
    UnbindTextures();
    UnbindBuffers();
    if (m_defaultPool)
        LogMsg(LOG_ERROR, "Device released with %u default-pool object(s) still alive.", m_defaultPool);
    for (LiveRec& rec : LiveObjects()) {
        if (rec.parent != this)
            continue;
        static const char* const s_pools[4] = {"default", "managed", "system memory", "scratch"};
        // The pool number is checked before it indexes the names; an unexpected one is reported as
        // unknown.
        LogMsg(LOG_ERROR, "Device released before its child %s (%s pool, %u bytes).", rec.kind,
               rec.pool < 4 ? s_pools[rec.pool] : "unknown", rec.bytes);
        rec.parent = nullptr;
        // The count it would lower on release goes with this device.
        if (rec.poolCount)
            *rec.poolCount = nullptr;
    }
    DropSurfaces();
    // The count is lowered before the release, which may destroy the CDirect3D; the other way
    // round it would log this device as still alive, or the count would be written after it was
    // freed.
    --m_d3d->m_children;
    m_d3d->Release();
}

// Lets go of bound surfaces and then the device's own. It works on a device without surfaces and
// can be repeated, because the pointers are nulled.
void CDevice::DropSurfaces() {
    Hold(&m_target, nullptr);
    Hold(&m_depthSet, nullptr);
    if (m_back)
        m_back->Release();
    if (m_depth)
        m_depth->Release();
    m_back = m_depth = nullptr;
}

// Validates parameters against the adapter and changes nothing, so CreateDevice and Reset can call
// it before they commit to anything.
HRESULT CDevice::Check(const D3DPRESENT_PARAMETERS& p) const {
    const D3dAdapterProfile* a = m_d3d->Adapter(m_adapter);
    if (!p.hDeviceWindow || p.SwapEffect != D3DSWAPEFFECT_DISCARD || p.BackBufferCount > 1)
        return D3DERR_INVALIDCALL;
    if (p.EnableAutoDepthStencil) {
        // D24S8 is judged by its own switch; any other format must be D16 and D16 must be offered.
        if (p.AutoDepthStencilFormat == D3DFMT_D24S8 ? !a->d24s8
                                                     : p.AutoDepthStencilFormat != D3DFMT_D16 || !a->d16)
            return D3DERR_NOTAVAILABLE;
    }
    if (p.MultiSampleType == D3DMULTISAMPLE_NONMASKABLE) {
        // Qualities count from 0, so 2 levels allow 0 and 1, and an adapter with no levels refuses
        // every quality.
        if (p.MultiSampleQuality >= a->nonMaskableQualities)
            return D3DERR_INVALIDCALL;
    } else if (p.MultiSampleType) {
        // Maskable types have a single quality level, so any quality but 0 is refused.
        if (p.MultiSampleType > 16 || !(a->sampleMask & (1u << p.MultiSampleType)) || p.MultiSampleQuality)
            return D3DERR_INVALIDCALL;
    }
    // A multisampled back buffer cannot be lockable.
    if (p.MultiSampleType && (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER))
        return D3DERR_INVALIDCALL;
    if (p.Windowed) {
        // In a window the desktop decides: no refresh rate may be asked for, and the format is
        // either left at 0 or equal to the display's.
        if (p.FullScreen_RefreshRateInHz || (p.BackBufferFormat && p.BackBufferFormat != a->display.Format))
            return D3DERR_INVALIDCALL;
    } else {
        if (p.BackBufferFormat != D3DFMT_X8R8G8B8 && p.BackBufferFormat != D3DFMT_R5G6B5)
            return D3DERR_INVALIDCALL;
        bool found = false;
        // Full screen needs a listed mode. A refresh rate of 0 matches any: 1024x768 passes with
        // 0, 60 or 75, whereas 800x600 at 75 is refused.
        for (const D3dModeRec& m : a->modes)
            found |= m.width == p.BackBufferWidth && m.height == p.BackBufferHeight &&
                     (!p.FullScreen_RefreshRateInHz || m.refresh == p.FullScreen_RefreshRateInHz);
        if (!found)
            return D3DERR_INVALIDCALL;
    }
    const uint32_t interval = p.PresentationInterval;
    if (interval != D3DPRESENT_INTERVAL_DEFAULT && interval != D3DPRESENT_INTERVAL_ONE &&
        interval != D3DPRESENT_INTERVAL_IMMEDIATE)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// Expects parameters that Check has accepted. Replaces the device's surfaces and makes them
// current; on Reset this comes after the test that nobody else still refers to the old ones.
bool CDevice::Apply(const D3DPRESENT_PARAMETERS& p) {
    const D3dAdapterProfile* a = m_d3d->Adapter(m_adapter);
    DropSurfaces();
    // A size left at 0 becomes 1, so the surface has at least one pixel.
    uint32_t width = p.BackBufferWidth ? p.BackBufferWidth : 1;
    uint32_t height = p.BackBufferHeight ? p.BackBufferHeight : 1;
    const uint32_t format = p.BackBufferFormat ? p.BackBufferFormat : a->display.Format;
    // Made without a pool counter: the device's own surfaces must not count in m_defaultPool, or
    // Reset could never find it at 0.
    m_back = new CSurface(width, height, format, D3DPOOL_DEFAULT, nullptr);
    m_back->m_renderTarget = true;
    m_back->m_desc.MultiSampleType = p.MultiSampleType;
    m_back->m_lockable = (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    if (p.EnableAutoDepthStencil) {
        m_depth = new CSurface(width, height, p.AutoDepthStencilFormat, D3DPOOL_DEFAULT, nullptr);
        m_depth->m_depthStencil = true;
    }
    // Making or resetting the device draws into its own surfaces again.
    m_state.renderTarget = m_back;
    m_state.depthStencil = m_depth;
    m_state.params = p;
    // A scene left open does not survive a reset.
    m_inScene = false;
    return true;
}

HRESULT CDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               uint32_t format, uint32_t pool, IDirect3DTexture9** texture, void*) {
    // Any stage of loss is passed as a plain flag, and the counter's address lets default-pool
    // textures be counted like the other objects.
    return TextureCreate(*m_d3d->Adapter(m_adapter), m_lost != 0, width, height, levels, usage, format, pool,
                         &m_defaultPool, this, texture);
}

HRESULT CDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                   uint32_t pool, IDirect3DCubeTexture9** texture, void*) {
    return CubeTextureCreate(*m_d3d->Adapter(m_adapter), m_lost != 0, edge, levels, usage, format, pool,
                             &m_defaultPool, this, texture);
}

HRESULT CDevice::SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) {
    HRESULT hr = Enter("SetTexture");
    if (FAILED(hr))
        return hr;
    // The first test protects the array, the second applies the adapter's limit; the minimal
    // profile, for instance, has stage 0 only.
    if (stage >= 16 || stage >= m_d3d->Adapter(m_adapter)->caps.MaxSimultaneousTextures)
        return D3DERR_INVALIDCALL;
    // New texture first, old one second, so binding the same texture again does not free it. Null
    // unbinds the stage.
    if (texture)
        texture->AddRef();
    if (m_textures[stage])
        m_textures[stage]->Release();
    m_textures[stage] = texture;
    return D3D_OK;
}

// Tests read back the registers the stand-in keeps (the first `kept` of them).
void KeepConstants(float (*registers)[4], uint32_t kept, uint32_t start, const float* data, uint32_t count) {
    // Returning here also keeps the subtraction below from wrapping.
    if (start >= kept)
        return;
    // A register is four floats, 16 bytes. With 32 kept, start 30 and count 5, two registers (32
    // bytes) are copied and the rest dropped.
    std::memcpy(registers[start], data, size_t(std::min(count, kept - start)) * 16);
}

// Constants exist up to the adapter's count for vertex shaders (software vertex processing has
// 8192) and up to the pixel shader model's count.
HRESULT CDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    HRESULT hr = Enter("SetVertexShaderConstantF");
    if (FAILED(hr))
        return hr;
    const uint32_t registers = (m_behaviour & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
                                   ? 8192
                                   : m_d3d->Adapter(m_adapter)->caps.MaxVertexShaderConst;
    // Summed in 64 bits so that a huge start cannot wrap. With 256 registers, start 250 takes up
    // to 6 and refuses 7.
    if (!data || uint64_t(start) + count > registers)
        return D3DERR_INVALIDCALL;
    // Counts every accepted register, including those past the kept range.
    m_state.constantsSet += count;
    KeepConstants(m_shader.vsConstants, D3D_STANDIN_VS_CONSTANTS, start, data, count);
    return D3D_OK;
}

HRESULT CDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    HRESULT hr = Enter("SetPixelShaderConstantF");
    if (FAILED(hr))
        return hr;
    // The major version is in bits 8 to 15: 0xFFFF0300 gives 3 and so 224 registers, 0xFFFF0200
    // gives 32, 0xFFFF0101 gives 8.
    const uint32_t major = (m_d3d->Adapter(m_adapter)->caps.PixelShaderVersion >> 8) & 0xFF;
    const uint32_t registers = major >= 3 ? 224 : major == 2 ? 32 : major == 1 ? 8 : 0;
    if (!data || uint64_t(start) + count > registers)
        return D3DERR_INVALIDCALL;
    m_state.constantsSet += count;
    KeepConstants(m_shader.psConstants, D3D_STANDIN_PS_CONSTANTS, start, data, count);
    return D3D_OK;
}

// The application must first see the loss through TestCooperativeLevel and release its
// default-pool objects. A refusal after that point leaves m_lost at 2, even on a device that was
// not lost, so nothing can be presented until a later Reset succeeds.
HRESULT CDevice::Reset(D3DPRESENT_PARAMETERS* params) {
    HRESULT hr = Enter("Reset");
    if (FAILED(hr))
        return hr;
    if (m_lost == 1)
        return D3DERR_DEVICELOST;
    // Every default-pool object and every reference to the device's own surfaces must be gone.
    if (m_defaultPool || m_back->Refs() > 1 || (m_depth && m_depth->Refs() > 1)) {
        m_lost = 2;
        return D3DERR_INVALIDCALL;
    }
    // Checked before Apply, so refused parameters leave the old surfaces in place.
    hr = Check(*params);
    if (FAILED(hr)) {
        m_lost = 2;
        return hr;
    }
    Apply(*params);
    SetLayout(0, nullptr);  // a reset returns the device's state to its defaults
    ResetShaderState(&m_shader);
    UnbindTextures();
    UnbindBuffers();
    m_lost = 0;
    ++m_state.resets;
    return D3D_OK;
}

HRESULT CDevice::SetClipPlane(uint32_t index, const float* plane) {
    HRESULT hr = Enter("SetClipPlane");
    if (FAILED(hr))
        return hr;
    // The adapter's limit comes first: a full profile has 6 planes, the minimal one 0, so there
    // every index is refused.
    if (!plane || index >= m_d3d->Adapter(m_adapter)->caps.MaxUserClipPlanes || index >= 32)
        return D3DERR_INVALIDCALL;
    // A plane is four floats, hence 16 bytes.
    std::memcpy(m_state.clipPlanes[index], plane, 16);
    return D3D_OK;
}

HRESULT CDevice::GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) {
    HRESULT hr = Enter("GetDisplayMode");
    if (FAILED(hr))
        return hr;
    if (swapChain)
        return D3DERR_INVALIDCALL;
    const D3DPRESENT_PARAMETERS& p = m_state.params;
    // A windowed device leaves the desktop's mode as it is; a full-screen one reports its own
    // parameters, with 60 where the refresh rate was left at 0.
    if (p.Windowed) {
        *mode = m_d3d->Adapter(m_adapter)->display;
    } else {
        *mode = D3DDISPLAYMODE{p.BackBufferWidth, p.BackBufferHeight,
                               p.FullScreen_RefreshRateInHz ? p.FullScreen_RefreshRateInHz : 60,
                               p.BackBufferFormat};
    }
    return D3D_OK;
}

// Describes one adapter from its profile, which it points to and does not own.
class CDxgiAdapter : public TObject<IDXGIAdapter> {
public:
    explicit CDxgiAdapter(const D3dAdapterProfile* a) : m_adapter(a) {}
    HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) override {
        HRESULT hr = Enter("DXGIGetDesc");
        if (FAILED(hr))
            return hr;
        std::memset(desc, 0, sizeof(*desc));
        // Stops at 127 characters so that the zero from the memset still ends the text.
        for (uint32_t i = 0; i < 127 && m_adapter->dxgiDescription[i]; ++i)
            desc->Description[i] = m_adapter->dxgiDescription[i];
        desc->VendorId = m_adapter->vendorId;
        desc->DeviceId = m_adapter->deviceId;
        desc->DedicatedVideoMemory = m_adapter->dxgiDedicated;
        desc->SharedSystemMemory = m_adapter->dxgiShared;
        return D3D_OK;
    }

private:
    const D3dAdapterProfile* m_adapter;
};

class CDxgiFactory : public TObject<IDXGIFactory> {
public:
    explicit CDxgiFactory(const D3dProfile* profile) : m_profile(profile) {}
    HRESULT EnumAdapters(uint32_t index, IDXGIAdapter** adapter) override {
        HRESULT hr = Enter("EnumAdapters");
        if (FAILED(hr))
            return hr;
        // An adapter without a DXGI description is not enumerated, so GetDesc can read the
        // description without testing it for null.
        if (index >= m_profile->adapterCount || !m_profile->adapters[index].dxgiDescription)
            return DXGI_ERROR_NOT_FOUND;
        *adapter = new CDxgiAdapter(&m_profile->adapters[index]);
        return S_OK;
    }

private:
    const D3dProfile* m_profile;
};

class CDirectDraw : public TObject<IDirectDraw7> {
public:
    explicit CDirectDraw(const D3dProfile* profile) : m_profile(profile) {}
    // Reports the first adapter's total and the whole of it as free; the free output is optional,
    // the total is not.
    HRESULT GetAvailableVidMem(uint32_t, uint32_t* total, uint32_t* free) override {
        HRESULT hr = Enter("GetAvailableVidMem");
        if (FAILED(hr))
            return hr;
        *total = m_profile->adapters[0].ddrawTotal;
        if (free)
            *free = *total;
        return D3D_OK;
    }

private:
    const D3dProfile* m_profile;
};

// Returns null for an SDK version other than the one built against, or when no profile is in
// force. Enter comes first in the condition, so refused calls pass through it too.
IDirect3D9* Direct3DCreate9(uint32_t version) {
    if (FAILED(Enter("Direct3DCreate9")) || version != D3D_SDK_VERSION || !Current())
        return nullptr;
    return new CDirect3D(Current());
}
HRESULT CreateDXGIFactory(IDXGIFactory** factory) {
    HRESULT hr = Enter("CreateDXGIFactory");
    if (FAILED(hr))
        return hr;
    *factory = new CDxgiFactory(Current());
    return S_OK;
}
HRESULT DirectDrawCreate(void* guid, IDirectDraw7** ddraw) {
    HRESULT hr = Enter("DirectDrawCreate");
    if (FAILED(hr))
        return hr;
    // A null guid means the default display driver, the only one offered.
    if (guid)
        return E_FAIL;
    *ddraw = new CDirectDraw(Current());
    return S_OK;
}

// The position in this list identifies a library throughout: it indexes s_loads, equals
// D3dLibRec::which, and selects the export in D3dGetProcAddress. The lists must be changed
// together.
const char* const LIB_NAMES[3] = {"d3d9.dll", "dxgi.dll", "ddraw.dll"};

}  // namespace D3dDetail

// What a library handle points to: the library's position in LIB_NAMES.
struct D3dLibRec {
    uint32_t which;
};

// The attempt is counted before it can be refused, so a test can see that a missing library was
// asked for. Names are matched exactly, including case; an unknown one gives null and is not
// counted.
HD3dLib D3dLoadLibrary(const char* name) {
    static D3dLibRec s_libs[3] = {{0}, {1}, {2}};
    const D3dProfile* profile = D3dDetail::Current();
    for (uint32_t i = 0; i < 3; ++i) {
        if (std::strcmp(name, D3dDetail::LIB_NAMES[i]))
            continue;
        ++D3dDetail::s_loads[i];
        // Without a profile no library exists; DXGI and DirectDraw can also be missing one by one,
        // while d3d9.dll comes with any profile.
        if (!profile || (i == 1 && !profile->dxgi) || (i == 2 && !profile->ddraw))
            return nullptr;
        return &s_libs[i];
    }
    return nullptr;
}

void* D3dGetProcAddress(HD3dLib lib, const char* name) {
    if (!lib)
        return nullptr;
    // One export per library, in the order of LIB_NAMES; asking a library for another's function
    // gives null.
    static const char* const s_names[3] = {"Direct3DCreate9", "CreateDXGIFactory", "DirectDrawCreate"};
    if (std::strcmp(name, s_names[lib->which]))
        return nullptr;
    if (FAILED(D3dDetail::Enter(name == s_names[0] ? "GetProcAddress:d3d9" : "GetProcAddress")))
        return nullptr;
    switch (lib->which) {
        case 0:
            // The caller must cast the pointer back to this exact function type before calling it.
            return reinterpret_cast<void*>(&D3dDetail::Direct3DCreate9);
        case 1:
            return reinterpret_cast<void*>(&D3dDetail::CreateDXGIFactory);
        default:
            return reinterpret_cast<void*>(&D3dDetail::DirectDrawCreate);
    }
}

// Handles point to static records, so there is nothing to free and a handle stays usable.
void D3dFreeLibrary(HD3dLib) {}

// Looks the name up exactly as written; the bound is the number of entries in Profiles.
const D3dProfile* D3dFindProfile(const char* name) {
    const D3dProfile* profiles = D3dDetail::Profiles();
    for (uint32_t i = 0; i < 4; ++i)
        if (!std::strcmp(profiles[i].name, name))
            return &profiles[i];
    return nullptr;
}

// Null returns the choice to the environment variable. The pointer is kept as given, so the
// profile must outlive its use and that of objects made from it.
void D3dUseProfile(const D3dProfile* profile) {
    D3dDetail::s_chosen = profile;
    D3dDetail::s_chosenSet = profile != nullptr;
}

// nth counts from the calls made so far: after 3 calls, nth 2 is stored as call 5. Several faults
// can be pending for one method.
void D3dFailCall(const char* method, uint32_t nth, HRESULT hr) {
    D3dDetail::CallRec& c = D3dDetail::Find(method);
    c.faults.push_back(D3dDetail::FaultRec{c.count + nth, hr});
}

// Replaces the earlier hook and its parameter together; there is one hook at a time.
void D3dSetCallHook(D3dCallHook hook, void* param) {
    D3dDetail::s_hook = hook;
    D3dDetail::s_hookParam = param;
}

uint32_t D3dCallCount(const char* method) {
    return D3dDetail::Find(method).count;
}

uint32_t D3dLibraryLoads(const char* name) {
    for (uint32_t i = 0; i < 3; ++i)
        if (!std::strcmp(name, D3dDetail::LIB_NAMES[i]))
            return D3dDetail::s_loads[i];
    return 0;
}

// Clears the call records and library loads; living objects and lock statistics are left as they
// are.
void D3dResetStats() {
    D3dDetail::Calls().clear();
    for (uint32_t& n : D3dDetail::s_loads)
        n = 0;
}

uint32_t D3dLiveObjects() {
    return D3dDetail::s_live;
}

// Starts the loss sequence at 1. Surfaces and bindings stay as they are, so the application still
// has to release them before Reset.
void D3dLoseDevice(IDirect3DDevice9* device) {
    static_cast<D3dDetail::CDevice*>(device)->m_lost = 1;
}

D3dLockStats* D3dGetLockStats() {
    return &D3dDetail::LockStats();
}

// Gives direct access to the pixels without a lock; the surface must stay alive while the pointer
// is used.
uint8_t* D3dSurfacePixels(IDirect3DSurface9* surface) {
    return static_cast<D3dDetail::CSurface*>(surface)->Pixels();
}

// Points at the device's live state, so later calls on the device show through and the pointer
// ends with the device.
const D3dShaderState* D3dGetShaderState(IDirect3DDevice9* device) {
    return &static_cast<D3dDetail::CDevice*>(device)->m_shader;
}

// The cast relies on the shader having been made by this device's CreateVertexShader. The tokens
// belong to the shader, include the end token in the count, and are valid while it lives.
const uint32_t* D3dShaderTokens(IDirect3DVertexShader9* shader, uint32_t* count) {
    auto* object = static_cast<D3dDetail::TShader<IDirect3DVertexShader9>*>(shader);
    *count = uint32_t(object->m_tokens.size());
    return object->m_tokens.data();
}

const uint32_t* D3dShaderTokens(IDirect3DPixelShader9* shader, uint32_t* count) {
    auto* object = static_cast<D3dDetail::TShader<IDirect3DPixelShader9>*>(shader);
    *count = uint32_t(object->m_tokens.size());
    return object->m_tokens.data();
}

// A live view as well: draws, presents and resets go on being recorded in it.
const D3dDeviceState* D3dGetDeviceState(IDirect3DDevice9* device) {
    return &static_cast<D3dDetail::CDevice*>(device)->m_state;
}
