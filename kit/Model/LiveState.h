#pragma once
// A project window's live accounts as the views see them: the live page's tab, the accounts being
// replayed and their last problems, a reload counter, the open Trade Live sheet's model and the
// last import's outcome. Main thread only; accounts are keyed by their folder name.
#include <QFuture>
#include <QLocale>
#include <QObject>
#include <QUuid>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/messages/LiveImportReport.h"
#include "core/values/Day.h"
#include "core/values/Money.h"
#include "kit/Model/RunEntry.h"

namespace qm::kit {

enum class LiveTab { tracking = 1, fills = 2, orders = 3, statement = 4, account = 5 };

struct LiveTabs {
    static constexpr std::array<LiveTab, 5> allCases = {LiveTab::tracking, LiveTab::fills, LiveTab::orders,
                                                        LiveTab::statement, LiveTab::account};
    // "Tracking", "Fills", "Orders", "Statement", "Your Account".
    static const char* title(LiveTab tab);
    // None outside 1…5.
    static std::optional<LiveTab> fromRaw(int raw);
};

// The model of the Trade Live sheet: the run it trades and what the user set.
class TradeLiveModel : public QObject {
    Q_OBJECT
public:
    TradeLiveModel(RunEntry run, std::string name, std::optional<core::Day> firstSession, core::Money cash,
                   std::optional<core::Day> dataLast, QObject* parent = nullptr);

    const QUuid id = QUuid::createUuid();
    const RunEntry run;
    const std::optional<core::Day> dataLast;

    const std::string& name() const { return name_; }
    void setName(std::string name);
    const std::optional<core::Day>& firstSession() const { return firstSession_; }
    void setFirstSession(std::optional<core::Day> day);
    core::Money cash() const { return cash_; }
    void setCash(core::Money cash);
    const std::optional<std::string>& problem() const { return problem_; }
    void setProblem(std::optional<std::string> problem);
    bool starting() const { return starting_; }
    void setStarting(bool starting);

    // The first session as sent to the engine ("YYYY-MM-DD"); none without one.
    std::optional<std::string> firstSessionText() const;

    // The cash field's text: whole units with the micro-units kept, in the locale's number style
    // without grouping ("2500,5" in French).
    static std::string cashText(core::Money cash, const QLocale& locale = QLocale());
    // The field read back: in the locale it was written in, else in the plain "2500.5" form; none
    // for text that reads in neither or lies outside the range of Money.
    static std::optional<core::Money> readCash(const std::string& text, const QLocale& locale = QLocale());
    static constexpr const char* cashProblem = "The starting cash must be a positive amount of dollars.";

signals:
    void changed(const QString& member);

private:
    std::string name_;
    std::optional<core::Day> firstSession_;
    core::Money cash_;
    std::optional<std::string> problem_;
    bool starting_ = false;
};

// What the last broker-file import did: the engine's report, or the failure's sentence.
struct LiveImportOutcome {
    QUuid id = QUuid::createUuid();
    std::string account;  // the account's display name
    std::optional<core::LiveImportReport> report;
    std::optional<std::string> failure;
};

class LiveState : public QObject {
    Q_OBJECT
public:
    explicit LiveState(QObject* parent = nullptr) : QObject(parent) {}

    LiveTab tab() const { return tab_; }
    void setTab(LiveTab tab);
    const std::set<std::string>& updating() const { return updating_; }
    void setUpdating(std::set<std::string> updating);
    const std::map<std::string, std::string>& problems() const { return problems_; }
    void setProblems(std::map<std::string, std::string> problems);
    int64_t reloads() const { return reloads_; }
    void reload();
    // Owned by the state; none while no sheet shows.
    TradeLiveModel* tradeLive() const { return tradeLive_; }
    void setTradeLive(TradeLiveModel* model);
    const std::optional<LiveImportOutcome>& importOutcome() const { return importOutcome_; }
    void setImportOutcome(std::optional<LiveImportOutcome> outcome);

    // Not observed: the running replay of each account, and the last pass over stale accounts.
    std::map<std::string, QFuture<void>> replays;
    std::optional<QFuture<void>> staleReplay;

signals:
    void changed(const QString& member);

private:
    LiveTab tab_ = LiveTab::tracking;
    std::set<std::string> updating_;
    std::map<std::string, std::string> problems_;
    int64_t reloads_ = 0;
    TradeLiveModel* tradeLive_ = nullptr;
    std::optional<LiveImportOutcome> importOutcome_;
};

}  // namespace qm::kit
