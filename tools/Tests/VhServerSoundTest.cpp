// The local server's sound settings files, read by the sound system as the game's start reads them.
#include "Engine/Sound/Tests/SndTestUtil.h"
#include "Testing/LogCapture.h"
#include "tools/VhServerSound.h"

namespace {

TEST(VhServerSound, SettingsFilesLoadWithoutAnyComplaint) {
    SndTest::SoundSystem system(SND_DEVICE_MUTE);
    Testing::LogCapture log;
    const std::u16string categories = system.File("categories.ini", VhServerSoundCategoryFile());
    const std::u16string reverb = system.File("reverb.ini", VhServerSoundReverbFile());
    SndLoadCategoryFile(categories.c_str());
    EXPECT_TRUE(SndLoadEaxFile(reverb.c_str()));
    // Every name, key and value was taken as it stands: the readers log whatever they refuse.
    for (const Testing::LogLine& line : log.Lines())
        ADD_FAILURE() << line.text;
}

}  // namespace
