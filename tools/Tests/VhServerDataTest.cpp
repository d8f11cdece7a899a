// The local server's models' effects file: served as the file the interface loads, and read by the
// model system's own reader into a layer effect for every key the game's effect ids make.
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Model/ModelTex.h"
#include "Game/Const/Const.h"
#include "Testing/FilePeer.h"
#include "tools/UiArtGen.h"
#include "tools/VhServerData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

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

}  // namespace

namespace {

// The interface controls' art comes with the manifest's first file, each file as its generator
// writes it, unless the manifest itself serves that id.
TEST(VhServerDataTest, TheControlsArtIsServedAsDependenciesOfTheFirstManifestFile) {
    Testing::FilePeerStore store;
    VhServerAddFiles(&store);
    uint32_t count = 0;
    const uint32_t* manifest = ConstManifestGet(0, &count);
    uint32_t served = 0;
    for (const UiArt::Spec& spec : UiArt::Specs()) {
        if (std::find(manifest, manifest + count, spec.fileId) != manifest + count)
            continue;
        const std::string* file = store.Find(spec.fileId);
        ASSERT_NE(nullptr, file) << spec.fileId;
        EXPECT_EQ(UiArt::File(spec), *file) << spec.fileId;
        ++served;
    }
    EXPECT_GT(served, UiArt::Specs().size() / 2);
}

}  // namespace
