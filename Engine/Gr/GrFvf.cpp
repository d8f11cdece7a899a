// Vertex formats and their conversion. One field-by-field converter serves every pair of formats;
// the common (destination, source, transform) triples run compile-time instances of the same
// converter, so they skip the per-field tests and produce the very same bytes.
#include "Engine/Gr/GrFvf.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"

#include <bit>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif
#include <cstring>
#include <utility>

namespace GrFvfDetail {

// Each table is indexed by a few format bits and holds the summed bytes of the fields those bits
// switch on. Entry 5 of SIZE_LOW (position and normal) is 12 + 12 = 24. The entries must agree
// with the byte counts ConvertVertices steps by, since Kernel asserts on the end address.
constexpr uint8_t SIZE_LOW[16] = {0, 12, 4, 16, 12, 24, 16, 28, 4, 16, 8, 20, 16, 28, 20, 32};
constexpr uint8_t SIZE_FRAME[8] = {0, 12, 12, 24, 12, 24, 24, 36};
constexpr uint8_t SIZE_SETS[16] = {0, 8, 8, 16, 8, 16, 16, 24, 8, 16, 16, 24, 16, 24, 24, 32};

// Four lookups instead of a loop over the bits. For 0x305 this is SIZE_LOW[5] + SIZE_FRAME[0] +
// SIZE_SETS[3] + SIZE_SETS[0] = 24 + 0 + 16 + 0 = 40. Bit 7 and the bits above 15 add nothing.
constexpr uint32_t SizeOf(uint32_t fvf) {
    return uint32_t(SIZE_LOW[fvf & 0xF]) + SIZE_FRAME[(fvf >> 4) & 0x7] + SIZE_SETS[(fvf >> 8) & 0xF] +
           SIZE_SETS[(fvf >> 12) & 0xF];
}

// Bytes of the fixed fields (bits 0-6).
constexpr uint32_t FixedBytes(uint32_t fvf) {
    // Texture-coordinate sets come last in a vertex, so this is also the offset of set 0: 24 for
    // 0x305, 52 for 0x337.
    return SizeOf(fvf & 0x7F);
}

// Vertices are packed byte streams, so fields go through memcpy rather than a cast pointer, which
// would break the alignment and aliasing rules. The fixed 12 relies on Vec3 being three packed
// floats.
inline Vec3 Read3(const uint8_t* p) {
    Vec3 v;
    std::memcpy(&v, p, 12);
    return v;
}
inline void Write3(uint8_t* p, const Vec3& v) {
    std::memcpy(p, &v, 12);
}
inline uint32_t Read4(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Write4(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Rows times column vector, with the translation in the fourth column. The sums run left to right;
// ColumnTransform adds in the same order, and changing one without the other would make their
// rounding differ.
inline Vec3 Point(const GrMatrix& m, const Vec3& p) {
    return Vec3{m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
                m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
                m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}
// The translation is left out because a direction has no place. The result is not renormalised, so
// a scaling matrix scales normals and tangents too.
inline Vec3 Direction(const GrMatrix& m, const Vec3& d) {
    return Vec3{m.m[0][0] * d.x + m.m[0][1] * d.y + m.m[0][2] * d.z,
                m.m[1][0] * d.x + m.m[1][1] * d.y + m.m[1][2] * d.z,
                m.m[2][0] * d.x + m.m[2][1] * d.y + m.m[2][2] * d.z};
}

// One palette matrix as the plain converter applies it, row by row.
struct RowTransform {
    explicit RowTransform(const GrMatrix* matrix) : m(matrix) {}
    const GrMatrix* m;
    Vec3 Point(const Vec3& p) const { return GrFvfDetail::Point(*m, p); }
    Vec3 Direction(const Vec3& d) const { return GrFvfDetail::Direction(*m, d); }
};

#if defined(__SSE2__)
// The same matrix as four columns, so that the three rows come out of one set of vector
// operations. Every lane adds its products in the order the rows do, so the results are the
// plain converter's to the bit.
struct ColumnTransform {
    __m128 c0, c1, c2, c3;
    explicit ColumnTransform(const GrMatrix* m) {
        // ConvertVertices passes null when the triple does not transform, and the constructor
        // still runs for each vertex, so it must not read the matrix then.
        if (!m) {  // nothing is transformed
            c0 = c1 = c2 = c3 = _mm_setzero_ps();
            return;
        }
        // Each unaligned load takes one row of four floats. After the transpose c0 to c2 are the
        // matrix columns and c3 is the translation, with 0 in the fourth lane.
        c0 = _mm_loadu_ps(m->m[0]);
        c1 = _mm_loadu_ps(m->m[1]);
        c2 = _mm_loadu_ps(m->m[2]);
        c3 = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    }
    __m128 Linear(const Vec3& d) const {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(d.x)), _mm_mul_ps(c1, _mm_set1_ps(d.y))),
                          _mm_mul_ps(c2, _mm_set1_ps(d.z)));
    }
    // The fourth lane is padding and is dropped.
    static Vec3 Store(__m128 v) {
        float f[4];
        _mm_storeu_ps(f, v);
        return Vec3{f[0], f[1], f[2]};
    }
    Vec3 Point(const Vec3& p) const { return Store(_mm_add_ps(Linear(p), c3)); }
    Vec3 Direction(const Vec3& d) const { return Store(Linear(d)); }
};
#else
using ColumnTransform = RowTransform;
#endif

// The top eight mantissa bits of 1.5 + v x (just under 0.5): no float-to-integer conversion.
inline uint32_t PackComponent(float v) {
    // For v from -1 to 1 the sum stays in [1, 2), where the exponent is fixed and the mantissa
    // grows evenly with the value. With a full 0.5, v = 1 would reach 2.0, whose mantissa is 0,
    // and pack as 0 instead of 255. Components must lie in that range: 1.1 gives about 2.05, which
    // packs as 6.
    const float f = 1.5f + v * std::bit_cast<float>(0x3EFFFFF0u);
    // Shifting by 15 leaves mantissa bits 15 to 22 in the low byte. For v = 0 the sum is 1.5,
    // whose mantissa is 0x400000, and the result is 128.
    return (std::bit_cast<uint32_t>(f) >> 15) & 0xFF;
}
inline uint32_t Pack(const Vec3& v) {
    return (PackComponent(v.x) << 16) | (PackComponent(v.y) << 8) | PackComponent(v.z);
}

// The formats of one conversion, known when the program is built (kernels) or at run time.
template <uint32_t DEST, uint32_t SOURCE, uint32_t TRANSFORM>
struct StaticKeys {
    using Transformer = ColumnTransform;
    static constexpr uint32_t Dest() { return DEST; }
    static constexpr uint32_t Source() { return SOURCE; }
    static constexpr bool Transform() { return TRANSFORM != 0; }
};
// Offers the same three calls as StaticKeys, so ConvertVertices is written once for both. Here the
// answers are ordinary values and each field test is made while running.
struct RuntimeKeys {
    using Transformer = RowTransform;
    uint32_t dest;
    uint32_t source;
    uint32_t transform;
    uint32_t Dest() const { return dest; }
    uint32_t Source() const { return source; }
    bool Transform() const { return transform != 0; }
};

// A vector field (normal, tangent, bitangent): copied, mapped, zero-filled or skipped. Returns the
// source's value as the tangent frame packing sees it.
template <class K, class X>
inline Vec3 VectorField(const K& k, uint32_t bit, uint8_t*& out, const uint8_t*& in, const X& xf) {
    // Stays zero when the source lacks the field. The frame packing does not use it in that case,
    // as it asks for all three vectors first.
    Vec3 value{0, 0, 0};
    if (k.Source() & bit) {
        // Read even when the destination drops the field, because the tangent frame may be packed
        // from it. Converting 0x335 to 0x341 drops the normal as a field but still needs its
        // value.
        value = Read3(in);
        // Transformed before it is returned, so a packed frame holds the rotated vectors.
        if (k.Transform())
            value = xf.Direction(value);
        if (k.Dest() & bit) {
            if (k.Transform())
                Write3(out, value);
            else
                std::memcpy(out, in, 12);
        }
        in += 12;
    } else if (k.Dest() & bit) {
        // A field the source cannot supply is cleared, so no stale destination bytes remain.
        std::memset(out, 0, 12);
    }
    // The output cursor moves by the destination format alone and the input cursor by the source
    // format alone. That is what lets two different layouts be walked side by side.
    if (k.Dest() & bit)
        out += 12;
    return value;
}

// A field copied as it stands: group, diffuse, texture-coordinate sets.
template <class K>
inline void PlainField(const K& k, uint32_t bit, uint32_t bytes, uint8_t*& out, const uint8_t*& in) {
    // Four cases: copied when both formats have the field, skipped in the source when the
    // destination lacks it, zero-filled when the source lacks it, and nothing when neither has it.
    if (k.Source() & bit) {
        if (k.Dest() & bit)
            std::memcpy(out, in, bytes);
        in += bytes;
    } else if (k.Dest() & bit) {
        std::memset(out, 0, bytes);
    }
    if (k.Dest() & bit)
        out += bytes;
}

// The eight sets unrolled, so that a kernel's set bits are constants.
template <class K, uint32_t... SET>
inline void TexCoordSets(const K& k, uint8_t*& out, const uint8_t*& in,
                         std::integer_sequence<uint32_t, SET...>) {
    (PlainField(k, 0x100u << SET, 8, out, in), ...);
}

// The field order below is the memory layout: position, group, normal, diffuse, tangent,
// bitangent, tangent frame, then the sets. It follows the format bits from low to high, and code
// that computes offsets directly depends on it. Returns the address just past the last vertex
// written.
template <class K>
inline uint8_t* ConvertVertices(const K& k, uint8_t* out, const uint8_t* in, uint32_t count,
                                const GrMatrix* matrices) {
    const uint32_t destFvf = k.Dest();
    const uint32_t sourceFvf = k.Source();
    for (uint32_t v = 0; v < count; ++v) {
        // Without a group index in the source, the first palette entry serves the whole run.
        const GrMatrix* m = matrices;
        if (k.Transform()) {
            // A transform uses up the group: the vertices come out already placed by their matrix,
            // so the output must not carry an index as well.
            ASSERT(!(destFvf & GR_FVF_GROUP));
            // Chosen before the input cursor moves, hence the offset of 12 past the position. One
            // byte is read, so the index runs from 0 to 255 and the palette must cover the values
            // that occur.
            if (sourceFvf & GR_FVF_GROUP)
                m = &matrices[in[(sourceFvf & GR_FVF_POSITION) ? 12 : 0]];
        }
        // The matrix may be null here, since Point and Direction are called only when the triple
        // transforms.
        const typename K::Transformer xf(k.Transform() ? m : nullptr);
        // Position.
        if (sourceFvf & GR_FVF_POSITION) {
            if (destFvf & GR_FVF_POSITION) {
                if (k.Transform())
                    Write3(out, xf.Point(Read3(in)));
                else
                    std::memcpy(out, in, 12);
            }
            in += 12;
        } else if (destFvf & GR_FVF_POSITION) {
            std::memset(out, 0, 12);
        }
        if (destFvf & GR_FVF_POSITION)
            out += 12;
        PlainField(k, GR_FVF_GROUP, 4, out, in);
        const Vec3 normal = VectorField(k, GR_FVF_NORMAL, out, in, xf);
        PlainField(k, GR_FVF_DIFFUSE, 4, out, in);
        const Vec3 tangent = VectorField(k, GR_FVF_TANGENT, out, in, xf);
        const Vec3 bitangent = VectorField(k, GR_FVF_BITANGENT, out, in, xf);
        // The tangent frame: copied as it stands (never re-rotated), or packed from the source's
        // three vectors when it has them all.
        if (sourceFvf & GR_FVF_TANGENT_FRAME) {
            if (destFvf & GR_FVF_TANGENT_FRAME)
                std::memcpy(out, in, 12);
            in += 12;
        } else if (destFvf & GR_FVF_TANGENT_FRAME) {
            constexpr uint32_t all = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
            // A frame needs the three vectors together. If one is missing, the three words are
            // cleared rather than packed from zeros, which would give 128 in each byte.
            if ((sourceFvf & all) == all) {
                Write4(out, Pack(normal));
                Write4(out + 4, Pack(tangent));
                Write4(out + 8, Pack(bitangent));
            } else {
                std::memset(out, 0, 12);
            }
        }
        if (destFvf & GR_FVF_TANGENT_FRAME)
            out += 12;
        TexCoordSets(k, out, in, std::make_integer_sequence<uint32_t, GR_FVF_TEXCOORD_MAX>{});
    }
    // Kernel compares this with the expected end.
    return out;
}

using KernelProc = uint8_t* (*)(uint8_t* dest, uint8_t* destTerm, const uint8_t* source, uint32_t count,
                                const GrMatrix* matrices);

// Wraps the converter for one fixed triple in a plain function, so that the table can hold its
// address. The static_assert refuses a triple that would drop the group without applying its
// matrix.
template <uint32_t DEST, uint32_t SOURCE, uint32_t TRANSFORM>
uint8_t* Kernel(uint8_t* out, uint8_t* destTerm, const uint8_t* source, uint32_t count,
                const GrMatrix* matrices) {
    static_assert(TRANSFORM || (DEST & GR_FVF_GROUP) || !(SOURCE & GR_FVF_GROUP),
                  "transform || (destFvf & GR_FVF_GROUP) || !(sourceFvf & GR_FVF_GROUP)");
    uint8_t* dest = ConvertVertices(StaticKeys<DEST, SOURCE, TRANSFORM>{}, out, source, count, matrices);
    // Checks the field walk against SizeOf: both must arrive at dest plus count times the vertex
    // size.
    ASSERT(dest == destTerm);
    return dest;
}

// The triple is stored as data beside the function because Find has to compare it, and the
// template arguments cannot be read back from the pointer.
struct FvfConverter {
    uint32_t destFvf;
    uint32_t sourceFvf;
    uint32_t transform;
    KernelProc proc;
};

// The source is shifted by one so that swapping the two formats gives another hash: (0x1, 0x5, 0)
// gives 0xB and (0x5, 0x1, 0) gives 7. Different triples may still share a value, so Find compares
// the keys too.
constexpr uint32_t Hash(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
    return destFvf ^ (destFvf >> 4) ^ (sourceFvf << 1) ^ transform;
}

#define HV_FVF_KERNEL(d, s, t)    \
    FvfConverter {                \
        d, s, t, &Kernel<d, s, t> \
    }
// The order of the rows is the registration order that IGrFvfKernelKey exposes and the chains
// keep. The transform must be written as 0 or 1, the two values ConvertFvf looks up.
constexpr FvfConverter KERNELS[] = {
    HV_FVF_KERNEL(0x1, 0x5, 0),     HV_FVF_KERNEL(0x5, 0x1, 0),     HV_FVF_KERNEL(0x5, 0x7, 1),
    HV_FVF_KERNEL(0x101, 0x105, 0), HV_FVF_KERNEL(0x105, 0x101, 0), HV_FVF_KERNEL(0x105, 0x105, 1),
    HV_FVF_KERNEL(0x101, 0x103, 1), HV_FVF_KERNEL(0x105, 0x107, 1), HV_FVF_KERNEL(0x301, 0x305, 0),
    HV_FVF_KERNEL(0x305, 0x301, 0), HV_FVF_KERNEL(0x305, 0x305, 1), HV_FVF_KERNEL(0x305, 0x307, 1),
    HV_FVF_KERNEL(0x701, 0x705, 0), HV_FVF_KERNEL(0x705, 0x701, 0), HV_FVF_KERNEL(0x705, 0x705, 1),
    HV_FVF_KERNEL(0x705, 0x707, 1), HV_FVF_KERNEL(0xF01, 0xF05, 0), HV_FVF_KERNEL(0xF05, 0xF01, 0),
    HV_FVF_KERNEL(0xF05, 0xF05, 1), HV_FVF_KERNEL(0xF05, 0xF07, 1), HV_FVF_KERNEL(0x5, 0x105, 0),
    HV_FVF_KERNEL(0x5, 0x305, 0),   HV_FVF_KERNEL(0x5, 0x705, 0),   HV_FVF_KERNEL(0x5, 0xF05, 0),
    HV_FVF_KERNEL(0x5, 0x107, 1),   HV_FVF_KERNEL(0x5, 0x307, 1),   HV_FVF_KERNEL(0x5, 0x707, 1),
    HV_FVF_KERNEL(0x5, 0xF07, 1),   HV_FVF_KERNEL(0x705, 0x105, 0), HV_FVF_KERNEL(0x705, 0x305, 0),
    HV_FVF_KERNEL(0x105, 0x305, 0), HV_FVF_KERNEL(0x705, 0x105, 1), HV_FVF_KERNEL(0x705, 0x305, 1),
    HV_FVF_KERNEL(0x105, 0x305, 1), HV_FVF_KERNEL(0x141, 0x135, 0), HV_FVF_KERNEL(0x341, 0x335, 0),
    HV_FVF_KERNEL(0x341, 0x337, 1), HV_FVF_KERNEL(0x343, 0x337, 0), HV_FVF_KERNEL(0x741, 0x735, 0),
    HV_FVF_KERNEL(0x741, 0x737, 1), HV_FVF_KERNEL(0x743, 0x737, 0), HV_FVF_KERNEL(0xF41, 0xF37, 1),
    HV_FVF_KERNEL(0xF43, 0xF37, 0), HV_FVF_KERNEL(0xF41, 0xF35, 0),
};
#undef HV_FVF_KERNEL
constexpr uint32_t KERNEL_COUNT = sizeof(KERNELS) / sizeof(KERNELS[0]);
// Adding or removing a row means changing this number as well.
static_assert(KERNEL_COUNT == 44);

// The registry: 8 slots by hash, each a chain of kernel indices in registration order.
constexpr uint32_t SLOTS = 8;
// Ends a chain and marks an empty slot; it can never be an index into KERNELS.
constexpr uint32_t NONE = 0xFFFFFFFF;
struct Registry {
    uint32_t head[SLOTS];
    uint32_t next[KERNEL_COUNT];
};
// Appends at the tail of each slot, so chains keep the table's order. Rows 1 and 4, (0x5, 0x1, 0)
// and (0x105, 0x101, 0), hash to 7 and 0x317; both fall in slot 7, so head[7] is 1 and next[1] is
// 4.
constexpr Registry MakeRegistry() {
    Registry r{};
    uint32_t tail[SLOTS] = {};
    for (uint32_t s = 0; s < SLOTS; ++s)
        r.head[s] = tail[s] = NONE;
    for (uint32_t i = 0; i < KERNEL_COUNT; ++i) {
        const uint32_t slot =
            Hash(KERNELS[i].destFvf, KERNELS[i].sourceFvf, KERNELS[i].transform) & (SLOTS - 1);
        r.next[i] = NONE;
        if (tail[slot] == NONE)
            r.head[slot] = i;
        else
            r.next[tail[slot]] = i;
        tail[slot] = i;
    }
    return r;
}
constexpr Registry REGISTRY = MakeRegistry();

// The full hash is compared first to pass over most chain neighbours, then the exact triple. The
// transform must already be 0 or 1; another nonzero value finds nothing. Null means the run-time
// converter has to do the work.
const FvfConverter* Find(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
    const uint32_t hash = Hash(destFvf, sourceFvf, transform);
    for (uint32_t i = REGISTRY.head[hash & (SLOTS - 1)]; i != NONE; i = REGISTRY.next[i]) {
        const FvfConverter& k = KERNELS[i];
        if (Hash(k.destFvf, k.sourceFvf, k.transform) == hash && k.destFvf == destFvf &&
            k.sourceFvf == sourceFvf && k.transform == transform)
            return &k;
    }
    return nullptr;
}

}  // namespace GrFvfDetail

uint32_t GR_FVF_TEXCOORD_COUNT(uint32_t fvf) {
    // The count comes from the highest set bit, so the sets are taken to be used from 0 upwards
    // without gaps. For 0x300 that is bit 9, and 9 - 7 = 2. The test keeps an empty mask away from
    // the bit search.
    return (fvf & GR_FVF_TEXCOORD_MASK) ? MathHighBitPos(fvf & GR_FVF_TEXCOORD_MASK) - 7 : 0;
}

uint32_t GrFvfGetVertexSize(uint32_t fvf) {
    return GrFvfDetail::SizeOf(fvf);
}

// A normal, two sets and three groups give 0x307 and 12 + 4 + 12 + 16 = 44 bytes.
void GrFvfMake(bool withNormal, uint32_t texCoordCount, uint32_t groupCount, uint32_t* fvf,
               uint32_t* vertexSize) {
    ASSERT(texCoordCount <= GR_FVF_TEXCOORD_MAX);
    uint32_t word = GR_FVF_POSITION | GR_FVF_TEXCOORDS(texCoordCount);
    if (withNormal)
        word |= GR_FVF_NORMAL;
    // With one group the index would be the same for each vertex, so the four bytes are saved.
    if (groupCount > 1)
        word |= GR_FVF_GROUP;
    *fvf = word;
    *vertexSize = GrFvfGetVertexSize(word);
}

uint32_t GrFvfPackVector(float x, float y, float z) {
    return GrFvfDetail::Pack(Vec3{x, y, z});
}

void ConvertFvf(void* destBase, uint32_t destFirst, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                uint32_t count, const GrMatrix* matrices, uint32_t transform) {
    const uint32_t size = GrFvfGetVertexSize(destFvf);
    // Widened to size_t before multiplying, so a large first vertex does not wrap at 32 bits.
    uint8_t* dest = static_cast<uint8_t*>(destBase) + size_t(destFirst) * size;
    transform = transform ? 1 : 0;  // the registry knows 0 and 1
    if (!transform) {
        // Equal formats without a transform are one block copy, which also keeps the group. Source
        // and destination must not overlap.
        if (destFvf == sourceFvf) {
            std::memcpy(dest, source, size_t(count) * size);
            return;
        }
        // Without the index a later reader could no longer find the vertex's matrix, so it is
        // applied now. The caller must then supply the palette, even though it asked for no
        // transform.
        if ((sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP))
            transform = 1;
    }
    ASSERT(!transform || !(destFvf & GR_FVF_GROUP));
    // The kernel also receives the expected end address, which it uses for its check.
    if (const GrFvfDetail::FvfConverter* kernel = GrFvfDetail::Find(destFvf, sourceFvf, transform)) {
        kernel->proc(dest, dest + size_t(count) * size, static_cast<const uint8_t*>(source), count, matrices);
        return;
    }
    GrFvfDetail::ConvertVertices(GrFvfDetail::RuntimeKeys{destFvf, sourceFvf, transform}, dest,
                                 static_cast<const uint8_t*>(source), count, matrices);
}

void GrFvfConvert(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf, uint32_t count,
                  const GrMatrix* matrices) {
    // Passes no transform, yet ConvertFvf still applies the palette when the group is dropped.
    ConvertFvf(dest, 0, destFvf, source, sourceFvf, count, matrices, 0);
}

void IGrFvfConvertGeneric(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                          uint32_t count, const GrMatrix* matrices, uint32_t transform) {
    // Unlike ConvertFvf, this does not turn the transform on when the group is dropped, so a
    // caller comparing the two must pass 1 itself.
    ASSERT(!transform || !(destFvf & GR_FVF_GROUP));
    GrFvfDetail::ConvertVertices(GrFvfDetail::RuntimeKeys{destFvf, sourceFvf, transform},
                                 static_cast<uint8_t*>(dest), static_cast<const uint8_t*>(source), count,
                                 matrices);
}

uint32_t IGrFvfKernelCount() {
    return GrFvfDetail::KERNEL_COUNT;
}

GrFvfKernelKey IGrFvfKernelKey(uint32_t index) {
    ASSERT(index < GrFvfDetail::KERNEL_COUNT);
    const GrFvfDetail::FvfConverter& k = GrFvfDetail::KERNELS[index];
    return GrFvfKernelKey{k.destFvf, k.sourceFvf, k.transform};
}

bool IGrFvfHasKernel(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
    // The value is looked up as given, so pass 0 or 1.
    return GrFvfDetail::Find(destFvf, sourceFvf, transform) != nullptr;
}

void GrFvfComputeDistances(float* out, const void* vertices, uint32_t fvf, uint32_t count,
                           const float (*planes)[4]) {
    const uint32_t size = GrFvfGetVertexSize(fvf);
    const uint8_t* v = static_cast<const uint8_t*>(vertices);
    // The group index follows the position directly.
    const uint32_t groupOffset = (fvf & GR_FVF_POSITION) ? 12 : 0;
    for (uint32_t i = 0; i < count; ++i, v += size) {
        const Vec3 p = GrFvfDetail::Read3(v);
        // Only the low byte picks the plane, as it picks the matrix when converting.
        const float* plane = planes[(fvf & GR_FVF_GROUP) ? GrFvfDetail::Read4(v + groupOffset) & 0xFF : 0];
        // For the plane (0, 0, 1, -5) and a point with z = 7 the result is 2; points on the other
        // side come out negative.
        out[i] = plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
    }
}

void GrFvfTransformTexCoords(void* vertices, uint32_t firstVertex, uint32_t fvf, uint32_t texCoord,
                             uint32_t count, const GrMatrix* matrix) {
    ASSERT(fvf & GR_FVF_TEXCOORD_MASK);
    if (texCoord >= GR_FVF_TEXCOORD_COUNT(fvf))
        AssertFailed("texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)", __FILE__, __LINE__);
    const GrMatrix& m = *matrix;
    // With no flags the matrix has no linear part to apply, so zero offsets leave the coordinates
    // unchanged and the vertices need not be touched.
    if (!m.flags && m.m[0][3] == 0.0f && m.m[1][3] == 0.0f)
        return;
    const uint32_t size = GrFvfGetVertexSize(fvf);
    // For 0x305 and set 1 the pair starts 24 + 8 = 32 bytes into the vertex. Stepping by the
    // vertex size then lands on the same set of the next vertex.
    uint8_t* v = static_cast<uint8_t*>(vertices) + size_t(firstVertex) * size + GrFvfDetail::FixedBytes(fvf) +
                 8 * texCoord;
    for (uint32_t i = 0; i < count; ++i, v += size) {
        float uv[2];
        std::memcpy(uv, v, 8);
        float u = uv[0], w = uv[1];
        // The flags choose the cheapest form: offset alone, diagonal and offset, or the full two
        // rows. They must describe the matrix truly, since terms they leave out are not read.
        if (m.flags == 0) {
            u += m.m[0][3];
            w += m.m[1][3];
        } else if (m.flags == GR_MATRIX_SCALE) {
            u = m.m[0][0] * uv[0] + m.m[0][3];
            w = m.m[1][1] * uv[1] + m.m[1][3];
        } else {
            // Both rows read the original pair in uv, which is overwritten only after u and w are
            // complete. The third column is not used, as a pair has no third coordinate.
            u = m.m[0][0] * uv[0] + m.m[0][1] * uv[1] + m.m[0][3];
            w = m.m[1][0] * uv[0] + m.m[1][1] * uv[1] + m.m[1][3];
        }
        uv[0] = u;
        uv[1] = w;
        std::memcpy(v, uv, 8);
    }
}
