#pragma once
// What a search or walk-forward studies (the selected script or portfolio), and what the engine is
// given of it: the script's text, or the portfolio with each strategy's text.
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "core/messages/PortfolioRun.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Model/ScriptFile.h"

namespace qm::kit {

struct SearchSubject {
    std::variant<ScriptFile, PortfolioFile> file;

    static SearchSubject script(ScriptFile s) { return {std::move(s)}; }
    static SearchSubject portfolio(PortfolioFile p) { return {std::move(p)}; }

    const ScriptFile* asScript() const { return std::get_if<ScriptFile>(&file); }
    const PortfolioFile* asPortfolio() const { return std::get_if<PortfolioFile>(&file); }
    // The key of the subject's entry in every per-subject table.
    const std::string& relativePath() const {
        return asScript() ? asScript()->relativePath : asPortfolio()->relativePath;
    }
    std::string name() const { return asScript() ? asScript()->name() : asPortfolio()->name(); }
    std::optional<ScriptFile> script() const { return asScript() ? std::optional(*asScript()) : std::nullopt; }
    std::optional<PortfolioFile> portfolio() const {
        return asPortfolio() ? std::optional(*asPortfolio()) : std::nullopt;
    }
    size_t hash() const;

    friend bool operator==(const SearchSubject&, const SearchSubject&) = default;
};

struct StudyInput {
    std::optional<std::string> source;            // a script's text
    std::optional<core::PortfolioRun> portfolio;  // a portfolio with its strategies' texts

    friend bool operator==(const StudyInput&, const StudyInput&) = default;
};

}  // namespace qm::kit
