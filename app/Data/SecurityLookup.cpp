/*
 * Puts a search field and its list of matches beside the picked security's facts, close line and
 * quality findings. Two asynchronous tasks feed it: a delayed search asks the engine for matches,
 * fills the list and settles the pick, and a load then gets the pick's bars through the history
 * cache. Each task takes a number from its own ticket counter, and an answer whose number is no
 * longer the newest is dropped. Both write their result into members and redraw the detail from
 * those. The first search waits until the widget is first shown.
 */
#include "app/Data/SecurityLookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/Design/ElidedLabel.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Design/TextLabel.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/LookupWords.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectFigureLinks.h"
#include "kit/Model/ProjectData.h"
#include "kit/Results/CloseLine.h"
#include "kit/Trades/BarHistoryCache.h"

namespace qm::app {

namespace {

QString lookupText(const std::string& text) { return QString::fromStdString(text); }

// Takes the size and weight of the given style and swaps the family. The style hint lets Qt pick
// another fixed-width font where no family called "monospace" exists.
QFont lookupMono(TextStyle style) {
    QFont f = Fonts::style(style);
    f.setFamily(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    return f;
}

// A symbol beside a text, as one row.
QWidget* lookupSymbolLine(const QString& symbol, const QString& text, TextStyle style, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* icon = new QLabel(row);
    // The icon is as tall as one line of the text, so aligning it to the top keeps it beside the
    // first line when the text wraps.
    const int size = QFontMetrics(Fonts::style(style)).height();
    icon->setPixmap(Symbols::pixmap(symbol, Palette::secondary(row->palette()), size, row->devicePixelRatioF()));
    auto* label = textLabel(text, style, true, true, row);
    h->addWidget(icon, 0, Qt::AlignTop);
    h->addWidget(label, 1);
    return row;
}

// A security's name in the secondary body style, on one line, cut with an ellipsis where its
// room is short of it.
QLabel* securityName(const QString& text, QWidget* parent) {
    auto* name = new ElidedLabel(text, parent);
    name->setFont(Fonts::style(TextStyle::body));
    QPalette p = name->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(p));
    name->setPalette(p);
    return name;
}

}  // namespace

// ---- Close line ----

CloseLineView::CloseLineView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("close-line"));
    setMinimumHeight(40);
}

// Takes the closes by value and keeps them, since painting happens later: update() only schedules
// a repaint.
void CloseLineView::setCloses(std::vector<double> closes, bool log) {
    closes_ = std::move(closes);
    log_ = log;
    update();
}

void CloseLineView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::withAlpha(Palette::quaternary(palette()), 0.3));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    // The points are worked out at each paint from the current width and height, so a resize
    // rescales the line without new closes. With no points, just the rounded background is drawn.
    const auto points = kit::CloseLine::points(closes_, log_, width(), height());
    if (points.empty()) return;
    // A one-point line is stroked by the painter's fast path, antialiased, without building an
    // outline of the whole path first.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Palette::accent(palette()), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(points.data(), int(points.size()));
}

// ---- Look-up ----

SecurityLookup::SecurityLookup(SecurityLookupModels models, std::optional<core::QualityReport> quality,
                               kit::BarHistoryCache* cache, QWidget* parent)
    : QWidget(parent), models_(models), cache_(cache ? *cache : kit::BarHistoryCache::shared()),
      quality_(std::move(quality)) {
    setObjectName(QStringLiteral("security-lookup"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* heading = new QVBoxLayout();
    heading->setSpacing(2);
    auto* title = textLabel(QStringLiteral("Securities"), TextStyle::title3, false, false, this);
    title->setFont(Fonts::pageTitle());
    heading->addWidget(title);
    heading->addWidget(textLabel(QStringLiteral("Look one up by its ticker or name: its prices over its whole "
                                                "history, and what the quality report found in it."),
                                 TextStyle::body, true, true, this));
    column->addLayout(heading);

    auto* row = new QHBoxLayout();
    row->setSpacing(16);
    auto* left = new QWidget(this);
    // The left side keeps its width; the detail takes the rest of the row through its stretch of
    // 1.
    left->setFixedWidth(280);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(4);
    search_ = new QLineEdit(left);
    search_->setPlaceholderText(QStringLiteral("Ticker or name"));
    search_->setClearButtonEnabled(true);
    search_->setAccessibleName(QStringLiteral("Ticker or name"));
    leftColumn->addWidget(search_);
    list_ = new QListWidget(left);
    list_->setObjectName(QStringLiteral("found-securities"));
    list_->setAccessibleName(QStringLiteral("Found securities"));
    list_->setFixedHeight(260);
    list_->setAlternatingRowColors(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    leftColumn->addWidget(list_);
    moreNote_ = textLabel(QStringLiteral("More match: type more of the ticker or name."), TextStyle::caption, true,
                          true, left);
    // Hidden until an answer says there are more matches than it returned; fillList() then sets
    // its visibility.
    moreNote_->hide();
    leftColumn->addWidget(moreNote_);
    leftColumn->addStretch(1);
    row->addWidget(left, 0, Qt::AlignTop);

    detailStack_ = new QStackedWidget(this);
    // The empty detail.
    empty_ = new QWidget(detailStack_);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->addStretch(1);
    auto* emptyIcon = new QLabel(empty_);
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyIcon->setPixmap(Symbols::pixmap(QStringLiteral("magnifyingglass"), Palette::secondary(palette()), 32,
                                         devicePixelRatioF()));
    emptyColumn->addWidget(emptyIcon);
    emptyTitle_ = textLabel(QStringLiteral("No Security"), TextStyle::title3, false, false, empty_);
    emptyTitle_->setFont(Fonts::pageTitle());
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle_);
    emptyText_ = textLabel({}, TextStyle::body, true, true, empty_);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText_);
    emptyColumn->addStretch(1);
    detailStack_->addWidget(empty_);

    // The picked security.
    shown_ = new QWidget(detailStack_);
    shownColumn_ = new QVBoxLayout(shown_);
    shownColumn_->setContentsMargins(0, 0, 0, 0);
    shownColumn_->setSpacing(8);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    ticker_ = new QLabel(shown_);
    ticker_->setFont(lookupMono(TextStyle::headline));
    ticker_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    name_ = securityName({}, shown_);
    name_->setMinimumWidth(40);
    // The name's own length is ignored in the layout, so a long name is cut instead of widening
    // the view. The 40-point minimum keeps a little of it visible beside the buttons.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    copy_ = new QPushButton(QStringLiteral("Copy Ticker"), shown_);
    showOnChart_ = new QPushButton(QStringLiteral("Show on Chart"), shown_);
    header->addWidget(ticker_, 0, Qt::AlignBaseline);
    header->addWidget(name_, 1, Qt::AlignBaseline);
    header->addSpacing(8);
    header->addWidget(copy_);
    header->addWidget(showOnChart_);
    shownColumn_->addLayout(header);
    auto* factsRow = new QHBoxLayout();
    facts_ = textLabel({}, TextStyle::callout, true, false, shown_);
    facts_->setObjectName(QStringLiteral("security-facts"));
    logScale_ = new QCheckBox(QStringLiteral("Log scale"), shown_);
    factsRow->addWidget(facts_, 1, Qt::AlignBaseline);
    factsRow->addSpacing(8);
    factsRow->addWidget(logScale_, 0, Qt::AlignBaseline);
    shownColumn_->addLayout(factsRow);
    chart_ = new QStackedWidget(shown_);
    chart_->setFixedHeight(170);
    line_ = new CloseLineView(chart_);
    problem_ = textLabel({}, TextStyle::body, true, true, chart_);
    problem_->setAlignment(Qt::AlignCenter);
    auto* progressPage = new QWidget(chart_);
    auto* progressLayout = new QVBoxLayout(progressPage);
    auto* bar = new QProgressBar(progressPage);
    // A range of 0 to 0 makes Qt show a busy bar with no percentage, as the load reports no
    // progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    progressLayout->addWidget(bar, 0, Qt::AlignCenter);
    progress_ = progressPage;
    blank_ = new QWidget(chart_);
    // The chart area has four pages in one fixed height, so switching between line, problem,
    // progress and blank doesn't move what stands below. showChart() picks the page.
    for (QWidget* page : {static_cast<QWidget*>(line_), static_cast<QWidget*>(problem_), progress_, blank_})
        chart_->addWidget(page);
    shownColumn_->addWidget(chart_);
    shownColumn_->addStretch(1);
    detailStack_->addWidget(shown_);
    row->addWidget(detailStack_, 1);
    column->addLayout(row);

    delay_ = new QTimer(this);
    // Being single-shot and restarted at each edit, the timer fires once after typing pauses: "a"
    // then "ab" typed within the interval sends one search, for "ab".
    delay_->setSingleShot(true);
    delay_->setInterval(searchDelayMs);
    connect(delay_, &QTimer::timeout, this, [this] { search(); });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The query is kept even before the first showing, when restartSearch() doesn't start the
        // timer; the first search then uses it.
        query_ = text.toStdString();
        restartSearch();
    });
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // Clearing and refilling the list also changes its current item. Without the filling_
        // check those changes would come back here as picks and call fillList() again from inside
        // itself.
        if (filling_ || !item) return;  // a cleared selection keeps the picked security
        choose(core::SecurityID{item->data(Qt::UserRole).toLongLong()});
    });
    connect(copy_, &QPushButton::clicked, this, [this] {
        if (!picked_) return;
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(lookupText(picked_->ticker));
    });
    connect(showOnChart_, &QPushButton::clicked, this, [this] {
        if (picked_) models_.figureLinks.showSecurityOnChart(picked_->id);
    });
    // Switching the scale redraws the bars already held; nothing is loaded again.
    connect(logScale_, &QCheckBox::toggled, this, [this] { showChart(); });
    connect(&models_.data, &kit::ProjectData::changed, this, &SecurityLookup::dataChanged);
    connect(&models_.contents, &kit::ProjectContents::changed, this, [this](const QString& member) {
        if (member == QLatin1String("runs")) showChartButton();
    });
    // Records the data at hand at construction, so that a later change signal restarts the tasks
    // only if the data really differs.
    shownData_ = dataKey();
    // Comes last because it writes to the widgets made above. With nothing picked yet it shows the
    // empty page.
    showPicked();
}

QWidget* SecurityLookup::detail() const { return detailStack_->currentWidget(); }

QWidget* SecurityLookup::chartPage() const { return chart_->currentWidget(); }

// Finds the lines by the object name that showFindings() gives them, so the count above them and
// the "found nothing" line aren't included. Without a findings block the list is empty.
QStringList SecurityLookup::findingTexts() const {
    QStringList out;
    if (!findingsBlock_) return out;
    for (auto* label : findingsBlock_->findChildren<QLabel*>(QStringLiteral("finding-line"))) out << label->text();
    return out;
}

void SecurityLookup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears, for instance after a tab change; the flag
    // keeps later ones from searching again.
    if (started_) return;
    // The tasks start when the view first appears: the search of the empty query, then the
    // history of what it picks.
    started_ = true;
    restartSearch();
}

// Identifies what the figures depend on: the data's fingerprint and the lockbox cutoff.
// Fingerprint "f" without a cutoff gives "f|", and with one the cutoff's date follows the bar, so
// moving the cutoff alone counts as other data. No open data gives nullopt, which equals no key.
std::optional<std::string> SecurityLookup::dataKey() const {
    const auto& open = models_.data.openData();
    if (!open) return std::nullopt;
    const auto cutoff = open->lockbox ? open->lockbox->cutoff() : std::nullopt;
    return open->fingerprint + "|" + (cutoff ? cutoff->iso() : std::string());
}

void SecurityLookup::dataChanged(const QString& member) {
    if (member != QLatin1String("openData")) return;
    const auto now = dataKey();
    // The signal can come without a change that matters here; an equal key keeps the list, the
    // pick and the loaded bars.
    if (now == shownData_) return;
    shownData_ = now;
    // Other data: both tasks start over.
    if (started_) restartSearch();
    historyFor_.reset();
    // Loads the present pick again at once, without waiting for the search. If the new answer
    // still holds that security, historyFor_ already matches it and no second load follows.
    load();
}

void SecurityLookup::restartSearch() {
    // Raising the ticket here, not just when the search is sent, also drops an answer that arrives
    // during the delay, which would be for the old query or the old data.
    ++searchTicket_;  // an answer on its way is dropped
    if (started_) delay_->start();
}

void SecurityLookup::search() {
    const uint64_t ticket = ++searchTicket_;
    QFuture<core::FoundSecurities> asked;
    try {
        // Asks for at most searchLimit matches. If the call itself throws, no watcher is made and
        // the list stays as it was, though the raised ticket has already dropped any earlier
        // answer.
        asked = models_.engine.find(query_, searchLimit);
    } catch (...) {
        return;
    }
    ++searchesSent_;
    auto* watcher = new QFutureWatcher<core::FoundSecurities>(this);
    // Connected before setFuture() so that the finished signal can't be missed. The watcher is a
    // child of this widget and the widget is the connection's context, so destroying the widget
    // ends both.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket] {
        watcher->deleteLater();
        // A newer query or newer data has raised the ticket since this search was sent, so its
        // answer no longer fits.
        if (ticket != searchTicket_) return;
        core::FoundSecurities answer;
        try {
            QFuture<core::FoundSecurities> f = watcher->future();
            // The future has finished, so this doesn't block; it rethrows an exception the future
            // carries. A cancelled future holds no result, and result() must not be called on it,
            // hence the count check.
            f.waitForFinished();
            if (f.resultCount() == 0) return;
            answer = f.result();
        } catch (...) {
            return;  // a failed search leaves the list and the detail as they were
        }
        // Counts answers that were used; dropped, failed and cancelled ones have returned above.
        ++searchesAnswered_;
        found_ = std::move(answer.results);
        more_ = answer.more;
        // The picked security stays picked when the answer holds it, with what the answer says of
        // it: other data may hold it over other days.
        std::optional<core::FoundSecurity> keep;
        if (picked_)
            for (const auto& f : found_)
                if (f.id == picked_->id) keep = f;
        // When the old pick isn't in the answer, the first match takes its place. With 7 picked,
        // an answer of 3 and 9 picks 3, while an answer of 3 and 7 keeps 7. An empty answer leaves
        // nothing picked.
        if (!keep && !found_.empty()) keep = found_.front();
        // Compares with the security last loaded for. Going from 7 to 3 loads, keeping 7 doesn't,
        // and an empty answer after 7 differs as well, so load() runs and clears the old bars.
        const bool otherPick = (keep ? std::optional(keep->id) : std::nullopt) != historyFor_;
        picked_ = keep;
        // Needs found_, more_ and picked_ already set, since it marks the picked row while
        // filling.
        fillList();
        showPicked();
        if (otherPick) load();
        emit searched();
    });
    watcher->setFuture(asked);
}

// Picks a security from the last answer; an id not in it changes nothing. Picking the one already
// picked refreshes the texts but keeps its loaded bars.
void SecurityLookup::choose(core::SecurityID id) {
    for (const auto& f : found_)
        if (f.id == id) {
            const bool other = !picked_ || picked_->id != id;
            picked_ = f;
            fillList();
            showPicked();
            if (other) load();
            return;
        }
}

void SecurityLookup::load() {
    // Raised before the early returns too, so a history still on its way for the previous pick is
    // dropped even when there is nothing to load now.
    const uint64_t ticket = ++historyTicket_;
    // Both are cleared first, so the previous security's line or problem can't appear under the
    // new ticker. With neither set, showChart() shows the progress page.
    bars_.reset();
    barsProblem_.reset();
    // Remembers which security this load is for, which the next search answer compares its pick
    // with.
    historyFor_ = picked_ ? std::optional(picked_->id) : std::nullopt;
    const auto& open = models_.data.openData();
    if (!picked_ || !open) {
        showPicked();
        return;
    }
    const core::SecurityID security = picked_->id;
    const auto key = kit::BarHistoryCache::Key::of(*open, security);
    // The open data goes with the project window; its engine may go with it.
    QPointer<const kit::ProjectData> data(&models_.data);
    QPointer<kit::EngineClient> engine(&models_.engine);
    QFuture<core::Bars> history;
    try {
        // The function given to the cache holds guarded pointers and not this widget. QPointer
        // turns null when its object is destroyed, so a call after that throws this message
        // instead of reaching a dead engine.
        history = cache_.history(key, [data, engine, security]() -> QFuture<core::Bars> {
            if (!data || !engine) throw std::runtime_error("The project window has closed.");
            return engine->bars(security);
        });
    } catch (const std::exception& e) {
        // A request that fails at once is shown the same way as one that fails later: its message
        // takes the place of the line.
        barsProblem_ = e.what();
        showPicked();
        return;
    }
    auto* watcher = new QFutureWatcher<core::Bars>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket] {
        watcher->deleteLater();
        // Another pick or other data has started a newer load, and these bars belong to the
        // earlier one.
        if (ticket != historyTicket_) return;
        try {
            QFuture<core::Bars> f = watcher->future();
            f.waitForFinished();
            // A future without a result, such as a cancelled one, is turned into a problem with
            // words; otherwise the progress page would stay up.
            if (f.resultCount() == 0) throw std::runtime_error("The engine gave no prices.");
            bars_ = f.result();
        } catch (const std::exception& e) {
            barsProblem_ = e.what();
        } catch (...) {
            barsProblem_ = "The prices couldn\u2019t be read.";
        }
        // By now either bars_ or barsProblem_ is set, so the progress page gives way, and the
        // facts line can include the number of days.
        showPicked();
        emit historyShown();
    });
    watcher->setFuture(history);
    // Shows the new pick while its bars load. A watcher reports through the event loop, even for a
    // future that is already finished, so this runs before the handler above.
    showPicked();
}

void SecurityLookup::fillList() {
    // Held from before clear() until the last row is in, as both clear() and setCurrentItem() emit
    // the signal that would otherwise pick a security.
    filling_ = true;
    list_->clear();
    for (const auto& f : found_) {
        auto* item = new QListWidgetItem(list_);
        // The id travels with the row as a 64-bit integer, and the selection handler reads it back
        // from the same role.
        item->setData(Qt::UserRole, qlonglong(f.id.rawValue));
        item->setToolTip(lookupText(f.ticker + "  " + f.name));
        auto* cell = new QWidget;
        // The cell lies over its row, so the mouse must pass through it for the list to see the
        // click and select the row.
        cell->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* h = new QHBoxLayout(cell);
        h->setContentsMargins(6, 2, 6, 2);
        h->setSpacing(8);
        auto* ticker = new QLabel(lookupText(f.ticker), cell);
        ticker->setFont(lookupMono(TextStyle::body));
        auto* name = securityName(lookupText(f.name), cell);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(ticker);
        h->addWidget(name, 1);
        // A hint of zero width keeps a long name from making the list scroll sideways; just the
        // height comes from the cell.
        item->setSizeHint(QSize(0, cell->sizeHint().height()));
        // The list takes ownership of the cell, which is why it is made without a parent; clear()
        // removes it with its row.
        list_->setItemWidget(item, cell);
        if (picked_ && picked_->id == f.id) list_->setCurrentItem(item);
    }
    moreNote_->setVisible(more_);
    filling_ = false;
}

void SecurityLookup::showPicked() {
    if (!picked_) {
        // Also the text before the first answer, when query_ is still empty.
        emptyText_->setText(lookupText(kit::LookupWords::nothingFound(query_)));
        detailStack_->setCurrentWidget(empty_);
        return;
    }
    detailStack_->setCurrentWidget(shown_);
    ticker_->setText(lookupText(picked_->ticker));
    name_->setText(lookupText(picked_->name));
    name_->setToolTip(lookupText(picked_->name));
    // The count of days is passed once the bars are there; until then, and after a failed load,
    // the facts go without it.
    facts_->setText(lookupText(kit::LookupWords::factsLine(
        *picked_, bars_ ? std::optional<size_t>(bars_->dates.size()) : std::nullopt)));
    showChartButton();
    showChart();
    showFindings();
}

// Depends on whether the project has runs as well as on the pick's ticker, so it is called both
// when the pick is shown and when the runs change.
void SecurityLookup::showChartButton() {
    const bool runs = !models_.contents.runs().empty();
    showOnChart_->setEnabled(runs);
    showOnChart_->setToolTip(runs && picked_ ? QStringLiteral("Show %1 on the Chart of the run the Project view shows")
                                                   .arg(lookupText(picked_->ticker))
                                             : QStringLiteral("Run a script first: the Chart is a run\u2019s"));
}

void SecurityLookup::showChart() {
    // A line needs two points. The order settles the rest: a problem shows its text, no bars and
    // no problem means still loading, and loaded bars with 0 or 1 dates give the blank page.
    if (bars_ && bars_->dates.size() >= 2) {
        line_->setCloses(kit::CloseLine::closes(*bars_), logScale_->isChecked());
        if (picked_) line_->setAccessibleName(lookupText(kit::LookupWords::chartName(*picked_)));
        chart_->setCurrentWidget(line_);
    } else if (barsProblem_) {
        problem_->setText(lookupText(*barsProblem_));
        chart_->setCurrentWidget(problem_);
    } else if (!bars_) {
        chart_->setCurrentWidget(progress_);
    } else {
        chart_->setCurrentWidget(blank_);
    }
}

// Replaces the report and rebuilds just the findings; nullopt takes the block away. The chart and
// the facts don't depend on the report.
void SecurityLookup::setQuality(std::optional<core::QualityReport> quality) {
    quality_ = std::move(quality);
    showFindings();
}

void SecurityLookup::showFindings() {
    // The block is rebuilt whole each time. Deleting it also takes it out of the column, so blocks
    // don't pile up, and the pointer is nulled because the next line may return without making a
    // new one.
    delete findingsBlock_;
    findingsBlock_ = nullptr;
    if (!quality_ || !picked_) return;
    findingsBlock_ = new QWidget(shown_);
    findingsBlock_->setObjectName(QStringLiteral("security-findings"));
    auto* v = new QVBoxLayout(findingsBlock_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    const auto findings = kit::LookupWords::findings(*quality_, picked_->id);
    if (findings.empty()) {
        v->addWidget(lookupSymbolLine(QStringLiteral("checkmark.circle"),
                                      QStringLiteral("The quality report found nothing in it."), TextStyle::callout,
                                      findingsBlock_));
    } else {
        // States the number of all findings, while the loop below lists no more than
        // listedFindings of them.
        auto* count = textLabel(lookupText(kit::LookupWords::findingsCount(findings.size())), TextStyle::callout,
                                false, false, findingsBlock_);
        QFont medium = count->font();
        medium.setWeight(QFont::Medium);
        count->setFont(medium);
        count->setObjectName(QStringLiteral("findings-count"));
        v->addWidget(count);
        for (size_t i = 0; i < findings.size() && i < kit::LookupWords::listedFindings; ++i) {
            auto* line = textLabel(lookupText(kit::LookupWords::findingLine(findings[i])), TextStyle::callout, false,
                                   true, findingsBlock_);
            // findingTexts() looks the lines up by this name, so the two must stay the same.
            line->setObjectName(QStringLiteral("finding-line"));
            v->addWidget(line);
        }
    }
    // After the chart, before the closing stretch.
    shownColumn_->insertWidget(shownColumn_->count() - 1, findingsBlock_);
}

}  // namespace qm::app
