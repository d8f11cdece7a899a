// Loading a script from its bytes, and playing it: the tracks' statements become camera events
// and pending actions, and the clock moves the camera along its events and runs the actions.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Game/Cinematic/Cli/CiCliInt.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// ---- Statement definitions ----

enum FieldType : uint8_t { BYTE, WORD, DWORD, STRING };
// Says where a decoded value goes and how it is converted: ARG stores the raw word, while FLOAT
// and DEGREES store the bits of a float.
enum Target : uint8_t { KEY, TRACK, TIME, ARG, FLOAT, DEGREES };

// One value in the byte stream; arg is the index into the statement's argument array and has no
// meaning for key, track and time.
struct Field {
    Target target;
    FieldType type;
    uint8_t arg;
};

// The layout of one statement kind: the first count fields are read in order, so their order here
// is the order of the bytes.
struct Definition {
    uint8_t count;
    Field fields[7];
};

// Shorthands for the fields that most layouts share. The track is a single byte, which limits a
// script to tracks 0 to 255.
constexpr Field K = {KEY, BYTE, 0};
constexpr Field T = {TRACK, BYTE, 0};
constexpr Field M = {TIME, DWORD, 0};
constexpr Field A(uint8_t arg, FieldType type) {
    return {ARG, type, arg};
}
constexpr Field F(uint8_t arg, FieldType type) {
    return {FLOAT, type, arg};
}
constexpr Field Deg(uint8_t arg, FieldType type) {
    return {DEGREES, type, arg};
}

// Pairs a layout with its kind, so the rows below may stand in any order.
struct KindDef {
    uint8_t kind;
    Definition def;
};

// The fields after the kind byte; most statements start with key, track and time.
constexpr KindDef kDefs[] = {
    {1, {4, {K, T, M, A(0, DWORD)}}},
    {8, {4, {A(0, BYTE), F(1, DWORD), F(2, DWORD), F(3, DWORD)}}},
    {9, {3, {A(0, BYTE), F(1, DWORD), F(2, DWORD)}}},
    {10, {4, {K, T, M, A(0, WORD)}}},
    {11, {4, {K, T, M, A(0, WORD)}}},
    {12, {5, {K, T, M, A(0, WORD), A(1, BYTE)}}},
    {13, {6, {K, T, M, A(0, BYTE), A(1, BYTE), A(2, WORD)}}},
    {14, {5, {K, T, M, A(0, DWORD), A(1, BYTE)}}},
    {16, {5, {K, T, M, A(0, DWORD), A(1, BYTE)}}},
    {18, {5, {K, T, M, A(0, DWORD), A(1, BYTE)}}},
    {15, {6, {K, T, M, A(0, DWORD), A(1, DWORD), A(2, BYTE)}}},
    {17, {6, {K, T, M, A(0, DWORD), A(1, DWORD), A(2, BYTE)}}},
    {19, {6, {K, T, M, A(0, DWORD), A(1, DWORD), A(2, BYTE)}}},
    {20, {6, {K, T, M, A(0, WORD), A(1, WORD), A(2, WORD)}}},
    {21, {5, {K, T, M, A(0, BYTE), A(1, DWORD)}}},
    {22, {6, {K, T, M, A(0, BYTE), A(1, BYTE), A(2, DWORD)}}},
    {23, {7, {K, T, M, F(0, WORD), Deg(1, WORD), Deg(2, BYTE), A(3, BYTE)}}},
    {24, {4, {K, T, M, A(3, BYTE)}}},
    {25, {5, {K, T, M, Deg(0, BYTE), A(1, BYTE)}}},
    {26, {4, {K, T, M, A(1, BYTE)}}},
    {32, {4, {K, T, M, A(1, BYTE)}}},
    {27, {4, {K, T, M, A(0, DWORD)}}},
    {54, {4, {K, T, M, A(0, DWORD)}}},
    {28, {3, {K, T, M}}},
    {29, {5, {K, T, M, A(0, BYTE), A(1, BYTE)}}},
    {30, {5, {K, T, M, A(0, BYTE), A(1, BYTE)}}},
    {31, {6, {K, T, M, A(0, BYTE), A(1, BYTE), A(2, BYTE)}}},
    {33, {4, {K, T, M, A(0, BYTE)}}},
    {89, {4, {K, T, M, A(0, BYTE)}}},
    {90, {4, {K, T, M, A(0, BYTE)}}},
    {34, {5, {K, T, M, A(0, STRING), A(1, BYTE)}}},
    {37, {6, {K, T, M, A(0, DWORD), A(1, BYTE), A(2, WORD)}}},
    {40, {5, {K, T, M, A(0, DWORD), A(1, STRING)}}},
    {41, {6, {K, T, M, A(0, DWORD), A(1, STRING), A(2, STRING)}}},
    {44, {5, {K, T, M, A(0, DWORD), A(1, BYTE)}}},
    {50, {5, {K, T, M, A(0, DWORD), A(1, DWORD)}}},
    {51, {5, {K, T, M, A(0, DWORD), A(1, DWORD)}}},
    {55, {5, {K, T, M, A(0, DWORD), A(1, DWORD)}}},
    {56, {5, {K, T, M, A(0, DWORD), A(1, DWORD)}}},
    {58, {5, {K, T, M, A(0, DWORD), A(1, DWORD)}}},
    {52, {6, {K, T, M, A(0, DWORD), A(1, DWORD), A(2, DWORD)}}},
    {53, {6, {K, T, M, A(0, DWORD), A(1, DWORD), A(2, DWORD)}}},
    {57, {6, {K, T, M, A(0, DWORD), A(1, DWORD), A(2, BYTE)}}},
    {76, {6, {K, T, M, A(0, STRING), A(1, STRING), A(2, WORD)}}},
    {82, {4, {K, T, M, A(0, WORD)}}},
    {85, {4, {K, T, M, A(0, WORD)}}},
    {83, {4, {K, T, M, A(0, BYTE)}}},
    {84, {5, {K, T, M, A(0, BYTE), A(1, BYTE)}}},
    {86, {6, {K, T, M, A(0, BYTE), A(1, BYTE), A(2, BYTE)}}},
};
// Catches a row lost or added by accident; a deliberate change of the table has to change this
// number too.
static_assert(sizeof(kDefs) / sizeof(kDefs[0]) == 49);

// Indexes the layouts by kind. Kinds without a row stay null, which ParseStatement rejects, and
// each kind in kDefs must be below CINE_STATEMENTS because it is used as the index.
struct DefTable {
    const Definition* defs[CINE_STATEMENTS] = {};
    DefTable() {
        for (const KindDef& entry : kDefs)
            defs[entry.kind] = &entry.def;
    }
};
const DefTable s_defs;

// Statement arguments are plain 32-bit words, so a float travels as its bit pattern; a numeric
// cast instead would turn 1.5 into 1.
float Bits(uint32_t word) {
    return std::bit_cast<float>(word);
}
uint32_t WordOf(float value) {
    return std::bit_cast<uint32_t>(value);
}

// Reads forward through bytes that it does not own, so they must stay in place while it is in use.
class CReader {
public:
    CReader(const uint8_t* data, uint32_t bytes) : m_data(data), m_end(data + bytes) {}
    bool AtEnd() const { return m_data >= m_end; }
    bool Read(uint32_t size, uint32_t* value) {
        // Compares with what is left, so a short read fails without moving the position.
        if (uint32_t(m_end - m_data) < size)
            return false;
        uint32_t word = 0;
        // The lowest byte comes first: 0x2C 0x01 reads as 0x012C, which is 300.
        for (uint32_t i = 0; i < size; ++i)
            word |= uint32_t(m_data[i]) << (8 * i);
        m_data += size;
        *value = word;
        return true;
    }
    // A zero-terminated UTF-16 text that must be a valid coded text; appended to the pool.
    bool ReadString(TArray<char16_t>* pool, uint32_t* index) {
        // Remembered so that a cut-off or invalid text can be taken out of the pool again.
        const uint32_t start = pool->Count();
        for (;;) {
            uint32_t ch;
            if (!Read(2, &ch)) {
                pool->SetCount(start);
                return false;
            }
            pool->Add(char16_t(ch));
            if (!ch)
                break;
        }
        // Checked only now, because the text in the pool has its terminator by this point.
        if (!TextValidateCoded(pool->Ptr() + start)) {
            pool->SetCount(start);
            return false;
        }
        *index = start;
        return true;
    }

private:
    const uint8_t* m_data;
    const uint8_t* m_end;
};

// Sign-extends by the field's width before converting: the byte 200 means -56 degrees, and the
// word 270 stays 270 and wraps to -90 degrees, about -1.571.
float Degrees(uint32_t value, FieldType type) {
    const int32_t sign = type == BYTE   ? int32_t(int8_t(value))
                         : type == WORD ? int32_t(int16_t(value))
                                        : int32_t(value);
    return CinematicWrapAngle(float(sign) * (CINE_PI / 180.0f));
}

// Reads the kind byte and then the fields its layout lists. Statements carry no length, so after a
// failure the reader stands at an unknown place and the caller cannot skip to the next one.
bool ParseStatement(CReader* reader, bool keyed, TArray<char16_t>* pool, CinematicStatement* out) {
    uint32_t kind;
    if (!reader->Read(1, &kind) || kind >= CINE_STATEMENTS || !s_defs.defs[kind])
        return false;
    *out = {};
    out->kind = kind;
    const Definition& def = *s_defs.defs[kind];
    for (uint32_t i = 0; i < def.count; ++i) {
        const Field& field = def.fields[i];
        // An unkeyed script has no key byte in its statements; reading one would shift all later
        // fields.
        if (field.target == KEY && !keyed)
            continue;
        uint32_t value = 0;
        // For a text the argument becomes its start index in the pool, which stays valid when the
        // pool grows, unlike a pointer.
        if (field.type == STRING) {
            if (!reader->ReadString(pool, &value))
                return false;
        } else if (!reader->Read(field.type == BYTE ? 1 : field.type == WORD ? 2 : 4, &value)) {
            return false;
        }
        switch (field.target) {
            case KEY:
                out->key = value;
                break;
            case TRACK:
                out->track = value;
                break;
            case TIME:
                // Times are stored in milliseconds: 2500 becomes 2.5 seconds.
                out->time = float(value) / 1000.0f;
                break;
            case ARG:
                out->a[field.arg] = value;
                break;
            case FLOAT:
                // A word field was read without sign extension, so 0xFFFF gives 65535, while a
                // dword of 0xFFFFFFFF gives -1.
                out->a[field.arg] = WordOf(float(int32_t(value)));
                break;
            case DEGREES:
                out->a[field.arg] = WordOf(Degrees(value, field.type));
                break;
        }
    }
    return true;
}

// Removes an earlier entry for the token before adding the new one, so the last position given for
// a token counts.
void SetPosition(CinematicScript* script, uint32_t token, float x, float y, float z) {
    for (uint32_t i = 0; i < script->positions.Count(); ++i) {
        if (script->positions[i].token == token) {
            script->positions.DeleteRange(i, 1);
            break;
        }
    }
    script->positions.Add({token, {x, y, z}});
}

// The first byte tells whether statements carry keys, and the rest is statements back to back.
// Positions go straight into their table; everything else is stored in order and then cut into
// tracks.
void Decode(CinematicScript* script, const uint8_t* data, uint32_t bytes) {
    if (!bytes) {
        LogMsg(LOG_ERROR, "Invalid cinematic script received");
        return;
    }
    CReader reader(data + 1, bytes - 1);
    const bool keyed = data[0] != 0;
    while (!reader.AtEnd()) {
        CinematicStatement statement;
        if (!ParseStatement(&reader, keyed, &script->pool, &statement)) {
            LogMsg(LOG_ERROR, "Invalid cinematic script received");
            // What was decoded before the bad statement is kept, and the tracks are still built
            // from it.
            break;
        }
        // Kind 9 gives x and y only, so z is taken from the terrain once, while loading; kind 8
        // brings its own z.
        if (statement.kind == 9) {
            const float x = Bits(statement.a[1]);
            const float y = Bits(statement.a[2]);
            const auto altitude = CinematicOps().mapTerrainAltitude;
            SetPosition(script, statement.a[0], x, y, altitude ? altitude(x, y) : 0.0f);
        } else if (statement.kind == 8) {
            SetPosition(script, statement.a[0], Bits(statement.a[1]), Bits(statement.a[2]),
                        Bits(statement.a[3]));
        } else {
            // Grows the table up to this track and zeroes the new entries, so a track number that
            // was skipped becomes an empty run.
            if (statement.track >= script->tracks.Count()) {
                const uint32_t old = script->tracks.Count();
                script->tracks.SetCount(statement.track + 1);
                for (uint32_t i = old; i < script->tracks.Count(); ++i)
                    script->tracks[i] = {};
            }
            script->statements.Add(statement);
        }
    }
    // Each track is one run of statements; a track that comes back later keeps its last run.
    const uint32_t count = script->statements.Count();
    if (!script->tracks.Count())
        return;
    // Closes a run whenever the track number changes. Tracks 1, 1, 2 give {0, 0} for track 0, {0,
    // 2} for track 1 and, after the loop, {2, 1} for track 2.
    uint32_t track = 0, first = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (script->statements[i].track != track) {
            script->tracks[track] = {first, i - first};
            track = script->statements[i].track;
            first = i;
        }
    }
    // No change of track follows the last run, so it has to be closed here.
    script->tracks[track] = {first, count - first};
}

// ---- Playback ----

uint32_t EaseFlags(uint32_t value) {
    // Zero means a jump at the event's time; any other value means a gradual move toward it.
    if (!value)
        return 0;
    uint32_t flags = CINE_EVENT_INTERPOLATE;
    // 0x08 alone eases in, 0x10 with or without 0x08 eases out, and a value such as 1 moves
    // evenly.
    if ((value & 0x18) == 8)
        flags |= CINE_EVENT_EASE_IN;
    else if (value & 0x10)
        flags |= CINE_EVENT_EASE_OUT;
    return flags;
}

uint32_t AngleFlags(uint32_t a3) {
    if (!a3)
        return 0;
    // Masked to the ease bits first, since the same value also holds the turning direction. For
    // example 0x0A gives interpolation, ease-in and turning down, which is 0x23.
    uint32_t flags = EaseFlags(a3 & 0x18) | CINE_EVENT_INTERPOLATE;
    if ((a3 & 6) == 2)
        flags |= CINE_EVENT_YAW_DOWN;
    else if (a3 & 4)
        flags |= CINE_EVENT_YAW_UP;
    return flags;
}

uint32_t LookFlags(uint32_t kind, uint32_t a1) {
    // Kind 33 ignores the ease value: it jumps to its character and then follows it. Kind 29 has
    // its target looked up again while the camera moves toward it.
    if (kind == 33)
        return CINE_EVENT_TRACK | CINE_EVENT_HOLD;
    const uint32_t flags = EaseFlags(a1);
    return kind == 29 ? flags | CINE_EVENT_TRACK : flags;
}

// The kinds that CinematicScriptPlayTrack queues as pending actions; the camera kinds 23 to 26 and
// 29 to 33 become events instead.
bool IsTrackAction(uint32_t kind) {
    return kind == 1 || (kind >= 10 && kind <= 22) || kind == 27 || kind == 28 || kind == 34 || kind == 37 ||
           kind == 40 || kind == 41 || kind == 44 || (kind >= 50 && kind <= 58) || kind == 76 ||
           (kind >= 82 && kind <= 86) || kind == 89 || kind == 90;
}

// If no game view answers, the start angle and look-at point keep their earlier values.
void Capture(CinematicScript* script) {
    CinematicCliGetGameCamera(&script->startAngle, &script->startFov, script->startLookAt);
    // The start field of view is the default, whatever the game view reported.
    script->startFov = CINE_DEFAULT_FOV;
}

// The share of the way from one event to the next at the clock, eased by the next event's flags.
float Share(float time, float t1, float t2, uint32_t nextFlags) {
    // Two events at the same time would divide by zero, so the share is 1 and the later event
    // holds.
    float u = t2 > t1 ? (time - t1) / (t2 - t1) : 1.0f;
    u = u < 0 ? 0 : u > 1 ? 1 : u;
    // Halfway, at 0.5, easing in gives 0.125 and easing out about 0.79; 0 and 1 stay where they
    // are.
    if (nextFlags & CINE_EVENT_EASE_IN)
        u = u * u * u;
    else if (nextFlags & CINE_EVENT_EASE_OUT)
        u = powf(u, 0.333f);
    return u;
}

void PrepareAngle(CinematicScript* script, CinematicAngleEvent* event) {
    // Kind 24 means the start angle. It is rewritten as a plain kind 23, so the value is filled in
    // once and repeated calls change nothing.
    if (event->kind == 24) {
        event->kind = 23;
        event->angle = script->startAngle;
    }
}

// Readies two neighbours for straight interpolation by shifting the second yaw a full turn where
// needed. From 170 to -170 degrees the second becomes 190, so the camera turns 20 degrees instead
// of 340.
void PrepareAnglePair(CinematicScript* script, CinematicAngleEvent* curr, CinematicAngleEvent* next) {
    PrepareAngle(script, curr);
    PrepareAngle(script, next);
    const float y1 = CinematicWrapAngle(curr->angle.yaw);
    float y2 = CinematicWrapAngle(next->angle.yaw);
    curr->angle.yaw = y1;
    // Without a direction from the script the shorter way is chosen; a given direction is kept
    // even if it is the longer one. From 10 to 50 degrees turning down, the target becomes -310.
    if (!(next->flags & (CINE_EVENT_YAW_DOWN | CINE_EVENT_YAW_UP))) {
        if (y1 <= y2)
            next->flags |= y2 - y1 <= CINE_PI ? CINE_EVENT_YAW_UP : CINE_EVENT_YAW_DOWN;
        else
            next->flags |= y1 - y2 <= CINE_PI ? CINE_EVENT_YAW_DOWN : CINE_EVENT_YAW_UP;
    }
    if ((next->flags & CINE_EVENT_YAW_UP) && y2 < y1)
        y2 += 2 * CINE_PI;
    else if ((next->flags & CINE_EVENT_YAW_DOWN) && !(next->flags & CINE_EVENT_YAW_UP) && y1 < y2)
        y2 -= 2 * CINE_PI;
    next->angle.yaw = y2;
    // Marks both so that the pair is worked out once. The shifted yaw may lie outside -pi..pi
    // until the event becomes the current one of the next pair, which wraps it again.
    curr->flags |= CINE_EVENT_READY;
    next->flags |= CINE_EVENT_READY;
}

// Needs a current event whose time has come; CinematicScriptAdvance tests both.
void UpdateAngle(CinematicScript* script) {
    auto& list = script->angles;
    // A long frame can pass several events, so this moves on to the last one reached.
    while (list.Next() && list.Next()->time <= script->time) {
        ++list.current;
        script->angle = list.Current()->angle;
    }
    CinematicAngleEvent* curr = list.Current();
    if (!(curr->flags & CINE_EVENT_READY)) {
        PrepareAngle(script, curr);
        // The other flags describe the way into an event, which is over once it is current.
        curr->flags = CINE_EVENT_READY;
    }
    CinematicAngleEvent* next = list.Next();
    // Without interpolation the current angle holds until the next event's time, and then the loop
    // above jumps to it.
    if (next && (next->flags & CINE_EVENT_INTERPOLATE)) {
        if (!(curr->flags & next->flags & CINE_EVENT_READY))
            PrepareAnglePair(script, curr, next);
        const float u = Share(script->time, curr->time, next->time, next->flags);
        script->angle.distance = curr->angle.distance + u * (next->angle.distance - curr->angle.distance);
        script->angle.yaw = curr->angle.yaw + u * (next->angle.yaw - curr->angle.yaw);
        script->angle.pitch = curr->angle.pitch + u * (next->angle.pitch - curr->angle.pitch);
        // Taken over whole from the target, since it is not a quantity to blend.
        script->angle.extra = next->angle.extra;
    } else {
        script->angle = curr->angle;
    }
}

void PrepareFov(CinematicScript* script, CinematicFovEvent* event) {
    if (event->flags & CINE_EVENT_READY)
        return;
    // Kind 26 returns to the start field of view and carries none of its own.
    if (event->kind == 26)
        event->fov = script->startFov;
    event->flags |= CINE_EVENT_READY;
}

void UpdateFov(CinematicScript* script) {
    auto& list = script->fovs;
    while (list.Next() && list.Next()->time <= script->time) {
        ++list.current;
        script->fov = list.Current()->fov;
    }
    CinematicFovEvent* curr = list.Current();
    PrepareFov(script, curr);
    CinematicFovEvent* next = list.Next();
    if (next && (next->flags & CINE_EVENT_INTERPOLATE)) {
        PrepareFov(script, next);
        const float u = Share(script->time, curr->time, next->time, next->flags);
        script->fov = curr->fov + u * (next->fov - curr->fov);
    } else {
        script->fov = curr->fov;
    }
    // Also catches NaN. A scripted 20 degrees, about 0.349, lies below the minimum of 30 degrees
    // and becomes the default.
    if (!(script->fov >= CINE_FOV_MIN && script->fov <= CINE_FOV_MAX))
        script->fov = CINE_DEFAULT_FOV;
}

// A character token's agent lowered to its eye, or the position token's point; unresolved events
// keep the current look-at point.
void Resolve(CinematicScript* script, CinematicLookEvent* event) {
    const CinematicCliOps& ops = CinematicOps();
    // Set in advance for the early returns below. These do not set the ready flag, so an event
    // that could not be resolved is tried again.
    memcpy(event->point, script->lookAt, sizeof(event->point));
    switch (event->kind) {
        case 29:
        case 33: {
            const CinematicBinding* binding = CinematicFindCharacter(script, event->a0);
            if (!binding) {
                LogMsg(LOG_ERROR, "Character token %d unavailable for resolution", event->a0);
                return;
            }
            float position[3];
            if (!ops.avValidate || !ops.avValidate(binding->agent) || !ops.avGetPosition ||
                !ops.avGetPosition(binding->agent, position))
                return;
            const float height = ops.avGetHeight ? ops.avGetHeight(binding->agent) : 0.0f;
            // Three quarters of the height is subtracted from z: z 100 and height 40 give 70.
            event->point[0] = position[0];
            event->point[1] = position[1];
            event->point[2] = position[2] - 0.75f * height;
            break;
        }
        case 30:
        case 31: {
            const CinematicPosition* position = CinematicFindPosition(script, event->a0);
            if (!position) {
                LogMsg(LOG_ERROR, "Position token %d unavailable for resolution", event->a0);
                return;
            }
            memcpy(event->point, position->point, sizeof(event->point));
            if (event->kind == 31) {
                const CinematicBinding* binding = CinematicFindCharacter(script, event->a2);
                if (!binding) {
                    LogMsgW(LOG_ERROR, u"Relative token %d unavailable for resolution", event->a2);
                    return;
                }
                if (!ops.avValidate || !ops.avValidate(binding->agent))
                    return;
                // Kind 31 shifts the fixed point by the full height of the character named in its
                // third argument.
                event->point[2] -= ops.avGetHeight ? ops.avGetHeight(binding->agent) : 0.0f;
            }
            break;
        }
        case 32:
            // Kind 32 goes back to the look-at point captured from the game camera.
            memcpy(event->point, script->startLookAt, sizeof(event->point));
            break;
        default:
            return;
    }
    event->flags |= CINE_EVENT_READY;
}

void UpdateLook(CinematicScript* script) {
    auto& list = script->looks;
    while (list.Next() && list.Next()->time <= script->time) {
        ++list.current;
        CinematicLookEvent* curr = list.Current();
        // Passed events are resolved one after another, each copied to the script's look-at point,
        // because that point is the fallback if the next one cannot be resolved.
        if (!(curr->flags & CINE_EVENT_READY))
            Resolve(script, curr);
        memcpy(script->lookAt, curr->point, sizeof(script->lookAt));
    }
    CinematicLookEvent* curr = list.Current();
    // LookFlags sets both flags for kind 33 alone, whose point is therefore looked up on each
    // update to stay on a moving character.
    const uint32_t every = CINE_EVENT_TRACK | CINE_EVENT_HOLD;
    if (!(curr->flags & CINE_EVENT_READY) || (curr->flags & every) == every)
        Resolve(script, curr);
    CinematicLookEvent* next = list.Next();
    // The point rests on the current event if nothing follows, if the event holds, or if the next
    // one is a jump.
    if (!next || (curr->flags & CINE_EVENT_HOLD) || !(next->flags & CINE_EVENT_INTERPOLATE)) {
        memcpy(script->lookAt, curr->point, sizeof(script->lookAt));
        if (!next) {
            script->flags &= ~CINE_FLAG_MOVING;
            return;
        }
    } else {
        // A tracked target is looked up again on each update during the approach, so the camera
        // closes in on where the character is now.
        if (!(next->flags & CINE_EVENT_READY) || (next->flags & CINE_EVENT_TRACK))
            Resolve(script, next);
        const float u = Share(script->time, curr->time, next->time, next->flags);
        for (int i = 0; i < 3; ++i)
            script->lookAt[i] = curr->point[i] + u * (next->point[i] - curr->point[i]);
    }
    // Next is not null here, as that case returned above. The flag reaches the game view through
    // CinematicScriptGetCamera.
    if (next->flags & CINE_EVENT_INTERPOLATE)
        script->flags |= CINE_FLAG_MOVING;
    else
        script->flags &= ~CINE_FLAG_MOVING;
}

}  // namespace

// Accepts any number of turns: 270 degrees, about 4.712, becomes -1.571. NaN and infinity give 0,
// so they cannot spread into the camera.
float CinematicWrapAngle(float angle) {
    if (!std::isfinite(angle))
        return 0;
    angle = fmodf(angle, 2 * CINE_PI);
    if (angle > CINE_PI)
        angle -= 2 * CINE_PI;
    else if (angle < -CINE_PI)
        angle += 2 * CINE_PI;
    return angle;
}

// Points into the array, so the result must not be kept across another
// CinematicScriptBindCharacter call.
const CinematicBinding* CinematicFindCharacter(const CinematicScript* script, uint32_t token) {
    for (const CinematicBinding& binding : script->characters)
        if (binding.token == token)
            return &binding;
    return nullptr;
}

const CinematicPosition* CinematicFindPosition(const CinematicScript* script, uint32_t token) {
    for (const CinematicPosition& position : script->positions)
        if (position.token == token)
            return &position;
    return nullptr;
}

// Returns a script even if the data is empty or broken: decoding errors are logged, and whatever
// was read stays playable.
CinematicScript* CinematicScriptCreate(const void* data, uint32_t bytes) {
    auto* script = NEW(CinematicScript);
    Decode(script, static_cast<const uint8_t*>(data), data ? bytes : 0);
    const CinematicCliOps& ops = CinematicOps();
    if (ops.sndAddScriptHandler)
        ops.sndAddScriptHandler(CinematicScriptOnSoundCue, CINE_SOUND_HANDLER, nullptr);
    if (ops.sndSetValue)
        ops.sndSetValue(CINE_SOUND_VALUE, 1);
    return script;
}

void CinematicScriptBindCharacter(CinematicScript* script, uint32_t token, AgentId agent,
                                  const char16_t* name) {
    const uint32_t index = script->pool.Count();
    // The terminator is copied as well, since texts are read from the pool by start index alone.
    script->pool.Append(name, uint32_t(StrLen(name)) + 1);
    // The characters list keeps the latest binding of a token for lookups, while bindings keeps
    // all of them in order.
    for (uint32_t i = 0; i < script->characters.Count(); ++i) {
        if (script->characters[i].token == token) {
            script->characters.DeleteRange(i, 1);
            break;
        }
    }
    script->characters.Add({token, agent, index});
    script->bindings.Add({token, agent, index});
}

void CinematicScriptStart(CinematicScript* script) {
    const CinematicCliOps& ops = CinematicOps();
    script->flags |= CINE_FLAG_STARTED;
    for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type) {
        // Each volume is read before the scale is set, so the saved value is the one from before
        // the cinematic.
        script->savedVolumes[type] = ops.sndGetTypeVolume ? ops.sndGetTypeVolume(type) : 1.0f;
        if (ops.sndSetTypeScale)
            ops.sndSetTypeScale(type, 1.0f, 0);
    }
    Capture(script);
    // Playback begins exactly at the game camera, so nothing jumps before the first track moves
    // it.
    script->angle = script->startAngle;
    memcpy(script->lookAt, script->startLookAt, sizeof(script->lookAt));
    script->fov = CINE_DEFAULT_FOV;
}

// Copies the track's statements into the event lists and the pending list, with times shifted to
// the present clock. An unknown track is ignored.
void CinematicScriptPlayTrack(CinematicScript* script, uint32_t track) {
    if (track >= script->tracks.Count())
        return;
    // Track 1 sets the clock back to zero and captures the game camera afresh.
    if (track == 1) {
        script->time = 0;
        Capture(script);
        script->angle = script->startAngle;
        script->flags |= CINE_FLAG_CAPTURED;
        memcpy(script->lookAt, script->startLookAt, sizeof(script->lookAt));
        script->fov = CINE_DEFAULT_FOV;
    }
    const float now = script->time;
    // Records the present camera as events, so the first move has a place to start from. With the
    // clock at 4 and a gradual angle statement at 2, the camera travels from 4 to 6 and is halfway
    // at 5.
    if (track != 0) {
        script->angles.events.Add({now, 23, 0, script->angle});
        script->fovs.events.Add({now, 25, 0, script->fov, 0});
        // Marked ready because its point is filled in here; otherwise Resolve would look for
        // position token 0.
        CinematicLookEvent anchor{now, 30, CINE_EVENT_READY, 0, 0, 0, {}};
        memcpy(anchor.point, script->lookAt, sizeof(anchor.point));
        script->looks.events.Add(anchor);
    }
    const CinematicTrack& run = script->tracks[track];
    for (uint32_t i = run.first; i < run.first + run.count; ++i) {
        const CinematicStatement& s = script->statements[i];
        // Statement times count from the moment the track is played.
        const float t = now + s.time;
        if (s.kind == 23 || s.kind == 24) {
            script->angles.events.Add(
                {t, s.kind, AngleFlags(s.a[3]), {Bits(s.a[0]), Bits(s.a[1]), Bits(s.a[2]), s.a[3]}});
        } else if (s.kind == 25 || s.kind == 26) {
            script->fovs.events.Add({t, s.kind, EaseFlags(s.a[1]), Bits(s.a[0]), s.a[1]});
        } else if (s.kind >= 29 && s.kind <= 33) {
            // The point stays empty for now; Resolve finds it when the event is about to matter,
            // as characters may move or be bound later.
            script->looks.events.Add({t, s.kind, LookFlags(s.kind, s.a[1]), s.a[0], s.a[1], s.a[2], {}});
        } else if (IsTrackAction(s.kind)) {
            script->pending.Add({t, s.kind, s.key, s.a[0], s.a[1], s.a[2]});
        }
    }
    // Starts a list that has just received its first events; lists already in progress keep their
    // place.
    if (script->angles.current == CINE_NONE && script->angles.events.Count())
        script->angles.current = 0;
    if (script->fovs.current == CINE_NONE && script->fovs.events.Count())
        script->fovs.current = 0;
    if (script->looks.current == CINE_NONE && script->looks.events.Count())
        script->looks.current = 0;
}

// The order is clock, camera, actions, so actions run with the camera already at the new time.
// Zero, negative or non-finite steps leave the clock alone but still do the rest.
void CinematicScriptAdvance(CinematicScript* script, float elapsedSeconds) {
    if (std::isfinite(elapsedSeconds) && elapsedSeconds > 0)
        script->time += elapsedSeconds;
    // Nothing moves before the first event's time, which matters for track 0, as it gets no
    // starting event.
    if (script->angles.Current() && script->time >= script->angles.Current()->time)
        UpdateAngle(script);
    if (script->fovs.Current() && script->time >= script->fovs.Current()->time)
        UpdateFov(script);
    if (script->looks.Current() && script->time >= script->looks.Current()->time)
        UpdateLook(script);
    while (script->pending.Count() && script->pending[0].time <= script->time) {
        // Copied and removed before it runs, so a change to the pending list during the action
        // cannot invalidate it or run it twice.
        const CinematicAction action = script->pending[0];
        script->pending.DeleteOrdered(0);
        CinematicScriptExecute(script, action);
    }
}

// Drops all events and pending actions unrun and puts the camera back to its start. With the
// ending flag set and nothing pending, the next CinematicCliUpdate ends the cinematic.
void CinematicScriptStop(CinematicScript* script) {
    script->flags |= CINE_FLAG_ENDING;
    script->angles.Clear();
    script->fovs.Clear();
    script->looks.Clear();
    script->pending.Clear();
    script->angle = script->startAngle;
    memcpy(script->lookAt, script->startLookAt, sizeof(script->lookAt));
    script->fov = script->startFov;
}

uint32_t CinematicScriptGetFlags(const CinematicScript* script) {
    return script->flags;
}
uint32_t CinematicScriptGetTrackCount(const CinematicScript* script) {
    return script->tracks.Count();
}
// An empty track can return a non-null pointer, so callers must go by count. The pointer leads
// into the script's own array.
const CinematicStatement* CinematicScriptGetTrack(const CinematicScript* script, uint32_t track,
                                                  uint32_t* count) {
    if (track >= script->tracks.Count()) {
        *count = 0;
        return nullptr;
    }
    *count = script->tracks[track].count;
    return script->statements.Ptr() + script->tracks[track].first;
}
bool CinematicScriptGetPosition(const CinematicScript* script, uint32_t token, float point[3]) {
    const CinematicPosition* position = CinematicFindPosition(script, token);
    // For an unknown token the caller's point is left as it was.
    if (position)
        memcpy(point, position->point, sizeof(position->point));
    return position != nullptr;
}
const char16_t* CinematicScriptGetPoolText(const CinematicScript* script, uint32_t index) {
    // Expects the start index of a text, as stored in statements and bindings; the check guards
    // against an index beyond the pool.
    return index < script->pool.Count() ? script->pool.Ptr() + index : u"";
}
uint32_t CinematicScriptGetPendingCount(const CinematicScript* script) {
    return script->pending.Count();
}
float CinematicScriptGetTime(const CinematicScript* script) {
    return script->time;
}
CinematicAngle CinematicScriptGetAngle(const CinematicScript* script) {
    return script->angle;
}
float CinematicScriptGetFov(const CinematicScript* script) {
    return script->fov;
}
