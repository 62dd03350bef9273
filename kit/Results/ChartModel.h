#pragma once
// The state of one run's Chart tab: the security and strategy charted, the chart built for them,
// whether it is loading or why there is none, the run's day choices for that security, the zoomed
// window of days, the lower line, the hidden lines, the hovered day and a day range waiting to be
// brought into view. One model per run, kept across visits among the few most recently used.
// GUI thread only; every change is announced by `changed`, but the hovered day's by `hoverChanged`.
#include <QFuture>
#include <QObject>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/assist/FoundSecurities.h"
#include "core/messages/Bars.h"
#include "core/results/ChoicesPick.h"
#include "core/results/DayChoices.h"
#include "core/results/TraceWritten.h"
#include "core/run/RunFolder.h"
#include "kit/Model/ClosedSpan.h"
#include "kit/Results/DayZoom.h"
#include "kit/Results/SecurityChart.h"

namespace qm::kit {

class BarHistoryCache;
class EngineClient;

class ChartModel : public QObject {
    Q_OBJECT
public:
    struct Label {
        std::string ticker;
        std::string name;
        friend bool operator==(const Label&, const Label&) = default;
    };
    struct Problem {
        enum class Kind { noBars, failed, noData };
        Kind kind = Kind::noData;
        std::string text;  // noBars: the ticker; failed: the message
        friend bool operator==(const Problem&, const Problem&) = default;
    };
    using Days = ClosedSpan<core::Day>;
    using Traded = SecurityChart::Traded;
    struct Place {
        size_t index = 0;
        size_t count = 0;
        friend bool operator==(const Place&, const Place&) = default;
    };

    // What loading needs of the engine.
    struct Source {
        std::function<QFuture<core::FoundSecurities>(const std::string& query, int64_t limit)> find;
        std::function<QFuture<core::Bars>(core::SecurityID)> bars;
        std::function<QFuture<core::TraceWritten>(const QString& run, core::SecurityID, std::optional<int64_t> strategy,
                                                  const QString& to)>
            trace;
        std::function<QFuture<core::DayChoices>(const QString& run, const core::ChoicesPick&, std::optional<int64_t>)>
            choices;
    };
    static Source engineSource(EngineClient& engine);

    // The run's model, reused from the recent ones (and made most recent) or new; at most four kept.
    static std::shared_ptr<ChartModel> model(const core::RunFolder& run);
    // The recent model of the run folder at `url`, without reordering.
    static std::shared_ptr<ChartModel> existing(const std::filesystem::path& url);
    static const std::vector<std::shared_ptr<ChartModel>>& recent();
    static constexpr size_t recentCount = 4;

    const core::RunFolder& run() const { return *run_; }
    const std::vector<Traded>& traded() const { return traded_; }
    const std::optional<core::SecurityID>& security() const { return security_; }
    const std::optional<int64_t>& strategy() const { return strategy_; }
    void setStrategy(std::optional<int64_t> strategy);
    const std::optional<Label>& label() const { return label_; }
    const std::optional<SecurityChart>& chart() const { return chart_; }
    bool loading() const { return loading_; }
    const std::optional<Problem>& problem() const { return problem_; }
    const std::optional<std::string>& noLines() const { return noLines_; }
    const std::map<core::Moment, core::DayChoices::Close>& choices() const { return choices_; }
    const std::optional<DayWindow>& zoom() const { return zoom_; }
    void setZoom(std::optional<DayWindow> zoom);
    const std::optional<std::string>& lowerLine() const { return lowerLine_; }
    void setLowerLine(std::optional<std::string> name);
    const std::set<std::string>& hidden() const { return hidden_; }
    void setHidden(std::set<std::string> hidden);
    const std::optional<int64_t>& hover() const { return hover_; }
    void setHover(std::optional<int64_t> day);
    const std::optional<Days>& focus() const { return focus_; }
    const std::optional<Days>& keep() const { return keep_; }
    const std::optional<int64_t>& shownTrade() const { return shownTrade_; }

    std::optional<Place> tradedPlace() const;
    std::vector<core::TradeRow> securityTrades() const;
    std::optional<SecurityChart::Line> lower() const;
    // The window shown: the zoom, or every day of the chart.
    DayWindow window() const;

    void show(core::SecurityID security, std::optional<int64_t> strategy = std::nullopt,
              std::optional<Days> days = std::nullopt);
    void carry(core::SecurityID security, std::optional<int64_t> strategy, std::optional<Days> days);
    // Shows what a Go Back returns to: the security and strategy with that window of days.
    void restore(core::SecurityID security, std::optional<int64_t> strategy, std::optional<DayWindow> zoom);
    bool canStepSecurity(int step) const;
    void stepSecurity(int step);
    std::optional<int64_t> tradeIndex(int step) const;
    bool stepTrade(int step);
    // Lane id ("possible_long", "possible_short") to the sentence of what became of the security
    // as an entry candidate on that day.
    std::map<std::string, std::string> choices(int64_t day) const;

    // Loads the chart of the security with the open data of `fingerprint` (none: no data open).
    // A newer load, or cancelLoad(), makes an older one stop at its next step without a change.
    // Trace files are written into `traces` and removed once read.
    // `lockboxCutoff` is the last day the open data's sealed lockbox lets through: histories
    // fetched under another cut-off are never shown.
    void load(const Source& source, const std::optional<std::string>& fingerprint, BarHistoryCache& cache,
              const std::filesystem::path& traces, std::optional<core::Day> lockboxCutoff = std::nullopt);
    void cancelLoad();

    // The range of indexes of `days` from the first day on or after the start to the last on or
    // before the end; nothing unless that covers two or more days.
    static std::optional<DayWindow> indices(const Days& range, const std::vector<core::Day>& days);
    // A message as a sentence: first letter upper-cased, a full stop added when missing.
    static std::string sentence(std::string text);

signals:
    void changed();
    // The hovered day alone changed (its own signal: it changes at pointer rate).
    void hoverChanged();

private:
    explicit ChartModel(const core::RunFolder& run);

    void applyFocus();
    void point(core::SecurityID security, std::optional<int64_t> strategy, std::optional<Days> days);
    std::vector<Traded> flipOrder() const;
    std::optional<Label> fallbackLabel(core::SecurityID security) const;
    void finishTrace(uint64_t load, core::SecurityID security, const core::Bars& bars, const core::RunTrace& trace,
                     const Source& source);
    void finishPrices(core::SecurityID security, const core::Bars& bars, const std::string& message);
    void fail(const std::string& message);
    void loadBars(uint64_t load, const Source& source, const std::string& fingerprint, BarHistoryCache& cache,
                  const std::filesystem::path& traces, std::optional<core::Day> lockboxCutoff);
    void loadChoices(uint64_t load, const Source& source, core::SecurityID security);
    template <class T>
    void assign(T& field, T value) {
        if (field == value) return;
        field = std::move(value);
        emit changed();
    }

    std::shared_ptr<const core::RunFolder> run_;
    std::vector<Traded> traded_;
    std::optional<core::SecurityID> security_;
    std::optional<int64_t> strategy_;
    std::optional<Label> label_;
    std::optional<SecurityChart> chart_;
    bool loading_ = false;
    std::optional<Problem> problem_;
    std::optional<std::string> noLines_;
    std::map<core::Moment, core::DayChoices::Close> choices_;
    int64_t strategies_ = 1;
    std::optional<DayWindow> zoom_;
    std::optional<std::string> lowerLine_;
    std::set<std::string> hidden_;
    std::optional<int64_t> hover_;
    std::optional<Days> focus_;
    std::optional<Days> keep_;
    std::optional<DayWindow> restoreZoom_;
    bool lookedForFirst_ = false;
    mutable std::optional<std::pair<int64_t, std::vector<Traded>>> flipCache_;
    std::optional<int64_t> shownTrade_;
    uint64_t load_ = 0;
};

}  // namespace qm::kit
