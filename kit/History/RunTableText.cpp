/*
 * Words runs and history rows as text: dates, data names, group titles, a copied selection and the
 * questions asked before deletion. Times are turned into local time before DateText words them.
 * Grouping first works out row indices, from which groups copies the rows, while copied builds a
 * list of titled column functions and runs each chosen row through it. The results depend on the
 * local time zone and, for trade counts, on the default locale.
 */
#include "kit/History/RunTableText.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "kit/Design/TagText.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Model/LocalizedOrder.h"

namespace qm::kit {

namespace {

// Seconds are dropped: 09:05:59 becomes minute 9 × 60 + 5 = 545 of its local day.
core::Moment tableLocalMoment(TimePoint at) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(ms)).toLocalTime();
    const QDate d = local.date();
    return core::Moment{core::Day{d.year(), d.month(), d.day()}, local.time().hour() * 60 + local.time().minute()};
}

// A gap is written only when another character follows it and something stands before it, so outer
// white space vanishes and inner runs become one space: " a\t\nb " gives "a b". Copied cells need
// this, since a tab or line feed inside one would shift the columns or start a new row.
std::string tableOneLine(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

}  // namespace

std::string RunTableText::moment(TimePoint at) { return DateText::formatted(tableLocalMoment(at)); }

// Converts by itself instead of through tableLocalMoment, which has no seconds; with them, two
// runs of the same minute can be told apart.
std::string RunTableText::comparedTime(TimePoint at) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(ms)).toLocalTime();
    const QDate d = local.date();
    return DateText::tick(core::Day{d.year(), d.month(), d.day()}, DateText::Tick::day) + ", " +
           local.time().toString(QStringLiteral("HH:mm:ss")).toStdString();
}

std::string RunTableText::day(TimePoint at) { return DateText::day(tableLocalMoment(at).day); }

std::string RunTableText::runDate(TimePoint at, TimePoint now) {
    const core::Moment m = tableLocalMoment(at);
    // Both years are local ones, so a run made late on 31 December in UTC can already belong to
    // the new year.
    if (m.day.year == tableLocalMoment(now).day.year) return DateText::compact(m);
    return DateText::formatted(m);
}

std::string RunTableText::dataText(const std::string& fingerprint, const std::map<std::string, std::string>& dataNames) {
    return fingerprint.empty() ? std::string() : TagText::dataName(fingerprint, dataNames);
}

std::string RunTableText::dataToolTip(const std::string& fingerprint,
                                      const std::map<std::string, std::string>& dataNames) {
    if (fingerprint.empty()) return {};
    const auto named = dataNames.find(fingerprint);
    if (named != dataNames.end()) return named->second + "\nData fingerprint: " + fingerprint;
    // At most the first eight characters are shown here, whereas a named fingerprint is given in
    // full; substr accepts a shorter string.
    return "No entry of the data library holds this run\u2019s data now.\nData fingerprint: " + fingerprint.substr(0, 8);
}

std::string RunTableText::groupKey(const HistoryRow& row, RunGrouping grouping) {
    switch (grouping) {
        case RunGrouping::none: return {};
        case RunGrouping::script: return row.entry.script;
        // A run with several tags stands in one group only, that of its first tag.
        case RunGrouping::tag: return row.marks.tags.empty() ? "No Tag" : row.marks.tags.front();
        case RunGrouping::day: return row.entry.created ? day(*row.entry.created) : "Undated";
    }
    return {};
}

std::vector<RunTableText::GroupPlaces> RunTableText::groupPlaces(const std::vector<HistoryRow>& rows, RunGrouping grouping) {
    std::vector<GroupPlaces> out;
    // Maps each title to its index in `out`, which lets groups be found quickly while `out` keeps
    // them in order of first appearance.
    std::map<std::string, size_t> at;
    // A local day begins on a whole quarter hour of UTC in every time zone in use, so the runs of
    // one quarter hour share their day: its title is made once.
    std::map<int64_t, std::string> dayOfQuarter;
    auto keyOf = [&](const HistoryRow& row) -> std::string {
        if (grouping != RunGrouping::day || !row.entry.created) return groupKey(row, grouping);
        const int64_t minutes = std::chrono::floor<std::chrono::minutes>(row.entry.created->time_since_epoch()).count();
        // Integer division rounds toward zero, so minutes before 1970 are shifted first to round
        // down: minute -1 gives quarter -1, not 0, and minute -16 gives -2. Otherwise the quarters
        // on both sides of zero would share one cached title.
        const int64_t quarter = minutes >= 0 ? minutes / 15 : (minutes - 14) / 15;
        auto hit = dayOfQuarter.find(quarter);
        if (hit == dayOfQuarter.end()) hit = dayOfQuarter.emplace(quarter, groupKey(row, grouping)).first;
        return hit->second;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string key = keyOf(rows[i]);
        // out.size() is the index a new group is about to get; for a known title emplace changes
        // nothing and returns the index stored earlier.
        auto [it, fresh] = at.emplace(key, out.size());
        if (fresh) out.push_back(GroupPlaces{key, {}});
        out[it->second].rows.push_back(i);
    }
    // Day groups keep the order in which the rows brought them, because sorting their titles would
    // order dates as text.
    if (grouping != RunGrouping::day)
        std::stable_sort(out.begin(), out.end(), [](const GroupPlaces& a, const GroupPlaces& b) {
            return localizedStandardCompare(a.title, b.title) < 0;
        });
    return out;
}

std::vector<RunGroup> RunTableText::groups(const std::vector<HistoryRow>& rows, RunGrouping grouping) {
    std::vector<RunGroup> out;
    for (auto& place : groupPlaces(rows, grouping)) {
        RunGroup g{std::move(place.title), {}};
        g.rows.reserve(place.rows.size());
        for (size_t i : place.rows) g.rows.push_back(rows[i]);
        out.push_back(std::move(g));
    }
    return out;
}

// GCC 12 sees the columns' emplace_back reallocating as writing past the vector's first element.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
std::string RunTableText::copied(const std::vector<HistoryRow>& rows, const std::set<std::string>& selected,
                                 const std::vector<std::string>& paramNames, const ColumnState& column,
                                 const std::map<std::string, std::string>& dataNames) {
    std::vector<const HistoryRow*> chosen;
    // Walking the rows rather than the selection keeps the order of the rows given, and selected
    // ids with no row here are passed over.
    for (const auto& r : rows)
        if (selected.count(r.id())) chosen.push_back(&r);
    if (chosen.empty()) return {};
    // A column's state is shown, hidden or unknown. The standard columns drop out only when
    // hidden, while parameter and figure columns need an explicit yes; with no column function at
    // all, only the latter are left out.
    auto state = [&](const std::string& id) { return column ? column(id) : std::optional<bool>(); };
    auto unlessHidden = [&](const std::string& id) { return state(id) != std::optional<bool>(false); };
    auto whenShown = [&](const std::string& id) { return state(id) == std::optional<bool>(true); };

    using Value = std::function<std::string(const HistoryRow&)>;
    std::vector<std::pair<std::string, Value>> columns;
    columns.emplace_back("Script", [](const HistoryRow& r) { return r.entry.script; });
    if (unlessHidden("params")) columns.emplace_back("Params", [](const HistoryRow& r) { return r.params(); });
    for (const auto& name : paramNames)
        if (whenShown("param." + name))
            columns.emplace_back(name, [name](const HistoryRow& r) {
                const double v = r.param(name);
                // Minus infinity becomes an empty cell; every other value goes through Format.
                return std::isinf(v) && v < 0 ? std::string() : Format::paramValue(v);
            });
    // Null both without a digest and with a digest that has no metrics, so the three figures below
    // hand their formatter an empty optional in either case.
    auto metric = [](const HistoryRow& r) -> const core::Metrics* {
        return r.digest && r.digest->metrics ? &*r.digest->metrics : nullptr;
    };
    if (unlessHidden("cagr"))
        columns.emplace_back("CAGR", [metric](const HistoryRow& r) {
            return Format::signedPercent(metric(r) ? metric(r)->cagr : std::nullopt, 1);
        });
    if (unlessHidden("sharpe"))
        columns.emplace_back("Sharpe", [metric](const HistoryRow& r) {
            return Format::ratio(metric(r) ? metric(r)->sharpe : std::nullopt, 2);
        });
    if (unlessHidden("maxDrawdown"))
        columns.emplace_back("Max DD", [metric](const HistoryRow& r) {
            return Format::percent(metric(r) ? std::optional<double>(metric(r)->maxDrawdown) : std::nullopt, 1);
        });
    if (unlessHidden("trades"))
        columns.emplace_back("Trades", [](const HistoryRow& r) {
            // A negative count means there is none to show, so a dash takes its place.
            return r.trades() < 0 ? std::string(Format::dash) : QLocale().toString(qlonglong(r.trades())).toStdString();
        });
    for (RunColumnFigure f : RunColumnFigures::all())
        if (whenShown("figure." + RunColumnFigures::rawValue(f)))
            columns.emplace_back(RunColumnFigures::title(f),
                                 [f](const HistoryRow& r) { return RunColumnFigures::text(f, r.digest.get()); });
    if (unlessHidden("data"))
        columns.emplace_back("Data", [&dataNames](const HistoryRow& r) {
            return tableOneLine(dataText(r.fingerprint(), dataNames));
        });
    if (unlessHidden("created"))
        columns.emplace_back("Date Run", [](const HistoryRow& r) {
            return r.entry.created ? moment(*r.entry.created) : std::string();
        });
    // Depends on the chosen rows, not on the column state: one note among them adds the column,
    // and rows without a note get an empty cell. An empty note counts as a note here.
    if (std::any_of(chosen.begin(), chosen.end(), [](const HistoryRow* r) { return r->marks.note.has_value(); }))
        columns.emplace_back("Note", [](const HistoryRow& r) { return r.marks.note ? tableOneLine(*r.marks.note) : ""; });

    std::string text;
    // The title line comes first, and each row then begins with its own line feed, so the text
    // ends without one.
    for (size_t i = 0; i < columns.size(); ++i) text += (i ? "\t" : "") + columns[i].first;
    for (const HistoryRow* r : chosen) {
        text += '\n';
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i) text += '\t';
            text += columns[i].second(*r);
        }
    }
    return text;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

std::string RunTableText::label(const RunEntry& run) {
    return run.created ? run.script + ", " + moment(*run.created) : run.script;
}

std::string RunTableText::runName(const RunEntry& run, int64_t number) {
    return "Run " + std::to_string(number) + " of " + run.script;
}

RunTableText::DeletionPrompt RunTableText::deletionPrompt(const std::vector<RunEntry>& runs, const RunNumber& number) {
    if (runs.size() == 1)
        return {"Delete " + runName(runs.front(), number(runs.front())) + "?",
                "Its folder moves to the Trash. It still counts as a try of its script."};
    // At most four names, the rest counted: "A, B, C, D and 8 more"; "A and B" for two.
    std::vector<std::string> names;
    for (size_t i = 0; i < runs.size() && i < 4; ++i) names.push_back(runName(runs[i], number(runs[i])));
    // Five runs give four names and "1 more". This entry joins the list as its last item, so the
    // loop below puts "and" before it.
    if (runs.size() >= 5) names.push_back(std::to_string(runs.size() - 4) + " more");
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    // The title counts all the runs, including those the list only sums up.
    return {"Delete " + std::to_string(runs.size()) + " runs?",
            list + " move to the Trash. They still count as tries of their scripts."};
}

}  // namespace qm::kit
