// The transform slots of a model: which slot holds each caller transform, the small program
// that blends the slots of multi-transform vertex groups, and the world bounds kept current for
// culling and ray tests.
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrModelInt.h"

#include <cmath>
#include <cstring>
#include "Base/Rtl/Str.h"

namespace GrCombinerDetail {

constexpr uint32_t END = 0xFFFFFFFF;
constexpr float TRANSLATION_LIMIT = 1000000.0f;
constexpr uint32_t BAD_TRANSFORM_LOGS = 8;

// Shared by all models: the slot choice while building, the transforms across a rebuild.
TArray<uint32_t> s_choice{64};
TArray<uint32_t> s_chosenCount{64};
TArray<GrMatrix> s_saved{64};
uint32_t s_badTransforms;

GrMatrix ZeroMatrix() {
    GrMatrix m;
    std::memset(&m, 0, sizeof(m));
    return m;
}

bool MovesOnly(const GrMatrix& m) {
    return !(m.flags & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE));
}

// The mean of n slots: the twelve floats summed in input order and scaled, the flags ORed. A row
// of the output depends on that row of the inputs alone, so writing row by row is safe when the
// output slot is one of the inputs.
template <uint32_t N>
inline void Blend(GrMatrix* matrices, const uint32_t* record, float factor) {
    const GrMatrix* inputs[N];
    for (uint32_t i = 0; i < N; ++i)
        inputs[i] = &matrices[record[1 + i]];
    GrMatrix& out = matrices[record[0]];
    uint32_t flags = inputs[0]->flags;
    for (uint32_t i = 1; i < N; ++i)
        flags |= inputs[i]->flags;
    for (uint32_t row = 0; row < 3; ++row) {
        float a = inputs[0]->m[row][0], b = inputs[0]->m[row][1], c = inputs[0]->m[row][2],
              d = inputs[0]->m[row][3];
        for (uint32_t i = 1; i < N; ++i) {
            a += inputs[i]->m[row][0];
            b += inputs[i]->m[row][1];
            c += inputs[i]->m[row][2];
            d += inputs[i]->m[row][3];
        }
        out.m[row][0] = a * factor;
        out.m[row][1] = b * factor;
        out.m[row][2] = c * factor;
        out.m[row][3] = d * factor;
    }
    out.flags = flags;
}

void ReportBadProgram(const CGrModel& model, uint32_t position) {
    const TArray<uint32_t>& program = model.m_combined.m_program;
    LogMsg(LOG_ERROR, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x", position,
           program.Count(), model.m_tag);
    char line[160];
    uint32_t used;
    uint32_t first;
    uint32_t last;
    if (program.Count() > 7) {
        used = uint32_t(StrPrintfA(line, sizeof(line), "GrCombiner: Instructions: "));
        first = position;
        last = position + 8 < program.Count() ? position + 8 : program.Count();
    } else {
        used = uint32_t(StrPrintfA(line, sizeof(line), "GrCombiner: All instructions: "));
        first = 0;
        last = program.Count();
    }
    for (uint32_t word = first; word < last && used + 10 < sizeof(line); ++word)
        used += uint32_t(StrPrintfA(line + used, sizeof(line) - used, "%08x ", program[word]));
    LogMsg(LOG_ERROR, "%s", line);
}

// A program that ends inside its section starting at `start`: the first record there that names a
// bad slot, or where the last whole record ends.
uint32_t OpenSectionBad(const uint32_t* program, uint32_t start, uint32_t count, uint32_t n, uint32_t slots) {
    uint32_t record = start;
    while (count - record > n) {
        for (uint32_t k = 0; k <= n; ++k)
            if (program[record + k] >= slots)
                return record;
        record += n + 1;
    }
    return record;
}

// Checks the whole program before any of it runs: four sections of whole records, each ended by
// END, every record word a slot below the matrices. False with the position of the first bad
// record (or of the missing end). One pass over the words; records are looked for on failure only.
bool PlainCheckProgram(const uint32_t* program, uint32_t count, uint32_t slots, uint32_t* badPosition) {
    uint32_t n = 4;
    uint32_t start = 0;
    uint32_t largest = 0;
    for (uint32_t at = 0; at < count; ++at) {
        const uint32_t word = program[at];
        if (word != END) {
            largest = word > largest ? word : largest;
            continue;
        }
        if ((at - start) % (n + 1) || largest >= slots) {
            // The first record of the section that runs into the end or names a bad slot.
            for (uint32_t record = start;; record += n + 1) {
                if (at - record <= n) {
                    *badPosition = record;
                    return false;
                }
                for (uint32_t k = 0; k <= n; ++k) {
                    if (program[record + k] >= slots) {
                        *badPosition = record;
                        return false;
                    }
                }
            }
        }
        if (n == 1)
            return true;
        --n;
        start = at + 1;
        largest = 0;
    }
    *badPosition = OpenSectionBad(program, start, count, n, slots);
    return false;
}

namespace {

// The first record of a section [start, end) that runs into the end or names a bad slot; the
// section is known to hold one.
uint32_t FirstBadRecord(const uint32_t* program, uint32_t start, uint32_t end, uint32_t n, uint32_t slots) {
    for (uint32_t record = start;; record += n + 1) {
        if (end - record <= n)
            return record;
        for (uint32_t k = 0; k <= n; ++k)
            if (program[record + k] >= slots)
                return record;
    }
}

// The first word at or after `at` that is not a slot below `slots` (an end is such a word), or
// count. Slots are the common case and specials rare: eight words are compared at once, four to a
// vector, with one branch for the eight.
uint32_t NextSpecial(const uint32_t* program, uint32_t at, uint32_t count, uint32_t slots) {
    typedef uint32_t Words __attribute__((vector_size(16)));
    const Words limit = {slots, slots, slots, slots};
    while (count - at >= 8) {
        Words low, high;
        std::memcpy(&low, program + at, sizeof(low));
        std::memcpy(&high, program + at + 4, sizeof(high));
        const auto hit = (low >= limit) | (high >= limit);
        uint64_t halves[2];
        std::memcpy(halves, &hit, sizeof(halves));
        if (halves[0] | halves[1])
            break;
        at += 8;
    }
    while (at < count && program[at] < slots)
        ++at;
    return at;
}

}  // namespace

// Section by section: the scan stops only at an end or a bad slot, so a sound program costs one
// comparison per word.
bool CheckProgram(const uint32_t* program, uint32_t count, uint32_t slots, uint32_t* badPosition) {
    // Without matrices no record can be sound, an empty first section included.
    if (!slots) {
        *badPosition = 0;
        return false;
    }
    uint32_t n = 4;
    uint32_t start = 0;
    for (;;) {
        uint32_t at = NextSpecial(program, start, count, slots);
        const bool badSlot = at < count && program[at] != END;
        while (at < count && program[at] != END)
            ++at;
        if (at == count)
            break;
        if ((at - start) % (n + 1) || badSlot) {
            *badPosition = FirstBadRecord(program, start, at, n, slots);
            return false;
        }
        if (n == 1)
            return true;
        --n;
        start = at + 1;
    }
    *badPosition = OpenSectionBad(program, start, count, n, slots);
    return false;
}

// Runs the program; false (after the report and a rebuild) when it names a slot past the
// matrices or is cut short. The check comes first, so the run itself needs none.
bool RunProgram(CGrModel* model) {
    CGrModelCombined& combined = model->m_combined;
    GrMatrix* matrices = combined.m_combinedMatrix.Ptr();
    const uint32_t* record = combined.m_program.Ptr();
    uint32_t bad = 0;
    if (!CheckProgram(record, combined.m_program.Count(), combined.m_combinedMatrix.Count(), &bad)) {
        ReportBadProgram(*model, bad);
        IGrModelBuildCombiner(model);
        return false;
    }
    for (; *record != END; record += 5)
        Blend<4>(matrices, record, 0.25f);
    for (++record; *record != END; record += 4)
        Blend<3>(matrices, record, 0.33333334f);
    for (++record; *record != END; record += 3)
        Blend<2>(matrices, record, 0.5f);
    for (++record; *record != END; record += 2)
        matrices[record[0]] = matrices[record[1]];
    return true;
}

// Calls visit(slot, transform count, transforms) for every vertex group of the model in slot
// order.
template <class Visit>
void ForEachGroup(const CGrModel* model, Visit visit) {
    for (uint32_t i = 0; i < model->m_submodel.Count(); ++i) {
        uint32_t groups, total;
        const uint32_t *counts, *list;
        IGrModelGeometryGroups(model->m_submodel[i], &groups, &counts, &list, &total);
        uint32_t listOffset = 0;
        for (uint32_t g = 0; g < groups; ++g) {
            visit(model->m_combined.m_combinedTransformRange[i] + g, counts[g], list + listOffset);
            listOffset += counts[g];
        }
    }
}

}  // namespace GrCombinerDetail

void IGrModelGeometryGroups(const GrSubmodel& submodel, uint32_t* groupCount, const uint32_t** transformCount,
                            const uint32_t** transforms, uint32_t* transformTotal) {
    if (submodel.dynaset) {
        *groupCount = submodel.dynaset->m_groupCount;
        *transformCount = submodel.dynaset->m_groupTransformCount.Ptr();
        *transforms = submodel.dynaset->m_groupTransforms.Ptr();
        *transformTotal = submodel.dynaset->m_transformCount;
        return;
    }
    const CGrGeosetData& data = *submodel.geoset->m_data;
    *groupCount = data.m_groupCountInUse;
    *transformCount = data.m_groupTransformCount.Ptr();
    *transforms = data.m_groupTransforms.Ptr();
    *transformTotal = data.m_transformCount;
}

void IGrModelBuildCombiner(CGrModel* model) {
    using namespace GrCombinerDetail;
    CGrModelCombined& combined = model->m_combined;
    const uint32_t submodelCount = model->m_submodel.Count();

    uint32_t T = 0;
    combined.m_combinedTransformRange.SetCount(submodelCount + 1);
    combined.m_combinedTransformRange[0] = 0;
    for (uint32_t i = 0; i < submodelCount; ++i) {
        uint32_t groups, total;
        const uint32_t *counts, *list;
        IGrModelGeometryGroups(model->m_submodel[i], &groups, &counts, &list, &total);
        if (total > T)
            T = total;
        combined.m_combinedTransformRange[i + 1] = combined.m_combinedTransformRange[i] + groups;
    }
    const uint32_t G = combined.m_combinedTransformRange[submodelCount];
    if (!G)
        AssertFailed("combinedTransformRange", __FILE__, __LINE__);

    // Each transform prefers the group of fewest transforms, then the highest slot.
    s_choice.SetCount(T);
    s_chosenCount.SetCount(T);
    combined.m_worldToCombined.SetCount(T);
    for (uint32_t t = 0; t < T; ++t) {
        s_choice[t] = END;
        s_chosenCount[t] = 0;
        combined.m_worldToCombined[t] = END;
    }
    uint32_t totalTransformCount = 0;
    ForEachGroup(model, [&](uint32_t slot, uint32_t n, const uint32_t* transforms) {
        if (!n)
            AssertFailed("transformCount", __FILE__, __LINE__);
        if (n > 4)
            AssertFailed("transformCount <= 4", __FILE__, __LINE__);
        totalTransformCount += n;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t t = transforms[k];
            const uint32_t key = (n << 24) - slot;
            if (key < s_choice[t]) {
                s_choice[t] = key;
                s_chosenCount[t] = n;
                combined.m_worldToCombined[t] = slot;
            }
        }
    });

    uint32_t extra = G;
    uint32_t directPlacements = 0;
    for (uint32_t t = T; t-- > 0;) {
        const uint32_t slot = combined.m_worldToCombined[t];
        if (slot == END) {
            combined.m_worldToCombined[t] = extra++;
        } else if (s_chosenCount[t] == 1) {
            ++directPlacements;
        } else {
            for (uint32_t lower = 0; lower < t; ++lower) {
                if (combined.m_worldToCombined[lower] == slot) {
                    combined.m_worldToCombined[t] = extra++;
                    break;
                }
            }
        }
    }
    combined.m_combinedMatrix.SetCount(extra);
    for (GrMatrix& m : combined.m_combinedMatrix)
        m = ZeroMatrix();
    if (!(G >= directPlacements))
        AssertFailed("combinedTransformRange >= directPlacements", __FILE__, __LINE__);
    if (!(totalTransformCount >= G))
        AssertFailed("totalTransformCount >= combinedTransformRange", __FILE__, __LINE__);

    const uint32_t instructionCount = G + totalTransformCount - 2 * directPlacements + 4;
    combined.m_program.SetCount(instructionCount);
    uint32_t instruction = 0;
    for (uint32_t n = 4; n >= 1; --n) {
        ForEachGroup(model, [&](uint32_t slot, uint32_t count, const uint32_t* transforms) {
            if (count != n || (n == 1 && combined.m_worldToCombined[transforms[0]] == slot))
                return;
            ASSERT(instruction + n + 1 <= instructionCount);
            combined.m_program[instruction++] = slot;
            for (uint32_t k = 0; k < n; ++k)
                combined.m_program[instruction++] = combined.m_worldToCombined[transforms[k]];
        });
        ASSERT(instruction < instructionCount);
        combined.m_program[instruction++] = END;
    }
    if (instruction != instructionCount)
        AssertFailed("instruction == instructionCount", __FILE__, __LINE__);

    combined.m_combinedBound.SetCount(G);
    combined.m_combinedTransformedBound.SetCount(G);
    combined.m_dynasetToBound.Clear();
    for (uint32_t i = 0; i < submodelCount; ++i) {
        GrSubmodel& submodel = model->m_submodel[i];
        const uint32_t first = combined.m_combinedTransformRange[i];
        if (submodel.dynaset) {
            for (uint32_t slot = first; slot < combined.m_combinedTransformRange[i + 1]; ++slot)
                combined.m_combinedBound[slot] = submodel.dynaset->m_bound;
            combined.m_dynasetToBound.Add(GrDynasetBound{submodel.dynaset, first});
        } else {
            IGrGeosetGetGroupBounds(submodel.geoset, &combined.m_combinedBound[first]);
        }
    }
    combined.m_combinedDirty = 1;
    IGrSceneChanged();
}

void IGrModelUpdateCombined(CGrModel* model) {
    CGrModelCombined& combined = model->m_combined;
    if (!(combined.m_combinedDirty || combined.m_dynasetToBound.Count()))
        AssertFailed("m_combinedDirty || m_dynasetToBound.Count()", __FILE__, __LINE__);
    if (combined.m_combinedDirty) {
        combined.m_combinedDirty = 0;
        if (!IGrModelRunCombiner(model))
            return;
    }
    for (const GrDynasetBound& entry : combined.m_dynasetToBound)
        combined.m_combinedBound[entry.slot] = entry.dynaset->m_bound;
    if (!combined.m_combinedTransformedBound.Count())
        AssertFailed("m_combinedTransformedBound.Count()", __FILE__, __LINE__);
    if (combined.m_combinedTransformedBound.Count() != combined.m_combinedBound.Count())
        AssertFailed("m_combinedTransformedBound.Count() == m_combinedBound.Count()", __FILE__, __LINE__);
    for (uint32_t slot = combined.m_combinedBound.Count(); slot-- > 0;) {
        const GrBound& bound = combined.m_combinedBound[slot];
        const GrMatrix& m = combined.m_combinedMatrix[slot];
        float* sphere = combined.m_combinedTransformedBound[slot].v;
        if (GrCombinerDetail::MovesOnly(m)) {
            sphere[0] = bound.centre.x + m.m[0][3];
            sphere[1] = bound.centre.y + m.m[1][3];
            sphere[2] = bound.centre.z + m.m[2][3];
            sphere[3] = bound.m_sphereRadius;
        } else {
            Vec3 centre;
            GrMatrixTransformPoint(m, &centre, bound.centre);
            sphere[0] = centre.x;
            sphere[1] = centre.y;
            sphere[2] = centre.z;
            sphere[3] = bound.m_sphereRadius * GrMatrixGetMaxScale(m);
        }
    }
    for (uint32_t i = 0; i < model->m_submodel.Count(); ++i) {
        const uint32_t first = combined.m_combinedTransformRange[i];
        const uint32_t count = combined.m_combinedTransformRange[i + 1] - first;
        GrBound& out = model->m_submodel[i].bound;
        if (count == 1 && GrCombinerDetail::MovesOnly(combined.m_combinedMatrix[first])) {
            const GrMatrix& m = combined.m_combinedMatrix[first];
            out = combined.m_combinedBound[first];
            out.centre.x += m.m[0][3];
            out.centre.y += m.m[1][3];
            out.centre.z += m.m[2][3];
        } else {
            GrBoundFromSpheres(&out, count, &combined.m_combinedTransformedBound[first].v);
        }
    }
}

bool IGrModelRunCombiner(CGrModel* model) {
    return GrCombinerDetail::RunProgram(model);
}

void IGrModelUpdateForRender(CGrModel* model) {
    if (model->m_combined.m_combinedDirty || model->m_combined.m_dynasetToBound.Count())
        IGrModelUpdateCombined(model);
}

const GrMatrix* IGrModelGetGroupMatrices(CGrModel* model, uint32_t submodel, uint32_t* count) {
    if (!(submodel < model->m_submodel.Count()))
        AssertFailed("submodel < m_submodel.Count()", __FILE__, __LINE__);
    CGrModelCombined& combined = model->m_combined;
    if (combined.m_combinedDirty)
        IGrModelUpdateCombined(model);
    const uint32_t offset = combined.m_combinedTransformRange[submodel];
    *count = combined.m_combinedTransformRange[submodel + 1] - offset;
    if (!(offset + *count <= combined.m_combinedBound.Count()))
        AssertFailed("offset + count <= m_combinedBound.Count()", __FILE__, __LINE__);
    return &combined.m_combinedMatrix[offset];
}

void IGrModelResetTransform(CGrModel* model, uint32_t index) {
    CGrModelCombined& combined = model->m_combined;
    if (!(index < combined.m_worldToCombined.Count()))
        AssertFailed("index < m_worldToCombined.Count()", __FILE__, __LINE__);
    GrMatrixSetIdentity(&combined.m_combinedMatrix[combined.m_worldToCombined[index]]);
    combined.m_combinedDirty = 1;
    IGrSceneChanged();
}

void IGrModelSaveTransforms(CGrModel* model) {
    const CGrModelCombined& combined = model->m_combined;
    GrCombinerDetail::s_saved.SetCount(combined.m_worldToCombined.Count());
    for (uint32_t t = 0; t < combined.m_worldToCombined.Count(); ++t)
        GrCombinerDetail::s_saved[t] = combined.m_combinedMatrix[combined.m_worldToCombined[t]];
}

void IGrModelRestoreTransforms(CGrModel* model) {
    CGrModelCombined& combined = model->m_combined;
    const uint32_t saved = GrCombinerDetail::s_saved.Count();
    const uint32_t count =
        saved < combined.m_worldToCombined.Count() ? saved : combined.m_worldToCombined.Count();
    for (uint32_t t = 0; t < count; ++t)
        combined.m_combinedMatrix[combined.m_worldToCombined[t]] = GrCombinerDetail::s_saved[t];
    combined.m_combinedDirty = 1;
    IGrSceneChanged();
}

void GrModelSetTransform(HGrModel model, uint32_t index) {
    GrModelSetTransformMatrix(model, index, GrTransformGet(GR_TRANSFORM_WORLD));
}

namespace GrCombinerDetail {

// One slot's matrix checked and stored: a shear is a caller's fault; a row that is not finite or a
// translation past the limit is logged and stored as the identity.
inline void SetSlot(CGrModel* ptr, uint32_t index, const GrMatrix& matrix) {
    GrMatrix m = matrix;
    if (m.flags & GR_MATRIX_SHEAR)
        AssertFailed("!(m.flags & GR_MATRIX_SHEAR)", __FILE__, __LINE__);
    float rowLength[3];
    bool bad = false;
    for (uint32_t r = 0; r < 3; ++r) {
        rowLength[r] = m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2];
        // Written so that NaN counts as bad.
        if (!(rowLength[r] < INFINITY) || !(std::fabs(m.m[r][3]) < TRANSLATION_LIMIT))
            bad = true;
    }
    if (bad) {
        if (s_badTransforms++ < BAD_TRANSFORM_LOGS) {
            LogMsg(LOG_ERROR, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)", int32_t(index),
                   ptr->m_tag, double(rowLength[0]), double(rowLength[1]), double(rowLength[2]));
            for (uint32_t r = 0; r < 3; ++r)
                LogMsg(LOG_ERROR, "(%f, %f, %f, %f)", double(m.m[r][0]), double(m.m[r][1]), double(m.m[r][2]),
                       double(m.m[r][3]));
        }
        GrMatrixSetIdentity(&m);
    }
    CGrModelCombined& combined = ptr->m_combined;
    if (!(index < combined.m_worldToCombined.Count()))
        AssertFailed("index < m_worldToCombined.Count()", __FILE__, __LINE__);
    combined.m_combinedMatrix[combined.m_worldToCombined[index]] = m;
}

}  // namespace GrCombinerDetail

void GrModelSetTransformMatrix(HGrModel model, uint32_t index, const GrMatrix* matrix) {
    IGrSceneChanged();
    CGrModel* ptr = IGrModelFromHandle(model);
    GrCombinerDetail::SetSlot(ptr, index, *matrix);
    ptr->m_combined.m_combinedDirty = 1;
    IGrSceneChanged();
}

void GrModelSetTransformMatrices(HGrModel model, uint32_t first, uint32_t count, const GrMatrix* matrices) {
    IGrSceneChanged();
    CGrModel* ptr = IGrModelFromHandle(model);
    // The slots' lines are asked for together, so their misses overlap instead of stalling the
    // stores one after another.
    const CGrModelCombined& combined = ptr->m_combined;
    for (uint32_t k = 0; k < count && first + k < combined.m_worldToCombined.Count(); ++k)
        __builtin_prefetch(&combined.m_combinedMatrix[combined.m_worldToCombined[first + k]], 1);
    for (uint32_t k = 0; k < count; ++k)
        GrCombinerDetail::SetSlot(ptr, first + k, matrices[k]);
    ptr->m_combined.m_combinedDirty = 1;
    IGrSceneChanged();
}

void GrModelGetTransform(HGrModel model, uint32_t index) {
    CGrModel* ptr = IGrModelFromHandle(model);
    const CGrModelCombined& combined = ptr->m_combined;
    if (!(index < combined.m_worldToCombined.Count()))
        AssertFailed("index < m_worldToCombined.Count()", __FILE__, __LINE__);
    GrTransformLoad(GR_TRANSFORM_WORLD, &combined.m_combinedMatrix[combined.m_worldToCombined[index]]);
}

void IGrModelResetBadTransformsForTest() {
    GrCombinerDetail::s_badTransforms = 0;
}
