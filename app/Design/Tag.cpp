/*
 * Builds a small widget that sets an optional symbol and one line of text in a row, both drawn in
 * a single colour. That colour is worked out from the parent's palette, the style and the emphasis
 * flag, and is given to the children again on emphasis, reparenting and palette changes. The
 * static makers turn a kit::TagText into a tag with its tool tip and accessible name; those for
 * data also add a menu action that copies the full fingerprint.
 */
#include "app/Design/Tag.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "kit/Design/TagText.h"

namespace qm::app {

Tag::Tag(const QString& text, const QString& systemImage, Style style, bool code, QWidget* parent)
    : QWidget(parent), image_(systemImage), style_(style) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    QFont f = Fonts::style(TextStyle::callout);
    if (code) {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system's fixed font comes with a size of its own, so it takes the callout size to
        // match tags in the ordinary font.
        mono.setPointSizeF(f.pointSizeF());
        f = mono;
    }
    setFont(f);
    if (!systemImage.isEmpty()) {
        icon_ = new QLabel;
        row->addWidget(icon_, 0, Qt::AlignVCenter);
    }
    label_ = new QLabel(text);
    label_->setTextFormat(Qt::PlainText);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Must follow the creation of the labels, since it writes to label_ unchecked. The setFont
    // above already reaches changeEvent, which ignores font changes and so leaves the missing
    // label alone.
    restyle();
}

QString Tag::text() const { return label_->text(); }

QColor Tag::foreground() const {
    const QWidget* host = parentWidget();
    const QPalette base = host ? host->palette() : QApplication::palette();
    // Emphasis beats style: an emphasised warning tag takes the selected text colour, not the
    // warning ink.
    if (emphasised_) return base.color(QPalette::HighlightedText);
    switch (style_) {
    case Style::neutral:
    case Style::accent: return Palette::secondary(base);
    case Style::warning: return Palette::warningInk(base);
    case Style::gain: return Palette::gainInk(base);
    case Style::loss: return Palette::lossInk(base);
    }
    return Palette::secondary(base);
}

void Tag::setEmphasised(bool on) {
    emphasised_ = on;
    restyle();
}

void Tag::restyle() {
    const QColor c = foreground();
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, c);
    label_->setPalette(p);
    if (icon_) {
        // The colour is part of the pixmap, so a new colour needs a new pixmap, sized by the
        // font's ascent.
        const int size = QFontMetrics(font()).ascent();
        icon_->setPixmap(Symbols::pixmap(image_, c, size, devicePixelRatioF()));
    }
}

void Tag::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new parent matters because foreground reads the parent's palette. The palette restyle sets
    // is the label's, not this widget's, so it doesn't lead back here.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::ApplicationPaletteChange ||
        event->type() == QEvent::PaletteChange)
        restyle();
}

namespace {

Tag* dataTag(const kit::TagText& t, const QString& fingerprint, bool code, QWidget* parent) {
    auto* tag = new Tag(QString::fromStdString(t.text), QString::fromStdString(t.symbol),
                        t.warning ? Tag::Style::warning : Tag::Style::neutral, code, parent);
    tag->setToolTip(QString::fromStdString(t.help));
    tag->setAccessibleName(QString::fromStdString(t.accessibility));
    auto* copy = new QAction(QStringLiteral("Copy Fingerprint"), tag);
    // Captures the whole fingerprint by value, since the action outlives this call.
    QObject::connect(copy, &QAction::triggered, tag, [fingerprint] {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(fingerprint);
    });
    tag->addAction(copy);
    tag->setContextMenuPolicy(Qt::ActionsContextMenu);
    return tag;
}

}  // namespace

Tag* Tag::fingerprint(const QString& fingerprint, bool differs, QWidget* parent) {
    return dataTag(kit::TagText::fingerprint(fingerprint.toStdString(), differs), fingerprint, true, parent);
}

Tag* Tag::data(const QString& fingerprint, bool differs, const std::map<std::string, std::string>& dataNames,
               QWidget* parent) {
    return dataTag(kit::TagText::data(fingerprint.toStdString(), differs, dataNames), fingerprint, false, parent);
}

Tag* Tag::lockbox(const core::LockboxStamp& stamp, QWidget* parent) {
    const auto t = kit::TagText::lockbox(stamp);
    auto* tag = new Tag(QString::fromStdString(t.text), QString::fromStdString(t.symbol),
                        t.warning ? Style::warning : Style::neutral, false, parent);
    tag->setToolTip(QString::fromStdString(t.help));
    tag->setAccessibleName(QString::fromStdString(t.accessibility));
    return tag;
}

}  // namespace qm::app
