#include "app/Orders/OrdersTab.h"

#include <QApplication>
#include <QClipboard>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/Design/TextLabel.h"
#include "app/Design/Callout.h"
#include "app/Design/FigureList.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SidewaysScroll.h"
#include "app/Design/Tag.h"
#include "app/Design/Unavailable.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "app/Orders/CandidatesSection.h"
#include "app/Orders/OrderExports.h"
#include "app/Orders/OrderGrid.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/RunFolderName.h"
#include "kit/Results/OrderWords.h"
#include "kit/Trades/TradesModel.h"

namespace qm::app {

namespace {

QString oq(const std::string& s) { return QString::fromStdString(s); }

QLabel* ordersLabel(const QString& text, TextStyle style, QWidget* parent, bool secondary = false) {
    QLabel* l = textLabel(text, style, secondary, true, parent);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

std::optional<std::string> ordersFailureCode(const std::exception& e) {
    auto* engine = dynamic_cast<const kit::EngineError*>(&e);
    if (!engine || !engine->engineFailure() || !engine->engineFailure()->details) return std::nullopt;
    const auto& j = engine->engineFailure()->details->json();
    if (!j.is_object() || !j.contains("code") || !j["code"].is_string()) return std::nullopt;
    return j["code"].get<std::string>();
}

// The engine dropped the data it had open: its files went away or changed under it.
bool dataWentAway(const std::exception& e) {
    auto* engine = dynamic_cast<const kit::EngineError*>(&e);
    return engine && engine->engineFailure() && engine->engineFailure()->code == core::EngineErrorCode::storeError;
}

// An order grid in a page narrower than its columns scrolls sideways on its own, the page's title,
// buttons and totals staying in view; Tab goes to the grid, not to its scroller.
QWidget* sideways(OrderGrid* grid, QWidget* page) {
    auto* scroll = new SidewaysScroll(grid, true, page);
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

}  // namespace

OrdersTab::OrdersTab(OrdersTabModels project, std::filesystem::path runFolder, core::Currency currency, QWidget* parent)
    : QWidget(parent), project_(std::move(project)), run_(std::move(runFolder)), currency_(std::move(currency)) {
    const std::string folderName = run_.filename().string();
    auto parsed = kit::parseRunFolderName(folderName);
    script_ = parsed ? parsed->script : folderName;
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    // Other data, or data that now ends on another day, gives other orders; reopening the same
    // data gives the same ones and asks the engine nothing.
    connect(&project_.data, &kit::ProjectData::changed, this, [this](const QString& member) {
        if (member == QLatin1String("openData") && loadedKey_ && *loadedKey_ != key()) load();
        // Without open data the tab shows why, as the window learns it.
        else if (member == QLatin1String("dataProblem") && loadedKey_ && !project_.data.openData() &&
                 project_.data.dataProblem())
            load();
    });
    present();
}

std::string OrdersTab::script() const {
    if (scriptSet_) return script_;
    if (auto listed = project_.folders.runEntry(run_.filename().string())) return listed->script;
    // A walk-forward's joined out-of-sample run lies in the study's folder, under a name of its own.
    if (auto study = project_.folders.searchEntry(run_.parent_path().filename().string())) return study->script;
    return script_;
}

void OrdersTab::setDataBehindBar(QWidget* bar) {
    delete dataBehindBar_;
    dataBehindBar_ = bar;
    if (bar) outer_->insertWidget(0, bar);
}

OrdersTab::Key OrdersTab::key() const {
    Key k{run_.filename().string(), std::nullopt, std::nullopt};
    if (const auto& open = project_.data.openData()) {
        k.data = open->fingerprint;
        k.through = open->lastDate;
    }
    return k;
}

void OrdersTab::load() {
    const uint64_t ticket = tickets_.take();
    loadedKey_ = key();
    // The previous answer stays on screen while the new one loads; an earlier failure does not.
    if (failure_ || noOrders_) {
        failure_.reset();
        noOrders_ = false;
        if (!orders_) present();
    }
    // The engine lists orders on the data the project has open. When the project can't open its data
    // (its entry gone from the library) the window's own sentence says why, rather than the engine's
    // about a store it no longer finds, and the orders load once the data is open again.
    if (!project_.data.openData() && project_.data.dataProblem()) {
        orders_.reset();
        noOrders_ = false;
        failure_ = project_.data.dataProblem();
        present();
        emit loadShown();
        return;
    }
    auto* watcher = new QFutureWatcher<core::NextOrders>(this);
    connect(watcher, &QFutureWatcher<core::NextOrders>::finished, this, [this, watcher, ticket] {
        watcher->deleteLater();
        if (!tickets_.isNewest(ticket)) return;
        QFuture<core::NextOrders> f = watcher->future();
        try {
            f.waitForFinished();
            if (f.resultCount() == 0) throw std::runtime_error("The engine gave no orders.");
            orders_ = f.result();
            failure_.reset();
            noOrders_ = false;
        } catch (const std::exception& e) {
            orders_.reset();
            failure_ = e.what();
            noOrders_ = kit::OrderWords::meansNoOrders(ordersFailureCode(e));
            if (dataWentAway(e)) {
                // The data's folder moved or was deleted (or its files changed) under the engine:
                // the window looks for its data again, and the tab says what it found in the
                // project's own words; the orders load again for whatever data is open then.
                failure_ = awaySentence();
                whenDataChecked();
            }
        }
        present();
        emit loadShown();
    });
    watcher->setFuture(project_.engine.orders(QString::fromStdString(run_.string())));
}

std::string OrdersTab::awaySentence() const {
    if (const auto& problem = project_.data.dataProblem()) return *problem;
    const auto& name = project_.contents.file().data;
    if (name && !project_.library.entry(*name))
        return "The data \u201c" + *name + "\u201d is not in the data library.";
    return "The project\u2019s data changed on disk after it was opened. It is being opened again.";
}

void OrdersTab::whenDataChecked() {
    const uint64_t ticket = tickets_.take();
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, ticket] {
        watcher->deleteLater();
        if (!tickets_.isNewest(ticket)) return;  // the tab loaded again meanwhile, for changed data
        if (project_.data.openData()) {
            load();
            return;
        }
        failure_ = awaySentence();
        present();
        emit loadShown();
    });
    watcher->setFuture(project_.data.openProjectData());
}

OrderExports& OrdersTab::exports() {
    if (!exports_) {
        // One per project, so that an export outlives the tab that started it.
        exports_ = project_.live.findChild<OrderExports*>(QString(), Qt::FindDirectChildrenOnly);
        if (!exports_) exports_ = new OrderExports(&project_.live, window(), project_.live);
    }
    return *exports_;
}

void OrdersTab::copy() {
    auto* watcher = new QFutureWatcher<core::NextOrders>(this);
    connect(watcher, &QFutureWatcher<core::NextOrders>::finished, this, [this, watcher] {
        watcher->deleteLater();
        QFuture<core::NextOrders> f = watcher->future();
        try {
            f.waitForFinished();
            if (f.resultCount() == 0) throw std::runtime_error("The engine gave no order list.");
            // The engine's list as it renders it; an answer without one empties the clipboard.
            QApplication::clipboard()->setText(oq(f.result().text.value_or(std::string())));
        } catch (const std::exception& e) {
            // The clipboard keeps what it held; the alert says why.
            auto* alert = new QMessageBox(QMessageBox::Warning, QString(), QStringLiteral("The orders couldn\u2019t be copied."),
                                          QMessageBox::Ok, this);
            alert->setObjectName(QStringLiteral("copy-failed"));
            alert->setInformativeText(oq(e.what()));
            alert->setAttribute(Qt::WA_DeleteOnClose);
            alert->setWindowModality(Qt::WindowModal);
            alert->open();
            emit copyFailed(oq(e.what()));
            return;
        }
        if (copy_) {
            copy_->setText(QStringLiteral("Copied"));
            QTimer::singleShot(2000, copy_, [b = copy_] { b->setText(QStringLiteral("Copy as CSV")); });
        }
        emit copied();
    });
    watcher->setFuture(project_.engine.orders(QString::fromStdString(run_.string()), core::OrderTemplate::list()));
}

void OrdersTab::present() {
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    // The candidates outlive a reload of the orders: they load again only for other data.
    if (candidates_) {
        candidates_->hide();
        candidates_->setParent(this);
    }
    copy_ = nullptr;
    export_ = nullptr;
    auto* scroll = new QScrollArea(this);
    scroll->setAccessibleName(QStringLiteral("Orders"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 16, 24, 16);
    col->setSpacing(16);
    scroll->setWidget(page);
    content_ = scroll;
    outer_->addWidget(scroll);

    // Centred in the tab, at least 320 points high.
    auto placeholder = [&](QWidget* view) {
        view->setMinimumHeight(320);
        col->addWidget(view, 1);
    };
    if (!orders_) {
        if (!failure_)
            placeholder(busyView(QStringLiteral("Listing the Orders\u2026"), page));
        else if (noOrders_)
            placeholder(new Unavailable(QStringLiteral("clock"), QStringLiteral("No Next-Session Orders"),
                                        oq(kit::TradesModel::sentence(*failure_)), page));
        else
            placeholder(new Unavailable(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Can\u2019t List the Orders"),
                                        oq(*failure_), page));
        return;
    }
    const auto& n = *orders_;
    if (auto note = kit::OrderWords::statusNote(n)) {
        auto* box = new QWidget(page);
        auto* bcol = new QVBoxLayout(box);
        bcol->setContentsMargins(0, 0, 0, 0);
        // Orders not checked because the project's data isn't open say what keeps it from opening.
        std::string sentence = note->sentence;
        if (n.status == core::OrdersStatus::unknown && !project_.data.openData() &&
            project_.data.dataProblem())
            sentence += " " + *project_.data.dataProblem();
        bcol->addWidget(new Callout(note->severity, oq(note->title), oq(sentence), box));
        if (note->runAgain && n.live.value_or(false)) {
            // The account's replay, not a run of the script, brings its orders to the data.
            if (update_) {
                auto* again = new QPushButton(QStringLiteral("Update"), box);
                again->setObjectName(QStringLiteral("ordersUpdate"));
                const auto blocker = updateBlocker_ ? updateBlocker_() : std::nullopt;
                again->setEnabled(!blocker);
                again->setToolTip(blocker ? oq(*blocker) : QStringLiteral("Replay your account on the project\u2019s data"));
                connect(again, &QPushButton::clicked, this, [this] { update_(); });
                bcol->addWidget(again, 0, Qt::AlignLeft);
            }
        } else if (note->runAgain) {
            auto* again = new QPushButton(QStringLiteral("Run Again"), box);
            again->setEnabled(project_.canRunAgain && project_.canRunAgain());
            again->setToolTip(QStringLiteral("Run the script again with its current setup (Ctrl+R)"));
            connect(again, &QPushButton::clicked, this, [this] {
                if (project_.runAgain) project_.runAgain();
            });
            bcol->addWidget(again, 0, Qt::AlignLeft);
        }
        col->addWidget(box);
    }
    // A portfolio run names the strategy behind each order.
    const kit::OrderWords::RunFacts facts = kit::OrderWords::runFacts(run_);
    const bool strategies = facts.portfolio;
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    // The title and its line together at the top, however tall the buttons beside them make the row.
    titles->setSpacing(2);
    titles->addWidget(ordersLabel(QStringLiteral("Next session"), TextStyle::headline, page));
    titles->addWidget(ordersLabel(oq(kit::OrderWords::subtitle(n)), TextStyle::callout, page, true));
    titles->addStretch(1);
    head->addLayout(titles, 1);
    auto* controls = new QWidget(page);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    copy_ = new QPushButton(QStringLiteral("Copy as CSV"), controls);
    connect(copy_, &QPushButton::clicked, this, [this] { copy(); });
    row->addWidget(copy_, 0, Qt::AlignVCenter);
    export_ = new QPushButton(QStringLiteral("Export"), controls);
    auto* menu = new QMenu(export_);
    const std::filesystem::path run = run_;
    const std::string after = n.after;
    const kit::OrderExport::LeftOut counts = kit::OrderExport::leftOut(n);
    menu->addAction(QStringLiteral("Order List (CSV)\u2026"), this, [this, run, after] {
        exports().exportOrders(run, script(), after, core::OrderTemplate::list(), {});
    });
    menu->addAction(QStringLiteral("Interactive Brokers Basket\u2026"), this, [this, run, after, counts] {
        exports().exportOrders(run, script(), after, core::OrderTemplate::ibkrBasket(), counts);
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Choose Template File\u2026"), this,
                    [this, run, after] { exports().exportOrdersWithTemplateFile(run, script(), after); });
    export_->setMenu(menu);
    row->addWidget(export_, 0, Qt::AlignVCenter);
    controls->setEnabled(n.isDue() && !n.orders.empty());
    controls->setToolTip(controls->isEnabled() ? QStringLiteral("Write these orders for your broker")
                         : n.orders.empty()    ? QStringLiteral("There are no orders to export")
                                               : QStringLiteral("These orders aren\u2019t due: see the note above"));
    copy_->setToolTip(controls->toolTip());
    export_->setToolTip(controls->toolTip());
    head->addWidget(controls, 0, Qt::AlignTop);
    col->addLayout(head);
    int64_t stops = 0;
    for (const auto& o : n.orders) stops += o.kind == core::OrderKind::limit || o.kind == core::OrderKind::stop;
    const QString spread = QStringLiteral(": none, since they are in more than one currency");
    std::vector<FigureList::Item> totals = {
        {QStringLiteral("Orders"), oq(kit::Format::count(int64_t(n.orders.size()))), kit::Tone::neutral, std::nullopt},
        {QStringLiteral("Market buys"), oq(kit::OrderWords::total(n.marketBuys, n, true, currency_)), kit::Tone::neutral,
         QStringLiteral("Estimated value of the market orders that buy or cover, at the last close") +
             (n.marketBuys ? QString() : spread)},
        {QStringLiteral("Market sells"), oq(kit::OrderWords::total(n.marketSells, n, false, currency_)), kit::Tone::neutral,
         QStringLiteral("Estimated value of the market orders that sell or short, at the last close") +
             (n.marketSells ? QString() : spread)},
        {QStringLiteral("Stops and limits"), oq(kit::Format::count(stops)), kit::Tone::neutral,
         QStringLiteral("Orders that fill only if the price reaches them, so the totals leave them out")},
    };
    auto* figures = new FigureList(totals, page);
    figures->setMaximumWidth(420);
    col->addWidget(figures);
    if (n.orders.empty())
        {
        auto* empty = ordersLabel(oq(kit::OrderWords::emptySentence(facts.rebalance)), TextStyle::body, page, true);
        empty->setWordWrap(true);
        col->addWidget(empty);
    }
    else
        col->addWidget(sideways(new OrderGrid(kit::OrderWords::shownOrders(n.orders, n), strategies), page));
    if (!n.excluded.empty()) {
        col->addWidget(ordersLabel(QStringLiteral("Not ordered"), TextStyle::headline, page));
        col->addWidget(ordersLabel(QStringLiteral("These filled at the last day\u2019s close in the backtest. That close "
                                                  "has passed, so they can\u2019t be placed now."),
                                   TextStyle::callout, page, true));
        col->addWidget(sideways(new OrderGrid(kit::OrderWords::shownOrders(n.excluded, n), strategies), page));
    }
    // A live account that holds other amounts than its strategy's backtest: each position that
    // differs is said here, with what the orders above do about it. The heading and the positions
    // read as one list, line under line.
    if (n.differences && !n.differences->empty()) {
        auto* list = new QVBoxLayout;
        list->setSpacing(4);
        list->addWidget(ordersLabel(QStringLiteral("Where the account and its strategy differ"), TextStyle::headline, page));
        list->addSpacing(4);
        for (const auto& d : *n.differences) list->addWidget(ordersLabel(oq(d.sentence), TextStyle::body, page, true));
        col->addLayout(list);
    }
    if (!n.isLive()) {
        std::optional<std::string> data;
        if (project_.data.openData()) data = project_.data.openData()->fingerprint;
        if (!candidates_) candidates_ = new CandidatesSection(project_.engine, run_, data, page);
        candidates_->setParent(page);
        candidates_->setData(data);
        col->addWidget(candidates_);
        candidates_->show();
    }
    auto* disclaimer = ordersLabel(oq(kit::OrderWords::disclaimer(n)), TextStyle::caption, page, true);
    col->addWidget(disclaimer);
    col->addStretch(1);
}

}  // namespace qm::app
