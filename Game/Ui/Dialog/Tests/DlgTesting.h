// What the dialog tests share: the interface fixture with a started sound system (on a recording
// back end in the mute device's slot), coded texts to compare with, and user choices sent as the
// controls would send them.
#pragma once

#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextFile.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/Dialog/DlgInt.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Testing/FakeClock.h"
#include "Testing/GrRecorder.h"
#include "Testing/SoundRecorder.h"
#include "Testing/StringFileWriter.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace DlgTesting {

// The preferences' change messages reach the frames as the program's host sends them.
inline void ForwardPrefMessage(uint32_t message, uint32_t pref, uintptr_t value) {
    PrefTesting::State().messages.push_back({message, pref, value});
    UiPrefBroadcast(message, pref, value);
}

class DlgTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTesting::UiTest::SetUp();
        m_host = PrefTesting::FakeHost();
        m_host.broadcast = ForwardPrefMessage;
        PrefSetHost(&m_host);
        m_sound = std::make_unique<Testing::SoundRecorder>(SND_DEVICE_MUTE);
        SndLoadCategoryFile(nullptr);
        SndSetDeviceType(SND_DEVICE_MUTE);
        SndInit(1);
    }
    void TearDown() override {
        FrameDestroyChildren(m_parent);
        SndShutdown();
        SndSetDeviceType(SND_DEVICE_DEFAULT);
        m_sound.reset();
        PrefSetHost(&PrefTesting::FakeHost());
        UiTesting::UiTest::TearDown();
    }

    static std::u16string Coded(TextId id) {
        TArray<char16_t> buffer;
        return TextEncodeIdToBuffer(&buffer, id);
    }
    static std::u16string Literal(const char16_t* text) {
        TArray<char16_t> buffer;
        return TextEncodeToBuffer(&buffer, DLG_TEXT_LITERAL, TEXT_PARAM_LITERAL1, text, TEXT_PARAM_END);
    }
    static std::u16string TextOf(HFrame frame) {
        TArray<char16_t> text;
        CtlTextGetCodedText(frame, &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    std::u16string ChildText(HFrame parent, uint32_t code) { return TextOf(FrameGetChild(parent, code)); }

    // A control telling its parent what the user did.
    static void Tell(HFrame parent, uint32_t code, uint32_t notify, intptr_t value = 0) {
        FrameNotify(FrameGetChild(parent, code), notify, reinterpret_cast<void*>(value), nullptr);
    }
    static void MoveSlider(HFrame parent, uint32_t code, int32_t value) {
        DlgSliderSetValue(FrameGetChild(parent, code), value);
        Tell(parent, code, CTL_SLIDER_NOTIFY_CHANGED, value);
    }
    static void Check(HFrame parent, uint32_t code, bool on) {
        DlgSetChecked(parent, code, on);
        Tell(parent, code, on ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED);
    }
    static void Choose(HFrame parent, uint32_t code, uint32_t index) {
        DlgDropListSelect(FrameGetChild(parent, code), index);
        Tell(parent, code, CTL_DROPLIST_NOTIFY_CHANGED, index);
    }
    static void Click(HFrame parent, uint32_t code) { Tell(parent, code, CTL_BTN_NOTIFY_CLICKED); }

    std::unique_ptr<Testing::SoundRecorder> m_sound;
    PrefHost m_host = {};
};

// A graphics device on the recording back end, windowed, for the pages that read and set its modes.
class DlgGrTest : public DlgTest {
protected:
    explicit DlgGrTest(uint32_t interfaceId = GR_INTERFACE_DX9) : m_recorder(interfaceId) {}
    void SetUp() override {
        DlgTest::SetUp();
        // The device reads the clock of this thread's context.
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        m_device = GrDeviceCreate(m_recorder.InterfaceId(), 0, nullptr);
        ASSERT_TRUE(m_device);
        for (uint32_t mode : {GR_MODE_WINDOWED, GR_MODE_FULLSCREEN}) {
            GrDeviceSetModeMetric(m_device, mode, GR_METRIC_WIDTH, 1024);
            GrDeviceSetModeMetric(m_device, mode, GR_METRIC_HEIGHT, 768);
        }
        ASSERT_TRUE(GrDeviceSetMode(m_device, GR_MODE_WINDOWED));
    }
    void TearDown() override {
        DlgTest::TearDown();
        if (m_device) {
            GrDeviceFlush(m_device);
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
        }
    }
    uint32_t Metric(uint32_t mode, uint32_t metric) { return GrDeviceGetModeMetric(m_device, mode, metric); }
    void SetBoth(uint32_t metric, uint32_t value) {
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, metric, value);
        GrDeviceSetModeMetric(m_device, GR_MODE_FULLSCREEN, metric, value);
    }

    Testing::GrRecorder m_recorder;
    HGrDevice m_device = nullptr;
};

// String files of the languages in the interface tests' archive: the given strings, every other
// one empty; files no given string falls in are never read. The archive file ids go to files, and
// each file's bytes to bytes when given (a test may take a file away and put it back later).
inline void NoStringDownload(uint32_t) {}
// The same in a given archive (a Mesa test's own).
inline void SetStringsIn(Testing::TempArchive* archive,
                         const std::map<uint32_t, std::map<uint32_t, std::u16string>>& languages,
                         std::vector<uint32_t>* files, std::map<uint32_t, std::string>* bytes = nullptr) {
    constexpr uint32_t PER_FILE = 4096;
    constexpr uint32_t FIRST_FILE_ID = 900000;
    TextUpdate(NoStringDownload, PER_FILE);
    for (const auto& [language, strings] : languages) {
        std::map<uint32_t, std::vector<std::string>> chunks;
        for (const auto& [id, text] : strings) {
            auto& records = chunks[id / PER_FILE];
            records.resize(PER_FILE, Testing::StringRecordPlain(u""));
            records[id % PER_FILE] = Testing::StringRecordPlain(text);
        }
        std::vector<std::u16string> paths;
        for (uint32_t i = 0; i <= chunks.rbegin()->first; ++i) {
            char16_t path[3];
            TextFileMakeArchivePath(FIRST_FILE_ID + language * 100 + i, path);
            paths.push_back(path);
        }
        for (const auto& [index, records] : chunks) {
            Testing::StringFileWriter file;
            for (const std::string& record : records)
                file.Add(record);
            archive->Put(FIRST_FILE_ID + language * 100 + index, file.Bytes());
            files->push_back(FIRST_FILE_ID + language * 100 + index);
            if (bytes)
                (*bytes)[FIRST_FILE_ID + language * 100 + index] = file.Bytes();
        }
        std::vector<const char16_t*> pointers;
        for (const std::u16string& path : paths)
            pointers.push_back(path.c_str());
        TextSetLanguageFiles(language, uint32_t(pointers.size()), pointers.data());
    }
}
inline void SetStrings(const std::map<uint32_t, std::map<uint32_t, std::u16string>>& languages,
                       std::vector<uint32_t>* files, std::map<uint32_t, std::string>* bytes = nullptr) {
    SetStringsIn(UiTesting::UiTest::s_archive, languages, files, bytes);
}
inline void RemoveStrings(const std::vector<uint32_t>& files) {
    for (uint32_t fileId : files)
        UiTesting::UiTest::s_archive->Remove(fileId);
}

}  // namespace DlgTesting
