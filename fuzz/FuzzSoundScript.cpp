// Runs arbitrary byte code as a sound script on the recording device: the input is the code, the
// string table names a missing archive member and an empty name. Runs are bounded, so a script
// that never waits, or waits for ever, ends with the input.
#include "Base/Rtl/Exe/File.h"
#include "Engine/Sound/SndInt.h"
#include "Testing/SoundRecorder.h"
#include "Testing/SoundScriptAsm.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace FuzzSoundScriptLocal {

namespace {

constexpr uint32_t MAX_RUNS = 16;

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
    Testing::SoundScriptAsm script;
    script.String(std::u16string(member, 2));
    script.String(u"");
    script.Raw(std::vector<uint8_t>(data, data + size));
    const std::string file = script.Build();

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

}  // namespace FuzzSoundScriptLocal
