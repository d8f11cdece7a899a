// The character preview over a catalogue with one player's parts: appearance changes that keep or
// rebuild the composite, the opacity fade, bounds before any update, the starter dress of a
// profession the tables do not hold, and the shared reference count.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Model/Model.h"
#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Ui/Char/UiChModel.h"
#include "Testing/CompositeDataWriter.h"
#include "Testing/CompositeFake.h"
#include "Testing/LogCapture.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/TempArchive.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

namespace {

// Drives one character preview through its public functions against an in-memory catalogue and
// archive. The fixture stages the parts and model files first, because setting an appearance is
// what looks them up and builds the composite and model. Each test then creates a preview, takes a
// reference, sets packed appearance words and reads back handles, opacity, bounds or log text. A
// new preview starts with a count of zero, so each test pairs its own add-ref with a release.
uint32_t Appearance(uint32_t profession, uint32_t sex, int32_t height = 0, uint32_t face = 0) {
    // Height is signed but stored in four bits, so the mask keeps a negative value out of the
    // neighbouring fields: -3 becomes 0xD.
    return CharCliAppearanceSet(0, face) | CharCliAppearanceSet(3, profession) |
           CharCliAppearanceSet(6, sex) | CharCliAppearanceSet(5, uint32_t(height) & 0xF);
}

// Owns the archive and catalogue state that the previews read. Both are members, so they outlive
// TearDown, which shuts composites and models down while their sources still exist.
class UiChModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(m_archive.Ok());
        // This setting is global to the process, so TearDown turns the limit back on for later
        // tests.
        GrTextureSetBudgetLimited(false);
        Testing::CompositeDataWriter catalogue;
        catalogue.Add(0, 0, {});
        catalogue.AddPlayerParts(1, 1, 0x7FFD0000, 0x7FFD0001, 0x7FFD0002);
        // Previews are built from the second skeleton list.
        const uint16_t skeleton2 = catalogue.Add(2, 1, {0x7FFD0000, 0, 0, 0, 0, 0x7FFD0000});
        // The list refers to the skeleton by the index Add returned. Without this entry the
        // composite cannot be built, which a later test relies on.
        catalogue.lists.push_back({0, 1, 2, {skeleton2}});
        ASSERT_TRUE(m_state.Catalogue(catalogue.Save()));
        Testing::ModelFileWriter skeleton;
        skeleton.geometry = false;
        skeleton.skeletonFlags = 0x1;  // composited
        skeleton.sequences = {{0, UI_CH_MODEL_SEQ_SET1, 0, 1000}};
        // The same file id serves the player parts and the preview skeleton, so this one file must
        // satisfy both.
        PutModel(0x7FFD0000, skeleton);
        PutModel(0x7FFD0001, Testing::ModelFileWriter{});
        PutModel(0x7FFD0002, Testing::ModelFileWriter{});
    }
    // A model file as the download leaves it once expanded: stream 2 read, stream 0 present.
    void PutModel(uint32_t fileId, const Testing::ModelFileWriter& writer) {
        const std::vector<uint8_t> bytes = writer.Save(2);
        m_archive.PutExpanded(fileId, bytes.data(), uint32_t(bytes.size()));
    }
    void TearDown() override {
        CompositeShutdown();
        ModelShutdown();
        GrTextureSetBudgetLimited(true);
    }

    Testing::TempArchive m_archive;
    Testing::CompositeState m_state;
};

TEST_F(UiChModelTest, OnlyProfessionRaceOrSexRebuildTheComposite) {
    UiChModel* model = UiChModelCreate();
    UiChModelAddRef(model);
    // Starting from 1 shows that the call really writes zeros when there is no model yet.
    float heights[2] = {1, 1};
    float height = 1;
    UiChModelGetBounds(model, heights, &height);
    EXPECT_EQ(0.0f, heights[0]);
    EXPECT_EQ(0.0f, heights[1]);
    EXPECT_EQ(0.0f, height);
    EXPECT_EQ(1.0f, UiChModelGetScale(model));

    UiChModelSetComposite(model, Appearance(1, 0));
    const HComposite first = UiChModelGetComposite(model);
    const HModel firstModel = UiChModelGetModel(model);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, firstModel);
    struct Case {
        const char* what;
        uint32_t appearance;
        bool rebuilt;
    };
    // The rows build on each other: each changes one field of the row before, so reordering them
    // would change what is being tested. The last row keeps sex 1 and height -3, leaving
    // profession 1 to 2 as the only difference.
    const Case cases[] = {
        {"height", Appearance(1, 0, -3), false},
        {"face", Appearance(1, 0, -3, 4), false},
        {"sex", Appearance(1, 1, -3, 4), true},
        {"profession", Appearance(2, 1, -3, 4), true},
    };
    HComposite current = first;
    HModel currentModel = firstModel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiChModelSetComposite(model, c.appearance);
        EXPECT_EQ(c.appearance, UiChModelGetAppearance(model));
        EXPECT_EQ(c.rebuilt, UiChModelGetComposite(model) != current);
        EXPECT_EQ(c.rebuilt, UiChModelGetModel(model) != currentModel);
        // The next row is compared with this result, not with the first composite.
        current = UiChModelGetComposite(model);
        currentModel = UiChModelGetModel(model);
    }
    UiChModelRelease(model);
}

TEST_F(UiChModelTest, FadeMovesFourPerSecondAndStopsAtTheTarget) {
    UiChModel* model = UiChModelCreate();
    UiChModelAddRef(model);
    UiChModelSetComposite(model, Appearance(1, 0));
    UiChModelSetTargetOpacity(model, 0);
    TArray<HGrModel> drawn;
    // From full opacity, 0.1 s at 4 per second removes 0.4 and leaves 0.6.
    UiChModelUpdate(model, 0.1f, &drawn);
    EXPECT_NEAR(0.6f, UiChModelGetOpacity(model), 1e-6);
    // This step could remove 0.8 with only about 0.6 left, so the value must clamp to exactly 0.
    UiChModelUpdate(model, 0.2f, &drawn);
    EXPECT_EQ(0.0f, UiChModelGetOpacity(model));
    // Emptied so that the count below reflects only the update made at opacity 0.
    drawn.Clear();
    UiChModelUpdate(model, 0.1f, &drawn);
    EXPECT_EQ(0u, drawn.Count()) << "a preview at opacity 0 is not drawn";
    UiChModelSetTargetOpacity(model, 1);
    // A null draw list is accepted; the fade still advances, and a step of 4 clamps at 1.
    UiChModelUpdate(model, 1.0f, nullptr);
    EXPECT_EQ(1.0f, UiChModelGetOpacity(model));
    UiChModelRelease(model);
}

TEST_F(UiChModelTest, StarterDressOfAnUnknownProfessionIsRefusedAndLogged) {
    UiChModel* model = UiChModelCreate();
    UiChModelAddRef(model);
    // A known profession comes first so that a composite exists before the word changes to 12.
    UiChModelSetComposite(model, Appearance(1, 0));
    // The composite holds its appearance; the preview's word names a profession past the tables.
    UiChModelSetComposite(model, Appearance(12, 0));
    // Capture begins after both appearance changes, so only the dressing call can supply the
    // message.
    Testing::LogCapture log;
    UiChModelDressStarter(model, 1, 0);
    EXPECT_TRUE(log.Contains("No starter items for profession 12 in chapter 1"));
    UiChModelRelease(model);
}

TEST_F(UiChModelTest, ACatalogueWithoutThePreviewSkeletonsLeavesThePreviewEmptyAndSaysSo) {
    // The served catalogue lists the player's parts but not the second skeleton list.
    Testing::CompositeDataWriter catalogue;
    catalogue.Add(0, 0, {});
    catalogue.AddPlayerParts(1, 1, 0x7FFD0000, 0x7FFD0001, 0x7FFD0002);
    // Replaces the catalogue served by SetUp, and must happen before the preview looks anything
    // up.
    ASSERT_TRUE(m_state.Catalogue(catalogue.Save()));
    Testing::LogCapture log;
    UiChModel* model = UiChModelCreate();
    UiChModelAddRef(model);
    // Made current while still empty, so the failed build below happens to the current preview.
    UiChModelMakeCurrent(model);
    UiChModelSetComposite(model, Appearance(1, 0));
    EXPECT_TRUE(log.Contains("Failed to find any composite assets"));
    EXPECT_EQ(nullptr, UiChModelGetComposite(model));
    EXPECT_EQ(nullptr, UiChModelGetModel(model));
    // The empty preview still fades, measures and lists nothing to draw.
    UiChModelSetTargetOpacity(model, 1);
    UiChModelUpdate(model, 1.0f, nullptr);
    float heights[2] = {1, 1};
    float height = 1;
    UiChModelGetBounds(model, heights, &height);
    EXPECT_EQ(0.0f, height);
    UiChModelRelease(model);
}

TEST_F(UiChModelTest, SharedPreviewLivesUntilItsLastOwnerLetsGo) {
    UiChModel* model = UiChModelCreate();
    EXPECT_EQ(0u, UiChModelRefCount(model));
    UiChModelAddRef(model);
    UiChModelAddRef(model);
    UiChModelSetComposite(model, Appearance(1, 0));
    // Being current adds no counted reference: two owners less one release leaves 1.
    UiChModelMakeCurrent(model);
    UiChModelRelease(model);
    EXPECT_EQ(1u, UiChModelRefCount(model));
    EXPECT_NE(nullptr, UiChModelGetComposite(model));
    UiChModelRelease(model);  // freed: the sanitizer sees any later use

    UiChModel* empty = UiChModelCreate();
    UiChModelAddRef(empty);
    // Sequence 7 trips the range check even though there is no model, so that check runs first.
    // Sequence 1 is in range and gets as far as the model check.
    EXPECT_ASSERT(UiChModelPlaySet(empty, 7, 0), "sequence < arrsize(m_sequence)");
    EXPECT_ASSERT(UiChModelPlaySet(empty, 1, 0), "m_model");
    UiChModelRelease(empty);
}

}  // namespace
