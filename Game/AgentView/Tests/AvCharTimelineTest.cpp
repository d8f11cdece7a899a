// Fights as the interface and the ears meet them: written model files, the real trigger queue, a
// frame that hears the view layer's broadcasts and the sound system on its recording device. The
// view clock ticks in 10 ms steps; every message heard and every sound started is logged with its
// moment and compared with the timeline the fight should follow, to the tick.
#include "Base/Os/Thread.h"
#include "Base/Rtl/Exe/File.h"
#include "Game/AgentView/AvSound.h"
#include "Game/AgentView/Tests/AvCharPlayWorld.h"
#include "Game/Const/Const.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/SoundSystem.h"
#include "Testing/TempArchive.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace {

using namespace IAgentView;
using AvTest::CTestChar;
using AvTest::SeqDesc;

constexpr float TL_TICK = 0.01f;
// Sound files by what they sound: the attacker's swing, the victim's pain, the strike of kind 2 on
// cloth (armour bit 0x8), and the interruption's sound effect.
constexpr uint32_t TL_SWING = 9501;
constexpr uint32_t TL_PAIN = 9504;
constexpr uint32_t TL_STRIKE = 78343;
constexpr uint32_t TL_INTERRUPT = 230194;
constexpr uint32_t TL_SLOT_PAIN = 0x7F99CF5D;   // general slot 4
constexpr uint32_t TL_SLOT_SWING = 0x3282286F;  // general slot 5

uint32_t TlSeq(int32_t animation) {
    return AvCharSequenceId(uint32_t(AvCharAnimRow(animation).baseA), 'u');
}

// The sound system outlives the view world (its end wants the world's event context gone).
struct TlSoundFirst {
    Testing::SoundSystem sound{SND_DEVICE_MUTE, true};
};

// One moment of a timeline: when, and what ("msg <id> <words>" or "sound <file>").
using HeardTimeline = std::vector<std::pair<int, std::string>>;

class AvCharTimeline : protected TlSoundFirst, public AvTest::AvCharPlayWorld {
protected:
    void SetUp() override {
        AvCharPlayWorld::SetUp();
        sound.StartHearingEverything();
        ASSERT_TRUE(archive.Ok());
        // Each file its own length (quarter seconds: 1, 2, 3, 4), so that a buffer's bytes tell
        // which one plays.
        uint32_t quarters = 1;
        for (uint32_t file : {TL_SWING, TL_PAIN, TL_STRIKE, TL_INTERRUPT}) {
            std::vector<int16_t> samples(size_t(22050 / 4 * quarters));
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = int16_t(6000.0 * std::sin(double(i) * 0.07));
            const std::string mp3 = Testing::LameMp3(sound.dir, samples, 22050, 1, "-m m -b 64");
            ASSERT_FALSE(mp3.empty()) << "lame";
            archive.Put(file, mp3);
            m_fileByQuarters[quarters++] = file;
        }
        AvSoundInit();
        // Every file is read and decoded once before the fight, as the fight plays it (placed in
        // the world), so a sound asked for starts on the device in the frame that asks for it.
        for (uint32_t file : {TL_SWING, TL_PAIN, TL_STRIKE, TL_INTERRUPT}) {
            char16_t path[3];
            MakeArchiveFilePath(file, path);
            const size_t before = Heard().size();
            SndPlay3d(path, 0x41, SndVec3{0, 0, 0}, 0);
            ASSERT_TRUE(sound.PumpUntil([&] { return Heard().size() > before; }, 10, 120000)) << file;
        }
        for (Testing::SoundRecorder::Buffer* b : sound.recorder->Buffers())
            sound.recorder->StopPlaying(b);
        m_sounds.clear();
    }
    void TearDown() override {
        AvSoundShutdown();
        AvCharPlayWorld::TearDown();
    }
    // Files started on the device since the last call, in start order.
    std::vector<uint32_t> Heard() {
        std::vector<uint32_t> out;
        for (Testing::SoundRecorder::Buffer* b : sound.recorder->Buffers()) {
            const Testing::SoundRecorder::Buffer s = sound.recorder->Snapshot(b);
            uint32_t& seen = m_plays[s.id];
            for (; seen < s.playCount; ++seen) {
                // 16-bit mono at 22050 a second; the decoder may pad a frame either way.
                const double seconds = s.data ? double(s.data->size()) / (2 * 22050) : 0;
                const auto at = m_fileByQuarters.find(uint32_t(std::lround(seconds * 4)));
                out.push_back(at == m_fileByQuarters.end() ? 0 : at->second);
            }
        }
        m_sounds.insert(m_sounds.end(), out.begin(), out.end());
        return m_sounds;
    }
    // A fighter's model: its sequences, and sound files under general slots.
    HModel Fighter(const std::string& name, const std::vector<SeqDesc>& seqs,
                   const std::vector<std::pair<uint32_t, uint32_t>>& slotFiles) {
        Testing::ModelFileWriter w = AvTest::CharModelWriter(seqs);
        for (const auto& [slot, file] : slotFiles) {
            char16_t path[3];
            MakeArchiveFilePath(file, path);
            w.soundPaths.push_back(std::u16string(path, 2));
            w.soundRows.push_back({uint32_t(w.soundPaths.size() - 1), 0, slot});
        }
        std::sort(w.soundRows.begin(), w.soundRows.end(),
                  [](const auto& a, const auto& b) { return a[2] < b[2]; });
        return Load(WriteModel(name, w));
    }
    // The attacker (agent 1, the player's own) swings a 1 s sequence that hits at 0.6 s and ends
    // at 0.9 s; the victim (agent 2, followed by the camera) can flinch and dies in 0.8 s.
    void Fighters() {
        attacker = CharWithModel(1, Fighter("attacker.mdl",
                                            {{TlSeq(41), 1.0f, {{1, 0.6f}, {21, 0.9f}}},
                                             {TlSeq(51), 1.0f, {{1, 0.5f}}},
                                             {TlSeq(37), 1.0f},
                                             {TlSeq(2), 1.0f}},
                                            {{TL_SLOT_SWING, TL_SWING}}));
        victim =
            CharWithModel(2, Fighter("victim.mdl", {{TlSeq(53), 0.5f}, {TlSeq(62), 0.8f}, {TlSeq(2), 1.0f}},
                                     {{TL_SLOT_PAIN, TL_PAIN}}));
        for (CTestChar* view : {attacker, victim}) {
            view->SetFlags(AV_FLAG_MODEL_READY, true);
            view->m_dataVisible.stat[AV_CHAR_STAT_HEALTH].max = 100;
        }
        attacker->m_charFlags |= CHAR_FLAG_OWN;
        attacker->m_impactKind = 2;
        victim->m_charFlags |= CHAR_FLAG_FOLLOWED;
        AvSetCamera(Vec3{0, 0, 100}, Vec3{0, 0, 0});
    }
    // Ticks both fighters for ms milliseconds, logging what the interface hears and what sounds;
    // at(ms) runs after every tick.
    HeardTimeline Run(int ms, const std::function<void(int)>& at = {}) {
        HeardTimeline log;
        int now = 0;
        Testing::CFrameMsgSink sink;
        for (uint32_t id : {UI_MSG_AGENT_DAMAGE_TAKEN, UI_MSG_AGENT_STATUS, UI_MSG_AGENT_FLOAT_VALUE,
                            UI_MSG_AGENT_SKILL_HIT, UI_MSG_AGENT_SKILL_STOPPED, UI_MSG_AGENT_SKILL_STARTED,
                            UI_MSG_FOLLOWED_DIED})
            sink.Listen(id, [&log, &now, id](const void* data, Testing::FrameMsgHeard*) {
                const auto* w = static_cast<const uint32_t*>(data);
                std::ostringstream s;
                s << "msg " << std::hex << id << std::dec;
                // The words a reader of each message looks at.
                const uint32_t n = (id == UI_MSG_AGENT_SKILL_HIT || id == UI_MSG_FOLLOWED_DIED) ? 1 : 2;
                // A number's agent, and its value from the word the overlay draws it from.
                if (id == UI_MSG_AGENT_FLOAT_VALUE && w) {
                    const auto* r = static_cast<const AvFloatValueRecord*>(data);
                    s << " " << r->agent << " " << int32_t(r->word9);
                } else {
                    for (uint32_t i = 0; i < n && w; ++i)
                        s << " " << int32_t(w[i]);
                }
                log.push_back({now, s.str()});
            });
        size_t heard = Heard().size();
        const auto listen = [&] {
            sound.Frame(10);
            const std::vector<uint32_t> files = Heard();
            for (; heard < files.size(); ++heard)
                log.push_back({now, "sound " + std::to_string(files[heard])});
        };
        // A frame updates each view, then draws it, which starts the sequence it chose.
        const auto frame = [&](float seconds) {
            for (CChar* view : {static_cast<CChar*>(attacker), static_cast<CChar*>(victim)}) {
                view->Update(seconds);
                view->ApplySequence();
            }
        };
        frame(0);
        listen();
        for (now = 10; now <= ms; now += 10) {
            AvTriggerTick(TL_TICK);
            frame(TL_TICK);
            listen();
            if (at)
                at(now);
        }
        return log;
    }
    static void Expect(const HeardTimeline& log, const HeardTimeline& expected) {
        ASSERT_EQ(log.size(), expected.size()) << Dump(log);
        for (size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].second, expected[i].second) << i << Dump(log);
            EXPECT_NEAR(log[i].first, expected[i].first, 10) << i << " " << log[i].second;
        }
    }
    static std::string Dump(const HeardTimeline& log) {
        std::ostringstream s;
        for (const auto& [ms, what] : log)
            s << "\n  " << ms << " " << what;
        return s.str();
    }

    Testing::TempArchive archive;
    CTestChar* attacker = nullptr;
    CTestChar* victim = nullptr;

private:
    std::map<uint32_t, uint32_t> m_fileByQuarters;
    std::map<uint32_t, uint32_t> m_plays;
    std::vector<uint32_t> m_sounds;
};

// An attack with its hit and a killing damage: the swing sounds as the weapon moves, the strike
// when the blow meets the victim, then the damage number, the death status and the pain together
// at the hit; the swing's end sounds and strikes again; the death plays out and the followed
// victim's end is announced when its dying sequence is over.
TEST_F(AvCharTimeline, AnAttackSoundsAndShowsItsBlowToTheTickThenTheVictimDies) {
    Fighters();
    attacker->SetAttackSpeed(1.0f, 1.0f);
    attacker->QueueAttack(2, 0);
    attacker->QueueAction(0);
    ASSERT_TRUE(victim->Damage(1, -0.6f, 0, 0));
    victim->SetStatus(CHAR_STATUS_DEAD);
    attacker->QueueAction(1);
    const std::string dead = std::to_string(CHAR_STATUS_DEAD);
    Expect(Run(1500), {
                          {400, "sound " + std::to_string(TL_SWING)},
                          {450, "sound " + std::to_string(TL_STRIKE)},
                          {500, "msg 1000000b 60 0"},
                          {500, "msg 1000000f 2 -60"},
                          {500, "msg 10000009 2 " + dead},
                          {500, "sound " + std::to_string(TL_PAIN)},
                          {700, "sound " + std::to_string(TL_SWING)},
                          // The swing's end strikes again, without a flinch.
                          {750, "sound " + std::to_string(TL_STRIKE)},
                          {1310, "msg 1000008d 2"},
                      });
    EXPECT_TRUE(victim->IsDead());
}

// A skill's casting is announced at once with its hit moment and length; the hit is announced
// when it lands. A second casting interrupted half way is announced stopped with its sound.
TEST_F(AvCharTimeline, ASkillIsAnnouncedAtItsStartAndHitAndAnInterruptionIsHeard) {
    Fighters();
    ConstSkill row = {};
    row.type = 1;
    row.activation = 1.0f;
    row.effects[0] = EFFECT_COUNT;
    ConstSkillSetRowForTest(7, &row);
    attacker->QueueSkillActivation(2, 7);
    attacker->QueueAction(17);
    const HeardTimeline first = Run(1200);
    // {agent, skill} then the hit moment and the length as float bits.
    Expect(first, {{0, "msg 10000027 1 7"}, {1000, "msg 10000024 1"}});

    attacker->QueueSkillActivation(2, 7);
    const HeardTimeline second = Run(600, [&](int now) {
        if (now == 300)
            attacker->QueueAction(23);
    });
    Expect(
        second,
        {{0, "msg 10000027 1 7"}, {300, "msg 10000026 1 7"}, {300, "sound " + std::to_string(TL_INTERRUPT)}});
    ConstSkillSetRowForTest(7, nullptr);
}

}  // namespace
