#pragma once
// What the fingerprint tag and the lockbox tag say: their text, symbol, hover tip and the label a
// screen reader speaks.
#include <QLocale>
#include <map>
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
    // The name of the data library's entry that holds the data with `fingerprint`, or "Not in
    // the library": how every view names a run's data.
    static std::string dataName(const std::string& fingerprint, const std::map<std::string, std::string>& dataNames);
    // The data a run used, by the data library's entry holding it (`dataNames`, by fingerprint), or
    // "Not in the library"; the fingerprint is in the hover tip. The same warning as the fingerprint's.
    static TagText data(const std::string& fingerprint, bool differs,
                        const std::map<std::string, std::string>& dataNames);
    // "Through <day>" behind a sealed lockbox, "Lockbox used" once revealed.
    static TagText lockbox(const core::LockboxStamp& stamp, const QLocale& locale = QLocale());
};

}  // namespace qm::kit
