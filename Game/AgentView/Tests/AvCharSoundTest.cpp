// Lip sync through the sound system mixing on OpenAL Soft's loopback device: a speaking character's
// mouth layer weighs what the playing sound's level meter reads.
#include "Engine/Model/Model.h"
#include "Engine/Sound/Sound.h"
#include "Game/AgentView/Tests/AvCharTestWorld.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/SoundSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using IAgentView::AV_CHAR_SEQ_MOUTH;
using IAgentView::CChar;

constexpr uint32_t RATE = 44100;
constexpr uint32_t FRAME_MS = 20;
constexpr uint32_t FRAME_SAMPLES = RATE * FRAME_MS / 1000;

// The sound system outlives the view world: its end stops the I/O threads, which wants the world's
// event context (an idle procedure) gone first.
struct SoundFirst {
    Testing::SoundSystem sound{SND_DEVICE_OPENAL};
};

class AvCharSound : protected SoundFirst, public AvTest::AvCharWorld {
protected:
    void SetUp() override {
        AvCharWorld::SetUp();
        sound.UseLoopback(RATE);
        sound.Start();
        ASSERT_EQ(SndGetDeviceType(), SND_DEVICE_OPENAL);
    }
    void TearDown() override {
        AvCharWorld::TearDown();
        ModelShutdown();
    }
    // A model whose mouth sequence moves bone 1 as a layer.
    HModel MouthModel() {
        Testing::ModelFileWriter w;
        w.layered.push_back({});
        Testing::ModelGeosetDesc set;
        set.indices[0] = {0, 1, 2};
        set.indices[1] = set.indices[0];
        set.indices[2] = set.indices[0];
        set.modelFvf = 0x1;
        const float positions[9] = {0, 0, 0, 10, 0, 0, 0, 10, 0};
        set.vertices.resize(sizeof positions);
        std::memcpy(set.vertices.data(), positions, sizeof positions);
        w.geosets = {set};
        w.skeletonFlags = 0x2;
        w.sequences = {{0, 1, 0, 100000}, {0, AV_CHAR_SEQ_MOUTH, 100000, 200000}};
        w.deformers = {{0, AV_CHAR_SEQ_MOUTH, 0, {1}}};
        const std::string path = sound.dir.File("speaker.mdl");
        EXPECT_TRUE(w.WriteFile(path, 2));
        HModel model = ModelCreate(Testing::Wide(path).c_str(), Vec3{0, 0, 0});
        EXPECT_EQ(ModelIsLoaded(model), 1u);
        return model;
    }
    // A tone near full scale (the meter aims at 0.77, over its ceiling) for long enough to reach the
    // ceiling, then silence long enough for the meter to fall to nothing before the end.
    std::u16string Speech() {
        std::vector<int16_t> samples(size_t(RATE) * 3 / 2);
        for (size_t i = 0; i < size_t(RATE) * 6 / 10; ++i)
            samples[i] = int16_t(28000.0 * std::sin(2 * M_PI * 440.0 * double(i) / RATE));
        const std::string mp3 = Testing::LameMp3(sound.dir, samples, RATE, 1, "-m m -b 128");
        EXPECT_FALSE(mp3.empty()) << "lame";
        return sound.File("speech.mp3", mp3);
    }
};

// While the tone plays the mouth opens by the meter's level; in the silence after it the weight
// falls to 0 with the layer still on; when the sound ends the layer goes. The mix is heard.
// The weight is the meter's level as it reads, capped at 1.0; the meter itself never reads more than
// its ceiling of 0.4, so the cap never cuts in: a tone loud enough to hold the meter at its ceiling
// opens the mouth to exactly 0.4, neither stretched to the full weight nor cut.
TEST_F(AvCharSound, TheMouthLayerFollowsTheSpokenSoundsLevel) {
    AvTest::CTestChar* speaker = Char(5, 1);
    HModel model = MouthModel();
    speaker->SetModel(model);
    ModelClose(model);
    model = speaker->Model();
    const std::u16string speech = Speech();

    speaker->PlaySoundAt(speech.c_str(), 0x10000 | 0x40);
    float weight = -1;
    ASSERT_TRUE(ModelGetDeformerWeight(model, AV_CHAR_SEQ_MOUTH, &weight))
        << "the layer starts with the sound";
    EXPECT_EQ(weight, 1.0f);

    float loudest = 0;
    double heard = 0;
    bool silentAfterSpeaking = false;
    uint32_t frames = 0;
    std::vector<float> mix(2 * FRAME_SAMPLES);
    const bool ended = sound.PumpUntil(
        [&] {
            EXPECT_TRUE(sound.Render(mix.data(), FRAME_SAMPLES));
            for (float v : mix)
                heard += double(v) * v;
            speaker->Update(FRAME_MS / 1000.0f);
            ++frames;
            if (!ModelGetDeformerWeight(model, AV_CHAR_SEQ_MOUTH, &weight))
                return true;
            EXPECT_GE(weight, 0.0f);
            EXPECT_LE(weight, 1.0f);
            loudest = std::max(loudest, weight);
            silentAfterSpeaking = silentAfterSpeaking || (loudest > 0.1f && weight == 0.0f);
            return false;
        },
        FRAME_MS, 2000);
    ASSERT_TRUE(ended) << "the layer never went";
    EXPECT_EQ(loudest, 0.4f) << "the loud tone holds the meter at its ceiling, which is the weight";
    EXPECT_TRUE(silentAfterSpeaking) << "the mouth never closed in the silence";
    // 1.5 s of sound: the layer stays on to its end.
    EXPECT_GE(frames * FRAME_MS, 1400u);
    EXPECT_GT(heard, 1.0) << "the tone was not mixed";
}

}  // namespace
