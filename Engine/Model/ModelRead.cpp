/*
 * Decodes the binary geometry data of a model, given as one byte buffer, into a CModelGeometry.
 * ModelReadGeometry takes the counts from a fixed header, then hands one Cursor from section
 * reader to section reader; each starts where the last one stopped, and the cursor must end
 * exactly at the end of the buffer. The order is part of the format, and the emitter reader also
 * alters materials that were read before it. Section sizes are checked against the bytes left
 * before data is copied. The first failure returns an ERR_ code and leaves the geometry partly
 * filled.
 */
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrEffect.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Model/ModelFile.h"
#include "Engine/Model/ModelFvf.h"
#include "Engine/Model/ModelReadInt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ModelReadDetail {

using ModelReadShared::Float;
using ModelReadShared::Word;

using ModelReadShared::Cursor;
using ModelReadShared::SecondsToUnits;

// Seconds to model units; false for a value that does not fit the signed 32-bit range.

// Converts count float seconds at data in place.
bool ConvertTimes(uint8_t* data, uint32_t count) {
    // Values go through memcpy because the data may sit at any alignment. When one value does not
    // fit, those before it are already converted, so a false result means the block is a mix and
    // must not be used.
    for (uint32_t i = 0; i < count; ++i) {
        float seconds;
        memcpy(&seconds, data + size_t(i) * 4, 4);
        int32_t units;
        if (!SecondsToUnits(seconds, &units))
            return false;
        memcpy(data + size_t(i) * 4, &units, 4);
    }
    return true;
}

// Spreads one file byte over two flag words. For 0x36, flags becomes 0x20000 | 0x80000 | 0x40000 =
// 0xE0000 and flags2 becomes 0x02 | 0x0C = 0x0E. Bit 0x01 of flags2 never comes from here; the
// material readers add it.
void ConvertMtlFlags(uint8_t o, uint32_t* flags, uint32_t* flags2) {
    uint32_t f = 0;
    if (o & 1)
        f |= 0x80;
    if (o & 2)
        f |= 0x20000;
    if (o & 4)
        f |= 0x80000;
    // Bits 1 and 2 together set a third flag on top of the two they set alone.
    if ((o & 6) == 6)
        f |= 0x40000;
    if (o & 8)
        f |= 0x40;
    *flags = f;
    *flags2 = (o & 2) | ((o & 0x30) >> 2);
}

// Indexed by the file's blend value, 0 to 10; the caller checks the range. Several file values
// share a result: 5, 6 and 7 give 5, while 8 and 9 give 11.
constexpr uint8_t s_blendMap[11] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15};
// Indexed by the file's texture op, 0 to 12; ModelConvertTexOp checks the range.
constexpr uint8_t s_opMap[13] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};

// Shifts file modes 1 to 6 down to 0 to 5 and uses 6 for the rest, the same value the readers
// store when the file has no mode bytes. Bit 0x20 passes through for low values 0 to 6, so 0x23
// gives 0x22 and 0x20 gives 0x26, but a low value of 7 or more gives a bare 6.
uint32_t ConvertMode(uint8_t mode, uint8_t fileByte) {
    const uint32_t low = mode & 0x1F;
    if (low >= 7)
        return 6;
    // Mode 5 counts only when the top bit of the texture's file byte is set.
    if (low == 5 && !(fileByte & 0x80))
        return 6;
    return (low == 0 ? 6 : low - 1) | (mode & 0x20);
}

// Zero means success for the section readers and ModelReadGeometry, so no code may be 0. Collision
// meshes share ERR_GEOSETS with the drawn ones.
constexpr uint32_t ERR_SOURCE = 2, ERR_HEADER = 3, ERR_TRAILING = 4, ERR_VERSION = 6, ERR_SEQUENCES = 8,
                   ERR_LINKS = 9, ERR_MATERIALS = 11, ERR_BONES = 12, ERR_TEXTRANSFORMS = 13,
                   ERR_GEOSETS = 14, ERR_EMITTERS = 15, ERR_CLOTH = 16, ERR_VISTRACKS = 17, ERR_KEYS1 = 18,
                   ERR_CYLINDERS = 19, ERR_LIGHTS = 20, ERR_EVENTS = 23, ERR_SOUNDS = 25, ERR_CAMERA = 26,
                   ERR_LIGHTNINGS = 27, ERR_VISLISTS = 28, ERR_STREAKS = 29, ERR_KEYS3 = 30, ERR_KEYS5 = 31,
                   ERR_KEYS20 = 32, ERR_RECORDS16 = 33, ERR_PAIRED = 34;

// Lights are fixed rows of 28 bytes. The animations after them vary in length and are stored end
// to end with their 24-byte headers, so finding one means walking the counts of those before it.
uint32_t ReadLights(CModelGeometry* g, Cursor& c, uint32_t lightCount, uint32_t animCount) {
    if (!c.Take(uint64_t(lightCount) * 28, &g->m_lights))
        return ERR_LIGHTS;
    g->m_lightCount = lightCount;
    for (uint32_t i = 0; i < animCount; ++i) {
        if (!c.Has(24))
            return ERR_LIGHTS;
        const uint64_t c1 = c.U32(c.pos + 8), c2 = c.U32(c.pos + 12), c3 = c.U32(c.pos + 16),
                       c4 = c.U32(c.pos + 20);
        // A key of the first track takes 7 bytes, a 4-byte time and 3 more; a key of the other
        // three takes 8. With c1 = 2, c2 = 1 and no others the body is 14 + 8 = 22 bytes and the
        // record 46. The counts are 64-bit so that the sum cannot wrap.
        const uint64_t body = c1 * 7 + (c2 + c3 + c4) * 8;
        if (!c.Has(24 + body))
            return ERR_LIGHTS;
        // The record goes after those already stored, so its start is noted first. The pointer is
        // taken only after the copy, since growing the array may move it.
        const uint32_t start = g->m_lightAnims.Count();
        c.Take(24 + body, &g->m_lightAnims);
        uint8_t* p = g->m_lightAnims.Ptr() + start + 24;
        if (!ConvertTimes(p, uint32_t(c1)))
            return ERR_LIGHTS;
        p += c1 * 7;
        // Within each track all times come first and the values follow, so only the first n words
        // are converted and p then skips the whole track.
        for (uint64_t n : {c2, c3, c4}) {
            if (!ConvertTimes(p, uint32_t(n)))
                return ERR_LIGHTS;
            p += n * 8;
        }
    }
    g->m_lightAnimCount = animCount;
    return 0;
}

// Material rows of 8 bytes come first, then the texture data as columns, not rows. With three
// textures the columns start at 0 (flags), 6 (array), 9 (hash), 21 (op), 24 (file index) and, when
// present, 27 (mode). Reads use absolute offsets and the cursor moves only at the end.
// g->m_texPaths must be filled beforehand, because file indexes are checked against it.
uint32_t ReadLayered(CModelGeometry* g, Cursor& c, uint32_t mtlCount, uint32_t texCount, bool modes) {
    if (mtlCount == 255)
        return ERR_MATERIALS;
    const uint64_t bytes = uint64_t(mtlCount) * 8 + uint64_t(texCount) * (modes ? 10 : 9);
    if (!c.Has(bytes))
        return ERR_MATERIALS;
    const uint64_t base = c.pos;
    uint32_t texStart = 0;
    for (uint32_t i = 0; i < mtlCount; ++i) {
        const uint64_t r = base + uint64_t(i) * 8;
        ModelLayeredMtl m;
        ConvertMtlFlags(c.U8(r), &m.flags, &m.flags2);
        // The top bit of the blend byte is ignored, and values past the table fall back to 0.
        const uint32_t blend = c.U8(r + 1) & 0x7F;
        m.blend = blend <= 10 ? s_blendMap[blend] : 0;
        m.value = c.U32(r + 2);
        m.pixelShader = c.U8(r + 6);
        m.texCount = c.U8(r + 7);
        m.texStart = texStart;
        // Shader 8 names material files, which never stand in this table; 16 layers or more
        // overrun every per-material texture table.
        if (m.pixelShader == 8 || m.texCount >= 16)
            return ERR_MATERIALS;
        texStart += m.texCount;
        g->m_layeredMtls.Add(m);
    }
    // The runs of the materials must cover the texture table exactly. This keeps texStart + i
    // inside the table in the last loop below.
    if (texStart != texCount)
        return ERR_MATERIALS;
    const uint64_t t = base + uint64_t(mtlCount) * 8;
    const uint64_t T = texCount;
    for (uint32_t i = 0; i < texCount; ++i) {
        ModelMtlTexture x;
        x.flags = ModelConvertTexFlags(c.U16(t + uint64_t(i) * 2));
        // Read as signed: 0xFF is -1. Values down to -3 are accepted.
        x.array = int8_t(c.U8(t + T * 2 + i));
        x.transformHash = c.U32(t + T * 3 + uint64_t(i) * 4);
        const uint32_t op = c.U8(t + T * 7 + i);
        x.op = ModelConvertTexOp(op);
        x.fileIndex = c.U8(t + T * 8 + i);
        x.mode = modes ? ConvertMode(c.U8(t + T * 9 + i), uint8_t(x.fileIndex)) : 6;
        if (x.array < -3)
            return ERR_MATERIALS;
        // Only the low 7 bits index the path table; the top bit is the one ConvertMode tests. Flag
        // 0x200000 exempts a texture from the check.
        if ((x.fileIndex & 0x7F) >= g->m_texPaths.count && !(x.flags & 0x200000))
            return ERR_MATERIALS;
        // A texture with a negative array value and without flag 0x800 may not name a transform of
        // its own; it makes the geometry reserve the projection transform instead.
        if (x.array < 0 && !(x.flags & 0x800)) {
            if (x.transformHash)
                return ERR_MATERIALS;
            g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
        }
        g->m_layeredTextures.Add(x);
    }
    // One layer with flag 0x20 or 0x40 is enough to mark the whole material. This waits until the
    // texture table is complete, as materials refer into it.
    for (ModelLayeredMtl& m : g->m_layeredMtls)
        for (uint32_t i = 0; i < m.texCount; ++i)
            if (g->m_layeredTextures[m.texStart + i].flags & 0x60)
                m.flags2 |= 0x01;
    c.pos += bytes;
    return 0;
}

// Unlike ReadLayered, this moves the cursor as it goes. Material rows of 9 bytes come first, then
// texture rows, two columns of constant values, the constant names and two columns of transform
// words. A material's ranges are half open: two materials with 2 and 3 textures get 0 to 2 and 2
// to 5.
uint32_t ReadBinary(CModelGeometry* g, Cursor& c, uint32_t mtlCount, uint32_t texCount, uint32_t constCount,
                    uint32_t transformCount, bool modes) {
    if (!c.Has(uint64_t(mtlCount) * 9))
        return ERR_MATERIALS;
    uint32_t tex = 0, cons = 0, xf = 0;
    for (uint32_t i = 0; i < mtlCount; ++i, c.pos += 9) {
        ModelBinaryMtl m;
        ConvertMtlFlags(c.U8(c.pos), &m.flags, &m.flags2);
        m.flags2 |= 0x01;
        m.amatIndex = c.U8(c.pos + 1);
        m.value = c.U32(c.pos + 2);
        m.texStart = tex;
        // The running total is raised first and then stored, so each end is the next material's
        // start.
        m.texEnd = tex += c.U8(c.pos + 6);
        m.constStart = cons;
        m.constEnd = cons += c.U8(c.pos + 7);
        m.transformStart = xf;
        m.transformEnd = xf += c.U8(c.pos + 8);
        g->m_binaryMtls.Add(m);
    }
    // The sums of the per-material counts must equal the header counts; otherwise a range would
    // reach past its table or leave entries that no material uses.
    if (tex != texCount || cons != constCount || xf != transformCount)
        return ERR_MATERIALS;
    const uint32_t texSize = modes ? 4 : 3;
    if (!c.Has(uint64_t(texCount) * texSize + uint64_t(constCount) * 8))
        return ERR_MATERIALS;
    for (uint32_t i = 0; i < texCount; ++i, c.pos += texSize) {
        ModelBinaryTexture x;
        // Only the low byte of the flag word is used for these textures, so file flags from 0x100
        // up have no effect here.
        x.flags = ModelConvertTexFlags(c.U16(c.pos) & 0xFF);
        x.reference = c.U8(c.pos + 2);
        x.mode = modes ? ConvertMode(c.U8(c.pos + 3), uint8_t(x.reference)) : 6;
        g->m_binaryTextures.Add(x);
    }
    for (uint32_t i = 0; i < constCount; ++i) {
        ModelBinaryConst k;
        k.value0 = c.U32(c.pos + uint64_t(i) * 4);
        k.value1 = c.U32(c.pos + uint64_t(constCount) * 4 + uint64_t(i) * 4);
        g->m_binaryConsts.Add(k);
    }
    c.pos += uint64_t(constCount) * 8;
    // Names vary in length, so they cannot be covered by one size check in advance; the parser
    // gets the end of the data as its limit and moves the cursor name by name. They are matched to
    // the constants by position.
    for (uint32_t i = 0; i < constCount; ++i) {
        const uint8_t* cursor = c.data + c.pos;
        const char* name = RiffParseStringA(&cursor, c.data + c.size);
        if (!name)
            return ERR_MATERIALS;
        c.pos = uint64_t(cursor - c.data);
        g->m_binaryConsts[i].constantId = GrMaterialConstantGetId(name);
    }
    if (!c.Has(uint64_t(transformCount) * 8))
        return ERR_MATERIALS;
    // The file holds all first words and then all second words; they are stored as pairs, so
    // transform i sits at 2 * i and 2 * i + 1. The ranges in the materials count transforms, not
    // words. A second word of zero makes the geometry reserve the identity transform.
    for (uint32_t i = 0; i < transformCount; ++i) {
        const uint32_t second = c.U32(c.pos + uint64_t(transformCount) * 4 + uint64_t(i) * 4);
        g->m_binaryTransforms.Add(c.U32(c.pos + uint64_t(i) * 4));
        g->m_binaryTransforms.Add(second);
        if (!second)
            g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    }
    c.pos += uint64_t(transformCount) * 8;
    return 0;
}

// False for an index past every skeleton: the draw model sizes its transform tables by it.
bool RaiseTransformCount(CModelGeometry* g, int32_t index) {
    // A negative index marks the geometry as using the static transform and still counts as index
    // 0, so the count becomes at least 1. An index of 5 raises it to at least 6; the count is
    // never lowered.
    if (index < 0) {
        g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_STATIC_TRANSFORM;
        index = 0;
    }
    if (uint32_t(index) >= MODEL_MAX_TRANSFORMS)
        return false;
    if (uint32_t(index) + 1 > g->m_transformCount)
        g->m_transformCount = uint32_t(index) + 1;
    return true;
}

// Copies count elements into a typed array. The size is checked before the array is sized, so a
// count larger than the data cannot cause a huge allocation. On failure both the cursor and the
// array stay as they were.
template <class T>
bool TakeWords(Cursor& c, uint32_t count, TArray<T>* out) {
    if (!c.Has(uint64_t(count) * sizeof(T)))
        return false;
    out->SetCount(count);
    if (count)
        memcpy(out->Ptr(), c.data + c.pos, size_t(count) * sizeof(T));
    c.pos += uint64_t(count) * sizeof(T);
    return true;
}

// Reads a 36-byte header and then, in this order, up to three index lists, the vertices, group
// sizes, transforms and seams. mtlTotal counts layered and binary materials together, since they
// share one index space.
uint32_t ReadGeoset(CModelGeometry* g, Cursor& c, uint32_t mtlTotal) {
    if (!c.Has(36))
        return ERR_GEOSETS;
    // The entry is added before anything is checked, so a refused geoset stays in the list. The
    // reference holds because nothing else is added to m_geosets while it is in use.
    ModelGeoset& s = g->m_geosets[g->m_geosets.Add(ModelGeoset())];
    s.material = c.U16(c.pos);
    s.packedFlag = c.U16(c.pos + 2);
    for (uint32_t l = 0; l < 3; ++l)
        s.indexCount[l] = c.U32(c.pos + 4 + 4 * l);
    s.vertexCount = c.U32(c.pos + 16);
    s.modelFvf = c.U32(c.pos + 20);
    const uint32_t groups = c.U32(c.pos + 24);
    const uint32_t transforms = c.U32(c.pos + 28);
    const uint32_t seams = c.U32(c.pos + 32);
    c.pos += 36;
    // Vertices without positions cannot be drawn or tested: the graphics core refuses them.
    if (!s.indexCount[0] || !s.vertexCount || !groups || !transforms || s.material >= mtlTotal ||
        !(s.modelFvf & MODEL_FVF_POSITION))
        return ERR_GEOSETS;
    // The vertex size follows from the converted format and decides how many bytes the vertices
    // take below.
    s.grFvf = ModelFvfToGr(s.modelFvf);
    s.vertexSize = GrFvfGetVertexSize(s.grFvf);
    if (!TakeWords(c, s.indexCount[0], &s.indices[0]))
        return ERR_GEOSETS;
    // A level whose index count equals that of the level before has no list in the file, and its
    // array stays empty. Counts of 300, 300 and 120 mean that only lists 0 and 2 are stored.
    if (s.indexCount[1] != s.indexCount[0] && !TakeWords(c, s.indexCount[1], &s.indices[1]))
        return ERR_GEOSETS;
    if (s.indexCount[2] != s.indexCount[1] && !TakeWords(c, s.indexCount[2], &s.indices[2]))
        return ERR_GEOSETS;
    if (!c.Take(uint64_t(s.vertexCount) * s.vertexSize, &s.vertices) ||
        !TakeWords(c, groups, &s.groupSizes) || !TakeWords(c, transforms, &s.transforms))
        return ERR_GEOSETS;
    if (!c.Has(uint64_t(seams) * 12))
        return ERR_GEOSETS;
    // A seam is three 32-bit words.
    s.seams.SetCount(seams * 3);
    if (seams)
        memcpy(s.seams.Ptr(), c.data + c.pos, size_t(seams) * 12);
    c.pos += uint64_t(seams) * 12;
    // RaiseTransformCount must see the -1 before it is replaced, because the negative value is
    // what sets the static transform flag.
    for (uint32_t& t : s.transforms) {
        // -1 is the default transform; other negative indexes name none.
        if (int32_t(t) < -1 || !RaiseTransformCount(g, int32_t(t)))
            return ERR_GEOSETS;
        if (int32_t(t) == -1)
            t = MODEL_DEFAULT_TRANSFORM;
    }
    return 0;
}

bool Finite(float v) {
    return std::isfinite(v);
}

// A {min, max} pair of floats that the effects take as a range.
bool RangeValid(const uint8_t* p) {
    // Equal bounds pass; NaN and infinity do not.
    float r[2];
    memcpy(r, p, 8);
    return Finite(r[0]) && Finite(r[1]) && r[0] <= r[1];
}

bool FloatsFinite(const uint8_t* p, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        float v;
        memcpy(&v, p + size_t(i) * 4, 4);
        if (!Finite(v))
            return false;
    }
    return true;
}

// Cloth records: each must be as long as its counts say, the records together exactly the section;
// the values the cloth object takes on trust are checked here.
uint32_t ReadCloths(CModelGeometry* g, uint32_t count, uint32_t mtlTotal) {
    // A second cursor walks the copy in m_cloth, so the offsets kept in m_clothOffsets count from
    // the start of that array and stay right if the array moves.
    Cursor c{g->m_cloth.Ptr(), g->m_cloth.Count()};
    for (uint32_t i = 0; i < count; ++i) {
        if (!c.Has(MODEL_CLOTH_HEADER))
            return ERR_CLOTH;
        const uint64_t r = c.pos;
        const uint64_t a0 = c.U32(r), a1 = c.U32(r + 4), material = c.U32(r + 8);
        const uint32_t flags = c.U8(r + 12), rigidness = c.U8(r + 17), texSets = c.U8(r + 19);
        const float mass = c.F32(r + 13);
        const uint64_t v = c.U16(r + 20), fullIndices = c.U32(r + 22), locks = c.U32(r + 26);
        const uint64_t rows = c.U32(r + 30), weights = c.U16(r + 34), s1 = c.U16(r + 36), s2 = c.U16(r + 38);
        const uint64_t x = c.U16(r + 40), coarseIndices = c.U32(r + 42);
        // With soft locking this table has one word per vertex, otherwise one per locked vertex.
        const uint64_t f = (flags & MODEL_CLOTH_SOFT_LOCK) ? v : locks;
        // When x exceeds v this difference wraps; the check below refuses that case before d is
        // used.
        const uint64_t d = (flags & MODEL_CLOTH_NO_COARSE) ? 0 : v - x;
        // Written as !(mass > 0) so that NaN is refused too. Rigidness must be 1 to 31.
        if (x > v || locks > v || material >= mtlTotal || !(mass > 0) || !Finite(mass) || !rigidness ||
            rigidness >= 32 || ((flags & MODEL_CLOTH_SOFT_LOCK) && weights != v - locks))
            return ERR_CLOTH;
        // Example: a0 = 1, a1 = 2, v = 4, one lock without soft locking, one texture set, 6 full
        // and 3 coarse indices, one row, no weights, s1 = 3, s2 = 2, x = 3. That is 16 + 80 + 18 +
        // 36 + 0 + 40 + 18 = 208 bytes after the header. The 64-bit operands keep the sum from
        // wrapping.
        const uint64_t bytes = MODEL_CLOTH_HEADER + 4 * (a0 + a1 + f) + (12 + 8 * uint64_t(texSets)) * v +
                               2 * (fullIndices + coarseIndices) + 36 * rows + 4 * weights + 8 * (s1 + s2) +
                               18 * d;
        if (!c.Has(bytes))
            return ERR_CLOTH;
        // Collider rows: a kind the cloth knows (cylinder, plane, sphere) and finite values.
        const uint64_t colliders =
            r + MODEL_CLOTH_HEADER + 4 * (a0 + a1 + f) + (12 + 8 * uint64_t(texSets)) * v + 2 * fullIndices;
        // The kind is the first word of a 36-byte row, and the seven floats fill bytes 8 to 35.
        for (uint64_t k = 0; k < rows; ++k)
            if (c.U32(colliders + k * 36) > 2 || !FloatsFinite(c.data + colliders + k * 36 + 8, 7))
                return ERR_CLOTH;
        // The transforms the cloth's vertex groups refer to.
        for (uint64_t k = 0; k < a1; ++k)
            if (c.U32(r + MODEL_CLOTH_HEADER + 4 * (a0 + k)) >= MODEL_MAX_TRANSFORMS)
                return ERR_CLOTH;
        g->m_clothOffsets.Add(uint32_t(r));
        c.pos += bytes;
    }
    if (c.pos != c.size)
        return ERR_CLOTH;
    g->m_clothCount = count;
    return 0;
}

// The block holds all 48-byte rows, then the 24-byte sources of all rows, then the 16-byte
// targets. Nothing is bounds-checked here: ModelReadGeometry must have sized the block from the
// same counts at offsets 40 and 44.
bool LightningsValid(const CModelGeometry* g, uint32_t mtlTotal) {
    const uint8_t* rows = g->m_lightnings.Ptr();
    uint64_t sources = 0, targets = 0;
    for (uint32_t i = 0; i < g->m_lightningCount; ++i) {
        const uint8_t* r = rows + size_t(i) * 48;
        // Each bolt effect aims at 32 targets at most.
        if (Word(r, 4) >= mtlTotal || !RangeValid(r + 8) || !FloatsFinite(r + 16, 1) ||
            !FloatsFinite(r + 24, 4) || Word(r, 44) > 32 || !Word(r, 40) || !Word(r, 44))
            return false;
        sources += Word(r, 40);
        targets += Word(r, 44);
    }
    const uint8_t* source = rows + size_t(g->m_lightningCount) * 48;
    for (uint64_t i = 0; i < sources; ++i, source += 24)
        if (!FloatsFinite(source + 8, 1) || !RangeValid(source + 12))
            return false;
    for (uint64_t i = 0; i < targets; ++i, source += 16)
        if (!RangeValid(source + 8))
            return false;
    return true;
}

// Group rows of 16 bytes come first, then streaks of 84, each naming its group in byte 1. The nine
// floats from offset 12 include life and period, so an infinite value that passes the > 0 tests is
// still refused.
bool StreaksValid(const CModelGeometry* g, uint32_t mtlTotal) {
    for (uint32_t i = 0; i < g->m_streakGroupCount; ++i)
        if (Word(g->m_streaks.Ptr() + size_t(i) * 16, 0) >= mtlTotal)
            return false;
    const uint8_t* s = g->m_streaks.Ptr() + size_t(g->m_streakGroupCount) * 16;
    for (uint32_t i = 0; i < g->m_streakCount; ++i, s += 84) {
        const float life = Float(s, 36), period = Float(s, 40);
        if (s[1] >= g->m_streakGroupCount || !(life > 0) || !(period > 0) || !FloatsFinite(s + 12, 9))
            return false;
    }
    return true;
}

// The cloud and emitter values that the particle system requires of its callers.
bool CloudsValid(const CModelGeometry* g, uint32_t groups, uint32_t emitters, uint32_t records) {
    for (uint32_t i = 0; i < groups; ++i) {
        const uint8_t* r = g->m_emitterGroups.Ptr() + size_t(i) * 88;
        const float scale = Float(r, 12), probability = Float(r, 56);
        const uint32_t rebirth = Word(r, 60);
        const bool flipbook = Word(r, 64) != 0;
        // The rebirth value may not exceed the group's own index, and a probability above zero
        // needs a nonzero one. Group 0 can therefore only have a probability of zero.
        if (!(scale >= 0) || !FloatsFinite(r + 12, 1) || !FloatsFinite(r + 20, 7) || !RangeValid(r + 48) ||
            !(Float(r, 48) > 0) || !(probability >= 0 && probability <= 1) || rebirth > i ||
            (probability > 0 && !rebirth) || !FloatsFinite(r + 84, 1))
            return false;
        // Without a flipbook its remaining fields must be zero. With one, the frame count is held
        // to the grid: 4 by 4 allows up to 16 frames.
        if (!flipbook && (Word(r, 68) || Word(r, 72) || Word(r, 76) || Word(r, 84)))
            return false;
        // A flipbook keeps eight floats per frame: frames beyond the grid would only cost memory.
        if (flipbook && (Word(r, 64) > 4096 || Word(r, 68) > 4096 ||
                         uint64_t(Word(r, 76)) > uint64_t(Word(r, 64)) * Word(r, 68)))
            return false;
    }
    for (uint32_t i = 0; i < emitters; ++i) {
        const uint8_t* e = g->m_emitters.Ptr() + size_t(i) * 80;
        if (!(Float(e, 4) >= GR_CLOUD_MIN_EMITTER_PERIOD) || !FloatsFinite(e + 4, 1) || !RangeValid(e + 8) ||
            !FloatsFinite(e + 20, 3) || !RangeValid(e + 32) || !RangeValid(e + 40) || !RangeValid(e + 48) ||
            !RangeValid(e + 56) || !(Float(e, 56) > 0))
            return false;
    }
    // Each record has five floats. The product fits 32 bits because ReadEmitters has matched
    // records * 24 against a 32-bit section size.
    return FloatsFinite(g->m_emitterRecords.Ptr(), records * 5);
}

// A size of zero means there is no emitter section, and the other counts are then ignored. The
// materials must already be read, since groups change the ones they use.
uint32_t ReadEmitters(CModelGeometry* g, Cursor& c, uint32_t size, uint32_t groups, uint32_t emitters,
                      uint32_t records, uint32_t mtlCount) {
    if (!size)
        return 0;
    if (!groups || !emitters)
        return ERR_EMITTERS;
    const uint64_t expected = uint64_t(groups) * 88 + uint64_t(emitters) * 80 + uint64_t(records) * 24;
    if (expected != size || !c.Has(size))
        return ERR_EMITTERS;
    // The results of these copies need no test: the check above covers the whole section. The
    // records' kinds follow as a separate column, which is why a record counts as 24 bytes but
    // only 20 are copied.
    c.Take(uint64_t(groups) * 88, &g->m_emitterGroups);
    c.Take(uint64_t(emitters) * 80, &g->m_emitters);
    c.Take(uint64_t(records) * 20, &g->m_emitterRecords);
    for (uint32_t i = 0; i < records; ++i) {
        const uint32_t kind = c.U32(c.pos + uint64_t(i) * 4);
        // An unknown kind is read as 0 rather than refused.
        g->m_emitterKinds.Add(kind < 4 ? kind : 0);
    }
    c.pos += uint64_t(records) * 4;
    // Groups own consecutive runs of emitters in file order. Five emitters with group counts 2 and
    // 1 give owners 0, 0, 1, and the last two get 2, the number of groups.
    TArray<uint32_t> owner;
    uint32_t next = 0;
    for (uint32_t gi = 0; gi < groups; ++gi) {
        const uint8_t* r = g->m_emitterGroups.Ptr() + size_t(gi) * 88;
        int32_t selector;
        uint32_t material, count;
        memcpy(&selector, r + 4, 4);
        memcpy(&material, r + 8, 4);
        memcpy(&count, r + 80, 4);
        // next never exceeds emitters, so the subtraction cannot wrap.
        if (!RaiseTransformCount(g, selector < 0 ? -1 : selector) || count > emitters - next)
            return ERR_EMITTERS;
        for (uint32_t k = 0; k < count; ++k)
            owner.Add(gi);
        next += count;
        // Indexes below mtlCount are layered materials and the following ones binary. Both kinds
        // get flag 0x08, but only layered ones have blend 0 or 11 replaced by 15; any geoset
        // sharing the material sees that change too.
        if (material < mtlCount) {
            ModelLayeredMtl& m = g->m_layeredMtls[material];
            m.flags2 |= 0x08;
            if (m.blend == 0 || m.blend == 11)
                m.blend = 15;
        } else if (material - mtlCount < g->m_binaryMtls.Count()) {
            g->m_binaryMtls[material - mtlCount].flags2 |= 0x08;
        } else {
            return ERR_EMITTERS;
        }
    }
    if (!CloudsValid(g, groups, emitters, records))
        return ERR_EMITTERS;
    // Emitters that no group owns belong to none; they keep their place after the last group.
    while (owner.Count() < emitters)
        owner.Add(groups);
    // Emitters are ordered by the byte at offset 16 through an index list, so the records
    // themselves stay in file order. The stable sort keeps file order among equal bytes.
    g->m_emitterOrder.SetCount(emitters);
    for (uint32_t i = 0; i < emitters; ++i)
        g->m_emitterOrder[i] = i;
    const uint8_t* e = g->m_emitters.Ptr();
    std::stable_sort(g->m_emitterOrder.begin(), g->m_emitterOrder.end(),
                     [e](uint32_t a, uint32_t b) { return e[size_t(a) * 80 + 16] < e[size_t(b) * 80 + 16]; });
    TArray<uint32_t> seen;
    // The extra slot counts the emitters that no group owns.
    seen.SetCount(groups + 1);
    for (uint32_t& n : seen)
        n = 0;
    // Both arrays are indexed by sorted position, not by file position. Owners 0, 0, 1 with sort
    // bytes 3, 1, 2 give the order 1, 2, 0, the groups 0, 1, 0 and the ordinals 0, 0, 1. A group
    // value equal to m_emitterGroupCount means no group and must not be used as an index.
    for (uint32_t i = 0; i < emitters; ++i) {
        const uint32_t group = owner[g->m_emitterOrder[i]];
        g->m_emitterGroup.Add(group);
        g->m_emitterOrdinal.Add(seen[group]++);
    }
    g->m_emitterGroupCount = groups;
    g->m_emitterCount = emitters;
    return 0;
}

}  // namespace ModelReadDetail

// An op past the table gives 0, the same as op 0.
uint32_t ModelConvertTexOp(uint32_t fileOp) {
    return fileOp <= 12 ? ModelReadDetail::s_opMap[fileOp] : 0;
}

// Moves each file bit to its run-time bit, then drops combinations that contradict each other or
// are incomplete. File flags 0x0D map to 0x29; the pair 0x28 cancels, leaving 0x01, which means
// nothing alone and is cleared, so the result is 0.
uint32_t ModelConvertTexFlags(uint32_t in) {
    static constexpr uint32_t s_map[17][2] = {
        {0x1, 0x1},        {0x2, 0x2},        {0x4, 0x8},     {0x8, 0x20},      {0x10, 0x200000},
        {0x20, 0x40000},   {0x40, 0x800},     {0x80, 0x80},   {0x100, 0x100},   {0x200, 0x200},
        {0x400, 0x400},    {0x800, 0x10},     {0x1000, 0x40}, {0x2000, 0x4000}, {0x4000, 0x8000},
        {0x8000, 0x20000}, {0x10000, 0x80000}};
    uint32_t out = 0;
    for (const auto& m : s_map)
        if (in & m[0])
            out |= m[1];
    // Both bits of such a pair at once cancel each other. This must come before the two tests
    // below, since it can empty either group.
    for (uint32_t pair : {0x3u, 0x28u, 0x50u})
        if ((out & pair) == pair)
            out &= ~pair;
    // Bits 0x3 and bits 0x78 are kept only together: with one group empty the other is cleared.
    if (!(out & 0x3))
        out &= ~0x78u;
    if (!(out & 0x78))
        out &= ~0x3u;
    return out;
}

// Returns 0 or an ERR_ code. The arrays are appended to and the transform count only grows, so g
// must not hold geometry from an earlier read.
uint32_t ModelReadGeometry(CModelGeometry* g, const uint8_t* data, uint64_t bytes) {
    using namespace ModelReadDetail;
    Cursor c{data, bytes};
    // The last header field, at 0x52, ends at byte 84, so this one check covers the header reads
    // below.
    if (!c.Has(84))
        return ERR_HEADER;
    if (c.U32(0) != MODEL_FILE_VERSION)
        return ERR_VERSION;
    const uint32_t sectionFlags = c.U32(0x08);
    const uint32_t mtlCount = c.U8(0x18), binCount = c.U8(0x19), binConsts = c.U16(0x1A);
    const uint32_t texCount = c.U8(0x1C), binTex = c.U8(0x1D), binTransforms = c.U16(0x1E);
    const bool modes = c.U32(0x20) != 0;
    g->m_texModes = modes ? 1 : 0;
    const uint32_t classFlags = c.U32(0x24);
    const uint32_t lightCount = c.U8(0x30), streakGroups = c.U8(0x31), streaks = c.U8(0x32);
    const uint32_t emitterSize = c.U32(0x34), emitterGroups = c.U32(0x38), emitters = c.U32(0x3C);
    const uint32_t emitterRecords = c.U32(0x40), geosets = c.U32(0x44), visLists = c.U32(0x48);
    const uint32_t collision = c.U16(0x4C), posMeshes = c.U16(0x4E), lightAnims = c.U16(0x50);
    const uint32_t lightnings = c.U16(0x52);
    // The header was read by absolute offsets, so the cursor is placed after it by hand.
    c.pos = 84;
    if (texCount > 127)
        return ERR_MATERIALS;
    if (lightCount > 4)
        return ERR_LIGHTS;
    uint32_t err = ReadLights(g, c, lightCount, lightAnims);
    if (!err)
        err = ReadLayered(g, c, mtlCount, texCount, modes);
    if (!err)
        err = ReadBinary(g, c, binCount, binTex, binConsts, binTransforms, modes);
    if (err)
        return err;
    if (sectionFlags & 0x20) {
        if (!c.Has(8))
            return ERR_CLOTH;
        const uint32_t size = c.U32(c.pos), count = c.U32(c.pos + 4);
        c.pos += 8;
        if (!c.Take(size, &g->m_cloth))
            return ERR_CLOTH;
        if ((err = ReadCloths(g, count, mtlCount + binCount)) != 0)
            return err;
    }
    if (sectionFlags & 0x80) {
        if (!lightnings || !c.Has(uint64_t(lightnings) * 48))
            return ERR_LIGHTNINGS;
        // The sources and targets follow all the rows, so their totals are needed before the block
        // can be sized. Two rows with 1 and 2 sources and 3 and 4 targets take 96 + 72 + 112 = 280
        // bytes.
        uint64_t a = 0, b = 0;
        for (uint32_t i = 0; i < lightnings; ++i) {
            a += c.U32(c.pos + uint64_t(i) * 48 + 40);
            b += c.U32(c.pos + uint64_t(i) * 48 + 44);
        }
        if (!a || !b || !c.Take(uint64_t(lightnings) * 48 + a * 24 + b * 16, &g->m_lightnings))
            return ERR_LIGHTNINGS;
        g->m_lightningCount = lightnings;
        if (!LightningsValid(g, mtlCount + binCount))
            return ERR_LIGHTNINGS;
        g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_STATIC_TRANSFORM;
    }
    if (geosets > 254)
        return ERR_GEOSETS;
    for (uint32_t i = 0; i < geosets; ++i)
        if ((err = ReadGeoset(g, c, mtlCount + binCount)) != 0)
            return err;
    for (uint32_t i = 0; i < collision; ++i) {
        if (!c.Has(8))
            return ERR_GEOSETS;
        const uint32_t indexCount = c.U32(c.pos), vertexCount = c.U32(c.pos + 4);
        c.pos += 8;
        TArray<uint16_t> indices;
        TArray<float> positions;
        // The tripled count is capped instead of cut to 32 bits: 0x60000000 vertices would
        // otherwise wrap to 0x20000000 floats, and too few positions would be read for the vertex
        // count passed on.
        if (!indexCount || !vertexCount || !TakeWords(c, indexCount, &indices) ||
            !TakeWords(c, uint32_t(std::min<uint64_t>(uint64_t(vertexCount) * 3, UINT32_MAX)), &positions))
            return ERR_GEOSETS;
        HGrGeoset layer =
            GrGeosetCreate(vertexCount, GR_FVF_POSITION, positions.Ptr(), indexCount, indices.Ptr(), 0);
        if (!layer)
            return ERR_GEOSETS;
        g->m_collision.Add(layer);
    }
    if (streakGroups) {
        if (!streaks || !c.Has(uint64_t(streakGroups) * 16 + uint64_t(streaks) * 84))
            return ERR_STREAKS;
        // The transform index at offset 8 is checked in the source data before the block is
        // copied; any negative value counts as -1.
        for (uint32_t i = 0; i < streakGroups; ++i) {
            int32_t combine;
            memcpy(&combine, c.data + c.pos + uint64_t(i) * 16 + 8, 4);
            if (!RaiseTransformCount(g, combine < 0 ? -1 : combine))
                return ERR_STREAKS;
        }
        c.Take(uint64_t(streakGroups) * 16 + uint64_t(streaks) * 84, &g->m_streaks);
        g->m_streakGroupCount = streakGroups;
        g->m_streakCount = streaks;
        if (!StreaksValid(g, mtlCount + binCount))
            return ERR_STREAKS;
    }
    // A list is a count word and 8 bytes per entry. The count stays in the stored data, as the
    // lists lie end to end and can only be told apart by it.
    for (uint32_t i = 0; i < visLists; ++i) {
        if (!c.Has(4) || !c.Take(4 + uint64_t(c.U32(c.pos)) * 8, &g->m_visLists))
            return ERR_VISLISTS;
    }
    g->m_visListCount = visLists;
    if ((err = ReadEmitters(g, c, emitterSize, emitterGroups, emitters, emitterRecords, mtlCount)) != 0)
        return err;
    // No section of the second position-only mesh kind is read, so its count leaves bytes over.
    if (c.pos != c.size || posMeshes)
        return ERR_TRAILING;
    // Tested after all sections are read, because each of these counts is set by its own reader.
    if (g->m_emitterGroupCount || g->m_clothCount || g->m_lightningCount)
        g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_UPDATE;
    // Class flags can ask for the reserved transforms as well; they add to what the material
    // readers have set and clear nothing.
    if (classFlags & 0x1000)
        g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_CLASS_1000;
    if (classFlags & 0x8000)
        g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    if (classFlags & 0x10000)
        g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
    g->m_skeletonId = c.U32(0x0C);
    g->m_visibilityId = c.U32(0x10);
    g->m_classFlags = classFlags;
    return 0;
}
