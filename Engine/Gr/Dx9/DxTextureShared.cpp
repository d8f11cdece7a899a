/*
 * Keeps texture memory near a budget by changing how many top mip levels each texture skips. Each
 * step works on estimated sizes: over budget it drops a level from a few textures, and well under
 * budget, after a quiet period, it gives one level back. The caller's state carries the last frame
 * over budget and the number of reduced textures between steps.
 */
#include "Engine/Gr/Dx9/DxTextureShared.h"

#include <algorithm>
#include <vector>

namespace DxTextureSharedDetail {

constexpr uint32_t MAX_DROPS = 4;
constexpr uint32_t RESTORE_WAIT_FRAMES = 600;
constexpr uint64_t RESTORE_MARGIN = 0x100000;

uint64_t Bytes(const DxBudgetTexture& t, uint32_t skipped) {
    return DxTextureEstimateBytes(t.width, t.height, t.bitsPerPixel, t.levels, skipped);
}

bool Adjustable(const DxBudgetTexture& t) {
    // A 4 x 4 texture is as small as a block-compressed level gets: never reduced.
    return t.usedThisFrame && t.managed && !(t.flags & (DX_TEXTURE_FIXED_LOD | DX_TEXTURE_NO_BUDGET)) &&
           (t.width > 4 || t.height > 4);
}

}  // namespace DxTextureSharedDetail

uint32_t DxTextureEstimateBytes(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t levels,
                                uint32_t skipped) {
    // A single-level texture has nothing to skip, so its full size is charged.
    const uint32_t s = levels > 1 ? skipped : 0;
    // Shifting a 32-bit value by 32 or more is undefined, hence the test; a side never falls below
    // 1.
    const uint64_t w = s < 32 && (width >> s) ? width >> s : 1;
    const uint64_t h = s < 32 && (height >> s) ? height >> s : 1;
    const uint64_t bytes = w * h * bitsPerPixel / 8;
    // A full mip chain adds about a third: 256 x 256 at 32 bits with one level skipped is 65536
    // bytes, charged as 87381.
    const uint64_t charged = levels > 1 ? bytes * 4 / 3 : bytes;
    return charged > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(charged);
}

uint32_t DxTextureManageBudgetStep(DxBudgetState* state, DxBudgetTexture* textures, uint32_t count,
                                   uint32_t frame, uint64_t budget, uint64_t used, uint64_t surfaces) {
    using namespace DxTextureSharedDetail;
    // Once surfaces alone take seven eighths of the budget, shrinking textures is not attempted.
    if (!budget || surfaces >= budget / 8 * 7)
        return 0;
    std::vector<DxBudgetTexture*> candidates;
    uint64_t total = surfaces + used;
    if (total > budget) {
        // Set even if no texture can shrink, so the restore wait restarts on every step over
        // budget.
        state->lastReduction = frame;
        for (uint32_t i = 0; i < count; ++i)
            if (Adjustable(textures[i]) && textures[i].skipped + 1 < textures[i].levels)
                candidates.push_back(&textures[i]);
        std::stable_sort(
            candidates.begin(), candidates.end(), [](const DxBudgetTexture* a, const DxBudgetTexture* b) {
                // Least reduced textures go first, then those with the larger nearestUse, which
                // spreads the loss.
                return a->skipped != b->skipped ? a->skipped < b->skipped : a->nearestUse > b->nearestUse;
            });
        uint32_t dropped = 0;
        for (DxBudgetTexture* t : candidates) {
            if (dropped == MAX_DROPS || total <= budget)
                break;
            const uint64_t before = Bytes(*t, t->skipped);
            // reducedCount counts textures above baseSkip, so it changes only when one leaves or
            // returns to that level.
            if (t->skipped == state->baseSkip)
                ++state->reducedCount;
            ++t->skipped;
            total -= before - Bytes(*t, t->skipped);
            ++dropped;
        }
        return dropped;
    }
    // The margin test comes before the subtraction, which would wrap for a smaller budget.
    if (!state->reducedCount || frame - state->lastReduction <= RESTORE_WAIT_FRAMES ||
        budget < RESTORE_MARGIN || total >= budget - RESTORE_MARGIN)
        return 0;
    for (uint32_t i = 0; i < count; ++i)
        if (Adjustable(textures[i]) && textures[i].skipped > state->baseSkip)
            candidates.push_back(&textures[i]);
    std::stable_sort(
        candidates.begin(), candidates.end(), [](const DxBudgetTexture* a, const DxBudgetTexture* b) {
            return a->skipped != b->skipped ? a->skipped > b->skipped : a->nearestUse < b->nearestUse;
        });
    for (DxBudgetTexture* t : candidates) {
        const uint64_t grown = total - Bytes(*t, t->skipped) + Bytes(*t, t->skipped - 1);
        // The regained level must leave the margin free, or the next step could drop it again; a
        // texture too large to fit is passed over for the next.
        if (grown < budget - RESTORE_MARGIN) {
            --t->skipped;
            if (t->skipped == state->baseSkip)
                --state->reducedCount;
            return 1;
        }
    }
    return 0;
}
