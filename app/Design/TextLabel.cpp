#include "app/Design/TextLabel.h"

#include "app/Design/Palette.h"

namespace qm::app {

QLabel* textLabel(const QString& text, TextStyle style, bool secondary, bool wrap, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Fonts::style(style));
    l->setWordWrap(wrap);
    if (secondary) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Palette::secondary(p));
        l->setPalette(p);
    }
    return l;
}

QString separatorsKeptWithTextBefore(const QString& text) {
    QString joined = text;
    joined.replace(QStringLiteral(" \u00b7 "), QStringLiteral("\u00a0\u00b7 "));
    return joined;
}

}  // namespace qm::app
