/*
 * Builds the models drawn for characters and monsters: a body model plus item models linked to
 * points on it. SetSlotItem turns an equipment change into stored slot data and dirty link bits
 * and puts the composite in a queue; CompositeUpdateAll later runs Update on that queue, where
 * item models are loaded, scaled, dyed and linked. Subclasses override the slot hooks and Update
 * to show items in their own way. Live composites also sit in a second list, through which
 * CompositeItemChanged finds the wearers of an item. Callers hold handles, while the controlled
 * player is kept by a counted reference. Game data is read through s_ops, which can be swapped.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Model/Model.h"
#include "Game/Char/CharCli.h"
#include "Game/Composite/CompositeInt.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"

#include <algorithm>

// The index here is the link number: the bit tested in GetSlotLinkPoints and m_linkDirty, and the
// index into m_linkSlot and m_linkModels. Reordering the entries would hang items on the wrong
// point.
const uint32_t s_compositeActionPoint[COMPOSITE_LINK_POINTS] = {
    MODEL_OFF_HAND_LINK_KEY, MODEL_MAIN_HAND_LINK_KEY, 0x00009A20, 0x002AE38F};

namespace {

// Filled by position, so the order must follow the fields of CompositeClientOps.
constexpr CompositeClientOps s_clientOps = {ItemCliGetData,
                                            CharCliGetCharInfo,
                                            CharCliAgentGetCharInfo,
                                            CharCliAgentGetAppearance,
                                            CharCliCharacterEnumCompositeData,
                                            MissionCliGetMap,
                                            MissionCliGetConfigValue};
// Not null at any time: CompositeSetClientOps puts the default table back when given null, so
// callers use it unchecked.
const CompositeClientOps* s_ops = &s_clientOps;

constexpr THandleKind<HComposite, CIComposite> s_handles{"HComposite", COMPOSITE_KEY};

// Holds one count in m_refCount for as long as it points at a composite; change it through
// CompositeSetCurrent.
CIComposite* s_controlledPlayer = nullptr;
CIComposite* s_compositesHead = nullptr;
// Composites waiting for Update, oldest request first. The links are in the objects themselves, so
// a composite can be in the queue once.
CIComposite* s_queueHead = nullptr;
CIComposite* s_queueTail = nullptr;

constexpr uint32_t MONSTER_PROPERTY_KEY = 0xD0997AE3;
constexpr uint32_t MONSTER_FLAG_GEOMETRY = 0x4;
constexpr uint32_t MONSTER_FLAG_OUTPOST = 0x8000;
// Also the size of the id arrays that callers hand to ReadMonsterGeometry.
constexpr uint32_t MONSTER_GEOMETRY_MAX = 8;
constexpr uint32_t LINK_MODEL_FLAGS = 2;

CIComposite* Resolve(HComposite composite) {
    if (!composite)
        AssertFailed("composite", __FILE__, __LINE__);
    return s_handles.Get(composite);
}

void CheckEquipSlot(uint32_t slot) {
    if (!(slot < ITEM_EQUIP_SLOTS))
        AssertFailed("equipSlot < ITEM_EQUIP_SLOTS", __FILE__, __LINE__);
}

void ArchivePath(uint32_t fileId, char16_t path[3]) {
    MakeArchiveFilePath(fileId, path);
}

// Duplicates the handle so that the caller gets one of its own to close, apart from the one the
// composite closes in its destructor. Null passes through, for a composite without a model or an
// empty link.
HModel NewModelHandle(HModel model) {
    return model ? reinterpret_cast<HModel>(HandleDuplicate(reinterpret_cast<HandleRec*>(model))) : nullptr;
}

// The four slots that a body costume in slot 7 covers. The head slot, 4, is left out because it
// follows the head costume in slot 8.
bool IsArmourSlot(uint32_t slot) {
    return slot == 2 || slot == 3 || slot == 5 || slot == 6;
}

// The extra geometry files the server lists for a monster, at most eight.
uint32_t ReadMonsterGeometry(AgentId agentId, uint32_t ids[MONSTER_GEOMETRY_MAX]) {
    // The cursor index is kept between calls, so each call of enumComposites goes on from the one
    // before. The size test comes first, so no id is fetched that the array has no room for.
    uint32_t index = 0, id = 0, count = 0;
    while (count < MONSTER_GEOMETRY_MAX && s_ops->enumComposites(agentId, &index, &id))
        ids[count++] = id;
    if (count == MONSTER_GEOMETRY_MAX)
        LogMsg(LOG_PERF,
               "CharCliCharacterEnumCompositeData() returned more than %u composite ids and the model "
               "geometry was "
               "truncated.",
               MONSTER_GEOMETRY_MAX - 1);
    return count;
}

// A composite model of the skeleton file with the geometry files; null when the skeleton keeps its
// own geometry (the caller then makes the model plainly).
HModel CreateWithGeometry(const char16_t* path, const Vec3& position, uint32_t modelFlags,
                          const HGrTexture* textures, uint32_t count, const uint32_t* ids) {
    HModel model = ModelCreateFromSkeleton(path, position, modelFlags, textures);
    // Geometry ids would have no use on such a skeleton. The model is closed here because the
    // caller, seeing null, makes a new one with ModelCreate.
    if (model && !ModelTakesGeometryFiles(model)) {
        CFileDisplayName display(path);
        LogMsgW(LOG_ERROR, u"Model %s takes no geometry files: made with its own", display.Str());
        ModelClose(model);
        return nullptr;
    }
    if (model)
        ModelSetGeometryFileIds(model, count, ids, nullptr);
    return model;
}

// Gets the model file and skin from the class, and the flags and tint from the agent. The skin is
// loaded or taken from the cache before the model is made, since it is passed in at creation; the
// tint is applied afterwards, through the texture the model reports.
HModel CreateMonsterModel(AgentId agentId, uint32_t classId, const Vec3& position) {
    const CharInfo* classInfo = s_ops->classInfo(classId);
    const uint32_t modelFileId = classInfo->value0;
    const uint32_t skinFileId = classInfo->value1;
    // The class line comes from the server: one that names no model file leaves the monster
    // without a model rather than reaching for file 0.
    if (!modelFileId) {
        LogMsg(LOG_ERROR, "Composite: monster class %u names no model file; agent %u has no model", classId,
               agentId);
        return nullptr;
    }
    const uint32_t flags = s_ops->agentInfo(agentId)->flags;
    const uint32_t appearance = s_ops->agentAppearance(agentId);
    // The low three bytes are signed tint steps; the top byte is the size that
    // CompositeCreateMonster reads. For 0x64000AF6, b0 is -10, b1 is 10 and b2 is 0, so the
    // adjustment below gets -0.628, 1.10 and 1.0.
    const int8_t b0 = int8_t(appearance), b1 = int8_t(appearance >> 8), b2 = int8_t(appearance >> 16);
    const bool hueShift = b0 || b1 || b2;

    HGrTexture skin = CompositeSkinCacheGet(classId);
    // Remembered now, because after loading from file skin is set as well and could no longer tell
    // the two cases apart.
    const bool cached = skin != nullptr;
    if (!skin && skinFileId) {
        char16_t skinPath[3];
        ArchivePath(skinFileId, skinPath);
        // Modification is enabled because the tint below rewrites the texture in place.
        skin = GrTextureCreateFromFile(skinPath, GR_TEXTURE_ENABLE_MODIFICATION);
    }
    // The first entry is the skin and the rest are null. The skin too may be null, when the class
    // names no skin file and nothing is cached.
    HGrTexture textures[MODEL_BLIT_TEXTURES] = {skin};
    const uint32_t modelFlags =
        (flags & MONSTER_FLAG_OUTPOST) && s_ops->mapKind() == MISSION_MAP_OUTPOST ? 4 : 0;
    char16_t path[3];
    ArchivePath(modelFileId, path);
    HModel model = nullptr;
    // Three cases leave model null here and fall to the plain creation below: the flag is off, the
    // server lists no ids, or the skeleton keeps its own geometry.
    if (flags & MONSTER_FLAG_GEOMETRY) {
        uint32_t ids[MONSTER_GEOMETRY_MAX];
        if (const uint32_t count = ReadMonsterGeometry(agentId, ids)) {
            model = CreateWithGeometry(path, position, modelFlags, textures, count, ids);
        }
    }
    if (!model)
        model = ModelCreate(path, position, modelFlags, textures);
    if (!model)
        AssertFailed("model", __FILE__, __LINE__);
    if (flags & MONSTER_FLAG_OUTPOST)
        ModelSetAnimationProperty(model, MONSTER_PROPERTY_KEY, 1);
    ModelSetRenderGroup(model, 1);

    // A cached skin has been through this block already; tinting it again would add the shift a
    // second time for every further monster of the class.
    if (!cached && (hueShift || skinFileId)) {
        HGrTexture texture = nullptr;
        ModelGetTexture(model, MODEL_TEX_BLITID_SKIN, &texture, nullptr);
        if (hueShift && !texture)
            LogMsg(LOG_ERROR,
                   "Monster class %u specifies a hue shift but model does not use MODEL_TEX_BLITID_SKIN.  "
                   "FileId=%x.",
                   classId, modelFileId);
        else if (hueShift)
            GrTextureAdjustColor(texture, 0.0f, 1.0f, float(b0) * 0.0628f, 1.0f + float(b1) * 0.01f,
                                 1.0f + float(b2) * 0.01f);
        // Later monsters of the class share the adjusted texture.
        if (texture) {
            // The cache is given the texture before the reference from ModelGetTexture is handed
            // back.
            CompositeSkinCacheAdd(classId, texture);
            GrTextureClose(texture);
        }
    }
    // Gives back this function's own reference, whether the skin came from the cache or from the
    // file.
    if (skin)
        GrTextureClose(skin);
    return model;
}

// Last step of both monster creators. A caller that passes no model pointer gets no extra model
// handle, and so has none to close.
HComposite Publish(CIComposite* composite, HModel* model) {
    if (model)
        *model = NewModelHandle(composite->m_model);
    return s_handles.Create(composite);
}

}  // namespace

// ---- The composite object ----

CIComposite::CIComposite() {
    // New composites go in at the head of the live list, so joining needs no walk. m_prev stays
    // null for the head, which the destructor relies on to tell when s_compositesHead must move.
    m_next = s_compositesHead;
    if (m_next)
        m_next->m_prev = this;
    s_compositesHead = this;
}

// Closes the body and link models, then takes the object out of both lists, so that neither is
// left pointing at freed memory. The last composite to go also flushes the shared cache. The
// reference count must have reached zero by now.
CIComposite::~CIComposite() {
    if (m_model)
        ModelClose(m_model);
    for (HModel& link : m_linkModels)
        if (link)
            ModelClose(link);
    if (m_prev)
        m_prev->m_next = m_next;
    else
        s_compositesHead = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
    if (!s_compositesHead)
        CompositeCacheFlush();
    Unqueue();
    if (m_refCount)
        AssertFailed("!m_refCount", __FILE__, __LINE__);
}

// Maps an item type to a bit mask of link points, bit n standing for link n. Type 32 gives 0x3 and
// takes links 0 and 1 together; a type not listed gives 0 and is not linked at all.
uint32_t CIComposite::GetSlotLinkPoints(uint32_t itemType) {
    switch (itemType) {
        case 5:
        case 12:
        case 15:
        case 35:
            return 0x1;
        case 1:
        case 2:
        case 6:
        case 22:
        case 26:
        case 27:
        case 28:
        case 36:
        case 42:
            return 0x2;
        case 16:
            return 0x4;
        case 24:
            return 0x8;
        case 32:
            return 0x3;
        default:
            return 0;
    }
}

const ItemData& CIComposite::GetSlotItemData(uint32_t slot) const {
    if (!(slot < ITEM_EQUIP_SLOTS))
        AssertFailed("slot < arrsize(m_slotItemData)", __FILE__, __LINE__);
    return m_slotItemData[slot];
}

// Records which slot feeds each link point of the item and leaves the model work to Update.
// Passing the slot itself attaches, passing COMPOSITE_LINK_NONE detaches. The link points come
// from the data stored in the slot, so on removal this must run before that data is overwritten.
void CIComposite::MarkSlot(uint32_t slot, uint32_t linkSlot) {
    const ItemData& data = GetSlotItemData(slot);
    // An item without a file has nothing to link; it stays in its slot unlinked.
    if (!data.fileId)
        return;
    const uint32_t points = GetSlotLinkPoints(data.type);
    for (uint32_t link = 0; link < COMPOSITE_LINK_POINTS; ++link) {
        if (!(points & (1u << link)))
            continue;
        m_linkSlot[link] = uint8_t(linkSlot);
        m_linkDirty |= 1u << link;
    }
    if (points)
        Queue();
}

// Reads the flags off the first linked model that this slot feeds. The result is 0 until Update
// has linked the item, and also when another slot has taken over the link point.
uint32_t CIComposite::GetItemClassFlags(uint32_t slot) {
    const uint32_t points = GetSlotLinkPoints(GetSlotItemData(slot).type);
    for (uint32_t link = 0; link < COMPOSITE_LINK_POINTS; ++link)
        if ((points & (1u << link)) && m_linkSlot[link] == slot && m_linkModels[link])
            return ModelGetGeometryFlags(m_linkModels[link]);
    return 0;
}

void CIComposite::AttachSlot(uint32_t slot) {
    if (!GetSlotItemData(slot).fileId && m_slotItemId[slot])
        LogMsg(LOG_ERROR, "Item %u in slot %u names no file: it is not linked", m_slotItemId[slot], slot);
    MarkSlot(slot, slot);
}

// Leaves the slot's id and data alone: SetSlotItem replaces them afterwards, because the type is
// still needed here.
void CIComposite::RemoveItem(uint32_t slot) {
    MarkSlot(slot, COMPOSITE_LINK_NONE);
}

// Relinks whatever the slot already feeds, which makes Update build the item model again and dye
// it from the current slot data. A slot that feeds no link point causes no work.
void CIComposite::RefreshSlot(uint32_t slot) {
    bool any = false;
    for (uint32_t link = 0; link < COMPOSITE_LINK_POINTS; ++link)
        if (m_linkSlot[link] == slot) {
            m_linkDirty |= 1u << link;
            any = true;
        }
    if (any)
        Queue();
}

// Hook called by Update before a new item model is linked; returning 0 makes Update close the
// model and leave the point empty.
uint32_t CIComposite::AcceptLinkModel(HModel) {
    return 1;
}

// One past the last valid profession, so a composite without a profession does not pass for a real
// one.
uint32_t CIComposite::GetProfession() {
    return CHAR_PROFESSIONS;
}

// Works through the dirty link points: the old item model goes first, then a new one is made if a
// slot with a file feeds the point. Returns 1 to let CompositeUpdateAll take the composite off the
// queue.
uint32_t CIComposite::Update() {
    uint32_t dirty = m_linkDirty;
    m_linkDirty = 0;
    // Shifts the mask down and stops when no bit is left. With 0x5, links 0 and 2 are rebuilt and
    // link 1 is stepped over.
    for (uint32_t link = 0; dirty; ++link, dirty >>= 1) {
        if (!(link < COMPOSITE_LINK_POINTS))
            AssertFailed("!m_linkInvalid", __FILE__, __LINE__);
        if (!(dirty & 1))
            continue;
        // Done before looking at the slot, so a detached or fileless item still disappears from
        // the body.
        if (m_linkModels[link]) {
            ModelUnlink(m_model, s_compositeActionPoint[link], m_linkModels[link]);
            ModelClose(m_linkModels[link]);
            m_linkModels[link] = nullptr;
        }
        const uint32_t slot = m_linkSlot[link];
        if (slot == COMPOSITE_LINK_NONE)
            continue;
        const ItemData& data = GetSlotItemData(slot);
        if (!data.fileId)
            continue;
        char16_t path[3];
        ArchivePath(data.fileId, path);
        // Not downloaded yet: the next change of the slot links it.
        if (!ArchiveFileExistsPath(nullptr, path))
            continue;
        HModel model = ModelCreate(path, Vec3{0, 0, 0}, LINK_MODEL_FLAGS);
        if (!model)
            AssertFailed("*modelPtr", __FILE__, __LINE__);
        if (!AcceptLinkModel(model)) {
            ModelClose(model);
            continue;
        }
        // A skeleton with a scale of its own passes it on to the item. At exactly 1.0 the body
        // height decides: 60 units keep 1.0, 40 units give 0.56 and are raised to 0.8, 100 units
        // give 1.39 and are cut to 1.2.
        float scale = ModelGetSkeletonScale(m_model);
        if (scale == 1.0f) {
            float radius = 0, top = 0, bottom = 0;
            ModelGetCylinder(m_model, 0, &radius, &top, &bottom);
            const float height = (top - bottom) * ModelGetScale(m_model);
            // Items are made for characters of ordinary height; very small or tall ones scale them.
            if (height < 48.0f || height > 96.0f)
                scale = std::clamp(height / 72.0f, 0.8f, 1.2f);
        }
        ModelSetScale(model, scale);
        ModelLink(m_model, s_compositeActionPoint[link], model, 0);
        m_linkModels[link] = model;

        // The model is already linked at this point, so an undyed item needs no texture work and
        // is finished.
        if (ConstItemColorIsIdentity(data.dye, data.flags))
            continue;
        HGrTexture texture = nullptr, mask = nullptr;
        ModelGetTexture(model, 1, &texture, &mask);
        if (!texture) {
            LogMsg(
                LOG_ERROR,
                "Linked item specifies a custom color but uses a model file %xthat does not define an armor "
                "texture.",
                data.fileId);
        } else {
            // With a mask the colour goes into a copy first. The mask then replaces that copy's
            // alpha while its RGB stays, and the result is copied back with the texture's own
            // alpha preserved. Without a mask, work is the texture itself, which is why it is
            // closed separately only in the masked case.
            HGrTexture work = mask ? GrTextureDuplicate(texture) : texture;
            ConstColor c;
            ConstItemColorUnpack(data.dye, data.flags, data.modelByte, &c);
            GrTextureAdjustColor(work, c.f0, c.f1, c.f2, c.f3, c.f4);
            if (mask) {
                GrTextureCopy(work, GrPoint{0, 0}, mask, GR_BLT_PRESERVE_DEST_RGB);
                GrTextureCopy(texture, GrPoint{0, 0}, work, 1 | GR_BLT_PRESERVE_DEST_ALPHA);
                GrTextureClose(work);
            }
            GrTextureClose(texture);
        }
        if (mask)
            GrTextureClose(mask);
    }
    return 1;
}

// Taking the composite out first means a repeated request moves it to the tail instead of linking
// it in twice.
void CIComposite::Queue() {
    Unqueue();
    m_queuePrev = s_queueTail;
    m_queueNext = nullptr;
    if (s_queueTail)
        s_queueTail->m_queueNext = this;
    else
        s_queueHead = this;
    s_queueTail = this;
    m_queued = true;
}

void CIComposite::Unqueue() {
    // Needed because an unqueued composite has null links: without this test the lines below would
    // take it for a lone entry and empty the whole queue.
    if (!m_queued)
        return;
    if (m_queuePrev)
        m_queuePrev->m_queueNext = m_queueNext;
    else
        s_queueHead = m_queueNext;
    if (m_queueNext)
        m_queueNext->m_queuePrev = m_queuePrev;
    else
        s_queueTail = m_queuePrev;
    m_queuePrev = m_queueNext = nullptr;
    m_queued = false;
}

// Works in the numbered steps below. An itemId of 0 empties the slot, though a costume piece may
// still be shown there; a dye of 0 keeps the item's own colour.
void CIComposite::SetSlotItem(uint32_t slot, uint32_t itemId, uint32_t dye) {
    if (!(slot < ITEM_EQUIP_SLOTS))
        AssertFailed("slot < arrsize(m_slotItemId)", __FILE__, __LINE__);
    // 1. What a costume puts in the slot's place.
    const uint32_t profession = GetProfession();
    bool overrideChanged = false;
    if (profession >= 1 && profession <= 10) {
        CompositeId override = 0;
        // A costume slot's override is the costume's own file. It makes overrideChanged true, and
        // that is what sends step 6 on to the slots the costume covers.
        if (slot == 7 || slot == 8) {
            override = itemId ? s_ops->itemGetData(itemId)->fileId : 0;
        } else if (IsArmourSlot(slot) && m_slotItemId[7]) {
            // Turns an equipment slot into the costume's piece number: slot 5 is piece 0, slot 3
            // piece 1, slot 6 piece 2 and slot 2 piece 3.
            static constexpr uint32_t kPiece[ITEM_EQUIP_SLOTS] = {0, 0, 3, 1, 0, 0, 2, 0, 0};
            if (const uint32_t set = ConstCostumeFindBodySet(m_slotItemData[7].fileId, 0))
                override = ConstCostumeGetBodyItem(set, kPiece[slot], profession - 1);
        } else if (slot == 4 && m_slotItemId[8]) {
            if (const uint32_t set = ConstCostumeFindHatSet(m_slotItemData[8].fileId, 0))
                override = ConstCostumeGetHatItem(set, profession - 1);
        }
        // An override still in force counts as changed even when the file is the same. The
        // shortcut in step 4 is then skipped and the piece is attached again, which picks up a new
        // dye on the costume.
        overrideChanged = override != m_slotOverride[slot] || override != 0;
        m_slotOverride[slot] = override;
    }
    // 2. Emptied.
    if (!itemId && !m_slotOverride[slot]) {
        // Returns early when the slot held nothing and no costume piece came or went. A piece that
        // just went away still has to be removed, though the slot's item id is 0.
        if (!m_slotItemId[slot] && !overrideChanged)
            return;
        // Must come before the data is cleared, since RemoveItem finds out from it what to take
        // off.
        RemoveItem(slot);
        m_slotItemData[slot] = ItemData{};
        m_slotItemId[slot] = 0;
    } else {
        // 3. The data the slot keeps.
        ItemData data = itemId ? *s_ops->itemGetData(itemId) : ItemData{};
        if (const CompositeId override = m_slotOverride[slot]) {
            data.fileId = override;
            data.flags |= COMPOSITE_ITEM_OVERRIDE_FLAGS;
            if (slot == 7 || slot == 8) {
                if (dye)
                    data.dye = uint16_t(dye);
            } else {
                // A covering piece takes its colour from the costume worn in slot 7, or slot 8 for
                // the head, and not from the item underneath.
                const ItemData& costume = m_slotItemData[slot == 4 ? 8 : 7];
                data.dye = costume.dye;
                data.modelByte = costume.modelByte;
            }
        } else if (dye) {
            data.flags |= COMPOSITE_ITEM_DYED;
            data.dye = uint16_t(dye);
        }
        // 4. The same item: only a new dye matters.
        const ItemData& old = m_slotItemData[slot];
        const bool dyeChanged =
            (data.flags & COMPOSITE_ITEM_DYED) != (old.flags & COMPOSITE_ITEM_DYED) || data.dye != old.dye;
        if (itemId == m_slotItemId[slot] && !overrideChanged) {
            if (!dyeChanged)
                return;
            // Stored before RefreshSlot, because the repaint reads its dye from here.
            m_slotItemData[slot] = data;
            RefreshSlot(slot);
            return;
        }
        // 5. Another item.
        if (m_slotItemId[slot])
            RemoveItem(slot);
        m_slotItemId[slot] = itemId;
        m_slotItemData[slot] = data;
        AttachSlot(slot);
    }
    // 6.
    if (overrideChanged)
        OnCostumeChanged(slot);
}

// Sets the covered slots again with the items they hold, so that step 1 of SetSlotItem works out
// their overrides anew. The recursion ends there: for slots 2 to 6 this method does nothing.
void CIComposite::OnCostumeChanged(uint32_t slot) {
    if (slot == 7) {
        for (uint32_t armour : {5u, 3u, 6u, 2u})
            SetSlotItem(armour, m_slotItemId[armour], 0);
        if (s_ops->configValue("CostumeRefreshFix", 1))
            SetSlotItem(4, m_slotItemId[4], 0);
    } else if (slot == 8) {
        SetSlotItem(4, m_slotItemId[4], 0);
    }
}

void CompositeSetClientOps(const CompositeClientOps* ops) {
    // Keeps the pointer and makes no copy, so the table must live for as long as it is in use.
    s_ops = ops ? ops : &s_clientOps;
}

// ---- Handles and the module's lists ----

HComposite CompositeMakeHandle(CIComposite* composite) {
    return s_handles.Create(composite);
}

CIComposite* CompositeFromHandle(HComposite composite) {
    return Resolve(composite);
}

uint32_t CompositeQueueCount() {
    uint32_t count = 0;
    for (CIComposite* c = s_queueHead; c; c = c->m_queueNext)
        ++count;
    return count;
}

uint32_t CompositeLiveCount() {
    uint32_t count = 0;
    for (CIComposite* c = s_compositesHead; c; c = c->m_next)
        ++count;
    return count;
}

const ItemData* CompositeClientItemData(uint32_t itemId) {
    return s_ops->itemGetData(itemId);
}

// The caller gets a duplicate and closes it when done.
HModel CompositeGetModelHandle(CIComposite* composite) {
    return NewModelHandle(composite->m_model);
}

CIComposite* CompositeGetCurrent() {
    return s_controlledPlayer;
}

void CompositeClose(HComposite composite) {
    s_handles.Close(composite);
}

// ---- Operations ----

HComposite CompositeCreateMonster(AgentId agentId, uint32_t classId, const Vec3& position, HModel* model,
                                  float* scale) {
    HModel created = CreateMonsterModel(agentId, classId, position);
    auto* composite = new CICompositeMonster;
    composite->m_model = created;
    // The top byte is the size in percent: 0x96 is 150 and gives 1.5, while 100 skips the scaling.
    // The smallest size applied is 6, or 0.06.
    const uint32_t percent = s_ops->agentAppearance(agentId) >> 24;
    float value = 1.0f;
    if (percent != 100) {
        // The model system takes scales above 0.05 only: smaller ones leave the model as it is.
        if (percent <= 5)
            LogMsg(LOG_ERROR, "Monster agent %u has scale %u%%: drawn unscaled", agentId, percent);
        else
            value = float(percent) * 0.01f;
        // created is null when the class names no model file; the composite is still made and
        // published without a model.
        if (value != 1.0f && created)
            ModelSetScale(created, value);
    }
    if (scale)
        *scale = value;
    return Publish(composite, model);
}

HComposite CompositeCreateMonsterFromFiles(uint32_t modelFileId, uint32_t geometryFileId,
                                           const Vec3& position, HModel* model, float* scale) {
    char16_t path[3];
    ArchivePath(modelFileId, path);
    HModel created = nullptr;
    // The single id is passed as a list of one. Without an id, or with a skeleton that keeps its
    // own geometry, the plain creation below steps in.
    if (geometryFileId) {
        created = CreateWithGeometry(path, position, 0, nullptr, 1, &geometryFileId);
    }
    if (!created)
        created = ModelCreate(path, position);
    if (!created)
        AssertFailed("model", __FILE__, __LINE__);
    ModelSetRenderGroup(created, 1);
    auto* composite = new CICompositeMonster;
    composite->m_model = created;
    if (scale)
        *scale = 1.0f;
    return Publish(composite, model);
}

void CompositeSetSlotItem(HComposite composite, uint32_t slot, uint32_t itemId, uint32_t dye) {
    CheckEquipSlot(slot);
    Resolve(composite)->SetSlotItem(slot, itemId, dye);
}

uint32_t CompositeGetSlotItem(HComposite composite, uint32_t slot) {
    CheckEquipSlot(slot);
    return Resolve(composite)->m_slotItemId[slot];
}

HModel CompositeGetLinkModel(HComposite composite, uint32_t equipSlot, uint32_t second) {
    CheckEquipSlot(equipSlot);
    CIComposite* c = Resolve(composite);
    const uint32_t points = CIComposite::GetSlotLinkPoints(c->GetSlotItemData(equipSlot).type);
    if (!points)
        return nullptr;
    // Type 32 feeds links 0 and 1, so the caller picks one with second. Other masks have one bit,
    // and the loop finds it: 0x4 gives link 2.
    uint32_t link = 0;
    if (points == 0x3)
        link = second ? 1 : 0;
    else
        while (!(points & (1u << link)))
            ++link;
    // Two slots can hold items for the same link point; the last one marked owns it, and the other
    // gets null here.
    if (c->m_linkSlot[link] != equipSlot)
        return nullptr;
    return NewModelHandle(c->m_linkModels[link]);
}

uint32_t CompositeGetItemClassFlags(HComposite composite, uint32_t equipSlot) {
    CheckEquipSlot(equipSlot);
    return Resolve(composite)->GetItemClassFlags(equipSlot);
}

HModel CompositeGetModel(HComposite composite) {
    return NewModelHandle(Resolve(composite)->m_model);
}

void CompositeSetMonsterGeometry(HComposite composite, AgentId agentId) {
    CIComposite* c = Resolve(composite);
    if (!(s_ops->agentInfo(agentId)->flags & MONSTER_FLAG_GEOMETRY))
        return;
    uint32_t ids[MONSTER_GEOMETRY_MAX];
    const uint32_t count = ReadMonsterGeometry(agentId, ids);
    // An empty list leaves the geometry the model already has.
    if (count && ModelTakesGeometryFiles(c->m_model))
        ModelSetGeometryFileIds(c->m_model, count, ids, nullptr);
}

void CompositeItemChanged(uint32_t itemId) {
    // 0 marks an empty slot, so it would match the unused slots of every composite.
    if (!itemId)
        AssertFailed("itemId", __FILE__, __LINE__);
    for (CIComposite* c = s_compositesHead; c; c = c->m_next) {
        for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
            if (c->m_slotItemId[slot] != itemId)
                continue;
            // Read anew from the client and then given the same override treatment as in
            // SetSlotItem, so that a covered slot keeps showing the costume's file and colour.
            ItemData data = *s_ops->itemGetData(itemId);
            if (const CompositeId override = c->m_slotOverride[slot]) {
                data.fileId = override;
                data.flags |= COMPOSITE_ITEM_OVERRIDE_FLAGS;
                if (slot == 4 || IsArmourSlot(slot)) {
                    const ItemData& costume = c->m_slotItemData[slot == 4 ? 8 : 7];
                    data.dye = costume.dye;
                    data.modelByte = costume.modelByte;
                }
            }
            c->m_slotItemData[slot] = data;
            if (slot == 7 || slot == 8) {
                static constexpr uint32_t kBody[] = {5, 3, 6, 2}, kHead[] = {4};
                const uint32_t* others = slot == 7 ? kBody : kHead;
                const uint32_t otherCount = slot == 7 ? 4 : 1;
                for (uint32_t k = 0; k < otherCount; ++k) {
                    const uint32_t other = others[k];
                    // A slot without an override shows its own item, whose dye must not be
                    // replaced by the costume's.
                    if (!c->m_slotOverride[other])
                        continue;
                    c->m_slotItemData[other].dye = data.dye;
                    c->m_slotItemData[other].modelByte = data.modelByte;
                    c->RefreshSlot(other);
                }
            }
            c->RefreshSlot(slot);
        }
    }
}

void CompositeSetCurrent(HComposite composite) {
    CIComposite* next = composite ? s_handles.Get(composite) : nullptr;
    // The new reference is taken before the old one is dropped. Setting the current composite
    // again goes from 1 to 2 and back to 1; the other order would reach 0 and delete it.
    if (next)
        ++next->m_refCount;
    CIComposite* previous = s_controlledPlayer;
    s_controlledPlayer = next;
    if (previous) {
        // fetch_sub gives the count before the subtraction, so 1 means this was the last reference
        // and 0 means the counting went wrong.
        const int32_t prevCount = previous->m_refCount.fetch_sub(1);
        if (!prevCount)
            AssertFailed("prevCount", __FILE__, __LINE__);
        if (prevCount == 1)
            delete previous;
    }
}

void CompositeUpdateAll() {
    for (CIComposite* c = s_queueHead; c;) {
        // Saved first because Unqueue clears m_queueNext. A composite whose Update returns 0 stays
        // queued and gets another turn on the next pass.
        CIComposite* next = c->m_queueNext;
        if (c->Update())
            c->Unqueue();
        c = next;
    }
}

void CompositeShutdown() {
    CompositeCacheFlush();
    // Drops the reference on the controlled player, which deletes it if that was the last one.
    CompositeSetCurrent(nullptr);
}
