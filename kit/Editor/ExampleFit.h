#pragma once
// Fitting an example script to the data a project has open: which of the indexes and tickers it
// names the data lacks, the replacements proposed and chosen, and the script rewritten with them.
// The engine is reached through the look-ups given, so the caller decides how to ask it.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/assist/FoundSecurities.h"
#include "core/assist/ScriptCompletion.h"
#include "kit/Editor/ExampleNames.h"
#include "kit/Editor/ExampleScript.h"
#include "kit/Model/ScriptFile.h"

namespace qm::kit {

struct ExampleFitModel {
    ExampleScript example;
    QStringList indexes;  // named by the example, missing from the data
    QStringList tickers;  // likewise
    QStringList labels;   // the data's index names
    QHash<QString, std::optional<QString>> indexChoices;  // no label: every stock and ETF
    QHash<QString, QString> tickerChoices;                // as typed
    QHash<QString, bool> found;                           // whether the typed ticker is in the data
    std::optional<QString> failure;
    std::function<void(const ScriptFile&)> added;  // run with the script once the sheet added it

    ExampleFitModel(ExampleScript example, QStringList indexes, QStringList tickers, QStringList labels,
                    std::optional<QString> guess);

    QString id() const { return example.name; }
    // The example rewritten with the choices, tickers in capitals; a choice that cannot stand
    // between quotes is not written.
    ExampleScript fitted() const;
};

struct ExampleFitLookups {
    std::function<QStringList()> indexLabels;             // the data's index names
    std::function<bool(const QString& ticker)> hasTicker;  // see tickerPresent()
    std::optional<QString> rememberedBenchmark;           // the run panel's, proposed without asking
    QStringList commonTickers;                            // tried in order for a proposal
    QString sampleBenchmark;                              // never proposed
};

namespace ExampleFit {

// The prefix whose completions are the data's index names, and where to ask (its end).
inline const QString indexPrompt = QStringLiteral("universe members(\"");
inline constexpr int64_t indexPromptOffset = 18;

// The labels of the completions of kind index, in order; a label that cannot stand between quotes
// is not offered.
QStringList indexLabels(const core::ScriptCompletion& completion);
// The ticker in capitals; whether a found security has it. An empty ticker, or one that cannot
// stand between quotes, is not in the data.
QString tickerQuery(const QString& typed);
bool tickerPresent(const QString& typed, const core::FoundSecurities& found);

// Nothing when the example names nothing, no data is open, or every name is in the data.
std::optional<ExampleFitModel> check(const ExampleScript& example, bool dataOpen, const ExampleFitLookups& lookups);

}  // namespace ExampleFit

}  // namespace qm::kit
