/*
 * Loads the Direct3D 9 and DXGI libraries on demand and keeps a single IDirect3D9 object and DXGI
 * factory in the shared s_bind. Users are counted: acquiring tries to load, the getter tries again
 * as long as there is no object, and the release that brings the count to zero unloads everything.
 * DXGI is optional, so a failure there leaves the factory null and the load still succeeds.
 */
#include "Engine/Gr/Dx9/Dx9Int.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"

namespace Dx9BindDetail {

struct Dx9Bind {
    IDirect3D9* d3d = nullptr;
    HD3dLib d3d9Module = nullptr;
    IDXGIFactory* factory = nullptr;
    HD3dLib dxgiModule = nullptr;
    bool dxgiFailed = false;
    uint32_t m_refCount = 0;
};
Dx9Bind s_bind;

// Unloads at program exit as well.
struct CExitUnload {
    ~CExitUnload() { Dx9BindUnload(); }
} s_exitUnload;

// Libraries of our own cannot raise; a failing entry point answers null instead, which the load
// treats as a missing library.
bool Load() {
    // Each step tests what is already held, so a call after a partial failure resumes there: a
    // loaded d3d9 module is kept and only the creation is tried again.
    Dx9Bind& b = s_bind;
    if (!b.d3d9Module) {
        b.d3d9Module = D3dLoadLibrary("d3d9.dll");
        if (!b.d3d9Module)
            return false;
    }
    if (!b.d3d) {
        auto create =
            reinterpret_cast<Direct3DCreate9Proc>(D3dGetProcAddress(b.d3d9Module, "Direct3DCreate9"));
        if (create)
            b.d3d = create(D3D_SDK_VERSION);
        if (!b.d3d)
            return false;
    }
    // dxgiFailed outlives Dx9BindUnload, so a failed DXGI is not loaded again later.
    if (!b.dxgiModule && !b.dxgiFailed) {
        b.dxgiModule = D3dLoadLibrary("dxgi.dll");
        b.dxgiFailed = !b.dxgiModule;
    }
    if (b.dxgiModule && !b.factory) {
        auto create =
            reinterpret_cast<CreateDXGIFactoryProc>(D3dGetProcAddress(b.dxgiModule, "CreateDXGIFactory"));
        if (create) {
            const HRESULT hr = create(&b.factory);
            b.dxgiFailed = FAILED(hr);
            if (FAILED(hr))
                b.factory = nullptr;
        }
    }
    Dx9EnumAdapters(b.d3d, b.factory);
    return true;
}

}  // namespace Dx9BindDetail

void DxCheckResult(HRESULT result) {
    if (!FAILED(result))
        return;
    char text[64];
    StrPrintfA(text, sizeof(text), "!FAILED(result), result = 0x%x", uint32_t(result));
    AssertFailed(text, __FILE__, __LINE__);
}

uint32_t Dx9BindAcquire() {
    // Counted even when the load fails, so a result of 0 still needs its Dx9BindRelease.
    ++Dx9BindDetail::s_bind.m_refCount;
    return Dx9BindGetD3d() ? 1 : 0;
}

void Dx9BindRelease() {
    uint32_t& m_refCount = Dx9BindDetail::s_bind.m_refCount;
    ASSERT(m_refCount);
    if (!--m_refCount)
        Dx9BindUnload();
}

IDirect3D9* Dx9BindGetD3d() {
    if (!Dx9BindDetail::s_bind.d3d)
        Dx9BindDetail::Load();
    return Dx9BindDetail::s_bind.d3d;
}

void Dx9BindUnload() {
    Dx9BindDetail::Dx9Bind& b = Dx9BindDetail::s_bind;
    // The growable arrays of the back end go with the last context and at exit.
    Dx9EnumFree();
    Dx9DrawReleaseArrays();
    DxBufferFillReleaseArrays();
    // The object goes before the library that holds its code.
    if (b.d3d)
        b.d3d->Release();
    b.d3d = nullptr;
    if (b.d3d9Module)
        D3dFreeLibrary(b.d3d9Module);
    b.d3d9Module = nullptr;
    if (b.factory)
        b.factory->Release();
    b.factory = nullptr;
    if (b.dxgiModule)
        D3dFreeLibrary(b.dxgiModule);
    b.dxgiModule = nullptr;
}

uint32_t Dx9BindRefCount() {
    return Dx9BindDetail::s_bind.m_refCount;
}

void Dx9BindResetForTest() {
    Dx9BindUnload();
    Dx9BindDetail::s_bind.dxgiFailed = false;
    Dx9BindDetail::s_bind.m_refCount = 0;
}
