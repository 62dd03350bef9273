#include "app/Design/Unavailable.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"

namespace qm::app {

Unavailable::Unavailable(const QString& symbol, const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setSpacing(8);
    v->addStretch(1);
    auto* icon = new QLabel(this);
    icon->setPixmap(Symbols::pixmap(symbol, Palette::secondary(palette()), 40, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    title_ = new QLabel(title, this);
    title_->setFont(Fonts::style(TextStyle::title3));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    v->addWidget(title_);
    description_ = new QLabel(description, this);
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    description_->setMaximumWidth(520);
    description_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette p = description_->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(p));
    description_->setPalette(p);
    v->addWidget(description_, 0, Qt::AlignHCenter);
    v->addStretch(1);
    setAccessibleName(title);
    setAccessibleDescription(description);
}

QString Unavailable::title() const { return title_->text(); }
QString Unavailable::description() const { return description_->text(); }

}  // namespace qm::app
