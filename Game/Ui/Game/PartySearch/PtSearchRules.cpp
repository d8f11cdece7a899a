// The rules of the party search window and the battle guide: which buttons a selection shows and
// enables, what advertising sends, which texts the status lines and rows read, how rows sort and
// filter, and what the battle guide lists and offers.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/PartySearch/PartySearch.h"

namespace PtSearchRulesDetail {

// The index is the bit position in a PtSearchMasks word and the value is the button's child code,
// so button 0 sits at bit 2 and button 9 at bit 8. Button 4 has no bit, so the masks can neither
// hide nor disable it.
constexpr uint32_t MASK_BUTTONS[PT_SEARCH_MASK_BITS] = {1, 2, 0, 3, 5, 6, 7, 8, 9};
constexpr uint32_t COLLAPSE_PREFS[PT_SEARCH_TYPES] = {39, 40, 41, 42, 38};
// Three groups of three: below the limit, exactly at it, above it. Within a group come the plain
// text, the tooltip text with a second number and the row text with a second number.
// PtSearchSizeText computes the index, so the order matters.
constexpr uint32_t SIZE_TEXTS[9] = {52271, 57787, 57788, 52272, 57789, 57790, 52273, 57791, 57792};
constexpr uint32_t SORT_CODES[8] = {2, 3, 5, 4, 7, 6, 0, 1};
// The highest hero id the add request takes.
constexpr uint32_t HERO_ADD_MAX = 37;
constexpr uint32_t MAP_TYPE_BATTLE_OUTPOST = 4;
constexpr uint32_t MAP_TYPE_TOURNAMENT_OUTPOST = 15;

// Inverse of MASK_BUTTONS: Bit(0) gives 1 << 2, which is 4. A code without a bit gives 0, so
// or-ing it into a mask changes nothing and raises no error.
uint32_t Bit(uint32_t button) {
    for (uint32_t i = 0; i < PT_SEARCH_MASK_BITS; ++i)
        if (MASK_BUTTONS[i] == button)
            return 1u << i;
    return 0;
}

// The members ending in 4 serve map type 4 and those ending in 15 serve map type 15; the icon is
// shared by both.
struct BattleRow {
    uint32_t type;
    TextId title4, desc4, title15, desc15;
    uint32_t icon;
};
// Doubles as a marker: PtBattleRowTexts reports a row as not listed when its title is this id.
constexpr TextId NONE = 100298;
// Searched by the type member, not by index, so gaps are allowed: type 10 directly follows type 7.
constexpr BattleRow BATTLE_ROWS[] = {
    {0, 59785, 59786, 59787, 59788, 1},  {1, NONE, NONE, 59892, 59893, 0},
    {2, 59807, 59808, 59811, 59812, 0},  {3, 59805, 59806, 59809, 59810, 0},
    {4, 59791, 59792, 59874, 59875, 0},  {5, 59789, 59790, 59872, 59873, 0},
    {6, 59795, 59796, 59801, 59802, 2},  {7, 59797, 59798, 59803, 59804, 3},
    {10, 63135, 63136, 63137, 63138, 2},
};

}  // namespace PtSearchRulesDetail

// Walks the tabs in a circle from the remembered one. With three tabs, remembered 2 and only tab 0
// enabled, step 0 tests tab 2 and step 1 tests 3 % 3 = 0, which is returned. The remembered value
// must be below PT_SEARCH_LISTS for the fallback to be a valid tab.
uint32_t PtSearchStartTab(uint32_t remembered, const bool enabled[PT_SEARCH_LISTS]) {
    using namespace PtSearchRulesDetail;
    for (uint32_t step = 0; step < PT_SEARCH_LISTS; ++step) {
        const uint32_t tab = (remembered + step) % PT_SEARCH_LISTS;
        if (enabled[tab])
            return tab;
    }
    // No tab is enabled. CWindow::SetTab relies on getting its own tab back here to see that there
    // is nothing to switch to.
    return remembered;
}

uint32_t PtSearchMaskButton(uint32_t bit) {
    using namespace PtSearchRulesDetail;
    return bit < PT_SEARCH_MASK_BITS ? MASK_BUTTONS[bit] : PT_SEARCH_CHILD_CLOSE;
}

// Starts from button 8, adds buttons by the facts, and collects the disabled ones apart so that
// enabled is a subset of shown. For a leader of 3 in the same district, an unlinked party of 6 and
// a limit of 8, the sum 9 is too big: buttons 8, 9 and 5 are shown (0x190) and only 8 and 9 are
// enabled (0x180).
PtSearchMasks PtSearchPartyMasks(const PtSearchPartyFacts& f) {
    using namespace PtSearchRulesDetail;
    uint32_t shown = Bit(8), disabled = 0;
    // The own entry gets button 8 alone, greyed for the leader, and none of the link buttons.
    if (f.own) {
        if (f.leader)
            disabled |= Bit(8);
        return {shown, shown & ~disabled};
    }
    shown |= Bit(9);
    if (!f.sameDistrict)
        disabled |= Bit(9);
    if (f.leader) {
        // Sizes from the server are summed wide: a wrapped sum must not pass as fitting.
        const bool tooBig = uint64_t(f.ownSize) + f.theirSize > f.limit;
        // With links in both directions no link button is added; only 8 and 9 remain.
        if (f.linkIn && f.linkOut) {
        } else if (f.linkOut) {
            shown |= Bit(7);
        } else if (f.linkIn) {
            // Size blocks only button 0. Button 3 stays enabled, so a request that is too big can
            // still be answered.
            shown |= Bit(0) | Bit(3);
            if (tooBig)
                disabled |= Bit(0);
        } else {
            shown |= Bit(5);
            if (tooBig)
                disabled |= Bit(5);
        }
    }
    return {shown, shown & ~disabled};
}

// Both buttons are shown for either state and at most one is enabled, so the row of buttons does
// not shift when a hero joins or leaves. Hero 38 outside the party enables neither, yet inside the
// party it can still be removed.
PtSearchMasks PtSearchHeroMasks(uint32_t hero, bool inParty) {
    using namespace PtSearchRulesDetail;
    const uint32_t shown = Bit(1) | Bit(6);
    // The add request takes only the heroes of its range; another one keeps its button off.
    uint32_t enabled = inParty ? Bit(6) : Bit(1);
    if (!inParty && (hero == 0 || hero > HERO_ADD_MAX))
        enabled = 0;
    return {shown, enabled};
}

PtSearchMasks PtSearchHenchmanMasks(bool leader, bool selected, bool inParty) {
    using namespace PtSearchRulesDetail;
    if (!leader || !selected)
        return {0, 0};
    return {Bit(2) | Bit(6), inParty ? Bit(6) : Bit(2)};
}

// Decides how little has to be sent. The same text and type need nothing, the same text with
// another type needs only the type, and a changed text or a missing own entry needs a new advert.
// A null text compares as an empty one.
PtSearchAdvert PtSearchAdvertiseAction(const PartySearchEntry* own, const char16_t* text, uint32_t type) {
    using namespace PtSearchRulesDetail;
    if (own && StrCmp(own->text, text ? text : u"", PARTY_SEARCH_TEXT_CHARS) == 0)
        return own->category == type ? PT_SEARCH_ADVERT_NONE : PT_SEARCH_ADVERT_TYPE;
    return PT_SEARCH_ADVERT_NEW;
}

// Being leader is tested before ownEntry, so descriptionEmpty counts only for a member whose party
// is listed. CWindow::UpdateStatus picks the text parameters by these ids, so a changed id must be
// changed there too.
TextId PtSearchStatusText(uint32_t list, bool leader, bool ownEntry, bool descriptionEmpty) {
    using namespace PtSearchRulesDetail;
    switch (list) {
        case PT_SEARCH_LIST_HEROES:
            return 57769;
        case PT_SEARCH_LIST_HENCHMEN:
            return leader ? 57766 : 57767;
        default:
            if (leader)
                return 52135;
            if (ownEntry)
                return descriptionEmpty ? 57764 : 57317;
            return 57318;
    }
}

// Both counts must be strictly below their limits, since an invitation needs a free place: 8 of 8
// is refused. Map type 4 skips the size tests, but not the leader and entry tests before them.
bool PtSearchInviteAllowedFor(bool leader, bool hasEntry, uint32_t mapType, uint32_t size, uint32_t sizeLimit,
                              uint32_t players, uint32_t playerLimit) {
    using namespace PtSearchRulesDetail;
    if (!leader || hasEntry)
        return false;
    if (mapType == MAP_TYPE_BATTLE_OUTPOST)
        return true;
    return size < sizeLimit && players < playerLimit;
}

bool PtSearchInviteAllowed() {
    using namespace PtSearchRulesDetail;
    const uint32_t mapId = MissionCliGetMapId();
    // The id must be inside the mission table before the row is fetched.
    if (mapId >= MISSIONS)
        return false;
    const ConstMission* row = ConstMissionGetClientData(mapId);
    return PtSearchInviteAllowedFor(PartyCliIsLeaderFlag(), PartyCliHasSearch(), MissionCliGetMapType(),
                                    PtUtilPartySize(0), row->value7, PartyCliGetMemberCount(0), row->value9);
}

bool PtSearchMapAllowsSearch() {
    using namespace PtSearchRulesDetail;
    const uint32_t mapId = MissionCliGetMapId();
    if (mapId >= MISSIONS)
        return false;
    const ConstMission* row = ConstMissionGetClientData(mapId);
    // These two row values are the limits that PtSearchInviteAllowed passes on as party size and
    // player count. A limit of 1 leaves no room for another member, so searching is off.
    return MissionCliGetMapType() != MAP_TYPE_BATTLE_OUTPOST && row->value7 != 1 && row->value9 != 1;
}

uint32_t PtSearchCollapsePref(uint32_t type) {
    using namespace PtSearchRulesDetail;
    return type < PT_SEARCH_TYPES ? COLLAPSE_PREFS[type] : 0;
}

// All conditions must hold at once. A link in either direction keeps the entry visible in spite of
// the language filter, so a pending request cannot vanish from the list.
bool PtSearchHidden(bool territoryTwo, bool linkIn, bool linkOut, bool filterOn, bool otherLanguage) {
    using namespace PtSearchRulesDetail;
    return territoryTwo && !linkIn && !linkOut && filterOn && otherLanguage;
}

// An outgoing link weighs more than an incoming one: none 0, in 1, out 2, both 3.
uint32_t PtSearchRank(bool linkIn, bool linkOut) {
    using namespace PtSearchRulesDetail;
    return 2 * uint32_t(linkOut) + uint32_t(linkIn);
}

// True when A belongs below B: the lower rank goes down, and within a rank the larger key does.
// Equal rows give false both ways, which keeps the order strict.
bool PtSearchRowAfter(uint32_t rankA, uint32_t keyA, uint32_t rankB, uint32_t keyB) {
    using namespace PtSearchRulesDetail;
    if (rankA != rankB)
        return rankA < rankB;
    return keyA > keyB;
}

TextId PtSearchSizeText(bool own, uint32_t s, uint32_t n, uint32_t m, uint32_t second, bool tooltip) {
    using namespace PtSearchRulesDetail;
    // Sums in 64 bits: a size from the server must not wrap into "fits".
    const uint64_t total = uint64_t(s) + n;
    // Picks the group start, 0, 3 or 6; the own row stays in the first group whatever its size.
    // With s 4, n 4 and m 8 the start is 3, and a nonzero second in a tooltip makes it 4, text
    // 57789.
    uint32_t index = own || total < m ? 0 : total == m ? 3 : 6;
    if (second)
        index += tooltip ? 1 : 2;
    return SIZE_TEXTS[index];
}

TextId PtSearchStatusLineText(bool own, uint32_t flags, bool ready) {
    using namespace PtSearchRulesDetail;
    if (!(flags & 1))
        return 8;
    if (own)
        return 64898;
    return ready ? 64057 : 64056;
}

TextId PtSearchDistrictText(bool here, bool territoryTwo) {
    using namespace PtSearchRulesDetail;
    if (here)
        return territoryTwo ? 57762 : 52270;
    return territoryTwo ? 57761 : 52269;
}

uint32_t PtSearchIconImage(uint32_t bits) {
    using namespace PtSearchRulesDetail;
    // Only the low two bits count; higher bits are masked off and do not affect the image.
    switch (bits & 3) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return 2;
        default:
            return PT_SEARCH_NO_ICON;
    }
}

void PtSearchTooltipSide(float centre, float middle, uint32_t* flags, uint32_t* anchor) {
    using namespace PtSearchRulesDetail;
    // A centre exactly on the middle counts as left.
    const bool left = centre <= middle;
    *flags = left ? 5 : 3;
    *anchor = left ? 10 : 12;
}

TextId PtSearchRequestText(uint32_t bits) {
    using namespace PtSearchRulesDetail;
    switch (bits & 3) {
        case 3:
            return 57772;
        case 1:
            return 57770;
        case 2:
            return 57771;
        default:
            return NONE;
    }
}

TextId PtSearchCategoryTitle(bool filtered) {
    using namespace PtSearchRulesDetail;
    return filtered ? 57885 : 57884;
}

uint32_t PtBattleSortCode(uint32_t type) {
    using namespace PtSearchRulesDetail;
    if (type < 8)
        return SORT_CODES[type];
    // The table covers types 0 to 7 only. Others are logged and get code 0, the same code as type
    // 6.
    LogMsg(LOG_ERROR, "Battle type %u is not being handled by CBattleGuideFrame::BattleTypeToSortCodeLut()!",
           type);
    return 0;
}

// The texts are written before the title is tested, so a false return may still have changed them.
// Type 1 shows this: map type 4 fills in NONE and returns false, while map type 15 gives 59892 and
// true.
bool PtBattleRowTexts(uint32_t type, uint32_t mapType, PtBattleTexts* texts) {
    using namespace PtSearchRulesDetail;
    if (mapType != MAP_TYPE_BATTLE_OUTPOST && mapType != MAP_TYPE_TOURNAMENT_OUTPOST)
        return false;
    for (const BattleRow& row : BATTLE_ROWS) {
        if (row.type != type)
            continue;
        const bool four = mapType == MAP_TYPE_BATTLE_OUTPOST;
        *texts = {four ? row.title4 : row.title15, four ? row.desc4 : row.desc15, row.icon};
        return texts->title != NONE;
    }
    return false;
}

// Type 3 shares its text with type 5 but also needs a team name. Type 7 is refused for ticket kind
// 1. An unknown type shows the text of type 6, disabled.
PtBattleEnter PtBattleEnterButton(bool selected, uint32_t type, bool teamNameEmpty, uint32_t ticketKind) {
    using namespace PtSearchRulesDetail;
    if (!selected)
        return {59780, false};
    switch (type) {
        case 0:
        case 1:
        case 2:
        case 4:
            return {59871, true};
        case 3:
            return {63140, !teamNameEmpty};
        case 5:
            return {63140, true};
        case 6:
            return {59783, true};
        case 7:
            return {59784, ticketKind != 1};
        default:
            return {59783, false};
    }
}
