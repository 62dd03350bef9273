#pragma once
// Which days a scan covers: the last day of the open data, one day, or every day of a span.
#include <string>

namespace qm::core {

struct ScanDays {
    enum class Kind { last, on, span };

    Kind kind = Kind::last;
    std::string from;  // the day for `on`; the first day for `span` ("YYYY-MM-DD")
    std::string to;    // the last day for `span`

    static ScanDays last() { return {}; }
    static ScanDays on(std::string day) { return {Kind::on, std::move(day), {}}; }
    static ScanDays span(std::string from, std::string to) { return {Kind::span, std::move(from), std::move(to)}; }

    friend bool operator==(const ScanDays&, const ScanDays&) = default;
};

}  // namespace qm::core
