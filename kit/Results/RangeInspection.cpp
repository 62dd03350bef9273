/*
 * Loads a run's folder on the first request, computes the figures of the chosen span from it and
 * signals each result or failure. setRange takes a ticket per new span; with the folder in hand it
 * computes at once, otherwise a future watcher stores the folder and then computes. Both paths end
 * in compute, which checks the ticket again before it writes the figures. The static functions
 * hold no state: they turn figures into texts, or act on the project objects handed to them.
 */
#include "kit/Design/Format.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Results/RangeInspection.h"

#include <QFutureWatcher>
#include <cstdio>

#include "kit/Design/DateText.h"
#include "kit/Design/IcuText.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectParams.h"
#include "kit/Run/RunPanelMemory.h"
#include "kit/Results/ResultsFormat.h"
#include "kit/Results/Series.h"

namespace qm::kit {

RangeInspection::RangeInspection(ProjectFolders& folders, RunEntry run, QObject* parent)
    : QObject(parent), folders_(folders), run_(std::move(run)) {}

void RangeInspection::setRange(ClosedSpan<int64_t> range) {
    // An equal span returns before a ticket is taken, so a load already under way for it stays the
    // newest.
    if (range_ == range) return;
    range_ = range;
    const uint64_t ticket = tickets_.take();
    if (folder_) {
        compute(ticket);
        return;
    }
    // The watcher is a child of this object, which is also the connection's context, so destroying
    // the object ends both and the lambda can't run on a dead `this`.
    auto* watcher = new QFutureWatcher<std::shared_ptr<const core::RunFolder>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket] {
        watcher->deleteLater();
        // A later setRange has taken a newer ticket and runs its own load, so this result is
        // dropped without touching any field.
        if (!tickets_.isNewest(ticket)) return;
        try {
            // result() rethrows an exception stored in the future, which is why the read sits
            // inside the try.
            folder_ = watcher->future().result();
        } catch (const std::exception& e) {
            failure_ = std::string("The run can’t be read: ") + e.what();
            stats_.reset();
            emit changed();
            return;
        }
        if (!folder_) {
            failure_ = "The run can’t be read: the folder holds nothing.";
            emit changed();
            return;
        }
        compute(ticket);
    });
    // Set after connect, the order Qt asks for, so the finished signal can't be missed.
    watcher->setFuture(folders_.runFolder(run_));
}

void RangeInspection::compute(uint64_t ticket) {
    // compute needs both the folder and a span; the dereferences below rely on this check.
    if (!tickets_.isNewest(ticket) || !folder_ || !range_) return;
    const EquityCurve curve(folder_->daily, folder_->benchmark ? &*folder_->benchmark : nullptr);
    auto stats = RangeStats::make(curve, folder_->daily, folder_->trades, range_->lower, range_->upper);
    if (stats) {
        stats_ = std::move(stats);
        failure_.reset();
    } else {
        // An empty span clears the old figures, so stats and failure are not both set when compute
        // is done.
        stats_.reset();
        failure_ = emptyRange;
    }
    emit changed();
}

std::string RangeInspection::note(const RangeStats& stats, const QLocale& locale) {
    return DateText::day(stats.first, locale) + " to " + DateText::day(stats.last, locale) + " \u00b7 " +
           IcuText::counted(stats.days, "trading day", "trading days", locale);
}

std::string RangeInspection::benchmarkLabel(const core::RunFolder* folder) {
    if (folder)
        if (auto name = ResultsFormat::benchmarkName(*folder)) return *name;
    return "Benchmark";
}

std::optional<std::string> RangeInspection::difference(const RangeStats& stats) {
    if (!stats.strategyReturn || !stats.benchmarkReturn) return std::nullopt;
    std::string buffer = Format::signedRatio((*stats.strategyReturn - *stats.benchmarkReturn) * 100, 1);
    // No difference reads "+0.0 pts": a difference always carries its sign here.
    if (!buffer.empty() && buffer[0] != '+' && buffer[0] != '-' && buffer.rfind("\u2212", 0) != 0) buffer.insert(0, "+");
    buffer += " pts";
    std::string out;
    // Going byte by byte can't split a character, because in UTF-8 the byte of an ASCII hyphen
    // never occurs inside a longer sequence.
    for (const char* c = buffer.c_str(); *c; ++c) {
        if (*c == '-') out += "\u2212";
        else out += *c;
    }
    return out;
}

Tone RangeInspection::tone(const std::string& text) {
    if (text.empty()) return Tone::neutral;
    if (text[0] == '+') return Tone::gain;
    // The minus sign U+2212 takes several bytes, so it is matched as a prefix: rfind with position
    // 0 tests only the start of the text.
    if (text[0] == '-' || text.rfind("\u2212", 0) == 0) return Tone::loss;
    return Tone::neutral;
}

std::string RangeInspection::ticker(const core::TradeRow& trade, const core::RunFolder* folder) {
    // The ticker needs the folder, a record of the security and a ticker on the entry day; if one
    // is absent, the id is shown.
    if (folder)
        if (const auto* info = folder->security(trade.security))
            if (auto t = info->ticker(trade.entry.day)) return *t;
    return "#" + trade.security.description();
}

std::string RangeInspection::runHelp(const RangeStats& stats, const std::string& script, const QLocale& locale) {
    return "Set the period to " + DateText::day(stats.first, locale) + " \u2013 " + DateText::day(stats.last, locale) +
           " and run " + script + " (Ctrl+R)";
}

void RangeInspection::runOnRange(const RunParts& parts, const RangeStats& stats) {
    ProjectFile copy = parts.contents.file();
    copy.run.start = stats.first;
    copy.run.end = stats.last;
    try {
        // Settings are handed over only when the dates really change the file; a span equal to the
        // present period goes straight to the run.
        if (copy != parts.contents.file()) parts.params.useRunSettings(copy.run);
    } catch (const std::exception& e) {
        parts.panel.setSettingsProblem(std::string(e.what()));
        return;
    }
    // Reached only when the settings are in place, so a problem left by an earlier attempt no
    // longer applies.
    if (parts.panel.settingsProblem()) parts.panel.setSettingsProblem(std::nullopt);
    // Calling an empty std::function throws, hence the test.
    if (parts.runSelection) parts.runSelection();
}

void RangeInspection::clearRange(ProjectComparisons& comparisons, ProjectTabs& tabs, const std::string& folderName) {
    // This is a copy, edited and handed back whole; setTimelines is called only if the run had a
    // span to forget.
    auto timelines = comparisons.timelines();
    if (auto it = timelines.find(folderName); it != timelines.end() && it->second.range) {
        it->second.range.reset();
        comparisons.setTimelines(std::move(timelines));
    }
    if (tabs.inspectorTab() != InspectorTab::info) tabs.setInspectorTab(InspectorTab::info);
}

}  // namespace qm::kit
