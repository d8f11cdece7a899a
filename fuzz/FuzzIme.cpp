// Input-method data from the input method: candidate lists, clause boundaries and attributes,
// private context data with its pointers, and ANSI text, fed through the scriptable input method
// to the input-method layer. Whatever the bytes, the layer makes records whose blocks stay inside
// their stated sizes, and frees them all.
#include "Base/Os/Ime/Ime.h"
#include "Base/Os/Mem.h"
#include "Platform/Imm/ImmFake.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzImeLocal {

namespace {

// Drives the input-method layer through one scripted session per input, with a fake input method
// standing behind it. The first two bytes choose the keyboard mode and flags, and length-prefixed
// sections fill the fake's candidates, clauses, attributes, private data and text. The layer is
// then initialized and sent a fixed series of messages for one made-up window handle. The events
// this queues are read back, their block sizes checked, and their payloads freed before the layer
// is torn down.
HOsWnd const FUZZ_WINDOW = reinterpret_cast<HOsWnd>(uintptr_t(0x5000));

uint32_t FuzzProc(HOsWnd window, uint32_t message, uint32_t wParam, uint32_t lParam, void*) {
    return message == WM_DESTROY ? 0 : OsInputOnMessage(window, message, wParam, lParam);
}

// Sections: a 16-bit length, then that many bytes (cut to what is left).
struct FuzzReader {
    // Both fields move together: data points at the next unread byte and left counts what remains
    // from there.
    const uint8_t* data;
    size_t left;
    // The length is little-endian. With 5 bytes left starting 0A 00, the stated 10 is cut to 3 and
    // the reader ends empty. Fewer than 2 bytes left gives an empty section, as does every later
    // call, so short inputs still run.
    std::vector<uint8_t> Next() {
        if (left < 2)
            return {};
        size_t n = size_t(data[0] | data[1] << 8);
        data += 2;
        left -= 2;
        n = n < left ? n : left;
        std::vector<uint8_t> out(data, data + n);
        data += n;
        left -= n;
        return out;
    }
};

struct FuzzMode {
    uint32_t layout;
    const char* file;
    uint32_t major, minor;
    uint32_t codePage;
};
// Rows without a file name register no input-method file with the fake.
constexpr FuzzMode FUZZ_MODES[] = {
    {0xE0200804, "MSSCIPYA.IME", 4, 1, 936}, {0xE0200804, "MSSCIPYA.IME", 4, 2, 936},
    {0xE0200404, "TINTLGNT.IME", 4, 2, 950}, {0xE0200404, "TINTLGNT.IME", 5, 0, 950},
    {0xE0200404, "MSTCIPHA.IME", 5, 1, 950}, {0xE0200804, "MSSCIPYA.IME", 6, 0, 936},
    {0x04110411, nullptr, 0, 0, 932},        {0x04120412, nullptr, 0, 0, 949},
};

void FuzzCheckRecord(const OsInputEvent& e) {
    if (!e.payload)
        return;
    // The allocator may round a block up: it must hold at least what its header states.
    const size_t size = MemSize(e.payload);
    // A reading record has a 16-byte header, the other checked kinds 32, so only 16 bytes are
    // copied for a reading.
    uint32_t words[8] = {};
    memcpy(words, e.payload, e.kind == OS_INPUT_IME_READING ? 16 : sizeof(words));
    switch (e.kind) {
        case OS_INPUT_IME_COMPOSITION:
            // Three 12-byte entries in words[5] require words[7] to be 36. The sum is widened to
            // 64 bits so that huge stated sizes cannot wrap and pass.
            FuzzCheck(size >= 32 + uint64_t(words[6]) + words[7] && words[7] == 12 * words[5]);
            break;
        case OS_INPUT_IME_CANDIDATES_OPEN:
        case OS_INPUT_IME_CANDIDATES_CHANGED:
            FuzzCheck(size >= IME_CANDIDATE_PAGE_BYTES && words[6] <= IME_MAX_CANDIDATES &&
                      32 + uint64_t(words[7]) <= size);
            break;
        case OS_INPUT_IME_READING:
            FuzzCheck(size >= 16 + uint64_t(words[3]) && words[3] == 4 * words[1]);
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // The static binds the window once per process; later inputs reuse the binding.
    static const bool s_bound = (OsMsgBindWindow(FUZZ_WINDOW, 0, FuzzProc, nullptr), true);
    (void)s_bound;
    const FuzzMode& mode = FUZZ_MODES[data[0] % (sizeof(FUZZ_MODES) / sizeof(FUZZ_MODES[0]))];
    const bool ansi = data[1] & 1;
    // Shift binds before mask, so this takes bits 1 and 2: 0x05 gives ansi true and version2 2.
    const uint32_t version2 = data[1] >> 1 & 3;
    FuzzReader in = {data + 2, size - 2};
    // The order of these calls is the input format; swapping two would change what existing inputs
    // mean.
    const std::vector<uint8_t> candidates = in.Next();
    const std::vector<uint8_t> clauses = in.Next();
    const std::vector<uint8_t> attributes = in.Next();
    const std::vector<uint8_t> privateData = in.Next();
    const std::vector<uint8_t> block1 = in.Next();
    const std::vector<uint8_t> block2 = in.Next();
    const std::vector<uint8_t> text = in.Next();

    // Declared before ImeInitialize and alive until return, so the fake outlasts ImeDestroy.
    CImmFake fake({}, !ansi);
    fake.layout = mode.layout;
    fake.codePage = mode.codePage;
    if (mode.file) {
        fake.imeFileName = mode.file;
        fake.RegisterImeFile(mode.file, false, mode.major, mode.minor, version2);
    }
    fake.rawAnsi = ansi;
    fake.candidates = candidates;
    fake.ansiCandidates = candidates;
    // Only whole 4-byte values are kept: 10 bytes make 2 clauses.
    fake.clauses.resize(clauses.size() / 4);
    if (!fake.clauses.empty())
        memcpy(fake.clauses.data(), clauses.data(), fake.clauses.size() * 4);
    fake.attributes = attributes;
    fake.ansiAttributes = attributes;
    fake.privateData = privateData;
    // Pointers in the private data lead to the two blocks.
    fake.blocks[0x1000] = block1;
    fake.blocks[0x2000] = block2;
    fake.ansiCompStr.assign(text.begin(), text.end());
    std::u16string wide(text.size() / 2, u'\0');
    if (!wide.empty())
        memcpy(wide.data(), text.data(), wide.size() * 2);
    // Taken from the raw first byte, 0 to 255, so the cursor can lie past the end of the text.
    fake.cursor = text.empty() ? 0 : text[0];

    ImeInitialize();
    ImeAttachWindow(FUZZ_WINDOW);
    ImeEnable(FUZZ_WINDOW);
    fake.Post(FUZZ_WINDOW, WM_INPUTLANGCHANGE, 0, mode.layout);
    OsInputImeSetText(u"abcdef", 7);
    // The remainders reach 8 and 10, so positions beyond the six letters are tried too.
    OsInputImeSetSelection(text.size() % 9, 2, text.size() % 11);
    fake.Compose(FUZZ_WINDOW, wide, fake.cursor);
    fake.Post(FUZZ_WINDOW, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    fake.Post(FUZZ_WINDOW, WM_IME_NOTIFY, IMN_PRIVATE, 1);
    fake.Post(FUZZ_WINDOW, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
    fake.Post(FUZZ_WINDOW, WM_IME_NOTIFY, IMN_PRIVATE, 2);
    fake.Post(FUZZ_WINDOW, WM_CHAR, text.empty() ? 'a' : text.back(), 1);
    fake.Commit(FUZZ_WINDOW, wide);
    OsInputEvent e;
    // Draining the queue keeps events from reaching the next input; each payload is checked before
    // it is freed here.
    while (OsInputRead(&e)) {
        FuzzCheckRecord(e);
        MemFree(e.payload);
    }
    ImeDestroy(FUZZ_WINDOW);
    return 0;
}

}  // namespace FuzzImeLocal
