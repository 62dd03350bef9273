/*
 * Builds the inspector's sections for a saved run. The used values come from the recipe and the
 * run folder, and recipeNoteOf turns the recipe's comparison with the project into the note beside
 * a value. The function of() assembles the sections in display order, drawing on setting() for
 * numeric settings, runDays() for the period and RecipeRows for the account and strategy rules.
 * Nothing is kept between calls, so the result depends on the arguments and, where no locale is
 * passed on, on the default one.
 */
#include "kit/Run/RecipeSections.h"

#include <algorithm>

#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Design/RebalanceWords.h"
#include "kit/Model/PortfolioReadiness.h"
#include "kit/Results/ResultsFormat.h"
#include "kit/Results/StrategyDepth.h"
#include "kit/Run/PanelNotes.h"
#include "kit/Run/RecipeRows.h"

namespace qm::kit {

namespace {

// The note a row gets from what the project has now; `text` writes a changed value.
template <class T, class F>
std::optional<RecipeRow::Note> recipeNoteOf(const RunRecipe::Now<T>& now, F text) {
    using Case = typename RunRecipe::Now<T>::Case;
    // A changed item must carry a value, because it is dereferenced without a check. Every case
    // other than gone and changed leaves the row without a note.
    switch (now.kind) {
    case Case::gone: return RecipeRow::Note{RecipeRow::Note::Kind::gone, {}};
    case Case::changed: return RecipeRow::Note{RecipeRow::Note::Kind::now, text(*now.value)};
    default: return std::nullopt;
    }
}

std::string recipeBorrowText(BorrowSource s) { return s == BorrowSource::data ? "From the data" : "Flat rate"; }
std::string recipeDelistingText(bool totalLoss) { return totalLoss ? "Total loss" : "Haircuts"; }

RecipeRow recipePeriodRow(const std::string& title, const RunRecipe::Item<std::optional<core::Day>>& item,
                          const std::optional<core::Day>& fromData, const std::string& noDay, const QLocale& locale) {
    RecipeRow row{title, "—", std::nullopt, false};
    // A day set for the run wins over the day found in its data; with neither, the dash stays.
    if (const auto d = item.used ? item.used : fromData) row.value = RecipeSections::day(*d, locale);
    // The project may now have no day set at all, which is itself a change: a run with a fixed
    // start then gets the note text "the first day".
    row.note = recipeNoteOf(item.now, [&](const std::optional<core::Day>& d) {
        return d ? RecipeSections::day(*d, locale) : noDay;
    });
    return row;
}

}  // namespace

std::pair<std::optional<core::Day>, std::optional<core::Day>> RecipeSections::runDays(const core::RunFolder& folder) {
    // Metrics win even if their dates are empty; the daily rows are consulted only when there are
    // no metrics. Those rows are taken to be in day order, since just the two ends are read.
    if (folder.metrics) return {folder.metrics->firstDate, folder.metrics->lastDate};
    if (folder.daily.empty()) return {};
    return {folder.daily.front().day, folder.daily.back().day};
}

std::string RecipeSections::day(const core::Day& day, const QLocale& locale) {
    return DateText::day(day, locale);
}

RecipeRow RecipeSections::setting(RunSettingsField field, const RunRecipe& recipe, const core::RunFolder* folder,
                                  const QLocale& locale) {
    const auto it = std::find_if(recipe.settings.begin(), recipe.settings.end(),
                                 [&](const RunRecipe::Setting& s) { return s.field == field; });
    RecipeRow row{SettingText::title(field), "—", std::nullopt, false};
    // A setting the recipe doesn't hold still yields its titled row, with a dash and no note.
    if (it == recipe.settings.end()) return row;
    const core::Currency currency = folder ? folder->currency() : core::Currency::usd();
    // The same writer serves the used value and the note, so both show the same currency and
    // format. An absent value is passed on as such, leaving its wording to SettingText.
    auto text = [&](const std::optional<ExactDecimal>& v) {
        return SettingText::text(field, v ? std::optional(v->value) : std::nullopt, currency, locale);
    };
    row.value = text(it->used);
    row.note = recipeNoteOf(it->now, text);
    return row;
}

std::string RecipeSections::benchmark(const std::optional<core::SecurityID>& id,
                                      const std::optional<BenchmarkName>& resolved) {
    if (!id) return "none";
    // A resolved name counts only if it belongs to this very id and has a ticker; otherwise the id
    // is shown, so a name looked up for another security can't appear here.
    if (resolved && resolved->id == *id && !resolved->ticker.empty()) return resolved->ticker;
    return "#" + id->description();
}

std::vector<RecipeSection> RecipeSections::of(const core::RunFolder& folder, const RunRecipe& recipe,
                                              const std::optional<BenchmarkName>& resolved, const QLocale& locale) {
    std::vector<RecipeSection> out;
    // A portfolio run lists its strategies in place of the parameters section, and these rows
    // carry no notes about the project's present values.
    if (const auto& portfolio = folder.portfolio) {
        RecipeSection s{portfolio->mode == core::PortfolioMode::shared ? "Strategies · shared cash"
                                                                       : "Strategies · fixed sleeves"};
        for (const auto& st : portfolio->strategies) {
            s.rows.push_back({std::to_string(st.index + 1) + ". " + st.name,
                              PortfolioReadiness::percent(st.weight, locale), std::nullopt, false});
            if (st.params.empty()) continue;
            std::string text;
            for (const auto& [name, value] : st.params)  // a map: sorted by name
                text += (text.empty() ? "" : " · ") + name + " " + Format::paramValue(value, locale);
            // Details point at their row by index, so this must follow the push of the strategy's
            // row and precede any other. Strategies without parameters get no entry, so details
            // may be shorter than rows.
            s.details.emplace_back(s.rows.size() - 1, text);
        }
        if (const auto& r = portfolio->rebalance) {
            s.rows.push_back({"Rebalance sleeves", RebalanceWords::title(r->every), std::nullopt, false});
            // A band below 1 gets no row.
            if (r->band >= 1) s.rows.push_back({"Band", PortfolioReadiness::percent(r->band, locale), std::nullopt, false});
            if (!r->sell) s.note = "Cash only: sleeves above their weight pass spare cash to those below; nothing is sold.";
        }
        out.push_back(std::move(s));
    } else {
        RecipeSection s{"Parameters"};
        if (recipe.params.empty()) s.note = "This run has no parameters.";
        for (const auto& p : recipe.params)
            s.rows.push_back({p.name, Format::paramValue(p.used, locale),
                              recipeNoteOf(p.now, [&](double v) { return Format::paramValue(v, locale); }), true});
        out.push_back(std::move(s));
    }

    // These rules are read from the run's own configuration, not the recipe, so they have no
    // notes. The section is left out when no strategy has such a rule.
    const auto depth = RecipeRows::depthRows(StrategyDepth::of(folder.config));
    if (!depth.empty()) {
        RecipeSection s{"Rebalancing and scaling"};
        for (const auto& d : depth) s.rows.push_back({d.title, d.value, std::nullopt, false});
        out.push_back(std::move(s));
    }

    const auto [first, last] = runDays(folder);
    RecipeSection period{"Period"};
    period.rows.push_back(recipePeriodRow("Start", recipe.start, first, "the first day", locale));
    period.rows.push_back(recipePeriodRow("End", recipe.end, last, "the last day", locale));
    // Shown when the run fixed neither end. The rows above may still give actual days, taken from
    // the run's results, and the note tells where they come from.
    if (!recipe.start.used && !recipe.end.used) period.note = "From the data’s first stock or ETF bar to its last day.";
    out.push_back(std::move(period));

    RecipeSection account{"Account"};
    account.rows.push_back(setting(RunSettingsField::initialCash, recipe, &folder, locale));
    account.rows.push_back({"Type", RecipeRows::account(recipe.account.used),
                            recipeNoteOf(recipe.account.now, [](const RunRecipe::Account& a) { return RecipeRows::account(a); }),
                            false});
    account.rows.push_back(setting(RunSettingsField::cashRate, recipe, &folder, locale));
    account.rows.push_back(setting(RunSettingsField::marginRate, recipe, &folder, locale));
    out.push_back(std::move(account));

    RecipeSection costs{"Commission and slippage"};
    for (auto f : {RunSettingsField::commissionPerShare, RunSettingsField::commissionPerTrade,
                   RunSettingsField::commissionPercent, RunSettingsField::commissionMinimum, RunSettingsField::slippage})
        costs.rows.push_back(setting(f, recipe, &folder, locale));
    out.push_back(std::move(costs));

    RecipeSection bench{"Benchmark"};
    std::string ticker = "None";
    if (const auto id = folder.config.run.benchmark) {
        // The ticker is looked up as of the run's last daily row; without daily rows no day is
        // given.
        const std::optional<core::Day> lastDay =
            folder.daily.empty() ? std::nullopt : std::optional(folder.daily.back().day);
        ticker = ResultsFormat::ticker(*id, lastDay, folder);
    }
    // The used ticker comes from the run folder, but the project's present benchmark may be
    // another security, so its note goes through benchmark() and the separately resolved name.
    bench.rows.push_back({"Ticker", ticker,
                          recipeNoteOf(recipe.benchmark.now,
                                       [&](const std::optional<core::SecurityID>& id) { return benchmark(id, resolved); }),
                          false});
    out.push_back(std::move(bench));

    RecipeSection advanced{"Advanced"};
    advanced.rows.push_back({"Borrow cost", recipeBorrowText(recipe.borrow.used),
                             recipeNoteOf(recipe.borrow.now, recipeBorrowText), false});
    // Delistings get a row when the run stressed them or the project now differs; a plain run with
    // an unchanged project omits it.
    if (recipe.stressDelistings.used || recipe.stressDelistings.now.differs())
        advanced.rows.push_back({"Delistings", recipeDelistingText(recipe.stressDelistings.used),
                                 recipeNoteOf(recipe.stressDelistings.now, recipeDelistingText), false});
    bool listed = false;
    for (const auto& s : recipe.settings) {
        if (!RunSettingsFields::isAdvanced(s.field)) continue;
        const auto engineDefault = RunSettingsFields::engineDefault(s.field);
        // Both absent, or both present and equal as decimals, counts as the default. Comparing
        // presence first makes it sound to dereference engineDefault whenever the used value is
        // set.
        const bool atDefault = s.used.has_value() == engineDefault.has_value() &&
                               (!s.used || compareDecimals(s.used->value, *engineDefault) == 0);
        // A setting at its default is still listed if the project has since changed it, so that
        // its note is seen.
        if (atDefault && !s.now.differs()) continue;
        advanced.rows.push_back(setting(s.field, recipe, &folder, locale));
        listed = true;
    }
    // Depends on the settings loop alone: the borrow and delisting rows above don't suppress this
    // note.
    if (!listed) advanced.note = "Everything else at the engine’s defaults.";
    out.push_back(std::move(advanced));
    return out;
}

}  // namespace qm::kit
