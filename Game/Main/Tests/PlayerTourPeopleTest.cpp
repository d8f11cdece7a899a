// The tour's people: what a person does with the outpost's people and the account's characters,
// the player's way, and what the program shows of the server's answer: whispers and the guild's
// line in the chat; the merchant, the trader and the crafter each reached from where Hero stands,
// and Hero stopped by a person in his way; the skill unlock vendor's list, the stylist's new look and
// the mercenary roster's enlisting; a party of Hero, a hero and a henchman that travels whole into
// the mission, and an invitation accepted; a character made in creation that enters as made, stays
// in the list and is there again after the run command is run again.
#include "Game/Const/Const.h"
#include "Game/Main/Tests/PlayerTour.h"
#include "Game/Ui/Char/UiChSelect.h"
#include "tools/TextNames.h"

#include <filesystem>
#include <optional>
#include <set>

namespace PlayerTourTesting {

namespace {

// The people of the outpost the legs meet.
constexpr uint32_t GUILD_REGISTRAR = 49, STYLIST = 31, MERCENARY_REGISTRAR = 32, TRADER = 43, CRAFTER = 44,
                   UNLOCK_VENDOR = 91;
constexpr uint32_t HENCHMAN = 80, HERO_ALDWIN = 70;

// A line of the chat's log (not its input) that holds the words.
bool ChatShows(const Dump& d, const std::string& words) {
    const DumpFrame* chat = GameViewChild(d, 13);
    return chat && !d.Find([&](const DumpFrame& f) {
                         return f.kind != "Edit" && d.IsBelow(f, chat->id) &&
                                f.text.find(words) != std::string::npos;
                     }).empty();
}

// Every text below the frame, for failure messages.
std::string Under(const Dump& d, const DumpFrame& window) {
    std::string all;
    for (const DumpFrame& f : d.frames)
        if (d.IsBelow(f, window.id) && !f.text.empty())
            all += std::to_string(f.id) + " " + f.kind + " " + f.text + "\n";
    return all;
}

// The top game window whose title starts with the words.
const DumpFrame* WindowTitled(const Dump& d, const std::string& title) {
    const DumpFrame* found = nullptr;
    for (const DumpFrame& f : d.frames)
        if (f.kind == "Window" && f.text.rfind(title, 0) == 0 && f.w > 0)
            found = &f;
    return found;
}

// A button of the label below the window (enabled when asked).
const DumpFrame* ButtonIn(const Dump& d, const DumpFrame& window, const std::string& label,
                          bool enabled = true) {
    for (const DumpFrame& f : d.frames)
        if (f.kind == "Button" && f.text == label && d.IsBelow(f, window.id) && (!enabled || f.enabled))
            return &f;
    return nullptr;
}

// The name of a skill as the string files give it.
std::string SkillName(uint32_t skill) {
    std::string words;
    TextNames::Lookup(ConstSkillGet(skill)->name, &words);
    return words;
}

// The colours the program's window shows in the rectangle, every second pixel each way, once they
// are at least `atLeast` (or the watchdog ends): a picture, not a flat fill.
size_t ColoursShown(Tour& tour, int left, int top, int width, int height, size_t atLeast) {
    Tour::Capture shot;
    std::set<uint32_t> colours;
    Testing::WaitUntil(
        [&] {
            colours.clear();
            if (!tour.CaptureWindow(tour.window, &shot))
                return false;
            for (int y = top; y < top + height && y < shot.height; y += 2)
                for (int x = left; x < left + width && x < shot.width; x += 2)
                    colours.insert(shot.At(x, y));
            return colours.size() >= atLeast;
        },
        kWatchdogMs);
    return colours.size();
}

}  // namespace

// A player whispers Ally ("/w Ally, ...") and writes to the guild ("/g ..."): the chat shows the
// whisper as the player's own line to Ally, then Ally's answer under his name, and the guild's
// line under Hero's name.
TEST_F(PlayerTour, Leg40WhispersAndTheGuildsLineAreAnsweredWithTheirSpeakers) {
    // The people's legs start from an outpost entered afresh: the legs before them leave Hero back
    // from a mission with an invitation open over the party window.
    EndTheProgram();
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    ASSERT_NO_FATAL_FAILURE(OpenTheChatsInput());
    T().Type("/w Ally, shall we trade?");
    T().Keys({"Return"});
    Dump dump;
    EXPECT_TRUE(T().WaitDump([](const Dump& d) { return ChatShows(d, "To Ally: shall we trade?"); }, &dump))
        << "the whisper shows as the player's line to Ally\n"
        << dump.Texts();
    EXPECT_TRUE(T().WaitDump([](const Dump& d) { return ChatShows(d, " whispers: "); }, &dump))
        << "Ally's answer shows as his whisper\n"
        << dump.Texts();
    // The answer's speaker is Ally, a name the player may click to whisper him again.
    const DumpFrame* chat = GameViewChild(dump, 13);
    ASSERT_TRUE(chat);
    EXPECT_FALSE(dump.Find([&](const DumpFrame& f) {
                         return f.kind == "TextButton" && f.text == "Ally" && dump.IsBelow(f, chat->id);
                     })
                     .empty())
        << Under(dump, *chat);
    ASSERT_NO_FATAL_FAILURE(OpenTheChatsInput());
    T().Type("/g meet me at the gate");
    T().Keys({"Return"});
    EXPECT_TRUE(T().WaitDump([](const Dump& d) { return ChatShows(d, "Hero: meet me at the gate"); }, &dump))
        << "the guild's line under Hero's name\n"
        << dump.Texts();
    T().Shot("Leg40-chat");
}

// The merchant, the trader and the crafter stand apart: each is made the target by clicks on his
// figure from where Hero arrives, without Hero moving. Hero sent to a point beyond the merchant
// stops at him, not inside him: the merchant stays in view beside Hero.
TEST_F(PlayerTour, Leg41PeopleStandApartAndHeroWalksRoundThem) {
    if (T().walked || T().stage == Stage::Outpost)
        EndTheProgram();
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    T().Focus();
    Dump dump;
    ASSERT_TRUE(T().Settle(&dump));
    const Dump start = dump;
    // A window the screen at the start did not show.
    const auto opened = [&](const Dump& d) {
        return !d.Find([&](const DumpFrame& f) {
                     return f.kind == "Window" && f.w > 0 && !WasThere(start, f);
                 }).empty();
    };
    for (const uint32_t person : {MERCENARY_REGISTRAR, TRADER, CRAFTER, MERCHANT}) {
        SCOPED_TRACE(person);
        ASSERT_NO_FATAL_FAILURE(ClickUntilTargeted(person, &dump));
        // A click on a person who talks talks to him: the windows he opens close again, so that
        // none covers the next one.
        for (int windows = 0; windows < 3 && opened(dump); ++windows) {
            T().Keys({"Escape"});
            ASSERT_TRUE(T().Settle(&dump));
        }
    }
    T().Shot("Leg41-apart");
    // The ground just beyond the merchant, on the line from Hero through him.
    ASSERT_TRUE(T().Settle(&dump));
    const DumpAgent* self = dump.Agent(dump.self);
    const DumpAgent* merchant = dump.Agent(MERCHANT);
    ASSERT_TRUE(self && merchant && merchant->shown) << dump.Texts();
    const int x = merchant->x + (merchant->x - self->x) / 4, y = merchant->y - 12;
    const size_t goes = T().Count(T().ServerLog(), "game: received 62");
    T().ClickAt(x, y);
    T().walked = true;
    ASSERT_TRUE(Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: received 62") > goes; },
                                   kWatchdogMs))
        << "Hero is sent to the point\n"
        << T().ServerLog();
    // Hero has come to rest once the merchant stands still in the view that follows Hero.
    ASSERT_TRUE(T().SeenStill(MERCHANT, &dump)) << "Hero stops\n" << dump.Texts();
    self = dump.Agent(dump.self);
    merchant = dump.Agent(MERCHANT);
    ASSERT_TRUE(self && merchant) << dump.Texts();
    EXPECT_TRUE(merchant->shown) << "the merchant is still ahead of the camera, not passed through";
    EXPECT_LT(std::abs(merchant->x - self->x), dump.width / 4) << "Hero stands at the merchant\n"
                                                               << dump.Texts();
    T().Shot("Leg41-stopped");
}

// Hero sent into a person (to the ground just beyond the merchant) stops at him, and the camera
// behind Hero keeps its distance from both: the sky still shows over the people in the band where
// it showed before Hero walked, and the picture's middle holds many colours (the ground, Hero, the
// merchant), where a head come up to the camera would fill it with one model.
TEST_F(PlayerTour, Leg48AHeadNeverFillsTheCameraWhenHeroWalksIntoAPerson) {
    if (T().walked || T().stage == Stage::Outpost)
        EndTheProgram();
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    T().Focus();
    Dump dump;
    ASSERT_NO_FATAL_FAILURE(ClickUntilTargeted(MERCHANT, &dump));
    for (int windows = 0; windows < 3 && dump.WithText("Done", "Button"); ++windows) {
        T().Keys({"Escape"});
        ASSERT_TRUE(T().Settle(&dump));
    }
    ASSERT_TRUE(T().SeenStill(MERCHANT, &dump)) << dump.Texts();
    // The sky's band: across the view's middle, a little below the target bar.
    const int bandX = dump.width / 2 + dump.width / 16, bandY = dump.height / 9;
    const int bandW = dump.width / 8, bandH = dump.height / 20;
    Tour::Capture before;
    ASSERT_TRUE(T().CaptureWindow(T().window, &before));
    const uint32_t sky = before.Dominant(bandX, bandY, bandW, bandH);
    const DumpAgent* self = dump.Agent(dump.self);
    const DumpAgent* merchant = dump.Agent(MERCHANT);
    ASSERT_TRUE(self && merchant && merchant->shown) << dump.Texts();
    const size_t goes = T().Count(T().ServerLog(), "game: received 62");
    T().ClickAt(merchant->x + (merchant->x - self->x) / 4, merchant->y - 12);
    T().walked = true;
    ASSERT_TRUE(Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: received 62") > goes; },
                                   kWatchdogMs))
        << T().ServerLog();
    ASSERT_TRUE(T().SeenStill(MERCHANT, &dump)) << "Hero stops at the merchant\n" << dump.Texts();
    Tour::Capture after;
    ASSERT_TRUE(T().CaptureWindow(T().window, &after));
    EXPECT_EQ(sky, after.Dominant(bandX, bandY, bandW, bandH)) << "the sky still shows over the people";
    std::set<uint32_t> colours;
    for (int y = dump.height / 3; y < 2 * dump.height / 3; y += 4)
        for (int x = dump.width / 3; x < 2 * dump.width / 3; x += 4)
            colours.insert(after.At(x, y));
    EXPECT_GE(colours.size(), 24u) << "the middle of the picture holds more than one model";
    T().Shot("Leg48-at-the-merchant");
}

// The skill unlock vendor's window lists Hero's own profession's skills (a knight's: the ones the
// account has unlocked among skills 1 to 31) as it opens. The stylist's face picker changes the
// face, Apply asks, and Yes sends the new look, which the server makes Hero's. The mercenary
// roster's Enlist makes Hero the first slot's mercenary: the slot names Hero, and Dismiss takes it.
TEST_F(PlayerTour, Leg42PeoplesWindowsDoWhatTheirButtonsSay) {
    if (T().walked)
        EndTheProgram();
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    T().Focus();
    Dump dump;
    std::vector<std::string> knight;
    for (uint32_t skill = 1; skill <= 31; ++skill)
        if (ConstSkillGet(skill)->profession == 1)
            knight.push_back(SkillName(skill));
    ASSERT_FALSE(knight.empty());

    // The unlock vendor.
    ASSERT_NO_FATAL_FAILURE(ClickUntilTargeted(UNLOCK_VENDOR, &dump));
    T().Keys({"space"});
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            return std::all_of(knight.begin(), knight.end(), [&](const std::string& name) {
                return !d.Find([&](const DumpFrame& f) { return f.text == name; }).empty();
            });
        },
        &dump))
        << "the knight's skills fill the list: " << knight.front() << " ...\n"
        << dump.Texts();
    T().Shot("Leg42-unlocks");
    T().Keys({"Escape"});

    // The stylist.
    ASSERT_NO_FATAL_FAILURE(ClickUntilTargeted(STYLIST, &dump));
    T().Keys({"space"});
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return WindowTitled(d, "Hair style") != nullptr; }, &dump))
        << dump.Texts();
    // The face picker's second choice: the face label's picker, the first row of icons.
    const DumpFrame* label = dump.WithText("Face", "Text");
    ASSERT_TRUE(label) << dump.Texts();
    const DumpFrame* icon = nullptr;
    for (const DumpFrame& f : dump.frames)
        if (f.code == 1 && f.w == f.h && f.w > 40 && f.y > label->y && f.y < label->y + 60)
            icon = &f;
    ASSERT_TRUE(icon) << Under(dump, *WindowTitled(dump, "Hair style"));
    T().ClickAt(icon->x + icon->w / 2, icon->y + 20);
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) {
            const DumpFrame* w = WindowTitled(d, "Hair style");
            return w && ButtonIn(d, *w, "Apply");
        },
        &dump))
        << "a face chosen, Apply takes clicks\n"
        << dump.Texts();
    T().Click(*ButtonIn(dump, *WindowTitled(dump, "Hair style"), "Apply"));
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText("Yes", "Button") != nullptr; }, &dump))
        << "Apply asks\n"
        << dump.Texts();
    const size_t looks = T().Count(T().ServerLog(), "game: sent 190");
    T().Click(*dump.WithText("Yes", "Button"));
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            return T().Count(T().ServerLog(), "game: received 85") > 0 &&
                   T().Count(T().ServerLog(), "game: sent 190") > looks;
        },
        kWatchdogMs))
        << "the new look is the server's, which refreshes Hero's\n"
        << T().ServerLog();
    EXPECT_TRUE(T().WaitDump([](const Dump& d) { return !WindowTitled(d, "Hair style"); }, &dump))
        << "the stylist's window closes\n"
        << dump.Texts();

    // The mercenary roster.
    ASSERT_NO_FATAL_FAILURE(ClickUntilTargeted(MERCENARY_REGISTRAR, &dump));
    T().Keys({"space"});
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) {
            const DumpFrame* w = WindowTitled(d, "Mercenary roster");
            return w && ButtonIn(d, *w, "Enlist");
        },
        &dump))
        << "a free slot offers Enlist\n"
        << dump.Texts();
    const DumpFrame roster = *WindowTitled(dump, "Mercenary roster");
    T().Click(*ButtonIn(dump, roster, "Enlist"));
    EXPECT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            return ButtonIn(d, roster, "Dismiss") && !d.Find([&](const DumpFrame& f) {
                                                           return f.text == "Hero" && d.IsBelow(f, roster.id);
                                                       }).empty();
        },
        &dump))
        << "the slot names Hero and Dismiss takes clicks\n"
        << Under(dump, roster);
    EXPECT_TRUE(
        Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: received 86") > 0; }, kWatchdogMs));
    EXPECT_EQ(std::string::npos, T().GameLog().find("not in hero pool")) << T().GameLog();
    T().Shot("Leg42-roster");
    if (const DumpFrame* cancel = ButtonIn(dump, roster, "Cancel"))
        T().Click(*cancel);
}

namespace {

// The party window's rows: the texts of its frames, one per line.
std::string PartyTexts(const Dump& d) {
    const DumpFrame* party = GameViewChild(d, GM_VIEW_CHILD_PARTY);
    return party ? Under(d, *party) : std::string();
}

// A row of the party window: the member's name beside his profession and level.
bool RowShows(const Dump& d, const std::string& name, const std::string& profession) {
    const DumpFrame* party = GameViewChild(d, GM_VIEW_CHILD_PARTY);
    if (!party)
        return false;
    for (const DumpFrame& f : d.frames)
        if (f.text == name && d.IsBelow(f, party->id))
            for (const DumpFrame& g : d.frames)
                if (g.parent == f.parent && g.text == profession)
                    return true;
    return false;
}

}  // namespace

// A party of Hero, his hero Aldwin and the henchman Devan, formed in Oak Point: each row shows its
// profession; the party travels whole to Dawn Fen and back ("Party (3 of"), and enters the mission
// whole, where the party window lists the three.
TEST_F(PlayerTour, Leg43APartyOfHeroHeroAndHenchmanTravelsWholeIntoTheMission) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    ASSERT_NO_FATAL_FAILURE(TravelThroughTheWorldMap(MISSION_OUTPOST));
    T().Focus();
    Dump dump;
    ASSERT_NO_FATAL_FAILURE(InviteTheHenchman(HENCHMAN, &dump));
    // Aldwin from the add-hero list.
    ASSERT_TRUE(
        T().WaitDump([](const Dump& d) { return d.WithText("Add hero", "DropList") != nullptr; }, &dump))
        << dump.Texts();
    ASSERT_NO_FATAL_FAILURE(ChooseFromTheAddHeroList(T(), "Aldwin (", &dump));
    const auto whole = [](const Dump& d) {
        return RowShows(d, "Aldwin", "Kn20") && RowShows(d, "Devan", "Kn5");
    };
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return d.WithText("Party (3 of") && whole(d); }, &dump))
        << "a party of three whose rows show their professions\n"
        << PartyTexts(dump) << dump.Texts();
    T().Shot("Leg43-formed");

    for (const std::string& place : {std::string("Dawn Fen"), MISSION_OUTPOST}) {
        SCOPED_TRACE(place);
        ASSERT_NO_FATAL_FAILURE(TravelThroughTheWorldMap(place));
        ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return d.WithText("Party (3 of") && whole(d); }, &dump))
            << "the party arrives whole\n"
            << PartyTexts(dump) << dump.Texts();
        EXPECT_TRUE(T().WaitDump(
            [](const Dump& d) {
                const DumpAgent* hero = d.Agent(HERO_ALDWIN);
                const DumpAgent* henchman = d.Agent(HENCHMAN);
                return hero && henchman;
            },
            &dump))
            << "both stand in the map\n"
            << dump.Texts();
        T().Shot("Leg43-" + place);
    }

    // The mission, chosen with the mission panel's button and a double click on its row.
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            const DumpFrame* button = MissionSelectButton(d);
            return button && button->enabled;
        },
        &dump))
        << dump.Texts();
    T().Click(*MissionSelectButton(dump));
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText(MISSION_MAP, "Text") != nullptr; }, &dump))
        << dump.Texts();
    EXPECT_TRUE(EnterTheMissionFromItsRow(&dump)) << "the mission is entered\n" << T().ServerLog();
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            return T().Count(T().ServerLog(),
                             "game: keyed after game's travel 421: the program "
                             "'keyed when 3=$mission 2=0x4000'") > 0;
        },
        kWatchdogMs))
        << T().ServerLog();
    EXPECT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            return d.inGame && d.self && whole(d) && d.Agent(HERO_ALDWIN) && d.Agent(HENCHMAN);
        },
        &dump, kWatchdogMs))
        << "the party enters the mission whole\n"
        << PartyTexts(dump) << dump.Texts();
    T().Shot("Leg43-mission");

    // The party's minions (Y) list Hero's hound, a team agent of his party here.
    T().Focus();
    T().Keys({"y"});
    EXPECT_TRUE(T().WaitDump(
        [](const Dump& d) {
            const DumpFrame* minions = WindowTitled(d, "Party minions");
            return minions && !d.Find([&](const DumpFrame& f) {
                                    return f.text.find("Grip") != std::string::npos &&
                                           d.IsBelow(f, minions->id);
                                }).empty();
        },
        &dump))
        << "the minions window lists Grip\n"
        << dump.Texts();
    T().Shot("Leg43-minions");
    EndTheProgram();
}

// Bran's party invites Hero's in Oak Point: the invitation chosen and Accept clicked, Hero's party
// is Bran's, which the party window shows with both.
TEST_F(PlayerTour, Leg44AnAcceptedInvitationJoinsBransParty) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    ASSERT_NO_FATAL_FAILURE(TravelThroughTheWorldMap(MISSION_OUTPOST));
    Dump dump;
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) {
            const DumpFrame* invitation = nullptr;
            for (const DumpFrame& f : d.frames)
                if (f.text.rfind("Bran (", 0) == 0)
                    invitation = &f;
            return invitation && d.WithText("Accept", "Button");
        },
        &dump))
        << dump.Texts();
    const DumpFrame* invitation = nullptr;
    for (const DumpFrame& f : dump.frames)
        if (f.text.rfind("Bran (", 0) == 0)
            invitation = &f;
    T().Click(*invitation);
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) {
            const DumpFrame* accept = d.WithText("Accept", "Button");
            return accept && accept->enabled;
        },
        &dump))
        << "the chosen invitation may be accepted\n"
        << dump.Texts();
    const size_t accepts = T().Count(T().ServerLog(), "game: received 156");
    T().Click(*dump.WithText("Accept", "Button"));
    ASSERT_TRUE(Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: received 156") > accepts; },
                                   kWatchdogMs));
    EXPECT_TRUE(T().WaitDump(
        [](const Dump& d) {
            const std::string rows = PartyTexts(d);
            return d.WithText("Party (2 of") && rows.find("Bran") != std::string::npos &&
                   rows.find("Hero") != std::string::npos && !d.WithText("Accept", "Button");
        },
        &dump))
        << "Hero's party is Bran's: both in its rows\n"
        << PartyTexts(dump) << dump.Texts();
    T().Shot("Leg44-joined");
    EndTheProgram();
}

// A character made in creation, an elementalist woman named Morwen Vale, enters as made: her party
// row names her profession and level; F12 and Character Select show her in
// the list ("Characters: N of 4" counting her); the run command run again (the server ended and
// started anew, the program too) lists her again.
TEST_F(PlayerTour, Leg45ACharacterMadeIsKeptInTheListAndAfterARestart) {
    if (T().stage == Stage::Outpost)
        EndTheProgram();
    ASSERT_NO_FATAL_FAILURE(ReachCharacterList());
    Dump dump;
    const auto count = [](const Dump& d) -> int {
        for (const DumpFrame& f : d.frames)
            if (f.text.rfind("Characters: ", 0) == 0)
                return std::atoi(f.text.c_str() + 12);
        return -1;
    };
    ASSERT_TRUE(
        T().WaitDump([&](const Dump& d) { return count(d) > 0 && d.WithText("Hero", "Text"); }, &dump))
        << dump.Texts();
    // An account the earlier legs filled with characters this leg does not know starts afresh: the
    // server's kept characters go and it starts again with the account's default ones.
    if (count(dump) == 4 && !dump.WithText("Tour Walker")) {
        EndTheProgram();
        std::filesystem::remove(T().m_dir.File("VhServer.characters"));
        ASSERT_NO_FATAL_FAILURE(T().RestartServer());
        ASSERT_NO_FATAL_FAILURE(ReachCharacterList());
        ASSERT_TRUE(
            T().WaitDump([&](const Dump& d) { return count(d) > 0 && d.WithText("Hero", "Text"); }, &dump))
            << dump.Texts();
    }
    // A full account makes room: the character an earlier leg made is deleted, its name typed again.
    if (count(dump) == 4 && dump.WithText("Tour Walker")) {
        ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText("Tour Walker") != nullptr; }, &dump));
        T().Click(*dump.WithText("Tour Walker"));
        ASSERT_TRUE(T().WaitDump(
            [](const Dump& d) {
                const DumpFrame* del = d.WithText("Delete", "Button");
                return del && del->enabled;
            },
            &dump))
            << dump.Texts();
        T().Click(*dump.WithText("Delete", "Button"));
        ASSERT_TRUE(T().WaitDump(
            [](const Dump& d) {
                return !d.Find([](const DumpFrame& f) { return f.kind == "Edit" && f.enabled; }).empty();
            },
            &dump))
            << dump.Texts();
        T().Click(*dump.Find([](const DumpFrame& f) { return f.kind == "Edit" && f.enabled; }).front());
        T().Type("Tour Walker");
        ASSERT_TRUE(T().WaitDump(
            [](const Dump& d) {
                for (const DumpFrame& f : d.frames)
                    if (f.kind == "Button" && f.enabled && (f.text == "OK" || f.text == "Delete") &&
                        f.y < d.height * 3 / 4)
                        return true;
                return false;
            },
            &dump))
            << dump.Texts();
        for (const DumpFrame& f : dump.frames)
            if (f.kind == "Button" && f.enabled && (f.text == "OK" || f.text == "Delete") &&
                f.y < dump.height * 3 / 4) {
                T().Click(f);
                break;
            }
        ASSERT_TRUE(
            T().WaitDump([&](const Dump& d) { return count(d) == 3 && !d.WithText("Tour Walker"); }, &dump))
            << "deleted, the list counts three\n"
            << dump.Texts();
    }
    const int before = count(dump);
    ASSERT_LT(before, 4) << dump.Texts();
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText("Create", "Button") != nullptr; }, &dump));
    T().Click(*dump.WithText("Create", "Button"));
    // Each page goes on with Next; on the profession page the Elementalist card is chosen, on the
    // sex page the woman's.
    // The cards move with the arrow keys: on the profession page Right until the page's description
    // names the Elementalist (the knight's card comes first). The sex page's cards each show a
    // figure, the man's on the left and the woman's on the right, either chosen at first: a click
    // on the face in the right half.
    const auto ClickTheWomansCard = [&] {
        Tour::Capture shot;
        int64_t sumX = 0, sumY = 0, n = 0;
        const bool seen = Testing::WaitUntil(
            [&] {
                sumX = sumY = n = 0;
                if (!T().CaptureWindow(T().window, &shot))
                    return false;
                for (int y = shot.height / 8; y < shot.height * 7 / 8; ++y)
                    for (int x = shot.width / 2; x < shot.width; ++x)
                        if (SkinTone(shot.At(x, y))) {
                            sumX += x;
                            sumY += y;
                            ++n;
                        }
                return n > 400;
            },
            // Bounded well inside the creation's own wait, so a figure that never shows is told
            // as such (with its picture) and not as a page that never moved on.
            kWatchdogMs / 5);
        if (seen)
            T().ClickAt(int(sumX / n), int(sumY / n));
        else
            T().Shot("Leg45-sex-no-figure");
        return seen;
    };
    const auto holds = [](const Dump& d, const std::string& words) {
        return !d.Find([&](const DumpFrame& f) { return f.text.find(words) != std::string::npos; }).empty();
    };
    bool profession = false, sex = false;
    std::string pages;
    ASSERT_TRUE(GoThroughTheCreationToTheName(
        &dump,
        [&](Dump* shown) {
            if (shown->WithText("Choose a profession", "Text") && !profession) {
                for (int presses = 0; presses < 10 && !holds(*shown, "Elementalist"); ++presses) {
                    T().Keys({"Right"});
                    T().Settle(shown);
                }
                profession = holds(*shown, "Elementalist");
                pages += "profession page:\n" + shown->Texts();
            }
            if (shown->WithText("Choose a sex", "Text") && !sex) {
                sex = ClickTheWomansCard();
                T().Settle(shown);
                pages += std::string("sex page") + (sex ? "" : " (no face in its right half)") + ":\n" +
                         shown->Texts();
            }
        }))
        << "the name is asked\n"
        << dump.Texts() << "\nthe pages passed:\n"
        << pages;
    EXPECT_TRUE(profession && sex) << "the profession and the sex were chosen on their pages\n" << pages;
    T().Click(*dump.Find([](const DumpFrame& f) { return f.kind == "Edit" && f.enabled; }).front());
    T().Type("Morwen Vale");
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) {
            const DumpFrame* create = d.WithText("Create", "Button");
            return create && create->enabled;
        },
        &dump))
        << dump.Texts();
    T().Click(*dump.WithText("Create", "Button"));
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            return T().ServerLog().find("characters: Morwen Vale made, profession 6, sex 1") !=
                   std::string::npos;
        },
        kWatchdogMs))
        << "made an elementalist woman\n"
        << T().ServerLog();
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) {
            const DumpAgent* self = d.Agent(d.self);
            return d.inGame && self && self->name == "Morwen Vale";
        },
        &dump, kWatchdogMs))
        << "she plays under her name\n"
        << dump.Texts();
    EXPECT_TRUE(T().WaitDump([](const Dump& d) { return RowShows(d, "Morwen Vale", "El1"); }, &dump))
        << "her party row names an elementalist of the first level\n"
        << PartyTexts(dump) << dump.Texts();
    T().stage = Stage::Outpost;
    T().Shot("Leg45-entered");

    // F12 and Character Select: the list holds her.
    // A key pressed while the arrival's load screen still fades may go to it: F12 again until the
    // game menu shows.
    const auto menu = [](const Dump& d) { return d.WithText("Character Select", "Button") != nullptr; };
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            T().Focus();
            T().Keys({"F12"});
            return T().WaitDump(menu, &dump, 10000);
        },
        kWatchdogMs))
        << dump.Texts();
    T().Click(*dump.WithText("Character Select", "Button"));
    EXPECT_TRUE(T().WaitDump(
        [&](const Dump& d) { return !d.inGame && d.WithText("Morwen Vale") && count(d) == before + 1; },
        &dump, kWatchdogMs))
        << "the list keeps her: " << before + 1 << " characters\n"
        << dump.Texts();
    // Her panel, made as the list comes back, stands clear of the buttons along the bottom.
    const auto panelOf = [](const Dump& d) -> const DumpFrame* {
        const DumpFrame* name = d.WithText("Morwen Vale", "Text");
        const DumpFrame* panel = name ? d.ById(name->parent) : nullptr;
        return panel && panel->w > 0 ? panel : nullptr;
    };
    EXPECT_TRUE(T().WaitDump([&](const Dump& d) { return panelOf(d) != nullptr; }, &dump))
        << "the list's panel names her\n"
        << dump.Texts();
    if (const DumpFrame* panel = panelOf(dump))
        for (const char* label : {"Log out", "Account", "Delete", "Rename", "Play"}) {
            const DumpFrame* button = dump.WithText(label, "Button");
            ASSERT_TRUE(button) << label << "\n" << dump.Texts();
            const bool apart = button->x + button->w <= panel->x || panel->x + panel->w <= button->x ||
                               button->y + button->h <= panel->y || panel->y + panel->h <= button->y;
            EXPECT_TRUE(apart) << label << " at " << button->x << "," << button->y << " under her panel at "
                               << panel->x << "," << panel->y << " " << panel->w << "x" << panel->h;
        }
    T().stage = Stage::CharacterList;
    T().Shot("Leg45-list");

    // The run command run again.
    ASSERT_NO_FATAL_FAILURE(T().RestartServer());
    ASSERT_NO_FATAL_FAILURE(ReachCharacterList());
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return count(d) == before + 1; }, &dump, kWatchdogMs))
        << "after the restart the list counts her still\n"
        << dump.Texts();
    // The login's character (Hero) is selected at first: the arrow keys go through the cards until
    // the selected character's panel names her.
    T().Focus();
    for (int presses = 0; presses < 4 && !dump.WithText("Morwen Vale", "Text"); ++presses) {
        T().Keys({"Right"});
        T().Settle(&dump);
    }
    EXPECT_TRUE(
        T().WaitDump([](const Dump& d) { return d.WithText("Morwen Vale", "Text") != nullptr; }, &dump))
        << "her card is in the list\n"
        << dump.Texts();
    EXPECT_NE(std::string::npos, T().ServerLog().find("characters: kept in")) << T().ServerLog();
    T().Shot("Leg45-restarted");
    // Her card stays chosen: the next leg starts the program afresh, on the login's character.
    EndTheProgram();
}

// The area map (U) in the outpost draws the area Hero stands in: its window's picture holds many
// colours, not one flat fill.
TEST_F(PlayerTour, Leg46TheAreaMapShowsTheArea) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    T().Focus();
    Dump dump;
    ASSERT_TRUE(T().Settle(&dump));
    const auto areaMap = [](const Dump& d) -> const DumpFrame* {
        for (const DumpDialog& dialog : d.dialogs)
            if (dialog.name == "MapWindow" && dialog.frame)
                return d.ById(dialog.frame);
        return nullptr;
    };
    T().Keys({"u"});
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return areaMap(d) && areaMap(d)->w > 0; }, &dump))
        << "U opens the area map\n"
        << dump.Texts();
    const DumpFrame window = *areaMap(dump);
    // The colours of the window's inner part, past its frame and caption.
    const size_t colours = ColoursShown(T(), window.x + window.w / 8, window.y + window.h / 4,
                                        window.w * 3 / 4, window.h / 2, 16);
    EXPECT_GE(colours, 16u) << "the area map draws the area";
    T().Shot("Leg46-areamap");
    T().Keys({"Escape"});
}

// The guild registrar's pages and his faction window stand side by side: every tab of his pages is
// reached by a click while the faction window stays open (it is no modal window), and its Done
// closes it alone. The cape page shows Hero wearing the guild's cape: its doll holds the whole
// figure, a picture of many colours with the page showing round it at its corners, not one model
// filling the frame; the emblem picker shows the served emblems, white stars on its frames.
TEST_F(PlayerTour, Leg47TheGuildCapePageShowsItsPreview) {
    ASSERT_NO_FATAL_FAILURE(ReachOutpost());
    T().Focus();
    Dump dump;
    ASSERT_NO_FATAL_FAILURE(ClickUntilTargeted(GUILD_REGISTRAR, &dump));
    T().Keys({"space"});
    // The faction window: the window whose text tells the faction points.
    const auto factionWindow = [](const Dump& d) -> const DumpFrame* {
        for (const DumpFrame& w : d.frames)
            if (w.kind == "Window" && w.w > 0 &&
                !d.Find([&](const DumpFrame& f) {
                      return f.text.find("faction points") != std::string::npos && d.IsBelow(f, w.id);
                  }).empty())
                return &w;
        return nullptr;
    };
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) { return d.WithText("Guild cape", "Button") != nullptr && factionWindow(d); },
        &dump))
        << "the registrar's pages and his faction window open\n"
        << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    const uint32_t faction = factionWindow(dump)->id;
    // Each tab, clicked with the faction window open, shows its page.
    const struct {
        const char* tab;
        const char* shows;
    } tabs[] = {{"Guild services", "Add to the guild"},
                {"Register guild", "You belong to the guild Wanderers."},
                {"Guild cape", "Random"}};
    for (const auto& t : tabs) {
        const DumpFrame* tab = dump.WithText(t.tab, "Button");
        ASSERT_TRUE(tab) << t.tab << "\n" << dump.Texts();
        T().Click(*tab);
        EXPECT_TRUE(T().WaitDump(
            [&](const Dump& d) {
                const DumpFrame* shown = d.WithText(t.shows);
                return shown && shown->w > 0 && factionWindow(d) && factionWindow(d)->id == faction;
            },
            &dump))
            << "the tab " << t.tab << " shows its page beside the faction window\n"
            << dump.Texts();
    }
    // The faction window's Done closes it and leaves the registrar's pages open.
    const DumpFrame* done = ButtonIn(dump, *factionWindow(dump), "Done");
    ASSERT_TRUE(done) << dump.Texts();
    T().Click(*done);
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) { return !factionWindow(d) && d.WithText("Random", "Button"); }, &dump))
        << "Done closes the faction window alone\n"
        << dump.Texts();
    // The doll: the page's tall frame at its left, beside the pickers.
    const auto doll = [](const Dump& d) -> const DumpFrame* {
        const DumpFrame* tab = d.WithText("Guild cape", "Button");
        if (!tab)
            return nullptr;
        for (const DumpFrame& f : d.frames)
            if (f.w >= 140 && f.w <= 180 && f.h >= 200 && f.h > f.w && d.IsBelow(f, tab->parent) &&
                f.kind == "Frame")
                return &f;
        return nullptr;
    };
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return doll(d) && d.WithText("Random", "Button"); }, &dump))
        << "the cape page opens with its doll\n"
        << dump.Texts();
    ASSERT_TRUE(T().Settle(&dump));
    const DumpFrame figure = *doll(dump);
    EXPECT_GE(ColoursShown(T(), figure.x, figure.y, figure.w, figure.h, 16), 16u)
        << "the doll shows Hero in the cape";
    // The whole figure stands in the doll: the page's own colour (beside the doll) shows at three of
    // its corners at least, where a figure framed too near would cover them.
    Tour::Capture shot;
    ASSERT_TRUE(T().CaptureWindow(T().window, &shot));
    const uint32_t page = shot.At(figure.x - 3, figure.y + figure.h / 2);
    int corners = 0;
    for (const auto& [x, y] :
         {std::pair{figure.x + 4, figure.y + 4}, std::pair{figure.x + figure.w - 5, figure.y + 4},
          std::pair{figure.x + 4, figure.y + figure.h - 5},
          std::pair{figure.x + figure.w - 5, figure.y + figure.h - 5}})
        corners += shot.At(x, y) == page;
    EXPECT_GE(corners, 3) << "the figure stands whole in the doll, the page round it";
    // The emblem picker's entries (its 64 x 64 pictures under the page): each one shown whole shows
    // its emblem's white.
    const DumpFrame* tab = dump.WithText("Guild cape", "Button");
    ASSERT_TRUE(tab);
    size_t entries = 0, white = 0;
    for (const DumpFrame& f : dump.frames)
        if (f.kind == "Image" && f.w == 64 && f.h == 64 && dump.IsBelow(f, tab->parent) && f.x >= 0 &&
            f.x + f.w <= shot.width) {
            ++entries;
            white += shot.CountOther(f.x, f.y, f.w, f.h, 0xFFFFFF) < size_t(f.w * f.h);
        }
    EXPECT_GE(entries, 3u) << "the emblem picker lists the emblems\n" << dump.Texts();
    EXPECT_EQ(entries, white) << "every emblem shown shows its picture";
    T().Shot("Leg47-cape");
    if (const DumpFrame* cancel = dump.WithText("Cancel", "Button"))
        T().Click(*cancel);
}

}  // namespace PlayerTourTesting
