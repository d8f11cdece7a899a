// The reward points control (an unlock's price in reward points, or the points the player has)
// and the price text of an offer in gold and points.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemName.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnInt.h"
#include "Game/Ui/UiMsg.h"

using namespace VnUi;

namespace {

constexpr TextId VN_REWARD_TEXT_AVAILABLE = 1070;
constexpr TextId VN_REWARD_TEXT_NONE = 3;
constexpr TextId VN_REWARD_TEXT_HERO = 1081;
constexpr TextId VN_REWARD_TEXT_PRICE = 1075;
constexpr TextId VN_PRICE_TEXT_STAT = 2507;
constexpr TextId VN_PRICE_TEXT_MARKUP = 8;
constexpr TextId VN_PRICE_TEXT_SEPARATOR = 9;

// On a control with the points style, value is a copy of the player's points; otherwise it is the
// price. The kind matters for a price only: it picks the text and decides whether the price can be
// met at all.
struct VnRewardObj {
    HFrame frame;
    uint32_t value;
    uint32_t kind;
};

bool VnRewardShowsPoints(HFrame frame) {
    return FrameTestStyles(frame, VN_REWARD_STYLE_SHOW_POINTS_AVAIL) != 0;
}

void VnRewardAssertPrice(HFrame frame) {
    if (VnRewardShowsPoints(frame))
        AssertFailed("!FrameTestStyles(m_frameId, REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL)", __FILE__,
                     __LINE__);
}

// The player's points are read afresh on each call, so the answer follows the current balance and
// not what was last drawn.
bool VnRewardAffordable(const VnRewardObj* r) {
    return VnRewardPointsAffordable(r->kind, r->value, CharCliStatGet(VN_REWARD_STAT));
}

// Rebuilds text and colour together from the object and the player's points, so creation, a new
// price or kind and a stat change can all end in this one call.
void VnRewardWrite(const VnRewardObj* r) {
    const HFrame text = FrameGetChild(r->frame, 0);
    const bool points = VnRewardShowsPoints(r->frame);
    const TextId id = VnRewardPointsTextId(points, r->kind);
    TArray<char16_t> coded;
    // This text is encoded without parameters, while the other reward texts take the value as
    // their first number.
    if (id == VN_REWARD_TEXT_NONE)
        TextEncodeIdToBuffer(&coded, id);
    else
        TextEncodeToBuffer(&coded, id, TEXT_PARAM_NUM1, r->value, TEXT_PARAM_END);
    CtlTextSetCodedText(text, coded.Ptr());
    uint32_t color = VN_COLOR_TEXT;
    if (FrameTestStyles(r->frame, VN_REWARD_STYLE_AFFORD_COLOR)) {
        // A balance gets the warning colour at zero. A price gets it when the points fall short,
        // and also while no kind is set, because that kind never counts as affordable.
        const bool good = points ? r->value != 0 : VnRewardAffordable(r);
        color = good ? VN_COLOR_TEXT : VN_COLOR_WARNING;
    }
    FrameSendMsg(text, 90, AsData(color), nullptr);
}

// The text child must exist before VnRewardWrite runs, since that looks it up as child 0. A price
// control starts at value 0 with no kind and receives both later by message.
void VnRewardCreate(const FrameMsgHdr& hdr) {
    auto* r = GmCtlObjNew<VnRewardObj>(hdr, "!*hdr.param");
    *r = {hdr.frameId, 0, VN_REWARD_KIND_NONE};
    FrameCreate(hdr.frameId, 0x380, 0, CtlTextProc, nullptr, nullptr);
    if (VnRewardShowsPoints(hdr.frameId))
        r->value = CharCliStatGet(VN_REWARD_STAT);
    VnRewardWrite(r);
    // Price controls need this message too: their value stays the same, but their colour depends
    // on the player's points.
    FrameRegisterMsg(hdr.frameId, UI_MSG_STAT_CHANGED);
}

// The mark-up around a part the player cannot pay.
void VnAppendMarkup(TArray<char16_t>* buffer, const char16_t* markup) {
    TextAppendToBuffer(buffer, VN_PRICE_TEXT_MARKUP, TEXT_PARAM_LITERAL1, markup, TEXT_PARAM_END);
}

}  // namespace

// The tests run in order: showing the balance wins over any kind, then the none kind gets its own
// text. That kind also marks the end of the range, so a larger one asserts.
TextId VnRewardPointsTextId(bool showAvailable, uint32_t kind) {
    if (showAvailable)
        return VN_REWARD_TEXT_AVAILABLE;
    if (kind == VN_REWARD_KIND_NONE)
        return VN_REWARD_TEXT_NONE;
    if (kind > VN_REWARD_KIND_NONE)
        AssertFailed("TEXTSTRS != costTextStr", __FILE__, __LINE__);
    return kind == 2 || kind == 3 ? VN_REWARD_TEXT_HERO : VN_REWARD_TEXT_PRICE;
}

// An exact match is enough: 1000 points meet a price of 1000, 999 do not. With no kind set the
// answer is false even at price 0.
bool VnRewardPointsAffordable(uint32_t kind, uint32_t price, uint32_t points) {
    return kind != VN_REWARD_KIND_NONE && points >= price;
}

// Create and destroy do their own work and still go on to FrameDefProc; the other handled messages
// end here with 0.
uint32_t VnRewardPointsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnRewardCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnRewardObj>(hdr);
            break;
        case VN_REWARD_MSG_CAN_AFFORD:
            if (!out)
                AssertFailed("canBeAfforded", __FILE__, __LINE__);
            VnRewardAssertPrice(hdr.frameId);
            *static_cast<uint32_t*>(out) = VnRewardAffordable(GmCtlObjOf<VnRewardObj>(hdr)) ? 1 : 0;
            return 0;
        case VN_REWARD_MSG_SET_PRICE:
        case VN_REWARD_MSG_SET_KIND: {
            VnRewardAssertPrice(hdr.frameId);
            VnRewardObj* r = GmCtlObjOf<VnRewardObj>(hdr);
            // One branch serves both messages through a reference to the field concerned. An
            // unchanged value skips the rewrite.
            uint32_t& field = hdr.msgId == VN_REWARD_MSG_SET_PRICE ? r->value : r->kind;
            if (field != Value(data)) {
                field = Value(data);
                VnRewardWrite(r);
            }
            return 0;
        }
        case UI_MSG_STAT_CHANGED:
            // The message carries the stat's id in place of a pointer, so data must not be
            // dereferenced here.
            if (Value(data) == VN_REWARD_STAT) {
                VnRewardObj* r = GmCtlObjOf<VnRewardObj>(hdr);
                if (VnRewardShowsPoints(hdr.frameId))
                    r->value = CharCliStatGet(VN_REWARD_STAT);
                VnRewardWrite(r);
            }
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            FrameSetRect(FrameGetChild(hdr.frameId, 0), {0, 0}, {size->width, size->height});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = FrameMeasure(FrameGetChild(hdr.frameId, 0), {msg->width, msg->height});
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Appends to the buffer without clearing it and returns whether both parts can be paid; a stat
// price of 0 drops that part and its separator. With warn set, 600 gold and no stat points against
// a price of 500 gold and 1 point, the point part is marked, the gold part is plain and the result
// is false.
bool VnAppendPriceText(TArray<char16_t>* buffer, uint32_t goldPrice, uint32_t statPrice, bool warn) {
    bool enough = true;
    if (statPrice) {
        enough = CharCliStatGet(VN_PRICE_STAT) >= statPrice;
        // The opening and closing mark-up hang on the same condition and must stay paired, or the
        // warning colour would run on into the gold price.
        if (warn && !enough)
            VnAppendMarkup(buffer, u"<c=@Warning>");
        TextAppendToBuffer(buffer, VN_PRICE_TEXT_STAT, TEXT_PARAM_NUM1, statPrice, TEXT_PARAM_END);
        if (warn && !enough)
            VnAppendMarkup(buffer, u"</c>");
        TextAppendIdToBuffer(buffer, VN_PRICE_TEXT_SEPARATOR);
    }
    const bool gold = ItemCliGetGold() >= goldPrice;
    if (warn && !gold) {
        VnAppendMarkup(buffer, u"<c=@Warning>");
        TextAppendCodedToBuffer(buffer, ItemCliFormatGold(goldPrice, 1));
        VnAppendMarkup(buffer, u"</c>");
        return false;
    }
    TextAppendCodedToBuffer(buffer, ItemCliFormatGold(goldPrice, 1));
    return gold && enough;
}
