#pragma once
// The fuzzy matcher and ranker of typed queries: Open Quickly and the search over help headings.
// Positions count user-perceived characters.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace qm::kit::OpenQuickly {

struct Candidate {
    int64_t id = 0;  // handed back unchanged, usually the position in the caller's list
    QString title;
    QString detail;
    bool titleByWords = false;  // the title counts only when a word runs along its word starts
};

struct Ranked {
    int64_t id = 0;
    int64_t score = 0;
    std::vector<int> titleOffsets;  // ascending, no repeats
    friend bool operator==(const Ranked&, const Ranked&) = default;
};

struct Match {
    int64_t score = 0;
    std::vector<int> offsets;
    bool byWords = true;
    friend bool operator==(const Match&, const Match&) = default;
};

std::optional<Match> match(const QString& word, const QString& text);
std::vector<Ranked> rank(const QString& query, const std::vector<Candidate>& candidates, size_t limit);

}  // namespace qm::kit::OpenQuickly
