#include "app/Search/SearchVerdictTab.h"

#include <QEvent>
#include <QLocale>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Search/BestSetting.h"
#include "app/Search/LuckMapView.h"
#include "app/Search/StabilityHeatmap.h"
#include "core/records/LuckVerdict.h"
#include "kit/Search/Neighbourhood.h"
#include "kit/Search/SearchCopy.h"
#include "kit/Search/StabilityText.h"

namespace qm::app {

namespace {

// Text in the secondary colour of whatever palette its surroundings have now, light or dark.
class SearchSecondaryText : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void changeEvent(QEvent* e) override {
        QLabel::changeEvent(e);
        if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ParentChange) follow();
    }
    void showEvent(QShowEvent* e) override {
        follow();
        QLabel::showEvent(e);
    }

private:
    void follow() {
        const QPalette& around = parentWidget() ? parentWidget()->palette() : palette();
        const QColor ink = Palette::secondary(around);
        if (palette().color(QPalette::WindowText) == ink) return;
        QPalette p = palette();
        p.setColor(QPalette::WindowText, ink);
        setPalette(p);
    }
};

QLabel* verdictText(const std::string& text, TextStyle style, bool secondary, QWidget* parent) {
    QLabel* l = secondary ? new SearchSecondaryText(QString::fromStdString(text), parent) : new QLabel(QString::fromStdString(text), parent);
    l->setWordWrap(true);
    l->setFont(Fonts::style(style));
    l->setMaximumWidth(720);
    return l;
}

QLabel* verdictHeading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Fonts::sectionTitle());
    return l;
}

}  // namespace

SearchVerdictTab::SearchVerdictTab(std::shared_ptr<const core::SearchFolder> folder, QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)) {
    const auto& f = *folder_;
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->setContentsMargins(24, 20, 24, 20);
    const auto verdict = core::luckVerdictOf(f.luck);
    const auto title = core::luckVerdictTitle(verdict);
    auto* label = new QLabel(QString::fromUtf8(title.data(), qsizetype(title.size())), this);
    label->setFont(Fonts::pageTitle());
    column->addWidget(label);
    column->addWidget(verdictText(kit::SearchCopy::judged(f), TextStyle::subheadline, true, this));
    const auto findings = kit::SearchCopy::findings(f);
    if (f.luck.deflatedSharpe && f.luck.overfitting)
        column->addWidget(new LuckMapView(f.luck.deflatedSharpe->dsr, f.luck.overfitting->pbo, verdict, findings, this));
    for (const auto& s : findings) column->addWidget(verdictText(s, TextStyle::callout, false, this));

    column->addSpacing(12);
    column->addWidget(verdictHeading("The neighbours", this));
    const auto [x, y] = kit::StabilityText::initialAxes(f);
    if (auto grid = kit::StabilityGrid::make(f, x, y)) {
        auto* row = new QHBoxLayout();
        row->setSpacing(16);
        row->addWidget(new StabilityHeatmap(*grid, f, true, this), 0, Qt::AlignLeft | Qt::AlignTop);
        if (const auto n = kit::Neighbourhood::of(f))
            row->addWidget(verdictText(kit::SearchCopy::neighbourhoodLine(*n, f), TextStyle::callout, true, this), 1, Qt::AlignTop);
        column->addLayout(row);
    } else {
        column->addWidget(verdictText("No trial of this search has a defined fitness.", TextStyle::callout, true, this));
    }
    column->addWidget(verdictText(kit::SearchCopy::dsrCaveat(f.luck), TextStyle::caption, true, this));
    column->addStretch();
}

SearchVerdictTab::SearchVerdictTab(std::shared_ptr<const core::SearchFolder> folder, kit::SearchEntry entry,
                                   kit::StudyActions& project, QWidget* parent)
    : SearchVerdictTab(folder, parent) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    delete column->takeAt(column->count() - 1);  // the closing stretch goes after the new sections
    const auto heading = [this, column](const QString& title, const QString& subtitle) {
        column->addSpacing(12);
        column->addWidget(verdictHeading(title, this));
        column->addWidget(verdictText(subtitle.toStdString(), TextStyle::subheadline, true, this));
    };
    if (const core::TrialRow* best = folder_->best()) {
        heading(QStringLiteral("The best setting"), QStringLiteral("Trial %1 of %2")
                                                        .arg(QLocale().toString(qlonglong(best->trial + 1)),
                                                             QLocale().toString(qlonglong(folder_->trials.size()))));
        best_ = new BestSetting(folder_, *best, entry, project, this);
        column->addWidget(best_);
    }
    heading(QStringLiteral("How it was judged"), QStringLiteral("Every input to the two statistics"));
    evidence_ = new Evidence(folder_, entry, project, this);
    column->addWidget(evidence_);
    column->addStretch();
}

StabilityTab::StabilityTab(std::shared_ptr<const core::SearchFolder> folder, QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)) {
    std::tie(x_, y_) = kit::StabilityText::initialAxes(*folder_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto* head = new QHBoxLayout();
    head->addWidget(verdictHeading("Parameter stability", this));
    head->addStretch();
    if (folder_->spec.space.size() >= 2) {
        acrossPicker_ = new QComboBox(this);
        downPicker_ = new QComboBox(this);
        for (const auto& a : folder_->spec.space) acrossPicker_->addItem(QString::fromStdString(folder_->label(a.name)), QString::fromStdString(a.name));
        head->addWidget(new QLabel("Across", this));
        head->addWidget(acrossPicker_);
        head->addWidget(new QLabel("Down", this));
        head->addWidget(downPicker_);
        connect(acrossPicker_, &QComboBox::activated, this,
                [this](int i) { chooseAcross(acrossPicker_->itemData(i).toString().toStdString()); });
        connect(downPicker_, &QComboBox::activated, this, [this](int i) {
            const QString name = downPicker_->itemData(i).toString();
            chooseDown(name.isEmpty() ? std::nullopt : std::optional<std::string>(name.toStdString()));
        });
    }
    column->addLayout(head);
    subtitle_ = verdictText("", TextStyle::subheadline, true, this);
    subtitle_->setMaximumWidth(QWIDGETSIZE_MAX);
    column->addWidget(subtitle_);
    content_ = new QWidget(this);
    new QVBoxLayout(content_);
    content_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content_);
    column->addStretch();
    rebuild();
}

void StabilityTab::chooseAcross(const std::string& x) {
    y_ = kit::StabilityText::downAfterAcross(*folder_, x, y_);
    x_ = x;
    rebuild();
}

void StabilityTab::chooseDown(const std::optional<std::string>& y) {
    y_ = y;
    rebuild();
}

void StabilityTab::rebuild() {
    const auto& f = *folder_;
    const auto grid = kit::StabilityGrid::make(f, x_, y_);
    subtitle_->setText(QString::fromStdString(kit::StabilityText::subtitle(grid, f)));
    if (acrossPicker_) {
        acrossPicker_->setCurrentIndex(acrossPicker_->findData(QString::fromStdString(x_)));
        downPicker_->clear();
        downPicker_->addItem("None", QString());
        for (const auto& a : f.spec.space)
            if (a.name != x_) downPicker_->addItem(QString::fromStdString(f.label(a.name)), QString::fromStdString(a.name));
        downPicker_->setCurrentIndex(y_ ? downPicker_->findData(QString::fromStdString(*y_)) : 0);
    }
    auto* layout = content_->layout();
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!grid) {
        layout->addWidget(verdictText("No Best Setting\nNo trial of this search has a defined fitness.", TextStyle::callout, true, content_));
        return;
    }
    layout->addWidget(new StabilityHeatmap(*grid, f, false, content_));
    if (const auto n = kit::Neighbourhood::of(f))
        layout->addWidget(verdictText(kit::SearchCopy::neighbourhoodLine(*n, f), TextStyle::callout, true, content_));
}

}  // namespace qm::app
