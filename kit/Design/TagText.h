#pragma once
// What the fingerprint tag and the lockbox tag say: their text, symbol, hover tip and the label a
// screen reader speaks.
#include <QLocale>
#include <string>

#include "core/messages/LockboxStamp.h"

namespace qm::kit {

struct TagText {
    std::string text;
    std::string symbol;  // empty for none
    bool warning = false;  // the warning style; else neutral
    std::string help;
    std::string accessibility;

    // The first 8 characters of the fingerprint (all of it when shorter), with a warning when the
    // run was made with other data than the project's open data.
    static TagText fingerprint(const std::string& fingerprint, bool differs);
    // "Through <day>" behind a sealed lockbox, "Lockbox used" once revealed.
    static TagText lockbox(const core::LockboxStamp& stamp, const QLocale& locale = QLocale());
};

}  // namespace qm::kit
