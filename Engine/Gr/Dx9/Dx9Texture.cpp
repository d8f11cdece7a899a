// Textures of the Direct3D 9 back end: one object per texture DDI id, made when the id is first
// used, in the first format of the core's preference list that the device takes, filled level by
// level by the core; the samplers of the draws, changed only where their texture changes; the
// record of the textures a frame uses.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/Dx9/DxTextureShared.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"

#include <algorithm>
#include <cmath>
#include <limits>

// One texture id's record, which outlives its Direct3D object: the object can be released and made
// again. Deleting the record does not release the object, so Release has to come first wherever
// one may be held.
struct DxTexture {
    IDirect3DTexture9* texture = nullptr;   // null when it could not be made
    IDirect3DTexture9* staging = nullptr;   // system-memory copy of a target, kept for read-backs
    IDirect3DCubeTexture9* cube = nullptr;  // in place of texture for a cube texture
    uint32_t id = 0;
    uint32_t type = DDI_TEXTURE_2D;
    uint32_t pool = D3DPOOL_MANAGED;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 0;
    uint32_t flags = 0;
    // GR_FORMATS stands for no format and is the value ChooseFormat gives when nothing fits.
    uint32_t format = GR_FORMATS;
    uint32_t bitsPerPixel = 0;
    // Number of top levels withheld with SetLOD. Whoever changes it must also recompute
    // estimatedBytes.
    uint32_t skipped = 0;
    uint32_t lastUseFrame = 0;
    uint32_t estimatedBytes = 0;
    // Infinity means that no depth is known for the use, so any real depth compares nearer.
    float nearestUse = std::numeric_limits<float>::infinity();
    bool placeholder = false;  // made small in another format, never filled
    TLink<DxTexture> link;
};

// Made by Set on first need and owned by the context until DxTextureReleaseAll destroys it.
struct DxTextureSet {
    // Indexed by texture id and grown on demand; ids without a texture hold null.
    std::vector<DxTexture*> byId;
    TList<DxTexture> recent{&DxTexture::link};  // least recently used first
    // Bit n stands for core format n, here and in the mask for targets.
    uint32_t supportedFormats = 0;
    uint32_t supportedRenderTargets = 0;
    uint32_t frameBytes = 0;  // estimated bytes of the textures used in this frame
    DxBudgetState budget{};   // the quality's skip, the textures reduced below it, the last reduction
};

namespace Dx9TextureDetail {

// Marks a sampler with nothing bound, in the ids that callers pass and in those the context keeps.
constexpr uint32_t NO_TEXTURE = 0xFFFFFFFF;
constexpr uint32_t SAMPLERS = 8;
// The texture keeps one level more than the quality's skip would leave it.
constexpr uint32_t FLAG_EXTRA_LEVEL = 0x8;
constexpr uint32_t FLAG_NO_DXT1 = 0x80;
constexpr uint32_t FLAG_HIGH_PRIORITY = 0x200;
// Tells Upload to let the core free its copy of the bits once the levels are filled.
constexpr uint32_t FLAG_TRANSFER_DEVICE = 0x20000;
constexpr uint32_t COMPAT_NO_DXT1 = 0x200000;
constexpr uint32_t COMPAT_16BIT_TARGETS_NEED_16BIT_BACK_BUFFER = 0x4;
constexpr uint32_t COMPAT_NO_TEXTURE_TARGETS = 0x1000;
constexpr uint32_t COMPAT_NO_32BIT_TEXTURES = 0x8000;

// "Not available" is a proper answer to a format question; anything else means that the question
// itself failed.
void CheckAnswer(HRESULT hr) {
    ASSERT((hr == D3D_OK) || (hr == D3DERR_NOTAVAILABLE));
}

// What the device takes as textures and as targets; a target must also match the depth buffer
// it draws with.
void QueryFormats(Dx9Context* c, DxTextureSet* set) {
    // Rebuilds both masks from nothing, so it can run again after a reset, when the display mode
    // or depth buffer may differ.
    IDirect3D9* d3d = Dx9BindGetD3d();
    ASSERT(d3d);
    IDirect3DSurface9* depthBuffer = nullptr;
    DxCheckResult(c->device->GetDepthStencilSurface(&depthBuffer));
    ASSERT(depthBuffer);
    D3DSURFACE_DESC depthDesc{};
    depthBuffer->GetDesc(&depthDesc);
    // The getter added a reference. Only the description is needed, and a reference still held
    // would make a later device reset fail.
    depthBuffer->Release();
    D3DDISPLAYMODE mode{};
    DxCheckResult(c->device->GetDisplayMode(0, &mode));
    const uint32_t ordinal = c->adapter.ordinal;
    set->supportedFormats = 0;
    set->supportedRenderTargets = 0;
    // Cleared first because the loop below only adds these bits, for targets it finds usable.
    c->adapter.caps &= ~(DX_CAPS_RENDER_TARGETS | DX_CAPS_ALPHA_RENDER_TARGETS);
    for (uint32_t format = 0; format < DX_GR_FORMATS; ++format) {
        const uint32_t d3dFormat = DxTextureD3dFormat(format);
        if (!d3dFormat)
            continue;
        // Asked for as a depth-stencil texture only. It is entered among the targets and not among
        // the ordinary textures, so ChooseFormat can give it just to a texture flagged as a
        // target.
        if (format == DX_GR_FORMAT_INTZ) {
            const HRESULT hr = d3d->CheckDeviceFormat(ordinal, D3DDEVTYPE_HAL, mode.Format,
                                                      D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, d3dFormat);
            CheckAnswer(hr);
            if (hr == D3D_OK) {
                c->adapter.caps |= DX_CAPS_DEPTH_TEXTURES;
                set->supportedRenderTargets |= 1u << format;
            }
            continue;
        }
        // Such an adapter loses these formats as textures and as targets alike, since the loop
        // moves on before either question.
        if ((c->adapter.compat & COMPAT_NO_32BIT_TEXTURES) &&
            (format == GR_FORMAT_ARGB_8888 || format == GR_FORMAT_XRGB_8888 || format == GR_FORMAT_RGB_888))
            continue;
        HRESULT hr =
            d3d->CheckDeviceFormat(ordinal, D3DDEVTYPE_HAL, mode.Format, 0, D3DRTYPE_TEXTURE, d3dFormat);
        CheckAnswer(hr);
        if (hr == D3D_OK)
            set->supportedFormats |= 1u << format;
        // The texture answer above is already stored; from here on only the use as a target is in
        // question.
        if (c->adapter.compat & COMPAT_NO_TEXTURE_TARGETS)
            continue;
        hr = d3d->CheckDeviceFormat(ordinal, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_RENDERTARGET,
                                    D3DRTYPE_TEXTURE, d3dFormat);
        CheckAnswer(hr);
        if (hr != D3D_OK)
            continue;
        hr = d3d->CheckDepthStencilMatch(ordinal, D3DDEVTYPE_HAL, mode.Format, d3dFormat, depthDesc.Format);
        CheckAnswer(hr);
        if (hr != D3D_OK)
            continue;
        set->supportedRenderTargets |= 1u << format;
        c->adapter.caps |= (ImgFmtClassify(format) & IMG_FMT_ALPHA)
                               ? DX_CAPS_RENDER_TARGETS | DX_CAPS_ALPHA_RENDER_TARGETS
                               : DX_CAPS_RENDER_TARGETS;
    }
}

// Creates the set and fills its format masks together, so whoever gets a set from here can rely on
// the masks.
DxTextureSet* Set(Dx9Context* c) {
    if (!c->textures) {
        c->textures = new DxTextureSet;
        QueryFormats(c, c->textures);
    }
    return c->textures;
}

// The first of the core's formats for the texture that the device takes; GR_FORMATS for none.
uint32_t ChooseFormat(const Dx9Context* c, const DxTextureSet* set, const DxTexture* t,
                      uint32_t* bitsPerPixel) {
    // The core lists its formats by preference, so the first acceptable one is returned. Without
    // the callback the loop does not run and the answer is that none fits.
    auto getFormat = Dx9Callback<decltype(&DdiTextureGetFormat)>(GR_CORE_TEXTURE_GET_FORMAT);
    const bool target = (t->flags & DDI_TEXTURE_RENDER_TARGET) != 0;
    const uint32_t mask = target ? set->supportedRenderTargets : set->supportedFormats;
    const uint32_t backBuffer = c->backBufferDesc.Format;
    const bool sixteenBitBackBuffer = (backBuffer >= 23 && backBuffer <= 26) || backBuffer == 30;
    uint32_t format = GR_FORMATS;
    uint32_t bits = 0;
    for (uint32_t i = 0; getFormat && getFormat(t->id, i, &format, &bits); ++i) {
        // Takes both the texture's flag and the adapter's quirk; either one alone leaves DXT1
        // allowed.
        if (format == GR_FORMAT_DXT1 && (t->flags & FLAG_NO_DXT1) && (c->adapter.compat & COMPAT_NO_DXT1))
            continue;
        if (target && bits == 16 && (c->adapter.compat & COMPAT_16BIT_TARGETS_NEED_16BIT_BACK_BUFFER) &&
            !sixteenBitBackBuffer)
            continue;
        // The masks have 32 bits, and shifting by 32 or more is undefined, so the range is tested
        // before the shift.
        if (format < 32 && (mask & (1u << format))) {
            *bitsPerPixel = bits;
            return format;
        }
    }
    *bitsPerPixel = 0;
    return GR_FORMATS;
}

// At most one of the two objects is set, by the texture's type. Null means that the record has no
// device object at present.
IDirect3DBaseTexture9* Base(const DxTexture* t) {
    if (t->texture)
        return t->texture;
    return t->cube;
}

// Fills t->cube or t->texture from the record's size, levels and pool, which must be set
// beforehand. A cube has square faces, so its height is not used.
HRESULT CreateD3d(Dx9Context* c, DxTexture* t, uint32_t usage, uint32_t d3dFormat) {
    if (t->type == DDI_TEXTURE_CUBE)
        return c->device->CreateCubeTexture(t->width, t->levels, usage, d3dFormat, t->pool, &t->cube,
                                            nullptr);
    return c->device->CreateTexture(t->width, t->height, t->levels, usage, d3dFormat, t->pool, &t->texture,
                                    nullptr);
}

// Every level of every face, written by the core into the locked memory.
void UploadCube(DxTexture* t) {
    auto blt = Dx9Callback<decltype(&DdiTextureCubeBlt)>(GR_CORE_TEXTURE_CUBE_BLT);
    if (!blt)
        return;
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < t->levels; ++level) {
            D3DLOCKED_RECT locked{};
            // A level that cannot be locked is left out and the others are still filled.
            if (FAILED(t->cube->LockRect(face, level, &locked, nullptr, 0)))
                continue;
            blt(t->id, face, locked.pBits, t->format, uint32_t(locked.Pitch), level);
            t->cube->UnlockRect(face, level);
        }
    }
}

// The core writes straight into locked memory at the pitch the driver reports, which may exceed
// the width of a row. For a cube t->texture is null, so the loop for flat textures does not run.
void Upload(Dx9Context* c, DxTexture* t) {
    auto blt = Dx9Callback<decltype(&DdiTextureBlt)>(GR_CORE_TEXTURE_BLT);
    if (t->cube)
        UploadCube(t);
    for (uint32_t level = 0; blt && t->texture && level < t->levels; ++level) {
        D3DLOCKED_RECT locked{};
        if (FAILED(t->texture->LockRect(level, &locked, nullptr, 0)))
            continue;
        blt(t->id, locked.pBits, t->format, uint32_t(locked.Pitch), level);
        t->texture->UnlockRect(level);
    }
    // Comes after the last level, since until then the core still has to write from its copy.
    if (t->flags & FLAG_TRANSFER_DEVICE) {
        if (auto release = Dx9Callback<decltype(&DdiTextureReleaseBits)>(GR_CORE_TEXTURE_RELEASE_BITS))
            release(t->id);
    }
    (void)c;
}

// The pointers are set to null so that Base reports the texture as lost and a second call does
// nothing. The record keeps its id, flags and last use for the restore.
void Release(DxTexture* t) {
    if (t->texture)
        t->texture->Release();
    t->texture = nullptr;
    if (t->cube)
        t->cube->Release();
    t->cube = nullptr;
    if (t->staging)
        t->staging->Release();
    t->staging = nullptr;
}

// Turns a failed copy into a result code for the caller. A driver error also asks for a device
// reset, and a lost device is an expected answer that does not go through DxCheckResult.
uint32_t ReadBackResult(Dx9Context* c, HRESULT hr) {
    switch (hr) {
        case D3D_OK:
            return DDI_OK;
        case D3DERR_DRIVERINTERNALERROR:
            c->resetPending = true;
            return 3;
        case D3DERR_DEVICELOST:
            return DDI_ERR_DEVICE_LOST;
        case D3DERR_NOTAVAILABLE:
            return 7;
        default:
            DxCheckResult(hr);
            return 9;
    }
}

// Level 0 of a target, copied into the staging texture's memory where the CPU can read it.
uint32_t ReadSurface(Dx9Context* c, DxTexture* t, IDirect3DSurface9* level0, IDirect3DSurface9** out) {
    // The staging copy is made at the first read-back and kept for the next. It has one level of
    // the target's size and format in system memory, as GetRenderTargetData demands.
    if (!t->staging &&
        FAILED(c->device->CreateTexture(t->width, t->height, 1, 0, DxTextureD3dFormat(t->format),
                                        D3DPOOL_SYSTEMMEM, &t->staging, nullptr))) {
        t->staging = nullptr;
        return 8;
    }
    IDirect3DSurface9* staged = nullptr;
    DxCheckResult(t->staging->GetSurfaceLevel(0, &staged));
    ASSERT(staged);
    const uint32_t result = ReadBackResult(c, c->device->GetRenderTargetData(level0, staged));
    if (result != DDI_OK) {
        // GetSurfaceLevel added a reference. It is dropped on failure and passes to the caller
        // through out on success.
        staged->Release();
        return result;
    }
    *out = staged;
    return DDI_OK;
}

// A texture without a device object binds null, yet its id is recorded, so BindSamplers does not
// repeat the call for each draw.
void Bind(Dx9Context* c, uint32_t sampler, uint32_t id) {
    IDirect3DBaseTexture9* texture = nullptr;
    if (id != NO_TEXTURE) {
        DxTexture* t = DxTextureGet(c, id);
        texture = t ? Base(t) : nullptr;
    }
    DxCheckResult(c->device->SetTexture(sampler, texture));
    c->draw.textureIds[sampler] = id;
}

// The texture counts as used in this frame, nearest at the depth given.
void MarkUsed(Dx9Context* c, DxTexture* t, float depth) {
    DxTextureSet* set = c->textures;
    // For a texture last used in an earlier frame, a use at depth 30 adds its bytes and sets
    // nearestUse to 30; a second at depth 12 only lowers nearestUse to 12.
    if (t->lastUseFrame != c->frameNumber) {
        t->lastUseFrame = c->frameNumber;
        set->frameBytes += t->estimatedBytes;
        t->nearestUse = depth;
    } else if (depth < t->nearestUse) {
        t->nearestUse = depth;
    }
    // Moving it to the tail is what keeps the list ordered from least to most recently used.
    set->recent.Unlink(t);
    set->recent.LinkTail(t);
}

}  // namespace Dx9TextureDetail

// Makes the texture when the id is first asked for. The result is not null even if creation fails:
// the record then stays in its slot without a device object, so creation is not tried again for
// each draw.
DxTexture* DxTextureGet(Dx9Context* c, uint32_t id) {
    DxTextureSet* set = Dx9TextureDetail::Set(c);
    if (id < set->byId.size() && set->byId[id])
        return set->byId[id];
    return DxTextureCreate(c, id);
}

DxTexture* DxTextureCreate(Dx9Context* c, uint32_t id) {
    using namespace Dx9TextureDetail;
    DxTextureSet* set = Set(c);
    if (set->byId.size() <= id)
        set->byId.resize(size_t(id) + 1, nullptr);
    // The slot must be empty, or the old record would be lost; DxTextureRestoreAll clears it
    // before it calls here.
    ASSERT(!set->byId[id]);
    auto* t = new DxTexture;
    t->id = id;
    if (auto getType = Dx9Callback<decltype(&DdiTextureGetType)>(GR_CORE_TEXTURE_GET_TYPE))
        t->type = getType(id);
    GrDims dims{0, 0};
    // Without this callback the size stays 0 by 0, which leads to the placeholder below.
    if (auto info = Dx9Callback<decltype(&DdiTextureGetInfo)>(GR_CORE_TEXTURE_GET_INFO))
        info(id, &dims, &t->levels, &t->flags);
    t->width = dims.cx;
    t->height = dims.cy;
    t->format = ChooseFormat(c, set, t, &t->bitsPerPixel);
    const bool target = (t->flags & DDI_TEXTURE_RENDER_TARGET) != 0;
    // A target the device cannot draw into is told of and made as the placeholder below, rather
    // than ending the program over a format the adapter lacks.
    if (target && (t->format >= 32 || !(set->supportedRenderTargets & (1u << t->format))))
        LogMsg(LOG_ERROR, "Format %u, BB format %u, Tex formats 0x%x, Rt formats 0x%x, devCaps 0x%x",
               t->format, c->backBufferDesc.Format, set->supportedFormats, set->supportedRenderTargets,
               c->adapter.caps);
    // ChooseFormat may have returned GR_FORMATS, so the number is checked before it goes to the
    // format lookup; 0 means no usable format.
    const uint32_t d3dFormat = t->format < DX_GR_FORMATS ? DxTextureD3dFormat(t->format) : 0;
    bool placeholder = false;
    // Without mip-mapped cube textures a cube texture keeps its top level only.
    if (t->type == DDI_TEXTURE_CUBE && !(c->adapter.caps & DX_CAPS_CUBE_MIPS))
        t->levels = 1;
    if (t->type != DDI_TEXTURE_2D && t->type != DDI_TEXTURE_CUBE) {
        LogMsg(LOG_ERROR, "Texture %u of type %u is not supported.", id, t->type);
    } else if (!d3dFormat || !t->width || !t->height) {
        // No format the device takes: a small placeholder that is never filled.
        placeholder = true;
        t->placeholder = true;
        // The placeholder stops being a target: its pool remains managed, and later calls that ask
        // for a target turn it away.
        t->flags &= ~DDI_TEXTURE_RENDER_TARGET;
        t->width = t->height = 4;
        t->levels = 1;
        t->format = GR_FORMAT_ARGB_4444;
        t->bitsPerPixel = 16;
        DxCheckResult(CreateD3d(c, t, 0, D3DFMT_A4R4G4B4));
    } else {
        // Direct3D allows targets only in the default pool, whose contents a reset destroys.
        // Managed textures are backed by system memory and survive one.
        t->pool = target ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
        const uint32_t usage =
            !target ? 0 : (t->format == DX_GR_FORMAT_INTZ ? D3DUSAGE_DEPTHSTENCIL : D3DUSAGE_RENDERTARGET);
        HRESULT hr = CreateD3d(c, t, usage, d3dFormat);
        // A failed target gets one more try after managed resources are moved out of video memory.
        // The buffers are given up as well, but not while a batch is being drawn, since that batch
        // still uses them.
        if (FAILED(hr) && target) {
            c->device->EvictManagedResources();
            if (!c->drawInBatch)
                DxBufferDestroy(c);
            hr = CreateD3d(c, t, usage, d3dFormat);
        }
        // The record is kept without an object, so the id still resolves and DxTextureRestoreAll
        // can try it again.
        if (FAILED(hr)) {
            LogMsg(LOG_ERROR, "Unable to create texture %u (%u x %u, format %u): 0x%08x.", id, t->width,
                   t->height, t->format, uint32_t(hr));
            t->texture = nullptr;
            t->cube = nullptr;
        }
    }
    if (Base(t) && !placeholder) {
        if (t->flags & FLAG_HIGH_PRIORITY) {
            Base(t)->SetPriority(1);
            Base(t)->PreLoad();
        }
        // SetLOD has an effect on managed textures only. Textures with a fixed level of detail,
        // and those no larger than 4 by 4, are left whole.
        if (set->budget.baseSkip && t->pool == D3DPOOL_MANAGED && !(t->flags & DX_TEXTURE_FIXED_LOD) &&
            (t->width > 4 || t->height > 4)) {
            // baseSkip is at least 1 here, so taking off the extra level cannot wrap. With
            // baseSkip 3 and the flag the skip is 2, and a texture of two levels is held to 1, its
            // smallest level.
            uint32_t skip = set->budget.baseSkip - ((t->flags & FLAG_EXTRA_LEVEL) ? 1 : 0);
            if (t->levels && skip > t->levels - 1)
                skip = t->levels - 1;
            t->skipped = skip;
            Base(t)->SetLOD(skip);
        }
        // A target gets its contents by being drawn into, so the core is asked to fill the others
        // alone.
        if (!target)
            Upload(c, t);
    }
    // Follows the choice of skip, because withheld levels change the estimate.
    t->estimatedBytes = DxTextureEstimateBytes(t->width, t->height, t->bitsPerPixel, t->levels, t->skipped);
    if (Base(t))
        c->frameResourceBytes += t->estimatedBytes;
    set->byId[id] = t;
    // Creation counts as a use in this frame, which is why the restore puts the earlier frame
    // number back afterwards.
    t->lastUseFrame = c->frameNumber;
    set->recent.LinkTail(t);
    if (auto mark = Dx9Callback<decltype(&IGrIdSetBit)>(GR_CORE_ID_SET_BIT))
        mark(c->index, DDI_ID_TEXTURE, id);
    return t;
}

void DxTextureUpdateRect(Dx9Context* c, uint32_t id, uint32_t left, uint32_t top, uint32_t right,
                         uint32_t bottom) {
    DxTextureSet* set = c->textures;
    // A texture not made yet gets the new data when it is made.
    if (!set || id >= set->byId.size() || !set->byId[id])
        return;
    DxTexture* t = set->byId[id];
    // Targets, cubes, placeholders and textures without an object take no partial update.
    if (!t->texture || t->placeholder || t->type != DDI_TEXTURE_2D || t->pool != D3DPOOL_MANAGED)
        return;
    // The rectangle is cut to the texture, right and bottom being exclusive; one that is empty
    // after that does nothing.
    if (right > t->width)
        right = t->width;
    if (bottom > t->height)
        bottom = t->height;
    if (left >= right || top >= bottom)
        return;
    auto bltRect = Dx9Callback<decltype(&DdiTextureBltRect)>(GR_CORE_TEXTURE_BLT_RECT);
    if (!bltRect)
        return;
    constexpr uint32_t MAX_LEVELS = 16;
    const uint32_t levels = t->levels < MAX_LEVELS ? t->levels : MAX_LEVELS;
    uint8_t* bits[MAX_LEVELS];
    uint32_t pitches[MAX_LEVELS];
    for (uint32_t level = 0; level < levels; ++level) {
        D3DLOCKED_RECT locked{};
        // A plain lock would mark the whole level as changed and have it sent to the device again.
        // This flag leaves the marking to AddDirtyRect below. The levels stay locked together
        // because the core's callback writes them in one call.
        DxCheckResult(t->texture->LockRect(level, &locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE));
        ASSERT(locked.pBits);
        bits[level] = static_cast<uint8_t*>(locked.pBits);
        pitches[level] = uint32_t(locked.Pitch);
    }
    bltRect(id, bits, t->format, Coord2u{left, top}, Coord2u{t->width, t->height}, pitches,
            ImgRect{left, top, right, bottom}, levels);
    for (uint32_t level = 0; level < levels; ++level)
        t->texture->UnlockRect(level);
    // Given in texels of level 0. Without it the new data would stay in the system copy, since the
    // locks recorded no change.
    const D3dRect rect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    DxCheckResult(t->texture->AddDirtyRect(&rect));
}

// An id that has no texture is ignored. After this the slot is empty, and the next DxTextureGet
// makes the texture anew.
void DxTextureDestroy(Dx9Context* c, uint32_t id) {
    DxTextureSet* set = c->textures;
    if (!set || id >= set->byId.size() || !set->byId[id])
        return;
    DxTexture* t = set->byId[id];
    // A sampler still holding it lets go first, so the device keeps no texture that is gone.
    for (uint32_t i = 0; i < c->draw.textureStages; ++i) {
        if (c->draw.textureIds[i] == id) {
            DxCheckResult(c->device->SetTexture(i, nullptr));
            c->draw.textureIds[i] = Dx9TextureDetail::NO_TEXTURE;
        }
    }
    set->byId[id] = nullptr;
    Dx9TextureDetail::Release(t);
    delete t;  // leaves the list
}

// With destroy, textures and set are gone for good. Without it only the objects in the default
// pool go, as a device reset requires, and their records wait for DxTextureRestoreAll.
void DxTextureReleaseAll(Dx9Context* c, bool destroy) {
    DxTextureSet* set = c->textures;
    if (!set)
        return;
    if (destroy) {
        // Samplers let go first, while the ids that the context tracks still match what the device
        // holds.
        DxTextureUnbindAll(c);
        for (DxTexture*& t : set->byId) {
            if (t) {
                Dx9TextureDetail::Release(t);
                delete t;
                t = nullptr;
            }
        }
        delete set;
        c->textures = nullptr;
        return;
    }
    for (DxTexture* t : set->byId)
        if (t && t->pool == D3DPOOL_DEFAULT)
            Dx9TextureDetail::Release(t);
}

// Creating the set already runs the query, so the second branch does not ask twice.
void DxTextureQueryFormats(Dx9Context* c) {
    if (c->textures)
        Dx9TextureDetail::QueryFormats(c, c->textures);
    else
        Dx9TextureDetail::Set(c);
}

// Makes again each texture whose device object is missing: the targets given up for a reset and
// any that could not be made before.
void DxTextureRestoreAll(Dx9Context* c) {
    DxTextureSet* set = c->textures;
    if (!set) {
        Dx9TextureDetail::Set(c);
        return;
    }
    Dx9TextureDetail::QueryFormats(c, set);
    // Collected first, because the loop that recreates them changes byId and works in another
    // order.
    std::vector<DxTexture*> lost;
    for (DxTexture* t : set->byId)
        if (t && !Dx9TextureDetail::Base(t))
            lost.push_back(t);
    // Targets first while video memory is still whole, then those asked to stay resident, then
    // the largest.
    std::stable_sort(lost.begin(), lost.end(), [](const DxTexture* a, const DxTexture* b) {
        const bool targetA = (a->flags & DDI_TEXTURE_RENDER_TARGET) != 0;
        const bool targetB = (b->flags & DDI_TEXTURE_RENDER_TARGET) != 0;
        if (targetA != targetB)
            return targetA;
        const bool priorityA = (a->flags & Dx9TextureDetail::FLAG_HIGH_PRIORITY) != 0;
        const bool priorityB = (b->flags & Dx9TextureDetail::FLAG_HIGH_PRIORITY) != 0;
        if (priorityA != priorityB)
            return priorityA;
        return a->estimatedBytes > b->estimatedBytes;
    });
    for (DxTexture* t : lost) {
        const uint32_t id = t->id;
        // Saved because the record is deleted below and its successor would look as if it had been
        // used in this frame.
        const uint32_t lastUse = t->lastUseFrame;
        set->byId[id] = nullptr;
        // There is no device object left to release, as Base gave null for every texture in this
        // list.
        delete t;
        DxTextureCreate(c, id)->lastUseFrame = lastUse;
    }
}

// Reads a bitmap of texture ids: the word count at byte 8, then the words from byte 12. With a
// lost or absent device the record is accepted and ignored.
uint32_t DxTextureMarkUsedRecord(Dx9Context* c, const DdiRecord& record) {
    if (!c->device || c->devLost)
        return DDI_OK;
    const uint32_t words = record.Word(8);
    // Added up in 64 bits so that a huge count cannot wrap and pass. Two words need 12 + 8 = 20
    // bytes.
    if (uint64_t(12) + uint64_t(words) * 4 > record.bytes)
        return DDI_ERR_UNKNOWN_RECORD;
    for (uint32_t w = 0; w < words; ++w) {
        uint32_t bits = record.Word(12 + 4 * w);
        while (bits) {
            // Visits the set bits from the lowest up, the next line clearing the one just found.
            // Bits 0x5 in word 1 name textures 32 and 34. The loop tests for zero first because
            // __builtin_ctz is undefined for it.
            const uint32_t b = uint32_t(__builtin_ctz(bits));
            bits &= bits - 1;
            // A texture that was marked but not made yet is made here, ahead of the draw that
            // needs it.
            DxTexture* t = DxTextureGet(c, 32 * w + b);
            // The bitmap has no depths, so a depth already noted in this frame is kept and
            // otherwise the use counts as infinitely far.
            if (t)
                Dx9TextureDetail::MarkUsed(c, t,
                                           t->lastUseFrame == c->frameNumber
                                               ? t->nearestUse
                                               : std::numeric_limits<float>::infinity());
        }
    }
    return DDI_OK;
}

// Sets how many top levels managed textures leave out, for those that exist now and, through
// baseSkip, for those made later.
void DxTextureSetQuality(Dx9Context* c, uint32_t skip) {
    DxTextureSet* set = Dx9TextureDetail::Set(c);
    if (set->budget.baseSkip == skip)
        return;
    set->budget.baseSkip = skip;
    // The budget's reductions were counted against the old skip, so the count starts again.
    set->budget.reducedCount = 0;
    if (c->devLost)
        return;
    for (DxTexture* t : set->byId) {
        // The same textures are exempt as in DxTextureCreate, so both give a texture the same
        // skip.
        if (!t || !Dx9TextureDetail::Base(t) || t->pool != D3DPOOL_MANAGED ||
            (t->flags & DX_TEXTURE_FIXED_LOD) || (t->width <= 4 && t->height <= 4))
            continue;
        // The test for a skip of 0 keeps the subtraction from wrapping. With skip 2 a flagged
        // texture gets 1, and one with a single level is then held to 0.
        uint32_t want = (t->flags & Dx9TextureDetail::FLAG_EXTRA_LEVEL) && skip ? skip - 1 : skip;
        if (t->levels && want > t->levels - 1)
            want = t->levels - 1;
        if (want == t->skipped)
            continue;
        t->skipped = want;
        Dx9TextureDetail::Base(t)->SetLOD(want);
        t->estimatedBytes =
            DxTextureEstimateBytes(t->width, t->height, t->bitsPerPixel, t->levels, t->skipped);
    }
}

// Like the two lookups after it, this only reads what exists and creates nothing; an id without a
// texture counts as unreduced.
uint32_t DxTextureSkipped(Dx9Context* c, uint32_t id) {
    DxTextureSet* set = c->textures;
    return set && id < set->byId.size() && set->byId[id] ? set->byId[id]->skipped : 0;
}

// Null also for a cube texture or one whose object is missing. No reference is added, so the
// caller must not release the result.
IDirect3DTexture9* DxTextureObject(Dx9Context* c, uint32_t id) {
    DxTextureSet* set = c->textures;
    return set && id < set->byId.size() && set->byId[id] ? set->byId[id]->texture : nullptr;
}

IDirect3DCubeTexture9* DxTextureCubeObject(Dx9Context* c, uint32_t id) {
    DxTextureSet* set = c->textures;
    return set && id < set->byId.size() && set->byId[id] ? set->byId[id]->cube : nullptr;
}

// Binds the samplers of one draw and marks their textures as used at the given depth. Device calls
// are made only where a sampler's id changes.
void DxTextureBindSamplers(Dx9Context* c, uint32_t count, const uint32_t* ids, float depth) {
    using namespace Dx9TextureDetail;
    ASSERT(count <= SAMPLERS);
    // Entries past textureStages hold no tracked id. With 2 stages tracked and a count of 4,
    // entries 2 and 3 are reset here before the loops below compare against them.
    for (uint32_t i = c->draw.textureStages; i < count; ++i)
        c->draw.textureIds[i] = NO_TEXTURE;
    const uint32_t bound = c->draw.textureStages > count ? c->draw.textureStages : count;
    // Samplers past the new count, or emptied, let go of their texture first.
    for (uint32_t i = bound; i-- > 0;) {
        if ((i >= count || ids[i] == NO_TEXTURE) && c->draw.textureIds[i] != NO_TEXTURE) {
            DxCheckResult(c->device->SetTexture(i, nullptr));
            c->draw.textureIds[i] = NO_TEXTURE;
        }
    }
    // The tracked range does not shrink here, even for a smaller count; DxTextureUnbindAll sets it
    // back to 0.
    c->draw.textureStages = bound;
    for (uint32_t i = count; i-- > 0;) {
        if (ids[i] == NO_TEXTURE)
            continue;
        // May create and fill the texture in the middle of the draw's setup.
        DxTexture* t = DxTextureGet(c, ids[i]);
        // Done even when the binding stays as it is, since the budget depends on which textures a
        // frame uses and how near.
        MarkUsed(c, t, depth);
        if (ids[i] != c->draw.textureIds[i])
            Bind(c, i, ids[i]);
    }
}

// Leaves the device without textures and the tracked range at 0, so the next bind starts from
// cleared entries.
void DxTextureUnbindAll(Dx9Context* c) {
    using namespace Dx9TextureDetail;
    for (uint32_t i = c->draw.textureStages; i-- > 0;) {
        if (c->draw.textureIds[i] != NO_TEXTURE) {
            DxCheckResult(c->device->SetTexture(i, nullptr));
            c->draw.textureIds[i] = NO_TEXTURE;
        }
    }
    c->draw.textureStages = 0;
}

// Hands out level 0 as a surface that the caller must release. With readBack a target is copied to
// system memory first. On failure the surface stays null, while format and size are filled in
// regardless.
uint32_t DxTextureGetSurface(Dx9Context* c, uint32_t id, bool readBack, bool requireTarget,
                             uint32_t* grFormat, GrDims* dims, IDirect3DSurface9** surface) {
    using namespace Dx9TextureDetail;
    *surface = nullptr;
    DxTexture* t = DxTextureGet(c, id);
    *grFormat = t->format;
    *dims = GrDims{t->width, t->height};
    const bool target = (t->flags & DDI_TEXTURE_RENDER_TARGET) != 0;
    if (requireTarget && !target)
        return 7;
    ASSERT(t->type == DDI_TEXTURE_2D);
    if (!t->texture)
        return 8;
    IDirect3DSurface9* level0 = nullptr;
    DxCheckResult(t->texture->GetSurfaceLevel(0, &level0));
    ASSERT(level0);
    // A texture that is no target gives its own surface even for a read-back, since the copy is
    // needed just for targets.
    if (!readBack || !target) {
        *surface = level0;
        return DDI_OK;
    }
    const uint32_t result = ReadSurface(c, t, level0, surface);
    // The caller gets the staging surface instead, so this reference is given back whether or not
    // the copy worked.
    level0->Release();
    return result;
}

// Gives the budget step a picture of the textures and the bytes used since the last call, then
// carries its decisions over to the device.
void DxTextureManageBudget(Dx9Context* c, uint32_t surfaceBytes) {
    using namespace Dx9TextureDetail;
    DxTextureSet* set = c->textures;
    if (!set)
        return;
    // Only textures on the device take part: one that could not be made has nothing to trim.
    std::vector<DxTexture*> held;
    // Runs parallel to held: entry i of both is the same texture, which is how the results find
    // their way back.
    std::vector<DxBudgetTexture> view;
    for (DxTexture* t : set->byId) {
        if (!t || !Base(t) || t->placeholder)
            continue;
        held.push_back(t);
        view.push_back(DxBudgetTexture{t->width, t->height, t->bitsPerPixel, t->levels, t->skipped, t->flags,
                                       t->nearestUse, t->pool == D3DPOOL_MANAGED,
                                       t->lastUseFrame == c->frameNumber});
    }
    // Taken and cleared before the early return below, so the next count starts from zero whether
    // or not anything is trimmed.
    const uint32_t used = set->frameBytes;
    set->frameBytes = 0;
    if (!DxTextureManageBudgetStep(&set->budget, view.data(), uint32_t(view.size()), c->frameNumber,
                                   c->videoMemory, used, surfaceBytes))
        return;
    for (size_t i = 0; i < held.size(); ++i) {
        DxTexture* t = held[i];
        // The step reports its decision by changing skipped in the view; where it still equals the
        // texture's own value, the device is left alone.
        if (view[i].skipped == t->skipped)
            continue;
        t->skipped = view[i].skipped;
        Base(t)->SetLOD(t->skipped);
        t->estimatedBytes =
            DxTextureEstimateBytes(t->width, t->height, t->bitsPerPixel, t->levels, t->skipped);
    }
}
