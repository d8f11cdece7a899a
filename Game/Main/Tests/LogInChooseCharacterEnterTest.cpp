// Log in, choose a character, enter: the game in this process, in its window on a virtual display,
// against the local server's sessions on 127.0.0.1. The account's characters become cards with
// their portraits; the arrow key chooses a character that is not the login's current one; the
// forced rename, the delete and the paid rename go over the same link; Play on the chosen
// character asks the server (10) and leads through the load screen into the outpost, where a name
// plate stands over the material lying on the ground.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/AgentView/AvChar.h"
#include "Game/Char/CharCli.h"
#include "Game/Main/Tests/LogInChooseCharacterEnter.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Char/UiChDialogs.h"
#include "Game/Ui/Char/UiChSelect.h"
#include "Game/Ui/Char/UiChSelector.h"
#include "Game/Ui/Game/AgentText/AgentText.h"
#include "Game/Ui/Game/Controls/GmBundle.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiNameCreator.h"
#include "Testing/CompositeFake.h"
#include "tools/UiArtGen.h"
#include "tools/VhServerLooks.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using MainTesting::CLogInChooseCharacterEnter;

bool Near(uint32_t a, uint32_t b, int32_t tolerance) {
    for (uint32_t shift = 0; shift < 24; shift += 8)
        if (std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

class LogInChooseCharacterEnterTest : public CLogInChooseCharacterEnter {
protected:
    static HFrame Selector() { return FrameGetChild(SelectScreen(), UI_CH_SELECT_CHILD_SELECTOR); }
    static std::u16string Chosen() {
        uint32_t card = ~0u;
        FrameSendMsg(SelectScreen(), UI_CH_SELECT_MSG_GET_CARD, nullptr, &card);
        const char16_t* name = UiChSelectorCardName(Selector(), card);
        return name ? name : u"";
    }
    static std::vector<std::u16string> Cards() {
        std::vector<std::u16string> names;
        for (uint32_t i = 0; i < UiChSelectorCardCount(Selector()); ++i) {
            const char16_t* name = UiChSelectorCardName(Selector(), i);
            names.push_back(name ? name : u"");
        }
        return names;
    }
    static void Notify(HFrame parent, uint32_t code, uint32_t notifyId = CTL_BTN_NOTIFY_CLICKED) {
        FrameNotify(FrameGetChild(parent, code), notifyId, nullptr, nullptr);
    }
    // The right arrow key pressed until the card of that name is chosen (once round at most).
    void ChooseWithArrowKey(const std::u16string& name) {
        for (uint32_t i = 0; i <= UiChSelectorCardCount(Selector()) && Chosen() != name; ++i) {
            const std::u16string before = Chosen();
            Press(SDL_SCANCODE_RIGHT);
            ASSERT_TRUE(Frames([&] { return Chosen() != before; })) << "the arrow key chooses the next card";
        }
        ASSERT_TRUE(Chosen() == name);
    }
    // Pixels of the window near the colour.
    size_t PixelsNear(uint32_t colour) {
        uint32_t width = 0, height = 0;
        size_t n = 0;
        for (uint32_t pixel : Capture(&width, &height))
            n += Near(pixel, colour, 24);
        return n;
    }
};

// Typing, arrows and clicks go through SDL; the rename, delete and confirm buttons are pressed by
// notification (the tour drives them through X input).
TEST_F(LogInChooseCharacterEnterTest, LogInChooseByKeysRenameAndDeleteByNotificationAndEnter) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    // A card per character and per free slot of the four; Hero, the login's current character, is
    // chosen.
    ASSERT_TRUE(Frames([] { return UiChSelectorCardCount(Selector()) == 4; }));
    std::vector<std::u16string> cards = Cards();
    EXPECT_EQ(1, std::count(cards.begin(), cards.end(), u"Hero"));
    EXPECT_EQ(1, std::count(cards.begin(), cards.end(), u"Nameless"));
    EXPECT_EQ(1, std::count(cards.begin(), cards.end(), u"Vexa"));
    EXPECT_EQ(1, std::count(cards.begin(), cards.end(), u""));
    EXPECT_EQ(u"Hero", Chosen());

    // The cards show their portraits: the picture of the character's region behind each.
    GcCharacterInfo hero = {};
    ASSERT_TRUE(GcGetCharacterInfo(u"Hero", &hero));
    const uint32_t portrait = UiArt::CellColor(UiChSelectorBackground(hero), 0);
    EXPECT_TRUE(Frames([&] { return PixelsNear(portrait) > 100; })) << "Hero's portrait";

    // The arrow key moves the choice to the next character card: Nameless, whose status asks for a
    // new name first, so Play opens the forced rename. The new name goes out (42) and the card
    // takes it.
    ASSERT_NO_FATAL_FAILURE(ChooseWithArrowKey(u"Nameless"));
    Notify(SelectScreen(), UI_CH_SELECT_CHILD_PLAY);
    const HFrame forced = FrameGetChild(SelectScreen(), UI_CH_SELECT_CHILD_FORCED_RENAME);
    ASSERT_NE(0u, forced);
    // The player clicks into the field.
    FrameSetFocus(FrameGetChild(FrameGetChild(forced, UI_CH_RENAME_CHILD_ENTRY), UI_NAME_CREATOR_CHILD_EDIT));
    Type("Nomen Novum");
    const HFrame forcedOk = FrameGetChild(forced, UI_CH_RENAME_CHILD_OK);
    ASSERT_TRUE(Frames([&] { return FrameIsEnabled(forcedOk); })) << "the typed name is accepted";
    Notify(forced, UI_CH_RENAME_CHILD_OK);
    ASSERT_TRUE(Frames([&] { return Chosen() == u"Nomen Novum"; })) << "the forced rename is done";
    EXPECT_TRUE(Logged("login: received 42"));
    EXPECT_FALSE(Logged("login: received 10"));

    // The paid rename of the next one, Vexa: the current name typed again, then the new one;
    // confirmed, it goes out (55).
    ASSERT_NO_FATAL_FAILURE(ChooseWithArrowKey(u"Vexa"));
    Notify(SelectScreen(), UI_CH_SELECT_CHILD_RENAME);
    const HFrame rename = FrameGetChild(SelectScreen(), UI_CH_SELECT_CHILD_RENAME_DIALOG);
    ASSERT_NE(0u, rename);
    FrameSetFocus(FrameGetChild(rename, UI_CH_RENAME_CHILD_OLD_NAME));
    Type("Vexa");
    FrameSetFocus(
        FrameGetChild(FrameGetChild(rename, UI_CH_RENAME_CHILD_NEW_NAME), UI_NAME_CREATOR_CHILD_EDIT));
    Type("Vexa Two");
    ASSERT_TRUE(Frames([&] { return FrameIsEnabled(FrameGetChild(rename, UI_CH_RENAME_CHILD_OK)); }));
    Notify(rename, UI_CH_RENAME_CHILD_OK);
    const HFrame confirm = FrameGetChild(rename, UI_CH_RENAME_CHILD_CONFIRM);
    ASSERT_NE(0u, confirm);
    FrameNotify(confirm, UI_CH_RENAME_NOTIFY_CONFIRMED, nullptr, nullptr);
    ASSERT_TRUE(Frames([] { return Chosen() == u"Vexa Two"; })) << "the paid rename is done";
    EXPECT_TRUE(Logged("login: received 55"));

    // The renamed Nameless, deleted by its name typed again: the request goes (7) and the card
    // becomes a free slot.
    ASSERT_NO_FATAL_FAILURE(ChooseWithArrowKey(u"Nomen Novum"));
    Notify(SelectScreen(), UI_CH_SELECT_CHILD_DELETE);
    const HFrame dialog = FrameGetChild(SelectScreen(), UI_CH_SELECT_CHILD_DELETE_DIALOG);
    ASSERT_NE(0u, dialog);
    FrameSetFocus(FrameGetChild(dialog, UI_CH_DELETE_CHILD_EDIT));
    Type("Nomen Novum");
    ASSERT_TRUE(Frames([&] { return FrameIsEnabled(FrameGetChild(dialog, UI_CH_DELETE_CHILD_OK)); }));
    Notify(dialog, UI_CH_DELETE_CHILD_OK);
    ASSERT_TRUE(Frames([] {
        const std::vector<std::u16string> now = Cards();
        return std::count(now.begin(), now.end(), u"") == 2 &&
               std::count(now.begin(), now.end(), u"Vexa Two") == 1;
    })) << "the deleted character's card is free";
    EXPECT_TRUE(Logged("login: received 7"));

    // Vexa Two chosen with the arrow key across the free slot the delete left.
    ASSERT_NO_FATAL_FAILURE(ChooseWithArrowKey(u"Vexa Two"));
    // Play with the pointer on the chosen character, who is not the current one: the server is
    // asked first (10), then the travel (41) leads through the load screen into the outpost.
    ASSERT_NO_FATAL_FAILURE(ClickFrame(FrameGetChild(SelectScreen(), UI_CH_SELECT_CHILD_PLAY)));
    ASSERT_TRUE(Frames([this] { return Logged("login: received 10"); })) << "Play asks the server";
    ASSERT_NO_FATAL_FAILURE(EnterTheOutpost());
    EXPECT_TRUE(Logged("login: received 41"));
    EXPECT_FALSE(Logged("login: received 13")) << "the game link was not given up";
    // The outpost has the character played, under its own name.
    const char16_t* entered = CharCliPlayerGetCharName(MissionCliGetPlayerId());
    EXPECT_EQ(std::u16string(u"Vexa Two"), entered ? entered : u"");

    // The character played is drawn dressed: the program's render rebuilds its composite, which
    // gives the skeleton the parts of the catalogue, the first its face (one of the local server's).
    std::string look = "no view";
    const bool dressed = Frames([&] {
        const AgentId agent = CharCliAgentGetControlled();
        auto* view = dynamic_cast<IAgentView::CChar*>(AvManagerFindChar(agent));
        if (!view)
            return false;
        const std::vector<uint32_t> parts = Testing::CompositePlayerGeometry(view->m_composite);
        look = "geometries " + std::to_string(parts.size()) + ", first " +
               std::to_string(parts.empty() ? 0 : parts[0]);
        return !parts.empty() && parts[0] >= VhServerLooks::FACE_PART_ID &&
               parts[0] < VhServerLooks::HAIR_PART_ID;
    });
    EXPECT_TRUE(dressed) << "the played character's composite has its parts: " << look;
    if (!dressed)
        for (const auto& line : m_clientLog.Lines())
            if (line.text.find("omposite") != std::string::npos)
                ADD_FAILURE() << line.text;

    // In the outpost the game view's names show as plates over what its name filter takes in: the
    // material lying on the ground (agent 22) has its plate, on the screen and named; Hero's own
    // character is not among them.
    constexpr AgentId HERO_AGENT = 10, MATERIAL_AGENT = 22;
    HFrame plate = 0;
    EXPECT_TRUE(Frames([&] {
        const HFrame view = GmViewGetFrame();
        plate = view ? FrameGetChild(view, AT_CHILD_NAME + MATERIAL_AGENT) : 0;
        if (!plate || !FrameHasClass(plate, AtNameProc) || !FrameIsShown(plate))
            return false;
        TArray<char16_t> name;
        CtlTextMlGetDecodedText(FrameGetChild(plate, 0), &name);
        return name.Count() > 1 && name[0];
    })) << "the material's plate";
    if (plate && FrameIsValid(plate)) {
        const Rect shown = FrameGetFrameRect(plate);
        const Vec2 screen = FrameGetScreenRect();
        EXPECT_LT(shown.x0, shown.x1);
        EXPECT_LT(shown.y0, shown.y1);
        EXPECT_GE(shown.x0, 0.0f);
        EXPECT_LE(shown.x1, screen.x);
        EXPECT_GE(shown.y0, 0.0f);
        EXPECT_LE(shown.y1, screen.y);
    }
    EXPECT_EQ(0u, FrameGetChild(GmViewGetFrame(), AT_CHILD_NAME + HERO_AGENT)) << "no plate over Hero";
}

// The chosen character stands in the middle of the scene, framed whole from its head to its feet,
// and its lower half lies behind the band the selector draws along its bottom: the band lets the
// figure show through, where it would otherwise hide the legs behind one flat colour. Each listed
// character (a warrior, an elementalist) is built of its own profession's parts.
TEST_F(LogInChooseCharacterEnterTest, TheChosenFigureShowsThroughTheSelectorsBandAndEachWearsItsOwnParts) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(Frames([] { return UiChSelectorCardCount(Selector()) == 4; }));
    ASSERT_EQ(u"Hero", Chosen());
    // The band's rows: 256 units up from the selector's bottom edge (frames count y upwards).
    const Rect selector = FrameGetFrameRect(Selector());
    const int32_t screenHeight = int32_t(FrameGetScreenRect().y);
    const int32_t bandTop = screenHeight - int32_t(selector.y0 + 256);
    ASSERT_GT(bandTop, 0);
    // A row a little below the band's top edge: the figure's legs against the scene beside them, at
    // the middle and a sixth in from either side.
    const auto showsThrough = [&](std::string* why) {
        uint32_t width = 0, height = 0;
        const std::vector<uint32_t> pixels = Capture(&width, &height);
        const uint32_t row = uint32_t(bandTop + 24);
        if (row >= height)
            return false;
        const uint32_t middle = pixels[size_t(row) * width + width / 2];
        const uint32_t left = pixels[size_t(row) * width + width / 6];
        const uint32_t right = pixels[size_t(row) * width + width - width / 6];
        char text[96];
        snprintf(text, sizeof text, "row %u: left %08X middle %08X right %08X", row, left, middle, right);
        *why = text;
        return !Near(middle, left, 24) && !Near(middle, right, 24);
    };
    std::string why;
    EXPECT_TRUE(Frames([&] { return showsThrough(&why); })) << "the legs show in the band: " << why;
    // Every listed character is built of its own profession's parts, each painted whole into its
    // model: none stands in another's, and no part's rectangle falls outside its skin.
    EXPECT_EQ(std::string::npos, ClientLog().find("Substituting")) << ClientLog();
    EXPECT_EQ(std::string::npos, ClientLog().find("ProcessBlt")) << ClientLog();
    EXPECT_EQ(std::string::npos, ClientLog().find("not compatible with character profession")) << ClientLog();
}

// The login screen reads as one: the program's name lettered in gold at the top over the scene, and
// the scene's ground under the dialogs in its own colours rather than a blank white.
TEST_F(LogInChooseCharacterEnterTest, TheLoginScreenShowsTheNameOverTheScenesGround) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Frames([] { return UiGetState() == UI_STATE_PREGAME_LOGIN && LoginPasswordField(); }))
        << ClientLog();
    const auto looks = [&](std::string* why) {
        uint32_t width = 0, height = 0;
        const std::vector<uint32_t> pixels = Capture(&width, &height);
        size_t gold = 0, goldInTopQuarter = 0, white = 0;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t pixel = pixels[size_t(y) * width + x];
                if (Near(pixel, 0xE8B830, 24)) {
                    ++gold;
                    goldInTopQuarter += y < height / 4;
                }
                white += (pixel & 0xFFFFFF) == 0xFFFFFF;
            }
        *why = "gold " + std::to_string(gold) + " (top quarter " + std::to_string(goldInTopQuarter) +
               "), white " + std::to_string(white) + " of " + std::to_string(size_t(width) * height);
        return goldInTopQuarter > 1000 && goldInTopQuarter == gold && white < size_t(width) * height / 100;
    };
    std::string why;
    EXPECT_TRUE(Frames([&] { return looks(&why); })) << why;
}

}  // namespace

namespace {

// The game server's protocol number and the messages the summary tests use.
constexpr uint32_t GAME_PROTOCOL = 0;
constexpr uint32_t GAME_MSG_MOVE = 61;
constexpr uint32_t GAME_MSG_SUMMARY_REQUEST = 433;
// The value the server's summary request carries, which no other message gives the summary.
constexpr uint32_t REQUESTED_SUMMARY_VALUE = 7;

// The character summary that the character select screen shows is rebuilt from the played
// character: when the game server asks for it (433 {map, kind, value}), and when the world ends.
// The server asks once Hero has taken his first step (61), when his figure and his view stand.
class CharacterSummaryTest : public CLogInChooseCharacterEnter {
protected:
    void AddServerParts(Testing::MsgPeerScript* script) override {
        VhServerOnMessage(
            script, GAME_PROTOCOL, GAME_MSG_MOVE,
            [this](const VhServerReply& reply, const Testing::MsgPeerMessage&) {
                if (!m_asked.exchange(true))
                    reply.Send({GAME_MSG_SUMMARY_REQUEST, VhServerOutpostMap(), 0, REQUESTED_SUMMARY_VALUE});
            });
    }
    static bool SummaryCanBeTaken() {
        UiGameSummarySource source = {};
        return UiGameSummaryFromPlayer(&source);
    }
    bool ClientLogged(const std::string& text) {
        for (const auto& line : m_clientLog.Lines())
            if (line.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::atomic<bool> m_asked{false};
};

TEST_F(CharacterSummaryTest, TheServersRequestAndTheWorldsEndEachTakeTheCharactersSummary) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(ClickFrame(FrameGetChild(SelectScreen(), UI_CH_SELECT_CHILD_PLAY)));
    ASSERT_NO_FATAL_FAILURE(EnterTheOutpost());
    ASSERT_TRUE(Frames(SummaryCanBeTaken)) << "Hero's figure and view stand\n" << ClientLog();
    const uint32_t before = UiGameGetSummaryUploads();

    // Hero walks; the server's request that follows the first step is answered with Hero's
    // summary in the map and with the value it names.
    ASSERT_TRUE(Testing::PushSdlKey(m_windowId, true, SDL_SCANCODE_W));
    const bool asked = Frames([this] { return Logged("game: sent 433"); });
    ASSERT_TRUE(Testing::PushSdlKey(m_windowId, false, SDL_SCANCODE_W));
    Frame();
    ASSERT_TRUE(asked) << "a step reaches the server, which asks for the summary";
    ASSERT_TRUE(Frames([&] { return UiGameGetSummaryUploads() == before + 1; })) << ClientLog();
    MissionSummary taken = {};
    ASSERT_TRUE(UiGameGetLastSummary(&taken));
    EXPECT_EQ(VhServerOutpostMap(), taken.mapId);
    EXPECT_EQ(REQUESTED_SUMMARY_VALUE, taken.summaryValue);
    // Hero's look as his figure wears it.
    UiGameSummarySource source = {};
    ASSERT_TRUE(UiGameSummaryFromPlayer(&source));
    EXPECT_NE(0u, taken.appearance);
    EXPECT_EQ(source.summary.appearance, taken.appearance);
    EXPECT_EQ(source.summary.itemCount, taken.itemCount);
    EXPECT_TRUE(ClientLogged("Character summary changed (map " + std::to_string(VhServerOutpostMap())))
        << ClientLog();

    // Leaving for the character select screen closes the game link; the world's end takes the
    // summary once more, now with the map's own value, which the server never set (0).
    const uint32_t leave[2] = {1, 1};
    FrameBroadcastMsg(UI_MSG_GAME_LEAVE, leave, nullptr);
    ASSERT_TRUE(Frames([] { return UiGetState() == UI_STATE_PREGAME_CHAR_SELECT && SelectScreen(); }))
        << "the character select screen shows again\n"
        << ClientLog();
    EXPECT_EQ(before + 2, UiGameGetSummaryUploads());
    ASSERT_TRUE(UiGameGetLastSummary(&taken));
    EXPECT_EQ(VhServerOutpostMap(), taken.mapId);
    EXPECT_EQ(0u, taken.summaryValue);
    EXPECT_FALSE(Logged("login: received 13")) << "the login stays";
}

// A map travel the player gives up while the login server has not answered it: a click on the wait
// dialog's cancel button cancels the request, which ends with result 1, and that result is silent.
// Play gave up the pre-game scene, so the character list comes back, without an error dialog and
// without a logout.
class TravelGivenUpTest : public CLogInChooseCharacterEnter {
protected:
    // The default session, but the login server never answers a map travel.
    std::string ServerScript() const override {
        std::string script = VhServerDefaultScript();
        const std::string answer = "on 41\n9 $1 1 $3 $addr 3\n3 $1 0\n";
        const size_t at = script.find(answer);
        if (at != std::string::npos)
            script.replace(at, answer.size(), "on 41\n");
        return script;
    }
    static HFrame Game() { return FrameGetChild(Root(), UI_ROOT_CHILD_GAME); }
    static HFrame FindButton(HFrame parent) {
        for (HFrame child = FrameGetRelative(parent, 1, 0); child;
             child = FrameGetRelative(parent, 5, child)) {
            if (FrameHasClass(child, CtlBtnProc) || FrameHasClass(child, CtlTextBtnProc))
                return child;
            if (const HFrame inner = FindButton(child))
                return inner;
        }
        return 0;
    }
};

TEST_F(TravelGivenUpTest, CancelledTravelEndsSilentlyOnTheCharacterSelectScreen) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NE(std::string::npos,
              std::string(VhServerDefaultScript()).find("on 41\n9 $1 1 $3 $addr 3\n3 $1 0\n"))
        << "the default session's travel answer, which this test withholds";
    ASSERT_NO_FATAL_FAILURE(ClickFrame(FrameGetChild(SelectScreen(), UI_CH_SELECT_CHILD_PLAY)));
    ASSERT_TRUE(Frames([this] { return Logged("login: received 41"); })) << "the travel is asked";
    // The wait dialog shows after its first seconds; the player clicks its cancel button.
    HFrame button = 0;
    ASSERT_TRUE(Frames([&] {
        const HFrame wait = FrameGetChild(Game(), UI_GAME_CHILD_WAIT_TRAVEL);
        button = wait ? FindButton(wait) : 0;
        return button && FrameIsVisible(button);
    })) << "the travel's wait dialog shows\n"
        << ClientLog();
    EXPECT_TRUE(MissionCliIsTravelBusy());
    ASSERT_NO_FATAL_FAILURE(ClickFrame(button));
    ASSERT_TRUE(Frames([] { return !MissionCliIsTravelBusy(); })) << "the cancelled travel has ended";
    // The travel's end has been handled: some frames more for what it might start.
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_EQ(0u, FrameGetChild(Game(), UI_GAME_CHILD_WAIT_TRAVEL));
    EXPECT_EQ(0u, FrameGetChild(Game(), UI_GAME_CHILD_ERROR_CONNECT)) << "no error dialog";
    EXPECT_EQ(0u, FrameGetChild(Game(), UI_GAME_CHILD_ERROR_LINK));
    // Entering the world gave up the pre-game scene: the character list comes back.
    EXPECT_TRUE(Frames([] { return UiGetState() == UI_STATE_PREGAME_CHAR_SELECT && SelectScreen(); }))
        << "the character list shows again: state " << UiGetState();
    EXPECT_FALSE(Logged("login: received 13")) << "no logout";
}

// A bundle in Hero's hands: after his first step the server makes a bundle item (350) and puts it
// in his hands (111, slot 0); the game view's bundle button fades in, and a click on it in the
// window goes to the server as the drop request (46).
constexpr uint32_t GAME_MSG_ITEM = 350;
constexpr uint32_t GAME_MSG_EQUIPMENT = 111;
constexpr uint32_t GAME_MSG_DROP_BUNDLE = 46;
constexpr uint32_t BUNDLE_ITEM = 90;
constexpr uint32_t BUNDLE_FILE = 1004;
constexpr AgentId OUTPOST_HERO = 10;
constexpr uint32_t GM_VIEW_CHILD_BUNDLE = 11;

class BundleInTheOutpostTest : public CLogInChooseCharacterEnter {
protected:
    void AddServerParts(Testing::MsgPeerScript* script) override {
        VhServerOnMessage(script, GAME_PROTOCOL, GAME_MSG_MOVE,
                          [this](const VhServerReply& reply, const Testing::MsgPeerMessage&) {
                              if (m_given.exchange(true))
                                  return;
                              reply.Send({GAME_MSG_ITEM, BUNDLE_ITEM, BUNDLE_FILE, CHAR_ITEM_KIND_BUNDLE, 0,
                                          0, 0, 0, 0, 10});
                              reply.Send({GAME_MSG_EQUIPMENT, OUTPOST_HERO, 0, BUNDLE_ITEM});
                          });
    }
    std::atomic<bool> m_given{false};
};

TEST_F(BundleInTheOutpostTest, TheBundleButtonClickedInTheWindowAsksTheServerToDropIt) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(ClickFrame(FrameGetChild(SelectScreen(), UI_CH_SELECT_CHILD_PLAY)));
    ASSERT_NO_FATAL_FAILURE(EnterTheOutpost());
    const HFrame bundle = FrameGetChild(GmViewGetFrame(), GM_VIEW_CHILD_BUNDLE);
    ASSERT_TRUE(bundle) << "the game view has its bundle button";
    const HFrame button = FrameGetChild(bundle, GM_BUNDLE_CHILD_BUTTON);
    ASSERT_TRUE(button);
    EXPECT_FALSE(FrameIsEnabled(button)) << "Hero holds his sword";
    ASSERT_TRUE(Testing::PushSdlKey(m_windowId, true, SDL_SCANCODE_W));
    const bool given = Frames([this] { return Logged("game: sent 111"); });
    ASSERT_TRUE(Testing::PushSdlKey(m_windowId, false, SDL_SCANCODE_W));
    Frame();
    ASSERT_TRUE(given) << "a step reaches the server, which hands Hero the bundle";
    ASSERT_TRUE(Frames([&] { return FrameIsEnabled(button) && FrameIsVisible(button); }))
        << "the button comes on\n"
        << ClientLog();
    EXPECT_EQ(BUNDLE_ITEM, CharCliControlledGetBundle());
    EXPECT_FALSE(Logged("game: received 46"));
    // The fade-in has run; the player clicks the button.
    for (int i = 0; i < 15; ++i)
        Frame();
    ASSERT_NO_FATAL_FAILURE(ClickFrame(button));
    EXPECT_TRUE(Frames([this] { return Logged("game: received 46"); }))
        << "the drop request reaches the server";
}

}  // namespace
