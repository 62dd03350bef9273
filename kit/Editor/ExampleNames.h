#pragma once
// The index and ticker names an example script was written for, and the script rewritten with the
// names the user chose from the project's data.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "kit/Editor/TextRange.h"

namespace qm::kit {

struct ExampleNames {
    struct Call {
        QString function;  // "members", "close", "symbols", …
        QString name;      // the quoted text, without its quotes
        TextRange range;   // of `name`, between the quotes
        TextRange call;    // the whole call, from the function's first letter to ")"
        friend bool operator==(const Call&, const Call&) = default;
    };

    QStringList indexes;  // quoted in members(…), each once, in order
    QStringList tickers;  // quoted in the ticker functions, each once, in order

    bool isEmpty() const { return indexes.isEmpty() && tickers.isEmpty(); }

    static const QStringList& tickerFunctions();  // open, high, low, close, volume, symbols
    static std::vector<Call> calls(const QString& text);
    static ExampleNames of(const QString& text);
    // Index names map to the chosen index, or to nothing for the whole universe ("all"); tickers
    // to the chosen ticker. A choice holding a double quote or a line break cannot stand between
    // quotes: it is never written, and its call stays as it was.
    static QString fit(const QString& text, const QHash<QString, std::optional<QString>>& indexes,
                       const QHash<QString, QString>& tickers);
    // Whether a name can be written between double quotes in a script.
    static bool quotable(const QString& name);

    friend bool operator==(const ExampleNames&, const ExampleNames&) = default;
};

}  // namespace qm::kit
