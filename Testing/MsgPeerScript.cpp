#include "Testing/MsgPeerScript.h"

#include "Testing/AgentScript.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <sstream>
#include <thread>

namespace Testing {
namespace {

// Bounds on what a script may make the server do at once.
constexpr size_t MAX_SCRIPT_LINES = 10000;
constexpr uint32_t MAX_WALKERS = 1024;
constexpr uint32_t MAX_WALK_MS = 3600 * 1000;
// The pump sleeps until the next step of a script falls due or a message, a new session or a
// 'still' wakes it; the bound only guards against a wake-up that nothing gave.
constexpr uint32_t IDLE_WAIT_MS = 100;

uint64_t NowMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

uint32_t Word(const std::vector<uint8_t>& record, uint32_t index) {
    uint32_t value = 0;
    if (size_t(index) * 4 + 4 <= record.size())
        std::memcpy(&value, record.data() + size_t(index) * 4, 4);
    return value;
}

// What a field of a row takes from a line.
enum FieldKind { FIELD_NUMBER, FIELD_BYTES, FIELD_STRING, FIELD_LIST, FIELD_STRUCT };
struct Field {
    FieldKind kind;
    uint32_t size;      // bytes (FIELD_BYTES), maximum characters (string), items (list, structure)
    uint32_t log2 = 0;  // list element size
};

// TOKEN_CODED_WORD and TOKEN_CODED_TEXT wrap a string (word N's, the token's own) in a coded text.
enum TokenKind {
    TOKEN_NUMBER,
    TOKEN_TEXT,
    TOKEN_BYTES,
    TOKEN_NAME,
    TOKEN_WORD,
    TOKEN_CODED_WORD,
    TOKEN_CODED_TEXT
};
struct Token {
    TokenKind kind;
    uint64_t number = 0;  // the word of TOKEN_WORD and TOKEN_CODED_WORD
    std::u16string text;
    std::vector<uint8_t> bytes;
    std::string name;
    uint32_t chars = 0;  // a string word's field size, set at load
};

// A condition of 'on ID when' and 'keyed when': word N holds a number or a host value.
struct Cond {
    uint32_t word;
    Token value;  // TOKEN_NUMBER or TOKEN_NAME
};

struct Protocol;

enum StepKind {
    STEP_SEND,
    STEP_EXPECT,
    STEP_DELAY,
    STEP_CLOSE,
    STEP_WALKERS,
    STEP_ROAMERS,
    STEP_CLOCK,
    STEP_EVERY,
    STEP_KEEP,
    STEP_STILL,
    STEP_HOST
};
struct Step {
    StepKind kind;
    uint32_t line;
    uint32_t id = 0;  // send, expect
    std::vector<Token> tokens;
    std::vector<Field> fields;  // one per token
    uint32_t ms = 0;            // delay, walkers, a clock's or a repeated message's period
    uint32_t first = 0, count = 0, seed = 0, classValue = 0;
    float rect[4] = {};
    const Protocol* to = nullptr;  // send: the account's session of another protocol
    std::string keep;              // keep: the value that takes the word (tokens[0]); host: the part
    uint32_t after = 0;            // send in an answer: milliseconds after the message answered
};

// Lines under a conditioned 'on' or 'keyed'.
struct Block {
    std::vector<Cond> when;
    std::vector<Step> steps;
    uint32_t line = 0;  // 'keyed when ...' (a program's): its line and text, for the log
    std::string text;
};

std::u16string Utf16(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t c = uint8_t(utf8[i]);
        uint32_t cp = c, more = 0;
        if (c >= 0xF0)
            cp = c & 7, more = 3;
        else if (c >= 0xE0)
            cp = c & 15, more = 2;
        else if (c >= 0xC0)
            cp = c & 31, more = 1;
        ++i;
        for (; more && i < utf8.size(); --more, ++i)
            cp = (cp << 6) | (uint8_t(utf8[i]) & 63);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

bool ParseNumber(const std::string& text, uint64_t* value) {
    if (text.empty())
        return false;
    const char* s = text.c_str();
    char* end = nullptr;
    if (text.find('.') != std::string::npos) {
        const float f = strtof(s, &end);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        *value = bits;
        return *end == 0;
    }
    errno = 0;
    if (s[0] == '-') {
        const long long v = strtoll(s, &end, 0);
        *value = uint32_t(int32_t(v));
        return *end == 0 && errno == 0 && v >= INT32_MIN;
    }
    *value = strtoull(s, &end, 0);
    return *end == 0 && errno == 0 && (s[0] >= '0' && s[0] <= '9');
}

// Splits a line into words; quoted text stays one word (its quotes kept); # starts a comment.
bool SplitLine(const std::string& line, std::vector<std::string>* words, std::string* error) {
    words->clear();
    for (size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"' || line.compare(i, 7, "coded:\"") == 0) {
            const size_t close = line.find('"', c == '"' ? i + 1 : i + 7);
            if (close == std::string::npos) {
                *error = "unterminated text";
                return false;
            }
            words->push_back(line.substr(i, close + 1 - i));
            i = close + 1;
        } else {
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' &&
                   line[end] != '#')
                ++end;
            words->push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

// A number of a coded text: base-0x7F00 digits above 0x100, all but the last marked "more".
void CodedNumber(std::u16string* out, uint32_t value) {
    constexpr uint32_t BASE = 0x7F00, VALUE = 0x100, MORE = 0x8000;
    if (value >= BASE * BASE) {
        *out += char16_t(MORE | (VALUE + value / (BASE * BASE)));
        value %= BASE * BASE;
        *out += char16_t(MORE | (VALUE + value / BASE));
    } else if (value >= BASE) {
        *out += char16_t(MORE | (VALUE + value / BASE));
    }
    *out += char16_t(VALUE + value % BASE);
}

bool ParseToken(const std::string& word, Token* token, std::string* error) {
    if (word.rfind("coded:", 0) == 0) {
        const std::string rest = word.substr(6);
        if (rest.empty()) {
            *error = "coded: wraps $N or \"text\"";
            return false;
        }
        if (rest.size() >= 2 && rest[0] == '"') {
            token->kind = TOKEN_CODED_TEXT;
            token->text = Utf16(rest.substr(1, rest.size() - 2));
            return true;
        }
        if (!ParseToken(rest, token, error))
            return false;
        if (token->kind != TOKEN_WORD) {
            *error = "coded: wraps $N or \"text\", not '" + rest + "'";
            return false;
        }
        token->kind = TOKEN_CODED_WORD;
        return true;
    }
    if (word.rfind("text:", 0) == 0) {
        // A coded text of the string files' own words: the text id alone, without parameters.
        uint64_t id = 0;
        if (!ParseNumber(word.substr(5), &id) || word[5] == '-' || id > 0xFFFFFFFFu) {
            *error = "text: takes a text id, not '" + word.substr(5) + "'";
            return false;
        }
        token->kind = TOKEN_TEXT;
        token->text.clear();
        CodedNumber(&token->text, uint32_t(id));
        return true;
    }
    if (word[0] == '"') {
        token->kind = TOKEN_TEXT;
        token->text = Utf16(word.substr(1, word.size() - 2));
        return true;
    }
    if (word.rfind("x:", 0) == 0) {
        token->kind = TOKEN_BYTES;
        const std::string hex = word.substr(2);
        if (hex.size() % 2) {
            *error = "odd number of hex digits in '" + word + "'";
            return false;
        }
        for (size_t i = 0; i < hex.size(); i += 2) {
            char* end = nullptr;
            const std::string pair = hex.substr(i, 2);
            const unsigned long b = strtoul(pair.c_str(), &end, 16);
            if (*end || !isxdigit(uint8_t(pair[0]))) {
                *error = "bad hex digits in '" + word + "'";
                return false;
            }
            token->bytes.push_back(uint8_t(b));
        }
        return true;
    }
    if (word[0] == '$') {
        const std::string name = word.substr(1);
        uint64_t index;
        if (ParseNumber(name, &index) && name[0] != '-') {
            if (index < 1 || index > 2047) {
                *error = "no word " + name + " in a message";
                return false;
            }
            token->kind = TOKEN_WORD;
            token->number = index;
            return true;
        }
        token->kind = TOKEN_NAME;
        token->name = name;
        return true;
    }
    token->kind = TOKEN_NUMBER;
    if (!ParseNumber(word, &token->number)) {
        *error = "not a value: '" + word + "'";
        return false;
    }
    return true;
}

// The fields a row takes, for the given tokens (a structure's count comes from its token).
bool RowFields(const MsgField* cmds, uint32_t count, const std::vector<Token>& tokens,
               std::vector<Field>* fields, std::string* error) {
    fields->clear();
    const MsgField* const end = cmds + count;
    const MsgField* structStart = nullptr;
    uint32_t structLeft = 0;
    for (const MsgField* cmd = cmds + 1;;) {
        if (cmd == end) {
            if (!structLeft)
                break;
            --structLeft;
            cmd = structStart;
        }
        const uint32_t n = MSG_FIELD_COUNT_GET(*cmd);
        switch (MSG_FIELD_TYPE_GET(*cmd)) {
            case MSG_FIELD_DWORD:
            case MSG_FIELD_VEC1:
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_ALT:
                fields->push_back({FIELD_NUMBER, 4});
                break;
            case MSG_FIELD_VEC2:
            case MSG_FIELD_VEC3:
                for (uint32_t k = MSG_FIELD_TYPE_GET(*cmd); k; --k)
                    fields->push_back({FIELD_NUMBER, 4});
                break;
            case MSG_FIELD_BLOB:
            case MSG_FIELD_BLOB_ALT:
                fields->push_back({FIELD_BYTES, n});
                break;
            case MSG_FIELD_VARCOUNT:
                fields->push_back({FIELD_LIST, n, MSG_FIELD_INDEX_GET(*cmd)});
                break;
            case MSG_FIELD_VARBLOB:
            case MSG_FIELD_VARBLOB_ALT:
                break;  // the list's token carries it
            case MSG_FIELD_STRING:
                fields->push_back({FIELD_STRING, n});
                break;
            case MSG_FIELD_STRUCT: {
                fields->push_back({FIELD_STRUCT, n});
                const size_t at = fields->size() - 1;
                if (at >= tokens.size() || tokens[at].kind != TOKEN_NUMBER) {
                    *error = "a structure's item count must be a number";
                    return false;
                }
                if (tokens[at].number > n) {
                    *error = "more than " + std::to_string(n) + " items";
                    return false;
                }
                if (!tokens[at].number)
                    return true;
                structStart = cmd + 1;
                structLeft = uint32_t(tokens[at].number) - 1;
                break;
            }
            default:
                *error = "a row of an unknown field type";
                return false;
        }
        ++cmd;
    }
    return true;
}

// What the words of a received record hold: number words and the words where string fields
// start (their sizes in characters), up to the first structure's items, whose places depend on
// the count; and the record's size.
struct RowWords {
    std::map<uint32_t, uint32_t> numbers;  // word -> 0
    std::map<uint32_t, uint32_t> strings;  // word -> characters
    std::map<uint32_t, uint32_t> blobs;    // whole words inside a byte field -> 0
    uint32_t bytes = 0;
};

RowWords ReadRowWords(const MsgSendDef& row) {
    RowWords words;
    words.bytes = MsgDefRecordBytes(row.cmds, row.count);
    uint32_t at = 4;
    const auto number = [&] {
        if (!(at & 3))
            words.numbers[at / 4] = 0;
        at += 4;
    };
    uint32_t varBytes = 0;
    for (uint32_t i = 1; i < row.count; ++i) {
        const MsgField cmd = row.cmds[i];
        const uint32_t n = MSG_FIELD_COUNT_GET(cmd);
        switch (MSG_FIELD_TYPE_GET(cmd)) {
            case MSG_FIELD_VEC3:
                number();
                [[fallthrough]];
            case MSG_FIELD_VEC2:
                number();
                [[fallthrough]];
            case MSG_FIELD_DWORD:
            case MSG_FIELD_VEC1:
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_ALT:
                number();
                break;
            case MSG_FIELD_BLOB:
            case MSG_FIELD_BLOB_ALT:
                for (uint32_t w = (at + 3) / 4; w * 4 + 4 <= at + n; ++w)
                    words.blobs[w] = 0;
                at += n;
                break;
            case MSG_FIELD_VARCOUNT:
                number();
                varBytes = n << MSG_FIELD_INDEX_GET(cmd);
                break;
            case MSG_FIELD_VARBLOB:
            case MSG_FIELD_VARBLOB_ALT:
                at += varBytes;
                break;
            case MSG_FIELD_STRING:
                if (!(at & 3))
                    words.strings[at / 4] = n;
                at += 2 * n;
                break;
            case MSG_FIELD_STRUCT:
                number();
                return words;
            default:
                return words;
        }
    }
    return words;
}

struct Protocol {
    std::string name;
    uint32_t protocol = 0;
    std::vector<MsgPeerProtocol> tables;
    std::vector<Step> keyed;     // the unconditioned program
    uint32_t keyedLine = 0;      // its line (0: none)
    std::deque<Block> programs;  // 'keyed when', in the script's order (kept in place: runs point here)
    struct Answers {
        std::deque<Block> when;      // 'on ID when', in the script's order
        std::vector<Step> fallback;  // 'on ID'
    };
    std::map<uint32_t, Answers> answers;
    std::map<std::string, std::vector<Step>> parts;  // 'part NAME', which host code sends
    std::map<uint32_t, const Protocol*> travels;     // 'travel ID NAME'
    // 'travel ID NAME N=... ...': the words the next session's conditions read, by place.
    std::map<uint32_t, std::vector<std::pair<uint32_t, Token>>> travelWords;
    // 'travel sent ID NAME N=...': the server's own travel orders, with the words they place.
    std::map<uint32_t, const Protocol*> orders;
    std::map<uint32_t, std::vector<std::pair<uint32_t, Token>>> orderWords;
    std::vector<MsgField> orderRow;         // the placed words as a row, when only orders lead here
    std::map<uint32_t, uint32_t> answerAs;  // 'answer ID as ID2'

    // The row the server sends for id (the client's receive row).
    const MsgRecvDef* SendRow(uint32_t id) const {
        for (const MsgPeerProtocol& t : tables)
            for (uint32_t i = 0; i < t.clientRecvCount; ++i)
                if (t.clientRecv[i].cmds[0] == id)
                    return &t.clientRecv[i];
        return nullptr;
    }
    // The row the server receives for id (the client's send row).
    const MsgSendDef* ReceiveRow(uint32_t id) const {
        for (const MsgPeerProtocol& t : tables)
            for (uint32_t i = 0; i < t.clientSendCount; ++i)
                if (t.clientSend[i].cmds[0] == id)
                    return &t.clientSend[i];
        return nullptr;
    }
};

struct Value {
    bool isBytes = false;
    uint32_t number = 0;
    std::vector<uint8_t> bytes;
    bool isText = false;
    std::u16string text;
};

}  // namespace

struct MsgPeerScript::Impl {
    // Reads a script's text for Load.
    struct Reader;

    std::vector<std::unique_ptr<Protocol>> protocols;
    std::mutex valueLock;
    std::map<std::string, Value> values;

    std::mutex logLock;
    std::function<void(const std::string&)> log;

    HostAnswer hostAnswer;
    HostSent hostSent;
    // The host's parts that 'host NAME' lines run, set before Load and only read afterwards.
    std::map<std::string, HostLines> hostLines;
    void RunHostLines(MsgPeerSession& session, const Step& step, const std::vector<uint8_t>& bound) {
        const auto it = hostLines.find(step.keep);
        if (it != hostLines.end())
            it->second(session, bound);
    }

    // Sessions keyed on the peer's thread wait here for the pump (never held while calling the peer).
    std::mutex newLock;
    std::vector<MsgPeerSession*> fresh;
    // Sessions told to stand still by a message: the handler runs under the peer's lock, which
    // the pump takes while it holds the runs' lock, so the pump applies them itself.
    std::vector<std::pair<MsgPeerSession*, const Protocol*>> stills;

    // The sessions of one account: a travel request links the session it arrived on with the next
    // keyed session of the protocol it leads to, whose program its words choose.
    struct Travel {
        MsgPeerSession* from;
        const Protocol* to;
        std::vector<uint8_t> record;
        std::string how;  // "NAME's travel ID", for the log
    };
    std::mutex linkLock;
    std::vector<Travel> pending;
    std::map<MsgPeerSession*, std::vector<uint8_t>> travelOf;
    std::map<MsgPeerSession*, std::string> travelHow;
    std::map<std::pair<MsgPeerSession*, uint32_t>, MsgPeerSession*> links;  // (session, protocol)
    std::vector<MsgPeerSession*> keyedOrder;

    // A walk of the route generator's agents: its messages leave as they fall due.
    struct Walking {
        std::unique_ptr<AgentScript> script;
        uint64_t start = 0;
        uint32_t last = 0;
        uint32_t end = 0;
        bool started = false;
    };
    struct Run {
        MsgPeerSession* session = nullptr;
        Protocol* protocol = nullptr;
        const std::vector<Step>* program = nullptr;
        size_t pc = 0;
        uint64_t waitUntil = 0;
        std::vector<uint8_t> bound;  // the last expected message
        Walking walk;                // 'walkers': the program waits for its end
        bool walkDone = false;
        // 'roamers': the program goes on at once; they outlive it until their end or the close.
        std::vector<Walking> roams;
        bool finished = false;  // the program ran to its end or the session closed
        // Clocks outlive the program: they tick until the session closes.
        struct Clock {
            const Step* step;
            uint64_t last;  // when the clock last sent (or started)
            uint64_t next;
        };
        std::vector<Clock> clocks;
        void Start(MsgPeerSession* s, Protocol* p, const std::vector<Step>* steps) {
            session = s;
            protocol = p;
            program = steps;
        }
    };
    std::mutex runLock;
    std::vector<Run> runs;

    // Answers' 'after' lines waiting for their time, by due time; equal times keep their order.
    struct Later {
        MsgPeerSession* session;
        const Protocol* protocol;
        const Step* step;
        std::vector<uint8_t> record;  // the message answered, for $N
    };
    std::mutex laterLock;
    std::multimap<uint64_t, Later> later;
    // Sends the 'after' lines that fell due, on sessions still open.
    void SendLater(uint64_t now);
    std::atomic<uint32_t> finished{0};

    MsgPeer* peer = nullptr;
    std::atomic<bool> stop{false};
    std::thread pump;
    // Taken only around the pump's sleep, never while it holds another lock: the peer's thread
    // wakes it from its message handlers, under the peer's lock.
    std::mutex wakeLock;
    std::condition_variable wakeUp;
    bool woken = false;
    void Wake() {
        {
            std::lock_guard<std::mutex> guard(wakeLock);
            woken = true;
        }
        wakeUp.notify_one();
    }
    void SleepUntil(uint64_t due) {
        std::unique_lock<std::mutex> guard(wakeLock);
        const uint64_t now = NowMs();
        if (!woken && !stop && due > now)
            wakeUp.wait_for(guard, std::chrono::milliseconds(std::min<uint64_t>(due - now, IDLE_WAIT_MS)),
                            [this] { return woken || stop; });
        woken = false;
    }

    void Log(const std::string& line) {
        std::lock_guard<std::mutex> guard(logLock);
        if (log)
            log(line);
    }

    Protocol* ByName(const std::string& name) {
        for (auto& p : protocols)
            if (p->name == name)
                return p.get();
        return nullptr;
    }
    Protocol* ByNumber(uint32_t number) {
        for (auto& p : protocols)
            if (p->protocol == number)
                return p.get();
        return nullptr;
    }

    bool CheckSend(const Protocol& protocol, Step* step, const MsgSendDef* source, std::string* error);
    bool CheckCond(const std::string& text, const MsgSendDef& row, Cond* cond, std::string* error);
    bool Holds(const std::vector<Cond>& when, const std::vector<uint8_t>& record);
    bool Send(MsgPeerSession& session, const Protocol& protocol, const Step& step,
              const std::vector<uint8_t>& bound);
    void SendValues(MsgPeerSession& session, const Protocol& protocol, const std::vector<uintptr_t>& out);
    // A travel from session to the next session of to, whose programs read the words places put
    // (N=$M read on record), or record itself without places; an earlier one of the same pair
    // is replaced.
    void AddTravel(MsgPeerSession& session, const Protocol& from, uint32_t id, const Protocol* to,
                   const std::vector<std::pair<uint32_t, Token>>* places, const std::vector<uint8_t>& record);
    // 'keep NAME $N': the value takes word N of the message (its string, or its number).
    void Keep(const Step& step, const std::vector<uint8_t>& bound);
    // Closes the session, or with 'to NAME' the account's session of that protocol.
    void Close(MsgPeerSession& session, const Protocol& protocol, const Step& step) {
        MsgPeerSession* target = step.to ? Partner(session, step.to->protocol) : &session;
        if (target)
            target->Close();
        else
            Log(protocol.name + ": line " + std::to_string(step.line) + ": no " + step.to->name +
                " session to close");
    }
    // 'still': the session's walking agents stop where they are and its repeated lines end (its
    // clock goes on); its program, when it waits for its walkers, goes on.
    static void StillRun(Run& run) {
        run.roams.clear();
        std::erase_if(run.clocks, [](const Run::Clock& clock) { return clock.step->kind == STEP_EVERY; });
        if (run.walk.script) {
            run.walk.script.reset();
            run.walkDone = true;
        }
    }
    void Still(MsgPeerSession& session, const Protocol& protocol) {
        {
            std::lock_guard<std::mutex> guard(newLock);
            stills.emplace_back(&session, &protocol);
        }
        Wake();
    }
    // Under the runs' lock.
    void ApplyStills(const std::vector<std::pair<MsgPeerSession*, const Protocol*>>& told) {
        for (const auto& [session, protocol] : told)
            for (Run& run : runs) {
                if (run.session != session)
                    continue;
                StillRun(run);
                Log(protocol->name + ": the walking agents stand still");
            }
    }
    MsgPeerSession* Partner(MsgPeerSession& session, uint32_t protocol);
    void OnKeyed(MsgPeerSession& session);
    const std::vector<Step>* ChooseProgram(MsgPeerSession& session, const Protocol& protocol);
    bool RunStep(Run& run, uint64_t now);
    // Sends what fell due of the walk; true once it has ended.
    bool Walk(Run& run, Walking& walk, uint64_t now);
    void Roam(Run& run, uint64_t now);
    // When the walk has its next message to send (or ends).
    static uint64_t WalkDue(const Walking& walk);
    // A walk of the step's agents, starting now.
    static Walking StartWalk(const Step& step, uint64_t now);
    void Tick(Run& run, uint64_t now);
    // Runs what is due; answers when something falls due next (UINT64_MAX: only a wake-up).
    uint64_t PumpOnce();
};

// The record form (bytes long) of a message in the values form that Send made of fields, up to
// its first structure, whose items' places depend on the count: what the client unpacks.
std::vector<uint8_t> SentRecord(uint32_t bytes, const std::vector<Field>& fields,
                                const std::vector<uintptr_t>& out) {
    std::vector<uint8_t> record(std::max<uint32_t>(bytes, 4), 0);
    std::memcpy(record.data(), &out[0], 4);
    size_t at = 4, v = 1;
    const auto put = [&](const void* data, size_t size) {
        if (at + size <= record.size())
            std::memcpy(record.data() + at, data, size);
    };
    for (const Field& f : fields) {
        if (v >= out.size())
            break;
        switch (f.kind) {
            case FIELD_NUMBER: {
                const uint32_t n = uint32_t(out[v++]);
                put(&n, 4);
                at += 4;
                break;
            }
            case FIELD_BYTES:
                put(reinterpret_cast<const uint8_t*>(out[v++]), f.size);
                at += f.size;
                break;
            case FIELD_STRING: {
                const auto* chars = reinterpret_cast<const uint8_t*>(out[v++]);
                size_t k = 0;
                while (k < f.size && (chars[2 * k] || chars[2 * k + 1]))
                    ++k;
                put(chars, 2 * k);
                at += 2 * size_t(f.size);
                break;
            }
            case FIELD_LIST: {
                const uint32_t items = uint32_t(out[v++]);
                put(&items, 4);
                at += 4;
                if (v < out.size())
                    put(reinterpret_cast<const uint8_t*>(out[v++]), size_t(items) << f.log2);
                at += size_t(f.size) << f.log2;
                break;
            }
            case FIELD_STRUCT: {
                const uint32_t items = uint32_t(out[v]);
                put(&items, 4);
                return record;
            }
        }
    }
    return record;
}

// A string read from a record: the characters of the field of chars characters at word, up to
// its first zero.
std::u16string RecordString(const std::vector<uint8_t>& record, uint32_t word, uint32_t chars) {
    std::u16string text;
    for (size_t at = size_t(word) * 4, k = 0; k < chars && at + 2 <= record.size(); ++k, at += 2) {
        const char16_t c = char16_t(record[at] | (record[at + 1] << 8));
        if (!c)
            break;
        text += c;
    }
    return text;
}

void MsgPeerScript::Impl::Keep(const Step& step, const std::vector<uint8_t>& bound) {
    const Token& word = step.tokens[0];
    std::lock_guard<std::mutex> guard(valueLock);
    Value& value = values[step.keep];
    if (word.kind == TOKEN_TEXT)
        value.text = word.text;
    else if (word.kind == TOKEN_NUMBER)
        value.number = uint32_t(word.number);
    else if (value.isText)
        value.text = RecordString(bound, uint32_t(word.number), word.chars);
    else
        value.number = Word(bound, uint32_t(word.number));
}

namespace {

// Appends a literal parameter of the kind (brackets and backslashes escaped, characters below 10
// dropped) and its end, cut where the whole and the text's end would no longer fit in chars - 1.
void AppendLiteral(std::u16string* out, uint32_t kind, const std::u16string& text, uint32_t chars) {
    *out += char16_t(0x100 + kind);
    for (const char16_t c : text) {
        if (c < 10)
            continue;
        const bool escaped = c == '[' || c == ']' || c == '\\';
        // What the character adds and the parameter's end must stay within chars - 1.
        if (out->size() + (escaped ? 2 : 1) + 1 > size_t(chars) - 1)
            break;
        if (escaped)
            *out += u'\\';
        *out += c;
    }
    *out += char16_t(1);
}

}  // namespace

// The coded text that shows text as it is, in at most chars - 1 characters: the literal text id,
// the first literal parameter, the parameter's end and the text's end.
std::u16string MsgPeerCodedLiteral(const std::u16string& text, uint32_t chars) {
    std::u16string out;
    CodedNumber(&out, MSG_PEER_LITERAL_TEXT_ID);
    AppendLiteral(&out, 7, text, chars);
    return out;  // the string field's zero ends the coded text
}

std::u16string MsgPeerCodedPlayerLine(uint32_t textId, uint32_t playerId, const std::u16string& text,
                                      uint32_t chars) {
    std::u16string out;
    CodedNumber(&out, textId);
    out += char16_t(0x100 + 13);
    CodedNumber(&out, playerId);
    AppendLiteral(&out, 8, text, chars);
    return out;
}

bool MsgPeerScript::Impl::CheckCond(const std::string& text, const MsgSendDef& row, Cond* cond,
                                    std::string* error) {
    const size_t equals = text.find('=');
    uint64_t word = 0;
    if (equals == std::string::npos || !ParseNumber(text.substr(0, equals), &word) || text[0] == '-' ||
        equals + 1 == text.size()) {
        *error = "a condition is N=VALUE, not '" + text + "'";
        return false;
    }
    // A word of a byte field compares as a number too (a user id's first word tells accounts apart).
    const RowWords words = ReadRowWords(row);
    if (word > 0xFFFF || (!words.numbers.count(uint32_t(word)) && !words.blobs.count(uint32_t(word)))) {
        *error = "message " + std::to_string(row.cmds[0]) + " has no number word " + text.substr(0, equals);
        return false;
    }
    cond->word = uint32_t(word);
    std::string why;
    if (!ParseToken(text.substr(equals + 1), &cond->value, &why) ||
        (cond->value.kind != TOKEN_NUMBER && cond->value.kind != TOKEN_NAME) ||
        cond->value.number > 0xFFFFFFFFu) {
        *error = "a condition's value is a 32-bit number or $NAME, not '" + text.substr(equals + 1) + "'";
        return false;
    }
    if (cond->value.kind == TOKEN_NAME) {
        std::lock_guard<std::mutex> guard(valueLock);
        auto it = values.find(cond->value.name);
        if (it == values.end() || it->second.isBytes || it->second.isText) {
            *error = "no number named $" + cond->value.name;
            return false;
        }
    }
    return true;
}

bool MsgPeerScript::Impl::Holds(const std::vector<Cond>& when, const std::vector<uint8_t>& record) {
    std::lock_guard<std::mutex> guard(valueLock);
    for (const Cond& c : when) {
        if (record.size() < size_t(c.word) * 4 + 4)
            return false;
        const uint32_t want =
            c.value.kind == TOKEN_NAME ? values[c.value.name].number : uint32_t(c.value.number);
        if (Word(record, c.word) != want)
            return false;
    }
    return true;
}

bool MsgPeerScript::Impl::CheckSend(const Protocol& own, Step* step, const MsgSendDef* source,
                                    std::string* error) {
    const Protocol& protocol = step->to ? *step->to : own;
    const MsgRecvDef* row = protocol.SendRow(step->id);
    if (!row) {
        *error = "no message " + std::to_string(step->id) + " for the server to send on " + protocol.name;
        return false;
    }
    if (!RowFields(row->cmds, row->count, step->tokens, &step->fields, error))
        return false;
    if (step->fields.size() != step->tokens.size()) {
        *error = "message " + std::to_string(step->id) + " takes " + std::to_string(step->fields.size()) +
                 " values, not " + std::to_string(step->tokens.size());
        return false;
    }
    std::lock_guard<std::mutex> guard(valueLock);
    for (size_t i = 0; i < step->tokens.size(); ++i) {
        const Token& t = step->tokens[i];
        const Field& f = step->fields[i];
        const std::string at = "value " + std::to_string(i + 1) + ": ";
        const Value* named = nullptr;
        if (t.kind == TOKEN_NAME) {
            auto it = values.find(t.name);
            if (it == values.end()) {
                *error = at + "no value named $" + t.name;
                return false;
            }
            named = &it->second;
        }
        const bool isBytes = t.kind == TOKEN_BYTES || (named && named->isBytes);
        const bool word = t.kind == TOKEN_WORD || t.kind == TOKEN_CODED_WORD;
        if (word && !source) {
            *error = "$" + std::to_string(t.number) + " before any 'expect'";
            return false;
        }
        if (word) {
            const RowWords words = ReadRowWords(*source);
            const std::string what = "message " + std::to_string(source->cmds[0]);
            if (f.kind == FIELD_STRING) {
                auto it = words.strings.find(uint32_t(t.number));
                if (it == words.strings.end()) {
                    *error = at + what + " has no string at word " + std::to_string(t.number);
                    return false;
                }
                step->tokens[i].chars = it->second;
            } else if (t.number * 4 + 4 > words.bytes) {
                *error = at + what + " has no word " + std::to_string(t.number);
                return false;
            }
        }
        if ((t.kind == TOKEN_CODED_WORD || t.kind == TOKEN_CODED_TEXT) && f.kind != FIELD_STRING) {
            *error = at + "coded: fills a string field";
            return false;
        }
        switch (f.kind) {
            case FIELD_NUMBER:
            case FIELD_STRUCT:
                if (t.kind == TOKEN_TEXT || isBytes || (named && named->isText)) {
                    *error = at + "a number is wanted";
                    return false;
                }
                if (t.kind == TOKEN_NUMBER && t.number > 0xFFFFFFFFu) {
                    *error = at + "more than 32 bits";
                    return false;
                }
                break;
            case FIELD_BYTES:
                if (t.kind == TOKEN_TEXT || (named && named->isText) ||
                    (t.kind == TOKEN_BYTES && t.bytes.size() > f.size) ||
                    (named && named->isBytes && named->bytes.size() > f.size)) {
                    *error = at + "at most " + std::to_string(f.size) + " bytes";
                    return false;
                }
                break;
            case FIELD_STRING:
                if (t.kind == TOKEN_CODED_TEXT && MsgPeerCodedLiteral(t.text, 0xFFFFFFFFu).size() >= f.size) {
                    *error = at + "the coded text does not fit in " + std::to_string(f.size) + " characters";
                    return false;
                }
                if (t.kind == TOKEN_CODED_TEXT || t.kind == TOKEN_CODED_WORD || t.kind == TOKEN_WORD)
                    break;
                // A text value is cut to the field when it is sent: what it holds comes later.
                if (named && named->isText)
                    break;
                if (t.kind != TOKEN_TEXT || t.text.size() >= f.size) {
                    *error = at + "a text of fewer than " + std::to_string(f.size) + " characters is wanted";
                    return false;
                }
                break;
            case FIELD_LIST:
                if (!isBytes) {
                    *error = at + "a byte list (x:...) is wanted";
                    return false;
                }
                if (t.kind == TOKEN_BYTES &&
                    ((t.bytes.size() >> f.log2) > f.size || (t.bytes.size() & ((1u << f.log2) - 1)))) {
                    *error = at + "a list of at most " + std::to_string(f.size) + " items of " +
                             std::to_string(1u << f.log2) + " bytes is wanted";
                    return false;
                }
                break;
        }
    }
    return true;
}

bool MsgPeerScript::Impl::Send(MsgPeerSession& from, const Protocol& own, const Step& step,
                               const std::vector<uint8_t>& bound) {
    MsgPeerSession* target = &from;
    if (step.to && !(target = Partner(from, step.to->protocol))) {
        Log(own.name + ": line " + std::to_string(step.line) + ": no " + step.to->name +
            " session to send on");
        return false;
    }
    MsgPeerSession& session = *target;
    const Protocol& protocol = step.to ? *step.to : own;
    std::vector<uintptr_t> out = {step.id};
    std::deque<std::vector<uint8_t>> storage;
    {
        std::lock_guard<std::mutex> guard(valueLock);
        for (size_t i = 0; i < step.tokens.size(); ++i) {
            const Token& t = step.tokens[i];
            const Field& f = step.fields[i];
            Value v;
            if (t.kind == TOKEN_NAME) {
                v = values[t.name];
            } else if (t.kind == TOKEN_WORD || t.kind == TOKEN_CODED_WORD) {
                if (bound.size() < t.number * 4 + 4) {
                    Log(protocol.name + ": line " + std::to_string(step.line) + ": no word " +
                        std::to_string(t.number) + " in the message");
                    return false;
                }
                v.number = Word(bound, uint32_t(t.number));
            } else if (t.kind == TOKEN_BYTES) {
                v.isBytes = true;
                v.bytes = t.bytes;
            } else {
                v.number = uint32_t(t.number);
            }
            switch (f.kind) {
                case FIELD_NUMBER:
                case FIELD_STRUCT:
                    out.push_back(v.number);
                    break;
                case FIELD_BYTES: {
                    std::vector<uint8_t>& b = storage.emplace_back(f.size, 0);
                    if (v.isBytes) {
                        std::copy_n(v.bytes.begin(), std::min<size_t>(v.bytes.size(), f.size), b.begin());
                    } else {
                        const uint64_t n = t.kind == TOKEN_NUMBER ? t.number : v.number;
                        for (uint32_t k = 0; k < f.size && k < 8; ++k)
                            b[k] = uint8_t(n >> (8 * k));
                    }
                    out.push_back(uintptr_t(b.data()));
                    break;
                }
                case FIELD_STRING: {
                    std::u16string text = t.kind == TOKEN_NAME ? v.text : t.text;
                    if (t.kind == TOKEN_WORD || t.kind == TOKEN_CODED_WORD)
                        text = RecordString(bound, uint32_t(t.number), t.chars);
                    if (t.kind == TOKEN_CODED_WORD || t.kind == TOKEN_CODED_TEXT)
                        text = MsgPeerCodedLiteral(text, f.size);
                    text.resize(std::min<size_t>(text.size(), f.size - 1));
                    std::vector<uint8_t>& b = storage.emplace_back((text.size() + 1) * 2, 0);
                    for (size_t k = 0; k < text.size(); ++k) {
                        b[2 * k] = uint8_t(text[k]);
                        b[2 * k + 1] = uint8_t(text[k] >> 8);
                    }
                    out.push_back(uintptr_t(b.data()));
                    break;
                }
                case FIELD_LIST: {
                    const size_t items = v.bytes.size() >> f.log2;
                    if (items > f.size || (v.bytes.size() & ((1u << f.log2) - 1))) {
                        Log(protocol.name + ": line " + std::to_string(step.line) +
                            ": the list does not fit");
                        return false;
                    }
                    std::vector<uint8_t>& b = storage.emplace_back(v.bytes);
                    b.resize(b.size() + 1);
                    out.push_back(items);
                    out.push_back(uintptr_t(b.data()));
                    break;
                }
            }
        }
    }
    // A travel order leads the client to the next session before this one hears from it again.
    const auto order = protocol.orders.find(step.id);
    if (order != protocol.orders.end()) {
        const MsgRecvDef* row = protocol.SendRow(step.id);
        AddTravel(session, protocol, step.id, order->second, &protocol.orderWords.at(step.id),
                  SentRecord(MsgDefRecordBytes(row->cmds, row->count), step.fields, out));
    }
    SendValues(session, protocol, out);
    return true;
}

void MsgPeerScript::Impl::AddTravel(MsgPeerSession& session, const Protocol& from, uint32_t id,
                                    const Protocol* to, const std::vector<std::pair<uint32_t, Token>>* places,
                                    const std::vector<uint8_t>& record) {
    std::vector<uint8_t> words = record;
    if (places && !places->empty()) {
        uint32_t last = 0;
        for (const auto& place : *places)
            last = std::max(last, place.first);
        words.assign((size_t(last) + 1) * 4, 0);
        std::memcpy(words.data(), &id, 4);
        for (const auto& [n, token] : *places) {
            uint32_t value = uint32_t(token.number);
            if (token.kind == TOKEN_WORD)
                value = Word(record, uint32_t(token.number));
            if (token.kind == TOKEN_NAME) {
                std::lock_guard<std::mutex> guard(valueLock);
                value = values[token.name].number;
            }
            std::memcpy(words.data() + size_t(n) * 4, &value, 4);
        }
    }
    std::lock_guard<std::mutex> guard(linkLock);
    std::erase_if(pending, [&](const Travel& t) { return t.from == &session && t.to == to; });
    pending.push_back({&session, to, std::move(words), from.name + "'s travel " + std::to_string(id)});
}

void MsgPeerScript::Impl::SendValues(MsgPeerSession& session, const Protocol& protocol,
                                     const std::vector<uintptr_t>& out) {
    if (hostSent)
        hostSent(session, out);
    session.SendValues(out.data(), uint32_t(out.size()));
    Log(protocol.name + ": sent " + std::to_string(out[0]));
}

MsgPeerSession* MsgPeerScript::Impl::Partner(MsgPeerSession& session, uint32_t protocol) {
    // The sessions are asked under the peer's lock, which its thread holds when it comes here from
    // a handler: taken first on every thread, it keeps the link lock from waiting on it the other
    // way round.
    MsgPeerSession* found = nullptr;
    session.Locked([&] {
        std::lock_guard<std::mutex> guard(linkLock);
        auto it = links.find({&session, protocol});
        if (it != links.end() && !it->second->Closed()) {
            found = it->second;
            return;
        }
        for (auto k = keyedOrder.rbegin(); k != keyedOrder.rend(); ++k)
            if (*k != &session && (*k)->Protocol() == protocol && !(*k)->Closed()) {
                found = *k;
                return;
            }
    });
    return found;
}

void MsgPeerScript::Impl::OnKeyed(MsgPeerSession& session) {
    std::lock_guard<std::mutex> guard(linkLock);
    const uint32_t protocol = session.Protocol();
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        if (it->to->protocol != protocol)
            continue;
        travelOf[&session] = std::move(it->record);
        travelHow[&session] = std::move(it->how);
        links[{&session, it->from->Protocol()}] = it->from;
        links[{it->from, protocol}] = &session;
        pending.erase(std::next(it).base());
        break;
    }
    keyedOrder.push_back(&session);
}

const std::vector<Step>* MsgPeerScript::Impl::ChooseProgram(MsgPeerSession& session,
                                                            const Protocol& protocol) {
    std::vector<uint8_t> travel;
    std::string how;
    {
        std::lock_guard<std::mutex> guard(linkLock);
        auto it = travelOf.find(&session);
        if (it != travelOf.end()) {
            travel = it->second;
            how = " after " + travelHow[&session];
        }
    }
    // Which program a session runs, and what led to it, is what a reader of the log looks for.
    const std::string keyed = protocol.name + ": keyed" + how + ": ";
    if (!travel.empty())
        for (const Block& program : protocol.programs)
            if (Holds(program.when, travel)) {
                Log(keyed + "the program '" + program.text + "' (line " + std::to_string(program.line) + ")");
                return &program.steps;
            }
    Log(keyed + (protocol.keyedLine ? "the program 'keyed' (line " + std::to_string(protocol.keyedLine) + ")"
                                    : std::string("no program")));
    return &protocol.keyed;
}

bool MsgPeerScript::Impl::Walk(Run& run, Walking& walk, uint64_t now) {
    const uint32_t t = uint32_t(std::min<uint64_t>(now - walk.start, walk.end));
    if (!t || (walk.started && t == walk.last))
        return false;
    const auto records = walk.script->Due(walk.started ? walk.last : 0, t);
    walk.started = true;
    walk.last = t;
    for (const std::vector<uint32_t>& record : records) {
        const MsgRecvDef* row = run.protocol->SendRow(record[0]);
        if (!row || MsgDefRecordBytes(row->cmds, row->count) != record.size() * 4) {
            Log(run.protocol->name + ": no row for walker message " + std::to_string(record[0]));
            continue;
        }
        run.session->SendRecord(record.data(), uint32_t(record.size() * 4));
    }
    if (t < walk.end)
        return false;
    walk.script.reset();
    return true;
}

uint64_t MsgPeerScript::Impl::WalkDue(const Walking& walk) {
    // Its first look, a millisecond in, sends what stands at its start.
    if (!walk.started)
        return walk.start + 1;
    return walk.start + std::min(walk.script->NextAfter(walk.last), walk.end);
}

void MsgPeerScript::Impl::Roam(Run& run, uint64_t now) {
    for (Walking& walk : run.roams)
        if (walk.script)
            Walk(run, walk, now);
    std::erase_if(run.roams, [](const Walking& walk) { return !walk.script; });
}

MsgPeerScript::Impl::Walking MsgPeerScript::Impl::StartWalk(const Step& step, uint64_t now) {
    Walking walk;
    walk.script = std::make_unique<AgentScript>();
    walk.script->AddWalkers(step.first, step.count, step.rect, step.ms, step.seed, step.classValue);
    walk.start = now;
    walk.end = step.ms;
    return walk;
}

// Each clock that is due sends its message with the milliseconds since its last one: the client
// advances its copy of the server's clock by that much, so the sum of what was sent is the time
// the clock has run, however late the pump comes round.
void MsgPeerScript::Impl::Tick(Run& run, uint64_t now) {
    for (Run::Clock& clock : run.clocks) {
        if (now < clock.next)
            continue;
        Step step = *clock.step;
        // A repeated message leaves as written; a clock's carries the time since its last.
        if (step.kind == STEP_CLOCK)
            step.tokens[0].number = std::min<uint64_t>(now - clock.last, INT32_MAX);
        step.kind = STEP_SEND;
        Send(*run.session, *run.protocol, step, {});
        clock.last = now;
        clock.next = now + clock.step->ms;
    }
}

// Carries out the step at the program counter; false while it waits.
bool MsgPeerScript::Impl::RunStep(Run& run, uint64_t now) {
    const Step& step = (*run.program)[run.pc];
    switch (step.kind) {
        case STEP_SEND:
            Send(*run.session, *run.protocol, step, run.bound);
            break;
        case STEP_EXPECT: {
            MsgPeerMessage message;
            if (!run.session->WaitMessage(step.id, &message, 0))
                return false;
            Log(run.protocol->name + ": expected " + std::to_string(step.id) + " arrived");
            run.bound = std::move(message.record);
            break;
        }
        case STEP_DELAY:
            if (!run.waitUntil)
                run.waitUntil = now + step.ms;
            if (now < run.waitUntil)
                return false;
            run.waitUntil = 0;
            break;
        case STEP_CLOSE:
            Close(*run.session, *run.protocol, step);
            break;
        case STEP_WALKERS:
            // The program goes on when the walk has ended.
            if (run.walkDone) {
                run.walkDone = false;
                break;
            }
            if (run.walk.script)
                return false;
            run.walk = StartWalk(step, now);
            return false;
        case STEP_ROAMERS:
            run.roams.push_back(StartWalk(step, now));
            break;
        case STEP_CLOCK:
        case STEP_EVERY:
            run.clocks.push_back({&step, now, now + step.ms});
            break;
        case STEP_KEEP:
            Keep(step, run.bound);
            break;
        case STEP_STILL:
            StillRun(run);
            break;
        case STEP_HOST:
            RunHostLines(*run.session, step, run.bound);
            break;
    }
    ++run.pc;
    return true;
}

void MsgPeerScript::Impl::SendLater(uint64_t now) {
    std::vector<Later> due;
    {
        std::lock_guard<std::mutex> guard(laterLock);
        const auto end = later.upper_bound(now);
        for (auto it = later.begin(); it != end; ++it)
            due.push_back(std::move(it->second));
        later.erase(later.begin(), end);
    }
    for (const Later& l : due) {
        if (l.session->Closed()) {
            Log(l.protocol->name + ": line " + std::to_string(l.step->line) +
                ": the session closed before the message was due");
            continue;
        }
        Send(*l.session, *l.protocol, *l.step, l.record);
    }
}

uint64_t MsgPeerScript::Impl::PumpOnce() {
    SendLater(NowMs());
    std::vector<MsgPeerSession*> added;
    std::vector<std::pair<MsgPeerSession*, const Protocol*>> told;
    {
        std::lock_guard<std::mutex> guard(newLock);
        added.swap(fresh);
        told.swap(stills);
    }
    uint64_t due = UINT64_MAX;
    std::lock_guard<std::mutex> guard(runLock);
    for (MsgPeerSession* session : added)
        if (Protocol* protocol = ByNumber(session->Protocol()))
            runs.emplace_back().Start(session, protocol, ChooseProgram(*session, *protocol));
    ApplyStills(told);
    const uint64_t now = NowMs();
    for (Run& run : runs) {
        if (run.finished && run.clocks.empty() && run.roams.empty())
            continue;
        if (run.session->Closed()) {
            run.finished = true;
            run.clocks.clear();
            run.roams.clear();
            continue;
        }
        // After the run's steps: when its clocks, walks or delay fall due next.
        const auto noteDue = [&] {
            for (const Run::Clock& clock : run.clocks)
                due = std::min(due, clock.next);
            for (const Walking& walk : run.roams)
                due = std::min(due, WalkDue(walk));
            if (run.walk.script)
                due = std::min(due, WalkDue(run.walk));
            // A walk the program waited for has ended: it goes on at once.
            if (run.walkDone && !run.finished)
                due = std::min(due, now);
            if (run.waitUntil && !run.finished)
                due = std::min(due, run.waitUntil);
        };
        if (run.finished) {
            Roam(run, now);
            Tick(run, now);
            noteDue();
            continue;
        }
        const std::vector<Step>& program = *run.program;
        while (run.pc < program.size() && RunStep(run, now)) {
        }
        if (run.walk.script && Walk(run, run.walk, now))
            run.walkDone = true;
        Roam(run, now);
        Tick(run, now);
        bool expects = false;
        for (size_t i = run.pc; i < program.size(); ++i)
            expects |= program[i].kind == STEP_EXPECT;
        // Nothing waits for the messages any more: they are not kept.
        if (!expects)
            for (const MsgPeerMessage& message : run.session->Messages())
                run.session->WaitMessage(message.id, nullptr, 0);
        if (run.pc == program.size() && !run.walk.script) {
            run.finished = true;
            ++finished;
        }
        noteDue();
    }
    std::lock_guard<std::mutex> laterGuard(laterLock);
    if (!later.empty())
        due = std::min(due, later.begin()->first);
    return due;
}

MsgPeerScript::MsgPeerScript() : m(std::make_unique<Impl>()) {}

MsgPeerScript::~MsgPeerScript() {
    m->stop = true;
    m->Wake();
    if (m->pump.joinable())
        m->pump.join();
    // The peer may outlive the script: its handlers must not reach it any more.
    if (m->peer) {
        m->peer->OnMessage(nullptr);
        m->peer->OnKeyed(nullptr);
    }
}

void MsgPeerScript::AddProtocol(MsgPeer* peer, const std::string& name, const MsgPeerProtocol& protocol) {
    peer->AddProtocol(protocol);
    Protocol* p = m->ByName(name);
    if (!p) {
        m->protocols.push_back(std::make_unique<Protocol>());
        p = m->protocols.back().get();
        p->name = name;
        p->protocol = protocol.protocol;
    }
    p->tables.push_back(protocol);
}

void MsgPeerScript::SetValue(const std::string& name, uint32_t value) {
    std::lock_guard<std::mutex> guard(m->valueLock);
    m->values[name] = {false, value, {}, false, {}};
}

void MsgPeerScript::SetBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> guard(m->valueLock);
    m->values[name] = {true, 0, bytes, false, {}};
}

std::vector<uint8_t> MsgPeerScript::Bytes(const std::string& name) const {
    std::lock_guard<std::mutex> guard(m->valueLock);
    const auto it = m->values.find(name);
    return it != m->values.end() && it->second.isBytes ? it->second.bytes : std::vector<uint8_t>();
}

void MsgPeerScript::SetText(const std::string& name, const std::u16string& text) {
    std::lock_guard<std::mutex> guard(m->valueLock);
    m->values[name] = {false, 0, {}, true, text};
}

std::u16string MsgPeerScript::Text(const std::string& name) const {
    std::lock_guard<std::mutex> guard(m->valueLock);
    const auto it = m->values.find(name);
    return it != m->values.end() && it->second.isText ? it->second.text : std::u16string();
}

bool MsgPeerScript::SendPart(MsgPeerSession& session, const std::string& name) {
    Protocol* protocol = m->ByNumber(session.Protocol());
    const auto part = protocol ? protocol->parts.find(name) : decltype(protocol->parts.end())();
    if (!protocol || part == protocol->parts.end()) {
        m->Log("no part '" + name + "' for the session's protocol");
        return false;
    }
    for (const Step& step : part->second)
        m->Send(session, *protocol, step, {});
    return true;
}

// One reader per line form; they share where the script stands: the protocol, the block that
// takes steps, whether it is a program, and the row whose words $N names.
struct MsgPeerScript::Impl::Reader {
    Impl* m = nullptr;
    std::string* error = nullptr;
    uint32_t number = 0;
    Protocol* protocol = nullptr;
    std::vector<Step>* block = nullptr;
    bool inProgram = false;
    const MsgSendDef* source = nullptr;
    bool inPart = false;  // 'part NAME': only the protocol's own messages
    std::string why;
    std::vector<std::string> words;

    bool Fail(const std::string& message) {
        *error = "line " + std::to_string(number) + ": " + message;
        return false;
    }
    bool NumberAt(size_t i, uint64_t* v) const { return i < words.size() && ParseNumber(words[i], v); }
    bool NoMessage(size_t i) {
        return Fail("no message '" + (words.size() > i ? words[i] : "") + "' from the client on " +
                    protocol->name);
    }
    // The client's row of the message id at word i, or null.
    const MsgSendDef* ReceiveRowAt(size_t i) {
        uint64_t id = 0;
        return NumberAt(i, &id) && id <= 0xFFFF ? protocol->ReceiveRow(uint32_t(id)) : nullptr;
    }
    // "when N=VALUE ..." from word i on, read on row.
    bool Conditions(size_t i, const MsgSendDef& row, std::vector<Cond>* when) {
        if (i + 1 >= words.size())
            return Fail("'when' takes conditions N=VALUE");
        for (++i; i < words.size(); ++i) {
            Cond cond;
            if (!m->CheckCond(words[i], row, &cond, &why))
                return Fail(why);
            when->push_back(std::move(cond));
        }
        return true;
    }
    bool OpenProtocol() {
        if (words.size() != 2 || !(protocol = m->ByName(words[1])))
            return Fail("no protocol named '" + (words.size() > 1 ? words[1] : "") + "'");
        block = nullptr;
        return true;
    }
    bool Keyed() {
        source = nullptr;
        inProgram = true;
        if (words.size() == 1) {
            block = &protocol->keyed;
            protocol->keyedLine = number;
            return true;
        }
        if (words[1] != "when")
            return Fail("'keyed' takes nothing or 'when N=VALUE ...'");
        // The travel request that leads to this protocol gives the words; without one, the
        // server's travel order.
        MsgSendDef row{};
        for (const auto& p : m->protocols)
            for (const auto& [travelId, to] : p->travels)
                if (to == protocol && !row.cmds)
                    row = *p->ReceiveRow(travelId);
        // Orders alone lead here: the words they place are numbers, in no message's places.
        for (const auto& p : m->protocols)
            for (const auto& [orderId, to] : p->orders)
                if (to == protocol && !row.cmds) {
                    uint32_t last = 0;
                    for (const auto& place : p->orderWords.at(orderId))
                        last = std::max(last, place.first);
                    protocol->orderRow.assign(size_t(last) + 1, MSG_DWORD);
                    protocol->orderRow[0] = MsgField(orderId);
                    row = {protocol->orderRow.data(), uint32_t(protocol->orderRow.size())};
                }
        if (!row.cmds)
            return Fail("'keyed when' needs a 'travel ID " + protocol->name + "' line before it");
        Block program;
        program.line = number;
        for (size_t i = 0; i < words.size(); ++i)
            program.text += (i ? " " : "") + words[i];
        if (!Conditions(1, row, &program.when))
            return false;
        protocol->programs.push_back(std::move(program));
        block = &protocol->programs.back().steps;
        return true;
    }
    bool On() {
        const MsgSendDef* row = words.size() < 2 ? nullptr : ReceiveRowAt(1);
        if (!row)
            return NoMessage(1);
        uint64_t id = 0;
        NumberAt(1, &id);
        Protocol::Answers& answers = protocol->answers[uint32_t(id)];
        source = row;
        inProgram = false;
        if (words.size() == 2) {
            block = &answers.fallback;
            return true;
        }
        if (words[2] != "when")
            return Fail("'on ID' takes nothing or 'when N=VALUE ...'");
        Block answer;
        if (!Conditions(2, *row, &answer.when))
            return false;
        answers.when.push_back(std::move(answer));
        block = &answers.when.back().steps;
        return true;
    }
    bool Travel() {
        // 'travel sent ID NAME N=...': a message the server sends is the travel order.
        const bool sent = words.size() > 1 && words[1] == "sent";
        const size_t at = sent ? 2 : 1;
        const Protocol* to = words.size() >= at + 2 ? m->ByName(words[at + 1]) : nullptr;
        uint64_t id = 0;
        MsgSendDef row{};
        if (sent) {
            const MsgRecvDef* sentRow =
                NumberAt(at, &id) && id <= 0xFFFF ? protocol->SendRow(uint32_t(id)) : nullptr;
            if (!sentRow)
                return Fail("no message '" + (words.size() > at ? words[at] : "") + "' to the client on " +
                            protocol->name);
            row = {sentRow->cmds, sentRow->count};
        } else {
            const MsgSendDef* received = ReceiveRowAt(at);
            if (!received)
                return NoMessage(at);
            row = *received;
            NumberAt(at, &id);
        }
        if (!to)
            return Fail("'travel ID NAME' names a protocol, not '" +
                        (words.size() > at + 1 ? words[at + 1] : "") + "'");
        // A travel to the same protocol (a server ordering the client to another of its own
        // sessions) names the words its programs read: their places are the first travel's. So
        // does every order: its words are the server's, in no request's places.
        if (sent && words.size() == at + 2)
            return Fail("'travel sent ID " + to->name + "' places its words: N=...");
        if (to == protocol && words.size() == at + 2)
            return Fail("'travel ID " + to->name + "' to its own protocol places its words: N=...");
        const RowWords rowWords = ReadRowWords(row);
        std::vector<std::pair<uint32_t, Token>> places;
        for (size_t i = at + 2; i < words.size(); ++i) {
            const size_t equals = words[i].find('=');
            uint64_t n = 0;
            Token value;
            if (equals == std::string::npos || !ParseNumber(words[i].substr(0, equals), &n) ||
                words[i][0] == '-' || n < 1 || n > 2047 || equals + 1 == words[i].size() ||
                !ParseToken(words[i].substr(equals + 1), &value, &why) ||
                (value.kind != TOKEN_WORD && value.kind != TOKEN_NAME && value.kind != TOKEN_NUMBER) ||
                value.number > 0xFFFFFFFFu)
                return Fail("a travel's word is N=$M, N=$NAME or N=VALUE, not '" + words[i] + "'");
            if (value.kind == TOKEN_WORD && !rowWords.numbers.count(uint32_t(value.number)))
                return Fail("message " + std::to_string(id) + " has no number word " +
                            std::to_string(value.number));
            if (value.kind == TOKEN_NAME) {
                std::lock_guard<std::mutex> guard(m->valueLock);
                auto it = m->values.find(value.name);
                if (it == m->values.end() || it->second.isBytes || it->second.isText)
                    return Fail("no number named $" + value.name);
            }
            places.push_back({uint32_t(n), std::move(value)});
        }
        (sent ? protocol->orders : protocol->travels)[uint32_t(id)] = to;
        (sent ? protocol->orderWords : protocol->travelWords)[uint32_t(id)] = std::move(places);
        return true;
    }
    bool AnswerAs() {
        if (words.size() != 4 || words[2] != "as")
            return Fail("'answer ID as ID2' names two messages");
        if (!ReceiveRowAt(1))
            return NoMessage(1);
        if (!ReceiveRowAt(3))
            return NoMessage(3);
        uint64_t id = 0, as = 0;
        NumberAt(1, &id);
        NumberAt(3, &as);
        if (id == as || protocol->answers.count(uint32_t(id)))
            return Fail("'answer ID as ID2' takes a message without answers of its own");
        protocol->answerAs[uint32_t(id)] = uint32_t(as);
        return true;
    }
    bool Expect(Step* step) {
        const MsgSendDef* row = words.size() != 2 ? nullptr : ReceiveRowAt(1);
        if (!row)
            return NoMessage(1);
        uint64_t id = 0;
        NumberAt(1, &id);
        step->kind = STEP_EXPECT;
        step->id = uint32_t(id);
        source = row;
        return true;
    }
    // 'after MS' before a message line of an answer.
    bool After(Step* step) {
        uint64_t ms = 0;
        if (words.size() < 3 || !NumberAt(1, &ms) || ms > MAX_WALK_MS)
            return Fail("'after MS' wants milliseconds up to " + std::to_string(MAX_WALK_MS) +
                        ", then a message");
        words.erase(words.begin(), words.begin() + 2);
        if (words[0] == "close" || (words[0] == "to" && words.size() == 3 && words[2] == "close"))
            return Fail("'after MS' comes before a message, not 'close'");
        if (!Send(step))
            return false;
        step->after = uint32_t(ms);
        return true;
    }
    // 'every MS' before a message line of a program.
    bool Every(Step* step) {
        uint64_t ms = 0;
        if (words.size() < 3 || !NumberAt(1, &ms) || !ms || ms > MAX_WALK_MS)
            return Fail("'every MS' wants a period of 1 to " + std::to_string(MAX_WALK_MS) +
                        " ms, then a message");
        words.erase(words.begin(), words.begin() + 2);
        if (words[0] == "close" || (words[0] == "to" && words.size() == 3 && words[2] == "close"))
            return Fail("'every MS' comes before a message, not 'close'");
        if (!Send(step))
            return false;
        if (step->to)
            return Fail("'every MS' sends on the program's own session");
        for (const Token& token : step->tokens)
            if (token.kind == TOKEN_WORD || token.kind == TOKEN_CODED_WORD)
                return Fail("'every MS' sends no $N: the message has no message it answers");
        step->kind = STEP_EVERY;
        step->ms = uint32_t(ms);
        return true;
    }
    bool Delay(Step* step) {
        uint64_t ms = 0;
        if (words.size() != 2 || !NumberAt(1, &ms) || ms > MAX_WALK_MS)
            return Fail("'delay MS' wants milliseconds up to " + std::to_string(MAX_WALK_MS));
        step->kind = STEP_DELAY;
        step->ms = uint32_t(ms);
        return true;
    }
    bool Clock(Step* step) {
        uint64_t id = 0, ms = 0;
        if (words.size() != 3 || !NumberAt(1, &id) || id > 0xFFFF || !NumberAt(2, &ms) || !ms ||
            ms > MAX_WALK_MS)
            return Fail("'clock ID MS' wants a message id and a period of 1 to " +
                        std::to_string(MAX_WALK_MS) + " ms");
        step->kind = STEP_CLOCK;
        step->id = uint32_t(id);
        step->ms = uint32_t(ms);
        step->tokens.resize(1);
        step->tokens[0].kind = TOKEN_NUMBER;
        // The row must be the time alone, a number word: bytes or a string would take the number
        // as something else.
        const bool checked = m->CheckSend(*protocol, step, nullptr, &why);
        if (!checked && why.rfind("no message ", 0) == 0)
            return Fail(why);
        if (!checked || step->fields.size() != 1 || step->fields[0].kind != FIELD_NUMBER)
            return Fail("message " + std::to_string(id) + " is not the time alone, one number word");
        return true;
    }
    // 'keep NAME $N': word N of the message being answered or expected, a string or a number,
    // becomes the value $NAME for the lines that run after it, in any session.
    bool Keep(Step* step) {
        Token word;
        const bool named = words.size() == 3 && !words[1].empty() &&
                           std::all_of(words[1].begin(), words[1].end(),
                                       [](char c) { return std::isalnum(uint8_t(c)) || c == '_'; });
        if (!named || !ParseToken(words[2], &word, &why) ||
            (word.kind != TOKEN_WORD && word.kind != TOKEN_TEXT && word.kind != TOKEN_NUMBER) ||
            word.number > 0xFFFFFFFFu)
            return Fail("'keep NAME $N' wants a name and a word of the message");
        // A text or a number of the line's own is kept as it is (an account's own character).
        bool text = word.kind == TOKEN_TEXT;
        if (word.kind == TOKEN_WORD) {
            if (!source)
                return Fail("$" + std::to_string(word.number) + " before any 'expect'");
            const RowWords rowWords = ReadRowWords(*source);
            auto string = rowWords.strings.find(uint32_t(word.number));
            text = string != rowWords.strings.end();
            if (!text && !rowWords.numbers.count(uint32_t(word.number)))
                return Fail("message " + std::to_string(source->cmds[0]) +
                            " has no string or number at word " + std::to_string(word.number));
            if (text)
                word.chars = string->second;
        }
        std::lock_guard<std::mutex> guard(m->valueLock);
        auto it = m->values.find(words[1]);
        if (it == m->values.end()) {
            Value& value = m->values[words[1]];
            value.isText = text;
        } else if (it->second.isBytes || it->second.isText != text) {
            return Fail("$" + words[1] + " holds " +
                        (it->second.isBytes  ? "bytes"
                         : it->second.isText ? "a text"
                                             : "a number") +
                        ", not " + (text ? "a text" : "a number"));
        }
        step->kind = STEP_KEEP;
        step->keep = words[1];
        step->tokens.push_back(std::move(word));
        return true;
    }
    bool Close(Step* step) {
        if (words.size() != 1)
            return Fail("'close' takes nothing");
        step->kind = STEP_CLOSE;
        return true;
    }
    bool Still(Step* step) {
        if (words.size() != 1)
            return Fail("'still' takes nothing");
        step->kind = STEP_STILL;
        return true;
    }
    bool Part() {
        if (words.size() != 2)
            return Fail("'part NAME' names one part");
        if (protocol->parts.count(words[1]))
            return Fail("a second part '" + words[1] + "'");
        source = nullptr;
        inProgram = false;
        inPart = true;
        block = &protocol->parts[words[1]];
        return true;
    }
    bool Host(Step* step) {
        if (words.size() != 2)
            return Fail("'host NAME' names one part of the host");
        if (!m->hostLines.count(words[1]))
            return Fail("the host has no part '" + words[1] + "'");
        step->kind = STEP_HOST;
        step->keep = words[1];
        return true;
    }
    bool Walkers(Step* step) {
        uint64_t first = 0, count = 0, ms = 0, seed = 0, classValue = 0;
        if ((words.size() != 9 && words.size() != 10) || !NumberAt(1, &first) || !NumberAt(2, &count) ||
            !NumberAt(7, &ms) || !NumberAt(8, &seed) ||
            (words.size() == 10 && (!NumberAt(9, &classValue) || classValue > 0xFFFFFFFFu)))
            return Fail("'" + words[0] + " FIRST COUNT X0 Y0 X1 Y1 MS SEED [CLASS]'");
        for (int k = 0; k < 4; ++k) {
            char* end = nullptr;
            step->rect[k] = strtof(words[3 + k].c_str(), &end);
            if (*end || !std::isfinite(step->rect[k]))
                return Fail("not a coordinate: '" + words[3 + k] + "'");
        }
        if (!count || count > MAX_WALKERS || first > 0xFFFFFFFFu - count || !ms || ms > MAX_WALK_MS ||
            seed > 0xFFFFFFFFu || step->rect[0] > step->rect[2] || step->rect[1] > step->rect[3])
            return Fail(words[0] + " out of bounds (1 to " + std::to_string(MAX_WALKERS) + " agents, 1 to " +
                        std::to_string(MAX_WALK_MS) + " ms, an ordered rectangle)");
        step->kind = words[0] == "roamers" ? STEP_ROAMERS : STEP_WALKERS;
        step->first = uint32_t(first);
        step->count = uint32_t(count);
        step->ms = uint32_t(ms);
        step->seed = uint32_t(seed);
        step->classValue = uint32_t(classValue);
        return true;
    }
    // A message line, optionally for the account's other session ("to NAME"), which may also
    // close that session.
    bool Send(Step* step) {
        size_t first = 0;
        if (words[0] == "to") {
            const Protocol* to = words.size() > 1 ? m->ByName(words[1]) : nullptr;
            if (!to || to == protocol)
                return Fail("'to NAME' names another protocol's session, not '" +
                            (words.size() > 1 ? words[1] : "") + "'");
            if (words.size() < 3)
                return Fail("'to " + words[1] + "' comes before a message or 'close'");
            step->to = to;
            first = 2;
        }
        if (first && words[first] == "close" && words.size() == 3) {
            step->kind = STEP_CLOSE;
            return true;
        }
        uint64_t id = 0;
        if (!ParseNumber(words[first], &id) || id > 0xFFFF)
            return Fail("neither a message id nor a command: '" + words[first] + "'");
        step->kind = STEP_SEND;
        step->id = uint32_t(id);
        for (size_t i = first + 1; i < words.size(); ++i) {
            Token token;
            if (!ParseToken(words[i], &token, &why))
                return Fail(why);
            step->tokens.push_back(std::move(token));
        }
        return m->CheckSend(*protocol, step, source, &why) || Fail(why);
    }
    // One line's words: where the script goes next, or a step of the current block.
    bool Line() {
        const std::string& verb = words[0];
        if (verb == "protocol")
            return OpenProtocol();
        if (!protocol)
            return Fail("'protocol NAME' comes first");
        if (verb == "keyed" || verb == "on")
            inPart = false;
        if (verb == "part")
            return Part();
        if (verb == "keyed")
            return Keyed();
        if (verb == "on")
            return On();
        if (verb == "travel")
            return Travel();
        if (verb == "answer")
            return AnswerAs();
        if (!block)
            return Fail("'keyed' or 'on ID' comes before what the server does");
        const bool programOnly = verb == "expect" || verb == "delay" || verb == "walkers" ||
                                 verb == "roamers" || verb == "clock" || verb == "every";
        if (programOnly && !inProgram)
            return Fail("'" + verb + "' belongs in the keyed program");
        if (verb == "after" && inProgram)
            return Fail("'after' belongs in an answer ('delay' waits in a program)");
        if (inPart && (programOnly || verb == "after" || verb == "close" || verb == "still" ||
                       verb == "keep" || verb == "host" || verb == "to"))
            return Fail("a part holds only messages of its own protocol, not '" + verb + "'");
        Step step{};
        step.line = number;
        const bool read = verb == "expect"    ? Expect(&step)
                          : verb == "delay"   ? Delay(&step)
                          : verb == "close"   ? Close(&step)
                          : verb == "still"   ? Still(&step)
                          : verb == "walkers" ? Walkers(&step)
                          : verb == "roamers" ? Walkers(&step)
                          : verb == "clock"   ? Clock(&step)
                          : verb == "every"   ? Every(&step)
                          : verb == "keep"    ? Keep(&step)
                          : verb == "host"    ? Host(&step)
                          : verb == "after"   ? After(&step)
                                              : Send(&step);
        if (!read)
            return false;
        block->push_back(std::move(step));
        return true;
    }
};

bool MsgPeerScript::Load(const std::string& text, std::string* error) {
    Impl::Reader reader;
    reader.m = m.get();
    reader.error = error;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (++reader.number > MAX_SCRIPT_LINES)
            return reader.Fail("too many lines");
        reader.words.clear();
        if (!SplitLine(line, &reader.words, &reader.why))
            return reader.Fail(reader.why);
        if (!reader.words.empty() && !reader.Line())
            return false;
    }
    return true;
}

void MsgPeerScript::Attach(MsgPeer* peer) {
    Impl* impl = m.get();
    impl->peer = peer;
    peer->OnKeyed([impl](MsgPeerSession& session) {
        impl->OnKeyed(session);
        {
            std::lock_guard<std::mutex> guard(impl->newLock);
            impl->fresh.push_back(&session);
        }
        impl->Wake();
    });
    peer->OnMessage([impl](MsgPeerSession& session, const MsgPeerMessage& message) {
        // Once the answer's lines are queued: a program may wait for this message (the peer keeps
        // it once the handler returns, under its lock, which the pump's look at it takes), or an
        // answer's later lines may come sooner than what the pump sleeps for.
        struct WakeAtEnd {
            Impl* impl;
            ~WakeAtEnd() { impl->Wake(); }
        } wakeAtEnd{impl};
        Protocol* protocol = impl->ByNumber(session.Protocol());
        if (!protocol)
            return true;
        impl->Log(protocol->name + ": received " + std::to_string(message.id));
        auto travel = protocol->travels.find(message.id);
        if (travel != protocol->travels.end()) {
            const auto found = protocol->travelWords.find(message.id);
            impl->AddTravel(session, *protocol, message.id, travel->second,
                            found != protocol->travelWords.end() ? &found->second : nullptr, message.record);
        }
        const auto as = protocol->answerAs.find(message.id);
        auto it = protocol->answers.find(as != protocol->answerAs.end() ? as->second : message.id);
        if (it != protocol->answers.end()) {
            const std::vector<Step>* steps = &it->second.fallback;
            for (const Block& answer : it->second.when)
                if (impl->Holds(answer.when, message.record)) {
                    steps = &answer.steps;
                    break;
                }
            std::vector<const Step*> later;
            for (const Step& step : *steps) {
                if (step.kind == STEP_CLOSE)
                    impl->Close(session, *protocol, step);
                else if (step.kind == STEP_STILL)
                    impl->Still(session, *protocol);
                else if (step.kind == STEP_KEEP)
                    impl->Keep(step, message.record);
                else if (step.kind == STEP_HOST)
                    impl->RunHostLines(session, step, message.record);
                else if (step.after)
                    later.push_back(&step);
                else
                    impl->Send(session, *protocol, step, message.record);
            }
            // Queued once the answer's other lines have left, so that none can leave before them.
            const uint64_t now = NowMs();
            std::lock_guard<std::mutex> guard(impl->laterLock);
            for (const Step* step : later)
                impl->later.emplace(now + step->after, Impl::Later{&session, protocol, step, message.record});
        }
        if (!impl->hostAnswer)
            return true;
        for (const std::vector<uintptr_t>& out : impl->hostAnswer(session, message))
            impl->SendValues(session, *protocol, out);
        return true;
    });
    m->pump = std::thread([impl] {
        while (!impl->stop)
            impl->SleepUntil(impl->PumpOnce());
    });
}

void MsgPeerScript::SetHostLines(const std::string& name, HostLines lines) {
    m->hostLines[name] = std::move(lines);
}

void MsgPeerScript::SetHost(HostAnswer answer, HostSent sent) {
    m->hostAnswer = std::move(answer);
    m->hostSent = std::move(sent);
}

MsgPeerSession* MsgPeerScript::Partner(MsgPeerSession& session, uint32_t protocol) {
    return m->Partner(session, protocol);
}

void MsgPeerScript::HostSend(MsgPeerSession& session, const std::vector<uintptr_t>& values) {
    if (values.empty())
        return;
    const Protocol* protocol = m->ByNumber(session.Protocol());
    // A travel order that host code gives leads the client on as the script's own would.
    if (protocol) {
        const auto order = protocol->orders.find(uint32_t(values[0]));
        const MsgRecvDef* row = protocol->SendRow(uint32_t(values[0]));
        std::vector<Field> fields;
        std::string why;
        if (order != protocol->orders.end() && row && RowFields(row->cmds, row->count, {}, &fields, &why))
            m->AddTravel(session, *protocol, order->first, order->second,
                         &protocol->orderWords.at(order->first),
                         SentRecord(MsgDefRecordBytes(row->cmds, row->count), fields, values));
    }
    if (m->hostSent)
        m->hostSent(session, values);
    session.SendValues(values.data(), uint32_t(values.size()));
    m->Log((protocol ? protocol->name : "session") + ": sent " + std::to_string(values[0]));
}

void MsgPeerScript::SetLog(std::function<void(const std::string&)> log) {
    std::lock_guard<std::mutex> guard(m->logLock);
    m->log = std::move(log);
}

void MsgPeerScript::Log(const std::string& line) {
    m->Log(line);
}

uint32_t MsgPeerScript::Finished() {
    return m->finished;
}

std::vector<uint8_t> MsgPeerLoopbackAddress(uint16_t port) {
    std::vector<uint8_t> address(24, 0);
    address[0] = 2;
    address[2] = uint8_t(port >> 8);
    address[3] = uint8_t(port);
    address[4] = 127;
    address[7] = 1;
    return address;
}

}  // namespace Testing
