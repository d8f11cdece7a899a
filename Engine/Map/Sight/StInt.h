// The line-of-sight layer's run-time records, shared by its load, test and build.
#pragma once

#include "Engine/Map/Sight/St.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"

#include <cstdint>
#include <cstring>

constexpr uint32_t ST_PLACEMENT_BYTES = 56;
constexpr uint32_t ST_NODE_HEAD_BYTES = 16;
constexpr uint32_t ST_TAG_NODES = 0;
constexpr uint32_t ST_TAG_PLACEMENTS = 1;
constexpr uint32_t ST_TAG_MODELS = 2;
constexpr uint32_t ST_TAG_END = 255;

// One placement: its model's offset in the models block, the world-to-model transform (model
// coordinate i = m[i] . (x, y, z, 1)) and its key.
struct StPlacement {
    uint32_t model;
    float m[3][4];
    uint32_t key;
};
static_assert(sizeof(StPlacement) == ST_PLACEMENT_BYTES);

struct StKey {
    uint32_t key;
    uint32_t GetHash() const;
    bool operator==(const StKey& other) const { return key == other.key; }
};
struct StKeyNode : StKey {
    THashLink<StKeyNode> link;
    uint32_t index;
};

class CStData : public CHandleObject {
public:
    CStData();
    ~CStData() override;

    Rect rect{};
    Rect mapRect{};
    TArray<uint8_t> nodes;
    TArray<StPlacement> placements;
    TArray<uint8_t> models;
    TFixedArray<StKeyNode> keyNodes;
    THashTable<StKeyNode, StKey> keys;
};

// One pending piece of a tree walk: a node, the piece of the segment that reaches it, the axis of
// its depth, and whether the margin still steers the descent.
struct StWalkEntry {
    uint32_t node;
    uint32_t axis;
    uint32_t useMargin;
    float s[3];
    float e[3];
};

struct CSight {
    CStData* data = nullptr;
    TArray<uint32_t> stamps;
    TArray<uint32_t> states;
    uint32_t queryCount = 0;
    // Sized at load to the tree's depth, so that a test allocates nothing.
    TFixedArray<StWalkEntry> walkStack;
};

inline uint32_t StLoadU32(const uint8_t* at) {
    uint32_t v;
    memcpy(&v, at, 4);
    return v;
}
inline float StLoadF32(const uint8_t* at) {
    float v;
    memcpy(&v, at, 4);
    return v;
}

// The solid tests over planes {a, b, c, d} (f32, 16 bytes each) and a model-space segment; on a hit
// *t is the entry fraction.
bool StSolidTestPlain(const uint8_t* planes, uint32_t planeCount, const Vec3& p0, const Vec3& p1, float* t);
bool StSolidTestGrown(const uint8_t* planes, uint32_t planeCount, const Vec3& p0, const Vec3& p1,
                      float margin, float* t);

// The build's vertex search over one solid: the point of every triple of planes whose determinant
// is at least 0.01 in magnitude and that lies within 0.01 of every plane (duplicates kept).
void StSolidVertices(const uint8_t* planes, uint32_t planeCount, TArray<Vec3>* vertices);
// The inverse of an affine 3 x 4 transform; false (rows untouched) when |det| <= 1e-8.
bool StInvertTransform(float rows[3][4]);
