/*
 * Turns one material row of a geometry into a graphics material, in a normal, translucent, overlay
 * or binary form. For a layered row, Gather copies the layers into a Layers value on the stack,
 * AppendEffect may add an effect's layers, and the builder then tries its special forms in order:
 * glow programs, material images, fixed-function passes. Null from one of these means "try the
 * next", and ModelQualityCreate makes the plain layered material at the end of the chain. Binary
 * rows skip Layers and load a material file with the row's textures and transforms. Device caps
 * and the quality setting are read during the build, so a material reflects their values at that
 * moment.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Model/ModelTex.h"
#include "ModelImages.h"

#include <cstring>

namespace ModelBuildDetail {

// One material row's layers, gathered for a builder (at most 16).
struct Layers {
    uint32_t count = 0;
    HGrTexture textures[MODEL_MAX_MTL_LAYERS] = {};
    uint32_t ops[MODEL_MAX_MTL_LAYERS] = {};
    uint32_t flags[MODEL_MAX_MTL_LAYERS] = {};
    // The layer's array argument, taken from the row or the effect; the black layer the overlay
    // adds carries -1.
    int32_t arg1[MODEL_MAX_MTL_LAYERS] = {};
    // The layer's texture transform index, 0 where none has been resolved.
    int32_t arg2[MODEL_MAX_MTL_LAYERS] = {};
};

// Copies the row's layers in order, so index k here is texture row.texStart + k of the geometry.
// The handles are copied as they come, neither duplicated nor closed.
void Gather(CModelGeometry* g, const ModelLayeredMtl& row, HGrTexture* blitTexs, Layers* out) {
    // The limit is strict: a row holds at most 15 layers, which leaves at least one slot for a
    // layer added after gathering, such as the overlay's black one.
    if (!(row.texCount < MODEL_MAX_MTL_LAYERS))
        AssertFailed("layerCount < MDLEXP_MAX_MTL_SHADERS", __FILE__, __LINE__);
    out->count = row.texCount;
    for (uint32_t k = 0; k < row.texCount; ++k) {
        const ModelMtlTexture& t = g->m_layeredTextures[row.texStart + k];
        out->textures[k] = ModelLayerTexture(g, t.mode, t.fileIndex, blitTexs);
        out->ops[k] = t.op;
        out->flags[k] = t.flags;
        out->arg1[k] = t.array;
        const uint32_t at = row.texStart + k;
        // m_layerTransforms runs parallel to m_layeredTextures but is filled separately; while it
        // is still short or empty the layer takes transform 0 instead of reading past the end.
        out->arg2[k] = at < g->m_layerTransforms.Count() ? g->m_layerTransforms[at] : 0;
    }
}

HGrMaterial Create(const Layers& l, uint32_t flags, uint32_t sort) {
    return ModelQualityCreate(l.count, l.textures, l.ops, l.flags, l.arg1, l.arg2, flags, sort);
}

uint32_t Caps() {
    // Without a device the caps are 0, which sends TwoPass to PassBuild; Validated then yields
    // null there and the builder ends with the layered material.
    return GrDeviceIsCreated() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

// A pass material stands only when the current device says it can draw it; without a device
// nothing vouches for it, and the layer material serves. Model materials wait for their textures
// (flag 0x2), which are mostly still loading here, and a waiting material is not ready to ask
// about: the device is asked about the same passes without the wait. A build in the middle of a
// frame's drawing cannot ask, and keeps the passes.
template <class Create>
HGrMaterial Validated(uint32_t flags, Create create) {
    // The callable can run twice, once for the probe and once for the result, so it must make an
    // equal material each time and leave its captures unchanged.
    if (!GrDeviceIsCreated())
        return nullptr;
    if (GrDeviceInSubFrame(nullptr))
        return create(flags);
    HGrMaterial probe = create(flags & ~0x2u);
    if (!probe)
        return nullptr;
    const bool accepted = GrDeviceValidateMaterial(nullptr, probe);
    // When the caller did not ask for the wait, the probe was made with exactly the wanted flags
    // and is itself the result.
    if (accepted && !(flags & 0x2))
        return probe;
    // The probe lacks the wait flag, so it is closed whether or not it was accepted, and an
    // accepted material is made again with the full flags. The caller receives one handle at most.
    HandleClose(reinterpret_cast<HandleRec*>(probe));
    return accepted ? create(flags) : nullptr;
}

// Fixed-function passes: the second layer over the frame, and further layers in passes of their
// own.
HGrMaterial PassBuild(const Layers& l, uint32_t sort, bool translucent, uint32_t flags) {
    // Layer 0 takes no part in the passes, so a single layer leaves nothing to draw here.
    if (l.count < 2)
        return nullptr;
    // Only the first pass of an opaque row (sort 2) replaces the frame with op 0; every other pass
    // combines with what is already there through op 7.
    const uint32_t frameOp = (sort == 2 && !translucent) ? 0 : 7;
    // At most three passes. Six layers give passes over layer 1, layer 2 and layers 3 to 5, so
    // stageCount is 1, 1, 3 and five stages are filled; three layers give two passes of one stage
    // each.
    const uint32_t passCount = l.count - 1 < 3 ? l.count - 1 : 3;
    uint32_t bufferOp[3], stageCount[3];
    uint32_t argBits[MODEL_MAX_MTL_LAYERS], colorOp[MODEL_MAX_MTL_LAYERS], alphaOp[MODEL_MAX_MTL_LAYERS];
    HGrTexture textures[MODEL_MAX_MTL_LAYERS];
    uint32_t texFlags[MODEL_MAX_MTL_LAYERS];
    int32_t arrays[MODEL_MAX_MTL_LAYERS], transforms[MODEL_MAX_MTL_LAYERS];
    uint32_t stage = 0;
    for (uint32_t p = 0; p < passCount; ++p) {
        // Each pass draws the layers it takes (the last pass takes the rest) over the frame.
        const uint32_t first = p + 1, last = p + 1 == passCount ? l.count : p + 2;
        bufferOp[p] = p ? 7 : frameOp;
        stageCount[p] = last - first;
        // stage runs on across passes because the arrays are flat: a pass finds its stages after
        // those of the passes before it, by the sums of stageCount.
        for (uint32_t k = first; k < last; ++k, ++stage) {
            textures[stage] = l.textures[k];
            // The first layer of a pass has no earlier stage to combine with, so its own op is
            // replaced by 14; later layers in the same pass keep theirs.
            colorOp[stage] = alphaOp[stage] = k == first ? 14 : l.ops[k];
            argBits[stage] = 0x603;
            texFlags[stage] = l.flags[k];
            arrays[stage] = l.arg1[k];
            transforms[stage] = l.arg2[k];
        }
    }
    return Validated(flags, [&](uint32_t f) {
        return GrMaterialCreatePasses(passCount, bufferOp, stageCount, stage, argBits, textures, colorOp,
                                      alphaOp, texFlags, arrays, transforms, f, sort);
    });
}

// Flags a material image may not carry; the overlay's 0x10 among them.
constexpr uint32_t IMAGE_INVALID_FLAGS = 0x718418;

// Only the textures and material flags of the row reach the image. The layers' ops, flags, arrays
// and transforms are not passed on, nor is the sort order.
HGrMaterial FromImage(const unsigned char* image, uint32_t bytes, const Layers& l, uint32_t flags) {
    // A layer without a texture (an effect's) takes white.
    HGrTexture textures[MODEL_MAX_MTL_LAYERS];
    for (uint32_t k = 0; k < l.count; ++k)
        textures[k] = l.textures[k] ? l.textures[k] : ModelColorTexture(0xffffffff);
    return GrMaterialCreateFromData(bytes, image, l.count, textures, 0, nullptr,
                                    flags & ~IMAGE_INVALID_FLAGS);
}

// Two layers through the glow programs, for devices with vertex programs (0x200); null when the
// device cannot draw it, and the material images serve.
HGrMaterial Glow(const Layers& l, uint32_t sort, bool translucent, uint32_t flags) {
    if (!GrDeviceIsCreated())
        return nullptr;
    // These program handles are borrowed, not new, so they are not closed here.
    const HGrMaterialProgram vertex = ModelGlowProgram(GR_PROGRAM_VERTEX),
                             pixel = ModelGlowProgram(GR_PROGRAM_PIXEL);
    HGrTexture textures[2];
    for (uint32_t k = 0; k < 2; ++k)
        textures[k] = l.textures[k] ? l.textures[k] : ModelColorTexture(0xffffffff);
    const uint32_t count = 2, frameBlend = (sort == 2 && !translucent) ? 0 : 7;
    // Reads exactly two layers, so the caller must have checked the count. The layers' flags,
    // arrays and transforms are passed on but their ops are not, since the programs do the
    // combining.
    return Validated(flags | 0x1800000, [&](uint32_t f) {
        return GrMaterialCreateShader(1, &pixel, &vertex, &count, textures, l.flags, l.arg1, l.arg2,
                                      &frameBlend, f, sort);
    });
}

// Two- and three-layer program materials: the glow programs or built-in material images on
// devices that run programs, fixed-function passes on the others.
HGrMaterial TwoPass(const Layers& l, uint32_t sort, bool translucent, uint32_t flags) {
    const uint32_t caps = Caps();
    if (!(caps & 0x8000))
        return PassBuild(l, sort, translucent, flags);
    // A refused glow material falls through to the images below, which need only the 0x8000 cap.
    if (l.count == 2 && (caps & 0x200))
        if (HGrMaterial m = Glow(l, sort, translucent, flags))
            return m;
    // The image is chosen by the quality setting at build time; changing the setting later does
    // not alter a material already built.
    const bool on = ModelGetMaterialQuality();
    if (l.count == 2) {
        if (sort == 2 && !translucent)
            return on ? FromImage(s_imageOpaqueOn, sizeof s_imageOpaqueOn, l, flags)
                      : FromImage(s_imageOpaqueOff, sizeof s_imageOpaqueOff, l, flags);
        return on ? FromImage(s_imageBlendedOn, sizeof s_imageBlendedOn, l, flags)
                  : FromImage(s_imageBlendedOff, sizeof s_imageBlendedOff, l, flags);
    }
    // The count includes effect layers: a two-layer row with one appended effect layer of op 14
    // arrives here with three. With quality off, or another third op, the passes serve instead.
    if (l.count == 3 && l.ops[2] == 14 && on)
        return FromImage(s_imageThreeOn, sizeof s_imageThreeOn, l, flags);
    return PassBuild(l, sort, translucent, flags);
}

// Adds the effect's layers after the row's own and ORs its needs into modelFlags, which gathers
// bits over calls and is not cleared here. False means the key has no effect, and then neither the
// layers nor the flags have changed.
bool AppendEffect(CModelGeometry* g, int32_t key, uint32_t effectTransform, Layers* l, uint32_t* modelFlags) {
    const ModelEffectTable* table = ModelEffectTableOf(g);
    const int32_t e = table ? ModelEffectFind(table, uint32_t(key)) : -1;
    if (e < 0) {
        LogMsg(LOG_PERF, "no effect found for 0x%x", uint32_t(key));
        return false;
    }
    const ModelLayerEffect& effect = table->layerEffects[uint32_t(e)];
    // Layers beyond the sixteenth are dropped without failing: 15 row layers and a three-layer
    // effect keep only the effect's first.
    for (uint32_t k = 0; k < effect.ops.Count() && l->count < MODEL_MAX_MTL_LAYERS; ++k, ++l->count) {
        const uint32_t i = l->count;
        const uint32_t kind = effect.kinds[k];
        // Kinds other than 0 and 1 leave the texture null; ModelQualityCreate, FromImage and Glow
        // put white in its place.
        l->textures[i] = kind == 0   ? table->colorTextures[effect.indexes[k]]
                         : kind == 1 ? table->textures[effect.indexes[k]]
                                     : nullptr;
        l->ops[i] = effect.ops[k];
        l->flags[i] = effect.layerFlags[k];
        l->arg1[i] = effect.arrays[k];
        l->arg2[i] = (effect.flags & 0x2) ? int32_t(effectTransform) : 0;
    }
    if (effect.flags & 0x1)
        *modelFlags |= 0x1000;
    if (effect.flags & 0x2)
        *modelFlags |= 0x800;
    return true;
}

// Pixel shader ids other than the program ones draw as fixed-function layers.
bool IsProgram(uint32_t pixelShader) {
    return pixelShader == 1 || pixelShader == 2;
}

}  // namespace ModelBuildDetail

using namespace ModelBuildDetail;

// Makes the layered material that the other forms fall back to. It returns a handle of the
// caller's own, which is why the built-in white is duplicated for an empty row.
HGrMaterial ModelQualityCreate(uint32_t layerCount, const HGrTexture* textures, const uint32_t* ops,
                               const uint32_t* layerFlags, const int32_t* arg1, const int32_t* arg2,
                               uint32_t flags, uint32_t sortOrder) {
    // A material row without layers has no texture to draw: it draws plain white.
    if (!layerCount)
        return reinterpret_cast<HGrMaterial>(
            HandleDuplicate(reinterpret_cast<HandleRec*>(ModelBuiltinMaterial(MODEL_MTL_WHITE))));
    uint32_t adjusted[MODEL_MAX_MTL_LAYERS];
    const uint32_t n = layerCount < MODEL_MAX_MTL_LAYERS ? layerCount : MODEL_MAX_MTL_LAYERS;
    for (uint32_t k = 0; k < n; ++k) {
        adjusted[k] = layerFlags[k];
        // With quality on, a layer with both 0x20 and 0x2 swaps 0x2 for 0x4: 0x22 becomes 0x24.
        // This works on a copy, as the input flags belong to the caller, and comes before the
        // validity check so that the flags checked are those used.
        if (ModelGetMaterialQuality() && (adjusted[k] & 0x22) == 0x22)
            adjusted[k] = (adjusted[k] & ~0x2u) | 0x4;
    }
    if (ModelGetMaterialQuality())
        flags |= 0x2000;
    // Layers from a file that the graphics core would not take draw with the fallback.
    if (!GrMaterialLayersAreValid(n, ops, adjusted) || sortOrder >= GR_SORTS) {
        LogMsg(LOG_ERROR, "Model: a material's layers are not valid (%u layers)", n);
        return ModelFallbackMaterial();
    }
    // A layer without a texture (an effect's) draws over white.
    HGrTexture chosen[MODEL_MAX_MTL_LAYERS];
    for (uint32_t k = 0; k < n; ++k)
        chosen[k] = textures[k] ? textures[k] : ModelColorTexture(0xffffffff);
    return GrMaterialCreate(n, chosen, ops, adjusted, arg1, arg2, flags, sortOrder);
}

HGrMaterial ModelBuildNormal(CModelGeometry* g, uint32_t rowIndex, int32_t key, HGrTexture* blitTexs,
                             uint32_t effectTransform, uint32_t setFlags, uint32_t* modelFlags) {
    const ModelLayeredMtl& row = g->m_layeredMtls[rowIndex];
    Layers l;
    Gather(g, row, blitTexs, &l);
    // Key 0 asks for no effect. Rows of blend 11, and rows whose first op is 3, are built without
    // one even under a key, so an unknown key does not turn them into the fallback.
    if (key && row.blend != 11 && !(l.count && l.ops[0] == 3))
        if (!AppendEffect(g, key, effectTransform, &l, modelFlags))
            return ModelFallbackMaterial();
    const uint32_t flags = setFlags | row.flags;
    HGrMaterial material = nullptr;
    if (IsProgram(row.pixelShader))
        material = TwoPass(l, row.blend, false, flags);
    if (!material)
        material = Create(l, flags, row.blend);
    if (!material)
        AssertFailed("material", __FILE__, __LINE__);
    return material;
}

// Tries forms from most to least specific: program material, one blended pass, the two-layer 0 and
// 5 pair, rows made only of op 3, and last the normal material. The key plays no part, so no
// effect layers are added.
HGrMaterial ModelBuildTranslucent(CModelGeometry* g, uint32_t rowIndex, HGrTexture* blitTexs,
                                  uint32_t effectTransform, uint32_t setFlags, uint32_t* modelFlags) {
    const ModelLayeredMtl& row = g->m_layeredMtls[rowIndex];
    Layers l;
    Gather(g, row, blitTexs, &l);
    const uint32_t flags = setFlags | row.flags;
    const uint32_t n = l.count;
    if (IsProgram(row.pixelShader))
        if (HGrMaterial m = TwoPass(l, 15, true, flags))
            return m;
    const uint32_t first = n ? l.ops[0] : 0;
    // One pass can hold one to four layers, when the first op is 0, 1, 2, 7 or 8 and each later op
    // is 13 or 14. The limit of four also sizes the arrays below.
    bool blendable = n && n <= 4 && (first <= 2 || first == 7 || first == 8);
    for (uint32_t k = 1; k < n && blendable; ++k)
        blendable = l.ops[k] == 13 || l.ops[k] == 14;
    if (blendable) {
        bool twoSided = false;
        for (uint32_t k = 0; k < n; ++k)
            twoSided = twoSided || (l.flags[k] & 0x22) == 0x22;
        // One word serves all stages, so a single layer with 0x22 changes it for every one. First
        // op 1 without such a layer gives 0x203, first op 0 with one gives 0x621.
        const uint32_t word = (twoSided ? 0x601 : 0x201) + (first ? 0x2 : 0x20);
        uint32_t bufferOp = 7, stageCount = 0, argBits[4], colorOp[4], alphaOp[4], texFlags[4];
        HGrTexture textures[4];
        int32_t arrays[4], transforms[4];
        for (uint32_t k = 0; k < n; ++k) {
            // Layers after the first with all of 0x200022 are left out. The first stays whatever
            // its flags, so the pass has at least one stage; stageCount, not k, indexes the packed
            // arrays.
            if (k && (l.flags[k] & 0x200022) == 0x200022)
                continue;
            textures[stageCount] = l.textures[k];
            colorOp[stageCount] = alphaOp[stageCount] = l.ops[k];
            argBits[stageCount] = word;
            // The 0x22 bits are removed here, among others, because the argument word already
            // carries their effect; that is why the word is worked out first.
            texFlags[stageCount] = l.flags[k] & ~0x4007bu;
            arrays[stageCount] = l.arg1[k];
            transforms[stageCount] = l.arg2[k];
            ++stageCount;
        }
        // Sort 11 is left only for a first op of 0 in a row whose blend is not 11.
        const uint32_t sort =
            (row.blend == 11 || first == 1 || first == 2 || first == 7 || first == 8) ? 15 : 11;
        if (HGrMaterial m = Validated(flags, [&](uint32_t f) {
                return GrMaterialCreatePasses(1, &bufferOp, &stageCount, stageCount, argBits, textures,
                                              colorOp, alphaOp, texFlags, arrays, transforms, f, sort);
            }))
            return m;
    }
    const uint32_t sort = row.blend == 11 ? 15 : 11;
    if (n == 2 && l.ops[0] == 0 && l.ops[1] == 5 && (l.flags[1] & 0x22) == 0x22) {
        uint32_t bufferOp = 7, stageCount = 2, argBits[2] = {0x201, 0x601};
        if (HGrMaterial m = Validated(flags, [&](uint32_t f) {
                return GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, argBits, l.textures, l.ops, l.ops,
                                              l.flags, l.arg1, l.arg2, f, sort);
            }))
            return m;
    }
    bool allThree = n > 0;
    for (uint32_t k = 0; k < n && allThree; ++k)
        allThree = l.ops[k] == 3 && !(l.flags[k] & 0x7);
    if (allThree) {
        // Rewrites the gathered layers in place. That does no harm to the last resort below,
        // because ModelBuildNormal gathers the row afresh.
        for (uint32_t k = 0; k < n; ++k) {
            l.ops[k] = 4;
            l.flags[k] |= 0x12;
        }
        if (HGrMaterial m = Create(l, flags, sort))
            return m;
    }
    return ModelBuildNormal(g, rowIndex, 0, blitTexs, effectTransform, setFlags, modelFlags);
}

HGrMaterial ModelBuildOverlay(CModelGeometry* g, uint32_t rowIndex, HGrTexture* blitTexs, uint32_t setFlags) {
    const ModelLayeredMtl& row = g->m_layeredMtls[rowIndex];
    Layers l;
    Gather(g, row, blitTexs, &l);
    const uint32_t flags = setFlags | row.flags | 0x10;
    // An opaque first layer covers everything, so one white layer replaces the whole row, keeping
    // the first layer's op, flags, array and transform.
    if (l.count && l.ops[0] == 0) {
        HGrTexture white = ModelColorTexture(0xffffffff);
        return ModelQualityCreate(1, &white, l.ops, l.flags, l.arg1, l.arg2, flags, 0);
    }
    if (IsProgram(row.pixelShader))
        if (HGrMaterial m = TwoPass(l, 0, false, flags))
            return m;
    // The black layer goes after the last one, or over it when all slots are taken. An empty row
    // becomes this single layer, and so does not reach the plain white that ModelQualityCreate
    // gives for no layers.
    const uint32_t i = l.count < MODEL_MAX_MTL_LAYERS ? l.count++ : MODEL_MAX_MTL_LAYERS - 1;
    l.textures[i] = ModelColorTexture(0x00000000);
    l.ops[i] = 1;
    l.flags[i] = 0;
    l.arg1[i] = -1;
    l.arg2[i] = 0;
    HGrMaterial material = Create(l, flags, 0);
    if (!material)
        AssertFailed("material", __FILE__, __LINE__);
    return material;
}

// entryOut stays null unless the effect's own material file was loaded, so fallback and plain
// results carry no entry whose constants could be applied.
HGrMaterial ModelBuildBinary(CModelGeometry* g, uint32_t rowIndex, HGrTexture* blitTexs, uint32_t setFlags,
                             uint32_t effectId, const ModelEffectTable* effects, const HGrTexture* plain,
                             const ModelMtlEntry** entryOut) {
    const ModelBinaryMtl& row = g->m_binaryMtls[rowIndex];
    *entryOut = nullptr;
    TArray<HGrTexture> textures;
    for (uint32_t k = row.texStart; k < row.texEnd; ++k) {
        const ModelBinaryTexture& t = g->m_binaryTextures[k];
        // The low seven bits index the plain textures, which must be as many as m_plainTexs, since
        // the bound is taken from there. ModelLayerTexture below gets the reference unmasked.
        const uint32_t index = t.reference & 0x7F;
        if (plain)
            textures.Add(index < g->m_plainTexs.Count() ? plain[index]
                                                        : ModelColorTexture(MODEL_MISSING_TEXTURE_COLOR));
        else
            textures.Add(ModelLayerTexture(g, t.mode, t.reference, blitTexs));
    }
    TArray<uint32_t> transforms;
    // The transforms are stored in pairs and the first of each is taken: k = 3 reads element 6.
    for (uint32_t k = row.transformStart; k < row.transformEnd; ++k)
        transforms.Add(g->m_binaryTransforms[k * 2]);
    const uint32_t flags = row.flags | setFlags;
    if (effectId && effects) {
        const ModelMtlEntry* entry = ModelEffectFindEntry(g, effects, effectId, rowIndex);
        if (!entry)
            return ModelFallbackMaterial();
        TArray<HGrTexture> chosen;
        for (uint32_t k = 0; k < entry->texKinds.Count(); ++k) {
            const uint32_t index = entry->texIndexes[k];
            if (entry->texKinds[k] == 1) {
                // Kind 1 indexes the effect table's textures, kind 2 the list gathered above,
                // counted from the start of this row and not of the geometry.
                chosen.Add(effects->textures[index]);
            } else if (entry->texKinds[k] == 2 && index < textures.Count()) {
                chosen.Add(textures[index]);
            } else {
                // Another kind, or a row the material does not have: nothing to draw it with.
                return ModelFallbackMaterial();
            }
        }
        HGrMaterial material;
        if (effects->fileFlags & 0x1) {
            char16_t path[3];
            MakeArchiveFilePath(entry->fileId, path);
            material = ModelMaterialLoadFile(nullptr, path, chosen.Count(), chosen.Ptr(), transforms.Count(),
                                             transforms.Ptr(), flags);
        } else {
            TArray<char16_t> path;
            const char16_t* root = ModelArtRoot();
            // StrLen leaves out the root's terminator, so the joined path ends with the one
            // counted in the entry's path.
            path.Append(root, StrLen(root));
            path.Append(entry->path.Ptr(), entry->path.Count());
            material = ModelMaterialLoadFile(nullptr, path.Ptr(), chosen.Count(), chosen.Ptr(),
                                             transforms.Count(), transforms.Ptr(), flags);
        }
        if (!material)
            AssertFailed("material", __FILE__, __LINE__);
        *entryOut = entry;
        return material;
    }
    // A material file index past the names names no file: the fallback draws it.
    if (row.amatIndex >= g->m_amatPaths.count)
        return ModelFallbackMaterial();
    HGrMaterial material =
        ModelMaterialLoadFile(g->m_name, g->m_amatPaths.Get(row.amatIndex), textures.Count(), textures.Ptr(),
                              transforms.Count(), transforms.Ptr(), flags);
    if (!material)
        AssertFailed("material", __FILE__, __LINE__);
    return material;
}
