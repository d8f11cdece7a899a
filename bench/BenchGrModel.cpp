// Models: the render call over 20,000 submodels in 500 models lit by 64 lights, in its own row; its
// sort beside std::sort of the same submodel pointers into the same order; the combiner's blends
// for 300 models of 60 blended groups beside Eigen computing the same means.
#include "BenchRatio.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModelInt.h"

#include <Eigen/Core>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Sets up two kinds of model scene and times the engine's work on them beside plain versions of
// the same work. RenderScene builds the device, lights and models once, on first use, and renders
// them so that the submodels have depths. Queued turns those submodels into the input that both
// sorts copy from, so it depends on that first render. BlendScene gives the combiner and Eigen the
// same random matrices and group lists. These scenes are function-local statics shared by the
// benchmarks, and main closes the render scene's models and device after the run.
constexpr uint32_t MODEL_COUNT = 500;
constexpr uint32_t SUBMODELS_PER_MODEL = 40;
constexpr uint32_t LIGHT_COUNT = 64;
constexpr uint32_t COMBINED_MODELS = 300;
constexpr uint32_t BLENDED_GROUPS = 60;
constexpr uint32_t COMBINED_TRANSFORMS = 64;

// A back end that accepts every stream: the benchmark measures the core's side alone.
uint32_t AcceptAll(uint32_t, uint32_t, const void*) {
    return DDI_OK;
}

// The submodel pointers point into the models' own storage, so they are good only while the
// handles in models stay open. They are listed model by model.
struct Scene {
    HGrDevice device = nullptr;
    std::vector<HGrModel> models;
    std::vector<GrSubmodel*> submodels;
};

Scene& RenderScene() {
    static Scene s_scene = [] {
        Scene scene;
        DdiBindBackEnd(GR_INTERFACE_DX9, AcceptAll);
        scene.device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        GrDeviceSetMode(scene.device, GR_MODE_WINDOWED);
        // The eye looks along positive z. Model origins have z from 0 to 1500, so they lie 1000 to
        // 2500 in front of it, short of the 3000 passed to the projection.
        const Vec3 eye{0, 0, -1000}, target{0, 0, 0}, up{0, 1, 0};
        const GrRect farRect{-3000, -3000, 3000, 3000};
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, &farRect, 3000.0f);

        std::mt19937 rng(9);
        std::uniform_real_distribution<float> across(-800.0f, 800.0f);
        std::uniform_real_distribution<float> depth(0.0f, 1500.0f);
        HGrLightZone zone = GrLightZoneCreate(GR_LIGHT_ZONE_ALONE);
        // The partition reaches 2000 each way, well past the lights, which are placed within 800
        // of the centre.
        GrLightZoneSetPartition(zone, GrRect{-2000, -2000, 2000, 2000}, 2);
        for (uint32_t i = 0; i < LIGHT_COUNT; ++i) {
            HGrLight light = GrLightCreateInZone(zone, GR_LIGHT_OMNI, {200, 180, 160}, 1.0f);
            GrLightSetPosition(light, Vec3{across(rng), across(rng), 0}, false);
            GrLightSetRange(light, 10.0f, 150.0f);
        }
        // Sixteen materials spread over the three sort kinds.
        static uint8_t pixels[64] = {};
        std::vector<HGrMaterial> materials;
        // By SORT_KIND below, 2 is ordered by state with the nearest first, 5 and 8 from far to
        // near, and 13 by state alone. Half of the materials therefore ask for a depth sort.
        const uint32_t sorts[4] = {2, 5, 13, 8};
        for (uint32_t i = 0; i < 16; ++i) {
            uint8_t* levels[1] = {pixels};
            HGrTexture texture =
                GrTextureCreate(levels, GR_FORMAT_ARGB_8888, {4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
            const uint32_t sort = sorts[i % 4];
            const uint32_t op = (sort == 2 || sort == 13) ? 0 : 7;
            materials.push_back(GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, sort));
        }
        std::vector<HGrGeoset> geosets;
        // The geosets are small triangles in a grid 8 wide and 5 high, 3 units apart. For i = 10,
        // x is 2 * 3 = 6 and y is 1 * 3 = 3. All the models share them.
        for (uint32_t i = 0; i < SUBMODELS_PER_MODEL; ++i) {
            const float x = float(i % 8) * 3.0f, y = float(i / 8) * 3.0f;
            Vec3 p[3] = {{x - 1, y - 1, 0}, {x, y + 1, 0}, {x + 1, y - 1, 0}};
            uint16_t indices[3] = {0, 1, 2};
            geosets.push_back(GrGeosetCreate(3, GR_FVF_POSITION, p, 3, indices, 0));
        }
        for (uint32_t m = 0; m < MODEL_COUNT; ++m) {
            // Each model starts one material further on than the last: submodel 14 of model 3
            // takes material 17 % 16 = 1. The 40 submodels cover each of the four sorts ten times,
            // whatever the start.
            std::vector<HGrMaterial> chosen;
            for (uint32_t i = 0; i < SUBMODELS_PER_MODEL; ++i)
                chosen.push_back(materials[(m + i) % materials.size()]);
            HGrModel model =
                GrModelCreate(SUBMODELS_PER_MODEL, geosets.data(), chosen.data(), nullptr, nullptr);
            // GrModelSetTransform is given only an index, so the matrix has to be in the world
            // transform before that call. Starting from the identity keeps the previous model's
            // place out of this one.
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            const Vec3 at{across(rng), across(rng), depth(rng)};
            GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
            GrModelSetTransform(model, 0);
            GrModelSetFrustumCurrent(model);
            GrModelSetLightZone(1, &model, zone);
            // The address of the element itself is kept, so the loop variable must stay a
            // reference. A copy would leave pointers to a dead local.
            for (GrSubmodel& submodel : IGrModelFromHandle(model)->m_submodel) {
                submodel.passFlags |= 0x80000;  // lit
                scene.submodels.push_back(&submodel);
            }
            scene.models.push_back(model);
        }
        // One render fills the depths that the peer sorts by.
        GrDeviceRender(scene.device, MODEL_COUNT, scene.models.data(), 0);
        GrDeviceFlush(scene.device);
        return scene;
    }();
    return s_scene;
}

// The whole render call: queueing, the sort, light selection and recording. No peer does all of
// it; its own row, to watch.
void BM_RenderCall(benchmark::State& state) {
    // Fetched before the loop, so that building the scene isn't timed.
    Scene& scene = RenderScene();
    for (auto _ : state) {
        GrDeviceRender(scene.device, MODEL_COUNT, scene.models.data(), 0);
        // The flush must happen between renders but isn't part of what is measured, so the clock
        // stops around it.
        state.PauseTiming();
        GrDeviceFlush(scene.device);
        state.ResumeTiming();
    }
    // An item is one submodel: 500 * 40 = 20,000 for each iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * MODEL_COUNT * SUBMODELS_PER_MODEL);
}

// The sort alone, ours against std::sort: the submodels as the queue leaves them (grouped by sort
// order, each group in model order) with the depth tables the render call makes for them.
constexpr uint32_t KIND_NONE = 0, KIND_STATE_NEAREST = 1, KIND_FAR_TO_NEAR = 2, KIND_STATE = 3;
// What each sort group orders by (the render call's own table; the sort check below catches a
// difference).
constexpr uint32_t SORT_KIND[GR_SORTS] = {
    KIND_NONE,        KIND_STATE_NEAREST, KIND_STATE_NEAREST, KIND_STATE_NEAREST, KIND_FAR_TO_NEAR,
    KIND_FAR_TO_NEAR, KIND_FAR_TO_NEAR,   KIND_FAR_TO_NEAR,   KIND_FAR_TO_NEAR,   KIND_FAR_TO_NEAR,
    KIND_FAR_TO_NEAR, KIND_FAR_TO_NEAR,   KIND_STATE,         KIND_STATE,         KIND_STATE,
    KIND_FAR_TO_NEAR, KIND_FAR_TO_NEAR};

// The queue and the tables that go with it. bounds[group] is the end of that group in queued, one
// past its last entry, and the group starts at the end of the one before, or at 0. Submodels with
// sort orders 2, 5 and 5 give bounds of 0, 0, 1, 1, 1, 3, and 3 from there on. The depth tables
// are indexed by shader or texture id and hold the smallest depth seen for it.
struct SortInput {
    std::vector<GrSubmodel*> queued;
    uint32_t bounds[GR_SORTS] = {};
    std::vector<float> shaderDepth;
    std::vector<float> textureDepth;
};

const SortInput& Queued() {
    static const SortInput s_input = [] {
        Scene& scene = RenderScene();
        SortInput input;
        // One pass over the submodels for each group keeps model order inside the group. An empty
        // group gets the same bound as the one before it.
        for (uint32_t group = 0; group < GR_SORTS; ++group) {
            for (GrSubmodel* submodel : scene.submodels)
                if (submodel->sortOrder == group)
                    input.queued.push_back(submodel);
            input.bounds[group] = uint32_t(input.queued.size());
        }
        // The tables grow to fit the highest id met, and new slots start at infinity, so the first
        // depth replaces it and an id that isn't used stays infinitely far. The minimum is taken
        // over the whole queue and not within one sort group.
        for (const GrSubmodel* submodel : input.queued) {
            if (input.shaderDepth.size() <= submodel->shaderId)
                input.shaderDepth.resize(submodel->shaderId + 1, std::numeric_limits<float>::infinity());
            if (input.textureDepth.size() <= submodel->texturesId)
                input.textureDepth.resize(submodel->texturesId + 1, std::numeric_limits<float>::infinity());
            input.shaderDepth[submodel->shaderId] =
                std::min(input.shaderDepth[submodel->shaderId], submodel->depth);
            input.textureDepth[submodel->texturesId] =
                std::min(input.textureDepth[submodel->texturesId], submodel->depth);
        }
        return input;
    }();
    return s_input;
}

// What a submodel's place in the order depends on: two submodels with the same answer may come in
// either order, since neither sort is stable.
std::vector<double> OrderKey(const GrSubmodel* s) {
    // Ids and float depths both fit a double exactly, so comparing keys loses nothing. The sort
    // order comes first, so keys made by different cases differ already in their first element.
    const SortInput& in = Queued();
    switch (SORT_KIND[s->sortOrder]) {
        case KIND_STATE_NEAREST:
            return {double(s->sortOrder),           in.shaderDepth[s->shaderId], double(s->shaderId),
                    in.textureDepth[s->texturesId], double(s->texturesId),       double(s->frustumId)};
        case KIND_FAR_TO_NEAR:
            // The depth is negated so that a smaller key still means an earlier place, as in the
            // other cases.
            return {double(s->sortOrder), -double(s->depth), double(s->shaderId), double(s->texturesId),
                    double(s->frustumId)};
        default:
            return {double(s->sortOrder), double(s->shaderId), double(s->texturesId), double(s->frustumId)};
    }
}

// Compares the keys place by place and not the pointers, so submodels with equal keys may have
// changed places. The size test comes first because the loop indexes b by a's length.
bool SameOrder(const std::vector<GrSubmodel*>& a, const std::vector<GrSubmodel*>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (OrderKey(a[i]) != OrderKey(b[i]))
            return false;
    return true;
}

// Sorts the whole list with one comparison, which reads the group from sortOrder and doesn't need
// the bounds. Each case decides only where its depths differ. Otherwise it falls through to the
// shader, texture and frustum ids.
void PeerSort(std::vector<GrSubmodel*>* work) {
    const SortInput& in = Queued();
    const float* shaderDepth = in.shaderDepth.data();
    const float* textureDepth = in.textureDepth.data();
    std::sort(work->begin(), work->end(), [=](const GrSubmodel* a, const GrSubmodel* b) {
        if (a->sortOrder != b->sortOrder)
            return a->sortOrder < b->sortOrder;
        switch (SORT_KIND[a->sortOrder]) {
            case KIND_FAR_TO_NEAR:
                if (a->depth != b->depth)
                    return a->depth > b->depth;
                break;
            case KIND_STATE_NEAREST:
                // Shaders go by their nearest submodel: with nearest depths of 120 for shader 4
                // and 300 for shader 2, all of shader 4 comes first. If the depths are equal, the
                // lower id goes first, which keeps each shader's submodels together.
                if (a->shaderId != b->shaderId && shaderDepth[a->shaderId] != shaderDepth[b->shaderId])
                    return shaderDepth[a->shaderId] < shaderDepth[b->shaderId];
                // Texture depth counts only within one shader. Comparing it across shaders would
                // break up the runs of equal shader.
                if (a->shaderId == b->shaderId && a->texturesId != b->texturesId &&
                    textureDepth[a->texturesId] != textureDepth[b->texturesId])
                    return textureDepth[a->texturesId] < textureDepth[b->texturesId];
                break;
            default:
                break;
        }
        if (a->shaderId != b->shaderId)
            return a->shaderId < b->shaderId;
        if (a->texturesId != b->texturesId)
            return a->texturesId < b->texturesId;
        // Entries equal in everything compare false both ways, as std::sort requires.
        return a->frustumId < b->frustumId;
    });
}

// Sorts in place. The bounds describe the layout of queued, so work must be a fresh copy of it and
// not a list that has been sorted already.
void OursSort(std::vector<GrSubmodel*>* work) {
    const SortInput& in = Queued();
    IGrRenderTestSortQueued(work->data(), in.bounds, in.shaderDepth.data(), in.textureDepth.data());
}

void BM_RenderSort_Ours(benchmark::State& state) {
    const SortInput& in = Queued();
    std::vector<GrSubmodel*> work, peer = in.queued;
    // The expected order is worked out once, outside the timed loop.
    PeerSort(&peer);
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs the unsorted queue again, or later ones would time the sorting of
        // sorted data. The copy is made with the clock stopped.
        work = in.queued;
        state.ResumeTiming();
        OursSort(&work);
        benchmark::DoNotOptimize(work.data());
    }
    // Checks the result of the last iteration, after timing has ended. A different order fails the
    // benchmark, since the two times would then not be for the same work.
    if (!SameOrder(work, peer))
        state.SkipWithError("the sort's order differs from std::sort's");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.queued.size()));
}

void BM_RenderSort_Peer(benchmark::State& state) {
    const SortInput& in = Queued();
    std::vector<GrSubmodel*> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = in.queued;
        state.ResumeTiming();
        PeerSort(&work);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.queued.size()));
}

// ---- Combiner ----

struct Blends {
    std::vector<CGrModel*> models;
    // The peer's copy: per model the transforms, and per group its transform list.
    std::vector<Eigen::Matrix<float, 3, 4>> transforms;
    // Runs parallel to transforms: entry t of model m is at m * 64 + t in both.
    std::vector<uint32_t> transformFlags;
    // One set of groups serves all the models. groupList holds the groups' transform indices end
    // to end, and groupCount says how many belong to each.
    std::vector<uint32_t> groupCount;
    std::vector<uint32_t> groupList;
    // The result for group g of model m goes to m * 60 + g. It is sized once in BlendScene, so the
    // timed loop doesn't allocate for it.
    std::vector<Eigen::Matrix<float, 3, 4>> out;
    std::vector<uint32_t> outFlags;
};

Blends& BlendScene() {
    static Blends s_blends = [] {
        Blends b;
        RenderScene();  // the device and the material
        std::mt19937 rng(4);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        std::vector<uint32_t> counts;
        std::vector<uint32_t> list;
        for (uint32_t g = 0; g < BLENDED_GROUPS; ++g) {
            // Group sizes cycle through 2, 3 and 4, so no group is a plain copy of one transform.
            // Group 10 has 2 + 1 = 3 entries: 70 % 64 = 6, 83 % 64 = 19 and 96 % 64 = 32. The
            // steps of 13 keep the entries of a group distinct.
            const uint32_t n = 2 + g % 3;
            counts.push_back(n);
            for (uint32_t k = 0; k < n; ++k)
                list.push_back((g * 7 + k * 13) % COMBINED_TRANSFORMS);
        }
        // The field order has to match the format flags given with it: the position, then the
        // group word.
        struct GroupVertex {
            float x, y, z;
            uint32_t group;
        };
        std::vector<GroupVertex> vertices;
        for (uint32_t g = 0; g < BLENDED_GROUPS; ++g)
            vertices.push_back({float(g), 0, 0, g});
        // There is one vertex for each group and there are no indices. The geoset is here for its
        // group lists, and its models aren't rendered in this benchmark.
        HGrGeoset geoset = GrGeosetCreateGroups(uint32_t(vertices.size()), GR_FVF_POSITION | GR_FVF_GROUP,
                                                vertices.data(), 0, nullptr, BLENDED_GROUPS, counts.data(),
                                                uint32_t(list.size()), list.data(), 0);
        static uint8_t pixels[64] = {};
        uint8_t* levels[1] = {pixels};
        HGrTexture texture =
            GrTextureCreate(levels, GR_FORMAT_ARGB_8888, {4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
        const uint32_t op = 0;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 2);
        for (uint32_t m = 0; m < COMBINED_MODELS; ++m) {
            HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
            for (uint32_t t = 0; t < COMBINED_TRANSFORMS; ++t) {
                GrMatrix matrix;
                for (auto& row : matrix.m)
                    for (float& f : row)
                        f = value(rng);
                matrix.flags = GR_MATRIX_ROTATION;
                // The matrix goes through the world transform, from which the model takes it into
                // slot t.
                GrTransformLoad(GR_TRANSFORM_WORLD, &matrix);
                GrModelSetTransform(model, t);
                // Copied element by element, so the different storage orders of the two matrix
                // types don't matter.
                Eigen::Matrix<float, 3, 4> e;
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c)
                        e(r, c) = matrix.m[r][c];
                b.transforms.push_back(e);
                b.transformFlags.push_back(matrix.flags);
            }
            b.models.push_back(IGrModelFromHandle(model));
        }
        b.groupCount = counts;
        b.groupList = list;
        b.out.resize(size_t(COMBINED_MODELS) * BLENDED_GROUPS);
        b.outFlags.resize(b.out.size());
        return b;
    }();
    return s_blends;
}

void BM_Combine_Ours(benchmark::State& state) {
    Blends& b = BlendScene();
    for (auto _ : state) {
        for (CGrModel* model : b.models)
            IGrModelRunCombiner(model);
        // Makes the compiler treat the blended matrices as read, so it can't drop the writes.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * COMBINED_MODELS * BLENDED_GROUPS);
}

void BM_Combine_Peer(benchmark::State& state) {
    Blends& b = BlendScene();
    // Reciprocals indexed by the number of transforms, so that a mean takes a multiplication and
    // not a division. Group sizes here are 2 to 4, so only the last three entries are used.
    static const float s_factor[5] = {0.0f, 1.0f, 0.5f, 0.33333334f, 0.25f};
    for (auto _ : state) {
        for (uint32_t m = 0; m < COMBINED_MODELS; ++m) {
            const Eigen::Matrix<float, 3, 4>* transforms = &b.transforms[size_t(m) * COMBINED_TRANSFORMS];
            const uint32_t* flags = &b.transformFlags[size_t(m) * COMBINED_TRANSFORMS];
            // A running start into groupList. With sizes 2, 3 and 4 the first groups start at 0, 2
            // and 5, and the fourth at 9. It goes back to 0 for each model because the lists are
            // shared.
            uint32_t at = 0;
            for (uint32_t g = 0; g < BLENDED_GROUPS; ++g) {
                const uint32_t n = b.groupCount[g];
                Eigen::Matrix<float, 3, 4> sum = Eigen::Matrix<float, 3, 4>::Zero();
                uint32_t orFlags = 0;
                for (uint32_t k = 0; k < n; ++k) {
                    sum += transforms[b.groupList[at + k]];
                    // The blend carries each flag that at least one of its sources has.
                    orFlags |= flags[b.groupList[at + k]];
                }
                at += n;
                b.out[size_t(m) * BLENDED_GROUPS + g] = sum * s_factor[n];
                b.outFlags[size_t(m) * BLENDED_GROUPS + g] = orFlags;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * COMBINED_MODELS * BLENDED_GROUPS);
}

BENCHMARK(BM_RenderCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderSort_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderSort_Peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Combine_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Combine_Peer)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The result is kept so that the teardown can run before it is returned.
    const int result = BenchRunWithRatios(argc, argv);
    // The models let go of their frustums before the last device takes the frustum cache down.
    Scene& scene = RenderScene();
    // The device is flushed while the models are still open, and it is closed last.
    GrDeviceFlush(scene.device);
    for (HGrModel model : scene.models)
        HandleClose(reinterpret_cast<HandleRec*>(model));
    HandleClose(reinterpret_cast<HandleRec*>(scene.device));
    return result;
}
