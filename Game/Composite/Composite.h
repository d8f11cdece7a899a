// Model compositing of characters and items. The composite catalogue (an archive data file read
// once at start) lists, per race, profession and part type, the parts a model may be built from,
// and for every part its geometry and texture files. Composites are reference-counted objects
// behind 'comp' handles that own one model and keep it assembled from those parts: monsters from
// their class, players (later) from their appearance and items; linked items hang at four link
// points of the skeleton. The parts' textures are painted into the model's blit textures through
// a texture cache shared by every composite.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/Model.h"

#include <cstdint>

using CompositeId = uint32_t;
HANDLE_DECLARE(HComposite);
HANDLE_DECLARE(HCompositePlayer);

constexpr uint32_t COMPOSITE_DATA_FILE_ID = 0x33EA;
constexpr uint32_t COMPOSITE_KINDS = 20;      // part types of a race row, and entry kinds
constexpr uint32_t COMPOSITE_KIND_ITEM = 14;  // kinds from here on are items
constexpr uint32_t COMPOSITE_FILE_SLOTS = 11;
constexpr uint32_t COMPOSITE_PROFESSIONS = 11;
constexpr uint32_t COMPOSITE_KEY = HandleKey("comp");

// Bits of an entry's info word.
constexpr uint32_t COMPOSITE_INFO_FILE_MASK = 0x7FF;
constexpr uint32_t COMPOSITE_INFO_SKIN_TINT = 0x800;  // the whole skin texture is tinted, mask or not
constexpr uint32_t COMPOSITE_INFO_OVERLAY = 0x4000;
constexpr uint32_t COMPOSITE_INFO_DEVELOPMENT = 0x20000;  // never used in a live build
constexpr uint32_t COMPOSITE_INFO_PROFESSION_SHIFT = 18;
constexpr uint32_t COMPOSITE_INFO_KIND_SHIFT = 22;

// File slots: per sex (base 0 or 5) geometry, then the armour source and mask, then the skin
// source and mask; slot 10 a whole model used as it is.
constexpr uint32_t COMPOSITE_FILE_SEX1_BASE = 5;
constexpr uint32_t COMPOSITE_FILE_MODEL = 10;

struct CompositeEntry {
    uint32_t info;
    uint32_t file[COMPOSITE_FILE_SLOTS];  // archive file ids, 0 absent
};

// ---- The catalogue ----
// Loads the catalogue for the life of the program; false (logged) when it is missing or corrupt,
// a corrupt one being deleted from the archive so that the next start fetches it again.
bool CompositeInitialize();
bool CompositeDataLoad(uint32_t fileId);
// The ids of a list (null with count 0 when the race and its profession's chapter race have none).
const uint16_t* CompositeDataGetList(uint32_t type, uint32_t race, uint32_t profession, uint32_t* count);
inline const uint16_t* CompositeGetList(uint32_t type, uint32_t race, uint32_t profession, uint32_t* count) {
    return CompositeDataGetList(type, race, profession, count);
}
const CompositeEntry* CompositeDataGetEntry(CompositeId id);
const CompositeEntry* CompositeDataGetEntries(uint32_t* count);
uint32_t CompositeDataIsTextureFile(uint32_t slot);
void CompositeMakeFilePath(uint32_t fileId, char16_t* path, uint32_t pathLength);
uint32_t CompositeGetKind(CompositeId id);  // COMPOSITE_KINDS for none
uint32_t CompositeIsItem(CompositeId id);
uint32_t CompositeMatches(CompositeId id, uint32_t profession, uint32_t kind);
// The files of the listed composites; an id the catalogue does not hold (server data) is skipped
// with a log line.
void CompositeEnumManifestFiles(uint32_t idCount, const CompositeId* ids, TArray<uint32_t>* files);
// Texture files are listed by their half-size companion (id + 1).
void CompositeEnumAllFiles(TArray<uint32_t>* files);

// ---- Dyes, components and the texture cache ----
// A colour adjustment: the five arguments of GrTextureAdjustColor.
class CompositeDye {
public:
    CompositeDye(float brightness, float contrast, float hue, float saturation, float value);
    // From a 5-byte colour record of the game data.
    explicit CompositeDye(const uint8_t color[5]);
    virtual ~CompositeDye() = default;
    virtual void Apply(HGrTexture texture) const;
    float m_values[5];
};

constexpr uint32_t COMPOSITE_COMPONENT_MASK1 = 0x1;  // the armour texture has a dye mask
constexpr uint32_t COMPOSITE_COMPONENT_DYE_SKIN = 0x2;
constexpr uint32_t COMPOSITE_COMPONENT_HALF = 0x8;
constexpr uint32_t COMPOSITE_COMPONENT_OVERLAY = 0x10;
constexpr uint32_t COMPOSITE_COMPONENT_PLACEHOLDERS = 0x1E0;  // bit 5 + i: texture i stands in

// One part of a player composite: its geometry, its four textures (armour source and mask, skin
// source and mask) and the dyes of its two blits.
class CompositeComponent {
public:
    CompositeComponent() = default;
    ~CompositeComponent();
    CompositeComponent(const CompositeComponent&) = delete;
    CompositeComponent& operator=(const CompositeComponent&) = delete;

    void Set(CompositeId id, uint32_t sex, uint32_t resolution, uint32_t* pending);
    void Clear();
    uint32_t GetGeometry(uint32_t* overlay) const;
    void Paint(HModel model, uint32_t profession, uint32_t sex, uint32_t component,
               uint32_t resolution) const;
    void SetDye1(const uint8_t color[5]);
    void SetDye2(const uint8_t color[5]);
    void SetDye(float brightness, float contrast, float hue, float saturation, float value);
    void ReloadPending(uint32_t* stillPending);

    uint32_t m_flags = 0;
    uint32_t m_fileBase = 0;
    CompositeId m_id = 0;
    uint32_t m_geometry = 0;
    HGrTexture m_texture[4] = {};
    CompositeDye* m_dye1 = nullptr;
    CompositeDye* m_dye2 = nullptr;
};

// Cache flags: bit 0 the half-size file (id + 1); bit 1 with bit 0 clear allows the enlarged
// half-size placeholder while the full file is missing, with bit 0 set drops the top level of the
// full file.
constexpr uint32_t COMPOSITE_CACHE_HALF = 0x1;
constexpr uint32_t COMPOSITE_CACHE_PLACEHOLDER = 0x2;
HGrTexture CompositeCacheGetTexture(uint32_t fileId, uint32_t flags, uint32_t* enlarged);
void CompositeCacheFlush();
uint32_t CompositeCacheCount();  // entries of both caches

// ---- Blit textures ----
constexpr uint32_t MODEL_TEX_BLITID_SKIN = 0;
constexpr uint32_t COMPOSITE_RESOLUTIONS = 2;  // full, half

// The guild cape record of the guild and mission clients.
struct CompositeTabard {
    uint32_t clothColor;
    uint32_t patternColor;
    uint32_t emblemColor;
    uint32_t shape;
    uint32_t pattern;
    uint32_t emblem;
    uint32_t trim;  // 0 none, 1..13
};
static_assert(sizeof(CompositeTabard) == 28);

HGrTexture CompositeCreateBlitTexture(uint32_t blitId, uint32_t resolution, uint32_t flags);
HGrTexture CompositeCreateEmblemTexture(uint32_t resolution);
HModel CompositeCreateSkeletonModel(uint32_t fileId, uint32_t resolution, const Vec3& position,
                                    uint32_t modelFlags);
void CompositePaintTabard(HGrTexture dest, uint32_t resolution, uint32_t teamColorId,
                          const CompositeTabard* tabard);
void CompositePaintTabardTexture(HGrTexture texture, uint32_t resolution, const CompositeTabard* tabard,
                                 uint32_t teamColorId);

namespace Composite {
void ITextureBlitPlain(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                       uint32_t component, uint32_t resolution, uint32_t bltFlags);
void ITextureBlit(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                  uint32_t component, uint32_t resolution, uint32_t bltFlags, const CompositeDye* dye,
                  HGrTexture mask);
}  // namespace Composite

// ---- Composites ----
constexpr uint32_t COMPOSITE_LINK_POINTS = 4;
constexpr uint32_t COMPOSITE_LINK_NONE = 9;

HComposite CompositeCreateMonster(AgentId agentId, uint32_t classId, const Vec3& position, HModel* model,
                                  float* scale);
HComposite CompositeCreateMonsterFromFiles(uint32_t modelFileId, uint32_t geometryFileId,
                                           const Vec3& position, HModel* model, float* scale);
void CompositeClose(HComposite composite);
void CompositeSetSlotItem(HComposite composite, uint32_t slot, uint32_t itemId, uint32_t dye);
uint32_t CompositeGetSlotItem(HComposite composite, uint32_t slot);
HModel CompositeGetLinkModel(HComposite composite, uint32_t equipSlot, uint32_t second);
uint32_t CompositeGetItemClassFlags(HComposite composite, uint32_t equipSlot);
HModel CompositeGetModel(HComposite composite);
void CompositeSetMonsterGeometry(HComposite composite, AgentId agentId);
void CompositeItemChanged(uint32_t itemId);
void CompositeSetCurrent(HComposite composite);
// Runs the update queue: composites whose update is done leave it.
void CompositeUpdateAll();
// Empties both texture caches and drops the current composite.
void CompositeShutdown();

// ---- Player composites ----
// A player's model built from the packed appearance word and the equipped items: a base part and
// an item part for each of eight components, painted into the skeleton model's blit textures.
// Player composites are composites like the others (the same handle kind).
constexpr uint32_t COMPOSITE_CREATE_SKELETON2 = 0x1;     // the second skeleton list
constexpr uint32_t COMPOSITE_CREATE_OWN = 0x2;           // the local player's own model
constexpr uint32_t COMPOSITE_CREATE_LOADED_LINKS = 0x4;  // only link models that are loaded
constexpr uint32_t COMPOSITE_SUMMARY_ITEMS = 5;
constexpr uint32_t COMPOSITE_DYE_EXTRA_DEFAULT = 43;  // the dye extra of a dyed item that names none

// What another client needs to rebuild a player's look: appearance and worn composite items.
struct CompositeSummary {
    uint32_t appearance;
    uint32_t count;
    uint32_t id[COMPOSITE_SUMMARY_ITEMS];
    uint32_t dyeColor[COMPOSITE_SUMMARY_ITEMS];
    uint32_t dyeExtra[COMPOSITE_SUMMARY_ITEMS];
};
static_assert(sizeof(CompositeSummary) == 68);

// Model and scale are optional outputs; the model is a new handle the caller closes. Null (and a null
// model) when the catalogue holds no player assets at all.
HComposite CompositeCreatePlayer(uint32_t createFlags, uint32_t resolution, uint32_t appearance,
                                 const Vec3& position, HModel* model, float* scale);
// Null names the current composite. 1 when the change was applied (or there was none), 0 when
// profession, race or sex changed and a new composite must be built.
uint32_t CompositeSetAppearance(HComposite composite, uint32_t appearance, float* scale);
void CompositeSetComposite(HComposite composite, CompositeId id, uint32_t dyeColor, uint32_t dyeExtra);
void CompositeClearItems(HComposite composite);
void CompositeSetVisibility(HComposite composite, uint32_t showBase, uint32_t hideBase, uint32_t showItem,
                            uint32_t hideItem);
void CompositeSetTabard(HComposite composite, const CompositeTabard* tabard, uint32_t teamColorId);
void CompositeSetTeamColor(HComposite composite, uint32_t teamColorId);
void CompositeClearEmblem(HComposite composite);
uint32_t CompositeGetSummary(HComposite composite, CompositeSummary* summary);
// The composite items a player composite wears, one for each of its eight components that has one,
// in component order, into ids (room for COMPOSITE_COMPONENTS); the count (0 for a composite that
// is not a player's). Null names the current composite.
uint32_t CompositeGetItems(HComposite composite, CompositeId* ids);
// The geometry file of an item composite for the current composite's sex; 0 (logged) for none.
uint32_t CompositeGetGeometry(CompositeId id);
// A model of one item (shops, loot, previews); the caller closes it.
HModel CompositeCreateItemModel(HComposite composite, uint32_t itemId, const Vec3& position);
float CompositeGetHeightScale(uint32_t profession, uint32_t sex, int32_t height);

// ---- Interface pictures of models ----
// Every item model carries a small picture of itself and an optional dye mask; these return the
// picture dyed like the item, or a default picture when the model has none. The caller closes the
// texture.
constexpr uint32_t COMPOSITE_UI_TEXTURE_FLAGS = 0x70;
constexpr uint32_t COMPOSITE_UI_MASK_FLAGS = 2;
constexpr uint32_t COMPOSITE_UI_DEFAULT_FILE = 0xD520;
constexpr uint32_t COMPOSITE_UI_DEFAULT_MASK_FILE = 0xD521;
constexpr uint32_t COMPOSITE_UI_DYED_SIZE = 64;

HGrTexture CompositeLoadItemUiTexture(uint32_t itemId);
HGrTexture CompositeLoadUiTexture(uint32_t fileId);
HGrTexture CompositeLoadUiTextureFlags(uint32_t fileId, uint32_t itemFlags);
HGrTexture CompositeLoadUiTextureDyed(uint32_t fileId, uint32_t itemFlags, uint32_t dyeColor,
                                      uint32_t dyeExtra);
// The picture (and, for archive files, the mask) of a model file; both outputs null when it has
// none. The mask output is optional.
void CompositeLoadUiTextureFile(const char16_t* path, HGrTexture* texture, uint32_t textureFlags,
                                HGrTexture* mask, uint32_t maskFlags);
