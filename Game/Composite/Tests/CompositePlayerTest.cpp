// Player composites: the asset check and its substitutes, height, appearance changes, items and
// costumes in the components, the rebuild's geometry list, the summary, and item geometry.
#include "Game/Char/CharCli.h"
#include "Game/Composite/Tests/CompositeFixture.h"
#include "Game/Const/Const.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace {

using CompositeTesting::CompositeTest;

// The parts added through Part() take this profession unless the caller names another, and
// PlayerParts() lists its parts under it alone. A composite of any other profession therefore
// finds no lists.
constexpr uint32_t PROF = 1;
// These are file ids in the test archive, not catalogue ids. Each needs its own value, because the
// geometry tests recognise a part by its file id in m_geometryFiles.
constexpr uint32_t SKELETON = 0x100, ITEM_GEOMETRY = 0x300, ITEM_GEOMETRY_SEX1 = 0x301, ITEM_MODEL = 0x302;
// Base part geometry files: face, hair, lists 3, 4, 5, 6, emblem.
constexpr uint32_t FACE_GEO = 0x200, HAIR_GEO = 0x201, EMBLEM_GEO = 0x207;
// The index is the list number minus 3, so list 4's file is s_listGeometry[1] = 0x204.
// PlayerParts() relies on this order.
constexpr uint32_t s_listGeometry[] = {0x203, 0x204, 0x205, 0x206};  // lists 3, 4, 5, 6

// Packs an appearance word from named values. The argument order is not the field order: race is
// field 4 and profession field 3, for example. Only race, sex and profession are required, and the
// rest default to 0.
uint32_t Appearance(uint32_t race, uint32_t sex, uint32_t profession, int32_t height = 0, uint32_t face = 0,
                    uint32_t skin = 0, uint32_t hairColor = 0, uint32_t hairStyle = 0) {
    // Height is signed but is stored in four bits, so the mask keeps the two's complement form: -8
    // becomes 0x8, -1 becomes 0xF and 7 stays 0x7. Without the mask a negative height would pass a
    // value with all its high bits set.
    return CharCliAppearanceSet(0, face) | CharCliAppearanceSet(1, hairColor) |
           CharCliAppearanceSet(2, hairStyle) | CharCliAppearanceSet(3, profession) |
           CharCliAppearanceSet(4, race) | CharCliAppearanceSet(5, uint32_t(height) & 0xF) |
           CharCliAppearanceSet(6, sex) | CharCliAppearanceSet(7, skin);
}

// The lambdas below become plain function pointers and so cannot capture the fixture. They reach
// its item table through this pointer, which is set only between SetUp and TearDown.
std::map<uint32_t, ItemData>* s_playerItems;
// Only the item lookup has real data behind it; the other entries answer null, 0 or the value they
// were given. The lookup uses at(), so an item id that was not registered with Item() throws
// instead of yielding a blank item.
const CompositeClientOps s_playerOps = {
    [](uint32_t itemId) -> const ItemData* { return &s_playerItems->at(itemId); },
    [](uint32_t) -> const CharInfo* { return nullptr; },
    [](AgentId) -> const CharInfo* { return nullptr; },
    [](AgentId) { return 0u; },
    [](AgentId, uint32_t*, uint32_t*) { return 0u; },
    [] { return 0u; },
    [](const char*, uint32_t value) { return value; },
};

// Each test fills m_writer with parts and lists, serves it with Catalogue(), creates players and
// then inspects their members directly. Changes to m_writer after Catalogue() need another
// Catalogue() call, as some tests do.
class CompositePlayerTest : public CompositeTest {
protected:
    // The item pointer is set before the ops table is installed, so the lookup has a table from
    // its first possible call. The model files then give every part used by the tests something to
    // load.
    void SetUp() override {
        CompositeTest::SetUp();
        s_playerItems = &m_items;
        CompositeSetClientOps(&s_playerOps);
        Testing::ModelFileWriter skeleton;
        skeleton.geometry = false;
        skeleton.skeletonFlags = 0x1;  // composited
        PutModel(SKELETON, skeleton);
        for (uint32_t file : {FACE_GEO, HAIR_GEO, EMBLEM_GEO, ITEM_GEOMETRY, ITEM_GEOMETRY_SEX1, ITEM_MODEL})
            PutModel(file, Testing::ModelFileWriter{});
        for (uint32_t file : s_listGeometry)
            PutModel(file, Testing::ModelFileWriter{});
        // Races 0, 1 and 2 exist, which leaves 3 as a value the appearance word can hold but the
        // catalogue does not know.
        m_writer.races = 3;
        // Takes up id 0 with an empty entry, since 0 stands for no composite in the component
        // checks. Real parts then start at id 1.
        m_writer.Add(0, 0, {});
    }
    // The players are closed while the archive, the client ops and the item table are still in
    // place. The pointer to m_items is cleared last, after the ops that read through it are gone.
    void TearDown() override {
        for (HComposite handle : m_handles)
            CompositeClose(handle);
        CompositeTest::TearDown();
        CompositeSetClientOps(nullptr);
        s_playerItems = nullptr;
    }
    // Adds a part whose geometry file is the same for both sexes: position 0 of the file list
    // serves sex 0 and position 5 serves sex 1. The returned id is the entry's index in the
    // catalogue. The part is not in any list until one is pushed for it.
    uint16_t Part(uint32_t kind, uint32_t geometry, uint32_t profession = PROF, uint32_t bits = 0) {
        return m_writer.Add(kind, profession, {geometry, 0, 0, 0, 0, geometry}, bits);
    }
    // The player's parts in the races given, both sexes.
    void PlayerParts(std::vector<uint32_t> races) {
        // Each part is added once and its id is shared by all the races asked for. The ten ids
        // must stay in step with kinds below, because the loop pairs them by index.
        const uint16_t ids[] = {Part(1, SKELETON),          Part(10, FACE_GEO),
                                Part(11, FACE_GEO),         Part(12, HAIR_GEO),
                                Part(13, HAIR_GEO),         Part(3, s_listGeometry[0]),
                                Part(4, s_listGeometry[1]), Part(5, s_listGeometry[2]),
                                Part(6, s_listGeometry[3]), Part(9, EMBLEM_GEO)};
        const uint32_t kinds[] = {1, 10, 11, 12, 13, 3, 4, 5, 6, 9};
        // Gives each race one list per kind, holding a single id. The lists are the only thing
        // that ties a part to a race.
        for (uint32_t race : races)
            for (uint32_t k = 0; k < std::size(kinds); ++k)
                m_writer.lists.push_back({race, PROF, kinds[k], {ids[k]}});
    }
    // Empty entries up to (not including) id.
    void PadTo(uint32_t id) {
        // Does nothing if the catalogue is already at or past id, so calls must go in ascending
        // order. The next Part() then gets exactly this id.
        while (m_writer.entries.size() < id)
            m_writer.Add(0, 0, {});
    }
    // Keeps the handle for TearDown and returns the player object behind it, so tests can read its
    // members. The handle itself is m_handles.back() until the next Create(). The pointer is good
    // only while that handle is open.
    CICompositePlayer* Create(uint32_t appearance, float* scale = nullptr, uint32_t flags = 0) {
        HComposite handle = CompositeCreatePlayer(flags, 0, appearance, Vec3{0, 0, 0}, nullptr, scale);
        m_handles.push_back(handle);
        return dynamic_cast<CICompositePlayer*>(CompositeFromHandle(handle));
    }
    // Registers or replaces the item that the client lookup returns for itemId. fileId is a
    // composite id when the composite flag is set, and a model file otherwise. Note that dye and
    // extra are stored in the opposite order to the parameters.
    void Item(uint32_t itemId, uint32_t fileId, uint32_t flags = ITEM_FLAG_COMPOSITE, uint16_t dye = 0,
              uint8_t extra = 0) {
        m_items[itemId] = ItemData{fileId, 0, extra, dye, 0, flags};
    }
    // Copies the log in order, so that tests can compare it whole and catch extra messages as well
    // as missing ones.
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (const Testing::LogLine& line : m_log.Lines())
            out.push_back(line.text);
        return out;
    }

    Testing::CompositeDataWriter m_writer;
    // s_playerItems points here, so items added in the middle of a test are seen by the next
    // lookup.
    std::map<uint32_t, ItemData> m_items;
    std::vector<HComposite> m_handles;
};

TEST_F(CompositePlayerTest, MissingAssetsAreLoggedInOrderAndTheNextRaceIsTriedFirst) {
    PlayerParts({1, 2});
    Catalogue(m_writer);
    // Builds the common message form for sex 0 and profession 1, with only the text and the race
    // varying.
    const auto line = [](const char* text, uint32_t race) {
        return std::string("Composite: ") + text + " [race " + std::to_string(race) +
               ", sex 0, profession 1]";
    };
    std::vector<std::string> expected = {line("Missing skeleton", 0), line("Missing face", 0),
                                         line("Missing hair", 0)};
    uint32_t count = 0;
    // Whether race 0 has skin colours depends on the constant tables, not on this catalogue. The
    // expected message is therefore decided here with the same query: the comma expression fills
    // count first and then tests it.
    if (ConstColorSkinGet(0, 0, PROF, &count), !count)
        expected.push_back(line("Missing skin color", 0));
    if (ConstColorHairGet(0, 0, PROF, &count), !count)
        expected.push_back(line("Missing hair color", 0));
    // Lists 3, 4, 5 and 6 are each reported with the same text, so the line appears four times. A
    // missing emblem list is not part of this report.
    for (int i = 0; i < 4; ++i)
        expected.push_back(line("Missing base composite", 0));
    // The substitution names the race that was chosen, not the one that failed. Race 1 is tried
    // before race 2, though both are complete.
    expected.push_back(line("Substituting", 1));
    CICompositePlayer* c = Create(Appearance(0, 0, PROF));
    EXPECT_EQ(expected, Texts());
    EXPECT_EQ(1u, c->m_race);
    EXPECT_EQ(0u, c->m_sex);

    // A complete combination is used as it is, quietly.
    m_log.Clear();
    c = Create(Appearance(2, 1, PROF));
    EXPECT_EQ(2u, c->m_race);
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(CompositeAnyPlayerAssets());

    // Creation flag 1 takes the second skeleton list.
    EXPECT_FALSE(CompositeCheckAssets(COMPOSITE_CREATE_SKELETON2, 2, 1, PROF, true));
    // Same race, sex and profession as the player just created without complaint; only the flag
    // differs, and PlayerParts() adds no list of type 2.
    EXPECT_TRUE(m_log.Contains("Composite: Missing skeleton [race 2, sex 1, profession 1]"));
    // The catalogue is served: with no second skeleton list anywhere, such a player is refused and
    // logged, and no model is handed out.
    HModel model = reinterpret_cast<HModel>(uintptr_t(1));  // only compared
    // model starts as a non-null value so that the null check below proves that the refusal writes
    // to it. The call bypasses Create(), which keeps the null handle out of m_handles.
    EXPECT_EQ(nullptr, CompositeCreatePlayer(COMPOSITE_CREATE_SKELETON2, 0, Appearance(2, 1, PROF),
                                             Vec3{0, 0, 0}, &model, nullptr));
    EXPECT_EQ(nullptr, model);
    EXPECT_TRUE(m_log.Contains("Failed to find any composite assets: appearance"));
    // Adding a skeleton list of type 2 for race 2 is enough to make the same check pass, once the
    // catalogue has been served again.
    m_writer.lists.push_back({2, PROF, 2, {Part(2, SKELETON)}});
    Catalogue(m_writer);
    EXPECT_TRUE(CompositeCheckAssets(COMPOSITE_CREATE_SKELETON2, 2, 1, PROF, true));
}

TEST_F(CompositePlayerTest, UnknownRacesDyesLeftBehindAndPlainSkeletonsAreHandled) {
    PlayerParts({0});
    // Parts of kind 15 land in component 3, which is why the dye checks below read
    // m_componentItem[3].
    const uint16_t chest = Part(15, ITEM_GEOMETRY);
    Catalogue(m_writer);
    // Race 3 fits the appearance word's field but names no race: the trials start at race 0.
    CICompositePlayer* c = Create(Appearance(3, 0, PROF));
    EXPECT_TRUE(m_log.Contains("names race 3, profession 1: not known"));
    EXPECT_EQ(0u, c->m_race);

    // An item dyed, then put on again undyed, loses the dye.
    HComposite handle = m_handles.back();
    CompositeSetComposite(handle, chest, 0x5, 0);
    // Shows that the dye was really there; otherwise the null checks after the second call would
    // prove nothing.
    EXPECT_NE(nullptr, c->m_componentItem[3].m_dye1);
    CompositeSetComposite(handle, chest, 0, 1);  // colour 0 of the packing that leaves items undyed
    EXPECT_EQ(nullptr, c->m_componentItem[3].m_dye1);
    EXPECT_EQ(nullptr, c->m_componentItem[3].m_dye2);

    // A skeleton file that keeps its own geometry (sequences, not composited) is shown as it is.
    constexpr uint32_t PLAIN_SKELETON = 0x110;
    // Unlike SKELETON, this file leaves skeletonFlags at the writer's default, and that is the
    // difference under test.
    Testing::ModelFileWriter plain;
    plain.geometry = false;
    PutModel(PLAIN_SKELETON, plain);
    const uint16_t plainId = Part(1, PLAIN_SKELETON);
    // Points every list of type 1 at the plain skeleton. The earlier player stays open until
    // TearDown, and c is moved on to a new one.
    for (auto& list : m_writer.lists)
        if (list.type == 1)
            list.ids = {plainId};
    Catalogue(m_writer);
    m_log.Clear();
    c = Create(Appearance(0, 0, PROF));
    CompositeUpdateAll();
    EXPECT_TRUE(m_log.Contains("Composite: the skeleton of profession 1 takes no geometry files"));
    EXPECT_EQ(0u, c->m_geometryCount);
}

TEST_F(CompositePlayerTest, HeightSpansSixteenStepsAroundTheProfessionsBase) {
    struct Case {
        uint32_t profession, sex;
        int32_t height;
        float scale;
    };
    // Heights -8 to 7 span 0.16 in 15 intervals, with the ends 0.08 below and above the base.
    // Height 0 is step 8, so a base of 1.0 gives 0.92 + 8 * 0.16 / 15, about 1.0053. Sex 1 takes
    // off a further 0.06 here: profession 10 at height 7 gives 1.0 + 0.08 - 0.06 = 1.02.
    for (const Case& c : {Case{1, 0, -8, 1.05f - 0.08f}, Case{1, 0, 7, 1.05f + 0.08f},
                          Case{3, 1, -8, 0.95f - 0.08f - 0.06f}, Case{3, 1, 7, 0.95f + 0.08f - 0.06f},
                          Case{0, 0, 0, 0.92f + 8 * 0.16f / 15}, Case{10, 1, 7, 1.0f + 0.02f}}) {
        // The height is shifted by 8 to keep the trace number unsigned: profession 3, sex 1,
        // height 7 shows as 325.
        SCOPED_TRACE(c.profession * 100 + c.sex * 10 + uint32_t(c.height + 8));
        EXPECT_NEAR(c.scale, CompositeGetHeightScale(c.profession, c.sex, c.height), 1e-6f);
    }
    PlayerParts({0});
    Catalogue(m_writer);
    float scale = 0;
    // The scale is handed back through the out parameter and also applied to the model, and the
    // two must agree.
    CICompositePlayer* c = Create(Appearance(0, 0, PROF, -8), &scale);
    EXPECT_NEAR(1.05f - 0.08f, scale, 1e-6f);
    EXPECT_NEAR(scale, ModelGetScale(c->m_model), 1e-6f);
}

TEST_F(CompositePlayerTest, AppearanceChangesMarkOnlyWhatChanged) {
    PlayerParts({0});
    Catalogue(m_writer);
    const uint32_t start = Appearance(0, 0, PROF, 0, 0, 0, 0, 0);
    CICompositePlayer* c = Create(start);
    HComposite handle = m_handles.back();
    // Creation leaves work queued. Running it first gives clean dirty masks and an empty queue, so
    // that whatever appears later comes from the appearance change alone.
    CompositeUpdateAll();
    ASSERT_EQ(0u, CompositeQueueCount());
    ASSERT_EQ(0, c->m_texDirty | c->m_geomDirty);

    float scale = 0;
    // Setting the appearance the player already has counts as success, but queues nothing.
    EXPECT_EQ(1u, CompositeSetAppearance(handle, start, &scale));
    EXPECT_EQ(0u, CompositeQueueCount());
    // Another sex, race or profession needs a new composite: nothing changes.
    for (uint32_t other : {Appearance(0, 1, PROF), Appearance(1, 0, PROF), Appearance(0, 0, 2)}) {
        // A refusal returns 0 and keeps the old appearance word, so the caller can tell that a new
        // composite has to be made.
        EXPECT_EQ(0u, CompositeSetAppearance(handle, other, &scale));
        EXPECT_EQ(start, c->m_appearance);
        EXPECT_EQ(0, c->m_texDirty | c->m_geomDirty);
    }
    struct Case {
        uint32_t appearance;
        uint16_t texDirty, geomDirty;
    };
    // The masks hold one bit per component: face is bit 0 and hair is bit 2. Hair colour gives 0x1
    // | 0x4 = 0x5 for textures and leaves geometry alone, because only the paint differs.
    const Case cases[] = {
        {Appearance(0, 0, PROF, 0, 1), 0x1, 0x1},           // face
        {Appearance(0, 0, PROF, 0, 0, 0, 0, 1), 0x4, 0x4},  // hair style
        {Appearance(0, 0, PROF, 0, 0, 0, 1), 0x5, 0},       // hair colour: face and hair repainted
        {Appearance(0, 0, PROF, 0, 0, 1), 0xFFFF, 0},       // skin: everything repainted
        {Appearance(0, 0, PROF, 3), 0, 0},                  // height: the scale only
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.appearance);
        // Returns to the starting look and runs the rebuild, so the bits of one case do not carry
        // over into the next. The scale pointer may be null.
        CompositeSetAppearance(handle, start, nullptr);
        CompositeUpdateAll();
        EXPECT_EQ(1u, CompositeSetAppearance(handle, k.appearance, &scale));
        EXPECT_EQ(k.appearance, c->m_appearance);
        EXPECT_EQ(k.texDirty, c->m_texDirty);
        EXPECT_EQ(k.geomDirty, c->m_geomDirty);
        // In these cases geometry is dirty only where textures are too, so the texture mask alone
        // tells whether the player should be queued. A height change queues nothing.
        EXPECT_EQ(k.texDirty ? 1u : 0u, CompositeQueueCount());
    }
    // Relies on the height case being last in the table, since it leaves the model at height 3.
    // That is step 11: 0.97 + 11 * 0.16 / 15, about 1.0873.
    EXPECT_NEAR(CompositeGetHeightScale(PROF, 0, 3), ModelGetScale(c->m_model), 1e-6f);
    EXPECT_NEAR(CompositeGetHeightScale(PROF, 0, 3), scale, 1e-6f);
}

TEST_F(CompositePlayerTest, ItemsOfOtherProfessionsDevelopmentOrUnknownAreRefused) {
    PlayerParts({0});
    const uint16_t chest = Part(15, ITEM_GEOMETRY);
    // The same part as chest except for its profession, so the refusal can only come from that.
    const uint16_t alien = Part(15, ITEM_GEOMETRY, 2);
    const uint16_t dev = Part(15, ITEM_GEOMETRY, PROF, COMPOSITE_INFO_DEVELOPMENT);
    // Kind 2 is a skeleton kind, which has no component to be worn in.
    const uint16_t noComponent = Part(2, ITEM_GEOMETRY);
    Catalogue(m_writer);
    CICompositePlayer* c = Create(Appearance(0, 0, PROF));
    HComposite handle = m_handles.back();
    CompositeUpdateAll();
    struct Case {
        uint32_t id;
        std::string log;
    };
    // 5000 lies beyond the end of this small catalogue, while 0 is the empty entry added by SetUp.
    // They get different messages.
    const Case cases[] = {
        {alien, "Composite item " + std::to_string(alien) + " is not compatible with character profession 1"},
        {dev, "Composite::ValidateComposite(): Composite item " + std::to_string(dev) +
                  " marked with DEV flag used in LIVE build"},
        {noComponent, "CICompositePlayer::SetItem(): Undefined component for composite item " +
                          std::to_string(noComponent) + "."},
        {5000, "Composite item 5000 is not in the composite catalogue: not shown"},
        {0, "Composite item 0 asked for: nothing shown"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        m_log.Clear();
        CompositeSetComposite(handle, k.id, 0, 0);
        // Comparing the whole log shows that each refusal is reported exactly once and for a
        // single reason.
        EXPECT_EQ(std::vector<std::string>{k.log}, Texts());
        EXPECT_EQ(0u, CompositeQueueCount());
    }
    // The accepted item comes last because the cases above require an empty queue. It goes into
    // component 3, so the geometry mask is 1 << 3 = 0x8.
    CompositeSetComposite(handle, chest, 0, 0);
    EXPECT_EQ(chest, c->m_componentItem[3].m_id);
    EXPECT_EQ(0x8, c->m_geomDirty);
    EXPECT_EQ(1u, CompositeQueueCount());
}

TEST_F(CompositePlayerTest, ASolidItemPartReplacesTheBasePartAndAnOverlayDoesNot) {
    PlayerParts({0});
    const uint16_t solid = Part(15, ITEM_GEOMETRY);
    const uint16_t overlay = Part(15, ITEM_GEOMETRY_SEX1, PROF, COMPOSITE_INFO_OVERLAY);
    Catalogue(m_writer);
    CICompositePlayer* c = Create(Appearance(0, 0, PROF));
    HComposite handle = m_handles.back();
    CompositeUpdateAll();
    // The geometry order is not the list order: the file of list 4 (0x204) comes after those of
    // lists 5 and 6.
    EXPECT_EQ((std::vector<uint32_t>{FACE_GEO, HAIR_GEO, 0x203, 0x205, 0x206, 0x204}),
              std::vector<uint32_t>(c->m_geometryFiles, c->m_geometryFiles + c->m_geometryCount));
    struct Case {
        uint16_t id;
        std::vector<uint32_t> files;
        uint8_t classIndex;
    };
    // The solid part takes the place of 0x203, while the overlay goes in directly after it. The
    // overlay is put on over the solid part, so the second case also shows the base part coming
    // back.
    for (const Case& k :
         {Case{solid, {FACE_GEO, HAIR_GEO, ITEM_GEOMETRY, 0x205, 0x206, 0x204}, 2},
          Case{overlay, {FACE_GEO, HAIR_GEO, 0x203, ITEM_GEOMETRY_SEX1, 0x205, 0x206, 0x204}, 3}}) {
        SCOPED_TRACE(k.id);
        CompositeSetComposite(handle, k.id, 0, 0);
        CompositeUpdateAll();
        EXPECT_EQ(k.files,
                  std::vector<uint32_t>(c->m_geometryFiles, c->m_geometryFiles + c->m_geometryCount));
        EXPECT_EQ(k.classIndex, c->m_componentClassIndex[3]);
        // Component 4 gets no item in either case and keeps the value 0xFF.
        EXPECT_EQ(0xFF, c->m_componentClassIndex[4]);
    }
    // The emblem joins as component 7.
    CompositeSetTeamColor(handle, 1);
    CompositeUpdateAll();
    // The emblem is appended after the body parts, so checking the last file is enough. Once it is
    // cleared, 0x204 is last again.
    EXPECT_EQ(EMBLEM_GEO, c->m_geometryFiles[c->m_geometryCount - 1]);
    CompositeClearEmblem(handle);
    CompositeUpdateAll();
    EXPECT_EQ(0x204u, c->m_geometryFiles[c->m_geometryCount - 1]);
}

TEST_F(CompositePlayerTest, PlaceholderTexturesKeepTheCompositeQueuedUntilTheFullFilesArrive) {
    constexpr uint32_t TEXTURE = 0x7000;  // its half-size companion is 0x7001
    // The part for list 3 names TEXTURE in both halves of its file list, at positions 3 and 8.
    // There is no emblem part, so ids and kinds have nine entries each.
    const uint16_t ids[] = {
        Part(1, SKELETON),
        Part(10, FACE_GEO),
        Part(11, FACE_GEO),
        Part(12, HAIR_GEO),
        Part(13, HAIR_GEO),
        m_writer.Add(3, PROF, {s_listGeometry[0], 0, 0, TEXTURE, 0, s_listGeometry[0], 0, 0, TEXTURE}),
        Part(4, s_listGeometry[1]),
        Part(5, s_listGeometry[2]),
        Part(6, s_listGeometry[3])};
    const uint32_t kinds[] = {1, 10, 11, 12, 13, 3, 4, 5, 6};
    for (uint32_t k = 0; k < std::size(kinds); ++k)
        m_writer.lists.push_back({0, PROF, kinds[k], {ids[k]}});
    Catalogue(m_writer);
    // Only the half-size file is in the archive at creation, which makes the player start with a
    // placeholder.
    m_archive.Put(TEXTURE + 1, Dds(1, 256, 128, "dxt1", 2));
    CICompositePlayer* c = Create(Appearance(0, 0, PROF));
    // Bit 3 stands for component 3, the one whose base part comes from list 3.
    EXPECT_EQ(0x8u, c->m_pending);
    // Two runs show that an update with the full file still absent leaves the player queued each
    // time, instead of dropping it after the first try.
    for (int run = 0; run < 2; ++run) {
        CompositeUpdateAll();
        EXPECT_EQ(1u, CompositeQueueCount());
    }
    // Once the full file is there, a single update clears the pending bit and lets the player
    // leave the queue.
    m_archive.Put(TEXTURE, Dds(1, 512, 256, "dxt1", 2));
    CompositeUpdateAll();
    EXPECT_EQ(0u, c->m_pending);
    EXPECT_EQ(0u, CompositeQueueCount());
}

TEST_F(CompositePlayerTest, WithoutAnEmblemListNoEmblemIsPainted) {
    PlayerParts({0});
    // Removes only the list. The emblem part is still in the catalogue, but no profession refers
    // to it.
    m_writer.lists.erase(std::remove_if(m_writer.lists.begin(), m_writer.lists.end(),
                                        [](const auto& list) { return list.type == 9; }),
                         m_writer.lists.end());
    Catalogue(m_writer);
    CICompositePlayer* c = Create(Appearance(0, 0, PROF));
    CompositeUpdateAll();
    CompositeSetTeamColor(m_handles.back(), 1);
    // The comparison covers the whole log, so neither creation nor the first update may complain
    // about the absent list. The message comes only when a team colour asks for an emblem.
    EXPECT_EQ(std::vector<std::string>{"Composite: no emblems found for profession 1"}, Texts());
    EXPECT_EQ(0u, c->m_componentBase[7].m_id);
    EXPECT_EQ(0u, CompositeQueueCount());
    // Team colour 0 is not accepted as a way to switch the emblem off; CompositeClearEmblem() is
    // used for that.
    EXPECT_ASSERT(CompositeSetTeamColor(m_handles.back(), 0), "teamColorId");
}

TEST_F(CompositePlayerTest, CostumesHideTheHeadUntilTheyAreRemoved) {
    PlayerParts({0});
    // The test needs its headgear and body parts at these exact ids. The gaps are filled with
    // empty entries, and the assertions below stop the test if the numbering shifts.
    PadTo(2784);
    const uint16_t headgear = Part(19, ITEM_GEOMETRY);  // 2784
    PadTo(2801);
    const uint16_t body = Part(15, ITEM_GEOMETRY);  // 2801
    ASSERT_EQ(2784, headgear);
    ASSERT_EQ(2801, body);
    const uint16_t hair = Part(17, ITEM_GEOMETRY);
    Catalogue(m_writer);
    // Maps item ids 1, 2 and 3 to composite ids. The slot calls below take the item ids.
    Item(1, body);
    Item(2, headgear);
    Item(3, hair);
    CICompositePlayer* c = Create(Appearance(0, 0, PROF));
    HComposite handle = m_handles.back();
    CompositeUpdateAll();

    CompositeSetSlotItem(handle, 7, 1, 0);
    // The low three bits are the head components 0 to 2. The body costume in slot 7 clears them
    // for base parts and for items alike.
    EXPECT_EQ(0, c->m_baseVisible & 7);
    EXPECT_EQ(0, c->m_itemVisible & 7);
    // Item id 0 empties the slot. It has no entry in m_items, so it must not reach the item
    // lookup.
    CompositeSetSlotItem(handle, 7, 0, 0);
    EXPECT_EQ(7, c->m_baseVisible & 7);
    EXPECT_EQ(7, c->m_itemVisible & 7);

    CompositeSetSlotItem(handle, 8, 2, 0);
    // The headgear costume in slot 8 hides only component 0: 7 without bit 0 is 6.
    EXPECT_EQ(6, c->m_baseVisible & 7);
    EXPECT_EQ(6, c->m_itemVisible & 7);
    CompositeSetSlotItem(handle, 8, 0, 0);
    EXPECT_EQ(7, c->m_baseVisible & 7);

    // Headgear and the hair's item part leave together.
    CompositeSetSlotItem(handle, 4, 3, 0);
    // Parts of kind 17 land in component 2, although the item was given to slot 4.
    EXPECT_EQ(hair, c->m_componentItem[2].m_id);
    // Puts the headgear straight into component 1, without a slot call. Emptying slot 4 must then
    // clear both components, not just the one it filled.
    c->m_componentItem[1].Set(headgear, 0, 0, nullptr);
    CompositeSetSlotItem(handle, 4, 0, 0);
    EXPECT_EQ(0u, c->m_componentItem[1].m_id);
    EXPECT_EQ(0u, c->m_componentItem[2].m_id);
}

TEST_F(CompositePlayerTest, TheSummaryListsCompositeItemsInSlotOrder) {
    // Pins the layout: id and dyeColor each hold five 32-bit values, so 8 + 5 * 4 = 28 and 28 + 5
    // * 4 = 48.
    static_assert(offsetof(CompositeSummary, count) == 4 && offsetof(CompositeSummary, id) == 8 &&
                  offsetof(CompositeSummary, dyeColor) == 28 && offsetof(CompositeSummary, dyeExtra) == 48);
    PlayerParts({0});
    const uint16_t ids[] = {Part(14, ITEM_GEOMETRY), Part(15, ITEM_GEOMETRY), Part(16, ITEM_GEOMETRY),
                            Part(18, ITEM_GEOMETRY), Part(17, ITEM_GEOMETRY)};
    Catalogue(m_writer);
    Item(1, ids[0], ITEM_FLAG_COMPOSITE | COMPOSITE_ITEM_DYED, 7, 0);  // dyed without extra: 43
    // The extra value 5 must not show up, because the item lacks the dyed flag. Its dye colour 9
    // is still reported.
    Item(2, ids[1], ITEM_FLAG_COMPOSITE, 9, 5);                        // undyed: no extra
    Item(3, ids[2], ITEM_FLAG_COMPOSITE | COMPOSITE_ITEM_DYED, 4, 11);
    Item(4, ITEM_MODEL, 0);  // linked, not composite
    CompositeSummary summary;
    // Fills the structure with non-zero bytes, so the zero check shows that the call clears these
    // fields even when it fails on a null handle.
    memset(&summary, 0xCC, sizeof summary);
    EXPECT_EQ(0u, CompositeGetSummary(nullptr, &summary));
    EXPECT_EQ(0u, summary.count + summary.appearance);

    const uint32_t appearance = Appearance(0, 0, PROF, 2);
    Create(appearance);
    HComposite handle = m_handles.back();
    // The slots are filled in the order 6, 3, 2, 5, but the summary lists slot 2, then 6, then 3.
    // That is neither the call order nor ascending slot numbers. The item in slot 5 is not
    // composite and is left out, hence a count of 3.
    CompositeSetSlotItem(handle, 6, 1, 0);
    CompositeSetSlotItem(handle, 3, 2, 0);
    CompositeSetSlotItem(handle, 2, 3, 0);
    CompositeSetSlotItem(handle, 5, 4, 0);
    ASSERT_EQ(1u, CompositeGetSummary(handle, &summary));
    EXPECT_EQ(appearance, summary.appearance);
    ASSERT_EQ(3u, summary.count);
    EXPECT_EQ((std::vector<uint32_t>{ids[2], ids[0], ids[1]}),
              std::vector<uint32_t>(summary.id, summary.id + 3));
    EXPECT_EQ((std::vector<uint32_t>{4, 7, 9}),
              std::vector<uint32_t>(summary.dyeColor, summary.dyeColor + 3));
    // The values follow the same order as the ids: 11 as given, 43 in place of the missing extra,
    // and 0 for the undyed item.
    EXPECT_EQ((std::vector<uint32_t>{11, 43, 0}),
              std::vector<uint32_t>(summary.dyeExtra, summary.dyeExtra + 3));
}

TEST_F(CompositePlayerTest, ItemGeometryFollowsTheSexAndRefusesWhatIsNoItem) {
    PlayerParts({0, 1, 2});
    // Has a different file for each sex, so the result shows which half of the file list was read.
    const uint16_t both = m_writer.Add(15, PROF, {ITEM_GEOMETRY, 0, 0, 0, 0, ITEM_GEOMETRY_SEX1});
    // The model file at the end of the list wins over the geometry and serves both sexes, even
    // though the sex 1 half has no geometry.
    const uint16_t whole = m_writer.Add(15, PROF, {ITEM_GEOMETRY, 0, 0, 0, 0, 0, 0, 0, 0, 0, ITEM_MODEL});
    const uint16_t bare = m_writer.Add(15, PROF, {});
    const uint16_t face = Part(10, FACE_GEO);
    Catalogue(m_writer);
    struct Case {
        uint32_t id;
        uint32_t sex0, sex1;
        std::string log;
    };
    const Case cases[] = {
        {both, ITEM_GEOMETRY, ITEM_GEOMETRY_SEX1, ""},
        {whole, ITEM_MODEL, ITEM_MODEL, ""},
        {bare, 0, 0, "Composite id " + std::to_string(bare) + " does not have a geometry file."},
        {face, 0, 0, "Composite id " + std::to_string(face) + " is not an item."},
        {9999, 0, 0, "Composite id 9999 is not in the catalogue."},
    };
    // No current composite: sex 0.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        m_log.Clear();
        EXPECT_EQ(k.sex0, CompositeGetGeometry(k.id));
        // Also checks the reverse: a composite with a usable file must log nothing.
        EXPECT_EQ(k.log.empty(), Texts().empty());
        if (!k.log.empty()) {
            EXPECT_TRUE(m_log.Contains(k.log));
        }
    }
    // Only sex changes between the two passes, so a different answer can come only from the
    // current composite.
    Create(Appearance(0, 1, PROF));
    CompositeSetCurrent(m_handles.back());
    for (const Case& k : cases)
        EXPECT_EQ(k.sex1, CompositeGetGeometry(k.id)) << k.id;
    // The current composite is shared state that outlives the test body, so it is reset before
    // TearDown closes the handle.
    CompositeSetCurrent(nullptr);
}

TEST_F(CompositePlayerTest, ItemModelsAreBuiltOnTheChapterRacesSkeletonOrLeftEmpty) {
    PlayerParts({0});
    const uint16_t chest = Part(15, ITEM_GEOMETRY);
    // Has no file for sex 0, yet its case expects a proper model with an empty log.
    const uint16_t sex1Only = m_writer.Add(15, PROF, {0, 0, 0, 0, 0, ITEM_GEOMETRY_SEX1});
    const uint16_t bare = m_writer.Add(15, PROF, {});
    // PlayerParts() lists skeletons for profession 1 only, so a part of profession 4 finds none.
    const uint16_t noSkeleton = Part(15, ITEM_GEOMETRY, 4);
    const uint16_t face = Part(10, FACE_GEO);
    Catalogue(m_writer);
    struct Case {
        uint16_t id;
        std::string log;
    };
    const Case cases[] = {
        {chest, ""},
        {sex1Only, ""},
        {bare, "CICompositePlayer::CreateItemModel(): No geometry defined for composite id " +
                   std::to_string(bare) + "."},
        {noSkeleton, "Composite: Failed to find skeleton for composite item " + std::to_string(noSkeleton)},
        {face,
         "CICompositePlayer::CreateItemModel(): Composite id " + std::to_string(face) + " is not an item."},
        {0, "CICompositePlayer::CreateItemModel(): Composite id 0 is not in the catalogue."},
    };
    uint32_t itemId = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        m_log.Clear();
        // Each case registers a fresh item id before the call that looks it up. The increment sits
        // inside that call, so the next case gets a new id.
        Item(itemId, k.id);
        HModel model = CompositeCreateItemModel(nullptr, itemId++, Vec3{1, 2, 3});
        // A refused item still yields a model, an empty one, so callers get something they can
        // place and close.
        ASSERT_NE(nullptr, model);
        if (k.log.empty()) {
            EXPECT_TRUE(Texts().empty());
            HGrTexture blit = nullptr;
            ModelGetTexture(model, 1, &blit, nullptr);
            EXPECT_NE(nullptr, blit);  // a skeleton model with the armour blit only
            HGrTexture skin = nullptr;
            ModelGetTexture(model, 0, &skin, nullptr);
            EXPECT_EQ(nullptr, skin);
            // ModelGetTexture() hands out a reference that the test has to release itself.
            HandleCloseSafe(reinterpret_cast<HandleRec*>(blit));
        } else {
            EXPECT_EQ(std::vector<std::string>{k.log}, Texts());
        }
        // Item models are not player composites and are not in m_handles, so TearDown would not
        // close them.
        ModelClose(model);
    }
    // The composite id is valid and only the flag is missing, which isolates the assertion. After
    // six cases itemId is 7.
    Item(itemId, chest, 0);
    EXPECT_ASSERT(CompositeCreateItemModel(nullptr, itemId, Vec3{}), "data.flags & ITEM_FLAG_COMPOSITE");
}

}  // namespace
