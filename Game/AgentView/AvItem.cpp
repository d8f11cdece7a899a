/*
 * Shows items lying in the world: their model, the bag under them, the drop animation, names,
 * sounds and picking up. A view shows itself on creation unless its agent was announced as a
 * pending drop; then it stays hidden until AvItemDrop. An animated drop hangs the item on a drop
 * model until a trigger brings the bag and the sound. A pick-up by a character keeps the view
 * until AvItemPickupDone names the picker. Lists shared by the file carry this state between
 * calls, partly before a view exists, so announcing must come before creation.
 */
#include "Game/AgentView/AvItem.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvInt.h"
#include "Game/AgentView/AvSound.h"
#include "Game/AgentView/AvTrigger.h"
#include "Game/AgentView/AvView.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace IAgentView {

namespace {

// These two bits live in the base view's m_flags beside the AV_FLAG_ bits, so they must not
// overlap any of those.
constexpr uint32_t ITEM_FLAG_SHOWN = 0x8000;
// Set while an entry in s_pickUps waits for its picker. It halts Update, takes the view out of
// TestFlag and makes RemoveUnlessPicked do nothing.
constexpr uint32_t ITEM_FLAG_PICKING_UP = 0x10000;
// Item record flags: no bag under it; a name never faded.
constexpr uint32_t ITEM_DATA_NO_BAG = 0x2000;
constexpr uint32_t ITEM_DATA_NAME_ALWAYS = 0x8;
constexpr uint32_t ITEM_BAG_MODEL = 23098;
constexpr uint32_t ITEM_DROP_MODEL = 84584;
constexpr uint32_t ITEM_DROP_LINK_KEY = 0x8EBF;
constexpr uint32_t ITEM_SEQUENCE = 0x303E5306;
constexpr int32_t TRIGGER_TYPE_ITEM_DROPPED = 20;
constexpr uint32_t TEXT_ITEM_OWNER = 2502;
// The filter bit of items the player may take.
constexpr uint32_t FILTER_TAKEABLE = 0x1000000;

// File ids of the sounds, turned into archive paths by ItemPlaySound.
struct ItemSound {
    uint32_t drop;
    uint32_t pickUp;
};
constexpr ItemSound kItemDefaultSound = {91607, 91614};
struct ItemSoundRow {
    uint32_t type;
    ItemSound sound;
};
// Item types without a row take the default pair: type 7 drops with 91604 and is picked up with
// 91605, while type 1 has no row and gets 91607 and 91614.
constexpr ItemSoundRow kItemSounds[] = {
    {0, {91602, 91603}},  {19, {91602, 91603}}, {2, {91612, 91613}},  {15, {91612, 91613}},
    {16, {91612, 91613}}, {24, {91612, 91613}}, {4, {91617, 91618}},  {13, {91617, 91618}},
    {27, {91617, 91618}}, {32, {91617, 91618}}, {5, {91626, 91627}},  {26, {91626, 91627}},
    {7, {91604, 91605}},  {10, {91619, 91620}}, {20, {91606, 91611}},
};

struct PickUp {
    AgentId item;
    AgentId picker;
};
struct GadgetDrop {
    AgentId item;
    AgentId gadget;
};

// Items announced as dropped before their view exists; the view's constructor removes its own
// entry.
TArray<AgentId> s_pendingDrops;
// Items a gadget has dropped, held until AvItemTakeGadgetDrops collects them for that gadget.
TArray<GadgetDrop> s_gadgetDrops;
TArray<PickUp> s_pickUps;

const ItemSound& ItemSoundOf(uint32_t type) {
    for (const ItemSoundRow& row : kItemSounds)
        if (row.type == type)
            return row.sound;
    return kItemDefaultSound;
}

HModel ItemModelFromFile(uint32_t fileId, const Vec3& position) {
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    return ModelCreate(path, position, 2);
}

void ItemPlaySound(uint32_t fileId, const Vec3& position) {
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    AvSoundPlayFile(path, position, false);
}

// An owner counts only while its agent exists; 0 means the item belongs to nobody.
bool OwnerIsValid(AgentId owner) {
    return owner && AgentIsValid(owner);
}

bool IsCharAgent(AgentId agent) {
    uint32_t def = 0;
    void* data = nullptr;
    return AgentIsValid(agent) && AgentGetDef(agent, &def, &data) && def == VH_AGENTDEF_CHAR;
}

}  // namespace

// The view of one item agent. The item's record may be invalid at any time, so each use of it is
// preceded by ItemCliValidate.
class CItem : public CAgent {
public:
    CItem(AgentId agent, uint32_t itemId) : CAgent(agent, AV_VIEW_ITEM), m_itemId(itemId) {
        BuildModel();
        bool pending = false;
        // Looks through the whole list instead of stopping at the first match, so an agent
        // announced twice leaves no entry behind to hide a later view.
        for (uint32_t i = s_pendingDrops.Count(); i-- > 0;) {
            if (s_pendingDrops[i] == agent) {
                s_pendingDrops.DeleteUnordered(i);
                pending = true;
            }
        }
        // An item nobody announced appears at once, with bag and drop sound. An announced one
        // stays hidden until Drop is called.
        if (!pending) {
            m_flags |= ITEM_FLAG_SHOWN;
            Show();
        }
    }
    ~CItem() override {
        // The flag tells whether s_pickUps may still name this view. Without the removal,
        // AvItemPickupDone would later look up an agent whose view is gone.
        if (m_flags & ITEM_FLAG_PICKING_UP) {
            for (uint32_t i = 0; i < s_pickUps.Count(); ++i) {
                if (s_pickUps[i].item == m_agent) {
                    s_pickUps.DeleteUnordered(i);
                    break;
                }
            }
        }
        if (m_bagModel)
            ModelClose(m_bagModel);
        if (m_dropModel)
            ModelClose(m_dropModel);
    }

    void GetSelectInfo(int highlight, AvSelectInfo* out) override {
        out->colour = highlight ? 0xFF00FF00u : 0x6000FF00u;
        out->art = 1;
    }

    void GetNameInfo(AvNameInfo* name, AvNameInfo* title) override {
        // True for an item that is free to the viewer: no owner, an owner that no longer exists,
        // or the viewed agent itself. Other items get a grey name.
        const bool players = !m_owner || !AgentIsValid(m_owner) || m_owner == AvManagerGetViewAgent();
        // Names are composed from the item's details: until they arrive the item has none.
        if (!ItemCliValidate(m_itemId) || !ItemCliIsDetailLoaded(m_itemId)) {
            if (name)
                *name = {};
            if (title)
                *title = {};
            return;
        }
        if (name) {
            const uint32_t colour = players ? 0 : 0xFF808080u;
            *name = AvNameInfo{ItemCliGetName(m_itemId, players ? 255 : 254, 0), 1, colour, colour, 0};
        }
        if (!title)
            return;
        // The title text may point straight into m_title, which is why the buffer is a member and
        // not a local. The next request for a title overwrites it.
        m_title.Clear();
        ItemCliGetDisplayName(m_itemId, 255, 0, &m_title);
        CodedString text = m_title.Count() && m_title[0] ? m_title.Ptr() : nullptr;
        if (OwnerIsValid(m_owner)) {
            // An owner whose name has not arrived adds nothing yet.
            const CodedString owner = IsCharAgent(m_owner) ? CharCliAgentGetName(m_owner) : nullptr;
            if (owner) {
                // The owner line follows the item's name, or stands alone when the name is empty.
                // Only character owners add one.
                text = text ? TextConcat(text, TEXT_ITEM_OWNER, TEXT_PARAM_CODED1, owner, TEXT_PARAM_END)
                            : TextEncode(TEXT_ITEM_OWNER, TEXT_PARAM_CODED1, owner, TEXT_PARAM_END);
            }
        } else {
            // Asking for the title also forgets an owner whose agent no longer exists.
            m_owner = 0;
        }
        *title = AvNameInfo{text, 0, 0, 0, 0};
    }

    void Update(float elapsed) override {
        if (!(m_flags & ITEM_FLAG_PICKING_UP))
            CAgent::Update(elapsed);
    }

    int HitTest(const Vec3& origin, const Vec3& dir, float* distance) override {
        if (!m_opacity)
            return 0;
        // Small items get a minimum height of 25 and half as much radius again: a height of 10 and
        // a radius of 20 are tested as a cylinder of 25 by 30. It reaches from the item's position
        // towards smaller z, which is up.
        const float height = std::max(PickHeight(), 25.0f);
        return int(AvRayHitCylinder(Vec2{m_position.x, m_position.y}, 1.5f * PickRadius(),
                                    m_position.z - height, m_position.z, origin, dir, distance));
    }

    int Render(int culled, float elapsed, TArray<HGrModel>* list) override {
        if (culled)
            return 0;
        // During a cinematic only item types 6 and 21 are drawn, and an item without a valid
        // record is hidden too. Returning here also holds the fade where it is.
        if (AvIsCinematic()) {
            const ItemData* data = ItemCliValidate(m_itemId) ? ItemCliGetData(m_itemId) : nullptr;
            if (!data || (data->type != 6 && data->type != 21))
                return 0;
        }
        UpdateFade();
        if (!(m_flags & ITEM_FLAG_SHOWN) || !m_opacity)
            return 0;
        // While the drop model exists the item's model is linked to it, so only the drop model is
        // animated.
        if (m_dropModel)
            ModelAnimate(m_dropModel, elapsed, list, 0);
        else if (m_model)
            ModelAnimate(m_model, elapsed, list, 0);
        if (m_bagModel)
            ModelAnimate(m_bagModel, elapsed, list, 0);
        // Set only after the models have been animated once; the ghosts read attach points only
        // from views carrying this flag.
        m_flags |= AV_FLAG_MODEL_READY;
        return 1;
    }

    uint32_t TestFlag(uint32_t filter, float* weight) override {
        *weight = 0;
        if (!(filter & AV_VIEW_ITEM) || (m_flags & ITEM_FLAG_PICKING_UP))
            return 0;
        if (!(filter & FILTER_TAKEABLE))
            return 1;
        // Under the takeable filter an item of another existing agent is refused, while one whose
        // owner has vanished may be taken.
        return OwnerIsValid(m_owner) && m_owner != AvManagerGetViewAgent() ? 0 : 1;
    }

    // Ends the animated drop that Drop began. The item's model is unlinked before the drop model
    // closes, then Show adds the bag and the sound.
    void OnAction(CTrigger* trigger) override {
        if (trigger->GetType() != TRIGGER_TYPE_ITEM_DROPPED || !m_dropModel)
            return;
        if (m_model)
            ModelUnlink(m_dropModel, ITEM_DROP_LINK_KEY, m_model);
        ModelClose(m_dropModel);
        m_dropModel = nullptr;
        Show();
    }

    // Makes a hidden item visible. With animation, the shown flag is set at once so that Render
    // draws the fall, while bag, sound and name mark wait for the trigger.
    void Drop(bool animate) {
        m_flags |= ITEM_FLAG_SHOWN;
        if (!animate) {
            Show();
            return;
        }
        if (!m_dropModel)
            m_dropModel = ItemModelFromFile(ITEM_DROP_MODEL, m_position);
        const uint32_t sequence = m_dropModel ? AvSeqChooseIndex(m_dropModel, 0, 0) : ~0u;
        // ~0u means there is no drop model or it has no sequence to play; the item then appears as
        // if no animation had been asked for.
        if (sequence == ~0u) {
            if (m_dropModel)
                ModelClose(m_dropModel);
            m_dropModel = nullptr;
            Show();
            return;
        }
        ModelPlaySequenceIndex(m_dropModel, sequence, 0);
        if (m_model)
            ModelLink(m_dropModel, ITEM_DROP_LINK_KEY, m_model, 0);
        // The trigger's delay is the length of the chosen sequence, so OnAction runs as the
        // animation ends.
        AvTriggerCreate(TRIGGER_TYPE_ITEM_DROPPED, AvSeqGetDuration(m_dropModel, sequence), 0, nullptr,
                        m_agent);
    }

    void SetOwner(AgentId owner) {
        if (owner == m_owner)
            return;
        m_owner = owner;
        AV_HOOK_CALL(AvSelectRefresh, m_agent);
        // A hidden item needs no mark yet, because Show works it out when the item appears.
        if (m_flags & ITEM_FLAG_SHOWN)
            UpdateNameMark();
    }

    // Builds the model anew from the current record. If the record is no longer valid, the old
    // model is still released and the view is left without one.
    void RefreshModel() {
        if (m_model)
            ReleaseModel();
        BuildModel();
    }

    // The view stays in the world, frozen, until AvItemPickupDone reports this picker.
    void StartPickup(AgentId picker) {
        s_pickUps.Add(PickUp{m_agent, picker});
        m_flags |= ITEM_FLAG_PICKING_UP;
    }

    void RemoveUnlessPicked() {
        if (!(m_flags & ITEM_FLAG_PICKING_UP))
            AvManagerRemove(this);
    }

    // Keeps the name from fading for flagged items and for those owned by someone other than the
    // viewed agent. The result depends on the viewer, so it is worked out again when the viewed
    // agent changes.
    void UpdateNameMark() {
        const bool valid = ItemCliValidate(m_itemId);
        const bool always = valid && (ItemCliGetData(m_itemId)->flags & ITEM_DATA_NAME_ALWAYS);
        const bool othersItem = m_owner && m_owner != AvManagerGetViewAgent();
        SetFlags(AV_FLAG_NO_FADED_NAME, always || othersItem);
    }

    // The picker's part: the sound and the notice for the followed agent, then the view goes.
    void PickedUpBy(AgentId picker) {
        if (picker == AvManagerGetViewAgent() && ItemCliValidate(m_itemId)) {
            ItemPlaySound(ItemSoundOf(ItemCliGetData(m_itemId)->type).pickUp, m_position);
            FrameBroadcastMsg(UI_MSG_ITEM_PICKED_UP, reinterpret_cast<const void*>(uintptr_t(m_itemId)),
                              nullptr);
        }
        // Cleared before the removal so that the destructor does not search s_pickUps for an entry
        // AvItemPickupDone has already deleted. Removing comes last, as the view must not be used
        // after it.
        m_flags &= ~ITEM_FLAG_PICKING_UP;
        AvManagerRemove(this);
    }

    uint32_t ItemId() const { return m_itemId; }
    AgentId Owner() const { return m_owner; }
    bool IsShown() const { return (m_flags & ITEM_FLAG_SHOWN) != 0; }
    HModel BagModel() const { return m_bagModel; }
    HModel DropModel() const { return m_dropModel; }

private:
    // A composite item is assembled from its parts, any other comes from a single file and is dyed
    // if its colours ask for it. Without a valid record or a file the view simply has no model.
    void BuildModel() {
        if (!ItemCliValidate(m_itemId))
            return;
        const ItemData* data = ItemCliGetData(m_itemId);
        HModel model = nullptr;
        if (data->flags & ITEM_FLAG_COMPOSITE) {
            model = CompositeCreateItemModel(nullptr, m_itemId, m_position);
        } else {
            model = data->fileId ? ItemModelFromFile(data->fileId, m_position) : nullptr;
            if (model && !ConstItemColorIsIdentity(data->dye, data->flags))
                Dye(model, *data);
        }
        if (!model)
            return;
        AttachModel(model);
        // AttachModel keeps its own hold on the model, as the use of m_model below shows, so the
        // creating handle is closed here.
        ModelClose(model);
        ModelPlaySequence(m_model, ITEM_SEQUENCE, 3);
        ModelSetPosition(m_model, m_position, Vec3{m_facing.x, m_facing.y, 0});
    }

    // Both handles from ModelGetTexture must be closed, including the second one, which is not
    // otherwise used.
    static void Dye(HModel model, const ItemData& data) {
        HGrTexture texture = nullptr, geometry = nullptr;
        ModelGetTexture(model, 1, &texture, &geometry);
        if (texture) {
            ConstColor c;
            ConstItemColorUnpack(data.dye, data.flags, data.modelByte, &c);
            GrTextureAdjustColor(texture, c.f0, c.f1, c.f2, c.f3, c.f4);
            GrTextureClose(texture);
        }
        if (geometry)
            GrTextureClose(geometry);
    }

    void Show() {
        const ItemData* data = ItemCliValidate(m_itemId) ? ItemCliGetData(m_itemId) : nullptr;
        // Created at most once, however often Show runs. An item without a record still gets a
        // bag, since nothing says it should not.
        if (!m_bagModel && !(data && (data->flags & ITEM_DATA_NO_BAG)))
            m_bagModel = ItemModelFromFile(ITEM_BAG_MODEL, m_position);
        // Without a record the type passed is ~0u, which has no row and so picks the default
        // sound.
        ItemPlaySound(ItemSoundOf(data ? data->type : ~0u).drop, m_position);
        UpdateNameMark();
    }

    AgentId m_owner = 0;
    uint32_t m_itemId;
    HModel m_dropModel = nullptr;
    HModel m_bagModel = nullptr;
    TArray<char16_t> m_title;
};

// The downcast relies on AvManagerFindItem returning item views only; null passes through, and
// callers test for it.
CItem* ItemView(AgentId agent) {
    return static_cast<CItem*>(AvManagerFindItem(agent));
}

}  // namespace IAgentView

using IAgentView::CItem;
using IAgentView::ItemView;

uint32_t AvItemGetDropSound(uint32_t itemType) {
    return IAgentView::ItemSoundOf(itemType).drop;
}

uint32_t AvItemGetPickUpSound(uint32_t itemType) {
    return IAgentView::ItemSoundOf(itemType).pickUp;
}

// Must come before the item's view is created: the constructor alone reads this list, so a later
// call would not hide a view that already exists.
void AvItemAddPendingDrop(AgentId itemAgent) {
    IAgentView::s_pendingDrops.Add(itemAgent);
}

void AvItemDrop(AgentId itemAgent, bool animate) {
    if (CItem* view = ItemView(itemAgent))
        view->Drop(animate);
}

void AvItemAddGadgetDrop(AgentId itemAgent, AgentId gadgetAgent) {
    IAgentView::s_gadgetDrops.Add(IAgentView::GadgetDrop{itemAgent, gadgetAgent});
}

// Appends to the caller's array and forgets the entries, so each drop is handed out once. Walking
// backwards reverses the order: drops A then B arrive as B, A.
void AvItemTakeGadgetDrops(AgentId gadgetAgent, TArray<AgentId>* items) {
    TArray<IAgentView::GadgetDrop>& drops = IAgentView::s_gadgetDrops;
    for (uint32_t i = drops.Count(); i-- > 0;) {
        if (drops[i].gadget != gadgetAgent)
            continue;
        items->Add(drops[i].item);
        drops.DeleteUnordered(i);
    }
}

void AvItemPickupDone(AgentId picker) {
    TArray<IAgentView::PickUp>& pickUps = IAgentView::s_pickUps;
    for (uint32_t i = pickUps.Count(); i-- > 0;) {
        // The count is checked again because PickedUpBy sends a message and removes a view, either
        // of which may shorten the list while the loop runs.
        if (i >= pickUps.Count() || pickUps[i].picker != picker)
            continue;
        // Copied out first, because the entry is deleted before the view is told.
        const AgentId item = pickUps[i].item;
        pickUps.DeleteUnordered(i);
        // The view's destructor looks for its own pick-up: it is gone already.
        if (CItem* view = ItemView(item))
            view->PickedUpBy(picker);
    }
}

void AvItemFreeGadgetDrops() {
    IAgentView::s_gadgetDrops.Destroy();
}

// Leaves s_gadgetDrops alone; AvItemFreeGadgetDrops frees that list separately.
void AvItemShutdown() {
    IAgentView::s_pendingDrops.Destroy();
    IAgentView::s_pickUps.Destroy();
}

// ---- The item views' rows of the view API ----

void AvItemDroppedBy(AgentId itemAgent, AgentId sourceAgent) {
    // Without a view of the source nothing would release the item later, so it is not marked
    // pending and appears as soon as its view is created.
    if (!ManagerFindAgent(sourceAgent))
        return;
    AvItemAddPendingDrop(itemAgent);
    // The item is also recorded under its source: with the character view for a character, in
    // s_gadgetDrops for a gadget.
    if (AvManagerFindChar(sourceAgent))
        AvCharOwnerAdd(itemAgent, sourceAgent);
    else if (AvManagerFindGadget(sourceAgent))
        AvItemAddGadgetDrop(itemAgent, sourceAgent);
}

void AvItemSetOwner(AgentId agent, AgentId owner) {
    if (CItem* view = ItemView(agent))
        view->SetOwner(owner);
}

// An owner without a view counts as no owner, so the item becomes free to all.
void AvItemChangeOwner(AgentId agent, AgentId owner) {
    AvItemSetOwner(agent, ManagerFindAgent(owner) ? owner : 0);
}

uint32_t AvItemGetItemId(AgentId agent) {
    const CItem* view = ItemView(agent);
    return view ? view->ItemId() : 0;
}

void AvItemRefreshModel(AgentId agent) {
    if (CItem* view = ItemView(agent))
        view->RefreshModel();
}

// Ignored while the item is being picked up; the pick-up then removes the view itself, after its
// sound and notice.
void AvItemRemove(AgentId agent) {
    if (CItem* view = ItemView(agent))
        view->RemoveUnlessPicked();
}

void AvItemPickUp(AgentId itemAgent, AgentId pickerAgent) {
    CItem* view = ItemView(itemAgent);
    if (!view)
        return;
    // Only a character has a pick-up to wait for. For any other picker the view goes at once, with
    // neither sound nor notice.
    if (AvManagerFindChar(pickerAgent))
        view->StartPickup(pickerAgent);
    else
        view->RemoveUnlessPicked();
}

void AvItemSetViewHooks(AvHooks* hooks) {
    hooks->AvItemViewCreate = [](AgentId agent, uint32_t itemId) -> IAgentView::CAgent* {
        return new CItem(agent, itemId);
    };
    // Whether an item is someone else's depends on the viewed agent, so shown items refresh their
    // name mark; hidden ones do so in Show.
    hooks->AvItemViewAgentChanged = [](IAgentView::CAgent* view) {
        CItem* item = static_cast<CItem*>(view);
        if (item->IsShown())
            item->UpdateNameMark();
    };
    hooks->AvPickUpRelease = AvItemPickupDone;
    hooks->AvItemShutdown = AvItemShutdown;
    hooks->MannequinRenderAll = MannequinRenderAll;
    hooks->MannequinShutdown = MannequinShutdown;
    hooks->AvFlagShutdown = AvFlagShutdown;
}
