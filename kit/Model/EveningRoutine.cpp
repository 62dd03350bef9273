/*
 * Loads and saves a project's routine settings as JSON and finds the newest file for an account.
 * Loading has two faces over the same parse: read gives nothing on failure, while unreadable gives
 * the reason as a sentence, and nothing when the file is missing or parses. A damaged file can be
 * moved aside under a free name, which leaves the place clear for write. A key added to toJson
 * needs its counterpart in fromJson, or its value is lost on the next load.
 */
#include "kit/Model/EveningRoutine.h"

#include <fnmatch.h>

#include <QDir>
#include <cerrno>
#include <system_error>

#include "core/io/Files.h"
#include "core/json/JsonError.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

EveningRoutine::Account routineAccount(const core::JsonIn& in) {
    auto o = in.object();
    return {o.required<std::string>("account"), o.required<std::string>("folder"), o.required<std::string>("pattern")};
}

}  // namespace

EveningRoutine EveningRoutine::fromJson(const core::JsonIn& in) {
    auto o = in.object();
    auto isText = [&](const char* key, const char* text) {
        auto v = o.find(key);
        return v && v->json().is_string() && v->json().get<std::string>() == text;
    };
    auto version1 = o.find("version");
    // Format and version are checked before anything else is read. The integer test refuses a
    // version such as 2.0, which could otherwise compare equal to 2.
    const bool ok = isText("format", format) && version1 && version1->json().is_number_integer() &&
                    version1->json() == version;
    if (!ok) {
        // The error is placed on the "format" key when there is one, otherwise on the whole
        // object.
        if (o.contains("format")) o.at("format").corrupted("not a routine file");
        o.in().corrupted("not a routine file");
    }
    EveningRoutine r;
    r.dataSource = o.optional<std::string>("data_source");
    r.partial = o.optional<bool>("partial");
    if (auto a = o.find("accounts"))
        for (const auto& e : a->array()) r.accounts.push_back(routineAccount(e));
    if (auto ord = o.find("orders")) {
        auto oo = ord->object();
        r.orders = Orders{oo.required<std::string>("folder"), oo.required<std::string>("template")};
    }
    if (auto s = o.find("scans"))
        for (const auto& e : s->array()) r.scans.push_back(Scan{e.object().required<std::string>("script")});
    if (auto t = o.find("time")) {
        auto to = t->object();
        r.time = TimeOfDay{to.required<int64_t>("hour"), to.required<int64_t>("minute")};
    }
    if (auto d = o.find("days")) {
        std::string text = d->string();
        if (text == "weekdays")
            r.days = Days::weekdays;
        else if (text == "every_day")
            r.days = Days::everyDay;
        else
            d->corrupted("unknown value `" + text + "`");
    }
    return r;
}

core::Json EveningRoutine::toJson() const {
    core::Json j = core::Json::object();
    j["format"] = format;
    j["version"] = version;
    core::putOptional(j, "data_source", dataSource);
    core::putOptional(j, "partial", partial);
    core::Json a = core::Json::array();
    for (const auto& acc : accounts) a.push_back({{"account", acc.account}, {"folder", acc.folder}, {"pattern", acc.pattern}});
    j["accounts"] = a;
    if (orders) j["orders"] = {{"folder", orders->folder}, {"template", orders->templateName}};
    // An empty list is left out, and a file without the key loads with no scans added; "accounts",
    // by contrast, is written even when empty.
    if (!scans.empty()) {
        core::Json s = core::Json::array();
        for (const auto& scan : scans) s.push_back({{"script", scan.script}});
        j["scans"] = s;
    }
    if (time) j["time"] = {{"hour", time->hour}, {"minute", time->minute}};
    // Weekdays are saved by leaving the key out, so a round trip relies on weekdays being the
    // default of days.
    if (days == Days::everyDay) j["days"] = "every_day";
    return j;
}

std::optional<EveningRoutine> EveningRoutine::read(const fs::path& project) {
    try {
        return core::readJson<EveningRoutine>(RegularFile::read(url(project)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> EveningRoutine::unreadable(const fs::path& project) {
    std::error_code ec;
    // The link itself is tested, so a dangling link does not count as missing and goes on to the
    // read, whose failure is then reported.
    if (fs::symlink_status(url(project), ec).type() == fs::file_type::not_found) return std::nullopt;
    auto sentence = [](const std::string& reason) {
        return std::string(fileName) + " can\u2019t be read: " + reason + (reason.ends_with('.') ? "" : ".");
    };
    try {
        core::readJson<EveningRoutine>(RegularFile::read(url(project)));
        return std::nullopt;
    } catch (const std::system_error& e) {
        return sentence(e.code().message());
    } catch (const std::exception& e) {
        return sentence(core::describe(e));
    }
}

fs::path EveningRoutine::setAsideDamaged(const fs::path& project) {
    // The first try uses damagedName, the next "routine.damaged 2.json", and so on up to 1000. The
    // rename itself reports a taken name, so no earlier damaged file is overwritten and no
    // separate check can go stale before the move. Any other error ends the search at once.
    for (int n = 1; n <= 1000; ++n) {
        const fs::path aside =
            project / (n == 1 ? std::string(damagedName) : "routine.damaged " + std::to_string(n) + ".json");
        const int err = core::renameNoReplace(url(project), aside);
        if (err == 0) return aside;
        if (err != EEXIST && err != ENOTEMPTY) throw std::system_error(err, std::generic_category(), url(project).string());
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists), url(project).string());
}

void EveningRoutine::write(const fs::path& project) const {
    core::writeFileAtomically(url(project), core::dumpSortedPretty(toJson()) + "\n");
}

fs::path EveningRoutine::expandTilde(const std::string& path) {
    if (path == "~") return fs::path(QDir::homePath().toStdString());
    // Cutting off "~/" leaves a relative rest to join to the home folder. Another user's home, as
    // in "~other/x", is not expanded and stays as written.
    if (path.rfind("~/", 0) == 0) return fs::path(QDir::homePath().toStdString()) / path.substr(2);
    return fs::path(path);
}

std::optional<fs::path> EveningRoutine::newestFile(const Account& account) {
    const fs::path folder = expandTilde(account.folder);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::optional<fs::path> best;
    fs::file_time_type bestTime = fs::file_time_type::min();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error partway through the folder ends the search with the best file found so far.
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // Regular files only: a link could make an unattended run read any file it points at.
        std::error_code typeError;
        const fs::file_status type = it->symlink_status(typeError);
        if (typeError || !fs::is_regular_file(type)) continue;
        // The pattern has to match the whole name, in any case: "*.CSV" takes "trades.csv" but not
        // "trades.csv.bak".
        if (::fnmatch(account.pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        std::error_code timeError;
        auto modified = it->last_write_time(timeError);
        // A file whose time can't be read counts as the oldest, so it is chosen only when no file
        // with a later time matches.
        if (timeError) modified = fs::file_time_type::min();
        // The test for no best yet lets a file with the minimum time be taken at all. Of files
        // with equal times the first one met stays, and the order of a folder's entries is not
        // specified.
        if (!best || modified > bestTime) {
            best = it->path();
            bestTime = modified;
        }
    }
    return best;
}

}  // namespace qm::kit
