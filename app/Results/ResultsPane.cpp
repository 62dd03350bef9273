#include "app/Results/ResultsPane.h"

#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "app/Design/Fonts.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "kit/Engine/EngineClient.h"

namespace qm::app {

namespace {

QString paneTabName(RunTab tab) {
    switch (tab) {
        case RunTab::overview: return QStringLiteral("Summary");
        case RunTab::timeline: return QStringLiteral("Timeline");
        case RunTab::returns: return QStringLiteral("Returns");
        case RunTab::trades: return QStringLiteral("Trades");
        case RunTab::chart: return QStringLiteral("Chart");
        case RunTab::assumptions: return QStringLiteral("Assumptions");
        case RunTab::robustness: return QStringLiteral("Robustness");
        case RunTab::orders: return QStringLiteral("Orders");
    }
    return {};
}

QWidget* paneCentred(const QString& title, const QString& text) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->addStretch(1);
    auto* t = new QLabel(title);
    t->setFont(Fonts::style(TextStyle::title3));
    t->setAlignment(Qt::AlignCenter);
    v->addWidget(t);
    if (!text.isEmpty()) {
        auto* d = new QLabel(text);
        d->setWordWrap(true);
        d->setAlignment(Qt::AlignCenter);
        QPalette p = d->palette();
        p.setColor(QPalette::WindowText, Palette::secondary(p));
        d->setPalette(p);
        v->addWidget(d);
    }
    v->addStretch(1);
    return w;
}

}  // namespace

ResultsPane::ResultsPane(ResultsSource source, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), load_(this), breakdown_(this), compared_(this), funnel_(this) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    stack_ = new QStackedLayout;
    v->addLayout(stack_);
}

void ResultsPane::show(const std::filesystem::path& folder, RunTab tab) {
    tab_ = tab;
    if (folder == folder_ && (entry_ || load_.state() == decltype(load_)::State::loading)) {
        present();
        return;
    }
    folder_ = folder;
    failure_.reset();
    breakdown_.reset();
    compared_.reset();
    funnel_.reset();
    if (source_.cache)
        if (auto hit = source_.cache->find(folder)) {
            load_.reset();
            entry_ = hit;
            loadSideRequests();
            present();
            return;
        }
    // The old run stays on screen until the new one is read.
    auto future = QtConcurrent::run([folder] {
        auto read = core::RunFolder::read(folder);
        auto analysis = kit::RunAnalysis(read);
        return std::shared_ptr<const kit::ResultsCache::Entry>(
            std::make_shared<kit::ResultsCache::Entry>(kit::ResultsCache::Entry{std::move(read), std::move(analysis)}));
    });
    if (!entry_) present();
    load_.start(future, [this] {
        if (load_.value()) {
            entry_ = *load_.value();
            if (source_.cache) source_.cache->store(folder_, entry_);
            loadSideRequests();
        } else {
            entry_.reset();
            failure_ = QString::fromStdString(load_.error().value_or("The run folder can\u2019t be read."));
        }
        present();
    });
}

void ResultsPane::setTab(RunTab tab) {
    if (tab == tab_) return;
    tab_ = tab;
    present();
}

void ResultsPane::refreshComparison() {
    if (!entry_) return;
    compared_.reset();
    if (source_.compared)
        if (auto c = source_.compared(folder_)) {
            comparedTitle_ = c->second;
            compared_.start(kit::loadRunFolder(c->first), [this] { present(); });
        }
    present();
}

void ResultsPane::loadSideRequests() {
    const QString path = QString::fromStdString(folder_.string());
    if (source_.engine) {
        breakdown_.start(source_.engine->analyze(path), [this] {
            if (summary_ && breakdown_.value()) summary_->setBreakdown(breakdown_.value());
        });
        // Why a run made no trades: the engine's funnel headline.
        if (entry_->folder.trades.empty())
            funnel_.start(source_.engine->choicesFunnel(path), [this] {
                if (summary_ && funnel_.value()) summary_->setNoTradesHeadline(QString::fromStdString(funnel_.value()->headline));
            });
    }
    if (source_.compared)
        if (auto c = source_.compared(folder_)) {
            comparedTitle_ = c->second;
            compared_.start(kit::loadRunFolder(c->first), [this] { present(); });
        }
}

void ResultsPane::present() {
    QWidget* next = nullptr;
    summary_ = nullptr;
    if (failure_) {
        auto* w = new QWidget;
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(paneCentred(QStringLiteral("Can\u2019t Read This Run"), *failure_));
        next = w;
    } else if (!entry_) {
        auto* w = new QWidget;
        auto* v = new QVBoxLayout(w);
        auto* bar = new QProgressBar;
        bar->setRange(0, 0);
        bar->setMaximumWidth(160);
        v->addStretch(1);
        v->addWidget(bar, 0, Qt::AlignCenter);
        v->addStretch(1);
        next = w;
    } else if (tab_ == RunTab::overview) {
        std::optional<SummaryComparison> cmp;
        if (compared_.value())
            cmp = SummaryComparison{*compared_.value(), kit::EquityCurve(compared_.value()->daily, nullptr), comparedTitle_};
        std::optional<core::OpenInfo> open;
        if (source_.openData) open = source_.openData();
        auto mismatch = open ? kit::DataMismatch::of(entry_->folder.manifest, open) : std::nullopt;
        SummaryHost host = source_.summary;
        if (funnel_.value()) host.noTradesHeadline = QString::fromStdString(funnel_.value()->headline);
        summary_ = new SummaryTab(entry_->folder, entry_->analysis, breakdown_.value(), mismatch, cmp, host);
        next = summary_;
    } else {
        next = paneCentred(paneTabName(tab_), QStringLiteral("This tab shows here once it is built."));
    }
    if (content_) {
        stack_->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = next;
    stack_->addWidget(content_);
    stack_->setCurrentWidget(content_);
    emit shown();
}

}  // namespace qm::app
