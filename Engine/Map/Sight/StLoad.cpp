// The line-of-sight chunk: creation, the bloated chunk's import with its consistency checks, the
// bloat of the stripped chunk, and the placement states.
#include "Engine/Map/Sight/StInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Services/MsChunk.h"

#include <algorithm>
#include <cstring>

// Loads the bloated line-of-sight chunk into a CSight, and makes that chunk from a stripped one
// and the build's input. StLoad creates an empty object and passes one cursor through header,
// blocks and end, destroying the object if a step fails. Import copies the blocks, then checks the
// tree and the models, because the line test later follows their offsets and indices unchecked. It
// also links the placements that have a key into a hash table, through which StSetPlacementState
// finds the state to change.
uint32_t StKey::GetHash() const {
    return HashBytes(&key, sizeof(key));
}

CStData::CStData() : keys(&StKeyNode::link) {}

CStData::~CStData() {
    ASSERT(m_refCount == 0);
    // The table links nodes that keyNodes holds, so it is emptied while they still exist.
    keys.Destroy();
}

namespace StLoadDetail {

void AppendU32(TArray<uint8_t>* out, uint32_t value) {
    memcpy(out->New(4), &value, 4);
}

// Each word's length is checked before it is read; on success the cursor is left at the first
// block.
bool ReadHeader(const uint8_t** cursor, const uint8_t* end) {
    if (end - *cursor < 4 || StLoadU32(*cursor) != ST_CHUNK_MAGIC)
        return false;
    *cursor += 4;
    if (end - *cursor < 4 || StLoadU32(*cursor) != ST_CHUNK_VERSION)
        return false;
    *cursor += 4;
    return true;
}

// The block is a pointer into the caller's bytes, not a copy, so it is good only while the chunk
// data lives.
bool ReadBlock(const uint8_t** cursor, const uint8_t* end, uint32_t tag, const uint8_t** block,
               uint32_t* bytes) {
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, tag, bytes))
        return false;
    *block = *cursor;
    *cursor += *bytes;
    return true;
}

// A model at offset: a solid count of at least 1 and its offsets inside the block, each solid with
// at least one plane, all inside the block.
bool ModelIsWhole(const TArray<uint8_t>& models, uint32_t offset) {
    const uint64_t size = models.Count();
    // The sums are 64-bit so that a large offset cannot wrap: 0xFFFFFFFC + 4 would be 0 in 32 bits
    // and pass.
    if (uint64_t(offset) + 4 > size)
        return false;
    const uint8_t* base = models.Ptr();
    const uint32_t solids = StLoadU32(base + offset);
    if (!solids || uint64_t(offset) + 4 + uint64_t(solids) * 4 > size)
        return false;
    for (uint32_t i = 0; i < solids; ++i) {
        const uint32_t solid = StLoadU32(base + offset + 4 + 4 * uint64_t(i));
        if (uint64_t(solid) + 8 > size)
            return false;
        const uint32_t planes = StLoadU32(base + solid + 4);
        if (!planes || uint64_t(solid) + 8 + uint64_t(planes) * 16 > size)
            return false;
    }
    return true;
}

// The nodes form one tree from offset 0: every record inside the block, both children or none,
// each child after its parent (the writer's order) and reached once, every placement index below
// the count. On success *depth is the deepest level (the root's is 0).
bool TreeIsWhole(const TArray<uint8_t>& nodes, uint32_t placementCount, uint32_t* depth) {
    *depth = 0;
    const uint64_t size = nodes.Count();
    // A chunk without nodes is valid: StTestLine then returns false before it walks.
    if (!size)
        return true;
    const uint8_t* base = nodes.Ptr();
    TArray<uint8_t> reached;
    // One bit per byte offset, rounded up: 20 bytes of nodes need (20 + 7) / 8 = 3.
    reached.SetCount(uint32_t((size + 7) / 8));
    memset(reached.Ptr(), 0, reached.Count());
    struct Pending {
        uint32_t offset, depth;
    };
    TArray<Pending> stack;
    stack.Add({0, 0});
    reached[0] |= 1;
    while (stack.Count()) {
        const Pending at = stack.Top();
        stack.SetCount(stack.Count() - 1);
        *depth = std::max(*depth, at.depth);
        if (uint64_t(at.offset) + ST_NODE_HEAD_BYTES > size)
            return false;
        const uint8_t* node = base + at.offset;
        const uint32_t count = StLoadU32(node + 12);
        if (uint64_t(at.offset) + ST_NODE_HEAD_BYTES + uint64_t(count) * 4 > size)
            return false;
        // TestNode uses these indices on placements, stamps and states without a check.
        for (uint32_t i = 0; i < count; ++i)
            if (StLoadU32(node + ST_NODE_HEAD_BYTES + 4 * uint64_t(i)) >= placementCount)
                return false;
        const uint32_t children[2] = {StLoadU32(node), StLoadU32(node + 4)};
        if (!children[0] != !children[1])
            return false;
        for (uint32_t child : children) {
            if (!child)
                continue;
            // Growing offsets rule out cycles and the bit rules out a second parent, so the loop
            // ends on any input. Child 20 is bit 4 of byte 2.
            if (child <= at.offset || child >= size || (reached[child / 8] & (1u << (child % 8))))
                return false;
            reached[child / 8] |= uint8_t(1u << (child % 8));
            stack.Add({child, at.depth + 1});
        }
    }
    return true;
}

// A failure can leave data partly filled, so the caller has to destroy the object, as StLoad does.
bool Import(CSight* sight, const uint8_t** cursor, const uint8_t* end) {
    CStData* data = sight->data;
    const uint8_t* block = nullptr;
    uint32_t bytes = 0;
    if (!ReadBlock(cursor, end, ST_TAG_NODES, &block, &bytes))
        return false;
    data->nodes.Append(block, bytes);
    if (!ReadBlock(cursor, end, ST_TAG_PLACEMENTS, &block, &bytes) || bytes % ST_PLACEMENT_BYTES)
        return false;
    const uint32_t count = bytes / ST_PLACEMENT_BYTES;
    data->placements.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* at = block + uint64_t(i) * ST_PLACEMENT_BYTES;
        StPlacement& placement = data->placements[i];
        placement.model = StLoadU32(at);
        // Rows follow the 4-byte model offset, so m[1][2] is read at 4 + 16 + 8 = 28, and the key
        // after 48 bytes of transform at 52.
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                placement.m[r][c] = StLoadF32(at + 4 + 16 * r + 4 * c);
        placement.key = StLoadU32(at + 52);
    }
    if (!ReadBlock(cursor, end, ST_TAG_MODELS, &block, &bytes))
        return false;
    data->models.Append(block, bytes);

    uint32_t depth = 0;
    if (!TreeIsWhole(data->nodes, count, &depth))
        return false;
    // Many placements share a model: each distinct one is checked once.
    TArray<uint32_t> offsets;
    offsets.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        offsets[i] = data->placements[i].model;
    // Sorting brings equal offsets together, so comparing with the previous one is enough to skip
    // repeats.
    std::sort(offsets.begin(), offsets.end());
    for (uint32_t i = 0; i < count; ++i)
        if ((i == 0 || offsets[i] != offsets[i - 1]) && !ModelIsWhole(data->models, offsets[i]))
            return false;

    uint32_t keyed = 0;
    for (const StPlacement& placement : data->placements)
        keyed += placement.key != ST_KEY_NONE;
    // Sized once, before the first Add: the table links the nodes in place, so they must not move
    // afterwards.
    data->keyNodes.SetCount(keyed);
    uint32_t next = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (data->placements[i].key == ST_KEY_NONE)
            continue;
        StKeyNode& node = data->keyNodes[next++];
        node.key = data->placements[i].key;
        node.index = i;
        data->keys.Add(&node, node.GetHash());
    }
    // Zero stamps match no query, because StTestLine raises queryCount before each walk and skips
    // 0 on wrapping. State 0 leaves solids that carry a state flag out of the test until
    // StSetPlacementState sets a matching one.
    sight->stamps.SetCount(count);
    sight->states.SetCount(count);
    if (count) {
        memset(sight->stamps.Ptr(), 0, sizeof(uint32_t) * count);
        memset(sight->states.Ptr(), 0, sizeof(uint32_t) * count);
    }
    // A walk keeps at most one pending sibling per level below the root, plus the piece in hand.
    if (data->nodes.Count())
        sight->walkStack.SetCount(depth + 2);
    return true;
}

bool ReadEnd(const uint8_t** cursor, const uint8_t* end) {
    uint32_t bytes = 0;
    return MsChunkRead(MAP_STAGE_BLOAT, cursor, end, ST_TAG_END, &bytes);
}

}  // namespace StLoadDetail

// The new object has no nodes, so a line test on it reports no hit. The caller releases it with
// StDestroy.
CSight* StCreate(const Rect& rect, const Rect& mapRect) {
    CSight* sight = new CSight;
    sight->data = new CStData;
    sight->data->rect = rect;
    sight->data->mapRect = mapRect;
    return sight;
}

CSight* StLoad(const Rect& rect, const Rect& mapRect, const void* bloatData, uint32_t bloatDataLength) {
    using namespace StLoadDetail;
    ASSERT(bloatData || !bloatDataLength);
    CSight* sight = StCreate(rect, mapRect);
    const uint8_t* cursor = static_cast<const uint8_t*>(bloatData);
    const uint8_t* end = cursor + bloatDataLength;
    // The steps run in this order, and the first that fails stops the rest and gives its name to
    // the log.
    const char* failed = !ReadHeader(&cursor, end)      ? "header"
                         : !Import(sight, &cursor, end) ? "data"
                         : !ReadEnd(&cursor, end)       ? "end"
                                                        : nullptr;
    if (failed) {
        LogMsg(LOG_ERROR, "Sight: the chunk's %s is malformed", failed);
        StDestroy(sight);
        return nullptr;
    }
    return sight;
}

void StDestroy(CSight* sight) {
    if (!sight)
        return;
    delete sight->data;
    delete sight;
}

void StSetPlacementState(CSight* sight, uint32_t key, uint32_t state) {
    ASSERT(sight);
    // A key that no placement has is ignored. Import leaves ST_KEY_NONE out of the table, so
    // placements without a key cannot be changed here.
    if (const StKeyNode* node = sight->data->keys.Find(StKey{key}))
        sight->states[node->index] = state;
}

bool StBloat(const Rect& mapRect, uint32_t stripDataLength, const void* stripData, const StBuildInput& input,
             TArray<uint8_t>* buffer) {
    using namespace StLoadDetail;
    ASSERT(stripData || !stripDataLength);
    ASSERT(buffer);
    const uint8_t* cursor = static_cast<const uint8_t*>(stripData);
    const uint8_t* end = cursor + stripDataLength;
    // Checked before anything is appended, so a bad header leaves buffer as it was. A missing end,
    // found further down, does not, and the caller has to drop what was written.
    if (!ReadHeader(&cursor, end)) {
        LogMsg(LOG_ERROR, "Sight: the stripped chunk's header is malformed");
        return false;
    }
    AppendU32(buffer, ST_CHUNK_MAGIC);
    AppendU32(buffer, ST_CHUNK_VERSION);

    TArray<uint8_t> blocks[3];
    StBuild(input, mapRect, &blocks[ST_TAG_NODES], &blocks[ST_TAG_PLACEMENTS], &blocks[ST_TAG_MODELS]);
    // The tags double as indices into blocks, and their order is the one Import reads.
    for (uint32_t tag = 0; tag < 3; ++tag) {
        MsChunkBegin(MAP_STAGE_BLOAT, tag, blocks[tag].Count(), nullptr, buffer);
        buffer->Append(blocks[tag].Ptr(), blocks[tag].Count());
    }

    // The stripped chunk's end is expected right after its header: the blocks come from the build
    // input, not from its bytes.
    if (!MsChunkRead(MAP_STAGE_STRIP, &cursor, end, ST_TAG_END, nullptr)) {
        LogMsg(LOG_ERROR, "Sight: the stripped chunk has no end");
        return false;
    }
    MsChunkBegin(MAP_STAGE_BLOAT, ST_TAG_END, 0, nullptr, buffer);
    return true;
}
