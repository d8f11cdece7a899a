// The tabard manager and the tabard control.
#include "Game/Ui/Controls/UiTabard.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace UiTabardDetail {

constexpr uint32_t MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t LAYER = 5;
constexpr uint32_t LAYER_BIT = 1u << LAYER;
constexpr uint32_t TEXTURE_TRANSFORM_STACK = 3;
// A layer or stage with this texture flag reads its texture transform.
constexpr uint32_t TRANSFORM_TEXTURE_FLAG = 0x800;
// Texture flags of the plain material's layer: the texture's colour, its alpha times the model's
// (0x12), and the layer reads texture transform 0.
constexpr uint32_t PLAIN_TEXTURE_FLAGS = 0x12 | TRANSFORM_TEXTURE_FLAG;

TArray<UiTabardRecord*> s_byId(64);  // entry 0 stays empty: id 0 is no tabard
TArray<uint32_t> s_freeIds(64);

UiTabardRecord* Find(const UiTabardKey& key, uint32_t hash) {
    for (UiTabardRecord* record : s_byId) {
        if (record && record->hash == hash && !memcmp(&record->key, &key, sizeof(key)))
            return record;
    }
    return nullptr;
}

UiTabardRecord* Validate(uint32_t tabardId) {
    if (!(tabardId && tabardId < s_byId.Count() && s_byId[tabardId]))
        AssertFailed("m_idMgr.Validate(tabardId)", __FILE__, __LINE__);
    return s_byId[tabardId];
}

HGrMaterial ShadedMaterial(HGrTexture cape) {
    char16_t path[3];
    MakeArchiveFilePath(UI_TABARD_SHADING_FILE, path);
    HGrTexture shade = GrTextureCreateFromFile(path, 16);
    if (!shade)
        return nullptr;
    // Stage 0 loads the cape's colour, its alpha times the model's; stage 1 multiplies the colour
    // by the shading picture and passes the alpha on. Both pictures are stored sideways and follow
    // texture transform 0.
    HGrTexture textures[2] = {cape, shade};
    uint32_t bufferOp = 7, stageCount = 2, argBits[2] = {0x203, 0x1}, colorOps[2] = {0, 13},
             alphaOps[2] = {13, 16}, flags[2] = {TRANSFORM_TEXTURE_FLAG, TRANSFORM_TEXTURE_FLAG};
    int32_t arrays[2] = {}, transforms[2] = {};
    HGrMaterial material = GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, argBits, textures, colorOps,
                                                  alphaOps, flags, arrays, transforms, MATERIAL_FLAGS, 0);
    GrTextureClose(shade);
    return material;
}

void CloseMaterial(HGrMaterial* material) {
    if (*material)
        HandleClose(reinterpret_cast<HandleRec*>(*material));
    *material = nullptr;
}

// The device is asked about the shaded form once it can answer: not while it draws, and not
// before the form's pictures are in (it would refuse a form it cannot see yet). Until then the
// plain form is drawn; a refused form is dropped for good.
bool ResolveShaded(UiTabardRecord* record) {
    if (!record->shadedPending || GrDeviceInSubFrame(nullptr) || !GrMaterialIsReady(record->shadedPending))
        return false;
    if (!GrDeviceValidateMaterial(nullptr, record->shadedPending)) {
        CloseMaterial(&record->shadedPending);
        return false;
    }
    CloseMaterial(&record->material);
    record->material = record->shadedPending;
    record->shadedPending = nullptr;
    return true;
}

// The plain form, and with the shaded flag the shaded form as pending.
HGrMaterial BuildMaterial(const UiTabardKey& key, HGrMaterial* shaded) {
    const uint32_t resolution = (key.flags & UI_TABARD_FLAG_LOW_RES) ? 1 : 0;
    HGrTexture cape = CompositeCreateEmblemTexture(resolution);
    if (!cape)
        return nullptr;
    CompositePaintTabardTexture(cape, resolution, (key.flags & UI_TABARD_FLAG_NO_CAPE) ? nullptr : &key.cape,
                                key.teamColorId);
    GrTextureUnpack(cape, 1);
    if (key.flags & UI_TABARD_FLAG_SHADED)
        *shaded = ShadedMaterial(cape);
    // The emblem's own colours, its alpha scaled by the frame's opacity. Taking the texture as the
    // argument of an add with the model colour (texture flags 13) would paint every texel the frame
    // models' white. The layer follows the model's texture transform 0, which turns the sideways
    // cape upright.
    const uint32_t op = 7, arg = PLAIN_TEXTURE_FLAGS;
    const int32_t transform = 0;
    const HGrMaterial material =
        GrMaterialCreate(1, &cape, &op, &arg, nullptr, &transform, MATERIAL_FLAGS, 0);
    GrTextureClose(cape);
    return material;
}

}  // namespace UiTabardDetail

uint32_t UiTabardAcquire(const UiTabardKey& key) {
    using namespace UiTabardDetail;
    if (!s_byId.Count())
        s_byId.Add(nullptr);
    const uint32_t hash = HashBytes(&key, sizeof(key));
    UiTabardRecord* record = Find(key, hash);
    if (!record) {
        record = static_cast<UiTabardRecord*>(MemAlloc(sizeof(UiTabardRecord), 0, __FILE__, __LINE__));
        memset(record, 0, sizeof(*record));
        record->key = key;
        record->hash = hash;
        if (s_freeIds.Count()) {
            record->tabardId = s_freeIds.Pop();
            s_byId[record->tabardId] = record;
        } else {
            record->tabardId = s_byId.Add(record);
        }
    }
    ++record->refCount;
    return record->tabardId;
}

void UiTabardRelease(uint32_t tabardId) {
    using namespace UiTabardDetail;
    UiTabardRecord* record = Validate(tabardId);
    if (!record->refCount)
        AssertFailed("m_refCount", __FILE__, __LINE__);
    if (--record->refCount)
        return;
    s_byId[tabardId] = nullptr;
    s_freeIds.Add(tabardId);
    CloseMaterial(&record->material);
    CloseMaterial(&record->shadedPending);
    MemFree(record);
}

const UiTabardRecord* UiTabardGet(uint32_t tabardId) {
    return UiTabardDetail::Validate(tabardId);
}

HGrMaterial UiTabardGetMaterial(uint32_t tabardId) {
    using namespace UiTabardDetail;
    if (!tabardId)
        AssertFailed("m_tabardId", __FILE__, __LINE__);
    UiTabardRecord* record = Validate(tabardId);
    if (!record->material)
        record->material = BuildMaterial(record->key, &record->shadedPending);
    if (!record->material)
        AssertFailed("material", __FILE__, __LINE__);
    ResolveShaded(record);
    return reinterpret_cast<HGrMaterial>(HandleDuplicate(reinterpret_cast<HandleRec*>(record->material)));
}

bool UiTabardResolveShaded(uint32_t tabardId, bool* pending) {
    using namespace UiTabardDetail;
    UiTabardRecord* record = Validate(tabardId);
    const bool changed = ResolveShaded(record);
    *pending = record->shadedPending != nullptr;
    return changed;
}

uint32_t UiTabardCount() {
    uint32_t count = 0;
    for (const UiTabardRecord* record : UiTabardDetail::s_byId)
        count += record != nullptr;
    return count;
}

void UiTabardShutdown() {
    using namespace UiTabardDetail;
    for (UiTabardRecord*& record : s_byId) {
        if (!record)
            continue;
        CloseMaterial(&record->material);
        CloseMaterial(&record->shadedPending);
        MemFree(record);
        record = nullptr;
    }
    s_byId.Clear();
    s_freeIds.Clear();
}

GrRect UiTabardRect(float width, float height) {
    const float a = height > 0 ? width / height : 0;
    const float fw = a > 0.5f ? 0.5f / a : 1;
    const float fh = a > 0.5f ? 1 : 2 * a;
    const float x0 = width * 0.5f * (1 - fw);
    const float y0 = height * 0.5f * (1 - fh);
    return {x0, y0, x0 + width * fw, y0 + height * fh};
}

namespace UiTabardDetail {

constexpr uint32_t SHADED_TIMER = 1;
constexpr float SHADED_RETRY_SECONDS = 0.1f;

class CUiTabard : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        if (FrameTestStyles(m_frameId, UI_TABARD_STYLE_OWN_GUILD)) {
            FrameRegisterMsg(m_frameId, UI_MSG_GUILD_CAPE_CHANGED);
            OwnGuildChanged();
        } else if (const auto* set = static_cast<const UiTabardSet*>(createParam)) {
            Set(*set);
        }
        FrameSetMouseFlags(m_frameId, 0, ~0u);
    }
    void OnDestroy() override {
        if (m_tabardId)
            UiTabardRelease(m_tabardId);
        m_tabardId = 0;
    }

    void OwnGuildChanged() {
        const uint32_t* cape = GuildCliGetGuildCape(GuildCliGetOwnGuildId());
        if (!cape)
            return;
        CompositeTabard tabard;
        memcpy(&tabard, cape, sizeof(tabard));
        Set({0, &tabard});
    }

    void Set(const UiTabardSet& set) {
        uint32_t id = 0;
        // A tabard needs a team colour or a cape to be painted from.
        if (set.cape || set.teamColorId) {
            UiTabardKey key = {};
            key.teamColorId = set.cape ? 0 : set.teamColorId;
            if (FrameTestStyles(m_frameId, UI_TABARD_STYLE_SHADED))
                key.flags |= UI_TABARD_FLAG_SHADED;
            if (FrameTestStyles(m_frameId, UI_TABARD_STYLE_LOW_RES))
                key.flags |= UI_TABARD_FLAG_LOW_RES;
            if (set.cape)
                key.cape = *set.cape;
            else
                key.flags |= UI_TABARD_FLAG_NO_CAPE;
            id = UiTabardAcquire(key);
        }
        if (m_tabardId)
            UiTabardRelease(m_tabardId);
        m_tabardId = id;
        FrameInvalidateContent(m_frameId);
    }

    void OnContent(void* data) override {
        const auto& params = *static_cast<const FrameContentParams*>(data);
        if (!m_tabardId || !(params.layers & LAYER_BIT))
            return;
        const HGrMaterial material = UiTabardGetMaterial(m_tabardId);
        // A shaded form the device could not be asked about yet is asked again from a timer, which
        // runs outside the drawing; the content is built again when it is taken.
        if (UiTabardGet(m_tabardId)->shadedPending)
            FrameSetTimer(m_frameId, SHADED_TIMER, SHADED_RETRY_SECONDS);
        const HGrModel model = FrameModelRect(FrameSnapRect(UiTabardRect(params.width, params.height)),
                                              {0, 0}, {1, 1}, material);
        HandleClose(reinterpret_cast<HandleRec*>(material));
        if (!model)
            return;
        // The cape texture is stored sideways: a quarter turn of the texture coordinates. The layer
        // keeps a copy of the model as it is when added, so the turn is set first.
        const float rows[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
        GrTransformIdentity(TEXTURE_TRANSFORM_STACK);
        GrTransformMultiplyAxes(TEXTURE_TRANSFORM_STACK, rows[0], rows[1], rows[2]);
        GrModelSetTextureTransform(model, 0);
        FrameSetLayerModels(m_frameId, 1, &model, LAYER);
        HandleClose(reinterpret_cast<HandleRec*>(model));
    }

    void OnShadedTimer() {
        if (!m_tabardId)
            return;
        bool pending = false;
        if (UiTabardResolveShaded(m_tabardId, &pending))
            FrameInvalidateContent(m_frameId);
        else if (pending)
            FrameSetTimer(m_frameId, SHADED_TIMER, SHADED_RETRY_SECONDS);
    }

    void OnMeasure(void* data) override {
        const auto& measure = *static_cast<const FrameMeasureMsg*>(data);
        const float wl = measure.width < 64 ? measure.width : 64;
        const float hl = measure.width < 64 ? measure.width * 2 : 128;
        *measure.result =
            measure.height >= hl ? Vec2{wl, hl} : Vec2{measure.height / hl * wl, measure.height};
    }

    uint32_t m_tabardId = 0;
};

}  // namespace UiTabardDetail

uint32_t UiTabardProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiTabardDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_UNREGISTER:
            return 0;
        case UI_TABARD_MSG_SET:
            if (hdr.param && *hdr.param && data)
                UiCtlInstanceGet<CUiTabard>(hdr)->Set(*static_cast<const UiTabardSet*>(data));
            return 0;
        case UI_MSG_GUILD_CAPE_CHANGED:
            if (hdr.param && *hdr.param)
                UiCtlInstanceGet<CUiTabard>(hdr)->OwnGuildChanged();
            return 0;
        case FRAME_MSG_TIMER:
            if (hdr.param && *hdr.param && data &&
                static_cast<const FrameTimerMsg*>(data)->timerId == SHADED_TIMER) {
                UiCtlInstanceGet<CUiTabard>(hdr)->OnShadedTimer();
                return 0;
            }
            break;
    }
    return UiCtlInstance<CUiTabard>(hdr, data, out);
}

uint32_t UiTabardGetId(HFrame frameId) {
    auto* self = static_cast<UiTabardDetail::CUiTabard*>(
        static_cast<CCtlInstance*>(FrameGetClassInstance(frameId, UiTabardProc)));
    return self ? self->m_tabardId : 0;
}
