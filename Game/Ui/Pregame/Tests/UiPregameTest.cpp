// The pre-game scene frame: its screen state from its children, the automatic login handed to the
// login screen, its children's notifications passed on or handled, the chapter the preference
// chooses, and the character slots the list hands it.
#include "Game/Ui/Pregame/UiPregame.h"

#include "Base/Os/Install/InInstall.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Engine/Model/Model.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Download/Tests/DlPeerTesting.h"
#include "Game/Net/Cli/Tests/GcCharacterScope.h"
#include "Game/Net/Cli/Tests/GcTestEnv.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/PrefHost.h"
#include "Game/Ui/Account/ActFrLogin.h"
#include "Game/Ui/Char/UiChModel.h"
#include "Game/Ui/Char/UiChSelect.h"
#include "Game/Ui/Pregame/PreChapterInt.h"
#include "Game/Ui/Pregame/PreEnvironment.h"
#include "Game/Ui/Pregame/UiCharModel.h"
#include "Game/Ui/Pregame/UiPlayStyle.h"
#include "Game/Ui/Pregame/UiPregameInt.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CompositeDataWriter.h"
#include "Testing/CompositeFake.h"
#include "Testing/FakeClock.h"
#include "Testing/SoundSystem.h"
#include "Testing/Testing.h"
#include "tools/PregameSceneGen.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class UiPregameTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The login screen the scene opens reads the installation's territory.
        InstallInit(INSTALL_STRINGS_ENGLISH, Guid{0x1234ABCD, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}});
        // The status icon reads the clock; going back to the login logs out of the game client.
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        GcSetContext(EvtContextGet());
        // The cards' preview models are composites of the catalogue's player parts (no model
        // files: they stay unloaded, which the scene must bear).
        Testing::CompositeDataWriter catalogue;
        catalogue.Add(0, 0, {});
        catalogue.AddPlayerParts(1, 1, 0x7FFD0000, 0x7FFD0001, 0x7FFD0002);
        const uint16_t skeleton2 = catalogue.Add(2, 1, {0x7FFD0000, 0, 0, 0, 0, 0x7FFD0000});
        catalogue.lists.push_back({0, 1, 2, {skeleton2}});
        AddToCatalogue(&catalogue);
        ASSERT_TRUE(m_composites.Catalogue(catalogue.Save()));
        // Preference changes reach the frames as the program broadcasts them, with its values.
        m_host = PrefTesting::FakeHost();
        m_host.broadcast = UiPrefBroadcast;
        m_host.mapping = [](uint32_t pref, uint32_t* count) {
            const PrefMapping* table = nullptr;
            UiGetPrefMapping(pref, &table, count);
            return table;
        };
        PrefSetHost(&m_host);
        spy.On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->notifyId >= FRAME_NOTIFY_EX)
                m_told.push_back({notify->notifyId, reinterpret_cast<uintptr_t>(notify->data)});
            return true;
        });
    }
    void TearDown() override {
        FrameDestroyChildren(m_parent);
        CompositeShutdown();
        ModelShutdown();
        GcSetContext(nullptr);
        PrefSetHost(&PrefTesting::FakeHost());
        InstallDestroy();
        UiTest::TearDown();
    }
    virtual void AddToCatalogue(Testing::CompositeDataWriter*) {}
    HFrame Scene(const char16_t* account = u"a@b") {
        return FrameCreate(m_parent, 0x80, 5, UiPregameProc, const_cast<char16_t*>(account), nullptr);
    }
    uint32_t State(HFrame scene) {
        uint32_t state = 99;
        FrameSendMsg(scene, UI_PREGAME_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    static UiPregameScene& Data() { return *UiPregameGetScene(); }
    // The list hands the scene a character (or, with no name, an empty slot).
    UiChModel* AddCard(HFrame scene, const char16_t* name, const UiChSummary* summary = nullptr) {
        HFrame list = FrameGetChild(scene, UI_PREGAME_CHILD_LIST);
        if (!name) {
            UiChSelectCard card = {nullptr, nullptr};
            FrameNotify(list, UI_CH_SELECT_NOTIFY_CARD, &card, nullptr);
            return nullptr;
        }
        GcCharacterInfo record = {};
        std::memcpy(record.name, name, std::char_traits<char16_t>::length(name) * 2);
        if (summary) {
            TArray<uint8_t> bytes;
            UiChSummaryEncode(*summary, &bytes);
            if (bytes.Count() <= sizeof(record.summary)) {
                std::memcpy(record.summary, bytes.Ptr(), bytes.Count());
                record.summaryBytes = bytes.Count();
            }
        }
        UiChModel* model = UiChModelCreate();
        UiChModelAddRef(model);
        UiChSelectCard card = {&record, model};
        FrameNotify(list, UI_CH_SELECT_NOTIFY_CARD, &card, nullptr);
        UiChModelRelease(model);  // the scene keeps its own reference
        return model;
    }
    Testing::TempDir m_dir;
    Testing::EnvScope m_data{"XDG_DATA_HOME", m_dir.Path().c_str()};
    Testing::EnvScope m_config{"XDG_CONFIG_HOME", m_dir.File("config").c_str()};
    std::vector<std::pair<uint32_t, uintptr_t>> m_told;
    PrefHost m_host;
    // The account has a character, so the list does not go straight on to creating one.
    GcTesting::CharacterScope m_characters{u"Ann"};
    Testing::CompositeState m_composites;
};

TEST_F(UiPregameTest, TheScreenStateFollowsTheChildren) {
    const HFrame scene = Scene();
    EXPECT_EQ(UI_STATE_PREGAME_LOGIN, State(scene));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(scene, UI_PREGAME_CHILD_LOGIN), ActFrLoginProc));
    EXPECT_TRUE(FrameGetChild(scene, UI_PREGAME_CHILD_DNSTAT));
    FrameSendMsg(scene, UI_PREGAME_MSG_LOGGED_IN, nullptr, nullptr);
    EXPECT_TRUE(FrameHasClass(FrameGetChild(scene, UI_PREGAME_CHILD_LIST), UiChSelectProc));
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, State(scene));
    // The login screen fades out and is gone: nothing opened after the login stands over its fields.
    for (int i = 0; i < 30; ++i)
        Tick();
    EXPECT_FALSE(FrameGetChild(scene, UI_PREGAME_CHILD_LOGIN)) << "gone once faded";
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, State(scene));
    EXPECT_EQ(UI_PREGAME_CAMERA_SELECT, Data().cameraState);
    AddCard(scene, nullptr);
    FrameNotify(FrameGetChild(scene, UI_PREGAME_CHILD_LIST), UI_CH_SELECT_NOTIFY_CREATE, nullptr, nullptr);
    EXPECT_TRUE(FrameHasClass(FrameGetChild(scene, UI_PREGAME_CHILD_PLAY_STYLE), UiPlayStyleProc));
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_CREATE_PREPARE, State(scene));
    EXPECT_EQ(UI_PREGAME_CAMERA_LOGIN, Data().cameraState);
    FrameNotify(FrameGetChild(scene, UI_PREGAME_CHILD_PLAY_STYLE), UI_PLAY_STYLE_NOTIFY_BACK, nullptr,
                nullptr);
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, State(scene));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(scene, UI_PREGAME_CHILD_LIST)));
    FrameDestroy(FrameGetChild(scene, UI_PREGAME_CHILD_LIST));
    EXPECT_EQ(UI_STATE_PREGAME, State(scene));
    // A second scene is refused before it touches its frame.
    void* noParam = nullptr;
    const FrameMsgHdr create = {m_parent, FRAME_MSG_CREATE, nullptr, 0, 0, 0};
    EXPECT_ASSERT(UiPregameProc(create, &noParam, nullptr), "!s_scene");
    FrameDestroy(scene);
    // Without an account name the character list opens at once.
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, State(Scene(nullptr)));
}

TEST_F(UiPregameTest, TheAutomaticLoginReachesThePasswordField) {
    const HFrame scene = Scene();
    UiPregameAutoLogin login = {u"a@b", u"secret", u"Hero"};
    // A stand-in login screen whose field 11 hears what the scene hands on.
    FrameDestroy(FrameGetChild(scene, UI_PREGAME_CHILD_LOGIN));
    const HFrame screen = Make(scene, 0, 0, UI_PREGAME_CHILD_LOGIN);
    const HFrame field = Make(screen, 0, 0, UI_PREGAME_LOGIN_CHILD_PASSWORD);
    std::u16string password;
    spy.On(field, UI_PREGAME_LOGIN_MSG_AUTO, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        password = static_cast<const char16_t*>(data);
        return true;
    });
    FrameSendMsg(scene, UI_PREGAME_MSG_AUTO_LOGIN, &login, nullptr);
    EXPECT_EQ(u"secret", password);
}

TEST_F(UiPregameTest, ChildrensNotificationsArePassedOnByTheTable) {
    struct Row {
        uint32_t child;
        uint32_t code;
        uint32_t told;  // 0: kept by the scene
    };
    const Row rows[] = {{0, 7, 12},  {0, 8, 7},  {0, 9, 10}, {1, 7, 8}, {1, 13, 11}, {1, 15, 13},
                        {1, 17, 14}, {2, 8, 15}, {0, 10, 0}, {1, 8, 0}, {2, 7, 0},   {3, 7, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(row.told, UiPregameRelayCode(row.child, row.code)) << row.child << " " << row.code;
    const HFrame scene = Scene();
    FrameNotify(FrameGetChild(scene, UI_PREGAME_CHILD_LOGIN), 7, reinterpret_cast<void*>(uintptr_t(42)),
                nullptr);
    FrameNotify(FrameGetChild(scene, UI_PREGAME_CHILD_LOGIN), 10, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uintptr_t>>{{UI_PREGAME_NOTIFY_LOGGED_IN, 42}}), m_told);
}

TEST_F(UiPregameTest, ThePreferenceChoosesTheChapterButNotDuringCreation) {
    struct Row {
        uint32_t value;
        uint32_t chapter;
    };
    // The preference's table holds the four chapters' values (0 to 3).
    const Row rows[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {0, 1}};
    const HFrame scene = Scene(nullptr);
    for (const Row& row : rows) {
        PrefSetValue(PREF_VALUE_PREGAME_SCENE, row.value);
        EXPECT_EQ(row.chapter, PreChapterGetState(Data().chapter).chapter) << row.value;
        EXPECT_EQ(row.chapter == 1 ? 1u : 0u, Data().chapter->HasCameraPath());
    }
    // Chapters 1 and 2 hold the shared character lights, 3 and 4 their own: each switch gives back
    // what the chapter took.
    EXPECT_EQ(1u, UiCharModelLightUsers());
    AddCard(scene, nullptr);
    FrameNotify(FrameGetChild(scene, UI_PREGAME_CHILD_LIST), UI_CH_SELECT_NOTIFY_CREATE, nullptr, nullptr);
    PrefSetValue(PREF_VALUE_PREGAME_SCENE, 2);
    EXPECT_EQ(1u, PreChapterGetState(Data().chapter).chapter);
    FrameNotify(FrameGetChild(scene, UI_PREGAME_CHILD_PLAY_STYLE), UI_PLAY_STYLE_NOTIFY_BACK, nullptr,
                nullptr);
    EXPECT_EQ(3u, PreChapterGetState(Data().chapter).chapter);
    EXPECT_EQ(0u, UiCharModelLightUsers());
    FrameDestroy(scene);
    EXPECT_EQ(nullptr, UiPregameGetScene());
}

// Create pressed on the list, then Back from the first creation page: the character whose card
// stays marked is the chosen one again, and Play, Rename and Delete work without another click.
TEST_F(UiPregameTest, BackFromCreationKeepsTheMarkedCharacterPlayable) {
    const HFrame scene = Scene(nullptr);
    const HFrame list = FrameGetChild(scene, UI_PREGAME_CHILD_LIST);
    ASSERT_TRUE(list);
    Tick();
    const auto enabled = [&](uint32_t code) {
        const HFrame button = FrameGetChild(list, code);
        return button && FrameIsShown(button) && FrameIsEnabled(button);
    };
    // Ann's card chosen, as a click on it chooses it.
    FrameSendMsg(list, UI_CH_SELECT_MSG_SELECT, const_cast<char16_t*>(u"Ann"), nullptr);
    FrameNotify(list, UI_CH_SELECT_NOTIFY_SELECTED, const_cast<char16_t*>(u"Ann"), nullptr);
    ASSERT_TRUE(enabled(UI_CH_SELECT_CHILD_PLAY)) << "Ann is chosen";
    CtlBtnClick(FrameGetChild(list, UI_CH_SELECT_CHILD_CREATE));
    ASSERT_TRUE(FrameGetChild(scene, UI_PREGAME_CHILD_PLAY_STYLE));
    FrameNotify(FrameGetChild(scene, UI_PREGAME_CHILD_PLAY_STYLE), UI_PLAY_STYLE_NOTIFY_BACK, nullptr,
                nullptr);
    Tick();
    for (uint32_t code : {UI_CH_SELECT_CHILD_PLAY, UI_CH_SELECT_CHILD_RENAME, UI_CH_SELECT_CHILD_DELETE})
        EXPECT_TRUE(enabled(code)) << code;
    FrameDestroy(scene);
}

TEST_F(UiPregameTest, SlotsFollowTheListAndTheChapterNeverKeepsAFreedModel) {
    const HFrame scene = Scene(nullptr);
    const HFrame list = FrameGetChild(scene, UI_PREGAME_CHILD_LIST);
    // The list's own cards go; the test's take their place.
    FrameNotify(list, UI_CH_SELECT_NOTIFY_REBUILD, nullptr, nullptr);
    UiChModel* ann = AddCard(scene, u"Ann");
    AddCard(scene, nullptr);
    UiChModel* bob = AddCard(scene, u"Bob");
    ASSERT_EQ(3u, Data().slots.Count());
    EXPECT_EQ(1u, UiChModelRefCount(ann));
    FrameNotify(list, UI_CH_SELECT_NOTIFY_SELECTED, const_cast<char16_t*>(u"Bob"), nullptr);
    EXPECT_EQ(2u, Data().selected);
    EXPECT_EQ(bob, Data().chapter->Selected());
    const UiChSelectRename rename = {u"Bob", u"Rob"};
    FrameNotify(list, UI_CH_SELECT_NOTIFY_RENAMED, const_cast<UiChSelectRename*>(&rename), nullptr);
    FrameNotify(list, UI_CH_SELECT_NOTIFY_SELECTED, const_cast<char16_t*>(u"Ann"), nullptr);
    FrameNotify(list, UI_CH_SELECT_NOTIFY_SELECTED, const_cast<char16_t*>(u"Rob"), nullptr);
    EXPECT_EQ(2u, Data().selected);
    FrameNotify(list, UI_CH_SELECT_NOTIFY_DELETED, const_cast<char16_t*>(u"Rob"), nullptr);
    EXPECT_EQ(UI_PREGAME_NONE, Data().selected);
    EXPECT_EQ(nullptr, Data().chapter->Selected());
    EXPECT_EQ(3u, Data().slots.Count());
    // A rebuild frees every model: the selection goes with them, so the chapter draws nothing freed
    // and the same index found again after the rebuild is presented afresh.
    FrameNotify(list, UI_CH_SELECT_NOTIFY_SELECTED, const_cast<char16_t*>(u"Ann"), nullptr);
    FrameNotify(list, UI_CH_SELECT_NOTIFY_REBUILD, nullptr, nullptr);
    EXPECT_EQ(UI_PREGAME_NONE, Data().selected);
    EXPECT_EQ(nullptr, Data().chapter->Selected());
    EXPECT_EQ(0u, Data().slots.Count());
    UiChModel* again = AddCard(scene, u"Ann");
    FrameNotify(list, UI_CH_SELECT_NOTIFY_SELECTED, const_cast<char16_t*>(u"Ann"), nullptr);
    EXPECT_EQ(again, Data().chapter->Selected());
    // The deferred-appearance timer finding its list emptied does nothing.
    Data().deferred.Clear();
    FrameTimerMsg timer = {1, 1.0f};
    Send(scene, FRAME_MSG_TIMER, &timer);
}

TEST_F(UiPregameTest, LeavingTheGameReturnsToTheLoginScreen) {
    const HFrame scene = Scene(nullptr);
    const HFrame listener = Make(m_parent, 0, 0, 9);
    FrameRegisterMsg(listener, UI_MSG_LOGIN_SCREEN_SHOWN);
    uint32_t shown = 0;
    spy.On(listener, UI_MSG_LOGIN_SCREEN_SHOWN, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
        ++shown;
        return true;
    });
    AddCard(scene, u"Ann");
    FrameNotify(FrameGetChild(scene, UI_PREGAME_CHILD_LIST), UI_CH_SELECT_NOTIFY_SELECTED,
                const_cast<char16_t*>(u"Ann"), nullptr);
    const uint32_t ignored[2] = {0, 0};
    FrameSendMsg(scene, UI_MSG_GAME_LEAVE, const_cast<uint32_t*>(ignored), nullptr);
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, State(scene));
    const uint32_t leave[2] = {1, 0};
    FrameSendMsg(scene, UI_MSG_GAME_LEAVE, const_cast<uint32_t*>(leave), nullptr);
    EXPECT_EQ(UI_STATE_PREGAME_LOGIN, State(scene));
    EXPECT_EQ(1u, shown);
    EXPECT_EQ(0u, Data().slots.Count());
    EXPECT_EQ(UI_PREGAME_NONE, Data().selected);
    EXPECT_EQ(UI_PREGAME_CAMERA_LOGIN, Data().cameraState);
    EXPECT_EQ(100.0f, Data().distance.target);
}

TEST(UiPregameSlotCampaign, UnknownChaptersAndProfessionsFallBackToTheFirstCampaign) {
    struct Row {
        uint32_t chapter;
        uint32_t profession;  // in the appearance word's profession field
        uint32_t campaign;
    };
    const Row rows[] = {
        {3, 1, 3},                                 // the summary's own campaign
        {9, 0, 1},                                 // a chapter past the five counts as none
        {15, 12, 1},                               // and so does a profession past ten
        {0, 2, ConstCharGetProfessionChapter(2)},  // no chapter: the profession's
    };
    for (const Row& row : rows) {
        UiChSummary summary;
        summary.chapter = row.chapter;
        summary.appearance = row.profession << 20;
        ASSERT_EQ(row.profession, UiChSummaryGetProfession(summary));
        const uint32_t expected = row.campaign ? row.campaign : 1;
        EXPECT_EQ(expected, UiPregameSlotCampaign(summary)) << row.chapter << " " << row.profession;
    }
}

// The scene over the real content download: its background sound and a character's item files come
// from a loopback file server while the frame timers run.
class UiPregameDownloadTest : public UiPregameTest {
public:
    // The sound system outlives the suite's archive (its end wants every file closed).
    static void SetUpTestSuite() {
        s_sound = new Testing::SoundSystem(SND_DEVICE_MUTE, true);
        s_sound->StartHearingEverything();
        UiPregameTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        UiPregameTest::TearDownTestSuite();
        delete s_sound;
        s_sound = nullptr;
    }

protected:
    static inline Testing::SoundSystem* s_sound;
    Testing::SoundSystem& sound = *s_sound;
    static constexpr uint32_t ITEM_FILE = 0x7FFD0100;
    void AddToCatalogue(Testing::CompositeDataWriter* catalogue) override {
        // The item is none of the starting outfit's pieces, which the slot wears while it waits:
        // entries without files fill the catalogue up to an id that no starter item takes.
        const auto starter = [](uint32_t id) {
            for (uint32_t chapter = 1; chapter <= MISSION_CHAPTER_COUNT; ++chapter)
                for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession)
                    for (uint32_t type = 0; type < ITEM_STARTER_TYPES; ++type)
                        if (ConstItemGetStarterItems(chapter, profession, type, nullptr) == id)
                            return true;
            return false;
        };
        while (starter(uint32_t(catalogue->entries.size())))
            catalogue->Add(0, 0, {});
        m_item = catalogue->Add(COMPOSITE_KIND_ITEM, 1, {ITEM_FILE});
    }
    void SetUp() override {
        UiPregameTest::SetUp();
        // The sounds the local server serves, made by the tools' own MP3 writer.
        std::string start, background;
        for (const auto& [id, bytes] : PregameScene::Files()) {
            if (id == UI_PREGAME_SOUND_START)
                start = bytes;
            else if (id == UI_PREGAME_SOUND_BACKGROUND)
                background = bytes;
        }
        ASSERT_FALSE(start.empty() || background.empty());
        s_archive->Put(UI_PREGAME_SOUND_START, start);
        m_store.Add({UI_PREGAME_SOUND_BACKGROUND, UI_PREGAME_SOUND_BACKGROUND, background, {}});
        m_store.Add({ITEM_FILE, ITEM_FILE, std::string(64, 'i'), {}});
        m_download = std::make_unique<DlPeerTesting::ContentDownload>(s_archive->Handle(), &m_store);
        ASSERT_TRUE(m_download->Start(false));
    }
    void TearDown() override {
        FrameDestroyChildren(m_parent);
        m_download.reset();
        UiPregameTest::TearDown();
    }
    // Sounds started on the device so far.
    size_t Played() { return sound.recorder->CountCalls("Play"); }
    // One frame's download work: the status frame's poll (which also sends requests the state
    // driver's batch mode holds back) and the file client's queue.
    static void PumpDownload() {
        uint32_t bytes = 0;
        DownloadPollProgress(&bytes);
        DownloadRunQueued();
    }
    // Timers, downloads and sound frames until done holds (bounded by generous real time).
    bool RunUntil(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done() && std::chrono::steady_clock::now() < limit) {
            PumpDownload();
            FrameTimersRun(1.0f);
            sound.Frame();
            ExeSleep(1);
        }
        return done();
    }
    Testing::FilePeerStore m_store;
    std::unique_ptr<DlPeerTesting::ContentDownload> m_download;
    uint16_t m_item = 0;
};

TEST_F(UiPregameDownloadTest, TheBackgroundSoundAndACharactersItemsWaitForTheirFilesToArrive) {
    const HFrame scene = Scene(nullptr);
    // The start sound plays from the archive at once; the background waits for its file.
    ASSERT_TRUE(sound.PumpUntil([&] { return Played() == 1; }, 5));
    const HFrame list = FrameGetChild(scene, UI_PREGAME_CHILD_LIST);
    FrameNotify(list, UI_CH_SELECT_NOTIFY_REBUILD, nullptr, nullptr);
    UiChSummary summary;
    summary.appearance = 1u << 20;  // the catalogue's profession
    summary.parts.Add({m_item, 0, 0});
    AddCard(scene, u"Ann", &summary);
    ASSERT_EQ(1u, Data().deferred.Count()) << "the item's file is not here yet";
    // What the slot's composite wears: its starting outfit while the item waits, the item after.
    const auto wears = [&](uint32_t item) {
        CompositeId ids[COMPOSITE_COMPONENTS];
        const uint32_t count = CompositeGetItems(UiChModelGetComposite(Data().slots[0]->model), ids);
        return std::find(ids, ids + count, item) != ids + count;
    };
    EXPECT_FALSE(wears(m_item));
    ASSERT_TRUE(m_download->Peer().WaitConnections(1, 120000)) << "the download went to the file server";
    for (uint32_t i = 0; i < 5; ++i) {
        PumpDownload();
        FrameTimersRun(1.0f);
    }
    EXPECT_EQ(1u, Data().deferred.Count()) << "the server has not greeted yet";
    EXPECT_EQ(1u, Played());
    m_download->Peer().ReleaseHello();
    ASSERT_TRUE(RunUntil([&] { return !Data().deferred.Count() && Played() == 2; }))
        << Data().deferred.Count() << " deferred, " << Played() << " played";
    char16_t path[3];
    MakeArchiveFilePath(ITEM_FILE, path);
    EXPECT_TRUE(ArchiveFileExistsPath(nullptr, path));
    EXPECT_TRUE(wears(m_item));
}

}  // namespace
