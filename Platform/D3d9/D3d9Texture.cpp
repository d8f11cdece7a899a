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

uint32_t TextureFullChain(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

bool IsPow2(uint32_t v) {
    return v && !(v & (v - 1));
}

struct TextureLevel {
    uint32_t width;
    uint32_t height;
    uint32_t pitch;  // bytes of a row of pixels, or of a row of blocks
    std::vector<uint8_t> bytes;
    bool locked = false;
};

class CTexture : public TObject<IDirect3DTexture9> {
public:
    CTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
             uint32_t* poolCount)
        : m_usage(usage), m_format(format), m_pool(pool), m_poolCount(poolCount) {
        const uint32_t block = TextureBlockBytes(format);
        for (uint32_t i = 0; i < levels; ++i) {
            TextureLevel level;
            level.width = width;
            level.height = height;
            const uint32_t rows = block ? (height + 3) / 4 : height;
            level.pitch = block ? ((width + 3) / 4) * block : width * BytesPerPixel(format);
            level.bytes.assign(size_t(level.pitch) * rows, 0);
            m_bytes += uint32_t(level.bytes.size());
            m_levels.push_back(std::move(level));
            width = width > 1 ? width / 2 : 1;
            height = height > 1 ? height / 2 : 1;
        }
        if (m_poolCount)
            ++*m_poolCount;
    }
    uint32_t GetLevelCount() override {
        Enter("GetLevelCount");
        return uint32_t(m_levels.size());
    }
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override {
        HRESULT hr = Enter("GetLevelDesc");
        if (FAILED(hr))
            return hr;
        if (level >= m_levels.size() || !desc)
            return D3DERR_INVALIDCALL;
        *desc = D3DSURFACE_DESC{m_format, m_pool, m_levels[level].width, m_levels[level].height, 0};
        return D3D_OK;
    }
    HRESULT LockRect(uint32_t index, D3DLOCKED_RECT* locked, const D3dRect* rect, uint32_t flags) override {
        HRESULT hr = Enter("LockRect");
        if (FAILED(hr))
            return hr;
        if (index >= m_levels.size() || !locked)
            return D3DERR_INVALIDCALL;
        TextureLevel& level = m_levels[index];
        const bool dynamic = (m_usage & D3DUSAGE_DYNAMIC) != 0;
        // Video memory is reachable only for dynamic textures; render targets never.
        if (level.locked || (m_usage & D3DUSAGE_RENDERTARGET) || (m_pool == D3DPOOL_DEFAULT && !dynamic) ||
            ((flags & D3DLOCK_DISCARD) && !dynamic) || (flags & D3DLOCK_NOOVERWRITE))
            return D3DERR_INVALIDCALL;
        const uint32_t block = TextureBlockBytes(m_format);
        size_t offset = 0;
        if (rect) {
            if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
                uint32_t(rect->right) > level.width || uint32_t(rect->bottom) > level.height)
                return D3DERR_INVALIDCALL;
            if (block) {
                // Whole blocks only; a block may hang over the edge of a level under 4 pixels.
                if (rect->left % 4 || rect->top % 4)
                    return D3DERR_INVALIDCALL;
                offset = size_t(rect->top / 4) * level.pitch + size_t(rect->left / 4) * block;
            } else {
                offset = size_t(rect->top) * level.pitch + size_t(rect->left) * BytesPerPixel(m_format);
            }
        }
        if (flags & D3DLOCK_DISCARD) {
            for (TextureLevel& l : m_levels)
                std::memset(l.bytes.data(), D3D_POISON, l.bytes.size());
            ++LockStats().discards;
        }
        level.locked = true;
        locked->Pitch = int32_t(level.pitch);
        locked->pBits = level.bytes.data() + offset;
        return D3D_OK;
    }
    HRESULT UnlockRect(uint32_t index) override {
        if (index >= m_levels.size() || !m_levels[index].locked)
            return D3DERR_INVALIDCALL;
        m_levels[index].locked = false;
        return Enter("UnlockRect");
    }
    HRESULT AddDirtyRect(const D3dRect* rect) override {
        HRESULT hr = Enter("AddDirtyRect");
        if (FAILED(hr))
            return hr;
        if (rect &&
            (rect->left < 0 || rect->top < 0 || rect->left > rect->right || rect->top > rect->bottom ||
             uint32_t(rect->right) > m_levels[0].width || uint32_t(rect->bottom) > m_levels[0].height))
            return D3DERR_INVALIDCALL;
        return D3D_OK;
    }
    uint32_t SetLOD(uint32_t lod) override {
        Enter("SetLOD");
        // Only managed textures have a level of detail; it never passes the last level.
        if (m_pool != D3DPOOL_MANAGED)
            return 0;
        const uint32_t old = m_lod;
        m_lod = lod < m_levels.size() ? lod : uint32_t(m_levels.size()) - 1;
        return old;
    }
    uint32_t SetPriority(uint32_t priority) override {
        Enter("SetPriority");
        const uint32_t old = m_priority;
        if (m_pool == D3DPOOL_MANAGED)
            m_priority = priority;
        return old;
    }
    void PreLoad() override { Enter("PreLoad"); }
    uint32_t** PoolCount() { return &m_poolCount; }
    uint32_t Bytes() const { return m_bytes; }

private:
    ~CTexture() override {
        if (m_poolCount)
            --*m_poolCount;
    }
    std::vector<TextureLevel> m_levels;
    uint32_t m_usage;
    uint32_t m_format;
    uint32_t m_pool;
    uint32_t* m_poolCount;
    uint32_t m_bytes = 0;
    uint32_t m_lod = 0;
    uint32_t m_priority = 0;
};

}  // namespace

bool TextureFormatSupported(uint32_t format, uint32_t usage) {
    if (!TextureFormatKnown(format))
        return false;
    return !(usage & D3DUSAGE_RENDERTARGET) || !TextureBlockBytes(format);
}

HRESULT TextureCreate(const D3DCAPS9& caps, bool lost, uint32_t width, uint32_t height, uint32_t levels,
                      uint32_t usage, uint32_t format, uint32_t pool, uint32_t* defaultPool,
                      const void* device, IDirect3DTexture9** texture) {
    HRESULT hr = Enter("CreateTexture");
    if (FAILED(hr))
        return hr;
    if (!texture || !width || !height || !TextureFormatKnown(format) || pool > D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    const uint32_t chain = TextureFullChain(width, height);
    if (levels > chain)
        return D3DERR_INVALIDCALL;
    if (((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) ||
        ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || TextureBlockBytes(format))))
        return D3DERR_INVALIDCALL;
    // A compressed top level is whole blocks.
    if (TextureBlockBytes(format) && (width % 4 || height % 4))
        return D3DERR_INVALIDCALL;
    const bool pow2 = IsPow2(width) && IsPow2(height);
    if (!pow2 && (caps.TextureCaps & D3DPTEXTURECAPS_POW2) &&
        (!(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) || (levels != 1)))
        return D3DERR_INVALIDCALL;
    if (lost && pool == D3DPOOL_DEFAULT)
        return D3DERR_DEVICELOST;
    auto* made = new CTexture(width, height, levels ? levels : chain, usage, format, pool,
                              pool == D3DPOOL_DEFAULT ? defaultPool : nullptr);
    made->SetParent(device, pool, made->Bytes(), made->PoolCount());
    *texture = made;
    return D3D_OK;
}

}  // namespace D3dDetail
