// The tour's reach: the windows a player meets only with what the local world gives for them, each
// opened the way a person opens it and judged by the rule.
#include "Game/Const/Const.h"
#include "Game/Main/Tests/PlayerTour.h"
#include "tools/TextNames.h"

namespace PlayerTourTesting {

// The screens leg's menu helper.
void ChooseFromTemplatesMenu(Tour& tour, const std::function<const DumpFrame*(const Dump&)>& menu,
                             const std::string& entry);

namespace {

constexpr uint32_t INVENTORY = 17;
// The mission map's boss beside Hero, and the skills his body offers to the capture signet, which
// the mission's skill bar holds in its last slot.
constexpr uint32_t TOSK = 51;
constexpr uint32_t TOSKS_SKILLS[] = {9, 10};
constexpr uint32_t FALLEN_STATUS = 0x10;
// The equipment's children: its PvP items button and its templates menu.
constexpr uint32_t EQUIP_PVP_BUTTON = 14, EQUIP_TEMPLATES_MENU = 16;

}  // namespace

class PlayerTourReach : public PlayerTour {
protected:
    // Chooses the character's card on the list with the arrow keys, then Play.
    void PlayCharacter(const std::string& name) {
        Dump dump;
        ASSERT_TRUE(T().WaitDump(
            [](const Dump& d) { return d.WithText("Hero", "Text") && d.pregameAtRest == 1; }, &dump))
            << dump.Texts();
        T().Focus();
        for (int i = 0; i < 4 && !dump.WithText(name, "Text"); ++i) {
            T().Keys({"Right"});
            ASSERT_TRUE(T().Settle(&dump));
        }
        ASSERT_NO_FATAL_FAILURE(PlayHero(name));
    }
    // The equipment's child of the code: the equipment is the Weapon sets button's parent, and the
    // bags below it hold children of the same codes.
    static const DumpFrame* EquipmentChild(const Dump& d, uint32_t code) {
        const DumpFrame* window = d.Dialog(INVENTORY);
        const DumpFrame* sets = d.WithText("Weapon sets", "Button");
        if (!window || !sets || !d.IsBelow(*sets, window->id))
            return nullptr;
        for (const DumpFrame& f : d.frames)
            if (f.parent == sets->parent && f.code == code && f.w > 0 && f.h > 0)
                return &f;
        return nullptr;
    }
    // The inventory, opened by its key, with the equipment's child of the code shown.
    const DumpFrame* OpenInventoryChild(uint32_t code, Dump* dump) {
        T().Keys({"i"});
        const auto child = [code](const Dump& d) { return EquipmentChild(d, code); };
        EXPECT_TRUE(T().WaitDump([&](const Dump& d) { return child(d) != nullptr; }, dump))
            << "the inventory shows its equipment's child " << code << "\n"
            << dump->Texts();
        EXPECT_TRUE(T().Settle(dump));
        return child(*dump);
    }
};

// Tosk, the mission's boss: Tab makes him the target, Space fights him until he is down, and the
// capture signet (key 8) used on his body opens the capture window with the skills he offers, judged
// by the rule; Cancel closes it and tells the server that nothing was taken. It comes before Vexa's
// leg: the world map opened in Hero's outpost after Vexa has played ends the program on a test map's
// row that names no successor (an assertion, not mended yet).
TEST_F(PlayerTourReach, Leg54TheCaptureSignetOnTosksBodyOffersHisSkills) {
    EndTheProgram();
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    ASSERT_NO_FATAL_FAILURE(TravelThroughTheWorldMap(MISSION_MAP));
    T().Focus();
    Dump dump;
    ASSERT_TRUE(T().SeenStill(TOSK, &dump)) << dump.Texts();
    for (int press = 0; press < 4 && dump.target != TOSK; ++press) {
        T().Keys({"Tab"});
        ASSERT_TRUE(T().Settle(&dump));
    }
    ASSERT_EQ(TOSK, dump.target) << "Tab reaches Tosk";
    T().Keys({"space"});
    const auto down = [](const Dump& d) {
        const DumpAgent* tosk = d.Agent(TOSK);
        return tosk && (tosk->status & FALLEN_STATUS) && tosk->health == 0;
    };
    ASSERT_TRUE(T().WaitDump(down, &dump, kWatchdogMs)) << "Tosk falls\n" << T().ServerLog();
    T().Shot("Leg54-down");
    // His body stays the target: the signet is used on it.
    ASSERT_TRUE(T().Settle(&dump));
    ASSERT_EQ(TOSK, dump.target) << "the fallen boss stays targeted";
    T().Keys({"8"});
    const uint32_t row = RowNamed("DlgSkillCapture");
    std::vector<std::string> skills;
    for (const uint32_t skill : TOSKS_SKILLS) {
        std::string name;
        ASSERT_TRUE(TextNames::Lookup(ConstSkillGet(skill)->name, &name));
        skills.push_back(name);
    }
    const auto offered = [&](const Dump& d) {
        const DumpFrame* window = d.Dialog(row);
        if (!window)
            return false;
        for (const std::string& name : skills) {
            const DumpFrame* f = d.WithText(name);
            if (!f || !d.IsBelow(*f, window->id))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(T().WaitDump(offered, &dump)) << "the capture window offers Tosk's skills\n"
                                              << T().ServerLog() << "\n"
                                              << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    ExpectWindowsInside(dump, "DlgSkillCapture");
    const DumpFrame* window = dump.Dialog(row);
    ASSERT_TRUE(window);
    const DumpFrame* boss = dump.WithText("Tosk the Brawler");
    EXPECT_TRUE(boss && dump.IsBelow(*boss, window->id)) << "the boss is named\n" << dump.Texts();
    T().Shot("Leg54-capture");
    const DumpFrame* cancel = dump.WithText("Cancel", "Button");
    ASSERT_TRUE(cancel && dump.IsBelow(*cancel, window->id)) << dump.Texts();
    T().Click(*cancel);
    EXPECT_TRUE(T().WaitDump([row](const Dump& d) { return !d.Dialog(row); }, &dump))
        << "Cancel closes the capture window\n"
        << dump.Texts();
    EXPECT_TRUE(Testing::WaitUntil(
        [&] { return T().ServerLog().find("game: received 90") != std::string::npos; }, kWatchdogMs))
        << "the server hears that nothing was captured\n"
        << T().ServerLog();
    // Hero stays in the mission map: the next legs start the program afresh in the outpost.
    EndTheProgram();
}

// Vexa, the local account's character made for player-versus-player play: Play on her card enters
// as her, and her equipment offers what it offers no one else: the PvP items button, whose window
// makes her items, and the templates menu, whose code, load and save windows each open from it.
TEST_F(PlayerTourReach, Leg40VexaPlaysAndHerEquipmentOpensItsTemplatesAndPvpItems) {
    EndTheProgram();
    ASSERT_NO_FATAL_FAILURE(ReachCharacterList());
    ASSERT_NO_FATAL_FAILURE(PlayCharacter("Vexa"));
    Dump dump;
    // The controlled character's name comes with its agent, a moment after the view shows.
    EXPECT_TRUE(T().WaitDump(
        [](const Dump& d) {
            const DumpAgent* self = d.inGame ? d.Agent(d.self) : nullptr;
            return self && self->name == "Vexa";
        },
        &dump))
        << "Play on Vexa's card enters as Vexa\n"
        << dump.Texts();
    T().Focus();
    ASSERT_TRUE(T().Resize(1280, 800, &dump));

    const DumpFrame* pvp = OpenInventoryChild(EQUIP_PVP_BUTTON, &dump);
    ASSERT_TRUE(pvp) << dump.Texts();
    T().Click(*pvp);
    ASSERT_NO_FATAL_FAILURE(ShowAndClose(T(), RowNamed("PvpItemCreate")));

    for (const auto& [entry, row] :
         std::vector<std::pair<std::string, std::string>>{{"Load", "TempltLoadEquip"},
                                                          {"Save", "TempltSaveEquip"},
                                                          {"Template code", "TempltCodeEquip"}}) {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(OpenInventoryChild(EQUIP_TEMPLATES_MENU, &dump));
        ASSERT_NO_FATAL_FAILURE(ChooseFromTemplatesMenu(
            T(), [](const Dump& d) { return EquipmentChild(d, EQUIP_TEMPLATES_MENU); }, entry));
        ASSERT_NO_FATAL_FAILURE(ShowAndClose(T(), RowNamed(row)));
    }
    EXPECT_TRUE(T().Resize(1024, 768, &dump));
    // The tour's later legs play Hero again.
    EndTheProgram();
}

}  // namespace PlayerTourTesting
