// The score summary: a two-sided readout (each side a coded text in its team's colour) or one
// white line. A side whose text changed flashes.
#include "Base/Os/Mem.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Mission/MissionHud.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Shows a score as two coloured halves or as one white line, and pulses a half whose text has
// changed. A notice comes in through ScoreSummaryProc, at creation or as an update; SetTexts makes
// the text children fit it and asks for a layout, which OnMeasure and OnSize carry out. The
// summary keeps its own copies of the last two texts, and Update compares them with the new ones
// before replacing them. The highlight procedure is the one set through ScoreSetHighlightProc.
enum : uint32_t {
    SUMMARY_CHILD_LEFT = 0,
    SUMMARY_CHILD_RIGHT = 1,
    SUMMARY_CHILD_SINGLE = 4,
};
constexpr float FLASH_INSET = 12.0f;

// A null text has length 0, so Copy can take one.
uint32_t Length(const char16_t* text) {
    uint32_t n = 0;
    while (text && text[n])
        ++n;
    return n;
}

// A text copy of the summary's own (an empty copy for none).
char16_t* Copy(char16_t* old, const char16_t* text) {
    // The old copy is freed before the new text is read, so text must not point into old. Callers
    // store the result back over the pointer they passed in.
    if (old)
        MemFree(old);
    // Null and empty texts both give a one-character block holding just the terminator, so after a
    // copy the member is never null.
    const uint32_t n = Length(text);
    auto* copy = static_cast<char16_t*>(MemAlloc((n + 1) * sizeof(char16_t), 0, __FILE__, __LINE__));
    if (n)
        std::memcpy(copy, text, n * sizeof(char16_t));
    copy[n] = 0;
    return copy;
}

class CScoreSummary : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        if (const auto* msg = static_cast<const CharTextsNotice*>(createParam)) {
            // Goes straight to SetTexts and not through Update, so a new summary does not flash;
            // the copies are what the first update compares with.
            SetTexts(*msg);
            m_left = Copy(m_left, msg->text1);
            m_right = Copy(m_right, msg->text2);
        }
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
    }
    void OnDestroy() override {
        for (char16_t* copy : {m_left, m_right})
            if (copy)
                MemFree(copy);
        m_left = m_right = nullptr;
    }
    void OnSize(void* data) override;
    void OnMeasure(void* data) override;

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // Finds or makes one half and applies what the notice carries. A null text leaves the child's
    // present text and a colour id of 0 its present colour.
    HFrame Side(uint32_t code, uint32_t style, uint32_t colorId, const char16_t* text) {
        HFrame side = Child(code);
        if (!side)
            side = FrameCreate(m_frameId, style, code, CtlTextProc, nullptr, nullptr);
        if (text)
            CtlTextSetCodedText(side, text);
        if (colorId) {
            uint32_t colour = 0;
            // The colour value itself travels in the pointer-sized parameter, not the address of
            // the local.
            FrameSendMsg(side, 90,
                         reinterpret_cast<void*>(uintptr_t(*ConstColorGetSecondary(&colour, colorId))),
                         nullptr);
        }
        FrameSetTextStyle(side, 10);
        FrameSendMsg(side, 91, reinterpret_cast<void*>(uintptr_t(8)), nullptr);
        return side;
    }
    void SetTexts(const CharTextsNotice& msg) {
        // One colour id is enough for two halves: with a = 3 and b = 0 both are shown and only the
        // left gets a team colour. With both 0 the halves are destroyed and text1 alone is shown
        // in white.
        if (msg.a || msg.b) {
            Side(SUMMARY_CHILD_LEFT, 0xA2300, msg.a, msg.text1);
            Side(SUMMARY_CHILD_RIGHT, 0xA8300, msg.b, msg.text2);
        } else {
            for (uint32_t code : {SUMMARY_CHILD_LEFT, SUMMARY_CHILD_RIGHT})
                if (const HFrame side = Child(code))
                    FrameDestroy(side);
            HFrame single = Child(SUMMARY_CHILD_SINGLE);
            if (!single)
                single = FrameCreate(m_frameId, 0xA4300, SUMMARY_CHILD_SINGLE, CtlTextProc, nullptr, nullptr);
            if (msg.text1)
                CtlTextSetCodedText(single, msg.text1);
            FrameSendMsg(single, 90, reinterpret_cast<void*>(uintptr_t(0xFFFFFFFFu)), nullptr);
            FrameSetTextStyle(single, 8);
            FrameSendMsg(single, 91, reinterpret_cast<void*>(uintptr_t(8)), nullptr);
        }
        FrameRelayout(m_frameId);
    }
    // The order matters: SetTexts first, so that the child a flash is placed on exists, then the
    // comparisons, and the copies last, since replacing them earlier would make each comparison
    // equal. A null text is stored as an empty copy, so the text after it does not flash.
    void Update(const CharTextsNotice& msg) {
        SetTexts(msg);
        if (msg.a || msg.b) {
            // An earlier single line counts as the left side's earlier text; a side's first text
            // (an empty copy before it) never flashes.
            if (msg.text1 && m_left && *m_left &&
                std::u16string_view(m_left) != std::u16string_view(msg.text1))
                Flash(0);
            if (msg.text2 && m_right && *m_right &&
                std::u16string_view(m_right) != std::u16string_view(msg.text2))
                Flash(1);
        }
        m_left = Copy(m_left, msg.text1);
        m_right = Copy(m_right, msg.text2);
    }
    // The side is also its text's child code, 0 or 1; its flash uses code side + 2, so 2 and 3
    // must stay free of other children. A flash still running on that side is replaced.
    void Flash(uint32_t side) {
        const FrameProc proc = ScoreGetHighlightProc();
        const HFrame text = Child(side);
        if (!proc || !text)
            return;
        Vec2 pos = {0, 0}, size = {0, 0};
        FrameGetGeometry(text, &pos, &size, nullptr, nullptr);
        if (const HFrame old = Child(side + 2))
            FrameDestroy(old);
        // Twice the text's height, but at least 48: a height of 18 gives 48, one of 40 gives 80.
        float scale = 2 * std::max(24.0f, size.y);
        const HFrame flash = FrameCreate(m_frameId, 0x20, side + 2, proc, &scale, nullptr);
        // The flash is centred near the outer end of its half: with halves 200 wide the left one
        // sits at 0 + 12 = 12 and the right one at 200 + 200 - 12 = 388. The 1 x 1 rectangle only
        // marks that point.
        const float x = side == 0 ? pos.x + FLASH_INSET : pos.x + size.x - FLASH_INSET;
        FrameSetRect(flash, {x, pos.y + size.y / 2}, {1, 1});
    }
    // Owned copies of the last notice's texts, also kept when a single line is shown; freed in
    // OnDestroy.
    char16_t* m_left;
    char16_t* m_right;
};

// The single line takes the full width from 0, and the halves start at its height h4, which is 0
// without one. Both halves get the height of the taller, so they stay level.
void CScoreSummary::OnSize(void* data) {
    const auto* size = static_cast<const FrameSizeMsg*>(data);
    float h4 = 0;
    if (const HFrame single = Child(SUMMARY_CHILD_SINGLE)) {
        h4 = FrameMeasure(single, {size->width, size->height}).y;
        FrameSetRect(single, {0, 0}, {size->width, h4});
    }
    float h = 0;
    for (uint32_t code : {SUMMARY_CHILD_LEFT, SUMMARY_CHILD_RIGHT})
        if (const HFrame side = Child(code))
            h = std::max(h, FrameMeasure(side, {size->width, size->height}).y);
    if (const HFrame left = Child(SUMMARY_CHILD_LEFT))
        FrameSetRect(left, {0, h4}, {size->width / 2, h});
    if (const HFrame right = Child(SUMMARY_CHILD_RIGHT))
        FrameSetRect(right, {size->width / 2, h4}, {size->width / 2, h});
}

// Adds the single line's height to that of the taller half, the same sum OnSize lays out; the two
// must change together.
void CScoreSummary::OnMeasure(void* data) {
    auto* msg = static_cast<FrameMeasureMsg*>(data);
    float h = 0, h4 = 0;
    if (const HFrame single = Child(SUMMARY_CHILD_SINGLE))
        h4 = FrameMeasure(single, {msg->width, msg->height}).y;
    for (uint32_t code : {SUMMARY_CHILD_LEFT, SUMMARY_CHILD_RIGHT})
        if (const HFrame side = Child(code))
            h = std::max(h, FrameMeasure(side, {msg->width, msg->height}).y);
    *msg->result = {msg->width, h4 + h};
}

}  // namespace

uint32_t ScoreSummaryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Updates are taken here only once an instance exists; one without data is dropped and the
    // texts stay as they are.
    if (hdr.msgId == FRAME_MSG_EX && hdr.param && *hdr.param) {
        if (data)
            UiCtlInstanceGet<CScoreSummary>(hdr)->Update(*static_cast<const CharTextsNotice*>(data));
        return 0;
    }
    return UiCtlInstance<CScoreSummary>(hdr, data, out);
}
