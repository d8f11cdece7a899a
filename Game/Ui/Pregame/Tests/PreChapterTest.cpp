// The chapter scenes on the local server's placeholder models: where the characters stand, the
// flock whatever number of points it carries, the camera path of chapter 1, the wind, and the base
// protocol's order.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelFile.h"
#include "Game/Ui/Char/UiChModel.h"
#include "Game/Ui/Pregame/PreChapterInt.h"
#include "Game/Ui/Pregame/PreEnvironment.h"
#include "Game/Ui/Pregame/UiCharModel.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/Testing.h"
#include "tools/PregameSceneGen.h"

#include <cmath>
#include <cstring>

namespace {

class PreChapterTest : public UiTesting::UiTest {
public:
    static void SetUpTestSuite() {
        UiTest::SetUpTestSuite();
        for (const auto& [id, bytes] : PregameScene::ModelFiles())
            PutModel(id, bytes);
    }

    // The model as the loader reads it, in the archive's model stream.
    static void PutModel(uint32_t id, const std::string& bytes) {
        s_archive->Put(id, "packed");
        HFile file = ArchiveFileOpen(s_archive->Handle(), id, MODEL_STREAM_BLOATED, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(nullptr, file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }

protected:
    void SetUp() override {
        UiTest::SetUp();
        // Model data that loses its last user is kept for a while by the clock.
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
    }
    void TearDown() override {
        if (m_chapter)
            m_chapter->Release();
        m_chapter = nullptr;
        ModelShutdown();
        UiTest::TearDown();
    }
    CPreEnvironment* Load(uint32_t chapter) {
        m_chapter = PreChapterCreate(chapter);
        m_chapter->Load();
        m_chapter->ApplyEnvironment();
        return m_chapter;
    }
    CPreEnvironment* m_chapter = nullptr;
};

TEST_F(PreChapterTest, CharactersStandAtTheLastPointOfChapterOnesPathAndTheFirstElsewhere) {
    for (uint32_t chapter = 1; chapter <= 4; ++chapter) {
        Load(chapter);
        Vec3 position = {9, 9, 9};
        Vec3 facing = {9, 9, 9};
        m_chapter->GetSlotPlacement(&position, &facing);
        // The placeholder path leads up to the origin from 120 out; a first point would stand there.
        EXPECT_NEAR(0.0f, position.y, 1e-3f) << chapter;
        EXPECT_NEAR(0.0f, position.z, 1e-3f) << chapter;
        // The placeholder's points carry no direction of their own: a facing, when there is one, is
        // a unit vector, and chapter 1's lies flat.
        const float length = std::sqrt(facing.x * facing.x + facing.y * facing.y + facing.z * facing.z);
        EXPECT_TRUE(length == 0.0f || std::fabs(length - 1.0f) < 1e-3f) << chapter;
        if (chapter == 1) {
            EXPECT_EQ(0.0f, facing.z);
        }
        m_chapter->GetSlotPlacement(nullptr, nullptr);
        const PreChapterState state = PreChapterGetState(m_chapter);
        EXPECT_EQ(chapter <= 3 ? BIRD_MODELS : 0u, state.birds);
        for (uint32_t i = 0; i < state.birds; ++i) {
            EXPECT_GE(state.birdScale[i], 0.75f);
            EXPECT_LE(state.birdScale[i], 1.25f);
        }
        EXPECT_EQ(chapter >= 3, state.zone != nullptr);
        EXPECT_EQ(chapter <= 2, state.sharedLightsHeld);
        EXPECT_EQ(chapter == 2 || chapter == 3, state.water != nullptr);
        m_chapter->Release();
        m_chapter = nullptr;
        EXPECT_EQ(0u, UiCharModelLightUsers());
    }
}

TEST_F(PreChapterTest, OnlyChapterOneFliesItsCamera) {
    Vec3 eye = {7, 7, 7};
    Vec3 lookAt = {7, 7, 7};
    float fov = 7;
    Load(2);
    EXPECT_EQ(0u, m_chapter->GetCamera(1.0f, &eye, &lookAt, &fov));
    EXPECT_EQ(7.0f, eye.x);
    EXPECT_EQ(7.0f, fov);
    m_chapter->Release();
    Load(1);
    ASSERT_EQ(1u, m_chapter->GetCamera(0.0f, &eye, &lookAt, &fov));
    EXPECT_NEAR(eye.x, lookAt.x, 1e-4f);
    EXPECT_NEAR(eye.y - 1.0f, lookAt.y, 1e-4f);
    EXPECT_NEAR(eye.z, lookAt.z, 1e-4f);
}

TEST_F(PreChapterTest, AFlockOfTheWrongSizePlacesTheBirdsItCanAndSaysSoOnce) {
    PutModel(386736, PregameScene::Flock(2));
    Testing::LogCapture log;
    Load(1);
    for (int frame = 0; frame < 3; ++frame)
        m_chapter->Render(0.1f, Vec3{0, 300, -90}, Vec3{0, 299, -90});
    EXPECT_EQ(1u, log.Count(LOG_ERROR));
    EXPECT_TRUE(log.Contains("2 bird points"));
    m_chapter->Release();
    m_chapter = nullptr;
    PutModel(386736, PregameScene::Flock(10));
}

TEST_F(PreChapterTest, TheWindBlowsAtAFixedStrengthAndTheProtocolKeepsItsOrder) {
    const Vec3 still = PreSceneWind(0);
    EXPECT_NEAR(5.6f, still.x, 1e-5f);
    EXPECT_EQ(0.0f, still.y);
    const Vec3 later = PreSceneWind(1);
    EXPECT_NEAR(5.6f, std::sqrt(later.x * later.x + later.y * later.y), 1e-4f);
    EXPECT_NEAR(std::sin(3.223f + 0.1243123f) / std::sin(2.223f), later.x / later.y, 1e-3f);
    EXPECT_EQ(1u, PreChapterForScene(0));
    EXPECT_EQ(3u, PreChapterForScene(2));
    EXPECT_EQ(4u, PreChapterForScene(3));
    EXPECT_EQ(4u, PreChapterForScene(0xFFFFFFFF));
    // Never loaded: released without unloading; applied before loading: a broken protocol.
    CPreEnvironment* chapter = PreChapterCreate(3);
    EXPECT_ASSERT(chapter->ApplyEnvironment(), "m_loaded");
    chapter->SetSelected(nullptr);
    EXPECT_EQ(nullptr, chapter->Selected());
    chapter->Release();
    EXPECT_EQ(0u, UiCharModelLightUsers());
}

// Chapter 4's prop is worn by the presented character: an empty slot presented leaves no prop
// hanging in the air where the last character stood, and the ground stays.
TEST_F(PreChapterTest, TheCharactersPropShowsOnlyWhileACharacterIsPresented) {
    using namespace PreChapterDetail;
    Load(4);
    EXPECT_FALSE(PreChapterDrawsModel(m_chapter, ROLE_LAND | ROLE_AT_CHARACTER));
    UiChModel* model = UiChModelCreate();
    UiChModelAddRef(model);
    m_chapter->SetSelected(model);
    EXPECT_TRUE(PreChapterDrawsModel(m_chapter, ROLE_LAND | ROLE_AT_CHARACTER));
    m_chapter->SetSelected(nullptr);
    EXPECT_FALSE(PreChapterDrawsModel(m_chapter, ROLE_LAND | ROLE_AT_CHARACTER));
    EXPECT_TRUE(PreChapterDrawsModel(m_chapter, ROLE_LAND | ROLE_PLACE));
    EXPECT_TRUE(PreChapterDrawsModel(m_chapter, ROLE_LAND | ROLE_MARKER));
    UiChModelRelease(model);
}

}  // namespace
