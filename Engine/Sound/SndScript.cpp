// Sound scripts: a sound file may hold a small stack-machine program instead of audio. The cache
// loads it once as script code; every sound made from it runs its own context, which plays child
// sounds, music and reverb requests, and waits between steps on the sound clock.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Engine/Sound/SndInt.h"

#include <algorithm>
#include <cstring>

namespace SndScriptDetail {

constexpr uint32_t STRING_CHUNK = 1;
constexpr uint32_t CODE_CHUNK = 2;
// Pushes beyond this depth are dropped, so a runaway script loses values but cannot write outside
// its stack.
constexpr uint32_t STACK_SLOTS = 32;
constexpr uint32_t REGISTERS = 32;
constexpr uint32_t OPCODES = 48;
// A run that executes this many instructions without a wait or an end is stopped for good, so a
// script that loops without waiting cannot hang the frame.
constexpr uint32_t MAX_STEPS = 499;
constexpr uint32_t MAX_WAIT_MS = 300000;
// Lies beyond the code, so the bounds test at the top of Step ends a run at once. A stopped
// context can therefore still be run; it only tidies up its children.
constexpr uint32_t STOPPED = 0xFFFFFFFF;
// The delay a finished script reports while its children or music still sound, which keeps its
// owner queued until they are done.
constexpr uint32_t LINGER_MS = 100;
// OP_WAIT_CHILDREN polls at this interval, so a script may go on up to half a second after its
// last child ended.
constexpr uint32_t CHILD_WAIT_MS = 500;
constexpr uint32_t INHERITED_FLAGS = 0x8001a000;
constexpr uint32_t POSITIONED = 0x1400;
constexpr uint32_t POSITIONED_MOVABLE = 0x1c00;
constexpr uint32_t MODE_UNREAD = 3;
constexpr uint32_t NAME_CHARS = 260;

// These values are the opcode bytes in the script data, so they must not be renumbered. OPCODES
// must stay one above the last of them, because Step refuses larger bytes.
enum Op : uint8_t {
    OP_PUSH_REG = 0,
    OP_SET_REG = 1,
    OP_PUSH = 2,
    OP_DROP = 3,
    OP_ADD = 4,
    OP_SUB = 5,
    OP_LESS = 6,
    OP_JUMP_ZERO = 7,
    OP_JUMP_NONZERO = 8,
    OP_JUMP = 9,
    OP_END = 10,
    OP_WAIT = 11,
    OP_RANDOM = 12,
    OP_PLAY = 13,
    OP_PAN = 14,
    OP_VOLUME = 15,
    OP_PITCH = 16,
    OP_3D_MODE = 17,
    OP_DROP_2 = 18,
    OP_DURATION = 19,
    OP_VOLUME_KEY = 20,
    OP_PAN_KEY = 21,
    OP_PITCH_KEY = 22,
    OP_VOLUME_DB = 23,
    OP_CATEGORY = 24,
    OP_MUSIC_MODE = 25,
    OP_MUSIC = 26,
    OP_WAIT_CHILDREN = 27,
    OP_EQUAL = 28,
    OP_REVERB = 29,
    OP_MUSIC_ACTIVE = 30,
    OP_MUSIC_STOP_KEEP_FADE = 31,
    OP_SET_MUSIC_MODE = 32,
    OP_PRIORITY = 33,
    OP_MUSIC_KEY = 34,
    OP_MUSIC_KEY_BIT = 35,
    OP_LEVEL = 36,
    OP_HANDLER = 37,
    OP_MUSIC_STOP = 38,
    OP_RANDOM_OTHER = 39,
    OP_NOT_EQUAL = 40,
    OP_TYPE_SCALE = 41,
    OP_REVERB_FADER = 42,
    OP_DISTANCE = 43,
    OP_SET_VAR = 44,
    OP_GET_VAR = 45,
    OP_SET_VALUE = 46,
    OP_GET_VALUE = 47,
};

// The opcode byte plus its operand: a register number (1 byte), a constant (4 bytes) or a jump
// target (2 bytes), so a jump takes 1 + 2 = 3. Unknown bytes count as 1 here; Step refuses them by
// their value.
uint32_t InstructionLength(uint8_t op) {
    switch (op) {
        case OP_PUSH_REG:
        case OP_SET_REG:
            return 2;
        case OP_PUSH:
            return 5;
        case OP_JUMP_ZERO:
        case OP_JUMP_NONZERO:
        case OP_JUMP:
            return 3;
        default:
            return 1;
    }
}

// Written once by SndScriptCodeCreate and then only read. Contexts share it, and each holds its
// own duplicate of the handle.
class CScriptCode : public CHandleObject {
public:
    TArray<uint8_t> m_code{256};
    TArray<char16_t> m_chars{128};
    TArray<uint32_t> m_starts{64};  // offsets into m_chars
    // Left empty when the strings are to be used as they stand, without a folder in front.
    char16_t m_baseDir[NAME_CHARS] = {};
};

struct ScriptVar {
    uint32_t key;
    int32_t value;
};

// The state of one running script, kept between runs so that it can go on after a wait. It owns
// its child sounds, its music and a handle to the code. m_play is filled in step by step by the
// instructions before a play and handed over by OP_PLAY.
class CScriptContext : public CHandleObject {
public:
    ~CScriptContext() override;

    HSndScriptCode m_codeHandle = nullptr;
    // Borrowed from m_codeHandle, so it must not be used after that handle is closed.
    CScriptCode* m_code = nullptr;
    SndPlayInfo m_play{};
    TArray<HSound> m_children{64};
    HMusic m_music = nullptr;
    // Set by OP_REVERB and cleared when SndScriptTakeReverbRequest reads it; m_reverbEnv keeps its
    // value after that.
    bool m_reverbRequest = false;
    int32_t m_reverbEnv = 0;
    // The flags each play starts from; ResetFlags goes back to them.
    uint32_t m_initialFlags = 0;
    uint32_t m_mode3d = MODE_UNREAD;
    // A byte offset into the code, not an instruction count.
    uint32_t m_pc = 0;
    // The number of slots in use; the top value is at m_depth - 1.
    uint32_t m_depth = 0;
    int32_t m_stack[STACK_SLOTS] = {};
    int32_t m_registers[REGISTERS] = {};
    TArray<ScriptVar> m_vars{8};

    void Push(int32_t value) {
        if (m_depth < STACK_SLOTS)
            m_stack[m_depth++] = value;
    }
    // On an empty stack this returns whatever the bottom slot last held, 0 at the start, and the
    // depth stays 0.
    int32_t Pop() {
        if (!m_depth)
            return m_stack[0];
        return m_stack[--m_depth];
    }
    // The value under the top becomes op(under, top); a short stack uses the bottom slot for both.
    template <class F>
    void Combine(F op) {
        // With only 7 on the stack, OP_SUB gives 7 - 7 = 0. An empty stack is treated the same
        // way, and one value is left in both cases.
        if (m_depth < 2) {
            m_stack[0] = op(m_stack[0], m_stack[0]);
            m_depth = 1;
            return;
        }
        // With 5 pushed and then 3, OP_SUB takes b = 3 and turns the 5 into 2, which is now the
        // top.
        const int32_t b = m_stack[--m_depth];
        m_stack[m_depth - 1] = op(m_stack[m_depth - 1], b);
    }
    // A percentage popped as a fraction within lo..hi.
    float Percent(float lo, float hi) {
        // An operand of 150 with limits 0 and 1 becomes 1.5 and is cut to 1.
        const float x = float(Pop()) / 100.0f;
        return x < lo ? lo : (x > hi ? hi : x);
    }
    void CloseChildren();
    void ResetFlags();
    bool HasChildrenOrMusic() const { return m_children.Count() || m_music; }
};

const THandleKind<HSndScriptCode, CScriptCode> s_codeHandles{"HSndScriptCode", HandleKey("scod")};
const THandleKind<HSndScriptContext, CScriptContext> s_contextHandles{"HSndScriptContext", HandleKey("sctx")};

// Ordered by the sound clock time in m_scriptLink.m_value. That value must be set before a sound
// is inserted and left alone while it is linked, or the order breaks.
TPriQ<CSoundImp, CPriorityTime> s_scriptQueue(&CSoundImp::m_scriptLink);
// Scripts started while the queue is being run wait here until the pass ends, so a script that
// plays itself cannot keep one frame busy for ever.
TArray<CSoundImp*> s_startedInPass{16};
// Set while SndScriptProcessDue walks the queue; SndScriptQueueAdd looks at it to choose the list.
bool s_inPass = false;
// The sound whose script runs now; cleared when it is deleted during its own run.
CSoundImp* s_running = nullptr;

// Callers use the result without testing it, so the handle must belong to a live context.
CScriptContext* Context(HSndScriptContext handle) {
    CScriptContext* context = s_contextHandles.Get(handle);
    SND_ASSERT_TEXT(context, "context");
    return context;
}

// Leaves an empty list and no music, so a second call, such as the destructor's after a stop, does
// not close the same handles again.
void CScriptContext::CloseChildren() {
    for (HSound child : m_children)
        SndCloseHandle(child);
    m_children.Clear();
    SndMusicClose(m_music);
    m_music = nullptr;
}

CScriptContext::~CScriptContext() {
    CloseChildren();
    s_codeHandles.CloseSafe(m_codeHandle);
}

// The envelope keys must go, or the keys of the next sound would join the curve of the last one.
// Plain values such as pan, pitch and distance are not touched; only the flags that announce them
// return to the start.
void CScriptContext::ResetFlags() {
    m_play.flags = m_initialFlags;
    m_play.volumeEnv.keys.Clear();
    m_play.pitchEnv.keys.Clear();
    m_play.panEnv.keys.Clear();
}

// String i of the table as a file name, joined to the script's folder; false past the table.
bool StringName(const CScriptContext* context, int32_t index, char16_t* name) {
    const CScriptCode* code = context->m_code;
    if (index < 0 || uint32_t(index) >= code->m_starts.Count())
        return false;
    // The text is ended by a 0 even for the last string, because SndScriptCodeCreate appends one.
    const char16_t* text = code->m_chars.Ptr() + code->m_starts[uint32_t(index)];
    if (code->m_baseDir[0])
        PathCombine(name, code->m_baseDir, text, NAME_CHARS);
    else
        StrCopy(name, text, NAME_CHARS);
    return true;
}

// A context holds one piece of music at a time: the old one is closed before the new one is made.
// An index outside the table leaves the present music playing.
void PlayMusic(CScriptContext* context, int32_t index) {
    char16_t name[NAME_CHARS];
    if (!StringName(context, index, name))
        return;
    context->m_play.flags = (context->m_play.flags & ~SND_TYPE_MASK) | SND_TYPE_MUSIC;
    SndMusicClose(context->m_music);
    context->m_music = SndMusicCreate(name, &context->m_play);
}

// The type bits in the flags decide the route. A music type, which OP_CATEGORY can bring in,
// replaces the context's music; other types make a child sound.
void PlayString(CScriptContext* context, int32_t index) {
    SndPlayInfo& play = context->m_play;
    if ((play.flags & SND_TYPE_MASK) == SND_TYPE_MUSIC) {
        play.flags |= SND_FLAG_MUSIC;
        // OP_PLAY has no operands for start values, so zeros are set in place of those an earlier
        // OP_MUSIC may have given.
        SndMusicSetStartValues(0, 0, 0);
        PlayMusic(context, index);
        return;
    }
    if (context->m_mode3d == MODE_UNREAD) {
        const uint32_t id = (play.flags & SND_FLAG_CATEGORY) ? play.categoryId : SndGetDefaultCategoryId();
        context->m_mode3d = SndCategoryGet3dMode(SndCategoryFind(id));
        if (context->m_mode3d == 1)
            play.flags |= POSITIONED;
        else if (context->m_mode3d == 2)
            play.flags |= POSITIONED_MOVABLE;
    }
    char16_t name[NAME_CHARS];
    if (!StringName(context, index, name))
        return;
    // A sound that could not be created is not recorded, and the script simply goes on.
    if (HSound child = SndCreate(name, &play))
        context->m_children.Add(child);
}

// A random integer between a and b, either way round, over the whole signed range.
int64_t RandomBetween(int64_t lo, int64_t hi) {
    // Needs lo <= hi, which the callers ensure with min and max. The arguments are 64 bits wide
    // because the distance from -2147483648 to 2147483647 is 4294967295, which fits uint32_t but
    // not int32_t.
    return lo + int64_t(SndGetRandom().Range(0, uint32_t(hi - lo)));
}

// Draws from the range but avoids repeating last: a draw that hits it is moved on by at least 1
// and wraps round at the top. With bounds 1 and 4, last 3 and a draw of 3, a shift of 2 gives 5,
// which wraps to 5 + 1 - 4 - 1 = 1. If both bounds are equal, last itself can come back, as there
// is no other value.
int32_t RandomOther(int32_t x, int32_t y, int32_t last) {
    const int64_t lo = std::min(x, y);
    const int64_t hi = std::max(x, y);
    int64_t r = RandomBetween(lo, hi);
    if (r == last) {
        // The inner max keeps the upper limit at 1 or more; for bounds that are equal or
        // neighbours, hi - lo - 1 would be -1 or 0.
        r += RandomBetween(1, std::max<int64_t>(hi - lo - 1, 1));
        if (r > hi)
            r += lo - hi - 1;
    }
    return int32_t(r);
}

// A null result means the variable was never set; OP_GET_VAR reads that as 0.
ScriptVar* FindVar(CScriptContext* context, uint32_t key) {
    for (ScriptVar& var : context->m_vars) {
        if (var.key == key)
            return &var;
    }
    return nullptr;
}

// Overwrites an existing entry, so a key occurs only once in m_vars.
void SetVar(CScriptContext* context, uint32_t key, int32_t value) {
    if (ScriptVar* var = FindVar(context, key))
        var->value = value;
    else
        context->m_vars.Add(ScriptVar{key, value});
}

// Values out of range become silence instead of the nearest limit: 5 gives SND_DB_SILENT, not 0,
// while 0 itself is kept.
int32_t ClampDb(int32_t v) {
    return (v < SND_DB_SILENT || v > 0) ? SND_DB_SILENT : v;
}

// Operands follow the opcode byte without padding, so they may be unaligned; memcpy reads them
// where a pointer cast would be undefined. Step has already checked that they lie inside the code.
uint16_t ReadU16(const uint8_t* at) {
    uint16_t v;
    std::memcpy(&v, at, sizeof(v));
    return v;
}

int32_t ReadI32(const uint8_t* at) {
    int32_t v;
    std::memcpy(&v, at, sizeof(v));
    return v;
}

// The instructions that work the stack, the registers and the variables.
bool StackStep(CScriptContext* c, uint8_t op, const uint8_t* at) {
    // A false result means the opcode belongs to another group and nothing was popped, so Step can
    // offer it to the next one.
    switch (op) {
        case OP_PUSH_REG:
            // A register number outside the array falls back to register 0.
            c->Push(c->m_registers[at[1] < REGISTERS ? at[1] : 0]);
            return true;
        case OP_SET_REG:
            // Storing does not pop the value. On an empty stack the bottom slot is taken as the
            // top and stays there as one value.
            if (!c->m_depth)
                c->m_depth = 1;
            c->m_registers[at[1] < REGISTERS ? at[1] : 0] = c->m_stack[c->m_depth - 1];
            return true;
        case OP_PUSH:
            c->Push(ReadI32(at + 1));
            return true;
        case OP_DROP:
        case OP_DROP_2:
            c->Pop();
            return true;
        case OP_ADD:
            // Added as unsigned so that overflow wraps: 2147483647 + 1 gives -2147483648, where
            // signed addition would be undefined.
            c->Combine([](int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); });
            return true;
        case OP_SUB:
            c->Combine([](int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); });
            return true;
        case OP_LESS:
            c->Combine([](int32_t a, int32_t b) { return int32_t(a < b); });
            return true;
        case OP_EQUAL:
            c->Combine([](int32_t a, int32_t b) { return int32_t(a == b); });
            return true;
        case OP_NOT_EQUAL:
            c->Combine([](int32_t a, int32_t b) { return int32_t(a != b); });
            return true;
        case OP_RANDOM: {
            const int32_t b = c->Pop();
            const int32_t a = c->Pop();
            c->Push(int32_t(RandomBetween(std::min(a, b), std::max(a, b))));
            return true;
        }
        case OP_PRIORITY:
            // Pushes the flag bit itself, not 1, so scripts should compare the result with 0.
            c->Push(int32_t(c->m_play.flags & SND_FLAG_PRIORITY));
            return true;
        case OP_RANDOM_OTHER: {
            // The value to avoid lies under the two bounds, so a script pushes it first.
            const int32_t x = c->Pop();
            const int32_t y = c->Pop();
            const int32_t e = c->Pop();
            c->Push(RandomOther(x, y, e));
            return true;
        }
        case OP_SET_VAR: {
            const uint32_t key = uint32_t(c->Pop());
            const int32_t value = c->Pop();
            SetVar(c, key, value);
            return true;
        }
        case OP_GET_VAR: {
            const uint32_t key = uint32_t(c->Pop());
            const ScriptVar* var = FindVar(c, key);
            c->Push(var ? var->value : 0);
            return true;
        }
        case OP_SET_VALUE: {
            // The key is popped in its own statement because C++ does not fix the order in which
            // the arguments of a call are evaluated.
            const uint32_t key = uint32_t(c->Pop());
            SndSetValue(key, c->Pop());
            return true;
        }
        case OP_GET_VALUE:
            c->Push(SndGetValue(uint32_t(c->Pop())));
            return true;

        default:
            return false;
    }
}

// The instructions that shape the next sound played: its play information and the play itself.
bool PlayStep(CScriptContext* c, uint8_t op) {
    SndPlayInfo& play = c->m_play;
    switch (op) {
        case OP_PLAY:
            PlayString(c, c->Pop());
            // Settings count for one play only; they are dropped even if the play produced no
            // sound.
            c->ResetFlags();
            return true;
        case OP_PAN:
            play.pan = c->Percent(-1.0f, 1.0f);
            play.flags |= SND_FLAG_PAN;
            return true;
        case OP_VOLUME:
            play.extraVolume = SndVolumeToDb(c->Percent(0.0f, 1.0f));
            play.flags |= SND_FLAG_VOLUME;
            return true;
        case OP_PITCH:
            // 100 is the unchanged pitch of 1.0, and the operand is held to 20 to 200 percent.
            play.pitch = c->Percent(0.2f, 2.0f);
            play.flags |= SND_FLAG_PITCH;
            return true;
        case OP_3D_MODE: {
            const int32_t m = c->Pop();
            // A pan set earlier for the same play blocks modes 1 and 2, so the order of the
            // script's instructions matters here. The mode is popped either way, which keeps the
            // stack level.
            if (m == 0 || !(play.flags & SND_FLAG_PAN)) {
                if (m == 1)
                    play.flags |= POSITIONED;
                else if (m == 2)
                    play.flags |= POSITIONED_MOVABLE;
            }
            return true;
        }
        case OP_DURATION: {
            const int32_t t = c->Pop();
            play.duration = uint32_t(t);
            // A duration of 0 means looping, except in a context started with SND_FLAG_ORPHAN,
            // where it adds no flag.
            if (t)
                play.flags |= SND_FLAG_DURATION;
            else if (!(c->m_initialFlags & SND_FLAG_ORPHAN))
                play.flags |= SND_FLAG_LOOPING;
            return true;
        }
        case OP_VOLUME_KEY: {
            play.flags |= SND_FLAG_VOLUME | SND_FLAG_VOLUME_ENV;
            // The key's value is on top and its time under it; swapping the two pops would swap
            // their meaning.
            const int32_t v = ClampDb(c->Pop());
            const uint32_t t = uint32_t(c->Pop());
            SndEnvelopeAddKey(&play.volumeEnv, v, t);
            return true;
        }
        case OP_PAN_KEY: {
            play.flags |= SND_FLAG_PAN | SND_FLAG_PAN_ENV;
            const float v = c->Percent(-1.0f, 1.0f);
            const uint32_t t = uint32_t(c->Pop());
            SndEnvelopeAddKey(&play.panEnv, v, t);
            return true;
        }
        case OP_PITCH_KEY: {
            play.flags |= SND_FLAG_PITCH | SND_FLAG_PITCH_ENV;
            const float v = c->Percent(0.2f, 2.0f);
            const uint32_t t = uint32_t(c->Pop());
            SndEnvelopeAddKey(&play.pitchEnv, v, t);
            return true;
        }
        case OP_VOLUME_DB:
            play.extraVolume = ClampDb(c->Pop());
            play.flags |= SND_FLAG_VOLUME;
            return true;
        case OP_CATEGORY: {
            // The old type bits are cleared first because the category brings its own. An unknown
            // category leaves them at 0.
            play.flags = (play.flags & ~SND_TYPE_MASK) | SND_FLAG_CATEGORY;
            play.categoryId = uint32_t(c->Pop());
            const SndCategory* category = SndCategoryFind(play.categoryId);
            play.flags |= category ? SndCategoryGetSoundType(category) : 0;
            return true;
        }
        case OP_LEVEL:
            play.flags |= SND_FLAG_LEVEL;
            return true;
        case OP_DISTANCE:
            // An operand of 10 gives 120. ResetFlags does not restore the distance, so it holds
            // for later plays too.
            play.distance = 12.0f * float(c->Pop());
            return true;
        default:
            return false;
    }
}

// The instructions of the music, the reverb and the sound types' faders.
bool MusicStep(CScriptContext* c, uint8_t op) {
    switch (op) {
        case OP_MUSIC_MODE:
            c->Push(SndGetMusicMode());
            return true;
        case OP_MUSIC: {
            // The string index is on top, then the start values, so a script pushes z first and
            // the index last.
            const int32_t s = c->Pop();
            const int32_t x = c->Pop();
            const int32_t y = c->Pop();
            const int32_t z = c->Pop();
            SndMusicSetStartValues(x, y, z);
            PlayMusic(c, s);
            return true;
        }
        case OP_REVERB:
            // The request is looked at only after the run has ended, so of several in one run the
            // last one counts.
            c->m_reverbEnv = c->Pop();
            c->m_reverbRequest = true;
            return true;
        case OP_MUSIC_ACTIVE:
            c->Push(SndMusicIsActive(c->m_music) ? 1 : 0);
            return true;
        case OP_MUSIC_STOP_KEEP_FADE:
            SndMusicStopAllKeepFade(0);
            return true;
        case OP_SET_MUSIC_MODE:
            SndSetMusicMode(c->Pop(), 0);
            return true;
        case OP_MUSIC_KEY:
            c->Push(SndGetMusicKey());
            return true;
        case OP_MUSIC_KEY_BIT: {
            // The mask keeps the shift below 32, beyond which it is undefined: 33 selects bit 1.
            const uint32_t n = uint32_t(c->Pop()) & 31;
            // The result is the bit's own weight, so a set bit 3 gives 8.
            c->Push(int32_t(uint32_t(SndGetMusicKey()) & (1u << n)));
            return true;
        }
        case OP_MUSIC_STOP:
            SndMusicStopAll(uint32_t(c->Pop()));
            return true;
        case OP_TYPE_SCALE: {
            const int32_t type = c->Pop();
            const float scale = std::clamp(float(c->Pop()) / 100.0f, 0.0f, 1.0f);
            const uint32_t ms = uint32_t(c->Pop());
            // Script data names the type; one outside the five has no fader.
            if (type >= 0 && uint32_t(type) < SND_NUM_TYPES)
                SndSetTypeScale(uint32_t(type), scale, ms);
            return true;
        }
        case OP_REVERB_FADER: {
            const float level = std::clamp(float(c->Pop()) / 100.0f, 0.0f, 1.0f);
            SndReverbFaderMove(level, uint32_t(c->Pop()));
            return true;
        }
        default:
            return false;
    }
}

// One instruction. Returns false when the run ends here; *delay then holds a wait (0: none).
bool Step(CScriptContext* c, uint32_t* delay) {
    const uint32_t size = c->m_code->m_code.Count();
    // Catches STOPPED as well as a jump beyond the end of the code.
    if (c->m_pc >= size)
        return false;
    const uint8_t* at = c->m_code->m_code.Ptr() + c->m_pc;
    const uint8_t op = at[0];
    const uint32_t length = InstructionLength(op);
    // No operand may be read before this test. The subtraction cannot wrap, since m_pc is below
    // size here. A constant push with only 3 bytes left needs 5 and ends the run.
    if (op >= OPCODES || length > size - c->m_pc)
        return false;
    // The jumps replace this, and m_pc takes it only at the bottom, so an early return leaves m_pc
    // where it was.
    uint32_t next = c->m_pc + length;
    switch (op) {
        case OP_JUMP_ZERO:
            // Jump targets are offsets from the start of the code, not from this instruction, and
            // 16 bits limit them to 65535.
            if (c->Pop() == 0)
                next = ReadU16(at + 1);
            break;
        case OP_JUMP_NONZERO:
            if (c->Pop() != 0)
                next = ReadU16(at + 1);
            break;
        case OP_JUMP:
            next = ReadU16(at + 1);
            break;
        case OP_END:
            return false;
        case OP_WAIT: {
            const int32_t d = c->Pop();
            if (d >= 1 && uint32_t(d) <= MAX_WAIT_MS) {
                // The return below skips the common update, so m_pc is moved here; otherwise the
                // next run would meet the same wait again.
                c->m_pc = next;
                *delay = uint32_t(d);
            } else {
                // A wait of 0, a negative one or one above the limit ends the script. The delay of
                // 1 brings it back once more, and that run finds STOPPED and reports whether
                // children still sound.
                c->m_pc = STOPPED;
                *delay = 1;
            }
            return false;
        }
        case OP_WAIT_CHILDREN:
            // m_pc stays on this instruction, so the next run tests again, after RunHeld has
            // removed the children that ended.
            if (c->HasChildrenOrMusic()) {
                *delay = CHILD_WAIT_MS;
                return false;
            }
            break;
        case OP_HANDLER:
            SndCallScriptHandler(uint32_t(c->Pop()));
            // The handler may have stopped this script.
            if (c->m_pc == STOPPED)
                return false;
            break;
        default:
            // An opcode none of the groups knows does nothing.
            if (!StackStep(c, op, at) && !PlayStep(c, op))
                MusicStep(c, op);
            break;
    }
    c->m_pc = next;
    return true;
}

uint32_t RunHeld(CScriptContext* c);

}  // namespace SndScriptDetail

// ---- Code ----

HSndScriptCode SndScriptCodeCreate(const char16_t* name, HRiff container) {
    using namespace SndScriptDetail;
    // A missing chunk is no error: the script then has no strings, or no code but the final
    // OP_END, and a handle is returned all the same.
    auto* code = new CScriptCode;
    uint32_t bytes = 0;
    if (const void* data = RiffChunkRead(container, STRING_CHUNK, &bytes)) {
        // An odd byte at the end is ignored: 5 bytes give 2 characters.
        code->m_chars.SetCount(bytes / 2);
        std::memcpy(code->m_chars.Ptr(), data, code->m_chars.Count() * sizeof(char16_t));
        RiffChunkRelease(container, STRING_CHUNK);
    }
    // Strings follow one another, each ended by a 0; the last one needs none.
    const uint32_t chars = code->m_chars.Count();
    // For the characters a, 0, b, c the starts are 0 and 2. Two zeros in a row make an empty
    // string that still takes up an index.
    for (uint32_t i = 0; i < chars; ++i) {
        if (i == 0 || code->m_chars[i - 1] == 0)
            code->m_starts.Add(i);
    }
    // Added after the starts are found, so this 0 ends the last string without beginning another.
    code->m_chars.Add(0);
    if (const void* data = RiffChunkRead(container, CODE_CHUNK, &bytes)) {
        code->m_code.SetCount(bytes);
        std::memcpy(code->m_code.Ptr(), data, bytes);
        RiffChunkRelease(container, CODE_CHUNK);
    }
    // Code that runs off its own end stops here, and an empty program still has one instruction.
    code->m_code.Add(OP_END);
    // A loose file names its sounds relative to its own folder; an archive member by their paths.
    if (name && !ExtractArchiveFileId(name))
        PathGetDirectory(code->m_baseDir, name, NAME_CHARS);
    return s_codeHandles.Create(code);
}

void SndScriptCodeClose(HSndScriptCode code) {
    SndScriptDetail::s_codeHandles.CloseSafe(code);
}

// ---- Contexts ----

HSndScriptContext SndScriptContextCreate(HSndScriptCode codeHandle, const SndVec3& position, float distance,
                                         uint32_t flags) {
    using namespace SndScriptDetail;
    CScriptCode* code = s_codeHandles.Get(codeHandle);
    SND_ASSERT_TEXT(code, "code");
    auto* context = new CScriptContext;
    // The context takes its own duplicate, so the caller may close the code handle while the
    // script still runs.
    context->m_codeHandle = s_codeHandles.Duplicate(codeHandle);
    context->m_code = code;
    context->m_play.flags = (flags & INHERITED_FLAGS) | 1;
    context->m_play.distance = distance;
    context->m_play.position = position;
    // Must follow the line that sets the flags, as it records them for ResetFlags.
    context->m_initialFlags = context->m_play.flags;
    return s_contextHandles.Create(context);
}

void SndScriptContextClose(HSndScriptContext context) {
    SndScriptDetail::s_contextHandles.CloseSafe(context);
}

// Returns the milliseconds until the next run, or 0 when the script has ended and nothing it
// started still sounds.
uint32_t SndScriptRun(HSndScriptContext handle) {
    using namespace SndScriptDetail;
    Context(handle);
    // A script handler (instruction 37) may stop the owner sound, which closes this context: the
    // run keeps its own handle until it ends.
    const HSndScriptContext hold = s_contextHandles.Duplicate(handle);
    const uint32_t delay = RunHeld(s_contextHandles.Get(hold));
    s_contextHandles.Close(hold);
    return delay;
}

namespace SndScriptDetail {

// Clears away finished children and music first, so that OP_WAIT_CHILDREN and the final result see
// only what still plays. Then it steps until a wait, an end or the step limit.
uint32_t RunHeld(CScriptContext* c) {
    for (uint32_t i = 0; i < c->m_children.Count();) {
        if (SndIsActive(c->m_children[i])) {
            ++i;
            continue;
        }
        SndCloseHandle(c->m_children[i]);
        // Another element may now be at i, so the index is not advanced and that one is tested
        // next.
        c->m_children.DeleteUnordered(i);
    }
    if (c->m_music && !SndMusicIsActive(c->m_music)) {
        SndMusicClose(c->m_music);
        c->m_music = nullptr;
    }
    for (uint32_t steps = 0; steps < MAX_STEPS; ++steps) {
        uint32_t delay = 0;
        if (!Step(c, &delay)) {
            // Step ends a run in two ways, and only a wait sets a delay.
            if (delay)
                return delay;
            break;
        }
    }
    // A normal end, an unreadable instruction and the step limit all come here, and none of them
    // can be resumed.
    c->m_pc = STOPPED;
    return c->HasChildrenOrMusic() ? LINGER_MS : 0;
}

}  // namespace SndScriptDetail

void SndScriptContextStop(HSndScriptContext handle, uint32_t fadeMs) {
    using namespace SndScriptDetail;
    CScriptContext* c = Context(handle);
    // Set before anything else, so a run in progress that called a handler sees it when the
    // handler returns.
    c->m_pc = STOPPED;
    for (HSound child : c->m_children)
        SndStop(child, fadeMs);
    c->CloseChildren();
}

void SndScriptContextSetPosition(HSndScriptContext handle, const SndVec3& position) {
    SndScriptDetail::CScriptContext* c = SndScriptDetail::Context(handle);
    // Kept for the children still to come, while those already playing are moved at once.
    c->m_play.position = position;
    for (HSound child : c->m_children)
        SndSetPosition(child, position);
}

void SndScriptContextSetVolume(HSndScriptContext handle, float volume) {
    SndScriptDetail::CScriptContext* c = SndScriptDetail::Context(handle);
    for (HSound child : c->m_children)
        SndSetVolume(child, volume);
    if (c->m_music)
        SndMusicSetVolume(c->m_music, volume);
}

float SndScriptContextGetLevel(HSndScriptContext handle) {
    SndScriptDetail::CScriptContext* c = SndScriptDetail::Context(handle);
    // Returns the first level that is not 0, which need not be the loudest.
    for (HSound child : c->m_children) {
        const float level = SndGetLevel(child);
        if (level != 0.0f)
            return level;
    }
    return 0.0f;
}

void SndScriptContextSetVar(HSndScriptContext handle, uint32_t key, int32_t value) {
    // Lets the owner pass values in for OP_GET_VAR. Variables also survive SndScriptRestart.
    SndScriptDetail::SetVar(SndScriptDetail::Context(handle), key, value);
}

uint32_t SndScriptTakeReverbRequest(HSndScriptContext handle) {
    SndScriptDetail::CScriptContext* c = SndScriptDetail::Context(handle);
    const bool request = c->m_reverbRequest;
    c->m_reverbRequest = false;
    return request ? 1 : 0;
}

int32_t SndScriptGetReverbEnv(HSndScriptContext handle) {
    return SndScriptDetail::Context(handle)->m_reverbEnv;
}

void SndScriptRestart(HSndScriptContext handle) {
    using namespace SndScriptDetail;
    CScriptContext* c = Context(handle);
    // Puts back only the program state: variables and play information stay. The place in the
    // queue is unchanged, so the script starts over when its sound is next due.
    c->CloseChildren();
    c->m_pc = 0;
    c->m_depth = 0;
    std::memset(c->m_stack, 0, sizeof(c->m_stack));
    std::memset(c->m_registers, 0, sizeof(c->m_registers));
}

uint32_t SndScriptContextChildCount(HSndScriptContext handle) {
    return SndScriptDetail::Context(handle)->m_children.Count();
}

SndScriptState SndScriptContextState(HSndScriptContext handle) {
    SndScriptDetail::CScriptContext* c = SndScriptDetail::Context(handle);
    // The stack, the registers and the play information are pointers into the context, valid only
    // while it lives and changing with each run.
    return {c->m_stack, c->m_depth, c->m_registers, c->m_pc, &c->m_play};
}

// ---- The script queue ----

void SndScriptQueueAdd(CSoundImp* sound) {
    using namespace SndScriptDetail;
    if (s_inPass)
        s_startedInPass.Add(sound);
    else
        s_scriptQueue.Insert(sound);
}

void SndScriptQueueRemove(CSoundImp* sound) {
    using namespace SndScriptDetail;
    // SndScriptProcessDue tests this after the run and then leaves the sound's pointer alone.
    if (sound == s_running)
        s_running = nullptr;
    // A sound whose script runs now is not linked, because it was taken off the queue before its
    // run.
    if (sound->m_scriptLink.IsLinked())
        s_scriptQueue.Remove(sound->m_scriptLink.Index());
    for (uint32_t i = 0; i < s_startedInPass.Count(); ++i) {
        if (s_startedInPass[i] == sound) {
            s_startedInPass.DeleteOrdered(i);
            break;
        }
    }
}

CSoundImp* SndScriptQueueTop() {
    using namespace SndScriptDetail;
    // The sound due first, or, when the queue is empty, the first one started during the pass.
    if (CSoundImp* sound = s_scriptQueue.Top())
        return sound;
    return s_startedInPass.Count() ? s_startedInPass[0] : nullptr;
}

void SndScriptRestartAll() {
    using namespace SndScriptDetail;
    for (uint32_t i = 0; i < s_scriptQueue.Count(); ++i)
        SndScriptRestart(s_scriptQueue[i]->m_context);
}

uint32_t SndScriptQueueCount() {
    using namespace SndScriptDetail;
    return s_scriptQueue.Count() + s_startedInPass.Count();
}

void SndScriptProcessDue() {
    using namespace SndScriptDetail;
    // Read once, so the whole pass works against the same moment.
    const uint32_t now = SndGetTime();
    s_inPass = true;
    while (CSoundImp* sound = s_scriptQueue.Top()) {
        // The difference is taken as signed so that the clock may wrap: a sound due at 5 with now
        // at 0xFFFFFFFB gives 10 and has to wait.
        if (int32_t(sound->m_scriptLink.m_value - now) > 0)
            break;
        // Taken off before the run, since the script may delete its own sound and its time changes
        // afterwards anyway.
        s_scriptQueue.Remove(0);
        s_running = sound;
        const uint32_t delay = SndScriptRun(sound->m_context);
        if (!s_running)
            continue;  // stopped by what its script called
        s_running = nullptr;
        // Done before the delay is tested, so a request from a script's last run is still passed
        // on.
        if (SndScriptTakeReverbRequest(sound->m_context))
            SndReverbAddRequester(sound);
        if (!delay) {
            SndSoundDelete(sound);
            continue;
        }
        // Counted from the start of the pass. The delay is at least 1 here, so the sound lies
        // after now and cannot run twice in one pass.
        sound->m_scriptLink.m_value = now + delay;
        s_scriptQueue.Insert(sound);
    }
    // Sounds started during the pass join the queue only now, so their first run comes in a later
    // pass.
    s_inPass = false;
    for (CSoundImp* sound : s_startedInPass)
        s_scriptQueue.Insert(sound);
    s_startedInPass.Clear();
}
