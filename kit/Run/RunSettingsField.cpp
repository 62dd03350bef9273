/*
 * Translates run settings between what is stored and what a trader types, and enforces the rules
 * on the way. Money is stored in millionths of a dollar and rates in parts per million, while
 * fields are shown in dollars, percent or basis points. A typed value passes through setting,
 * which checks that it applies, checks its range, converts it and writes it into a copy; value
 * makes the return trip. The same copy-and-return pattern serves account kind, borrow source,
 * currency and delisting stress. A choice that matches the default is mostly stored as unset,
 * which keeps equal settings equal.
 */
#include "kit/Run/RunSettingsField.h"

#include <algorithm>

namespace qm::kit {

using core::Decimal;
using core::Money;
using core::Ppm;
using core::RunSettings;
using F = RunSettingsField;

namespace {

const Decimal hundredth(1, -2);  // the one shared factor 0.01

Decimal fieldWhole(int64_t v) { return Decimal::fromInt(v); }

// Gives 1 for n of 0 or less. A power above 10^38 doesn't fit in the type, so n must stay below
// 39.
__int128 tenToThe(int n) {
    __int128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

const char* const notNegative = "This can\u2019t be negative.";
const char* const marginRange = "Margin must be above 0% and at most 100%.";
const char* const haircutRange = "A haircut is from 0% to 100%.";

// Expects the value in the field's own unit, before conversion, so 100 means 100 percent. Returns
// the sentence to show, or nothing when the value is in range.
std::optional<std::string> rangeProblem(F field, const Decimal& v) {
    const bool positive = compareDecimals(v, fieldWhole(0)) > 0, nonNegative = compareDecimals(v, fieldWhole(0)) >= 0;
    const bool atMost100 = compareDecimals(v, fieldWhole(100)) <= 0;
    switch (field) {
        case F::initialCash:
            if (!positive) return "Initial cash must be more than $0.";
            return std::nullopt;
        case F::slippage:
            // The upper bound is exclusive: 10,000 basis points is 100 percent and is refused,
            // while 9,999 passes.
            if (!nonNegative || compareDecimals(v, fieldWhole(10'000)) >= 0)
                return "Slippage must be at least 0 and below 10,000 bps.";
            return std::nullopt;
        case F::initialLong:
        case F::futuresInitial:
        case F::futuresMaint:
        case F::forexInitial:
        case F::forexMaint:
            if (!positive || !atMost100) return marginRange;
            return std::nullopt;
        case F::volumeCap:
            if (!positive || !atMost100) return "The volume cap must be above 0% and at most 100%.";
            return std::nullopt;
        case F::haircutNyseAmex:
        case F::haircutNasdaq:
        case F::haircutOther:
            if (!nonNegative || !atMost100) return haircutRange;
            return std::nullopt;
        // Covers the remaining commissions, rates and exposure limits, and also initialShort and
        // maintLong, which may therefore be 0 or above 100.
        default:
            if (!nonNegative) return notNegative;
            return std::nullopt;
    }
}

// Decides whether a field travels as money or as ppm. It must agree with storedMoney and with the
// money cases of writeField; a dollar field missing here would be converted and written as a rate.
bool isDollarField(F field) {
    return field == F::initialCash || field == F::commissionPerShare || field == F::commissionPerTrade ||
           field == F::commissionMinimum;
}

// Removes a record whose members are all back at their defaults, so that clearing its last value
// leaves the same settings as never having set one.
template <class Record>
void dropWhenEmpty(std::optional<Record>& record) {
    if (record && *record == Record{}) record.reset();
}

// Writes a money or ppm value (none clears) into the settings for the field.
void writeField(F field, std::optional<Money> money, std::optional<Ppm> ppm, RunSettings& s) {
    // The record is created on demand, changed through the callback and dropped again if nothing
    // is left in it. Clearing the per-share commission of settings without any commission thus
    // ends where it began.
    auto commission = [&](auto member) {
        if (!s.commission) s.commission = core::Commission{};
        member(*s.commission);
        dropWhenEmpty(s.commission);
    };
    auto exposure = [&](auto member) {
        if (!s.exposure) s.exposure = core::ExposureLimits{};
        member(*s.exposure);
        dropWhenEmpty(s.exposure);
    };
    auto delisting = [&](auto member) {
        if (!s.delisting) s.delisting = core::DelistingPolicy{};
        member(*s.delisting);
        dropWhenEmpty(s.delisting);
    };
    // Null when there is no account or it has no margins; the margin cases then write nothing. A
    // new value can't reach that point, since setting refuses it first, but clearing can.
    core::MarginConfig* margins = s.account ? s.account->margins() : nullptr;
    // Writes one side of a futures or forex block. The block goes only when both sides and its
    // overrides are empty, so clearing the two margins doesn't lose overrides.
    auto settled = [&](std::optional<core::SettledMargin>& block, bool initial) {
        if (!block) block = core::SettledMargin{};
        (initial ? block->initial : block->maint) = ppm;
        if (!block->initial && !block->maint && !block->overrides) block.reset();
    };
    switch (field) {
        case F::initialCash: s.initialCash = money; return;
        case F::commissionPerShare: return commission([&](core::Commission& c) { c.perShare = money; });
        case F::commissionPerTrade: return commission([&](core::Commission& c) { c.perTrade = money; });
        case F::commissionPercent: return commission([&](core::Commission& c) { c.pct = ppm; });
        case F::commissionMinimum: return commission([&](core::Commission& c) { c.min = money; });
        case F::slippage: s.slippage = ppm; return;
        case F::cashRate: s.cashRate = ppm; return;
        case F::marginRate: s.marginRate = ppm; return;
        case F::initialLong:
            if (margins) margins->initialLong = ppm;
            return;
        case F::initialShort:
            if (margins) margins->initialShort = ppm;
            return;
        case F::maintLong:
            if (margins) margins->maintLong = ppm;
            return;
        case F::futuresInitial:
            if (margins) settled(margins->futures, true);
            return;
        case F::futuresMaint:
            if (margins) settled(margins->futures, false);
            return;
        case F::forexInitial:
            if (margins) settled(margins->forex, true);
            return;
        case F::forexMaint:
            if (margins) settled(margins->forex, false);
            return;
        case F::borrowRate:
            // Borrow costs from a data series share this slot with the flat rate, so clearing the
            // rate must not remove the series.
            if (s.borrow && s.borrow->isSeries()) return;
            if (ppm)
                s.borrow = core::Borrow::flat(*ppm);
            else
                s.borrow.reset();
            return;
        case F::shortRebate: s.shortRebate = ppm; return;
        case F::exposureLong: return exposure([&](core::ExposureLimits& e) { e.longLimit = ppm; });
        case F::exposureShort: return exposure([&](core::ExposureLimits& e) { e.shortLimit = ppm; });
        case F::exposureGross: return exposure([&](core::ExposureLimits& e) { e.gross = ppm; });
        case F::exposureNet: return exposure([&](core::ExposureLimits& e) { e.net = ppm; });
        case F::volumeCap: s.volumeCap = ppm; return;
        case F::haircutNyseAmex: return delisting([&](core::DelistingPolicy& d) { d.nyseAmex = ppm; });
        case F::haircutNasdaq: return delisting([&](core::DelistingPolicy& d) { d.nasdaq = ppm; });
        case F::haircutOther: return delisting([&](core::DelistingPolicy& d) { d.other = ppm; });
    }
}

// Returns what is stored, without defaults: an absent record and an unset member both give
// nothing. Dollar fields end in the default case.
std::optional<Ppm> storedPpm(F field, const RunSettings& s) {
    const core::MarginConfig* margins = s.account ? s.account->margins() : nullptr;
    switch (field) {
        case F::commissionPercent: return s.commission ? s.commission->pct : std::nullopt;
        case F::slippage: return s.slippage;
        case F::cashRate: return s.cashRate;
        case F::marginRate: return s.marginRate;
        case F::initialLong: return margins ? margins->initialLong : std::nullopt;
        case F::initialShort: return margins ? margins->initialShort : std::nullopt;
        case F::maintLong: return margins ? margins->maintLong : std::nullopt;
        case F::futuresInitial: return margins && margins->futures ? margins->futures->initial : std::nullopt;
        case F::futuresMaint: return margins && margins->futures ? margins->futures->maint : std::nullopt;
        case F::forexInitial: return margins && margins->forex ? margins->forex->initial : std::nullopt;
        case F::forexMaint: return margins && margins->forex ? margins->forex->maint : std::nullopt;
        // A borrow series has no single rate, so it reads as unset.
        case F::borrowRate: return s.borrow && s.borrow->isFlat() ? std::optional(s.borrow->flatRate()) : std::nullopt;
        case F::shortRebate: return s.shortRebate;
        case F::exposureLong: return s.exposure ? s.exposure->longLimit : std::nullopt;
        case F::exposureShort: return s.exposure ? s.exposure->shortLimit : std::nullopt;
        case F::exposureGross: return s.exposure ? s.exposure->gross : std::nullopt;
        case F::exposureNet: return s.exposure ? s.exposure->net : std::nullopt;
        case F::volumeCap: return s.volumeCap;
        case F::haircutNyseAmex: return s.delisting ? s.delisting->nyseAmex : std::nullopt;
        case F::haircutNasdaq: return s.delisting ? s.delisting->nasdaq : std::nullopt;
        case F::haircutOther: return s.delisting ? s.delisting->other : std::nullopt;
        default: return std::nullopt;
    }
}

std::optional<Money> storedMoney(F field, const RunSettings& s) {
    switch (field) {
        case F::initialCash: return s.initialCash;
        case F::commissionPerShare: return s.commission ? s.commission->perShare : std::nullopt;
        case F::commissionPerTrade: return s.commission ? s.commission->perTrade : std::nullopt;
        case F::commissionMinimum: return s.commission ? s.commission->min : std::nullopt;
        default: return std::nullopt;
    }
}

bool isRegT(const RunSettings& s) { return s.account && s.account->isRegT(); }

}  // namespace

// Returns -1, 0 or 1. To compare, both coefficients are brought to the smaller exponent: 1.50 is
// 150 at -2 and 1.5 is 15 at -1, so the second becomes 150 at -2 and they are equal.
int compareDecimals(const Decimal& a, const Decimal& b) {
    const __int128 ca = a.coefficient(), cb = b.coefficient();
    const int signA = ca > 0 ? 1 : (ca < 0 ? -1 : 0), signB = cb > 0 ? 1 : (cb < 0 ? -1 : 0);
    // Different signs settle the order without scaling.
    if (signA != signB) return signA < signB ? -1 : 1;
    // Both are zero here, and zeros are equal whatever their exponents.
    if (signA == 0) return 0;
    const int e = std::min(a.exponent(), b.exponent());
    const int da = a.exponent() - e, db = b.exponent() - e;
    if (da > 36 || db > 36) {  // far apart in size: compare approximately, which cannot be wrong here
        const long double la = static_cast<long double>(ca) * powl(10.0L, a.exponent());
        const long double lb = static_cast<long double>(cb) * powl(10.0L, b.exponent());
        return la < lb ? -1 : (la > lb ? 1 : 0);
    }
    const __int128 xa = ca * tenToThe(da), xb = cb * tenToThe(db);
    return xa < xb ? -1 : (xa > xb ? 1 : 0);
}

const std::array<RunSettingsField, 25>& RunSettingsFields::allCases() {
    static const std::array<RunSettingsField, 25> all = [] {
        // Relies on the enum running from 0 to 24 without gaps. A new field needs the array size
        // and the loop bound raised, along with the switches in this file.
        std::array<RunSettingsField, 25> a{};
        for (int i = 0; i < 25; ++i) a[i] = static_cast<RunSettingsField>(i);
        return a;
    }();
    return all;
}

RunSettingsFields::Unit RunSettingsFields::unit(RunSettingsField field) {
    if (isDollarField(field)) return Unit::dollars;
    if (field == F::slippage) return Unit::bps;
    return Unit::percent;
}

// Given in the field's own unit, like value. The futures and forex numbers must stay in step with
// the ppm fallbacks used further down: 10 percent here is 100,000 ppm there.
std::optional<Decimal> RunSettingsFields::engineDefault(RunSettingsField field) {
    switch (field) {
        case F::initialCash: return fieldWhole(100'000);
        case F::initialLong: return fieldWhole(50);
        case F::initialShort: return fieldWhole(50);
        case F::maintLong: return fieldWhole(25);
        case F::futuresInitial: return fieldWhole(10);
        case F::futuresMaint: return fieldWhole(9);
        case F::forexInitial: return fieldWhole(5);
        case F::forexMaint: return fieldWhole(4);
        case F::exposureLong:
        case F::exposureShort:
        case F::exposureGross:
        case F::exposureNet:
        // No default number exists for these, so unset means no value at all and not zero.
        case F::volumeCap: return std::nullopt;
        case F::haircutNyseAmex: return fieldWhole(30);
        case F::haircutNasdaq: return fieldWhole(55);
        case F::haircutOther: return fieldWhole(30);
        default: return fieldWhole(0);
    }
}

// Nothing means unset; the default is left to the caller to fill in. A stored slippage of 500 ppm
// reads as 5 basis points, and a stored margin of 500,000 ppm as 50 percent.
std::optional<Decimal> RunSettingsFields::value(RunSettingsField field, const RunSettings& settings) {
    if (isDollarField(field)) {
        auto m = storedMoney(field, settings);
        return m ? std::optional(TraderUnits::dollars(*m)) : std::nullopt;
    }
    auto p = storedPpm(field, settings);
    if (!p) return std::nullopt;
    return field == F::slippage ? TraderUnits::bps(*p) : TraderUnits::percent(*p);
}

// Tells whether the field has an effect under these settings; setting refuses a value in the same
// two cases.
bool RunSettingsFields::applies(RunSettingsField field, const RunSettings& settings) {
    if (isMargin(field)) return isRegT(settings);
    if (field == F::borrowRate) return !(settings.borrow && settings.borrow->isSeries());
    return true;
}

RunSettings RunSettingsFields::setting(RunSettingsField field, const std::optional<Decimal>& value,
                                       const RunSettings& settings) {
    // Work happens on a copy, so a throw leaves the caller's settings as they were.
    RunSettings out = settings;
    // Clearing is accepted even where the field doesn't apply; writeField then leaves a missing
    // margin account or a borrow series alone.
    if (!value) {
        writeField(field, std::nullopt, std::nullopt, out);
        return out;
    }
    if (isMargin(field) && !isRegT(settings)) throw RunSettingsError("Margin applies to a Reg T account.");
    if (field == F::borrowRate && settings.borrow && settings.borrow->isSeries())
        throw RunSettingsError("Borrow costs come from the data; choose a flat rate to set one.");
    // The range is checked before conversion, so the message speaks of the unit the user typed.
    if (auto problem = rangeProblem(field, *value)) throw RunSettingsError(*problem);
    if (isDollarField(field)) {
        auto money = TraderUnits::money(*value);
        if (!money) throw RunSettingsError("That\u2019s too large.");
        writeField(field, money, std::nullopt, out);
        return out;
    }
    // Slippage is the one field typed in basis points; using the percent conversion for it would
    // store a value 100 times too large.
    auto ppm = field == F::slippage ? TraderUnits::ppmOfBps(*value) : TraderUnits::ppmOfPercent(*value);
    if (!ppm) throw RunSettingsError("That\u2019s too large.");
    writeField(field, std::nullopt, ppm, out);
    // Checked after writing, because either side may be the one just set. An unset side counts as
    // its default: a futures initial margin of 8 percent with maintenance unset compares 80,000
    // with 90,000 and is refused. Equal margins pass.
    if (field != F::slippage && isRegT(out)) {
        const core::MarginConfig* m = out.account->margins();
        if (m->futures && m->futures->initial.value_or(Ppm{100'000}).value < m->futures->maint.value_or(Ppm{90'000}).value)
            throw RunSettingsError("Futures maintenance margin can\u2019t be above their initial margin.");
        if (m->forex && m->forex->initial.value_or(Ppm{50'000}).value < m->forex->maint.value_or(Ppm{40'000}).value)
            throw RunSettingsError("Forex maintenance margin can\u2019t be above its initial margin.");
    }
    return out;
}

// ---- Account kind ----

AccountKind AccountKinds::of(const RunSettings& settings) { return isRegT(settings) ? AccountKind::regT : AccountKind::cash; }

// Choosing Reg T on an account that already is one keeps its margins. Choosing cash replaces the
// account, so going to cash and back loses custom margins.
RunSettings AccountKinds::applied(AccountKind kind, const RunSettings& settings) {
    RunSettings out = settings;
    if (kind == AccountKind::cash)
        out.account = core::Account::cash();
    else if (!isRegT(settings))
        out.account = core::Account::regT();
    return out;
}

// Gives the margins in effect, with defaults for unset ones, or nothing when the account isn't Reg
// T.
std::optional<AccountKinds::Margins> AccountKinds::longMargin(const RunSettings& s) {
    if (!isRegT(s)) return std::nullopt;
    const auto* m = s.account->margins();
    return Margins{m->initialLong.value_or(defaultInitialLong), m->maintLong.value_or(defaultMaintLong)};
}

std::optional<AccountKinds::Margins> AccountKinds::futuresMargin(const RunSettings& s) {
    if (!isRegT(s)) return std::nullopt;
    const auto& f = s.account->margins()->futures;
    // The block may be missing or hold only one side, so each side falls back by itself: an
    // initial margin of 150,000 ppm alone gives 150,000 and 90,000.
    return Margins{f && f->initial ? *f->initial : Ppm{100'000}, f && f->maint ? *f->maint : Ppm{90'000}};
}

std::optional<AccountKinds::Margins> AccountKinds::forexMargin(const RunSettings& s) {
    if (!isRegT(s)) return std::nullopt;
    const auto& f = s.account->margins()->forex;
    return Margins{f && f->initial ? *f->initial : Ppm{50'000}, f && f->maint ? *f->maint : Ppm{40'000}};
}

// ---- Settings rules ----

BorrowSource SettingsRules::borrowSource(const RunSettings& s) {
    // Unset borrow counts as flat, so a source is always known.
    return s.borrow && s.borrow->isSeries() ? BorrowSource::data : BorrowSource::flat;
}

RunSettings SettingsRules::withBorrowSource(const RunSettings& s, BorrowSource source, const std::vector<std::string>& series) {
    RunSettings out = s;
    if (source == BorrowSource::data) {
        // The hard-to-borrow series is named only if the data lists it; the rate series is named
        // without looking.
        const bool htb = std::find(series.begin(), series.end(), hardToBorrowSeries) != series.end();
        out.borrow = core::Borrow::series(rateSeries, htb ? std::optional<std::string>(hardToBorrowSeries) : std::nullopt);
    } else if (s.borrow && s.borrow->isSeries()) {
        out.borrow.reset();
    }
    return out;
}

RunSettings SettingsRules::withCurrency(const RunSettings& s, const core::Currency& currency) {
    RunSettings out = s;
    // Dollars are stored as unset, so picking them explicitly gives the same settings as never
    // choosing a currency.
    if (currency == core::Currency::usd())
        out.currency.reset();
    else
        out.currency = currency;
    return out;
}

// An absent policy, an unset flag and a stored false all read as off.
bool SettingsRules::stressDelistings(const RunSettings& s) { return s.delisting && s.delisting->stressTotalLoss == true; }

RunSettings SettingsRules::withStressDelistings(const RunSettings& s, bool on) {
    RunSettings out = s;
    const auto& d = s.delisting;
    // Haircuts share the policy record with the stress flag, so switching stress off may drop the
    // record only when no haircut is set.
    const bool anyHaircut = d && (d->nyseAmex || d->nasdaq || d->other);
    if (on || anyHaircut) {
        core::DelistingPolicy policy = d.value_or(core::DelistingPolicy{});
        // Off is stored as unset rather than false, which keeps the record equal to one where
        // stress was never switched on.
        policy.stressTotalLoss = on ? std::optional<bool>(true) : std::nullopt;
        out.delisting = policy;
    } else {
        out.delisting.reset();
    }
    return out;
}

// ---- Run period ----

std::optional<ClosedSpan<core::Day>> RunPeriod::days(const core::OpenInfo& data, const core::Markets& markets) {
    // The first day comes from the run information for the given markets, falling back to the
    // data's own first date. Without both ends, or with the last day before the first, there is no
    // period.
    std::optional<core::Day> first = data.run(markets).first;
    if (!first) first = data.firstDate;
    if (!first || !data.lastDate || *data.lastDate < *first) return std::nullopt;
    return ClosedSpan<core::Day>{*first, *data.lastDate};
}

// A start at or before the first day is stored as unset, so it follows the data if earlier days
// are added. A later one is capped: with data from January 2 to December 30, March 1 is kept and
// December 31 becomes December 30.
std::optional<core::Day> RunPeriod::storedStart(core::Day day, const ClosedSpan<core::Day>& data) {
    if (day <= data.lower) return std::nullopt;
    return std::min(day, data.upper);
}

// Mirrors storedStart: the last day or later becomes unset, and a day before the data is raised to
// its first day.
std::optional<core::Day> RunPeriod::storedEnd(core::Day day, const ClosedSpan<core::Day>& data) {
    if (day >= data.upper) return std::nullopt;
    return std::max(day, data.lower);
}

// An unset day is never outside, and both end days count as inside.
bool RunPeriod::isOutside(const std::optional<core::Day>& day, const ClosedSpan<core::Day>& data) {
    return day && (*day < data.lower || *day > data.upper);
}

// ---- Units ----

Decimal TraderUnits::dollars(Money money) { return Decimal(money.micros, -6); }
// A ppm value is a count of hundredths of a basis point, so four places make percent: 250,000
// becomes 25.
Decimal TraderUnits::percent(Ppm ppm) { return Decimal(ppm.value, -4); }
Decimal TraderUnits::bps(Ppm ppm) { return Decimal(ppm.value, -2); }

// scaledInteger turns the decimal into whole millionths, so 1.5 dollars becomes 1,500,000. An
// empty result is passed on, and setting turns it into a refusal.
std::optional<Money> TraderUnits::money(const Decimal& dollars) {
    auto v = core::scaledInteger(dollars);
    return v ? std::optional(Money{*v}) : std::nullopt;
}

std::optional<Ppm> TraderUnits::ppmOfPercent(const Decimal& percent) {
    // Multiplying by 0.01 only shifts the exponent, since the factor's coefficient is 1, so no
    // digits are lost: 50 percent becomes 0.50 and then 500,000 ppm.
    auto v = core::scaledInteger(Decimal(percent.coefficient() * hundredth.coefficient(), percent.exponent() + hundredth.exponent()));
    return v ? std::optional(Ppm{*v}) : std::nullopt;
}

std::optional<Ppm> TraderUnits::ppmOfBps(const Decimal& bps) {
    // The exponent moves by the factor's -2 twice, dividing by 10,000: 5 basis points become
    // 0.0005 and then 500 ppm.
    const Decimal twice(bps.coefficient(), bps.exponent() + 2 * hundredth.exponent());
    auto v = core::scaledInteger(twice);
    return v ? std::optional(Ppm{*v}) : std::nullopt;
}

}  // namespace qm::kit
