// A store platform for tests: settable answers, a record of the calls, and callbacks that the
// test queues and RunCallbacks delivers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Platform/StorePlatform/StorePlatform.h"

class FakeStorePlatform : public IStorePlatform {
public:
    int32_t initResult = 0;
    uint64_t accountId = 0;
    std::string displayName = "Player";
    uint32_t appId = 0;
    uint32_t platformFlag = 1;
    bool steamDeck = false;
    bool showTextInputResult = true;
    // What the next RequestTicket writes; handle 0 makes it fail.
    std::vector<uint8_t> ticket;
    uint32_t nextTicketHandle = 1;

    // Calls seen, in order, as short texts ("Init", "CancelTicket 3", "ShowTextInput 2 1 2 30 40"...).
    std::vector<std::string> calls;
    IStorePlatformListener* listener = nullptr;
    uint32_t registered = 0;  // callbacks currently registered

    // Delivered by the next RunCallbacks.
    void QueueTicketResponse(uint32_t handle, int32_t result);
    void QueueTextInputDismissed();

    int32_t Init() override;
    void Shutdown() override;
    void RunCallbacks() override;
    void RegisterCallback(IStorePlatformListener* listener, uint32_t callback) override;
    void UnregisterCallback(IStorePlatformListener* listener, uint32_t callback) override;
    uint64_t GetAccountId() override;
    uint32_t RequestTicket(const char* identity, uint8_t* buffer, uint32_t bufferBytes,
                           uint32_t* written) override;
    void CancelTicket(uint32_t handle) override;
    const char* GetDisplayName() override;
    uint32_t GetAppId() override;
    uint32_t GetPlatformFlag() override;
    bool IsSteamDeck() override;
    bool ShowTextInput(uint32_t mode, int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool DismissTextInput() override;

    // Makes StorePlatformBind hand out this object until the fake is destroyed.
    void Install();
    ~FakeStorePlatform() override;

private:
    std::vector<std::function<void()>> m_pending;
    bool m_installed = false;
};
