// The graphics page of the options dialog: the display mode (a windowed kind or a full-screen size
// and refresh rate), anti-aliasing, interface size, DPI scaling and one overall quality level, with
// the advanced page inside it. A full-screen change must be kept within 15 seconds or it is undone;
// what the device refuses is undone at once.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Dialog/Dlg.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Map.h"
#include "Engine/Services/PostProc.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Alert/Alert.h"
#include "Game/Const/Const.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/Dialog/DlgInt.h"

#include <algorithm>
#include <cmath>

namespace DlgOptGrImpl {

// All children share one code space. Codes 1 to 7 are the captions and texts that OnCreate makes
// with plain numbers, so a new child must avoid those too.
enum : uint32_t {
    CHILD_ADVANCED = 0,
    CHILD_COUNTDOWN = 8,
    CHILD_REFUSAL = 9,
    CHILD_HEADER = 10,
    DROP_RESOLUTION = 11,
    DROP_REFRESH = 12,
    DROP_MULTISAMPLE = 13,
    SLIDER_QUALITY = 14,
    DROP_SCALE = 15,
    CHK_DPI = 16,
};
// The bits can occur together: a full-screen change that the device refuses returns 0x3, and
// AfterChange tests the refusal first.
enum : uint32_t {
    APPLY_REFUSED = 0x1,
    APPLY_FULLSCREEN_CHANGED = 0x2,
};
// Also the id of the first countdown timer, because the countdown keeps the seconds left in the
// timer id.
constexpr uint32_t COUNTDOWN_SECONDS = 15;
// Must stay paired with the buttons requested when the countdown box is created and with the texts
// sent to it there: button 6 keeps the change, button 4 undoes it.
constexpr uint32_t NOTIFY_KEEP = DLG_MSG_NOTIFY_BTN_6;
constexpr uint32_t NOTIFY_REVERT = DLG_MSG_NOTIFY_BTN_4;
constexpr uint32_t ALERT_TEXT_REFUSED = 60;
constexpr uint32_t PREF_VALUE_REFRESH = 13;
constexpr uint32_t PREF_VALUE_BORDERLESS = 37;
constexpr uint32_t PREF_FLAG_DPI = 94;
constexpr uint32_t PREF_ENUM_MULTISAMPLE = 1;
constexpr uint32_t MAP_PREF_REFLECT = 1;
constexpr uint32_t MAP_PREF_TERRAIN = 2;
// Children below this code are the ones whose size can change after a decode.
constexpr uint32_t RELAYOUT_BELOW = 8;
constexpr uint32_t RELAYOUT_TIMER = 1;
// The record kind of the system change broadcast that can change the device's capabilities.
constexpr uint32_t CHANGE_RECORD_DEVICE = 3;

// One row of the resolution list. The kind counts only for windowed rows, the size only for
// full-screen ones. The refresh rates are the slice of m_rates that starts at firstRate and holds
// rateCount entries.
struct Resolution {
    uint32_t mode;
    uint32_t kind;
    uint32_t width;
    uint32_t height;
    uint32_t firstRate;
    uint32_t rateCount;
};

// The anti-aliasing rows: value, capability bits, text, device level.
struct AaRow {
    // The list row's data, not the device level. 0 is none, 1 is the FXAA post-process, and 2 to 5
    // are device levels 1 to 4.
    uint32_t value;
    // All of these bits must be present in the device's capabilities for the row to be listed; 0
    // asks for nothing.
    uint32_t caps;
    TextId text;
};
constexpr AaRow AA_ROWS[] = {
    {0, 0, 1360},     {1, 0x40000, 79607}, {2, 0x400, 1361},
    {3, 0x800, 1362}, {4, 0x1000, 1363},   {5, 0x2000, 100268},
};
// A Steam Deck gets only the first four rows, so the order matters: a size it must not offer
// belongs at the end.
constexpr DlgListItem SCALE_ITEMS[] = {
    {1397, uint32_t(-1)}, {1396, 0}, {1398, 1}, {1399, 2}, {79617, 3}, {79618, 4},
};
// OnMeasure and OnSize both work from this table, and must also pass the same column share and
// gap, or the measured height no longer fits the layout.
constexpr DlgStackRow ROWS[] = {
    {CHILD_HEADER, DLG_STACK_NONE},
    {1, DROP_RESOLUTION},
    {2, DROP_REFRESH},
    {3, DROP_MULTISAMPLE},
    {7, DROP_SCALE},
    {CHK_DPI, DLG_STACK_NONE},
    {4, DLG_STACK_NONE},
    {5, 6},
    {SLIDER_QUALITY, DLG_STACK_NONE},
    {CHILD_ADVANCED, DLG_STACK_NONE},
};

uint32_t CurrentMetric(uint32_t metric) {
    return GrDeviceGetModeMetric(nullptr, GrDeviceGetMode(nullptr), metric);
}

// Each mode stores its own metrics, so writing both keeps the setting when the player later
// switches between windowed and full screen.
void SetBothModes(uint32_t metric, uint32_t value) {
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, metric, value);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, metric, value);
}

// The quality table, one row per level.
struct QualityRow {
    uint32_t terrain, reflection, shader, filtering, shadow, textureReduction;
    bool postProcess;
    bool playerResolution;
};
// Indexed by the slider position, 0 to 3. DlgOptGrQualityFromSettings must map each row back to
// its own index, so a change to the terrain, reflection, shadow or post-process column has to be
// checked against it.
constexpr QualityRow QUALITY[] = {
    {1, 0, 1, 0, 1, 1, false, false},
    {2, 1, 2, 0, 2, 0, false, false},
    {3, 2, 3, 0, 3, 0, true, false},
    {3, 3, 3, 1, 4, 0, true, true},
};

// The lists are the working copy of the settings: Apply carries their selected rows to the device,
// SelectCurrent carries the device's state back to them, and Remember and Revert keep the rows to
// fall back on.
class CDlgOptGr : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame id = m_frameId;
        m_rates = NEW(TArray<uint32_t>);
        m_resolutions = NEW(TArray<Resolution>);
        FrameSetTextStyle(DlgCreateText(id, CHILD_HEADER, 0, 1349), 8);
        DlgCreateText(id, 1, 0x20000, 1350);
        DlgCreateDropList(id, DROP_RESOLUTION, 0, nullptr, 0);
        DlgCreateText(id, 2, 0x20000, 1353);
        DlgCreateDropList(id, DROP_REFRESH, 0, nullptr, 0);
        DlgCreateText(id, 3, 0x20000, 1364);
        DlgCreateDropList(id, DROP_MULTISAMPLE, 0, nullptr, 0);
        DlgCreateText(id, 7, 0x20000, 1395);
        const bool deck = GcPlatformIsSteamDeck();
        DlgCreateDropList(id, DROP_SCALE, 0, SCALE_ITEMS, deck ? 4 : 6);
        DlgCreateCheck(id, CHK_DPI, 0x10000, 79619);
        DlgCreateText(id, 4, 0, 1357);
        DlgCreateText(id, 5, 0x8000, 1358);
        DlgCreateText(id, 6, 0x8000, 1359);
        DlgCreateSlider(id, SLIDER_QUALITY, 0, 0, 3);
        FrameCreate(id, 0, CHILD_ADVANCED, DlgOptGrAdvancedProc, nullptr, nullptr);
        FrameRegisterMsg(id, FRAME_MSG_SCREEN_SIZE);
        FrameRegisterMsg(id, FRAME_MSG_IME_STATE_CHANGED);
        FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
        // The order counts: SelectCurrent searches the entries built here, and Remember stores the
        // rows that SelectCurrent has picked.
        BuildResolutions();
        SelectCurrent();
        Remember();
        UpdateScaleList();
        DlgSetChecked(id, CHK_DPI, PrefGetFlag(PREF_FLAG_DPI));
    }
    void OnDestroy() override {
        DEL(m_rates);
        DEL(m_resolutions);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        // The payload is an integer carried in the pointer: a row index for the lists, a level for
        // the slider.
        const auto value = reinterpret_cast<intptr_t>(n->data);
        if (n->notifyId == FRAME_NOTIFY_LAYOUT) {
            // Several children can report a new size in a row. The flag folds them into one
            // relayout, done from a zero-delay timer instead of inside the notification.
            if (n->childCode < RELAYOUT_BELOW && !m_relayoutPending) {
                m_relayoutPending = true;
                FrameSetTimer(m_frameId, RELAYOUT_TIMER, 0);
            }
            return;
        }
        switch (n->childCode) {
            case CHILD_ADVANCED:
                // The advanced page changes settings this page also shows, so the lists and the
                // quality slider are read again from the device.
                if (n->notifyId == DLG_OPT_GR_ADVANCED_NOTIFY_APPLIED)
                    SelectCurrent();
                break;
            case CHILD_COUNTDOWN:
                // Keeping makes the selected rows the new fallback. Reverting puts the remembered
                // rows back and applies them.
                if (n->notifyId == NOTIFY_KEEP)
                    Remember();
                else if (n->notifyId == NOTIFY_REVERT)
                    Revert();
                break;
            case DROP_RESOLUTION:
                if (n->notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
                    // Must come before Apply, which reads the refresh list. That list has to hold
                    // the new resolution's rates by then, and its selection returns to the first
                    // row.
                    FillRates(uint32_t(value));
                    AfterChange(Apply());
                }
                break;
            case DROP_REFRESH:
                if (n->notifyId == CTL_DROPLIST_NOTIFY_CHANGED)
                    AfterChange(Apply());
                break;
            case DROP_MULTISAMPLE:
                if (n->notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
                    // Apply ignores the anti-aliasing list while this flag is set, so it is
                    // cleared first now that the player has picked a row.
                    m_aaUnmatched = false;
                    const uint32_t result = Apply();
                    if (!(result & APPLY_REFUSED))
                        SendAdvancedRefresh();
                    AfterChange(result);
                }
                break;
            case SLIDER_QUALITY:
                if (n->notifyId == CTL_SLIDER_NOTIFY_CHANGED)
                    SetQuality(uint32_t(value));
                break;
            case DROP_SCALE:
                if (n->notifyId == CTL_DROPLIST_NOTIFY_CHANGED)
                    SetUiScale(uint32_t(value));
                break;
            case CHK_DPI:
                if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
                    const bool on = n->notifyId == CTL_BTN_NOTIFY_CHECKED;
                    FrameSetDpiScaling(on, 0);
                    PrefSetFlag(PREF_FLAG_DPI, on);
                }
                break;
            default:
                break;
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        SelectCurrent();
        // While the countdown runs, the device already has the unconfirmed mode. Remembering now
        // would overwrite the rows that Revert needs, and a full-screen change can itself bring a
        // new size here.
        if (!FrameGetChild(m_frameId, CHILD_COUNTDOWN))
            Remember();
        DlgStackRows(m_frameId, {0, 0, size->width, size->height}, size->width / 3, 4, ROWS, arrsize(ROWS));
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        // With no width given, 400 is assumed, which makes the caption column about 133 wide.
        const float width = msg->width > 0 ? msg->width : 400;
        *msg->result = Vec2{width, DlgStackHeight(m_frameId, width, width / 3, 4, ROWS, arrsize(ROWS))};
    }
    // The screen size decides whether the interface size can be chosen.
    void OnScreenSize() { UpdateScaleList(); }
    // The capabilities decide which anti-aliasing rows are offered, so a device change rebuilds
    // that list. A null record is ignored.
    void OnSystemChange(const uint32_t* record) {
        if (record && record[0] == CHANGE_RECORD_DEVICE)
            FillMultisample();
    }
    void OnTimer(void* data) override {
        if (static_cast<const FrameTimerMsg*>(data)->timerId != RELAYOUT_TIMER)
            return;
        FrameRelayout(m_frameId);
        FrameInvalidate(m_frameId);
        // Cleared only after the relayout, so layout notifications raised while it runs do not arm
        // the timer again.
        m_relayoutPending = false;
    }

private:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void SendAdvancedRefresh() {
        if (const HFrame advanced = Child(CHILD_ADVANCED))
            FrameSendMsg(advanced, DLG_OPT_GR_ADVANCED_MSG_REFRESH, nullptr, nullptr);
    }

    // ---- Resolutions ----
    void BuildResolutions() {
        constexpr TextId WINDOWED_TEXTS[] = {1351, 78864, 100267};
        const HFrame list = Child(DROP_RESOLUTION);
        // The three windowed kinds take indices 0 to 2. Each gets a single rate of 0, so FillRates
        // finds at least one rate for them as well.
        for (uint32_t kind = 0; kind < 3; ++kind) {
            const uint32_t first = m_rates->Add(0);
            m_resolutions->Add({GR_MODE_WINDOWED, kind, 0, 0, first, 1});
            TArray<char16_t> coded;
            DlgDropListAdd(list, TextEncodeIdToBuffer(&coded, WINDOWED_TEXTS[kind]), first ? kind : kind);
        }
        struct Group {
            uint32_t width, height;
            TArray<uint32_t> rates;
        };
        TArray<Group*> groups;
        const uint32_t interfaceId = GrDeviceGetInterface(nullptr);
        uint32_t w = 0, h = 0, bits = 0, rate = 0;
        // The device reports one entry per combination of size, colour depth and rate. The loop
        // gathers them by size and ends when the enumeration returns false.
        for (uint32_t index = 0; GrDeviceEnumModes(interfaceId, 0, index, &w, &h, &bits, &rate); ++index) {
            // Modes with less than 24 bits of colour or smaller than 800 x 600 are not offered.
            if (bits <= 23 || w < 800 || h < 600)
                continue;
            Group* group = nullptr;
            for (Group* g : groups) {
                if (g->width == w && g->height == h)
                    group = g;
            }
            if (!group) {
                group = NEW(Group);
                group->width = w;
                group->height = h;
                // Rate 0 is the row without a number (text 1355). Being the smallest value, it
                // stays first after the sort, so row 0 of the refresh list is that choice for each
                // resolution.
                group->rates.Add(0);
                groups.Add(group);
            }
            // The same size and rate can come back with another colour depth, so repeats are
            // dropped: 60, 144, 60 gives 0, 60, 144.
            if (!std::count(group->rates.Ptr(), group->rates.Ptr() + group->rates.Count(), rate))
                group->rates.Add(rate);
        }
        std::sort(groups.Ptr(), groups.Ptr() + groups.Count(), [](const Group* a, const Group* b) {
            return a->width != b->width ? a->width < b->width : a->height < b->height;
        });
        for (Group* g : groups) {
            std::sort(g->rates.Ptr(), g->rates.Ptr() + g->rates.Count());
            // Taken before the rates are appended, so that it marks the start of this group's
            // slice. The first full-screen group starts at 3, after the three windowed entries; if
            // it holds 0, 60 and 144, the next one starts at 6.
            const uint32_t first = m_rates->Count();
            for (uint32_t r : g->rates)
                m_rates->Add(r);
            const uint32_t index =
                m_resolutions->Add({GR_MODE_FULLSCREEN, 0, g->width, g->height, first, g->rates.Count()});
            char16_t size[32];
            StrPrintf(size, arrsize(size), u"%u x %u", g->width, g->height);
            TArray<char16_t> coded;
            DlgDropListAdd(list, TextEncodeToBuffer(&coded, 1352, TEXT_PARAM_LITERAL1, size, TEXT_PARAM_END),
                           index);
            // The array holds bare pointers, so each group is freed here, after its last use, and
            // Destroy then releases only the array's storage.
            DEL(g);
        }
        groups.Destroy();
    }
    // Rebuilds the refresh list for one resolution and selects its first row. A caller that wants
    // another rate must select it afterwards, as SelectCurrent and Revert do.
    void FillRates(uint32_t resIndex) {
        const Resolution& res = (*m_resolutions)[resIndex];
        if (!res.rateCount)
            AssertFailed("res.refreshCount", __FILE__, __LINE__);
        const HFrame list = Child(DROP_REFRESH);
        FrameSendMsg(list, 88, nullptr, nullptr);
        for (uint32_t i = 0; i < res.rateCount; ++i) {
            // The rate is also the row's data, which lets SelectCurrent find a row by the device's
            // rate and Apply read the rate straight from the selected row.
            const uint32_t rate = (*m_rates)[res.firstRate + i];
            TArray<char16_t> coded;
            DlgDropListAdd(list,
                           rate ? TextEncodeToBuffer(&coded, 1354, TEXT_PARAM_NUM1, rate, TEXT_PARAM_END)
                                : TextEncodeIdToBuffer(&coded, 1355),
                           rate);
        }
        DlgDropListSelect(list, 0);
        // A windowed entry has only rate 0, so there is nothing to choose.
        FrameEnable(list, res.mode == GR_MODE_FULLSCREEN);
    }
    // Brings the page in line with the device without changing the device. It does not touch the
    // remembered rows; callers that want them updated call Remember afterwards.
    void SelectCurrent() {
        const uint32_t mode = GrDeviceGetMode(nullptr);
        const uint32_t kind = GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS);
        const uint32_t width = GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH);
        const uint32_t height = GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT);
        // If no entry matches the device's state, the first row is shown.
        uint32_t found = 0;
        for (uint32_t i = 0; i < m_resolutions->Count(); ++i) {
            const Resolution& r = (*m_resolutions)[i];
            if (r.mode != mode)
                continue;
            // In windowed mode only the kind tells the entries apart; in full screen it is the
            // size.
            if (mode == GR_MODE_WINDOWED ? r.kind == kind : (r.width == width && r.height == height)) {
                found = i;
                break;
            }
        }
        DlgDropListSelect(Child(DROP_RESOLUTION), found);
        // The rates must be filled in before one can be selected. A device rate that is not in the
        // list falls back to row 0.
        FillRates(found);
        if (!DlgDropListSelectData(Child(DROP_REFRESH), CurrentMetric(GR_METRIC_REFRESH_RATE)))
            DlgDropListSelect(Child(DROP_REFRESH), 0);
        FillMultisample();
        ShowQuality();
    }

    // ---- Anti-aliasing ----
    void FillMultisample() {
        const HFrame list = Child(DROP_MULTISAMPLE);
        FrameSendMsg(list, 88, nullptr, nullptr);
        const uint32_t caps = CurrentMetric(GR_METRIC_CAPS);
        const bool fullscreenLimited = GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN &&
                                       GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, 2) != 0;
        for (const AaRow& row : AA_ROWS) {
            // Each required bit must be there, not just one of them. The row for none requires 0
            // and passes on any device.
            if ((caps & row.caps) != row.caps)
                continue;
            // Values from 2 up are device levels. Apply reads the same metric and, when it is not
            // zero, leaves the full-screen level alone.
            if (row.value >= 2 && fullscreenLimited)
                continue;
            // Value 1 is done by post-processing, so it is offered only while that preference is
            // on.
            if (row.value == 1 && !PrefGetFlag(PREF_FLAG_POST_PROCESS))
                continue;
            TArray<char16_t> coded;
            DlgDropListAdd(list, TextEncodeIdToBuffer(&coded, row.text), row.value);
        }
        const uint32_t level = CurrentMetric(GR_METRIC_MULTISAMPLE);
        // The reverse of the mapping in Apply: device level 3 becomes value 4. With the level
        // outside 1 to 4, bit 0x20 of the post-process mask decides between 1 and 0.
        const uint32_t value = level >= 1 && level <= 4            ? level + 1
                               : (PrefGetPostProcessMask() & 0x20) ? 1
                                                                   : 0;
        // A level the list lacks (a setting the device does not offer) shows the first row but is
        // left alone until the player picks a row.
        m_aaUnmatched = !DlgDropListSelectData(list, value);
    }

    // ---- Applying ----
    uint32_t Apply() {
        uint32_t result = 0;
        const uint32_t resIndex = DlgDropListSelection(Child(DROP_RESOLUTION));
        if (resIndex == CTL_DROPLIST_INDEX_NULL)
            AssertFailed("resIndex != CTL_DROPLIST_INDEX_NULL", __FILE__, __LINE__);
        // The list holds the entries in their own order.
        const Resolution res = (*m_resolutions)[resIndex];
        // Everything is read before anything is set: reading a metric applies the pending ones, and
        // the device's answer must come from the validation below.
        const uint32_t mode = GrDeviceGetMode(nullptr);
        const uint32_t kind = GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS);
        const uint32_t width = GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH);
        const uint32_t height = GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT);
        const uint32_t refresh = GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE);
        // The level is read for the mode active before any switch; the anti-aliasing step below
        // compares with it.
        const uint32_t multisample = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_MULTISAMPLE);
        const bool fullscreenOwnAa = GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, 2) != 0;
        uint32_t rate = 0;
        if (res.mode == GR_MODE_FULLSCREEN) {
            const uint32_t refreshIndex = DlgDropListSelection(Child(DROP_REFRESH));
            if (refreshIndex == CTL_DROPLIST_INDEX_NULL)
                AssertFailed("refreshIndex != CTL_DROPLIST_INDEX_NULL", __FILE__, __LINE__);
            rate = CtlDropListGetItemData(Child(DROP_REFRESH), refreshIndex);
        }
        if (res.mode == GR_MODE_WINDOWED) {
            // A change between windowed kinds sets no result bit, so it takes effect without a
            // countdown.
            if (res.kind != kind) {
                GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, res.kind);
                PrefSetValue(PREF_VALUE_BORDERLESS, res.kind);
            }
        } else {
            if (width != res.width || height != res.height) {
                GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, res.width);
                GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, res.height);
                // Width and height are written together even if only one differs, and the change
                // then has to be confirmed by the player.
                result |= APPLY_FULLSCREEN_CHANGED;
            }
            if (rate != refresh) {
                GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, rate);
                PrefSetValue(PREF_VALUE_REFRESH, rate);
                result |= APPLY_FULLSCREEN_CHANGED;
            }
        }
        // The switch comes after the target mode's own metrics are set. Going to full screen needs
        // confirmation even when its size and rate stay the same; going to a window does not.
        if (mode != res.mode) {
            GrDeviceSetMode(nullptr, res.mode);
            if (res.mode == GR_MODE_WINDOWED)
                PrefSetFlag(PREF_FLAG_WINDOWED, true);
            else
                result |= APPLY_FULLSCREEN_CHANGED;
        }
        uint32_t aaValue = 0;
        // While unknown, both the level and the FXAA preference stay as they are, so changing the
        // resolution does not wipe out a setting the list could not show.
        const bool aaKnown = !m_aaUnmatched && AaSelected(&aaValue);
        if (aaKnown) {
            // Value 5 becomes level 4. Values 0 and 1 both give level 0, since FXAA uses no
            // multisampling.
            const uint32_t level = aaValue >= 2 ? aaValue - 1 : 0;
            if (level != multisample) {
                GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE, level);
                if (!fullscreenOwnAa)
                    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, level);
                PrefSetEnum(PREF_ENUM_MULTISAMPLE, int32_t(level));
            }
        }
        // Returning here leaves the FXAA preference and the running post-processing untouched.
        if (!GrDeviceValidate(nullptr))
            return result | APPLY_REFUSED;
        if (aaKnown) {
            // The mask is compared before and after the flag is written, so running
            // post-processing is restarted only when the change affects it. If it is not running,
            // only the preference changes.
            const uint32_t before = PrefGetPostProcessMask();
            PrefSetFlag(PREF_FLAG_POST_PROC_FXAA, aaValue == 1);
            const uint32_t mask = PrefGetPostProcessMask();
            if (mask != before && PostProcIsInitialized()) {
                PostProcShutdown();
                PostProcInit(mask);
            }
        }
        return result;
    }
    // Returns false and leaves the value untouched when no row is selected.
    bool AaSelected(uint32_t* value) {
        const HFrame list = Child(DROP_MULTISAMPLE);
        const uint32_t index = DlgDropListSelection(list);
        if (index == CTL_DROPLIST_INDEX_NULL)
            return false;
        *value = CtlDropListGetItemData(list, index);
        return true;
    }
    // Settles the result of Apply in one of three ways: go back after a refusal, start the
    // countdown after a full-screen change, or accept the rows at once.
    void AfterChange(uint32_t result) {
        if (result & APPLY_REFUSED) {
            // Revert runs Apply again with the remembered rows. If the device refuses those too,
            // no working setting is left to return to, so the game shows an alert and quits.
            if (Revert() & APPLY_REFUSED) {
                const ConstTextEmb* text = ConstTxtEmbGetRow(ALERT_TEXT_REFUSED);
                AlertShow(text->text[0], 0);
                EvtQuit();
                return;
            }
            TArray<char16_t> coded;
            TArray<char16_t> button;
            const HFrame box =
                FrameCreate(m_frameId, 0x88020, CHILD_REFUSAL, UiCtlDlgMsgProc, nullptr, nullptr);
            FrameSendMsg(box, 88, const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, 1356)), nullptr);
            FrameSendMsg(box, 89, const_cast<char16_t*>(TextEncodeIdToBuffer(&button, 23)), nullptr);
        } else if (result & APPLY_FULLSCREEN_CHANGED) {
            // A further full-screen change replaces the running countdown instead of adding a
            // second one. Remember is not called on this path, so the fallback rows are not
            // overwritten by the unconfirmed ones.
            if (const HFrame old = Child(CHILD_COUNTDOWN))
                FrameDestroy(old);
            TArray<char16_t> coded;
            TextEncodeIdToBuffer(&coded, 1373);
            // The text is passed as the creation parameter; the box makes its own copy because
            // this buffer ends with the block.
            const HFrame box = FrameCreate(m_frameId, 0x20 | DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_BTN_6,
                                           CHILD_COUNTDOWN, DlgOptGrCountdownProc, coded.Ptr(), nullptr);
            TArray<char16_t> revert;
            TArray<char16_t> keep;
            FrameSendMsg(box, 92, const_cast<char16_t*>(TextEncodeIdToBuffer(&revert, 30)), nullptr);
            FrameSendMsg(box, 94, const_cast<char16_t*>(TextEncodeIdToBuffer(&keep, 1374)), nullptr);
            DlgOptGrCountdownStart(box, COUNTDOWN_SECONDS);
        } else {
            Remember();
        }
    }
    // The selections to go back to, kept in the lists' own user values.
    void Remember() {
        for (uint32_t code : {uint32_t(DROP_RESOLUTION), uint32_t(DROP_REFRESH), uint32_t(DROP_MULTISAMPLE)})
            FrameSetUserData(Child(code), DlgDropListSelection(Child(code)));
    }
    // Selects the remembered rows and applies them, returning the result of Apply so that the
    // caller can see whether these were refused as well.
    uint32_t Revert() {
        const uint32_t refresh = FrameGetUserData(Child(DROP_REFRESH));
        const uint32_t aa = FrameGetUserData(Child(DROP_MULTISAMPLE));
        const uint32_t res = FrameGetUserData(Child(DROP_RESOLUTION));
        DlgDropListSelect(Child(DROP_RESOLUTION), res);
        // The remembered refresh index belongs to this resolution's rates, so they have to be back
        // in the list before it is selected.
        FillRates(res);
        if (refresh < CtlDropListGetCount(Child(DROP_REFRESH)))
            DlgDropListSelect(Child(DROP_REFRESH), refresh);
        // The list may have been refilled with fewer rows since, in which case its present
        // selection is kept.
        if (aa < CtlDropListGetCount(Child(DROP_MULTISAMPLE)))
            DlgDropListSelect(Child(DROP_MULTISAMPLE), aa);
        return Apply();
    }

    // ---- Quality level ----
    void SetQuality(uint32_t level) {
        if (level >= arrsize(QUALITY))
            AssertFailed("No valid case for switch variable 'quality'", __FILE__, __LINE__);
        const QualityRow& q = QUALITY[level];
        MapSetPref(MAP_PREF_TERRAIN, q.terrain);
        PrefSetEnum(PREF_ENUM_TERRAIN_QUALITY, int32_t(q.terrain));
        MapSetPref(MAP_PREF_REFLECT, q.reflection);
        PrefSetEnum(PREF_ENUM_REFLECTIONS, int32_t(q.reflection));
        SetBothModes(GR_METRIC_SHADER_QUALITY, q.shader);
        PrefSetEnum(PREF_ENUM_SHADER_QUALITY, int32_t(q.shader));
        SetBothModes(GR_METRIC_TEXTURE_FILTER, q.filtering);
        PrefSetValue(22, q.filtering);
        AvPrefsSet(0, q.shadow);
        PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, int32_t(q.shadow));
        SetBothModes(GR_METRIC_DETAIL, q.textureReduction);
        PrefSetValue(PREF_VALUE_TEXTURE_LOD, q.textureReduction);
        // Post-processing that already runs is left running, and levels without it shut it down.
        if (q.postProcess) {
            if (!PostProcIsInitialized())
                PostProcInit(PrefGetPostProcessMask());
        } else {
            PostProcShutdown();
        }
        PrefSetFlag(PREF_FLAG_POST_PROCESS, q.postProcess);
        PrefSetFlag(82, q.playerResolution);
        // Called once, after both map settings are in place.
        MapApplyTerrainPrefs();
        SendAdvancedRefresh();
    }
    // Mostly reads the live state, so the slider also follows changes made on the advanced page.
    // Only the shadow quality comes from the preferences.
    void ShowQuality() {
        DlgSliderSetValue(Child(SLIDER_QUALITY), int32_t(DlgOptGrQualityFromSettings(
                                                     MapGetPref(MAP_PREF_TERRAIN), PostProcIsInitialized(),
                                                     MapGetPref(MAP_PREF_REFLECT),
                                                     uint32_t(PrefGetEnum(PREF_ENUM_SHADOW_QUALITY)))));
    }

    // ---- Interface size ----
    void UpdateScaleList() {
        const HFrame list = Child(DROP_SCALE);
        DlgDropListSelectData(list, uint32_t(FrameReapplyUiSize()));
        const Vec2 screen = FrameGetScreenRect();
        // Both sides must be strictly larger: 1280 x 600 still leaves the list disabled. It is
        // also disabled while the size is chosen automatically.
        FrameEnable(list, screen.x > 800 && screen.y > 600 && !FrameIsUiSizeAuto());
    }
    // Takes the row index and reads the size from the row's data. The stored uint32_t(-1) turns
    // back into -1 in the cast.
    void SetUiScale(uint32_t index) {
        const auto value = int32_t(CtlDropListGetItemData(Child(DROP_SCALE), index));
        FrameSetUiSize(value);
        // The Steam Deck keeps its size in a preference of its own, so a choice made there does
        // not change the one used elsewhere.
        if (GcPlatformIsSteamDeck())
            PrefSetValue(PREF_VALUE_MOBILE_UI_SCALE, uint32_t(value));
        else
            PrefSetEnum(PREF_ENUM_UI_SCALE, value);
    }

    // The rates of all resolutions one after another, cut into slices by firstRate and rateCount.
    TArray<uint32_t>* m_rates = nullptr;
    TArray<Resolution>* m_resolutions = nullptr;
    // True while the device's level has no row in the list; until the player picks one, Apply
    // leaves anti-aliasing alone.
    bool m_aaUnmatched = false;
    bool m_relayoutPending = false;
};

// ---- Countdown ----

// A message box that counts down; its timer's id is the number of seconds left.
class CDlgOptGrCountdown : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* coded = static_cast<const char16_t*>(createParam);
        m_text = StrDup(coded ? coded : u"");
    }
    void OnDestroy() override { MemFree(m_text); }
    // Each tick works out the seconds left, updates the text and sets the next timer with that
    // number as its id, so the count needs no field.
    void OnTimer(void* data) override {
        const auto* timer = static_cast<const FrameTimerMsg*>(data);
        const uint32_t id = timer->timerId;
        // Subtracting the time that really passed keeps the count right after a stall: id 15 with
        // 3.4 seconds elapsed gives 12.
        const auto elapsed = uint32_t(std::lround(std::max(timer->seconds, 0.0f)));
        // The minimum stops the unsigned subtraction from wrapping: id 2 with 5 seconds elapsed
        // gives 0.
        const uint32_t left = id - std::min(id, elapsed);
        TArray<char16_t> coded;
        FrameSendMsg(m_frameId, 88,
                     const_cast<char16_t*>(TextEncodeToBuffer(&coded, 1416, TEXT_PARAM_CODED1, m_text,
                                                              TEXT_PARAM_NUM1, left, TEXT_PARAM_END)),
                     nullptr);
        if (left) {
            FrameSetTimer(m_frameId, left, 1.0f);
            return;
        }
        // Copied first because the handler of the notification may destroy this box, after which
        // its members must not be read. The validity check then avoids destroying it twice.
        const HFrame id2 = m_frameId;
        FrameNotify(id2, NOTIFY_REVERT, nullptr, nullptr);
        if (FrameIsValid(id2))
            FrameDestroy(id2);
    }

    char16_t* m_text = nullptr;
};

}  // namespace DlgOptGrImpl

// The box is the common message box with a countdown on top: at class creation the standard
// procedure becomes the base, and other messages go to the instance.
uint32_t DlgOptGrCountdownProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DlgOptGrImpl;
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        auto* create = static_cast<FrameClassCreateData*>(data);
        *create->styles |= 0x14000;
        create->baseProc = UiCtlDlgMsgProc;
        return 0;
    }
    return UiCtlInstance<CDlgOptGrCountdown>(hdr, data, out);
}

void DlgOptGrCountdownStart(HFrame frameId, uint32_t seconds) {
    // With no delay, the first tick arrives with no time elapsed and shows the full number before
    // the seconds start to run.
    FrameSetTimer(frameId, seconds, 0);
}

// Finds the level that fits the current settings best, as they need not match any table row. Each
// row of QUALITY gives its own index: terrain 2 without post-processing is 1.
uint32_t DlgOptGrQualityFromSettings(uint32_t terrain, bool postProcess, uint32_t reflections,
                                     uint32_t shadow) {
    // Checked first because only the top level has both values; terrain and post-processing no
    // longer matter then.
    if (reflections == 3 && shadow == 4)
        return 3;
    // Terrain 0 and 4 are valid stored choices outside the levels: read as their nearest, 1 and 3.
    switch (std::clamp(terrain, 1u, 3u)) {
        case 1:
            // Post-processing begins at level 2, so having it on lifts even low terrain to that
            // level.
            return postProcess ? 2 : 0;
        case 2:
            return postProcess ? 2 : 1;
        default:
            return 2;
    }
}

uint32_t DlgOptGrProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DlgOptGrImpl;
    switch (hdr.msgId) {
        case FRAME_MSG_SCREEN_SIZE:
            // The instance is fetched only when its slot is filled, since these broadcasts do not
            // come from the page itself.
            if (hdr.param && *hdr.param)
                UiCtlInstanceGet<CDlgOptGr>(hdr)->OnScreenSize();
            break;
        case FRAME_MSG_IME_STATE_CHANGED:
            if (hdr.param && *hdr.param)
                UiCtlInstanceGet<CDlgOptGr>(hdr)->OnSystemChange(static_cast<const uint32_t*>(data));
            break;
        case FRAME_MSG_LANGUAGE:
            // The interface scale changed: the rows take new sizes.
            FrameRelayout(hdr.frameId);
            break;
        default:
            break;
    }
    // The messages handled above are passed on as well, so the instance still gets its normal
    // processing for them.
    return UiCtlInstance<CDlgOptGr>(hdr, data, out);
}
