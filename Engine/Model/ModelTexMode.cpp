#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Model/ModelCollision.h"
#include "Engine/Model/ModelInt.h"
#include "Engine/Model/ModelTex.h"

#include <cmath>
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
        // The meshes and the link points' emitter clouds.
        const uint32_t tinted = m->m_geom->m_geosets.Count() + m->m_clouds.Count();
        for (uint32_t i = 0; i < tinted && i < m->m_submodelCount; ++i)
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

// Position-only triangles, each drawn from both sides (the views are seen from anywhere).
struct Mesh {
    TArray<float> positions;
    TArray<uint16_t> indices;

    void Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
        if (positions.Count() / 3 + 4 > 0xFFFF)
            return;
        const uint16_t first = uint16_t(positions.Count() / 3);
        for (const Vec3& v : {a, b, c, d}) {
            positions.Add(v.x);
            positions.Add(v.y);
            positions.Add(v.z);
        }
        for (uint16_t k : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2})
            indices.Add(uint16_t(first + k));
    }
    HGrGeoset Make() {
        if (!indices.Count())
            return nullptr;
        return GrGeosetCreate(positions.Count() / 3, GR_FVF_POSITION, positions.Ptr(), indices.Count(),
                              indices.Ptr(), 0);
    }
};

// The path points of the collision data's outline records: a flags byte (0x1 a point of its own,
// MODEL_FLAG_COLLISION_END the last point of a path), a portal byte (nonzero: the edge from the
// point is a portal) and the position. Points that are not finite are left out.
struct PathPoint {
    Vec3 at;
    uint8_t flags;
    uint8_t portal;
};

constexpr uint8_t MODEL_FLAG_COLLISION_END = 0x2;

void ReadPathPoints(CModelGeometry* g, TArray<PathPoint>* out) {
    HFile file = ModelLoadCollision(g->m_name, nullptr);
    if (!file)
        return;
    TArray<ModelCollisionRecord> records;
    ModelCollisionReadInfo(file, nullptr, nullptr, &records, nullptr);
    HandleClose(reinterpret_cast<HandleRec*>(file));
    for (const ModelCollisionRecord& r : records) {
        PathPoint p;
        memcpy(&p.at, r.bytes + 4, 12);
        if (!std::isfinite(p.at.x) || !std::isfinite(p.at.y) || !std::isfinite(p.at.z))
            continue;
        p.flags = r.bytes[1];
        p.portal = r.bytes[2];
        out->Add(p);
    }
}

// The path views: walls (quads of half-width 5 along each path's edges), portals (half-width 10)
// and points (squares of 40 units around the points flagged 0x1). Flat views lie at height 0.
enum PathPart { PATH_WALLS, PATH_PORTALS, PATH_POINTS, PATH_PARTS };

void BuildPathMeshes(const TArray<PathPoint>& points, bool flat, Mesh (*parts)[PATH_PARTS]) {
    auto place = [flat](Vec3 v) {
        if (flat)
            v.z = 0;
        return v;
    };
    for (uint32_t i = 0; i < points.Count(); ++i) {
        const PathPoint& p = points[i];
        const Vec3 a = place(p.at);
        if (p.flags & 0x1)
            (*parts)[PATH_POINTS].Quad(Vec3{a.x - 20, a.y - 20, a.z}, Vec3{a.x + 20, a.y - 20, a.z},
                                       Vec3{a.x + 20, a.y + 20, a.z}, Vec3{a.x - 20, a.y + 20, a.z});
        if ((p.flags & MODEL_FLAG_COLLISION_END) || i + 1 == points.Count())
            continue;
        const Vec3 b = place(points[i + 1].at);
        const float dx = b.x - a.x, dy = b.y - a.y, length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 0))
            continue;
        const float w = p.portal ? 10.0f : 5.0f, nx = -dy / length * w, ny = dx / length * w;
        (*parts)[p.portal ? PATH_PORTALS : PATH_WALLS].Quad(
            Vec3{a.x + nx, a.y + ny, a.z}, Vec3{a.x - nx, a.y - ny, a.z}, Vec3{b.x - nx, b.y - ny, b.z},
            Vec3{b.x + nx, b.y + ny, b.z});
    }
}

// Draw lists: the geoset handles are the list's own (closed with it).
struct View {
    TArray<HGrGeoset> sets;
    TArray<HGrMaterial> mtls;
    TArray<GrColor> colors;

    ~View() {
        for (HGrGeoset set : sets)
            HandleClose(reinterpret_cast<HandleRec*>(set));
    }
    void Add(HGrGeoset set, uint32_t material, GrColor color, bool shared) {
        if (!set)
            return;
        if (shared)
            set = reinterpret_cast<HGrGeoset>(HandleDuplicate(reinterpret_cast<HandleRec*>(set)));
        sets.Add(set);
        mtls.Add(ModelBuiltinMaterial(material));
        colors.Add(color);
    }
    HGrModel Make() {
        return sets.Count() ? GrModelCreate(sets.Count(), sets.Ptr(), mtls.Ptr(), nullptr, colors.Ptr())
                            : nullptr;
    }
};

// Types 1-4: the geometry's meshes in translucent blue, its paths (red walls and points, green
// portals; flat: red walls, green portals, white points) and its collision layers in the plain
// white material. The collision layers carry no flags of their own here.
HGrModel GeometryView(CModel* m, bool meshes, bool paths, bool flatPaths, bool collision) {
    View view;
    if (meshes) {
        ModelMakeDrawGeosets(m->m_geom);
        for (HGrGeoset set : m->m_geom->m_drawGeosets)
            view.Add(set, MODEL_MTL_TBLUE, GrColor(0xffffffff), true);
    }
    if (paths || flatPaths) {
        TArray<PathPoint> points;
        ReadPathPoints(m->m_geom, &points);
        Mesh parts[PATH_PARTS];
        BuildPathMeshes(points, flatPaths, &parts);
        if (flatPaths) {
            view.Add(parts[PATH_WALLS].Make(), MODEL_MTL_RED, GrColor(0xffffffff), false);
            view.Add(parts[PATH_PORTALS].Make(), MODEL_MTL_GREEN, GrColor(0xffffffff), false);
            view.Add(parts[PATH_POINTS].Make(), MODEL_MTL_WHITE, GrColor(0xffffffff), false);
        } else {
            // The points join the walls: two path geosets.
            Mesh& red = parts[PATH_WALLS];
            const uint16_t base = uint16_t(red.positions.Count() / 3);
            if (base + parts[PATH_POINTS].positions.Count() / 3 <= 0xFFFF) {
                red.positions.Append(parts[PATH_POINTS].positions.Ptr(),
                                     parts[PATH_POINTS].positions.Count());
                for (uint16_t i : parts[PATH_POINTS].indices)
                    red.indices.Add(uint16_t(base + i));
            }
            view.Add(red.Make(), MODEL_MTL_TRED, GrColor(0xffffffff), false);
            view.Add(parts[PATH_PORTALS].Make(), MODEL_MTL_TGREEN, GrColor(0xffffffff), false);
        }
    }
    if (collision)
        for (HGrGeoset layer : m->m_geom->m_collision)
            view.Add(layer, MODEL_MTL_PLAIN_WHITE, ModelCollisionColor(0), true);
    return view.Make();
}

// The colour of a vertex by the number of transforms its group blends.
GrColor GroupCountColor(uint32_t count) {
    switch (count) {
        case 2:
            return GrColor(0xffff0000);
        case 3:
            return GrColor(0xff00ff00);
        case 4:
            return GrColor(0xff0000ff);
        default:
            return GrColor(0xffffffff);
    }
}

// A copy of a grouped mesh whose vertices carry the colour of their group's transform count.
HGrGeoset GroupColoredCopy(const ModelGeoset& s) {
    const uint32_t fvf = s.grFvf | GR_FVF_DIFFUSE, size = GrFvfGetVertexSize(fvf);
    const uint32_t colorAt = GrFvfGetVertexSize(s.grFvf & (GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL));
    const uint32_t groupAt = (s.grFvf & GR_FVF_POSITION) ? 12 : 0;
    TArray<uint8_t> vertices;
    vertices.SetCount(s.vertexCount * size);
    GrFvfConvert(vertices.Ptr(), fvf, s.vertices.Ptr(), s.grFvf, s.vertexCount, nullptr);
    for (uint32_t v = 0; v < s.vertexCount; ++v) {
        uint8_t* vertex = vertices.Ptr() + size_t(v) * size;
        uint32_t group;
        memcpy(&group, vertex + groupAt, 4);
        // A group past the list counts for the last one, as the geoset draws it.
        const uint32_t groups = s.groupSizes.Count();
        const uint32_t count = groups ? s.groupSizes[group < groups ? group : groups - 1] : 1;
        const GrColor color = GroupCountColor(count);
        memcpy(vertex + colorAt, &color, 4);
    }
    TArray<uint16_t> indices;
    indices.Append(s.indices[0].Ptr(), s.indices[0].Count());
    return GrGeosetCreateGroups(s.vertexCount, fvf, vertices.Ptr(), s.indexCount[0], indices.Ptr(),
                                s.groupSizes.Count(), s.groupSizes.Ptr(), s.transforms.Count(),
                                s.transforms.Ptr(), 0);
}

// Types 5 and 6: the instance's own meshes with its opaque materials; type 6 draws the grouped
// meshes as coloured copies in the fallback material.
HGrModel OwnView(CModel* m, bool groupColors) {
    CModelGeometry* g = m->m_geom;
    ModelMakeDrawGeosets(g);
    View view;
    for (uint32_t i = 0; i < g->m_geosets.Count(); ++i) {
        const ModelGeoset& s = g->m_geosets[i];
        if (groupColors && (s.grFvf & GR_FVF_GROUP) && s.vertexCount) {
            if (HGrGeoset copy = GroupColoredCopy(s)) {
                view.Add(copy, MODEL_MTL_FALLBACK, GrColor(0xffffffff), false);
                continue;
            }
        }
        view.sets.Add(
            reinterpret_cast<HGrGeoset>(HandleDuplicate(reinterpret_cast<HandleRec*>(g->m_drawGeosets[i]))));
        view.mtls.Add(m->m_iOpaqueMtls->mtls[s.material]);
        view.colors.Add(GrColor(0xffffffff));
    }
    return view.Make();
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
        case 4:
            effect =
                ModelTexModeDetail::GeometryView(m, type <= 2, type <= 2, type == 4, type == 1 || type == 3);
            break;
        case 5:
        case 6:
            effect = ModelTexModeDetail::OwnView(m, type == 6);
            if (effect)
                m->m_flags |= 0x400;
            break;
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
            // The marker column needs a marker word and the radius view radius records, which no
            // file field holds: they show nothing.
            break;
    }
    m->m_grEffectModel = effect;
    if (effect) {
        GrModelSetTag(effect, ExtractArchiveFileId(m->m_geom->m_name) | 0xd0000000u);
        m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
    }
}
