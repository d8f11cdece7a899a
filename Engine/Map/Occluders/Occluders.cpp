/*
 * Builds and searches the tree that finds occluders near a point. Each node holds two occluders as
 * centres, and further ones descend to the side of the nearer centre, widening that side's radius
 * on the way. The query uses the radii to skip subtrees out of reach. The tree borrows its
 * occluders, and loops with explicit stacks keep deep chains off the call stack.
 */
#include "Engine/Map/Occluders/Occluders.h"

#include "Base/Os/Assert.h"

#include <cmath>

namespace {

float DistSq(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

void Insert(OccluderNode* node, Occluder* occluder) {
    // Iterative: chains of many thousand nodes come from occluders placed in a row.
    for (;;) {
        if (!node->occluder[0]) {
            node->occluder[0] = occluder;
            return;
        }
        if (!node->occluder[1]) {
            node->occluder[1] = occluder;
            return;
        }
        const float d0 = DistSq(occluder->centroid, node->occluder[0]->centroid);
        const float d1 = DistSq(occluder->centroid, node->occluder[1]->centroid);
        // A tie goes to side 1.
        const uint32_t side = d1 > d0 ? 0 : 1;
        // Widened at each node passed, so the radius covers the whole subtree below.
        const float r = std::sqrt(side ? d1 : d0);
        if (r > node->radius[side])
            node->radius[side] = r;
        if (!node->child[side])
            node->child[side] = new OccluderNode;
        node = node->child[side];
    }
}

}  // namespace

// Deletes the nodes below the root; the root is part of COccluders and is only reset.
void OccludersFreeTree(OccluderNode* root) {
    TArray<OccluderNode*> stack;
    for (OccluderNode* child : root->child)
        if (child)
            stack.Add(child);
    while (stack.Count()) {
        OccluderNode* node = stack.Pop();
        for (OccluderNode* child : node->child)
            if (child)
                stack.Add(child);
        delete node;
    }
    *root = OccluderNode{};
}

void OccludersBuildTree(COccluders* occluders) {
    occluders->treeDirty = 0;
    OccludersFreeTree(&occluders->tree);
    for (Occluder* occluder : occluders->occluders)
        if (occluder->points.Count())  // without points there is no centroid to place
            Insert(&occluders->tree, occluder);
}

void OccludersQuery(const OccluderNode* root, const Vec3& position, float range,
                    TArray<const Occluder*>* out) {
    struct Step {
        const OccluderNode* node;
        uint32_t slot;
    };
    TArray<Step> stack;
    stack.Add(Step{root, 0});
    const float range2 = range * range;
    while (stack.Count()) {
        const Step step = stack.Pop();
        const OccluderNode* node = step.node;
        if (step.slot == 0)
            stack.Add(Step{node, 1});  // slot 1 after all of slot 0's subtree
        const Occluder* o = node->occluder[step.slot];
        if (!o)
            continue;
        const float d = DistSq(o->centroid, position);
        if (range2 >= d)
            out->Add(o);
        const OccluderNode* child = node->child[step.slot];
        // A centre out of range can still have children in range: at distance 1200, range 1000 and
        // radius 300, 1200 <= 1300 and the child is searched.
        if (child && std::sqrt(d) <= range + node->radius[step.slot])
            stack.Add(Step{child, 0});
    }
}
