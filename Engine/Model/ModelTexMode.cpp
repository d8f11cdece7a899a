#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Model/ModelInt.h"
#include "Engine/Model/ModelTex.h"

#include <cstring>

GrColor ModelComplexityColor(uint32_t submodels) {
    const uint32_t c = submodels < 15 ? submodels : 15;
    uint32_t r, g, b;
    if (c <= 5) {
        r = b = 255 - 51 * c;
        g = 255;
    } else if (c <= 10) {
        r = 51 * (c - 5);
        g = 255;
        b = 0;
    } else {
        r = 255;
        g = 255 - 51 * (c - 10);
        b = 0;
    }
    return GrColor(0xFF000000u | r << 16 | g << 8 | b);
}

void ModelTintDxtLevel(uint8_t* bits, uint32_t format, uint32_t blocks, uint32_t level) {
    static constexpr uint16_t s_ends[3][2] = {{0xf800, 0xf000}, {0x07e0, 0x07d0}, {0x001f, 0x001e}};
    const uint16_t* ends = s_ends[level < 3 ? level - 1 : 2];
    const uint32_t blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
    const uint32_t colorAt = format == GR_FORMAT_DXT1 ? 0 : 8;
    for (uint32_t i = 0; i < blocks; ++i) {
        uint8_t* block = bits + size_t(i) * blockBytes + colorAt;
        uint16_t c0, c1;
        memcpy(&c0, block, 2);
        memcpy(&c1, block + 2, 2);
        // A DXT1 block keeps its mode: the larger end point stays first only where it was.
        const bool largerFirst = format != GR_FORMAT_DXT1 || c0 > c1;
        const uint16_t first = largerFirst ? ends[0] : ends[1], second = largerFirst ? ends[1] : ends[0];
        memcpy(block, &first, 2);
        memcpy(block + 2, &second, 2);
    }
}

bool ModelMipTintLoad(const char16_t* path, uint8_t*** bits, uint32_t* format, Coord2u* dims,
                      uint32_t* levels) {
    if (!GrImageLoadFile(path, bits, nullptr, format, dims, levels)) {
        LogMsgW(LOG_ERROR, u"MdlTex: can't load texture '%s'", CFileDisplayName(path).Str());
        return false;
    }
    if (!dims->x || !dims->y || (dims->x & (dims->x - 1)) || (dims->y & (dims->y - 1))) {
        LogMsgW(LOG_ERROR, u"MdlTex: Invalid texture dimensions for '%s'", CFileDisplayName(path).Str());
        GrImageFree(*bits);
        return false;
    }
    if (*format != GR_FORMAT_DXT1 && *format != GR_FORMAT_DXT3 && *format != GR_FORMAT_DXT5) {
        GrImageFree(*bits);
        return false;
    }
    // Only the levels the file holds are tinted.
    for (uint32_t level = 1; level < *levels; ++level) {
        const uint32_t w = dims->x >> level, h = dims->y >> level;
        if (w < 2 || h < 2 || w * h < 16)
            break;
        ModelTintDxtLevel((*bits)[level], *format, ((w + 3) / 4) * ((h + 3) / 4), level);
    }
    return true;
}

HGrTexture ModelTexLoadMipTinted(const char16_t* geometryName, const char16_t* textureName) {
    if (textureName && textureName[0]) {
        TArray<char16_t> path;
        ModelResolvePath(geometryName, textureName, &path);
        uint8_t** bits = nullptr;
        uint32_t format = 0, levels = 0;
        Coord2u dims{};
        if (ModelMipTintLoad(path.Ptr(), &bits, &format, &dims, &levels))
            return GrTextureCreate(bits, format, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
    }
    return reinterpret_cast<HGrTexture>(
        HandleDuplicate(reinterpret_cast<HandleRec*>(ModelColorTexture(0xffffffff))));
}

uint32_t ModelSetTextureMode(HModel model, uint32_t mode) {
    CModel* m = ModelFromHandle(model);
    if (mode > 2)
        return 0;
    m->m_textureMode = mode;
    if (!(m->m_flags & MODEL_FLAG_LOADED))
        return 1;
    if (mode == 2)
        m->m_flags &= ~MODEL_FLAG_TEXTURE_MODE_2;
    const int32_t type = mode == 1   ? MODEL_MTLS_MIP_TINT
                         : mode == 2 ? MODEL_MTLS_COMPLEXITY
                                     : int32_t(m->EffectKey());
    ModelMtlsBuild(m->m_geom, type, m->m_blitTextures, ModelEffectTransform(m), &m->m_iOpaqueMtls,
                   &m->m_flags);
    if (mode == 2) {
        const GrColor color = ModelComplexityColor(m->m_submodelCount);
        for (uint32_t i = 0; i < m->m_submodelCount; ++i)
            GrModelSetSubmodelColor(m->m_grModel, i, color);
        m->m_flags |= MODEL_FLAG_TEXTURE_MODE_2;
    }
    ModelApplyMaterials(m);
    return 1;
}

GrColor ModelCollisionColor(uint32_t flags) {
    uint32_t rgb;
    if (flags & 0x1)
        rgb = 0x00ff00;
    else if (flags & 0x2)
        rgb = 0x0000ff;
    else if (flags == 12)
        rgb = 207u << 16 | 96u << 8 | 96u;
    else if (flags & 0x4)
        rgb = 0xffff00;
    else if (flags & 0x8)
        rgb = 0x00ffff;
    else
        rgb = 0;
    return GrColor((flags ? 96u : 255u) << 24 | rgb);
}

namespace ModelTexModeDetail {

// The geometry's meshes in one material, then (with collision) its collision layers in the plain
// white material coloured by their flags. The layers carry no flags of their own here.
HGrModel GeometryView(CModel* m, bool meshes, bool collision) {
    TArray<HGrGeoset> sets;
    TArray<HGrMaterial> mtls;
    TArray<GrColor> colors;
    if (meshes) {
        ModelMakeDrawGeosets(m->m_geom);
        for (HGrGeoset set : m->m_geom->m_drawGeosets) {
            sets.Add(set);
            mtls.Add(ModelBuiltinMaterial(MODEL_MTL_TBLUE));
            colors.Add(GrColor(0xffffffff));
        }
    }
    if (collision)
        for (HGrGeoset layer : m->m_geom->m_collision) {
            sets.Add(layer);
            mtls.Add(ModelBuiltinMaterial(MODEL_MTL_PLAIN_WHITE));
            colors.Add(ModelCollisionColor(0));
        }
    if (!sets.Count())
        return nullptr;
    return GrModelCreate(sets.Count(), sets.Ptr(), mtls.Ptr(), nullptr, colors.Ptr());
}

}  // namespace ModelTexModeDetail

void ModelSetEffectModel(HModel model, uint32_t type) {
    ModelMakeEffectModel(ModelFromHandle(model), type);
}

void ModelMakeEffectModel(CModel* m, uint32_t type) {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(m->m_grEffectModel));
    m->m_grEffectModel = nullptr;
    m->m_flags &= ~0x400u;
    m->m_effectModelType = type;
    if (!type || !(m->m_flags & MODEL_FLAG_LOADED))
        return;
    HGrModel effect = nullptr;
    if (!ModelBuiltinMaterial(MODEL_MTL_WHITE))
        ModelTexInitialize();
    switch (type) {
        case 1:
        case 2:
        case 3:
            effect = ModelTexModeDetail::GeometryView(m, type != 3, type != 2);
            break;
        case 5:
        case 6: {
            TArray<HGrGeoset> sets;
            TArray<HGrMaterial> mtls;
            for (uint32_t i = 0; i < m->m_geom->m_geosets.Count(); ++i) {
                sets.Add(m->m_geom->m_drawGeosets[i]);
                mtls.Add(m->m_iOpaqueMtls->mtls[m->m_geom->m_geosets[i].material]);
            }
            if (sets.Count()) {
                effect = GrModelCreate(sets.Count(), sets.Ptr(), mtls.Ptr(), nullptr, nullptr);
                m->m_flags |= 0x400;
            }
            break;
        }
        case 7:
        case 8: {
            const float* c = m->m_skel->m_cylinders[type - 7];
            effect = GrModelCreateCylinder(Vec3{0, 0, 0}, c[0], GrRange{-c[1], -c[2]}, 30,
                                           ModelBuiltinMaterial(MODEL_MTL_WHITE));
            if (!effect)
                AssertFailed("m_grEffectModel", __FILE__, __LINE__);
            GrModelSetColor(effect, GrColor(0x80808080));
            break;
        }
        default:
            // Path views need path data, the marker column a marker word and the radius view
            // radius records, which no file field holds: they show nothing.
            break;
    }
    m->m_grEffectModel = effect;
    if (effect) {
        GrModelSetTag(effect, ExtractArchiveFileId(m->m_geom->m_name) | 0xd0000000u);
        m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
    }
}
