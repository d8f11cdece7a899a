// The trade client's context, shared by the client and its checks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Game/Trade/TradeCli.h"

namespace TradeClient {

struct TradeOffer {
    uint32_t gold = 0;
    TArray<TradeItem> items{32};
};

struct TradeSession {
    TradeSession() = default;
    TradeSession(const TradeSession&) = delete;
    TradeSession& operator=(const TradeSession&) = delete;
    ~TradeSession();

    uint32_t flags = 0;
    uint32_t request = 0;
    uint32_t requestArg1 = 0;
    uint32_t requestArg2 = 0;
    TradeOffer ownOffer;
    TradeOffer partnerOffer;
    char16_t* partnerName = nullptr;
};

TradeSession& Session();

// Walks the context; false and the broken rule when an invariant does not hold.
bool CheckInvariants(const char** reason);

}  // namespace TradeClient
