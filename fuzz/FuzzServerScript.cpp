// Server scripts the local server reads from a file: whatever the text, loading ends with success
// or with an error that names its line, over the login and game servers' own rows.
#include "Testing/MsgPeer.h"
#include "Testing/MsgPeerScript.h"
#include "fuzz/FuzzCheck.h"
#include "tools/VhServerData.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace FuzzServerScriptLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Testing::MsgPeer peer;
    Testing::MsgPeerScript script;
    VhServerAddProtocols(&peer, &script);
    std::string error;
    const bool loaded = script.Load(std::string(reinterpret_cast<const char*>(data), size), &error);
    FuzzCheck(loaded == error.empty());
    FuzzCheck(loaded || error.rfind("line ", 0) == 0);
    return 0;
}

}  // namespace FuzzServerScriptLocal
