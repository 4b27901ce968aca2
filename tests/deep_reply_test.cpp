// A reply nested far deeper than any service nests is refused as bad JSON before anything walks
// it, wherever it comes in: the fetch tool, the pass in process, and the shipped program's pass.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "api/fetch.h"
#include "app/snapshot_pass.h"
#include "fake_services.h"
#include "scratch_dir.h"
#include "track.h"

using namespace qv;

namespace {

constexpr std::size_t kDeep = 100'000;
const std::string kDeepLatest = "https://registry.npmjs.org/deep/latest";

// A manifest whose text field holds kDeep nested arrays.
std::string deep_manifest() {
    return R"({"name":"deep","version":"1.0.0","description":)" + std::string(kDeep, '[') +
           std::string(kDeep, ']') + "}";
}

const char* kFineLatest = R"({"name":"fine","version":"2.0.0","license":"MIT"})";
const char* kFineRange = R"({"downloads":[{"day":"2026-01-01","downloads":5}]})";

// Two npm packages to snapshot: the deep one first, so that the other is fetched after it.
const char* kStore = R"({
  "my_username": "",
  "followed": [
    {"source": "Npm", "kind": "Package", "query": "deep", "title": "deep", "url": "",
     "history": {}, "last_error": null},
    {"source": "Npm", "kind": "Package", "query": "fine", "title": "fine", "url": "",
     "history": {}, "last_error": null}
  ]
})";

// The pass recorded the fine package and gave the deep one the bad-JSON text.
void expect_pass_outcome(const std::filesystem::path& dir) {
    const Store after = load_store(dir);
    ASSERT_EQ(after.followed.size(), 2u);
    const Followed& deep = after.followed[0];
    ASSERT_TRUE(deep.last_error);
    EXPECT_EQ(deep.last_error->rfind("Bad JSON from " + kDeepLatest + ": ", 0), 0u)
        << *deep.last_error;
    EXPECT_TRUE(deep.history.empty());
    const Followed& fine = after.followed[1];
    EXPECT_EQ(fine.last_error, std::nullopt);
    EXPECT_EQ(fine.title, "fine @ 2.0.0");
    EXPECT_EQ(fine.history.count(today_text()), 1u);
}

class DeepReply : public ::testing::Test {
  protected:
    void SetUp() override {
        reply_cache_clear_for_tests();
        fake.reply_json(kDeepLatest, deep_manifest());
        fake.reply_json("https://registry.npmjs.org/fine/latest", kFineLatest);
        fake.reply_json("https://api.npmjs.org/downloads/range/last-year/fine", kFineRange);
        fake.reply_json("https://api.npmjs.org/downloads/range/last-year/deep", kFineRange);
    }
    test::FakeServices fake;
};

}  // namespace

TEST_F(DeepReply, TheFetchToolReportsBadJson) {
    std::string cmd = std::string(QV_FETCH_TOOL) + " --ca-file " + test::FakeServices::ca_file();
    for (const auto& c : fake.connect_to()) cmd += " --connect-to " + c;
    FILE* p = popen((cmd + " Npm Package deep").c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << "the tool died: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const Json printed = Json::parse(out, nullptr, false);
    ASSERT_TRUE(printed.contains("error")) << out;
    EXPECT_EQ(printed["error"].get<std::string>().rfind("Bad JSON from " + kDeepLatest + ": ", 0),
              0u);
}

TEST_F(DeepReply, ThePassRecordsTheOtherItems) {
    test::ScratchDir dir;
    test::write_text(dir / "following.json", kStore);
    run_snapshot_pass(dir.path(), std::nullopt, fake.seams());
    expect_pass_outcome(dir.path());
}

// The shipped program, unaltered, against the fake in a private namespace (needs root, as CI has).
TEST(DeepReplyProgram, ThePassExitsZeroAndRecordsTheOtherItems) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a private network namespace";
    test::ScratchDir dir;
    // The fake serves a body given as text exactly as it is.
    const Json replies = {{kDeepLatest, deep_manifest()},
                          {"https://registry.npmjs.org/fine/latest", kFineLatest},
                          {"https://api.npmjs.org/downloads/range/last-year/fine", kFineRange},
                          {"https://api.npmjs.org/downloads/range/last-year/deep", kFineRange}};
    test::write_text(dir / "replies.json", replies.dump());
    std::filesystem::create_directories(dir / "data" / "Quorvane");
    test::write_text(dir / "data" / "Quorvane" / "following.json", kStore);
    const std::filesystem::path build = std::filesystem::path(QV_TEST_CA_DIR).parent_path();
    const std::string cmd =
        std::string(QV_SOURCE_DIR) + "/tests/gui/with-fake-services.sh " + build.string() + " " +
        (dir / "replies.json").string() +
        " env -u GITHUB_TOKEN DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent XDG_DATA_HOME=" +
        (dir / "data").string() + " " + QV_PROGRAM + " --snapshot 2>/dev/null";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_pass_outcome(dir / "data" / "Quorvane");
}
