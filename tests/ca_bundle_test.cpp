#include "api/ca_bundle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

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
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto bundle = ca_bundle(write("bundle" + std::to_string(n++) + ".pem", c.text));
        EXPECT_EQ(bundle ? ca_bundle_size(*bundle) : 0u, c.roots) << c.what;
    }
    EXPECT_FALSE(ca_bundle((dir_ / "missing.pem").string()));
    EXPECT_FALSE(ca_bundle(dir_.string()));
}

TEST_F(CaBundleFiles, TrustIsWhatTheFileHolds) {
    const std::string trusted = replace_all(ca, " CERTIFICATE-----", " TRUSTED CERTIFICATE-----");
    const struct Case {
        const char* what;
        std::string text;
        bool trusted;
    } cases[] = {
        {"the signer", ca, true},
        {"a root of the same name before the signer", decoy + ca, true},
        {"only a root of the same name", decoy, false},
        {"the signer with trust settings, loaded by the TLS library", trusted, true},
        {"a broken bundle, refused by the TLS library",
         ca + "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto r = fetch_with(write("bundle" + std::to_string(n++) + ".pem", c.text));
        if (c.trusted)
            EXPECT_TRUE(r) << c.what << ": " << r.error();
        else
            EXPECT_TRUE(untrusted(r)) << c.what << ": " << (r ? "trusted" : r.error());
    }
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
