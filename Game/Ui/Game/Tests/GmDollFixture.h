// The doll tests' start: a frame tree, the recording back end, a temporary archive with a fixture
// player (a composited skeleton carrying the camera presets' link points, optionally a focus
// sphere, and a drawable part for every base kind) and helpers that send the doll its messages
// and draw it.
#pragma once

#include "Game/Ui/Game/GmDoll.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/Tests/FrameLayoutFixture.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Model/Tests/ModelInstFixture.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Testing/CompositeDataWriter.h"
#include "Testing/CompositeFake.h"
#include "Testing/FakeClock.h"
#include "Testing/GrRecorder.h"
#include "Testing/ImageFiles.h"
#include "Testing/LogCapture.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/ProgramWiring.h"
#include "Testing/PropScope.h"
#include "Testing/TempArchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace GmDollTesting {

constexpr uint32_t SKELETON = 0x100, PART = 0x200, PART_TEXTURE = 0x300;
constexpr uint32_t LINK_KEYS[] = {0x8EBF, 0x9A20, 0x2483CC, 0x5F19EA9B, 0x932B878, 0x932A411};

inline uint32_t Word(uint32_t profession, int32_t height = 0, uint32_t sex = 0) {
    return CharCliAppearanceSet(3, profession) | CharCliAppearanceSet(5, uint32_t(height) & 0xF) |
           CharCliAppearanceSet(6, sex);
}

// A triangle in the form composited geometry takes: position, bone group and normal; with a
// texture, also texture coordinates and one layer of that texture (the file's first path).
inline Testing::ModelFileWriter Part(uint32_t textureFileId = 0) {
    Testing::ModelFileWriter w;
    w.layered.push_back({});
    Testing::ModelGeosetDesc set;
    set.indices[0] = {0, 1, 2};
    set.indices[1] = set.indices[2] = set.indices[0];
    set.modelFvf = 0x7;
    struct Vertex {
        float x, y, z;
        uint32_t group;
        float nx, ny, nz;
    };
    const Vertex vertices[3] = {{0, 0, 0, 0, 0, 0, -1}, {10, 0, -40, 0, 0, 0, -1}, {0, 10, -60, 0, 0, 0, -1}};
    set.vertices.resize(sizeof vertices);
    std::memcpy(set.vertices.data(), vertices, sizeof vertices);
    if (textureFileId) {
        struct Textured {
            Vertex v;
            float u, t;
        };
        set.modelFvf = 0x17;
        set.vertices.resize(sizeof(Textured) * 3);
        for (uint32_t i = 0; i < 3; ++i) {
            const Textured t{vertices[i], float(i & 1), float(i >> 1)};
            std::memcpy(set.vertices.data() + i * sizeof t, &t, sizeof t);
        }
        char16_t path[3];
        MakeArchiveFilePath(textureFileId, path);
        w.texPaths = {std::u16string(path, 2)};
        w.texModes = 1;
        w.layered[0].layers = {Testing::ModelTexLayer{}};
    }
    w.geosets = {set};
    return w;
}

inline void PutModelFile(Testing::TempArchive& archive, uint32_t fileId,
                         const Testing::ModelFileWriter& writer) {
    const std::vector<uint8_t> bytes = writer.Save(2);
    archive.PutExpanded(fileId, bytes.data(), uint32_t(bytes.size()));
}

// A flat picture of one colour (0xAARRGGBB) as a TGA file.
inline std::string FlatTexture(uint32_t argb) {
    Testing::CByteBuilder b = Testing::TgaHeader(2, 4, 4, 32, 0x28);
    for (int i = 0; i < 16; ++i)
        b.U8(uint8_t(argb)).U8(uint8_t(argb >> 8)).U8(uint8_t(argb >> 16)).U8(uint8_t(argb >> 24));
    const std::vector<uint8_t> bytes = b.Get();
    return std::string(bytes.begin(), bytes.end());
}

// The fixture player for profession 1 in every race: a composited skeleton that carries the
// presets' link points at heights 10, 20, ... and a drawable part for every base kind, plain
// white or, with a part colour, textured in that colour. Its first bounding cylinder has the top
// given (-70: no positive extent over its bottom, 0).
inline void PutPlayer(Testing::TempArchive& archive, Testing::CompositeState& composites, bool sphere,
                      uint32_t partColor = 0, float top = -70) {
    Testing::ModelFileWriter skeleton;
    skeleton.geometry = false;
    skeleton.skeletonFlags = 0x1;
    float z = -10;
    for (uint32_t key : LINK_KEYS) {
        Testing::ModelLinkPointDesc point;
        point.key = key;
        point.position[0] = 1;
        point.position[1] = 2;
        point.position[2] = z;
        z -= 10;
        skeleton.linkPoints.push_back(point);
    }
    skeleton.cylinders = {{0, 8, top, 0}, {1, 6, -60, 0}, {2, 12, 0, 0}};
    if (sphere) {
        Testing::ModelLinkPointDesc focus;
        focus.key = MODEL_FOCUS_LINK_KEY;
        focus.position[2] = -44;
        skeleton.linkPoints.push_back(focus);
    }
    // The model cache keeps files.
    const uint32_t skeletonFile = SKELETON + (sphere ? 1 : 0) + (top != -70 ? 2 : 0);
    PutModelFile(archive, skeletonFile, skeleton);
    // The model cache keeps files: a coloured part is a file of its own.
    const uint32_t part = partColor ? PART + 1 : PART;
    if (partColor) {
        archive.Put(PART_TEXTURE, FlatTexture(partColor));
        PutModelFile(archive, part, Part(PART_TEXTURE));
    } else {
        PutModelFile(archive, part, Part());
    }
    Testing::CompositeDataWriter writer;
    writer.races = 3;
    writer.Add(0, 0, {});
    for (uint32_t kind : {1u, 2u, 10u, 11u, 12u, 13u, 3u, 4u, 5u, 6u, 9u}) {
        const uint32_t file = kind <= 2 ? skeletonFile : part;  // both skeleton lists
        const uint16_t id = writer.Add(kind, 1, {file, 0, 0, 0, 0, file});
        for (uint32_t race = 0; race < 3; ++race)
            writer.lists.push_back({race, 1, kind, {id}});
    }
    ASSERT_TRUE(composites.Catalogue(writer.Save()));
}

class GmDollTest : public FrameLayoutTest {
protected:
    void SetUp() override {
        FrameLayoutTest::SetUp();
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        ASSERT_TRUE(m_archive.Ok());
        GrTextureSetBudgetLimited(false);
        ModelSetKeepUnused(1);
        m_device = ModelTesting::RecordingDevice(m_recorder);
        ASSERT_NE(m_device, nullptr);
    }
    void TearDown() override {
        if (m_doll)
            FrameDestroy(m_doll);
        CompositeShutdown();
        if (m_device) {
            GrDeviceFlush(m_device);
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
        }
        ModelShutdown();
        GrTextureSetBudgetLimited(true);
        FrameLayoutTest::TearDown();
    }
    void PutModel(uint32_t fileId, const Testing::ModelFileWriter& writer) {
        PutModelFile(m_archive, fileId, writer);
    }
    void Player(bool sphere) { PutPlayer(m_archive, m_composites, sphere); }
    HFrame Doll(uint32_t styles = 0) {
        m_doll = FrameCreate(m_root, styles, 0, GmDollProc, nullptr, nullptr);
        FrameSetRect(m_doll, {0, 0}, {200, 300});
        FrameLayoutRun();
        return m_doll;
    }
    // The doll's own messages, and the frame system's as it delivers them.
    template <class T>
    void Send(uint32_t msg, T value) {
        if (msg >= FRAME_MSG_EX)
            FrameSendMsg(m_doll, msg, &value, nullptr);
        else
            FrameSendInternal(Frame::FromId(m_doll), msg, &value, nullptr);
    }
    GmDollState State() {
        GmDollState state{};
        EXPECT_TRUE(GmDollGetState(m_doll, &state));
        return state;
    }
    // The composite's files load and the model is built by its first draw; the next draw is the
    // first that finds it loaded (and replays a pending preset). The changed composites are rebuilt
    // by the frame's render pass through the hook the program's wiring sets.
    void Load() {
        ASSERT_TRUE(AvGetHooks().CompositeUpdateAll) << "the program rebuilds no composite";
        AvGetHooks().CompositeUpdateAll(0);
        Render(0);
        ASSERT_TRUE(State().model);
        if (!ModelIsLoaded(State().model)) {
            for (const Testing::LogLine& line : m_log.Lines())
                ADD_FAILURE() << line.text;
        }
        ASSERT_TRUE(ModelIsLoaded(State().model));
        Render(0);
    }
    std::vector<Testing::GrRecorded> Render(float seconds) {
        GrDeviceFlush(m_device);
        m_recorder.Clear();
        FrameRender3dMsg msg{seconds, GrRect{0, 0, 1, 1}};
        FrameSendInternal(Frame::FromId(m_doll), FRAME_MSG_RENDER_3D, &msg, nullptr);
        GrDeviceFlush(m_device);
        GrDeviceEndFrame(m_device);
        return m_recorder.records;
    }
    std::vector<uint32_t> Pass(float seconds = 0.25f) {
        std::vector<uint32_t> types;
        for (const Testing::GrRecorded& r : Render(seconds))
            if (r.type == DDI_CMD_CLEAR || r.type == DDI_CMD_SET_FOG || r.type == DDI_CMD_BATCH_DRAW_GEOSET)
                types.push_back(r.type);
        return types;
    }
    Vec3 Link(uint32_t key) {
        TArray<Vec3> positions;
        ModelGetLinkPoints(State().model, key, &positions, nullptr);
        return positions.Count() ? positions[0] : Vec3{0, 0, 0};
    }

    Testing::PropScope m_props;
    Testing::CProgramWorldWiring m_wiring;
    Testing::TempArchive m_archive;
    Testing::LogCapture m_log;
    Testing::CompositeState m_composites;
    Testing::GrRecorder m_recorder;
    HGrDevice m_device = nullptr;
    HFrame m_doll = 0;
};

}  // namespace GmDollTesting
