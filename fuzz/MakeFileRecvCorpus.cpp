// Writes the seed corpus of FuzzFileRecv into the folder given as the only argument: what the
// loopback file server sends in a session (greeting, files raw, compressed and as deltas, a
// cancel), cut into receipts of several sizes, as current server and not, and one stream with
// long messages that need reassembly. Rerun it after a change of the protocol:
//     MakeFileRecvCorpus fuzz/FileRecv
#include "Net/FileCli/FcProto.h"
#include "Testing/FilePeer.h"

#include <cstdio>
#include <string>

namespace {

// Low byte first whatever the host's byte order: 0x2003 becomes 03 20 00 00.
void Put32(std::string* s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s->push_back(char(uint8_t(v >> (8 * i))));
}

// The length counts the 4 header bytes as well as the body and is stored in 16 bits, low byte
// first. The request in Session has four pairs of 4-byte words, 32 bytes, so its length is 36,
// stored as 24 00 in hex. A body above 65531 bytes would not fit.
std::string ClientMessage(uint8_t seq, uint8_t type, const std::string& body) {
    std::string m = {char(seq), char(type)};
    const uint32_t length = uint32_t(body.size() + 4);
    m.push_back(char(uint8_t(length)));
    m.push_back(char(uint8_t(length >> 8)));
    return m + body;
}

// Each seed starts with two control bytes, flags and then piece, and the unmodified server stream
// follows. The stream itself is therefore not cut here.
bool Write(const std::string& folder, const std::string& name, uint8_t flags, uint8_t piece,
           const std::string& stream) {
    const std::string path = folder + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const char head[2] = {char(flags), char(piece)};
    const bool ok = fwrite(head, 1, 2, f) == 2 && fwrite(stream.data(), 1, stream.size(), f) == stream.size();
    return fclose(f) == 0 && ok;
}

// Plays the client's side against the loopback server and returns the output gathered over the
// whole exchange. The connect data and the greeting come before the first request.
std::string Session() {
    Testing::FilePeerStore store(0x1001, 0x1006);
    std::string text;
    while (text.size() < 6000)
        text += "a file of the loopback server, line " + std::to_string(text.size()) + "\n";
    store.Add({0x2001, 0x101, text, {}});
    store.Add({0x2002, 0x102, std::string(700, '\x5a') + "tail", {0x101}});
    store.Add({0x2003, 0x103, text.substr(0, 3000) + "changed", {}});
    // The old version is exactly the first 3000 characters of file 0x2003, so the two differ only
    // by the added tail.
    store.AddOld(0x80002003, text.substr(0, 3000));
    Testing::FilePeerCore core(&store);
    uint8_t connect[FC_CONNECT_DATA_BYTES];
    FcProtoConnectData(connect, 1);
    std::string in(reinterpret_cast<const char*>(connect), sizeof connect);
    core.Input(in.data(), uint32_t(in.size()));
    core.Hello();
    std::string request;
    for (uint32_t id : {0x1001u, 0x2001u, 0x2002u}) {
        Put32(&request, id);
        Put32(&request, 0);
    }
    // The last pair names the old version as its second word, where the pairs above have 0.
    Put32(&request, 0x2003);
    Put32(&request, 0x80002003);
    const std::string req = ClientMessage(0xF2, FC_CLI_REQUEST, request);
    core.Input(req.data(), uint32_t(req.size()));
    std::string ack;
    Put32(&ack, 1 << 20);
    const std::string ackMsg = ClientMessage(0xF2, FC_CLI_ACK, ack);
    core.Input(ackMsg.data(), uint32_t(ackMsg.size()));
    const std::string cancel = ClientMessage(0xF3, FC_CLI_CANCEL, "");
    core.Input(cancel.data(), uint32_t(cancel.size()));
    return core.TakeOutput();
}

std::string LongMessages() {
    std::string s;
    std::string hello(28, '\0');
    hello[4] = 1;
    // The explicit length 4 keeps the zero byte of the header, at which a plain literal would end.
    // 0x20 is 32, the 4 header bytes plus the 28 of hello.
    s += std::string("\xF1\x02\x20\x00", 4) + hello;
    std::string file;
    Put32(&file, 9);
    Put32(&file, 40000);
    Put32(&file, 40000);
    Put32(&file, 0x12345678);
    s += std::string("\xF2\x05\x14\x00", 4) + file;
    // The payloads add up to the 40000 announced above: 1456 + 1457 + 32768 + 4319. Changing one
    // means changing another or the announced size. Each length adds the 4 header bytes, so 1457
    // gives 1461, stored as B5 05.
    for (uint32_t payload : {1456u, 1457u, 32768u, 4319u}) {
        const uint32_t length = payload + 4;
        s += std::string{char(0xF2), char(FC_SRV_DATA), char(uint8_t(length)), char(uint8_t(length >> 8))};
        s += std::string(payload, char(payload));
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: MakeFileRecvCorpus <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string session = Session();
    bool ok = true;
    // && skips the remaining writes after the first failure. to_string gets the piece as a number,
    // so the names end in 0, 1, 7 and 200.
    for (uint8_t piece : {0, 1, 7, 200})
        ok = ok && Write(folder, "session-" + std::to_string(piece), 1, piece, session);
    // Flags 3 and 5 keep bit 0 of the plain sessions and add one bit each; the next seed clears it
    // with 0.
    ok = ok && Write(folder, "session-low-bandwidth", 3, 0, session);
    ok = ok && Write(folder, "session-not-current", 0, 0, session);
    ok = ok && Write(folder, "session-refused", 5, 0, session);
    ok = ok && Write(folder, "long-messages", 1, 0, LongMessages());
    ok = ok && Write(folder, "long-messages-split", 1, 255, LongMessages());
    return ok ? 0 : 1;
}
