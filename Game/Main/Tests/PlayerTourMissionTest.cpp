// The tour's mission: fought and won the player's way, and left the two ways a player leaves one.
// The sparring partner stands off in the mission map; Tab targets him, Space walks Hero over
// and attacks; his health bar falls blow by blow until he falls and stays down, the task tracker
// moves on to the way back, the completion shows its reward, and the party is taken back to the
// outpost, where the reward waits in the auxiliary bag's window. A resign takes it back too; the world map
// inside the mission shows its places.
#include "Game/Main/Tests/PlayerTour.h"

namespace PlayerTourTesting {

// The screens leg's list of the open rows.
std::string OpenRows(const Dump& d);

namespace {

constexpr uint32_t HERO = 10;
constexpr uint32_t SPARRING_PARTNER = 50;
constexpr uint32_t STATUS_DEAD = 0x10;
const std::string FIRST_OBJECTIVE = "Defeat the sparring partner";
const std::string WAY_BACK_OBJECTIVE = "Return to the outpost";

int HealthOf(const Dump& d, uint32_t agent) {
    const DumpAgent* a = d.Agent(agent);
    return a ? a->health : -1;
}

bool Down(const Dump& d, uint32_t agent) {
    const DumpAgent* a = d.Agent(agent);
    return a && (a->status & STATUS_DEAD) && a->health == 0;
}

// The travel back: the server's order leads the next game session to the mission outpost, whose
// game view shows Hero again.
void ExpectBackInTheOutpost(Tour& tour, size_t keyed, const std::string& shot) {
    EXPECT_TRUE(Testing::WaitUntil(
        [&] { return tour.Count(tour.ServerLog(), "'keyed when 3=$missionOutpost'") > keyed; }, kWatchdogMs))
        << "the server sends the party back to the outpost\n"
        << tour.ServerLog();
    Dump dump;
    EXPECT_TRUE(
        tour.WaitDump([](const Dump& d) { return d.inGame && d.self == HERO && !d.Agent(SPARRING_PARTNER); },
                      &dump, kWatchdogMs))
        << "the game view shows Hero in the outpost\n"
        << dump.Texts();
    tour.Shot(shot);
    // The outpost's party window, grown by an invitation, and the chat below it share the left
    // edge: the chat's top gives way under the window, so neither hides the other's lines.
    const auto child = [&](uint32_t code) {
        const std::vector<const DumpFrame*> found = dump.Find([&](const DumpFrame& f) {
            const DumpFrame* parent = dump.ById(f.parent);
            return f.code == code && parent && parent->code == GM_VIEW_CODE && f.w > 0 && f.h > 0;
        });
        return found.empty() ? nullptr : found.front();
    };
    const DumpFrame* party = child(99);
    const DumpFrame* chat = child(13);
    const bool above = party && chat && party->x < chat->x + chat->w && chat->x < party->x + party->w;
    EXPECT_TRUE(!above || party->y + party->h <= chat->y)
        << "the party window " << Box(party->x, party->y, party->w, party->h) << " ends above the chat "
        << Box(chat->x, chat->y, chat->w, chat->h);
}

// The mission's reward waits in the auxiliary bag: the outpost the party comes back to opens the
// bag's window with it, judged by the rule; Take all moves it into the bags, and the window closes
// with its last item.
void TakeTheMissionsReward(Tour& tour) {
    const uint32_t row = RowNamed("InvAuxiliary");
    const auto takeAll = [row](const Dump& d) -> const DumpFrame* {
        const DumpFrame* window = d.Dialog(row);
        const DumpFrame* button = d.WithText("Take all", "Button");
        return window && button && d.IsBelow(*button, window->id) && button->w > 0 ? button : nullptr;
    };
    Dump dump;
    ASSERT_TRUE(tour.WaitDump([&](const Dump& d) { return takeAll(d) != nullptr; }, &dump))
        << "the outpost offers the mission's reward\n"
        << OpenRows(dump) << "\n"
        << dump.Texts();
    ASSERT_TRUE(tour.Settle(&dump));
    const DumpFrame* window = dump.Dialog(row);
    ASSERT_TRUE(window && takeAll(dump)) << dump.Texts();
    const bool shown = std::any_of(dump.items.begin(), dump.items.end(), [&](const DumpItem& item) {
        const DumpFrame* slot = dump.ById(item.frame);
        return item.item && slot && dump.IsBelow(*slot, window->id);
    });
    EXPECT_TRUE(shown) << "the reward lies in a slot of the window";
    ExpectWindowsInside(dump, "InvAuxiliary");
    tour.Shot("Leg22-reward");
    tour.Click(*takeAll(dump));
    EXPECT_TRUE(tour.WaitDump([row](const Dump& d) { return !d.Dialog(row); }, &dump))
        << "the window closes once its items are taken\n"
        << dump.Texts();
    EXPECT_NE(std::string::npos, tour.ServerLog().find("game: received 115")) << "Take all asks the server";
}

}  // namespace

// Leg 22: the mission fought and won.
TEST_F(PlayerTour, Leg22TheMissionFoughtWonAndLeftForTheOutpost) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    ASSERT_NO_FATAL_FAILURE(TravelThroughTheWorldMap(MISSION_MAP));
    T().Focus();
    Dump dump;
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText(FIRST_OBJECTIVE) != nullptr; }, &dump))
        << "the task tracker shows the mission's first objective\n"
        << dump.Texts();
    ASSERT_TRUE(T().SeenStill(SPARRING_PARTNER, &dump)) << dump.Texts();
    EXPECT_EQ(1000, HealthOf(dump, SPARRING_PARTNER)) << "he stands unhurt";
    // Tab targets the foes nearest first: Tosk beside Hero, then the sparring partner (a click on
    // him would attack him at once, as his default action).
    for (int press = 0; press < 4 && dump.target != SPARRING_PARTNER; ++press) {
        T().Keys({"Tab"});
        ASSERT_TRUE(T().Settle(&dump));
    }
    ASSERT_EQ(SPARRING_PARTNER, dump.target) << "Tab reaches the sparring partner";
    const DumpAgent far = *dump.Agent(SPARRING_PARTNER);
    T().Shot("Leg22-targeted");
    const size_t keyed = T().Count(T().ServerLog(), "'keyed when 3=$missionOutpost'");
    T().Keys({"space"});
    // Space walks Hero over: the view follows Hero, so the partner comes nearer on the screen.
    EXPECT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            const DumpAgent* near = d.Agent(SPARRING_PARTNER);
            return near && near->shown && std::abs(near->y - far.y) + std::abs(near->x - far.x) > 40;
        },
        &dump))
        << "Hero walks to him\n"
        << T().ServerLog();
    // His health bar falls as the blows land, and he fights back.
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) {
            const int health = HealthOf(d, SPARRING_PARTNER);
            return health > 0 && health < 1000;
        },
        &dump))
        << "his health falls\n"
        << T().ServerLog();
    T().Shot("Leg22-hit");
    EXPECT_TRUE(
        T().WaitDump([](const Dump& d) { return HealthOf(d, HERO) >= 0 && HealthOf(d, HERO) < 1000; }, &dump))
        << "the sparring partner fights back";
    // He falls and lies there.
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return Down(d, SPARRING_PARTNER); }, &dump))
        << "he falls\n"
        << T().ServerLog();
    T().Shot("Leg22-down");
    // The objective ticks: the tracker moves on to the way back.
    EXPECT_TRUE(T().WaitDump(
        [](const Dump& d) { return !d.WithText(FIRST_OBJECTIVE) && d.WithText(WAY_BACK_OBJECTIVE); }, &dump))
        << "the first objective is done\n"
        << dump.Texts();
    // The completion shows its reward.
    EXPECT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText("Reward: 1,000") != nullptr; }, &dump))
        << "the completion's reward shows\n"
        << dump.Texts();
    T().Shot("Leg22-complete");
    // Still down a moment later.
    ASSERT_TRUE(T().NextDump(&dump));
    ASSERT_TRUE(T().NextDump(&dump));
    if (dump.Agent(SPARRING_PARTNER)) {
        EXPECT_TRUE(Down(dump, SPARRING_PARTNER)) << "he stays down";
    }
    ASSERT_NO_FATAL_FAILURE(ExpectBackInTheOutpost(T(), keyed, "Leg22-back"));
    ASSERT_NO_FATAL_FAILURE(TakeTheMissionsReward(T()));
}

// Leg 23: inside the mission the world map shows its places, and "/resign" in the chat takes the
// party back to the outpost.
TEST_F(PlayerTour, Leg23TheMissionsWorldMapAndAResign) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    ASSERT_NO_FATAL_FAILURE(TravelThroughTheWorldMap(MISSION_MAP));
    T().Focus();
    T().Keys({"m"});
    Dump dump;
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) {
            std::set<std::string> names;
            for (const DumpFrame& tag : WorldMapTags(d))
                names.insert(tag.text);
            return names.count(MISSION_MAP) && names.count(MISSION_OUTPOST);
        },
        &dump))
        << "the world map shows the mission and the outpost it is entered from\n"
        << dump.Texts();
    T().Shot("Leg23-worldmap");
    T().Keys({"Escape"});
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return !WorldMap(d); }, &dump)) << dump.Texts();
    const size_t keyed = T().Count(T().ServerLog(), "'keyed when 3=$missionOutpost'");
    ASSERT_NO_FATAL_FAILURE(OpenTheChatsInput());
    T().Type("/resign");
    T().Keys({"Return"});
    EXPECT_TRUE(T().WaitDump(
        [](const Dump& d) { return d.WithText("Your party has been defeated.") != nullptr; }, &dump))
        << "the chat tells of the defeat\n"
        << dump.Texts();
    T().Shot("Leg23-resigned");
    ASSERT_NO_FATAL_FAILURE(ExpectBackInTheOutpost(T(), keyed, "Leg23-back"));
}

}  // namespace PlayerTourTesting
