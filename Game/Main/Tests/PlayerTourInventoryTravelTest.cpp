// The tour's leg of a person's inventory on his travels: what Hero carries, wears and moved in Dawn
// Fen is what the inventory window shows in Oak Point and again back in Dawn Fen, the player's way
// (the pointer and keys of the X server at the places the interface dump gives) and checked by what
// the window shows and the local server's log.
#include "Game/Main/Tests/PlayerTour.h"

namespace PlayerTourInventoryTravelLocal {

using namespace PlayerTourTesting;

// The local server's tunic, in the backpack at first.
constexpr uint32_t TUNIC = 3;
// The inventory window's children: the open bag (its bag slot's code) and the bag bar; a bag's
// slot n is its child n + 2.
constexpr uint32_t INV_BAR = 6, FIRST_SLOT = 2;

class PlayerTourInventoryTravel : public PlayerTour {
protected:
    static const DumpFrame* Inventory(const Dump& d) {
        for (const DumpDialog& row : d.dialogs)
            if (row.name == "Inventory" && row.frame)
                return d.ById(row.frame);
        return nullptr;
    }
    static const DumpFrame* Child(const Dump& d, uint32_t parent, uint32_t code) {
        for (const DumpFrame& f : d.frames)
            if (f.parent == parent && f.code == code)
                return &f;
        return nullptr;
    }
    // What the open inventory window shows: each item picture under it (the part of the window it
    // is in, the slot, the item and the count), the bag bar's places and every number text (the
    // gold), one line each in the window's order.
    static std::string Shown(const Dump& d) {
        const DumpFrame* inventory = Inventory(d);
        if (!inventory)
            return "";
        std::string out;
        for (const DumpItem& shown : d.items) {
            const DumpFrame* slot = d.ById(shown.frame);
            if (!slot || slot->w <= 0 || !d.IsBelow(*slot, inventory->id))
                continue;
            const DumpFrame* part = slot;
            while (part && part->parent != inventory->id)
                part = d.ById(part->parent);
            out += "part " + std::to_string(part ? part->code : 0) + " slot " + std::to_string(slot->code) +
                   ": item " + std::to_string(shown.item) + " x " + std::to_string(shown.count) + "\n";
        }
        if (const DumpFrame* bar = Child(d, inventory->id, INV_BAR)) {
            size_t places = 0;
            for (const DumpFrame& f : d.frames)
                places += f.parent == bar->id && f.w > 0;
            out += "bag bar: " + std::to_string(places) + " places\n";
        }
        for (const DumpFrame& f : d.frames)
            if (d.IsBelow(f, inventory->id) && !f.text.empty() && std::isdigit(uint8_t(f.text[0])))
                out += f.kind + " text: " + f.text + "\n";
        return out;
    }
    // The inventory window open (its key) on the bag at the bar's place, until it shows an item.
    void OpenTheBag(uint32_t place, Dump* dump) {
        T().Focus();
        ASSERT_TRUE(T().Settle(dump));
        if (!Inventory(*dump)) {
            T().Keys({"i"});
            ASSERT_TRUE(T().WaitDump([](const Dump& d) { return Inventory(d) != nullptr; }, dump))
                << "the inventory opens with its key\n"
                << dump->Texts();
        }
        const DumpFrame* bar = Child(*dump, Inventory(*dump)->id, INV_BAR);
        ASSERT_TRUE(bar) << dump->Texts();
        const DumpFrame* button = Child(*dump, bar->id, place);
        ASSERT_TRUE(button) << "the bag bar's place " << place << "\n" << dump->Texts();
        const uint32_t inventory = Inventory(*dump)->id;
        T().Click(*button);
        ASSERT_TRUE(T().WaitDump(
            [&](const Dump& d) {
                const DumpFrame* bag = Child(d, inventory, place);
                return bag && Shown(d).find("part " + std::to_string(place) + " ") != std::string::npos;
            },
            dump))
            << "the bag at place " << place << " opens with its items\n"
            << dump->Texts();
    }
    // What the window shows of the backpack and the second bag, each opened in turn.
    std::string BothBags(Dump* dump) {
        std::string both;
        for (const uint32_t place : {1u, 0u}) {
            OpenTheBag(place, dump);
            if (HasFatalFailure())
                return "";
            // A second's frames later: the bag shows whole.
            T().NextDump(dump);
            both += Shown(*dump);
        }
        return both;
    }
};

// Hero moves the tunic within his backpack in Dawn Fen, travels by the world map to Oak Point and
// opens his inventory: the same two bags, the same items in the same slots (the tunic where he put
// it), the same equipment and gold; back in Dawn Fen, the same again, and again after the run
// command is run anew. The local server's log says the inventory arrived as it keeps it, not from
// the start.
TEST_F(PlayerTourInventoryTravel, Leg48HeroFindsHisInventoryAsHeLeftItInOakPointAndBackInDawnFen) {
    // From a server of its own with the starting inventories: earlier legs may have moved Hero's
    // things.
    if (T().ServerRuns()) {
        ASSERT_NO_FATAL_FAILURE(T().RestartServerWithStartingInventories());
    }
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    Dump dump;
    ASSERT_NO_FATAL_FAILURE(OpenTheBag(0, &dump));
    const DumpFrame* inventory = Inventory(dump);
    const DumpFrame* backpack = Child(dump, inventory->id, 0);
    ASSERT_TRUE(backpack);
    // The tunic onto the backpack's last empty slot.
    const DumpFrame* tunic = nullptr;
    const DumpFrame* empty = nullptr;
    for (const DumpFrame& f : dump.frames) {
        if (f.parent != backpack->id || f.code < FIRST_SLOT || f.w <= 0)
            continue;
        const auto shown = std::find_if(dump.items.begin(), dump.items.end(),
                                        [&](const DumpItem& i) { return i.frame == f.id; });
        if (shown == dump.items.end())
            empty = !empty || f.code > empty->code ? &f : empty;
        else if (shown->item == TUNIC)
            tunic = &f;
    }
    ASSERT_TRUE(tunic && empty) << Shown(dump) << dump.Texts();
    const DumpFrame from = *tunic, to = *empty;
    const size_t moves = T().Count(T().ServerLog(), "game: received 114");
    T().MoveTo(from.CentreX(), from.CentreY());
    T().Button(true);
    constexpr int STEPS = 8;
    for (int i = 1; i <= STEPS; ++i)
        T().MoveTo(from.CentreX() + (to.CentreX() - from.CentreX()) * i / STEPS,
                   from.CentreY() + (to.CentreY() - from.CentreY()) * i / STEPS);
    T().Button(false);
    ASSERT_TRUE(Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: received 114") > moves; },
                                   kWatchdogMs))
        << "the move is asked of the server\n"
        << T().ServerLog();
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            return std::any_of(d.items.begin(), d.items.end(),
                               [&](const DumpItem& i) { return i.frame == to.id && i.item == TUNIC; });
        },
        &dump))
        << "the tunic lies where it was dropped\n"
        << Shown(dump);
    T().Shot("Leg48-tunic-moved");
    const std::string left = BothBags(&dump);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(std::string::npos, left.find("item " + std::to_string(TUNIC) + " x")) << left;

    for (const std::string& place : {MISSION_OUTPOST, std::string("Dawn Fen")}) {
        SCOPED_TRACE(place);
        const size_t kept = T().Count(T().ServerLog(), "game: Hero's inventory as kept");
        ASSERT_NO_FATAL_FAILURE(TravelThroughTheWorldMap(place));
        // The server logs the inventory it sends as it sends it, which the travel's end need not wait for.
        EXPECT_TRUE(Testing::WaitUntil(
            [&] { return T().Count(T().ServerLog(), "game: Hero's inventory as kept") > kept; }, kWatchdogMs))
            << T().ServerLog();
        std::string found;
        EXPECT_TRUE(Testing::WaitUntil(
            [&] {
                found = BothBags(&dump);
                return found == left || HasFatalFailure();
            },
            kWatchdogMs))
            << "the inventory as Hero left it\nleft:\n"
            << left << "found:\n"
            << found;
        ASSERT_FALSE(HasFatalFailure());
        T().Shot("Leg48-inventory-in-" + place);
    }
    // The run command run again: the server keeps Hero's inventory in the run folder, and Dawn Fen
    // shows it as he left it.
    ASSERT_NO_FATAL_FAILURE(T().RestartServer());
    EXPECT_NE(std::string::npos, T().ServerLog().find("inventories: kept in")) << T().ServerLog();
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    ASSERT_NO_FATAL_FAILURE(OpenTheBag(0, &dump));
    std::string found;
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            found = BothBags(&dump);
            return found == left || HasFatalFailure();
        },
        kWatchdogMs))
        << "the inventory as Hero left it before the restart\nleft:\n"
        << left << "found:\n"
        << found;
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(std::string::npos, T().ServerLog().find("game: Hero's inventory as kept")) << T().ServerLog();
    T().Shot("Leg48-inventory-after-restart");
    // The next legs start from the starting inventory.
    ASSERT_NO_FATAL_FAILURE(T().RestartServerWithStartingInventories());
}

}  // namespace PlayerTourInventoryTravelLocal
