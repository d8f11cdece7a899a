// The local server's models' effects file: served as the file the interface loads, and read by the
// model system's own reader into a layer effect for every key the game's effect ids make. The
// outpost's map file: bloated and loaded by the map layers as the client does after its download.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Profile.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/AgentMap.h"
#include "Engine/Gr/Fnt/Fnt.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapAgent.h"
#include "Engine/Map/MapData.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelTex.h"
#include "Engine/Sound/Mp3/Mp3Api.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AvShadow.h"
#include "Game/AgentView/AvSound.h"
#include "Game/Composite/CompositeInt.h"
#include "Game/Const/Const.h"
#include "Game/Download/DownloadBloat.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmHelpGuide.h"
#include "Game/Ui/Game/Map/GmMapTag.h"
#include "Game/Ui/Game/Pvp/PvpItem.h"
#include "Game/Ui/Loading/LdFrame.h"
#include "Game/Ui/Pregame/UiPlayStyle.h"
#include "Testing/FakeClock.h"
#include "Testing/FilePeer.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"
#include "tools/ConstPlaceholders.h"
#include "tools/PregameSceneGen.h"
#include "tools/UiArtGen.h"
#include "tools/UiStartFiles.h"
#include "tools/VhServerData.h"
#include "tools/VhServerGlyphs.h"
#include "tools/VhServerLooks.h"
#include "tools/VhServerModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The outpost's map as the client gets it: it and the files it names downloaded into the data
// archive (each bloated as the download does) under the ids the store serves, the map after the files
// it depends on, then loaded through the map API with every layer real.
TEST(VhServerDataTest, OutpostMapLoadsWithItsPropsTexturesAndSkyAndAPathMapHeroCanWalk) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    const Testing::FilePeerFile* mapFile = store.FindFile(VH_SERVER_OUTPOST_MAP_FILE_ID);
    ASSERT_NE(nullptr, mapFile);

    Testing::TempDir dir;
    Testing::PropScope scope;
    Testing::LogCapture log;
    uint32_t error = 0;
    const std::u16string archivePath = Testing::Wide(dir.File("data.dat"));
    HArchive archive = ArchiveOpen(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(archive);
    // The default archive is the process's, set from the default context.
    PropContextSet(nullptr);
    ArchiveSetDefault(archive);
    PropContextSet(scope.Context());

    std::vector<uint32_t> ids = mapFile->dependencies;
    ids.push_back(VH_SERVER_OUTPOST_MAP_FILE_ID);
    ASSERT_EQ(VhServerOutpostMapFiles().size() + 1, ids.size());
    for (uint32_t id : ids) {
        SCOPED_TRACE(id);
        const std::string* served = store.Find(id);
        ASSERT_NE(nullptr, served);
        uint32_t failed = 0;
        TArray<uint8_t> bloated;
        DownloadBloatFile(id, uint32_t(served->size()), served->data(), &failed, &bloated, nullptr);
        EXPECT_EQ(0u, failed);
        HFile file = ArchiveFileOpen(nullptr, id, 0, FILE_OPEN_WRITE, &error);
        if (!file) {
            ADD_FAILURE() << "archive member not written";
            continue;
        }
        if (bloated.Count())
            FileWrite(file, bloated.Ptr(), bloated.Count());
        else
            FileWrite(file, served->data(), uint32_t(served->size()));
        HandleClose(file);
    }

    char16_t member[3];
    MakeArchiveFilePath(VH_SERVER_OUTPOST_MAP_FILE_ID, member);
    ASSERT_TRUE(MapLoad(member, 0, nullptr, nullptr));
    // Nothing is missing or substituted: no default map, no solid terrain texture, no prop without
    // its model, no sky without its texture.
    for (const Testing::LogLine& line : log.Lines())
        EXPECT_NE(LOG_ERROR, line.severity) << line.text;
    Rect rect;
    MapGetRect(&rect);
    EXPECT_EQ(3072.0f, rect.x1);
    EXPECT_EQ(3072.0f, rect.y1);
    // The path map the client grows is the one the server holds: it says no word of a mismatch
    // when the server tells the player his rights.
    EXPECT_TRUE(MapPathChecksumOk());

    // Flat where Hero stands, hills toward the far corner.
    const float hero = MapGetTerrainAltitude({600, 500, 0, 0}, 0);
    EXPECT_EQ(hero, MapGetTerrainAltitude({500, 500, 0, 0}, 0));
    EXPECT_GT(std::abs(MapGetTerrainAltitude({2900, 2900, 0, 0}, 0) - hero), 50.0f);

    // The props stand on the map.
    const CProps* props = static_cast<CMap*>(PropGet(MAP_PROP_SLOT))->props;
    ASSERT_NE(nullptr, props);
    EXPECT_EQ(5u, PropsGetCount(props));
    // The sky's texture is read from the archive path the map names, as the sky reads it.
    char16_t sky[3];
    MakeArchiveFilePath(VH_SERVER_SKY_FILE_ID, sky);
    uint8_t** bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{0, 0};
    EXPECT_TRUE(GrImageLoadFile(sky, &bits, nullptr, &format, &dims, &levels));
    GrImageFree(bits);

    // The sky's light is the map's own: a sun of {blue, green, red} 200, 230, 255 at a quarter turn.
    EnvLightParams light{};
    MapGetEnvironmentParams(1, &light);
    EXPECT_EQ(230, light.sunColor[1]);
    EXPECT_NE(light.sunColor[0], light.sunColor[2]);
    EXPECT_GT(light.sunIntensity, 0.0f);
    EXPECT_GT(light.sunAngle, 1.5f);

    // Hero stands on the path map and walks to the trigger and across the flat ground; the first
    // crate (300, 900) is an obstacle, its side open ground.
    IAgentMap* map = MapAgentMap();
    EXPECT_TRUE(map->PathIsValidPoint({600, 500, 0, 0}));
    EXPECT_TRUE(map->PathIsValidPoint({500, 500, 0, 0}));
    EXPECT_FALSE(map->PathIsValidPoint({300, 900, 0, 0}));
    EXPECT_TRUE(map->PathIsValidPoint({300, 800, 0, 0}));
    AgentPosition points[16];
    uint32_t count = 0;
    ASSERT_TRUE(map->FindPathNext({600, 500, 0, 0}, {1200, 1000, 0, 0}, 20000, 16, &count, points));
    ASSERT_GE(count, 1u);
    EXPECT_FLOAT_EQ(1200, points[count - 1].x);
    EXPECT_FLOAT_EQ(1000, points[count - 1].y);

    MapClose();
    PropContextSet(nullptr);
    HandleClose(archive);
    PropContextSet(scope.Context());
}

// Every class line (86) of the default session names a model file and a skin the server holds, served
// with the first manifest file; every model the server serves for the session's people and things
// bloats as the download bloats it (into a data archive of its own), every skin is an image.
TEST(VhServerDataTest, ClassLinesAndThingsNameServedModelsThatBloat) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    uint32_t count = 0;
    const uint32_t* manifest = ConstManifestGet(0, &count);
    ASSERT_GT(count, 0u);
    const std::vector<uint32_t>& first = store.FindFile(manifest[0])->dependencies;
    std::istringstream script(VhServerDefaultScript());
    std::set<uint32_t> classes, models;
    for (std::string line; std::getline(script, line);) {
        if (line.rfind("86 ", 0) != 0)
            continue;
        SCOPED_TRACE(line);
        std::istringstream words(line.substr(3));
        uint32_t classIndex = 0, model = 0, skin = 0;
        words >> classIndex >> model >> skin;
        classes.insert(classIndex);
        models.insert(model);
        for (uint32_t id : {model, skin})
            EXPECT_NE(first.end(), std::find(first.begin(), first.end(), id)) << id;
        const std::string* skinFile = store.Find(skin);
        ASSERT_NE(nullptr, skinFile);
        uint8_t** bits = nullptr;
        uint32_t format = 0, levels = 0;
        Coord2u dims{0, 0};
        EXPECT_TRUE(GrImageLoad(uint32_t(skinFile->size()), skinFile->data(), &bits, nullptr, &format, &dims,
                                &levels));
        GrImageFree(bits);
    }
    EXPECT_EQ((std::set<uint32_t>{1, 2, 3, 4, 5}), classes);
    for (const auto& file : VhServerThingFiles())
        models.insert(file.first);

    Testing::TempDir dir;
    Testing::PropScope scope;
    HArchive archive = ArchiveOpen(Testing::Wide(dir.File("data.dat")).c_str(),
                                   FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archive);
    PropContextSet(nullptr);
    ArchiveSetDefault(archive);
    PropContextSet(scope.Context());
    for (uint32_t model : models) {
        SCOPED_TRACE(model);
        const std::string* modelFile = store.Find(model);
        ASSERT_NE(nullptr, modelFile);
        EXPECT_NE(first.end(), std::find(first.begin(), first.end(), model));
        uint32_t failed = 1;
        TArray<uint8_t> out;
        DownloadBloatFile(model, uint32_t(modelFile->size()), modelFile->data(), &failed, &out, nullptr);
        EXPECT_EQ(0u, failed);
    }
    PropContextSet(nullptr);
    HandleClose(archive);
    PropContextSet(scope.Context());
}

// Every placeholder model names a painted texture of its own that the server holds: a crate, a
// pillar, the chest, the signpost and the people are told apart by their pictures, and each class of
// people by its skin, not drawn as white blocks of one kind.
TEST(VhServerDataTest, EveryPlaceholderModelNamesAPaintedTextureOfItsOwn) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    // The texture's decoded texels, or none.
    const auto texels = [&](uint32_t id) {
        std::vector<uint32_t> out;
        const std::string* file = store.Find(id);
        EXPECT_NE(nullptr, file) << id;
        if (!file)
            return out;
        uint8_t** bits = nullptr;
        uint32_t format = 0, levels = 0;
        Coord2u dims{0, 0};
        EXPECT_TRUE(
            GrImageLoad(uint32_t(file->size()), file->data(), &bits, nullptr, &format, &dims, &levels));
        if (!bits)
            return out;
        uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
        GrImageBlt(argb, nullptr, GR_FORMAT_ARGB_8888, bits, nullptr, format, dims, 1, 0);
        out.resize(size_t(dims.x) * dims.y);
        std::memcpy(out.data(), argb[0], out.size() * 4);
        GrImageFree(argb);
        GrImageFree(bits);
        return out;
    };
    const struct {
        uint32_t model, texture;
    } cases[] = {
        {VH_SERVER_CRATE_FILE_ID, VH_SERVER_CRATE_TEXTURE_ID},
        {VH_SERVER_PILLAR_FILE_ID, VH_SERVER_PILLAR_TEXTURE_ID},
        {VH_SERVER_CHEST_FILE_ID, VH_SERVER_CHEST_TEXTURE_ID},
        {VH_SERVER_SIGNPOST_FILE_ID, VH_SERVER_SIGNPOST_TEXTURE_ID},
        {VH_SERVER_FIGURE_FILE_ID, VH_SERVER_GUIDE_SKIN_FILE_ID},
        {VH_SERVER_ITEM_FILE_ID, VH_SERVER_ITEMS_TEXTURE_ID},
    };
    std::set<std::vector<uint32_t>> pictures;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const std::string* model = store.Find(c.model);
        ASSERT_NE(nullptr, model);
        char16_t path[3];
        MakeArchiveFilePath(c.texture, path);
        const std::string name(reinterpret_cast<const char*>(path), 4);
        EXPECT_NE(std::string::npos, model->find(name)) << "the model names its texture " << c.texture;
        const std::vector<uint32_t> picture = texels(c.texture);
        EXPECT_GE(std::set<uint32_t>(picture.begin(), picture.end()).size(), 4u) << "a painted picture";
        EXPECT_TRUE(pictures.insert(picture).second) << "a picture of its own";
    }
    // The classes' skins paint the one figure in colours of their own.
    for (const uint32_t skin : {VH_SERVER_SPARRING_SKIN_FILE_ID, VH_SERVER_HENCHMAN_SKIN_FILE_ID})
        EXPECT_TRUE(pictures.insert(texels(skin)).second) << skin;
}

// The non-player figure stands as tall as the player's character (a man's height of 72 units):
// its first bounding cylinder, by which a doll fits a figure whole into its window, spans it from
// its feet to its head as the player's does, while its pick cylinder (where its name plate stands and
// how high a click picks it) keeps its 40 units.
TEST(VhServerDataTest, TheFiguresFitCylinderIsItsWholeHeightAndItsPickCylinderStays) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    Testing::TempDir dir;
    Testing::PropScope scope;
    HArchive archive = ArchiveOpen(Testing::Wide(dir.File("data.dat")).c_str(),
                                   FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archive);
    PropContextSet(nullptr);
    ArchiveSetDefault(archive);
    PropContextSet(scope.Context());
    TimeContextSet(132223104000000000ull, 1000);  // the model cache stamps releases
    struct Case {
        uint32_t fileId;
        float fitHeight;
    } const cases[] = {{VH_SERVER_FIGURE_FILE_ID, 72}, {VH_SERVER_COMPOSITE_SKELETON_ID, 72}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileId);
        const std::string* file = store.Find(c.fileId);
        ASSERT_NE(nullptr, file);
        uint32_t failed = 1;
        TArray<uint8_t> out;
        DownloadBloatFile(c.fileId, uint32_t(file->size()), file->data(), &failed, &out, nullptr);
        EXPECT_EQ(0u, failed);
        char16_t path[3];
        MakeArchiveFilePath(c.fileId, path);
        HModel model = ModelCreateFromSkeleton(path, Vec3{0, 0, 0});
        ASSERT_TRUE(model);
        float radius = 0, top = 0, bottom = 0;
        ModelGetCylinder(model, 0, &radius, &top, &bottom);
        EXPECT_EQ(c.fitHeight, top - bottom) << "the doll's fit cylinder";
        if (c.fileId == VH_SERVER_FIGURE_FILE_ID) {
            ModelGetCylinder(model, 1, &radius, &top, &bottom);
            EXPECT_EQ(40.0f, top - bottom) << "the pick cylinder";
            EXPECT_EQ(20.0f, radius) << "the pick cylinder";
        }
        ModelClose(model);
    }
    ModelShutdown();
    PropContextSet(nullptr);
    HandleClose(archive);
    PropContextSet(scope.Context());
}

// A hero's portrait in the inventory's roster frames the figure by its head's point (0x9A20): it
// aims 0.1 above the point and, from 110 units away, opens its lens to 2 atan2(h, 110) with
// h = 0.7 |-(scale x b) - z|, b the top of the pick cylinder, z the point's height, the scale fitting
// the figure's whole height to 72. Served without that point the aim fell to the feet. The window
// holds the figure's head whole and ends above its feet: a portrait, not the whole figure.
TEST(VhServerDataTest, TheFiguresPortraitAimsAtItsHeadAndHoldsItWhole) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    Testing::TempDir dir;
    Testing::PropScope scope;
    HArchive archive = ArchiveOpen(Testing::Wide(dir.File("data.dat")).c_str(),
                                   FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archive);
    PropContextSet(nullptr);
    ArchiveSetDefault(archive);
    PropContextSet(scope.Context());
    TimeContextSet(132223104000000000ull, 1000);
    for (const uint32_t id : {VH_SERVER_FIGURE_FILE_ID, VH_SERVER_GUIDE_SKIN_FILE_ID}) {
        const std::string* file = store.Find(id);
        ASSERT_NE(nullptr, file);
        uint32_t failed = 1;
        TArray<uint8_t> out;
        DownloadBloatFile(id, uint32_t(file->size()), file->data(), &failed, &out, nullptr);
        EXPECT_EQ(0u, failed);
    }
    char16_t path[3];
    MakeArchiveFilePath(VH_SERVER_FIGURE_FILE_ID, path);
    HModel model = ModelCreate(path, Vec3{0, 0, 0});
    ASSERT_TRUE(model);
    EXPECT_EQ(1u, ModelIsLoaded(model));
    // The doll poses the model once before it reads its points.
    TArray<HGrModel> list;
    ModelAnimate(model, 0, &list, 0);
    list.Destroy();
    TArray<Vec3> points, directions;
    ModelGetLinkPoints(model, 0x9A20, &points, &directions);
    EXPECT_EQ(1u, points.Count()) << "the figure has its head's point";
    const float z = points.Count() ? points[0].z : 0;
    points.Destroy();
    directions.Destroy();
    float radius = 0, top = 0, bottom = 0;
    ModelGetCylinder(model, 0, &radius, &top, &bottom);
    const float scale = top > bottom ? 72 / (top - bottom) : 1;
    ModelGetCylinder(model, 1, &radius, &top, &bottom);
    const float h = 0.7f * std::fabs(-(scale * top) - z);
    const float fov = std::max(2 * std::atan2(h, 110.0f), 0.17453294f);
    const float aim = -(z - 0.1f), half = 110 * std::tan(fov / 2);  // heights, up positive
    // The head: the highest block as wide as it is deep.
    const std::vector<VhServerModels::Block> blocks = VhServerModels::PersonBlocks();
    const VhServerModels::Block* head = nullptr;
    for (const VhServerModels::Block& b : blocks)
        if (b.x1 - b.x0 == b.y1 - b.y0 && (!head || b.bottom > head->bottom))
            head = &b;
    EXPECT_GT(-z, head->bottom) << "the point is inside the head";
    EXPECT_LT(-z, head->top) << "the point is inside the head";
    EXPECT_GT(aim + half, head->top) << "the crown shows";
    EXPECT_LT(aim - half, head->bottom) << "the chin shows";
    EXPECT_GT(aim - half, 0.0f) << "the feet are out of the portrait";
    EXPECT_GT((head->top - head->bottom) / (2 * half), 0.25f) << "the head is no speck in the portrait";
    ModelClose(model);
    ModelShutdown();
    PropContextSet(nullptr);
    HandleClose(archive);
    PropContextSet(scope.Context());
}

// The player's skeleton carries the idle, walk and run of an empty-handed character, so that the
// Hero's movement plays on it, and the walk and run their footfalls.
TEST(VhServerDataTest, ThePlayersSkeletonHasTheIdleWalkAndRunSequencesAndFootstepSounds) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    const std::string* file = store.Find(VH_SERVER_COMPOSITE_SKELETON_ID);
    ASSERT_NE(nullptr, file);
    Testing::TempDir dir;
    Testing::PropScope scope;
    HArchive archive = ArchiveOpen(Testing::Wide(dir.File("data.dat")).c_str(),
                                   FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archive);
    PropContextSet(nullptr);
    ArchiveSetDefault(archive);
    PropContextSet(scope.Context());
    TimeContextSet(132223104000000000ull, 1000);  // the model cache stamps releases
    uint32_t failed = 1;
    TArray<uint8_t> out;
    DownloadBloatFile(VH_SERVER_COMPOSITE_SKELETON_ID, uint32_t(file->size()), file->data(), &failed, &out,
                      nullptr);
    EXPECT_EQ(0u, failed);
    char16_t path[3];
    MakeArchiveFilePath(VH_SERVER_COMPOSITE_SKELETON_ID, path);
    HModel model = ModelCreateFromSkeleton(path, Vec3{0, 0, 0});
    ASSERT_TRUE(model);
    TArray<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    const std::vector<uint32_t> got(ids.begin(), ids.end());
    for (uint32_t id : {0x8985FC38u, 0xC2416C88u, 0xC2420D5Au})
        EXPECT_NE(got.end(), std::find(got.begin(), got.end(), id)) << std::hex << id;
    // The walk and the run put down the left foot (event 2) and then the right (event 6).
    for (uint32_t id : {0xC2416C88u, 0xC2420D5Au}) {
        uint32_t count = 0, first = 0;
        ModelGetSequenceRange(model, id, &count, &first);
        ASSERT_EQ(1u, count) << std::hex << id;
        TArray<ModelSequenceMarker> markers;
        ModelGetSequenceMarkers(model, first, &markers);
        ASSERT_EQ(2u, markers.Count()) << std::hex << id;
        EXPECT_EQ(2u, markers[0].id);
        EXPECT_NEAR(0.25f, markers[0].time, 1e-5f);
        EXPECT_EQ(6u, markers[1].id);
        EXPECT_NEAR(0.75f, markers[1].time, 1e-5f);
    }
    // Every footstep, on any ground, of either foot, names the served footstep wave.
    for (uint32_t tile = 1; tile <= 12; ++tile)
        for (uint32_t kind = 1; kind < 10; ++kind)
            for (uint32_t foot = 0; foot < 2; ++foot) {
                TArray<uint32_t> files;
                ModelGetEventFiles(model, AvSoundFootstepSlot(tile, kind, foot), &files);
                ASSERT_EQ(1u, files.Count()) << tile << " " << kind << " " << foot;
                EXPECT_EQ(VH_SERVER_FOOTSTEP_SOUND_ID, files[0]);
            }
    const std::string* sound = store.Find(VH_SERVER_FOOTSTEP_SOUND_ID);
    ASSERT_NE(nullptr, sound);
    EXPECT_EQ("\xFF\xFB", sound->substr(0, 2));
    ModelClose(model);
    ModelShutdown();
    PropContextSet(nullptr);
    HandleClose(archive);
    PropContextSet(scope.Context());
}

TEST(VhServerDataTest, EffectsFileIsServedAndReadsAsEveryKeyOfTheGamesEffectIds) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    const std::string* served = store.Find(VH_SERVER_EFFECTS_FILE_ID);
    ASSERT_NE(nullptr, served);
    const std::string file = VhServerEffectsFile();
    EXPECT_EQ(file, *served);
    EXPECT_EQ(uint32_t(MODEL_EFFECTS_FILE_ID), VH_SERVER_EFFECTS_FILE_ID);

    ModelEffectTable table;
    ASSERT_TRUE(AmetParse(reinterpret_cast<const uint8_t*>(file.data()), uint32_t(file.size()), &table));
    EXPECT_EQ(0x1u, table.fileFlags);
    EXPECT_EQ(0u, table.keyIds.Count());
    // Five ids, one to four at a time: 5 + 10 + 10 + 5 keys, ascending as the lookup needs.
    ASSERT_EQ(30u, table.ids.Count());
    for (uint32_t i = 1; i < table.ids.Count(); ++i)
        EXPECT_LT(table.ids[i - 1], table.ids[i]);
    struct Case {
        uint32_t key;
        uint32_t flags;
        std::vector<uint32_t> ops;  // converted: 3 adds, 13 modulates
    };
    const Case cases[] = {
        {3, 0, {13}},
        {5, 0, {3}},
        {10, 1, {13}},
        {0x050A, 1, {13, 3}},
        {0x0305080A, 1, {13, 3, 3, 13}},
        {0x03040508, 0, {3, 3, 3, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const int32_t at = ModelEffectFind(&table, c.key);
        ASSERT_GE(at, 0);
        const ModelLayerEffect& e = table.layerEffects[uint32_t(at)];
        EXPECT_EQ(c.flags, e.flags);
        ASSERT_EQ(c.ops.size(), e.ops.Count());
        for (uint32_t k = 0; k < e.ops.Count(); ++k) {
            EXPECT_EQ(c.ops[k], e.ops[k]);
            EXPECT_EQ(0u, e.kinds[k]);  // colour layers: no texture file is needed
            EXPECT_EQ(0u, e.layerFlags[k]);
        }
    }
    // Appended to a one-layer material, every entry makes layers the graphics core takes.
    for (const ModelLayerEffect& e : table.layerEffects) {
        std::vector<uint32_t> ops = {0}, flags = {0};
        ops.insert(ops.end(), e.ops.begin(), e.ops.end());
        flags.insert(flags.end(), e.layerFlags.begin(), e.layerFlags.end());
        EXPECT_TRUE(GrMaterialLayersAreValid(uint32_t(ops.size()), ops.data(), flags.data()));
    }
    // Ids the game never gives have no entry.
    EXPECT_LT(ModelEffectFind(&table, 1), 0);
    EXPECT_LT(ModelEffectFind(&table, 0x0506), 0);
}

// A request for files the server does not hold names each such id once; held files, the depend
// table and messages of other types name none.
TEST(VhServerDataTest, UnansweredFileRequestsAreNamedOncePerId) {
    Testing::FilePeerStore store(VH_SERVER_DEPEND_FILE_ID, 1);
    VhServerAddFiles(&store);
    const auto request = [](uint8_t type, std::vector<uint32_t> ids) {
        std::string m = {0, char(type), 0, 0};
        for (const uint32_t id : ids)
            for (uint32_t word : {id, 0u})
                for (uint32_t k = 0; k < 4; ++k)
                    m += char(word >> (8 * k));
        return m;
    };
    VhServerMissingFiles missing;
    EXPECT_EQ((std::vector<uint32_t>{}),
              missing.Note(store, request(3, {VH_SERVER_EFFECTS_FILE_ID, VH_SERVER_DEPEND_FILE_ID})));
    EXPECT_EQ((std::vector<uint32_t>{0x7000001, 0x7000002}),
              missing.Note(store, request(3, {0x7000001, VH_SERVER_EFFECTS_FILE_ID, 0x7000002, 0x7000001})));
    EXPECT_EQ((std::vector<uint32_t>{0x7000003}), missing.Note(store, request(3, {0x7000002, 0x7000003})));
    EXPECT_EQ((std::vector<uint32_t>{}), missing.Note(store, request(5, {0x7000004})));
    EXPECT_EQ((std::vector<uint32_t>{}), missing.Note(store, std::string(3, '\3')));
}

// The catalogue comes with the start-up download and lists, for every profession in every race and
// sex, a skeleton, face, hair and the four base parts, each naming served files, the figure in a
// skin of the profession's own, and an emblem; and each profession's armour pieces are entries of
// its own.
TEST(VhServerDataTest, CompositeCatalogueAndItsFilesComeWithTheFirstManifestFile) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    const std::string* catalogue = store.Find(VH_SERVER_COMPOSITE_FILE_ID);
    ASSERT_NE(nullptr, catalogue);
    ASSERT_TRUE(
        CompositeDataParse(reinterpret_cast<const uint8_t*>(catalogue->data()), uint32_t(catalogue->size())));
    std::set<std::string> skins;
    for (uint32_t profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
        for (uint32_t race = 0; race < 3; ++race)
            for (uint32_t sex = 0; sex < 2; ++sex)
                for (uint32_t type : {1u, 10u + (sex == 0), 12u + (sex == 0), 3u, 4u, 5u, 6u}) {
                    SCOPED_TRACE(testing::Message() << "profession " << profession << " race " << race
                                                    << " sex " << sex << " type " << type);
                    uint32_t count = 0;
                    const uint16_t* ids = CompositeDataGetList(type, race, profession, &count);
                    // Faces and hair styles: as many as the game data offers (one where it offers
                    // none), each its own part; the rest one part.
                    const bool look = type >= 10 && type <= 13;
                    const uint32_t offered =
                        look ? ConstCharGetAppearanceCount(type < 12 ? 0 : 2, race, profession, sex) : 1;
                    ASSERT_EQ(std::max(offered, 1u), count);
                    std::set<uint32_t> geometries;
                    for (uint32_t i = 0; i < count; ++i) {
                        const CompositeEntry* entry = CompositeDataGetEntry(ids[i]);
                        EXPECT_EQ(type, CompositeGetKind(ids[i]));
                        const uint32_t base = sex ? COMPOSITE_FILE_SEX1_BASE : 0;
                        ASSERT_NE(0u, entry->file[base]);
                        EXPECT_NE(nullptr, store.Find(entry->file[base]));
                        EXPECT_TRUE(geometries.insert(entry->file[base]).second) << "choice " << i;
                        if (look) {
                            // A face paints its picture into the skin blit, a hair style into the
                            // armour blit: both at full size and half.
                            const uint32_t slot = base + (type < 12 ? 3 : 1);
                            ASSERT_NE(0u, entry->file[slot]) << "choice " << i;
                            EXPECT_NE(nullptr, store.Find(entry->file[slot]));
                            EXPECT_NE(nullptr, store.Find(entry->file[slot] + 1));
                        } else if (type != 1) {
                            // A piece of the figure in the skin of this profession's man or woman.
                            const std::string* part = store.Find(entry->file[base]);
                            ASSERT_NE(nullptr, part);
                            char16_t skinPath[3];
                            MakeArchiveFilePath(VhServerProfessionSkinId(profession, sex), skinPath);
                            const std::string name(reinterpret_cast<const char*>(skinPath), 4);
                            EXPECT_NE(std::string::npos, part->find(name)) << "names its skin";
                        }
                    }
                }
        for (uint32_t sex = 0; sex < 2; ++sex) {
            const std::string* skin = store.Find(VhServerProfessionSkinId(profession, sex));
            ASSERT_NE(nullptr, skin);
            EXPECT_TRUE(skins.insert(*skin).second)
                << "profession " << profession << " sex " << sex << ": its skin is its own";
        }
        // A woman's figure is not a man's: her own blocks as well as her own skin.
        const std::string* man =
            store.Find(VhServerLooks::BodyPartId(profession, VhServerLooks::BODY_LEGS, 0));
        const std::string* woman =
            store.Find(VhServerLooks::BodyPartId(profession, VhServerLooks::BODY_LEGS, 1));
        ASSERT_TRUE(man && woman);
        EXPECT_NE(man->size(), woman->size()) << "profession " << profession;
        for (uint32_t piece = 0; piece < VhServerModels::ARMOUR_PIECES; ++piece) {
            const uint32_t id = VhServerArmourCompositeId(profession, piece);
            const CompositeEntry* entry = CompositeDataGetEntry(id);
            ASSERT_NE(nullptr, entry) << id;
            EXPECT_EQ(profession, (entry->info >> COMPOSITE_INFO_PROFESSION_SHIFT) & 0xF) << id;
            EXPECT_NE(nullptr, store.Find(entry->file[0])) << id;
        }
        // Team colours and guild capes are painted for the list's first emblem, in every race.
        for (uint32_t race = 0; race < 3; ++race) {
            uint32_t count = 0;
            const uint16_t* ids = CompositeDataGetList(9, race, profession, &count);
            ASSERT_LE(1u, count) << "profession " << profession << " race " << race;
            EXPECT_EQ(9u, CompositeGetKind(ids[0])) << "profession " << profession << " race " << race;
        }
    }
    EXPECT_EQ(VH_SERVER_ARMOUR_COMPOSITE_ID, VhServerArmourCompositeId(1, 0));
    // Character creation dresses its preview in the starter items of the first four types: every
    // one is an item the catalogue holds, with its geometry served.
    uint32_t entries = 0;
    CompositeDataGetEntries(&entries);
    for (uint32_t chapter = 1; chapter <= MISSION_CHAPTER_COUNT; ++chapter)
        for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession)
            for (uint32_t type = 0; type < 4; ++type) {
                SCOPED_TRACE(testing::Message() << "chapter " << chapter << " profession " << profession
                                                << " starter type " << type);
                const uint32_t item = ConstItemGetStarterItems(chapter, profession, type, nullptr);
                ASSERT_TRUE(item && item < entries);
                EXPECT_LE(14u, CompositeGetKind(item)) << "an item";
                EXPECT_NE(nullptr, store.Find(CompositeDataGetEntry(item)->file[0]));
            }
    CompositeDataFree();
    // Every profession's skin and its companion decode, in DXT1, at the served sizes: the skin
    // painted (a figure's hair, face and clothes), its companion a plain colour.
    for (uint32_t profession = ConstPlaceholders::FIRST_SERVED_PROFESSION; profession < CHAR_PROFESSIONS;
         ++profession)
        for (uint32_t companion = 0; companion < 4; ++companion) {
            SCOPED_TRACE(testing::Message() << "profession " << profession << " companion " << companion);
            const std::string* dds =
                store.Find(VhServerProfessionSkinId(profession, companion / 2) + companion % 2);
            ASSERT_NE(nullptr, dds);
            uint8_t** bits = nullptr;
            uint32_t format = 0, levels = 0;
            Coord2u dims{0, 0};
            ASSERT_TRUE(
                GrImageLoad(uint32_t(dds->size()), dds->data(), &bits, nullptr, &format, &dims, &levels));
            MemFree(bits);
            EXPECT_EQ(GR_FORMAT_DXT1, format);
            const uint32_t side = companion % 2 ? ConstPlaceholders::SERVED_SKIN_COMPANION_SIDE
                                                : ConstPlaceholders::SERVED_SKIN_SIDE;
            EXPECT_EQ(side, dims.x);
            EXPECT_EQ(side, dims.y);
        }
}

// Decoded sizes of the served textures a catalogue entry names, keyed by file id.
Coord2u ServedTextureDims(const Testing::FilePeerStore& store, uint32_t fileId) {
    Coord2u dims{0, 0};
    const std::string* dds = store.Find(fileId);
    if (!dds)
        return dims;
    uint8_t** bits = nullptr;
    uint32_t format = 0, levels = 0;
    if (GrImageLoad(uint32_t(dds->size()), dds->data(), &bits, nullptr, &format, &dims, &levels))
        MemFree(bits);
    return dims;
}

// Every part of every profession and sex that the served catalogue lists paints its textures into
// the game data's layout of that profession, sex and component, the full-size file at resolution 0
// and its half-size companion at resolution 1: every rectangle starts inside the texture it is
// blitted from, measured from its component's corner, so no part of a character is left out.
// The creation's sex cards look level at the skeleton's body point (0x8EBF) from 67.07 units in
// front, through a lens of half-width tan(0.1563035) per unit of depth and twice that high: a
// window 21 units wide and 42 high about the point. On the served man and woman that window holds
// the head whole and the chest below it. The portraits and the face pickers aim at the head's point
// (0x9A20), which lies inside the head, and the last chapter's scene stands a model there.
TEST(VhServerDataTest, TheSexCardsWindowHoldsTheServedFiguresHeadAndChest) {
    float body = 0, head = 0;
    for (const Testing::PackedLinkPoint& point : VhServerModels::PlayerLinkPoints()) {
        if (point.key == 0x8EBF)
            body = -point.z;  // up is -z
        if (point.key == 0x9A20)
            head = -point.z;
    }
    ASSERT_GT(body, 0.0f) << "the skeleton has its body point";
    ASSERT_GT(head, 0.0f) << "the skeleton has its head point";
    const float halfHeight = 67.06707f * std::tan(0.1563035f) * 2, centre = body - 0.700701f;
    for (const bool woman : {false, true}) {
        SCOPED_TRACE(woman ? "the woman" : "the man");
        const std::vector<VhServerModels::Block> blocks =
            woman ? VhServerModels::WomanBlocks() : VhServerModels::PersonBlocks();
        // The head: the block with the highest bottom that is as wide as it is deep (the hair hangs
        // in thin slabs); the body: the highest of the blocks wider than the head.
        const VhServerModels::Block* top = nullptr;
        const VhServerModels::Block* chest = nullptr;
        for (const VhServerModels::Block& b : blocks)
            if (b.x1 - b.x0 == b.y1 - b.y0 && (!top || b.bottom > top->bottom))
                top = &b;
        ASSERT_TRUE(top);
        for (const VhServerModels::Block& b : blocks)
            if (b.x1 - b.x0 > top->x1 - top->x0 && (!chest || b.top > chest->top))
                chest = &b;
        ASSERT_TRUE(top && chest);
        EXPECT_LT(top->top, centre + halfHeight) << "the crown shows";
        EXPECT_GT(top->bottom, centre - halfHeight) << "the chin shows";
        EXPECT_GT(std::min(chest->top, centre + halfHeight) - std::max(chest->bottom, centre - halfHeight),
                  10.0f)
            << "the chest shows below the head";
        EXPECT_GT(head, top->bottom) << "the head's point is inside the head";
        EXPECT_LT(head, top->top) << "the head's point is inside the head";
        // The fourth chapter's scene stands its mark at the head's point: it floats over the crown.
        EXPECT_GT(head + PregameScene::CHARACTER_MARK_ABOVE, top->top) << "the mark leaves the face bare";
    }
}

TEST(VhServerDataTest, TheLayoutFitsEveryServedPartOfEveryProfessionAndSex) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    const std::string* catalogue = store.Find(VH_SERVER_COMPOSITE_FILE_ID);
    ASSERT_NE(nullptr, catalogue);
    ASSERT_TRUE(
        CompositeDataParse(reinterpret_cast<const uint8_t*>(catalogue->data()), uint32_t(catalogue->size())));
    uint32_t entries = 0;
    CompositeDataGetEntries(&entries);
    std::set<std::pair<uint32_t, uint32_t>> painted;  // profession, sex
    uint32_t rectangles = 0;
    for (uint32_t id = 1; id < entries; ++id) {
        const CompositeEntry* entry = CompositeDataGetEntry(id);
        const uint32_t profession = (entry->info >> COMPOSITE_INFO_PROFESSION_SHIFT) & 0xF;
        const uint32_t component = ConstCompositeGetComponent(CompositeGetKind(id));
        if (component >= COMPOSITE_COMPONENTS)
            continue;
        for (uint32_t sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex) {
            const uint32_t base = sex ? COMPOSITE_FILE_SEX1_BASE : 0;
            // File slot base + 1 is blitted into the armour blit (1), base + 3 into the skin (0).
            for (const auto& [slot, blitId] : {std::pair{1u, 1u}, std::pair{3u, 0u}}) {
                const uint32_t fileId = entry->file[base + slot];
                if (!fileId)
                    continue;
                painted.insert({profession, sex});
                uint32_t count = 0;
                const ConstCompositeRect* rects =
                    ConstCompositeGetTexture(profession, sex, blitId, component, &count);
                rectangles += count;
                for (uint32_t resolution = 0; resolution < 2; ++resolution) {
                    SCOPED_TRACE(testing::Message() << "entry " << id << " profession " << profession
                                                    << " sex " << sex << " blit " << blitId << " component "
                                                    << component << " resolution " << resolution);
                    const Coord2u dims = ServedTextureDims(store, fileId + resolution);
                    ASSERT_NE(0u, dims.x);
                    const uint32_t s = resolution + 1;
                    uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX;
                    for (uint32_t i = 0; i < count; ++i) {
                        x0 = std::min(x0, rects[i].x0 / s);
                        y0 = std::min(y0, rects[i].y0 / s);
                    }
                    for (uint32_t i = 0; i < count; ++i) {
                        EXPECT_LT(rects[i].x0 / s - x0, dims.x) << "rectangle " << i;
                        EXPECT_LT(rects[i].y0 / s - y0, dims.y) << "rectangle " << i;
                    }
                }
            }
        }
    }
    CompositeDataFree();
    EXPECT_LT(0u, rectangles);
    for (uint32_t profession = ConstPlaceholders::FIRST_SERVED_PROFESSION; profession < CHAR_PROFESSIONS;
         ++profession)
        for (uint32_t sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex)
            EXPECT_EQ(1u, painted.count({profession, sex})) << "profession " << profession << " sex " << sex;
}

}  // namespace

namespace {

// The ground's art comes with the manifest's first file and decodes to what the world view draws:
// a print in every footprint cell with clear ground round it, the lit atlas's texels unit normals
// (straight up on flat ground, leaning inside the hollow), and a blob bright in the middle and
// clear at its rim.
TEST(VhServerDataTest, TheFootprintsAndTheBlobShadowComeWithTheFirstManifestFile) {
    static_assert(VH_SERVER_SHADOW_BLOB_FILE_ID == AV_SHADOW_BLOB_FILE);
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    uint32_t count = 0;
    const uint32_t* manifest = ConstManifestGet(0, &count);
    ASSERT_LT(0u, count);
    const Testing::FilePeerFile* first = store.FindFile(manifest[0]);
    ASSERT_NE(nullptr, first);
    const auto texels = [&](uint32_t id, Coord2u* dims) {
        std::vector<uint32_t> out;
        const std::string* file = store.Find(id);
        EXPECT_NE(nullptr, file) << id;
        EXPECT_NE(first->dependencies.end(),
                  std::find(first->dependencies.begin(), first->dependencies.end(), id))
            << id;
        if (!file)
            return out;
        uint8_t** bits = nullptr;
        uint32_t format = 0, levels = 0;
        EXPECT_TRUE(
            GrImageLoad(uint32_t(file->size()), file->data(), &bits, nullptr, &format, dims, &levels));
        EXPECT_EQ(GR_FORMAT_ARGB_8888, format) << id;
        if (!bits)
            return out;
        out.resize(size_t(dims->x) * dims->y);
        std::memcpy(out.data(), bits[0], out.size() * 4);
        MemFree(bits);
        return out;
    };
    constexpr uint32_t kCell = UiArt::FOOTPRINT_CELL;
    for (const uint32_t id : {VH_SERVER_FOOTPRINT_FILE_ID, VH_SERVER_LIT_FOOTPRINT_FILE_ID}) {
        SCOPED_TRACE(id);
        Coord2u dims{0, 0};
        const std::vector<uint32_t> atlas = texels(id, &dims);
        ASSERT_EQ(4 * kCell, dims.x);
        ASSERT_EQ(2 * kCell, dims.y);
        const auto at = [&](uint32_t x, uint32_t y) { return atlas[size_t(y) * dims.x + x]; };
        uint32_t centreAlpha[2] = {0, 0};
        for (uint32_t cell = 0; cell < 8; ++cell) {
            SCOPED_TRACE(cell);
            const uint32_t x0 = cell % 4 * kCell, y0 = cell / 4 * kCell;
            // The sole's middle is inked, the cell's rim is clear ground.
            const uint32_t sole = at(x0 + kCell * 44 / 100, y0 + kCell / 3);
            EXPECT_LT(100u, sole >> 24);
            centreAlpha[cell / 4] = sole >> 24;
            for (uint32_t i = 0; i < kCell; ++i)
                for (const uint32_t texel :
                     {at(x0 + i, y0), at(x0 + i, y0 + kCell - 1), at(x0, y0 + i), at(x0 + kCell - 1, y0 + i)})
                    EXPECT_EQ(0u, texel >> 24);
        }
        if (id == VH_SERVER_FOOTPRINT_FILE_ID) {
            EXPECT_GT(centreAlpha[0], centreAlpha[1]);  // the soft grounds' row prints deeper
            continue;
        }
        // Every texel is a unit normal pointing out of the ground; the clear corners point straight up.
        const auto component = [](uint32_t texel, uint32_t shift) {
            return float(texel >> shift & 0xFF) / 255.0f * 2.0f - 1.0f;
        };
        uint32_t leaning = 0;
        for (const uint32_t texel : atlas) {
            const float n[3] = {component(texel, 16), component(texel, 8), component(texel, 0)};
            EXPECT_NEAR(1.0f, std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 0.02f);
            EXPECT_LT(0.5f, n[2]);
            if (texel >> 24 && n[2] < 0.95f)
                ++leaning;
        }
        for (uint32_t cell = 0; cell < 8; ++cell)
            EXPECT_EQ(0x8080FFu, at(cell % 4 * kCell, cell / 4 * kCell)) << cell;
        EXPECT_LT(100u, leaning);
    }
    Coord2u dims{0, 0};
    const std::vector<uint32_t> blob = texels(VH_SERVER_SHADOW_BLOB_FILE_ID, &dims);
    ASSERT_EQ(64u, dims.x);
    ASSERT_EQ(64u, dims.y);
    EXPECT_EQ(0xFFu, blob[32 * 64 + 32] >> 24);
    EXPECT_LT(0xF0u, blob[32 * 64 + 32] & 0xFF);
    for (uint32_t i = 0; i < 64; ++i)
        for (const uint32_t texel : {blob[i], blob[63 * 64 + i], blob[i * 64], blob[i * 64 + 63]})
            EXPECT_EQ(0u, texel);
    // It fades: half way out it is neither full nor clear.
    const uint32_t half = blob[32 * 64 + 32 + 15] >> 24;
    EXPECT_LT(0x20u, half);
    EXPECT_GT(0xE0u, half);
}

// The interface controls' art comes with the manifest's first file, each file as its generator
// writes it, unless the manifest itself serves that id.
TEST(VhServerDataTest, TheControlsArtIsServedAsDependenciesOfTheFirstManifestFile) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    uint32_t count = 0;
    const uint32_t* manifest = ConstManifestGet(0, &count);
    uint32_t served = 0;
    std::set<uint32_t> models;
    for (const auto& file : VhServerPeopleFiles())
        models.insert(file.first);
    for (const auto& file : VhServerThingFiles())
        models.insert(file.first);
    for (const UiArt::Spec& spec : UiArt::Specs()) {
        // The manifest's files and the placeholder models keep their ids.
        if (std::find(manifest, manifest + count, spec.fileId) != manifest + count ||
            models.count(spec.fileId))
            continue;
        const std::string* file = store.Find(spec.fileId);
        ASSERT_NE(nullptr, file) << spec.fileId;
        EXPECT_EQ(UiArt::File(spec), *file) << spec.fileId;
        ++served;
    }
    EXPECT_GT(served, UiArt::Specs().size() / 2);
    // One picture per id: a second row would be served in the first one's place.
    std::set<uint32_t> ids;
    for (const UiArt::Spec& spec : UiArt::Specs())
        EXPECT_TRUE(ids.insert(spec.fileId).second) << "art " << spec.fileId << " is listed twice";
}

// The play-style page's two cards wear pictures of their own: without their files served the
// carousel made the cards without faces, and only their labels and the chosen card's frame showed.
TEST(VhServerDataTest, ThePlayStyleCardsPicturesAreServed) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    for (const uint32_t art : {UI_PLAY_STYLE_ART_ROLEPLAY, UI_PLAY_STYLE_ART_PVP}) {
        const std::string* file = store.Find(art);
        ASSERT_NE(nullptr, file) << art;
        uint8_t** bits = nullptr;
        uint32_t format = 0, levels = 0;
        Coord2u dims{0, 0};
        EXPECT_TRUE(
            GrImageLoad(uint32_t(file->size()), file->data(), &bits, nullptr, &format, &dims, &levels))
            << art;
        GrImageFree(bits);
    }
}

// The texture loader refuses a side that is not a power of two, so every art file has such
// sides; an art cut at another width is squeezed into its file, cell by cell in order.
TEST(VhServerDataTest, EveryControlsArtFileHasPowerOfTwoSides) {
    for (const UiArt::Spec& spec : UiArt::Specs()) {
        const std::string file = UiArt::File(spec);
        uint8_t** bits = nullptr;
        uint32_t format = 0, levels = 0;
        Coord2u dims{0, 0};
        ASSERT_TRUE(GrImageLoad(uint32_t(file.size()), file.data(), &bits, nullptr, &format, &dims, &levels))
            << spec.fileId;
        EXPECT_TRUE(std::has_single_bit(dims.x) && std::has_single_bit(dims.y))
            << "art " << spec.fileId << " is " << dims.x << " x " << dims.y;
        EXPECT_EQ(spec.height, dims.y) << spec.fileId;
        if (spec.fileId == 157728) {
            EXPECT_EQ(256u, dims.x);
            EXPECT_EQ(uint32_t(GR_FORMAT_ARGB_8888), format);
            // The first row's five cells, sampled at each cell's middle in the squeezed file.
            for (uint32_t cell = 0; cell < 5; ++cell) {
                const uint32_t x = (cell * 52 + 26) * 256 / 260;
                uint32_t argb;
                std::memcpy(&argb, bits[0] + size_t(x) * 4, 4);
                EXPECT_EQ(UiArt::CellColor(157728, cell), argb) << cell;
            }
        }
        GrImageFree(bits);
    }
}

// The session's bar skills show real icons: every icon file their rows name is served, each a
// picture of its own (a row without an icon shows the empty-skill icon).
TEST(VhServerDataTest, TheBarSkillsIconsAreServed) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    std::set<std::string> pictures;
    std::set<uint32_t> ids;
    for (uint32_t skillId = 1; skillId <= 8; ++skillId) {
        const ConstSkill* skill = ConstSkillGet(skillId);
        for (const uint32_t id : {skill->fileId, skill->images[0], skill->images[1]}) {
            if (!id)
                continue;
            const std::string* file = store.Find(id);
            ASSERT_NE(nullptr, file) << skillId << " " << id;
            uint8_t** bits = nullptr;
            uint32_t format = 0;
            Coord2u dims{0, 0};
            uint32_t levels = 0;
            ASSERT_TRUE(
                GrImageLoad(uint32_t(file->size()), file->data(), &bits, nullptr, &format, &dims, &levels))
                << id;
            EXPECT_EQ(dims.x, 64u);
            EXPECT_EQ(dims.y, 64u);
            GrImageFree(bits);
            pictures.insert(*file);
            ids.insert(id);
        }
    }
    EXPECT_GE(ids.size(), 4u);
    EXPECT_EQ(pictures.size(), ids.size());
}

// Every guild emblem the cape designer and the map's holders show is served on request: a 64 x 64
// picture in the emblem texture's format (DXT5), white where the emblem is (the guild's colour tints
// it) and clear around it, no two the same; each comes with the start-up files, from which the cape
// designer's picker loads them as it opens.
TEST(VhServerDataTest, TheGuildEmblemsAreServedAsPicturesOfTheirOwn) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    uint32_t count = 0;
    const uint32_t* manifest = ConstManifestGet(0, &count);
    const Testing::FilePeerFile* first = count ? store.FindFile(manifest[0]) : nullptr;
    ASSERT_TRUE(first);
    std::set<std::string> pictures;
    for (uint32_t emblem = 0; emblem < GUILD_EMBLEM_IMAGES; ++emblem) {
        const uint32_t id = *ConstGuildGetEmblemFileId(emblem);
        const std::string* file = store.Find(id);
        ASSERT_NE(nullptr, file) << emblem;
        uint8_t** bits = nullptr;
        uint32_t format = 0, levels = 0;
        Coord2u dims{0, 0};
        ASSERT_TRUE(
            GrImageLoad(uint32_t(file->size()), file->data(), &bits, nullptr, &format, &dims, &levels))
            << emblem;
        ASSERT_EQ(64u, dims.x);
        ASSERT_EQ(64u, dims.y);
        EXPECT_EQ(uint32_t(GR_FORMAT_DXT5), format);
        uint8_t** pixels = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
        GrImageBlt(pixels, nullptr, GR_FORMAT_ARGB_8888, bits, nullptr, format, dims, 1, 0);
        uint32_t corner = 0, white = 0;
        std::memcpy(&corner, pixels[0], 4);
        for (uint32_t i = 0; i < 64 * 64; ++i) {
            uint32_t argb;
            std::memcpy(&argb, pixels[0] + size_t(i) * 4, 4);
            white += argb == 0xFFFFFFFFu;
        }
        EXPECT_EQ(0u, corner >> 24) << emblem << ": the corner is clear";
        EXPECT_GT(white, 64u * 64u / 8) << emblem;
        GrImageFree(pixels);
        GrImageFree(bits);
        pictures.insert(*file);
        EXPECT_NE(first->dependencies.end(),
                  std::find(first->dependencies.begin(), first->dependencies.end(), id))
            << emblem;
    }
    EXPECT_EQ(size_t(GUILD_EMBLEM_IMAGES), pictures.size());
}

// Every picture the loading screen may show comes with the first manifest file (the screen reads it
// from the archive): a landscape of its own, whole and opaque, its sky's colour along the top and its
// land's along the bottom, several colours down its middle.
TEST(VhServerDataTest, TheLoadingScreensPicturesAreLandscapesThatComeWithTheFirstManifestFile) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    uint32_t count = 0;
    const uint32_t* manifest = ConstManifestGet(0, &count);
    const Testing::FilePeerFile* first = count ? store.FindFile(manifest[0]) : nullptr;
    ASSERT_TRUE(first);
    std::set<std::string> pictures;
    for (uint32_t kind = 0; kind < LD_FRAME_PICTURE_KINDS; ++kind) {
        SCOPED_TRACE(kind);
        const uint32_t id = LdFrameGetPictureFile(kind);
        EXPECT_NE(first->dependencies.end(),
                  std::find(first->dependencies.begin(), first->dependencies.end(), id));
        const std::string* file = store.Find(id);
        ASSERT_NE(nullptr, file);
        uint8_t** bits = nullptr;
        uint32_t format = 0, levels = 0;
        Coord2u dims{0, 0};
        ASSERT_TRUE(
            GrImageLoad(uint32_t(file->size()), file->data(), &bits, nullptr, &format, &dims, &levels));
        EXPECT_EQ(UiArt::LOADING_PICTURE_WIDTH, dims.x);
        EXPECT_EQ(UiArt::LOADING_PICTURE_HEIGHT, dims.y);
        uint8_t** pixels = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
        GrImageBlt(pixels, nullptr, GR_FORMAT_ARGB_8888, bits, nullptr, format, dims, 1, 0);
        const auto at = [&](uint32_t x, uint32_t y) {
            uint32_t argb;
            std::memcpy(&argb, pixels[0] + (size_t(y) * dims.x + x) * 4, 4);
            return argb;
        };
        std::set<uint32_t> down;
        for (uint32_t y = 0; y < dims.y; ++y) {
            EXPECT_EQ(0xFFu, at(dims.x / 2, y) >> 24) << "opaque at row " << y;
            down.insert(at(dims.x / 2, y));
        }
        EXPECT_LE(4u, down.size()) << "sky, mountains, hills";
        const auto art = [&](uint32_t x, uint32_t y) {
            return UiArt::LoadingPictureColor(kind, (float(x) + 0.5f) / float(dims.x),
                                              (float(y) + 0.5f) / float(dims.y));
        };
        const uint32_t sky = art(5, 1), land = art(dims.x / 2, dims.y - 2);
        EXPECT_NE(sky, land);
        // Rows run from the top in the art and in the file alike, whichever way the file stores them.
        const uint32_t top = at(5, 1), bottom = at(dims.x / 2, dims.y - 2);
        EXPECT_EQ(sky, top) << std::hex << top;
        EXPECT_EQ(land, bottom) << std::hex << bottom;
        GrImageFree(pixels);
        GrImageFree(bits);
        pictures.insert(*file);
    }
    EXPECT_EQ(size_t(LD_FRAME_PICTURE_KINDS), pictures.size());
}

// Every map of the outpost's world has its picture served, made when first asked for (the travel
// panel of the world map shows it where the map's picture goes): a square landscape, whole and
// opaque, with several colours down its middle, each map's its own.
TEST(VhServerDataTest, TheMapsOfTheOutpostsWorldHaveTheirPictures) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    const uint32_t world = ConstMissionGetClientData(VhServerOutpostMap())->group;
    std::set<std::string> pictures;
    uint32_t maps = 0;
    for (uint32_t map = 1; map < MISSIONS; ++map) {
        const ConstMission* row = ConstMissionGetClientData(map);
        if (row->group != world || !row->imageFileId)
            continue;
        SCOPED_TRACE(map);
        ++maps;
        ASSERT_TRUE(store.Holds(row->imageFileId));
        EXPECT_TRUE(store.IsMadeOnRequest(row->imageFileId));
        const std::string* file = store.Find(row->imageFileId);
        ASSERT_NE(nullptr, file);
        uint8_t** bits = nullptr;
        uint32_t format = 0, levels = 0;
        Coord2u dims{0, 0};
        ASSERT_TRUE(
            GrImageLoad(uint32_t(file->size()), file->data(), &bits, nullptr, &format, &dims, &levels));
        EXPECT_EQ(UiArt::MAP_PICTURE_SIDE, dims.x);
        EXPECT_EQ(UiArt::MAP_PICTURE_SIDE, dims.y);
        uint8_t** pixels = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
        GrImageBlt(pixels, nullptr, GR_FORMAT_ARGB_8888, bits, nullptr, format, dims, 1, 0);
        std::set<uint32_t> down;
        for (uint32_t y = 0; y < dims.y; ++y) {
            uint32_t argb;
            std::memcpy(&argb, pixels[0] + (size_t(y) * dims.x + dims.x / 2) * 4, 4);
            EXPECT_EQ(0xFFu, argb >> 24) << "opaque at row " << y;
            down.insert(argb);
        }
        EXPECT_LE(4u, down.size()) << "sky, mountains, hills";
        GrImageFree(pixels);
        GrImageFree(bits);
        pictures.insert(*file);
    }
    EXPECT_GE(maps, 3u) << "the outpost's world holds its places";
    EXPECT_EQ(size_t(maps), pictures.size()) << "each map's picture its own";
}

// The places a person travels to from the outposts (the outposts, the mission, the explorable
// area) each have a picture of their own for the travel panel, served as the other maps' are; a
// picture no file stands behind would show the one-colour square of a map without one.
TEST(VhServerDataTest, EveryPlaceOfTheTourHasAPictureForItsTravelPanel) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    std::set<uint32_t> ids;
    for (const ConstPlaceholders::PinnedMap& pin : ConstPlaceholders::PINNED_MAPS) {
        SCOPED_TRACE(pin.map);
        const uint32_t id = ConstMissionGetClientData(pin.map)->imageFileId;
        ASSERT_NE(0u, id);
        EXPECT_TRUE(store.Holds(id));
        EXPECT_TRUE(store.IsMadeOnRequest(id));
        ids.insert(id);
    }
    EXPECT_EQ(std::size(ConstPlaceholders::PINNED_MAPS), ids.size()) << "each place's picture its own";
}

// The world map marks each place of the tour by the marker rules, in either party mode and under the
// mouse or not: a place whose kind has no rule would stand there as a plain block of colour.
TEST(VhServerDataTest, EveryPlaceOfTheTourHasAMarkerOfItsKindOnTheWorldMap) {
    for (const ConstPlaceholders::PinnedMap& pin : ConstPlaceholders::PINNED_MAPS)
        for (const bool mode : {false, true})
            for (const bool hover : {false, true}) {
                SCOPED_TRACE(testing::Message() << "map " << pin.map << (mode ? ", in a party" : "")
                                                << (hover ? ", under the mouse" : ""));
                const ConstMission* row = ConstMissionGetClientData(pin.map);
                GmMapTagFacts facts = {};
                facts.mapId = pin.map;
                facts.world = row->group;
                facts.kind = row->type;
                facts.rowFlags = row->flags;
                facts.mode = mode;
                facts.hover = hover;
                facts.allegiance = 4;
                TArray<GmMapImageToken> tokens;
                GmMapTagBuildTokens(facts, &tokens);
                for (const GmMapImageToken& token : tokens)
                    EXPECT_NE(uint32_t(GM_MAP_IMAGE_TOKEN_COLOR), token.type);
            }
}

// Every cape shape's cloth and trim and every pattern come with the first manifest file, in the
// emblem texture's format and size with a whole mip chain, each of its own: the cloth opaque, the
// trim opaque along the sides and hem and clear in the middle, a pattern opaque over part of it.
TEST(VhServerDataTest, TheCapeFilesAreServedInTheEmblemTexturesFormat) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    uint32_t count = 0;
    const uint32_t* manifest = ConstManifestGet(0, &count);
    const Testing::FilePeerFile* first = count ? store.FindFile(manifest[0]) : nullptr;
    ASSERT_TRUE(first);
    const Coord2u dims = *ConstCompositeGetBlitDims(2);
    enum Kind { CLOTH, TRIM, PATTERN };
    std::vector<std::pair<uint32_t, Kind>> files;
    for (uint32_t shape = 0; shape < ConstGuildGetShapeCount(); ++shape) {
        files.push_back({ConstGuildGetShapeFiles(shape)[0], CLOTH});
        files.push_back({ConstGuildGetShapeFiles(shape)[1], TRIM});
    }
    for (uint32_t pattern = 0; pattern < ConstGuildGetPatternCount(); ++pattern)
        files.push_back({*ConstGuildGetPatternFileId(pattern), PATTERN});
    std::set<std::string> distinct;
    for (const auto& [id, kind] : files) {
        SCOPED_TRACE(testing::Message() << "file " << id << " kind " << kind);
        const std::string* file = store.Find(id);
        ASSERT_NE(nullptr, file);
        distinct.insert(*file);
        EXPECT_NE(first->dependencies.end(),
                  std::find(first->dependencies.begin(), first->dependencies.end(), id));
        uint8_t** bits = nullptr;
        uint32_t format = 0, levels = 0;
        Coord2u size{0, 0};
        ASSERT_TRUE(
            GrImageLoad(uint32_t(file->size()), file->data(), &bits, nullptr, &format, &size, &levels));
        EXPECT_EQ(uint32_t(GR_FORMAT_DXT5), format);
        EXPECT_EQ(dims.x, size.x);
        EXPECT_EQ(dims.y, size.y);
        EXPECT_EQ(GrImageCalcLevels(dims), levels);
        uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, size, 1, nullptr);
        GrImageBlt(argb, nullptr, GR_FORMAT_ARGB_8888, bits, nullptr, format, size, 1, 0);
        const auto alpha = [&](uint32_t x, uint32_t y) { return argb[0][(size_t(y) * size.x + x) * 4 + 3]; };
        uint32_t opaque = 0;
        for (uint32_t y = 0; y < size.y; ++y)
            for (uint32_t x = 0; x < size.x; ++x)
                opaque += alpha(x, y) == 255;
        const uint32_t all = size.x * size.y;
        if (kind == CLOTH) {
            EXPECT_EQ(all, opaque);
        } else if (kind == TRIM) {
            EXPECT_EQ(255, alpha(0, size.y / 2));
            EXPECT_EQ(255, alpha(size.x / 2, size.y - 1));
            EXPECT_EQ(0, alpha(size.x / 2, size.y / 2));
        } else {
            EXPECT_GT(opaque, all / 4);
            EXPECT_LT(opaque, all * 3 / 4);
        }
        GrImageFree(argb);
        GrImageFree(bits);
    }
    EXPECT_EQ(files.size(), distinct.size());
}

}  // namespace

// The interface's tuning profile comes with the start-up download and reads as a profile.
TEST(VhServerDataTest, TuningProfileIsServedWithTheFirstManifestFile) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    const std::string* served = store.Find(VH_SERVER_TUNING_FILE_ID);
    ASSERT_NE(nullptr, served);
    ASSERT_EQ(0u, served->size() % 2);
    HProfile profile = ProfileCreate();
    ProfileAddText(profile, reinterpret_cast<const char16_t*>(served->data()), uint32_t(served->size() / 2));
    EXPECT_EQ(40u, ProfileGetUnsigned(profile, u"", u"GamepadCursorDiameter", 0, 0));
    EXPECT_EQ(5u, ProfileGetValueCount(profile, u"", u"GameViewSwipeZoneUnitConfig"));
    ProfileClose(profile);
}

// The English string files are there for the texts the interface decodes first.
TEST(VhServerDataTest, EnglishStringFilesAreServed) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    const auto files = VhServerStringFiles(0);
    EXPECT_EQ(size_t(CONST_STRING_FILES), files.size());
    for (const auto& [id, bytes] : files)
        EXPECT_NE(nullptr, store.Find(id)) << id;
}

// Every text language's string files are served, made when first asked for, with the English
// words: the options name each language in its own and fill their lists only once every name is
// known, so a language the server lacked left both lists empty for good.
TEST(VhServerDataTest, EveryTextLanguagesStringFilesAreServedWhenAskedFor) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    const auto english = VhServerStringFiles(TEXT_LANGUAGE_ENGLISH);
    ASSERT_EQ(size_t(CONST_STRING_FILES), english.size());
    for (uint32_t language = TEXT_LANGUAGE_KOREAN; language <= TEXT_LANGUAGE_RUSSIAN; ++language) {
        const ConstFileName* names = ConstTextGetFileId(language);
        for (uint32_t f = 0; f < CONST_STRING_FILES; ++f) {
            const uint32_t id = ExtractArchiveFileId(names[f]);
            ASSERT_NE(0u, id) << language << " " << f;
            ASSERT_TRUE(store.Holds(id)) << language << " " << f;
            EXPECT_TRUE(store.IsMadeOnRequest(id)) << language << " " << f;
        }
        const uint32_t last = ExtractArchiveFileId(names[CONST_STRING_FILES - 1]);
        EXPECT_FALSE(store.WasMade(last)) << "nothing is made before it is asked for";
        const std::string* bytes = store.Find(last);
        ASSERT_NE(nullptr, bytes);
        EXPECT_EQ(english.back().second, *bytes) << language;
    }
}

// What the interface reads as it starts comes with the manifest's first file: the form file, and
// for every font row glyph files that index their whole character range, as the font loader reads
// them, for every range the served face draws (Latin, Greek and Cyrillic, punctuation and symbols).
TEST(VhServerDataTest, FormFileAndTheFontRowsGlyphFilesComeWithTheFirstManifestFile) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    uint32_t count = 0;
    const uint32_t* manifest = ConstManifestGet(0, &count);
    const Testing::FilePeerFile* first = store.FindFile(manifest[0]);
    ASSERT_NE(nullptr, first);
    const auto depends = [&](uint32_t id) {
        return std::find(first->dependencies.begin(), first->dependencies.end(), id) !=
               first->dependencies.end();
    };
    // The depend table names each file once: a font file the manifest names too is no extra one.
    const std::set<uint32_t> distinct(first->dependencies.begin(), first->dependencies.end());
    EXPECT_EQ(distinct.size(), first->dependencies.size());
    ASSERT_NE(nullptr, store.Find(UiStartFiles::FORM_FILE_ID));
    EXPECT_EQ(UiStartFiles::FormFile(), *store.Find(UiStartFiles::FORM_FILE_ID));
    EXPECT_TRUE(depends(UiStartFiles::FORM_FILE_ID));

    const ConstCharRange* ranges = ConstFontGetCharRanges();
    uint32_t checked = 0;
    for (uint32_t row = 0; row < CONST_FONTS; ++row) {
        for (uint32_t r = 0; r < 5; ++r) {
            const ConstFont* font = ConstFontGet(row);
            if (!font->files[r])
                continue;
            const uint32_t id = ExtractArchiveFileId(font->files[r]);
            SCOPED_TRACE(testing::Message() << "row " << row << " range " << r << " file " << id);
            const std::string* file = store.Find(id);
            ASSERT_NE(nullptr, file);
            EXPECT_TRUE(depends(id) || std::find(manifest, manifest + count, id) != manifest + count);
            FntHash glyphs;
            uint32_t next = 0;
            ASSERT_TRUE(FntIndexRange(reinterpret_cast<const uint8_t*>(file->data()), uint32_t(file->size()),
                                      ranges[r].first, ranges[r].end, r, &glyphs, &next));
            for (uint32_t code : {ranges[r].first, ranges[r].end - 1})
                EXPECT_NE(nullptr, glyphs.Find(uint16_t(code))) << code;
            ++checked;
        }
    }
    EXPECT_GT(checked, 2 * CONST_FONTS);
}

// The PvP tables' words are ones the item creation window reads: for every profession, every tab
// lists items of its types, and every upgrade slot that an item type of a tab has (its list shows a
// title) lists upgrades that fit it, with the account's whole content.
TEST(VhServerDataTest, ThePvpTablesFillEveryTabsItemListAndEveryUpgradeSlotItsTypesHave) {
    constexpr uint32_t UPGRADE_SLOTS[] = {0x10000, 0x100000, 0x4000000};
    constexpr uint32_t NO_TITLE = 100298;
    uint32_t upgradeLists = 0;
    for (uint32_t profession = 1; profession <= 10; ++profession) {
        for (uint32_t tab = 0; tab < PVP_ITEM_TABS; ++tab) {
            const uint32_t slot = PvpItemTabSlot(tab);
            SCOPED_TRACE(testing::Message() << "profession " << profession << " tab " << tab);
            const PvpItemListFilter items = {0, 0xFFFFFFFF, profession, slot, tab, 46, ~0u, false};
            EXPECT_GT(PvpItemListRows(items, nullptr, 0), 0u);
            for (uint32_t type = 0; type < 46; ++type) {
                if (!PvpItemTypeInTab(tab, type))
                    continue;
                for (const uint32_t mask : UPGRADE_SLOTS) {
                    if (GmItemGetUpgradeSlotTextId(type, mask) == NO_TITLE)
                        continue;
                    const PvpItemListFilter upgrades = {1, mask, profession, slot, tab, type, ~0u, false};
                    EXPECT_GT(PvpItemListRows(upgrades, nullptr, 0), 0u)
                        << "type " << type << " slot " << mask;
                    ++upgradeLists;
                }
            }
        }
    }
    EXPECT_GT(upgradeLists, 300u);
}

// The pre-game scene's served models bloat as the download leaves them, and the placement model
// The East Asian rows of the range table (kana, bopomofo, Hangul, the ideographs, the full-width
// forms) are drawn from the CJK face only when a file is asked for, so that the server starts
// without drawing them; the rows the interface starts with come with the start-up download when
// asked to. A file asked for indexes its whole range and inks the characters of each script.
TEST(VhServerDataTest, EastAsianGlyphFilesAreDrawnWhenFirstAskedForAndInkTheirScripts) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    VhServerAddEastAsianGlyphs(&store, true);
    uint32_t count = 0;
    const uint32_t* manifest = ConstManifestGet(0, &count);
    ASSERT_GT(count, 0u);
    const ConstCharRange* ranges = ConstFontGetCharRanges();
    // Every row's East Asian file is served, none is drawn yet, and those of language 0 at size
    // level 0 are start-up dependencies.
    struct Served {
        uint32_t row;
        uint32_t range;
        uint32_t id;
    };
    std::vector<Served> served;
    std::set<uint32_t> atStart;
    for (uint32_t row = 0; row < CONST_FONTS; ++row) {
        const ConstFont* font = ConstFontGet(row);
        for (uint32_t r = VH_SERVER_EAST_ASIAN_FIRST_RANGE; r < CONST_FONT_RANGES; ++r) {
            const uint32_t id = font->files[r] ? ExtractArchiveFileId(font->files[r]) : 0;
            if (!id || !store.IsMadeOnRequest(id))
                continue;
            EXPECT_FALSE(store.WasMade(id)) << id;
            served.push_back({row, r, id});
            if (font->selector[0] == 0 && font->selector[1] == 0)
                atStart.insert(id);
        }
    }
    EXPECT_GT(served.size(), 500u);
    ASSERT_FALSE(atStart.empty());
    // Every row names a file for every East Asian range: no row draws those characters as spaces.
    for (uint32_t row = 0; row < CONST_FONTS; ++row)
        for (uint32_t r = VH_SERVER_EAST_ASIAN_FIRST_RANGE; r < CONST_FONT_RANGES; ++r)
            EXPECT_TRUE(ConstFontGet(row)->files[r]) << "row " << row << " range " << r;
    const std::vector<uint32_t>& first = store.FindFile(manifest[0])->dependencies;
    for (const Served& s : served)
        EXPECT_EQ(atStart.count(s.id) != 0, std::find(first.begin(), first.end(), s.id) != first.end())
            << s.id;
    const std::string table = store.DependTable();
    for (const uint32_t id : atStart) {
        const char word[4] = {char(id), char(id >> 8), char(id >> 16), char(id >> 24)};
        EXPECT_NE(std::string::npos, table.find(std::string(word, 4))) << id;
    }

    // A character of each script, in the body text's row of the interface's start (language 0,
    // size level 0, font 0).
    const struct {
        uint32_t range;
        char16_t code;
    } cases[] = {{6, u'\u3042'},  {8, u'\u3131'},  {9, u'\uAC00'},
                 {10, u'\u4E2D'}, {10, u'\u9F8D'}, {12, u'\uFF21'}};
    std::set<uint32_t> asked;
    for (const auto& c : cases) {
        const auto found = std::find_if(served.begin(), served.end(), [&](const Served& s) {
            const uint32_t* selector = ConstFontGet(s.row)->selector;
            return s.range == c.range && selector[0] == 0 && selector[1] == 0 && selector[2] == 0;
        });
        ASSERT_NE(served.end(), found) << c.range;
        SCOPED_TRACE(testing::Message()
                     << "row " << found->row << " file " << found->id << " code " << uint32_t(c.code));
        const std::string* file = store.Find(found->id);
        ASSERT_NE(nullptr, file);
        asked.insert(found->id);
        EXPECT_TRUE(store.WasMade(found->id));
        const Testing::FilePeerEncoded* encoded = store.FindEncoded(found->id);
        ASSERT_NE(nullptr, encoded);
        EXPECT_EQ(file->size(), encoded->outputBytes);
        const auto* data = reinterpret_cast<const uint8_t*>(file->data());
        FntHash glyphs;
        uint32_t next = 0;
        ASSERT_TRUE(FntIndexRange(data, uint32_t(file->size()), ranges[c.range].first, ranges[c.range].end,
                                  c.range, &glyphs, &next));
        EXPECT_EQ(ranges[c.range].end, next);
        const FntHash::Entry* entry = glyphs.Find(uint16_t(c.code));
        ASSERT_NE(nullptr, entry);
        FntRle rle;
        ASSERT_TRUE(rle.Begin(data, uint32_t(file->size()), entry->info.offset));
        const uint32_t cell = ConstFontGet(found->row)->size[1];
        EXPECT_LE(rle.Top() + rle.Height(), cell);
        EXPECT_GT(rle.Width() * 2, cell / 2) << "a full-width character";
        uint32_t inked = 0;
        uint8_t level = 0;
        while (rle.ReadPixel(&level))
            inked += level != 0;
        EXPECT_FALSE(rle.Failed());
        EXPECT_GT(inked, rle.Width() * rle.Height() / 10) << rle.Width() << " x " << rle.Height();
    }
    // Only the files asked for were drawn.
    for (const Served& s : served)
        EXPECT_EQ(asked.count(s.id) != 0, store.WasMade(s.id)) << s.id;
}

// then carries the four points of the characters' path.
TEST(VhServerDataTest, ThePregameScenesModelsBloatAndCarryTheirPoints) {
    Testing::FilePeerStore store;
    std::vector<uint32_t> dependencies;
    VhServerAddPregameScene(&store, &dependencies);
    Testing::TempDir dir;
    Testing::PropScope scope;
    HArchive archive = ArchiveOpen(Testing::Wide(dir.File("data.dat")).c_str(),
                                   FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archive);
    PropContextSet(nullptr);
    ArchiveSetDefault(archive);
    PropContextSet(scope.Context());
    for (uint32_t model : {386733u, 386736u, 386737u, 386738u, 386797u, 301069u, 301072u}) {
        SCOPED_TRACE(model);
        const std::string* file = store.Find(model);
        ASSERT_NE(nullptr, file);
        EXPECT_NE(dependencies.end(), std::find(dependencies.begin(), dependencies.end(), model));
        uint32_t failed = 1;
        TArray<uint8_t> out;
        DownloadBloatFile(model, uint32_t(file->size()), file->data(), &failed, &out, nullptr);
        EXPECT_EQ(0u, failed);
    }
    char16_t path[3];
    MakeArchiveFilePath(386738, path);
    HModel placement = ModelCreate(path, Vec3{0, 0, 0});
    EXPECT_EQ(1u, ModelIsLoaded(placement));
    ModelAnimate(placement, 0, nullptr, 0);
    TArray<Vec3> points;
    ModelGetLinkPoints(placement, 0x5F84D798, &points, nullptr);
    EXPECT_EQ(4u, points.Count());
    TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
    ModelClose(placement);
    ModelShutdown();
    // The background sound is not a start-up file: the scene downloads it.
    EXPECT_NE(nullptr, store.Find(134812));
    EXPECT_EQ(dependencies.end(), std::find(dependencies.begin(), dependencies.end(), 134812u));
    PropContextSet(nullptr);
    HandleClose(archive);
    PropContextSet(scope.Context());
}

// Every sound the local server serves is an MP3 the game's decoder plays: the footstep, the
// pre-game scene's background and start sounds, the carousel's and the play-style page's, and the
// sounds the game plays in the outpost and every strike of a fight (the sword's on the sparring
// partner, 111855, among them), which come with the start-up download.
TEST(VhServerDataTest, TheServedSoundsDecodeAsTonesThroughTheGamesMp3Decoder) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    uint32_t count = 0;
    const uint32_t* manifest = ConstManifestGet(0, &count);
    ASSERT_GT(count, 0u);
    const std::vector<uint32_t>& first = store.FindFile(manifest[0])->dependencies;
    std::vector<uint32_t> sounds = {
        VH_SERVER_FOOTSTEP_SOUND_ID, 134812u, 96693u, 175324u, 175326u, 175328u, 175330u};
    const std::vector<uint32_t> game = VhServerGameSounds();
    EXPECT_NE(game.end(), std::find(game.begin(), game.end(), 111855u));
    for (const uint32_t id : game) {
        EXPECT_NE(first.end(), std::find(first.begin(), first.end(), id)) << id;
        sounds.push_back(id);
    }
    Mp3Startup();
    for (uint32_t id : sounds) {
        SCOPED_TRACE(id);
        const std::string* sound = store.Find(id);
        ASSERT_NE(nullptr, sound);
        auto stream = std::make_unique<Mp3Stream>();
        WAVEFORMATEX format{};
        ASSERT_EQ(1, Mp3Open(stream.get(), sound->data(), uint32_t(sound->size()), &format));
        EXPECT_EQ(44100u, format.nSamplesPerSec);
        EXPECT_EQ(1u, format.nChannels);
        std::vector<uint8_t> frame(MP3_FRAME_PCM_BYTES);
        double energy = 0;
        uint32_t frames = 0;
        for (;;) {
            uint8_t* dst = frame.data();
            uint32_t room = uint32_t(frame.size());
            if (Mp3Decode(stream.get(), &dst, &room) != 1)
                break;
            ++frames;
            for (uint32_t at = 0; at + 2 <= frame.size() - room; at += 2) {
                int16_t v;
                std::memcpy(&v, frame.data() + at, 2);
                energy += double(v) * v;
            }
        }
        EXPECT_GE(frames, 2u);
        // Tones of level 6000 with soft ends: a mean square of some millions over their length.
        EXPECT_GT(energy / (frames * 1152.0), 1e5);
    }
}

// Every map the local server serves has a type whose words the help guide holds for the map's kind
// (an outpost's or a game map's): the guide names the kind of each place the player stands in.
TEST(VhServerDataTest, EveryServedMapsTypeHasAHelpGuideWordForItsKind) {
    using namespace ConstPlaceholders;
    struct Served {
        const PinnedMap* pin;
        uint32_t kind;
    };
    const Served served[] = {
        {&MAP_OUTPOST, MISSION_MAP_OUTPOST},         {&MAP_OUTPOST2, MISSION_MAP_OUTPOST},
        {&MAP_MISSION_OUTPOST, MISSION_MAP_OUTPOST}, {&MAP_MISSION, MISSION_MAP_GAME},
        {&MAP_BATTLE_OUTPOST, MISSION_MAP_OUTPOST},  {&MAP_EXPLORABLE, MISSION_MAP_GAME},
    };
    ASSERT_EQ(std::size(PINNED_MAPS), std::size(served));
    EXPECT_EQ(VhServerOutpostMap(), MAP_OUTPOST.map);
    EXPECT_EQ(VhServerSecondOutpostMap(), MAP_OUTPOST2.map);
    Testing::LogCapture log;
    for (const Served& s : served) {
        const ConstMission* row = ConstMissionGetClientData(s.pin->map);
        ASSERT_NE(nullptr, row) << s.pin->map;
        EXPECT_EQ(s.pin->type, row->type) << "map " << s.pin->map << ": the data table is older than its pin";
        // Text 3 is what the guide reads for a type without a word of the kind.
        EXPECT_NE(3u, HelpGuideMissionKindText(s.pin->map, row->type, s.kind))
            << "map " << s.pin->map << " of type " << row->type << " and kind " << s.kind;
    }
    EXPECT_EQ(0u, log.Count(LOG_ERROR)) << (log.Lines().empty() ? "" : log.Lines().back().text);
}
