// The character preview: a player composite and its animation model, driven by the pre-game scene
// each frame. Several owners (the select screen's cards, the selector's portraits, the scene) hold
// one object, so it counts references and goes with the last.
#include "Game/Ui/Char/UiChModel.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Pregame/UiCharModel.h"

#include <atomic>
#include <cmath>
#include <new>

// One preview's whole state. The composite and the model are made together by
// UiChModelSetComposite and may both be null before it, so most calls either test for them or
// assert them. UiChModelUpdate then moves the fade and the animation on and refills the render
// list, which the getters and the bounds read until the next update.
struct UiChModel {
    // Starts at 0, so a new object belongs to nobody until the first UiChModelAddRef.
    std::atomic<uint32_t> refs{0};
    uint32_t appearance = 0;
    HComposite composite = nullptr;
    uint32_t flags = 0;
    Vec3 forward = {0, 1, 0};
    // Holds duplicated handles that this object must close; CloseRenderList is the one place that
    // does so.
    TArray<HGrModel> renderList{64};
    // Only a mark: UiChModelApplyEffect carries it over to the model.
    uint32_t effectOn = 0;
    uint32_t parts[UI_CH_MODEL_PARTS] = {};
    HModel linked = nullptr;
    HModel model = nullptr;
    // UiChModelUpdate moves opacity towards this value and stops exactly on it.
    float targetOpacity = 1.0f;
    float opacity = 1.0f;
    Vec3 position = {0, 0, 0};
    TArray<uint32_t> sequences[UI_CH_MODEL_SETS];
    float animationTime = 0;
    // Length of the sequence last started, kept so that a random phase can be taken as a share of
    // it.
    float sequenceDuration = 0;
    uint32_t sequenceIndex = 0;
};

namespace UiChModelDetail {

constexpr uint32_t FLAG_RANDOM_PHASE = 0x1;
constexpr uint32_t COMPOSITE_KIND = 3;
constexpr uint32_t PLAY_POSED = 2;
// A full fade from 0 to 1 takes a quarter of a second.
constexpr float FADE_PER_SECOND = 4.0f;
// The random phase is 0 to 49 steps of 0.01, so it falls in the first half of the sequence.
constexpr uint32_t PHASE_STEPS = 50;
constexpr float PHASE_STEP = 0.01f;
// Height sits in bits 1 to 4 of the appearance word as a signed four-bit number, hence the range
// -8 to 7.
constexpr uint32_t HEIGHT_SHIFT = 1;
constexpr uint32_t HEIGHT_MASK = 0xF;
constexpr uint32_t PROFESSION_SHIFT = 20;
constexpr uint32_t PROFESSION_MASK = 0xF;
constexpr int32_t HEIGHT_LOWEST = -8;
constexpr int32_t HEIGHT_HIGHEST = 7;
constexpr uint32_t STARTER_TYPES_DRESSED = 4;
constexpr uint32_t STARTER_DYES = 8;

// Borrowed, without a reference: Destroy must clear it when this object goes.
UiChModel* s_current;

// Every handle this object gave out through UiChModelUpdate or UiChModelGetRenderModels ends here
// as well.
void CloseRenderList(UiChModel* model) {
    for (HGrModel handle : model->renderList)
        HandleClose(reinterpret_cast<HandleRec*>(handle));
    model->renderList.Clear();
}

// Replaces the height bits and keeps the rest. Height -8 masks to 8 and shifts to 0x10; height 7
// gives 0x0E.
uint32_t WithHeight(uint32_t appearance, int32_t height) {
    return (appearance & ~(HEIGHT_MASK << HEIGHT_SHIFT)) | (uint32_t(height) & HEIGHT_MASK) << HEIGHT_SHIFT;
}

void Destroy(UiChModel* model) {
    // The current composite is withdrawn before it is closed below, so the composite system is not
    // left pointing at it.
    if (s_current == model) {
        CompositeSetCurrent(nullptr);
        s_current = nullptr;
    }
    CloseRenderList(model);
    // The prop is unlinked while both models are still open, because the link key is read from the
    // prop itself.
    if (model->linked && model->model)
        ModelUnlink(model->model, ModelGetLinkKey(model->linked), model->linked);
    if (model->composite)
        CompositeClose(model->composite);
    if (model->model)
        ModelClose(model->model);
    if (model->linked)
        ModelClose(model->linked);
    ASSERT(model->refs == 0);
    // The object was built by placement new in memory from MemAlloc, so the destructor and the
    // release of the memory are two separate steps.
    model->~UiChModel();
    MemFree(model);
}

bool IsStarterDye(uint32_t dye) {
    for (uint32_t i = 0; i < STARTER_DYES; ++i) {
        const uint32_t starter = ConstItemColorGetCreateDye(i);
        // The first zero ends the table, so dye 0 is never reported as a starter dye.
        if (!starter)
            break;
        if (starter == dye)
            return true;
    }
    return false;
}

uint32_t RandomStarterDye() {
    uint32_t count = 0;
    while (count < STARTER_DYES && ConstItemColorGetCreateDye(count))
        ++count;
    // An empty table gives 0 and avoids a division by zero.
    return count ? ConstItemColorGetCreateDye(RandomUnsigned() % count) : 0;
}

}  // namespace UiChModelDetail

UiChModel* UiChModelCreate() {
    using namespace UiChModelDetail;
    auto* model = new (MemAlloc(sizeof(UiChModel), 0, __FILE__, __LINE__)) UiChModel();
    for (TArray<uint32_t>& set : model->sequences)
        set.SetChunk(64);
    // Sets left empty still play: UiChModelPlaySet falls back to the first idle sequence.
    model->sequences[1].Add(UI_CH_MODEL_SEQ_SET1);
    model->sequences[3].Add(UI_CH_MODEL_SEQ_SET3);
    model->sequences[4].Add(UI_CH_MODEL_SEQ_SET4);
    model->sequences[5].Add(UI_CH_MODEL_SEQ_SET5);
    model->sequences[6].Add(UI_CH_MODEL_SEQ_SET6);
    return model;
}

void UiChModelAddRef(UiChModel* model) {
    ASSERT(model);
    model->refs.fetch_add(1);
}

void UiChModelRelease(UiChModel* model) {
    ASSERT(model);
    // The count before the subtraction decides, so of several owners letting go at once just one
    // sees 1 and destroys the object.
    const uint32_t before = model->refs.fetch_sub(1);
    ASSERT(before);
    if (before == 1)
        UiChModelDetail::Destroy(model);
}

uint32_t UiChModelRefCount(const UiChModel* model) {
    return model->refs.load();
}

void UiChModelSetComposite(UiChModel* model, uint32_t appearance) {
    using namespace UiChModelDetail;
    ASSERT(model);
    // Stored before anything can fail, so UiChModelGetAppearance reports the requested word even
    // when no model could be made for it.
    model->appearance = appearance;
    // Face, hair, colours and height change in place; the model and its animation stay.
    if (model->composite && CompositeSetAppearance(model->composite, appearance, nullptr))
        return;
    // The new composite is made while the old one still stands, so the two never share an
    // address and a view holding the old handle sees that it changed.
    HModel created = nullptr;
    const HComposite previous = model->composite;
    model->composite =
        CompositeCreatePlayer(COMPOSITE_KIND, 0, appearance, model->position, &created, nullptr);
    if (previous)
        CompositeClose(previous);
    // The appearance comes from the server: a word no asset set can show leaves the preview empty.
    if (!model->composite || !created) {
        LogMsg(LOG_ERROR, "No character model for appearance 0x%08X", appearance);
        if (model->composite)
            CompositeClose(model->composite);
        if (created)
            ModelClose(created);
        model->composite = nullptr;
        if (s_current == model)
            CompositeSetCurrent(nullptr);
        return;
    }
    // A current preview hands its new composite on, since the one set before has just been closed.
    if (s_current == model)
        CompositeSetCurrent(model->composite);
    if (model->model) {
        ModelClose(model->model);
        model->model = created;
        // The new model must already be stored, because UiChModelPlaySet works on model->model. It
        // also resets animationTime, so the call below advances the new model by zero.
        UiChModelPlaySet(model, UI_CH_MODEL_SET_IDLE, PLAY_POSED);
        ModelAnimate(model->model, model->animationTime, nullptr, 0);
    } else {
        model->model = created;
        UiChModelPlaySet(model, UI_CH_MODEL_SET_IDLE, 0);
    }
    // A fresh model takes the place and direction that were remembered, including those set while
    // there was no model.
    ModelSetPosition(model->model, model->position, model->forward);
    // The render models still listed came from the previous model. Until the next update the list
    // is empty and UiChModelGetBounds gives zeros.
    CloseRenderList(model);
}

void UiChModelInvalidate(UiChModel* model) {
    // Taken up by the next update that really animates; while the preview is fully faded out the
    // flag waits.
    model->flags |= UiChModelDetail::FLAG_RANDOM_PHASE;
}

void UiChModelMakeCurrent(UiChModel* model) {
    // No reference is taken, so the caller must keep the object alive for as long as it wants it
    // current. The pointer must not be null.
    UiChModelDetail::s_current = model;
    CompositeSetCurrent(model->composite);
}

void UiChModelSetPosition(UiChModel* model, const Vec3& position, const Vec3& forward) {
    // Kept even without a model, because UiChModelSetComposite needs both values later.
    model->position = position;
    model->forward = forward;
    if (model->model)
        ModelSetPosition(model->model, position, forward);
}

void UiChModelSetSequences(UiChModel* model, uint32_t set, uint32_t count, const uint32_t* ids) {
    if (set >= UI_CH_MODEL_SETS)
        AssertFailed("sequence < arrsize(m_sequence)", __FILE__, __LINE__);
    // Replaces the set and does not restart what is playing. An empty set is allowed except for
    // the idle one, which the others fall back on.
    model->sequences[set].Assign(ids, count);
}

void UiChModelPlaySet(UiChModel* model, uint32_t set, uint32_t playFlags) {
    if (set >= UI_CH_MODEL_SETS)
        AssertFailed("sequence < arrsize(m_sequence)", __FILE__, __LINE__);
    if (!model->model)
        AssertFailed("m_model", __FILE__, __LINE__);
    // Two random picks follow: one id out of the set, then one of the sequences the model holds
    // under that id.
    const TArray<uint32_t>& ids = model->sequences[set];
    uint32_t id = 0;
    if (ids.Count()) {
        id = ids[RandomUnsigned() % ids.Count()];
    } else {
        ASSERT(model->sequences[UI_CH_MODEL_SET_IDLE].Count());
        id = model->sequences[UI_CH_MODEL_SET_IDLE][0];
    }
    uint32_t count = 0, start = 0;
    ModelGetSequenceRange(model->model, id, &count, &start);
    // A range of 3 from 12 gives index 12, 13 or 14. An id the model lacks gives index 0.
    const uint32_t index = count ? start + RandomUnsigned() % count : 0;
    model->sequenceIndex = index;
    ModelSequenceData data = {};
    ModelQuerySequence(model->model, index, &data);
    model->sequenceDuration = data.duration;
    model->animationTime = 0;
    ModelPlaySequenceIndex(model->model, index, playFlags);
}

void UiChModelUpdate(UiChModel* model, float elapsed, TArray<HGrModel>* out) {
    using namespace UiChModelDetail;
    // Done before the test for a model, so handles from the previous frame never outlive this
    // call. A caller that needs one longer must duplicate it.
    CloseRenderList(model);
    if (!model->model)
        return;
    if (model->opacity != model->targetOpacity) {
        // With 0.1 seconds elapsed the step is 0.4. The clamps below land on the target itself,
        // which is what ends the fade, since the test above compares for equality.
        const float step = FADE_PER_SECOND * elapsed;
        if (model->opacity < model->targetOpacity)
            model->opacity = std::fmin(model->opacity + step, model->targetOpacity);
        else
            model->opacity = std::fmax(model->opacity - step, model->targetOpacity);
        ModelSetOpacity(model->model, uint32_t(std::lround(model->opacity * 255.0f)));
    }
    model->animationTime += elapsed;
    // An invisible preview is neither animated nor drawn, though its fade goes on with each call.
    if (model->opacity == 0)
        return;
    float step = elapsed;
    if (model->flags & FLAG_RANDOM_PHASE) {
        // Previews of one idle animation stay out of step with each other.
        model->flags &= ~FLAG_RANDOM_PHASE;
        // A draw of 25 in a sequence of 4 seconds starts it at 1.0 second. That time replaces the
        // elapsed time as the step below.
        model->animationTime = float(RandomUnsigned() % PHASE_STEPS) * PHASE_STEP * model->sequenceDuration;
        step = model->animationTime;
    }
    TArray<HGrModel> produced;
    ModelAnimate(model->model, step, &produced, 0);
    for (HGrModel handle : produced) {
        // The duplicate belongs to renderList. The caller's list gets the same handle without a
        // reference of its own and must not close it.
        const HGrModel owned = GrModelDuplicate(handle);
        model->renderList.Add(owned);
        if (out)
            out->Add(owned);
    }
}

void UiChModelGetRenderModels(UiChModel* model, TArray<HGrModel>* list) {
    ASSERT(list);
    // Appends to what the caller's list holds. The handles are borrowed until the next update.
    list->Append(model->renderList.Ptr(), model->renderList.Count());
}

// Gives the height this preview would have at the lowest and the highest height setting, and its
// present height if asked. The present extent is divided by the model's scale and then multiplied
// by the factor of each end.
void UiChModelGetBounds(UiChModel* model, float heights[2], float* height) {
    using namespace UiChModelDetail;
    heights[0] = heights[1] = 0;
    if (height)
        *height = 0;
    if (!model->composite || !model->model || !ModelIsLoaded(model->model) || !model->renderList.Count())
        return;
    float lowest = 1.0f, highest = 1.0f;
    // The composite is set to both extreme heights just to read their factors; the third call puts
    // the real appearance back and must stay last.
    CompositeSetAppearance(model->composite, WithHeight(model->appearance, HEIGHT_LOWEST), &lowest);
    CompositeSetAppearance(model->composite, WithHeight(model->appearance, HEIGHT_HIGHEST), &highest);
    CompositeSetAppearance(model->composite, model->appearance, nullptr);
    float radius = 0;
    float range[2] = {0, 0};
    GrBoundFromModels(model->renderList.Count(), model->renderList.Ptr(), model->position, &radius, range);
    // Bounds that are not finite count as no height.
    const float extent =
        std::isfinite(range[0]) && std::isfinite(range[1]) ? std::fabs(range[1] - range[0]) : 0;
    if (height)
        *height = extent;
    const float scale = ModelGetScale(model->model);
    // An extent of 90 at scale 0.9 gives 100 unscaled; a factor of 0.8 would then give 80.
    const float unscaled = scale != 0 ? extent / scale : 0;
    heights[0] = unscaled * lowest;
    heights[1] = unscaled * highest;
}

float UiChModelGetScale(UiChModel* model) {
    return model->model ? ModelGetScale(model->model) : 1.0f;
}

void UiChModelGetLinkPoints(UiChModel* model, uint32_t key, TArray<Vec3>* positions,
                            TArray<Vec3>* transforms) {
    // Both lists stay as they were while the model is missing or still loading.
    if (model->model && ModelIsLoaded(model->model))
        ModelGetLinkPoints(model->model, key, positions, transforms);
}

// One prop for the object's lifetime: nothing clears linked before Destroy, so a second successful
// call is not possible.
void UiChModelLinkProp(UiChModel* model, uint32_t fileId) {
    if (model->linked)
        AssertFailed("!m_linked", __FILE__, __LINE__);
    if (!model->model)
        AssertFailed("m_model", __FILE__, __LINE__);
    char16_t path[64];
    MakeArchiveFilePath(fileId, path);
    const HModel prop = ModelCreate(path, model->position, 0);
    if (!prop)
        return;
    // A prop that is not loaded at once is dropped and not tried again; linked stays null, so the
    // caller may call again.
    if (!ModelIsLoaded(prop)) {
        ModelClose(prop);
        return;
    }
    ModelLink(model->model, ModelGetLinkKey(prop), prop, 0);
    // Keeping the handle makes this object the one that unlinks and closes the prop in Destroy.
    model->linked = prop;
}

// Works on the model of the moment, so it must be called again after UiChModelSetComposite has
// replaced the model.
void UiChModelApplyEffect(UiChModel* model) {
    if (!model->model)
        AssertFailed("m_model", __FILE__, __LINE__);
    if (model->effectOn)
        ModelEffectAdd(model->model, UI_CH_MODEL_EFFECT);
    else
        ModelEffectRemove(model->model, UI_CH_MODEL_EFFECT);
}

void UiChModelSetItem(UiChModel* model, uint32_t itemId, uint32_t dye, uint32_t extra) {
    if (!model->composite)
        AssertFailed("m_composite", __FILE__, __LINE__);
    CompositeSetComposite(model->composite, itemId, dye, extra);
}

void UiChModelClearItems(UiChModel* model) {
    if (!model->composite)
        AssertFailed("m_composite", __FILE__, __LINE__);
    CompositeClearItems(model->composite);
}

void UiChModelDressStarter(UiChModel* model, uint32_t chapter, uint32_t dye) {
    using namespace UiChModelDetail;
    // The old items go first, so a refused profession or chapter leaves the preview undressed.
    UiChModelClearItems(model);
    // One dye serves all pieces, so a random choice still gives a matching outfit.
    if (!IsStarterDye(dye))
        dye = RandomStarterDye();
    const uint32_t profession = (model->appearance >> PROFESSION_SHIFT) & PROFESSION_MASK;
    // An appearance word from the server may name a profession the tables do not hold.
    if (profession >= CHAR_PROFESSIONS || chapter == 0 || chapter > MISSION_CHAPTER_COUNT) {
        LogMsg(LOG_ERROR, "No starter items for profession %u in chapter %u", profession, chapter);
        return;
    }
    // A type without a starter item for this profession and chapter gives 0 and is skipped.
    for (uint32_t type = 0; type < STARTER_TYPES_DRESSED; ++type) {
        uint32_t extra = 0;
        if (const uint32_t item = ConstItemGetStarterItems(chapter, profession, type, &extra))
            CompositeSetComposite(model->composite, item, dye, extra);
    }
}

void UiChModelSetPart(UiChModel* model, uint32_t itemId, uint32_t slot) {
    if (slot >= UI_CH_MODEL_PARTS)
        AssertFailed("slot < arrsize(m_parts)", __FILE__, __LINE__);
    if (!model->composite)
        AssertFailed("m_composite", __FILE__, __LINE__);
    if (!model->model)
        AssertFailed("m_model", __FILE__, __LINE__);
    // The table remembers every slot, because the call below takes all parts along with the slot
    // that changed.
    model->parts[slot] = itemId;
    UiCharModelSetParts(model->composite, model->model, model->parts, nullptr, slot, 0);
}

void UiChModelSetTargetOpacity(UiChModel* model, float opacity) {
    model->targetOpacity = opacity;
}

float UiChModelGetOpacity(const UiChModel* model) {
    return model->opacity;
}

void UiChModelSetEffectOn(UiChModel* model, uint32_t on) {
    model->effectOn = on;
}

uint32_t UiChModelGetAppearance(const UiChModel* model) {
    return model->appearance;
}

HModel UiChModelGetModel(const UiChModel* model) {
    return model->model;
}

HComposite UiChModelGetComposite(const UiChModel* model) {
    return model->composite;
}
