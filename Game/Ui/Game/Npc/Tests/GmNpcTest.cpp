// The NPC interaction window over the live character client: options arrive as the client's
// broadcasts, clicks go through the option buttons' mouse messages, and the answers are the
// character messages the loopback peer receives. Texts measure nothing without fonts here, so the
// layout cases read the positions the window gives its option column and its buttons.
#include "Game/Ui/Game/Npc/GmNpc.h"

#include "Base/Rtl/Url.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Frame/Tests/FrameFixture.h"
#include "Engine/Text/Text.h"
#include "Game/Char/Tests/CharRecvWorld.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/UiMsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GmNpcTestLocal {

namespace gmnpctest {

constexpr AgentId HERO = 5;
constexpr uint32_t PLAYER = 9;

std::vector<HFrame> NpcKids(HFrame parent, uint32_t code) {
    std::vector<HFrame> found;
    for (HFrame child = FrameGetRelative(parent, 1, 0); child; child = FrameGetRelative(parent, 5, child))
        if (FrameGetChildCode(child) == code)
            found.push_back(child);
    return found;
}

class NpcTest : public CharTest::CharRecvWorld {
protected:
    void SetUp() override {
        CharRecvWorld::SetUp();
        prefs.Start();
        UrlSetLanguage(0);
        Controlled(HERO, PLAYER, 100, 100);
        Sent();
        root = FrameCreate(0, 0, 77, nullptr, nullptr, nullptr);
        FrameSetRect(root, {0, 0}, {1000, 800});
        sink.Listen(UI_MSG_OPEN_URL);
    }
    void TearDown() override {
        if (FrameIsValid(root))
            FrameDestroy(root);
        FrameReleaseDeadIds();
        CharCliContextReset();
        prefs.Stop();
        CharRecvWorld::TearDown();
    }
    HFrame Open(uint32_t type, const char16_t* body = u"Body", Vec2 size = {600, 400}) {
        TArray<char16_t> coded;
        const char16_t* text = nullptr;
        if (body) {
            TextEncodeToBuffer(&coded, 8, TEXT_PARAM_LITERAL1, body, TEXT_PARAM_END);
            text = coded.Ptr();
        }
        const CharDialogNotice notice{type, 0, text};
        window = FrameCreate(root, 0, 25, NpcInteractProc, const_cast<CharDialogNotice*>(&notice), nullptr);
        FrameSetRect(window, {0, 0}, size);
        FrameLayoutRun();
        return window;
    }
    void Option(uint32_t type, uint32_t choice, uint32_t extra = 0) {
        TArray<char16_t> label;
        TextEncodeToBuffer(&label, 8, TEXT_PARAM_LITERAL1, u"Opt", TEXT_PARAM_END);
        const CharGadgetNotice option{type, label.Ptr(), choice, extra};
        FrameBroadcastMsg(UI_MSG_GADGET_NOTICE, const_cast<CharGadgetNotice*>(&option), nullptr);
        FrameLayoutRun();
    }
    HFrame Page() const { return CtlViewGetPage(FrameGetChild(window, NPC_CHILD_VIEW)); }
    std::vector<HFrame> Options() const {
        std::vector<HFrame> options;
        for (HFrame child = FrameGetRelative(Page(), 1, 0); child; child = FrameGetRelative(Page(), 5, child))
            if (FrameGetChildCode(child) != NPC_PAGE_CHILD_BODY)
                options.push_back(child);
        return options;
    }
    void Query(FrameGamepadQuery* query) const {
        FrameSendInternal(Frame::FromId(window), FRAME_MSG_GAMEPAD_QUERY, nullptr, query);
    }
    static void Click(HFrame button) {
        FrameMouseMsg mouse{};
        mouse.primary = 1;
        Frame* frame = Frame::FromId(button);
        FrameSendInternal(frame, FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
        if (FrameIsValid(button))
            FrameSendInternal(frame, FRAME_MSG_MOUSE_UP, &mouse, nullptr);
    }
    // The answers sent since the last call: {message, choice}.
    std::vector<std::pair<uint32_t, uint32_t>> Answers() {
        std::vector<std::pair<uint32_t, uint32_t>> answers;
        for (const Testing::MsgPeerMessage& message : Sent()) {
            uint32_t choice = 0;
            if (message.record.size() >= 8)
                std::memcpy(&choice, message.record.data() + 4, 4);
            answers.push_back({message.id, choice});
        }
        return answers;
    }
    size_t UrlsOpened() {
        size_t count = 0;
        for (const Testing::FrameMsgHeard& heard : sink.Heard())
            count += heard.id == UI_MSG_OPEN_URL;
        return count;
    }

    PrefTesting::PrefScope prefs;
    HFrame root = 0;
    HFrame window = 0;
};

using Answer = std::pair<uint32_t, uint32_t>;
using AnswerList = std::vector<Answer>;

TEST_F(NpcTest, OneAnswerPerWindowByTheDialogueType) {
    struct TypeCase {
        uint32_t type;
        AnswerList sent;
    };
    const TypeCase cases[] = {
        {0, {{83, 41}}},
        {1, {{59, 41}}},
        {2, {}},
    };
    for (const TypeCase& c : cases) {
        Open(c.type);
        Option(3, 41);
        Option(4, 42);
        Option(NPC_OPTION_TYPE_BOTTOM, 43);
        const std::vector<HFrame> options = Options();
        ASSERT_EQ(2u, options.size());
        // Two quick clicks and the bottom button: only the first choice is answered.
        Click(options[0]);
        Click(options[1]);
        FrameNotify(FrameGetChild(window, NPC_CHILD_BUTTON), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
        EXPECT_EQ(c.sent, Answers()) << c.type;
        FrameDestroy(window);
    }
}

TEST_F(NpcTest, BottomButtonAnswersThroughThePage) {
    Open(1);
    Option(NPC_OPTION_TYPE_BOTTOM, 7);
    Option(NPC_OPTION_TYPE_BOTTOM, 8);
    EXPECT_TRUE(Options().empty());
    const std::vector<HFrame> buttons = NpcKids(window, NPC_CHILD_BUTTON);
    ASSERT_EQ(2u, buttons.size());
    EXPECT_EQ(8u, FrameGetUserData(buttons[0]));
    FrameNotify(buttons[1], CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    FrameNotify(buttons[0], CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_EQ((AnswerList{{59, 7}}), Answers());
}

TEST_F(NpcTest, BodyLinksReplaceTheLinkOptionsAndCloseWithoutAnswer) {
    Open(1, nullptr);  // no body at all: the window still opens, with an empty one
    Option(3, 41);
    const HFrame body = FrameGetChild(Page(), NPC_PAGE_CHILD_BODY);
    ASSERT_TRUE(body);
    char16_t first[] = u"Trade", second[] = u"Bye", third[] = u"Lore", fourth[] = u"Odd";
    const CtlTextMlAnchorText links[] = {{127, first}, {128, second}, {130, third}, {5, fourth}};
    CtlTextMlAnchors anchors{links, 4};
    FrameNotify(body, CTL_TEXTML_NOTIFY_ANCHORS, &anchors, nullptr);
    // Decoding again replaces the links, and they stand before the server's options.
    FrameNotify(body, CTL_TEXTML_NOTIFY_ANCHORS, &anchors, nullptr);
    const std::vector<HFrame> options = Options();
    ASSERT_EQ(5u, options.size());
    std::vector<uint32_t> codes, choices;
    for (const HFrame option : options) {
        codes.push_back(FrameGetChildCode(option));
        choices.push_back(FrameGetUserData(option));
    }
    EXPECT_EQ((std::vector<uint32_t>{2, 2, 2, 2, 1}), codes);
    EXPECT_EQ((std::vector<uint32_t>{127, 128, 130, 5, 41}), choices);
    uint32_t count = 0;
    FrameSendMsg(Page(), NPC_PAGE_MSG_OPTION_COUNT, nullptr, &count);
    EXPECT_EQ(5u, count);
    Click(options[1]);
    EXPECT_TRUE(Answers().empty());
    EXPECT_FALSE(FrameIsValid(window));
}

TEST_F(NpcTest, LinkTypesFollowTheirChoices) {
    const std::pair<uint32_t, uint32_t> cases[] = {{127, 26}, {128, 15}, {130, 21}, {0, 11}, {129, 11}};
    for (const auto& [choice, type] : cases)
        EXPECT_EQ(type, NpcLinkType(choice)) << choice;
}

TEST_F(NpcTest, WebLinkAnswersAfterThePageWasOpenedOrDeclined) {
    struct UrlCase {
        uint32_t urlId;
        uint32_t reply;     // 0: none before the check
        size_t opened;      // pages asked for
        AnswerList before;  // answered before any reply
        AnswerList after;   // answered by the first reply, none by the second
    };
    const UrlCase cases[] = {
        {5, UI_MSG_URL_OPENED, 1, {}, {{59, 61}}},
        {5, UI_MSG_URL_DECLINED, 1, {}, {{59, 61}}},
        // No page has that id: answered at once, as a declined one would be.
        {52, UI_MSG_URL_OPENED, 0, {{59, 61}}, {}},
        {0xFFFFFFFF, UI_MSG_URL_OPENED, 0, {{59, 61}}, {}},
    };
    for (const UrlCase& c : cases) {
        sink.Clear();
        Open(1);
        // A reply that no option of this window caused answers nothing.
        FrameBroadcastMsg(UI_MSG_URL_OPENED, nullptr, nullptr);
        EXPECT_TRUE(Answers().empty());
        Option(NPC_OPTION_TYPE_URL, 61, c.urlId);
        Click(Options()[0]);
        EXPECT_EQ(c.opened, UrlsOpened()) << c.urlId;
        EXPECT_EQ(c.before, Answers()) << c.urlId;
        FrameBroadcastMsg(c.reply, nullptr, nullptr);
        EXPECT_EQ(c.after, Answers()) << c.urlId;
        FrameBroadcastMsg(c.reply, nullptr, nullptr);
        EXPECT_TRUE(Answers().empty());
        FrameDestroy(window);
    }
    // A web-link option without a page id answers like any other.
    Open(0);
    Option(NPC_OPTION_TYPE_URL, 62, 0);
    Click(Options()[0]);
    EXPECT_EQ((AnswerList{{83, 62}}), Answers());
}

TEST_F(NpcTest, SkillOptionShowsItsSkillOnlyForSkillsOfTheTable) {
    struct SkillCase {
        uint32_t skill;
        bool icon;
    };
    const SkillCase cases[] = {
        {1, true}, {SKILL_COUNT - 1, true}, {0, false}, {SKILL_COUNT, false}, {0xFFFFFFFF, false}};
    for (const SkillCase& c : cases) {
        Open(1);
        Option(NPC_OPTION_TYPE_SKILL, 70, c.skill);
        const HFrame option = Options().at(0);
        EXPECT_EQ(c.icon, FrameGetChild(option, NPC_OPTION_CHILD_SKILL) != 0) << c.skill;
        EXPECT_EQ(c.icon, FrameHasTooltip(option)) << c.skill;
        EXPECT_TRUE(FrameGetChild(option, NPC_OPTION_CHILD_LABEL));
        FrameDestroy(window);
    }
}

TEST_F(NpcTest, OptionsStandInOneCentredColumnUnderTheBody) {
    struct ColumnCase {
        float width;
        std::vector<std::string> places;
    };
    // Both options 16 high (label only), 4 apart, under the body and one font line.
    const ColumnCase cases[] = {
        {200, {"0,", "0,"}},
        {600, {"175,", "175,"}},
    };
    for (const ColumnCase& c : cases) {
        Open(1, u"Body", {c.width, 400});
        Option(40, 1);
        Option(41, 2);
        const std::vector<HFrame> options = Options();
        ASSERT_EQ(2u, options.size());
        Vec2 p0{}, s0{}, p1{}, s1{};
        FrameGetGeometry(options[0], &p0, &s0, nullptr, nullptr);
        FrameGetGeometry(options[1], &p1, &s1, nullptr, nullptr);
        const float column = std::min(c.width, NPC_COLUMN_MAX);
        EXPECT_EQ(column, s0.x) << c.width;
        EXPECT_EQ((c.width - column) / 2, p0.x) << c.width;
        EXPECT_EQ(p0.x, p1.x);
        EXPECT_EQ(p0.y - NPC_OPTION_GAP - s1.y, p1.y) << "the second stands 4 below the first";
        FrameDestroy(window);
    }
}

TEST_F(NpcTest, BottomButtonsFromTheRightAtLeast100Wide) {
    Open(1, u"Body", {600, 300});
    for (uint32_t choice : {1u, 2u, 3u})
        Option(NPC_OPTION_TYPE_BOTTOM, choice);
    FrameLayoutRun();
    std::vector<std::pair<Vec2, Vec2>> places;
    for (const HFrame button : NpcKids(window, NPC_CHILD_BUTTON)) {
        Vec2 position{}, size{};
        FrameGetGeometry(button, &position, &size, nullptr, nullptr);
        places.push_back({position, size});
    }
    ASSERT_EQ(3u, places.size());
    // The newest button stands first among its siblings; the row runs right to left, each button
    // 100 wide (its own width is less) and as high as the row.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(500.0f - 100.0f * float(i), places[i].first.x) << i;
        EXPECT_EQ(0.0f, places[i].first.y) << i;
        EXPECT_EQ(100.0f, places[i].second.x) << i;
        EXPECT_EQ(places[0].second.y, places[i].second.y) << i;
    }
    const Vec2 measured = FrameMeasure(window, {0, 0});
    EXPECT_GE(measured.x, 300.0f);
    FrameDestroy(window);
    Open(1, u"Body", {600, 300});
    EXPECT_EQ(NPC_WINDOW_MIN, FrameMeasure(window, {0, 0}).x);
}

TEST_F(NpcTest, GamepadFocusPrefersTheBottomButtonThenTheOptions) {
    Open(1);
    FrameGamepadQuery query{};
    query.x = query.y = FRAME_GAMEPAD_NO_POINT;
    Query(&query);
    EXPECT_EQ(0u, query.redirect) << "no title and no options: no target";
    EXPECT_EQ(FRAME_GAMEPAD_NO_POINT, query.x);
    Option(3, 1);
    Query(&query);
    EXPECT_EQ(FrameGetChild(window, NPC_CHILD_VIEW), query.redirect);
    Option(NPC_OPTION_TYPE_BOTTOM, 2);
    Query(&query);
    EXPECT_EQ(FrameGetChild(window, NPC_CHILD_BUTTON), query.redirect);
}

// Opens the window on each dialogue the character client announces, as the game view does: a
// dialogue without a body ends the open one.
HFrame s_npcSoakRoot;
uint32_t NpcSoakOpener(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId != UI_MSG_GADGET_LONG_TEXT)
        return FrameDefProc(hdr, data, out);
    if (const HFrame old = FrameGetChild(s_npcSoakRoot, 25))
        FrameDestroy(old);
    const auto* notice = static_cast<const CharDialogNotice*>(data);
    if (notice && notice->text && notice->text[0]) {
        const HFrame window = FrameCreate(s_npcSoakRoot, 0, 25, NpcInteractProc,
                                          const_cast<CharDialogNotice*>(notice), nullptr);
        FrameSetRect(window, {0, 0}, {400, 300});
    }
    return 0;
}

// The server's dialogue records with bodies empty and whole, options of every type and of none,
// page ids and skills past their tables: windows come and go, answers stay one per window, and
// nothing asserts.
TEST_F(NpcTest, OptionsSentBeforeTheDialogueOpenWithItsWindow) {
    s_npcSoakRoot = root;
    const HFrame opener = FrameCreate(root, 0, 90, NpcSoakOpener, nullptr, nullptr);
    FrameRegisterMsg(opener, UI_MSG_GADGET_LONG_TEXT);
    TArray<char16_t> body;
    TextEncodeToBuffer(&body, 8, TEXT_PARAM_LITERAL1, u"Hello", TEXT_PARAM_END);
    const std::u16string coded = body.Ptr();
    // Options of a dialogue that ends are not carried to the next one.
    Deliver(CharTest::Rec(126).D(0).S(coded, 128).D(90).D(0));
    Deliver(CharTest::Rec(129).D(0));
    // The server's order: the options, then the body and the dialogue that opens the window.
    Deliver(CharTest::Rec(126).D(0).S(coded, 128).D(101).D(0));
    Deliver(CharTest::Rec(126).D(12).S(coded, 128).D(102).D(0));
    Deliver(CharTest::Rec(128).S(coded, 122));
    Deliver(CharTest::Rec(129).D(77));
    Deliver(CharTest::Rec(126).D(1).S(coded, 128).D(103).D(0));
    FrameLayoutRun();
    window = FrameGetChild(root, 25);
    ASSERT_TRUE(window);
    std::vector<uint32_t> choices;
    for (const HFrame option : Options())
        choices.push_back(FrameGetUserData(option));
    EXPECT_EQ((std::vector<uint32_t>{101, 103}), choices);
    const std::vector<HFrame> bottom = NpcKids(window, NPC_CHILD_BUTTON);
    ASSERT_EQ(1u, bottom.size());
    EXPECT_EQ(102u, FrameGetUserData(bottom[0]));
    // Taken once: the next window starts with only its own.
    Deliver(CharTest::Rec(128).S(coded, 122));
    Deliver(CharTest::Rec(129).D(77));
    FrameLayoutRun();
    window = FrameGetChild(root, 25);
    ASSERT_TRUE(window);
    EXPECT_TRUE(Options().empty());
    s_npcSoakRoot = 0;
}

TEST_F(NpcTest, ServerDialoguesOfAnyShapeOpenWindowsWithoutFault) {
    s_npcSoakRoot = root;
    const HFrame opener = FrameCreate(root, 0, 90, NpcSoakOpener, nullptr, nullptr);
    FrameRegisterMsg(opener, UI_MSG_GADGET_LONG_TEXT);
    TArray<char16_t> body;
    TextEncodeToBuffer(&body, 8, TEXT_PARAM_LITERAL1, u"Hi <a=128>Bye</a>", TEXT_PARAM_END);
    const std::u16string coded = body.Ptr();
    for (uint32_t round = 0; round < 6; ++round) {
        if (round % 2)
            Deliver(CharTest::Rec(128).S(coded, 122));
        Deliver(CharTest::Rec(129).D(round == 4 ? 0 : 77));
        const uint32_t types[] = {0, 11, 12, 26, 27, 28, 29, 40, 255, round};
        for (uint32_t type : types)
            for (uint32_t extra : {0u, 1u, 51u, 52u, 3435u, 3436u, 0xFFFFFFFFu})
                Deliver(CharTest::Rec(126).D(type).S(coded, 128).D(100 + type).D(extra));
        FrameLayoutRun();
        const HFrame window = FrameGetChild(root, 25);
        EXPECT_EQ(round % 2 == 1, window != 0) << round;
    }
    // The last window holds every option, its own and those sent while no window stood (round 4);
    // clicking them all answers once.
    window = FrameGetChild(root, 25);
    ASSERT_TRUE(window);
    EXPECT_EQ(2u * 9u * 7u, Options().size()) << "every option but the bottom-row ones on the page";
    EXPECT_EQ(2u * 7u, NpcKids(window, NPC_CHILD_BUTTON).size());
    for (const HFrame option : Options())
        if (FrameIsValid(option) && FrameGetUserData(option) != NPC_CHOICE_CLOSE)
            Click(option);
    FrameBroadcastMsg(UI_MSG_URL_OPENED, nullptr, nullptr);
    EXPECT_EQ(1u, Answers().size());
    s_npcSoakRoot = 0;
}

}  // namespace gmnpctest

}  // namespace GmNpcTestLocal
