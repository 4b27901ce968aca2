/*
 * Checks the store of followed items: how keys are formed, how the file is written and parsed, how
 * saves behave when they fail or meet another writer, and how snapshots turn into series and
 * differences. Two writers share one file: save_store acts for the window and merges recorded days
 * into the store it is given, while update_store acts for the pass, reading the file, applying a
 * callback and writing the result back. Tests that touch files work in their own ScratchDir, and
 * those that need two real processes fork a child and judge it by its exit status. In those tests
 * pipes or the file lock set the order, not sleeping.
 */
#include "track.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <regex>

#include "history.h"
#include "platform/file_lock.h"
#include "scratch_dir.h"
#include "settings.h"

namespace qv {
namespace {

using test::read_text_file;
using test::ScratchDir;
using test::set_aside_files;
using test::write_text;
namespace fs = std::filesystem;

Report report(std::string title, std::vector<Stat> stats) {
    Report r;
    r.title = std::move(title);
    // Reads r.title, not title, because the parameter has just been moved from.
    r.url = "https://example.com/" + r.title;
    r.stats = std::move(stats);
    return r;
}

Followed item_with(std::map<std::string, Snapshot> history) {
    // Source and kind keep their defaults, so this suits tests that look at the history and not at
    // the key.
    Followed item;
    item.query = item.title = "q";
    item.history = std::move(history);
    return item;
}

// --- Items and keys ---

TEST(ItemKey, TrimsAndLowerCasesByUnicode) {
    // Trimming covers more than ASCII blanks: the ideographic space U+3000 goes here, and the
    // no-break space U+00A0 goes in the PyPI case below.
    EXPECT_EQ(item_key(Site::GitHub, Kind::User, " \u00C5SA\u3000"), "GitHub/User/åsa");
    EXPECT_EQ(item_key(Site::Npm, Kind::Package, "ÅSA"), "Npm/Package/åsa");
    // The lower case of sigma depends on its place: the first becomes σ, the one that ends the
    // word becomes ς. Mapping each character by itself would give "σασ".
    EXPECT_EQ(item_key(Site::Crates, Kind::User, "ΣΑΣ"), "Crates/User/σας");
    // The dotted capital İ lower-cases to two code points, a plain i and a combining dot above, so
    // the key can be longer than the query.
    EXPECT_EQ(item_key(Site::PyPI, Kind::Package, "\u00A0İ\n"), "PyPI/Package/i̇");
}

TEST(Items, FollowFindMarkUnfollow) {
    Store store;
    EXPECT_TRUE(follow_item(store, Site::GitHub, Kind::User, "  Foo \t"));
    // " Foo \t" and "foo" both reduce to GitHub/User/foo, so the second call adds nothing and
    // returns false. The next call differs in the site, which is part of the key, and is accepted.
    EXPECT_FALSE(follow_item(store, Site::GitHub, Kind::User, "foo"));
    EXPECT_TRUE(follow_item(store, Site::Npm, Kind::User, "foo"));
    ASSERT_EQ(store.followed.size(), 2u);
    // This reference points into the vector and must not be used after the push_back below, which
    // may move the elements.
    const Followed& first = store.followed[0];
    EXPECT_EQ(first.query, "Foo");
    EXPECT_EQ(first.title, "Foo");
    EXPECT_EQ(first.url, "");
    EXPECT_TRUE(first.history.empty());
    EXPECT_FALSE(first.last_error);

    // A hand-edited file may hold the same key twice.
    store.followed.push_back(store.followed[0]);
    store.followed.back().title = "second";
    const std::string key = item_key(Site::GitHub, Kind::User, "FOO");
    // With a repeated key the first item is the one found, and the one whose error is set or
    // cleared; the copy at index 2 stays untouched.
    EXPECT_EQ(find_item(store, key), &store.followed[0]);
    EXPECT_EQ(find_item(store, "GitHub/User/bar"), nullptr);
    set_item_error(store, key, "boom");
    EXPECT_EQ(store.followed[0].last_error, "boom");
    EXPECT_FALSE(store.followed[2].last_error);
    set_item_error(store, key, std::nullopt);
    EXPECT_FALSE(store.followed[0].last_error);

    // Unlike finding, unfollowing takes out every item with the key: of the three items both
    // GitHub ones go and the Npm one is left.
    unfollow_item(store, key);
    ASSERT_EQ(store.followed.size(), 1u);
    EXPECT_EQ(store.followed[0].source, Site::Npm);
    unfollow_item(store, "nothing");
    EXPECT_EQ(store.followed.size(), 1u);
}

// --- The file format ---

TEST(StoreFile, ExactWrittenForm) {
    // An empty store still writes both members, and there is no newline after the closing brace.
    EXPECT_EQ(write_store(Store{}),
              "{\n"
              "  \"my_username\": \"\",\n"
              "  \"followed\": []\n"
              "}");

    Store store;
    store.my_username = "me";
    Followed repo;
    repo.source = Site::GitHub;
    repo.kind = Kind::Package;
    repo.query = repo.title = "o/r";
    repo.url = "https://github.com/o/r";
    // The three numbers fix the number format: 7 is written as 7.0, 1e16 as 1e+16 and 1.5 as it
    // is. The names come out in byte order, so the capitals of "Stars" and "Watchers" precede
    // "forks".
    repo.history["2024-03-01"] = {{"forks", 1.5}, {"Stars", 7}, {"Watchers", 1e16}};
    repo.last_error = "boom\n";
    store.followed.push_back(repo);
    // The second item has no url, history or error, which shows that these are written as "", {}
    // and null instead of being left out.
    follow_item(store, Site::Npm, Kind::User, "x");
    const std::string text = write_store(store);
    EXPECT_EQ(text,
              R"({
  "my_username": "me",
  "followed": [
    {
      "source": "GitHub",
      "kind": "Package",
      "query": "o/r",
      "title": "o/r",
      "url": "https://github.com/o/r",
      "history": {
        "2024-03-01": {
          "Stars": 7.0,
          "Watchers": 1e+16,
          "forks": 1.5
        }
      },
      "last_error": "boom\n"
    },
    {
      "source": "Npm",
      "kind": "User",
      "query": "x",
      "title": "x",
      "url": "",
      "history": {},
      "last_error": null
    }
  ]
})");
    // What was written must read back to an equal store, so a change of the format has to be made
    // in both directions.
    Result<Store> back = parse_store(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back.value(), store);
}

TEST(StoreFile, ReadsEveryAcceptedForm) {
    // The source may also be an object with its name as the key and null as the value. Unknown
    // members are skipped at either level, and a missing my_username, history or last_error takes
    // its default.
    Result<Store> s = parse_store(R"({"other": {"deep": [null]},
        "followed": [{"source": {"GitHub": null}, "kind": "User", "query": "q", "title": "t",
                      "url": "u", "extra": [1, {"z": 2}]}]})");
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->my_username, "");
    ASSERT_EQ(s->followed.size(), 1u);
    EXPECT_EQ(s->followed[0].title, "t");
    EXPECT_TRUE(s->followed[0].history.empty());
    EXPECT_FALSE(s->followed[0].last_error);

    // Objects may also be arrays with the members in their order. Repeated names inside the
    // history are allowed and the last one wins as a whole: the second "2024-01-01" replaces the
    // first, so only "b" remains and "a" is not merged in. The second item stops after its url,
    // leaving out the members that have defaults.
    s = parse_store(R"(["me", [["Npm", "Package", "q", "t", "u",
                                {"2024-01-01": {"a": 7, "a": -8.5e0}, "2024-01-01": {"b": 1}},
                                "err"], ["Crates", "User", "c", "c", ""]]])");
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->my_username, "me");
    ASSERT_EQ(s->followed.size(), 2u);
    EXPECT_EQ(s->followed[0].source, Site::Npm);
    EXPECT_EQ(s->followed[0].history,
              (std::map<std::string, Snapshot>{{"2024-01-01", {{"b", 1}}}}));
    EXPECT_EQ(s->followed[0].last_error, "err");
    EXPECT_EQ(s->followed[1].kind, Kind::User);

    // Both spellings of an object may be empty, and white space around the value is accepted.
    EXPECT_TRUE(parse_store("{}"));
    EXPECT_TRUE(parse_store(" [] \r\n"));
}

TEST(StoreFile, AnyFaultFailsTheWholeLoad) {
    // The smallest valid item; bad cases append one member to it, so that the addition is what
    // makes them fail.
    const std::string good =
        R"("source": "PyPI", "kind": "Package", "query": "q", "title": "t", "url": "u")";
    const auto with_item = [](const std::string& fields) {
        return R"({"my_username": "me", "followed": [{)" + fields + "}]}";
    };
    // Proves that the wrapper and the base item load. Without it the cases below could fail for a
    // reason they share and show nothing.
    ASSERT_TRUE(parse_store(with_item(good)));
    // Names of sites and kinds are case-sensitive, and a repeated member is an error, although
    // repeated days are not. In array form four values lack the url and eight are one too many. A
    // byte order mark, trailing text and a byte that is not valid UTF-8 each spoil the file, and
    // the 100000 nested brackets must be refused without exhausting the stack.
    const std::string bad[] = {
        with_item(R"("source": "github", "kind": "User", "query": "q", "title": "t", "url": "u")"),
        with_item(R"("source": "GitHub", "kind": "user", "query": "q", "title": "t", "url": "u")"),
        with_item(
            R"("source": {"GitHub": 1}, "kind": "User", "query": "q", "title": "t", "url": "u")"),
        with_item(R"("source": "GitHub", "kind": "User", "query": "q", "url": "u")"),
        with_item(good + R"(, "query": "again")"),
        with_item(good + R"(, "history": {"2024-01-01": {"Stars": "7"}})"),
        with_item(good + R"(, "history": {"2024-01-01": {"Stars": null}})"),
        with_item(good + R"(, "history": [])"),
        with_item(good + R"(, "last_error": 5)"),
        R"({"followed": [["GitHub", "User", "q", "t"]]})",
        R"({"followed": [["GitHub", "User", "q", "t", "u", {}, null, "more"]]})",
        R"({"my_username": null})",
        R"({"followed": null})",
        R"({"my_username": "a", "my_username": "b"})",
        "\xEF\xBB\xBF" + with_item(good),
        with_item(good) + " x",
        with_item(R"("source": "PyPI", "kind": "Package", "query": "q)"
                  "\xC3"
                  R"(", "title": "t", "url": "u")"),
        "null",
        "",
        std::string(100000, '[') + std::string(100000, ']'),
    };
    // The message is cut at 200 characters because the nested case alone is 200000 long.
    for (const std::string& text : bad) EXPECT_FALSE(parse_store(text)) << text.substr(0, 200);
}

TEST(StoreFile, MissingOrUnreadableLoadsEmpty) {
    ScratchDir dir;
    EXPECT_EQ(load_store(dir.path()), Store{});
    // The name "me" is valid here but must not survive: one bad item makes the load give an empty
    // store, not a partial one.
    write_text(data_path(dir.path()),
               R"({"my_username": "me", "followed": [{"source": "github"}]})");
    EXPECT_EQ(load_store(dir.path()), Store{});
    // The file has to go first, since a directory cannot be created over it. Reading a directory
    // then fails in another way than a missing file does, with the same empty result.
    fs::remove(data_path(dir.path()));
    fs::create_directory(data_path(dir.path()));
    EXPECT_EQ(load_store(dir.path()), Store{});
}

TEST(StoreFile, NoArgumentFormsUseTheDataFolder) {
    ScratchDir dir;
    // Declared after dir, so the variable is restored before the folder it names is removed.
    test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
    EXPECT_EQ(data_path(), dir / "Quorvane/following.json");
    Store store;
    store.my_username = "me";
    ASSERT_TRUE(save_store(store));
    EXPECT_EQ(load_store().my_username, "me");
    // The callback gets the store just saved, and the load after it shows that the change was
    // written back to the same default path.
    ASSERT_TRUE(update_store([](Store& s) { s.my_username = "pass"; }));
    EXPECT_EQ(load_store().my_username, "pass");
}

TEST(StoreFile, WithoutAnyFolderNamedAllFilesGoToTheCurrentDirectory) {
    ScratchDir dir;
    // Kept because the working directory belongs to the whole process: later tests would otherwise
    // run in a folder that is removed when this one ends.
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir.path());
    {
        test::ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
        test::ScopedEnv home("HOME", std::nullopt);
        Store store;
        // EXPECT and not ASSERT in this block: a failed ASSERT would return at once and skip the
        // line that restores the working directory.
        EXPECT_TRUE(save_store(store));
        EXPECT_TRUE(save_history(History{}));
        EXPECT_TRUE(save_settings(Settings{}));
    }
    fs::current_path(old_cwd);
    EXPECT_TRUE(fs::is_regular_file(dir / "Quorvane/following.json"));
    EXPECT_TRUE(fs::is_regular_file(dir / "Quorvane/history.json"));
    EXPECT_TRUE(fs::is_regular_file(dir / "Quorvane/settings.json"));
}

// --- Saving ---

TEST(SaveStore, CreatesTheFolderAndReplacesTheFile) {
    ScratchDir dir;
    // None of the three levels exists yet, so the save has to create the parents as well.
    const fs::path folder = dir / "a/b/Quorvane";
    Store store;
    follow_item(store, Site::GitHub, Kind::User, "x");
    ASSERT_TRUE(save_store(store, folder));
    EXPECT_EQ(read_text_file(data_path(folder)), write_store(store));
    // The text goes through a temporary file that is renamed into place, so after a success none
    // is left.
    EXPECT_FALSE(fs::exists(folder / "following.json.tmp"));
    EXPECT_EQ(load_store(folder), store);
}

TEST(SaveStore, FailuresGiveTheSystemTextAndLeaveTheFileWhole) {
    ScratchDir dir;
    Store store;
    follow_item(store, Site::GitHub, Kind::User, "old");
    ASSERT_TRUE(save_store(store, dir.path()));
    // Gives the file a day that the store in memory lacks. If a failing save merged before it
    // wrote, that day would turn up in the store and the comparison with mine would show it.
    ASSERT_TRUE(update_store(dir.path(), [](Store& s) {
        record_snapshot(s, "GitHub/User/old", report("old", {make_stat("Followers", "1")}),
                        "2024-01-01");
    }));
    const std::string before = read_text_file(data_path(dir.path()));
    follow_item(store, Site::GitHub, Kind::User, "new");
    const Store mine = store;

    // A directory at the temporary name makes opening it for writing fail, before anything is
    // written.
    fs::create_directory(dir / "following.json.tmp");
    Status blocked = save_store(store, dir.path());
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "Is a directory (os error 21)");
    EXPECT_EQ(read_text_file(data_path(dir.path())), before);
    EXPECT_EQ(store, mine);  // nothing merged in by a save that failed
    fs::remove(dir / "following.json.tmp");

    // Here opening works, through the link, and writing fails: /dev/full answers each write with
    // "no space left". The error must be noticed before the rename, or a cut-off file would
    // replace the whole one.
    fs::create_symlink("/dev/full", dir / "following.json.tmp");
    Status full = save_store(store, dir.path());
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "No space left on device (os error 28)");
    EXPECT_EQ(read_text_file(data_path(dir.path())), before);

    // A plain file where a parent folder is needed makes creating the folder fail.
    write_text(dir / "file", "");
    Status no_folder = save_store(store, dir / "file/Quorvane");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error(), "Not a directory (os error 20)");
    // A failed save must not have moved the readable file out of the way either.
    EXPECT_TRUE(set_aside_files(dir.path(), "following.json").empty());
}

// Runs `body` in a child process, which exits with its result.
pid_t start_child(const std::function<int()>& body) {
    // Output still in stdio buffers would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    // The child must not return into the test, where it would run the remaining checks and remove
    // the shared ScratchDir. Its memory is a copy, so a failed EXPECT in it does not reach the
    // parent's test result; the exit status is what counts.
    if (pid == 0) _exit(body());
    return pid;
}

// The child's exit status once it ends; 255 when it did not exit by itself.
int exit_status(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return 255;
    // A child ended by a signal has no exit status, so a crash gives 255 and not a number that
    // could pass for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST(SaveStore, FailedRenameLeavesTheOldFileAndTheTemporaryCopy) {
    ScratchDir dir;
    Store store;
    follow_item(store, Site::GitHub, Kind::User, "old");
    ASSERT_TRUE(save_store(store, dir.path()));
    const std::string before = read_text_file(data_path(dir.path()));
    // A file that is a mount point cannot be renamed over; only a private mount namespace
    // lets a test make one.
    const int status = exit_status(start_child([&] {
        // The status 77 stands for a setup that is not permitted here, and turns into a skip
        // below. 1 to 3 tell which check failed.
        if (unshare(CLONE_NEWNS) != 0) return 77;
        // Makes the mounts private, so that the bind mount below does not spread to the parent's
        // namespace. It goes away with the child.
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
        // The mounted file has the same text as the one it covers, so a read of the data path
        // still gives `before` unless the save changed it.
        write_text(dir / "source", before);
        if (mount((dir / "source").c_str(), data_path(dir.path()).c_str(), nullptr, MS_BIND,
                  nullptr) != 0)
            return 77;
        // Changes the child's copy of the store; the parent's keeps its one item.
        follow_item(store, Site::GitHub, Kind::User, "new");
        Status saved = save_store(store, dir.path());
        if (saved || saved.error() != "Device or resource busy (os error 16)") return 1;
        if (read_text_file(data_path(dir.path())) != before) return 2;
        // The temporary copy holds the complete new text, so the changes that could not be put in
        // place are still on disk.
        if (read_text_file(dir / "following.json.tmp") != write_store(store)) return 3;
        return 0;
    }));
    if (status == 77) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(status, 0);
}

TEST(SaveStore, UnreadableFileIsSetAsideByTheWindowAndLeftByThePass) {
    ScratchDir dir;
    // The JSON after the byte order mark is fine, so a person could still recover the name from
    // this file. That is why its bytes have to be kept.
    const std::string hand_edited = "\xEF\xBB\xBF{\"my_username\": \"me\", \"followed\": []}";
    write_text(data_path(dir.path()), hand_edited);
    Store loaded = load_store(dir.path());
    EXPECT_EQ(loaded, Store{});

    bool applied = false;
    Status pass = update_store(dir.path(), [&](Store&) { applied = true; });
    ASSERT_FALSE(pass);
    // Compares the start only, since more text may follow the fixed part of the message.
    EXPECT_EQ(pass.error().rfind(kUnreadableStore, 0), 0u) << pass.error();
    // The callback must not run: applied to an empty store and saved, it would overwrite the file
    // that could not be read.
    EXPECT_FALSE(applied);
    EXPECT_EQ(read_text_file(data_path(dir.path())), hand_edited);
    EXPECT_TRUE(set_aside_files(dir.path(), "following.json").empty());

    follow_item(loaded, Site::Npm, Kind::Package, "left-pad");
    // The window's save goes ahead where the pass gave up, but first moves the old file to a name
    // with the time in it, with its bytes unchanged.
    ASSERT_TRUE(save_store(loaded, dir.path()));
    const auto aside = set_aside_files(dir.path(), "following.json");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        aside[0].filename().string(),
        std::regex(R"(following\.json\.unreadable-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)")))
        << aside[0];
    EXPECT_EQ(read_text_file(aside[0]), hand_edited);
    EXPECT_EQ(load_store(dir.path()), loaded);

    // Once replaced, later saves set nothing more aside.
    ASSERT_TRUE(save_store(loaded, dir.path()));
    EXPECT_EQ(set_aside_files(dir.path(), "following.json").size(), 1u);
}

TEST(SaveStore, WindowMergesTheDaysThePassRecorded) {
    ScratchDir dir;
    Store window;
    follow_item(window, Site::GitHub, Kind::User, "a");
    follow_item(window, Site::GitHub, Kind::User, "b");
    window.followed[0].history["2024-01-01"] = {{"Stars", 1}};
    ASSERT_TRUE(save_store(window, dir.path()));

    // The pass records a day for both items, and for one the window no longer follows.
    ASSERT_TRUE(update_store(dir.path(), [](Store& s) {
        record_snapshot(s, "GitHub/User/a", report("A by pass", {make_stat("Stars", "2")}),
                        "2024-01-02");
        record_snapshot(s, "GitHub/User/b", report("B by pass", {make_stat("Stars", "5")}),
                        "2024-01-02");
    }));
    // The file still has b with a new day. The merge takes days for items the window follows and
    // must not bring b back.
    unfollow_item(window, "GitHub/User/b");
    window.followed[0].history["2024-01-02"] = {{"Stars", 9}};  // the window's own day wins
    window.followed[0].history["2024-01-03"] = {{"Stars", 3}};
    follow_item(window, Site::PyPI, Kind::Package, "c");
    ASSERT_TRUE(save_store(window, dir.path()));

    const Store file = load_store(dir.path());
    // Equality holds because save_store also puts the merged days into the store passed to it, not
    // just into the file.
    EXPECT_EQ(file, window);
    ASSERT_EQ(file.followed.size(), 2u);
    EXPECT_EQ(file.followed[0].title, "a");
    // Both sides have this day, the pass with 2 and the window with 9; the merge fills gaps and
    // replaces nothing.
    EXPECT_EQ(file.followed[0].history.at("2024-01-02").at("Stars"), 9);

    // A day the pass recorded while the window did not have it is merged in.
    ASSERT_TRUE(update_store(dir.path(), [](Store& s) {
        record_snapshot(s, "PyPI/Package/c", report("C", {make_stat("Downloads", "1,000")}),
                        "2024-01-03");
        set_item_error(s, "GitHub/User/a", "Not found (404)");
    }));
    window.my_username = "me";
    ASSERT_TRUE(save_store(window, dir.path()));
    // The number comes from the text "1,000", whose thousands separator is dropped.
    EXPECT_EQ(window.followed[1].history.at("2024-01-03").at("Downloads"), 1000);
    EXPECT_EQ(window.followed[1].title, "c");     // the window's title wins
    EXPECT_FALSE(window.followed[0].last_error);  // and its errors
    EXPECT_EQ(load_store(dir.path()), window);
}

// A GitHub user with days of January 2024 ("01" is 2024-01-01) and a "Stars" number each, so
// that a day carried over from another item shows by its number.
struct DayItem {
    std::string query;
    std::map<std::string, double> stars;
};

std::vector<Followed> day_items(const std::vector<DayItem>& items) {
    std::vector<Followed> out;
    for (const DayItem& d : items) {
        // The reference stays valid for this round, as nothing else is added to the vector until
        // the next one.
        Followed& item = out.emplace_back(item_with({}));
        item.query = item.title = d.query;
        // The day "02" with 5 becomes history["2024-01-02"] = {"Stars": 5}.
        for (const auto& [day, n] : d.stars) item.history["2024-01-" + day] = {{"Stars", n}};
    }
    return out;
}

TEST(SaveStore, EachItemOfARepeatedKeyMergesOnlyItsOwnCounterpart) {
    // "a" and "A" share a key; the n-th of them in the window goes with the n-th in the file.
    struct Case {
        const char* name;
        // The store the window saves, what the file holds before that, and what both must hold
        // afterwards.
        std::vector<DayItem> window, file, saved;
    };
    // In the second case "A" has no partner in the file and stays empty, instead of taking the
    // days of "a". In the third the file's "A" is dropped and its day 03 must not land in "a". In
    // the last the pairs are found by key and count, not by position, and the window's order is
    // kept.
    const std::vector<Case> cases = {
        {"two in both",
         {{"a", {{"01", 1}}}, {"A", {{"01", 2}}}},
         {{"a", {{"01", 1}, {"02", 1}}}, {"A", {{"01", 2}, {"03", 2}}}},
         {{"a", {{"01", 1}, {"02", 1}}}, {"A", {{"01", 2}, {"03", 2}}}}},
        {"two in the window, one in the file",
         {{"a", {{"01", 1}}}, {"A", {}}},
         {{"a", {{"01", 1}, {"02", 1}}}},
         {{"a", {{"01", 1}, {"02", 1}}}, {"A", {}}}},
        {"one in the window, two in the file",
         {{"a", {{"01", 1}}}},
         {{"a", {{"02", 1}}}, {"A", {{"03", 2}}}},
         {{"a", {{"01", 1}, {"02", 1}}}}},
        {"beside other keys, in another order in the file",
         {{"x", {{"01", 5}}}, {"a", {{"01", 1}}}, {"b", {}}, {"A", {{"01", 2}}}},
         {{"a", {{"02", 1}}}, {"x", {{"02", 5}}}, {"A", {{"02", 2}}}, {"b", {{"03", 7}}}},
         {{"x", {{"01", 5}, {"02", 5}}},
          {"a", {{"01", 1}, {"02", 1}}},
          {"b", {{"03", 7}}},
          {"A", {{"01", 2}, {"02", 2}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Store file;
        file.followed = day_items(c.file);
        // Written directly, because save_store would merge with whatever is there and the file has
        // to start exactly as given.
        write_text(data_path(dir.path()), write_store(file));  // as if edited by hand
        Store window;
        window.followed = day_items(c.window);
        ASSERT_TRUE(save_store(window, dir.path()));
        Store saved;
        saved.followed = day_items(c.saved);
        EXPECT_EQ(write_store(window), write_store(saved));  // as text, to show which day moved
        EXPECT_EQ(read_text_file(data_path(dir.path())), write_store(saved));
    }
}

// One byte over a pipe, to order two processes without waiting on the clock.
struct Signal {
    // A value of -1 marks an end that is not open.
    int fds[2] = {-1, -1};
    Signal() { EXPECT_EQ(pipe(fds), 0); }
    ~Signal() {
        close(fds[0]);
        close(fds[1]);
    }
    void send() const { EXPECT_EQ(write(fds[1], "x", 1), 1); }
    // In the waiting process: a sender that goes away then ends the wait instead of a hang.
    void receive_only() {
        // A read reports the end of the pipe only when no process holds the write end, so the
        // waiting side has to give up the copy it got from fork.
        close(fds[1]);
        fds[1] = -1;
    }
    bool wait() const {
        char c;
        // One byte means the signal came; 0, the end of the pipe, means that the sender is gone,
        // and gives false.
        return read(fds[0], &c, 1) == 1;
    }
};

TEST(SaveStoreProcesses, ChangesOfTheWindowSurviveThePass) {
    ScratchDir dir;
    Store initial;
    for (const char* q : {"a", "b"}) follow_item(initial, Site::Npm, Kind::Package, q);
    for (Followed& f : initial.followed) f.history["2024-01-01"] = {{"Weekly", 1}};
    ASSERT_TRUE(save_store(initial, dir.path()));

    // Both pipes must exist before the fork, so that each process inherits their ends.
    Signal loaded, go;
    const pid_t pass = start_child([&] {
        // The headless pass: loads, fetches for a while, then saves its own changes.
        go.receive_only();
        // The pass picks its jobs from this early state, both a and b, while the window goes on to
        // change the file behind it.
        const Store store = load_store(dir.path());
        const auto jobs = items_missing_today(store.followed, "2024-01-02");
        loaded.send();
        if (!go.wait()) return 1;
        // The callback works on the file as it is now, not on the store loaded earlier. The record
        // for b finds no item and changes nothing; writing the old store instead would undo the
        // window's changes.
        Status saved = update_store(dir.path(), [&](Store& s) {
            for (const Followed& job : jobs)
                record_snapshot(s, item_key(job), report(job.query, {make_stat("Weekly", "2")}),
                                "2024-01-02");
        });
        return saved && jobs.size() == 2 ? 0 : 2;
    });
    loaded.receive_only();
    // If this fails the test returns, the pipes close, and the child's wait ends with false, so it
    // does not stay behind.
    ASSERT_TRUE(loaded.wait());
    Store window = load_store(dir.path());
    unfollow_item(window, "Npm/Package/b");
    follow_item(window, Site::Crates, Kind::Package, "c");
    // Turns a, c into c, a, so the check below also shows that the pass keeps the window's order.
    std::rotate(window.followed.begin(), window.followed.begin() + 1, window.followed.end());
    ASSERT_TRUE(save_store(window, dir.path()));
    go.send();
    ASSERT_EQ(exit_status(pass), 0);

    Store file = load_store(dir.path());
    ASSERT_EQ(file.followed.size(), 2u);
    EXPECT_EQ(item_key(file.followed[0]), "Crates/Package/c");
    EXPECT_EQ(item_key(file.followed[1]), "Npm/Package/a");
    EXPECT_EQ(file.followed[1].history.size(), 2u);

    // This window has not seen the pass's day yet. A second save merges it in, where a plain
    // overwrite would lose it.
    ASSERT_TRUE(save_store(window, dir.path()));
    EXPECT_EQ(window.followed[1].history.at("2024-01-02").at("Weekly"), 2);
    EXPECT_EQ(load_store(dir.path()), window);
}

TEST(SaveStoreProcesses, NoSnapshotIsLostWhenBothSaveAtOnce) {
    ScratchDir dir;
    Store window;
    follow_item(window, Site::GitHub, Kind::Package, "o/r");
    ASSERT_TRUE(save_store(window, dir.path()));
    const std::string key = item_key(window.followed[0]);
    constexpr int kRounds = 40;
    // Gives names such as "p007" and "w039", so that the two processes never write the same day
    // and each lost one lowers the count. They are not dates, which recording and merging accept.
    const auto day = [](char who, int i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%c%03d", who, i);
        return std::string(buf);
    };

    const pid_t pass = start_child([&] {
        for (int i = 0; i < kRounds; ++i) {
            Status s = update_store(dir.path(), [&](Store& store) {
                record_snapshot(store, key, report("o/r", {make_stat("Stars", "1")}), day('p', i));
            });
            if (!s) return 1;
        }
        return 0;
    });
    for (int i = 0; i < kRounds; ++i) {
        record_snapshot(window, key, report("o/r", {make_stat("Stars", "2")}), day('w', i));
        // Without a lock around reading, merging and writing, the pass could save in between and
        // its day would be overwritten.
        ASSERT_TRUE(save_store(window, dir.path()));
    }
    ASSERT_EQ(exit_status(pass), 0);
    // Rounds of the pass may have come after the window's last save; this one fetches them, so
    // that the window and the file can be equal.
    ASSERT_TRUE(save_store(window, dir.path()));

    const Store file = load_store(dir.path());
    ASSERT_EQ(file.followed.size(), 1u);
    // 40 days from each process make 80.
    EXPECT_EQ(file.followed[0].history.size(), 2u * kRounds);
    EXPECT_EQ(file, window);
}

TEST(SaveStoreProcesses, TheLockHoldsOffTheOtherProcess) {
    ScratchDir dir;
    Signal inside, go;
    const pid_t pass = start_child([&] {
        go.receive_only();
        // The callback runs while the lock is held, so waiting inside it keeps the lock for as
        // long as the test needs.
        Status s = update_store(dir.path(), [&](Store&) {
            inside.send();
            (void)go.wait();
        });
        return s ? 0 : 1;
    });
    inside.receive_only();
    ASSERT_TRUE(inside.wait());
    const fs::path lock = dir / "following.json.lock";
    // Tried without blocking: a blocking call would never return, because the child waits for the
    // signal sent after this line.
    EXPECT_FALSE(FileLock::try_acquire(lock));
    go.send();
    EXPECT_EQ(exit_status(pass), 0);
    // The lock can be had again once the child has ended, so a pass that is over does not keep the
    // window out.
    EXPECT_TRUE(FileLock::try_acquire(lock));
}

// --- Snapshots ---

TEST(RecordSnapshot, ReplacesTheDayAndKeepsOnlyFiniteNumbers) {
    Store store;
    follow_item(store, Site::GitHub, Kind::Package, "o/r");
    const std::string key = "GitHub/Package/o/r";
    store.followed[0].last_error = "old error";
    EXPECT_TRUE(record_snapshot(store, key,
                                report("o/r", {make_stat("Stars", "10"), make_stat("Forks", "3")}),
                                "2024-03-01"));
    EXPECT_FALSE(store.followed[0].last_error);
    EXPECT_EQ(store.followed[0].url, "https://example.com/o/r");

    // The members are number, label and text. These two have a number, but not one that a JSON
    // file can hold.
    Stat nan{std::nan(""), "Broken", "x"};
    Stat inf{std::numeric_limits<double>::infinity(), "Huge", "x"};
    // The second report of a day replaces the first entirely, so "Forks" disappears. "Licence" has
    // no number, and of the two "Stars" the later one stays, 1200 and not 11.
    EXPECT_TRUE(
        record_snapshot(store, key,
                        report("Owner/R", {make_stat("Stars", "11"), make_stat("Licence", "MIT"),
                                           nan, inf, make_stat("Stars", "1,200")}),
                        "2024-03-01"));
    EXPECT_EQ(store.followed[0].title, "Owner/R");
    EXPECT_EQ(store.followed[0].history,
              (std::map<std::string, Snapshot>{{"2024-03-01", {{"Stars", 1200}}}}));

    // No number: title, url and error change, the snapshots do not.
    store.followed[0].last_error = "x";
    EXPECT_TRUE(record_snapshot(store, key, report("Renamed", {make_stat("Licence", "MIT")}),
                                "2024-03-02"));
    EXPECT_EQ(store.followed[0].title, "Renamed");
    EXPECT_FALSE(store.followed[0].last_error);
    // Still one day: a report without numbers must not create an empty snapshot for 2024-03-02,
    // which would count as the newest.
    EXPECT_EQ(store.followed[0].history.size(), 1u);

    const Store before = store;
    // An unknown key gives false and leaves the store alone, as happens when an item was
    // unfollowed during a fetch.
    EXPECT_FALSE(record_snapshot(store, "GitHub/Package/other", report("x", {}), "2024-03-02"));
    EXPECT_EQ(store, before);

    // Without a day, it goes under today's.
    EXPECT_TRUE(record_snapshot(store, key, report("Renamed", {make_stat("Stars", "5")})));
    EXPECT_EQ(store.followed[0].history.count(today_text()), 1u);
}

TEST(RecordSnapshot, SearchResultsAreNotTheItemsData) {
    Store store;
    follow_item(store, Site::Npm, Kind::Package, "gone");
    record_snapshot(store, "Npm/Package/gone", report("gone 1.0", {make_stat("Weekly", "5")}),
                    "2024-03-01");
    Followed before = store.followed[0];
    Report results = report("Results", {make_stat("Results", "20")});
    results.is_search_results = true;
    // Returns true because the item exists, although no data is taken. Title, url and history stay
    // as they were, and the 20 results do not become a metric; just the error is set.
    EXPECT_TRUE(record_snapshot(store, "Npm/Package/gone", results, "2024-03-02"));
    before.last_error = "Not found (404)";
    EXPECT_EQ(store.followed[0], before);
}

TEST(Snapshots, ItemsMissingTodayAndSeries) {
    EXPECT_TRUE(items_missing_today({}, "2024-03-02").empty());
    std::vector<Followed> items = {
        item_with({{"2024-03-01", {{"S", 1}}}}),
        item_with({{"2024-03-02", {{"S", 2}}}}),
        item_with({}),
    };
    // Makes the first item differ from the third, so the comparisons below also show that the
    // order is kept.
    items[0].query = "first";
    const auto jobs = items_missing_today(items, "2024-03-02");
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0], items[0]);
    EXPECT_EQ(jobs[1], items[2]);

    // The days are given out of order, and the series still comes sorted by day. A day without the
    // metric is left out, not filled with 0: "S" has no point for 2024-03-02.
    const Followed item = item_with({{"2024-03-03", {{"S", 3}}},
                                     {"2024-03-01", {{"S", 1}, {"T", 5}}},
                                     {"2024-03-02", {{"T", 6}}}});
    EXPECT_EQ(metric_series(item, "S"),
              (std::vector<DayPoint>{{"2024-03-01", 1}, {"2024-03-03", 3}}));
    EXPECT_EQ(metric_series(item, "T"),
              (std::vector<DayPoint>{{"2024-03-01", 5}, {"2024-03-02", 6}}));
    EXPECT_TRUE(metric_series(item, "U").empty());
}

TEST(Snapshots, TodayTextIsTheLocalDate) {
    // In TZ the sign is reversed, so +10 lies west of Greenwich: 01:00 UTC on 1 January is 15:00
    // on 31 December there, and a date taken in UTC would differ.
    test::ScopedEnv tz("TZ", "UTC+10");               // ten hours behind UTC
    EXPECT_EQ(today_text(1704070800), "2023-12-31");  // 2024-01-01 01:00 UTC
    EXPECT_TRUE(std::regex_match(today_text(), std::regex(R"(\d{4}-\d\d-\d\d)")));
}

TEST(MetricDelta, ComparesTheNewestWithTheLastSnapshotOnOrBeforeTheCutoff) {
    using History = std::map<std::string, Snapshot>;
    // The extreme day counts must give no value; computing the cutoff from them with plain
    // subtraction could overflow.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // The cutoff is the newest day minus `days`. In "gap 1" that is 2024-05-09, the last snapshot
    // up to it is 2024-05-02, and 10 - 3 = 7. In "decider lacks it" the snapshot at the cutoff has
    // no "S", and the search does not go on to an older one. A newest key that is no real date
    // gives nothing, while such a key further back is skipped.
    const struct {
        const char* what;
        History history;
        // Negative counts put the cutoff after the newest day, which is then compared with itself
        // and gives 0, unless the cutoff leaves the calendar.
        std::int64_t days;
        // No value and 0 are different answers: the first says there is nothing to compare, the
        // second that nothing changed.
        std::optional<double> want;
    } cases[] = {
        {"empty", {}, 1, std::nullopt},
        {"two days", {{"2024-03-01", {{"S", 10}}}, {"2024-03-02", {{"S", 12}}}}, 1, 2},
        {"two days, 7",
         {{"2024-03-01", {{"S", 10}}}, {"2024-03-02", {{"S", 12}}}},
         7,
         std::nullopt},
        {"zero days", {{"2024-03-01", {{"S", 10}}}, {"2024-03-02", {{"S", 12}}}}, 0, 0},
        {"single", {{"2024-03-01", {{"S", 10}}}}, 1, std::nullopt},
        {"gap 1",
         {{"2024-05-01", {{"S", 1}}}, {"2024-05-02", {{"S", 3}}}, {"2024-05-10", {{"S", 10}}}},
         1,
         7},
        {"gap 7",
         {{"2024-05-01", {{"S", 1}}}, {"2024-05-02", {{"S", 3}}}, {"2024-05-10", {{"S", 10}}}},
         7,
         7},
        {"gap 30",
         {{"2024-05-01", {{"S", 1}}}, {"2024-05-02", {{"S", 3}}}, {"2024-05-10", {{"S", 10}}}},
         30,
         std::nullopt},
        {"across a year", {{"2023-12-31", {{"S", 1}}}, {"2024-03-01", {{"S", 4}}}}, 61, 3},
        {"leap day", {{"2024-02-28", {{"S", 1}}}, {"2024-02-29", {{"S", 4}}}}, 1, 3},
        {"newest lacks it",
         {{"2024-05-01", {{"S", 1}}}, {"2024-05-02", {{"T", 3}}}},
         1,
         std::nullopt},
        {"decider lacks it",
         {{"2024-05-01", {{"S", 1}}}, {"2024-05-02", {{"T", 1}}}, {"2024-05-03", {{"S", 5}}}},
         1,
         std::nullopt},
        {"newest not a date", {{"2024-05-01", {{"S", 1}}}, {"notes", {{"S", 5}}}}, 0, std::nullopt},
        {"newest impossible",
         {{"2024-05-01", {{"S", 1}}}, {"2024-05-32", {{"S", 5}}}},
         1,
         std::nullopt},
        {"non-date skipped",
         {{"2024-05-01", {{"S", 1}}}, {"2024-05-02x", {{"S", 2}}}, {"2024-05-03", {{"S", 5}}}},
         1,
         4},
        {"future cutoff", {{"2024-05-01", {{"S", 1}}}}, -1, 0},
        {"calendar end", {{"999999-12-31", {{"S", 1}}}}, -1, std::nullopt},
        {"calendar start", {{"-999999-01-01", {{"S", 1}}}}, 1, std::nullopt},
        {"days huge", {{"2024-05-01", {{"S", 1}}}}, kMax, std::nullopt},
        {"days lowest", {{"2024-05-01", {{"S", 1}}}}, kMin, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(metric_delta(item_with(c.history), "S", c.days), c.want) << c.what;
}

}  // namespace
}  // namespace qv
