// Posing 1,000 instances of a 40-bone skeleton: our pose, which climbs the graphics core's transform
// stack by pop counts and stores each bone's matrix slot, beside an Eigen evaluation of the same
// tracks that walks parent pointers (float affine transforms, quaternions blended the same way).
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/ModelInt.h"
#include "Testing/ModelFileWriter.h"
#include "bench/BenchRatio.h"

#include <Eigen/Geometry>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t BONES = 40;
constexpr uint32_t INSTANCES = 1000;
// Keys lie 30,000 apart, at 0, 30,000, 60,000 and 90,000. Value needs at least two keys, and the
// 90,000 at which both benchmarks wrap their time is the last key's time, so both must follow a
// change here.
constexpr uint32_t KEYS = 4;

struct Track {
    // Ascending, because Value finds its key by binary search.
    std::vector<int32_t> times;
    std::vector<float> values;  // 3 or 4 per key
};

struct Bone {
    // Index of the parent, or -1 for the root. A parent comes before its children in the array,
    // which Pack and the peer's loop both depend on.
    int parent;
    Eigen::Vector3f rest;
    Track tracks[3];  // position, rotation, scale
};

// A tree of chains: every fifth bone starts again from bone 0.
std::vector<Bone> MakeBones() {
    // A fixed seed gives the same random sequence on each run, so timings from different runs pose
    // the same skeleton.
    std::mt19937 rng(40);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<Bone> bones(BONES);
    for (uint32_t i = 0; i < BONES; ++i) {
        Bone& b = bones[i];
        // Bones 1 to 4 hang in a chain below bone 0, bone 5 goes back to bone 0, bone 6 hangs on
        // 5, and so on up to bone 39.
        b.parent = i == 0 ? -1 : (i % 5 == 0 ? 0 : int(i) - 1);
        b.rest = Eigen::Vector3f(u(rng), u(rng), u(rng) * 4);
        for (int k = 0; k < 3; ++k)
            for (uint32_t key = 0; key < KEYS; ++key) {
                b.tracks[k].times.push_back(int32_t(key * 30000));
                if (k == 1) {
                    // Stored as x, y, z, w. Adding 2 keeps w at 1 or more, so the vector is never
                    // near zero length when it is normalised.
                    Eigen::Vector4f q(u(rng), u(rng), u(rng), u(rng) + 2);
                    q.normalize();
                    b.tracks[k].values.insert(b.tracks[k].values.end(), q.data(), q.data() + 4);
                } else {
                    for (int c = 0; c < 3; ++c)
                        b.tracks[k].values.push_back(k == 2 ? 1 + 0.2f * u(rng) : u(rng));
                }
            }
    }
    return bones;
}

template <typename T>
void Put(std::vector<uint8_t>* out, T v) {
    // Copies bytes instead of writing through a typed pointer, because the offset may be
    // unaligned: a bone's three 16-bit counts take 6 bytes and 32-bit times follow them.
    const size_t at = out->size();
    out->resize(at + sizeof v);
    memcpy(out->data() + at, &v, sizeof v);
}

// The skeleton's bone block: headers with pop counts from the parents, then the track blocks.
std::vector<uint8_t> Pack(const std::vector<Bone>& bones) {
    std::vector<uint8_t> out;
    std::vector<int> stack;
    for (size_t i = 0; i < bones.size(); ++i) {
        uint32_t pops = 0;
        // The stack holds the path from the root to the previous bone. Before bone 5 it is 0, 1,
        // 2, 3, 4, so reaching parent 0 takes 4 pops, while bones 1 to 4 take none. This works
        // only if each parent is still on that path, that is, if the bones are in depth-first
        // order.
        while (!stack.empty() && stack.back() != bones[i].parent) {
            stack.pop_back();
            ++pops;
        }
        stack.push_back(int(i));
        for (int c = 0; c < 3; ++c)
            Put(&out, bones[i].rest[c]);
        Put(&out, pops);
    }
    for (const Bone& b : bones) {
        // Each bone's block has its three key counts first, then for each track all the times
        // followed by all the values. With 4 keys that is 6 + 64 + 80 + 64 = 214 bytes.
        for (const Track& t : b.tracks)
            Put(&out, uint16_t(t.times.size()));
        for (const Track& t : b.tracks) {
            for (int32_t time : t.times)
                Put(&out, time);
            for (float v : t.values)
                Put(&out, v);
        }
    }
    return out;
}

struct Scene {
    std::vector<Bone> bones = MakeBones();
    std::vector<HModel> models;
    std::vector<HGrModel> drawModels;
    std::string file;

    Scene() {
        Testing::ModelFileWriter w;
        w.layered.push_back({});
        Testing::ModelGeosetDesc set;
        set.indices[0] = {0, 1, 2};
        set.indices[1] = set.indices[2] = set.indices[0];
        set.vertices.resize(36);
        w.geosets = {set};
        // Default bones that only give the file the right bone count; the packed block replaces
        // them once the first model is loaded.
        w.bones.resize(BONES);
        w.sequences = {{0, 11, 0, int32_t((KEYS - 1) * 30000)}};
        file = (std::filesystem::temp_directory_path() / "BenchModelPose.mdl").string();
        w.WriteFile(file, 2);
        const std::u16string name(file.begin(), file.end());
        const std::vector<uint8_t> packed = Pack(bones);
        ModelSetKeepUnused(1);
        for (uint32_t i = 0; i < INSTANCES; ++i) {
            HModel model = ModelCreate(name.c_str(), Vec3{float(i), 0, 0}, MODEL_CREATE_NO_IMPOSTOR);
            CModel* m = ModelFromHandle(model);
            // The bone block is replaced once, through the first model, which suffices only
            // because models made from the same file share one m_skel. The old block is cleared
            // first, since Append adds to what is there.
            if (i == 0) {
                m->m_skel->m_bones.SetCount(0);
                m->m_skel->m_bones.Append(packed.data(), uint32_t(packed.size()));
            }
            // A draw model with a slot for every bone.
            HGrMaterial material = GrMaterialCreateColor(0xFFFFFFFF);
            HGrGeoset geometry = reinterpret_cast<HGrGeoset>(GrDynasetCreate(GR_FVF_POSITION, BONES - 1));
            // The model's own draw model is kept at the same index as its handle, so the
            // destructor can put it back.
            drawModels.push_back(m->m_grModel);
            m->m_grModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
            HandleClose(reinterpret_cast<HandleRec*>(geometry));
            HandleClose(reinterpret_cast<HandleRec*>(material));
            models.push_back(model);
        }
    }
    ~Scene() {
        for (uint32_t i = 0; i < models.size(); ++i) {
            CModel* m = ModelFromHandle(models[i]);
            // Closes the draw model made by the constructor and restores the original before
            // ModelClose, so each model is closed with the one it was created with. Shutdown and
            // the file's removal wait until all models are closed.
            HandleClose(reinterpret_cast<HandleRec*>(m->m_grModel));
            m->m_grModel = drawModels[i];
            ModelClose(models[i]);
        }
        ModelShutdown();
        std::filesystem::remove(file);
    }
};

Scene& TheScene() {
    // Built on the first call, ahead of the timed loop of whichever benchmark runs first, and used
    // by both so that they pose the same tracks.
    static Scene scene;
    return scene;
}

void BM_PoseInstances_Ours(benchmark::State& state) {
    Scene& scene = TheScene();
    int32_t t = 0;
    for (auto _ : state) {
        for (HModel model : scene.models) {
            CModel* m = ModelFromHandle(model);
            m->m_seqTime = t;
            // The push and the matching pop keep one instance's placement from building up on the
            // next.
            GrTransformPush(GR_TRANSFORM_WORLD);
            ModelApplyPlacement(m, false);
            if (!ModelPoseSkeleton(m, 0))
                state.SkipWithError("the skeleton does not pose");
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            // Each instance gets a different time, and the peer steps the same way. After 89,872
            // the next value is 9.
            t = (t + 137) % 90000;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * INSTANCES);
}
BENCHMARK(BM_PoseInstances_Ours)->Unit(benchmark::kMicrosecond);

// A key track's value at t: the pair around t, blended linearly (rotations the short way round,
// normalised).
template <int N>
Eigen::Matrix<float, N, 1> Value(const Track& s, int32_t t) {
    const size_t count = s.times.size();
    size_t lo = 0;
    float f = 0;
    // At or past the last key the final pair is used with a weight of 1, giving exactly the last
    // key and keeping lo + 1 in range. Before the first key, lo and f stay 0 and the first key
    // results.
    if (t >= s.times[count - 1]) {
        lo = count - 2;
        f = 1;
    } else if (t > s.times[0]) {
        // Finds the first key later than t. For t = 45,000 that is the key at 60,000, so lo is 1
        // and f is 0.5; for t exactly 30,000, lo is also 1 and f is 0.
        const auto it = std::upper_bound(s.times.begin(), s.times.end(), t);
        lo = size_t(it - s.times.begin()) - 1;
        f = float(t - s.times[lo]) / float(s.times[lo + 1] - s.times[lo]);
    }
    Eigen::Map<const Eigen::Matrix<float, N, 1>> a(&s.values[lo * N]), b(&s.values[(lo + 1) * N]);
    // A quaternion and its negative are the same rotation, so when the dot product is negative b
    // is negated to blend along the shorter arc.
    if (N == 4 && a.dot(b) < 0)
        return ((1 - f) * a - f * b).normalized();
    Eigen::Matrix<float, N, 1> r = (1 - f) * a + f * b;
    // A linear blend shortens a quaternion, so it is brought back to unit length; positions and
    // scales must keep their length.
    return N == 4 ? Eigen::Matrix<float, N, 1>(r.normalized()) : r;
}

void BM_PoseInstances_Peer(benchmark::State& state) {
    const std::vector<Bone>& bones = TheScene().bones;
    std::vector<Eigen::Affine3f> world(BONES), slots(BONES * INSTANCES);
    int32_t t = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < INSTANCES; ++i) {
            const Eigen::Affine3f placement(Eigen::Translation3f(float(i), 0, 0));
            // Runs in array order so that world already holds the parent's matrix for this
            // instance; a child visited first would pick up the previous instance's matrix.
            for (uint32_t k = 0; k < BONES; ++k) {
                const Bone& b = bones[k];
                const Eigen::Vector3f pos = b.rest + Value<3>(b.tracks[0], t);
                const Eigen::Vector4f q = Value<4>(b.tracks[1], t);
                const Eigen::Vector3f s = Value<3>(b.tracks[2], t);
                // Eigen's constructor takes w first, while the tracks store it last. The conjugate
                // of a unit quaternion is its inverse, so the bone turns the opposite way to the
                // stored value.
                Eigen::Affine3f local = Eigen::Translation3f(pos) *
                                        Eigen::Quaternionf(q[3], q[0], q[1], q[2]).conjugate() *
                                        Eigen::Scaling(s);
                // A child hangs on its parent's slot matrix, the rest position taken back out.
                world[k] = (b.parent < 0 ? placement : world[size_t(b.parent)]) * local *
                           Eigen::Translation3f(-b.rest);
                slots[size_t(i) * BONES + k] = world[k];
            }
            t = (t + 137) % 90000;
        }
        benchmark::DoNotOptimize(slots.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * INSTANCES);
}
BENCHMARK(BM_PoseInstances_Peer)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
