// The animated preview of one character in the pre-game scene: a player composite built from the
// character's appearance word, its animation model, idle animation sets picked from at random, an
// opacity fade and the render models of its last update. The character list's cards, the card
// portraits and character creation share one object by reference count.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrEffect.h"
#include "Engine/Model/Model.h"
#include "Game/Composite/Composite.h"

#include <cstdint>

constexpr uint32_t UI_CH_MODEL_SETS = 7;
constexpr uint32_t UI_CH_MODEL_PARTS = 9;
constexpr uint32_t UI_CH_MODEL_SET_IDLE = 1;
// The idle sequences the sets start with (sets 0 and 2 start empty).
constexpr uint32_t UI_CH_MODEL_SEQ_SET1 = 0x8985FC38;
constexpr uint32_t UI_CH_MODEL_SEQ_SET3 = 0x7F6FAA22;
constexpr uint32_t UI_CH_MODEL_SEQ_SET4 = 0xC2420D5A;
constexpr uint32_t UI_CH_MODEL_SEQ_SET5 = 0xD0EB63A4;
constexpr uint32_t UI_CH_MODEL_SEQ_SET6 = 0x372E7A83;
constexpr uint32_t UI_CH_MODEL_EFFECT = 4;
// The link key of the point the card portraits aim at.
constexpr uint32_t UI_CH_MODEL_LINK_AIM = 0x9A20;

struct UiChModel;

// Reference count 0; the first owner takes a reference. The object goes when the count drops
// from 1.
UiChModel* UiChModelCreate();
void UiChModelAddRef(UiChModel* model);
void UiChModelRelease(UiChModel* model);
uint32_t UiChModelRefCount(const UiChModel* model);

void UiChModelSetComposite(UiChModel* model, uint32_t appearance);
void UiChModelInvalidate(UiChModel* model);
void UiChModelMakeCurrent(UiChModel* model);
void UiChModelSetPosition(UiChModel* model, const Vec3& position, const Vec3& forward);
void UiChModelSetSequences(UiChModel* model, uint32_t set, uint32_t count, const uint32_t* ids);
void UiChModelPlaySet(UiChModel* model, uint32_t set, uint32_t playFlags);
void UiChModelUpdate(UiChModel* model, float elapsed, TArray<HGrModel>* out);
void UiChModelGetRenderModels(UiChModel* model, TArray<HGrModel>* list);
void UiChModelGetBounds(UiChModel* model, float heights[2], float* height);
float UiChModelGetScale(UiChModel* model);
void UiChModelGetLinkPoints(UiChModel* model, uint32_t key, TArray<Vec3>* positions,
                            TArray<Vec3>* transforms);
void UiChModelLinkProp(UiChModel* model, uint32_t fileId);
void UiChModelApplyEffect(UiChModel* model);
void UiChModelSetItem(UiChModel* model, uint32_t itemId, uint32_t dye, uint32_t extra);
void UiChModelClearItems(UiChModel* model);
void UiChModelDressStarter(UiChModel* model, uint32_t chapter, uint32_t dye);
void UiChModelSetPart(UiChModel* model, uint32_t itemId, uint32_t slot);

// Fields the owners set themselves (fades and the effect mark are theirs).
void UiChModelSetTargetOpacity(UiChModel* model, float opacity);
float UiChModelGetOpacity(const UiChModel* model);
void UiChModelSetEffectOn(UiChModel* model, uint32_t on);
uint32_t UiChModelGetAppearance(const UiChModel* model);
HModel UiChModelGetModel(const UiChModel* model);
HComposite UiChModelGetComposite(const UiChModel* model);
