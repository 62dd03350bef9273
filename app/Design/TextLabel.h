#pragma once
// A label in one of the design system's text styles, in the primary or the secondary colour.
#include <QLabel>

#include "app/Design/Fonts.h"

namespace qm::app {

QLabel* textLabel(const QString& text, TextStyle style, bool secondary = false, bool wrap = false,
                  QWidget* parent = nullptr);

}  // namespace qm::app
