// The help guide window over the live character and guild clients: the page's groups, which show
// only while a link of theirs has a page; each group's fill and its rebuild on the game's
// messages; the open state shared by every window; the search box and its addresses.
#include "Base/Rtl/Url.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/GmHelpGuide.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/LogCapture.h"
#include "Testing/TempArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace gmhelpguidetest {

constexpr AgentId ME = 20;
constexpr uint32_t PLAYER = 9;
constexpr uint32_t GUILD_PROTOCOL = 0x7C;

std::vector<std::string> s_helpGuideUrls;

class HelpGuideTest : public CharTest::CharWorld {
protected:
    void SetUp() override {
        CharWorld::SetUp();
        Controlled(ME, PLAYER, 100, 100);
        ASSERT_TRUE(CharCliProfessionSet(ME, 1, 0, 0));
        guild = std::make_unique<Testing::CCliMsgHarness>(GUILD_PROTOCOL, guildRows.send, guildRows.sendCount,
                                                          guildRows.recv, guildRows.recvCount);
        GuildCliSetConn(guild->Conn());
        HelpGuideContextCreate();
        language = UrlGetLanguage();
        UrlSetLanguage(0);
        s_helpGuideUrls.clear();
        sink.Listen(UI_MSG_OPEN_URL, [](const void* data, Testing::FrameMsgHeard*) {
            s_helpGuideUrls.push_back(static_cast<const char*>(data));
        });
    }
    void TearDown() override {
        if (window && FrameIsValid(window))
            FrameDestroy(window);
        FrameReleaseDeadIds();
        HelpGuideContextDestroy();
        UrlSetLanguage(language);
        GuildCliReset();
        GuildCliSetConn(nullptr);
        guild.reset();
        CharCliContextReset();
        CharWorld::TearDown();
    }
    void Open() {
        window = FrameCreate(0, 0, 16, HelpGuideProc, nullptr, nullptr);
        FrameSetRect(window, {0, 0}, {400, 600});
        FrameLayoutRun();
    }
    HFrame Page() const { return CtlViewGetPage(FrameGetChild(window, HELP_GUIDE_CHILD_VIEW)); }
    // The group of a type: code 0 in the general list, then 1.. in the order quests, character,
    // recent skills, recent missions, guilds.
    HFrame Group(uint32_t type) const {
        static const uint32_t CODES[HELP_ENTRY_GROUP_TYPES] = {1, 5, 4, 3, 2, 0};
        const uint32_t list =
            type == HELP_GROUP_GENERAL ? HELP_GUIDE_PAGE_CHILD_GENERAL : HELP_GUIDE_PAGE_CHILD_GROUPS;
        return CtlFrameListGetItemFrameId(FrameGetChild(Page(), list), CODES[type]);
    }
    bool GroupShown(uint32_t type) const {
        static const uint32_t CODES[HELP_ENTRY_GROUP_TYPES] = {1, 5, 4, 3, 2, 0};
        const uint32_t list =
            type == HELP_GROUP_GENERAL ? HELP_GUIDE_PAGE_CHILD_GENERAL : HELP_GUIDE_PAGE_CHILD_GROUPS;
        return CtlFrameListIsItemShown(FrameGetChild(Page(), list), CODES[type]);
    }
    // The addresses a group's links open, in list order (each clicked).
    std::vector<std::string> Links(uint32_t type) const {
        const HFrame list = FrameGetChild(Group(type), HELP_ENTRY_GROUP_CHILD_LIST);
        const size_t before = s_helpGuideUrls.size();
        uint32_t code = 0;
        for (HFrame link = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code); link;
             link = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &code))
            FrameNotify(FrameGetChild(link, 0), 7, nullptr, nullptr);
        std::vector<std::string> urls(s_helpGuideUrls.begin() + before, s_helpGuideUrls.end());
        s_helpGuideUrls.resize(before);
        return urls;
    }
    static std::string Address(uint32_t linkType, uint32_t value, uint32_t map = 0,
                               const char16_t* guild = nullptr) {
        char address[257];
        UiCtlWebLinkAddress(linkType, value, map, guild, sizeof(address), address);
        return address;
    }
    // The quest and guild groups order their links by label; the labels decode only with string
    // files, which most of these tests leave out, so those links are compared as a set there.
    static std::vector<std::string> Sorted(std::vector<std::string> links) {
        std::sort(links.begin(), links.end());
        return links;
    }
    static std::string Skill(uint32_t skill) { return Address(UI_CTL_LINK_SKILL, skill); }
    static std::u16string Literal(const char16_t* name) {
        TArray<char16_t> coded;
        TextEncodeToBuffer(&coded, 8, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_END);
        return coded.Ptr();
    }
    void GuildRecord(uint32_t guildId, const char16_t* name) {
        uint8_t key[16] = {uint8_t(guildId)};
        key[15] = 0xA5;
        ASSERT_TRUE(guild->Deliver({288, guildId, uintptr_t(key), uintptr_t(name), uintptr_t(u"TG"), 45, 1, 2,
                                    3, 4, 5, 6, 7, 1, 0, 0}));
    }
    void AllianceEntry(uint32_t guildId) {
        uint8_t key[16] = {uint8_t(guildId)};
        key[15] = 0xA5;
        ASSERT_TRUE(guild->Deliver({278, guildId, uintptr_t(key), 1, 0x10001}));
    }
    void Quest(uint32_t id, const char16_t* name) {
        ASSERT_TRUE(CharCliRecvChallengeNoPosition(id, 0, name, u"", u"", 0));
    }
    void Search(const char16_t* text) {
        CtlEditSetText(FrameGetChild(window, HELP_GUIDE_CHILD_EDIT), text);
        FrameNotify(FrameGetChild(window, HELP_GUIDE_CHILD_EDIT), CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
    }

    Testing::CliRows<GuildCliSendRows, GuildCliRecvRows> guildRows;
    std::unique_ptr<Testing::CCliMsgHarness> guild;
    HFrame window = 0;
    int language = LANGUAGE_INVALID;
};

TEST(HelpGuideRulesTest, KindTextsByMapTypeAndKind) {
    struct Row {
        uint32_t type, kind, text;
    };
    const Row rows[] = {
        {0, 1, 70143},  {0, 0, 70144},  {1, 1, 70150},  {12, 0, 70151}, {2, 1, 70145},
        {3, 1, 70146},  {4, 0, 70147},  {7, 1, 70148},  {9, 0, 70149},  {10, 0, 70152},
        {11, 1, 70153}, {11, 0, 70154}, {13, 0, 70155}, {15, 0, 70142}, {16, 1, 70140},
        {16, 0, 70141}, {18, 1, 71286}, {19, 0, 77604}, {20, 1, 3},
    };
    Testing::LogCapture log;
    for (const Row& r : rows)
        EXPECT_EQ(r.text, HelpGuideMissionKindText(100, r.type, r.kind)) << r.type << " " << r.kind;
    EXPECT_EQ(0u, log.Count(LOG_ERROR)) << "text 3 of type 20 is its own";
    // A pair without a text ("-" in the table, or a type past it) reads text 3 and logs its map.
    for (const auto& [type, kind] :
         std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}, {4, 1}, {17, 1}, {21, 0}})
        EXPECT_EQ(3u, HelpGuideMissionKindText(77, type, kind)) << type << " " << kind;
    ASSERT_EQ(4u, log.Count(LOG_ERROR));
    EXPECT_NE(std::string::npos,
              log.Lines().back().text.find("There's no type string for missionId 77 and missionMap (0)"));
}

// The general list holds the five help pages; of the other groups only the character's has links
// at first; a quest shows its group, the current mission joins it while objectives exist, and the
// group goes when its last link goes.
TEST_F(HelpGuideTest, GroupsShowWhileTheyHaveLinksAndRebuildOnTheirMessages) {
    Open();
    ASSERT_TRUE(Page());
    std::vector<std::string> general;
    for (uint32_t url : {4u, 5u, 19u, 3u, 39u})
        general.push_back(Address(UI_CTL_LINK_URL, url));
    EXPECT_EQ(general, Links(HELP_GROUP_GENERAL));
    EXPECT_FALSE(FrameGetChild(Group(HELP_GROUP_GENERAL), HELP_ENTRY_GROUP_CHILD_HEADER)) << "no header";
    EXPECT_TRUE(FrameGetChild(Group(HELP_GROUP_QUESTS), HELP_ENTRY_GROUP_CHILD_HEADER));
    for (uint32_t type :
         {HELP_GROUP_QUESTS, HELP_GROUP_GUILDS, HELP_GROUP_RECENT_MISSIONS, HELP_GROUP_RECENT_SKILLS})
        EXPECT_FALSE(GroupShown(type)) << type;
    EXPECT_TRUE(GroupShown(HELP_GROUP_CHARACTER));
    EXPECT_TRUE(GroupShown(HELP_GROUP_GENERAL));

    Quest(7, Literal(u"Bb").c_str());
    EXPECT_TRUE(GroupShown(HELP_GROUP_QUESTS));
    EXPECT_EQ((std::vector<std::string>{Address(UI_CTL_LINK_QUEST, 7)}), Links(HELP_GROUP_QUESTS));
    ASSERT_TRUE(CharCliRecvChallengeRemove(7));
    EXPECT_FALSE(GroupShown(HELP_GROUP_QUESTS)) << "no link left";
    // With an objective the current mission joins the quests.
    ASSERT_TRUE(CharCliRecvObjective(1, 1, Literal(u"Go").c_str()));
    EXPECT_TRUE(GroupShown(HELP_GROUP_QUESTS));
    Quest(8, Literal(u"Cc").c_str());
    EXPECT_EQ((std::vector<std::string>{Address(UI_CTL_LINK_MAP, 100, MISSION_MAP_GAME),
                                        Address(UI_CTL_LINK_QUEST, 8)}),
              Sorted(Links(HELP_GROUP_QUESTS)));

    // Recent missions, newest first.
    HelpGuideAddRecentMission(100, 1);
    HelpGuideAddRecentMission(101, 0);
    EXPECT_TRUE(GroupShown(HELP_GROUP_RECENT_MISSIONS));
    EXPECT_EQ((std::vector<std::string>{Address(UI_CTL_LINK_MAP, 101, 0), Address(UI_CTL_LINK_MAP, 100, 1)}),
              Links(HELP_GROUP_RECENT_MISSIONS));
}

// Recent skills leave out those on the hot keys and show at most ten; the character's group lists
// the professions, then the hot keys' skills; both follow the skill bar.
TEST_F(HelpGuideTest, SkillGroupsFollowTheBarAndTheRecentList) {
    const uint32_t bar[8] = {5}, copies[8] = {};
    ASSERT_TRUE(CharCliSkillBarSet(ME, 8, bar, copies, 1));
    for (uint32_t skill = 1; skill <= 13; ++skill)
        HelpGuideAddRecentSkill(skill);
    Open();
    std::vector<std::string> shown;
    for (uint32_t skill : {13u, 12u, 11u, 10u, 9u, 8u, 7u, 6u, 4u, 3u})
        shown.push_back(Skill(skill));
    EXPECT_EQ(shown, Links(HELP_GROUP_RECENT_SKILLS)) << "5 is on the bar; 2 and 1 are past ten";
    EXPECT_EQ((std::vector<std::string>{Address(UI_CTL_LINK_PROFESSION, 1), Skill(5)}),
              Links(HELP_GROUP_CHARACTER));
    // The skill leaves the bar: it is among the recent ones again, and gone from the character's.
    ASSERT_TRUE(CharCliSkillBarSetHotKeyServer(ME, 0, 0, 0));
    EXPECT_EQ(Skill(5), Links(HELP_GROUP_RECENT_SKILLS)[8]);
    EXPECT_EQ(1u, Links(HELP_GROUP_CHARACTER).size());
    // A second profession.
    ASSERT_TRUE(CharCliProfessionSet(ME, 1, 2, 0));
    EXPECT_EQ(
        (std::vector<std::string>{Address(UI_CTL_LINK_PROFESSION, 1), Address(UI_CTL_LINK_PROFESSION, 2)}),
        Links(HELP_GROUP_CHARACTER));
}

// Alliance guilds first (id 0 skipped), then the further names; a name is listed once, compared
// exactly; a guild without a name gets no link.
TEST_F(HelpGuideTest, GuildNamesOnceEachAllianceFirst) {
    Open();
    EXPECT_FALSE(GroupShown(HELP_GROUP_GUILDS));
    GuildRecord(4, u"Alpha");
    GuildRecord(5, u"Beta");
    GuildRecord(6, u"alpha");
    GuildRecord(7, u"Alpha");
    GuildRecord(8, u"");
    AllianceEntry(5);
    FrameBroadcastMsg(UI_MSG_GUILD_ALLIANCE_ADDED, nullptr, nullptr);
    EXPECT_TRUE(GroupShown(HELP_GROUP_GUILDS));
    EXPECT_EQ((std::vector<std::string>{Address(UI_CTL_LINK_GUILD, 0, 0, u"Alpha"),
                                        Address(UI_CTL_LINK_GUILD, 0, 0, u"Beta"),
                                        Address(UI_CTL_LINK_GUILD, 0, 0, u"alpha")}),
              Sorted(Links(HELP_GROUP_GUILDS)));
    uint32_t iterator = 0;
    std::vector<std::u16string> names;
    while (const char16_t* name = GuildCliEnumGuildNames(&iterator))
        names.push_back(name);
    EXPECT_EQ((std::vector<std::u16string>{u"Alpha", u"Beta", u"alpha", u"Alpha", u""}), names);
}

// Closing a group's header hides its list in every help guide until it is opened again.
TEST_F(HelpGuideTest, HeaderOpenStateOutlivesTheWindow) {
    Open();
    const HFrame header = FrameGetChild(Group(HELP_GROUP_CHARACTER), HELP_ENTRY_GROUP_CHILD_HEADER);
    ASSERT_TRUE(header);
    FrameNotify(header, 7, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Group(HELP_GROUP_CHARACTER), HELP_ENTRY_GROUP_CHILD_LIST)));
    EXPECT_FALSE(HelpGuideGroupIsOpen(HELP_GROUP_CHARACTER));
    FrameDestroy(window);
    Open();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Group(HELP_GROUP_CHARACTER), HELP_ENTRY_GROUP_CHILD_LIST)));
    FrameNotify(FrameGetChild(Group(HELP_GROUP_CHARACTER), HELP_ENTRY_GROUP_CHILD_HEADER), 7,
                reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_TRUE(HelpGuideGroupIsOpen(HELP_GROUP_CHARACTER));
}

// Enter presses the search button: an empty box opens the wiki itself, a text its search; a long
// text is cut at a whole escape, never inside one.
TEST_F(HelpGuideTest, SearchOpensTheWikiOrItsSearch) {
    Open();
    Search(u"");
    Search(u"fire ball");
    char page[257], search[257];
    UrlBuildPage(URL_ID_WIKI, sizeof(page), page);
    UrlBuildSearch(u"fire ball", sizeof(search), search);
    EXPECT_EQ((std::vector<std::string>{page, search}), s_helpGuideUrls);
    Search(std::u16string(200, u'\u00E9').c_str());
    ASSERT_EQ(3u, s_helpGuideUrls.size());
    const std::string& url = s_helpGuideUrls.back();
    EXPECT_LE(url.size(), HELP_GUIDE_SEARCH_URL_CHARS);
    const size_t percent = url.rfind('%');
    ASSERT_NE(std::string::npos, percent);
    EXPECT_EQ(url.size(), percent + 3) << url;
}

// The search button stands at the top right, at least 100 wide; the box takes the rest of the
// row less 3, centred on the button; the page's view fills what is below.
TEST_F(HelpGuideTest, SearchRowOverThePage) {
    Open();
    auto rect = [&](uint32_t code) {
        Vec2 pos{}, size{};
        FrameGetGeometry(FrameGetChild(window, code), &pos, &size, nullptr, nullptr);
        return Rect{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    };
    const Rect button = rect(HELP_GUIDE_CHILD_SEARCH), edit = rect(HELP_GUIDE_CHILD_EDIT),
               view = rect(HELP_GUIDE_CHILD_VIEW);
    EXPECT_FLOAT_EQ(400.0f, button.x1);
    EXPECT_FLOAT_EQ(600.0f, button.y1);
    EXPECT_GE(button.x1 - button.x0, 100.0f);
    EXPECT_FLOAT_EQ(0.0f, edit.x0);
    EXPECT_FLOAT_EQ(button.x0 - 3, edit.x1);
    EXPECT_FLOAT_EQ((button.y0 + button.y1) / 2, (edit.y0 + edit.y1) / 2);
    EXPECT_LE(view.y1, button.y0);
    EXPECT_FLOAT_EQ(0.0f, view.x0);
    EXPECT_FLOAT_EQ(400.0f, view.x1);
    EXPECT_GT(view.y1 - view.y0, 400.0f);
}

// A window shorter or narrower than its search row is laid out all the same: the page's view
// keeps no height rather than less, and every child keeps a size of 0 or more.
TEST_F(HelpGuideTest, AWindowSmallerThanItsSearchRowIsLaidOutAtItsLeastSize) {
    Open();
    for (const Vec2 small : {Vec2{400, 10}, Vec2{50, 600}, Vec2{20, 5}, Vec2{0, 0}}) {
        SCOPED_TRACE(testing::Message() << small.x << " x " << small.y);
        FrameSetRect(window, {0, 0}, small);
        FrameLayoutRun();
        for (const uint32_t code : {HELP_GUIDE_CHILD_SEARCH, HELP_GUIDE_CHILD_EDIT, HELP_GUIDE_CHILD_DIVIDER,
                                    HELP_GUIDE_CHILD_VIEW}) {
            Vec2 pos{}, size{};
            FrameGetGeometry(FrameGetChild(window, code), &pos, &size, nullptr, nullptr);
            EXPECT_GE(size.x, 0.0f) << code;
            EXPECT_GE(size.y, 0.0f) << code;
        }
    }
    // Grown again, it is laid out as before.
    FrameSetRect(window, {0, 0}, {400, 600});
    FrameLayoutRun();
    Vec2 pos{}, size{};
    FrameGetGeometry(FrameGetChild(window, HELP_GUIDE_CHILD_VIEW), &pos, &size, nullptr, nullptr);
    EXPECT_GT(size.y, 400.0f);
}

// With string files the labels decode, and the quests and guilds are listed by their text, digits
// compared as numbers, whatever order the clients hold them in.
class HelpGuideSortTest : public HelpGuideTest {
protected:
    void SetUp() override {
        // Text 8 shows its literal, which is how the quests and guilds are labelled.
        std::vector<std::u16string> strings(16);
        strings[8] = u"%str1%";
        TextTesting::InstallEnglish(&archive, strings, 8192);
        HelpGuideTest::SetUp();
    }
    void TearDown() override {
        HelpGuideTest::TearDown();
        TextTesting::s_archive = nullptr;
    }
    Testing::TempArchive archive;
};

TEST_F(HelpGuideSortTest, QuestsAndGuildsAreListedByTheirText) {
    Quest(7, Literal(u"Zeta").c_str());
    Quest(8, Literal(u"Alpha").c_str());
    Quest(9, Literal(u"Mu").c_str());
    GuildRecord(4, u"Band 10");
    GuildRecord(5, u"Delta");
    GuildRecord(6, u"Band 9");
    GuildRecord(7, u"Aster");
    AllianceEntry(5);
    Open();
    EXPECT_EQ((std::vector<std::string>{Address(UI_CTL_LINK_QUEST, 8), Address(UI_CTL_LINK_QUEST, 9),
                                        Address(UI_CTL_LINK_QUEST, 7)}),
              Links(HELP_GROUP_QUESTS));
    EXPECT_EQ((std::vector<std::string>{
                  Address(UI_CTL_LINK_GUILD, 0, 0, u"Aster"), Address(UI_CTL_LINK_GUILD, 0, 0, u"Band 9"),
                  Address(UI_CTL_LINK_GUILD, 0, 0, u"Band 10"), Address(UI_CTL_LINK_GUILD, 0, 0, u"Delta")}),
              Links(HELP_GROUP_GUILDS))
        << "the alliance's guild is filled first but sorted with the rest";
    // A quest added later takes its place by its text.
    Quest(10, Literal(u"Beta").c_str());
    EXPECT_EQ(Address(UI_CTL_LINK_QUEST, 10), Links(HELP_GROUP_QUESTS)[1]);
}

}  // namespace gmhelpguidetest
