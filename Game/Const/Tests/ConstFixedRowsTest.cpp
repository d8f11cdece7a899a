// Rows whose every value is fixed: the program's built-in texts, the names of character
// properties, attributes, text styles, world rows, render colours and the appearance choices.
#include "Game/Const/Const.h"
#include "Testing/Testing.h"

#include <string>
#include <vector>

namespace {

// A text's position in the list is its row number, so inserting or dropping a line shifts the
// expectations for all rows after it. The strings are compared as stored, before any formatting,
// so placeholders such as %u and %S and the menu ampersands must match too. If the list is shorter
// than TEXTEMBS, the language fills the remaining entries with null, and those rows get no text
// check.
TEST(ConstFixedRows, EmbeddedTextsInEnglish) {
    // Rows 38 and 39 are the web sites' addresses, chosen with the sites.
    const char* const english[TEXTEMBS] = {
        "Varnholt is currently installed at this location:",
        "What would you like to do?",
        "Internet Cafe Setup",
        "> Run Varnholt from its current location",
        "> Reinstall Varnholt to its current location",
        "> Uninstall Varnholt",
        "> Patch Varnholt",
        "Repairing data archive...",
        "Unable To Connect\n\nVarnholt is unable to connect to the Halvane network. Please verify that your "
        "Internet connection is working, or try again in a few minutes.",
        "Unable To Install\n\nThe installer could not write Varnholt to the specified directory. Please "
        "check that you have administrative access, that you have permission to install programs in the "
        "specified directory, and that there is sufficient space available on the drive.",
        "Unable To Open Archive File\n\nVarnholt is unable to access its archive file %S. Please verify that "
        "this file is accessible and writeable, and that no other program is currently using it.",
        "Already Running\n\nVarnholt is unable to start because another copy is already running on this "
        "computer, or because the application has insufficient rights to successfully detect whether another "
        "copy is already running on this computer.",
        "Change...",
        "OK",
        "Connecting to Halvane",
        "Connecting to Halvane...",
        "Downloading...",
        "Downloading %u.%uMB (%uKB/sec)",
        "Downloading %uKB (%uKB/sec)",
        "Decompressing",
        "Loading",
        "Download failed!",
        "%u file remaining",
        "%u files remaining",
        "Installing data archive...",
        "Please insert disc %u.",
        "Disable virus scanner if you experience installation issues.",
        "Varnholt",
        "&Location",
        "&Folders",
        "Select installation folder",
        "Invalid folder name",
        "Error: unable to create folder.",
        "OK",
        "Cancel",
        "C:\\Program Files",
        "Varnholt Web Site",
        "Varnholt Support Web Site",
        nullptr,
        nullptr,
        "The location you've chosen to install Varnholt is on a disk that doesn't have enough free space.\n  "
        "  Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location or free additional "
        "disk space to proceed with installation.",
        "Uninstall Successful",
        "&Send report to Halvane",
        "Don't send",
        "A serious error has occurred that prevents the program from continuing to run; however, your help "
        "can help prevent this error from occurring in the future by reporting the error to Halvane. Please "
        "press the send button to report this error.",
        "Your assistance in tracking this error is greatly appreciated, and your email address will not be "
        "used for any purpose other than in relation to this error report.",
        "&Please enter any notes you think might be helpful to solving this problem.",
        "&Include email reply address",
        "Your error log has been sent to Halvane. Your help is appreciated!",
        "An error prevented your email from being sent to Halvane!",
        "Cancel send:%u",
        "Sho&w details >>",
        "Varnholt",
        "Yes",
        "No",
        "OK",
        "Do you want to continue?",
        "Varnholt has detected that your System\xE2\x80\x99s Video Card is an unsupported hardware device. "
        "Please be certain that your Video Card meets the minimum system requirements to play Varnholt as "
        "intended.",
        "Varnholt has encountered an unrecoverable graphics driver error and must terminate.\n\nClicking on "
        "the URL below will open a web page with more information.",
        "Unable to initialize 3D output. Please verify that you have installed DirectX 9 and an updated "
        "video driver.\n\nClick the URL below to open a web page with more information.",
        "Unable to revert to previous video settings. Please verify that you have installed DirectX 9 and an "
        "updated video driver.\n\nClick the URL below to open a web page with more information.",
        "Gathering adapter settings",
        "Detecting network connections",
        "Discovering external address",
        "Checking server connectivity",
        "Tracing network routes",
        "Running DirectX diagnostic",
        "Testing",
        "Complete",
        "&Cancel",
        "Canceling",
        "&View results"};
    for (uint32_t row = 0; row < TEXTEMBS; ++row) {
        // The id is checked before the null test below, so rows 38 and 39 still have to sit at
        // their own index even though their texts are not compared here.
        EXPECT_EQ(row, ConstTxtEmbGetRow(row)->id);
        if (!english[row])
            continue;
        // Column 0 holds the English text. Wrapping the expected side in std::string makes this a
        // comparison of characters, not of pointers. From row 61, "Gathering adapter settings",
        // the same text is required in each of the TEXTEMB_COLUMNS columns, so translating one of
        // those rows fails the inner loop.
        EXPECT_EQ(std::string(english[row]), ConstTxtEmbGetUtf8(row, 0)) << row;
        // The diagnostic tool's texts are English in every column.
        for (uint32_t column = 0; row >= 61 && column < TEXTEMB_COLUMNS; ++column)
            EXPECT_EQ(std::string(english[row]), ConstTxtEmbGetUtf8(row, column)) << row << " " << column;
    }
}

// These getters return text ids, not strings, so the test pins numbers and needs no text to be
// loaded. Runs of consecutive ids are written as arithmetic, and ids that break a run are listed
// one by one.
TEST(ConstFixedRows, ChapterAndCharacterNames) {
    // The three lists run in parallel, indexed by chapter, and hold six entries each. A larger
    // CHAPTERS needs a new entry in each of them, or the loop reads past their ends.
    const uint32_t titles[] = {41844, 41845, 41846, 41847, 57896, 72577};
    const uint32_t labels[] = {2153, 2155, 40924, 40926, 57897, 72578};
    const uint32_t names[] = {2154, 40923, 40925, 40927, 57898, 72579};
    for (uint32_t c = 0; c < CHAPTERS; ++c) {
        EXPECT_EQ(titles[c], ConstChapterGetTitle(c));
        EXPECT_EQ(labels[c], ConstChapterGetLabel(c));
        EXPECT_EQ(names[c], ConstChapterGetName(c));
    }
    // Condition names sit on every second id: condition 0 expects 24968, condition 1 expects 24970
    // and condition 8 expects 24984.
    for (uint32_t c = 0; c < 9; ++c)
        EXPECT_EQ(24968 + 2 * c, ConstCharGetConditionName(c));
    // The ids do not follow the damage index. 2005 and 2011 are missing from the run and turn up
    // at indexes 11 and 12, and index 13 repeats 2009, the id of index 7. Sorting this list would
    // therefore break it.
    const uint32_t damageAlt[] = {2001, 2002, 2003, 2004, 2006, 2007, 2008,
                                  2009, 2010, 2012, 2013, 2005, 2011, 2009};
    // Each id is 13 above the one at the same index in damageAlt, for example 2014 against 2001
    // and 2018 against 2005, so index 13 repeats index 7 here as well.
    const uint32_t damage[] = {2014, 2015, 2016, 2017, 2019, 2020, 2021,
                               2022, 2023, 2025, 2026, 2018, 2024, 2022};
    for (uint32_t d = 0; d < 14; ++d) {
        EXPECT_EQ(damageAlt[d], ConstCharGetDamageAltName(d)) << d;
        EXPECT_EQ(damage[d], ConstCharGetDamageName(d)) << d;
    }
    // The order is the kind's index, not the id's. Each slaying id below is 369 above its kind id:
    // index 0 pairs 2039 with 2408, and index 11 pairs 2034 with 2403.
    const uint32_t kind[] = {2039, 2028, 2038, 2035, 2036, 2033, 2031, 2037, 2029, 2030, 2032, 2034};
    const uint32_t slaying[] = {2408, 2397, 2407, 2404, 2405, 2402, 2400, 2406, 2398, 2399, 2401, 2403};
    for (uint32_t k = 0; k < 12; ++k) {
        EXPECT_EQ(kind[k], ConstCharGetKindName(k)) << k;
        EXPECT_EQ(slaying[k], ConstCharGetKindSlayingName(k)) << k;
    }
    // Medals are checked from 1 to 3, and the ids of 2 and 3 are crossed: medal 2 expects 33635
    // and medal 3 expects 33634. A formula of base plus index would get both wrong.
    EXPECT_EQ(33633u, ConstCharGetMissionMedalName(1));
    EXPECT_EQ(33635u, ConstCharGetMissionMedalName(2));
    EXPECT_EQ(33634u, ConstCharGetMissionMedalName(3));
    // Professions 0 to 8 take consecutive ids, so profession 8 expects the name 2048. Profession 9
    // has its own id, and the last branch serves 10 and anything above it, so adding a profession
    // means extending these conditions.
    for (uint32_t p = 0; p < CHAR_PROFESSIONS; ++p) {
        EXPECT_EQ(p < 9 ? 2040 + p : (p == 9 ? 31548u : 31549u), ConstCharGetProfessionName(p));
        EXPECT_EQ(p < 9 ? 2049 + p : (p == 9 ? 31553u : 31554u), ConstCharGetProfessionAbbrev(p));
        // The last two descriptions are far apart, 31556 and 34524, unlike the names and
        // abbreviations, whose last two ids are neighbours.
        EXPECT_EQ(p < 9 ? 2058 + p : (p == 9 ? 31556u : 34524u), ConstCharGetProfessionDesc(p));
        // The value is one more than the chapter index used by the appearance counts. Professions
        // 7 and 8 expect 2 here and have their choices under chapter 1 there; 9 and 10 expect 3
        // and have theirs under chapter 2. Professions 1 to 6 expect 0 and have choices in all
        // three chapters.
        EXPECT_EQ(p < 7 ? 0u : p < 9 ? 2u : 3u, ConstCharGetProfessionChapter(p));
    }
}

// The row's position is the attribute's number, and the rows are not fully grouped by profession:
// 35 belongs to 7 and 36 to 8, after both groups have ended, and 11 owns rows 26 to 28 and again
// 45 to 50. Professions 1 to 10 each have exactly one row with the primary flag, and the rows of
// 11 have none. A description id is the name id plus one, except in row 39, where 36890 goes with
// 36914.
TEST(ConstFixedRows, AttributesBelongToTheirProfessions) {
    // profession, name, description, primary flag
    const uint32_t rows[ATTRIB_COUNT][4] = {
        {5, 2078, 2079, 1},      {5, 2080, 2081, 0},      {5, 2082, 2083, 0},      {5, 2084, 2085, 0},
        {4, 2086, 2087, 0},      {4, 2090, 2091, 0},      {4, 2092, 2093, 1},      {4, 2088, 2089, 0},
        {6, 2094, 2095, 0},      {6, 2096, 2097, 0},      {6, 2100, 2101, 0},      {6, 2102, 2103, 0},
        {6, 2098, 2099, 1},      {3, 2106, 2107, 0},      {3, 2110, 2111, 0},      {3, 2108, 2109, 0},
        {3, 2104, 2105, 1},      {1, 2112, 2113, 1},      {1, 2114, 2115, 0},      {1, 2116, 2117, 0},
        {1, 2118, 2119, 0},      {1, 2120, 2121, 0},      {2, 2128, 2129, 0},      {2, 2130, 2131, 1},
        {2, 2132, 2133, 0},      {2, 2134, 2135, 0},      {11, 2122, 2123, 0},     {11, 2124, 2125, 0},
        {11, 2126, 2127, 0},     {7, 2138, 2139, 0},      {7, 2140, 2141, 0},      {7, 2142, 2143, 0},
        {8, 2144, 2145, 0},      {8, 2148, 2149, 0},      {8, 2150, 2151, 0},      {7, 2136, 2137, 1},
        {8, 2146, 2147, 1},      {9, 36640, 36641, 0},    {9, 34005, 34006, 0},    {9, 36890, 36914, 0},
        {9, 36915, 36916, 1},    {10, 36642, 36643, 0},   {10, 36917, 36918, 0},   {10, 36919, 36920, 0},
        {10, 36921, 36922, 1},   {11, 71982, 71983, 0},   {11, 100257, 100258, 0}, {11, 100261, 100262, 0},
        {11, 100259, 100260, 0}, {11, 100263, 100264, 0}, {11, 100265, 100266, 0},
    };
    for (uint32_t i = 0; i < ATTRIB_COUNT; ++i) {
        EXPECT_EQ(rows[i][0], ConstAttribGetProfession(i)) << i;
        EXPECT_EQ(rows[i][1], ConstAttribGetName(i)) << i;
        EXPECT_EQ(rows[i][2], ConstAttribGetDescription(i)) << i;
        // The mask keeps the lowest bit, the primary flag. Other bits of the flags may change
        // without failing this test.
        EXPECT_EQ(rows[i][3], ConstAttribGetFlags(i) & 1) << i;
    }
}

// A style's index is also its id, and its colour is held as three separate components. The
// expected rows are therefore in id order, and a style inserted in the middle renumbers those that
// follow.
TEST(ConstFixedRows, TextStyles) {
    const struct {
        uint32_t font, flags, red, green, blue;
        const char16_t* name;
    } styles[] = {
        {0, 0, 240, 240, 240, u"Body"},
        {1, 0, 255, 255, 255, u"Emphasis"},
        {0, 0, 180, 180, 180, u"Deemphasis"},
        {0, 66, 255, 234, 184, u""},
        {0, 66, 160, 160, 160, u""},
        {0, 66, 255, 245, 223, u""},
        {2, 64, 255, 241, 215, u""},
        {3, 64, 255, 245, 223, u"Header1"},
        {4, 64, 255, 234, 184, u"Header2"},
        {6, 16, 235, 215, 160, u"BannerSub"},
        {7, 16, 255, 235, 180, u""},
        {5, 64, 240, 240, 240, u""},
        {0, 0, 15, 15, 15, u""},
        {3, 0, 0, 10, 32, u""},
        {4, 0, 0, 21, 71, u""},
    };
    // The bound is written out and matches the fifteen rows above. A row added to the list is not
    // checked until this number grows with it.
    for (uint32_t i = 0; i < 15; ++i) {
        const ConstTextStyle* style = ConstTxtStyleGet(i);
        EXPECT_EQ(i, style->id);
        EXPECT_EQ(styles[i].font, style->font) << i;
        EXPECT_EQ(styles[i].flags, style->flags) << i;
        EXPECT_EQ(styles[i].red, style->red) << i;
        EXPECT_EQ(styles[i].green, style->green) << i;
        EXPECT_EQ(styles[i].blue, style->blue) << i;
        // Both sides become std::u16string so that the characters are compared, not the addresses.
        // That needs a real pointer on each side, so a style without a name holds an empty string
        // and not null.
        EXPECT_EQ(std::u16string(styles[i].name), std::u16string(style->name)) << i;
    }
}

// Both halves walk fixed tables by index, eleven glows and eight markers. The glow comparison
// masks the colour to its low 24 bits, so whatever the table keeps above them is left unchecked.
TEST(ConstFixedRows, GlowsAndNpcMarkers) {
    const uint32_t glow[] = {0x005E94, 0x409400, 0xC00000, 0x008000, 0x800080, 0x0000C0,
                             0xE987A7, 0xC8C800, 0x848EB5, 0x8CF7F7, 0x606000};
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_EQ(glow[i], ConstGlowGet(i)->color & 0xFFFFFF) << i;
    // Two marker rows repeat others on purpose of the check: 4 has the same three files as 3, and
    // 5 the same as 0. The order within a row matters, since k indexes the files array directly.
    const uint32_t markers[8][3] = {{22568, 330414, 330418},  {266103, 330415, 330419},
                                    {266104, 330416, 330420}, {275832, 330417, 330421},
                                    {275832, 330417, 330421}, {22568, 330414, 330418},
                                    {333482, 333484, 333486}, {333483, 333485, 333487}};
    for (uint32_t i = 0; i < 8; ++i)
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(markers[i][k], ConstNpcBangGet(i)->files[k]) << i;
}

// Rows 7 and 8 repeat rows 0 and 3 word for word. In each row x plus width stays within chunkCX
// times 512, and y plus height within chunkCY times 512. World 3, for instance, has 416 + 1632 =
// 2048, which is exactly 4 times 512, and 256 + 1280 = 1536 against 8 times 512. A changed
// rectangle or grid should be checked against the other.
TEST(ConstFixedRows, WorldsAndChapterMaps) {
    // first, chunk, parchment and satellite grids, 512, then x, y, width, height
    const uint32_t worlds[WORLDS][12] = {
        {1, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216},  {1, 4, 8, 1, 2, 512, 1, 2, 286, 190, 1536, 1440},
        {2, 16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608},  {0, 4, 8, 2, 4, 512, 1, 2, 416, 256, 1632, 1280},
        {3, 16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608},  {3, 4, 8, 2, 4, 512, 1, 2, 384, 0, 1664, 960},
        {4, 8, 16, 2, 4, 512, 2, 4, 0, 0, 4096, 3072},   {1, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216},
        {0, 4, 8, 2, 4, 512, 1, 2, 416, 256, 1632, 1280}};
    for (uint32_t i = 0; i < WORLDS; ++i) {
        const ConstWorld* w = ConstWorldGetData(i);
        // The named fields are laid out in the column order of the expected rows, so one loop can
        // compare them and report the failing word by number. A field moved here has to move in
        // all the rows above too.
        const uint32_t got[12] = {w->first,       w->chunkCX, w->chunkCY,     w->parchmentCX,
                                  w->parchmentCY, w->word512, w->satelliteCX, w->satelliteCY,
                                  w->x,           w->y,       w->width,       w->height};
        for (uint32_t k = 0; k < 12; ++k)
            EXPECT_EQ(worlds[i][k], got[k]) << "world " << i << " word " << k;
    }
    // The first three numbers are the maps and the fourth is the count. The count is not the
    // number of maps filled in: chapter 1 lists three maps with a count of 2, and chapter 2 three
    // maps with a count of 1. Chapters 4 and 5 have the same row, with one map repeated three
    // times.
    const uint32_t chapters[CHAPTERS][4] = {{248, 315, 280, 3}, {55, 316, 148, 2},  {194, 317, 416, 1},
                                            {449, 498, 514, 2}, {883, 883, 883, 3}, {883, 883, 883, 3}};
    for (uint32_t c = 0; c < CHAPTERS; ++c) {
        const ConstMissionChapter* row = ConstMissionGetChapterData(c);
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(chapters[c][k], row->maps[k]) << c;
        EXPECT_EQ(chapters[c][3], row->count) << c;
    }
    // The range runs past both ends of the team maps, so the edges are pinned: 720 and 726 must
    // answer false, 721 and 725 true.
    for (uint32_t map = 715; map < 730; ++map)
        EXPECT_EQ(map >= 721 && map <= 725, ConstColorHasTeamMaps(map)) << map;
}

// Features 0 and 2 have separate rows for each sex, while 1 and 7 share one row. A zero is an
// expected answer too: professions 7 and 8 have choices only in chapter 1, and 9 and 10 only in
// chapter 2, so asking for them elsewhere must return 0.
TEST(ConstFixedRows, EveryAppearanceCount) {
    // feature, chapter, sex (2 for both), then professions 1 to 10
    const struct {
        uint32_t feature, chapter, sex;
        // Professions start at 1, so profession p is at index p - 1.
        uint32_t count[10];
    } rows[] = {

        {0, 0, 0, {9, 11, 10, 11, 12, 11, 0, 0, 0, 0}},    {0, 0, 1, {16, 13, 11, 15, 13, 12, 0, 0, 0, 0}},
        {0, 1, 0, {7, 7, 7, 7, 7, 7, 7, 7, 0, 0}},         {0, 1, 1, {7, 7, 7, 7, 7, 8, 7, 7, 0, 0}},
        {0, 2, 0, {8, 8, 8, 8, 8, 8, 0, 0, 10, 8}},        {0, 2, 1, {8, 8, 8, 8, 8, 8, 0, 0, 9, 9}},
        {1, 0, 2, {8, 7, 5, 11, 8, 10, 0, 0, 0, 0}},       {1, 1, 2, {8, 8, 5, 11, 8, 10, 7, 7, 0, 0}},
        {1, 2, 2, {16, 16, 16, 16, 16, 16, 0, 0, 16, 16}}, {2, 0, 0, {9, 10, 12, 9, 8, 9, 0, 0, 0, 0}},
        {2, 0, 1, {10, 10, 10, 11, 10, 9, 0, 0, 0, 0}},    {2, 1, 0, {9, 8, 8, 8, 8, 9, 8, 9, 0, 0}},
        {2, 1, 1, {10, 10, 10, 10, 10, 10, 10, 10, 0, 0}}, {2, 2, 0, {9, 9, 10, 10, 9, 9, 0, 0, 11, 12}},
        {2, 2, 1, {9, 9, 8, 11, 9, 9, 0, 0, 13, 11}},      {7, 0, 2, {8, 7, 7, 7, 6, 9, 0, 0, 0, 0}},
        {7, 1, 2, {7, 7, 6, 6, 6, 6, 6, 7, 0, 0}},         {7, 2, 2, {8, 8, 8, 8, 8, 8, 0, 0, 8, 8}}};
    // The sex test sits in the innermost loop's condition. A row for sex 0 runs its ten
    // professions when sex is 0 and none when it is 1, while a row marked 2 runs them for both,
    // giving twenty checks.
    for (const auto& r : rows)
        for (uint32_t sex = 0; sex < 2; ++sex)
            for (uint32_t p = 1; p <= 10 && (r.sex == 2 || r.sex == sex); ++p)
                EXPECT_EQ(r.count[p - 1], ConstCharGetAppearanceCount(r.feature, r.chapter, p, sex))
                    << r.feature << " " << r.chapter << " " << sex << " " << p;
}

// The restyling lists that take only some choices of a chapter.
TEST(ConstFixedRows, RestylingListsTakeTheirChaptersChoicesInOrder) {
    // The split function turns an index in the joined list of all chapters into a chapter and the
    // choice's number within that chapter. The run starts at index first, and locals gives the
    // expected choices in order, so the index after the last one is not examined.
    const auto expectRun = [](auto split, uint32_t first, const std::vector<uint32_t>& locals,
                              uint32_t chapter, const char* what) {
        for (uint32_t i = 0; i < locals.size(); ++i) {
            // 99 is neither a choice nor a chapter in the runs below, so a split that leaves an
            // output unwritten fails the comparison. Declaring both inside the loop keeps an
            // earlier answer from standing in for a missing one.
            uint32_t local = 99, got = 99;
            split(first + i, &local, &got);
            EXPECT_EQ(locals[i], local) << what << " " << first + i;
            EXPECT_EQ(chapter, got) << what << " " << first + i;
        }
    };
    const auto hairStyle = [](uint32_t profession, uint32_t sex) {
        // The inner lambda outlives the call that made it, so it must capture profession and sex
        // by value; references would dangle by the time expectRun uses them. It also reorders the
        // arguments, since sex comes after the outputs here.
        return [=](uint32_t i, uint32_t* l, uint32_t* c) {
            ConstCharSplitAppearance2(i, profession, l, c, sex);
        };
    };
    // No sex is passed for this feature or for skin, in line with the appearance counts, where
    // features 1 and 7 have a single row for both sexes.
    const auto hairColor = [](uint32_t profession) {
        return [=](uint32_t i, uint32_t* l, uint32_t* c) { ConstCharSplitAppearance1(i, profession, l, c); };
    };
    const auto skin = [](uint32_t profession) {
        return [=](uint32_t i, uint32_t* l, uint32_t* c) { ConstCharSplitAppearance7(i, profession, l, c); };
    };
    // The start index is the number of choices taken from the chapters before. Style 3/1 has 10 in
    // chapter 0, so chapter 1 starts at 10; it has 10 choices there too but 6 is left out, so nine
    // are taken and chapter 2 starts at 19. Changing one list moves the start of the next.
    expectRun(hairStyle(3, 1), 10, {0, 1, 2, 3, 4, 5, 7, 8, 9}, 1, "style 3/1 chapter 1");
    expectRun(hairStyle(3, 1), 19, {0, 1, 2, 4, 5, 6, 7}, 2, "style 3/1 chapter 2");
    // Here choice 0 is the one left out, in both later chapters. Chapter 0 gives 12 entries,
    // chapter 1 gives seven of its eight, and chapter 2 starts at 12 + 7 = 19.
    expectRun(hairStyle(3, 0), 12, {1, 2, 3, 4, 5, 6, 7}, 1, "style 3/0 chapter 1");
    expectRun(hairStyle(3, 0), 19, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 2, "style 3/0 chapter 2");
    // Nine choices from chapter 0 and all nine of chapter 1 put the start at 18. Of chapter 2's
    // nine choices, 1 is left out.
    expectRun(hairStyle(1, 0), 18, {0, 2, 3, 4, 5, 6, 7, 8}, 2, "style 1/0 chapter 2");
    expectRun(hairColor(2), 7, {0, 1, 6, 7}, 1, "hair 2");
    expectRun(hairColor(3), 5, {0, 1, 3}, 1, "hair 3");
    // A single choice out of the eleven in chapter 1 is taken, so index 11 must give choice 8, not
    // choice 0.
    expectRun(hairColor(4), 11, {8}, 1, "hair 4");
    expectRun(hairColor(5), 8, {0, 2, 3, 5, 6, 7}, 1, "hair 5");
    expectRun(hairColor(6), 10, {0, 4, 5, 7}, 1, "hair 6");
    expectRun(skin(1), 8, {0, 1, 2, 3, 4, 6}, 1, "skin 1");
    expectRun(skin(2), 7, {0, 1, 2, 3, 4, 6}, 1, "skin 2");
    expectRun(skin(5), 6, {0, 1, 2, 3, 4}, 1, "skin 5");
    // The five choices taken from chapter 1 end at index 10, so chapter 2 starts at 11. This run
    // covers seven of that chapter's eight choices, 0 to 6.
    expectRun(skin(5), 11, {0, 1, 2, 3, 4, 5, 6}, 2, "skin 5");
}

}  // namespace
