// The adapter profiles that the Direct3D 9 stand-in answers with, and the controls that tests use
// to watch and upset it: call counts, a chosen HRESULT for the Nth call of a method, a lost
// device, and the objects still alive.
#pragma once

#include "Platform/D3d9/D3d9.h"

#include <vector>

struct D3dModeRec {
    uint32_t width;
    uint32_t height;
    uint32_t refresh;
};

struct D3dAdapterProfile {
    const char* description;
    uint32_t vendorId;
    uint32_t deviceId;
    uint64_t driverVersion;
    D3DCAPS9 caps;
    bool capsFail;                  // GetDeviceCaps fails, so the adapter is left out
    D3dModeRec modes[8];            // X8R8G8B8 modes; width 0 ends the list
    D3DDISPLAYMODE display;         // the desktop's mode
    uint32_t sampleMask;            // bit n: n samples supported (2..16)
    uint32_t nonMaskableQualities;  // 0: no non-maskable multisampling
    bool d24s8;
    bool d16;
    uint64_t dxgiDedicated;
    uint64_t dxgiShared;
    const char16_t* dxgiDescription;  // null: DXGI does not know the adapter
    uint32_t ddrawTotal;
    bool intz;            // depth textures in the INTZ format
    bool depthBitsMatch;  // a depth buffer only goes with colour of as many bits
};

struct D3dProfile {
    const char* name;
    bool dxgi;   // "dxgi.dll" present
    bool ddraw;  // "ddraw.dll" present
    uint32_t adapterCount;
    D3dAdapterProfile adapters[2];
};

// The built-in profiles by name ("modern", "nvidia", "intel", "minimal"), or null.
const D3dProfile* D3dFindProfile(const char* name);

// Picks the profile the libraries answer with; null goes back to the environment variable.
// The profile must outlive its use.
void D3dUseProfile(const D3dProfile* profile);

// The Nth call (1 = the next) of a method from now returns hr. Method names as in the
// interfaces ("Reset", "CreateDevice", "Present", ...).
void D3dFailCall(const char* method, uint32_t nth, HRESULT hr);
// Runs before every counted call (tests act there as the system would in the middle of one);
// null removes it.
using D3dCallHook = void (*)(const char* method, void* param);
void D3dSetCallHook(D3dCallHook hook, void* param);
uint32_t D3dCallCount(const char* method);
uint32_t D3dLibraryLoads(const char* name);
// Forgets counts and faults.
void D3dResetStats();

// Objects of the interfaces still alive.
uint32_t D3dLiveObjects();

// Sends a device into the lost state: Present and TestCooperativeLevel answer D3DERR_DEVICELOST,
// then TestCooperativeLevel answers D3DERR_DEVICENOTRESET until a Reset succeeds.
void D3dLoseDevice(IDirect3DDevice9* device);

// The byte that fills memory handed out by a discarding lock: what was there before is gone.
constexpr uint8_t D3D_POISON = 0xCD;

// One draw as the device took it, or refused it with the reason.
struct D3dDrawRec {
    const char* method;  // "DrawPrimitive", "DrawIndexedPrimitive", "DrawPrimitiveUP"
    uint32_t type;
    uint32_t primitives;
    uint32_t fvf;  // 0 with a declaration
    bool declaration;
    uint32_t stride;
    uint32_t start;                       // first vertex, or first index
    int32_t baseVertex;                   // indexed draws
    uint32_t minIndex;                    // indexed draws
    uint32_t numVertices;                 // indexed draws
    const char* refused;                  // null for a draw that was made
    IDirect3DSurface9* target = nullptr;  // the render target the draw went to
};

// What the device was last created or reset with.
struct D3dDeviceState {
    D3DPRESENT_PARAMETERS params;
    uint32_t behaviour;
    uint32_t renderStates[D3D_RENDER_STATES];
    D3DGAMMARAMP gamma;
    uint32_t resets;
    uint32_t presents;
    bool dialogBoxMode;
    // The input layout: the FVF code last set (0 while a declaration is set) and the declaration
    // last set (null while an FVF code is).
    uint32_t fvf;
    IDirect3DVertexDeclaration9* declaration;
    D3DVIEWPORT9 viewport;
    uint32_t primitives;            // drawn since the device was made
    std::vector<D3dDrawRec> draws;  // every draw asked for, in order
    uint32_t constantsSet;          // shader constant registers written
    float clipPlanes[32][4];
    // The surfaces drawn into, as last set (the device holds those that are not its own).
    IDirect3DSurface9* renderTarget;
    IDirect3DSurface9* depthStencil;
};
const D3dDeviceState* D3dGetDeviceState(IDirect3DDevice9* device);
// Buffer locks since the last reset of the counts (by the test that reads them).
struct D3dLockStats {
    uint32_t lastFlags;
    uint32_t discards;
    uint32_t violations;  // no-overwrite locks over memory locked since the last discard
};
D3dLockStats* D3dGetLockStats();

// The pixels of a surface (4 or 2 bytes each, rows without padding) to read or fill in tests.
uint8_t* D3dSurfacePixels(IDirect3DSurface9* surface);
