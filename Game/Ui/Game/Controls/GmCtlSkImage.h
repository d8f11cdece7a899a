// The skill image: one skill shown as its icon inside a frame chosen by the skill's type and elite
// flag, optionally greyed, with overlay children for the states its owner window reports
// (adrenaline, recharge clock, draining bar, key label, veil, requirements, download placeholder,
// marks). The owner sets the skill with GM_CTL_SK_IMAGE_MSG_SET_SKILL and drives the overlays
// with the messages below.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Ui/Game/Controls/GmCtlTextureCache.h"

#include <cstdint>

// Styles.
constexpr uint32_t GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME = 0x1000;
constexpr uint32_t GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS = 0x2000;

// Messages (data / out).
enum : uint32_t {
    GM_CTL_SK_IMAGE_MSG_CAPTURE = 86,           // - : one more capture effect
    GM_CTL_SK_IMAGE_MSG_GET_MODEL = 87,         // - / GmCtlSkImageModel
    GM_CTL_SK_IMAGE_MSG_OWNER = 88,             // owner agent id
    GM_CTL_SK_IMAGE_MSG_ADRENALINE = 89,        // const uint32_t[2] {current, total} or null
    GM_CTL_SK_IMAGE_MSG_ADRENALINE_TIMER = 90,  // const float* seconds
    GM_CTL_SK_IMAGE_MSG_MARK_A = 91,            // flag
    GM_CTL_SK_IMAGE_MSG_DESATURATE = 92,        // flag
    GM_CTL_SK_IMAGE_MSG_BAR = 93,               // const float[2] {remaining, total} or null
    GM_CTL_SK_IMAGE_MSG_VEIL = 94,              // flag
    GM_CTL_SK_IMAGE_MSG_MARK_B = 95,            // flag
    GM_CTL_SK_IMAGE_MSG_KEY = 96,               // key-binding action code (0 or 128..297)
    GM_CTL_SK_IMAGE_MSG_MARK_C = 97,            // flag
    GM_CTL_SK_IMAGE_MSG_GLOW = 98,              // flag
    GM_CTL_SK_IMAGE_MSG_MARK_D = 99,            // flag
    GM_CTL_SK_IMAGE_MSG_RECHARGE = 100,         // const float[2] {remaining, total} or null
    GM_CTL_SK_IMAGE_MSG_MARK_E = 101,           // flag
    GM_CTL_SK_IMAGE_MSG_HIGHLIGHT = 102,        // flag
    GM_CTL_SK_IMAGE_MSG_SET_SKILL = 103,        // skill id (< 3436)
};

// Overlay child codes.
enum : uint32_t {
    GM_SK_CHILD_MARK_A = 0,
    GM_SK_CHILD_ADRENALINE = 1,
    GM_SK_CHILD_CAPTURE = 2,
    GM_SK_CHILD_BAR = 3,
    GM_SK_CHILD_VEIL = 4,
    GM_SK_CHILD_MARK_B = 5,
    GM_SK_CHILD_KEY = 6,
    GM_SK_CHILD_DOWNLOAD = 7,
    GM_SK_CHILD_MARK_C = 8,
    GM_SK_CHILD_GLOW = 9,
    GM_SK_CHILD_MARK_D = 10,
    GM_SK_CHILD_HIGHLIGHT = 11,
    GM_SK_CHILD_RECHARGE = 12,
    GM_SK_CHILD_STIPULATIONS = 13,
    GM_SK_CHILD_MARK_E = 14,
    GM_SK_CHILDREN = 15,
};

struct GmCtlSkImageModel {
    HGrModel model;
    float x0;
    float y0;
    float x1;
    float y1;
};

// One overlay row: the child, the message that drives it (0: none), its sibling layer.
struct GmCtlSkImageOverlay {
    uint32_t child;
    uint32_t message;
    int32_t layer;
};
const GmCtlSkImageOverlay& GmCtlSkImageOverlayRow(uint32_t child);

uint32_t GmCtlSkImageProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- The choices the control makes, as tables ----

constexpr uint32_t GM_SK_GEOSETS = 12;
// The frame geoset of a skill (0: none) under the control's styles.
uint32_t GmCtlSkImageGeoset(uint32_t styles, uint32_t skillId);
// The atlas cell of a geoset.
uint32_t GmCtlSkImageGeosetCell(uint32_t geoset);
// The ARGB colour of the draining bar.
uint32_t GmCtlSkImageBarColor(uint32_t styles, uint32_t skillId);
// A geoset's four vertices: position x, y (z 0) and the icon and frame texture pairs.
struct GmCtlSkImageVertex {
    float x, y, z;
    float iconU, iconV;
    float frameU, frameV;
};
void GmCtlSkImageGeosetVertices(uint32_t geoset, GmCtlSkImageVertex out[4]);

// Requirements: the provided combo link p (6 none), the required combo link r (6 none) from the
// requirement bits, the met bits of a target, the weapon type w (9 none) of a requirement mask and
// the weapon bit of an item type.
uint32_t GmCtlSkImageProvidedCombo(uint32_t skillId);
uint32_t GmCtlSkImageRequiredCombo(uint32_t bits);
uint32_t GmCtlSkImageComboMet(uint32_t comboState, uint32_t statusFlags);
uint32_t GmCtlSkImageWeaponType(uint32_t mask);
uint32_t GmCtlSkImageWeaponBit(uint32_t itemType);

// Which state overlays show, given which exist (bits by child code) and whether a requirement
// failed; highlight tells whether the highlight child should exist.
struct GmCtlSkImageShown {
    uint32_t shown;  // bits by child code among 4, 12, 9, 1
    bool highlight;
};
GmCtlSkImageShown GmCtlSkImageArbitrate(uint32_t present, bool highlightFlag, bool failed);

// What the control asks of the agent view and the item helpers; by default those answer (the combo
// state is the character view's mark), tests put their own answers in place. Null members answer
// 0; null restores the defaults.
struct GmCtlSkImageHooks {
    uint32_t (*GetAllegiance)(AgentId agent);
    uint32_t (*GetComboState)(AgentId agent);
    uint32_t (*GetStatusFlags)(AgentId agent);
    // The inventory of an agent (0 when none).
    uint32_t (*GetAgentInventory)(AgentId agent);
};
void GmCtlSkImageSetHooks(const GmCtlSkImageHooks* hooks);

// The game interface's names for the icon cache's reference, trim and preload (cache AddRef,
// Release, Trim to 100, Preload); defined with the module's registration.
void GmSkillIconsAcquire();
void GmSkillIconsRelease();
void GmSkillIconsFlush();
void GmSkillIconsPreload(uint32_t count, const uint32_t* fileIds);

namespace Controls::SkillImage {

void AcquireIconTextureCache();
void ReleaseIconTextureCache();
void PreloadIcons(uint32_t count, const uint32_t* iconFileIds);
void TrimIconTextureCache();
// A model of one quad over the rectangle {x0, y0, x1, y1} with the material, texture area from
// origin {u, v} of size {w, h}.
HGrModel CreateQuadModel(const float rect[4], HGrMaterial material, const float origin[2],
                         const float size[2]);
// The cache while it exists (null otherwise), for the interface and tests.
GmCtlTextureCache* IconTextureCache();

}  // namespace Controls::SkillImage
