#include "app/Design/TextLabel.h"

#include "app/Design/Palette.h"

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

}  // namespace qm::app
