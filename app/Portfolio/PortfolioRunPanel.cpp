#include "app/Portfolio/PortfolioRunPanel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Inspector.h"
#include "app/Design/Palette.h"
#include "kit/Model/ProjectModel.h"

namespace qm::app {

namespace {

QLabel* runPanelValue(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
    return l;
}

}  // namespace

PortfolioRunPanel::PortfolioRunPanel(kit::ProjectModel& project, kit::PortfolioFile portfolio, QWidget* parent)
    : QWidget(parent), project_(project), portfolio_(std::move(portfolio)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* form = new InspectorForm(this);
    auto* holder = new QWidget(form->body());
    content_ = new QVBoxLayout(holder);
    content_->setContentsMargins(0, 0, 0, 0);
    form->addSection(holder);
    outer->addWidget(form, 1);

    auto* bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    auto* barCol = new QVBoxLayout(bar);
    barCol->setContentsMargins(12, 8, 12, 12);
    barCol->setSpacing(4);
    run_ = new QPushButton(QStringLiteral("\u25b6  Run"), bar);
    run_->setDefault(true);
    run_->setToolTip(QStringLiteral("Run ") + QString::fromStdString(portfolio_.name()) +
                     QStringLiteral("\u2019s strategies together (Ctrl+R)"));
    barCol->addWidget(run_);
    note_ = new QLabel(bar);
    note_->setWordWrap(true);
    note_->setFont(Fonts::style(TextStyle::caption));
    QPalette p = note_->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(p));
    note_->setPalette(p);
    barCol->addWidget(note_);
    outer->addWidget(bar);
    connect(run_, &QPushButton::clicked, this, [this] { project_.runPortfolio(); });

    connect(&project_, &kit::ProjectModel::changed, this, [this](const QString& member) {
        static const QSet<QString> read = {"portfolioSpecs", "portfolios", "scripts", "checks", "openData",
                                           "dataProblem", "activeRun", "selection", "runs"};
        if (read.contains(member)) refresh();
    });
    refresh();
}

void PortfolioRunPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!checked_) {
        checked_ = true;
        project_.ensureChecks(portfolio_);
    }
}

std::vector<std::pair<std::string, std::string>> PortfolioRunPanel::strategyLines(const kit::ProjectModel& project,
                                                                                  const kit::PortfolioFile& portfolio) {
    std::vector<std::pair<std::string, std::string>> out;
    auto it = project.portfolioSpecs().find(portfolio.relativePath);
    if (it == project.portfolioSpecs().end()) return out;
    const auto& spec = it->second;
    out.emplace_back("Capital", spec.mode == core::PortfolioMode::sleeves ? "Fixed sleeves" : "Shared cash");
    for (size_t i = 0; i < spec.strategies.size(); ++i)
        out.emplace_back(std::to_string(i + 1) + ". " + project.strategyName(i, portfolio, spec),
                         kit::PortfolioReadiness::percent(spec.strategies[i].weight));
    return out;
}

std::string PortfolioRunPanel::note(kit::ProjectModel& project, const kit::PortfolioFile& portfolio) {
    auto problems = project.problems(portfolio);
    if (!problems.empty()) return problems.front();
    if (!project.openData()) return project.dataProblem().value_or("Waiting for the project\u2019s data\u2026");
    auto it = project.portfolioSpecs().find(portfolio.relativePath);
    const size_t n = it == project.portfolioSpecs().end() ? 0 : it->second.strategies.size();
    return std::to_string(n) + " strategies together" + (project.selectedRun() ? " again" : "") +
           " \u00b7 Ctrl+R";
}

void PortfolioRunPanel::refresh() {
    if (summary_) {
        summary_->hide();
        summary_->deleteLater();
        summary_ = nullptr;
    }
    const auto lines = strategyLines(project_, portfolio_);
    if (!lines.empty()) {
        summary_ = new InspectorSection(QString::fromStdString(portfolio_.name()),
                                        QString::fromStdString(portfolio_.relativePath));
        // One line per strategy: a long name is cut in the middle.
        const QFontMetrics metrics(Fonts::style(TextStyle::callout));
        for (const auto& [label, value] : lines) {
            const QString full = QString::fromStdString(label);
            const QString shown = metrics.elidedText(full, Qt::ElideMiddle, InspectorRow::labelWidth - 2);
            auto* row = new InspectorRow(shown, runPanelValue(QString::fromStdString(value), summary_), summary_);
            row->setToolTip(full);
            summary_->addWidget(row);
        }
        content_->addWidget(summary_);
    }
    run_->setEnabled(project_.canRunPortfolio());
    note_->setText(QString::fromStdString(note(project_, portfolio_)));
}

}  // namespace qm::app
