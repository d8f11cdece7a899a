// Location tags' image rules: the tokens a map's icon stacks over the worlds, kinds, modes and the
// character's progress, the image lists they name, the kinds the tags read, and a seeded soak of
// random client state that must never reach an assertion.
#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/Random.h"
#include "Game/Ui/Game/Map/GmMapTag.h"
#include "Game/Ui/Game/Map/Tests/GmMapFixture.h"
#include "Game/Ui/Game/Map/Tests/GmMapTagFixture.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace {

// Writes each token as type:list:image, with a star when it pulses, joined by spaces. An empty
// array gives an empty string, which is how a case below expects no icon at all.
std::string Show(const TArray<GmMapImageToken>& tokens) {
    std::ostringstream os;
    for (const GmMapImageToken& t : tokens) {
        if (os.tellp() > 0)
            os << ' ';
        os << t.type << ':' << t.listIndex << ':' << t.imageIndex << (t.pulse ? "*" : "");
    }
    return os.str();
}

// The baseline that the cases change: map 12, allegiance 4, which the cases treat as none, and the
// other fields zero or false.
GmMapTagFacts Facts(uint32_t world, uint32_t kind) {
    GmMapTagFacts f = {};
    f.mapId = 12;
    f.world = world;
    f.kind = kind;
    f.allegiance = 4;
    return f;
}

TEST(GmMapTagTokens, FollowTheWorldKindModeAndProgress) {
    struct Case {
        const char* what;
        GmMapTagFacts facts;
        const char* tokens;
    };
    auto with = [](GmMapTagFacts f, auto change) {
        change(f);
        return f;
    };
    // Order counts, as whole strings are compared. Read 3:10:0 3:9:0 3:7:1 as image lists 10, 9
    // and 7, with hover choosing image 1 of the last. Type 2 is the colour block; the fills, types
    // 0 and 1, are expected only in world 2 with an allegiance other than 4. In the alternate
    // display, kind 5 gives image 2 for map 12 and image 3 for map 13.
    const Case cases[] = {
        {"test map 374",
         with(Facts(0, 3), [](auto& f) { f.mapId = 374, f.rowFlags = 0x8000000, f.hover = true; }),
         "3:25:0 3:26:1"},
        {"test map 383, alternate display",
         with(Facts(0, 3), [](auto& f) { f.mapId = 383, f.rowFlags = 0x8000000, f.displayState = 1; }),
         "3:27:0 3:28:0"},
        {"test map 757, alternate display",
         with(Facts(0, 3),
              [](auto& f) { f.mapId = 757, f.rowFlags = 0x8000000, f.displayState = 1, f.hover = true; }),
         "3:46:1"},
        {"other test map: colour block", with(Facts(0, 5), [](auto& f) { f.rowFlags = 0x8000000; }), "2:0:0"},
        {"world above 5: colour block, hovered", with(Facts(6, 5), [](auto& f) { f.hover = true; }), "2:0:1"},
        {"common outpost", Facts(0, 1), "3:11:0"},
        {"port map", with(Facts(1, 5), [](auto& f) { f.rowFlags = 0x10000; }), "3:3:0"},
        {"port map, alternate", with(Facts(1, 5), [](auto& f) { f.rowFlags = 0x10000, f.displayState = 1; }),
         "3:4:0"},
        {"alternate: kind 5 waits, image by id", with(Facts(0, 5), [](auto& f) { f.displayState = 1; }),
         "3:1:2 3:2:2*"},
        {"alternate: kind 5 of map 13", with(Facts(0, 5), [](auto& f) { f.displayState = 1, f.mapId = 13; }),
         "3:1:3 3:2:3*"},
        {"alternate: kind 4", with(Facts(3, 4), [](auto& f) { f.displayState = 1; }), "3:1:15"},
        {"alternate: kind without a range", with(Facts(0, 3), [](auto& f) { f.displayState = 1; }), ""},
        {"mission done with bonus",
         with(Facts(0, 5), [](auto& f) { f.completed = f.bonus = true, f.hover = true; }),
         "3:10:0 3:9:0 3:7:1"},
        {"mission waiting in mode", with(Facts(0, 5), [](auto& f) { f.mode = true; }), "3:50:0 3:51:0*"},
        {"mission of world 1 done with bonus in mode",
         with(Facts(1, 5), [](auto& f) { f.mode = true, f.completed = f.bonus = true; }),
         "3:53:0 3:52:0 3:55:0"},
        {"outpost kind 2 outside mode", Facts(0, 2), ""},
        {"kind 2 in mode, unmarked", with(Facts(0, 2), [](auto& f) { f.mode = true; }), "3:49:1"},
        {"kind 2 in mode, marked", with(Facts(0, 2), [](auto& f) { f.mode = f.marked = true; }), "3:49:0"},
        {"kind 17 done in mode", with(Facts(0, 17), [](auto& f) { f.mode = f.completed = true; }), "3:56:1"},
        {"kind 18", Facts(3, 18), "3:48:0"},
        {"unruled kind", Facts(0, 3), "2:0:0"},
        {"faction mission, two steps, allegiance 0",
         with(Facts(2, 5), [](auto& f) { f.locationFlags = 2, f.allegiance = 0; }),
         "3:16:0 0:58:0 1:58:0 3:18:0 3:19:0"},
        {"faction kind 6 waiting in mode, no allegiance", with(Facts(2, 6), [](auto& f) { f.mode = true; }),
         "3:51:0* 3:50:0"},
        {"faction kind 7, allegiance 1", with(Facts(2, 7), [](auto& f) { f.allegiance = 1, f.hover = true; }),
         "3:15:1 0:58:1 1:58:1"},
        {"faction kind 7 without allegiance: no fill", Facts(2, 7), "3:15:0"},
        {"faction kind 2 goes by the common rules", with(Facts(2, 2), [](auto& f) { f.mode = true; }),
         "3:49:1"},
        {"faction alternate display goes by the common rules, waiting by its own",
         with(Facts(2, 6), [](auto& f) { f.displayState = 1; }), "3:1:2 3:2:2*"},
        {"faction unruled kind", Facts(2, 4), "2:0:0"},
        {"world 4 mission, three steps", with(Facts(4, 5), [](auto& f) { f.locationFlags = 3; }),
         "3:30:0 3:31:0 3:32:0 3:33:0"},
        {"world 5 mission, three steps in mode",
         with(Facts(5, 5), [](auto& f) { f.locationFlags = 3, f.mode = true; }),
         "3:52:0 3:53:0 3:54:0 3:55:0"},
        {"world 5 mission waiting", Facts(5, 5), "3:39:0 3:24:0*"},
        {"world 4 kind 1", Facts(4, 1), "3:34:0"},
        {"world 5 kind 1", Facts(5, 1), "2:0:0"},
        {"world 5 kind 8", Facts(5, 8), "3:37:0"},
        {"world 4 kind 13", Facts(4, 13), "3:36:0"},
        {"world 4 kind 18 by the common rules", with(Facts(4, 18), [](auto& f) { f.completed = true; }),
         "3:48:1"},
        {"world 5 kind 18", Facts(5, 18), "2:0:0"},
    };
    // Reused from case to case, so GmMapTagBuildTokens has to replace what the array holds;
    // leftovers would show up in the next string.
    TArray<GmMapImageToken> tokens;
    for (const Case& c : cases) {
        GmMapTagBuildTokens(c.facts, &tokens);
        EXPECT_EQ(Show(tokens), c.tokens) << c.what;
    }
}

TEST(GmMapTagTokens, TheImageListsAreCutAsTheirArtAsks) {
    std::ostringstream os;
    uint32_t geometriesUsed[GM_MAP_LOCATION_GEOMETRIES] = {};
    for (uint32_t i = 0; i < GM_MAP_LOCATION_IMAGE_LISTS; ++i) {
        const GmMapTagListCut c = GmMapTagGetListCut(i);
        // One line per list: index, art file, format/value/flags, image size, art size, then count
        // after n, anchor after a and insets after i. The strings expected below depend on this
        // layout to the character.
        os << i << ' ' << c.artFile << ' ' << c.format << '/' << c.value << '/' << c.flags << ' ' << c.imageW
           << 'x' << c.imageH << ' ' << c.artW << 'x' << c.artH << " n" << c.count << " a" << c.anchorX << ','
           << c.anchorY << " i" << c.insetL << ',' << c.insetT << ',' << c.insetR << ',' << c.insetB << '\n';
        ++geometriesUsed[GM_MAP_TAG_LISTS[i].geometry];
        // A single list is one image whose art is exactly the image.
        if (GM_MAP_TAG_LISTS[i].single) {
            EXPECT_EQ(c.count, 1u) << i;
            EXPECT_EQ(c.artW, c.imageW) << i;
            EXPECT_EQ(c.artH, c.imageH) << i;
        }
    }
    for (uint32_t g = 0; g < GM_MAP_LOCATION_GEOMETRIES; ++g)
        EXPECT_GT(geometriesUsed[g], 0u) << "geometry row " << g << " serves no list";
    const std::string golden = os.str();
    // The inner find stops at the end of the first line and the outer one at the end of the
    // second, so the substring is the lines of lists 0 and 1, newlines included. List 1 cuts a
    // 128x128 art into 32x32 images: 4 columns by 4 rows, hence n16.
    EXPECT_EQ(golden.substr(0, golden.find('\n', golden.find('\n') + 1) + 1),
              "0 55410 17/7/18 64x64 128x64 n2 a30,40 i8,2,8,2\n"
              "1 79517 17/7/18 32x32 128x128 n16 a16,2 i2,0,2,0\n");
    EXPECT_NE(golden.find("2 79518 21/4/18 32x32 128x128 n16 a16,2 i2,0,2,0\n"), std::string::npos);
    EXPECT_NE(golden.find("8 175141 21/4/18 128x128 128x128 n1 a64,64 i40,27,40,27\n"), std::string::npos);
    EXPECT_NE(golden.find("24 265592 21/4/18 128x128 128x128 n1 a64,64 i18,18,18,18\n"), std::string::npos);
    EXPECT_NE(golden.find("45 329775 0/7/18 64x64 128x64 n2 a32,32 i0,0,0,0\n"), std::string::npos);
    // Lists 45 and 46 cut the same art file, one at 64x64 and one at 32x32. The ring test at the
    // end leaves such arts out of its texel checks.
    EXPECT_NE(golden.find("46 329775 0/7/18 32x32 64x32 n2 a16,16 i0,0,0,0\n"), std::string::npos);
    EXPECT_NE(golden.find("49 284001 19/7/18 256x64 256x128 n2 a128,56 i0,0,0,0\n"), std::string::npos);
    EXPECT_NE(golden.find("57 329778 0/7/18 64x64 128x64 n2 a32,32 i12,12,12,12\n"), std::string::npos);
}

TEST(GmMapTagKind, MapsWaitingForTheirQuestShowAsKind10) {
    GmMapTesting::WorldScope world;
    GmMapTagTesting::TagStateScope tags;
    // A reference into the world's rows, so each change below counts at the next call. For this
    // map one condition is changed at a time and put back before the next, so each result of 5 has
    // a single cause.
    ConstMission& row = world->Row(40);
    row.group = 4;
    row.type = 5;
    row.flags = 0x100;
    row.value14 = 700;
    EXPECT_EQ(GmMapLocationKind(40), 10u);
    // The bit index is the row's value14.
    tags->challengeDone.SetBit(700);
    EXPECT_EQ(GmMapLocationKind(40), 5u) << "quest done";
    tags->challengeDone.ClearBit(700);
    // The kind is asked for without a mode, and the array for mode false is enough: a nonzero
    // entry opens the map though its quest bit is clear again.
    tags->locationFlagsAlt[40] = 1;
    EXPECT_EQ(GmMapLocationKind(40), 5u) << "already visited";
    tags->locationFlagsAlt[40] = 0;
    row.value14 = 1453;
    EXPECT_EQ(GmMapLocationKind(40), 5u) << "no unlocking quest";
    row.value14 = 700;
    row.group = 1;
    EXPECT_EQ(GmMapLocationKind(40), 5u) << "other worlds keep their type";
    // Map 38 goes by a rule of its own: it shows as 10 until maps 116, 117 and 118 are all
    // completed, and the modes may be mixed among the three.
    world->Row(38).type = 5;
    EXPECT_EQ(GmMapLocationKind(38), 10u);
    tags->completeAlt.SetBit(38);
    EXPECT_EQ(GmMapLocationKind(38), 10u) << "its own bit opens nothing";
    tags->complete.SetBit(116);
    tags->completeAlt.SetBit(117);
    EXPECT_EQ(GmMapLocationKind(38), 10u) << "two of the three";
    tags->completeAlt.SetBit(118);
    EXPECT_EQ(GmMapLocationKind(38), 5u) << "each in either mode";
}

// Random client state over random rows: every token names an image that exists, fills only in the
// faction world, pulses only where the map waits; no assertion.
TEST(GmMapTagSoak, RandomClientStateGivesValidTokens) {
    GmMapTesting::WorldScope world;
    GmMapTagTesting::TagStateScope tags;
    // The engine's sequence for a given seed is fixed by the standard, and pick takes plain
    // remainders, whereas the results of a library distribution differ between implementations.
    std::mt19937 rng(130);
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    TArray<GmMapImageToken> tokens;
    // Nothing is reset between rounds: rows, bits and flags pile up, so later rounds run among
    // what earlier ones left behind.
    for (uint32_t round = 0; round < 4000; ++round) {
        const uint32_t mapId = pick(MISSIONS);
        ConstMission& row = world->Row(mapId);
        // 0 to 7, so worlds above 5, which get the colour block, come up too.
        row.group = pick(8);
        row.type = pick(22);
        static const uint32_t flagBits[] = {0, 0x100, 0x10000, 0x8000000, 0x10000000, 0x20};
        // Two draws are combined, giving no flag, one or two; the same entry drawn twice counts
        // once.
        row.flags = flagBits[pick(6)] | flagBits[pick(6)];
        row.value10 = pick(3) ? 0 : pick(19);
        row.value11 = pick(5);
        // 502 to 1453; the top value is the one the kind test expects to have no unlocking quest.
        row.value14 = 502 + pick(952);
        world->frontierPosition = pick(20);
        tags->ready = pick(2);
        for (TBitArray* bits : {&tags->complete, &tags->completeAlt, &tags->bonus, &tags->bonusAlt,
                                &tags->marks, &tags->challengeDone}) {
            // Half of the sets hit this round's map and half an index below 1500, which also
            // reaches other maps and the quest bits. A clear touches only the bit at this map's
            // index.
            if (pick(2))
                bits->SetBit(pick(2) ? mapId : pick(1500));
            else
                bits->ClearBit(mapId);
        }
        tags->locationFlags[mapId] = pick(4);
        tags->locationFlagsAlt[mapId] = pick(4);
        const GmMapTagFacts f = GmMapTagGatherFacts(mapId, pick(2), pick(2));
        GmMapTagBuildTokens(f, &tokens);
        for (const GmMapImageToken& t : tokens) {
            ASSERT_LE(t.type, 3u);
            if (t.type == GM_MAP_IMAGE_TOKEN_IMAGE_LIST) {
                ASSERT_LT(t.listIndex, GM_MAP_LOCATION_IMAGE_LISTS);
                // The bound is the list's own count, so a list of one image, such as 8 or 24,
                // allows only index 0.
                ASSERT_LT(t.imageIndex, GmMapTagGetListCut(t.listIndex).count) << "list " << t.listIndex;
            } else if (t.type != GM_MAP_IMAGE_TOKEN_COLOR) {
                // What is left here are the fills. Allegiance 4 stands for none, so a fill with it
                // would have no side to show.
                ASSERT_EQ(f.world, 2u);
                ASSERT_NE(f.allegiance, 4u);
                ASSERT_LE(t.imageIndex, 1u);
            }
            if (t.pulse) {
                // Checked one way only: a pulse needs a waiting map, but a waiting map without a
                // pulse passes.
                ASSERT_TRUE(GmMapTagIsWaiting(f));
            }
        }
    }
}

// Every place marker list's art is a served picture at least as large as the list is cut from,
// each marker a ring of its own: its rim drawn, its middle clear so that the map shows through
// (not one flat square per place).
TEST(GmMapTagArtTest, EveryPlaceMarkerIsARingOfItsOwn) {
    // An art two lists cut in different sizes is drawn in the cells of one of them.
    std::map<uint32_t, std::set<std::pair<uint32_t, uint32_t>>> cuts;
    // This first pass gathers the image sizes each art is cut to. The set drops repeats, so lists
    // that agree on the size still count as one cut.
    for (uint32_t list = 0; list < GM_MAP_LOCATION_IMAGE_LISTS; ++list) {
        const GmMapTagListCut cut = GmMapTagGetListCut(list);
        cuts[cut.artFile].insert({cut.imageW, cut.imageH});
    }
    for (uint32_t list = 0; list < GM_MAP_LOCATION_IMAGE_LISTS; ++list) {
        SCOPED_TRACE(list);
        const GmMapTagListCut cut = GmMapTagGetListCut(list);
        const UiArt::Spec* spec = UiArt::Find(cut.artFile);
        ASSERT_NE(nullptr, spec) << cut.artFile;
        EXPECT_GE(spec->width, cut.artW);
        EXPECT_GE(spec->height, cut.artH);
        const uint32_t columns = cut.artW / cut.imageW;
        // Zero columns would make the remainder and division by it below undefined.
        ASSERT_GT(columns, 0u);
        // Applies to each list sharing such an art, once its overall size has been checked: its
        // cells may not line up with those the picture was drawn in.
        if (cuts[cut.artFile].size() > 1)
            continue;
        for (uint32_t image = 0; image < cut.count; ++image) {
            // Images run row by row. For list 1, 128 / 32 gives 4 columns, so image 5 starts at
            // (32, 32), its rim is read at (33, 48) and its middle at (48, 48). The top byte of
            // each colour is the alpha.
            const uint32_t x0 = image % columns * cut.imageW, y0 = image / columns * cut.imageH;
            const uint32_t rim = UiArt::TexelColor(*spec, x0 + 1, y0 + cut.imageH / 2);
            EXPECT_EQ(0xFFu, rim >> 24) << "image " << image << ": its rim";
            EXPECT_EQ(0u, UiArt::TexelColor(*spec, x0 + cut.imageW / 2, y0 + cut.imageH / 2) >> 24)
                << "image " << image << ": its middle";
        }
    }
}

}  // namespace
