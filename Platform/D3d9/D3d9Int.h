// Internals of the Direct3D 9 stand-in that its sources share: call counting and faults, the
// live-object registry, the object base and surfaces. Only this folder includes it.
#pragma once

#include "Platform/D3d9/D3d9Profile.h"

#include "Base/Os/Assert.h"

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace D3dDetail {

// ---- Calls and faults ----

struct FaultRec {
    uint32_t at;
    HRESULT hr;
};
struct CallRec {
    const char* method;
    uint32_t count;
    std::vector<FaultRec> faults;
};
inline std::vector<CallRec>& Calls() {
    static std::vector<CallRec> s_calls;
    return s_calls;
}
inline CallRec& Find(const char* method) {
    for (CallRec& c : Calls())
        if (!std::strcmp(c.method, method))
            return c;
    Calls().push_back(CallRec{method, 0, {}});
    return Calls().back();
}
inline D3dCallHook s_hook = nullptr;
inline void* s_hookParam = nullptr;

// Counts a call; a failing result when a fault was set for it.
inline HRESULT Enter(const char* method) {
    if (s_hook)
        s_hook(method, s_hookParam);
    CallRec& c = Find(method);
    ++c.count;
    for (size_t i = 0; i < c.faults.size(); ++i) {
        if (c.faults[i].at == c.count) {
            const HRESULT hr = c.faults[i].hr;
            c.faults.erase(c.faults.begin() + std::ptrdiff_t(i));
            return hr;
        }
    }
    return D3D_OK;
}

inline uint32_t s_live = 0;
inline uint32_t s_loads[3] = {};

// ---- Objects ----

// Every live object with what it is and, for a device's children, its device, so that a device
// released before its children can name them.
struct LiveRec {
    const void* object;
    const char* kind;
    const void* parent;
    uint32_t pool;
    uint32_t bytes;
    uint32_t** poolCount;  // the child's pointer to its device's count of default-pool objects
};
// Kept past the program's static destructors: objects released at exit (an unload at exit) still
// find their records.
inline std::vector<LiveRec>& LiveObjects() {
    static std::vector<LiveRec>& s_objects = *new std::vector<LiveRec>;
    return s_objects;
}
inline LiveRec* FindLive(const void* object) {
    for (LiveRec& rec : LiveObjects())
        if (rec.object == object)
            return &rec;
    return nullptr;
}

inline const char* KindName(IDirect3DSurface9*) {
    return "IDirect3DSurface9";
}
inline const char* KindName(IDirect3DVertexBuffer9*) {
    return "IDirect3DVertexBuffer9";
}
inline const char* KindName(IDirect3DIndexBuffer9*) {
    return "IDirect3DIndexBuffer9";
}
inline const char* KindName(IDirect3DVertexDeclaration9*) {
    return "IDirect3DVertexDeclaration9";
}
inline const char* KindName(IDirect3DTexture9*) {
    return "IDirect3DTexture9";
}
inline const char* KindName(IDirect3DCubeTexture9*) {
    return "IDirect3DCubeTexture9";
}
inline const char* KindName(IUnknown*) {
    return "IUnknown";
}

template <class I>
class TObject : public I {
public:
    TObject() {
        ++s_live;
        LiveObjects().push_back(LiveRec{this, KindName(static_cast<I*>(nullptr)), nullptr, 0, 0, nullptr});
    }
    // Made by a device: named when the device goes first.
    void SetParent(const void* device, uint32_t pool, uint32_t bytes, uint32_t** poolCount = nullptr) {
        if (LiveRec* rec = FindLive(this))
            *rec = LiveRec{this, rec->kind, device, pool, bytes, poolCount};
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        ASSERT(m_refs);
        const uint32_t refs = --m_refs;
        if (!refs)
            delete this;
        return refs;
    }

protected:
    ~TObject() override {
        --s_live;
        std::vector<LiveRec>& live = LiveObjects();
        for (size_t i = 0; i < live.size(); ++i)
            if (live[i].object == this) {
                live.erase(live.begin() + std::ptrdiff_t(i));
                break;
            }
    }
    uint32_t m_refs = 1;
};

inline uint32_t BytesPerPixel(uint32_t format) {
    switch (format) {
        case D3DFMT_R5G6B5:
        case D3DFMT_D16:
            return 2;
        case D3DFMT_A8:
            return 1;
        default:
            return 4;
    }
}

// One level of a texture (of one face of a cube texture).
struct TextureLevel {
    uint32_t width;
    uint32_t height;
    uint32_t pitch;  // bytes of a row of pixels, or of a row of blocks
    std::vector<uint8_t> bytes;
    bool locked = false;
};

// The levels of a 2-D or cube texture with their lock rules (D3d9Texture.cpp).
class TextureStore;
HRESULT TextureStoreLock(TextureStore* store, uint32_t index, D3DLOCKED_RECT* locked, const D3dRect* rect,
                         uint32_t flags);
HRESULT TextureStoreUnlock(TextureStore* store, uint32_t index);

// A surface with memory of its own, or a view of a texture level that holds its texture and
// locks through the texture's rules.
class CSurface : public TObject<IDirect3DSurface9> {
public:
    CSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool, uint32_t* poolCount)
        : m_poolCount(poolCount) {
        m_desc = D3DSURFACE_DESC{format, pool, width, height, 0};
        m_own.assign(size_t(width) * height * BytesPerPixel(format), 0);
        if (m_poolCount)
            ++*m_poolCount;
    }
    CSurface(const D3DSURFACE_DESC& desc, TextureStore* store, uint32_t index, TextureLevel* level,
             IUnknown* container)
        : m_desc(desc),
          m_store(store),
          m_index(index),
          m_level(level),
          m_container(container),
          m_poolCount(nullptr) {
        m_container->AddRef();
    }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        *desc = m_desc;
        return Enter("GetDesc");
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const void* rect, uint32_t flags) override {
        if (m_store)
            return TextureStoreLock(m_store, m_index, locked, static_cast<const D3dRect*>(rect), flags);
        HRESULT hr = Enter("LockRect");
        if (FAILED(hr))
            return hr;
        if (m_locked || (m_desc.Pool == D3DPOOL_DEFAULT && !m_lockable))
            return D3DERR_INVALIDCALL;
        m_locked = true;
        locked->Pitch = int32_t(Pitch());
        locked->pBits = m_own.data();
        return D3D_OK;
    }
    HRESULT UnlockRect() override {
        if (m_store)
            return TextureStoreUnlock(m_store, m_index);
        if (!m_locked)
            return D3DERR_INVALIDCALL;
        m_locked = false;
        return Enter("UnlockRect");
    }
    uint32_t Refs() const { return m_refs; }
    uint32_t** PoolCount() { return &m_poolCount; }
    uint8_t* Pixels() { return m_level ? m_level->bytes.data() : m_own.data(); }
    size_t PixelBytes() const { return m_level ? m_level->bytes.size() : m_own.size(); }
    uint32_t Pitch() const { return m_level ? m_level->pitch : m_desc.Width * BytesPerPixel(m_desc.Format); }
    bool Locked() const { return m_level ? m_level->locked : m_locked; }

    D3DSURFACE_DESC m_desc;
    bool m_lockable = false;
    bool m_renderTarget = false;
    bool m_depthStencil = false;

private:
    ~CSurface() override {
        if (m_poolCount)
            --*m_poolCount;
        if (m_container)
            m_container->Release();
    }
    std::vector<uint8_t> m_own;
    bool m_locked = false;
    TextureStore* m_store = nullptr;
    uint32_t m_index = 0;
    TextureLevel* m_level = nullptr;
    IUnknown* m_container = nullptr;
    uint32_t* m_poolCount;
};

inline D3dLockStats& LockStats() {
    static D3dLockStats s_stats;
    return s_stats;
}

// A vertex or index buffer with real memory behind it.
template <class I>
class TBuffer : public TObject<I> {
public:
    TBuffer(uint32_t length, uint32_t usage, uint32_t pool, uint32_t* poolCount)
        : m_usage(usage), m_pool(pool), m_poolCount(poolCount) {
        m_bytes.assign(length, 0);
        if (m_poolCount)
            ++*m_poolCount;
    }
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        HRESULT hr = Enter("Lock");
        if (FAILED(hr))
            return hr;
        const uint64_t end = size ? uint64_t(offset) + size : m_bytes.size();
        if (!data || m_locked || end > m_bytes.size() || offset > m_bytes.size())
            return D3DERR_INVALIDCALL;
        if ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) && !(m_usage & D3DUSAGE_DYNAMIC))
            return D3DERR_INVALIDCALL;
        LockStats().lastFlags = flags;
        if (flags & D3DLOCK_DISCARD) {
            std::memset(m_bytes.data(), D3D_POISON, m_bytes.size());
            m_drawnEnd = 0;
            ++LockStats().discards;
        } else if ((flags & D3DLOCK_NOOVERWRITE) && offset < m_drawnEnd) {
            // The caller promised not to touch what the device may still be reading.
            ++LockStats().violations;
            return D3DERR_INVALIDCALL;
        }
        m_locked = true;
        *data = m_bytes.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override {
        if (!m_locked)
            return D3DERR_INVALIDCALL;
        m_locked = false;
        return Enter("Unlock");
    }
    // What a draw reads: the memory, whether it is locked, who holds it, and the bytes it read.
    const std::vector<uint8_t>& Memory() const { return m_bytes; }
    bool IsLocked() const { return m_locked; }
    uint32_t Refs() const { return this->m_refs; }
    void MarkDrawn(uint32_t end) {
        if (end > m_drawnEnd)
            m_drawnEnd = end;
    }
    uint32_t m_format = 0;  // of an index buffer
    uint32_t** PoolCount() { return &m_poolCount; }

private:
    ~TBuffer() override {
        if (m_poolCount)
            --*m_poolCount;
    }
    std::vector<uint8_t> m_bytes;
    uint32_t m_usage;
    uint32_t m_pool;
    uint32_t* m_poolCount;
    bool m_locked = false;
    uint32_t m_drawnEnd = 0;  // end of what draws read since the last discard
};

// A declaration is checked when made: known types, elements in stream 0 that neither overlap
// nor come out of order, at most one element per usage and index.
class CVertexDeclaration : public TObject<IDirect3DVertexDeclaration9> {
public:
    explicit CVertexDeclaration(std::vector<D3DVERTEXELEMENT9> elements) : m_elements(std::move(elements)) {}
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, uint32_t* count) override {
        HRESULT hr = Enter("GetDeclaration");
        if (FAILED(hr))
            return hr;
        if (!count)
            return D3DERR_INVALIDCALL;
        *count = uint32_t(m_elements.size());
        if (elements)
            std::memcpy(elements, m_elements.data(), m_elements.size() * sizeof(D3DVERTEXELEMENT9));
        return D3D_OK;
    }
    static uint32_t TypeBytes(uint8_t type) {
        switch (type) {
            case D3DDECLTYPE_FLOAT2:
                return 8;
            case D3DDECLTYPE_FLOAT3:
                return 12;
            case D3DDECLTYPE_D3DCOLOR:
            case D3DDECLTYPE_UBYTE4:
                return 4;
            default:
                return 0;
        }
    }
    // The elements up to and with the end marker, or empty when they are not a valid declaration.
    static std::vector<D3DVERTEXELEMENT9> Validate(const D3DVERTEXELEMENT9* elements) {
        std::vector<D3DVERTEXELEMENT9> out;
        uint32_t next = 0;
        for (uint32_t i = 0; i < MAXD3DDECLLENGTH; ++i) {
            const D3DVERTEXELEMENT9& e = elements[i];
            out.push_back(e);
            if (e.Stream == 0xFF)
                return e.Type == D3DDECLTYPE_UNUSED && i ? out : std::vector<D3DVERTEXELEMENT9>{};
            const uint32_t bytes = TypeBytes(e.Type);
            if (e.Stream != 0 || !bytes || e.Method != D3DDECLMETHOD_DEFAULT || e.Offset < next ||
                e.Offset % 4)
                return {};
            for (uint32_t j = 0; j < i; ++j)
                if (elements[j].Usage == e.Usage && elements[j].UsageIndex == e.UsageIndex)
                    return {};
            next = e.Offset + bytes;
        }
        return {};
    }

    // Bytes of one vertex: the end of the farthest element.
    uint32_t Stride() const {
        uint32_t stride = 0;
        for (const D3DVERTEXELEMENT9& e : m_elements)
            if (e.Stream != 0xFF && e.Offset + TypeBytes(e.Type) > stride)
                stride = e.Offset + TypeBytes(e.Type);
        return stride;
    }

private:
    std::vector<D3DVERTEXELEMENT9> m_elements;
};

// What a draw reads, as the device has it bound.
struct DrawInputs {
    bool inScene;
    uint32_t fvf;
    const CVertexDeclaration* declaration;
    TBuffer<IDirect3DVertexBuffer9>* vertices;
    uint32_t offset;
    uint32_t stride;
    TBuffer<IDirect3DIndexBuffer9>* indices;
};
// Checks a draw from the bound buffers (indexed when indices are asked for) and records it in the
// log, with the reason when it is refused; an accepted draw marks the bytes it read as drawn.
HRESULT DrawCheck(const DrawInputs& in, D3dDrawRec rec, D3dDeviceState* state);
// Bytes of a vertex of a fixed-function vertex format code.
uint32_t FvfStride(uint32_t fvf);

// Copies a rectangle of one default-pool surface into a rectangle of a render target (null: the
// whole surface), scaled by nearest pixels; a multisampled source only resolves into an equal
// rectangle. D3DERR_INVALIDCALL for anything else.
HRESULT StretchCopy(CSurface* from, const D3dRect* sourceRect, CSurface* to, const D3dRect* destRect,
                    uint32_t filter);

// Makes a texture (a cube texture: width is the edge, height ignored) of a device on an adapter;
// a default-pool texture counts in *defaultPool while it lives. D3DERR_INVALIDCALL for sizes,
// levels, formats, usages and pools the device cannot make.
HRESULT TextureCreate(const D3dAdapterProfile& adapter, bool lost, uint32_t width, uint32_t height,
                      uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool, uint32_t* defaultPool,
                      const void* device, IDirect3DTexture9** texture);
HRESULT CubeTextureCreate(const D3dAdapterProfile& adapter, bool lost, uint32_t edge, uint32_t levels,
                          uint32_t usage, uint32_t format, uint32_t pool, uint32_t* defaultPool,
                          const void* device, IDirect3DCubeTexture9** texture);
// Whether the adapter makes a resource (D3DRTYPE_TEXTURE or D3DRTYPE_CUBETEXTURE) of a format with
// a usage.
bool TextureFormatSupported(const D3dAdapterProfile& adapter, uint32_t resourceType, uint32_t format,
                            uint32_t usage);

}  // namespace D3dDetail
