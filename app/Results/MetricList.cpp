/*
 * Builds the whole list once, in the constructor: a title row, then either the empty sentence or
 * one row per metric, each under a one-pixel line. Nothing is redrawn afterwards, so the colours
 * are those of the palette at construction and new content needs a new widget. The rows are
 * collected in order, so rows_[i] belongs to content_.metrics[i].
 */
#include "app/Results/MetricList.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"

namespace qm::app {

namespace {

QFrame* metricListDivider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // A plain-shadowed line is painted in the WindowText colour, so that is the role to change.
    QPalette p = line->palette();
    p.setColor(QPalette::WindowText, Palette::quaternary(p));
    line->setPalette(p);
    return line;
}

void metricListColor(QLabel* label, const QColor& c) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
}

}  // namespace

// The parameter has been moved from by the time the body runs, so the body reads content_.
MetricList::MetricList(kit::MetricListContent content, QWidget* parent) : QWidget(parent), content_(std::move(content)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* title = new QLabel(QString::fromStdString(content_.title));
    title->setFont(Fonts::style(TextStyle::headline));
    header->addWidget(title);
    if (content_.subtitle) {
        auto* sub = new QLabel(QString::fromStdString(*content_.subtitle));
        sub->setFont(Fonts::style(TextStyle::callout));
        metricListColor(sub, Palette::secondary(sub->palette()));
        header->addWidget(sub);
    }
    header->addStretch(1);
    col->addLayout(header);
    col->addSpacing(8);
    // Both conditions count: an empty list without a sentence shows its title alone, with no line
    // under it.
    if (content_.metrics.empty() && content_.empty) {
        col->addWidget(metricListDivider());
        empty_ = new QLabel(QString::fromStdString(*content_.empty));
        empty_->setWordWrap(true);
        empty_->setFont(Fonts::style(TextStyle::callout));
        metricListColor(empty_, Palette::secondary(empty_->palette()));
        empty_->setContentsMargins(0, 8, 0, 8);
        col->addWidget(empty_);
    }
    for (const auto& item : content_.metrics) {
        col->addWidget(metricListDivider());
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 5, 0, 5);
        line->setSpacing(8);
        auto* label = new QLabel(QString::fromStdString(item.label));
        metricListColor(label, Palette::secondary(label->palette()));
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // shortens before the value
        // The Ignored policy lets the label shrink below its text; this floor keeps a little of it
        // in view.
        label->setMinimumWidth(20);
        auto* value = new QLabel(QString::fromStdString(item.value));
        value->setFont(Fonts::figures(value->font()));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        metricListColor(value, item.isMissing ? Palette::tertiary(value->palette()) : Palette::primary(value->palette()));
        line->addWidget(label, 1);
        line->addSpacing(8);
        line->addWidget(value, 0);
        row->setToolTip(QString::fromStdString(item.help));
        // A screen reader gets the pair as one phrase: "Trades" with "12" reads "Trades, 12".
        row->setAccessibleName(QString::fromStdString(item.label + ", " + item.value));
        rows_.push_back(row);
        col->addWidget(row);
    }
}

}  // namespace qm::app
