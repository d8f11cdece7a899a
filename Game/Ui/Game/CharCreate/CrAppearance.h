// The appearance page's rules: each picker is a grid of up to 16 head portraits, four to a row,
// filled from the bottom row up; the direction keys move the choice through the grid with wrap;
// each portrait shows the current word with one choice applied; a portrait fades without a jump
// when a new fade starts halfway through the last.
#pragma once

#include "Base/Rtl/Math.h"
#include "Game/Ui/Game/CharCreate/CrContext.h"

#include <cstdint>

// Portraits a picker holds; choices past them are not shown.
constexpr uint32_t CR_PICK_PORTRAITS = 16;
constexpr uint32_t CR_PICK_COLUMNS = 4;
constexpr float CR_PICK_WIDTH = 308.0f;
constexpr float CR_PICK_TILE = 73.0f;
constexpr float CR_PICK_SELECTION_SIZE = 85.1f;
// Portrait springs: resting and raised size, raised offset.
constexpr float CR_TILE_SIZE = 68.0f;
constexpr float CR_TILE_SIZE_RAISED = 78.2f;
constexpr float CR_TILE_OFFSET_RAISED = 5.1f;
constexpr float CR_TILE_SMOOTH_TIME = 0.075f;
constexpr float CR_PORTRAIT_STEP_SECONDS = 0.03125f;

// The direction keys a picker answers.
enum : uint32_t {
    CR_KEY_UP = 28,
    CR_KEY_LEFT = 29,
    CR_KEY_RIGHT = 30,
    CR_KEY_DOWN = 31,
};

// The four pickers: property, doll preset and label text of each, by child code.
struct CrPickRow {
    const char16_t* name;
    uint32_t property;
    uint32_t preset;
    uint32_t labelText;
};
const CrPickRow& CrAppearancePickRow(uint32_t child);
constexpr uint32_t CR_PICKERS = 4;

// The choices a picker shows for the context's campaign, sex and profession (at most 16).
uint32_t CrAppearancePickCount(const CrContext& context, uint32_t property);
// The picker's size for n choices.
Vec2 CrAppearancePickMeasure(uint32_t count);
// Corner of portrait i in a picker of that height: row 0 lies at the largest y.
Vec2 CrAppearanceTilePosition(uint32_t index, float pickerHeight);
// Corner of the selection frame around portrait i (its size is 85.1 square).
Vec2 CrAppearanceSelectionPosition(uint32_t index, float pickerHeight);
// The choice a direction key moves to from index among count choices.
uint32_t CrAppearancePickKey(uint32_t key, uint32_t index, uint32_t count);
// The word a portrait shows: the current word with the property set to choice index and the
// height at -1 for every portrait.
uint32_t CrAppearancePortraitWord(uint32_t word, uint32_t property, uint32_t index);

// Where the group puts each picker for the group's size and the pickers' sizes (children 0..3):
// hair style and face at the bottom corners, hair colour and skin colour 40 above them.
void CrAppearanceGroupLayout(Vec2 groupSize, const Vec2 sizes[CR_PICKERS], Vec2 positions[CR_PICKERS]);

// A fade of a portrait's opacity that starts where the last one stands.
struct CrFade {
    float from = 0, to = 0;
    float duration = 0.5f;
    float time = 0.5f;  // a finished fade
    float Opacity() const;
    void Start(float from, float to, float seconds);
    // Moves the fade on; true while it still runs.
    bool Step(float elapsed);
};

// ---- Portrait ----
// A character doll showing the current character with one choice applied; clicking it chooses
// it. It rises and grows on hover or when selected, and fades in and out with its picker.
constexpr uint32_t CR_TILE_STYLES = 0x18200;
constexpr uint32_t CR_TILE_GAMEPAD_FLAGS = 0x30;
constexpr uint32_t CR_PICK_SOUND = 175330;
constexpr float CR_TILE_FADE_TICK = 0.01666f;
enum : uint32_t {
    CR_TILE_MSG_SELECT = 100,  // uint32_t selected
    CR_TILE_MSG_FADE = 101,    // CrTileFade
};
struct CrTileCreate {
    CrContext* context;
    uint32_t property;
    uint32_t index;
};
struct CrTileFade {
    float from, to, seconds;
};
uint32_t CrAppearanceTileProc(const FrameMsgHdr& hdr, void* data, void* out);
// What a test reads of a portrait.
struct CrTileState {
    float offset, size;
    float offsetTarget, sizeTarget;
    bool selected, hovered;
    float opacity;
};
bool CrAppearanceTileGetState(HFrame tile, CrTileState* state);
// How portraits play the pick sound (archive file id); null plays it through the interface.
using CrSoundProc = void (*)(uint32_t fileId);
void CrAppearanceSetSoundProc(CrSoundProc proc);

// ---- Picker ----
// A grid of portraits for one property, expanded while the mouse is over it (message 86 {active}),
// collapsed to its label otherwise. Children: 0 the background, 1 the label, 2 the selection, 3..18
// the portraits ("Face1".."Face16").
constexpr uint32_t CR_PICK_STYLES = 256;
constexpr uint32_t CR_PICK_MSG_ACTIVE = 86;  // uint32_t active
constexpr uint32_t CR_PICK_FIRST_TILE = 3;
constexpr uint32_t CR_PICK_HIDE_BODY = 0xFFFFFFF0;  // only the head parts show
constexpr uint32_t CR_PICK_LABEL_COLOR = 0xFFFFEAB8;
struct CrPickCreate {
    CrContext* context;
    uint32_t property;
    uint32_t preset;
};
uint32_t CrAppearancePickProc(const FrameMsgHdr& hdr, void* data, void* out);
struct CrPickState {
    bool active, wordsStale, layoutStale;
    uint32_t populated;  // portraits given their word in the running population
    uint32_t count;
    uint32_t selected;
};
bool CrAppearancePickGetState(HFrame picker, CrPickState* state);

// ---- Group ----
// The appearance page's four pickers; the one under the mouse is expanded.
uint32_t CrAppearanceProc(const FrameMsgHdr& hdr, void* data, void* out);  // create parameter: CrContext*
