#pragma once
// The numeric run settings as a trader edits them: one case per field with its display unit
// (dollars, percent, basis points), the engine's default, whether it is advanced or a margin
// setting, how it is read from and written into RunSettings, and the values it accepts with the
// sentence for a refused one. Beside it the small rules for the account kind, the borrow source,
// the currency, the stress switch for delistings, the run period and the unit conversions.
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/messages/Markets.h"
#include "core/messages/OpenInfo.h"
#include "core/settings/RunSettings.h"
#include "core/values/Decimal.h"
#include "kit/Model/ClosedSpan.h"

namespace qm::kit {

// A refused run setting; what() is the sentence shown beside the field.
class RunSettingsError : public std::runtime_error {
public:
    explicit RunSettingsError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
    friend bool operator==(const RunSettingsError& a, const RunSettingsError& b) {
        return std::string(a.what()) == b.what();
    }
};

// -1, 0 or 1 as a is below, equal to or above b, exactly.
int compareDecimals(const core::Decimal& a, const core::Decimal& b);

enum class RunSettingsField {
    initialCash, commissionPerShare, commissionPerTrade, commissionPercent, commissionMinimum, slippage,
    cashRate, marginRate, initialLong, initialShort, maintLong, futuresInitial, futuresMaint, forexInitial,
    forexMaint, borrowRate, shortRebate, exposureLong, exposureShort, exposureGross, exposureNet, volumeCap,
    haircutNyseAmex, haircutNasdaq, haircutOther
};

struct RunSettingsFields {
    enum class Unit { dollars, percent, bps };

    static const std::array<RunSettingsField, 25>& allCases();
    static Unit unit(RunSettingsField field);
    static bool isAdvanced(RunSettingsField field) { return static_cast<int>(field) >= 8; }
    static bool isMargin(RunSettingsField field) { return static_cast<int>(field) >= 8 && static_cast<int>(field) <= 14; }
    // In the field's unit; none for the exposure limits and the volume cap.
    static std::optional<core::Decimal> engineDefault(RunSettingsField field);
    // The stored value in the field's unit; none when the setting is absent.
    static std::optional<core::Decimal> value(RunSettingsField field, const core::RunSettings& settings);
    // Whether the field means anything for these settings.
    static bool applies(RunSettingsField field, const core::RunSettings& settings);
    // The settings with the field set (none clears it). Throws RunSettingsError.
    static core::RunSettings setting(RunSettingsField field, const std::optional<core::Decimal>& value,
                                     const core::RunSettings& settings);
};

enum class AccountKind { cash, regT };
enum class BorrowSource { flat, data };

struct AccountKinds {
    static constexpr std::array<AccountKind, 2> allCases{AccountKind::cash, AccountKind::regT};
    static constexpr core::Ppm defaultInitialLong{500'000};
    static constexpr core::Ppm defaultMaintLong{250'000};
    struct Margins {
        core::Ppm initial;
        core::Ppm maintenance;
        friend bool operator==(const Margins&, const Margins&) = default;
    };

    static AccountKind of(const core::RunSettings& settings);
    static core::RunSettings applied(AccountKind kind, const core::RunSettings& settings);
    static std::optional<Margins> longMargin(const core::RunSettings& settings);
    static std::optional<Margins> futuresMargin(const core::RunSettings& settings);
    static std::optional<Margins> forexMargin(const core::RunSettings& settings);
};

// The small rules of the settings form.
namespace SettingsRules {
inline constexpr const char* rateSeries = "borrow_rate";
inline constexpr const char* hardToBorrowSeries = "htb";
BorrowSource borrowSource(const core::RunSettings& settings);
core::RunSettings withBorrowSource(const core::RunSettings& settings, BorrowSource source,
                                   const std::vector<std::string>& series);
core::RunSettings withCurrency(const core::RunSettings& settings, const core::Currency& currency);
bool stressDelistings(const core::RunSettings& settings);
core::RunSettings withStressDelistings(const core::RunSettings& settings, bool on);
}  // namespace SettingsRules

namespace RunPeriod {
std::optional<ClosedSpan<core::Day>> days(const core::OpenInfo& data, const core::Markets& markets);
std::optional<core::Day> storedStart(core::Day day, const ClosedSpan<core::Day>& data);
std::optional<core::Day> storedEnd(core::Day day, const ClosedSpan<core::Day>& data);
bool isOutside(const std::optional<core::Day>& day, const ClosedSpan<core::Day>& data);
}  // namespace RunPeriod

namespace TraderUnits {
core::Decimal dollars(core::Money money);
core::Decimal percent(core::Ppm ppm);
core::Decimal bps(core::Ppm ppm);
std::optional<core::Money> money(const core::Decimal& dollars);
std::optional<core::Ppm> ppmOfPercent(const core::Decimal& percent);
std::optional<core::Ppm> ppmOfBps(const core::Decimal& bps);
}  // namespace TraderUnits

}  // namespace qm::kit
