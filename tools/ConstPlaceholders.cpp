#include "tools/ConstPlaceholders.h"

#include "tools/ConstTable.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace ConstPlaceholders {

namespace detail {

constexpr uint32_t TEXT_NONE = 100298;
// The books' loose page items (definition ids, 32 a book) and the placeholder page pictures.
constexpr uint32_t BOOK_PAGE_ITEM_FIRST = 0x6000;
constexpr uint32_t BOOK_PAGE_PICTURE = 143102;
constexpr uint32_t BOOK_PAGE_PICTURE_SMALL = 143103;
constexpr uint32_t SKILLS = 3436;
constexpr uint32_t EFFECTS = 2077;
constexpr uint32_t MAPS = 883;

// The text ids the tables' texts take: a drawn id that another text of the program holds, or that
// an earlier placeholder text took, moves on to the next free one, so that no text serves two
// places (a skill's name that is also a key's name reads wrong in one of them).
class TextIds {
public:
    explicit TextIds(const std::set<uint32_t>& reserved) : m_reserved(reserved) {}
    uint32_t Take(uint32_t drawn) {
        uint32_t id = drawn;
        while (m_reserved.count(id) || m_taken.count(id)) {
            id = id + 1 < TEXT_NONE ? id + 1 : 1;
            if (id == drawn)
                return drawn;  // no free id left: cannot happen with the tables' few thousand texts
        }
        m_taken.insert(id);
        return id;
    }

private:
    const std::set<uint32_t>& m_reserved;
    std::set<uint32_t> m_taken;
};

// Park-Miller minimal standard generator: the same seed always writes the same files.
class Rng {
public:
    explicit Rng(uint32_t seed, TextIds* texts = nullptr)
        : m_state(seed ? seed : 123459876), m_texts(texts) {}
    uint32_t Next() {
        m_state = uint32_t(uint64_t(m_state) * 48271 % 0x7FFFFFFF);
        return m_state;
    }
    // A value in lo..hi.
    uint32_t Range(uint32_t lo, uint32_t hi) { return lo + Next() % (hi - lo + 1); }
    bool Chance(uint32_t percent) { return Next() % 100 < percent; }
    // A text id for a table's text; a draw that writes nothing draws the same value without taking it.
    uint32_t Text() {
        const uint32_t drawn = Range(1, TEXT_NONE - 1);
        return m_texts ? m_texts->Take(drawn) : drawn;
    }
    void SkipText() { (void)Range(1, TEXT_NONE - 1); }
    uint32_t FileId() { return Range(0x10000, 0x7FFFFF); }
    template <class T>
    void Shuffle(std::vector<T>* items) {
        for (size_t i = items->size(); i > 1; --i)
            std::swap((*items)[i - 1], (*items)[Next() % i]);
    }
    // count distinct indexes below n, as a membership list.
    std::vector<bool> Pick(uint32_t n, uint32_t count) {
        std::vector<uint32_t> order(n);
        for (uint32_t i = 0; i < n; ++i)
            order[i] = i;
        Shuffle(&order);
        std::vector<bool> picked(n);
        for (uint32_t i = 0; i < count; ++i)
            picked[order[i]] = true;
        return picked;
    }

private:
    uint32_t m_state;
    TextIds* m_texts;
};

class Writer {
public:
    Writer(const std::string& about, uint32_t seed) {
        m_out << "# " << about
              << "\n# Placeholder content, written by the data-table tool (consttable placeholders)"
              << " with seed " << seed << ".\n";
    }
    Writer& Table(const std::string& name, const std::string& type, uint32_t count) {
        m_out << "\ntable " << name << " " << type << " " << count << "\n";
        return *this;
    }
    Writer& Col(const std::string& spec) {
        m_out << "col " << spec << "\n";
        return *this;
    }
    Writer& Comment(const std::string& text) {
        m_out << "# " << text << "\n";
        return *this;
    }
    Writer& Row(const std::vector<std::string>& values) {
        for (size_t i = 0; i < values.size(); ++i)
            m_out << (i ? " " : "") << values[i];
        m_out << "\n";
        return *this;
    }
    // A one-column table: ten values a line.
    Writer& Values(const std::vector<uint32_t>& values) {
        for (size_t i = 0; i < values.size(); ++i)
            m_out << values[i] << ((i % 10 == 9 || i + 1 == values.size()) ? "\n" : " ");
        return *this;
    }
    std::string Text() const { return m_out.str(); }

private:
    std::ostringstream m_out;
};

std::string N(uint64_t value) {
    return std::to_string(value);
}

std::string Hex(uint32_t value) {
    char buf[16];
    snprintf(buf, sizeof(buf), "0x%X", value);
    return buf;
}

std::string List(const std::vector<uint32_t>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? " " : "") + N(values[i]);
    return out + "]";
}

// A list of file ids with nulls ('-') where an entry has none.
std::string FileList(Rng& rng, uint32_t count, uint32_t nullPercent) {
    std::string out = "[";
    for (uint32_t i = 0; i < count; ++i)
        out += (i ? " " : "") + (rng.Chance(nullPercent) ? std::string("-") : N(rng.FileId()));
    return out + "]";
}

// A skill row the interface can describe and list, made from the drawn values without drawing
// again (the rows after it stay as they were): a type with a label (not 0), an attribute or a
// title but not both, an attack skill (type 14) with a weapon its labels name and no combo state,
// a global skill (type 22) of title 40 unless its profession is 2 or 8. Columns: 3 type,
// 8 attackCompat (flag word 3), 10 profession, 11 attribute, 12 title, 14 combo state.
void MakeSkillRowConsistent(std::vector<std::string>* row) {
    std::vector<std::string>& r = *row;
    auto value = [&](size_t column) { return uint32_t(std::stoul(r[column], nullptr, 0)); };
    static const uint32_t s_attackCompat[] = {1, 2, 16, 32, 64, 70, 128, 185, 255};
    if (value(3) == 0)
        r[3] = "3";
    if (value(3) == 14) {
        r[8] = Hex(s_attackCompat[value(8) % 9]);
        r[14] = "0";
    }
    if (value(3) == 22 && value(10) != 2 && value(10) != 8)
        r[12] = "40";
    if (value(12) != 48)
        r[11] = "51";
}

std::string Skill(uint32_t seed, TextIds& textIds) {
    Rng rng(seed + 1, &textIds);
    Writer w("Skills, one row per skill id, in the row's field order.", seed);
    w.Table("s_skill", "ConstSkill", SKILLS)
        .Col("id u32 =index")
        .Col("value u32 1..38015")
        .Col("chapter u32 0..5")
        .Col("type u32 0..29")
        .Col("flags u32")
        .Col("flagWords u32 x4")
        .Col("smallValue u32 0..255")
        .Col("profession u8 0..10")
        .Col("attribute u8 0..51")
        .Col("title u8 0..48")
        .Col("relatedSkill u32 0..3436")
        .Col("selector u8 0..16 x4")
        .Col("statByte u8 0..99")
        .Col("energyIndex u8 0..18")
        .Col("healthSacrifice u8 0..100")
        .Col("adrenaline u16")
        .Col("activation f32")
        .Col("secondTime f32")
        .Col("param3 i32 x2")
        .Col("recharge u32")
        .Col("words u32 x2")
        .Col("value2 u32 0..7")
        .Col("param1 i32 x2")
        .Col("param2 i32 x2")
        .Col("floats f32 x2")
        .Col("effects u32 0..2077 x6")
        .Col("images u32 x2")
        .Col("fileId u32")
        .Col("name text")
        .Col("descriptions text x2");
    const std::vector<bool> valueOne = rng.Pick(SKILLS, 780);
    const std::vector<bool> related = rng.Pick(SKILLS, 329);
    static const char* const s_times[] = {"0", "0.25", "0.75", "1", "2"};
    static const uint32_t s_adrenaline[] = {80, 100, 120, 200};
    static const uint32_t s_flagBits[] = {0x1, 0x4, 0x10, 0x80000, 0x800000, 0x2, 0x100};
    for (uint32_t id = 0; id < SKILLS; ++id) {
        uint32_t flags = 0;
        for (const uint32_t bit : s_flagBits)
            flags |= rng.Chance(8) ? bit : 0;
        const uint32_t profession = rng.Range(0, 10);
        const bool usesAdrenaline = rng.Chance(10);
        std::vector<std::string> row = {
            N(id),
            N(valueOne[id] ? 1 : rng.Range(2, 38015)),
            N(rng.Range(0, 5)),
            N(rng.Range(0, 29)),
            Hex(flags),
            Hex(rng.Next() & 0xFFFF),
            Hex(rng.Next() & 0xFFFF),
            Hex(rng.Next() & 0xFF),
            Hex(rng.Next() & 0xFF),
            N(rng.Range(0, 255)),
            N(profession),
            N(rng.Chance(70) ? rng.Range(0, 50) : 51),
            N(rng.Chance(20) ? rng.Range(0, 47) : 48),
            N(related[id] ? rng.Range(0, SKILLS - 1) : SKILLS),
            N(rng.Range(0, 3)),
            N(rng.Range(0, 16)),
            N(rng.Range(0, 7)),
            N(rng.Range(0, 3)),
            N(flags & 0x1 ? rng.Range(0, 98) : 99),
            N(usesAdrenaline ? 0 : rng.Range(0, 17)),
            N(rng.Chance(5) ? rng.Range(5, 25) : 0),
            N(usesAdrenaline ? s_adrenaline[rng.Range(0, 3)] : 0),
            s_times[rng.Range(0, 4)],
            rng.Chance(90) ? "0.75" : "0",
            rng.Chance(3) ? "0x20000" : N(rng.Range(0, 30)),
            N(rng.Range(0, 120)),
            rng.Chance(10) ? "0" : N(rng.Range(1, 60)),
            "0",
            "0",
            N(rng.Range(0, 7)),
            N(rng.Range(0, 30)),
            N(rng.Range(0, 150)),
            N(rng.Range(0, 20)),
            N(rng.Range(0, 100)),
            rng.Chance(30) ? "156" : "0",
            rng.Chance(20) ? "1000" : "0",
        };
        MakeSkillRowConsistent(&row);
        const uint32_t effects = rng.Range(0, 3);
        for (uint32_t e = 0; e < 6; ++e)
            row.push_back(N(e < effects ? rng.Range(0, EFFECTS - 1) : EFFECTS));
        row.push_back(N(rng.FileId()));
        row.push_back(N(rng.FileId()));
        row.push_back(rng.Chance(5) ? N(rng.FileId()) : "0");
        row.push_back(N(rng.Text()));
        row.push_back(N(rng.Text()));
        row.push_back(N(rng.Text()));
        w.Row(row);
    }
    return w.Text();
}

std::string Effect(uint32_t seed) {
    Rng rng(seed + 2);
    Writer w("Effects and auras: id, file ids, the word 0x64000000.", seed);
    w.Table("s_effect", "ConstEffect", EFFECTS)
        .Col("effectId u32 0..2077")
        .Col("fileId u32")
        .Col("fileId2 u32")
        .Col("word u32");
    const std::vector<bool> second = rng.Pick(EFFECTS, 6);
    for (uint32_t i = 0; i < EFFECTS; ++i)
        w.Row({N(i), N(rng.FileId()), second[i] ? N(rng.FileId()) : "0", "0x64000000"});
    w.Table("s_aura", "ConstAura", 44).Col("auraId u32 =index").Col("fileId u32").Col("word u32");
    for (uint32_t i = 0; i < 44; ++i)
        w.Row({N(i), N(rng.FileId()), "0x64000000"});
    return w.Text();
}

std::string Mission(uint32_t seed, TextIds& textIds) {
    Rng rng(seed + 3, &textIds);
    static const uint32_t s_groupSizes[] = {366, 19, 168, 183, 123, 24};
    std::vector<uint32_t> maps(MAPS);
    for (uint32_t i = 0; i < MAPS; ++i)
        maps[i] = i;
    rng.Shuffle(&maps);
    std::vector<uint32_t> groupOf(MAPS);
    std::vector<std::vector<uint32_t>> groups(6);
    uint32_t next = 0;
    for (uint32_t g = 0; g < 6; ++g) {
        for (uint32_t k = 0; k < s_groupSizes[g]; ++k, ++next) {
            groups[g].push_back(maps[next]);
            groupOf[maps[next]] = g;
        }
    }
    // The pinned maps join the first world, each in the place of one of its other maps.
    const auto pinned = [](uint32_t map) {
        return std::any_of(std::begin(PINNED_MAPS), std::end(PINNED_MAPS),
                           [map](const PinnedMap& pin) { return pin.map == map; });
    };
    for (const PinnedMap& pin : PINNED_MAPS) {
        const uint32_t from = groupOf[pin.map];
        if (from == 0)
            continue;
        for (uint32_t& other : groups[0]) {
            if (pinned(other))
                continue;
            std::replace(groups[from].begin(), groups[from].end(), pin.map, other);
            groupOf[other] = from;
            groupOf[pin.map] = 0;
            other = pin.map;
            break;
        }
    }
    for (std::vector<uint32_t>& group : groups)
        std::sort(group.begin(), group.end());

    Writer w("Missions: one row of 31 words per map id; then the six world groups' map lists.", seed);
    w.Table("s_missionClientData", "ConstMission", MAPS)
        .Col("value0 u32 0..5")
        .Col("group u32 0..5")
        .Col("value2 u32 0..27")
        .Col("type u32 0..21")
        .Col("flags u32")
        .Col("imageFileId u32")
        .Col("value6 u32 1..8")
        .Col("value7 u32 1..12")
        .Col("value8 u32 1..4")
        .Col("value9 u32 1..12")
        .Col("value10 u32 0..18")
        .Col("value11 u32 0..4")
        .Col("infoNumber1 u32 1..20")
        .Col("infoNumber2 u32 10..20")
        .Col("value14 u32 502..1453")
        .Col("successor u32 0..883")
        .Col("mapX u32")
        .Col("mapY u32")
        .Col("rect u32 x4")
        .Col("rect2 u32 x4")
        .Col("fileId u32")
        .Col("value27 u32 0..25")
        .Col("value28 u32 0..11")
        .Col("name text")
        .Col("description text");
    static const uint32_t s_flags[] = {0, 0x100, 0x10000, 0x40000, 0x2000000, 0x10000000, 0x8010000};
    // The pinned maps are the places a person travels to, and their travel panels show the map's
    // picture: one the seed leaves without gets an id of a generator of its own, so that the other
    // rows' draws stay where they were.
    Rng pictures(seed + 206);
    const std::vector<bool> value10 = rng.Pick(MAPS, 18);
    const std::vector<bool> number13 = rng.Pick(MAPS, 4);
    for (uint32_t i = 0; i < MAPS; ++i) {
        const bool onMap = rng.Chance(60);
        const uint32_t x = onMap ? rng.Range(100, 8000) : 0;
        const uint32_t y = onMap ? rng.Range(100, 9000) : 0;
        std::vector<std::string> row = {N(rng.Range(0, 5)),
                                        N(groupOf[i]),
                                        N(rng.Range(0, 27)),
                                        N(rng.Range(0, 21)),
                                        Hex(s_flags[rng.Range(0, 6)]),
                                        rng.Chance(50) ? N(rng.FileId()) : "0",
                                        N(rng.Range(1, 8)),
                                        N(rng.Chance(80) ? 8 : rng.Range(1, 12)),
                                        N(rng.Range(1, 4)),
                                        N(rng.Chance(80) ? 8 : rng.Range(1, 12)),
                                        N(value10[i] ? rng.Range(1, 18) : 0),
                                        N(rng.Range(0, 4)),
                                        rng.Chance(50) ? "1" : "20",
                                        number13[i] ? (rng.Chance(50) ? "10" : "15") : "20",
                                        N(rng.Chance(80) ? 1453 : rng.Range(502, 1453)),
                                        N(rng.Chance(15) ? rng.Range(0, MAPS - 1) : MAPS),
                                        N(x),
                                        N(y)};
        for (uint32_t r = 0; r < 2; ++r) {
            const bool has = onMap && rng.Chance(50);
            row.push_back(N(has ? x - 50 : 0));
            row.push_back(N(has ? y - 50 : 0));
            row.push_back(N(has ? x + 50 : 0));
            row.push_back(N(has ? y + 50 : 0));
        }
        row.push_back(rng.Chance(10) ? N(rng.FileId()) : "0");
        row.push_back(N(rng.Range(0, 25)));
        row.push_back(N(rng.Range(0, 11)));
        row.push_back(N(rng.Text()));
        row.push_back(N(rng.Text()));
        // A test map stands for the map that succeeds it (the world map reads that row in its
        // place), so it always names one: the next map, taken without a draw.
        if ((std::stoul(row[4], nullptr, 16) & 0x8000000) && row[15] == N(MAPS))
            row[15] = N((i + 1) % MAPS);
        // The pinned rows take their type and flags after the draws, so that the other rows
        // stay what the seed makes them.
        for (const PinnedMap& pin : PINNED_MAPS)
            if (pin.map == i) {
                row[3] = N(pin.type);
                row[4] = Hex(pin.flags);
                if (row[5] == "0")
                    row[5] = N(pictures.FileId());
                row[16] = N(pin.tagX);
                row[17] = N(pin.tagY);
                // Both rectangles lie round the tag, as large as the served map (32 x 32 world-map
                // pixels) and on whole 4 x 4 blocks: the world map opened inside the map centres on
                // it, among the places round the outpost, and the compass finds the map's picture
                // there, in outposts and games alike.
                const uint32_t x0 = (pin.tagX - PINNED_MAP_SIDE / 2) & ~3u;
                const uint32_t y0 = (pin.tagY - PINNED_MAP_SIDE / 2) & ~3u;
                for (size_t r = 18; r < 26; r += 4) {
                    row[r] = N(x0);
                    row[r + 1] = N(y0);
                    row[r + 2] = N(x0 + PINNED_MAP_SIDE);
                    row[r + 3] = N(y0 + PINNED_MAP_SIDE);
                }
            }
        w.Row(row);
    }
    w.Table("s_worldMissions", "ConstWorldMissions", 6).Col("count,maps clist:u32 0..882");
    for (const std::vector<uint32_t>& g : groups)
        w.Row({List(g)});
    return w.Text();
}

std::string WorldMap(uint32_t seed) {
    Rng rng(seed + 4);
    static const uint32_t s_counts[7][3] = {{512, 32, 8}, {32, 2, 2}, {192, 12, 4}, {32, 8, 2},
                                            {192, 12, 4}, {32, 8, 2}, {128, 8, 8}};
    Writer w("World-map file grids of worlds 0..6: per style a row-major list of CX x CY cells ('-' none).",
             seed);
    w.Table("s_worldMapGrid", "ConstWorldMapGrid", 7)
        .Col("world u32 =index")
        .Col("chunkCount,chunkFiles clist:file")
        .Col("parchmentCount,parchmentFiles clist:file")
        .Col("satelliteCount,satelliteFiles clist:file");
    for (uint32_t world = 0; world < 7; ++world) {
        w.Row({N(world), FileList(rng, s_counts[world][0], 15), FileList(rng, s_counts[world][1], 10),
               FileList(rng, s_counts[world][2], 0)});
    }
    return w.Text();
}

std::string Font(uint32_t seed) {
    Rng rng(seed + 5);
    Writer w("Fonts: four selectors, two sizes, a flag, one glyph file per character range ('-' none).",
             seed);
    w.Table("s_font", "ConstFont", 200)
        .Col("selector u32 0..8 x4")
        .Col("size u32 1..128 x2")
        .Col("flag i32 -1..0")
        .Col("files file x13");
    // Every (language, size level, font index) once: the frame system's font table has one slot
    // for each, and the interface loads every row into it.
    static const uint32_t s_word0[] = {0, 1, 6, 7, 8};
    std::vector<uint32_t> slots;
    for (const uint32_t language : s_word0)
        for (uint32_t level = 0; level < 5; ++level)
            for (uint32_t font = 0; font < 8; ++font)
                slots.push_back(language << 16 | level << 8 | font);
    rng.Shuffle(&slots);
    // Heights a person reads at 1024 x 768, by font index at size level 0: the body texts (fonts
    // 0, 2 and 5) 15 pixels, emphasis 16, the two headers 22 and 19, the banners 24 and 28; each
    // level up a fifth taller. The draws stay as the seed makes them, so that the rows' other
    // columns do not move.
    static const uint32_t s_heights[8] = {15, 16, 15, 22, 19, 15, 24, 28};
    // Every row draws East Asian text (ranges 5 to 12): a range the seed leaves without a file
    // gets one from a generator of its own, so that the seed's draws stay where they were, out of
    // the ids the other tables draw and each a file of its own.
    Rng eastAsian(seed + 205);
    std::set<uint32_t> eastAsianIds;
    const auto eastAsianFile = [&] {
        uint32_t id;
        do
            id = eastAsian.Range(0x800000, 0x8FFFFF);
        while (!eastAsianIds.insert(id).second);
        return id;
    };
    for (uint32_t i = 0; i < 200; ++i) {
        rng.Range(9, 40);
        const uint32_t level = slots[i] >> 8 & 0xFF;
        const uint32_t flags = rng.Range(0, 1);
        // The first extent stays a pixel or two wider than the height, as drawn.
        const uint32_t wider = rng.Range(0, 2);
        const uint32_t height = (s_heights[slots[i] & 0xFF] * (5 + level) + 2) / 5;
        std::vector<std::string> row = {N(slots[i] >> 16), N(level),  N(slots[i] & 0xFF),         N(flags),
                                        N(height + wider), N(height), rng.Chance(20) ? "-1" : "0"};
        for (uint32_t r = 0; r < 13; ++r) {
            if (r < 3 || rng.Chance(40))
                row.push_back(N(rng.FileId()));
            else
                row.push_back(r >= 5 ? N(eastAsianFile()) : "-");
        }
        w.Row(row);
    }
    return w.Text();
}

std::string TextFile(uint32_t seed) {
    Rng rng(seed + 6);
    Writer w(
        "String files: 99 file names per language 0..17 (languages 11 to 16 have none); the texts "
        "whose strings carry a security field, one bit per text id.",
        seed);
    w.Table("s_fileId", "ConstStringFiles", 18).Col("files file x99");
    for (uint32_t language = 0; language < 18; ++language) {
        std::vector<std::string> row;
        for (uint32_t f = 0; f < 99; ++f)
            row.push_back(language >= 11 && language <= 16 ? "-" : N(rng.FileId()));
        w.Row(row);
    }
    // The program encodes its own texts without a security field, and every text it names is one
    // of its own here, so no placeholder text carries one: a marked text would be encoded as the
    // empty text wherever the program shows it (a label, a skill's name, an error).
    const uint32_t words = (TEXT_NONE + 31) / 32;
    const std::vector<uint32_t> mask(words);
    w.Table("s_encryptedMask", "uint32_t", words).Col("_ u32");
    w.Values(mask);
    return w.Text();
}

std::string Credits(uint32_t seed, TextIds& textIds) {
    Rng rng(seed + 7, &textIds);
    Writer w("Credits: category, then four text ids (100298 where empty), sorted by category.", seed);
    w.Table("s_credits", "ConstCredits", 209).Col("category u32 0..31").Col("text text x4");
    std::vector<uint32_t> categories;
    for (uint32_t i = 0; i < 209; ++i) {
        uint32_t c = rng.Range(0, 19);
        if (c == 4 || c == 11)  // categories without rows
            c += 1;
        categories.push_back(c);
    }
    std::sort(categories.begin(), categories.end());
    for (const uint32_t c : categories) {
        std::vector<std::string> row = {N(c)};
        for (uint32_t t = 0; t < 4; ++t)
            row.push_back(N(t == 0 || rng.Chance(50) ? rng.Text() : TEXT_NONE));
        w.Row(row);
    }
    return w.Text();
}

// A list of one to maxLength values in lo..hi.
std::vector<uint32_t> RandomList(Rng& rng, uint32_t maxLength, uint32_t lo, uint32_t hi) {
    std::vector<uint32_t> list(rng.Range(1, maxLength));
    for (uint32_t& v : list)
        v = rng.Range(lo, hi);
    return list;
}

// A PvP row's draws: five small selectors and a code word, the same draws whatever the words become,
// so that the rows' lists stay what the seed made them.
struct PvpDraws {
    uint32_t v[5];
    uint32_t code;
};
PvpDraws DrawPvp(Rng& rng) {
    PvpDraws d;
    for (uint32_t& v : d.v)
        v = rng.Range(0, 15);
    d.code = rng.Next() & 0xFFFFFF;
    return d;
}

// The words of a PvP item row after its text, as the item creation window reads them: the item
// type (one the window's tabs offer), a selector, the profession (11: any; weapons are any
// profession's, most armour one profession's), the chapter (0 to 3), the row mask (never 0) and an
// item code; then a short list.
void PvpItemWords(Rng& rng, std::vector<std::string>* row) {
    static const uint32_t s_types[] = {5, 15, 26, 32, 35, 2, 22, 27, 28, 36, 12, 24, 39, 16, 7, 13, 19, 4};
    const PvpDraws d = DrawPvp(rng);
    const uint32_t type = s_types[(d.v[0] * 16 + d.v[1]) % 18];
    const bool armour = type == 16 || type == 7 || type == 13 || type == 19 || type == 4;
    row->push_back(N(type));
    row->push_back(N(d.v[1]));
    row->push_back(N(armour && d.v[2] < 11 ? d.v[2] % 10 + 1 : 11));
    row->push_back(N(d.v[3] % 4));
    row->push_back(Hex(1u << d.v[4]));
    row->push_back(Hex(d.code));
    row->push_back(List(RandomList(rng, 4, 0, 999)));
}

// The words of a PvP unlock (upgrade) row after its text: the item type it fits (the upgrade kinds
// 37 to 41 or an item type of the tabs), the chapter (0 to 3), the upgrade slot it goes in (one of
// the slot masks 0x10000, 0x100000 and 0x4000000), flags (bit 0, never listed, on a few), the
// profession (11: any, mostly), a sort key and a PvP item index; then a short list.
void PvpUnlockWords(Rng& rng, std::vector<std::string>* row) {
    static const uint32_t s_types[] = {37, 38, 40, 41, 39, 0,  2,  4,  5,  7,  12, 13,
                                       15, 16, 19, 22, 24, 26, 27, 28, 32, 35, 36};
    static const uint32_t s_slots[] = {0x10000, 0x100000, 0x4000000};
    const PvpDraws d = DrawPvp(rng);
    row->push_back(N(s_types[(d.v[0] * 16 + d.v[1]) % 23]));
    row->push_back(N(d.v[1] % 4));
    row->push_back(Hex(s_slots[d.v[2] % 3]));
    row->push_back(N(d.v[3] == 0 ? 1 : 0));
    row->push_back(N(d.v[4] < 12 ? 11 : d.v[4] - 11));
    row->push_back(Hex(d.code));
    row->push_back(N(rng.Range(0, 342)));
    row->push_back(List(RandomList(rng, 4, 0, 999)));
}

std::string ItemPvp(uint32_t seed, TextIds& textIds) {
    Rng rng(seed + 8, &textIds);
    Writer w(
        "PvP items and unlocks: id, text id, type, selector, chapter and mask words, a code, a short list.",
        seed);
    w.Table("s_itemPvpItem", "ConstItemPvpItem", 343)
        .Col("id u32")
        .Col("name text")
        .Col("word u32 x6")
        .Col("list list:u32");
    for (uint32_t i = 0; i < 343; ++i) {
        std::vector<std::string> row = {N(i), N(i ? rng.Text() : TEXT_NONE)};
        PvpItemWords(rng, &row);
        w.Row(row);
    }
    w.Table("s_itemPvpUnlock", "ConstItemPvpUnlock", 390)
        .Col("id u32")
        .Col("text text")
        .Col("word u32 x7")
        .Col("list list:u32");
    for (uint32_t i = 0; i < 390; ++i) {
        std::vector<std::string> row = {N(i), N(rng.Text())};
        PvpUnlockWords(rng, &row);
        w.Row(row);
    }
    return w.Text();
}

std::string Item(uint32_t seed, TextIds& textIds) {
    Rng rng(seed + 9, &textIds);
    Writer w("Items: attribute and description texts, books, elements, formulas and starter items.", seed);
    std::vector<uint32_t> texts(559);
    for (uint32_t& t : texts)
        t = rng.Chance(10) ? TEXT_NONE : rng.Text();
    w.Table("s_itemAttribute", "TextId", 559).Col("_ text").Values(texts);

    w.Table("s_itemBook", "ConstItemBook", 33)
        .Col("bookId u32 0..33")
        .Col("kind u32 0..4")
        .Col("flag u32 0..3")
        .Col("title text")
        .Col("fileId u32")
        .Col("contentBegin,contentEnd range:u32");
    // The books' types, flags, covers and page counts are the reader's facts; each page definition
    // is four words {loose page item definition, page number, page flags, picture file}.
    struct BookRow {
        uint32_t kind, flag, title, fileId, pages;
    };
    const BookRow books[33] = {
        {0, 1, TEXT_NONE, 0, 4},  {3, 0, TEXT_NONE, 0, 3},  {2, 0, TEXT_NONE, 0, 3},
        {1, 0, TEXT_NONE, 0, 1},  {2, 0, TEXT_NONE, 0, 7},  {4, 0, TEXT_NONE, 0, 0},
        {2, 1, TEXT_NONE, 0, 6},  {0, 1, TEXT_NONE, 0, 13}, {0, 0, TEXT_NONE, 0, 18},
        {0, 0, TEXT_NONE, 0, 18}, {0, 0, TEXT_NONE, 0, 16}, {0, 0, TEXT_NONE, 0, 16},
        {1, 0, TEXT_NONE, 0, 9},  {3, 0, TEXT_NONE, 0, 1},  {3, 0, TEXT_NONE, 0, 1},
        {3, 0, TEXT_NONE, 0, 1},  {4, 0, TEXT_NONE, 0, 0},  {4, 0, TEXT_NONE, 0, 0},
        {4, 0, TEXT_NONE, 0, 0},  {4, 0, TEXT_NONE, 0, 0},  {0, 3, 77031, 339651, 6},
        {0, 3, 77195, 339653, 6}, {0, 3, 76972, 339655, 6}, {0, 3, 77149, 339657, 6},
        {0, 3, 82779, 346497, 5}, {0, 0, TEXT_NONE, 0, 11}, {0, 0, TEXT_NONE, 0, 11},
        {0, 0, TEXT_NONE, 0, 17}, {0, 0, TEXT_NONE, 0, 17}, {0, 0, TEXT_NONE, 0, 18},
        {0, 0, TEXT_NONE, 0, 18}, {0, 0, TEXT_NONE, 0, 13}, {3, 0, TEXT_NONE, 0, 1},
    };
    for (uint32_t i = 0; i < 33; ++i) {
        // The draws of the earlier rows stay, so that the tables after this one keep their content.
        if (!(i == 5 || (i >= 16 && i <= 19))) {
            RandomList(rng, 6, 1, TEXT_NONE - 1);
            (void)rng.Range(0, 4);
            (void)rng.Range(0, 3);
            if (rng.Chance(80))
                rng.SkipText();
            if (rng.Chance(50))
                (void)rng.FileId();
        }
        const BookRow& b = books[i];
        if (b.kind == 4) {
            w.Row({"33", "4", "0", N(TEXT_NONE), "0", "-"});
            continue;
        }
        std::vector<uint32_t> defs;
        for (uint32_t page = 0; page < b.pages; ++page) {
            const bool small = b.kind == 2 || b.kind == 1;
            // Every page of a book can be taken out but its last; the second page has no loose item.
            defs.push_back(page == 1 ? 0xFFFFFFFFu : BOOK_PAGE_ITEM_FIRST + i * 32 + page);
            defs.push_back(page);
            defs.push_back((small ? 2u : 0u) | (page + 1 < b.pages ? 4u : 0u));
            defs.push_back(small ? BOOK_PAGE_PICTURE_SMALL : BOOK_PAGE_PICTURE);
        }
        w.Row({N(i), N(b.kind), N(b.flag), N(b.title), N(b.fileId), List(defs)});
    }

    texts.assign(356, 0);
    for (uint32_t& t : texts)
        t = rng.Text();
    w.Table("s_itemDescription", "TextId", 356).Col("_ text").Values(texts);

    w.Table("s_itemElement", "ConstItemElement", 41)
        .Col("name text")
        .Col("kind u32 0..3")
        .Col("value u32 0..37");
    for (uint32_t i = 0; i < 41; ++i) {
        if (i == 0)
            w.Row({"2527", "1", "7"});
        else if (i == 38)
            w.Row({"85794", "2", "35"});
        else
            w.Row({N(rng.Text()), N(rng.Range(0, 3)), N(rng.Range(0, 37))});
    }

    w.Table("s_itemFormula", "ConstItemFormula", 1498)
        .Col("code u32")
        .Col("number u32")
        .Col("word2 u32")
        .Col("count,list clist:u32");
    for (uint32_t i = 0; i < 1498; ++i) {
        std::vector<uint32_t> list(rng.Range(1, 5));
        for (uint32_t& v : list)
            v = rng.Range(1, 250);
        const std::string code = Hex(rng.Next() & 0xFFFFFF);
        const uint32_t gold = i < 64 ? 10 : rng.Range(1, 250);
        const uint32_t points = rng.Range(0, 3);
        // Row 1 is the local server's crafter's offer: 10 gold and 5 of element 2 (one requirement
        // of four words), which the outpost's starting stacks of element 2 can pay.
        if (i == 1)
            w.Row({code, N(10), N(0), List({2, 5, 0, 0})});
        else
            w.Row({code, N(gold), N(points), List(list)});
    }

    // Indexed chapter x 66 + type x 11 + profession; chapter 0's block is unused.
    std::vector<uint32_t> starter(6 * 66), counts(6 * 66);
    for (uint32_t i = 66; i < 6 * 66; ++i) {
        starter[i] = rng.Chance(70) ? rng.Range(1, 0xFFFF) : 0;
        counts[i] = starter[i] ? rng.Range(1, 5) : 0;
        // The types character creation dresses its preview in name the local server's armour
        // pieces, which its composite catalogue holds.
        const uint32_t type = i % 66 / 11;
        if (type < STARTER_DRESSED_TYPES) {
            starter[i] = StarterArmourComposite(i % 11) + type;
            counts[i] = counts[i] ? counts[i] : 1;
        }
    }
    w.Comment("Starter items and their counts, indexed chapter x 66 + type x 11 + profession.");
    w.Table("s_starterItems", "uint32_t", 396).Col("_ u32").Values(starter);
    w.Table("s_starterCounts", "uint32_t", 396).Col("_ u32").Values(counts);
    return w.Text();
}

std::string Title(uint32_t seed, TextIds& textIds) {
    Rng rng(seed + 10, &textIds);
    Writer w("Titles: flag (35 rows have 1), title id, name text.", seed);
    w.Table("s_titleClientData", "ConstTitle", 48)
        .Col("flag u32 0..1")
        .Col("titleId u32 =index")
        .Col("name text");
    std::vector<bool> flagged = rng.Pick(47, 35);
    w.Row({"0", "0", "16419"});
    for (uint32_t i = 1; i < 48; ++i)
        w.Row({flagged[i - 1] ? "1" : "0", N(i), N(rng.Text())});
    return w.Text();
}

std::string Hero(uint32_t seed, TextIds& textIds) {
    // This stream gives every hero a name text that no other text of the program uses, so each
    // hero goes by a name of its own.
    Rng rng(seed + 2739, &textIds);
    Writer w(
        "Heroes: id, a number, a file id and three texts; the numbers, the file id and the mercenaries' "
        "texts are fixed, the other texts placeholder.",
        seed);
    w.Table("s_heroClientData", "ConstHero", 38)
        .Col("heroId u32 =index")
        .Col("number u32")
        .Col("fileId u32")
        .Col("text text x3");
    for (uint32_t i = 0; i < 38; ++i) {
        if (i == 0) {
            w.Row({"0", "0", "0", N(TEXT_NONE), N(TEXT_NONE), N(TEXT_NONE)});
            continue;
        }
        uint32_t number = 3000;
        if (i == 2 || i == 3 || i == 4 || i == 10 || i == 12 || i == 15 || i == 36)
            number = 6000;
        else if (i == 16)
            number = 999999;
        else if (i == 17)
            number = 7777;
        else if (i == 37)
            number = 10000;
        if (i >= 28 && i <= 35) {
            const std::string text = N(93656 + i - 28);
            w.Row({N(i), N(number), "157942", text, text, text});
        } else {
            w.Row({N(i), N(number), "157942", N(rng.Text()), N(rng.Text()), N(rng.Text())});
        }
    }
    return w.Text();
}

std::vector<uint32_t> FileIds(Rng& rng, uint32_t count) {
    std::vector<uint32_t> ids(count);
    for (uint32_t& id : ids)
        id = rng.FileId();
    return ids;
}

std::string GuildFiles(uint32_t seed) {
    Rng rng(seed + 12);
    Writer w("Guild emblem, shape and pattern images: file ids.", seed);
    w.Table("s_guildEmblem", "uint32_t", 174).Col("_ u32 1..0xFFFFFFFF").Values(FileIds(rng, 174));
    w.Table("s_guildShape", "ConstFilePair", 9).Col("files u32 1..0xFFFFFFFF x2");
    for (uint32_t i = 0; i < 9; ++i)
        w.Row({N(rng.FileId()), N(rng.FileId())});
    w.Table("s_guildPattern", "uint32_t", 32).Col("_ u32 1..0xFFFFFFFF").Values(FileIds(rng, 32));
    return w.Text();
}

std::string Manifest(uint32_t seed) {
    Rng rng(seed + 13);
    Writer w("Download manifests: the file ids of manifests 0, 1 and 2; the stamp is fixed.", seed);
    w.Table("s_manifest0", "uint32_t", 4947).Col("_ u32 1..0xFFFFFFFF").Values(FileIds(rng, 4947));
    w.Table("s_manifest1", "uint32_t", 5648).Col("_ u32 1..0xFFFFFFFF").Values(FileIds(rng, 5648));
    w.Table("s_manifest2", "uint32_t", 110).Col("_ u32 1..0xFFFFFFFF").Values(FileIds(rng, 110));
    w.Table("s_manifestStamp", "uint32_t", 1).Col("_ u32").Values({387585});
    return w.Text();
}

std::string Eula(uint32_t seed) {
    Rng rng(seed + 14);
    Writer w("End-user agreements by territory: territory, version (25), the 11 text files' names.", seed);
    w.Table("s_eula", "ConstEula", 7)
        .Col("territory u32 =index")
        .Col("version u32 25..25")
        .Col("files file x11");
    // Every territory shows the same texts: French, German and Spanish have their own files, the
    // other languages share one.
    (void)rng;
    for (uint32_t i = 0; i < 7; ++i) {
        std::vector<std::string> row = {N(i), "25"};
        for (uint32_t language = 0; language < 11; ++language)
            row.push_back(N(language == 2   ? 381418
                            : language == 3 ? 381419
                            : language == 5 ? 381420
                                            : 381417));
        w.Row(row);
    }
    return w.Text();
}

// The code pages of the embedded texts' columns.
constexpr uint32_t TEXTEMB_CODE_PAGES[11] = {1252, 949, 1252, 1252, 1252, 1252, 950, 936, 932, 1250, 1251};

bool TextEmb(uint32_t seed, const std::string& current, std::string* out, std::string* error) {
    Writer w(
        "Embedded texts: row id, then the text in English (Windows-1252) and for languages 1 to 10, each "
        "in its column's code page. Column 0 is fixed; the other columns and rows 38 and 39 (the web "
        "sites) are placeholder content: the English text in the column's code page.",
        seed);
    std::string pages;
    for (const uint32_t page : TEXTEMB_CODE_PAGES)
        pages += (pages.empty() ? "" : ",") + N(page);
    w.Table("s_textEmb", "ConstTextEmb", 72).Col("id u32 =index").Col("text cp:" + pages);
    std::istringstream lines(current);
    std::string line;
    uint32_t row = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] < '0' || line[0] > '9')
            continue;
        std::vector<std::string> strings;
        if (!ConstTable::ReadStrings(line, &strings, error) || strings.empty()) {
            *error = "embedded text row " + N(row) + ": no English text";
            return false;
        }
        std::string english = strings[0];
        if (row == 38)
            english = "https://www.halvane.example/";
        else if (row == 39)
            english = "https://support.halvane.example/";
        std::string utf8;
        if (!ConstTable::CodePageToUtf8(1252, english, &utf8)) {
            *error = "embedded text row " + N(row) + " is not Windows-1252 text";
            return false;
        }
        std::vector<std::string> values = {N(row)};
        for (const uint32_t page : TEXTEMB_CODE_PAGES) {
            std::string bytes;
            if (!ConstTable::CodePageFromUtf8(page, utf8, &bytes)) {
                *error = "embedded text row " + N(row) + " has no form in code page " + N(page);
                return false;
            }
            values.push_back(ConstTable::Quote(bytes));
        }
        w.Row(values);
        ++row;
    }
    if (row != 72) {
        *error = "the embedded texts have " + N(row) + " rows, 72 expected";
        return false;
    }
    *out = w.Text();
    return true;
}

// ---- Sealed decks, colours, composites, costumes and key actions ----

// Profession lists of sealed decks in build order: profession, fixed skills (3436 for none) and
// the sizes of pools A to D.
struct SealedShape {
    uint32_t profession;
    std::vector<uint32_t> fixed;
    uint32_t sizes[4];
};

std::string Sealed(uint32_t seed) {
    Rng rng(seed + 40);
    const SealedShape shapes[10] = {
        {7, {814}, {69, 9, 5, 24}},        {5, {40}, {101, 0, 0, 32}},     {4, {115}, {100, 5, 0, 34}},
        {6, {180}, {107, 0, 0, 35}},       {3, {SKILLS}, {104, 0, 0, 35}}, {1, {1}, {102, 0, 0, 36}},
        {2, {446, 3068}, {102, 0, 0, 35}}, {10, {1506}, {67, 0, 0, 15}},   {8, {SKILLS}, {65, 19, 0, 25}},
        {9, {1584}, {68, 0, 0, 15}},
    };
    Writer w(
        "Sealed decks: per profession in build order (which also picks the seeds r1..r10 and r11..r20), "
        "the fixed skills (3436 for none) and pools A, B, C (main draw) and D (second draw). The "
        "professions, fixed skills, pool sizes and counts are fixed; the pool members are placeholder.",
        seed);
    w.Table("s_sealedDeck", "ConstSealedDeck", 10)
        .Col("profession u32 1..10")
        .Col("fixedCount,fixed clist:u32 0..3436")
        .Col("countA,poolA clist:u32 0..3435")
        .Col("countB,poolB clist:u32 0..3435")
        .Col("countC,poolC clist:u32 0..3435")
        .Col("countD,poolD clist:u32 0..3435");
    std::vector<uint32_t> candidates;
    for (uint32_t id = 3; id < SKILLS; ++id) {
        bool fixed = false;
        for (const SealedShape& shape : shapes)
            fixed |= std::find(shape.fixed.begin(), shape.fixed.end(), id) != shape.fixed.end();
        if (!fixed)
            candidates.push_back(id);
    }
    for (const SealedShape& shape : shapes) {
        rng.Shuffle(&candidates);
        std::vector<std::string> row = {N(shape.profession), List(shape.fixed)};
        uint32_t next = 0;
        for (const uint32_t size : shape.sizes) {
            row.push_back(
                List(std::vector<uint32_t>(candidates.begin() + next, candidates.begin() + next + size)));
            next += size;
        }
        w.Row(row);
    }
    w.Comment("Deck counts at a total of 20, by profession (entry 0 unused).");
    w.Table("s_sealedMainCount", "uint32_t", 11)
        .Col("_ u32")
        .Values({2199, 17, 19, 16, 20, 20, 20, 17, 16, 17, 17});
    w.Table("s_sealedSecondCount", "uint32_t", 11).Col("_ u32").Values({17, 3, 4, 4, 5, 5, 5, 3, 4, 3, 3});
    w.Comment("Skills every deck of code 0 or 11 holds, and the maps played with sealed decks.");
    w.Table("s_sealedCommon", "uint32_t", 2).Col("_ u32").Values({0, 2});
    std::vector<uint32_t> maps = {796};
    for (uint32_t map = 823; map <= 836; ++map)
        maps.push_back(map);
    w.Table("s_sealedMaps", "uint32_t", 15).Col("_ u32").Values(maps);
    return w.Text();
}

// Hair (feature 1) and skin (feature 7) choices per chapter (= race 0..2) and profession 1..10.
constexpr uint32_t HAIR_CHOICES[3][10] = {{8, 7, 5, 11, 8, 10, 0, 0, 0, 0},
                                          {8, 8, 5, 11, 8, 10, 7, 7, 0, 0},
                                          {16, 16, 16, 16, 16, 16, 0, 0, 16, 16}};
constexpr uint32_t SKIN_CHOICES[3][10] = {
    {8, 7, 7, 7, 6, 9, 0, 0, 0, 0}, {7, 7, 6, 6, 6, 6, 6, 7, 0, 0}, {8, 8, 8, 8, 8, 8, 0, 0, 8, 8}};

std::string ColorBytes(Rng& rng) {
    return N(rng.Range(64, 192)) + " " + N(rng.Range(48, 96)) + " " + N(rng.Range(0, 255)) + " " +
           N(rng.Range(16, 128)) + " " + N(rng.Range(64, 220));
}

// Hair and skin colours as bytes of the colour record over the served pictures (a mid-brown hair, a
// light tan skin): each list offers natural shades in this order, from the darkest hair to white,
// and skins from pale to deep, so that every choice reads as its own colour.
const char* const HAIR_SHADES[] = {
    "88 64 0 40 40",      "118 64 0 56 90",     "128 64 0 64 128",    "128 64 250 80 120",
    "130 64 245 100 130", "135 64 240 120 150", "140 64 252 110 175", "138 64 4 60 160",
    "145 64 8 60 190",    "160 60 10 70 220",   "175 56 10 25 230",   "150 60 0 10 170",
    "185 50 0 6 230",     "110 64 150 30 60",   "150 64 248 90 200",  "150 64 6 85 200"};
const char* const SKIN_SHADES[] = {"138 64 0 40 140",   "134 64 0 52 135",  "128 64 0 60 128",
                                   "124 64 254 70 118", "122 64 6 62 112",  "115 64 252 74 95",
                                   "108 64 252 78 75",  "100 64 250 80 58", "132 64 250 66 128"};

void CharColors(Rng& rng, Writer& w, const std::string& name, const uint32_t (&choices)[3][10]) {
    w.Comment(name + " colour ranges, race x 11 + profession: start and count.");
    w.Table("s_color" + name + "Info", "ConstColorRange", 44).Col("start u32").Col("count u32 0..16");
    uint32_t next = 0;
    for (uint32_t race = 0; race < 4; ++race) {
        for (uint32_t profession = 0; profession < 11; ++profession) {
            uint32_t count = 0;
            if (race < 3 && profession > 0)
                count = choices[race][profession - 1];
            else if (race == 3 && profession == 1)
                count = 2;
            w.Row({N(next), N(count)});
            next += count;
        }
    }
    for (uint32_t sex = 0; sex < 2; ++sex) {
        w.Comment(name + " colour bytes of sex " + N(sex) + ".");
        w.Table("s_color" + name + N(sex), "ConstColorBytes", next).Col("b u8 x5");
        const bool hair = name == "Hair";
        const size_t shades = hair ? std::size(HAIR_SHADES) : std::size(SKIN_SHADES);
        for (uint32_t race = 0, row = 0; race < 4; ++race)
            for (uint32_t profession = 0; profession < 11; ++profession) {
                const uint32_t count = race < 3 && profession > 0     ? choices[race][profession - 1]
                                       : race == 3 && profession == 1 ? 2
                                                                      : 0;
                for (uint32_t i = 0; i < count; ++i, ++row)
                    w.Row({hair ? HAIR_SHADES[i % shades] : SKIN_SHADES[i % shades]});
            }
    }
    w.Comment(name + " colour flags: bit 0 offered at character creation.");
    std::vector<uint32_t> flags(next);
    for (uint32_t& flag : flags)
        flag = rng.Chance(70) ? 1 : 0;
    w.Table("s_color" + name + "Flags", "uint32_t", next).Col("_ u32 0..1").Values(flags);
}

std::string ColorContent(uint32_t seed) {
    Rng rng(seed + 41);
    Writer w(
        "Colour content: material dye colours (50 materials x 14 colours, colour 0 the identity bytes), "
        "hair and skin colour lists with their ranges and flags. The ranges follow the appearance "
        "choice counts; the colour bytes and flags are placeholder.",
        seed);
    w.Table("s_materialColor", "ConstColorBytes", 700).Col("b u8 x5");
    for (uint32_t material = 0; material < 50; ++material) {
        w.Comment("material " + N(material));
        w.Row({"128 64 0 64 128"});
        for (uint32_t color = 1; color < 14; ++color)
            w.Row({ColorBytes(rng)});
    }
    CharColors(rng, w, "Hair", HAIR_CHOICES);
    CharColors(rng, w, "Skin", SKIN_CHOICES);
    return w.Text();
}

std::string Composite(uint32_t seed) {
    Rng rng(seed + 42);
    Writer w(
        "Composite textures: rectangles {x0, y0, x1, y1} and per profession, sex and blit id (row "
        "(profession x 2 + sex) x 6 + blit) the first rectangle and 9 component starts. Rectangle 0 is "
        "blit 2's, its far corner filled from that blit's size; rectangle 1 is the empty one of blits "
        "3..5; profession 0, sex 0, blit 0 is fixed; professions 1 and up share one layout of one "
        "rectangle a component at most on blits 0 and 1, fit for the local server's skins; other rectangles "
        "are placeholder.",
        seed);
    std::vector<std::vector<uint32_t>> rects = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    std::vector<std::vector<uint32_t>> rows;
    for (uint32_t profession = 0; profession < 11; ++profession) {
        for (uint32_t sex = 0; sex < 2; ++sex) {
            for (uint32_t blit = 0; blit < 6; ++blit) {
                if (blit >= 2) {
                    rows.push_back({blit == 2 ? 0u : 1u, 0, 0, 0, 0, 0, 0, 0, 0, 1});
                    continue;
                }
                std::vector<uint32_t> row = {uint32_t(rects.size()), 0};
                const bool example = profession == 0 && sex == 0 && blit == 0;
                const uint32_t width = 512, height = blit == 0 ? 256 : 512;
                for (uint32_t component = 0; component < 8; ++component) {
                    uint32_t count = component == 7 ? 0 : rng.Range(0, 2);
                    if (example)
                        count = component == 3 ? 2 : component == 7 ? 0 : 1;
                    for (uint32_t i = 0; i < count; ++i) {
                        if (example && component < 3) {
                            rects.push_back({0, 0, 256, 128});
                        } else if (example && component == 3) {
                            rects.push_back(i == 0 ? std::vector<uint32_t>{256, 128, 512, 256}
                                                   : std::vector<uint32_t>{384, 0, 512, 128});
                        } else {
                            const uint32_t x0 = rng.Range(0, 7) * 64, y0 = rng.Range(0, height / 64 - 1) * 64;
                            rects.push_back({x0, y0, rng.Range(x0 / 64 + 1, 8) * 64,
                                             rng.Range(y0 / 64 + 1, height / 64) * 64});
                        }
                    }
                    row.push_back(row.back() + count);
                }
                (void)width;
                rows.push_back(row);
            }
        }
    }
    // The local server paints every profession's figure from one small skin for both sexes, so the
    // random rectangles above do not fit it: a component of two far-apart rectangles has its second
    // one start beyond the skin's edge, and the blit of that one copies nothing. Every served
    // profession and sex takes the first served profession's sex-0 skin layout on both blits: at most
    // one rectangle a component, so each starts at the corner of the texture it is blitted from (the
    // drawn rectangles stay in the table, unused).
    const std::vector<uint32_t> layout = rows[FIRST_SERVED_PROFESSION * 2 * 6];
    for (uint32_t profession = FIRST_SERVED_PROFESSION; profession < 11; ++profession)
        for (uint32_t sex = 0; sex < 2; ++sex)
            for (uint32_t blit = 0; blit < 2; ++blit)
                rows[(profession * 2 + sex) * 6 + blit] = layout;
    w.Table("s_compositeRect", "ConstCompositeRect", uint32_t(rects.size()))
        .Col("x0 u32 0..512")
        .Col("y0 u32 0..512")
        .Col("x1 u32 0..512")
        .Col("y1 u32 0..512");
    for (const std::vector<uint32_t>& rect : rects)
        w.Row({N(rect[0]), N(rect[1]), N(rect[2]), N(rect[3])});

    w.Table("s_compositeList", "ConstCompositeList", 132).Col("first u32").Col("start u32 0..64 x9");
    for (const std::vector<uint32_t>& row : rows) {
        std::vector<std::string> values;
        for (const uint32_t value : row)
            values.push_back(N(value));
        w.Row(values);
    }
    return w.Text();
}

std::string Costume(uint32_t seed) {
    Rng rng(seed + 43);
    Writer w(
        "Costume sets: per body set 1..23 a word and item keys for 10 profession columns x 4 slots "
        "(column x 4 + slot); per hat set 1..59 a word and an item key per profession column. The words "
        "are fixed, the item keys placeholder.",
        seed);
    std::vector<uint32_t> keys;
    for (uint32_t key = 1; key <= 4000; ++key)
        keys.push_back(key);
    rng.Shuffle(&keys);
    uint32_t next = 0;
    w.Table("s_costumeBody", "ConstCostumeBody", 23).Col("word u32").Col("item u32 1..0xFFFF x40");
    for (uint32_t set = 1; set <= 23; ++set) {
        std::vector<std::string> row = {set <= 21 ? "44" : "0"};
        for (uint32_t i = 0; i < 40; ++i)
            row.push_back(N(keys[next++]));
        w.Row(row);
    }

    w.Table("s_costumeHat", "ConstCostumeHat", 59).Col("word u32").Col("item u32 1..0xFFFF x10");
    for (uint32_t set = 1; set <= 59; ++set) {
        std::vector<std::string> row = {set == 12 ? "41" : set == 49 ? "43" : set == 50 ? "42" : "44"};
        for (uint32_t i = 0; i < 10; ++i)
            row.push_back(N(keys[next++]));
        w.Row(row);
    }
    return w.Text();
}

std::string KeyInfo(uint32_t seed, std::set<uint32_t>* names) {
    Writer w(
        "Bindable actions 128..297: name text and a second text (the same one: the key page describes an "
        "action by its name). Rows of a numbered family share their name text; its words carry the numbers.",
        seed);
    w.Table("s_keyInfo", "ConstKeyInfo", 170).Col("name text").Col("text2 text");
    // Families: {first, last, family}; 150..157 and 198..201 are one family, and so are the seven
    // groups of 229..293.
    const uint32_t families[][3] = {{129, 132, 0}, {150, 157, 1}, {198, 201, 1}, {164, 171, 2},
                                    {180, 181, 3}, {229, 252, 4}, {262, 293, 4}};
    // The names are numbered in two runs of the word list, each action or family taking the next
    // id where it first appears.
    const uint32_t FIRST_RUN = 11395, FIRST_RUN_LAST = 11455, SECOND_RUN = 35131;
    uint32_t next = FIRST_RUN;
    const auto take = [&] {
        const uint32_t id = next;
        next = next == FIRST_RUN_LAST ? SECOND_RUN : next + 1;
        return id;
    };
    uint32_t familyText[5] = {};
    for (uint32_t action = 128; action < 298; ++action) {
        uint32_t* shared = nullptr;
        for (const auto& family : families) {
            if (action >= family[0] && action <= family[1])
                shared = &familyText[family[2]];
        }
        uint32_t name = 0;
        if (!shared)
            name = take();
        else if (*shared)
            name = *shared;
        else
            name = *shared = take();
        names->insert(name);
        w.Row({N(name), N(name)});
    }
    return w.Text();
}

std::string Account(uint32_t seed, TextIds& textIds) {
    Rng rng(seed + 21, &textIds);
    Writer w("Account features: the text id that names each feature.", seed);
    std::vector<uint32_t> names(132);
    for (uint32_t& name : names)
        name = rng.Text();
    w.Table("s_accountFeature", "uint32_t", 132).Col("_ text").Values(names);
    return w.Text();
}

// The texts the placeholder files fix rather than draw: the item elements' first and last rows, the
// books' titles, the first title and the mercenaries' names.
const uint32_t FIXED_TEXTS[] = {2527,  85794, 77031, 77195, 76972, 77149, 82779, 16419,    93656,
                                93657, 93658, 93659, 93660, 93661, 93662, 93663, TEXT_NONE};

const char* const FILE_NAMES[] = {
    "Account.txt",  "ColorContent.txt", "Composite.txt",  "Costume.txt", "Credits.txt", "Effect.txt",
    "Eula.txt",     "Font.txt",         "GuildFiles.txt", "Hero.txt",    "Item.txt",    "ItemPvp.txt",
    "Manifest.txt", "KeyInfo.txt",      "Mission.txt",    "Sealed.txt",  "Skill.txt",   "TextEmb.txt",
    "TextFile.txt", "Title.txt",        "WorldMap.txt",
};

}  // namespace detail

bool FixesText(uint32_t id) {
    return id != detail::TEXT_NONE &&
           std::find(std::begin(detail::FIXED_TEXTS), std::end(detail::FIXED_TEXTS), id) !=
               std::end(detail::FIXED_TEXTS);
}

bool WritesFile(const std::string& name) {
    return std::find(std::begin(detail::FILE_NAMES), std::end(detail::FILE_NAMES), name) !=
           std::end(detail::FILE_NAMES);
}

bool Make(uint32_t seed, const std::string& textEmbFile, const std::set<uint32_t>& reserved,
          std::vector<DataFile>* files, std::string* error) {
    files->clear();
    std::string textEmb;
    if (!detail::TextEmb(seed, textEmbFile, &textEmb, error))
        return false;
    std::set<uint32_t> kept = reserved;
    kept.insert(std::begin(detail::FIXED_TEXTS), std::end(detail::FIXED_TEXTS));
    // The key actions' names are numbered in runs of their own, not drawn.
    const std::string keyInfo = detail::KeyInfo(seed, &kept);
    detail::TextIds texts(kept);
    // In the order of the file names: the draws of the texts, and so the ids each file takes, follow it.
    *files = {
        {"Account.txt", detail::Account(seed, texts)},
        {"ColorContent.txt", detail::ColorContent(seed)},
        {"Composite.txt", detail::Composite(seed)},
        {"Costume.txt", detail::Costume(seed)},
        {"Credits.txt", detail::Credits(seed, texts)},
        {"Effect.txt", detail::Effect(seed)},
        {"Eula.txt", detail::Eula(seed)},
        {"Font.txt", detail::Font(seed)},
        {"GuildFiles.txt", detail::GuildFiles(seed)},
        {"Hero.txt", detail::Hero(seed, texts)},
        {"Item.txt", detail::Item(seed, texts)},
        {"ItemPvp.txt", detail::ItemPvp(seed, texts)},
        {"Manifest.txt", detail::Manifest(seed)},
        {"KeyInfo.txt", keyInfo},
        {"Mission.txt", detail::Mission(seed, texts)},
        {"Sealed.txt", detail::Sealed(seed)},
        {"Skill.txt", detail::Skill(seed, texts)},
        {"TextEmb.txt", textEmb},
        {"TextFile.txt", detail::TextFile(seed)},
        {"Title.txt", detail::Title(seed, texts)},
        {"WorldMap.txt", detail::WorldMap(seed)},
    };
    return true;
}

}  // namespace ConstPlaceholders
