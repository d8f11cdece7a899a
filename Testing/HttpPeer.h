// A scripted HTTP or HTTPS server on 127.0.0.1 (HttpPeer.py, run by python3) for tests of web
// clients, and test certificates minted with the openssl tool.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Testing/Testing.h"

namespace Testing {

// A self-signed certificate and key; subjectAltName names whom it is for ("IP:127.0.0.1").
struct TestCertificate {
    std::string cert;
    std::string key;
};
// False when the openssl tool failed.
bool MintCertificate(const TempDir& dir, const std::string& name, const std::string& commonName,
                     const std::string& altName, TestCertificate* out);

struct HttpRecord {
    std::string method;
    std::string path;
    std::string authorization;
    std::string userAgent;
    std::string body;
};

class CHttpPeer {
public:
    // certificate null: plain HTTP.
    explicit CHttpPeer(const TestCertificate* certificate = nullptr);
    ~CHttpPeer();
    CHttpPeer(const CHttpPeer&) = delete;
    CHttpPeer& operator=(const CHttpPeer&) = delete;

    bool Started() const { return m_port != 0; }
    uint16_t Port() const { return m_port; }
    // routes: the JSON object HttpPeer.py reads.
    void SetRoutes(const std::string& routesJson);
    // Every request so far, oldest first.
    std::vector<HttpRecord> Requests();

private:
    TempDir m_dir;
    pid_t m_pid = -1;
    int m_stopFd = -1;  // the server's standard input; closing it ends the server
    uint16_t m_port = 0;
};

}  // namespace Testing
