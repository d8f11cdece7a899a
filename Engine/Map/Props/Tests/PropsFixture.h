// The props tests' stand-in for the model system: fake handles, every call written to one log, and
// scripted answers (blit textures present, cylinders, ray hits, visibility lists).
#pragma once

#include "Engine/Map/Props/PropsInt.h"
#include "Testing/LogCapture.h"
#include "Testing/PropsChunkWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace PropsTesting {

// Copies each UTF-16 unit into one char, so a name comes through intact only if its units fit in a
// char, as the ASCII names of the tests do.
inline std::string Narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// The constructor makes the recorder the props' model system, and the destructor sets null rather
// than whatever was set before. Two recorders must therefore not overlap in time, and props
// holding models should be destroyed while their recorder still lives.
class ModelRecorder : public IPropsModels {
public:
    ModelRecorder() { PropsSetModels(this); }
    ~ModelRecorder() override { PropsSetModels(nullptr); }

    std::vector<std::string> calls;
    // Per created model: name, flags and which slots held a texture.
    struct Created {
        std::string name;
        uint32_t flags;
        // Bit i is set when textures[i] was not null, so 0x38 means slots 3, 4 and 5.
        uint32_t slotMask;
    };
    // A handle is an entry's position here plus one; removing entries would make later handles
    // repeat earlier ones.
    std::vector<Created> created;
    std::vector<float> animateDt;
    std::set<uint32_t> blitIds = {1, 2};
    float cylinder[3] = {50, 100, 0};
    uint32_t geometryFlags = 0;
    uint32_t grPerModel = 1;
    bool rayHit = false;
    // Holds model handles, which count from 1 in build order, not prop indexes.
    std::set<uintptr_t> segmentHits;
    float segmentDistance = 10.0f;
    uint32_t segmentLayer = 2;
    HGrTexture surface = reinterpret_cast<HGrTexture>(uintptr_t(0x5000));
    HGrTexture cube = nullptr;
    std::vector<uint32_t> vis[2];
    uint32_t cylinderReads = 0;

    void Log(const std::string& call, HModel model, uint64_t value) {
        calls.push_back(call + " " + std::to_string(uintptr_t(model)) + " " + std::to_string(value));
    }
    // Compares the whole text, so handle and value must be spelled out: "SetScale 2 200" is found,
    // "SetScale 2" is not.
    bool Called(const std::string& call) const {
        for (const std::string& c : calls)
            if (c == call)
                return true;
        return false;
    }
    // rfind limited to position 0 matches at the start only. A prefix also counts longer call
    // names: "Close" would include the "CloseTexture" lines.
    size_t CountOf(const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& c : calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }

    // Writes nothing to calls; the build is recorded in created instead. The handle is the list's
    // size after the push, so the first model is 1 and no handle is null.
    HModel Create(const char16_t* fileName, const Vec3&, uint32_t flags,
                  const HGrTexture textures[6]) override {
        uint32_t mask = 0;
        for (uint32_t i = 0; i < 6; ++i)
            mask |= textures[i] ? 1u << i : 0;
        created.push_back({Narrow(fileName), flags, mask});
        return reinterpret_cast<HModel>(uintptr_t(created.size()));
    }
    void Close(HModel model) override { Log("Close", model, 0); }
    // Gives back the same handle and counts no references, so a test cannot tell a duplicate from
    // the original.
    HModel Duplicate(HModel model) override { return model; }
    void Animate(HModel model, float seconds, TArray<HGrModel>* list, uint32_t flags) override {
        animateDt.push_back(seconds);
        Log("Animate", model, flags);
        // Model 2 yields 200, 201 and so on. Handles of different models stay apart as long as
        // grPerModel is at most 100.
        for (uint32_t i = 0; i < grPerModel; ++i)
            list->Add(reinterpret_cast<HGrModel>(uintptr_t(model) * 100 + i));
    }
    void PlaySequence(HModel model, uint32_t sequence, uint32_t) override {
        Log("PlaySequence", model, sequence);
    }
    void SetPosition(HModel model, const Vec3&, const Vec3&, const Vec3&) override {
        Log("SetPosition", model, 0);
    }
    // Logged in hundredths, cut to a whole number: scale 2.0 appears as 200.
    void SetScale(HModel model, float scale) override { Log("SetScale", model, uint64_t(scale * 100)); }
    void SetOpacity(HModel model, uint32_t alpha) override { Log("SetOpacity", model, alpha); }
    void SetRenderGroup(HModel model, uint32_t group) override { Log("SetRenderGroup", model, group); }
    void SetFadeDistance(HModel model, float distance) override {
        // Logs 1 for a practically infinite distance and 0 for a finite one, so tests need not
        // know the actual figure.
        Log("SetFadeDistance", model, distance > 1e30f ? 1 : 0);
    }
    void SetDisplayMode(HModel model, uint32_t value) override { Log("SetDisplayMode", model, value); }
    void SetOverlayMode(HModel model, uint32_t mode) override { Log("SetOverlayMode", model, mode); }
    // Not logged but counted, which lets a test prove that props sharing a model file cause a
    // single read.
    void GetCylinder(HModel, uint32_t index, float* radius, float* top, float* bottom) override {
        EXPECT_EQ(index, 0u);
        ++cylinderReads;
        *radius = cylinder[0];
        *top = cylinder[1];
        *bottom = cylinder[2];
    }
    uint32_t GetGeometryFlags(HModel) override { return geometryFlags; }
    HGrTexture GetBlitTexture(HModel model, uint32_t id) override {
        // The request is logged even when the id is absent and null comes back. Id 2, when
        // present, gives 0x102, which later log lines show as 258.
        Log("GetBlitTexture", model, id);
        return blitIds.count(id) ? reinterpret_cast<HGrTexture>(uintptr_t(0x100 + id)) : nullptr;
    }
    void SetBlitTexture(HModel model, uint32_t id, HGrTexture) override { Log("SetBlitTexture", model, id); }
    void ResetBlitTexture(HModel model, uint32_t id) override { Log("ResetBlitTexture", model, id); }
    bool IntersectSegment(HModel model, const Vec3&, const Vec3&, float* distance, uint32_t* layer) override {
        Log("IntersectSegment", model, uint64_t(*distance));
        // A hit must be strictly nearer than the distance passed in. Since a hit also shortens
        // that distance, later models at the same distance miss and the first one found is kept.
        // On a miss both outputs stay untouched.
        if (!segmentHits.count(uintptr_t(model)) || segmentDistance >= *distance)
            return false;
        *distance = segmentDistance;
        *layer = segmentLayer;
        return true;
    }
    bool QueryAltitude(HModel model, const Vec3&, uint32_t layer, float, float* altitude) override {
        Log("QueryAltitude", model, layer);
        *altitude = -7.0f;
        return true;
    }
    bool TestRay(HGrModel model, const Vec3&, const Vec3&, float* distance) override {
        calls.push_back("TestRay " + std::to_string(uintptr_t(model)));
        // Unlike IntersectSegment, this does not compare with the incoming distance: a scripted
        // hit is reported at 5 whatever the caller's limit.
        if (rayHit)
            *distance = 5.0f;
        return rayHit;
    }
    HGrTexture TextureFromFile(const char16_t* fileName) override {
        calls.push_back("TextureFromFile " + Narrow(fileName));
        return reinterpret_cast<HGrTexture>(uintptr_t(0x300));
    }
    HGrTexture DuplicateTexture(HGrTexture texture) override { return texture; }
    void CloseTexture(HGrTexture texture) override {
        calls.push_back("CloseTexture " + std::to_string(uintptr_t(texture)));
    }
    void AdjustColor(HGrTexture texture, const PropColor& color) override {
        // Brightness is logged in tenths, cut to a whole number: 0.5 on texture 0x102 gives
        // "AdjustColor 258 5".
        calls.push_back("AdjustColor " + std::to_string(uintptr_t(texture)) + " " +
                        std::to_string(int(color.brightness * 10)));
    }
    HGrTexture ReflectionSurface() override { return surface; }
    HGrTexture FindCubeMap(const Vec3&) override { return cube; }
    // An empty list gives begin equal to end, which is how a test says that no visibility data
    // exists. The pointers go straight into vis, so changing that vector's size can invalidate
    // them.
    const uint32_t* VisList(uint32_t kind, uint32_t level, const uint32_t** end) override {
        EXPECT_EQ(level, 3u);
        *end = vis[kind].data() + vis[kind].size();
        return vis[kind].data();
    }
    // Sets the bit of window cell (column, row) of a level-3 list: rows of 50 bits in 2 words.
    void SetVis(uint32_t kind, uint32_t column, uint32_t row) {
        if (vis[kind].size() < 50 * 2)
            vis[kind].resize(50 * 2);
        vis[kind][row * 2 + column / 32] |= 1u << (column % 32);
    }
    // Also sets the 14 spare bits behind column 49 in each row's second word.
    void AllVisible(uint32_t kind) { vis[kind].assign(50 * 2, 0xFFFFFFFFu); }
};

// A map rectangle of 16 x 16 partition cells (1536 units each) with its top-left corner at 0, 0:
// rows count down from y = 24576.
inline Rect MapRect() {
    return Rect{0, 0, 24576, 24576};
}

// Each name ends with a zero and one more zero closes the list, so {"a", "b"} takes five units.
// The zeros are part of the string's size, and c_str() alone would seem to end after the first
// name.
inline std::u16string Names(const std::vector<std::u16string>& names) {
    std::u16string list;
    for (const std::u16string& n : names) {
        list += n;
        list.push_back(0);
    }
    list.push_back(0);
    return list;
}

// Returns null when the import fails; otherwise the caller has to release the result with
// PropsDestroy.
inline CProps* Import(const Testing::Bytes& chunk, const std::u16string& names, bool keepPathData = false) {
    return PropsImport(MapRect(), uint32_t(chunk.size()), chunk.data(), names.c_str(), uint32_t(names.size()),
                       keepPathData);
}

// The name is an index into the string table given to the import. Fields not set here keep the
// writer's defaults.
inline Testing::PropsBloatedProp Prop(float x, float y, uint8_t flags = 0, uint16_t name = 0) {
    Testing::PropsBloatedProp p;
    p.name = name;
    p.position = {x, y, 0};
    p.flags = flags;
    return p;
}

}  // namespace PropsTesting
