/*
 * Turns the free text of a conversion form into engine options and judges whether it may be sent.
 * Codes are trimmed and upper-cased the same way in `codeProblem` and `options`, so what passes
 * the check is what gets sent. `options` itself refuses nothing and just leaves out a currency it
 * can't read, so `canConvert` should be asked first.
 */
#include "kit/Model/ConversionSetup.h"

#include <cctype>

namespace qm::kit {

namespace {

bool isSetupSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string trimmedSetupText(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSetupSpace(text[begin])) ++begin;
    while (end > begin && isSetupSpace(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string upperSetupText(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool isExchangeCode(const std::string& code) {
    if (code.size() < 2 || code.size() > 16) return false;
    if (!(code[0] >= 'A' && code[0] <= 'Z')) return false;
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

std::vector<std::string> ConversionSetup::tickers(std::string_view text) {
    std::vector<std::string> out;
    std::string piece;
    auto flush = [&] {
        // Empty pieces arise between neighbouring separators: "spy, qqq" flushes at the comma and
        // again at the space, yielding SPY and QQQ.
        if (!piece.empty()) out.push_back(upperSetupText(std::move(piece)));
        piece.clear();
    };
    for (char c : text) {
        if (c == ',' || isSetupSpace(c))
            flush();
        else
            piece.push_back(c);
    }
    // The last ticker has no separator after it.
    flush();
    return out;
}

std::optional<std::string> ConversionSetup::codeProblem() const {
    const std::string code = upperSetupText(trimmedSetupText(exchange));
    // A blank code is no problem; it means the option is left unset.
    if (!code.empty() && !isExchangeCode(code)) return std::string(exchangeProblem);
    const std::string money = upperSetupText(trimmedSetupText(currency));
    if (!money.empty() && !core::Currency::fromRaw(money)) return std::string(currencyProblem);
    return std::nullopt;
}

bool ConversionSetup::canConvert() const {
    std::string_view trimmed = name;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
    if (trimmed.empty()) return false;
    if (needsDateOrder && dateOrder == core::DateOrder::automatic) return false;
    return !codeProblem();
}

core::ConversionOptions ConversionSetup::options() const {
    core::ConversionOptions out;
    if (with) out.with = with->string();
    out.dateOrder = dateOrder;
    if (futures) {
        out.futures = true;
        // Returns before the ticker lists, codes and session, so text left in those fields has no
        // effect on futures.
        return out;
    }
    out.etfs = tickers(etfs);
    out.neverTraded = tickers(neverTraded);
    out.crypto = tickers(coins);
    out.forex = tickers(forex);
    // Counts only when at least one coin was parsed, so a ticked box with an empty coin field
    // sends false.
    out.dollarVolume = dollarVolume && !out.crypto.empty();
    if (auto code = upperSetupText(trimmedSetupText(exchange)); !code.empty()) out.exchange = code;
    // US dollars are left unset rather than sent, so "usd" and a blank field give the same
    // options.
    if (auto money = core::Currency::fromRaw(upperSetupText(trimmedSetupText(currency)));
        money && !(*money == core::Currency::usd()))
        out.currency = *money;
    if (auto hours = trimmedSetupText(session); !hours.empty()) out.session = hours;
    return out;
}

}  // namespace qm::kit
