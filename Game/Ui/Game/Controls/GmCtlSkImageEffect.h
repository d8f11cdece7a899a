// The skill image's overlays: small child frames, one procedure each, that the skill image
// creates, drives with the messages below and destroys. Each draws over its whole client
// rectangle into its own content layers.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Art files of the effects, by archive file id.
namespace GmSkArt {
constexpr uint32_t FRAMES = 265556;  // 256 x 256, 56 x 56 cells
constexpr uint32_t EMPTY_SKILL = 265559;
constexpr uint32_t MARK_AD = 157942;
constexpr uint32_t MARK_B = 265557;
constexpr uint32_t MARK_C = 144753;
constexpr uint32_t MARK_E = 265562;
constexpr uint32_t HIGHLIGHT = 143776;
constexpr uint32_t GLOW = 143774;
constexpr uint32_t ADRENALINE = 143772;
constexpr uint32_t DOWNLOAD = 257172;
constexpr uint32_t PROVIDED_COMBO = 164476;
constexpr uint32_t REQUIRED_COMBO = 164477;
constexpr uint32_t REQUIRED_WEAPON = 158160;
constexpr uint32_t REQUIREMENTS_FAILED = 158162;
constexpr uint32_t VEIL = 122685;
}  // namespace GmSkArt

uint32_t GmCtlSkImageEffectMarkAProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmCtlSkImageEffectMarkBProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmCtlSkImageEffectMarkCProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmCtlSkImageEffectMarkDProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmCtlSkImageEffectMarkEProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmCtlSkImageEffectHighlightProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmCtlSkImageEffectVeilProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmCtlSkImageEffectGlowProc(const FrameMsgHdr& hdr, void* data, void* out);
// 86: float fill fraction; 87: const float* timer seconds.
uint32_t GmCtlSkImageEffectAdrenalineProc(const FrameMsgHdr& hdr, void* data, void* out);
// 86: ARGB colour; 87: const float[2] {remaining, total}.
uint32_t GmCtlSkImageEffectBarProc(const FrameMsgHdr& hdr, void* data, void* out);
// 86: key-binding action code.
uint32_t GmCtlSkImageEffectKeyProc(const FrameMsgHdr& hdr, void* data, void* out);
// Create parameter: the icon file id.
uint32_t GmCtlSkImageEffectDownloadProc(const FrameMsgHdr& hdr, void* data, void* out);
// 86: const float[2] {remaining, total}; notifies its parent with code 7 when it has run out.
uint32_t GmCtlSkImageEffectRechargeProc(const FrameMsgHdr& hdr, void* data, void* out);
// 86: - / uint32_t* failed; 87: const SkillImageStipulationsMsg* / uint32_t* changed (optional).
uint32_t GmCtlSkImageEffectStipulationsProc(const FrameMsgHdr& hdr, void* data, void* out);

constexpr uint32_t SKILL_STIPULATIONS_WEAPON_TYPES = 9;
struct SkillImageStipulationsMsg {
    uint32_t providedComboLink;   // 0..5, 6 none
    uint32_t requiredComboLink;   // 0..4, 6 none
    uint32_t requiredWeaponType;  // 0..8, 9 none
    uint32_t requirementsFailed;
};

constexpr uint32_t GM_SK_EFFECT_NOTIFY_DONE = 7;
constexpr uint32_t GM_SK_KEY_FIRST = 128;
constexpr uint32_t GM_SK_KEY_TERM = 298;

// ---- The effects' arithmetic ----

// The adrenaline fill's blink: timer (seconds, +inf none), next toggle point, hidden flag.
struct GmSkAdrenalineTimer {
    float timer;
    float blinkAt;
    bool hidden;
};
// 87 with seconds.
void GmSkAdrenalineSetTimer(GmSkAdrenalineTimer* t, float seconds);
// One update of elapsed seconds; true when the fill's look changed.
bool GmSkAdrenalineStep(GmSkAdrenalineTimer* t, float elapsed);

// The looping 16-image animation: image index and phase; true when the image changed.
bool GmSkAnimStep(uint32_t* image, float* phase, float elapsed);

// The bar's new value and drain rate (per second) for {remaining, total} of a maximum.
void GmSkBarTarget(float remaining, float total, uint32_t maximum, uint32_t* value, float* rate);
// The bar's rectangle in a W x H frame at UI scale s, for its measured height.
void GmSkBarPlace(float width, float height, float scale, float* x, float* y, float* barWidth);
// Where the recharge clock starts for {remaining, total}.
float GmSkRechargeElapsed(float remaining, float total);

// The image of an indicator value (asserting the value's range).
uint32_t GmSkProvidedComboImage(uint32_t link);
uint32_t GmSkRequiredComboImage(uint32_t link);
uint32_t GmSkRequiredWeaponImage(uint32_t type);
