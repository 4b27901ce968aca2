// The Task Scheduler stand-in: each task is one line of the user's crontab, marked at its end
// with the task's name, read and written through the real `crontab` command. Every other line
// of the table is written back as it was read.

#include "platform/task_scheduler.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

#include "platform/process.h"
#include "task.h"

namespace qv {

namespace {

// What schtasks itself exits with when it rejects a command or finds no such task.
constexpr std::uint32_t kRejected = 1;

Error rejected() {
    return schtasks_exit_error(ExitStatus{kRejected, 0});
}

// What the job needs of the window's environment, which cron does not give: the data folder
// is found through these two, the stored token through the session bus. The token itself is
// never written here.
constexpr const char* kCarried[] = {"HOME", "XDG_DATA_HOME", "DBUS_SESSION_BUS_ADDRESS"};

constexpr std::string_view kMarker = " # quorvane task: ";

enum class Op { Create, Delete, Query };

struct Command {
    Op op = Op::Query;
    bool force = false;
    std::optional<std::string> schedule, name, run;
};

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// "/TN" and "-tn" are the same option to schtasks.
std::string option_name(const std::string& arg) {
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return {};
    return lower_ascii(std::string_view(arg).substr(1));
}

std::optional<Command> parse(const std::vector<std::string>& args) {
    if (args.empty()) return std::nullopt;
    Command c;
    std::string op = option_name(args[0]);
    if (op == "create") {
        c.op = Op::Create;
    } else if (op == "delete") {
        c.op = Op::Delete;
    } else if (op == "query") {
        c.op = Op::Query;
    } else {
        return std::nullopt;
    }
    for (size_t i = 1; i < args.size(); ++i) {
        std::string o = option_name(args[i]);
        if (o == "f" && c.op != Op::Query) {
            if (c.force) return std::nullopt;
            c.force = true;
            continue;
        }
        std::optional<std::string>* slot = nullptr;
        if (o == "tn") slot = &c.name;
        if (o == "sc" && c.op == Op::Create) slot = &c.schedule;
        if (o == "tr" && c.op == Op::Create) slot = &c.run;
        if (!slot || slot->has_value() || i + 1 >= args.size()) return std::nullopt;
        *slot = args[++i];
    }
    if (c.name && c.name->empty()) return std::nullopt;
    if (c.op == Op::Delete && !c.name) return std::nullopt;
    if (c.op == Op::Create) {
        if (!c.schedule || !c.name || !c.run) return std::nullopt;
        if (lower_ascii(*c.schedule) != "hourly") return std::nullopt;  // the one kind kept here
    }
    return c;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Splits a task's command line the way a Windows program splits its own: the program first,
// then its arguments by the usual C runtime rules. A Linux path may hold double quotes, so a
// quoted program ends at the last quote that closes a word rather than at the first quote.
std::vector<std::string> split_command_line(std::string_view s) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size() && is_blank(s[i])) ++i;
    if (i == s.size()) return words;
    if (s[i] == '"') {
        size_t close = std::string_view::npos;
        for (size_t j = i + 1; j < s.size(); ++j) {
            if (s[j] == '"' && (j + 1 == s.size() || is_blank(s[j + 1]))) close = j;
        }
        if (close == std::string_view::npos) {
            words.emplace_back(s.substr(i + 1));
            return words;
        }
        words.emplace_back(s.substr(i + 1, close - i - 1));
        i = close + 1;
    } else {
        size_t end = i;
        while (end < s.size() && !is_blank(s[end])) ++end;
        words.emplace_back(s.substr(i, end - i));
        i = end;
    }
    while (true) {
        while (i < s.size() && is_blank(s[i])) ++i;
        if (i == s.size()) break;
        std::string word;
        bool quoted = false;
        while (i < s.size() && (quoted || !is_blank(s[i]))) {
            if (s[i] == '\\') {
                size_t run = 0;
                while (i < s.size() && s[i] == '\\') ++run, ++i;
                if (i < s.size() && s[i] == '"') {
                    word.append(run / 2, '\\');
                    if (run % 2 == 1) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(run, '\\');
                }
            } else if (s[i] == '"') {
                if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                    word += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                word += s[i++];
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

// One word for the shell, written so that both families of cron hand the shell the same text.
// Debian's cron removes the backslash of "\\" and of "\%", cronie and the BSD crons only that of
// "\%"; in both a backslash takes the next character with it, and the first bare "%" ends the
// command. So the word is single-quoted, its "%" written as "\%" and its apostrophe as '"'"'
// rather than '\''; where a backslash of the word comes before a "\" or "%", an empty '' pair
// goes between them, as both leave a backslash before an apostrophe alone.
std::string cron_shell_word(std::string_view s) {
    std::string out = "'";
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\'') {
            out += "'\"'\"'";
        } else if (s[i] == '%') {
            out += "\\%";
        } else {
            out += s[i];
            if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '%')) {
                out += "''";
            }
        }
    }
    out += '\'';
    return out;
}

// The marker is a shell comment, so only that no bare "%" cuts it matters; it is written as it
// always was, so that lines added before are still found.
std::string marker(const std::string& name) {
    std::string out;
    for (char c : std::string(kMarker) + name) {
        if (c == '\\' || c == '%') out += '\\';
        out += c;
    }
    return out;
}

// What in `s` no crontab line can hold, if anything: cron ends the line at a line break, and
// the shell cannot be given a NUL byte.
const char* breaks_the_line(std::string_view s) {
    if (s.find_first_of("\n\r") != std::string_view::npos) return "a line break";
    if (s.find('\0') != std::string_view::npos) return "a NUL byte";
    return nullptr;
}

// Why a piece cannot be written on a crontab line, if it cannot.
std::optional<Error> unwritable(std::string_view what, std::string_view value) {
    const char* held = breaks_the_line(value);
    if (!held) return std::nullopt;
    return Error{std::string(what) + " holds " + held +
                 ", which cannot be written on a crontab line"};
}

// Our line for the task: a command that schtasks would reject is rejected, and a piece that no
// crontab line can hold is refused with the reason.
Result<std::string> entry_line(const std::string& name, const std::string& run) {
    std::vector<std::string> words = split_command_line(run);
    if (words.empty() || words[0].empty() || breaks_the_line(name)) return rejected();
    if (auto refused = unwritable("the task's command", run)) return *refused;
    std::string command;
    for (const char* var : kCarried) {
        const char* value = std::getenv(var);
        if (!value) continue;
        if (auto refused = unwritable(var, value)) return *refused;
        command += std::string(var) + "=" + cron_shell_word(value) + " ";
    }
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) command += ' ';
        command += cron_shell_word(words[i]);
    }
    // Hourly from now on, as schtasks starts an hourly task at the minute it was made.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::to_string(local.tm_min) + " * * * * " + command + marker(name) + "\n";
}

bool is_ours(std::string_view line, const std::string& mark) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') return false;
    return line.size() >= mark.size() && line.substr(line.size() - mark.size()) == mark;
}

std::vector<std::string> split_lines(const std::string& table) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < table.size()) {
        size_t end = table.find('\n', start);
        end = end == std::string::npos ? table.size() : end + 1;
        lines.push_back(table.substr(start, end - start));
        start = end;
    }
    return lines;
}

// `crontab -l` shows a carriage return as the two characters "\r". At a line's end that can
// only be the CR of a CRLF line, so it is put back; elsewhere the text is kept as shown.
std::string undo_listing_escapes(const std::string& listing) {
    std::string out;
    out.reserve(listing.size());
    for (size_t i = 0; i < listing.size(); ++i) {
        if (listing[i] == '\\' && i + 1 < listing.size() && listing[i + 1] == 'r' &&
            (i + 2 == listing.size() || listing[i + 2] == '\n')) {
            out += '\r';
            ++i;
        } else {
            out += listing[i];
        }
    }
    return out;
}

// With CRONTAB_NOHEADER=N, `crontab -l` also lists the header that `crontab -` adds, and every
// rewrite would pile up another copy of it.
const std::vector<std::string> kCrontabUnset = {"CRONTAB_NOHEADER"};

class Crontab {
  public:
    explicit Crontab(const SchedulerSeams& seams) : seams_(seams) {}

    Result<std::string> read() const {
        auto run = run_process(argv("-l"), {}, kCrontabUnset);
        if (!run) return Error{run.error()};
        // A user who never had a crontab has an empty one.
        if (run->status.code == 1 && run->status.signal == 0 &&
            run->err.rfind("no crontab for ", 0) == 0) {
            return std::string();
        }
        if (!run->status.success()) return schtasks_exit_error(run->status);
        return undo_listing_escapes(run->out);
    }

    Status write(const std::string& table) const {
        auto run = run_process(argv("-"), table, kCrontabUnset);
        if (!run) return Error{run.error()};
        if (!run->status.success()) return schtasks_exit_error(run->status);
        return ok_status();
    }

  private:
    [[nodiscard]] std::vector<std::string> argv(const char* what) const {
        std::vector<std::string> args = seams_.crontab;
        if (!seams_.user.empty()) {
            args.emplace_back("-u");
            args.push_back(seams_.user);
        }
        args.emplace_back(what);
        return args;
    }

    const SchedulerSeams& seams_;
};

}  // namespace

Status run_scheduler_command(const std::vector<std::string>& args, const SchedulerSeams& seams) {
    std::optional<Command> command = parse(args);
    if (!command) return rejected();
    std::optional<std::string> line;
    if (command->op == Op::Create) {
        auto entry = entry_line(*command->name, *command->run);
        if (!entry) return Error{entry.error()};
        line = std::move(entry.value());
    }

    Crontab crontab(seams);
    auto table = crontab.read();
    if (!table) return Error{table.error()};
    if (!command->name) return ok_status();  // a query of every task only needs the listing

    const std::string mark = marker(*command->name);
    std::string kept;
    bool found = false;
    for (const std::string& l : split_lines(table.value())) {
        if (is_ours(l, mark)) {
            // The replacement takes the place of the first copy; further copies go.
            if (!found && line) kept += *line;
            found = true;
            continue;
        }
        kept += l;
        // crontab refuses a table whose last line has no line break.
        if (kept.back() != '\n') kept += '\n';
    }

    switch (command->op) {
        case Op::Query:
            return found ? ok_status() : rejected();
        case Op::Delete:
            // Without /F schtasks asks first, and an empty input answers no.
            if (!found || !command->force) return rejected();
            return crontab.write(kept);
        case Op::Create:
            if (found && !command->force) return rejected();
            if (!found) kept += *line;
            return crontab.write(kept);
    }
    return rejected();
}

std::string_view task_scheduler_name() {
    return "your crontab";
}

}  // namespace qv
