// Create a character: the game in this process, in its window on a virtual display, against the
// local server on 127.0.0.1. The select screen's Create leads through the play style to the
// creation map; campaign 2, profession 7, sex 1, a hair colour clicked, a height and a dye, a
// typed name and Create go out as the preview requests (96, 132) and the create request (139).
// The server refuses the first request (29); the refusal's retry sends the same request again,
// the server makes the character (392), the login server plays it (10, event 35), and the state
// driver takes it into the outpost, where it stands under its own name.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Main/Tests/LogInChooseCharacterEnter.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Char/UiChSelect.h"
#include "Game/Ui/Char/UiChSelector.h"
#include "Game/Ui/Controls/UiCardSelect.h"
#include "Game/Ui/Game/CharCreate/CharCreate.h"
#include "Game/Ui/Game/CharCreate/CrAppearance.h"
#include "Game/Ui/Game/CharCreate/CrState.h"
#include "Game/Ui/Game/Controls/GmCtlItem.h"
#include "Game/Ui/Pregame/UiPlayStyle.h"
#include "Game/Ui/UiNameCreator.h"
#include "tools/VhServerCharacters.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using MainTesting::CLogInChooseCharacterEnter;

// The game server's protocol number.
constexpr uint32_t GAME_PROTOCOL = 0;

class CharacterCreationEndToEndTest : public CLogInChooseCharacterEnter {
protected:
    // The default session, but the creation map refuses the first create request; and the records
    // it receives, by message id.
    void AddServerParts(Testing::MsgPeerScript* script) override {
        VhServerRefuseCreates(script, 1);
        for (uint32_t id : {96u, 132u, 139u})
            VhServerOnMessage(script, GAME_PROTOCOL, id,
                              [this](const VhServerReply&, const Testing::MsgPeerMessage& message) {
                                  std::lock_guard<std::mutex> guard(m_recordsLock);
                                  m_records[message.id].emplace_back(message.record.begin(),
                                                                     message.record.end());
                              });
    }
    std::vector<std::string> Records(uint32_t id) {
        std::lock_guard<std::mutex> guard(m_recordsLock);
        return m_records[id];
    }
    static uint32_t Word(const std::string& record, size_t index) {
        uint32_t value = 0;
        if (record.size() >= index * 4 + 4)
            std::memcpy(&value, record.data() + index * 4, 4);
        return value;
    }

    void MoveTo(const Vec2& at) {
        ASSERT_TRUE(Testing::PushSdlMouseMotion(m_windowId, int(at.x), int(at.y)));
        Frame();
    }

    static HFrame Creation() {
        return FrameGetChild(FrameGetChild(Root(), UI_ROOT_CHILD_GAME), UI_GAME_CHILD_CHAR_CREATE);
    }
    static HFrame Page(uint32_t code) { return FrameGetChild(Creation(), code); }
    static uint32_t Step() {
        uint32_t current = CREATE_STATES;
        FrameSendMsg(FrameGetChild(Page(CR_CHILD_STATE), 0), CR_STATE_MSG_GET_CURRENT, nullptr, &current);
        return current;
    }
    // A double click on a card of a page's carousel: chosen and confirmed.
    static void Pick(uint32_t page, uint32_t index) {
        UiCardSelectPick pick = {1, index};
        FrameNotify(FrameGetChild(Page(page), 0), UI_CARD_SELECT_NOTIFY_PICK, &pick, nullptr);
    }
    bool ReachStep(uint32_t state) {
        return Frames([state] { return Creation() && Step() == state; });
    }

    std::mutex m_recordsLock;
    std::map<uint32_t, std::vector<std::string>> m_records;
};

// The creation's steps are taken by notification (buttons, cards, pickers), not by input; the
// tour drives them through X input.
TEST_F(CharacterCreationEndToEndTest, CreationStepsTakenByNotificationMakeACharacterThatPlays) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(Frames([] {
        const HFrame selector = FrameGetChild(SelectScreen(), UI_CH_SELECT_CHILD_SELECTOR);
        return selector && UiChSelectorCardCount(selector) == 4;
    }));

    // Create on the select screen, then the play style of a character for the world (card 0).
    FrameNotify(FrameGetChild(SelectScreen(), UI_CH_SELECT_CHILD_CREATE), CTL_BTN_NOTIFY_CLICKED, nullptr,
                nullptr);
    ASSERT_TRUE(Frames([] { return FrameGetChild(Scene(), UI_PREGAME_CHILD_PLAY_STYLE) != 0; }))
        << "the play style page opens";
    const HFrame style = FrameGetChild(Scene(), UI_PREGAME_CHILD_PLAY_STYLE);
    FrameSendMsg(FrameGetChild(style, UI_PLAY_STYLE_CHILD_CARDS), UI_CARD_SELECT_MSG_SELECT, nullptr,
                 nullptr);
    FrameNotify(FrameGetChild(style, UI_PLAY_STYLE_CHILD_NEXT), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);

    // The enter request leads to the creation map, whose readiness opens the creation frame.
    ASSERT_TRUE(ReachStep(CR_STATE_CHAPTER_SELECTION)) << "the creation frame opens\n" << ClientLog();
    EXPECT_EQ(UI_STATE_CHAR_CREATE, UiGetState());
    EXPECT_TRUE(Logged("login: received 41"));

    Pick(CR_CHILD_CHAPTER, 1);
    ASSERT_TRUE(ReachStep(CR_STATE_PROFESSION));
    // The server's preview answer for a profession lets the next one go out.
    ASSERT_TRUE(Frames([this] { return Logged("game: received 96"); }));
    Pick(CR_CHILD_PROFESSION, 6);
    ASSERT_TRUE(ReachStep(CR_STATE_SEX));
    ASSERT_TRUE(Frames([this] {
        const std::vector<std::string> previews = Records(96);
        return !previews.empty() && Word(previews.back(), 2) == 7;
    })) << "the preview of profession 7 is asked for";
    EXPECT_EQ(2u, Word(Records(96).back(), 1));
    Pick(CR_CHILD_SEX, 1);
    ASSERT_TRUE(ReachStep(CR_STATE_APPEARANCE));

    // The hair colour picker expands under the mouse; a click on its second portrait chooses it.
    const HFrame hairColour = FrameGetChild(Page(CR_CHILD_APPEARANCE), 1);
    const HFrame secondColour = FrameGetChild(hairColour, CR_PICK_FIRST_TILE + 1);
    ASSERT_NE(0u, secondColour);
    // The pickers take their places as their portraits are counted: the mouse goes where the hair
    // colour picker stands once it stands still.
    Rect last{};
    uint32_t still = 0;
    ASSERT_TRUE(Frames([&] {
        const Rect r = FrameGetFrameRect(hairColour);
        still = r.x0 == last.x0 && r.y0 == last.y0 && r.x1 == last.x1 && r.y1 == last.y1 ? still + 1 : 0;
        last = r;
        return still >= 10;
    })) << "the hair colour picker takes its place";
    ASSERT_NO_FATAL_FAILURE(MoveTo(Centre(hairColour)));
    ASSERT_TRUE(Frames([hairColour, secondColour] {
        CrPickState picker{};
        CrTileState tile{};
        return CrAppearancePickGetState(hairColour, &picker) && picker.active && FrameIsShown(secondColour) &&
               CrAppearanceTileGetState(secondColour, &tile) && tile.opacity >= 1.0f;
    })) << "the hair colour picker expands";
    const Vec2 at = Centre(secondColour);
    Click(int(at.x), int(at.y));
    ASSERT_TRUE(Frames([hairColour] {
        CrPickState picker{};
        return CrAppearancePickGetState(hairColour, &picker) && picker.selected == 1;
    })) << "the click chooses the second hair colour\n"
        << ClientLog();
    FrameNotify(Page(CR_CHILD_STATE_NEXT), 7, nullptr, nullptr);
    ASSERT_TRUE(ReachStep(CR_STATE_BODY));

    // Height 3 on the slider; the torso dyed with the third creation dye, which goes out after its
    // quiet time.
    FrameNotify(FrameGetChild(Page(CR_CHILD_BODY_SCALE), 1), 8, reinterpret_cast<void*>(intptr_t(3)),
                nullptr);
    const HFrame torso = FrameGetChild(Page(CR_CHILD_ITEM_COLOR), 1);
    ASSERT_NE(0u, torso);
    FrameNotify(FrameGetChild(torso, 2), GMCTL_COLOR_PICK_NOTIFY_PICKED,
                reinterpret_cast<void*>(uintptr_t(2)), nullptr);
    ASSERT_TRUE(Frames([this] { return !Records(132).empty(); })) << "the dye reaches the server";
    FrameNotify(Page(CR_CHILD_STATE_NEXT), 7, nullptr, nullptr);
    ASSERT_TRUE(ReachStep(CR_STATE_NAME));

    // The name typed into the name page's field; Create.
    const HFrame edit = FrameGetChild(FrameGetChild(Page(CR_CHILD_NAME), 1), UI_NAME_CREATOR_CHILD_EDIT);
    ASSERT_NE(0u, edit);
    FrameSetFocus(edit);
    Type("Aster Vale");
    ASSERT_TRUE(Frames([] { return FrameIsEnabled(Page(CR_CHILD_STATE_CREATE)); })) << "Create is offered";
    FrameNotify(Page(CR_CHILD_STATE_CREATE), 7, nullptr, nullptr);

    // Refused: the pages come back with the refusal; its retry sends the same request.
    ASSERT_TRUE(Frames([] { return Page(CR_CHILD_CREATE_ERROR) != 0; })) << "the refusal shows";
    EXPECT_TRUE(FrameIsEnabled(Page(CR_CHILD_NAME)));
    FrameNotify(Page(CR_CHILD_CREATE_ERROR), 8, nullptr, nullptr);
    ASSERT_TRUE(Frames([this] { return Logged("login: received 10"); })) << "the made character is played";
    const std::vector<std::string> creates = Records(139);
    ASSERT_EQ(2u, creates.size());
    EXPECT_EQ(creates[0], creates[1]);
    // Id, the name in 20 units, the appearance word, 0, the options (none ticked): 56 bytes.
    ASSERT_EQ(56u, creates[0].size());
    std::u16string name(10, u'\0');
    std::memcpy(name.data(), creates[0].data() + 4, 20);
    EXPECT_EQ(u"Aster Vale", name);
    EXPECT_NE(0u, Word(creates[0], 11));
    EXPECT_EQ(0u, Word(creates[0], 12));
    EXPECT_EQ(0u, Word(creates[0], 13));
    const uint32_t word = Word(creates[0], 11);
    EXPECT_EQ(3u, CharCliAppearanceGet(CHAR_APPEARANCE_HEIGHT, word));
    EXPECT_EQ(AppearanceValueFromIndex(CHAR_APPEARANCE_HAIR_COLOR, 1,
                                       CharCliAppearanceGet(CHAR_APPEARANCE_RACE, word),
                                       CharCliAppearanceGet(CHAR_APPEARANCE_SEX, word),
                                       CharCliAppearanceGet(CHAR_APPEARANCE_PROFESSION, word)),
              CharCliAppearanceGet(CHAR_APPEARANCE_HAIR_COLOR, word))
        << "the chosen hair colour";
    EXPECT_NE(CrAppearancePortraitWord(word, CHAR_APPEARANCE_HAIR_COLOR, 0) &
                  ~CharCliAppearanceSet(CHAR_APPEARANCE_HEIGHT, 0xF),
              word & ~CharCliAppearanceSet(CHAR_APPEARANCE_HEIGHT, 0xF))
        << "not the first colour the picker starts on";

    // The state driver takes the new character into the outpost, where it enters under its name.
    ASSERT_NO_FATAL_FAILURE(EnterTheOutpost());
    EXPECT_EQ(std::u16string(u"Aster Vale"), MissionCliGetPlayerName());
    const char16_t* entered = CharCliPlayerGetCharName(MissionCliGetPlayerId());
    EXPECT_EQ(std::u16string(u"Aster Vale"), entered ? entered : u"");
}

}  // namespace
