// A player's tour of the real program: the installed Vh and VhServer as processes of their own on a
// virtual display, worked only with the keys and the pointer of the X server at places the
// program's interface dump gives, and watched through that dump, the window's pixels and the
// server's log. One test per leg, in order, on one server and one program: a leg that needs an
// earlier one's state reaches it first, so each runs alone as well.
#include "Game/Main/Tests/PlayerTour.h"
#include "Game/Ui/Char/UiChSelect.h"

#include <algorithm>
#include <fstream>
#include <regex>

namespace PlayerTourTesting {
// ---- The legs ----
//
// The legs still off are written against the game as a player reaches it, and wait for what the
// running program or the local server does not do yet (the comment above a leg says what, where it
// is known): the start menu's windows closing with Escape, the mission entered from the party's
// mission window, the skill used again once its recharge ends, the Options page, the creation's
// name field, the whole key map within a case's time, and every screen's text resolved. They are
// switched on one by one as each of those lands.

TEST_F(PlayerTour, Leg01LoginTypedAndClicked) {
    ASSERT_NO_FATAL_FAILURE(ReachLoginScreen());
    ASSERT_NO_FATAL_FAILURE(LogIn());
}

TEST_F(PlayerTour, Leg02CharacterListPlayOnHero) {
    ASSERT_NO_FATAL_FAILURE(ReachCharacterList());
    // The list's buttons read as what they do.
    Dump dump;
    // The picture once the camera has come to rest on Hero, whole in the view.
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) { return d.WithText("Hero", "Text") != nullptr && d.pregameAtRest == 1; }, &dump))
        << dump.Texts();
    T().Shot("Leg02-CharacterList");
    for (const DumpFrame& f : dump.frames) {
        if (f.kind == "Button" && f.code == UI_CH_SELECT_CHILD_PLAY) {
            EXPECT_EQ("Play", f.text);
        }
    }
    ASSERT_NO_FATAL_FAILURE(PlayHero());
    // Hero, the login's current character, is played: no character was chosen anew (10) and one
    // game link stands (no second connect's log-out, 13).
    EXPECT_EQ(0u, T().Count(T().ServerLog(), "login: received 10")) << T().ServerLog();
    EXPECT_EQ(0u, T().Count(T().ServerLog(), "login: received 13")) << T().ServerLog();
    EXPECT_GT(T().Count(T().ServerLog(), "game: received 145"), 0u) << T().ServerLog();
}

// Hero stands in the outpost near the middle of the window, drawn: the pixels of a box over his
// feet differ from the ground beside him; the heads-up display stands along the edges.
TEST_F(PlayerTour, Leg03OutpostShowsHeroAndTheHud) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    Dump dump;
    // Placed, and named once his coded name is decoded (a loaded machine decodes it a moment later).
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) {
            const DumpAgent* hero = d.Agent(d.self);
            return hero && hero->shown && !hero->name.empty();
        },
        &dump, kWatchdogMs))
        << "Hero is placed in the view";
    const DumpAgent hero = *dump.Agent(dump.self);
    EXPECT_EQ("Hero", hero.name);
    EXPECT_LT(std::abs(hero.x - dump.width / 2), dump.width / 4) << hero.x;
    EXPECT_LT(std::abs(hero.y - dump.height / 2), dump.height / 3) << hero.y;
    // His figure against the ground: a box from his feet up, and the same box well to his side.
    Tour::Capture shot;
    const auto differing = [&](const Tour::Capture& c) {
        size_t n = 0;
        for (int y = hero.y - 60; y < hero.y - 10; ++y)
            for (int x = hero.x - 8; x < hero.x + 8; ++x) {
                const uint32_t p = c.At(x, y), q = c.At(x - 200 < 0 ? x + 200 : x - 200, y);
                const int dr = int(p >> 16) - int(q >> 16), dg = int((p >> 8) & 0xFF) - int((q >> 8) & 0xFF),
                          db = int(p & 0xFF) - int(q & 0xFF);
                n += dr * dr + dg * dg + db * db > 40 * 40;
            }
        return n;
    };
    EXPECT_TRUE(Testing::WaitUntil(
        [&] { return T().CaptureWindow(T().window, &shot) && differing(shot) > 50 * 16 / 3; }, kWatchdogMs))
        << "Hero's figure differs from the ground beside him in " << differing(shot) << " of " << 50 * 16
        << " pixels";
    // He is dressed in what the server equipped: the served breastplate's violet, which no ground,
    // prop or other person of the outpost wears, shows on his figure (lit or shaded: blue well above
    // green, red above green).
    const auto violet = [&](const Tour::Capture& c) {
        size_t n = 0;
        for (int y = std::max(0, hero.y - 220); y < std::min(c.height, hero.y); ++y)
            for (int x = std::max(0, hero.x - 60); x < std::min(c.width, hero.x + 60); ++x) {
                const uint32_t p = c.At(x, y);
                const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
                n += b > 2 * g + 20 && r > g + 25 && b > r;
            }
        return n;
    };
    EXPECT_TRUE(Testing::WaitUntil([&] { return T().CaptureWindow(T().window, &shot) && violet(shot) > 40; },
                                   kWatchdogMs))
        << "Hero's breastplate shows in " << violet(shot) << " pixels of his figure";
    // The heads-up display: the game view's children of the skill bar, the health and energy bars,
    // the compass, the start menu's bar and the target, whole inside the window.
    const auto child = [](const Dump& d, uint32_t code) -> const DumpFrame* {
        for (const DumpFrame& f : d.frames)
            if (f.code == code && d.ById(f.parent) && d.ById(f.parent)->code == GM_VIEW_CODE)
                return &f;
        return nullptr;
    };
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return child(d, HUD_SKILL_BAR) != nullptr; }, &dump))
        << dump.Texts();
    for (const auto& [code, what] : HUD_PARTS) {
        const DumpFrame* part = child(dump, code);
        ASSERT_TRUE(part) << what << " is shown";
        EXPECT_TRUE(part->x >= 0 && part->y >= 0 && part->x + part->w <= dump.width &&
                    part->y + part->h <= dump.height)
            << what << " lies inside the window: " << part->x << "," << part->y << " " << part->w << "x"
            << part->h;
    }
    // The health and energy bars read the tops the server gave Hero.
    const auto barText = [&](const Dump& d, uint32_t code) {
        const DumpFrame* part = child(d, code);
        if (part && !part->text.empty())
            return part->text;
        for (const DumpFrame& f : d.frames)
            if (part && f.kind == "Progress" && d.IsBelow(f, part->id))
                return f.text;
        return std::string();
    };
    EXPECT_TRUE(T().WaitDump(
        [&](const Dump& d) { return barText(d, 121) == "480" && barText(d, 120) == "25"; }, &dump))
        << "health " << barText(dump, 121) << ", energy " << barText(dump, 120);
    // Everyone in the outpost has a name of his own, as the server names him: no two people share
    // one. Names come a moment after their people.
    const auto named = [](const Dump& d) {
        return std::all_of(d.agents.begin(), d.agents.end(),
                           [](const DumpAgent& a) { return !a.name.empty(); });
    };
    EXPECT_TRUE(T().WaitDump(named, &dump)) << "every agent named";
    std::map<std::string, uint32_t> names;
    for (const DumpAgent& a : dump.agents) {
        const auto [other, fresh] = names.emplace(a.name, a.id);
        EXPECT_TRUE(fresh) << "agents " << other->second << " and " << a.id << " are both " << a.name;
    }
    EXPECT_EQ(MERCHANT, names["Aldo the Merchant"]);
    // The skill bar's eight slots.
    const DumpFrame* bar = child(dump, HUD_SKILL_BAR);
    EXPECT_EQ(8u, dump.Find([&](const DumpFrame& f) { return f.parent == bar->id; }).size());
    // No reward waits in Hero's auxiliary bag, so the outpost's start opens no auxiliary
    // inventory over the view.
    ASSERT_TRUE(T().Settle(&dump));
    EXPECT_EQ(nullptr, child(dump, GM_VIEW_DIALOG_INV_AUXILIARY)) << dump.Texts();
}

// A walk key held walks: the server gets the moves (61) while it is down and the stop (71) once
// it is up, and Hero's place on the map changes. The key is let go once the program has walked
// with it for a dump's time, not once the server heard of it: on a loaded machine that would walk
// Hero far from the outpost's people, whom the next legs find near where he started.
TEST_F(PlayerTour, Leg04WHeldWalks) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    const size_t moves = T().Count(T().ServerLog(), "game: received 61");
    const size_t stops = T().Count(T().ServerLog(), "game: received 71");
    T().Focus();
    Dump dump;
    T().KeyDown("w");
    T().walked = true;
    const bool held = T().Settle(&dump);
    T().KeyUp("w");
    ASSERT_TRUE(held) << "the program takes the key";
    EXPECT_TRUE(Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: received 61") > moves; },
                                   kWatchdogMs))
        << T().ServerLog();
    EXPECT_TRUE(Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: received 71") > stops; },
                                   kWatchdogMs))
        << T().ServerLog();
}

// The outpost's strollers speak now and then: each line shows in a bubble over the speaker's head,
// the bubble a child of the game view under the speaker's speech code, its text the line.
TEST_F(PlayerTour, Leg04PeopleSpeakInBubblesOverTheirHeads) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    constexpr uint32_t SPEECH = 0x2000000;
    const std::map<uint32_t, std::string> lines = {{1000, "Fine weather for a walk."},
                                                   {1001, "Have you seen the merchant's new wares?"}};
    const auto bubble = [&](const Dump& d) -> std::pair<const DumpFrame*, const DumpFrame*> {
        for (const DumpFrame& f : d.frames) {
            const auto line = lines.find(f.code - SPEECH);
            if (f.code < SPEECH || line == lines.end() || !d.ById(f.parent) ||
                d.ById(f.parent)->code != GM_VIEW_CODE)
                continue;
            for (const DumpFrame& t : d.frames)
                if ((t.id == f.id || d.IsBelow(t, f.id)) && t.text.find(line->second) != std::string::npos)
                    return {&f, &t};
        }
        return {nullptr, nullptr};
    };
    Dump dump;
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return bubble(d).second != nullptr; }, &dump, kWatchdogMs))
        << dump.Texts();
    const auto [frame, text] = bubble(dump);
    EXPECT_TRUE(frame->x >= 0 && frame->y >= 0 && frame->x + frame->w <= dump.width &&
                frame->y + frame->h <= dump.height)
        << "the bubble lies inside the window: " << frame->x << "," << frame->y << " " << frame->w << "x"
        << frame->h;
    EXPECT_TRUE(frame->Contains(text->CentreX(), text->CentreY())) << "the line is inside its bubble";
    // Over the speaker: the bubble's foot above his feet, and beside him.
    if (const DumpAgent* speaker = dump.Agent(frame->code - SPEECH); speaker && speaker->shown) {
        EXPECT_LT(frame->y + frame->h, speaker->y) << "the bubble stands over the speaker";
        EXPECT_LT(std::abs(frame->CentreX() - speaker->x), frame->w) << "the bubble stands by the speaker";
    }
}

// A right-drag over the world turns the camera: while the button is down the pointer is held (its
// motion turns the view and the pointer itself stays), and it is where the drag began once the
// button is let go. The merchant, at rest in the view before, stands elsewhere on the screen.
TEST_F(PlayerTour, Leg04RightDragTurnsTheCamera) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    Dump dump;
    ASSERT_TRUE(T().Settle(&dump));
    if (const DumpAgent* merchant = dump.Agent(MERCHANT); T().walked || !merchant || !merchant->shown) {
        EndTheProgram();
        ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    }
    ASSERT_TRUE(T().SeenStill(MERCHANT, &dump)) << "the merchant stands in the view\n" << dump.Texts();
    const DumpAgent before = *dump.Agent(MERCHANT);
    // A point of the world: inside the game view, outside every frame laid over part of it (the
    // layers over the whole view let the mouse through).
    const DumpFrame* view = nullptr;
    for (const DumpFrame* f : dump.Find([](const DumpFrame& f) { return f.code == GM_VIEW_CODE; }))
        if (!view || f->w * f->h > view->w * view->h)
            view = f;
    ASSERT_NE(nullptr, view);
    int x = -1, y = -1;
    for (int row = 1; row < 8 && x < 0; ++row)
        for (int column = 1; column < 8 && x < 0; ++column) {
            const int px = view->x + view->w * column / 8, py = view->y + view->h * row / 8;
            const auto over = [&](const DumpFrame& f) {
                const bool whole = f.x == view->x && f.y == view->y && f.w == view->w && f.h == view->h;
                return !whole && dump.IsBelow(f, view->id) && f.Contains(px, py);
            };
            if (dump.Find(over).empty()) {
                x = px;
                y = py;
            }
        }
    ASSERT_GE(x, 0) << "the world shows somewhere\n" << dump.Texts();
    T().Focus();
    T().MoveTo(x, y);
    const std::pair<int, int> start = T().Pointer();
    T().walked = true;  // the view no longer looks the way the outpost was entered
    ASSERT_TRUE(T().DragWith(3, x, y, 240, 0)) << "the program takes the press";
    ASSERT_TRUE(T().Settle(&dump));
    EXPECT_EQ(start, T().Pointer()) << "the pointer is back where the drag began";
    const DumpAgent* after = dump.Agent(MERCHANT);
    EXPECT_TRUE(!after || !after->shown || std::abs(after->x - before.x) > 20)
        << "the camera turned: the merchant was at " << before.x << ", now at " << (after ? after->x : -1);
    T().Shot("Leg04-camera-turned");
}

// The merchant: the nearest-person key makes him the target, the interact key talks to him (57) and
// his window opens with his stock; the first of it bought, the server's item model hands it over
// for its price, and the window shows Hero's gold and bag changed.
TEST_F(PlayerTour, Leg05MerchantTargetedTalkedToAndTradedWith) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    Dump dump;
    ASSERT_TRUE(T().Settle(&dump));
    if (const DumpAgent* merchant = dump.Agent(MERCHANT); T().walked || !merchant || !merchant->shown) {
        // The walk of leg 4 takes Hero where others may stand between him and the merchant, or
        // where the merchant is out of view (a loaded machine walks him further): the outpost
        // entered afresh puts him back where he arrives, the merchant the nearest of its people.
        EndTheProgram();
        ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    }
    // The merchant in view with the camera at rest: entered afresh, the outpost's people arrive
    // after Hero, and the camera glides to him.
    ASSERT_TRUE(T().SeenStill(MERCHANT, &dump)) << "the merchant stands in the view\n" << dump.Texts();
    T().Focus();
    // In an outpost Tab takes allies only; the nearest-person key (V) takes the outpost's people,
    // the merchant nearest of them.
    // Where Hero has walked another of them may stand nearer: a click on the merchant's figure
    // then makes him the target.
    T().Keys({"v"});
    ASSERT_TRUE(T().Settle(&dump));
    ASSERT_TRUE(dump.target != 0 && dump.target != dump.self) << "V targets the nearest person";
    ASSERT_NO_FATAL_FAILURE(ClickUntilTargeted(MERCHANT, &dump));
    // The interact key (space) acts on the target: his default action, which the server takes as
    // talk.
    const size_t talks = T().Count(T().ServerLog(), "game: received 57");
    T().Keys({"space"});
    ASSERT_TRUE(Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: received 57") > talks; },
                                   kWatchdogMs))
        << T().ServerLog();
    // His window: the stock with its prices, the Buy and Sell pages, and Hero's gold.
    const auto goldShown = [](const Dump& d) -> std::string {
        const DumpFrame* label = d.WithText("Gold:", "Text");
        if (!label)
            return "";
        for (const DumpFrame& f : d.frames)
            if (f.kind == "Text" && std::abs(f.CentreY() - label->CentreY()) < 6 && f.x > label->x &&
                !f.text.empty() && std::isdigit(static_cast<unsigned char>(f.text[0])))
                return f.text;
        return "";
    };
    ASSERT_TRUE(
        T().WaitDump([&](const Dump& d) { return d.WithText("Sell", "Button") && !goldShown(d).empty(); },
                     &dump, kWatchdogMs))
        << dump.Texts();
    EXPECT_EQ("100", goldShown(dump));
    // The first of the stock (a stackable the merchant sells at 30): the row that holds the first
    // price, chosen; then the detail's Buy button, the lowest of the two.
    const DumpFrame* price = nullptr;
    for (const DumpFrame& f : dump.frames)
        if (f.text == "30" && (!price || f.y < price->y))
            price = &f;
    ASSERT_TRUE(price) << dump.Texts();
    const DumpFrame* row = nullptr;
    for (const DumpFrame& f : dump.frames)
        if (f.kind == "Frame" && f.w > 200 && f.w < 500 && f.Contains(price->CentreX(), price->CentreY()) &&
            (!row || f.w * f.h < row->w * row->h))
            row = &f;
    ASSERT_TRUE(row) << dump.Texts();
    const DumpFrame* buy = nullptr;
    for (const DumpFrame& f : dump.frames)
        if (f.kind == "Button" && f.text == "Buy" && (!buy || f.y > buy->y))
            buy = &f;
    ASSERT_TRUE(buy);
    const DumpFrame buyButton = *buy, stock = *row;
    // The row chosen: the dump after the program took the click tells whether Buy takes clicks; a
    // window still being filled may take the click before the row is there, and the row is clicked
    // again.
    const auto buyEnabled = [&] {
        const DumpFrame* b = dump.ById(buyButton.id);
        return b && b->enabled;
    };
    for (int attempt = 0; attempt < 3 && !buyEnabled(); ++attempt) {
        T().ClickAt(stock.x + 40, stock.CentreY());
        ASSERT_TRUE(T().Settle(&dump)) << "the program takes the click";
    }
    ASSERT_TRUE(buyEnabled()) << "Buy takes the click once an item is chosen\n" << dump.Texts();
    T().Click(buyButton);
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            return T().ServerLog().find(
                       "game: deal for service 1: gives 30 gold and 0 items, receives 0 gold and "
                       "1 items (item 41 x 1): done") != std::string::npos;
        },
        kWatchdogMs))
        << T().ServerLog();
    EXPECT_EQ(std::string::npos, T().ServerLog().find("refused with code")) << T().ServerLog();
    EXPECT_TRUE(T().WaitDump([&](const Dump& d) { return goldShown(d) == "70"; }, &dump))
        << "the gold shown is what is left: " << goldShown(dump);
    // The Sell page lists Hero's goods, the bought stack among them at its selling price.
    T().Click(*dump.WithText("Sell", "Button"));
    EXPECT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText("10", "Text") != nullptr; }, &dump))
        << dump.Texts();
    T().Keys({"Escape"});
    EXPECT_TRUE(T().WaitDump([&](const Dump& d) { return goldShown(d).empty(); }, &dump)) << dump.Texts();
}

// Enter opens the chat's input; a typed line goes to the server (100) and shows in the chat log.
TEST_F(PlayerTour, Leg06ChatLineReachesTheServerAndTheLog) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    const size_t lines = T().Count(T().ServerLog(), "game: received 100");
    ASSERT_NO_FATAL_FAILURE(OpenTheChatsInput());
    Dump dump;
    T().Type("hello from the tour");
    T().Keys({"Return"});
    EXPECT_TRUE(Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: received 100") > lines; },
                                   kWatchdogMs))
        << T().ServerLog();
    EXPECT_TRUE(T().WaitDump(
        [](const Dump& d) {
            return !d.Find([](const DumpFrame& f) {
                         return f.kind != "Edit" &&
                                f.text.find("Hero: hello from the tour") != std::string::npos;
                     }).empty();
        },
        &dump))
        << "the line shows in the chat log as Hero's\n"
        << dump.Texts();
}

// The map key shows the world map with its places' tags; the second outpost's tag clicked and its
// travel asked travels there: a new game session and the game view again.
TEST_F(PlayerTour, Leg07WorldMapShowsItsTagsAndTravels) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    ASSERT_NO_FATAL_FAILURE(TravelThroughTheWorldMap(SECOND_OUTPOST));
    // The load screens of the arrival and the travel had their destinations' pictures to show: the
    // program names a picture it lacks, and a screen it cannot draw.
    EXPECT_EQ(0u, T().Count(T().GameLog(), "Loading screen:")) << T().GameLog();
    // The second outpost greets Hero with a character notice: the account hint popup (the game
    // view's child 296), a modal popup in the middle of the screen, reads as words and goes with a
    // click.
    Dump dump;
    const auto popupOf = [](const Dump& d) -> const DumpFrame* {
        for (const DumpFrame& f : d.frames)
            if (f.code == HINT_POPUP_CODE && d.ById(f.parent) && d.ById(f.parent)->code == GM_VIEW_CODE)
                return &f;
        return nullptr;
    };
    const auto childText = [](const Dump& d, const DumpFrame& popup, uint32_t code) {
        for (const DumpFrame& f : d.frames)
            if (f.parent == popup.id && f.code == code)
                return f.text;
        return std::string();
    };
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            const DumpFrame* popup = popupOf(d);
            return popup && !childText(d, *popup, 1).empty();
        },
        &dump))
        << dump.Texts();
    const DumpFrame popup = *popupOf(dump);
    EXPECT_EQ(350, popup.w);
    EXPECT_EQ(128, popup.h);
    EXPECT_EQ((dump.width - 350) / 2, popup.x);
    EXPECT_EQ((dump.height - 128) / 2, popup.y);
    EXPECT_EQ("Character notice", childText(dump, popup, 0));
    EXPECT_EQ("There is a notice for your account or this character.", childText(dump, popup, 1));
    T().Shot("Leg07-HintPopup");
    T().Click(popup);
    EXPECT_TRUE(T().WaitDump([&](const Dump& d) { return popupOf(d) == nullptr; }, &dump))
        << "a click closes the popup\n"
        << dump.Texts();
    // The second outpost's session holds less of the world than the first (no attributes before
    // the professions, and the first outpost's walkers still sending): the next legs start the
    // program afresh in the first.
    EndTheProgram();
}

// The part of the window's frame, inset by `inset` pixels, that shows the local server's world
// picture: its placeholder land, green over red over blue, which neither the windows' own
// backgrounds (blue over red) nor anything drawn over the map shows.
size_t WorldPicturePixels(const Tour::Capture& c, const DumpFrame& frame, int inset) {
    size_t n = 0;
    for (int y = std::max(0, frame.y + inset); y < std::min(c.height, frame.y + frame.h - inset); ++y)
        for (int x = std::max(0, frame.x + inset); x < std::min(c.width, frame.x + frame.w - inset); ++x) {
            const uint32_t p = c.At(x, y);
            const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            n += b + 10 < r && r + 10 < g;
        }
    return n;
}

// The part'th of `parts` parts of the start menu's rows: each window it lists opens from it, shows
// its frames whole inside the window, and closes with Escape. The world map shows the places'
// tags, the area map the world picture around the outpost. Returns the windows opened.
size_t StartMenuWindowsOpenAndClose(Tour& tour, size_t part, size_t parts) {
    tour.Focus();
    Dump dump;
    EXPECT_TRUE(tour.WaitDump([&](const Dump& d) { return StartMenuButton(d) != nullptr; }, &dump))
        << dump.Texts();
    if (!StartMenuButton(dump))
        return 0;
    tour.Click(*StartMenuButton(dump));
    // The whole menu, every row labelled: a row missing or not yet labelled would leave its entry
    // unpressed.
    EXPECT_TRUE(
        tour.WaitDump([&](const Dump& d) { return Labels(StartMenuRows(d)) == START_MENU_ENTRIES; }, &dump))
        << "the start menu lists every entry\n"
        << dump.Texts();
    if (part == 0)
        tour.Shot("Leg08-menu");
    // The menu's button closes it again, and so does Escape.
    tour.Click(*StartMenuButton(dump));
    EXPECT_TRUE(tour.WaitDump([&](const Dump& d) { return StartMenuRows(d).empty(); }, &dump))
        << "the menu closed";
    if (part == 0) {
        tour.Click(*StartMenuButton(dump));
        EXPECT_TRUE(tour.WaitDump([&](const Dump& d) { return !StartMenuRows(d).empty(); }, &dump));
        tour.Keys({"Escape"});
        EXPECT_TRUE(tour.WaitDump([&](const Dump& d) { return StartMenuRows(d).empty(); }, &dump))
            << "Escape closes the menu";
    }
    size_t opened = 0;
    const size_t count = START_MENU_ENTRIES.size();
    const size_t first = count * part / parts, last = count * (part + 1) / parts;
    for (size_t i = first; i < last; ++i) {
        const std::string& label = START_MENU_ENTRIES[i];
        SCOPED_TRACE(label);
        Dump before;
        bool taken = false;
        ChooseFromStartMenu(tour, label, &before, &taken);
        if (::testing::Test::HasFatalFailure())
            return opened;
        if (!taken) {
            std::cerr << label << ": not usable here\n";
            continue;
        }
        EXPECT_TRUE(tour.WaitDump([&](const Dump& d) { return OpenedWindow(before, d) != nullptr; }, &dump))
            << label << " opens a window\n"
            << dump.Texts();
        if (const DumpFrame* window = OpenedWindow(before, dump)) {
            ++opened;
            // Its frames, or its title over what it draws itself (the map window's map).
            const uint32_t id = window->id;
            EXPECT_TRUE(tour.WaitDump(
                [&](const Dump& d) {
                    const DumpFrame* shown = d.ById(id);
                    return shown && (!shown->text.empty() || d.Find([&](const DumpFrame& f) {
                                                                  return d.IsBelow(f, id);
                                                              }).size() >= 2);
                },
                &dump))
                << label << " shows its frames or its title\n"
                << dump.Texts();
            ExpectWindowsInside(dump, label);
            if (label == "World Map") {
                EXPECT_TRUE(tour.WaitDump([](const Dump& d) { return WorldMapTags(d).size() >= 2; }, &dump))
                    << "the world map shows the places' tags\n"
                    << dump.Texts();
            } else if (const DumpFrame* shown = dump.ById(id); shown && label == "Area Map") {
                // The map draws itself: its picture is looked for on the screen, inside the window's
                // border.
                const DumpFrame area = *shown;
                Tour::Capture shot;
                const size_t inside = size_t(std::max(0, area.w - 80)) * size_t(std::max(0, area.h - 80));
                EXPECT_TRUE(Testing::WaitUntil(
                    [&] {
                        return tour.CaptureWindow(tour.window, &shot) &&
                               WorldPicturePixels(shot, area, 40) > inside / 2;
                    },
                    kWatchdogMs))
                    << "the world picture fills " << WorldPicturePixels(shot, area, 40) << " of " << inside
                    << " pixels inside the area map";
            }
            std::string name = "Leg08-" + label;
            std::replace(name.begin(), name.end(), ' ', '-');
            tour.Shot(name);
        }
        tour.Keys({"Escape"});
        EXPECT_TRUE(tour.WaitDump([&](const Dump& d) { return OpenedWindow(before, d) == nullptr; }, &dump))
            << label << " closes with Escape\n"
            << dump.Texts();
        EXPECT_TRUE(tour.Alive()) << label << "\n" << tour.Err();
        if (!tour.Alive())
            break;
    }
    return opened;
}

// The start menu's windows, in three parts so that each stays well inside a case's time.
TEST_F(PlayerTour, Leg08StartMenuWindowsOpenAndCloseWithEscapePart1) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    EXPECT_GE(StartMenuWindowsOpenAndClose(T(), 0, 3), 2u);
}
TEST_F(PlayerTour, Leg08StartMenuWindowsOpenAndCloseWithEscapePart2) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    EXPECT_GE(StartMenuWindowsOpenAndClose(T(), 1, 3), 2u);
}
TEST_F(PlayerTour, Leg08StartMenuWindowsOpenAndCloseWithEscapePart3) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    EXPECT_GE(StartMenuWindowsOpenAndClose(T(), 2, 3), 2u);
}

// The windows a player opens by their keys (all bags, party search, the quest log, the
// attributes) lie whole inside the window at the size the program opens with and at 1280 x 800,
// the window resized as a player drags it; the chat with its log too.
TEST_F(PlayerTour, Leg08WindowsOpenWholeInsideTheWindowAtTwoSizes) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    T().Focus();
    Dump dump;
    const auto size = [&](int width, int height) { return T().Resize(width, height, &dump); };
    for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{1280, 800}}) {
        const std::string at = std::to_string(width) + "x" + std::to_string(height);
        ASSERT_TRUE(size(width, height)) << "the window takes " << at;
        for (const char* key : {"F9", "p", "l", "h", "i"}) {
            SCOPED_TRACE(std::string(key) + " at " + at);
            Dump before;
            ASSERT_TRUE(T().ReadDump(&before));
            T().Keys({key});
            EXPECT_TRUE(
                T().WaitDump([&](const Dump& d) { return OpenedWindow(before, d) != nullptr; }, &dump))
                << key << " opens a window\n"
                << dump.Texts();
            ExpectWindowsInside(dump, std::string(key) + " at " + at);
            // The inventory's bag grid and buttons stand inside its window.
            if (const DumpFrame* window = OpenedWindow(before, dump); window && std::string(key) == "i") {
                for (const DumpFrame* f :
                     dump.Find([&](const DumpFrame& f) { return dump.IsBelow(f, window->id); })) {
                    EXPECT_TRUE(f->x >= window->x && f->y >= window->y &&
                                f->x + f->w <= window->x + window->w && f->y + f->h <= window->y + window->h)
                        << "frame " << f->id << " (" << f->text << ") at " << f->x << "," << f->y << " "
                        << f->w << "x" << f->h << " outside the inventory at " << at;
                }
            }
            T().Shot("Leg08-" + std::string(key) + "-" + at);
            T().Keys({"Escape"});
            EXPECT_TRUE(
                T().WaitDump([&](const Dump& d) { return OpenedWindow(before, d) == nullptr; }, &dump))
                << key << " closes with Escape";
        }
    }
    // Back to the size the program opened with, for the legs after this one.
    EXPECT_TRUE(size(1024, 768));
}

// The party: Hero travels to the mission outpost, where henchman 80 waits. Hero targets him with
// a click on his figure, and the party window's invite button (beside the name field, which shows
// the target's name) adds him: the server hears it (159) and he joins. The party's mode buttons
// make the party ready for the harder mode (155), and the mission button asks for the outpost's
// missions (154); the mission window's Confirm enters the first (166): the map changes to the
// mission map.
// The server orders the travel to the mission map (421): the load screen replaces the outpost's
// view, and the next game session, whose program the order chose (the server's log says so), brings
// the mission map with a game view of its own.
TEST_F(PlayerTour, Leg09PartyInvitesAHenchmanAndEntersTheMission) {
    constexpr uint32_t HENCHMAN = 80;
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    ASSERT_NO_FATAL_FAILURE(TravelThroughTheWorldMap(MISSION_OUTPOST));
    T().Focus();
    Dump dump;
    ASSERT_NO_FATAL_FAILURE(InviteTheHenchman(HENCHMAN, &dump));
    T().Shot("Leg09-invited");
    // The caption's rows above the title's letters show the band alone: no second line of letters
    // along its top, as a title placed between pixel rows smears there.
    if (const DumpFrame* party = GameViewChild(dump, GM_VIEW_CHILD_PARTY)) {
        const auto caption = std::find_if(dump.captions.begin(), dump.captions.end(),
                                          [&](const DumpCaption& c) { return c.window == party->id; });
        ASSERT_NE(caption, dump.captions.end()) << "the party window's caption";
        const int x = party->x + 4, w = party->w * 2 / 3, y = caption->y, h = 3;
        Tour::Capture shot;
        size_t other = 0;
        EXPECT_TRUE(Testing::WaitUntil(
            [&] {
                if (!T().CaptureWindow(T().window, &shot))
                    return false;
                other = shot.CountOther(x, y, w, h, shot.At(x, y + 1));
                return other == 0;
            },
            kWatchdogMs))
            << other << " pixels other than the band's in rows " << y << " to " << y + h << " of the caption";
    }
    // The second party's invitation names its leader with his profession and level ("Bran (R12)"),
    // inside the party window.
    EXPECT_TRUE(T().WaitDump(
        [](const Dump& d) {
            return !d.Find([](const DumpFrame& f) {
                         return f.text.starts_with("Bran (") && f.text.ends_with("12)");
                     }).empty();
        },
        &dump))
        << dump.Texts();
    if (const DumpFrame* party = GameViewChild(dump, GM_VIEW_CHILD_PARTY)) {
        for (const DumpFrame& f : dump.frames) {
            if (dump.IsBelow(f, party->id) && f.kind != "Window") {
                EXPECT_LE(f.x + f.w, party->x + party->w) << "inside the party window: " << f.id;
            }
        }
    }
    // The mode buttons under the text naming the party's mode: the first makes the party ready for
    // the harder mode.
    ASSERT_TRUE(
        T().WaitDump([](const Dump& d) { return d.WithText("Normal mode", "Text") != nullptr; }, &dump))
        << dump.Texts();
    const DumpFrame modeText = *dump.WithText("Normal mode", "Text");
    const DumpFrame* ready = nullptr;
    for (const DumpFrame& f : dump.frames)
        if (f.parent == modeText.parent && f.code == 0 && f.id != modeText.id)
            ready = &f;
    ASSERT_TRUE(ready) << dump.Texts();
    const size_t readies = T().Count(T().ServerLog(), "game: received 155");
    T().Click(*ready);
    EXPECT_TRUE(Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: received 155") > readies; },
                                   kWatchdogMs))
        << T().ServerLog();
    EXPECT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText("Hard mode", "Text") != nullptr; }, &dump))
        << "the party shows its new mode\n"
        << dump.Texts();
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            const DumpFrame* button = MissionSelectButton(d);
            return button && button->enabled;
        },
        &dump))
        << dump.Texts();
    T().Click(*MissionSelectButton(dump));
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText("Confirm", "Button") != nullptr; }, &dump))
        << "the mission window opens\n"
        << dump.Texts();
    T().Shot("Leg09-missions");
    // The mission map's row, chosen with a double click: the window confirms it at once.
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText(MISSION_MAP, "Text") != nullptr; }, &dump))
        << "the window lists the mission map\n"
        << dump.Texts();
    const size_t views = T().Count(T().GameLog(), "In the game: the game view shows");
    EXPECT_TRUE(EnterTheMissionFromItsRow(&dump)) << "the mission is entered\n" << T().ServerLog();
    EXPECT_TRUE(Testing::WaitUntil(
        [&] { return T().Count(T().GameLog(), "In the game: the game view shows") > views; }, kWatchdogMs))
        << "the map changes: the game view shows the mission map\n"
        << T().GameLog();
    // The server ordered the travel (421): the party's mission program runs on a new game session.
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            return T().Count(T().ServerLog(),
                             "game: keyed after game's travel 421: the program "
                             "'keyed when 3=$mission 2=0x4000'") > 0;
        },
        kWatchdogMs))
        << "a game-to-game travel\n"
        << T().ServerLog();
    EXPECT_TRUE(T().WaitDump([](const Dump& d) { return d.inGame && d.self != 0; }, &dump, kWatchdogMs));
    T().Shot("Leg09-mission");
    // The mission reports its team agents: Y opens the party's minions window with a row for Hero's
    // hound, whose plate shows its level.
    T().Focus();
    Dump before;
    ASSERT_TRUE(T().Settle(&before));
    T().Keys({"y"});
    const auto under = [](const Dump& d, const DumpFrame& window) {
        std::string all;
        for (const DumpFrame& f : d.frames)
            if (d.IsBelow(f, window.id))
                all += std::to_string(f.id) + " " + f.kind + " " + std::to_string(f.w) + "x" +
                       std::to_string(f.h) + " " + f.text + "\n";
        return all;
    };
    EXPECT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            const DumpFrame* window = OpenedWindow(before, d);
            return window && under(d, *window).find("Level 3") != std::string::npos;
        },
        &dump))
        << "the minions window lists the hound\n"
        << (OpenedWindow(before, dump) ? under(dump, *OpenedWindow(before, dump)) : dump.Texts());
    T().Shot("Leg09-minions");
    // Hero stays in the mission map: the next legs start the program afresh in the outpost.
    EndTheProgram();
}

// The skill bar: skills are used in an explorable map (in an outpost a click on a slot picks its
// skill up to move it), so Hero travels to the mission map first; there a click on the bar's first
// slot and the key 1 each use the slot's skill (70 at the server). The server's rules end the
// recharge after the seconds of the skill's table row: until then the key cannot use it again.
TEST_F(PlayerTour, Leg10SkillBarClickAndKeyUseTheSkill) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    ASSERT_NO_FATAL_FAILURE(TravelThroughTheWorldMap(MISSION_MAP));
    T().Focus();
    Dump dump;
    const auto skillBar = [](const Dump& d) -> const DumpFrame* {
        for (const DumpFrame& f : d.frames)
            if (f.code == HUD_SKILL_BAR && d.ById(f.parent) && d.ById(f.parent)->code == GM_VIEW_CODE &&
                d.Find([&](const DumpFrame& slot) { return slot.parent == f.id; }).size() == 8)
                return &f;
        return nullptr;
    };
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return skillBar(d) != nullptr; }, &dump)) << dump.Texts();
    const DumpFrame bar = *skillBar(dump);
    std::vector<const DumpFrame*> slots = dump.Find([&](const DumpFrame& f) { return f.parent == bar.id; });
    std::sort(slots.begin(), slots.end(), [](const DumpFrame* a, const DumpFrame* b) { return a->x < b->x; });
    const DumpFrame first = *slots.front();
    const size_t uses = T().Count(T().ServerLog(), "game: received 70");
    const size_t recharged = T().Count(T().ServerLog(), "game: sent 230");
    T().Click(first);
    EXPECT_TRUE(Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: received 70") > uses; },
                                   kWatchdogMs))
        << "a click on the first slot uses its skill\n"
        << T().ServerLog();
    T().Shot("Leg10-clicked");
    // The skill recharges until the server ends the recharge; then key 1 uses it again. The end
    // reaches the program a moment after the server sent it: a key taken before that uses nothing,
    // and the key is pressed again, each time once the program took the last press.
    ASSERT_TRUE(Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: sent 230") > recharged; },
                                   kWatchdogMs))
        << "the server ends the recharge\n"
        << T().ServerLog();
    const size_t clicked = T().Count(T().ServerLog(), "game: received 70");
    const auto used = [&] { return T().Count(T().ServerLog(), "game: received 70") > clicked; };
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            T().Keys({"1"});
            return T().Settle(&dump) && (used() || (T().NextDump(&dump) && used()));
        },
        kWatchdogMs))
        << "key 1 uses the first slot's skill\n"
        << T().ServerLog();
    T().Shot("Leg10-key");
    // Tosk beside Hero is a foe: Tab makes the nearest foe the target, and the interact key
    // (space) attacks him (38), as a click on him would.
    constexpr uint32_t SPARRING_PARTNER = 51;
    ASSERT_TRUE(T().SeenStill(SPARRING_PARTNER, &dump)) << dump.Texts();
    T().Keys({"Tab"});
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return d.target == SPARRING_PARTNER; }, &dump))
        << "Tab targets the nearest foe, not " << dump.target;
    const size_t attacks = T().Count(T().ServerLog(), "game: received 38");
    T().Keys({"space"});
    EXPECT_TRUE(Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: received 38") > attacks; },
                                   kWatchdogMs))
        << "space attacks the foe\n"
        << T().ServerLog();
    // Hero stays in the mission map: the next legs start the program afresh in the outpost.
    EndTheProgram();
}

// Options from its key (F11; the game menu that F12 opens holds no Options, and the start menu's
// row is left to leg 8): the general page's "Lock the compass" (an account setting, which the
// login server keeps) flipped, the program ended at once (before the settings' usual flush) and
// started again: the box stands as it was left. In two cases: the change, then the restart.
struct CompassBox {
    bool changed = false;
    uint32_t before = 0, after = 0;
};
CompassBox s_compassBox;

// Opens Options and finds the check box by its label; the dump it was found in stays in `dump`.
std::optional<DumpFrame> OpenOptionsBox(Tour& tour, const std::string& label, Dump* dump) {
    Dump before;
    if (!tour.ReadDump(&before))
        return std::nullopt;
    tour.Keys({"F11"});
    const auto box = [&](const Dump& d) -> const DumpFrame* {
        const DumpFrame* window = OpenedWindow(before, d);
        const DumpFrame* found = d.WithText(label, "Button");
        return window && found && d.IsBelow(*found, window->id) && found->y >= 0 &&
                       found->y + found->h <= d.height
                   ? found
                   : nullptr;
    };
    if (!tour.WaitDump([&](const Dump& d) { return box(d) != nullptr; }, dump))
        return std::nullopt;
    return *box(*dump);
}

const std::string COMPASS_LOCK = "Lock the compass";

void PlayerTour::FlipTheCompassLock() {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    T().Focus();
    Dump dump;
    const std::optional<DumpFrame> box = OpenOptionsBox(T(), COMPASS_LOCK, &dump);
    ASSERT_TRUE(box) << "the options window shows " << COMPASS_LOCK << "\n" << dump.Texts();
    // Its title names the build as one number, without digit separators. Once the title's words
    // show, the window is laid out whole: the box is where the dump a moment later says.
    static const std::regex build("build [0-9]+\\)");
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) {
            const DumpFrame* title = d.WithText(" build ");
            return title && std::regex_search(title->text, build);
        },
        &dump))
        << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    const DumpFrame* placed = dump.WithText(COMPASS_LOCK, "Button");
    ASSERT_TRUE(placed) << dump.Texts();
    const DumpFrame lock = *placed;
    T().Shot("Leg11-before");
    Tour::Capture shot;
    const auto mark = [&](const DumpFrame& f) { return shot.Dominant(f.x, f.y, f.h, f.h); };
    ASSERT_TRUE(T().CaptureWindow(T().window, &shot));
    s_compassBox.before = mark(lock);
    const size_t kept = T().Count(T().ServerLog(), "login: kept the account's settings");
    T().Click(lock);
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return T().CaptureWindow(T().window, &shot) && mark(lock) != s_compassBox.before; },
        kWatchdogMs))
        << "the box changes";
    s_compassBox.after = mark(lock);
    T().Shot("Leg11-changed");
    T().Keys({"Escape"});
    // Ended at once, whether or not the settings' flush fell due: the quit writes what is left to
    // the login server, which keeps them for the next login.
    kill(T().pid, SIGINT);
    ASSERT_EQ(0, T().Wait(T().pid, kWatchdogMs)) << T().GameLog();
    T().stage = Stage::None;
    EXPECT_GT(T().Count(T().ServerLog(), "login: kept the account's settings"), kept) << T().ServerLog();
    s_compassBox.changed = true;
}

TEST_F(PlayerTour, Leg11OptionsKeepASettingAcrossARestartPart1) {
    ASSERT_NO_FATAL_FAILURE(FlipTheCompassLock());
}

TEST_F(PlayerTour, Leg11OptionsKeepASettingAcrossARestartPart2) {
    if (!s_compassBox.changed) {
        ASSERT_NO_FATAL_FAILURE(FlipTheCompassLock());
    }
    s_compassBox.changed = false;
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    T().Focus();
    Dump dump;
    const std::optional<DumpFrame> again = OpenOptionsBox(T(), COMPASS_LOCK, &dump);
    ASSERT_TRUE(again) << dump.Texts();
    Tour::Capture shot;
    const auto mark = [&](const DumpFrame& f) { return shot.Dominant(f.x, f.y, f.h, f.h); };
    EXPECT_TRUE(Testing::WaitUntil(
        [&] { return T().CaptureWindow(T().window, &shot) && mark(*again) == s_compassBox.after; },
        kWatchdogMs))
        << "the setting was kept";
    T().Shot("Leg11-after-restart");
    // Put back as it was, for the legs after this one.
    T().Click(*again);
    EXPECT_TRUE(Testing::WaitUntil(
        [&] { return T().CaptureWindow(T().window, &shot) && mark(*again) == s_compassBox.before; },
        kWatchdogMs));
    // The interface layout: its window list reads as words; with the skill bar's placement frame
    // clicked, Escape still ends it, and the skill bar stands as it stood.
    const auto skillBar = [](const Dump& d) -> const DumpFrame* {
        const std::vector<const DumpFrame*> bars = d.Find([&](const DumpFrame& f) {
            return f.code == 113 && d.ById(f.parent) && d.ById(f.parent)->code == GM_VIEW_CODE;
        });
        return bars.empty() ? nullptr : bars.front();
    };
    ASSERT_TRUE(T().ReadDump(&dump) && skillBar(dump) && dump.WithText("Interface", "Button"))
        << dump.Texts();
    const DumpFrame bar = *skillBar(dump);
    T().Click(*dump.WithText("Interface", "Button"));
    EXPECT_TRUE(
        T().WaitDump([](const Dump& d) { return d.WithText("Skill bar", "Button") != nullptr; }, &dump))
        << "the layout lists the windows by name\n"
        << dump.Texts();
    T().Click(bar);
    T().Keys({"Escape"});
    EXPECT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            const DumpFrame* now = skillBar(d);
            return !d.WithText("Options", "Window") && now && now->x == bar.x && now->y == bar.y &&
                   now->w == bar.w && now->h == bar.h;
        },
        &dump))
        << "Escape ends the layout and the skill bar keeps its place and size\n"
        << dump.Texts();
}

// Character creation to its end: the play style's Next enters the creation map (the login
// server's travel with game type 11), each page goes on with its Next until the name is asked, and
// Create makes the character, which enters the game under the name given.
TEST_F(PlayerTour, Leg12CharacterCreationEntersUnderItsName) {
    // The character list again: the program restarted.
    if (T().stage == Stage::Outpost) {
        kill(T().pid, SIGINT);
        ASSERT_EQ(0, T().Wait(T().pid, kWatchdogMs)) << T().GameLog();
        T().stage = Stage::None;
    }
    ASSERT_NO_FATAL_FAILURE(ReachCharacterList());
    Dump dump;
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText("Create", "Button") != nullptr; }, &dump))
        << dump.Texts();
    T().Click(*dump.WithText("Create", "Button"));
    T().Shot("Leg12-create");
    const std::string name = "Tour Walker";
    // The sex page's two cards each show a figure, the man's on the left and the woman's on the
    // right: a face's skin tone fills part of each half of the page, which neither card's art nor the
    // scene behind has.
    bool sexCardsSeen = false;
    const auto skinInHalf = [](const Tour::Capture& c, bool left) {
        size_t n = 0;
        for (int y = c.height / 8; y < c.height * 7 / 8; ++y)
            for (int x = left ? 0 : c.width / 2; x < (left ? c.width / 2 : c.width); ++x)
                n += SkinTone(c.At(x, y));
        return n;
    };
    const auto lookAtTheSexCards = [&] {
        sexCardsSeen = true;
        Tour::Capture shot;
        EXPECT_TRUE(Testing::WaitUntil(
            [&] {
                return T().CaptureWindow(T().window, &shot) && skinInHalf(shot, true) > 400 &&
                       skinInHalf(shot, false) > 400;
            },
            kWatchdogMs))
            << "both sex cards show a face: " << skinInHalf(shot, true) << " and " << skinInHalf(shot, false)
            << " pixels of skin";
        T().Shot("Leg12-sex");
    };
    ASSERT_TRUE(GoThroughTheCreationToTheName(&dump,
                                              [&](Dump* shown) {
                                                  if (!sexCardsSeen &&
                                                      shown->WithText("Choose a sex", "Text"))
                                                      lookAtTheSexCards();
                                              }))
        << "the name is asked\n"
        << dump.Texts();
    EXPECT_TRUE(sexCardsSeen) << "the creation passed its sex page";
    const DumpFrame field =
        *dump.Find([](const DumpFrame& f) { return f.kind == "Edit" && f.enabled; }).front();
    T().Click(field);
    // One word: the two-word rule is shown and Create waits; the second word lets it create.
    const std::string first = name.substr(0, name.find(' '));
    T().Type(first);
    EXPECT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            const DumpFrame* create = d.WithText("Create", "Button");
            return d.WithText("Two words or more: a first and a last name") && create && !create->enabled;
        },
        &dump))
        << "a one-word name shows the rule it breaks\n"
        << dump.Texts();
    // The count line says how much room the name has left, and the options below the name read
    // as words, not placeholders.
    const std::string left = std::to_string(19 - first.size()) + " characters left";
    EXPECT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            const DumpFrame* line = d.WithText(left);
            return line && line->w > 0 && line->h > 0 && !d.WithText("Option ");
        },
        &dump))
        << "the name page shows \"" << left << "\" and its options in words\n"
        << dump.Texts();
    T().Type(name.substr(first.size()));
    T().Shot("Leg12-name");
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return d.WithText("Create", "Button") != nullptr; }, &dump))
        << dump.Texts();
    T().Click(*dump.WithText("Create", "Button"));
    EXPECT_TRUE(Testing::WaitUntil(
        [&] { return T().GameLog().rfind("In the game: the game view shows") != std::string::npos; },
        kWatchdogMs));
    EXPECT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            const DumpAgent* self = d.Agent(d.self);
            return self && self->name == name;
        },
        &dump, kWatchdogMs))
        << "the new character plays under its name";
    T().stage = Stage::Outpost;
}

// Every key of the default key map pressed once in the outpost: nothing fatal, and what the keys
// open is closed again with Escape every few keys. The keys that open the chat's input come last.
// The map is pressed in four parts, each a case of its own within the case's time.
std::vector<std::string> DefaultMapKeys() {
    std::vector<std::string> keys;
    for (char c = 'a'; c <= 'z'; ++c)
        keys.push_back(std::string(1, c));
    for (char c = '0'; c <= '9'; ++c)
        keys.push_back(std::string(1, c));
    for (int f = 1; f <= 12; ++f)
        keys.push_back("F" + std::to_string(f));
    for (const char* key :
         {"Tab",         "space",       "BackSpace",    "Left",      "Right",     "Up",         "Down",
          "Insert",      "Delete",      "Home",         "End",       "Prior",     "Next",       "minus",
          "equal",       "bracketleft", "bracketright", "backslash", "semicolon", "apostrophe", "grave",
          "comma",       "period",      "KP_0",         "KP_1",      "KP_2",      "KP_3",       "KP_4",
          "KP_5",        "KP_6",        "KP_7",         "KP_8",      "KP_9",      "KP_Add",     "KP_Subtract",
          "KP_Multiply", "KP_Divide",   "KP_Decimal",   "slash",     "KP_Enter",  "Return"})
        keys.push_back(key);
    return keys;
}

void PlayerTour::PressKeysOfTheDefaultMap(size_t part, size_t parts) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    T().Focus();
    Dump dump;
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.inGame; }, &dump));
    const Dump quiet = dump;
    const std::vector<std::string> keys = DefaultMapKeys();
    const size_t first = keys.size() * part / parts, last = keys.size() * (part + 1) / parts;
    // Closes what the keys opened: Escape while the screen, once the program took the keys, holds
    // a window the outpost did not.
    const auto settle = [&] {
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(T().Settle(&dump)) << "the program takes the keys";
            if (!OpenedWindow(quiet, dump))
                return;
            T().Keys({"Escape"});
        }
    };
    for (size_t i = first; i < last; ++i) {
        T().Keys({keys[i]});
        ASSERT_TRUE(T().Alive()) << "the program ended on " << keys[i] << "\n" << T().Err();
        // A function key may open a window that takes the keys after it (F12's game menu, whose
        // default button, pressed by Space or Enter, logs out): it is closed at once.
        if (keys[i][0] == 'F' || (i - first) % 8 == 7 || i + 1 == last) {
            SCOPED_TRACE(keys[i]);
            settle();
            if (HasFatalFailure())
                return;
            T().Shot("Leg13-" + keys[i]);
        }
    }
    ASSERT_TRUE(T().Alive()) << T().Err();
    EXPECT_EQ(0u, T().Count(T().GameLog(), "Fatal:")) << T().GameLog();
}

TEST_F(PlayerTour, Leg13EveryKeyOfTheDefaultMapPart1) {
    PressKeysOfTheDefaultMap(0, 4);
}
TEST_F(PlayerTour, Leg13EveryKeyOfTheDefaultMapPart2) {
    PressKeysOfTheDefaultMap(1, 4);
}
TEST_F(PlayerTour, Leg13EveryKeyOfTheDefaultMapPart3) {
    PressKeysOfTheDefaultMap(2, 4);
}
TEST_F(PlayerTour, Leg13EveryKeyOfTheDefaultMapPart4) {
    PressKeysOfTheDefaultMap(3, 4);
    // The windows the keys opened log no error; then the program ends so that the next leg judges
    // a run of its own.
    EXPECT_EQ("", UnexpectedErrorLines(T().GameLog()));
    kill(T().pid, SIGINT);
    EXPECT_EQ(0, T().Wait(T().pid, kWatchdogMs)) << T().GameLog() << T().Err();
    T().stage = Stage::None;
}

// Ctrl+C in the terminal that started it ends the program as a quit does: exit code 0, and the
// whole run logged no error but the placeholder world's known gaps, and built no character of
// another profession's parts.
TEST_F(PlayerTour, Leg14CtrlCEndsCleanly) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    const std::string before = T().GameLog();
    kill(T().pid, SIGINT);
    EXPECT_EQ(0, T().Wait(T().pid, kWatchdogMs)) << T().GameLog() << T().Err();
    T().stage = Stage::None;
    const std::string log = T().GameLog();
    EXPECT_NE(std::string::npos, log.find("Debug: Interrupted, shutting down.")) << log;
    EXPECT_EQ("", UnexpectedErrorLines(log));
    // Every character the run showed, in the list and in the outpost, was built of its own
    // profession's parts: none stood in another's.
    EXPECT_EQ(std::string::npos, log.find("Substituting")) << log;
}

// Every text the outpost's screen shows is words: no unresolved text id, no text button without
// its label.
TEST_F(PlayerTour, Leg15EveryTextReadsAsWords) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    Dump dump;
    // The outpost whole: the heads-up display labelled and the map's load bar gone; then the
    // screen as it settles, a few dumps apart (notices come and go).
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) {
            const DumpFrame* menu = StartMenuButton(d);
            return d.inGame && d.self != 0 && menu && !menu->text.empty() && !d.WithText("Waiting");
        },
        &dump, kWatchdogMs))
        << dump.Texts();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(T().NextDump(&dump));
}

// The guild window from the start menu, placed by the game view's form: the guild's name and the
// travel button under the title, the four page tabs and the roster's ranks, all inside the window
// and clear of each other, every text words; it closes with Escape.
TEST_F(PlayerTour, Leg16GuildWindowOpensLaidOutByItsForms) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    T().Focus();
    Dump before, dump;
    bool taken = false;
    ASSERT_NO_FATAL_FAILURE(ChooseFromStartMenu(T(), "Guild", &before, &taken));
    ASSERT_TRUE(taken) << "the start menu offers the guild window";
    const std::vector<std::string> parts = {
        "Roster", "Status", "Invitations", "Alliance", "Wanderers (WND)", "Travel to guild hall", "Leader"};
    // A part of the window: the frame below it whose text is the part's.
    const auto part = [](const Dump& d, const DumpFrame& window,
                         const std::string& text) -> const DumpFrame* {
        const std::vector<const DumpFrame*> found =
            d.Find([&](const DumpFrame& f) { return f.text == text && d.IsBelow(f, window.id); });
        return found.empty() ? nullptr : found.back();
    };
    // The window: the frame whose caption is the guild window's title (frame ids are reused, so a
    // frame of the screen before may have had its id).
    const auto guildWindow = [](const Dump& d) -> const DumpFrame* {
        const std::vector<const DumpFrame*> found = d.Find([](const DumpFrame& f) {
            return (f.kind == "Window" || f.kind == "Frame") && f.text.rfind("Guild", 0) == 0 && f.w > 100;
        });
        return found.empty() ? nullptr : found.back();
    };
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            const DumpFrame* window = guildWindow(d);
            return window && std::all_of(parts.begin(), parts.end(), [&](const std::string& p) {
                       return part(d, *window, p) != nullptr;
                   });
        },
        &dump, kWatchdogMs))
        << dump.Texts();
    T().Shot("Leg16-Guild");
    const DumpFrame window = *guildWindow(dump);
    std::vector<const DumpFrame*> placed;
    for (const std::string& p : parts)
        placed.push_back(part(dump, window, p));
    for (const DumpFrame* f : placed) {
        EXPECT_TRUE(f->x >= window.x && f->y >= window.y && f->x + f->w <= window.x + window.w &&
                    f->y + f->h <= window.y + window.h)
            << f->text << " at " << f->x << "," << f->y << " " << f->w << "x" << f->h;
        for (const DumpFrame* g : placed)
            EXPECT_TRUE(f == g || f->x + f->w <= g->x || g->x + g->w <= f->x || f->y + f->h <= g->y ||
                        g->y + g->h <= f->y)
                << f->text << " over " << g->text;
    }
    // The window stands where the view's form places it, clear of the party window and of the
    // compass, however the account's windows came back from the login server of an earlier session.
    for (const DumpFrame& f : dump.frames) {
        const bool hud = (f.code == 14 || f.code == 99) && dump.ById(f.parent) &&
                         dump.ById(f.parent)->code == GM_VIEW_CODE && f.w > 0 && f.h > 0;
        EXPECT_TRUE(!hud || f.x + f.w <= window.x || window.x + window.w <= f.x || f.y + f.h <= window.y ||
                    window.y + window.h <= f.y)
            << "the guild window at " << window.x << "," << window.y << " over frame " << f.id << " ("
            << f.text << ") at " << f.x << "," << f.y << " " << f.w << "x" << f.h;
    }
    // The alliance page: the leading guild and the Wanderers in their categories. The Wanderers'
    // row chosen, their leader may take them out of the alliance: the button shows its label in the
    // row of buttons at the page's foot, 150 wide, inside the window.
    T().Click(*part(dump, window, "Alliance"));
    const auto inWindow = [&](const Dump& d, const std::string& text,
                              const std::string& kind) -> const DumpFrame* {
        const DumpFrame* w = guildWindow(d);
        const std::vector<const DumpFrame*> found = d.Find(
            [&](const DumpFrame& f) { return w && f.text == text && f.kind == kind && d.IsBelow(f, w->id); });
        return found.empty() ? nullptr : found.back();
    };
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            return inWindow(d, "Allies (ALY)", "Text") != nullptr &&
                   inWindow(d, "Wanderers (WND)", "Text") != nullptr;
        },
        &dump, kWatchdogMs))
        << "the alliance page lists the two guilds\n"
        << dump.Texts();
    T().Click(*inWindow(dump, "Wanderers (WND)", "Text"));
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            const DumpFrame* leave = inWindow(d, "Leave alliance", "Button");
            return leave && leave->enabled && leave->w >= 140;
        },
        &dump, kWatchdogMs))
        << "the leave button shows with its label\n"
        << dump.Texts();
    T().Shot("Leg16-Alliance");
    // Each guild's row tells when it joined, its year in four plain digits.
    const std::vector<const DumpFrame*> joined =
        dump.Find([](const DumpFrame& f) { return f.text.rfind("Joined ", 0) == 0; });
    EXPECT_EQ(2u, joined.size()) << dump.Texts();
    for (const DumpFrame* f : joined)
        EXPECT_TRUE(std::regex_match(f->text, std::regex("Joined [0-9]{1,2}/[0-9]{1,2}/[0-9]{4}")))
            << f->text;
    const DumpFrame leave = *inWindow(dump, "Leave alliance", "Button");
    const DumpFrame alliance = *guildWindow(dump);
    EXPECT_TRUE(leave.x >= alliance.x && leave.y >= alliance.y &&
                leave.x + leave.w <= alliance.x + alliance.w && leave.y + leave.h <= alliance.y + alliance.h)
        << "the leave button at " << leave.x << "," << leave.y << " " << leave.w << "x" << leave.h;
    // The status page shows the message of the day over the history; the invitations page its
    // guest invitations (the Far Guild's invitation is the alliance's, on the alliance page).
    for (const auto& [tab, shown] :
         {std::pair{"Status", "Welcome to the Wanderers"}, std::pair{"Invitations", "Guest invitations"}}) {
        const DumpFrame* tabButton = part(dump, *guildWindow(dump), tab);
        ASSERT_TRUE(tabButton) << tab << "\n" << dump.Texts();
        T().Click(*tabButton);
        EXPECT_TRUE(T().WaitDump(
            [&](const Dump& d) {
                const DumpFrame* w = guildWindow(d);
                return w && part(d, *w, shown) != nullptr;
            },
            &dump, kWatchdogMs))
            << tab << " shows " << shown << "\n"
            << dump.Texts();
        T().Shot(std::string("Leg16-") + tab);
    }
    T().Keys({"Escape"});
    EXPECT_TRUE(T().WaitDump([&](const Dump& d) { return guildWindow(d) == nullptr; }, &dump))
        << dump.Texts();
}

// People of the outpost, each made the target by a click on his figure and talked to with the
// interact key (space): each opens his window, whole inside the game's window and in words, and the
// window's Cancel button (or Escape, where it has none) closes it again. A single click on a person
// who talks already talks to him: the window it opens is closed the same way before the key.
void PlayerTour::TalkedToOpenTheirWindows(const std::vector<std::pair<uint32_t, std::string>>& people,
                                          const std::vector<std::string>& words) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    Dump dump;
    ASSERT_TRUE(T().Settle(&dump));
    if (T().walked) {
        // A walk of an earlier leg leaves Hero where others may stand before them: the outpost
        // entered afresh puts him back where he arrives.
        EndTheProgram();
        ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    }
    T().Focus();
    for (const auto& [agent, name] : people) {
        SCOPED_TRACE(name);
        Dump start;
        ASSERT_TRUE(T().Settle(&start));
        // A game window with its frames laid out below it, which the screen before the clicks did
        // not show: the topmost such window (a person may open two, his services and his faction).
        const auto opened = [&](const Dump& d) -> const DumpFrame* {
            const DumpFrame* top = nullptr;
            for (const DumpFrame& f : d.frames) {
                const DumpFrame* then = start.ById(f.id);
                if (f.kind == "Window" && f.w > 0 && f.h > 0 &&
                    !(then && then->kind == f.kind && then->text == f.text) &&
                    d.Find([&](const DumpFrame& c) { return d.IsBelow(c, f.id); }).size() >= 2)
                    top = &f;
            }
            return top;
        };
        // Each window that opened, topmost first, by its own button that ends it where it has one
        // (the stylist's Cancel, which undoes the choices made; a vendor page's Done), else by
        // Escape: none is left after.
        const auto close = [&](const Dump& d) {
            Dump now = d;
            for (int windows = 0; windows < 4 && opened(now); ++windows) {
                const uint32_t window = opened(now)->id;
                const DumpFrame* end = nullptr;
                for (const char* label : {"Cancel", "Done"})
                    for (const DumpFrame* f : now.Find([&](const DumpFrame& f) {
                             return f.kind == "Button" && f.text == label && f.enabled &&
                                    now.IsBelow(f, window);
                         }))
                        end = end ? end : f;
                if (end)
                    T().Click(*end);
                else
                    T().Keys({"Escape"});
                EXPECT_TRUE(T().WaitDump(
                    [&](const Dump& after) { return !opened(after) || opened(after)->id != window; }, &now))
                    << name << "'s window " << window << " closes\n"
                    << now.Texts();
            }
            EXPECT_EQ(nullptr, opened(now)) << name << "'s windows close\n" << now.Texts();
            dump = now;
        };
        Dump before;
        ASSERT_NO_FATAL_FAILURE(ClickUntilTargeted(agent, &before));
        ASSERT_TRUE(T().Settle(&before));
        if (opened(before)) {
            ASSERT_NO_FATAL_FAILURE(close(before));
        }
        const size_t talks = T().Count(T().ServerLog(), "game: received 57");
        T().Keys({"space"});
        ASSERT_TRUE(Testing::WaitUntil(
            [&] { return T().Count(T().ServerLog(), "game: received 57") > talks; }, kWatchdogMs))
            << T().ServerLog();
        ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return opened(d) != nullptr; }, &dump, kWatchdogMs))
            << name << " opens a window\n"
            << dump.Texts();
        ExpectWindowsInside(dump, name);
        const uint32_t window = opened(dump)->id;
        for (const std::string& w : words)
            EXPECT_FALSE(
                dump.Find([&](const DumpFrame& f) { return f.text == w && dump.IsBelow(f, window); }).empty())
                << name << "'s window shows \"" << w << "\"\n"
                << dump.Texts();
        // No text reads as the name its code gives it ("Vn guild ...").
        for (const DumpFrame& f : dump.frames)
            EXPECT_NE(0u, f.text.rfind("Vn ", 0)) << "frame " << f.id << " reads as a code name: " << f.text;
        // What he says as he is talked to comes to the chat as his line: his name before it.
        std::string speaker;
        for (const DumpAgent& a : dump.agents)
            speaker = a.id == agent ? a.name : speaker;
        EXPECT_FALSE(speaker.empty()) << name << " has a name\n" << dump.Texts();
        const auto spoken = [&](const Dump& d) {
            for (const DumpFrame& chat : d.frames)
                if (chat.code == 13 && d.ById(chat.parent) && d.ById(chat.parent)->code == GM_VIEW_CODE)
                    return !d.Find([&](const DumpFrame& f) {
                                 return f.kind == "TextButton" && f.text == speaker && d.IsBelow(f, chat.id);
                             }).empty();
            return false;
        };
        EXPECT_TRUE(!speaker.empty() && T().WaitDump(spoken, &dump, kWatchdogMs))
            << "the chat gives " << name << "'s line with his name, " << speaker << "\n"
            << dump.Texts();
        T().Shot("Leg18-" + name);
        ASSERT_NO_FATAL_FAILURE(close(dump));
        ASSERT_TRUE(T().Alive()) << T().Err();
    }
}

// The guild registrar opens his pages of guild services.
TEST_F(PlayerTour, Leg18GuildRegistrarOpensHisServicePagesWhenTalkedTo) {
    TalkedToOpenTheirWindows({{49, "Guild-Registrar"}});
}

// The mercenary registrar opens the mercenary roster: its buttons, the slot's note and the chatter
// read as words.
TEST_F(PlayerTour, Leg18MercenaryRegistrarOpensTheRosterWhenTalkedTo) {
    TalkedToOpenTheirWindows({{32, "Mercenaries"}}, {"Enlist", "Dismiss"});
}

// The stylist opens the hair style window: every label over its pickers reads its words (the face
// label's text is one the program encodes itself, which no security field may turn into the empty
// text).
TEST_F(PlayerTour, Leg18StylistOpensTheHairStyleWindowWhenTalkedTo) {
    TalkedToOpenTheirWindows({{31, "Stylist"}}, {"Face", "Hair style", "Hair color", "Skin color", "Height"});
}

// Two accounts. The first is asked nothing at login and is no game master: "/.chatDump" typed in
// the chat goes to the server as a line. The second, logged in with its own e-mail and password,
// is asked once how skill descriptions should read (answered "Concise"), plays its own Warden, and
// as a game master its "/.chatDump" writes the chat log to a file that the chat names, and nothing
// goes to the server.
TEST_F(PlayerTour, Leg17OnlyTheSecondAccountIsAGameMasterAskedHowSkillTextsRead) {
    const auto offered = [](const Dump& d) {
        return d.WithText("Concise", "Button") != nullptr || d.WithText("Concise sample") != nullptr;
    };
    const auto chatDump = [&] {
        ASSERT_NO_FATAL_FAILURE(OpenTheChatsInput());
        T().Type("/.chatDump");
        T().Keys({"Return"});
    };
    Dump dump;

    SCOPED_TRACE("the first account");
    EndTheProgram();
    ASSERT_NO_FATAL_FAILURE(ReachCharacterList());
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText("Hero", "Text") != nullptr; }, &dump));
    EXPECT_FALSE(offered(dump)) << dump.Texts();
    ASSERT_NO_FATAL_FAILURE(PlayHero());
    size_t lines = T().Count(T().ServerLog(), "game: received 100");
    ASSERT_NO_FATAL_FAILURE(chatDump());
    EXPECT_TRUE(Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: received 100") > lines; },
                                   kWatchdogMs))
        << "the command is a line for the server\n"
        << T().ServerLog();
    ASSERT_TRUE(T().Settle(&dump));
    EXPECT_FALSE(dump.WithText("The chat log was written to")) << dump.Texts();
    EndTheProgram();

    SCOPED_TRACE("the second account");
    ASSERT_NO_FATAL_FAILURE(ReachLoginScreen());
    ASSERT_NO_FATAL_FAILURE(LogIn("warden@vh.invalid", "warden-pass"));
    ASSERT_TRUE(T().WaitDump(offered, &dump, kWatchdogMs)) << "the skill-text offer shows\n" << dump.Texts();
    T().Shot("Leg17-SkillTextOffer");
    const DumpFrame* concise = dump.WithText("Concise", "Button");
    ASSERT_TRUE(concise) << dump.Texts();
    T().Click(*concise);
    EXPECT_TRUE(T().WaitDump([&](const Dump& d) { return !offered(d); }, &dump)) << "the offer is answered\n"
                                                                                 << dump.Texts();
    ASSERT_NO_FATAL_FAILURE(PlayHero("Warden"));
    EXPECT_TRUE(
        Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: sent 366") > 0; }, kWatchdogMs))
        << "the game master's right\n"
        << T().ServerLog();
    lines = T().Count(T().ServerLog(), "game: received 100");
    ASSERT_NO_FATAL_FAILURE(chatDump());
    EXPECT_TRUE(T().WaitDump(
        [](const Dump& d) { return d.WithText("The chat log was written to") != nullptr; }, &dump))
        << "the chat names the dump's file\n"
        << dump.Texts();
    T().Shot("Leg17-ChatDump");
    EXPECT_EQ(lines, T().Count(T().ServerLog(), "game: received 100")) << "the command stays in the program";
    // The game master's developer tools: Ctrl+Shift+F5 the sound dialog, Ctrl+Shift+F6 the text
    // styles, each closed again by its key.
    for (const auto& [key, title] :
         {std::pair{"ctrl+shift+F5", "DlgDevSound"}, std::pair{"ctrl+shift+F6", "DlgDevText"}}) {
        SCOPED_TRACE(title);
        T().Focus();
        T().Keys({key});
        ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return d.WithText(title) != nullptr; }, &dump))
            << "the developer dialog opens\n"
            << dump.Texts();
        T().Shot(std::string("Leg17-") + title);
        T().Keys({key});
        EXPECT_TRUE(T().WaitDump([&](const Dump& d) { return d.WithText(title) == nullptr; }, &dump))
            << "the developer dialog closes\n"
            << dump.Texts();
    }
    EndTheProgram();
}

}  // namespace PlayerTourTesting
