// The creation wizard's frame over its real pages and the clients' send paths: which pages each
// state shows, hides or has not made yet; Next, Back, card confirmations and step-header jumps
// with the scene's camera; the create request's bytes, a refusal and its retry, the created
// character's entry and its hand-over; the relays to the context; and the order preference.
#include "Game/Ui/Game/CharCreate/CharCreate.h"
#include "Game/Ui/Game/CharCreate/CrState.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Ui/Char/UiChList.h"
#include "Game/Ui/Controls/UiCardSelect.h"
#include "Game/Ui/Game/CharCreate/Tests/CrTestClients.h"
#include "Game/Ui/Pregame/UiPregame.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiGame.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiNameCreator.h"
#include "Game/Ui/UiTexts.h"
#include "Testing/CliHarness.h"
#include "Testing/CompositeDataWriter.h"
#include "Testing/CompositeFake.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"
#include "tools/UiArtGen.h"
#include "tools/UiStartFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace charcreatetest {

using Words = std::vector<uint32_t>;

std::vector<uint32_t> s_sounds;
std::vector<std::u16string> s_selected;
std::vector<std::pair<uint32_t, uintptr_t>> s_scene;  // message, value
uint32_t s_creationSlot = 3;
float s_band[2];  // the creation model's screen band: bottom, top

uint32_t SceneProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case UI_PREGAME_MSG_CREATION_BAND:
            std::memcpy(out, s_band, sizeof(s_band));
            return 0;
        case UI_PREGAME_MSG_GET_CREATION_SLOT:
            *static_cast<uint32_t*>(out) = s_creationSlot;
            return 0;
        case UI_PREGAME_MSG_CAMERA_STATE:
        case UI_PREGAME_MSG_SET_COMPOSITE:
        case UI_PREGAME_MSG_PRESENT_CREATION:
            s_scene.push_back({hdr.msgId, reinterpret_cast<uintptr_t>(data)});
            return 0;
        case UI_PREGAME_MSG_SET_EQUIPMENT: {
            const auto* e = static_cast<const UiPregameEquipment*>(data);
            s_scene.push_back({hdr.msgId, uintptr_t(e->slot) << 32 | e->item});
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}

class CharCreateTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        RandomSeed(7, 11);
        clients.Connect();
        MissionCliSetSendConn(mission.Conn());
        CrSetSoundProc([](uint32_t file) { s_sounds.push_back(file); });
        CrSetSelectProc([](const char16_t* name) { s_selected.push_back(name); });
        s_selected.clear();
        CrContextSetMusicProc([](int32_t, int32_t) {});
        s_sounds.clear();
        s_scene.clear();
        spy.On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->notifyId < FRAME_NOTIFY_EX)
                return true;
            m_told.push_back(notify->notifyId);
            if (notify->notifyId == CR_NOTIFY_CREATED) {
                const auto* c = static_cast<const UiGameCharacter*>(notify->data);
                m_handed = c->name;
                m_handedSummary = c->summaryBytes;
            }
            return true;
        });
        // Every campaign offers one of each kind for every profession: the appearance page's
        // portraits are real composites.
        Testing::CompositeDataWriter writer;
        writer.races = 3;
        writer.Add(0, 0, {});
        for (uint32_t profession = 1; profession <= 10; ++profession)
            for (uint32_t kind : {1u, 2u, 10u, 11u, 12u, 13u, 3u, 4u, 5u, 6u, 9u}) {
                const uint16_t id = writer.Add(kind, profession, {0x5000, 0, 0, 0, 0, 0x5000});
                for (uint32_t race = 0; race < 3; ++race)
                    writer.lists.push_back({race, profession, kind, {id}});
            }
        ASSERT_TRUE(composites.Catalogue(writer.Save()));
        m_scene = Make(m_root, 0);
        FrameSubclass(m_scene, SceneProc, 0);
        sink = std::make_unique<Testing::CFrameMsgSink>();
        sink->Listen(UI_MSG_PLAY_STATE);
    }
    void TearDown() override {
        if (m_create && FrameIsValid(m_create))
            FrameDestroy(m_create);
        FrameDestroy(m_scene);
        sink.reset();
        CrSetSoundProc(nullptr);
        CrSetSelectProc(nullptr);
        CrContextSetMusicProc(nullptr);
        MissionCliSetSendConn(nullptr);
        clients.Disconnect();
        UiTest::TearDown();
    }
    // The interface's form as the local server serves it, laid over the built-in layouts.
    static void LoadServedForm() {
        s_archive->Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
        char16_t path[3];
        MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, path);
        FrameLoadFormFile(path);
    }
    HFrame Open(uint32_t pvp = 0) {
        UiGameCharCreateParam param = {pvp, m_scene};
        m_create = Control(CharCreateProc, 0, {0, 0, 1000, 800}, &param);
        Tick();
        return m_create;
    }
    HFrame Child(uint32_t code) { return FrameGetChild(m_create, code); }
    uint32_t State() {
        uint32_t current = 99;
        FrameSendMsg(FrameGetChild(Child(CR_CHILD_STATE), 0), CR_STATE_MSG_GET_CURRENT, nullptr, &current);
        return current;
    }
    // The appearance word the doll last dressed the creation model with.
    static uint32_t LastComposite() {
        for (auto it = s_scene.rbegin(); it != s_scene.rend(); ++it)
            if (it->first == UI_PREGAME_MSG_SET_COMPOSITE)
                return uint32_t(it->second);
        return 0;
    }
    // A left click on a step of the header.
    void Step(uint32_t step) {
        const HFrame header = Child(CR_CHILD_STATE);
        FrameMouseMsg left = {};
        FrameNotifyData notify = {
            FrameGetChild(header, step), step, FRAME_NOTIFY_MOUSE_DOWN, &left, nullptr, 0};
        Send(header, FRAME_MSG_NOTIFY, &notify);
    }
    void Press(uint32_t code, uint32_t notify = 7, void* data = nullptr) {
        FrameNotify(Child(code), notify, data, nullptr);
    }
    // Lets the context's quiet times pass and its deferred requests go out.
    void Frames(uint32_t ms) {
        TimeContextAdvance(ms);
        Send(m_create, FRAME_MSG_RENDER);
    }
    void TypeName(const char16_t* name) {
        const HFrame entry = FrameGetChild(Child(CR_CHILD_NAME), 1);
        const HFrame edit = FrameGetChild(entry, UI_NAME_CREATOR_CHILD_EDIT);
        CtlEditSetText(edit, name);
        FrameNotify(edit, 7, nullptr, nullptr);
    }
    // The server's answer to a preview request: the player's agent took that profession.
    void ServerProfession(uint32_t profession) {
        const uint32_t words[3] = {CharCliPlayerGetAgent(MissionCliGetPlayerId()), profession, 0};
        FrameBroadcastMsg(UI_MSG_PROFESSIONS_SET, words, nullptr);
    }
    std::vector<Words> Sent(Testing::CCliMsgHarness& harness) { return CrTesting::SentWords(harness); }
    // The 139 requests sent since the last call: name, appearance word, second word, options.
    struct Create {
        std::u16string name;
        uint32_t appearance, second, options;
        size_t bytes;
    };
    std::vector<Create> Creates() {
        std::vector<Create> out;
        for (const Testing::MsgPeerMessage& message : mission.Sent()) {
            if (message.id != 139)
                continue;
            Create c = {};
            c.bytes = message.record.size();
            const char16_t* name = reinterpret_cast<const char16_t*>(message.record.data() + 4);
            c.name.assign(name, std::char_traits<char16_t>::length(name));
            std::memcpy(&c.appearance, message.record.data() + 44, 4);
            std::memcpy(&c.second, message.record.data() + 48, 4);
            std::memcpy(&c.options, message.record.data() + 52, 4);
            out.push_back(c);
        }
        return out;
    }
    void Event35(uint32_t error) {
        uint8_t buffer[sizeof(EvtPosted) + 8] = {};
        EvtPosted posted = {};
        posted.postedId = GC_EVT_CHARACTER_PLAY;
        posted.bytes = 8;
        std::memcpy(buffer, &posted, sizeof(posted));
        std::memcpy(buffer + sizeof(posted), &error, 4);
        Send(m_create, FRAME_MSG_EVENT36, buffer);
    }
    void Created(const char16_t* name, uint32_t summaryBytes) {
        static const uint8_t summary[1024] = {8, 1, 2, 3};
        MissionCharacterCreated created = {{1, 2, 3}, name, 5, summaryBytes, summary};
        FrameBroadcastMsg(UI_MSG_CHARACTER_CREATED, &created, nullptr);
    }
    uint32_t Query(uint32_t id) {
        uint32_t out = 0;
        FrameBroadcastMsg(id, nullptr, &out);
        return out;
    }

    CrTesting::Clients clients;
    Testing::CCliMsgHarness& chars = clients.chars;
    Testing::CCliMsgHarness& items = clients.items;
    MissionTest::Rows missionRows = MissionTest::TableRows();
    Testing::CCliMsgHarness mission{MissionTest::PROTOCOL, missionRows.send, missionRows.sendCount,
                                    missionRows.recv, missionRows.recvCount};
    std::unique_ptr<Testing::CFrameMsgSink> sink;
    Testing::LogCapture log;
    Testing::CompositeState composites;
    HFrame m_scene = 0;
    HFrame m_create = 0;
    std::vector<uint32_t> m_told;
    std::u16string m_handed;
    uint32_t m_handedSummary = 99;
};

// Per state: 'S' shown, 'h' made and hidden, '-' not made, over rows 0..15, walking forwards.
TEST_F(CharCreateTest, EachStateShowsItsRowsAndKeepsThePagesItMade) {
    Open();
    const char* expected[CREATE_STATES] = {
        // 0123456789012345
        "---Sh-----SS-S-S",  // campaign: the doll exists before any page, hidden
        "---hh---S-Sh-SSS",  // profession
        "---hh---hSSh-SSS",  // sex
        "S--hS---hhSh-SSS",  // appearance
        "hS-hSS--hhSh-SSS",  // body
        "hhShShSShhShShSS",  // name
    };
    for (uint32_t state = 0; state < CREATE_STATES; ++state) {
        std::string seen;
        for (uint32_t row = 0; row < CR_PAGE_ROWS; ++row) {
            const HFrame child = Child(row);
            seen += !child ? '-' : FrameIsShown(child) ? 'S' : 'h';
        }
        EXPECT_EQ(expected[state], seen) << "state " << state;
        EXPECT_EQ(state, State());
        Press(CR_CHILD_STATE_NEXT);
    }
    // Next on the name page does nothing; the handheld never gets the camera help.
    EXPECT_EQ(5u, State());
    for (uint32_t state = 0; state < CREATE_STATES; ++state)
        EXPECT_FALSE(CrPageWanted(CR_CHILD_CAMERA_HELP, state, true));
    EXPECT_TRUE(FrameHasClass(Child(CR_CHILD_NAME), CtlDefDlgProc));
    EXPECT_TRUE(FrameHasClass(Child(CR_CHILD_SEX), CtlDefDlgProc));
}

TEST_F(CharCreateTest, BackCancelsOnTheFirstPageAndStepsBackElsewhere) {
    Open();
    Press(CR_CHILD_STATE_NEXT);
    Press(CR_CHILD_STATE_NEXT);
    Press(CR_CHILD_STATE_PREV);
    EXPECT_EQ(1u, State());
    Press(CR_CHILD_STATE_PREV);
    EXPECT_EQ(0u, State());
    EXPECT_TRUE(m_told.empty());
    EXPECT_EQ(0u, Query(UI_MSG_CHAR_CREATE_OPEN_QUERY));
    Press(CR_CHILD_STATE_CANCEL);
    EXPECT_EQ(0u, State());
    EXPECT_EQ((std::vector<uint32_t>{CR_NOTIFY_CANCEL}), m_told);
    EXPECT_EQ(1u, Query(UI_MSG_CHAR_CREATE_OPEN_QUERY));
    EXPECT_EQ(std::vector<uint32_t>(5, CR_SOUND_NAVIGATE), s_sounds);
}

TEST_F(CharCreateTest, CardsStartOnTheNewestCampaignAndAConfirmingPickAdvances) {
    Open();
    Frames(100);
    // Chapter 3 chosen at once and profession 1 asked for its preview.
    EXPECT_EQ((std::vector<Words>{{96, 3, 1}}), Sent(chars));
    uint32_t selected = 9;
    FrameSendMsg(FrameGetChild(Child(CR_CHILD_CHAPTER), 0), UI_CARD_SELECT_MSG_GET_SELECTED, nullptr,
                 &selected);
    EXPECT_EQ(2u, selected);
    UiCardSelectPick pick = {0, 0};
    FrameNotify(FrameGetChild(Child(CR_CHILD_CHAPTER), 0), UI_CARD_SELECT_NOTIFY_PICK, &pick, nullptr);
    EXPECT_EQ(0u, State());
    pick = {1, 0};
    FrameNotify(FrameGetChild(Child(CR_CHILD_CHAPTER), 0), UI_CARD_SELECT_NOTIFY_PICK, &pick, nullptr);
    EXPECT_EQ(1u, State());
    ServerProfession(1);
    // Chapter 1 offers six professions: the sixth card asks for profession 6, there is no seventh.
    Frames(100);
    Sent(chars);
    ServerProfession(1);
    const HFrame cards = FrameGetChild(Child(CR_CHILD_PROFESSION), 0);
    pick = {0, 5};
    FrameNotify(cards, UI_CARD_SELECT_NOTIFY_PICK, &pick, nullptr);
    Frames(100);
    EXPECT_EQ(6u, Sent(chars).at(0).at(2));
    // The texts follow the server's answer, not the click.
    const auto nameText = [&] {
        TArray<char16_t> coded;
        CtlTextGetCodedText(FrameGetChild(Child(CR_CHILD_PROFESSION), 2), &coded);
        return std::u16string(coded.Ptr(),
                              coded.Count() && !coded[coded.Count() - 1] ? coded.Count() - 1 : coded.Count());
    };
    const std::u16string before = nameText();
    EXPECT_EQ(std::u16string(TextEncodeId(ConstCharGetProfessionName(1))), before);
    ServerProfession(6);
    EXPECT_EQ(std::u16string(TextEncodeId(ConstCharGetProfessionName(6))), nameText());
    pick = {0, 6};
    EXPECT_ASSERT(FrameNotify(cards, UI_CARD_SELECT_NOTIFY_PICK, &pick, nullptr),
                  "index < m_professions.Count()");
}

TEST_F(CharCreateTest, TheStepHeaderJumpsAnywhereAndPicksTheCamera) {
    Open();
    s_scene.clear();
    auto click = [&](uint32_t step) { Step(step); };
    auto cameras = [] {
        std::vector<uintptr_t> out;
        for (auto [msg, value] : s_scene)
            if (msg == UI_PREGAME_MSG_CAMERA_STATE)
                out.push_back(value);
        s_scene.clear();
        return out;
    };
    click(1);
    EXPECT_EQ(1u, State());
    EXPECT_EQ(0u, cameras().back());
    click(5);
    EXPECT_EQ(5u, State());
    EXPECT_TRUE(Child(CR_CHILD_NAME));
    EXPECT_EQ(3u, cameras().back());
    click(4);
    EXPECT_EQ(1u, cameras().back());
    click(3);
    EXPECT_EQ(2u, cameras().back());
    // Back from the body page to the sex page keeps the wide view.
    click(2);
    EXPECT_EQ(3u, cameras().back());
    bool latch = false;
    const uint32_t presets[CREATE_STATES] = {0, 0, 0, 2, 1, 3};
    for (uint32_t s = 0; s < CREATE_STATES; ++s)
        EXPECT_EQ(presets[s], CrStateCameraPreset(s, &latch)) << s;
}

TEST_F(CharCreateTest, SexCardsShowTheirArtWithoutTargetsAndBothStayChoosable) {
    Open();
    Step(2);
    const HFrame page = Child(CR_CHILD_SEX);
    ASSERT_TRUE(page);
    // No device draws into textures here: each card shows its background art.
    EXPECT_FALSE(CrSexRendersToTextures());
    const HGrMaterial female = CrSexCardMaterial(page, 0), male = CrSexCardMaterial(page, 1);
    ASSERT_TRUE(female && male) << (void*)female << " " << (void*)male;
    EXPECT_NE(female, male);
    UiCardSelectPick pick = {0, 1};
    const HFrame cards = FrameGetChild(page, 0);
    FrameNotify(cards, UI_CARD_SELECT_NOTIFY_PICK, &pick, nullptr);
    EXPECT_EQ(2u, State());
    pick = {1, 0};
    FrameNotify(cards, UI_CARD_SELECT_NOTIFY_PICK, &pick, nullptr);
    EXPECT_EQ(3u, State());
    // Both sexes stay enabled: a click on either card is a pick, never a refusal.
    for (uint32_t sex = 0; sex < 2; ++sex) {
        uint32_t selected = 9;
        FrameSendMsg(cards, UI_CARD_SELECT_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(sex)), nullptr);
        FrameSendMsg(cards, UI_CARD_SELECT_MSG_GET_SELECTED, nullptr, &selected);
        EXPECT_EQ(sex, selected);
    }
}

TEST_F(CharCreateTest, TheHeightSliderFollowsTheModelOnlyPastATenthAndSetsTheHeight) {
    struct Case {
        float b, t, lastT, opacity;
        uint32_t follow;
    } cases[] = {
        {0, 0, 1, 1, CR_BODY_SCALE_AWAY},
        {-0.5f, 1.2f, 1, 1, CR_BODY_SCALE_AWAY},
        {-1.1f, 0.5f, 1, 1, CR_BODY_SCALE_AWAY},
        {-0.5f, 0.5f, 1, 1, CR_BODY_SCALE_MOVED},
        {-0.5f, 0.5f, 0.52f, 1, CR_BODY_SCALE_STAYS},
        {-0.5f, 0.5f, 0.52f, 0.1f, CR_BODY_SCALE_MOVED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.follow, CrBodyScaleFollow(c.b, c.t, c.lastT, c.opacity))
            << c.b << " " << c.t << " " << c.lastT;
    const CrBodyScalePlaces places = CrBodyScalePlace(100, 400, 500);
    EXPECT_EQ(0.0f, places.slider.pos.x);
    EXPECT_EQ(52.0f, places.slider.pos.y);
    EXPECT_EQ(500.0f, places.slider.size.x);
    EXPECT_EQ(332.0f, places.slider.size.y);
    EXPECT_EQ(468.0f, places.marker.pos.x);
    EXPECT_EQ(68.0f, places.marker.pos.y);
    EXPECT_EQ(300.0f, places.marker.size.y);
    EXPECT_EQ(356.0f, places.label.x);
    EXPECT_EQ(182.0f, places.label.y);
    EXPECT_NEAR(0.011021f, CrBodyScaleShimmer(3.14159265f / 2 / 5.737337f), 1e-6f);

    FrameModelGeometry track;
    CrBodyScaleTrackGeometry({10, 0, 210, 40}, &track);
    ASSERT_EQ(6u, track.vertices.Count());
    EXPECT_EQ(113.0f, track.vertices[2].x);  // 87 short of the width
    EXPECT_EQ(0.830078125f, track.vertices[2].s);
    EXPECT_EQ(0.5f / 200, track.vertices[0].s);
    EXPECT_EQ(1 - 0.5f / 200, track.vertices[4].s);

    // On the page: the slider's value reaches the context's height word with the height sound.
    s_band[0] = -0.5f;
    s_band[1] = 0.5f;
    Open();
    Step(4);
    const HFrame page = Child(CR_CHILD_BODY_SCALE);
    ASSERT_TRUE(page);
    s_sounds.clear();
    for (int32_t value : {-8, 7, -1}) {
        FrameNotify(FrameGetChild(page, 1), 8, reinterpret_cast<void*>(intptr_t(value)), nullptr);
        EXPECT_EQ(uint32_t(value) & 0xF, CharCliAppearanceGet(CHAR_APPEARANCE_HEIGHT, LastComposite()));
    }
    EXPECT_EQ(std::vector<uint32_t>(3, 175332u), s_sounds);
    // The model leaves the screen: the slider fades out.
    float dt = 0.016f;
    Send(page, FRAME_MSG_PREPARE, &dt);
    FrameContentTick(2.0f);
    EXPECT_EQ(1.0f, FrameGetOpacity(FrameGetChild(page, 1)));
    s_band[1] = 1.5f;
    Send(page, FRAME_MSG_PREPARE, &dt);
    FrameContentTick(2.0f);
    EXPECT_EQ(0.0f, FrameGetOpacity(FrameGetChild(page, 1)));
    s_band[0] = s_band[1] = 0;
}

TEST_F(CharCreateTest, TheCurrentStepsBarSpansItsLabel) {
    FrameModelGeometry g;
    CrStateBarGeometry(40, 100, 32, &g);
    ASSERT_EQ(8u, g.vertices.Count());
    const float xs[4] = {0, 16, 56, 100}, us[4] = {1.0f / 64, 0.5f, 0.5f, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(xs[i], g.vertices[2 * i].x);
        EXPECT_EQ(us[i], g.vertices[2 * i].s);
        EXPECT_EQ(32.0f, g.vertices[2 * i].y);
        EXPECT_EQ(1.0f / 64, g.vertices[2 * i].t);
        EXPECT_EQ(0.0f, g.vertices[2 * i + 1].y);
        EXPECT_EQ(63.0f / 64, g.vertices[2 * i + 1].t);
    }
    const uint16_t indices[] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5};
    ASSERT_EQ(18u, g.indices.Count());
    for (uint32_t i = 0; i < 18; ++i)
        EXPECT_EQ(indices[i], g.indices[i]);
}

// Under the served form each step the player reaches widens to its label and the others shrink
// back to their marks: the step bar's labels never lie over the steps beside them.
TEST_F(CharCreateTest, EachCurrentStepIsWideEnoughForItsLabelUnderTheServedForm) {
    LoadServedForm();
    Open();
    const HFrame header = Child(CR_CHILD_STATE);
    ASSERT_TRUE(header);
    for (uint32_t step : {0u, 1u, 3u, 5u, 2u}) {
        SCOPED_TRACE(step);
        Step(step);
        Tick();
        Tick();
        for (uint32_t i = 0; i < CREATE_STATES; ++i) {
            const Rect r = FrameGetFrameRect(FrameGetChild(header, i));
            if (i + 1 < CREATE_STATES) {
                EXPECT_LE(r.x1, FrameGetFrameRect(FrameGetChild(header, i + 1)).x0 + 0.01f) << "step " << i;
            }
            if (i != step) {
                EXPECT_NEAR(32.0f, r.x1 - r.x0, 0.01f) << "a step not reached is its mark";
                continue;
            }
            const HFrame label = FrameGetChild(FrameGetChild(header, i), 1);
            const Rect l = FrameGetFrameRect(label);
            EXPECT_GT(l.x1 - l.x0, 0.0f);
            EXPECT_GE(l.x0, r.x0 - 0.01f) << "the label inside its step";
            EXPECT_LE(l.x1, r.x1 + 0.01f) << "the label inside its step";
        }
    }
    FrameDestroy(m_create);
    m_create = 0;
    FrameFormsReset();
}

TEST_F(CharCreateTest, OptionBoxesMapToTheRequestsOptionsWord) {
    struct Case {
        uint32_t bits, options;
    } cases[] = {{0, 0}, {0x8, 1}, {0x4 | 0x8, 3}, {0x4 | 0x8 | 0x10, 7}, {0x4, 2}, {0x10, 4}, {0x3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.options, CrCreateOptions(c.bits)) << c.bits;
}

// The box's tick area metrics widen the gap after the tick box; the mode icon, a square of the
// button's height, sits centred in that gap. On the page the boxes stand in one column from the
// top left, four apart, each with its icon in place.
TEST_F(CharCreateTest, OptionBoxesLeaveRoomForTheirIconsAndStandInAColumn) {
    struct Case {
        CtlBtnMetrics metrics;
        float gap;
        FrameSizeMsg size;
        CrModeIconPlace icon;
    } cases[] = {
        {{18, 18, 4, 0, {}, 0}, 26, {200, 20, {0, 0, 200, 20}}, {{21, 0}, {20, 20}}},
        {{16, 16, 2, 0, {}, 0}, 20, {100, 16, {10, 4, 110, 20}}, {{28, 4}, {16, 16}}},
    };
    for (const Case& c : cases) {
        CtlBtnMetrics m = c.metrics;
        CrModeBoxMetrics(&m);
        EXPECT_EQ(c.gap, m.gap);
        EXPECT_EQ(c.metrics.boxHeight, m.boxHeight);
        const CrModeIconPlace place = CrModeIconPlacement(m, c.size);
        EXPECT_EQ(c.icon.pos.x, place.pos.x);
        EXPECT_EQ(c.icon.pos.y, place.pos.y);
        EXPECT_EQ(c.icon.size.x, place.size.x);
        EXPECT_EQ(c.icon.size.y, place.size.y);
    }

    Open();
    Step(5);
    const HFrame modes = Child(CR_CHILD_MODES);
    FrameSetRect(modes, {0, 0}, {360, 120});
    Tick();
    CtlBtnMetrics metrics = {};
    FrameSendMsg(FrameGetChild(modes, 0), 96, nullptr, &metrics);
    EXPECT_EQ(26.0f, metrics.gap);
    Rect previous = {};
    for (uint32_t box = 0; box < 3; ++box) {
        SCOPED_TRACE(box);
        const HFrame button = FrameGetChild(modes, box);
        const Rect r = FrameGetFrameRect(button);
        EXPECT_GT(r.y1, r.y0);
        if (box) {
            EXPECT_FLOAT_EQ(previous.y0 - 4, r.y1);
            EXPECT_FLOAT_EQ(previous.x0, r.x0);
        }
        previous = r;
        const float h = r.y1 - r.y0;
        const Rect icon = FrameGetFrameRect(FrameGetChild(button, 0));
        EXPECT_FLOAT_EQ(h, icon.x1 - icon.x0);
        EXPECT_FLOAT_EQ(h, icon.y1 - icon.y0);
        EXPECT_FLOAT_EQ(18 + (26 - h) / 2, icon.x0 - r.x0);
    }
}

// The name page measures its whole entry, rule lines included: laid out at its measured size, every
// rule line stands inside it, so the option boxes placed after it never cover them. A one-word name
// fails the two-word line only, and two words pass every line.
TEST_F(CharCreateTest, TheNamePageHoldsEveryRuleLineAndEachLineLightsByItsOwnRule) {
    Open();
    Step(5);
    Tick();
    const HFrame page = Child(CR_CHILD_NAME);
    const HFrame entry = FrameGetChild(page, 1);
    const Vec2 size = FrameMeasure(page, {400, 0});
    FrameSetRect(page, {100, 100}, size);
    Tick();
    const Rect pageRect = FrameGetFrameRect(page);
    uint32_t lines = 0;
    for (uint32_t code = UI_NAME_CREATOR_CHILD_RULE0;
         code < UI_NAME_CREATOR_CHILD_RULE0 + UI_NAME_RULE_CHECKS; ++code) {
        const HFrame line = FrameGetChild(entry, code);
        if (!line || !FrameIsShown(line))
            continue;
        ++lines;
        const Rect r = FrameGetFrameRect(line);
        EXPECT_GE(r.y0, pageRect.y0) << "rule line " << code;
        EXPECT_LE(r.y1, pageRect.y1) << "rule line " << code;
    }
    EXPECT_EQ(4u, lines);
    // A line shows its rule's passed text (the failed one's id + 1) once the name keeps the rule.
    const auto passed = [&](uint32_t check, uint32_t failedText) {
        TArray<char16_t> shown;
        CtlTextGetCodedText(FrameGetChild(FrameGetChild(entry, UI_NAME_CREATOR_CHILD_RULE0 + check), 1),
                            &shown);
        const std::u16string text(shown.Ptr(), shown.Count());
        return text.find(TextEncodeId(failedText + 1)) == 0 ? 1u
               : text.find(TextEncodeId(failedText)) == 0   ? 0u
                                                            : 99u;
    };
    TypeName(u"Morwen");
    EXPECT_EQ(1u, passed(0, 1179));
    EXPECT_EQ(1u, passed(1, 1181));
    EXPECT_EQ(0u, passed(4, 1191)) << "a single word fails the two-word rule";
    EXPECT_EQ(1u, passed(2, 1197));
    TypeName(u"Morwen Vale");
    EXPECT_EQ(1u, passed(4, 1191));
    EXPECT_EQ(1u, passed(2, 1197));
}

// The name entry never drops typed input without a word: a character its field does not take is
// named in the result line, and a letter the field keeps but no name may hold (outside the Latin
// letters of the name's rules) is marked in the field and fails its rule line.
TEST_F(CharCreateTest, TheNameEntrySaysWhatItDidNotTakeAndMarksWhatNoNameHolds) {
    Open();
    Step(5);
    Tick();
    const HFrame entry = FrameGetChild(Child(CR_CHILD_NAME), 1);
    const HFrame edit = FrameGetChild(entry, UI_NAME_CREATOR_CHILD_EDIT);
    const HFrame result = FrameGetChild(entry, UI_NAME_CREATOR_CHILD_RESULT);
    std::vector<uint32_t> marks;
    FrameSubclass(edit, Testing::CFrameSpy::Proc(0), 0);
    spy.On(edit, 89, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* list = static_cast<const CtlEditIndexList*>(data);
        marks.assign(list->values, list->values + list->count);
        return false;
    });
    const auto type = [&](const std::u16string& text) {
        for (char16_t ch : text) {
            FrameCharMsg msg = {ch, 0, 1, 0};
            FrameSendInternal(Frame::FromId(edit), FRAME_MSG_CHAR, &msg, nullptr);
        }
    };
    const auto shown = [&] {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(result, &coded);
        return std::u16string(coded.Ptr());
    };
    const auto expected = [](uint32_t id, const char16_t* literal) {
        TArray<char16_t> coded;
        if (literal)
            TextEncodeToBuffer(&coded, id, TEXT_PARAM_LITERAL1, literal, TEXT_PARAM_END);
        else
            TextEncodeIdToBuffer(&coded, id);
        return std::u16string(coded.Ptr());
    };
    type(u"O'");
    EXPECT_EQ(expected(UI_TEXT_NAME_REFUSED_CHARACTER, u"'"), shown()) << "the apostrophe is named";
    type(u"Neil-");
    EXPECT_EQ(expected(UI_TEXT_NAME_REFUSED_CHARACTER, u"-"), shown()) << "so is the hyphen";
    type(u" ");
    type(u" ");
    EXPECT_EQ(expected(UI_TEXT_NAME_REFUSED_SPACE, nullptr), shown()) << "a second space is told as such";
    type(u"\u00c9lise");
    TArray<char16_t> typed;
    typed.SetCount(CtlEditGetTextLength(edit) + 1);
    CtlEditGetText(edit, typed.Ptr(), typed.Count());
    EXPECT_EQ(u"Oneil \u00c9lise", std::u16string(typed.Ptr())) << "the letter is kept, not dropped";
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}), marks)
        << "and marked: the name's rules hold Latin letters A to Z only";
    TArray<char16_t> rule;
    CtlTextGetCodedText(FrameGetChild(FrameGetChild(entry, UI_NAME_CREATOR_CHILD_RULE0 + 2), 1), &rule);
    EXPECT_EQ(0u, std::u16string(rule.Ptr()).find(TextEncodeId(1197))) << "its rule line fails";
    // Typing on does not take the word away at once: a person who typed "O'Neil" in one go still
    // reads why the apostrophe is missing. Once its time is up the line says what the rules say.
    EXPECT_EQ(expected(UI_TEXT_NAME_REFUSED_SPACE, nullptr), shown()) << "the refusal outlives the next keys";
    FrameTimerMsg timer = {UI_NAME_CREATOR_REFUSAL_TIMER, UI_NAME_CREATOR_REFUSAL_SECONDS};
    FrameSendInternal(Frame::FromId(entry), FRAME_MSG_TIMER, &timer, nullptr);
    EXPECT_NE(expected(UI_TEXT_NAME_REFUSED_SPACE, nullptr), shown());
    EXPECT_NE(expected(UI_TEXT_NAME_REFUSED_CHARACTER, u"-"), shown());
    EXPECT_EQ(0u, shown().find(TextEncodeId(1171))) << "the count of characters left is back";
}

// The dye page's labels: the label text style's colour, message 91's flags, and the plate art under
// the text, reaching past it to the left and below.
TEST_F(CharCreateTest, DyeLabelsSitOnTheirPlates) {
    const GrRect plate = CrLabelPlateRect(60, 20);
    EXPECT_EQ(-5.0f, plate.x0);
    EXPECT_EQ(-8.0f, plate.y0);
    EXPECT_EQ(60.0f, plate.x1);
    EXPECT_EQ(20.0f, plate.y1);
    Open();
    Step(4);
    const HFrame page = Child(CR_CHILD_ITEM_COLOR);
    ASSERT_TRUE(page);
    FrameSetRect(page, {0, 0}, {400, 400});
    for (uint32_t slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE(slot);
        const HFrame label = FrameGetChild(page, slot + 5);
        ASSERT_TRUE(label);
        EXPECT_TRUE(FrameHasClass(label, CrLabelPlateProc));
        FrameSetRect(label, {20, 20 + 40.0f * slot}, {60, 20});
        Tick();
        const std::vector<UiTesting::Drawn> drawn = Layer(label, 0);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(UiArt::CellColor(CR_LABEL_PLATE_ART, 0), drawn[0].texel);
    }
    // The appearance pickers' names wear the same plate (drawn as above while a picker shows).
    Step(3);
    const HFrame appearance = Child(CR_CHILD_APPEARANCE);
    ASSERT_TRUE(appearance);
    for (uint32_t picker = 0; picker < 4; ++picker) {
        SCOPED_TRACE(picker);
        const HFrame label = FrameGetChild(FrameGetChild(appearance, picker), 1);
        ASSERT_TRUE(label);
        EXPECT_TRUE(FrameHasClass(label, CrLabelPlateProc));
    }
}

// The captions of the creation pages read in the label colour: the height slider's, the name
// page's, the dye rows' and the appearance pickers'.
TEST_F(CharCreateTest, ThePagesCaptionsWearTheLabelColour) {
    Open();
    auto colour = [](HFrame text) {
        uint32_t value = 0;
        FrameSendMsg(text, 87, nullptr, &value);
        return value;
    };
    Step(3);
    for (uint32_t picker = 0; picker < 4; ++picker)
        EXPECT_EQ(0xFFFFEAB8u, colour(FrameGetChild(FrameGetChild(Child(CR_CHILD_APPEARANCE), picker), 1)));
    Step(4);
    EXPECT_EQ(0xFFFFEAB8u, colour(FrameGetChild(Child(CR_CHILD_BODY_SCALE), 0))) << "height";
    for (uint32_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(0xFFFFEAB8u, colour(FrameGetChild(Child(CR_CHILD_ITEM_COLOR), slot + 5))) << slot;
    Step(5);
    EXPECT_EQ(0xFFFFEAB8u, colour(FrameGetChild(Child(CR_CHILD_NAME), 0))) << "name";
}

// An option box's label whose string file arrives after the boxes were placed: the box is placed
// again wide enough for its words, not left at the width of what it showed before.
TEST_F(CharCreateTest, AnOptionBoxGrowsToItsLabelWhenItsWordsArrive) {
    Open();
    Step(5);
    const HFrame modes = Child(CR_CHILD_MODES);
    FrameSetRect(modes, {0, 0}, {420, 120});
    Tick();
    const HFrame box = FrameGetChild(modes, 1);
    ASSERT_TRUE(box);
    for (const char16_t* words : {u"Lo", u"Lone wanderer, who plays the whole game alone"}) {
        FrameTextDecoded decoded = {0, words};
        Send(box, FRAME_MSG_TEXT_DECODED, &decoded);
        Tick();
        const Rect r = FrameGetFrameRect(box);
        EXPECT_FLOAT_EQ(FrameMeasure(box, {420, 120}).x, r.x1 - r.x0)
            << std::string(words, words + std::char_traits<char16_t>::length(words));
    }
}

// Under the served form each dye row's label (a plate with a margin above and below its line)
// has room for its line: at 20 high the margins left 4 pixels, and "Head" showed as a few dots;
// the height slider's label lost the lower part of its word.
TEST_F(CharCreateTest, EachLabelPlateOfTheBodyPageHasRoomForItsLine) {
    LoadServedForm();
    Open();
    Step(4);
    Tick();
    const HFrame dyes = Child(CR_CHILD_ITEM_COLOR);
    ASSERT_TRUE(dyes);
    constexpr uint32_t ROWS = 5;
    for (uint32_t row = 0; row < ROWS; ++row) {
        SCOPED_TRACE(row);
        const HFrame label = FrameGetChild(dyes, ROWS + row);
        ASSERT_TRUE(label);
        EXPECT_TRUE(FrameIsPlacedByForm(label));
        const Rect client = FrameGetClientScreenRect(label);
        EXPECT_GE(client.y1 - client.y0, FrameGetFontHeight(label));
        // The label lies clear of its row and of the next one.
        const Rect r = FrameGetFrameRect(label);
        for (uint32_t other = row; other < std::min(row + 2, ROWS); ++other) {
            const Rect o = FrameGetFrameRect(FrameGetChild(dyes, other));
            EXPECT_FALSE(r.y0 < o.y1 && o.y0 < r.y1) << "over row " << other;
        }
    }
    // The height slider's label is the same plate.
    const HFrame height = FrameGetChild(Child(CR_CHILD_BODY_SCALE), 0);
    ASSERT_TRUE(height);
    const Rect client = FrameGetClientScreenRect(height);
    EXPECT_GE(client.y1 - client.y0, FrameGetFontHeight(height));
    FrameFormsReset();
}

// Under the served form each appearance picker's label stands above its portraits: without its form
// it lay at the picker's lower corner, under the first portrait and its selection.
TEST_F(CharCreateTest, EachAppearancePickersLabelStandsClearOfItsPortraits) {
    LoadServedForm();
    Open();
    Step(3);
    Tick();
    const HFrame group = Child(CR_CHILD_APPEARANCE);
    ASSERT_TRUE(group);
    for (uint32_t picker = 0; picker < CR_PICKERS; ++picker) {
        SCOPED_TRACE(picker);
        const HFrame pick = FrameGetChild(group, picker);
        const HFrame label = FrameGetChild(pick, 1);
        ASSERT_TRUE(label);
        EXPECT_TRUE(FrameIsPlacedByForm(label));
        // In the picker's own units, where its portraits and their selection stand.
        const Rect outer = FrameGetFrameRect(pick), at = FrameGetFrameRect(label);
        const Rect r = {at.x0 - outer.x0, at.y0 - outer.y0, at.x1 - outer.x0, at.y1 - outer.y0};
        const float height = outer.y1 - outer.y0;
        EXPECT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= outer.x1 - outer.x0 && r.y1 <= height);
        // The top row's portraits, and their selection's frame, which reaches past them: the label
        // stands above the portraits and at most touches the frame's edge.
        for (uint32_t i = 0; i < CR_PICK_COLUMNS; ++i) {
            const Vec2 tile = CrAppearanceTilePosition(i, height);
            const Rect o = {tile.x, tile.y, tile.x + CR_PICK_TILE, tile.y + CR_PICK_TILE};
            EXPECT_FALSE(r.x0 < o.x1 && o.x0 < r.x1 && r.y0 < o.y1 && o.y0 < r.y1) << "over portrait " << i;
            const Vec2 mark = CrAppearanceSelectionPosition(i, height);
            EXPECT_GE(r.y0 + 1, mark.y + CR_PICK_SELECTION_SIZE) << "over the selection of " << i;
        }
        EXPECT_GE(r.y1 - r.y0 + 1, FrameGetFontHeight(label)) << "room for the label's line";
    }
    FrameFormsReset();
}

TEST_F(CharCreateTest, APvpCharacterGetsNoOptionBoxesAndNoPanel) {
    Open(1);
    Step(5);
    ASSERT_TRUE(Child(CR_CHILD_MODES));
    EXPECT_FALSE(FrameGetChild(Child(CR_CHILD_MODES), 0));
    FrameSetRect(Child(CR_CHILD_MODES), {0, 0}, {360, 88});
    Tick();
    EXPECT_TRUE(Layer(Child(CR_CHILD_MODES), 0).empty());
    FrameDestroy(m_create);
    // Otherwise three boxes on the panel's art.
    Open(0);
    Step(5);
    FrameSetRect(Child(CR_CHILD_MODES), {0, 0}, {360, 88});
    Tick();
    EXPECT_TRUE(FrameGetChild(Child(CR_CHILD_MODES), 2));
    EXPECT_FALSE(Layer(Child(CR_CHILD_MODES), 0).empty());
}

// The option boxes stand on the panel's art, inside the client area it draws on, not over its edge
// at the frame's corner.
TEST_F(CharCreateTest, TheOptionBoxesStandInsideTheirPanel) {
    Open();
    Step(5);
    const HFrame modes = Child(CR_CHILD_MODES);
    FrameSetRect(modes, {0, 0}, {392, 96});
    Tick();
    const FrameInsets client = FrameGetClientRect(modes);
    ASSERT_GT(client.left, 0.0f);
    ASSERT_GT(client.top, 0.0f);
    const Rect outer = FrameGetFrameRect(modes);
    for (uint32_t i = 0; i < 3; ++i) {
        const Rect r = FrameGetFrameRect(FrameGetChild(modes, i));
        EXPECT_TRUE(r.x0 >= outer.x0 + client.left && r.x1 <= outer.x1 - client.right &&
                    r.y0 >= outer.y0 + client.bottom && r.y1 <= outer.y1 - client.top)
            << "box " << i << " at " << r.x0 - outer.x0 << "," << r.y0 - outer.y0 << " to " << r.x1 - outer.x0
            << "," << r.y1 - outer.y0 << " in a panel of " << outer.x1 - outer.x0 << "x"
            << outer.y1 - outer.y0;
    }
}

TEST_F(CharCreateTest, CreateSendsTheNameAndRetriesTheSameRequestAfterARefusal) {
    Open();
    Frames(100);
    Step(5);
    EXPECT_FALSE(FrameIsEnabled(Child(CR_CHILD_STATE_CREATE)));
    // The server's preview answer ends the outstanding request.
    ServerProfession(1);
    TypeName(u"Aster Vale");
    EXPECT_TRUE(FrameIsEnabled(Child(CR_CHILD_STATE_CREATE)));
    const HFrame modes = Child(CR_CHILD_MODES);
    FrameNotify(FrameGetChild(modes, 2), 8, nullptr, nullptr);
    FrameNotify(FrameGetChild(modes, 0), 8, nullptr, nullptr);
    const auto slotOrder = [] {
        const char16_t* text = PrefGetString(PREF_STRING_SLOT_ORDER);
        return std::u16string(text ? text : u"");
    };
    const std::u16string orderBefore = slotOrder();
    Press(CR_CHILD_STATE_CREATE);
    std::vector<Create> sent = Creates();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(u"Aster Vale", sent[0].name);
    EXPECT_EQ(4u + 40 + 8 + 4, sent[0].bytes);
    EXPECT_EQ(0u, sent[0].second);
    EXPECT_EQ(3u, sent[0].options);
    EXPECT_NE(0u, sent[0].appearance);
    EXPECT_FALSE(FrameIsEnabled(Child(CR_CHILD_NAME)));
    // A preview answer while the request is out leaves Create off.
    FrameBroadcastMsg(CR_MSG_CAN_CREATE_CHANGED, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(Child(CR_CHILD_STATE_CREATE)));

    const uint32_t code = 29;
    FrameBroadcastMsg(UI_MSG_CHARACTER_CREATE_FAILED, &code, nullptr);
    EXPECT_TRUE(FrameIsEnabled(Child(CR_CHILD_NAME)));
    ASSERT_TRUE(Child(CR_CHILD_CREATE_ERROR));
    // The page now holds another name; the retry sends the refused one again.
    TypeName(u"Other");
    Press(CR_CHILD_CREATE_ERROR, 8);
    sent = Creates();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(u"Aster Vale", sent[0].name);
    EXPECT_EQ(3u, sent[0].options);
    // A refused character takes no place in the saved card order, however often it is retried.
    EXPECT_EQ(orderBefore, slotOrder());
}

TEST_F(CharCreateTest, ACreatedCharacterIsEnteredAndHandedOnByTheSelectResult) {
    struct Case {
        uint32_t error;
        uint32_t told;
        bool dialog;
    } cases[] = {{0, CR_NOTIFY_CREATED, false}, {1, CR_NOTIFY_LEAVE, false}, {7, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        m_told.clear();
        Open();
        Created(u"Aster Vale", 4);
        EXPECT_EQ(std::u16string(u"Aster Vale"), PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME));
        EXPECT_TRUE(Child(CR_CHILD_WAIT));
        EXPECT_EQ(1u, Query(UI_MSG_CHAR_CREATE_HOLD_QUERY));
        EXPECT_FALSE(FrameIsEnabled(Child(CR_CHILD_CHAPTER)));
        EXPECT_EQ(1u, sink->Heard().size());
        sink->Clear();
        EXPECT_EQ(std::vector<std::u16string>{u"Aster Vale"}, s_selected);
        s_selected.clear();
        Event35(c.error);
        EXPECT_EQ(0u, Query(UI_MSG_CHAR_CREATE_HOLD_QUERY));
        EXPECT_FALSE(Child(CR_CHILD_WAIT));
        EXPECT_EQ(c.dialog, Child(CR_CHILD_SELECT_ERROR) != 0);
        if (c.dialog) {
            EXPECT_TRUE(m_told.empty());
            Press(CR_CHILD_SELECT_ERROR, 7);
            EXPECT_EQ((std::vector<uint32_t>{CR_NOTIFY_LEAVE}), m_told);
        } else {
            EXPECT_EQ((std::vector<uint32_t>{c.told}), m_told);
        }
        if (c.error == 0) {
            EXPECT_EQ(u"Aster Vale", m_handed);
            EXPECT_EQ(4u, m_handedSummary);
        }
        FrameDestroy(m_create);
        m_create = 0;
    }
}

TEST_F(CharCreateTest, AnOversizedSummaryIsLoggedAndTheCharacterStillEntered) {
    Open();
    Created(u"A name far longer than twenty units", 1024);
    EXPECT_TRUE(log.Contains("summary of 1024 bytes refused"));
    EXPECT_EQ(1u, Query(UI_MSG_CHAR_CREATE_HOLD_QUERY));
    Event35(0);
    EXPECT_EQ(u"A name far longer t", m_handed);
    EXPECT_EQ(0u, m_handedSummary);
}

TEST_F(CharCreateTest, OnlyThePlayersProfessionReachesTheContext) {
    Open();
    Frames(100);
    Sent(chars);
    Step(5);
    TypeName(u"Aster Vale");
    const uint32_t player = CharCliPlayerGetAgent(MissionCliGetPlayerId());
    const uint32_t other[3] = {player + 1, 1, 0};
    FrameBroadcastMsg(UI_MSG_PROFESSIONS_SET, other, nullptr);
    EXPECT_FALSE(FrameIsEnabled(Child(CR_CHILD_STATE_CREATE)));
    const uint32_t mine[3] = {player, 1, 0};
    FrameBroadcastMsg(UI_MSG_PROFESSIONS_SET, mine, nullptr);
    EXPECT_TRUE(FrameIsEnabled(Child(CR_CHILD_STATE_CREATE)));
}

TEST_F(CharCreateTest, TheOrderPreferenceTakesTheNewCharactersPlaceOnce) {
    const char16_t* names[] = {u"Bram", u"Dara", u"Dara", u"Nell"};
    struct Case {
        const char16_t* name;
        std::vector<uint8_t> old;
        uint32_t listed;
        uint32_t limit;
        std::vector<uint8_t> expected;
    } cases[] = {
        {u"Cass", {2, 1, 4, 3}, 4, 256, {2, 4, 1, 4, 3}},
        {u"Dara", {2, 1, 4, 3}, 4, 256, {2, 1, 4, 4, 3}},  // after the equal names
        {u"Zed", {2, 1, 4, 3}, 4, 256, {2, 1, 4, 3, 4}},
        {u"Abe", {}, 0, 256, {4}},
        {u"Zed", {2}, 4, 256, {2, 4}},            // nothing past the old string
        {u"Abe", {2, 1, 4, 3}, 4, 3, {4, 2, 1}},  // never past the limit
    };
    for (const Case& c : cases) {
        TArray<uint8_t> out;
        CrOrderInsert(c.old.data(), uint32_t(c.old.size()), names, c.listed, c.name, 3, c.limit, &out);
        EXPECT_EQ(c.expected, std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count()))
            << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    }
}

}  // namespace charcreatetest
