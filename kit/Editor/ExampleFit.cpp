/*
 * Works out which names in an example the open data lacks and builds a model holding a replacement
 * for each. check() takes the names from ExampleNames, asks the look-ups about them and, when
 * something is missing, fills the model with starting choices. Those choices can be changed
 * afterwards, because fitted() reads them only when called and leaves the model's own example as
 * it was.
 */
#include "kit/Editor/ExampleFit.h"

namespace qm::kit {

ExampleFitModel::ExampleFitModel(ExampleScript example_, QStringList indexes_, QStringList tickers_,
                                 QStringList labels_, std::optional<QString> guess)
    : example(std::move(example_)), indexes(std::move(indexes_)), tickers(std::move(tickers_)),
      labels(std::move(labels_)) {
    // Without labels there is no index to propose, so the choice stays empty and fitted() turns
    // the call into "all".
    for (const QString& i : indexes)
        indexChoices.insert(i, labels.isEmpty() ? std::nullopt : std::optional<QString>(labels.front()));
    for (const QString& t : tickers) tickerChoices.insert(t, guess.value_or(QString()));
}

ExampleScript ExampleFitModel::fitted() const {
    // The model keeps the choices as typed; only this copy is in capitals. The script built from
    // it derives its title and summary again from the rewritten source.
    QHash<QString, QString> upper;
    for (auto it = tickerChoices.cbegin(); it != tickerChoices.cend(); ++it) upper.insert(it.key(), it.value().toUpper());
    return ExampleScript(example.name, ExampleNames::fit(example.source, indexChoices, upper), example.folder);
}

namespace ExampleFit {

QStringList indexLabels(const core::ScriptCompletion& completion) {
    QStringList out;
    for (const auto& item : completion.items) {
        if (item.kind != core::CompletionKind::index) continue;
        const QString label = QString::fromStdString(item.label);
        if (ExampleNames::quotable(label)) out << label;
    }
    return out;
}

QString tickerQuery(const QString& typed) { return typed.toUpper(); }

bool tickerPresent(const QString& typed, const core::FoundSecurities& found) {
    const QString wanted = tickerQuery(typed);
    if (wanted.isEmpty() || !ExampleNames::quotable(wanted)) return false;
    for (const auto& f : found.results)
        if (QString::fromStdString(f.ticker).toUpper() == wanted) return true;
    return false;
}

std::optional<ExampleFitModel> check(const ExampleScript& example, bool dataOpen, const ExampleFitLookups& lookups) {
    const ExampleNames names = ExampleNames::of(example.source);
    if (names.isEmpty() || !dataOpen) return std::nullopt;
    const QStringList labels = lookups.indexLabels ? lookups.indexLabels() : QStringList();
    QStringList missingTickers;
    // Without a look-up every ticker counts as missing.
    for (const QString& t : names.tickers)
        if (!lookups.hasTicker || !lookups.hasTicker(t)) missingTickers << t;
    QStringList missingIndexes;
    for (const QString& i : names.indexes)
        if (!labels.contains(i)) missingIndexes << i;
    if (missingTickers.isEmpty() && missingIndexes.isEmpty()) return std::nullopt;
    // A remembered benchmark is taken without a look-up. Otherwise the first common ticker in the
    // data wins, and with none the ticker choices start empty.
    std::optional<QString> guess = lookups.rememberedBenchmark;
    if (!guess && lookups.hasTicker) {
        for (const QString& t : lookups.commonTickers) {
            if (t == lookups.sampleBenchmark) continue;
            if (lookups.hasTicker(t)) {
                guess = t;
                break;
            }
        }
    }
    return ExampleFitModel(example, missingIndexes, missingTickers, labels, guess);
}

}  // namespace ExampleFit

}  // namespace qm::kit
