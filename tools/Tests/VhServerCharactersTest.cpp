// The account's characters as the local server keeps them: the file's text read back as written,
// a damaged file refused at the line at fault; and the server as a process of its own, whose
// characters made, renamed and deleted through the client's login and creation, and whose
// inventories moved in a game, are there again after the server is started anew on the same
// folder, and whose damaged files are set aside.
#include "Base/Rtl/Str.h"
#include "Engine/Agent/Agent.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/CharData.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/Process.h"
#include "Testing/Testing.h"
#include "tools/Tests/VhServerClientLinks.h"
#include "tools/VhServerCharacters.h"
#include "tools/VhServerData.h"
#include "tools/VhServerInventory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace VhServerCharactersTestLocal {

namespace {

std::string Hex16(uint8_t last) {
    char text[40];
    snprintf(text, sizeof(text), "C0FFEE000000000000000000000000%02X", last);
    return text;
}

// A summary the character list shows: a level 20 warrior in the outpost.
std::string SummaryHex() {
    std::string hex;
    for (uint8_t b : VhServerCharacterSummary(false)) {
        char two[3];
        snprintf(two, sizeof(two), "%02X", b);
        hex += two;
    }
    return hex;
}

std::string Line(const std::string& id, const std::string& status, const std::string& summary,
                 const std::string& name) {
    return "character\t" + id + "\t" + status + "\t" + summary + "\t" + name + "\n";
}

// The default characters and one made with a name outside ASCII come back as they were written.
TEST(VhServerCharactersFile, WhatIsWrittenReadsBackTheSame) {
    std::vector<VhServerKeptCharacter> characters = VhServerDefaultCharacters();
    ASSERT_EQ(3u, characters.size());
    VhServerKeptCharacter made = characters[0];
    made.name = u"Mor\u00e9wen Vale";
    made.id[15] = 9;
    characters.push_back(made);
    const std::string text = VhServerCharactersText(characters);
    EXPECT_EQ(0u, text.rfind("VhServer characters 1\n", 0)) << text;
    std::vector<VhServerKeptCharacter> read;
    std::string error;
    ASSERT_TRUE(VhServerCharactersParse(text, &read, &error)) << error;
    ASSERT_EQ(characters.size(), read.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(characters[i].id, read[i].id);
        EXPECT_EQ(characters[i].name, read[i].name);
        EXPECT_EQ(characters[i].playStatus, read[i].playStatus);
        EXPECT_EQ(characters[i].summary, read[i].summary);
    }
    EXPECT_EQ(VH_SERVER_CHARACTER_RENAME_FIRST, read[2].playStatus);
    // Lines ended the way another system's editor ends them read the same.
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(VhServerCharactersParse(crlf, &read, &error)) << error;
}

// Every way a file can be damaged is refused with the line at fault, and nothing of it is taken.
TEST(VhServerCharactersFile, ADamagedFileIsRefusedAtItsLine) {
    const std::string head = "VhServer characters 1\n";
    const std::string hero = Line(Hex16(1), "0", SummaryHex(), "Hero");
    std::string tooMany = head;
    for (uint32_t i = 0; i <= VH_SERVER_CHARACTERS_MAX; ++i)
        tooMany += Line(Hex16(uint8_t(i + 1)), "0", SummaryHex(),
                        "Hero " + std::string(1, char('A' + i % 26)) + std::string(1, char('a' + i / 26)));
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    } cases[] = {
        {"empty", "", "line 0: empty"},
        {"another file", "hello\n", "line 1: not a characters file"},
        {"cut short", head + hero, "line 2: cut short before its end line"},
        {"an end that counts wrong", head + hero + "end 2\n",
         "line 3: the end counts 2 characters, the file has 1"},
        {"a line after the end", head + hero + "end 1\n" + hero, "line 4: a line after the end"},
        {"a stray line", head + "hero\n" + "end 0\n", "line 2: neither a character nor the end"},
        {"a short id", head + Line("C0FFEE", "0", SummaryHex(), "Hero") + "end 1\n", "line 2: the id is not"},
        {"an id that is no hex", head + Line(std::string(32, 'Z'), "0", SummaryHex(), "Hero") + "end 1\n",
         "line 2: the id is not"},
        {"a status that is no number", head + Line(Hex16(1), "-1", SummaryHex(), "Hero") + "end 1\n",
         "line 2: the play status"},
        {"a summary cut in half", head + Line(Hex16(1), "0", SummaryHex().substr(0, 20), "Hero") + "end 1\n",
         "line 2: the summary"},
        {"a summary of a later version",
         head + Line(Hex16(1), "0", "09" + SummaryHex().substr(2), "Hero") + "end 1\n",
         "line 2: the summary"},
        {"an empty name", head + Line(Hex16(1), "0", SummaryHex(), "") + "end 1\n", "line 2: the name"},
        {"a name too long", head + Line(Hex16(1), "0", SummaryHex(), std::string(20, 'A')) + "end 1\n",
         "line 2: the name"},
        {"a name that is no UTF-8", head + Line(Hex16(1), "0", SummaryHex(), "H\xC3") + "end 1\n",
         "line 2: the name"},
        {"a name with a control character", head + Line(Hex16(1), "0", SummaryHex(), "He\x01ro") + "end 1\n",
         "line 2: the name"},
        {"a name twice", head + hero + Line(Hex16(2), "0", SummaryHex(), "Hero") + "end 2\n",
         "line 3: the name Hero a second time"},
        {"an id twice", head + hero + Line(Hex16(1), "0", SummaryHex(), "Vexa") + "end 2\n",
         "line 3: the id"},
        {"too many", tooMany + "end 33\n", "line 34: more than 32 characters"},
        {"too long to read", head + std::string(70000, '#'), "longer than"},
    };
    for (const Case& c : cases) {
        std::vector<VhServerKeptCharacter> read = VhServerDefaultCharacters();
        std::string error;
        EXPECT_FALSE(VhServerCharactersParse(c.text, &read, &error)) << c.what;
        EXPECT_EQ(0u, error.rfind(c.error, 0)) << c.what << ": " << error;
        EXPECT_TRUE(read.empty()) << c.what;
    }
}

// ---- The server as a process ----

constexpr uint32_t PROFESSION_ELEMENTALIST = 6, FEMALE = 1;

class VhServerCharactersProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, m_archive.Archive());
        m_file = m_dir.File("VhServer.characters");
    }
    void TearDown() override {
        StopClient();
        StopServer();
    }

    // The local server as the run command starts it, keeping its characters in m_file.
    void StartServer() {
        const std::string out = m_dir.File("server-" + std::to_string(++m_starts) + ".out");
        m_out = out;
        std::vector<std::string> args =
            Testing::DyingWithTest({Testing::ProgramBeside("tools/VhServer"), "--characters", m_file,
                                    "--portal-port", "0", "--program", m_dir.File("no-program")});
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(0, posix_spawn(&m_server, argv[0], &actions, nullptr, argv.data(), environ));
        posix_spawn_file_actions_destroy(&actions);
        const std::string marker = "login and game on 127.0.0.1:";
        // The server makes its whole world before it listens: long on a loaded machine.
        ASSERT_TRUE(Testing::WaitUntil([&] { return ServerLog().find(marker) != std::string::npos; }, 300000))
            << ServerLog();
        const std::string log = ServerLog();
        m_port = uint16_t(std::stoul(log.substr(log.find(marker) + marker.size())));
    }
    void StopServer() {
        if (m_server <= 0)
            return;
        kill(m_server, SIGTERM);
        int status = 0;
        waitpid(m_server, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ServerLog();
        m_server = 0;
    }
    std::string ServerLog() const {
        std::ifstream in(m_out, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The client's login and game links, pointed at the server's port.
    void StartClient() {
        VhServerStartClientLinks(m_env, m_port, &m_queue, &m_sink);
        m_env.Run([&] {
            m_sink->Listen(UI_MSG_MAP_READY);
            m_sink->Listen(UI_MSG_CHARACTER_CREATED, [](const void* data, Testing::FrameMsgHeard* heard) {
                heard->text = static_cast<const MissionCharacterCreated*>(data)->name;
            });
        });
        m_client = true;
    }
    void StopClient() {
        if (!m_client)
            return;
        GcTesting::StopGameLink(
            m_env, m_queue,
            [&] {
                m_sink.reset();
                VhServerStopClientLinks();
                MissionCliStopGameEvents();
                // A client started again holds only what the next server sends it: an inventory
                // left from this one would pass for the one the next server keeps.
                ItemCliReset();
            },
            [] {
                GcAuthCmdUnregister();
                GcApiReset();
            });
        GcConnSetLoginServer(u"");
        m_client = false;
    }

    bool Until(const std::function<bool()>& cond, uint32_t ms = 30000) {
        return m_env.PumpUntil(
            [&] {
                GcSetSendInterval(0);
                MsgQueueFlush(m_queue);
                return cond();
            },
            ms);
    }
    GcTesting::Posted Wait(uint32_t code) {
        GcTesting::Posted posted{};
        EXPECT_TRUE(Until([&] { return m_env.CountPosted(code) > 0; })) << "code " << code << "\n"
                                                                        << ServerLog();
        m_env.WaitPosted(code, &posted, 0);
        return posted;
    }
    bool Heard(uint32_t id) {
        bool heard = false;
        m_env.Run([&] {
            for (const Testing::FrameMsgHeard& h : m_sink->Heard())
                heard |= h.id == id;
        });
        return heard;
    }

    // Logs the first account in; the names the login lists, with their summaries' appearance.
    struct Listed {
        std::u16string name;
        uint32_t playStatus = 0;
        uint32_t appearance = 0;
        uint32_t level = 0;
    };
    std::vector<Listed> LogIn() {
        m_env.Run([] {
            GcApiBeginLogin(u"Portal", u"user", u"pw", nullptr);
            const uint8_t userId[16] = {1};
            const uint8_t token[16] = {2};
            GcApiMakeLoginRequest(userId, token);
        });
        EXPECT_EQ(0u, GcTesting::Dword(Wait(GC_EVT_LOGIN).data, 0));
        std::vector<Listed> listed;
        m_env.Run([&] {
            GcCharacterInfo info;
            for (uint32_t i = 0; GcGetCharacterByIndex(i, &info); ++i) {
                MissionSummary summary = {};
                bool converted = false;
                EXPECT_TRUE(MissionCliDecodeSummary(info.summaryBytes, info.summary, &summary, &converted))
                    << i;
                listed.push_back({info.name, info.value, summary.appearance, summary.level});
            }
        });
        return listed;
    }
    // Hero travels to the outpost; his inventory arrives with the game's first messages.
    void EnterOutpost() {
        m_env.Run([] {
            MissionCliSetPlayerName(u"Hero");
            MissionCliRequestTravel(1, VhServerOutpostMap(), MISSION_TERRITORY_CURRENT, 0, -1);
        });
        Wait(GC_EVT_GAME_SERVER);
        Wait(GC_EVT_GAME_CONNECT);
    }
    // What the client holds of Hero's inventory: both carried bags' items slot by slot, the
    // equipment, the gold carried and stored.
    std::vector<uint32_t> Inventory() {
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
    }

    static std::vector<std::u16string> Names(const std::vector<Listed>& listed) {
        std::vector<std::u16string> names;
        for (const Listed& l : listed)
            names.push_back(l.name);
        return names;
    }

    Testing::TempDir m_dir;
    std::string m_file;
    std::string m_out;
    uint32_t m_starts = 0;
    pid_t m_server = 0;
    uint16_t m_port = 0;
    GcTesting::GcTestEnv m_env;
    GcTesting::GcTestArchive m_archive;
    MsgQueue* m_queue = nullptr;
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
    bool m_client = false;
};

// A character made on the creation map (an elementalist woman), a rename and a delete are kept in
// the file as they happen, and the next server started on it lists the account as it was left.
TEST_F(VhServerCharactersProcessTest, TheAccountsCharactersOutliveARestartOfTheServer) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    EXPECT_NE(std::string::npos, ServerLog().find("characters: none kept in '" + m_file + "' yet"))
        << ServerLog();
    ASSERT_NO_FATAL_FAILURE(StartClient());
    EXPECT_EQ((std::vector<std::u16string>{u"Hero", u"Vexa", u"Nameless"}), Names(LogIn()));

    m_env.Run([] { GcCharacterRename(u"Nameless", u"Ash Grove"); });
    EXPECT_EQ(0u, GcTesting::Dword(Wait(GC_EVT_CHARACTER_RENAME).data, 0));
    m_env.Run([] { GcCharacterDelete(u"Vexa"); });
    EXPECT_EQ(0u, GcTesting::Dword(Wait(GC_EVT_CHARACTER_DELETE).data, 0));
    // A name the account has is refused.
    m_env.Run([] { GcCharacterRename(u"Hero", u"Ash Grove"); });
    EXPECT_EQ(VH_SERVER_CHARACTER_REFUSED, GcTesting::Dword(Wait(GC_EVT_CHARACTER_RENAME).data, 0));

    // The creation map, and the character made there.
    m_env.Run([] { MissionCliRequestEnter(false); });
    Wait(GC_EVT_GAME_SERVER);
    Wait(GC_EVT_GAME_CONNECT);
    ASSERT_TRUE(Until([&] { return Heard(UI_MSG_MAP_READY); })) << ServerLog();
    const uint32_t word = CharCliAppearanceSet(CHAR_APPEARANCE_PROFESSION, PROFESSION_ELEMENTALIST) |
                          CharCliAppearanceSet(CHAR_APPEARANCE_SEX, FEMALE) | 0x1234;
    uint8_t appearance[8] = {};
    std::memcpy(appearance, &word, 4);
    m_env.Run([&] { MissionCliCreateCharacter(u"Morwen Vale", appearance, 0); });
    ASSERT_TRUE(Until([&] { return Heard(UI_MSG_CHARACTER_CREATED); })) << ServerLog();
    EXPECT_NE(std::string::npos, ServerLog().find("characters: Morwen Vale made, profession 6, sex 1"))
        << ServerLog();

    StopClient();
    StopServer();
    ASSERT_NO_FATAL_FAILURE(StartServer());
    EXPECT_NE(std::string::npos,
              ServerLog().find("characters: kept in '" + m_file + "': Hero, Ash Grove, Morwen Vale"))
        << ServerLog();
    ASSERT_NO_FATAL_FAILURE(StartClient());
    const std::vector<Listed> listed = LogIn();
    ASSERT_EQ((std::vector<std::u16string>{u"Hero", u"Ash Grove", u"Morwen Vale"}), Names(listed));
    EXPECT_EQ(0u, listed[1].playStatus) << "renamed, the character plays";
    EXPECT_EQ(PROFESSION_ELEMENTALIST,
              CharCliAppearanceGet(CHAR_APPEARANCE_PROFESSION, listed[2].appearance));
    EXPECT_EQ(FEMALE, CharCliAppearanceGet(CHAR_APPEARANCE_SEX, listed[2].appearance));
    EXPECT_EQ(1u, listed[2].level) << "a new character starts at the first level";
}

// A file that is not the server's is kept aside under another name, said in the log, and the
// account starts with its default characters.
TEST_F(VhServerCharactersProcessTest, ADamagedFileIsSetAsideAndTheAccountStartsAnew) {
    const std::string damaged = "VhServer characters 1\ncharacter\tC0FFEE\n";
    std::ofstream(m_file, std::ios::binary) << damaged;
    ASSERT_NO_FATAL_FAILURE(StartServer());
    EXPECT_NE(std::string::npos, ServerLog().find("characters: '" + m_file +
                                                  "' is damaged (line 2: neither a character nor the end); "
                                                  "it is kept as '" +
                                                  m_file +
                                                  ".damaged', and the account starts with its default "
                                                  "characters (Hero, Vexa, Nameless)"))
        << ServerLog();
    std::ifstream aside(m_file + ".damaged", std::ios::binary);
    std::ostringstream kept;
    kept << aside.rdbuf();
    EXPECT_EQ(damaged, kept.str());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    EXPECT_EQ((std::vector<std::u16string>{u"Hero", u"Vexa", u"Nameless"}), Names(LogIn()));
}

// Hero's tunic moved in the outpost and the gold he put into storage are where he left them when
// the server is started anew on the same folder: each character's inventory is kept beside the
// characters, written as it changes.
TEST_F(VhServerCharactersProcessTest, AnItemMovedIsWhereItWasLeftAfterARestartOfTheServer) {
    const std::string kept = VhServerInventoriesPath(m_file);
    ASSERT_NO_FATAL_FAILURE(StartServer());
    EXPECT_NE(std::string::npos, ServerLog().find("inventories: none kept in '" + kept + "' yet"))
        << ServerLog();
    ASSERT_NO_FATAL_FAILURE(StartClient());
    LogIn();
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    // The starting inventory: the tunic in the backpack's third slot, 100 gold carried.
    constexpr uint32_t TUNIC = 3, START_SLOT = 2, FREE_SLOT = 5, GOLD_AT_START = 100, CARRIED = 40;
    std::vector<uint32_t> shown;
    ASSERT_TRUE(Until([&] {
        shown = Inventory();
        return shown.size() > FREE_SLOT && shown[START_SLOT] == TUNIC &&
               shown[shown.size() - 2] == GOLD_AT_START;
    })) << ServerLog();
    const uint32_t stored = shown.back() + GOLD_AT_START - CARRIED;
    m_env.Run([&] { ASSERT_TRUE(ItemCliMoveItem(TUNIC, 0, FREE_SLOT)); });
    m_env.Run([&] { ItemCliSetGold(CARRIED, stored); });
    ASSERT_TRUE(Until([&] {
        shown = Inventory();
        return shown[FREE_SLOT] == TUNIC && shown[START_SLOT] == 0 && shown[shown.size() - 2] == CARRIED &&
               shown.back() == stored;
    })) << "the server answers the move and the gold stored\n"
        << ServerLog();

    StopClient();
    StopServer();
    ASSERT_NO_FATAL_FAILURE(StartServer());
    EXPECT_NE(std::string::npos, ServerLog().find("inventories: kept in '" + kept + "': Hero"))
        << ServerLog();
    ASSERT_NO_FATAL_FAILURE(StartClient());
    LogIn();
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    std::vector<uint32_t> found;
    EXPECT_TRUE(Until([&] { return (found = Inventory()) == shown; }))
        << "the tunic where Hero left it, the gold as he left it\n"
        << ServerLog();
    // The server says so once the inventory has gone out.
    EXPECT_TRUE(Testing::WaitUntil(
        [&] { return ServerLog().find("game: Hero's inventory as kept") != std::string::npos; }, 30000))
        << ServerLog();
}

// An inventories file that is not the server's is kept aside under another name, said in the log,
// and Hero arrives with the starting inventory.
TEST_F(VhServerCharactersProcessTest, ADamagedInventoriesFileIsSetAsideAndHeroStartsAnew) {
    const std::string kept = VhServerInventoriesPath(m_file);
    const std::string damaged = "VhServer inventories 1\ninventory\tHero\t7\n";
    std::ofstream(kept, std::ios::binary) << damaged;
    ASSERT_NO_FATAL_FAILURE(StartServer());
    EXPECT_NE(std::string::npos,
              ServerLog().find("inventories: '" + kept +
                               "' is damaged (line 2: an inventory is not a character's name and 3 numbers); "
                               "it is kept as '" +
                               kept + ".damaged', and every character starts from the starting one"))
        << ServerLog();
    std::ifstream aside(kept + ".damaged", std::ios::binary);
    std::ostringstream text;
    text << aside.rdbuf();
    EXPECT_EQ(damaged, text.str());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    LogIn();
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    constexpr uint32_t TUNIC = 3, START_SLOT = 2;
    EXPECT_TRUE(Until([&] {
        const std::vector<uint32_t> shown = Inventory();
        return shown.size() > START_SLOT && shown[START_SLOT] == TUNIC;
    })) << ServerLog();
    // The server says so once the inventory has gone out.
    EXPECT_TRUE(Testing::WaitUntil(
        [&] { return ServerLog().find("game: Hero's inventory from the start") != std::string::npos; },
        30000))
        << ServerLog();
}

}  // namespace

}  // namespace VhServerCharactersTestLocal
