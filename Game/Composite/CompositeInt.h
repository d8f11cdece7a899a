// The composite module's own declarations: the catalogue parser (fuzzed in memory), the composite
// classes and the caches.
#pragma once

#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Item/ItemCli.h"

#include <cstdint>

// Parses a catalogue image into the module's tables; false, with every table empty, when the image
// is corrupt.
bool CompositeDataParse(const uint8_t* data, uint32_t bytes);
void CompositeDataFree();
uint32_t CompositeDataRaceCount();
uint32_t CompositeDataPoolCount();

// The skin textures of monsters by character class.
HGrTexture CompositeSkinCacheGet(uint32_t classId);
void CompositeSkinCacheAdd(uint32_t classId, HGrTexture texture);

// The game-state queries composites make, the clients' own unless a test replaces them.
struct CompositeClientOps {
    const ItemData* (*itemGetData)(uint32_t itemId);
    const CharInfo* (*classInfo)(uint32_t classId);
    const CharInfo* (*agentInfo)(AgentId agent);
    uint32_t (*agentAppearance)(AgentId agent);
    uint32_t (*enumComposites)(AgentId agent, uint32_t* index, uint32_t* compositeId);
    uint32_t (*mapKind)();
    uint32_t (*configValue)(const char* name, uint32_t defaultValue);
};
// Null restores the clients' own.
void CompositeSetClientOps(const CompositeClientOps* ops);

// The item data a slot keeps: a copy of the item client's block.
constexpr uint32_t COMPOSITE_ITEM_OVERRIDE_FLAGS = 0x20000006;
constexpr uint32_t COMPOSITE_ITEM_DYED = 0x20000000;

class CIComposite : public CHandleObject {
public:
    CIComposite();
    ~CIComposite() override;

    virtual uint32_t GetItemClassFlags(uint32_t slot);
    virtual void AttachSlot(uint32_t slot);
    virtual void RefreshSlot(uint32_t slot);
    virtual void RemoveItem(uint32_t slot);
    virtual uint32_t Update();
    virtual uint32_t AcceptLinkModel(HModel model);
    virtual uint32_t GetProfession();

    void SetSlotItem(uint32_t slot, uint32_t itemId, uint32_t dye);
    const ItemData& GetSlotItemData(uint32_t slot) const;
    void OnCostumeChanged(uint32_t slot);
    void Queue();
    void Unqueue();
    // The link points of a slot's item type: a bit per point.
    static uint32_t GetSlotLinkPoints(uint32_t itemType);
    void MarkSlot(uint32_t slot, uint32_t linkSlot);

    HModel m_model = nullptr;
    uint32_t m_linkDirty = 0;
    HModel m_linkModels[COMPOSITE_LINK_POINTS] = {};
    uint8_t m_linkSlot[COMPOSITE_LINK_POINTS] = {COMPOSITE_LINK_NONE, COMPOSITE_LINK_NONE,
                                                 COMPOSITE_LINK_NONE, COMPOSITE_LINK_NONE};
    ItemData m_slotItemData[ITEM_EQUIP_SLOTS] = {};
    uint32_t m_slotItemId[ITEM_EQUIP_SLOTS] = {};
    CompositeId m_slotOverride[ITEM_EQUIP_SLOTS] = {};
    CIComposite* m_prev = nullptr;  // in every live composite's list
    CIComposite* m_next = nullptr;
    CIComposite* m_queuePrev = nullptr;  // in the update queue
    CIComposite* m_queueNext = nullptr;
    bool m_queued = false;
};

class CICompositeMonster : public CIComposite {};

// The module's handle kind and its registries, for the tests.
HComposite CompositeMakeHandle(CIComposite* composite);
CIComposite* CompositeFromHandle(HComposite composite);
uint32_t CompositeQueueCount();
uint32_t CompositeLiveCount();
CIComposite* CompositeGetCurrent();

// The link point keys.
extern const uint32_t s_compositeActionPoint[COMPOSITE_LINK_POINTS];
