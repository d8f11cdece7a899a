// The party search window: the status line, the advertising row (check box and description
// editor), the invite control, the language filter, the three list pages and the command buttons
// that act on the selection of the page shown.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/PartySearch/PartySearch.h"
#include "Game/Ui/Game/PartySearch/PtSearchInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace PtSearchWindowDetail {

constexpr uint32_t BUTTON_STYLE = 0x40100;
constexpr uint32_t CHECK_STYLE = 0x10100;
constexpr uint32_t PAGE_MSG_DISABLE = 87;
constexpr uint32_t PAGE_MSG_ENABLE = 88;
constexpr uint32_t PAGE_MSG_SHOW = 93;
constexpr uint32_t PAGE_MSG_FRAME = 90;
constexpr uint32_t PAGE_MSG_IS_ENABLED = 92;
// The same number sent to the pages control adds a page, as in OnCreate; its meaning depends on
// the control that receives it.
constexpr uint32_t BUTTON_MSG_PRESS = 86;
constexpr uint32_t NOTICE_SEARCH_ADDED = 63;
constexpr uint32_t NOTICE_SEARCH_REMOVED = 73;
constexpr uint32_t MAP_FLAG_NO_HEROES = 0x4000000;
// Indexed by the button's child code, 0 to 9, so the order must follow the codes.
constexpr TextId BUTTON_TEXTS[10] = {1219, 57768, 57765, 1220, 40, 1210, 1209, 1211, 39926, 77606};
constexpr TextId PAGE_TEXTS[PT_SEARCH_LISTS] = {52140, 52139, 52138};
// Same list order as PAGE_TEXTS. The list index is also the page code, which ties together the
// tab, m_selection and partySearchTab.
constexpr FrameProc PAGE_PROCS[PT_SEARCH_LISTS] = {PtSearchPartyList, PtSearchHeroList, PtSearchHenchmanList};
// Buttons packed from the right edge, outermost first.
constexpr uint32_t RIGHT_BUTTONS[] = {4, 6, 2, 1, 5, 7, 3, 0};
constexpr uint32_t LEFT_BUTTONS[] = {8, 9};
// A message reaches the window only if it is registered here and also has a case in
// PartySearchProc; OnUiMsg then needs a case to act on it. The size messages are registered apart,
// by PtUtilRegisterSizeMessages.
constexpr uint32_t REGISTERED[] = {
    UI_MSG_HENCHMAN_ADDED,
    UI_MSG_HENCHMAN_REMOVED,
    UI_MSG_HERO_ADDED,
    UI_MSG_PARTY_ASSIGNED,
    UI_MSG_PARTY_NOTICE,
    UI_MSG_PARTY_LEADER_CHANGED,
    UI_MSG_PARTY_SEARCH_OWN_ID,
    UI_MSG_PARTY_SEARCH_CHANGED,
    UI_MSG_PARTY_SEARCH_LINK_IN,
    UI_MSG_PARTY_SEARCH_LINK_REMOVED,
    UI_MSG_PARTY_SEARCH_LINK_OUT,
    UI_MSG_PREF_FLAG_CHANGED,
    UI_MSG_PARTY_SEARCH_IS_OPEN,
};

// Reads a message payload as an array of words. Null data reads as 0, which the callers take as no
// selection or as the own party.
uint32_t Word(const void* data, uint32_t index) {
    return data ? static_cast<const uint32_t*>(data)[index] : 0;
}

bool InParty(const CharHeroData* hero) {
    return hero && hero->agentId != 0;
}

// Agent 0 means no selection and is turned down before the lookup. Party 0 is the own party.
bool HenchmanInOwnParty(uint32_t agent) {
    uint32_t index = 0;
    return agent && PartyCliFindHenchman(0, agent, &index);
}

class CWindow : public CCtlInstance {
public:
    // One selection for each list, 0 for none. The meaning differs by list: a search id for
    // parties, a hero id for heroes, an agent id for henchmen. Code that uses a value must
    // therefore know which list it came from.
    uint32_t m_selection[PT_SEARCH_LISTS] = {};
    // Index into m_selection; Activate is the one place that sets it after construction.
    uint32_t m_activeList = 0;
    // Own party size without henchmen, kept so that SendOwnSize can hand the same number to each
    // page.
    uint32_t m_ownSize = 0;

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    HFrame Pages() const { return Child(PT_SEARCH_CHILD_PAGES); }
    // Asks the pages control for the page's frame. The result stays 0 if the control does not fill
    // it in, and callers test for that.
    HFrame Page(uint32_t list) const {
        HFrame page = 0;
        FrameSendMsg(Pages(), PAGE_MSG_FRAME, PtSearchValue(list), &page);
        return page;
    }

    // The children are built before the first Activate, because that call updates the buttons, the
    // status line and the invite control and needs them all to exist.
    void OnCreate(void*) override {
        GmContext* context = GmContextExists() ? GmContextGet() : nullptr;
        // The stored tab is signed, so a negative value turns into a huge one here and fails the
        // range check below.
        const uint32_t remembered = context ? uint32_t(context->partySearchTab) : 0;
        if (remembered >= PT_SEARCH_LISTS)
            AssertFailed("context->partySearchTab < LISTS", __FILE__, __LINE__);
        const HFrame id = m_frameId;
        PtSearchText(id, 0x100, PT_SEARCH_CHILD_STATUS, u"TxtStatus");
        for (const uint32_t code : {uint32_t(PT_SEARCH_CHILD_FILTER), uint32_t(PT_SEARCH_CHILD_ADVERTISE)}) {
            const HFrame box =
                PtSearchButton(id, CHECK_STYLE, code, code == PT_SEARCH_CHILD_FILTER ? 57829 : 53637);
            FrameSetClassFlags(box, UiCtlBtnProc, UI_CTL_BTN_STYLE_CHECK, 0);
        }
        FrameCreate(id, 0x100, PT_SEARCH_CHILD_INVITE, PtInviteProc, nullptr, u"Invite");
        FrameCreate(id, 0x100, PT_SEARCH_CHILD_DESCRIPTION, PtSearchDescription, nullptr, u"Description");
        // Button codes run without a gap from 0 to PT_SEARCH_CHILD_NAME_ENTER. OnNotify depends on
        // this when it treats each code up to that one as a button.
        for (uint32_t code = 0; code <= PT_SEARCH_CHILD_NAME_ENTER; ++code)
            PtSearchButton(id, BUTTON_STYLE, code, BUTTON_TEXTS[code]);

        const HFrame pages = FrameCreate(id, 0, PT_SEARCH_CHILD_PAGES, UiCtlPageProc, nullptr, u"Lists");
        const bool partyPage = PtSearchMapAllowsSearch();
        for (uint32_t list = 0; list < PT_SEARCH_LISTS; ++list) {
            TArray<char16_t> label;
            // Where the map does not allow searching, an empty page takes the place of the party
            // list. Leaving the page out would leave page code 0 without a frame, and Activate
            // asserts on a missing one.
            const FrameProc proc =
                list == PT_SEARCH_LIST_PARTIES && !partyPage ? PtSearchEmptyPage : PAGE_PROCS[list];
            CtlPageAdd add = {TextEncodeIdToBuffer(&label, PAGE_TEXTS[list]), 0, list, proc, nullptr};
            FrameSendMsg(pages, 86, &add, nullptr);
        }
        // Must be in list order, since PtSearchStartTab returns an index into it.
        bool enabled[PT_SEARCH_LISTS] = {partyPage, HeroTabEnabled(), HenchmanTabEnabled()};
        for (uint32_t list = 0; list < PT_SEARCH_LISTS; ++list)
            FrameSendMsg(pages, enabled[list] ? PAGE_MSG_ENABLE : PAGE_MSG_DISABLE, PtSearchValue(list),
                         nullptr);
        const uint32_t start = PtSearchStartTab(remembered, enabled);
        // Activate is called directly after the page is shown, so m_activeList and the controls
        // are set up without depending on a notification from the pages control.
        FrameSendMsg(pages, PAGE_MSG_SHOW, PtSearchValue(start), nullptr);
        Activate(start);

        // Comes after the pages are added, since SendOwnSize can only reach pages that exist.
        m_ownSize = PtUtilPartySizeNoHenchmen(0);
        SendOwnSize();
        RefreshFilter();
        PtUtilRegisterSizeMessages(id);
        // Registered once the children stand, because the handlers look them up.
        for (const uint32_t msg : REGISTERED)
            FrameRegisterMsg(id, msg);
        FrameBroadcastMsg(UI_MSG_PARTY_SEARCH_OPENED, nullptr, nullptr);
    }
    void OnDestroy() override { FrameBroadcastMsg(UI_MSG_PARTY_SEARCH_CLOSED, nullptr, nullptr); }

    // The map flag is read only with a valid map id. After that, one hero found by an enumeration
    // from index 0 is enough.
    static bool HeroTabEnabled() {
        if (MissionCliGetMapId() < MISSIONS && (MissionCliGetMapFlags() & MAP_FLAG_NO_HEROES))
            return false;
        uint32_t index = 0;
        return CharCliHeroEnumData(&index) != nullptr;
    }
    static bool HenchmanTabEnabled() {
        uint32_t index = 0;
        return CharCliHenchmanEnum(&index) != 0;
    }
    // The pages control holds the enabled state, so no copy is kept here. If it gives no answer,
    // the tab counts as off.
    bool TabEnabled(uint32_t list) const {
        uint32_t on = 0;
        FrameSendMsg(Pages(), PAGE_MSG_IS_ENABLED, PtSearchValue(list), &on);
        return on != 0;
    }
    // A tab's state changed: a tab lost while shown gives way to the next enabled one.
    void SetTab(uint32_t list, bool on) {
        FrameSendMsg(Pages(), on ? PAGE_MSG_ENABLE : PAGE_MSG_DISABLE, PtSearchValue(list), nullptr);
        // Enabling a tab does not switch to it, and losing a tab that is not shown needs no
        // switch.
        if (on || m_activeList != list)
            return;
        // Read after the disable message above, so the lost tab already counts as off and the
        // search moves past it. If henchmen (2) are lost while parties (0) are enabled, the search
        // wraps round to 0.
        bool enabled[PT_SEARCH_LISTS];
        for (uint32_t i = 0; i < PT_SEARCH_LISTS; ++i)
            enabled[i] = TabEnabled(i);
        const uint32_t next = PtSearchStartTab(list, enabled);
        // Getting the same tab back means that none is enabled; the page shown then stays.
        if (next == list)
            return;
        FrameSendMsg(Pages(), PAGE_MSG_SHOW, PtSearchValue(next), nullptr);
        Activate(next);
    }

    // Makes a list the active one. The selection is asked from the page itself instead of trusting
    // the stored copy, and both members are set before the updates because Masks reads them.
    void Activate(uint32_t list) {
        if (list >= PT_SEARCH_LISTS)
            AssertFailed("No valid case for switch variable 'm_activeList'", __FILE__, __LINE__);
        const HFrame page = Page(list);
        if (!page)
            AssertFailed("listFrame", __FILE__, __LINE__);
        uint32_t selection = 0;
        FrameSendMsg(page, PT_SEARCH_PAGE_MSG_SELECTION, nullptr, &selection);
        m_selection[list] = selection;
        m_activeList = list;
        // Remembered in the game context, which outlives this window, so that the next OnCreate
        // can start on the same tab.
        if (GmContextExists())
            GmContextGet()->partySearchTab = int32_t(list);
        UpdateButtons();
        UpdateStatus();
        UpdateInvite();
    }

    // Sent to all pages, not just the active one, so that a hidden list is up to date when its tab
    // is chosen. A page without a frame is skipped.
    void SendOwnSize() {
        for (uint32_t list = 0; list < PT_SEARCH_LISTS; ++list)
            if (const HFrame page = Page(list))
                FrameSendMsg(page, PT_SEARCH_PAGE_MSG_OWN_SIZE, PtSearchValue(m_ownSize), nullptr);
    }

    // Turns the selection of the active list into shown and enabled bits. A nonzero hero or search
    // id must still exist in the client data, or the lookup asserts; a selection of 0 hides every
    // button that has a bit.
    PtSearchMasks Masks() const {
        const uint32_t selected = m_selection[m_activeList];
        switch (m_activeList) {
            case PT_SEARCH_LIST_HEROES: {
                if (!selected)
                    return {0, 0};
                const CharHeroData* hero = CharCliHeroFind(selected);
                if (!hero)
                    AssertFailed("heroData", __FILE__, __LINE__);
                return PtSearchHeroMasks(hero->hero, InParty(hero));
            }
            // Needs no lookup that could fail: an agent that is 0 or not found in the own party
            // simply counts as not in it.
            case PT_SEARCH_LIST_HENCHMEN:
                return PtSearchHenchmanMasks(PartyCliIsLeaderFlag(), selected != 0,
                                             HenchmanInOwnParty(selected));
            default: {
                if (!selected)
                    return {0, 0};
                const PartySearchEntry* party = PartyCliGetSearchEntry(selected);
                if (!party)
                    AssertFailed("party", __FILE__, __LINE__);
                // Filled by position, so the order must match the members of PtSearchPartyFacts.
                // The own size leaves henchmen out, while the other party's size is the member
                // count in its entry. The district is widened to 64 bits so that a signed and an
                // unsigned value compare by their real values.
                const PtSearchPartyFacts facts = {selected == PartyCliGetSearchOwnId(),
                                                  PartyCliIsLeaderFlag(),
                                                  int64_t(party->district) == MissionCliGetDistrict(),
                                                  PartyCliIsSearchLinkIn(selected),
                                                  PartyCliIsSearchLinkOut(selected),
                                                  PtUtilPartySizeNoHenchmen(0),
                                                  party->memberCount,
                                                  PtUtilMaxPartySize()};
                return PtSearchPartyMasks(facts);
            }
        }
    }
    // Writes both states for each button that has a bit, so nothing remains from the previous
    // selection. The layout must run afterwards, because hidden buttons take no room and the
    // others move up.
    void UpdateButtons() {
        const PtSearchMasks masks = Masks();
        for (uint32_t bit = 0; bit < PT_SEARCH_MASK_BITS; ++bit) {
            const HFrame button = Child(PtSearchMaskButton(bit));
            FrameShow(button, (masks.shown >> bit) & 1);
            FrameEnable(button, (masks.enabled >> bit) & 1);
        }
        FrameRelayout(m_frameId);
    }

    void UpdateStatus() {
        const bool leader = PartyCliIsLeaderFlag();
        const PartySearchEntry* own = PartyCliGetSearchEntry(PartyCliGetSearchOwnId());
        // A missing own entry counts as an empty description, which also keeps own from being read
        // when it is null.
        const bool empty = !own || !own->text[0];
        const TextId id = PtSearchStatusText(m_activeList, leader, own != nullptr, empty);
        TArray<char16_t> leaderName;
        if (const CodedString name = PtSearchLeaderName())
            TextAppendCodedToBuffer(&leaderName, name);
        // Adds the terminator, so that the pointer passed below is a valid empty string even when
        // there is no leader name.
        leaderName.Add(0);
        TArray<char16_t> coded;
        // The parameters must suit the text id. PtSearchStatusText returns 57317 only when there
        // is an own entry, so own is not null here. The next three ids take just the leader name,
        // and the rest take no parameter.
        if (id == 57317)
            TextEncodeToBuffer(&coded, id, TEXT_PARAM_CODED1, leaderName.Ptr(), TEXT_PARAM_LITERAL2,
                               own->text, TEXT_PARAM_END);
        else if (id == 57767 || id == 57764 || id == 57318)
            TextEncodeToBuffer(&coded, id, TEXT_PARAM_CODED1, leaderName.Ptr(), TEXT_PARAM_END);
        else
            TextEncodeIdToBuffer(&coded, id);
        CtlTextSetCodedText(Child(PT_SEARCH_CHILD_STATUS), coded.Ptr());

        const HFrame advertise = Child(PT_SEARCH_CHILD_ADVERTISE);
        // The box follows the entry that really exists, not the last click, so it is corrected
        // here if a request had no effect.
        CtlBtnSetChecked(advertise, own != nullptr);
        const bool shown = leader && PtSearchMapAllowsSearch();
        const HFrame editor = Child(PT_SEARCH_CHILD_DESCRIPTION);
        // Must be taken before FrameShow below, which would make the editor look as if it had been
        // visible all along. The editor gets 1 only at the moment it appears and 0 on other
        // refreshes.
        const bool appearing = shown && !FrameIsShown(editor);
        FrameSendMsg(editor, PT_SEARCH_DESC_MSG_RELOAD, PtSearchValue(appearing ? 1 : 0), nullptr);
        FrameShow(editor, shown);
        FrameShow(advertise, shown);
        FrameRelayout(m_frameId);
    }

    // Compares with the state the control reports and sends a message only on a change, so the
    // frequent calls from party updates do not set it again needlessly.
    void UpdateInvite() {
        const HFrame invite = Child(PT_SEARCH_CHILD_INVITE);
        const bool allowed = PtSearchInviteAllowed();
        uint32_t current = 0;
        FrameSendMsg(invite, PT_INVITE_MSG_ENABLED, nullptr, &current);
        if ((current != 0) != allowed) {
            const uint32_t words[2] = {allowed ? 1u : 0u, 0};
            FrameSendMsg(invite, PT_INVITE_MSG_ENABLE, const_cast<uint32_t*>(words), nullptr);
        }
    }

    // The box is shown only in territory 2. Its mark comes from the preference, so this also
    // serves changes made elsewhere. The party page then has to filter its rows anew.
    void RefreshFilter() {
        const HFrame box = Child(PT_SEARCH_CHILD_FILTER);
        FrameShow(box, GcGetTerritory() == 2);
        CtlBtnSetChecked(box, PrefGetFlag(PT_SEARCH_PREF_FILTER));
        if (const HFrame page = Page(PT_SEARCH_LIST_PARTIES))
            FrameSendMsg(page, PT_SEARCH_PAGE_MSG_REFILTER, nullptr, nullptr);
        FrameRelayout(m_frameId);
    }

    // Sends as little as PtSearchAdvertiseAction allows. The target is the search id to link to,
    // or 0 for a plain advert, and it goes out only with a new advert.
    void Advertise(uint32_t target) {
        // One element more than the text limit leaves room for the terminator, and the size sent
        // to the editor includes it. The zero fill and the type of 1 stand if the editor writes
        // nothing.
        char16_t text[PARTY_SEARCH_TEXT_CHARS + 1] = {};
        uint32_t type = 1;
        const HFrame editor = Child(PT_SEARCH_CHILD_DESCRIPTION);
        FrameSendMsg(editor, PT_SEARCH_DESC_MSG_TEXT, PtSearchValue(PARTY_SEARCH_TEXT_CHARS + 1), text);
        FrameSendMsg(editor, PT_SEARCH_DESC_MSG_TYPE, nullptr, &type);
        const PartySearchEntry* own = PartyCliGetSearchEntry(PartyCliGetSearchOwnId());
        switch (PtSearchAdvertiseAction(own, text, type)) {
            case PT_SEARCH_ADVERT_NONE:
                return;
            case PT_SEARCH_ADVERT_TYPE:
                PartyCliSearchSetOption(type);
                return;
            case PT_SEARCH_ADVERT_NEW:
                PartyCliSearchAdvertise(type, text, target);
                return;
        }
    }

    // Runs the command of a button on the selection of the active list. The asserts restate what
    // Masks already arranges, namely that a button can be pressed only on its own list and with
    // something selected.
    void Press(uint32_t code) {
        const uint32_t selected = m_selection[m_activeList];
        switch (code) {
            case PT_SEARCH_CHILD_ACCEPT:
                NeedList(PT_SEARCH_LIST_PARTIES, "m_activeList == LIST_PARTIES");
                if (!selected)
                    AssertFailed("searchId", __FILE__, __LINE__);
                PartyCliSearchLink(selected);
                return;
            case PT_SEARCH_CHILD_DECLINE:
            // Turning down a request from the other party and taking back an own one are the same
            // call; the link is named by the search id alone.
            case PT_SEARCH_CHILD_WITHDRAW:
                NeedList(PT_SEARCH_LIST_PARTIES, "m_activeList == LIST_PARTIES");
                PartyCliSearchUnlink(selected);
                return;
            case PT_SEARCH_CHILD_JOIN:
                NeedList(PT_SEARCH_LIST_PARTIES, "m_activeList == LIST_PARTIES");
                // A link needs an own entry. With one, the link is requested at once. Without one,
                // own is null in Advertise, so PtSearchAdvertiseAction returns
                // PT_SEARCH_ADVERT_NEW and the selected id travels along as the target of the new
                // advert.
                if (PartyCliGetSearchEntry(PartyCliGetSearchOwnId()))
                    PartyCliSearchLink(selected);
                else
                    Advertise(selected);
                return;
            case PT_SEARCH_CHILD_ADD_HERO:
                NeedList(PT_SEARCH_LIST_HEROES, "m_activeList == LIST_HEROES");
                if (!selected)
                    AssertFailed("hero", __FILE__, __LINE__);
                CharCliHeroAdd(selected);
                return;
            case PT_SEARCH_CHILD_ADD_HENCHMAN:
                NeedList(PT_SEARCH_LIST_HENCHMEN, "m_activeList == LIST_HENCHMEN");
                if (!selected)
                    AssertFailed("agentId", __FILE__, __LINE__);
                PartyCliInviteAgent(selected);
                return;
            // One button serves two lists, so the active list decides between hero id and agent
            // id. The party masks never show it, hence the assert for that list.
            case PT_SEARCH_CHILD_REMOVE:
                if (!selected)
                    AssertFailed("selectionId", __FILE__, __LINE__);
                if (m_activeList == PT_SEARCH_LIST_HEROES)
                    CharCliHeroKick(selected);
                else if (m_activeList == PT_SEARCH_LIST_HENCHMEN)
                    PartyCliKickAgent(selected);
                else
                    AssertFailed("No valid case for switch variable 'm_activeList'", __FILE__, __LINE__);
                return;
            case PT_SEARCH_CHILD_CLOSE:
                FrameClose(m_frameId);
                return;
            case PT_SEARCH_CHILD_NAME_SELECT:
            case PT_SEARCH_CHILD_NAME_ENTER: {
                NeedList(PT_SEARCH_LIST_PARTIES, "m_activeList == LIST_PARTIES");
                const PartySearchEntry* party = PartyCliGetSearchEntry(selected);
                if (!party)
                    AssertFailed("party", __FILE__, __LINE__);
                // The extra zeroed element ends the string even when the name fills all
                // PARTY_NAME_CHARS elements of the entry.
                char16_t name[PARTY_NAME_CHARS + 1] = {};
                std::copy(party->name, party->name + PARTY_NAME_CHARS, name);
                if (code == PT_SEARCH_CHILD_NAME_SELECT) {
                    FrameBroadcastMsg(UI_MSG_PLAYER_NAME_SELECT, name, nullptr);
                } else {
                    // Both the value and the name it points to live on the stack, so receivers may
                    // use them only during the broadcast.
                    const GmViewNameValue value = {0, name};
                    FrameBroadcastMsg(UI_MSG_NAME_VALUE, const_cast<GmViewNameValue*>(&value), nullptr);
                }
                return;
            }
            default:
                return;
        }
    }
    void NeedList(uint32_t list, const char* what) const {
        if (m_activeList != list)
            AssertFailed(what, __FILE__, __LINE__);
    }

    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        switch (n->childCode) {
            // Only the preference is written. The list is refiltered when UI_MSG_PREF_FLAG_CHANGED
            // arrives and calls RefreshFilter, so each change of the flag takes the same path.
            case PT_SEARCH_CHILD_FILTER:
                if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                    PrefSetFlag(PT_SEARCH_PREF_FILTER, n->notifyId == CTL_BTN_NOTIFY_CHECKED);
                return;
            case PT_SEARCH_CHILD_ADVERTISE:
                if (n->notifyId == CTL_BTN_NOTIFY_CHECKED)
                    Advertise(0);
                else if (n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                    PartyCliSearchWithdraw();
                return;
            case PT_SEARCH_CHILD_DESCRIPTION:
                OnDescription(n->notifyId);
                return;
            case PT_SEARCH_CHILD_PAGES:
                // The data member differs by notification: for a chosen tab the pointer itself is
                // the page code, while for a page's own notification it points to a CtlPageNotify
                // and may be null.
                if (n->notifyId == CTL_PAGE_NOTIFY_CHOSEN)
                    Activate(uint32_t(reinterpret_cast<uintptr_t>(n->data)));
                else if (n->notifyId == CTL_PAGE_NOTIFY_PAGE && n->data)
                    OnPage(*static_cast<const CtlPageNotify*>(n->data));
                return;
            default:
                if (n->childCode <= PT_SEARCH_CHILD_NAME_ENTER && n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Press(n->childCode);
                return;
        }
    }
    void OnDescription(uint32_t notifyId) {
        const HFrame advertise = Child(PT_SEARCH_CHILD_ADVERTISE);
        // Enter in the editor works like ticking the box: the mark is set first, then the text is
        // sent.
        if (notifyId == PT_SEARCH_DESC_NOTIFY_ENTER) {
            CtlBtnSetChecked(advertise, true);
            Advertise(0);
        } else if (notifyId == PT_SEARCH_DESC_NOTIFY_TYPE) {
            uint32_t length = 0;
            FrameSendMsg(Child(PT_SEARCH_CHILD_DESCRIPTION), PT_SEARCH_DESC_MSG_LENGTH, nullptr, &length);
            // A change of type is sent only if the party is already listed or a text has been
            // typed. Otherwise picking a type in an empty editor would list the party unasked.
            if (PartyCliGetSearchEntry(PartyCliGetSearchOwnId()) || length)
                Advertise(0);
        }
    }
    // Handles what a page reports about its rows. The page code indexes m_selection, hence the
    // check first.
    void OnPage(const CtlPageNotify& page) {
        if (page.pageCode >= PT_SEARCH_LISTS)
            AssertFailed("list < arrsize(m_selection)", __FILE__, __LINE__);
        if (page.notifyCode == PT_SEARCH_PAGE_NOTIFY_SELECTION) {
            const uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(page.data));
            // Compared before it is overwritten. A hidden page's selection is stored too, but the
            // buttons show the active list, so only a change there updates them.
            const bool changed = m_selection[page.pageCode] != id;
            m_selection[page.pageCode] = id;
            if (changed && page.pageCode == m_activeList)
                UpdateButtons();
        } else if (page.notifyCode == PT_SEARCH_PAGE_NOTIFY_ACTIVATED) {
            // Button codes to try for an activated row, in list order. For a party that has asked
            // to link, the masks hide button 5 and show button 0, so 0 is pressed; a hero already
            // in the party has button 1 disabled, so 6 is pressed.
            static constexpr uint32_t DEFAULTS[PT_SEARCH_LISTS][2] = {{5, 0}, {1, 6}, {2, 6}};
            const uint32_t* pair = DEFAULTS[page.pageCode];
            const HFrame first = Child(pair[0]);
            // Going through a button press keeps row activation on the same path as a click,
            // through OnNotify and Press.
            FrameSendMsg(FrameIsEnabled(first) && FrameIsShown(first) ? first : Child(pair[1]),
                         BUTTON_MSG_PRESS, nullptr, nullptr);
        }
    }

    // Refreshes only the parts that a message can affect. The message ids come in through
    // PartySearchProc.
    void OnUiMsg(uint32_t msgId, void* data, void* out) {
        switch (msgId) {
            case UI_MSG_HENCHMAN_ADDED:
            case UI_MSG_HENCHMAN_REMOVED:
                SetTab(PT_SEARCH_LIST_HENCHMEN, HenchmanTabEnabled());
                return;
            // No removal message is handled for heroes, so the tab is judged anew only when one is
            // added.
            case UI_MSG_HERO_ADDED:
                SetTab(PT_SEARCH_LIST_HEROES, HeroTabEnabled());
                return;
            // The assignment can change both the command buttons and whether inviting is allowed;
            // the status line is left alone.
            case UI_MSG_PARTY_ASSIGNED:
                UpdateButtons();
                UpdateInvite();
                return;
            case UI_MSG_PARTY_NOTICE: {
                const auto* notice = static_cast<const PartyUiCodeText*>(data);
                // Other party notices share this message and do not concern the window.
                if (!notice || (notice->code != NOTICE_SEARCH_ADDED && notice->code != NOTICE_SEARCH_REMOVED))
                    return;
                CtlBtnSetChecked(Child(PT_SEARCH_CHILD_ADVERTISE),
                                 PartyCliGetSearchEntry(PartyCliGetSearchOwnId()) != nullptr);
                // Null data stands for 0, a plain reload, as opposed to the 1 that UpdateStatus
                // sends when the editor appears.
                FrameSendMsg(Child(PT_SEARCH_CHILD_DESCRIPTION), PT_SEARCH_DESC_MSG_RELOAD, nullptr, nullptr);
                return;
            }
            case UI_MSG_PARTY_LEADER_CHANGED:
                UpdateButtons();
                UpdateStatus();
                UpdateInvite();
                return;
            case UI_MSG_PARTY_SEARCH_OWN_ID:
                UpdateButtons();
                UpdateStatus();
                return;
            // The two tests are independent: when the own entry is also the selected one, both the
            // buttons and the status line are updated.
            case UI_MSG_PARTY_SEARCH_CHANGED: {
                const auto* changed = static_cast<const PartyUiSearchEntry*>(data);
                if (!changed || !changed->entry)
                    return;
                const uint32_t searchId = changed->entry->searchId;
                if (m_activeList == PT_SEARCH_LIST_PARTIES && searchId == m_selection[PT_SEARCH_LIST_PARTIES])
                    UpdateButtons();
                if (searchId == PartyCliGetSearchOwnId())
                    UpdateStatus();
                return;
            }
            case UI_MSG_PARTY_SEARCH_LINK_IN:
            case UI_MSG_PARTY_SEARCH_LINK_REMOVED:
            case UI_MSG_PARTY_SEARCH_LINK_OUT:
                // The first word is the search id of the link. A link to an entry that is not
                // selected cannot change the buttons.
                if (m_activeList == PT_SEARCH_LIST_PARTIES &&
                    Word(data, 0) == m_selection[PT_SEARCH_LIST_PARTIES])
                    UpdateButtons();
                return;
            case UI_MSG_PREF_FLAG_CHANGED:
                if (Word(data, 0) == PT_SEARCH_PREF_FILTER)
                    RefreshFilter();
                return;
            // The window answers by existing: it writes 1, and without a window the asker's own
            // value stays. Askers should therefore set it to 0 first.
            case UI_MSG_PARTY_SEARCH_IS_OPEN:
                if (out)
                    *static_cast<uint32_t*>(out) = 1;
                return;
            default:
                // The first word of a size message is the party, and 0 is the own one; sizes of
                // other parties are ignored. The new size goes to the pages, and the buttons and
                // the invite control follow because both depend on room in the party.
                if (PtUtilIsSizeMessage(msgId) && Word(data, 0) == 0) {
                    m_ownSize = PtUtilPartySizeNoHenchmen(0);
                    SendOwnSize();
                    UpdateButtons();
                    UpdateInvite();
                }
                return;
        }
    }

    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        PtSearchWindowLayout(m_frameId, size->width, size->height);
    }
};

}  // namespace PtSearchWindowDetail

// Stacks status line, advert row, invite control and filter from h downwards, puts the buttons at
// y 0 and gives the pages the rest. With h 400, font 10, status 20, advert row 24, invite 20 and
// no filter, top goes 370, 346, 326, 316; buttons 22 high leave the pages 294 from y 22.
void PtSearchWindowLayout(HFrame id, float w, float h) {
    using namespace PtSearchWindowDetail;
    const float font = FrameGetFontHeight(id);
    auto child = [id](uint32_t code) { return FrameGetChild(id, code); };
    // Tests the handle first, so a missing child counts as hidden.
    auto shown = [](HFrame frame) { return frame && FrameIsShown(frame); };
    float top = h;
    const HFrame status = child(PT_SEARCH_CHILD_STATUS);
    const float statusHeight = FrameMeasure(status, {w, 0}).y;
    FrameSetRect(status, {0, top - statusHeight}, {w, statusHeight});
    top -= statusHeight + font;

    const HFrame advertise = child(PT_SEARCH_CHILD_ADVERTISE);
    const HFrame editor = child(PT_SEARCH_CHILD_DESCRIPTION);
    if (shown(editor) || shown(advertise)) {
        const float editorWidth = std::min(PT_SEARCH_EDITOR_WIDTH, w);
        // The check box is measured within the width the editor leaves over, held at 0 when the
        // window is narrower than the editor.
        const Vec2 box = FrameMeasure(advertise, {std::max(0.0f, w - editorWidth), 0});
        const float editorHeight = FrameMeasure(editor, {editorWidth, 0}).y;
        // The taller of the two sets the row height and the other is centred in it: a box of 16 in
        // a row of 24 is moved by 4.
        const float row = std::max(box.y, editorHeight);
        FrameSetRect(advertise, {0, top - row + (row - box.y) / 2}, {box.x, box.y});
        FrameSetRect(editor, {w - editorWidth, top - row + (row - editorHeight) / 2},
                     {editorWidth, editorHeight});
        top -= row;
    }
    const HFrame invite = child(PT_SEARCH_CHILD_INVITE);
    const float inviteWidth = std::min(PT_SEARCH_EDITOR_WIDTH, w);
    const float inviteHeight = FrameMeasure(invite, {inviteWidth, 0}).y;
    FrameSetRect(invite, {0, top - inviteHeight}, {inviteWidth, inviteHeight});
    top -= inviteHeight;
    const HFrame filter = child(PT_SEARCH_CHILD_FILTER);
    // A hidden filter takes no height, so RefreshFilter has to run the layout again after it shows
    // or hides the box.
    if (shown(filter)) {
        const Vec2 box = FrameMeasure(filter, {w, 0});
        FrameSetRect(filter, {0, top - box.y}, box);
        top -= box.y;
    }
    top -= font;

    float buttonHeight = 0;
    // Sets one button and returns the width it used, 0 for a hidden one, so that its neighbours
    // close the gap. It also raises buttonHeight to the tallest button placed so far.
    auto place = [&](uint32_t code, float x, bool fromRight) {
        const HFrame button = child(code);
        if (!shown(button))
            return 0.0f;
        const Vec2 natural = FrameMeasure(button, {0, 0});
        const float width = std::max(PT_SEARCH_BUTTON_MIN_WIDTH, natural.x);
        buttonHeight = std::max(buttonHeight, natural.y);
        FrameSetRect(button, {fromRight ? x - width : x, 0}, {width, natural.y});
        return width;
    };
    // The two edges move towards each other and are not checked against one another. With w 400
    // and buttons 80 wide, button 4 starts at 320 and the next shown one at 240.
    float left = 0, right = w;
    for (const uint32_t code : LEFT_BUTTONS)
        left += place(code, left, false);
    for (const uint32_t code : RIGHT_BUTTONS)
        right -= place(code, right, true);
    // Must come after both loops, since only then is buttonHeight final. In a very low window the
    // height stops at 0 instead of going negative.
    FrameSetRect(child(PT_SEARCH_CHILD_PAGES), {0, buttonHeight}, {w, std::max(0.0f, top - buttonHeight)});
}

// Frame procedure of the window. The registered messages go straight to OnUiMsg and return 0; the
// rest goes to UiCtlInstance. The cases must stay in step with REGISTERED, or a registered message
// would miss OnUiMsg.
uint32_t PartySearchProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace PtSearchWindowDetail;
    switch (hdr.msgId) {
        case UI_MSG_HENCHMAN_ADDED:
        case UI_MSG_HENCHMAN_REMOVED:
        case UI_MSG_HERO_ADDED:
        case UI_MSG_PARTY_ASSIGNED:
        case UI_MSG_PARTY_NOTICE:
        case UI_MSG_PARTY_LEADER_CHANGED:
        case UI_MSG_PARTY_SEARCH_OWN_ID:
        case UI_MSG_PARTY_SEARCH_CHANGED:
        case UI_MSG_PARTY_SEARCH_LINK_IN:
        case UI_MSG_PARTY_SEARCH_LINK_REMOVED:
        case UI_MSG_PARTY_SEARCH_LINK_OUT:
        case UI_MSG_PREF_FLAG_CHANGED:
        case UI_MSG_PARTY_SEARCH_IS_OPEN:
            UiCtlInstanceGet<CWindow>(hdr)->OnUiMsg(hdr.msgId, data, out);
            return 0;
        default:
            // Size messages are recognised by a function, not by a case, matching how OnCreate
            // registers them.
            if (PtUtilIsSizeMessage(hdr.msgId)) {
                UiCtlInstanceGet<CWindow>(hdr)->OnUiMsg(hdr.msgId, data, out);
                return 0;
            }
            break;
    }
    return UiCtlInstance<CWindow>(hdr, data, out);
}
