// Server scripts for the loopback message server: what a login or game server says, written as
// text lines, so the local server and the tests share one description of a session.
//
//   # comment (to the end of the line)
//   protocol NAME      the following lines belong to the protocol registered under NAME
//   keyed              the session's program: it runs when a session of the protocol is keyed
//   on ID              an answer: the lines run whenever message ID arrives
//   ID FIELD...        a message to send, one token per field of its row
//   expect ID          (program) waits for message ID; its words become $1, $2, ...
//   delay MS           (program) waits MS milliseconds
//   close              the output leaves, then the session closes
//   walkers FIRST COUNT X0 Y0 X1 Y1 MS SEED
//                      (program) COUNT agents (ids from FIRST) walk inside the rectangle for MS
//                      milliseconds: the route generator's agent messages leave as they fall due,
//                      and the program goes on when the walk has ended
//
// Field tokens: integers (decimal, 0x hex, negative) and floats (with a point) for number fields;
// "text" for strings; x:HEX for byte fields (shorter values are padded with zeros; an integer gives
// the bytes little-endian) and for a counted byte list (the count follows from the bytes); a
// structure takes its item count, then the items' fields. $NAME is a value the host set ($port,
// $addr, ...); $N is word N of the message being answered or expected (word 0 is its id).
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

    // Reads the script, checking every line against the rows; false with "line N: ..." in error.
    bool Load(const std::string& text, std::string* error);
    // Runs the script on the peer's sessions from now on (before its Listen): answers on the
    // peer's thread, the programs (expected messages, delays, walkers) on a thread of the script's
    // own. The peer may outlive the script (its handlers are removed), not the other way round.
    void Attach(MsgPeer* peer);

    // Each message sent and received, as "NAME: sent ID" / "NAME: received ID" (peer's thread).
    void SetLog(std::function<void(const std::string&)> log);
    // Sessions whose program ran to its end.
    uint32_t Finished();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The 24-byte address record (family, port and address in network order, zeros) of 127.0.0.1:port.
std::vector<uint8_t> MsgPeerLoopbackAddress(uint16_t port);

}  // namespace Testing
