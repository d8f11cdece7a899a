// The vendor pages' tests' start: the item interface fixture with the character client's world
// under it (a controlled character, so that the pages' requests leave), what the pages sent as
// words, and the sounds they played.
#pragma once

#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnPages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace VnPagesTesting {

struct CharState : CharTest::CharWorld {
    void TestBody() override {}
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    using CharWorld::Controlled;
    using CharWorld::harness;
};

constexpr AgentId ME = 40;
constexpr uint32_t PLAYER = 7;

// A message as sent: its id and its record's words after the id.
struct SentMsg {
    uint32_t id;
    std::vector<uint32_t> words;
};

inline std::vector<std::u16string>& Sounds() {
    static std::vector<std::u16string> sounds;
    return sounds;
}

class VnPagesTest : public GmItemTesting::ItemUiTest {
protected:
    void SetUp() override {
        ItemUiTest::SetUp();
        // The character world brings a property context of its own: the item client starts again
        // in it.
        m_char = std::make_unique<CharState>();
        m_char->Start();
        ItemCliSetConn(m_items->Conn());
        ASSERT_TRUE(m_items->Deliver({324, GmItemTesting::INV, 0}));
        m_char->Controlled(ME, PLAYER, 1000, 1000);
        Sounds().clear();
        VnSetSoundProc([](const char16_t* name) { Sounds().push_back(name); });
        m_char->harness.Sent();
    }
    void TearDown() override {
        VnSetSoundProc(nullptr);
        // The pages ask the character client while they go: before its world does.
        for (HFrame page : m_pages)
            if (FrameIsValid(page))
                FrameDestroy(page);
        m_pages.clear();
        FrameInputStop();
        UiIconItemCache()->Clear();
        ItemCliReset();
        if (m_char)
            m_char->Stop();
        m_char.reset();
        ItemUiTest::TearDown();
    }
    std::vector<SentMsg> Sent() {
        std::vector<SentMsg> out;
        for (const Testing::MsgPeerMessage& m : m_char->harness.Sent()) {
            SentMsg s{m.id, {}};
            s.words.resize(m.record.size() / 4 - 1);
            std::memcpy(s.words.data(), m.record.data() + 4, s.words.size() * 4);
            out.push_back(s);
        }
        return out;
    }
    // The ids of what was sent since the last look.
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const SentMsg& m : Sent())
            ids.push_back(m.id);
        return ids;
    }
    // An item with an element code (592) and a type, placed in bag 0 of the player's inventory.
    void Material(uint32_t id, uint32_t element, uint32_t quantity, uint32_t type = VN_MATERIAL_TYPE,
                  uint32_t flags = 0) {
        ASSERT_TRUE(m_items->Deliver({350, id, GmItemTesting::ICON_FILE, type, 0, 0, 0, 0, flags, 10}));
        const std::vector<uintptr_t> values = {
            352, id, 5, quantity, uintptr_t(m_name.c_str()), 1, ItemCodeMake(592, element, 0)};
        ASSERT_TRUE(m_items->Deliver(values.data(), uint32_t(values.size())));
    }
    void Bag0() {
        MakeItem(150, 0, 1);
        ASSERT_TRUE(m_items->Deliver({319, GmItemTesting::INV, 1, 0, 50, 50, 150}));
    }
    void Place(uint32_t id, uint32_t slot) {
        ASSERT_TRUE(m_items->Deliver({318, GmItemTesting::INV, id, 50, slot}));
    }
    void Stat(uint32_t stat, uint32_t value) {
        uint32_t values[CHAR_STATS] = {};
        values[stat] = value;
        CharCliRecvStats(values);
    }

    HFrame Page(FrameProc proc, uint32_t styles, Rect rect, void* createParam) {
        const HFrame page = Control(proc, styles, rect, createParam);
        m_pages.push_back(page);
        return page;
    }

    std::unique_ptr<CharState> m_char;
    std::vector<HFrame> m_pages;
};

}  // namespace VnPagesTesting
