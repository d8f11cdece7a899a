// The sound page of the options dialog: master and type volumes, the quality preset and the sound
// switches, each applied to the sound system and stored as it changes; the device in use and the
// music plug-in's status; and a button that restores the sound defaults.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
#include "Game/Download/DlFeature.h"
#include "Game/Param/Param.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/Dialog/DlgInt.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>

namespace DlgOptSoundImpl {

constexpr uint32_t TEXT_STYLES = 0x300;
constexpr uint32_t CHECK_STYLES = 0x10300;
// The header is child 0 and the volume rows take 1 to 12, so the other children start at 13. Codes
// 14 to 16 are the texts listed before the quality slider, written as plain numbers in OnCreate()
// and FIRST_COLUMN.
constexpr uint32_t CHILD_GLOBAL_FOCUS = 13;
constexpr uint32_t CHILD_QUALITY = 17;
constexpr uint32_t CHILD_OPTIMIZE_STEREO = 18;
constexpr uint32_t CHILD_DEVICE = 19;
constexpr uint32_t CHILD_SOFTWARE_3D = 20;
constexpr uint32_t CHILD_RESTORE = 21;
constexpr uint32_t CHILD_PLUGIN = 22;
constexpr uint32_t PREF_VOL_MASTER = 38;
constexpr uint32_t PREF_SOUND_QUALITY = 19;
constexpr uint32_t PREF_FLAG_GLOBAL_FOCUS = 55;
constexpr uint32_t PREF_FLAG_OPTIMIZE_STEREO = 78;
constexpr uint32_t PREF_FLAG_SOFTWARE_3D = 106;
constexpr uint32_t PREF_FLAG_HARDWARE_3D = 56;
constexpr uint32_t PREF_FLAG_EAX = 54;
constexpr uint32_t PLUGIN_ART = 153578;

// The volume rows: label, slider, text, sound type (none for the master) and preference.
constexpr uint32_t MASTER = 0xFFFFFFFFu;
// The slider's child code is not stored: it is label + 1 wherever it is needed, so the labels must
// be at least two apart.
struct VolumeRow {
    uint32_t label;
    TextId text;
    uint32_t type;
    uint32_t pref;
};
// Sound types and preferences do not run in step (type 0 uses 23, type 1 uses 25, type 4 uses 24),
// so the preference has to be looked up here and cannot be worked out from the type.
constexpr VolumeRow VOLUMES[] = {
    {1, 78870, MASTER, PREF_VOL_MASTER},
    {3, 1413, 3, 26},
    {5, 1411, 0, 23},
    {7, 1412, 1, 25},
    {9, 38705, 4, 24},
    {11, 38706, 2, 27},
};

bool FmodSwitch() {
    return ParamGetFlag(PARAM_FLAG_FMOD) != 0;
}

// Turns a volume of 0 to 1 into whole percent and drops the fraction: 0.755 gives 75.
uint32_t Percent(float volume) {
    return uint32_t(volume * 100.0f);
}

// Kinds 1 to 4 have the texts 83472 to 83475; any other kind, zero and negative ones included,
// gets 83471.
TextId DeviceText(int32_t kind) {
    return kind >= 1 && kind <= 4 ? TextId(83471 + kind) : TextId(83471);
}

// The volumes, the focus check and the quality; then the switches, the device, the button and the
// plug-in status, beside them on the mobile interface, else below.
constexpr uint32_t GAP = DLG_STACK_GAP;
// The numbers are child codes from top to bottom, and GAP marks a space between groups. A volume
// label is followed directly by its slider, so no gap parts the pair. A new volume row needs its
// two codes here as well as its entry in VOLUMES.
constexpr uint32_t FIRST_COLUMN[] = {
    0,
    GAP,
    1,
    2,
    GAP,
    3,
    4,
    GAP,
    5,
    6,
    GAP,
    7,
    8,
    GAP,
    9,
    10,
    GAP,
    11,
    12,
    GAP,
    CHILD_GLOBAL_FOCUS,
    GAP,
    14,
    15,
    16,
    CHILD_QUALITY,
};
constexpr uint32_t SECOND_COLUMN[] = {
    GAP, CHILD_SOFTWARE_3D, GAP, CHILD_OPTIMIZE_STEREO, GAP, CHILD_DEVICE, CHILD_RESTORE, CHILD_PLUGIN,
};

// The sound system is the main source of what the page shows: ReadBack() asks it for the settings,
// with the master volume as the exception, taken from its preference. Changes go the other way,
// from OnNotify() to the sound system first and then to the preference.
class CDlgOptSound : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame id = m_frameId;
        FrameSetTextStyle(DlgCreateText(id, 0, TEXT_STYLES, 1410), 8);
        for (const VolumeRow& row : VOLUMES) {
            DlgCreateText(id, row.label, TEXT_STYLES, row.text);
            // The range 0 to 100 makes the position a percentage, which SetVolume() divides by 100
            // and stores as it is.
            DlgCreateSlider(id, row.label + 1, 0, 0, 100);
        }
        DlgCreateCheck(id, CHILD_GLOBAL_FOCUS, CHECK_STYLES, 50543);
        DlgCreateText(id, 14, TEXT_STYLES, 1414);
        DlgCreateText(id, 15, TEXT_STYLES, 50541);
        DlgCreateText(id, 16, TEXT_STYLES, 50542);
        DlgCreateSlider(id, CHILD_QUALITY, 0, 0, 4);
        DlgCreateCheck(id, CHILD_SOFTWARE_3D, CHECK_STYLES, 79620);
        DlgCreateCheck(id, CHILD_OPTIMIZE_STEREO, CHECK_STYLES, 83476);
        // The device's name is encoded into a buffer of its own because it is a parameter of the
        // surrounding text and must last until that text is encoded. It is read once, when the
        // page is created.
        TArray<char16_t> device;
        TArray<char16_t> kind;
        DlgCreateCodedText(
            id, CHILD_DEVICE, TEXT_STYLES,
            TextEncodeToBuffer(&device, 83470, TEXT_PARAM_CODED1,
                               TextEncodeIdToBuffer(&kind, DeviceText(SndGetDeviceType())), TEXT_PARAM_END));
        DlgCreateButton(id, CHILD_RESTORE, 0x440300, 22);
        const HFrame plugin =
            FrameCreate(id, 0x300, CHILD_PLUGIN, DlgOptSoundPluginStatusProc, nullptr, nullptr);
        FrameSetSiblingLayer(plugin, 1);
        // Needs the children made above, since it finds them by code.
        ReadBack();
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        // The notification carries the slider's position in the pointer itself, so it is converted
        // and never followed. For buttons and checks the number is not used.
        const auto value = int32_t(reinterpret_cast<intptr_t>(n->data));
        // The sliders have the even codes 2 to 12, which the switch below does not name, so they
        // can be handled first and leave early.
        for (const VolumeRow& row : VOLUMES) {
            if (n->childCode == row.label + 1 && n->notifyId == CTL_SLIDER_NOTIFY_CHANGED) {
                SetVolume(row, uint32_t(value));
                return;
            }
        }
        const bool checked = n->notifyId == CTL_BTN_NOTIFY_CHECKED;
        // Tells a change of a check from its other notifications. Without this test, some other
        // notification would count as unchecked and turn the setting off.
        const bool isCheck = checked || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED;
        switch (n->childCode) {
            case CHILD_GLOBAL_FOCUS:
                // The check reads "mute in the background": checked turns global focus off.
                if (isCheck) {
                    SndSetPlayInBackground(!checked);
                    PrefSetFlag(PREF_FLAG_GLOBAL_FOCUS, !checked);
                }
                break;
            case CHILD_QUALITY:
                if (n->notifyId == CTL_SLIDER_NOTIFY_CHANGED) {
                    SndSetQualityPreset(value);
                    PrefSetValue(PREF_SOUND_QUALITY, uint32_t(value));
                }
                break;
            case CHILD_OPTIMIZE_STEREO:
                if (isCheck) {
                    SndSetForceStereo(checked);
                    PrefSetFlag(PREF_FLAG_OPTIMIZE_STEREO, checked);
                }
                break;
            case CHILD_SOFTWARE_3D:
                if (isCheck) {
                    SndSetOpenAL(checked);
                    PrefSetFlag(PREF_FLAG_SOFTWARE_3D, checked);
                }
                break;
            case CHILD_RESTORE:
                if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    RestoreDefaults();
                break;
            default:
                break;
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Layout(size->width, size->height, true);
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        // Height 0 is enough here: with place false, the call is made for the total height and not
        // to position the children.
        const float width = msg->width > 0 ? msg->width : 400;
        *msg->result = Vec2{width, Layout(width, 0, false)};
    }

private:
    // The gap between groups: half the font's height.
    float Gap() const { return FrameGetFontHeight(m_frameId) / 2; }
    // Measuring and placing share this one path, so the height OnMeasure() reports comes from the
    // same columns that OnSize() lays out. The result is the height used.
    float Layout(float width, float height, bool place) {
        const HFrame id = m_frameId;
        // In a single column, the second group gets the height the first one leaves: with 600 to
        // fill and 380 used, it is stacked from 220 downwards.
        if (!FeatureIsEnabled(FEATURE_MOBILE_HUD)) {
            const float first =
                DlgStackColumn(id, {0, 0, width, height}, Gap(), FIRST_COLUMN, arrsize(FIRST_COLUMN), place);
            return first + DlgStackColumn(id, {0, 0, width, height - first}, Gap(), SECOND_COLUMN,
                                          arrsize(SECOND_COLUMN), place);
        }
        const DlgColumns columns = DlgSplitColumns(width);
        const float first = DlgStackColumn(id, {0, 0, columns.firstWidth, height}, Gap(), FIRST_COLUMN,
                                           arrsize(FIRST_COLUMN), place);
        const float second =
            DlgStackColumn(id, {columns.secondLeft, 0, columns.secondLeft + columns.secondWidth, height},
                           Gap(), SECOND_COLUMN, arrsize(SECOND_COLUMN), place);
        // Side by side, the taller column decides the height.
        return std::max(first, second);
    }
    // The percentage is scaled for the sound system and stored whole: 75 is applied as 0.75 and
    // saved as 75. The master has no sound type, so it goes through a call of its own.
    void SetVolume(const VolumeRow& row, uint32_t percent) {
        if (row.type == MASTER)
            SndSetMasterScale(float(percent) / 100.0f);
        else
            SndSetTypeVolume(row.type, float(percent) / 100.0f);
        PrefSetValue(row.pref, percent);
    }
    void ReadBack() {
        const HFrame id = m_frameId;
        for (const VolumeRow& row : VOLUMES) {
            // The MASTER marker is not a real sound type and must not reach SndGetTypeVolume().
            const uint32_t percent =
                row.type == MASTER ? PrefGetValue(row.pref) : Percent(SndGetTypeVolume(row.type));
            DlgSliderSetValue(FrameGetChild(id, row.label + 1), int32_t(percent > 100 ? 100 : percent));
        }
        // Inverted, to match the check's wording and the way OnNotify() applies it.
        DlgSetChecked(id, CHILD_GLOBAL_FOCUS, !SndGetPlayInBackground());
        const int32_t preset = SndGetQualityPreset();
        // Held to the slider's range of 0 to 4, so a negative preset shows as 0.
        DlgSliderSetValue(FrameGetChild(id, CHILD_QUALITY), preset < 0 ? 0 : preset > 4 ? 4 : preset);
        // With the FMOD switch set, the player cannot change this check; it still shows the
        // current state.
        DlgEnableChild(id, CHILD_SOFTWARE_3D, !FmodSwitch());
        DlgSetChecked(id, CHILD_SOFTWARE_3D, SndGetOpenAL());
        DlgEnableChild(id, CHILD_OPTIMIZE_STEREO, true);
        DlgSetChecked(id, CHILD_OPTIMIZE_STEREO, SndGetForceStereo());
    }
    // Resets the sound system first and then copies its resulting values into the preferences. The
    // stored defaults therefore come from the sound system and are not listed a second time here;
    // the master's 100 is the exception.
    void RestoreDefaults() {
        SndResetOptions();
        SndSetOpenAL(!FmodSwitch());
        // The stored master volume returns to full, so the sound system's must too.
        SndSetMasterScale(1.0f);
        PrefSetFlag(PREF_FLAG_OPTIMIZE_STEREO, SndGetForceStereo());
        PrefSetFlag(PREF_FLAG_HARDWARE_3D, SndGetHardware3d());
        PrefSetFlag(PREF_FLAG_EAX, SndGetEaxEnabled());
        PrefSetFlag(PREF_FLAG_SOFTWARE_3D, SndGetOpenAL());
        PrefSetFlag(PREF_FLAG_GLOBAL_FOCUS, SndGetPlayInBackground());
        PrefSetValue(PREF_VOL_MASTER, 100);
        for (const VolumeRow& row : VOLUMES) {
            // The master is skipped because its preference was set to 100 above and it has no type
            // volume to ask for.
            if (row.type != MASTER)
                PrefSetValue(row.pref, Percent(SndGetTypeVolume(row.type)));
        }
        PrefSetValue(PREF_SOUND_QUALITY, uint32_t(SndGetQualityPreset()));
        // Must follow the writes above: the master slider is read from its preference and would
        // otherwise show the old volume.
        ReadBack();
    }
};

// The music plug-in's status as an image with a tooltip; nothing for a status it does not know.
class CDlgOptSoundPlugin : public CCtlInstance {
public:
    void OnCreate(void*) override {
        uint32_t image = 0;
        TextId tip = 0;
        // The state is read once, at creation, so the image does not follow a later change while
        // the page stays open.
        switch (SndGetMusicPluginState()) {
            case 1:
                image = 1, tip = 481;
                break;
            case 2:
                image = 3, tip = 482;
                break;
            case 3:
                image = 0, tip = 483;
                break;
            default:
                // Leaves before the child is made; OnMeasure() then finds none and reports a size
                // of zero, so the status takes up no room.
                return;
        }
        const HFrameImageList list =
            FrameImageListCreateFromArt(2, 7, 0, {64, 64}, {128, 128}, UiCtlArt::CPath(PLUGIN_ART), 4);
        CtlImageListImage record = {list, image};
        const HFrame child = FrameCreate(m_frameId, 0x280, 0, CtlImageListProc, &record, nullptr);
        // Released only after the child has been created from the record that holds it. The early
        // return above comes before the list exists, so no path leaves this handle open.
        FrameImageListClose(list);
        FrameSetMouseFlags(child, 0x10, 0);
        TArray<char16_t> coded;
        TextEncodeIdToBuffer(&coded, tip);
        // The size is in bytes, hence the element count times the size of a character.
        FrameSetTooltip(child, 0, UiTipTextProc, coded.Ptr(), coded.Count() * sizeof(char16_t));
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        // The child has code 0, as given when it was created above.
        const HFrame child = FrameGetChild(m_frameId, 0);
        *msg->result = child ? FrameMeasure(child, {msg->width, msg->height}) : Vec2{0, 0};
    }
};

}  // namespace DlgOptSoundImpl

uint32_t DlgOptSoundProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DlgOptSoundImpl;
    return UiCtlInstance<CDlgOptSound>(hdr, data, out);
}

uint32_t DlgOptSoundPluginStatusProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DlgOptSoundImpl;
    return UiCtlInstance<CDlgOptSoundPlugin>(hdr, data, out);
}
