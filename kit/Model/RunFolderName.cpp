/*
 * Builds, parses and creates the time-stamped folder names. Parsing relies on the fixed widths
 * that runFolderName writes, and createNewRunFolder builds on the same function, so the three must
 * change together. Creation first lists the parent to find the highest suffix used for the name
 * and second, then tries suffixes above it. Listing only narrows the choice: mkdir decides who
 * gets a name.
 */
#include "kit/Model/RunFolderName.h"

#include "kit/Model/JobFolderOwner.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <QString>
#include <QTextBoundaryFinder>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "kit/Model/ProjectError.h"

namespace qm::kit {

namespace {

// Splits into grapheme clusters, so a letter followed by a combining accent is one element and
// positions in the result count what a reader sees, not bytes.
std::vector<std::string> characters(std::string_view text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::vector<std::string> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        qsizetype end = finder.position();
        out.push_back(s.mid(start, end - start).toStdString());
        start = end;
    }
    return out;
}

// A whole decimal integer with an optional leading sign.
std::optional<int> readInteger(const std::vector<std::string>& chars, size_t from, size_t count) {
    std::string text;
    for (size_t i = from; i < from + count; ++i) text += chars[i];
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    int v = 0;
    for (; i < text.size(); ++i) {
        // Each field has at most four characters and anything but a digit ends the loop, so the
        // value can't overflow an int.
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

bool isHexDigit(const std::string& c) {
    return c.size() == 1 && ((c[0] >= '0' && c[0] <= '9') || (c[0] >= 'a' && c[0] <= 'f') || (c[0] >= 'A' && c[0] <= 'F'));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string runFolderName(std::string_view name, TimePoint at, uint16_t suffix) {
    // Rounds down to the whole second, so the name never shows a later second than the moment
    // given.
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(at));
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char head[64];
    std::snprintf(head, sizeof head, "%04d%02d%02d-%02d%02d%02d-", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    char tail[8];
    // Padded to four digits, so that text order is number order: 10 gives "-000a".
    std::snprintf(tail, sizeof tail, "-%04x", static_cast<unsigned>(suffix));
    return std::string(head) + std::string(name) + tail;
}

std::optional<ParsedRunFolderName> parseRunFolderName(std::string_view name) {
    auto chars = characters(name);
    const size_t n = chars.size();
    // 22 is the shortest name possible: 16 characters of date, time and dashes, one of the name,
    // and five for the last dash and its digits.
    if (n < 22) return std::nullopt;
    if (chars[8] != "-" || chars[15] != "-" || chars[n - 5] != "-") return std::nullopt;
    for (size_t i = n - 4; i < n; ++i)
        if (!isHexDigit(chars[i])) return std::nullopt;
    auto year = readInteger(chars, 0, 4);
    auto month = readInteger(chars, 4, 2);
    auto day = readInteger(chars, 6, 2);
    auto hour = readInteger(chars, 9, 2);
    auto minute = readInteger(chars, 11, 2);
    auto second = readInteger(chars, 13, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    std::tm tm{};
    tm.tm_year = *year - 1900;
    tm.tm_mon = *month - 1;
    tm.tm_mday = *day;
    tm.tm_hour = *hour;
    tm.tm_min = *minute;
    tm.tm_sec = *second;
    // Lets mktime work out whether daylight saving time applied at that moment.
    tm.tm_isdst = -1;
    errno = 0;
    std::time_t t = std::mktime(&tm);
    // -1 is also the valid time one second before the epoch, so it counts as a failure only when
    // errno was set too.
    if (t == static_cast<std::time_t>(-1) && errno != 0) return std::nullopt;
    std::string script;
    // The name is what lies between the fixed ends, so it may hold dashes itself. In
    // "20250305-154100-Mean-01af" n is 25 and characters 16 to 19 give "Mean".
    for (size_t i = 16; i < n - 5; ++i) script += chars[i];
    return ParsedRunFolderName{std::chrono::system_clock::from_time_t(t), std::move(script)};
}

std::filesystem::path createNewRunFolder(const std::filesystem::path& parent, std::string_view name, TimePoint at) {
    if (name.empty()) throw ProjectError("A new folder needs a name.");
    std::string full = runFolderName(name, at, 0);
    // Cuts off the four digits but keeps the dash before them, as in "20250305-154100-Mean-".
    std::string prefix = full.substr(0, full.size() - 4);

    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) throw ProjectError("Quillmar couldn\u2019t make the folder " + parent.string() + ": " + ec.message() + ".");

    // Suffixes already used by this name within this second.
    int highest = -1;
    // If the parent can't be listed, highest stays -1 and the range starts at 0; a taken name is
    // then still caught by mkdir.
    std::filesystem::directory_iterator it(parent, ec);
    if (!ec) {
        for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            std::string entry = it->path().filename().string();
            // Same length and same prefix: other names and other seconds have their own suffixes.
            if (entry.size() != prefix.size() + 4 || entry.compare(0, prefix.size(), prefix) != 0) continue;
            int v = 0;
            bool ok = true;
            for (size_t i = prefix.size(); i < entry.size(); ++i) {
                int h = hexValue(entry[i]);
                if (h < 0) ok = false;
                v = v * 16 + (h < 0 ? 0 : h);
            }
            if (ok && v > highest) highest = v;
        }
    }
    // With 01af (431) as the highest, the range is 432 to 4527. Near the top it is cut at 65535,
    // and after ffff it starts again at 0.
    const int low = highest < 0 ? 0 : (highest + 1) % 65536;
    const int high = std::min(low + 4095, 65535);

    auto tryCreate = [&](int suffix) -> std::optional<std::filesystem::path> {
        std::filesystem::path candidate = parent / runFolderName(name, at, static_cast<uint16_t>(suffix));
        // The owner's mark comes first, so that no moment exists in which the folder is there unmarked.
        const bool claimed = JobFolderOwner::claim(candidate);
        std::error_code markError;
        if (!claimed && std::filesystem::exists(std::filesystem::symlink_status(JobFolderOwner::markOf(candidate), markError)))
            return std::nullopt;  // another process is claiming that name
        // mkdir checks and creates in one step and fails if anything has that name, so a folder
        // returned here was made by this call.
        if (::mkdir(candidate.c_str(), 0777) == 0) return candidate;
        // Saved before release(), which may change errno.
        int err = errno;
        if (claimed) JobFolderOwner::release(candidate);
        // A taken name means try another suffix; any other error throws, since it isn't about the
        // suffix being in use.
        if (err == EEXIST) return std::nullopt;
        throw ProjectError("Quillmar couldn\u2019t make the folder " + candidate.string() + ": " + std::strerror(err) + ".");
    };

    std::random_device device;
    std::uniform_int_distribution<int> draw(low, high);
    // A few random draws find a free name almost always; then every name of the range is tried once.
    for (int attempt = 0; attempt < 16; ++attempt)
        if (auto made = tryCreate(draw(device))) return *made;
    const int span = high - low + 1;
    const int start = draw(device) - low;
    // Goes once round the range from a random start. With low 432, span 4096 and start 4000, i =
    // 95 tries 4527 and i = 96 wraps to 432.
    for (int i = 0; i < span; ++i)
        if (auto made = tryCreate(low + (start + i) % span)) return *made;
    throw ProjectError("No free folder name is left for " + std::string(name) + " in " + parent.string() +
                       " within this second; try again.");
}

}  // namespace qm::kit
