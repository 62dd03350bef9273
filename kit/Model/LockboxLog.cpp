/*
 * Reads and extends a chain of JSON lines in which each line holds the hash of the one before.
 * read() recomputes the hashes from the top and stops at the first line that doesn't fit, while
 * append() links to the last line as it stands, without verifying the chain, and returns the new
 * head for the caller to record. Both split the file with lines() and hash the raw bytes without
 * the line feed, which is what makes their hashes agree.
 */
#include "kit/Model/LockboxLog.h"

#include "core/io/Sha256.h"


#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include "core/io/Files.h"
#include "core/values/Values.h"
#include "kit/Model/IsoDateTime.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

namespace {

// The time as written: "YYYY-MM-DDTHH:MM:SSZ" exactly.
std::optional<TimePoint> readTime(const std::string& time) {
    if (time.size() != 20 || time[10] != 'T' || time[19] != 'Z') return std::nullopt;
    return parseIsoDateTime(time);
}

}  // namespace

std::optional<core::Day> LockboxLog::Entry::day() const {
    auto t = readTime(time);
    if (!t) return std::nullopt;
    std::time_t secs = std::chrono::system_clock::to_time_t(*t);
    std::tm tm{};
    // The day depends on the machine's time zone: 2024-06-30T23:30:00Z is 2024-07-01 at two hours
    // ahead of UTC.
    if (!::localtime_r(&secs, &tm)) return std::nullopt;
    // `tm_year` counts from 1900 and `tm_mon` from 0, so 124 and 5 become 2024 and 6.
    return core::Day{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

LockboxLog::Entry LockboxLog::Entry::fromJson(const core::JsonIn& in) {
    auto obj = in.object();
    Entry e;
    e.seq = obj.required<int64_t>("seq");
    e.time = obj.required<std::string>("time");
    e.event = obj.required<Event>("event");
    e.start = obj.required<core::Day>("start");
    e.embargoDays = obj.required<int64_t>("embargo_days");
    e.fingerprint = obj.required<std::string>("fingerprint");
    e.prev = obj.required<std::string>("prev");
    return e;
}

core::Json LockboxLog::Entry::toJson() const {
    core::Json j = core::Json::object();
    j["embargo_days"] = embargoDays;
    j["event"] = core::toJson(event);
    j["fingerprint"] = fingerprint;
    j["prev"] = prev;
    j["seq"] = seq;
    j["start"] = core::toJson(start);
    j["time"] = time;
    return j;
}

// The pieces are views into `bytes`, which must outlive them.
std::vector<std::string_view> LockboxLog::lines(std::string_view bytes) {
    std::vector<std::string_view> out;
    size_t from = 0;
    for (;;) {
        size_t lf = bytes.find('\n', from);
        if (lf == std::string_view::npos) {
            out.push_back(bytes.substr(from));
            break;
        }
        out.push_back(bytes.substr(from, lf - from));
        from = lf + 1;
    }
    // "a\nb\n" splits into "a", "b" and an empty piece, which is dropped; empty input gives no
    // lines. An empty line in the middle stays and counts.
    if (out.back().empty()) out.pop_back();
    return out;
}

LockboxLog LockboxLog::read(const std::filesystem::path& projectFolder) {
    LockboxLog log;
    std::string bytes;
    try {
        bytes = RegularFile::read(url(projectFolder));
    } catch (const std::exception&) {
        return log;
    }
    int64_t number = 0;
    for (std::string_view line : lines(bytes)) {
        ++number;
        Entry e;
        try {
            e = core::readJson<Entry>(line);
        } catch (const std::exception&) {
            log.tampered = true;
            break;
        }
        // Lines must be numbered 1, 2, 3 and so on. `head` is still empty at the first line, so
        // that line's `prev` must be empty too.
        if (e.seq != number || e.prev != log.head) {
            log.tampered = true;
            break;
        }
        log.entries.push_back(std::move(e));
        // Taken over the line as stored, not over the parsed entry: changed spacing still parses
        // but alters the hash.
        log.head = core::sha256Hex(line);
    }
    return log;
}

std::string LockboxLog::append(Entry::Event event, const core::LockboxSetting& setting, const std::string& fingerprint,
                               const std::filesystem::path& projectFolder, TimePoint at) {
    const auto file = url(projectFolder);
    std::string bytes;
    try {
        bytes = RegularFile::read(file);
    } catch (const std::system_error& e) {
        // Only a log that isn't there counts as empty; one that can't be read is never replaced.
        if (e.code() != std::errc::no_such_file_or_directory) throw;
    }
    auto existing = lines(bytes);
    Entry entry;
    entry.seq = static_cast<int64_t>(existing.size()) + 1;
    entry.time = isoDateTime(at);
    entry.event = event;
    entry.start = setting.start;
    entry.embargoDays = setting.embargoDays;
    entry.fingerprint = fingerprint;
    entry.prev = existing.empty() ? std::string() : core::sha256Hex(existing.back());
    std::string line = core::dumpCompact(entry.toJson());
    std::string content = bytes;
    // A last line without a line feed gets one, or the new line would run into it. Its hash, taken
    // without the line feed, stays valid.
    if (!content.empty() && content.back() != '\n') content += '\n';
    content += line;
    content += '\n';
    core::writeFileAtomically(file, content);
    return core::sha256Hex(line);
}

}  // namespace qm::kit
