#include "Game/Ui/Game/CharCreate/CrAppearance.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Ui.h"

#include <algorithm>

namespace CrAppearanceDetail {

constexpr CrPickRow PICKERS[CR_PICKERS] = {
    {u"HairStyle", CHAR_APPEARANCE_HAIR_STYLE, 5, 415},
    {u"HairColor", CHAR_APPEARANCE_HAIR_COLOR, 5, 416},
    {u"FaceType", CHAR_APPEARANCE_FACE, 4, 419},
    {u"SkinColor", CHAR_APPEARANCE_SKIN_COLOR, 3, 417},
};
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

Vec2 CrAppearancePickMeasure(uint32_t count) {
    const uint32_t rows = (count + CR_PICK_COLUMNS - 1) / CR_PICK_COLUMNS;
    return Vec2{CR_PICK_WIDTH, float(rows) * CR_PICK_TILE + PICK_MARGIN};
}

Vec2 CrAppearanceTilePosition(uint32_t index, float pickerHeight) {
    return Vec2{float(index % CR_PICK_COLUMNS) * CR_PICK_TILE + TILE_LEFT,
                pickerHeight - float(index / CR_PICK_COLUMNS + 1) * CR_PICK_TILE - TILE_BOTTOM};
}

Vec2 CrAppearanceSelectionPosition(uint32_t index, float pickerHeight) {
    const Vec2 tile = CrAppearanceTilePosition(index, pickerHeight);
    return Vec2{tile.x - SELECTION_LEFT, tile.y - SELECTION_BOTTOM};
}

uint32_t CrAppearancePickKey(uint32_t key, uint32_t index, uint32_t count) {
    const int32_t n = int32_t(count), l = int32_t(index);
    int32_t next = l;
    switch (key) {
        case CR_KEY_UP:
            next = l + 4 < n ? l + 4 : l % 4;
            break;
        case CR_KEY_LEFT:
            next = l - 1 < 0 ? n - 1 : l - 1;
            break;
        case CR_KEY_RIGHT:
            next = l + 1 == n ? 0 : l + 1;
            break;
        case CR_KEY_DOWN:
            next = l - 4;
            if (next < 0) {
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

uint32_t CrAppearancePortraitWord(uint32_t word, uint32_t property, uint32_t index) {
    const uint32_t race = CharCliAppearanceGet(CHAR_APPEARANCE_RACE, word);
    const uint32_t sex = CharCliAppearanceGet(CHAR_APPEARANCE_SEX, word);
    const uint32_t profession = CharCliAppearanceGet(CHAR_APPEARANCE_PROFESSION, word);
    const uint32_t cleared = word & ~CharCliAppearanceSet(property, 0xFFFFFFFF);
    return cleared | CharCliAppearanceSet(CHAR_APPEARANCE_HEIGHT, 0xF) |
           CharCliAppearanceSet(property, AppearanceValueFromIndex(property, index, race, sex, profession));
}

void CrAppearanceGroupLayout(Vec2 groupSize, const Vec2 sizes[CR_PICKERS], Vec2 positions[CR_PICKERS]) {
    positions[0] = Vec2{GROUP_SIDE, groupSize.y - sizes[0].y - GROUP_BOTTOM};
    positions[1] = Vec2{GROUP_SIDE, positions[0].y - sizes[1].y - GROUP_GAP};
    positions[2] = Vec2{groupSize.x - sizes[2].x - GROUP_SIDE, groupSize.y - sizes[2].y - GROUP_BOTTOM};
    positions[3] = Vec2{positions[2].x, positions[2].y - sizes[3].y - GROUP_GAP};
}

float CrFade::Opacity() const {
    return duration > 0 ? from + (time / duration) * (to - from) : to;
}

void CrFade::Start(float newFrom, float newTo, float seconds) {
    const float current = Opacity();
    from = newFrom;
    to = newTo;
    duration = seconds;
    time = to != from ? seconds * (current - from) / (to - from) : 0;
    time = std::clamp(time, 0.0f, seconds);
}

bool CrFade::Step(float elapsed) {
    time = std::min(time + elapsed, duration);
    return time < duration;
}

namespace CrAppearanceDetail {

CrSoundProc s_crSoundProc;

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
        if (m_selected)
            return;
        m_hovered = inside;
        Raise(inside);
    }
    void OnSelect(bool selected) {
        if (selected == m_selected)
            return;
        m_selected = selected;
        Raise(selected);
    }
    void OnUpdate(float seconds) {
        MathSpringUpdate(&m_offset, seconds);
        MathSpringUpdate(&m_size, seconds);
        const Vec2 tile = CrAppearanceTilePosition(m_index, m_pickerHeight());
        FrameSetRect(m_frame, {tile.x - m_offset.value, tile.y - m_offset.value},
                     {m_size.value, m_size.value});
    }
    void OnFade(const CrTileFade& fade) {
        m_fade.Start(fade.from, fade.to, fade.seconds);
        FrameKillTimer(m_frame, 0);
        FrameSetTimer(m_frame, 0, CR_TILE_FADE_TICK);
    }
    void OnTimer(float seconds) {
        const bool running = m_fade.Step(seconds);
        float opacity = m_fade.Opacity();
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
        FrameSetSiblingLayer(m_frame, up ? 2 : 1);
    }
    // The picker's height places the rows; a portrait outside a picker stands on its own.
    float m_pickerHeight() const {
        const HFrame parent = FrameGetParent(m_frame);
        if (!parent)
            return 0;
        const Rect rect = FrameGetRect(parent);
        return rect.y1 - rect.y0;
    }

    HFrame m_frame;
    CrContext* m_context;
    uint32_t m_property;
    uint32_t m_index;
    bool m_hovered = false;
    bool m_selected = false;
    Spring m_offset{CR_TILE_SMOOTH_TIME, 0, 0, 0};
    Spring m_size{CR_TILE_SMOOTH_TIME, CR_TILE_SIZE, CR_TILE_SIZE, 0};
    CrFade m_fade;
};

}  // namespace CrAppearanceDetail

void CrAppearanceSetSoundProc(CrSoundProc proc) {
    CrAppearanceDetail::s_crSoundProc = proc;
}

uint32_t CrAppearanceTileProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using CrAppearanceDetail::CTile;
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

bool CrAppearanceTileGetState(HFrame frame, CrTileState* state) {
    auto* tile = static_cast<CrAppearanceDetail::CTile*>(FrameGetClassInstance(frame, CrAppearanceTileProc));
    if (!tile)
        return false;
    tile->GetState(state);
    return true;
}
