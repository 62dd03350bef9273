/*
 * Builds and updates a sheet's foot: a place for a problem callout above a button row that starts
 * with a busy bar. build must run before show, which uses the layout and bar made there without
 * checking them.
 */
#include "app/Support/ReportSheetFoot.h"

#include <QProgressBar>

#include "app/Design/Callout.h"

namespace qm::app {

QHBoxLayout* ReportSheetFoot::build(QVBoxLayout* column, QWidget* owner, int width) {
    owner_ = owner;
    width_ = width;
    problemBox_ = new QVBoxLayout();
    column->addLayout(problemBox_);
    auto* buttons = new QHBoxLayout();
    busy_ = new QProgressBar(owner);
    busy_->setRange(0, 0);
    busy_->setFixedWidth(60);
    busy_->setTextVisible(false);
    buttons->addWidget(busy_);
    column->addLayout(buttons);
    return buttons;
}

void ReportSheetFoot::show(const std::optional<std::string>& problem, bool working,
                           std::initializer_list<QPushButton*> buttons) {
    // The old callout is removed first, so repeated calls leave at most one, and passing no
    // problem clears it.
    if (problem_) {
        problemBox_->removeWidget(problem_);
        delete problem_;
        problem_ = nullptr;
    }
    if (problem) {
        problem_ = new Callout(kit::NoticeKind::error, QString(), QString::fromStdString(*problem), owner_);
        problem_->setObjectName(QStringLiteral("problem"));
        problem_->setFixedWidth(width_);
        problemBox_->addWidget(problem_);
    }
    busy_->setVisible(working);
    for (auto* b : buttons) b->setEnabled(!working);
}

}  // namespace qm::app
