// The tour's items and trade: what a player does with the things Hero carries and with the people
// who buy, sell and trade them, each the player's way (the pointer and the keys of the X server at
// places the interface dump gives) and checked by what the program shows: the items its pictures
// show where (the dump's item lines), its windows and texts, and the local server's log.
#include "Game/Main/Tests/PlayerTour.h"

namespace {

using namespace PlayerTourTesting;

// The local server's items and people (its script's ids).
constexpr uint32_t SHIELD = 2, TUNIC = 3, BREASTPLATE = 11, DUST = 43, DUST_STACK = 44;
constexpr uint32_t JOURNAL = 6, LOOSE_PAGE = 7;
constexpr uint32_t SWORD = 1, GREAVES = 12, DYE = 21, SALVAGE_KIT = 22, NOTCHED_BLADE = 23, TOME = 24,
                   POMMEL = 25;
constexpr uint32_t CHEST = 21, ALLY = 60, TRADER = 43;
// The inventory window's children: the open bag (its bag slot's code), the bag bar, the doll; a
// bag's slot n is its child n + 2.
constexpr uint32_t INV_BAR_CODE = 6, INV_DOLL_CODE = 7, INV_ROSTER_CODE = 9, BAG_FIRST_SLOT = 2;
// Aldwin, the account's first hero (agent 70), and the first of his items (his sword; his armour
// follows).
constexpr uint32_t ALDWIN = 70, ALDWIN_FIRST_ITEM = 110;
// The game view's book reader.
constexpr uint32_t READER_CODE = 10;

const DumpFrame* DialogNamed(const Dump& d, const std::string& name) {
    for (const DumpDialog& row : d.dialogs)
        if (row.name == name && row.frame)
            return d.ById(row.frame);
    return nullptr;
}
// The frame that shows the item, or null.
const DumpFrame* ItemFrame(const Dump& d, uint32_t item) {
    for (const DumpItem& shown : d.items)
        if (shown.item == item)
            if (const DumpFrame* f = d.ById(shown.frame); f && f->w > 0)
                return f;
    return nullptr;
}
uint32_t ItemCount(const Dump& d, uint32_t item) {
    for (const DumpItem& shown : d.items)
        if (shown.item == item)
            return shown.count;
    return 0;
}
const DumpFrame* ChildCoded(const Dump& d, uint32_t parent, uint32_t code) {
    for (const DumpFrame& f : d.frames)
        if (f.parent == parent && f.code == code)
            return &f;
    return nullptr;
}
// Whether the item is shown in the inventory window's part of the code (the doll, a bag).
bool ShownIn(const Dump& d, uint32_t item, uint32_t partCode) {
    const DumpFrame* inventory = DialogNamed(d, "Inventory");
    const DumpFrame* part = inventory ? ChildCoded(d, inventory->id, partCode) : nullptr;
    const DumpFrame* shown = ItemFrame(d, item);
    return part && shown && d.IsBelow(*shown, part->id);
}
class PlayerTourItems : public PlayerTour {
protected:
    // How many lines of the server's log hold the words.
    static size_t Logged(const std::string& what) { return VhProcess::Count(T().ServerLog(), what); }
    // The inventory window open on the backpack, and the items where the local server put them:
    // a leg that finds them moved by an earlier one starts the program and the server afresh.
    void OpenTheBackpack(const std::vector<uint32_t>& carried) {
        ASSERT_NO_FATAL_FAILURE(ReachOutpost());
        Dump dump;
        for (int attempt = 0; attempt < 2; ++attempt) {
            ASSERT_TRUE(T().Settle(&dump));
            if (!DialogNamed(dump, "Inventory")) {
                T().Focus();
                T().Keys({"i"});
                ASSERT_TRUE(
                    T().WaitDump([](const Dump& d) { return DialogNamed(d, "Inventory") != nullptr; }, &dump))
                    << "the inventory opens with its key\n"
                    << dump.Texts();
            }
            const DumpFrame* inventory = DialogNamed(dump, "Inventory");
            if (!ChildCoded(dump, inventory->id, 0)) {
                const DumpFrame* bar = ChildCoded(dump, inventory->id, INV_BAR_CODE);
                ASSERT_TRUE(bar);
                T().Click(*ChildCoded(dump, bar->id, 0));
            }
            const bool placed = T().WaitDump(
                [&](const Dump& d) {
                    return std::all_of(carried.begin(), carried.end(),
                                       [&](uint32_t item) { return ShownIn(d, item, 0); });
                },
                &dump, 20000);
            if (placed)
                return;
            ASSERT_EQ(0, attempt) << "the backpack holds what the server put there\n" << dump.Texts();
            // The server keeps Hero's inventory across games and runs: a server of its own,
            // without the kept inventories, starts it afresh.
            ASSERT_NO_FATAL_FAILURE(T().RestartServerWithStartingInventories());
            ASSERT_NO_FATAL_FAILURE(ReachOutpost());
        }
    }
    // An empty slot of the open backpack: the grid's slots from the last towards the first.
    static const DumpFrame* EmptyBackpackSlot(const Dump& d, uint32_t fromEnd) {
        const DumpFrame* inventory = DialogNamed(d, "Inventory");
        const DumpFrame* bag = inventory ? ChildCoded(d, inventory->id, 0) : nullptr;
        std::vector<const DumpFrame*> empty;
        for (const DumpFrame& f : d.frames) {
            if (!bag || f.parent != bag->id || f.code < BAG_FIRST_SLOT || f.w <= 0)
                continue;
            if (std::none_of(d.items.begin(), d.items.end(),
                             [&](const DumpItem& i) { return i.frame == f.id; }))
                empty.push_back(&f);
        }
        std::sort(empty.begin(), empty.end(),
                  [](const DumpFrame* a, const DumpFrame* b) { return a->code < b->code; });
        return fromEnd < empty.size() ? empty[empty.size() - 1 - fromEnd] : nullptr;
    }
    // The left button pressed on one point and let go over another after moving there in steps
    // (Shift held throughout when asked); before it is let go, `over` may wait for what holding it
    // there shows.
    void DragTo(int x0, int y0, int x1, int y1, bool shift, const std::function<void()>& over = nullptr) {
        T().MoveTo(x0, y0);
        if (shift)
            T().Modifier("shift", true);
        T().Button(true);
        constexpr int STEPS = 8;
        for (int i = 1; i <= STEPS; ++i)
            T().MoveTo(x0 + (x1 - x0) * i / STEPS, y0 + (y1 - y0) * i / STEPS);
        if (over)
            over();
        T().Button(false);
        if (shift)
            T().Modifier("shift", false);
    }
    // The button of the words below a frame, or null.
    static const DumpFrame* ButtonIn(const Dump& d, uint32_t parent, const std::string& words) {
        const DumpFrame* found = nullptr;
        for (const DumpFrame& f : d.frames)
            if (f.kind == "Button" && d.IsBelow(f, parent) && f.text == words)
                found = &f;
        return found;
    }
    // Double clicks at a point, as a player does.
    static void DoubleClickAt(int x, int y) { T().ClickAt(x, y, 2); }
    // The dump's only edit field that the window holds whose text is a number.
    static const DumpFrame* NumberEdit(const Dump& d, uint32_t window) {
        const DumpFrame* found = nullptr;
        for (const DumpFrame& f : d.frames)
            if (f.kind == "Edit" && d.IsBelow(f, window) && !f.text.empty() &&
                std::isdigit(uint8_t(f.text[0])))
                found = &f;
        return found;
    }
    // Clears a field and types into it; true once the field shows what was typed. The field is a
    // copy: the dump it came from is read anew while waiting.
    static bool TypeInto(const DumpFrame field, const std::string& text, Dump* dump) {
        T().Click(field);
        T().Keys({"End"});
        T().Keys(std::vector<std::string>(6, "BackSpace"));
        T().Type(text);
        return T().WaitDump(
            [&](const Dump& d) {
                const DumpFrame* f = d.ById(field.id);
                return f && f->text == text;
            },
            dump);
    }
    // Talks to the person (the interact key with him targeted) and waits for his window: he is
    // clicked until targeted, as a player clicks a person among others, and a window a click opened
    // is closed again.
    void TalkTo(uint32_t agent, Dump* dump) {
        T().Focus();
        ASSERT_TRUE(T().Settle(dump));
        if (dump->target != agent) {
            ASSERT_NO_FATAL_FAILURE(ClickUntilTargeted(agent, dump));
        }
        for (int windows = 0; windows < 3 && DialogNamed(*dump, "Vendor"); ++windows) {
            T().Keys({"Escape"});
            ASSERT_TRUE(T().Settle(dump));
        }
        ASSERT_EQ(agent, dump->target) << "the clicks on agent " << agent << "'s figure target him";
        const size_t talks = Logged("game: received 57");
        T().Keys({"space"});
        ASSERT_TRUE(Testing::WaitUntil([&] { return Logged("game: received 57") > talks; }, kWatchdogMs))
            << T().ServerLog();
    }
};

// The shield and the tunic put on by a double click: each goes from the backpack to its place on
// the doll (the server hears 48 and answers with where it lies and what Hero wears, 111), the
// breastplate that the tunic replaces going back to the tunic's place. A right click on an item
// and a drag of one onto the skill bar do nothing: no part of the inventory or the bar takes them,
// and the item stays where it lies.
TEST_F(PlayerTourItems, Leg30ItemsPutOnByADoubleClickNotByARightClickOrTheSkillBar) {
    ASSERT_NO_FATAL_FAILURE(OpenTheBackpack({SHIELD, TUNIC}));
    Dump dump;
    ASSERT_TRUE(T().Settle(&dump));
    const DumpFrame shield = *ItemFrame(dump, SHIELD);
    const size_t uses =
        Logged("game: received 48") + Logged("game: received 126") + Logged("game: received 114");
    const auto itemRequests = [] {
        return Logged("game: received 48") + Logged("game: received 126") + Logged("game: received 114");
    };

    // A right click: nothing.
    T().MoveTo(shield.CentreX(), shield.CentreY());
    T().Button(true, 3);
    T().Button(false, 3);
    ASSERT_TRUE(T().Settle(&dump));
    EXPECT_EQ(uses, itemRequests()) << "a right click asks nothing of the server";
    EXPECT_TRUE(ShownIn(dump, SHIELD, 0)) << "the shield stays in the backpack";

    // Dragged onto the skill bar's first slot: the bar takes only skills.
    const DumpFrame* bar = nullptr;
    for (const DumpFrame& f : dump.frames)
        if (f.code == HUD_SKILL_BAR && dump.ById(f.parent) && dump.ById(f.parent)->code == GM_VIEW_CODE)
            bar = &f;
    ASSERT_TRUE(bar) << dump.Texts();
    const DumpFrame* first = ChildCoded(dump, bar->id, 0);
    ASSERT_TRUE(first);
    DragTo(shield.CentreX(), shield.CentreY(), first->CentreX(), first->CentreY(), false);
    ASSERT_TRUE(T().Settle(&dump));
    EXPECT_EQ(uses, itemRequests()) << "the skill bar takes no item";
    EXPECT_TRUE(ShownIn(dump, SHIELD, 0)) << "the shield stays in the backpack";
    T().Shot("Leg30-shield-dropped-on-the-skill-bar");

    // The double clicks.
    const size_t worn = Logged("game: sent 111");
    DoubleClickAt(shield.CentreX(), shield.CentreY());
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return ShownIn(d, SHIELD, INV_DOLL_CODE); }, &dump))
        << "the shield shows on the doll\n"
        << T().ServerLog();
    EXPECT_GT(Logged("game: received 48"), 0u);
    EXPECT_GT(Logged("game: sent 111"), worn) << "Hero wears it";
    const DumpFrame tunic = *ItemFrame(dump, TUNIC);
    DoubleClickAt(tunic.CentreX(), tunic.CentreY());
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) { return ShownIn(d, TUNIC, INV_DOLL_CODE) && ShownIn(d, BREASTPLATE, 0); }, &dump))
        << "the tunic on the doll, the breastplate back in the backpack\n"
        << T().ServerLog();
    EXPECT_TRUE(ShownIn(dump, SHIELD, INV_DOLL_CODE));
    T().Shot("Leg30-shield-and-tunic-worn");
}

// A stack dragged with Shift held asks how many (the quantity dialog with its number field): 4 of
// the ten typed and Move split them off into the slot the drag ended on, six staying. Dragged with
// Shift onto the second bag's place in the bar and held there, the stack opens that bag; let go, it
// asks again (the backpack, hidden while the drag ran, goes without taking the program with it),
// and 3 typed go into the second bag.
TEST_F(PlayerTourItems, Leg31AStackShiftDraggedAsksHowManyAndSplits) {
    ASSERT_NO_FATAL_FAILURE(OpenTheBackpack({DUST_STACK}));
    Dump dump;
    ASSERT_TRUE(T().Settle(&dump));
    ASSERT_EQ(10u, ItemCount(dump, DUST_STACK)) << dump.Texts();
    const DumpFrame stack = *ItemFrame(dump, DUST_STACK);
    const DumpFrame* target = EmptyBackpackSlot(dump, 2);
    ASSERT_TRUE(target);
    const DumpFrame into = *target;
    const Dump before = dump;
    DragTo(stack.CentreX(), stack.CentreY(), into.CentreX(), into.CentreY(), true);
    // The quantity dialog: a number field that the screen before the drag had not.
    const auto dialogField = [&](const Dump& d) -> const DumpFrame* {
        for (const DumpFrame& f : d.frames)
            if (f.kind == "Edit" && !f.text.empty() && std::isdigit(uint8_t(f.text[0])) &&
                !WasThere(before, f))
                return &f;
        return nullptr;
    };
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return dialogField(d) != nullptr; }, &dump))
        << "the drag asks how many\n"
        << dump.Texts();
    T().Shot("Leg31-how-many");
    const DumpFrame field = *dialogField(dump);
    const uint32_t dialog = field.parent;
    ASSERT_TRUE(TypeInto(field, "4", &dump)) << dump.Texts();
    const DumpFrame* ok = ButtonIn(dump, dialog, "Move");
    ASSERT_TRUE(ok) << "the dialog's Move button\n" << dump.Texts();
    const size_t splits = Logged("game: received 117");
    T().Click(*ok);
    ASSERT_TRUE(Testing::WaitUntil([&] { return Logged("game: received 117") > splits; }, kWatchdogMs))
        << T().ServerLog();
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            if (ItemCount(d, DUST_STACK) != 6)
                return false;
            for (const DumpItem& shown : d.items)
                if (shown.frame == into.id && shown.count == 4)
                    return true;
            return false;
        },
        &dump))
        << "six stay, four lie where the drag ended\n"
        << dump.Texts();
    T().Shot("Leg31-split");

    // Onto the second bag's place in the bar, held there until that bag opens.
    const DumpFrame* inventory = DialogNamed(dump, "Inventory");
    const DumpFrame* barFrame = ChildCoded(dump, inventory->id, INV_BAR_CODE);
    ASSERT_TRUE(barFrame);
    const DumpFrame backpack = *ChildCoded(dump, barFrame->id, 0);
    const DumpFrame second = *ChildCoded(dump, barFrame->id, 1);
    const DumpFrame six = *ItemFrame(dump, DUST_STACK);
    const uint32_t inventoryId = inventory->id;
    DragTo(six.CentreX(), six.CentreY(), second.CentreX(), second.CentreY(), true, [&] {
        EXPECT_TRUE(T().WaitDump(
            [&](const Dump& d) { return ChildCoded(d, inventoryId, 1) && !ChildCoded(d, inventoryId, 0); },
            &dump))
            << "held over its place, the second bag opens\n"
            << dump.Texts();
    });
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return dialogField(d) != nullptr; }, &dump))
        << "dropped on the bag, the stack asks how many again\n"
        << dump.Texts();
    const DumpFrame asked = *dialogField(dump);
    const uint32_t again = asked.parent;
    ASSERT_TRUE(TypeInto(asked, "3", &dump)) << dump.Texts();
    const DumpFrame* move = ButtonIn(dump, again, "Move");
    ASSERT_TRUE(move) << dump.Texts();
    T().Click(*move);
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            return std::any_of(d.items.begin(), d.items.end(), [&](const DumpItem& i) {
                const DumpFrame* f = d.ById(i.frame);
                return i.count == 3 && i.item != DUST_STACK && f && ChildCoded(d, inventoryId, 1) &&
                       d.IsBelow(*f, ChildCoded(d, inventoryId, 1)->id);
            });
        },
        &dump))
        << "three go into the second bag\n"
        << T().ServerLog() << dump.Texts();
    // The backpack opened again: three stay.
    T().Click(backpack);
    EXPECT_TRUE(T().WaitDump([](const Dump& d) { return ItemCount(d, DUST_STACK) == 3; }, &dump))
        << "three stay in the backpack\n"
        << dump.Texts();
    EXPECT_TRUE(T().Alive()) << "the program lives on";
    EXPECT_EQ(splits + 2, Logged("game: received 117"));
    T().Shot("Leg31-split-into-the-second-bag");
}

// The loose page double clicked opens the book it belongs in, at its contents, which list the
// pages by their titles (the collected first page by its own, the missing ones as missing); the
// page stays in the bag. A title clicked turns to its page, and a click on the page's lower right
// corner turns on to the next one, which is missing.
TEST_F(PlayerTourItems, Leg32TheLoosePageOpensItsBookWhosePagesTurn) {
    ASSERT_NO_FATAL_FAILURE(OpenTheBackpack({LOOSE_PAGE, JOURNAL}));
    Dump dump;
    ASSERT_TRUE(T().Settle(&dump));
    const DumpFrame page = *ItemFrame(dump, LOOSE_PAGE);
    DoubleClickAt(page.CentreX(), page.CentreY());
    const auto reader = [](const Dump& d) -> const DumpFrame* {
        for (const DumpFrame& f : d.frames)
            if (f.code == READER_CODE && d.ById(f.parent) && d.ById(f.parent)->code == GM_VIEW_CODE &&
                f.w > 0)
                return &f;
        return nullptr;
    };
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            const std::vector<const DumpFrame*> missing = d.Find(
                [](const DumpFrame& f) { return f.kind == "TextButton" && f.text == "A missing page"; });
            return reader(d) && d.WithText("Traveller's Journal") &&
                   d.WithText("The Road North", "TextButton") && missing.size() == 3;
        },
        &dump))
        << "the journal opens at its contents, which name its pages\n"
        << dump.Texts();
    EXPECT_TRUE(ShownIn(dump, LOOSE_PAGE, 0)) << "the page stays in the bag";
    T().Shot("Leg32-contents");

    T().Click(*dump.WithText("The Road North", "TextButton"));
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) {
            return d.WithText("A traveller's notes on the road out of the outpost.") != nullptr;
        },
        &dump))
        << "its title turns to the first page\n"
        << dump.Texts();
    // The turn comes to rest within a second of frames.
    ASSERT_TRUE(T().NextDump(&dump));
    T().Shot("Leg32-first-page");
    // The sheets span the book; the lower right corner of the one in front turns on.
    const DumpFrame* book = ChildCoded(dump, reader(dump)->id, 0);
    ASSERT_TRUE(book);
    const DumpFrame* sheet = nullptr;
    for (const DumpFrame& f : dump.frames)
        if (f.parent == book->id && f.code <= 1 && f.w > 400 && (!sheet || f.w > sheet->w))
            sheet = &f;
    ASSERT_TRUE(sheet) << dump.Texts();
    T().ClickAt(sheet->x + sheet->w - 24, sheet->y + sheet->h - 24);
    ASSERT_TRUE(
        T().WaitDump([](const Dump& d) { return d.WithText("This page is missing.") != nullptr; }, &dump))
        << "the corner turns to the second page, which is missing\n"
        << dump.Texts();
    // The turn comes to rest within a second of frames.
    ASSERT_TRUE(T().NextDump(&dump));
    T().Shot("Leg32-missing-page");
    T().Keys({"Escape"});
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return !reader(d); }, &dump)) << "Escape closes the book";
}

// The chest, targeted and used with the interact key, opens the account's storage.
TEST_F(PlayerTourItems, Leg33TheChestOpensTheStorage) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    Dump dump;
    T().Focus();
    ASSERT_NO_FATAL_FAILURE(ClickUntilTargeted(CHEST, &dump));
    const size_t uses = Logged("game: received 81");
    T().Keys({"space"});
    ASSERT_TRUE(Testing::WaitUntil([&] { return Logged("game: received 81") > uses; }, kWatchdogMs))
        << T().ServerLog();
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return DialogNamed(d, "InvAccount") != nullptr; }, &dump))
        << "the storage opens\n"
        << dump.Texts();
    T().Shot("Leg33-storage");
    T().Keys({"Escape"});
    EXPECT_TRUE(T().WaitDump([](const Dump& d) { return !DialogNamed(d, "InvAccount"); }, &dump));
}

// Ally double clicked is Hero asking him to trade: the trade window opens at once, with no question
// of his, waiting for his offer. Gold typed into the offer's gold field goes with the offer: Ally
// answers with his own, and the trade, accepted, gives him those 5 gold.
TEST_F(PlayerTourItems, Leg34AllyDoubleClickedTradesAndTheTypedGoldGoesWithTheOffer) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    Dump dump;
    T().Focus();
    // Tab takes the outpost's allies, Ally among them; a click near him could meet the party
    // window that stands over his figure.
    for (int i = 0; i < 6 && dump.target != ALLY; ++i) {
        T().Keys({"Tab"});
        ASSERT_TRUE(T().Settle(&dump));
    }
    ASSERT_EQ(ALLY, dump.target) << "Tab takes Ally";
    ASSERT_TRUE(T().SeenStill(ALLY, &dump)) << "Ally stands in the view";
    // A spot of his figure that no window covers, double clicked.
    const DumpAgent* ally = dump.Agent(ALLY);
    ASSERT_TRUE(ally && ally->shown);
    const size_t asks = Logged("game: received 51");
    int x = ally->x, y = ally->y - 30;
    static const std::pair<int, int> spots[] = {{0, 30}, {0, 45}, {0, 20}, {-6, 38}, {6, 38}, {0, 12}};
    for (const auto& [dx, dy] : spots) {
        x = ally->x + dx;
        y = ally->y - dy;
        if (std::none_of(dump.frames.begin(), dump.frames.end(),
                         [&](const DumpFrame& f) { return f.kind == "Window" && f.Contains(x, y); }))
            break;
    }
    DoubleClickAt(x, y);
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return DialogNamed(d, "DlgTrade") != nullptr; }, &dump))
        << "the trade window opens\n"
        << T().ServerLog() << dump.Texts();
    EXPECT_GT(Logged("game: received 51"), asks);
    EXPECT_EQ(0u, Logged("game: received 0")) << "no answer to a question of Ally's: Hero asked";
    EXPECT_FALSE(dump.WithText("View", "Button")) << "no question to view Ally's trade";
    EXPECT_FALSE(dump.WithText("asks to trade with you")) << dump.Texts();
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText("Waiting for Ally") != nullptr; }, &dump))
        << "the trade waits for Ally's offer\n"
        << dump.Texts();
    T().Shot("Leg34-trade-asked");

    // The gold field: of the offer's two number fields (platinum, then gold), the second.
    const DumpFrame* trade = DialogNamed(dump, "DlgTrade");
    std::vector<const DumpFrame*> fields =
        dump.Find([&](const DumpFrame& f) { return f.kind == "Edit" && dump.IsBelow(f, trade->id); });
    ASSERT_EQ(2u, fields.size()) << dump.Texts();
    std::sort(fields.begin(), fields.end(),
              [](const DumpFrame* a, const DumpFrame* b) { return a->x < b->x; });
    const DumpFrame gold = *fields[1];
    ASSERT_TRUE(TypeInto(gold, "5", &dump)) << dump.Texts();
    const size_t offers = Logged("game: received 3");
    T().Click(*dump.WithText("Submit offer", "Button"));
    ASSERT_TRUE(Testing::WaitUntil([&] { return Logged("game: received 3") > offers; }, kWatchdogMs))
        << T().ServerLog();
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) {
            const DumpFrame* accept = d.WithText("Accept", "Button");
            return d.WithText("Ally offers") && accept && accept->enabled;
        },
        &dump))
        << "Ally answers with his offer\n"
        << dump.Texts();
    T().Shot("Leg34-offers");
    T().Click(*dump.WithText("Accept", "Button"));
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return T().ServerLog().find("game: trade done: gives 5 gold") != std::string::npos; },
        kWatchdogMs))
        << "the 5 gold typed went with the offer\n"
        << T().ServerLog();
    EXPECT_TRUE(T().WaitDump([](const Dump& d) { return !DialogNamed(d, "DlgTrade"); }, &dump));
}

// The trader's Sell page lists what Hero carries that he takes (the Glowing Dust stacks). The
// merchant's Sell page asks how many of a chosen stack to sell (its Quantity field, the whole stack
// at first): one typed, one is sold.
TEST_F(PlayerTourItems, Leg35TheTraderListsTheDustAndTheMerchantAsksHowMany) {
    // The outpost entered afresh: the trader and the merchant stand where the arrival's camera
    // sees them, whatever the legs before walked or turned.
    EndTheProgram();
    ASSERT_NO_FATAL_FAILURE(OpenTheBackpack({DUST}));
    Dump dump;
    T().Keys({"Escape"});
    ASSERT_NO_FATAL_FAILURE(TalkTo(TRADER, &dump));
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText("Sell", "Button") != nullptr; }, &dump))
        << dump.Texts();
    T().Click(*dump.WithText("Sell", "Button"));
    const auto dustListed = [](const Dump& d) {
        size_t rows = 0;
        for (const DumpFrame& f : d.frames)
            rows += f.text == "Glowing Dust";
        return rows >= 2 && !d.WithText("Empty");
    };
    ASSERT_TRUE(T().WaitDump(dustListed, &dump)) << "the trader's Sell page lists the dust\n" << dump.Texts();
    T().Shot("Leg35-trader-sell");
    T().Keys({"Escape"});
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return !d.WithText("Sell", "Button"); }, &dump));

    ASSERT_NO_FATAL_FAILURE(TalkTo(MERCHANT, &dump));
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText("Sell", "Button") != nullptr; }, &dump))
        << dump.Texts();
    T().Click(*dump.WithText("Sell", "Button"));
    // A stack of the dust in view (the list shows what its window's height holds): its quantity
    // line, the smallest stack of more than one.
    const auto stackInView = [](const Dump& d) -> const DumpFrame* {
        const DumpFrame* best = nullptr;
        for (const DumpFrame& f : d.frames) {
            if (f.kind != "Text" || f.text.rfind("Quantity ", 0) != 0)
                continue;
            const int n = std::atoi(f.text.c_str() + 9);
            if (n >= 2 && (!best || n < std::atoi(best->text.c_str() + 9)))
                best = &f;
        }
        return best;
    };
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return stackInView(d) != nullptr; }, &dump))
        << dump.Texts();
    const DumpFrame stack = *stackInView(dump);
    const std::string count = stack.text.substr(9);
    T().ClickAt(stack.x - 150, stack.CentreY() - 8);
    const DumpFrame* vendor = DialogNamed(dump, "Vendor");
    ASSERT_TRUE(vendor);
    const uint32_t window = vendor->id;
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            const DumpFrame* field = NumberEdit(d, window);
            return field && field->text == count && d.WithText("Quantity", "Text");
        },
        &dump))
        << "chosen, the stack asks how many are sold, all of it at first\n"
        << dump.Texts();
    T().Shot("Leg35-how-many");
    ASSERT_TRUE(TypeInto(*NumberEdit(dump, window), "1", &dump)) << dump.Texts();
    const DumpFrame* sell = nullptr;
    for (const DumpFrame& f : dump.frames)
        if (f.kind == "Button" && f.text == "Sell" && (!sell || f.y > sell->y))
            sell = &f;
    ASSERT_TRUE(sell);
    T().Click(*sell);
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            return std::regex_search(T().ServerLog(),
                                     std::regex("\\(item [0-9]+ x 1\\), receives 10 gold and 0 items: done"));
        },
        kWatchdogMs))
        << "one of the stack is sold\n"
        << T().ServerLog();
    // Escape closes the innermost first (the quantity's field may still hold the keys), so the
    // leg leaves only once the merchant's window is gone: the legs after it see their own windows.
    const auto vendorGone = [](const Dump& d) { return !DialogNamed(d, "Vendor"); };
    for (int presses = 0; presses < 3 && !vendorGone(dump); ++presses) {
        T().Keys({"Escape"});
        T().Settle(&dump);
    }
    EXPECT_TRUE(vendorGone(dump)) << dump.Texts();
}

// The vial of dye double-clicked rides on the pointer; a click on the greaves Hero wears opens the
// dye window for them, judged by the rule, and Escape closes it.
TEST_F(PlayerTourItems, Leg36TheDyeOnAWornPieceOpensTheDyeWindow) {
    ASSERT_NO_FATAL_FAILURE(OpenTheBackpack({DYE}));
    Dump dump;
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return ShownIn(d, GREAVES, INV_DOLL_CODE); }, &dump))
        << "Hero wears the greaves\n"
        << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    const DumpFrame dye = *ItemFrame(dump, DYE);
    const DumpFrame greaves = *ItemFrame(dump, GREAVES);
    DoubleClickAt(dye.CentreX(), dye.CentreY());
    ASSERT_TRUE(T().Settle(&dump));
    T().MoveTo(greaves.CentreX(), greaves.CentreY());
    ASSERT_TRUE(T().Settle(&dump));
    T().Click(greaves);
    ASSERT_NO_FATAL_FAILURE(ShowAndClose(T(), RowNamed("Dye")));
}

// The salvage kit double-clicked rides on the pointer; a click on the notched blade salvages it
// (at 1280 x 800, where the salvage window in the middle leaves the inventory whole):
// the server hears the kit used on it (119) and answers with its components, which the salvage
// window lists, judged by the rule; Escape closes it.
TEST_F(PlayerTourItems, Leg37TheSalvageKitOnTheBladeOpensTheSalvageWindow) {
    ASSERT_NO_FATAL_FAILURE(OpenTheBackpack({SALVAGE_KIT, NOTCHED_BLADE}));
    // At 1280 x 800 the salvage, in the middle, leaves the inventory at the right edge whole.
    Dump dump;
    T().Focus();
    ASSERT_TRUE(T().Resize(1280, 800, &dump));
    ASSERT_TRUE(T().Settle(&dump));
    const DumpFrame kit = *ItemFrame(dump, SALVAGE_KIT);
    const DumpFrame blade = *ItemFrame(dump, NOTCHED_BLADE);
    const size_t salvages = Logged("game: received 119");
    DoubleClickAt(kit.CentreX(), kit.CentreY());
    ASSERT_TRUE(T().Settle(&dump));
    T().MoveTo(blade.CentreX(), blade.CentreY());
    ASSERT_TRUE(T().Settle(&dump));
    T().Click(blade);
    ASSERT_TRUE(Testing::WaitUntil([&] { return Logged("game: received 119") > salvages; }, kWatchdogMs))
        << "the kit is used on the blade\n"
        << T().ServerLog();
    ASSERT_NO_FATAL_FAILURE(ShowAndClose(T(), RowNamed("Salvage")));
    EXPECT_TRUE(T().Resize(1024, 768, &dump));
}

// The tome double-clicked is used (126): the server asks which skill of its profession it teaches,
// and the tome's window lists the account's unlocked ones, judged by the rule; Escape closes it.
TEST_F(PlayerTourItems, Leg38TheTomeUsedListsTheSkillsItTeaches) {
    ASSERT_NO_FATAL_FAILURE(OpenTheBackpack({TOME}));
    Dump dump;
    ASSERT_TRUE(T().Settle(&dump));
    const DumpFrame tome = *ItemFrame(dump, TOME);
    DoubleClickAt(tome.CentreX(), tome.CentreY());
    ASSERT_NO_FATAL_FAILURE(ShowAndClose(T(), RowNamed("SkillTome")));
}

// The sword pommel double-clicked rides on the pointer; a click on the sword Hero holds asks the
// server to put it on (128, then 127 once the server is ready) and the upgrade window shows the
// sword and the pommel, judged by the rule; Escape calls it off.
TEST_F(PlayerTourItems, Leg39TheUpgradeOnTheSwordOpensTheUpgradeWindow) {
    ASSERT_NO_FATAL_FAILURE(OpenTheBackpack({POMMEL}));
    // At 1280 x 800 the upgrade window in the middle leaves the inventory whole.
    Dump dump;
    T().Focus();
    ASSERT_TRUE(T().Resize(1280, 800, &dump));
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return ShownIn(d, SWORD, INV_DOLL_CODE); }, &dump))
        << "Hero holds the sword\n"
        << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    const DumpFrame pommel = *ItemFrame(dump, POMMEL);
    const DumpFrame sword = *ItemFrame(dump, SWORD);
    DoubleClickAt(pommel.CentreX(), pommel.CentreY());
    ASSERT_TRUE(T().Settle(&dump));
    T().MoveTo(sword.CentreX(), sword.CentreY());
    ASSERT_TRUE(T().Settle(&dump));
    T().Click(sword);
    ASSERT_NO_FATAL_FAILURE(ShowAndClose(T(), RowNamed("InvUpgrade")));
    EXPECT_GT(Logged("game: received 127"), 0u) << "the pommel is named once the server is ready";
    EXPECT_TRUE(T().Resize(1024, 768, &dump));
    EXPECT_TRUE(T().Settle(&dump));
}

// A hero added to the party wears his own equipment: his figure stands in the outpost dressed
// (the server's log shows his agent's equipment sent), and the inventory's roster shows him beside
// Hero; picked there, the inventory's doll holds his sword and his four armour pieces, not Hero's,
// and again after the party travels to another outpost.
TEST_F(PlayerTourItems, Leg49AHeroAddedToThePartyWearsHisOwnEquipment) {
    if (T().walked || T().stage == Stage::Outpost)
        EndTheProgram();
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    T().Focus();
    Dump dump;
    ASSERT_TRUE(
        T().WaitDump([](const Dump& d) { return d.WithText("Add hero", "DropList") != nullptr; }, &dump))
        << dump.Texts();
    const size_t dressed = Logged("game: sent 110");
    ASSERT_NO_FATAL_FAILURE(ChooseFromTheAddHeroList(T(), "Aldwin (", &dump));
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.Agent(ALDWIN) != nullptr; }, &dump))
        << "Aldwin stands in the outpost\n"
        << dump.Texts();
    EXPECT_TRUE(Testing::WaitUntil([&] { return Logged("game: sent 110") > dressed; }, kWatchdogMs))
        << "his figure is dressed\n"
        << T().ServerLog();
    const auto dolls = [](const Dump& d) {
        std::vector<const DumpFrame*> found;
        const DumpFrame* inventory = DialogNamed(d, "Inventory");
        const DumpFrame* roster = inventory ? ChildCoded(d, inventory->id, INV_ROSTER_CODE) : nullptr;
        for (const DumpFrame& f : d.frames)
            if (roster && f.parent == roster->id && f.w > 0 && f.h > 0)
                found.push_back(&f);
        std::sort(found.begin(), found.end(), [](const DumpFrame* a, const DumpFrame* b) {
            return a->x != b->x ? a->x < b->x : a->y < b->y;
        });
        return found;
    };
    // The inventory, and its roster's second doll: Aldwin after Hero; his equipment on the doll.
    const auto aldwinsEquipment = [&](const std::string& where) {
        ASSERT_TRUE(T().Settle(&dump));
        if (!DialogNamed(dump, "Inventory"))
            T().Keys({"i"});
        ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return dolls(d).size() >= 2; }, &dump))
            << "the inventory's roster shows Hero and Aldwin " << where << "\n"
            << dump.Texts();
        T().Click(*dolls(dump)[1]);
        EXPECT_TRUE(T().WaitDump(
            [&](const Dump& d) {
                for (uint32_t item = ALDWIN_FIRST_ITEM; item < ALDWIN_FIRST_ITEM + 5; ++item)
                    if (!ShownIn(d, item, INV_DOLL_CODE))
                        return false;
                return !ShownIn(d, SWORD, INV_DOLL_CODE);
            },
            &dump))
            << "the doll holds Aldwin's sword and armour " << where << "\n"
            << dump.Texts();
        T().Shot("Leg49-aldwins-equipment-" + where);
    };
    ASSERT_NO_FATAL_FAILURE(aldwinsEquipment("here"));
    // Travelled with the party to the mission's outpost, he wears it there too.
    ASSERT_NO_FATAL_FAILURE(TravelThroughTheWorldMap(MISSION_OUTPOST));
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.Agent(ALDWIN) != nullptr; }, &dump))
        << "Aldwin comes along\n"
        << dump.Texts();
    ASSERT_NO_FATAL_FAILURE(aldwinsEquipment("there"));
}

}  // namespace
