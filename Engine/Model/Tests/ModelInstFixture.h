// The fixture of the instance tests: model files written to a temporary folder, instances made
// from them and closed at the end, the data cache emptied and checked.
#pragma once

#include "Engine/Model/ModelInt.h"
#include "Testing/GrRecorder.h"
#include "Testing/ImageFiles.h"
#include "Testing/LogCapture.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/Testing.h"
#include "tools/AmatWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ModelTesting {

using Testing::ModelFileWriter;

// A model the build takes as loaded: one mesh on one material, one sequence, and link points.
inline ModelFileWriter Drawable() {
    ModelFileWriter w;
    w.layered.push_back({});
    Testing::ModelGeosetDesc set;
    set.indices[0] = {0, 1, 2};
    set.indices[1] = set.indices[0];
    set.indices[2] = set.indices[0];
    set.modelFvf = 0x1;
    const float positions[9] = {0, 0, 0, 10, 0, 0, 0, 10, 0};
    set.vertices.resize(sizeof positions);
    memcpy(set.vertices.data(), positions, sizeof positions);
    // Two meshes: enough to keep impostors allowed.
    w.geosets = {set, set};
    w.linkPoints = {{7, {}, 0, 0}, {7, {}, 0, 0}, {MODEL_FOCUS_LINK_KEY, {}, 0, 0}};
    w.cylinders = {{0, 20, 40, 0}, {2, 5, 0, 0}};
    w.skeletonFlags = 0x2;
    w.sequences = {{0, 11}, {0, 12}};
    return w;
}

// One vertex of the layout parts are combined in: position, group word, normal, one texture
// coordinate set (model format 0x17).
struct SkinnedVertex {
    float position[3];
    uint32_t group;
    float normal[3];
    float uv[2];
};

// A mesh that parts of composites can carry: one triangle per three vertices, all levels alike.
inline Testing::ModelGeosetDesc SkinnedMesh(const std::vector<SkinnedVertex>& vertices, uint16_t material = 0,
                                            std::vector<uint32_t> groupSizes = {1},
                                            std::vector<uint32_t> transforms = {0}) {
    Testing::ModelGeosetDesc set;
    set.material = material;
    set.modelFvf = 0x17;
    set.vertices.resize(vertices.size() * sizeof(SkinnedVertex));
    memcpy(set.vertices.data(), vertices.data(), set.vertices.size());
    for (uint16_t i = 0; i < vertices.size(); ++i)
        set.indices[0].push_back(i);
    set.indices[1] = set.indices[2] = set.indices[0];
    set.groupSizes = std::move(groupSizes);
    set.transforms = std::move(transforms);
    return set;
}

// A triangle in the plane z = 0 at (x, y), skinned by group 0.
inline std::vector<SkinnedVertex> Triangle(float x, float y, float size = 10) {
    return {{{x, y, 0}, 0, {0, 0, 1}, {0, 0}},
            {{x + size, y, 0}, 0, {0, 0, 1}, {1, 0}},
            {{x, y + size, 0}, 0, {0, 0, 1}, {0, 1}}};
}

class ModelInstTest : public ::testing::Test {
protected:
    void SetUp() override { ModelSetKeepUnused(1); }
    void TearDown() override {
        for (HModel m : m_models)
            ModelClose(m);
        ModelShutdown();
        EXPECT_EQ(ModelCacheCount(), 0u);
    }
    // The model file and, beside it, a white picture for each texture and a one-layer material for
    // each material file it names that is not there.
    std::u16string Write(const ModelFileWriter& writer) {
        for (const std::u16string& texture : writer.texPaths) {
            const std::string name(texture.begin(), texture.end());
            if (!name.empty() && name[0] != '/' && Testing::ReadFileBytes(m_dir.File(name)).empty())
                WriteTexture(name, 0xFFFFFFFF);
        }
        for (const std::u16string& material : writer.amatPaths) {
            const std::string name(material.begin(), material.end());
            if (!name.empty() && name[0] != '/' && Testing::ReadFileBytes(m_dir.File(name)).empty())
                Testing::WriteFileBytes(m_dir.File(name),
                                        AmatWriter().Header({}).Layers({AmatLayer{}}).Bytes());
        }
        const std::string path = m_dir.File("i" + std::to_string(m_next++) + ".mdl");
        EXPECT_TRUE(writer.WriteFile(path, 2));
        return Testing::Wide(path);
    }
    // A 4 x 4 picture of one colour (ARGB) in the test folder.
    std::string WriteTexture(const std::string& name, uint32_t argb) {
        Testing::CByteBuilder b = Testing::TgaHeader(2, 4, 4, 32, 0x28);
        for (int i = 0; i < 16; ++i)
            b.U8(argb).U8(argb >> 8).U8(argb >> 16).U8(argb >> 24);
        const std::string path = m_dir.File(name);
        Testing::WriteFileBytes(path, b.Get());
        return path;
    }
    HModel Keep(HModel model) {
        m_models.push_back(model);
        return model;
    }
    HModel Create(const std::u16string& name, uint32_t flags = 0) {
        return Keep(ModelCreate(name.c_str(), Vec3{1, 2, 3}, flags));
    }
    // A drawable model with one sequence (0 to 40 s) whose skeleton holds these packed bones.
    CModel* WithPackedBones(const std::vector<uint8_t>& packed, size_t bones) {
        ModelFileWriter w = Drawable();
        w.linkPoints.clear();
        w.sequences = {{0, 11, 0, 40000}};
        w.bones.resize(bones);
        CModel* m = ModelFromHandle(Create(Write(w)));
        m->m_skel->m_bones.SetCount(0);
        m->m_skel->m_bones.Append(packed.data(), uint32_t(packed.size()));
        return m;
    }

    Testing::TempDir m_dir;
    Testing::LogCapture m_log;
    std::vector<HModel> m_models;
    uint32_t m_next = 0;
};

struct SoundCall {
    std::u16string name;
    uint32_t flags;
    SndVec3 position;
    float distance;
};
inline std::vector<SoundCall> s_plays;
inline std::vector<std::pair<uint32_t, int32_t>> s_params;
// Moves: the sound and where; sounds listed as stopped answer 0.
inline std::vector<std::pair<HSound, SndVec3>> s_moves;
inline std::vector<HSound> s_stopped;
inline uint32_t s_closes;

inline HSound FakePlay(const char16_t* name, uint32_t flags, const SndVec3& position, float distance) {
    s_plays.push_back({name, flags, position, distance});
    return reinterpret_cast<HSound>(uintptr_t(s_plays.size()));
}
inline void FakeParam(HSound, uint32_t key, int32_t value) {
    s_params.emplace_back(key, value);
}
inline void FakeClose(HSound) {
    ++s_closes;
}
inline uint32_t FakePosition(HSound sound, const SndVec3& position) {
    s_moves.emplace_back(sound, position);
    for (HSound stopped : s_stopped)
        if (stopped == sound)
            return 0;
    return 1;
}

// Records the sound calls of the instances for as long as it lives.
class SoundFake {
public:
    SoundFake() {
        s_plays.clear();
        s_params.clear();
        s_closes = 0;
        s_moves.clear();
        s_stopped.clear();
        const ModelSoundProcs procs{FakePlay, FakeParam, FakeClose, FakePosition};
        m_previous = ModelSetSoundProcs(&procs);
    }
    ~SoundFake() { ModelSetSoundProcs(&m_previous); }

private:
    ModelSoundProcs m_previous;
};

// A windowed device on the recording back end, or null (with a failure) when it cannot be made.
inline HGrDevice RecordingDevice(Testing::GrRecorder& recorder) {
    HGrDevice device = GrDeviceCreate(recorder.InterfaceId(), 0, nullptr);
    EXPECT_NE(device, nullptr);
    if (device && !(GrDeviceSetMode(device, GR_MODE_WINDOWED) && GrDeviceValidate(device))) {
        ADD_FAILURE() << "the recording device does not validate";
        HandleClose(reinterpret_cast<HandleRec*>(device));
        return nullptr;
    }
    return device;
}

}  // namespace ModelTesting
