// The observer's party views: in the party window a row of team buttons over the chosen team's
// roster, and in a corner of the game view a strip of the rosters of the teams the character client
// ranks first. Teams the mission client knows no party for are left out, never asserted on.
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Party/PtInt.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>
#include <cmath>

namespace ptobserve {

constexpr TextId TEXT_LAST_BUTTON = 1234;
// This value contains the TEAM_BUTTON_TOGGLE bit but not TEAM_BUTTON_IMAGE, so team buttons draw a
// team colour and pass over the pushed frame.
constexpr uint32_t TEAM_BUTTON_STYLE = 0x10a0000;
// Equal to TEAM_BUTTON_IMAGE, which makes the last button draw the list picture in place of a team
// material.
constexpr uint32_t LAST_BUTTON_STYLE = 0x2000000;
constexpr uint32_t TEAM_BUTTON_IMAGE = 0x2000000;  // the picture of the button list, no team colour
constexpr uint32_t TEAM_BUTTON_TOGGLE = 0x20000;
constexpr uint32_t NOTIFY_VIEW_CONTENT = 9;
constexpr uint32_t LIST_STYLE = 0x300;
constexpr uint32_t ROSTER_STYLE = 0x27300;
// A mark in a roster's user data: ListLayout sets it on rosters left out of the present row, then
// hides them. The other bits are kept.
constexpr uint32_t SPARE = 0x1;

// The space ahead of a button when placing, counted along with the button when measuring. The last
// button stands 8 units apart from the teams.
float Gap(bool last) {
    return last ? 8.0f : 1.0f;
}

// Bounds the stack arrays used for sizing and measuring. OnSwitchCreate stops at 63 teams, which
// leaves a place for the last button.
constexpr uint32_t MAX_BUTTONS = 64;

// The switch's buttons' child codes in child order (the last button's is 0).
struct Switch {
    TArray<uint32_t> codes{16};
};

// Fills both arrays in the order of the codes and returns how many entries were written. Both
// arrays must have room for MAX_BUTTONS. A switch without state gives 0.
uint32_t Buttons(const FrameMsgHdr& hdr, HFrame* buttons, bool* last) {
    const Switch* sw = PtObj<Switch>(hdr);
    uint32_t count = 0;
    for (uint32_t i = 0; sw && i < sw->codes.Count() && count < MAX_BUTTONS; ++i) {
        buttons[count] = FrameGetChild(hdr.frameId, sw->codes[i]);
        last[count] = sw->codes[i] == 0;
        ++count;
    }
    return count;
}

// The switch's user data is the chosen party, 0 for none. A party's button has the code party + 1
// because 0 is the last button's. The old button is cleared before the new one is set, so choosing
// the same party again ends with it checked. No party notice is sent from here; callers see to
// that.
void Select(HFrame sw, uint32_t party) {
    const uint32_t old = FrameGetUserData(sw);
    if (const HFrame button = old ? FrameGetChild(sw, old + 1) : 0) {
        CtlBtnSetChecked(button, false);
        FrameSetSiblingLayer(button, 0);
        FrameInvalidateContent(button);
    }
    FrameSetUserData(sw, party);
    if (const HFrame button = party ? FrameGetChild(sw, party + 1) : 0) {
        CtlBtnSetChecked(button, true);
        // Layer 1 goes with the checked button because its pictures reach 4 units past its
        // rectangle.
        FrameSetSiblingLayer(button, 1);
        FrameInvalidateContent(button);
    }
}

// Makes the team buttons in the order of the team ids, selects the first party that got one, then
// adds the last button. The codes must be added in the same order, since measuring and placing go
// by it.
void OnSwitchCreate(HFrame id, Switch* sw) {
    TArray<uint32_t> tokens;
    MissionCliGetTeamIds(&tokens);
    uint32_t first = 0;
    for (uint32_t i = 0; i < tokens.Count() && i + 1 < MAX_BUTTONS; ++i) {
        const uint32_t party = MissionCliFindPartyByKey(tokens[i], 0);
        // No button is made for a team without a party, for the party number whose successor wraps
        // to 0 and would take the last button's code, or for a party that already has one. If two
        // teams belong to party 3, the second finds child 4 and is skipped.
        if (!party || party + 1 == 0 || FrameGetChild(id, party + 1)) {
            LogMsg(LOG_ERROR, "Observer switch: team %08x has no party of its own; no button", tokens[i]);
            continue;
        }
        const HFrame button =
            FrameCreate(id, TEAM_BUTTON_STYLE, party + 1, PtObserveButtonProc, nullptr, nullptr);
        // The party goes in by message after creation; that message also makes the button's
        // material.
        FrameSendMsg(button, PT_TEAM_BUTTON_MSG_PARTY, PtValue(party), nullptr);
        sw->codes.Add(party + 1);
        TArray<char16_t> name;
        if (const char16_t* coded = PtUtilPartyDisplayName(party, &name))
            FrameSetTooltip(button, 0, UiTipTextProc, coded, name.Count() * sizeof(char16_t));
        FrameSetTooltipPlacement(button, 8, 1, {0, 0});
        if (!first)
            first = party;
    }
    // With no team buttons first is still 0, and nothing is chosen.
    Select(id, first);
    const HFrame last = FrameCreate(id, LAST_BUTTON_STYLE, 0, PtObserveButtonProc, nullptr, nullptr);
    sw->codes.Add(0);
    PtSetTooltip(last, TEXT_LAST_BUTTON);
    FrameSetTooltipPlacement(last, 8, 1, {0, 0});
}

// A team button that becomes checked picks its party: code 4 means party 3. The last button
// changes no choice; it sends up its rectangle as two corners along with the chosen party.
// Position (96, 0) and size (32, 32) give 96, 0, 128, 32.
void OnSwitchNotify(HFrame id, const FrameNotifyData* n) {
    if (n->childCode != 0 && n->notifyId == CTL_BTN_NOTIFY_CHECKED) {
        uint32_t party = n->childCode - 1;
        Select(id, party);
        FrameNotify(id, PT_OBSERVE_NOTIFY_PARTY, &party, nullptr);
    } else if (n->childCode == 0 && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
        Vec2 position, size, parent;
        uint32_t flags = 0;
        FrameGetGeometry(n->childId, &position, &size, &parent, &flags);
        PtObserveRect rect = {position.x, position.y, position.x + size.x, position.y + size.y,
                              FrameGetUserData(id)};
        FrameNotify(id, PT_OBSERVE_NOTIFY_RECT, &rect, nullptr);
    }
}

// ---- Observer view ----

void MakeRoster(HFrame view, uint32_t party) {
    // The old view goes first because the new one takes the same child code.
    if (const HFrame old = FrameGetChild(view, PT_OBSERVE_CHILD_VIEW))
        FrameDestroy(old);
    // No party, no roster.
    if (!party)
        return;
    PtRosterViewParam param = {0x300, PtRosterProc, party};
    FrameCreate(view, 0x20300, PT_OBSERVE_CHILD_VIEW, PtRosterViewProc, &param, nullptr);
    FrameRelayout(view);
}

void Switched(HFrame view, uint32_t party) {
    // The roster is replaced before the notice goes up, so whoever answers the notice finds the
    // new one in place.
    MakeRoster(view, party);
    FrameNotify(view, PT_OBSERVE_NOTIFY_PARTY, &party, nullptr);
}

// ---- Party list ----

struct PartyList {
    HFrame frame = 0;
    // The parties of the last accepted ranking, in its order and without repeats. Those beyond the
    // columns that fit stay listed but have no visible roster.
    TArray<uint32_t> parties{64};
    // Grows as parties first get a column and is not cut back: a roster that drops out is hidden
    // and used again if its party returns.
    TArray<uint32_t> rosters{16};  // the parties that have a roster child
    bool mouseInside = false;
};

// Lays the leading parties side by side, making rosters when first needed. It marks the existing
// rosters spare, unmarks those in the row, hides what is still marked, then places the row.
void ListLayout(PartyList* list, float width) {
    const HFrame id = list->frame;
    // Rounded up, so part of a column counts: with columns of 100 units a width of 250 gives 3.
    // The floor of 1 unit keeps one column even at width 0.
    const uint32_t columns = uint32_t(std::ceil(std::max(width, 1.0f) / PT_OBSERVED_COLUMN));
    const uint32_t shown = std::min(list->parties.Count(), columns);
    for (const uint32_t party : list->rosters)
        if (const HFrame child = FrameGetChild(id, PT_OBSERVED_LIST_ROSTER_FIRST + party))
            FrameSetUserData(child, FrameGetUserData(child) | SPARE);
    // The gaps of 4 lie between rosters: three in a width of 608 get (608 - 8) / 3 = 200 each, at
    // x 0, 204 and 408. The test on shown avoids dividing by zero.
    const float each = shown ? (width - 4 * float(shown - 1)) / float(shown) : 0;
    float height = 0;
    for (uint32_t i = 0; i < shown; ++i) {
        uint32_t party = list->parties[i];
        HFrame roster = FrameGetChild(id, PT_OBSERVED_LIST_ROSTER_FIRST + party);
        if (!roster) {
            roster = FrameCreate(id, ROSTER_STYLE, PT_OBSERVED_LIST_ROSTER_FIRST + party, PtRosterProc,
                                 &party, nullptr);
            list->rosters.Add(party);
        }
        FrameSetUserData(roster, FrameGetUserData(roster) & ~SPARE);
        // The row shares the greatest height, so placing has to wait for a second pass.
        height = std::max(height, FrameMeasure(roster, {std::max(0.0f, each), 0}).y);
    }
    // The list's measuring case counts shown rosters alone, so what is hidden here also decides
    // the height it asks for.
    for (const uint32_t party : list->rosters)
        if (const HFrame child = FrameGetChild(id, PT_OBSERVED_LIST_ROSTER_FIRST + party))
            FrameShow(child, !(FrameGetUserData(child) & SPARE));
    for (uint32_t i = 0; i < shown; ++i) {
        const HFrame roster = FrameGetChild(id, PT_OBSERVED_LIST_ROSTER_FIRST + list->parties[i]);
        FrameSetRect(roster, {float(i) * (each + 4), 0}, {std::max(0.0f, each), height});
    }
}

// Turns a ranking into the row of parties. A notice that comes while the mouse is inside is
// dropped, not stored, so the row waits for a later one. A notice without tokens gives an empty
// list and hides the frame.
void Teams(PartyList* list, const CharRankingNotice* notice) {
    // The rosters never move under the mouse.
    if (!notice || list->mouseInside)
        return;
    TArray<uint32_t> parties;
    for (uint32_t i = 0; notice->tokens && i < notice->count; ++i) {
        const uint32_t token = notice->tokens[i];
        // A token of 0 or one with no party is passed over. A party number must also stay below
        // PT_OBSERVED_LIST_ROSTER_FIRST, the base it is added to for its child code.
        const uint32_t party = token ? MissionCliFindPartyByKey(token, 0) : 0;
        // A ranking that names a party twice (a repeated token, or two teams of one party) shows
        // it once: a second column would take its one roster away from the first.
        if (party && party < PT_OBSERVED_LIST_ROSTER_FIRST &&
            std::find(parties.begin(), parties.end(), party) == parties.end())
            parties.Add(party);
    }
    FrameShow(list->frame, parties.Count() != 0);
    // Order counts: 5, 3 turning into 3, 5 is a change and moves the rosters. An equal list stops
    // here, after the visibility has been set.
    const bool same = parties.Count() == list->parties.Count() &&
                      std::equal(parties.begin(), parties.end(), list->parties.begin());
    if (same)
        return;
    list->parties = parties;
    Vec2 position, size, parent;
    uint32_t flags = 0;
    FrameGetGeometry(list->frame, &position, &size, &parent, &flags);
    // Must run ahead of the relayout, because measuring reads the rosters that exist and are
    // shown.
    ListLayout(list, size.x);
    FrameRelayout(list->frame);
}

}  // namespace ptobserve

// Sums each row with its gaps and adds one side to the widest. A break is held until another
// button follows, so a full last row adds no empty one. Take a side of 32, width 80, two teams and
// the last button: the run reaches 66, past 80 - 32, so the last button opens row two, and the
// result is 66 + 32 = 98 by 32 + 25 = 57. A width of 0 or less means a single row.
Vec2 PtObserveSwitchMeasure(const bool* last, uint32_t count, float width) {
    const float side = PT_OBSERVE_BUTTON_SIDE;
    float run = 0, widest = 0;
    uint32_t rows = 1;
    bool wrap = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (wrap) {
            run = 0;
            ++rows;
            wrap = false;
        }
        run += side + ptobserve::Gap(last[i]);
        widest = std::max(widest, run);
        wrap = width > 0 && run > width - side;
    }
    return {widest + side, side + 25.0f * float(rows - 1)};
}

// Starts at the highest y and goes 25 lower for a new row. The gap comes before a button, and a
// button that would pass the width starts a row at x 0 without it. In the 98 by 57 of the
// measuring example the teams land at (0, 25) and (33, 25); the last button would need x 73, more
// than 98 - 32, and goes to (0, 0).
void PtObserveSwitchLayout(const bool* last, uint32_t count, Vec2 size, Vec2* positions) {
    const float side = PT_OBSERVE_BUTTON_SIDE;
    float x = 0, y = size.y - side;
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0) {
            const float next = x + side + ptobserve::Gap(last[i]);
            if (next > size.x - side) {
                x = 0;
                y -= 25;
            } else {
                x = next;
            }
        }
        positions[i] = {x, y};
    }
}

// Writes the parties whose rosters are shown, in ranking order, and returns how many were written,
// at most max. A frame with no instance of this class gives 0.
uint32_t PtObservedPartyListShown(HFrame list, uint32_t* parties, uint32_t max) {
    const auto* self =
        static_cast<const ptobserve::PartyList*>(FrameGetClassInstance(list, PtObservedPartyListProc));
    uint32_t count = 0;
    for (uint32_t i = 0; self && i < self->parties.Count() && count < max; ++i)
        if (const HFrame child = FrameGetChild(list, PT_OBSERVED_LIST_ROSTER_FIRST + self->parties[i]))
            if (FrameIsShown(child))
                parties[count++] = self->parties[i];
    return count;
}

namespace ptobserve {

struct TeamButton {
    // Owned by the button: replaced when its party is set and closed on destruction. While it is
    // null no team colour is drawn.
    HGrMaterial material = nullptr;
};

void CloseMaterial(TeamButton* button) {
    if (button->material)
        HandleClose(reinterpret_cast<HandleRec*>(button->material));
    // Clearing the handle makes a second call do nothing.
    button->material = nullptr;
}

}  // namespace ptobserve

// Hands the caller a material of one or two layers, which the caller must close. Without the base
// texture it returns null; without a guild, an emblem file or a loaded emblem it goes on with the
// colour alone.
HGrMaterial PtTeamMaterial(uint32_t party) {
    // The team's colour over a red square, darkened; a guild party's emblem, brightened, over it.
    const uint32_t number = MissionCliGetPartyNumber(party);
    // A party number of 0 takes colour entry 7. If there is no entry, the red stays unadjusted.
    const ConstColor* color = ConstColorGetInfo(number ? number : 7);
    uint32_t red[16];
    std::fill(std::begin(red), std::end(red), 0xFFFF0000u);
    uint8_t* bits = reinterpret_cast<uint8_t*>(red);
    HGrTexture textures[2] = {
        GrTextureCreate(&bits, GR_FORMAT_ARGB_8888, {4, 4}, 1, GR_TEXTURE_ENABLE_MODIFICATION), nullptr};
    if (!textures[0])
        return nullptr;
    if (color)
        GrTextureAdjustColor(textures[0], color->f0 - 0.3f, color->f1, color->f2, color->f3, color->f4);
    // Counts the filled entries of textures, so neither the material nor the closing loop reads a
    // null one.
    uint32_t layers = 1;
    if (const uint32_t* cape = MissionCliGetPartyGuildCape(party)) {
        const uint32_t* fileId = ConstGuildGetEmblemFileId(cape[5]);
        if (fileId && *fileId) {
            if (const HGrTexture emblem = GrTextureCreateFromFile(UiCtlArt::CPath(*fileId), 0x50)) {
                GrTextureRemoveLevel(emblem, false);
                GrTextureRemoveLevel(emblem, false);
                GrTextureUnpack(emblem, 0);
                GrTextureAdjustColor(emblem, 0.6f, 1, 0, 0, 1);
                textures[layers++] = emblem;
            }
        }
    }
    const uint32_t ops[2] = {7, 7}, flags[2] = {0x12, 0x12};
    const HGrMaterial material =
        GrMaterialCreate(layers, textures, ops, flags, nullptr, nullptr, FRAME_MODEL_MATERIAL_FLAGS, 0);
    // The textures are closed whether or not the material was made; the material alone leaves this
    // function.
    for (uint32_t i = 0; i < layers; ++i)
        GrTextureClose(textures[i]);
    return material;
}

namespace ptobserve {

// The material over the rectangle a quarter turn round: the texture's s runs down the button.
void TurnedMaterial(HFrame id, const GrRect& rect, HGrMaterial material) {
    FrameModelGeometry geometry;
    FrameGeometryRect(FrameSnapRect(rect), {0, 0}, {1, 1}, &geometry);
    for (FrameVertex& v : geometry.vertices) {
        // A corner (s, t) becomes (1 - t, s): (0, 0) turns into (1, 0), and (1, 0) into (1, 1).
        // The old s is saved because it is overwritten before t needs it.
        const float s = v.s;
        v.s = 1.0f - v.t;
        v.t = s;
    }
    if (const HGrModel model = FrameModelCreate(geometry, material))
        FrameContentAddModels(id, 1, &model, 0, true);
}

// Draws the layers the build asks for: list picture or team colour on 0x1, frame on 0x2, hover
// highlight on 0x100. The checked state is read while drawing, which is why Select invalidates the
// content of the buttons it changes.
void TeamButtonContent(HFrame id, uint32_t styles, const TeamButton* button,
                       const FrameContentParams* build) {
    const bool checked = CtlBtnIsChecked(id), pushed = CtlBtnIsPushed(id),
               hover = FrameHasMouseFocus(id) != 0;
    // A checked button is drawn 4 units larger on each side, so 32 by 32 becomes 40 by 40.
    const float grow = checked ? 4.0f : 0.0f;
    const GrRect rect = {-grow, -grow, build->width + grow, build->height + grow};
    // The art is cut into cells of 32 units, four to a row: index 3 starts at (96, 0) and index 5
    // at (32, 32).
    const auto image = [&](uint32_t index, uint32_t layer) {
        // Blended: the frames' middles let the team colour through.
        UiCtlArt::Art(id, rect, PT_ART_TEAM_BUTTONS, 128, 64, UiCtlArt::GRID_OP, 0, layer,
                      {float(index % 4) * 32, float(index / 4) * 32}, {32, 32});
    };
    if (build->layers & 0x1) {
        if (styles & TEAM_BUTTON_IMAGE)
            image(pushed ? 5 : 4, 0);
        else if (button->material)
            TurnedMaterial(id, rect, button->material);
    }
    if ((build->layers & 0x2) && !(styles & TEAM_BUTTON_IMAGE)) {
        // Checked wins over the rest. An unchecked toggle held under the mouse shows 3, where a
        // button without the toggle bit would show 2.
        const uint32_t frame = checked                         ? 1
                               : (styles & TEAM_BUTTON_TOGGLE) ? (hover ? 3 : 0)
                               : pushed                        ? 2
                               : hover                         ? 3
                                                               : 0;
        image(frame, 1);
    }
    if ((build->layers & 0x100) && hover)
        UiCtlArt::Art(id, rect, PT_ART_TEAM_HIGHLIGHT, 32, 32, UiCtlArt::GRID_OP, 0, 8);
}

}  // namespace ptobserve

uint32_t PtObserveButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace ptobserve;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            // With the engine's button as base, FrameDefProc brings its behaviour, and the switch
            // acts on its checked and clicked notices.
            create->baseProc = CtlBtnProc;
            create->baseCreateParam = nullptr;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            PtObj<TeamButton>(hdr);
            return result;
        }
        case FRAME_MSG_DESTROY:
            if (TeamButton* button = PtObj<TeamButton>(hdr)) {
                // The material has to be closed while the state that holds its handle still
                // exists.
                CloseMaterial(button);
                PtObjFree<TeamButton>(hdr);
            }
            return FrameDefProc(hdr, data, out);
        case PT_TEAM_BUTTON_MSG_PARTY: {
            // The data is the party number itself, not a pointer to it. The material of an earlier
            // party is closed before the new one takes its place.
            const uint32_t party = uint32_t(reinterpret_cast<uintptr_t>(data));
            FrameSetUserData(hdr.frameId, party);
            if (TeamButton* button = PtObj<TeamButton>(hdr)) {
                CloseMaterial(button);
                button->material = PtTeamMaterial(party);
            }
            FrameInvalidate(hdr.frameId);
            FrameInvalidateContent(hdr.frameId);
            return 0;
        }
        case FRAME_MSG_ADD:
            // No engine box: the button's pictures are its own.
            return 0;
        case FRAME_MSG_BUILD_CONTENT: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            const TeamButton* button = PtObj<TeamButton>(hdr);
            if (button && FrameIsValid(hdr.frameId) && data)
                TeamButtonContent(hdr.frameId, hdr.styles, button,
                                  static_cast<const FrameContentParams*>(data));
            return result;
        }
        case FRAME_MSG_MOUSE_FOCUS:
            FrameInvalidateContent(hdr.frameId);
            return FrameDefProc(hdr, data, out);
        // Both sets of insets take up the same total, so the content shifts without changing size.
        // The picture button keeps the base's rectangle.
        case FRAME_MSG_GET_CLIENT_RECT:
            if (!(hdr.styles & TEAM_BUTTON_IMAGE) && data) {
                // Held or chosen, the content moves down by one unit.
                const bool down = CtlBtnIsChecked(hdr.frameId) || CtlBtnIsPushed(hdr.frameId);
                *static_cast<FrameInsets*>(data) = down ? FrameInsets{2, 1, 2, 3} : FrameInsets{2, 2, 2, 2};
                return 0;
            }
            return FrameDefProc(hdr, data, out);
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            *m->result = {32, 32};
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}

uint32_t PtObserveSwitchProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace ptobserve;
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            OnSwitchCreate(id, PtObj<Switch>(hdr));
            return result;
        }
        case FRAME_MSG_DESTROY:
            PtObjFree<Switch>(hdr);
            return FrameDefProc(hdr, data, out);
        case PT_SWITCH_MSG_PARTY:
            if (out)
                *static_cast<uint32_t*>(out) = FrameGetUserData(id);
            return 0;
        case PT_SWITCH_MSG_SELECT:
            // The party is the fifth 32-bit value of the record; OnSwitchNotify also puts it fifth
            // in the one it sends. No notice goes up, so the sender has to act on the new choice
            // itself.
            if (data)
                Select(id, static_cast<const uint32_t*>(data)[4]);
            return 0;
        case FRAME_MSG_NOTIFY:
            OnSwitchNotify(id, static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            HFrame buttons[MAX_BUTTONS];
            bool last[MAX_BUTTONS];
            Vec2 positions[MAX_BUTTONS];
            // Placing and measuring walk the same list of buttons, last flags included, so their
            // rows agree at the measured size.
            const uint32_t count = Buttons(hdr, buttons, last);
            PtObserveSwitchLayout(last, count, {size->width, size->height}, positions);
            for (uint32_t i = 0; i < count; ++i)
                FrameSetRect(buttons[i], positions[i], {PT_OBSERVE_BUTTON_SIDE, PT_OBSERVE_BUTTON_SIDE});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            HFrame buttons[MAX_BUTTONS];
            bool last[MAX_BUTTONS];
            const uint32_t count = Buttons(hdr, buttons, last);
            *m->result = PtObserveSwitchMeasure(last, count, m->width);
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}

uint32_t PtObserveProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace ptobserve;
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            const HFrame sw =
                FrameCreate(id, 0x300, PT_OBSERVE_CHILD_SWITCH, PtObserveSwitchProc, nullptr, nullptr);
            // The switch made its first choice during its creation without a notice, so it has to
            // be asked.
            uint32_t party = 0;
            FrameSendMsg(sw, PT_SWITCH_MSG_PARTY, nullptr, &party);
            Switched(id, party);
            return result;
        }
        case 86:
            // Answers with the roster view's height, or 0 when no party is chosen and so no view
            // exists.
            if (out) {
                const HFrame view = FrameGetChild(id, PT_OBSERVE_CHILD_VIEW);
                *static_cast<float*>(out) = view ? FrameMeasure(view, {0, 0}).y : 0.0f;
            }
            return 0;
        case 87: {
            const HFrame sw = FrameGetChild(id, PT_OBSERVE_CHILD_SWITCH);
            // The choice is read back from the switch after the record is passed on. Null data
            // leaves the choice as it was, and the roster is rebuilt for the same party.
            FrameSendMsg(sw, PT_SWITCH_MSG_SELECT, data, nullptr);
            uint32_t party = 0;
            FrameSendMsg(sw, PT_SWITCH_MSG_PARTY, nullptr, &party);
            Switched(id, party);
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            // A team choice rebuilds the roster, and the last button's rectangle is passed up as
            // it came. A content notice goes up only if the roster view answers that something
            // changed.
            const auto* n = static_cast<const FrameNotifyData*>(data);
            if (n->childCode == PT_OBSERVE_CHILD_SWITCH && n->notifyId == PT_OBSERVE_NOTIFY_PARTY && n->data)
                Switched(id, *static_cast<const uint32_t*>(n->data));
            else if (n->childCode == PT_OBSERVE_CHILD_SWITCH && n->notifyId == PT_OBSERVE_NOTIFY_RECT)
                FrameNotify(id, PT_OBSERVE_NOTIFY_RECT, n->data, nullptr);
            else if (n->childCode == PT_OBSERVE_CHILD_VIEW && n->notifyId == PT_VIEW_NOTIFY_CONTENT) {
                uint32_t changed = 0;
                FrameSendMsg(n->childId, PT_ROSTER_MSG_CHANGED, nullptr, &changed);
                if (changed)
                    FrameNotify(id, NOTIFY_VIEW_CONTENT, nullptr, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            const HFrame sw = FrameGetChild(id, PT_OBSERVE_CHILD_SWITCH);
            // The switch is measured at the actual width because its rows depend on it. It takes
            // the high end of y, with 8 units between it and the view: in a height of 300 a switch
            // of 57 sits at y 243 and the view gets 235.
            const float switchHeight = FrameMeasure(sw, {size->width, 0}).y;
            FrameSetRect(sw, {0, size->height - switchHeight}, {size->width, switchHeight});
            if (const HFrame view = FrameGetChild(id, PT_OBSERVE_CHILD_VIEW))
                FrameSetRect(view, {0, 0}, {size->width, std::max(0.0f, size->height - switchHeight - 8)});
            return FrameDefProc(hdr, data, out);
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            // Counts the same 8 units as the sizing case, even with no view: a switch of 57 and a
            // view of 200 make 265.
            const float switchHeight =
                FrameMeasure(FrameGetChild(id, PT_OBSERVE_CHILD_SWITCH), {m->width, 0}).y;
            const HFrame view = FrameGetChild(id, PT_OBSERVE_CHILD_VIEW);
            *m->result = {m->width, switchHeight + 8 + (view ? FrameMeasure(view, {m->width, 0}).y : 0)};
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}

uint32_t PtObservedPartyListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace ptobserve;
    const HFrame id = hdr.frameId;
    // The frame starts hidden, and Teams shows it once a ranking names a known party. Both
    // messages are registered before the refresh is asked for, so a ranking sent at once is not
    // missed.
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const uint32_t result = FrameDefProc(hdr, data, out);
        PtObj<PartyList>(hdr)->frame = id;
        FrameShow(id, false);
        FrameRegisterMsg(id, FRAME_MSG_MOUSE_FOCUS_CHANGED);
        FrameRegisterMsg(id, UI_MSG_OBSERVER_RANKING);
        CharCliObserveTeamsRefresh();
        return result;
    }
    PartyList* list = PtObj<PartyList>(hdr);
    if (!list)
        return FrameDefProc(hdr, data, out);
    switch (hdr.msgId) {
        case FRAME_MSG_DESTROY:
            PtObjFree<PartyList>(hdr);
            return FrameDefProc(hdr, data, out);
        case UI_MSG_OBSERVER_RANKING:
            Teams(list, static_cast<const CharRankingNotice*>(data));
            return 0;
        case FRAME_MSG_MOUSE_FOCUS_CHANGED: {
            const auto* change = static_cast<const FrameMouseFocusChange*>(data);
            // Focus on the list itself or on a frame within it counts as inside; a message without
            // data counts as outside.
            const HFrame under = change ? change->newFocus : 0;
            list->mouseInside = under && (under == id || FrameIsAncestorOf(id, under));
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // A new width can change the number of columns, so rosters may be made, shown or
            // hidden here.
            ListLayout(list, size->width);
            return FrameDefProc(hdr, data, out);
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            // Asks for the roster width per party, capped by the width on offer: three at 200 want
            // 600 but get 500 if that is the limit. Parties without a visible roster count here
            // too.
            const float width = std::min(float(list->parties.Count()) * PT_OBSERVED_ROSTER_WIDTH, m->width);
            float height = 0;
            for (const uint32_t party : list->rosters)
                if (const HFrame child = FrameGetChild(id, PT_OBSERVED_LIST_ROSTER_FIRST + party))
                    if (FrameIsShown(child))
                        height = std::max(height, FrameMeasure(child, {PT_OBSERVED_COLUMN, 0}).y);
            *m->result = {width, height};
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}

uint32_t PtObservedPartiesHudProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            FrameRegisterMsg(id, UI_MSG_PARTY_OBSERVED);
            return result;
        }
        case UI_MSG_PARTY_OBSERVED:
            // The first such message makes the list; later ones find child 0 and change nothing.
            if (!FrameGetChild(id, 0)) {
                const HFrame list =
                    FrameCreate(id, ptobserve::LIST_STYLE, 0, PtObservedPartyListProc, nullptr, nullptr);
                FrameSubclass(list, UiCtlFrameProc, 36);
                FrameRelayout(id);
            }
            return 0;
        case FRAME_MSG_MOVE: {
            const auto* move = static_cast<const FrameMoveMsg*>(data);
            // Bit 1 means the centre lies in the low half of the parent's y, bit 2 in the low half
            // of its x. An element of 200 by 100 at (500, 100) in a parent of 800 by 600 has its
            // centre at (600, 150), which gives 1.
            const uint32_t halves = (move->y + move->height / 2 < move->parentHeight / 2 ? 1u : 0u) |
                                    (move->x + move->width / 2 < move->parentWidth / 2 ? 2u : 0u);
            // The list's corner depends on the halves alone, so moves within one quarter need no
            // relayout.
            if (halves != FrameGetUserData(id)) {
                FrameSetUserData(id, halves);
                FrameRelayout(id);
            }
            return FrameDefProc(hdr, data, out);
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            if (const HFrame list = FrameGetChild(id, 0)) {
                // The list keeps its measured size and lies against the edges the halves name.
                // With halves 1 it gets y 0 and the far end of x: a list 400 wide in an element of
                // 600 starts at x 200.
                const Vec2 m = FrameMeasure(list, {size->width, 0});
                const uint32_t halves = FrameGetUserData(id);
                const float x = (halves & 2) ? 0 : size->width - m.x;
                const float y = (halves & 1) ? 0 : size->height - m.y;
                FrameSetRect(list, {x, y}, m);
            }
            return FrameDefProc(hdr, data, out);
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}
