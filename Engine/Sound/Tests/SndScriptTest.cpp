/*
 * Checks the sound script interpreter first on its own and then inside the running sound system.
 * In the first half SoundScriptAsm assembles code, Script wraps it in a context, and the tests run
 * it by hand and read back stack, registers, play record and return value. In the second half the
 * assembled code goes into files that are played like other sounds: pumped frames run the scripts
 * and a recorder shows which buffers they start. There each test calls Start before it plays
 * anything, and SndGetStat tells what is still alive, with 0 counting sounds and 2 counting
 * running scripts.
 */
#include "Engine/Sound/Tests/SndTestUtil.h"
#include "Testing/SoundScriptAsm.h"

#include <climits>
#include <set>

namespace {

using SndTest::GetFixtures;
using SndTest::SoundSystem;
using Testing::SoundScriptAsm;

// Opcodes by name, as the tests use them.
enum : uint8_t {
    PUSH_REG = 0,
    // Copies the top of the stack into the register and pops nothing, so a value that is set and
    // then pushed back stands on the stack twice.
    SET_REG = 1,
    DROP = 3,
    ADD = 4,
    // The value pushed first is the left operand: 3 then 10 gives -7. LESS orders its operands the
    // same way.
    SUB = 5,
    LESS = 6,
    // Pops the value it tests whether or not it jumps; JNZ does the same.
    JZ = 7,
    JNZ = 8,
    JMP = 9,
    END = 10,
    // Accepts 1 to 300000 ms, which the run then returns. A value outside that range makes the run
    // return 1 and ends the script instead of resuming it.
    WAIT = 11,
    RANDOM = 12,
    PLAY = 13,
    MODE_3D = 17,
    DURATION = 19,
    // Expects the time first and the volume on top of it.
    VOLUME_KEY = 20,
    VOLUME_DB = 23,
    WAIT_CHILDREN = 27,
    EQUAL = 28,
    REVERB = 29,
    // Yields the bit in place, not 0 or 1: with 0x24 stored for the key, bit 5 gives 0x20. The
    // shift wraps at 32, so asking for bit 32 reads bit 0.
    KEY_BIT = 35,
    // Expects the excluded value first, then the two ends of the range, both of which can be
    // drawn.
    RANDOM_OTHER = 39,
    NOT_EQUAL = 40,
    // The type number is on top and its scale lies just below it.
    TYPE_SCALE = 41,
    REVERB_FADER = 42,
    DISTANCE = 43,
    // Expects the value first and the variable's number on top. GET_VAR on a number that was not
    // set gives 0.
    SET_VAR = 44,
    GET_VAR = 45,
    SET_VALUE = 46,
};

// A script context over assembled code, run directly.
class Script {
public:
    // The riff and the bytes under it are gone when the constructor returns, while the code and
    // context serve until the destructor. This works only as long as neither of them points back
    // into that memory.
    explicit Script(const SoundScriptAsm& code, uint32_t flags = 0, const char16_t* name = u"") {
        const std::string bytes = code.Build();
        HRiff riff = RiffOpen(0, uint32_t(bytes.size()), bytes.data());
        EXPECT_TRUE(riff);
        m_code = SndScriptCodeCreate(name, riff);
        RiffClose(riff);
        m_context = SndScriptContextCreate(m_code, {1, 2, 3}, 50.0f, flags);
    }
    // The context was created from the code, so it is closed first.
    ~Script() {
        SndScriptContextClose(m_context);
        SndScriptCodeClose(m_code);
    }
    // Returns the milliseconds the script wants to wait, or 0 once it has ended; calling it again
    // resumes after the wait. An ended script has a pc of 0xFFFFFFFF.
    uint32_t Run() { return SndScriptRun(m_context); }
    SndScriptState State() const { return SndScriptContextState(m_context); }
    // Copies the live slots only. A popped value can still be read through State, since slot 0
    // keeps its content at depth 0.
    std::vector<int32_t> Stack() const {
        const SndScriptState state = State();
        return std::vector<int32_t>(state.stack, state.stack + state.depth);
    }
    HSndScriptContext context() const { return m_context; }

private:
    HSndScriptCode m_code;
    HSndScriptContext m_context;
};

// Script contexts are run by hand here, so the system is started but no frame is pumped.
class SndScripts : public ::testing::Test {
protected:
    SndScripts() { system.Start(); }
    SoundSystem system;
};

TEST_F(SndScripts, StackRulesAndArithmetic) {
    struct Case {
        const char* name;
        SoundScriptAsm code;
        std::vector<int32_t> stack;
        // Expected content of slot 0 whatever the depth. It matters because pops from an empty
        // stack read that slot: "drop empty" ends with no live values and still finds 9 there.
        int32_t bottom;
    };
    auto a = [] { return SoundScriptAsm(); };
    std::vector<Case> cases = {
        // A binary operation on an empty stack takes the bottom slot as both operands.
        {"add on empty", a().Push(7).Op(DROP).Op(ADD), {14}, 14},
        {"add on one", a().Push(7).Op(ADD), {14}, 14},
        {"add", a().Push({2, 3}).Op(ADD), {5}, 5},
        {"add wraps", a().Push({INT_MAX, 1}).Op(ADD), {INT_MIN}, INT_MIN},
        {"sub", a().Push({3, 10}).Op(SUB), {-7}, -7},
        {"less is signed", a().Push({-1, 1}).Op(LESS), {1}, 1},
        {"not less", a().Push({1, -1}).Op(LESS), {0}, 0},
        {"equal", a().Push({4, 4}).Op(EQUAL), {1}, 1},
        {"not equal", a().Push({4, 4}).Op(NOT_EQUAL), {0}, 0},
        // A pop from an empty stack yields the bottom slot and leaves it empty.
        {"drop empty", a().Push(9).Op(DROP).Op(DROP).Op(DROP), {}, 9},
        // Register copy on an empty stack reads the bottom slot and makes the depth 1.
        {"set reg on empty", a().Push(9).Op(DROP).Reg(SET_REG, 3).Reg(PUSH_REG, 3), {9, 9}, 9},
        {"reg 32 is reg 0", a().Push(5).Reg(SET_REG, 0).Op(DROP).Reg(PUSH_REG, 40), {5}, 5},
        {"set reg 40 writes reg 0", a().Push(6).Reg(SET_REG, 40).Op(DROP).Reg(PUSH_REG, 0), {6}, 6},
        {"jz taken", a().Push(0).Jump(JZ, "x").Push(1).Label("x").Push(2), {2}, 2},
        {"jz not taken", a().Push(1).Jump(JZ, "x").Push(1).Label("x").Push(2), {1, 2}, 1},
        {"jnz taken", a().Push(3).Jump(JNZ, "x").Push(1).Label("x").Push(2), {2}, 2},
        {"jmp", a().Jump(JMP, "x").Push(1).Label("x").Push(2), {2}, 2},
        {"key bit",
         a().Push({0x24, int32_t(SND_KEY_MUSIC_KEY)}).Op(SET_VALUE).Push(5).Op(KEY_BIT),
         {0x20},
         0x20},
        {"key bit shift masked",
         a().Push({1, int32_t(SND_KEY_MUSIC_KEY)}).Op(SET_VALUE).Push(32).Op(KEY_BIT),
         {1},
         1},
        {"variables", a().Push({-4, 77}).Op(SET_VAR).Push(77).Op(GET_VAR).Push(78).Op(GET_VAR), {-4, 0}, -4},
    };
    for (Case& c : cases) {
        Script script(c.code);
        EXPECT_EQ(0u, script.Run()) << c.name;
        EXPECT_EQ(c.stack, script.Stack()) << c.name;
        EXPECT_EQ(c.bottom, script.State().stack[0]) << c.name;
    }
    // A push onto a full stack is dropped.
    SoundScriptAsm full;
    // Pushes 0 to 32 onto 32 slots. The top must stay 31, which shows that the extra push is lost
    // rather than overwriting the top or shifting the stack.
    for (int32_t i = 0; i < 33; ++i)
        full.Push(i);
    Script script(full);
    script.Run();
    ASSERT_EQ(32u, script.Stack().size());
    EXPECT_EQ(31, script.Stack().back());
}

TEST_F(SndScripts, WaitsAndTheInstructionBound) {
    struct Case {
        int32_t wait;
        // What the first run returns: the wait itself when it is in range, 1 when it is not.
        uint32_t first;
        bool continues;
    };
    for (const Case& c : {Case{1, 1, true}, Case{300000, 300000, true}, Case{0, 1, false},
                          Case{300001, 1, false}, Case{-5, 1, false}}) {
        // Register 1 is written only after the wait, so it tells a script that resumed from one
        // that ended there.
        Script script(SoundScriptAsm().Push(c.wait).Op(WAIT).Push(1).Reg(SET_REG, 1));
        EXPECT_EQ(c.first, script.Run()) << c.wait;
        EXPECT_EQ(0u, script.Run()) << c.wait;
        EXPECT_EQ(c.continues ? 1 : 0, script.State().registers[1]) << c.wait;
        EXPECT_EQ(0xFFFFFFFFu, script.State().pc) << c.wait;
    }
    // 499 instructions a run: a wait as the 499th still waits, as the 500th it is never reached.
    for (uint32_t drops : {497u, 498u}) {
        SoundScriptAsm code;
        for (uint32_t i = 0; i < drops; ++i)
            code.Op(DROP);
        // The push and the wait follow the drops. After 497 drops the wait is number 499 and its 5
        // comes back; after 498 the push uses up the last instruction and the run returns 0.
        Script script(code.Push(5).Op(WAIT));
        EXPECT_EQ(drops == 497 ? 5u : 0u, script.Run()) << drops;
    }
    // An endless loop ends the run and stops the script.
    Script loop(SoundScriptAsm().Label("top").Jump(JMP, "top"));
    // Reaching the bound is final: the script does not pick up the loop again on a later run.
    EXPECT_EQ(0u, loop.Run());
    EXPECT_EQ(0xFFFFFFFFu, loop.State().pc);
}

TEST_F(SndScripts, BadCodeStopsQuietly) {
    // Where code follows the bad instruction it would set register 1, so a register left at 0
    // proves that nothing after the fault was executed. The cut push and the empty file have no
    // such code and are judged by their return value.
    const std::vector<std::pair<const char*, SoundScriptAsm>> cases = {
        {"opcode 48", SoundScriptAsm().Raw({48}).Push(1).Reg(SET_REG, 1)},
        {"opcode 255", SoundScriptAsm().Raw({255}).Push(1).Reg(SET_REG, 1)},
        {"cut push", SoundScriptAsm().Raw({2, 1, 0})},
        {"jump past the end", SoundScriptAsm().JumpTo(JMP, 60000).Push(1).Reg(SET_REG, 1)},
        {"no chunks", SoundScriptAsm().WithoutCode().WithoutStrings()},
    };
    for (const auto& [name, code] : cases) {
        Script script(code);
        EXPECT_EQ(0u, script.Run()) << name;
        EXPECT_EQ(0, script.State().registers[1]) << name;
    }
}

TEST_F(SndScripts, RandomValuesStayInRangeAndAvoidTheLastOne) {
    // Op 12 in either order; op 39 never gives back e; full 32-bit spans work.
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        // The two RANDOM calls get their range once high end first and once low end first. The
        // spans from INT_MIN to INT_MAX hold 2^32 values, a count that does not fit in 32 bits.
        Script script(SoundScriptAsm()
                          .Push({9, 3})
                          .Op(RANDOM)
                          .Push({5, 3, 7})  // e, y, x
                          .Op(RANDOM_OTHER)
                          .Push({0, INT_MAX, INT_MIN})
                          .Op(RANDOM_OTHER)
                          .Push({INT_MIN, INT_MAX})
                          .Op(RANDOM));
        script.Run();
        const std::vector<int32_t> stack = script.Stack();
        // One result per instruction. The last one has no check of its own, because every 32-bit
        // value is within its range.
        ASSERT_EQ(4u, stack.size());
        EXPECT_GE(stack[0], 3);
        EXPECT_LE(stack[0], 9);
        EXPECT_GE(stack[1], 3);
        EXPECT_LE(stack[1], 7);
        EXPECT_NE(5, stack[1]);
        EXPECT_NE(0, stack[2]);
        seen.insert(stack[1]);
    }
    // Needs each of the four allowed values to turn up within 200 runs. If they are equally
    // likely, the odds of missing one are below one in 10^24.
    EXPECT_EQ((std::set<int32_t>{3, 4, 6, 7}), seen);
    // Two values: always the other one.
    for (int32_t e : {1, 2}) {
        // With the range 1 to 2 only 3 - e is left: 2 when e is 1, and 1 when e is 2.
        Script script(SoundScriptAsm().Push({e, 1, 2}).Op(RANDOM_OTHER));
        script.Run();
        EXPECT_EQ(std::vector<int32_t>{3 - e}, script.Stack());
    }
}

TEST_F(SndScripts, PlayRecordInstructions) {
    // Volume keys: out of range is silence; a first key after 0 ms gets one at 0 ms too.
    Script env(SoundScriptAsm()
                   .Push({250, -600})
                   .Op(VOLUME_KEY)
                   .Push({400, 5})
                   .Op(VOLUME_KEY)
                   .Push(-20000)
                   .Op(VOLUME_DB)
                   .Push(3)
                   .Op(DISTANCE));
    env.Run();
    const SndPlayInfo* play = env.State().play;
    // Two VOLUME_KEY instructions make three keys, at 0, 250 and 400 ms; the one at 0 repeats the
    // -600 of the first.
    ASSERT_EQ(3u, play->volumeEnv.keys.Count());
    EXPECT_EQ(0u, play->volumeEnv.keys[0].time);
    EXPECT_EQ(-600, play->volumeEnv.keys[0].value);
    EXPECT_EQ(250u, play->volumeEnv.keys[1].time);
    EXPECT_EQ(SND_DB_SILENT, play->volumeEnv.keys[2].value);
    EXPECT_EQ(SND_DB_SILENT, play->extraVolume);
    EXPECT_FLOAT_EQ(36.0f, play->distance);
    // An exact match, so the distance must not have added a flag bit of its own.
    EXPECT_EQ(uint32_t(SND_FLAG_VOLUME | SND_FLAG_VOLUME_ENV | 1), play->flags);

    // Inherited flags; duration 0 loops unless the owner is an orphan; 3-D mode 1 and 2 position.
    struct Case {
        uint32_t owner;
        int32_t duration;
        int32_t mode;
        uint32_t flags;
    };
    // An owner with all bits set passes on only 0x8001a000, and the type comes out as 1 even for
    // an owner of type 2. Zero duration adds the loop bit 0x10 for the second owner, but not for
    // the third, which carries the orphan bit 0x80000000. Mode 3 adds no position bits.
    for (const Case& c :
         {Case{0xffffffffu, 0, 0, 0x8001a001u}, Case{0x2000 | 0x20 | 2, 0, 1, 0x2000 | 0x10 | 0x1400 | 1},
          Case{0x80000000u, 0, 2, 0x80000000u | 0x1c00 | 1}, Case{0, 40, 3, SND_FLAG_DURATION | 1}}) {
        Script script(SoundScriptAsm().Push(c.duration).Op(DURATION).Push(c.mode).Op(MODE_3D), c.owner);
        script.Run();
        EXPECT_EQ(c.flags, script.State().play->flags) << std::hex << c.owner;
    }
}

TEST_F(SndScripts, ScriptDataNeverReachesAnAssertion) {
    // Type scales outside the five types are ignored and scales clamped; reverb fader levels
    // clamped; a reverb request of any index is taken once.
    Script script(SoundScriptAsm()
                      .Push({100, 500, 9})
                      .Op(TYPE_SCALE)
                      .Push({100, -300, -1})
                      .Op(TYPE_SCALE)
                      .Push({0, 900, 2})
                      .Op(TYPE_SCALE)
                      .Push({10, -50})
                      .Op(REVERB_FADER)
                      .Push(1000000)
                      .Op(REVERB));
    EXPECT_EQ(0u, script.Run());
    // Taking the request clears it, so the second call gets 0, yet the index stays readable
    // afterwards and is stored without a range check.
    EXPECT_EQ(1u, SndScriptTakeReverbRequest(script.context()));
    EXPECT_EQ(0u, SndScriptTakeReverbRequest(script.context()));
    EXPECT_EQ(1000000, SndScriptGetReverbEnv(script.context()));
}

// ---- Scripts played as sounds ----

class SndScriptSounds : public ::testing::Test {
protected:
    // The system is not started here, because Start has to load the category file first.
    SndScriptSounds() : system(SND_DEVICE_MUTE, true) {}
    // The default limits of 1000 keep categories from refusing a sound. The tone is written to the
    // same folder as the scripts, which name it by a relative path.
    void Start(const std::string& categories = "[default]\nMinSounds=1000\nMaxSounds=1000\n") {
        const std::u16string path = system.File("categories.ini", categories);
        SndLoadCategoryFile(path.c_str());
        system.Start();
        for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
            SndSetTypeVolume(type, 1.0f);
        tone = system.File("tone.mp3", GetFixtures().mono);
    }
    std::u16string Write(const std::string& name, const SoundScriptAsm& code) {
        return system.File(name, code.Build());
    }
    // Each pass moves the sound clock by 5 ms, so time limits inside a script go on running while
    // this waits.
    bool Until(const std::function<bool()>& done) { return system.PumpUntil(done, 5); }
    // Waits on the file reads and decodes with frames that move no clock: however long they take
    // on a loaded machine, a script's own waits pass only in the frames the test gives it.
    bool UntilLoaded(const std::function<bool()>& done) { return system.PumpUntil(done, 0); }
    // Leaves out buffers that exist without playing. The pointers belong to the recorder.
    std::vector<Testing::SoundRecorder::Buffer*> Playing() {
        std::vector<Testing::SoundRecorder::Buffer*> out;
        for (auto* buffer : system.recorder->Buffers()) {
            if (buffer->playing)
                out.push_back(buffer);
        }
        return out;
    }

    SoundSystem system;
    std::u16string tone;
};

TEST_F(SndScriptSounds, ChildrenPlayInTurnAndTheScriptEndsWithThem) {
    Start();
    SoundScriptAsm code;
    // Relative to the script's own folder; the last string needs no terminator.
    const int32_t name = code.String(u"tone.mp3");
    code.UnterminatedLast();
    // The second tone may start only after the 1000 ms wait. Indices 99 and -1 name no string and
    // must neither play nor stop the script.
    code.Push(name).Op(PLAY).Push(1000).Op(WAIT).Push(name).Op(PLAY).Push(99).Op(PLAY).Push(-1).Op(PLAY);
    const std::u16string path = Write("two.snd", code);
    HSound owner = SndPlay(path.c_str(), 0);
    ASSERT_TRUE(UntilLoaded([&] { return Playing().size() == 1; }));
    EXPECT_EQ(1u, SndGetStat(2));
    // The owner was played with type 0, but its child gets type 1.
    EXPECT_EQ(1u, Playing()[0]->lastPlay.flags & SND_TYPE_MASK);
    // Half of the 1000 ms wait: still one tone. The next 500 ms complete it.
    system.Frame(500);
    EXPECT_EQ(1u, Playing().size());
    system.Frame(500);
    ASSERT_TRUE(UntilLoaded([&] { return Playing().size() == 2; }));
    // Strings past the table play nothing; the owner lives on while its children play.
    EXPECT_EQ(1u, SndIsActive(owner));
    // Ends the children without moving the clock, as if they had played out.
    for (auto* buffer : Playing())
        system.recorder->StopPlaying(buffer);
    ASSERT_TRUE(Until([&] { return !SndIsActive(owner); }));
    EXPECT_EQ(0u, SndGetStat(2));
    EXPECT_EQ(0u, SndGetStat(0));
    SndCloseHandle(owner);
}

TEST_F(SndScriptSounds, StopFadesChildrenAndParametersReachTheScript) {
    Start();
    SoundScriptAsm code;
    const int32_t name = code.String(u"tone.mp3");
    // Plays once variable 5 is set, then waits for its child.
    code.Label("poll")
        .Push(5)
        .Op(GET_VAR)
        .Jump(JNZ, "go")
        .Push(10)
        .Op(WAIT)
        .Jump(JMP, "poll")
        .Label("go")
        .Push(name)
        .Op(PLAY)
        .Op(WAIT_CHILDREN);
    const std::u16string path = Write("param.snd", code);
    HSound owner = SndPlay(path.c_str(), 0);
    ASSERT_TRUE(Until([] { return SndGetStat(2) == 1; }));
    // 100 ms cover several of the 10 ms polls, and with variable 5 still 0 none of them may start
    // the tone.
    for (int i = 0; i < 5; ++i)
        system.Frame(20);
    EXPECT_TRUE(Playing().empty());
    SndScriptSetParam(owner, 5, 1);
    ASSERT_TRUE(Until([&] { return Playing().size() == 1; }));
    // Drops the calls made while starting, so that a Release counted below comes from the stop.
    system.recorder->ClearCalls();
    SndStop(owner, 300);
    // No frame has run since the stop, so the owner, its script and its child all leave the counts
    // within SndStop, in spite of the 300 ms fade.
    EXPECT_EQ(0u, SndIsActive(owner));
    EXPECT_EQ(0u, SndGetStat(0));
    EXPECT_EQ(0u, SndGetStat(2));
    EXPECT_GE(system.recorder->CountCalls("Release"), 1u);
    SndCloseHandle(owner);
}

TEST_F(SndScriptSounds, CategoryModesPositionTheFirstSoundOnly) {
    struct Case {
        int32_t mode;
        uint32_t bits;
    };
    for (const Case& c : {Case{0, 0}, Case{1, SND_FLAG_3D}, Case{2, SND_FLAG_3D | SND_FLAG_MOVABLE},
                          Case{7, 0}, Case{-1, 0}}) {
        system.recorder->ClearCalls();
        Start("[default]\nMinSounds=1000\nMaxSounds=1000\n3DMode=" + std::to_string(c.mode) + "\n");
        SoundScriptAsm code;
        const int32_t name = code.String(u"tone.mp3");
        // Both plays fall into one run, and only the first may take over the owner's position.
        code.Push(name).Op(PLAY).Push(name).Op(PLAY);
        const std::u16string path = Write("mode" + std::to_string(c.mode) + ".snd", code);
        HSound owner = SndPlay3d(path.c_str(), 0, {10, 0, 0}, 100);
        // The clock stands while the two load: however long that takes, the first must not have
        // played out before the second starts.
        ASSERT_TRUE(system.PumpUntil([&] { return Playing().size() == 2; }, 0)) << c.mode;
        const uint32_t positioned = SND_FLAG_3D | SND_FLAG_MOVABLE;
        // Relies on the recorder listing buffers in the order in which they were started.
        EXPECT_EQ(c.bits, Playing()[0]->lastPlay.flags & positioned) << c.mode;
        EXPECT_EQ(0u, Playing()[1]->lastPlay.flags & positioned) << c.mode;
        SndCloseHandle(owner);
        // The next pass calls Start again with another category file, so the system has to be down
        // by then.
        SndShutdown();
    }
}

TEST_F(SndScriptSounds, ScriptsThatPlayThemselvesDoNotHoldUpAFrame) {
    Start();
    SoundScriptAsm code;
    code.String(u"self.snd");
    // Index 0 is the script's own file name, so each run starts two more copies of itself.
    code.Push(0).Op(PLAY).Push(0).Op(PLAY);
    const std::u16string path = Write("self.snd", code);
    HSound owner = SndPlay(path.c_str(), 0);
    ASSERT_TRUE(Until([] { return SndGetStat(2) != 0; }));
    // Each frame each script runs once; its two copies run in the next.
    for (uint32_t frame = 0; frame < 4; ++frame)
        system.Frame(20);
    EXPECT_GT(SndGetStat(2), 4u);
    // Owners live on with their children, so a full tree of copies counts 1, 3, 7, 15, 31 and 63
    // scripts. Starting from 3, four frames reach 63 at most; copies that ran within the same
    // frame would break the bound.
    EXPECT_LT(SndGetStat(2), 64u);
    SndStop(owner, 0);
    SndCloseHandle(owner);
}

TEST_F(SndScriptSounds, AHandlerMayStopTheSoundWhoseScriptCalledIt) {
    Start();
    SoundScriptAsm code;
    const int32_t name = code.String(u"tone.mp3");
    code.Push(77).Op(37).Push(name).Op(PLAY);
    const std::u16string path = Write("handler.snd", code);
    // Static because a lambda that serves as a plain function pointer cannot capture a local.
    static HSound s_owner;
    SndAddScriptHandler([](void*) { SndStop(s_owner, 0); }, 77, nullptr);
    // The handler reads s_owner, which is set only when SndPlay returns, so the script must not
    // run before a later frame.
    s_owner = SndPlay(path.c_str(), 0);
    ASSERT_TRUE(Until([] { return !SndIsActive(s_owner); }));
    // Gives the PLAY that follows the handler call time to show up, had it been carried out after
    // the stop.
    for (int i = 0; i < 10; ++i)
        system.Frame(20);
    EXPECT_EQ(0u, SndGetStat(2));
    EXPECT_EQ(0u, SndGetStat(0));
    EXPECT_TRUE(Playing().empty());
    SndRemoveScriptHandler(77);
    SndCloseHandle(s_owner);
}

TEST_F(SndScriptSounds, OrphanOwnersLoopNothing) {
    Start();
    SoundScriptAsm code;
    const int32_t name = code.String(u"tone.mp3");
    code.Push(0).Op(DURATION).Push(name).Op(PLAY);
    const std::u16string path = Write("orphan.snd", code);
    SndPlay(path.c_str(), SND_FLAG_NO_HANDLE);
    HSound owned = SndPlay(path.c_str(), 0);
    ASSERT_TRUE(Until([&] { return Playing().size() == 2; }));
    uint32_t looping = 0;
    for (auto* buffer : Playing())
        looping += (buffer->lastPlay.flags & SND_FLAG_LOOPING) ? 1 : 0;
    // Both scripts ask for duration 0, but only the child of the sound with a handle may loop.
    EXPECT_EQ(1u, looping);
    SndStop(owned, 0);
    SndCloseHandle(owned);
}

}  // namespace
