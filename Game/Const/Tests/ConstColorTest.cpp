// Team and guild colours, dyes and their mixing, hair and skin lists, composite rectangles and
// costume sets.
#include "Base/Rtl/Color.h"
#include "Game/Const/Const.h"
#include "Testing/Testing.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <set>

namespace {

// Compares the five fields one by one and allows for rounding, because the expected values are
// often computed by a slightly different route from the tested ones.
void ExpectRecord(const ConstColor& expected, const ConstColor& got, const char* what) {
    const float e[5] = {expected.f0, expected.f1, expected.f2, expected.f3, expected.f4};
    const float g[5] = {got.f0, got.f1, got.f2, got.f3, got.f4};
    for (uint32_t i = 0; i < 5; ++i) {
        // Within one float step of the value.
        const float ulp = std::nextafter(std::fabs(e[i]), INFINITY) - std::fabs(e[i]);
        // The tolerance follows the size of the expected value: near 1 it is about 0.00000012, and
        // for an expected 0 it is the smallest float above 0, so practically only 0 passes. A NaN
        // fails, since a comparison with it is false.
        EXPECT_LE(std::fabs(e[i] - g[i]), ulp) << what << " f" << i << ": " << e[i] << " vs " << g[i];
    }
}

// The primary and secondary getters write to the caller's variable and return its address, which
// is why the results can be dereferenced directly. The id limits differ: 0 asserts, while 200 gets
// the same record as 7.
TEST(ConstColors, TeamColours) {
    uint32_t color = 0;
    EXPECT_EQ(&color, ConstColorGetPrimary(&color, 12));
    EXPECT_EQ(0xFF606060u, color);
    EXPECT_EQ(0xFFCCCCCCu, *ConstColorGetSecondary(&color, 7));
    EXPECT_EQ(0xFF99CCFFu, *ConstColorGetSecondary(&color, 1));
    EXPECT_EQ(0xFF0000FFu, *ConstColorGetPrimary(&color, 1));
    EXPECT_EQ(2180u, ConstColorGetName(12));
    EXPECT_EQ(2174u, ConstColorGetName(1));
    // Compares the exact bits of the float 3.89, with no tolerance.
    EXPECT_EQ(0x4078F5C3u, std::bit_cast<uint32_t>(ConstColorGetInfo(1)->f2));
    EXPECT_EQ(ConstColorGetInfo(7), ConstColorGetInfo(200));
    EXPECT_FLOAT_EQ(1.09f, ConstColorGetInfo(5)->f4);
    EXPECT_ASSERT(ConstColorGetPrimary(&color, 0), "colorId");
    EXPECT_ASSERT(ConstColorGetInfo(0), "colorId");
}

TEST(ConstColors, GuildColours) {
    // The colour sits in the high four bits and the brightness in the low four: 3 * 16 + 9 = 57 =
    // 0x39.
    EXPECT_EQ(0x39, ConstColorPackGuild({3, 9}));
    const ConstGuildColor unpacked = ConstColorUnpackGuild(0x39);
    EXPECT_EQ(3u, unpacked.colorId);
    EXPECT_EQ(9u, unpacked.brightness);
    ConstColor record;
    // 0x2F is colour 2 with brightness 15, the highest brightness.
    ConstColorGetGuild(0x2F, &record);
    ExpectRecord({0.3f, 1.0f, 0.73f, 0.8f, 0.7f}, record, "0x2F");
    ConstColorGetGuildParts({4, 0}, &record);
    ExpectRecord({-1.0f, 1.0f, 1.41f, 1.0f, 0.2f}, record, "{4, 0}");
    EXPECT_ASSERT(ConstColorUnpackGuild(256), "packed < 256");
    EXPECT_ASSERT(ConstColorGetGuild(256, &record), "packed < 256");
    EXPECT_ASSERT(ConstColorGetGuild(0x10, nullptr), "result");
    // Both parts must fit four bits. Without the checks, colour 16 would need a ninth bit, and
    // brightness 16 would spill into the colour: {0, 16} would pack to 0x10, the same as {1, 0}.
    EXPECT_ASSERT(ConstColorPackGuild({16, 0}), "color.colorId < COLOR_COUNT_GUILD");
    EXPECT_ASSERT(ConstColorPackGuild({0, 16}), "color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
    EXPECT_ASSERT(ConstColorGetGuildParts({16, 0}, &record), "colorGuild.colorId < COLOR_COUNT_GUILD");
    EXPECT_ASSERT(ConstColorGetGuildParts({0, 16}, &record),
                  "colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
}

TEST(ConstColors, DecodeShift) {
    const double pi = 3.14159265358979323846;
    double out[3];
    // A negative first value has 100 added before it becomes an angle in hundredths of a full
    // turn, so -10 turns into 90. The other two results fit 1 + value / 100: 50 gives 1.5 and -100
    // gives 0.
    ConstColorDecodeShift(-10, 50, -100, out);
    EXPECT_DOUBLE_EQ(90 * 2 * pi / 100, out[0]);
    EXPECT_DOUBLE_EQ(1.5, out[1]);
    EXPECT_DOUBLE_EQ(0.0, out[2]);
    // -128 + 100 stays negative.
    ConstColorDecodeShift(-128, 0, 0, out);
    EXPECT_DOUBLE_EQ(-28 * 2 * pi / 100, out[0]);
    // A value that is not negative is used as it stands, so 25 is a quarter turn.
    ConstColorDecodeShift(25, 0, 0, out);
    EXPECT_DOUBLE_EQ(25 * 2 * pi / 100, out[0]);
}

TEST(ConstColors, FirstFormDyes) {
    struct Case {
        uint32_t packed;
        ConstColor record;
    };
    const float twoPi = 6.2831855f;
    // From the top, the packed 16 bits hold two bits for f0, two for f1, five for f2, five for f3
    // and two for f4, each scaled over its own range. In the last row 0x4000 sets f0 to step 1 of
    // 3, 3 << 7 sets f2 to step 3 of 31, 31 << 2 sets f3 to its maximum, and 1 makes f4 1.1.
    const Case cases[] = {
        {0x0000, {-0.25f, 0.5f, 0.0f, 0.0f, 1.0f}},
        {0xFFFF, {0.0f, 1.25f, twoPi, 2.214f, 1.3f}},
        {ITEM_COLOR_IDENTITY, {0.0f, 1.0f, 0.0f, 14 * (2.214f / 31), 1.0f}},
        {0x4000 | (3 << 7) | (31 << 2) | 1, {-0.25f + 0.25f / 3, 0.5f, 3 * (twoPi / 31), 2.214f, 1.1f}},
    };
    for (const Case& c : cases) {
        ConstColor record;
        ConstItemColorUnpack(c.packed, 0, 3, &record);
        ExpectRecord(c.record, record, std::to_string(c.packed).c_str());
    }
    ConstColor undyed;
    ConstItemColorUnpack(ITEM_COLOR_IDENTITY, 0, 0, &undyed);
    // The identity dye holds step 14 of 31 in f3, and 14 * 2.214 / 31 is 0.99987, not 1. Unpacking
    // it therefore does not give an exact identity record, so identity is better tested on the
    // packed value.
    EXPECT_NE(1.0f, undyed.f3);
    EXPECT_NEAR(0.99987f, undyed.f3, 1e-5f);
    // What counts as no dye depends on the form. Zero means no colour in the mixed form but is a
    // real shift in the first form, and ITEM_COLOR_IDENTITY is the reverse.
    EXPECT_TRUE(ConstItemColorIsIdentity(0, ITEM_COLOR_FLAG_MIXED));
    EXPECT_FALSE(ConstItemColorIsIdentity(0, 0));
    EXPECT_TRUE(ConstItemColorIsIdentity(ITEM_COLOR_IDENTITY, 0));
    EXPECT_FALSE(ConstItemColorIsIdentity(ITEM_COLOR_IDENTITY, ITEM_COLOR_FLAG_MIXED));
}

TEST(ConstColors, BytesToFloatsAndRgb) {
    // The bytes scale as (b0 - 128) / 255, b1 / 64, b2 * 2 * pi / 256, b3 / 64 and b4 / 128. So
    // {128, 64, 0, 64, 128} would change nothing.
    const uint8_t bytes[5] = {0, 64, 128, 32, 255};
    ConstColor record;
    ConstItemColorToFloats(bytes, &record);
    ExpectRecord({-128.0f / 255, 1.0f, 3.1415927f, 0.5f, 255.0f / 128}, record, "bytes");
    // Pure red at lightness 0.25: red 127.5 rounds up; the bytes come blue, green, red.
    const uint8_t red[5] = {0, 0, 0, 64, 0};
    uint8_t rgb[3];
    ConstItemColorToRgb(red, rgb);
    EXPECT_EQ(0, rgb[0]);
    EXPECT_EQ(0, rgb[1]);
    EXPECT_EQ(128, rgb[2]);
    // Saturation is capped at 1: b3 above 64 gives the same colour.
    const uint8_t redMore[5] = {0, 0, 0, 255, 0};
    uint8_t rgb2[3];
    ConstItemColorToRgb(redMore, rgb2);
    EXPECT_EQ(0, std::memcmp(rgb, rgb2, 3));
}

// A two-material view: colours 1 and 2 are greys whose lightness average is a half.
class DyeMix : public ::testing::Test {
protected:
    // Every entry starts as the neutral shift, and then colours 1 to 5 of both materials get
    // values chosen for one rule each: 1 and 2 average to halves, and 3 and 4 have scales large
    // enough to overflow a byte.
    void SetUp() override {
        for (uint32_t i = 0; i < 2 * ITEM_COLORS; ++i)
            m_materials[i] = {{128, 64, 0, 64, 128}};
        for (uint32_t material = 0; material < 2; ++material) {
            m_materials[material * ITEM_COLORS + 1] = {{100, 60, 0, 0, 0}};
            m_materials[material * ITEM_COLORS + 2] = {{201, 61, 0, 0, 255}};
            m_materials[material * ITEM_COLORS + 3] = {{10, 250, 40, 50, 100}};
            m_materials[material * ITEM_COLORS + 4] = {{20, 250, 90, 20, 200}};
            m_materials[material * ITEM_COLORS + 5] = {{30, 10, 200, 60, 30}};
        }
        // Without this difference the tests could not tell which material's row was read.
        m_materials[ITEM_COLORS + 1] = {{1, 1, 1, 1, 1}};  // material 1 differs in colour 1
    }
    // Each four-bit digit of packed names a colour, so 0x21 mixes colours 1 and 2. The 2 passed on
    // is the number of materials in the table.
    ConstColor Mix(uint32_t packed, uint32_t material = 0) {
        ConstColor record;
        ConstItemColorMixIn(m_materials, 2, packed, material, &record);
        return record;
    }
    // Compares bits, not values, so even a difference in the last bit counts.
    static bool Same(const ConstColor& a, const ConstColor& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }
    // Flat table, with the entry for a colour at material * ITEM_COLORS + colour.
    ConstColorBytes m_materials[2 * ITEM_COLORS];
};

TEST_F(DyeMix, TwoColoursAverageRoundedUp) {
    // Greys of 64 and 191 average to 128 rounded up; b0 = 301 / 2, b1 = 10 + 121 / 2, b3 from
    // saturation 0.
    ExpectRecord({float(150 - 128) / 255.0f, 4.0f * 70 / 256, 0.0f, 4.0f * 6 / 256, 1.0f}, Mix(0x21), "0x21");
    // Neither the order of the digits nor an empty digit between them changes the mix.
    EXPECT_TRUE(Same(Mix(0x21), Mix(0x12)));
    EXPECT_TRUE(Same(Mix(0x21), Mix(0x0201)));
}

TEST_F(DyeMix, SingleColoursAndValuesWithoutColour) {
    ConstColor single;
    ConstItemColorToFloats(m_materials[3].b, &single);
    // A lone colour is converted directly, without the 10 that mixing adds to b1.
    EXPECT_TRUE(Same(single, Mix(3)));
    // Digits 14 and 15 name no colour, as the table has colours 0 to 13, and they are skipped like
    // 0. With no colour left, the result is the identity.
    for (const uint32_t packed : {0u, 14u, 15u, 0xEEu, 0xF0u, 0xFFFF0000u})
        EXPECT_TRUE(Same(CONST_COLOR_IDENTITY, Mix(packed))) << packed;
    // A material past the table is material 1.
    EXPECT_TRUE(Same(Mix(0x21, 1), Mix(0x21, 7)));
    EXPECT_FALSE(Same(Mix(0x21, 0), Mix(0x21, 1)));
    ConstColor fromTable, fromTable1;
    // The built-in table follows the same rule: it has 50 materials, so 60 is read as material 1.
    ConstItemColorUnpack(0x21, ITEM_COLOR_FLAG_MIXED, 60, &fromTable);
    ConstItemColorUnpack(0x21, ITEM_COLOR_FLAG_MIXED, 1, &fromTable1);
    EXPECT_TRUE(Same(fromTable, fromTable1));
}

TEST_F(DyeMix, ScaleIsClampedAndAtMostFourColoursMix) {
    // b1 = 10 + 250 clamps to 255 instead of wrapping to 4.
    EXPECT_FLOAT_EQ(4.0f * 255 / 256, Mix(0x43).f1);
    // The lowest four colours of five are mixed; the fifth is left out.
    EXPECT_TRUE(Same(Mix(0x2345), Mix(0x12345)));
    EXPECT_ASSERT(ConstItemColorMixIn(m_materials, 2, 0x21, 0, nullptr), "shift");
}

TEST(ConstColors, ItemColourTables) {
    EXPECT_EQ(2156u, ConstItemGetColor(0));
    EXPECT_EQ(2166u, ConstItemGetColor(10));
    EXPECT_EQ(92318u, ConstItemGetColor(13));
    const uint32_t dyes[] = {9, 2, 3, 4, 5, 6, 7, 8, 0, 0};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(dyes[i], ConstItemColorGetCreateDye(i)) << i;
    // An index past the list gives 0 and does not assert, unlike the colour and material lookups
    // below.
    EXPECT_EQ(0u, ConstItemColorGetCreateDye(1000));
    // The last colour and the last material, the far corner of the table.
    EXPECT_NE(nullptr, ConstItemGetMaterialColor(13, 49));
    EXPECT_ASSERT(ConstItemGetColor(14), "color < ITEM_COLORS");
    EXPECT_ASSERT(ConstItemGetMaterialColor(14, 0), "color < ITEM_COLORS");
    EXPECT_ASSERT(ConstItemGetMaterialColor(0, 50), "material < ITEM_MATERIALS");
}

TEST(ConstColors, HairAndSkinFollowTheAppearanceCounts) {
    struct List {
        // Takes race, sex, profession and an output for the count, and returns the first of that
        // many colours of five bytes each.
        const uint8_t* (*get)(uint32_t, uint32_t, uint32_t, uint32_t*);
        uint32_t feature;
        uint32_t length;
        const uint32_t* (*flags)(uint32_t);
    };
    const List lists[] = {{ConstColorHairGet, 1, 243, ConstColorHairGetFlags},
                          {ConstColorSkinGet, 7, 161, ConstColorSkinGetFlags}};
    // Each race and profession owns a run of colours in one flat list per sex. The loop turns the
    // returned pointers into positions and checks that the runs neither overlap nor leave a gap,
    // since the flags are looked up by the same flat position.
    for (const List& list : lists) {
        uint32_t count;
        const uint8_t* base0 = list.get(0, 0, 0, &count);
        const uint8_t* base1 = list.get(0, 1, 0, &count);
        std::set<uint32_t> covered;
        // Race 3 lies outside the three chapters of the appearance counts; only its profession 1
        // has colours, two of them.
        for (uint32_t race = 0; race < 4; ++race) {
            for (uint32_t profession = 0; profession <= 10; ++profession) {
                uint32_t expected = 0;
                if (race < 3 && profession)
                    expected = ConstCharGetAppearanceCount(list.feature, race, profession, 0);
                else if (race == 3 && profession == 1)
                    expected = 2;
                const uint8_t* colors = list.get(race, 0, profession, &count);
                EXPECT_EQ(expected, count)
                    << "feature " << list.feature << " race " << race << " p " << profession;
                const uint32_t start = uint32_t(colors - base0) / 5;
                // A run starts at the same position in both sexes' lists, so one position serves
                // both. This call also writes count again, and the loop below uses that value.
                EXPECT_EQ(start * 5, uint32_t(list.get(race, 1, profession, &count) - base1));
                for (uint32_t i = 0; i < count; ++i)
                    EXPECT_TRUE(covered.insert(start + i).second) << "colour " << start + i << " used twice";
            }
        }
        // The ranges tile the list exactly.
        EXPECT_EQ(list.length, covered.size());
        // The positions are distinct, so as many of them as the list is long, with the last one at
        // length - 1, means that each position is covered.
        EXPECT_EQ(list.length - 1, *covered.rbegin());
        EXPECT_LE(*list.flags(list.length - 1), 1u);
        EXPECT_ASSERT(list.flags(list.length), "index < arrsize(s_flags)");
        EXPECT_ASSERT(list.get(4, 0, 1, &count), "race < arrsize(s_colorInfo)");
        EXPECT_ASSERT(list.get(0, 0, 11, &count), "profession < arrsize(s_colorInfo[0])");
    }
}

TEST(ConstComposite, RectangleLists) {
    uint32_t count = 99;
    const ConstCompositeRect* rects = ConstCompositeGetTexture(0, 0, 0, 0, &count);
    // Component 3 is made of two rectangles and component 7 of none; the others have one each.
    const uint32_t counts[8] = {1, 1, 1, 2, 1, 1, 1, 0};
    for (uint32_t c = 0; c < 8; ++c) {
        const ConstCompositeRect* component = ConstCompositeGetTexture(0, 0, 0, c, &count);
        EXPECT_EQ(counts[c], count) << c;
        if (c < 3) {
            EXPECT_EQ(0u, component->x0);
            EXPECT_EQ(256u, component->x1);
            EXPECT_EQ(128u, component->y1);
        }
    }
    const ConstCompositeRect* c3 = ConstCompositeGetTexture(0, 0, 0, 3, &count);
    // The rectangles lie in component order in one array. Components 0 to 2 take one each, so
    // component 3 starts at the fourth.
    EXPECT_EQ(rects + 3, c3);
    EXPECT_EQ((std::vector<uint32_t>{256, 128, 512, 256, 384, 0, 512, 128}),
              (std::vector<uint32_t>{c3[0].x0, c3[0].y0, c3[0].x1, c3[0].y1, c3[1].x0, c3[1].y0, c3[1].x1,
                                     c3[1].y1}));
    // Blit 2 shares one rectangle spanning its size; blits 3..5 one empty rectangle.
    const ConstCompositeRect* blit2 = ConstCompositeGetTexture(0, 0, 2, 7, &count);
    for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
        for (uint32_t sex = 0; sex < 2; ++sex) {
            for (uint32_t blit = 2; blit < 6; ++blit) {
                for (uint32_t c = 0; c < 8; ++c) {
                    const ConstCompositeRect* got =
                        ConstCompositeGetTexture(profession, sex, blit, c, &count);
                    // From blit 2 on, only component 7 has a rectangle, whatever the profession
                    // and sex.
                    EXPECT_EQ(c == 7 ? 1u : 0u, count);
                    if (c == 7 && blit == 2) {
                        // Compares addresses: the same stored rectangle serves every profession
                        // and sex.
                        EXPECT_EQ(blit2, got);
                    } else if (c == 7) {
                        // The OR is 0 only if all four edges are 0.
                        EXPECT_EQ(0u, got->x0 | got->y0 | got->x1 | got->y1);
                    }
                }
            }
        }
    }
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 256, 128}),
              (std::vector<uint32_t>{blit2->x0, blit2->y0, blit2->x1, blit2->y1}));
}

TEST(ConstComposite, BlitsComponentsAndAssertions) {
    const uint32_t dims[6][2] = {{512, 256}, {512, 512}, {256, 128}, {0, 0}, {0, 0}, {0, 0}};
    // Blits 3 to 5 have no size, and their format is GR_FORMATS, so callers must not treat it as a
    // real format.
    const uint32_t formats[6] = {GR_FORMAT_DXT1, GR_FORMAT_DXT5, GR_FORMAT_DXT5,
                                 GR_FORMATS,     GR_FORMATS,     GR_FORMATS};
    for (uint32_t blit = 0; blit < 6; ++blit) {
        EXPECT_EQ(dims[blit][0], ConstCompositeGetBlitDims(blit)->x);
        EXPECT_EQ(dims[blit][1], ConstCompositeGetBlitDims(blit)->y);
        EXPECT_EQ(formats[blit], ConstCompositeGetBlitFormat(blit));
    }
    // Several types share a component. Types 0 to 2 give 8, which ConstCompositeGetTexture
    // refuses, so a caller has to test for it before asking for rectangles.
    const uint32_t types[20] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
    for (uint32_t type = 0; type < 20; ++type)
        EXPECT_EQ(types[type], ConstCompositeGetComponent(type));
    uint32_t count;
    EXPECT_ASSERT(ConstCompositeGetTexture(11, 0, 0, 0, &count), "profession < CHAR_PROFESSIONS");
    EXPECT_ASSERT(ConstCompositeGetTexture(0, 2, 0, 0, &count), "sex < CHAR_APPEARANCE_SEXES");
    EXPECT_ASSERT(ConstCompositeGetTexture(0, 0, 6, 0, &count), "blitId < MODEL_NUM_TEX_BLITIDS");
    EXPECT_ASSERT(ConstCompositeGetTexture(0, 0, 0, 8, &count), "component < COMPOSITE_COMPONENTS");
    EXPECT_ASSERT(ConstCompositeGetTexture(0, 0, 0, 0, nullptr), "count");
    EXPECT_ASSERT(ConstCompositeGetComponent(20), "type < arrsize(s_components)");
    EXPECT_ASSERT(ConstCompositeGetBlitDims(6), "blitId < arrsize(s_dims)");
    EXPECT_ASSERT(ConstCompositeGetBlitFormat(6), "blitId < arrsize(s_format)");
}

TEST(ConstCostumes, WordsItemsAndFinds) {
    // Sets are numbered from 1, which leaves 0 free to mean that a search found nothing. Body sets
    // 22 and 23 exist but have the value 0.
    for (uint32_t set = 1; set <= 23; ++set)
        EXPECT_EQ(set <= 21 ? 44u : 0u, ConstCostumeGetBodyValue(set)) << set;
    for (uint32_t set = 1; set <= 59; ++set)
        EXPECT_EQ(set == 12   ? 41u
                  : set == 49 ? 43u
                  : set == 50 ? 42u
                              : 44u,
                  ConstCostumeGetHatValue(set))
            << set;
    for (uint32_t profession = 0; profession < 10; ++profession) {
        for (uint32_t set = 1; set <= 23; ++set) {
            // Getting the same set back also shows that no earlier match hides it, so within a
            // profession the slot 3 items tell the sets apart.
            EXPECT_EQ(set, ConstCostumeFindBodySet(ConstCostumeGetBodyItem(set, 3, profession), profession));
            // Only slot 3 is searched.
            EXPECT_EQ(0u, ConstCostumeFindBodySet(ConstCostumeGetBodyItem(set, 0, profession), profession));
        }
        for (uint32_t set = 1; set <= 59; ++set)
            EXPECT_EQ(set, ConstCostumeFindHatSet(ConstCostumeGetHatItem(set, profession), profession));
        EXPECT_EQ(0u, ConstCostumeFindBodySet(0xFFFFFFFF, profession));
        EXPECT_EQ(0u, ConstCostumeFindHatSet(0xFFFFFFFF, profession));
    }
    // Profession 10 has no column: no items and no finds.
    EXPECT_EQ(0u, ConstCostumeGetBodyItem(1, 3, 10));
    EXPECT_EQ(0u, ConstCostumeGetHatItem(59, 10));
    // Item 0 is what profession 10 gets from the getters, and searching for it must still find no
    // set.
    EXPECT_EQ(0u, ConstCostumeFindBodySet(0, 10));
    EXPECT_EQ(0u, ConstCostumeFindHatSet(ConstCostumeGetHatItem(1, 9), 10));
    // The subtraction is unsigned, so set 0 becomes 4294967295 and one comparison refuses both 0
    // and numbers past the last set.
    EXPECT_ASSERT(ConstCostumeGetBodyValue(0), "set - 1 < COSTUME_BODY_COUNT");
    EXPECT_ASSERT(ConstCostumeGetBodyItem(24, 0, 0), "set - 1 < COSTUME_BODY_COUNT");
    EXPECT_ASSERT(ConstCostumeGetBodyItem(1, 4, 0), "slot < 4");
    EXPECT_ASSERT(ConstCostumeGetHatValue(60), "set - 1 < COSTUME_HAT_COUNT");
    EXPECT_ASSERT(ConstCostumeGetHatItem(0, 0), "set - 1 < COSTUME_HAT_COUNT");
    EXPECT_ASSERT(ConstCostumeFindHatSet(1, 11), "profession < CHAR_PROFESSIONS");
    EXPECT_ASSERT(ConstCostumeGetBodyItem(1, 0, 11), "profession < CHAR_PROFESSIONS");
}

}  // namespace
