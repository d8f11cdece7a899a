// The advanced graphics page: each quality setting on its own, applied at once in a fixed order.
// Device settings (shader quality, texture reduction, vertical sync, gamma) are written only when
// the player changed them, so a change of, say, shadows never resets the display.
#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Map/Map.h"
#include "Engine/Services/PostProc.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Param/Param.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/Dialog/DlgInt.h"
#include "Game/Ui/Ui.h"

#include <algorithm>
#include <cmath>

namespace DlgOptGrAdvancedImpl {

// These bits record what the player changed since the last Apply(). OnNotify() sets one bit per
// device setting, AutoDetect() sets the four together, and Apply() clears them at its end.
// PENDING_ALL must stay the union of the others: 0x1 + 0x2 + 0x4 + 0x8 is 0xF.
enum : uint32_t {
    PENDING_GAMMA = 0x1,
    PENDING_SHADER = 0x2,
    PENDING_TEXTURE = 0x4,
    PENDING_VSYNC = 0x8,
    PENDING_ALL = 0xF,
};
// Code 0 is the header and 1 to 7 are the row labels, so the controls start at 8. The order
// matters: OnNotify() tests the checks as the range 8 to 15 and the lists as 18 to 23, and a
// list's distance from CBO_TERRAIN is its bit in m_unmatched. A new check or list must keep its
// range unbroken.
enum : uint32_t {
    CHK_FILTERING = 8,
    CHK_HD_UI = 9,
    CHK_POST_PROCESS = 10,
    CHK_BLOOM = 11,
    CHK_SSAO = 12,
    CHK_VSYNC = 13,
    CHK_PLAYER_RESOLUTION = 14,
    CHK_NO_LOD = 15,
    TXT_INTERFACE = 16,
    BTN_AUTO_DETECT = 17,
    CBO_TERRAIN = 18,
    CBO_REFLECT = 19,
    CBO_TEXTURE = 20,
    CBO_SHADOW = 21,
    CBO_SHADER = 22,
    CBO_FPS = 23,
    SLIDER_GAMMA = 24,
};
constexpr uint32_t LABEL_STYLES = 0x20000;
constexpr GrColor LABEL_COLOR = 0xFFFFEAB8;
constexpr uint32_t CHECK_STYLES = 0x10000;
// Slider position for a gamma of 1.0: (1.0 - 0.5) / 3.0 * 1000 is 166.67, which
// DlgOptGrGammaToSlider() floors to 166. It has to follow any change to that formula.
constexpr uint32_t GAMMA_UNSET_SLIDER = 166;
constexpr uint32_t MAP_PREF_REFLECT = 1;
constexpr uint32_t MAP_PREF_TERRAIN = 2;
constexpr uint32_t MAP_PREF_NO_LOD = 3;
constexpr uint32_t PREF_VALUE_GAMMA = 8;
constexpr uint32_t PREF_VALUE_TEX_FILTER = 22;
constexpr uint32_t PREF_FLAG_VSYNC = 65;
constexpr uint32_t PREF_FLAG_PLAYER_RESOLUTION = 82;
constexpr uint32_t PREF_FLAG_NO_LOD = 84;
constexpr uint32_t PREF_FLAG_HD_UI = 97;

constexpr DlgListItem TERRAIN_ITEMS[] = {{1389, 1}, {1390, 2}, {1391, 3}};
constexpr DlgListItem REFLECT_ITEMS[] = {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}};
// The second number of an item is the value that gets stored, not its place in the list. Here the
// values run downwards, so the first entry stores 2 and the last stores 0.
constexpr DlgListItem TEXTURE_ITEMS[] = {{1407, 2}, {1408, 1}, {1409, 0}};
constexpr DlgListItem SHADOW_ITEMS[] = {{1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}, {100274, 4}};
constexpr DlgListItem SHADER_ITEMS[] = {{44169, 1}, {44170, 2}, {44171, 3}};
constexpr DlgListItem FPS_ITEMS[] = {{1360, 0}, {78866, 1}, {78867, 2}, {78868, 3}};

// One labelled drop list. The label and the list are child codes, and count must equal the length
// of the array behind items, since the pointer does not carry it.
struct ListRow {
    uint32_t label;
    TextId text;
    uint32_t list;
    const DlgListItem* items;
    uint32_t count;
};
// Labels 1 to 6 here, and 7 for the gamma slider, are the codes LabelWidth() loops over; a row
// with a label code outside that range would not be measured.
constexpr ListRow LIST_ROWS[] = {
    {1, 1388, CBO_TERRAIN, TERRAIN_ITEMS, 3}, {2, 1383, CBO_REFLECT, REFLECT_ITEMS, 4},
    {3, 1406, CBO_TEXTURE, TEXTURE_ITEMS, 3}, {4, 1400, CBO_SHADOW, SHADOW_ITEMS, 5},
    {5, 44168, CBO_SHADER, SHADER_ITEMS, 3},  {6, 78865, CBO_FPS, FPS_ITEMS, 4},
};
// This is the order of creation; the order on the page comes from CHECK_ROWS. A check added here
// needs an entry there too, or it is created without a place in the layout.
constexpr struct {
    uint32_t code;
    TextId text;
} CHECKS[] = {
    {CHK_FILTERING, 73189},
    {CHK_POST_PROCESS, 1365},
    {CHK_BLOOM, 79608},
    {CHK_SSAO, 79609},
    {CHK_VSYNC, 1369},
    {CHK_HD_UI, 79610},
    {CHK_PLAYER_RESOLUTION, 94122},
    {CHK_NO_LOD, 78869},
};

// The header and the seven rows of labels and controls, then the checks and the button.
constexpr DlgStackRow ROWS[] = {
    {0, DLG_STACK_NONE}, {1, CBO_TERRAIN}, {2, CBO_REFLECT}, {3, CBO_TEXTURE},
    {4, CBO_SHADOW},     {5, CBO_SHADER},  {6, CBO_FPS},     {7, SLIDER_GAMMA},
};
// TXT_INTERFACE is listed although OnCreate() makes it only for the DX9 interface, so this table
// can name a child that does not exist.
constexpr DlgStackRow CHECK_ROWS[] = {
    {CHK_VSYNC, DLG_STACK_NONE},        {CHK_HD_UI, DLG_STACK_NONE},
    {CHK_POST_PROCESS, DLG_STACK_NONE}, {CHK_BLOOM, DLG_STACK_NONE},
    {CHK_SSAO, DLG_STACK_NONE},         {CHK_FILTERING, DLG_STACK_NONE},
    {CHK_NO_LOD, DLG_STACK_NONE},       {CHK_PLAYER_RESOLUTION, DLG_STACK_NONE},
    {BTN_AUTO_DETECT, DLG_STACK_NONE},  {TXT_INTERFACE, DLG_STACK_NONE},
};

// Device metrics go to both the windowed and the full-screen mode.
void SetBothModes(uint32_t metric, uint32_t value) {
    // With both modes written, a later switch between window and full screen keeps the player's
    // value.
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, metric, value);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, metric, value);
}

// The mode is asked for on each call, so the value belongs to the mode in use now, even if it
// changed while the page was open.
uint32_t CurrentMetric(uint32_t metric) {
    return GrDeviceGetModeMetric(nullptr, GrDeviceGetMode(nullptr), metric);
}

// The controls themselves hold the page's state; the class adds just two sets of bits. ReadBack()
// carries settings into the controls, Apply() carries them from the controls to the engine and the
// preferences, and OnNotify() and AutoDetect() decide when Apply() runs and which device settings
// it may touch.
class CDlgOptGrAdvanced : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame id = m_frameId;
        TArray<char16_t> title;
        FrameSetTitle(id, TextEncodeIdToBuffer(&title, 1349));
        FrameSetTextStyle(DlgCreateText(id, 0, 0, 1366), 8);
        for (const ListRow& row : LIST_ROWS) {
            DlgSetTextColor(DlgCreateText(id, row.label, LABEL_STYLES, row.text), LABEL_COLOR);
            DlgCreateDropList(id, row.list, 0, row.items, row.count);
        }
        DlgSetTextColor(DlgCreateText(id, 7, LABEL_STYLES, 1368), LABEL_COLOR);
        // The range 0 to 1000 is the scale that both gamma conversions assume.
        DlgCreateSlider(id, SLIDER_GAMMA, 0, 0, 1000);
        for (const auto& check : CHECKS)
            DlgCreateCheck(id, check.code, CHECK_STYLES, check.text);
        DlgCreateButton(id, BTN_AUTO_DETECT, 0x440000, 1367);
        // Two buffers are needed: the inner text is a parameter of the outer one and must still be
        // there while the outer one is encoded.
        if (GrDeviceGetInterface(nullptr) == GR_INTERFACE_DX9) {
            TArray<char16_t> coded;
            TArray<char16_t> inner;
            const HFrame text =
                DlgCreateCodedText(id, TXT_INTERFACE, 0,
                                   TextEncodeToBuffer(&coded, 1370, TEXT_PARAM_CODED1,
                                                      TextEncodeIdToBuffer(&inner, 1372), TEXT_PARAM_END));
            FrameSetTextStyle(text, 3);
        }
        // Comes last because it finds the controls by child code, so they must exist by now.
        ReadBack();
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        const uint32_t code = n->childCode;
        if (code >= CHK_FILTERING && code <= CHK_NO_LOD &&
            (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)) {
            // Vertical sync is the one check behind a pending bit; the other checks are written
            // again by each Apply().
            if (code == CHK_VSYNC)
                m_pending |= PENDING_VSYNC;
            Apply();
        } else if (code >= CBO_TERRAIN && code <= CBO_FPS && n->notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
            // The player has picked an item, so the list may write its setting again. The bit must
            // go before Apply(), because Selected() refuses a list whose bit is set. For
            // CBO_SHADOW, 21 - 18 is 3, so the mask clears 0x8.
            m_unmatched &= ~(1u << (code - CBO_TERRAIN));
            if (code == CBO_TEXTURE)
                m_pending |= PENDING_TEXTURE;
            if (code == CBO_SHADER)
                m_pending |= PENDING_SHADER;
            Apply();
        } else if (code == SLIDER_GAMMA && n->notifyId == CTL_SLIDER_NOTIFY_CHANGED) {
            m_pending |= PENDING_GAMMA;
            Apply();
        } else if (code == BTN_AUTO_DETECT && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            AutoDetect();
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float labelWidth = LabelWidth();
        // Heights count up from the bottom, so the rows start 3 below the top edge and the checks
        // start where the rows end. With a height of 500 and rows 200 high, the first stack's top
        // is 497 and the second's is 297.
        const float top = size->height - 3;
        const float rows =
            DlgStackRows(m_frameId, {0, 0, size->width, top}, labelWidth, 5, ROWS, arrsize(ROWS));
        DlgStackRows(m_frameId, {0, 0, size->width, top - rows}, labelWidth, 3, CHECK_ROWS,
                     arrsize(CHECK_ROWS));
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        // A width that is not positive is replaced by 400, so the stacks have a width to work out
        // their heights from. The 3 added to the result is the 3 that OnSize() takes off the top;
        // the two must stay equal.
        const float width = msg->width > 0 ? msg->width : 400;
        const float labelWidth = LabelWidth();
        *msg->result =
            Vec2{width, 3 + DlgStackHeight(m_frameId, width, labelWidth, 5, ROWS, arrsize(ROWS)) +
                            DlgStackHeight(m_frameId, width, labelWidth, 3, CHECK_ROWS, arrsize(CHECK_ROWS))};
    }

    // The graphics page asks for a read-back after it changed settings behind this page.
    void ReadBack() {
        const HFrame id = m_frameId;
        // A nonzero frame rate parameter disables the list, which goes on showing the stored
        // preference.
        const bool fpsSwitch = ParamGetValue(PARAM_VALUE_FPS) != 0;
        DlgEnableChild(id, CBO_FPS, !fpsSwitch);
        // The clamp keeps the value among those FPS_ITEMS offers: a stored 7 shows as 3.
        List(CBO_FPS, uint32_t(std::clamp(PrefGetEnum(PREF_ENUM_FPS_LIMIT), 0, 3)));
        List(CBO_SHADER, CurrentMetric(GR_METRIC_SHADER_QUALITY));
        List(CBO_SHADOW, AvPrefsGet(0));
        List(CBO_TERRAIN, MapGetPref(MAP_PREF_TERRAIN));
        List(CBO_REFLECT, MapGetPref(MAP_PREF_REFLECT));
        List(CBO_TEXTURE, CurrentMetric(GR_METRIC_DETAIL));
        DlgSetChecked(id, CHK_FILTERING, CurrentMetric(GR_METRIC_TEXTURE_FILTER) != 0);
        DlgSetChecked(id, CHK_HD_UI, PrefGetFlag(PREF_FLAG_HD_UI));
        // This check shows whether post-processing is running now, not the stored flag. Bloom and
        // SSAO show their flags and can be changed only while it runs.
        const bool active = PostProcIsInitialized();
        DlgSetChecked(id, CHK_POST_PROCESS, active);
        DlgSetChecked(id, CHK_BLOOM, PrefGetFlag(PREF_FLAG_POST_PROC_BLOOM_HD));
        DlgSetChecked(id, CHK_SSAO, PrefGetFlag(PREF_FLAG_POST_PROC_SSAO));
        DlgEnableChild(id, CHK_BLOOM, active);
        DlgEnableChild(id, CHK_SSAO, active);
        DlgSetChecked(id, CHK_PLAYER_RESOLUTION, PrefGetFlag(PREF_FLAG_PLAYER_RESOLUTION));
        // Gamma is read from the full-screen mode whichever mode is in use, unlike the metrics
        // read through CurrentMetric().
        DlgSliderSetValue(FrameGetChild(id, SLIDER_GAMMA),
                          int32_t(DlgOptGrGammaToSlider(
                              GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA))));
        DlgSetChecked(id, CHK_VSYNC, CurrentMetric(GR_METRIC_VSYNC) != 0);
        DlgSetChecked(id, CHK_NO_LOD, PrefGetFlag(PREF_FLAG_NO_LOD));
    }

private:
    // As wide as the widest label and a margin, within reason.
    float LabelWidth() const {
        float width = 0;
        // A widest label of 120 gives a column of 145; one of 290 would give 315 and is held to
        // 300.
        for (uint32_t code = 1; code <= 7; ++code)
            width = std::max(width, FrameMeasureUnbounded(FrameGetChild(m_frameId, code)).x);
        return std::min(width + 25, 300.0f);
    }
    // A drop list always shows an item; one that could not show the stored value (terrain 0 or 4,
    // valid choices the list does not offer) leaves its setting alone until the player picks one.
    void List(uint32_t code, uint32_t value) {
        // The terrain list, code 18, gets 0x1 and the frame rate list, code 23, gets 0x20.
        const uint32_t bit = 1u << (code - CBO_TERRAIN);
        if (DlgDropListSelectData(FrameGetChild(m_frameId, code), value))
            m_unmatched &= ~bit;
        else
            m_unmatched |= bit;
    }
    // The value is filled in only when the result is true. Apply() passes the same variable for
    // one list after another, so each use must stay behind the result of its own call.
    bool Selected(uint32_t code, uint32_t* value) {
        if (m_unmatched & (1u << (code - CBO_TERRAIN)))
            return false;
        const HFrame list = FrameGetChild(m_frameId, code);
        const uint32_t index = DlgDropListSelection(list);
        if (index == CTL_DROPLIST_INDEX_NULL)
            return false;
        *value = CtlDropListGetItemData(list, index);
        return true;
    }
    bool Checked(uint32_t code) { return DlgIsChecked(m_frameId, code); }

    // Works from what the controls show, whichever of them changed. A setting goes to the running
    // engine and to its preference in the same pass, so the two stay in step.
    void Apply() {
        const HFrame id = m_frameId;
        uint32_t value = 0;
        if (Selected(CBO_FPS, &value)) {
            PrefSetEnum(PREF_ENUM_FPS_LIMIT, int32_t(value));
            UiSetFrameRateLimit(0);
        }
        // AutoDetect() sets this bit but leaves the shader list alone, so after it the quality
        // already shown is written again. If the list is unmatched nothing is written, and the bit
        // is still cleared below.
        if ((m_pending & PENDING_SHADER) && Selected(CBO_SHADER, &value)) {
            SetBothModes(GR_METRIC_SHADER_QUALITY, value);
            PrefSetEnum(PREF_ENUM_SHADER_QUALITY, int32_t(value));
        }
        if (Selected(CBO_SHADOW, &value)) {
            // The characters' shadows change now, not at the next start.
            AvPrefsSet(0, value);
            PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, int32_t(value));
        }
        if (Selected(CBO_TERRAIN, &value)) {
            MapSetPref(MAP_PREF_TERRAIN, value);
            PrefSetEnum(PREF_ENUM_TERRAIN_QUALITY, int32_t(value));
        }
        if (Selected(CBO_REFLECT, &value)) {
            MapSetPref(MAP_PREF_REFLECT, value);
            PrefSetEnum(PREF_ENUM_REFLECTIONS, int32_t(value));
        }
        MapSetPref(MAP_PREF_NO_LOD, Checked(CHK_NO_LOD) ? 1 : 0);
        PrefSetFlag(PREF_FLAG_NO_LOD, Checked(CHK_NO_LOD));
        if ((m_pending & PENDING_TEXTURE) && Selected(CBO_TEXTURE, &value)) {
            SetBothModes(GR_METRIC_DETAIL, value);
            PrefSetValue(PREF_VALUE_TEXTURE_LOD, value);
        }
        SetBothModes(GR_METRIC_TEXTURE_FILTER, Checked(CHK_FILTERING) ? 1 : 0);
        PrefSetValue(PREF_VALUE_TEX_FILTER, Checked(CHK_FILTERING) ? 1 : 0);
        ApplyPostProcess();
        // Follows the MapSetPref() calls above, so the terrain is applied with the new values and
        // not the previous ones.
        MapApplyTerrainPrefs();
        if (m_pending & PENDING_VSYNC) {
            SetBothModes(GR_METRIC_VSYNC, Checked(CHK_VSYNC) ? 1 : 0);
            PrefSetFlag(PREF_FLAG_VSYNC, Checked(CHK_VSYNC));
        }
        if (m_pending & PENDING_GAMMA) {
            const uint32_t gamma =
                DlgOptGrGammaFromSlider(uint32_t(DlgSliderGetValue(FrameGetChild(id, SLIDER_GAMMA))));
            SetBothModes(GR_METRIC_GAMMA, gamma);
            PrefSetValue(PREF_VALUE_GAMMA, gamma);
        }
        PrefSetFlag(PREF_FLAG_HD_UI, Checked(CHK_HD_UI));
        PrefSetFlag(PREF_FLAG_PLAYER_RESOLUTION, Checked(CHK_PLAYER_RESOLUTION));
        // Cleared before the notification, so a handler that leads back into this page finds no
        // old bits to apply a second time.
        m_pending = 0;
        FrameNotify(id, DLG_OPT_GR_ADVANCED_NOTIFY_APPLIED, nullptr, nullptr);
    }
    void ApplyPostProcess() {
        const bool on = Checked(CHK_POST_PROCESS);
        // Taken before the flags below are stored, to tell whether they change the mask. If they
        // do, post-processing is shut down and started again with the new mask; if not, it keeps
        // running undisturbed.
        const uint32_t before = PrefGetPostProcessMask();
        DlgEnableChild(m_frameId, CHK_BLOOM, on);
        DlgEnableChild(m_frameId, CHK_SSAO, on);
        // With the main check off, the bloom and SSAO flags are not written, so the player's
        // choices are still there when it is turned on again.
        if (on) {
            PrefSetFlag(PREF_FLAG_POST_PROC_BLOOM_HD, Checked(CHK_BLOOM));
            PrefSetFlag(PREF_FLAG_POST_PROC_SSAO, Checked(CHK_SSAO));
            const uint32_t mask = PrefGetPostProcessMask();
            if (mask != before)
                PostProcShutdown();
            if (!PostProcIsInitialized())
                PostProcInit(mask);
        } else if (PostProcIsInitialized()) {
            PostProcShutdown();
        }
        PrefSetFlag(PREF_FLAG_POST_PROCESS, on);
    }
    // Puts the defaults into the controls and lets Apply() write them as if the player had chosen
    // them. The shader and frame rate lists keep their selection. A default that its list does not
    // offer is marked by List(), and Apply() then leaves that setting as it was.
    void AutoDetect() {
        const HFrame id = m_frameId;
        PrefGraphicsDefaults d;
        PrefGetGraphicsDefaults(true, &d);
        List(CBO_SHADOW, uint32_t(d.shadow));
        List(CBO_TERRAIN, uint32_t(d.terrain));
        List(CBO_REFLECT, uint32_t(d.reflections));
        List(CBO_TEXTURE, d.textureLod);
        DlgSetChecked(id, CHK_FILTERING, d.forcedFiltering != 0);
        DlgSetChecked(id, CHK_POST_PROCESS, d.postProcess);
        DlgSetChecked(id, CHK_BLOOM, d.bloomAndOcclusion);
        DlgSetChecked(id, CHK_SSAO, d.bloomAndOcclusion);
        DlgSetChecked(id, CHK_VSYNC, true);
        DlgSetChecked(id, CHK_HD_UI, true);
        DlgSetChecked(id, CHK_PLAYER_RESOLUTION, false);
        DlgSetChecked(id, CHK_NO_LOD, false);
        DlgSliderSetValue(FrameGetChild(id, SLIDER_GAMMA), GAMMA_UNSET_SLIDER);
        // Without these bits Apply() would pass over the texture, vertical sync and gamma values
        // just set.
        m_pending = PENDING_ALL;
        Apply();
    }

    uint32_t m_pending = 0;
    uint32_t m_unmatched = 0;  // by list, from the terrain list's bit 0
};

}  // namespace DlgOptGrAdvancedImpl

// Maps the slider to a gamma from 0.5 to 3.5 in 16.16 fixed point: 0 gives 32768, 500 gives 2.0 or
// 131072, and 1000 gives 229376.
uint32_t DlgOptGrGammaFromSlider(uint32_t slider) {
    const double gamma = 0.5 + 3.0 * double(slider) / 1000.0;
    return uint32_t(std::floor(gamma * 65536.0));
}

uint32_t DlgOptGrGammaToSlider(uint32_t fixedGamma) {
    // Zero stands for a gamma that was not set and is read as 1.0, which puts the slider at 166.
    const double gamma = fixedGamma ? double(fixedGamma) / 65536.0 : 1.0;
    const double slider = std::floor((gamma - 0.5) / 3.0 * 1000.0);
    // The clamp has to come before the conversion: a gamma below 0.5 gives a negative position,
    // which an unsigned integer cannot hold.
    return uint32_t(std::clamp(slider, 0.0, 1000.0));
}

uint32_t DlgOptGrAdvancedProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DlgOptGrAdvancedImpl;
    // Answered here and not passed on to the control. The page must have been created before this
    // message is sent, as its instance is used at once.
    if (hdr.msgId == DLG_OPT_GR_ADVANCED_MSG_REFRESH) {
        UiCtlInstanceGet<CDlgOptGrAdvanced>(hdr)->ReadBack();
        return 0;
    }
    return UiCtlInstance<CDlgOptGrAdvanced>(hdr, data, out);
}
