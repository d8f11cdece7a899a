// The general page of the options dialog: languages, chat filter, clock, pre-game scene, the check
// boxes and three sliders, each bound to its preference and applied at once; and the controller
// page with the gamepad cursor's options.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Download/DlFeature.h"
#include "Game/Lang/Lang.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/Dialog/DlgInt.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiGameView.h"
#include "Game/Ui/UiLanguage.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace DlgOptGeneralImpl {

// Runs two option pages, each a CCtlInstance class that is reached through its own window
// procedure. On create a page builds its child controls, mostly from constant tables, and loads
// them from the preferences; later the children's notifications write the preferences back and
// pass some values on to the game view, the gamepad or other windows. Child codes tie creation,
// layout and notifications together, so a code has to agree in all three. The language lists of
// the general page are filled in a second step, once the languages' native names have been
// decoded.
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

// One check box bound to one preference flag. An inverted row shows the opposite of its flag: box
// 10 is checked while flag 23 is off, and checking it clears flag 23.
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
// In these three lists an item's data equals its index. OnNotify stores the reported index as it
// is and OnCreate selects by the stored number, so a new order here would change what saved
// preferences mean.
constexpr DlgListItem FILTER_ITEMS[] = {{1379, 0}, {1380, 1}, {1381, 2}};
constexpr DlgListItem CLOCK_ITEMS[] = {{78874, 0}, {78875, 1}, {78876, 2}};
constexpr DlgListItem SCENE_ITEMS[] = {{91, 0}, {92, 1}, {51763, 2}, {57877, 3}};

// One labelled slider and the value preference it edits. The range is in the preference's own
// units, because the value is stored without conversion.
struct SliderRow {
    uint32_t label;
    TextId text;
    uint32_t slider;
    int32_t min, max;
    uint32_t pref;
};
// The turn rate is a percentage: 25 to 175 here reaches the game view as 0.25 to 1.75. The view
// angle is handed over unscaled, as 50 to 100.
constexpr SliderRow SLIDERS[] = {
    {31, 31686, SLIDER_FLOATER, 0, 100, PREF_VALUE_FLOATER_SCALE},
    {32, 100272, SLIDER_FOV, 50, 100, PREF_VALUE_CAMERA_FOV},
    {33, 100273, SLIDER_ROTATE, 25, 175, PREF_VALUE_CAMERA_ROTATE},
};

// The header and the eight rows of labels and controls are the first column when the page has two.
constexpr uint32_t FIRST_COLUMN_ROWS = 9;
// The page from top to bottom, as pairs of label and control; a check box stands alone with
// DLG_STACK_NONE. Code 12 is listed everywhere, although OnCreate makes that box only in territory
// 1. A row added among the first nine moves the column split, so FIRST_COLUMN_ROWS has to change
// with it.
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

// Languages whose own name the lists show beside the name in the current language.
constexpr uint32_t NATIVE_NAMES = 11;
// Item data that marks the audio list's "same as text" entry; the other entries carry their
// language number.
constexpr uint32_t AUDIO_SAME_AS_TEXT = 0xFFFF;
constexpr uint32_t LANGUAGE_WRAPPED = 7;
constexpr TextId TEXT_WRAPPED_NAME = 2573;
constexpr TextId TEXT_NAME_WITH_NATIVE = 71289;
constexpr TextId TEXT_AUDIO_SAME_AS_TEXT = 56291;
constexpr TextId TEXT_REFUSED_TERRITORY_ONLY = 1382;
constexpr TextId TEXT_REFUSED_TERRITORY = 40930;
constexpr uint32_t REFUSAL_DIALOG_CODE = 41;
// Children below this code are the ones whose size can change after a decode.
constexpr uint32_t RELAYOUT_BELOW = 34;
constexpr uint32_t RELAYOUT_TIMER = 1;

// Opens the message box for a refused language. It is one pointer for the whole program, not one
// for each page.
DlgErrorDialogProc s_errorDialog = UiErrorDialogCreate;

// The spoken language that goes with a text language: itself where it has speech.
int32_t AudioFor(int32_t textLanguage) {
    return LangIsAudioLanguage(textLanguage) ? textLanguage : LangGetAudioLanguage(textLanguage);
}

// The general page. Most settings live in the preferences and the controls, so the object itself
// holds only the decoded language names and two flags that guard the order of work.
class CDlgOptGeneral : public CCtlInstance {
public:
    // A non-null createParam leaves the chat filter list disabled, whatever the territory.
    void OnCreate(void* createParam) override {
        const HFrame id = m_frameId;
        const uint32_t territory = GcGetTerritory();
        FrameSetTextStyle(DlgCreateText(id, HEADER, 0, 38702), 8);
        DlgCreateText(id, 0, LABEL_STYLES, 1377);
        // Created empty and disabled; FillLanguageLists fills and enables both language lists
        // together.
        FrameEnable(DlgCreateDropList(id, DROP_LANGUAGE, 0, nullptr, 0), false);
        DlgCreateText(id, 1, LABEL_STYLES, 56290);
        FrameEnable(DlgCreateDropList(id, DROP_AUDIO_LANGUAGE, 0, nullptr, 0), false);
        // Both language lists must exist by now, because names that are already cached fill them
        // before this call returns.
        DecodeNativeNames();
        DlgCreateText(id, 2, LABEL_STYLES, 1378);
        const HFrame filter = DlgCreateDropList(id, DROP_FILTER, 0, FILTER_ITEMS, arrsize(FILTER_ITEMS));
        // A stored level above the last item shows as the last one: 5 selects item 2. The clock
        // and scene lists below are limited in the same way.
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
            // The != works as an exclusive or: a plain row shows the flag itself, an inverted row
            // its opposite. OnNotify uses the same test to get back from box to flag.
            DlgSetChecked(id, row.code, PrefGetFlag(row.flag) != row.inverted);
        }
        for (const SliderRow& row : SLIDERS) {
            DlgCreateText(id, row.label, 0, row.text);
            const HFrame slider = DlgCreateSlider(id, row.slider, 0, row.min, row.max);
            // A stored value out of the slider's range (from an older file) shows at the nearest end.
            DlgSliderSetValue(slider, std::clamp(int32_t(PrefGetValue(row.pref)), row.min, row.max));
        }
    }
    // Sorts notifications by child code for the sliders first, then by notification code for the
    // rest. The value travels inside the data pointer: a position from a slider, an item index
    // from a drop list.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        const auto value = uint32_t(reinterpret_cast<uintptr_t>(n->data));
        // Sliders report the released value with the same code as a cleared check.
        for (const SliderRow& row : SLIDERS) {
            if (row.slider == n->childCode) {
                // Reports sent during a drag end here, so the preference is written on release
                // only. A slider's layout report ends here too, which loses nothing: codes 38 to
                // 40 are not below RELAYOUT_BELOW.
                if (n->notifyId != CTL_SLIDER_NOTIFY_RELEASED)
                    return;
                PrefSetValue(row.pref, value);
                // The camera takes its two preferences at once.
                if (row.slider == SLIDER_FOV && UiGameView().setViewAngle)
                    UiGameView().setViewAngle(float(value));
                else if (row.slider == SLIDER_ROTATE && UiGameView().setTurnRate)
                    UiGameView().setTurnRate(float(value) / 100);
                return;
            }
        }
        if (n->notifyId == FRAME_NOTIFY_LAYOUT) {
            // Many texts can change size in a short time. The first report starts the timer and
            // the flag holds back the others, so they share one relayout, which runs from the
            // timer message and not inside a child's notification.
            if (n->childCode < RELAYOUT_BELOW && !m_relayoutPending) {
                m_relayoutPending = true;
                FrameSetTimer(m_frameId, RELAYOUT_TIMER, 0);
            }
            return;
        }
        if (n->notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
            switch (n->childCode) {
                case DROP_LANGUAGE:
                    OnTextLanguageChosen(value);
                    return;
                case DROP_AUDIO_LANGUAGE:
                    OnAudioLanguageChosen(value);
                    return;
                case DROP_CLOCK:
                    PrefSetValue(PREF_VALUE_CLOCK_MODE, value);
                    return;
                case DROP_SCENE:
                    PrefSetValue(PREF_VALUE_PREGAME_SCENE, value);
                    return;
                case DROP_FILTER: {
                    uint32_t level = value;
                    PrefSetChatFilterLevel(level);
                    // Sent after the preference is stored, so a handler that reads the level back
                    // gets the new one. The pointer leads to a local variable and must not be
                    // kept.
                    FrameBroadcastMsg(UI_MSG_CHAT_FILTER_CHANGED, &level, nullptr);
                    return;
                }
                default:
                    return;
            }
        }
        if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
            // The codes in CHECKS are unique, so one report changes one flag at most.
            for (const CheckRow& row : CHECKS) {
                if (row.code == n->childCode)
                    PrefSetFlag(row.flag, (n->notifyId == CTL_BTN_NOTIFY_CHECKED) != row.inverted);
            }
            return;
        }
    }
    void OnTimer(void* data) override {
        if (static_cast<const FrameTimerMsg*>(data)->timerId != RELAYOUT_TIMER)
            return;
        FrameRelayout(m_frameId);
        FrameInvalidate(m_frameId);
        // Cleared only after the relayout, so that layout reports arriving during it don't start
        // the timer again.
        m_relayoutPending = false;
    }
    // Takes in one native name; the key is the language number that DecodeNativeNames sent along.
    // The lists are filled when the last missing name arrives, in whatever order the names come.
    void OnTextDecoded(void* data) override {
        const auto* decoded = static_cast<const FrameTextDecoded*>(data);
        // The key picks a row of m_nativeNames, so 0 to 10 are the valid ones.
        if (decoded->key >= NATIVE_NAMES)
            AssertFailed("language < arrsize(m_decodedNativeLanguageNames)", __FILE__, __LINE__);
        // A language's own name is a word or two; a longer text is cut at the buffer's end.
        StrCopy(m_nativeNames[decoded->key], decoded->text, arrsize(m_nativeNames[0]));
        // Names already cached arrive while the decodes start, in another language than the lists'.
        if (!m_startingDecodes && AllNativeNamesKnown())
            FillLanguageLists();
    }
    // Stacks the rows in one column, or in two when FEATURE_MOBILE_HUD is on. The split, the label
    // width and the spacing of 3 must stay the same as in OnMeasure, or the height measured there
    // won't fit the rows placed here.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float labelWidth = LabelWidth();
        if (!FeatureIsEnabled(FEATURE_MOBILE_HUD)) {
            DlgStackRows(m_frameId, {0, 0, size->width, size->height}, labelWidth, 3, ROWS, arrsize(ROWS));
            return;
        }
        const DlgColumns columns = DlgSplitColumns(size->width);
        DlgStackRows(m_frameId, {0, 0, columns.firstWidth, size->height}, labelWidth, 3, ROWS,
                     FIRST_COLUMN_ROWS);
        DlgStackRows(m_frameId,
                     {columns.secondLeft, 0, columns.secondLeft + columns.secondWidth, size->height},
                     labelWidth, 3, ROWS + FIRST_COLUMN_ROWS, arrsize(ROWS) - FIRST_COLUMN_ROWS);
    }
    // Gives the height that OnSize will need, plus 16. Two columns count as the taller one: 300
    // and 420 give 436. A width of zero or less is measured as 400.
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        const float width = msg->width > 0 ? msg->width : 400;
        const float labelWidth = LabelWidth();
        if (!FeatureIsEnabled(FEATURE_MOBILE_HUD)) {
            *msg->result =
                Vec2{width, 16 + DlgStackHeight(m_frameId, width, labelWidth, 3, ROWS, arrsize(ROWS))};
            return;
        }
        const DlgColumns columns = DlgSplitColumns(width);
        const float first =
            DlgStackHeight(m_frameId, columns.firstWidth, labelWidth, 3, ROWS, FIRST_COLUMN_ROWS);
        const float second = DlgStackHeight(m_frameId, columns.secondWidth, labelWidth, 3,
                                            ROWS + FIRST_COLUMN_ROWS, arrsize(ROWS) - FIRST_COLUMN_ROWS);
        *msg->result = Vec2{width, 16 + std::max(first, second)};
    }

private:
    // Each language's name in that language: the lists show it beside the name in the current one.
    void DecodeNativeNames() {
        // Each name has to be encoded under its own language, so the loop switches the current
        // text language, which must be put back afterwards.
        const uint32_t previous = TextGetLanguage();
        m_startingDecodes = true;
        // The test compares before it decrements, so the body sees 10 first and 0 last.
        for (uint32_t language = NATIVE_NAMES; language-- > 0;) {
            TextSetLanguage(language);
            TArray<char16_t> coded;
            FrameTextDecode(m_frameId, TextEncodeIdToBuffer(&coded, LangGetNameTextId(language)), language);
        }
        // Must come before the lists are filled, since their items are encoded in the current
        // language.
        TextSetLanguage(previous);
        m_startingDecodes = false;
        // If every name was cached, no later OnTextDecoded will come to fill the lists, so it has
        // to happen here.
        if (AllNativeNamesKnown())
            FillLanguageLists();
    }
    // An empty row stands for a name that has not arrived yet, which is why m_nativeNames starts
    // zeroed.
    bool AllNativeNamesKnown() const {
        for (const char16_t* each : m_nativeNames) {
            if (!each[0])
                return false;
        }
        return true;
    }
    // Builds one list entry: the name in the current language, followed by the native name unless
    // this is the current text language, where both would be the same. The caller owns the buffer
    // and must keep it for as long as it uses the returned pointer.
    const char16_t* ItemText(TArray<char16_t>* buffer, int32_t language) const {
        TArray<char16_t> name;
        TextEncodeIdToBuffer(&name, LangGetNameTextId(uint32_t(language)));
        // The coded name becomes a parameter of a second text. That text is built in an array of
        // its own, because name is still being read meanwhile.
        if (language == LANGUAGE_WRAPPED) {
            TArray<char16_t> wrapped;
            TextEncodeToBuffer(&wrapped, TEXT_WRAPPED_NAME, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_END);
            name.Assign(wrapped.Ptr(), wrapped.Count());
        }
        // The range tests stand before the array access, so a language outside 0 to 10 is listed
        // by its plain name.
        if (language != UiLanguageGet(UI_LANGUAGE_USE_TEXT) && language >= 0 &&
            uint32_t(language) < NATIVE_NAMES && m_nativeNames[language][0])
            return TextEncodeToBuffer(buffer, TEXT_NAME_WITH_NATIVE, TEXT_PARAM_CODED1, name.Ptr(),
                                      TEXT_PARAM_LITERAL2, m_nativeNames[language], TEXT_PARAM_END);
        buffer->Assign(name.Ptr(), name.Count());
        return buffer->Ptr();
    }
    // Rebuilds both lists, restores their selections and enables them. It runs when the native
    // names are complete and again after each change of the text language, because the item texts
    // depend on it.
    void FillLanguageLists() {
        const HFrame text = FrameGetChild(m_frameId, DROP_LANGUAGE);
        const HFrame audio = FrameGetChild(m_frameId, DROP_AUDIO_LANGUAGE);
        DlgDropListFill(text, nullptr, 0);
        const DlgListItem sameAsText = {TEXT_AUDIO_SAME_AS_TEXT, AUDIO_SAME_AS_TEXT};
        // This entry goes in first and so has index 0, the number SelectAudio uses for it.
        DlgDropListFill(audio, &sameAsText, 1);
        for (uint32_t i = 0; i < LangGetCount(); ++i) {
            const auto language = int32_t(LangGetFromIndex(i));
            // This skips the language for the audio list as well: an audio entry needs a text
            // language that also has speech.
            if (!LangIsTextLanguage(language))
                continue;
            TArray<char16_t> item;
            if (UiLanguageIsAllowed(language, UI_LANGUAGE_USE_TEXT, nullptr))
                DlgDropListAdd(text, ItemText(&item, language), uint32_t(language));
            if (LangIsAudioLanguage(language) &&
                UiLanguageIsAllowed(language, UI_LANGUAGE_USE_AUDIO, nullptr))
                DlgDropListAdd(audio, ItemText(&item, language), uint32_t(language));
        }
        // Selected by data and not by index, because languages left out of the list make the two
        // differ: if language 1 is missing, language 2 can stand at index 1.
        DlgDropListSelectData(text, uint32_t(UiLanguageGet(UI_LANGUAGE_USE_TEXT)));
        SelectAudio(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT));
        FrameEnable(text, true);
        FrameEnable(audio, true);
    }
    // Changes only what the list shows, not the flag or the spoken language, so it can also put
    // the list back after a refusal.
    void SelectAudio(bool sameAsText) {
        const HFrame audio = FrameGetChild(m_frameId, DROP_AUDIO_LANGUAGE);
        if (sameAsText)
            DlgDropListSelect(audio, 0);
        else
            DlgDropListSelectData(audio, uint32_t(UiLanguageGet(UI_LANGUAGE_USE_AUDIO)));
    }
    // The index is a place in the list; the item's data holds the language. A refused choice puts
    // the old selection back before the message opens.
    void OnTextLanguageChosen(uint32_t index) {
        const HFrame list = FrameGetChild(m_frameId, DROP_LANGUAGE);
        const auto language = int32_t(CtlDropListGetItemData(list, index));
        const int32_t current = UiLanguageGet(UI_LANGUAGE_USE_TEXT);
        if (language == current)
            return;
        // Preset so that ShowRefusal stays silent if UiLanguageSet fails without giving a reason.
        uint32_t reason = UI_LANGUAGE_REASON_NONE;
        if (!UiLanguageSet(language, UI_LANGUAGE_USE_TEXT, &reason)) {
            DlgDropListSelectData(list, uint32_t(current));
            ShowRefusal(reason, language);
            return;
        }
        // Done only after the text language was accepted, so a refusal leaves the spoken language
        // alone. A text language without speech takes the one LangGetAudioLanguage gives for it.
        if (PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT))
            UiLanguageSet(AudioFor(language), UI_LANGUAGE_USE_AUDIO, nullptr);
        // The items name the languages in the new one.
        FillLanguageLists();
    }
    // Changes two things, the match flag and the spoken language. The flag is written first and
    // taken back if the language is refused.
    void OnAudioLanguageChosen(uint32_t index) {
        const HFrame list = FrameGetChild(m_frameId, DROP_AUDIO_LANGUAGE);
        const uint32_t data = CtlDropListGetItemData(list, index);
        const bool wasSame = PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT);
        const bool same = data == AUDIO_SAME_AS_TEXT;
        if (same != wasSame)
            PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, same);
        // The marker is turned into a real language here, so 0xFFFF itself isn't passed to
        // UiLanguageSet.
        const int32_t wanted = same ? AudioFor(UiLanguageGet(UI_LANGUAGE_USE_TEXT)) : int32_t(data);
        // Often only the flag changes: going from "same as text" to that same language by name
        // clears the flag and leaves the speech as it is.
        if (wanted == UiLanguageGet(UI_LANGUAGE_USE_AUDIO))
            return;
        uint32_t reason = UI_LANGUAGE_REASON_NONE;
        if (UiLanguageSet(wanted, UI_LANGUAGE_USE_AUDIO, &reason))
            return;
        // Back to what was chosen before, the flag with it.
        if (same != wasSame)
            PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, wasSame);
        // The refused call left the old spoken language in place and the flag is back, so the list
        // agrees with both again.
        SelectAudio(wasSame);
        ShowRefusal(reason, wanted);
    }
    // Puts the language's name into the message that fits the reason. A reason other than the two
    // territory ones opens no dialog.
    void ShowRefusal(uint32_t reason, int32_t language) {
        TextId textId;
        if (reason == UI_LANGUAGE_REASON_TERRITORY_ONLY)
            textId = TEXT_REFUSED_TERRITORY_ONLY;
        else if (reason == UI_LANGUAGE_REASON_TERRITORY)
            textId = TEXT_REFUSED_TERRITORY;
        else
            return;
        TArray<char16_t> name, coded;
        TextEncodeIdToBuffer(&name, LangGetNameTextId(uint32_t(language)));
        TextEncodeToBuffer(&coded, textId, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_END);
        s_errorDialog(m_frameId, REFUSAL_DIALOG_CODE, coded.Ptr(), false, false);
    }
    // The widest of the eight labels that stand beside a control, plus 10 for the space between:
    // 140 gives 150. It is measured at each call because the widths change with the language. A
    // new labelled row in ROWS needs its label code here too.
    float LabelWidth() const {
        float width = 0;
        for (uint32_t code : {0u, 1u, 2u, 3u, 5u, 31u, 32u, 33u})
            width = std::max(width, FrameMeasureUnbounded(FrameGetChild(m_frameId, code)).x);
        return width + 10;
    }

    // Indexed by language number; each row holds up to 63 characters and the terminator.
    char16_t m_nativeNames[NATIVE_NAMES][64] = {};
    // True from the start of the relayout timer until OnTimer has done the layout.
    bool m_relayoutPending = false;
    // True while DecodeNativeNames has the text language switched, when the lists must not be
    // filled.
    bool m_startingDecodes = false;
};

}  // namespace DlgOptGeneralImpl

namespace DlgOptControllerImpl {

using DlgOptGeneralImpl::CHECK_STYLES;
using DlgOptGeneralImpl::LABEL_STYLES;

// These codes belong to the controller page alone. Some overlap with the general page's numbers,
// and HEADER is 0 here but 34 there; the namespaces keep them apart.
enum : uint32_t {
    HEADER = 0,
    LABEL_GAMEPAD = 1,
    DROP_GAMEPAD = 2,
    LABEL_PRESET = 3,
    DROP_PRESET = 4,
    SLIDER_SPEED = 5,
    TEXT_SPEED = 6,
    CHK_DYNAMIC_TARGETING = 7,
};
constexpr GrColor LABEL_COLOR = 0xFFFFEAB8;
constexpr uint32_t PREF_FLAG_ENABLE_GAMEPAD = 93;
constexpr uint32_t PREF_FLAG_DYNAMIC_TARGETING = 102;
// Holds the speed as the whole number the slider works with; UiCursorSpeedToPref and
// UiCursorSpeedFromPref convert it. OnCreate reads 0 as never set.
constexpr uint32_t PREF_VALUE_CURSOR_SPEED = 41;
// Also the number of real presets: items 0 to 2 index cursorSpeeds, while item 3 stands for a
// speed that matches none of them.
constexpr uint32_t PRESET_CUSTOM = 3;
constexpr float LABEL_WIDTH = 180;
constexpr float SPEED_TEXT_WIDTH = 60;
constexpr DlgListItem GAMEPAD_ITEMS[] = {{79555, 0}, {79556, 1}};
constexpr DlgListItem PRESET_ITEMS[] = {{79615, 0}, {79613, 1}, {79614, 2}, {79554, PRESET_CUSTOM}};

// The controller page. The preset list, the slider and the number all show one cursor speed, so
// code that changes one of them has to bring the other two along.
class CDlgOptController : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame id = m_frameId;
        const HFrame header = DlgCreateText(id, HEADER, 0, 79606);
        FrameSetTextStyle(header, 8);
        DlgSetTextColor(header, LABEL_COLOR);
        DlgSetTextColor(DlgCreateText(id, LABEL_GAMEPAD, LABEL_STYLES, 79571), LABEL_COLOR);
        DlgDropListSelect(DlgCreateDropList(id, DROP_GAMEPAD, 0, GAMEPAD_ITEMS, arrsize(GAMEPAD_ITEMS)),
                          PrefGetFlag(PREF_FLAG_ENABLE_GAMEPAD) ? 1 : 0);
        DlgCreateText(id, LABEL_PRESET, LABEL_STYLES, 79616);
        // Nothing is selected yet, because the preset follows from the speed, which is read
        // further down.
        DlgCreateDropList(id, DROP_PRESET, 0, PRESET_ITEMS, arrsize(PRESET_ITEMS));
        // The slowest and fastest presets bound the slider; a profile that lists them the other way
        // round still gives a usable range.
        const UiTuning* tuning = UiGetTuning();
        const auto first = int32_t(UiCursorSpeedToPref(tuning->cursorSpeeds[0]));
        const auto last = int32_t(UiCursorSpeedToPref(tuning->cursorSpeeds[2]));
        // Outer presets that convert to 80 and 20 give a range of 20 to 80.
        m_min = std::min(first, last);
        m_max = std::max(first, last);
        const HFrame slider = DlgCreateSlider(id, SLIDER_SPEED, 0, m_min, m_max);
        DlgCreateLiteralText(id, TEXT_SPEED, 0, u"");
        uint32_t stored = PrefGetValue(PREF_VALUE_CURSOR_SPEED);
        if (!stored) {
            // Never set: the tuning's default speed, kept so that the pad and the page agree.
            stored = UiCursorSpeedToPref(UiGetDefaultCursorSpeed());
            PrefSetValue(PREF_VALUE_CURSOR_SPEED, stored);
        }
        // A stored speed out of the range (from an older file or another profile) shows at the
        // nearest end and stays stored until the player moves the slider.
        const int32_t shown = std::clamp(int32_t(stored), m_min, m_max);
        DlgSliderSetValue(slider, shown);
        ShowSpeed(uint32_t(shown));
        // Works from the shown speed and not the stored one, so that preset, slider and number
        // agree even when the stored speed lies out of range.
        SelectPreset(shown);
        DlgCreateCheck(id, CHK_DYNAMIC_TARGETING, CHECK_STYLES, 79612);
        DlgSetChecked(id, CHK_DYNAMIC_TARGETING, PrefGetFlag(PREF_FLAG_DYNAMIC_TARGETING));
        // Asks for the message that DlgOptControllerProc hands to OnFlagChanged.
        FrameRegisterMsg(id, UI_MSG_PREF_FLAG_CHANGED);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        const auto value = uint32_t(reinterpret_cast<uintptr_t>(n->data));
        // Codes collide between controls (a slider's release is a check's clear): the child decides.
        switch (n->childCode) {
            case DROP_GAMEPAD:
                if (n->notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
                    FrameGamepadSetOption(value == 1);
                    PrefSetFlag(PREF_FLAG_ENABLE_GAMEPAD, value == 1);
                }
                return;
            case DROP_PRESET:
                // Picking the custom item changes nothing, as it has no speed of its own; the test
                // also keeps the index within the three presets.
                if (n->notifyId == CTL_DROPLIST_NOTIFY_CHANGED && value < PRESET_CUSTOM) {
                    const uint32_t speed = UiCursorSpeedToPref(UiGetTuning()->cursorSpeeds[value]);
                    // Only the slider is limited to its range. StoreSpeed below gets the preset's
                    // full speed, even if the middle preset lies outside the two outer ones.
                    DlgSliderSetValue(FrameGetChild(m_frameId, SLIDER_SPEED),
                                      std::clamp(int32_t(speed), m_min, m_max));
                    StoreSpeed(speed);
                }
                return;
            case SLIDER_SPEED:
                // During a drag the preset list and the number follow the slider; the preference
                // and the gamepad get the speed on release.
                if (n->notifyId == CTL_SLIDER_NOTIFY_CHANGED) {
                    SelectPreset(int32_t(value));
                    ShowSpeed(value);
                } else if (n->notifyId == CTL_SLIDER_NOTIFY_RELEASED) {
                    SelectPreset(int32_t(value));
                    StoreSpeed(value);
                }
                return;
            case CHK_DYNAMIC_TARGETING:
                if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                    PrefSetFlag(PREF_FLAG_DYNAMIC_TARGETING, n->notifyId == CTL_BTN_NOTIFY_CHECKED);
                return;
            default:
                return;
        }
    }
    // Another window (or a server blob) changed one of the page's flags.
    void OnFlagChanged(uint32_t flag) {
        // The message is used only for the flag's number; the state is read from the preferences.
        if (flag == PREF_FLAG_ENABLE_GAMEPAD)
            DlgDropListSelect(FrameGetChild(m_frameId, DROP_GAMEPAD), PrefGetFlag(flag) ? 1 : 0);
        else if (flag == PREF_FLAG_DYNAMIC_TARGETING)
            DlgSetChecked(m_frameId, CHK_DYNAMIC_TARGETING, PrefGetFlag(flag));
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Layout(size->width, size->height);
    }
    // Uses the same Layout as OnSize, with a height of -1 to measure only, so the two can't drift
    // apart.
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        const float width = msg->width > 0 ? msg->width : 400;
        *msg->result = Vec2{width, Layout(width, -1)};
    }

private:
    // Places the children top down (height < 0: only measures); the height they take.
    float Layout(float width, float height) {
        const HFrame id = m_frameId;
        // A height of 0 still places the children; only a negative one measures.
        const bool place = height >= 0;
        // Here y grows upward, so rows start at the full height and move down. With a height of
        // 300 and a header of 20, the header's lower edge is at 280, and after the gap of 6 the
        // next row starts at 274.
        float top = height;
        float used = 0;
        // Hands put the row's lower edge and counts the height in both modes, so measuring goes
        // through the same steps as placing.
        const auto row = [&](float h, auto&& put) {
            if (place)
                put(top - h);
            top -= h;
            used += h;
        };
        const auto gap = [&](float h) {
            top -= h;
            used += h;
        };
        const HFrame header = FrameGetChild(id, HEADER);
        const float headerHeight = FrameMeasure(header, {width, 0}).y;
        row(headerHeight, [&](float y) { FrameSetRect(header, {0, y}, {width, headerHeight}); });
        gap(6);
        // A page narrower than the label column gives the controls a width of 0 and not a negative
        // one.
        const float controlWidth = std::max(width - LABEL_WIDTH, 0.0f);
        for (const auto& [labelCode, controlCode] :
             {std::pair{LABEL_GAMEPAD, DROP_GAMEPAD}, {LABEL_PRESET, DROP_PRESET}}) {
            const HFrame label = FrameGetChild(id, labelCode);
            const HFrame control = FrameGetChild(id, controlCode);
            // Label and control both get the height of the taller one, which keeps them in line.
            const float h =
                std::max(FrameMeasure(label, {LABEL_WIDTH, 0}).y, FrameMeasure(control, {controlWidth, 0}).y);
            row(h, [&](float y) {
                FrameSetRect(label, {0, y}, {LABEL_WIDTH, h});
                FrameSetRect(control, {LABEL_WIDTH, y}, {controlWidth, h});
            });
        }
        const HFrame text = FrameGetChild(id, TEXT_SPEED);
        const HFrame slider = FrameGetChild(id, SLIDER_SPEED);
        // The number stands between label and slider: a width of 400 leaves 400 - 180 - 60 = 160
        // for the slider.
        const float sliderWidth = std::max(width - LABEL_WIDTH - SPEED_TEXT_WIDTH, 0.0f);
        const float speedHeight =
            std::max(FrameMeasure(text, {SPEED_TEXT_WIDTH, 0}).y, FrameMeasure(slider, {sliderWidth, 0}).y);
        row(speedHeight, [&](float y) {
            FrameSetRect(text, {LABEL_WIDTH, y}, {SPEED_TEXT_WIDTH, speedHeight});
            FrameSetRect(slider, {LABEL_WIDTH + SPEED_TEXT_WIDTH, y}, {sliderWidth, speedHeight});
        });
        gap(6);
        const HFrame check = FrameGetChild(id, CHK_DYNAMIC_TARGETING);
        if (FeatureIsEnabled(FEATURE_MOBILE_HUD)) {
            // Beside the rows, in the second column.
            const DlgColumns columns = DlgSplitColumns(width);
            const float h = FrameMeasure(check, {columns.secondWidth, 0}).y;
            if (place)
                FrameSetRect(check, {columns.secondLeft, height - h}, {columns.secondWidth, h});
            // The check box takes no row of the stack on this path, so the height is the larger of
            // the two and not their sum.
            return std::max(used, h);
        }
        const float h = FrameMeasure(check, {width, 0}).y;
        row(h, [&](float y) { FrameSetRect(check, {0, y}, {width, h}); });
        return used;
    }
    // Compares in whole preference units, and the first match wins. With presets at 20, 50 and 80,
    // a speed of 50 selects item 1 and 51 selects the custom item.
    void SelectPreset(int32_t speed) {
        uint32_t preset = PRESET_CUSTOM;
        for (uint32_t i = 0; i < PRESET_CUSTOM; ++i) {
            if (int32_t(UiCursorSpeedToPref(UiGetTuning()->cursorSpeeds[i])) == speed) {
                preset = i;
                break;
            }
        }
        DlgDropListSelect(FrameGetChild(m_frameId, DROP_PRESET), preset);
    }
    // Shows the converted speed with two decimals, not the whole number that is stored.
    void ShowSpeed(uint32_t value) {
        char16_t text[32];
        StrPrintf(text, arrsize(text), u"%2.2f", double(UiCursorSpeedFromPref(value)));
        DlgSetLiteralText(FrameGetChild(m_frameId, TEXT_SPEED), text);
    }
    // Makes a chosen speed take effect: saved, shown as a number and given to the gamepad. The
    // slider and the preset list are left to the caller.
    void StoreSpeed(uint32_t value) {
        PrefSetValue(PREF_VALUE_CURSOR_SPEED, value);
        ShowSpeed(value);
        FrameGamepadSetTiming(UiCursorSpeedFromPref(value), 0);
    }

    // The slider's range in preference units, set once in OnCreate and used again when a preset
    // moves the slider.
    int32_t m_min = 0;
    int32_t m_max = 0;
};

}  // namespace DlgOptControllerImpl

// Handles the flag message itself and leaves the rest to UiCtlInstance. The object is fetched only
// if hdr.param and what it points to are both non-null; otherwise the message is dropped with 0.
uint32_t DlgOptControllerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DlgOptControllerImpl;
    if (hdr.msgId == UI_MSG_PREF_FLAG_CHANGED) {
        if (hdr.param && *hdr.param && data)
            UiCtlInstanceGet<CDlgOptController>(hdr)->OnFlagChanged(*static_cast<const uint32_t*>(data));
        return 0;
    }
    return UiCtlInstance<CDlgOptController>(hdr, data, out);
}

// This page has no message outside the usual handlers, so everything goes straight to
// UiCtlInstance.
uint32_t DlgOptGeneralProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DlgOptGeneralImpl;
    return UiCtlInstance<CDlgOptGeneral>(hdr, data, out);
}

// Null brings back UiErrorDialogCreate, so the pointer is never null and ShowRefusal can call it
// untested. A page that is already open uses the new procedure from its next refusal on.
void DlgSetErrorDialogProc(DlgErrorDialogProc proc) {
    DlgOptGeneralImpl::s_errorDialog = proc ? proc : UiErrorDialogCreate;
}
