/*
 * Serialises the writer's tables into one byte buffer: a fixed header first, then each block
 * appended at the end and the header word that refers to it filled in. References are
 * self-relative, counted from the word that holds them. Where bodies vary in size, a table of zero
 * words is reserved first, then each body is appended and its word pointed at it.
 */
#include "Testing/AmetWriter.h"

#include <cstring>

namespace Testing {

namespace {

// A growing buffer. Positions are handed out as offsets, not pointers, because appending may move
// the bytes.
class Out {
public:
    std::vector<uint8_t> b;
    uint32_t Here() const { return uint32_t(b.size()); }
    // Appends v and returns its offset, so a zero word can be reserved now and filled by Set or
    // Point later.
    uint32_t Word(uint32_t v) {
        const uint32_t at = Here();
        b.resize(b.size() + 4);
        memcpy(b.data() + at, &v, 4);
        return at;
    }
    // Overwrites a word that must already exist; it never grows the buffer.
    void Set(uint32_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); }
    // Points the word at `at` to the current end.
    void Point(uint32_t at) { Set(at, Here() - at); }
    void Wide(const std::u16string& s) {
        for (char16_t c : s)
            b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
        b.push_back(0), b.push_back(0);
    }
    void Narrow(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
    }
    // count words at the end, the word at `at` pointing to them.
    void Array(uint32_t at, const std::vector<uint32_t>& words) {
        Point(at);
        for (uint32_t w : words)
            Word(w);
    }
};

}  // namespace

std::vector<uint8_t> AmetWriter::Bytes() const {
    Out o;
    o.Word(0x54454d41);
    o.Word(type);
    const uint32_t size = o.Word(0);
    o.Word(flags);
    // The four words above and these fifteen make the 76-byte header; the fixed offsets used
    // below, up to 72, lie in it.
    for (int i = 0; i < 15; ++i)
        o.Word(0);
    o.Set(16, uint32_t(effects.size()));
    std::vector<uint32_t> ids;
    for (const AmetEffect& e : effects)
        ids.push_back(e.id);
    // The ids start at byte 76, so the word at 20 gets 56.
    o.Array(20, ids);
    // Layer effects.
    o.Point(28);
    std::vector<uint32_t> layerWords;
    for (size_t i = 0; i < effects.size(); ++i)
        layerWords.push_back(o.Word(0));
    for (size_t i = 0; i < effects.size(); ++i) {
        const AmetEffect& e = effects[i];
        o.Point(layerWords[i]);
        o.Word(e.flags);
        o.Word(uint32_t(e.layers.size()));
        // Layers are stored as five parallel arrays, not as structs, with one reference word each.
        // An effect without layers still gets all five, pointing at the current end.
        uint32_t at[5];
        for (uint32_t& a : at)
            a = o.Word(0);
        std::vector<uint32_t> fields[5];
        for (const AmetLayer& l : e.layers) {
            fields[0].push_back(l.op);
            fields[1].push_back(l.kind);
            fields[2].push_back(l.index);
            fields[3].push_back(l.flags);
            fields[4].push_back(uint32_t(l.array));
        }
        for (int k = 0; k < 5; ++k)
            o.Array(at[k], fields[k]);
    }
    // Material keys.
    const bool ids32 = flags & 1;
    // Bit 0 of flags picks ids or paths for keys, entries and textures alike; the lists of the
    // other mode are ignored.
    const size_t keyCount = ids32 ? keyIds.size() : keyPaths.size();
    o.Set(32, uint32_t(keyCount));
    if (ids32) {
        o.Array(36, keyIds);
    } else {
        o.Point(36);
        std::vector<uint32_t> words;
        for (size_t k = 0; k < keyCount; ++k)
            words.push_back(o.Word(0));
        for (size_t k = 0; k < keyCount; ++k) {
            o.Point(words[k]);
            o.Wide(keyPaths[k]);
        }
    }
    // Material entries: per effect an array of 32-byte entries, their lists after them.
    o.Point(40);
    std::vector<uint32_t> entryWords;
    for (size_t i = 0; i < effects.size(); ++i)
        entryWords.push_back(o.Word(0));
    for (size_t i = 0; i < effects.size(); ++i) {
        o.Point(entryWords[i]);
        const uint32_t base = o.Here();
        // All of an effect's entries are reserved before any list is appended, so they stay 32
        // bytes apart: with three keys the run is 96 bytes and key 2 sits at base + 64.
        for (size_t k = 0; k < keyCount * 8; ++k)
            o.Word(0);
        for (size_t k = 0; k < keyCount; ++k) {
            const uint32_t at = base + uint32_t(k) * 32;
            // A missing entry keeps the defaults: id 0 or an empty path, and zero counts.
            AmetEntry entry;
            if (i < entries.size() && k < entries[i].size())
                entry = entries[i][k];
            if (ids32) {
                o.Set(at, entry.fileId);
            } else {
                o.Point(at);
                o.Wide(entry.path);
            }
            o.Set(at + 4, uint32_t(entry.textures.size()));
            std::vector<uint32_t> kinds, indexes, names, itemKinds, values;
            for (const auto& t : entry.textures)
                kinds.push_back(t.first), indexes.push_back(t.second);
            for (const AmetEntry::Item& item : entry.items)
                names.push_back(item.name), itemKinds.push_back(item.kind), values.push_back(item.value);
            o.Array(at + 8, kinds);
            o.Array(at + 12, indexes);
            o.Set(at + 16, uint32_t(entry.items.size()));
            o.Array(at + 20, names);
            o.Array(at + 24, itemKinds);
            o.Array(at + 28, values);
        }
    }
    // Constant names.
    o.Point(48);
    std::vector<uint32_t> nameWords;
    for (size_t i = 0; i < constNames.size(); ++i)
        nameWords.push_back(o.Word(0));
    for (size_t i = 0; i < constNames.size(); ++i) {
        o.Point(nameWords[i]);
        o.Narrow(constNames[i]);
    }
    // Narrow strings can end at any byte; zeros bring the total length to a multiple of four, as
    // from 130 to 132.
    while (o.Here() % 4)
        o.b.push_back(0);
    // Textures.
    if (ids32) {
        o.Set(52, uint32_t(textureIds.size()));
        o.Array(56, textureIds);
    } else {
        o.Set(52, uint32_t(texturePaths.size()));
        o.Point(56);
        std::vector<uint32_t> words;
        for (size_t i = 0; i < texturePaths.size(); ++i)
            words.push_back(o.Word(0));
        for (size_t i = 0; i < texturePaths.size(); ++i) {
            o.Point(words[i]);
            o.Wide(texturePaths[i]);
        }
        while (o.Here() % 4)
            o.b.push_back(0);
    }
    o.Set(60, uint32_t(colors.size()));
    o.Array(64, colors);
    // Constant values last: their count is what the file's length leaves for them.
    o.Point(72);
    for (const auto& v : constValues)
        for (float f : v) {
            uint32_t w;
            memcpy(&w, &f, 4);
            o.Word(w);
        }
    // Any value from 0 up is written as it stands, so a test can state a size other than the real
    // 76.
    o.Set(size, sizeWord < 0 ? 76u : uint32_t(sizeWord));
    return o.b;
}

}  // namespace Testing
