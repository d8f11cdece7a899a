// Repeatable sample data for tests, benchmarks and fixture generators: text-like, structured
// binary and random bytes, and a later version of a given file. Header-only, no test framework.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Testing {

// splitmix64: small, fast and the same on every machine.
class SampleRandom {
public:
    explicit SampleRandom(uint64_t seed) : m_state(seed) {}
    uint64_t Next() {
        // The added constant is odd, so the state passes through all 2^64 values before it
        // repeats; the lines below just mix a copy of it.
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The limit must not be 0, as the remainder would divide by zero. Results run from 0 to limit
    // - 1.
    uint32_t Below(uint32_t limit) { return uint32_t(Next() % limit); }

private:
    uint64_t m_state;
};

// Prose-like text: words drawn with a skewed distribution, punctuation, numbers, line breaks.
inline std::vector<uint8_t> SampleText(size_t bytes, uint64_t seed) {
    // The order matters: earlier words are drawn more often. Each word has to start with a
    // lower-case letter, because the capital at a sentence start is computed from it.
    static const char* const s_words[] = {
        "the",    "of",      "and",    "to",       "a",        "in",      "is",      "that",    "for",
        "it",     "as",      "with",   "was",      "on",       "be",      "by",      "at",      "this",
        "from",   "or",      "which",  "you",      "one",      "have",    "not",     "but",     "all",
        "were",   "they",    "their",  "when",     "there",    "can",     "more",    "will",    "into",
        "about",  "other",   "time",   "would",    "these",    "some",    "could",   "over",    "world",
        "player", "guild",   "quest",  "sword",    "mountain", "village", "dragon",  "portal",  "skill",
        "armor",  "ancient", "shadow", "river",    "merchant", "battle",  "kingdom", "crystal", "mission",
        "defend", "travel",  "gather", "attack",   "healing",  "energy",  "outpost", "warrior", "ranger",
        "monk",   "necro",   "mesmer", "elemental"};
    const uint32_t count = sizeof(s_words) / sizeof(s_words[0]);
    SampleRandom random(seed);
    std::string text;
    // The loop can pass the target by one word and what follows it, at most 14 bytes, so the extra
    // 16 spare a reallocation.
    text.reserve(bytes + 16);
    bool sentenceStart = true;
    while (text.size() < bytes) {
        // Squaring a uniform value favours the first (common) words.
        uint32_t r = random.Below(count * count);
        // With 76 words r runs from 0 to 5775. The 151 values from 5625 up have the root 75 and
        // give word 0, while only r = 0 gives word 75.
        uint32_t index = count - 1 - uint32_t(std::sqrt(double(r)));
        std::string word = s_words[index < count ? index : 0];
        if (sentenceStart)
            word[0] = char(word[0] - 'a' + 'A');
        text += word;
        sentenceStart = false;
        // Out of 100 draws, on average 6 end the sentence, 3 add a comma, 1 adds a number, 1 ends
        // the line and 89 add a plain space.
        uint32_t after = random.Below(100);
        if (after < 6) {
            text += ". ";
            sentenceStart = true;
        } else if (after < 9) {
            text += ", ";
        } else if (after < 10) {
            text += " " + std::to_string(random.Below(5000)) + " ";
        } else if (after < 11) {
            text += ".\n";
            sentenceStart = true;
        } else {
            text += ' ';
        }
    }
    // Cuts to the exact length asked for, which may fall inside a word.
    text.resize(bytes);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Records of a game-data table: increasing ids, small integers, floats on a grid, names, runs of
// zero padding, with the occasional noisy block.
inline std::vector<uint8_t> SampleBinary(size_t bytes, uint64_t seed) {
    SampleRandom random(seed);
    std::vector<uint8_t> data;
    data.reserve(bytes + 64);
    uint32_t id = 1000;
    // Copies a value's bytes as memory holds them, so the byte order in the data is that of the
    // machine.
    auto put = [&](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        data.insert(data.end(), b, b + n);
    };
    while (data.size() < bytes) {
        id += 1 + random.Below(3);
        put(&id, 4);
        uint16_t kind = uint16_t(random.Below(12));
        put(&kind, 2);
        uint16_t flags = uint16_t(random.Below(4) << 4);
        put(&flags, 2);
        for (int i = 0; i < 3; ++i) {
            // The cast to int comes before the subtraction, which would wrap in unsigned
            // arithmetic. The result lies between -128 and 127.75 in steps of 0.25.
            float coordinate = float(int(random.Below(512)) - 256) * 0.25f;
            put(&coordinate, 4);
        }
        // Clearing the whole array keeps the bytes after the terminator the same in each run; the
        // longest name, "item_199", needs 9 of the 12.
        char name[12] = {};
        std::snprintf(name, sizeof(name), "item_%u", random.Below(200));
        put(name, sizeof(name));
        uint32_t zeros[2] = {};
        // Writes 4 or 8 zero bytes, so a record is 36 or 40 bytes long before any noise.
        put(zeros, 4 * (1 + random.Below(2)));
        if (random.Below(16) == 0) {
            for (int i = 0; i < 32; ++i)
                data.push_back(uint8_t(random.Next()));
        }
    }
    data.resize(bytes);
    return data;
}

inline std::vector<uint8_t> SampleRandomBytes(size_t bytes, uint64_t seed) {
    SampleRandom random(seed);
    std::vector<uint8_t> data(bytes);
    for (uint8_t& b : data)
        b = uint8_t(random.Next() >> 56);
    return data;
}

// A later version of old: a few edits (changed bytes, insertions, deletions, a moved block), as
// a patch would make them.
inline std::vector<uint8_t> SampleNewVersion(const std::vector<uint8_t>& old, uint64_t seed,
                                             uint32_t edits = 12) {
    SampleRandom random(seed);
    std::vector<uint8_t> data = old;
    // Each edit works on the result of the one before, and deletions may empty the data, which
    // ends the loop because Below needs a limit above 0.
    for (uint32_t e = 0; e < edits && !data.empty(); ++e) {
        size_t at = random.Below(uint32_t(data.size()));
        // A span is at most a fortieth of the data plus one byte: 1 to 101 bytes for 4000. The
        // check below shortens one that would run past the end.
        size_t span = 1 + random.Below(uint32_t(data.size() / 40 + 1));
        if (at + span > data.size())
            span = data.size() - at;
        switch (random.Below(4)) {
            case 0:
                for (size_t i = at; i < at + span; i += 1 + random.Below(8))
                    data[i] = uint8_t(random.Next());
                break;
            case 1: {
                // The new bytes come from a generator of their own, so the main sequence advances
                // by one draw here whatever the span.
                std::vector<uint8_t> fresh = SampleRandomBytes(span, random.Next());
                data.insert(data.begin() + std::ptrdiff_t(at), fresh.begin(), fresh.end());
                break;
            }
            case 2:
                data.erase(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + span));
                break;
            default: {
                // The block is copied before the erase destroys it. Its new place is drawn from
                // the shortened data, or is 0 when nothing is left, and the total size stays the
                // same.
                std::vector<uint8_t> block(data.begin() + std::ptrdiff_t(at),
                                           data.begin() + std::ptrdiff_t(at + span));
                data.erase(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + span));
                size_t to = data.empty() ? 0 : random.Below(uint32_t(data.size()));
                data.insert(data.begin() + std::ptrdiff_t(to), block.begin(), block.end());
                break;
            }
        }
    }
    return data;
}

}  // namespace Testing
