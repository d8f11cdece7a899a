// Decoded chat lines of any comm type through the chat log's quote and link passes and then the
// mark-up parser: nothing reads past the text, and every character the player wrote (all after
// the first "<quote>") ends inside a counted quote or as a link's name, code or brackets, so no
// player text is ever read as mark-up. With the word filter on, a censored text keeps its length.
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlTextMlInt.h"
#include "Game/Account/AccountCli.h"
#include "Game/Chat/Chat.h"
#include "Game/Ui/Game/GmChatText.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace FuzzChatLineMarkupLocal {

namespace {

struct Lists {
    TArray<char16_t> censor;
    TArray<char16_t> suppress;
    bool loaded = false;
};
Lists s_lists;

uint32_t TemplateType(const char16_t* code, void*) {
    return AccountCliTemplateCodeGetType(code);
}

void Disclaimer(uint32_t type, TArray<char16_t>* out, void*) {
    const char16_t* text = type ? u"Equipment <b>" : u"Skills ";
    out->Assign(text, StrLen(text) + 1);
}

void Filter(char16_t* text, uint32_t level, void*) {
    if (level & 1)
        ChatFilterMatch(text, s_lists.censor, true);
    if (level & 2)
        ChatFilterMatch(text, s_lists.suppress, false);
}

void Run(const CtlTextMl::TextMlStyle&, const GrRect&, float pen[2], GrRect*, uint32_t*, const char16_t*,
         void*) {
    pen[0] += 1.0f;
}

bool Take(const std::u16string& out, size_t* pos, const std::u16string& what) {
    if (out.compare(*pos, what.size(), what))
        return false;
    *pos += what.size();
    return true;
}

// "<quote=N>" and its count; false when the text at pos is not such a tag.
bool TakeCounted(const std::u16string& out, size_t* pos, size_t* count) {
    if (!Take(out, pos, u"<quote="))
        return false;
    size_t n = 0;
    bool digits = false;
    while (*pos < out.size() && out[*pos] >= u'0' && out[*pos] <= u'9') {
        n = n * 10 + (out[(*pos)++] - u'0');
        digits = true;
        if (n > out.size())
            return false;
    }
    if (!digits || !Take(out, pos, u">") || *pos + n > out.size())
        return false;
    *count = n;
    return true;
}

// Reads the player part of the output back: counted quotes and link anchors only. Returns the
// player's characters as they went in (names and codes within their brackets).
bool ReadBack(const std::u16string& out, size_t pos, const TArray<ChatTemplateLink>& links,
              std::u16string* back) {
    uint32_t link = 0;
    while (pos < out.size()) {
        size_t count = 0;
        if (out.compare(pos, 3, u"<a=")) {
            if (!TakeCounted(out, &pos, &count) || !count)
                return false;
            back->append(out, pos, count);
            pos += count;
            continue;
        }
        if (link >= links.Count())
            return false;
        const ChatTemplateLink& l = links[link++];
        const std::string number = std::to_string(l.linkId);
        const std::u16string id = u"<a=" + std::u16string(number.begin(), number.end());
        if (!Take(out, &pos, id + u" color=@Quest>["))
            return false;
        const size_t close = out.find(u"</a>", pos);
        if (close == std::u16string::npos)
            return false;
        pos = close + 4;
        if (!Take(out, &pos, id + u" color="))
            return false;
        while (pos < out.size() && out[pos] != u'>')
            ++pos;
        ++pos;
        if (!TakeCounted(out, &pos, &count) || count != StrLen(l.name.Ptr()))
            return false;
        back->push_back(u'[');
        back->append(out, pos, count);
        pos += count;
        back->push_back(u';');
        back->append(l.code.Ptr());
        back->push_back(u']');
        if (!Take(out, &pos, u"</a>") || !Take(out, &pos, id + u" color=@Quest>]</a>"))
            return false;
    }
    return link == links.Count();
}

}  // namespace

// Byte 0: comm type; byte 1: filter switches (1 censor, 2 suppress); the rest UTF-16 text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 8192)
        return 0;
    if (!s_lists.loaded) {
        const std::u16string words =
            u"\xfeff[ChatFilter]\r\nquote=Censor\r\na=Censor,Word\r\nzz=Suppress\r\n";
        ChatFilterLoadBytes(words.data(), uint32_t(words.size() * 2), &s_lists.censor, &s_lists.suppress);
        s_lists.censor.Add(0);
        s_lists.suppress.Add(0);
        s_lists.loaded = true;
    }
    const uint32_t commType = data[0] % 16;
    const uint32_t level = data[1] & 3;
    std::u16string input;
    for (size_t i = 2; i + 1 < size; i += 2)
        input.push_back(char16_t(data[i] | data[i + 1] << 8));
    input = input.c_str();  // up to its first terminator, as a decoded text ends

    TArray<char16_t> text;
    text.Assign(input.c_str(), uint32_t(input.size() + 1));
    TArray<ChatTemplateLink> links;
    const GmChatLinkHooks hooks = {TemplateType, Disclaimer, Filter, nullptr, level};
    GmChatLogQuotePass(commType, &text);
    GmChatLogLinkPass(commType, &text, &links, hooks);
    FuzzCheck(text.Count() && !text.Top());
    const std::u16string out = text.Ptr();

    // The player's words: the oracle holds where the prefix is plain text of the game's own.
    const size_t quote = input.find(u"<quote>");
    const std::u16string prefix = quote == std::u16string::npos ? input : input.substr(0, quote);
    if (quote != std::u16string::npos && commType != 11 && prefix.find(u'<') == std::u16string::npos &&
        !(level & 2)) {
        const std::u16string rest = input.substr(quote + 7);
        FuzzCheck(out.size() >= prefix.size());
        std::u16string back;
        FuzzCheck(ReadBack(out, prefix.size(), links, &back));
        FuzzCheck(back.size() == rest.size());
        if (!level)
            FuzzCheck(back == rest);
    }
    if (level & 2 && out.empty())
        FuzzCheck(links.Count() == 0);

    CtlTextMl::TextMlStyle base = {};
    base.textStyle = FRAME_TEXT_STYLE_DEFAULT;
    const CtlTextMl::MarkupArgs args = {
        &base, 16.0f, {0, 0, 1.0e9f, 1.0e9f}, nullptr, out.c_str(), nullptr, 0, nullptr, Run, nullptr};
    CtlTextMl::Markup(args);
    return 0;
}

}  // namespace FuzzChatLineMarkupLocal
