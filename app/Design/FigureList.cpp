#include "app/Design/FigureList.h"

#include <QGridLayout>
#include <QLabel>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"

namespace qm::app {

namespace {

// A value that would rather stand on one line: its preferred width is its text's on one line, so
// beside free room a short phrase ("6,054 here, 6,096 at random") keeps one line where a wrapping
// label would guess a quarter of a line; short of room it still wraps down to its longest word.
class FigureValue : public SignedValue {
public:
    using SignedValue::SignedValue;
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        const int width = fontMetrics().horizontalAdvance(text()) + 2 * (frameWidth() + margin()) + m.left() + m.right() + 1;
        return {width, heightForWidth(width)};
    }
};

}  // namespace

FigureList::FigureList(const std::vector<Item>& items, QWidget* parent) : QWidget(parent) {
    setFont(Fonts::style(TextStyle::callout));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(5);
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        auto* label = new QLabel(item.label);
        // Label and value stand on the first line of the row, however many lines the value takes.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Palette::secondary(palette()));
        label->setPalette(p);
        auto* value = new FigureValue(item.value, item.tone);
        value->setAlignment(Qt::AlignRight | Qt::AlignTop);
        // A value longer than its column has room for (a sentence, say, in a narrow column) goes on
        // as many lines as it takes, each ending at the column's edge, instead of losing its start.
        value->setWordWrap(true);
        if (item.help) {
            label->setToolTip(*item.help);
            value->setToolTip(*item.help);
        }
        grid->addWidget(label, int(i), 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(value, int(i), 1, Qt::AlignTop);
        values_.push_back(value);
    }
    // The spare width goes to the values, which stand at the right edge: a value wraps only when
    // it has no room on one line beside the longest label.
    grid->setColumnStretch(1, 1);
}

}  // namespace qm::app
