// The actions a playing script runs at their times, and the teardown that undoes what they left.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Game/Cinematic/Cli/CiCliInt.h"
#include "Game/Ui/UiMsg.h"

#include <bit>

namespace {

// Carries out one script action at a time, choosing the work by the action's kind. Screen effects
// and texts go out as interface broadcasts, while agents, map, sound and post-processing are
// reached through the replaceable ops table, where an unset entry is skipped. Sounds and speaking
// agents are recorded in the script so that its destruction can stop them. Kind 90 feeds actions
// back into the script's pending list, which is kept in time order. The text for the next sound
// cue is held once for the whole file, not per script.
constexpr uint32_t TEXT_SPEAKER = 754;
// Tells CinematicScriptPlaySound that no character, or no position, was given.
constexpr uint32_t NO_TOKEN = 0xFFFFFFFF;
constexpr uint32_t SOUND_FLAG_2D = 0x2000;
constexpr uint32_t SOUND_FLAG_VOICE = 0x10000;

struct ScreenColor {
    uint32_t color;
    uint32_t mode;
};
// Actions pick a row by index. Fade and kind 86 test against a literal 10, so those tests must
// change with the size of this table.
constexpr ScreenColor kColors[10] = {
    {0xFF000000, 7}, {0x8C001803, 7}, {0x55000000, 7}, {0x23288CFF, 4}, {0x4600051E, 7},
    {0x14FF5500, 4}, {0x5AF00050, 4}, {0xFF5E2612, 7}, {0xF0FFFFFF, 4}, {0xFFFFFFFF, 4},
};
// Indexed by a script's sound category: category 2 becomes sound type 3, and type 2 has no
// category.
constexpr uint32_t kCategoryType[CINE_SOUND_CATEGORIES] = {0, 1, 3, 4};

// The cue text shown at the next sound cue.
TArray<char16_t> s_cueText{64};

// Payloads are locals of the caller, so the pointer is good only until this call returns.
void Announce(uint32_t id, const void* payload) {
    FrameBroadcastMsg(id, const_cast<void*>(payload), nullptr);
}

// The agent of a bound character token, or 0.
AgentId Character(const CinematicScript* script, uint32_t token) {
    const CinematicBinding* binding = CinematicFindCharacter(script, token);
    return binding ? binding->agent : 0;
}

// Agent 0 is invalid, and so is every agent while avValidate is unset.
bool Valid(AgentId agent) {
    const CinematicCliOps& ops = CinematicOps();
    return agent && ops.avValidate && ops.avValidate(agent);
}

// Plays a file at a character, at a position or without a place, depending on which token is not
// NO_TOKEN; a character wins over a position. Returns null when the file is 0 or nothing could be
// played. The script keeps the handle and CinematicScriptDestroy closes it, so callers must not.
HSound CinematicScriptPlaySound(CinematicScript* script, uint32_t flags, uint32_t file, uint32_t volume, uint32_t character,
                 uint32_t position) {
    const CinematicCliOps& ops = CinematicOps();
    if (!file)
        return nullptr;
    char16_t path[3];
    MakeArchiveFilePath(file, path);
    HSound sound = nullptr;
    if (character == NO_TOKEN) {
        flags |= SOUND_FLAG_2D;
        // A position token that is not defined leaves this null, and the sound then plays without
        // a place instead of being dropped.
        const CinematicPosition* at =
            position == NO_TOKEN ? nullptr : CinematicFindPosition(script, position);
        if (at && ops.sndPlay3d)
            sound = ops.sndPlay3d(path, flags, {at->point[0], at->point[1], at->point[2]}, 0);
        else if (!at && ops.sndPlay)
            sound = ops.sndPlay(path, flags);
    } else {
        // Only flags with both low bits clear gain SOUND_FLAG_VOICE: kind 19 passes 4 and plays
        // with 0x12004, while kind 15 passes 1 and plays with 0x2001.
        const uint32_t played = flags | SOUND_FLAG_2D | ((flags & 3) ? 0 : SOUND_FLAG_VOICE);
        const AgentId agent = Character(script, character);
        float point[3];
        // If the agent is invalid or its position cannot be read, the line is still heard, just
        // without a place.
        if (Valid(agent) && ops.avGetPosition && ops.avGetPosition(agent, point) && ops.sndPlay3d)
            sound = ops.sndPlay3d(path, played, {point[0], point[1], point[2]}, 0);
        else if (ops.sndPlay)
            sound = ops.sndPlay(path, played);
    }
    if (!sound)
        return nullptr;
    // Volume is a percentage, so 50 sets 0.5; 100 or more leaves the sound's volume as it is.
    if (volume < 100 && ops.sndSetVolume)
        ops.sndSetVolume(sound, float(volume) / 100.0f);
    script->sounds.Add(sound);
    return sound;
}

// The kinds a key group may repeat; a statement of another kind is passed over even if it has the
// key. Kind 90 is included, which lets a group schedule itself again.
bool Schedulable(uint32_t kind) {
    return kind == 1 || kind == 10 || kind == 11 || kind == 12 || kind == 34 || kind == 40 || kind == 41 ||
           kind == 50 || kind == 51 || (kind >= 54 && kind <= 58) || kind == 76 || kind == 89 || kind == 90;
}

// Queues every schedulable statement with this key, whatever its track, at the given time plus the
// statement's own: at 12 s, a statement at 1.5 s runs at 13.5 s. The repeat value goes only into
// kind 90 copies.
void CinematicScriptScheduleKey(CinematicScript* script, float time, uint32_t key, uint32_t repeat) {
    uint32_t at = 0;
    for (const CinematicStatement& s : script->statements) {
        if (s.key != key || !Schedulable(s.kind))
            continue;
        // The count covers the script's whole life and does not go down when actions run. Reaching
        // the cap abandons the rest of the group, and the flag keeps the log to one line per
        // script.
        if (script->scheduled >= CINE_SCHEDULED_MAX) {
            if (!script->scheduleCapLogged) {
                script->scheduleCapLogged = true;
                LogMsg(LOG_ERROR,
                       "Cinematic key group %u: more than %u repeated actions; the rest are dropped", key,
                       CINE_SCHEDULED_MAX);
            }
            return;
        }
        ++script->scheduled;
        const float t = time + s.time;
        // The search goes on from the last insertion, so pending stays sorted as long as the
        // statements of a key come in rising time order. Using <= puts a new action behind those
        // already due at the same time.
        while (at < script->pending.Count() && script->pending[at].time <= t)
            ++at;
        // A kind 90 copy carries the rounds left, not its own argument, or the group would repeat
        // forever. Starting from 3, the copies carry 2, 1 and 0, and the one with 0 schedules
        // nothing. Two kind 90 statements in one group double the copies each round.
        const uint32_t a0 = s.kind == 90 ? repeat : s.a[0];
        script->pending.Insert(at, {t, s.kind, s.key, a0, s.a[1], s.a[2]});
        ++at;
    }
}

void Text(const char16_t* text, uint32_t ms) {
    const CinematicUiText payload = {text, ms};
    Announce(UI_MSG_CINEMATIC_TEXT, &payload);
}

// An index past the table falls back to row 0, the row kind 11 also uses.
void Fade(float seconds, uint32_t index) {
    const ScreenColor& color = index < 10 ? kColors[index] : kColors[0];
    const CinematicUiFade payload = {seconds, color.color, color.mode};
    Announce(UI_MSG_CINEMATIC_FADE, &payload);
}

// Texts 40 and 41: the speaker's name and the line as one coded text.
void Speech(const CinematicScript* script, const CinematicAction& action, uint32_t line,
            TArray<char16_t>* out) {
    // The binding cannot be null here, because CharacterAction has already found an agent through
    // the same token. A new caller must make that check first.
    const CinematicBinding* binding = CinematicFindCharacter(script, action.a0);
    TextEncodeToBuffer(out, TEXT_SPEAKER, TEXT_PARAM_CODED1,
                       CinematicScriptGetPoolText(script, binding->nameIndex), TEXT_PARAM_CODED2,
                       CinematicScriptGetPoolText(script, line), TEXT_PARAM_END);
}

// The argument order depends on the kind. Kinds 14, 16 and 18 hold file and volume in a0 and a1;
// kinds 15, 17 and 19 put a token in a0 and move file and volume to a1 and a2. That token is a
// position for 17 and a character for the other two.
void Sound(CinematicScript* script, const CinematicAction& action) {
    switch (action.kind) {
        case 14:
            CinematicScriptPlaySound(script, 1, action.a0, action.a1, NO_TOKEN, NO_TOKEN);
            break;
        case 15:
            CinematicScriptPlaySound(script, 1, action.a1, action.a2, action.a0, NO_TOKEN);
            break;
        case 16:
            CinematicScriptPlaySound(script, 3, action.a0, action.a1, NO_TOKEN, NO_TOKEN);
            break;
        case 17:
            CinematicScriptPlaySound(script, 1, action.a1, action.a2, NO_TOKEN, action.a0);
            break;
        case 18:
            CinematicScriptPlaySound(script, 4, action.a0, action.a1, NO_TOKEN, NO_TOKEN);
            break;
        case 19: {
            HSound sound = CinematicScriptPlaySound(script, 4, action.a1, action.a2, action.a0, NO_TOKEN);
            const AgentId agent = Character(script, action.a0);
            if (sound && agent) {
                if (CinematicOps().avCharStartLipSync)
                    CinematicOps().avCharStartLipSync(agent, sound);
                // Remembered so that CinematicScriptDestroy can stop the lip sync.
                script->touched.Add(agent);
            }
            break;
        }
    }
}

void Volume(CinematicScript* script, const CinematicAction& action) {
    // The category must be checked before it indexes kCategoryType; a volume of exactly 100 is
    // still accepted.
    if (action.a1 > 100 || action.a0 >= CINE_SOUND_CATEGORIES) {
        LogMsg(LOG_ERROR, "Cinematic sound scale skipped: category %u, volume %u", action.a0, action.a1);
        return;
    }
    if (CinematicOps().sndSetTypeScale)
        CinematicOps().sndSetTypeScale(kCategoryType[action.a0], float(action.a1) / 100.0f, action.a2);
    // Without this flag CinematicScriptRestoreSound returns at once and the saved volumes are not
    // put back.
    script->flags |= CINE_FLAG_SOUND;
}

// The actions on a bound character; an unbound token does nothing.
void CharacterAction(CinematicScript* script, const CinematicAction& action) {
    const CinematicCliOps& ops = CinematicOps();
    const AgentId agent = Character(script, action.a0);
    if (!agent)
        return;
    switch (action.kind) {
        case 27:
            // The offset is the agent's height less 80, so a height of 95 gives 15. An invalid
            // agent leaves the previous offset in place, and kind 28 sets it back to 0.
            if (Valid(agent))
                script->heightOffset = (ops.avGetHeight ? ops.avGetHeight(agent) : 0.0f) - 80.0f;
            else
                LogMsg(LOG_ERROR, "Character token %d invalid agent", action.a0);
            break;
        case 37:
            if (ops.avCharFadeTo)
                ops.avCharFadeTo(agent, float(action.a1) / 100.0f, action.a2);
            break;
        case 40: {
            TArray<char16_t> text{64};
            Speech(script, action, action.a1, &text);
            Text(text.Ptr(), 10000);
            break;
        }
        case 41: {
            TArray<char16_t> text{64};
            Speech(script, action, action.a1, &text);
            Text(text.Ptr(), 10000);
            // Line a1 is shown now, while line a2 replaces any earlier cue text and waits for
            // CinematicScriptOnSoundCue.
            s_cueText.Clear();
            Speech(script, action, action.a2, &s_cueText);
            break;
        }
        case 44:
            if (ops.avCharHideWeapons)
                ops.avCharHideWeapons(agent, action.a1);
            break;
        case 50:
        case 51:
            // Kinds 50 and 51 differ only in the loop argument, which is 1 for 51.
            if (ops.avCharScriptedSequence)
                ops.avCharScriptedSequence(agent, action.a1, action.kind == 51, 0);
            break;
        case 52:
        case 53:
            // An offset of 0 is only logged; the animation is still started below.
            if (!action.a2)
                LogMsg(LOG_ERROR,
                       action.kind == 52
                           ? "CharacterAnimateOffset will choose a random animation if offset is 0!"
                           : "CharacterAnimateLoopBeginOffset will choose a random animation "
                             "if offset is 0!");
            if (ops.avCharScriptedSequence)
                ops.avCharScriptedSequence(agent, action.a1, action.kind == 53, action.a2);
            break;
        case 54:
            if (ops.avCharEndScriptedSequence)
                ops.avCharEndScriptedSequence(agent);
            break;
        case 55:
        case 58:
            if (ops.avCharOverlayStart)
                ops.avCharOverlayStart(agent, action.a1, action.kind == 58);
            break;
        case 56:
            if (ops.avCharOverlayStop)
                ops.avCharOverlayStop(agent, action.a1);
            break;
        case 57:
            // The weight arrives as a percentage: 25 becomes 0.25.
            if (ops.avCharOverlayWeight)
                ops.avCharOverlayWeight(agent, action.a1, float(action.a2) / 100.0f);
            break;
    }
}

}  // namespace

// Runs one action now. What a0 to a2 mean depends on the kind: times are mostly milliseconds
// turned into seconds, and levels are percentages turned into fractions. Kinds that need a bound
// character go on to CharacterAction, which looks up the token once for them all.
void CinematicScriptExecute(CinematicScript* script, const CinematicAction& action) {
    const CinematicCliOps& ops = CinematicOps();
    switch (action.kind) {
        case 10: {
            const CinematicUiFadeIn payload = {float(action.a0) / 1000.0f};
            Announce(UI_MSG_CINEMATIC_FADE_IN, &payload);
            break;
        }
        case 11:
            Fade(float(action.a0) * 0.001f, 0);
            break;
        case 12:
            Fade(float(action.a0) * 0.001f, action.a1);
            break;
        case 13:
            Volume(script, action);
            break;
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
            Sound(script, action);
            break;
        case 20:
            if (ops.mapFadeEnvironment)
                ops.mapFadeEnvironment(action.a0, action.a1, float(action.a2) / 1000.0f);
            break;
        case 21: {
            const CinematicUiEffectA payload = {float(action.a0) * 0.32f, float(action.a1) / 1000.0f};
            Announce(UI_MSG_CINEMATIC_EFFECT_A, &payload);
            break;
        }
        case 22: {
            const CinematicUiEffectB payload = {float(action.a0), float(action.a1) * 0.01f,
                                                float(action.a2) / 1000.0f};
            Announce(UI_MSG_CINEMATIC_EFFECT_B, &payload);
            break;
        }
        case 28:
            script->heightOffset = 0;
            break;
        case 34:
            // This duration is in seconds and becomes milliseconds, so 5 gives 5000; the title of
            // kind 76 already has its time in milliseconds.
            Text(CinematicScriptGetPoolText(script, action.a0), action.a1 * 1000);
            break;
        case 76: {
            const CinematicUiTitle payload = {CinematicScriptGetPoolText(script, action.a0),
                                              CinematicScriptGetPoolText(script, action.a1), action.a2};
            Announce(UI_MSG_CINEMATIC_TITLE, &payload);
            break;
        }
        case 82:
            if (ops.postFadeIn)
                ops.postFadeIn(float(action.a0) / 1000.0f);
            break;
        case 83:
            if (ops.postSetBloom)
                ops.postSetBloom(float(action.a0) / 100.0f);
            break;
        case 84:
            if (ops.postSetMotionBlur)
                ops.postSetMotionBlur(float(action.a0) / 100.0f, float(action.a1) / 100.0f);
            break;
        case 85:
            if (ops.postFadeOut)
                ops.postFadeOut(float(action.a0) / 1000.0f);
            break;
        case 86:
            // The colour index is in a2 and the saturation in a1, the reverse of the call's order.
            // The mask drops the alpha byte, so row 7 gives 0x5E2612; an index past the table
            // gives 0.
            if (ops.postSetColor)
                ops.postSetColor(float(action.a0) / 100.0f,
                                 action.a2 < 10 ? kColors[action.a2].color & 0xFFFFFF : 0,
                                 float(action.a1) / 100.0f);
            break;
        case 89:
            if (ops.mapEnableTerrainUpdates)
                ops.mapEnableTerrainUpdates(action.a0);
            break;
        case 90:
            // Zero ends the repetition. Time and key are passed by value, so insertions into
            // pending cannot alter them even if the action is an entry of that list; do not read
            // the action after this call.
            if (action.a0)
                CinematicScriptScheduleKey(script, action.time, action.key, action.a0 - 1);
            break;
        case 27:
        case 37:
        case 40:
        case 41:
        case 44:
        case 50:
        case 51:
        case 52:
        case 53:
        case 54:
        case 55:
        case 56:
        case 57:
        case 58:
            CharacterAction(script, action);
            break;
        default:
            break;  // 1: a marker that keeps the cinematic alive until its time
    }
}

// The text is not cleared after showing, so each further cue shows it again until kind 41 replaces
// it or a script is destroyed. The count is tested first because an empty array has no first
// character to read.
void CinematicScriptOnSoundCue(void*) {
    if (s_cueText.Count() && s_cueText[0])
        Text(s_cueText.Ptr(), 10000);
}

// Puts back the saved volume of each sound type and sets its scale to 1 without a fade. It does
// nothing unless a volume action has run. CinematicScriptDestroy resets the scales but not these
// volumes, so it does not replace this call.
void CinematicScriptRestoreSound(CinematicScript* script) {
    if (!(script->flags & CINE_FLAG_SOUND))
        return;
    const CinematicCliOps& ops = CinematicOps();
    for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type) {
        if (ops.sndSetTypeVolume)
            ops.sndSetTypeVolume(type, script->savedVolumes[type]);
        if (ops.sndSetTypeScale)
            ops.sndSetTypeScale(type, 1.0f, 0);
    }
}

// Stops what the script left running, then frees it; null is accepted and changes nothing.
// Everything that reads the script's lists must come before the deletion, and the steps after it
// use only the ops table.
void CinematicScriptDestroy(CinematicScript* script) {
    if (!script)
        return;
    const CinematicCliOps& ops = CinematicOps();
    for (AgentId agent : script->touched)
        if (ops.avCharStopLipSync)
            ops.avCharStopLipSync(agent);
    // Each sound gets a 500 ms fade-out, and its handle is given up here because the script owns
    // it.
    for (HSound sound : script->sounds) {
        if (ops.sndStop)
            ops.sndStop(sound, 500);
        if (ops.sndCloseHandle)
            ops.sndCloseHandle(sound);
    }
    if (ops.sndSetValue)
        ops.sndSetValue(CINE_SOUND_VALUE, 0);
    // The handler is removed before the cue text and the script are freed, so it is gone by the
    // time they are.
    if (ops.sndRemoveScriptHandler)
        ops.sndRemoveScriptHandler(CINE_SOUND_HANDLER);
    // Every bound character comes back fully visible, whatever its token's number.
    for (const CinematicBinding& binding : script->characters)
        if (ops.avCharFadeTo)
            ops.avCharFadeTo(binding.agent, 1.0f, 0);
    // This text is shared by the whole file, so destroying any script drops it.
    s_cueText.Destroy();
    DEL(script);
    if (ops.postFadeOut)
        ops.postFadeOut(0);
    // Runs whether or not the script changed a scale, and takes 250 ms to return each type to 1.
    for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type)
        if (ops.sndSetTypeScale)
            ops.sndSetTypeScale(type, 1.0f, 250);
}
