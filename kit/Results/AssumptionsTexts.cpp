#include "kit/Results/AssumptionsTexts.h"

#include <QLocale>

#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"

namespace qm::kit::AssumptionsTexts {

std::string warningsSubtitle(size_t n, size_t k) {
    if (n == 0) return "Nothing the engine flagged";
    if (n == 1) return "1 warning";
    if (k <= 1) return std::to_string(n) + " warnings of one kind";
    return std::to_string(n) + " warnings of " + std::to_string(k) + " kinds";
}

std::string warningTitle(const std::string& code) {
    std::string out = QString::fromStdString(code).toLower().toStdString();
    for (char& c : out)
        if (c == '_') c = ' ';
    if (!out.empty()) out = QString::fromStdString(out.substr(0, 1)).toUpper().toStdString() + out.substr(1);
    return out;
}

std::string warningLine(const core::RunWarning& w, const core::RunFolder& run) {
    std::vector<std::string> pieces;
    if (w.date) pieces.push_back(DateText::day(*w.date));
    if (w.security) {
        std::optional<std::string> ticker;
        if (const auto* s = run.security(*w.security)) {
            if (w.date) ticker = s->ticker(*w.date);
            if (!ticker && !s->tickers.empty()) ticker = s->tickers.back().ticker;
        }
        pieces.push_back(ticker.value_or("#" + std::to_string(w.security->rawValue)));
    }
    std::string head;
    for (size_t i = 0; i < pieces.size(); ++i) head += (i ? "  \u00B7  " : "") + pieces[i];
    return head.empty() ? w.message : head + "  \u00B7  " + w.message;
}

std::string paramsText(const std::optional<std::map<std::string, double>>& params) {
    if (!params) return "None: a run from a signals directory";
    if (params->empty()) return "None declared";
    std::string out;
    const QLocale locale;
    for (const auto& [name, value] : *params) {  // std::map orders names by their bytes
        if (!out.empty()) out += ", ";
        out += name + " = " + locale.toString(value, 'f', 6).toStdString();
        // Fraction digits as needed, from 0 to 6.
        while (out.back() == '0' && out.find(locale.decimalPoint().toStdString(), out.rfind(" = ")) != std::string::npos)
            out.pop_back();
        if (out.ends_with(locale.decimalPoint().toStdString())) out.erase(out.size() - locale.decimalPoint().toStdString().size());
    }
    return out;
}

std::vector<ProvenanceRow> provenance(const core::RunFolder& run, const std::filesystem::path& folder,
                                      const std::optional<std::string>& openFingerprint) {
    std::vector<ProvenanceRow> rows;
    const auto& m = run.manifest;
    rows.push_back({"Engine", "qlm " + m.engineVersion + " \u00B7 protocol " + std::to_string(m.protocolVersion) +
                                  " \u00B7 language " + std::to_string(m.languageVersion)});
    ProvenanceRow data{"Data", m.dataFingerprint, m.dataFingerprint, "data fingerprint"};
    rows.push_back(data);
    std::string status = !openFingerprint ? "No data is open in the project now"
                         : *openFingerprint == m.dataFingerprint ? "The same data the project uses now"
                                                                  : "Not the data the project uses now";
    rows.push_back({"", status, std::nullopt, "", true});
    rows.push_back({"Config", m.configHash, m.configHash, "config hash"});
    if (m.scriptHash) rows.push_back({"Script", *m.scriptHash, *m.scriptHash, "script hash"});
    else rows.push_back({"Script", "None: a run from a signals directory", std::nullopt, "", true});
    rows.push_back({"Params", paramsText(run.params), std::nullopt, "", !run.params || run.params->empty()});
    rows.push_back({"Folder", folder.string()});
    return rows;
}

}  // namespace qm::kit::AssumptionsTexts

namespace qm::kit::AssumptionsTexts {

std::string ScriptLines::header() const {
    return std::to_string(count) + (count == 1 ? " line" : " lines") + ", exactly as run";
}

ScriptLines scriptLines(const std::string& source) {
    ScriptLines out;
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i <= source.size(); ++i) {
        if (i == source.size() || source[i] == '\n') {
            pieces.push_back(source.substr(start, i - start));
            start = i + 1;
        }
    }
    size_t count = pieces.size();
    if (source.empty()) count = 0;
    else if (pieces.back().empty()) --count;
    out.count = count;
    for (size_t i = 0; i < count; ++i) out.code += (i ? "\n" : "") + pieces[i];
    for (size_t i = 1; i <= std::max<size_t>(count, 1); ++i) out.numbers += (i > 1 ? "\n" : "") + std::to_string(i);
    return out;
}

}  // namespace qm::kit::AssumptionsTexts
