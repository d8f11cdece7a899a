// The character creation frame: the root of the six-page wizard (campaign, profession, sex, face
// and hair, height and armour colours, name). It owns the creation context, shows the pages that
// the current state lists (a page is made the first time its state comes and only hidden after,
// so going back keeps what the player entered), turns Next, Back and Create into state changes
// and the create request, and once the server has made the character asks the login server to
// play it and hands the character to the state driver.
#pragma once

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Gr/GrMaterial.h"
#include "Game/Ui/Game/CharCreate/CrContext.h"

#include <cstdint>

// Children: the page table's rows, then the dialogs made on demand.
enum : uint32_t {
    CR_CHILD_APPEARANCE = 0,
    CR_CHILD_BODY_SCALE = 1,
    CR_CHILD_CAMERA_HELP = 2,
    CR_CHILD_CHAPTER = 3,
    CR_CHILD_DOLL = 4,
    CR_CHILD_ITEM_COLOR = 5,
    CR_CHILD_MODES = 6,
    CR_CHILD_NAME = 7,
    CR_CHILD_PROFESSION = 8,
    CR_CHILD_SEX = 9,
    CR_CHILD_STATE = 10,
    CR_CHILD_STATE_CANCEL = 11,
    CR_CHILD_STATE_CREATE = 12,
    CR_CHILD_STATE_NEXT = 13,
    CR_CHILD_STATE_PREV = 14,
    CR_CHILD_STATE_TITLE = 15,
    CR_PAGE_ROWS = 16,
    CR_CHILD_WAIT = 17,
    CR_CHILD_CREATE_ERROR = 18,
    CR_CHILD_SELECT_ERROR = 19,
};

// Notifications to the state driver.
enum : uint32_t {
    CR_NOTIFY_LEAVE = 7,
    CR_NOTIFY_CANCEL = 8,
    CR_NOTIFY_CREATED = 9,  // data: const UiGameCharacter*
};

// Flags of the frame, answered to the two queries.
enum : uint32_t {
    CHAR_CREATE_FLAG_CANCELLING = 0x1,
    CHAR_CREATE_FLAG_ENTERING = 0x2,
};

// The sound of every step forwards or backwards.
constexpr uint32_t CR_SOUND_NAVIGATE = 175328;
// The longest name the name page hands over, terminator included.
constexpr uint32_t CR_NAME_CHARS = 20;
// Summary bytes a created character's record keeps.
constexpr uint32_t CR_SUMMARY_BYTES = 64;
// Camera presets of the pregame scene.
constexpr uint32_t CR_CAMERA_WIDE = 3;

// One row of the page table.
struct CrPageDef {
    const char16_t* name;
    FrameProc proc;
    uint32_t stateMask;  // bit n: shown in state n
    uint32_t flags;      // bit 0: never on the handheld
    int32_t layer;
    uint32_t focus;
};
const CrPageDef& CrPageRow(uint32_t row);
// Whether a row is wanted in a state (handheld: the program runs on the handheld device).
bool CrPageWanted(uint32_t row, uint32_t state, bool handheld);
// The form and title text of a state.
const char16_t* CrStateForm(uint32_t state);
uint32_t CrStateTitle(uint32_t state);
// The create request's options word from the context's option bits.
uint32_t CrCreateOptions(uint32_t optionBits);

// The order preference with a new character: its byte (slot + 1) goes in before the first
// listed name that compares greater than the new one; the old bytes come from the old string
// only, and the result stays within limit bytes.
void CrOrderInsert(const uint8_t* old, uint32_t oldCount, const char16_t* const* names, uint32_t nameCount,
                   const char16_t* newName, uint32_t slot, uint32_t limit, TArray<uint8_t>* out);

uint32_t CharCreateProc(const FrameMsgHdr& hdr, void* data, void* out);
// Makes the creation frame the state driver's screen; the program calls it at start.
void CrApiRegister();

// How the creation screens play their sounds (null: the interface's sound).
using CrSoundProc = void (*)(uint32_t fileId);
void CrSetSoundProc(CrSoundProc proc);
void CrPlaySound(uint32_t fileId);

// How the created character is asked for play (null: the login service's select request).
using CrSelectProc = void (*)(const char16_t* name);
void CrSetSelectProc(CrSelectProc proc);

// Pages of the wizard, each made with the context as its create parameter.
uint32_t CrStateHeaderProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t CrChapterProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t CrProfessionProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t CrNameProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t CrModesPageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t CrCameraHelpProc(const FrameMsgHdr& hdr, void* data, void* out);
// The creation doll and its download indicator.
uint32_t CrAppearanceDollProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t CrDownloadProc(const FrameMsgHdr& hdr, void* data, void* out);

// Whether the creation model wears what an equip slot holds in a state: weapons (0, 1) only on
// the body page, the helm (4) only there and only while the player asked to see it.
bool CrDollSlotShown(uint32_t equipSlot, uint32_t state, bool showHelm);
// The equip slots whose item files the doll still waits for (bit per slot).
uint32_t CrAppearanceDollWaiting(HFrame doll);

// Download indicator messages.
enum : uint32_t {
    CR_DOWNLOAD_MSG_WAITING = 86,  // data: the equip slot in place of the pointer
    CR_DOWNLOAD_MSG_DONE = 87,     // data: the equip slot in place of the pointer
};
// An icon of the indicator, in list order: it slides from `from` to `to` over one second.
struct CrDownloadIcon {
    uint32_t slot;
    float from;
    float to;
    float t;
};
bool CrDownloadGetIcon(HFrame indicator, uint32_t index, CrDownloadIcon* icon);

// The sex page, its cards' materials (the live target, or the art when there is none) and the
// chapter of the starter outfit its models wear.
uint32_t CrSexProc(const FrameMsgHdr& hdr, void* data, void* out);
HGrMaterial CrSexCardMaterial(HFrame page, uint32_t sex);
bool CrSexRendersToTextures();
uint32_t CrSexStarterChapter(const CrContext& context);

// The height page and its rules: whether the slider follows the model's screen band (b, t) after
// the last top it was placed for, where slider, marker and label go for the band's frame
// coordinates and half the root's width, the track's sideways shimmer and its three-part strip.
uint32_t CrBodyScaleProc(const FrameMsgHdr& hdr, void* data, void* out);
enum : uint32_t {
    CR_BODY_SCALE_STAYS = 0,
    CR_BODY_SCALE_MOVED = 1,  // placed again for the new band
    CR_BODY_SCALE_AWAY = 2,   // no model or off the screen: the slider fades out
};
uint32_t CrBodyScaleFollow(float b, float t, float lastT, float opacity);
struct CrBodyScaleRect {
    Vec2 pos;
    Vec2 size;
};
struct CrBodyScalePlaces {
    CrBodyScaleRect slider;
    CrBodyScaleRect marker;
    Vec2 label;
};
CrBodyScalePlaces CrBodyScalePlace(float yb, float yt, float h);
float CrBodyScaleShimmer(float seconds);
void CrBodyScaleTrackGeometry(const GrRect& r, FrameModelGeometry* out);

// The armour dye page, and the resting opacity of its rows: the piece a profession shows first is
// lit, the others dimmed.
uint32_t CrItemColorProc(const FrameMsgHdr& hdr, void* data, void* out);
float CrItemColorDefaultOpacity(uint32_t profession, uint32_t slot);

// The option boxes: the box widens the gap after its tick box by the box's height and its own
// gap again, and the mode icon sits in that gap, a square of the button's height.
void CrModeBoxMetrics(CtlBtnMetrics* metrics);
struct CrModeIconPlace {
    Vec2 pos;
    Vec2 size;
};
CrModeIconPlace CrModeIconPlacement(const CtlBtnMetrics& metrics, const FrameSizeMsg& size);

// The plate behind the creation pages' row labels: its art, reaching 5 left of the text and 8
// below it.
constexpr uint32_t CR_LABEL_PLATE_ART = 164439;
uint32_t CrLabelPlateProc(const FrameMsgHdr& hdr, void* data, void* out);
GrRect CrLabelPlateRect(float width, float height);
