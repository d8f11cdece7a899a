// The district selection dialog: region, language and district lists over the game's dialog frame.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Lang/Lang.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlDistrict.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/UiMsg.h"
#include "Net/Const/GmText.h"

#include <algorithm>

namespace UiCtlDistrictDialogDetail {

// Lets the player put together a district from three drop lists, where each list depends on the
// ones before it: the region decides which languages are offered, and region and language together
// decide how many numbered districts there are. The lists themselves hold the choice; Selected
// reads them back into a UiDistrict whenever one is needed. Set fills everything for a given
// district, and a change in one list refills the later lists before the owner is told. District
// counts may have to be fetched, so opening the district list can close it again and disable the
// lists until the counts message arrives.
constexpr uint32_t TEXT_OK_FILL = 687;
constexpr uint32_t TEXT_OK = 35;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_INTERNATIONAL_LANGUAGE = 3;
constexpr uint32_t TEXT_ANY_DISTRICT = 68155;
constexpr uint32_t TEXT_DISTRICT_NUMBER = 68157;
constexpr uint32_t BUTTON_STYLES_OK = 0x44300;
constexpr uint32_t BUTTON_STYLES_CANCEL = 0x42300;
constexpr uint32_t DIALOG_STYLE = 0x20;
constexpr float DISTRICT_LIST_WIDTH = 150;
// Regions in the order the list shows them. The region number itself is stored as the item data,
// so reordering this table changes only the display.
constexpr int32_t REGION_ORDER[] = {0, 4, 3, 1, 2, 5};
constexpr int32_t INTERNATIONAL_REGION = 5;
constexpr uint32_t DROP_CLEAR = 88;
constexpr uint32_t DROP_CLOSE = 89;
constexpr uint32_t DROP_OPEN = 95;
constexpr uint32_t DROP_SELECT = 97;
constexpr uint32_t BUTTON_CLICKED = 7;
// The position in this table is also the index into m_widths. It runs from right to left on
// screen, which is why OnSize walks it backwards.
constexpr uint32_t LIST_CODES[] = {UI_CTL_DISTRICT_DIALOG_CHILD_DISTRICT,
                                   UI_CTL_DISTRICT_DIALOG_CHILD_LANGUAGE,
                                   UI_CTL_DISTRICT_DIALOG_CHILD_REGION};

// The territories a display region stands for.
struct RegionTerritories {
    // Only the first count entries mean anything; the rest are zero, which is itself a real
    // territory, so loops must stop at count.
    int32_t territories[3];
    uint32_t count;
};
// The reverse of UiDistrictTerritoryOfRegion, and the two must agree. Region 3 is the one region
// with several territories. An unknown region yields a count of 0, so callers that loop over the
// result simply find nothing.
RegionTerritories TerritoriesOf(int32_t region) {
    switch (region) {
        case 0:
            return {{0}, 1};
        case 1:
            return {{6}, 1};
        case 2:
            return {{5}, 1};
        case 3:
            return {{1, 3, 4}, 3};
        case 4:
            return {{2}, 1};
        case 5:
            return {{UI_DISTRICT_TERRITORY_INTERNATIONAL}, 1};
    }
    return {{}, 0};
}

// The language a territory's districts are known by; territory 2 offers several.
uint32_t ImpliedLanguage(int32_t territory, uint32_t chosen) {
    switch (territory) {
        case 1:
            return 1;
        case 3:
            return 6;
        case 4:
            return 8;
        case 5:
        case 6:
            return 7;
        case 2:
            return chosen;
    }
    return 0;
}

// Limits the offered regions and languages to territories that match the one of the player's
// account.
bool InAccountGroup(int32_t territory) {
    return GmDistrictRegionsMatch(int32_t(GcGetTerritory()), territory);
}

// Searches by item data, not by text or position, and the first match wins. The index travels in
// the message's data pointer itself. On a miss the current selection is left as it was.
bool SelectIfListed(HFrame list, uint32_t data) {
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        if (CtlDropListGetItemData(list, i) == data) {
            FrameSendMsg(list, DROP_SELECT, reinterpret_cast<void*>(uintptr_t(i)), nullptr);
            return true;
        }
    }
    return false;
}

// Selects the item with the data; a list that lacks it selects its first item, so that a district
// from elsewhere never leaves the dialog without a choice.
void SelectData(HFrame list, uint32_t data, const char* what) {
    if (SelectIfListed(list, data))
        return;
    const uint32_t count = CtlDropListGetCount(list);
    LogMsg(LOG_ERROR, "Ui: the district dialog has no %s %u to select; the first one is selected", what,
           data);
    // A null data pointer is index 0, the first item. An empty list is left alone, since it has no
    // item to select.
    if (count)
        FrameSendMsg(list, DROP_SELECT, nullptr, nullptr);
}

// On failure the output keeps its old value. Callers rely on this by presetting it to their own
// value for "nothing selected", such as UI_DISTRICT_LANGUAGES or 0.
bool SelectedData(HFrame list, uint32_t* data) {
    const uint32_t selection = list ? CtlDropListGetSelection(list) : CTL_DROPLIST_INDEX_NULL;
    if (selection == CTL_DROPLIST_INDEX_NULL)
        return false;
    *data = CtlDropListGetItemData(list, selection);
    return true;
}

class CUiCtlDistrictDialog : public CCtlInstance {
public:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Creates the buttons and three empty lists. The lists stay empty until the owner sends
    // UI_CTL_DISTRICT_DIALOG_MSG_SET.
    void OnCreate(void*) override {
        m_mapId = UI_DISTRICT_MAP_NONE;
        // The style changes only the text of the confirming button here.
        const bool fill = FrameTestStyles(m_frameId, UI_CTL_DISTRICT_STYLE_FILL);
        const HFrame ok = FrameCreate(m_frameId, BUTTON_STYLES_OK, UI_CTL_DISTRICT_DIALOG_CHILD_OK,
                                      UiCtlBtnProc, nullptr, nullptr);
        FrameSetClassFlags(ok, UiCtlBtnProc, UI_CTL_BTN_STYLE_MIN_WIDTH_100, 0);
        CtlBtnSetCodedText(ok, TextEncodeId(fill ? TEXT_OK_FILL : TEXT_OK));
        const HFrame cancel =
            FrameCreate(m_frameId, BUTTON_STYLES_CANCEL, UI_CTL_DISTRICT_DIALOG_CHILD_CANCEL, UiCtlBtnProc,
                        nullptr, nullptr);
        FrameSetClassFlags(cancel, UiCtlBtnProc, UI_CTL_BTN_STYLE_MIN_WIDTH_100, 0);
        CtlBtnSetCodedText(cancel, TextEncodeId(TEXT_CANCEL));
        for (uint32_t code : LIST_CODES)
            FrameCreate(m_frameId, 0x300, code, UiCtlDropListProc, nullptr, nullptr);
        // The numbered entries open wider than the district field.
        CtlDropListSetListWidth(Child(UI_CTL_DISTRICT_DIALOG_CHILD_DISTRICT), DISTRICT_LIST_WIDTH);
        // The counts message is broadcast for whatever map and territory was updated, so
        // CountsArrived has to filter it.
        FrameRegisterMsg(m_frameId, UI_MSG_DISTRICT_COUNTS);
    }

    // The order is fixed: FillLanguages reads the selected region, and FillDistricts reads both
    // region and language, so each list must have its selection before the next is filled.
    void Set(const UiDistrict& district) {
        m_mapId = district.mapId;
        const HFrame regions = Child(UI_CTL_DISTRICT_DIALOG_CHILD_REGION);
        FrameSendMsg(regions, DROP_CLEAR, nullptr, nullptr);
        const bool international =
            GmDistrictRegionsMatch(int32_t(GcGetTerritory()), UI_DISTRICT_TERRITORY_INTERNATIONAL);
        for (int32_t region : REGION_ORDER) {
            // The international region has its own test; another region is listed when at least
            // one of its territories is in the account's group.
            if (region == INTERNATIONAL_REGION ? international : RegionInGroup(region))
                CtlDropListAddItem(regions, TextEncodeId(UiDistrictRegionTextId(region)), uint32_t(region));
        }
        SelectData(regions, uint32_t(UiDistrictRegion(district.territory)), "region");
        // The language is normalised the same way as the list's items are, otherwise a territory
        // with an implied language would not be found in the list.
        FillLanguages(ImpliedLanguage(district.territory, district.language), true);
        // Numbers 0 (any) and -1 (none) both become 0, because the unsigned parameter cannot carry
        // -1.
        FillDistricts(district.number > 0 ? uint32_t(district.number) : 0);
        ShowLanguages();
        UpdateEnabled();
    }

    // Accepts only the reply this dialog is waiting for: the same map, the territory now selected,
    // and a request still pending. After that it finishes the opening that DistrictListOpened
    // interrupted.
    void CountsArrived(const DistrictCountsMsg& msg) {
        const UiDistrict selected = Selected();
        if (selected.territory == UI_DISTRICT_TERRITORIES)
            return;
        if (msg.mapId != m_mapId || msg.territory != selected.territory || !m_waitingForDistrictCountUpdate)
            return;
        // The flag must be cleared before UpdateEnabled, which reads it; with the flag still set,
        // the lists would stay disabled.
        m_waitingForDistrictCountUpdate = false;
        UpdateEnabled();
        FillDistricts(selected.number > 0 ? uint32_t(selected.number) : 0);
        FrameSendMsg(Child(UI_CTL_DISTRICT_DIALOG_CHILD_DISTRICT), DROP_OPEN, nullptr, nullptr);
    }

    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameNotifyData*>(data);
        switch (n.childCode) {
            case UI_CTL_DISTRICT_DIALOG_CHILD_OK:
                if (n.notifyId == BUTTON_CLICKED)
                    Ok();
                return;
            case UI_CTL_DISTRICT_DIALOG_CHILD_CANCEL:
                if (n.notifyId == BUTTON_CLICKED) {
                    // The owner is told while the frame still exists. Nothing may touch this
                    // object after FrameDestroy.
                    FrameNotify(m_frameId, UI_CTL_DISTRICT_DIALOG_NOTIFY_CANCEL, nullptr, nullptr);
                    FrameDestroy(m_frameId);
                }
                return;
            case UI_CTL_DISTRICT_DIALOG_CHILD_REGION:
                if (n.notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
                    // Passing the current language keeps it if the new region offers it too; false
                    // makes a miss fall back to the first language without logging an error.
                    FillLanguages(SelectedLanguage(), false);
                    // Zero asks for no particular number, so the number chosen before stays
                    // selected if the new list has it, and otherwise "any" is selected.
                    FillDistricts(0);
                    ShowLanguages();
                    UpdateEnabled();
                    // Reported last, once all three lists fit together; earlier, the owner would
                    // get the new region combined with the old language or number.
                    Changed();
                }
                return;
            case UI_CTL_DISTRICT_DIALOG_CHILD_LANGUAGE:
                if (n.notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
                    FillDistricts(0);
                    UpdateEnabled();
                    Changed();
                }
                return;
            case UI_CTL_DISTRICT_DIALOG_CHILD_DISTRICT:
                if (n.notifyId == CTL_DROPLIST_NOTIFY_OPENED)
                    DistrictListOpened();
                else if (n.notifyId == CTL_DROPLIST_NOTIFY_CHANGED)
                    Changed();
                return;
        }
    }

    void OnSize(void* data) override {
        const auto& size = *static_cast<const FrameSizeMsg*>(data);
        Vec2 button = ButtonSize(size.width, size.height);
        // The two buttons share one size and meet at the middle. With a width of 400 and buttons
        // 100 wide, OK covers 100 to 200 and Cancel 200 to 300. The lists stand above them,
        // starting at the button height.
        FrameSetRect(Child(UI_CTL_DISTRICT_DIALOG_CHILD_OK), {size.width / 2 - button.x, 0}, button);
        FrameSetRect(Child(UI_CTL_DISTRICT_DIALOG_CHILD_CANCEL), {size.width / 2, 0}, button);
        // Region, language and district from left to right, the order the player chooses them in.
        float x = 0;
        // The decrement in the condition makes the unsigned index run 2, 1, 0 and stop without
        // wrapping round.
        for (uint32_t i = 3; i-- > 0;) {
            const HFrame list = Child(LIST_CODES[i]);
            // A hidden list takes no room, so the district list moves up against the region list
            // when the languages are hidden.
            if (!FrameIsShown(list))
                continue;
            const Vec2 wanted = FrameMeasure(list, {size.width, size.height});
            // Widths only ever grow. A list that once needed 120 and now needs 90 keeps 120, so
            // refilling it does not make the row shrink.
            m_widths[i] = std::max(m_widths[i], wanted.x);
            FrameSetRect(list, {x, button.y}, {m_widths[i], wanted.y});
            x += m_widths[i];
        }
    }
    // Measures the same row that OnSize lays out and shares m_widths with it. The result is as
    // wide as the two buttons or the visible lists, whichever is wider, and as high as the tallest
    // list plus the buttons.
    void OnMeasure(void* data) override {
        const auto& measure = *static_cast<const FrameMeasureMsg*>(data);
        const Vec2 button = ButtonSize(measure.width, measure.height);
        float lists = 0;
        float tallest = 0;
        for (uint32_t i = 0; i < 3; ++i) {
            const HFrame list = Child(LIST_CODES[i]);
            if (!FrameIsShown(list))
                continue;
            const Vec2 wanted = FrameMeasure(list, {measure.width, measure.height});
            m_widths[i] = std::max(m_widths[i], wanted.x);
            lists += m_widths[i];
            tallest = std::max(tallest, wanted.y);
        }
        *measure.result = {std::max(2 * button.x, lists), tallest + button.y};
    }

private:
    // Takes the larger width and the larger height of the two, so that OK and Cancel match
    // whatever their texts are.
    Vec2 ButtonSize(float width, float height) {
        const Vec2 ok = FrameMeasure(Child(UI_CTL_DISTRICT_DIALOG_CHILD_OK), {width, height});
        const Vec2 cancel = FrameMeasure(Child(UI_CTL_DISTRICT_DIALOG_CHILD_CANCEL), {width, height});
        return {std::max(ok.x, cancel.x), std::max(ok.y, cancel.y)};
    }

    // One matching territory is enough to list the region; FillLanguages later leaves out the
    // languages of the territories that do not match.
    static bool RegionInGroup(int32_t region) {
        const RegionTerritories rt = TerritoriesOf(region);
        for (uint32_t i = 0; i < rt.count; ++i) {
            if (InAccountGroup(rt.territories[i]))
                return true;
        }
        return false;
    }

    int32_t SelectedRegion() const {
        uint32_t region = 0;
        return SelectedData(Child(UI_CTL_DISTRICT_DIALOG_CHILD_REGION), &region) ? int32_t(region)
                                                                                 : UI_DISTRICT_REGIONS;
    }
    // Gives UI_DISTRICT_LANGUAGES when nothing is selected, because SelectedData then leaves the
    // preset value alone.
    uint32_t SelectedLanguage() const {
        uint32_t language = UI_DISTRICT_LANGUAGES;
        SelectedData(Child(UI_CTL_DISTRICT_DIALOG_CHILD_LANGUAGE), &language);
        return language;
    }

    // Territory and language stay at their "none" values unless both lists have a selection, so
    // callers test the territory to see whether the choice is complete. With no number selected
    // the result is 0, meaning any district.
    UiDistrict Selected() const {
        const int32_t region = SelectedRegion();
        const uint32_t language = SelectedLanguage();
        UiDistrict district = {m_mapId, UI_DISTRICT_TERRITORIES, UI_DISTRICT_LANGUAGES, 0};
        if (region != UI_DISTRICT_REGIONS && language != UI_DISTRICT_LANGUAGES) {
            // The listed language picks the territory first: region 3 with language 6 gives
            // territory 3. Only then is the language itself replaced by the one GmDistrictLanguage
            // returns for that territory.
            district.territory = UiDistrictTerritoryOfRegion(region, language);
            district.language = GmDistrictLanguage(uint32_t(district.territory), language);
        }
        uint32_t number = 0;
        SelectedData(Child(UI_CTL_DISTRICT_DIALOG_CHILD_DISTRICT), &number);
        district.number = int32_t(number);
        return district;
    }

    // A district's own language missing from the list is logged; a region change that leaves the
    // previous language behind selects the region's first one.
    void FillLanguages(uint32_t wanted, bool district) {
        const HFrame list = Child(UI_CTL_DISTRICT_DIALOG_CHILD_LANGUAGE);
        // Read before the list is cleared, since clearing removes the items the selection refers
        // to.
        const uint32_t previous = SelectedLanguage();
        FrameSendMsg(list, DROP_CLEAR, nullptr, nullptr);
        const int32_t region = SelectedRegion();
        // The international region gets a single item under a fixed text. ShowLanguages hides the
        // list, but the item is still needed: Selected reports no territory unless a language is
        // selected.
        if (region == INTERNATIONAL_REGION) {
            uint32_t count = 0;
            const uint32_t* languages =
                GmDistrictLanguages(uint32_t(UI_DISTRICT_TERRITORY_INTERNATIONAL), &count);
            CtlDropListAddItem(list, TextEncodeId(TEXT_INTERNATIONAL_LANGUAGE), count ? languages[0] : 0);
        } else {
            // Collecting flags first merges languages that several territories share and lists
            // them in order of language number.
            bool offered[UI_DISTRICT_LANGUAGES] = {};
            const RegionTerritories rt = TerritoriesOf(region);
            for (uint32_t i = 0; i < rt.count; ++i) {
                const int32_t t = rt.territories[i];
                if (!InAccountGroup(t))
                    continue;
                uint32_t count = 0;
                const uint32_t* languages = GmDistrictLanguages(uint32_t(t), &count);
                for (uint32_t j = 0; j < count; ++j) {
                    const uint32_t l = ImpliedLanguage(t, languages[j]);
                    // The bound protects the array index.
                    if (l < UI_DISTRICT_LANGUAGES)
                        offered[l] = true;
                }
            }
            for (uint32_t l = 0; l < UI_DISTRICT_LANGUAGES; ++l) {
                if (offered[l])
                    CtlDropListAddItem(list, TextEncodeId(LangGetNameTextId(l)), l);
            }
        }
        // UI_DISTRICT_LANGUAGES as the wish means "no wish" and falls back to the language
        // selected before the refill.
        const uint32_t target = wanted != UI_DISTRICT_LANGUAGES ? wanted : previous;
        if (!CtlDropListGetCount(list))
            return;
        if (district)
            SelectData(list, target, "language");
        else if (!SelectIfListed(list, target))
            FrameSendMsg(list, DROP_SELECT, nullptr, nullptr);
    }

    // Rebuilds the list as "any" (data 0) followed by the numbers from 1. It reads the selected
    // region and language, so both must be settled first. A wanted number of 0 means to keep the
    // previous one if possible.
    void FillDistricts(uint32_t wanted) {
        const HFrame list = Child(UI_CTL_DISTRICT_DIALOG_CHILD_DISTRICT);
        uint32_t previous = 0;
        SelectedData(list, &previous);
        FrameSendMsg(list, DROP_CLEAR, nullptr, nullptr);
        CtlDropListAddItem(list, TextEncodeId(TEXT_ANY_DISTRICT), 0);
        const UiDistrict selected = Selected();
        // Without a complete region and language there is nothing to look up, and the list offers
        // just "any" and district 1.
        uint32_t n = 1;
        if (selected.territory != UI_DISTRICT_TERRITORIES)
            n = UiDistrictNumberCount(UiDistrictLiveSource(m_mapId, selected.territory), selected.language);
        TArray<char16_t> text;
        for (uint32_t i = 1; i <= n; ++i) {
            text.Clear();
            CtlDropListAddItem(
                list, TextEncodeToBuffer(&text, TEXT_DISTRICT_NUMBER, TEXT_PARAM_NUM1, i, TEXT_PARAM_END), i);
        }
        // The counts may be unknown or lower than the district asked for, so that one is added at
        // the end: with 3 known districts and 7 wanted, the list is any, 1, 2, 3, 7. Only a wanted
        // number gets this; a previous number beyond the count falls back to "any".
        if (wanted > n && wanted <= UI_DISTRICT_NUMBER_MAX) {
            text.Clear();
            CtlDropListAddItem(
                list,
                TextEncodeToBuffer(&text, TEXT_DISTRICT_NUMBER, TEXT_PARAM_NUM1, wanted, TEXT_PARAM_END),
                wanted);
        }
        const uint32_t target = wanted ? wanted : previous;
        const uint32_t count = CtlDropListGetCount(list);
        for (uint32_t i = 0; i < count; ++i) {
            if (CtlDropListGetItemData(list, i) == target) {
                FrameSendMsg(list, DROP_SELECT, reinterpret_cast<void*>(uintptr_t(i)), nullptr);
                return;
            }
        }
        FrameSendMsg(list, DROP_SELECT, nullptr, nullptr);
    }

    // The international region has one language item, so there is nothing to show. The relayout is
    // needed because showing or hiding the list moves the others.
    void ShowLanguages() {
        FrameShow(Child(UI_CTL_DISTRICT_DIALOG_CHILD_LANGUAGE), SelectedRegion() != INTERNATIONAL_REGION);
        FrameRelayout(m_frameId);
    }

    void UpdateEnabled() {
        for (uint32_t code : LIST_CODES) {
            const HFrame list = Child(code);
            // A list with a single item offers no choice and is disabled. The district list has
            // "any" and at least one number after a fill, so in practice only the pending request
            // disables it.
            FrameEnable(list, !m_waitingForDistrictCountUpdate && CtlDropListGetCount(list) >= 2);
        }
    }

    // An incomplete choice is not reported. The district is a local, so the owner must copy it
    // during the notification.
    void Changed() {
        UiDistrict district = Selected();
        if (district.territory == UI_DISTRICT_TERRITORIES)
            return;
        FrameNotify(m_frameId, UI_CTL_DISTRICT_DIALOG_NOTIFY_CHANGED, &district, nullptr);
    }

    // Shows the numbers only once the counts are fresh. The list is closed at once; with fresh
    // counts it is refilled and reopened right away, otherwise the counts are requested and
    // CountsArrived does the reopening.
    void DistrictListOpened() {
        const HFrame list = Child(UI_CTL_DISTRICT_DIALOG_CHILD_DISTRICT);
        const UiDistrict selected = Selected();
        FrameSendMsg(list, DROP_CLOSE, nullptr, nullptr);
        if (selected.territory == UI_DISTRICT_TERRITORIES)
            return;
        if (DistrictCountsGetStatus(m_mapId, selected.territory) == DISTRICT_STATUS_FRESH) {
            FillDistricts(selected.number > 0 ? uint32_t(selected.number) : 0);
            FrameSendMsg(list, DROP_OPEN, nullptr, nullptr);
            return;
        }
        if (m_waitingForDistrictCountUpdate)
            AssertFailed("!m_waitingForDistrictCountUpdate", __FILE__, __LINE__);
        DistrictCountsRequest(m_mapId, selected.territory);
        // Disabling the three lists while waiting keeps the player from changing the selection,
        // which the reply has to match. OK and Cancel stay usable.
        m_waitingForDistrictCountUpdate = true;
        UpdateEnabled();
    }

    // The asserts state what the owner may rely on. The map stays UI_DISTRICT_MAP_NONE until Set
    // has run, so a district must be set before the dialog can be confirmed.
    void Ok() {
        UiDistrict district = Selected();
        if (district.mapId == UI_DISTRICT_MAP_NONE)
            AssertFailed("MISSIONS != district.mission", __FILE__, __LINE__);
        if (district.territory == UI_DISTRICT_TERRITORIES)
            AssertFailed("TERRITORIES != district.territory", __FILE__, __LINE__);
        if (district.language == UI_DISTRICT_LANGUAGES)
            AssertFailed("LANGUAGES != district.language", __FILE__, __LINE__);
        if (district.number == -1)
            AssertFailed("(unsigned)-1 != district.instance", __FILE__, __LINE__);
        FrameNotify(m_frameId, UI_CTL_DISTRICT_DIALOG_NOTIFY_OK, &district, nullptr);
        FrameDestroy(m_frameId);
    }

    // Indexed like LIST_CODES: district, language, region.
    float m_widths[3] = {};
    uint32_t m_mapId = UI_DISTRICT_MAP_NONE;
    bool m_waitingForDistrictCountUpdate = false;
};

}  // namespace UiCtlDistrictDialogDetail

// The language matters only for region 3, where it tells the territories apart; a language other
// than 1, 6 or 8 gives none there. The other regions ignore it.
int32_t UiDistrictTerritoryOfRegion(int32_t region, uint32_t language) {
    switch (region) {
        case 0:
            return 0;
        case 1:
            return 6;
        case 2:
            return 5;
        case 3:
            switch (language) {
                case 1:
                    return 1;
                case 6:
                    return 3;
                case 8:
                    return 4;
            }
            return UI_DISTRICT_TERRITORIES;
        case 4:
            return 2;
        case 5:
            return UI_DISTRICT_TERRITORY_INTERNATIONAL;
    }
    return UI_DISTRICT_TERRITORIES;
}

uint32_t UiCtlDistrictDialogProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlDistrictDialogDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            // UiCtlDlgProc as the base procedure supplies the frame, title and close handling;
            // this class adds only the content.
            create->baseProc = UiCtlDlgProc;
            *create->styles |= DIALOG_STYLE;
            return 0;
        }
        case UI_CTL_DISTRICT_DIALOG_MSG_SET:
            // The frame's parameter holds the instance. The message is ignored when there is none,
            // as the call would otherwise go through a null pointer.
            if (hdr.param && *hdr.param)
                UiCtlInstanceGet<CUiCtlDistrictDialog>(hdr)->Set(*static_cast<const UiDistrict*>(data));
            return 0;
        case UI_MSG_DISTRICT_COUNTS:
            if (hdr.param && *hdr.param)
                UiCtlInstanceGet<CUiCtlDistrictDialog>(hdr)->CountsArrived(
                    *static_cast<const DistrictCountsMsg*>(data));
            return 0;
    }
    return UiCtlInstance<CUiCtlDistrictDialog>(hdr, data, out);
}
