// The item image drawn on a GL ES device on llvmpipe: an item's icon shows over the slot
// background, inside the overlay's open middle.
#include "Base/Os/Thread.h"
#include "Engine/Text/Text.h"
#include "Game/Composite/Composite.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Game/Ui/UiIcon.h"
#include "Testing/CliHarness.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

constexpr uint32_t ITEM_IMAGE_PROTOCOL = 0x76;
constexpr uint32_t ITEM_IMAGE_INV = 12;
constexpr uint32_t ITEM = 40;
constexpr uint32_t ICON_FILE = 0x2F0001;  // the item's icon file

// The frames build their content inside the event context, whose property context holds its own
// item client: the image's first message there makes the item in it.
class GmCtlItemImageMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void SetUp() override {
        UiArtMesaTest::SetUp();
        m_archive.Put(COMPOSITE_UI_DEFAULT_FILE, UiArt::IconFile(COMPOSITE_UI_DEFAULT_FILE, 64));
        m_archive.Put(ICON_FILE, UiArt::IconFile(ICON_FILE, 64));
        s_self = this;
        m_test = PropContextGet();
    }
    void TearDown() override {
        if (m_events) {
            PropContext* const previous = PropContextGet();
            PropContextSet(m_events);
            UiIconItemCache()->Clear();
            ItemCliReset();
            ItemCliSetConn(nullptr);
            m_items.reset();
            PropContextSet(previous);
        }
        s_self = nullptr;
        UiArtMesaTest::TearDown();
    }
    static uint32_t ImageProc(const FrameMsgHdr& hdr, void* data, void* out) {
        PropContext* const context = PropContextGet();
        if (s_self && !s_self->m_events && context && context != s_self->m_test) {
            s_self->m_events = context;
            s_self->MakeItem();
        }
        return GmCtlItemImageProc(hdr, data, out);
    }
    void MakeItem() {
        m_items = std::make_unique<Testing::CCliMsgHarness>(ITEM_IMAGE_PROTOCOL, m_rows.send,
                                                            m_rows.sendCount, m_rows.recv, m_rows.recvCount);
        ItemCliSetConn(m_items->Conn());
        ASSERT_TRUE(m_items->Deliver({324, ITEM_IMAGE_INV, 0}));
        ASSERT_TRUE(m_items->Deliver({350, ITEM, ICON_FILE, 2, 0, 0, 0, 0, 0, 10}));
        ASSERT_TRUE(m_items->Deliver({352, ITEM, 5, 1, uintptr_t(m_name.c_str()), 0}));
    }

    static inline GmCtlItemImageMesaTest* s_self = nullptr;
    PropContext* m_test = nullptr;
    PropContext* m_events = nullptr;
    const std::u16string m_name = TextEncodeId(1000);
    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> m_rows;
    std::unique_ptr<Testing::CCliMsgHarness> m_items;
};

TEST_F(GmCtlItemImageMesaTest, TheIconShowsOverTheSlotBackground) {
    Start(128, 128);
    Background(0xFF000000);
    const float unit = FrameGetScreenRect().x / float(m_width);
    const float h = 108 * unit, w = h * 1.1111112f;
    GmCtlItemImageCreateParam param = {0x800, 0, 0, GM_CTL_ITEM_TYPES};
    const HFrame image = FrameCreate(0, 0, 1, ImageProc, &param, nullptr);
    FrameSetRect(image, {0, 0}, {w, h});
    GmCtlItemImageSetItem(image, ITEM);
    // The icon's file is in the archive: the placeholder's poll (every 0.1 s) finds it and the
    // placeholder fades out over 0.75 s; 60 loop frames of 16 ms on the loop's clock pass both.
    for (int i = 0; i < 60; ++i)
        DrawFrame();

    // The icon model spans 0..0.8125 of the stretched width: count the colours of its middle.
    std::map<uint32_t, uint32_t> counts;
    uint32_t pixels = 0;
    for (float x = 0.25f; x <= 0.55f; x += 0.05f) {
        for (float y = 0.3f; y <= 0.7f; y += 0.05f) {
            ++counts[AtPoint(x * w, y * h) & 0xFFFFFF];
            ++pixels;
        }
    }
    uint32_t base = 0, most = 0;
    for (const auto& [colour, n] : counts) {
        if (n > most) {
            base = colour;
            most = n;
        }
    }
    // The icon picture: a flat colour with a lighter diagonal band (its colour with 0x808080).
    const uint32_t band = base | 0x808080;
    EXPECT_EQ(0u, base & 0x808080) << std::hex << base;
    EXPECT_GE(counts[base] + counts[band] + 4, pixels);  // a few blended pixels along the band
    EXPECT_GT(counts[band], 0u);
    for (uint32_t cell = 0; cell < 4; ++cell) {
        EXPECT_NE(UiArt::CellColor(GmItemArt::BACKGROUND, cell) & 0xFFFFFF, base) << cell;
        EXPECT_NE(UiArt::CellColor(GmItemArt::OVERLAY, cell) & 0xFFFFFF, base) << cell;
    }
    FrameDestroy(image);
}

}  // namespace
