// The tour's reach through the party: the windows a player opens from the party window's rows,
// each opened the way a person opens it and judged by the rule.
#include "Game/Const/Const.h"
#include "Game/Main/Tests/PlayerTour.h"
#include "tools/TextNames.h"

#include <functional>
#include <optional>
#include <set>

namespace PlayerTourTesting {

namespace {

// A hero row's commander button (its child 2), labelled with the hero's number among Hero's own.
constexpr uint32_t HERO_COMMANDER_BUTTON = 2;
constexpr uint32_t HEROES = 7;

// The party window's add-hero list while it shows.
const DumpFrame* AddHeroList(const Dump& d) {
    const DumpFrame* party = GameViewChild(d, GM_VIEW_CHILD_PARTY);
    const DumpFrame* list = d.WithText("Add hero", "DropList");
    return party && list && d.IsBelow(*list, party->id) && list->w > 0 ? list : nullptr;
}

// The commander button of the number below the party window.
const DumpFrame* CommanderButton(const Dump& d, uint32_t number) {
    const DumpFrame* party = GameViewChild(d, GM_VIEW_CHILD_PARTY);
    if (!party)
        return nullptr;
    for (const DumpFrame& f : d.frames)
        if (f.code == HERO_COMMANDER_BUTTON && f.kind == "Button" && f.text == std::to_string(number) &&
            f.w > 0 && f.h > 0 && d.IsBelow(f, party->id))
            return &f;
    return nullptr;
}

// A team agent row's commander button (its child 1), labelled with the pet's number, below the
// party window or the party's minions window.
const DumpFrame* PetCommanderButton(const Dump& d, uint32_t number = 1) {
    constexpr uint32_t TEAM_AGENT_COMMANDER_BUTTON = 1;
    for (const DumpFrame& f : d.frames) {
        if (f.code != TEAM_AGENT_COMMANDER_BUTTON || f.kind != "Button" || f.text != std::to_string(number) ||
            f.w <= 0 || f.h <= 0)
            continue;
        for (const DumpFrame* at = d.ById(f.parent); at; at = d.ById(at->parent))
            if (at->kind == "Window")
                return &f;
    }
    return nullptr;
}

// The row's window, opened by the button `button` finds: judged by the rule on its picture, whole
// inside the client area; then the same button, clicked again, closes it (a commander's window
// stays open over the world until its button lets it go, as Escape leaves the party's commanders
// to the party window).
void ShowAndCloseByItsButton(Tour& tour, const std::string& name,
                             const std::function<const DumpFrame*(const Dump&)>& button) {
    const uint32_t row = RowNamed(name);
    Dump dump;
    ASSERT_TRUE(tour.WaitDump([&](const Dump& d) { return d.Dialog(row) != nullptr; }, &dump))
        << name << " opens\n"
        << dump.Texts();
    ASSERT_TRUE(tour.Settle(&dump));
    ExpectWindowsInside(dump, name);
    tour.Shot("Leg19-" + name);
    ASSERT_TRUE(button(dump)) << dump.Texts();
    tour.Click(*button(dump));
    EXPECT_TRUE(tour.WaitDump([&](const Dump& d) { return !d.Dialog(row); }, &dump))
        << "its button closes " << name << "\n"
        << dump.Texts();
    ASSERT_TRUE(tour.Alive()) << tour.Err();
}

// Every hero of the pool, chosen from the party window's add-hero list one after the other: the list
// offers the heroes not in the party, each named as its row of the hero table names it with its
// profession and level, whole in the list; each chosen joins.
void AddThePoolsHeroes(Tour& tour, const std::string& picture, Dump* dump) {
    std::set<std::string> chosen;
    for (uint32_t added = 0; added < HEROES; ++added) {
        SCOPED_TRACE("hero " + std::to_string(added + 1));
        ASSERT_TRUE(tour.WaitDump([](const Dump& d) { return AddHeroList(d) != nullptr; }, dump))
            << "the party window offers its add-hero list\n"
            << dump->Texts();
        ASSERT_TRUE(tour.Settle(dump));
        tour.Click(*AddHeroList(*dump));
        // The open list names its entries in order: "Add hero", then each hero with its
        // profession and level, "Aldwin (Kn20)".
        const auto open = [](const Dump& d) -> const DumpFrame* {
            const DumpFrame* list = d.WithText("Add hero / ", "List");
            return list && list->w > 0 ? list : nullptr;
        };
        ASSERT_TRUE(tour.WaitDump([&](const Dump& d) { return open(d) != nullptr; }, dump))
            << "the list offers the pool's heroes\n"
            << dump->Texts();
        ASSERT_TRUE(tour.Settle(dump));
        ASSERT_TRUE(open(*dump)) << dump->Texts();
        tour.Shot(picture + "-list-" + std::to_string(added + 1));
        const DumpFrame list = *open(*dump);
        std::vector<std::string> heroes;
        for (size_t at = list.text.find(" / "); at != std::string::npos; at = list.text.find(" / ", at + 3))
            heroes.push_back(list.text.substr(at + 3, list.text.find(" / ", at + 3) - at - 3));
        EXPECT_EQ(HEROES - added, heroes.size()) << "every hero not in the party\n" << list.text;
        ASSERT_FALSE(heroes.empty()) << list.text;
        const std::string hero = heroes.front();
        EXPECT_TRUE(hero.ends_with("20)")) << hero << ": a hero's name, profession and level";
        EXPECT_TRUE(chosen.insert(hero).second) << hero << " is offered once";
        const std::optional<std::pair<int, int>> at = ListEntryAt(list, hero);
        ASSERT_TRUE(at) << list.text;
        const std::string size = "Party (" + std::to_string(added + 2) + " of";
        tour.ClickAt(at->first, at->second);
        ASSERT_TRUE(tour.WaitDump([&](const Dump& d) { return d.WithText(size) != nullptr; }, dump))
            << hero << " joins\n"
            << dump->Texts();
    }
}

// The mission entered from the mission outpost: the mission panel's button, then the mission map's
// row (`enter`); the game view shows the mission map.
void EnterTheMission(Tour& tour, Dump* dump, const std::function<bool(Dump*)>& enter) {
    ASSERT_TRUE(tour.WaitDump(
        [&](const Dump& d) {
            const DumpFrame* button = MissionSelectButton(d);
            return button && button->enabled;
        },
        dump))
        << dump->Texts();
    tour.Click(*MissionSelectButton(*dump));
    ASSERT_TRUE(tour.WaitDump([](const Dump& d) { return d.WithText(MISSION_MAP, "Text") != nullptr; }, dump))
        << dump->Texts();
    const size_t views = tour.Count(tour.GameLog(), "In the game: the game view shows");
    ASSERT_TRUE(enter(dump)) << tour.ServerLog();
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return tour.Count(tour.GameLog(), "In the game: the game view shows") > views; }, kWatchdogMs))
        << tour.GameLog();
    ASSERT_TRUE(tour.WaitDump([](const Dump& d) { return d.inGame && d.self != 0; }, dump, kWatchdogMs));
    tour.Focus();
}

}  // namespace

// Hero's own party of eight: the add-hero list offers the pool's heroes, each named as its row of
// the hero table names it with its profession and level, whole in the list; each chosen joins,
// until the party is full and the list goes. Then each hero row's commander button opens the
// commander bar of its number, with the hero's health full, judged by the rule, and its button closes
// it again.
TEST_F(PlayerTour, Leg50EachHeroOfAFullPartyOpensItsCommanderBar) {
    EndTheProgram();
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    T().Focus();
    Dump dump;
    ASSERT_TRUE(T().Resize(1280, 800, &dump));
    ASSERT_NO_FATAL_FAILURE(AddThePoolsHeroes(T(), "Leg50", &dump));
    EXPECT_TRUE(T().WaitDump([](const Dump& d) { return !AddHeroList(d); }, &dump))
        << "a full party offers no more heroes\n"
        << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    T().Shot("Leg50-party");
    for (uint32_t number = 1; number <= HEROES; ++number) {
        SCOPED_TRACE("commander " + std::to_string(number));
        ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return CommanderButton(d, number) != nullptr; }, &dump))
            << "the hero row's commander button\n"
            << dump.Texts();
        T().Click(*CommanderButton(dump, number));
        // The bar's health reads the hero's own, full: the top his level gives him (480).
        const uint32_t row = RowNamed("AgentCommander" + std::to_string(number - 1));
        const auto health = [row](const Dump& d) {
            const DumpFrame* bar = d.Dialog(row);
            return bar && std::any_of(d.frames.begin(), d.frames.end(), [&](const DumpFrame& f) {
                       return d.IsBelow(f, bar->id) && HoldsWords(f.text, "480");
                   });
        };
        EXPECT_TRUE(T().WaitDump(health, &dump)) << "the commander bar shows the hero's health\n"
                                                 << dump.Texts();
        ASSERT_NO_FATAL_FAILURE(
            ShowAndCloseByItsButton(T(), "AgentCommander" + std::to_string(number - 1),
                                    [number](const Dump& d) { return CommanderButton(d, number); }));
    }
    EXPECT_TRUE(T().Resize(1024, 768, &dump));
    // The next legs play Hero with his party of one.
    EndTheProgram();
}

// Grip, Hero's hound, is his pet in the mission: the party's row of him carries his commander's
// button, which opens the pet's commander window, judged by the rule; Escape closes it.
TEST_F(PlayerTour, Leg51HerosPetInTheMissionOpensItsCommander) {
    EndTheProgram();
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    Dump dump;
    ASSERT_NO_FATAL_FAILURE(TravelThroughTheWorldMap(MISSION_OUTPOST));
    ASSERT_NO_FATAL_FAILURE(
        EnterTheMission(T(), &dump, [this](Dump* d) { return EnterTheMissionFromItsRow(d); }));
    T().Focus();
    // The party window's row of him, else the party's minions window's (Y).
    if (!T().WaitDump([](const Dump& d) { return PetCommanderButton(d) != nullptr; }, &dump, 20000)) {
        T().Keys({"y"});
        ASSERT_TRUE(T().WaitDump([](const Dump& d) { return PetCommanderButton(d) != nullptr; }, &dump))
            << "the pet's row carries his commander's button\n"
            << dump.Texts();
    }
    ASSERT_TRUE(T().Settle(&dump));
    T().Shot("Leg51-pet");
    T().Click(*PetCommanderButton(dump));
    ASSERT_NO_FATAL_FAILURE(ShowAndCloseByItsButton(T(), "PetCommanderPlayer",
                                                    [](const Dump& d) { return PetCommanderButton(d); }));
    // Hero stays in the mission map: the next legs start the program afresh in the outpost.
    EndTheProgram();
}

// Each hero of a full party has his hound in the mission, his pet: the row of each hound carries his
// commander's button, numbered after the heroes and Grip, which opens the commander window of his
// hero's slot, judged by the rule; the same button closes it again.
TEST_F(PlayerTour, Leg52EachHerosPetInTheMissionOpensItsCommander) {
    EndTheProgram();
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    ASSERT_NO_FATAL_FAILURE(TravelThroughTheWorldMap(MISSION_OUTPOST));
    T().Focus();
    Dump dump;
    ASSERT_TRUE(T().Resize(1280, 800, &dump));
    ASSERT_NO_FATAL_FAILURE(AddThePoolsHeroes(T(), "Leg52", &dump));
    ASSERT_NO_FATAL_FAILURE(
        EnterTheMission(T(), &dump, [this](Dump* d) { return EnterTheMissionFromItsRow(d); }));
    // The heroes' numbers come first, then Grip's (8), then each hero's hound's.
    std::set<std::string> opened;
    for (uint32_t number = HEROES + 2; number <= 2 * HEROES + 1; ++number) {
        SCOPED_TRACE("pet " + std::to_string(number));
        const auto button = [number](const Dump& d) { return PetCommanderButton(d, number); };
        if (!T().WaitDump([&](const Dump& d) { return button(d) != nullptr; }, &dump, 20000) &&
            !dump.WithText("Party minions")) {
            T().Keys({"y"});
        }
        ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return button(d) != nullptr; }, &dump))
            << "the hound's row carries his commander's button\n"
            << dump.Texts();
        ASSERT_TRUE(T().Settle(&dump));
        T().Click(*button(dump));
        std::string row;
        ASSERT_TRUE(T().WaitDump(
            [&](const Dump& d) {
                for (const DumpDialog& r : d.dialogs)
                    if (r.frame && r.name.starts_with("PetCommanderHero"))
                        row = r.name;
                return !row.empty();
            },
            &dump))
            << "a hero's pet commander opens\n"
            << dump.Texts();
        EXPECT_TRUE(opened.insert(row).second) << row << " opens for one pet";
        ASSERT_NO_FATAL_FAILURE(ShowAndCloseByItsButton(T(), row, button));
    }
    EXPECT_EQ(HEROES, opened.size());
    EXPECT_TRUE(T().Resize(1024, 768, &dump));
    EndTheProgram();
}

// A skill learned from the trainer (agent 90): his window lists what he teaches; the skill chosen
// and Learn clicked, the skill is Hero's and the trainer offers to put it on the skill bar, in the
// placement window, judged by the rule; Escape declines it.
TEST_F(PlayerTour, Leg53ASkillLearnedFromTheTrainerIsOfferedForTheSkillBar) {
    constexpr uint32_t TRAINER = 90, SKILL = 9;
    if (T().walked)
        EndTheProgram();
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    T().Focus();
    Dump dump;
    std::string skill;
    TextNames::Lookup(ConstSkillGet(SKILL)->name, &skill);
    ASSERT_NO_FATAL_FAILURE(ClickUntilTargeted(TRAINER, &dump));
    T().Keys({"space"});
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) { return d.WithText(skill) && d.WithText("Learn", "Button"); }, &dump))
        << "the trainer lists " << skill << "\n"
        << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    T().Click(*dump.WithText(skill));
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) {
            const DumpFrame* learn = d.WithText("Learn", "Button");
            return learn && learn->enabled;
        },
        &dump))
        << "Learn takes the chosen skill\n"
        << dump.Texts();
    T().Click(*dump.WithText("Learn", "Button"));
    ASSERT_NO_FATAL_FAILURE(ShowAndClose(T(), RowNamed("DlgSkillPlace")));
    EXPECT_NE(std::string::npos, T().ServerLog().find("game: received 60")) << "the offer is answered";
}

}  // namespace PlayerTourTesting
