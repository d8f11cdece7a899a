// A link test whose loopback game server answers the item client from Testing::ItemModel: the
// character game and the item client's rows served, every client message answered from the model
// under a lock (a test may answer some itself first, as a merchant answers talking), and what the
// test sends applied to the model before it leaves.
#pragma once

#include <mutex>
#include <string>
#include <vector>
#include "Game/Char/Tests/CharGameLink.h"
#include "Game/Item/ItemCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Testing/ItemModel.h"

namespace InvTesting {

// The model's inventory (its agent's key) as the client knows it.
constexpr uint32_t MODEL_INVENTORY = 12;

class CItemModelLinkTest : public GcTesting::CGameLinkTest {
protected:
    CItemModelLinkTest() : CGameLinkTest(EVT_CONTEXT_INTERACTIVE) {}
    // Serves the rows and the model's answers; call before StartLink.
    void ServeItemModel() {
        CharTesting::ServeCharacterGame(m_peer);
        uint32_t sendCount, recvCount;
        const MsgSendDef* send = ItemCliSendRows(&sendCount);
        const MsgRecvDef* recv = ItemCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        m_peer.OnMessage([this](Testing::MsgPeerSession& session, const Testing::MsgPeerMessage& message) {
            std::lock_guard<std::mutex> guard(m_lock);
            if (AnswerFirst(session, message))
                return true;
            for (const Testing::ItemModelMsg& answer : m_model.Answer(message))
                OutLocked(session, answer);
            return true;
        });
    }
    // The test's own answers, under the lock, before the model's: true when it answered.
    virtual bool AnswerFirst(Testing::MsgPeerSession&, const Testing::MsgPeerMessage&) { return false; }
    void OutLocked(Testing::MsgPeerSession& session, const Testing::ItemModelMsg& values) {
        m_model.Apply(values);
        session.SendValues(values.data(), uint32_t(values.size()));
    }
    void Out(const Testing::ItemModelMsg& values) {
        std::lock_guard<std::mutex> guard(m_lock);
        OutLocked(*m_session, values);
    }
    // The items of a bag as the model holds them.
    std::vector<uint32_t> Model(uint32_t bagId) {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_model.BagSlots(bagId);
    }

    std::u16string m_base = u"\u04E8";
    std::mutex m_lock;
    Testing::ItemModel m_model{MODEL_INVENTORY, m_base};
    HFrame m_view = 0;
    PrefTesting::PrefScope m_prefs;
};

}  // namespace InvTesting
