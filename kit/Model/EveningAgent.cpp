/*
 * Turns a project path into a pair of systemd user units and reads them back. The label is hashed
 * from the path and names both files; the address carries the path itself, percent-encoded, into
 * the service's command. Installing writes the two files before systemctl reloads and enables
 * them, and the schedule check parses the service file again and compares the address found there
 * with a freshly built one. The text serviceText writes and the parsing in isScheduled therefore
 * have to change together.
 */
#include "kit/Model/EveningAgent.h"

#include <unistd.h>

#include <QByteArray>
#include <QProcess>

#include "core/io/Files.h"
#include "core/io/Sha256.h"
#include "kit/Model/LockboxLog.h"
#include "kit/Model/ProjectError.h"
#include "kit/Model/RegularFile.h"
#include "core/io/HomeFolder.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

// Looks at the link itself and not its target, so a dangling link counts as present. It tests mere
// existence, which lets runSystemctl use it for a socket too.
bool agentExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

std::string agentDescription(const std::string& label) { return "Quillmar evening routine " + label; }

// The value of "Key=" on its own line of a unit file, or nothing.
std::optional<std::string> agentUnitValue(const std::string& text, const std::string& key) {
    // Sections are not told apart and the first matching line wins. The key has to start the line,
    // with no space before "=". After the last line, at becomes size + 1, which ends the loop.
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        if (line.substr(0, key.size() + 1) == key + "=") return std::string(line.substr(key.size() + 1));
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace

std::string EveningAgent::projectPath() const {
    // The path is worked out as text only, without following links: "/a/./b/../c/" becomes "/a/c",
    // and "/" alone stays. Label and address both start from this form, so a trailing slash does
    // not give a project a second pair of units.
    std::string path = fs::path(project).lexically_normal().string();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Eight hex digits are 32 bits, so two paths could share a label; isScheduled compares the whole
// address as well.
std::string EveningAgent::label() const { return labelPrefix + core::sha256Hex(projectPath()).substr(0, 8); }

std::string EveningAgent::address() const {
    // Everything but the unreserved characters and "/" is percent-encoded.
    QByteArray value = QByteArray::fromStdString(projectPath()).toPercentEncoding("/");
    // "/data/My 100%" gives "project=/data/My%20100%25". An "&", "#" or "=" in the path is encoded
    // too, so projectIn can split the query before decoding it.
    return "quillmar://evening?project=" + value.toStdString();
}

fs::path EveningAgent::defaultFolder() {
    return core::baseFolderOrRoot(core::processEnvironment(), "XDG_CONFIG_HOME", ".config") / "systemd" / "user";
}

fs::path EveningAgent::serviceFile(const fs::path& folder) const { return folder / (label() + ".service"); }
fs::path EveningAgent::timerFile(const fs::path& folder) const { return folder / (label() + ".timer"); }

std::vector<std::string> EveningAgent::handOver() const {
    return {"systemd-run", "--user", "--scope", "--quiet", "--collect", "xdg-open", address()};
}

std::string EveningAgent::serviceText() const {
    // Every word but the address is plain; the address is percent-encoded, so it holds no quote,
    // backslash or space, and its "%" are doubled for systemd.
    const std::vector<std::string> words = handOver();
    // Doubling turns "My%20Data" into "My%%20Data", since systemd reads a single "%" as the start
    // of a specifier. The address has to remain the last word and the only quoted one, because
    // isScheduled looks for it there.
    std::string command;
    for (size_t i = 0; i + 1 < words.size(); ++i) command += words[i] + " ";
    std::string quoted;
    for (char c : words.back()) quoted += c == '%' ? std::string("%%") : std::string(1, c);
    return "[Unit]\nDescription=" + agentDescription(label()) +
           "\n\n[Service]\nType=oneshot\nExecStart=" + command + "\"" + quoted + "\"\n";
}

std::string EveningAgent::timerText(const EveningRoutine::TimeOfDay& time, EveningRoutine::Days days) const {
    // Only the minute is padded: hour 7 and minute 5 give "7:05:00", and on weekdays the calendar
    // line reads "Mon..Fri *-*-* 7:05:00".
    const std::string at = std::to_string(time.hour) + ":" + (time.minute >= 0 && time.minute < 10 ? "0" : "") +
                           std::to_string(time.minute) + ":00";
    const std::string calendar = (days == EveningRoutine::Days::weekdays ? "Mon..Fri *-*-* " : "*-*-* ") + at;
    return "[Unit]\nDescription=" + agentDescription(label()) + "\n\n[Timer]\nOnCalendar=" + calendar +
           "\nUnit=" + label() + ".service\n\n[Install]\nWantedBy=timers.target\n";
}

void EveningAgent::install(const EveningRoutine::TimeOfDay& time, EveningRoutine::Days days, const fs::path& folder,
                           const Systemctl& systemctl) const {
    fs::create_directories(folder);
    const std::string timer = label() + ".timer";
    // An earlier timer is stopped while its old unit file is still in place, before the new text
    // replaces it.
    if (agentExists(timerFile(folder))) {
        try {
            systemctl({"disable", "--now", timer});
        } catch (const std::exception&) {
            // Not loaded: nothing to stop.
        }
    }
    // The order matters: systemd sees the new files only after daemon-reload, and the timer can be
    // enabled only once its file is there.
    try {
        core::writeFileAtomically(serviceFile(folder), serviceText());
        core::writeFileAtomically(timerFile(folder), timerText(time, days));
        systemctl({"daemon-reload"});
        systemctl({"enable", "--now", timer});
    } catch (...) {
        // Units that never got enabled would read as a schedule that is on while nothing runs:
        // they go, so the schedule shows off, as it is.
        std::error_code ec;
        // The error code keeps a failed deletion from throwing in place of the failure being
        // handled.
        fs::remove(timerFile(folder), ec);
        fs::remove(serviceFile(folder), ec);
        try {
            systemctl({"daemon-reload"});
        } catch (const std::exception&) {
        }
        // The inner handler has ended here, so this passes on the failure of the write or of
        // enabling, not one of the reload.
        throw;
    }
}

void EveningAgent::remove(const fs::path& folder, const Systemctl& systemctl) const {
    if (!agentExists(timerFile(folder))) return;
    try {
        systemctl({"disable", "--now", label() + ".timer"});
    } catch (const std::exception&) {
    }
    // Failures of systemctl are passed over so that the files still go, but a deletion that fails
    // reaches the caller. A service file that is already gone is no error.
    fs::remove(timerFile(folder));
    fs::remove(serviceFile(folder));
    try {
        systemctl({"daemon-reload"});
    } catch (const std::exception&) {
    }
}

bool EveningAgent::isInstalled(const fs::path& folder) const { return agentExists(timerFile(folder)); }

bool EveningAgent::isScheduled(const fs::path& folder) const {
    std::string text;
    try {
        text = RegularFile::read(serviceFile(folder));
    } catch (const std::exception&) {
        return false;
    }
    if (agentUnitValue(text, "Description") != agentDescription(label())) return false;
    // The command's last word, in double quotes (units written by earlier versions ran xdg-open
    // without a scope; they name the project the same way).
    auto exec = agentUnitValue(text, "ExecStart");
    // At least two characters are needed for the search below, which starts at size - 2, just left
    // of the closing quote.
    if (!exec || exec->size() < 2 || exec->back() != '"') return false;
    const size_t open = exec->rfind('"', exec->size() - 2);
    if (open == std::string::npos || (open > 0 && (*exec)[open - 1] != ' ')) return false;
    // For the six characters a "bc" the closing quote is at 5 and the opening one at 2, so two
    // characters are taken from position 3.
    std::string quoted = exec->substr(open + 1, exec->size() - open - 2);
    std::string address;
    for (size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == '%') {
            // A "%" without its twin would be a specifier to systemd, so the text would not be the
            // literal address; "%%20" becomes "%20".
            if (i + 1 >= quoted.size() || quoted[i + 1] != '%') return false;
            ++i;
        }
        address += quoted[i];
    }
    auto named = projectIn(address);
    // The path found is encoded afresh, so another spelling of the same path, such as one with a
    // trailing slash, still matches.
    return named && EveningAgent{*named}.address() == this->address();
}

std::optional<fs::path> EveningAgent::projectIn(const std::string& address) {
    const std::string scheme = "quillmar://";
    if (address.rfind(scheme, 0) != 0) return std::nullopt;
    // The host ends at the first "/", "?" or "#" and has to be exactly "evening", in lower case.
    size_t hostEnd = address.find_first_of("/?#", scheme.size());
    if (hostEnd == std::string::npos) hostEnd = address.size();
    if (address.substr(scheme.size(), hostEnd - scheme.size()) != "evening") return std::nullopt;
    size_t q = address.find('?', hostEnd);
    if (q == std::string::npos) return std::nullopt;
    size_t end = address.find('#', q);
    std::string query = address.substr(q + 1, end == std::string::npos ? std::string::npos : end - q - 1);
    size_t at = 0;
    while (at <= query.size()) {
        size_t amp = query.find('&', at);
        if (amp == std::string::npos) amp = query.size();
        // Items are split before they are decoded, so a "%26" inside the path becomes "&" only
        // after the cut. The first item named "project" decides: without "=" or with an empty
        // value the answer is nothing, even if another follows.
        std::string item = query.substr(at, amp - at);
        size_t eq = item.find('=');
        std::string name = QByteArray::fromPercentEncoding(QByteArray::fromStdString(item.substr(0, eq))).toStdString();
        if (name == "project") {
            if (eq == std::string::npos) return std::nullopt;
            std::string value =
                QByteArray::fromPercentEncoding(QByteArray::fromStdString(item.substr(eq + 1))).toStdString();
            if (value.empty()) return std::nullopt;
            return fs::path(value);
        }
        at = amp + 1;
    }
    return std::nullopt;
}

bool EveningAgent::mayRun(const std::string& address, const fs::path& folder) {
    auto named = projectIn(address);
    // The label is rebuilt from the project in the address, so the unit checked is that project's
    // own.
    return named && EveningAgent{*named}.isScheduled(folder);
}

void EveningAgent::runSystemctl(const std::vector<std::string>& arguments) {
    const std::string first = arguments.empty() ? std::string() : arguments.front();
    // The user's service manager listens on its private socket in the runtime folder.
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // For user id 1000 this gives "/run/user/1000", and the socket looked for is
    // "/run/user/1000/systemd/private".
    if (runtime.isEmpty()) runtime = QByteArray("/run/user/") + QByteArray::number(::getuid());
    if (!agentExists(fs::path(runtime.toStdString()) / "systemd" / "private"))
        throw ProjectError("The evening routine can\u2019t be scheduled: no systemd user session is running "
                           "(systemctl --user isn\u2019t available).");
    QStringList args{"--user"};
    for (const auto& a : arguments) args << QString::fromStdString(a);
    QProcess process;
    process.start("systemctl", args);
    if (!process.waitForStarted())
        throw ProjectError("systemctl " + first + " failed: " + process.errorString().toStdString());
    // With its input closed, systemctl meets an end of file instead of waiting for an answer to a
    // prompt.
    process.closeWriteChannel();
    if (!process.waitForFinished(static_cast<int>(systemctlTimeout.count()))) {
        process.kill();
        // Gives the killed process up to a second to end before the QProcess object is destroyed.
        process.waitForFinished(1000);
        throw ProjectError("systemctl " + first + " failed: it didn\u2019t answer within " +
                           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(systemctlTimeout).count()) +
                           " seconds.");
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return;
    QString err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    throw ProjectError("systemctl " + first + " failed: " + err.toStdString());
}

}  // namespace qm::kit
