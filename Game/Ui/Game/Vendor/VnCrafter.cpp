// The crafter's page: the offered items with their costs in gold, skill points and materials, how
// many of each the player can afford, and the material stacks that go with a craft. The material
// cache keeps the player's material stacks per element, smallest first, with a running total.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnInt.h"
#include "Game/Ui/Game/Vendor/VnPages.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>

using namespace VnUi;

namespace {

// ---- Material cache ----

struct VnElementNode {
    uint32_t itemId;
    uint32_t quantity;
    // Index into the table's nodes, not a pointer; 0 ends the list.
    uint32_t next;
};
// The total is the sum of the quantities in the list that starts at first. VnElementLink and
// VnElementUnlink change the two together, so a node's quantity must not be edited while it is
// linked.
struct VnElementBucket {
    uint32_t total;
    uint32_t first;
};
// The lists are chained by index, so they stay valid when the node array grows. A link pointer
// from VnElementFind may point into that array, so it must not be kept across a nodes.Add.
struct VnElementTable {
    VnElementBucket buckets[VN_ELEMENTS] = {};
    TArray<VnElementNode> nodes{21};
    TArray<uint32_t> freeNodes{64};
    // One reference for each VnElementCacheCreate; the table is freed when VnElementCacheDestroy
    // brings this to zero.
    uint32_t refs = 0;
};
// Null until the first VnElementCacheCreate and again after the last VnElementCacheDestroy.
VnElementTable* s_vnElementTable = nullptr;

// The cache functions that need a table get it here, so a use before VnElementCacheCreate is
// reported at once instead of counting as an empty cache.
VnElementTable* VnElementNeed() {
    if (!s_vnElementTable)
        AssertFailed("s_elementTable", __FILE__, __LINE__);
    return s_vnElementTable;
}

// Ascending by quantity; a new node goes after the nodes of equal quantity.
void VnElementLink(VnElementTable* t, uint32_t element, uint32_t node) {
    // The link points either to the bucket's head or to some node's next field, so inserting at
    // the front needs no case of its own. With quantities 5, 10, 10, 20 in the list, a new 10
    // passes the first three and goes in before the 20.
    uint32_t* link = &t->buckets[element].first;
    const uint32_t quantity = t->nodes[node].quantity;
    while (*link && t->nodes[*link].quantity <= quantity)
        link = &t->nodes[*link].next;
    t->nodes[node].next = *link;
    *link = node;
    // Adds the quantity the node holds now, so the caller must fill the node before linking it.
    t->buckets[element].total += quantity;
}

// Finds the item's node: its element and the link that points to it.
bool VnElementFind(VnElementTable* t, uint32_t itemId, uint32_t* element, uint32_t** link) {
    // The item's element is not known here, so the buckets are searched in turn. Returning the
    // link rather than the node lets the caller unlink without a second walk.
    for (uint32_t e = 0; e < VN_ELEMENTS; ++e)
        for (uint32_t* l = &t->buckets[e].first; *l; l = &t->nodes[*l].next)
            if (t->nodes[*l].itemId == itemId) {
                *element = e;
                *link = l;
                return true;
            }
    return false;
}

// Takes the node out of its list but does not put it on the free list. The caller decides:
// VnElementCacheUpdateValues links it again, VnElementCacheRemoveValues recycles it.
uint32_t VnElementUnlink(VnElementTable* t, uint32_t element, uint32_t* link) {
    // Read before the link is overwritten, because afterwards nothing in the list refers to this
    // node.
    const uint32_t node = *link;
    *link = t->nodes[node].next;
    t->buckets[element].total -= t->nodes[node].quantity;
    t->nodes[node].next = 0;
    return node;
}

// A material of the player's: type 11 with details, its element and quantity.
bool VnMaterialOf(uint32_t itemId, uint32_t* element, uint32_t* quantity) {
    if (!Nameable(itemId))
        return false;
    const ItemData* data = ItemCliGetData(itemId);
    // On a false return the element and quantity are left as the caller set them.
    if (!data || data->type != VN_MATERIAL_TYPE)
        return false;
    *element = ItemCliGetElement(itemId);
    *quantity = ItemCliGetQuantity(itemId);
    return true;
}

// ---- Formulas ----

bool (*s_vnCraftFormulaSource)(uint32_t, VnCraftFormula*) = nullptr;

// The table's rows keep each requirement as four words: element, count and two the page ignores.
bool VnCraftFormulaFromTable(uint32_t index, VnCraftFormula* formula) {
    if (index >= ITEM_FORMULAS)
        return false;
    const ConstItemFormula* row = ConstItemGetFormula(index);
    *formula = {};
    formula->gold = row->number;
    formula->points = row->word2;
    // The row's count is in words, so it is divided by four, and the result is capped at the four
    // requirements a formula holds. A count of 8 gives two requirements, read from words 0 and 1
    // and words 4 and 5; a count of 20 would give five and is cut to four.
    const uint32_t rows = row->list ? std::min<uint32_t>(row->count / 4, 4) : 0;
    formula->requirementCount = rows;
    for (uint32_t i = 0; i < rows; ++i)
        formula->requirements[i] = {row->list[4 * i], row->list[4 * i + 1]};
    return true;
}

// The most that VnCraftMaxQuantity allows in one craft of a stackable item, whatever the player
// can pay for.
constexpr uint32_t VN_CRAFT_CAP_STACK = 250;
// The same limit for an item that is not stackable.
constexpr uint32_t VN_CRAFT_CAP_OTHER = 10;
// An item with this flag is limited to one per craft, even if it is stackable too.
constexpr uint32_t VN_CRAFT_FLAG_SINGLE = 0x2;
constexpr TextId VN_CRAFT_TEXT_CRAFT = 972;
constexpr TextId VN_CRAFT_TEXT_HELP = 975;
constexpr TextId VN_CRAFT_TEXT_GOLD = 1043;
constexpr TextId VN_CRAFT_TEXT_NUMBER = 4;
constexpr TextId VN_CRAFT_TEXT_NEED = 2506;
constexpr TextId VN_CRAFT_TEXT_HAVE = 973;
constexpr TextId VN_CRAFT_TEXT_SHORT = 974;
constexpr TextId VN_CRAFT_TEXT_NO_NAME = 3;
constexpr TextId VN_CRAFT_TEXT_POINTS = 69952;
constexpr uint32_t VN_CRAFT_COLOR_SHORT_POINTS = 0xFFFF0000;
constexpr uint32_t VN_CRAFT_COLOR_WHITE = 0xFFFFFFFF;
constexpr uint32_t VN_CRAFT_TEXT_ML_MSG_COLOR = 94;  // the multi-line text's colour
constexpr uint32_t VN_CRAFT_MATERIAL_MSG_SET = 86;
// The answer is the picture's index, not the element; the two differ for elements 38 and 40.
constexpr uint32_t VN_CRAFT_MATERIAL_MSG_IMAGE = 97;  // out: the image shown (VN_ELEMENTS none)

// ---- Material child: the element's image and the needed count ----

constexpr uint32_t VN_CRAFT_ELEMENT_ART = GmArtFileId(0x31B2, 0x0102);
constexpr uint32_t VN_CRAFT_ELEMENT_SIDE = 16;
constexpr uint32_t VN_CRAFT_POINTS_ART = GmArtFileId(0x0E2D, 0x0105);

// The element pictures every material child shows, made when the class is set up.
HFrameImageList s_vnElementImages;

// The data of VN_CRAFT_MATERIAL_MSG_SET. The needed count is already multiplied by the formula's
// scale and the chosen quantity, and have is the cache's total for the element.
struct VnCraftMaterial {
    uint32_t element;
    uint32_t needed;
    uint32_t have;
};
// Keeps the last value set, so that VN_CRAFT_MATERIAL_MSG_IMAGE can be answered later.
struct VnCraftMaterialObj {
    VnCraftMaterial value;
};

void VnCraftMaterialSet(const FrameMsgHdr& hdr, const VnCraftMaterial& m) {
    GmCtlObjOf<VnCraftMaterialObj>(hdr)->value = m;
    // An element outside the table gives VN_ELEMENTS here, which hides the image below instead of
    // indexing past the image list.
    const uint32_t picture = VnCraftElementImage(m.element);
    if (const HFrame image = FrameGetChild(hdr.frameId, 1)) {
        FrameShow(image, picture < VN_ELEMENTS && s_vnElementImages);
        if (picture < VN_ELEMENTS && s_vnElementImages) {
            CtlImageListImage record = {s_vnElementImages, picture};
            FrameSendMsg(image, 89, &record, nullptr);
        }
    }
    // The number child exists only when the frame was created with style 0x1000, so a null here is
    // normal.
    if (const HFrame number = FrameGetChild(hdr.frameId, 0)) {
        TArray<char16_t> coded;
        SetCoded(number,
                 TextEncodeToBuffer(&coded, VN_CRAFT_TEXT_NUMBER, TEXT_PARAM_NUM1, m.needed, TEXT_PARAM_END));
        // Having exactly the needed count is enough, so the warning colour starts at one short.
        FrameSendMsg(number, 90, AsData(m.have >= m.needed ? VN_COLOR_TEXT : VN_COLOR_WARNING), nullptr);
    }
    // Style 0x2000 turns the tooltip on. The formula control hands the bit down from its own
    // style.
    if (FrameTestStyles(hdr.frameId, 0x2000)) {
        const TextId name = m.element < VN_ELEMENTS ? ItemCliGetElementName(m.element) : 0;
        TArray<char16_t> need, tip;
        // The tooltip is built in two steps: this text is coded first and then placed as a
        // parameter inside the have or short text. An element without a name uses the no-name
        // text, so the parameter is still filled.
        TextEncodeToBuffer(&need, VN_CRAFT_TEXT_NEED, TEXT_PARAM_NUM1, m.needed, TEXT_PARAM_CODED1,
                           TextEncodeId(name ? name : VN_CRAFT_TEXT_NO_NAME), TEXT_PARAM_END);
        // The subtraction is done only in this branch, where it cannot wrap below zero. With 50
        // needed and 30 held the tip says 20 are missing.
        if (m.have < m.needed)
            TextEncodeToBuffer(&tip, VN_CRAFT_TEXT_SHORT, TEXT_PARAM_NUM1, m.needed - m.have, TEXT_PARAM_CODED1,
                               need.Ptr(), TEXT_PARAM_END);
        else
            TextEncodeToBuffer(&tip, VN_CRAFT_TEXT_HAVE, TEXT_PARAM_CODED1, need.Ptr(), TEXT_PARAM_END);
        // The tooltip data is measured in bytes, so the character count is multiplied by the
        // character size.
        FrameSetTooltip(hdr.frameId, 4096, UiTipTextProc, tip.Ptr(), uint32_t(tip.Count() * sizeof(char16_t)));
        FrameSetTooltipPlacement(hdr.frameId, 10, 3, {0, 0});
    }
}

uint32_t VnCraftMaterialProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            // The image list belongs to the class, not to one frame, so registering while a list
            // still exists would lose the old handle.
            if (s_vnElementImages)
                AssertFailed("!s_elementImageList", __FILE__, __LINE__);
            s_vnElementImages = FrameImageListCreateFromArt(17, 7, 18, {VN_CRAFT_ELEMENT_SIDE, VN_CRAFT_ELEMENT_SIDE},
                                                            {128, 128}, UiCtlArt::CPath(VN_CRAFT_ELEMENT_ART),
                                                            VN_ELEMENTS);
            if (!s_vnElementImages)
                AssertFailed("s_elementImageList", __FILE__, __LINE__);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_vnElementImages)
                FrameImageListClose(s_vnElementImages);
            // Cleared so that registering the class again passes its check, and so that
            // VnCraftMaterialSet hides the image rather than use a closed list.
            s_vnElementImages = nullptr;
            return 0;
        case FRAME_MSG_CREATE: {
            auto* obj = GmCtlObjNew<VnCraftMaterialObj>(hdr, "!*hdr.param");
            // VN_ELEMENTS stands for no element, so a request for the image before the first set
            // answers none.
            obj->value = {VN_ELEMENTS, 0, 0};
            if (FrameTestStyles(hdr.frameId, 0x1000))
                FrameCreate(hdr.frameId, 0x20300, 0, CtlTextProc, nullptr, nullptr);
            // Hidden until VnCraftMaterialSet has a picture to show. Child 1 is the image and
            // child 0 the number, whatever the order of creation.
            FrameShow(FrameCreate(hdr.frameId, 0x300, 1, CtlImageListProc, nullptr, nullptr), false);
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnCraftMaterialObj>(hdr);
            break;
        case VN_CRAFT_MATERIAL_MSG_SET:
            if (data)
                VnCraftMaterialSet(hdr, *static_cast<const VnCraftMaterial*>(data));
            return 0;
        case VN_CRAFT_MATERIAL_MSG_IMAGE:
            if (out)
                *static_cast<uint32_t*>(out) =
                    VnCraftElementImage(GmCtlObjOf<VnCraftMaterialObj>(hdr)->value.element);
            return 0;
        // The image takes 16 units and a gap of 2, so the number starts at 18. At the measured
        // width of 48 that leaves 30 for the number, and a frame narrower than 18 gives it zero
        // width rather than a negative one.
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            if (const HFrame image = FrameGetChild(hdr.frameId, 1))
                FrameSetRect(image, {0, 0}, {VN_CRAFT_ELEMENT_SIDE, VN_CRAFT_ELEMENT_SIDE});
            if (const HFrame number = FrameGetChild(hdr.frameId, 0))
                FrameSetRect(number, {18, 0}, {std::max(0.0f, size->width - 18), size->height});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {48, 18};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Skill-point child: the cost and the skill-point icon ----

void VnCraftSkillPointIcon(HFrame icon) {
    const HGrTexture texture = GrTextureCreateFromFile(UiCtlArt::CPath(VN_CRAFT_POINTS_ART), 48);
    if (!texture)
        return;
    const uint32_t op = 7, arg = 18;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0x20003E0, 0);
    // Closed before the material is checked, so this handle is released on the failing path as
    // well.
    GrTextureClose(texture);
    if (!material)
        return;
    CtlImgSetImage(icon, material, {16, 16}, {16, 16}, {0, 0});
    // Releases this function's own handle once the image control has been given the material.
    HandleClose(reinterpret_cast<HandleRec*>(material));
}

// Reads the player's points at the time of the call, so the colour and tip are only as fresh as
// the last message 86. CVnCraftItem::Maximum leads here again when the stat changes.
void VnCraftSkillPointSet(HFrame self, uint32_t cost) {
    const uint32_t points = CharCliStatGet(VN_CRAFT_STAT_POINTS);
    // Points equal to the cost are enough. The flag also guards the subtraction in the short text
    // below.
    const bool short_ = points < cost;
    if (const HFrame number = FrameGetChild(self, 0)) {
        TArray<char16_t> coded;
        SetCoded(number, TextEncodeToBuffer(&coded, VN_CRAFT_TEXT_NUMBER, TEXT_PARAM_NUM1, cost, TEXT_PARAM_END));
        FrameSendMsg(number, VN_CRAFT_TEXT_ML_MSG_COLOR,
                     AsData(short_ ? VN_CRAFT_COLOR_SHORT_POINTS : VN_CRAFT_COLOR_WHITE), nullptr);
    }
    TArray<char16_t> need, tip;
    TextEncodeToBuffer(&need, VN_CRAFT_TEXT_NEED, TEXT_PARAM_NUM1, cost, TEXT_PARAM_CODED1,
                       TextEncodeId(VN_CRAFT_TEXT_POINTS), TEXT_PARAM_END);
    if (short_)
        TextEncodeToBuffer(&tip, VN_CRAFT_TEXT_SHORT, TEXT_PARAM_NUM1, cost - points, TEXT_PARAM_CODED1, need.Ptr(),
                           TEXT_PARAM_END);
    else
        TextEncodeToBuffer(&tip, VN_CRAFT_TEXT_HAVE, TEXT_PARAM_CODED1, need.Ptr(), TEXT_PARAM_END);
    FrameSetTooltip(self, 4096, UiTipTextProc, tip.Ptr(), uint32_t(tip.Count() * sizeof(char16_t)));
}

uint32_t VnCraftSkillPointProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const HFrame number = FrameCreate(hdr.frameId, 0x300, 0, CtlTextMlProc, nullptr, nullptr);
            // Gives the number a colour before the first cost arrives.
            FrameSendMsg(number, VN_CRAFT_TEXT_ML_MSG_COLOR, AsData(VN_CRAFT_COLOR_WHITE), nullptr);
            VnCraftSkillPointIcon(FrameCreate(hdr.frameId, 0x300, 1, CtlImgProc, nullptr, nullptr));
            break;
        }
        // The cost travels in the data word itself, not behind a pointer, unlike message 86 of the
        // formula control.
        case 86:
            VnCraftSkillPointSet(hdr.frameId, Value(data));
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // The icon is held to the right edge and the number gets the rest less a gap of 2. At
            // a width of 48 the number is 30 wide and the icon starts at 32.
            const float side = 16;
            if (const HFrame number = FrameGetChild(hdr.frameId, 0))
                FrameSetRect(number, {0, 0}, {std::max(0.0f, size->width - side - 2), size->height});
            if (const HFrame icon = FrameGetChild(hdr.frameId, 1))
                FrameSetRect(icon, {std::max(0.0f, size->width - side), 0}, {side, side});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {48, 18};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Formula control: four material children ----

struct VnCraftFormulaShow {
    // May be null, which hides the four material children. The control reads it while handling the
    // message and does not keep it, so it can point to a local of the sender.
    const VnCraftFormula* formula;
    uint32_t scale;
    uint32_t quantity;
};

uint32_t VnCraftFormulaProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // Passes on the two optional parts of a material child: 0x1000 for the number and
            // 0x2000 for the tooltip.
            const uint32_t style = 0x301 | (FrameTestStyles(hdr.frameId, 0x2000) ? 0x2000 : 0) |
                                   (FrameTestStyles(hdr.frameId, 0x1000) ? 0x1000 : 0);
            // The four children are made once and then shown or hidden as formulas change, so
            // showing another item creates no frames.
            for (uint32_t i = 0; i < 4; ++i)
                FrameShow(FrameCreate(hdr.frameId, style, i, VnCraftMaterialProc, nullptr, nullptr), false);
            break;
        }
        case 86: {
            if (!data)
                return 0;
            const auto& show = *static_cast<const VnCraftFormulaShow*>(data);
            // A null formula counts as no requirements, so the loop hides the children without
            // reading the pointer.
            const uint32_t count = show.formula ? show.formula->requirementCount : 0;
            for (uint32_t i = 0; i < 4; ++i) {
                const HFrame child = FrameGetChild(hdr.frameId, i);
                if (!child)
                    continue;
                FrameShow(child, i < count);
                if (i >= count)
                    continue;
                const VnCraftRequirement& r = show.formula->requirements[i];
                // Widened before multiplying so that the product is not cut to 32 bits before the
                // clamp; otherwise a huge need could wrap to a small number that looks affordable.
                // A requirement of 50 at scale 1 for 20 items shows 1000.
                const uint64_t needed = uint64_t(r.count) * show.scale * show.quantity;
                VnCraftMaterial m = {r.element, uint32_t(std::min<uint64_t>(needed, 0xFFFFFFFFu)),
                                     VnElementCacheGetTotal(r.element)};
                FrameSendMsg(child, VN_CRAFT_MATERIAL_MSG_SET, &m, nullptr);
            }
            // The set of shown children may have changed, and their positions depend on it.
            FrameRelayout(hdr.frameId);
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // Hidden children take no room. Shown ones are 48 wide and 50 apart, so four start at
            // 0, 50, 100 and 150 and end at 198, inside the measured width of 200.
            float x = 0;
            for (uint32_t i = 0; i < 4; ++i)
                if (const HFrame child = FrameGetChild(hdr.frameId, i); child && FrameIsShown(child)) {
                    FrameSetRect(child, {x, 0}, {48, std::min(18.0f, size->height)});
                    x += 50;
                }
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {200, 18};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Entry ----

class CVnCraftItem : public CVnItem {
public:
    void Refresh(bool first) override;
    // Runs Maximum again after the material cache changed, unless the item does not use the
    // element.
    void Recheck(uint32_t element);
    // Works out how many the player can afford, then brings the quantity control, the costs and
    // the affordable state into line with it. Zero means that none can be made or that the item
    // has no usable formula.
    uint32_t Maximum(bool first);
    void ShowCosts(uint32_t quantity);

    // Holds 0 or 1, not a count: the state last reported, so that Maximum sends a notice only when
    // it changes.
    uint32_t m_affordable = 0;
};

uint32_t CVnCraftItem::Maximum(bool first) {
    VnCraftFormula formula;
    uint32_t scale = 0;
    uint32_t m = 0;
    // When this fails the maximum stays 0, and the code below still runs, so the entry shows as
    // not affordable.
    if (VnCraftGetFormula(m_itemId, &formula, &scale)) {
        uint32_t totals[VN_ELEMENTS];
        // Reads the material cache, which must exist by now; VnCraftCreate makes it before it
        // creates an item frame.
        for (uint32_t e = 0; e < VN_ELEMENTS; ++e)
            totals[e] = VnElementCacheGetTotal(e);
        const ItemData* data = ItemCliGetData(m_itemId);
        m = VnCraftMaxQuantity(formula, scale, data ? data->flags : 0, ItemCliGetGold(),
                               CharCliStatGet(VN_CRAFT_STAT_POINTS), totals);
    }
    uint32_t quantity = 1;
    if (FrameTestStyles(m_frameId, VN_ITEM_STYLE_DETAIL)) {
        if (const HFrame control = FrameGetChild(m_frameId, VN_CRAFT_ITEM_CHILD_QUANTITY)) {
            // The limit sent is at least 1 even when none can be made, so the control can still
            // hold a quantity of one and the costs of one item stay visible.
            FrameSendMsg(control, VN_QUANTITY_MSG_SET_MAX, AsData(std::max(m, 1u)), nullptr);
            // With a maximum of 0 or 1 there is nothing to choose, so the control is hidden.
            FrameShow(control, m > 1);
            if (first)
                FrameSendMsg(control, VN_QUANTITY_MSG_SET, AsData(1), nullptr);
            // Read back after the new limit and any reset have been sent, so the costs match what
            // the control now holds. List entries have no such control and show the cost of one.
            quantity = std::max(VnQuantityGet(control), 1u);
        }
    }
    ShowCosts(quantity);
    const uint32_t affordable = m != 0;
    // The first refresh reports even an unchanged state, because the page must learn it for the
    // newly shown item too.
    if (first || affordable != m_affordable) {
        m_affordable = affordable;
        FrameInvalidateContent(FrameGetChild(m_frameId, VN_ITEM_CHILD_IMAGE));
        // Only the detail notifies the page, since the Craft button follows the selected item and
        // not the list entries.
        if (FrameTestStyles(m_frameId, VN_ITEM_STYLE_DETAIL))
            FrameNotify(m_frameId, VN_CRAFT_NOTIFY_AFFORDABLE, AsData(affordable), nullptr);
    }
    return m;
}

void CVnCraftItem::ShowCosts(uint32_t quantity) {
    VnCraftFormula formula = {};
    uint32_t scale = 0;
    const bool known = VnCraftGetFormula(m_itemId, &formula, &scale);
    if (const HFrame gold = FrameGetChild(m_frameId, VN_CRAFT_ITEM_CHILD_GOLD)) {
        // Two 32-bit values multiplied in 64 bits cannot overflow, and the display then stops at
        // the largest 32-bit amount. VnCraftNow refuses such an amount instead of clamping it.
        const uint64_t amount = uint64_t(formula.gold) * quantity;
        FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, AsData(uint32_t(std::min<uint64_t>(amount, 0xFFFFFFFFu))),
                     nullptr);
    }
    if (const HFrame points = FrameGetChild(m_frameId, VN_CRAFT_ITEM_CHILD_SKILL)) {
        const uint32_t cost = uint32_t(std::min<uint64_t>(uint64_t(formula.points) * quantity, 0xFFFFFFFFu));
        // A formula without a point cost hides the child, so no cost needs to be sent to it.
        FrameShow(points, cost != 0);
        if (cost)
            FrameSendMsg(points, 86, AsData(cost), nullptr);
    }
    if (const HFrame control = FrameGetChild(m_frameId, VN_CRAFT_ITEM_CHILD_FORMULA)) {
        // When the formula is not usable the pointer is null and the material children are hidden.
        VnCraftFormulaShow show = {known ? &formula : nullptr, scale, quantity};
        FrameSendMsg(control, 86, &show, nullptr);
    }
}

void CVnCraftItem::Refresh(bool first) {
    CVnItem::Refresh(first);
    // Without an item there is no formula to look up, so the base class's refresh is all that
    // happens.
    if (m_itemId)
        Maximum(first);
}

void CVnCraftItem::Recheck(uint32_t element) {
    if (!m_itemId)
        return;
    // A known element lets an item that does not need it skip the work. VN_ELEMENT_ANY means that
    // the element could not be told, so the item is always recomputed.
    if (element != VN_ELEMENT_ANY) {
        VnCraftFormula formula;
        uint32_t scale = 0;
        if (!VnCraftGetFormula(m_itemId, &formula, &scale))
            return;
        bool needs = false;
        for (uint32_t i = 0; i < formula.requirementCount; ++i)
            needs = needs || formula.requirements[i].element == element;
        if (!needs)
            return;
    }
    // False keeps the quantity the player has chosen and sends the affordable notice only if the
    // state changed.
    Maximum(false);
}

CVnCraftItem* VnCraftItemOf(const FrameMsgHdr& hdr) {
    if (!*hdr.param)
        AssertFailed("*hdr.param", __FILE__, __LINE__);
    // The frame's parameter is read back as a CVnItem pointer first and only then cast down, so
    // that the step from base to derived class is made by the compiler.
    return static_cast<CVnCraftItem*>(static_cast<CVnItem*>(*hdr.param));
}

// ---- Page ----

struct VnCraftObj {
    HFrame frame;
    // Set once a craft has been sent; while it is set, an affordable notice from the detail does
    // not enable the Craft button. The page passes its address to VnTransactionReply when a vendor
    // result or kind message comes.
    bool pending;
};

constexpr VnReplyRules VN_CRAFT_RULES = {VN_SERVICE_CRAFT, VN_CRAFT_CHILD_ERROR, VN_SOUND_CRAFT};

void VnCraftCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* record = static_cast<const CharVendorNotice*>(CreateParam(data));
    if (!record)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (record->type != VN_SERVICE_CRAFT)
        AssertFailed("service.service == CHAR_TRANSACTION_CRAFT", __FILE__, __LINE__);
    auto* page = GmCtlObjNew<VnCraftObj>(hdr, "!*hdr.param");
    *page = {hdr.frameId, false};
    const HFrame self = hdr.frameId;
    FrameRegisterMsg(self, UI_MSG_VENDOR_RESULT);
    FrameRegisterMsg(self, UI_MSG_VENDOR_KIND);
    FrameRegisterMsg(self, UI_MSG_ITEM_PLACED);
    FrameRegisterMsg(self, UI_MSG_ITEM_REMOVED);
    FrameRegisterMsg(self, UI_MSG_ITEM_CHANGED);
    // Must come before the list is filled, because the entries read totals from the cache as soon
    // as they work out their maximum. The page's destroy message gives this reference back.
    VnElementCacheCreate();
    MakeText(self, 0x40000, VN_CRAFT_CHILD_HELP, VN_CRAFT_TEXT_HELP);
    FrameCreate(self, 0xc000, VN_CRAFT_CHILD_GOLD, GmGoldProc, nullptr, u"GoldInv");
    const HFrame label = MakeText(self, 0x10000, VN_CRAFT_CHILD_GOLD_LABEL, VN_CRAFT_TEXT_GOLD);
    FrameSendMsg(label, 90, AsData(VN_COLOR_TEXT), nullptr);
    const HFrame list = FrameCreate(self, 0x20000 | 0x18000, VN_CRAFT_CHILD_LIST, CtlFrameListSelectProc,
                                    nullptr, u"ListItems");
    // Made without an item and hidden until the player selects a list entry.
    FrameShow(FrameCreate(self, 0x1001, VN_CRAFT_CHILD_DETAIL, VnCraftItemProc, nullptr, u"Detail"), false);
    MakeButton(self, 0x40002, VN_CRAFT_CHILD_CRAFT, VN_CRAFT_TEXT_CRAFT);
    // Stays disabled until the detail reports that its item is affordable.
    EnableChild(self, VN_CRAFT_CHILD_CRAFT, false);
    MakeButton(self, 0x40000, VN_CRAFT_CHILD_EXIT, VN_TEXT_EXIT);
    // A record without a values array is taken as an empty offer, whatever its count says.
    const uint32_t count = record->values ? record->count : 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t item = record->values[i];
        // One bad id is logged and passed over, so the rest of the offer still appears.
        if (!item || !ItemCliValidate(item)) {
            LogMsg(LOG_ERROR, "Vendor: the crafter offers unknown item %u; skipped", item);
            continue;
        }
        // The item id is also the entry's code in the list, so an item offered twice gets one
        // entry.
        if (!CtlFrameListGetItemFrameId(list, item))
            CtlFrameListAddItem(list, 0, item, VnCraftItemProc, &item);
    }
    FrameApplyForm(self, u"VnCraft");
}

// Rereads the item, quantity and formula at the moment of the click, picks the stacks and sends
// the transaction. The early returns send nothing and leave the pending flag as it was.
void VnCraftNow(VnCraftObj* page) {
    const HFrame self = page->frame;
    const HFrame detail = FrameGetChild(self, VN_CRAFT_CHILD_DETAIL);
    const uint32_t item = VnItemGetItemId(detail);
    if (!item)
        AssertFailed("itemId", __FILE__, __LINE__);
    // Starts at one in case the detail leaves the value untouched.
    uint32_t quantity = 1;
    FrameSendMsg(detail, VN_ITEM_MSG_GET_QUANTITY, nullptr, &quantity);
    VnCraftFormula formula;
    uint32_t scale = 0;
    if (!VnCraftGetFormula(item, &formula, &scale)) {
        LogMsg(LOG_ERROR, "Vendor: item %u has no crafting formula; not crafted", item);
        return;
    }
    uint32_t stacks[VN_MAX_TRANSACT_ITEMS];
    uint32_t stackCount = 0;
    // False here means that the stacks would not fit in one transaction, not that material is
    // missing; the player is told so in a dialog.
    if (!VnCraftPickStacks(formula, scale, quantity, stacks, VN_MAX_TRANSACT_ITEMS, &stackCount)) {
        // Both dialogs would use the same child code, so the old one goes before the new one is
        // made.
        if (const HFrame old = FrameGetChild(self, VN_CRAFT_CHILD_ERROR))
            FrameDestroy(old);
        UiErrorDialogCreate(self, VN_CRAFT_CHILD_ERROR, TextEncodeId(VN_CRAFT_TOO_MANY_STACKS), false, false);
        return;
    }
    const uint64_t gold = uint64_t(formula.gold) * quantity;
    // The transaction takes a 32-bit amount, and cutting the cost down to fit would send a wrong
    // price, so the craft is refused.
    if (gold > 0xFFFFFFFFu) {
        LogMsg(LOG_ERROR, "Vendor: %u of item %u cost past 32 bits; not crafted", quantity, item);
        return;
    }
    CharCliVendorTransact(VN_SERVICE_CRAFT, uint32_t(gold), stackCount, stacks, nullptr, 0, 1, &item,
                          &quantity);
    page->pending = true;
}

void VnCraftListNotify(VnCraftObj* page, const FrameNotifyData& notify) {
    const HFrame self = page->frame;
    const HFrame detail = FrameGetChild(self, VN_CRAFT_CHILD_DETAIL);
    switch (notify.notifyId) {
        case CTL_FRAMELIST_NOTIFY_SELECTED: {
            // The notice carries the entry's code; the item is then taken from the entry frame
            // itself. A code with no frame changes nothing.
            const HFrame entry = CtlFrameListGetItemFrameId(notify.childId, Value(notify.data));
            if (!entry)
                break;
            VnItemSetItem(detail, VnItemGetItemId(entry));
            FrameShow(detail, true);
            FrameRelayout(self);
            break;
        }
        case CTL_FRAMELIST_NOTIFY_CLEARED:
            VnItemClear(detail);
            FrameShow(detail, false);
            // Disabled here directly, because a detail without an item does not run Maximum and so
            // sends no affordable notice.
            EnableChild(self, VN_CRAFT_CHILD_CRAFT, false);
            break;
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            const auto* entry = static_cast<const CtlFrameListNotify*>(notify.data);
            if (entry && entry->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK) {
                const HFrame craft = FrameGetChild(self, VN_CRAFT_CHILD_CRAFT);
                // A double click goes through the button, so it cannot start a craft that the
                // button would not allow.
                if (craft && FrameIsEnabled(craft))
                    CtlBtnClick(craft);
            }
            break;
        }
        default:
            break;
    }
}

void VnCraftNotify(VnCraftObj* page, const FrameNotifyData& notify) {
    switch (notify.childCode) {
        case VN_CRAFT_CHILD_CRAFT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                VnCraftNow(page);
            break;
        case VN_CRAFT_CHILD_EXIT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(page->frame, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case VN_CRAFT_CHILD_LIST:
            VnCraftListNotify(page, notify);
            break;
        case VN_CRAFT_CHILD_DETAIL:
            // The notice's data is 0 or 1 from CVnCraftItem::Maximum. An affordable item still
            // does not enable the button while a craft is pending.
            if (notify.notifyId == VN_CRAFT_NOTIFY_AFFORDABLE)
                EnableChild(page->frame, VN_CRAFT_CHILD_CRAFT, Value(notify.data) != 0 && !page->pending);
            break;
        default:
            break;
    }
}

// The cache changed for an element: the detail and every entry that needs it look again.
void VnCraftRecheckAll(HFrame self, uint32_t element) {
    if (const HFrame detail = FrameGetChild(self, VN_CRAFT_CHILD_DETAIL))
        FrameSendMsg(detail, VN_CRAFT_ITEM_MSG_RECHECK, AsData(element), nullptr);
    const HFrame list = FrameGetChild(self, VN_CRAFT_CHILD_LIST);
    // Holds the code of the entry last returned, which is where the next step of the walk
    // continues.
    uint32_t code = 0;
    for (HFrame entry = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code); entry;
         entry = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &code))
        FrameSendMsg(entry, VN_CRAFT_ITEM_MSG_RECHECK, AsData(element), nullptr);
}

// Keeps the cache in step with the inventory and rechecks the entries only when the cache really
// changed. The changed message has the item in word 0; the placed and removed messages have it in
// word 1 and the bag kind in word 2.
void VnCraftItemMsg(HFrame self, uint32_t msgId, const uint32_t* words) {
    if (!words)
        return;
    uint32_t item = 0;
    bool changed = false;
    if (msgId == UI_MSG_ITEM_CHANGED) {
        item = words[0];
        // No bag kind is given here, so VnElementCacheUpdate makes its own checks: the item must
        // be placed and already be in the cache.
        changed = VnElementCacheUpdate(item);
    } else {
        item = words[1];
        // Stacks in other kinds of bag are not counted, so their coming and going must not touch
        // the totals either.
        if (!ItemCliIsInventoryBagKind(words[2]))
            return;
        changed = msgId == UI_MSG_ITEM_PLACED ? VnElementCacheAdd(item) : VnElementCacheRemove(item);
    }
    // Items that are not materials, repeated placements and unchanged quantities end here without
    // redrawing anything.
    if (!changed)
        return;
    uint32_t element = VN_ELEMENT_ANY, quantity = 0;
    // A removed item is not asked for its element; VN_ELEMENT_ANY makes the entries recompute
    // instead. For a placed or changed stack only the items that need its element do so.
    if (msgId != UI_MSG_ITEM_REMOVED && VnMaterialOf(item, &element, &quantity) && element < VN_ELEMENTS)
        VnCraftRecheckAll(self, element);
    else
        VnCraftRecheckAll(self, VN_ELEMENT_ANY);
}

void VnCraftLayout(HFrame frame, float width, float height) {
    // The rows stack up from these sizes: buttons to 24, the detail from 28 to 183, the list from
    // 187. At the measured height of 420 the list gets 420 - 20 - 4 - 187 = 209, above the help
    // line at 400.
    const float button = 24, line = 20, gap = 4, detailH = 155;
    if (const HFrame craft = FrameGetChild(frame, VN_CRAFT_CHILD_CRAFT))
        FrameSetRect(craft, {width - 100, 0}, {100, button});
    if (const HFrame exit = FrameGetChild(frame, VN_CRAFT_CHILD_EXIT))
        FrameSetRect(exit, {width - 204, 0}, {100, button});
    if (const HFrame label = FrameGetChild(frame, VN_CRAFT_CHILD_GOLD_LABEL))
        FrameSetRect(label, {0, 0}, {80, button});
    // The gold starts after the 80 wide label and keeps clear of the Exit button. At a width of
    // 360 it is 70 wide and ends at 150, while Exit starts at 156.
    if (const HFrame gold = FrameGetChild(frame, VN_CRAFT_CHILD_GOLD))
        FrameSetRect(gold, {80, 0}, {std::max(0.0f, width - 290), button});
    float y = button + gap;
    if (const HFrame detail = FrameGetChild(frame, VN_CRAFT_CHILD_DETAIL))
        FrameSetRect(detail, {0, y}, {width, detailH});
    y += detailH + gap;
    if (const HFrame help = FrameGetChild(frame, VN_CRAFT_CHILD_HELP))
        FrameSetRect(help, {0, height - line}, {width, line});
    if (const HFrame list = FrameGetChild(frame, VN_CRAFT_CHILD_LIST))
        FrameSetRect(list, {0, y}, {width, std::max(0.0f, height - line - gap - y)});
}

void VnCraftItemCreate(const FrameMsgHdr& hdr, void* data) {
    auto* item = new (MemAlloc(sizeof(CVnCraftItem), 0, __FILE__, __LINE__)) CVnCraftItem;
    // Maximum and ShowCosts find their child frames through this id, so it is set before the item
    // is handed to VnItemCreate.
    item->m_frameId = hdr.frameId;
    const HFrame self = hdr.frameId;
    const bool detail = FrameTestStyles(self, VN_ITEM_STYLE_DETAIL) != 0;
    const uint32_t* itemId = static_cast<const uint32_t*>(CreateParam(data));
    VnItemCreate(hdr, nullptr, item);
    // The style contains 0x1000 and 0x2000, so the materials get both their numbers and their
    // tooltips.
    FrameCreate(self, 0x3300, VN_CRAFT_ITEM_CHILD_FORMULA, VnCraftFormulaProc, nullptr, u"Formula");
    FrameCreate(self, 0x20300, VN_CRAFT_ITEM_CHILD_GOLD, GmGoldProc, nullptr, u"Gold");
    // List entries have no quantity control, which is why their costs and VN_ITEM_MSG_GET_QUANTITY
    // fall back to one.
    if (detail)
        FrameShow(
            FrameCreate(self, 0x301, VN_CRAFT_ITEM_CHILD_QUANTITY, VnQuantityProc, nullptr, u"QuantityEdit"),
            false);
    // Hidden until ShowCosts finds a cost in skill points.
    FrameShow(FrameCreate(self, 0x301, VN_CRAFT_ITEM_CHILD_SKILL, VnCraftSkillPointProc, nullptr, u"SkillPoint"),
              false);
    if (detail)
        FrameRegisterMsg(self, UI_MSG_ITEM_GOLD_CHANGED);
    FrameRegisterMsg(self, UI_MSG_STAT_CHANGED);
    // Done last, so that the children which show the costs exist before there is an item to show.
    // The detail is created without an id and gets its item on selection.
    if (itemId)
        VnItemSetItem(self, *itemId);
}

}  // namespace

// ---- Material cache ----

void VnElementCacheCreate() {
    // A later user shares the table already built, so the inventory is read only by the first.
    if (s_vnElementTable) {
        ++s_vnElementTable->refs;
        return;
    }
    s_vnElementTable = new (MemAlloc(sizeof(VnElementTable), 0, __FILE__, __LINE__)) VnElementTable;
    s_vnElementTable->refs = 1;
    // Must be the first node added: a zero index ends a list and means not found, so real nodes
    // have to start at 1.
    s_vnElementTable->nodes.Add({0, 0, 0});  // node 0 stands for none
    uint32_t ids[VN_INVENTORY_MAX_ITEMS];
    uint32_t count = 0;
    // Without an inventory the cache starts empty and is filled by the placed messages.
    if (ItemCliHasInventory())
        ItemCliGetInventoryItems(ItemCliGetInventoryId(), VN_INVENTORY_MAX_ITEMS, ids, &count);
    // The count is held to the size of the array. The table pointer is already set at this point,
    // as VnElementCacheAdd needs it.
    for (uint32_t i = 0; i < std::min(count, VN_INVENTORY_MAX_ITEMS); ++i)
        VnElementCacheAdd(ids[i]);
}

void VnElementCacheDestroy() {
    // The null test comes first so that nothing is decremented without a table. With two
    // references the first call leaves one and returns; the second goes on to free the table.
    if (!s_vnElementTable || --s_vnElementTable->refs)
        return;
    // The table was built with placement new in memory from MemAlloc, so it is destroyed by hand
    // before the memory is freed.
    s_vnElementTable->~VnElementTable();
    MemFree(s_vnElementTable);
    s_vnElementTable = nullptr;
}

bool VnElementCacheExists() {
    return s_vnElementTable != nullptr;
}

// True only when a new node was added. Zero ids, duplicates and elements outside the table leave
// the cache as it was.
bool VnElementCacheAddValues(uint32_t itemId, uint32_t element, uint32_t quantity) {
    VnElementTable* t = VnElementNeed();
    // An element past the table is a server's value: such an item is no material to count.
    if (element >= VN_ELEMENTS) {
        LogMsg(LOG_ERROR, "Vendor: material %u has element %u; not counted", itemId, element);
        return false;
    }
    uint32_t e = 0, *link = nullptr;
    // An item already in the cache is refused, so a stack that is placed twice is not counted
    // twice.
    if (!itemId || VnElementFind(t, itemId, &e, &link))
        return false;
    // Freed indexes are used again before the array grows. Adding may move the nodes, so
    // VnElementLink looks up its own link afterwards.
    const uint32_t node = t->freeNodes.Count() ? t->freeNodes.Pop() : t->nodes.Add({});
    t->nodes[node] = {itemId, quantity, 0};
    VnElementLink(t, element, node);
    return true;
}

// Needs nothing but the id, because the search finds the element and the node holds the quantity
// to take off the total.
bool VnElementCacheRemoveValues(uint32_t itemId) {
    VnElementTable* t = VnElementNeed();
    uint32_t element = 0, *link = nullptr;
    if (!itemId || !VnElementFind(t, itemId, &element, &link))
        return false;
    const uint32_t node = VnElementUnlink(t, element, link);
    t->nodes[node] = {0, 0, 0};
    // Recycled only after it has been unlinked and cleared; a free index still in a list would
    // show up in two places once it was used again.
    t->freeNodes.Add(node);
    return true;
}

bool VnElementCacheUpdateValues(uint32_t itemId, uint32_t element, uint32_t quantity) {
    VnElementTable* t = VnElementNeed();
    uint32_t e = 0, *link = nullptr;
    if (!itemId || !VnElementFind(t, itemId, &e, &link) || t->nodes[*link].quantity == quantity)
        return false;
    // Unlinked while the node still has its old quantity, because that is what must come off the
    // total. For a stack going from 30 to 50 in a total of 100, this leaves 70 and linking again
    // gives 120; it also puts the stack at its new place in the order.
    const uint32_t node = VnElementUnlink(t, e, link);
    t->nodes[node].quantity = quantity;
    // An element outside the table is not taken over; the stack stays with the element it was
    // found under.
    VnElementLink(t, element < VN_ELEMENTS ? element : e, node);
    return true;
}

// Zero means that the item is not in the cache, since node 0 is never linked.
uint32_t VnElementCacheNodeOf(uint32_t itemId) {
    uint32_t element = 0, *link = nullptr;
    return VnElementFind(VnElementNeed(), itemId, &element, &link) ? *link : 0;
}

bool VnElementCacheAdd(uint32_t itemId) {
    // Called for its check alone, so that a missing cache is reported even when the item turns out
    // to be no material.
    VnElementNeed();
    uint32_t element = 0, quantity = 0;
    return VnMaterialOf(itemId, &element, &quantity) && VnElementCacheAddValues(itemId, element, quantity);
}

// Does not ask for the item's details, so it also works for an item that no longer has any.
bool VnElementCacheRemove(uint32_t itemId) {
    return VnElementCacheRemoveValues(itemId);
}

bool VnElementCacheUpdate(uint32_t itemId) {
    VnElementNeed();
    uint32_t element = 0, quantity = 0;
    return VnMaterialOf(itemId, &element, &quantity) && ItemCliIsPlaced(itemId) &&
           VnElementCacheUpdateValues(itemId, element, quantity);
}

uint32_t VnElementCacheGetTotal(uint32_t element) {
    const VnElementTable* t = VnElementNeed();
    // An element outside the table counts as none held, so a requirement for it cannot be met.
    return element < VN_ELEMENTS ? t->buckets[element].total : 0;
}

// Walks an element's stacks from the smallest up. The caller starts with a cursor of 0; afterwards
// it holds the index of the node just returned, and -1 once the list has ended. For a list of
// nodes 3 and 7, three calls leave 3, 7 and -1. Do not change the cache during a walk, as
// unlinking clears a node's next.
uint32_t VnElementCacheNext(uint32_t element, int32_t* cursor) {
    VnElementTable* t = VnElementNeed();
    if (element >= VN_ELEMENTS || !cursor || *cursor < 0)
        return 0;
    const uint32_t node = *cursor == 0 ? t->buckets[element].first : t->nodes[uint32_t(*cursor)].next;
    if (!node) {
        *cursor = -1;
        return 0;
    }
    *cursor = int32_t(node);
    return t->nodes[node].itemId;
}

// ---- Crafting rules ----

void VnCraftSetFormulaSource(bool (*source)(uint32_t formulaIndex, VnCraftFormula* formula)) {
    // A null source goes back to the constant table.
    s_vnCraftFormulaSource = source;
}

// Both outputs are reset first, but a false return can still leave values in them, so callers must
// go by the result. The scale multiplies the material counts, not the gold or the points.
bool VnCraftGetFormula(uint32_t itemId, VnCraftFormula* formula, uint32_t* scale) {
    *formula = {};
    *scale = 0;
    if (!itemId || !ItemCliValidate(itemId))
        return false;
    const uint32_t index = ItemCliGetFormula(itemId);
    *scale = ItemCliGetFormulaCount(itemId);
    const bool found = s_vnCraftFormulaSource ? s_vnCraftFormulaSource(index, formula)
                                              : VnCraftFormulaFromTable(index, formula);
    // A scale of zero would make the materials free, so it counts as having no formula.
    if (!found || !*scale)
        return false;
    // A formula source may report more than the array holds, so the count is cut before the loop
    // reads the requirements.
    formula->requirementCount = std::min<uint32_t>(formula->requirementCount, 4);
    for (uint32_t i = 0; i < formula->requirementCount; ++i)
        if (!formula->requirements[i].count)
            return false;
    return true;
}

// The result is the smallest of what gold, points and each material allow, then the cap. With 1000
// gold at 100 each, no point cost and 320 of a material needed 50 at a time at scale 1, gold
// allows 10 and the material 6, so the answer is 6.
uint32_t VnCraftMaxQuantity(const VnCraftFormula& formula, uint32_t scale, uint32_t itemFlags, uint64_t gold,
                            uint32_t points, const uint32_t totals[VN_ELEMENTS]) {
    if (!scale)
        return 0;
    // Stands for no limit yet; the caps at the end bring it down even for a formula that costs
    // nothing.
    uint64_t m = 0xFFFFFFFFu;
    // A zero price sets no limit, and testing it avoids a division by zero. The same holds for the
    // points.
    if (formula.gold)
        m = gold / formula.gold;
    if (formula.points)
        m = std::min<uint64_t>(m, points / formula.points);
    for (uint32_t i = 0; i < std::min<uint32_t>(formula.requirementCount, 4); ++i) {
        const VnCraftRequirement& r = formula.requirements[i];
        const uint64_t per = uint64_t(r.count) * scale;
        // Kept as a check of its own because callers can pass a formula that did not come through
        // VnCraftGetFormula.
        if (!per)
            return 0;
        m = std::min<uint64_t>(m, (r.element < VN_ELEMENTS ? totals[r.element] : 0) / per);
    }
    // Tested before the stackable flag, so it wins when an item has both.
    if (itemFlags & VN_CRAFT_FLAG_SINGLE)
        m = std::min<uint64_t>(m, 1);
    else
        m = std::min<uint64_t>(
            m, (itemFlags & VN_ITEM_FLAG_STACKABLE) ? VN_CRAFT_CAP_STACK : VN_CRAFT_CAP_OTHER);
    return uint32_t(m);
}

// Collects stacks smallest first until each requirement is covered, which uses up small stacks
// before large ones. For 120 needed from stacks of 20, 50 and 100 the sum runs 20, 70, 170, so all
// three are taken.
bool VnCraftPickStacks(const VnCraftFormula& formula, uint32_t scale, uint32_t quantity, uint32_t* items,
                       uint32_t max, uint32_t* count) {
    *count = 0;
    for (uint32_t i = 0; i < std::min<uint32_t>(formula.requirementCount, 4); ++i) {
        const VnCraftRequirement& r = formula.requirements[i];
        // Nothing is multiplied in 32 bits, since the first factor is widened.
        const uint64_t needed = uint64_t(r.count) * scale * quantity;
        uint64_t have = 0;
        int32_t cursor = 0;
        while (have < needed) {
            const uint32_t item = VnElementCacheNext(r.element, &cursor);
            // Running out of stacks is not a failure here: what was found stays in the list and
            // the result is still true.
            if (!item)
                break;
            // The count runs on over the requirements, so the limit applies to the whole craft. It
            // is tested only once another stack is really needed, so filling the array exactly is
            // fine.
            if (*count >= max)
                return false;
            items[(*count)++] = item;
            // After VnElementCacheNext the cursor is the index of the stack just returned, so its
            // quantity is read without another search.
            have += s_vnElementTable->nodes[uint32_t(cursor)].quantity;
        }
    }
    return true;
}

// The pictures of elements 38 and 40 are swapped in the image list; other elements use their own
// index. VN_ELEMENTS means no picture.
uint32_t VnCraftElementImage(uint32_t element) {
    if (element == 38)
        return 40;
    if (element == 40)
        return 38;
    return element < VN_ELEMENTS ? element : VN_ELEMENTS;
}

uint32_t VnCraftPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnCraftCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            // The cache reference was taken in VnCraftCreate, so it is given back only if the
            // page's object was there to free.
            if (GmCtlObjFree<VnCraftObj>(hdr))
                VnElementCacheDestroy();
            break;
        case UI_MSG_VENDOR_RESULT:
        case UI_MSG_VENDOR_KIND:
            VnTransactionReply(hdr.frameId, hdr.msgId, data, VN_CRAFT_RULES,
                               &GmCtlObjOf<VnCraftObj>(hdr)->pending);
            return 0;
        case UI_MSG_ITEM_PLACED:
        case UI_MSG_ITEM_REMOVED:
        case UI_MSG_ITEM_CHANGED:
            VnCraftItemMsg(hdr.frameId, hdr.msgId, static_cast<const uint32_t*>(data));
            return 0;
        case FRAME_MSG_NOTIFY:
            // Only notices from child frames are handled here; one that carries the page's own id
            // goes on to the default procedure.
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                VnCraftNotify(GmCtlObjOf<VnCraftObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnCraftLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {std::max(msg->width, 360.0f), 420};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t VnCraftItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnCraftItemCreate(hdr, data);
            // Goes to the default procedure and not to VnItemProc, because VnCraftItemCreate has
            // already called VnItemCreate with the derived object.
            return FrameDefProc(hdr, data, out);
        case VN_ITEM_MSG_GET_QUANTITY: {
            const HFrame quantity = FrameGetChild(hdr.frameId, VN_CRAFT_ITEM_CHILD_QUANTITY);
            // Never answers less than one, so the page does not send a craft of zero items.
            if (out)
                *static_cast<uint32_t*>(out) = quantity ? std::max(VnQuantityGet(quantity), 1u) : 1;
            return 0;
        }
        case VN_CRAFT_ITEM_MSG_RECHECK:
            // The parameter is empty while the frame has no item object; the message is then
            // dropped, where VnCraftItemOf would assert.
            if (*hdr.param)
                VnCraftItemOf(hdr)->Recheck(Value(data));
            return 0;
        case UI_MSG_ITEM_GOLD_CHANGED:
            if (*hdr.param && VnCraftItemOf(hdr)->m_itemId)
                VnCraftItemOf(hdr)->Maximum(false);
            return 0;
        case UI_MSG_STAT_CHANGED:
            // The message comes for any stat, with its id in the data word; only the skill points
            // affect what can be crafted.
            if (*hdr.param && Value(data) == VN_CRAFT_STAT_POINTS && VnCraftItemOf(hdr)->m_itemId)
                VnCraftItemOf(hdr)->Maximum(false);
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify && notify->childCode == VN_CRAFT_ITEM_CHILD_QUANTITY &&
                notify->childId != hdr.frameId && notify->notifyId == VN_QUANTITY_NOTIFY_CHANGED) {
                // The affordable maximum does not depend on the chosen quantity, so only the costs
                // are shown again. A quantity of zero is shown as one.
                VnCraftItemOf(hdr)->ShowCosts(std::max(Value(notify->data), 1u));
                return 0;
            }
            break;
        }
        default:
            break;
    }
    // Whatever is not special to the crafter, destruction included, is left to the shared vendor
    // item procedure.
    return VnItemProc(hdr, data, out);
}
