// The material objects shared by the material modules of the graphics core: texture sets,
// material shaders, materials and material files.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Hash.h"
#include "Engine/Gr/GrInt.h"
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/GrTextureInt.h"

#include <atomic>

namespace GrMaterialObjDetail {

class CIGrMaterialFileLoad;

constexpr uint32_t GR_KEY_MATERIAL = HandleKey("grmt");
constexpr uint32_t IDENTITY_MASK = 0xB381B9FE;

// A set of shared content objects: each object sits under the hash of its content and is
// compared in full only with objects of the same hash. The sets live for the whole program.
template <class T>
class TGrShareSet {
public:
    explicit TGrShareSet(THashLink<T> T::*link) : m_table(link), m_link(link) {}
    template <class Equal>
    T* Find(uint32_t hash, Equal equal) const {
        return m_table.FindIf(hash, equal);
    }
    void Add(T* object, uint32_t hash) { m_table.Add(object, hash); }
    void Remove(T* object) {
        if ((object->*m_link).IsLinked())
            m_table.Unlink(object);
    }

private:
    THashTable<T> m_table;
    THashLink<T> T::*m_link;
};

class CIGrMaterialTextures : public CGrIdObject {
public:
    CIGrMaterialTextures() : CGrIdObject(DDI_ID_TEXTURE_SET) {}
    ~CIGrMaterialTextures() override;

    TArray<CIGrTexture*> m_textures;
    TArray<uint32_t> m_ids;
    uint32_t m_changeCount = 0xFFFFFFFF;
    uint32_t m_cubeMask = 0;
    bool m_loaded = false;
    THashLink<CIGrMaterialTextures> m_hashLink;  // under HashBytes of the texture pointers
};

class CIGrMaterialShader : public CGrIdObject {
public:
    CIGrMaterialShader() = default;
    ~CIGrMaterialShader() override;

    virtual bool GetPass(uint32_t pass, uint32_t* stageCount, GrMaterialStage* out, bool* lastPass) = 0;
    virtual uint32_t GetTextureMask(uint32_t quality) {
        (void)quality;
        return 0xFFFFFFFF;
    }
    virtual bool IsBinary() const { return false; }
    virtual bool SameData(const CIGrMaterialShader* other) const = 0;
    virtual uint32_t Kind() const = 0;
    // A hash of what SameData compares; kinds without one return 0 and are compared in full.
    virtual uint32_t DataHash() const { return 0; }

    THashLink<CIGrMaterialShader> m_hashLink;  // under the hash of the kind and DataHash, once shared
    uint32_t m_passFlags = 0;
    uint32_t m_renderTargetMask = 0;
    uint32_t m_texArrayRange = 0;
    uint32_t m_texTransformRange = 0;
};

class CIGrMaterial : public CHandleObject {
public:
    ~CIGrMaterial() override;
    void AddRef() { m_refCount.fetch_add(1); }
    void Release() {
        const int32_t prevCount = m_refCount.fetch_sub(1);
        ASSERT(prevCount);
        if (prevCount == 1)
            delete this;
    }

    CIGrMaterialTextures* m_textures = nullptr;
    uint32_t m_flags = 0;
    bool m_ready = true;
    CIGrMaterialShader* m_shader = nullptr;
    uint32_t m_sortOrder = 0;
    bool m_valid = true;
    bool m_fromData = false;
    THashLink<CIGrMaterial> m_hashLink;  // under the hash of the set, shader, flags and sort order
};

// A material file's bytes (shared by every material made from equal bytes) and its header's
// texture masks.
class CIGrMaterialFile {
public:
    ~CIGrMaterialFile();
    void AddRef() { m_refCount.fetch_add(1); }
    void Release();

    std::atomic<int32_t> m_refCount{0};
    TArray<uint8_t> m_data;
    CIGrMaterialFileLoad* m_file = nullptr;  // the pending or open load of a named file
    char16_t* m_name = nullptr;              // for messages, when loaded by name
    THashLink<CIGrMaterialFile> m_hashLink;  // files made from memory, under HashBytes of their bytes
    uint32_t m_textureMask[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
};

class CIGrShaderBinary : public CIGrMaterialShader {
public:
    ~CIGrShaderBinary() override;
    uint32_t Kind() const override { return 0; }
    bool IsBinary() const override { return true; }
    bool GetPass(uint32_t pass, uint32_t* stageCount, GrMaterialStage* out, bool* lastPass) override;
    uint32_t GetTextureMask(uint32_t quality) override;
    bool SameData(const CIGrMaterialShader* other) const override;

    CIGrMaterialFile* m_file = nullptr;
    uint32_t m_textureCount = 0;
    TArray<uint32_t> m_transforms;
    bool m_bound = false;
    bool m_fallbackRead = false;
    GrMaterialFallback* m_fallback = nullptr;
};

CIGrMaterialTextures* TexturesFind(uint32_t count, CIGrTexture* const* textures);
CIGrMaterialShader* ShaderFind(CIGrMaterialShader* shader);
CIGrMaterial* MaterialFind(CIGrMaterialTextures* textures, CIGrMaterialShader* shader, uint32_t flags,
                           uint32_t sortOrder);
// Files the material again under its key after its shader was exchanged.
void MaterialRekey(CIGrMaterial* material);
HGrMaterial MakeHandle(CIGrMaterial* material);
// Pass flags of the creation flags and asked sort order of non-binary materials (identity bits
// only): sort group 1 has a shader of its own.
uint32_t IGrMaterialMapPublicFlags(uint32_t flags, uint32_t sortOrder);
CIGrMaterial* FromHandle(HGrMaterial material);
void MaterialBind(CIGrMaterial* material);
// Finishes a pending load of the file, waiting for it; a file that could not be read is empty.
void MaterialFileNeedData(CIGrMaterialFile* file);

}  // namespace GrMaterialObjDetail

// The core's own layer materials (fonts, debug materials): resolved textures, no argument checks,
// no layers dropped, no handle; one reference for the caller.
GrMaterialObjDetail::CIGrMaterial* IGrMaterialCreateLayers(uint32_t layerCount, CIGrTexture* const* textures,
                                                           const uint32_t* texOp, const uint32_t* texFlags,
                                                           const int32_t* texArray,
                                                           const int32_t* texTransform, uint32_t flags,
                                                           uint32_t sortOrder, uint32_t renderTargetMask);

// Whether the material is ready to draw: valid, and with public flag 0x2 bound and with every
// texture loaded (a result the texture set then keeps).
bool IGrMaterialIsReady(GrMaterialObjDetail::CIGrMaterial* ptr);

// The handle forms of these are declared in GrMaterial.h; models keep material objects.
void IGrMaterialGetDrawInfo(GrMaterialObjDetail::CIGrMaterial* ptr, uint32_t* shaderId, uint32_t* passFlags,
                            uint32_t* texturesId, uint32_t* flags, uint32_t* sortOrder);
uint32_t IGrMaterialGetTexArrayRange(GrMaterialObjDetail::CIGrMaterial* ptr);
uint32_t IGrMaterialGetTexTransformRange(GrMaterialObjDetail::CIGrMaterial* ptr);
void IGrMaterialMarkTextures(GrMaterialObjDetail::CIGrMaterial* ptr, uint32_t deviceId, uint32_t quality,
                             float depth);
