/*
 * Turns a finished run's records into the strings that the Assumptions tab shows. Warnings go from
 * code, day and security to a title and a line, where the context built from day and ticker is set
 * before the message. The provenance rows are put together in display order from the run's
 * manifest and configuration, with the smaller formatters here supplying the values for
 * parameters, account, commission and folder. The script is split into lines once, and its code,
 * line numbers and count come from that one split so that they agree. Nothing is kept between
 * calls.
 */
#include "kit/Results/AssumptionsTexts.h"

#include <QLocale>

#include "kit/Design/TagText.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Results/ReplayTexts.h"
#include "kit/Results/ResultsFormat.h"

#include <cstdlib>

namespace qm::kit::AssumptionsTexts {

// Here n counts warnings and k their kinds. One warning returns early, so the plural forms below
// start at 2, and only n gets the locale's digit grouping: 1234 and 3 give "1,234 warnings of 3
// kinds" in US English.
std::string warningsSubtitle(size_t n, size_t k) {
    if (n == 0) return "Nothing the engine flagged";
    if (n == 1) return "1 warning";
    const std::string count = QLocale().toString(static_cast<qulonglong>(n)).toStdString();
    if (k <= 1) return count + " warnings of one kind";
    return count + " warnings of " + std::to_string(k) + " kinds";
}

std::string warningTitle(const std::string& code) {
    std::string out = QString::fromStdString(code).toLower().toStdString();
    for (char& c : out)
        if (c == '_') c = ' ';
    // The emptiness check matters because substr(1) throws on an empty string; an empty code gives
    // an empty title.
    if (!out.empty()) out = QString::fromStdString(out.substr(0, 1)).toUpper().toStdString() + out.substr(1);
    return out;
}

std::string warningContext(const core::RunWarning& w, const core::RunFolder& run) {
    std::vector<std::string> pieces;
    if (w.date) pieces.push_back(DateText::day(*w.date));
    if (w.security) {
        std::optional<std::string> ticker;
        if (const auto* s = run.security(*w.security)) {
            // A ticker can change over time, so the one in use on the warning's day comes first.
            // Without a day, or with no ticker on that day, the last entry of the list stands in.
            if (w.date) ticker = s->ticker(*w.date);
            if (!ticker && !s->tickers.empty()) ticker = s->tickers.back().ticker;
        }
        // The raw id is shown both when the run doesn't know the security and when the security
        // has no tickers at all.
        pieces.push_back(ticker.value_or("#" + std::to_string(w.security->rawValue)));
    }
    std::string head;
    for (size_t i = 0; i < pieces.size(); ++i) head += (i ? "  \u00B7  " : "") + pieces[i];
    return head;
}

std::string warningLine(const core::RunWarning& w, const core::RunFolder& run) {
    // The engine's days in its sentence read as the day before it does.
    const std::string head = warningContext(w, run), message = DateText::isoDays(w.message);
    return head.empty() ? message : head + "  \u00B7  " + message;
}

// No map and an empty map are different cases: the first means the run had no script parameters to
// record, the second that none were declared.
std::string paramsText(const std::optional<std::map<std::string, double>>& params) {
    if (!params) return "None: a run from a signals directory";
    if (params->empty()) return "None declared";
    std::string out;
    const QLocale locale;
    for (const auto& [name, value] : *params) {  // std::map orders names by their bytes
        if (!out.empty()) out += ", ";
        // The value is written with six decimals, then cut back in place at the end of the string:
        // 0.05 goes from "0.050000" to "0.05", and 20 from "20.000000" to "20." and then "20". The
        // search for the decimal point starts at the last " = ", so a point in an earlier value
        // can't count for this one. A value that rounds to zero at six decimals reads as "0".
        out += name + " = " + locale.toString(value, 'f', 6).toStdString();
        // Fraction digits as needed, from 0 to 6.
        while (out.back() == '0' && out.find(locale.decimalPoint().toStdString(), out.rfind(" = ")) != std::string::npos)
            out.pop_back();
        // The point is removed by its length in UTF-8 bytes, since it comes from the locale and
        // need not be a single byte.
        if (out.ends_with(locale.decimalPoint().toStdString())) out.erase(out.size() - locale.decimalPoint().toStdString().size());
    }
    return out;
}

std::string accountText(const std::optional<core::Account>& account) {
    // A run without an account and an account without margins both end up as null here and read as
    // cash.
    const core::MarginConfig* margins = account ? account->margins() : nullptr;
    if (!margins) return "Cash: no borrowing, no shorts";
    return "Reg T margin: " + ReplayTexts::percent(margins->initialLongInForce()) + " initial, " +
           ReplayTexts::percent(margins->maintLongInForce()) + " maintenance";
}

std::string commissionText(const std::optional<core::Commission>& commission, const core::Currency& currency) {
    if (!commission) return "None";
    std::vector<std::string> parts;
    if (commission->perShare && commission->perShare->micros > 0)
        parts.push_back(Format::price(*commission->perShare, currency) + " a share");
    if (commission->perTrade && commission->perTrade->micros > 0)
        parts.push_back(Format::money(*commission->perTrade, currency, true) + " a trade");
    if (commission->pct && commission->pct->value > 0) parts.push_back(ReplayTexts::percent(*commission->pct) + " of value");
    if (commission->min && commission->min->micros > 0)
        parts.push_back("at least " + Format::money(*commission->min, currency, true));
    // Reached with a commission whose parts are all absent or zero, which reads the same as having
    // no commission.
    if (parts.empty()) return "None";
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
    return out;
}

std::string homeAbbreviated(const std::filesystem::path& path, const std::string& home) {
    const std::string p = path.string();
    // An empty home would match every absolute path at the prefix test below, and "/" would turn
    // the root folder into "~", so both leave the path as it is.
    if (home.empty() || home == "/") return p;
    std::string h = home;
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    if (p == h) return "~";
    // The added slash makes the match end at a folder boundary: with home "/home/me",
    // "/home/me/runs" becomes "~/runs" but "/home/me2/runs" stays whole.
    if (p.starts_with(h + "/")) return "~" + p.substr(h.size());
    return p;
}

std::vector<ProvenanceRow> provenance(const core::RunFolder& run, const std::filesystem::path& folder,
                                      const std::optional<std::string>& openFingerprint,
                                      const std::map<std::string, std::string>& dataNames) {
    using Status = ProvenanceRow::Status;
    std::vector<ProvenanceRow> rows;
    const auto& m = run.manifest;
    rows.push_back({"Engine", "Quillmar " + m.engineVersion + " \u00B7 protocol " + std::to_string(m.protocolVersion) +
                                  " \u00B7 language " + std::to_string(m.languageVersion)});
    const auto named = [&dataNames](const std::string& fingerprint) -> std::optional<std::string> {
        const auto it = dataNames.find(fingerprint);
        return it != dataNames.end() ? std::optional<std::string>(it->second) : std::nullopt;
    };
    // The data by its library entry; the fingerprint is only in the tooltip and on the clipboard.
    ProvenanceRow data{"Data", TagText::dataName(m.dataFingerprint, dataNames), m.dataFingerprint,
                       "data fingerprint"};
    if (!named(m.dataFingerprint)) data.help = "No entry of the data library holds this data now.";
    rows.push_back(data);
    // This row has no label, so it reads as a second line of the Data row and must be pushed right
    // after it.
    ProvenanceRow status;
    // The missing fingerprint is handled first because the branches below dereference it. Equality
    // is decided on fingerprints, not on library names, so data that has no entry can still count
    // as the same.
    if (!openFingerprint) {
        status.value = "No data open to compare with";
        status.status = Status::noData;
        status.secondary = true;
    } else if (*openFingerprint == m.dataFingerprint) {
        status.value = "The same data the project uses now";
        status.status = Status::same;
    } else {
        const auto now = named(*openFingerprint);
        status.value = now ? "Not the project\u2019s data now (\u201c" + *now + "\u201d)"
                           : std::string("Not the project\u2019s data now");
        status.help = now ? "The project\u2019s data now: \u201c" + *now + "\u201d"
                          : std::string("The project\u2019s data now is in no entry of the data library.");
        status.help += "\nIts data fingerprint: " + *openFingerprint;
        status.status = Status::other;
    }
    rows.push_back(status);
    rows.push_back({"Config", m.configHash, m.configHash, "config hash"});
    if (m.scriptHash) rows.push_back({"Script", *m.scriptHash, *m.scriptHash, "script hash"});
    else rows.push_back({"Script", "None: a run from a signals directory", std::nullopt, "", true});
    // The row is secondary in just the two cases where paramsText gives a "None" text; keep the
    // two conditions in step.
    rows.push_back({"Params", paramsText(run.params), std::nullopt, "", !run.params || run.params->empty()});

    const auto& settings = run.config.run;
    const core::Currency currency = run.currency();
    ProvenanceRow cash{"Initial cash", Format::money(settings.initialCashInForce(), currency, false)};
    cash.dividerBefore = true;
    rows.push_back(cash);
    rows.push_back({"Account", accountText(settings.account)});
    rows.push_back({"Commission", commissionText(settings.commission, currency)});
    rows.push_back({"Slippage", !settings.slippage || settings.slippage->value == 0
                                    ? std::string("None")
                                    : ReplayTexts::percent(*settings.slippage) + " of the price, against each fill"});
    std::string benchmark = "None";
    if (settings.benchmark) {
        // The benchmark's ticker is looked up for the run's last recorded day, or with no day when
        // the run has no daily records.
        std::optional<core::Day> last;
        if (!run.daily.empty()) last = run.daily.back().day;
        benchmark = ResultsFormat::ticker(*settings.benchmark, last, run);
        if (const auto* s = run.security(*settings.benchmark)) benchmark += " \u00B7 " + s->name;
    }
    rows.push_back({"Benchmark", benchmark});

    // getenv gives null when HOME is unset, and a std::string can't be built from null; the empty
    // string makes homeAbbreviated return the full path.
    const char* home = std::getenv("HOME");
    ProvenanceRow where{"Folder", homeAbbreviated(folder, home ? home : "")};
    where.dividerBefore = true;
    where.help = folder.string();
    rows.push_back(where);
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
    // The loop runs one step past the last character so that the text after the final line feed is
    // also pushed. The end test comes first in the condition, before source[i] is read.
    for (size_t i = 0; i <= source.size(); ++i) {
        if (i == source.size() || source[i] == '\n') {
            pieces.push_back(source.substr(start, i - start));
            start = i + 1;
        }
    }
    size_t count = pieces.size();
    // An empty source still yields one empty piece, so its count is set to 0 here. Otherwise an
    // empty last piece means the source ended in a line feed: "a\nb\n" splits into "a", "b" and
    // "", and counts 2. Only one such piece is dropped, so "a\n\n" keeps its blank second line.
    if (source.empty()) count = 0;
    else if (pieces.back().empty()) --count;
    out.count = count;
    for (size_t i = 0; i < count; ++i) out.code += (i ? "\n" : "") + pieces[i];
    // Runs at least once, so an empty script still shows the number 1 although its count is 0. No
    // line feed follows the last number, just as none is added after the last line of code, which
    // keeps the two columns level.
    for (size_t i = 1; i <= std::max<size_t>(count, 1); ++i) {
        if (i > 1) out.numbers += '\n';
        out.numbers += std::to_string(i);
    }
    return out;
}

}  // namespace qm::kit::AssumptionsTexts
