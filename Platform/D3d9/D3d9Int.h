// Internals of the Direct3D 9 stand-in that its sources share: call counting and faults, the
// live-object registry, the object base and surfaces. Only this folder includes it.
#pragma once

#include "Platform/D3d9/D3d9Profile.h"

#include "Base/Os/Assert.h"

#include <cstddef>
#include <cstring>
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
inline std::vector<LiveRec>& LiveObjects() {
    static std::vector<LiveRec> s_objects;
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

class CSurface : public TObject<IDirect3DSurface9> {
public:
    CSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool, uint32_t* poolCount)
        : m_poolCount(poolCount) {
        m_desc = D3DSURFACE_DESC{format, pool, width, height, 0};
        m_pixels.assign(size_t(width) * height * BytesPerPixel(format), 0);
        if (m_poolCount)
            ++*m_poolCount;
    }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        *desc = m_desc;
        return Enter("GetDesc");
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const void*, uint32_t) override {
        HRESULT hr = Enter("LockRect");
        if (FAILED(hr))
            return hr;
        if (m_locked || (m_desc.Pool == D3DPOOL_DEFAULT && !m_lockable))
            return D3DERR_INVALIDCALL;
        m_locked = true;
        locked->Pitch = int32_t(m_desc.Width * BytesPerPixel(m_desc.Format));
        locked->pBits = m_pixels.data();
        return D3D_OK;
    }
    HRESULT UnlockRect() override {
        if (!m_locked)
            return D3DERR_INVALIDCALL;
        m_locked = false;
        return Enter("UnlockRect");
    }
    uint32_t Refs() const { return m_refs; }
    uint32_t** PoolCount() { return &m_poolCount; }

    D3DSURFACE_DESC m_desc;
    std::vector<uint8_t> m_pixels;
    bool m_locked = false;
    bool m_lockable = false;

private:
    ~CSurface() override {
        if (m_poolCount)
            --*m_poolCount;
    }
    uint32_t* m_poolCount;
};

inline D3dLockStats& LockStats() {
    static D3dLockStats s_stats;
    return s_stats;
}

// Makes a texture of a device whose adapter has these capabilities; a default-pool texture counts
// in *defaultPool while it lives. D3DERR_INVALIDCALL for sizes, levels, formats, usages and pools
// the device cannot make.
HRESULT TextureCreate(const D3DCAPS9& caps, bool lost, uint32_t width, uint32_t height, uint32_t levels,
                      uint32_t usage, uint32_t format, uint32_t pool, uint32_t* defaultPool,
                      const void* device, IDirect3DTexture9** texture);

}  // namespace D3dDetail
