#include "core/run/RunWarning.h"

#include <charconv>
#include <cmath>

namespace qm::core {

namespace {

// A number as the engine writes one in a sentence (shortest round-trip form): the whole text or nothing.
std::optional<double> numberOf(std::string_view text) {
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The param and value of a param warning from an older folder, which kept them only in its sentence:
// "the script declares no param `x`: its value 3 is ignored" and
// "the param `x` takes whole values: 12.5 runs as 13".
void readOlderParamSentence(RunWarning& w) {
    const std::string_view m = w.message;
    if (w.code == RunWarning::paramUndeclared) {
        constexpr std::string_view head = "the script declares no param `", mid = "`: its value ", tail = " is ignored";
        if (!m.starts_with(head) || !m.ends_with(tail)) return;
        const size_t at = m.rfind(mid);
        if (at == std::string_view::npos || at < head.size()) return;
        const size_t from = at + mid.size();
        if (from > m.size() - tail.size()) return;
        const auto v = numberOf(m.substr(from, m.size() - tail.size() - from));
        if (!v) return;
        w.param = std::string(m.substr(head.size(), at - head.size()));
        w.value = v;
    } else if (w.code == RunWarning::paramRounded) {
        constexpr std::string_view head = "the param `", mid = "` takes whole values: ", runsAs = " runs as ";
        if (!m.starts_with(head)) return;
        const size_t at = m.rfind(mid);
        if (at == std::string_view::npos || at < head.size()) return;
        const std::string_view numbers = m.substr(at + mid.size());
        const size_t split = numbers.find(runsAs);
        if (split == std::string_view::npos) return;
        const auto v = numberOf(numbers.substr(0, split));
        if (!v || !numberOf(numbers.substr(split + runsAs.size()))) return;
        w.param = std::string(m.substr(head.size(), at - head.size()));
        w.value = v;
    }
}

}  // namespace

std::optional<Day> RunWarning::startOn(const std::vector<RunWarning>& warnings) {
    std::optional<Day> latest;
    for (const auto& w : warnings)
        if (auto d = w.startOn(); d && (!latest || *latest < *d)) latest = d;
    return latest;
}

RunWarning RunWarning::fromJson(const JsonIn& in) {
    auto o = in.object();
    RunWarning w;
    w.code = o.required<std::string>("code");
    if (auto m = o.optional<Moment>("date")) w.date = m->day;
    w.security = o.optional<SecurityID>("id");
    w.message = o.required<std::string>("message");
    w.param = o.optional<std::string>("param");
    w.value = o.optional<double>("value");
    if (!w.param && !w.value) readOlderParamSentence(w);
    return w;
}

Json RunWarning::toJson() const {
    Json j = Json::object();
    j["code"] = code;
    putOptional(j, "date", date);
    j["message"] = message;
    putOptional(j, "id", security);
    putOptional(j, "param", param);
    putOptional(j, "value", value);
    return j;
}

}  // namespace qm::core
