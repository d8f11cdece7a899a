// The tour's reach in the battle outpost, travelled to on the world map: its herald opens the
// tournament window and its feat board the feats, each the way a person opens it and judged by the
// rule.
#include "Game/Main/Tests/PlayerTour.h"

namespace PlayerTourTesting {

namespace {

const std::string BATTLE_OUTPOST = "Amber Crossing";
constexpr uint32_t HERALD = 35, FEAT_BOARD = 23;

// Whether the frame is the window or lies below it.
bool InWindow(const Dump& d, const DumpFrame& f, const DumpFrame& window) {
    return f.id == window.id || d.IsBelow(f, window.id);
}

// The row's open window when a shown frame of it holds each of the words.
const DumpFrame* OpenWith(const Dump& d, const std::string& row, const std::vector<std::string>& words) {
    const DumpFrame* window = d.Dialog(RowNamed(row));
    if (!window)
        return nullptr;
    for (const std::string& w : words) {
        const std::vector<const DumpFrame*> found = d.Find([&](const DumpFrame& f) {
            return f.text.find(w) != std::string::npos && f.w > 0 && f.h > 0 && InWindow(d, f, *window);
        });
        if (found.empty())
            return nullptr;
    }
    return window;
}

// The window's shown button with the words.
const DumpFrame* ButtonIn(const Dump& d, const DumpFrame* window, const std::string& words) {
    if (window)
        for (const DumpFrame& f : d.frames)
            if (f.kind == "Button" && f.text == words && f.w > 0 && f.h > 0 && d.IsBelow(f, window->id))
                return &f;
    return nullptr;
}

// The shown frame of the window whose text begins with the words.
const DumpFrame* TextIn(const Dump& d, const DumpFrame* window, const std::string& words) {
    if (window)
        for (const DumpFrame& f : d.frames)
            if (f.text.starts_with(words) && f.w > 0 && f.h > 0 && d.IsBelow(f, window->id))
                return &f;
    return nullptr;
}

}  // namespace

// In the battle outpost the herald, targeted and talked to with the interact key, opens the
// tournament window under his name on the list of tournaments; View opens the chosen one's parties,
// Back returns to the list and Close closes it.
TEST_F(PlayerTour, Leg70TheBattleOutpostsHeraldOpensTheTournamentsAndTheirParties) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    ASSERT_NO_FATAL_FAILURE(TravelThroughTheWorldMap(BATTLE_OUTPOST));
    Dump dump;
    T().Focus();
    ASSERT_NO_FATAL_FAILURE(ClickUntilTargeted(HERALD, &dump));
    T().Keys({"space"});
    const auto list = [](const Dump& d) {
        return OpenWith(d, "AutoTourn", {"Orla the Herald", "Outpost Cup"});
    };
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return list(d) != nullptr; }, &dump))
        << "the herald's tournament window lists the outpost's tournament\n"
        << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    ExpectWindowsInside(dump, "AutoTourn");
    T().Shot("Leg70-tournaments");
    const DumpFrame* view = ButtonIn(dump, list(dump), "View");
    ASSERT_TRUE(view) << "the first tournament is chosen, and View offered\n" << dump.Texts();
    T().Click(*view);
    const auto parties = [](const Dump& d) { return OpenWith(d, "AutoTourn", {"Wanderers", "Far Guild"}); };
    ASSERT_TRUE(
        T().WaitDump([&](const Dump& d) { return parties(d) && ButtonIn(d, parties(d), "Back"); }, &dump))
        << "View shows the tournament's parties\n"
        << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    T().Shot("Leg70-parties");
    T().Click(*ButtonIn(dump, parties(dump), "Back"));
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return ButtonIn(d, list(d), "View") != nullptr; }, &dump))
        << "Back returns to the list\n"
        << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    const DumpFrame* close = ButtonIn(dump, list(dump), "Close");
    ASSERT_TRUE(close) << dump.Texts();
    T().Click(*close);
    EXPECT_TRUE(T().WaitDump([](const Dump& d) { return !d.Dialog(RowNamed("AutoTourn")); }, &dump))
        << "Close closes the window\n"
        << dump.Texts();
}

// The outpost's feat board, targeted and used with the interact key, shows the arena wins: the
// feat's words and its parties by rank, on each of its pages.
TEST_F(PlayerTour, Leg71TheBattleOutpostsFeatBoardShowsTheArenaWinsByRank) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    ASSERT_NO_FATAL_FAILURE(TravelThroughTheWorldMap(BATTLE_OUTPOST));
    Dump dump;
    T().Focus();
    ASSERT_NO_FATAL_FAILURE(ClickUntilTargeted(FEAT_BOARD, &dump));
    T().Keys({"space"});
    const auto board = [](const Dump& d) {
        return OpenWith(d, "FeatBoard",
                        {"Feat Board", "Win fifty battles in the arenas.", "Wanderers", "Envoys"});
    };
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return board(d) != nullptr; }, &dump))
        << "the board shows the feat and its parties\n"
        << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    ExpectWindowsInside(dump, "FeatBoard");
    T().Shot("Leg71-feats");
    const DumpFrame* tab = TextIn(dump, board(dump), "Champion");
    ASSERT_TRUE(tab) << "the board's second page\n" << dump.Texts();
    T().Click(*tab);
    ASSERT_TRUE(
        T().WaitDump([&](const Dump& d) { return TextIn(d, board(d), "Feats of battle") != nullptr; }, &dump))
        << "the second page shows its heading and parties\n"
        << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    T().Shot("Leg71-feats-page2");
    T().Keys({"Escape"});
    EXPECT_TRUE(T().WaitDump([](const Dump& d) { return !d.Dialog(RowNamed("FeatBoard")); }, &dump))
        << "Escape closes the board\n"
        << dump.Texts();
}

// The battle guide, opened with the Battles button above the party window once the party enters,
// lists the battles the outpost offers with their words; choosing the tournament offers its
// information, which opens the tournament window on it; once that is closed, Cancel closes the
// guide.
TEST_F(PlayerTour, Leg72TheBattleOutpostsGuideListsItsBattlesAndTheirWords) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    ASSERT_NO_FATAL_FAILURE(TravelThroughTheWorldMap(BATTLE_OUTPOST));
    Dump dump;
    T().Focus();
    const auto battles = [](const Dump& d) -> const DumpFrame* {
        const DumpFrame* panel = GameViewChild(d, GM_VIEW_CHILD_PARTY_MISSION);
        for (const DumpFrame& f : d.frames)
            if (panel && f.kind == "Button" && f.text == "Battles" && f.w > 0 && f.h > 0 &&
                d.IsBelow(f, panel->id))
                return &f;
        return nullptr;
    };
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return battles(d) != nullptr; }, &dump))
        << "the panel above the party window offers Battles\n"
        << dump.Texts();
    T().Click(*battles(dump));
    const auto guide = [](const Dump& d) {
        return OpenWith(d, "PartyBattle", {"Outpost Cup", "Random arena", "Guild battle"});
    };
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return guide(d) != nullptr; }, &dump))
        << "the guide lists the outpost's three battles\n"
        << dump.Texts() << T().GameLog();
    ASSERT_TRUE(T().Settle(&dump));
    ExpectWindowsInside(dump, "PartyBattle");
    T().Shot("Leg72-battles");
    const DumpFrame* cup = TextIn(dump, guide(dump), "Outpost Cup");
    ASSERT_TRUE(cup) << dump.Texts();
    T().Click(*cup);
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) { return ButtonIn(d, guide(d), "Tournament information") != nullptr; }, &dump))
        << "choosing the tournament offers its information\n"
        << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    T().Shot("Leg72-tournament");
    T().Click(*ButtonIn(dump, guide(dump), "Tournament information"));
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) { return OpenWith(d, "AutoTourn", {"Outpost Cup"}) != nullptr; }, &dump))
        << "the information opens the tournament window on it\n"
        << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    T().Shot("Leg72-information");
    // The information stands over the guide, its Close where the guide's Cancel is: it is closed
    // first, and the guide is still open below it.
    const DumpFrame* close = ButtonIn(dump, OpenWith(dump, "AutoTourn", {"Outpost Cup"}), "Close");
    ASSERT_TRUE(close) << dump.Texts();
    T().Click(*close);
    ASSERT_TRUE(
        T().WaitDump([&](const Dump& d) { return !d.Dialog(RowNamed("AutoTourn")) && guide(d); }, &dump))
        << "the information closes and the guide stays open\n"
        << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    const DumpFrame* cancel = ButtonIn(dump, guide(dump), "Cancel");
    ASSERT_TRUE(cancel) << dump.Texts();
    T().Click(*cancel);
    EXPECT_TRUE(T().WaitDump([](const Dump& d) { return !d.Dialog(RowNamed("PartyBattle")); }, &dump))
        << "Cancel closes the guide\n"
        << dump.Texts();
}

}  // namespace PlayerTourTesting
