/*
 * Breaks a text into a limited number of lines and shows the result as a plain label whose own
 * wrapping is off. lines() does the breaking; the height and the shown text both come from it, so
 * they agree at a given width. Resizes and font changes run the text through fit() again.
 */
#include "app/Design/LineLimitedLabel.h"

#include <QResizeEvent>
#include <QTextLayout>
#include <algorithm>

namespace qm::app {

LineLimitedLabel::LineLimitedLabel(const QString& text, int lines, QWidget* parent)
    : QLabel(parent), full_(text), lines_(std::max(1, lines)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(full_);
    fit(fontMetrics().horizontalAdvance(full_) + 1);
}

// An empty text gives no lines at all, and a width below 1 counts as 1.
QStringList LineLimitedLabel::lines(int width) const {
    QStringList out;
    if (full_.isEmpty()) return out;
    width = std::max(width, 1);
    const QFontMetrics metrics = fontMetrics();
    QTextLayout layout(full_, font());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With a limit of 2, the first pass appends one line; the second finds out.size() == 1 and
        // takes everything from its start to the end of the text.
        if (int(out.size()) == lines_ - 1) {
            // The last line allowed takes the rest, cut short with an ellipsis when it doesn't fit.
            out << metrics.elidedText(full_.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        out << full_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

// The text's width is what the margins leave. Three lines at a spacing of 16 with margins of 2
// above and below give 52; an empty text still counts as one line.
int LineLimitedLabel::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    return int(std::max<qsizetype>(1, lines(width - m.left() - m.right()).size())) * fontMetrics().lineSpacing() +
           m.top() + m.bottom();
}

QSize LineLimitedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    const int w = fontMetrics().horizontalAdvance(full_) + 1 + m.left() + m.right();
    return {w, heightForWidth(w)};
}

QSize LineLimitedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {fontMetrics().averageCharWidth() * 6 + m.left() + m.right(), fontMetrics().lineSpacing() + m.top() + m.bottom()};
}

void LineLimitedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit(contentsRect().width());
}

void LineLimitedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A new font breaks the lines elsewhere.
    if (event->type() == QEvent::FontChange) {
        fit(contentsRect().width());
        updateGeometry();
    }
}

// Only the shown text is replaced. Measuring reads full_, so words cut at a narrow width come back
// when the label widens.
void LineLimitedLabel::fit(int width) {
    const QString shown = lines(width).join(QChar('\n'));
    if (shown != text()) setText(shown);
    // Cut short: the whole text is a hover away.
    const bool cut = QString(shown).replace(QChar('\n'), QChar(' ')) != full_;
    // Trimming drops the space at a break, so putting spaces back for the breaks is what makes an
    // uncut text compare equal to the full one.
    setToolTip(cut ? full_ : QString());
}

}  // namespace qm::app
