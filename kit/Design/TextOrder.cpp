#include "kit/Design/TextOrder.h"

#include <QCollator>
#include <memory>

#include "kit/Design/IcuText.h"

namespace qm::kit {

int TextOrder::compare(std::string_view a, std::string_view b, const QLocale& locale) {
    thread_local QLocale collatorLocale(QLocale::C);
    thread_local std::unique_ptr<QCollator> collator;
    if (!collator || !(collatorLocale == locale)) {
        collatorLocale = locale;
        // The C locale collates by code point in Qt; it sorts by the root order of the languages here.
        collator = std::make_unique<QCollator>(locale.language() == QLocale::C ? QLocale(QLocale::English) : locale);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
        collator->setNumericMode(true);
    }
    const int c = collator->compare(QString::fromUtf8(a.data(), qsizetype(a.size())),
                                    QString::fromUtf8(b.data(), qsizetype(b.size())));
    if (c != 0) return c < 0 ? -1 : 1;
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

std::string TextOrder::folded(std::string_view text) { return IcuText::folded(text); }

}  // namespace qm::kit
