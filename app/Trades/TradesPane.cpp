/*
 * Runs the Trades tab of one run: a header over a table with a chart, or over a full page for the
 * security and distribution views. The constructor reports a run without trades, shows a model
 * already held for the run, or has a worker make the parts of a new one. The last two meet in
 * showReview(), which builds the widgets and connects them to the model; its signals then drive
 * showView() and the chart loading, and a resize drives arrange(). Before showReview() there is no
 * model or header, so reload(), arrange() and the pickers test for that.
 */
#include "app/Trades/TradesPane.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSettings>
#include <QStackedLayout>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "app/Design/TableStyle.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Unavailable.h"
#include "app/Trades/SecurityResults.h"
#include "app/Trades/TradeChartPane.h"
#include "app/Trades/TradeDistribution.h"
#include "app/Trades/TradeExcursions.h"
#include "app/Trades/TradeTable.h"
#include "app/Trades/TradesHeader.h"
#include "kit/Design/Format.h"
#include "kit/Model/Project.h"
#include "kit/Trades/BarHistoryCache.h"

namespace qm::app {

TradesPane::TradesPane(const core::RunFolder& run, Project project, QWidget* parent)
    : TradesPane(run, nullptr, std::move(project), parent) {}

// The pointer is dereferenced at once, so it must not be null.
TradesPane::TradesPane(std::shared_ptr<const core::RunFolder> run, Project project, QWidget* parent)
    : TradesPane(*run, run, std::move(project), parent) {}

TradesPane::TradesPane(const core::RunFolder& run, std::shared_ptr<const core::RunFolder> shared, Project project,
                       QWidget* parent)
    : QWidget(parent), project_(std::move(project)) {
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    if (run.trades.empty()) {
        outer_->addWidget(new Unavailable(QStringLiteral("list.bullet.rectangle"), QStringLiteral("No Trades"),
                                          QStringLiteral("This run didn\u2019t enter a position."), this));
        return;
    }
    // The settings-backed store steps in when the caller supplies neither function. If one was
    // supplied, the other stays unset, and showReview() checks before calling either.
    if (!project_.loadColumns && !project_.saveColumns) {
        ColumnStore store = columnStore(projectFolderOf(run.url), run.portfolio.has_value());
        project_.loadColumns = store.load;
        project_.saveColumns = store.save;
    }
    if (auto held = kit::TradesModel::held(run.url)) {
        showReview(std::move(held));
        return;
    }
    // A new model's items are made on a worker; the tab says so meanwhile. The watcher goes with the
    // pane, so a pane closed or replaced for another run before then drops the result unseen.
    loadingView_ = loadingView();
    outer_->addWidget(loadingView_, 1);
    // The worker needs a run it co-owns, as the reference may be gone once the constructor has
    // returned. Without a shared run, this one is copied.
    std::shared_ptr<const core::RunFolder> held = shared ? std::move(shared) : std::make_shared<const core::RunFolder>(run);
    auto* watcher = new QFutureWatcher<kit::TradesModel::Parts>(this);
    // Connected before setFuture(), so a quick finish isn't missed. With the pane as context the
    // handler runs on the pane's thread: the worker makes the parts, and the model is put together
    // from them here.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher->future().resultCount() == 0) return;
        showReview(kit::TradesModel::model(watcher->future().takeResult()));
    });
    watcher->setFuture(QtConcurrent::run([run = std::move(held)] { return kit::TradesModel::parts(run); }));
}

QWidget* TradesPane::loadingView() {
    auto* w = busyView(QStringLiteral("Loading trades\u2026"), this);
    w->setObjectName(QStringLiteral("tradesLoading"));
    return w;
}

bool TradesPane::isLoading() const { return loadingView_ != nullptr; }

// Handles events in short slices, because the handler that removes the loading view needs the
// event loop. A pane without that view returns true at once; a timeout of 0 during loading returns
// false without handling an event.
bool TradesPane::waitForTrades(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (loadingView_ && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return !loadingView_;
}

void TradesPane::showReview(std::shared_ptr<kit::TradesModel> model) {
    if (loadingView_) {
        delete loadingView_;
        loadingView_ = nullptr;
    }
    model_ = std::move(model);
    auto* outer = outer_;

    header_ = new TradesHeader(model_, this);
    outer->addWidget(header_);
    outer->addWidget(divider(Qt::Horizontal, this));

    auto* body = new QWidget(this);
    split_ = new QBoxLayout(QBoxLayout::TopToBottom, body);
    split_->setContentsMargins(0, 0, 0, 0);
    split_->setSpacing(1);
    table_ = new TradeTable(model_, body);
    table_->setShowOnChart(project_.showOnChart);
    // Restored before columnsChanged is connected, so loading the saved columns doesn't write them
    // back.
    if (project_.loadColumns) table_->restoreColumnState(project_.loadColumns());
    connect(table_, &TradeTable::columnsChanged, this, [this] {
        if (project_.saveColumns) project_.saveColumns(table_->columnState());
    });
    chart_ = new TradeChartPane(model_, body);
    chart_->setContext({project_.openData, project_.showOnChart});
    split_->addWidget(table_, 1);
    split_->addWidget(chart_, 0);
    listBody_ = body;
    views_ = new QStackedLayout;
    views_->addWidget(body);
    outer->addLayout(views_, 1);
    // A different view goes through the model, whose viewChanged signal is connected to
    // showView(); for the same view, showView() is called directly.
    connect(header_, &TradesHeader::viewChosen, this, [this](kit::TradesView v) {
        if (v != model_->view())
            model_->setView(v);
        else
            showView();  // choosing the view again retries a failed breakdown
    });
    connect(model_.get(), &kit::TradesModel::viewChanged, this, &TradesPane::showView);
    connect(model_.get(), &kit::TradesModel::selectionChanged, this, [this] {
        const auto open = project_.openData ? project_.openData() : std::nullopt;
        model_->loadChart(project_.bars, open ? std::optional<std::string>(open->fingerprint) : std::nullopt,
                          kit::BarHistoryCache::shared());
    });
    arrange();
    reload();
    showView();
    // Emitted last, so a receiver finds the pane complete.
    emit tradesShown();
}

QString TradesPane::columnsKey(const std::filesystem::path& projectFolder, bool strategyColumn) {
    // Normalising gives one key to spellings such as /data/demo/ and /data/./demo: "trades.columns
    // /data/demo", or "trades.columns.strategies /data/demo" with the strategy column. The path is
    // appended after arg() has run, so a percent sign in it is left as it is.
    std::string path = std::filesystem::absolute(projectFolder).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return QStringLiteral("trades.columns%1 ").arg(strategyColumn ? QStringLiteral(".strategies") : QString()) +
           QString::fromStdString(path);
}

TradesPane::ColumnStore TradesPane::columnStore(const std::filesystem::path& projectFolder, bool strategyColumn,
                                                std::shared_ptr<QSettings> settings) {
    const QString key = columnsKey(projectFolder, strategyColumn);
    // QSettings reads "/" in a key as group levels: every read and write goes through this one key.
    auto with = [settings](const std::function<void(QSettings&)>& use) {
        if (settings) {
            use(*settings);
        } else {
            QSettings app;
            use(app);
        }
    };
    // Both functions hold copies of the key and the settings pointer, so they can outlive this
    // call. A key not stored yet loads as an empty array.
    ColumnStore store;
    store.load = [with, key] {
        QByteArray state;
        with([&](QSettings& s) { state = s.value(key).toByteArray(); });
        return state;
    };
    store.save = [with, key](const QByteArray& state) { with([&](QSettings& s) { s.setValue(key, state); }); };
    return store;
}

std::filesystem::path TradesPane::projectFolderOf(const std::filesystem::path& runFolder) {
    std::filesystem::path folder = runFolder.lexically_normal();
    // A trailing slash leaves an empty last component, dropped here so that parent_path() means
    // the run's parent. A run at /p/demo/x/r1/ gives /p/demo when x is runsFolderName, and
    // /p/demo/x otherwise.
    if (!folder.has_filename()) folder = folder.parent_path();
    const std::filesystem::path holder = folder.parent_path();
    if (holder.filename() == kit::Project::runsFolderName) return holder.parent_path();
    return holder;
}

void TradesPane::showView() {
    const kit::TradesView v = model_->view();
    // Table and excursions share the list page: one of them is hidden, and the chart stays.
    if (excursions_) excursions_->setVisible(v == kit::TradesView::excursions);
    table_->setVisible(v != kit::TradesView::excursions);
    if (v == kit::TradesView::list) {
        views_->setCurrentWidget(listBody_);
        return;
    }
    if (v == kit::TradesView::excursions) {
        // In the table's place, with the selected trade's chart beside or below; its points come
        // from the listed trades, so the engine's breakdown is not needed.
        if (!excursions_) {
            excursions_ = new TradeExcursions(model_, listBody_);
            split_->insertWidget(0, excursions_, 1);
            // A widget added to a parent already on screen starts hidden, and the visibility lines
            // above ran before this one existed.
            excursions_->show();
        }
        views_->setCurrentWidget(listBody_);
        return;
    }
    // Requested each time one of the two remaining views is shown. Without an analyze function the
    // page still opens.
    if (project_.analyze) {
        const auto open = project_.openData ? project_.openData() : std::nullopt;
        model_->loadBreakdown(project_.analyze, open ? std::optional<std::string>(open->store) : std::nullopt);
    }
    if (v == kit::TradesView::bySecurity) {
        if (!bySecurity_) {
            bySecurity_ = new SecurityResults(model_, project_.showSecurity, this);
            views_->addWidget(bySecurity_);
        }
        views_->setCurrentWidget(bySecurity_);
    } else if (v == kit::TradesView::distribution) {
        if (!distribution_) {
            distribution_ = new TradeDistribution(model_, this);
            views_->addWidget(distribution_);
        }
        views_->setCurrentWidget(distribution_);
    }
}

void TradesPane::reload() {
    if (!model_) return;
    const auto open = project_.openData ? project_.openData() : std::nullopt;
    const std::optional<std::string> fingerprint = open ? std::optional<std::string>(open->fingerprint) : std::nullopt;
    const std::optional<std::string> store = open ? std::optional<std::string>(open->store) : std::nullopt;
    if (project_.analyze) model_->loadDoubtful(project_.analyze, store, fingerprint);
    model_->loadChart(project_.bars, fingerprint, kit::BarHistoryCache::shared());
    if (chart_) chart_->refresh();
}

QString TradesPane::figuresText() const { return header_ ? header_->figuresText() : QString(); }

QLineEdit* TradesPane::searchField() const { return header_ ? header_->searchField() : nullptr; }
QComboBox* TradesPane::filterPicker() const { return header_ ? header_->filterMenu() : nullptr; }
QComboBox* TradesPane::viewPicker() const { return header_ ? header_->viewMenu() : nullptr; }
QComboBox* TradesPane::groupPicker() const { return header_ ? header_->groupMenu() : nullptr; }

bool TradesPane::chartBeside() const { return split_ && split_->direction() == QBoxLayout::LeftToRight; }

void TradesPane::arrange() {
    if (!split_) return;
    const double w = width(), h = height();
    if (w >= 1080) {
        split_->setDirection(QBoxLayout::LeftToRight);
        // Lifts the limits of the other direction first; a fixed height left over from the stacked
        // form would otherwise still bind the chart beside the table. The width is then 42
        // percent: 504 of 1200.
        chart_->setMinimumSize(0, 0);
        chart_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        chart_->setFixedWidth(int(std::lround(0.42 * w)));
    } else {
        split_->setDirection(QBoxLayout::TopToBottom);
        chart_->setMinimumSize(0, 0);
        chart_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // Half the height, kept within 240 and 520: a pane 400 high gives 240, 800 gives 400 and
        // 1200 gives 520.
        chart_->setFixedHeight(int(std::lround(std::min(std::max(0.5 * h, 240.0), 520.0))));
    }
}

void TradesPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

}  // namespace qm::app
