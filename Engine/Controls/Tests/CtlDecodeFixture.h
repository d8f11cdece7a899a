// The control tests' start for coded texts: the text subsystem's fixture beside the controls' one,
// with a string table whose ids name labels, and coded strings of those labels kept for the test.
#pragma once

#include "Engine/Controls/Tests/CtlFixture.h"
#include "Engine/Text/Tests/TextTestFixture.h"

#include <deque>

namespace CtlTesting {

// The text subsystem's fixture run beside another: set up before it and torn down after it.
struct CtlTextSide : TextTesting::TextTest {
    void SetUpForFrame() { SetUp(); }
    void TearDownForFrame() { TearDown(); }
    void TestBody() override {}
    using TextTesting::TextTest::SetFiles;
    using TextTesting::TextTest::SetStrings;
};

class CtlDecodeTest : public CtlTest {
protected:
    explicit CtlDecodeTest(std::vector<std::u16string> labels) : m_labels(std::move(labels)) {}
    void SetUp() override {
        m_text.SetUpForFrame();
        CtlTest::SetUp();
        m_text.SetStrings(m_labels);
    }
    void TearDown() override {
        CtlTest::TearDown();
        m_text.TearDownForFrame();
    }
    // The coded string of a label's id.
    char16_t* Coded(const char16_t* label) {
        for (uint32_t id = 0; id < m_labels.size(); ++id) {
            if (m_labels[id] == label) {
                m_kept.push_back(TextEncodeId(id));
                return m_kept.back().data();
            }
        }
        ADD_FAILURE() << "no label";
        return nullptr;
    }

    // Changes the text and frame languages with FrameSetLanguage's use flags, then waits until
    // the parent hears of a decoded text: the notifications heard, with their data.
    std::vector<std::pair<uint32_t, intptr_t>> ChangeLanguage(uint32_t language, uint32_t useFlags,
                                                              uint32_t decodedNotify) {
        TextSetLanguage(language);
        FrameSetLanguage(language, useFlags);
        std::vector<std::pair<uint32_t, intptr_t>> heard;
        TextTesting::TickUntil([&] {
            for (const auto& h : Heard())
                heard.push_back(h);
            for (const auto& h : heard)
                if (h.first == decodedNotify)
                    return true;
            return false;
        });
        return heard;
    }

    CtlTextSide m_text;
    std::vector<std::u16string> m_labels;
    std::deque<std::u16string> m_kept;
};

}  // namespace CtlTesting
