// Person notifications and the help context's recent lists.
#include "Game/Ui/Game/GmHelpGuide.h"
#include "Game/Ui/Game/GmPerson.h"

#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Dispatched {
    uint32_t type;
    std::u16string character, friendName, member;
    bool operator==(const Dispatched&) const = default;
};
std::vector<Dispatched> s_personTestDispatched;

class PersonTest : public ::testing::Test {
protected:
    void SetUp() override {
        PersonContextCreate();
        s_personTestDispatched.clear();
        PersonSetDispatchHook([](const PersonPending& p) {
            s_personTestDispatched.push_back({p.type, p.characterName, p.friendName, p.guildMemberName});
        });
    }
    void TearDown() override {
        PersonSetDispatchHook(nullptr);
        PersonContextDestroy();
    }
    static std::vector<Dispatched> Pending() {
        std::vector<Dispatched> all;
        PersonPending p{};
        for (uint32_t i = 0; PersonGetPending(i, &p); ++i)
            all.push_back({p.type, p.characterName, p.friendName, p.guildMemberName});
        return all;
    }
};

// Events about one character and type merge case-blind; the types stay apart; a friend and a
// guild member naming the same character make one notification carrying both names.
TEST_F(PersonTest, EventsMergeByTypeAndCaseBlindCharacter) {
    PersonNotifyFriendOnline(u"Pal", u"Name");
    PersonNotifyGuildMemberOnline(u"Member", u"name");
    PersonNotifyFriendOffline(u"Pal", u"NAME");
    PersonNotifyFriendOnline(u"Pal2", u"Name");
    EXPECT_EQ((std::vector<Dispatched>{{1, u"Name", u"Pal2", u"Member"}, {0, u"NAME", u"Pal", u""}}),
              Pending());
}

// Two seconds from the first event, never restarted: 1.9 keeps it, 2.0 at once dispatches.
TEST_F(PersonTest, TheFirstEventStartsTwoSecondsThatLaterOnesDoNotRestart) {
    PersonNotifyFriendOnline(u"Pal", u"Name");
    PersonUpdate(1.9f);
    EXPECT_TRUE(s_personTestDispatched.empty());
    PersonNotifyGuildMemberOnline(u"Member", u"Name");
    PersonUpdate(0.2f);
    EXPECT_EQ((std::vector<Dispatched>{{1, u"Name", u"Pal", u"Member"}}), s_personTestDispatched);
    EXPECT_TRUE(Pending().empty());
    PersonNotifyFriendOffline(u"Pal", u"Other");
    PersonUpdate(PERSON_DISPATCH_SECONDS);
    EXPECT_EQ(2u, s_personTestDispatched.size());
}

// A reset frees what is pending without dispatching; an empty or missing character name is
// refused with a log line and never becomes a notification.
TEST_F(PersonTest, ResetFreesSilentlyAndEmptyCharacterNamesAreRefused) {
    PersonNotifyFriendOnline(u"Pal", u"Name");
    PersonContextReset();
    PersonUpdate(5.0f);
    EXPECT_TRUE(s_personTestDispatched.empty());
    Testing::LogCapture log;
    PersonNotifyFriendOffline(u"Pal", u"");
    PersonNotifyGuildMemberOnline(u"Member", nullptr);
    EXPECT_EQ(2u, log.Count(LOG_ERROR));
    EXPECT_TRUE(Pending().empty());
}

// ---- Help context ----

class HelpContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        HelpGuideContextCreate();
        sink.Listen(UI_MSG_HELP_RECENT_MISSIONS_CHANGED);
        sink.Listen(UI_MSG_HELP_RECENT_SKILLS_CHANGED);
    }
    void TearDown() override { HelpGuideContextDestroy(); }
    std::vector<uint32_t> Heard() {
        std::vector<uint32_t> ids;
        for (const Testing::FrameMsgHeard& h : sink.Heard())
            ids.push_back(h.id);
        sink.Clear();
        return ids;
    }
    static std::vector<uint32_t> Missions() {
        HelpGuideMission m[8];
        std::vector<uint32_t> ids;
        for (uint32_t i = 0, n = HelpGuideGetRecentMissions(m, 8); i < n; ++i)
            ids.push_back(m[i].mapId * 10 + m[i].mapKind);
        return ids;
    }
    static std::vector<uint32_t> Skills() {
        uint32_t s[32];
        return std::vector<uint32_t>(s, s + HelpGuideGetRecentSkills(s, 32));
    }
    Testing::CFrameMsgSink sink;
};

// The front entry again broadcasts nothing; a known one moves up; a sixth mission drops the
// oldest; the same map of another kind is another mission; ids out of range are not kept.
TEST_F(HelpContextTest, RecentMissionsMoveUpAndKeepFive) {
    HelpGuideAddRecentMission(10, 0);
    HelpGuideAddRecentMission(10, 0);
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_HELP_RECENT_MISSIONS_CHANGED}), Heard());
    for (uint32_t id : {11u, 12u, 13u})
        HelpGuideAddRecentMission(id, 1);
    HelpGuideAddRecentMission(10, 0);
    EXPECT_EQ((std::vector<uint32_t>{100, 131, 121, 111}), Missions());
    HelpGuideAddRecentMission(10, 1);
    HelpGuideAddRecentMission(14, 1);
    EXPECT_EQ((std::vector<uint32_t>{141, 101, 100, 131, 121}), Missions());
    EXPECT_EQ(6u, Heard().size());
    HelpGuideAddRecentMission(883, 0);
    HelpGuideAddRecentMission(15, 2);
    EXPECT_TRUE(Heard().empty());
    HelpGuideContextReset();
    EXPECT_TRUE(Missions().empty());
}

// Skills keep 18, newest first, with their own message; without a context nothing is kept.
TEST_F(HelpContextTest, RecentSkillsKeepEighteen) {
    for (uint32_t skill = 1; skill <= 19; ++skill)
        HelpGuideAddRecentSkill(skill);
    HelpGuideAddRecentSkill(5);
    HelpGuideAddRecentSkill(5);
    const std::vector<uint32_t> skills = Skills();
    ASSERT_EQ(18u, skills.size());
    EXPECT_EQ((std::vector<uint32_t>{5, 19, 18}), std::vector<uint32_t>(skills.begin(), skills.begin() + 3));
    EXPECT_EQ(2u, skills.back()) << "1 dropped";
    EXPECT_EQ(20u, Heard().size());
    HelpGuideContextDestroy();
    HelpGuideAddRecentSkill(7);
    HelpGuideContextCreate();
    EXPECT_TRUE(Skills().empty());
}

}  // namespace
