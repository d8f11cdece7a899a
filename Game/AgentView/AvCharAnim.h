// What a character plays: the 63 animations of the built-in table, the per-model animation data
// (the model's sequence ids sorted into runs, with a cache of what each stance and animation
// resolves to) shared by model file name, and the lookup through body-variant letters and
// sequence fallbacks. The character view's playback (PlayAnimation, SetSequence, ApplySequence)
// and its movement and idle choice are methods of CChar (AvChar.h) built on these.
#pragma once

#include "Engine/Model/Model.h"
#include "Game/AgentView/AvChar.h"

#include <cstdint>

namespace IAgentView {

class CAnimData;

constexpr uint32_t CHAR_STANCES = 12;
// Bases of rows that play only with an explicit sequence (scripted sequences, emotes) or none.
constexpr int32_t ANIM_BASE_NONE = -1;

struct CharAnimRow {
    int32_t baseA;
    int32_t baseB;
    uint32_t rank;
    uint32_t ownLetterFirst;
    uint32_t setBits;
    uint32_t keepsAttack;  // keeps m_animFlags 0x20
    uint32_t playFlags;
};
const CharAnimRow& AvCharAnimRow(int32_t animation);

// m_animFlags bits of the animations.
constexpr uint32_t CHAR_ANIM_CASTING = 0x1;
constexpr uint32_t CHAR_ANIM_EMOTE = 0x2;
constexpr uint32_t CHAR_ANIM_LOOPING = 0x4;
constexpr uint32_t CHAR_ANIM_KNOCKED_DOWN = 0x10;
constexpr uint32_t CHAR_ANIM_ATTACK = 0x20;
constexpr uint32_t CHAR_ANIM_WAITING = 0x400;

// The letter index of a body-variant letter (0..22) and the sequence id of a base with a letter.
uint32_t AvCharLetterIndex(char letter);
uint32_t AvCharSequenceId(uint32_t base, char letter);
char AvCharStanceLetter(uint32_t stance);
// The eight preferred stances of a stance, in order.
const uint8_t* AvCharStancePreferences(uint32_t stance);

}  // namespace IAgentView

// ---- Animation data, shared by model file name ----
// Null for a null model or one with more distinct sequence ids than the cache can name (logged).
IAgentView::CAnimData* AvCharAnimGet(HModel model, bool withEmotes);
// Null is ignored.
void AvCharAnimRelease(IAgentView::CAnimData* data);
void AvCharAnimShutdown();
uint32_t AvCharAnimCacheCount();
uint32_t AvCharAnimRefCount(const IAgentView::CAnimData* data);
// 1 with the sequence, or 0 with seqId 0xFFFFFFFF and seqIndex 0. The variant of a run with
// several sequences is drawn on every call.
int AvCharAnimLookup(IAgentView::CAnimData* data, uint32_t stance, int32_t animation, uint32_t* seqId,
                     int32_t* seqIndex);
int AvCharAnimLookupDirect(IAgentView::CAnimData* data, uint32_t stance, uint32_t base, int32_t* seqIndex,
                           uint32_t* seqId = nullptr);
// A random emote id of the model, 0xFFFFFFFF when none.
uint32_t AvCharAnimRandomEmote(IAgentView::CAnimData* data);
uint32_t AvCharAnimEmoteCount(const IAgentView::CAnimData* data);
bool AvCharAnimHasAttachPoint(const IAgentView::CAnimData* data, uint32_t key);

// Fills the character view's hook entries of animation, linked objects, pending effect models and
// sounds with the built modules.
void AvCharPlaySetHooks(IAgentView::AvCharHooks* hooks);

// ---- Effect models waiting for their files ----
namespace IAgentView {
struct PendingGhost;
// Modes: link into the owner's model when its file hangs under a link point; scale by the owner's
// size; attach the ghost to the owner; place it at the recorded position instead of the owner.
constexpr uint32_t PENDING_MODE_LINK = 0x1;
constexpr uint32_t PENDING_MODE_SCALE = 0x2;
constexpr uint32_t PENDING_MODE_ATTACH = 0x4;
constexpr uint32_t PENDING_MODE_AT_POSITION = 0x8;
// A record with the other fields 0; SetPendingGhost fills them before SubmitPendingGhost, which
// builds it at once when its file is ready (or not an archive file) and else queues it.
PendingGhost* CreatePendingGhost(CChar* owner, const char16_t* filename, uint32_t seqId, float duration,
                                 uint32_t mode);
void SetPendingGhost(PendingGhost* pending, uint32_t teamColor, uint32_t ghostFlags, uint32_t modelFlags,
                     const Vec3& position, AgentId target);
void SubmitPendingGhost(PendingGhost* pending);
}  // namespace IAgentView
// Every frame: the waiting records whose files arrived are built.
void AvCharPendingTick();
// The owner's teardown: its records and those aimed at its agent go.
void AvCharPendingRemove(IAgentView::CChar* owner);
uint32_t AvCharPendingCount();
void AvCharPendingShutdown();
// Whether an effect's model file is ready (ModelPreload unless a test gives another; null
// restores it).
void AvCharPendingSetReadyProc(uint32_t (*proc)(const char16_t* fileName));
void AvCharLinkSetHooks(IAgentView::AvCharHooks* hooks);
// Fills the layer's hook entries of sounds, projectiles, pending effect models and the animation
// data's shut-down.
void AvCharPlaySetViewHooks(AvHooks* hooks);
