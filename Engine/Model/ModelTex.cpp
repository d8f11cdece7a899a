/*
 * Builds the material sets that model instances draw with, shares them between instances of a
 * geometry, and frees them some time after their last use. Textures are loaded first because their
 * handles are part of what a set is matched on; a set is then found or built, swapped into the
 * instance along with its flag bits, and its materials handed to the submodels. A released set
 * stays linked to its geometry and also joins one global idle list, from which a later build can
 * revive it or a purge can free it. The built-in colour textures, materials and glow programs must
 * exist before a set is built, so the build creates them on demand.
 */
#include "Engine/Model/ModelTex.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Model/ModelInt.h"
#include "ModelImages.h"

#include <cstring>

namespace ModelTexDetail {

bool s_texInitialized;
// While false, materials loaded from files get the extra flag 0x4000. It is not part of what a set
// is matched on, which is why changing it purges the idle sets.
bool s_quality;
// A nesting count rather than a switch: while it is nonzero, new set flags lack bit 2 and
// materials are reported ready without asking.
int32_t s_immediate;
// Sum of the elapsed values given to ModelMtlsPurge; releases are stamped with it, so it must stay
// in step with the stamps in s_idle.
int32_t s_releaseClock;
// Sets whose refCount fell to zero, oldest release first. They are still linked in their
// geometry's m_lMtls.
TArray<CModelMtls*> s_idle;

// The position matters as well as the value: ModelColorTexture falls back to index 5, opaque
// white.
constexpr uint32_t s_colors[12] = {0x00000000, 0xffa0a0a0, 0xffc8c8c8, 0xff003000, 0xff300000, 0xffffffff,
                                   0x99000000, 0x60ff0000, 0x6000ff00, 0x600000ff, 0xffff0000, 0xff00ff00};
HGrTexture s_colorTextures[12];
HGrMaterial s_materials[9];
HGrMaterialProgram s_glowPrograms[2];  // vertex, pixel

// The constants of the glow vertex program, in its register order.
const char* const s_glowConstants[12] = {"grConstColor", "mdlGlowExtrude", "grCamera",     "mdlGlowAnim",
                                         "mdlGlowColor", "grZhot",         "grViewProjT0", "grViewProjT1",
                                         "grViewProjT2", "grViewProjT3",   "grOne",        "grHalf"};

void Close(const void* handle) {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(const_cast<void*>(handle)));
}

// Gives the caller a handle of its own. Sets close their materials when destroyed, so storing a
// built-in without duplicating it would close the shared one.
HGrMaterial Dup(HGrMaterial material) {
    return reinterpret_cast<HGrMaterial>(HandleDuplicate(reinterpret_cast<HandleRec*>(material)));
}

// The colour has to be in s_colors, otherwise the layer comes out white, and the colour textures
// must already have been created.
HGrMaterial OneLayer(uint32_t color, uint32_t op, uint32_t layerFlags, uint32_t flags) {
    HGrTexture texture = ModelColorTexture(color);
    return GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, flags, 0);
}

// The ordered delete keeps the remaining sets sorted by release time, which ModelMtlsPurge relies
// on when it stops at the first young one.
void Unidle(CModelMtls* set) {
    for (uint32_t i = 0; i < s_idle.Count(); ++i)
        if (s_idle[i] == set) {
            s_idle.DeleteOrdered(i);
            break;
        }
    set->idle = false;
}

// Unlinks the set from both lists before destroying it. Callers loop on element 0 of one of those
// lists, so the unlinking is also what ends their loops. The set's geometry must still exist.
void Free(CModelMtls* set) {
    if (set->idle)
        Unidle(set);
    TArray<CModelMtls*>& list = set->geom->m_lMtls;
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list[i] == set) {
            list.DeleteOrdered(i);
            break;
        }
    ModelMtlsDestroy(set);
}

// The new set must already be counted by the caller. If it is the one already held, its count goes
// from 2 back to 1 here instead of touching zero and going idle.
void Swap(CModelMtls* set, CModelMtls** holder, uint32_t* instanceFlags) {
    if (*holder) {
        // The old set's bits go before the new set's bits are added, so a bit that both sets carry
        // ends up on.
        if (instanceFlags)
            *instanceFlags &= ~(*holder)->modelFlags;
        ModelMtlsRelease((*holder)->geom, *holder);
    }
    if (instanceFlags)
        *instanceFlags |= set->modelFlags;
    *holder = set;
}

// The range is half open; a start at or past the end adds nothing.
void AddRange(CModelMtls* set, uint32_t start, uint32_t end) {
    for (uint32_t k = start; k < end; ++k)
        set->animConsts.Add(k);
}

// The animated constants of binary material i, as the set's type takes them.
void AnimatedConstants(CModelMtls* set, const CModelGeometry* g, uint32_t i) {
    const ModelBinaryMtl& row = g->m_binaryMtls[i];
    const uint32_t constCount = g->m_binaryConsts.Count();
    const uint32_t first = set->animConsts.Count();
    // Entries are numbered like the materials, layered ones first, hence the offset for a binary
    // material.
    const ModelMtlEntry* entry = set->entries[g->m_layeredMtls.Count() + i];
    if (set->type == MODEL_MTLS_MIP_TINT) {
        AddRange(set, row.constStart, row.constEnd);
    } else if (set->type == MODEL_MTLS_OVERLAY || set->type == MODEL_MTLS_COMPLEXITY) {
    } else if (entry) {
        for (uint32_t k = 0; k < entry->itemKinds.Count(); ++k) {
            // Items of kind 4 are the animated constants; ModelApplyEffectConstants handles kind
            // 3.
            if (entry->itemKinds[k] != 4)
                continue;
            if (set->type == MODEL_MTLS_TRANSLUCENT) {
                // An index the material's constants do not reach is no constant of it: skipped.
                if (entry->itemValues[k] < constCount)
                    set->animConsts.Add(entry->itemValues[k]);
            } else {
                // Here the item value is relative to the material's first constant, unlike the
                // translucent case. With constStart 10 and 20 constants, value 3 gives 13, while
                // value 15 gives 25 and is replaced by 0, so the item still occupies a place. The
                // 64-bit sum keeps a large value from wrapping back into range.
                const uint64_t index = uint64_t(entry->itemValues[k]) + row.constStart;
                set->animConsts.Add(index < constCount ? uint32_t(index) : 0);
            }
        }
    } else if (set->type != MODEL_MTLS_TRANSLUCENT) {
        // Without an entry the whole range of the material is taken, except for a translucent set,
        // which gets none.
        AddRange(set, row.constStart, row.constEnd);
    }
    // The bounds index the set's own animConsts, not the geometry's constants, and the end is
    // exclusive.
    set->constStart.Add(first);
    set->constEnd.Add(set->animConsts.Count());
}

// Fills the parallel arrays of a new set: layered material i sits at i and binary material i at
// layered + i, in mtls, entries, constStart and constEnd alike. A geoset's material number indexes
// them directly, so both loops must append exactly one item per material and in this order.
void Fill(CModelMtls* set, CModelGeometry* g, HGrTexture* blitTexs, uint32_t effectTransform) {
    const uint32_t layered = g->m_layeredMtls.Count(), binary = g->m_binaryMtls.Count();
    set->entries.SetCount(layered + binary);
    for (uint32_t i = 0; i < layered + binary; ++i)
        set->entries[i] = nullptr;
    const ModelEffectTable* effects = ModelEffectTableOf(g);
    set->effects = effects;
    const int32_t type = set->type;
    // The tinted textures belong to the geometry and are loaded for its first set of this type;
    // equal counts mean they are already there.
    if (type == MODEL_MTLS_MIP_TINT && g->m_plainTexs.Count() != g->m_texPaths.count) {
        g->m_plainTexs.SetCount(g->m_texPaths.count);
        for (uint32_t i = 0; i < g->m_texPaths.count; ++i)
            g->m_plainTexs[i] = ModelTexLoadMipTinted(g->m_name, g->m_texPaths.Get(i));
    }
    for (uint32_t i = 0; i < layered; ++i) {
        HGrMaterial mtl = nullptr;
        const ModelLayeredMtl& row = g->m_layeredMtls[i];
        if (type == MODEL_MTLS_COMPLEXITY) {
            mtl = Dup(s_materials[MODEL_MTL_PLAIN_WHITE]);
        } else if (type == MODEL_MTLS_MIP_TINT) {
            HGrTexture textures[MODEL_MAX_MTL_LAYERS];
            uint32_t ops[MODEL_MAX_MTL_LAYERS], flags[MODEL_MAX_MTL_LAYERS];
            int32_t arrays[MODEL_MAX_MTL_LAYERS], transforms[MODEL_MAX_MTL_LAYERS];
            for (uint32_t k = 0; k < row.texCount; ++k) {
                const ModelMtlTexture& t = g->m_layeredTextures[row.texStart + k];
                // The low seven bits are the path index and 0x80 marks a cube texture, so 0x83
                // means path 3 as a cube. The cube bit is not consulted for tinted textures.
                const uint32_t index = t.fileIndex & 0x7F;
                textures[k] = index < g->m_plainTexs.Count() ? g->m_plainTexs[index]
                                                             : ModelColorTexture(MODEL_MISSING_TEXTURE_COLOR);
                ops[k] = t.op;
                flags[k] = t.flags | 0x10000;
                arrays[k] = t.array;
                transforms[k] = 0;
            }
            mtl = ModelQualityCreate(row.texCount, textures, ops, flags, arrays, transforms, row.flags,
                                     row.blend);
            if (!mtl)
                AssertFailed("mtl", __FILE__, __LINE__);
        } else if (type == MODEL_MTLS_TRANSLUCENT) {
            // The builder receives modelFlags by address, so it can add bits that Swap later
            // passes on to the instance flags.
            mtl = ModelBuildTranslucent(g, i, blitTexs, effectTransform, set->setFlags, &set->modelFlags);
        } else if (type == MODEL_MTLS_OVERLAY) {
            mtl = ModelBuildOverlay(g, i, blitTexs, set->setFlags);
        } else {
            mtl = ModelBuildNormal(g, i, type, blitTexs, effectTransform, set->setFlags, &set->modelFlags);
        }
        if (!mtl)
            AssertFailed("newMtls->mtls[i]", __FILE__, __LINE__);
        set->mtls.Add(mtl);
    }
    for (uint32_t i = 0; i < binary; ++i) {
        HGrMaterial mtl = nullptr;
        const ModelMtlEntry* entry = nullptr;
        if (type == MODEL_MTLS_COMPLEXITY) {
            mtl = Dup(s_materials[MODEL_MTL_PLAIN_WHITE]);
        } else {
            // Outside the special types the set type is itself the effect key, so it doubles as
            // the effect id. The tinted type stands for no effect and passes 0.
            const uint32_t effectId = type == MODEL_MTLS_MIP_TINT ? 0 : uint32_t(type);
            mtl = ModelBuildBinary(g, i, blitTexs, set->setFlags, effectId, effects,
                                   type == MODEL_MTLS_MIP_TINT ? g->m_plainTexs.Ptr() : nullptr, &entry);
        }
        if (!mtl)
            AssertFailed("newMtls->mtls[m_layeredMtls.mtlCount + i]", __FILE__, __LINE__);
        set->mtls.Add(mtl);
        set->entries[layered + i] = entry;
    }
    // Layered materials have no animated constants. Their empty ranges must go in before the
    // binary ones, or the binary ranges would not land at layered + i.
    for (uint32_t i = 0; i < layered; ++i) {
        set->constStart.Add(0);
        set->constEnd.Add(0);
    }
    // Reads set->entries, so it has to wait until the binary materials are built.
    for (uint32_t i = 0; i < binary; ++i)
        AnimatedConstants(set, g, i);
    if (type == MODEL_MTLS_TRANSLUCENT)
        set->modelFlags |= 0x20000000;
    // Types above MODEL_MTLS_OVERLAY are looked up as effect keys. Bit 0x1000 reaches the instance
    // through Swap, and Rebuilt tests it there to decide whether to apply the tint colour.
    if (type > MODEL_MTLS_OVERLAY && binary && effects) {
        const int32_t e = ModelEffectFind(effects, uint32_t(type));
        if (e >= 0 && (effects->layerEffects[uint32_t(e)].flags & 0x1))
            set->modelFlags |= 0x1000;
    }
}

}  // namespace ModelTexDetail

using namespace ModelTexDetail;

// ---- Built-ins ----

HGrTexture ModelColorTexture(uint32_t color) {
    // Needs an exact match. A colour outside the table, or one whose texture does not exist yet,
    // yields the entry at index 5. The handle is borrowed: it stays owned by the table and is
    // closed at shutdown.
    for (uint32_t i = 0; i < 12; ++i)
        if (s_colors[i] == color && s_colorTextures[i])
            return s_colorTextures[i];
    return s_colorTextures[5];
}

// Returns the shared handle without duplicating it, so the caller must not close it. The index is
// expected to be below 9.
HGrMaterial ModelBuiltinMaterial(uint32_t index) {
    return s_materials[index];
}

HGrMaterialProgram ModelGlowProgram(uint32_t type) {
    // Any type other than GR_PROGRAM_VERTEX selects the pixel program.
    return s_glowPrograms[type == GR_PROGRAM_VERTEX ? 0 : 1];
}

// The duplicate belongs to the caller, unlike the handle from ModelBuiltinMaterial.
HGrMaterial ModelFallbackMaterial() {
    return Dup(s_materials[MODEL_MTL_FALLBACK]);
}

void ModelTexInitialize() {
    if (s_texInitialized)
        AssertFailed("!s_texInitialized", __FILE__, __LINE__);
    s_texInitialized = true;
    // The colour textures come before the materials because OneLayer looks its colour up among
    // them.
    for (uint32_t i = 0; i < 12; ++i)
        s_colorTextures[i] = GrTextureCreateColor(GrColor(s_colors[i]));
    s_materials[MODEL_MTL_RED] = OneLayer(0xffff0000, 0, 0, 0x80);
    s_materials[MODEL_MTL_GREEN] = OneLayer(0xff00ff00, 0, 0, 0x80);
    s_materials[MODEL_MTL_WHITE] = OneLayer(0xffffffff, 0, 0, 0x80);
    s_materials[MODEL_MTL_WHITE_400000] = OneLayer(0xffffffff, 0, 0x400000, 0x80);
    s_materials[MODEL_MTL_FALLBACK] = OneLayer(0xffffffff, 0, 0x400062, 0x80);
    s_materials[MODEL_MTL_TRED] = OneLayer(0x60ff0000, 7, 0, 0x80);
    s_materials[MODEL_MTL_TGREEN] = OneLayer(0x6000ff00, 7, 0, 0x80);
    s_materials[MODEL_MTL_TBLUE] = OneLayer(0x600000ff, 7, 0, 0x80);
    s_materials[MODEL_MTL_PLAIN_WHITE] = OneLayer(0xffffffff, 7, 0x1a, 0);
    s_glowPrograms[0] = GrMaterialProgramCreate(GR_PROGRAM_VERTEX, sizeof s_glowVertexProgram,
                                                s_glowVertexProgram, 12, s_glowConstants);
    s_glowPrograms[1] =
        GrMaterialProgramCreate(GR_PROGRAM_PIXEL, sizeof s_glowPixelProgram, s_glowPixelProgram, 0, nullptr);
}

void ModelTexShutdown() {
    // The effect tables and idle sets are dropped even if the built-ins were never created. Sets
    // that are still referenced are left alone.
    ModelEffectsFree(0);
    ModelEffectsFree(1);
    ModelMtlsPurgeAll();
    if (!s_texInitialized)
        return;
    for (HGrMaterial& m : s_materials) {
        Close(m);
        // Cleared handles keep ModelColorTexture from returning a closed texture and let a later
        // initialize start over.
        m = nullptr;
    }
    for (HGrTexture& t : s_colorTextures) {
        Close(t);
        t = nullptr;
    }
    for (HGrMaterialProgram& p : s_glowPrograms) {
        Close(p);
        p = nullptr;
    }
    s_texInitialized = false;
}

// ---- Textures ----

HGrTexture ModelTexLoad(const char16_t* geometryName, const char16_t* textureName, bool cube,
                        uint32_t flags) {
    // The caller owns the returned handle. LoadBase and LoadLayer keep it in the geometry so that
    // a path is not loaded again for the same place.
    TArray<char16_t> path;
    ModelResolvePath(geometryName, textureName, &path);
    if (cube)
        return reinterpret_cast<HGrTexture>(GrTextureCubeCreateFromFile(path.Ptr(), flags));
    return GrTextureCreateFromFile(path.Ptr(), flags);
}

HGrMaterial ModelMaterialLoadFile(const char16_t* geometryName, const char16_t* fileName,
                                  uint32_t textureCount, const HGrTexture* textures, uint32_t transformCount,
                                  const uint32_t* transforms, uint32_t flags) {
    TArray<char16_t> path;
    // A null geometry name is treated as an empty one when the path is resolved.
    ModelResolvePath(geometryName ? geometryName : u"", fileName, &path);
    return GrMaterialCreateFromFile(path.Ptr(), textureCount, textures, transformCount, transforms,
                                    flags | (s_quality ? 0 : 0x4000));
}

HGrTexture ModelTexCreateWhite(uint32_t flags) {
    // Both end points white and every index 2: each block decodes to white in either mode.
    static const uint8_t s_block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
    // The levels are 4x4, 2x2 and 1x1. DXT1 stores whole 4x4 blocks of 8 bytes, so each level
    // needs one block whatever its size.
    uint8_t levels[3][8];
    uint8_t* bits[3];
    for (uint32_t i = 0; i < 3; ++i) {
        memcpy(levels[i], s_block, 8);
        bits[i] = levels[i];
    }
    // The pixel data lives on the stack, so the flag that would hand its ownership to the texture
    // is masked out.
    return GrTextureCreate(bits, GR_FORMAT_DXT1, Coord2u{4, 4}, 3, flags & ~GR_TEXTURE_TRANSFER_OWNERSHIP);
}

namespace ModelTexDetail {

// The index must be below m_texPaths.count, which both callers check. A texture is loaded once per
// geometry, so the flags of the first load decide and later ones have no effect.
void LoadBase(CModelGeometry* g, uint32_t index, uint32_t fileIndex, uint32_t flags) {
    if (g->m_baseTexs.Count() < g->m_texPaths.count) {
        const uint32_t old = g->m_baseTexs.Count();
        g->m_baseTexs.SetCount(g->m_texPaths.count);
        // New places are nulled because a null handle is what marks a texture as not loaded yet.
        for (uint32_t i = old; i < g->m_texPaths.count; ++i)
            g->m_baseTexs[i] = nullptr;
    }
    if (!g->m_baseTexs[index])
        g->m_baseTexs[index] = ModelTexLoad(g->m_name, g->m_texPaths.Get(index), fileIndex & 0x80, flags);
}

void LoadLayer(CModelGeometry* g, uint32_t selector, uint32_t fileIndex, uint32_t rowFlags, uint32_t flag80,
               HGrTexture* blitTexs, uint32_t instanceFlags) {
    // The low five bits of the selector name the slot: 0x23 is slot 3 with bit 0x20 set. Slots 0
    // to 5 can be replaced per instance through blitTexs; higher values mean the plain base
    // texture.
    const uint32_t index = fileIndex & 0x7F, slot = selector & 0x1F;
    if (index >= g->m_texPaths.count)
        return;
    if (slot > 5) {
        LoadBase(g, index, fileIndex, rowFlags);
        return;
    }
    // A texture the instance already has in this slot takes precedence over the geometry's
    // default.
    if (blitTexs[slot])
        return;
    if (instanceFlags & 0x1) {
        // Such an instance takes no slot defaults: its layer draws the base texture, so that is
        // loaded in their place.
        LoadBase(g, index, fileIndex, rowFlags);
        return;
    }
    // The default is cached in the geometry, so the first layer to name a slot settles both its
    // file and its load flags.
    if (!g->m_blitSources[slot]) {
        uint32_t flags = rowFlags;
        if (!(fileIndex & 0x80))
            flags |= 0x40;
        if (flag80)
            flags |= 0x80;
        g->m_blitSources[slot] = ModelTexLoad(g->m_name, g->m_texPaths.Get(index), fileIndex & 0x80, flags);
    }
    // Bit 0x20 pairs the slot with the next path in the list, loaded once as a flat texture. If
    // the layer names the last path there is no partner and nothing is loaded.
    if ((selector & 0x20) && !g->m_blitTextures[slot] && index + 1 < g->m_texPaths.count)
        g->m_blitTextures[slot] = ModelTexLoad(g->m_name, g->m_texPaths.Get(index + 1), false, 0);
    // The geometry keeps its own handle and the instance gets a duplicate, so either can be closed
    // without affecting the other.
    blitTexs[slot] = GrTextureDuplicate(g->m_blitSources[slot]);
}

}  // namespace ModelTexDetail

// Layered materials are visited before binary ones, so for a slot named by both kinds the layered
// material supplies the default.
void ModelLoadBaseTextures(CModelGeometry* g, uint32_t flag80, HGrTexture* blitTexs, uint32_t instanceFlags) {
    for (const ModelLayeredMtl& row : g->m_layeredMtls) {
        const uint32_t rowFlags = (row.flags2 & 0x8) ? 0x20 : 0;
        for (uint32_t k = 0; k < row.texCount; ++k) {
            const ModelMtlTexture& t = g->m_layeredTextures[row.texStart + k];
            LoadLayer(g, t.mode, t.fileIndex, rowFlags, flag80, blitTexs, instanceFlags);
        }
    }
    for (const ModelBinaryTexture& t : g->m_binaryTextures)
        LoadLayer(g, t.mode, t.reference, 0, flag80, blitTexs, instanceFlags);
}

HGrTexture ModelLayerTexture(CModelGeometry* g, uint32_t selector, uint32_t texture, HGrTexture* blitTexs) {
    const uint32_t index = texture & 0x7F, slot = selector & 0x1F;
    // This check comes first, so a layer with an index out of range gets the missing-texture
    // colour even when its slot is filled.
    if (index >= g->m_texPaths.count)
        return ModelColorTexture(MODEL_MISSING_TEXTURE_COLOR);
    if (slot <= 5 && blitTexs && blitTexs[slot])
        return blitTexs[slot];
    // Does nothing if the texture is already there; otherwise it is loaded now with no extra
    // flags. The returned handle remains the geometry's.
    LoadBase(g, index, texture, 0);
    return g->m_baseTexs[index];
}

// ---- Sets ----

uint32_t ModelSetFlags(uint32_t instanceFlags) {
    // Translates instance bits into the flags a set is built with and matched on, so instances
    // that differ in one of these bits do not share a set. For example 0x40 gives 0x1002, or
    // 0x1000 in immediate mode, and 0x20 with 0x80 gives 0x100.
    uint32_t flags = 0;
    if (!(instanceFlags & 0x20) && !s_immediate)
        flags |= 2;
    if (instanceFlags & 0x40)
        flags |= 0x1000;
    if (instanceFlags & 0x80)
        flags |= 0x100;
    if (instanceFlags & 0x100)
        flags |= 0x800;
    return flags;
}

void ModelMtlsBuild(CModelGeometry* g, int32_t type, HGrTexture* blitTexs, uint32_t effectTransform,
                    CModelMtls** holder, uint32_t* instanceFlags) {
    if (!blitTexs)
        AssertFailed("blitTexs", __FILE__, __LINE__);
    if (!s_texInitialized)
        ModelTexInitialize();
    // Taken before Swap changes the instance's flags. A null pointer counts as no flags, and Swap
    // then leaves out the flag updates.
    const uint32_t setFlags = ModelSetFlags(instanceFlags ? *instanceFlags : 0);
    for (CModelMtls* set : g->m_lMtls) {
        // Blit textures are compared by handle value, so instances share a set only when all their
        // slots hold the same handles.
        if (set->type != type || set->setFlags != setFlags || memcmp(set->blits, blitTexs, sizeof set->blits))
            continue;
        // A revived set must leave the idle list, or a purge would free it while it is in use.
        if (set->idle)
            Unidle(set);
        ++set->refCount;
        Swap(set, holder, instanceFlags);
        // Has to return straight after Swap: releasing the previous set reorders m_lMtls, the list
        // this loop is walking.
        return;
    }
    CModelMtls* set = new CModelMtls;
    set->geom = g;
    set->type = type;
    memcpy(set->blits, blitTexs, sizeof set->blits);
    set->setFlags = setFlags;
    // Fill reads the type, flags and geometry from the set, so they are assigned first. The set is
    // linked only once it is complete.
    Fill(set, g, blitTexs, effectTransform);
    g->m_lMtls.Add(set);
    Swap(set, holder, instanceFlags);
}

// Drops one reference without freeing anything. At zero the set becomes idle but stays on the
// geometry's list, where ModelMtlsBuild can still find it.
void ModelMtlsRelease(CModelGeometry* g, CModelMtls* set) {
    if (!set->refCount)
        AssertFailed("mtl->refCount", __FILE__, __LINE__);
    int32_t at = -1;
    for (uint32_t i = 0; i < g->m_lMtls.Count(); ++i)
        if (g->m_lMtls[i] == set)
            at = int32_t(i);
    if (at < 0)
        AssertFailed("m_lMtls.IsLinked(mtl)", __FILE__, __LINE__);
    // Moves the set to the end of the list, so sets released longest ago are searched first.
    g->m_lMtls.DeleteOrdered(uint32_t(at));
    g->m_lMtls.Add(set);
    if (--set->refCount)
        return;
    // Stamped and appended together: the clock does not run backwards between resets with
    // nonnegative elapsed values, so s_idle stays sorted by age.
    set->releaseTime = s_releaseClock;
    set->idle = true;
    s_idle.Add(set);
}

// Closes the set's material handles but unlinks nothing; Free does that first. The set must have
// no references left.
void ModelMtlsDestroy(CModelMtls* set) {
    if (set->refCount)
        AssertFailed("!refCount", __FILE__, __LINE__);
    for (HGrMaterial mtl : set->mtls)
        Close(mtl);
    delete set;
}

// Instances must have released their sets beforehand, since destroying a referenced one asserts.
// Idle sets are taken off the global list on the way.
void ModelMtlsDestroyGeometry(CModelGeometry* g) {
    while (g->m_lMtls.Count())
        Free(g->m_lMtls[0]);
    for (HGrTexture t : g->m_baseTexs)
        Close(t);
    for (HGrTexture t : g->m_plainTexs)
        Close(t);
    g->m_baseTexs.Clear();
    g->m_plainTexs.Clear();
}

void ModelMtlsPurge(int32_t elapsed) {
    // Summed in 64 bits: a sum past the 32-bit range restarts the clock instead of overflowing.
    const int64_t sum = int64_t(s_releaseClock) + elapsed;
    if (sum < 0 || sum > INT32_MAX) {
        s_releaseClock = 0;
        // With the clock back at zero, old stamps would lie in the future and their sets would
        // linger, so the idle list is emptied along with the reset.
        ModelMtlsPurgeAll();
        return;
    }
    s_releaseClock = int32_t(sum);
    // The oldest set is in front, so the first one too young ends the loop. At clock 3000000 a set
    // stamped 2000000 is freed and one stamped 2000001 is kept.
    while (s_idle.Count() && int64_t(s_releaseClock) - s_idle[0]->releaseTime >= 1000000)
        Free(s_idle[0]);
}

void ModelMtlsPurgeAll() {
    while (s_idle.Count())
        Free(s_idle[0]);
}

uint32_t ModelMtlsIdleCount() {
    return s_idle.Count();
}

bool ModelGetMaterialQuality() {
    return s_quality;
}

void ModelSetMaterialQuality(bool on) {
    if (on == s_quality)
        return;
    s_quality = on;
    // Keeps a later build from reviving an idle set made under the old setting. Sets in use keep
    // the materials they have.
    ModelMtlsPurgeAll();
}

// Calls must be paired, as each one moves the count by one.
void ModelSetMaterialsImmediate(bool on) {
    s_immediate += on ? 1 : -1;
}

// ---- Instances ----

namespace ModelTexDetail {

// The two texture modes override any effect; otherwise the effect key serves directly as the set
// type.
int32_t OpaqueType(const CModel* m) {
    if (m->m_textureMode == 1)
        return MODEL_MTLS_MIP_TINT;
    if (m->m_textureMode == 2)
        return MODEL_MTLS_COMPLEXITY;
    return int32_t(m->EffectKey());
}

}  // namespace ModelTexDetail

// The texture transform the effect layers read: past the skeleton's own, and past the identity
// a geometry of flag 0x4 reserves there.
uint32_t ModelEffectTransform(const CModel* m) {
    return m->m_skel->m_texTransformCount + ((m->m_geom->m_geometryFlags & 0x4) ? 1 : 0);
}

void ModelResolveLayerTransforms(CModelGeometry* g, const CModelSkeleton* s) {
    // The result is kept in the geometry, and equal counts mean it is already resolved.
    if (g->m_layerTransforms.Count() == g->m_layeredTextures.Count())
        return;
    // The extra transforms follow the skeleton's own. With 3 of those, the identity is 3 and the
    // projection 4 if the geometry reserves an identity; without the reservation both numbers are
    // 3.
    const uint32_t identity = s->m_texTransformCount;
    const uint32_t projection =
        identity + ((g->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) ? 1 : 0);
    g->m_layerTransforms.Clear();
    for (const ModelMtlTexture& t : g->m_layeredTextures) {
        // Generated coordinates without a transform of their own are projected; a layer driven by
        // an animation reads that animation's transform, found by its hash; one whose hash has no
        // track reads the identity when the geometry reserves it.
        int32_t index = 0;
        if (t.array < 0 && !(t.flags & 0x800)) {
            index = int32_t(projection);
        } else if (t.transformHash) {
            index = (g->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM)
                        ? int32_t(identity)
                        : 0;
            for (uint32_t i = 0; i < s->m_texTransformCount; ++i) {
                uint32_t hash;
                // Tracks are 20 bytes long with the hash in the last 4, so track 2 has its hash at
                // byte 56. It is copied out because the bytes need not be aligned for a 32-bit
                // read.
                memcpy(&hash, s->m_texTransforms.Ptr() + size_t(i) * 20 + 16, 4);
                if (hash == t.transformHash) {
                    index = int32_t(i);
                    break;
                }
            }
        }
        g->m_layerTransforms.Add(index);
    }
}

void ModelInstanceBuildMaterials(CModel* m, bool fromInstanceFlags) {
    CModelGeometry* g = m->m_geom;
    ModelResolveLayerTransforms(g, m->m_skel);
    // Must precede the set builds: it fills the empty slots of m_blitTextures, which the sets are
    // matched on and built from.
    ModelLoadBaseTextures(g, m->m_flags & 0x80, m->m_blitTextures, m->m_flags);
    ModelMtlsBuild(g, OpaqueType(m), m->m_blitTextures, ModelEffectTransform(m), &m->m_iOpaqueMtls,
                   &m->m_flags);
    // The translucent set's bits never reach the instance.
    uint32_t flags = fromInstanceFlags ? m->m_flags : 0;
    ModelMtlsBuild(g, MODEL_MTLS_TRANSLUCENT, m->m_blitTextures, ModelEffectTransform(m),
                   &m->m_iTranslucentMtls, &flags);
}

void ModelInstanceReleaseMaterials(CModel* m) {
    if (m->m_iOpaqueMtls) {
        // Only the opaque set's bits were merged into m_flags, so only those are taken out; the
        // translucent set got a local copy.
        m->m_flags &= ~m->m_iOpaqueMtls->modelFlags;
        ModelMtlsRelease(m->m_iOpaqueMtls->geom, m->m_iOpaqueMtls);
    }
    if (m->m_iTranslucentMtls)
        ModelMtlsRelease(m->m_iTranslucentMtls->geom, m->m_iTranslucentMtls);
    m->m_iOpaqueMtls = nullptr;
    m->m_iTranslucentMtls = nullptr;
}

void ModelApplyEffectConstants(CModel* m, const CModelMtls* set) {
    if (!m->m_grModel || !set || !set->effects)
        return;
    const TArray<ModelGeoset>& geosets = m->m_geom->m_geosets;
    for (uint32_t i = 0; i < geosets.Count(); ++i) {
        // Entries of layered materials are null, so submodels using those are passed over here.
        const uint32_t index = geosets[i].material;
        if (index >= set->entries.Count() || !set->entries[index])
            continue;
        const ModelMtlEntry* entry = set->entries[index];
        for (uint32_t k = 0; k < entry->itemKinds.Count(); ++k) {
            if (entry->itemKinds[k] != 3)
                continue;
            uint32_t value[4];
            // An item value counts groups of four: value 2 starts at element 8 of constValues. The
            // raw 16 bytes are copied without conversion.
            memcpy(value, set->effects->constValues.Ptr() + size_t(entry->itemValues[k]) * 4, 16);
            GrModelSetSubmodelConstant(m->m_grModel, i, GrMaterialConstantGetId(entry->Name(k)), value);
        }
    }
}

void ModelApplyTintColor(CModel* m) {
    if (!m->m_grModel)
        return;
    const auto channel = [&](int i) {
        // Clamps before converting, as a float outside the integer's range must not be converted;
        // a NaN fails the first test and gives 0. The fraction is cut off, so parameters 1, 0.5
        // and 0 make the colour 0xFFFF7F00.
        const float v = m->m_materialParams[0][i];
        return uint32_t(v > 0 ? (v < 1 ? v * 255.0f : 255.0f) : 0.0f);
    };
    const GrColor color(0xFF000000u | channel(0) << 16 | channel(1) << 8 | channel(2));
    // The meshes, then past the emitter clouds of the link points the cloths, lightnings and
    // streaks; the clouds keep their own colours.
    const uint32_t geosets = m->m_geom->m_geosets.Count(), clouds = m->m_clouds.Count();
    // With 4 geosets, 2 clouds and 9 submodels, 0 to 3 and 6 to 8 are coloured while 4 and 5 are
    // skipped.
    for (uint32_t i = 0; i < m->m_submodelCount; ++i)
        if (i < geosets || i >= geosets + clouds)
            GrModelSetSubmodelColor(m->m_grModel, i, color);
}

namespace ModelTexDetail {

// The glow program's constants that belong to the material, given to each submodel a program
// material (pixel shader 1 or 2) is drawn on: a white constant and glow colour (the layers drawn
// as their textures give them), no extrusion along the normal, and the second layer's
// coordinates as they are (scale 1, offset 0). A submodel drawn through a material image instead
// names none of them, and they are left unread. grCamera and grZhot are not read by the program;
// the rows of the view-projection, grOne and grHalf come from the device and the program itself.
void SetGlowConstants(HGrModel model, uint32_t submodel) {
    static const struct {
        const char* name;
        float value[4];
    } constants[] = {{"grConstColor", {1, 1, 1, 1}},
                     {"mdlGlowExtrude", {0, 0, 0, 0}},
                     {"mdlGlowAnim", {1, 1, 0, 0}},
                     {"mdlGlowColor", {1, 1, 1, 1}}};
    for (const auto& c : constants) {
        uint32_t bits[4];
        // The constant is passed as four 32-bit words, so the float bits are copied rather than
        // converted.
        memcpy(bits, c.value, sizeof bits);
        GrModelSetSubmodelConstant(model, submodel, GrMaterialConstantGetId(c.name), bits);
    }
}

}  // namespace ModelTexDetail

void ModelApplyGlowConstants(CModel* m) {
    if (!m->m_grModel)
        return;
    const TArray<ModelGeoset>& geosets = m->m_geom->m_geosets;
    for (uint32_t i = 0; i < geosets.Count(); ++i) {
        const uint32_t index = geosets[i].material;
        // Numbers past the layered materials belong to binary ones, which have no pixelShader
        // field to test here.
        if (index >= m->m_geom->m_layeredMtls.Count())
            continue;
        const uint32_t shader = m->m_geom->m_layeredMtls[index].pixelShader;
        if (shader == 1 || shader == 2)
            SetGlowConstants(m->m_grModel, i);
    }
}

void ModelApplyMaterials(CModel* m) {
    if (!m->m_grModel || !(m->m_flags & MODEL_FLAG_LOADED))
        return;
    // Partial opacity selects the translucent set, unless MODEL_FLAG_TEXTURE_MODE_2 holds the
    // instance to its opaque one.
    const bool translucent = !(m->m_flags & MODEL_FLAG_TEXTURE_MODE_2) && m->m_effectiveOpacity < 255;
    const CModelMtls* set = translucent ? m->m_iTranslucentMtls : m->m_iOpaqueMtls;
    for (uint32_t i = 0; i < m->m_geom->m_geosets.Count(); ++i) {
        const uint32_t index = m->m_geom->m_geosets[i].material;
        if (!set || index >= set->mtls.Count() || !set->mtls[index])
            AssertFailed("mtls[mtlIndex]", __FILE__, __LINE__);
        GrModelSetSubmodelMaterial(m->m_grModel, i, set->mtls[index]);
    }
    // Records which set is now on the submodels, 1 for translucent and 0 for opaque.
    m->m_materialSet = translucent ? 1 : 0;
    ++m->m_materialApplyCount;
}

// ---- Model API ----

namespace ModelTexDetail {

// Brings an instance in line with its changed effect ids. The build comes first because Swap
// updates m_flags, which the checks below read. The translucent set is not rebuilt, as it does not
// depend on the effect key.
void Rebuilt(CModel* m, bool added) {
    ModelMtlsBuild(m->m_geom, OpaqueType(m), m->m_blitTextures, ModelEffectTransform(m), &m->m_iOpaqueMtls,
                   &m->m_flags);
    ModelApplyEffectConstants(m, m->m_iOpaqueMtls);
    if (added && (m->m_flags & 0x1000))
        ModelApplyTintColor(m);
    if (added && (m->m_flags & 0x800) && !(m->m_geom->m_geometryFlags & 0x8)) {
        const uint32_t t = ModelEffectTransform(m);
        // The usual mapping from projected coordinates in -1 to 1 onto texture coordinates in 0 to
        // 1, with y flipped: x of -1 becomes 0, and y of 1 becomes 0.
        const Vec3 offset{0.5f, 0.5f, 0}, scale{0.5f, -0.5f, 1.0f};
        // Push and pop leave the caller's texture transform as it was. The result goes to the same
        // transform number the effect layers were built with.
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
        GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
        GrModelSetTextureTransform(m->m_grModel, t);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    ModelApplyMaterials(m);
}

}  // namespace ModelTexDetail

// Keeps up to four distinct ids in descending order, with 0 marking free places at the end. Adding
// 7 to 9, 5, 0, 0 gives 9, 7, 5, 0. When full, the lowest id drops out: adding 7 to 9, 5, 3, 1
// gives 9, 7, 5, 3. Returns false if nothing changed, which includes an id lower than four present
// ones.
bool ModelEffectIdsAdd(uint8_t ids[4], uint32_t id) {
    uint32_t at = 0;
    while (at < 4 && ids[at] > id)
        ++at;
    if (at >= 4 || ids[at] == id)
        return false;
    // Shifts from the end so that no id is overwritten before it has been moved.
    for (uint32_t k = 3; k > at; --k)
        ids[k] = ids[k - 1];
    ids[at] = uint8_t(id);
    return true;
}

bool ModelEffectIdsRemove(uint8_t ids[4], uint32_t id) {
    uint32_t at = 0;
    while (at < 4 && ids[at] > id)
        ++at;
    // Id 0 would match a free place, so it is refused explicitly.
    if (at >= 4 || ids[at] != id || !id)
        return false;
    // Closes the gap to keep the order: removing 7 from 9, 7, 5, 0 leaves 9, 5, 0, 0.
    for (uint32_t k = at; k < 3; ++k)
        ids[k] = ids[k + 1];
    ids[3] = 0;
    return true;
}

void ModelEffectAdd(HModel model, uint32_t id) {
    CModel* m = ModelFromHandle(model);
    // Ids are stored in bytes, so a larger one would be cut to a different id.
    if (!(id <= 255))
        AssertFailed("id<=255", __FILE__, __LINE__);
    // An instance that is not loaded keeps its ids unchanged, and an unchanged list skips the
    // rebuild.
    if (!(m->m_flags & MODEL_FLAG_LOADED) || !ModelEffectIdsAdd(m->m_effectIds, id))
        return;
    Rebuilt(m, true);
}

void ModelEffectRemove(HModel model, uint32_t id) {
    CModel* m = ModelFromHandle(model);
    if (!(id <= 255))
        AssertFailed("id<=255", __FILE__, __LINE__);
    if (!(m->m_flags & MODEL_FLAG_LOADED) || !ModelEffectIdsRemove(m->m_effectIds, id))
        return;
    // Passing false leaves out the tint colour and the projection transform, which are set up when
    // an effect is added.
    Rebuilt(m, false);
}

uint32_t ModelGetEffectKey(HModel model) {
    return ModelFromHandle(model)->EffectKey();
}

bool ModelMaterialsReady(HModel model) {
    return ModelMaterialsReadyInstance(ModelFromHandle(model));
}

bool ModelMaterialsReadyInstance(const CModel* m) {
    if (s_immediate)
        return true;
    // An instance without an opaque set has nothing to wait for and counts as ready.
    if (!m->m_iOpaqueMtls)
        return true;
    // Checks just the opaque materials that some geoset uses; a material number past the list is
    // passed over rather than reported as not ready.
    for (const ModelGeoset& set : m->m_geom->m_geosets)
        if (set.material < m->m_iOpaqueMtls->mtls.Count() &&
            !GrMaterialIsReady(m->m_iOpaqueMtls->mtls[set.material]))
            return false;
    return true;
}
