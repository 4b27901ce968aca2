#pragma once
// The JSON of the data folder (following.json, history.json, settings.json): a strict reader
// and an exact writer of our own. A general JSON library will not do: the files keep record
// keys in declaration order, write 7 as 7.0 and 1e16 as 1e+16, and must refuse what lenient
// parsers let through (a byte-order mark, a record key given twice, text after the value).
//
// Written form: two-blank indentation, one member or element per line, {} and [] when empty,
// no line break at the end. Read form: exactly one value with optional blanks, tabs and line
// breaks around it, valid UTF-8 throughout; a record is an object of its fields or an array of
// them in declaration order; an enum is "Name" or {"Name": null}; in a map the last of two
// equal keys wins.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace qv {

struct JsonMember;

// One JSON value, as read or as to be written.
struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };

    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    // A number written as a plain integer (digits with an optional minus, no fraction, no
    // exponent, within 64 bits). Read: set for such literals ("-0" excepted, which is the float
    // -0.0). Written: an integer is written as such, otherwise `number` as a float.
    std::optional<std::int64_t> integer;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;  // in file order, repeated keys kept

    [[nodiscard]] static JsonValue null_value();
    [[nodiscard]] static JsonValue boolean_value(bool b);
    [[nodiscard]] static JsonValue number_value(double x);
    [[nodiscard]] static JsonValue integer_value(std::int64_t n);
    [[nodiscard]] static JsonValue string_value(std::string s);
    [[nodiscard]] static JsonValue array_value(std::vector<JsonValue> elements);
    [[nodiscard]] static JsonValue object_value(std::vector<JsonMember> fields);
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

// Deeper nesting than this fails the read instead of exhausting the stack.
inline constexpr int kMaxJsonDepth = 128;

[[nodiscard]] Result<JsonValue> parse_json(std::string_view text);

// The exact written form. Text that is not valid UTF-8 is written with U+FFFD in place of the
// bad bytes, so the file always reads back. A float that is not finite is written as null.
[[nodiscard]] std::string write_json(const JsonValue& value);

// The shortest decimal that reads back as `x`: 7.0, 0.5, 1000000000000000.0, 1e+16, 1e-7.
[[nodiscard]] std::string format_float(double x);

// --- Typed reading ---

[[nodiscard]] Result<std::string> read_text(const JsonValue& v);
[[nodiscard]] Result<double> read_float(const JsonValue& v);  // any number; null or text fails
[[nodiscard]] Result<bool> read_bool(const JsonValue& v);
// A string, or null for none.
[[nodiscard]] Result<std::optional<std::string>> read_optional_text(const JsonValue& v);
// The variant name of an enum value: "Name" or {"Name": null}.
[[nodiscard]] Result<std::string> read_variant_name(const JsonValue& v);

// An enum value by its variant name, matched exactly.
template <class E>
[[nodiscard]] Result<E> read_enum(const JsonValue& v,
                                  std::optional<E> (*from_name)(std::string_view)) {
    Result<std::string> name = read_variant_name(v);
    if (!name) return Error{name.error()};
    if (std::optional<E> e = from_name(name.value())) return *e;
    return Error{"unknown variant `" + name.value() + "`"};
}

// A JSON array read element by element.
template <class T, class F>
[[nodiscard]] Result<std::vector<T>> read_list(const JsonValue& v, F&& read) {
    if (v.type != JsonValue::Type::Array) return Error{"invalid type: expected an array"};
    std::vector<T> out;
    out.reserve(v.items.size());
    for (const JsonValue& item : v.items) {
        Result<T> r = read(item);
        if (!r) return Error{r.error()};
        out.push_back(std::move(r).value());
    }
    return out;
}

// A JSON array of exactly N elements.
template <class T, std::size_t N, class F>
[[nodiscard]] Result<std::array<T, N>> read_fixed(const JsonValue& v, F&& read) {
    if (v.type != JsonValue::Type::Array) return Error{"invalid type: expected an array"};
    if (v.items.size() != N)
        return Error{"invalid length " + std::to_string(v.items.size()) + ", expected " +
                     std::to_string(N)};
    std::array<T, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        Result<T> r = read(v.items[i]);
        if (!r) return Error{r.error()};
        out[i] = std::move(r).value();
    }
    return out;
}

// A JSON object read as a map: the last value of a repeated key wins.
template <class T, class F>
[[nodiscard]] Result<std::map<std::string, T>> read_map(const JsonValue& v, F&& read) {
    if (v.type != JsonValue::Type::Object) return Error{"invalid type: expected an object"};
    std::map<std::string, T> out;
    for (const JsonMember& m : v.members) {
        Result<T> r = read(m.value);
        if (!r) return Error{r.error()};
        out.insert_or_assign(m.key, std::move(r).value());
    }
    return out;
}

// Reads the fields of one record. The first failure is kept and later reads do nothing, so a
// record reader lists its fields and checks `status()` once at the end.
class RecordReader {
  public:
    // `names` in declaration order; they must outlive the reader.
    RecordReader(const JsonValue& value, std::initializer_list<std::string_view> names);

    // Reads field `index` into `out`. An absent field leaves `out` at its default, or fails
    // when `required`.
    template <class T, class F>
    void field(std::size_t index, T& out, F&& read, bool required) {
        if (error_) return;
        const JsonValue* v = fields_[index];
        if (!v) {
            if (required) error_ = "missing field `" + std::string(names_[index]) + "`";
            return;
        }
        auto r = read(*v);
        if (!r) {
            error_ = std::string(r.error());
            return;
        }
        out = std::move(r).value();
    }

    [[nodiscard]] Status status() const;

  private:
    std::vector<std::string_view> names_;
    std::vector<const JsonValue*> fields_;
    std::optional<std::string> error_;
};

// --- The files ---

// Where a data file in `dir` is written before it replaces the file.
[[nodiscard]] std::filesystem::path temporary_path(const std::filesystem::path& file);

// The file's text, or none when it is missing or cannot be read.
[[nodiscard]] std::optional<std::string> read_data_file(const std::filesystem::path& file);

// Moves a file that cannot be read back out of the way, as <name>.unreadable-<local time>.
[[nodiscard]] Status set_aside_unreadable(const std::filesystem::path& file);

// Saves `text` as `dir`/`name`: creates the folder, sets aside an existing file that cannot be
// read or that `readable` rejects (a hand-edited file is never lost), then replaces the file
// through its temporary copy and a rename, so it is never left half-written.
[[nodiscard]] Status save_data_file(const std::filesystem::path& dir, std::string_view name,
                                    std::string_view text,
                                    const std::function<bool(std::string_view)>& readable);

}  // namespace qv
