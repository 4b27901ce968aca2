#include "api/ca_bundle.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <tuple>

#include "api/http.h"
#include "fake_services.h"

using namespace qv;
using test::FakeServices;

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

const std::string kNpm = "https://registry.npmjs.org/left-pad";

std::string trusted_form(const std::string& pem) {
    return replace_all(pem, " CERTIFICATE-----", " TRUSTED CERTIFICATE-----");
}

// The certificate of `pem` with its signature's tag changed: laid out as a certificate up to
// its subject and beyond, yet not one the TLS library decodes.
std::string undecodable(const std::string& pem) {
    const std::unique_ptr<BIO, decltype(&BIO_free)> in(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    X509* cert = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr);
    unsigned char* der = nullptr;
    const int len = cert ? i2d_X509(cert, &der) : 0;
    X509_free(cert);
    if (len <= 0) return {};
    // Certificate ::= SEQUENCE { tbsCertificate, signatureAlgorithm, signatureValue BIT STRING }
    const unsigned char* p = der;
    long n = 0;
    int tag = 0;
    int cls = 0;
    ASN1_get_object(&p, &n, &tag, &cls, len);
    for (int field = 0; field < 2; ++field) {
        ASN1_get_object(&p, &n, &tag, &cls, len - (p - der));
        p += n;
    }
    der[p - der] = V_ASN1_OCTET_STRING;
    const std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio(out.get(), PEM_STRING_X509, "", der, len);
    OPENSSL_free(der);
    char* text = nullptr;
    const long size = BIO_get_mem_data(out.get(), &text);
    return std::string(text, static_cast<std::size_t>(size));
}

// The two texts made the same length with a comment line after the shorter one's last block.
std::pair<std::string, std::string> same_size(std::string a, std::string b) {
    std::string& shorter = a.size() < b.size() ? a : b;
    const std::size_t gap = std::max(a.size(), b.size()) - shorter.size();
    if (gap > 0) shorter += std::string(gap - 1, '#') + "\n";
    return {a, b};
}

std::size_t discard_body(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// The TLS library's own verdict on a bundle: a new libcurl handle that loads the file itself,
// as the curl tool does, sent to the same server. The error is libcurl's description.
Status library_fetch(const FakeServices& fake, const std::string& ca_file) {
    CURL* c = curl_easy_init();
    curl_slist* to = nullptr;
    for (const auto& line : fake.connect_to()) to = curl_slist_append(to, line.c_str());
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, kNpm.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECT_TO, to);
    curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &discard_body);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_cleanup(c);
    curl_slist_free_all(to);
    if (rc == CURLE_OK) return ok_status();
    return Error{error[0] ? error : curl_easy_strerror(rc)};
}

bool library_trusts(const FakeServices& fake, const std::string& ca_file) {
    return library_fetch(fake, ca_file).ok();
}

class CaBundleFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        reply_cache_clear_for_tests();
        dir_ = std::filesystem::temp_directory_path() /
               ("qv-ca-bundle-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        fake.reply_json(kNpm, "{}");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Through a new file, as package managers replace the system bundle.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        {
            std::ofstream out(path + ".new", std::ios::binary);
            out << text;
        }
        std::filesystem::rename(path + ".new", path);
        return path;
    }
    // Over the same bytes of the same file, its modification time then set back: only the
    // status-change time tells.
    static void rewrite_in_place(const std::string& path, const std::string& text) {
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        ASSERT_EQ(static_cast<std::size_t>(before.st_size), text.size());
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        ::close(fd);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    Result<JsonPtr> fetch_with(const std::string& ca_file) {
        ClientSeams seams = fake.seams();
        seams.ca_file = ca_file;
        return get_json(new_client(std::nullopt, seams), kNpm);
    }

    const std::string ca = read_file(FakeServices::ca_file());
    const std::string decoy = read_file(std::string(QV_TEST_CA_DIR) + "/decoy-ca.pem");
    std::filesystem::path dir_;
    FakeServices fake;
};

bool untrusted(const Result<JsonPtr>& r) {
    return !r && r.error().rfind("Network error: ", 0) == 0;
}

}  // namespace

TEST_F(CaBundleFiles, IndexesPlainCertificatesOnly) {
    const std::string system = read_file("/etc/ssl/certs/ca-certificates.crt");
    std::size_t system_roots = 0;
    for (std::size_t at = system.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
         at = system.find("-----BEGIN CERTIFICATE-----", at + 1))
        ++system_roots;
    ASSERT_GT(system_roots, 100u) << "the ca-certificates package is missing";

    const std::string trusted = replace_all(ca, " CERTIFICATE-----", " TRUSTED CERTIFICATE-----");
    const std::string with_header = replace_all(ca, "-----BEGIN CERTIFICATE-----\n",
                                                "-----BEGIN CERTIFICATE-----\nComment: x\n\n");
    const struct Case {
        const char* what;
        std::string text;
        std::size_t roots;  // 0: left to the TLS library
    } cases[] = {
        {"the test CA", ca, 1},
        {"text around the blocks", "roots\n" + decoy + "\nand more\n" + ca + "end\n", 2},
        {"the system's roots and the test CA", system + ca, system_roots + 1},
        {"an empty file", "", 0},
        {"no PEM at all", "not a bundle\n", 0},
        {"trust settings", trusted, 0},
        {"a PEM header", with_header, 0},
        {"a revocation list", ca + replace_all(ca, "CERTIFICATE-----", "X509 CRL-----"), 0},
        {"a block cut short", ca + "-----BEGIN CERTIFICATE-----\nMIIB\n", 0},
        {"broken base64", ca + "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n", 0},
        {"no certificate inside",
         ca + "-----BEGIN CERTIFICATE-----\naGVsbG8=\n-----END CERTIFICATE-----\n", 0},
        {"a certificate that does not decode", ca + undecodable(decoy), 0},
        {"a NUL byte after the last block", ca + std::string(1, '\0') + "\n", 0},
        {"a NUL byte inside a line of text", "a\0b\n" + ca, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto bundle = ca_bundle(write("bundle" + std::to_string(n++) + ".pem", c.text));
        EXPECT_EQ(bundle ? ca_bundle_size(*bundle) : 0u, c.roots) << c.what;
    }
    EXPECT_FALSE(ca_bundle((dir_ / "missing.pem").string()));
    EXPECT_FALSE(ca_bundle(dir_.string()));
}

// Each bundle is judged by the TLS library's own load of the same file, and the program must
// come to the same verdict, whether it serves the file from memory or leaves it to the library.
TEST_F(CaBundleFiles, TrustIsWhatTheLibraryReadsFromTheFile) {
    const std::string system = read_file("/etc/ssl/certs/ca-certificates.crt");
    const std::string nul_line = std::string(1, '\0') + "\n";
    const std::string begin = "-----BEGIN CERTIFICATE-----";
    const struct Case {
        const char* what;
        std::string text;
        bool trusted;  // the library's verdict
    } cases[] = {
        {"the signer", ca, true},
        {"a root of the same name before the signer", decoy + ca, true},
        {"only a root of the same name", decoy, false},
        {"the system's roots and the signer", system + ca, true},
        {"text before, between and after the blocks", "roots\n" + decoy + "and\n" + ca + "end",
         true},
        {"CRLF line ends", replace_all(decoy + ca, "\n", "\r\n"), true},
        {"the signer with trust settings", trusted_form(ca), true},
        {"a PEM header in the signer's block",
         replace_all(ca, begin + "\n", begin + "\nComment: x\n\n"), false},
        // The library reads a line only up to a NUL byte, and a line that starts with one ends
        // the file for it.
        {"a NUL-only line before the signer", nul_line + ca, false},
        {"a NUL-only line between the system's roots and the signer", system + nul_line + ca,
         false},
        {"a NUL-only line after the signer", ca + nul_line + decoy, true},
        {"a NUL inside the signer's BEGIN line",
         decoy + replace_all(ca, begin, "-----BEGIN CERTIFICATE" + std::string(1, '\0') + "-----"),
         false},
        {"a NUL and more after the signer's BEGIN line",
         decoy + replace_all(ca, begin + "\n", begin + std::string(1, '\0') + "more\n"), true},
        // A block the library cannot decode fails its whole load.
        {"a block that does not decode before the signer", undecodable(decoy) + ca, false},
        {"a block that does not decode after the signer", ca + undecodable(decoy), false},
        {"a truncated last block", ca + begin + "\nMIIB", false},
        {"broken base64", ca + begin + "\n!!!!\n-----END CERTIFICATE-----\n", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = write("bundle" + std::to_string(n++) + ".pem", c.text);
        ASSERT_EQ(library_trusts(fake, path), c.trusted) << c.what;
        const auto r = fetch_with(path);
        if (c.trusted)
            EXPECT_TRUE(r) << c.what << ": " << r.error();
        else
            EXPECT_TRUE(untrusted(r)) << c.what << ": " << (r ? "trusted" : r.error());
    }
}

// A bundle the library cannot load fails every request with the library's own description,
// on both paths, and a later good file is trusted again.
TEST_F(CaBundleFiles, AnUnusableBundleFailsWithTheLibrarysText) {
    const std::string path = (dir_ / "bundle.pem").string();
    const struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a missing file", [&] { std::filesystem::remove_all(path); }},
        {"a folder", [&] { std::filesystem::create_directory(path); }},
        {"a file of text", [&] { write("bundle.pem", "no certificates\n"); }},
        {"a block that does not decode", [&] { write("bundle.pem", ca + undecodable(decoy)); }},
        {"trust settings that do not decode",
         [&] { write("bundle.pem", trusted_form(ca + undecodable(decoy))); }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(path);
        c.make();
        const auto library = library_fetch(fake, path);
        ASSERT_FALSE(library) << c.what;
        const auto r = fetch_with(path);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error(), "Network error: " + library.error()) << c.what;
    }
    std::filesystem::remove_all(path);
    EXPECT_TRUE(fetch_with(write("bundle.pem", ca)));
}

// The same bytes again keep the version, and with it the kept connections; other bytes make a
// new one and retire the old.
TEST_F(CaBundleFiles, AVersionLastsAsLongAsTheBytes) {
    const std::string path = write("bundle.pem", ca);
    const auto first = ca_bundle(path);
    ASSERT_TRUE(first && ca_bundle_indexed(*first));
    EXPECT_EQ(ca_bundle(write("bundle.pem", ca)), first);
    const auto second = ca_bundle(write("bundle.pem", decoy + ca));
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_FALSE(ca_bundle_current(*first));
    EXPECT_EQ(ca_bundle_size(*second), 2u);
    std::filesystem::remove(path);
    EXPECT_FALSE(ca_bundle(path));
    EXPECT_FALSE(ca_bundle_current(*second));
}

TEST_F(CaBundleFiles, AChangedFileIsReadAgainAndNoKeptConnectionOutlastsIt) {
    const std::string path = write("bundle.pem", ca);
    ASSERT_TRUE(fetch_with(path));
    ASSERT_TRUE(fetch_with(path));
    const auto reqs = fake.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].client_port, reqs[0].client_port) << "the connection is kept";

    write("bundle.pem", decoy);
    EXPECT_TRUE(untrusted(fetch_with(path)));
    EXPECT_EQ(fake.requests().size(), 2u) << "nothing reached the server unverified";

    write("bundle.pem", decoy + ca);
    EXPECT_TRUE(fetch_with(path));
}

// A bundle that changes while the program runs governs the next request, whether the program
// serves it from memory or libcurl loads it: no kept connection, resumed TLS session or store
// that libcurl cached from the old file lets a request through.
class CaBundleChanges : public CaBundleFiles,
                        public ::testing::WithParamInterface<std::tuple<bool, bool, bool>> {};

TEST_P(CaBundleChanges, GovernTheNextRequest) {
    const auto [library_loads, in_place, connections_closed] = GetParam();
    // Trust settings leave the file to libcurl's own load.
    const auto [good, bad] =
        library_loads ? same_size(trusted_form(ca), trusted_form(decoy)) : same_size(ca, decoy);
    const auto change = [&](const std::string& path, const std::string& text) {
        if (in_place)
            rewrite_in_place(path, text);
        else
            write("bundle.pem", text);
    };
    const std::string path = write("bundle.pem", bad);
    const auto version = ca_bundle(path);
    ASSERT_TRUE(version);
    EXPECT_EQ(ca_bundle_indexed(*version), !library_loads);
    EXPECT_TRUE(untrusted(fetch_with(path)));

    change(path, good);
    if (library_loads) {
        // What libcurl read is kept only from a file that has had time to settle.
        std::this_thread::sleep_for(std::chrono::seconds(4));
    }
    const auto trusted = fetch_with(path);
    ASSERT_TRUE(trusted) << "a bundle that newly trusts the server: " << trusted.error();
    ASSERT_TRUE(fetch_with(path));
    const auto reqs = fake.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].client_port, reqs[0].client_port) << "the connection is kept";
    // Without kept connections, a new connection would resume the TLS session.
    if (connections_closed) kept_connections_close_for_tests();

    change(path, bad);
    EXPECT_TRUE(untrusted(fetch_with(path)));
    EXPECT_TRUE(untrusted(fetch_with(path)));
    EXPECT_EQ(fake.requests().size(), 2u) << "nothing reached the server unverified";

    change(path, good);
    EXPECT_TRUE(fetch_with(path));
}

using ChangeCase = ::testing::TestParamInfo<std::tuple<bool, bool, bool>>;

std::string change_name(const ChangeCase& c) {
    const auto [library_loads, in_place, connections_closed] = c.param;
    return std::string(library_loads ? "LeftToLibcurl" : "Indexed") +
           (in_place ? "RewrittenInPlace" : "Replaced") +
           (connections_closed ? "AfterConnectionsClosed" : "OverAKeptConnection");
}

INSTANTIATE_TEST_SUITE_P(Bundle, CaBundleChanges,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(),
                                            ::testing::Bool()),
                         change_name);

// Requests on several threads while the bundle keeps changing under them: groups of kept
// handles are retired while others still use them, and once the last change is done no request
// gets through on what an earlier version trusted.
TEST_F(CaBundleFiles, ChangesWhileRequestsRun) {
    for (const bool library_loads : {false, true}) {
        const std::string good = library_loads ? trusted_form(ca) : ca;
        const std::string bad = library_loads ? trusted_form(decoy) : decoy;
        const std::string path = write("bundle.pem", good);
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                while (!stop) (void)fetch_with(path);
            });
        for (int flip = 0; flip < 20; ++flip) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            write("bundle.pem", flip % 2 ? good : bad);
        }
        write("bundle.pem", bad);
        stop = true;
        for (auto& t : threads) t.join();
        const std::size_t served = fake.requests().size();
        EXPECT_GT(served, 0u) << library_loads;
        EXPECT_TRUE(untrusted(fetch_with(path))) << library_loads;
        EXPECT_EQ(fake.requests().size(), served) << library_loads;
        kept_connections_close_for_tests();
        fake.clear_requests();
    }
}
