/*
 * Builds a cinematic script as bytes, driven by a table that maps each statement kind to a string
 * of field codes. Statement walks that string, taking one argument for each digit or text field,
 * and appends the record to the script, whose first byte already says whether keys are present.
 * Chunks then cuts the whole into pieces.
 */
#include "Testing/CinematicWriter.h"

#include <map>

namespace Testing {

namespace {

// Field layouts after the kind byte: K key, T track, M time, digits the width of an argument in
// bytes, S a text.
const std::map<uint32_t, std::string>& Layouts() {
    static const std::map<uint32_t, std::string> layouts = [] {
        std::map<uint32_t, std::string> m;
        auto set = [&](std::initializer_list<uint32_t> kinds, const char* layout) {
            for (uint32_t kind : kinds)
                m[kind] = layout;
        };
        set({1, 27, 54}, "KTM4");
        set({8}, "1444");
        set({9}, "144");
        set({10, 11, 82, 85}, "KTM2");
        set({12}, "KTM21");
        set({13}, "KTM112");
        set({14, 16, 18, 44}, "KTM41");
        set({15, 17, 19, 57}, "KTM441");
        set({20}, "KTM222");
        set({21}, "KTM14");
        set({22}, "KTM114");
        set({23}, "KTM2211");
        set({24, 26, 32, 33, 83, 89, 90}, "KTM1");
        set({25, 29, 30, 84}, "KTM11");
        set({28}, "KTM");
        set({31, 86}, "KTM111");
        set({34}, "KTMS1");
        set({37}, "KTM412");
        set({40}, "KTM4S");
        set({41}, "KTM4SS");
        set({50, 51, 55, 56, 58}, "KTM44");
        set({52, 53}, "KTM444");
        set({76}, "KTMSS2");
        return m;
    }();
    return layouts;
}

// Writes the low bytes of value, lowest first, and drops the rest: 0x12345 at a width of 2 becomes
// 45 23.
void Put(std::string* out, uint32_t value, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i)
        out->push_back(char((value >> (8 * i)) & 0xFF));
}

}  // namespace

bool CCinematicWriter::Statement(uint32_t kind, uint32_t key, uint32_t track, uint32_t timeMs,
                                 std::initializer_list<CineArg> args) {
    const auto found = Layouts().find(kind);
    if (found == Layouts().end())
        return false;
    // The record is built aside and joined to the script only once every field has matched, so a
    // refused statement leaves the script unchanged. Keyed, kind 1 with one argument takes 1 + 1 +
    // 1 + 4 + 4 = 11 bytes.
    std::string out;
    Put(&out, kind, 1);
    auto arg = args.begin();
    for (char field : found->second) {
        switch (field) {
            case 'K':
                // Must agree with the flag in the script's first byte; without keys the field
                // takes no byte at all.
                if (m_keyed)
                    Put(&out, key, 1);
                break;
            case 'T':
                Put(&out, track, 1);
                break;
            case 'M':
                Put(&out, timeMs, 4);
                break;
            case 'S':
                if (arg == args.end() || !arg->isText)
                    return false;
                for (char16_t ch : arg->text)
                    Put(&out, ch, 2);
                Put(&out, 0, 2);
                ++arg;
                break;
            default:
                if (arg == args.end() || arg->isText)
                    return false;
                Put(&out, arg->value, uint32_t(field - '0'));
                ++arg;
                break;
        }
    }
    if (arg != args.end())
        return false;
    m_bytes += out;
    return true;
}

std::vector<std::string> CCinematicWriter::Chunks(uint32_t chunkBytes) const {
    std::vector<std::string> chunks;
    // chunkBytes must not be 0, or the loop would never advance. The last chunk holds the
    // remainder: 2500 bytes at 1024 give 1024, 1024 and 452.
    for (size_t at = 0; at < m_bytes.size(); at += chunkBytes)
        chunks.push_back(m_bytes.substr(at, chunkBytes));
    return chunks;
}

}  // namespace Testing
