/*
 * Converts reports to JSON and reads them back, checking the type of the members it knows. Reading
 * goes through Reader, which wraps one JSON object together with its path and writes into fields
 * the caller already holds, so a missing member leaves its field as it was. A nested object gets a
 * Reader of its own, whose error the outer one adopts afterwards. Reading carries on after an
 * error, and report_from_json decides at the end whether to hand out the report or the first
 * error.
 */
#include "report_json.h"

#include <limits>
#include <string>

namespace qv::test {

namespace {

using Json = nlohmann::json;

// Reads the members of one object, remembering the first member of the wrong type.
class Reader {
  public:
    // The object is held by reference, so it must outlive the Reader. The path ends in a dot, as
    // in "report.stats[0].", because member() appends the key to it.
    Reader(const Json& object, std::string where) : object_(object), where_(std::move(where)) {
        if (!object_.is_object()) fail("");
    }

    void text(const char* key, std::string& out) {
        if (const Json* v = member(key, &Json::is_string)) out = v->get<std::string>();
    }
    // A number that is not finite was written as null.
    void number(const char* key, double& out) {
        if (has_null(key))
            out = std::numeric_limits<double>::quiet_NaN();
        else if (const Json* v = member(key, &Json::is_number))
            out = v->get<double>();
    }
    void flag(const char* key, bool& out) {
        if (const Json* v = member(key, &Json::is_boolean)) out = v->get<bool>();
    }
    // Null stands for absent here and leaves the field alone, whereas number() turns null into
    // NaN.
    void optional_number(const char* key, std::optional<double>& out) {
        if (has_null(key)) return;
        double n = 0;
        // The type is tested first so that out stays unset for a missing key or a wrong type,
        // which number() alone would not tell.
        if (member(key, &Json::is_number)) number(key, n), out = n;
    }
    void optional_text(const char* key, std::optional<std::string>& out) {
        if (has_null(key)) return;
        std::string s;
        if (member(key, &Json::is_string)) text(key, s), out = s;
    }
    void texts(const char* key, std::vector<std::string>& out) {
        each(key, [&](const Json& v, const std::string& at) {
            if (!v.is_string()) return fail(at);
            out.push_back(v.get<std::string>());
        });
    }
    template <class F>
    void each(const char* key, F&& read) {
        const Json* list = member(key, &Json::is_array);
        if (!list) return;
        // Paths count from zero: the third row of a report is "report.rows[2]", and a bad value in
        // it is reported as "report.rows[2].value".
        for (std::size_t i = 0; i < list->size(); ++i)
            read((*list)[i], where_ + key + "[" + std::to_string(i) + "]");
    }
    // A list of records, each read by read_one(Reader&, T&).
    template <class T, class F>
    void records(const char* key, std::vector<T>& out, F&& read_one) {
        each(key, [&](const Json& v, const std::string& at) {
            // If v is not an object, the constructor records the error and read_one finds no
            // members, so a default T is still appended.
            Reader item(v, at + ".");
            T value{};
            read_one(item, value);
            adopt(item);
            out.push_back(std::move(value));
        });
    }
    [[nodiscard]] const Json* object(const char* key) { return member(key, &Json::is_object); }

    void fail(const std::string& at) {
        // Later errors are dropped, so the message names the first one met in reading order.
        if (error_.empty()) error_ = "not the expected type: " + (at.empty() ? where_ : at);
    }
    [[nodiscard]] const std::string& error() const { return error_; }
    void adopt(const Reader& inner) {
        if (error_.empty()) error_ = inner.error_;
    }

  private:
    bool has_null(const char* key) const {
        const auto it = object_.is_object() ? object_.find(key) : object_.end();
        return it != object_.end() && it->is_null();
    }
    // Looks a key up and tests it with a type predicate of Json. A missing key gives null without
    // an error, a wrong type gives null with one. The result points into the document.
    const Json* member(const char* key, bool (Json::*is)() const noexcept) {
        if (!object_.is_object()) return nullptr;
        const auto it = object_.find(key);
        if (it == object_.end()) return nullptr;
        if (!((*it).*is)()) {
            fail(where_ + key);
            return nullptr;
        }
        return &*it;
    }

    const Json& object_;
    std::string where_;
    std::string error_;
};

// A chart's or a bar list's body: {"title", LIST: [{NAME, "value"}]}.
template <class Section, class Item>
Section read_section(Reader& parent, const Json& json, const std::string& at, const char* list,
                     std::vector<Item> Section::*items, const char* name,
                     std::string Item::*name_field) {
    // The member pointers pick the list and the text field, so one function serves both Chart with
    // points and day, and Bars with items and name.
    Reader in(json, at);
    Section out;
    in.text("title", out.title);
    in.records(list, out.*items, [&](Reader& r, Item& item) {
        r.text(name, item.*name_field);
        r.number("value", item.value);
    });
    parent.adopt(in);
    return out;
}

}  // namespace

Json report_to_json(const Report& r) {
    Json stats = Json::array();
    for (const auto& s : r.stats) {
        Json j = {{"label", s.label}, {"text", s.text}};
        j["number"] = s.number ? Json(*s.number) : Json(nullptr);
        stats.push_back(j);
    }
    Json sections = Json::array();
    for (const auto& sec : r.sections) {
        if (const auto* c = std::get_if<Chart>(&sec)) {
            Json pts = Json::array();
            // The JSON library turns a braced list of pairs that start with a string into an
            // object, so this adds one object per point.
            for (const auto& p : c->points) pts.push_back({{"day", p.day}, {"value", p.value}});
            sections.push_back({{"chart", {{"title", c->title}, {"points", pts}}}});
        } else {
            const auto& b = std::get<Bars>(sec);
            Json items = Json::array();
            for (const auto& i : b.items) items.push_back({{"name", i.name}, {"value", i.value}});
            sections.push_back({{"bars", {{"title", b.title}, {"items", items}}}});
        }
    }
    Json rows = Json::array();
    for (const auto& row : r.rows)
        rows.push_back({{"name", row.name},
                        {"description", row.description},
                        {"url", row.url},
                        {"cells", row.cells},
                        {"value", row.value}});
    Json out = {{"title", r.title},     {"subtitle", r.subtitle},
                {"url", r.url},         {"stats", stats},
                {"sections", sections}, {"columns", r.columns},
                {"rows", rows},         {"is_search_results", r.is_search_results}};
    out["note"] = r.note ? Json(*r.note) : Json(nullptr);
    return out;
}

Result<Report> report_from_json(const Json& json) {
    Report r;
    Reader in(json, "report.");
    in.text("title", r.title);
    in.text("subtitle", r.subtitle);
    in.text("url", r.url);
    in.optional_text("note", r.note);
    in.flag("is_search_results", r.is_search_results);
    in.records("stats", r.stats, [](Reader& s, Stat& stat) {
        s.text("label", stat.label);
        s.text("text", stat.text);
        s.optional_number("number", stat.number);
    });
    in.each("sections", [&](const Json& v, const std::string& at) {
        Reader s(v, at + ".");
        // A section with both members is read as a chart. A "chart" of the wrong type is recorded
        // by object() and the test for bars follows; s.fail(at) can then no longer replace that
        // error.
        if (const Json* chart = s.object("chart"))
            r.sections.emplace_back(read_section(s, *chart, at + ".chart.", "points",
                                                 &Chart::points, "day", &DayPoint::day));
        else if (const Json* bars = s.object("bars"))
            r.sections.emplace_back(
                read_section(s, *bars, at + ".bars.", "items", &Bars::items, "name", &Bar::name));
        else
            s.fail(at);
        in.adopt(s);
    });
    in.texts("columns", r.columns);
    in.records("rows", r.rows, [](Reader& s, Row& row) {
        s.text("name", row.name);
        s.text("description", row.description);
        s.text("url", row.url);
        s.texts("cells", row.cells);
        s.number("value", row.value);
    });
    // The half-filled report is dropped if a single member was of the wrong type.
    if (!in.error().empty()) return Error{in.error()};
    return r;
}

}  // namespace qv::test
