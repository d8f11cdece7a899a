// The props fuzz targets' input: a u16 count of name characters, those characters (the dependency
// list), then the chunk; and a model system that makes no files, so that what the chunk places is
// looked at, built, animated and faded without touching the disk.
#pragma once

#include "Engine/Map/Props/Props.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace FuzzProps {

struct Input {
    std::unique_ptr<char16_t[]> names;
    uint32_t nameChars = 0;
    std::unique_ptr<uint8_t[]> chunk;
    uint32_t bytes = 0;
};

// Exactly sized copies, so that a read past either is caught.
inline bool Split(const uint8_t* data, size_t size, Input* in) {
    if (size < 2 || size > (1u << 18))
        return false;
    in->nameChars = uint32_t(data[0] | data[1] << 8);
    if (size - 2 < size_t(in->nameChars) * 2)
        return false;
    in->names.reset(new char16_t[in->nameChars ? in->nameChars : 1]);
    memcpy(in->names.get(), data + 2, size_t(in->nameChars) * 2);
    in->bytes = uint32_t(size - 2 - size_t(in->nameChars) * 2);
    if (!in->bytes)
        return false;
    in->chunk.reset(new uint8_t[in->bytes]);
    memcpy(in->chunk.get(), data + 2 + size_t(in->nameChars) * 2, in->bytes);
    return true;
}

class QuietModels : public IPropsModels {
public:
    HModel Create(const char16_t*, const Vec3&, uint32_t, const HGrTexture*) override {
        return reinterpret_cast<HModel>(uintptr_t(++m_next));
    }
    void Close(HModel) override {}
    HModel Duplicate(HModel model) override { return model; }
    void Animate(HModel model, float, TArray<HGrModel>* list, uint32_t) override {
        list->Add(reinterpret_cast<HGrModel>(model));
    }
    void PlaySequence(HModel, uint32_t, uint32_t) override {}
    void SetPosition(HModel, const Vec3&, const Vec3&, const Vec3&) override {}
    void SetScale(HModel, float) override {}
    void SetOpacity(HModel, uint32_t) override {}
    void SetRenderGroup(HModel, uint32_t) override {}
    void SetFadeDistance(HModel, float) override {}
    void SetDisplayMode(HModel, uint32_t) override {}
    void SetOverlayMode(HModel, uint32_t) override {}
    void GetCylinder(HModel model, uint32_t, float* radius, float* top, float* bottom) override {
        *radius = float(uintptr_t(model) % 7) * 40.0f;
        *top = 100.0f;
        *bottom = 0.0f;
    }
    uint32_t GetGeometryFlags(HModel) override { return 0; }
    HGrTexture GetBlitTexture(HModel, uint32_t) override { return nullptr; }
    void SetBlitTexture(HModel, uint32_t, HGrTexture) override {}
    void ResetBlitTexture(HModel, uint32_t) override {}
    bool IntersectSegment(HModel model, const Vec3&, const Vec3&, float* distance, uint32_t* layer) override {
        *distance *= 0.5f;
        *layer = uint32_t(uintptr_t(model) & 3);
        return uintptr_t(model) & 1;
    }
    bool QueryAltitude(HModel, const Vec3&, uint32_t, float, float*) override { return false; }
    bool TestRay(HGrModel model, const Vec3&, const Vec3&, float*) override { return uintptr_t(model) & 1; }
    HGrTexture TextureFromFile(const char16_t*) override { return nullptr; }
    HGrTexture DuplicateTexture(HGrTexture texture) override { return texture; }
    void CloseTexture(HGrTexture) override {}
    void AdjustColor(HGrTexture, const PropColor&) override {}
    HGrTexture ReflectionSurface() override { return nullptr; }
    HGrTexture FindCubeMap(const Vec3&) override { return nullptr; }
    const uint32_t* VisList(uint32_t, uint32_t, const uint32_t** end) override {
        static uint32_t s_all[100];
        if (!s_all[0])
            memset(s_all, 0xFF, sizeof s_all);
        *end = s_all + 100;
        return s_all;
    }

private:
    uintptr_t m_next = 0;
};

// The map rectangle the targets import into: 16 x 16 partition cells around the origin.
inline Rect MapRect() {
    return Rect{-12288, -12288, 12288, 12288};
}

// Installed for the whole run: the props close their models with it too.
inline void InstallModels() {
    static QuietModels s_models;
    PropsSetModels(&s_models);
}

// Looks at the props from a few places, as the map's frames would.
inline void Exercise(CProps* props) {
    const Vec3 eyes[] = {{0, 0, -500}, {-12000, 12000, -100}, {1e9f, -1e9f, 0}, {5000, -3000, -50}};
    uint32_t frame = 1;
    for (const Vec3& eye : eyes) {
        PropsUpdateView(props, eye, Vec3{eye.x + 300, eye.y + 200, eye.z + 100}, 40000);
        TArray<HGrModel> models, extra;
        PropsCollectModels(props, 0, 0.7f, frame, &models, &extra);
        PropsCollectModels(props, 1, 0.7f, frame, &models, nullptr);
        ++frame;
    }
    const uint32_t count = PropsGetCount(props);
    for (uint32_t i = 0; i < count && i < 64; ++i) {
        float dist = 25000;
        PropsIntersectProp(props, i, Vec3{0, 0, -50}, Vec3{1, 0, 0}, &dist);
        PropsIntersectPropModels(props, i, Vec3{0, 0, -50}, Vec3{0, 1, 0}, &dist);
        PropsSetColor(props, i, PropColor{float(i), 1, 0, 1, 1});
        PropsPlaySequence(props, i, i, 0);
    }
    float dist = 25000;
    uint32_t index = 0, layer = 0;
    PropsIntersect(props, Vec3{0, 0, -50}, Vec3{100, 100, 0}, &dist, &index, &layer);
    for (int i = 0; i < 7; ++i)
        PropsUpdateVisibility(props);
    TArray<PropsPlacement> placements;
    PropsGetPlacements(props, &placements);
    for (uint32_t key : {0u, 1u, 77u, 65535u})
        PropsFindByKey(props, key);
}

}  // namespace FuzzProps
