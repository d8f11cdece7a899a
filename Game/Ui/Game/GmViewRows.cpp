// Game messages that open the view's windows or post its chat lines: the announcement and the HUD
// label, the heroes' arrival and behaviour lines, the skill capture and placement dialogs, the
// guild's invitations and members coming and going, the items picked up and the bags added, the
// party's locks and results, the layout query, the trade asked of another player, the item
// upgrade from the slot's request to the window the server opens, and the account hint popups.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Friend/FriendCli.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Trade/TradeCli.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/Game/Controls/GmCtlSkListContext.h"
#include "Game/Ui/Game/GmChat.h"
#include "Game/Ui/Game/GmHint.h"
#include "Game/Ui/Game/GmLabel.h"
#include "Game/Ui/Game/GmPerson.h"
#include "Game/Ui/Game/GmSkDialogs.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/Game/GmWalk.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace GmViewRowsLocal {
using namespace GmViewDetail;
namespace {

constexpr uint32_t CHILD_LABEL = 0;
constexpr uint32_t CHILD_PARTY_ERROR = 6;
constexpr uint32_t NAME_TAG_FIRST = 0x3000000;
constexpr uint32_t HERO_IN_CINEMATIC_MAPS = 16;
constexpr uint32_t MAP_FLAG_NO_DECKS = 0x40000;
constexpr uint32_t MAP_FLAG_PARTY_LOCKS = 0x80000;
constexpr uint32_t FRIEND_CATEGORY_PARTY = 3;
constexpr uint32_t PREF_ITEM_PICKUP = 48;
constexpr uint32_t PREF_NONE = 109;
constexpr uint32_t INVENTORY_MSG_SHOW_ITEM = 88;
constexpr uint32_t TRADE_MSG_RAISE = 86;
constexpr uint32_t TRADE_MSG_PARTNER = 88;
constexpr uint32_t REMINDER_POINTS = 10;
constexpr uint32_t KEY_DECK_BUILDER = 143;
constexpr uint32_t KEY_INVENTORY = 139;
constexpr uint32_t PARTY_CODE_DETAILED = 81;

enum : TextId {
    TEXT_UNKNOWN = 3,
    TEXT_NAME_SAYS = 1643,
    TEXT_ATTRIB_REMINDER = 56362,
    TEXT_AI_MODE_FIRST = 56359,
    TEXT_HERO_ARRIVED = 82876,
    TEXT_HERO_NAME_16 = 82779,
    TEXT_GUILD_INVITE = 32919,
    TEXT_GUILD_INVITE_ALLIANCE = 1844,
    TEXT_GUILD_INVITE_OTHER = 32920,
    TEXT_QUEST_UPDATED = 1735,
    TEXT_SEARCH_JOINED = 57793,
    TEXT_NO_SKILLS = 56560,
    TEXT_NO_WEAPON = 56561,
    TEXT_GUILD_NAME = 32921,
    TEXT_GUILD_TAG = 32922,
    TEXT_GUILD_MOTD = 32923,
};

// The party's notices (UI_MSG_PARTY_NOTICE) are not among them: the party client posts the text of
// each code that has one to the chat itself, and a line of the view's would show every notice twice
// (and a "no text" line for the codes without one, whose notice carries that text).
constexpr uint32_t ROW_MSGS[] = {
    UI_MSG_ATTRIB_UNLISTED,      UI_MSG_ATTRIB_CHANGED,
    UI_MSG_SERVER_NOTICE,        UI_MSG_CHAT_NOTICE,
    UI_MSG_HERO_ACTIVATED,       UI_MSG_HERO_AI_MODE,
    UI_MSG_SERVER_KIND_1,        UI_MSG_MOVEMENT_RELEASED,
    UI_MSG_LISTS_REVERSED,       UI_MSG_PLAYER_FLAGS,
    UI_MSG_PLAYER_NAME_SELECT,   UI_MSG_SKILL_NOTICE,
    UI_MSG_GUILD_INVITE_ADDED,   UI_MSG_GUILD_MEMBER_UPDATED,
    UI_MSG_ITEM_BAG_ADDED,       UI_MSG_ITEM_PICKED_UP,
    UI_MSG_PARTY_ENTERING,       UI_MSG_PARTY_PLAYER_ADDED,
    UI_MSG_PARTY_LOCK_CHANGED,   UI_MSG_PARTY_LOCK_REASON_CHANGED,
    UI_MSG_PARTY_REQUEST_RESULT, UI_MSG_LAYOUT_QUERY_WINDOWS,
    UI_MSG_AUTO_TOURN_TOGGLE,    UI_MSG_DECK_BUILDER_OPEN,
    UI_MSG_INV_DYE_EQUIPMENT,    UI_MSG_HAIR_STYLE_SHOW,
    UI_MSG_CORE_ACTION_PLAYER,   UI_MSG_INV_APPLY_UPGRADE,
    UI_MSG_ITEM_UPGRADE_READY,   UI_MSG_ITEM_UPGRADE_OPEN,
    UI_MSG_CHALLENGE_CHANGED,    UI_MSG_PARTY_SEARCH_LINK_IN,
    UI_MSG_ACCOUNT_HINT_0,       UI_MSG_ACCOUNT_HINT_1,
    UI_MSG_CHAR_NOTICE,
};

uint32_t RowWord(const void* data, uint32_t index) {
    uint32_t w = 0;
    if (data)
        std::memcpy(&w, static_cast<const uint32_t*>(data) + index, 4);
    return w;
}
uint32_t RowValue(const void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}
uintptr_t Param(const void* data) {
    return reinterpret_cast<uintptr_t>(data);
}

CodedString AgentName(AgentId agent) {
    return AvValidate(agent) ? CharCliAgentGetName(agent) : TextEncodeId(TEXT_UNKNOWN);
}

// A window that shows one record at a time: the old one goes before the new one opens.
void OpenAnew(HFrame view, uint32_t dialog, const void* record) {
    if (const HFrame open = DialogGetFrame(view, dialog))
        FrameDestroy(open);
    if (record)
        GmViewOpenDialog(view, dialog, true, Param(record));
}

// The key's name as bound now (the key action's own name when nothing is bound).
CodedString KeyName(uint32_t keyAction) {
    uint32_t cursor = 0;
    uint32_t key = 0;
    return ConstKeyGetName(FrameEnumKeys(keyAction, &cursor, &key) ? key : keyAction);
}

// The unspent points of a hero, or 0 while the server has not told its attributes yet.
bool HeroHasPointsToSpend(AgentId agent, int32_t* points) {
    *points = CharCliAttribHasState(agent) ? CharCliAttribGetPointsAvail(agent) : 0;
    return *points >= int32_t(REMINDER_POINTS) && *points > CharCliAttribGetPointsSecond(agent) / 2;
}

CodedString PointsReminder(int32_t points) {
    return TextEncode(TEXT_ATTRIB_REMINDER, TEXT_PARAM_NUM1, uint32_t(points), TEXT_PARAM_CODED1,
                      KeyName(KEY_DECK_BUILDER), TEXT_PARAM_END);
}

void HeroNoDecksLine(const CharActiveHero* hero) {
    if (hero->hero == HERO_IN_CINEMATIC_MAPS && (MissionCliGetMapFlags() & MAP_FLAG_NO_DECKS))
        CommCliAddMessage(10, TextEncode(TEXT_HERO_ARRIVED, TEXT_PARAM_CODED1,
                                         TextEncodeId(TEXT_HERO_NAME_16), TEXT_PARAM_END));
}

// A hero with unspent points is reminded of them as it arrives.
void HeroArrived(const CharActiveHero* hero) {
    if (!hero)
        return;
    int32_t points = 0;
    if (HeroHasPointsToSpend(hero->agent, &points)) {
        const CodedString reminder = PointsReminder(points);
        TArray<char16_t> line;
        TextEncodeToBuffer(&line, TEXT_NAME_SAYS, TEXT_PARAM_CODED1, AgentName(hero->agent),
                           TEXT_PARAM_CODED2, reminder, TEXT_PARAM_END);
        CommCliAddMessage(11, line.Ptr());
    }
    HeroNoDecksLine(hero);
}

// A line in the hero's voice: its own name when its record has one, else its agent's.
void HeroSays(const CharActiveHero* hero, CodedString body) {
    TArray<char16_t> line;
    const CharHeroData* data = CharCliHeroFind(hero->hero);
    if (data && data->name[0])
        TextEncodeToBuffer(&line, TEXT_NAME_SAYS, TEXT_PARAM_LITERAL1, data->name, TEXT_PARAM_CODED2, body,
                           TEXT_PARAM_END);
    else  // an active hero is known to the character client by its row of the hero table
        TextEncodeToBuffer(&line, TEXT_NAME_SAYS, TEXT_PARAM_CODED1, CharCliAgentGetName(hero->agent),
                           TEXT_PARAM_CODED2, body, TEXT_PARAM_END);
    CommCliAddMessage(11, line.Ptr());
}

bool HeroSkillBarEmpty(AgentId agent) {
    for (uint32_t hotKey = 0; hotKey < CHAR_SKILL_HOTKEYS; ++hotKey) {
        uint32_t skill = 0;
        uint32_t copy = 0;
        CharCliSkillBarGetHotKey(agent, hotKey, &skill, &copy);
        if (skill)
            return false;
    }
    return true;
}

// An inventory the item client has not heard of says nothing about the hero's weapon.
bool HeroUnarmed(uint32_t inventoryId) {
    if (!ItemCliHasInventoryId(inventoryId))
        return false;
    bool active = false;
    return ItemCliGetEquippedItem(inventoryId, 0, &active) == 0;
}

// What each hero still lacks, said as the map begins.
void HeroReminders() {
    const bool gameMap = MissionCliGetMap() == MISSION_MAP_GAME;
    uint32_t index = 0;
    while (const CharActiveHero* hero = CharCliHeroEnum(&index)) {
        if (!hero->agent)
            continue;
        int32_t points = 0;
        if (HeroHasPointsToSpend(hero->agent, &points))
            HeroSays(hero, PointsReminder(points));
        if (gameMap && HeroSkillBarEmpty(hero->agent))
            HeroSays(hero, TextEncode(TEXT_NO_SKILLS, TEXT_PARAM_CODED1, KeyName(KEY_DECK_BUILDER),
                                      TEXT_PARAM_END));
        if (gameMap && HeroUnarmed(hero->inventoryId))
            HeroSays(hero,
                     TextEncode(TEXT_NO_WEAPON, TEXT_PARAM_CODED1, KeyName(KEY_INVENTORY), TEXT_PARAM_END));
        HeroNoDecksLine(hero);
    }
}

// The own guild's name, tag and message of the day greet the player in an outpost.
void GuildLines() {
    static const struct {
        TextId text;
        uint32_t kind;
    } LINES[] = {{TEXT_GUILD_MOTD, GUILD_TEXT_MOTD},
                 {TEXT_GUILD_NAME, GUILD_TEXT_NAME},
                 {TEXT_GUILD_TAG, GUILD_TEXT_TAG}};
    for (const auto& line : LINES)
        if (const char16_t* text = GuildCliGetText(line.kind))
            CommCliAddMessage(10, TextEncode(line.text, TEXT_PARAM_LITERAL1, text, TEXT_PARAM_END));
}

// The character client refuses AI modes past the last at receipt: another here is a fault.
void HeroAiMode(const CharActiveHero* hero) {
    if (!hero)
        return;
    if (hero->aiMode >= CHAR_AI_MODES)
        AssertFailed("No valid case for switch variable 'hero.aiMode'", __FILE__, __LINE__);
    TArray<char16_t> line;
    TextEncodeToBuffer(&line, TEXT_NAME_SAYS, TEXT_PARAM_CODED1, AgentName(hero->agent), TEXT_PARAM_CODED2,
                       TextEncodeId(TEXT_AI_MODE_FIRST + hero->aiMode), TEXT_PARAM_END);
    CommCliAddMessage(11, line.Ptr());
}

// The server's two lists of a boss capture: the skills come first (list 0), the bosses second.
void SkillCapture(HFrame view, const CharListsNotice* lists) {
    if (!lists)
        return;
    const GmSkCaptureCreate create = {lists->count1, lists->values1, lists->count0, lists->values0};
    OpenAnew(view, GM_DLG_SKILL_CAPTURE, &create);
}

// A trainer's skill {agent, skill, owned}: the placement dialog, and the trainer is talked to.
void SkillTrainer(HFrame view, const void* data) {
    GmViewCloseDialogs(view);
    const GmSkPlaceCreate create = {RowWord(data, 1), 0, RowWord(data, 2)};
    GmViewOpenDialog(view, GM_DLG_SKILL_PLACE, true, Param(&create));
    View().dialogueAgent = RowWord(data, 0);
}

void NameTagForward(HFrame view, uint32_t msgId, void* data) {
    const AgentId agent = CharCliPlayerGetAgent(RowWord(data, 0));
    // Agent ids past the overlay range have no name tag (see the overlays' codes).
    if (!agent || agent >= GM_VIEW_CHILD_OVERLAY_FIRST)
        return;
    if (const HFrame tag = FrameGetChild(view, NAME_TAG_FIRST + agent))
        FrameSendMsg(tag, msgId, data, nullptr);
}

void GuildInvite(const GuildClient::Invite* invite) {
    if (!invite)
        AssertFailed("msg.data", __FILE__, __LINE__);
    switch (invite->kind) {
        case 0:
            CommCliAddMessage(
                10, TextEncode(TEXT_GUILD_INVITE, TEXT_PARAM_LITERAL1, invite->guildName, TEXT_PARAM_END));
            return;
        case 1:
        case 2:
            CommCliAddMessage(
                10, TextEncode(invite->kind == 1 ? TEXT_GUILD_INVITE_ALLIANCE : TEXT_GUILD_INVITE_OTHER,
                               TEXT_PARAM_LITERAL1, invite->tag, TEXT_PARAM_LITERAL2, invite->guildName,
                               TEXT_PARAM_END));
            return;
        default:
            return;
    }
}

const GuildClient::Member* GuildMemberNamed(const char16_t* name) {
    uint32_t iterator = 0;
    while (const GuildClient::Member* member = GuildCliNextMember(&iterator))
        if (StrCmp(member->name, name, GUILD_MEMBER_NAME_CHARS) == 0)
            return member;
    return nullptr;
}

// Another member of the guild came online or went: the person notices say so.
void GuildMemberUpdated(const GuildUiMemberUpdated* update) {
    if (!update)
        AssertFailed("msg.data", __FILE__, __LINE__);
    const char16_t* own = GuildCliGetPlayerName();
    if (!update->name || (own && StrCmp(update->name, own, GUILD_MEMBER_NAME_CHARS) == 0))
        return;
    const GuildClient::Member* member = GuildMemberNamed(update->name);
    if (!member)
        return;
    if (!update->oldPresence && member->presence)
        PersonNotifyGuildMemberOnline(member->name, member->displayName);
    else if (update->oldPresence && !member->presence)
        PersonNotifyGuildMemberOffline(member->name, member->displayName);
}

// The flag preference that remembers a bag of that slot (none past the belt pouch).
uint32_t BagFlagPref(uint32_t bagSlot) {
    return bagSlot < 4 ? 61 + bagSlot : bagSlot == 4 ? 79 : PREF_NONE;
}

// The first item picked up shows the inventory once, outside the first region.
void ItemPickedUp(HFrame view, uint32_t item) {
    if (!item || !PrefGetFlag(PREF_ITEM_PICKUP))
        return;
    if (MissionCliGetMapRegion() != 1) {
        PrefSetFlag(PREF_ITEM_PICKUP, false);
        return;
    }
    if (!ItemCliValidate(item))
        return;
    const uint32_t type = ItemCliGetData(item)->type;
    if (type == 6 || type == 20)
        return;
    if (const HFrame inventory = GmViewOpenDialog(view, GM_DLG_INVENTORY, true, 0))
        FrameSendMsg(inventory, INVENTORY_MSG_SHOW_ITEM, reinterpret_cast<void*>(uintptr_t(item)), nullptr);
    PrefSetFlag(PREF_ITEM_PICKUP, false);
}

// Outposts where the party's locks rule the party window: a lock shows it, a released one hides it;
// an unlocked leader without its error box gets the battle guide.
void PartyLockReason(HFrame view, uint32_t value) {
    if (MissionCliGetMap() != MISSION_MAP_OUTPOST || !(MissionCliGetMapFlags() & MAP_FLAG_PARTY_LOCKS))
        return;
    GmViewSetShowType(view, CHILD_PARTY, value != 0, 0);
    if (!value && PartyCliIsMembershipLocked() && !FrameGetChild(view, CHILD_PARTY_ERROR) &&
        PartyCliIsLeaderFlag())
        GmViewOpenDialog(view, GM_DLG_BATTLE_GUIDE, true, 0);
}

void PartyRequestResult(HFrame view, const PartyUiRequestResult* result) {
    if (!result || result->kind != PARTY_REQUEST_RESULT_KIND || !PartyCliIsLeaderFlag())
        return;
    const CodedString text = result->text && result->text[0] ? result->text : TextEncodeId(TEXT_UNKNOWN);
    UiErrorDialogCreate(view, CHILD_PARTY_ERROR, text, result->code == PARTY_CODE_DETAILED, false);
}

// A trade asked of another player: the open trade with that player comes forward, one with
// another player ends first.
void TradeWith(HFrame view, AgentId agent) {
    if (!AvValidate(agent)) {
        LogMsg(LOG_ERROR, "Game view: no trade with agent %u (not in view)", agent);
        return;
    }
    if (const HFrame trade = DialogGetFrame(view, GM_DLG_TRADE)) {
        uint32_t partner = 0;
        FrameSendMsg(trade, TRADE_MSG_PARTNER, nullptr, &partner);
        if (partner && partner == AvCharGetPlayerId(agent)) {
            FrameSendMsg(trade, TRADE_MSG_RAISE, nullptr, nullptr);
            return;
        }
        FrameClose(trade);
        TradeCliClose();
    }
    CharCliTradeRequest(agent);
}

// The customization dialog asks for the view's customizable elements.
void LayoutQuery(HFrame view, DlgLayoutQuery* query) {
    GmViewCustomize table{};
    GmViewGetCustomizeTable(view, &table);
    *query = {table.view, table.codeCount, table.codes, table.flags, table.windowPrefs, table.end};
}

// One account hint popup at a time: a new one takes the place of the last, which it does not fade
// in over. Kind 0 is placed in the middle of the screen. Kinds 1 and 2 ask for the upper left, but
// they are modal popups (they keep the input until closed), which the frame system centres on the
// screen whatever place they ask for.
void AccountHint(HFrame view, uint32_t kind, const void* record) {
    constexpr float FADE_SECONDS = 0.5f;
    constexpr float CORNER_X = 25.0f;
    constexpr float CORNER_BELOW_TOP = 198.0f;
    const HFrame old = FrameGetChild(view, GM_HINT_POPUP_CHILD);
    if (old)
        FrameDestroy(old);
    GmHintPopupCreate create = {kind, record};
    const HFrame popup =
        FrameCreate(view, kind == 0 ? 0x320 : 0x330, GM_HINT_POPUP_CHILD, GmHintPopupProc, &create, nullptr);
    if (!popup)
        AssertFailed("popup", __FILE__, __LINE__);
    FrameSetMouseFlags(popup, 0x11, ~0u);
    FrameSubclass(popup, UiCtlHintProc, kind == 0 ? 4 : 5);
    if (!old)
        FrameFadeOpacity(popup, 0.0f, 1.0f, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    const float w = View().size[0], h = View().size[1];
    const Vec2 at = kind == 0 ? Vec2{(w - GM_HINT_POPUP_WIDTH) / 2, (h - GM_HINT_POPUP_HEIGHT) / 2}
                              : Vec2{CORNER_X, h - CORNER_BELOW_TOP};
    FrameSetRect(popup, at, {GM_HINT_POPUP_WIDTH, GM_HINT_POPUP_HEIGHT});
}

}  // namespace

// An upgrade put on an item: the view keeps {upgrade item, target, kind, inventory} while the
// server is asked, sends the upgrade when the server is ready and shows the window it opens.
void UpgradeBegin(const void* data) {
    uint32_t* pending = View().pendingUpgrade;
    const uint32_t target = RowWord(data, 2);
    const uint32_t upgrade = RowWord(data, 3);
    const uint32_t inventory = target && ItemCliValidate(target) ? ItemCliGetItemInventoryId(target) : 0;
    if (!upgrade || !inventory) {
        LogMsg(LOG_ERROR, "Game view: no upgrade of item %u (not in an inventory)", target);
        return;
    }
    pending[0] = upgrade;
    pending[1] = target;
    pending[2] = RowWord(data, 1);
    pending[3] = inventory;
    ItemCliUpgradeBegin(inventory, target);
}

void UpgradeReady() {
    const uint32_t* pending = View().pendingUpgrade;
    if (!pending[0] || !ItemCliValidate(pending[0])) {
        LogMsg(LOG_ERROR, "Game view: the server is ready for an upgrade that is not pending");
        return;
    }
    ItemCliUpgradeApply(pending[2], pending[0]);
}

void UpgradeOpen(HFrame view, const void* data) {
    const uint32_t* pending = View().pendingUpgrade;
    if (!pending[1])
        return;
    const InvUpgradeParam param = {RowWord(data, 1), RowWord(data, 0), pending[1], pending[0]};
    OpenAnew(view, GM_DLG_INV_UPGRADE, &param);
}

// A quest taken or moved is announced by name in the notice queue; one without a readable name
// is not.
void QuestUpdated(const void* data) {
    if (!data)
        return;
    CharQuestInfo info{};
    CharCliQuestGetInfo(RowWord(data, 0), &info);
    if (!info.name || !info.name[0] || !TextValidateCoded(info.name))
        return;
    const MissionServerText notice = {
        TextEncode(TEXT_QUEST_UPDATED, TEXT_PARAM_CODED1, info.name, TEXT_PARAM_END)};
    FrameBroadcastMsg(UI_MSG_SERVER_TEXT, const_cast<MissionServerText*>(&notice), nullptr);
}

// Another party asked to join the player's advertised party: its name goes to the chat. The
// server names the party; one the client does not list is left out.
void SearchLinkIn(uint32_t source) {
    const PartySearchEntry* entry = PartyCliGetSearchEntry(source);
    if (!entry) {
        LogMsg(LOG_ERROR, "Game view: party search entry %u is not listed", source);
        return;
    }
    CommCliAddMessage(10, TextEncode(TEXT_SEARCH_JOINED, TEXT_PARAM_LITERAL1, entry->name, TEXT_PARAM_END));
}

void RegisterRows(HFrame view) {
    for (uint32_t msg : ROW_MSGS)
        FrameRegisterMsg(view, msg);
}

bool OnRow(HFrame view, uint32_t msgId, void* data) {
    switch (msgId) {
        // The skill lists' groups follow the attributes even while no list is open.
        case UI_MSG_ATTRIB_UNLISTED:
            if (const auto* words = static_cast<const uint32_t*>(data))
                SkillListContext::AttributeChanged(words[0], words[1]);
            return true;
        case UI_MSG_ATTRIB_CHANGED:
            if (const auto* notice = static_cast<const CharAttribNotice*>(data); notice && notice->entry)
                SkillListContext::AttributeChanged(notice->agent, notice->entry->attrib);
            return true;
        case UI_MSG_SERVER_NOTICE:
            OpenAnew(view, GM_DLG_ANNOUNCEMENT, data);
            return true;
        case UI_MSG_CHAT_NOTICE:
            if (const auto* notice = static_cast<const MissionChatNotice*>(data))
                GmLabelShow(view, CHILD_LABEL,
                            {notice->text, notice->secondText, notice->zero, notice->seconds, notice->color});
            return true;
        case UI_MSG_HERO_ACTIVATED:
            HeroArrived(static_cast<const CharActiveHero*>(data));
            return true;
        case UI_MSG_HERO_AI_MODE:
            HeroAiMode(static_cast<const CharActiveHero*>(data));
            return true;
        case UI_MSG_SERVER_KIND_1:
            GmViewOpenDialog(view, GM_DLG_AUTO_TOURN, true, Param(data));
            return true;
        case UI_MSG_MOVEMENT_RELEASED:
            if (AvGetTarget() != View().dialogueAgent)
                GmViewCloseDialogs(view);
            GmWalkSuspend();
            return true;
        case UI_MSG_LISTS_REVERSED:
            SkillCapture(view, static_cast<const CharListsNotice*>(data));
            return true;
        case UI_MSG_PLAYER_FLAGS:
            NameTagForward(view, msgId, data);
            return true;
        case UI_MSG_PLAYER_NAME_SELECT:
            if (const HFrame chat = FrameGetChild(view, GM_VIEW_CHILD_CHAT); chat && data)
                FrameSendMsg(chat, GMCHAT_MSG_WHISPER, data, nullptr);
            return true;
        case UI_MSG_SKILL_NOTICE:
            SkillTrainer(view, data);
            return true;
        case UI_MSG_GUILD_INVITE_ADDED:
            GuildInvite(static_cast<const GuildClient::Invite*>(data));
            return true;
        case UI_MSG_GUILD_MEMBER_UPDATED:
            GuildMemberUpdated(static_cast<const GuildUiMemberUpdated*>(data));
            return true;
        case UI_MSG_ITEM_BAG_ADDED:
            if (const uint32_t pref = BagFlagPref(RowWord(data, 1)); pref != PREF_NONE)
                PrefSetFlag(pref, true);
            return true;
        case UI_MSG_ITEM_PICKED_UP:
            ItemPickedUp(view, RowValue(data));
            return true;
        case UI_MSG_PARTY_ENTERING:
            if (!RowWord(data, 0) && PartyCliIsLeaderFlag())
                GmViewOpenDialog(view, GM_DLG_BATTLE_GUIDE, false, 0);
            return true;
        case UI_MSG_PARTY_PLAYER_ADDED: {
            const auto* added = static_cast<const PartyUiMember*>(data);
            const auto* player = added ? static_cast<const PartyClient::Player*>(added->member) : nullptr;
            const AgentId agent = player ? CharCliPlayerGetAgent(player->playerId) : 0;
            if (agent && agent != CharCliAgentGetControlled())
                if (const char16_t* name = CharCliPlayerGetCharName(player->playerId))
                    FriendAdd(name, name, FRIEND_CATEGORY_PARTY);
            return true;
        }
        case UI_MSG_PARTY_LOCK_CHANGED:
            if (RowWord(data, 0))
                GmViewOpenDialog(view, GM_DLG_PARTY_SEARCH, false, 0);
            return true;
        case UI_MSG_PARTY_LOCK_REASON_CHANGED:
            PartyLockReason(view, RowWord(data, 0));
            return true;
        case UI_MSG_PARTY_REQUEST_RESULT:
            PartyRequestResult(view, static_cast<const PartyUiRequestResult*>(data));
            return true;
        case UI_MSG_LAYOUT_QUERY_WINDOWS:
            if (data)
                LayoutQuery(view, static_cast<DlgLayoutQuery*>(data));
            return true;
        case UI_MSG_AUTO_TOURN_TOGGLE:
            GmViewToggleDialog(view, GM_DLG_AUTO_TOURN, 0);
            return true;
        case UI_MSG_DECK_BUILDER_OPEN: {
            const uint32_t record[2] = {RowWord(data, 0), 0};
            GmViewToggleDialog(view, GM_DLG_DECK_BUILDER, Param(record));
            return true;
        }
        case UI_MSG_INV_DYE_EQUIPMENT:
            GmViewOpenDialog(view, GM_DLG_DYE, true, Param(data));
            return true;
        case UI_MSG_HAIR_STYLE_SHOW:
            GmViewOpenDialog(view, GM_DLG_HAIR_STYLE, true, 0);
            return true;
        case UI_MSG_CORE_ACTION_PLAYER:
            TradeWith(view, RowValue(data));
            return true;
        case UI_MSG_PARTY_SEARCH_LINK_IN:
            SearchLinkIn(RowWord(data, 0));
            return true;
        case UI_MSG_CHALLENGE_CHANGED:
            QuestUpdated(data);
            return true;
        case UI_MSG_INV_APPLY_UPGRADE:
            UpgradeBegin(data);
            return true;
        case UI_MSG_ITEM_UPGRADE_READY:
            UpgradeReady();
            return true;
        case UI_MSG_ITEM_UPGRADE_OPEN:
            UpgradeOpen(view, data);
            return true;
        case UI_MSG_ACCOUNT_HINT_0:
        case UI_MSG_ACCOUNT_HINT_1:
        case UI_MSG_CHAR_NOTICE:
            AccountHint(view, msgId - UI_MSG_ACCOUNT_HINT_0, data);
            return true;
        default:
            return false;
    }
}

}  // namespace GmViewRowsLocal

void GmViewDetail::MapStartLines() {
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST)
        GmViewRowsLocal::GuildLines();
    GmViewRowsLocal::HeroReminders();
}

void GmViewDetail::RegisterRowMsgs(HFrame view) {
    GmViewRowsLocal::RegisterRows(view);
}

bool GmViewDetail::OnRowMsg(HFrame view, uint32_t msgId, void* data) {
    return GmViewRowsLocal::OnRow(view, msgId, data);
}
