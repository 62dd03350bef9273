/*
 * Builds both panels once, in their constructors, from wording and figures that the kit functions
 * supply; the code here decides which pieces exist. An optional piece whose data is absent leaves
 * its pointer null, so the accessors show which branch was taken. Each widget shares ownership of
 * the folder and keeps its own entry, but holds the project by reference, so the project must
 * outlive both. Clicks are passed on to the project, and afterwards only the Run button's state is
 * read again, through refresh().
 */
#include "app/Search/BestSetting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Design/FigureList.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Results/SideBySide.h"
#include "kit/Search/EvidenceText.h"
#include "kit/Search/SearchCopy.h"

namespace qm::app {

namespace {

QString bestText(const std::string& s) { return QString::fromStdString(s); }

QLabel* bestLabel(const QString& text, const QFont& font, bool secondary, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setWordWrap(true);
    if (secondary) {
        // The tint is worked out from the label's own palette and written back to the text role
        // alone, so its other colours stay as they were.
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Palette::secondary(p));
        l->setPalette(p);
    }
    return l;
}

FigureList* bestFigures(const std::vector<kit::LabelledFigure>& figures, QWidget* parent) {
    std::vector<FigureList::Item> items;
    for (const auto& f : figures) items.push_back({bestText(f.label), bestText(f.value), f.tone, std::nullopt});
    return new FigureList(items, parent);
}

// A flat button in accent ink reads as a link while keeping a push button's focus, keyboard use
// and clicked signal.
QPushButton* bestLink(const QString& title, QWidget* parent) {
    auto* b = new QPushButton(title, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, Palette::accentInk(p));
    b->setPalette(p);
    return b;
}

}  // namespace

// The body must read folder_ and entry_, since both parameters have been moved from by then. The
// trial row is copied, so the caller's row may go away.
BestSetting::BestSetting(std::shared_ptr<const core::SearchFolder> folder, const core::TrialRow& best, kit::SearchEntry entry,
                         kit::StudyActions& project, QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)), best_(best), entry_(std::move(entry)), project_(project) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    QFont mono = Fonts::style(TextStyle::callout);
    mono.setFamily(QStringLiteral("monospace"));
    // The hint makes Qt fall back to another fixed-pitch font where no family is called
    // "monospace".
    mono.setStyleHint(QFont::Monospace);
    params_ = bestLabel(bestText(kit::BestSettingText::params(*folder_, best_)), mono, false, this);
    params_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(params_);
    figures_ = bestFigures(kit::BestSettingText::figures(*folder_, best_), this);
    v->addWidget(figures_, 0, Qt::AlignLeft);

    // Looked up once: the Use button, the Show button and the note all follow this one answer, and
    // refresh() doesn't revisit it.
    const auto subject = project_.studySubject(*folder_);
    const bool portfolio = folder_->portfolio().has_value();
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    run_ = new QPushButton(QStringLiteral("Run This Setting"), this);
    run_->setToolTip(bestText(kit::BestSettingText::runHelp()));
    connect(run_, &QPushButton::clicked, this, [this] {
        // Asked again at the click, because the project may have changed since the button was last
        // enabled. The refresh then runs whether or not a trial was started.
        if (kit::canRunTrial(project_, *folder_)) project_.runTrial(best_, *folder_, entry_);
        refresh();
    });
    buttons->addWidget(run_);
    if (!folder_->signalsFolder()) {
        use_ = new QPushButton(QStringLiteral("Use These Values"), this);
        use_->setToolTip(bestText(kit::BestSettingText::useHelp(portfolio)));
        // Without a subject this button stays in view but disabled, whereas Show is left out and
        // the note takes its place.
        use_->setEnabled(subject.has_value());
        connect(use_, &QPushButton::clicked, this, [this] { kit::useTrialValues(project_, best_, entry_); });
        buttons->addWidget(use_);
    }
    if (subject) {
        show_ = bestLink(portfolio ? QStringLiteral("Show Portfolio") : QStringLiteral("Show Script"), this);
        // The click handler needs its own copy of the path, as the optional it comes from ends
        // with the constructor.
        const std::string path = *subject;
        connect(show_, &QPushButton::clicked, this, [this, path, portfolio] { project_.showSubject(path, portfolio); });
        buttons->addWidget(show_);
    }
    buttons->addStretch(1);
    v->addLayout(buttons);
    if (!subject) {
        gone_ = bestLabel(bestText(kit::BestSettingText::gone(entry_, portfolio)), Fonts::style(TextStyle::callout), true, this);
        v->addWidget(gone_);
    }
    // Sets the Run button's first state, so it must come after run_ is created: refresh() uses
    // that pointer unchecked.
    refresh();
}

void BestSetting::refresh() { run_->setEnabled(kit::canRunTrial(project_, *folder_)); }

Evidence::Evidence(std::shared_ptr<const core::SearchFolder> folder, kit::SearchEntry entry, kit::StudyActions& project,
                   QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)), entry_(std::move(entry)), project_(project) {
    auto* layout = new SideBySide(340, 300, 24, this);
    // A reference into the folder, kept alive by folder_; the parameter is already empty here.
    const auto& luck = folder_->luck;
    // Hands back two things: the new box through the reference, and its layout as the result. The
    // box must be filled before the labels that name it as their parent are made.
    const auto column = [this](QWidget*& box) {
        box = new QWidget(this);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        return v;
    };
    QWidget* left = nullptr;
    auto* lv = column(left);
    lv->addWidget(bestLabel(QStringLiteral("Deflated Sharpe"), Fonts::sectionTitle(), false, left));
    if (luck.deflatedSharpe) {
        dsr_ = bestFigures(kit::EvidenceText::deflatedSharpe(luck), left);
        lv->addWidget(dsr_);
    } else {
        lv->addWidget(bestLabel(bestText(kit::EvidenceText::deflatedSharpeMissing(luck)), Fonts::style(TextStyle::body), true, left));
    }
    // Shown in both cases, under the figures or under the sentence that stands in for them.
    lv->addWidget(bestLabel(bestText(kit::SearchCopy::dsrCaveat(luck)), Fonts::style(TextStyle::callout), true, left));
    // The stretch takes up spare height, so the content of the shorter column stays at the top.
    lv->addStretch(1);

    QWidget* right = nullptr;
    auto* rv = column(right);
    rv->addWidget(bestLabel(QStringLiteral("Probability of Backtest Overfitting"), Fonts::sectionTitle(), false, right));
    if (luck.overfitting) {
        pbo_ = bestFigures(kit::EvidenceText::overfitting(*luck.overfitting), right);
        rv->addWidget(pbo_);
    } else {
        pboMissing_ = bestLabel(bestText(kit::EvidenceText::overfittingMissing(luck)), Fonts::style(TextStyle::body), true, right);
        rv->addWidget(pboMissing_);
        // Offered only where the overfitting figure is absent and the search's spec has
        // generations; otherwise walkForward_ stays null.
        if (folder_->spec.generations) {
            walkForward_ = new QPushButton(QStringLiteral("Walk Forward\u2026"), right);
            walkForward_->setToolTip(QStringLiteral("Set up a walk-forward of this script with the same method, in Run Settings"));
            walkForward_->setEnabled(project_.studySubject(*folder_).has_value());
            connect(walkForward_, &QPushButton::clicked, this, [this] { project_.offerWalkForward(*folder_, entry_); });
            rv->addWidget(walkForward_, 0, Qt::AlignLeft);
        }
    }
    rv->addWidget(bestLabel(bestText(kit::EvidenceText::overfittingExplained()), Fonts::style(TextStyle::callout), true, right));
    rv->addStretch(1);
    layout->addWidget(left);
    layout->addWidget(right);
}

}  // namespace qm::app
