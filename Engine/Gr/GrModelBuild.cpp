// Ready-made geometry (boxes, discs, cylinders, screen quads) and single-colour textures and
// materials.
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace GrModelBuildDetail {

// Builds vertex and index arrays in local memory for simple shapes and passes them through Make to
// GrGeosetCreate; the functions that return a model then go through ModelOf, which also closes the
// intermediate geoset handle. Solid colours take a second path: ColorBlock turns a colour into one
// compressed 4x4 block and picks its format, and the texture and cube functions repeat that block
// over three levels. The material functions wrap such a texture and close their own handle to it.
// Nothing is cached, so each call creates new objects that the caller owns.
constexpr float TWO_PI = 6.2831855f;
constexpr float PI = 3.1415927f;

// Position, normal and one texture coordinate pair, in that order. Make hands these bytes over
// under GR_BUILDER_FVF, so a change of field order or size has to go together with a change of
// that format.
struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(Vertex) == 32, "the builders' vertices are 32 bytes");

Vertex V(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    return Vertex{x, y, z, nx, ny, nz, u, v};
}

// Indices are 16 bits wide, so a builder must keep its vertex count within what uint16_t can
// address.
HGrGeoset Make(TArray<Vertex>& vertices, TArray<uint16_t>& indices) {
    return GrGeosetCreate(vertices.Count(), GR_BUILDER_FVF, vertices.Ptr(), indices.Count(), indices.Ptr(),
                          0);
}

// Takes over the geoset handle: it is closed here once the model exists, so the caller must not
// use or close it afterwards. The material handle is left open and stays the caller's.
HGrModel ModelOf(HGrGeoset geoset, HGrMaterial material) {
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(reinterpret_cast<HandleRec*>(geoset));
    return model;
}

// Fewer than three segments enclose no area, and the builders divide a full turn by this count.
void CheckRings(uint32_t segments) {
    if (!(segments >= 3))
        AssertFailed("rings >= 3", __FILE__, __LINE__);
}

// Expands a 5- or 6-bit channel to 8 bits by repeating its top bits at the bottom, so that zero
// stays 0 and the maximum reaches 255. For example, 5-bit 16 becomes 128 | 4 = 132, and 6-bit 63
// becomes 252 | 3 = 255.
uint32_t Widen(uint32_t value, uint32_t bits) {
    return bits == 5 ? (value << 3) | (value >> 2) : (value << 2) | (value >> 4);
}

// The summed channel error of a colour block's 16 texels against the colour, decoded the common
// way (thirds rounded down; three-colour mode in DXT1 when the first word is not above the second).
uint32_t ColorBlockError(const uint8_t block[8], GrColor color, bool dxt1) {
    // The first four bytes are two 565 endpoint words and the last four hold sixteen 2-bit
    // indices, with texel 0 in the lowest bits.
    uint16_t word[2];
    std::memcpy(word, block, 4);
    uint32_t indices;
    std::memcpy(&indices, block + 4, 4);
    static const uint32_t s_bits[3] = {5, 6, 5};
    static const uint32_t s_shift[3] = {11, 5, 0};
    uint32_t error = 0;
    for (uint32_t texel = 0; texel < 16; ++texel) {
        const uint32_t index = (indices >> (2 * texel)) & 3;
        for (uint32_t ch = 0; ch < 3; ++ch) {
            const uint32_t mask = (1u << s_bits[ch]) - 1;
            const uint32_t a = Widen((word[0] >> s_shift[ch]) & mask, s_bits[ch]);
            const uint32_t b = Widen((word[1] >> s_shift[ch]) & mask, s_bits[ch]);
            uint32_t value;
            // Only DXT1 switches mode by the order of its words. The colour half of a DXT5 block
            // decodes as four colours whatever the order, which is why the caller has to say which
            // format it is measuring.
            if (dxt1 && word[0] <= word[1])
                value = index == 0 ? a : index == 1 ? b : index == 2 ? (a + b) / 2 : 0;
            else
                value = index == 0 ? a : index == 1 ? b : index == 2 ? (2 * a + b) / 3 : (a + 2 * b) / 3;
            // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so the shift runs
            // 16, 8, 0 as ch goes up.
            const int32_t target = int32_t((color >> (16 - 8 * ch)) & 0xFF);
            error += uint32_t(std::abs(int32_t(value) - target));
        }
    }
    return error;
}

// Every texel at the one-third point of a pair of endpoints chosen per channel: reaches colours
// that no 565 value holds. False when the pair collapses to one word.
bool ThirdPointBlock(uint8_t out[8], GrColor color) {
    static const uint32_t s_bits[3] = {5, 6, 5};
    uint32_t e[2] = {0, 0};
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const int32_t target = int32_t((color >> (16 - 8 * ch)) & 0xFF);
        const uint32_t count = 1u << s_bits[ch];
        uint32_t best0 = 0, best1 = 0;
        int32_t bestError = 1 << 30;
        // Tries every endpoint pair of the channel, 1024 for 5 bits and 4096 for 6. For a target
        // of 128 in 5 bits, the nearest single values are 123 and 132, but endpoints 10 and 27
        // widen to 82 and 222, and (2 * 82 + 222) / 3 is exactly 128.
        for (uint32_t a = 0; a < count; ++a) {
            for (uint32_t b = 0; b < count; ++b) {
                const int32_t value = int32_t((2 * Widen(a, s_bits[ch]) + Widen(b, s_bits[ch])) / 3);
                const int32_t error = std::abs(value - target);
                // The strict comparison keeps the first of several equally good pairs, so the
                // result is the same for the same colour each time.
                if (error < bestError) {
                    bestError = error;
                    best0 = a;
                    best1 = b;
                }
            }
        }
        const uint32_t shift = ch == 0 ? 11 : ch == 1 ? 5 : 0;
        e[0] |= best0 << shift;
        e[1] |= best1 << shift;
    }
    // Equal words would put a DXT1 block into three-colour mode, where index 2 is no longer a
    // third point. Nothing is lost either, since the third point between two equal endpoints is
    // the endpoint itself.
    if (e[0] == e[1])
        return false;
    // Four-colour mode wants the larger word first; swapped, the texels take the other third.
    const bool swap = e[0] < e[1];
    // e[0] is the endpoint that must weigh two thirds. As the first word it gets that weight from
    // index 2, repeated over all texels as 0xAAAAAAAA; as the second word it gets it from index 3,
    // which is 0xFFFFFFFF.
    const uint16_t words[2] = {uint16_t(swap ? e[1] : e[0]), uint16_t(swap ? e[0] : e[1])};
    const uint32_t indices = swap ? 0xFFFFFFFFu : 0xAAAAAAAAu;
    std::memcpy(out, words, 4);
    std::memcpy(out + 4, &indices, 4);
    return true;
}

// The image library's block of the colour, or the one-third block where that is nearer.
void SolidColorBlock(uint8_t out[8], GrColor color, bool dxt1) {
    // The library's block is written first and is overwritten only by a strictly smaller error, so
    // a tie or a failed third-point attempt leaves it in place.
    ImgDxtSolidColorBlock(out, color, false);
    uint8_t third[8];
    if (ThirdPointBlock(third, color) &&
        ColorBlockError(third, color, dxt1) < ColorBlockError(out, color, dxt1))
        std::memcpy(out, third, 8);
}

// Three level pointers to one block: every level shows the same texels.
uint32_t ColorBlock(uint8_t block[16], const GrColor& color) {
    // The return value tells how much of block is filled: 8 bytes for DXT1, all 16 for DXT5.
    const uint32_t alpha = color >> 24;
    if (alpha == 0) {
        // All bits set gives two equal words, hence three-colour mode, and index 3 in all texels,
        // which DXT1 decodes as transparent black. The colour's red, green and blue are dropped.
        std::memset(block, 0xFF, 8);
        return GR_FORMAT_DXT1;
    }
    if (alpha == 255) {
        SolidColorBlock(block, color, true);
        return GR_FORMAT_DXT1;
    }
    // A DXT5 block holds its alpha half in the first 8 bytes and its colour half in the last 8.
    // Partial alpha needs this format because DXT1 has just one bit of it.
    ImgDxtSolidAlphaBlock(block, alpha);
    SolidColorBlock(block + 8, color, false);
    return GR_FORMAT_DXT5;
}

}  // namespace GrModelBuildDetail

// Makes 26 vertices: five for each z cap (a centre and four corners) and four for each of the four
// sides. Corners are repeated per face so that each face keeps its own flat normal. Equal minimum
// and maximum pass the checks and give a flat box, while a NaN coordinate fails them, because the
// comparisons are written negated.
HGrGeoset GrGeosetCreateBox(const Vec3& minPoint, const Vec3& maxPoint) {
    using GrModelBuildDetail::V;
    if (!(maxPoint.x >= minPoint.x))
        AssertFailed("maxPoint.x >= minPoint.x", __FILE__, __LINE__);
    if (!(maxPoint.y >= minPoint.y))
        AssertFailed("maxPoint.y >= minPoint.y", __FILE__, __LINE__);
    if (!(maxPoint.z >= minPoint.z))
        AssertFailed("maxPoint.z >= minPoint.z", __FILE__, __LINE__);
    const float x0 = minPoint.x, y0 = minPoint.y, z0 = minPoint.z;
    const float x1 = maxPoint.x, y1 = maxPoint.y, z1 = maxPoint.z;
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    TArray<GrModelBuildDetail::Vertex> v;
    // The texture wraps around the box: u grows by 0.25 per corner, from (x0, y0) at 0 to the same
    // corner again at 1 on the last side. v is 0.25 at z0 and 0.75 at z1, with the cap centres at
    // 0 and 1.
    v.Add(V(cx, cy, z0, 0, 0, -1, 0, 0));
    v.Add(V(x0, y0, z0, 0, 0, -1, 0, 0.25f));
    v.Add(V(x1, y0, z0, 0, 0, -1, 0.25f, 0.25f));
    v.Add(V(x1, y1, z0, 0, 0, -1, 0.5f, 0.25f));
    v.Add(V(x0, y1, z0, 0, 0, -1, 0.75f, 0.25f));
    v.Add(V(cx, cy, z1, 0, 0, 1, 0, 1));
    v.Add(V(x0, y0, z1, 0, 0, 1, 0, 0.75f));
    v.Add(V(x1, y0, z1, 0, 0, 1, 0.25f, 0.75f));
    v.Add(V(x1, y1, z1, 0, 0, 1, 0.5f, 0.75f));
    v.Add(V(x0, y1, z1, 0, 0, 1, 0.75f, 0.75f));
    v.Add(V(x0, y0, z0, 0, -1, 0, 0, 0.25f));
    v.Add(V(x1, y0, z0, 0, -1, 0, 0.25f, 0.25f));
    v.Add(V(x0, y0, z1, 0, -1, 0, 0, 0.75f));
    v.Add(V(x1, y0, z1, 0, -1, 0, 0.25f, 0.75f));
    v.Add(V(x1, y0, z0, 1, 0, 0, 0.25f, 0.25f));
    v.Add(V(x1, y1, z0, 1, 0, 0, 0.5f, 0.25f));
    v.Add(V(x1, y0, z1, 1, 0, 0, 0.25f, 0.75f));
    v.Add(V(x1, y1, z1, 1, 0, 0, 0.5f, 0.75f));
    v.Add(V(x1, y1, z0, 0, 1, 0, 0.5f, 0.25f));
    v.Add(V(x0, y1, z0, 0, 1, 0, 0.75f, 0.25f));
    v.Add(V(x1, y1, z1, 0, 1, 0, 0.5f, 0.75f));
    v.Add(V(x0, y1, z1, 0, 1, 0, 0.75f, 0.75f));
    v.Add(V(x0, y1, z0, -1, 0, 0, 0.75f, 0.25f));
    v.Add(V(x0, y0, z0, -1, 0, 0, 1, 0.25f));
    v.Add(V(x0, y1, z1, -1, 0, 0, 0.75f, 0.75f));
    v.Add(V(x0, y0, z1, -1, 0, 0, 1, 0.75f));
    // Each cap is a fan of four triangles around its centre, vertex 0 or 5. The two run in
    // opposite directions so that both wind counter-clockwise seen from outside.
    static const uint16_t s_caps[24] = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4,
                                        5, 6, 7, 5, 7, 8, 5, 8, 9, 5, 9, 6};
    TArray<uint16_t> indices;
    indices.Append(s_caps, 24);
    // The sides start at vertices 10, 14, 18 and 22. Each was added as two z0 corners followed by
    // the two z1 corners above them, which lets one index pattern serve all four.
    for (uint16_t s = 10; s <= 22; s = uint16_t(s + 4)) {
        const uint16_t side[6] = {
            s, uint16_t(s + 1), uint16_t(s + 2), uint16_t(s + 2), uint16_t(s + 1), uint16_t(s + 3)};
        indices.Append(side, 6);
    }
    return GrModelBuildDetail::Make(v, indices);
}

HGrGeoset GrGeosetCreateCylinder(const Vec3& centre, float radius, const GrRange& zRange, uint32_t segments) {
    using GrModelBuildDetail::V;
    GrModelBuildDetail::CheckRings(segments);
    const uint32_t n = segments;
    const float z0 = zRange.min, z1 = zRange.max;
    const float h = std::fabs(z1 - z0);
    // The rim's elevation seen from the centre, as a fraction of half a turn, so v follows
    // latitude with the cap centres at 1 and 0. With height 2 and radius 1 the angle is 45
    // degrees, b is 0.25, and the rims get v 0.75 and 0.25.
    const float b = std::atan2(h * 0.5f, radius) / GrModelBuildDetail::PI;
    const float vTop = b + 0.5f;
    const float vBottom = 0.5f - b;
    TArray<float> angle;
    angle.SetCount(n + 1);
    angle[0] = 0.0f;
    const float step = GrModelBuildDetail::TWO_PI / float(n);
    for (uint32_t i = 0; i < n; ++i)
        angle[i + 1] = angle[i] + step;
    angle[n] = 0.0f;  // the seam closes exactly
    TArray<GrModelBuildDetail::Vertex> v;
    // The layout is top centre 0, top rim 1 to n + 1, bottom centre n + 2, bottom rim n + 3 to 2n
    // + 3, then n + 1 top and bottom pairs for the wall. With n = 3 that is 18 vertices, with the
    // wall starting at 10.
    v.SetCount(4 * n + 6);
    v[0] = V(centre.x, centre.y, z1, 0, 0, 1, 0.5f, 1);
    v[n + 2] = V(centre.x, centre.y, z0, 0, 0, -1, 0.5f, 0);
    for (uint32_t i = 0; i <= n; ++i) {
        const float c = std::cos(angle[i]);
        const float s = std::sin(angle[i]);
        const float x = centre.x + radius * c;
        const float y = centre.y + radius * s;
        // The last rim vertex repeats the first one's position but has u = 1 instead of 0, so the
        // texture does not run backwards across the closing segment.
        const float u = float(i) / float(n);
        v[1 + i] = V(x, y, z1, 0, 0, 1, u, vTop);
        v[n + 3 + i] = V(x, y, z0, 0, 0, -1, u, vBottom);
        v[2 * n + 4 + 2 * i] = V(x, y, z1, c, s, 0, u, vTop);
        v[2 * n + 5 + 2 * i] = V(x, y, z0, c, s, 0, u, vBottom);
    }
    TArray<uint16_t> indices;
    // Three indices per segment for each cap and six for the wall. The loops below write through a
    // raw pointer, so this count must match what they produce.
    indices.SetCount(12 * n);
    uint16_t* out = indices.Ptr();
    for (uint32_t k = 0; k < n; ++k) {
        *out++ = 0;
        *out++ = uint16_t(k + 1);
        *out++ = uint16_t(k + 2);
    }
    for (uint32_t k = 0; k < n; ++k) {
        *out++ = uint16_t(n + 2);
        *out++ = uint16_t(n + 4 + k);
        *out++ = uint16_t(n + 3 + k);
    }
    for (uint32_t k = 0; k < n; ++k) {
        // The top and bottom vertices alternate, so s and s + 1 are one vertical edge and s + 2
        // and s + 3 the next.
        const uint16_t s = uint16_t(2 * n + 4 + 2 * k);
        const uint16_t side[6] = {
            s, uint16_t(s + 1), uint16_t(s + 2), uint16_t(s + 2), uint16_t(s + 1), uint16_t(s + 3)};
        for (uint16_t index : side)
            *out++ = index;
    }
    return GrModelBuildDetail::Make(v, indices);
}

HGrModel GrModelCreateCylinder(const Vec3& centre, float radius, const GrRange& zRange, uint32_t segments,
                               HGrMaterial material) {
    return GrModelBuildDetail::ModelOf(GrGeosetCreateCylinder(centre, radius, zRange, segments), material);
}

HGrModel GrModelCreateDisc(const Vec3& centre, float radius, uint32_t segments, uint32_t textureMode,
                           HGrMaterial material) {
    using GrModelBuildDetail::V;
    GrModelBuildDetail::CheckRings(segments);
    // The looked-up object is not used; this only checks that the handle is a material, before any
    // geometry is made.
    if (!HandleGetObject(reinterpret_cast<const HandleRec*>(material), HandleKey("grmt")))
        AssertFailed("materialPtr", __FILE__, __LINE__);
    const uint32_t n = segments;
    TArray<GrModelBuildDetail::Vertex> v;
    const float centreUv = textureMode == 1 ? 0.5f : 0.0f;
    v.Add(V(centre.x, centre.y, centre.z, 0, 0, -1, centreUv, centreUv));
    const float step = GrModelBuildDetail::TWO_PI / float(n);
    float a = 0.0f;
    for (uint32_t k = 0; k < n; ++k, a += step) {
        const float c = std::cos(a);
        const float s = std::sin(a);
        // Mode 1 maps the disc into the 0 to 1 square with v pointing down, so the point at +y
        // gets v = 0. Other modes give the plain cosine and sine, from -1 to 1 around a centre of
        // 0.
        const float u = textureMode == 1 ? 0.5f * c + 0.5f : c;
        const float tv = textureMode == 1 ? 0.5f - 0.5f * s : s;
        v.Add(V(centre.x + radius * c, centre.y + radius * s, centre.z, 0, 0, -1, u, tv));
    }
    TArray<uint16_t> indices;
    for (uint32_t k = 0; k < n; ++k) {
        // The modulo joins the last segment to rim vertex 1. No duplicate seam vertex is needed,
        // as the texture lies flat over the disc. The next vertex comes before the current one to
        // match the -z normal.
        const uint16_t tri[3] = {0, uint16_t((k + 1) % n + 1), uint16_t(k + 1)};
        indices.Append(tri, 3);
    }
    return GrModelBuildDetail::ModelOf(GrModelBuildDetail::Make(v, indices), material);
}

HGrModel GrModelCreateRings(uint32_t shape, float radius, float extent, uint32_t rings,
                            HGrMaterial material) {
    using GrModelBuildDetail::V;
    GrModelBuildDetail::CheckRings(rings);
    if (shape != GR_RINGS_ELLIPSOID)
        AssertFailed("shape == GR_RINGS_ELLIPSOID", __FILE__, __LINE__);
    // The grid has (rings + 1) squared vertices; at the limit of 254 rings that is 255 * 255 =
    // 65025.
    if (!(rings < 255))
        AssertFailed("rings < 255", __FILE__, __LINE__);  // 16-bit indices
    const uint32_t n = rings;
    TArray<GrModelBuildDetail::Vertex> v;
    v.SetCount((n + 1) * (n + 1));
    for (uint32_t ring = 0; ring <= n; ++ring) {
        const float polar = GrModelBuildDetail::PI * float(ring) / float(n);
        const float across = std::sin(polar);
        const float up = std::cos(polar);
        for (uint32_t k = 0; k <= n; ++k) {
            // The last column uses angle 0 rather than a rounded full turn, so it meets the first
            // column exactly while still carrying u = 1.
            const float a = k == n ? 0.0f : GrModelBuildDetail::TWO_PI * float(k) / float(n);
            const float c = std::cos(a) * across, s = std::sin(a) * across;
            // Ring 0 lies at z = -extent and the last ring at +extent. The normals are the negated
            // directions, so they face the inside, and the index order below winds the triangles
            // the same way.
            v[ring * (n + 1) + k] = V(radius * c, radius * s, -extent * up, -c, -s, up, float(k) / float(n),
                                      float(ring) / float(n));
        }
    }
    TArray<uint16_t> indices;
    for (uint32_t ring = 0; ring < n; ++ring) {
        for (uint32_t k = 0; k < n; ++k) {
            const uint16_t a = uint16_t(ring * (n + 1) + k), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + n + 1), d = uint16_t(c + 1);
            const uint16_t quad[6] = {a, c, b, b, c, d};
            indices.Append(quad, 6);
        }
    }
    return GrModelBuildDetail::ModelOf(GrModelBuildDetail::Make(v, indices), material);
}

HGrGeoset GrGeosetCreateRect(const GrRect& rect, float depth, uint32_t textureMode) {
    using GrModelBuildDetail::V;
    const bool unit = textureMode == 1;
    TArray<GrModelBuildDetail::Vertex> v;
    // Mode 1 spans 0 to 1 with v = 1 at y0 and 0 at y1; other modes span -1 to 1 with v growing
    // along y.
    v.Add(V(rect.x0, rect.y0, depth, 0, 0, -1, unit ? 0.0f : -1.0f, unit ? 1.0f : -1.0f));
    v.Add(V(rect.x0, rect.y1, depth, 0, 0, -1, unit ? 0.0f : -1.0f, unit ? 0.0f : 1.0f));
    v.Add(V(rect.x1, rect.y0, depth, 0, 0, -1, 1.0f, unit ? 1.0f : -1.0f));
    v.Add(V(rect.x1, rect.y1, depth, 0, 0, -1, 1.0f, unit ? 0.0f : 1.0f));
    static const uint16_t s_quad[6] = {0, 1, 2, 2, 1, 3};
    TArray<uint16_t> indices;
    indices.Append(s_quad, 6);
    return GrModelBuildDetail::Make(v, indices);
}

HGrModel GrModelCreateRect(const GrRect& rect, float depth, uint32_t textureMode, HGrMaterial material) {
    return GrModelBuildDetail::ModelOf(GrGeosetCreateRect(rect, depth, textureMode), material);
}

HGrTexture GrTextureCreateColor(const GrColor& color) {
    return GrTextureCreateColorEx(color, 0);
}

HGrTexture GrTextureCreateColorEx(const GrColor& color, uint32_t textureFlags) {
    uint8_t block[16];
    const uint32_t format = GrModelBuildDetail::ColorBlock(block, color);
    // The levels are 4x4, 2x2 and 1x1 texels, and block compression stores each of them as one
    // whole block.
    uint8_t* levels[3] = {block, block, block};
    // The level table aliases one block, so it is always copied.
    return GrTextureCreate(levels, format, Coord2u{4, 4}, 3, textureFlags & ~GR_TEXTURE_TRANSFER_OWNERSHIP);
}

HGrTextureCube GrTextureCubeCreateColor(const GrColor& color, uint32_t textureFlags) {
    uint8_t block[16];
    const uint32_t format = GrModelBuildDetail::ColorBlock(block, color);
    // The cube takes this image over, so every face level gets its own copy of the block.
    uint8_t*** faces = ImgMemAllocCube(format, Coord2u{4, 4}, 3);
    // Has to follow the format: with DXT1 only the first 8 bytes of block were written, and a
    // level is just that long.
    const uint32_t blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < 3; ++level)
            std::memcpy(faces[face][level], block, blockBytes);
    return GrTextureCubeCreate(faces, format, Coord2u{4, 4}, 3, textureFlags | GR_TEXTURE_TRANSFER_OWNERSHIP);
}

HGrMaterial GrMaterialCreateColor(const GrColor& color) {
    return GrMaterialCreateColorEx(color, 0, 0);
}

HGrMaterial GrMaterialCreateColorEx(const GrColor& color, uint32_t materialFlags, uint32_t textureFlags) {
    HGrTexture texture = GrTextureCreateColorEx(color, textureFlags);
    // Alpha 254 and below takes op 7, including alpha 0, whose texture is DXT1 like that of an
    // opaque colour.
    const uint32_t op = (color >> 24) == 255 ? 0u : 7u;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, materialFlags, 0);
    // Closed only after the material has been created from it, so the caller has just the material
    // to close.
    HandleClose(reinterpret_cast<HandleRec*>(texture));
    return material;
}
