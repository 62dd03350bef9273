/*
 * Converts the record of an evening run to and from JSON and keeps it in the project folder.
 * Reading is strict: fromJson rejects unknown outcomes and loosely written dates, and read turns
 * such a failure into nothing, while write lets its own failures reach the caller. The outcome
 * words in eveningOutcomeText and fromJson have to stay the same, or a saved record would no
 * longer load.
 */
#include "kit/Model/EveningResult.h"

#include "core/io/Files.h"
#include "kit/Model/IsoDateTime.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

const char* eveningOutcomeText(EveningResult::Outcome o) {
    switch (o) {
    case EveningResult::Outcome::done:
        return "done";
    case EveningResult::Outcome::skipped:
        return "skipped";
    case EveningResult::Outcome::stopped:
        return "stopped";
    }
    // Reached only by a value outside the enum; without a default case the compiler can warn when
    // an outcome is added.
    return "";
}

// Whole seconds in UTC with the suffix Z, nothing else.
TimePoint eveningDate(const core::JsonIn& in) {
    std::string text = in.string();
    // "2024-01-05T18:30:00Z" has 20 characters, with "T" at 10 and "Z" at 19, so fractions of a
    // second and offsets such as "+01:00" are refused. The length is tested first, which keeps
    // both indexes in range.
    auto t = text.size() == 20 && text[19] == 'Z' && text[10] == 'T' ? parseIsoDateTime(text) : std::nullopt;
    // This call must not return, because the next line dereferences t.
    if (!t) in.corrupted("`" + text + "` is not a date and time");
    return *t;
}

}  // namespace

std::optional<EveningResult::Step> EveningResult::stoppedAt() const {
    for (const auto& s : steps)
        if (s.outcome == Outcome::stopped) return s;
    return std::nullopt;
}

EveningResult EveningResult::fromJson(const core::JsonIn& in) {
    auto o = in.object();
    EveningResult r;
    core::JsonIn started = o.at("started");
    if (started.isNull()) started.valueMissing();
    r.started = eveningDate(started);
    if (auto f = o.find("finished")) r.finished = eveningDate(*f);
    core::JsonIn steps = o.at("steps");
    if (steps.isNull()) steps.valueMissing();
    for (const auto& e : steps.array()) {
        auto so = e.object();
        Step s;
        s.name = so.required<std::string>("name");
        std::string outcome = so.required<std::string>("outcome");
        if (outcome == "done")
            s.outcome = Outcome::done;
        else if (outcome == "skipped")
            s.outcome = Outcome::skipped;
        else if (outcome == "stopped")
            s.outcome = Outcome::stopped;
        else
            so.at("outcome").corrupted("unknown value `" + outcome + "`");
        s.detail = so.required<std::string>("detail");
        s.rows = so.optional<int64_t>("rows");
        s.file = so.optional<std::string>("file");
        r.steps.push_back(std::move(s));
    }
    r.seen = o.required<bool>("seen");
    return r;
}

core::Json EveningResult::toJson() const {
    core::Json j = core::Json::object();
    j["started"] = isoDateTime(started);
    // A run without an end has no "finished" key at all, which fromJson reads back as no value.
    if (finished) j["finished"] = isoDateTime(*finished);
    core::Json list = core::Json::array();
    for (const auto& s : steps) {
        core::Json step = core::Json::object();
        step["name"] = s.name;
        step["outcome"] = eveningOutcomeText(s.outcome);
        step["detail"] = s.detail;
        core::putOptional(step, "rows", s.rows);
        core::putOptional(step, "file", s.file);
        list.push_back(std::move(step));
    }
    j["steps"] = std::move(list);
    // Written even when false, since fromJson requires the key.
    j["seen"] = seen;
    return j;
}

std::optional<EveningResult> EveningResult::read(const fs::path& project) {
    try {
        return core::readJson<EveningResult>(RegularFile::read(url(project)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void EveningResult::write(const fs::path& project) const {
    fs::create_directories(project / folderName);
    core::writeFileAtomically(url(project), core::dumpSortedPretty(toJson(), true) + "\n");
}

}  // namespace qm::kit
