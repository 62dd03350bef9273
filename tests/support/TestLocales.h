// The locales figure-text tests format in, defined once: the sources of a test folder compile
// together in batches, where a constant of their own in each would be defined twice.
#pragma once

#include <QLocale>

namespace qmtest {
inline const QLocale english(QLocale::English, QLocale::UnitedStates);
inline const QLocale french(QLocale::French, QLocale::France);
inline const QLocale german(QLocale::German, QLocale::Germany);
}  // namespace qmtest
