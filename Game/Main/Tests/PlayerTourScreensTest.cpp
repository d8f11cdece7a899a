// The tour's screens: every row of the game view's window table opened the way a player reaches
// it, and every person of the outpost talked to. The rows are listed by the program's own table
// (the dump names each row), so that a row added to it without a way here fails the first leg.
#include "Game/Main/Tests/PlayerTour.h"
#include "Game/Ui/Char/UiChSelect.h"

#include <functional>

namespace PlayerTourTesting {

// How a player reaches a row of the game view's window table.
enum class Way {
    Key,        // its key of the default key map
    StartMenu,  // the start menu's row of that label
    Person,     // talking to the person (the agent id)
    Item,       // an item's or a window's button
    Party,      // a party action
    Server,     // a message only the server sends
};
const char* WayName(Way way) {
    static const char* const NAMES[] = {"its key",        "the start menu",
                                        "a person",       "an item or a window's button",
                                        "a party action", "a server message"};
    return NAMES[size_t(way)];
}

// Each row of the program's table, in its order, with how a player reaches it and what the tour
// checks once it shows: every row is judged by the readability rule wherever a leg shows it. Where
// the tour does not open a row yet, `how` says what it waits for.
struct DialogRow {
    const char* name;
    Way way;
    const char* how;
    bool opened;         // a leg of the tour opens it the player's way
    const char* checks;  // beside the rule
};
constexpr const char* RULE = "the rule";
const DialogRow DIALOG_ROWS[] = {
    {"AgentCommander0", Way::Party,
     "the party window's Add hero list, a hero of the pool chosen, then the commander button \"1\" of "
     "its row",
     true, "leg 50 opens it in a party of Hero and the pool's seven heroes; Escape closes it"},
    {"AgentCommander1", Way::Party, "as AgentCommander0, the second hero's button \"2\"", true,
     "leg 50, as AgentCommander0"},
    {"AgentCommander2", Way::Party, "as AgentCommander0, the third hero's button \"3\"", true,
     "leg 50, as AgentCommander0"},
    {"AgentCommander3", Way::Party, "as AgentCommander0, the fourth hero's button \"4\"", true,
     "leg 50, as AgentCommander0"},
    {"AgentCommander4", Way::Party, "as AgentCommander0, the fifth hero's button \"5\"", true,
     "leg 50, as AgentCommander0"},
    {"AgentCommander5", Way::Party, "as AgentCommander0, the sixth hero's button \"6\"", true,
     "leg 50, as AgentCommander0"},
    {"AgentCommander6", Way::Party, "as AgentCommander0, the seventh hero's button \"7\"", true,
     "leg 50, as AgentCommander0"},
    {"Announcement", Way::Server, "the guide's (30) \"Any news?\", answered by the server's announcement",
     true, "leg 20 opens it from the guide's dialogue; the news reads in its page"},
    {"Attributes", Way::Key, "h", true, "opens, closes with Escape, inside the client area at 1280x800"},
    {"AutoTourn", Way::Person,
     "the battle outpost's herald (35), targeted and talked to with the interact key", true,
     "leg 70 opens it on its list and on a tournament's parties; its buttons answer"},
    {"DeckBuilder", Way::Key, "k", true, "opens, closes with Escape, inside the client area at 1280x800"},
    {"Dye", Way::Item, "the backpack's vial of dye double-clicked, then a worn piece clicked", true,
     "leg 36 opens it for the greaves; Escape closes it"},
    {"FeatBoard", Way::Item, "the battle outpost's feat board (23), targeted and used with the interact key",
     true, "leg 71 opens it on the arena wins, its parties by rank on each page; Escape closes it"},
    {"Friends", Way::Key, "n", true, "opens, closes with Escape, inside the client area at 1280x800"},
    {"Guild", Way::Key, "g", true,
     "opens, closes with Escape, inside the client area at 1280x800; leg 16 its tabs"},
    {"HairStyle", Way::Person, "31", true, "the stylist opens it; leg 18 its Cancel"},
    {"HelpGuide", Way::Key, "F10", true, "opens, closes with Escape, inside the client area at 1280x800"},
    {"Inventory", Way::Key, "i", true, "opens, closes with Escape, inside the client area at 1280x800"},
    {"InvAccount", Way::Item, "the outpost's chest (21), targeted and used with the interact key", true,
     "leg 33 opens it from the chest"},
    {"InvAggregate", Way::Key, "F9", true, "opens, closes with Escape, inside the client area at 1280x800"},
    {"InvAuxiliary", Way::Server,
     "the mission won: its reward waits in the auxiliary bag, whose window the outpost opens on the way back",
     true, "leg 22 opens it with the reward; Take all moves it into the bags and closes it"},
    {"InvEquipSet", Way::Item, "the inventory's Weapon sets button", true, "opens from the inventory"},
    {"InvUpgrade", Way::Item, "the backpack's sword pommel double-clicked, then the held sword clicked", true,
     "leg 39 opens it for the sword; Escape calls it off"},
    {"MapWindow", Way::Key, "u", true, "opens, closes with Escape, inside the client area at 1280x800"},
    {"MercenaryRoster", Way::Person, "32", true, "the mercenary registrar opens it"},
    {"NPCInteract", Way::Person, "30", true, "the guide's dialogue opens it"},
    {"ObserveSelect", Way::Key, "b", true, "opens, closes with Escape, inside the client area at 1280x800"},
    {"PartyBattle", Way::Party, "the battle outpost's party panel, its Battles button", true,
     "leg 72 opens it on the outpost's battles, asks the tournament's information; Cancel closes it"},
    {"PartyContextMenu", Way::Party,
     "the party's question before an invite or a kick, which the target action (key action 309) asks "
     "with a henchman or a player targeted; leg 9 invites with the party window's button, which asks "
     "nothing",
     false, RULE},
    {"PartyMinions", Way::Key, "y", true, "opens, closes with Escape, inside the client area at 1280x800"},
    {"PartySearch", Way::Key, "p", true, "opens, closes with Escape, inside the client area at 1280x800"},
    {"PetCommanderPlayer", Way::Party,
     "Grip, Hero's hound and pet in the mission: the commander button \"1\" of his row in the party's "
     "windows",
     true, "leg 51 opens it in the mission; Escape closes it"},
    {"PetCommanderHero0", Way::Party,
     "a hero's hound, his pet in the mission: a full party of Hero's heroes enters it, and the commander "
     "button of the hound's row (numbered after the heroes and Grip) opens the window of his hero's slot",
     true, "leg 52 opens each hero's; its button closes it again"},
    {"PetCommanderHero1", Way::Party, "as PetCommanderHero0", true, "leg 52, as PetCommanderHero0"},
    {"PetCommanderHero2", Way::Party, "as PetCommanderHero0", true, "leg 52, as PetCommanderHero0"},
    {"PetCommanderHero3", Way::Party, "as PetCommanderHero0", true, "leg 52, as PetCommanderHero0"},
    {"PetCommanderHero4", Way::Party, "as PetCommanderHero0", true, "leg 52, as PetCommanderHero0"},
    {"PetCommanderHero5", Way::Party, "as PetCommanderHero0", true, "leg 52, as PetCommanderHero0"},
    {"PetCommanderHero6", Way::Party, "as PetCommanderHero0", true, "leg 52, as PetCommanderHero0"},
    {"PvpItemCreate", Way::Item, "Vexa's inventory's PvP items button", true,
     "leg 40 opens it as Vexa; Escape closes it"},
    {"Quest", Way::Key, "l", true, "opens, closes with Escape, inside the client area at 1280x800"},
    {"Salvage", Way::Item, "the backpack's salvage kit double-clicked, then the notched blade clicked", true,
     "leg 37 opens it with the blade's components; Escape closes it"},
    {"ScoreChart", Way::Key, "o", true, "opens, closes with Escape, inside the client area at 1280x800"},
    {"SelectMission", Way::Party, "the party window's mission button in the mission outpost", true,
     "leg 9 confirms the mission from it"},
    {"DlgSkillCapture", Way::Item,
     "the mission's capture signet (its skill bar's last slot, key 8) used on Tosk's body once he is down",
     true, "leg 54 opens it with his skills; Cancel closes it"},
    {"DlgSkillPlace", Way::Person,
     "the trainer (90) talked to, a skill of his list chosen and Learn clicked: the server's offer to put "
     "it on the bar (130 {trainer, skill})",
     true, "leg 53 opens it; Escape declines the offer"},
    {"SkillTome", Way::Item, "the backpack's tome double-clicked", true,
     "leg 38 opens it with its profession's skills; Escape closes it"},
    {"TempltCodeEquip", Way::Item,
     "the equipment's templates menu, \"Template code\": the menu (and the key, unbound by default) "
     "serves only a character whose summary marks player-versus-player play, Vexa's",
     true, "leg 40 opens it from Vexa's menu; Escape closes it"},
    {"TempltCodeSkill", Way::Item, "the deck builder's templates menu, \"Template code\"", true,
     "leg 19 opens it from the menu; Escape closes it"},
    {"TempltLoadEquip", Way::Item, "the equipment's templates menu, \"Load\": as TempltCodeEquip", true,
     "leg 40 opens it from Vexa's menu; Escape closes it"},
    {"TempltLoadSkill", Way::Item, "the deck builder's templates menu, \"Load\"", true,
     "leg 19 opens it from the menu; Escape closes it"},
    {"TempltManage", Way::Item, "the deck builder's templates menu, \"Manage\"", true,
     "leg 19 opens it from the menu; Escape closes it"},
    {"TempltSaveEquip", Way::Item, "the equipment's templates menu, \"Save\": as TempltCodeEquip", true,
     "leg 40 opens it from Vexa's menu; Escape closes it"},
    {"TempltSaveSkill", Way::Item, "the deck builder's templates menu, \"Save\"", true,
     "leg 19 opens it from the menu; Escape closes it"},
    {"DlgTrade", Way::Person, "Ally (60) targeted (Tab), the game view's Trade button beside the target bar",
     true, "leg 19 opens it with the inventory beside it; Escape closes both"},
    {"Vendor", Way::Person, "40", true,
     "the merchant, trader, crafter, trainers and guild registrar open it"},
    {"NPCInteract", Way::Person, "49", true,
     "the guild registrar's faction page opens it beside his services"},
    {"Vote", Way::Item,
     "\"/report\" typed in the chat's whisper to Ally (or a party's vote the server starts)", true,
     "leg 19 opens it from the chat; Escape closes it"},
};

// The rows the dump names while the game view stands, which are the program's own table.
std::vector<DumpDialog> ProgramRows(Tour& tour) {
    Dump dump;
    EXPECT_TRUE(tour.WaitDump([](const Dump& d) { return d.inGame && !d.dialogs.empty(); }, &dump))
        << dump.Texts();
    return dump.dialogs;
}

std::string OpenRows(const Dump& d) {
    std::string open;
    for (const DumpDialog& row : d.dialogs)
        if (row.frame)
            open += (open.empty() ? "" : ", ") + row.name;
    return open;
}

// The table above names every row of the program's, in its order: a row the program gains
// without a way here fails this leg. Then each row a key opens is opened by it at 1280 x 800 (the
// key map's leg presses them at the size the program opens with), whole inside the window and
// judged by the rule, and closed with Escape.
TEST_F(PlayerTour, Leg19EveryWindowOfTheTableIsListedAndItsKeyOpensIt) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    const std::vector<DumpDialog> rows = ProgramRows(T());
    ASSERT_EQ(std::size(DIALOG_ROWS), rows.size()) << "the tour's table lists every row of the program's";
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(i, rows[i].row);
        EXPECT_EQ(DIALOG_ROWS[i].name, rows[i].name) << "row " << i << " of the program's table";
    }
    for (const DialogRow& row : DIALOG_ROWS)
        if (!row.opened)
            std::cerr << "Not opened by the tour: " << row.name << ", reached by " << WayName(row.way) << ": "
                      << row.how << "\n";
    T().Focus();
    Dump dump;
    const auto size = [&](int width, int height) { return T().Resize(width, height, &dump); };
    ASSERT_TRUE(size(1280, 800));
    for (size_t i = 0; i < std::size(DIALOG_ROWS); ++i) {
        const DialogRow& row = DIALOG_ROWS[i];
        if (row.way != Way::Key || !row.opened)
            continue;
        SCOPED_TRACE(std::string(row.name) + " by " + row.how);
        T().Keys({row.how});
        // Its frames, or its title over what it draws itself (the area map's picture).
        const auto shown = [&](const Dump& d) {
            const DumpFrame* window = d.Dialog(uint32_t(i));
            return window && (!window->text.empty() || d.Find([&](const DumpFrame& f) {
                                                            return d.IsBelow(f, window->id);
                                                        }).size() >= 2);
        };
        EXPECT_TRUE(T().WaitDump(shown, &dump)) << row.name << " opens by its key " << row.how << "\n"
                                                << OpenRows(dump);
        ASSERT_TRUE(T().Settle(&dump));
        ExpectWindowsInside(dump, row.name);
        T().Shot(std::string("Leg19-") + row.name);
        T().Keys({"Escape"});
        EXPECT_TRUE(T().WaitDump([&](const Dump& d) { return !d.Dialog(uint32_t(i)); }, &dump))
            << row.name << " closes with Escape";
        ASSERT_TRUE(T().Alive()) << T().Err();
    }
    // The row a window's button opens: the inventory's Weapon sets, then Escape closes both.
    constexpr uint32_t INVENTORY = 17, EQUIP_SET = 21;
    T().Keys({"i"});
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) { return d.Dialog(INVENTORY) && d.WithText("Weapon sets", "Button"); }, &dump))
        << dump.Texts();
    T().Click(*dump.WithText("Weapon sets", "Button"));
    EXPECT_TRUE(T().WaitDump([&](const Dump& d) { return d.Dialog(EQUIP_SET) != nullptr; }, &dump))
        << "the Weapon sets button opens the sets\n"
        << OpenRows(dump);
    ASSERT_TRUE(T().Settle(&dump));
    ExpectWindowsInside(dump, "InvEquipSet");
    T().Shot("Leg19-InvEquipSet");
    for (int i = 0; i < 4 && T().Settle(&dump) && !OpenRows(dump).empty(); ++i)
        T().Keys({"Escape"});
    EXPECT_EQ("", OpenRows(dump)) << "Escape closes them";
    EXPECT_TRUE(size(1024, 768));
}

// The row of the table by its name (the first, where two share one).
uint32_t RowNamed(const std::string& name) {
    for (size_t i = 0; i < std::size(DIALOG_ROWS); ++i)
        if (name == DIALOG_ROWS[i].name)
            return uint32_t(i);
    ADD_FAILURE() << "no row " << name;
    return 0;
}

// The row's window shows: judged by the rule on its picture, whole inside the client area; then
// Escape closes it and whatever opened with it.
void ShowAndClose(Tour& tour, uint32_t row) {
    const std::string name = DIALOG_ROWS[row].name;
    SCOPED_TRACE(name + " by " + DIALOG_ROWS[row].how);
    Dump dump;
    ASSERT_TRUE(tour.WaitDump([&](const Dump& d) { return d.Dialog(row) != nullptr; }, &dump))
        << name << " opens\n"
        << OpenRows(dump);
    ASSERT_TRUE(tour.Settle(&dump));
    ExpectWindowsInside(dump, name);
    tour.Shot("Leg19-" + name);
    for (int i = 0; i < 5 && tour.Settle(&dump) && !OpenRows(dump).empty(); ++i)
        tour.Keys({"Escape"});
    EXPECT_EQ("", OpenRows(dump)) << "Escape closes " << name << " and what opened with it";
    ASSERT_TRUE(tour.Alive()) << tour.Err();
}

// A templates menu (the frame `menu` finds in a dump): clicked, it lists its entries, and the one
// with the words opens its window.
void ChooseFromTemplatesMenu(Tour& tour, const std::function<const DumpFrame*(const Dump&)>& menu,
                             const std::string& entry) {
    Dump dump;
    ASSERT_TRUE(tour.WaitDump([&](const Dump& d) { return menu(d) != nullptr; }, &dump))
        << "the window shows its templates menu\n"
        << dump.Texts();
    ASSERT_TRUE(tour.Settle(&dump));
    tour.Click(*menu(dump));
    const auto listed = [&](const Dump& d) -> const DumpFrame* {
        const std::vector<const DumpFrame*> found =
            d.Find([&](const DumpFrame& f) { return f.text == entry && f.w > 0 && f.h > 0; });
        return found.empty() ? nullptr : found.back();
    };
    ASSERT_TRUE(tour.WaitDump([&](const Dump& d) { return listed(d) != nullptr; }, &dump))
        << "the menu lists \"" << entry << "\"\n"
        << dump.Texts();
    ASSERT_TRUE(tour.Settle(&dump));
    tour.Shot("Leg19-TemplatesMenu");
    tour.Click(*listed(dump));
}

// The menu as the window's child of the code, under the row's window.
void ChooseFromTemplatesMenu(Tour& tour, uint32_t window, uint32_t menuCode, const std::string& entry) {
    ChooseFromTemplatesMenu(
        tour,
        [&](const Dump& d) -> const DumpFrame* {
            const DumpFrame* w = d.Dialog(window);
            for (const DumpFrame& f : d.frames)
                if (w && f.code == menuCode && f.w > 0 && f.h > 0 && d.IsBelow(f, w->id))
                    return &f;
            return nullptr;
        },
        entry);
}

// The rows a player opens through a person or a window's part: the Trade button with Ally targeted
// (the trade, with the inventory beside it), and the deck builder's templates menu, each entry's
// window.
TEST_F(PlayerTour, Leg19RowsOpenedThroughPeopleAndWindows) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    Dump dump;
    ASSERT_TRUE(T().Settle(&dump));
    constexpr uint32_t ALLY = 60;
    if (const DumpAgent* ally = dump.Agent(ALLY); T().walked || !ally || !ally->shown) {
        EndTheProgram();
        ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    }
    T().Focus();
    // Ally targeted: Tab takes the nearest ally in an outpost, else a click on his figure.
    T().Keys({"Tab"});
    ASSERT_TRUE(T().Settle(&dump));
    if (dump.target != ALLY) {
        ASSERT_NO_FATAL_FAILURE(ClickUntilTargeted(ALLY, &dump));
    }
    // The game view's Trade button (its child 125) shows for another player.
    constexpr uint32_t TRADE_BUTTON = 125;
    const auto tradeButton = [](const Dump& d) -> const DumpFrame* {
        for (const DumpFrame& f : d.frames)
            if (f.code == TRADE_BUTTON && f.text == "Trade" && f.w > 0 && f.h > 0)
                return &f;
        return nullptr;
    };
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return tradeButton(d) != nullptr; }, &dump))
        << "the Trade button shows with Ally targeted\n"
        << dump.Texts();
    T().Click(*tradeButton(dump));
    ASSERT_NO_FATAL_FAILURE(ShowAndClose(T(), RowNamed("DlgTrade")));
    EXPECT_NE(std::string::npos, T().ServerLog().find("game: received 73")) << "the trade is asked of Ally";

    // The deck builder's templates menu (its child 7): each entry's window.
    constexpr uint32_t DECK_BUILDER = 10, DECK_TEMPLATES_MENU = 7;
    for (const auto& [entry, row] :
         std::vector<std::pair<std::string, std::string>>{{"Load", "TempltLoadSkill"},
                                                          {"Save", "TempltSaveSkill"},
                                                          {"Manage", "TempltManage"},
                                                          {"Template code", "TempltCodeSkill"}}) {
        SCOPED_TRACE(entry);
        T().Keys({"k"});
        ASSERT_NO_FATAL_FAILURE(ChooseFromTemplatesMenu(T(), DECK_BUILDER, DECK_TEMPLATES_MENU, entry));
        ASSERT_NO_FATAL_FAILURE(ShowAndClose(T(), RowNamed(row)));
    }

    // The report of a player: "/report" typed in a whisper to Ally asks the vote's window.
    ASSERT_NO_FATAL_FAILURE(OpenTheChatsInput());
    const auto whisper = [](const Dump& d) -> const DumpFrame* {
        for (const DumpFrame& f : d.frames)
            if (f.kind == "Button" && f.text == "Whisper" && f.y > d.height / 2)
                return &f;
        return nullptr;
    };
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return whisper(d) != nullptr; }, &dump)) << dump.Texts();
    T().Click(*whisper(dump));
    // The whisper's name above its message line.
    const auto edits = [](const Dump& d) {
        std::vector<const DumpFrame*> found =
            d.Find([&d](const DumpFrame& f) { return f.kind == "Edit" && f.enabled && f.y > d.height / 2; });
        std::sort(found.begin(), found.end(),
                  [](const DumpFrame* a, const DumpFrame* b) { return a->y < b->y; });
        return found;
    };
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return edits(d).size() >= 2; }, &dump)) << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    T().Click(*edits(dump)[0]);
    T().Type("Ally");
    T().Click(*edits(dump)[1]);
    T().Type("/report");
    T().Keys({"Return"});
    ASSERT_NO_FATAL_FAILURE(ShowAndClose(T(), RowNamed("Vote")));
}

// Every person of the outpost the dump lists, talked to the player's way (a click on the figure,
// then the interact key): what the talk opens is judged by the rule and closed again (its Skip or
// Cancel button, else Escape), and each person the table names for a row opens that row. The
// guide's "Any news?" brings the server's announcement. The sparring partners are foes, whom the
// interact key attacks (leg 10 fights in the mission), Ally a player, to whom it walks, and the
// walkers never stand still for a click.
TEST_F(PlayerTour, Leg20EveryPersonOfTheOutpostTalkedTo) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    Dump dump;
    ASSERT_TRUE(T().Settle(&dump));
    if (T().walked) {
        EndTheProgram();
        ASSERT_NO_FATAL_FAILURE(ReachOutpost());
        ASSERT_TRUE(T().Settle(&dump));
    }
    // The local world's sparring partners, and Ally, a player, whom the interact key walks to.
    constexpr uint32_t FOES[] = {50, 51, 60};
    constexpr uint32_t GUIDE = 30;
    constexpr uint32_t FIRST_WALKER = 1000;
    const DumpAgent* hero = dump.Agent(dump.self);
    ASSERT_TRUE(hero);
    std::vector<uint32_t> people;
    for (const DumpAgent& a : dump.agents)
        if (a.id != dump.self && a.type == hero->type && a.shown && a.id < FIRST_WALKER &&
            std::find(std::begin(FOES), std::end(FOES), a.id) == std::end(FOES))
            people.push_back(a.id);
    ASSERT_GE(people.size(), 10u) << "the outpost's people are listed";
    T().Focus();
    for (uint32_t agent : people) {
        SCOPED_TRACE("agent " + std::to_string(agent));
        Dump before;
        ASSERT_TRUE(T().Settle(&before));
        // Clicks on his figure make him the target; on some people a click already talks to them.
        const size_t talks = T().Count(T().ServerLog(), "game: received 57");
        const auto talked = [&] { return T().Count(T().ServerLog(), "game: received 57") > talks; };
        static const std::pair<int, int> spots[] = {{0, 30}, {0, 45}, {0, 20}, {-6, 38}, {6, 38}, {0, 60}};
        for (const auto& [dx, dy] : spots) {
            if (dump.target == agent || talked())
                break;
            ASSERT_TRUE(T().SeenStill(agent, &dump)) << "agent " << agent << " stands in the view";
            const DumpAgent* person = dump.Agent(agent);
            T().ClickAt(person->x + dx, person->y - dy);
            ASSERT_TRUE(T().Settle(&dump));
        }
        ASSERT_TRUE(dump.target == agent || talked()) << "the clicks on agent " << agent << " reach him";
        if (!talked()) {
            T().Keys({"space"});
            ASSERT_TRUE(Testing::WaitUntil(talked, kWatchdogMs)) << T().ServerLog();
        }
        ASSERT_TRUE(T().Settle(&dump));
        ASSERT_TRUE(T().NextDump(&dump));
        const std::string opened = OpenRows(dump);
        std::cerr << "Agent " << agent << " talked to: " << (opened.empty() ? "no window" : opened) << "\n";
        for (size_t i = 0; i < std::size(DIALOG_ROWS); ++i) {
            if (DIALOG_ROWS[i].way == Way::Person && std::to_string(agent) == DIALOG_ROWS[i].how) {
                EXPECT_TRUE(dump.Dialog(uint32_t(i)))
                    << "agent " << agent << " opens " << DIALOG_ROWS[i].name;
            }
        }
        T().Shot("Leg20-agent-" + std::to_string(agent));
        if (agent == GUIDE) {
            // The guide's "Any news?" ends his dialogue, and the server announces the day's news.
            constexpr uint32_t ANNOUNCEMENT = 7;
            const DumpFrame* news = dump.WithText("Any news?");
            ASSERT_TRUE(news) << "the guide's dialogue offers the news\n" << dump.Texts();
            T().Click(*news);
            EXPECT_TRUE(T().WaitDump([](const Dump& d) { return d.Dialog(ANNOUNCEMENT) != nullptr; }, &dump))
                << "the announcement shows\n"
                << dump.Texts();
            ASSERT_TRUE(T().Settle(&dump));
            // The day's news reads whole in the window's page.
            const DumpFrame* window = dump.Dialog(ANNOUNCEMENT);
            const DumpFrame* words =
                dump.WithText("The outpost's gates open at dawn and close at dusk.", "TextMl");
            ASSERT_TRUE(window);
            EXPECT_TRUE(words && dump.IsBelow(*words, window->id)) << "the news shows in its window\n"
                                                                   << dump.Texts();
            ExpectWindowsInside(dump, "Announcement");
            T().Shot("Leg20-Announcement");
        }
        for (int i = 0; i < 3 && (!OpenRows(dump).empty() || OpenedWindow(before, dump)); ++i) {
            const DumpFrame* close = dump.WithText("Skip", "Button");
            if (!close)
                close = dump.WithText("Cancel", "Button");
            if (close && close->enabled)
                T().Click(*close);
            else
                T().Keys({"Escape"});
            ASSERT_TRUE(T().Settle(&dump));
        }
        EXPECT_EQ("", OpenRows(dump)) << "what agent " << agent << " opened closes";
        ASSERT_TRUE(T().Alive()) << T().Err();
    }
}

// A window of the pre-game that opened since `before`, its Cancel button clicked (else Escape)
// once it was shown and judged: the screen it opened over shows again.
void ShowAndCancel(Tour& tour, const Dump& before, const std::string& picture,
                   const std::function<bool(const Dump&)>& shown,
                   const std::function<void(const DumpFrame& window)>& whileShown) {
    Dump dump;
    ASSERT_TRUE(tour.WaitDump([&](const Dump& d) { return OpenedWindow(before, d) && shown(d); }, &dump))
        << picture << " shows\n"
        << dump.Texts();
    ASSERT_TRUE(tour.Settle(&dump));
    tour.Shot(picture);
    if (whileShown) {
        ASSERT_NO_FATAL_FAILURE(whileShown(*OpenedWindow(before, dump)));
        ASSERT_TRUE(tour.Settle(&dump));
    }
    const DumpFrame window = *OpenedWindow(before, dump);
    const std::vector<const DumpFrame*> cancel = dump.Find([&](const DumpFrame& f) {
        return f.kind == "Button" && f.text == "Cancel" && f.enabled && dump.IsBelow(f, window.id);
    });
    if (!cancel.empty())
        tour.Click(*cancel.front());
    else
        tour.Keys({"Escape"});
    EXPECT_TRUE(tour.WaitDump([&](const Dump& d) { return !OpenedWindow(before, d); }, &dump))
        << picture << " closes\n"
        << dump.Texts();
}

// The pre-game's screens beside the login and the list (legs 1 and 2) and the creation's pages
// (leg 12): the options before the login, the one-time code a code account is asked for, the
// rename Nameless asks for before play, and the delete's confirmation, each shown, judged by the
// rule and left with its Cancel.
// A wrong code is said to be wrong in words a person acts on, and the login starts again; the
// rename's and the delete's entries take the keys as they open, and the rename says which typed
// character no name holds.
TEST_F(PlayerTour, Leg21PreGameCodeRenameAndDeleteScreens) {
    EndTheProgram();
    ASSERT_NO_FATAL_FAILURE(ReachLoginScreen());
    Dump before, dump;
    // Options before the login: a window over the login screen, judged by the rule and closed;
    // the login goes on as before.
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText("Options", "Button") != nullptr; }, &dump))
        << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    before = dump;
    T().Click(*dump.WithText("Options", "Button"));
    ASSERT_NO_FATAL_FAILURE(ShowAndCancel(
        T(), before, "Leg21-Options", [](const Dump&) { return true; }, nullptr));
    // The code's window: a field of its own over the login screen.
    const auto codeAsked = [&](const std::string& picture) {
        ASSERT_NO_FATAL_FAILURE(LogIn("code@example.com", "secret", false));
        ASSERT_TRUE(T().ReadDump(&before));
        ASSERT_TRUE(T().WaitDump(
            [&](const Dump& d) {
                const DumpFrame* window = OpenedWindow(before, d);
                return window && !d.Find([&](const DumpFrame& f) {
                                       return f.kind == "Edit" && f.enabled && d.IsBelow(f, window->id);
                                   }).empty();
            },
            &dump))
            << "the one-time code is asked\n"
            << dump.Texts();
        ASSERT_TRUE(T().Settle(&dump));
        T().Shot(picture);
        // Its title bar names it, as every titled window's does.
        const DumpFrame* window = OpenedWindow(before, dump);
        ASSERT_TRUE(window);
        EXPECT_EQ("One-time code", window->text) << dump.Texts();
    };
    ASSERT_NO_FATAL_FAILURE(codeAsked("Leg21-Code"));
    // The local server takes every code but 000000.
    T().Type("000000");
    T().Keys({"Return"});
    const std::string wrong = "The one-time code for code@example.com was wrong or has run out";
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return d.WithText(wrong) != nullptr; }, &dump))
        << "a wrong code is said to be wrong\n"
        << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    T().Shot("Leg21-WrongCode");
    if (const DumpFrame* ok = dump.WithText("OK", "Button"))
        T().Click(*ok);
    else
        T().Keys({"Return"});
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return !d.WithText(wrong); }, &dump))
        << "the message closes\n"
        << dump.Texts();
    // The login's result is logged as an error, as every refused login's is: the run that logs in
    // with the right code is a run of its own.
    EndTheProgram();
    ASSERT_NO_FATAL_FAILURE(ReachLoginScreen());
    ASSERT_NO_FATAL_FAILURE(codeAsked("Leg21-CodeAgain"));
    T().Type("123456");
    T().Keys({"Return"});
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return T().GameLog().find("Login done: the character list opens") != std::string::npos; },
        kWatchdogMs))
        << T().GameLog();
    T().stage = Stage::CharacterList;
    // The rename: Nameless, chosen with the arrow keys, asks for a new name before Play; else the
    // Rename button asks it for the character chosen.
    ASSERT_TRUE(
        T().WaitDump([](const Dump& d) { return d.WithText("Hero", "Text") && d.pregameAtRest == 1; }, &dump))
        << dump.Texts();
    const auto button = [](const Dump& d, uint32_t code) -> const DumpFrame* {
        for (const DumpFrame& f : d.frames)
            if (f.kind == "Button" && f.code == code && f.y > d.height * 3 / 4)
                return &f;
        return nullptr;
    };
    T().Focus();
    for (int i = 0; i < 4 && !dump.WithText("Nameless", "Text"); ++i) {
        T().Keys({"Right"});
        ASSERT_TRUE(T().Settle(&dump));
    }
    const uint32_t asks =
        dump.WithText("Nameless", "Text") ? UI_CH_SELECT_CHILD_PLAY : UI_CH_SELECT_CHILD_RENAME;
    ASSERT_TRUE(button(dump, asks)) << dump.Texts();
    const auto anEntry = [](const Dump& d) {
        return !d.Find([](const DumpFrame& f) { return f.kind == "Edit" && f.enabled; }).empty();
    };
    // Typed at once, without a click: the entry has the keys. An apostrophe is no character of a
    // name: the rename's entry leaves it out and says so, still when the next letter is typed.
    const auto typedAtOnce = [&](bool names) {
        return [&, names](const DumpFrame& window) {
            T().Type("Q'u");
            Dump typed;
            EXPECT_TRUE(T().WaitDump(
                [&](const Dump& d) {
                    const std::vector<const DumpFrame*> entries = d.Find([&](const DumpFrame& f) {
                        return f.kind == "Edit" && f.enabled && d.IsBelow(f, window.id);
                    });
                    return !entries.empty() && entries.front()->text.rfind("Q", 0) == 0 &&
                           (!names || (entries.front()->text == "Qu" &&
                                       d.WithText("\"'\" cannot be part of a name") != nullptr));
                },
                &typed))
                << "the entry takes the keys as it opens"
                << (names ? " and names the character it refused" : "") << "\n"
                << typed.Texts();
        };
    };
    before = dump;
    T().Click(*button(dump, asks));
    ASSERT_NO_FATAL_FAILURE(ShowAndCancel(T(), before, "Leg21-Rename", anEntry, typedAtOnce(true)));
    // Delete asks for the character's name typed again.
    ASSERT_TRUE(T().Settle(&dump));
    ASSERT_TRUE(button(dump, UI_CH_SELECT_CHILD_DELETE)) << dump.Texts();
    before = dump;
    T().Click(*button(dump, UI_CH_SELECT_CHILD_DELETE));
    ASSERT_NO_FATAL_FAILURE(ShowAndCancel(T(), before, "Leg21-Delete", anEntry, typedAtOnce(false)));
    EndTheProgram();
}

}  // namespace PlayerTourTesting
