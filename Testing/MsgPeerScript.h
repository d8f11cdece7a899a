// Server scripts for the loopback message server: what a login or game server says, written as
// text lines, so the local server and the tests share one description of a session.
//
//   # comment (to the end of the line)
//   protocol NAME      the following lines belong to the protocol registered under NAME
//   keyed              the session's program: it runs when a session of the protocol is keyed
//   keyed when N=VALUE [N=VALUE ...]
//                      a program chosen by the travel request that led to the session (see
//                      travel): the first program whose conditions all hold runs, an unconditioned
//                      one is the fallback (also for a session that no travel request led to)
//   on ID              an answer: the lines run whenever message ID arrives
//   on ID when N=VALUE [N=VALUE ...]
//                      an answer for the messages ID whose words hold those values: the first
//                      matching 'on' line of an id answers, an unconditioned one is the fallback
//   answer ID as ID2   message ID is answered as message ID2 is, conditions and words read on
//                      ID's own record (ID has no 'on' lines of its own)
//   travel ID NAME [N=$M|N=$NAME|N=VALUE ...]
//                      message ID of this protocol is a travel request: the next session of
//                      protocol NAME is the same account's, and its 'keyed when' conditions are
//                      read on the request's words; with places they read, at word N, the
//                      request's word M, a host number or a number (in the places of the first
//                      travel to NAME, whose row the conditions are checked on; other words 0).
//                      A travel to the protocol's own sessions (a server that orders the client
//                      to another of them) must place its words
//   travel sent ID NAME N=$M|N=$NAME|N=VALUE ...
//                      message ID that this protocol's server sends (from an answer or a
//                      program) is a travel order: the next session of NAME is the same
//                      account's, and its 'keyed when' conditions read the words placed, $M
//                      being word M of the message sent (up to its first structure). The log
//                      names, for every keyed session, the travel that led to it and the program
//                      it runs ("NAME: keyed after OTHER's travel ID: the program '...' (line N)")
//   [to NAME] ID FIELD...
//                      a message to send, one token per field of its row; with 'to NAME' it
//                      leaves on the account's session of protocol NAME (a login reply to a
//                      message of the game link), checked against that protocol's rows
//   after MS [to NAME] ID FIELD...
//                      (answer) a message that leaves MS milliseconds after the message answered
//                      arrived, its $N read on that message; the answer's other lines leave at
//                      once. Messages due at the same time leave in the order they were answered
//                      and written; one whose session closed first is dropped
//   expect ID          (program) waits for message ID; its words become $1, $2, ...
//   delay MS           (program) waits MS milliseconds
//   [to NAME] close    the output leaves, then the session (the account's session of NAME) closes
//   walkers FIRST COUNT X0 Y0 X1 Y1 MS SEED [CLASS]
//                      (program) COUNT agents (ids from FIRST) walk inside the rectangle for MS
//                      milliseconds: the route generator's agent messages leave as they fall due,
//                      and the program goes on when the walk has ended; CLASS is their add
//                      message's class (a monster class 0x20000000 | index whose class line, 86,
//                      was sent before; 0 when left out)
//   roamers FIRST COUNT X0 Y0 X1 Y1 MS SEED [CLASS]
//                      (program) the same walk, but the program goes on at once: the agents walk
//                      beside it and after its end, until their MS have run or the session closes
//   still              (answer) the session's walkers and roamers stop where they are and its
//                      'every' lines end (its clock goes on), as for a client the server sends
//                      elsewhere (a program waiting for its walkers goes on)
//   every MS ID FIELD...
//                      (program) from this line on, every MS milliseconds until the session closes
//                      (also after the program's end), the message leaves as written (no $N); the
//                      program goes on at once
//   keep NAME $N       word N of the message being answered or expected becomes $NAME: its
//                      string (a text value) or its number, for every line that runs after it in
//                      any session of the script (one account's values: the login's play request
//                      names the character that the next game session enters as)
//   part NAME          the following lines (messages of the protocol, no $N) are a part that host
//                      code sends when it chooses (SendPart), not a program or an answer
//   host NAME          the host's part NAME (SetHostLines) runs here: what it sends leaves in
//                      order with the script's own lines, read on the message answered (in an
//                      answer) or on the message last expected (in a program)
//   keep NAME "text"|NUMBER
//                      the same with a value of the line's own (an account's first character)
//   clock ID MS        (program) from this line on, every MS milliseconds until the session closes
//                      (also after the program's end), message ID leaves with the milliseconds
//                      since the clock's previous message (the first: since this line ran); the
//                      program goes on at once. ID's row is that one number word.
//
// Field tokens: integers (decimal, 0x hex, negative) and floats (with a point) for number fields;
// "text" for strings; x:HEX for byte fields (shorter values are padded with zeros; an integer gives
// the bytes little-endian) and for a counted byte list (the count follows from the bytes); a
// structure takes its item count, then the items' fields. $NAME is a value the host set ($port,
// $addr, ...); $N is word N of the message being answered or expected (word 0 is its id; word N
// is the record's bytes 4N to 4N+3). In a string field $N copies the string field of the message
// that starts at word N. coded:$N and coded:"text" fill a string field with a coded text that
// shows that string as it is: text MSG_PEER_LITERAL_TEXT_ID (whose whole text is "%str1%") with
// the string as its literal parameter, for the server texts the client reads only as coded.
// text:ID fills a string field with the coded text of text id ID alone: words of the string files
// (a person's or an item's name).
// A condition's VALUE is a number or $NAME; N names a number word of the message's row, or a
// whole word inside one of its byte fields. A text
// value ($NAME set by SetText or kept from a string word) fills a string field, cut to its size.
//
// Every line is checked against the rows at load: a $N that the row does not have (a string
// taken from a number word, a word past the record), a condition on a word that is no number, a
// 'to NAME' naming the script's own protocol or an unknown one, and a 'keyed when' on a protocol
// that no travel request leads to are load errors with the line's number.
#pragma once

#include "Testing/MsgPeer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Testing {

// The text id the coded:... form wraps a string in: the server's placeholder string files hold
// "%str1%" under it, so that the decoded text is the string itself.
constexpr uint32_t MSG_PEER_LITERAL_TEXT_ID = 30000;
// The coded text that shows text as it is in a string field of chars characters (its zero
// included): the text is cut where the whole would no longer fit.
std::u16string MsgPeerCodedLiteral(const std::u16string& text, uint32_t chars);
// The coded text of text id textId with a player as its first parameter (a player id, which the
// client turns into the player's name) and text as it is as its second, in a string field of chars
// characters: a line said by a player ("%str1%: %str2%").
std::u16string MsgPeerCodedPlayerLine(uint32_t textId, uint32_t playerId, const std::u16string& text,
                                      uint32_t chars);

class MsgPeerScript {
public:
    MsgPeerScript();
    ~MsgPeerScript();
    MsgPeerScript(const MsgPeerScript&) = delete;
    MsgPeerScript& operator=(const MsgPeerScript&) = delete;

    // Serves the protocol on the peer (MsgPeer::AddProtocol) and names it for the script. Tables
    // that share a protocol go under the same name. Before Load.
    void AddProtocol(MsgPeer* peer, const std::string& name, const MsgPeerProtocol& protocol);
    // Host values for $NAME: a number, or bytes for byte fields.
    void SetValue(const std::string& name, uint32_t value);
    void SetBytes(const std::string& name, const std::vector<uint8_t>& bytes);
    // The bytes a host value holds (empty for a number, a text or none).
    std::vector<uint8_t> Bytes(const std::string& name) const;
    // A text value for string fields, which 'keep' lines may replace while the script runs.
    void SetText(const std::string& name, const std::u16string& text);
    // The text a text value holds (empty for a number, bytes or none).
    std::u16string Text(const std::string& name) const;

    // Reads the script, checking every line against the rows; false with "line N: ..." in error.
    bool Load(const std::string& text, std::string* error);
    // Runs the script on the peer's sessions from now on (before its Listen): answers on the
    // peer's thread, the programs (expected messages, delays, walkers) on a thread of the script's
    // own. The peer may outlive the script (its handlers are removed), not the other way round.
    void Attach(MsgPeer* peer);

    // A host's own part of the server beside the script (before Attach): answer is called for each
    // message a session receives, after the script's answers (peer's thread), and what it gives
    // leaves in order; sent sees each message before it leaves through the script or answer, in
    // the values form (id first; what its pointers name lives only for the call).
    using HostAnswer =
        std::function<std::vector<std::vector<uintptr_t>>(MsgPeerSession&, const MsgPeerMessage&)>;
    using HostSent = std::function<void(MsgPeerSession&, const std::vector<uintptr_t>&)>;
    void SetHost(HostAnswer answer, HostSent sent);
    // A part of the host that 'host NAME' lines run (before Load): it is given the session and
    // the message's record the line reads ($N), and sends with HostSend (peer's thread in an
    // answer, the script's own in a program).
    using HostLines = std::function<void(MsgPeerSession& session, const std::vector<uint8_t>& record)>;
    void SetHostLines(const std::string& name, HostLines lines);
    // For host code: the account's session of protocol (a protocol number) beside session, the
    // one a travel request of either led to, else the last keyed one still open; null if none.
    MsgPeerSession* Partner(MsgPeerSession& session, uint32_t protocol);
    // For host code: sends a message in the values form on session as the host's answers leave
    // (the sent function sees it, the log names it). A travel order ('travel sent') leads the
    // account's next session as the script's own orders do.
    void HostSend(MsgPeerSession& session, const std::vector<uintptr_t>& values);
    // For host code: sends the script's 'part NAME' of the session's protocol on session, line by
    // line as the script's own lines leave; false, logged, when the protocol has no such part.
    bool SendPart(MsgPeerSession& session, const std::string& name);

    // Each message sent and received, as "NAME: sent ID" / "NAME: received ID" (peer's thread).
    void SetLog(std::function<void(const std::string&)> log);
    // A line of host code's own to the same log.
    void Log(const std::string& line);
    // Sessions whose program ran to its end.
    uint32_t Finished();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The 24-byte address record (family, port and address in network order, zeros) of 127.0.0.1:port.
std::vector<uint8_t> MsgPeerLoopbackAddress(uint16_t port);

}  // namespace Testing
