/*
 * Builds the comparison of a run with the project in one pass, inside the constructor. Parameters
 * are matched by name against a ParamSheet made from the declared parameters and saved values;
 * numeric settings are compared field by field after defaults are filled in; account, borrow
 * source, delisting stress, period and benchmark are compared as whole items. The query methods
 * afterwards only read the stored verdicts.
 */
#include "kit/Run/RunRecipe.h"

#include <algorithm>
#include <map>

#include "kit/Run/ParamSheet.h"

namespace qm::kit {

namespace {

// Without a current value the verdict is unknown, not changed. T may itself be optional: then an
// empty outer value means there is nothing to compare with, and an empty inner one means the
// project leaves the item unset.
template <class T>
RunRecipe::Item<T> recipeItem(const T& used, const std::optional<T>& current) {
    if (!current) return {used, RunRecipe::Now<T>::unknown()};
    if (*current == used) return {used, RunRecipe::Now<T>::same()};
    return {used, RunRecipe::Now<T>::changed(*current)};
}

// Filling in the default makes an unset field equal to one set to that default: unset initial cash
// and an explicit 100,000 dollars compare as the same. Fields without a default, such as the
// exposure limits, stay empty.
std::optional<ExactDecimal> fieldOrDefault(RunSettingsField field, const core::RunSettings& s) {
    auto v = RunSettingsFields::value(field, s);
    if (!v) v = RunSettingsFields::engineDefault(field);
    return v ? std::optional(ExactDecimal{*v}) : std::nullopt;
}

bool cashOrUnset(const core::RunSettings& s) { return !s.account || s.account->isCash(); }
bool borrowFromData(const core::RunSettings& s) { return s.borrow && s.borrow->isSeries(); }

}  // namespace

RunRecipe::Account::Account(const core::RunSettings& settings) {
    if (cashOrUnset(settings)) return;
    kind = AccountKind::regT;
    // An account that is neither unset nor cash is taken to have margins, so the pointer isn't
    // checked. Unset margins become the defaults, so they equal the same numbers typed in.
    const auto* m = settings.account->margins();
    initialMargin = m->initialLong.value_or(AccountKinds::defaultInitialLong);
    maintenanceMargin = m->maintLong.value_or(AccountKinds::defaultMaintLong);
}

RunRecipe::RunRecipe(const core::RunSettings& run, const std::optional<std::map<std::string, double>>& runParams,
                     const std::optional<core::RunSettings>& current,
                     const std::optional<std::vector<core::ParamInfo>>& declared,
                     const std::map<std::string, double>& saved) {
    // Parameters, in declaration order (undeclared after, by name), else by name.
    std::vector<std::pair<std::string, double>> pairs;
    if (runParams) pairs.assign(runParams->begin(), runParams->end());
    std::map<std::string, size_t> order;
    // emplace keeps the first index if a name is declared twice.
    if (declared)
        for (size_t i = 0; i < declared->size(); ++i) order.emplace((*declared)[i].name, i);
    auto position = [&](const std::string& name) {
        auto it = order.find(name);
        // SIZE_MAX sorts undeclared names last. Without declarations every name gets it, and the
        // name comparison alone decides.
        return it == order.end() ? SIZE_MAX : it->second;
    };
    std::stable_sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
        const size_t pa = position(a.first), pb = position(b.first);
        if (pa != pb) return pa < pb;
        return a.first < b.first;
    });
    std::optional<ParamSheet> sheet;
    // Without declarations there is no sheet, and each parameter's verdict stays unknown.
    if (declared) sheet.emplace(*declared, saved);
    for (const auto& [name, used] : pairs) {
        Param p{name, used, Now<double>::unknown()};
        if (sheet) {
            // The sheet's row holds the value the project has now; a name with no row was dropped
            // from the script's declarations. Values are compared as exact doubles.
            auto row = std::find_if(sheet->rows.begin(), sheet->rows.end(), [&name = name](const auto& r) { return r.info.name == name; });
            if (row == sheet->rows.end())
                p.now = Now<double>::gone();
            else if (row->value == used)
                p.now = Now<double>::same();
            else
                p.now = Now<double>::changed(row->value);
        }
        params.push_back(std::move(p));
    }

    // Settings, in field order.
    for (RunSettingsField field : RunSettingsFields::allCases()) {
        // Fields that had no effect on the run are left out: margins without a margin account, and
        // the flat borrow rate when borrow costs came from the data.
        if (RunSettingsFields::isMargin(field) && cashOrUnset(run)) continue;
        if (field == RunSettingsField::borrowRate && borrowFromData(run)) continue;
        Setting s{field, fieldOrDefault(field, run), Now<std::optional<ExactDecimal>>::unknown()};
        if (current) {
            // The field no longer applies to the project, so there is no number to compare. It is
            // marked same because the account or borrow item already reports that difference,
            // which would otherwise show twice.
            if ((RunSettingsFields::isMargin(field) && cashOrUnset(*current)) ||
                (field == RunSettingsField::borrowRate && borrowFromData(*current))) {
                s.now = Now<std::optional<ExactDecimal>>::same();
            } else {
                auto now = fieldOrDefault(field, *current);
                s.now = now == s.used ? Now<std::optional<ExactDecimal>>::same()
                                      : Now<std::optional<ExactDecimal>>::changed(now);
            }
        }
        settings.push_back(std::move(s));
    }

    // Reads an item from the current settings, or gives nothing without them. For an optional item
    // such as start the result is nested, so a project with no start date still counts as known: a
    // run from March 1 then shows as changed to none.
    auto ofCurrent = [&](auto read) -> std::optional<decltype(read(run))> {
        if (!current) return std::nullopt;
        return read(*current);
    };
    account = recipeItem(Account(run), ofCurrent([](const core::RunSettings& s) { return Account(s); }));
    borrow = recipeItem(SettingsRules::borrowSource(run), ofCurrent([](const core::RunSettings& s) { return SettingsRules::borrowSource(s); }));
    stressDelistings = recipeItem(SettingsRules::stressDelistings(run),
                                  ofCurrent([](const core::RunSettings& s) { return SettingsRules::stressDelistings(s); }));
    start = recipeItem(run.start, ofCurrent([](const core::RunSettings& s) { return s.start; }));
    end = recipeItem(run.end, ofCurrent([](const core::RunSettings& s) { return s.end; }));
    benchmark = recipeItem(run.benchmark, ofCurrent([](const core::RunSettings& s) { return s.benchmark; }));
}

// Only changed and gone count, so a recipe built without current settings reports no settings
// difference.
bool RunRecipe::settingsDiffer() const {
    for (const auto& s : settings)
        if (s.now.differs()) return true;
    return account.now.differs() || borrow.now.differs() || stressDelistings.now.differs() || start.now.differs() ||
           end.now.differs() || benchmark.now.differs();
}

bool RunRecipe::differs() const {
    for (const auto& p : params)
        if (p.now.differs()) return true;
    return settingsDiffer();
}

// Parameters that are gone are left out, since they have no present value to show. Declaration
// order is kept.
std::vector<RunRecipe::Param> RunRecipe::changedParams() const {
    std::vector<Param> out;
    for (const auto& p : params)
        if (p.now.kind == Now<double>::Case::changed) out.push_back(p);
    return out;
}

}  // namespace qm::kit
