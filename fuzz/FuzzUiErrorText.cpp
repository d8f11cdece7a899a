// Error texts of failure records a server fills in: an input is a request kind (one byte, taken
// as is and as one of the kinds with texts of their own) and the record's bytes. Whatever they
// hold, the text is a coded text that validates, the code is the record's, and nothing reads past
// the record.
#include "Base/Rtl/Time.h"
#include "Game/Ui/UiError.h"
#include "Testing/PropScope.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzUiHost.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace FuzzUiErrorTextLocal {

namespace {
constexpr uint32_t KINDS[] = {13, 14, 16, 18, 22, 29, 30, 31, 35, 37, 203, 209, 0, 255};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 + sizeof(UiErrorRecord))
        return 0;
    static Testing::PropScope s_props;
    // The program's clock, which code 7's reconnect record is read against.
    static const bool s_clock = [] {
        TimeContextSet(132223104000000000ull, 1000);
        return true;
    }();
    (void)s_clock;
    FuzzUiLoadPrefs();
    const uint32_t kind = data[0] < 128 ? KINDS[data[0] % (sizeof(KINDS) / sizeof(KINDS[0]))] : data[0];
    // The record on the heap at its exact size, so that a read past it is caught.
    auto record = std::make_unique<UiErrorRecord>();
    memset(record.get(), 0, sizeof(UiErrorRecord));
    memcpy(record.get(), data + 1, size - 1);
    uint32_t code = 0xDEADBEEF;
    const CodedString text = UiErrorGetRecordText(kind, record.get(), &code);
    FuzzCheck(code == record->code);
    FuzzCheck(text && TextValidateCoded(text));
    // The frame's text adds the code's digits.
    const CodedString withBan = UiErrorGetBanText(record->banDuration, record->banType);
    FuzzCheck(withBan && TextValidateCoded(withBan));
    TextReleaseBuffers();
    return 0;
}

}  // namespace FuzzUiErrorTextLocal
