// For tests of the download's users: the content download on a test archive, fetching from a
// loopback file server on 127.0.0.N that the file servers' name resolves to (and nothing else), so
// that files a frame asks for really arrive through the file client while the test pumps.
#pragma once

#include "Base/Os/Exe/Nt/Addr.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Profile.h"
#include "Base/Rtl/Url.h"
#include "Game/Download/Download.h"
#include "Game/Download/DownloadBloat.h"
#include "Net/FileCli/FcSrv.h"
#include "Net/FileCli/FileCli.h"
#include "Testing/FilePeer.h"
#include "Testing/Testing.h"

#include <arpa/inet.h>

#include <memory>
#include <string>

namespace DlPeerTesting {

class ContentDownload {
public:
    // Serves the store's files from 127.0.0.address into archive once Start has run.
    ContentDownload(HArchive archive, const Testing::FilePeerStore* store, uint8_t address = 6)
        : m_archive(archive), m_store(store), m_address(address) {}
    ~ContentDownload() { Stop(); }
    ContentDownload(const ContentDownload&) = delete;
    ContentDownload& operator=(const ContentDownload&) = delete;

    // False when the server could not listen or the port file could not be written.
    bool Start(bool greet = true) {
        char16_t name[128];
        DnsNameBuild(DNS_BASE_SERVER, u"File", 1, int32_t(AppGetProgramId()), 128, name, 0);
        s_host = Testing::Utf8(name);
        s_address = m_address;
        AddrLookupSetResolver(Resolve);
        m_profile = Testing::Wide(m_dir.File("port.ini"));
        FcSrvSetProfilePath(m_profile.c_str());
        m_peer = std::make_unique<Testing::FilePeer>(m_store, m_address);
        if (!m_peer->Port())
            return false;
        m_peer->SetAutoHello(greet);
        HProfile profile = ProfileCreate();
        ProfileSetUnsigned(profile, u"File", u"ClientPort", m_peer->Port(), 0);
        const bool saved = ProfileSave(profile, m_profile.c_str());
        ProfileClose(profile);
        if (!saved)
            return false;
        DownloadConnectFileClient();
        FileCliStart(ArchiveGetExe(m_archive), nullptr, 0);
        m_started = true;
        DownloadEnable(true);
        return true;
    }
    void Stop() {
        if (!m_peer)
            return;
        DownloadEnable(false);
        if (m_started) {
            FileCliQuit();
            FileCliDestroy();
            m_started = false;
        }
        FileCliSetBloaters(nullptr, nullptr);
        FileCliSetDoneProc(nullptr, nullptr);
        m_peer.reset();
        FcSrvSetProfilePath(nullptr);
        AddrLookupSetResolver(nullptr);
    }
    Testing::FilePeer& Peer() { return *m_peer; }

private:
    static uint32_t Resolve(const char* host, uint32_t* addrs, uint32_t maxAddrs, uint32_t* count) {
        *count = 0;
        if (s_host != host || !maxAddrs)
            return 1;
        addrs[(*count)++] = htonl(0x7F000000u | s_address);
        return 0;
    }
    static inline std::string s_host;
    static inline uint8_t s_address = 6;

    HArchive m_archive;
    const Testing::FilePeerStore* m_store;
    uint8_t m_address;
    Testing::TempDir m_dir;
    std::u16string m_profile;
    std::unique_ptr<Testing::FilePeer> m_peer;
    bool m_started = false;
};

}  // namespace DlPeerTesting
