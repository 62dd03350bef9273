/*
 * Holds the observable state of a window's live accounts and of the Trade Live sheet. Setters
 * store the new value first and then emit changed() with the member's name, so a listener that
 * reads back sees the new value. Most of them stay silent when nothing changes, which keeps views
 * from refreshing needlessly and stops loops between a view and its model. The sheet's model also
 * converts the cash amount to and from text in the locale's style.
 */
#include "kit/Model/LiveState.h"

#include <QString>

namespace qm::kit {

const char* LiveTabs::title(LiveTab tab) {
    switch (tab) {
        case LiveTab::tracking: return "Tracking";
        case LiveTab::fills: return "Fills";
        case LiveTab::orders: return "Orders";
        case LiveTab::statement: return "Statement";
        case LiveTab::account: return "Your Account";
    }
    return "";
}

std::optional<LiveTab> LiveTabs::fromRaw(int raw) {
    // The range test has to come before the cast, which would otherwise yield a value that matches
    // no tab.
    if (raw < 1 || raw > 5) return std::nullopt;
    return LiveTab(raw);
}

// ---- Trade Live ----

TradeLiveModel::TradeLiveModel(RunEntry run, std::string name, std::optional<core::Day> firstSession, core::Money cash,
                               std::optional<core::Day> dataLast, QObject* parent)
    : QObject(parent), run(std::move(run)), dataLast(dataLast), name_(std::move(name)),
      firstSession_(firstSession), cash_(cash) {}

void TradeLiveModel::setName(std::string name) {
    if (name == name_) return;
    name_ = std::move(name);
    emit changed(QStringLiteral("name"));
}

void TradeLiveModel::setFirstSession(std::optional<core::Day> day) {
    if (day == firstSession_) return;
    firstSession_ = day;
    emit changed(QStringLiteral("firstSession"));
}

void TradeLiveModel::setCash(core::Money cash) {
    if (cash == cash_) return;
    cash_ = cash;
    emit changed(QStringLiteral("cash"));
}

void TradeLiveModel::setProblem(std::optional<std::string> problem) {
    if (problem == problem_) return;
    problem_ = std::move(problem);
    emit changed(QStringLiteral("problem"));
}

void TradeLiveModel::setStarting(bool starting) {
    if (starting == starting_) return;
    starting_ = starting;
    emit changed(QStringLiteral("starting"));
}

std::optional<std::string> TradeLiveModel::firstSessionText() const {
    if (!firstSession_) return std::nullopt;
    return firstSession_->iso();
}

// Only the sign and the decimal point are translated, and no grouping is added, so that readCash()
// can turn the text back into the same amount.
std::string TradeLiveModel::cashText(core::Money cash, const QLocale& locale) {
    // The exact decimal ("2500.5"), its point in the locale's style.
    std::string plain = cash.description();
    const QString point = locale.decimalPoint();
    QString text = QString::fromStdString(plain);
    text.replace(QLatin1Char('.'), point);
    // Some locales write the minus as a character other than "-"; readCash() reverses this step.
    if (text.startsWith(QLatin1Char('-'))) text.replace(0, 1, locale.negativeSign());
    return text.toStdString();
}

// Rewrites the text into the plain form and leaves the number itself to Money::parse(). Empty or
// blank text gives nothing.
std::optional<core::Money> TradeLiveModel::readCash(const std::string& text, const QLocale& locale) {
    const QString typed = QString::fromStdString(text).trimmed();
    if (typed.isEmpty()) return std::nullopt;
    // The locale's own form: its sign and decimal point turned plain; any other character is refused
    // by the exact parser below.
    QString plain = typed;
    if (!locale.negativeSign().isEmpty() && plain.startsWith(locale.negativeSign()))
        plain = QStringLiteral("-") + plain.mid(locale.negativeSign().size());
    const QString point = locale.decimalPoint();
    if (point != QStringLiteral(".")) {
        // "2500,5" in a comma locale; a text holding "." and no locale point is the plain form.
        if (plain.contains(point)) {
            // With a comma as decimal point, "2.500,5" holds both signs and is refused, so grouped
            // numbers are not guessed at. "2500,5" becomes "2500.5", and a typed "2500.5" passes
            // unchanged.
            if (plain.contains(QLatin1Char('.'))) return std::nullopt;
            plain.replace(point, QStringLiteral("."));
        }
    }
    // isDigit() also accepts the digits of other scripts, hence the limit to ASCII. This loop
    // refuses grouping signs and inner spaces too.
    for (QChar c : plain)
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-') &&
            c != QLatin1Char('+'))
            return std::nullopt;
    return core::Money::parse(plain.toStdString());
}

// ---- State ----

void LiveState::setTab(LiveTab tab) {
    if (tab == tab_) return;
    tab_ = tab;
    emit changed(QStringLiteral("tab"));
}

void LiveState::setUpdating(std::set<std::string> updating) {
    if (updating == updating_) return;
    updating_ = std::move(updating);
    emit changed(QStringLiteral("updating"));
}

void LiveState::setProblems(std::map<std::string, std::string> problems) {
    if (problems == problems_) return;
    problems_ = std::move(problems);
    emit changed(QStringLiteral("problems"));
}

// Carries no data of its own: the counter differs after each call, so views can take it as a sign
// to read the accounts again.
void LiveState::reload() {
    ++reloads_;
    emit changed(QStringLiteral("reloads"));
}

void LiveState::setTradeLive(TradeLiveModel* model) {
    // Deletion waits for the event loop, so a handler of the old model that is still running can
    // finish. Setting the same model again must not delete it.
    if (tradeLive_ && tradeLive_ != model) tradeLive_->deleteLater();
    tradeLive_ = model;
    // Makes this object the owner, so the model is destroyed with the state if the sheet is still
    // open.
    if (model) model->setParent(this);
    emit changed(QStringLiteral("tradeLive"));
}

void LiveState::setImportOutcome(std::optional<LiveImportOutcome> outcome) {
    // Emits without comparing, so a second import with the same result is announced as well.
    importOutcome_ = std::move(outcome);
    emit changed(QStringLiteral("importOutcome"));
}

}  // namespace qm::kit
