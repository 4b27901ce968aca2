/*
 * Tests the search history both in memory and on disk: adding, removing and clearing entries, the
 * exact JSON text, and the file kept in a directory. Entries run from newest to oldest, since an
 * addition goes to the front. The file tests work in a scratch directory of their own and compare
 * a saved History with the loaded one, so writer and reader must agree on every field.
 */
#include "history.h"

#include <gtest/gtest.h>

#include <regex>

#include "scratch_dir.h"

namespace qv {
namespace {

using test::read_text_file;
using test::ScratchDir;
using test::write_text;
namespace fs = std::filesystem;

// The flags are compared by position and match the four booleans of the "sources" array in the
// file, so kNpmOnly is written as false, true, false, false.
constexpr SourceFlags kAll = {true, true, true, true};
constexpr SourceFlags kNpmOnly = {false, true, false, false};

// Pushes straight into the vector, past the limit that add_to_history applies, so counts above 200
// are possible. q0 is at the front and so counts as the newest.
History numbered(std::size_t count) {
    History h;
    for (std::size_t i = 0; i < count; ++i)
        h.entries.push_back({Kind::User, "q" + std::to_string(i), kAll, "2024-01-01 00:00"});
    return h;
}

TEST(AddToHistory, RepeatedSearchMovesToTheFront) {
    History h;
    add_to_history(h, Kind::User, "alice", kAll, "2024-01-01 10:00");
    add_to_history(h, Kind::User, "bob", kAll, "2024-01-01 10:01");
    // U+3000 is the ideographic space, so trimming has to cover more than ASCII blanks. The
    // trimmed query equals the first one, whose entry moves up with the new time: two entries
    // remain, not three.
    add_to_history(h, Kind::User, "  alice\u3000", kAll, "2024-01-01 10:02");
    ASSERT_EQ(h.entries.size(), 2u);
    EXPECT_EQ(h.entries[0], (Entry{Kind::User, "alice", kAll, "2024-01-01 10:02"}));
    EXPECT_EQ(h.entries[1].query, "bob");

    // Another mode, case or set of services is a search of its own.
    add_to_history(h, Kind::Package, "alice", kAll, "t");
    add_to_history(h, Kind::User, "Alice", kAll, "t");
    add_to_history(h, Kind::User, "alice", kNpmOnly, "t");
    EXPECT_EQ(h.entries.size(), 5u);

    // Without a time argument the entry is stamped from the clock, so just the form of the text
    // can be checked.
    add_to_history(h, Kind::User, "now", kAll);
    EXPECT_TRUE(std::regex_match(h.entries[0].at, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d)")))
        << h.entries[0].at;
}

TEST(AddToHistory, KeepsTwoHundred) {
    History h = numbered(200);
    add_to_history(h, Kind::User, "new", kAll, "t");
    ASSERT_EQ(h.entries.size(), 200u);
    EXPECT_EQ(h.entries.front().query, "new");
    // 200 entries and one more make 201, so the oldest, q199, drops out.
    EXPECT_EQ(h.entries.back().query, "q198");

    h = numbered(250);  // a loaded file may hold more; only an addition cuts
    // q10 is already among the 250 and moves to the front, which shifts q0 to q9 back by one. From
    // index 11 on, each entry keeps its place, so the cut to 200 ends with q199.
    add_to_history(h, Kind::User, "q10", kAll, "t");
    ASSERT_EQ(h.entries.size(), 200u);
    EXPECT_EQ(h.entries[0].query, "q10");
    EXPECT_EQ(h.entries[1].query, "q0");
    EXPECT_EQ(h.entries[199].query, "q199");
}

TEST(History, RemoveAndClear) {
    History h = numbered(3);
    // Index 3 is one past the end and must be ignored. Removing index 0 then shifts the rest, so
    // the later removal of index 1 takes q2 and not q1.
    remove_history_entry(h, 3);
    EXPECT_EQ(h.entries.size(), 3u);
    remove_history_entry(h, 0);
    ASSERT_EQ(h.entries.size(), 2u);
    EXPECT_EQ(h.entries[0].query, "q1");
    remove_history_entry(h, 1);
    ASSERT_EQ(h.entries.size(), 1u);
    EXPECT_EQ(h.entries[0].query, "q1");
    clear_history(h);
    EXPECT_TRUE(h.entries.empty());
}

TEST(HistoryFile, ExactWrittenForm) {
    EXPECT_EQ(write_history(History{}),
              "{\n"
              "  \"entries\": []\n"
              "}");
    History h;
    h.entries.push_back({Kind::Package, "left-pad", kNpmOnly, "2024-03-01 09:05"});
    const std::string text = write_history(h);
    EXPECT_EQ(text, R"({
  "entries": [
    {
      "kind": "Package",
      "query": "left-pad",
      "sources": [
        false,
        true,
        false,
        false
      ],
      "at": "2024-03-01 09:05"
    }
  ]
})");
    EXPECT_EQ(parse_history(text).value(), h);
}

// Two forms are read besides the written one: an entry as an array in the order kind, query,
// sources, at, and a kind as an object whose key is the name and whose value is null. Unknown keys
// are skipped, and object keys may come in any order.
TEST(HistoryFile, ReadsWhatTheRulesAllowAndNothingElse) {
    Result<History> h = parse_history(R"({"x": 1, "entries": [
        ["User", "a", [true, false, false, false], "at any form"],
        {"at": "t", "sources": [false, false, false, true], "query": "b", "kind": {"Package": null}}]})");
    ASSERT_TRUE(h) << h.error();
    ASSERT_EQ(h->entries.size(), 2u);
    EXPECT_EQ(h->entries[0].at, "at any form");
    EXPECT_EQ(h->entries[1].kind, Kind::Package);
    EXPECT_EQ(h->entries[1].sources, (SourceFlags{false, false, false, true}));

    // Each text breaks one rule: three flags, five flags, a number as a flag, no "at", a kind in
    // the wrong case, a repeated key, an object in place of the list. One bad entry fails the
    // whole parse; it is not skipped.
    const char* bad[] = {
        R"({"entries": [{"kind": "User", "query": "a", "sources": [true, false, true], "at": "t"}]})",
        R"({"entries": [{"kind": "User", "query": "a", "sources": [true, false, true, true, true], "at": "t"}]})",
        R"({"entries": [{"kind": "User", "query": "a", "sources": [true, false, true, 0], "at": "t"}]})",
        R"({"entries": [{"kind": "User", "query": "a", "sources": [true, false, true, false]}]})",
        R"({"entries": [{"kind": "user", "query": "a", "sources": [true, false, true, false], "at": "t"}]})",
        R"({"entries": [], "entries": []})",
        R"({"entries": {}})",
    };
    for (const char* text : bad) EXPECT_FALSE(parse_history(text)) << text;
}

TEST(HistoryFile, LoadsLargeFilesUncut) {
    ScratchDir dir;
    const History big = numbered(10000);
    ASSERT_TRUE(save_history(big, dir.path()));
    EXPECT_EQ(load_history(dir.path()), big);
}

TEST(HistoryFile, UnreadableFileIsSetAsideBeforeTheFirstSave) {
    ScratchDir dir;
    EXPECT_EQ(load_history(dir.path()), History{});
    // The entry lacks three of its fields, so the load yields an empty history while the file
    // itself stays in place until a save.
    const std::string hand_edited = R"({"entries": [{"kind": "User"}]})";
    write_text(dir / "history.json", hand_edited);
    History h = load_history(dir.path());
    EXPECT_EQ(h, History{});

    add_to_history(h, Kind::User, "a", kAll, "t");
    ASSERT_TRUE(save_history(h, dir.path()));
    const std::vector<fs::path> aside = test::set_aside_files(dir.path(), "history.json");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_text_file(aside[0]), hand_edited);
    EXPECT_EQ(load_history(dir.path()), h);
    EXPECT_FALSE(fs::exists(dir / "history.json.tmp"));
}

TEST(HistoryFile, FailedSaveLeavesTheFileWhole) {
    ScratchDir dir;
    History h = numbered(2);
    ASSERT_TRUE(save_history(h, dir.path()));
    const std::string before = read_text_file(dir / "history.json");
    // The save writes to this temporary name before it replaces the real file. Linked to
    // /dev/full, every write fails with "no space left", so the error must come before
    // history.json is touched.
    fs::create_symlink("/dev/full", dir / "history.json.tmp");
    add_to_history(h, Kind::User, "more", kAll, "t");
    Status full = save_history(h, dir.path());
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "No space left on device (os error 28)");
    EXPECT_EQ(read_text_file(dir / "history.json"), before);
}

}  // namespace
}  // namespace qv
