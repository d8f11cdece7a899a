/*
 * Lets the player pick hair style, hair colour, face and skin colour from four grids of doll
 * portraits. The group frame makes the pickers, lays them out and activates the one under the
 * pointer; a picker makes its tiles, and a tile is a doll wearing the player's appearance with one
 * property swapped. A click or direction key writes the chosen index to the shared CrContext, and
 * the raised tile and selection mark move when CR_MSG_APPEARANCE_CHANGED comes back. Inactive
 * pickers just note what went stale and catch up when activated.
 */
#include "Game/Ui/Game/CharCreate/CrAppearance.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Random.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/CharCreate/CharCreate.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiArt.h"

#include <algorithm>

namespace CrAppearanceDetail {

// The row number is also the picker's child id in the group and its slot in
// CrAppearanceGroupLayout: rows 0 and 1 form the left column, 2 and 3 the right, so reordering
// rows moves pickers on screen.
constexpr CrPickRow PICKERS[CR_PICKERS] = {
    {u"HairStyle", CHAR_APPEARANCE_HAIR_STYLE, 5, 415},
    {u"HairColor", CHAR_APPEARANCE_HAIR_COLOR, 5, 416},
    {u"FaceType", CHAR_APPEARANCE_FACE, 4, 419},
    {u"SkinColor", CHAR_APPEARANCE_SKIN_COLOR, 3, 417},
};
// The 27 units a picker is taller than its rows. TILE_BOTTOM takes 23 of them before the first
// row, which leaves 4 past the last row, so the two constants must change together.
constexpr float PICK_MARGIN = 32.0f - 5.0f;
constexpr float TILE_LEFT = 8.0f;
constexpr float TILE_BOTTOM = 23.0f;
constexpr float SELECTION_LEFT = 8.1f;
constexpr float SELECTION_BOTTOM = 7.1f;
constexpr float GROUP_SIDE = 20.0f;
constexpr float GROUP_BOTTOM = 36.0f;
constexpr float GROUP_GAP = 40.0f;

}  // namespace CrAppearanceDetail

using namespace CrAppearanceDetail;

const CrPickRow& CrAppearancePickRow(uint32_t child) {
    if (child >= CR_PICKERS)
        AssertFailed("child < CR_PICKERS", __FILE__, __LINE__);
    return PICKERS[child];
}

uint32_t CrAppearancePickCount(const CrContext& context, uint32_t property) {
    // The data may offer more choices than a picker has portraits: those are not shown, and
    // neither measure, fades nor keys may reach past the sixteenth.
    return std::min(
        AppearanceValueCount(property, context.GetRace(), context.GetSex(), context.GetProfession()),
        CR_PICK_PORTRAITS);
}

// Rounds up to whole rows, so a partly filled last row gets its full height. A count of zero still
// gives a panel of full width, PICK_MARGIN high.
Vec2 CrAppearancePickMeasure(uint32_t count) {
    const uint32_t rows = (count + CR_PICK_COLUMNS - 1) / CR_PICK_COLUMNS;
    return Vec2{CR_PICK_WIDTH, float(rows) * CR_PICK_TILE + PICK_MARGIN};
}

// Rows are counted from the pickerHeight edge towards zero. In a picker of one row, CR_PICK_TILE +
// 27 high, tile 0 lands at x 8 and y 4.
Vec2 CrAppearanceTilePosition(uint32_t index, float pickerHeight) {
    return Vec2{float(index % CR_PICK_COLUMNS) * CR_PICK_TILE + TILE_LEFT,
                pickerHeight - float(index / CR_PICK_COLUMNS + 1) * CR_PICK_TILE - TILE_BOTTOM};
}

Vec2 CrAppearanceSelectionPosition(uint32_t index, float pickerHeight) {
    const Vec2 tile = CrAppearanceTilePosition(index, pickerHeight);
    return Vec2{tile.x - SELECTION_LEFT, tile.y - SELECTION_BOTTOM};
}

// Moves an index through a grid four wide, wrapping at the ends; other keys leave it as it is. The
// index must be below count and count must not be zero, or the assertion at the end fails.
// CPick::OnKey returns early for an empty picker for this reason.
uint32_t CrAppearancePickKey(uint32_t key, uint32_t index, uint32_t count) {
    const int32_t n = int32_t(count), l = int32_t(index);
    int32_t next = l;
    switch (key) {
        case CR_KEY_UP:
            // Past the last row this wraps to the first tile of the same column: with 10 tiles, 9
            // would become 13, so it goes to 9 % 4 = 1.
            next = l + 4 < n ? l + 4 : l % 4;
            break;
        case CR_KEY_LEFT:
            // The two sideways keys run through the whole list, not one row: with 10 tiles, LEFT
            // from 0 gives 9 and RIGHT from 9 gives 0.
            next = l - 1 < 0 ? n - 1 : l - 1;
            break;
        case CR_KEY_RIGHT:
            next = l + 1 == n ? 0 : l + 1;
            break;
        case CR_KEY_DOWN:
            next = l - 4;
            if (next < 0) {
                // Wraps to the same column of the last row, counting that row as full. With 10
                // tiles the grid spans 12 places: index 1 gives -3 + 12 = 9, which exists, while
                // index 3 gives 11, which does not, so it steps back one row to 7.
                next += (n + 3) / 4 * 4;
                if (next >= n)
                    next -= 4;
            }
            break;
        default:
            break;
    }
    if (!(next >= 0 && next < n))
        AssertFailed("newValue >= 0 && newValue < (signed)valueCount", __FILE__, __LINE__);
    return uint32_t(next);
}

// Builds the word for one portrait: the player's own appearance with a single property replaced by
// the choice at this index. The same index can stand for different values, so race, sex and
// profession are read from the word to look the value up.
uint32_t CrAppearancePortraitWord(uint32_t word, uint32_t property, uint32_t index) {
    const uint32_t race = CharCliAppearanceGet(CHAR_APPEARANCE_RACE, word);
    const uint32_t sex = CharCliAppearanceGet(CHAR_APPEARANCE_SEX, word);
    const uint32_t profession = CharCliAppearanceGet(CHAR_APPEARANCE_PROFESSION, word);
    // Setting a property to all ones yields the mask of its bits. They must be cleared first
    // because the new value is ORed in, and leftover bits would mix with it.
    const uint32_t cleared = word & ~CharCliAppearanceSet(property, 0xFFFFFFFF);
    // Height is forced to 0xF whatever the player chose, which is why CPick::OnAppearanceChanged
    // can ignore height changes.
    return cleared | CharCliAppearanceSet(CHAR_APPEARANCE_HEIGHT, 0xF) |
           CharCliAppearanceSet(property, AppearanceValueFromIndex(property, index, race, sex, profession));
}

void CrAppearanceGroupLayout(Vec2 groupSize, const Vec2 sizes[CR_PICKERS], Vec2 positions[CR_PICKERS]) {
    // The picker under another keeps inside the group (the buttons along the screen's bottom lie
    // past it): on a short screen the gap between the two gives way first.
    const auto under = [](float aboveY, float height) {
        // The full gap is used while the lower picker stays at or above zero. With aboveY 300 and
        // height 280 the first term is -20 and the second 0, so the picker sits at 0 and the gap
        // shrinks to 20. With height 320 the terms are -60 and -20: it touches the picker above
        // and reaches past the group instead of overlapping.
        return std::max(aboveY - height - GROUP_GAP, std::min(0.0f, aboveY - height));
    };
    positions[0] = Vec2{GROUP_SIDE, groupSize.y - sizes[0].y - GROUP_BOTTOM};
    positions[1] = Vec2{GROUP_SIDE, under(positions[0].y, sizes[1].y)};
    positions[2] = Vec2{groupSize.x - sizes[2].x - GROUP_SIDE, groupSize.y - sizes[2].y - GROUP_BOTTOM};
    positions[3] = Vec2{positions[2].x, under(positions[2].y, sizes[3].y)};
}

float CrFade::Opacity() const {
    // A fade of no duration is already at its end value, which also avoids dividing by zero.
    return duration > 0 ? from + (time / duration) * (to - from) : to;
}

// Begins a new fade without a jump: it enters the new ramp at the point that matches the present
// opacity.
void CrFade::Start(float newFrom, float newTo, float seconds) {
    // Must be read before the fields below are overwritten, since Opacity() works from them.
    const float current = Opacity();
    from = newFrom;
    to = newTo;
    duration = seconds;
    // Solves the ramp for the time at which it has the current opacity. Reversing a 0 to 1 fade of
    // 0.5 s after 0.2 s finds opacity 0.4, so the 1 to 0 fade starts at 0.5 * (0.4 - 1) / (0 - 1)
    // = 0.3 s. Equal ends would divide by zero and start at 0 instead.
    time = to != from ? seconds * (current - from) / (to - from) : 0;
    // An opacity outside the new range would give a time before the start or past the end.
    time = std::clamp(time, 0.0f, seconds);
}

// Returns whether the fade is still running. Time is capped at the duration, so the last step
// lands exactly on the end value.
bool CrFade::Step(float elapsed) {
    time = std::min(time + elapsed, duration);
    return time < duration;
}

namespace CrAppearanceDetail {

// Plays the pick sound in place of the interface when set; null means UiPlaySound with the archive
// file.
CrSoundProc s_crSoundProc;

// State kept beside the doll that draws a portrait: two springs for the raised look, a fade and
// the selected flag. The context is borrowed from the create data and must outlive the tile.
class CTile {
public:
    CTile(HFrame frame, const CrTileCreate& create)
        : m_frame(frame), m_context(create.context), m_property(create.property), m_index(create.index) {}

    void OnCreate() {
        FrameRegisterMsg(m_frame, FRAME_MSG_UPDATE);
        FrameSetGamepadFlags(m_frame, CR_TILE_GAMEPAD_FLAGS, 0);
        uint32_t word = CrAppearancePortraitWord(m_context->GetAppearance(), m_property, m_index);
        FrameSendMsg(m_frame, DOLL_MSG_APPEARANCE, &word, nullptr);
    }
    void OnMouseDown() {
        // Hands over the index, not the property's value. The tile does not select itself here;
        // the picker sends CR_TILE_MSG_SELECT once the context reports the change.
        m_context->SetProperty(m_property, m_index);
        if (s_crSoundProc) {
            s_crSoundProc(CR_PICK_SOUND);
        } else {
            char16_t path[3];
            MakeArchiveFilePath(CR_PICK_SOUND, path);
            UiPlaySound(path, false);
        }
    }
    void OnMouseOver(bool inside) {
        // The selected tile stays raised whether or not the pointer is over it, so hovering must
        // not lower it.
        if (m_selected)
            return;
        m_hovered = inside;
        Raise(inside);
    }
    void OnSelect(bool selected) {
        // The picker sends this to its tiles on each update of the selection, so a tile whose
        // state is unchanged has nothing to do.
        if (selected == m_selected)
            return;
        m_selected = selected;
        Raise(selected);
    }
    void OnUpdate(float seconds) {
        MathSpringUpdate(&m_offset, seconds);
        MathSpringUpdate(&m_size, seconds);
        // The resting place is worked out afresh from the picker's present height, so tiles follow
        // a resized picker without being told. The spring offset then shifts the tile on both axes
        // while its size grows.
        const Vec2 tile = CrAppearanceTilePosition(m_index, m_pickerHeight());
        FrameSetRect(m_frame, {tile.x - m_offset.value, tile.y - m_offset.value},
                     {m_size.value, m_size.value});
    }
    void OnFade(const CrTileFade& fade) {
        m_fade.Start(fade.from, fade.to, fade.seconds);
        // A fade may still be ticking; dropping its timer keeps a single chain of ticks running.
        FrameKillTimer(m_frame, 0);
        FrameSetTimer(m_frame, 0, CR_TILE_FADE_TICK);
    }
    void OnTimer(float seconds) {
        const bool running = m_fade.Step(seconds);
        float opacity = m_fade.Opacity();
        // Opacity goes both to the doll and to the frame. It is read after the step, so the last
        // tick, which sets no further timer, still applies the end value.
        FrameSendMsg(m_frame, DOLL_MSG_OPACITY, &opacity, nullptr);
        FrameSetOpacity(m_frame, opacity);
        if (running)
            FrameSetTimer(m_frame, 0, CR_TILE_FADE_TICK);
    }
    void GetState(CrTileState* state) const {
        *state = CrTileState{m_offset.value, m_size.value, m_offset.target, m_size.target,
                             m_selected,     m_hovered,    m_fade.Opacity()};
    }

private:
    void Raise(bool up) {
        m_offset.target = up ? CR_TILE_OFFSET_RAISED : 0.0f;
        m_size.target = up ? CR_TILE_SIZE_RAISED : CR_TILE_SIZE;
        // Layers inside a picker: background 0, resting tiles 1, a raised tile 2 so that it covers
        // its neighbours, and the selection mark 4 on top.
        FrameSetSiblingLayer(m_frame, up ? 2 : 1);
    }
    // The picker's own height places the rows (its clip rectangle is the area it may draw in,
    // which can be far larger); a portrait outside a picker stands on its own.
    float m_pickerHeight() const {
        const HFrame parent = FrameGetParent(m_frame);
        if (!parent)
            return 0;
        Vec2 position, size, parentSize;
        uint32_t flags = 0;
        FrameGetGeometry(parent, &position, &size, &parentSize, &flags);
        return size.y;
    }

    HFrame m_frame;
    CrContext* m_context;
    uint32_t m_property;
    uint32_t m_index;
    bool m_hovered = false;
    bool m_selected = false;
    Spring m_offset{CR_TILE_SMOOTH_TIME, 0, 0, 0};
    // Value and target start equal, so a new tile stands at its normal size without animating.
    Spring m_size{CR_TILE_SMOOTH_TIME, CR_TILE_SIZE, CR_TILE_SIZE, 0};
    CrFade m_fade;
};

}  // namespace CrAppearanceDetail

void CrAppearanceSetSoundProc(CrSoundProc proc) {
    CrAppearanceDetail::s_crSoundProc = proc;
}

uint32_t CrAppearanceTileProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using CrAppearanceDetail::CTile;
    // The frame keeps the CTile pointer in its param slot; it is null until FRAME_MSG_CREATE has
    // filled it and again after FRAME_MSG_DESTROY.
    CTile* tile = hdr.param && *hdr.param ? static_cast<CTile*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = GmDollProc;
            break;
        case FRAME_MSG_CREATE: {
            const auto* create =
                data ? static_cast<const CrTileCreate*>(*static_cast<void**>(data)) : nullptr;
            if (!create || !create->context)
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            // The doll below builds its state first, so that the portrait word reaches it.
            const uint32_t result = FrameDefProc(hdr, data, out);
            tile = NEW(CTile, hdr.frameId, *create);
            *hdr.param = tile;
            tile->OnCreate();
            // Returns at once because the base has already handled this message above; the call at
            // the end would create the doll a second time.
            return result;
        }
        case FRAME_MSG_DESTROY:
            DEL(tile);
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_MOUSE_DOWN:
            tile->OnMouseDown();
            break;
        case FRAME_MSG_MOUSE_FOCUS:
            // Data is null when the pointer leaves the tile.
            tile->OnMouseOver(data != nullptr);
            break;
        case FRAME_MSG_UPDATE:
            tile->OnUpdate(static_cast<const FrameUpdateMsg*>(data)->smoothed);
            break;
        case FRAME_MSG_TIMER:
            tile->OnTimer(static_cast<const FrameTimerMsg*>(data)->seconds);
            break;
        case CR_TILE_MSG_SELECT:
            tile->OnSelect(*static_cast<const uint32_t*>(data) != 0);
            return 0;
        case CR_TILE_MSG_FADE:
            tile->OnFade(*static_cast<const CrTileFade*>(data));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Copies the tile's state out; returns false and leaves state untouched when the frame has no tile
// instance.
bool CrAppearanceTileGetState(HFrame frame, CrTileState* state) {
    auto* tile = static_cast<CrAppearanceDetail::CTile*>(FrameGetClassInstance(frame, CrAppearanceTileProc));
    if (!tile)
        return false;
    tile->GetState(state);
    return true;
}

namespace CrAppearanceDetail {

constexpr float PICK_FADE_SECONDS = 0.5f;
// An inactive picker's panel stays faintly visible instead of vanishing like its portraits and
// selection mark.
constexpr float PICK_BACKGROUND_IDLE = 0.1f;
constexpr float PICK_FREEZE_MAX = 2.0f;

constexpr FrameInsets PICK_BACKGROUND_MARGINS = {13, 10, 11, 13};

// The panel art behind a picker's grid, inside margins of its own.
uint32_t PickBackgroundProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiArtPanelProc;
            break;
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = PICK_BACKGROUND_MARGINS;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// One picker: background (child 0), label (1), selection mark (2) and the portraits from
// CR_PICK_FIRST_TILE on. Two flags hold work put off while inactive: m_layoutStale after a change
// of sex or profession, which can alter the choices themselves, and m_wordsStale after a change of
// another property, which alters how the portraits look.
class CPick {
public:
    CPick(HFrame frame, const CrPickCreate& create)
        : m_frame(frame), m_context(create.context), m_property(create.property), m_preset(create.preset) {}

    void OnCreate() {
        const CrPickRow* row = nullptr;
        for (uint32_t child = 0; child < CR_PICKERS; ++child)
            if (CrAppearancePickRow(child).property == m_property)
                row = &CrAppearancePickRow(child);
        const HFrame label = FrameCreate(m_frame, 0, 1, CtlTextProc, nullptr, u"Label");
        FrameSetTextStyle(label, 8);
        CtlMsgSend90(label, CR_PICK_LABEL_COLOR);
        FrameSendMsg(label, 91, reinterpret_cast<void*>(uintptr_t(16)), nullptr);
        // The picker's name sits on the same plate as the dye page's labels.
        FrameSubclass(label, CrLabelPlateProc, 0);
        if (row)
            CtlTextSetCodedText(label, TextEncodeId(row->labelText));
        // All the portraits are made up front, however many choices there are now, because the
        // count can change with sex and profession. Those past the count are kept hidden.
        for (uint32_t i = 0; i < CR_PICK_PORTRAITS; ++i) {
            // Names run from Face1 to Face16, so at most two digits follow; with the terminator
            // that fills 7 of the 8 characters.
            char16_t name[8] = u"Face";
            uint32_t n = i + 1, at = 4;
            if (n >= 10)
                name[at++] = char16_t(u'0' + n / 10);
            name[at++] = char16_t(u'0' + n % 10);
            name[at] = 0;
            CrTileCreate create{m_context, m_property, i};
            // Made hidden: OnActive shows the portraits when the picker is first activated on its
            // page.
            const HFrame tile = FrameCreate(m_frame, CR_TILE_STYLES | FRAME_STYLE_HIDDEN,
                                            CR_PICK_FIRST_TILE + i, CrAppearanceTileProc, &create, name);
            FrameSetSiblingLayer(tile, 1);
            GmDollPreset preset{m_preset, 1};
            FrameSendMsg(tile, DOLL_MSG_PRESET, &preset, nullptr);
            uint32_t hide = CR_PICK_HIDE_BODY;
            FrameSendMsg(tile, DOLL_MSG_HIDE_PARTS, &hide, nullptr);
            GmDollView view{0, 0, m_preset};
            FrameSendMsg(tile, DOLL_MSG_VIEW, &view, nullptr);
        }
        const HFrame background = FrameCreate(m_frame, 0, 0, PickBackgroundProc, nullptr, u"Background");
        FrameSetSiblingLayer(background, 0);
        FrameSetOpacity(background, PICK_BACKGROUND_IDLE);
        const HFrame selection = FrameCreate(m_frame, 0, 2, UiCtlAnimSelectionProc, nullptr, u"Selection");
        FrameSetSiblingLayer(selection, 4);
        FrameSetOpacity(selection, 0);
        for (uint32_t msg : {CR_MSG_SEX_CHANGED, CR_MSG_APPEARANCE_CHANGED, CR_MSG_CHAPTER_CHANGED,
                             CR_MSG_PROFESSION_CHANGED, CR_MSG_STATE_CHANGED})
            FrameRegisterMsg(m_frame, msg);
        // The form places the label above the portraits, in the room their rows leave at the top.
        FrameApplyForm(m_frame, u"CharCreate-AppearancePick");
        uint32_t selected = 1;
        FrameSendMsg(Tile(0), CR_TILE_MSG_SELECT, &selected, nullptr);
        for (uint32_t key : {CR_KEY_UP, CR_KEY_LEFT, CR_KEY_RIGHT, CR_KEY_DOWN})
            FrameRegisterKey(m_frame, key, 4);
    }
    uint32_t Count() const { return CrAppearancePickCount(*m_context, m_property); }
    // Turns the appearance word back into a portrait index. A value past the last portrait shown
    // counts as the last one: index 18 with 16 portraits gives 15. With no choices the index is
    // returned as it is.
    uint32_t Selected() const {
        const uint32_t word = m_context->GetAppearance();
        const uint32_t index = AppearanceIndexFromValue(m_property, CharCliAppearanceGet(m_property, word),
                                                        CharCliAppearanceGet(CHAR_APPEARANCE_RACE, word),
                                                        m_context->GetSex(), m_context->GetProfession());
        const uint32_t n = Count();
        return n && index >= n ? n - 1 : index;
    }
    void OnMeasure(const FrameMeasureMsg& msg) {
        *msg.result = CrAppearancePickMeasure(Count());
        // The background is sized here so that the panel follows the number of rows.
        FrameSetRect(FrameGetChild(m_frame, 0), {0, 0}, *msg.result);
    }
    void OnSize(float height) {
        // The selection mark is placed from the picker's height, so it has to move with each new
        // size.
        m_height = height;
        PlaceSelection();
    }
    // The group sends this on pointer moves even to a picker whose state does not change. The
    // tiles do not flicker then, because CrFade::Start carries on from the present opacity.
    void OnActive(bool active) {
        m_active = active;
        // On another page just the wish is stored; OnStateChanged replays it when the appearance
        // page returns.
        if (m_state != CR_STATE_APPEARANCE)
            return;
        const uint32_t n = Count();
        for (uint32_t i = 0; i < CR_PICK_PORTRAITS; ++i) {
            const HFrame tile = Tile(i);
            if (i >= n) {
                FrameShow(tile, false);
                continue;
            }
            CrTileFade fade{active ? 0.0f : 1.0f, active ? 1.0f : 0.0f, PICK_FADE_SECONDS};
            FrameSendMsg(tile, CR_TILE_MSG_FADE, &fade, nullptr);
            if (active) {
                FrameShow(tile, true);
                // The portraits do not move in step.
                float freeze = RandomFloatRange(0, PICK_FREEZE_MAX);
                FrameSendMsg(tile, DOLL_MSG_FREEZE, &freeze, nullptr);
            }
        }
        const HFrame background = FrameGetChild(m_frame, 0), selection = FrameGetChild(m_frame, 2);
        if (active) {
            // Changes that arrived while the picker was inactive were merely flagged; they are
            // carried out now.
            if (m_layoutStale)
                RefreshAll();
            if (m_wordsStale)
                StartPopulating();
            FrameFadeOpacity(background, PICK_BACKGROUND_IDLE, 1, PICK_FADE_SECONDS, 0);
            FrameFadeOpacity(selection, 0, 1, PICK_FADE_SECONDS, 0);
            FrameSetFocus(m_frame);
        } else {
            FrameFadeOpacity(background, 1, PICK_BACKGROUND_IDLE, PICK_FADE_SECONDS, 0);
            FrameFadeOpacity(selection, 1, 0, PICK_FADE_SECONDS, 0);
        }
    }
    void OnTimer() { PopulateStep(); }
    void OnAppearanceChanged(uint32_t property) {
        // A change of the picker's own property leaves its portraits as they are, since each
        // replaces that property with its own choice; just the mark moves.
        if (property == m_property) {
            // Other properties show in every portrait: a new skin colour has to reach the hair
            // portraits too. Height is overridden in the portrait word, and profession arrives as
            // CR_MSG_PROFESSION_CHANGED.
            UpdateSelection();
        } else if (property != CHAR_APPEARANCE_HEIGHT && property != CHAR_APPEARANCE_PROFESSION) {
            m_wordsStale = true;
            if (m_active)
                StartPopulating();
        }
    }
    void OnLayoutChanged() {
        m_layoutStale = true;
        if (m_active)
            RefreshAll();
    }
    void OnStateChanged() {
        m_state = m_context->GetState();
        if (m_state != CR_STATE_APPEARANCE)
            return;
        OnActive(m_active);
        UpdateSelection();
    }
    // Returns 1 when the key was used, which stops it from going on to the default handler. An
    // inactive picker lets direction keys through.
    uint32_t OnKey(uint32_t key) {
        const uint32_t n = Count();
        if (!m_active || !n)
            return 0;
        if (key != CR_KEY_UP && key != CR_KEY_LEFT && key != CR_KEY_RIGHT && key != CR_KEY_DOWN)
            return 0;
        m_context->SetProperty(m_property, CrAppearancePickKey(key, Selected(), n));
        return 1;
    }
    void GetState(CrPickState* state) const {
        *state = CrPickState{m_active, m_wordsStale, m_layoutStale, m_populated, Count(), Selected()};
    }

private:
    HFrame Tile(uint32_t i) const { return FrameGetChild(m_frame, CR_PICK_FIRST_TILE + i); }
    void SendWord(uint32_t i) {
        uint32_t word = CrAppearancePortraitWord(m_context->GetAppearance(), m_property, i);
        FrameSendMsg(Tile(i), DOLL_MSG_APPEARANCE, &word, nullptr);
    }
    // Starts again from portrait 0, so a change in the middle of a run still gives all portraits
    // the newest word. The first is sent at once and the rest follow by timer, so the old timer
    // must go or two chains would run. Deactivating the picker does not stop a run, hence the flag
    // can be cleared at the start.
    void StartPopulating() {
        m_wordsStale = false;
        m_populated = 0;
        FrameKillTimer(m_frame, 0);
        PopulateStep();
    }
    // One portrait a step, so that the dolls rebuild their composites one at a time.
    void PopulateStep() {
        // The count is read again at each step, as it may have shrunk since the run began.
        if (m_populated >= Count())
            return;
        SendWord(m_populated++);
        if (m_populated < Count())
            FrameSetTimer(m_frame, 0, CR_PORTRAIT_STEP_SECONDS);
    }
    // Sends the words, selection flags and hiding in one go, because a new sex or profession can
    // give the same indexes other values. It hides surplus tiles but shows none; that is left to
    // OnActive.
    void RefreshAll() {
        m_layoutStale = false;
        const uint32_t n = Count(), selected = Selected();
        for (uint32_t i = 0; i < CR_PICK_PORTRAITS; ++i) {
            if (i < n) {
                SendWord(i);
                uint32_t on = i == selected ? 1 : 0;
                FrameSendMsg(Tile(i), CR_TILE_MSG_SELECT, &on, nullptr);
            } else {
                FrameShow(Tile(i), false);
            }
        }
        PlaceSelection();
    }
    void UpdateSelection() {
        const uint32_t n = Count(), selected = Selected();
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t on = i == selected ? 1 : 0;
            FrameSendMsg(Tile(i), CR_TILE_MSG_SELECT, &on, nullptr);
        }
        PlaceSelection();
    }
    void PlaceSelection() {
        const Vec2 at = CrAppearanceSelectionPosition(Selected(), m_height);
        FrameSetRect(FrameGetChild(m_frame, 2), at, {CR_PICK_SELECTION_SIZE, CR_PICK_SELECTION_SIZE});
    }

    HFrame m_frame;
    CrContext* m_context;
    uint32_t m_property;
    uint32_t m_preset;
    // Whether the group wants this picker active; kept up to date even while another page is
    // showing.
    bool m_active = false;
    bool m_wordsStale = false;
    bool m_layoutStale = false;
    // The next portrait to receive its word; a run is over when this reaches the count.
    uint32_t m_populated = 0;
    // Starts as the page's own state so that the activation sent while the group is being created
    // passes the test in OnActive.
    uint32_t m_state = CR_STATE_APPEARANCE;
    float m_height = 0;
};

}  // namespace CrAppearanceDetail

uint32_t CrAppearancePickProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using CrAppearanceDetail::CPick;
    CPick* pick = hdr.param && *hdr.param ? static_cast<CPick*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const auto* create =
                data ? static_cast<const CrPickCreate*>(*static_cast<void**>(data)) : nullptr;
            if (!create || !create->context)
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            pick = NEW(CPick, hdr.frameId, *create);
            *hdr.param = pick;
            pick->OnCreate();
            break;
        }
        case FRAME_MSG_DESTROY:
            DEL(pick);
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_KEY_DOWN:
            if (pick->OnKey(static_cast<const FrameKeyMsg*>(data)->key))
                return 1;
            break;
        case FRAME_MSG_MEASURE:
            pick->OnMeasure(*static_cast<const FrameMeasureMsg*>(data));
            return 0;
        case FRAME_MSG_SIZE:
            pick->OnSize(static_cast<const FrameSizeMsg*>(data)->height);
            break;
        case FRAME_MSG_TIMER:
            pick->OnTimer();
            return 0;
        case CR_PICK_MSG_ACTIVE:
            pick->OnActive(*static_cast<const uint32_t*>(data) != 0);
            return 0;
        case CR_MSG_APPEARANCE_CHANGED:
            // The property id itself travels in place of the data pointer, so it must not be
            // dereferenced.
            pick->OnAppearanceChanged(uint32_t(reinterpret_cast<uintptr_t>(data)));
            return 0;
        case CR_MSG_SEX_CHANGED:
        case CR_MSG_PROFESSION_CHANGED:
            pick->OnLayoutChanged();
            return 0;
        case CR_MSG_STATE_CHANGED:
            pick->OnStateChanged();
            return 0;
        // Portrait words do not depend on the chapter, so there is nothing to update.
        case CR_MSG_CHAPTER_CHANGED:
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

bool CrAppearancePickGetState(HFrame frame, CrPickState* state) {
    auto* pick = static_cast<CrAppearanceDetail::CPick*>(FrameGetClassInstance(frame, CrAppearancePickProc));
    if (!pick)
        return false;
    pick->GetState(state);
    return true;
}

namespace CrAppearanceDetail {

// Activates one picker and deactivates the rest in the same pass, so no two stay active together.
void ActivatePicker(HFrame group, uint32_t active) {
    for (uint32_t child = 0; child < CR_PICKERS; ++child) {
        uint32_t on = child == active ? 1 : 0;
        if (const HFrame picker = FrameGetChild(group, child))
            FrameSendMsg(picker, CR_PICK_MSG_ACTIVE, &on, nullptr);
    }
}

void LayOutGroup(HFrame group, const FrameSizeMsg& size) {
    Vec2 sizes[CR_PICKERS], positions[CR_PICKERS];
    // Measured without bounds, a picker answers with the size its present number of choices needs;
    // positions depend on all four sizes, so measuring is finished before anything is placed.
    for (uint32_t child = 0; child < CR_PICKERS; ++child)
        sizes[child] = FrameMeasureUnbounded(FrameGetChild(group, child));
    CrAppearanceGroupLayout(Vec2{size.width, size.height}, sizes, positions);
    for (uint32_t child = 0; child < CR_PICKERS; ++child)
        FrameSetRect(FrameGetChild(group, child), positions[child], sizes[child]);
}

}  // namespace CrAppearanceDetail

// Keeps no object of its own: the context is just passed on to the pickers, and which one is
// active is known to them alone.
uint32_t CrAppearanceProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CrAppearanceDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            auto* context = data ? static_cast<CrContext*>(*static_cast<void**>(data)) : nullptr;
            if (!context)
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            for (uint32_t child = 0; child < CR_PICKERS; ++child) {
                const CrPickRow& row = CrAppearancePickRow(child);
                CrPickCreate create{context, row.property, row.preset};
                FrameCreate(hdr.frameId, CR_PICK_STYLES, child, CrAppearancePickProc, &create, row.name);
            }
            for (uint32_t msg :
                 {CR_MSG_SEX_CHANGED, CR_MSG_PROFESSION_CHANGED, uint32_t(FRAME_MSG_MOUSE_FOCUS_CHANGED)})
                FrameRegisterMsg(hdr.frameId, msg);
            // Has to follow the loop above, as the activation is sent to pickers that already
            // exist. The first one starts active.
            ActivatePicker(hdr.frameId, 0);
            break;
        }
        case FRAME_MSG_MOUSE_FOCUS_CHANGED: {
            const HFrame pointed = data ? static_cast<const FrameMouseFocusChange*>(data)->newFocus : 0;
            // When the pointer is over nothing, or over something outside the pickers, the last
            // active picker stays active and keeps the keys.
            for (uint32_t child = 0; pointed && child < CR_PICKERS; ++child) {
                const HFrame picker = FrameGetChild(hdr.frameId, child);
                // The pointer is usually over a portrait or label, so being inside a picker's
                // subtree counts as pointing at that picker.
                if (picker == pointed || FrameIsAncestorOf(picker, pointed)) {
                    ActivatePicker(hdr.frameId, child);
                    break;
                }
            }
            return 0;
        }
        case FRAME_MSG_SIZE:
            LayOutGroup(hdr.frameId, *static_cast<const FrameSizeMsg*>(data));
            break;
        case CR_MSG_SEX_CHANGED:
        case CR_MSG_PROFESSION_CHANGED:
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
