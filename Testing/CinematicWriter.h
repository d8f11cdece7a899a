// Writes cinematic scripts as the game server sends them: statement records turned into bytes by
// the statement definitions, with or without key fields, cut into the chunks of the script message.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace Testing {

// One argument field: a number (written at the field's width) or a text (UTF-16, terminated).
struct CineArg {
    template <class T>
    requires std::is_integral_v<T> CineArg(T number) : value(uint32_t(number)) {}
    CineArg(const char16_t* string) : text(string), isText(true) {}
    CineArg(const std::u16string& string) : text(string), isText(true) {}
    uint32_t value = 0;
    std::u16string text;
    bool isText = false;
};

class CCinematicWriter {
public:
    explicit CCinematicWriter(bool keyed) : m_bytes(1, char(keyed ? 1 : 0)), m_keyed(keyed) {}

    // A statement of kind with its argument fields in definition order (kinds 8 and 9 have no key,
    // track or time). False for a kind without a definition or the wrong number of arguments.
    bool Statement(uint32_t kind, uint32_t key, uint32_t track, uint32_t timeMs,
                   std::initializer_list<CineArg> args);
    // Raw bytes of the test's own making (cut statements, unknown kinds).
    void Raw(const std::string& bytes) { m_bytes += bytes; }

    const std::string& Bytes() const { return m_bytes; }
    // The script cut into chunks of at most chunkBytes, without the closing empty chunk.
    std::vector<std::string> Chunks(uint32_t chunkBytes = 1024) const;

private:
    std::string m_bytes;
    bool m_keyed;
};

}  // namespace Testing
