// Runs arbitrary byte code as a sound script on the recording device: the input is the code, the
// string table names a missing archive member and an empty name. Runs are bounded, so a script
// that never waits, or waits for ever, ends with the input.
#include "Base/Rtl/File.h"
#include "Engine/Sound/SndLocal.h"
#include "Testing/SoundRecorder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t MAX_RUNS = 16;

void PutU32(std::string* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out->push_back(char(uint8_t(value >> (8 * i))));
}

void PutChunk(std::string* out, uint32_t id, const std::string& bytes) {
    PutU32(out, id);
    PutU32(out, uint32_t(bytes.size()));
    *out += bytes;
}

bool StartSound() {
    static Testing::SoundRecorder* s_recorder = new Testing::SoundRecorder(SND_DEVICE_MUTE);
    SndLoadCategoryFile(nullptr);
    SndSetDeviceType(SND_DEVICE_MUTE);
    SndInit(1);
    // Shut down before the module's own pools go away at exit.
    atexit(SndShutdown);
    return s_recorder != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_started = StartSound();
    (void)s_started;
    if (size > 4096)
        return 0;
    char16_t member[3];
    MakeArchiveFilePath(0x2ac59, member);
    std::string strings;
    for (char16_t ch : {member[0], member[1], char16_t(0), char16_t(0)}) {
        strings.push_back(char(uint8_t(ch)));
        strings.push_back(char(uint8_t(ch >> 8)));
    }
    std::string file = "fflh";
    file.push_back(8);
    PutChunk(&file, 1, strings);
    PutChunk(&file, 2, std::string(reinterpret_cast<const char*>(data), size));

    HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
    if (!riff)
        return 0;
    HSndScriptCode code = SndScriptCodeCreate(u"", riff);
    RiffClose(riff);
    HSndScriptContext context = SndScriptContextCreate(code, {0, 0, 0}, 100.0f, 0);
    SndScriptContextSetVar(context, 1, 1);
    for (uint32_t run = 0; run < MAX_RUNS && SndScriptRun(context); ++run)
        SndUpdate();
    SndScriptContextStop(context, 0);
    SndScriptContextClose(context);
    SndScriptCodeClose(code);
    return 0;
}
