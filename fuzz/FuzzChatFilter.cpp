// Word lists ("ChatFilter.ini" and the archive's list) from any bytes: loading keeps only entries
// with a phrase, and matching the lists against texts made of the same bytes never changes a
// censored text's length and empties a suppressed one.
#include "Base/Rtl/Array.h"
#include "Game/Chat/Chat.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace FuzzChatFilterLocal {

namespace {

uint32_t Length(const char16_t* text) {
    uint32_t n = 0;
    while (text[n])
        ++n;
    return n;
}

void Try(const TArray<char16_t>& censor, const TArray<char16_t>& suppress, std::vector<char16_t> text) {
    text.push_back(0);
    const uint32_t before = Length(text.data());
    std::vector<char16_t> censored = text;
    FuzzCheck(!ChatFilterMatch(censored.data(), censor, true));
    FuzzCheck(Length(censored.data()) == before);
    if (ChatFilterMatch(text.data(), suppress, false))
        FuzzCheck(text[0] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536)
        return 0;
    TArray<char16_t> censor, suppress;
    ChatFilterLoadBytes(size ? data : nullptr, uint32_t(size), &censor, &suppress);
    censor.Add(0);
    suppress.Add(0);
    // Every entry has a kind and a phrase.
    for (const TArray<char16_t>* list : {&censor, &suppress}) {
        for (const char16_t* entry = list->Ptr(); *entry; entry += Length(entry) + 1) {
            FuzzCheck(entry[0] == CHAT_FILTER_KIND_WORD || entry[0] == CHAT_FILTER_KIND_ANYWHERE);
            FuzzCheck(entry[1] != 0);
        }
    }
    std::vector<char16_t> text(size / 2);
    if (!text.empty())
        std::memcpy(text.data(), data, text.size() * 2);
    Try(censor, suppress, text);
    Try(censor, suppress, {u'a', u' ', u'f', u'o', u'o', u',', u'b', u'a', u'r'});
    return 0;
}

}  // namespace FuzzChatFilterLocal
