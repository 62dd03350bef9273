/*
 * Shows one live account and keeps it current with the window's live state. Changes arrive as
 * signals that carry the changed member's name, and lead to a queued load, a refreshed header, new
 * bars or a new tab. A load has two steps, the engine's answer and then the LiveLoaded made from
 * it, and a ticket lets only the newest load write loaded_ or failure_. Header, bars and tab are
 * drawn from those two and from the models. The chosen tab is kept in the live state, not in the
 * page, so a click and a change made elsewhere take the same path.
 */
#include "app/Live/LivePage.h"

#include "app/Design/Bars.h"
#include "app/Design/SegmentedChoice.h"

#include "app/Live/LiveAccountTab.h"
#include "app/Live/LiveFillsTab.h"
#include "app/Live/LiveMenu.h"
#include "app/Live/LiveStatementTab.h"
#include "app/Live/LiveTrackingTab.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Design/TextLabel.h"
#include "app/Design/Unavailable.h"
#include "app/Design/Fonts.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "app/Orders/OrdersTab.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Results/TrackingTexts.h"
#include "kit/Trades/TradesModel.h"

namespace qm::app {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A "YYYY-MM-DD" text as the abbreviated date; other text unchanged.
QString liveDate(const std::string& text) {
    // fromIso gives nothing for text it can't read as a day, and that text is then shown as it
    // came.
    auto day = core::Day::fromIso(text);
    return day ? qs(kit::DateText::day(*day)) : qs(text);
}

QLabel* liveLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent) {
    return textLabel(text, style, secondary, false, parent);
}

QString liveMoney(core::Money m, const core::Currency& c) { return qs(kit::Format::money(m, c, false)); }

}  // namespace

// The ring around the page while files are dragged over it; it takes no clicks.
class LiveDropRing : public QWidget {
public:
    explicit LiveDropRing(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Palette::accent(palette()), 3));
        p.setBrush(Qt::NoBrush);
        // The pen is 3 wide and centred on the path, so an inset of 5.5 paints the band from 4 to
        // 7 pixels inside the page's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(5.5, 5.5, -5.5, -5.5), 8, 8);
    }
};

// ---- The page ----

LivePage::LivePage(LivePageModels project, kit::LiveAccountEntry entry, Host host, QWidget* parent)
    : QWidget(parent), project_(std::move(project)), entry_(std::move(entry)), host_(std::move(host)) {
    // project_ holds references to the window's models, so those must outlive the page. The entry
    // and the host's functions are the page's own copies.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("liveHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = liveLabel(qs(entry_.name), TextStyle::title3, false, header);
    title_->setFont(Fonts::pageTitle());
    subtitle_ = liveLabel(QString(), TextStyle::callout, true, header);
    subtitle_->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
    // Beside the buttons on a narrow page the line wraps rather than running under them.
    subtitle_->setWordWrap(true);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    headerRow->addLayout(titles, 1);
    // While the account's replay runs: a small spinner and "Updating…".
    updatingMark_ = new QWidget(header);
    auto* updatingRow = new QHBoxLayout(updatingMark_);
    updatingRow->setContentsMargins(0, 0, 0, 0);
    updatingRow->setSpacing(6);
    spinner_ = new QProgressBar(updatingMark_);
    // A range of 0 to 0 makes the bar a busy indicator with no percentage, since the replay
    // reports no progress here.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(28, 8);
    spinner_->setAccessibleName(QStringLiteral("Updating"));
    updatingRow->addWidget(spinner_, 0, Qt::AlignVCenter);
    updatingRow->addWidget(liveLabel(QStringLiteral("Updating\u2026"), TextStyle::callout, true, updatingMark_));
    headerRow->addWidget(updatingMark_);
    import_ = new QPushButton(QStringLiteral("Import Broker File\u2026"), header);
    import_->setToolTip(QStringLiteral("Read an Interactive Brokers Flex Query export, or Quillmar\u2019s fills or "
                                       "statement CSV (Ctrl+Shift+I)"));
    update_ = new QPushButton(QStringLiteral("Update"), header);
    headerRow->addWidget(import_);
    headerRow->addWidget(update_);
    menu_ = new QToolButton(header);
    menu_->setText(QStringLiteral("\u2026"));
    menu_->setToolTip(QStringLiteral("More for this account"));
    menu_->setPopupMode(QToolButton::InstantPopup);
    menu_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    auto* accountMenu = new QMenu(menu_);
    // The menu is emptied and filled again at each opening, so that Update is enabled or disabled
    // by the blocker of that moment. Only the file chooser is handed over; the question, the
    // Trash, the alert and the file view use the desktop's own forms.
    connect(accountMenu, &QMenu::aboutToShow, this, [this, accountMenu] {
        accountMenu->clear();
        LiveMenu::Hooks hooks;
        hooks.chooseBrokerFiles = host_.chooseBrokerFiles;
        LiveMenu::fill(*accountMenu, entry_, project_.live, project_.selection, this, hooks);
    });
    menu_->setMenu(accountMenu);
    headerRow->addWidget(menu_);
    setAcceptDrops(true);
    // The ring belongs to no layout, as it has to lie over the whole page; dragEnterEvent gives it
    // its size and place.
    ring_ = new LiveDropRing(this);
    ring_->hide();
    outer->addWidget(header);
    // Same order as the menu's import action: the account is selected, then the chooser opens.
    connect(import_, &QPushButton::clicked, this, [this] {
        project_.selection.setSelection(kit::SidebarItem::live(entry_.id()));
        if (host_.chooseBrokerFiles) host_.chooseBrokerFiles();
    });
    connect(update_, &QPushButton::clicked, this, [this] { project_.live.updateLive(entry_); });

    auto* barsHolder = new QWidget(this);
    bars_ = new QVBoxLayout(barsHolder);
    bars_->setContentsMargins(0, 0, 0, 0);
    bars_->setSpacing(0);
    outer->addWidget(barsHolder);
    // Both the function and the bar it returns may be missing. This bar is asked for once and
    // stays, while refreshBars replaces the ones around it.
    if (host_.dataBehindBar) {
        dataBar_ = host_.dataBehindBar();
        if (dataBar_) bars_->addWidget(dataBar_);
    }

    // The tab picker centred in a pane bar.
    auto* tabRow = new PaneBar(this);
    tabRow->setObjectName(QStringLiteral("liveTabBar"));
    tabRow->addStretch();
    // The design system's segmented control: the shown tab filled with the accent in either
    // appearance, read as page tabs.
    QStringList tabTitles;
    // Stays 0, the first tab, if the state's tab isn't found in the list.
    int shown = 0;
    for (size_t i = 0; i < kit::LiveTabs::allCases.size(); ++i) {
        tabTitles << QString::fromUtf8(kit::LiveTabs::title(kit::LiveTabs::allCases[i]));
        if (kit::LiveTabs::allCases[i] == project_.live.liveState().tab()) shown = int(i);
    }
    // A click only writes the state. The tab itself changes when the state's "tab" signal comes
    // back to the handler below, so the page never shows a tab the state doesn't hold.
    auto* group = new SegmentedChoice(tabTitles, shown, [this](int i) {
        project_.live.liveState().setTab(kit::LiveTabs::allCases[size_t(i)]);
    }, false, this);
    group->readAsPageTabs(QStringLiteral("Live account tabs"));
    tabRow->addWidget(group);
    tabRow->addStretch();
    outer->addWidget(tabRow);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(body_, 1);

    // Taken before the connection is made, so the first "updating" signal is compared with the
    // state the page was built in.
    updatingShown_ = isUpdating();
    connect(&project_.live.liveState(), &kit::LiveState::changed, this, [this, group](const QString& member) {
        // The "updating" set covers all accounts, so a signal about another account must not
        // reload this one: the comparison with updatingShown_ lets through only this account's own
        // start or end.
        if (member == QLatin1String("reloads")) loadSoon();
        // The account's replay starting or ending changes what its folder holds.
        if (member == QLatin1String("updating") && isUpdating() != updatingShown_) {
            updatingShown_ = isUpdating();
            loadSoon();
        }
        if (member == QLatin1String("tab")) {
            const auto& all = kit::LiveTabs::allCases;
            const auto at = std::find(all.begin(), all.end(), project_.live.liveState().tab());
            // The tab may have been changed outside the picker, so the picker is brought in line
            // before the content is replaced.
            if (at != all.end()) group->setChosen(int(at - all.begin()));
            showTab();
        }
        // Header and bars follow at once from the state; they don't wait for the load that may be
        // queued above.
        if (member == QLatin1String("updating") || member == QLatin1String("problems")) {
            refreshHeader();
            refreshBars();
        }
    });
    // The header asks for the update blocker again here, so the Update button and its tooltip
    // don't keep an answer from before the data changed.
    connect(&project_.data, &kit::ProjectData::changed, this, [this](const QString& member) {
        if (member == QLatin1String("openData")) refreshHeader();
    });
    connect(&project_.lockbox, &kit::ProjectLockbox::changed, this, [this](const QString& member) {
        if (member == QLatin1String("lockboxLog")) refreshHeader();
    });
    // Draws the page before anything is loaded: the subtitle reads "Live account" and the tab
    // shows its loading view. The first load waits for showEvent.
    refreshHeader();
    refreshBars();
    showTab();
}

void LivePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing loads. Coming back to the page keeps what is there, and a load
    // started earlier by a signal also counts.
    if (!started_) load();
}

void LivePage::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that isn't accepted here sends the page no drop, so other kinds of content pass
    // without a ring.
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    dropping_ = true;
    // Sized at each drag because the page may have been resized since the last one, and raised
    // because showTab adds newer widgets, which stack above it.
    ring_->setGeometry(rect());
    ring_->raise();
    ring_->show();
}

void LivePage::dragLeaveEvent(QDragLeaveEvent*) {
    dropping_ = false;
    ring_->hide();
}

void LivePage::dropEvent(QDropEvent* event) {
    dropping_ = false;
    ring_->hide();
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    drop(event->mimeData()->urls());
}

void LivePage::drop(const QList<QUrl>& urls) {
    // The import judges the files; here only addresses that aren't local files are left out.
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
    // With no local file the selection stays as it was and no import starts. A drop of one web
    // address and two files imports the two files.
    if (files.empty()) return;
    project_.selection.setSelection(kit::SidebarItem::live(entry_.id()));
    project_.live.importBrokerFiles(files, entry_);
}

bool LivePage::isUpdating() const { return project_.live.liveState().updating().count(entry_.id()) > 0; }

// Collapses several requests into one load. When a replay ends, the "updating" change queues the
// load, the "reloads" change finds loadQueued_ set and returns, and the queued call then loads
// once.
void LivePage::loadSoon() {
    // A replay's end both leaves the updating set and raises the reload counter: one load for both.
    if (loadQueued_) return;
    loadQueued_ = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before load(), so a change that arrives during or after it can queue another.
        loadQueued_ = false;
        load();
    }, Qt::QueuedConnection);
}

// Starts a load without cancelling those already running; they finish and are dropped by their
// ticket. If a second load begins while the first waits for the engine, the first finds its ticket
// outdated and returns without touching the page. Each load therefore emits loadBegun, but only
// one that is still the newest at its end emits loadShown.
void LivePage::load() {
    started_ = true;
    const uint64_t ticket = tickets_.take();
    auto* show = new QFutureWatcher<core::LiveShow>(this);
    connect(show, &QFutureWatcher<core::LiveShow>::finished, this, [this, show, ticket] {
        show->deleteLater();
        if (!tickets_.isNewest(ticket)) return;  // a newer load writes its own outcome
        QFuture<core::LiveShow> f = show->future();
        try {
            // The future is already finished, so this doesn't block; it is called to rethrow an
            // exception stored by the engine call.
            f.waitForFinished();
            // A cancelled future finishes without a result, and reading one from it would be
            // invalid.
            if (f.resultCount() == 0) throw std::runtime_error("The engine gave no account.");
        } catch (const std::exception& e) {
            // loaded_ keeps the last good account, so the subtitle still describes it, while
            // showTab looks at failure_ first and shows the error. The bars depend on nothing that
            // changed here.
            failure_ = e.what();
            refreshHeader();
            showTab();
            emit loadShown();
            return;
        }
        auto* read = new QFutureWatcher<kit::LiveLoaded>(this);
        connect(read, &QFutureWatcher<kit::LiveLoaded>::finished, this, [this, read, ticket] {
            read->deleteLater();
            // Checked again, as a newer load may have begun during the second step.
            if (!tickets_.isNewest(ticket)) return;
            QFuture<kit::LiveLoaded> r = read->future();
            try {
                r.waitForFinished();
                // result() throws if the read failed, so loaded_ is replaced and the old failure
                // cleared only on success.
                loaded_ = r.result();
                failure_.reset();
            } catch (const std::exception& e) {
                failure_ = e.what();
            }
            refreshHeader();
            // The waiting-fills bar is drawn from loaded_, so it has to be rebuilt after the new
            // value is in place.
            refreshBars();
            // The Tracking tab takes a newer load in place, keeping its chart when the curves are the same.
            auto* tracking = qobject_cast<LiveTrackingTab*>(content_);
            if (tracking && loaded_ && !failure_ && project_.live.liveState().tab() == kit::LiveTab::tracking)
                tracking->setLoaded(*loaded_);
            else
                showTab();
            emit loadShown();
        });
        read->setFuture(kit::LiveLoaded::load(entry_, f.result()));
    });
    // Set after the finished handler is connected, so a future that is already done is still
    // noticed.
    show->setFuture(project_.engine.liveShow(QString::fromStdString(entry_.url.string())));
    emit loadBegun();
}

QString LivePage::subtitle() const {
    // Before the first good load, or when the load holds no account, there are no figures to name.
    if (!loaded_ || !loaded_->show) return QStringLiteral("Live account");
    const auto& s = *loaded_->show;
    QStringList parts;
    parts << QStringLiteral("Since ") + liveDate(s.account.firstSession);
    parts << liveMoney(s.account.cash, loaded_->currency()) + QStringLiteral(" to start");
    // One fill is singular and every other count plural, zero included; larger counts take the
    // locale's digit grouping.
    parts << (s.fills == 1 ? QStringLiteral("1 fill") : QLocale().toString(qlonglong(s.fills)) + QStringLiteral(" fills"));
    if (loaded_->tracking) parts << QStringLiteral("data through ") + liveDate(loaded_->tracking->account.dataLast);
    return parts.join(QStringLiteral(" \u00b7 "));
}

void LivePage::refreshHeader() {
    // A narrow page wraps the line between its parts, never inside a date or an amount.
    QStringList parts = subtitle().split(QStringLiteral(" \u00b7 "));
    for (QString& part : parts) part.replace(QLatin1Char(' '), QChar(0x00A0));
    subtitle_->setText(parts.join(QStringLiteral(" \u00b7 ")));
    updatingMark_->setVisible(isUpdating());
    // One answer serves both button and tooltip: a blocker disables Update and explains why, no
    // blocker enables it.
    auto blocker = project_.live.liveUpdateBlocker(entry_);
    update_->setEnabled(!blocker);
    update_->setToolTip(blocker ? qs(*blocker) : QStringLiteral("Replay your account on the project\u2019s data"));
}

// Rebuilds both bars from scratch, so it can be called after any change. The old ones are hidden
// at once because deleteLater removes them only when control returns to the event loop, and the
// pointers are cleared so that problemBar() and waitingBar() don't hand out a widget about to go.
void LivePage::refreshBars() {
    for (QWidget** bar : {&problemBar_, &waitingBar_})
        if (*bar) {
            (*bar)->hide();
            (*bar)->deleteLater();
            *bar = nullptr;
        }
    const auto& problems = project_.live.liveState().problems();
    if (auto it = problems.find(entry_.id()); it != problems.end()) {
        problemBar_ = new NoticeBar(kit::NoticeKind::error,
                                    QStringLiteral("The last update didn\u2019t finish: ") + qs(kit::DateText::isoDays(it->second)),
                                    this);
        // Index 0 puts the problem above the data bar, whichever came first; the waiting bar goes
        // to the end, below both.
        bars_->insertWidget(0, problemBar_);
    }
    if (loaded_ && loaded_->tracking && loaded_->tracking->account.waitingFills > 0) {
        const auto& a = loaded_->tracking->account;
        waitingBar_ = new NoticeBar(kit::NoticeKind::info,
                                    QString::number(a.waitingFills) +
                                        QStringLiteral(" of your fills are after your data\u2019s last day, ") +
                                        liveDate(a.dataLast) + QStringLiteral(". Update the data, then import the file again."),
                                    this);
        bars_->addWidget(waitingBar_);
    }
}

QWidget* LivePage::placeholder(const QString& symbol, const QString& title, const QString& description) {
    // A sentence of a few lines under its title, not one line the width of a wide page, each line
    // as tall as it is drawn.
    return new Unavailable(symbol, title, description, this, placeholderTextWidth);
}

// Replaces the content with a new widget for the current state. The order of the cases matters: a
// failure hides older data, then a missing load shows as loading, and only then is loaded_ read. A
// reload with data already present keeps the old content until the new load ends.
void LivePage::showTab() {
    if (content_) {
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
    }
    const auto tab = project_.live.liveState().tab();
    if (failure_) {
        content_ = placeholder(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Can\u2019t Read the Live Account"), qs(*failure_));
    } else if (!loaded_) {
        content_ = busyView(QStringLiteral("Loading\u2026"), this);
    } else if ((tab == kit::LiveTab::orders || tab == kit::LiveTab::account) && !loaded_->replay) {
        std::optional<core::Day> dataLast;
        if (project_.data.openData()) dataLast = project_.data.openData()->lastDate;
        content_ = placeholder(QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("Not Replayed Yet"),
                               qs(kit::TrackingTexts::notReplayed(loaded_->show ? loaded_->show->account.firstSession : std::string(),
                                                                  dataLast)));
    } else {
        switch (tab) {
            case kit::LiveTab::tracking: content_ = new LiveTrackingTab(*loaded_, this); break;
            case kit::LiveTab::statement: content_ = new LiveStatementTab(*loaded_, this); break;
            case kit::LiveTab::fills: content_ = new LiveFillsTab(*loaded_, entry_, project_.live, project_.tabs, this); break;
            case kit::LiveTab::orders:
                if (host_.ordersTab) {
                    content_ = host_.ordersTab(loaded_->replay->url);
                } else {
                    auto* orders = new OrdersTab({project_.data, project_.contents, project_.folders, project_.library, project_.engine,
                                                  project_.live, project_.canRunAgain, project_.runAgain},
                                                 loaded_->replay->url, loaded_->replay->currency(), this);
                    orders->setScript(entry_.name);
                    // Both functions are called later by the tab, so they ask the live model
                    // afresh each time. They capture the page, which is the tab's parent and
                    // outlives it.
                    orders->setUpdate([this] { return project_.live.liveUpdateBlocker(entry_); },
                                      [this] { project_.live.updateLive(entry_); });
                    orders->load();
                    content_ = orders;
                }
                break;
            case kit::LiveTab::account: {
                // Left empty when the load holds no account, rather than passed on as zero.
                std::optional<core::Money> startCash;
                if (loaded_->show) startCash = loaded_->show->account.cash;
                content_ = new LiveAccountTab(
                    loaded_->replay, {project_.data, project_.navigation, project_.engine, project_.tabs}, startCash, this);
                break;
            }
        }
    }
    // body_ holds one live widget at a time; the previous one leaves the layout when it is
    // deleted.
    body_->addWidget(content_);
}

}  // namespace qm::app
