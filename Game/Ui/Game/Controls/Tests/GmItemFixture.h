// The item controls' tests' start: the interface fixture with the item client over a message
// harness, items made from the server's records, and the item models' stand-in picture in the art
// archive (what the icon cache gives an item whose model has none).
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Game/Composite/Composite.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiIcon.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace GmItemTesting {

inline constexpr uint32_t ITEM_PROTOCOL = 0x76;
inline constexpr uint32_t INV = 12;
inline constexpr uint32_t ITEM_A = 40;
inline constexpr uint32_t ITEM_B = 41;
inline constexpr uint32_t ICON_FILE = 0x2F0001;  // no such file in the archive: the icon is still to come

class ItemUiTest : public UiTesting::UiTest {
protected:
    // The item models' stand-in picture, which the icon cache gives an item whose model has none.
    static void SetUpTestSuite() {
        UiTest::SetUpTestSuite();
        s_archive->Put(COMPOSITE_UI_DEFAULT_FILE, UiArt::IconFile(COMPOSITE_UI_DEFAULT_FILE, 64));
    }
    void SetUp() override {
        UiTest::SetUp();
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        m_items = std::make_unique<Testing::CCliMsgHarness>(ITEM_PROTOCOL, itemRows.send, itemRows.sendCount,
                                                            itemRows.recv, itemRows.recvCount);
        ItemCliSetConn(m_items->Conn());
        ASSERT_TRUE(m_items->Deliver({324, INV, 0}));
        m_name = TextEncodeId(1000);
    }
    void TearDown() override {
        // Slots set cursor files; the cursor cache would keep their files open past the archive.
        FrameInputStop();
        UiIconItemCache()->Clear();
        ItemCliReset();
        ItemCliSetConn(nullptr);
        m_items.reset();
        UiTest::TearDown();
    }
    // An item record with its details: flags, quantity and type.
    void MakeItem(uint32_t id, uint32_t flags, uint32_t quantity, uint32_t fileId = ICON_FILE,
                  uint32_t type = 2) {
        ASSERT_TRUE(m_items->Deliver({350, id, fileId, type, 0, 0, 0, 0, flags, 10}));
        ASSERT_TRUE(m_items->Deliver({352, id, 5, quantity, uintptr_t(m_name.c_str()), 0}));
    }
    // The art cells a layer shows, as the placeholder art's colours.
    std::vector<GrColor> Texels(HFrame frame, uint32_t layer) {
        std::vector<GrColor> out;
        for (const UiTesting::Drawn& d : Layer(frame, layer))
            out.push_back(d.texel);
        return out;
    }

    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> itemRows;
    std::unique_ptr<Testing::CCliMsgHarness> m_items;
    std::u16string m_name;
};

}  // namespace GmItemTesting
