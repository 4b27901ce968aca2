/*
 * Runs the snapshot pass on a scratch folder against a loopback fake of the services, then
 * compares following.json byte for byte or as a loaded store. Each pass test puts a starting file
 * in the folder or leaves it out, calls run_snapshot_pass with the folder, an optional token and
 * the fake's seams, and reads the file back, in some tests with the requests the fake logged. The
 * expected texts depend on the current date, under which new snapshots are filed. Two tests stand
 * apart: one checks how wants_snapshot matches arguments, and the last runs the built program
 * through a shell.
 */
#include "app/snapshot_pass.h"

#include <gtest/gtest.h>

#include "fake_services.h"
#include "scratch_dir.h"
#include "track.h"

using namespace qv;

namespace {

// The search starts again from the front after each replacement and ends because a date holds no
// mark itself; 7 is the length of the mark. The date is read once a call, so all marks of one text
// get the same day.
std::string with_today(std::string text) {
    const std::string today = today_text();
    for (size_t at; (at = text.find("@TODAY@")) != std::string::npos;) text.replace(at, 7, today);
    return text;
}

// One repository to fetch, one package that already has today's snapshot, one user that
// GitHub no longer knows (it keeps its older snapshot).
const char* kBefore = R"({
  "my_username": "me",
  "followed": [
    {
      "source": "GitHub",
      "kind": "Package",
      "query": "o/r",
      "title": "o/r",
      "url": "",
      "history": {},
      "last_error": "Network error: earlier"
    },
    {
      "source": "Npm",
      "kind": "Package",
      "query": "left-pad",
      "title": "left-pad",
      "url": "https://www.npmjs.com/package/left-pad",
      "history": {
        "@TODAY@": {
          "Weekly downloads": 7.0
        }
      },
      "last_error": null
    },
    {
      "source": "GitHub",
      "kind": "User",
      "query": "ghost",
      "title": "Ghost",
      "url": "https://github.com/ghost",
      "history": {
        "2020-01-01": {
          "Followers": 3.0
        }
      },
      "last_error": null
    }
  ]
})";

// The delimiter J is needed because the text holds a closing parenthesis followed by a quote, in
// "Not found (404)", which would end a plain raw string there.
const char* kAfter = R"J({
  "my_username": "me",
  "followed": [
    {
      "source": "GitHub",
      "kind": "Package",
      "query": "o/r",
      "title": "o/r",
      "url": "https://github.com/o/r",
      "history": {
        "@TODAY@": {
          "Forks": 6.0,
          "Open issues + PRs": 8.0,
          "Stars": 12345.0,
          "Watchers": 7.0
        }
      },
      "last_error": null
    },
    {
      "source": "Npm",
      "kind": "Package",
      "query": "left-pad",
      "title": "left-pad",
      "url": "https://www.npmjs.com/package/left-pad",
      "history": {
        "@TODAY@": {
          "Weekly downloads": 7.0
        }
      },
      "last_error": null
    },
    {
      "source": "GitHub",
      "kind": "User",
      "query": "ghost",
      "title": "Ghost",
      "url": "https://github.com/ghost",
      "history": {
        "2020-01-01": {
          "Followers": 3.0
        }
      },
      "last_error": "Not found (404)"
    }
  ]
})J";

class SnapshotPass : public ::testing::Test {
  protected:
    // Only this one repository gets a canned reply. Any other URL falls to the fake's default 404,
    // which is how the user "ghost" comes to be unknown. In kAfter the subscribers_count of 7
    // appears as Watchers and the stargazers_count of 12345 as Stars.
    void SetUp() override {
        reply_cache_clear_for_tests();
        fake.reply_json("https://api.github.com/repos/o/r",
                        R"({"full_name":"o/r","html_url":"https://github.com/o/r",
                            "stargazers_count":12345,"forks_count":6,"subscribers_count":7,
                            "open_issues_count":8,"language":"C++","license":null,
                            "created_at":"2011-01-26T19:01:12Z"})");
    }
    // GoogleTest builds a new fixture object for each test, so the server, its request log and the
    // folder are never shared between tests.
    test::FakeServices fake;
    test::ScratchDir dir;
};

}  // namespace

TEST(SnapshotArgument, ExactlyTheTenCharacters) {
    // The option counts at any position, even the first, where the program's name normally stands.
    const std::vector<std::vector<const char*>> yes = {
        {"quorvane", "--snapshot"}, {"--snapshot"}, {"q", "x", "--snapshot", "--other"}};
    const std::vector<std::vector<const char*>> no = {
        {"quorvane"},       {"q", "--Snapshot"},     {"q", "--snapshot=1"}, {"q", " --snapshot"},
        {"q", "-snapshot"}, {"q", "\xFF--snapshot"}, {"q", "--snapshot\n"}};
    // Unlike a real argv these lists have no null at the end, so wants_snapshot has to go by the
    // count.
    for (const auto& args : yes) EXPECT_TRUE(wants_snapshot(int(args.size()), args.data()));
    for (const auto& args : no) EXPECT_FALSE(wants_snapshot(int(args.size()), args.data()));
}

TEST_F(SnapshotPass, RecordsMissingItemsAndSavesTheFileExactly) {
    test::write_text(dir / "following.json", with_today(kBefore));
    run_snapshot_pass(dir.path(), std::nullopt, fake.seams());
    // Comparing the whole text also pins the order of the keys, the indentation and the form of
    // the numbers (7.0, not 7).
    EXPECT_EQ(test::read_text_file(dir / "following.json"), with_today(kAfter));
    // The package with today's snapshot was not fetched; nothing carried a token.
    EXPECT_EQ(fake.count("https://registry.npmjs.org"), 0u);
    EXPECT_EQ(fake.count("https://api.npmjs.org"), 0u);
    for (const auto& r : fake.requests()) EXPECT_FALSE(r.has_header("Authorization"));

    // A second pass finds nothing missing but the failing user, and fetches only that.
    fake.clear_requests();
    run_snapshot_pass(dir.path(), "tok", fake.seams());
    for (const auto& r : fake.requests()) {
        // rfind with position 0 can match only at the start, so this is a test for the prefix.
        EXPECT_EQ(r.target.rfind("/users/ghost", 0), 0u) << r.target;
        EXPECT_EQ(r.header("Authorization"), "Bearer tok");
    }
    // The user fails with the same 404 again and the other two have today's snapshot, so the file
    // must come out unchanged.
    EXPECT_EQ(test::read_text_file(dir / "following.json"), with_today(kAfter));
}

TEST_F(SnapshotPass, NoFileGivesTheEmptyStoreOnDisk) {
    // The test does not make this subfolder itself; the pass has to create it along with the file.
    const auto folder = dir / "Quorvane";
    run_snapshot_pass(folder, std::nullopt, fake.seams());
    EXPECT_EQ(test::read_text_file(folder / "following.json"),
              "{\n  \"my_username\": \"\",\n  \"followed\": []\n}");
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(SnapshotPass, AnUnreadableFileIsNeverReplaced) {
    // The text is a valid empty store but for the UTF-8 byte order mark in front, which makes it
    // unreadable to the loader. The file must keep that mark and the name "x".
    const std::string broken = "\xEF\xBB\xBF{\"my_username\": \"x\", \"followed\": []}";
    test::write_text(dir / "following.json", broken);
    run_snapshot_pass(dir.path(), std::nullopt, fake.seams());
    EXPECT_EQ(test::read_text_file(dir / "following.json"), broken);
}

TEST_F(SnapshotPass, WindowChangesMadeDuringThePassSurvive) {
    test::write_text(dir / "following.json", with_today(kBefore));
    // While the pass fetches the repository, the window unfollows the user and follows another.
    fake.set_fallback([this](const test::FakeRequest& req) {
        // The change is saved when the request for the user arrives and before its reply goes out,
        // so the pass has already read the older list and is still waiting.
        if (req.target.rfind("/users/ghost", 0) == 0) {
            Store window = load_store(dir.path());
            unfollow_item(window, item_key(Site::GitHub, Kind::User, "ghost"));
            (void)follow_item(window, Site::Crates, Kind::Package, "serde");
            // ASSERT_TRUE would not compile here: it returns without a value, and this lambda must
            // return a FakeReply.
            EXPECT_TRUE(save_store(window, dir.path()));
        }
        return test::FakeReply{404, "{}"};
    });
    run_snapshot_pass(dir.path(), std::nullopt, fake.seams());
    const Store after = load_store(dir.path());
    // Three items less the user plus "serde" is three again, so the count alone proves little. It
    // is an ASSERT because the lines below index the list.
    ASSERT_EQ(after.followed.size(), 3u);
    EXPECT_EQ(after.followed[0].history.count(today_text()), 1u);
    EXPECT_EQ(after.followed[2].query, "serde");
    // The 404 that came back for the user must not put the unfollowed item into the file again.
    EXPECT_FALSE(find_item(after, item_key(Site::GitHub, Kind::User, "ghost")));
}

TEST_F(SnapshotPass, EachItemOfARepeatedKeyGetsItsOwnResult) {
    // A hand-edited file: "o/r" and "O/R" share a key, and so do "x/y" and "X/Y". Only the
    // second of the first pair lacks today; both of the second pair do, and one fails.
    Store before;
    const auto add = [&](std::string query, std::map<std::string, Snapshot> history) {
        Followed& item = before.followed.emplace_back();
        item.source = Site::GitHub;
        item.kind = Kind::Package;
        // The assignment runs from right to left: title takes the moved text, then query copies it
        // from title.
        item.query = item.title = std::move(query);
        item.history = std::move(history);
    };
    add("o/r", {{today_text(), {{"Stars", 1}}}});
    add("O/R", {{"2020-01-01", {{"Stars", 2}}}});
    add("x/y", {});
    add("X/Y", {});
    test::write_text(dir / "following.json", write_store(before));
    const auto repo = [](const char* name, int stars) {
        return std::string(R"({"full_name":")") + name + R"(","html_url":"https://github.com/)" +
               name + R"(","stargazers_count":)" + std::to_string(stars) +
               R"(,"forks_count":0,"subscribers_count":0,"open_issues_count":0})";
    };
    // The fake matches URLs by exact case, so items that share a key still get different replies.
    // "X/Y" has none and receives the 404.
    fake.reply_json("https://api.github.com/repos/O/R", repo("O/R", 20));
    fake.reply_json("https://api.github.com/repos/x/y", repo("x/y", 30));

    run_snapshot_pass(dir.path(), std::nullopt, fake.seams());
    EXPECT_EQ(fake.count("https://api.github.com/repos/o/r"), 0u);  // it has today's

    const auto numbers = [](double stars) {
        return Snapshot{{"Forks", 0}, {"Open issues + PRs", 0}, {"Stars", stars}, {"Watchers", 0}};
    };
    // Starting from a copy means that whatever is not changed below must survive the pass: the
    // first item as a whole, and the second one's 2020 snapshot beside its new one.
    Store expected = before;
    Followed& second = expected.followed[1];
    second.title = "O/R";
    second.url = "https://github.com/O/R";
    second.history[today_text()] = numbers(20);
    Followed& third = expected.followed[2];
    third.title = "x/y";
    third.url = "https://github.com/x/y";
    third.history[today_text()] = numbers(30);
    expected.followed[3].last_error = "Not found (404)";
    EXPECT_EQ(test::read_text_file(dir / "following.json"), write_store(expected));
}

TEST(SnapshotProgram, RunsSilentlyAndExitsZero) {
    test::ScratchDir dir;
    const std::string out = (dir / "out").string(), err = (dir / "err").string();
    // The variables apply to the child process only: it sees no GITHUB_TOKEN, and its data folder
    // becomes the scratch folder, where the file is looked for below.
    const std::string cmd = "env -u GITHUB_TOKEN XDG_DATA_HOME=" + dir.path().string() + " " +
                            QV_PROGRAM + " --snapshot >" + out + " 2>" + err;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(test::read_text_file(out), "");
    EXPECT_EQ(test::read_text_file(err), "");
    EXPECT_EQ(test::read_text_file(dir / "Quorvane" / "following.json"),
              "{\n  \"my_username\": \"\",\n  \"followed\": []\n}");
}
