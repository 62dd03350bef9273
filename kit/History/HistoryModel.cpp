/*
 * Turns run folders on disk into sortable table rows, small equity lines and a side-by-side
 * comparison. load() takes what the shared digest cache holds, reads the other folders in batches
 * on worker threads, and starts the sparklines once its own batches are in; rows() then joins
 * runs, digests, failures and marks into a sorted list. compare() builds its result on another
 * worker and, for exactly two runs, asks the engine what changed between them. Workers touch the
 * cache and their own copies; the model's maps and counters change in watcher callbacks, and a
 * generation number discards answers that a newer compare() has overtaken.
 */
#include "kit/History/HistoryModel.h"

#include "kit/Engine/EngineClient.h"

#include <QFutureWatcher>
#include <QLocale>
#include <QStringList>
#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "kit/Design/Format.h"
#include "kit/History/RunDigestCache.h"
#include "kit/History/RunFolderCheck.h"
#include "kit/History/RunSparkline.h"
#include "kit/History/RunTableText.h"
#include "core/csv/CSVFile.h"
#include <QtConcurrent/QtConcurrent>

namespace qm::kit {

namespace {

// Stands in for a figure a run doesn't have. Minus infinity lies below every finite number, so
// such runs gather at the low end of a sort, and two of them compare as equal, which leaves the
// decision to the next sort key.
constexpr double missingFigure = -std::numeric_limits<double>::infinity();

double orMissing(const std::optional<double>& v) { return v ? *v : missingFigure; }

// Uses only operator<, so one template serves strings, time points, integers and doubles.
template <class T>
int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// Built on the first call and kept for the life of the program, so the reference handed out stays
// valid.
const std::vector<RunColumnFigure>& RunColumnFigures::all() {
    static const std::vector<RunColumnFigure> figures{
        RunColumnFigure::totalReturn, RunColumnFigure::sortino,  RunColumnFigure::mar,     RunColumnFigure::ulcerIndex,
        RunColumnFigure::exposure,    RunColumnFigure::turnover, RunColumnFigure::winRate, RunColumnFigure::endEquity};
    return figures;
}

// The switch has no default, so a compiler can warn when a new enumerator lacks a case; a value
// outside the enumerators falls through to the empty string.
std::string RunColumnFigures::rawValue(RunColumnFigure f) {
    switch (f) {
        case RunColumnFigure::totalReturn: return "totalReturn";
        case RunColumnFigure::sortino: return "sortino";
        case RunColumnFigure::mar: return "mar";
        case RunColumnFigure::ulcerIndex: return "ulcerIndex";
        case RunColumnFigure::exposure: return "exposure";
        case RunColumnFigure::turnover: return "turnover";
        case RunColumnFigure::winRate: return "winRate";
        case RunColumnFigure::endEquity: return "endEquity";
    }
    return {};
}

std::string RunColumnFigures::title(RunColumnFigure f) {
    switch (f) {
        case RunColumnFigure::totalReturn: return "Total Return";
        case RunColumnFigure::sortino: return "Sortino";
        case RunColumnFigure::mar: return "MAR";
        case RunColumnFigure::ulcerIndex: return "Ulcer Index";
        case RunColumnFigure::exposure: return "Exposure";
        case RunColumnFigure::turnover: return "Turnover";
        case RunColumnFigure::winRate: return "Win Rate";
        case RunColumnFigure::endEquity: return "End Equity";
    }
    return {};
}

// A null digest, or one without metrics, reads as a dash, so a row can be drawn before its folder
// has been read or after reading it failed.
std::string RunColumnFigures::text(RunColumnFigure f, const RunDigest* digest) {
    if (!digest || !digest->metrics) return Format::dash;
    const core::Metrics& m = *digest->metrics;
    auto decimal = [](std::optional<double> v) { return Format::ratio(v, 2); };
    switch (f) {
        case RunColumnFigure::totalReturn: return Format::signedPercent(m.totalReturn, 1);
        case RunColumnFigure::sortino: return decimal(m.sortino);
        case RunColumnFigure::mar: return decimal(m.mar);
        case RunColumnFigure::ulcerIndex: return decimal(m.ulcerIndex);
        case RunColumnFigure::exposure: return Format::percent(m.exposure, 1);
        case RunColumnFigure::winRate: return Format::percent(m.winRate, 1);
        case RunColumnFigure::turnover:
            // Tested here because a suffix is appended below: without the test a missing turnover
            // would carry the "per year" ending too.
            if (!m.turnover) return Format::dash;
            return Format::ratio(m.turnover, 1) + "\u00D7 / yr";
        case RunColumnFigure::endEquity: return Format::money(m.endEquity, digest->currency(), false);
    }
    return Format::dash;
}

// An undated run counts as the earliest possible time, so it sorts as the oldest; batchesOf()
// treats it the same way.
TimePoint HistoryRow::created() const { return entry.created.value_or(TimePoint::min()); }

std::string HistoryRow::params() const { return digest ? digest->paramsText() : std::string(); }

// A digest not loaded, a digest without metrics and a metric without a value all end as
// missingFigure, so sorting needs no case of its own for any of them.
double HistoryRow::cagr() const { return digest && digest->metrics ? orMissing(digest->metrics->cagr) : missingFigure; }
double HistoryRow::sharpe() const {
    return digest && digest->metrics ? orMissing(digest->metrics->sharpe) : missingFigure;
}
double HistoryRow::maxDrawdown() const {
    return digest && digest->metrics ? digest->metrics->maxDrawdown : missingFigure;
}

// Runs of different scripts can have different params, so a name this run lacks is an ordinary
// case and sorts like any other missing figure.
double HistoryRow::param(const std::string& name) const {
    if (!digest || !digest->params) return missingFigure;
    auto it = digest->params->find(name);
    return it == digest->params->end() ? missingFigure : it->second;
}

double HistoryRow::figure(RunColumnFigure f) const {
    if (!digest || !digest->metrics) return missingFigure;
    const core::Metrics& m = *digest->metrics;
    switch (f) {
        case RunColumnFigure::totalReturn: return orMissing(m.totalReturn);
        case RunColumnFigure::sortino: return orMissing(m.sortino);
        case RunColumnFigure::mar: return orMissing(m.mar);
        case RunColumnFigure::ulcerIndex: return m.ulcerIndex;
        case RunColumnFigure::exposure: return m.exposure;
        case RunColumnFigure::turnover: return orMissing(m.turnover);
        case RunColumnFigure::winRate: return orMissing(m.winRate);
        // Amounts are held in millionths: 1,500,000 micros become 1.5. The double is fine for
        // ordering, while the displayed text is made from the exact amount in
        // RunColumnFigures::text().
        case RunColumnFigure::endEquity: return double(m.endEquity.micros) / 1'000'000.0;
    }
    return missingFigure;
}

// Open and closed trades are counted together. The -1 keeps a run without metrics apart from one
// that really made no trades, and sorts it below that one.
int64_t HistoryRow::trades() const {
    if (!digest || !digest->metrics) return -1;
    return digest->metrics->closedTrades + digest->metrics->openTrades;
}

std::string HistoryRow::fingerprint() const { return digest ? digest->manifest.dataFingerprint : std::string(); }

// Negative puts a first, positive puts b first, and 0 passes the decision to the next key.
// Reversing flips the sign for missing figures too: they come first in ascending order and last in
// descending order.
int RunSortKey::compare(const HistoryRow& a, const HistoryRow& b) const {
    int c = 0;
    switch (column) {
        case Column::created: c = threeWay(a.created(), b.created()); break;
        case Column::script: c = threeWay(a.script(), b.script()); break;
        case Column::params: c = threeWay(a.params(), b.params()); break;
        case Column::cagr: c = threeWay(a.cagr(), b.cagr()); break;
        case Column::sharpe: c = threeWay(a.sharpe(), b.sharpe()); break;
        case Column::maxDrawdown: c = threeWay(a.maxDrawdown(), b.maxDrawdown()); break;
        case Column::trades: c = threeWay(a.trades(), b.trades()); break;
        case Column::fingerprint: c = threeWay(a.fingerprint(), b.fingerprint()); break;
        case Column::param: c = threeWay(a.param(param), b.param(param)); break;
        case Column::figure: c = threeWay(a.figure(figure), b.figure(figure)); break;
    }
    return reverse ? -c : c;
}

HistoryModel::HistoryModel(QObject* parent) : QObject(parent) {}

// Stores the order without sorting anything: rows() reads it when called, so a view has to ask for
// its rows again after the signal. Setting an equal order is silent, which stops a view that
// writes its order back from looping.
void HistoryModel::setSortOrder(std::vector<RunSortKey> order) {
    if (order == sortOrder_) return;
    sortOrder_ = std::move(order);
    emit sortOrderChanged();
}

// The pointer belongs to digests_ and is meant for immediate use: a later load(), a finished batch
// or a damaged sparkline can replace or erase the entry behind it.
const RunDigest* HistoryModel::digest(const std::string& run) const {
    auto d = digests_.find(run);
    return d == digests_.end() ? nullptr : d->second.get();
}

std::vector<HistoryRow> HistoryModel::rows(const std::vector<RunEntry>& runs, const MarksOf& marks) const {
    std::vector<HistoryRow> made;
    made.reserve(runs.size());
    for (const auto& run : runs) {
        const std::string name = run.id();
        // The marks callback may be empty, in which case each row gets default marks.
        HistoryRow row{run, {}, std::nullopt, marks ? marks(name) : RunLibrary::Marks{}};
        if (auto d = digests_.find(name); d != digests_.end()) row.digest = d->second;
        if (auto f = failures_.find(name); f != failures_.end()) row.failure = f->second;
        made.push_back(std::move(row));
    }
    // Sorted by position, with the params texts made once rather than at every comparison.
    const bool byParams = std::any_of(sortOrder_.begin(), sortOrder_.end(),
                                      [](const RunSortKey& k) { return k.column == RunSortKey::Column::params; });
    std::vector<std::string> paramsTexts;
    if (byParams) {
        paramsTexts.reserve(made.size());
        for (const auto& r : made) paramsTexts.push_back(r.params());
    }
    // Positions are sorted instead of the rows, so paramsTexts[i] keeps belonging to made[i]
    // throughout the sort.
    std::vector<size_t> order(made.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable, so runs that tie on every key keep the order they were given in; with no keys at all
    // the result is simply that order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (const auto& key : sortOrder_) {
            int c = 0;
            // This branch bypasses RunSortKey::compare(), so it has to apply the reversal itself.
            if (key.column == RunSortKey::Column::params) {
                c = threeWay(paramsTexts[a], paramsTexts[b]);
                if (key.reverse) c = -c;
            } else {
                c = key.compare(made[a], made[b]);
            }
            // The first key that tells two runs apart decides. With script ascending and then CAGR
            // reversed, two runs of one script at 0.10 and 0.12 tie on the first key; the second
            // gives -1, flipped to 1, so the 0.12 run comes first.
            if (c) return c < 0;
        }
        return false;
    });
    std::vector<HistoryRow> out;
    out.reserve(made.size());
    // Each position occurs once in the order, so no row is moved from twice.
    for (size_t i : order) out.push_back(std::move(made[i]));
    return out;
}

namespace {

// Splits runs into batches of `size`, newest first (undated runs last, equal times as given), the
// order the table shows them in by default.
std::vector<std::vector<RunEntry>> batchesOf(std::vector<RunEntry> runs, size_t size) {
    std::stable_sort(runs.begin(), runs.end(), [](const RunEntry& a, const RunEntry& b) {
        return a.created.value_or(TimePoint::min()) > b.created.value_or(TimePoint::min());
    });
    std::vector<std::vector<RunEntry>> out;
    // The last batch takes what is left: 7 runs in batches of 3 give 3, 3 and 1, and no runs give
    // no batches. The size must be above zero, or the loop would never advance.
    for (size_t i = 0; i < runs.size(); i += size)
        out.emplace_back(runs.begin() + std::ptrdiff_t(i), runs.begin() + std::ptrdiff_t(std::min(runs.size(), i + size)));
    return out;
}

// The threads that read run folders for the pane: one core fewer than the machine has, at low
// priority, so that the GUI thread keeps a core while thousands of folders are read. The readers
// use the shared cache, so the cache is made first: at exit the pool goes first and waits for its
// reads before the cache is destroyed under them.
QThreadPool& historyReaders();

struct HistoryReaders {
    QThreadPool pool;
    HistoryReaders() {
        RunDigestCache::shared();
        // Eight cores give seven readers. On a single core the subtraction gives 0, and the lower
        // bound of 1 keeps the pool able to run anything at all.
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        pool.setThreadPriority(QThread::LowPriority);
        // Reads still queued when the application goes are dropped, and the one under way is
        // waited for there, before the process's exit handlers free what a reader may be using.
        qAddPostRoutine([] {
            historyReaders().clear();
            historyReaders().waitForDone();
        });
    }
    ~HistoryReaders() { pool.waitForDone(); }
};

QThreadPool& historyReaders() {
    static HistoryReaders readers;
    return readers.pool;
}

// Keeps the order of the runs, since callers match the cache's answers back to their runs by
// index.
std::vector<std::filesystem::path> urlsOf(const std::vector<RunEntry>& runs) {
    std::vector<std::filesystem::path> out;
    out.reserve(runs.size());
    for (const auto& r : runs) out.push_back(r.url);
    return out;
}

}  // namespace

// Sorts the runs into those already held, those the cache can supply and those that must be read
// from disk. It may be called again while earlier reads are under way.
void HistoryModel::load(const std::vector<RunEntry>& runs) {
    RunDigestCache& cache = RunDigestCache::shared();
    // The digests held are looked at again as the cache looks at what it stores (each stamped
    // file's size): a folder damaged since it was read is read again below, and found damaged.
    std::vector<RunEntry> held;
    for (const auto& run : runs)
        if (digests_.count(run.id())) held.push_back(run);
    const auto still = cache.cachedDigests(urlsOf(held));
    for (size_t i = 0; i < held.size(); ++i) {
        if (still[i]) continue;
        const std::string name = held[i].id();
        digests_.erase(name);
        sparklines_.erase(name);
        // Forgetting that the sparkline was asked for matters as much as dropping it:
        // loadSparklines() skips a name still in this set, so the line would never come back.
        sparklinesAsked_.erase(name);
    }
    std::vector<RunEntry> unknown;
    for (const auto& run : runs) {
        const std::string name = run.id();
        // Skips runs that are known, that failed, or that an earlier call is still reading, so
        // overlapping calls don't read one folder twice. A failed run isn't retried here.
        if (!digests_.count(name) && !failures_.count(name) && !digestsAsked_.count(name)) unknown.push_back(run);
    }
    // What the cache holds, taken in one go.
    std::vector<RunEntry> missing;
    const auto hits = cache.cachedDigests(urlsOf(unknown));
    for (size_t i = 0; i < unknown.size(); ++i) {
        if (hits[i])
            digests_.insert_or_assign(unknown[i].id(), SharedDigest(hits[i]));
        else
            missing.push_back(unknown[i]);
    }
    // Announced before any disk read, so rows with cached digests can fill in at once.
    if (missing.size() < unknown.size()) emit loaded();
    if (missing.empty()) {
        loadSparklines(runs);
        return;
    }
    // The rest read away from the GUI thread, a batch per task; sparklines follow every digest.
    auto left = std::make_shared<size_t>(0);
    for (auto& part : batchesOf(std::move(missing), batch)) {
        for (const auto& run : part) digestsAsked_.insert(run.id());
        ++*left;
        ++pending_;
        auto* watcher = new QFutureWatcher<std::vector<Outcome>>(this);
        // Connected before setFuture(), so a batch that finishes at once is still noticed. The
        // list of runs is captured by value because the caller's may be gone by then.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, left, runs] {
            watcher->deleteLater();
            --pending_;
            --*left;
            apply(watcher->future().result());
            if (*left == 0) loadSparklines(runs);
        });
        watcher->setFuture(QtConcurrent::run(&historyReaders(), [part = std::move(part)] {
            std::vector<Outcome> outcomes;
            outcomes.reserve(part.size());
            for (const auto& run : part) {
                // Caught per run, so one unreadable folder becomes a failure text of its own and
                // the rest of the batch still arrives.
                try {
                    outcomes.emplace_back(run.id(), RunDigestCache::shared().readDigest(run.url));
                } catch (const std::exception& e) {
                    outcomes.emplace_back(run.id(), std::string(e.what()));
                } catch (...) {
                    outcomes.emplace_back(run.id(), std::string("The run can\u2019t be read."));
                }
            }
            return outcomes;
        }));
    }
}

// Each name leaves digestsAsked_ whether its read worked or not, and lands in either digests_ or
// failures_. The signal comes once per batch, not once per run.
void HistoryModel::apply(const std::vector<Outcome>& outcomes) {
    for (const auto& [name, outcome] : outcomes) {
        digestsAsked_.erase(name);
        if (const auto* d = std::get_if<std::shared_ptr<const RunDigest>>(&outcome))
            digests_.insert_or_assign(name, SharedDigest(*d));
        else
            failures_.insert_or_assign(name, std::get<std::string>(outcome));
    }
    emit loaded();
}

void HistoryModel::loadSparklines(const std::vector<RunEntry>& runs) {
    std::vector<RunEntry> unknown;
    for (const auto& run : runs) {
        const std::string name = run.id();
        if (sparklines_.count(name) || sparklinesAsked_.count(name)) continue;
        // Marked before the cache is even asked, so a repeated call, or a run listed twice,
        // doesn't start a second read. The mark stays after the line arrives; load() removes it
        // when it drops a stale digest.
        sparklinesAsked_.insert(name);
        unknown.push_back(run);
    }
    if (unknown.empty()) return;
    std::vector<RunEntry> missing;
    const auto hits = RunDigestCache::shared().cachedSparklines(urlsOf(unknown), sparklinePoints);
    for (size_t i = 0; i < unknown.size(); ++i) {
        if (hits[i])
            sparklines_.insert_or_assign(unknown[i].id(), *hits[i]);
        else
            missing.push_back(unknown[i]);
    }
    if (missing.size() < unknown.size()) emit sparklinesLoaded();
    for (auto& part : batchesOf(std::move(missing), batch)) {
        auto* watcher = new QFutureWatcher<std::vector<Sparkline>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            watcher->deleteLater();
            // A run whose "daily.csv" can't be read has an empty line: nothing to draw. One whose
            // "daily.csv" is not what the run wrote is damaged as a whole: its figures go with it.
            bool damaged = false;
            for (auto& s : watcher->future().result()) {
                sparklines_.insert_or_assign(s.run, s.line ? *s.line : std::vector<double>{});
                if (!s.damage) continue;
                // With the digest gone and a failure recorded, rows() shows the run as failed, and
                // load() leaves it alone because its name is now in failures_.
                digests_.erase(s.run);
                failures_.insert_or_assign(s.run, *s.damage);
                damaged = true;
            }
            if (damaged) emit loaded();
            emit sparklinesLoaded();
        });
        watcher->setFuture(QtConcurrent::run(&historyReaders(), [part = std::move(part)] {
            std::vector<Sparkline> lines;
            lines.reserve(part.size());
            for (const auto& run : part) {
                Sparkline s{run.id(), nullptr, std::nullopt};
                // Three results are possible: a line, a damage text, or neither. The last covers
                // any other error and later becomes an empty line, leaving the run's figures in
                // place.
                try {
                    s.line = RunDigestCache::shared().readSparkline(run.url, sparklinePoints);
                } catch (const DamagedRunFile& e) {
                    s.damage = e.what();
                    // Evicted so that the cache doesn't go on serving entries for a folder now
                    // known to be damaged.
                    RunDigestCache::shared().evict({run.url});
                } catch (...) {
                }
                lines.push_back(std::move(s));
            }
            return lines;
        }));
    }
}

// Considers runs whose digest is loaded and that aren't in the checked set; returns nothing when
// all of those were made by this engine. The answer can therefore change as more batches arrive.
std::optional<std::string> HistoryModel::engineNotice(const std::vector<RunEntry>& runs, const std::string& engine,
                                                      const std::set<std::string>& checked) const {
    std::vector<std::string> versions;
    for (const auto& run : runs) {
        if (checked.count(run.id())) continue;
        auto d = digests_.find(run.id());
        if (d == digests_.end()) continue;
        if (d->second->manifest.engineVersion != engine) versions.push_back(d->second->manifest.engineVersion);
    }
    if (versions.empty()) return std::nullopt;
    // Taken before duplicates are removed, because the sentence counts runs but lists versions:
    // runs made by 1.2, 1.1 and 1.2 read as 3 runs and the engines 1.1 and 1.2.
    const size_t n = versions.size();
    QLocale locale;
    const std::string subject = n == 1 ? "A run was" : locale.toString(qlonglong(n)).toStdString() + " runs were";
    const std::string closing = n == 1 ? "it still gives" : "they still give";
    // Sorting brings equal versions together, which std::unique needs. The order is that of text,
    // so "1.10" comes before "1.9".
    std::sort(versions.begin(), versions.end());
    versions.erase(std::unique(versions.begin(), versions.end()), versions.end());
    std::string engines;
    if (versions.size() == 1) {
        engines = "engine " + versions.front();
    } else {
        QStringList list;
        for (const auto& v : versions) list << QString::fromStdString(v);
        engines = "engines " + locale.createSeparatedList(list).toStdString();
    }
    return subject + " made by " + engines + "; this is " + engine + ". Check whether " + closing +
           " the same results.";
}

namespace {

// Fills in just the day (column 0) and the equity (column 5), the inputs the growth curve is built
// from here. Errors are left to the caller, which turns them into the comparison's failure text.
std::vector<GrowthPoint> historyReadCurve(const std::filesystem::path& folder) {
    const core::CSVFile file = RunSparkline::readDaily(folder);
    std::vector<core::DailyRow> rows;
    file.forEachRow([&](const core::CSVFile::Row& row) {
        core::DailyRow r;
        r.day = row.day(0);
        r.equity = row.money(5);
        rows.push_back(r);
    });
    return GrowthCurve::make(rows);
}

}  // namespace

void HistoryModel::setLogScale(bool on) {
    if (on == logScale_) return;
    logScale_ = on;
    emit comparisonChanged();
}

// Assigns slots and picks the runs on the calling thread, then reads digests and curves on a
// worker. The previous comparison stays in place until the new one arrives, with comparing_
// telling that one is on its way.
void HistoryModel::compare(const std::set<std::string>& selected, const std::vector<RunEntry>& order,
                           const std::set<std::string>& updates, std::map<std::string, std::string> dataNames,
                           std::map<std::string, core::Day> dataLastDays) {
    // Raised even when the selection turns out empty, so a comparison still being read can't
    // reappear after it was cleared.
    const uint64_t generation = ++compareGeneration_;
    std::vector<std::string> names;
    for (const auto& r : order) names.push_back(r.id());
    slots_.update(selected, names);
    std::vector<RunEntry> chosen;
    // The chosen runs follow the slot order, not the table's, and a slot whose run isn't in the
    // given list is passed over.
    for (const auto& name : slots_.ordered())
        for (const auto& r : order)
            if (r.id() == name) {
                chosen.push_back(r);
                break;
            }
    if (chosen.empty()) {
        comparing_ = false;
        comparison_.reset();
        emit comparisonChanged();
        setChanges(std::nullopt);
        return;
    }
    comparing_ = true;
    emit comparisonChanged();
    // A copy for the worker, since a further call may change slots_ while it is running.
    std::map<std::string, int> slotOf = slots_.taken;
    const size_t selectedCount = selected.size();
    // Runs on the global thread pool rather than the history readers, so a comparison doesn't
    // queue behind thousands of folder reads.
    auto future = QtConcurrent::run([chosen, slotOf, updates, selectedCount, dataNames = std::move(dataNames),
                                     dataLastDays = std::move(dataLastDays)]() {
        Comparison c;
        c.selectedCount = selectedCount;
        std::vector<std::string> scripts, times;
        try {
            for (const auto& r : chosen) {
                ComparedRun run;
                run.entry = r;
                run.digest = RunDigestCache::shared().digest(r.url).result();
                run.curve = historyReadCurve(r.url);
                run.slot = slotOf.at(r.id());
                // The digests, scripts, times and c.runs grow in step: the labels below are
                // matched to their runs by index.
                c.runComparison.runs.push_back(run.digest);
                scripts.push_back(r.script);
                times.push_back(r.created ? RunTableText::comparedTime(*r.created) : r.id());
                c.runs.push_back(std::move(run));
            }
        } catch (const std::exception& e) {
            // One unreadable run fails the whole comparison. A fresh object is returned so that
            // the runs read before it aren't shown as if they were the full selection.
            Comparison failed;
            failed.selectedCount = selectedCount;
            failed.failure = e.what();
            return failed;
        }
        c.runComparison.updates = updates;
        c.runComparison.dataNames = dataNames;
        c.runComparison.dataLastDays = dataLastDays;
        bool oneScript = true;
        for (const auto& s : scripts) oneScript = oneScript && s == scripts.front();
        const auto labels = c.runComparison.labels(scripts, times, true);
        // The flag is false just when two or more runs share one script; a single run or mixed
        // scripts pass true. An empty header falls back to the label, and an empty label to the
        // script's name.
        const auto headers = c.runComparison.labels(scripts, times, !oneScript || scripts.size() == 1);
        for (size_t i = 0; i < c.runs.size(); ++i) {
            c.runs[i].label = labels[i].empty() ? scripts[i] : labels[i];
            c.runs[i].header = headers[i].empty() ? c.runs[i].label : headers[i];
        }
        return c;
    });
    auto* watcher = new QFutureWatcher<Comparison>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // Only the newest call writes: a superseded comparison neither shows nor ends the reading.
        if (generation != compareGeneration_) return;
        comparing_ = false;
        // Covers what the worker's own try block doesn't, such as an exception while making
        // labels: result() throws it again here.
        try {
            comparison_ = watcher->future().result();
        } catch (const std::exception& e) {
            comparison_ = Comparison{};
            comparison_->failure = e.what();
        }
        emit comparisonChanged();
        if (comparison_->failure)
            setChanges(std::nullopt);
        else
            loadChanges(comparison_->runs, generation);
    });
    watcher->setFuture(future);
}

// Oldest first, undated runs before dated ones, equal times by id. This makes "first" and "second"
// independent of the order in which the runs were selected.
std::vector<ComparedRun> HistoryModel::byCreation(std::vector<ComparedRun> runs) {
    std::stable_sort(runs.begin(), runs.end(), [](const ComparedRun& x, const ComparedRun& y) {
        if (x.entry.created != y.entry.created) {
            if (!x.entry.created) return true;
            if (!y.entry.created) return false;
            return *x.entry.created < *y.entry.created;
        }
        return x.entry.id() < y.entry.id();
    });
    return runs;
}

void HistoryModel::setChanges(std::optional<ComparedChanges> changes) {
    // Worked out before the move below, which empties the argument. The new value is stored even
    // when it counts as the same, so freshly read digests and curves are kept without a signal.
    const bool same = changes_.has_value() == changes.has_value() &&
                      (!changes_ || (changes_->first.entry == changes->first.entry &&
                                     changes_->second.entry == changes->second.entry &&
                                     changes_->changes == changes->changes && changes_->failure == changes->failure));
    changes_ = std::move(changes);
    if (!same) emit changesChanged();
}

// Applies to exactly two runs; any other number clears the changes. The generation is the one of
// the comparison that led here, so the engine's answer is dropped if another compare() has started
// since.
void HistoryModel::loadChanges(const std::vector<ComparedRun>& runs, uint64_t generation) {
    const auto ordered = byCreation(runs);
    if (ordered.size() != 2) {
        setChanges(std::nullopt);
        return;
    }
    const ComparedRun& a = ordered[0];
    const ComparedRun& b = ordered[1];
    if (!changes_ || changes_->first.entry.id() != a.entry.id() || changes_->second.entry.id() != b.entry.id()) {
        // A pair with neither changes nor a failure means the answer is still awaited; this also
        // removes the previous pair's answer at once.
        setChanges(ComparedChanges{a, b, std::nullopt, std::nullopt});
    } else {
        // The same pair again: the answer stays on screen, with the runs as now read.
        changes_->first = a;
        changes_->second = b;
    }
    // Without an engine the pair keeps whatever state it has.
    if (!engine_) return;
    QFuture<core::RunChanges> asked =
        engine_->compare(QString::fromStdString(a.entry.url.string()), QString::fromStdString(b.entry.url.string()));
    auto* watcher = new QFutureWatcher<core::RunChanges>(this);
    // Although a and b are references into a local list, capturing them by value copies the runs
    // themselves, so they outlive this function.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, a, b] {
        watcher->deleteLater();
        if (generation != compareGeneration_) return;  // a newer comparison asks for itself
        try {
            setChanges(ComparedChanges{a, b, watcher->future().result(), std::nullopt});
        } catch (const std::exception& e) {
            setChanges(ComparedChanges{a, b, std::nullopt, std::string(e.what())});
        } catch (...) {
            setChanges(ComparedChanges{a, b, std::nullopt, std::string("The engine couldn\u2019t compare the two runs.")});
        }
    });
    watcher->setFuture(asked);
}

}  // namespace qm::kit
