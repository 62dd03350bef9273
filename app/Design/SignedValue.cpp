/*
 * Colours figures by their tone, once as a label and once as a table delegate, with toneInk() as
 * the mapping both share. The label sends each change of text, tone, emphasis or palette through
 * restyle(), which asks ink() for the colour and writes it into the label's own WindowText. The
 * delegate keeps no state: it works out the ink per cell from the style option and the item's tone
 * role.
 */
#include "app/Design/SignedValue.h"

#include <QApplication>
#include <QEvent>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"

namespace qm::app {

QColor toneInk(kit::Tone tone, const QPalette& p) {
    switch (tone) {
    case kit::Tone::neutral: return Palette::primary(p);
    case kit::Tone::gain: return Palette::gainInk(p);
    case kit::Tone::loss: return Palette::lossInk(p);
    case kit::Tone::missing: return Palette::tertiary(p);
    }
    // Reached only by a value outside the four enumerators, such as an int cast from a model's
    // role.
    return Palette::primary(p);
}

SignedValue::SignedValue(const QString& text, kit::Tone tone, QWidget* parent) : QLabel(text, parent), tone_(tone) {
    setFont(Fonts::figures(font()));
    restyle();
}

void SignedValue::setValue(const QString& text, kit::Tone tone) {
    setText(text);
    tone_ = tone;
    restyle();
}

void SignedValue::setEmphasised(bool on) {
    emphasised_ = on;
    restyle();
}

QColor SignedValue::ink() const {
    // The levels derive from the surroundings' text colour, not from the ink this label set itself.
    const QPalette base = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    return emphasised_ ? base.color(QPalette::HighlightedText) : toneInk(tone_, base);
}

void SignedValue::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // The surroundings' palette may arrive after the application's change: follow both (restyling
    // stops once the ink is already set).
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::ApplicationPaletteChange ||
        event->type() == QEvent::PaletteChange)
        restyle();
}

void SignedValue::restyle() {
    QPalette p = palette();
    const QColor c = ink();
    if (p.color(QPalette::WindowText) == c) return;
    p.setColor(QPalette::WindowText, c);
    setPalette(p);
}

QColor ToneDelegate::inkOf(const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (option.state & QStyle::State_Selected) return option.palette.color(QPalette::HighlightedText);
    const QVariant tone = index.data(ToneRole);
    const auto t = tone.isValid() ? kit::Tone(tone.toInt()) : kit::Tone::neutral;
    if (t == kit::Tone::neutral) return option.palette.color(QPalette::Text);
    QPalette base = option.palette;
    // toneInk() gets the cell's text colour as WindowText too, so an ink derived from that role
    // matches the row.
    base.setColor(QPalette::WindowText, option.palette.color(QPalette::Text));
    return toneInk(t, base);
}

void ToneDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->font = Fonts::figures(option->font);
    const QColor ink = inkOf(*option, index);
    option->palette.setColor(QPalette::Text, ink);
    // Both roles carry the same ink, so the colour holds whichever one the style reads for the
    // row's state.
    option->palette.setColor(QPalette::HighlightedText, ink);
}

}  // namespace qm::app
