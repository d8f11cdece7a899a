// Material objects: texture sets, shared material shaders (layer and explicit-pass kinds) and the
// materials behind HGrMaterial handles, each de-duplicated, plus the callbacks back ends read
// passes and texture ids through.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrInt.h"
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/GrMaterialObjInt.h"
#include "Engine/Gr/GrTextureInt.h"

#include <cstring>

namespace GrMaterialObjDetail {

// Both Finalise methods set these two bits. ChooseSortOrder reads the first and MaterialFind the
// second; PASS_MIXED_BLEND is only set together with PASS_TRANSLUCENT.
constexpr uint32_t PASS_TRANSLUCENT = 0x4000000;
constexpr uint32_t PASS_MIXED_BLEND = 0x400000;

// ---- Texture sets ----

TGrShareSet<CIGrMaterialTextures>& TextureSets() {
    // Allocated on first use and never deleted, so a texture set destroyed late in shutdown can
    // still remove itself.
    static auto* s_sets = new TGrShareSet<CIGrMaterialTextures>(&CIGrMaterialTextures::m_hashLink);
    return *s_sets;
}

// Leaves the shared set before letting go of the textures, so a lookup cannot find an object that
// is half gone. Each Release pairs with an AddRef in TexturesFind.
CIGrMaterialTextures::~CIGrMaterialTextures() {
    TextureSets().Remove(this);
    for (CIGrTexture* texture : m_textures)
        texture->Release();
}

// The set of exactly these textures, with one more reference for the caller.
CIGrMaterialTextures* TexturesFind(uint32_t count, CIGrTexture* const* textures) {
    // The hash covers the pointer values in order, so the same textures in another order make
    // another set. Sharing compares identity, not picture content.
    const uint32_t hash = HashBytes(textures, count * uint32_t(sizeof(CIGrTexture*)));
    // The hash only narrows the search and the full comparison decides. The test for a zero count
    // keeps memcmp away from pointers that may be null when a material has no textures.
    CIGrMaterialTextures* set = TextureSets().Find(hash, [&](const CIGrMaterialTextures* existing) {
        return existing->m_textures.Count() == count &&
               (!count || !std::memcmp(existing->m_textures.Ptr(), textures, count * sizeof(CIGrTexture*)));
    });
    if (set) {
        set->AddRef();
        return set;
    }
    set = new CIGrMaterialTextures;
    for (uint32_t index = 0; index < count; ++index) {
        // The set holds one reference per entry, so a texture listed twice is referenced twice.
        textures[index]->AddRef();
        set->m_textures.Add(textures[index]);
        set->m_ids.Add(IGrTextureGetId(textures[index]));
        // Bit numbers wrap at 32, so texture 33 shares bit 1 with texture 1.
        if (IGrTextureGetType(textures[index]) == DDI_TEXTURE_CUBE)
            set->m_cubeMask |= 1u << (index & 31);
    }
    // Records the change count the ids were read at. IGrMaterialTexturesGetIds compares it to
    // decide whether they must be read again.
    set->m_changeCount = IGrTextureGetDataChangeCount();
    set->AddRef();
    TextureSets().Add(set, hash);
    return set;
}

// ---- Shaders ----

TGrShareSet<CIGrMaterialShader>& Shaders() {
    static auto* s_shaders = new TGrShareSet<CIGrMaterialShader>(&CIGrMaterialShader::m_hashLink);
    return *s_shaders;
}

// This also runs for a duplicate that ShaderFind deletes before it was ever added, so it relies on
// Remove accepting an object that is not in the set.
CIGrMaterialShader::~CIGrMaterialShader() {
    Shaders().Remove(this);
}

// A shader kept as its layers. Passes are not stored: each GetPass call plans the wanted pass from
// the four parallel arrays, which must have the same length.
class CIGrShaderNormal : public CIGrMaterialShader {
public:
    uint32_t Kind() const override { return 2; }
    bool GetPass(uint32_t pass, uint32_t* stageCount, GrMaterialStage* out, bool* lastPass) override {
        // The planner reads the `stageCount` entries of earlier passes, so passes must be asked
        // for in order with those entries left as returned. The last argument is false because
        // creation has already checked these layers.
        if (!GrMaterialPlanPass(m_texOp.Count(), m_texOp.Ptr(), m_texFlags.Ptr(), pass, stageCount, out,
                                lastPass, false))
            return false;
        return GrMaterialCompleteStages(out, stageCount[pass], m_texOp.Count(), m_texArray.Ptr(),
                                        m_texTransform.Ptr(), false);
    }
    // The cast is unchecked, so the caller must have compared Kind first, as ShaderFind does. One
    // count serves all four arrays because creation adds to them together.
    bool SameData(const CIGrMaterialShader* other) const override {
        const CIGrShaderNormal* normal = static_cast<const CIGrShaderNormal*>(other);
        const uint32_t count = m_texOp.Count();
        return normal->m_texOp.Count() == count &&
               !std::memcmp(normal->m_texOp.Ptr(), m_texOp.Ptr(), count * 4) &&
               !std::memcmp(normal->m_texFlags.Ptr(), m_texFlags.Ptr(), count * 4) &&
               !std::memcmp(normal->m_texArray.Ptr(), m_texArray.Ptr(), count * 4) &&
               !std::memcmp(normal->m_texTransform.Ptr(), m_texTransform.Ptr(), count * 4);
    }
    // All four arrays feed one running hash in a fixed order. Whatever SameData compares has to be
    // hashed the same way here, or equal shaders would not meet.
    uint32_t DataHash() const override {
        CHashBytes hash;
        const uint32_t bytes = m_texOp.Count() * 4;
        HashBytes(HashBytes(&hash, m_texOp.Ptr(), bytes), m_texFlags.Ptr(), bytes);
        HashBytes(HashBytes(&hash, m_texArray.Ptr(), bytes), m_texTransform.Ptr(), bytes);
        return hash.m_value;
    }
    void Finalise();

    TArray<uint32_t> m_texOp;
    TArray<uint32_t> m_texFlags;
    TArray<int32_t> m_texArray;
    TArray<int32_t> m_texTransform;
};

// A shader kept as finished records, with the passes laid end to end. Each pass is its stage
// records followed by one record for the buffer op.
class CIGrShaderPasses : public CIGrMaterialShader {
public:
    uint32_t Kind() const override { return 1; }
    bool GetPass(uint32_t pass, uint32_t* stageCount, GrMaterialStage* out, bool* lastPass) override {
        // The room check comes before anything is written, so on failure `out` and `stageCount`
        // are unchanged.
        if (pass >= m_recordCount.Count() || stageCount[pass] < m_recordCount[pass])
            return false;
        // The start is the sum of the earlier counts: with counts {3, 2}, pass 1 begins at record
        // 3. The stored counts are used, so the caller's earlier `stageCount` entries do not
        // matter here.
        uint32_t first = 0;
        for (uint32_t earlier = 0; earlier < pass; ++earlier)
            first += m_recordCount[earlier];
        stageCount[pass] = m_recordCount[pass];
        std::memcpy(out, m_records.Ptr() + first, m_recordCount[pass] * sizeof(GrMaterialStage));
        *lastPass = pass + 1 == m_recordCount.Count();
        return true;
    }
    bool SameData(const CIGrMaterialShader* other) const override {
        const CIGrShaderPasses* passes = static_cast<const CIGrShaderPasses*>(other);
        // Both lengths are compared before the bytes, since each memcmp takes its size from this
        // shader and would otherwise read past the other's arrays.
        return passes->m_recordCount.Count() == m_recordCount.Count() &&
               passes->m_records.Count() == m_records.Count() &&
               !std::memcmp(passes->m_recordCount.Ptr(), m_recordCount.Ptr(), m_recordCount.Bytes()) &&
               !std::memcmp(passes->m_records.Ptr(), m_records.Ptr(), m_records.Bytes());
    }
    // Records are hashed as raw bytes, so padding added to GrMaterialStage could make equal
    // records hash differently.
    uint32_t DataHash() const override {
        CHashBytes hash;
        HashBytes(&hash, m_recordCount.Ptr(), m_recordCount.Bytes());
        return HashBytes(&hash, m_records.Ptr(), m_records.Bytes())->m_value;
    }
    void Finalise();

    TArray<uint32_t> m_recordCount;  // stages + 1 per pass
    TArray<GrMaterialStage> m_records;
};

bool IsGeneratedArray(int32_t texArray) {
    return texArray == -2 || texArray == -3;
}

// Derives the pass flags and the array and transform ranges from the layers. It needs at least one
// layer, and `m_passFlags` must already hold the mapped public flags, of which only the identity
// bits are kept.
void CIGrShaderNormal::Finalise() {
    const uint32_t count = m_texOp.Count();
    uint32_t flags = m_passFlags & IDENTITY_MASK;
    // Starting at -1 makes the range 0 when no layer uses an array; a highest array of 2 gives a
    // range of 3. The transform range works alike.
    int32_t maxArray = -1;
    int32_t maxTransform = -1;
    bool allKeepOpaque = true;
    bool opsDiffer = false;
    for (uint32_t layer = 0; layer < count; ++layer) {
        const uint32_t layerFlags = m_texFlags[layer];
        if (m_texArray[layer] > maxArray)
            maxArray = m_texArray[layer];
        // A transform number counts only when the layer's flag says it is used.
        if ((layerFlags & GR_TEXFLAG_TRANSFORM) && m_texTransform[layer] > maxTransform)
            maxTransform = m_texTransform[layer];
        if (m_texOp[layer] == GR_TEXOP_BUMP_ENV)
            flags |= 0x4000;
        if ((layerFlags & 0x18) && !(layerFlags & GR_TEXFLAG_DXTL))
            flags |= 0x20000;
        if (layerFlags & GR_TEXFLAG_DXTL)
            flags |= 0x40000;
        if (layerFlags & 0x60)
            flags |= 0x80000;
        if (IsGeneratedArray(m_texArray[layer]))
            flags |= 0x100000;
        if (layerFlags & GR_TEXFLAG_NEW_PASS)
            flags |= 0x40000000;
        if (!(layerFlags & GR_TEXFLAG_KEEP_OPAQUE))
            allKeepOpaque = false;
        if (m_texOp[layer] != m_texOp[0])
            opsDiffer = true;
    }
    // No load in the first layer means the material builds on what the target already holds.
    if (m_texOp[0] != 0)
        flags |= 0x8000000;
    const uint32_t lastOp = m_texOp[count - 1];
    // Translucent takes three things: the first op is no load op, the last op is neither 1 nor 2,
    // and at least one layer lacks GR_TEXFLAG_KEEP_OPAQUE.
    if (!GrStageIsLoadOp(m_texOp[0]) && lastOp != 1 && lastOp != 2 && !allKeepOpaque) {
        flags |= PASS_TRANSLUCENT;
        // The mixed bit stays off only when all layers share op 3 or all share op 13. Of layers
        // that pass the test above, ops {3, 3} set just the translucent bit, while {3, 4} set
        // both.
        if ((m_texOp[0] != 3 && m_texOp[0] != 13) || opsDiffer)
            flags |= PASS_MIXED_BLEND;
    }
    m_passFlags = flags;
    m_texArrayRange = uint32_t(maxArray + 1);
    m_texTransformRange = uint32_t(maxTransform + 1);
}

// Derives the same flags and ranges as the layer kind, but from finished records, so the blend
// questions are asked of each pass's buffer op instead of the layer ops.
void CIGrShaderPasses::Finalise() {
    uint32_t flags = m_passFlags & IDENTITY_MASK;
    int32_t maxArray = -1;
    int32_t maxTransform = -1;
    uint32_t arrayBits = 0;
    bool anyLoadBlend = false;
    bool nonMultiplicative = false;
    bool opsDiffer = false;
    bool translucent = false;
    bool walking = true;
    uint32_t keepOpaque = 0;
    uint32_t record = 0;
    for (uint32_t pass = 0; pass < m_recordCount.Count(); ++pass) {
        // The last record of a pass holds its buffer op, so the stage loop stops one short of it.
        const uint32_t end = record + m_recordCount[pass] - 1;
        for (; record < end; ++record) {
            const GrMaterialStage& stage = m_records[record];
            if (stage.texArray >= 0) {
                arrayBits |= 1u << (stage.texArray & 31);
                if (stage.texArray > maxArray)
                    maxArray = stage.texArray;
            }
            if ((stage.texFlags & GR_TEXFLAG_TRANSFORM) && stage.texTransform > maxTransform)
                maxTransform = stage.texTransform;
            if (stage.argBits & 0x30C)
                flags |= 0x20000;
            if (stage.argBits & 0xC30)
                flags |= 0x80000;
            if (stage.colorOp == GR_TEXOP_BUMP_ENV || stage.alphaOp == GR_TEXOP_BUMP_ENV)
                flags |= 0x4000;
            if (IsGeneratedArray(stage.texArray))
                flags |= 0x100000;
            if (stage.texFlags & GR_TEXFLAG_NEW_PASS)
                flags |= 0x40000000;
            // The last stage whose alpha op is not a plain pass-through decides, since the later
            // ones leave alpha as it was.
            if (stage.alphaOp != GR_TEXOP_PASS_ALPHA)
                keepOpaque = stage.texFlags & GR_TEXFLAG_KEEP_OPAQUE;
        }
        // The stage loop ended with `record` on the buffer record; the increment then moves on to
        // the next pass.
        const uint32_t bufferOp = m_records[record].colorOp;
        ++record;
        if (bufferOp == 0)
            anyLoadBlend = true;
        if (bufferOp != 3 && bufferOp != 13)
            nonMultiplicative = true;
        // The reference is the buffer op of the first pass, found at the end of that pass's
        // records.
        if (bufferOp != m_records[m_recordCount[0] - 1].colorOp)
            opsDiffer = true;
        // Only passes before the first one with buffer op 0 can make the material translucent. If
        // no stage keeps opaque, buffer ops {4, 0} do so at pass 0, while {0, 4} stop the walk at
        // once.
        if (walking) {
            if (bufferOp == 0)
                walking = false;
            else if (bufferOp != 1 && bufferOp != 2 && bufferOp != 16 && bufferOp != 17 && bufferOp != 18 &&
                     !keepOpaque)
                translucent = true;
        }
        // Each pass must earn this anew; a value left over would let one pass excuse the next.
        keepOpaque = 0;
    }
    m_texArrayRange = uint32_t(maxArray + 1);
    m_texTransformRange = uint32_t(maxTransform + 1);
    // The arrays used must run from 0 without a gap. Arrays 0, 1 and 2 give bits 0x7 and range 3,
    // and (1 << 3) - 1 is 7; arrays 0 and 2 alone give 0x5 and assert.
    ASSERT(((uint64_t(1) << m_texArrayRange) - 1) == arrayBits);
    if (!anyLoadBlend)
        flags |= 0x8000000;
    if (translucent) {
        flags |= PASS_TRANSLUCENT;
        if (nonMultiplicative || opsDiffer)
            flags |= PASS_MIXED_BLEND;
    }
    m_passFlags = flags;
}

// The shader equal to `shader` (which is then destroyed), or `shader` itself made shared, with
// one reference for the caller. Which layers sample render targets is part of a shader: a device
// samples those upside down, so a material over a render target never shares the shader of one
// over a picture.
CIGrMaterialShader* ShaderFind(CIGrMaterialShader* shader) {
    // The caller's pointer may be dead after this call, so only the returned one may be used. The
    // shader must be finalised first, because its flags and data are compared here.
    const uint32_t key[3] = {shader->Kind(), shader->DataHash(), shader->m_renderTargetMask};
    const uint32_t hash = HashBytes(key, sizeof(key));
    CIGrMaterialShader* existing = Shaders().Find(hash, [shader](const CIGrMaterialShader* candidate) {
        // Kind is compared before SameData, which casts without checking. Only identity bits of
        // the pass flags are compared, as Finalise works out the others from the flags and the
        // data.
        return candidate->Kind() == shader->Kind() &&
               !((candidate->m_passFlags ^ shader->m_passFlags) & IDENTITY_MASK) &&
               candidate->m_renderTargetMask == shader->m_renderTargetMask && candidate->SameData(shader);
    });
    if (existing) {
        delete shader;
        existing->AddRef();
        return existing;
    }
    // The id is assigned only once the shader is known to be new, so duplicates never use one up.
    shader->AssignId(DDI_ID_MATERIAL_SHADER);
    shader->AddRef();
    Shaders().Add(shader, hash);
    return shader;
}

// ---- Materials ----

TGrShareSet<CIGrMaterial>& Materials() {
    static auto* s_materials = new TGrShareSet<CIGrMaterial>(&CIGrMaterial::m_hashLink);
    return *s_materials;
}

// Binary shaders ignore the sort order: their materials share whatever order was asked.
uint32_t MaterialSortKey(const CIGrMaterialShader* shader, uint32_t sortOrder) {
    return shader->IsBinary() ? 0 : sortOrder;
}

uint32_t MaterialHash(const CIGrMaterialTextures* textures, const CIGrMaterialShader* shader, uint32_t flags,
                      uint32_t sortKey) {
    // Every part is widened to uintptr_t, so the key has no padding bytes with stray values that
    // would spoil the hash.
    const uintptr_t key[4] = {reinterpret_cast<uintptr_t>(textures), reinterpret_cast<uintptr_t>(shader),
                              flags, sortKey};
    return HashBytes(key, sizeof(key));
}

// Needed after a change to the textures, shader, flags or sort order of a material that is already
// shared. Without it the material stays filed under its old hash and lookups miss it.
void MaterialRekey(CIGrMaterial* material) {
    Materials().Remove(material);
    Materials().Add(material, MaterialHash(material->m_textures, material->m_shader, material->m_flags,
                                           MaterialSortKey(material->m_shader, material->m_sortOrder)));
}

// Leaves the shared set first, then gives back the two references that MaterialFind took over.
CIGrMaterial::~CIGrMaterial() {
    Materials().Remove(this);
    m_shader->Release();
    m_textures->Release();
}

// Translates creation flags into the pass-flag bits that belong to a shader's identity. Sort order
// 1 has a bit of its own, so it too can separate otherwise equal shaders.
uint32_t IGrMaterialMapPublicFlags(uint32_t flags, uint32_t sortOrder) {
    uint32_t pass = sortOrder == 1 ? 0x2000u : 0u;
    if (flags & 0x1)
        pass |= 0x2;
    if (flags & 0x8)
        pass |= 0x20;
    if (flags & 0x10)
        pass |= 0x40;
    if (flags & 0x20)
        pass |= 0x80;
    if (flags & 0x40)
        pass |= 0x100;
    // Exactly one of 0x10, 0x8 and 0x4 is chosen. Disabled culling wins over flag 0x200000, and
    // 0x4 is the default.
    if (flags & GR_MATERIAL_DISABLE_CULLING)
        pass |= 0x10;
    else if (flags & 0x200000)
        pass |= 0x8;
    else
        pass |= 0x4;
    if (flags & 0x400)
        pass |= 0x800 | 0x20000000;
    if (flags & 0x8000)
        pass |= 0x8000 | 0x20000000;
    // Flags 0x100000, 0x200000 and 0x400000 rank in that order and only the first one present
    // counts. Flag 0x10000 takes effect when none of them is set. For 0x300000 the four tests from
    // here on add only 0x800000.
    if ((flags & 0x10000) && !(flags & 0x700000))
        pass |= 0x10000;
    if (flags & 0x100000)
        pass |= 0x800000;
    if ((flags & 0x200000) && !(flags & 0x100000))
        pass |= 0x1000000;
    if ((flags & 0x400000) && !(flags & 0x300000))
        pass |= 0x2000000;
    if (flags & 0x800000)
        pass |= 0x20000;
    if (flags & 0x1000000)
        pass |= 0x80000;
    if (flags & 0x2000000)
        pass |= 0x80000000;
    // The mask drops every bit outside the identity set, which leaves those for Finalise to
    // derive.
    return pass & IDENTITY_MASK;
}

// Reads the shader's translucent bit, so it may only run after Finalise. An explicit order that
// does not suit the material is logged and replaced, never refused.
uint32_t ChooseSortOrder(const CIGrMaterialShader* shader, uint32_t flags, uint32_t sortOrder) {
    const bool translucent = (shader->m_passFlags & PASS_TRANSLUCENT) != 0;
    if (sortOrder == GR_SORT_DEFAULT) {
        // The same ranking as in IGrMaterialMapPublicFlags: 0x100000 goes before 0x200000, and
        // that before 0x400000.
        if (flags & 0x100000)
            return 12;
        if (flags & 0x200000)
            return 13;
        if (flags & 0x400000)
            return 14;
        return translucent ? 11 : 2;
    }
    const bool low = sortOrder >= 1 && sortOrder <= 3;
    // Opaque materials may use 1 to 3 and 12 to 14. Order 5 is logged and becomes 2 here, but
    // stays 5 on a translucent material.
    if (!translucent && !low && sortOrder != 12 && sortOrder != 13 && sortOrder != 14) {
        LogMsg(LOG_ERROR, "Sort order %u not valid for opaque material", sortOrder);
        return 2;
    }
    if (translucent && low) {
        LogMsg(LOG_ERROR, "Sort order %u not valid for translucent material", sortOrder);
        return 11;
    }
    return sortOrder;
}

// Takes the caller's references on the set and the shader.
CIGrMaterial* MaterialFind(CIGrMaterialTextures* textures, CIGrMaterialShader* shader, uint32_t flags,
                           uint32_t sortOrder) {
    ASSERT(sortOrder < GR_SORTS);
    // The order is settled before the key is built, so a default order and an explicit one that
    // lead to the same value share one material.
    if (!shader->IsBinary())
        sortOrder = ChooseSortOrder(shader, flags, sortOrder);
    // These flag bits are kept only for mixed blends. Clearing them elsewhere lets materials that
    // differ in nothing else be shared.
    if (!(shader->m_passFlags & PASS_MIXED_BLEND))
        flags &= ~0xE0000u;
    const uint32_t sortKey = MaterialSortKey(shader, sortOrder);
    const uint32_t hash = MaterialHash(textures, shader, flags, sortKey);
    CIGrMaterial* existing = Materials().Find(hash, [&](const CIGrMaterial* candidate) {
        return candidate->m_textures == textures && candidate->m_shader == shader &&
               candidate->m_flags == flags && MaterialSortKey(shader, candidate->m_sortOrder) == sortKey;
    });
    // The existing material has its own references to the set and the shader, so the two handed in
    // are surplus and must be released.
    if (existing) {
        textures->Release();
        shader->Release();
        existing->AddRef();
        return existing;
    }
    CIGrMaterial* material = new CIGrMaterial;
    // No AddRef on the set or the shader: the caller's references move into the material, and its
    // destructor releases them.
    material->m_textures = textures;
    material->m_shader = shader;
    material->m_flags = flags;
    material->m_sortOrder = sortOrder;
    // A material over a binary shader starts as not ready, which IGrMaterialIsReady reports when
    // flag 0x2 is set.
    material->m_ready = !shader->IsBinary();
    IGrSceneChanged();
    material->AddRef();
    Materials().Add(material, hash);
    return material;
}

HGrMaterial MakeHandle(CIGrMaterial* material) {
    HGrMaterial handle = reinterpret_cast<HGrMaterial>(
        HandleCreate(material, "HGrMaterial", GR_KEY_MATERIAL, nullptr, nullptr));
    // Gives up the reference that MaterialFind returned. This has to follow HandleCreate, which
    // needs the object alive.
    material->Release();
    return handle;
}

// No reference is added, so the pointer is borrowed and the caller must not release it.
CIGrMaterial* FromHandle(HGrMaterial material) {
    CIGrMaterial* ptr = static_cast<CIGrMaterial*>(
        HandleGetObject(reinterpret_cast<const HandleRec*>(material), GR_KEY_MATERIAL));
    ASSERT(ptr);
    return ptr;
}

// Flag rules that creation checks on layer texture flags: the text of the first rule broken, or
// null.
const char* BrokenLayerFlagRule(uint32_t layerCount, const uint32_t* texFlags) {
    // These two gather over all layers for the last rule, which forbids the mix even when the bits
    // sit on different layers.
    bool anyDxtl = false;
    bool anyConstant = false;
    for (uint32_t layer = 0; layer < layerCount; ++layer) {
        // A missing flag array counts as all zeros, which breaks no rule.
        const uint32_t flags = texFlags ? texFlags[layer] : 0;
        const uint32_t opArgs = flags & GR_TEXFLAG_OP_ARG_MASK;
        const uint32_t colorArgs = flags & GR_TEXFLAG_ARG_COLOR_MASK;
        const uint32_t alphaArgs = flags & GR_TEXFLAG_ARG_ALPHA_MASK;
        if ((flags & GR_TEXFLAG_TEXTURE_IDENTITY) && !(opArgs || (flags & GR_TEXFLAG_DXTL)))
            return "opArgs || (flags & GR_TEXFLAG_DXTL)";
        // This rule and the next make op bits and argument bits come together: neither is allowed
        // without the other.
        if (!(!opArgs || colorArgs || alphaArgs))
            return "!opArgs || colorArgs || alphaArgs";
        if (!(!(colorArgs || alphaArgs) || opArgs))
            return "!(colorArgs || alphaArgs) || opArgs";
        // At most one colour argument may be set: 0x28 & 0x27 leaves 0x20, so both bits together
        // break the rule. The alpha pair 0x50 is tested likewise.
        if (colorArgs & (colorArgs - 1))
            return "!(colorArgs & (colorArgs - 1))";
        if (alphaArgs & (alphaArgs - 1))
            return "!(alphaArgs & (alphaArgs - 1))";
        if ((flags & GR_TEXFLAG_DXTL) && opArgs)
            return "!(flags & GR_TEXFLAG_DXTL) || !opArgs";
        anyDxtl |= (flags & GR_TEXFLAG_DXTL) != 0;
        anyConstant |= (flags & 0x18) != 0;
    }
    if (anyDxtl && anyConstant)
        return "!anyDxtl || !anyConstant";
    return nullptr;
}

// Reports the rule's own text as the failed expression, so the message names the broken rule and
// not this helper.
void CheckLayerFlags(uint32_t layerCount, const uint32_t* texFlags) {
    if (const char* rule = BrokenLayerFlagRule(layerCount, texFlags))
        AssertFailed(rule, __FILE__, __LINE__);
}

}  // namespace GrMaterialObjDetail

// The steps of layer-material creation after argument checks and layer dropping; API callers
// and the core's own callers (fonts, debug materials) both end here.
GrMaterialObjDetail::CIGrMaterial* IGrMaterialCreateLayers(uint32_t layerCount, CIGrTexture* const* textures,
                                                           const uint32_t* texOp, const uint32_t* texFlags,
                                                           const int32_t* texArray,
                                                           const int32_t* texTransform, uint32_t flags,
                                                           uint32_t sortOrder, uint32_t renderTargetMask) {
    using namespace GrMaterialObjDetail;
    CheckLayerFlags(layerCount, texFlags);
    // The set is looked up by the textures in layer order, so a layer number is also the number of
    // its texture in the set.
    CIGrMaterialTextures* set = TexturesFind(layerCount, textures);
    CIGrShaderNormal* shader = new CIGrShaderNormal;
    for (uint32_t layer = 0; layer < layerCount; ++layer) {
        const uint32_t op = texOp[layer];
        uint32_t layerFlags = texFlags ? texFlags[layer] : 0;
        const int32_t array = texArray ? texArray[layer] : 0;
        const int32_t transform = texTransform ? texTransform[layer] : 0;
        // The flag is kept only for these six ops. With any other op it is removed, so Finalise
        // counts that layer as not keeping the target opaque.
        if (op != 1 && op != 2 && op != 4 && op != 5 && op != 7 && op != 8)
            layerFlags &= ~GR_TEXFLAG_KEEP_OPAQUE;
        // A negative array means generated coordinates, and the flag is made to agree whatever the
        // caller passed.
        if (array < 0)
            layerFlags |= DDI_TEXFLAG_PROCEDURAL_3D;
        else
            layerFlags &= ~GR_TEXFLAG_PROCEDURAL_COORDS;
        shader->m_texOp.Add(op);
        shader->m_texFlags.Add(layerFlags);
        shader->m_texArray.Add(array);
        // An unused transform is stored as -1, so layers that differ only in an ignored number
        // still share a shader.
        shader->m_texTransform.Add((layerFlags & GR_TEXFLAG_TRANSFORM) ? transform : -1);
    }
    // The order matters from here: Finalise reads the mapped flags, ShaderFind compares the
    // finished shader, and MaterialFind needs its derived bits to choose the sort order.
    shader->m_passFlags = IGrMaterialMapPublicFlags(flags, sortOrder);
    shader->m_renderTargetMask = renderTargetMask;
    shader->Finalise();
    return MaterialFind(set, ShaderFind(shader), flags, sortOrder);
}

// Answers with a bool where creation would assert. Effect ops are refused in every layer, even in
// those that the search for the last load would drop.
bool GrMaterialLayersAreValid(uint32_t layerCount, const uint32_t* texOp, const uint32_t* texFlags) {
    if (!layerCount)
        return false;
    for (uint32_t layer = 0; layer < layerCount; ++layer)
        if (texOp[layer] >= GR_TEXOP_FIRST_EFFECT)
            return false;
    // Only the layers from the last load on are made into the material.
    uint32_t first = 0;
    // Layer 0 needs no test, as `first` already points to it. Ops {1, 0, 4} give `first` 1, so two
    // layers are checked.
    for (uint32_t layer = layerCount - 1; layer >= 1; --layer)
        if (texOp[layer] == GR_TEXOP_LOAD) {
            first = layer;
            break;
        }
    return !GrMaterialObjDetail::BrokenLayerFlagRule(layerCount - first,
                                                     texFlags ? texFlags + first : nullptr);
}

HGrMaterial GrMaterialCreate(uint32_t layerCount, const HGrTexture* texture, const uint32_t* texOp,
                             const uint32_t* texFlags, const int32_t* texArray, const int32_t* texTransform,
                             uint32_t flags, uint32_t sortOrder) {
    using namespace GrMaterialObjDetail;
    ASSERT(PropIsInteractive());
    ASSERT(layerCount);
    ASSERT(texture);
    ASSERT(texOp);
    ASSERT(sortOrder < GR_SORTS);
    // The asserts above report a bad call; this returns null if execution goes on after them.
    if (!layerCount || !texture || !texOp || sortOrder >= GR_SORTS)
        return nullptr;
    uint32_t first = 0;
    // A load replaces all that came before it, so earlier layers cannot show. Ops {0, 4, 0, 5}
    // keep only layers 2 and 3.
    for (uint32_t layer = layerCount - 1; layer >= 1; --layer) {
        ASSERT(texOp[layer] < GR_TEXOP_FIRST_EFFECT);
        if (texOp[layer] == GR_TEXOP_LOAD) {
            first = layer;
            break;
        }
    }
    TArray<CIGrTexture*> textures;
    uint32_t renderTargetMask = 0;
    for (uint32_t layer = first; layer < layerCount; ++layer) {
        CIGrTexture* tex = IGrTextureFromHandle(texture[layer]);
        // Bits count from the first kept layer, to match the layer numbers the shader stores. With
        // `first` 2, a render target on layer 3 sets bit 1.
        if (tex->m_data->IsRenderTarget())
            renderTargetMask |= 1u << ((layer - first) & 31);
        textures.Add(tex);
    }
    // Each optional array is moved on only if it was given; a null must stay null so that its
    // defaults apply.
    CIGrMaterial* material = IGrMaterialCreateLayers(
        layerCount - first, textures.Ptr(), texOp + first, texFlags ? texFlags + first : nullptr,
        texArray ? texArray + first : nullptr, texTransform ? texTransform + first : nullptr, flags,
        sortOrder, renderTargetMask);
    return MakeHandle(material);
}

// Builds records straight from the caller's passes, without the planner. The per-stage arrays run
// on across passes, so `stage` is never reset, and `stageCount` must add up to `stageTotalCount`.
HGrMaterial GrMaterialCreatePasses(uint32_t passCount, const uint32_t* bufferOp, const uint32_t* stageCount,
                                   uint32_t stageTotalCount, const uint32_t* argBits,
                                   const HGrTexture* texture, const uint32_t* texColorOp,
                                   const uint32_t* texAlphaOp, const uint32_t* texFlags,
                                   const int32_t* texArray, const int32_t* texTransform, uint32_t flags,
                                   uint32_t sortOrder) {
    using namespace GrMaterialObjDetail;
    ASSERT(PropIsInteractive());
    ASSERT(passCount);
    ASSERT(bufferOp);
    ASSERT(stageCount);
    ASSERT(stageTotalCount);
    ASSERT(texture);
    ASSERT(texColorOp);
    ASSERT(texAlphaOp);
    ASSERT(sortOrder < GR_SORTS);
    if (!passCount || !bufferOp || !stageCount || !stageTotalCount || !texture || !texColorOp ||
        !texAlphaOp || sortOrder >= GR_SORTS)
        return nullptr;
    TArray<CIGrTexture*> textures;
    uint32_t renderTargetMask = 0;
    CIGrShaderPasses* shader = new CIGrShaderPasses;
    uint32_t stage = 0;
    for (uint32_t pass = 0; pass < passCount; ++pass) {
        // Starts empty for each pass and gathers the diffuse-pass and new-pass bits. Once a stage
        // has one, the later stages and the buffer record of that pass get it too.
        uint32_t carried = 0;
        for (uint32_t index = 0; index < stageCount[pass]; ++index, ++stage) {
            ASSERT(stage < stageTotalCount);
            ASSERT(texColorOp[stage] < GR_TEXOPS);
            ASSERT(texAlphaOp[stage] < GR_TEXOPS);
            int32_t layer = -1;
            // A stage may have no texture and then keeps layer -1. Others number their textures in
            // the order met, so the number can be lower than the stage's own.
            if (texture[stage]) {
                CIGrTexture* tex = IGrTextureFromHandle(texture[stage]);
                // The count is read before the texture is added, so it is the number the texture
                // is about to get.
                if (tex->m_data->IsRenderTarget())
                    renderTargetMask |= 1u << (textures.Count() & 31);
                layer = int32_t(textures.Add(tex));
            }
            uint32_t stageFlags = (texFlags ? texFlags[stage] : 0) | carried;
            const int32_t array = texArray ? texArray[stage] : 0;
            if (array < 0)
                stageFlags |= DDI_TEXFLAG_PROCEDURAL_3D;
            else
                stageFlags &= ~GR_TEXFLAG_PROCEDURAL_COORDS;
            if (texColorOp[stage] == GR_TEXOP_BUMP_ENV || texAlphaOp[stage] == GR_TEXOP_BUMP_ENV)
                stageFlags |= GR_TEXFLAG_BUMP_ENV;
            carried |= stageFlags & (GR_TEXFLAG_DIFFUSE_PASS | GR_TEXFLAG_NEW_PASS);
            const int32_t transform =
                (stageFlags & GR_TEXFLAG_TRANSFORM) && texTransform ? texTransform[stage] : -1;
            shader->m_records.Add({argBits ? argBits[stage] : 0, texColorOp[stage], texAlphaOp[stage],
                                   stageFlags, layer, array, transform, 0xFFFFFFFF, 0xFFFFFFFF});
        }
        uint32_t op = bufferOp[pass];
        // Ops 17 to 22 are stored as their plain counterparts: 19 becomes BLEND_OPS[2], which is
        // 4. This must happen before Finalise, which judges the blend by the stored op.
        if (op >= 17 && op <= 22) {
            constexpr uint32_t BLEND_OPS[6] = {1, 2, 4, 5, 7, 8};
            op = BLEND_OPS[op - 17];
        }
        // The closing record of the pass: its colour op is the buffer op, and the other fields
        // hold filler that names no texture layer.
        shader->m_records.Add(
            {0x7FFFFFFF, op, GR_TEXOPS, carried, -1, 0x7FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
        // The count includes the closing record, so even a pass without stages has one record and
        // Finalise can subtract 1.
        shader->m_recordCount.Add(stageCount[pass] + 1);
    }
    ASSERT(stage == stageTotalCount);
    shader->m_passFlags = IGrMaterialMapPublicFlags(flags, sortOrder);
    shader->m_renderTargetMask = renderTargetMask;
    shader->Finalise();
    // `textures` only borrows its pointers, and the set takes its own references. The set may be
    // empty when no stage has a texture.
    CIGrMaterialTextures* set = TexturesFind(textures.Count(), textures.Ptr());
    return MakeHandle(MaterialFind(set, ShaderFind(shader), flags, sortOrder));
}

bool GrMaterialIsReady(HGrMaterial material) {
    return IGrMaterialIsReady(GrMaterialObjDetail::FromHandle(material));
}

bool IGrMaterialIsReady(GrMaterialObjDetail::CIGrMaterial* ptr) {
    using namespace GrMaterialObjDetail;
    if (!ptr->m_valid)
        return false;
    // Without flag 0x2 the caller did not ask to wait for loading, so the textures are not looked
    // at.
    if (!(ptr->m_flags & 0x2))
        return true;
    if (!ptr->m_ready)
        return false;
    CIGrMaterialTextures* set = ptr->m_textures;
    // The answer is remembered on the set, which materials may share. Once all textures were
    // complete, none of those materials checks them again.
    if (!set->m_loaded) {
        for (CIGrTexture* texture : set->m_textures)
            if (!IGrTextureIsComplete(texture))
                return false;
        set->m_loaded = true;
    }
    return true;
}

void IGrMaterialTexturesGetIds(uint32_t texturesId, uint32_t* count, const uint32_t** ids) {
    using namespace GrMaterialObjDetail;
    CIGrMaterialTextures* set = IGrIdLookupAs<CIGrMaterialTextures>(DDI_ID_TEXTURE_SET, texturesId);
    const uint32_t changeCount = IGrTextureGetDataChangeCount();
    // The change count is one number for all textures, so any change refreshes each set the next
    // time its ids are asked for. Unchanged sets skip the loop.
    if (changeCount != set->m_changeCount) {
        for (uint32_t index = set->m_textures.Count(); index-- > 0;)
            set->m_ids[index] = IGrTextureGetId(set->m_textures[index]);
        set->m_changeCount = changeCount;
    }
    *count = set->m_textures.Count();
    *ids = set->m_ids.Ptr();
}

// Always leaves a drawable pass in `out`: if the shader cannot supply one, the two default records
// are written and the result is false. `out` must therefore have room for two records in any case.
bool IGrMaterialGetPass(uint32_t materialId, uint32_t pass, uint32_t* stageCount, GrMaterialStage* out,
                        uint32_t* passFlags, uint32_t* renderTargetMask, bool* lastPass) {
    using namespace GrMaterialObjDetail;
    CIGrMaterialShader* shader = IGrIdLookupAs<CIGrMaterialShader>(DDI_ID_MATERIAL_SHADER, materialId);
    *passFlags = shader->m_passFlags;
    *renderTargetMask = shader->m_renderTargetMask;
    *lastPass = false;
    // `stageCount[pass]` holds the room on entry. The smallest pass is one stage plus its buffer
    // record, hence the 2.
    if (stageCount[pass] >= 2 && shader->GetPass(pass, stageCount, out, lastPass))
        return true;
    stageCount[pass] = 2;
    std::memcpy(out, GrMaterialDefaultPass, sizeof(GrMaterialDefaultPass));
    return false;
}

void IGrMaterialGetDrawInfo(GrMaterialObjDetail::CIGrMaterial* ptr, uint32_t* shaderId, uint32_t* passFlags,
                            uint32_t* texturesId, uint32_t* flags, uint32_t* sortOrder) {
    // Binding comes before any field is read, so the values handed out are those that hold after
    // it.
    GrMaterialObjDetail::MaterialBind(ptr);
    // MaterialFind does not settle the order for binary shaders, so a default order may be stored
    // at creation; by this point it must have been replaced.
    ASSERT(ptr->m_sortOrder != GR_SORT_DEFAULT);
    ASSERT(ptr->m_shader);
    *shaderId = ptr->m_shader->m_id;
    *passFlags = ptr->m_shader->m_passFlags;
    *texturesId = ptr->m_textures->m_id;
    *flags = ptr->m_flags;
    *sortOrder = ptr->m_sortOrder;
}

void IGrMaterialGetDrawInfo(HGrMaterial material, uint32_t* shaderId, uint32_t* passFlags,
                            uint32_t* texturesId, uint32_t* flags, uint32_t* sortOrder) {
    IGrMaterialGetDrawInfo(GrMaterialObjDetail::FromHandle(material), shaderId, passFlags, texturesId, flags,
                           sortOrder);
}

// Returns the highest array number plus one, or 0 if no array is used, after binding so that the
// shader read is the current one.
uint32_t IGrMaterialGetTexArrayRange(GrMaterialObjDetail::CIGrMaterial* ptr) {
    GrMaterialObjDetail::MaterialBind(ptr);
    return ptr->m_shader->m_texArrayRange;
}

uint32_t IGrMaterialGetTexArrayRange(HGrMaterial material) {
    return IGrMaterialGetTexArrayRange(GrMaterialObjDetail::FromHandle(material));
}

uint32_t IGrMaterialGetTexTransformRange(GrMaterialObjDetail::CIGrMaterial* ptr) {
    GrMaterialObjDetail::MaterialBind(ptr);
    return ptr->m_shader->m_texTransformRange;
}

uint32_t IGrMaterialGetTexTransformRange(HGrMaterial material) {
    return IGrMaterialGetTexTransformRange(GrMaterialObjDetail::FromHandle(material));
}

void IGrMaterialMarkTextures(GrMaterialObjDetail::CIGrMaterial* ptr, uint32_t deviceId, uint32_t quality,
                             float depth) {
    ASSERT(depth >= 0.0f);
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    // Going through the id lookup refreshes stale texture ids before they are passed on. The
    // returned array belongs to the set and must not be freed.
    IGrMaterialTexturesGetIds(ptr->m_textures->m_id, &count, &ids);
    // The depth loses its fraction here, so 2.7 is passed on as 2.
    IGrIdWantTextures(deviceId, count, ids, ptr->m_shader->GetTextureMask(quality), int32_t(depth));
}

void IGrMaterialMarkTextures(HGrMaterial material, uint32_t deviceId, uint32_t quality, float depth) {
    IGrMaterialMarkTextures(GrMaterialObjDetail::FromHandle(material), deviceId, quality, depth);
}

// Test access to what a handle holds.
uint32_t IGrMaterialTestShaderId(HGrMaterial material) {
    // Unlike IGrMaterialGetDrawInfo, this reads the stored shader without binding first, as do the
    // other test getters that follow.
    return GrMaterialObjDetail::FromHandle(material)->m_shader->m_id;
}
uint32_t IGrMaterialTestSortOrder(HGrMaterial material) {
    return GrMaterialObjDetail::FromHandle(material)->m_sortOrder;
}
uint32_t IGrMaterialTestPassFlags(HGrMaterial material) {
    return GrMaterialObjDetail::FromHandle(material)->m_shader->m_passFlags;
}
const void* IGrMaterialTestObject(HGrMaterial material) {
    return GrMaterialObjDetail::FromHandle(material);
}
uint32_t IGrMaterialTestTexturesId(HGrMaterial material) {
    return GrMaterialObjDetail::FromHandle(material)->m_textures->m_id;
}
