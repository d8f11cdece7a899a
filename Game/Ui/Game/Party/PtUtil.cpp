// What the party controls share: what the map allows, who may be invited or acted on, the
// hero key, party sizes and names, the category order and the row styles.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Party/PtInt.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

namespace ptutil {

constexpr uint32_t MAP_FLAG_NO_PARTY = 0x80000;
// This bit blocks mission entry even when the map's type is in MISSION_ENTRY_TYPES.
constexpr uint32_t MAP_FLAG_NO_MISSION_ENTRY = 0x1000000;
// One bit per map type, with bit n standing for type n. 0x9bf3 has bits 0, 1, 4 to 9, 11, 12 and
// 15 set, so type 4 passes and type 2 does not.
constexpr uint32_t MISSION_ENTRY_TYPES = 0x9bf3;
// Maps a display position to a category: position 0 shows category 1 and category 0 sits at
// position 2. PtUtilCategoryIndex searches the same table for the reverse, so each category may
// appear once.
constexpr uint32_t CATEGORY_ORDER[] = {1, 2, 0, 4, 3};
// Indexed by category number, not by display position, so reordering CATEGORY_ORDER leaves this
// table as it is.
constexpr TextId CATEGORY_TEXTS[] = {57782, 57784, 57785, 57786, 57833};
constexpr TextId TEXT_GUILD_NAME = 2655;
constexpr TextId TEXT_NONE = 100298;
// Both PtUtilRegisterSizeMessages and PtUtilIsSizeMessage read this list, so a message added here
// is registered and recognised together.
constexpr uint32_t SIZE_MESSAGES[] = {
    UI_MSG_PARTY_HENCHMAN_ADDED, UI_MSG_PARTY_HENCHMAN_REMOVED, UI_MSG_PARTY_HENCHMEN_CLEARED,
    UI_MSG_PARTY_HERO_ADDED,     UI_MSG_PARTY_HERO_REMOVED,     UI_MSG_PARTY_PLAYER_ADDED,
    UI_MSG_PARTY_PLAYER_REMOVED, UI_MSG_PARTY_EXTRA_CHANGED,
};
// The hero key keeps each id in 16 bits.
constexpr uint32_t KEY_PART_LIMIT = 0xFFFF;

// Set at the first missing hero record and not reset here, so repeated tries do not flood the log.
bool s_ptUtilNoHeroLogged;

// Henchmen are the agents the character client lists as such.
bool IsHenchmanAgent(AgentId agent) {
    uint32_t index = 0;
    // The enumerator moves index on itself and ends the loop with a zero agent, so agent 0 is
    // never reported as a henchman.
    while (const AgentId henchman = CharCliHenchmanEnum(&index))
        if (henchman == agent)
            return true;
    return false;
}

}  // namespace ptutil

bool PtUtilMapAllowsParty() {
    return !(MissionCliGetMapFlags() & ptutil::MAP_FLAG_NO_PARTY);
}

bool PtUtilMissionEntryFor(uint32_t mapType, uint32_t mapFlags) {
    // The mask keeps the shift below 32, where a larger one would be undefined. A type of 32 or
    // more therefore wraps round: 36 is tested as 4.
    return ((ptutil::MISSION_ENTRY_TYPES >> (mapType & 31)) & 1) &&
           !(mapFlags & ptutil::MAP_FLAG_NO_MISSION_ENTRY);
}

bool PtUtilMapHasMissionEntry() {
    return PtUtilMissionEntryFor(MissionCliGetMapType(), MissionCliGetMapFlags());
}

bool PtUtilIsSpecialOutpost() {
    const uint32_t type = MissionCliGetMapType();
    return (type == 4 || type == 15) && MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

// Decides by the kind of agent: one with a player id must be neither a member nor already invited,
// and one without must be a listed henchman not yet in the party. The player id is written even
// when the answer is false, and is 0 for a non-player.
bool PtUtilCanInvite(AgentId agent, uint32_t* playerIdOut) {
    const uint32_t playerId = AvCharGetPlayerId(agent);
    if (playerIdOut)
        *playerIdOut = playerId;
    uint32_t index = 0;
    if (playerId)
        return !PartyCliFindMember(0, playerId, &index) && !PartyCliIsPlayerInvited(playerId);
    return ptutil::IsHenchmanAgent(agent) && !PartyCliFindHenchman(0, agent, &index);
}

// Says whether the local player has the right to act on the selection. Heroes depend on ownership,
// not leadership, so a member who does not lead can still act on their own heroes.
bool PtUtilCanAct(const PtSelection& selection) {
    if (!selection.valid)
        return false;
    switch (selection.memberType) {
        case MEMBER_TYPE_HERO: {
            uint32_t player = 0, agent = 0;
            PtUtilUnpackHeroKey(selection.id, &player, &agent);
            return player == MissionCliGetPlayerId();
        }
        case MEMBER_TYPE_PLAYER:
            // Even the leader cannot act on their own row.
            return selection.id != MissionCliGetPlayerId() && PartyCliIsLeaderFlag();
        default:
            return PartyCliIsLeaderFlag();
    }
}

// Carries out the removal that fits the row: kick, hero dismissal or invite withdrawal. It returns
// 1 once the call is made and 0 when nothing was done. Leadership is not checked here, so ask
// PtUtilCanAct first; a hero of another player trips an assert.
uint32_t PtUtilActOn(const PtSelection& selection) {
    if (!selection.valid)
        return 0;
    switch (selection.memberType) {
        case MEMBER_TYPE_HENCHMAN:
            if (!selection.id)
                AssertFailed("selection.agentId", __FILE__, __LINE__);
            PartyCliKickAgent(selection.id);
            return 1;
        case MEMBER_TYPE_HERO: {
            uint32_t player = 0, agent = 0;
            PtUtilUnpackHeroKey(selection.id, &player, &agent);
            if (!player)
                AssertFailed("playerId", __FILE__, __LINE__);
            if (!agent)
                AssertFailed("heroAgentId", __FILE__, __LINE__);
            if (player != MissionCliGetPlayerId())
                AssertFailed("playerId == MissionCliGetPlayerId()", __FILE__, __LINE__);
            // The server may show a hero of ours before the character client knows it.
            const CharActiveHero* hero = CharCliHeroGet(agent);
            if (!hero) {
                if (!ptutil::s_ptUtilNoHeroLogged) {
                    ptutil::s_ptUtilNoHeroLogged = true;
                    LogMsg(LOG_ERROR, "Party: hero agent %u has no hero record; it is not dismissed.", agent);
                }
                return 0;
            }
            // The kick takes the hero id from the record, not the agent id held in the key.
            CharCliHeroKick(hero->hero);
            return 1;
        }
        case MEMBER_TYPE_INVITE_OUT:
            if (!selection.id)
                AssertFailed("selection.partyId", __FILE__, __LINE__);
            PartyCliCancelInvite(selection.id);
            return 1;
        case MEMBER_TYPE_PLAYER:
            if (!selection.id)
                AssertFailed("selection.playerId", __FILE__, __LINE__);
            PartyCliKickPlayer(selection.id);
            return 1;
        default:
            return 0;
    }
}

// The player goes in the high half and the hero agent in the low half: player 3 with agent 0x12
// gives 0x30012. An id that did not fit would spill into or lose bits from the other half, hence
// the asserts. Use PtUtilHeroKeyFits first when the ids are not known to fit.
uint32_t PtUtilPackHeroKey(uint32_t playerId, uint32_t heroAgentId) {
    if (playerId >= ptutil::KEY_PART_LIMIT)
        AssertFailed("playerId < 0xFFFF", __FILE__, __LINE__);
    if (heroAgentId >= ptutil::KEY_PART_LIMIT)
        AssertFailed("heroAgentId < 0xFFFF", __FILE__, __LINE__);
    return playerId << 16 | heroAgentId;
}

void PtUtilUnpackHeroKey(uint32_t key, uint32_t* playerId, uint32_t* heroAgentId) {
    *playerId = key >> 16;
    *heroAgentId = key & 0xFFFF;
}

// The limit is exclusive, so 0xFFFE is the largest id accepted, matching the asserts in
// PtUtilPackHeroKey.
bool PtUtilHeroKeyFits(uint32_t playerId, uint32_t heroAgentId) {
    return playerId < ptutil::KEY_PART_LIMIT && heroAgentId < ptutil::KEY_PART_LIMIT;
}

uint32_t PtUtilPartySizeNoHenchmen(uint32_t partyId) {
    return PartyCliGetMemberCount(partyId) + PartyCliGetHeroCount(partyId) + PartyCliGetExtraMembers(partyId);
}

uint32_t PtUtilPartySize(uint32_t partyId) {
    return PtUtilPartySizeNoHenchmen(partyId) + PartyCliGetHenchmanCount(partyId);
}

uint32_t PtUtilMaxPartySize() {
    const uint32_t mapId = MissionCliGetMapId();
    // The id is checked before the lookup, and an id out of range gives a maximum of 0, which
    // callers must expect.
    if (mapId >= MISSIONS)
        return 0;
    return ConstMissionGetClientData(mapId)->value7;
}

// Builds the name in the caller's buffer and returns a pointer to it, so the result lasts only
// while that buffer is unchanged. With no name, the buffer is emptied and null is returned.
const char16_t* PtUtilPartyDisplayName(uint32_t partyId, TArray<char16_t>* buffer) {
    // The display text may lie in this local array, so it has to be copied into the buffer before
    // returning.
    TArray<char16_t> name;
    const char16_t* display = MissionCliGetPartyDisplayName(partyId, &name);
    const uint32_t guildValue = MissionCliGetPartyInfoFirst(partyId);
    if (!display || !*display) {
        buffer->Clear();
        return nullptr;
    }
    if (guildValue)
        return TextEncodeToBuffer(buffer, ptutil::TEXT_GUILD_NAME, TEXT_PARAM_NUM1, guildValue,
                                  TEXT_PARAM_CODED1, display, TEXT_PARAM_END);
    // The next call appends, so old text must be dropped first or the name would follow it.
    buffer->SetCount(0);
    TextAppendCodedToBuffer(buffer, display);
    return buffer->Ptr();
}

uint32_t PtUtilCategoryAt(uint32_t index) {
    // A position past the end gives 5, which is not in the table: PtUtilCategoryIndex answers -1
    // for it and PtUtilCategoryText gives TEXT_NONE.
    return index < arrsize(ptutil::CATEGORY_ORDER) ? ptutil::CATEGORY_ORDER[index] : 5;
}

int32_t PtUtilCategoryIndex(uint32_t category) {
    for (uint32_t i = 0; i < arrsize(ptutil::CATEGORY_ORDER); ++i)
        if (ptutil::CATEGORY_ORDER[i] == category)
            return int32_t(i);
    return -1;
}

TextId PtUtilCategoryText(uint32_t category) {
    return category < arrsize(ptutil::CATEGORY_TEXTS) ? ptutil::CATEGORY_TEXTS[category] : ptutil::TEXT_NONE;
}

uint32_t PtUtilRowStylesFor(uint32_t styles) {
    const bool host = styles & PT_STYLE_HOST_MOBILE, mobile = styles & PT_STYLE_MOBILE;
    // The four bases differ by two bits: host adds 0x100000 and mobile adds 0x1000 to 0x468000.
    // With the dim bit as well, a mobile host row gets 0x769000.
    uint32_t result = host ? (mobile ? 0x569000 : 0x568000) : (mobile ? 0x469000 : 0x468000);
    if (styles & PT_STYLE_DIM_NAME)
        result |= 0x200000;
    return result;
}

uint32_t PtUtilRowStyles(HFrame frame) {
    return PtUtilRowStylesFor(FrameTestStyles(frame, 0xFFFFFFFFu));
}

bool PtUtilIsSizeMessage(uint32_t msgId) {
    for (uint32_t id : ptutil::SIZE_MESSAGES)
        if (id == msgId)
            return true;
    return false;
}

void PtUtilRegisterSizeMessages(HFrame frame) {
    for (uint32_t id : ptutil::SIZE_MESSAGES)
        FrameRegisterMsg(frame, id);
}

bool PtUtilIsHenchmanAgent(AgentId agent) {
    return ptutil::IsHenchmanAgent(agent);
}

bool PtHeroSetHas(uint32_t hero) {
    return CharCliHeroFind(hero) != nullptr;
}

uint32_t PtHeroSetCount() {
    uint32_t index = 0, count = 0;
    while (CharCliHeroEnumData(&index))
        ++count;
    return count;
}

// On false, flags is left untouched, so the caller must not read it unless it was set beforehand.
bool PtTeamAgentFlags(AgentId agent, uint32_t* flags) {
    if (!CharCliAgentIsMinion(agent))
        return false;
    const CharInfo* info = CharCliMinionGetClass(agent);
    if (!info)
        return false;
    *flags = info->flags;
    return true;
}

// The header starts open but hidden; the caller shows it when the group has something to display.
HFrame PtCreateGroupHeader(HFrame parent, uint32_t code, TextId text) {
    const HFrame header = FrameCreate(parent, 0x2300, code, UiCtlGroupHeaderProc,
                                      const_cast<char16_t*>(TextEncodeId(text)), nullptr);
    FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, PtValue(1), nullptr);
    FrameShow(header, false);
    return header;
}

bool PtListIsEmpty(HFrame list) {
    return !CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, nullptr);
}

HFrame PtTextButton(HFrame parent, uint32_t style, uint32_t code, TextId text, const char16_t* name) {
    const HFrame button = FrameCreate(parent, style, code, UiCtlBtnProc, nullptr, name);
    TArray<char16_t> coded;
    CtlBtnSetCodedText(button, TextEncodeIdToBuffer(&coded, text));
    return button;
}

// The two kinds of text control have separate setters, so multiLine must match how the control was
// created.
void PtSetText(HFrame text, TextId id, bool multiLine) {
    TArray<char16_t> coded;
    TextEncodeIdToBuffer(&coded, id);
    if (multiLine)
        CtlTextMlSetCodedText(text, coded.Ptr());
    else
        CtlTextSetCodedText(text, coded.Ptr());
}

void PtSetTooltip(HFrame frame, TextId id) {
    TArray<char16_t> coded;
    TextEncodeIdToBuffer(&coded, id);
    // The size is passed in bytes, not characters: 10 characters make 20 bytes.
    FrameSetTooltip(frame, 0, UiTipTextProc, coded.Ptr(), coded.Count() * sizeof(char16_t));
}

// Keeps at most one notice per code under the frame by destroying the earlier one before creating
// its replacement. Any handle a caller kept to the old box is then stale.
HFrame PtUtilShowNotice(HFrame frame, uint32_t code, const char16_t* coded) {
    if (const HFrame old = FrameGetChild(frame, code))
        FrameDestroy(old);
    const HFrame box = FrameCreate(frame, 0x94000, code, UiCtlDlgMsgProc, nullptr, nullptr);
    // The subclass goes on before the messages below are sent, so that UiCtlDlgProc is in place to
    // receive them.
    FrameSubclass(box, UiCtlDlgProc, 0);
    FrameSendMsg(box, 88, const_cast<char16_t*>(coded), nullptr);
    // Each text needs its own buffer, and both stay alive until the sends have returned.
    TArray<char16_t> yes, no;
    FrameSendMsg(box, 94, const_cast<char16_t*>(TextEncodeIdToBuffer(&yes, 25)), nullptr);
    FrameSendMsg(box, 92, const_cast<char16_t*>(TextEncodeIdToBuffer(&no, 26)), nullptr);
    return box;
}
