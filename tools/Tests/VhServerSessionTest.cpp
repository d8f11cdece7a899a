// The local server's session against the game client over loopback sockets: the default script
// logs the client in, counts districts, names its own port for a map travel, and puts the player
// in the outpost with its account unlocks, a starting inventory and an own party of one; the
// client's character commands reach it, its item requests, its party's ready, enter and leave and
// its guild requests are answered, and the outpost's gadget definitions and states arrive; and server scripts
// with faults are refused with the line at fault.
#include "Base/Os/SysInfo.h"
#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Str.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Map/Map.h"
#include "Engine/Text/Text.h"
#include "Game/Account/AccountCli.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/CharData.h"
#include "Game/Char/CharMsg.h"
#include "Game/Cinematic/Cinematic.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Friend/FriendCli.h"
#include "Game/Gadget/GadgetCli.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcDllLoader.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Param/Param.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Trade/TradeCli.h"
#include "Game/Ui/Game/CharCreate/CrContext.h"
#include "Game/Ui/Game/Compass/Compass.h"
#include "Game/Ui/Game/Controls/GmCtlSkList.h"
#include "Game/Ui/Game/GmChatText.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/PartySearch/PartySearch.h"
#include "Game/Ui/Game/Vendor/Tests/VnHostTesting.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnSkillPages.h"
#include "Game/Ui/UiMsg.h"
#include "Net/FileCli/FcDepend.h"
#include "Net/Msg/MsgInt.h"
#include "Testing/AgentScript.h"
#include "Testing/CharViewRecorder.h"
#include "Testing/CliHarness.h"
#include "Testing/LogCapture.h"
#include "Testing/LoopbackPeer.h"
#include "Testing/MsgPeer.h"
#include "Testing/MsgPeerScript.h"
#include "Testing/MsgSample.h"
#include "Testing/Process.h"
#include "tools/ConstPlaceholders.h"
#include "tools/Tests/VhServerClientLinks.h"
#include "tools/VhLocalServer.h"
#include "tools/VhServerChat.h"
#include "tools/VhServerData.h"
#include "tools/VhServerPortal.h"
#include "tools/VhServerWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace VhServerSessionTestLocal {

namespace vhserversessiontest {

// Whether the account lacks a PvP unlock (bits past the array's words are missing ones).
bool PvpUnlockIsMissing(uint32_t unlock) {
    const TBitArray& bits = AccountCliPvpUnlockGetBits();
    return unlock / 32 >= bits.Count() || !bits.Test(unlock);
}

class VhServerSessionTest : public ::testing::Test {
protected:
    VhServerSessionTest() = default;
    // envFlags: EVT_CONTEXT_INTERACTIVE for a test that makes windows beside the session.
    explicit VhServerSessionTest(uint32_t envFlags) : m_env(envFlags) {}
    // The session script the server runs.
    virtual std::string Script() const { return VhServerDefaultScript(); }
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_server.Start(Script(), &error, [](Testing::MsgPeerScript& script) {
            VhServerAddHostParts(&script);
        })) << error;
        m_port = m_server.Port();
        VhServerStartClientLinks(m_env, m_port, &m_queue, &m_sink);
    }
    void TearDown() override {
        // Every message the server sent was one the client took.
        for (const Testing::LogLine& line : m_clientLog.Lines())
            EXPECT_EQ(std::string::npos, line.text.find("rejected")) << line.text;
        GcTesting::StopGameLink(
            m_env, m_queue,
            [&] {
                m_sink.reset();
                VhServerStopClientLinks();
            },
            [] {
                GcAuthCmdUnregister();
                GcApiReset();
            });
        GcConnSetLoginServer(u"");
    }

    // Pumps as the frame loop does (the send queue flushed each pass) until cond holds.
    bool Until(const std::function<bool()>& cond, uint32_t ms = 5000) {
        return m_env.PumpUntil(
            [&] {
                GcSetSendInterval(0);
                MsgQueueFlush(m_queue);
                return cond();
            },
            ms);
    }
    // Waits until the client plays on a game (explorable or mission) map.
    bool UntilOnGameMap(uint32_t ms = 5000) {
        return Until(
            [&] {
                bool game = false;
                m_env.Run([&] { game = MissionCliGetMap() == MISSION_MAP_GAME; });
                return game;
            },
            ms);
    }
    GcTesting::Posted Wait(uint32_t code) {
        GcTesting::Posted posted{};
        EXPECT_TRUE(Until([&] { return m_env.CountPosted(code) > 0; })) << "code " << code;
        m_env.WaitPosted(code, &posted, 0);
        return posted;
    }
    bool Logged(const std::string& line) { return m_server.Logged(line); }
    size_t LoggedCount(const std::string& line) { return m_server.CountLogged(line); }
    // The character client's view recorder, made and dropped on the client's thread, for as long as
    // the returned holder lives.
    struct ViewRecorder {
        GcTesting::GcTestEnv& env;
        std::unique_ptr<Testing::CCharViewRecorder> view;
        explicit ViewRecorder(GcTesting::GcTestEnv& e) : env(e) {
            env.Run([&] { view = std::make_unique<Testing::CCharViewRecorder>(); });
        }
        ~ViewRecorder() {
            env.Run([&] { view.reset(); });
        }
    };

    // The items of a bag slot's bag, slot by slot, as the client holds them.
    std::vector<uint32_t> BagItems(int32_t bagSlot) {
        std::vector<uint32_t> items;
        m_env.Run([&] {
            TArray<uint32_t> list;
            ItemCliGetBagItems(bagSlot, &list);
            items.assign(list.begin(), list.end());
        });
        return items;
    }
    // The words of each message id the sink heard, in order.
    std::vector<std::vector<uint32_t>> HeardWords(uint32_t id) {
        std::vector<std::vector<uint32_t>> words;
        m_env.Run([&] {
            for (const Testing::FrameMsgHeard& h : m_sink->Heard())
                if (h.id == id)
                    words.push_back(h.words);
        });
        return words;
    }

    // The default session to its end: the login, the travel to the outpost (or another map the
    // script has a program for), the arrival.
    void PlayInOutpost(uint32_t outpost = VhServerOutpostMap()) {
        ASSERT_NO_FATAL_FAILURE(LogIn());

        // The travel: the server names its own port; the game link connects there.
        m_env.Run([&] {
            MissionCliSetPlayerName(u"Hero");
            MissionCliRequestTravel(1, outpost, MISSION_TERRITORY_CURRENT, 0, -1);
        });
        Wait(GC_EVT_GAME_SERVER);
        Wait(GC_EVT_GAME_CONNECT);
        ASSERT_NO_FATAL_FAILURE(Arrive(outpost));
    }
    // The login: the server says hello, lists the account's characters (Hero first for any user
    // but the portal's second) and accepts the account; districts are counted.
    void LogIn(const std::array<uint8_t, 16>& user = {1}, const std::u16string& first = u"Hero") {
        ASSERT_NE(nullptr, m_archive.Archive());
        m_env.Run([&] {
            GcApiBeginLogin(u"Portal", u"user", u"pw", nullptr);
            uint8_t userId[16];
            std::copy(user.begin(), user.end(), userId);
            const uint8_t token[16] = {2};
            GcApiMakeLoginRequest(userId, token);
        });
        const GcTesting::Posted login = Wait(GC_EVT_LOGIN);
        ASSERT_EQ(GC_LOGIN_RESULT_BYTES, login.data.size());
        EXPECT_EQ(0u, GcTesting::Dword(login.data, 0));
        uint32_t hello = 0;
        EXPECT_EQ(0u, GcGetHelloValue(&hello));
        EXPECT_EQ(3u, hello);
        GcCharacterInfo info;
        ASSERT_TRUE(GcGetCharacterInfo(nullptr, &info));
        EXPECT_EQ(first, info.name);

        m_env.Run([] { GcDistrictCounts(1, 2, 3); });
        EXPECT_EQ(0u, GcTesting::Dword(Wait(GC_EVT_DISTRICT_COUNTS).data, 0));
    }
    void Arrive(uint32_t outpost) {
        // The game session: the outpost loads, the languages go out, the arrival writes the record.
        ASSERT_TRUE(Until([&] { return !m_sink->Heard().empty(); }));
        EXPECT_EQ((std::vector<uint32_t>{outpost, MISSION_MAP_OUTPOST}), m_sink->Heard()[0].words);
        ASSERT_TRUE(Until([&] { return m_server.Script().Finished() >= 2; }));
        EXPECT_TRUE(Logged("game: expected 145 arrived"));
        EXPECT_TRUE(Logged("game: sent 398"));
        EXPECT_TRUE(Logged("login: sent 9"));
        // In the outpost the arrival starts the mission-cache walk: the client's mask reaches the server.
        EXPECT_TRUE(Until([&] { return Logged("game: received 146"); }));
        // The same arrival wrote or dropped the reconnect record: an outpost's type is none of the
        // arrival types, so none is kept (the explorable map's arrival keeps one).
        bool kept = true;
        m_env.Run([&] { kept = ArchiveFileExists(nullptr, MISSION_RECONNECT_FILE_ID, 0); });
        EXPECT_FALSE(kept) << "a reconnect record in outpost " << outpost;
        bool connected = false;
        m_env.Run([&] { connected = MissionCliIsConnected(); });
        EXPECT_TRUE(connected);
        EXPECT_EQ(2u, m_server.Peer().SessionCount());

        // On entry the account's rows: a batch of 25 PvP unlocks, committed, and the unlocked skills
        // 1 to 31.
        EXPECT_TRUE(Logged("game: sent 26"));
        EXPECT_TRUE(Logged("game: sent 27"));
        EXPECT_TRUE(Logged("game: sent 29"));
        bool loaded = false;
        std::vector<uint32_t> unlocked;
        ASSERT_TRUE(Until([&] {
            m_env.Run([&] {
                loaded = AccountCliPvpUnlocksLoaded() != 0;
                unlocked.clear();
                for (uint32_t skill = 0; skill < 64; ++skill)
                    if (AccountCliSkillUnlockGetBits().Test(skill))
                        unlocked.push_back(skill);
            });
            return loaded && !unlocked.empty();
        }));
        ASSERT_EQ(31u, unlocked.size());
        EXPECT_EQ(1u, unlocked.front());
        EXPECT_EQ(31u, unlocked.back());
        m_env.Run([] {
            std::vector<uint32_t> pvp;
            for (uint32_t unlock = 0; unlock < ITEM_PVP_UNLOCK_COUNT; ++unlock)
                if (!PvpUnlockIsMissing(unlock))
                    pvp.push_back(unlock);
            ASSERT_EQ(25u, pvp.size());
            EXPECT_EQ(1u, pvp.front());
            EXPECT_EQ(25u, pvp.back());
        });
        // The unlocked maps, which the world map's tags follow: both outposts.
        bool unlockedMaps = false;
        ASSERT_TRUE(Until([&] {
            m_env.Run([&] {
                unlockedMaps = CharCliGetLocationBits().Test(VhServerOutpostMap()) &&
                               CharCliGetLocationBits().Test(VhServerSecondOutpostMap());
            });
            return unlockedMaps;
        }));
        // Hero's effects for the effect monitors: skill 1 timed on him, skill 2 maintained on himself.
        if (outpost != VhServerOutpostMap())
            return;
        bool effects = false;
        ASSERT_TRUE(Until([&] {
            m_env.Run([&] {
                uint32_t index = 0, other = 0;
                const CharBuffTarget* on = CharCliBuffEnumTarget(10, &index);
                const CharBuffSource* kept = CharCliBuffEnumSource(10, &other);
                effects = on && on->skill == 1 && on->duration == 600.0f && kept && kept->skill == 2 &&
                          kept->target == 10;
            });
            return effects;
        }));
    }

    Testing::LogCapture m_clientLog;
    GcTesting::GcTestEnv m_env;
    GcTesting::GcTestArchive m_archive;
    VhLocalServer m_server;
    uint16_t m_port = 0;
    MsgQueue* m_queue = nullptr;
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
};

// Character creation: the client's enter request (game type 11) leads to the creation session,
// whose map is ready at once; the preview takes the profession asked for and its chest piece is
// placed again for a dye; a create request makes the character under the name sent, which the
// login server then plays.
TEST_F(VhServerSessionTest, TheCreationSessionAnswersThePreviewAndMakesTheCharacter) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    std::u16string created;
    m_env.Run([&] {
        m_sink->Listen(UI_MSG_MAP_READY);
        m_sink->Listen(UI_MSG_PROFESSIONS_SET, 3);
        m_sink->Listen(UI_MSG_ITEM_ADDED, 1);
        m_sink->Listen(UI_MSG_CHARACTER_CREATED, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* c = static_cast<const MissionCharacterCreated*>(data);
            heard->text = c->name;
            heard->words = {c->key[15], c->summaryBytes};
        });
        MissionCliRequestEnter(false);
    });
    Wait(GC_EVT_GAME_SERVER);
    Wait(GC_EVT_GAME_CONNECT);
    const auto heard = [&](uint32_t id) {
        std::vector<Testing::FrameMsgHeard> out;
        m_env.Run([&] {
            for (const Testing::FrameMsgHeard& h : m_sink->Heard())
                if (h.id == id)
                    out.push_back(h);
        });
        return out;
    };
    ASSERT_TRUE(Until([&] { return !heard(UI_MSG_MAP_READY).empty(); }));
    EXPECT_TRUE(Until([&] { return Logged("game: received 138"); }));

    m_env.Run([] { CharCliSetPreview(2, 7); });
    ASSERT_TRUE(Until([&] { return !heard(UI_MSG_PROFESSIONS_SET).empty(); }));
    EXPECT_EQ((std::vector<uint32_t>{10, 7, 0}), heard(UI_MSG_PROFESSIONS_SET).back().words);
    m_env.Run([] { ItemCliSetSlotColor(2, 5); });
    ASSERT_TRUE(Until([&] { return !heard(UI_MSG_ITEM_ADDED).empty(); }));
    EXPECT_EQ((std::vector<uint32_t>{5}), heard(UI_MSG_ITEM_ADDED).back().words);

    const uint8_t appearance[8] = {0x34, 0x12, 0x10, 0};
    m_env.Run([&] { MissionCliCreateCharacter(u"Aster Vale", appearance, 3); });
    ASSERT_TRUE(Until([&] { return !heard(UI_MSG_CHARACTER_CREATED).empty(); }));
    const Testing::FrameMsgHeard made = heard(UI_MSG_CHARACTER_CREATED).back();
    EXPECT_EQ(u"Aster Vale", made.text);
    EXPECT_EQ(4u, made.words[0]);
    EXPECT_LT(0u, made.words[1]);
    EXPECT_LE(made.words[1], GC_CHARACTER_SUMMARY_BYTES);

    m_env.Run([] { GcCharacterPlay(u"Aster Vale"); });
    EXPECT_EQ(0u, GcTesting::Dword(Wait(GC_EVT_CHARACTER_PLAY).data, 0));
}

// The account's characters: Hero (current, a warrior in the outpost), a PvP character and one that
// must be renamed first, four slots; delete, both renames and playing another character are
// answered over the same login link.
TEST_F(VhServerSessionTest, TheCharacterListAndItsRequestsAreAnswered) {
    ASSERT_NE(nullptr, m_archive.Archive());
    m_env.Run([] {
        GcApiBeginLogin(u"Portal", u"user", u"pw", nullptr);
        const uint8_t userId[16] = {1};
        const uint8_t token[16] = {2};
        GcApiMakeLoginRequest(userId, token);
    });
    ASSERT_EQ(0u, GcTesting::Dword(Wait(GC_EVT_LOGIN).data, 0));
    std::vector<std::u16string> names;
    std::vector<uint32_t> statuses;
    m_env.Run([&] {
        GcCharacterInfo info;
        for (uint32_t i = 0; GcGetCharacterByIndex(i, &info); ++i) {
            names.push_back(info.name);
            statuses.push_back(info.value);
            MissionSummary summary;
            bool converted = false;
            EXPECT_TRUE(MissionCliDecodeSummary(info.summaryBytes, info.summary, &summary, &converted)) << i;
            EXPECT_FALSE(converted);
            EXPECT_EQ(VhServerOutpostMap(), summary.mapId);
            EXPECT_EQ(i == 1 ? 1u : 0u, summary.pvp);
        }
        EXPECT_EQ(4u, GcGetCharacterSlotCount());
        ASSERT_TRUE(GcGetCharacterInfo(nullptr, &info));
        EXPECT_EQ(std::u16string(u"Hero"), info.name);
    });
    EXPECT_EQ((std::vector<std::u16string>{u"Hero", u"Vexa", u"Nameless"}), names);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 107}), statuses);
    // The login server's friend list and the friend's status reach the friend table.
    m_env.Run([] { FriendTableInit(); });
    for (uint32_t code : {GC_EVT_FRIEND, GC_EVT_FRIEND, GC_EVT_FRIEND_STATUS}) {
        const GcTesting::Posted posted = Wait(code);
        m_env.Run(
            [&] { EXPECT_TRUE(FriendOnNotify(code, posted.data.data(), uint32_t(posted.data.size()))); });
    }
    m_env.Run([] {
        const FriendRec* alba = FriendFindByName(u"Alba");
        const FriendRec* grub = FriendFindByName(u"Grub");
        ASSERT_TRUE(alba && grub);
        EXPECT_EQ(FRIEND_CATEGORY_FRIEND, alba->category);
        EXPECT_EQ(1u, alba->status);
        EXPECT_EQ(alba, FriendFindByCharacter(u"Alba Char"));
        EXPECT_EQ(FRIEND_CATEGORY_IGNORED, grub->category);
        FriendTableDestroy();
    });

    m_env.Run([] { GcCharacterRename(u"Nameless", u"Named One"); });
    EXPECT_EQ(0u, GcTesting::Dword(Wait(GC_EVT_CHARACTER_RENAME).data, 0));
    m_env.Run([] { GcCharacterPaidRename(u"Vexa", u"Vexa Two"); });
    EXPECT_EQ(0u, GcTesting::Dword(Wait(GC_EVT_CHARACTER_PAID_RENAME).data, 0));
    m_env.Run([] { GcCharacterPlay(u"Vexa Two"); });
    EXPECT_EQ(0u, GcTesting::Dword(Wait(GC_EVT_CHARACTER_PLAY).data, 0));
    EXPECT_TRUE(Logged("login: received 10"));
    m_env.Run([] { GcCharacterDelete(u"Named One"); });
    EXPECT_EQ(0u, GcTesting::Dword(Wait(GC_EVT_CHARACTER_DELETE).data, 0));
    m_env.Run([] {
        GcCharacterInfo info;
        ASSERT_TRUE(GcGetCharacterInfo(u"Vexa Two", &info));
        EXPECT_EQ(0u, info.deletion);
        ASSERT_TRUE(GcGetCharacterInfo(u"Named One", &info));
        EXPECT_NE(0u, info.deletion);
    });
    EXPECT_TRUE(Logged("login: received 7"));
    EXPECT_TRUE(Logged("login: received 42"));
    EXPECT_TRUE(Logged("login: received 55"));
}

// The character chosen on the list is the one that plays: Vexa enters under her name, as the
// list shows her (an elementalist at level 20).
TEST_F(VhServerSessionTest, TheCharacterPlayedEntersAsTheListShowsIt) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    m_env.Run([] { GcCharacterPlay(u"Vexa"); });
    EXPECT_EQ(0u, GcTesting::Dword(Wait(GC_EVT_CHARACTER_PLAY).data, 0));
    MissionSummary listed = {};
    m_env.Run([&] {
        GcCharacterInfo info;
        ASSERT_TRUE(GcGetCharacterInfo(u"Vexa", &info));
        bool converted = false;
        ASSERT_TRUE(MissionCliDecodeSummary(info.summaryBytes, info.summary, &listed, &converted));
        MissionCliSetPlayerName(u"Vexa");
        MissionCliRequestTravel(1, VhServerOutpostMap(), MISSION_TERRITORY_CURRENT, 0, -1);
    });
    Wait(GC_EVT_GAME_SERVER);
    Wait(GC_EVT_GAME_CONNECT);
    ASSERT_NO_FATAL_FAILURE(Arrive(VhServerOutpostMap()));
    constexpr uint32_t PLAYER = 9, AGENT = 10, PROFESSION_SLOT = 3;
    ASSERT_TRUE(Until([&] {
        bool entered = false;
        m_env.Run([&] {
            const char16_t* name = CharCliPlayerGetCharName(PLAYER);
            entered = name && std::u16string(name) == u"Vexa" && CharCliAgentGetLevel(AGENT) == listed.level;
        });
        return entered;
    })) << "Vexa at the level the list shows";
    m_env.Run([&] {
        EXPECT_EQ(CharCliAppearanceGet(PROFESSION_SLOT, listed.appearance),
                  CharCliAppearanceGet(PROFESSION_SLOT, CharCliPlayerGetSummary(PLAYER)->appearance));
    });
    EXPECT_EQ(6u, CharCliAppearanceGet(PROFESSION_SLOT, listed.appearance)) << "an elementalist";
    EXPECT_EQ(20u, listed.level);
}

TEST_F(VhServerSessionTest, DefaultScriptLogsInAndPlaysInTheOutpost) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    // The outpost keeps the server's clock after its program has ended.
    EXPECT_TRUE(Until([&] { return Logged("game: sent 30"); }));
}

// A travel reaches the map it asks for: the travel request chooses the game session's program,
// which puts Hero in the second outpost.
TEST_F(VhServerSessionTest, TravelReachesTheSecondOutpost) {
    ASSERT_NE(VhServerOutpostMap(), VhServerSecondOutpostMap());
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost(VhServerSecondOutpostMap()));
}

// The outpost's people arrive each with a class the client knows, and the team tokens make the guide
// one of the outpost's people who do not fight (talked to), the sparring partner a foe (attacked) and
// Ally a fellow player (traded with); none is shown empty.
TEST_F(VhServerSessionTest, TheOutpostsPeopleHaveClassesAndRelations) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    const AgentId people[] = {30, 50, 60};
    ASSERT_TRUE(Until([&] {
        bool all = true;
        m_env.Run([&] {
            for (AgentId agent : people)
                all = all && CharCliAgentGetCharInfo(agent) && AgentIsValid(agent);
        });
        return all;
    }));
    m_env.Run([] {
        EXPECT_EQ(CHAR_RELATION_NONCOMBATANT, CharCliAgentGetRelation(30));
        EXPECT_EQ(CHAR_RELATION_HOSTILE, CharCliAgentGetRelation(50));
        EXPECT_EQ(CHAR_RELATION_ALLY, CharCliAgentGetRelation(60));
        // The guide's class line: the figure model, its own skin, 100 % scale.
        const CharInfo* guide = CharCliAgentGetBaseCharInfo(30);
        ASSERT_NE(nullptr, guide);
        EXPECT_EQ(VH_SERVER_FIGURE_FILE_ID, guide->value0);
        EXPECT_EQ(VH_SERVER_GUIDE_SKIN_FILE_ID, guide->value1);
        EXPECT_EQ(VH_SERVER_SPARRING_SKIN_FILE_ID, CharCliAgentGetBaseCharInfo(50)->value1);
    });
    for (const Testing::LogLine& line : m_clientLog.Lines()) {
        EXPECT_EQ(std::string::npos, line.text.find("shown empty")) << line.text;
        EXPECT_EQ(std::string::npos, line.text.find("of no kind")) << line.text;
    }
}

// A travel from inside the game: the client leaves the outpost's game (its link's end told before the
// next link's connect result) and arrives in the second outpost on a new game session.
TEST_F(VhServerSessionTest, TravelFromInsideTheGameReachesTheSecondOutpost) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    m_env.Run(
        [] { MissionCliRequestTravel(1, VhServerSecondOutpostMap(), MISSION_TERRITORY_CURRENT, 0, -1); });
    Wait(GC_EVT_GAME_SERVER);
    Wait(GC_EVT_GAME_LINK_CLOSED);
    Wait(GC_EVT_GAME_CONNECT);
    ASSERT_TRUE(Until([&] { return m_sink->Heard().size() >= 2; }));
    EXPECT_EQ((std::vector<uint32_t>{VhServerSecondOutpostMap(), MISSION_MAP_OUTPOST}),
              m_sink->Heard()[1].words);
    ASSERT_TRUE(Until([&] { return m_server.Script().Finished() >= 3; }));
    bool connected = false;
    uint32_t map = 0;
    m_env.Run([&] {
        connected = MissionCliIsConnected();
        map = MissionCliGetMapId();
    });
    EXPECT_TRUE(connected);
    EXPECT_EQ(VhServerSecondOutpostMap(), map);
    EXPECT_EQ(3u, m_server.Peer().SessionCount());
}

// Hero's inventory goes with him: the tunic he moved and the gold he stored lie as he left them in
// the second outpost and again back in the first, where the starting inventory is not sent again;
// the server's log says whose inventory arrived, from the start and then as kept.
TEST_F(VhServerSessionTest, TheInventoryMovedInOneMapIsTheSameInTheNextAndBack) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    constexpr uint32_t TUNIC = 3, BACKPACK_SLOT = 0, FREE_SLOT = 5;
    const auto shown = [&] {
        std::vector<uint32_t> out;
        m_env.Run([&] {
            if (!ItemCliHasInventory())
                return;
            for (int32_t bagSlot = 0; bagSlot < 2; ++bagSlot) {
                TArray<uint32_t> items;
                ItemCliGetBagItems(bagSlot, &items);
                out.insert(out.end(), items.begin(), items.end());
            }
            for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
                bool active = false;
                out.push_back(ItemCliGetEquippedItem(1, slot, &active));
            }
            out.push_back(ItemCliGetGold());
            out.push_back(ItemCliGetStorageGold());
        });
        return out;
    };
    ASSERT_TRUE(Until([&] {
        uint32_t gold = 0;
        m_env.Run([&] { gold = ItemCliHasInventory() ? ItemCliGetGold() : 0; });
        return gold == 100;
    }));
    m_env.Run([&] { ASSERT_TRUE(ItemCliMoveItem(TUNIC, int32_t(BACKPACK_SLOT), FREE_SLOT)); });
    m_env.Run([] { ItemCliSetGold(40, 2560); });
    std::vector<uint32_t> left;
    ASSERT_TRUE(Until([&] {
        left = shown();
        return left.size() > FREE_SLOT && left[FREE_SLOT] == TUNIC && left[left.size() - 2] == 40;
    })) << "the server answers the move and the gold stored";
    const uint32_t maps[] = {VhServerSecondOutpostMap(), VhServerOutpostMap()};
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(maps[i]);
        m_env.Run([&] { MissionCliRequestTravel(1, maps[i], MISSION_TERRITORY_CURRENT, 0, -1); });
        Wait(GC_EVT_GAME_CONNECT);
        ASSERT_TRUE(Until([&] { return m_server.Script().Finished() >= 3 + i; }));
        EXPECT_TRUE(Until([&] { return shown() == left; })) << "the inventory as it was left";
    }
    size_t fromStart = 0, kept = 0;
    for (const std::string& line : m_server.Log()) {
        fromStart += line.find("game: Hero's inventory from the start") != std::string::npos;
        kept += line.find("game: Hero's inventory as kept") != std::string::npos;
    }
    EXPECT_EQ(1u, fromStart);
    EXPECT_EQ(2u, kept);
}

// A character deleted takes its inventory with it: a character of that name arriving later brings
// the starting inventory, the tunic back where it started.
TEST_F(VhServerSessionTest, ADeletedCharactersInventoryIsNotTheNextOnesOfItsName) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    constexpr uint32_t TUNIC = 3, START_SLOT = 2, FREE_SLOT = 5;
    const auto backpackSlot = [&](uint32_t slot) {
        uint32_t item = 0;
        m_env.Run([&] {
            TArray<uint32_t> items;
            if (ItemCliHasInventory())
                ItemCliGetBagItems(0, &items);
            item = slot < items.Count() ? items[slot] : 0;
        });
        return item;
    };
    ASSERT_TRUE(Until([&] { return backpackSlot(START_SLOT) == TUNIC; }));
    m_env.Run([&] { ASSERT_TRUE(ItemCliMoveItem(TUNIC, 0, FREE_SLOT)); });
    ASSERT_TRUE(Until([&] { return backpackSlot(FREE_SLOT) == TUNIC; }));
    m_env.Run([] { GcCharacterDelete(u"Hero"); });
    EXPECT_EQ(0u, GcTesting::Dword(Wait(GC_EVT_CHARACTER_DELETE).data, 0));
    m_env.Run(
        [] { MissionCliRequestTravel(1, VhServerSecondOutpostMap(), MISSION_TERRITORY_CURRENT, 0, -1); });
    Wait(GC_EVT_GAME_CONNECT);
    ASSERT_TRUE(Until([&] { return m_server.Script().Finished() >= 3; }));
    EXPECT_TRUE(Until([&] { return backpackSlot(START_SLOT) == TUNIC; })) << "the starting inventory";
    EXPECT_EQ(0u, backpackSlot(FREE_SLOT));
}

// A server that chooses where the player goes: the outpost's program orders the travel to the
// mission map itself (421), whose game session the order's words choose; the mission's program
// redirects the player to the second outpost (401), which the client asks the login server for.
class VhServerOrderedTravelTest : public VhServerSessionTest {
protected:
    std::string Script() const override {
        return R"(protocol login
travel 41 game
keyed
1 0x5EED 3
on 56
7 $1 x:C0FFEE00000000000000000000000001 0 "Hero" $heroSummary
17 $1 0 0 x: x: x:A0000000000000000000000000000001 x:C0FFEE00000000000000000000000001 4 x: 25 0
22 $1 $accountSettings
3 $1 0
on 11
26 $1 1 1 1
on 41
9 $1 1 $3 $addr 3
3 $1 0
on 0
0 $1

protocol game
travel sent 421 game 2=$7 3=$9
keyed when 3=$outpost
420 9 $outpost 0 1 0 0 0x1234 0 0 0 0 0 $playName 132223104000000000
409 9 $outpost 0 1 0 0
expect 145
421 $addr 0x4000 -3 $mission 0 3
keyed when 2=0x4000 3=$mission
420 9 $mission 1 1 0 0 0x1234 0 0 0 0 0 $playName 132223104000000000
409 9 $mission 1 1 0 0
expect 145
401 $outpost2
keyed when 3=$outpost2
420 9 $outpost2 0 1 0 0 0x1234 0 0 0 0 0 $playName 132223104000000000
409 9 $outpost2 0 1 0 0
expect 145
)";
    }
    // The server logged that a game session was keyed after the travel named, running the program
    // of the conditions named.
    bool KeyedAfter(const std::string& travel, const std::string& program) {
        const std::string line = "game: keyed after " + travel + ": the program '" + program + "'";
        return Until([&] {
            for (const std::string& logged : m_server.Log())
                if (logged.starts_with(line))
                    return true;
            return false;
        });
    }
};

TEST_F(VhServerOrderedTravelTest, TheClientFollowsTheServersOrderThenItsRedirect) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    m_env.Run([] {
        MissionCliSetPlayerName(u"Hero");
        MissionCliRequestTravel(1, VhServerOutpostMap(), MISSION_TERRITORY_CURRENT, 0, -1);
    });
    EXPECT_TRUE(KeyedAfter("login's travel 41", "keyed when 3=$outpost"));
    // Ordered into the mission: the next game session runs the mission's program.
    EXPECT_TRUE(KeyedAfter("game's travel 421", "keyed when 2=0x4000 3=$mission"));
    // Redirected to the second outpost: through the login server's travel (41).
    EXPECT_TRUE(KeyedAfter("login's travel 41", "keyed when 3=$outpost2"));
    ASSERT_TRUE(Until([&] { return m_sink->Heard().size() >= 3; }));
    const uint32_t mission = ConstPlaceholders::MAP_MISSION.map;
    EXPECT_EQ((std::vector<uint32_t>{VhServerOutpostMap(), MISSION_MAP_OUTPOST}), m_sink->Heard()[0].words);
    EXPECT_EQ((std::vector<uint32_t>{mission, MISSION_MAP_GAME}), m_sink->Heard()[1].words);
    EXPECT_EQ((std::vector<uint32_t>{VhServerSecondOutpostMap(), MISSION_MAP_OUTPOST}),
              m_sink->Heard()[2].words);
    ASSERT_TRUE(Until([&] { return m_server.Script().Finished() >= 4; }));
    m_env.Run([&] {
        EXPECT_TRUE(MissionCliIsConnected());
        EXPECT_EQ(VhServerSecondOutpostMap(), MissionCliGetMapId());
    });
    // The login link and the three games, one after the other.
    EXPECT_EQ(4u, m_server.Peer().SessionCount());
    EXPECT_EQ(2u, LoggedCount("login: received 41"));
    EXPECT_EQ(1u, LoggedCount("game: sent 421"));
    EXPECT_EQ(1u, LoggedCount("game: sent 401"));
}

// The two accounts, as the portal gives their user ids: the second alone has its own characters,
// stored settings that ask the player once how skill texts should read (account flag 37), and game
// sessions that make the player a game master (366), whose chat takes the game-master commands.
struct AccountCase {
    const char* name;
    const VhServerPortalUser* user;
    const char16_t* character;
    bool second;
};
// A session whose client reads the player's preferences (an account's settings, the compass's
// north), kept for the session's length.
class VhServerSessionWithPrefsTest : public VhServerSessionTest {
protected:
    using VhServerSessionTest::VhServerSessionTest;
    void SetUp() override {
        m_prefs.Start();
        VhServerSessionTest::SetUp();
    }
    void TearDown() override {
        VhServerSessionTest::TearDown();
        m_prefs.Stop();
    }
    PrefTesting::PrefScope m_prefs;
};
class VhServerAccountTest : public VhServerSessionWithPrefsTest,
                            public ::testing::WithParamInterface<AccountCase> {};

TEST_P(VhServerAccountTest, OnlyTheSecondAccountIsAGameMasterAskedHowSkillTextsRead) {
    const AccountCase& account = GetParam();
    std::array<uint8_t, 16> user{};
    {
        std::u16string text(account.user->userId, account.user->userId + strlen(account.user->userId));
        Guid guid;
        ASSERT_TRUE(GuidFromString(&guid, text.c_str()));
        uint8_t bytes[16];
        GuidToBytes(guid, bytes);
        std::copy(bytes, bytes + 16, user.begin());
    }
    ASSERT_NO_FATAL_FAILURE(LogIn(user, account.character));
    // The stored settings handed over with the login, as the preferences read them.
    bool offered = false;
    m_env.Run([&] {
        uint8_t blob[PREF_ACCOUNT_BLOB_MAX];
        uint32_t bytes = sizeof(blob);
        GcAccountGetData(blob, &bytes);
        PrefResetAccount();
        PrefLoadAccountBlob(bytes, bytes ? blob : nullptr);
        offered = PrefGetFlag(37);
    });
    EXPECT_EQ(account.second, offered) << "the skill-text offer";

    m_env.Run([&] {
        MissionCliSetPlayerName(account.character);
        MissionCliRequestTravel(1, VhServerOutpostMap(), MISSION_TERRITORY_CURRENT, 0, -1);
    });
    Wait(GC_EVT_GAME_CONNECT);
    ASSERT_NO_FATAL_FAILURE(Arrive(VhServerOutpostMap()));
    // The rights come once the player is in the map, before the arrival (398) that the client's
    // mission-cache walk (146) follows: by then a first account's would have come too.
    bool master = false;
    const bool became = Until([&] {
        m_env.Run([&] { master = MissionCliIsGameMaster(); });
        return master || !account.second;
    });
    EXPECT_TRUE(became);
    EXPECT_EQ(account.second, master) << "a game master";
    EXPECT_EQ(account.second ? 1u : 0u, LoggedCount("game: sent 366"));
    // The game knows the player by the account's own character.
    m_env.Run([&] { EXPECT_EQ(std::u16string(account.character), MissionCliGetPlayerName()); });
    m_env.Run([&] {
        const char16_t* argument = nullptr;
        EXPECT_EQ(account.second, GmChatFindCommand(u"/.chatDump", MissionCliIsGameMaster(), &argument) ==
                                      GMCHAT_CMD_CHAT_DUMP);
    });
}

INSTANTIATE_TEST_SUITE_P(Accounts, VhServerAccountTest,
                         ::testing::Values(AccountCase{"First", &VH_SERVER_FIRST_USER, u"Hero", false},
                                           AccountCase{"Second", &VH_SERVER_SECOND_USER, u"Warden", true}),
                         [](const ::testing::TestParamInfo<AccountCase>& info) { return info.param.name; });

// From the mission outpost into its mission map: the mission's own program puts Hero in a game map
// (not an outpost) with a foe.
TEST_F(VhServerSessionTest, MissionMapIsReachedFromTheMissionOutpost) {
    const uint32_t mission = ConstPlaceholders::MAP_MISSION.map;
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost(ConstPlaceholders::MAP_MISSION_OUTPOST.map));
    m_env.Run([&] { MissionCliRequestTravel(1, mission, MISSION_TERRITORY_CURRENT, 0, -1); });
    Wait(GC_EVT_GAME_CONNECT);
    ASSERT_TRUE(Until([&] { return m_sink->Heard().size() >= 2; }));
    EXPECT_EQ((std::vector<uint32_t>{mission, MISSION_MAP_GAME}), m_sink->Heard()[1].words);
    ASSERT_TRUE(Until([&] { return m_server.Script().Finished() >= 3; }));
    bool foe = false;
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] { foe = AgentIsValid(50) && CharCliAgentGetRelation(50) == CHAR_RELATION_HOSTILE; });
        return foe;
    }));
    m_env.Run([&] {
        EXPECT_TRUE(MissionCliIsConnected());
        EXPECT_EQ(mission, MissionCliGetMapId());
        EXPECT_EQ(MISSION_MAP_GAME, MissionCliGetMap());
    });
    // Everyone in the mission has a name of his own: the chronicler, both sparring partners and
    // Hero's hound, none the items' base name (coded text 1000) nor "Someone".
    const AgentId people[] = {34, 50, 51, 52};
    ASSERT_TRUE(Until([&] {
        bool all = true;
        m_env.Run([&] {
            for (AgentId agent : people)
                all = all && AgentIsValid(agent);
        });
        return all;
    }));
    m_env.Run([&] {
        const std::u16string base(TextEncodeId(1000));
        std::set<std::u16string> names;
        for (AgentId agent : people) {
            const std::u16string name(CharCliAgentGetName(agent));
            EXPECT_NE(base, name) << agent;
            EXPECT_NE(std::u16string(TextEncodeId(CHAR_TEXT_UNKNOWN_AGENT)), name) << agent;
            EXPECT_TRUE(names.insert(name).second) << agent;
        }
    });
    // The mission's objectives, for the task tracker.
    bool objectives = false;
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] {
            uint32_t index = 0;
            objectives = CharCliObjectiveEnum(&index) == 1 && CharCliObjectiveEnum(&index) == 2;
        });
        return objectives;
    }));
    // And the count of them that the effect monitor shows: two to go, none done.
    uint32_t remaining = 0, done = 1;
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] {
            remaining = CharCliGetMissionRemaining();
            done = CharCliGetMissionDone();
        });
        return remaining == 2;
    }));
    EXPECT_EQ(0u, done);
}

// Talked to in the mission map, each person answers under his own name, the one his figure shows,
// not as "someone" (text 3, which the skill texts read otherwise).
TEST_F(VhServerSessionTest, ThePeopleOfTheMissionAnswerUnderTheirOwnNames) {
    const uint32_t mission = ConstPlaceholders::MAP_MISSION.map;
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost(ConstPlaceholders::MAP_MISSION_OUTPOST.map));
    m_env.Run([&] { MissionCliRequestTravel(1, mission, MISSION_TERRITORY_CURRENT, 0, -1); });
    Wait(GC_EVT_GAME_CONNECT);
    const AgentId people[] = {50, 51, 52};
    ASSERT_TRUE(Until([&] {
        bool all = true;
        m_env.Run([&] {
            all = MissionCliGetMapId() == mission;
            for (AgentId agent : people)
                all = all && AgentIsValid(agent);
        });
        return all;
    }));
    m_env.Run([&] {
        m_sink->Listen(UI_MSG_AGENT_NOTICE, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* notice = static_cast<const CharAgentNotice*>(data);
            heard->words = {notice->agent};
            heard->text = notice->name ? notice->name : u"";
        });
    });
    for (AgentId agent : people) {
        SCOPED_TRACE(agent);
        m_env.Run([&] {
            m_sink->Clear();
            CharCliWorldAction2(agent, 1);
        });
        ASSERT_TRUE(Until([&] {
            for (const Testing::FrameMsgHeard& h : m_sink->Heard())
                if (h.id == UI_MSG_AGENT_NOTICE)
                    return true;
            return false;
        }));
        std::u16string said, own;
        for (const Testing::FrameMsgHeard& h : m_sink->Heard())
            if (h.id == UI_MSG_AGENT_NOTICE)
                said = h.text;
        m_env.Run([&] { own = CharCliAgentGetName(agent); });
        EXPECT_EQ(own, said);
    }
}

// The party formed in the mission outpost, Hero with the henchman he invited, enters the mission
// it chose and arrives there as it left: the henchman stands in the mission map under his name,
// and no member joins who was not in the party before.
TEST_F(VhServerSessionTest, ThePartyEntersItsMissionWithTheHenchmanItFormedWith) {
    const uint32_t mission = ConstPlaceholders::MAP_MISSION.map;
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost(ConstPlaceholders::MAP_MISSION_OUTPOST.map));
    const auto party = [&] {
        std::pair<uint32_t, uint32_t> counts;
        m_env.Run([&] { counts = {PartyCliGetMemberCount(1), PartyCliGetHenchmanCount(1)}; });
        return counts;
    };
    ASSERT_TRUE(Until([&] {
        bool leader = false;
        m_env.Run([&] { leader = PartyCliIsLeaderFlag() && AgentIsValid(80); });
        return leader;
    }));
    m_env.Run([] { PartyCliInviteAgent(80); });
    ASSERT_TRUE(Until([&] { return party() == std::make_pair(1u, 1u); }));
    m_env.Run([&] { PartyCliRequestMap(mission, 5, 0); });
    Wait(GC_EVT_GAME_CONNECT);
    ASSERT_TRUE(Until([&] { return m_server.Script().Finished() >= 3; }));
    ASSERT_TRUE(Until([&] {
        bool arrived = false;
        m_env.Run([&] { arrived = MissionCliGetMapId() == mission && AgentIsValid(80) && AgentIsValid(52); });
        return arrived;
    }));
    EXPECT_TRUE(Until([&] { return party() == std::make_pair(1u, 1u); }));
    m_env.Run([] {
        uint32_t index = 0;
        EXPECT_TRUE(PartyCliFindMember(1, 9, &index));
        EXPECT_EQ(std::u16string(TextEncodeId(1492)), std::u16string(CharCliAgentGetName(80)));
        EXPECT_NE(nullptr, CharCliAgentGetCharInfo(80));
    });
}

// The stylist's look (85) is Hero's at once: the player's record carries the face, hair, height,
// sex and skin asked for, and keeps the profession and campaign the character has.
TEST_F(VhServerSessionTest, TheStylistsLookIsTheCharactersAtOnce) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    constexpr uint32_t HERO = 9;
    uint32_t before = 0;
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] {
            const CharInfo* summary = CharCliPlayerGetSummary(HERO);
            before = summary ? summary->appearance : 0;
        });
        return before != 0;
    }));
    const uint32_t asked =
        CharCliAppearanceSet(CHAR_APPEARANCE_FACE, 5) | CharCliAppearanceSet(CHAR_APPEARANCE_HAIR_STYLE, 7) |
        CharCliAppearanceSet(CHAR_APPEARANCE_SEX, 1 - CharCliAppearanceGet(CHAR_APPEARANCE_SEX, before)) |
        CharCliAppearanceSet(CHAR_APPEARANCE_PROFESSION, 6) | CharCliAppearanceSet(CHAR_APPEARANCE_RACE, 2);
    m_env.Run([&] { CharCliChangeAppearance(asked); });
    uint32_t after = 0;
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] { after = CharCliPlayerGetSummary(HERO)->appearance; });
        return after != before;
    }));
    EXPECT_EQ(5u, CharCliAppearanceGet(CHAR_APPEARANCE_FACE, after));
    EXPECT_EQ(7u, CharCliAppearanceGet(CHAR_APPEARANCE_HAIR_STYLE, after));
    EXPECT_EQ(1 - CharCliAppearanceGet(CHAR_APPEARANCE_SEX, before),
              CharCliAppearanceGet(CHAR_APPEARANCE_SEX, after));
    EXPECT_EQ(CharCliAppearanceGet(CHAR_APPEARANCE_PROFESSION, before),
              CharCliAppearanceGet(CHAR_APPEARANCE_PROFESSION, after));
    EXPECT_EQ(CharCliAppearanceGet(CHAR_APPEARANCE_RACE, before),
              CharCliAppearanceGet(CHAR_APPEARANCE_RACE, after));
    EXPECT_TRUE(Until([&] { return Logged("game: sent 190"); })) << "the look is refreshed";
}

// A party of Hero, hero 1 and henchman 80, formed in the mission outpost, travels whole: in the
// outposts and then in the mission each member stands in the map, joins Hero's party and
// shows its profession, and the party counts three.
TEST_F(VhServerSessionTest, ThePartyTravelsWholeWithItsHeroAndHenchmanIntoTheMission) {
    const uint32_t missionOutpost = ConstPlaceholders::MAP_MISSION_OUTPOST.map;
    const uint32_t mission = ConstPlaceholders::MAP_MISSION.map;
    constexpr uint32_t ALDWIN = 70, DEVAN = 80, KNIGHT = 1;
    // From the home outpost, as a player comes.
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    // The professions each figure shows, as the views are told them.
    ViewRecorder recorder(m_env);
    std::unique_ptr<Testing::CCharViewRecorder>& view = recorder.view;
    std::map<uint32_t, uint32_t> shown;
    const auto formed = [&](uint32_t map) {
        bool whole = false;
        m_env.Run([&] {
            whole = MissionCliGetMapId() == map && PartyCliGetOwnPartyId() != 0 &&
                    PartyCliGetMemberCount(0) == 1 && PartyCliGetHeroCount(0) == 1 &&
                    PartyCliGetHenchmanCount(0) == 1 && PartyCliGetHero(0, 0)->agentId == ALDWIN &&
                    PartyCliGetHenchman(0, 0)->agentId == DEVAN && AgentIsValid(ALDWIN) &&
                    AgentIsValid(DEVAN);
        });
        return whole;
    };
    const auto professionOf = [&](uint32_t agent) {
        m_env.Run([&] {
            for (const std::string& line : view->Take()) {
                unsigned who = 0, primary = 0, secondary = 0;
                if (sscanf(line.c_str(), "professions %u %u %u", &who, &primary, &secondary) == 3)
                    shown[who] = primary;
            }
        });
        return shown.count(agent) ? shown[agent] : 0u;
    };
    // A map's own people are met once the server has seen the arrival there: the agents of the map
    // before stay known to this client, which leaves no map. The items of the map left are
    // forgotten by the leave (the program's own step, wired for the session), not here: the map's
    // last messages may still be coming in as the travel is asked for.
    size_t arrivals = 0;
    const auto travel = [&](const std::function<void()>& request) {
        arrivals = LoggedCount("game: expected 145 arrived");
        m_env.Run([&] {
            shown.clear();
            request();
        });
    };
    const auto arrived = [&] { return LoggedCount("game: expected 145 arrived") > arrivals; };
    travel([&] { MissionCliRequestTravel(1, missionOutpost, MISSION_TERRITORY_CURRENT, 0, -1); });
    ASSERT_TRUE(Until([&] {
        bool ready = false;
        m_env.Run([&] {
            ready = MissionCliGetMapId() == missionOutpost && PartyCliIsLeaderFlag() && CharCliHeroFind(1) &&
                    AgentIsValid(DEVAN);
        });
        return ready && arrived() && professionOf(DEVAN) == KNIGHT;
    }));
    m_env.Run([] {
        PartyCliInviteAgent(DEVAN);
        CharCliHeroAdd(1);
    });
    ASSERT_TRUE(Until([&] { return formed(missionOutpost) && professionOf(ALDWIN) == KNIGHT; }))
        << "the party forms";

    // Through the second outpost and the home outpost: each map a session of its own, whose members
    // stand in it whatever the maps before showed.
    for (const uint32_t map : {VhServerSecondOutpostMap(), VhServerOutpostMap()}) {
        SCOPED_TRACE(map);
        travel([&] { MissionCliRequestTravel(1, map, MISSION_TERRITORY_CURRENT, 0, -1); });
        ASSERT_TRUE(Until([&] { return arrived() && formed(map); })) << "the party arrives whole";
        EXPECT_TRUE(Until([&] { return professionOf(ALDWIN) == KNIGHT && professionOf(DEVAN) == KNIGHT; }))
            << "each member's profession: Aldwin's " << professionOf(ALDWIN) << ", Devan's "
            << professionOf(DEVAN);
    }

    travel([&] { PartyCliRequestMap(mission, 5, 0); });
    ASSERT_TRUE(Until([&] { return arrived() && formed(mission); })) << "the party enters the mission whole";
    EXPECT_TRUE(Until([&] { return professionOf(ALDWIN) == KNIGHT; }));
    m_env.Run([] {
        const CharActiveHero* hero = CharCliHeroGet(ALDWIN);
        ASSERT_TRUE(hero) << "the hero is active in the mission";
        EXPECT_EQ(1u, hero->hero);
    });
}

// Bran's party invites Hero's in the mission outpost; accepted, the invitation is gone and Hero's
// party is Bran's: Bran leads it, Hero and the henchman who had joined Hero are in it.
TEST_F(VhServerSessionTest, AnAcceptedInvitationJoinsTheInvitingParty) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost(ConstPlaceholders::MAP_MISSION_OUTPOST.map));
    constexpr uint32_t BRAN_PARTY = 2, BRAN = 12, HERO = 9, DEVAN = 80;
    const auto invitations = [&] {
        TArray<uint32_t> ids;
        m_env.Run([&] { PartyCliGetInvitesReceived(&ids); });
        return std::vector<uint32_t>(ids.Ptr(), ids.Ptr() + ids.Count());
    };
    ASSERT_TRUE(Until([&] {
        bool ready = false;
        m_env.Run([&] { ready = PartyCliIsLeaderFlag() && AgentIsValid(DEVAN); });
        return ready && invitations() == std::vector<uint32_t>{BRAN_PARTY};
    }));
    m_env.Run([] { PartyCliInviteAgent(DEVAN); });
    ASSERT_TRUE(Until([&] {
        uint32_t henchmen = 0;
        m_env.Run([&] { henchmen = PartyCliGetHenchmanCount(0); });
        return henchmen == 1;
    }));
    m_env.Run([] { PartyCliAcceptInvite(BRAN_PARTY); });
    ASSERT_TRUE(Until([&] {
        bool joined = false;
        m_env.Run([&] {
            uint32_t index = 0;
            joined = PartyCliGetOwnPartyId() == BRAN_PARTY && !PartyCliIsLeaderFlag() &&
                     PartyCliFindMember(0, BRAN, &index) && index == 0 &&
                     PartyCliFindMember(0, HERO, &index) && PartyCliGetHenchmanCount(0) == 1 &&
                     PartyCliGetHenchman(0, 0)->agentId == DEVAN;
        });
        return joined;
    })) << "Hero's party is Bran's";
    EXPECT_TRUE(invitations().empty());
}

// A travel from the outpost to the explorable area, of a type the client arrives at, keeps the
// reconnect record of that connection: the map, its arrival flag and the player's key.
TEST_F(VhServerSessionTest, ArrivingAtTheExplorableAreaKeepsItsReconnectRecord) {
    const uint32_t explorable = ConstPlaceholders::MAP_EXPLORABLE.map;
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    m_env.Run([&] { MissionCliRequestTravel(1, explorable, MISSION_TERRITORY_CURRENT, 0, -1); });
    bool kept = false;
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] {
            kept = MissionCliGetMapId() == explorable && MissionCliGetMap() == MISSION_MAP_GAME &&
                   ArchiveFileExists(nullptr, MISSION_RECONNECT_FILE_ID, 0);
        });
        return kept;
    }));
    m_env.Run([&] {
        MissionReconnectRecord record = {};
        ASSERT_TRUE(MissionCliReadReconnectRecord(&record));
        EXPECT_EQ(explorable, record.connect.mapId);
        EXPECT_EQ(1u, record.connect.arrivalFlag);
        EXPECT_EQ(0, std::memcmp(record.playerKey, MissionCliGetPlayerKey(), MISSION_PLAYER_KEY_BYTES));
    });
}

// Hero's quests arrive with the outpost, the marked one active; a quest's details come when asked
// and an abandoned quest goes.
TEST_F(VhServerSessionTest, QuestsArriveWithDetailsOnRequestAndAbandonRemoves) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    bool ready = false;
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] {
            uint32_t index = 0;
            ready = CharCliQuestEnum(&index) == 1 && CharCliQuestEnum(&index) == 2;
        });
        return ready;
    }));
    m_env.Run([] {
        uint32_t active = 0;
        EXPECT_TRUE(CharCliQuestGetActive(&active, nullptr, nullptr));
        EXPECT_EQ(1u, active);
        EXPECT_EQ(VhServerOutpostMap(), CharCliQuestGetMapId(1));
        CharQuestInfo info{};
        CharCliQuestGetInfo(2, &info);
        EXPECT_TRUE(TextValidateCoded(info.name) && TextValidateCoded(info.text));
        CharCliQuestRequestDesc(1);
    });
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] {
            CharQuestDesc desc{};
            ready = CharCliQuestGetDesc(1, &desc) && desc.desc2[0];
        });
        return ready;
    }));
    m_env.Run([] { CharCliQuestAbandon(2); });
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] {
            uint32_t index = 0;
            ready = CharCliQuestEnum(&index) == 1 && CharCliQuestEnum(&index) == CHAR_CHALLENGE_NONE;
        });
        return ready;
    }));
}

// Asked for the observer list, the server lists its running matches.
TEST_F(VhServerSessionTest, TheObserverListNamesRunningMatches) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    m_env.Run([] { MissionCliRequestObserveList(); });
    bool ready = false;
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] { ready = MissionCliGetObservableGameCount() == 4; });
        return ready;
    }));
    m_env.Run([] {
        const MissionObservableGame* solo = MissionCliFindObservableGame(1473);
        ASSERT_TRUE(solo);
        EXPECT_EQ(9u, solo->byte1);
        EXPECT_EQ(1u, solo->teamCount);
        EXPECT_EQ(u"Lone Guard", std::u16string(solo->teams[0].name));
        const MissionObservableGame* event = MissionCliFindObservableGame(1474);
        ASSERT_TRUE(event);
        EXPECT_EQ(2u, event->byte2);
        EXPECT_EQ(u"South", std::u16string(event->teams[1].name));
    });
}

// The character commands the client sends reach the server, which logs each.
TEST_F(VhServerSessionTest, CharacterCommandsReachTheServer) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    m_env.Run([] {
        CharCliSendObserverView(3);   // 32
        CharCliChangeAppearance(2);   // 85
        CharCliSetPreview(1, 2);      // 96
        CharCliVoteKick(u"Hero", 1);  // 192
        CharCliDropGold(5);           // 47
    });
    for (const char* line : {"game: received 32", "game: received 85", "game: received 96",
                             "game: received 192", "game: received 47"})
        EXPECT_TRUE(Until([&] { return Logged(line); })) << line;
    // Every row of the character send table is one the server takes.
    uint32_t count = 0;
    const MsgSendDef* rows = CharMsgSendRows(&count);
    ASSERT_EQ(CHAR_MSG_SEND_ROWS, count);
    for (uint32_t i = 0; i < count; ++i) {
        Testing::MsgPeer peer;
        Testing::MsgPeerScript script;
        VhServerAddProtocols(&peer, &script);
        std::string error;
        EXPECT_TRUE(script.Load("protocol game\non " + std::to_string(rows[i].cmds[0]) + "\n", &error))
            << error;
    }
    bool connected = false;
    m_env.Run([&] { connected = MissionCliIsConnected(); });
    EXPECT_TRUE(connected);
}

// The outpost keeps the server's clock: with the client's agents ticking on real time, the
// server's time runs on past the 3.25 s at which agents left without it stop, and the client's
// own clock, which the walk runs on, runs with the ticks all the while (a stalled server would
// slow it 1.25 s after its last time and stop it 2 s later).
TEST_F(VhServerSessionTest, TheOutpostsClockKeepsTheAgentsRunning) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    uint32_t serverStart = 0, clientStart = 0, serverTime = 0, clientTime = 0;
    m_env.Run([&] {
        serverStart = AgentGetTime();
        clientStart = AgentGetAsyncTime();
    });
    auto last = std::chrono::steady_clock::now();
    uint64_t ticked = 0;
    EXPECT_TRUE(m_env.PumpUntil(
        [&] {
            const auto now = std::chrono::steady_clock::now();
            const uint32_t elapsed =
                uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
            last = now;
            ticked += elapsed;
            m_env.Run([&] {
                AgentTick(elapsed);
                serverTime = AgentGetTime();
                clientTime = AgentGetAsyncTime();
            });
            return serverTime - serverStart >= 4000;
        },
        30000))
        << serverTime - serverStart;
    // At worst 31/32 of the ticks while the client's clock waits for the server's.
    EXPECT_GE(uint64_t(clientTime - clientStart) * 32 + 32, ticked * 31) << ticked;
    EXPECT_FALSE(Logged("game: received 12"));  // the client never found the server's clock stalled
}

// On entry the player's character arrives: bound to its agent and controlled, with its stats,
// attributes, known skills and skill bar; and every character receive row is one the server can
// send.
TEST_F(VhServerSessionTest, ThePlayersCharacterArrivesPlayable) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    bool ready = false;
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] {
            uint32_t skill = 0, copy = 0;
            if (CharCliAgentGetControlled() == 10 && CharCliAttribHasState(10))
                CharCliSkillBarGetHotKey(10, 7, &skill, &copy);
            ready = skill == 8;
        });
        return ready;
    }));
    m_env.Run([] {
        EXPECT_EQ(100u, CharCliStatGet(0));
        EXPECT_EQ(1u, CharCliAgentGetProfessionPrimary(10));
        ASSERT_TRUE(CharCliAttribGet(10, 17));
        EXPECT_EQ(3, CharCliAttribGet(10, 17)->baseValue);
        EXPECT_EQ(20, CharCliAttribGetPointsAvail(10));
        EXPECT_TRUE(CharCliKnownSkillIsSet(8));
    });
    for (const char* line : {"game: sent 89", "game: sent 233", "game: sent 58", "game: sent 218"})
        EXPECT_TRUE(Logged(line)) << line;
    Testing::MsgPeer peer;
    Testing::MsgPeerScript script;
    VhServerAddProtocols(&peer, &script);
    std::string error;
    EXPECT_TRUE(script.Load("protocol game\non 0\n171\n184\n186\n212\n213\n", &error)) << error;
}

// The character's title arrives with its tiers, and a raise the client asks for is confirmed and
// answered with the new rank, which the client then keeps.
TEST_F(VhServerSessionTest, TitlesArriveAndARaiseIsAnsweredWithTheNewRank) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    bool ready = false;
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] { ready = CharCliAttribHasState(10) && CharCliTitleGetPoints(5) == 150; });
        return ready;
    }));
    m_env.Run([] {
        const CharTitle title = CharCliTitleGet(5);
        EXPECT_EQ(2u, title.currentTier);
        EXPECT_EQ(200u, title.nextPoints);
        CharTitleTier tier{};
        EXPECT_TRUE(CharCliTitleTierFind(2, &tier));
        EXPECT_EQ(2u, tier.value);
        CharCliAttribIncrease(10, 17);
        EXPECT_EQ(4, CharCliAttribGet(10, 17)->baseValue) << "raised at once";
    });
    EXPECT_TRUE(Until([&] { return Logged("game: sent 59"); }));
    EXPECT_TRUE(Logged("game: received 15"));
    EXPECT_TRUE(Logged("game: sent 54"));
    m_env.Run([] {
        EXPECT_EQ(4, CharCliAttribGet(10, 17)->baseValue);
        EXPECT_EQ(4, CharCliAttribGet(10, 17)->value);
    });
}

// The starting inventory arrives from the script, the sword in Hero's hand, and the server's inventory
// answers the client's requests from it: a move, a split, an equip, a gold transfer and a destroy.
TEST_F(VhServerSessionTest, StartingInventoryAndItemRequests) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    auto bag = [&](int32_t slot) { return BagItems(slot); };
    auto padded = [](std::vector<uint32_t> items, size_t size) {
        items.resize(size, 0);
        return items;
    };
    auto equipped = [&](uint32_t slot) {
        uint32_t item = 0;
        m_env.Run([&] {
            bool active;
            item = ItemCliGetEquippedItem(1, slot, &active);
        });
        return item;
    };
    auto gold = [&] {
        uint32_t value = 0;
        m_env.Run([&] { value = ItemCliGetGold(); });
        return value;
    };
    ASSERT_TRUE(Until([&] { return gold() == 100; }));
    // Hero holds the sword in the main hand (slot 0); the rest is carried (the crafter's two
    // material stacks beside the shield and armour), the things a person uses on others in the
    // middle of the first bag (the dye, the salvage kit and the blade for it, the tome and the
    // pommel), the book and its loose page at its end.
    EXPECT_EQ(1u, equipped(0));
    std::vector<uint32_t> first = padded({0, 2, 3, 43, 44, 0, 0, 0, 0, 0, 21, 22, 23, 24, 25}, 20);
    first[18] = 6;
    first[19] = 7;
    EXPECT_EQ(first, bag(0));
    EXPECT_EQ(padded({4}, 10), bag(1));

    // The sword moves from the hand to the second bag; half the material splits off beside it.
    m_env.Run([] { EXPECT_TRUE(ItemCliMoveItem(1, 1, 5)); });
    EXPECT_TRUE(Until([&] { return bag(1) == padded({4, 0, 0, 0, 0, 1}, 10); })) << "move";
    EXPECT_EQ(0u, equipped(0));
    m_env.Run([] { EXPECT_TRUE(ItemCliSplitStack(4, 4, 1, 1)); });
    uint32_t split = 0;
    EXPECT_TRUE(Until([&] {
        split = bag(1)[1];
        return split != 0;
    })) << "split";
    EXPECT_NE(0u, split);
    // The part split off is the same material: it wears the stack's model, whose picture the server
    // serves.
    m_env.Run([&] {
        const ItemData* data = ItemCliGetData(split);
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(VH_SERVER_ITEM_FILE_ID + 3, data->fileId);
    });
    // The shield goes into the off hand.
    m_env.Run([] { ItemCliUseItem(2); });
    EXPECT_TRUE(Until([&] { return equipped(1) == 2; })) << "equip";
    first[1] = 0;
    EXPECT_EQ(first, bag(0));
    // Gold goes to storage; the split-off material is destroyed.
    m_env.Run([] { ItemCliSetGold(60, 2540); });
    EXPECT_TRUE(Until([&] { return gold() == 60; })) << "gold";
    m_env.Run([&] { ItemCliDestroyItem(split); });
    EXPECT_TRUE(Until([&] { return bag(1) == padded({4, 0, 0, 0, 0, 1}, 10); })) << "destroy";
    m_env.Run([] {
        EXPECT_EQ(2540u, ItemCliGetStorageGold());
        EXPECT_EQ(6u, ItemCliGetQuantity(4));
    });
    for (const char* line : {"game: received 114", "game: received 117", "game: received 126",
                             "game: received 124", "game: received 105"})
        EXPECT_TRUE(Logged(line)) << line;

    // The book: used, the server opens it; its page records come on request; the loose page goes
    // in (the page leaves the bag, the mask gains page 3) and page 1 comes out as a new loose page.
    auto mask = [&] {
        uint32_t value = 0;
        m_env.Run([&] { value = ItemCliValidate(6) ? ItemCliGetBookPageMask(6) : 0; });
        return value;
    };
    EXPECT_EQ(1u, mask());
    m_env.Run([] {
        ItemCliUseItem(6);
        ItemCliSend101(6);
    });
    EXPECT_TRUE(Until([&] {
        bool page = false;
        m_env.Run([&] {
            const char16_t* texts[4];
            page = ItemCliGetBookPage(6, 3, texts) && texts[0];
        });
        return page;
    })) << "page records";
    m_env.Run([] { ItemCliSend102(6, 7, 2); });
    EXPECT_TRUE(Until([&] { return mask() == 0x5; })) << "insert";
    EXPECT_EQ(0u, bag(0)[19]);
    m_env.Run([] { ItemCliMoveItemToPage(6, 0, -1, uint32_t(-1)); });
    EXPECT_TRUE(Until([&] { return mask() == 0x4; })) << "take out";
    for (const char* line : {"game: received 101", "game: received 102", "game: received 103"})
        EXPECT_TRUE(Logged(line)) << line;
}

// An item given to Hero (a double click's 48) is put on as a double click puts it on: the shield
// into the off hand, the tunic in place of the breastplate, which goes back to the tunic's place;
// taken off (79) into the backpack's first free slot, the shield leaves the hand. Hero's agent
// wears what the equipment bag holds after each step, as the equipment messages tell it.
TEST_F(VhServerSessionTest, ItemsGivenToHeroAreWornAndTakenOff) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    constexpr uint32_t HERO = 10, SWORD = 1, SHIELD = 2, TUNIC = 3, BREASTPLATE = 11;
    constexpr uint32_t OFF_HAND = 1, CHEST = 5;
    const auto equipped = [&](uint32_t slot) {
        uint32_t item = 0;
        m_env.Run([&] {
            bool active;
            item = ItemCliGetEquippedItem(1, slot, &active);
        });
        return item;
    };
    // What the agent wears in an equipment slot (the equipment's view slot is the bag's slot).
    const auto worn = [&](uint32_t slot) {
        uint32_t item = 0;
        m_env.Run([&] { item = CharCliAgentGetEquipment(HERO, slot); });
        return item;
    };
    const auto backpack = [&] { return BagItems(0); };
    ASSERT_TRUE(Until([&] { return worn(0) == SWORD && worn(CHEST) == BREASTPLATE; }));
    EXPECT_EQ(0u, worn(OFF_HAND));

    m_env.Run([] { CharCliItemToSelf(SHIELD); });
    EXPECT_TRUE(Until([&] { return equipped(OFF_HAND) == SHIELD && worn(OFF_HAND) == SHIELD; }))
        << "the shield in the off hand, worn";
    EXPECT_EQ(SWORD, worn(0));
    EXPECT_EQ(0u, backpack()[1]);

    m_env.Run([] { CharCliItemToSelf(TUNIC); });
    EXPECT_TRUE(Until([&] { return equipped(CHEST) == TUNIC && worn(CHEST) == TUNIC; }))
        << "the tunic on the body, worn";
    EXPECT_EQ(BREASTPLATE, backpack()[2]) << "the breastplate goes where the tunic lay";

    m_env.Run([] { CharCliUnequipItem(OFF_HAND, ItemCliGetBagOfSlot(0), 255); });
    EXPECT_TRUE(Until([&] { return equipped(OFF_HAND) == 0 && worn(OFF_HAND) == 0; }))
        << "the shield taken off";
    EXPECT_EQ(SHIELD, backpack()[0]) << "into the backpack's first free slot";
    for (const char* line : {"game: received 48", "game: received 79", "game: sent 111"})
        EXPECT_TRUE(Logged(line)) << line;
}

// A stack split into a bag without a slot named (255, as a drop on the bag's place in the bar asks)
// lands in that bag's first free slot.
TEST_F(VhServerSessionTest, AStackSplitIntoABagLandsInItsFirstFreeSlot) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    const auto second = [&] { return BagItems(1); };
    ASSERT_TRUE(Until([&] { return !second().empty() && second()[0] == 4; }));
    m_env.Run([] { EXPECT_TRUE(ItemCliSplitStack(4, 3, 1, 255)); });
    uint32_t part = 0;
    EXPECT_TRUE(Until([&] {
        part = second()[1];
        return part != 0;
    })) << "the part lies in the bag's first free slot";
    m_env.Run([&] {
        EXPECT_EQ(3u, ItemCliGetQuantity(part));
        EXPECT_EQ(7u, ItemCliGetQuantity(4));
    });
}

// The world around the bags answers: the hide picked up from the ground lies in a bag; the chest
// used opens the account's storage window; talking to Ally is Hero asking him to trade, which he
// takes at once (the trade opens without his question); and the journal used brings its page
// records before the reader opens.
TEST_F(VhServerSessionTest, PickUpChestTradeAndBookAreAnswered) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    constexpr uint32_t HIDE = 5, HIDE_AGENT = 22, CHEST = 21, ALLY = 60, ALLY_PLAYER = 11, JOURNAL = 6;
    const auto carried = [&](uint32_t item) {
        bool found = false;
        m_env.Run([&] {
            for (int32_t bag = 0; bag < 2; ++bag) {
                TArray<uint32_t> list;
                ItemCliGetBagItems(bag, &list);
                for (uint32_t i : list)
                    found = found || i == item;
            }
        });
        return found;
    };
    m_env.Run([&] {
        m_sink->Listen(UI_MSG_SERVER_KIND_0, 3);
        m_sink->Listen(UI_MSG_TRADE_OPENED, 2);
        // Whether the journal's first page had its title when the reader was told to open.
        m_sink->Listen(UI_MSG_ITEM_BOOK_OPEN, [](const void*, Testing::FrameMsgHeard* heard) {
            const char16_t* texts[4] = {};
            heard->words = {ItemCliGetBookPage(JOURNAL, 0, texts) && texts[0] ? 1u : 0u};
        });
    });
    ASSERT_TRUE(Until([&] { return carried(JOURNAL); }));
    EXPECT_FALSE(carried(HIDE));

    m_env.Run([] { CharCliPickUpItem(HIDE_AGENT, 0); });
    EXPECT_TRUE(Until([&] { return carried(HIDE); })) << "the hide picked up";
    m_env.Run([] { EXPECT_EQ(10u, ItemCliGetQuantity(HIDE)); });

    m_env.Run([] { CharCliUseGadget(CHEST, 0); });
    EXPECT_TRUE(Until([&] { return !HeardWords(UI_MSG_SERVER_KIND_0).empty(); })) << "the storage opens";

    m_env.Run([] { CharCliTalkToAgent(ALLY); });
    ASSERT_TRUE(Until([&] { return !HeardWords(UI_MSG_TRADE_OPENED).empty(); })) << "the trade opens";
    EXPECT_EQ((std::vector<uint32_t>{0, ALLY_PLAYER}), HeardWords(UI_MSG_TRADE_OPENED)[0])
        << "opened as asked by Hero, with no question of Ally's";
    EXPECT_FALSE(Logged("game: received 0")) << "no answer to a question of Ally's";

    m_env.Run([] { ItemCliUseItem(JOURNAL); });
    ASSERT_TRUE(Until([&] { return !HeardWords(UI_MSG_ITEM_BOOK_OPEN).empty(); })) << "the journal opens";
    EXPECT_EQ(std::vector<uint32_t>{1}, HeardWords(UI_MSG_ITEM_BOOK_OPEN)[0]) << "its titles came first";
}

// The player leads an own party of one; the server answers ready, enter (and its cancel) and leave.
TEST_F(VhServerSessionTest, OwnPartyOfOneAnswersReadyEnterAndLeave) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    auto flags = [&] {
        uint32_t value = 0;
        m_env.Run([&] { value = PartyCliGetFlags(); });
        return value;
    };
    ASSERT_TRUE(Until([&] {
        bool own = false;
        m_env.Run([&] { own = PartyCliGetOwnPartyId() == 1 && PartyCliIsLeaderFlag(); });
        return own;
    }));
    m_env.Run([] {
        EXPECT_EQ(1u, PartyCliGetMemberCount(1));
        uint32_t index = 9;
        EXPECT_TRUE(PartyCliFindMember(1, 9, &index));
        EXPECT_EQ(0u, index);
    });

    m_env.Run([] { PartyCliSetReady(1); });
    EXPECT_TRUE(Until([&] { return Logged("game: sent 446"); }));
    EXPECT_TRUE(flags() & PARTY_FLAG_READY);

    m_env.Run([] { PartyCliEnterMission(); });
    EXPECT_TRUE(Until([&] { return (flags() & PARTY_FLAG_ENTERING) != 0; })) << "enter";
    EXPECT_EQ(0u, flags() & PARTY_FLAGS_BUSY);
    m_env.Run([] { PartyCliCancelEnterMission(); });
    EXPECT_TRUE(Until([&] { return !(flags() & (PARTY_FLAG_ENTERING | PARTY_FLAGS_BUSY)); })) << "cancel";

    m_env.Run([] { PartyCliLeaveParty(); });
    EXPECT_TRUE(Until([&] { return Logged("game: sent 470"); }));
    EXPECT_TRUE(Until([&] { return !(flags() & PARTY_FLAGS_BUSY); })) << "leave";
    for (const char* line :
         {"game: received 155", "game: received 152", "game: received 153", "game: received 163"})
        EXPECT_TRUE(Logged(line)) << line;
}

// The outpost's henchmen and the account's two pool heroes join the own party when asked and leave
// it when dismissed.
TEST_F(VhServerSessionTest, HenchmenAndPoolHeroesJoinAndLeaveTheOwnParty) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    auto counts = [&] {
        std::pair<uint32_t, uint32_t> value;
        m_env.Run([&] { value = {PartyCliGetHenchmanCount(0), PartyCliGetHeroCount(0)}; });
        return value;
    };
    ASSERT_TRUE(Until([&] {
        bool ready = false;
        m_env.Run([&] { ready = PartyCliIsLeaderFlag() && CharCliHeroFind(1) && CharCliHeroFind(2); });
        return ready;
    }));
    m_env.Run([] { PartyCliInviteAgent(80); });
    EXPECT_TRUE(Until([&] { return counts() == std::make_pair(1u, 0u); })) << "henchman joins";
    m_env.Run([] { CharCliHeroAdd(2); });
    EXPECT_TRUE(Until([&] { return counts() == std::make_pair(1u, 1u); })) << "hero joins";
    m_env.Run([] {
        const CharActiveHero* hero = CharCliHeroGet(71);
        ASSERT_TRUE(hero);
        EXPECT_EQ(2u, hero->hero);
        uint32_t owner = 0;
        EXPECT_TRUE(PartyCliFindHero(0, 71, &owner));
        EXPECT_EQ(9u, owner);
    });
    m_env.Run([] {
        PartyCliKickAgent(80);
        CharCliHeroKick(2);
    });
    EXPECT_TRUE(Until([&] { return counts() == std::make_pair(0u, 0u); })) << "both leave";
}

// The outpost's party search: three adverts in two party types on arrival; advertising gives
// the own entry with the text typed, asking to join links it, withdrawing removes it; entering
// brings the battles the party may enter.
TEST_F(VhServerSessionTest, PartySearchAdvertsAndBattlesFollowRequests) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    auto entries = [&] {
        std::vector<uint32_t> types;
        m_env.Run([&] {
            uint32_t iterator = 0;
            while (const PartySearchEntry* entry = PartyCliNextSearchEntry(&iterator))
                types.push_back(entry->category);
        });
        return types;
    };
    ASSERT_TRUE(Until([&] { return entries().size() == 3; }));
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 2}), entries());
    ASSERT_TRUE(Until([&] {
        bool leader = false;
        m_env.Run([&] { leader = PartyCliIsLeaderFlag(); });
        return leader;
    }));
    m_env.Run([] { PartyCliSearchAdvertise(3, u"Typed words", 0); });
    ASSERT_TRUE(Until([&] {
        bool own = false;
        m_env.Run([&] { own = PartyCliGetSearchEntry(PartyCliGetSearchOwnId()) != nullptr; });
        return own;
    }));
    m_env.Run([] {
        const PartySearchEntry* own = PartyCliGetSearchEntry(PartyCliGetSearchOwnId());
        EXPECT_EQ(3u, own->category);
        EXPECT_EQ(std::u16string(u"Typed words"), std::u16string(own->text));
        PartyCliSearchLink(12);
    });
    EXPECT_TRUE(Until([&] {
        bool linked = false;
        m_env.Run([&] { linked = PartyCliIsSearchLinkOut(12); });
        return linked;
    }));
    m_env.Run([] { PartyCliSearchWithdraw(); });
    EXPECT_TRUE(Until([&] {
        bool gone = false;
        m_env.Run([&] { gone = !PartyCliGetSearchEntry(10); });
        return gone;
    }));
    m_env.Run([] { PartyCliEnterMission(); });
    EXPECT_TRUE(Until([&] {
        uint32_t count = 0;
        m_env.Run([&] {
            uint32_t iterator = 0;
            while (PartyCliNextBattleEntry(&iterator))
                ++count;
        });
        return count == 3;
    })) << "441 and three battles";
}

// The battle outpost (map type 15), reached from the world map: its tag is unlocked, Hero leads
// a party there whose window enters battles rather than a mission, the tournament Hero's guild
// entered is announced (it is not in the first outpost, of type 2), and the enter brings battles
// that the battle guide has texts for on this map type.
TEST_F(VhServerSessionTest, TheBattleOutpostAnnouncesTheTournamentAndOffersBattlesForTheGuide) {
    const uint32_t battleOutpost = ConstPlaceholders::MAP_BATTLE_OUTPOST.map;
    uint32_t notices = 0;
    m_env.Run([&] {
        m_sink->Listen(UI_MSG_TOURNAMENT_NOTICE, [&notices](const void* data, Testing::FrameMsgHeard*) {
            const auto* notice = static_cast<const MissionTournamentNotice*>(data);
            if (notice && notice->text && notice->tournamentId == 1)
                ++notices;
        });
    });
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost(battleOutpost));
    m_env.Run([&] {
        EXPECT_EQ(15u, MissionCliGetMapType());
        EXPECT_TRUE(CharCliGetLocationBits().Test(battleOutpost));
        EXPECT_TRUE(PtUtilIsSpecialOutpost());
    });
    EXPECT_TRUE(Until([&] { return notices > 0; })) << "the tournament's notice";
    ASSERT_TRUE(Until([&] {
        bool leader = false;
        m_env.Run([&] { leader = PartyCliIsLeaderFlag(); });
        return leader;
    }));
    m_env.Run([] { PartyCliEnterMission(); });
    std::vector<uint32_t> types;
    ASSERT_TRUE(Until([&] {
        types.clear();
        m_env.Run([&] {
            uint32_t iterator = 0;
            while (const PartyClient::BattleEntry* battle = PartyCliNextBattleEntry(&iterator))
                types.push_back(battle->type);
        });
        return types.size() == 3;
    })) << "441 and three battles";
    for (const uint32_t type : types) {
        PtBattleTexts texts = {};
        EXPECT_TRUE(PtBattleRowTexts(type, 15, &texts)) << type;
        EXPECT_NE(0u, texts.title) << type;
    }
}

// The battle outpost's herald, talked to, opens the tournament window under his name; its feat
// board, used, shows the arena wins, whose page holds four parties by rank, the first three with
// their members; and a battle joined is answered with a reason, the party still entering.
TEST_F(VhServerSessionTest, TheBattleOutpostsHeraldBoardAndBattlesAnswerThePlayer) {
    constexpr AgentId HERALD = 35, BOARD = 23;
    constexpr uint32_t ARENA_WINS = 4;
    m_env.Run([&] {
        m_sink->Listen(UI_MSG_SERVER_KIND_1, 1);
        m_sink->Listen(UI_MSG_SERVER_KIND_2, 2);
        m_sink->Listen(UI_MSG_FEAT_LIST_READY, 2);
        m_sink->Listen(UI_MSG_PARTY_REQUEST_RESULT, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* result = static_cast<const PartyUiRequestResult*>(data);
            heard->words = {result->code, result->kind, result->text && result->text[0] ? 1u : 0u};
        });
    });
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost(ConstPlaceholders::MAP_BATTLE_OUTPOST.map));
    ASSERT_TRUE(Until([&] {
        bool here = false;
        m_env.Run([&] { here = AgentIsValid(HERALD) && AgentIsValid(BOARD); });
        return here;
    }));
    m_env.Run([&] {
        EXPECT_EQ(std::u16string(u"\u07F7"), std::u16string(CharCliAgentGetName(HERALD))) << "text 1783";
        CharCliTalkToAgent(HERALD);
        CharCliUseGadget(BOARD, 0);
    });
    ASSERT_TRUE(Until([&] { return !HeardWords(UI_MSG_SERVER_KIND_2).empty(); }));
    ASSERT_TRUE(Until([&] { return !HeardWords(UI_MSG_SERVER_KIND_1).empty(); }));
    EXPECT_EQ(std::vector<uint32_t>{HERALD}, HeardWords(UI_MSG_SERVER_KIND_1)[0]);
    EXPECT_EQ((std::vector<uint32_t>{BOARD, ARENA_WINS}), HeardWords(UI_MSG_SERVER_KIND_2)[0]);

    m_env.Run([] { MissionCliRequestFeatList(ARENA_WINS, 1); });
    ASSERT_TRUE(Until([&] { return !HeardWords(UI_MSG_FEAT_LIST_READY).empty(); }));
    EXPECT_EQ((std::vector<uint32_t>{ARENA_WINS, 1}), HeardWords(UI_MSG_FEAT_LIST_READY)[0]);
    m_env.Run([] {
        const uint32_t members[] = {3, 2, 1, 0};
        uint32_t last = ~0u;
        for (uint32_t rank = 0; rank < 4; ++rank) {
            const MissionFeatRecord* record = MissionCliGetFeatRecord(ARENA_WINS, 1, rank);
            ASSERT_NE(nullptr, record) << rank;
            EXPECT_EQ(rank, record->index);
            EXPECT_EQ(rank < 3 ? 1u : 0u, record->value) << "details for the medals' ranks";
            EXPECT_LT(record->number, last) << "the best value first";
            last = record->number;
            EXPECT_EQ(members[rank], record->nameCount) << rank;
            ASSERT_TRUE(record->text && record->text[0]) << rank;
        }
        EXPECT_EQ(nullptr, MissionCliGetFeatRecord(ARENA_WINS, 1, 4));
        EXPECT_EQ(std::u16string(u"Hero"), MissionCliGetFeatRecord(ARENA_WINS, 1, 0)->names[0]);
    });

    ASSERT_TRUE(Until([&] {
        bool leader = false;
        m_env.Run([&] { leader = PartyCliIsLeaderFlag(); });
        return leader;
    }));
    m_env.Run([] { PartyCliEnterMission(); });
    uint32_t tournamentSlot = 0;
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] {
            uint32_t iterator = 0;
            while (const PartyClient::BattleEntry* battle = PartyCliNextBattleEntry(&iterator))
                if (battle->type == 7 && battle->tournamentId == 1)
                    tournamentSlot = battle->slot;
        });
        return tournamentSlot != 0;
    })) << "the outpost's tournament among the battles";
    m_env.Run([] { PartyCliJoinBattleByTournament(1); });
    ASSERT_TRUE(Until([&] { return !HeardWords(UI_MSG_PARTY_REQUEST_RESULT).empty(); }));
    EXPECT_EQ(1u, HeardWords(UI_MSG_PARTY_REQUEST_RESULT)[0][2]) << "the answer says why";
    m_env.Run([] {
        EXPECT_TRUE(PartyCliIsEntering()) << "the party may choose again";
        EXPECT_EQ(0u, PartyCliGetFlags() & PARTY_FLAG_REQUEST_PENDING) << "nothing hangs";
    });
}

// On entry the outpost's gadget definitions arrive, two with views (the chest targetable) and the
// third viewless, and a gadget of the third with its state.
TEST_F(VhServerSessionTest, OutpostGadgetDefinitionsArrive) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    ASSERT_TRUE(Until([&] {
        uint32_t count = 0;
        m_env.Run([&] { count = GadgetCliGetCount(); });
        return count == 3;
    }));
    struct Expected {
        uint32_t modelFileId, flags, scalePercent;
        const char16_t* name;
    };
    const Expected expected[] = {
        {1101, 2, 100, u"\u0771"},  // text 1649, "Chest"
        {1102, 0, 150, u"\u0772"},  // text 1650, "Signpost"
        {0, GADGET_FLAG_NO_VIEW, 0, nullptr},
    };
    m_env.Run([&] {
        for (uint32_t i = 0; i < 3; ++i) {
            const GadgetRec* rec = GadgetCliGetRec(i);
            ASSERT_NE(nullptr, rec) << i;
            EXPECT_EQ(expected[i].modelFileId, rec->modelFileId) << i;
            EXPECT_EQ(expected[i].flags, rec->flags) << i;
            EXPECT_EQ(expected[i].scalePercent, rec->scalePercent) << i;
            if (expected[i].name) {
                ASSERT_NE(nullptr, rec->name) << i;
                EXPECT_EQ(std::u16string(expected[i].name), std::u16string(rec->name)) << i;
            } else {
                EXPECT_EQ(nullptr, rec->name) << i;
            }
        }
    });
    EXPECT_TRUE(Logged("game: sent 263"));
    EXPECT_TRUE(Logged("game: sent 264"));

    // The trigger's agent is made from its definition and takes its state.
    const AgentId trigger = 20;
    const GadgetAgentData* data = nullptr;
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] {
            uint32_t def = 0;
            void* clientData = nullptr;
            data = AgentGetDef(trigger, &def, &clientData) && def == VH_AGENTDEF_GADGET
                       ? static_cast<const GadgetAgentData*>(clientData)
                       : nullptr;
        });
        return data && data->state == 1;
    }));
    m_env.Run([&] {
        EXPECT_EQ(2u, data->defIndex);
        EXPECT_EQ(GADGET_FLAG_NO_VIEW, data->flags);
        EXPECT_EQ(nullptr, GadgetCliGetName(trigger));
    });
    EXPECT_TRUE(Logged("game: sent 32"));
    EXPECT_TRUE(Logged("game: sent 277"));
}

// A guild request the player may send without a guild (leave) reaches the server, whose 306 answer
// reaches the guild client with its transaction id.
TEST_F(VhServerSessionTest, GuildRequestsAreAnsweredWith306) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    m_env.Run([&] {
        m_sink->Clear();
        m_sink->Listen(UI_MSG_GUILD_RESULT, 2);
        GuildCliRequest187(77);
    });
    auto results = [&] { return HeardWords(UI_MSG_GUILD_RESULT); };
    ASSERT_TRUE(Until([&] { return !results().empty(); }));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{77, 0}}), results());
    for (const char* line : {"game: received 187", "game: sent 306"})
        EXPECT_TRUE(Logged(line)) << line;
}

// Hero arrives in a guild of five that belongs to an alliance and holds an invitation, and a new
// message of the day comes back as Hero's.
TEST_F(VhServerSessionTest, HeroArrivesInAGuildAndItsMessageOfTheDayIsKept) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    ASSERT_TRUE(Until([&] {
        bool ready = false;
        m_env.Run([&] { ready = GuildCliGetErrorQueried() != 0; });
        return ready;
    }));
    m_env.Run([&] {
        EXPECT_EQ(3u, GuildCliGetOwnGuildId());
        EXPECT_EQ(5u, GuildCliGetPlayerRank());
        EXPECT_EQ(5u, GuildCliGetMemberCount());
        EXPECT_EQ(4u, GuildCliGetAllianceLeader());
        EXPECT_EQ(1u, GuildCliGetInviteCount(GUILD_INVITE_ALLIANCE));
        EXPECT_NE(nullptr, GuildCliGetEvent(0));
        EXPECT_EQ(std::u16string(u"Ann"), GuildCliGetMotdAuthor());
        m_sink->Clear();
        m_sink->Listen(UI_MSG_GUILD_MOTD, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* motd = static_cast<const GuildUiMotd*>(data);
            heard->text = Testing::CopyWideText(motd->text) + u"|" + Testing::CopyWideText(motd->author);
        });
        GuildCliSetMotd(u"Train tonight", 0);
    });
    std::u16string heard;
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] {
            for (const Testing::FrameMsgHeard& h : m_sink->Heard())
                if (h.id == UI_MSG_GUILD_MOTD)
                    heard = h.text;
        });
        return !heard.empty();
    }));
    EXPECT_EQ(u"Train tonight|Hero", heard);
}

// A typed line for a channel reaches the server, which sends it back on that channel as the
// player's line: his name (the player, which the client names) and what he said, brackets and all,
// without the channel's mark, a coded text that the client accepts and shows.
TEST_F(VhServerSessionTest, TypedLineComesBackAsAChatLine) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    const std::u16string said = u"Hello [all] \\ there", line = u"!" + said;
    m_env.Run([&] {
        m_sink->Clear();
        m_sink->Listen(UI_MSG_COMM_MESSAGE, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* notice = static_cast<const CharServerText*>(data);
            heard->words = {notice->value, uint32_t(TextValidateCoded(notice->text))};
            heard->text = Testing::CopyWideText(notice->text);
        });
        CommCliSendCommand(line.c_str(), 0);
    });
    auto heard = [&] {
        std::vector<Testing::FrameMsgHeard> lines;
        m_env.Run([&] {
            for (const Testing::FrameMsgHeard& h : m_sink->Heard())
                if (h.id == UI_MSG_COMM_MESSAGE)
                    lines.push_back(h);
        });
        return lines;
    };
    ASSERT_TRUE(Until([&] { return !heard().empty(); }));
    const Testing::FrameMsgHeard shown = heard()[0];
    constexpr uint32_t COMM_ALL = 3, HERO_PLAYER = 9, SAID_TEXT = 1653;
    EXPECT_EQ((std::vector<uint32_t>{COMM_ALL, 1}), shown.words);
    // The player's own line may carry the sender's mark after it.
    std::u16string expected;
    m_env.Run([&] {
        expected = TextEncode(SAID_TEXT, TEXT_PARAM_CODED1, CharCliPlayerGetName(HERO_PLAYER),
                              TEXT_PARAM_LITERAL2, said.c_str(), TEXT_PARAM_END);
    });
    EXPECT_EQ(0u, shown.text.rfind(expected, 0));
    for (const char* logged : {"game: received 100", "game: sent 93", "game: sent 94"})
        EXPECT_TRUE(Logged(logged)) << logged;
    bool connected = false;
    m_env.Run([&] { connected = MissionCliIsConnected(); });
    EXPECT_TRUE(connected);
}

// Typed the way a player types them in the outpost: "/g" says the line on the guild's channel
// under Hero's name; a whisper to Ally ("/w Ally, ..." or the whisper tab's line) comes back as its
// result for the sender's own line to Ally, then Ally's answer as a whisper received; a whisper to
// a name nobody answers to comes back as the result that says so, and nothing after it.
TEST_F(VhServerSessionTest, SlashCommandsAndWhispersAreAnsweredWithTheirSpeakers) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    m_env.Run([&] {
        m_sink->Clear();
        m_sink->Listen(UI_MSG_COMM_MESSAGE, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* notice = static_cast<const CharServerText*>(data);
            heard->words = {notice->value};
            heard->text = Testing::CopyWideText(notice->text);
        });
        CommCliSendCommand(u"/g Meet at the gate", 0);
    });
    std::vector<Testing::FrameMsgHeard> lines;
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] {
            lines.clear();
            for (const Testing::FrameMsgHeard& h : m_sink->Heard())
                if (h.id == UI_MSG_COMM_MESSAGE)
                    lines.push_back(h);
        });
        return !lines.empty();
    }));
    constexpr uint32_t COMM_GUILD = 9, HERO_PLAYER = 9, SAID_TEXT = 1653;
    EXPECT_EQ(std::vector<uint32_t>{COMM_GUILD}, lines[0].words);
    std::u16string expected;
    m_env.Run([&] {
        expected = TextEncode(SAID_TEXT, TEXT_PARAM_CODED1, CharCliPlayerGetName(HERO_PLAYER),
                              TEXT_PARAM_LITERAL2, u"Meet at the gate", TEXT_PARAM_END);
    });
    EXPECT_EQ(0u, lines[0].text.rfind(expected, 0));

    struct Case {
        const char16_t* typed;
        uint32_t result;
        const char16_t* name;
        const char16_t* said;
        bool answered;
    } cases[] = {
        {u"/w Ally, Shall we trade?", VH_SERVER_WHISPER_SENT, u"Ally", u"Shall we trade?", true},
        {u"/W Ally Over here", VH_SERVER_WHISPER_SENT, u"Ally", u"Over here", true},
        {u"\"Ally,From the whisper tab", VH_SERVER_WHISPER_SENT, u"Ally", u"From the whisper tab", true},
        {u"/w Nobody Here, anyone?", VH_SERVER_WHISPER_NOBODY, u"Nobody Here", u"anyone?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        const size_t results = m_env.CountPosted(GC_EVT_SERVER_MESSAGE);
        const size_t answers = m_env.CountPosted(GC_EVT_FRIEND_MESSAGE);
        m_env.Run([&] { CommCliSendCommand(c.typed, 0); });
        GcTesting::Posted result{};
        ASSERT_TRUE(Until([&] { return m_env.CountPosted(GC_EVT_SERVER_MESSAGE) > results; }));
        m_env.WaitPosted(GC_EVT_SERVER_MESSAGE, &result, 0);
        // {result, number, name (512 units), text (512 units)}.
        EXPECT_EQ(c.result, GcTesting::Dword(result.data, 0));
        EXPECT_EQ(std::u16string(c.name),
                  Testing::CopyWideText(reinterpret_cast<const char16_t*>(result.data.data() + 8)));
        EXPECT_EQ(std::u16string(c.said),
                  Testing::CopyWideText(reinterpret_cast<const char16_t*>(result.data.data() + 8 + 1024)));
        if (!c.answered) {
            // Answers leave right after their result: once Ally's answer to the next whisper is in,
            // an answer to this one would be too.
            m_env.Run([&] { CommCliSendCommand(u"/w Ally, still there?", 0); });
            ASSERT_TRUE(Until([&] { return m_env.CountPosted(GC_EVT_FRIEND_MESSAGE) > answers; }));
            EXPECT_EQ(answers + 1, m_env.CountPosted(GC_EVT_FRIEND_MESSAGE)) << "nobody answers";
            continue;
        }
        GcTesting::Posted answer{};
        ASSERT_TRUE(Until([&] { return m_env.CountPosted(GC_EVT_FRIEND_MESSAGE) > answers; }));
        m_env.WaitPosted(GC_EVT_FRIEND_MESSAGE, &answer, 0);
        // {value, name (20 units), the text}.
        EXPECT_EQ(u"Ally", Testing::CopyWideText(reinterpret_cast<const char16_t*>(answer.data.data() + 4)));
        EXPECT_EQ(VhServerWhisperAnswer(u"Ally"),
                  Testing::CopyWideText(reinterpret_cast<const char16_t*>(answer.data.data() + 44)));
    }
}

// Flags and drawings of the compass over the local server: a drawn line (43) comes back as the
// party member's line (145) with its knots as they left, negative and at the quantised range's
// ends included, and a record of the full 16; the party flag (27) comes back as the party's
// target (103), a removal (inf, inf) as well. Flags go out only on explorable maps: the mission's.
TEST_F(VhServerSessionTest, CompassFlagsAndDrawingsOverLoopback) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost(ConstPlaceholders::MAP_MISSION_OUTPOST.map));
    m_env.Run([&] {
        MissionCliRequestTravel(1, ConstPlaceholders::MAP_MISSION.map, MISSION_TERRITORY_CURRENT, 0, -1);
    });
    Wait(GC_EVT_GAME_CONNECT);
    ASSERT_TRUE(Until([&] { return m_server.Script().Finished() >= 3; }));
    ASSERT_TRUE(UntilOnGameMap());
    m_env.Run([&] {
        m_sink->Clear();
        m_sink->Listen(UI_MSG_COMPASS_DRAWING, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* notice = static_cast<const CharDrawNotice*>(data);
            heard->words = {notice->a, notice->b, notice->count};
            for (uint32_t i = 0; i < notice->count; ++i)
                heard->words.insert(heard->words.end(),
                                    {uint32_t(notice->knots[i].x), uint32_t(notice->knots[i].y)});
        });
        m_sink->Listen(UI_MSG_PARTY_TARGET, 4);
    });
    auto heard = [&](uint32_t id) { return HeardWords(id); };

    const CharMsgKnot line[] = {{-3, 5}, {32767, -32768}, {0, -1}};
    CharMsgKnot full[16];
    for (int32_t i = 0; i < 16; ++i)
        full[i] = {i - 8, 100 * i};
    m_env.Run([&] {
        CharCliSend43(7, 3, line);
        CharCliSend43(6, 16, full);
    });
    ASSERT_TRUE(Until([&] { return heard(UI_MSG_COMPASS_DRAWING).size() == 2; }));
    std::vector<uint32_t> expected = {VH_SERVER_DRAWING_SENDER, 7, 3};
    for (const CharMsgKnot& knot : line)
        expected.insert(expected.end(), {uint32_t(knot.x), uint32_t(knot.y)});
    EXPECT_EQ(expected, heard(UI_MSG_COMPASS_DRAWING)[0]);
    expected = {VH_SERVER_DRAWING_SENDER, 6, 16};
    for (const CharMsgKnot& knot : full)
        expected.insert(expected.end(), {uint32_t(knot.x), uint32_t(knot.y)});
    EXPECT_EQ(expected, heard(UI_MSG_COMPASS_DRAWING)[1]);

    const float inf = std::numeric_limits<float>::infinity();
    m_env.Run([&] {
        CharCliSetFlagAll({1200.5f, -640.0f, 2, 0});
        CharCliSetFlagAll({inf, inf, 0, 0});
    });
    ASSERT_TRUE(Until([&] { return heard(UI_MSG_PARTY_TARGET).size() == 2; }));
    EXPECT_EQ(
        (std::vector<uint32_t>{std::bit_cast<uint32_t>(1200.5f), std::bit_cast<uint32_t>(-640.0f), 2, 0}),
        heard(UI_MSG_PARTY_TARGET)[0]);
    EXPECT_EQ((std::vector<uint32_t>{std::bit_cast<uint32_t>(inf), std::bit_cast<uint32_t>(inf), 0, 0}),
              heard(UI_MSG_PARTY_TARGET)[1]);
    for (const char* logged : {"game: received 43", "game: sent 145", "game: received 27", "game: sent 103"})
        EXPECT_TRUE(Logged(logged)) << logged;
}

// The outpost's guide answers a talk with its dialogue line, the item on the ground goes when it is
// picked up, and the chest opens when it is used.
TEST_F(VhServerSessionTest, TheOutpostsGuideItemAndChestAnswerTheirActions) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    ASSERT_TRUE(Until([&] {
        bool all = true;
        m_env.Run([&] {
            for (AgentId agent : {21u, 22u, 30u})
                all = all && AgentIsValid(agent);
        });
        return all;
    }));
    m_env.Run([&] {
        m_sink->Clear();
        m_sink->Listen(UI_MSG_AGENT_NOTICE, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* notice = static_cast<const CharAgentNotice*>(data);
            heard->words = {notice->agent, notice->value, uint32_t(TextValidateCoded(notice->text))};
        });
        CharCliTalkToAgent(30);
        CharCliPickUpItem(22, 0);
        CharCliUseGadget(21, 0);
    });
    auto notices = [&] { return HeardWords(UI_MSG_AGENT_NOTICE); };
    ASSERT_TRUE(Until([&] { return !notices().empty(); }));
    EXPECT_EQ((std::vector<uint32_t>{30, 0, 1}), notices()[0]);
    bool gone = false;
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] { gone = !AgentIsValid(22); });
        return gone;
    }));
    for (const char* logged : {"game: received 51", "game: sent 158", "game: received 63", "game: sent 33",
                               "game: received 81", "game: sent 277"})
        EXPECT_TRUE(Logged(logged)) << logged;
}

// The guide opens a dialogue after its line: the body, the window with the guide as speaker, then
// its four options; the bottom-row answer leads to a second dialogue, whose answer ends it, and
// "Any news?" ends it with the server's announcement, whose words reach the interface. The stylist
// and the registrar open their windows.
TEST_F(VhServerSessionTest, TheGuideStylistAndRegistrarOpenTheirWindows) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    ASSERT_TRUE(Until([&] {
        bool all = true;
        m_env.Run([&] {
            for (AgentId agent : {30u, 31u, 32u})
                all = all && AgentIsValid(agent);
        });
        return all;
    }));
    m_env.Run([&] {
        m_sink->Clear();
        m_sink->Listen(UI_MSG_GADGET_LONG_TEXT, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* notice = static_cast<const CharDialogNotice*>(data);
            heard->words = {notice->one, notice->agent,
                            notice->text ? uint32_t(TextValidateCoded(notice->text)) : 0u};
        });
        m_sink->Listen(UI_MSG_GADGET_NOTICE, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* option = static_cast<const CharGadgetNotice*>(data);
            heard->words = {option->kind, option->value, option->value2};
        });
        m_sink->Listen(UI_MSG_SERVER_KIND_3);
        m_sink->Listen(UI_MSG_SERVER_KIND_4);
        m_sink->Listen(UI_MSG_SERVER_NOTICE, [](const void* data, Testing::FrameMsgHeard* heard) {
            // The announcement's words as the window shows them: a coded text.
            const auto* text = static_cast<const char16_t*>(data);
            heard->words = {text && TextValidateCoded(text) ? 1u : 0u};
        });
        CharCliTalkToAgent(30);
    });
    auto dialogues = [&] { return HeardWords(UI_MSG_GADGET_LONG_TEXT); };
    auto options = [&] { return HeardWords(UI_MSG_GADGET_NOTICE); };
    ASSERT_TRUE(Until([&] { return options().size() == 4; }));
    ASSERT_EQ(1u, dialogues().size());
    EXPECT_EQ((std::vector<uint32_t>{1, 30, 1}), dialogues()[0]);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{12, 7, 0}, {27, 8, 1}, {28, 9, 3}, {12, 10, 0}}),
              options());
    m_env.Run([] { CharCliDialogSend(7); });
    ASSERT_TRUE(Until([&] { return options().size() == 5; }));
    EXPECT_EQ((std::vector<uint32_t>{28, 9, 3}), options()[4]);
    m_env.Run([] { CharCliDialogSend(9); });
    ASSERT_TRUE(Until([&] { return dialogues().size() == 3; }));
    EXPECT_EQ((std::vector<uint32_t>{1, 30, 0}), dialogues()[2]) << "the end: a dialogue without a body";
    m_env.Run([] { CharCliDialogSend(10); });
    ASSERT_TRUE(Until([&] { return !HeardWords(UI_MSG_SERVER_NOTICE).empty(); }));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{1}}), HeardWords(UI_MSG_SERVER_NOTICE))
        << "the announcement's words, coded";
    EXPECT_EQ((std::vector<uint32_t>{1, 30, 0}), dialogues().back()) << "the news ends the dialogue";
    m_env.Run([] {
        CharCliTalkToAgent(31);
        CharCliTalkToAgent(32);
    });
    ASSERT_TRUE(Until([&] { return !HeardWords(UI_MSG_SERVER_KIND_4).empty(); }));
    EXPECT_EQ(1u, HeardWords(UI_MSG_SERVER_KIND_3).size());
    for (const char* logged :
         {"game: received 59", "game: sent 128", "game: sent 129", "game: sent 126", "game: sent 131"})
        EXPECT_TRUE(Logged(logged)) << logged;
}

// The outpost's switch (the trigger gadget, agent 20), used, rolls the credits: the server's 396
// reaches the interface as its byte message.
TEST_F(VhServerSessionTest, TheOutpostsSwitchRollsTheCredits) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    ASSERT_TRUE(Until([&] {
        bool valid = false;
        m_env.Run([&] { valid = AgentIsValid(20); });
        return valid;
    }));
    m_env.Run([&] {
        m_sink->Clear();
        m_sink->Listen(UI_MSG_SERVER_BYTE);
        CharCliTalkToAgent(20);
    });
    ASSERT_TRUE(Until([&] { return !HeardWords(UI_MSG_SERVER_BYTE).empty(); }));
    EXPECT_EQ(1u, HeardWords(UI_MSG_SERVER_BYTE).size());
    EXPECT_TRUE(Logged("game: sent 396"));
}

// Interacting with one of the outpost's people (57, what the client asks of a person who does not
// fight) is answered as talking is: the merchant opens its window, the guide speaks its line.
TEST_F(VhServerSessionTest, InteractingWithThePeopleIsTalkingToThem) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    ASSERT_TRUE(Until([&] {
        bool valid = false;
        m_env.Run([&] { valid = AgentIsValid(40) && AgentIsValid(30); });
        return valid;
    }));
    m_env.Run([&] {
        m_sink->Clear();
        m_sink->Listen(UI_MSG_VENDOR_WINDOW, 2);
        CharCliWorldAction2(40, 0);
    });
    ASSERT_TRUE(Until([&] { return !HeardWords(UI_MSG_VENDOR_WINDOW).empty(); }));
    EXPECT_EQ(40u, HeardWords(UI_MSG_VENDOR_WINDOW)[0][1]);
    const size_t lines = LoggedCount("game: sent 158");
    m_env.Run([] { CharCliWorldAction2(30, 1); });
    EXPECT_TRUE(Until([&] { return LoggedCount("game: sent 158") > lines; }));
}

// The merchant (agent 40) opens its buy and sell services; the item model sells from the stock at
// the factor (10 at 1.5: 30 a unit), buys back at the value, refuses what the player cannot pay with
// code 2; Ally (agent 60), asked to trade by being talked to, takes Hero's offer, answers with its own
// and completes, and the items and gold move both ways.
TEST_F(VhServerSessionTest, TheMerchantTradesAndAllyCompletesATrade) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    auto gold = [&] {
        uint32_t value = 0;
        m_env.Run([&] { value = ItemCliGetGold(); });
        return value;
    };
    auto bagItem = [&](int32_t bag, uint32_t slot) {
        uint32_t item = 0;
        m_env.Run([&] {
            TArray<uint32_t> list;
            ItemCliGetBagItems(bag, &list);
            item = slot < list.Count() ? list[slot] : 0;
        });
        return item;
    };
    auto quantity = [&](uint32_t item) {
        uint32_t value = 0;
        m_env.Run([&] { value = ItemCliValidate(item) ? ItemCliGetQuantity(item) : 0; });
        return value;
    };
    ASSERT_TRUE(Until([&] {
        AgentId controlled = 0;
        m_env.Run([&] { controlled = CharCliAgentGetControlled(); });
        return gold() == 100 && controlled == 10;
    }));
    m_env.Run([&] {
        m_sink->Clear();
        m_sink->Listen(UI_MSG_VENDOR_WINDOW, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* notice = static_cast<const CharVendorNotice*>(data);
            heard->words = {notice->type,
                            notice->vendorAgent,
                            notice->vendorOpen,
                            notice->count,
                            notice->count ? notice->values[0] : 0,
                            std::bit_cast<uint32_t>(notice->f)};
        });
        m_sink->Listen(UI_MSG_VENDOR_KIND, 1);
        m_sink->Listen(UI_MSG_VENDOR_RESULT, 2);
        m_sink->Listen(UI_MSG_TRADE_OPENED, 2);
        m_sink->Listen(UI_MSG_TRADE_PARTNER_OFFERED);
        m_sink->Listen(UI_MSG_TRADE_COMPLETED);
        CharCliTalkToAgent(40);
    });
    ASSERT_TRUE(Until([&] { return HeardWords(UI_MSG_VENDOR_WINDOW).size() == 2; }));
    EXPECT_EQ((std::vector<uint32_t>{1, 40, 1, 2, 41, std::bit_cast<uint32_t>(1.5f)}),
              HeardWords(UI_MSG_VENDOR_WINDOW)[0]);
    EXPECT_EQ(11u, HeardWords(UI_MSG_VENDOR_WINDOW)[1][0]);

    // Buy 3 of the stackable material at 30: 90 gold; the stack lands in the first free carried slot.
    m_env.Run([] {
        const uint32_t item = 41, count = 3;
        CharCliVendorTransact(1, 90, 0, nullptr, nullptr, 0, 1, &item, &count);
    });
    ASSERT_TRUE(Until([&] { return HeardWords(UI_MSG_VENDOR_KIND).size() == 1; }));
    EXPECT_EQ(10u, gold());
    const uint32_t bought = bagItem(0, 0);
    ASSERT_NE(0u, bought);
    EXPECT_EQ(3u, quantity(bought));
    // Sell one (10), then the rest (the whole stack goes without a quantity, 74).
    m_env.Run([&] {
        const uint32_t one = 1;
        CharCliVendorTransact(11, 0, 1, &bought, &one, 10, 0, nullptr, nullptr);
    });
    ASSERT_TRUE(Until([&] { return HeardWords(UI_MSG_VENDOR_KIND).size() == 2; }));
    EXPECT_EQ(20u, gold());
    EXPECT_EQ(2u, quantity(bought));
    m_env.Run([&] {
        const uint32_t two = 2;
        CharCliVendorTransact(11, 0, 1, &bought, &two, 20, 0, nullptr, nullptr);
    });
    ASSERT_TRUE(Until([&] { return HeardWords(UI_MSG_VENDOR_KIND).size() == 3; }));
    EXPECT_EQ(40u, gold());
    EXPECT_EQ(0u, bagItem(0, 0));
    // The armour costs 75: more than Hero has, refused with code 2; a wrong price is refused too.
    m_env.Run([] {
        const uint32_t item = 42, one = 1;
        CharCliVendorTransact(1, 75, 0, nullptr, nullptr, 0, 1, &item, &one);
        const uint32_t cheap = 41, count = 1;
        CharCliVendorTransact(1, 1, 0, nullptr, nullptr, 0, 1, &cheap, &count);
    });
    ASSERT_TRUE(Until([&] { return HeardWords(UI_MSG_VENDOR_RESULT).size() == 2; }));
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), HeardWords(UI_MSG_VENDOR_RESULT)[0]);
    EXPECT_EQ(40u, gold());

    // Hero asks Ally to trade; Hero offers 4 of the material (item 4, ten of them) and 5 gold.
    m_env.Run([] { CharCliTalkToAgent(60); });
    ASSERT_TRUE(Until([&] { return HeardWords(UI_MSG_TRADE_OPENED).size() == 1; }));
    EXPECT_EQ((std::vector<uint32_t>{0, 11}), HeardWords(UI_MSG_TRADE_OPENED)[0]);
    bool sent = false;
    m_env.Run([&] { sent = TradeCliAddItem(4, 4); });
    ASSERT_TRUE(sent);
    ASSERT_TRUE(Until([&] {
        bool pending = true;
        m_env.Run([&] { pending = TradeCliIsRequestPending(); });
        return !pending;
    }));
    m_env.Run([&] { sent = TradeCliSetGold(5); });
    ASSERT_TRUE(sent);
    ASSERT_TRUE(Until([&] { return !HeardWords(UI_MSG_TRADE_PARTNER_OFFERED).empty(); }));
    uint32_t partnerItem = 0, partnerGold = 0;
    m_env.Run([&] {
        uint32_t count = 0;
        const TradeItem* items = nullptr;
        TradeCliGetPartnerOffer(&partnerGold, &count, &items);
        ASSERT_EQ(1u, count);
        partnerItem = items[0].itemId;
        EXPECT_EQ(2u, items[0].quantity);
        sent = TradeCliSubmit();
    });
    ASSERT_TRUE(sent);
    EXPECT_EQ(7u, partnerGold);
    ASSERT_TRUE(Until([&] { return !HeardWords(UI_MSG_TRADE_COMPLETED).empty(); }));
    // Hero keeps 6 of the material, gains Ally's item and 7 gold for 5.
    ASSERT_TRUE(Until([&] { return gold() == 42 && quantity(4) == 6 && quantity(partnerItem) == 2; }));
    uint32_t placed = 0;
    m_env.Run([&] { placed = ItemCliIsPlaced(partnerItem); });
    EXPECT_TRUE(placed);
    // Both sides traded stacks (data flag 0x80000), which trade lines name with their quantities.
    m_env.Run([&] {
        for (const uint32_t item : {4u, partnerItem}) {
            const ItemData* data = ItemCliGetData(item);
            ASSERT_NE(nullptr, data) << item;
            EXPECT_EQ(0x80000u, data->flags & 0x80000u) << item;
        }
    });
    for (const char* line : {"game: received 77", "game: sent 204", "game: sent 198", "game: received 2",
                             "game: received 3", "game: received 7", "game: sent 9"})
        EXPECT_TRUE(Logged(line)) << line;
}

// Hero asks Ally (agent 60) to trade, as the game view's Trade button does (73 {agent}): Ally takes
// it at once and the trade opens on Hero's side as his own (no question asked), ready for an offer.
TEST_F(VhServerSessionTest, AllyAskedToTradeOpensTheTrade) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    ASSERT_TRUE(Until([&] {
        bool ready = false;
        m_env.Run([&] { ready = ItemCliHasInventory() && CharCliAgentGetControlled() == 10; });
        return ready;
    }));
    m_env.Run([&] {
        m_sink->Clear();
        m_sink->Listen(UI_MSG_TRADE_OPENED, 2);
        CharCliTradeRequest(60);
    });
    ASSERT_TRUE(Until([&] { return HeardWords(UI_MSG_TRADE_OPENED).size() == 1; }));
    EXPECT_EQ((std::vector<uint32_t>{0, 11}), HeardWords(UI_MSG_TRADE_OPENED)[0]);
    EXPECT_TRUE(Logged("game: received 73"));
    // Ally's side is open: an offered item is taken.
    bool sent = false;
    m_env.Run([&] { sent = TradeCliAddItem(4, 4); });
    ASSERT_TRUE(sent);
    ASSERT_TRUE(Until([&] {
        uint32_t gold = 0, count = 0;
        const TradeItem* items = nullptr;
        m_env.Run([&] { TradeCliGetOwnOffer(&gold, &count, &items); });
        return count == 1;
    }));
}

TEST_F(VhServerSessionTest, TheTraderQuotesAndTheCrafterTakesTheStacks) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    ASSERT_TRUE(Until([&] {
        uint32_t gold = 0;
        m_env.Run([&] { gold = ItemCliHasInventory() ? ItemCliGetGold() : 0; });
        return gold == 100;
    }));
    m_env.Run([&] {
        m_sink->Clear();
        m_sink->Listen(UI_MSG_VENDOR_WINDOW, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* notice = static_cast<const CharVendorNotice*>(data);
            heard->words = {notice->type, notice->vendorAgent, notice->words[0], notice->words[1]};
        });
        m_sink->Listen(UI_MSG_LISTS_PAIRS, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* notice = static_cast<const CharListsNotice*>(data);
            heard->words = {notice->kind, notice->count0, notice->count1};
        });
        m_sink->Listen(UI_MSG_VENDOR_QUOTE, 2);
        m_sink->Listen(UI_MSG_VENDOR_KIND, 1);
        m_sink->Listen(UI_MSG_VENDOR_RESULT, 2);
        CharCliTalkToAgent(43);
    });
    ASSERT_TRUE(Until([&] { return HeardWords(UI_MSG_LISTS_PAIRS).size() == 1; }));
    EXPECT_EQ((std::vector<uint32_t>{12, 43, 11, 1}), HeardWords(UI_MSG_VENDOR_WINDOW)[0]);
    EXPECT_EQ((std::vector<uint32_t>{12, 2, 2}), HeardWords(UI_MSG_LISTS_PAIRS)[0]);
    // Item 45 is quoted at twice its value and bought at the quote; item 46 is sold out.
    m_env.Run([] {
        const uint32_t ware = 45;
        CharCliSend76(12, 0, 0, 0, nullptr, 0, 1, &ware);
    });
    ASSERT_TRUE(Until([&] { return HeardWords(UI_MSG_VENDOR_QUOTE).size() == 1; }));
    EXPECT_EQ((std::vector<uint32_t>{45, 20}), HeardWords(UI_MSG_VENDOR_QUOTE)[0]);
    m_env.Run([] {
        const uint32_t ware = 45, soldOut = 46;
        CharCliVendorTransact(12, 20, 0, nullptr, nullptr, 0, 1, &ware, nullptr);
        CharCliSend76(12, 0, 0, 0, nullptr, 0, 1, &soldOut);
    });
    ASSERT_TRUE(Until([&] { return HeardWords(UI_MSG_VENDOR_RESULT).size() == 1; }));
    EXPECT_EQ((std::vector<uint32_t>{12}), HeardWords(UI_MSG_VENDOR_KIND)[0]);
    EXPECT_EQ((std::vector<uint32_t>{12, 10}), HeardWords(UI_MSG_VENDOR_RESULT)[0]);
    // The trader's sell side prices Hero's two stacks (3 and 10 of value 10) and quotes one.
    m_env.Run([] {
        const uint32_t stacks[2] = {43, 44};
        CharCliSend76(13, 1, 0, 2, stacks, 0, 0, nullptr);
        CharCliSend76(13, 0, 0, 1, stacks + 1, 0, 0, nullptr);
    });
    ASSERT_TRUE(Until([&] { return HeardWords(UI_MSG_VENDOR_QUOTE).size() == 2; }));
    ASSERT_EQ(2u, HeardWords(UI_MSG_LISTS_PAIRS).size());
    EXPECT_EQ((std::vector<uint32_t>{13, 2, 2}), HeardWords(UI_MSG_LISTS_PAIRS)[1]);
    EXPECT_EQ((std::vector<uint32_t>{44, 100}), HeardWords(UI_MSG_VENDOR_QUOTE)[1]);
    // The crafter takes Hero's two stacks of element 2 (items 43 and 44) for its offer.
    m_env.Run([] {
        const uint32_t stacks[2] = {43, 44}, offer = 47, one = 1;
        CharCliVendorTransact(3, 0, 2, stacks, nullptr, 0, 1, &offer, &one);
    });
    ASSERT_TRUE(Until([&] { return HeardWords(UI_MSG_VENDOR_KIND).size() == 2; }));
    m_env.Run([] {
        EXPECT_FALSE(ItemCliValidate(43) && ItemCliIsPlaced(43));
        EXPECT_FALSE(ItemCliValidate(44) && ItemCliIsPlaced(44));
        EXPECT_EQ(80u, ItemCliGetGold());
    });
}

// A whisper to a guild member online is answered by that name on the login link, as a friend's
// message.
TEST_F(VhServerSessionTest, AWhisperIsAnsweredByItsNameOnTheLoginLink) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    m_env.Run([] { CommCliSendCommand(u"\"Bo,are you there?", 0); });
    const GcTesting::Posted answer = Wait(GC_EVT_FRIEND_MESSAGE);
    const std::u16string data(reinterpret_cast<const char16_t*>(answer.data.data()), answer.data.size() / 2);
    EXPECT_NE(std::u16string::npos, data.find(u"Bo"));
    EXPECT_NE(std::u16string::npos, data.find(VhServerWhisperAnswer(u"Bo")));
    EXPECT_TRUE(Logged("login: sent 12"));
    // A whisper that names nobody goes nowhere; a line for a channel, sent after it, comes back on
    // that channel as Hero's, and alone.
    m_env.Run([] {
        CommCliSendCommand(u"\",no name", 0);
        CommCliSendCommand(u"#to the team", 0);
    });
    const auto echoes = [&] { return m_server.CountLogged("game: sent 94"); };
    EXPECT_TRUE(Until([&] { return echoes() >= 1; }));
    EXPECT_EQ(1u, echoes());
    EXPECT_EQ(0u, m_env.CountPosted(GC_EVT_FRIEND_MESSAGE));  // the first was taken above
}

// Scripts with faults: each is refused with the line at fault, before any session.
// The start-up download asks for manifest 0's files and, through the depend table the server sends,
// everything they depend on: the client's own expansion of that table names no file the server
// cannot answer, and the outpost's map, what it names, the people's files and the models of the
// gadgets and starting items are among them.
// The run command's road in: the program's own start (GcInit) with the portal named by host, as
// the run script does, logs any account in through the server's portal and the default session's
// login, whose account already accepted territory 0's agreement.
TEST(VhServerPortalTest, ThePortalLogsAnyAccountInToTheDefaultSession) {
    // The server's side ends before the client's context.
    Testing::LogCapture clientLog;
    GcTesting::GcTestEnv env;
    GcTesting::GcTestArchive archive;
    Testing::MsgPeer peer;
    Testing::MsgPeerScript script;
    VhServerAddProtocols(&peer, &script);
    VhServerAddInventories(&script);
    std::string error;
    ASSERT_TRUE(script.Load(VhServerDefaultScript(), &error)) << error;
    std::mutex logLock;
    std::vector<std::string> serverLog;
    const auto log = [&](const std::string& line) {
        std::lock_guard<std::mutex> guard(logLock);
        serverLog.push_back(line);
    };
    script.SetLog(log);
    script.Attach(&peer);
    const uint16_t port = peer.Listen();
    ASSERT_NE(0, port);
    VhServerSetPort(&script, port);
    VhServerPortal portal(0, log);
    ASSERT_NE(0, portal.Port());

    ParamReset();
    AddrLookupSetResolver([](const char*, uint32_t*, uint32_t, uint32_t* count) {
        *count = 0;
        return uint32_t(1);
    });
    ParamSetString(PARAM_STRING_PORTAL, u"127.0.0.1");
    ParamSetValue(PARAM_VALUE_PORTAL_PORT, portal.Port());
    const std::string text = "127.0.0.1:" + std::to_string(port);
    const std::u16string server(text.begin(), text.end());
    GcConnSetLoginServer(server.c_str());
    GcDllConfig config{};
    config.egl = "libc.so.6";
    config.gles = "libm.so.6";
    config.openAl = "libc.so.6";
    GcDllSetConfig(config);
    bool started = false;
    env.Run([&] { started = GcInit(6112); });
    EXPECT_TRUE(started);

    env.Run([] { GcLoginPortal(u"player@example.com", u"secret", nullptr); });
    const bool answered = started && env.PumpUntil(
                                         [&] {
                                             env.Advance(16);
                                             GcSetSendInterval(16);
                                             return env.CountPosted(GC_EVT_LOGIN) != 0;
                                         },
                                         15000);
    GcTesting::Posted posted{};
    if (answered)
        env.WaitPosted(GC_EVT_LOGIN, &posted, 0);
    env.Run([] { GcDestroy(); });
    GcConnWait();
    GcDllSetConfig(GcDllConfig{});
    AddrLookupSetResolver(nullptr);
    ParamReset();
    GcConnSetLoginServer(u"");

    ASSERT_TRUE(answered);
    ASSERT_EQ(GC_LOGIN_RESULT_BYTES, posted.data.size());
    uint8_t bytes[GC_LOGIN_RESULT_BYTES];
    memcpy(bytes, posted.data.data(), sizeof(bytes));
    GcLoginResult result{};
    GcLoginResultRead(bytes, &result);
    EXPECT_EQ(0u, result.error);
    EXPECT_EQ(0u, result.territory);
    EXPECT_EQ(ConstEulaGet(0)->version, result.accountByte);
    EXPECT_EQ(0u, result.accountStatus);
    EXPECT_EQ(4u, portal.Requests());
    {
        std::lock_guard<std::mutex> guard(logLock);
        EXPECT_NE(serverLog.end(), std::find(serverLog.begin(), serverLog.end(),
                                             "portal: POST /Spawned/WebGate/my_account/token.xml -> 200"));
        EXPECT_NE(serverLog.end(), std::find(serverLog.begin(), serverLog.end(), "login: received 56"));
    }
    // On this machine the plain-HTTP password is a note; no error line is left.
    for (const Testing::LogLine& line : clientLog.Lines())
        EXPECT_NE(LOG_ERROR, line.severity) << line.text;
    EXPECT_TRUE(clientLog.Contains("Portal host 127.0.0.1 receives the password over plain HTTP"));
}

// The portal's routes, and what it answers for anything else.
TEST(VhServerPortalTest, AnswersTheFourRoutesAndRefusesTheRest) {
    struct Case {
        const char* method;
        const char* path;
        uint32_t status;
        const char* element;
        const char* body = "";
    };
    const Case cases[] = {
        {"GET", "/Spawned/WebGate/session/create.xml", 200, "<Session>"},
        {"POST", "/Spawned/WebGate/users/login.xml", 200, "<UserId>"},
        {"POST", "/Spawned/WebGate/my_account/game_accounts.xml?x=1", 200, "<Alias>"},
        {"POST", "/Spawned/WebGate/my_account/token.xml", 200, "<Token>"},
        // An account named "code..." is asked for a one-time code; "000000" and none are wrong.
        {"POST", "/Spawned/WebGate/users/login.xml", 200, "<AuthType>Email",
         "<LoginName>code@x.org</LoginName>"},
        {"POST", "/Spawned/WebGate/my_account/upgrade_login.xml", 200, "<UserId>", "<Otp>123456</Otp>"},
        {"POST", "/Spawned/WebGate/my_account/upgrade_login.xml", 403, "code=\"244\"", "<Otp>000000</Otp>"},
        {"POST", "/Spawned/WebGate/my_account/upgrade_login.xml", 403, "<Error"},
        // A store-platform account has no game account until it names one (the portal's own
        // accounts log in as ever).
        {"POST", "/Spawned/WebGate/users/login.xml", 403, "code=\"11\"",
         "<LoginName>76561198000000001</LoginName><Provider>Store</Provider><NoCreate />"},
        {"POST", "/Spawned/WebGate/users/login.xml", 403, "code=\"3061\"",
         "<LoginName>76561198000000001</LoginName><Provider>Store</Provider>"},
        {"POST", "/Spawned/WebGate/users/login.xml", 200, "<UserId>",
         "<LoginName>Store Hero</LoginName><Provider>Store</Provider>"},
        {"POST", "/Spawned/WebGate/users/login.xml", 200, "<UserId>",
         "<LoginName>a@b.org</LoginName><Provider>Portal</Provider><NoCreate />"},
        // The second account: its own user id for its own password (Base64 of "warden-pass"),
        // refused for another; any other name is the first user whatever its password.
        {"POST", "/Spawned/WebGate/users/login.xml", 200,
         "<UserId>57617264-656e-4000-8000-000000000002</UserId>",
         "<LoginName>warden@vh.invalid</LoginName>\n\t<Provider>Portal</"
         "Provider>\n\t<Password>d2FyZGVuLXBhc3M="
         "</Password>"},
        {"POST", "/Spawned/WebGate/users/login.xml", 403, "code=\"18\"",
         "<LoginName>warden@vh.invalid</LoginName><Provider>Portal</Provider><Password>d2FyZGVu</Password>"},
        {"POST", "/Spawned/WebGate/users/login.xml", 403, "code=\"18\"",
         "<LoginName>warden@vh.invalid</LoginName><Provider>Portal</Provider>"},
        {"POST", "/Spawned/WebGate/users/login.xml", 200,
         "<UserId>0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0</UserId>",
         "<LoginName>warden@vh.invalid.org</LoginName><Provider>Portal</Provider><Password>d2FyZGVuLXBhc3M="
         "</Password>"},
        {"DELETE", "/Spawned/WebGate/users/login.xml", 400, "<Error"},
        {"GET", "", 404, "<Error"},
        {"GET", "/Spawned/WebGate/elsewhere.xml", 404, "<Error"},
    };
    for (const Case& c : cases) {
        const VhServerPortalReply reply = VhServerPortalAnswer(c.method, c.path, c.body);
        EXPECT_EQ(c.status, reply.status) << c.method << " " << c.path;
        EXPECT_NE(std::string::npos, reply.body.find(c.element)) << c.path;
    }
    // Over a socket: a malformed request line and a lying length are answered, never hang.
    VhServerPortal portal(0, [](const std::string&) {});
    ASSERT_NE(0, portal.Port());
    for (const char* request : {"garbage\r\n\r\n", "POST /x HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
                                "GET /Spawned/WebGate/session/create.xml HTTP/1.1\r\nHost: a\r\n\r\n"}) {
        const int fd = Testing::LoopbackConnect(portal.Port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(Testing::SendAll(fd, request));
        std::string head;
        EXPECT_TRUE(Testing::RecvExactly(fd, &head, 12)) << request;
        EXPECT_EQ(0, head.compare(0, 9, "HTTP/1.1 ")) << request;
        Testing::CloseSocket(fd);
    }
    // A second portal on a taken port reports no port; the first goes on.
    VhServerPortal second(portal.Port(), [](const std::string&) {});
    EXPECT_EQ(0, second.Port());
}

TEST(VhServerStartupTest, TheStartupDownloadAsksForNoFileTheServerLacks) {
    Testing::FilePeerStore store(VH_SERVER_DEPEND_FILE_ID, ConstManifestGetStamp());
    VhServerAddFiles(&store);
    Testing::LogCapture log;
    FcDepClear();
    const std::string table = store.DependTable();
    ASSERT_EQ(FC_DEP_OK, FcDepLoad(uint32_t(table.size()), table.data()));
    uint32_t count = 0;
    const uint32_t* manifest = ConstManifestGet(0, &count);
    TArray<FcPair> pairs;
    for (uint32_t i = 0; i < count; ++i)
        pairs.Add(FcPair{manifest[i], manifest[i]});
    FcDepContext* context = nullptr;
    FcDepExpand(&pairs, &context, false);
    FcDepFreeContext(context);
    FcDepClear();
    for (const Testing::LogLine& line : log.Lines())
        EXPECT_EQ(std::string::npos, line.text.find("FcDep")) << line.text;

    // The request the client sends for them (type 3: file id and request value pairs).
    std::string request = {0, 3, 0, 0};
    std::vector<uint32_t> ids;
    for (const FcPair& pair : pairs) {
        ids.push_back(pair.fileId);
        for (uint32_t word : {pair.fileId, 0u})
            for (uint32_t k = 0; k < 4; ++k)
                request += char(word >> (8 * k));
    }
    VhServerMissingFiles missing;
    EXPECT_EQ(std::vector<uint32_t>{}, missing.Note(store, request));
    for (uint32_t id : {VH_SERVER_OUTPOST_MAP_FILE_ID, VH_SERVER_CRATE_FILE_ID, VH_SERVER_SKY_FILE_ID,
                        VH_SERVER_FIGURE_FILE_ID, VH_SERVER_SPARRING_SKIN_FILE_ID, VH_SERVER_CHEST_FILE_ID,
                        VH_SERVER_SIGNPOST_FILE_ID, VH_SERVER_ITEM_FILE_ID})
        EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), id)) << id;
    // The map's files come before the map, whose bloat reads them.
    EXPECT_LT(std::find(ids.begin(), ids.end(), VH_SERVER_CRATE_FILE_ID),
              std::find(ids.begin(), ids.end(), VH_SERVER_OUTPOST_MAP_FILE_ID));
}

TEST(VhServerScriptTest, FaultsAreRefusedWithTheirLine) {
    struct Case {
        std::string script;
        const char* error;
    };
    const Case cases[] = {
        {"1 2 3\n", "line 1: 'protocol NAME' comes first"},
        {"protocol nowhere\n", "line 1: no protocol named 'nowhere'"},
        {"protocol login\n1 2 3\n", "line 2: 'keyed' or 'on ID' comes before what the server does"},
        {"protocol login\nkeyed\n1 2\n", "line 3: message 1 takes 2 values, not 1"},
        {"protocol login\nkeyed\n9999 1\n", "line 3: no message 9999 for the server to send on login"},
        {"protocol login\non 9999\n", "line 2: no message '9999' from the client on login"},
        {"protocol login\nkeyed\n1 \"text\" 2\n", "line 3: value 1: a number is wanted"},
        {"protocol login\nkeyed\n1 0x100000000 2\n", "line 3: value 1: more than 32 bits"},
        {"protocol login\nkeyed\n1 $nobody 2\n", "line 3: value 1: no value named $nobody"},
        {"protocol login\nkeyed\n1 $1 2\n", "line 3: $1 before any 'expect'"},
        {"protocol login\nkeyed\n7 1 x:00 1 \"A name far too long for it\" x:\n",
         "line 3: value 4: a text of fewer than 20 characters is wanted"},
        {"protocol login\nkeyed\n9 1 1 1 x:" + std::string(50, '0') + " 3\n", ""},
        {"protocol login\nkeyed\n9 1 1 1 x:0 3\n", "line 3: odd number of hex digits in 'x:0'"},
        {"protocol login\nkeyed\n26 1 12 1 1\n", "line 3: more than 11 items"},
        {"protocol login\nkeyed\n26 1 2 1 1\n", "line 3: message 26 takes 6 values, not 4"},
        {"protocol login\non 56\nexpect 2\n", "line 3: 'expect' belongs in the keyed program"},
        {"protocol login\nkeyed\n4 1 \"open\n", "line 3: unterminated text"},
        {"protocol login\nkeyed\nwalkers 1 0 0 0 1 1 10 1\n", "line 3: walkers out of bounds"},
        {"protocol login\nkeyed\nwalkers 1 1 0 0 1 1 10 1 0x100000000\n",
         "line 3: 'walkers FIRST COUNT X0 Y0 X1 Y1 MS SEED [CLASS]'"},
        {"protocol login\nkeyed\njump\n", "line 3: neither a message id nor a command: 'jump'"},
        {"protocol login\non 56\nstill 1\n", "line 3: 'still' takes nothing"},
        // Conditions, echoes, programs per travel and the other session.
        {"protocol login\non 41 when 99=1\n", "line 2: message 41 has no number word 99"},
        {"protocol login\non 41 when 3\n", "line 2: a condition is N=VALUE, not '3'"},
        {"protocol login\non 41 when\n", "line 2: 'when' takes conditions N=VALUE"},
        {"protocol login\non 41 if 3=1\n", "line 2: 'on ID' takes nothing or 'when N=VALUE ...'"},
        {"protocol login\non 41 when 3=$nobody\n", "line 2: no number named $nobody"},
        {"protocol login\non 41 when 3=$addr\n", "line 2: no number named $addr"},
        {"protocol login\non 41 when 3=\"x\"\n", "line 2: a condition's value is a 32-bit number or $NAME"},
        {"protocol login\non 56\n4 $1 $1\n", "line 3: value 2: message 56 has no string at word 1"},
        {"protocol login\non 41\n3 $1 $40\n", "line 3: value 2: message 41 has no word 40"},
        {"protocol login\nkeyed\n4 1 coded:$1\n", "line 3: $1 before any 'expect'"},
        {"protocol login\nkeyed\n1 coded:\"x\" 3\n", "line 3: value 1: coded: fills a string field"},
        {"protocol login\nkeyed\n4 1 coded:7\n", "line 3: coded: wraps $N or \"text\", not '7'"},
        {"protocol login\nkeyed\n4 1 coded:\n", "line 3: coded: wraps $N or \"text\""},
        {"protocol login\non 56\nto login 3 $1 0\n",
         "line 3: 'to NAME' names another protocol's session, not 'login'"},
        {"protocol login\non 56\nto nowhere 3 $1 0\n", "line 3: 'to NAME' names another protocol's session"},
        {"protocol login\non 56\nto game\n", "line 3: 'to game' comes before a message or 'close'"},
        {"protocol login\non 56\nto game 9999 $1\n",
         "line 3: no message 9999 for the server to send on game"},
        {"protocol game\nkeyed when 3=1\n", "line 2: 'keyed when' needs a 'travel ID game' line before it"},
        {"protocol login\ntravel 41 login\n",
         "line 2: 'travel ID login' to its own protocol places its words"},
        {"protocol login\ntravel 41 nowhere\n", "line 2: 'travel ID NAME' names a protocol, not 'nowhere'"},
        {"protocol game\ntravel 166 game 3\n",
         "line 2: a travel's word is N=$M, N=$NAME or N=VALUE, not '3'"},
        {"protocol game\ntravel 166 game 0=$1\n", "line 2: a travel's word is N=$M"},
        {"protocol game\ntravel 166 game 3=\n", "line 2: a travel's word is N=$M"},
        {"protocol game\ntravel 166 game 3=\"x\"\n", "line 2: a travel's word is N=$M"},
        {"protocol game\ntravel 166 game 3=$9\n", "line 2: message 166 has no number word 9"},
        {"protocol game\ntravel 166 game 3=$nobody\n", "line 2: no number named $nobody"},
        {"protocol game\ntravel 166 game 3=$addr\n", "line 2: no number named $addr"},
        {"protocol login\ntravel 9999 game\n", "line 2: no message '9999' from the client on login"},
        {"protocol login\ntravel 41 game\nprotocol game\nkeyed when 99=1\n",
         "line 4: message 41 has no number word 99"},
        // The server's own travel orders: a message it sends, whose words are placed.
        {"protocol game\ntravel sent 9999 game 3=$1\n", "line 2: no message '9999' to the client on game"},
        {"protocol game\ntravel sent\n", "line 2: no message '' to the client on game"},
        {"protocol game\ntravel sent 421 game\n", "line 2: 'travel sent ID game' places its words: N=..."},
        {"protocol game\ntravel sent 421 nowhere 3=$9\n",
         "line 2: 'travel ID NAME' names a protocol, not 'nowhere'"},
        {"protocol game\ntravel sent 421 game 3=$12\n", "line 2: message 421 has no number word 12"},
        {"protocol game\ntravel sent 421 game 3=$3\n", "line 2: message 421 has no number word 3"},
        {"protocol game\ntravel sent 421 game 3=$nobody\n", "line 2: no number named $nobody"},
        {"protocol game\ntravel sent 421 game 3=$9\nkeyed when 4=1\n",
         "line 3: message 421 has no number word 4"},
        // Clocks: a program's, with a period, of a message that is the time alone.
        {"protocol game\nkeyed\nclock 30\n", "line 3: 'clock ID MS' wants a message id and a period"},
        {"protocol game\nkeyed\nclock 30 0\n", "line 3: 'clock ID MS' wants a message id and a period"},
        {"protocol game\nkeyed\nclock 30 100 7\n", "line 3: 'clock ID MS' wants a message id and a period"},
        {"protocol game\nkeyed\nclock time 100\n", "line 3: 'clock ID MS' wants a message id and a period"},
        {"protocol game\nkeyed\nclock 30 3600001\n", "line 3: 'clock ID MS' wants a message id and a period"},
        {"protocol game\nkeyed\nclock 9999 100\n", "line 3: no message 9999 for the server to send on game"},
        {"protocol login\nkeyed\nclock 1 100\n", "line 3: message 1 is not the time alone, one number word"},
        {"protocol game\nkeyed\nclock 398 100\n", "line 3: message 398 is not the time alone"},
        {"protocol login\non 56\nclock 3 100\n", "line 3: 'clock' belongs in the keyed program"},
        // Repeated messages: a program's, with a period, of a message written out whole.
        {"protocol game\nkeyed\nevery 0 165 1 \"a\"\n",
         "line 3: 'every MS' wants a period of 1 to 3600000 ms"},
        {"protocol game\nkeyed\nevery 100\n", "line 3: 'every MS' wants a period"},
        {"protocol game\nkeyed\nevery 100 close\n", "line 3: 'every MS' comes before a message, not 'close'"},
        {"protocol game\nkeyed\nexpect 145\nevery 100 165 $1 \"a\"\n", "line 4: 'every MS' sends no $N"},
        {"protocol game\non 145\nevery 100 165 1 \"a\"\n", "line 3: 'every' belongs in the keyed program"},
        // Kept values: a word of the message, a string into a text value, a number into a number.
        {"protocol login\nkeyed\nkeep name $1\n", "line 3: $1 before any 'expect'"},
        {"protocol login\non 10\nkeep name\n", "line 3: 'keep NAME $N' wants a name and a word"},
        {"protocol login\non 10\nkeep $name $2\n", "line 3: 'keep NAME $N' wants a name and a word"},
        {"protocol login\non 10\nkeep name x:02\n", "line 3: 'keep NAME $N' wants a name and a word"},
        {"protocol login\non 10\nkeep name 0x100000000\n", "line 3: 'keep NAME $N' wants a name and a word"},
        {"protocol login\non 10\nkeep playName 2\n", "line 3: $playName holds a text, not a number"},
        {"protocol login\non 10\nkeep outpost \"Hero\"\n", "line 3: $outpost holds a number, not a text"},
        {"protocol login\non 10\nkeep name $40\n", "line 3: message 10 has no string or number at word 40"},
        {"protocol login\non 10\nkeep playName $1\n", "line 3: $playName holds a text, not a number"},
        {"protocol login\non 10\nkeep addr $2\n", "line 3: $addr holds bytes, not a text"},
        {"protocol login\non 10\nkeep outpost $2\n", "line 3: $outpost holds a number, not a text"},
        {"protocol login\nkeyed\n1 $playName 2\n", "line 3: value 1: a number is wanted"},
        {"protocol login\nkeyed\n9 1 1 1 $playName 3\n", "line 3: value 4: at most 24 bytes"},
        {"protocol login\non 10 when 1=$playName\n", "line 2: no number named $playName"},
        // Later answers: a message of an answer, at most an hour on.
        {"protocol login\nkeyed\nafter 5 3 1 0\n", "line 3: 'after' belongs in an answer"},
        {"protocol login\non 56\nafter 5\n", "line 3: 'after MS' wants milliseconds up to 3600000"},
        {"protocol login\non 56\nafter soon 3 1 0\n", "line 3: 'after MS' wants milliseconds"},
        {"protocol login\non 56\nafter 3600001 3 1 0\n", "line 3: 'after MS' wants milliseconds"},
        {"protocol login\non 56\nafter 5 close\n", "line 3: 'after MS' comes before a message, not 'close'"},
        {"protocol login\non 56\nafter 5 to game close\n", "line 3: 'after MS' comes before a message"},
        {"protocol login\non 56\nafter 5 expect 2\n", "line 3: neither a message id nor a command: 'expect'"},
        {"protocol login\non 56\nafter 5 3 $1\n", "line 3: message 3 takes 2 values, not 1"},
        {"protocol login\non 56\nafter 5 3 $1 $40\n", "line 3: value 2: message 56 has no word 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Testing::MsgPeer peer;
        Testing::MsgPeerScript script;
        VhServerAddProtocols(&peer, &script);
        std::string error;
        const bool loaded = script.Load(c.script, &error);
        if (!*c.error) {
            EXPECT_FALSE(loaded);  // 25 bytes for a 24-byte field
            EXPECT_EQ("line 3: value 4: at most 24 bytes", error);
            continue;
        }
        EXPECT_FALSE(loaded);
        EXPECT_EQ(0u, error.rfind(c.error, 0)) << error;
    }
}

// Walker lines: the agents' messages of the route generator's walk go out in order, as records of
// the game protocol's agent rows, and the program goes on when the walk has ended.
// The skill bar's road over real sockets: in the outpost a swap of two hot keys and a weapon set
// reach the server, which switches the set; in the mission map a skill used on the foe reaches it
// as 70 {skill, copy, target, call}, and its answer (a three-second activation and a recharge)
// leaves the hot key recharging.
// The skill bar's frame is not driven here: the character client's calls stand in for its clicks
// (the tour drives the bar itself).
TEST_F(VhServerSessionTest, CharacterClientSkillCallsReachTheLoopbackServerAndRecharge) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    constexpr AgentId HERO = 10;
    auto hotKey = [&](uint32_t key) {
        uint32_t skill = 0, copy = 0;
        m_env.Run([&] { CharCliSkillBarGetHotKey(HERO, key, &skill, &copy); });
        return skill;
    };
    ASSERT_TRUE(Until([&] { return hotKey(0) == 1 && hotKey(1) == 2; }));
    m_env.Run([] { CharCliSkillBarSwap(HERO, 0, 1); });
    EXPECT_TRUE(Until([&] { return Logged("game: received 94") || Logged("game: received 95"); }));
    EXPECT_EQ(2u, hotKey(0));
    m_env.Run([] { CharCliSend50(1); });
    uint32_t current = 0;
    EXPECT_TRUE(Until([&] {
        m_env.Run([&] { current = ItemCliHasInventory() ? ItemCliGetCurrentSet() : 0; });
        return current == 1;
    }));

    const uint32_t mission = ConstPlaceholders::MAP_MISSION.map;
    // Leaving the outpost forgets its inventory (the program's leave step, wired for the session):
    // the mission map brings Hero's again.
    m_env.Run([&] { MissionCliRequestTravel(1, mission, MISSION_TERRITORY_CURRENT, 0, -1); });
    Wait(GC_EVT_GAME_CONNECT);
    ASSERT_TRUE(Until([&] { return m_server.Script().Finished() >= 3; }));
    bool ready = false;
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] {
            ready = AgentIsValid(50) && MissionCliGetMap() == MISSION_MAP_GAME &&
                    CharCliAgentGetControlled() == HERO;
        });
        return ready && hotKey(0) == 1;
    }));
    m_env.Run([] { CharCliSkillUse(HERO, 0, 50, 0); });
    ASSERT_TRUE(Until([&] { return Logged("game: received 70"); }));
    // The skill's cast ends and it recharges for its row's seconds.
    const uint32_t seconds = ConstSkillGet(1)->recharge;
    uint32_t recharge = 0;
    EXPECT_TRUE(Until([&] {
        m_env.Run([&] { recharge = CharCliSkillBarGetRecharge(HERO, 0); });
        return recharge > 0 && recharge <= seconds * 1000;
    }));
}

// A fight over real sockets, answered by the world's rules. Tosk stands beside Hero in the outpost,
// off the way to the merchant; attacks go out only on game maps, so Hero meets him again in the
// mission map. There Hero attacks the sparring partner, who stands off: the server walks Hero to
// him, sets Hero's attack speed and swings until he falls; the character client hands each swing,
// hit, damage and end to the view in that order, and his death after the last swing's end. That is
// the mission's first objective; the completion follows, and then the way back: the second
// objective done and the travel to the mission outpost, which the next session enters.
TEST_F(VhServerSessionTest, AFightWonOverSocketsCompletesTheMissionAndTravelsBack) {
    constexpr AgentId HERO = 10;
    constexpr AgentId PARTNER = 51;
    constexpr AgentId SPARRING = VH_SERVER_SPARRING_PARTNER;
    constexpr uint32_t LONG = 120000;
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    const auto partnerBesideHero = [&] {
        bool ready = false;
        EXPECT_TRUE(Until(
            [&] {
                m_env.Run([&] {
                    ready = AgentIsValid(PARTNER) && CharCliAgentGetCharInfo(PARTNER) &&
                            CharCliAgentGetControlled() == HERO;
                });
                return ready;
            },
            LONG));
        m_env.Run([&] {
            EXPECT_EQ(CHAR_RELATION_HOSTILE, CharCliAgentGetRelation(PARTNER));
            const CharInfo* info = CharCliAgentGetBaseCharInfo(PARTNER);
            ASSERT_NE(nullptr, info);
            EXPECT_EQ(VH_SERVER_SPARRING_SKIN_FILE_ID, info->value1);
            // Behind Hero (600, 500) and to his left: off the way to the merchant (700, 600).
            AgentPosition at{};
            AgentGetPosition(&at, PARTNER);
            EXPECT_FLOAT_EQ(520.0f, at.x);
            EXPECT_FLOAT_EQ(440.0f, at.y);
        });
    };
    ASSERT_NO_FATAL_FAILURE(partnerBesideHero());

    const uint32_t mission = ConstPlaceholders::MAP_MISSION.map;
    // Leaving the outpost forgets its inventory (the program's leave step, wired for the session):
    // the mission map brings Hero's again.
    m_env.Run([&] { MissionCliRequestTravel(1, mission, MISSION_TERRITORY_CURRENT, 0, -1); });
    Wait(GC_EVT_GAME_CONNECT);
    ASSERT_TRUE(Until([&] { return m_server.Script().Finished() >= 3; }, LONG));
    bool onGameMap = false;
    ASSERT_TRUE(Until(
        [&] {
            m_env.Run([&] { onGameMap = MissionCliGetMap() == MISSION_MAP_GAME; });
            return onGameMap;
        },
        LONG));
    ASSERT_NO_FATAL_FAILURE(partnerBesideHero());

    ViewRecorder recorder(m_env);
    std::unique_ptr<Testing::CCharViewRecorder>& view = recorder.view;

    m_env.Run([&] { CharCliAttackAgent(SPARRING, 0); });
    ASSERT_TRUE(Until([&] { return Logged("game: received 38"); }, LONG));
    // Seven blows of 25 (5 + Hero's level 20) take his 160: each a swing at him, its hit with the
    // damage as Hero's (its words: the source Hero, the amount, no skill, variant 0), and its end;
    // then he falls.
    std::vector<std::string> fight = {"op53 10 1.5 1"};
    for (uint32_t blow = 0; blow < 7; ++blow) {
        char damage[64];
        std::snprintf(damage, sizeof(damage), "effect 50 2 10 %g 0 0",
                      blow < 6 ? -25.0 / 160.0 : -10.0 / 160.0);
        fight.insert(fight.end(), {"action 10 3 50 0", "action 10 0", damage, "action 10 1"});
    }
    fight.push_back("effect 50 18 16");
    std::vector<std::string> seen;
    ASSERT_TRUE(Until(
        [&] {
            m_env.Run([&] {
                // Hero putting on the equipment the map's start gave him (action 9) and the partner's
                // health top the scene sets (effect 14) are not the fight.
                for (std::string& line : view->Take())
                    if (line.rfind("op53 10", 0) == 0 ||
                        (line.rfind("action 10 ", 0) == 0 && line.rfind("action 10 9 ", 0) != 0) ||
                        (line.rfind("effect 50 ", 0) == 0 && line.rfind("effect 50 14 ", 0) != 0))
                        seen.push_back(std::move(line));
            });
            return seen.size() >= fight.size();
        },
        LONG));
    EXPECT_EQ(fight, seen);
    // The server walked Hero over to him first: it took Hero where he stood (44), then moved him
    // toward the partner (42); the program's tour watches the walk on the screen.
    EXPECT_TRUE(Logged("game: sent 44"));
    EXPECT_TRUE(Logged("game: sent 42"));
    // The client keeps him dead with empty pools.
    m_env.Run([&] {
        const CharAgentPools* pools = CharCliAgentGetPools(SPARRING);
        ASSERT_NE(nullptr, pools);
        EXPECT_EQ(CHAR_STATUS_DEAD, pools->status);
        EXPECT_EQ(0.0f, pools->health.Get(AgentGetTime()));
    });
    // Defeated, he is the mission's first objective done; the second (the way back) follows with
    // the travel to the mission outpost.
    const auto done = [&](uint32_t id) {
        CharObjectiveInfo info{};
        m_env.Run([&] { CharCliObjectiveGetInfo(id, &info); });
        return (info.flags & CHAR_OBJECTIVE_FLAG_DONE) != 0;
    };
    EXPECT_TRUE(Until([&] { return done(1); }, LONG));
    EXPECT_FALSE(done(2));
    EXPECT_TRUE(Until([&] { return Logged("game: sent 150"); }, LONG));
    EXPECT_TRUE(Until([&] { return done(2); }, LONG));
    EXPECT_TRUE(Until([&] { return Logged("game: sent 421"); }, LONG));
    EXPECT_TRUE(Until(
        [&] {
            for (const std::string& line : m_server.Log())
                if (line.find("'keyed when 3=$missionOutpost'") != std::string::npos)
                    return true;
            return false;
        },
        LONG));
}

namespace walkers {

constexpr uint32_t PROTOCOL = 0x45;
std::mutex s_lock;
std::vector<std::vector<uint32_t>> s_records;

bool Record(const void* record, void*) {
    uint32_t id;
    std::memcpy(&id, record, 4);
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    AgentGetTables(&send, &sendCount, &recv, &recvCount);
    for (uint32_t i = 0; i < recvCount; ++i) {
        if (recv[i].cmds[0] != id)
            continue;
        std::vector<uint32_t> words(MsgDefRecordBytes(recv[i].cmds, recv[i].count) / 4);
        std::memcpy(words.data(), record, words.size() * 4);
        std::lock_guard<std::mutex> guard(s_lock);
        s_records.push_back(words);
    }
    return true;
}

bool Capture(void* param, const void* data, uint32_t bytes) {
    static_cast<std::string*>(param)->append(static_cast<const char*>(data), bytes);
    return true;
}

// The agents' tables registered for PROTOCOL, every record the client receives kept in s_records.
void RecordAgentMessages() {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    AgentGetTables(&send, &sendCount, &recv, &recvCount);
    std::vector<MsgRecvDef> clientRecv(recv, recv + recvCount);
    for (MsgRecvDef& row : clientRecv)
        row.dispatch = Record;
    MsgChannelRegister(PROTOCOL, nullptr, send, sendCount, clientRecv.data(), recvCount);
    std::lock_guard<std::mutex> guard(s_lock);
    s_records.clear();
}

struct Played {
    bool done = false;      // done held within 10 s
    bool received = true;   // the client took every message
    bool closed = false;    // the session had closed at the end
    uint32_t finished = 0;  // the script's programs that had ended
};

// Plays a script of the "agents" protocol over a loopback connection of PROTOCOL, in this thread,
// until done holds for its session; act may send the client's messages on its connection.
Played PlayAgentsScript(const std::string& text, const std::function<bool(Testing::MsgPeerSession&)>& done,
                        const std::function<void(CMsgConn*)>& act = {}) {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    AgentGetTables(&send, &sendCount, &recv, &recvCount);
    Played played;
    Testing::MsgPeer peer;
    Testing::MsgPeerScript script;
    script.AddProtocol(&peer, "agents", {PROTOCOL, 0, 0, send, sendCount, recv, recvCount});
    std::string error;
    if (!script.Load(text, &error)) {
        ADD_FAILURE() << error;
        return played;
    }
    script.Attach(&peer);
    uint32_t paramBytes;
    const uint8_t* params = MsgGetKeyExchangeParams(&paramBytes);
    const uint8_t seed[MSG_KEY_SEED_BYTES] = {9};
    std::string out;
    CMsgConn* client = MsgConnCreateWithWriter(PROTOCOL, nullptr, paramBytes, params, MSG_KEY_SEED_BYTES,
                                               seed, &Capture, &out);
    if (!client) {
        ADD_FAILURE() << "no client connection";
        return played;
    }
    Testing::MsgPeerSession* session = peer.LocalSession();
    played.done = Testing::WaitUntil(
        [&] {
            if (act)
                act(client);
            MsgConnFlush(client);
            if (!out.empty()) {
                session->Input(out.data(), uint32_t(out.size()));
                out.clear();
            }
            const std::string back = session->TakeOutput();
            if (!back.empty())
                played.received &= MsgConnReceive(client, back.data(), uint32_t(back.size()), nullptr);
            return done(*session);
        },
        10000);
    played.finished = script.Finished();
    played.closed = session->Closed();
    MsgConnDestroy(client, false, 0);
    return played;
}

TEST(VhServerScriptTest, WalkersSendTheRouteGeneratorsMessagesThenTheProgramGoesOn) {
    RecordAgentMessages();
    const Played played =
        PlayAgentsScript("protocol agents\nkeyed\nwalkers 1000 3 0 0 500 500 300 7 0x20000001\nclose\n",
                         [](Testing::MsgPeerSession& session) { return session.Closed(); });
    EXPECT_TRUE(played.done);
    EXPECT_TRUE(played.received);
    MsgChannelUnregister(PROTOCOL, nullptr);

    Testing::AgentScript walk;
    const float rect[4] = {0, 0, 500, 500};
    walk.AddWalkers(1000, 3, rect, 300, 7, 0x20000001);
    const auto expected = walk.Due(0, 300);
    std::lock_guard<std::mutex> guard(s_lock);
    EXPECT_GT(expected.size(), 3u);
    EXPECT_EQ(expected, s_records);
    // The walkers come as agents of the line's class.
    uint32_t adds = 0;
    for (const std::vector<uint32_t>& record : s_records) {
        if (record[0] != 32)
            continue;
        ++adds;
        EXPECT_EQ(0x20000001u, record[2]);
    }
    EXPECT_EQ(3u, adds);
}

// The time a walk's server sleeps until is the next one at which something falls due: walked from
// one such time to the next, nothing is due before each and something is due at it, and together
// they send every message of the walk, the last one's time ending the list.
TEST(VhServerScriptTest, AWalksNextEventTimesStepThroughEverythingItSends) {
    struct Case {
        uint32_t count, ms, seed;
    };
    for (const Case& c : {Case{1, 50, 3}, Case{3, 300, 7}, Case{2, 5000, 11}}) {
        SCOPED_TRACE(testing::Message() << c.count << " walkers for " << c.ms << " ms");
        Testing::AgentScript walk;
        const float rect[4] = {0, 0, 500, 500};
        walk.AddWalkers(1000, c.count, rect, c.ms, c.seed, 0x20000001);
        const auto all = walk.Due(0, c.ms);
        ASSERT_FALSE(all.empty());
        // What stands at the start is sent with the first look.
        const size_t atStart = walk.Due(0, 0).size();
        size_t sent = atStart;
        uint32_t at = 0;
        for (uint32_t next = walk.NextAfter(at); next != UINT32_MAX; next = walk.NextAfter(at)) {
            ASSERT_GT(next, at);
            const size_t already = at == 0 ? atStart : 0;
            EXPECT_EQ(already, walk.Due(at, next - 1).size()) << "something fell due before " << next;
            const size_t due = walk.Due(at, next).size() - already;
            EXPECT_GT(due, 0u) << next;
            sent += due;
            at = next;
        }
        EXPECT_EQ(all.size(), sent);
        EXPECT_EQ(walk.Due(0, at).size(), all.size()) << "the last event comes at " << at;
        EXPECT_EQ(UINT32_MAX, walk.NextAfter(UINT32_MAX - 1));
    }
}

// A clock line: after the program has ended the session keeps receiving the time message, each
// with the milliseconds since the one before (at least the period), and what the client adds up
// never runs ahead of the time that has really passed.
TEST(VhServerScriptTest, AClockKeepsSendingTheTimeAfterTheProgram) {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    AgentGetTables(&send, &sendCount, &recv, &recvCount);
    std::vector<MsgRecvDef> clientRecv(recv, recv + recvCount);
    for (MsgRecvDef& row : clientRecv)
        row.dispatch = Record;
    MsgChannelRegister(PROTOCOL, nullptr, send, sendCount, clientRecv.data(), recvCount);
    {
        std::lock_guard<std::mutex> guard(s_lock);
        s_records.clear();
    }
    constexpr uint32_t PERIOD = 20;
    constexpr size_t TICKS = 8;
    uint64_t passed = 0;
    {
        Testing::MsgPeer peer;
        Testing::MsgPeerScript script;
        script.AddProtocol(&peer, "agents", {PROTOCOL, 0, 0, send, sendCount, recv, recvCount});
        std::string error;
        ASSERT_TRUE(script.Load("protocol agents\nkeyed\nclock 30 20\n34 0 0\nevery 20 34 1 2\n", &error))
            << error;
        const auto start = std::chrono::steady_clock::now();
        script.Attach(&peer);

        uint32_t paramBytes;
        const uint8_t* params = MsgGetKeyExchangeParams(&paramBytes);
        const uint8_t seed[MSG_KEY_SEED_BYTES] = {9};
        std::string out;
        CMsgConn* client = MsgConnCreateWithWriter(PROTOCOL, nullptr, paramBytes, params, MSG_KEY_SEED_BYTES,
                                                   seed, &Capture, &out);
        ASSERT_NE(nullptr, client);
        Testing::MsgPeerSession* session = peer.LocalSession();
        bool received = true;
        EXPECT_TRUE(Testing::WaitUntil(
            [&] {
                MsgConnFlush(client);
                if (!out.empty()) {
                    session->Input(out.data(), uint32_t(out.size()));
                    out.clear();
                }
                const std::string back = session->TakeOutput();
                if (!back.empty())
                    received &= MsgConnReceive(client, back.data(), uint32_t(back.size()), nullptr);
                std::lock_guard<std::mutex> guard(s_lock);
                return s_records.size() >= TICKS + 1;
            },
            10000));
        passed = uint64_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
        EXPECT_TRUE(received);
        EXPECT_EQ(1u, script.Finished());  // the program ended; its clock goes on
        EXPECT_FALSE(session->Closed());
        MsgConnDestroy(client, false, 0);
    }
    MsgChannelUnregister(PROTOCOL, nullptr);

    std::lock_guard<std::mutex> guard(s_lock);
    ASSERT_GE(s_records.size(), TICKS + 1);
    EXPECT_EQ((std::vector<uint32_t>{34, 0, 0}), s_records[0]);  // the clock waits a period first
    // The repeated message leaves as written, beside the clock, again and again.
    const std::vector<uint32_t> repeated = {34, 1, 2};
    EXPECT_GE(std::count(s_records.begin() + 1, s_records.end(), repeated), 2);
    std::erase(s_records, repeated);
    uint64_t total = 0;
    for (size_t i = 1; i < s_records.size(); ++i) {
        ASSERT_EQ(2u, s_records[i].size());
        EXPECT_EQ(30u, s_records[i][0]);
        EXPECT_GE(s_records[i][1], PERIOD) << i;
        total += s_records[i][1];
    }
    EXPECT_LE(total, passed);
}

// Roamers walk beside the program: it goes on at once (its next line leaves before the walk's
// first message) and counts as ended, while the route generator's messages keep coming to the
// walk's end as they would for walkers.
TEST(VhServerScriptTest, RoamersWalkBesideTheProgramAndAfterItsEnd) {
    RecordAgentMessages();
    Testing::AgentScript walk;
    const float rect[4] = {0, 0, 500, 500};
    walk.AddWalkers(1000, 3, rect, 300, 7, 0x20000001);
    const auto walked = walk.Due(0, 300);
    const Played played =
        PlayAgentsScript("protocol agents\nkeyed\nroamers 1000 3 0 0 500 500 300 7 0x20000001\n34 0 0\n",
                         [&](Testing::MsgPeerSession&) {
                             std::lock_guard<std::mutex> guard(s_lock);
                             return s_records.size() >= walked.size() + 1;
                         });
    EXPECT_TRUE(played.done);
    EXPECT_TRUE(played.received);
    EXPECT_FALSE(played.closed);
    EXPECT_EQ(1u, played.finished);
    MsgChannelUnregister(PROTOCOL, nullptr);

    std::lock_guard<std::mutex> guard(s_lock);
    ASSERT_EQ(walked.size() + 1, s_records.size());
    EXPECT_EQ((std::vector<uint32_t>{34, 0, 0}), s_records[0]) << "the program did not wait";
    EXPECT_EQ(walked, std::vector<std::vector<uint32_t>>(s_records.begin() + 1, s_records.end()));
}

// An answer's 'still' stops the session's roamers where they are and ends its repeated lines, as for
// a client the server sends to another map: after it the client hears nothing more of them, while
// the clock goes on.
TEST(VhServerScriptTest, StillStopsTheRoamersWhileTheClockGoesOn) {
    RecordAgentMessages();
    const auto heard = [](uint32_t id) {
        std::lock_guard<std::mutex> guard(s_lock);
        return std::count_if(s_records.begin(), s_records.end(),
                             [&](const std::vector<uint32_t>& r) { return r[0] == id; });
    };
    bool asked = false;
    const Played played = PlayAgentsScript(
        "protocol agents\nkeyed\nclock 30 20\nevery 20 33 5\nroamers 1000 3 0 0 500 500 60000 7\non "
        "12\nstill\n34 0 0\n",
        [&](Testing::MsgPeerSession&) {
            std::lock_guard<std::mutex> guard(s_lock);
            const auto marker = std::find_if(s_records.begin(), s_records.end(),
                                             [](const std::vector<uint32_t>& r) { return r[0] == 34; });
            return std::count_if(marker, s_records.end(),
                                 [](const std::vector<uint32_t>& r) { return r[0] == 30; }) >= 5;
        },
        [&](CMsgConn* client) {
            // Once the walk has shown itself, the client says something the answer stills it on.
            if (asked || heard(32) < 3)
                return;
            asked = true;
            const uintptr_t stalled[] = {12};
            MsgConnSend(client, stalled, 1);
        });
    EXPECT_TRUE(played.done);
    EXPECT_TRUE(played.received);
    MsgChannelUnregister(PROTOCOL, nullptr);

    std::lock_guard<std::mutex> guard(s_lock);
    const auto marker = std::find_if(s_records.begin(), s_records.end(),
                                     [](const std::vector<uint32_t>& r) { return r[0] == 34; });
    ASSERT_NE(s_records.end(), marker);
    for (auto r = marker + 1; r != s_records.end(); ++r)
        EXPECT_EQ(30u, (*r)[0]) << "a walker's message or a repeated line after the stop";
}

}  // namespace walkers

// The host dispatcher: handlers run after the script's answers, in the order registered, each for
// its protocol and message id (or every message); one answers on the account's other session.
namespace dispatcher {

constexpr uint32_t PROTOCOL_A = 0x48;
constexpr uint32_t PROTOCOL_B = 0x49;

struct Heard {
    uint32_t protocol;
    std::u16string text;
};
std::mutex s_lock;
std::vector<Heard> s_heard;

template <uint32_t PROTOCOL>
bool Record(const void* record, void*) {
    uint32_t id;
    std::memcpy(&id, record, 4);
    std::u16string text;
    if (id == 26)
        for (const char16_t* c = reinterpret_cast<const char16_t*>(static_cast<const uint8_t*>(record) + 4);
             *c; ++c)
            text += *c;
    std::lock_guard<std::mutex> guard(s_lock);
    s_heard.push_back({PROTOCOL, text});
    return true;
}

bool Capture(void* param, const void* data, uint32_t bytes) {
    static_cast<std::string*>(param)->append(static_cast<const char*>(data), bytes);
    return true;
}

// A client over a local session, its protocol chosen by the connect header {0, header}.
struct Client {
    Client(Testing::MsgPeer* peer, uint32_t protocol, uint8_t header) {
        uint32_t paramBytes;
        const uint8_t* params = MsgGetKeyExchangeParams(&paramBytes);
        const uint8_t seed[MSG_KEY_SEED_BYTES] = {header};
        conn = MsgConnCreateWithWriter(protocol, nullptr, paramBytes, params, MSG_KEY_SEED_BYTES, seed,
                                       &Capture, &out);
        session = peer->LocalSession();
        const uint8_t bytes[2] = {0, header};
        session->Input(bytes, 2);
    }
    ~Client() { MsgConnDestroy(conn, false, 0); }
    bool Carry() {
        MsgConnFlush(conn);
        if (!out.empty()) {
            session->Input(out.data(), uint32_t(out.size()));
            out.clear();
        }
        const std::string back = session->TakeOutput();
        return back.empty() || MsgConnReceive(conn, back.data(), uint32_t(back.size()), nullptr);
    }
    CMsgConn* conn = nullptr;
    Testing::MsgPeerSession* session = nullptr;
    std::string out;
};

TEST(VhServerHostTest, HandlersRunInOrderAfterTheScriptAndMayAnswerOnTheOtherSession) {
    const Testing::MsgSampleRecvRows recvA(&Record<PROTOCOL_A>), recvB(&Record<PROTOCOL_B>);
    MsgChannelRegister(PROTOCOL_A, nullptr, Testing::MSG_SAMPLE_CLIENT_SEND,
                       arrsize(Testing::MSG_SAMPLE_CLIENT_SEND), recvA.rows, arrsize(recvA.rows));
    MsgChannelRegister(PROTOCOL_B, nullptr, Testing::MSG_SAMPLE_CLIENT_SEND,
                       arrsize(Testing::MSG_SAMPLE_CLIENT_SEND), recvB.rows, arrsize(recvB.rows));
    s_heard.clear();
    {
        std::vector<std::u16string> sent;  // outlives the script
        Testing::MsgPeer peer;
        Testing::MsgPeerScript script;
        script.AddProtocol(&peer, "a",
                           {PROTOCOL_A, 1, 2, Testing::MSG_SAMPLE_CLIENT_SEND,
                            arrsize(Testing::MSG_SAMPLE_CLIENT_SEND), recvA.rows, arrsize(recvA.rows)});
        script.AddProtocol(&peer, "b",
                           {PROTOCOL_B, 2, 2, Testing::MSG_SAMPLE_CLIENT_SEND,
                            arrsize(Testing::MSG_SAMPLE_CLIENT_SEND), recvB.rows, arrsize(recvB.rows)});
        std::string error;
        ASSERT_TRUE(script.Load("protocol a\non 5\n26 \"script\"\n", &error)) << error;
        const auto say = [](const char16_t* text) {
            return [text](const VhServerReply& reply, const Testing::MsgPeerMessage&) {
                reply.Send({26, uintptr_t(text)});
            };
        };
        VhServerOnMessage(&script, PROTOCOL_A, 5, say(u"first"));
        VhServerOnMessage(&script, PROTOCOL_A, 1, say(u"not for 5"));
        VhServerOnMessage(&script, PROTOCOL_B, 5, say(u"not for a"));
        VhServerOnMessage(
            &script, PROTOCOL_A, VH_SERVER_ANY_MESSAGE,
            [](const VhServerReply& reply, const Testing::MsgPeerMessage& message) {
                reply.Send({26, uintptr_t(u"second")});
                EXPECT_TRUE(reply.SendOn(PROTOCOL_B, {26, uintptr_t(u"relayed")})) << message.id;
            });
        VhServerOnSent(&script, [&sent](Testing::MsgPeerSession&, const std::vector<uintptr_t>& values) {
            sent.push_back(reinterpret_cast<const char16_t*>(values[1]));
        });
        script.Attach(&peer);

        Client b(&peer, PROTOCOL_B, 2);
        Client a(&peer, PROTOCOL_A, 1);
        ASSERT_TRUE(Testing::WaitUntil(
            [&] { return a.Carry() && b.Carry() && a.session->Keyed() && b.session->Keyed(); }, 5000));
        const uintptr_t empty[] = {5};
        MsgConnSend(a.conn, empty, 1);
        ASSERT_TRUE(Testing::WaitUntil(
            [&] {
                a.Carry();
                b.Carry();
                std::lock_guard<std::mutex> guard(s_lock);
                return s_heard.size() >= 4;
            },
            5000));
        std::lock_guard<std::mutex> guard(s_lock);
        std::vector<std::u16string> onA, onB;
        for (const Heard& h : s_heard)
            (h.protocol == PROTOCOL_A ? onA : onB).push_back(h.text);
        EXPECT_EQ((std::vector<std::u16string>{u"script", u"first", u"second"}), onA);
        EXPECT_EQ((std::vector<std::u16string>{u"relayed"}), onB);
        EXPECT_EQ((std::vector<std::u16string>{u"script", u"first", u"second", u"relayed"}), sent);
    }
    MsgChannelUnregister(PROTOCOL_A, nullptr);
    MsgChannelUnregister(PROTOCOL_B, nullptr);
}

// Protocol a on the peer, for the script.
void AddProtocolA(Testing::MsgPeerScript* script, Testing::MsgPeer* peer,
                  const Testing::MsgSampleRecvRows& recvA) {
    script->AddProtocol(peer, "a",
                        {PROTOCOL_A, 1, 2, Testing::MSG_SAMPLE_CLIENT_SEND,
                         arrsize(Testing::MSG_SAMPLE_CLIENT_SEND), recvA.rows, arrsize(recvA.rows)});
}

// What a script of protocol a sends (the strings of its messages 26) when the client sends message
// 2 once per line, each carrying the line; empty when the script does not load or too few come.
std::vector<std::u16string> SentTexts(const std::string& text, const std::vector<const char16_t*>& lines,
                                      size_t expected) {
    const Testing::MsgSampleRecvRows recvA(&Record<PROTOCOL_A>);
    MsgChannelRegister(PROTOCOL_A, nullptr, Testing::MSG_SAMPLE_CLIENT_SEND,
                       arrsize(Testing::MSG_SAMPLE_CLIENT_SEND), recvA.rows, arrsize(recvA.rows));
    std::vector<std::u16string> sent;  // outlives the script
    {
        Testing::MsgPeer peer;
        Testing::MsgPeerScript script;
        AddProtocolA(&script, &peer, recvA);
        std::string error;
        EXPECT_TRUE(script.Load(text, &error)) << error;
        VhServerOnSent(&script, [&sent](Testing::MsgPeerSession&, const std::vector<uintptr_t>& values) {
            sent.push_back(reinterpret_cast<const char16_t*>(values[1]));
        });
        script.Attach(&peer);
        Client a(&peer, PROTOCOL_A, 1);
        EXPECT_TRUE(Testing::WaitUntil([&] { return a.Carry() && a.session->Keyed(); }, 5000));
        for (const char16_t* line : lines) {
            const uint64_t blob = 0;
            const uintptr_t values[] = {2, 0, 0, uintptr_t(&blob), uintptr_t(line)};
            MsgConnSend(a.conn, values, 5);
        }
        EXPECT_TRUE(Testing::WaitUntil([&] { return a.Carry() && sent.size() == expected; }, 5000));
    }
    MsgChannelUnregister(PROTOCOL_A, nullptr);
    return sent;
}

// The coded echo of a chat line is what the text encoder makes of text MSG_PEER_LITERAL_TEXT_ID
// with the line as its literal parameter, and it validates as the client checks server texts.
TEST(VhServerHostTest, CodedEchoIsTheTextEncodersLiteral) {
    const std::vector<const char16_t*> lines = {u"hello", u"[a] \\ b]", u""};
    const std::vector<std::u16string> sent = SentTexts("protocol a\non 2\n26 coded:$5\n", lines, 3);
    ASSERT_EQ(3u, sent.size());
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::u16string encoded(
            TextEncode(Testing::MSG_PEER_LITERAL_TEXT_ID, TEXT_PARAM_LITERAL1, lines[i], TEXT_PARAM_END));
        EXPECT_EQ(encoded, sent[i]);
        EXPECT_EQ(1u, TextValidateCoded(sent[i].c_str()));
    }
    TextReleaseBuffers();
}

// A text:ID token sends the text encoder's coded text of the text id alone (one word or more, as
// the id needs); a token that names no id does not load. A line said by a player is the encoder's
// text with the player as a name parameter and the words as a literal, cut to its field.
TEST(VhServerHostTest, TextTokensAndPlayerLinesAreTheTextEncoders) {
    const uint32_t ids[] = {1649, 0, 40000, 100297};
    std::string text = "protocol a\non 2\n";
    for (const uint32_t id : ids)
        text += "26 text:" + std::to_string(id) + "\n";
    const std::vector<std::u16string> sent = SentTexts(text, {u""}, arrsize(ids));
    ASSERT_EQ(arrsize(ids), sent.size());
    for (size_t i = 0; i < arrsize(ids); ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(std::u16string(TextEncodeId(ids[i])), sent[i]);
        EXPECT_EQ(1u, TextValidateCoded(sent[i].c_str()));
    }
    for (const char* bad : {"26 text:", "26 text:-1", "26 text:eleven", "26 text:4294967296"}) {
        const Testing::MsgSampleRecvRows recvA(&Record<PROTOCOL_A>);
        Testing::MsgPeer peer;
        Testing::MsgPeerScript script;
        AddProtocolA(&script, &peer, recvA);
        std::string error;
        EXPECT_FALSE(script.Load(std::string("protocol a\non 2\n") + bad + "\n", &error)) << bad;
        EXPECT_NE(std::string::npos, error.find("line 3")) << bad << ": " << error;
    }
    struct Line {
        const char16_t* said;
        uint32_t chars;
        const char16_t* shown;
    };
    const Line lines[] = {
        {u"Hello there", 122, u"Hello there"}, {u"a [b] \\ c", 122, u"a [b] \\ c"}, {u"abcdef", 8, u"ab"}};
    for (const Line& line : lines) {
        const std::u16string coded = Testing::MsgPeerCodedPlayerLine(1653, 9, line.said, line.chars);
        EXPECT_LE(coded.size() + 1, line.chars);
        EXPECT_EQ(std::u16string(TextEncode(1653, TEXT_PARAM_NAME1, 9u, TEXT_PARAM_LITERAL2, line.shown,
                                            TEXT_PARAM_END)),
                  coded);
        EXPECT_EQ(1u, TextValidateCoded(coded.c_str()));
    }
    TextReleaseBuffers();
}

// A coded text in a string field uses the field to its last character: a four-letter quest name
// fills a field of eight (the text id, the parameter's start and end, the zero) and stays whole;
// what does not fit is cut, an escaped bracket counting twice.
TEST(VhServerHostTest, ACodedTextFillsItsFieldToTheLastCharacter) {
    struct Case {
        const char16_t* text;
        uint32_t chars;
        const char16_t* shown;
    };
    const Case cases[] = {
        {u"Camp", 8, u"Camp"}, {u"Camps", 8, u"Camp"}, {u"Gate", 8, u"Gate"},
        {u"a[b", 7, u"a["},    {u"a[b", 6, u"a"},      {u"", 4, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) + " in " +
                     std::to_string(c.chars));
        const std::u16string coded = Testing::MsgPeerCodedLiteral(c.text, c.chars);
        EXPECT_LE(coded.size() + 1, c.chars) << "the coded text and its zero fit the field";
        EXPECT_EQ(std::u16string(TextEncode(Testing::MSG_PEER_LITERAL_TEXT_ID, TEXT_PARAM_LITERAL1, c.shown,
                                            TEXT_PARAM_END)),
                  coded);
        EXPECT_EQ(1u, TextValidateCoded(coded.c_str()));
    }
    TextReleaseBuffers();
}

}  // namespace dispatcher

namespace vhserverparty {

// What the game view does with the party's mission selection: the selection window opens on the
// lists, and its choice goes to the mission button.
uint32_t s_vhPartySelect;
uint32_t HostProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case UI_MSG_PARTY_TRAVEL_FORWARD:
            s_vhPartySelect =
                FrameCreate(hdr.frameId, 0, GM_SELECT_MISSION_DIALOG, SelectMissionProc, data, nullptr);
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            if (n->childCode == GM_SELECT_MISSION_DIALOG && n->notifyId == 7)
                FrameBroadcastMsg(UI_MSG_MISSION_SELECT, n->data, nullptr);
            return FrameDefProc(hdr, data, out);
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}

}  // namespace vhserverparty

// The session beside the interface's windows.
class VhServerPartyTest : public VhServerSessionTest {
protected:
    VhServerPartyTest() : VhServerSessionTest(EVT_CONTEXT_INTERACTIVE) {}
};

// The milestone "party and missions": in the mission outpost the player invites Ally, declines a
// second party's invitation and adds a henchman through the party window, readies through the party
// client (not the window's button), clicks the
// mission button, chooses the listed mission in the mission select and arrives in the mission map
// with the party rebuilt there.
TEST_F(VhServerPartyTest, PartyFormsThroughItsWindowReadiesByTheClientAndEntersTheMission) {
    using namespace vhserverparty;
    constexpr uint32_t ALLY = 11;
    constexpr AgentId HENCHMAN = 80;
    const uint32_t mission = ConstPlaceholders::MAP_MISSION.map;
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost(ConstPlaceholders::MAP_MISSION_OUTPOST.map));
    ASSERT_TRUE(Until([&] {
        TArray<uint32_t> invites;
        bool ready = false;
        m_env.Run([&] {
            PartyCliGetInvitesReceived(&invites);
            ready =
                PartyCliIsLeaderFlag() && invites.Count() == 1 && AgentIsValid(60) && AgentIsValid(HENCHMAN);
        });
        return ready;
    }));
    HFrame host = 0, window = 0, panel = 0;
    auto invite = [&](uint32_t type, uint32_t id) {
        m_env.Run([&] {
            const HFrame bar =
                FrameGetChild(FrameGetChild(window, PT_FRAME_CHILD_FORMATION), PT_FORMATION_CHILD_BAR);
            const HFrame control = FrameGetChild(bar, PT_BAR_CHILD_INVITE);
            ASSERT_TRUE(control && FrameIsShown(control));
            const uint32_t target[2] = {type, id};
            FrameSendMsg(control, PT_INVITE_MSG_TARGET, const_cast<uint32_t*>(target), nullptr);
            FrameSendMsg(FrameGetChild(control, PT_INVITE_CHILD_BUTTON), PT_BUTTON_MSG_CLICK, nullptr,
                         nullptr);
        });
    };
    m_env.Run([&] {
        RandomSeed(140, 1);
        const PtContentProcs content = {PtFormationProc, nullptr};
        PtFrameSetContentProcs(&content);
        host = FrameCreate(0, 0, 1, HostProc, nullptr, nullptr);
        FrameSetRect(host, {0, 0}, {1024, 768});
        FrameRegisterMsg(host, UI_MSG_PARTY_TRAVEL_FORWARD);
        window = FrameCreate(host, 0x20, 99, PtFrameProc, nullptr, nullptr);
        FrameSetRect(window, {0, 0}, {240, 400});
        panel = FrameCreate(host, 0, 100, PtMissionProc, nullptr, nullptr);
        FrameSetRect(panel, {300, 0}, {200, 60});
        const HFrame join =
            FrameGetChild(FrameGetChild(window, PT_FRAME_CHILD_FORMATION), PT_FORMATION_CHILD_JOIN);
        ASSERT_TRUE(join && FrameIsShown(join)) << "the second party's invitation";
    });

    SCOPED_TRACE("Ally is invited (160) and joins (459)");
    invite(2, ALLY);
    ASSERT_TRUE(Until([&] {
        uint32_t index = 0;
        bool joined = false;
        m_env.Run([&] { joined = PartyCliFindMember(0, ALLY, &index); });
        return joined;
    }));

    SCOPED_TRACE("the second party's invitation is declined (158) and taken back (455)");
    m_env.Run([&] {
        const HFrame join =
            FrameGetChild(FrameGetChild(window, PT_FRAME_CHILD_FORMATION), PT_FORMATION_CHILD_JOIN);
        const HFrame decline = FrameGetChild(join, PT_JOIN_CHILD_DECLINE);
        ASSERT_TRUE(FrameIsEnabled(decline));
        CtlBtnClick(decline);
    });
    ASSERT_TRUE(Until([&] {
        TArray<uint32_t> invites;
        bool hidden = false;
        m_env.Run([&] {
            PartyCliGetInvitesReceived(&invites);
            const HFrame join =
                FrameGetChild(FrameGetChild(window, PT_FRAME_CHILD_FORMATION), PT_FORMATION_CHILD_JOIN);
            hidden = invites.Count() == 0 && !FrameIsShown(join);
        });
        return hidden;
    }));

    SCOPED_TRACE("a henchman is added (159, 447) and the party readies (155, 446)");
    invite(1, HENCHMAN);
    ASSERT_TRUE(Until([&] {
        uint32_t count = 0;
        m_env.Run([&] { count = PartyCliGetHenchmanCount(0); });
        return count == 1;
    }));
    m_env.Run([] { PartyCliSetReady(1); });
    EXPECT_TRUE(Until([&] { return Logged("game: received 155"); }));

    SCOPED_TRACE("the mission button asks for the list (154, 471); the choice goes out (166)");
    m_env.Run([&] {
        const HFrame button = FrameGetChild(panel, PT_MISSION_CHILD_BUTTON);
        ASSERT_TRUE(button && FrameIsShown(button));
        EXPECT_EQ(1214u, PtMissionButtonLabel());
        CtlBtnClick(FrameGetChild(button, PT_MISSION_BUTTON_CHILD_FACE));
    });
    ASSERT_TRUE(Until([&] { return s_vhPartySelect && Logged("game: received 154"); }));
    m_env.Run([&] {
        ASSERT_TRUE(FrameIsValid(s_vhPartySelect));
        const HFrame page = GmSelectMissionList(s_vhPartySelect);
        const HFrame item = CtlFrameListGetItemFrameId(page, mission);
        ASSERT_TRUE(item) << "the listed mission";
        FrameNotify(item, 8, nullptr, nullptr);
        CtlBtnClick(FrameGetChild(s_vhPartySelect, GM_SELECT_MISSION_CHILD_CONFIRM));
        EXPECT_FALSE(FrameIsValid(s_vhPartySelect));
    });
    EXPECT_TRUE(Until([&] { return Logged("game: received 166"); }));

    SCOPED_TRACE("in the mission map with the roster");
    ASSERT_TRUE(Until([&] {
        bool arrived = false;
        m_env.Run([&] {
            arrived = MissionCliGetMapId() == mission && MissionCliGetMap() == MISSION_MAP_GAME &&
                      PartyCliGetMemberCount(0) == 2 && PartyCliGetHenchmanCount(0) == 1;
        });
        return arrived;
    }));
    m_env.Run([&] {
        FrameDestroy(host);
        s_vhPartySelect = 0;
        const HFrame roster = FrameCreate(0, 0x20, 99, PtFrameProc, nullptr, nullptr);
        ASSERT_TRUE(FrameGetChild(roster, PT_FRAME_CHILD_ROSTER_VIEW)) << "a mission map shows the roster";
        PtRosterCounts counts = {};
        EXPECT_TRUE(
            PtRosterGetCounts(CtlViewGetPage(FrameGetChild(roster, PT_FRAME_CHILD_ROSTER_VIEW)), &counts));
        EXPECT_EQ(2u, counts.count[MEMBER_TYPE_PLAYER]);
        EXPECT_EQ(1u, counts.count[MEMBER_TYPE_HENCHMAN]);
        FrameDestroy(roster);
        PtFrameSetContentProcs(nullptr);
        PartyCliReset();
    });
}

// The guild registrar's window: four services from one conversation; a registration with a typed
// name and tag comes back as a new guild led by Hero with that name and tag, its price spent; a
// guild service is done.
TEST_F(VhServerSessionTest, TheGuildRegistrarFoundsAGuildWithTheTypedNameAndTag) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    ASSERT_TRUE(Until([&] {
        bool ready = false;
        m_env.Run([&] { ready = GuildCliGetErrorQueried() != 0 && ItemCliGetGold() == 100; });
        return ready;
    }));
    m_env.Run([&] {
        m_sink->Clear();
        m_sink->Listen(UI_MSG_VENDOR_WINDOW, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* notice = static_cast<const CharVendorNotice*>(data);
            heard->words = {notice->type, notice->vendorAgent, notice->third, notice->words[0],
                            notice->words[1]};
        });
        m_sink->Listen(UI_MSG_VENDOR_KIND, 1);
        CharCliTalkToAgent(49);
    });
    ASSERT_TRUE(Until([&] { return HeardWords(UI_MSG_VENDOR_WINDOW).size() == 4; }));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{
                  {8, 49, 100, 0, 0}, {5, 49, 0, 0x1008, 0}, {9, 49, 500, 0, 0}, {6, 49, 0, 1, 0}}),
              HeardWords(UI_MSG_VENDOR_WINDOW));
    m_env.Run([] { CharCliSend54(100, u"Silver Lanterns", u"SL"); });
    ASSERT_TRUE(Until([&] {
        bool founded = false;
        m_env.Run([&] { founded = GuildCliGetOwnGuildId() == 7 && ItemCliGetGold() == 0; });
        return founded;
    }));
    m_env.Run([] {
        EXPECT_EQ(std::u16string(u"Silver Lanterns"), GuildCliGetGuildName(0));
        EXPECT_EQ(std::u16string(u"SL"), GuildCliGetGuildTag(0));
        EXPECT_EQ(5u, GuildCliGetPlayerRank());
        CharCliSend52(3, 50000, 0, nullptr);
    });
    ASSERT_TRUE(Until([&] { return HeardWords(UI_MSG_VENDOR_KIND).size() == 2; }));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{8}, {5}}), HeardWords(UI_MSG_VENDOR_KIND));
}

namespace vhserverskills {

// The entry's flags (selecting it), 99 when the skill is not listed.
uint32_t VhSkillFlags(HFrame list, uint32_t skill) {
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
    SkillListEntryRecord record = {0, 0};
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_GET_SELECTION, nullptr, &record);
    return record.skillId == skill ? record.flags : 99;
}

}  // namespace vhserverskills

class VhServerSkillTest : public VhServerSessionTest {
protected:
    VhServerSkillTest() : VhServerSessionTest(EVT_CONTEXT_INTERACTIVE) {}
    // Talks to the vendor and waits for its page; the host hears the vendor notices.
    HFrame Open(AgentId vendor, FrameProc pageProc) {
        m_env.Run([&] {
            if (m_host)
                FrameDestroy(m_host);
            m_host = VnTesting::MakeHost(0, 1);
            CharCliTalkToAgent(vendor);
        });
        HFrame page = 0;
        EXPECT_TRUE(Until([&] {
            m_env.Run([&] {
                page = FrameIsValid(VnTesting::s_window) ? VnFrameGetPage(VnTesting::s_window, 0) : 0;
                page = page && FrameHasClass(page, pageProc) ? page : 0;
            });
            return page != 0;
        })) << "the page of vendor "
            << vendor;
        return page;
    }
    uint32_t Flags(HFrame list, uint32_t skill) {
        uint32_t flags = 99;
        m_env.Run([&] { flags = vhserverskills::VhSkillFlags(list, skill); });
        return flags;
    }
    bool Enabled(HFrame page, uint32_t code) {
        bool enabled = false;
        m_env.Run([&] { enabled = FrameIsEnabled(FrameGetChild(page, code)); });
        return enabled;
    }
    void Click(HFrame page, uint32_t code) {
        m_env.Run([&] { CtlBtnClick(FrameGetChild(page, code)); });
    }

    HFrame m_host = 0;
};

// The default session's skill trainer (agent 90) teaches skill 9 through its dialogue, and its skill
// unlock vendor (agent 91) lists Hero's warrior skills as it opens, then the ranger's, and unlocks
// skill 55 for reward points.
TEST_F(VhServerSkillTest, SkillTrainerAndUnlockOnLoopbackServer) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    ASSERT_TRUE(Until([&] {
        bool ready = false;
        m_env.Run([&] {
            ready = CharCliAgentGetControlled() == 10 && ItemCliGetGold() == 100 && AgentIsValid(90) &&
                    AgentIsValid(91) && CharCliStatGet(13) == 2 && CharCliStatGet(11) == 5000 &&
                    CharCliKnownSkillGetCopies(3) != 0;
        });
        return ready;
    })) <<
        [&] {
            std::string state;
            m_env.Run([&] {
                state = std::to_string(CharCliAgentGetControlled()) + " " + std::to_string(ItemCliGetGold()) +
                        " " + std::to_string(AgentIsValid(90)) + std::to_string(AgentIsValid(91)) + " " +
                        std::to_string(CharCliStatGet(13)) + " " + std::to_string(CharCliStatGet(11)) + " " +
                        std::to_string(CharCliKnownSkillGetCopies(3));
            });
            return state;
        }();
    // The skill list follows the account's preferences.
    PrefTesting::PrefScope prefs;
    m_env.Run([&] {
        prefs.Start();
        VnSkillPagesRegister();
    });

    SCOPED_TRACE(
        "the trainer (196, 203) teaches 9 (59 {0xA000009}) and its skill message (220) turns it known");
    const HFrame trainer = Open(90, VnLearnSkillPageProc);
    ASSERT_TRUE(trainer);
    HFrame list = 0;
    m_env.Run([&] { list = FrameGetChild(trainer, VN_LEARN_CHILD_LIST); });
    EXPECT_EQ(VN_LEARN_FLAG_HELD, Flags(list, 3));
    EXPECT_EQ(VN_LEARN_FLAG_PAIR, Flags(list, 11));
    EXPECT_EQ(0u, Flags(list, 9));
    ASSERT_TRUE(Enabled(trainer, VN_LEARN_CHILD_ACCEPT));
    Click(trainer, VN_LEARN_CHILD_ACCEPT);
    EXPECT_FALSE(Enabled(trainer, VN_LEARN_CHILD_ACCEPT));
    EXPECT_TRUE(Until([&] {
        uint32_t copies = 0;
        m_env.Run([&] { copies = CharCliKnownSkillGetCopies(9); });
        return copies != 0 && Logged("game: received 59") && Logged("game: sent 220");
    }));
    EXPECT_EQ(VN_LEARN_FLAG_HELD, Flags(list, 9));

    SCOPED_TRACE("the unlock vendor answers the ranger (59 {0x10020000}) with 225 and the unlock with 204");
    const HFrame unlock = Open(91, VnUnlockSkillPageProc);
    ASSERT_TRUE(unlock);
    m_env.Run([&] {
        list = FrameGetChild(unlock, VN_UNLOCK_CHILD_LIST);
        // Hero is a warrior: the first profession button is checked.
        EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(unlock, VN_UNLOCK_CHILD_PROFESSION_FIRST)));
    });
    // Opened, the page lists Hero's own profession's skills: every warrior skill the account has
    // unlocked (skills 1 to 31) shows unlocked.
    std::vector<uint32_t> warrior;
    for (uint32_t skill = 1; skill <= 31; ++skill)
        if (ConstSkillGet(skill)->profession == 1)
            warrior.push_back(skill);
    ASSERT_FALSE(warrior.empty());
    ASSERT_TRUE(Until([&] {
        return std::all_of(warrior.begin(), warrior.end(),
                           [&](uint32_t skill) { return Flags(list, skill) == VN_UNLOCK_STATE_UNLOCKED; });
    })) << "the knight's list fills as the window opens";
    Click(unlock, VN_UNLOCK_CHILD_PROFESSION_FIRST + 1);
    ASSERT_TRUE(Until([&] {
        uint32_t listed = 0;
        m_env.Run([&] {
            for (const uint32_t skill : {22u, 30u, 42u, 55u}) {
                uint32_t count = 0;
                FrameSendMsg(list, GM_CTL_SK_LIST_MSG_COPY_COUNT, reinterpret_cast<void*>(uintptr_t(skill)),
                             &count);
                listed += count;
            }
        });
        return listed == 4;
    }));
    EXPECT_EQ(VN_UNLOCK_STATE_UNLOCKED, Flags(list, 22));
    EXPECT_EQ(VN_UNLOCK_STATE_LOCKED, Flags(list, 55));
    ASSERT_TRUE(Enabled(unlock, VN_UNLOCK_CHILD_UNLOCK));
    Click(unlock, VN_UNLOCK_CHILD_UNLOCK);
    EXPECT_TRUE(Until([&] {
        bool unlocked = false;
        m_env.Run([&] { unlocked = AccountCliSkillUnlockGetBits().Test(55); });
        return unlocked && Logged("game: sent 204");
    }));
    EXPECT_TRUE(Until([&] { return Flags(list, 55) == VN_UNLOCK_STATE_UNLOCKED; }));
    m_env.Run([&] {
        FrameDestroy(m_host);
        m_host = 0;
        VnSkillPagesUnregister();
        prefs.Stop();
    });
}

// The outpost's two map markers arrive with their places, flags, pictures and names.
TEST_F(VhServerSessionTest, TheOutpostsMapMarkersArrive) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    bool ready = false;
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] {
            CharMarkerInfo marker{};
            ready = CharCliMarkerGet(1, &marker) && CharCliMarkerGet(2, &marker);
        });
        return ready;
    }));
    m_env.Run([] {
        CharMarkerInfo gate{}, well{};
        ASSERT_TRUE(CharCliMarkerGet(1, &gate) && CharCliMarkerGet(2, &well));
        EXPECT_FLOAT_EQ(750.0f, gate.x);
        EXPECT_FLOAT_EQ(640.0f, gate.y);
        EXPECT_EQ(1u, gate.value2) << "always shown";
        EXPECT_EQ(265536u, gate.value3);
        EXPECT_EQ(std::u16string(u"Gate"), std::u16string(gate.name));
        EXPECT_EQ(0u, well.value2);
        EXPECT_EQ(std::u16string(u"Well"), std::u16string(well.name));
    });
}

// The outpost's world's explored area arrives as one image of a block per 32 x 32 world-map pixels
// over the world's chunk grid: the nine chunks round the outpost's picture (whose pictures the
// server holds) are explored, and nothing else is.
TEST_F(VhServerSessionTest, TheOutpostsExploredAreaArrives) {
    const VhServerExploredMap sent = VhServerOutpostExplored();
    ASSERT_LE(sent.bytes.size(), 256u) << "one message 138";
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost());
    const ConstMission* outpost = ConstMissionGetClientData(VhServerOutpostMap());
    const ConstWorld* world = ConstWorldGetData(outpost->group);
    CharMapDims dims{};
    ASSERT_TRUE(Until([&] {
        m_env.Run([&] { dims = CharCliGetMapDims(); });
        return dims.x != 0;
    }));
    EXPECT_EQ(world->chunkCX * 16, dims.x);
    EXPECT_EQ(world->chunkCY * 16, dims.y);
    // The chunk under the outpost's picture centre and one more on every side, inside the grid.
    const int64_t cx = (outpost->rect2[0] + outpost->rect2[2]) / 2 / 512;
    const int64_t cy = (outpost->rect2[1] + outpost->rect2[3]) / 2 / 512;
    const int64_t x0 = std::max<int64_t>(cx - 1, 0) * 16, x1 = std::min<int64_t>(cx + 2, world->chunkCX) * 16;
    const int64_t y0 = std::max<int64_t>(cy - 1, 0) * 16, y1 = std::min<int64_t>(cy + 2, world->chunkCY) * 16;
    m_env.Run([&] {
        const TArray<uint32_t>& bits = CharCliGetMapBits();
        ASSERT_EQ(uint64_t(dims.x) * dims.y / 32, bits.Count());
        uint64_t wrong = 0, explored = 0;
        for (int64_t y = 0; y < dims.y; ++y)
            for (int64_t x = 0; x < dims.x; ++x) {
                const uint64_t bit = uint64_t(y) * dims.x + uint64_t(x);
                const bool set = (bits[uint32_t(bit / 32)] >> (bit % 32)) & 1;
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                wrong += set != inside;
                explored += set;
            }
        EXPECT_EQ(0u, wrong);
        EXPECT_EQ(uint64_t((x1 - x0) * (y1 - y0)), explored);
        // The outpost's own picture lies in the explored area.
        const int64_t bx = (outpost->rect2[0] + outpost->rect2[2]) / 2 / 32;
        const int64_t by = (outpost->rect2[1] + outpost->rect2[3]) / 2 / 32;
        EXPECT_TRUE(bx >= x0 && bx < x1 && by >= y0 && by < y1);
    });
}

// Bands before the explored rectangle are empty, bands after it are left out, and rows of a band
// outside it stay clear: the client's decoder reads back exactly the rectangle, at the grid's edges
// too (a run of 255 or more, an explored block at a band's first bit).
TEST_F(VhServerSessionTest, TheExploredImageDecodesToExactlyItsRectangle) {
    struct Case {
        uint32_t dimsX, dimsY;
        uint32_t rect[4];
    };
    const Case cases[] = {
        {64, 32, {0, 0, 1, 1}},      {64, 32, {63, 31, 64, 32}}, {256, 512, {144, 0, 192, 48}},
        {512, 64, {0, 17, 512, 18}}, {32, 16, {5, 3, 5, 9}},     {96, 48, {10, 20, 200, 200}},
    };
    for (const Case& c : cases) {
        const VhServerExploredMap image = VhServerExploredImage(c.dimsX, c.dimsY, c.rect);
        m_env.Run([&] {
            ASSERT_TRUE(CharCliRecvMapBegin({c.dimsX, c.dimsY}, uint32_t(image.bytes.size())));
            std::vector<uint32_t> words((image.bytes.size() + 3) / 4);
            if (!words.empty()) {
                std::memcpy(words.data(), image.bytes.data(), image.bytes.size());
                ASSERT_TRUE(CharCliRecvMapChunk(uint32_t(words.size()), words.data()));
            }
            ASSERT_EQ(c.dimsX, CharCliGetMapDims().x);
            const TArray<uint32_t>& bits = CharCliGetMapBits();
            uint32_t wrong = 0;
            for (uint32_t y = 0; y < c.dimsY; ++y)
                for (uint32_t x = 0; x < c.dimsX; ++x) {
                    const uint64_t bit = uint64_t(y) * c.dimsX + x;
                    const bool set = (bits[uint32_t(bit / 32)] >> (bit % 32)) & 1;
                    wrong += set != (x >= c.rect[0] && x < c.rect[2] && y >= c.rect[1] && y < c.rect[3]);
                }
            EXPECT_EQ(0u, wrong) << c.dimsX << " x " << c.dimsY << " rect " << c.rect[0] << "," << c.rect[1];
        });
    }
}

// The compass beside the session.
class VhServerCompassTest : public VhServerSessionWithPrefsTest {
protected:
    // Waits poll this long: the machine may be loaded.
    static constexpr uint32_t WAIT_MS = 120000;
    VhServerCompassTest() : VhServerSessionWithPrefsTest(EVT_CONTEXT_INTERACTIVE) {}
    // A compass frame of its full size, laid out and built once.
    static HFrame CreateCompass() {
        const HFrame compass = FrameCreate(0, 0, 14, CompassFrameProc, nullptr, nullptr);
        FrameSetRect(compass, {0, 0}, {256, 281.6f});
        FrameLayoutRun();
        FrameContentTick(0.016f);
        return compass;
    }
};

// On the mission map with pool hero 1 in the party: the hero's flag chosen by its key and put on
// a world point goes out as 26, the server's confirmation (102) shows the flag's icon on the
// compass, and clearing every flag sends the one removal for that placed flag (no 27: the party
// flag was never placed), whose confirmation takes the icon away.
TEST_F(VhServerCompassTest, AHeroFlagPlacedOnTheCompassIsConfirmedAndClearedOverLoopback) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost(ConstPlaceholders::MAP_MISSION_OUTPOST.map));
    // Heroes join in outposts: hero 1 joins here, and the party enters the outpost's mission.
    ASSERT_TRUE(Until(
        [&] {
            bool ready = false;
            m_env.Run([&] { ready = PartyCliIsLeaderFlag() && CharCliHeroFind(1) && CharCliHeroFind(2); });
            return ready;
        },
        WAIT_MS));
    m_env.Run([] { CharCliHeroAdd(1); });
    ASSERT_TRUE(Until(
        [&] {
            bool joined = false;
            m_env.Run([&] { joined = CharCliHeroGet(70) != nullptr; });
            return joined;
        },
        WAIT_MS));
    m_env.Run([] { PartyCliRequestMap(PARTY_MAP_NONE, 0, 0); });
    ASSERT_TRUE(UntilOnGameMap(WAIT_MS));
    m_env.Run([&] { ASSERT_NE(nullptr, CharCliHeroGet(70)) << "hero 1 came along"; });

    HFrame compass = 0;
    CompassCanvas* canvas = nullptr;
    m_env.Run([&] {
        compass = CreateCompass();
        canvas = CompassGetCanvas(compass);
        ASSERT_NE(nullptr, canvas);
        FrameSendMsg(compass, COMPASS_MSG_COMMAND_KEY, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
        // The key's timer runs out: the flag is chosen.
        FrameTimersRun(0.25f);
        ASSERT_EQ(1u, CompassGetSelected(compass));
        Vec2 world = {1500, -700};
        FrameSendMsg(compass, COMPASS_MSG_PLACE_AT_WORLD, &world, nullptr);
    });
    ASSERT_TRUE(canvas);
    auto icon = [&] {
        int32_t image = -2;
        m_env.Run([&] { image = CompassCanvasFlagIconImage(canvas, 1); });
        return image;
    };
    ASSERT_TRUE(Until([&] { return icon() == 1; }, WAIT_MS)) << "hero 1's own image";
    m_env.Run([&] {
        const CharActiveHero* hero = CharCliHeroGet(70);
        ASSERT_TRUE(hero);
        EXPECT_EQ(1500.0f, hero->point.x);
        EXPECT_EQ(-700.0f, hero->point.y);
        FrameSendMsg(compass, COMPASS_MSG_CLEAR_ALL, nullptr, nullptr);
    });
    ASSERT_TRUE(Until([&] { return icon() == -1; }, WAIT_MS));
    EXPECT_EQ(2u, LoggedCount("game: received 26"));
    EXPECT_EQ(2u, LoggedCount("game: sent 102"));
    EXPECT_EQ(0u, LoggedCount("game: received 27"));
    m_env.Run([&] { FrameDestroy(compass); });
}

// On the mission map a line drawn on the compass with the mouse leaves as the drawer's line (43)
// once the compass's quarter second has passed, and the server hands it back under the drawer's
// own key in the party (145): the compass knows its own line and shows no second one.
TEST_F(VhServerCompassTest, ALineDrawnOnTheCompassGoesOutAndItsEchoShowsNoSecondLine) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost(ConstPlaceholders::MAP_MISSION_OUTPOST.map));
    m_env.Run([&] {
        MissionCliRequestTravel(1, ConstPlaceholders::MAP_MISSION.map, MISSION_TERRITORY_CURRENT, 0, -1);
    });
    ASSERT_TRUE(UntilOnGameMap(WAIT_MS));
    HFrame compass = 0;
    CompassCanvas* canvas = nullptr;
    // A point of the disc in frame units from disc units (the disc is 256 across, 25.6 up).
    const auto disc = [](float nx, float ny) { return Vec2{(nx + 0.5f) * 256, 25.6f + (ny + 0.5f) * 256}; };
    const auto mouse = [&](uint32_t msg, const Vec2& p) {
        FrameMouseMsg m = {};
        m.x = p.x;
        m.y = p.y;
        FrameSendInternal(Frame::FromId(compass), msg, &m, nullptr);
    };
    m_env.Run([&] {
        compass = CreateCompass();
        canvas = CompassGetCanvas(compass);
        ASSERT_NE(nullptr, canvas);
        mouse(FRAME_MSG_MOUSE_DOWN, disc(0, 0));
        mouse(FRAME_MSG_MOUSE_MOVE, disc(0.1f, 0.05f));
        mouse(FRAME_MSG_MOUSE_UP, disc(0.2f, 0.1f));
    });
    ASSERT_TRUE(canvas);
    m_env.Run([&] {
        m_sink->Clear();
        m_sink->Listen(UI_MSG_COMPASS_DRAWING, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* notice = static_cast<const CharDrawNotice*>(data);
            heard->words = {notice->a, notice->b, notice->count};
        });
    });
    CompassCanvasState drawn = {};
    m_env.Run([&] { drawn = CompassCanvasGetState(canvas); });
    EXPECT_EQ(1u, drawn.strokes + drawn.pings) << "the own line (or a ping) shows at once";
    // The compass sends what waits on its frame preparations, a quarter second apart on the
    // program's clock.
    ASSERT_TRUE(Until(
        [&] {
            m_env.Advance(50);
            m_env.Run([&] {
                float seconds = 0.05f;
                FrameSendInternal(Frame::FromId(compass), FRAME_MSG_PREPARE, &seconds, nullptr);
            });
            return Logged("game: sent 145");
        },
        WAIT_MS));
    EXPECT_EQ(1u, LoggedCount("game: received 43"));
    // The echo's broadcast reaches the compass as it reaches the listener.
    ASSERT_TRUE(Until([&] { return !HeardWords(UI_MSG_COMPASS_DRAWING).empty(); }, WAIT_MS));
    EXPECT_EQ(VH_SERVER_DRAWING_SENDER, HeardWords(UI_MSG_COMPASS_DRAWING)[0][0]) << "the drawer's own key";
    m_env.Run([&] {
        const CompassCanvasState now = CompassCanvasGetState(canvas);
        EXPECT_EQ(drawn.strokes, now.strokes) << "no second line";
        EXPECT_EQ(drawn.pings, now.pings);
        TArray<Vec4> knots;
        for (uint32_t stroke = 0; stroke < 8; ++stroke)
            EXPECT_FALSE(CompassCanvasGetStroke(canvas, VH_SERVER_DRAWING_SENDER, stroke, &knots)) << stroke;
        FrameDestroy(compass);
    });
}

// A cut scene beside the session: it sets the loaded map aside while it plays, and the built-in
// flat map stands in for the game map's.
class VhServerCutSceneTest : public VhServerSessionTest {
protected:
    VhServerCutSceneTest() : VhServerSessionTest(EVT_CONTEXT_INTERACTIVE) {}
    void TearDown() override {
        m_env.Run([] {
            CinematicCliReset();
            MapClose();
        });
        VhServerSessionTest::TearDown();
    }
};

// Items are used only in a game map while no cut scene plays: not in the mission outpost; in the
// mission map, until the chronicler's cut scene starts and again once a skip vote has ended it.
TEST_F(VhServerCutSceneTest, ItemsAreUsableInAGameMapOnlyWhileNoCutScenePlays) {
    ASSERT_NO_FATAL_FAILURE(PlayInOutpost(ConstPlaceholders::MAP_MISSION_OUTPOST.map));
    const auto usable = [&] {
        bool now = false;
        m_env.Run([&] { now = GmItemCanUseNow(); });
        return now;
    };
    const auto playing = [&] {
        bool scene = false;
        m_env.Run([&] { scene = CinematicCliIsPlaying(); });
        return scene;
    };
    EXPECT_FALSE(usable()) << "an outpost";
    const uint32_t mission = ConstPlaceholders::MAP_MISSION.map;
    // Leaving the outpost forgets its inventory (the program's leave step, wired for the session):
    // the mission map brings Hero's again.
    m_env.Run([&] { MissionCliRequestTravel(1, mission, MISSION_TERRITORY_CURRENT, 0, -1); });
    Wait(GC_EVT_GAME_CONNECT);
    ASSERT_TRUE(Until([&] {
        bool arrived = false;
        m_env.Run([&] { arrived = AgentIsValid(34) && MissionCliGetMap() == MISSION_MAP_GAME; });
        return arrived;
    }));
    EXPECT_TRUE(usable()) << "the mission map";
    m_env.Run([] { MapLoad(u"(null)", 0, nullptr, nullptr); });

    m_env.Run([] { CharCliTalkToAgent(34); });
    ASSERT_TRUE(Until(playing));
    EXPECT_FALSE(usable()) << "the chronicler's cut scene plays";
    m_env.Run([] { CinematicCliRequestSkip(); });
    ASSERT_TRUE(Until([&] { return Logged("game: sent 254"); }));
    // The stopped scene ends on the game view's next frame.
    ASSERT_TRUE(Until([&] {
        m_env.Run([] {
            float position[3], lookAt[3], fov;
            uint32_t flags = 0;
            CinematicCliUpdate(0.016f, position, lookAt, &fov, &flags);
        });
        return !playing();
    }));
    EXPECT_TRUE(Logged("game: received 99"));
    EXPECT_TRUE(usable()) << "the scene has ended";
}

// The creation screens beside the session: the creation context reads the preferences.
class VhServerCreationTest : public VhServerSessionTest {
protected:
    void SetUp() override {
        VhServerSessionTest::SetUp();
        m_env.Run([&] { m_prefs.Start(); });
    }
    void TearDown() override {
        m_env.Run([&] {
            m_context.reset();
            m_prefs.Stop();
        });
        VhServerSessionTest::TearDown();
    }
    // Runs a step of the context's on its thread, and its quiet-time tick after it.
    template <class F>
    void Step(F step) {
        m_env.Run([&] {
            step(*m_context);
            m_context->Tick();
        });
    }
    bool Pending() {
        bool pending = true;
        m_env.Run([&] { pending = m_context->IsNetRequestPending(); });
        return pending;
    }
    bool ColourBusy(uint32_t slot) {
        bool busy = true;
        m_env.Run([&] { busy = m_context->IsColourBusy(slot); });
        return busy;
    }

    PrefTesting::PrefScope m_prefs;
    std::unique_ptr<CrContext> m_context;
};

// The creation context's preview traffic over 127.0.0.1 against the creation session of the local
// server: a chapter sends the profession (96) and the dyes of the seven dyed slots (132), and the
// server's answers, relayed as the creation frame relays them, end the request; a dye within 500
// ms of the last waits for the quiet on the context's clock and then goes alone; a profession
// within 50 ms of the last waits likewise; the server's profession becomes the context's.
TEST_F(VhServerCreationTest, ThePreviewRequestsReachTheServerAndItsAnswersEndEachOne) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    m_env.Run([&] {
        m_sink->Listen(UI_MSG_MAP_READY);
        MissionCliRequestEnter(false);
    });
    Wait(GC_EVT_GAME_SERVER);
    Wait(GC_EVT_GAME_CONNECT);
    ASSERT_TRUE(Until([&] { return !HeardWords(UI_MSG_MAP_READY).empty(); }));
    uint32_t dye = 0;
    m_env.Run([&] {
        m_context = std::make_unique<CrContext>(0);
        dye = m_context->GetColour(0);
        const auto word = [](const void* data, uint32_t index) {
            uint32_t value = 0;
            std::memcpy(&value, static_cast<const uint8_t*>(data) + 4 * index, 4);
            return value;
        };
        m_sink->Listen(UI_MSG_PROFESSIONS_SET, [this, word](const void* data, Testing::FrameMsgHeard*) {
            if (m_context && word(data, 0) == CharCliPlayerGetAgent(MissionCliGetPlayerId()))
                m_context->SetProfessionFromServer(word(data, 1));
        });
        m_sink->Listen(UI_MSG_ITEM_ADDED, [this, word](const void* data, Testing::FrameMsgHeard*) {
            if (m_context)
                m_context->ItemPlaced(word(data, 0));
        });
    });
    Step([](CrContext& c) { c.SetChapter(1); });
    ASSERT_TRUE(Until([&] { return LoggedCount("game: received 132") == 7 && !Pending(); }));
    EXPECT_EQ(1u, LoggedCount("game: received 96"));
    m_env.Run([&] { EXPECT_EQ(1u, m_context->GetProfession()); });

    // The first dye goes at once; the next, inside the quiet, waits for all of it.
    Step([&](CrContext& c) { c.SetColour(0, dye + 1); });
    ASSERT_TRUE(Until([&] { return LoggedCount("game: received 132") == 8 && !Pending(); }));
    Step([&](CrContext& c) { c.SetColour(1, dye + 2); });
    m_env.Advance(CR_COLOUR_QUIET_MS - 1);
    Step([](CrContext&) {});
    m_env.Run([&] { EXPECT_TRUE(m_context->IsColourBusy(1)); });
    EXPECT_FALSE(Pending()) << "still quiet: nothing sent";
    m_env.Advance(1);
    Step([](CrContext&) {});
    // The request ends with the server's answer, and the slot stays busy until its item arrives.
    ASSERT_TRUE(
        Until([&] { return LoggedCount("game: received 132") == 9 && !Pending() && !ColourBusy(1); }));

    // A profession right after another waits its 50 ms; the answer makes it the context's.
    Step([](CrContext& c) { c.RequestProfession(2); });
    ASSERT_TRUE(Until([&] { return LoggedCount("game: received 96") == 2 && !Pending(); }));
    Step([](CrContext& c) { c.RequestProfession(3); });
    m_env.Run([&] { EXPECT_EQ(3u, m_context->GetPendingProfession()); });
    EXPECT_FALSE(Pending());
    m_env.Advance(CR_PROFESSION_QUIET_MS);
    Step([](CrContext&) {});
    ASSERT_TRUE(Until([&] { return LoggedCount("game: received 96") == 3 && !Pending(); }));
    m_env.Run([&] {
        EXPECT_EQ(3u, m_context->GetProfession());
        EXPECT_EQ(CR_PROFESSION_NONE, m_context->GetPendingProfession());
    });
    EXPECT_EQ(3u * 7 + 2, LoggedCount("game: received 132")) << "each profession sends the seven dyes";
}

}  // namespace vhserversessiontest

}  // namespace VhServerSessionTestLocal
