// Combining models: parts are checked whole before anything of them is gathered, their geosets
// gathered into combo sets (one per distinct material and visibility track), regrouped by skinning
// transforms, welded on seams, copied and indexed into one mesh per set.
#include "Engine/Model/ModelCombine.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Model/ModelFvf.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ModelCombineDetail {

// Limits a skinning group. It sizes the arrays in Group and the union that ResolveSeamGroups
// builds, and CheckPart refuses parts with larger groups.
constexpr uint32_t MAX_TRANSFORM_IDS = 4;
constexpr uint32_t MAX_TEXTURES = 16;
// A texture whose low five mode bits are below this number belongs to a blit slot, and all
// textures of one slot share a single path in the combined model.
constexpr uint32_t BLIT_IDS = 6;
constexpr uint32_t BINARY_MTL = 1;
constexpr uint32_t NEEDED_FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL;
// Indices are 16 bits wide, so the last vertex a mesh can address is 65535.
constexpr uint32_t MAX_SET_VERTICES = 65536;
// Vertex layout of every combined format: position, group word, normal, then the rest.
constexpr uint32_t GROUP_OFFSET = 12;
// Position takes 12 bytes, the group word 4 and the normal 12, which is where CheckPart's lower
// limit of 28 bytes per vertex comes from.
constexpr uint32_t NORMAL_OFFSET = 16;
// Link points one transform can carry: its count has five bits in the pruned flag word.
constexpr uint32_t MAX_LINK_POINTS = 30;
// Set in the pruned flag word of a transform that is kept for its children or link points but
// skins nothing.
constexpr uint32_t NO_MATRIX = 0x10000000;
// The top two bits of a transform's old flag word pass through pruning unchanged; the other bits
// are written anew.
constexpr uint32_t KEPT_FLAGS = 0xC0000000;
// The pruned flag word holds the number of levels to pop in its low 8 bits, so a path through the
// tree may not be longer than this.
constexpr uint32_t MAX_DEPTH = 255;

uint32_t Rotl3(uint32_t h) {
    return std::rotl(h, 3);
}

struct SeamVertex;
struct Group;

// A run of consecutive source vertices with the same group word, or a single seam vertex. The
// source pointer leads into the part's own vertex data, so the parts have to stay unchanged until
// CopyVertices is done.
struct CopyVertex {
    uint32_t count = 1;
    const uint8_t* source = nullptr;
    uint32_t sourceIndex = 0;
    uint32_t geoset = 0;
    SeamVertex* seam = nullptr;
};

// A sorted list of transforms that vertices are skinned by. The number is the value written into
// the vertices' group word; it stays -1 until the seams are resolved, and for groups whose flags
// are 0. The order of copies is the order in which the group's vertices are written.
struct Group {
    uint32_t hash = 0;
    uint32_t flags = 0;  // 1: has vertices, 2: a cloth uses it
    int32_t number = -1;
    uint32_t count = 0;
    uint32_t transforms[MAX_TRANSFORM_IDS] = {};
    std::vector<CopyVertex*> copies;
};

struct ComboSet;

// One output vertex of a seam point in one set. The first copy is the one written, and those in
// more are pointed at the same output vertex by CopyVertices. The group has to be the one whose
// copies hold first, since ResolveSeamGroups searches for it there.
struct SeamCopyCmd {
    CopyVertex* first;
    std::vector<CopyVertex*> more;
    Group* group;
    ComboSet* set;
};

// A point where meshes meet, named by the pair a and b and shared by all sets and parts of the
// combine. The groups of everything that touches it are collected so that its copies can be
// skinned alike.
struct SeamVertex {
    uint32_t a = 0, b = 0;
    float position[3] = {};
    float normal[3] = {};
    std::vector<SeamCopyCmd*> commands;
    std::vector<Group*> groups;
};

// One material and visibility track of the combined model with all that uses it. The material is
// read through the part that first brought it, so part and sourceMtl stand for the equal materials
// of later parts too.
struct ComboSet {
    uint32_t hash = 0;
    uint32_t mtlType = 0;
    const CModelGeometry* part = nullptr;
    uint32_t sourceMtl = 0;  // within the part's layered or binary table
    int32_t mtlIndex = -1;
    uint32_t vis = 0;
    uint32_t amatPathIndex = 0;
    uint32_t texCount = 0;
    uint32_t texPathIndex[MAX_TEXTURES] = {};
    uint32_t texRef[MAX_TEXTURES] = {};
    uint32_t grFvf = 0, modelFvf = 0, vertexSize = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCounts[3] = {};
    std::vector<const ModelGeoset*> geosets;
    std::vector<std::pair<const CModelGeometry*, uint32_t>> cloths;  // part and cloth number
    // Held by pointer because copies, seam commands and geosetGroups keep Group addresses while
    // FindGroup adds further groups.
    std::vector<std::unique_ptr<Group>> groups;                      // insertion order
    uint32_t transformTotal = 0;
    std::vector<std::vector<Group*>> geosetGroups;
    // Per geoset and source vertex, the number of the vertex in the combined mesh. CopyVertices
    // fills it and BuildIndices reads it.
    std::vector<std::vector<uint32_t>> remap;
    std::vector<uint8_t> verts;
    std::vector<uint16_t> tris[3];

    const ModelLayeredMtl& Layered() const { return part->m_layeredMtls[sourceMtl]; }
    const ModelBinaryMtl& Binary() const { return part->m_binaryMtls[sourceMtl]; }
    const ModelMtlTexture& LayeredTexture(uint32_t i) const {
        return part->m_layeredTextures[Layered().texStart + i];
    }
    const ModelBinaryTexture& BinaryTexture(uint32_t i) const {
        return part->m_binaryTextures[Binary().texStart + i];
    }

    Group* FindGroup(uint32_t count, const uint32_t* transformsIn) {
        ASSERT(count <= MAX_TRANSFORM_IDS);
        uint32_t sorted[MAX_TRANSFORM_IDS] = {};
        // Sorting makes the order of the transforms irrelevant: {7, 3} and {3, 7} give the same
        // group. For both the hash runs 3 to 24, then 24 ^ 7 = 31 to 248.
        std::copy(transformsIn, transformsIn + count, sorted);
        std::sort(sorted, sorted + count);
        uint32_t h = 0;
        for (uint32_t i = 0; i < count; ++i)
            h = Rotl3(h ^ sorted[i]);
        // The hash only rules groups out early; count and transforms decide, so a hash collision
        // cannot join two different groups.
        for (const auto& group : groups)
            if (group->hash == h && group->count == count &&
                std::equal(sorted, sorted + count, group->transforms))
                return group.get();
        auto group = std::make_unique<Group>();
        group->hash = h;
        group->count = count;
        std::copy(sorted, sorted + count, group->transforms);
        transformTotal += count;
        groups.push_back(std::move(group));
        return groups.back().get();
    }
};

// Gives each distinct path one index across all parts, without regard to case. The first spelling
// met is the one kept.
struct PathTable {
    std::vector<std::u16string> names;  // insertion order = index
    std::unordered_multimap<uint32_t, uint32_t> byHash;

    // Folds a to z to capitals, so that spellings differing only there land in the same bucket:
    // "ab" and "AB" both give 65 * 31 + 66 = 2081.
    static uint32_t HashI(const std::u16string& s) {
        uint32_t h = 0;
        for (char16_t c : s)
            h = h * 31 + uint32_t(c >= u'a' && c <= u'z' ? c - 32 : c);
        return h;
    }
    uint32_t FindOrAdd(const std::u16string& name) {
        const uint32_t h = HashI(name);
        auto range = byHash.equal_range(h);
        for (auto it = range.first; it != range.second; ++it)
            if (!StrCmpI(names[it->second].c_str(), name.c_str(), 0xFFFFFFFF))
                return it->second;
        const uint32_t index = uint32_t(names.size());
        names.push_back(name);
        byHash.emplace(h, index);
        return index;
    }
    void Emit(ModelStringList* list) const {
        list->Clear();
        for (const std::u16string& name : names) {
            // Offsets count characters, terminators included, so "ab" followed by "c" gives the
            // offsets 0 and 3.
            list->offsets.Add(list->text.Count());
            list->text.Append(name.c_str(), uint32_t(name.size() + 1));
        }
        list->count = uint32_t(names.size());
    }
};

// An emitter group of a part and the set its material falls in, with its emitters.
struct CloudPiece {
    const CModelGeometry* part;
    uint32_t group;
    // Index into the part's own emitters; groups hold none of their own but take consecutive
    // stretches of that table.
    uint32_t firstEmitter, emitterCount;
    int32_t selector;
    ComboSet* set;
    uint32_t vis;
    uint32_t number = 0;       // in the combined geometry
    uint32_t firstNumber = 0;  // of its first emitter among all combined emitters
};

// Per skeleton transform: who needs it and what it becomes.
struct TransformRemap {
    uint32_t use = 0;  // 1: skins geometry; 2: carries link points or a used transform
    // The two numberings differ: newIndex counts kept transforms, while transform counts only
    // those with a matrix. Kept transforms with use 1, 2, 1 get the indices 0, 1, 2 and the
    // matrices 0, -1, 1.
    int32_t newIndex = -1;
    int32_t transform = -1;  // matrix number
    uint32_t actionPts = 0;
    uint32_t flags = 0;
};

// Where each transform's key block lies in a skeleton's bones: all 16-byte headers first, then
// the blocks in transform order.
bool SplitBones(const CModelSkeleton* s, std::vector<std::pair<size_t, size_t>>* blocks) {
    blocks->clear();
    const size_t size = s->m_bones.Count();
    // The key blocks start after the last header. A skeleton without transforms is refused
    // together with one whose headers do not fit.
    size_t at = size_t(s->m_boneCount) * 16;
    if (!s->m_boneCount || at > size)
        return false;
    const uint8_t* data = s->m_bones.Ptr();
    for (uint32_t i = 0; i < s->m_boneCount; ++i) {
        if (at + 6 > size)
            return false;
        uint16_t p, r, k;
        memcpy(&p, data + at, 2);
        memcpy(&r, data + at + 2, 2);
        memcpy(&k, data + at + 4, 2);
        // A block is three 16-bit counts and then its keys, 16 bytes for the first and third kind
        // and 20 for the second. Counts of 2, 3 and 1 give 6 + 48 + 60 = 114 bytes.
        const size_t length = 6 + (size_t(p) + k) * 16 + size_t(r) * 20;
        // Blocks are recorded only when they lie wholly inside the data, so WritePrunedBones can
        // copy them without further checks.
        if (at + length > size)
            return false;
        blocks->emplace_back(at, length);
        at += length;
    }
    return true;
}

// Reads the last word of a 16-byte header. Its low byte is the parent's number plus 1, with 0 for
// a root. That holds only until the skeleton is pruned, when the byte becomes a pop count.
uint32_t BoneFlags(const CModelSkeleton* s, uint32_t i) {
    uint32_t flags;
    memcpy(&flags, s->m_bones.Ptr() + size_t(i) * 16 + 12, 4);
    return flags;
}

// Transform lists: {three words, count, count transform numbers plus 1}, one after another.
bool TransformListsSound(const CModelSkeleton* s) {
    const size_t size = s->m_records16.Count();
    for (size_t at = 0; at < size;) {
        if (at + 16 > size)
            return false;
        uint32_t count;
        memcpy(&count, s->m_records16.Ptr() + at + 12, 4);
        // Dividing the remaining bytes avoids the overflow that multiplying a huge count by 4
        // could bring. The same check keeps the step to the next list inside the data.
        if (count > (size - at - 16) / 4)
            return false;
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t number;
            memcpy(&number, s->m_records16.Ptr() + at + 16 + 4 * k, 4);
            // The numbers are one higher than the transform's index and 0 names none, so a number
            // equal to the transform count is still valid.
            if (number > s->m_boneCount)
                return false;
        }
        at += 16 + size_t(count) * 4;
    }
    return true;
}

// Texture animations: 20-byte headers (the driven hash at 16), then one key block per track.
bool SplitTexAnims(const CModelSkeleton* s, std::vector<std::pair<size_t, size_t>>* blocks) {
    blocks->clear();
    const size_t size = s->m_texTransforms.Count();
    size_t at = size_t(s->m_texTransformCount) * 20;
    if (at > size)
        return false;
    for (uint32_t i = 0; i < s->m_texTransformCount; ++i) {
        if (at + 4 > size)
            return false;
        uint16_t a, b;
        memcpy(&a, s->m_texTransforms.Ptr() + at, 2);
        memcpy(&b, s->m_texTransforms.Ptr() + at + 2, 2);
        // Two 16-bit counts and 16 bytes per key: counts of 2 and 1 give 4 + 48 = 52 bytes. A
        // skeleton without texture animations passes with an empty list.
        const size_t length = 4 + (size_t(a) + b) * 16;
        if (at + length > size)
            return false;
        blocks->emplace_back(at, length);
        at += length;
    }
    return true;
}

// The link point an emitter gets: the place of the skeleton's point its action point names, or
// its group's transform when it names none.
void EmitterLinkRow(const CModelSkeleton* s, const uint8_t* emitter, int32_t selector, uint32_t row[6]) {
    // Word 0 is the key, word 4 the transform and word 5 the visibility track. Key and track stay
    // 0, so a link point made for an emitter has no name and is not listed under a track.
    memset(row, 0, 24);
    const uint32_t point = emitter[16];
    if (point < s->m_linkPointCount) {
        // Takes over words 1 to 4, the place and its transform. Only the low byte of the emitter's
        // field is looked at for the point number.
        memcpy(&row[1], s->m_linkPoints.Ptr() + size_t(point) * 6 + 1, 16);
    } else {
        row[4] = selector > 0 ? uint32_t(selector) : MODEL_DEFAULT_TRANSFORM;
    }
}

// Where a cloth record's transform words lie: its transform references, and the transform word of
// each of its collider rows. The loader has checked that the record holds what its counts say.
struct ClothLayout {
    // All offsets count from the start of the record, so they also hold for the whole copy that
    // WriteCloths makes.
    size_t start = 0, size = 0;
    size_t refs = 0;
    uint32_t refCount = 0;
    size_t rows = 0;
    uint32_t rowCount = 0;
};

ClothLayout LayoutOfCloth(const CModelGeometry* g, uint32_t i) {
    ClothLayout l;
    l.start = g->m_clothOffsets[i];
    // Records store no size; each ends where the next one starts, and the last at the end of the
    // data.
    l.size = (i + 1 < g->m_clothOffsets.Count() ? g->m_clothOffsets[i + 1] : g->m_cloth.Count()) - l.start;
    const uint8_t* r = g->m_cloth.Ptr() + l.start;
    uint32_t a0, locks, fullIndices;
    uint16_t v;
    memcpy(&a0, r, 4);
    memcpy(&l.refCount, r + 4, 4);
    memcpy(&v, r + 20, 2);
    memcpy(&fullIndices, r + 22, 4);
    memcpy(&locks, r + 26, 4);
    memcpy(&l.rowCount, r + 30, 4);
    // With soft locks there is a word for each vertex, otherwise one for each locked vertex.
    // Taking the wrong count would shift the collider rows.
    const uint64_t perVertex = (r[12] & MODEL_CLOTH_SOFT_LOCK) ? v : locks;
    l.refs = MODEL_CLOTH_HEADER + 4 * size_t(a0);
    // Sums the blocks between the references and the rows. With 2 references, 4 vertices, byte 19
    // equal to 1, 4 lock words and 6 indices, the rows begin 24 + 80 + 12 = 116 bytes after the
    // references.
    l.rows = l.refs + 4 * (size_t(l.refCount) + perVertex) + (12 + 8 * size_t(r[19])) * v +
             2 * size_t(fullIndices);
    return l;
}

// The skeleton is checked whole before anything is combined: the pruning walks its transforms as
// a depth-first tree and rewrites the lineage's transforms alongside. Null when sound.
const char* CheckSkeleton(const CModelSkeleton* s) {
    std::vector<std::pair<size_t, size_t>> blocks;
    if (!SplitBones(s, &blocks))
        return "transforms";
    std::vector<uint32_t> stack;
    for (uint32_t i = 0; i < s->m_boneCount; ++i) {
        // The stack holds the path from the root to the transform before this one, as numbers plus
        // 1. Parents 0, 1, 1 give the paths 1, then 1 2, then 1 3.
        const uint32_t parent = BoneFlags(s, i) & 0xFF;
        if (!parent)
            stack.clear();
        while (parent && !stack.empty() && stack.back() != parent)
            stack.pop_back();
        // The parent was not on the current path: it comes later, or its subtree has already been
        // left. PruneTransforms could not express such an order as pops.
        if (parent && stack.empty())
            return "transform order";
        stack.push_back(i + 1);
        if (stack.size() > MAX_DEPTH)
            return "transform depth";
    }
    if (!TransformListsSound(s) || !SplitTexAnims(s, &blocks))
        return "transform lists";
    std::vector<uint32_t> links(s->m_boneCount, 0);
    // Each link point is six words. The product is taken in 64 bits so that a large count cannot
    // wrap and pass.
    if (s->m_linkPoints.Count() < uint64_t(s->m_linkPointCount) * 6)
        return "link points";
    for (uint32_t i = 0; i < s->m_linkPointCount; ++i) {
        const uint32_t t = s->m_linkPoints[i * 6 + 4];
        // A link point's transform is its fifth word and must exist. Counting per transform keeps
        // the skeleton's own points within what the flag word can carry, even before emitters add
        // theirs.
        if (t >= s->m_boneCount || ++links[t] > MAX_LINK_POINTS)
            return "link points";
    }
    // Pruning applies one remap table to the whole lineage, so each skeleton in it needs the same
    // number of transforms and readable key blocks of its own.
    for (const CModelSkeleton* kin : s->m_lineage)
        if (!kin || kin->m_boneCount != s->m_boneCount || !SplitBones(kin, &blocks) ||
            !TransformListsSound(kin))
            return "lineage";
    return nullptr;
}

// The state of one combine: collecting fills clouds and sets, the seam steps fill seams, copies
// and commands, and pruning fills remap. The sets and groups hold plain pointers into the objects
// owned here, so nothing owned may be removed before the output is written.
struct ComboTable {
    CModelSkeleton* skeleton = nullptr;
    std::vector<CloudPiece> clouds;          // in collecting order
    // Points into clouds, so clouds may not grow once NumberClouds has run.
    std::vector<CloudPiece*> orderedClouds;  // in combo-array order: their numbering
    std::vector<uint32_t> linkCounts;        // per transform, while collecting: link points so far
    std::vector<const CModelGeometry*> obstacleParts;
    const uint32_t* blitPresence = nullptr;
    // The combined geometry flags so far, refreshed before each part is collected. Bit 0x10 drops
    // the skeleton's own link points and turns on the test for missing blit textures.
    uint32_t destFlags = 0;
    std::vector<std::unique_ptr<ComboSet>> sets;  // the combo array, in creation order
    std::unordered_multimap<uint32_t, ComboSet*> byHash;
    PathTable texPaths, amatPaths;
    // The path index claimed by each blit slot, -1 while the slot is free.
    int32_t blitPath[BLIT_IDS] = {-1, -1, -1, -1, -1, -1};
    uint32_t blitUsed[BLIT_IDS] = {};
    uint32_t blitCount = 0;
    std::unordered_map<uint64_t, std::unique_ptr<SeamVertex>> seams;
    // The same points in the order they were met. ResolveSeamGroups walks this list because its
    // result depends on the order, and that of the hash map is not defined.
    std::vector<SeamVertex*> seamOrder;
    std::vector<std::unique_ptr<CopyVertex>> copies;
    std::vector<std::unique_ptr<SeamCopyCmd>> commands;
    std::vector<TransformRemap> remap;
    uint32_t matrixCount = 0;

    // Overrides any weaker use, since a transform that skins geometry needs a matrix. Numbers
    // beyond the skeleton are ignored.
    void Use(uint32_t transform) {
        if (transform < remap.size())
            remap[transform].use = 1;
    }
    // True for both kinds of use, but while the seams are resolved only kind 1 exists;
    // MergeLinkPoints and PruneTransforms bring in kind 2 later.
    bool IsUsed(uint32_t transform) const { return transform < remap.size() && remap[transform].use; }
    // Valid only after PruneTransforms, and only for transforms that were marked with Use before
    // it.
    uint32_t MatrixOf(uint32_t transform) const {
        ASSERT(transform < remap.size() && remap[transform].transform >= 0);
        return uint32_t(remap[transform].transform);
    }

    uint32_t TexturePath(const CModelGeometry* part, uint32_t fileIndex, uint32_t mode) {
        // The first texture to use a blit slot fixes the path for it. Later textures of that slot,
        // from whatever part, get the same index and their own file name is not looked at.
        const uint32_t blit = mode & 31;
        if (blit < BLIT_IDS && blitPath[blit] >= 0)
            return uint32_t(blitPath[blit]);
        TArray<char16_t> resolved;
        ModelResolvePath(part->m_name, part->m_texPaths.Get(fileIndex), &resolved);
        const uint32_t index = texPaths.FindOrAdd(resolved.Ptr());
        if (blit < BLIT_IDS)
            blitPath[blit] = int32_t(index);
        return index;
    }
    void MarkBlit(uint32_t mode) {
        const uint32_t blit = mode & 31;
        if (blit < BLIT_IDS && !blitUsed[blit]) {
            blitUsed[blit] = 1;
            ++blitCount;
        }
    }
    bool BlitMissing(uint32_t mode) const {
        const uint32_t blit = mode & 31;
        // A null presence array counts as having no blit texture at all, so under flag 0x10
        // materials that need one are refused.
        return (destFlags & 0x10) && blit < BLIT_IDS && !(blitPresence && blitPresence[blit]);
    }

    ComboSet* FindOrAdd(const CModelGeometry* part, uint32_t material, uint32_t vis);
};

// Decides whether two materials can share a mesh. Both sides read their material through their own
// part, so table positions are not compared but lengths and contents.
bool SameSet(const ComboSet& x, const ComboSet& y) {
    if (x.mtlType != y.mtlType || x.vis != y.vis || x.texCount != y.texCount)
        return false;
    for (uint32_t i = 0; i < x.texCount; ++i)
        if (x.texPathIndex[i] != y.texPathIndex[i] || x.texRef[i] != y.texRef[i])
            return false;
    if (x.mtlType == 0) {
        const ModelLayeredMtl &a = x.Layered(), &b = y.Layered();
        if (a.flags != b.flags || a.flags2 != b.flags2 || a.blend != b.blend || a.value != b.value ||
            a.pixelShader != b.pixelShader)
            return false;
        for (uint32_t i = 0; i < x.texCount; ++i) {
            const ModelMtlTexture &s = x.LayeredTexture(i), &t = y.LayeredTexture(i);
            // Only the low five mode bits count, because they are all that WriteMaterials keeps.
            if ((s.mode & 31) != (t.mode & 31) || s.flags != t.flags || s.array != t.array ||
                s.transformHash != t.transformHash || s.op != t.op)
                return false;
        }
        return true;
    }
    const ModelBinaryMtl &a = x.Binary(), &b = y.Binary();
    if (a.flags != b.flags || a.flags2 != b.flags2 || a.amatIndex != b.amatIndex || a.value != b.value ||
        a.constEnd - a.constStart != b.constEnd - b.constStart ||
        a.transformEnd - a.transformStart != b.transformEnd - b.transformStart)
        return false;
    for (uint32_t i = 0; i < x.texCount; ++i)
        if ((x.BinaryTexture(i).mode & 31) != (y.BinaryTexture(i).mode & 31) ||
            x.BinaryTexture(i).flags != y.BinaryTexture(i).flags)
            return false;
    // The ranges start at different places in the two parts, but their lengths were found equal
    // above, so one counter can serve both.
    for (uint32_t i = 0; i < a.constEnd - a.constStart; ++i) {
        const ModelBinaryConst &s = x.part->m_binaryConsts[a.constStart + i],
                               &t = y.part->m_binaryConsts[b.constStart + i];
        if (s.value0 != t.value0 || s.value1 != t.value1)
            return false;
    }
    for (uint32_t i = 0; i < a.transformEnd - a.transformStart; ++i)
        for (uint32_t w = 0; w < 2; ++w)
            if (x.part->m_binaryTransforms[2 * (a.transformStart + i) + w] !=
                y.part->m_binaryTransforms[2 * (b.transformStart + i) + w])
                return false;
    return true;
}

ComboSet* ComboTable::FindOrAdd(const CModelGeometry* part, uint32_t material, uint32_t vis) {
    // A candidate set is filled in first so that SameSet can compare like with like. It is thrown
    // away when an equal set exists, and null comes back when a blit texture is missing.
    auto set = std::make_unique<ComboSet>();
    set->part = part;
    set->vis = vis;
    const uint32_t layeredCount = part->m_layeredMtls.Count();
    // Material numbers count the layered table first and the binary one after it: with 3 layered
    // materials, number 4 is binary material 1.
    if (material < layeredCount) {
        set->mtlType = 0;
        set->sourceMtl = material;
        set->texCount = set->Layered().texCount;
        // Checked before any path is registered, so a refused material leaves no unused names in
        // the combined lists.
        for (uint32_t i = 0; i < set->texCount; ++i)
            if (BlitMissing(set->LayeredTexture(i).mode))
                return nullptr;
        for (uint32_t i = 0; i < set->texCount; ++i) {
            const ModelMtlTexture& t = set->LayeredTexture(i);
            // The low seven bits of the reference are the file number within the part; the rest is
            // kept in texRef and carried over to the output.
            set->texPathIndex[i] = TexturePath(part, t.fileIndex & 0x7F, t.mode);
            set->texRef[i] = t.fileIndex;
        }
        uint32_t h = set->Layered().flags;
        for (uint32_t i = 0; i < set->texCount; ++i)
            h = Rotl3(h ^ set->LayeredTexture(i).op ^ set->LayeredTexture(i).flags);
        set->hash = h;
    } else {
        set->mtlType = BINARY_MTL;
        set->sourceMtl = material - layeredCount;
        const ModelBinaryMtl& m = set->Binary();
        set->texCount = m.texEnd - m.texStart;
        for (uint32_t i = 0; i < set->texCount; ++i)
            if (BlitMissing(set->BinaryTexture(i).mode))
                return nullptr;
        TArray<char16_t> resolved;
        ModelResolvePath(part->m_name, part->m_amatPaths.Get(m.amatIndex), &resolved);
        set->amatPathIndex = amatPaths.FindOrAdd(resolved.Ptr());
        for (uint32_t i = 0; i < set->texCount; ++i) {
            const ModelBinaryTexture& t = set->BinaryTexture(i);
            set->texPathIndex[i] = TexturePath(part, t.reference & 0x7F, t.mode);
            set->texRef[i] = t.reference;
        }
        // Built from indices into the shared path tables, which mean the same file for every part.
        uint32_t h = set->amatPathIndex;
        for (uint32_t i = 0; i < set->texCount; ++i)
            h = Rotl3(h ^ set->texPathIndex[i]);
        set->hash = h;
    }
    for (uint32_t i = 0; i < set->texCount; ++i)
        MarkBlit(set->mtlType == 0 ? set->LayeredTexture(i).mode : set->BinaryTexture(i).mode);
    // Sets with the same hash are only candidates; SameSet has the last word. A new set goes to
    // the end of sets, and this order later governs the numbering of materials, meshes, cloths and
    // clouds.
    auto range = byHash.equal_range(set->hash);
    for (auto it = range.first; it != range.second; ++it)
        if (SameSet(*it->second, *set))
            return it->second;
    ComboSet* made = set.get();
    byHash.emplace(made->hash, made);
    sets.push_back(std::move(set));
    return made;
}

// ---- Part checks ----

const char16_t* DisplayName(const CModelData* data) {
    return data->m_name && *data->m_name ? data->m_name : u"(unnamed)";
}

// Everything of a part that the combine reads, checked before any of it is gathered: parts come
// from downloads. Null when the part is sound, else what is wrong with it.
const char* CheckPart(const CModelGeometry* part, const CModelSkeleton* skeleton) {
    // Nothing below writes lights, lightning or streaks to the output, so a part that has them is
    // left out whole instead of losing them.
    if (part->m_lightCount)
        return "lights";
    if (part->m_lightningCount)
        return "lightning";
    if (part->m_streakGroupCount || part->m_streakCount)
        return "streaks";
    // Visibility lists: types 0 (geoset), 2 (emitter group), 3 (action point), 4 (cloth).
    if (part->m_visListCount > 255)
        return "visibility tracks";
    const uint32_t words = part->m_visLists.Count() / 4;
    uint32_t at = 0;
    for (uint32_t list = 0; list < part->m_visListCount; ++list) {
        if (at >= words)
            return "visibility lists";
        uint32_t count;
        memcpy(&count, part->m_visLists.Ptr() + 4 * at++, 4);
        // The count was just read, so the words left are those after it, two for each entry. With
        // 7 words in all and one read, up to 3 entries fit.
        if (count > (words - at) / 2)
            return "visibility lists";
        for (uint32_t k = 0; k < count; ++k, at += 2) {
            uint32_t pair[2];
            memcpy(pair, part->m_visLists.Ptr() + 4 * at, 8);
            // The limits are indexed by object type. Type 1 is refused outright, and type 3 has
            // practically no limit because CollectPart skips the action points of parts.
            const uint32_t limits[5] = {part->m_geosets.Count(), 0, part->m_emitterGroupCount, 0xFFFFFFFF,
                                        part->m_clothCount};
            if (pair[0] == 1 || pair[0] > 4 || pair[1] >= limits[pair[0]])
                return "visibility object";
        }
    }
    const uint32_t layered = part->m_layeredMtls.Count(), binary = part->m_binaryMtls.Count();
    for (const ModelLayeredMtl& m : part->m_layeredMtls) {
        if (m.texCount >= MAX_TEXTURES || m.texStart + m.texCount > part->m_layeredTextures.Count())
            return "layered textures";
        for (uint32_t i = 0; i < m.texCount; ++i) {
            const ModelMtlTexture& t = part->m_layeredTextures[m.texStart + i];
            if ((t.fileIndex & 0x7F) >= part->m_texPaths.count)
                return "texture index";
            if (t.transformHash && !(t.flags & 0x800))
                return "texture transform";
        }
    }
    for (const ModelBinaryMtl& m : part->m_binaryMtls) {
        if (m.texEnd < m.texStart || m.texEnd - m.texStart > MAX_TEXTURES ||
            m.texEnd > part->m_binaryTextures.Count() || m.constEnd < m.constStart ||
            m.constEnd > part->m_binaryConsts.Count() || m.transformEnd < m.transformStart ||
            uint64_t(m.transformEnd) * 2 > part->m_binaryTransforms.Count())
            return "binary material tables";
        if (m.amatIndex >= part->m_amatPaths.count)
            return "material file index";
        for (uint32_t i = m.texStart; i < m.texEnd; ++i)
            if ((part->m_binaryTextures[i].reference & 0x7F) >= part->m_texPaths.count)
                return "texture index";
    }
    uint64_t emitterTotal = 0;
    for (uint32_t g = 0; g < part->m_emitterGroupCount; ++g) {
        if (uint64_t(g + 1) * 88 > part->m_emitterGroups.Count())
            return "emitter groups";
        float scale;
        uint32_t material;
        memcpy(&scale, part->m_emitterGroups.Ptr() + g * 88 + 12, 4);
        memcpy(&material, part->m_emitterGroups.Ptr() + g * 88 + 8, 4);
        // Written as a negated comparison so that a NaN is refused along with negative values.
        if (!(scale >= 0))
            return "emitter scale";
        if (material >= layered + binary)
            return "emitter material";
        uint32_t emitters;
        int32_t selector;
        memcpy(&emitters, part->m_emitterGroups.Ptr() + g * 88 + 80, 4);
        memcpy(&selector, part->m_emitterGroups.Ptr() + g * 88 + 4, 4);
        // A selector of 0 or less names no transform and passes; the emitters then fall back on
        // the default transform.
        if (selector > 0 && uint32_t(selector) >= skeleton->m_boneCount)
            return "emitter transform";
        emitterTotal += emitters;
    }
    // With the sum within the emitter count, the running start numbers in CollectPart stay inside
    // the table. Summing in 64 bits keeps large group counts from wrapping.
    if (emitterTotal > part->m_emitterCount ||
        uint64_t(part->m_emitterCount) * 80 > part->m_emitters.Count() ||
        uint64_t(part->m_emitterKinds.Count()) * 20 > part->m_emitterRecords.Count())
        return "emitters";
    if (part->m_clothOffsets.Count() != part->m_clothCount)
        return "cloths";
    for (uint32_t i = 0; i < part->m_clothCount; ++i) {
        const ClothLayout l = LayoutOfCloth(part, i);
        // The rows are the last thing checked in a record, so if their end fits, the references
        // before them do too.
        if (l.rows + 36 * size_t(l.rowCount) > l.size)
            return "cloths";
        const uint8_t* r = part->m_cloth.Ptr() + l.start;
        for (uint32_t k = 0; k < l.refCount; ++k) {
            uint32_t t;
            memcpy(&t, r + l.refs + 4 * k, 4);
            if (t >= skeleton->m_boneCount)
                return "cloth transforms";
        }
        for (uint32_t k = 0; k < l.rowCount; ++k) {
            uint32_t t;
            memcpy(&t, r + l.rows + 36 * k + 4, 4);
            if (t >= skeleton->m_boneCount)
                return "cloth transforms";
        }
    }
    for (const ModelGeoset& s : part->m_geosets) {
        if (s.material >= layered + binary)
            return "geoset material";
        if ((s.grFvf & NEEDED_FVF) != NEEDED_FVF || (s.grFvf & GR_FVF_DIFFUSE))
            return "vertex format";
        if (s.vertexSize < 28 || s.vertexSize != GrFvfGetVertexSize(s.grFvf) ||
            uint64_t(s.vertexCount) * s.vertexSize != s.vertices.Count())
            return "vertices";
        const uint32_t groupCount = s.groupSizes.Count();
        uint64_t sum = 0;
        for (uint32_t size : s.groupSizes) {
            if (!size || size > MAX_TRANSFORM_IDS)
                return "group size";
            sum += size;
        }
        if (sum != s.transforms.Count())
            return "group sizes";
        for (uint32_t t : s.transforms)
            if (t >= skeleton->m_boneCount)
                return "transforms";
        // BuildSeams uses this word directly as an index into the mesh's group list, so each
        // vertex has to be checked here.
        for (uint32_t v = 0; v < s.vertexCount; ++v) {
            uint32_t group;
            memcpy(&group, s.vertices.Ptr() + uint64_t(v) * s.vertexSize + GROUP_OFFSET, 4);
            if (group >= groupCount)
                return "vertex group";
        }
        for (uint32_t level = 0; level < 3; ++level) {
            const TArray<uint16_t>& list = s.indices[level];
            if (list.Count() && list.Count() != s.indexCount[level])
                return "index counts";
            for (uint16_t index : list)
                if (index >= s.vertexCount)
                    return "indices";
        }
        // A level may go without a list of its own only if its count equals that of the level
        // before it, or is 0. Counts of 300, 300 and 120 need lists for levels 0 and 2.
        if (s.indexCount[0] != s.indices[0].Count() ||
            (s.indexCount[1] != s.indexCount[0] && !s.indices[1].Count() && s.indexCount[1]) ||
            (s.indexCount[2] != s.indexCount[1] && !s.indices[2].Count() && s.indexCount[2]))
            return "index counts";
        if (s.seams.Count() % 3)
            return "seam records";
        // A record is a vertex number and the pair naming its seam point. Strictly rising vertex
        // numbers let BuildSeams take the records in one pass alongside the vertices, and rule out
        // a vertex listed twice.
        for (uint32_t r = 0; r < s.seams.Count(); r += 3)
            if (s.seams[r] >= s.vertexCount || (r && s.seams[r] <= s.seams[r - 3]))
                return "seam records";
    }
    return nullptr;
}

// ---- Collecting ----

void CollectPart(ComboTable& table, const CModelGeometry* part) {
    // Track numbers are stored plus 1 in a byte, with 0 for no track; CheckPart's limit of 255
    // lists makes the highest value exactly 255.
    std::vector<uint8_t> geosetVis(part->m_geosets.Count(), 0);
    std::vector<uint8_t> groupVis(part->m_emitterGroupCount, 0);
    std::vector<uint8_t> clothVis(part->m_clothCount, 0);
    uint32_t at = 0;
    // An object listed under more than one track ends up with the last one.
    for (uint32_t track = 0; track < part->m_visListCount; ++track) {
        uint32_t count;
        memcpy(&count, part->m_visLists.Ptr() + 4 * at++, 4);
        for (uint32_t k = 0; k < count; ++k, at += 2) {
            uint32_t pair[2];
            memcpy(pair, part->m_visLists.Ptr() + 4 * at, 8);
            if (pair[0] == 0)
                geosetVis[pair[1]] = uint8_t(track + 1);
            else if (pair[0] == 2)
                groupVis[pair[1]] = uint8_t(track + 1);
            else if (pair[0] == 4)
                clothVis[pair[1]] = uint8_t(track + 1);
        }
    }
    uint32_t firstEmitter = 0;
    bool anyCloud = false;
    for (uint32_t g = 0; g < part->m_emitterGroupCount; ++g) {
        const uint8_t* r = part->m_emitterGroups.Ptr() + size_t(g) * 88;
        uint32_t material, emitters;
        int32_t selector;
        memcpy(&selector, r + 4, 4);
        memcpy(&material, r + 8, 4);
        memcpy(&emitters, r + 80, 4);
        const uint32_t first = firstEmitter;
        // Moved on before the group can be left out, so that a skipped group does not shift the
        // emitters of those after it.
        firstEmitter += emitters;
        // Every emitter becomes a link point on its transform, which holds only so many.
        std::vector<uint32_t> counts = table.linkCounts;
        // The counting is done on a copy that replaces linkCounts only once the group is accepted.
        // A group that does not fit, or whose material is refused, takes no room from later ones.
        bool fits = true;
        for (uint32_t e = first; e < first + emitters && fits; ++e) {
            uint32_t row[6];
            EmitterLinkRow(table.skeleton, part->m_emitters.Ptr() + size_t(e) * 80, selector, row);
            fits = ++counts[row[4]] <= MAX_LINK_POINTS;
        }
        if (!fits) {
            LogMsgW(2, u"Combine: an emitter group of '%s' takes a transform past 30 link points; left out",
                    DisplayName(part));
            continue;
        }
        if (ComboSet* set = table.FindOrAdd(part, material, groupVis[g])) {
            table.linkCounts = std::move(counts);
            table.clouds.push_back({part, g, first, emitters, selector, set, groupVis[g]});
            // WriteEmitters turns the selector into a matrix number, so this transform needs a
            // matrix even if no mesh uses it.
            if (selector > 0)
                table.Use(uint32_t(selector));
            anyCloud = true;
        }
    }
    // Obstacle records are the geometry's, for all of its clouds.
    if (anyCloud && part->m_emitterKinds.Count())
        table.obstacleParts.push_back(part);
    for (uint32_t i = 0; i < part->m_clothCount; ++i) {
        uint32_t material;
        memcpy(&material, part->m_cloth.Ptr() + part->m_clothOffsets[i] + 8, 4);
        // A set may consist of cloths or clouds alone. It still gets a material, but WriteGeosets
        // makes no mesh for it.
        if (ComboSet* set = table.FindOrAdd(part, material, clothVis[i]))
            set->cloths.emplace_back(part, i);
    }
    for (uint32_t g = 0; g < part->m_geosets.Count(); ++g) {
        const ModelGeoset& s = part->m_geosets[g];
        ComboSet* set = table.FindOrAdd(part, s.material, geosetVis[g]);
        if (!set)
            continue;
        // A set has one vertex buffer and so one format, fixed by the first mesh that joins it.
        if (!set->geosets.empty() && set->grFvf != s.grFvf) {
            LogMsgW(2, u"Combine: a mesh of '%s' differs in vertex format from its material's; left out",
                    DisplayName(part));
            continue;
        }
        // The limit uses the counts before welding. With 40000 vertices in the set a mesh of 30000
        // is left out, while a later one of 20000 can still join.
        if (uint64_t(set->vertexCount) + s.vertexCount > MAX_SET_VERTICES) {
            LogMsgW(2, u"Combine: a mesh of '%s' takes its material past 65536 vertices; left out",
                    DisplayName(part));
            continue;
        }
        if (set->geosets.empty()) {
            set->grFvf = s.grFvf;
            set->modelFvf = s.modelFvf;
            set->vertexSize = s.vertexSize;
        }
        set->geosets.push_back(&s);
        // Adds the stated count even where a level has no list of its own, because BuildIndices
        // then repeats the coarsest list available before it.
        for (uint32_t level = 0; level < 3; ++level)
            set->indexCounts[level] += s.indexCount[level];
        set->vertexCount += s.vertexCount;
    }
}

// ---- Groups, seams, vertex copy, indices ----

void BuildGroups(ComboSet& set) {
    // Gives each mesh a table from its own group numbers to the groups of the set. Sizes 2 and 1
    // take transforms 0 and 1 for the first group and 2 for the second.
    for (const ModelGeoset* s : set.geosets) {
        std::vector<Group*> list;
        const uint32_t* transforms = s->transforms.Ptr();
        for (uint32_t size : s->groupSizes) {
            list.push_back(set.FindGroup(size, transforms));
            transforms += size;
        }
        set.geosetGroups.push_back(std::move(list));
    }
}

// A cloth is skinned by the matrices of its transform references and moved against colliders
// on theirs: all of them need matrices in the combined skeleton.
void UseClothTransforms(ComboTable& table, const ComboSet& set) {
    for (const auto& [part, i] : set.cloths) {
        const ClothLayout l = LayoutOfCloth(part, i);
        const uint8_t* r = part->m_cloth.Ptr() + l.start;
        for (uint32_t k = 0; k < l.refCount; ++k) {
            uint32_t t;
            memcpy(&t, r + l.refs + 4 * k, 4);
            table.Use(t);
        }
        for (uint32_t k = 0; k < l.rowCount; ++k) {
            uint32_t t;
            memcpy(&t, r + l.rows + 36 * k + 4, 4);
            table.Use(t);
        }
    }
}

void BuildSeams(ComboTable& table, ComboSet& set) {
    for (uint32_t g = 0; g < set.geosets.size(); ++g) {
        const ModelGeoset& s = *set.geosets[g];
        set.remap.emplace_back(s.vertexCount, 0);
        uint32_t seam = 0;
        const uint32_t seamCount = s.seams.Count() / 3;
        auto groupOf = [&](uint32_t v) {
            uint32_t word;
            memcpy(&word, s.vertices.Ptr() + uint64_t(v) * s.vertexSize + GROUP_OFFSET, 4);
            return word;
        };
        uint32_t v = 0;
        while (v < s.vertexCount) {
            auto copy = std::make_unique<CopyVertex>();
            copy->source = s.vertices.Ptr() + uint64_t(v) * s.vertexSize;
            copy->sourceIndex = v;
            copy->geoset = g;
            Group* group = set.geosetGroups[g][groupOf(v)];
            // Past the last record this value matches no vertex, so the rest of the mesh is cut
            // into plain runs.
            const uint32_t nextSeam = seam < seamCount ? s.seams[3 * seam] : 0xFFFFFFFF;
            if (v != nextSeam) {
                // Only plain vertices mark their transforms as used here. Seam vertices wait for
                // ResolveSeamGroups, which prefers transforms that something else needs already.
                for (uint32_t i = 0; i < group->count; ++i)
                    table.Use(group->transforms[i]);
                const uint32_t word = groupOf(v);
                uint32_t end = v + 1;
                // A run ends at the next seam vertex or where the group word changes. Ten vertices
                // of one group with a seam at 4 become the run 0 to 3, the seam vertex and the run
                // 5 to 9.
                while (end < s.vertexCount && end != nextSeam && groupOf(end) == word)
                    ++end;
                copy->count = end - v;
                group->copies.push_back(copy.get());
                group->flags |= 1;
                v = end;
                table.copies.push_back(std::move(copy));
                continue;
            }
            const uint32_t a = s.seams[3 * seam + 1], b = s.seams[3 * seam + 2];
            const uint64_t key = uint64_t(a) << 32 | b;
            auto found = table.seams.find(key);
            SeamVertex* point;
            SeamCopyCmd* match = nullptr;
            if (found == table.seams.end()) {
                auto made = std::make_unique<SeamVertex>();
                made->a = a;
                made->b = b;
                // The first vertex met sets position and normal for the point. CopyVertices gives
                // them to all its copies, which closes small gaps and lighting edges between
                // parts.
                memcpy(made->position, copy->source, 12);
                memcpy(made->normal, copy->source + NORMAL_OFFSET, 12);
                point = made.get();
                table.seamOrder.push_back(point);
                table.seams.emplace(key, std::move(made));
            } else {
                point = found->second.get();
                // A vertex can be shared only within one set, as sets have separate buffers, and
                // only if the texture coordinates agree. Otherwise the point gets another command
                // and so another output vertex.
                for (SeamCopyCmd* command : point->commands)
                    if (command->set == &set &&
                        ModelFvfTexCoordsEqual(set.grFvf, set.vertexSize, command->first->source,
                                               copy->source)) {
                        match = command;
                        break;
                    }
            }
            // The group is noted even when the vertex itself is shared, since its transforms still
            // count in the union for the point.
            point->groups.push_back(group);
            if (match) {
                match->more.push_back(copy.get());
            } else {
                auto command = std::make_unique<SeamCopyCmd>(SeamCopyCmd{copy.get(), {}, group, &set});
                point->commands.push_back(command.get());
                table.commands.push_back(std::move(command));
                // Only the copy that is written carries the seam point; copies joined to an
                // existing command belong to no group and reach the output through the remap
                // table.
                copy->seam = point;
                group->copies.push_back(copy.get());
                group->flags |= 1;
            }
            table.copies.push_back(std::move(copy));
            ++v;
            ++seam;
        }
        // Every record must have met its vertex, which CheckPart's rising order and range test
        // guarantee.
        ASSERT(seam == seamCount);
    }
}

// Gives all copies of a seam point the same transforms, in whatever set they are, so that they
// move together. It needs BuildSeams to be finished for all sets, because it asks which transforms
// plain vertices use.
void ResolveSeamGroups(ComboTable& table) {
    for (SeamVertex* point : table.seamOrder) {
        uint32_t u[MAX_TRANSFORM_IDS];
        uint32_t count = 0;
        for (Group* group : point->groups)
            for (uint32_t i = 0; i < group->count; ++i) {
                const uint32_t t = group->transforms[i];
                // Transforms that only seams refer to are dropped, which lets pruning remove them.
                // With groups {2, 5} and {5, 9}, where 9 is used nowhere else, the union is {2,
                // 5}.
                if (!table.IsUsed(t) || std::find(u, u + count, t) != u + count)
                    continue;
                // A group has room for four, so further transforms are logged and ignored; the
                // first four met stay.
                if (count == MAX_TRANSFORM_IDS) {
                    LogMsg(2, "too many seam groups for combine");
                    continue;
                }
                u[count++] = t;
            }
        // None of the transforms is used elsewhere, so the copies keep their groups and all those
        // transforms are marked. Points handled after this one then see them as used.
        if (!count) {
            for (Group* group : point->groups)
                for (uint32_t i = 0; i < group->count; ++i)
                    table.Use(group->transforms[i]);
            continue;
        }
        for (SeamCopyCmd* command : point->commands) {
            // Looked up in the command's own set, and added there if the combination is new. This
            // may enlarge the set's group list, which is why groups are numbered only after this
            // step.
            Group* target = command->set->FindGroup(count, u);
            if (target == command->group)
                continue;
            auto& old = command->group->copies;
            old.erase(std::find(old.begin(), old.end(), command->first));
            // A group that has lost its last copy gets no number and is not written out.
            if (old.empty())
                command->group->flags &= ~1u;
            target->copies.push_back(command->first);
            target->flags |= 1;
            command->group = target;
        }
    }
}

// Writes the vertices group by group, so those of one group lie together, and records where each
// source vertex went. The group numbers must be assigned beforehand.
void CopyVertices(ComboSet& set) {
    set.verts.resize(size_t(set.vertexCount) * set.vertexSize);
    uint32_t o = 0;
    for (const auto& group : set.groups) {
        for (CopyVertex* copy : group->copies) {
            uint8_t* dest = set.verts.data() + size_t(o) * set.vertexSize;
            ASSERT(size_t(o + copy->count) * set.vertexSize <= set.verts.size());
            memcpy(dest, copy->source, size_t(copy->count) * set.vertexSize);
            for (uint32_t k = 0; k < copy->count; ++k) {
                // The word copied from the part is the mesh's own group number and is replaced by
                // that of the combined mesh.
                const uint32_t number = uint32_t(group->number);
                memcpy(dest + size_t(k) * set.vertexSize + GROUP_OFFSET, &number, 4);
                set.remap[copy->geoset][copy->sourceIndex + k] = o + k;
            }
            if (copy->seam) {
                ASSERT(copy->count == 1);
                memcpy(dest, copy->seam->position, 12);
                memcpy(dest + NORMAL_OFFSET, copy->seam->normal, 12);
                for (SeamCopyCmd* command : copy->seam->commands) {
                    if (command->first != copy)
                        continue;
                    // Welded copies are not written; their source vertices lead to the one just
                    // placed at o.
                    for (CopyVertex* shared : command->more)
                        set.remap[shared->geoset][shared->sourceIndex] = o;
                    command->more.clear();
                }
            }
            o += copy->count;
        }
    }
    // The buffer was sized for all source vertices, and welding leaves the end unfilled. 100
    // vertices with 4 joined to others leave 96.
    set.verts.resize(size_t(o) * set.vertexSize);
}

void BuildIndices(ComboSet& set) {
    for (uint32_t level = 0; level < 3; ++level) {
        if (!set.indexCounts[level])
            continue;
        for (uint32_t g = 0; g < set.geosets.size(); ++g) {
            const ModelGeoset& s = *set.geosets[g];
            // Finds the list that stands for this level: with counts 300, 120 and 120, level 2
            // uses list 1, and with 300, 300 and 120, level 1 uses list 0.
            uint32_t chosen = 0;
            if (level >= 1 && s.indexCount[1] != s.indexCount[0])
                chosen = 1;
            if (level == 2 && s.indexCount[2] != s.indexCount[1])
                chosen = 2;
            // The cast loses nothing, because a set has at most 65536 vertices.
            for (uint16_t index : s.indices[chosen])
                set.tris[level].push_back(uint16_t(set.remap[g][index]));
        }
        ASSERT(set.tris[level].size() == set.indexCounts[level]);
    }
}

// ---- Output ----

void WriteMaterials(ComboTable& table, CModelGeometry* dest) {
    // Layered materials are numbered before binary ones, the order in which material numbers are
    // read. Sets of type layered, binary, layered get 0, 2 and 1. Meshes, emitters and cloths take
    // these numbers, so they are written afterwards.
    int32_t next = 0;
    for (const auto& set : table.sets)
        if (set->mtlType == 0)
            set->mtlIndex = next++;
    for (const auto& set : table.sets)
        if (set->mtlType == BINARY_MTL)
            set->mtlIndex = next++;
    for (const auto& set : table.sets) {
        if (set->mtlType != 0)
            continue;
        ModelLayeredMtl m = set->Layered();
        m.texStart = dest->m_layeredTextures.Count();
        dest->m_layeredMtls.Add(m);
        for (uint32_t i = 0; i < set->texCount; ++i) {
            ModelMtlTexture t = set->LayeredTexture(i);
            t.mode &= 31;
            // The seven low bits change from the part's file number to the index in the combined
            // path list, while the bits above them are kept.
            t.fileIndex = (t.fileIndex & ~0x7Fu) | set->texPathIndex[i];
            dest->m_layeredTextures.Add(t);
        }
    }
    for (const auto& set : table.sets) {
        if (set->mtlType != BINARY_MTL)
            continue;
        const ModelBinaryMtl& source = set->Binary();
        ModelBinaryMtl m = source;
        m.amatIndex = set->amatPathIndex;
        // The material's ranges are set to where its entries land in the combined tables. Start
        // and end are read off the table sizes around each copy, so an empty range gets equal
        // values.
        m.texStart = dest->m_binaryTextures.Count();
        for (uint32_t i = 0; i < set->texCount; ++i) {
            ModelBinaryTexture t = set->BinaryTexture(i);
            t.mode &= 31;
            t.reference = (t.reference & ~0x7Fu) | set->texPathIndex[i];
            dest->m_binaryTextures.Add(t);
        }
        m.texEnd = dest->m_binaryTextures.Count();
        m.constStart = dest->m_binaryConsts.Count();
        for (uint32_t i = source.constStart; i < source.constEnd; ++i)
            dest->m_binaryConsts.Add(set->part->m_binaryConsts[i]);
        m.constEnd = dest->m_binaryConsts.Count();
        // The table holds words and the range counts pairs, hence the division by 2.
        m.transformStart = dest->m_binaryTransforms.Count() / 2;
        for (uint32_t i = source.transformStart; i < source.transformEnd; ++i) {
            dest->m_binaryTransforms.Add(set->part->m_binaryTransforms[2 * i]);
            dest->m_binaryTransforms.Add(set->part->m_binaryTransforms[2 * i + 1]);
        }
        m.transformEnd = dest->m_binaryTransforms.Count() / 2;
        dest->m_binaryMtls.Add(m);
    }
}

void WriteGeosets(ComboTable& table, CModelGeometry* dest) {
    for (const auto& set : table.sets) {
        if (set->verts.empty())
            continue;
        ModelGeoset& out = dest->m_geosets.New(1)[0];
        out = ModelGeoset();
        out.material = uint32_t(set->mtlIndex);
        out.modelFvf = set->modelFvf;
        out.grFvf = set->grFvf;
        out.vertexSize = set->vertexSize;
        // Taken from the buffer and not from the set's vertexCount, which still includes welded
        // vertices.
        out.vertexCount = uint32_t(set->verts.size() / set->vertexSize);
        out.vertices.Append(set->verts.data(), uint32_t(set->verts.size()));
        for (uint32_t level = 0; level < 3; ++level)
            out.indexCount[level] = set->indexCounts[level];
        out.indices[0].Append(set->tris[0].data(), uint32_t(set->tris[0].size()));
        // A level with the same count as the one before it is stored without a list, the
        // convention that CheckPart and BuildIndices rely on for their input.
        for (uint32_t level = 1; level < 3; ++level)
            if (out.indexCount[level] != out.indexCount[level - 1])
                out.indices[level].Append(set->tris[level].data(), uint32_t(set->tris[level].size()));
        // Skips the same groups as the numbering in ModelCombineGeometry and keeps their order, so
        // the n-th group written is the one that vertices call n.
        for (const auto& group : set->groups) {
            if (!group->flags)
                continue;
            out.groupSizes.Add(group->count);
            for (uint32_t i = 0; i < group->count; ++i)
                out.transforms.Add(table.MatrixOf(group->transforms[i]));
        }
    }
}

// Groups and emitters are numbered set by set in combo-array order, each set's in collecting order.
void NumberClouds(ComboTable& table) {
    // Pieces of sets 2, 1, 2 with 3, 2 and 4 emitters get the numbers 1, 0, 2 and the first
    // emitters 2, 0, 5.
    uint32_t number = 0, emitter = 0;
    for (const auto& set : table.sets)
        for (CloudPiece& piece : table.clouds)
            if (piece.set == set.get()) {
                piece.number = number++;
                piece.firstNumber = emitter;
                emitter += piece.emitterCount;
                table.orderedClouds.push_back(&piece);
            }
}

// Every emitter gets a link point of its own on its transform; the skeleton's own points stay
// unless the parts say they are dropped. The rows are ordered by transform, so that each pruned
// transform's count says how many consecutive rows are its own. Returns per emitter its row;
// ownAt receives per row of the skeleton's own its row in the merged table.
std::vector<uint32_t> MergeLinkPoints(ComboTable& table, std::vector<uint32_t>* ownAt) {
    CModelSkeleton* s = table.skeleton;
    struct Entry {
        uint32_t row[6];
        int32_t emitter;
        int32_t own;
    };
    std::vector<Entry> entries;
    // An entry remembers where it came from, an own row or an emitter, because sorting moves it
    // and both need their new row afterwards.
    if (!(table.destFlags & 0x10))
        for (uint32_t i = 0; i < s->m_linkPointCount; ++i) {
            Entry e;
            memcpy(e.row, s->m_linkPoints.Ptr() + size_t(i) * 6, 24);
            e.emitter = -1;
            e.own = int32_t(i);
            entries.push_back(e);
        }
    for (const CloudPiece* piece : table.orderedClouds)
        for (uint32_t k = 0; k < piece->emitterCount; ++k) {
            const uint8_t* emitter = piece->part->m_emitters.Ptr() + size_t(piece->firstEmitter + k) * 80;
            Entry e = {};
            e.own = -1;
            EmitterLinkRow(s, emitter, piece->selector, e.row);
            e.emitter = int32_t(piece->firstNumber + k);
            entries.push_back(e);
        }
    for (const Entry& e : entries) {
        // A link point keeps its transform in the skeleton but does not earn it a matrix; a
        // transform that already skins geometry stays at 1.
        TransformRemap& r = table.remap[e.row[4]];
        if (!r.use)
            r.use = 2;
        ++r.actionPts;
    }
    // Being stable, the sort leaves own points ahead of emitters within a transform. Own points on
    // 5 and 2 and an emitter on 2 come out as own 1, the emitter, own 0.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.row[4] < b.row[4]; });
    std::vector<uint32_t> map;
    ownAt->assign(s->m_linkPointCount, 0);
    s->m_linkPoints.Clear();
    for (uint32_t i = 0; i < entries.size(); ++i) {
        s->m_linkPoints.Append(entries[i].row, 6);
        if (entries[i].own >= 0)
            (*ownAt)[entries[i].own] = i;
        if (entries[i].emitter >= 0) {
            if (map.size() <= size_t(entries[i].emitter))
                map.resize(entries[i].emitter + 1, 0);
            map[entries[i].emitter] = i;
        }
    }
    s->m_linkPointCount = uint32_t(entries.size());
    return map;
}

// Drops the transforms nothing needs, gives matrices to those that skin geometry, and turns each
// kept transform's parent into the number of matrix stack levels to pop before it.
void PruneTransforms(ComboTable& table) {
    const CModelSkeleton* s = table.skeleton;
    const uint32_t n = s->m_boneCount;
    // Parents come before their children, so one backward pass carries the need up to the root. A
    // parent kept just for its children gets use 2.
    for (uint32_t i = n; i-- > 0;) {
        const uint32_t parent = BoneFlags(s, i) & 0xFF;
        if (table.remap[i].use && parent && !table.remap[parent - 1].use)
            table.remap[parent - 1].use = 2;
    }
    std::vector<uint32_t> stack;
    int32_t next = 0, matrix = 0;
    for (uint32_t i = 0; i < n; ++i) {
        TransformRemap& r = table.remap[i];
        if (!r.use)
            continue;
        const uint32_t old = BoneFlags(s, i), parent = old & 0xFF;
        uint32_t flag = 0;
        if (r.use == 1)
            r.transform = matrix++;
        else
            flag = NO_MATRIX;
        r.newIndex = next++;
        uint32_t pops = 0;
        // Pops back to the parent; a root, with parent 0, empties the stack. With 2 under 1, 3
        // under 2 and 4 under 1, all kept, transform 4 finds 1 2 3 on the stack and pops 2 levels.
        while (!stack.empty() && stack.back() != parent) {
            stack.pop_back();
            ++pops;
        }
        // The checks made first keep every parent on the stack and the depth within bounds.
        ASSERT(!parent || !stack.empty());
        ASSERT(pops <= MAX_DEPTH && r.actionPts <= MAX_LINK_POINTS);
        // The new flag word has the pop count in bits 0 to 7, the link point count from bit 8, the
        // no-matrix mark in bit 28 and the two old bits on top.
        r.flags = (old & KEPT_FLAGS) | flag | (r.actionPts << 8) | pops;
        // The stack holds old numbers plus 1, because the parents read from the headers are still
        // old ones.
        stack.push_back(i + 1);
    }
    ASSERT(stack.size() <= MAX_DEPTH);
    table.matrixCount = uint32_t(matrix);
    // What is still on the stack is the number of levels to pop after the last transform.
    table.skeleton->m_lastPopCount = uint32_t(stack.size());
}

// The kept transforms of one skeleton of the lineage: the combined skeleton's headers, each with
// the key block of this skeleton's own transform.
void WritePrunedBones(const ComboTable& table, CModelSkeleton* kin) {
    const CModelSkeleton* s = table.skeleton;
    std::vector<std::pair<size_t, size_t>> blocks;
    // CheckSkeleton has already split this skeleton successfully, so the result needs no test
    // here.
    SplitBones(kin, &blocks);
    TArray<uint8_t> bones;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < s->m_boneCount; ++i) {
        if (table.remap[i].newIndex < 0)
            continue;
        bones.Append(s->m_bones.Ptr() + size_t(i) * 16, 12);
        bones.Append(reinterpret_cast<const uint8_t*>(&table.remap[i].flags), 4);
        ++kept;
    }
    for (uint32_t i = 0; i < s->m_boneCount; ++i)
        if (table.remap[i].newIndex >= 0)
            bones.Append(kin->m_bones.Ptr() + blocks[i].first, uint32_t(blocks[i].second));
    // Assigned last, because kin can be the combined skeleton itself, whose old headers and count
    // the loops above read.
    kin->m_bones = std::move(bones);
    kin->m_boneCount = kept;
}

void RemapTransformLists(const ComboTable& table, CModelSkeleton* kin) {
    const size_t size = kin->m_records16.Count();
    uint8_t* data = kin->m_records16.Ptr();
    for (size_t at = 0; at < size;) {
        uint32_t count;
        memcpy(&count, data + at + 12, 4);
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t number;
            memcpy(&number, data + at + 16 + 4 * k, 4);
            // A dropped transform has newIndex -1 and so becomes 0, the value for none. The lists
            // keep their lengths and can be rewritten in place.
            number = number ? uint32_t(table.remap[number - 1].newIndex + 1) : 0;
            memcpy(data + at + 16 + 4 * k, &number, 4);
        }
        at += 16 + size_t(count) * 4;
    }
}

// Keeps the texture animations that a combined texture is driven by, the first of each hash.
void PruneTexAnims(CModelSkeleton* s, const CModelGeometry* dest) {
    std::vector<uint32_t> hashes;
    for (const ModelMtlTexture& t : dest->m_layeredTextures)
        if (t.transformHash)
            hashes.push_back(t.transformHash);
    // The second word of each pair is the hash, so the walk starts at 1 and goes by twos. It reads
    // the combined materials, which must be written first.
    for (uint32_t i = 1; i < dest->m_binaryTransforms.Count(); i += 2)
        if (dest->m_binaryTransforms[i])
            hashes.push_back(dest->m_binaryTransforms[i]);
    std::vector<std::pair<size_t, size_t>> blocks;
    SplitTexAnims(s, &blocks);
    std::vector<uint32_t> keptTracks, seen;
    for (uint32_t i = 0; i < s->m_texTransformCount; ++i) {
        uint32_t hash;
        memcpy(&hash, s->m_texTransforms.Ptr() + size_t(i) * 20 + 16, 4);
        if (std::find(hashes.begin(), hashes.end(), hash) == hashes.end() ||
            std::find(seen.begin(), seen.end(), hash) != seen.end())
            continue;
        seen.push_back(hash);
        keptTracks.push_back(i);
    }
    TArray<uint8_t> out;
    // Headers and key blocks are copied in separate passes to restore the layout that
    // SplitTexAnims expects, all headers before the first block.
    for (uint32_t i : keptTracks)
        out.Append(s->m_texTransforms.Ptr() + size_t(i) * 20, 20);
    for (uint32_t i : keptTracks)
        out.Append(s->m_texTransforms.Ptr() + blocks[i].first, uint32_t(blocks[i].second));
    s->m_texTransforms = std::move(out);
    s->m_texTransformCount = uint32_t(keptTracks.size());
}

// Emitter groups with their emitters and kind records, materials renumbered, transforms as matrix
// numbers, rebirth groups as combined numbers and each emitter on its own link point; emitters
// join their clouds in link point order.
void WriteEmitters(ComboTable& table, CModelGeometry* dest, const std::vector<uint32_t>& linkOf) {
    for (const CloudPiece* piece : table.orderedClouds) {
        uint8_t* r = dest->m_emitterGroups.New(88);
        memcpy(r, piece->part->m_emitterGroups.Ptr() + size_t(piece->group) * 88, 88);
        const uint32_t material = uint32_t(piece->set->mtlIndex);
        memcpy(r + 8, &material, 4);
        int32_t selector;
        memcpy(&selector, r + 4, 4);
        if (selector > 0) {
            selector = int32_t(table.MatrixOf(uint32_t(selector)));
            memcpy(r + 4, &selector, 4);
        }
        uint32_t rebirth;
        memcpy(&rebirth, r + 60, 4);
        if (rebirth) {
            uint32_t renumbered = 0;
            // The field is a group number of the same part plus 1, so it has to be looked up among
            // the pieces of that part. If the group became number 4, the field becomes 5.
            for (const CloudPiece& earlier : table.clouds)
                if (earlier.part == piece->part && earlier.group == rebirth - 1)
                    renumbered = earlier.number + 1;
            memcpy(r + 60, &renumbered, 4);
            // The group it named was left out, so the link is cleared together with the float at
            // 56.
            if (!renumbered) {
                const float none = 0;
                memcpy(r + 56, &none, 4);
            }
        }
        for (uint32_t k = 0; k < piece->emitterCount; ++k) {
            uint8_t* e = dest->m_emitters.New(80);
            memcpy(e, piece->part->m_emitters.Ptr() + size_t(piece->firstEmitter + k) * 80, 80);
            // The emitter's action point now names its own row in the merged table, replacing the
            // number the part had there.
            memcpy(e + 16, &linkOf[piece->firstNumber + k], 4);
        }
    }
    // These records are copied once for each part with clouds, however many of its groups were
    // taken.
    for (const CModelGeometry* part : table.obstacleParts) {
        dest->m_emitterRecords.Append(part->m_emitterRecords.Ptr(), part->m_emitterKinds.Count() * 20);
        dest->m_emitterKinds.Append(part->m_emitterKinds.Ptr(), part->m_emitterKinds.Count());
    }
    const uint32_t groups = uint32_t(table.orderedClouds.size());
    const uint32_t emitterCount = dest->m_emitters.Count() / 80;
    std::vector<uint32_t> owner;
    // Lists the owning group of each emitter, matching the order in which the loop above wrote
    // them.
    for (uint32_t g = 0; g < groups; ++g)
        owner.insert(owner.end(), table.orderedClouds[g]->emitterCount, g);
    dest->m_emitterOrder.SetCount(emitterCount);
    for (uint32_t i = 0; i < emitterCount; ++i)
        dest->m_emitterOrder[i] = i;
    const uint8_t* e = dest->m_emitters.Ptr();
    // Sorts emitter numbers and leaves the emitters in place. The compared byte is the low one of
    // the link row, and equal bytes keep the writing order.
    std::stable_sort(dest->m_emitterOrder.begin(), dest->m_emitterOrder.end(),
                     [e](uint32_t a, uint32_t b) { return e[size_t(a) * 80 + 16] < e[size_t(b) * 80 + 16]; });
    std::vector<uint32_t> seen(groups, 0);
    // Counts up separately for each group along the sorted order: owners 0, 1, 0 get the ordinals
    // 0, 0, 1.
    for (uint32_t i = 0; i < emitterCount; ++i) {
        const uint32_t group = owner[dest->m_emitterOrder[i]];
        dest->m_emitterGroup.Add(group);
        dest->m_emitterOrdinal.Add(seen[group]++);
    }
    dest->m_emitterGroupCount = groups;
    dest->m_emitterCount = emitterCount;
}

// The cloth records set by set, whole, with their material renumbered and their transform words
// as matrix numbers.
void WriteCloths(const ComboTable& table, CModelGeometry* dest) {
    for (const auto& set : table.sets)
        for (const auto& [part, i] : set->cloths) {
            const ClothLayout l = LayoutOfCloth(part, i);
            const uint32_t start = dest->m_cloth.Count();
            dest->m_clothOffsets.Add(start);
            dest->m_cloth.Append(part->m_cloth.Ptr() + l.start, uint32_t(l.size));
            // Taken after the append, which may move the buffer. The layout was computed on the
            // source record and fits the copy, as both start at offset 0 of their record.
            uint8_t* r = dest->m_cloth.Ptr() + start;
            const uint32_t material = uint32_t(set->mtlIndex);
            memcpy(r + 8, &material, 4);
            auto remap = [&](size_t at) {
                uint32_t t;
                memcpy(&t, r + at, 4);
                // UseClothTransforms marked exactly these words' transforms, so each of them has a
                // matrix.
                t = table.MatrixOf(t);
                memcpy(r + at, &t, 4);
            };
            for (uint32_t k = 0; k < l.refCount; ++k)
                remap(l.refs + 4 * k);
            for (uint32_t k = 0; k < l.rowCount; ++k)
                remap(l.rows + 36 * k + 4);
            ++dest->m_clothCount;
        }
}

// Per skeleton visibility track: the skeleton's own link points (by their merged rows), then set
// by set its mesh, its cloths and its emitter groups.
void WriteVisibility(ComboTable& table, CModelGeometry* dest, const std::vector<uint32_t>& ownLinks,
                     const std::vector<uint32_t>& ownAt) {
    const uint32_t tracks = table.skeleton->m_visTrackCount;
    std::vector<std::vector<uint32_t>> lists(tracks);
    if (!(table.destFlags & 0x10))
        for (uint32_t i = 0; i < ownLinks.size() / 6; ++i) {
            // Read from the copy made before the merge, as the skeleton's table has been rebuilt
            // by now. Points without a key or a track are not listed.
            const uint32_t key = ownLinks[i * 6], track = ownLinks[i * 6 + 5];
            if (key && track && track - 1 < tracks) {
                // The action points are made from the merged rows.
                lists[track - 1].push_back(3);
                lists[track - 1].push_back(ownAt[i]);
            }
        }
    uint32_t geoset = 0, cloth = 0;
    for (const auto& set : table.sets) {
        // A track beyond the skeleton's count is passed over, and what belongs to it is then
        // listed nowhere.
        const bool listed = set->vis && set->vis - 1 < tracks;
        if (!set->verts.empty()) {
            if (listed) {
                lists[set->vis - 1].push_back(0);
                lists[set->vis - 1].push_back(geoset);
            }
            // Counts only sets that have a mesh, as WriteGeosets does, and also those without a
            // track. Otherwise later entries would name the wrong mesh.
            ++geoset;
        }
        // The cloth number advances for unlisted cloths too, which keeps it in step with the
        // records that WriteCloths appends.
        for (size_t k = 0; k < set->cloths.size(); ++k, ++cloth)
            if (listed) {
                lists[set->vis - 1].push_back(4);
                lists[set->vis - 1].push_back(cloth);
            }
        for (const CloudPiece* piece : table.orderedClouds)
            if (listed && piece->set == set.get()) {
                lists[set->vis - 1].push_back(2);
                lists[set->vis - 1].push_back(piece->number);
            }
    }
    dest->m_visLists.Clear();
    for (const auto& list : lists) {
        // Entries are pairs of type and number, so a list of 4 words is written as the count 2 and
        // 16 bytes. A track without objects still writes its count of 0, since tracks are found by
        // position.
        const uint32_t count = uint32_t(list.size() / 2);
        dest->m_visLists.Append(reinterpret_cast<const uint8_t*>(&count), 4);
        dest->m_visLists.Append(reinterpret_cast<const uint8_t*>(list.data()), uint32_t(list.size() * 4));
    }
    dest->m_visListCount = tracks;
}

}  // namespace ModelCombineDetail

// Gathers the sound parts into one geometry and prunes the skeleton to what that geometry needs.
// The skeleton and its lineage are changed in place, so a skeleton can be combined only once from
// its full form. The steps depend on each other: use is marked first, then transforms are pruned,
// and only then can matrix numbers be written.
void ModelCombineGeometry(CModelGeometry* dest, uint32_t count, CModelGeometry* const* parts,
                          CModelSkeleton* skeleton, const uint32_t* blitPresence, uint32_t* out) {
    using namespace ModelCombineDetail;
    ASSERT(!dest->m_geosets.Count() && !dest->m_clothCount && !dest->m_lightningCount);
    dest->m_skeletonId = skeleton->m_skeletonId;
    dest->m_visibilityId = skeleton->m_visibilityId;
    // Cleared up front, so parts that are left out, or an unsound skeleton, leave 0 in their
    // entries.
    for (uint32_t i = 0; out && i < count; ++i)
        out[i] = 0;
    if (const char* fault = CheckSkeleton(skeleton)) {
        LogMsgW(2, u"Combine: the skeleton '%s' is unsound (%S); nothing combined", DisplayName(skeleton),
                fault);
        return;
    }
    ComboTable table;
    table.skeleton = skeleton;
    table.blitPresence = blitPresence;
    table.remap.resize(skeleton->m_boneCount);
    table.linkCounts.assign(skeleton->m_boneCount, 0);
    // The skeleton's own points take their share of the 30 per transform before emitters are
    // admitted.
    for (uint32_t i = 0; i < skeleton->m_linkPointCount; ++i)
        ++table.linkCounts[skeleton->m_linkPoints[i * 6 + 4]];
    for (uint32_t i = 0; i < count; ++i) {
        const CModelGeometry* part = parts[i];
        // Parts made for another skeleton or visibility set are passed over without a message,
        // since their transform and track numbers would mean something else here.
        if (!part || part->m_skeletonId != skeleton->m_skeletonId ||
            part->m_visibilityId != skeleton->m_visibilityId)
            continue;
        if (const char* fault = CheckPart(part, skeleton)) {
            LogMsgW(2, u"Combine: '%s' left out (%S)", DisplayName(part), fault);
            continue;
        }
        if (out)
            out[i] = part->m_classFlags;
        dest->m_classFlags |= part->m_classFlags;
        dest->m_geometryFlags |= part->m_geometryFlags;
        dest->m_transformCount = std::max(dest->m_transformCount, part->m_transformCount);
        // The flags build up part by part, so a part is collected under its own flags and those of
        // the parts accepted before it.
        table.destFlags = dest->m_geometryFlags;
        CollectPart(table, part);
    }
    for (const auto& set : table.sets) {
        BuildGroups(*set);
        UseClothTransforms(table, *set);
    }
    for (const auto& set : table.sets)
        BuildSeams(table, *set);
    ResolveSeamGroups(table);
    bool tooMany = false;
    for (const auto& set : table.sets) {
        int32_t number = 0;
        // Numbered after the seams are settled, as that step can empty groups and add new ones.
        // Groups without vertices are passed over and leave no gap.
        for (const auto& group : set->groups)
            if (group->flags)
                group->number = number++;
        tooMany = tooMany || number > 256;
    }
    if (tooMany)
        LogMsgW(2, u"Too many groups for '%s'", DisplayName(skeleton));
    NumberClouds(table);
    // MergeLinkPoints rebuilds the skeleton's table, and WriteVisibility still needs the keys and
    // tracks of the original rows.
    const std::vector<uint32_t> ownLinks(skeleton->m_linkPoints.begin(),
                                         skeleton->m_linkPoints.begin() + skeleton->m_linkPointCount * 6);
    std::vector<uint32_t> ownAt;
    const std::vector<uint32_t> linkOf = MergeLinkPoints(table, &ownAt);
    // Comes after all marking, including that by link points; a transform marked later would have
    // been dropped or left without a matrix.
    PruneTransforms(table);
    // The lineage goes first because its skeletons are rewritten from the combined skeleton's old
    // headers and count, which its own turn replaces.
    for (CModelSkeleton* kin : skeleton->m_lineage)
        WritePrunedBones(table, kin);
    WritePrunedBones(table, skeleton);
    for (CModelSkeleton* kin : skeleton->m_lineage)
        RemapTransformLists(table, kin);
    RemapTransformLists(table, skeleton);
    table.texPaths.Emit(&dest->m_texPaths);
    table.amatPaths.Emit(&dest->m_amatPaths);
    WriteMaterials(table, dest);
    PruneTexAnims(skeleton, dest);
    for (const auto& set : table.sets) {
        CopyVertices(*set);
        BuildIndices(*set);
    }
    WriteGeosets(table, dest);
    WriteEmitters(table, dest, linkOf);
    WriteCloths(table, dest);
    WriteVisibility(table, dest, ownLinks, ownAt);
    if (dest->m_geometryFlags & 0x01)
        dest->m_transformCount = table.matrixCount;
}
