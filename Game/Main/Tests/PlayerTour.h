// The player's tour's harness: the running program's interface dump read as frames, people and
// the game view's windows, the tour's server and program and the keys and clicks sent to them, the
// steps many legs take (log in, play, travel, the start menu), and the readability rule that every
// dump a leg looks at is judged by.
#pragma once

#include "Game/Main/Tests/VhProcess.h"
#include "Game/Ui/Char/UiChSelect.h"
#include "tools/TextNames.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <utility>

namespace PlayerTourTesting {

using namespace VhProcessTesting;

// One visible frame of the dump: its rectangle in window pixels from the top-left.
struct DumpFrame {
    uint32_t id = 0;
    uint32_t parent = 0;
    uint32_t code = 0;
    std::string kind;
    int x = 0, y = 0, w = 0, h = 0;
    bool enabled = false;
    std::string text;
    // How its text fits (the dump's fit line): laid whole, the box the laid lines cover, and the
    // width its longest line would take unbroken.
    bool measured = false, whole = true;
    int tx = 0, ty = 0, tw = 0, th = 0, needed = 0;
    // Where its ancestors' clip rectangle cuts it (the dump's clip line): the part that shows.
    bool clipped = false;
    int vx = 0, vy = 0, vw = 0, vh = 0;
    int CentreX() const { return x + w / 2; }
    int CentreY() const { return y + h / 2; }
    bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
struct DumpAgent {
    uint32_t id = 0;
    uint32_t type = 0;
    int x = 0, y = 0;
    bool shown = false;
    std::string name;
    // A character's health as its bars draw it (thousandths; -1 unknown) and its view's status.
    int health = -1;
    uint32_t status = 0;
};
// A row of the game view's floating dialog table: its window's frame while open (else 0) and its
// name in the program's table.
struct DumpDialog {
    uint32_t row = 0;
    uint32_t frame = 0;
    std::string name;
};
// A game window's caption: the pixel rows along its top where a drag takes it and its title reads.
struct DumpCaption {
    uint32_t window = 0;
    int y = 0, h = 0;
};
// An item shown by an item picture (a bag's slot, an equipment slot, a vendor's row): the frame
// that draws it, the item and the count shown.
struct DumpItem {
    uint32_t frame = 0;
    uint32_t item = 0;
    uint32_t count = 0;
};
struct Dump {
    int width = 0, height = 0;
    std::vector<DumpFrame> frames;
    std::vector<DumpItem> items;
    std::vector<DumpCaption> captions;
    std::vector<DumpAgent> agents;
    std::vector<DumpDialog> dialogs;
    uint32_t self = 0, target = 0;
    bool inGame = false;
    // While the pre-game scene shows: whether its camera has come to rest (-1: no scene).
    int pregameAtRest = -1;
    // The keys and buttons the program had taken when it wrote the dump, and the dump's number.
    int64_t inputs = -1;
    int64_t number = 0;

    std::vector<const DumpFrame*> Find(const std::function<bool(const DumpFrame&)>& match) const {
        std::vector<const DumpFrame*> found;
        for (const DumpFrame& frame : frames)
            if (match(frame))
                found.push_back(&frame);
        return found;
    }
    // The topmost frame whose text holds the words (of the kind, when one is named).
    const DumpFrame* WithText(const std::string& words, const std::string& kind = "") const {
        const DumpFrame* best = nullptr;
        for (const DumpFrame& frame : frames)
            if (frame.text.find(words) != std::string::npos && (kind.empty() || frame.kind == kind))
                best = &frame;
        return best;
    }
    const DumpFrame* ById(uint32_t id) const {
        for (const DumpFrame& frame : frames)
            if (frame.id == id)
                return &frame;
        return nullptr;
    }
    DumpFrame* ById(uint32_t id) { return const_cast<DumpFrame*>(std::as_const(*this).ById(id)); }
    // The open window of the dialog table's row (null: not open, or not drawn).
    const DumpFrame* Dialog(uint32_t row) const {
        for (const DumpDialog& dialog : dialogs)
            if (dialog.row == row && dialog.frame)
                return ById(dialog.frame);
        return nullptr;
    }
    bool IsBelow(const DumpFrame& frame, uint32_t ancestor) const {
        for (const DumpFrame* at = &frame; at; at = ById(at->parent))
            if (at->parent == ancestor)
                return true;
        return false;
    }
    const DumpAgent* Agent(uint32_t id) const {
        for (const DumpAgent& agent : agents)
            if (agent.id == id)
                return &agent;
        return nullptr;
    }
    const DumpAgent* AgentNamed(const std::string& name) const {
        for (const DumpAgent& agent : agents)
            if (agent.name == name)
                return &agent;
        return nullptr;
    }
    // Every visible text, one per line, for failure messages.
    std::string Texts() const {
        std::string all;
        for (const DumpFrame& frame : frames)
            if (!frame.text.empty())
                all += std::to_string(frame.id) + " " + frame.kind + " (" + std::to_string(frame.x) + "," +
                       std::to_string(frame.y) + " " + std::to_string(frame.w) + "x" +
                       std::to_string(frame.h) + "): " + frame.text + "\n";
        return all;
    }
};

inline std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// The dump's escapes undone, but a line break stays "\n" so that a text reads on one line.
inline std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out += next == 't' ? std::string("\t") : next == 'n' ? std::string(" / ") : std::string(1, next);
        } else {
            out += text[i];
        }
    }
    return out;
}

inline bool ParseDump(const std::string& bytes, Dump* dump) {
    std::istringstream lines(bytes);
    std::string line;
    bool screen = false;
    while (std::getline(lines, line)) {
        const std::vector<std::string> f = Fields(line);
        const auto number = [&](size_t i) { return i < f.size() ? std::atoi(f[i].c_str()) : 0; };
        if (f[0] == "screen" && f.size() == 3) {
            dump->width = number(1);
            dump->height = number(2);
            screen = true;
        } else if (f[0] == "input" && f.size() == 3) {
            dump->inputs = std::atoll(f[1].c_str());
            dump->number = std::atoll(f[2].c_str());
        } else if (f[0] == "frame" && f.size() == 11) {
            DumpFrame frame;
            frame.id = uint32_t(number(1));
            frame.parent = uint32_t(number(2));
            frame.code = uint32_t(number(3));
            frame.kind = f[4];
            frame.x = number(5);
            frame.y = number(6);
            frame.w = number(7);
            frame.h = number(8);
            frame.enabled = number(9) != 0;
            frame.text = Unescape(f[10]);
            dump->frames.push_back(frame);
        } else if (f[0] == "fit" && f.size() == 8) {
            if (DumpFrame* frame = dump->ById(uint32_t(number(1)))) {
                frame->measured = true;
                frame->whole = number(2) != 0;
                frame->tx = number(3);
                frame->ty = number(4);
                frame->tw = number(5);
                frame->th = number(6);
                frame->needed = number(7);
            }
        } else if (f[0] == "clip" && f.size() == 6) {
            if (DumpFrame* frame = dump->ById(uint32_t(number(1)))) {
                frame->clipped = true;
                frame->vx = number(2);
                frame->vy = number(3);
                frame->vw = number(4);
                frame->vh = number(5);
            }
        } else if (f[0] == "dialog" && f.size() == 4) {
            dump->dialogs.push_back({uint32_t(number(1)), uint32_t(number(2)), Unescape(f[3])});
        } else if (f[0] == "caption" && f.size() == 4) {
            dump->captions.push_back({uint32_t(number(1)), number(2), number(3)});
        } else if (f[0] == "item" && f.size() == 4) {
            dump->items.push_back({uint32_t(number(1)), uint32_t(number(2)), uint32_t(number(3))});
        } else if (f[0] == "self" && f.size() == 2) {
            dump->self = uint32_t(number(1));
            dump->inGame = true;
        } else if (f[0] == "pregame" && f.size() == 2) {
            dump->pregameAtRest = number(1);
        } else if (f[0] == "target" && f.size() == 2) {
            dump->target = uint32_t(number(1));
        } else if (f[0] == "vital" && f.size() == 4) {
            for (DumpAgent& agent : dump->agents)
                if (agent.id == uint32_t(number(1))) {
                    agent.health = number(2);
                    agent.status = uint32_t(number(3));
                }
        } else if (f[0] == "agent" && f.size() == 7) {
            DumpAgent agent;
            agent.id = uint32_t(number(1));
            agent.type = uint32_t(number(2));
            agent.x = number(3);
            agent.y = number(4);
            agent.shown = number(5) != 0;
            agent.name = Unescape(f[6]);
            dump->agents.push_back(agent);
        } else {
            return false;
        }
    }
    return screen;
}

// Every game window on the screen has its caption, and no frame inside the window reaches into it:
// the title reads where a drag takes the window.
inline void ExpectTitlesClear(const Dump& d) {
    for (const DumpFrame& window : d.frames) {
        if (window.kind != "Window")
            continue;
        const auto caption = std::find_if(d.captions.begin(), d.captions.end(),
                                          [&](const DumpCaption& c) { return c.window == window.id; });
        if (caption == d.captions.end())
            continue;  // an untitled window: a frame look, no caption
        EXPECT_GT(caption->h, 0) << "window " << window.id << " (" << window.text << ")";
        const int top = caption->y, bottom = caption->y + caption->h;
        EXPECT_TRUE(top >= window.y && bottom <= window.y + window.h)
            << "window " << window.id << " (" << window.text << ") at " << window.y << " " << window.h
            << " high has its caption at " << top << " to " << bottom;
        // A window of its own inside this one (a message the window shows over itself) is no
        // content of it: it stands over the window whole, title and all, while it is open.
        const auto ownContent = [&](const DumpFrame& f) {
            for (const DumpFrame* at = &f; at && at->id != window.id; at = d.ById(at->parent))
                if (at->kind == "Window")
                    return false;
            return true;
        };
        for (const DumpFrame& f : d.frames) {
            if (!d.IsBelow(f, window.id) || f.w <= 0 || f.h <= 0 || !ownContent(f))
                continue;
            const bool across = f.x < window.x + window.w && window.x < f.x + f.w;
            EXPECT_FALSE(across && f.y < bottom && top < f.y + f.h)
                << "frame " << f.id << " (" << f.kind << " \"" << f.text << "\") at " << f.x << "," << f.y
                << " " << f.w << "x" << f.h << " covers the title of window " << window.id << " ("
                << window.text << "), rows " << top << " to " << bottom;
        }
    }
}

// The words of texts that the generator could only name after their table and row, up to their
// first parameter.
inline std::vector<std::string> TableRowWords() {
    std::set<std::string> out;
    for (const auto& [id, words] : TextNames::TableRowWords()) {
        std::string lead = words.substr(0, words.find('%'));
        while (!lead.empty() && (lead.back() == ' ' || lead.back() == ':' || lead.back() == ','))
            lead.pop_back();
        if (lead.size() >= 4)
            out.insert(lead);
    }
    return {out.begin(), out.end()};
}

// The text holds the words whole, not as a part of a longer word or number.
inline bool HoldsWords(const std::string& text, const std::string& words) {
    for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) {
        const size_t end = at + words.size();
        if ((at == 0 || !isalnum(uint8_t(text[at - 1]))) &&
            (end == text.size() || !isalnum(uint8_t(text[end]))))
            return true;
    }
    return false;
}

// ---- The readability rule, judged on every dump a leg looks at ----

// One thing a person could not read on a screen: which rule it breaks, the frame it is in, the
// text it shows, and the numbers that show it.
struct Finding {
    std::string rule;
    uint32_t frame = 0;
    std::string text;
    std::string detail;
    // Findings of one rule and text are one, but for texts still empty, which are each frame's.
    std::string Key() const {
        return rule + ": \"" + text + "\"" + (text.empty() ? " (frame " + std::to_string(frame) + ")" : "");
    }
};

// Findings whose faults are being mended elsewhere, each with the list its fault is on; a row goes
// once its mend lands. A finding that matches a row is reported as known instead of failing.
struct KnownFinding {
    const char* rule;         // the rule it breaks
    const char* pattern;      // a regular expression the text matches
    const char* fault;        // the fault, by the list it is on
    const char* detail = "";  // a regular expression the finding's detail matches, when not empty
};
const KnownFinding KNOWN_FINDINGS[] = {
    {"two people of one name", "^(Supplies|Skill|Someone)$",
     "names: every person reads \"Supplies\", both gadgets \"Skill\""},
    {"text taller than its frame", "^(Name your character|Drag to turn the camera)$",
     "screens: the creation's name page heading cut at the top"},
    {"", "^(Guest invitations|Alliance invitations)$",
     "tour: the guild window's invitation headings drawn above their frames"},
    {"cut text", "^Online$", "tour: the status list sized before its words arrive"},
};

inline bool IsKnown(const Finding& finding, const KnownFinding** row = nullptr) {
    for (const KnownFinding& known : KNOWN_FINDINGS) {
        if (known.rule[0] && finding.rule != known.rule)
            continue;
        if (known.detail[0] && !std::regex_search(finding.detail, std::regex(known.detail)))
            continue;
        if (std::regex_search(finding.text, std::regex(known.pattern))) {
            if (row)
                *row = &known;
            return true;
        }
    }
    return false;
}

// Words the program shows only when it could not find a text's own: an unresolved id, or a name the
// text generator made of a code, a table or a row.
inline bool ReadsAsGenerated(const std::string& text, std::string* why) {
    static const std::pair<std::regex, const char*> PATTERNS[] = {
        {std::regex("Text [0-9]+"), "an unresolved text id"},
        {std::regex("(^|[^A-Za-z])Vn [A-Za-z]"), "a code name"},
        {std::regex("Credits [0-9]+ line"), "a table row's name"},
        {std::regex("[a-z] desc [0-9]+"), "a table row's name"},
        {std::regex("^Frame [0-9]+$"), "a frame's name"},
        {std::regex("Forced prompt"), "a prompt's code name"},
        {std::regex("^Hero [0-9]+$"), "a numbered placeholder"},
        {std::regex(": (what the skill does|in short)"), "a generated description"},
    };
    for (const auto& [pattern, what] : PATTERNS)
        if (std::regex_search(text, pattern)) {
            *why = what;
            return true;
        }
    static const std::vector<std::string> tableRows = TableRowWords();
    for (const std::string& words : tableRows)
        if (HoldsWords(text, words)) {
            *why = "words made of a table's name, \"" + words + "\"";
            return true;
        }
    return false;
}

inline bool EndsInEllipsis(const std::string& text) {
    const std::string dots = "...", ellipsis = "\u2026";
    const auto ends = [&](const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    return ends(dots) || ends(ellipsis);
}

inline std::string Box(int x, int y, int w, int h) {
    return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h);
}

// The windows of a dump in drawing order: the game windows and the game view's open dialogs.
inline std::vector<const DumpFrame*> Windows(const Dump& d) {
    std::vector<const DumpFrame*> found;
    for (const DumpFrame& f : d.frames) {
        const bool dialog = std::any_of(d.dialogs.begin(), d.dialogs.end(),
                                        [&](const DumpDialog& row) { return row.frame == f.id; });
        if ((f.kind == "Window" || dialog) && f.w > 0 && f.h > 0)
            found.push_back(&f);
    }
    return found;
}

// The game view, its place under the interface's root, and the parts of its heads-up display.
constexpr uint32_t GM_VIEW_CODE = 6;
constexpr uint32_t HUD_SKILL_BAR = 113;
const std::pair<uint32_t, const char*> HUD_PARTS[] = {
    {HUD_SKILL_BAR, "the skill bar"}, {121, "the health bar"}, {120, "the energy bar"}, {14, "the compass"},
    {122, "the start menu's bar"},    {13, "the chat"},
};
// A face's skin tone in a picture of a figure: red well above green, green above blue.
inline bool SkinTone(uint32_t p) {
    const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    return r > 150 && r - g >= 25 && r - g <= 75 && g - b >= 15 && g - b <= 70 && b > 70;
}

// The party window and the outpost's mission panel.
constexpr uint32_t GM_VIEW_CHILD_PARTY = 99, GM_VIEW_CHILD_PARTY_MISSION = 100;

// A child of the game view, by its code.
inline const DumpFrame* GameViewChild(const Dump& d, uint32_t code) {
    for (const DumpFrame& f : d.frames)
        if (f.code == code && d.ById(f.parent) && d.ById(f.parent)->code == GM_VIEW_CODE)
            return &f;
    return nullptr;
}
// The party window's invite control: its name field (an edit) and the invite button before it.
inline const DumpFrame* PartyInviteButton(const Dump& d) {
    const DumpFrame* party = GameViewChild(d, GM_VIEW_CHILD_PARTY);
    if (!party)
        return nullptr;
    for (const DumpFrame& edit : d.frames)
        if (edit.kind == "Edit" && d.IsBelow(edit, party->id))
            for (const DumpFrame& f : d.frames)
                if (f.parent == edit.parent && f.code == 0 && f.id != edit.id)
                    return &f;
    return nullptr;
}
// The mission button of the outpost's mission panel, which lists the missions to choose from.
inline const DumpFrame* MissionSelectButton(const Dump& d) {
    const DumpFrame* panel = GameViewChild(d, GM_VIEW_CHILD_PARTY_MISSION);
    for (const DumpFrame& f : d.frames)
        if (panel && f.kind == "Button" && f.text == "Select" && d.IsBelow(f, panel->id))
            return &f;
    return nullptr;
}

// The parts of the heads-up display a window must leave free, by their codes under the game view:
// what a person watches while playing.
const std::pair<uint32_t, const char*> HUD_WATCHED[] = {
    {HUD_SKILL_BAR, "the skill bar"}, {121, "the health bar"}, {120, "the energy bar"}, {13, "the chat"}};

// What the world's tables call things that are no person, by their words: a person who goes by
// one of them wears another text's words (a skill's name as a hero's).
inline const std::map<std::string, std::string>& ThingNames() {
    static const std::map<std::string, std::string> s_names = [] {
        std::map<std::string, std::string> names;
        const struct {
            const char* table;
            const char* member;
            const char* what;
        } kinds[] = {
            {"s_skill", "name", "a skill's name"},       {"s_missionClientData", "name", "a place's name"},
            {"s_titleClientData", "name", "a title"},    {"s_attrib", "name", "an attribute's name"},
            {"s_itemPvpItem", "name", "an item's name"}, {"s_itemElement", "name", "a material's name"},
        };
        for (const auto& kind : kinds)
            for (const auto& [id, words] : TextNames::TableTexts(kind.table, kind.member))
                names.emplace(words, kind.what);
        return names;
    }();
    return s_names;
}

// Whether the edge that cuts a frame above or below is a page that scrolls: the ancestor whose edge
// the shown part ends at sits beside a scroll bar that shows. A row half out of a scrolling list is
// what scrolling shows, and a person scrolls to read it; anywhere else a cut hides letters for good.
inline bool CutByAScrollingPage(const Dump& d, const DumpFrame& f) {
    for (const DumpFrame* at = d.ById(f.parent); at; at = d.ById(at->parent)) {
        const bool top = std::abs(at->y - f.vy) <= 1 && f.vy > f.y;
        const bool bottom = std::abs(at->y + at->h - (f.vy + f.vh)) <= 1 && f.vy + f.vh < f.y + f.h;
        if (!top && !bottom)
            continue;
        const DumpFrame* holder = d.ById(at->parent);
        // A view (the chat's log) scrolls its list by pixels, with or without a bar: its oldest
        // line half out at the top is what scrolling shows too.
        const auto view = [&](const DumpFrame* g) { return g && g->kind == "View"; };
        if (view(at) || view(holder) || (holder && view(d.ById(holder->parent))))
            return true;
        return holder && std::any_of(d.frames.begin(), d.frames.end(), [&](const DumpFrame& g) {
                   return g.kind == "Scroll" && g.h > g.w && g.parent == holder->id;
               });
    }
    return false;
}

// A frame's text box: where its laid lines lie when the dump measured them, else the frame.
inline std::array<int, 4> TextBox(const DumpFrame& f) {
    return f.measured ? std::array<int, 4>{f.tx, f.ty, f.tw, f.th} : std::array<int, 4>{f.x, f.y, f.w, f.h};
}

// Whether a text's letters reach past an area (its frame, or what its parents let show), as a
// person sees them: a laid line's box is taller than its letters, with a margin over the capitals
// (for accents) and one under the baseline (for descenders). A text whose letters use neither
// margin may reach into it by that much; a pixel of rounding aside, every other overhang cuts
// letters.
inline bool LettersPast(const std::string& text, const std::array<int, 4>& box,
                        const std::array<int, 4>& area) {
    const auto [x, y, w, h] = box;
    if (x < area[0] - 1 || x + w > area[0] + area[2] + 1)
        return true;
    size_t lines = 1;
    for (size_t at = text.find(" / "); at != std::string::npos; at = text.find(" / ", at + 3))
        ++lines;
    const float line = float(h) / float(lines);
    const bool descenders = text.find_first_of("gjpqy,;()[]{}|@$") != std::string::npos;
    const bool accents = std::any_of(text.begin(), text.end(), [](char c) { return uint8_t(c) >= 0x80; });
    const int below = descenders ? 1 : std::max(1, int(line * 0.2f));
    const int above = accents ? 1 : std::max(1, int(line * 0.15f));
    return y < area[1] - above || y + h > area[1] + area[3] + below;
}

inline bool Overlaps(const std::array<int, 4>& a, const std::array<int, 4>& b) {
    return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

// Whether a window of the given size finds a place on the screen that covers none of the boxes:
// tried at the screen's edges and a few pixels beside each box.
inline bool RoomElsewhere(const Dump& d, int w, int h, const std::vector<std::array<int, 4>>& boxes) {
    constexpr int GAP = 4;
    std::vector<int> xs = {0, d.width - w}, ys = {0, d.height - h};
    for (const auto& b : boxes) {
        xs.insert(xs.end(), {b[0] + b[2] + GAP, b[0] - GAP - w});
        ys.insert(ys.end(), {b[1] + b[3] + GAP, b[1] - GAP - h});
    }
    for (int x : xs)
        for (int y : ys) {
            if (x < 0 || y < 0 || x + w > d.width || y + h > d.height)
                continue;
            if (std::none_of(boxes.begin(), boxes.end(), [&](const auto& b) {
                    return Overlaps({x, y, w, h}, b);
                }))
                return true;
        }
    return false;
}

// The rule: every text reads as words, none generated, none another text's words in a person's place;
// no two people share a name; every text lies whole inside its frame and inside what its parents let
// show, or ends in an ellipsis where it was shortened; no window lies over another window's text or
// over the heads-up display a person watches, and no overlay's text runs over a window's; every
// window lies inside the client area.
inline std::vector<Finding> ReadabilityFindings(const Dump& d) {
    std::vector<Finding> found;
    for (const DumpFrame& f : d.frames) {
        const std::string where = f.kind + " at " + Box(f.x, f.y, f.w, f.h);
        std::string why;
        if (ReadsAsGenerated(f.text, &why))
            found.push_back({"generated words", f.id, f.text, why + ", " + where});
        if (f.kind == "TextButton" && f.text.empty())
            found.push_back({"unlabelled button", f.id, "", where});
        if (f.text.empty() || f.w <= 0 || f.h <= 0)
            continue;
        // A parent that clips (a scrolled page, a window's client) hides what lies past it: a text
        // it cuts shows in part. One it hides whole is not shown at all.
        if (f.clipped && f.vw > 0 && f.vh > 0) {
            const auto [x, y, w, h] = TextBox(f);
            // A scrolling page cuts rows at its top and bottom, never at its sides.
            const bool scrolled = CutByAScrollingPage(d, f);
            const std::array<int, 4> shows = {f.vx, scrolled ? y : f.vy, f.vw, scrolled ? h : f.vh};
            if (LettersPast(f.text, {x, y, w, h}, shows))
                found.push_back({"text cut by its parent", f.id, f.text,
                                 "text " + Box(x, y, w, h) + " shows only in " + Box(f.vx, f.vy, f.vw, f.vh) +
                                     ", " + where});
        }
        if (!f.measured)
            continue;
        const std::string measured = "text " + Box(f.tx, f.ty, f.tw, f.th) + " needing " +
                                     std::to_string(f.needed) + " wide, in " + where;
        // A leader of dots (a book's contents) is cut to the room it fills by design.
        const bool leader = f.text.find_first_not_of(". ") == std::string::npos;
        if (!f.whole && !EndsInEllipsis(f.text) && !leader)
            found.push_back({"cut text", f.id, f.text, "not laid whole: " + measured});
        else if (f.tx < f.x - 1 || f.tx + f.tw > f.x + f.w + 1)
            found.push_back({"text wider than its frame", f.id, f.text, measured});
        else if (LettersPast(f.text, {f.tx, f.ty, f.tw, f.th}, {f.x, f.y, f.w, f.h}))
            found.push_back({"text taller than its frame", f.id, f.text, measured});
    }
    std::map<std::string, uint32_t> names;
    for (const DumpAgent& a : d.agents) {
        if (!a.shown || a.name.empty())
            continue;
        const auto [at, added] = names.emplace(a.name, a.id);
        if (!added && at->second != a.id)
            found.push_back({"two people of one name", a.id, a.name,
                             "agents " + std::to_string(at->second) + " and " + std::to_string(a.id)});
        if (const auto thing = ThingNames().find(a.name); thing != ThingNames().end())
            found.push_back({"another text's words as a person's name", a.id, a.name,
                             thing->second + " as the name of agent " + std::to_string(a.id)});
    }
    // The heads-up display's parts a person watches: the skill bar and the bars whole, the chat by
    // the lines it shows.
    std::vector<std::pair<const DumpFrame*, std::array<int, 4>>> hud;
    for (const DumpFrame& f : d.frames) {
        const DumpFrame* parent = d.ById(f.parent);
        if (!parent || parent->code != GM_VIEW_CODE || f.w <= 0 || f.h <= 0)
            continue;
        for (const auto& [code, what] : HUD_WATCHED) {
            if (f.code != code)
                continue;
            if (code != 13) {
                hud.push_back({&f, {f.x, f.y, f.w, f.h}});
                continue;
            }
            for (const DumpFrame& line : d.frames)
                if (!line.text.empty() && d.IsBelow(line, f.id))
                    hud.push_back({&f, TextBox(line)});
        }
    }
    const auto hudName = [](const DumpFrame& part) {
        for (const auto& [code, what] : HUD_WATCHED)
            if (part.code == code)
                return std::string(what);
        return std::string();
    };
    const std::vector<const DumpFrame*> windows = Windows(d);
    // The heads-up display's watched parts whole: what a window that opens keeps clear of.
    std::vector<std::array<int, 4>> hudFrames;
    for (const DumpFrame& f : d.frames) {
        const DumpFrame* parent = d.ById(f.parent);
        if (parent && parent->code == GM_VIEW_CODE && f.w > 0 && f.h > 0)
            for (const auto& [code, what] : HUD_WATCHED)
                if (f.code == code)
                    hudFrames.push_back({f.x, f.y, f.w, f.h});
    }
    // A window in front of others stands over them only where the screen had no free place for it:
    // then it shows whole in front, and the ones it covers wait behind it.
    const auto hadNoRoom = [&](size_t front) {
        const DumpFrame& over = *windows[front];
        std::vector<std::array<int, 4>> boxes = hudFrames;
        for (size_t k = 0; k < front; ++k)
            if (!d.IsBelow(over, windows[k]->id) && !d.IsBelow(*windows[k], over.id))
                boxes.push_back({windows[k]->x, windows[k]->y, windows[k]->w, windows[k]->h});
        return !RoomElsewhere(d, over.w, over.h, boxes);
    };
    for (size_t i = 0; i < windows.size(); ++i) {
        const DumpFrame& w = *windows[i];
        if (w.x < 0 || w.y < 0 || w.x + w.w > d.width || w.y + w.h > d.height)
            found.push_back({"window outside the client area", w.id, w.text,
                             Box(w.x, w.y, w.w, w.h) + " in " + std::to_string(d.width) + "x" +
                                 std::to_string(d.height)});
        const std::array<int, 4> wBox = {w.x, w.y, w.w, w.h};
        // A game master's developer dialogs take the screen on purpose.
        const bool developer = w.text.rfind("DlgDev", 0) == 0;
        for (const auto& [part, box] : hud)
            if (!developer && !d.IsBelow(*part, w.id) && Overlaps(wBox, box)) {
                found.push_back({"window over the heads-up display", w.id, w.text,
                                 Box(w.x, w.y, w.w, w.h) + " over " + hudName(*part) + " at " +
                                     Box(box[0], box[1], box[2], box[3])});
                break;
            }
        // A window hides what lies under it: no window opens over another window's text. A frame of
        // the game view's table that draws no window (an overlay) shows the texts under it, and its
        // own texts never run over them.
        for (size_t j = i + 1; j < windows.size(); ++j) {
            const DumpFrame& over = *windows[j];
            if (d.IsBelow(over, w.id) || d.IsBelow(w, over.id))
                continue;
            // Over the windows too, for the same reason.
            if (over.text.rfind("DlgDev", 0) == 0)
                continue;
            const bool window = over.kind == "Window";
            if (window && hadNoRoom(j))
                continue;
            for (const DumpFrame& f : d.frames) {
                if (f.text.empty() || !(f.id == w.id || d.IsBelow(f, w.id)))
                    continue;
                const std::array<int, 4> box = TextBox(f);
                if (window) {
                    // A window's own text is its title, which its caption shows, not its whole box.
                    if (f.id == w.id)
                        continue;
                    if (Overlaps(box, {over.x, over.y, over.w, over.h})) {
                        found.push_back({"window over another window's text", f.id, f.text,
                                         "under window " + std::to_string(over.id) + " (" + over.text +
                                             ") at " + Box(over.x, over.y, over.w, over.h)});
                        break;
                    }
                    continue;
                }
                for (const DumpFrame& g : d.frames) {
                    if (g.text.empty() || !(g.id == over.id || d.IsBelow(g, over.id)))
                        continue;
                    const std::array<int, 4> gBox = TextBox(g);
                    if (Overlaps(box, gBox)) {
                        found.push_back({"text under another window's text", f.id, f.text,
                                         "under \"" + g.text + "\" of window " + std::to_string(over.id) +
                                             " (" + over.text + ") at " +
                                             Box(gBox[0], gBox[1], gBox[2], gBox[3])});
                        break;
                    }
                }
            }
        }
    }
    return found;
}

// The local server's people and places the tour meets.
constexpr uint32_t MERCHANT = 40;
constexpr uint32_t GM_VIEW_CHILD_WORLD_MAP_CODE = 146;
constexpr uint32_t HUD_START_MENU = 122;
// The account hint popup the second outpost's notice brings.
constexpr uint32_t HINT_POPUP_CODE = 296;
// The auxiliary inventory: the game view's floating window 20, its child 19 + 20.
constexpr uint32_t GM_VIEW_DIALOG_INV_AUXILIARY = 39;
// The places of the local server's world, by the names their tags show.
const std::string SECOND_OUTPOST = "Gold Heights";
const std::string MISSION_OUTPOST = "Oak Point";
const std::string MISSION_MAP = "Frost Glade";

// Every wait of the tour is for an event: a frame in the dump, a line of a log, the program's end.
// This bound only ends a wait for an event that never comes, however loaded the machine.
constexpr unsigned kWatchdogMs = 300000;
// The program writes its interface dump four times a second, counted in the time its frames take.
constexpr int64_t kDumpsASecond = 4;

// A leg starts a server and a program and plays through windows: on a loaded machine one leg runs
// for longer than a unit case may before it counts as hung, while each of its waits stays bounded
// by the watchdog above. The test program's case limit is read when the tests start.
const bool s_legLimit = [] {
    setenv("HV_TEST_CASE_LIMIT_S", "1500", 0);
    return true;
}();

// Where the tour stands; a leg reaches what it needs from wherever the last one left it.
enum class Stage { None, LoginScreen, CharacterList, Outpost };

class Tour : public VhProcessXvfb {
public:
    std::string DumpFile() const { return m_dir.File("ui.txt"); }

    // The program, started as the run command starts it, with its interface dump.
    void StartGame() {
        ASSERT_TRUE(m_display.Running()) << m_display.Error();
        if (m_server <= 0) {
            ASSERT_NO_FATAL_FAILURE(Prepare());
            // The tour's parts start from one archive that a whole start-up download filled (with
            // the tour's preferences in it): each part's program then only finds its files current.
            ASSERT_NO_FATAL_FAILURE(CopySharedArchive(*this, "tour-archive", kTourPrefs));
            ASSERT_NO_FATAL_FAILURE(CapTheFrameRate());
            ASSERT_NO_FATAL_FAILURE(StartServer());
            ASSERT_FALSE(m_portalPort.empty()) << ServerLog();
        }
        std::filesystem::remove(DumpFile());
        std::vector<std::string> env = DisplayEnv();
        // No sound card here: OpenAL Soft plays into its null output.
        env.push_back("ALSOFT_DRIVERS=null");
        env.push_back("VH_PORTAL_PORT=" + m_portalPort);
        env.push_back("VH_UI_DUMP=" + DumpFile());
        // Each run's log apart, the earlier ones kept for a person to read.
        if (std::filesystem::exists(m_dir.File("game/Vh.log")))
            std::filesystem::rename(m_dir.File("game/Vh.log"),
                                    m_dir.File("game/Vh-" + std::to_string(++m_runs) + ".log"));
        pid = Start({"-log", "-nopatchui", "-authsrv", "127.0.0.1:" + m_loginPort, "-portal", "127.0.0.1"},
                    env);
        stage = Stage::None;
        walked = false;
        window.clear();
        m_sent = 0;
        m_judged.clear();
        m_seen.clear();
        // The start-up download comes first; on a loaded machine it takes minutes, so it is waited
        // for while the logs grow.
        ASSERT_TRUE(Testing::WaitWhileMoving(
            [&] {
                Dump dump;
                return ReadDump(&dump) &&
                       !dump.Find([](const DumpFrame& f) { return f.kind == "Edit"; }).empty();
            },
            [&] { return ServerLog().size() + Log().size(); }, kWatchdogMs))
            << Log() << ServerLog();
        ASSERT_TRUE(Testing::WaitUntil([&] { return !(window = Window()).empty(); }, kWatchdogMs));
        EXPECT_NE(std::string::npos, Log().find("VH_UI_DUMP: the visible interface is written to")) << Log();
        stage = Stage::LoginScreen;
    }

    // The tour's program draws at most 30 frames a second, as for a player who chose that cap on
    // the Options' advanced graphics page: the legs read the interface four times a second, and
    // every frame past what they need costs the processors the other tests share. The cap goes
    // where the program keeps its local preferences outside the archive, which it reads while its
    // archive holds none and saves into the archive with its own; the Options' frame rate list
    // stays open to the legs, as it would not be under the frame rate switch.
    static constexpr const char* kTourPrefs = "[Prefs]\nFpsLimit=1\n";
    void CapTheFrameRate() { m_dir.Write("game/Vh.prefs", kTourPrefs); }

    // Whether the tour's local server runs (it starts with the first program).
    bool ServerRuns() const { return m_server > 0; }
    // The run command run again: the program and the local server end, and the server starts
    // afresh in the same folder (its earlier log kept beside), keeping what it keeps there; the
    // program is started again by the next StartGame.
    void RestartServer() {
        if (pid > 0 && Alive()) {
            kill(pid, SIGINT);
            EXPECT_EQ(0, Wait(pid, kWatchdogMs)) << GameLog();
        }
        stage = Stage::None;
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            EXPECT_EQ(0, Wait(m_server, kServerStartMs));
            m_server = 0;
        }
        std::filesystem::rename(m_dir.File("server.out"),
                                m_dir.File("server-" + std::to_string(++m_serverRuns) + ".out"));
        ASSERT_NO_FATAL_FAILURE(StartServer());
        ASSERT_FALSE(m_portalPort.empty()) << ServerLog();
    }

    // The same, with every character's inventory forgotten first: the server keeps them beside its
    // characters, and a leg that needs Hero's starting inventory starts the server without them.
    void RestartServerWithStartingInventories() {
        std::filesystem::remove(m_dir.File("VhServer.inventories"));
        ASSERT_NO_FATAL_FAILURE(RestartServer());
    }

    bool ReadDump(Dump* dump) {
        *dump = Dump();
        const std::string bytes = m_dir.Read("ui.txt");
        return !bytes.empty() && ParseDump(bytes, dump);
    }
    // Reads the dump until it shows what is asked (or the watchdog ends); the last one read stays.
    // The dump it stops at is judged by the readability rule.
    bool WaitDump(const std::function<bool(const Dump&)>& pred, Dump* dump,
                  unsigned timeoutMs = kWatchdogMs) {
        const bool shown = Testing::WaitUntil([&] { return ReadDump(dump) && pred(*dump); }, timeoutMs);
        if (shown)
            Judge(*dump, "");
        return shown;
    }
    // The window resized as a player drags it, until the game view's dump shows the new size.
    bool Resize(int width, int height, Dump* dump) {
        Xdotool({"windowsize", window, std::to_string(width), std::to_string(height)});
        return WaitDump([&](const Dump& d) { return d.width == width && d.height == height && d.inGame; },
                        dump);
    }
    // Waits until the program has taken every key and button sent to it, then for the dump a second
    // of frames after the one that first showed them taken: what they set off over those frames
    // shows there. A leg that asks whether something did not happen asks this dump.
    bool Settle(Dump* dump) {
        if (!WaitDump([&](const Dump& d) { return d.inputs >= int64_t(m_sent); }, dump))
            return false;
        const int64_t first = dump->number;
        return WaitDump([&](const Dump& d) { return d.number >= first + kDumpsASecond; }, dump);
    }
    // Waits for the dump a second of frames after the last one read (the screen a moment later).
    bool NextDump(Dump* dump) {
        const int64_t last = dump->number;
        return WaitDump([&](const Dump& d) { return d.number >= last + kDumpsASecond; }, dump);
    }
    // Waits until the agent stands in the view at one place in two dumps a second of frames apart:
    // the camera has come to rest, so a click at the place the dump gives meets him. On a loaded
    // machine the camera still glides for a while after Hero arrives or stops.
    bool SeenStill(uint32_t agent, Dump* dump) {
        int64_t lastNumber = -1;
        std::optional<std::pair<int, int>> last;
        return WaitDump(
            [&](const Dump& d) {
                const DumpAgent* a = d.Agent(agent);
                if (!a || !a->shown) {
                    last.reset();
                    return false;
                }
                if (lastNumber >= 0 && d.number < lastNumber + kDumpsASecond)
                    return false;
                const bool still =
                    last && std::abs(a->x - last->first) <= 1 && std::abs(a->y - last->second) <= 1;
                last = std::make_pair(a->x, a->y);
                lastNumber = d.number;
                return still;
            },
            dump);
    }

    void MoveTo(int x, int y) {
        Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    }
    void ClickAt(int x, int y, int times = 1) {
        MoveTo(x, y);
        if (times == 1)
            Xdotool({"click", "1"});
        else
            Xdotool({"click", "--repeat", std::to_string(times), "--delay", "80", "1"});
        m_sent += 2 * size_t(times);
    }
    void Click(const DumpFrame& frame, int times = 1) { ClickAt(frame.CentreX(), frame.CentreY(), times); }
    // A drag with a mouse button (1 left, 2 middle, 3 right) from a point of the window, the pointer
    // moved by dx, dy pixels in a few steps while the button is held. The pointer moves once the
    // program has taken the press (and held the pointer, where the press asks it to); false when it
    // never takes it.
    bool DragWith(int button, int x, int y, int dx, int dy) {
        MoveTo(x, y);
        Xdotool({"mousedown", std::to_string(button)});
        ++m_sent;
        Dump dump;
        const bool taken = WaitDump([&](const Dump& d) { return d.inputs >= int64_t(m_sent); }, &dump);
        constexpr int STEPS = 4;
        for (int step = 0; step < STEPS; ++step)
            Xdotool({"mousemove_relative", "--", std::to_string(dx / STEPS), std::to_string(dy / STEPS)});
        Xdotool({"mouseup", std::to_string(button)});
        ++m_sent;
        return taken;
    }
    // Where the pointer is on the screen.
    std::pair<int, int> Pointer() {
        const Testing::ProcessResult at =
            Testing::RunProcess({Testing::FindProgram("xdotool"), "getmouselocation", "--shell"},
                                {"DISPLAY=" + m_display.Name()});
        int x = -1, y = -1;
        std::istringstream lines(at.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("X=", 0) == 0)
                x = std::atoi(line.c_str() + 2);
            else if (line.rfind("Y=", 0) == 0)
                y = std::atoi(line.c_str() + 2);
        }
        return {x, y};
    }
    void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> args = {"key", "--delay", "40"};
        args.insert(args.end(), keys.begin(), keys.end());
        Xdotool(args);
        // Each key is pressed and released; the modifiers held around a key are not counted.
        for (const std::string& chord : keys) {
            std::istringstream parts(chord);
            for (std::string part; std::getline(parts, part, '+');) {
                static const std::regex modifier("(shift|ctrl|control|alt|super)(_[lr])?", std::regex::icase);
                if (!std::regex_match(part, modifier))
                    m_sent += 2;
            }
        }
    }
    // One key pressed and released a character (Shift aside).
    void Type(const std::string& text) {
        Xdotool({"type", "--delay", "30", text});
        m_sent += 2 * text.size();
    }
    // A key held down and let go again.
    void KeyDown(const std::string& key) {
        Xdotool({"keydown", key});
        ++m_sent;
    }
    void KeyUp(const std::string& key) {
        Xdotool({"keyup", key});
        ++m_sent;
    }
    // A mouse button (1 left, 3 right) pressed or let go where the pointer stands.
    void Button(bool down, int button = 1) {
        Xdotool({down ? "mousedown" : "mouseup", std::to_string(button)});
        ++m_sent;
    }
    // A modifier (Shift, Ctrl) held or let go: the program counts none among the inputs it took.
    void Modifier(const std::string& key, bool down) { Xdotool({down ? "keydown" : "keyup", key}); }
    void Focus() { Xdotool({"windowfocus", window}); }

    // The window as a person sees it, kept in the build folder beside the test program, with the
    // interface dump of the same moment beside it (what each text on the picture is).
    void Shot(const std::string& name) {
        if (window.empty())
            return;
        const std::string folder = Testing::ProgramBeside("PlayerTour");
        std::filesystem::create_directories(folder);
        // The tour's runs go side by side and some pictures (a world map's, a window's of the table)
        // are taken under one name by several: each is written apart and put in its place whole,
        // the last one taken kept.
        const std::string apart = ".part" + std::to_string(getpid());
        const std::string picture = folder + "/" + name + ".png";
        Testing::RunProcess({Testing::FindProgram("import"), "-window", window, "png:" + picture + apart},
                            {"DISPLAY=" + m_display.Name()}, 60000);
        std::error_code ignored;
        std::filesystem::rename(picture + apart, picture, ignored);
        const std::string bytes = m_dir.Read("ui.txt");
        std::ofstream(folder + "/" + name + ".txt" + apart, std::ios::binary) << bytes;
        std::filesystem::rename(folder + "/" + name + ".txt" + apart, folder + "/" + name + ".txt", ignored);
        // Every picture is judged by the readability rule, and every window's title shows whole.
        Dump dump;
        if (!bytes.empty() && ParseDump(bytes, &dump)) {
            SCOPED_TRACE("the screen " + name);
            if (!leg.empty())
                Judge(dump, name);
            ExpectTitlesClear(dump);
        }
    }

    // The readability rule on a dump: each finding not met before in this leg is kept with the
    // frame and the picture that show it (a picture taken for it when the dump had none). A screen
    // brings its texts a moment after its frames: a finding counts once it still shows two seconds
    // of frames later, or at once on a picture the leg took once its screen showed.
    void Judge(const Dump& dump, const std::string& picture) {
        if (picture.empty() && !m_judged.insert(dump.number).second)
            return;
        std::string shown = picture;
        const std::vector<Finding> findings = ReadabilityFindings(dump);
        // A finding lasts only while every dump judged since its first shows it: a title clipped by
        // a turning page in one turn and again in the next is two moments, not one lasting fault.
        if (picture.empty())
            std::erase_if(m_seen, [&](const auto& seen) {
                return std::none_of(findings.begin(), findings.end(),
                                    [&](const Finding& f) { return f.Key() == seen.first; });
            });
        for (const Finding& finding : findings) {
            if (m_findings.count(finding.Key()))
                continue;
            // A label whose words are still being downloaded shows empty a while even on a
            // picture: it counts only once it stays so.
            const bool lasting = picture.empty() || finding.rule == "unlabelled button";
            const int64_t first = m_seen.emplace(finding.Key(), dump.number).first->second;
            if (lasting && dump.number < first + 2 * kDumpsASecond)
                continue;
            if (shown.empty()) {
                shown = leg + "-rule-" + std::to_string(++m_rulePictures);
                const std::string saved = leg;
                leg.clear();  // the picture is taken, not judged again
                Shot(shown);
                leg = saved;
            }
            m_findings[finding.Key()] = {finding, "frame " + std::to_string(finding.frame) + " (" +
                                                      finding.detail + ") in the picture " + shown + ".png"};
        }
    }
    // Fails the leg with every finding it met that no known fault explains; the known ones are
    // told on the error stream.
    void ReportFindings() {
        for (const auto& [key, found] : m_findings) {
            const auto& [finding, where] = found;
            const KnownFinding* known = nullptr;
            if (IsKnown(finding, &known))
                std::cerr << "Known (" << known->fault << "): " << key << ", " << where << "\n";
            else
                ADD_FAILURE() << "A person cannot read this screen: " << key << ", " << where;
        }
        m_findings.clear();
        m_seen.clear();
    }

    bool Alive() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
    // Lines the program logged since it started.
    std::string GameLog() { return Log(); }

    // What every leg's screen must hold: the program runs and no second window (a crash report or
    // a system message box) stands beside its own.
    void CheckScreen() {
        EXPECT_TRUE(Alive()) << "the program ended\n" << Log() << Err();
        const Testing::ProcessResult windows =
            Testing::RunProcess({Testing::FindProgram("xdotool"), "search", "--onlyvisible", "--name", "."},
                                {"DISPLAY=" + m_display.Name()});
        std::vector<std::string> names;
        std::istringstream ids(windows.out);
        for (std::string id; std::getline(ids, id);)
            names.push_back(Testing::RunProcess({Testing::FindProgram("xdotool"), "getwindowname", id},
                                                {"DISPLAY=" + m_display.Name()})
                                .out);
        std::string shown;
        for (const std::string& name : names)
            shown += name;
        EXPECT_LE(names.size(), 1u) << "a window beside the game's own (a fatal error's):\n" << shown;
    }
    pid_t pid = 0;
    std::string window;
    // The leg running, which names the pictures the rule takes; empty while one is taken.
    std::string leg;
    Stage stage = Stage::None;
    // Hero has walked away from where this run of the program put him.
    bool walked = false;

private:
    uint32_t m_runs = 0;
    uint32_t m_serverRuns = 0;
    // What the rule found in this leg, by finding, with where it was first seen; the dumps of this
    // run of the program it judged, by their numbers; the pictures it took.
    std::map<std::string, std::pair<Finding, std::string>> m_findings;
    std::map<std::string, int64_t> m_seen;
    std::set<int64_t> m_judged;
    uint32_t m_rulePictures = 0;
    // Keys and buttons sent to this run of the program, counted as its dump counts them.
    size_t m_sent = 0;
};

class PlayerTour : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_tour = new Tour(); }
    static void TearDownTestSuite() {
        if (s_tour->pid > 0 && s_tour->Alive())
            kill(s_tour->pid, SIGINT);
        s_tour->Finish();
        delete s_tour;
        s_tour = nullptr;
    }
    void SetUp() override { T().leg = ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    void TearDown() override {
        // A healthy run logs no error, however many legs it has played: each leg answers for the
        // program's whole run so far, also when it ended the program itself.
        if (T().pid > 0) {
            EXPECT_EQ("", UnexpectedErrorLines(T().GameLog())) << "in the program's run up to this leg's end";
        }
        // The screen the leg ended on, passed or failed, and what the rule found in the leg.
        if (T().stage == Stage::None) {
            T().ReportFindings();
            return;
        }
        const bool failed = HasFailure();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        T().Shot(name);
        T().ReportFindings();
        T().CheckScreen();
        Dump dump;
        T().ReadDump(&dump);
        if (HasFailure())
            std::cerr << "The screen's texts:\n" << dump.Texts();
        // A leg that failed may leave a window open or a key held: the next leg starts the program
        // afresh.
        if (failed && T().Alive()) {
            kill(T().pid, SIGINT);
            T().Wait(T().pid, kWatchdogMs);
            T().stage = Stage::None;
        }
    }
    static Tour& T() { return *s_tour; }

    // ---- The stages a leg may need ----
    void ReachLoginScreen() {
        if (T().stage != Stage::None && T().Alive())
            return;
        ASSERT_NO_FATAL_FAILURE(T().StartGame());
    }
    void ReachCharacterList() {
        if (T().stage >= Stage::CharacterList && T().Alive())
            return;
        ASSERT_NO_FATAL_FAILURE(ReachLoginScreen());
        ASSERT_NO_FATAL_FAILURE(LogIn());
    }
    void ReachOutpost() {
        if (T().stage >= Stage::Outpost && T().Alive())
            return;
        ASSERT_NO_FATAL_FAILURE(ReachCharacterList());
        ASSERT_NO_FATAL_FAILURE(PlayHero());
    }

    // Leg 1's steps: the account and the password typed into the login screen's two fields, the
    // login button clicked.
    // Without `listed`, the leg goes on once the login button was clicked.
    void LogIn(const std::string& account = "player@example.com", const std::string& password = "secret",
               bool listed = true);
    // Leg 2's: the character list's Play button with Hero (or the account's first character) chosen.
    void PlayHero(const std::string& character = "Hero");
    // Leg 11's: Options' compass lock flipped, and the program ended at once.
    void FlipTheCompassLock();
    // Leg 13's: the part'th of `parts` parts of the default key map pressed in the outpost.
    void PressKeysOfTheDefaultMap(size_t part, size_t parts);
    // Leg 7's: the map key opens the world map over the game view with the tags of the places Hero
    // may go; the named place's tag clicked opens its panel, whose Travel button takes Hero there:
    // the map closes, the game server hears the next session's arrival and the game view shows
    // again, in the place named.
    void TravelThroughTheWorldMap(const std::string& place);
    // Leg 6's first step: Enter opens the chat's input, an enabled field in the screen's lower half.
    void OpenTheChatsInput();
    // Clicks on the person's figure until he is the target: where Hero stands another person may
    // stand before him, so each click goes a little higher or to a side of the last; each is judged
    // by the dump after the program took it. The dump of the last click stays in `dump`.
    void ClickUntilTargeted(uint32_t agent, Dump* dump);
    // The mission window's row of the mission map double-clicked until the server is asked to enter
    // it (166): false when it never was.
    bool EnterTheMissionFromItsRow(Dump* dump);
    // The henchman of the outpost, targeted by a click on his figure (above his feet), invited with
    // the party window's invite button; the server is asked (159) and he joins: a party of two.
    void InviteTheHenchman(uint32_t henchman, Dump* dump);
    // The character creation's pages, each gone on from with its Next button (clicked once it takes
    // clicks, and again only once the page it was clicked on has changed) until the name is asked;
    // each page is shown to onPage first, which may choose on it. False when the name never was.
    bool GoThroughTheCreationToTheName(Dump* dump, const std::function<void(Dump*)>& onPage);
    // ... and each window shows the words given (each a whole text of a frame below it).
    void TalkedToOpenTheirWindows(const std::vector<std::pair<uint32_t, std::string>>& people,
                                  const std::vector<std::string>& words = {});
    // Ends the program: a leg that leaves Hero where the next legs do not expect him (a mission
    // map) lets them start afresh.
    void EndTheProgram() {
        if (T().Alive()) {
            kill(T().pid, SIGINT);
            EXPECT_EQ(0, T().Wait(T().pid, kWatchdogMs)) << T().GameLog();
        }
        T().stage = Stage::None;
    }

    inline static Tour* s_tour = nullptr;
};

inline void PlayerTour::LogIn(const std::string& accountName, const std::string& secret, bool listed) {
    Dump dump;
    // The fields, and the login button below them once its words have come (a loaded machine
    // brings the screen's texts after its frames).
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) {
            const std::vector<const DumpFrame*> edits =
                d.Find([](const DumpFrame& f) { return f.kind == "Edit"; });
            const DumpFrame* button = d.WithText("Login", "Button");
            return edits.size() >= 2 && button &&
                   std::all_of(edits.begin(), edits.end(),
                               [&](const DumpFrame* e) { return button->y > e->y; });
        },
        &dump))
        << dump.Texts();
    std::vector<const DumpFrame*> fields = dump.Find([](const DumpFrame& f) { return f.kind == "Edit"; });
    std::sort(fields.begin(), fields.end(),
              [](const DumpFrame* a, const DumpFrame* b) { return a->y < b->y; });
    const DumpFrame account = *fields[0];
    const DumpFrame password = *fields[1];
    // The login button, below the fields; it takes clicks once both are filled.
    const DumpFrame* button = dump.WithText("Login", "Button");
    ASSERT_TRUE(button && button->y > password.y) << dump.Texts();
    const DumpFrame login = *button;
    EXPECT_FALSE(login.enabled) << "the login button waits for the account and the password";
    // Each field clicked and typed into; the dump after the program took the keys tells whether
    // the field had them. A screen still coming up may take a click before its field takes the
    // focus: the keys then go elsewhere, and the field is cleared and typed into again.
    const auto typeInto = [&](const DumpFrame& field, const std::string& text,
                              const std::function<bool(const DumpFrame&)>& shows) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            T().Focus();
            T().Click(field);
            if (!T().Settle(&dump))
                return false;
            if (const DumpFrame* f = dump.ById(field.id); f && !f->text.empty()) {
                T().Keys({"End"});
                T().Keys(std::vector<std::string>(f->text.size(), "BackSpace"));
            }
            T().Type(text);
            if (!T().Settle(&dump))
                return false;
            if (const DumpFrame* f = dump.ById(field.id); f && shows(*f))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(typeInto(account, accountName, [&](const DumpFrame& f) { return f.text == accountName; }))
        << "the account shows as typed\n"
        << dump.Texts();
    ASSERT_TRUE(typeInto(password, secret,
                         [&](const DumpFrame& f) {
                             return f.text.size() == secret.size() &&
                                    f.text.find(secret) == std::string::npos;
                         }))
        << "the password shows hidden, one sign a letter\n"
        << dump.Texts();
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            const DumpFrame* f = d.ById(login.id);
            return f && f->enabled;
        },
        &dump))
        << "the login button takes clicks";
    T().Click(login);
    if (!listed)
        return;
    // The portal's requests, then the login session's message 56 at the server.
    ASSERT_TRUE(
        Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "login: received 56") > 0; }, kWatchdogMs))
        << T().ServerLog() << T().GameLog();
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return T().GameLog().find("Login done: the character list opens") != std::string::npos; },
        kWatchdogMs))
        << T().GameLog();
    T().stage = Stage::CharacterList;
}

inline void PlayerTour::ClickUntilTargeted(uint32_t agent, Dump* dump) {
    ASSERT_TRUE(T().Settle(dump));
    static const std::pair<int, int> spots[] = {{0, 30}, {0, 45},  {0, 20}, {-6, 38}, {6, 38},
                                                {0, 60}, {-8, 25}, {8, 25}, {0, 12},  {0, 75}};
    for (const auto& [dx, dy] : spots) {
        if (dump->target == agent)
            return;
        ASSERT_TRUE(T().SeenStill(agent, dump)) << "agent " << agent << " stands in the view";
        if (dump->target == agent)
            return;
        const DumpAgent* person = dump->Agent(agent);
        ASSERT_TRUE(person && person->shown) << "agent " << agent << " stands in the view";
        const int x = person->x + dx, y = person->y - dy;
        ASSERT_TRUE(x >= 0 && x < dump->width && y >= 0 && y < dump->height)
            << "agent " << agent << " at " << person->x << "," << person->y;
        T().ClickAt(x, y);
        ASSERT_TRUE(T().Settle(dump));
    }
    ASSERT_EQ(agent, dump->target) << "the clicks on agent " << agent << "'s figure target him";
}

inline void PlayerTour::PlayHero(const std::string& character) {
    Dump dump;
    // The character list names Hero, the current character, and its Play button stands last in
    // the row of buttons along the bottom.
    const auto playButton = [](const Dump& d) -> const DumpFrame* {
        for (const DumpFrame& f : d.frames)
            if (f.kind == "Button" && f.code == UI_CH_SELECT_CHILD_PLAY && f.y > d.height * 3 / 4)
                return &f;
        return nullptr;
    };
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return d.WithText(character, "Text") && playButton(d); },
                             &dump, kWatchdogMs))
        << dump.Texts();
    const DumpFrame* play = playButton(dump);
    ASSERT_TRUE(play->enabled);
    const size_t travels = T().Count(T().ServerLog(), "login: received 41");
    T().Click(*play);
    ASSERT_TRUE(Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "login: received 41") > travels; },
                                   kWatchdogMs))
        << T().ServerLog() << T().GameLog();
    // The game link reaches the local server's game session, which puts Hero in the outpost.
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return T().GameLog().find("In the game: the game view shows") != std::string::npos; },
        kWatchdogMs))
        << T().GameLog();
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.inGame && d.self != 0; }, &dump, kWatchdogMs))
        << dump.Texts();
    T().stage = Stage::Outpost;
}

// The game view's world map (its child 146) in a dump.
inline const DumpFrame* WorldMap(const Dump& d) {
    for (const DumpFrame& f : d.frames)
        if (f.code == GM_VIEW_CHILD_WORLD_MAP_CODE && d.ById(f.parent) &&
            d.ById(f.parent)->code == GM_VIEW_CODE)
            return &f;
    return nullptr;
}
// The world map's tags: the named places inside it.
inline std::vector<DumpFrame> WorldMapTags(const Dump& d) {
    std::vector<DumpFrame> found;
    const DumpFrame* map = WorldMap(d);
    for (const DumpFrame& f : d.frames)
        if (map && f.id != map->id && !f.text.empty() && d.IsBelow(f, map->id))
            found.push_back(f);
    return found;
}

inline void PlayerTour::OpenTheChatsInput() {
    T().Focus();
    T().Keys({"Return"});
    Dump dump;
    ASSERT_TRUE(T().WaitDump(
        [](const Dump& d) {
            return !d.Find([&d](const DumpFrame& f) {
                         return f.kind == "Edit" && f.enabled && f.y > d.height / 2;
                     }).empty();
        },
        &dump))
        << dump.Texts();
}

inline void PlayerTour::InviteTheHenchman(uint32_t henchman, Dump* dump) {
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            const DumpAgent* figure = d.Agent(henchman);
            return figure && figure->shown && PartyInviteButton(d);
        },
        dump))
        << "the henchman stands in the outpost and the party window shows\n"
        << dump->Texts();
    EXPECT_TRUE(dump->WithText("Party (1 of")) << "a party of one\n" << dump->Texts();
    ASSERT_NO_FATAL_FAILURE(ClickUntilTargeted(henchman, dump));
    ASSERT_TRUE(T().WaitDump(
        [&](const Dump& d) {
            const DumpFrame* button = PartyInviteButton(d);
            return button && button->enabled;
        },
        dump))
        << "the invite button takes the target\n"
        << dump->Texts();
    const size_t invites = T().Count(T().ServerLog(), "game: received 159");
    T().Click(*PartyInviteButton(*dump));
    ASSERT_TRUE(Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: received 159") > invites; },
                                   kWatchdogMs))
        << "the henchman is invited\n"
        << T().ServerLog();
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText("Party (2 of") != nullptr; }, dump))
        << "he joins: a party of two\n"
        << dump->Texts();
}

inline bool PlayerTour::GoThroughTheCreationToTheName(Dump* dump, const std::function<void(Dump*)>& onPage) {
    const auto page = [](const Dump& d) {
        std::string shown;
        for (const DumpFrame& f : d.frames)
            shown += std::to_string(f.id) + " " + f.kind + " " + f.text + "\n";
        return shown;
    };
    const auto nameAsked = [](const Dump& d) {
        return !d.Find([](const DumpFrame& f) { return f.kind == "Edit" && f.enabled; }).empty();
    };
    if (!T().Settle(dump))
        return false;
    return Testing::WaitUntil(
               [&] {
                   if (nameAsked(*dump))
                       return true;
                   onPage(dump);
                   const DumpFrame* next = dump->WithText("Next", "Button");
                   if (!next || !next->enabled)
                       return !T().NextDump(dump);
                   const std::string clickedOn = page(*dump);
                   T().Click(*next);
                   return !T().Settle(dump) ||
                          !T().WaitDump([&](const Dump& d) { return page(d) != clickedOn; }, dump);
               },
               kWatchdogMs) &&
           nameAsked(*dump);
}

inline bool PlayerTour::EnterTheMissionFromItsRow(Dump* dump) {
    // The window may still take its measured size and place after its first picture, so the row is
    // read from a settled dump, and a double click that found nothing under it is made again, as a
    // player's.
    const size_t entries = T().Count(T().ServerLog(), "game: received 166");
    return Testing::WaitUntil(
        [&] {
            if (!T().Settle(dump) || !dump->WithText(MISSION_MAP, "Text"))
                return false;
            const DumpFrame name = *dump->WithText(MISSION_MAP, "Text");
            const DumpFrame* row = dump->ById(name.parent);
            // Low in the row, clear of the banner that may still lie over the list's middle.
            if (row && row->w > name.w + 40 && row->x + row->w - 20 < dump->width)
                T().ClickAt(row->x + row->w - 20, row->y + row->h - 12, 2);
            else
                T().Click(name, 2);
            return Testing::WaitUntil(
                [&] { return T().Count(T().ServerLog(), "game: received 166") > entries; }, 5000);
        },
        kWatchdogMs);
}

inline void PlayerTour::TravelThroughTheWorldMap(const std::string& place) {
    T().Focus();
    T().Keys({"m"});
    Dump dump;
    const auto tagOf = [&](const Dump& d) -> std::optional<DumpFrame> {
        for (const DumpFrame& tag : WorldMapTags(d))
            if (tag.text == place)
                return tag;
        return std::nullopt;
    };
    ASSERT_TRUE(T().WaitDump([&](const Dump& d) { return WorldMapTags(d).size() >= 2 && tagOf(d); }, &dump))
        << "the world map shows with its tags, " << place << "'s among them\n"
        << dump.Texts();
    const DumpFrame* map = WorldMap(dump);
    EXPECT_GT(map->w, dump.width / 2);
    EXPECT_GT(map->h, dump.height / 2);
    T().Shot("WorldMap-" + place);
    // The tag is the place's icon with its name: the click goes to the icon, beside the name.
    const DumpFrame name = *tagOf(dump);
    const DumpFrame* icon = nullptr;
    for (const DumpFrame& f : dump.frames)
        if (f.parent == name.parent && f.id != name.id && f.w > 0 && f.h > 0 && name.parent != map->id)
            icon = &f;
    const size_t arrivals = T().Count(T().ServerLog(), "game: received 145");
    T().Click(icon ? *icon : name);
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.WithText("Travel", "Button") != nullptr; }, &dump))
        << place << "'s tag offers the travel\n"
        << dump.Texts();
    const DumpFrame travel = *dump.WithText("Travel", "Button");
    EXPECT_TRUE(dump.WithText(place)) << "the panel names the place\n" << dump.Texts();
    T().Shot("WorldMap-" + place + "-panel");
    const size_t asked = T().Count(T().ServerLog(), "game: received 177");
    T().Click(travel);
    ASSERT_TRUE(Testing::WaitUntil([&] { return T().Count(T().ServerLog(), "game: received 177") > asked; },
                                   kWatchdogMs))
        << "the travel is asked of the game server\n"
        << dump.Texts();
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return T().Count(T().ServerLog(), "game: received 145") > arrivals; }, kWatchdogMs))
        << T().ServerLog();
    ASSERT_TRUE(T().WaitDump([](const Dump& d) { return d.inGame && d.self != 0 && !WorldMap(d); }, &dump,
                             kWatchdogMs))
        << "the game view shows again, without the map\n"
        << dump.Texts();
}

// ---- The start menu, shared by the legs that open windows from it ----

// The start menu's button: the game view's child 122.
inline const DumpFrame* StartMenuButton(const Dump& d) {
    for (const DumpFrame& f : d.frames)
        if (f.code == HUD_START_MENU && d.ById(f.parent) && d.ById(f.parent)->code == GM_VIEW_CODE)
            return &f;
    return nullptr;
}

// One row of the open start menu: a frame of the menu, with its label (child 2) and its top.
struct MenuRow {
    uint32_t id = 0;
    std::string label;
    bool enabled = false;
    int y = 0;
};
// Whether the frame stood on the screen `before` as well: frame ids are reused once freed, so
// the same id with the same place in the tree and the same class.
inline bool WasThere(const Dump& before, const DumpFrame& f) {
    const DumpFrame* then = before.ById(f.id);
    return then && then->parent == f.parent && then->code == f.code && then->kind == f.kind;
}
// The open menu's rows, top to bottom. The menu is the start button's own child and shows only
// while open, so its rows are told by their place under the button, never by ids (which the
// program reuses once freed, so a row could pass for a frame of the screen before). A row whose
// label has not come yet is listed with an empty label.
inline std::vector<MenuRow> StartMenuRows(const Dump& open) {
    std::vector<MenuRow> found;
    const DumpFrame* button = StartMenuButton(open);
    if (!button)
        return found;
    for (const DumpFrame& f : open.frames) {
        const DumpFrame* menu = open.ById(f.parent);
        if (!menu || menu->parent != button->id ||
            std::any_of(found.begin(), found.end(), [&](const MenuRow& r) { return r.id == f.id; }))
            continue;
        for (const DumpFrame& label : open.frames)
            if (label.parent == f.id && label.code == 2 && label.kind == "Text") {
                found.push_back({f.id, label.text, f.enabled, f.y});
                break;
            }
    }
    std::sort(found.begin(), found.end(), [](const MenuRow& a, const MenuRow& b) { return a.y < b.y; });
    return found;
}
// The start menu's entries in the outpost, top to bottom: each is pressed in one of the leg's parts.
const std::vector<std::string> START_MENU_ENTRIES = {
    "Game Menu", "Options", "Help",     "Score chart", "Party Search",
    "Guild",     "Friends", "Observe",  "Area Map",    "World Map",
    "Quest Log", "Skills",  "All Bags", "Inventory",   "Attributes",
};
inline std::vector<std::string> Labels(const std::vector<MenuRow>& rows) {
    std::vector<std::string> labels;
    for (const MenuRow& row : rows)
        labels.push_back(row.label);
    return labels;
}
inline std::optional<MenuRow> RowLabelled(const std::vector<MenuRow>& rows, const std::string& label) {
    for (const MenuRow& row : rows)
        if (row.label == label)
            return row;
    return std::nullopt;
}

// A window that opened since the screen `before`: a new game window, or a new frame under one that
// was there (so the window itself, not one of its parts), of a window's size and with frames of its
// own.
inline const DumpFrame* OpenedWindow(const Dump& before, const Dump& d) {
    // A game window is named as such (the help guide among them, whatever frames it fills).
    for (const DumpFrame& f : d.frames)
        if (f.kind == "Window" && !WasThere(before, f) && f.w > 0 && f.h > 0)
            return &f;
    for (const DumpFrame& f : d.frames) {
        const DumpFrame* parent = d.ById(f.parent);
        if (WasThere(before, f) || (parent && !WasThere(before, *parent)) || f.w <= 100 || f.h <= 100)
            continue;
        if (d.Find([&](const DumpFrame& c) { return c.parent == f.id; }).size() >= 2)
            return &f;
    }
    return nullptr;
}

// Opens the start menu with a click on its button and chooses the row with the label; the dump
// before the menu opened is left in `before`. A row the game does not let the player use now
// leaves the menu open: then the menu is closed again and `*taken` is false.
inline void ChooseFromStartMenu(Tour& tour, const std::string& label, Dump* before, bool* taken = nullptr) {
    Dump dump;
    ASSERT_TRUE(tour.WaitDump([&](const Dump& d) { return StartMenuButton(d) != nullptr; }, &dump))
        << dump.Texts();
    *before = dump;
    tour.Click(*StartMenuButton(dump));
    ASSERT_TRUE(tour.WaitDump(
        [&](const Dump& d) {
            const std::optional<MenuRow> row = RowLabelled(StartMenuRows(d), label);
            return row && d.ById(row->id)->w > 0;
        },
        &dump))
        << "the start menu lists " << label << "\n"
        << dump.Texts();
    const MenuRow row = *RowLabelled(StartMenuRows(dump), label);
    tour.Click(*dump.ById(row.id));
    // A row the player may use closes the menu as it is clicked; the dump after the click tells.
    ASSERT_TRUE(tour.Settle(&dump)) << "the program takes the click";
    const bool closed = StartMenuRows(dump).empty();
    if (!closed && StartMenuButton(dump)) {
        tour.Click(*StartMenuButton(dump));
        EXPECT_TRUE(tour.WaitDump([&](const Dump& d) { return StartMenuRows(d).empty(); }, &dump))
            << "the menu's button closes it";
    }
    if (taken)
        *taken = closed;
    else
        EXPECT_TRUE(closed) << label << " is taken";
}

// Every game window on the screen lies whole inside the client area, and so does the chat with
// its log.
inline void ExpectWindowsInside(const Dump& d, const std::string& what) {
    for (const DumpFrame& f : d.frames) {
        const bool chat = f.code == 13 && d.ById(f.parent) && d.ById(f.parent)->code == GM_VIEW_CODE;
        if (f.kind != "Window" && !chat)
            continue;
        EXPECT_TRUE(f.x >= 0 && f.y >= 0 && f.x + f.w <= d.width && f.y + f.h <= d.height)
            << what << ": window " << f.id << " (" << f.text << ") at " << f.x << "," << f.y << " " << f.w
            << "x" << f.h << " in " << d.width << "x" << d.height;
    }
}

// An open list's entry (the list's text names its entries in order, " / " between them): the
// middle of its line, where a click chooses it; nullopt when the list has no such entry.
inline std::optional<std::pair<int, int>> ListEntryAt(const DumpFrame& list, const std::string& entry) {
    std::vector<std::string> entries;
    for (size_t start = 0;;) {
        const size_t bar = list.text.find(" / ", start);
        entries.push_back(list.text.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 3;
    }
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].starts_with(entry))
            return std::make_pair(list.CentreX(),
                                  list.y + int((float(i) + 0.5f) * float(list.h) / float(entries.size())));
    return std::nullopt;
}

// Opens the party window's Add hero list once the screen has settled and clicks the entry that
// starts with entry (the list holds the whole pool, so its middle is another hero).
inline void ChooseFromTheAddHeroList(Tour& tour, const std::string& entry, Dump* dump) {
    ASSERT_TRUE(tour.Settle(dump));
    ASSERT_TRUE(dump->WithText("Add hero", "DropList")) << dump->Texts();
    tour.Click(*dump->WithText("Add hero", "DropList"));
    ASSERT_TRUE(tour.WaitDump([&](const Dump& d) { return d.WithText(entry, "List") != nullptr; }, dump))
        << "the list offers " << entry << "\n"
        << dump->Texts();
    ASSERT_TRUE(tour.Settle(dump));
    const std::optional<std::pair<int, int>> at = ListEntryAt(*dump->WithText(entry, "List"), entry);
    ASSERT_TRUE(at) << dump->Texts();
    tour.ClickAt(at->first, at->second);
}

// The game view's window table as the screens leg lists it: a row by its name, and a row's window
// shown, judged by the rule and closed with Escape.
uint32_t RowNamed(const std::string& name);
void ShowAndClose(Tour& tour, uint32_t row);

}  // namespace PlayerTourTesting
