// A cut scene's sound cues through the sound system the program wires to the cinematic client: the
// files come from the archive by their ids and play on a recording device.
#include "Game/Cinematic/Cinematic.h"
#include "Testing/CinematicWriter.h"
#include "Testing/SoundSystem.h"
#include "Testing/TempArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace cinematicsoundtest {

constexpr uint32_t RATE = 22050;
constexpr uint32_t SHORT_FILE = 0x7101, LONG_FILE = 0x7102;

// The sound system outlives the archive and the client's calls into it.
struct SoundFirst {
    Testing::SoundSystem sound{SND_DEVICE_MUTE, true};
};

class CinematicSound : protected SoundFirst, public ::testing::Test {
protected:
    void SetUp() override {
        sound.StartHearingEverything();
        ASSERT_TRUE(archive.Ok());
        for (const auto& [file, seconds] : {std::pair{SHORT_FILE, 0.25}, std::pair{LONG_FILE, 2.0}}) {
            std::vector<int16_t> samples(size_t(RATE * seconds));
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = int16_t(9000.0 * std::sin(double(i) * 0.07));
            const std::string mp3 = Testing::LameMp3(sound.dir, samples, RATE, 1, "-m m -b 64");
            ASSERT_FALSE(mp3.empty()) << "lame";
            archive.Put(file, mp3);
        }
        // The program's own sound calls; the cues used here call nothing else.
        const CinematicCliOps& real = CinematicCliOpsDefault();
        ops.sndPlay = real.sndPlay;
        ops.sndPlay3d = real.sndPlay3d;
        ops.sndSetVolume = real.sndSetVolume;
        ops.sndStop = real.sndStop;
        ops.sndCloseHandle = real.sndCloseHandle;
        CinematicCliSetOps(&ops);
    }
    void TearDown() override { CinematicCliSetOps(nullptr); }

    std::vector<Testing::SoundRecorder::Buffer> Playing() {
        std::vector<Testing::SoundRecorder::Buffer> out;
        for (auto* buffer : sound.recorder->Buffers())
            if (buffer->playing)
                out.push_back(sound.recorder->Snapshot(buffer));
        return out;
    }
    static int32_t Loudest(const Testing::SoundRecorder::Buffer& buffer) {
        int32_t loudest = 0;
        const std::vector<uint8_t>& bytes = *buffer.data;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            int16_t sample;
            std::memcpy(&sample, &bytes[i], 2);
            loudest = std::max(loudest, std::abs(int32_t(sample)));
        }
        return loudest;
    }

    Testing::TempArchive archive;
    CinematicCliOps ops = {};
};

// A cue at full volume, then one at half: each file's tone reaches the device when its cue's time
// comes, the second one quieter; the scene's end fades out and stops what still plays.
TEST_F(CinematicSound, CuesPlayTheirFilesAtTheirVolumesUntilTheSceneEnds) {
    Testing::CCinematicWriter writer(false);
    ASSERT_TRUE(writer.Statement(14, 0, 1, 100, {SHORT_FILE, 100}));
    ASSERT_TRUE(writer.Statement(16, 0, 1, 300, {LONG_FILE, 50}));
    CinematicScript* script = CinematicScriptCreate(writer.Bytes().data(), uint32_t(writer.Bytes().size()));
    ASSERT_NE(nullptr, script);
    CinematicScriptStart(script);
    CinematicScriptPlayTrack(script, 1);

    CinematicScriptAdvance(script, 0.05f);
    sound.Frame();
    EXPECT_TRUE(sound.recorder->Buffers().empty()) << "nothing before the first cue's time";

    CinematicScriptAdvance(script, 0.1f);
    ASSERT_TRUE(sound.PumpUntil([&] { return Playing().size() == 1; }, 5));
    const Testing::SoundRecorder::Buffer first = Playing()[0];
    EXPECT_GT(Loudest(first), 4000) << "the short file's tone";

    CinematicScriptAdvance(script, 0.2f);
    ASSERT_TRUE(sound.PumpUntil([&] { return Playing().size() == 2; }, 5));
    std::vector<Testing::SoundRecorder::Buffer> both = Playing();
    const auto second =
        std::find_if(both.begin(), both.end(), [&](const auto& b) { return b.id != first.id; });
    ASSERT_NE(both.end(), second);
    EXPECT_GT(Loudest(*second), 4000) << "the long file's tone";
    EXPECT_LT(second->volume, first.volume) << "the half-volume cue plays quieter";

    // The end stops both, the one-shot that had not ended included.
    CinematicScriptDestroy(script);
    EXPECT_TRUE(sound.PumpUntil([&] { return Playing().empty(); }, 20));
}

}  // namespace cinematicsoundtest
