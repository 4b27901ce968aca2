/*
 * Checks the JSON text layer, the typed readers built on it and the file operations of the data
 * folder. Float tests format a value and parse it back; writer and parser tests compare exact
 * text, values and refusals. The reader tests go from text through parse_json into records, maps
 * and fixed arrays. The folder tests start from a scratch directory and compare whole error
 * messages, whose numbers are Linux errno values.
 */
#include "datafile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "platform/data_folder.h"
#include "scratch_dir.h"

namespace qv {
namespace {

using test::read_text_file;
using test::ScratchDir;
using test::write_text;

// The expected text has the fewest digits that still read back as the same double. A whole number
// keeps ".0" so that it stays a float when parsed. Plain notation runs from 0.00001 up to below
// 1e16; 0.000001 and 1e16 already take an exponent. The literal 9007199254740993.0 is 2^53 + 1,
// which no double can hold, so it is rounded to ...992 before format_float sees it.
TEST(FormatFloat, ShortestTextInTheFileForm) {
    const struct {
        double x;
        const char* text;
    } cases[] = {
        {7, "7.0"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {-3, "-3.0"},
        {0.5, "0.5"},
        {123.456, "123.456"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e15, "1000000000000000.0"},
        {9007199254740993.0, "9007199254740992.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {1.5e300, "1.5e+300"},
        {123456789012345.67, "123456789012345.67"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.25e-7, "1.25e-7"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_float(c.x), c.text) << c.text;
    // JSON has no spelling for NaN, so it becomes null and does not read back as a number.
    EXPECT_EQ(format_float(std::nan("")), "null");
}

TEST(FormatFloat, ReadsBackAsTheSameValue) {
    // The fixed seed gives the same bit patterns on every run, so a failure can be repeated. Raw
    // bits reach very large, very small and subnormal values that a uniform range would hardly
    // touch.
    std::mt19937_64 rng(42);
    for (int i = 0; i < 20000; ++i) {
        const double x = std::bit_cast<double>(rng());
        // Patterns with all exponent bits set are infinities or NaNs, which have no JSON number to
        // read back.
        if (!std::isfinite(x)) continue;
        Result<JsonValue> back = parse_json(format_float(x));
        ASSERT_TRUE(back) << format_float(x);
        // Bits are compared instead of values because -0.0 == 0.0 would hide a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back->number), std::bit_cast<std::uint64_t>(x))
            << format_float(x);
    }
}

TEST(WriteJson, LayoutAndEscapes) {
    const JsonValue v = JsonValue::object_value({
        {"b", JsonValue::array_value({JsonValue::boolean_value(true), JsonValue::integer_value(-4),
                                      JsonValue::number_value(4)})},
        {"a", JsonValue::object_value({{"x", JsonValue::object_value({})},
                                       {"y", JsonValue::array_value({})},
                                       {"z", JsonValue::null_value()}})},
        {"s", JsonValue::string_value("\"\\\b\f\n\r\t\x1b\x01\x7f/é→")},
    });
    EXPECT_EQ(write_json(v),
              "{\n"
              "  \"b\": [\n"
              "    true,\n"
              "    -4,\n"
              "    4.0\n"
              "  ],\n"
              "  \"a\": {\n"
              "    \"x\": {},\n"
              "    \"y\": [],\n"
              "    \"z\": null\n"
              "  },\n"
              "  \"s\": \"\\\"\\\\\\b\\f\\n\\r\\t\\u001b\\u0001\x7f/é→\"\n"
              "}");
    EXPECT_EQ(write_json(JsonValue::object_value({})), "{}");
}

// Covers a byte that can never occur in UTF-8 (0xff) and a two-byte sequence cut off by the end of
// the text (0xc3). Each becomes one U+FFFD, because parse_json refuses invalid UTF-8 and the
// written file would otherwise be unreadable.
TEST(WriteJson, BadUtf8IsReplacedSoTheFileReadsBack) {
    // The literal is split before "b" because a hex escape takes every hex digit that follows, so
    // "\xffb" would be a single escape.
    const std::string text =
        write_json(JsonValue::string_value("a\xff"
                                           "b\xc3"));
    EXPECT_EQ(text,
              "\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\"");
    EXPECT_TRUE(parse_json(text));
}

// A number too small for a double, 1e-400, reads as zero, whereas the too large 1e400 is refused
// in the next test.
TEST(ParseJson, ReadsValues) {
    Result<JsonValue> v = parse_json(
        " \t\r\n{\"a\": [1, -2.5e1, 0, -0, 1e-400, true, null, \"\\u00e9\\ud83d\\ude00\\/\"]}\n");
    ASSERT_TRUE(v) << v.error();
    ASSERT_EQ(v->members.size(), 1u);
    const auto& items = v->members[0].value.items;
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0].integer, 1);
    EXPECT_EQ(items[1].number, -25);
    // The value is whole, but it was written with a fraction and an exponent, so no integer is
    // set.
    EXPECT_FALSE(items[1].integer);
    EXPECT_EQ(items[2].integer, 0);
    EXPECT_FALSE(items[3].integer);  // -0 is the float -0.0
    EXPECT_TRUE(std::signbit(items[3].number));
    EXPECT_EQ(items[4].number, 0);
    EXPECT_TRUE(items[5].boolean);
    EXPECT_EQ(items[6].type, JsonValue::Type::Null);
    EXPECT_EQ(items[7].text, "é😀/");
}

TEST(ParseJson, RefusesWhatIsNotExactlyOneJsonValue) {
    const char* bad[] = {
        "\xEF\xBB\xBF{}",    // byte-order mark
        "{} x",              // trailing text
        "{}{}",              //
        "\"\xff\"",          // not UTF-8
        "\"\xed\xa0\x80\"",  // an encoded surrogate
        "\"a\nb\"",          // raw control character
        "\"\\ud800\"",       // lone surrogates
        "\"\\udc00\"",       //
        "\"\\x\"",           //
        "01",
        "+1",
        "1.",
        ".5",
        "1e",
        "-",
        "NaN",
        "Infinity",
        "1e400",
        "0x10",
        "[1,]",
        "{\"a\":1,}",
        "{a:1}",
        "{\"a\" 1}",
        "[1 2]",
        "'a'",
        "nul",
        "",
        " ",
        "\f{}",
    };
    for (const char* text : bad) EXPECT_FALSE(parse_json(text)) << text;
}

TEST(ParseJson, LimitsTheDepth) {
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    // The limit itself is still accepted; one level more is refused.
    EXPECT_TRUE(parse_json(nested(kMaxJsonDepth)));
    EXPECT_FALSE(parse_json(nested(kMaxJsonDepth + 1)));
    EXPECT_FALSE(parse_json(nested(1000000)));  // must not exhaust the stack
    EXPECT_FALSE(parse_json(std::string(1000000, '{')));
}

// Reads a record with a required first field and an optional second one, which keeps its preset
// value when absent. The status is looked at only after both field calls, so the reader has to
// remember a failure from either.
Result<std::vector<std::string>> read_pair(std::string_view text) {
    Result<JsonValue> v = parse_json(text);
    if (!v) return Error{v.error()};
    RecordReader r(v.value(), {"first", "second"});
    std::string first, second = "default";
    r.field(0, first, read_text, true);
    r.field(1, second, read_text, false);
    if (Status s = r.status(); !s) return Error{s.error()};
    return std::vector<std::string>{first, second};
}

// Objects are matched by exact name in any order, and unknown members are skipped even when
// repeated. Arrays are matched by position and may leave out the optional tail. A repeated known
// field, a missing required one, an extra array item or a null in place of text is refused.
TEST(RecordReader, ObjectOrArrayForm) {
    using V = std::vector<std::string>;
    const struct {
        const char* text;
        std::optional<V> want;
    } cases[] = {
        {R"({"second": "b", "first": "a"})", V{"a", "b"}},
        {R"({"first": "a"})", V{"a", "default"}},
        {R"({"first": "a", "other": {"deep": [1, {"x": null}]}, "other": 1})", V{"a", "default"}},
        {R"(["a", "b"])", V{"a", "b"}},
        {R"(["a"])", V{"a", "default"}},
        {R"({"first": "a", "first": "b"})", std::nullopt},
        {R"({"second": "b"})", std::nullopt},
        {R"({"First": "a"})", std::nullopt},
        {R"([])", std::nullopt},
        {R"(["a", "b", "c"])", std::nullopt},
        {R"({"first": null})", std::nullopt},
        {R"("a")", std::nullopt},
    };
    for (const auto& c : cases) {
        Result<V> got = read_pair(c.text);
        ASSERT_EQ(got.ok(), c.want.has_value()) << c.text;
        if (c.want) {
            EXPECT_EQ(got.value(), *c.want) << c.text;
        }
    }
}

TEST(RecordReader, EnumsMapsAndFixedArrays) {
    // A variant name is either a bare string or an object with exactly one member whose value is
    // null.
    auto site_of = [](const char* text) { return read_variant_name(parse_json(text).value()); };
    EXPECT_EQ(site_of(R"("GitHub")").value(), "GitHub");
    EXPECT_EQ(site_of(R"({"Npm": null})").value(), "Npm");
    EXPECT_FALSE(site_of(R"({"Npm": 1})"));
    EXPECT_FALSE(site_of(R"({"Npm": null, "PyPI": null})"));
    EXPECT_FALSE(site_of(R"(["Npm"])"));

    // Unlike a record, a map accepts a repeated key and the last value wins: "b" is first 1 and
    // ends as 3.
    Result<std::map<std::string, double>> map =
        read_map<double>(parse_json(R"({"b": 1, "a": 2, "b": 3})").value(), read_float);
    ASSERT_TRUE(map);
    EXPECT_EQ(map.value(), (std::map<std::string, double>{{"a", 2}, {"b", 3}}));
    EXPECT_FALSE(read_map<double>(parse_json(R"({"a": "1"})").value(), read_float));

    // A fixed array needs exactly its number of items, so three and five both fail, as does one
    // item of another type.
    const auto four = [](const char* text) {
        return read_fixed<bool, 4>(parse_json(text).value(), read_bool).ok();
    };
    EXPECT_TRUE(four("[true, false, true, false]"));
    EXPECT_FALSE(four("[true, false, true]"));
    EXPECT_FALSE(four("[true, false, true, false, true]"));
    EXPECT_FALSE(four("[true, false, true, 1]"));
}

TEST(DataFolder, FollowsTheEnvironment) {
    test::ScopedEnv xdg("XDG_DATA_HOME", "/x/data");
    test::ScopedEnv home("HOME", "/h");
    EXPECT_EQ(data_folder(), "/x/data/Quorvane");
    {
        // A relative XDG_DATA_HOME is passed over in favour of the default below HOME. Without
        // HOME as well, the current directory is the last resort.
        test::ScopedEnv relative("XDG_DATA_HOME", "rel");
        EXPECT_EQ(data_folder(), "/h/.local/share/Quorvane");
        test::ScopedEnv no_home("HOME", std::nullopt);
        EXPECT_EQ(data_folder(), "./Quorvane");
    }
}

TEST(DataFolderFiles, ReplaceFileFailuresLeaveTheFileWhole) {
    ScratchDir dir;
    const auto file = dir / "data.json";
    write_text(file, "old");

    // A directory at the temporary path makes opening it for writing fail, before the real file is
    // touched.
    std::filesystem::create_directory(dir / "data.json.tmp");
    Status blocked = replace_file(file, dir / "data.json.tmp", "new");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "Is a directory (os error 21)");
    EXPECT_EQ(read_text_file(file), "old");
    std::filesystem::remove(dir / "data.json.tmp");

    // Every write to /dev/full fails with "no space", so the symlink imitates a full disk.
    std::filesystem::create_symlink("/dev/full", dir / "data.json.tmp");
    Status full = replace_file(file, dir / "data.json.tmp", "new");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "No space left on device (os error 28)");
    EXPECT_EQ(read_text_file(file), "old");

    // The symlink is not removed by the test. Success therefore needs replace_file to get rid of
    // it, since writing through it would fail again.
    ASSERT_TRUE(replace_file(file, dir / "data.json.tmp", "new"));
    EXPECT_EQ(read_text_file(file), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / "data.json.tmp"));
}

TEST(DataFolderFiles, ReadAndCreate) {
    ScratchDir dir;
    // A missing file is no error: the call succeeds with an empty optional. Only other failures,
    // such as reading a folder, give an error.
    EXPECT_FALSE(read_whole_file(dir / "missing").value());
    std::filesystem::create_directory(dir / "folder");
    Result<std::optional<std::string>> folder = read_whole_file(dir / "folder");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Is a directory (os error 21)");

    EXPECT_TRUE(create_folder(dir / "a" / "b" / "c"));
    // Creating a folder that already exists counts as success.
    EXPECT_TRUE(create_folder(dir / "a" / "b" / "c"));
    write_text(dir / "file", "x");
    Status in_the_way = create_folder(dir / "file" / "sub");
    ASSERT_FALSE(in_the_way);
    EXPECT_EQ(in_the_way.error(), "Not a directory (os error 20)");
}

// The suffix is tried bare first and then with a number starting at 2, so a second file set aside
// does not overwrite the first.
TEST(DataFolderFiles, SetAsideKeepsTheBytesUnderAFreeName) {
    ScratchDir dir;
    write_text(dir / "f", "one");
    Result<std::filesystem::path> first = rename_aside(dir / "f", ".x");
    ASSERT_TRUE(first);
    write_text(dir / "f", "two");
    Result<std::filesystem::path> second = rename_aside(dir / "f", ".x");
    ASSERT_TRUE(second);
    EXPECT_EQ(first.value(), dir / "f.x");
    EXPECT_EQ(second.value(), dir / "f.x-2");
    EXPECT_EQ(read_text_file(first.value()), "one");
    EXPECT_EQ(read_text_file(second.value()), "two");
}

}  // namespace
}  // namespace qv
