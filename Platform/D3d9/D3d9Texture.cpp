// Textures of the stand-in: real memory for every level, block-compressed levels pitched in
// blocks, the lock rules of the pools and usages.
#include "Platform/D3d9/D3d9Int.h"

namespace D3dDetail {

namespace {

// Bytes of one 4 x 4 block, 0 for a format that is not block-compressed.
uint32_t TextureBlockBytes(uint32_t format) {
    switch (format) {
        case D3DFMT_DXT1:
            return 8;
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            return 16;
        default:
            return 0;
    }
}

// INTZ is absent on purpose of this list: TextureFormatSupported settles depth formats before it
// asks here.
bool TextureFormatKnown(uint32_t format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_A8:
            return true;
        default:
            return TextureBlockBytes(format) != 0;
    }
}

// Both sides halve, rounding down and stopping at 1, until both are 1. 256 x 64 gives 9 levels:
// the height reaches 1 at the seventh level and the width goes on alone. TextureCheck turns away a
// zero side before calling this.
uint32_t TextureFullChain(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

// A power of two has a single bit set, which v & (v - 1) clears: 64 & 63 is 0, but 96 & 95 is 64.
// Zero would pass that test too, hence the separate check.
bool IsPow2(uint32_t v) {
    return v && !(v & (v - 1));
}

}  // namespace

// The levels of every face, face by face; the lock rules of the pools and usages.
class TextureStore {
public:
    // Levels must be at least 1, since Faces divides by it; TextureMake replaces a request for 0
    // by the full chain first. All memory is made here and m_levels does not grow afterwards,
    // which keeps the level pointers that Surface hands out valid.
    TextureStore(uint32_t faces, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                 uint32_t format, uint32_t pool, uint32_t* poolCount)
        : m_levelCount(levels), m_usage(usage), m_format(format), m_pool(pool), m_poolCount(poolCount) {
        const uint32_t block = TextureBlockBytes(format);
        for (uint32_t face = 0; face < faces; ++face) {
            uint32_t w = width, h = height;
            for (uint32_t i = 0; i < levels; ++i) {
                TextureLevel level;
                level.width = w;
                level.height = h;
                // Partial blocks round up, so the small levels of a compressed chain still own one
                // block. A 16 x 8 DXT1 level has a pitch of 4 * 8 = 32 bytes and 2 rows of blocks;
                // a 2 x 2 level has a pitch of 8 and 1 row.
                const uint32_t rows = block ? (h + 3) / 4 : h;
                level.pitch = block ? ((w + 3) / 4) * block : w * BytesPerPixel(format);
                level.bytes.assign(size_t(level.pitch) * rows, 0);
                m_bytes += uint32_t(level.bytes.size());
                m_levels.push_back(std::move(level));
                w = w > 1 ? w / 2 : 1;
                h = h > 1 ? h / 2 : 1;
            }
        }
        // TextureMake passes a counter only for the default pool, so it tells how many
        // default-pool textures exist. The destructor takes the count back through the same
        // pointer, which must still be valid then, or null.
        if (m_poolCount)
            ++*m_poolCount;
    }
    ~TextureStore() {
        if (m_poolCount)
            --*m_poolCount;
    }
    uint32_t LevelCount() const { return m_levelCount; }
    uint32_t Faces() const { return uint32_t(m_levels.size()) / m_levelCount; }
    // The index of a face's level, or -1 when there is none.
    int32_t Index(uint32_t face, uint32_t level) const {
        // Levels lie face by face: with 4 levels, face 2 level 1 is 2 * 4 + 1 = 9. Callers pass
        // the -1 on unchecked, because Lock, Unlock and Surface each refuse a negative index.
        return face < Faces() && level < m_levelCount ? int32_t(face * m_levelCount + level) : -1;
    }
    // Reads the levels of face 0, which stand for every face because all faces are built with the
    // same sizes.
    HRESULT Desc(uint32_t level, D3DSURFACE_DESC* desc) const {
        if (level >= m_levelCount || !desc)
            return D3DERR_INVALIDCALL;
        *desc = D3DSURFACE_DESC{m_format, m_pool, m_levels[level].width, m_levels[level].height, 0};
        return D3D_OK;
    }
    // Every refusal comes before the first change, so a failed lock leaves the bytes, the discard
    // count and the locked flag as they were. The index is a flat one from Index.
    HRESULT Lock(int32_t index, D3DLOCKED_RECT* locked, const D3dRect* rect, uint32_t flags) {
        HRESULT hr = Enter("LockRect");
        if (FAILED(hr))
            return hr;
        if (index < 0 || !locked)
            return D3DERR_INVALIDCALL;
        TextureLevel& level = m_levels[size_t(index)];
        // Dynamic usage decides two rules below: whether a default-pool texture can be locked at
        // all, and whether D3DLOCK_DISCARD is allowed. D3DLOCK_NOOVERWRITE is refused for every
        // texture.
        const bool dynamic = (m_usage & D3DUSAGE_DYNAMIC) != 0;
        // Video memory is reachable only for dynamic textures; render targets and depth never.
        if (level.locked || (m_usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) ||
            (m_pool == D3DPOOL_DEFAULT && !dynamic) || ((flags & D3DLOCK_DISCARD) && !dynamic) ||
            (flags & D3DLOCK_NOOVERWRITE))
            return D3DERR_INVALIDCALL;
        const uint32_t block = TextureBlockBytes(m_format);
        size_t offset = 0;
        // Without a rectangle the offset stays 0 and the lock covers the whole level. An empty or
        // reversed rectangle is refused.
        if (rect) {
            if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
                uint32_t(rect->right) > level.width || uint32_t(rect->bottom) > level.height)
                return D3DERR_INVALIDCALL;
            if (block) {
                // Whole blocks only; a block may hang over the edge of a level under 4 pixels.
                if (rect->left % 4 || rect->top % 4)
                    return D3DERR_INVALIDCALL;
                // Pitch counts a row of blocks, so pixel positions are divided by 4 first. In a
                // 64-wide DXT1 level (pitch 128), left 8 and top 4 give 1 * 128 + 2 * 8 = 144.
                offset = size_t(rect->top / 4) * level.pitch + size_t(rect->left / 4) * block;
            } else {
                offset = size_t(rect->top) * level.pitch + size_t(rect->left) * BytesPerPixel(m_format);
            }
        }
        // A discard gives up the whole texture, not just the locked level or rectangle: each level
        // of each face is filled with D3D_POISON, so a test that relies on old contents reads
        // wrong pixels.
        if (flags & D3DLOCK_DISCARD) {
            for (TextureLevel& l : m_levels)
                std::memset(l.bytes.data(), D3D_POISON, l.bytes.size());
            ++LockStats().discards;
        }
        level.locked = true;
        // The pitch stays that of the full level even for a partial lock, so that stepping by it
        // from pBits reaches the next row, or the next row of blocks.
        locked->Pitch = int32_t(level.pitch);
        locked->pBits = level.bytes.data() + offset;
        return D3D_OK;
    }
    // Unlocking a level that is not locked is refused before Enter is reached. For a locked one
    // the flag is cleared first, so a failure returned by Enter still leaves the level unlocked.
    HRESULT Unlock(int32_t index) {
        if (index < 0 || !m_levels[size_t(index)].locked)
            return D3DERR_INVALIDCALL;
        m_levels[size_t(index)].locked = false;
        return Enter("UnlockRect");
    }
    // Only checks the rectangle, against the top level; no dirty region is stored. Unlike in Lock,
    // an empty rectangle (left equal to right) passes, and null stands for the whole texture.
    HRESULT DirtyRect(const D3dRect* rect) const {
        HRESULT hr = Enter("AddDirtyRect");
        if (FAILED(hr))
            return hr;
        if (rect &&
            (rect->left < 0 || rect->top < 0 || rect->left > rect->right || rect->top > rect->bottom ||
             uint32_t(rect->right) > m_levels[0].width || uint32_t(rect->bottom) > m_levels[0].height))
            return D3DERR_INVALIDCALL;
        return D3D_OK;
    }
    // A surface over a level that keeps the texture (container) alive while held.
    HRESULT Surface(const char* method, int32_t index, IUnknown* container, const void* device,
                    IDirect3DSurface9** surface) {
        HRESULT hr = Enter(method);
        if (FAILED(hr))
            return hr;
        if (index < 0 || !surface)
            return D3DERR_INVALIDCALL;
        TextureLevel& level = m_levels[size_t(index)];
        // The surface gets no pixels of its own: it points at the level inside this store and
        // carries the flat index with which TextureStoreLock and TextureStoreUnlock find it again.
        auto* made = new CSurface(D3DSURFACE_DESC{m_format, m_pool, level.width, level.height, 0}, this,
                                  uint32_t(index), &level, container);
        // The usage has to be copied onto the surface, because StretchCopy judges its destination
        // by m_renderTarget and knows nothing of the texture.
        made->m_renderTarget = (m_usage & D3DUSAGE_RENDERTARGET) != 0;
        made->m_depthStencil = (m_usage & D3DUSAGE_DEPTHSTENCIL) != 0;
        // The size is given as 0 since the texture has already reported the bytes of all its
        // levels; a size here would count them twice.
        made->SetParent(device, m_pool, 0);
        *surface = made;
        return D3D_OK;
    }
    uint32_t SetLOD(uint32_t lod) {
        Enter("SetLOD");
        // Only managed textures have a level of detail; it never passes the last level.
        if (m_pool != D3DPOOL_MANAGED)
            return 0;
        const uint32_t old = m_lod;
        // With 5 levels, a request for 7 becomes 4. There is at least one level, so the
        // subtraction cannot wrap.
        m_lod = lod < m_levelCount ? lod : m_levelCount - 1;
        return old;
    }
    // Outside the managed pool the priority keeps its initial 0, so the answer there is 0 whatever
    // was set before.
    uint32_t SetPriority(uint32_t priority) {
        Enter("SetPriority");
        const uint32_t old = m_priority;
        if (m_pool == D3DPOOL_MANAGED)
            m_priority = priority;
        return old;
    }
    // Gives the address of the member, not the counter's, so whoever holds it can also change or
    // clear the pointer that the destructor will use.
    uint32_t** PoolCount() { return &m_poolCount; }
    uint32_t Bytes() const { return m_bytes; }
    uint32_t Pool() const { return m_pool; }

private:
    std::vector<TextureLevel> m_levels;
    uint32_t m_levelCount;
    uint32_t m_usage;
    uint32_t m_format;
    uint32_t m_pool;
    uint32_t* m_poolCount;
    // Needs its initial 0: the constructor adds the size of each level to it.
    uint32_t m_bytes = 0;
    uint32_t m_lod = 0;
    uint32_t m_priority = 0;
};

// Locks by store and flat index, the pair a CSurface is made with. A lock through a surface and
// one through the texture therefore share the level's one locked flag, and the second is refused
// while the first lasts. An index of 0xFFFFFFFF turns back into -1 and is refused.
HRESULT TextureStoreLock(TextureStore* store, uint32_t index, D3DLOCKED_RECT* locked, const D3dRect* rect,
                         uint32_t flags) {
    return store->Lock(int32_t(index), locked, rect, flags);
}
HRESULT TextureStoreUnlock(TextureStore* store, uint32_t index) {
    return store->Unlock(int32_t(index));
}

namespace {

// What 2-D and cube textures share: the levels of their faces and the calls that see them whole.
template <class I>
class TTexture : public TObject<I> {
public:
    TTexture(uint32_t faces, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
             uint32_t format, uint32_t pool, uint32_t* poolCount)
        : m_store(faces, width, height, levels, usage, format, pool, poolCount) {}
    uint32_t GetLevelCount() override {
        Enter("GetLevelCount");
        return m_store.LevelCount();
    }
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override {
        HRESULT hr = Enter("GetLevelDesc");
        return FAILED(hr) ? hr : m_store.Desc(level, desc);
    }
    uint32_t SetLOD(uint32_t lod) override { return m_store.SetLOD(lod); }
    uint32_t SetPriority(uint32_t priority) override { return m_store.SetPriority(priority); }
    void PreLoad() override { Enter("PreLoad"); }
    // A surface over one level of one face.
    HRESULT Surface(const char* method, uint32_t face, uint32_t level, IDirect3DSurface9** surface) {
        // The device is read from the texture's own live record, where TextureMake put it with
        // SetParent, so the texture must be registered when this runs. A wrong face or level
        // arrives in the store as -1 and is refused there, after the call has gone through Enter.
        return m_store.Surface(method, m_store.Index(face, level), this, FindLive(this)->parent, surface);
    }
    // Public because TextureMake reads its size and pool counter after construction.
    TextureStore m_store;
};

// The single-face case: every call goes to the store with face 0.
class CTexture : public TTexture<IDirect3DTexture9> {
public:
    CTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
             uint32_t* poolCount)
        : TTexture(1, width, height, levels, usage, format, pool, poolCount) {}
    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) override {
        return Surface("GetSurfaceLevel", 0, level, surface);
    }
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const D3dRect* rect, uint32_t flags) override {
        return m_store.Lock(m_store.Index(0, level), locked, rect, flags);
    }
    HRESULT UnlockRect(uint32_t level) override { return m_store.Unlock(m_store.Index(0, level)); }
    HRESULT AddDirtyRect(const D3dRect* rect) override { return m_store.DirtyRect(rect); }
};

class CCubeTexture : public TTexture<IDirect3DCubeTexture9> {
public:
    // The height is the edge too.
    CCubeTexture(uint32_t edge, uint32_t, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                 uint32_t* poolCount)
        : TTexture(6, edge, edge, levels, usage, format, pool, poolCount) {}
    HRESULT GetCubeMapSurface(uint32_t face, uint32_t level, IDirect3DSurface9** surface) override {
        return Surface("GetCubeMapSurface", face, level, surface);
    }
    HRESULT LockRect(uint32_t face, uint32_t level, D3DLOCKED_RECT* locked, const D3dRect* rect,
                     uint32_t flags) override {
        return m_store.Lock(m_store.Index(face, level), locked, rect, flags);
    }
    HRESULT UnlockRect(uint32_t face, uint32_t level) override {
        return m_store.Unlock(m_store.Index(face, level));
    }
    HRESULT AddDirtyRect(uint32_t face, const D3dRect* rect) override {
        // The store's check takes no face, as all faces share one size, so the face is tested
        // here. A wrong one is refused before Enter.
        return face < 6 ? m_store.DirtyRect(rect) : D3DERR_INVALIDCALL;
    }
};

// Whether a texture of this kind, size, levels, usage, format and pool can be made; the full chain's
// length in *chain.
HRESULT TextureCheck(const D3dAdapterProfile& adapter, uint32_t resourceType, uint32_t width, uint32_t height,
                     uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool, uint32_t* chain) {
    const uint32_t caps = adapter.caps.TextureCaps;
    // D3DPOOL_SYSTEMMEM is the highest pool accepted, which leaves out the scratch pool.
    if (!width || !height || pool > D3DPOOL_SYSTEMMEM ||
        !TextureFormatSupported(adapter, resourceType, format, usage))
        return D3DERR_INVALIDCALL;
    *chain = TextureFullChain(width, height);
    // A levels value of 0 passes here; TextureMake then takes it as the full chain.
    if (levels > *chain)
        return D3DERR_INVALIDCALL;
    // Two pairings are refused: dynamic textures in the managed pool, and render targets or depth
    // textures anywhere but in the default pool.
    if (((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) ||
        ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT))
        return D3DERR_INVALIDCALL;
    // A compressed top level is whole blocks.
    if (TextureBlockBytes(format) && (width % 4 || height % 4))
        return D3DERR_INVALIDCALL;
    const bool pow2 = IsPow2(width) && IsPow2(height);
    // Cube textures have a capability bit of their own and no conditional exception, so they are
    // settled before the 2-D rule.
    if (resourceType == D3DRTYPE_CUBETEXTURE)
        return !pow2 && (caps & D3DPTEXTURECAPS_CUBEMAP_POW2) ? D3DERR_INVALIDCALL : D3D_OK;
    // With both capability bits set, a 640 x 480 texture is allowed only with exactly one level.
    // Asking for 0 levels fails too, because that would mean a full chain.
    if (!pow2 && (caps & D3DPTEXTURECAPS_POW2) &&
        (!(caps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) || (levels != 1)))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

}  // namespace

// Answers from the profile and format alone, without size or pool; TextureCheck adds those rules.
bool TextureFormatSupported(const D3dAdapterProfile& adapter, uint32_t resourceType, uint32_t format,
                            uint32_t usage) {
    if (resourceType == D3DRTYPE_CUBETEXTURE && !(adapter.caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP))
        return false;
    // Depth textures: INTZ only, 2-D only, and only as a depth buffer.
    if (format == D3DFMT_INTZ || (usage & D3DUSAGE_DEPTHSTENCIL))
        return format == D3DFMT_INTZ && adapter.intz && resourceType == D3DRTYPE_TEXTURE &&
               (usage & (D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)) ==
                   D3DUSAGE_DEPTHSTENCIL;
    if (!TextureFormatKnown(format))
        return false;
    // Render targets only in formats that are not block-compressed.
    return !(usage & D3DUSAGE_RENDERTARGET) || !TextureBlockBytes(format);
}

namespace {

// Makes a texture of kind T (D3DRTYPE_TEXTURE or D3DRTYPE_CUBETEXTURE), counting the call by its method.
template <class T, class I>
HRESULT TextureMake(const char* method, uint32_t resourceType, const D3dAdapterProfile& adapter, bool lost,
                    uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                    uint32_t pool, uint32_t* defaultPool, const void* device, I** texture) {
    HRESULT hr = Enter(method);
    if (FAILED(hr))
        return hr;
    uint32_t chain = 0;
    if (!texture)
        return D3DERR_INVALIDCALL;
    hr = TextureCheck(adapter, resourceType, width, height, levels, usage, format, pool, &chain);
    if (FAILED(hr))
        return hr;
    // Comes after the parameter checks, so wrong arguments answer D3DERR_INVALIDCALL even on a
    // lost device. Textures of the other pools can still be made while it is lost.
    if (lost && pool == D3DPOOL_DEFAULT)
        return D3DERR_DEVICELOST;
    // The caller's pointer is written only once the object is complete; on each failure path above
    // it stays untouched.
    auto* made = new T(width, height, levels ? levels : chain, usage, format, pool,
                       pool == D3DPOOL_DEFAULT ? defaultPool : nullptr);
    made->SetParent(device, pool, made->m_store.Bytes(), made->m_store.PoolCount());
    *texture = made;
    return D3D_OK;
}

}  // namespace

HRESULT TextureCreate(const D3dAdapterProfile& adapter, bool lost, uint32_t width, uint32_t height,
                      uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool, uint32_t* defaultPool,
                      const void* device, IDirect3DTexture9** texture) {
    return TextureMake<CTexture>("CreateTexture", D3DRTYPE_TEXTURE, adapter, lost, width, height, levels,
                                 usage, format, pool, defaultPool, device, texture);
}

// The one edge goes in as both width and height, so the shared checks see a square.
HRESULT CubeTextureCreate(const D3dAdapterProfile& adapter, bool lost, uint32_t edge, uint32_t levels,
                          uint32_t usage, uint32_t format, uint32_t pool, uint32_t* defaultPool,
                          const void* device, IDirect3DCubeTexture9** texture) {
    return TextureMake<CCubeTexture>("CreateCubeTexture", D3DRTYPE_CUBETEXTURE, adapter, lost, edge, edge,
                                     levels, usage, format, pool, defaultPool, device, texture);
}

}  // namespace D3dDetail
