#pragma once
// The engine's answer to "scan.run": the CSV file it wrote, its columns, and the days and bars
// covered.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/ScriptKind.h"
#include "core/values/Moment.h"

namespace qm::core {

// Where a scan column's values come from.
enum class ScanColumnSource { security, rank, bar, binding, condition };

template <>
struct EnumText<ScanColumnSource> {
    static constexpr std::array<std::pair<ScanColumnSource, std::string_view>, 5> values{{
        {ScanColumnSource::security, "security"},
        {ScanColumnSource::rank, "rank"},
        {ScanColumnSource::bar, "bar"},
        {ScanColumnSource::binding, "binding"},
        {ScanColumnSource::condition, "condition"},
    }};
};

struct ScanResult {
    struct Column {
        using Source = ScanColumnSource;

        std::string name;  // exactly as in the file's header
        Source source = Source::bar;
        std::optional<std::string> unit;  // only "Bool" changes how a column is typed

        static Column fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Column&, const Column&) = default;
    };

    std::string script;
    ScriptKind kind = ScriptKind::scan;
    Moment from;
    Moment to;
    std::optional<Moment> before;  // the data's bar just before `from`
    std::optional<Moment> after;   // the data's bar just after `to`
    int64_t days = 0;
    int64_t members = 0;
    int64_t rows = 0;  // data rows in the file, the header not counted
    std::vector<Column> columns;
    std::string out;

    static ScanResult fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const ScanResult&, const ScanResult&) = default;
};

}  // namespace qm::core
