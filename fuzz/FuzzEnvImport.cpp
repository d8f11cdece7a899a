// Feeds arbitrary bytes to the environment chunk's import and blends the result at a few points:
// the input is a u16 count of name characters, those characters, then the chunk.
#include "Engine/Map/Environment/EnvInt.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace FuzzEnvImportLocal {

namespace {
struct QuietOutput : IEnvOutput {
    void SetFog(uint32_t, float, float) override {}
    void SetHazeRange(float, float) override {}
    void PostProcSetDefault(float, uint32_t) override {}
    void PostProcSetColorBase(float, uint32_t, float) override {}
    void PostProcUpdate(float) override {}
    void PostProcResetParams() override {}
    void ModelSetWind(const Vec3&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 18))
        return 0;
    static QuietOutput s_output;
    EnvSetOutput(&s_output);
    const uint32_t chars = uint32_t(data[0] | data[1] << 8);
    if (size - 2 < size_t(chars) * 2)
        return 0;
    // Exactly sized copies, so that a read past either is caught.
    std::unique_ptr<char16_t[]> names(new char16_t[chars ? chars : 1]);
    memcpy(names.get(), data + 2, size_t(chars) * 2);
    const size_t bytes = size - 2 - size_t(chars) * 2;
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[bytes ? bytes : 1]);
    memcpy(chunk.get(), data + 2 + size_t(chars) * 2, bytes);
    CEnvironment* env = EnvLoad(Rect{-6144, -6144, 6144, 6144}, uint32_t(bytes), chunk.get(),
                                chars ? names.get() : nullptr, chars, nullptr);
    if (env) {
        const Vec3 points[] = {{0, 0, 0}, {1000, -500, 0}, {-6000, 6000, 0}, {1e9f, 0, 0}};
        for (const Vec3& p : points)
            EnvUpdate(env, nullptr, 0.05f, p, Vec3{1, 0, 0});
        EnvFade(env, 1, 2, 0);
        EnvUpdate(env, nullptr, 0.05f, points[1], Vec3{1, 0, 0});
        EnvDestroy(env);
    }
    if (EnvNameTableSize())
        __builtin_trap();
    return 0;
}

}  // namespace FuzzEnvImportLocal
