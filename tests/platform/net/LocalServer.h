// Test peers for the HTTP client and what loads over it: a loopback server on its own thread
// and a self-signed certificate for TLS servers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "platform/core/Queue.h"

namespace nettest {

// A self-signed certificate (its own CA) for `subjectAltName`, written as PEM files.
struct TestCertificate {
    std::filesystem::path certFile, keyFile;

    // Generates a P-256 key and a version-3 certificate (the version field is 2) with a fixed
    // serial and validity from one hour ago to one day ahead. Issuer and subject are the same name
    // and the certificate is signed with its own key, so it can serve as its own CA. The
    // certificate and key are then written as PEM files.
    TestCertificate(const std::filesystem::path& dir, const char* subjectAltName) {
        certFile = dir / "cert.pem";
        keyFile = dir / "key.pem";
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* x = X509_new();
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
        // Starting the validity an hour in the past keeps a check made right away inside the
        // window.
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 86400);
        X509_set_pubkey(x, key);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("mpos test"), -1,
                                   -1, 0);
        X509_set_issuer_name(x, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
        // Basic constraints CA:TRUE, marked critical, is what lets this certificate act as the
        // trust anchor when it is passed as caFile.
        for (auto [nid, value] :
             {std::pair{NID_subject_alt_name, subjectAltName}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            X509_add_ext(x, ext, -1);
            // X509_add_ext adds a copy of the extension, so the one built here is freed on each
            // turn.
            X509_EXTENSION_free(ext);
        }
        X509_sign(x, key, EVP_sha256());
        FILE* f = std::fopen(certFile.c_str(), "w");
        PEM_write_X509(f, x);
        std::fclose(f);
        f = std::fopen(keyFile.c_str(), "w");
        PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
        X509_free(x);
        EVP_PKEY_free(key);
    }
};

// A loopback server on its own thread; stops and joins on destruction.
class LocalServer {
  public:
    explicit LocalServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
        // Each connection serves at most one request before the server closes it.
        server_->set_keep_alive_max_count(1);
        // Binds an ephemeral loopback port before the thread starts, so url() and port() are valid
        // as soon as the constructor returns.
        port_ = server_->bind_to_any_port("127.0.0.1");
        // ended_ records that listen_after_bind has returned. The destructor uses it so it does
        // not wait forever for a server that never reached the running state.
        thread_ = platform::startThread("test.http", [this] {
            server_->listen_after_bind();
            ended_ = true;
        });
    }
    // Releases any held handler first so the server thread can leave it. It then waits until the
    // server is running or its listen has ended, so that stop() is not issued before listening
    // begins, and finally stops and joins.
    ~LocalServer() {
        release();
        while (!server_->is_running() && !ended_) std::this_thread::yield();
        server_->stop();
        thread_.join();
    }
    httplib::Server& server() { return *server_; }
    // Waits (blocking the server thread) until release().
    void hold() {
        // Blocks the handler on the server thread. Because released_ stays true once set, a hold
        // after release() returns at once.
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return released_; });
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
    }
    std::string url(const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + "/x";
    }
    int port() const { return port_; }
    // An address on this server.
    std::string at(const std::string& path, const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    platform::Thread thread_;
    std::atomic<bool> ended_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
};

}  // namespace nettest
