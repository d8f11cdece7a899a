/*
 * Checks how category names become ids and how a category's limit is worked out from an ini file,
 * the headroom and solo or mute settings. Tests write a small file through SoundSystem, load it,
 * then look categories up by the id of their name. The limit read back is stored state: it changes
 * on SndCategoryUpdateLimit or in a running system, not at the moment the headroom is set.
 */
#include "Engine/Sound/Tests/SndTestUtil.h"

namespace {

using SndTest::SoundSystem;

TEST(SndCategory, NamesPackIntoBase23Ids) {
    // Letters are base-23 digits, the first letter lowest, added to 0x30000000. "music" has digits
    // 11, 19, 17, 8, 2, which sum to 0xa2b5b. Seven letters still fit in 32 bits, since 23^7 +
    // 0x30000000 is below 2^32; eight would not.
    EXPECT_EQ(0xd2fa8d3fu, SndCategoryIdFromName("default"));
    EXPECT_EQ(0x300a2b5bu, SndCategoryIdFromName("music"));
    const struct {
        const char* a;
        // Three letter pairs share a digit, which brings 26 letters down to 23. Capitals and
        // digits are skipped, so they do not tell names apart.
        const char* b;
    } same[] = {{"k", "j"},          {"v", "q"},          {"z", "x"},
                {"music", "Mmusic"}, {"music", "9music"}, {"abc", "a1bc"}};
    for (const auto& c : same)
        EXPECT_EQ(SndCategoryIdFromName(c.a), SndCategoryIdFromName(c.b)) << c.a << " " << c.b;
    EXPECT_NE(SndCategoryIdFromName("ab"), SndCategoryIdFromName("ba"));
    EXPECT_EQ(0x30000000u + 1u, SndCategoryIdFromName("b"));
    EXPECT_EQ(0x30000000u + 23u, SndCategoryIdFromName("ab"));
}

TEST(SndCategory, WithoutAFileNewCategoriesPlayUpToTwelve) {
    SoundSystem system(SND_DEVICE_MUTE);
    SndCategory* category = SndCategoryGetOrCreate(SndCategoryIdFromName("steps"));
    EXPECT_EQ(8, SndCategoryGetLimit(category));
    SndCategoryUpdateLimit(category);  // headroom 1: up to the maximum
    EXPECT_EQ(12, SndCategoryGetLimit(category));
}

TEST(SndCategory, FileReading) {
    SoundSystem system(SND_DEVICE_MUTE);
    Testing::LogCapture log;
    const std::u16string path = system.File("cat.ini",
                                            "[eightchr]\nMaxSounds=3\n"
                                            "[sevench]\nMaxSounds=5\nMinSounds=1\nVolume=-300\n"
                                            "[weird]\nSoundType=9\n"
                                            "[typed]\nSoundType=2\n");
    SndLoadCategoryFile(path.c_str());
    EXPECT_TRUE(log.Contains("Sound: Category name 'eightchr' is longer than seven characters"));
    SndCategory* seven = SndCategoryFind(SndCategoryIdFromName("sevench"));
    EXPECT_EQ(5, SndCategoryGetLimit(seven));
    EXPECT_EQ(-300, SndCategoryGetVolume(seven));
    EXPECT_EQ(-10000, SndCategoryGetEffects(seven));
    // A type outside 0..4 is read as 0.
    EXPECT_EQ(0u, SndCategoryGetSoundType(SndCategoryFind(SndCategoryIdFromName("weird"))));
    EXPECT_TRUE(log.Contains("Sound: Category 'weird' has sound type 9; using 0"));
    EXPECT_EQ(2u, SndCategoryGetSoundType(SndCategoryFind(SndCategoryIdFromName("typed"))));
    // No section for the default category: it plays nothing; unknown ids fall back to it.
    SndCategory* fallback = SndCategoryFind(12345);
    // A file that was read but has no default section leaves the fallback at limit 0, unlike a
    // file that could not be opened, where it stays at 8.
    EXPECT_EQ(fallback, SndCategoryFind(SndGetDefaultCategoryId()));
    EXPECT_EQ(0, SndCategoryGetLimit(fallback));
}

TEST(SndCategory, MissingFileIsLoggedAndNewCategoriesPlay) {
    SoundSystem system(SND_DEVICE_MUTE);
    Testing::LogCapture log;
    SndLoadCategoryFile(u"/nonexistent/cat.ini");
    EXPECT_TRUE(log.Contains("Sound: Failed to load category init file /nonexistent/cat.ini"));
    EXPECT_EQ(8, SndCategoryGetLimit(SndCategoryFind(SndGetDefaultCategoryId())));
}

TEST(SndCategory, LimitFollowsHeadroomIgnoringStepsOfOne) {
    SoundSystem system(SND_DEVICE_MUTE);
    const std::u16string path = system.File("cat.ini", "[steps]\nMinSounds=4\nMaxSounds=12\n");
    SndLoadCategoryFile(path.c_str());
    SndCategory* category = SndCategoryFind(SndCategoryIdFromName("steps"));
    const struct {
        float headroom;
        // The target is 4 + headroom * (12 - 4). At 0.625 that is 9, one away from both 8 and 10,
        // so the limit keeps whichever it had; this stops it flickering between neighbours.
        int32_t limit;
    } steps[] = {{1.0f, 12}, {0.5f, 8}, {0.625f, 8}, {0.75f, 10}, {0.625f, 10}, {0.5f, 8}};
    for (const auto& step : steps) {
        SndSetHeadroom(step.headroom);
        SndCategoryUpdateLimit(category);
        EXPECT_EQ(step.limit, SndCategoryGetLimit(category)) << step.headroom;
    }
    // The headroom belongs to no category, so it is put back for what runs next.
    SndSetHeadroom(1.0f);
}

TEST(SndCategory, SoloSilencesEveryOtherCategory) {
    SoundSystem system(SND_DEVICE_MUTE);
    const std::u16string path = system.File("cat.ini", "[default]\nMute=0\n[voice]\nSolo=1\n[ui]\nMute=1\n");
    SndLoadCategoryFile(path.c_str());
    system.Start();
    system.Frame();
    // Mute=0 does not help the default category: a solo elsewhere still takes its limit to 0.
    EXPECT_EQ(0, SndCategoryGetLimit(SndCategoryFind(SndGetDefaultCategoryId())));
    EXPECT_EQ(0, SndCategoryGetLimit(SndCategoryFind(SndCategoryIdFromName("ui"))));
    EXPECT_EQ(8, SndCategoryGetLimit(SndCategoryFind(SndCategoryIdFromName("voice"))));
}

}  // namespace
