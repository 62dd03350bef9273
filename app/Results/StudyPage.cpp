#include "app/Results/StudyPage.h"
#include "app/Design/TextLabel.h"
#include "app/Results/ResultSection.h"

#include <QFutureWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Results/ResultsPane.h"
#include "app/Search/SearchVerdictTab.h"
#include "app/Search/TrialsTab.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Search/StudyActions.h"
#include "kit/Search/WalkForwardCopy.h"
#include "kit/Search/WalkForwardVerdict.h"

namespace qm::app {

namespace {

// The trials table's actions, answered by the window's project model.
class ModelStudyActions : public kit::StudyActions {
public:
    explicit ModelStudyActions(kit::ProjectModel& model) : model_(model) {}
    void useParams(const core::TrialRow& trial, const kit::SearchEntry& entry) override { model_.useParams(trial, entry); }
    void runTrial(const core::TrialRow& trial, const core::SearchFolder& folder, const kit::SearchEntry& entry) override {
        model_.runTrial(trial, folder, entry);
    }
    std::optional<std::string> studySubject(const core::SearchFolder& folder) const override {
        auto entry = kit::entryForFolder<kit::SearchEntry>(folder.url);
        if (auto s = model_.script(entry)) return s->relativePath;
        if (auto p = model_.portfolio(entry)) return p->relativePath;
        return std::nullopt;
    }
    kit::RunPanelMemory& runPanel() override { return model_.runPanel(); }
    void setShowsInspector(bool shows) override { model_.setShowsInspector(shows); }
    bool hasActiveRun() const override { return model_.activeRun().has_value(); }
    bool hasOpenData() const override { return model_.openData().has_value(); }

private:
    kit::ProjectModel& model_;
};

QLabel* studyLabel(const QString& text, TextStyle style, bool secondary = false) {
    return textLabel(text, style, secondary, true);
}

QString optionalFigure(std::optional<double> v, int digits) {
    return v ? QLocale().toString(*v, 'f', digits) : QStringLiteral("\u2014");
}

QString dayText(const core::Day& d) { return QString::fromStdString(kit::DateText::day(d)); }

}  // namespace

StudyPage::StudyPage(kit::ProjectModel& model, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::make_unique<ModelStudyActions>(model)) {
    stack_ = new QStackedLayout(this);
    connect(&model_, &kit::ProjectModel::changed, this, [this](const QString& member) {
        if (member == QStringLiteral("searchTab") || member == QStringLiteral("walkForwardTab")) present();
    });
}

StudyPage::~StudyPage() = default;

void StudyPage::show(const kit::SearchEntry& entry) {
    if (entry_ && entry_->id() == entry.id() && (study_ || failure_)) {
        present();
        return;
    }
    if (entry_ && entry_->id() == entry.id()) return;  // loading
    entry_ = entry;
    study_.reset();
    search_.reset();
    failure_.reset();
    const uint64_t generation = ++generation_;
    present();
    auto* watcher = new QFutureWatcher<core::StudyFolder>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != generation_) return;
        try {
            study_ = watcher->future().result();
            if (study_->search()) search_ = std::make_shared<const core::SearchFolder>(*study_->search());
        } catch (const std::exception& e) {
            failure_ = QString::fromStdString(e.what());
        }
        shownPage_ = -1;
        present();
    });
    watcher->setFuture(model_.study(entry));
}

void StudyPage::present() {
    QWidget* next = nullptr;
    int pageIndex = -2;
    if (failure_) {
        next = centredNotice(QStringLiteral("Can\u2019t Read This Study"), *failure_);
    } else if (!study_) {
        next = centredBusy();
    } else {
        pageIndex = study_->isWalkForward() ? int(model_.walkForwardTab()) : int(model_.searchTab());
        if (pageIndex == shownPage_ && page_) return;
        next = study_->isWalkForward() ? walkForwardPage(*study_->walkForward()) : searchPage(*search_);
    }
    shownPage_ = pageIndex;
    if (page_) {
        stack_->removeWidget(page_);
        page_->deleteLater();
    }
    page_ = next;
    stack_->addWidget(page_);
    stack_->setCurrentWidget(page_);
    emit shown();
}

QWidget* StudyPage::searchPage(const core::SearchFolder&) {
    switch (model_.searchTab()) {
        case kit::ProjectModel::SearchTab::verdict: return new SearchVerdictTab(search_);
        case kit::ProjectModel::SearchTab::stability: return new StabilityTab(search_);
        case kit::ProjectModel::SearchTab::trials: return new TrialsTab(search_, *entry_, *actions_);
    }
    return nullptr;
}

QWidget* StudyPage::walkForwardPage(const core::WalkForwardFolder& folder) {
    switch (model_.walkForwardTab()) {
        case kit::ProjectModel::WalkForwardTab::verdict: {
            auto* w = new QWidget;
            auto* v = new QVBoxLayout(w);
            v->setContentsMargins(24, 20, 24, 20);
            v->setSpacing(10);
            kit::WalkForwardVerdict verdict(folder.luck);
            v->addWidget(studyLabel(QString::fromUtf8(verdict.title().data(), qsizetype(verdict.title().size())),
                                    TextStyle::title3));
            v->addWidget(studyLabel(QStringLiteral("%1 folds, %2 settings tried in each, %3 different winners")
                                        .arg(folder.luck.folds)
                                        .arg(folder.luck.configurations)
                                        .arg(folder.luck.distinctWinners),
                                    TextStyle::body, true));
            if (auto s = kit::WalkForwardCopy::sharpeTest(folder.luck))
                v->addWidget(studyLabel(QString::fromStdString(*s), TextStyle::body));
            if (auto s = kit::WalkForwardCopy::keptFitness(folder.luck))
                v->addWidget(studyLabel(QString::fromStdString(*s), TextStyle::body));
            v->addStretch(1);
            return w;
        }
        case kit::ProjectModel::WalkForwardTab::folds: {
            const QStringList headers = {QStringLiteral("Fold"),        QStringLiteral("In sample"),
                                         QStringLiteral("Out of sample"), QStringLiteral("Winner"),
                                         QStringLiteral("In-sample fitness"), QStringLiteral("Out-of-sample fitness"),
                                         QStringLiteral("Return"),      QStringLiteral("Max drawdown")};
            auto* table = new QTableWidget(int(folder.folds.size()), int(headers.size()));
            table->setObjectName(QStringLiteral("foldsTable"));
            table->setHorizontalHeaderLabels(headers);
            table->verticalHeader()->hide();
            table->setEditTriggers(QAbstractItemView::NoEditTriggers);
            table->setSelectionBehavior(QAbstractItemView::SelectRows);
            for (size_t r = 0; r < folder.folds.size(); ++r) {
                const auto& f = folder.folds[r];
                const QStringList cells = {
                    QString::number(f.fold),
                    dayText(f.inSampleStart) + QStringLiteral(" \u2013 ") + dayText(f.inSampleEnd),
                    dayText(f.outOfSampleStart) + QStringLiteral(" \u2013 ") + dayText(f.outOfSampleEnd),
                    QStringLiteral("#%1").arg(f.winner),
                    optionalFigure(f.inSampleFitness, 2),
                    optionalFigure(f.outOfSampleFitness, 2),
                    QString::fromStdString(kit::Format::signedPercent(f.outOfSampleReturn, 1)),
                    QString::fromStdString(kit::Format::percent(f.outOfSampleMaxDrawdown, 1))};
                for (int c = 0; c < cells.size(); ++c) {
                    auto* item = new QTableWidgetItem(cells[c]);
                    if (c != 1 && c != 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    table->setItem(int(r), c, item);
                }
            }
            table->resizeColumnsToContents();
            table->horizontalHeader()->setStretchLastSection(true);
            return table;
        }
        case kit::ProjectModel::WalkForwardTab::outOfSample: {
            std::error_code ec;
            if (!std::filesystem::is_directory(folder.outOfSampleRun(), ec))
                return centredNotice(QStringLiteral("No Out-of-Sample Run"),
                                    QStringLiteral("This walk-forward has no joined out-of-sample run."));
            ResultsSource source;
            source.engine = &model_.engine();
            source.openData = [this] { return model_.openData(); };
            auto* pane = new ResultsPane(source);
            pane->show(folder.outOfSampleRun(), RunTab::overview);
            return pane;
        }
    }
    return nullptr;
}

}  // namespace qm::app
