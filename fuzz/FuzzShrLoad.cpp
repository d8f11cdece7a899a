// Feeds arbitrary bytes to the shore chunk's import, then moves the camera twice over the map and
// collects the visible models: every chain that loads must build, animate and free its cells on the
// stand-in Direct3D 9 device without reaching an assertion. The chunk's texture names are fixed
// names of files that do not exist, so the input never reaches the file system's other files and
// every texture takes the fallback size.
#include "Engine/Gr/Dx9/Dx9.h"
#include "Engine/Map/MapLayers.h"
#include "Engine/Map/Shore/Shr.h"
#include "Platform/D3d9/D3d9Profile.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace FuzzShrLoadLocal {

namespace {

// Every chunk visible.
struct FuzzShoreLayers : CMapLayers {
    uint32_t words[25];
    FuzzShoreLayers() { memset(words, 0xff, sizeof words); }
    const uint32_t* MapGetVisList(uint32_t, uint32_t, const uint32_t** end) override {
        *end = words + 25;
        return words;
    }
};

void Setup() {
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    static FuzzShoreLayers s_layers;
    MapSetLayers(&s_layers);
    D3dUseProfile(D3dFindProfile("modern"));
    DdiBindBackEnd(GR_INTERFACE_DX9, Dx9DdiExecute);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    FuzzCheck(device != nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    FuzzCheck(GrDeviceValidate(device));
}

const char16_t s_names[] = u"shore-fuzz-a.tga\0shore-fuzz-b.tga\0";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    Setup();
    // An exactly sized copy, so that a read past the end is caught.
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[size ? size : 1]);
    if (size)
        memcpy(chunk.get(), data, size);
    // A map of 12 x 12 cells around the origin.
    const Rect rect = {-18432.0f, -18432.0f, 18432.0f, 18432.0f};
    CShore* shore = ShrLoad(rect, uint32_t(size), chunk.get(), s_names, sizeof s_names / 2);
    if (!shore)
        return 0;
    const uint8_t white[3] = {255, 255, 255};
    ShrSetLight(shore, Vec3{0.3f, 0.3f, 0.9f}, white, 1.0f, white, 0.25f);
    ShrUpdate(shore, 0.05f, -2.0f, Vec3{0, 0, -100});
    TArray<HGrModel> models;
    ShrGetModels(shore, &models);
    ShrUpdate(shore, 1.5f, 3.0f, Vec3{15000, -12000, -100});
    ShrGetModels(shore, &models);
    ShrDestroy(shore);
    return 0;
}

}  // namespace FuzzShrLoadLocal
