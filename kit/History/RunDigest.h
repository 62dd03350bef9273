#pragma once
// The short summary of one finished run folder that lists, menus, filters and comparisons of runs
// work from: manifest, headline figures, parameters, run settings, benchmark and, for a portfolio
// run, the portfolio's shape. Read from at most five small JSON files, never from a CSV file; a
// folder whose manifest stamps its files is read only while every stamped file has its stamped
// size and each file read has its stamped bytes.
#include <QLocale>
#include <QFuture>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/messages/PortfolioMode.h"
#include "core/run/Metrics.h"
#include "core/run/RunManifest.h"
#include "core/values/Currency.h"
#include "core/values/JSONValue.h"
#include "core/values/SecurityID.h"

namespace qm::kit {

struct RunDigest {
    struct Shape {
        core::PortfolioMode mode = core::PortfolioMode::shared;
        int64_t strategies = 0;
        friend bool operator==(const Shape&, const Shape&) = default;
    };

    std::filesystem::path url;
    core::RunManifest manifest;
    std::optional<core::Metrics> metrics;                         // "summary.json"
    std::optional<std::map<std::string, double>> params;          // "params.json"
    std::optional<std::map<std::string, core::JSONValue>> settings;  // "run" of "config.json"
    std::optional<core::SecurityID> benchmark;
    std::optional<std::string> benchmarkTicker;  // on the run's last day, from "symbols.json"
    std::optional<Shape> portfolio;

    // Reads the folder, or throws RunFileError naming the first file that failed (DamagedRunFile
    // when it is not what the run wrote). Blocks.
    static RunDigest read(const std::filesystem::path& folder);
    // The same read away from the calling thread.
    static QFuture<RunDigest> load(const std::filesystem::path& folder);

    // The settings' "currency" when it is three capital letters, else USD.
    core::Currency currency() const;
    // Closed and open trades; absent without figures.
    std::optional<int64_t> trades() const;
    // "shared cash, 3 strategies" for a portfolio run; the parameters otherwise.
    std::string paramsText() const;
    // The benchmark's ticker, else "#" and its id.
    std::optional<std::string> benchmarkLabel() const;

    // "fast 10.5, slow 50": names in code-point order.
    static std::string paramsText(const std::map<std::string, double>& params, const QLocale& locale = QLocale());
    // A parameter's value as every view writes one (Format::paramValue): zero to six fraction
    // digits in the locale's marks, 50, 0.25, 0.123457, -2; "9,5" in German. A value that rounds to
    // zero reads 0, without a sign.
    static std::string paramValue(double value, const QLocale& locale = QLocale());

    friend bool operator==(const RunDigest&, const RunDigest&) = default;
};

}  // namespace qm::kit
