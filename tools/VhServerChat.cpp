#include "tools/VhServerChat.h"

#include "Game/Net/Cli/GcInt.h"

#include <algorithm>
#include <cwctype>
#include <utility>

namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || (c >= 9 && c <= 13);
}

std::u16string Trimmed(const std::u16string& text) {
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::u16string Lower(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return text;
}

// The people a whisper reaches, and what each answers: Ally stands in the outpost, Alba is the
// friend the login lists online, Bo and Gus the guild's members online.
const std::pair<const char16_t*, const char16_t*> ANSWERING[] = {
    {u"Ally", u"I'm by the merchant, come and trade with me."},
    {u"Alba", u"Greetings from the road! I'll be back in town soon."},
    {u"Bo", u"Still here. The guild hall needs a new roof."},
    {u"Gus", u"Busy crafting, talk later!"},
};

// Slash commands naming a channel, and the channel's mark as the chat's tabs put it.
const std::pair<const char16_t*, char16_t> CHANNELS[] = {
    {u"g", u'@'}, {u"guild", u'@'}, {u"p", u'#'}, {u"party", u'#'},
    {u"t", u'$'}, {u"trade", u'$'}, {u"a", u'%'}, {u"alliance", u'%'},
};

void Whisper(const VhServerReply& reply, const std::u16string& name, const std::u16string& said) {
    const std::u16string answer = VhServerWhisperAnswer(name);
    const uint32_t result = answer.empty() ? VH_SERVER_WHISPER_NOBODY : VH_SERVER_WHISPER_SENT;
    reply.SendOn(GC_PROTOCOL_LOGIN, {13, result, 0, uintptr_t(name.c_str()), uintptr_t(said.c_str())});
    if (!answer.empty())
        reply.SendOn(GC_PROTOCOL_LOGIN, {12, 0, uintptr_t(name.c_str()), uintptr_t(answer.c_str())});
}

}  // namespace

std::u16string VhServerWhisperAnswer(const std::u16string& name) {
    for (const auto& [who, answer] : ANSWERING)
        if (Lower(name) == Lower(who))
            return answer;
    return u"";
}

bool VhServerChatRead(const VhServerReply& reply, std::u16string* text) {
    if (text->empty())
        return false;
    // The whisper tab's line: the name up to the first comma, then the message.
    if ((*text)[0] == u'"') {
        const size_t comma = text->find(u',');
        const std::u16string name =
            Trimmed(text->substr(1, comma == std::u16string::npos ? comma : comma - 1));
        const std::u16string said = comma == std::u16string::npos ? u"" : Trimmed(text->substr(comma + 1));
        // A whisper that names nobody, or says nothing, goes nowhere.
        if (!name.empty() && !said.empty())
            Whisper(reply, name, said);
        return true;
    }
    if ((*text)[0] != u'/')
        return false;
    size_t end = 1;
    while (end < text->size() && !IsBlank((*text)[end]))
        ++end;
    const std::u16string command = Lower(text->substr(1, end - 1));
    const std::u16string rest = Trimmed(text->substr(end));
    if (command == u"w" || command == u"whisper") {
        // "/w name, message", or "/w name message" for a name of one word.
        size_t split = rest.find(u',');
        if (split == std::u16string::npos)
            split = std::find_if(rest.begin(), rest.end(), IsBlank) - rest.begin();
        const std::u16string name = Trimmed(rest.substr(0, split));
        const std::u16string said = split < rest.size() ? Trimmed(rest.substr(split + 1)) : u"";
        if (name.empty() || said.empty())
            return false;
        Whisper(reply, name, said);
        return true;
    }
    for (const auto& [word, mark] : CHANNELS)
        if (command == word && !rest.empty()) {
            *text = std::u16string(1, mark) + rest;
            return false;
        }
    return false;
}
