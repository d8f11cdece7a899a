// The server side of the file client: finds the file servers by host name, keeps one record per
// server address, opens connections under fixed limits, chooses the current server by measured
// latency, keeps it alive and reconnects. Only the current server carries requests. The request
// layer sits above it behind IFcRequestLayer; it is never called with this side's lock held.
#pragma once

#include "Net/FileCli/FcProto.h"

#include <cstdint>

struct PropContext;

// What the server side tells the request layer.
class IFcRequestLayer {
public:
    // A server became current; the ids come from its hello.
    virtual void ServerReady(uint32_t programFileId, uint32_t dependFileId) = 0;
    // The current server went away: unfinished files go to the next one.
    virtual void ServerLost() = 0;
    // Takes file.data in every case; false (no request wants the file) drops the server.
    virtual bool FileReceived(const FcFileDone& file) = 0;
    virtual void CancelConfirmed(uint32_t fileId) = 0;

protected:
    ~IFcRequestLayer() = default;
};

constexpr uint32_t FC_DATA_CENTRES = 3;
constexpr uint32_t FC_HOST_NAMES = 12;
constexpr uint32_t FC_MAX_CONNECTING = 5;
constexpr uint32_t FC_MAX_ACTIVE_PER_CENTRE = 2;
constexpr uint32_t FC_CENTRE_RETRY_MS = 5000;
constexpr uint32_t FC_SERVER_RETRY_MS = 10000;
constexpr uint32_t FC_LOOKUP_RETRY_MS = 30000;
constexpr uint32_t FC_TIMER_MS = 300;
constexpr uint32_t FC_PORT_SAVE_TICKS = 17;
constexpr uint32_t FC_ALTERNATE_PORT = 80;

// The choice of the current server over the records, in each data centre's connect order:
// the index of the server to make current, or -1 to keep things as they are.
struct FcChoiceServer {
    uint32_t dataCentre;
    bool ready;
    uint32_t latency;  // connect attempt to hello, when ready
    uint32_t age;      // since the last connect attempt
};
int32_t FcChooseServer(const FcChoiceServer* servers, uint32_t count, int32_t current);

struct FcSrvProgress {
    uint32_t received;  // of the file in transfer
    uint32_t bytes;     // that file's compressed size
    uint32_t total;     // bytes received since start
};

// The request layer must be set before start and stay until stop.
void FcSrvSetRequestLayer(IFcRequestLayer* layer);
// context: the property context the timer runs in.
void FcSrvStart(uint32_t hostFlags, PropContext* context);
// Returns when every connection, connect, lookup and record is gone.
void FcSrvStop();
// One of FILECLI_STATE_LOOKUP, _CONNECTING, _CONNECTED, _CONNECT_FAILURE.
uint32_t FcSrvGetState();
void FcSrvGetProgress(FcSrvProgress* progress);
void FcSrvSetWorkOutstanding(bool outstanding);
void FcSrvDropCurrent();
void FcSrvSetLowBandwidth(bool lowBandwidth);
// False when there is no current server (nothing is sent).
bool FcSrvSendRequest(const uint32_t (*pairs)[2], uint32_t count);
void FcSrvSendCancel();

// The profile that keeps the port ("File"/"ClientPort"): archive file 1 unless set (null
// restores it). For hosts that run without an archive, such as tests.
void FcSrvSetProfilePath(const char16_t* path);
// With manual on, start creates no timer and the owner runs its passes with FcSrvRunTimer.
void FcSrvSetManualTimer(bool manual);
void FcSrvRunTimer();
