// The chat log under whatever the game client's chat notifications carry: any code, short data,
// names and texts without terminators, result codes of every kind, whispers held and delivered.
// An input is a run of notifications, each a code byte, a 16-bit data size and the data; byte 0
// of the input says whether whispers are delivered at once.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Game/Chat/Chat.h"
#include "Game/Friend/FriendCli.h"
#include "Game/Pref/Pref.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace FuzzChatNotifyLocal {

namespace {

constexpr uint32_t RESULT_RESUME_PORTAL = 123;
constexpr uint32_t NOTIFY_RESULT = 46;

void NoSound(const char16_t*, uint32_t) {}

struct Scope {
    Scope() {
        context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(context);
        TimeContextSet(132223104000000000ull, 1000);
        PrefLoad();
        FriendTableInit();
        ChatSetSoundProc(NoSound);
    }
    ~Scope() {
        ChatEditClear();
        FriendTableDestroy();
        PrefDestroy();
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    PropContext* context;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    static const Scope s_scope;
    ChatLogCreate(false);
    ChatEditClear();
    ChatEditEnableNames();
    if (data[0] & 1)
        ChatLogResumeWhispers();
    size_t at = 1;
    std::vector<uint8_t> payload;
    while (at + 3 <= size) {
        const uint32_t code = data[at];
        uint16_t bytes;
        std::memcpy(&bytes, data + at + 1, 2);
        at += 3;
        if (bytes > size - at)
            bytes = uint16_t(size - at);
        payload.assign(data + at, data + at + bytes);
        at += bytes;
        // Resuming the portal session is the game client's business, not this parser's.
        if (code == NOTIFY_RESULT && payload.size() >= 4 && payload[0] == RESULT_RESUME_PORTAL)
            payload[0] = 0;
        ChatLogOnNotify(code, payload.data(), uint32_t(payload.size()));
        FuzzCheck(ChatLogGetHeldWhisperCount() <= 65536);
    }
    ChatLogResumeWhispers();
    FuzzCheck(ChatLogGetHeldWhisperCount() == 0);
    uint32_t position = 0, type = 0;
    uint64_t time = 0;
    uint32_t lines = 0;
    while (ChatLogGetNext(&position, &type, &time))
        ++lines;
    FuzzCheck(lines <= CHAT_LOG_LINES);
    ChatEditDisableNames();
    ChatLogDestroy();
    // The program releases the coded texts the chat decodes once a frame: an input is a frame.
    TextReleaseBuffers();
    return 0;
}

}  // namespace FuzzChatNotifyLocal
