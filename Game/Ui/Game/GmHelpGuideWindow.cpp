// The help guide window: a search box that opens the wiki's search, and a page of link groups,
// each link opening the wiki page of a quest, a mission, a guild, a skill, a profession or a
// general help page. The groups rebuild themselves from the clients when the game tells them
// their source changed.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Url.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/GmHelpGuide.h"
#include "Game/Ui/UiApi.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <string>
#include <vector>

namespace helpguidewindow {

constexpr TextId TEXT_SEARCH = 70138;
constexpr TextId TEXT_MISSION_ENTRY = 70139;
constexpr TextId TEXT_PROFESSION_ENTRY = 70157;
constexpr TextId TEXT_GENERAL = 69096;
constexpr TextId TEXT_MORE = 70163;
constexpr TextId TEXT_LITERAL = 8;
constexpr TextId TEXT_NONE = 3;
// Indexed by group type, so the order of the texts has to follow the HELP_GROUP_ values.
constexpr TextId GROUP_HEADER_TEXTS[HELP_ENTRY_GROUP_TYPES] = {69095, 70159, 70160, 70161, 70162, 69096};
// The groups that get a header, in the order CPage adds them. The general group is missing because
// it goes into a list of its own, without a header.
constexpr uint32_t PAGE_GROUP_ORDER[] = {HELP_GROUP_QUESTS, HELP_GROUP_CHARACTER, HELP_GROUP_RECENT_SKILLS,
                                         HELP_GROUP_RECENT_MISSIONS, HELP_GROUP_GUILDS};
// One row per link of the general group: the label's text, then the id sent with
// UI_CTL_WEB_LINK_MSG_URL.
constexpr struct {
    TextId text;
    uint32_t urlId;
} GENERAL_PAGES[] = {{69093, 4}, {69091, 5}, {70158, 19}, {69090, 3}, {91435, 39}};

constexpr uint32_t GROUP_STYLE_HEADER = 0x1000;
constexpr uint32_t HOT_KEYS = 8;
// This and the next three are exclusive upper bounds for ids: quest 1452 gets a link, 1453 does
// not.
constexpr uint32_t QUESTS = 1453;
constexpr uint32_t MAPS = 883;
constexpr uint32_t SKILLS = 3436;
constexpr uint32_t PROFESSIONS = 11;
constexpr uint32_t LIST_MSG_REMOVE = 88;
constexpr uint32_t LIST_MSG_SORT_ITEM = 97;
constexpr uint32_t LIST_MSG_SET_SORT = 100;
// Sent at three levels with the same meaning: header to group, link to group and group to page.
// Non-null data means open or available, null means closed or without a page.
constexpr uint32_t NOTIFY_SHOWN = 7;
constexpr uint32_t NOTIFY_RESORT = 8;
constexpr uint32_t NOTIFY_DESTROYING = 3;
constexpr uint32_t ALL_GROUPS_OPEN = (1u << HELP_ENTRY_GROUP_TYPES) - 1;

// The open state of each group type: one bit each, all open when the class is registered.
uint32_t s_helpGroupOpenBits = ALL_GROUPS_OPEN;

// Each group registers for this whole list whatever its type, and RebuildsOn picks out what
// concerns it. A message added here without a case there rebuilds the guild group.
const uint32_t GROUP_MSGS[] = {
    UI_MSG_HELP_RECENT_MISSIONS_CHANGED,
    UI_MSG_HELP_RECENT_SKILLS_CHANGED,
    UI_MSG_CHALLENGE_CHANGED,
    UI_MSG_CHALLENGE_REMOVED,
    UI_MSG_OBJECTIVE_ADDED,
    UI_MSG_GUILD_ALLIANCE_ADDED,
    UI_MSG_GUILD_ALLIANCE_REMOVED,
    UI_MSG_GUILD_ALLIANCE_CLEARED,
    UI_MSG_GUILD_JOINED,
    UI_MSG_GUILD_LEFT,
    UI_MSG_GUILD_ERROR_QUERY,
    UI_MSG_GUILD_INVITE_ADDED,
    UI_MSG_GUILD_INVITE_REMOVED,
    UI_MSG_PROFESSIONS_SET,
    UI_MSG_SKILL_BAR_CHANGED,
};

// Whether the group type rebuilds on the game message (data: its words, the agent first where the
// message is about one).
bool RebuildsOn(uint32_t type, uint32_t msgId, const void* data) {
    // The first word is read before the message is looked at, so non-null data must point to at
    // least one readable word. The result matters just for the two cases about an agent, where
    // changes to other agents are ignored.
    const bool ownAgent = data && *static_cast<const uint32_t*>(data) == CharCliAgentGetControlled();
    switch (msgId) {
        case UI_MSG_CHALLENGE_CHANGED:
        case UI_MSG_CHALLENGE_REMOVED:
        case UI_MSG_OBJECTIVE_ADDED:
            return type == HELP_GROUP_QUESTS;
        case UI_MSG_HELP_RECENT_MISSIONS_CHANGED:
            return type == HELP_GROUP_RECENT_MISSIONS;
        case UI_MSG_HELP_RECENT_SKILLS_CHANGED:
            return type == HELP_GROUP_RECENT_SKILLS;
        case UI_MSG_PROFESSIONS_SET:
            return type == HELP_GROUP_CHARACTER && ownAgent;
        case UI_MSG_SKILL_BAR_CHANGED:
            // Both groups depend on the skill bar: the character group links the skills on it, and
            // the recent skills group leaves those same skills out.
            return (type == HELP_GROUP_CHARACTER || type == HELP_GROUP_RECENT_SKILLS) && ownAgent;
        // The guild and alliance messages end up here, together with any id that has no case
        // above.
        default:
            return type == HELP_GROUP_GUILDS;
    }
}

// The word starts at 0, so a frame that does not answer the message counts as answering no.
uint32_t AskWord(HFrame frame, uint32_t msgId) {
    uint32_t word = 0;
    FrameSendMsg(frame, msgId, nullptr, &word);
    return word;
}

// Order for the sorted lists, by the text the two links show. A link without text is compared as
// an empty string, so the comparison gets a valid pointer from both sides.
int32_t CompareLinks(HFrame a, HFrame b) {
    TArray<char16_t> textA, textB;
    FrameSendMsg(a, UI_CTL_WEB_LINK_MSG_GET_TEXT, nullptr, &textA);
    FrameSendMsg(b, UI_CTL_WEB_LINK_MSG_GET_TEXT, nullptr, &textB);
    return CtlTextCompareNumeric(textA.Count() ? textA.Ptr() : u"", textB.Count() ? textB.Ptr() : u"");
}

// One group of links with an optional header that opens and closes it. Fill empties the list and
// adds the links again from the source of the group's type. Add and OnNotify report links that
// gain or lose a page to Count, which tells the page when the group should appear or vanish. The
// count has to match the links that answer AVAILABLE, because Clear counts down by asking them.
class CGroup : public CCtlInstance {
public:
    HFrame List() const { return FrameGetChild(m_frameId, HELP_ENTRY_GROUP_CHILD_LIST); }
    HFrame Header() const { return FrameGetChild(m_frameId, HELP_ENTRY_GROUP_CHILD_HEADER); }

    void OnCreate(void* createParam) override {
        // The creation parameter is the group type itself, cast to a pointer, not the address of
        // anything.
        m_type = uint32_t(reinterpret_cast<uintptr_t>(createParam));
        if (m_type >= HELP_ENTRY_GROUP_TYPES)
            AssertFailed("m_groupType < HELP_ENTRY_GROUP_TYPES", __FILE__, __LINE__);
        // The state comes from the bits shared by the class, so a group the player closed is still
        // closed when the window is built again.
        const bool open = HelpGuideGroupIsOpen(m_type);
        if (FrameTestStyles(m_frameId, GROUP_STYLE_HEADER)) {
            const HFrame header = FrameCreate(m_frameId, 0x300, HELP_ENTRY_GROUP_CHILD_HEADER,
                                              UiCtlGroupHeaderProc, nullptr, nullptr);
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, reinterpret_cast<void*>(uintptr_t(open)),
                         nullptr);
            TArray<char16_t> title;
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME,
                         const_cast<char16_t*>(TextEncodeIdToBuffer(&title, GROUP_HEADER_TEXTS[m_type])),
                         nullptr);
        }
        // The list is created and filled even when the group is closed; closing just hides it. The
        // links therefore keep counting, and a closed group with pages keeps its header on the
        // page.
        const HFrame list =
            FrameCreate(m_frameId, 0x300, HELP_ENTRY_GROUP_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
        FrameShow(list, open);
        // Quests and guilds are sorted by label. The other types keep the order in which Fill adds
        // them, such as hot key order or the order of GENERAL_PAGES. The comparison is set before
        // Fill so that it is in place when the first link arrives.
        if (m_type == HELP_GROUP_QUESTS || m_type == HELP_GROUP_GUILDS)
            FrameSendMsg(list, LIST_MSG_SET_SORT, reinterpret_cast<void*>(CompareLinks), nullptr);
        Fill();
        for (uint32_t msg : GROUP_MSGS)
            FrameRegisterMsg(m_frameId, msg);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        // The header was opened or closed. The new state goes into the group's bit: closing type 2
        // with six groups open turns 0x3F into 0x3B.
        if (n->childCode == HELP_ENTRY_GROUP_CHILD_HEADER && n->notifyId == NOTIFY_SHOWN) {
            const bool open = n->data != nullptr;
            FrameShow(List(), open);
            if (open)
                s_helpGroupOpenBits |= 1u << m_type;
            else
                s_helpGroupOpenBits &= ~(1u << m_type);
            // OnMeasure leaves out a hidden list, so the group's height has just changed and the
            // layout must be done again.
            FrameInvalidateContent(m_frameId);
            FrameRelayout(m_frameId);
            return;
        }
        if (n->childCode != HELP_ENTRY_GROUP_CHILD_LIST)
            return;
        // Clear asks each link whether it has a page, so it runs here, while the list still holds
        // its links.
        if (n->notifyId == NOTIFY_DESTROYING) {
            Clear();
            return;
        }
        // The list wraps what its items send: the outer data points to a second notification,
        // whose childCode is the code Add gave the link.
        if (n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->data)
            return;
        const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
        // A link found or lost its page after it was added. The count and the visibility change
        // together, so that the count stays equal to the number of available links.
        if (item->notifyId == NOTIFY_SHOWN) {
            const bool shown = item->data != nullptr;
            Count(shown);
            CtlFrameListShowItem(List(), item->childCode, shown);
        } else if (item->notifyId == NOTIFY_RESORT) {
            // The list is told the link's code, not its frame, and puts that one item in order
            // again.
            FrameSendMsg(List(), LIST_MSG_SORT_ITEM, reinterpret_cast<void*>(uintptr_t(item->childCode)),
                         nullptr);
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins = {0, 0, size->width, size->height};
        if (const HFrame header = Header()) {
            FrameMarginsParams params{};
            FramePlaceInMargins(header, 0x114, &margins, &params);
        }
        // The indent is taken after the header is placed, so it moves the list alone. OnMeasure
        // takes the same 18 off the list's width; the two numbers must stay equal or the measured
        // height will not fit the layout.
        FrameMarginsInset(18, FRAME_MARGIN_LEFT, &margins);
        if (FrameIsShown(List())) {
            FrameMarginsParams params{};
            FramePlaceInMargins(List(), 0x130, &margins, &params);
        }
    }
    // The height is the header's plus that of the list if it is shown. At width 200 the header is
    // measured at 200 and the list at 182; at 18 or less the list is measured at 0, not at a
    // negative width. A closed group is as high as its header.
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (!m || !m->result)
            return;
        float height = 0;
        if (const HFrame header = Header())
            height += FrameMeasure(header, {m->width, 0}).y;
        if (FrameIsShown(List()))
            height += FrameMeasure(List(), {m->width > 18 ? m->width - 18 : 0, 0}).y;
        *m->result = {m->width, height};
    }
    // The list may already be gone by now, in which case Clear returns at once.
    void OnDestroy() override { Clear(); }

    void OnGameMsg(uint32_t msgId, const void* data) {
        if (RebuildsOn(m_type, msgId, data))
            Fill();
    }
    // Reduced to 0 or 1 because CPage::AddGroup compares the answer with 1; the plain count would
    // hide a group with two pages.
    uint32_t HasPages() const { return m_availablePageCount ? 1 : 0; }

private:
    // One more or one fewer link with a page; the parent hears when the group gains its first or
    // loses its last.
    void Count(bool more) {
        // Only the steps from 0 to 1 and from 1 to 0 are reported. Adding three links notifies at
        // the first, and removing them notifies at the third. The test for zero before the
        // decrement keeps the unsigned count from wrapping around.
        if (more) {
            if (m_availablePageCount++ == 0)
                FrameNotify(m_frameId, NOTIFY_SHOWN, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
        } else if (m_availablePageCount && --m_availablePageCount == 0) {
            FrameNotify(m_frameId, NOTIFY_SHOWN, nullptr, nullptr);
        }
    }
    // Appends a link and returns it, so that the caller can then send it its target. If the target
    // changes whether the link has a page, the news comes back through OnNotify, which adjusts the
    // count and shows or hides the item. The label must be coded text.
    HFrame Add(const char16_t* codedLabel) {
        // Codes keep rising across rebuilds and Clear does not reset them, so a new link does not
        // share a code with one removed earlier.
        const uint32_t code = m_nextCode++;
        const HFrame link = CtlFrameListAddItem(List(), 0x1000, code, UiCtlWebLinkProc, nullptr);
        const bool available = AskWord(link, UI_CTL_WEB_LINK_MSG_AVAILABLE) != 0;
        if (available)
            Count(true);
        // A link without a page stays in the list but hidden, ready to be shown if it gets one.
        CtlFrameListShowItem(List(), code, available);
        FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_SET_TEXT, const_cast<char16_t*>(codedLabel), nullptr);
        return link;
    }
    // Removes the first item until the list has none. Each link is asked about its page before its
    // removal, since it has to exist to answer.
    void Clear() {
        const HFrame list = List();
        if (!list)
            return;
        uint32_t code = 0;
        // The call also writes the item's code, which the remove message below needs.
        while (const HFrame item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code)) {
            if (AskWord(item, UI_CTL_WEB_LINK_MSG_AVAILABLE))
                Count(false);
            FrameSendMsg(list, LIST_MSG_REMOVE, reinterpret_cast<void*>(uintptr_t(code)), nullptr);
        }
        // The count should have come down to 0 with the links. A remainder is logged and dropped,
        // because it would keep the next Fill from reporting its first page.
        if (m_availablePageCount) {
            LogMsg(LOG_ERROR, "Help guide: %u pages still counted after clearing group %u",
                   m_availablePageCount, m_type);
            m_availablePageCount = 0;
        }
    }
    // Adds the link of a map, labelled with its name and the text for its kind. mapKind is 0 or 1,
    // and 1 selects the explorable text. Both values are checked before the map's row is looked
    // up.
    void AddMission(uint32_t mapId, uint32_t mapKind) {
        if (mapId >= MAPS || mapKind > 1) {
            LogMsg(LOG_ERROR, "Help guide: no link for map %u of kind %u", mapId, mapKind);
            return;
        }
        const ConstMission* row = ConstMissionGetClientData(mapId);
        TArray<char16_t> name, kind, label;
        TextEncodeIdToBuffer(&name, row->name);
        TextEncodeIdToBuffer(&kind, HelpGuideMissionKindText(mapId, row->type, mapKind));
        // The two coded strings become parameters of a third. The buffers live to the end of the
        // method, so the label is still valid when Add sends it to the link.
        TextEncodeToBuffer(&label, TEXT_MISSION_ENTRY, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_CODED2,
                           kind.Ptr(), TEXT_PARAM_END);
        const HFrame link = Add(label.Ptr());
        UiCtlWebLinkMap map = {mapId, mapKind};
        FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_MAP, &map, nullptr);
    }
    // Expects the id of an existing skill, since its row is read for the label straight away.
    void AddSkill(uint32_t skillId) {
        TArray<char16_t> label;
        const HFrame link = Add(TextEncodeIdToBuffer(&label, ConstSkillGet(skillId)->name));
        FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_SKILL, reinterpret_cast<void*>(uintptr_t(skillId)), nullptr);
    }
    void FillQuests() {
        // The enumeration keeps its place in index and ends with CHAR_CHALLENGE_NONE, so the index
        // must start at 0 and be left alone between calls.
        uint32_t index = 0;
        for (uint32_t id = CharCliQuestEnum(&index); id != CHAR_CHALLENGE_NONE;
             id = CharCliQuestEnum(&index)) {
            // Quest ids come from the server: one the wiki cannot name gets no link.
            if (id >= QUESTS) {
                LogMsg(LOG_ERROR, "Help guide: no link for quest %u", id);
                continue;
            }
            CharQuestInfo info{};
            CharCliQuestGetInfo(id, &info);
            // The quest's name is passed on as coded text, without the wrapping AddGuild does. A
            // quest that has no name yet gets an empty label and still gets its link.
            const HFrame link = Add(info.name ? info.name : u"");
            FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_QUEST, reinterpret_cast<void*>(uintptr_t(id)), nullptr);
        }
        // Only the first objective is asked for. However many there are, they add one link, to the
        // map the player is on, which is sorted in among the quests.
        uint32_t objective = 0;
        if (CharCliObjectiveEnum(&objective) != CHAR_CHALLENGE_NONE)
            AddMission(MissionCliGetMapId(), MissionCliGetMap());
    }
    // Adds a guild unless its name is already in the list. The names are kept as copies, so the
    // check does not depend on how long the client's strings live.
    void AddGuild(const char16_t* name, std::vector<std::u16string>* added) {
        // The server may hold a guild without a name: there is no page to link it to.
        if (!name || !name[0])
            return;
        for (const std::u16string& seen : *added)
            if (!StrCmp(seen.c_str(), name, 0xFFFFFFFF))
                return;
        added->push_back(name);
        TArray<char16_t> label;
        // A guild's name is plain text while Add wants coded text, so it is wrapped as a literal.
        // The link's target message below takes the plain name.
        TextEncodeToBuffer(&label, TEXT_LITERAL, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_END);
        const HFrame link = Add(label.Ptr());
        FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_GUILD, const_cast<char16_t*>(name), nullptr);
    }
    // Takes guilds from two sources, the alliance entries and then the names the guild client
    // lists. Both share one list of names, so a guild found in both gets a single link.
    void FillGuilds() {
        std::vector<std::u16string> added;
        for (const GuildClient::AllianceEntry* entry = GuildCliNextAllianceEntry(nullptr); entry;
             entry = GuildCliNextAllianceEntry(entry))
            if (entry->guildId)
                AddGuild(GuildCliGetGuildName(entry->guildId), &added);
        uint32_t iterator = 0;
        while (const char16_t* name = GuildCliEnumGuildNames(&iterator))
            AddGuild(name, &added);
    }
    // Whether one of the agent's eight hot keys holds the skill.
    static bool OnHotKey(AgentId agent, uint32_t skillId) {
        for (uint32_t key = 0; key < HOT_KEYS; ++key) {
            uint32_t skill = 0, copy = 0;
            CharCliSkillBarGetHotKey(agent, key, &skill, &copy);
            if (skill == skillId)
                return true;
        }
        return false;
    }
    // Skills on the player's bar are passed over, because the character group links them already.
    // The limit applies to what remains: with five recent skills of which two are on the bar, up
    // to three are shown. Without a controlled agent nothing is passed over.
    void FillRecentSkills() {
        uint32_t skills[HELP_GUIDE_RECENT_SKILLS];
        const uint32_t count = HelpGuideGetRecentSkills(skills, HELP_GUIDE_RECENT_SKILLS);
        const AgentId agent = CharCliAgentGetControlled();
        uint32_t shown = 0;
        for (uint32_t i = 0; i < count && shown < HELP_GROUP_RECENT_SKILLS_SHOWN; ++i) {
            if (agent && OnHotKey(agent, skills[i]))
                continue;
            AddSkill(skills[i]);
            ++shown;
        }
    }
    // Adds the link of a profession, with its name set into the entry text. An id outside the
    // table is logged and adds nothing.
    void AddProfession(uint32_t profession) {
        if (profession >= PROFESSIONS) {
            LogMsg(LOG_ERROR, "Help guide: no link for profession %u", profession);
            return;
        }
        TArray<char16_t> name, label;
        TextEncodeIdToBuffer(&name, ConstCharGetProfessionName(profession));
        TextEncodeToBuffer(&label, TEXT_PROFESSION_ENTRY, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_END);
        const HFrame link = Add(label.Ptr());
        FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_PROFESSION, reinterpret_cast<void*>(uintptr_t(profession)),
                     nullptr);
    }
    // Links the professions first, then the skills in hot key order. Without a controlled agent
    // the group stays empty, and the page hides it.
    void FillCharacter() {
        const AgentId agent = CharCliAgentGetControlled();
        if (!agent)
            return;
        const uint32_t primary = CharCliAgentGetProfessionPrimary(agent);
        if (primary != CHAR_PROFESSION_NONE)
            AddProfession(primary);
        // The client reads "none" for an agent it has no professions of.
        const uint32_t secondary = CharCliAgentGetProfessionSecondary(agent);
        if (secondary && secondary != CHAR_PROFESSION_NONE)
            AddProfession(secondary);
        for (uint32_t key = 0; key < HOT_KEYS; ++key) {
            uint32_t skill = 0, copy = 0;
            CharCliSkillBarGetHotKey(agent, key, &skill, &copy);
            // Zero means an empty key. Such keys, and ids beyond the skill table, are passed over
            // without a log entry.
            if (skill && skill < SKILLS)
                AddSkill(skill);
        }
    }
    // Rebuilds from nothing and keeps no link from before. A group that had pages reports their
    // loss during Clear and reports again when the first new page turns up, so the page may hide
    // and show it within one rebuild.
    void Fill() {
        Clear();
        switch (m_type) {
            case HELP_GROUP_QUESTS:
                FillQuests();
                break;
            case HELP_GROUP_GUILDS:
                FillGuilds();
                break;
            case HELP_GROUP_RECENT_MISSIONS: {
                HelpGuideMission missions[HELP_GUIDE_RECENT_MISSIONS];
                const uint32_t count = HelpGuideGetRecentMissions(missions, HELP_GUIDE_RECENT_MISSIONS);
                for (uint32_t i = 0; i < count; ++i)
                    AddMission(missions[i].mapId, missions[i].mapKind);
                break;
            }
            case HELP_GROUP_RECENT_SKILLS:
                FillRecentSkills();
                break;
            case HELP_GROUP_CHARACTER:
                FillCharacter();
                break;
            // The general group. Its links come from a fixed table, so they do not depend on any
            // client.
            default:
                for (const auto& page : GENERAL_PAGES) {
                    TArray<char16_t> label;
                    const HFrame link = Add(TextEncodeIdToBuffer(&label, page.text));
                    FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_URL,
                                 reinterpret_cast<void*>(uintptr_t(page.urlId)), nullptr);
                }
                break;
        }
        // The number of links decides the group's height, so the layout follows once they are all
        // in.
        FrameRelayout(m_frameId);
    }

    // Starts at a value that is no group type, until OnCreate sets the real one.
    uint32_t m_type = HELP_ENTRY_GROUP_TYPES;
    uint32_t m_nextCode = 0;
    // The number of links that have a page, whether or not the group is open. Count changes it;
    // Clear resets it if anything is left over.
    uint32_t m_availablePageCount = 0;
};

// The page inside the guide's view: a label and a list for the general group, then a label and a
// list for the groups with headers. A group without pages is hidden, first by asking it in
// AddGroup and later through its notifications.
class CPage : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame general =
            FrameCreate(m_frameId, 0x300, HELP_GUIDE_PAGE_CHILD_GENERAL, CtlFrameListProc, nullptr, nullptr);
        const HFrame groups =
            FrameCreate(m_frameId, 0x300, HELP_GUIDE_PAGE_CHILD_GROUPS, CtlFrameListProc, nullptr, nullptr);
        // The general group is created without a header, so the first of these labels serves as
        // its title.
        for (const auto& [code, text] : {std::pair{HELP_GUIDE_PAGE_CHILD_GENERAL_TEXT, TEXT_GENERAL},
                                         std::pair{HELP_GUIDE_PAGE_CHILD_GROUPS_TEXT, TEXT_MORE}}) {
            const HFrame label = FrameCreate(m_frameId, 0x80300, code, CtlTextProc, nullptr, nullptr);
            FrameSetTextStyle(label, 8);
            CtlTextSetCodedText(label, TextEncodeId(text));
        }
        // One counter runs through both lists: the general group gets 0 and the others 1 to 5.
        uint32_t code = 0;
        AddGroup(general, 0, code++, HELP_GROUP_GENERAL);
        for (uint32_t type : PAGE_GROUP_ORDER)
            AddGroup(groups, GROUP_STYLE_HEADER, code++, type);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        // Lets through child codes up to that of the groups list, so both lists' codes must stay
        // at or below it. The code also tells which list the item belongs to.
        if (n->childCode > HELP_GUIDE_PAGE_CHILD_GROUPS || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM ||
            !n->data)
            return;
        const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
        if (item->notifyId == NOTIFY_SHOWN)
            CtlFrameListShowItem(FrameGetChild(m_frameId, n->childCode), item->childCode,
                                 item->data != nullptr);
    }
    // The four children are placed from top to bottom within what the earlier ones left, so the
    // order of the calls is the order on the page.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins = {0, 0, size->width, size->height};
        Place(HELP_GUIDE_PAGE_CHILD_GENERAL_TEXT, &margins);
        Place(HELP_GUIDE_PAGE_CHILD_GENERAL, &margins);
        Vec2 occupied = {0, 0};
        FrameMarginsConsume(12, FRAME_MARGIN_TOP, &margins, &occupied);
        Place(HELP_GUIDE_PAGE_CHILD_GROUPS_TEXT, &margins);
        Place(HELP_GUIDE_PAGE_CHILD_GROUPS, &margins);
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (!m || !m->result)
            return;
        // Starts with the 12 that OnSize puts between the two parts; the two numbers have to
        // match.
        float height = 12;
        for (uint32_t code : {HELP_GUIDE_PAGE_CHILD_GENERAL_TEXT, HELP_GUIDE_PAGE_CHILD_GENERAL,
                              HELP_GUIDE_PAGE_CHILD_GROUPS_TEXT, HELP_GUIDE_PAGE_CHILD_GROUPS})
            height += FrameMeasure(FrameGetChild(m_frameId, code), {m->width, 0}).y;
        *m->result = {m->width, height};
    }

private:
    // A group fills itself while it is being created, so it can answer HAS_PAGES as soon as it is
    // added. The first state is asked for here, and later changes arrive in OnNotify.
    static void AddGroup(HFrame list, uint32_t style, uint32_t code, uint32_t type) {
        const HFrame group = CtlFrameListAddItem(list, style, code, HelpEntryGroupProc,
                                                 reinterpret_cast<void*>(uintptr_t(type)));
        CtlFrameListShowItem(list, code, AskWord(group, HELP_ENTRY_GROUP_MSG_HAS_PAGES) == 1);
    }
    void Place(uint32_t code, Rect* margins) {
        FrameMarginsParams params{};
        FramePlaceInMargins(FrameGetChild(m_frameId, code), 0x130, margins, &params);
    }
};

// The whole window: the view with the page above a row with the search box and its button. Search
// turns the text into a URL and opens it.
class CGuide : public CCtlInstance {
public:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void OnCreate(void*) override {
        const HFrame button =
            FrameCreate(m_frameId, 0x40100, HELP_GUIDE_CHILD_SEARCH, UiCtlBtnProc, nullptr, nullptr);
        FrameSetClassFlags(button, UiCtlBtnProc, 1, 0);
        CtlBtnSetCodedText(button, TextEncodeId(TEXT_SEARCH));
        FrameCreate(m_frameId, 0x100, HELP_GUIDE_CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
        FrameCreate(m_frameId, 0x2100, HELP_GUIDE_CHILD_DIVIDER, UiCtlDividerProc, nullptr, nullptr);
        const HFrame view =
            FrameCreate(m_frameId, 0x20100, HELP_GUIDE_CHILD_VIEW, CtlViewProc, nullptr, nullptr);
        FrameSubclass(view, UiCtlFrameProc, 0);
        CtlViewSetPage(view, 0, HelpGuidePageProc, nullptr);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        // Enter clicks the button instead of searching itself, so both ways of starting a search
        // go through the button's notification.
        if (n->childCode == HELP_GUIDE_CHILD_EDIT && n->notifyId == CTL_EDIT_NOTIFY_ENTER)
            CtlBtnClick(Child(HELP_GUIDE_CHILD_SEARCH));
        else if (n->childCode == HELP_GUIDE_CHILD_SEARCH && n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Search();
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const HFrame button = Child(HELP_GUIDE_CHILD_SEARCH), edit = Child(HELP_GUIDE_CHILD_EDIT);
        // The search row takes the last b.y units of the height. In a 400 by 300 window, a button
        // measured at 80 by 24 is widened to 100 and placed at x 300, y 276. The edit box gets the
        // 297 units left of a gap of 3; if it is 20 high it sits at y 278, centred on the button.
        Vec2 b = FrameMeasure(button, {size->width, size->height});
        if (b.x < 100)
            b.x = 100;
        // A window shorter than the search row leaves the page no height, never less.
        const float top = std::max(size->height - b.y, 0.0f);
        FrameSetRect(button, {size->width - b.x, top}, b);
        const float editWidth = size->width - b.x - 3 > 0 ? size->width - b.x - 3 : 0;
        const float editHeight = FrameMeasure(edit, {editWidth, size->height}).y;
        FrameSetRect(edit, {0, top + b.y / 2 - editHeight / 2}, {editWidth, editHeight});
        // The divider and the view share the space above the search row. The divider is placed
        // first, and the view gets what is left.
        Rect margins = {0, 0, size->width, top};
        FrameMarginsParams params{};
        FramePlaceInMargins(Child(HELP_GUIDE_CHILD_DIVIDER), 0x121, &margins, &params);
        FrameMarginsParams rest{};
        FramePlaceInMargins(Child(HELP_GUIDE_CHILD_VIEW), 0x160, &margins, &rest);
    }

private:
    // Text in the box leads to the wiki's search, an empty box to the page of URL_ID_WIKI. The URL
    // buffer starts out empty, and if it is still empty after the build nothing is opened.
    void Search() {
        char16_t text[HELP_GUIDE_SEARCH_URL_CHARS + 1] = {};
        CtlEditGetText(Child(HELP_GUIDE_CHILD_EDIT), text, HELP_GUIDE_SEARCH_URL_CHARS + 1);
        char url[HELP_GUIDE_SEARCH_URL_CHARS + 1] = {};
        if (text[0])
            UrlBuildSearch(text, HELP_GUIDE_SEARCH_URL_CHARS + 1, url);
        else
            UrlBuildPage(URL_ID_WIKI, HELP_GUIDE_SEARCH_URL_CHARS + 1, url);
        if (url[0])
            UiOpenUrlString(url);
    }
};

}  // namespace helpguidewindow

// Picks the text by map type and kind, where any kind but 0 means explorable. A 0 in the table
// marks a combination without a text: type 2 gives 70145 as explorable, but as an outpost it is
// logged and gives TEXT_NONE. Types past the end of the table go the same way, so the caller gets
// a usable text id in each case.
uint32_t HelpGuideMissionKindText(uint32_t mapId, uint32_t mapType, uint32_t mapKind) {
    struct Kinds {
        TextId explorable;
        TextId outpost;
    };
    static const Kinds KINDS[] = {
        {70143, 70144}, {70150, 70151}, {70145, 0},     {70146, 0},     {0, 70147},     {70148, 70149},
        {70148, 70149}, {70148, 70149}, {70148, 70149}, {70148, 70149}, {0, 70152},     {70153, 70154},
        {70150, 70151}, {0, 70155},     {0, 0},         {0, 70142},     {70140, 70141}, {0, 0},
        {71286, 0},     {0, 77604},     {3, 0},
    };
    TextId text = 0;
    if (mapType < sizeof(KINDS) / sizeof(KINDS[0]))
        text = mapKind ? KINDS[mapType].explorable : KINDS[mapType].outpost;
    if (!text) {
        LogMsg(LOG_ERROR,
               "CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR: There's no type string for "
               "missionId %u "
               "and missionMap (%u)",
               mapId, mapKind);
        text = helpguidewindow::TEXT_NONE;
    }
    return text;
}

bool HelpGuideGroupIsOpen(uint32_t groupType) {
    // The type is checked before the shift, since shifting by the width of the word or more is
    // undefined. Unknown types count as closed.
    return groupType < HELP_ENTRY_GROUP_TYPES && (helpguidewindow::s_helpGroupOpenBits >> groupType & 1);
}

// Takes out what the shared instance handler does not cover for a group: the reset of the open
// bits, the question about pages, and the game messages. Everything else goes on to UiCtlInstance.
uint32_t HelpEntryGroupProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace helpguidewindow;
    switch (hdr.msgId) {
        // The open bits belong to the class, not to a window, so they last from one registration
        // to the next. The message is still passed on below.
        case FRAME_MSG_CLASS_REGISTER:
            s_helpGroupOpenBits = ALL_GROUPS_OPEN;
            break;
        case HELP_ENTRY_GROUP_MSG_HAS_PAGES:
            if (!out)
                AssertFailed("out", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CGroup>(hdr)->HasPages();
            return 0;
        default:
            // Ids from 0x10000000 up are taken as game messages and go to the group, which decides
            // through RebuildsOn whether to refill.
            if (hdr.msgId >= 0x10000000) {
                UiCtlInstanceGet<CGroup>(hdr)->OnGameMsg(hdr.msgId, data);
                return 0;
            }
            break;
    }
    return UiCtlInstance<CGroup>(hdr, data, out);
}

uint32_t HelpGuidePageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<helpguidewindow::CPage>(hdr, data, out);
}

uint32_t HelpGuideProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<helpguidewindow::CGuide>(hdr, data, out);
}
