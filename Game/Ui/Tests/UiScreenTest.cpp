// The screenshots' file names: the next number after the largest, then the first free one.
#include "Game/Chat/Tests/ChatFixture.h"
#include "Game/Ui/UiScreen.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(UiScreenTest, TheNextPictureTakesTheNextFreeNumber) {
    struct Case {
        const char* what;
        std::vector<std::string> present;
        const char* expected;  // empty: no name left
    };
    // Fills the folder with vh001.jpg to vh999.jpg, every three-digit number from 1 up, so neither
    // the step past the largest nor the search for a gap can find a name.
    std::vector<std::string> all;
    for (uint32_t n = 1; n < 1000; ++n) {
        char name[16];
        std::snprintf(name, sizeof(name), "vh%03u.jpg", n);
        all.push_back(name);
    }
    // With 7 the largest the next is 8; with 999 present the search starts over, finds 1 taken and
    // gives 2.
    const Case cases[] = {
        {"an empty folder", {}, "vh001.jpg"},
        {"after the largest, whatever the extension", {"vh001.jpg", "vh007.bmp"}, "vh008.jpg"},
        {"after 999 the first gap", {"vh001.jpg", "vh999.jpg"}, "vh002.jpg"},
        {"letters read as 0", {"vhabc.jpg"}, "vh001.jpg"},
        {"other names are no pictures", {"shot.jpg", "vh12.jpg", "vh0042.jpg"}, "vh001.jpg"},
        {"every number taken", all, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so one case's pictures don't raise the next one's number.
        ChatTesting::CUserData data;
        std::filesystem::create_directories(data.File("Screens"));
        for (const std::string& name : c.present)
            Testing::WriteFileBytes(data.File("Screens/" + name), {1});
        char16_t path[260];
        const bool made = UiScreenMakePath(260, path);
        EXPECT_EQ(c.expected[0] != 0, made);
        if (made && c.expected[0]) {
            // Only the last nine characters, the length of "vh008.jpg", are compared, since the
            // folder before them depends on the test's data directory.
            EXPECT_EQ(Testing::Wide(c.expected),
                      std::u16string(path).substr(std::u16string(path).size() - 9));
        }
    }
}

}  // namespace
