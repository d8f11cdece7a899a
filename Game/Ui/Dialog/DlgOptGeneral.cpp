// The general page of the options dialog: chat filter, clock, pre-game scene, the check boxes and
// three sliders, each bound to its preference and applied at once.
#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/Dialog/DlgInt.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace DlgOptGeneralImpl {

enum : uint32_t {
    DROP_CLOCK = 4,
    DROP_SCENE = 6,
    CHK_KOREAN_RATINGS = 12,
    HEADER = 34,
    DROP_LANGUAGE = 35,
    DROP_AUDIO_LANGUAGE = 36,
    DROP_FILTER = 37,
    SLIDER_FLOATER = 38,
    SLIDER_FOV = 39,
    SLIDER_ROTATE = 40,
};
constexpr uint32_t LABEL_STYLES = 0x20000;
constexpr uint32_t CHECK_STYLES = 0x10000;
constexpr uint32_t PREF_VALUE_CAMERA_ROTATE = 36;
constexpr uint32_t PREF_FLAG_KOREAN_RATINGS = 18;

struct CheckRow {
    uint32_t code;
    TextId text;
    uint32_t flag;
    bool inverted;
};
// In the order they stand on the page.
constexpr CheckRow CHECKS[] = {
    {7, 79621, 107, false},  {8, 78871, 92, false},
    {10, 1393, 23, true},    {11, 1394, 22, false},
    {26, 1415, 66, false},   {9, 1392, 21, true},
    {24, 1405, 59, false},   {27, 55111, 69, false},
    {17, 55110, 52, false},  {16, 55297, 51, false},
    {28, 56289, 17, false},  {22, 73529, 57, false},
    {23, 73530, 58, false},  {25, 78225, 60, true},
    {13, 76863, 50, false},  {14, 100269, 85, false},
    {15, 100271, 86, false}, {18, 100286, 87, false},
    {19, 100287, 88, false}, {20, 1476, 89, false},
    {21, 1478, 90, false},   {CHK_KOREAN_RATINGS, 73953, PREF_FLAG_KOREAN_RATINGS, false},
    {29, 79622, 103, false}, {30, 79623, 105, false},
};
constexpr DlgListItem FILTER_ITEMS[] = {{1379, 0}, {1380, 1}, {1381, 2}};
constexpr DlgListItem CLOCK_ITEMS[] = {{78874, 0}, {78875, 1}, {78876, 2}};
constexpr DlgListItem SCENE_ITEMS[] = {{91, 0}, {92, 1}, {51763, 2}, {57877, 3}};

struct SliderRow {
    uint32_t label;
    TextId text;
    uint32_t slider;
    int32_t min, max;
    uint32_t pref;
};
constexpr SliderRow SLIDERS[] = {
    {31, 31686, SLIDER_FLOATER, 0, 100, PREF_VALUE_FLOATER_SCALE},
    {32, 100272, SLIDER_FOV, 50, 100, PREF_VALUE_CAMERA_FOV},
    {33, 100273, SLIDER_ROTATE, 25, 175, PREF_VALUE_CAMERA_ROTATE},
};

constexpr DlgStackRow ROWS[] = {
    {HEADER, DLG_STACK_NONE}, {0, DROP_LANGUAGE},   {1, DROP_AUDIO_LANGUAGE}, {2, DROP_FILTER},
    {3, DROP_CLOCK},          {5, DROP_SCENE},      {31, SLIDER_FLOATER},     {32, SLIDER_FOV},
    {33, SLIDER_ROTATE},      {7, DLG_STACK_NONE},  {8, DLG_STACK_NONE},      {10, DLG_STACK_NONE},
    {11, DLG_STACK_NONE},     {26, DLG_STACK_NONE}, {9, DLG_STACK_NONE},      {24, DLG_STACK_NONE},
    {27, DLG_STACK_NONE},     {17, DLG_STACK_NONE}, {16, DLG_STACK_NONE},     {28, DLG_STACK_NONE},
    {22, DLG_STACK_NONE},     {23, DLG_STACK_NONE}, {25, DLG_STACK_NONE},     {13, DLG_STACK_NONE},
    {14, DLG_STACK_NONE},     {15, DLG_STACK_NONE}, {18, DLG_STACK_NONE},     {19, DLG_STACK_NONE},
    {20, DLG_STACK_NONE},     {21, DLG_STACK_NONE}, {12, DLG_STACK_NONE},     {29, DLG_STACK_NONE},
    {30, DLG_STACK_NONE},
};

class CDlgOptGeneral : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const HFrame id = m_frameId;
        const uint32_t territory = GcGetTerritory();
        FrameSetTextStyle(DlgCreateText(id, HEADER, 0, 38702), 8);
        DlgCreateText(id, 0, LABEL_STYLES, 1377);
        FrameEnable(DlgCreateDropList(id, DROP_LANGUAGE, 0, nullptr, 0), false);
        DlgCreateText(id, 1, LABEL_STYLES, 56290);
        FrameEnable(DlgCreateDropList(id, DROP_AUDIO_LANGUAGE, 0, nullptr, 0), false);
        DlgCreateText(id, 2, LABEL_STYLES, 1378);
        const HFrame filter = DlgCreateDropList(id, DROP_FILTER, 0, FILTER_ITEMS, arrsize(FILTER_ITEMS));
        DlgDropListSelect(filter, std::min(PrefGetChatFilterLevel(), 2u));
        // Those territories always filter at the strictest level.
        FrameEnable(filter, !createParam && territory != 5 && territory != 6);
        DlgCreateText(id, 3, LABEL_STYLES, 78873);
        DlgDropListSelect(DlgCreateDropList(id, DROP_CLOCK, 0, CLOCK_ITEMS, arrsize(CLOCK_ITEMS)),
                          std::min(PrefGetValue(PREF_VALUE_CLOCK_MODE), 2u));
        DlgCreateText(id, 5, LABEL_STYLES, 79794);
        DlgDropListSelect(DlgCreateDropList(id, DROP_SCENE, 0, SCENE_ITEMS, arrsize(SCENE_ITEMS)),
                          std::min(PrefGetValue(PREF_VALUE_PREGAME_SCENE), 3u));
        for (const CheckRow& row : CHECKS) {
            if (row.code == CHK_KOREAN_RATINGS && territory != 1)
                continue;
            DlgCreateCheck(id, row.code, CHECK_STYLES, row.text);
            DlgSetChecked(id, row.code, PrefGetFlag(row.flag) != row.inverted);
        }
        for (const SliderRow& row : SLIDERS) {
            DlgCreateText(id, row.label, 0, row.text);
            const HFrame slider = DlgCreateSlider(id, row.slider, 0, row.min, row.max);
            // A stored value out of the slider's range (from an older file) shows at the nearest end.
            DlgSliderSetValue(slider, std::clamp(int32_t(PrefGetValue(row.pref)), row.min, row.max));
        }
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        const auto value = uint32_t(reinterpret_cast<uintptr_t>(n->data));
        // Sliders report the released value with the same code as a cleared check.
        for (const SliderRow& row : SLIDERS) {
            if (row.slider == n->childCode) {
                if (n->notifyId != CTL_SLIDER_NOTIFY_RELEASED)
                    return;
                PrefSetValue(row.pref, value);
                // The camera takes its two preferences at once.
                if (row.slider == SLIDER_FOV)
                    GmCamSetFov(float(value));
                else if (row.slider == SLIDER_ROTATE)
                    GmCamSetRotationSpeed(float(value) / 100);
                return;
            }
        }
        if (n->notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
            switch (n->childCode) {
                case DROP_CLOCK:
                    PrefSetValue(PREF_VALUE_CLOCK_MODE, value);
                    return;
                case DROP_SCENE:
                    PrefSetValue(PREF_VALUE_PREGAME_SCENE, value);
                    return;
                case DROP_FILTER: {
                    uint32_t level = value;
                    PrefSetChatFilterLevel(level);
                    FrameBroadcastMsg(UI_MSG_CHAT_FILTER_CHANGED, &level, nullptr);
                    return;
                }
                default:
                    return;
            }
        }
        if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
            for (const CheckRow& row : CHECKS) {
                if (row.code == n->childCode)
                    PrefSetFlag(row.flag, (n->notifyId == CTL_BTN_NOTIFY_CHECKED) != row.inverted);
            }
            return;
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        DlgStackRows(m_frameId, {0, 0, size->width, size->height}, LabelWidth(), 3, ROWS, arrsize(ROWS));
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        const float width = msg->width > 0 ? msg->width : 400;
        *msg->result =
            Vec2{width, 16 + DlgStackHeight(m_frameId, width, LabelWidth(), 3, ROWS, arrsize(ROWS))};
    }

private:
    float LabelWidth() const {
        float width = 0;
        for (uint32_t code : {0u, 1u, 2u, 3u, 5u, 31u, 32u, 33u})
            width = std::max(width, FrameMeasureUnbounded(FrameGetChild(m_frameId, code)).x);
        return width + 10;
    }
};

}  // namespace DlgOptGeneralImpl

uint32_t DlgOptGeneralProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DlgOptGeneralImpl;
    return UiCtlInstance<CDlgOptGeneral>(hdr, data, out);
}
