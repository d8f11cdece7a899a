// A Mesa frame test with the controls' placeholder art in its archive and the preferences scoped:
// what the pixel tests of the game's windows and controls stand on.
#pragma once

#include "Engine/Frame/Tests/FrameMesaFixture.h"
#include "Engine/Model/Model.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Tests/UiArtFiles.h"
#include "Game/Ui/UiInput.h"
#include "Testing/TempArchive.h"
#include "tools/UiArtGen.h"

namespace UiTesting {

class UiArtMesaTest : public FrameMesaTesting::FrameMesaTest {
protected:
    void SetUp() override {
        FrameMesaTest::SetUp();
        for (const auto& [fileId, bytes] : ArtFiles())
            m_archive.Put(fileId, bytes);
        m_prefs.Start();
    }
    void TearDown() override {
        FrameMesaTest::TearDown();
        UiInputReleaseArt();
        m_prefs.Stop();
        // A case that keeps unused models (as the program does) leaves the next one the default:
        // kept, the models read from this case's archive would stand in for the next case's files
        // of the same ids.
        ModelSetKeepUnused(0);
    }

    Testing::TempArchive m_archive;
    PrefTesting::PrefScope m_prefs;
};

}  // namespace UiTesting
