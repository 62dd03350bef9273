/*
 * Makes labels in the design system's text styles and prepares text for wrapping. textLabel gets
 * its secondary colour through secondaryInk, while the two string functions work on text alone and
 * touch no widget.
 */
#include "app/Design/TextLabel.h"

#include "app/Design/Palette.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>

namespace qm::app {

QLabel* textLabel(const QString& text, TextStyle style, bool secondary, bool wrap, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Fonts::style(style));
    l->setWordWrap(wrap);
    if (secondary) secondaryInk(l);
    return l;
}

void secondaryInk(QLabel* label) {
    QPalette p = label->palette();
    const QColor ink = Palette::secondary(p);
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Text, ink);
    label->setPalette(p);
}

QString separatorsKeptWithTextBefore(const QString& text) {
    QString joined = text;
    joined.replace(QStringLiteral(" \u00b7 "), QStringLiteral("\u00a0\u00b7 "));
    return joined;
}

std::vector<QString> linesAtMost(const QString& text, const QFont& font, int width, int maxLines) {
    std::vector<QString> out;
    // Zero or a negative count is treated as one line.
    maxLines = std::max(1, maxLines);
    if (width <= 0 || text.isEmpty()) return out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before textLength is read, as it decides how much text the line
        // takes.
        line.setLineWidth(width);
        if (int(out.size()) == maxLines - 1) {
            // With maxLines 3, out holds two lines here, so the third takes everything left;
            // elidedText returns it whole if it fits.
            const QString rest = text.mid(line.textStart()).trimmed();
            out.push_back(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        out.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out;
}

}  // namespace qm::app
