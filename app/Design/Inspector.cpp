#include "app/Design/Inspector.h"

#include <QScrollBar>

#include <QEvent>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>

#include "kit/Design/TextMarks.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/TextLabel.h"

namespace qm::app {

void inspectorStyle(QWidget* panel) {
    panel->setFont(Fonts::style(TextStyle::callout));
    if (panel->layout()) panel->layout()->setContentsMargins(12, 12, 12, 12);
}

InspectorRow::InspectorRow(const QString& label, QWidget* content, QWidget* parent)
    : QWidget(parent), full_(label), label_(new QLabel), content_(content) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    label_->setFixedWidth(labelWidth);
    label_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label_->setWordWrap(true);
    label_->setToolTip(label);
    secondaryInk(label_);
    row->addWidget(label_, 0, Qt::AlignTop);
    content_->setParent(this);
    // Wider, but still as tall as its width needs: a wrapped text keeps its height-for-width.
    QSizePolicy policy = content_->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    content_->setSizePolicy(policy);
    // Content of a fixed width (a number field) sits at the column's leading edge, not in its middle.
    row->addWidget(content_, 1, content_->maximumWidth() < QWIDGETSIZE_MAX ? Qt::AlignTop | Qt::AlignLeft : Qt::AlignTop);
    elide();
    // Before the first layout, so that the row is made tall enough for the label's offset lines.
    alignToContent();
}

QString InspectorRow::shownLabel() const { return label_->text(); }

void InspectorRow::setStacksWhenNarrow(bool stacks) {
    stacks_ = stacks;
    arrange(stacksAt(width()));
    updateGeometry();
}

void InspectorRow::setOneLineLabel(Qt::TextElideMode mode) {
    oneLine_ = mode;
    label_->setWordWrap(mode == Qt::ElideNone);
    elide();
}

bool InspectorRow::stacksAt(int width) const {
    return stacks_ && width < labelWidth + gap + content_->sizeHint().width();
}

void InspectorRow::arrange(bool stacked) {
    if (stacked == stacked_) return;
    stacked_ = stacked;
    auto* row = static_cast<QBoxLayout*>(layout());
    row->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    row->setSpacing(stacked ? 3 : gap);
    if (stacked) {
        label_->setMinimumWidth(0);
        label_->setMaximumWidth(QWIDGETSIZE_MAX);
        label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else {
        label_->setFixedWidth(labelWidth);
        label_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    }
    elide();
    alignToContent();
}

QSize InspectorRow::minimumSizeHint() const {
    const QSize beside = QWidget::minimumSizeHint();
    if (!stacks_) return beside;
    // Stacked, the row is as narrow as its content allows.
    const int least = std::max(content_->minimumSizeHint().width(), content_->minimumWidth());
    return QSize(std::min(beside.width(), least), beside.height());
}

int InspectorRow::heightForWidth(int width) const {
    if (stacksAt(width) == stacked_) return QWidget::heightForWidth(width);
    // Asked about the other arrangement than the one shown (before a resize turns the row).
    const auto height = [](QWidget* w, int at) { return w->hasHeightForWidth() ? w->heightForWidth(at) : w->sizeHint().height(); };
    if (stacksAt(width)) return QFontMetrics(label_->font()).height() + 3 + height(content_, width);
    return std::max(height(label_, labelWidth), height(content_, std::max(0, width - labelWidth - gap)));
}

void InspectorRow::elide() {
    if (stacked_) {
        // On a line of its own the label has the row's width.
        label_->setText(QFontMetrics(label_->font()).elidedText(full_, Qt::ElideRight, std::max(0, width())));
        return;
    }
    const QFontMetrics m(label_->font());
    if (oneLine_ != Qt::ElideNone) {
        label_->setText(m.elidedText(full_, oneLine_, labelWidth));
        return;
    }
    // Lay the text out at the label's width; keep two lines, the second cut at its end.
    QTextLayout layout(full_, label_->font());
    layout.beginLayout();
    QStringList lines;
    int consumed = 0, lastStart = 0;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(labelWidth);
        lines << full_.mid(line.textStart(), line.textLength()).trimmed();
        lastStart = line.textStart();
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (consumed < full_.size() && !lines.isEmpty())
        lines.last() = m.elidedText(full_.mid(lastStart).simplified(), Qt::ElideRight, labelWidth);
    // A word longer than the column ("1. down_days_overtuned") is cut at its end as well, instead
    // of running out of the column's leading edge.
    for (QString& line : lines)
        if (m.horizontalAdvance(line) > labelWidth) line = m.elidedText(line, Qt::ElideRight, labelWidth);
    label_->setText(lines.join(QLatin1Char('\n')));
}

void InspectorRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (stacksAt(width()) != stacked_) {
        arrange(stacksAt(width()));
        updateGeometry();
    }
    elide();
    alignToContent();
}

namespace {

// The widget that sets the height of a layout's first line: the first shown item of a column, the
// tallest shown widget of a row.
QWidget* lineWidget(QLayout* layout) {
    auto* box = qobject_cast<QBoxLayout*>(layout);
    const bool column = box && box->direction() == QBoxLayout::TopToBottom;
    QWidget* tallest = nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        QWidget* w = item->layout() ? lineWidget(item->layout()) : item->widget();
        if (!w || w->isHidden()) continue;
        if (column) return w;
        if (!tallest || w->sizeHint().height() > tallest->sizeHint().height()) tallest = w;
    }
    return tallest;
}

// The widget that holds the content's first line and how far below the content's top it starts: a
// block stacked from top to bottom is followed down to its first line, a row of pieces to its
// tallest piece, whose own font places the line.
std::pair<QWidget*, int> firstLine(QWidget* content) {
    QWidget* w = content;
    for (int depth = 0; depth < 8 && !qobject_cast<QLabel*>(w); ++depth) {
        auto* box = qobject_cast<QBoxLayout*>(w->layout());
        if (!box) break;
        QWidget* next = lineWidget(box);
        if (!next) break;
        w = next;
    }
    return {w, w == content ? 0 : w->mapTo(content, QPoint(0, 0)).y()};
}

}  // namespace

void InspectorRow::alignToContent() {
    if (stacked_) {
        label_->setContentsMargins(0, 0, 0, 0);
        return;
    }
    // The label's first line sits on the baseline of the content's first line: a text starts at the
    // top, a control's text is centred in its frame. A block of several lines is followed to its
    // first line, so that the label stands beside that line rather than the middle of the block.
    const auto [line, top] = firstLine(content_);
    int offset = top;
    if (!qobject_cast<QLabel*>(line)) {
        const int text = QFontMetrics(line->font()).height();
        // Centred as the painter centres text: half a pixel rounds down the frame.
        offset += std::max(0, (line->sizeHint().height() - text + 1) / 2);
        offset += QFontMetrics(line->font()).ascent() - QFontMetrics(label_->font()).ascent();
    } else {
        offset += line->contentsMargins().top() + QFontMetrics(line->font()).ascent() - QFontMetrics(label_->font()).ascent();
    }
    label_->setContentsMargins(0, std::max(0, offset), 0, 0);
}

void InspectorRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        label_->setFont(font());
        elide();
        alignToContent();
    } else if (event->type() == QEvent::StyleChange) {
        alignToContent();
    }
}

InspectorNote::InspectorNote(const QString& text, QWidget* parent) : InspectorRow(QString(), new QLabel(text), parent) {
    auto* note = static_cast<QLabel*>(content());
    note->setWordWrap(true);
    note->setFont(Fonts::note());
    secondaryInk(note);
}

InspectorSection::InspectorSection(const QString& title, const QString& note, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title)) {
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(7);
    QFont f = Fonts::style(TextStyle::callout);
    f.setWeight(QFont::DemiBold);
    title_->setFont(f);
    title_->setAccessibleName(kit::TextMarks::plain(title));
    stack_->addWidget(title_);
    if (!note.isEmpty()) {
        note_ = new QLabel(note);
        note_->setAccessibleName(kit::TextMarks::plain(note));
        note_->setWordWrap(true);
        note_->setFont(Fonts::style(TextStyle::caption));
        secondaryInk(note_);
        stack_->addWidget(note_);
    }
}

void InspectorSection::addWidget(QWidget* w) { stack_->addWidget(w); }

void InspectorSection::addRow(const QString& label, QWidget* content) { addWidget(new InspectorRow(label, content)); }

InspectorForm::InspectorForm(QWidget* parent) : QScrollArea(parent), body_(new QWidget) {
    setWidgetResizable(true);
    // A row wider than a narrow column can still be scrolled to rather than cut.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(QStringLiteral("Fields"));
    stack_ = new QVBoxLayout(body_);
    stack_->setSpacing(14);
    stack_->addStretch(1);
    inspectorStyle(body_);
    setWidget(body_);
}

void InspectorForm::addSection(QWidget* section) { stack_->insertWidget(stack_->count() - 1, section); }

void InspectorForm::keepPlace(int value) {
    QScrollBar* bar = verticalScrollBar();
    if (!watching_) {
        watching_ = true;
        connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int most) {
            if (!place_) return;
            placing_ = true;
            bar->setValue(std::min(*place_, most));
            placing_ = false;
        });
        connect(bar, &QScrollBar::valueChanged, this, [this, bar](int now) {
            // A move to anywhere but the kept place, while the range holds it, is someone else's.
            if (place_ && !placing_ && *place_ <= bar->maximum() && now != *place_) place_.reset();
        });
    }
    place_ = value > 0 ? std::optional<int>(value) : std::nullopt;
    placing_ = true;
    bar->setValue(value);
    placing_ = false;
}

int InspectorForm::place() const { return place_ ? *place_ : verticalScrollBar()->value(); }

}  // namespace qm::app
