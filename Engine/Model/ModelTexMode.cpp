#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Model/ModelCollision.h"
#include "Engine/Model/ModelInt.h"
#include "Engine/Model/ModelTex.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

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
    // A convex polygon as a fan.
    void Polygon(const TArray<Vec3>& corners) {
        const uint32_t n = corners.Count();
        if (n < 3 || positions.Count() / 3 + n > 0xFFFF)
            return;
        const uint16_t first = uint16_t(positions.Count() / 3);
        for (const Vec3& v : corners) {
            positions.Add(v.x);
            positions.Add(v.y);
            positions.Add(v.z);
        }
        for (uint32_t k = 1; k + 1 < n; ++k)
            for (uint32_t i : {0u, k, k + 1, 0u, k + 1, k})
                indices.Add(uint16_t(first + i));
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

// The convex solids of the collision data (chunk 4011): per solid its flag value and its planes
// {a, b, c, d}, outward normals, a point p inside when a p.x + b p.y + c p.z + d <= 0 for each.
constexpr uint32_t MODEL_SOLID_MAX_PLANES = 64;
// How far a face reaches when the other planes leave it open (a solid that is not closed).
constexpr double MODEL_SOLID_REACH = 100000.0;

struct Solid {
    uint32_t flags;
    TArray<ModelCollisionRecord> planes;
};

void ReadSolids(CModelGeometry* g, TArray<Solid>* out) {
    HFile file = ModelLoadCollision(g->m_name, nullptr);
    if (!file)
        return;
    TArray<uint32_t> flags, counts;
    TArray<ModelCollisionRecord> planes;
    ModelCollisionReadPlanes(file, &flags, &counts, &planes);
    HandleClose(reinterpret_cast<HandleRec*>(file));
    uint32_t next = 0;
    for (uint32_t i = 0; i < flags.Count() && i < counts.Count(); ++i) {
        if (counts[i] > planes.Count() - next)
            break;
        const uint32_t at = out->Add(Solid{flags[i], {}});
        (*out)[at].planes.Append(planes.Ptr() + next, counts[i]);
        next += counts[i];
    }
}

struct Plane {
    double n[3], d;
    double Side(const double p[3]) const { return n[0] * p[0] + n[1] * p[1] + n[2] * p[2] + d; }
};

// The faces of a solid: each plane's square of MODEL_SOLID_REACH cut by every other plane. Planes
// without a finite, non-zero normal, and solids of more than MODEL_SOLID_MAX_PLANES planes (damaged
// data; the cutting grows with the square of the count), give no faces.
void BuildSolidMesh(const Solid& solid, Mesh* mesh) {
    if (solid.planes.Count() > MODEL_SOLID_MAX_PLANES)
        return;
    TArray<Plane> planes;
    for (const ModelCollisionRecord& r : solid.planes) {
        float f[4];
        memcpy(f, r.bytes, 16);
        const double length = std::sqrt(double(f[0]) * f[0] + double(f[1]) * f[1] + double(f[2]) * f[2]);
        if (!std::isfinite(length) || !std::isfinite(f[3]) || !(length > 1e-12))
            continue;
        planes.Add(Plane{{f[0] / length, f[1] / length, f[2] / length}, f[3] / length});
    }
    using Point = std::array<double, 3>;
    for (uint32_t i = 0; i < planes.Count(); ++i) {
        const Plane& p = planes[i];
        // Two directions across the plane and its point nearest the origin.
        const double* n = p.n;
        const double a[3] = {std::fabs(n[0]) < 0.9 ? 1.0 : 0.0, std::fabs(n[0]) < 0.9 ? 0.0 : 1.0, 0.0};
        double u[3] = {n[1] * a[2] - n[2] * a[1], n[2] * a[0] - n[0] * a[2], n[0] * a[1] - n[1] * a[0]};
        const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (double& c : u)
            c /= ul;
        const double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        std::vector<Point> polygon;
        for (const auto& [su, sv] : {std::pair{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}}) {
            Point q;
            for (int k = 0; k < 3; ++k)
                q[size_t(k)] = -p.d * n[k] + MODEL_SOLID_REACH * (su * u[k] + sv * v[k]);
            polygon.push_back(q);
        }
        for (uint32_t j = 0; j < planes.Count() && polygon.size() >= 3; ++j) {
            if (j == i)
                continue;
            std::vector<Point> kept;
            for (size_t k = 0; k < polygon.size(); ++k) {
                const Point& from = polygon[k];
                const Point& to = polygon[(k + 1) % polygon.size()];
                const double sf = planes[j].Side(from.data()), st = planes[j].Side(to.data());
                if (sf <= 0)
                    kept.push_back(from);
                if ((sf <= 0) != (st <= 0)) {
                    const double t = sf / (sf - st);
                    kept.push_back(Point{from[0] + t * (to[0] - from[0]), from[1] + t * (to[1] - from[1]),
                                         from[2] + t * (to[2] - from[2])});
                }
            }
            polygon.swap(kept);
        }
        TArray<Vec3> corners;
        for (const Point& q : polygon)
            corners.Add(Vec3{float(q[0]), float(q[1]), float(q[2])});
        mesh->Polygon(corners);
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
// portals; flat: red walls, green portals, white points) and the collision data's solids in the
// plain white material, each in the colour of its flags.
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
    if (collision) {
        TArray<Solid> solids;
        ReadSolids(m->m_geom, &solids);
        for (const Solid& solid : solids) {
            Mesh mesh;
            BuildSolidMesh(solid, &mesh);
            view.Add(mesh.Make(), MODEL_MTL_PLAIN_WHITE, ModelCollisionColor(solid.flags), false);
        }
    }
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
