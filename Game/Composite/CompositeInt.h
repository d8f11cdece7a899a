// The composite module's own declarations: the catalogue parser (fuzzed in memory), the composite
// classes and the caches.
#pragma once

#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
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

class CICompositePlayer : public CIComposite {
public:
    CICompositePlayer(uint32_t flags, uint32_t resolution, uint32_t appearance);
    ~CICompositePlayer() override;

    uint32_t GetItemClassFlags(uint32_t slot) override;
    void AttachSlot(uint32_t slot) override;
    void RefreshSlot(uint32_t slot) override;
    void RemoveItem(uint32_t slot) override;
    uint32_t Update() override;
    uint32_t AcceptLinkModel(HModel model) override;
    uint32_t GetProfession() override { return m_profession; }

    void SetupBaseComponents();
    uint32_t SetAppearance(uint32_t appearance, float* scale);
    void SetItem(CompositeId id, uint32_t dyeColor, uint32_t flags, uint32_t dyeExtra);
    void SetVisibility(uint32_t showBase, uint32_t hideBase, uint32_t showItem, uint32_t hideItem);
    void SetEmblem(uint32_t teamColorId, const CompositeTabard* tabard);
    void ClearItem(uint32_t component);
    void ClearEmblem();
    void ClearItems();
    float GetScale() const;

    uint32_t m_appearance = 0;
    CompositeComponent m_componentBase[COMPOSITE_COMPONENTS];
    uint32_t m_componentClassFlags[16] = {};
    uint8_t m_componentClassIndex[COMPOSITE_COMPONENTS] = {};
    CompositeComponent m_componentItem[COMPOSITE_COMPONENTS];
    uint16_t m_geomDirty = 0xFFFF;
    uint16_t m_texDirty = 0xFFFF;
    uint32_t m_pending = 0;
    uint16_t m_baseVisible = 0xFFFF;
    uint16_t m_itemVisible = 0xFFFF;
    uint32_t m_flags = 0;
    uint32_t m_profession = 0;
    uint32_t m_resolution = 0;
    uint32_t m_race = 0;
    uint32_t m_sex = 0;
    // The geometry files the model was last given, in order.
    uint32_t m_geometryFiles[16] = {};
    uint32_t m_geometryCount = 0;
};

// The geometry file of an item composite for a composite's sex (sex 0 without one); 0, logged, for
// ids that are no items, lie past the catalogue or have no geometry.
uint32_t CompositeItemGeometry(CompositeId id, CIComposite* composite);
// The asset check of a combination; logs each missing asset when log is set.
bool CompositeCheckAssets(uint32_t flags, uint32_t race, uint32_t sex, uint32_t profession, bool log);
// Whether some combination of race, sex and profession has every asset a player needs.
bool CompositeAnyPlayerAssets();
const ItemData* CompositeClientItemData(uint32_t itemId);
HModel CompositeGetModelHandle(CIComposite* composite);  // a new handle of its model

// The picture chunk of a loose model file, decoded.
constexpr uint32_t COMPOSITE_UI_PICTURE_NONE = 0;         // no container, no chunk or a bad header
constexpr uint32_t COMPOSITE_UI_PICTURE_UNDECODABLE = 1;  // the image does not decode
constexpr uint32_t COMPOSITE_UI_PICTURE_DECODED = 2;
struct CompositeUiPicture {
    uint8_t** bits;  // image memory the caller frees (GrImageFree) or hands to a texture
    uint32_t format;
    Coord2u dims;
    uint32_t levels;
};
uint32_t CompositeUiPictureDecode(uint32_t bytes, const void* data, CompositeUiPicture* picture);

// The module's handle kind and its registries, for the tests.
HComposite CompositeMakeHandle(CIComposite* composite);
CIComposite* CompositeFromHandle(HComposite composite);
uint32_t CompositeQueueCount();
uint32_t CompositeLiveCount();
CIComposite* CompositeGetCurrent();

// The link point keys.
extern const uint32_t s_compositeActionPoint[COMPOSITE_LINK_POINTS];
