/*
 * Turns JSON text into JsonValue trees and back, and keeps such text in data files. Parser walks
 * the text once by recursive descent and stops at the first error, which carries a byte position
 * for syntax errors. RecordReader and the read_ functions then take typed values out of the
 * finished tree, returning mismatches as errors. write_json lays a tree out so that a finite
 * number reads back with its kind, integer or float. save_data_file joins the two sides: what it
 * finds on disk must pass the caller's check, or it is moved aside before the new text takes its
 * place.
 */
#include "datafile.h"

#include <unicode/utf8.h>

#include <locale.h>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/data_folder.h"
#include "platform/local_time.h"
#include "text.h"

namespace qv {

JsonValue JsonValue::null_value() {
    return JsonValue{};
}

JsonValue JsonValue::boolean_value(bool b) {
    JsonValue j;
    j.type = Type::Bool;
    j.boolean = b;
    return j;
}

// Leaves `integer` unset, which makes the writer use the float layout: 3.0 is written as 3.0, not
// as 3.
JsonValue JsonValue::number_value(double x) {
    JsonValue j;
    j.type = Type::Number;
    j.number = x;
    return j;
}

// Fills both fields, so read_float accepts the value too. The double is rounded beyond 2^53:
// 9007199254740993 gives 9007199254740992 there, while `integer` stays exact and is what gets
// written.
JsonValue JsonValue::integer_value(std::int64_t n) {
    JsonValue j;
    j.type = Type::Number;
    j.number = static_cast<double>(n);
    j.integer = n;
    return j;
}

JsonValue JsonValue::string_value(std::string s) {
    JsonValue j;
    j.type = Type::String;
    j.text = std::move(s);
    return j;
}

JsonValue JsonValue::array_value(std::vector<JsonValue> elements) {
    JsonValue j;
    j.type = Type::Array;
    j.items = std::move(elements);
    return j;
}

// Keeps the members in the order given and does not look for repeated keys; the writer emits them
// just so.
JsonValue JsonValue::object_value(std::vector<JsonMember> fields) {
    JsonValue j;
    j.type = Type::Object;
    j.members = std::move(fields);
    return j;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

class Parser {
  public:
    explicit Parser(std::string_view text) : s_(text) {}

    // The whole text is checked as UTF-8 before parsing, so the string code can copy bytes above
    // 0x7F without looking at them. After the root value only blanks may follow: `1 2` fails at
    // byte 2.
    Result<JsonValue> parse_document() {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") return Error{"byte-order mark at byte 0"};
        if (!is_valid_utf8(s_)) return Error{"not valid UTF-8"};
        skip_blanks();
        JsonValue root;
        if (!parse_value(root, 0)) return Error{error_};
        skip_blanks();
        if (pos_ != s_.size()) return fail_at("trailing characters");
        return root;
    }

  private:
    std::string_view s_;
    std::size_t pos_ = 0;
    std::string error_;

    Error fail_at(const char* what) {
        return Error{std::string(what) + " at byte " + std::to_string(pos_)};
    }
    // Returns false so that a caller can record the error and leave in one statement. Callers pass
    // the false straight up without calling fail again, so the message of the innermost failure is
    // the one reported.
    bool fail(const char* what) {
        error_ = fail_at(what).text;
        return false;
    }

    bool at_end() const { return pos_ >= s_.size(); }
    // Must not be called at the end of the text; callers test at_end() first.
    char peek() const { return s_[pos_]; }

    void skip_blanks() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++pos_;
    }

    bool literal(std::string_view word) {
        // substr stops at the end of the text, so a cut-off `tru` simply compares unequal. On a
        // mismatch the position stays on the first letter. What follows the word is not checked
        // here: the x in `nullx` is rejected by whoever expects a comma, a bracket or the end.
        if (s_.substr(pos_, word.size()) != word) return fail("expected a value");
        pos_ += word.size();
        return true;
    }

    // `depth` is the number of arrays and objects already open around this value. `out` may be
    // half filled when this returns false, which does no harm because parse_document then returns
    // only the error.
    bool parse_value(JsonValue& out, int depth) {
        if (at_end()) return fail("unexpected end");
        switch (peek()) {
            case 'n':
                out.type = JsonValue::Type::Null;
                return literal("null");
            case 't':
                out = JsonValue::boolean_value(true);
                return literal("true");
            case 'f':
                out = JsonValue::boolean_value(false);
                return literal("false");
            case '"':
                out.type = JsonValue::Type::String;
                return parse_string(out.text);
            case '[':
                return parse_array(out, depth + 1);
            case '{':
                return parse_object(out, depth + 1);
            default:
                if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return parse_number(out);
                return fail("expected a value");
        }
    }

    bool digits() {
        const std::size_t start = pos_;
        while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
        return pos_ > start;
    }

    // Checks the JSON grammar by hand and leaves the conversion to from_chars. A leading zero ends
    // the integer part, so in `01` the 1 is left over and rejected by the caller as an unexpected
    // character.
    bool parse_number(JsonValue& out) {
        const std::size_t start = pos_;
        bool plain_integer = true;
        if (peek() == '-') ++pos_;
        if (at_end()) return fail("invalid number");
        if (peek() == '0') {
            ++pos_;
        } else if (!digits()) {
            return fail("invalid number");
        }
        if (!at_end() && peek() == '.') {
            plain_integer = false;
            ++pos_;
            if (!digits()) return fail("invalid number");
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            plain_integer = false;
            ++pos_;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
            if (!digits()) return fail("invalid number");
        }
        const std::string_view lexeme = s_.substr(start, pos_ - start);
        out.type = JsonValue::Type::Number;
        double value = 0;
        const auto [end, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
        // from_chars reports the same error for too large and too small, so strtod_l tells them
        // apart: 1e400 becomes infinite and is refused, 1e-400 becomes 0 and is kept. It needs a
        // terminated copy, and the C locale so that the decimal mark is a point. If that locale
        // cannot be created, HUGE_VAL makes both cases fail.
        if (ec == std::errc::result_out_of_range) {
            // Too small reads as zero (or a subnormal); too large has no value.
            static const locale_t c_locale =
                newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
            const std::string copy(lexeme);
            value = c_locale ? strtod_l(copy.c_str(), nullptr, c_locale) : HUGE_VAL;
            if (std::isinf(value)) return fail("number out of range");
        } else if (ec != std::errc() || end != lexeme.data() + lexeme.size()) {
            return fail("invalid number");
        }
        out.number = value;
        // A fraction or an exponent makes a float even when the value is whole, so 5.0 and 5e0
        // leave `integer` unset. So does -0, because an int64 has no negative zero and the sign
        // would be lost. Digits that overflow int64, such as 9223372036854775808, keep only the
        // rounded double.
        if (plain_integer && lexeme != "-0") {
            std::int64_t n = 0;
            const auto [iend, iec] =
                std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), n);
            if (iec == std::errc() && iend == lexeme.data() + lexeme.size()) out.integer = n;
        }
        return true;
    }

    // Expects the position just after the `u`. The length is tested once up front, so the loop can
    // read four bytes without further checks.
    bool hex4(std::uint32_t& out) {
        if (s_.size() - pos_ < 4) return fail("invalid escape");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            out <<= 4;
            if (c >= '0' && c <= '9') {
                out |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                out |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                out |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return fail("invalid escape");
            }
        }
        return true;
    }

    static void append_utf8(std::string& out, std::uint32_t cp) {
        char buf[4];
        std::size_t n = 0;
        UBool bad = false;
        U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), n, 4, static_cast<UChar32>(cp), bad);
        (void)bad;  // cp is a scalar value: the escapes were checked
        out.append(buf, n);
    }

    bool parse_escape(std::string& out) {
        if (at_end()) return fail("unexpected end");
        const char c = s_[pos_++];
        switch (c) {
            case '"':
                out += '"';
                return true;
            case '\\':
                out += '\\';
                return true;
            case '/':
                out += '/';
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                break;
            default:
                return fail("invalid escape");
        }
        std::uint32_t cp = 0;
        if (!hex4(cp)) return false;
        // UTF-8 has no form for a surrogate on its own, so a trailing half must not come first,
        // and a leading half must be followed at once by an escaped trailing half.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone trailing surrogate");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (s_.substr(pos_, 2) != "\\u") return fail("lone leading surrogate");
            pos_ += 2;
            std::uint32_t low = 0;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, cp);
        return true;
    }

    bool parse_string(std::string& out) {
        ++pos_;  // the opening quote
        out.clear();
        for (;;) {
            // Plain bytes are copied a run at a time, up to a quote, a backslash or a control
            // character. The cast matters where char is signed: the bytes of a non-ASCII character
            // would be negative and would count as control characters.
            const std::size_t run = pos_;
            while (!at_end() && peek() != '"' && peek() != '\\' &&
                   static_cast<unsigned char>(peek()) >= 0x20)
                ++pos_;
            out.append(s_.substr(run, pos_ - run));
            if (at_end()) return fail("unterminated string");
            const char c = s_[pos_++];
            if (c == '"') return true;
            if (c != '\\') {
                // Steps back so that the error names the position of the offending byte, not the
                // one after it.
                --pos_;
                return fail("control character in string");
            }
            if (!parse_escape(out)) return false;
        }
    }

    // The elements up to the closing bracket, separated by commas.
    template <class F>
    bool parse_sequence(char close, const char* expected, F&& element) {
        // Entered with the position on the opening bracket, which the caller has already seen.
        // Only an empty sequence may close here. After a comma the loop demands another element,
        // so `[1,]` fails with the element's own error.
        ++pos_;
        skip_blanks();
        if (!at_end() && peek() == close) {
            ++pos_;
            return true;
        }
        for (;;) {
            skip_blanks();
            if (!element()) return false;
            skip_blanks();
            if (at_end()) return fail("unexpected end");
            const char c = s_[pos_++];
            if (c == close) return true;
            if (c != ',') {
                --pos_;
                return fail(expected);
            }
        }
    }

    bool parse_array(JsonValue& out, int depth) {
        // Tested before going deeper, which bounds the recursion and so the stack that hostile or
        // damaged text can use. The root array has depth 1, and exactly kMaxJsonDepth nested
        // levels are still accepted.
        if (depth > kMaxJsonDepth) return fail("nested too deeply");
        out = JsonValue::array_value({});
        return parse_sequence(']', "expected `,` or `]`", [&] {
            // The element is parsed in place. The reference from back() stays valid because nested
            // values grow their own vectors, and this one grows again only after the element is
            // finished.
            out.items.emplace_back();
            return parse_value(out.items.back(), depth);
        });
    }

    bool parse_object(JsonValue& out, int depth) {
        if (depth > kMaxJsonDepth) return fail("nested too deeply");
        out = JsonValue::object_value({});
        return parse_sequence('}', "expected `,` or `}`", [&] {
            if (at_end() || peek() != '"') return fail("expected a key");
            JsonMember member;
            if (!parse_string(member.key)) return false;
            skip_blanks();
            if (at_end() || peek() != ':') return fail("expected `:`");
            ++pos_;
            skip_blanks();
            if (!parse_value(member.value, depth)) return false;
            // Repeated keys are all kept, in text order; RecordReader is what refuses a repeated
            // field.
            out.members.push_back(std::move(member));
            return true;
        });
    }
};

}  // namespace

// The parser only views `text`, and the tree owns copies of its strings, so the text need not
// outlive the call.
Result<JsonValue> parse_json(std::string_view text) {
    return Parser(text).parse_document();
}

Result<std::string> read_text(const JsonValue& v) {
    if (v.type != JsonValue::Type::String) return Error{"invalid type: expected a string"};
    return v.text;
}

// Integers pass as well, since their `number` is also set, with the rounding that a double brings.
Result<double> read_float(const JsonValue& v) {
    if (v.type != JsonValue::Type::Number) return Error{"invalid type: expected a number"};
    return v.number;
}

Result<bool> read_bool(const JsonValue& v) {
    if (v.type != JsonValue::Type::Bool) return Error{"invalid type: expected a boolean"};
    return v.boolean;
}

// Only an explicit null gives an empty optional; any other type that is not a string is an error.
Result<std::optional<std::string>> read_optional_text(const JsonValue& v) {
    if (v.type == JsonValue::Type::Null) return std::optional<std::string>();
    Result<std::string> text = read_text(v);
    if (!text) return Error{text.error()};
    return std::optional<std::string>(std::move(text).value());
}

// Accepts two spellings of a variant without data: "User" and {"User": null}. An object with a
// second member or a value other than null is refused.
Result<std::string> read_variant_name(const JsonValue& v) {
    if (v.type == JsonValue::Type::String) return v.text;
    if (v.type == JsonValue::Type::Object && v.members.size() == 1 &&
        v.members[0].value.type == JsonValue::Type::Null)
        return v.members[0].key;
    return Error{"invalid type: expected an enum variant"};
}

// Takes a record either as an object, matched by name, or as an array, matched by position in
// `names`. Fields not present stay null: with names a and b, the array [1] sets a and leaves b
// null. The stored pointers lead into `value`, so the tree must outlive the reader and stay
// unchanged.
RecordReader::RecordReader(const JsonValue& value, std::initializer_list<std::string_view> names)
    : names_(names), fields_(names.size(), nullptr) {
    if (value.type == JsonValue::Type::Array) {
        if (value.items.size() > names_.size()) {
            error_ = "invalid length " + std::to_string(value.items.size()) + ", expected " +
                     std::to_string(names_.size()) + " fields";
            return;
        }
        for (std::size_t i = 0; i < value.items.size(); ++i) fields_[i] = &value.items[i];
        return;
    }
    if (value.type != JsonValue::Type::Object) {
        error_ = "invalid type: expected a record";
        return;
    }
    for (const JsonMember& m : value.members) {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            // A key that matches no name is skipped without an error, even if it occurs twice.
            // Only a second match for a listed name is a duplicate.
            if (m.key != names_[i]) continue;
            if (fields_[i]) {
                error_ = "duplicate field `" + m.key + "`";
                return;
            }
            fields_[i] = &m.value;
            break;
        }
    }
}

// Ask this before using the fields: after an error some of them may already be set and others not.
Status RecordReader::status() const {
    if (error_) return Error{*error_};
    return ok_status();
}

// ---------------------------------------------------------------------------------------------
// Writing

std::string format_float(double x) {
    // JSON has no infinity or NaN. Such a value is written as null and therefore does not read
    // back as a number.
    if (!std::isfinite(x)) return "null";
    // The shortest digits that read back as x, as d.ddde±XX; laid out again below.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::string out;
    std::size_t i = 0;
    if (sci[i] == '-') {
        out += '-';
        ++i;
    }
    std::string digits;
    while (i < sci.size() && sci[i] != 'e') {
        if (sci[i] != '.') digits += sci[i];
        ++i;
    }
    int exp10 = 0;
    // from_chars takes a minus sign but not a plus, so the plus in `e+03` has to be stepped over.
    std::from_chars(sci.data() + i + 1 + (sci[i + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exp10);
    const int length = static_cast<int>(digits.size());
    // `point` is where the decimal point falls, counted from the first digit, and `k` is how many
    // zeros are missing before it. 1500 arrives as 1.5e+03: digits 15, point 4, k 2, giving
    // 1500.0.
    const int point = exp10 + 1;  // digits × 10^(point - length)
    const int k = point - length;
    // The added `.0` keeps a whole float from reading back as an integer. Zero comes through here
    // as well, with digits 0 and point 1, and gives 0.0. From 1e16 on, point exceeds 16 and the
    // exponent form is used.
    if (k >= 0 && point <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (point > 0 && point <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        // 0.00012 has digits 12 and point -3, so three zeros go in front. The smallest exponent
        // laid out this way is -5; 0.000001 is written as 1e-6.
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out += digits[0];
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += exp10 < 0 ? "e-" : "e+";
        out += std::to_string(exp10 < 0 ? -exp10 : exp10);
    }
    return out;
}

namespace {

void write_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto n = static_cast<std::int32_t>(s.size());
    std::int32_t i = 0;
    while (i < n) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, n, c);
        // U8_NEXT has already moved `i` past the ill-formed bytes, so the loop goes on after them.
        // They become U+FFFD, because parse_document would refuse the entire text over one bad
        // sequence.
        if (c < 0) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out.append(s.substr(static_cast<std::size_t>(start),
                                        static_cast<std::size_t>(i - start)));
                }
        }
    }
    out += '"';
}

void write_value(std::string& out, const JsonValue& v, std::size_t indent) {
    switch (v.type) {
        case JsonValue::Type::Null:
            out += "null";
            return;
        case JsonValue::Type::Bool:
            out += v.boolean ? "true" : "false";
            return;
        case JsonValue::Type::Number:
            // The exact integer wins over the double, so an int64 beyond 2^53 is written without
            // loss.
            out += v.integer ? std::to_string(*v.integer) : format_float(v.number);
            return;
        case JsonValue::Type::String:
            write_string(out, v.text);
            return;
        case JsonValue::Type::Array:
        case JsonValue::Type::Object:
            break;
    }
    // `indent` is the column of the line the bracket opens on. Children go two spaces further in
    // and the closing bracket returns to it; empty containers stay on one line.
    const bool is_array = v.type == JsonValue::Type::Array;
    const std::size_t count = is_array ? v.items.size() : v.members.size();
    if (count == 0) {
        out += is_array ? "[]" : "{}";
        return;
    }
    out += is_array ? "[\n" : "{\n";
    for (std::size_t i = 0; i < count; ++i) {
        out.append(indent + 2, ' ');
        if (is_array) {
            write_value(out, v.items[i], indent + 2);
        } else {
            write_string(out, v.members[i].key);
            out += ": ";
            write_value(out, v.members[i].value, indent + 2);
        }
        out += i + 1 < count ? ",\n" : "\n";
    }
    out.append(indent, ' ');
    out += is_array ? ']' : '}';
}

}  // namespace

std::string write_json(const JsonValue& value) {
    std::string out;
    write_value(out, value, 0);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Files

std::filesystem::path temporary_path(const std::filesystem::path& file) {
    std::filesystem::path tmp = file;
    // += appends to the file name without a separator, so `a.json` gives `a.json.tmp` in the same
    // folder.
    tmp += ".tmp";
    return tmp;
}

// A failed read and a read that yields no text both come back as nullopt. Code that must tell them
// apart calls read_whole_file itself, as save_data_file does.
std::optional<std::string> read_data_file(const std::filesystem::path& file) {
    Result<std::optional<std::string>> text = read_whole_file(file);
    if (!text) return std::nullopt;
    return std::move(text).value();
}

Status set_aside_unreadable(const std::filesystem::path& file) {
    // No colons: the name must be valid on every file system the folder may live on.
    const std::string when = format_local_time(std::time(nullptr), "%Y-%m-%d_%H-%M-%S");
    Result<std::filesystem::path> moved = rename_aside(file, ".unreadable-" + when);
    if (!moved) return Error{moved.error()};
    return ok_status();
}

// The order protects what is already on disk. An old file that cannot be read, or that `readable`
// rejects, is renamed before anything is written, and if the rename fails the save stops with that
// error and the file stays put. When there is no old text, the check is skipped and the new text
// is written directly.
Status save_data_file(const std::filesystem::path& dir, std::string_view name,
                      std::string_view text,
                      const std::function<bool(std::string_view)>& readable) {
    if (Status made = create_folder(dir); !made) return made;
    const std::filesystem::path file = dir / name;
    Result<std::optional<std::string>> old = read_whole_file(file);
    if (!old || (old.value() && !readable(*old.value()))) {
        if (Status aside = set_aside_unreadable(file); !aside) return aside;
    }
    return replace_file(file, temporary_path(file), text);
}

}  // namespace qv
