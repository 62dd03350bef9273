#pragma once
// The portfolio editor's rules: how typed weights, bands and day counts become stored values, how
// the rebalance picker and the add menu change a portfolio, and the sentences the editor shows.
#include <QLocale>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/ScriptCheck.h"
#include "core/records/PortfolioSpec.h"
#include "kit/Model/ScriptFile.h"

namespace qm::kit {

struct PortfolioEdits {
    // The rebalance picker's cases, in the picker's order.
    enum class Choice { never, week, month, quarter, days };

    // The number typed in a percent field, read in the locale it was shown in, else in the plain
    // "12.5" form; none when neither reads it or it is not finite.
    static std::optional<double> number(const std::string& text, const QLocale& locale = QLocale());
    // A typed percent as parts per million, rounded half away from zero; none when the product is
    // not finite or leaves the 64-bit range (the entry is then refused).
    static std::optional<int64_t> partsPerMillion(double percent);

    // A committed weight entry: negative becomes 0, no upper bound; none for a refused entry.
    static std::optional<int64_t> weight(const std::string& text, const QLocale& locale = QLocale());
    // The stepper: 5 points more, or less but never below 0 (held at the 64-bit ends).
    static int64_t steppedWeight(int64_t weight, bool up);
    // A weight or band as shown in its field: percent with 0 to 2 fraction digits, no sign.
    static std::string fieldText(int64_t partsPerMillion, const QLocale& locale = QLocale());

    static Choice choice(const std::optional<core::PortfolioSpec::Rebalance>& rebalance);
    // The rebalance a picker choice commits, built from the current one.
    static std::optional<core::PortfolioSpec::Rebalance> rebalance(Choice choice,
                                                                   const std::optional<core::PortfolioSpec::Rebalance>& now);
    // A committed day count (below 1 becomes 1); none when it does not read as a whole number.
    static std::optional<core::PortfolioSpec::Rebalance> withDays(const core::PortfolioSpec::Rebalance& now,
                                                                  const std::string& text,
                                                                  const QLocale& locale = QLocale());
    // A committed band, clamped to 0…100 %; none for a refused entry.
    static std::optional<core::PortfolioSpec::Rebalance> withBand(const core::PortfolioSpec::Rebalance& now,
                                                                  const std::string& text,
                                                                  const QLocale& locale = QLocale());

    // The strategy the add menu appends for a script: what the weights leave, else 10 %.
    static core::PortfolioSpec::Strategy added(const core::PortfolioSpec& spec, std::string scriptPath);
    // The strategies a new portfolio starts with: the first two scripts at 50 % each.
    static core::PortfolioSpec fresh(const std::vector<ScriptFile>& scripts);
    // Swaps strategies i and i + offset (nothing when either lies outside).
    static void move(core::PortfolioSpec& spec, size_t index, int offset);
    // Points strategy i at another script; its overrides go when the script changes.
    static void choose(core::PortfolioSpec& spec, size_t index, const std::string& scriptPath);

    // "3 strategies · 90% invested".
    static std::string summary(const core::PortfolioSpec& spec, const QLocale& locale = QLocale());
    // "120% in all" (over), "100% in all", "25% left in cash".
    static std::string totalText(int64_t totalWeight, const QLocale& locale = QLocale());
    static std::string modeLine(const core::PortfolioSpec& spec);
    static std::string rebalanceExplanation(const std::optional<core::PortfolioSpec::Rebalance>& rebalance);
    // "fast 12 · slow 30": every declared parameter with the value the strategy runs with.
    static std::string paramsSummary(const std::vector<core::ParamInfo>& declared,
                                     const std::map<std::string, double>& overrides,
                                     const QLocale& locale = QLocale());
};

}  // namespace qm::kit
