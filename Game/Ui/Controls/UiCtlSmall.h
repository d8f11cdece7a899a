// The game's small single-purpose controls and skins: the mode icon, the URL and web links, the shy
// text, the animated selection border, the labelled edit, the bullet, the fitted image, the
// hover-fade container; the game skins of the engine's slider, selectable and plain texts, page
// control and tabs, and input-method windows; the section header and the add button.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// ---- Mode icon ----
constexpr uint32_t UI_MODE_ICONS = 4;  // no icon
enum : uint32_t {
    UI_CTL_MODE_ICON_MSG_SET = 86,      // data: icon 0..UI_MODE_ICONS
    UI_CTL_MODE_ICON_MSG_TOOLTIP = 87,  // data: flag
};
// The image of an icon (UI_MODE_ICONS for none) and its tip's text id (0 for none).
uint32_t UiCtlModeIconImage(uint32_t icon);
uint32_t UiCtlModeIconTipText(uint32_t icon);
// The largest square of the rectangle, centred.
GrRect UiCtlModeIconRect(const GrRect& rect);
uint32_t UiCtlModeIconProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- URL link and web link ----
struct UiCtlUrlInfo {
    uint32_t urlId;
    uint32_t textId;
};
constexpr uint32_t UI_CTL_URL_LINKS = 26;
const UiCtlUrlInfo& UiCtlUrlGetInfo(uint32_t link);
constexpr uint32_t UI_CTL_URL_MSG_SET = 97;  // data: link index
// Create parameter: the link index (in place of the pointer).
uint32_t UiCtlUrlProc(const FrameMsgHdr& hdr, void* data, void* out);
// A subclass for link texts: a 16 x 16 link icon in a strip left of the frame's text.
constexpr uint32_t UI_LINK_ICON_ART = 157941;
constexpr float UI_LINK_ICON_STRIP = 20;
uint32_t UiLinkIconProc(const FrameMsgHdr& hdr, void* data, void* out);

enum : uint32_t {
    UI_CTL_WEB_LINK_MSG_URL = 86,         // data: URL id 1..51
    UI_CTL_WEB_LINK_MSG_QUEST = 87,       // data: quest id
    UI_CTL_WEB_LINK_MSG_GUILD = 88,       // data: guild name (wide text)
    UI_CTL_WEB_LINK_MSG_MAP = 89,         // data: const UiCtlWebLinkMap*
    UI_CTL_WEB_LINK_MSG_SKILL = 90,       // data: skill id
    UI_CTL_WEB_LINK_MSG_PROFESSION = 91,  // data: profession id
    UI_CTL_WEB_LINK_MSG_GET_TEXT = 92,    // out: TArray<char16_t>* decoded text
    UI_CTL_WEB_LINK_MSG_AVAILABLE = 93,   // out: uint32_t* page-available flag
    UI_CTL_WEB_LINK_MSG_SET_TEXT = 94,    // data: coded text
};
enum : uint32_t {
    UI_CTL_LINK_URL = 0,
    UI_CTL_LINK_QUEST = 1,
    UI_CTL_LINK_GUILD = 2,
    UI_CTL_LINK_MAP = 3,
    UI_CTL_LINK_SKILL = 4,
    UI_CTL_LINK_PROFESSION = 5,
    LINK_TYPES = 6,
};
struct UiCtlWebLinkMap {
    uint32_t missionId;
    uint32_t missionMap;  // MISSION_MAP_OUTPOST 0 or MISSION_MAP_GAME 1
};
// The address of a link (at most chars characters, terminated); the map kind of the map's client
// data decides between an explorable area and a mission for a game map.
void UiCtlWebLinkAddress(uint32_t type, uint32_t value, uint32_t missionMap, const char16_t* guildName,
                         uint32_t chars, char* buffer);
// The address as the link's tip shows it: without the plain-web scheme, and on the wiki host only
// up to the first "/".
void UiCtlWebLinkTipText(const char* address, uint32_t chars, char* buffer);
uint32_t UiCtlWebLinkProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Shy text, animated selection, labelled edit, bullet, fitted image, hover fade ----
constexpr uint32_t UI_CTL_TEXT_SHY_MSG_WATCH = 94;  // data: the sibling's child code
uint32_t UiCtlTextShyProc(const FrameMsgHdr& hdr, void* data, void* out);
// The border's texture offset one tick later, always in [0, 1).
float UiCtlAnimSelectionAdvance(float offset, float speed, float seconds);
uint32_t UiCtlAnimSelectionProc(const FrameMsgHdr& hdr, void* data, void* out);
// A subclass that borders its frame while it is selected (the key focus rests in it) and while it
// is highlighted (the pointer rests in it); its class flags choose the look.
struct UiCtlSelectionLook {
    float width;
    GrColor selected;
    GrColor highlighted;
};
UiCtlSelectionLook UiCtlSelectionLookFor(uint32_t variant);
uint32_t UiCtlSelectionLookProc(const FrameMsgHdr& hdr, void* data, void* out);
struct UiCtlLabelEditCreateParam {
    uint32_t editStyles;
    const char16_t* codedLabel;
};
constexpr uint32_t UI_CTL_LABEL_EDIT_MSG_LABEL_SIZE = 98;  // out: Vec2*
constexpr uint32_t UI_CTL_LABEL_EDIT_MSG_LABEL_TEXT = 99;  // as the label's 94
uint32_t UiCtlLabelEditProc(const FrameMsgHdr& hdr, void* data, void* out);
constexpr uint32_t UI_CTL_BULLET_MSG_SET = 90;  // data: flag
uint32_t UiCtlBulletProc(const FrameMsgHdr& hdr, void* data, void* out);
// Create parameter of the fitted image: the engine image list's {image list, image index}, then
// the fit mode.
struct UiCtlImageFit {
    HFrameImageList imageList;
    uint32_t index;
    uint32_t mode;  // 0 none, 2 enlarge only, 3 shrink only
};
// The factor an image of iw x ih is scaled by in w x h for the mode (1 when the mode leaves it).
float UiCtlImageFitScale(uint32_t mode, float w, float h, float iw, float ih);
uint32_t UiCtlImageFitProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlHoverFadeProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Skins of the engine's controls ----
uint32_t UiCtlSliderProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlTabBtnProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlPageFrameProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlPageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlSelectTextProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlTextProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlImeCandProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlImeReadingProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Section header and add button ----
// The band art the section header draws (an art file id); the interface may set another.
void UiCtlSectionHeaderSetArt(uint32_t fileId);
uint32_t UiCtlSectionHeaderProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiCtlAddBtnProc(const FrameMsgHdr& hdr, void* data, void* out);
