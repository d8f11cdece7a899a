/*
 * Shows gold amounts split into platinum and gold coins, one platinum being 1000 gold, and lets
 * the player drag the coins or edit an amount. The free functions at the top do the arithmetic and
 * placement without touching a frame; the three classes below use them. Frame messages enter
 * through the three procs at the end, which call the class methods directly or pass the message on
 * to UiCtlInstance. A display creates two coins and relays their drag-ended notice to its own
 * parent. An edit keeps one total in m_value, and its two text fields are views of that total,
 * redrawn after typing, spinning or a change of limit.
 */
#include "Game/Ui/Game/Controls/GmGold.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Text/Text.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlSpin.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>

// The test comes before the subtraction because the operands are unsigned: a carried amount above
// the limit would wrap to a huge allowance. With room for 30 more and 50 in storage the result is
// 30; at or over the limit it is 0.
uint32_t GmGoldWithdrawable(uint32_t carried, uint32_t storage) {
    return carried >= GM_GOLD_CARRY_MAX ? 0 : std::min(storage, GM_GOLD_CARRY_MAX - carried);
}

// Mirror of GmGoldWithdrawable: the room left in storage bounds the result, and a full storage
// gives 0 before the unsigned subtraction can wrap.
uint32_t GmGoldDepositable(uint32_t carried, uint32_t storage) {
    return storage >= GM_GOLD_STORAGE_MAX ? 0 : std::min(carried, GM_GOLD_STORAGE_MAX - storage);
}

uint32_t GmGoldGetWithdrawable() {
    return GmGoldWithdrawable(ItemCliGetGold(), ItemCliGetStorageGold());
}

uint32_t GmGoldGetDepositable() {
    return GmGoldDepositable(ItemCliGetGold(), ItemCliGetStorageGold());
}

// Fills one place per child, indexed by child code, so the GM_GOLD_CHILD codes must stay within 0
// to 4. Coins are squares of at most 32, less in a lower frame, and negative widths count as 0.
// The order from left to right is the same in both modes: platinum text, platinum coin, gold text,
// gold coin, label.
void GmGoldLayout(const GmGoldLayoutIn& in, float width, float height, GmGoldPlace out[5]) {
    const float s = std::min(32.0f, height);
    const float gw = std::max(0.0f, in.goldWidth), pw = std::max(0.0f, in.platWidth);
    const float lw = std::max(0.0f, in.labelWidth);
    // Everything starts as not shown, so a child that is not placed below keeps shown false and
    // OnSize leaves its rectangle alone.
    for (uint32_t i = 0; i < 5; ++i)
        out[i] = {false, 0, 0, 0, 0};
    auto put = [&](uint32_t child, float x, float y, float w) { out[child] = {true, x, y, w, s}; };
    // Left mode runs x forward from 0. With a platinum width of 20, a gold width of 30 and coins
    // of 32, the texts land at 0 and 56, the coins at 20 and 86, and a label at 118.
    if (in.left) {
        float x = 0.0f;
        if (in.platinumShown) {
            put(GM_GOLD_CHILD_PLAT_TEXT, x, -1.0f, pw);
            put(GM_GOLD_CHILD_PLAT_COIN, x + pw, 0.0f, s);
            x += pw + s + 4.0f;
        }
        put(GM_GOLD_CHILD_GOLD_TEXT, x, -1.0f, gw);
        put(GM_GOLD_CHILD_GOLD_COIN, x + gw, 0.0f, s);
        if (in.label)
            put(GM_GOLD_CHILD_LABEL, x + gw + s, 0.0f, lw);
        return;
    }
    // Right mode works back from the right edge, so each width is subtracted before the child is
    // put. For a width of 200 with the same sizes and no label: gold coin 168, gold text 138,
    // platinum coin 102, platinum text 82. Nothing stops x from going negative in a narrow frame.
    float x = width;
    if (in.label) {
        x -= lw;
        put(GM_GOLD_CHILD_LABEL, x, 0.0f, lw);
    }
    x -= s;
    put(GM_GOLD_CHILD_GOLD_COIN, x, 0.0f, s);
    x -= gw;
    put(GM_GOLD_CHILD_GOLD_TEXT, x, -1.0f, gw);
    if (in.platinumShown) {
        x -= 4.0f + s;
        put(GM_GOLD_CHILD_PLAT_COIN, x, 0.0f, s);
        x -= pw;
        put(GM_GOLD_CHILD_PLAT_TEXT, x, -1.0f, pw);
    }
}

// The minimum wins when the limits cross. That case needs its own branch, since std::clamp is
// undefined when its low bound is above its high bound.
uint32_t GmGoldClamp(uint32_t value, uint32_t min, uint32_t max) {
    if (min > max)
        return min;
    return std::clamp(value, min, max);
}

// Reads leading digits after spaces or tabs and stops at the first other character, so "12a3"
// gives 12. Null, empty or non-numeric text gives 0.
uint32_t GmGoldParse(const char16_t* text) {
    if (!text)
        return 0;
    while (*text == u' ' || *text == u'\t')
        ++text;
    uint64_t n = 0;
    // Capping at the 32-bit maximum on each digit keeps the 64-bit product from overflowing,
    // however long the text is.
    for (; *text >= u'0' && *text <= u'9'; ++text)
        n = std::min<uint64_t>(n * 10 + uint64_t(*text - u'0'), 0xFFFFFFFFu);
    return uint32_t(n);
}

// Replaces one half of the total and keeps the other. From 12345, typing 7 as platinum gives 7345
// and typing 50 as gold gives 12050. A gold entry above 999 carries over: 1500 gives 13500. The
// result is 64 bits wide so that a large platinum entry reaches the caller's range check without
// wrapping.
uint64_t GmGoldTypedCandidate(uint32_t value, bool platinum, uint32_t typed) {
    return platinum ? uint64_t(typed) * 1000 + value % 1000 : uint64_t(value / 1000) * 1000 + typed;
}

// Returns false and leaves *result unwritten only when a downward step is larger than the value:
// 500 less 1000 stays 500 instead of dropping to 0. Otherwise the result is limited by max first
// and min last, so min wins if they cross.
bool GmGoldSpin(uint32_t value, uint32_t step, bool up, uint32_t min, uint32_t max, uint32_t* result) {
    uint32_t candidate;
    if (up) {
        const uint32_t sum = value + step;
        // A sum smaller than value means the unsigned addition wrapped, which counts as having
        // passed max.
        candidate = sum < value ? max : std::min(max, sum);
    } else {
        if (step > value)
            return false;
        candidate = std::min(max, value - step);
    }
    *result = std::max(candidate, min);
    return true;
}

namespace {

// Style bits that CGold gives its coins to say which gold a drag takes from. A coin with neither
// bit cannot be dragged.
constexpr uint32_t COIN_DRAG_CARRIED = 0x1000;
constexpr uint32_t COIN_DRAG_STORAGE = 0x2000;
constexpr uint32_t GOLD_TIP = 765;
constexpr uint32_t PLATINUM_TIP = 766;
constexpr uint32_t SINGLE_LABEL = 31685;
constexpr uint32_t NUMBER_TEXT = 4;

// Reads one 32-bit word of a message's payload. Null data reads as 0, but the index is not checked
// against the payload's length.
uint32_t Word(const void* data, uint32_t index) {
    return data ? static_cast<const uint32_t*>(data)[index] : 0;
}

// The caller owns the returned list and closes it once its coins are created. Index 0 is platinum
// and index 1 is gold.
HFrameImageList CoinImages() {
    // Two 32 x 32 coins side by side, platinum first.
    return FrameImageListCreateFromArt(17, 7, 0, {32, 32}, {64, 32}, UiCtlArt::CPath(GM_GOLD_ART), 2);
}

void SetCodedTip(HFrame frame, uint32_t textId) {
    TArray<char16_t> coded;
    TextEncodeIdToBuffer(&coded, textId);
    // The size is given in bytes, hence the factor on the character count.
    FrameSetTooltip(frame, 0, UiTipTextProc, coded.Ptr(), coded.Count() * sizeof(char16_t));
}

void SetNumber(HFrame text, uint32_t number) {
    TArray<char16_t> coded;
    TextEncodeToBuffer(&coded, NUMBER_TEXT, TEXT_PARAM_NUM1, number, TEXT_PARAM_END);
    CtlTextSetCodedText(text, coded.Ptr());
}

// ---- Coin ----

class CGoldIcon : public CCtlInstance {
public:
    HGrModel m_dragModel;
    uint32_t m_imageIndex;
    HFrameImageList m_imageList;
    uint32_t m_dragStyle;

    void OnCreate(void* param) override {
        const auto* create = static_cast<const GmGoldIconCreate*>(param);
        if (create) {
            m_imageIndex = create->imageIndex;
            // Duplicating lets the creator close its list as soon as the coins exist, which is
            // what CGold does.
            m_imageList = create->imageList ? FrameImageListDuplicate(create->imageList) : nullptr;
        }
    }
    void OnPostCreate(void*, uint32_t) override {
        m_dragStyle = FrameTestStyles(m_frameId, COIN_DRAG_CARRIED | COIN_DRAG_STORAGE);
        FrameSetMouseFlags(m_frameId, 0x51, 0);
        // A draggable coin listens to both gold messages so that its cursor follows the balance; a
        // plain coin is disabled and registers for neither.
        if (m_dragStyle) {
            FrameRegisterMsg(m_frameId, UI_MSG_ITEM_GOLD_CHANGED);
            FrameRegisterMsg(m_frameId, UI_MSG_ITEM_STORAGE_GOLD_CHANGED);
            Cursor();
        } else {
            FrameEnable(m_frameId, false);
        }
    }
    void OnDestroy() override {
        if (m_imageList)
            FrameImageListClose(m_imageList);
        if (m_dragModel)
            FrameGetModelOps().close(m_dragModel);
        m_imageList = nullptr;
        m_dragModel = nullptr;
    }
    // The balance behind this coin, read fresh on each call. The carried bit is tested first, and
    // a coin without a drag style reports 0.
    uint32_t SourceGold() const {
        if (m_dragStyle & COIN_DRAG_CARRIED)
            return ItemCliGetGold();
        if (m_dragStyle & COIN_DRAG_STORAGE)
            return ItemCliGetStorageGold();
        return 0;
    }
    // Offers the coin cursor only while there is gold to drag. DragEnded also calls it, to replace
    // the cursors set by DragFeedback.
    void Cursor() {
        if (m_dragStyle && SourceGold())
            FrameSetCursorFile(m_frameId, UiCtlArt::CPath(GM_GOLD_COIN_CURSOR), 7, 14);
        else
            FrameSetCursor(m_frameId, 0);
    }
    void OnContent(void* data) override {
        const auto* params = static_cast<const FrameContentParams*>(data);
        if (m_imageList)
            FrameSetLayerImage(m_frameId, {0, 0, params->width, params->height}, m_imageList, m_imageIndex, 5,
                               nullptr);
    }
    // Starts a drag in three steps: build a quad model from the coin's image, show it in a drag
    // frame, then start the drag itself. Only button 0 counts, and a coin without a drag style,
    // gold or image does nothing.
    void OnMouseButton(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        if (!mouse || mouse->button != 0)
            return;
        const uint32_t kind = (m_dragStyle & COIN_DRAG_CARRIED)   ? GM_GOLD_DRAG_CARRIED
                              : (m_dragStyle & COIN_DRAG_STORAGE) ? GM_GOLD_DRAG_STORAGE
                                                                  : 0;
        // A press that arrives while the coin's own drag runs belongs to that drag (the pointer
        // reports the held button again): it starts no second one.
        if (!kind || !SourceGold() || !m_imageList || m_dragModel)
            return;
        Vec2 texDims{0, 0}, texPos{0, 0};
        const HGrMaterial material = FrameImageListGetImage(m_imageList, m_imageIndex, &texDims, &texPos);
        if (!material)
            return;
        // The quad has the same 32 by 32 size as the drag frame below, whatever size the coin is
        // laid out at.
        const float rect[4] = {0.0f, 0.0f, 32.0f, 32.0f};
        const float origin[2] = {texPos.x, texPos.y};
        const float size[2] = {texDims.x, texDims.y};
        m_dragModel = Controls::SkillImage::CreateQuadModel(rect, material, origin, size);
        // The model holds its own reference; ours would keep the coin's art loaded (and its file
        // texture cached) for the life of the process.
        HandleClose(reinterpret_cast<HandleRec*>(material));
        // The drag frame is placed at the cursor minus the grab, so the grabbed point stays under it.
        FrameBeginDragFrame(0, CtlDragModelProc, &m_dragModel, 32.0f, 32.0f, mouse->x, mouse->y);
        // The kind tells carried gold from storage gold. The drag passes no amount: its data is
        // null with size 0.
        FrameDragStart(m_frameId, mouse->button, 1, kind, nullptr, 0);
    }
    void DragEnded(void* data) {
        Cursor();
        // The drag frame was given the address of m_dragModel, so it is ended before the model is
        // closed and the field cleared.
        FrameEndDragFrame();
        if (!m_dragModel)
            AssertFailed("m_dragModel", __FILE__, __LINE__);
        FrameGetModelOps().close(m_dragModel);
        m_dragModel = nullptr;
        FrameNotify(m_frameId, GM_GOLD_NOTIFY_DRAG_ENDED, data, nullptr);
    }
    // Chooses the cursor by whether the target under the drag accepts it; null data counts as a
    // refusal.
    void DragFeedback(const void* data) {
        const auto* drag = static_cast<const FrameDragSourceMsg*>(data);
        if (drag && drag->accept) {
            FrameSetCursorFile(m_frameId, UiCtlArt::CPath(9075), 0, 0);
        } else {
            FrameSetCursorFile(m_frameId, UiCtlArt::CPath(8957), 0, 0);
            FrameSetCursorTextureFile(m_frameId, UiCtlArt::CPath(89820));
        }
    }
};

// ---- Display ----

class CGold : public CCtlInstance {
public:
    uint32_t m_amount;

    uint32_t Styles() const { return FrameTestStyles(m_frameId, ~0u); }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void OnPostCreate(void*, uint32_t) override {
        const uint32_t styles = Styles();
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        const uint32_t textStyle = 0xA8300;
        for (uint32_t code : {GM_GOLD_CHILD_PLAT_TEXT, GM_GOLD_CHILD_GOLD_TEXT}) {
            const HFrame text = FrameCreate(m_frameId, textStyle, code, CtlTextProc, nullptr, nullptr);
            FrameSendMsg(text, 91, reinterpret_cast<void*>(uintptr_t(16)), nullptr);
        }
        // The single style shows the whole amount as gold with a label behind it. This is the only
        // case in which the label child exists, so other code tests for it.
        if (styles & GM_GOLD_STYLE_SINGLE) {
            TArray<char16_t> coded;
            TextEncodeIdToBuffer(&coded, SINGLE_LABEL);
            const HFrame label =
                FrameCreate(m_frameId, textStyle, GM_GOLD_CHILD_LABEL, CtlTextProc, coded.Ptr(), nullptr);
            FrameSendMsg(label, 91, reinterpret_cast<void*>(uintptr_t(16)), nullptr);
        }
        // The texts must exist by now, and this must come before SetAmount, which may replace the
        // colour through Affordability.
        SetColor(GM_GOLD_COLOR_TEXT);
        const HFrameImageList images = CoinImages();
        const bool afford = styles & GM_GOLD_STYLE_AFFORD,
                   withStorage = styles & GM_GOLD_STYLE_AFFORD_WITH_STORAGE;
        // The two affordability styles exclude each other: one compares with carried gold alone,
        // the other with carried and stored gold together.
        if (afford && withStorage)
            AssertFailed("!(showAffordability && showAffordabilityWithAccount)", __FILE__, __LINE__);
        uint32_t coinStyle = 0;
        if (!(styles & GM_GOLD_STYLE_NO_DRAG))
            coinStyle = (styles & GM_GOLD_STYLE_CARRIED)   ? COIN_DRAG_CARRIED
                        : (styles & GM_GOLD_STYLE_STORAGE) ? COIN_DRAG_STORAGE
                                                           : 0;
        GmGoldIconCreate plat{0, images}, gold{1, images};
        const HFrame platCoin =
            FrameCreate(m_frameId, coinStyle, GM_GOLD_CHILD_PLAT_COIN, GmGoldIconProc, &plat, nullptr);
        const HFrame goldCoin =
            FrameCreate(m_frameId, coinStyle, GM_GOLD_CHILD_GOLD_COIN, GmGoldIconProc, &gold, nullptr);
        SetCodedTip(platCoin, PLATINUM_TIP);
        SetCodedTip(goldCoin, GOLD_TIP);
        // Each coin holds its own duplicate by now, so this reference can go.
        if (images)
            FrameImageListClose(images);
        // The carried style takes precedence over storage. SetAmount runs in each branch because
        // it also sets the platinum part's visibility and the first layout.
        if (styles & GM_GOLD_STYLE_CARRIED) {
            FrameRegisterMsg(m_frameId, UI_MSG_ITEM_GOLD_CHANGED);
            SetAmount(ItemCliGetGold());
        } else if (styles & GM_GOLD_STYLE_STORAGE) {
            FrameRegisterMsg(m_frameId, UI_MSG_ITEM_STORAGE_GOLD_CHANGED);
            SetAmount(ItemCliGetStorageGold());
        } else {
            SetAmount(0);
        }
        if (afford)
            FrameRegisterMsg(m_frameId, UI_MSG_ITEM_GOLD_CHANGED);
        if (withStorage) {
            FrameRegisterMsg(m_frameId, UI_MSG_ITEM_GOLD_CHANGED);
            FrameRegisterMsg(m_frameId, UI_MSG_ITEM_STORAGE_GOLD_CHANGED);
        }
    }
    void SetColor(uint32_t color) {
        for (uint32_t code : {GM_GOLD_CHILD_PLAT_TEXT, GM_GOLD_CHILD_GOLD_TEXT, GM_GOLD_CHILD_LABEL})
            if (const HFrame text = Child(code))
                FrameSendMsg(text, 90, reinterpret_cast<void*>(uintptr_t(color)), nullptr);
    }
    // Platinum appears from 1000 upward, or at lower amounts with the always-platinum style. The
    // single style overrides both.
    bool PlatinumShown() const {
        return !(Styles() & GM_GOLD_STYLE_SINGLE) &&
               (m_amount / 1000 || (Styles() & GM_GOLD_STYLE_ALWAYS_PLATINUM));
    }
    // Splits the amount for display: 12345 becomes 12 and 345, while 999 hides the platinum pair
    // unless a style keeps it. Visibility and texts are set before the relayout because the layout
    // measures only texts that are shown.
    void SetAmount(uint32_t amount) {
        m_amount = amount;
        const bool platinum = PlatinumShown();
        FrameShow(Child(GM_GOLD_CHILD_PLAT_TEXT), platinum);
        FrameShow(Child(GM_GOLD_CHILD_PLAT_COIN), platinum);
        if (Styles() & GM_GOLD_STYLE_SINGLE) {
            SetNumber(Child(GM_GOLD_CHILD_GOLD_TEXT), amount);
        } else {
            SetNumber(Child(GM_GOLD_CHILD_GOLD_TEXT), amount % 1000);
            if (platinum)
                SetNumber(Child(GM_GOLD_CHILD_PLAT_TEXT), amount / 1000);
        }
        if (Styles() & (GM_GOLD_STYLE_AFFORD | GM_GOLD_STYLE_AFFORD_WITH_STORAGE))
            Affordability();
        FrameRelayout(m_frameId);
    }
    void Affordability() {
        // Summed in 64 bits so that carried plus stored gold cannot wrap. An amount equal to the
        // sum is affordable: 500 against 300 carried and 200 stored keeps the normal colour.
        uint64_t available = ItemCliGetGold();
        if (Styles() & GM_GOLD_STYLE_AFFORD_WITH_STORAGE)
            available += ItemCliGetStorageGold();
        SetColor(m_amount > available ? GM_GOLD_COLOR_UNAFFORDABLE : GM_GOLD_COLOR_TEXT);
    }
    // A display that follows a balance takes the new amount from the second word of the payload,
    // and SetAmount then recolours it if needed. One that only shows affordability keeps its
    // amount and compares again.
    void OnGoldChanged(const void* data) {
        const uint32_t styles = Styles();
        if (styles & (GM_GOLD_STYLE_CARRIED | GM_GOLD_STYLE_STORAGE))
            SetAmount(Word(data, 1));
        else if (styles & (GM_GOLD_STYLE_AFFORD | GM_GOLD_STYLE_AFFORD_WITH_STORAGE))
            Affordability();
    }
    // A missing or hidden text takes no width, so stale platinum text left after hiding does not
    // affect the layout.
    float TextWidth(uint32_t code) const {
        const HFrame text = Child(code);
        return text && FrameIsShown(text) ? std::max(0.0f, FrameMeasureUnbounded(text).x) : 0.0f;
    }
    GmGoldLayoutIn LayoutIn() const {
        return {bool(Styles() & GM_GOLD_STYLE_LEFT), PlatinumShown(),
                Child(GM_GOLD_CHILD_LABEL) != 0,     TextWidth(GM_GOLD_CHILD_GOLD_TEXT),
                TextWidth(GM_GOLD_CHILD_PLAT_TEXT),  TextWidth(GM_GOLD_CHILD_LABEL)};
    }
    void OnSize(void*) override {
        Vec2 size{0, 0};
        FrameGetGeometry(m_frameId, nullptr, &size, nullptr, nullptr);
        GmGoldPlace place[5];
        GmGoldLayout(LayoutIn(), size.x, size.y, place);
        for (uint32_t code = 0; code < 5; ++code)
            if (const HFrame child = Child(code); child && place[code].shown)
                FrameSetRect(child, Vec2{place[code].x, place[code].y}, Vec2{place[code].w, place[code].h});
    }
    // Adds up the same parts as GmGoldLayout, so the two must change together. With widths of 30
    // for gold and 20 for platinum and coins of 32, the result is 30 + 32 + 20 + 32 + 4 = 118. The
    // height is the larger of the coin and the tallest shown text.
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (!m->result)
            return;
        const float s = std::min(32.0f, m->height);
        Vec2 result{0, s};
        auto add = [&](uint32_t code, float extra) {
            const HFrame text = Child(code);
            if (!text || !FrameIsShown(text))
                return;
            const Vec2 t = FrameMeasureUnbounded(text);
            result.x += std::max(0.0f, t.x) + extra;
            result.y = std::max(result.y, t.y);
        };
        add(GM_GOLD_CHILD_GOLD_TEXT, s);
        add(GM_GOLD_CHILD_LABEL, 0.0f);
        add(GM_GOLD_CHILD_PLAT_TEXT, s + 4.0f);
        *m->result = result;
    }
    // Passes a coin's drag-ended notice on under this frame, so the parent need not know about the
    // coin children.
    void OnNotify(void* data) override {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        if ((notify->childCode == GM_GOLD_CHILD_GOLD_COIN || notify->childCode == GM_GOLD_CHILD_PLAT_COIN) &&
            notify->notifyId == GM_GOLD_NOTIFY_DRAG_ENDED)
            FrameNotify(m_frameId, GM_GOLD_NOTIFY_DRAG_ENDED, notify->data, nullptr);
    }
};

// ---- Edit ----

class CGoldEdit : public CCtlInstance {
public:
    uint32_t m_value;
    uint32_t m_max;
    uint32_t m_min;

    uint32_t Styles() const { return FrameTestStyles(m_frameId, ~0u); }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void OnPostCreate(void*, uint32_t) override {
        static const struct {
            uint32_t code;
            const char16_t* name;
            uint32_t chars;
        } s_fields[] = {{GM_GOLD_EDIT_CHILD_GOLD, u"EditGold", 4}, {GM_GOLD_EDIT_CHILD_PLAT, u"EditPlat", 5}};
        for (const auto& f : s_fields) {
            const HFrame edit =
                FrameCreate(m_frameId, CTL_EDIT_STYLE_NUMERIC, f.code, UiCtlEditProc, nullptr, f.name);
            FrameSendMsg(edit, 90, reinterpret_cast<void*>(uintptr_t(f.chars)), nullptr);
        }
        for (const auto& [code, name] : {std::pair{GM_GOLD_EDIT_CHILD_SPIN_GOLD, u"SpinGold"},
                                         std::pair{GM_GOLD_EDIT_CHILD_SPIN_PLAT, u"SpinPlat"}}) {
            const HFrame spin = FrameCreate(m_frameId, 0x8000, code, UiCtlSpinProc, nullptr, name);
            // The spin's own range is not the amount's range: OnNotify uses only its up and down
            // notices, and the limits are applied in Spin.
            const uint32_t range[2] = {0, 1};
            FrameSendMsg(spin, UI_CTL_SPIN_MSG_RANGE, const_cast<uint32_t*>(range), nullptr);
        }
        const HFrameImageList images = CoinImages();
        static const struct {
            uint32_t code, index;
            const char16_t* name;
            uint32_t tip;
        } s_icons[] = {{GM_GOLD_EDIT_CHILD_ICON_GOLD, 1, u"IconGold", GOLD_TIP},
                       {GM_GOLD_EDIT_CHILD_ICON_PLAT, 0, u"IconPlat", PLATINUM_TIP}};
        for (const auto& [code, index, name, tip] : s_icons) {
            const CtlImageListImage image{images, index};
            const HFrame icon = FrameCreate(m_frameId, 0, code, CtlImageListProc,
                                            const_cast<CtlImageListImage*>(&image), name);
            FrameSetMouseFlags(icon, 0x10, 0);
            SetCodedTip(icon, tip);
        }
        if (images)
            FrameImageListClose(images);
        FrameApplyForm(m_frameId, u"GmGoldEdit");
        if (Styles() & GM_GOLD_EDIT_STYLE_FOLLOW) {
            Register(true);
            Follow();
        }
        // Forced, because a new field's user data may already equal the number, and an unforced
        // call would then leave its text unwritten.
        Display(true);
    }
    void Register(bool on) {
        const uint32_t styles = Styles();
        auto apply = [&](uint32_t msg) {
            if (on)
                FrameRegisterMsg(m_frameId, msg);
            else
                FrameUnregisterMsg(m_frameId, msg);
        };
        // Carried gold affects each kind of limit; storage gold matters only to the deposit and
        // withdraw limits.
        apply(UI_MSG_ITEM_GOLD_CHANGED);
        if (styles & (GM_GOLD_EDIT_STYLE_DEPOSIT | GM_GOLD_EDIT_STYLE_WITHDRAW))
            apply(UI_MSG_ITEM_STORAGE_GOLD_CHANGED);
    }
    // The field's user data remembers the last number written, so an unchanged number leaves the
    // player's text alone: "07" typed over 7 stays as typed. Force rewrites it regardless.
    void ShowField(uint32_t code, uint32_t number, bool force) {
        const HFrame field = Child(code);
        if (!field || (!force && FrameGetUserData(field) == number))
            return;
        // Recorded before the text is set, so that a nested Display(false) during the call would
        // find the number already current and stop.
        FrameSetUserData(field, number);
        char16_t text[8];
        const uint32_t charsWritten = StrPrintf(text, code == GM_GOLD_EDIT_CHILD_PLAT ? 6 : 5, u"%u", number);
        if (charsWritten == uint32_t(-1))
            AssertFailed("charsWritten != (unsigned)-1", __FILE__, __LINE__);
        CtlEditSetText(field, text);
    }
    void Display(bool force) {
        ShowField(GM_GOLD_EDIT_CHILD_PLAT, m_value / 1000, force);
        ShowField(GM_GOLD_EDIT_CHILD_GOLD, m_value % 1000, force);
    }
    // The parent receives the address of a local copy: writing through it cannot alter m_value,
    // and it must not be kept after the call.
    void NotifyValue() {
        uint32_t value = m_value;
        FrameNotify(m_frameId, GM_GOLD_EDIT_NOTIFY_VALUE, &value, nullptr);
    }
    // Sets the value (clamped) and tells the parent when it changed.
    void Change(uint32_t value, bool notify) {
        const uint32_t old = m_value;
        m_value = GmGoldClamp(value, m_min, m_max);
        Display(false);
        // The message handlers pass false, so a parent is not told of a value it set itself.
        // Follow passes true, because there the change came from the gold balance.
        if (notify && m_value != old)
            NotifyValue();
    }
    // Recomputes the limit from the styles, deposit before withdraw, with carried gold as the
    // fallback. An unchanged limit sends no notices.
    void Follow() {
        const uint32_t styles = Styles();
        const uint32_t max = (styles & GM_GOLD_EDIT_STYLE_DEPOSIT)    ? GmGoldGetDepositable()
                             : (styles & GM_GOLD_EDIT_STYLE_WITHDRAW) ? GmGoldGetWithdrawable()
                                                                      : ItemCliGetGold();
        if (max == m_max)
            return;
        // Stored before Change, which clamps against it. If the limit falls from 800 to 300 with a
        // value of 500 and no minimum, the parent is told value 300 and then maximum 300. With a
        // minimum of 400 the value becomes 400, and the notice that the maximum is below it
        // follows.
        m_max = max;
        Change(m_value, true);
        uint32_t word = m_max;
        FrameNotify(m_frameId, GM_GOLD_EDIT_NOTIFY_MAX, &word, nullptr);
        if (m_max < m_min) {
            uint32_t zero = 0;
            FrameNotify(m_frameId, GM_GOLD_EDIT_NOTIFY_MAX_BELOW, &zero, nullptr);
        }
    }
    void Typed(uint32_t code) {
        const HFrame field = Child(code);
        char16_t text[16];
        CtlEditGetText(field, text, 16);
        const uint64_t candidate =
            GmGoldTypedCandidate(m_value, code == GM_GOLD_EDIT_CHILD_PLAT, GmGoldParse(text));
        // An entry out of range is refused, not clamped. The redraw is forced because the user
        // data still holds the old number and would otherwise leave the bad text standing. With
        // 12345 and a maximum of 20000, typing 25 as platinum makes 25345, so the field returns to
        // 12.
        if (candidate < m_min || candidate > m_max) {
            Display(true);
            return;
        }
        const uint32_t old = m_value;
        m_value = uint32_t(candidate);
        // Redraws both halves, since a gold entry above 999 also changes the platinum field.
        Display(false);
        if (m_value != old)
            NotifyValue();
    }
    void Spin(uint32_t step, bool up) {
        uint32_t result;
        // A refused step leaves the value and both fields as they were, and result is not read.
        if (!GmGoldSpin(m_value, step, up, m_min, m_max, &result))
            return;
        const uint32_t old = m_value;
        m_value = result;
        Display(false);
        if (m_value != old)
            NotifyValue();
    }
    void OnNotify(void* data) override {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        switch (notify->childCode) {
            case GM_GOLD_EDIT_CHILD_GOLD:
            case GM_GOLD_EDIT_CHILD_PLAT:
                // Each edit is applied as it is typed, so Enter and Escape only drop the focus:
                // neither commits nor reverts anything.
                if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    Typed(notify->childCode);
                else if (notify->notifyId == CTL_EDIT_NOTIFY_ENTER ||
                         notify->notifyId == CTL_EDIT_NOTIFY_ESCAPE)
                    FrameSetFocus(0);
                break;
            case GM_GOLD_EDIT_CHILD_SPIN_GOLD:
            case GM_GOLD_EDIT_CHILD_SPIN_PLAT: {
                const uint32_t step = notify->childCode == GM_GOLD_EDIT_CHILD_SPIN_PLAT ? 1000 : 1;
                if (notify->notifyId == UI_CTL_SPIN_NOTIFY_DOWN || notify->notifyId == UI_CTL_SPIN_NOTIFY_UP)
                    Spin(step, notify->notifyId == UI_CTL_SPIN_NOTIFY_UP);
                break;
            }
        }
    }
    // On being disabled, takes the keyboard focus away if one of the two fields has it; focus held
    // elsewhere is left alone.
    void OnEnable(void*) override {
        if (FrameIsEnabled(m_frameId))
            return;
        const HFrame focus = FrameGetFocus();
        if (focus && (focus == Child(GM_GOLD_EDIT_CHILD_GOLD) || focus == Child(GM_GOLD_EDIT_CHILD_PLAT)))
            FrameSetFocus(0);
    }
};

// Takes the number stored in the pointer value itself and dereferences nothing, unlike Word. Only
// the low 32 bits are kept.
uint32_t Arg(void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}

}  // namespace

uint32_t GmGoldIconProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_MOUSE_DOWN:
            UiCtlInstanceGet<CGoldIcon>(hdr)->OnMouseButton(data);
            // Breaks instead of returning, so the press still reaches the common handling in
            // UiCtlInstance after a drag has started.
            break;
        case FRAME_MSG_DRAG_END:
            UiCtlInstanceGet<CGoldIcon>(hdr)->DragEnded(data);
            return 0;
        case FRAME_MSG_DRAG_MOVE:
            UiCtlInstanceGet<CGoldIcon>(hdr)->DragFeedback(data);
            return 0;
        case UI_MSG_ITEM_GOLD_CHANGED:
        case UI_MSG_ITEM_STORAGE_GOLD_CHANGED:
            UiCtlInstanceGet<CGoldIcon>(hdr)->Cursor();
            return 0;
    }
    return UiCtlInstance<CGoldIcon>(hdr, data, out);
}

uint32_t GmGoldProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case GM_GOLD_MSG_SET_AMOUNT:
            UiCtlInstanceGet<CGold>(hdr)->SetAmount(Arg(data));
            return 0;
        case UI_MSG_ITEM_GOLD_CHANGED:
        case UI_MSG_ITEM_STORAGE_GOLD_CHANGED:
            UiCtlInstanceGet<CGold>(hdr)->OnGoldChanged(data);
            return 0;
    }
    return UiCtlInstance<CGold>(hdr, data, out);
}

uint32_t GmGoldEditProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlDefProc;
            return 0;
        case GM_GOLD_EDIT_MSG_FOLLOW:
            // Non-null data resumes listening to the gold messages and null stops it. An edit
            // created without the follow style ignores the request.
            if (hdr.styles & GM_GOLD_EDIT_STYLE_FOLLOW)
                UiCtlInstanceGet<CGoldEdit>(hdr)->Register(data != nullptr);
            return 0;
        case GM_GOLD_EDIT_MSG_GET_VALUE:
            *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CGoldEdit>(hdr)->m_value;
            return 0;
        case GM_GOLD_EDIT_MSG_GET_MAX:
            *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CGoldEdit>(hdr)->m_max;
            return 0;
        case GM_GOLD_EDIT_MSG_SET_VALUE: {
            CGoldEdit* edit = UiCtlInstanceGet<CGoldEdit>(hdr);
            edit->Change(Arg(data), false);
            return 0;
        }
        case GM_GOLD_EDIT_MSG_SET_TO_MAX: {
            CGoldEdit* edit = UiCtlInstanceGet<CGoldEdit>(hdr);
            // When the limits cross this asks for the minimum, in line with the rule in
            // GmGoldClamp.
            edit->Change(edit->m_min > edit->m_max ? edit->m_min : edit->m_max, false);
            return 0;
        }
        case GM_GOLD_EDIT_MSG_SET_MAX: {
            CGoldEdit* edit = UiCtlInstanceGet<CGoldEdit>(hdr);
            edit->m_max = Arg(data);
            // Setting the current value again pulls it inside the new limit. A value lowered this
            // way is not restored when the maximum rises later.
            edit->Change(edit->m_value, false);
            return 0;
        }
        case GM_GOLD_EDIT_MSG_SET_MIN: {
            CGoldEdit* edit = UiCtlInstanceGet<CGoldEdit>(hdr);
            edit->m_min = Arg(data);
            // The same step can raise the value: with a value of 40, a new minimum of 100 makes it
            // 100, even if the maximum is lower.
            edit->Change(edit->m_value, false);
            return 0;
        }
        case UI_MSG_ITEM_GOLD_CHANGED:
        case UI_MSG_ITEM_STORAGE_GOLD_CHANGED:
            UiCtlInstanceGet<CGoldEdit>(hdr)->Follow();
            return 0;
    }
    return UiCtlInstance<CGoldEdit>(hdr, data, out);
}
