/*
 * Words the counts above zero as one phrase, in the fixed order of the table below and with
 * numbers written for the locale; when none is above zero the phrase is empty.
 */
#include "kit/Model/TriesWords.h"

#include <vector>

namespace qm::kit {

std::string triesByKindWords(const core::TriesByKind& byKind, const QLocale& locale) {
    const struct {
        int64_t count;
        const char *singular, *plural;
    } kinds[] = {{byKind.runs, "run", "runs"},
                 {byKind.previews, "preview", "previews"},
                 {byKind.searchTrials, "search trial", "search trials"},
                 {byKind.walkForwards, "walk-forward", "walk-forwards"}};
    std::vector<std::string> words;
    for (const auto& k : kinds)
        if (k.count > 0)
            words.push_back(locale.toString(static_cast<qlonglong>(k.count)).toStdString() + " " +
                            (k.count == 1 ? k.singular : k.plural));
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        // Three entries read "3 runs, 1 preview and 2 search trials"; two are joined by "and"
        // alone.
        if (i > 0) out += i + 1 == words.size() ? " and " : ", ";
        out += words[i];
    }
    return out;
}

}  // namespace qm::kit
