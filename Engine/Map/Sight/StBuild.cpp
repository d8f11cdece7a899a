// The line-of-sight build: the placements of the map's props and zone models, their models' convex
// solids from the collision files, a tree of cells over the map rectangle that lists each placement
// in the cells its bounds overlap, and the three blocks of the bloated chunk written from it.
#include "Engine/Map/Sight/StInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelCollision.h"

#include <cmath>
#include <cstring>

namespace StBuildDetail {

// Turns prop and zone placements into the three blocks that the sight test walks. Run gathers the
// placements with one shared model per file name, loads the solids, computes world bounds and
// inserts each usable placement into a tree that cuts x and y in turn. The writers then follow one
// node order, models first, placements next and nodes last, because each block stores offsets or
// indices that the one before it assigned. UNSET in those fields means not written yet, which also
// keeps shared models and placements from being written twice.
constexpr uint32_t UNSET = 0xFFFFFFFF;
// A node takes its first five placements whatever their size. Its list can still grow longer,
// through large placements or when the node cannot be split.
constexpr uint32_t NODE_FILL = 5;
constexpr uint32_t NAME_CHARS = 0xFFFFFFFF;

struct StBuildSolid {
    uint32_t flags = 0;
    TArray<ModelCollisionRecord> planes;
};

// Key of the model table. Hash and comparison have to agree on which names are equal, or Find
// could miss a model. Only the pointer is kept, so the input's name strings have to outlive the
// build.
struct StBuildName {
    const char16_t* name;
    uint32_t GetHash() const { return StrHashI(name, NAME_CHARS); }
    bool operator==(const StBuildName& other) const { return StrCmpI(name, other.name, NAME_CHARS) == 0; }
};

struct StBuildModel : StBuildName {
    THashLink<StBuildModel> link;
    uint32_t byteOffset = UNSET;
    TArray<StBuildSolid> solids;
    // Model-space vertices of all solids, for the bounds; computed once.
    bool verticesDone = false;
    // Outcome of the first vertex search. A failure is remembered as well, so a rejected model is
    // neither searched nor logged again for its other placements.
    bool hasVertices = false;
    TArray<Vec3> vertices;
};

struct StBuildPlacement {
    uint32_t index = UNSET;
    StBuildModel* model = nullptr;
    Vec3 position{}, forward{}, up{};
    float scale = 1.0f;
    uint32_t key = ST_KEY_NONE;
    // World x and y extent only: the tree does not divide z.
    Rect bounds{};
    float rows[3][4]{};     // model to world
    float inverse[3][4]{};  // world to model, what the layer stores
};

// A cell has both children or none. An inner cell can still list placements of its own, those too
// large to pass down.
struct StBuildNode {
    StBuildNode* children[2] = {nullptr, nullptr};
    uint32_t byteOffset = UNSET;
    // Coordinate of the cut on the axis of the node's depth: x at the root, y one level down, then
    // x again.
    float split = 0.0f;
    Rect rect{};
    TArray<StBuildPlacement*> models;
};

class CBuild {
public:
    CBuild() : m_modelTable(&StBuildModel::link) {}
    // The table goes first, because its links are members of the models deleted next. The three
    // arrays own the objects; the pointers between them do not.
    ~CBuild() {
        m_modelTable.Destroy();
        for (StBuildModel* model : m_models)
            delete model;
        for (StBuildPlacement* placement : m_placements)
            delete placement;
        for (StBuildNode* node : m_nodes)
            delete node;
    }

    void Run(const StBuildInput& input, const Rect& mapRect, TArray<uint8_t>* nodesOut,
             TArray<uint8_t>* placementsOut, TArray<uint8_t>* modelsOut);

private:
    StBuildModel* FindModel(const char16_t* file);
    void AddPlacement(const char16_t* file, const Vec3& position, const Vec3& forward, const Vec3& up,
                      float scale, uint32_t key);
    void LoadSolids(StBuildModel* model);
    bool ComputeVertices(StBuildModel* model);
    bool ComputeBounds(StBuildPlacement* placement);
    StBuildNode* NewNode(const Rect& rect, float split);
    void Insert(StBuildPlacement* placement, StBuildNode* node, uint32_t axis);
    void Split(StBuildNode* node, uint32_t axis);
    void Distribute(StBuildPlacement* placement, StBuildNode* node, uint32_t axis);
    void TreeOrder(TArray<StBuildNode*>* order) const;
    static void WriteModels(const TArray<StBuildNode*>& order, TArray<uint8_t>* buffer);
    static void WritePlacements(const TArray<StBuildNode*>& order, TArray<uint8_t>* buffer);
    static void WriteNodes(const TArray<StBuildNode*>& order, TArray<uint8_t>* buffer);

    THashTable<StBuildModel, StBuildName> m_modelTable;
    TArray<StBuildModel*> m_models;
    TArray<StBuildPlacement*> m_placements;
    TArray<StBuildNode*> m_nodes;
    StBuildNode* m_root = nullptr;
};

void AppendU32(TArray<uint8_t>* out, uint32_t value) {
    memcpy(out->New(4), &value, 4);
}
void AppendF32(TArray<uint8_t>* out, float value) {
    memcpy(out->New(4), &value, 4);
}
// Takes an offset and not a pointer, as appending may move the storage between reserving a field
// and filling it.
void StoreU32(TArray<uint8_t>* out, uint32_t at, uint32_t value) {
    memcpy(out->Ptr() + at, &value, 4);
}

inline float Axis(const Rect& r, uint32_t axis, bool high) {
    return axis == 0 ? (high ? r.x1 : r.x0) : (high ? r.y1 : r.y0);
}

StBuildModel* CBuild::FindModel(const char16_t* file) {
    ASSERT(file);
    const StBuildName key{file};
    if (StBuildModel* model = m_modelTable.Find(key))
        return model;
    StBuildModel* model = new StBuildModel;
    model->name = file;
    m_modelTable.Add(model, key.GetHash());
    m_models.Add(model);
    return model;
}

void CBuild::AddPlacement(const char16_t* file, const Vec3& position, const Vec3& forward, const Vec3& up,
                          float scale, uint32_t key) {
    StBuildPlacement* placement = new StBuildPlacement;
    placement->model = FindModel(file);
    placement->position = position;
    placement->forward = forward;
    placement->up = up;
    placement->scale = scale;
    placement->key = key;
    m_placements.Add(placement);
}

void CBuild::LoadSolids(StBuildModel* model) {
    HFile file = ModelLoadCollision(model->name, nullptr);
    // Without a file the model keeps an empty solid list, and Run leaves its placements out.
    if (!file)
        return;
    TArray<uint32_t> flags, planeCounts;
    TArray<ModelCollisionRecord> planes;
    ModelCollisionReadPlanes(file, &flags, &planeCounts, &planes);
    HandleClose(file);
    ASSERT(flags.Count() == planeCounts.Count());
    // The planes of all solids lie in one flat array, and next is where the current solid's begin.
    // With counts of 6 and 5, solid 0 takes planes 0 to 5, solid 1 takes 6 to 10, and next ends at
    // 11.
    uint32_t next = 0;
    model->solids.SetCount(flags.Count());
    for (uint32_t i = 0; i < flags.Count(); ++i) {
        StBuildSolid& solid = model->solids[i];
        solid.flags = flags[i] & 15;
        ASSERT(next + planeCounts[i] <= planes.Count());
        solid.planes.Append(planes.Ptr() + next, planeCounts[i]);
        next += planeCounts[i];
    }
}

bool CBuild::ComputeVertices(StBuildModel* model) {
    if (model->verticesDone)
        return model->hasVertices;
    model->verticesDone = true;
    for (const StBuildSolid& solid : model->solids) {
        if (solid.planes.Count() > ST_MAX_SOLID_PLANES) {
            LogMsgW(LOG_ERROR,
                    u"Sight: a solid of model file '%s' has %u planes, more than %u: the model is left out",
                    model->name, solid.planes.Count(), ST_MAX_SOLID_PLANES);
            model->vertices.Clear();
            return false;
        }
        const uint32_t before = model->vertices.Count();
        StSolidVertices(reinterpret_cast<const uint8_t*>(solid.planes.Ptr()), solid.planes.Count(),
                        &model->vertices);
        // A solid that yields no vertex rejects the whole model: bounds taken from the other
        // solids alone could keep it out of cells it reaches. This also turns away a solid with no
        // planes, which WriteModels asserts against.
        if (model->vertices.Count() == before) {
            model->vertices.Clear();
            return false;
        }
    }
    model->hasVertices = true;
    return true;
}

bool CBuild::ComputeBounds(StBuildPlacement* p) {
    ModelBuildAxes(p->position, p->forward, p->up, p->scale, p->rows[0], p->rows[1], p->rows[2]);
    if (!ComputeVertices(p->model))
        return false;
    // A transform that cannot be inverted would be stored as it is: such a placement is left out.
    memcpy(p->inverse, p->rows, sizeof p->inverse);
    if (!StInvertTransform(p->inverse))
        return false;
    // The first vertex seeds the rectangle; starting from zeros would stretch the bounds to the
    // world origin.
    bool first = true;
    for (const Vec3& v : p->model->vertices) {
        const float x = p->rows[0][0] * v.x + p->rows[0][1] * v.y + p->rows[0][2] * v.z + p->rows[0][3];
        const float y = p->rows[1][0] * v.x + p->rows[1][1] * v.y + p->rows[1][2] * v.z + p->rows[1][3];
        if (first) {
            p->bounds = Rect{x, y, x, y};
            first = false;
            continue;
        }
        p->bounds.x0 = x < p->bounds.x0 ? x : p->bounds.x0;
        p->bounds.x1 = x > p->bounds.x1 ? x : p->bounds.x1;
        p->bounds.y0 = y < p->bounds.y0 ? y : p->bounds.y0;
        p->bounds.y1 = y > p->bounds.y1 ? y : p->bounds.y1;
    }
    return true;
}

StBuildNode* CBuild::NewNode(const Rect& rect, float split) {
    StBuildNode* node = new StBuildNode;
    node->rect = rect;
    node->split = split;
    m_nodes.Add(node);
    return node;
}

void CBuild::Insert(StBuildPlacement* placement, StBuildNode* node, uint32_t axis) {
    const Rect& n = node->rect;
    const Rect& p = placement->bounds;
    const float areaN = (n.x1 - n.x0) * (n.y1 - n.y0);
    const float areaP = (p.x1 - p.x0) * (p.y1 - p.y0);
    // In a cell of 100 by 100 the limit is 2500, so a placement of 40 by 50 goes down once the
    // cell is full or split, while one of 60 by 50 stays. Placements already listed go down with a
    // split whatever their size.
    if ((node->children[0] || node->models.Count() >= NODE_FILL) && areaP <= 0.25f * areaN) {
        // A node without area, or one whose halves would be itself, is never split: points
        // would split it for ever.
        const bool splits = node->children[0] || (areaN > 0.0f && node->split > Axis(n, axis, false) &&
                                                  node->split < Axis(n, axis, true));
        if (splits) {
            if (!node->children[0])
                Split(node, axis);
            Distribute(placement, node, axis);
            return;
        }
    }
    node->models.Add(placement);
}

// Cuts at node->split along axis and gives both halves the middle of the other axis as their own
// split. A root of 0 to 100 in x and 0 to 80 in y gets halves that meet at x = 50, each to be cut
// at y = 40.
void CBuild::Split(StBuildNode* node, uint32_t axis) {
    const Rect& r = node->rect;
    if (axis == 0) {
        const float split = (r.y0 + r.y1) * 0.5f;
        node->children[0] = NewNode(Rect{r.x0, r.y0, node->split, r.y1}, split);
        node->children[1] = NewNode(Rect{node->split, r.y0, r.x1, r.y1}, split);
    } else {
        const float split = (r.x0 + r.x1) * 0.5f;
        node->children[0] = NewNode(Rect{r.x0, r.y0, r.x1, node->split}, split);
        node->children[1] = NewNode(Rect{r.x0, node->split, r.x1, r.y1}, split);
    }
    TArray<StBuildPlacement*> listed = std::move(node->models);
    node->models.Clear();
    for (StBuildPlacement* placement : listed)
        Distribute(placement, node, axis);
}

void CBuild::Distribute(StBuildPlacement* placement, StBuildNode* node, uint32_t axis) {
    ASSERT(node->children[0] && node->children[1]);
    const float lo = Axis(placement->bounds, axis, false);
    const float hi = Axis(placement->bounds, axis, true);
    // Touching the split is not crossing it. With a split of 50, bounds of 50 to 60 go to the high
    // child, 40 to 50 to the low one, and 45 to 55 to both, so a placement can be listed in
    // several nodes.
    if (lo >= node->split) {
        Insert(placement, node->children[1], axis ^ 1);
    } else if (hi <= node->split) {
        Insert(placement, node->children[0], axis ^ 1);
    } else {
        Insert(placement, node->children[0], axis ^ 1);
        Insert(placement, node->children[1], axis ^ 1);
    }
}

// Children[1]'s subtree comes before children[0]'s.
void CBuild::TreeOrder(TArray<StBuildNode*>* order) const {
    TArray<StBuildNode*> stack;
    stack.Add(m_root);
    while (stack.Count()) {
        StBuildNode* node = stack.Top();
        stack.SetCount(stack.Count() - 1);
        order->Add(node);
        if (node->children[0]) {
            // Pushed first, so popped last. Parents still come before their children, which
            // TreeIsWhole demands of the offsets. For a root R with children A and B, and B with C
            // and D, the order is R, B, D, C, A.
            stack.Add(node->children[0]);
            stack.Add(node->children[1]);
        }
    }
}

void CBuild::WriteModels(const TArray<StBuildNode*>& order, TArray<uint8_t>* buffer) {
    for (const StBuildNode* node : order) {
        for (const StBuildPlacement* placement : node->models) {
            StBuildModel& model = *placement->model;
            // Only the first placement met writes the model's bytes. Models with no placement in
            // the tree are not written.
            if (model.byteOffset != UNSET)
                continue;
            model.byteOffset = buffer->Count();
            ASSERT(model.solids.Count());
            AppendU32(buffer, model.solids.Count());
            // The list precedes the solids whose offsets it holds, so its room is reserved here
            // and filled as each solid starts. For a first model with two solids of 6 planes, the
            // list is at 4 and the solids at 12 and 12 + 8 + 96 = 116.
            const uint32_t list = buffer->Count();
            memset(buffer->New(4 * model.solids.Count()), 0, 4 * model.solids.Count());
            for (uint32_t i = 0; i < model.solids.Count(); ++i) {
                const StBuildSolid& solid = model.solids[i];
                StoreU32(buffer, list + 4 * i, buffer->Count());
                AppendU32(buffer, solid.flags);
                ASSERT(solid.planes.Count());
                AppendU32(buffer, solid.planes.Count());
                buffer->Append(reinterpret_cast<const uint8_t*>(solid.planes.Ptr()), solid.planes.Bytes());
            }
        }
    }
}

void CBuild::WritePlacements(const TArray<StBuildNode*>& order, TArray<uint8_t>* buffer) {
    for (const StBuildNode* node : order) {
        for (StBuildPlacement* listed : node->models) {
            StBuildPlacement& placement = *listed;
            if (placement.index != UNSET)
                continue;
            ASSERT(buffer->Count() % sizeof(StPlacement) == 0);
            // A record is 4 bytes of model offset, 48 of transform and 4 of key, so the one that
            // starts at byte 112 gets index 2.
            placement.index = buffer->Count() / ST_PLACEMENT_BYTES;
            ASSERT(placement.model->byteOffset != (unsigned)-1);
            AppendU32(buffer, placement.model->byteOffset);
            for (uint32_t r = 0; r < 3; ++r)
                for (uint32_t c = 0; c < 4; ++c)
                    AppendF32(buffer, placement.inverse[r][c]);
            AppendU32(buffer, placement.key);
        }
    }
}

// Children come after their parent in the block, so their offsets are unknown while it is written.
// The first pass leaves two zeros and the second overwrites them for inner nodes. A leaf keeps the
// zeros, which can mean no child because offset 0 is the root.
void CBuild::WriteNodes(const TArray<StBuildNode*>& order, TArray<uint8_t>* buffer) {
    for (StBuildNode* node : order) {
        ASSERT(node->byteOffset == (unsigned)-1);
        node->byteOffset = buffer->Count();
        AppendU32(buffer, 0);
        AppendU32(buffer, 0);
        AppendF32(buffer, node->split);
        AppendU32(buffer, node->models.Count());
        for (uint32_t i = 0; i < node->models.Count(); ++i) {
            ASSERT(node->models[i]->index != (unsigned)-1);
            AppendU32(buffer, node->models[i]->index);
        }
    }
    for (const StBuildNode* node : order) {
        if (!node->children[0])
            continue;
        ASSERT(node->children[1]);
        ASSERT(node->children[0]->byteOffset != (unsigned)-1 &&
               node->children[1]->byteOffset != (unsigned)-1);
        StoreU32(buffer, node->byteOffset, node->children[0]->byteOffset);
        StoreU32(buffer, node->byteOffset + 4, node->children[1]->byteOffset);
    }
}

void CBuild::Run(const StBuildInput& input, const Rect& mapRect, TArray<uint8_t>* nodesOut,
                 TArray<uint8_t>* placementsOut, TArray<uint8_t>* modelsOut) {
    m_root = NewNode(mapRect, (mapRect.x0 + mapRect.x1) * 0.5f);
    for (uint32_t i = 0; i < input.propCount; ++i) {
        const PropsPlacement& prop = input.props[i];
        if (prop.flags & 0x80)
            continue;
        AddPlacement(prop.fileName, prop.position, prop.forward, prop.up, prop.scale, prop.key);
    }
    // Zone models stand upright whatever way their records face.
    for (uint32_t i = 0; i < input.zoneCount; ++i) {
        const ZnPlacement& zone = input.zones[i];
        // Zone models have no key, so StSetPlacementState cannot reach them and their state stays
        // 0.
        AddPlacement(zone.name, zone.position, Vec3{0.0f, 1.0f, 0.0f}, zone.up, zone.scale, ST_KEY_NONE);
    }
    for (StBuildModel* model : m_models)
        LoadSolids(model);
    // The solid check has to come first: a model without solids would pass ComputeVertices with no
    // vertices and leave zero bounds.
    for (StBuildPlacement* placement : m_placements)
        if (placement->model->solids.Count() && ComputeBounds(placement))
            Insert(placement, m_root, 0);

    TArray<StBuildNode*> order;
    TreeOrder(&order);
    WriteModels(order, modelsOut);
    WritePlacements(order, placementsOut);
    WriteNodes(order, nodesOut);
}

}  // namespace StBuildDetail

void StSolidVertices(const uint8_t* planeBytes, uint32_t planeCount, TArray<Vec3>* vertices) {
    if (!planeCount)
        return;
    TArray<float> stream;
    stream.SetCount(4 * planeCount);
    memcpy(stream.Ptr(), planeBytes, stream.Bytes());
    const float(*planes)[4] = reinterpret_cast<const float(*)[4]>(stream.Ptr());
    for (uint32_t i = 0; i < planeCount; ++i) {
        const float* a = planes[i];
        for (uint32_t j = i + 1; j < planeCount; ++j) {
            const float* b = planes[j];
            const Vec3 ab{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            for (uint32_t k = j + 1; k < planeCount; ++k) {
                const float* c = planes[k];
                const Vec3 bc{b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2],
                              b[0] * c[1] - b[1] * c[0]};
                // Triple product of the normals. It is near 0 when two planes are parallel or all
                // three run along a common direction, and then they meet in no single point.
                const float det = a[0] * bc.x + a[1] * bc.y + a[2] * bc.z;
                if (std::fabs(det) < 0.01f)
                    continue;
                const Vec3 ca{c[1] * a[2] - c[2] * a[1], c[2] * a[0] - c[0] * a[2],
                              c[0] * a[1] - c[1] * a[0]};
                // Cramer's rule for the point on all three planes. For {1,0,0,-2}, {0,1,0,-3} and
                // {0,0,1,-4}, det is 1 and p is (2, 3, 4).
                const Vec3 p{-(a[3] * bc.x + b[3] * ca.x + c[3] * ab.x) / det,
                             -(a[3] * bc.y + b[3] * ca.y + c[3] * ab.y) / det,
                             -(a[3] * bc.z + b[3] * ca.z + c[3] * ab.z) / det};
                bool inside = true;
                // Rounding can put the point slightly outside the very planes it was made from,
                // hence the slack. Repeated corners do not matter to ComputeBounds, which takes
                // only minimum and maximum.
                for (uint32_t n = 0; n < planeCount && inside; ++n)
                    inside =
                        planes[n][0] * p.x + planes[n][1] * p.y + planes[n][2] * p.z + planes[n][3] <= 0.01f;
                if (inside)
                    vertices->Add(p);
            }
        }
    }
}

bool StInvertTransform(float rows[3][4]) {
    const float(*m)[4] = rows;
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    // For a uniform scale this is its cube: 0.01 gives 1e-6 and inverts, 0.002 gives 8e-9 and is
    // refused. The check below negates a comparison so that NaN fails it too.
    const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    // A mirrored transform (negative det) inverts like any other; a flat or non-finite one cannot.
    if (!(std::fabs(det) > 1e-8f) || !std::isfinite(det))
        return false;
    // Completed before rows is written, because m points at the same memory.
    const float inv[3][3] = {{c00 / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det,
                              (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det},
                             {c01 / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det,
                              (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det},
                             {c02 / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det,
                              (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det}};
    const float t[3] = {m[0][3], m[1][3], m[2][3]};
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 3; ++c)
            rows[r][c] = inv[r][c];
        // Undoes the translation in model space: a scale of 2 with an offset of 10 inverts to 0.5
        // and -5, so world 14 gives model 2.
        rows[r][3] = -(inv[r][0] * t[0] + inv[r][1] * t[1] + inv[r][2] * t[2]);
    }
    return true;
}

// The three arrays have to come in empty, since offsets and indices are taken from their current
// sizes and the root has to sit at offset 0.
void StBuild(const StBuildInput& input, const Rect& mapRect, TArray<uint8_t>* nodesOut,
             TArray<uint8_t>* placementsOut, TArray<uint8_t>* modelsOut) {
    StBuildDetail::CBuild build;
    build.Run(input, mapRect, nodesOut, placementsOut, modelsOut);
}
