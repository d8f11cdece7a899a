// The district selector's compact list.
#include "Game/Ui/Controls/UiCtlDistrict.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Lang/Lang.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/UiLanguage.h"
#include "Game/Ui/UiMsg.h"
#include "Net/Const/GmText.h"

#include <algorithm>

namespace UiCtlDistrictDetail {

constexpr uint32_t TEXT_REGION_LANGUAGE = 68160;
constexpr uint32_t TEXT_ENTRY = 68159;
constexpr uint32_t TEXT_ANY_DISTRICT = 68155;
constexpr uint32_t TEXT_DISTRICT_NUMBER = 68157;
constexpr uint32_t TEXT_MORE_DISTRICTS = 68165;
constexpr uint32_t TEXT_CONFIRM_TRAVEL = 1144;
constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;
constexpr uint32_t PREF_VALUE_LAST_DISTRICT_LANGUAGE = 5;
constexpr uint32_t PREF_VALUE_LAST_DISTRICT_TERRITORY = 6;
constexpr uint32_t MISSION_TYPE_INTERNATIONAL = 19;
// The territories WalkFindsOtherChoice tries. It only answers yes or no, so the order affects how
// soon it stops, not the result.
constexpr int32_t WALK[] = {0, 2, 1, 4, 3, 6, 5, UI_DISTRICT_TERRITORY_INTERNATIONAL};
constexpr uint32_t LIST_STYLES = 0x300;
constexpr float LIST_WIDTH = 150;  // the open list, wider than the compact field
constexpr uint32_t DIALOG_STYLES = 0x10;
constexpr uint32_t CONFIRM_STYLES = 0x254000;
// The message box's texts.
constexpr uint32_t MSGBOX_TEXT = 88;
constexpr uint32_t MSGBOX_BUTTON_NO = 92;
constexpr uint32_t MSGBOX_BUTTON_YES = 94;
constexpr uint32_t CONFIRM_ACCEPTED = 12;
constexpr uint32_t CONFIRM_DECLINED = 10;
// These ids go to the list through FrameSendMsg. 88 is also MSGBOX_TEXT, so an id only has meaning
// together with the frame that receives it.
constexpr uint32_t DROP_CLEAR = 88;
constexpr uint32_t DROP_CLOSE = 89;
constexpr uint32_t DROP_OPEN = 95;
constexpr uint32_t DROP_SELECT = 97;

// Linear search before adding, so a word keeps its first position and a later duplicate is
// dropped. The item list relies on this because several of its rules can produce the same entry.
void AddOnce(TArray<uint32_t>* words, uint32_t word) {
    for (uint32_t w : *words) {
        if (w == word)
            return;
    }
    words->Add(word);
}

// Whether the walk over the account's territories finds a choice besides the current one.
bool WalkFindsOtherChoice(const UiDistrict& current, uint32_t accountTerritory) {
    for (int32_t t : WALK) {
        // Territories whose region does not match the account's are not choices, even if they have
        // languages.
        if (!GmDistrictRegionsMatch(int32_t(accountTerritory), t))
            continue;
        uint32_t count = 0;
        const uint32_t* languages = GmDistrictLanguages(uint32_t(t), &count);
        if (!count)
            continue;
        // Another territory with at least one language is enough. In the current territory, only a
        // language other than the current one counts as a choice.
        if (t != current.territory)
            return true;
        for (uint32_t i = 0; i < count; ++i) {
            if (languages[i] != current.language)
                return true;
        }
    }
    return false;
}

// Picks the entry offered to a player who is in the international territory: the remembered
// territory and language if they still hold up, otherwise the account's own territory with a
// language derived from the UI language.
uint32_t LastVisitedWord(const UiDistrictItemSource& source) {
    const uint32_t territory = source.lastTerritory;
    const uint32_t language = source.lastLanguage;
    // The stored values are unsigned, so a negative one wraps to a large number and fails the
    // range test. The range tests run before the lookups, and the language passes only if
    // GmDistrictLanguage returns it unchanged for that territory.
    if (territory <= 6 && language <= 10 &&
        GmDistrictRegionsMatch(int32_t(territory), int32_t(source.accountTerritory)) &&
        GmDistrictLanguage(territory, language) == language)
        return UiDistrictItemWord(int32_t(territory), language, UI_DISTRICT_KIND_ANY, 0);
    return UiDistrictItemWord(int32_t(source.accountTerritory),
                              GmDistrictLanguage(source.accountTerritory, source.uiLanguage),
                              UI_DISTRICT_KIND_ANY, 0);
}

struct LiveKey {
    uint32_t mapId;
    int32_t territory;
};
// One key shared by every live source. UiDistrictLiveSource overwrites it and hands out its
// address, so an older source starts counting for the newer map and territory. Use a source before
// making the next one.
LiveKey s_liveKey;

// The count callback of a live source; context points to the LiveKey naming the map and territory.
uint32_t LiveCacheCount(void* context, uint32_t language) {
    const auto* key = static_cast<const LiveKey*>(context);
    // The cache keeps counts for the languages it knows; districts of later languages are one.
    if (language >= DISTRICT_COUNT_LANGUAGES)
        return 1;
    return DistrictCountsGet(key->mapId, key->territory, language);
}

}  // namespace UiCtlDistrictDetail

// Packs an entry into one word: territory in bits 24 to 31, language in 16 to 23, kind in 12 to
// 15, and the number in the bits UI_DISTRICT_NUMBER_MAX allows. Values too large for their field
// are cut off, not rejected. Territory 2 with language 3 gives a word starting 0x0203.
uint32_t UiDistrictItemWord(int32_t territory, uint32_t language, uint32_t kind, uint32_t number) {
    return (uint32_t(uint8_t(int8_t(territory))) << 24) | ((language & 0xFF) << 16) | ((kind & 0xF) << 12) |
           (number & UI_DISTRICT_NUMBER_MAX);
}
// Goes through int8_t so that the sign survives: a top byte of 0xFF reads back as -1, not 255.
int32_t UiDistrictItemTerritory(uint32_t word) {
    return int32_t(int8_t(uint8_t(word >> 24)));
}
uint32_t UiDistrictItemLanguage(uint32_t word) {
    return (word >> 16) & 0xFF;
}
uint32_t UiDistrictItemKind(uint32_t word) {
    return (word >> 12) & 0xF;
}
uint32_t UiDistrictItemNumber(uint32_t word) {
    return word & UI_DISTRICT_NUMBER_MAX;
}

// Finds the list entry that stands for a district. A number outside 1 to UI_DISTRICT_NUMBER_MAX,
// including 0, becomes the entry for any district in that language.
uint32_t UiDistrictSelectionWord(const UiDistrict& district) {
    if (district.number >= 1 && uint32_t(district.number) <= UI_DISTRICT_NUMBER_MAX)
        return UiDistrictItemWord(district.territory, district.language, UI_DISTRICT_KIND_NUMBER,
                                  uint32_t(district.number));
    return UiDistrictItemWord(district.territory, district.language, UI_DISTRICT_KIND_ANY, 0);
}

// Groups territories into regions for naming: 1, 3 and 4 share region 3. An unknown territory
// gives UI_DISTRICT_REGIONS, for which UiDistrictRegionTextId returns the empty text id.
int32_t UiDistrictRegion(int32_t territory) {
    switch (territory) {
        case 0:
            return 0;
        case 1:
        case 3:
        case 4:
            return 3;
        case 2:
            return 4;
        case 5:
            return 2;
        case 6:
            return 1;
        case UI_DISTRICT_TERRITORY_INTERNATIONAL:
            return 5;
    }
    return UI_DISTRICT_REGIONS;
}

// Regions 1, 2 and 3 share one text. Territory 5, for example, is region 2 and reads 68162, the
// same as territory 1 through region 3, so the language name has to tell such entries apart.
uint32_t UiDistrictRegionTextId(int32_t region) {
    switch (region) {
        case 0:
            return 68161;
        case 1:
        case 2:
        case 3:
            return 68162;
        case 4:
            return 68163;
        case 5:
            return 68164;
    }
    return TEXT_ID_EMPTY;
}

// Builds an entry's text from the inside out: region and language form the place, then place and
// district form the entry. The caller's buffer is cleared first, so one buffer can serve a whole
// loop, as in Rebuild.
const char16_t* UiDistrictItemText(uint32_t word, TArray<char16_t>* buffer) {
    using namespace UiCtlDistrictDetail;
    buffer->Clear();
    // Compared as a whole word before any decoding, because this entry has its own text and names
    // no place.
    if (word == UI_DISTRICT_ITEM_MORE)
        return TextEncodeIdToBuffer(buffer, TEXT_MORE_DISTRICTS);
    const int32_t region = UiDistrictRegion(UiDistrictItemTerritory(word));
    TArray<char16_t> regionName;
    TextEncodeIdToBuffer(&regionName, UiDistrictRegionTextId(region));
    TArray<char16_t> place;
    // Region 5, the international one, is named without a language.
    if (region == 5) {
        place = regionName;
    } else {
        TArray<char16_t> languageName;
        TextEncodeIdToBuffer(&languageName, LangGetNameTextId(UiDistrictItemLanguage(word)));
        TextEncodeToBuffer(&place, TEXT_REGION_LANGUAGE, TEXT_PARAM_CODED1, regionName.Ptr(),
                           TEXT_PARAM_CODED2, languageName.Ptr(), TEXT_PARAM_END);
    }
    TArray<char16_t> district;
    if (UiDistrictItemKind(word) == UI_DISTRICT_KIND_NUMBER)
        TextEncodeToBuffer(&district, TEXT_DISTRICT_NUMBER, TEXT_PARAM_NUM1, UiDistrictItemNumber(word),
                           TEXT_PARAM_END);
    else
        TextEncodeIdToBuffer(&district, TEXT_ANY_DISTRICT);
    return TextEncodeToBuffer(buffer, TEXT_ENTRY, TEXT_PARAM_CODED1, place.Ptr(), TEXT_PARAM_CODED2,
                              district.Ptr(), TEXT_PARAM_END);
}

// How many numbered districts to list for a language. Without counts or a callback the answer is
// 1, and a count of 0 is raised to 1, so district 1 is listed in any case. The upper limit keeps
// numbers within their field in the item word.
uint32_t UiDistrictNumberCount(const UiDistrictItemSource& source, uint32_t language) {
    if (source.countsStatus == DISTRICT_STATUS_NONE || !source.count)
        return 1;
    const uint32_t n = source.count(source.context, language);
    return std::clamp(n, 1u, UI_DISTRICT_NUMBER_MAX);
}

// Fills the list in display order: any district, the numbered ones, the current and shown
// districts if not yet covered, other languages of the territory, one entry for another territory,
// and last the entry that opens the dialog. Rebuild depends on the current district's selection
// word always being among them.
void UiDistrictBuildItems(const UiDistrict& current, const UiDistrict& shown,
                          const UiDistrictItemSource& source, TArray<uint32_t>* words) {
    using namespace UiCtlDistrictDetail;
    words->Clear();
    const int32_t t = current.territory;
    const uint32_t l = current.language;
    AddOnce(words, UiDistrictItemWord(t, l, UI_DISTRICT_KIND_ANY, 0));
    const uint32_t n = UiDistrictNumberCount(source, l);
    for (uint32_t i = 1; i <= n; ++i)
        words->Add(UiDistrictItemWord(t, l, UI_DISTRICT_KIND_NUMBER, i));
    // Keeps the player's own district listed when its number lies beyond the count. With n = 3 and
    // current number 5, the rows are any, 1, 2, 3, 5.
    if (current.number > int32_t(n) && uint32_t(current.number) <= UI_DISTRICT_NUMBER_MAX)
        AddOnce(words, UiDistrictItemWord(t, l, UI_DISTRICT_KIND_NUMBER, uint32_t(current.number)));
    // The shown district needs its own row only if it is in another territory or language, or its
    // number is past n and differs from the current one. Otherwise the rows above already hold it.
    if (shown.mapId != UI_DISTRICT_MAP_NONE &&
        (shown.territory != t || shown.language != l ||
         (shown.number > int32_t(n) && shown.number != current.number)))
        AddOnce(words, UiDistrictSelectionWord(shown));
    uint32_t count = 0;
    const uint32_t* languages = GmDistrictLanguages(uint32_t(t), &count);
    for (uint32_t i = 0; i < count; ++i) {
        // Of the territory's other languages, only language 0 and the UI language are offered
        // here.
        if (languages[i] != l && (languages[i] == 0 || languages[i] == source.uiLanguage))
            AddOnce(words, UiDistrictItemWord(t, languages[i], UI_DISTRICT_KIND_ANY, 0));
    }
    const bool accountInternational =
        GmDistrictRegionsMatch(int32_t(source.accountTerritory), UI_DISTRICT_TERRITORY_INTERNATIONAL);
    // On an international map, an account that matches the international territory gets neither
    // another territory nor the dialog entry.
    if (current.mapId != UI_DISTRICT_MAP_NONE && source.internationalMap && accountInternational)
        return;
    if (!WalkFindsOtherChoice(current, source.accountTerritory))
        return;
    // The shortcut goes the other way from where the player is: out of the international territory
    // to the last visited place, or into it if the account's region matches.
    if (t == UI_DISTRICT_TERRITORY_INTERNATIONAL)
        AddOnce(words, LastVisitedWord(source));
    else if (accountInternational)
        AddOnce(words,
                UiDistrictItemWord(UI_DISTRICT_TERRITORY_INTERNATIONAL,
                                   GmDistrictLanguage(uint32_t(UI_DISTRICT_TERRITORY_INTERNATIONAL), 0),
                                   UI_DISTRICT_KIND_ANY, 0));
    AddOnce(words, UI_DISTRICT_ITEM_MORE);
}

UiDistrictItemSource UiDistrictLiveSource(uint32_t mapId, int32_t territory) {
    using namespace UiCtlDistrictDetail;
    UiDistrictItemSource source = {};
    // Must match the map and territory passed to DistrictCountsGetStatus below, since the callback
    // reads its counts through this key.
    s_liveKey = {mapId, territory};
    source.countsStatus = DistrictCountsGetStatus(mapId, territory);
    source.count = LiveCacheCount;
    source.context = &s_liveKey;
    source.accountTerritory = GcGetTerritory();
    source.uiLanguage = uint32_t(UiLanguageGet(0));
    // The range test comes first so that UI_DISTRICT_MAP_NONE is not used to look up mission data.
    source.internationalMap =
        mapId < UI_DISTRICT_MAP_NONE && ConstMissionGetClientData(mapId)->type == MISSION_TYPE_INTERNATIONAL;
    source.lastLanguage = PrefGetValue(PREF_VALUE_LAST_DISTRICT_LANGUAGE);
    source.lastTerritory = PrefGetValue(PREF_VALUE_LAST_DISTRICT_TERRITORY);
    return source;
}

namespace UiCtlDistrictDetail {

// Selects the first row carrying this word. The row index travels in the pointer argument itself,
// not behind it. On false the selection is left as it was.
bool SelectWord(HFrame list, uint32_t word) {
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        if (CtlDropListGetItemData(list, i) == word) {
            FrameSendMsg(list, DROP_SELECT, reinterpret_cast<void*>(uintptr_t(i)), nullptr);
            return true;
        }
    }
    return false;
}

UiDistrict PlayerDistrict() {
    return {MissionCliGetMapId(), int32_t(GcGetCurrentTerritory()), MissionCliGetDistrictLanguage(),
            MissionCliGetDistrict()};
}

// The compact field with its drop list, selection dialog and travel confirmation. m_current is the
// district given by Set, and m_shown is the one the field displays, which may be a choice still in
// progress. Opening the list refreshes the counts; a pick goes through Show and then to the dialog
// or Chosen. While a step awaits its answer, a bit in m_wait keeps the list disabled.
class CUiCtlDistrict : public CCtlInstance {
public:
    HFrame List() const { return FrameGetChild(m_frameId, UI_CTL_DISTRICT_CHILD_LIST); }

    void OnCreate(void*) override {
        m_current = UI_DISTRICT_NONE;
        m_shown = UI_DISTRICT_NONE;
        const HFrame list =
            FrameCreate(m_frameId, LIST_STYLES, UI_CTL_DISTRICT_CHILD_LIST, UiCtlDropListProc, nullptr, nullptr);
        CtlDropListSetListWidth(list, LIST_WIDTH);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        // These messages reach UiCtlDistrictProc, which turns them into CountsArrived or
        // TravelAnswered. Without the registration, a wait for counts or for travel would not end.
        for (uint32_t msg : {UI_MSG_DISTRICT_COUNTS, UI_MSG_PARTY_NOTICE, UI_MSG_TRAVEL_ABANDONED,
                             UI_MSG_PARTY_LOCK_REASON_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
        UpdateEnabled();
    }
    void OnEnable(void*) override { UpdateEnabled(); }

    void Set(const UiDistrict& district) {
        if (district == m_current)
            return;
        m_current = district;
        FrameSendMsg(List(), DROP_CLOSE, nullptr, nullptr);
        Rebuild();
        // The list is disabled while a wait is pending. m_shown is then left alone, because
        // ConfirmAnswered travels to m_shown and a new current district must not replace the
        // choice.
        if (FrameIsEnabled(List()))
            Show(m_current);
    }

    // Ends the wait for a travel answer: the player is still where they were.
    void TravelAnswered() {
        ClearWait(UI_CTL_DISTRICT_WAIT_TRAVEL);
        Show(m_current);
    }

    void CountsArrived(const DistrictCountsMsg& msg) {
        // Accepted only while counts are awaited and only for the current map and territory, so an
        // answer for a place left in the meantime neither ends the wait nor opens the list.
        if (!(m_wait & UI_CTL_DISTRICT_WAIT_COUNTS) || msg.mapId != m_current.mapId ||
            msg.territory != m_current.territory)
            return;
        // Clearing the bit first lets the list be enabled again before it is refilled and
        // reopened; ListOpened closed it when it sent the request.
        ClearWait(UI_CTL_DISTRICT_WAIT_COUNTS);
        Rebuild();
        FrameSendMsg(List(), DROP_OPEN, nullptr, nullptr);
    }

    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameNotifyData*>(data);
        switch (n.childCode) {
            case UI_CTL_DISTRICT_CHILD_LIST:
                if (n.notifyId == CTL_DROPLIST_NOTIFY_OPENED)
                    return ListOpened();
                // Here the data pointer is the row index itself, while the dialog's notification
                // below points to a UiDistrict.
                if (n.notifyId == CTL_DROPLIST_NOTIFY_CHANGED)
                    return Picked(uint32_t(reinterpret_cast<uintptr_t>(n.data)));
                return;
            case UI_CTL_DISTRICT_CHILD_DIALOG:
                return DialogAnswered(n.notifyId, static_cast<const UiDistrict*>(n.data));
            case UI_CTL_DISTRICT_CHILD_CONFIRM:
                return ConfirmAnswered(n.notifyId);
        }
    }

    void OnSize(void* data) override {
        const auto& size = *static_cast<const FrameSizeMsg*>(data);
        const Vec2 wanted = FrameMeasure(List(), {size.width, size.height});
        const float width = FrameTestStyles(m_frameId, UI_CTL_DISTRICT_STYLE_FILL) ? size.width : wanted.x;
        FrameSetRect(List(), {0, 0}, {width, wanted.y});
    }
    // Reports the list's wanted width capped by the space on offer: wanting 150 gives 150 out of
    // 200, but 120 out of 120. With the available-width style it claims the full offer.
    void OnMeasure(void* data) override {
        const auto& measure = *static_cast<const FrameMeasureMsg*>(data);
        const Vec2 wanted = FrameMeasure(List(), {measure.width, measure.height});
        const float width = FrameTestStyles(m_frameId, UI_CTL_DISTRICT_STYLE_AVAILABLE_WIDTH)
                                ? measure.width
                                : std::min(measure.width, wanted.x);
        *measure.result = {width, wanted.y};
    }

    // A set of UI_CTL_DISTRICT_WAIT bits, one for each pending answer. Public because
    // UiCtlDistrictGetWait reads it.
    uint32_t m_wait = 0;

private:
    // The list is usable only if this control is enabled and no wait bit is set. Call it after
    // either changes; SetWait and ClearWait do so themselves. It does nothing while there is no
    // list child.
    void UpdateEnabled() {
        if (const HFrame list = List())
            FrameEnable(list, FrameIsEnabled(m_frameId) && !m_wait);
    }
    void SetWait(uint32_t bit) {
        m_wait |= bit;
        UpdateEnabled();
    }
    void ClearWait(uint32_t bit) {
        m_wait &= ~bit;
        UpdateEnabled();
    }

    // Refills the list and restores the selection by item word, since row indices shift when
    // counts or districts change.
    void Rebuild() {
        const HFrame list = List();
        // The selection has to be read before the clear below, which empties the rows it refers
        // to.
        const uint32_t selection = CtlDropListGetSelection(list);
        const bool remembered = selection != CTL_DROPLIST_INDEX_NULL;
        const uint32_t word = remembered ? CtlDropListGetItemData(list, selection) : 0;
        FrameSendMsg(list, DROP_CLEAR, nullptr, nullptr);
        TArray<uint32_t> words;
        UiDistrictBuildItems(m_current, m_shown, UiDistrictLiveSource(m_current.mapId, m_current.territory),
                             &words);
        TArray<char16_t> text;
        for (uint32_t w : words)
            CtlDropListAddItem(list, UiDistrictItemText(w, &text), w);
        // If the remembered row is gone, the current district is selected instead.
        // UiDistrictBuildItems always adds a row for it, so failing to find one means the two have
        // fallen out of step.
        if (remembered && SelectWord(list, word))
            return;
        if (!SelectWord(list, UiDistrictSelectionWord(m_current)))
            AssertFailed("entryWasFound", __FILE__, __LINE__);
    }

    void Show(const UiDistrict& district) {
        if (district == m_shown)
            return;
        // Set before Rebuild, which passes m_shown on so that the district gets a row that can
        // then be selected.
        m_shown = district;
        Rebuild();
        // A shown district without a map gets no row of its own, so the current district serves as
        // the fallback.
        if (!SelectWord(List(), UiDistrictSelectionWord(m_shown)))
            SelectWord(List(), UiDistrictSelectionWord(m_current));
    }

    void ListOpened() {
        const HFrame list = List();
        switch (DistrictCountsGetStatus(m_current.mapId, m_current.territory)) {
            // Fresh counts are at hand, but the rows may have been built from older ones, so the
            // list is closed, rebuilt and opened again.
            case DISTRICT_STATUS_FRESH:
                FrameSendMsg(list, DROP_CLOSE, nullptr, nullptr);
                Rebuild();
                FrameSendMsg(list, DROP_OPEN, nullptr, nullptr);
                return;
            // With any other status the list stays closed and disabled until CountsArrived sees
            // the answer, which it accepts only while this wait bit is set.
            default:
                FrameSendMsg(list, DROP_CLOSE, nullptr, nullptr);
                DistrictCountsRequest(m_current.mapId, m_current.territory);
                SetWait(UI_CTL_DISTRICT_WAIT_COUNTS);
                return;
        }
    }

    void Picked(uint32_t index) {
        const HFrame list = List();
        // The change may report no selection at all, and the index must be in range before its
        // item data is read.
        if (index == CTL_DROPLIST_INDEX_NULL || index >= CtlDropListGetCount(list))
            return;
        const uint32_t word = CtlDropListGetItemData(list, index);
        // Starts with number 0, meaning any district. Only the numbered kind fills in a number,
        // and the map is always the current one.
        UiDistrict district = {m_current.mapId, UiDistrictItemTerritory(word), UiDistrictItemLanguage(word),
                               0};
        bool dialog = false;
        switch (UiDistrictItemKind(word)) {
            case UI_DISTRICT_KIND_NUMBER:
                district.number = int32_t(UiDistrictItemNumber(word));
                break;
            case UI_DISTRICT_KIND_MORE:
                // This entry's word carries no place, so the fields decoded from it are replaced
                // and the dialog starts from the current district with no number.
                district = m_current;
                district.number = 0;
                dialog = true;
                break;
        }
        // The field displays the pick before it is confirmed. Cancelling the dialog or declining
        // the travel goes back through Show(m_current).
        Show(district);
        if (dialog)
            return OpenDialog(district);
        Chosen(district);
    }

    void OpenDialog(const UiDistrict& district) {
        if (FrameGetChild(m_frameId, UI_CTL_DISTRICT_CHILD_DIALOG))
            AssertFailed("!FrameGetChild(m_frameId, CHILD_SELECTION_DIALOG)", __FILE__, __LINE__);
        // Hands the fill style on to the dialog if this control has it.
        const uint32_t styles = DIALOG_STYLES | (FrameTestStyles(m_frameId, UI_CTL_DISTRICT_STYLE_FILL)
                                                     ? uint32_t(UI_CTL_DISTRICT_STYLE_FILL)
                                                     : 0u);
        const HFrame dialog = FrameCreate(m_frameId, styles, UI_CTL_DISTRICT_CHILD_DIALOG,
                                          UiCtlDistrictDialogProc, nullptr, nullptr);
        UiDistrict copy = district;
        FrameSendMsg(dialog, UI_CTL_DISTRICT_DIALOG_MSG_SET, &copy, nullptr);
        SetWait(UI_CTL_DISTRICT_WAIT_DIALOG);
    }

    // A district the player settled on: reported, or confirmed and travelled to.
    void Chosen(const UiDistrict& district) {
        // Without the travel style the control is only a picker: it reports the district to its
        // parent and starts no wait.
        if (!FrameTestStyles(m_frameId, UI_CTL_DISTRICT_STYLE_TRAVEL)) {
            UiDistrict copy = district;
            FrameNotify(m_frameId, UI_CTL_DISTRICT_NOTIFY_PICKED, &copy, nullptr);
            return;
        }
        // Compares with where the player is now, read live rather than from m_current, so picking
        // that same district asks nothing.
        if (district == PlayerDistrict())
            return;
        // At most one confirmation box exists, so an old one is destroyed before its child code is
        // used again.
        if (const HFrame old = FrameGetChild(m_frameId, UI_CTL_DISTRICT_CHILD_CONFIRM))
            FrameDestroy(old);
        const HFrame box = FrameCreate(m_frameId, CONFIRM_STYLES, UI_CTL_DISTRICT_CHILD_CONFIRM,
                                       UiCtlDlgMsgProc, nullptr, nullptr);
        FrameSubclass(box, UiCtlDlgProc, 0);
        TArray<char16_t> text;
        FrameSendMsg(box, MSGBOX_TEXT,
                     const_cast<char16_t*>(TextEncodeIdToBuffer(&text, TEXT_CONFIRM_TRAVEL)), nullptr);
        FrameSendMsg(box, MSGBOX_BUTTON_YES, const_cast<char16_t*>(TextEncodeIdToBuffer(&text, TEXT_YES)),
                     nullptr);
        FrameSendMsg(box, MSGBOX_BUTTON_NO, const_cast<char16_t*>(TextEncodeIdToBuffer(&text, TEXT_NO)),
                     nullptr);
        SetWait(UI_CTL_DISTRICT_WAIT_CONFIRM);
    }

    void DialogAnswered(uint32_t code, const UiDistrict* district) {
        switch (code) {
            case UI_CTL_DISTRICT_DIALOG_NOTIFY_OK:
                // Cleared before Chosen runs, as Chosen may set the confirmation wait and the list
                // should then stay disabled for that reason alone.
                ClearWait(UI_CTL_DISTRICT_WAIT_DIALOG);
                Show(*district);
                return Chosen(*district);
            case UI_CTL_DISTRICT_DIALOG_NOTIFY_CANCEL:
                ClearWait(UI_CTL_DISTRICT_WAIT_DIALOG);
                return Show(m_current);
            // A preview while the dialog is still open: the field follows the choice, but the wait
            // bit stays set.
            case UI_CTL_DISTRICT_DIALOG_NOTIFY_CHANGED:
                return Show(*district);
        }
    }

    void ConfirmAnswered(uint32_t code) {
        if (code == CONFIRM_ACCEPTED) {
            ClearWait(UI_CTL_DISTRICT_WAIT_CONFIRM);
            // The order the travel message uses: map, territory, language, number.
            uint32_t travel[4] = {m_shown.mapId, uint32_t(m_shown.territory), m_shown.language,
                                  uint32_t(m_shown.number)};
            const UiDistrictItemSource source = UiDistrictLiveSource(m_shown.mapId, m_shown.territory);
            // The list offers district 1 even where the count is 0. If counts are known and this
            // language has none, the request falls back to number 0, any district. Languages the
            // cache does not cover keep their chosen number.
            if (source.countsStatus != DISTRICT_STATUS_NONE && m_shown.language < DISTRICT_COUNT_LANGUAGES &&
                !DistrictCountsGet(m_shown.mapId, m_shown.territory, m_shown.language))
                travel[3] = 0;
            FrameBroadcastMsg(UI_MSG_DISTRICT_TRAVEL, travel, nullptr);
            // Holds the list disabled until a party notice, an abandoned travel or a cleared lock
            // reason leads to TravelAnswered.
            SetWait(UI_CTL_DISTRICT_WAIT_TRAVEL);
        } else if (code == CONFIRM_DECLINED) {
            ClearWait(UI_CTL_DISTRICT_WAIT_CONFIRM);
            Show(m_current);
        }
    }

    UiDistrict m_current;
    UiDistrict m_shown;
};

}  // namespace UiCtlDistrictDetail

uint32_t UiCtlDistrictProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlDistrictDetail;
    // The control's own messages need an existing instance. Until the slot is filled, every
    // message goes to UiCtlInstance below.
    if (hdr.param && *hdr.param) {
        auto* self = UiCtlInstanceGet<CUiCtlDistrict>(hdr);
        switch (hdr.msgId) {
            case UI_CTL_DISTRICT_MSG_SET:
                self->Set(*static_cast<const UiDistrict*>(data));
                return 0;
            case UI_MSG_DISTRICT_COUNTS:
                self->CountsArrived(*static_cast<const DistrictCountsMsg*>(data));
                return 0;
            case UI_MSG_PARTY_LOCK_REASON_CHANGED:
                // A nonzero reason does not end the travel wait. Zero, or no data, counts as the
                // answer and returns the field to the current district.
                if (data && *static_cast<const uint32_t*>(data))
                    return 0;
                self->TravelAnswered();
                return 0;
            case UI_MSG_PARTY_NOTICE:
            case UI_MSG_TRAVEL_ABANDONED:
                self->TravelAnswered();
                return 0;
        }
    }
    return UiCtlInstance<CUiCtlDistrict>(hdr, data, out);
}

// Lets other code see which answers the control is waiting for. A frame without an instance of
// this control gives 0, the same as an idle one.
uint32_t UiCtlDistrictGetWait(HFrame frameId) {
    auto* self = static_cast<UiCtlDistrictDetail::CUiCtlDistrict*>(
        static_cast<CCtlInstance*>(FrameGetClassInstance(frameId, UiCtlDistrictProc)));
    return self ? self->m_wait : 0;
}
