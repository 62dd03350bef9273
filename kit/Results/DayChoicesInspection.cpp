/*
 * Follows one picked day and one data fingerprint for a saved run, and asks the engine for the
 * day's choices and the run's funnel. Both paths first go through a shared step that reads the
 * run's folder and keeps it, then continue in their own ask step. Each path has its own tickets,
 * so a newer day doesn't drop a pending funnel, nor the reverse. The loads' change signals are
 * passed on as this object's own.
 */
#include "kit/Results/DayChoicesInspection.h"

#include <QFutureWatcher>

#include "core/results/ChoicesPick.h"
#include "kit/Design/DateText.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectFolders.h"

namespace qm::kit {

DayChoicesInspection::DayChoicesInspection(ProjectFolders& folders, EngineClient& engine, RunEntry run, QObject* parent)
    : QObject(parent), folders_(folders), engine_(engine), run_(std::move(run)) {
    connect(&choices_, &ChoicesLoad::changed, this, &DayChoicesInspection::changed);
    connect(&funnel_, &FunnelLoad::changed, this, &DayChoicesInspection::changed);
}

bool DayChoicesInspection::fromSignals(const core::RunFolder& folder) { return !folder.script && !folder.portfolio; }

std::string DayChoicesInspection::note(const std::optional<core::Day>& day, const QLocale& locale) {
    if (!day) return "The close of the inspection range’s last day.";
    return DateText::day(*day, locale) +
           "’s close, the last day of the inspection range: every candidate, best ranked first, and what became of it.";
}

bool DayChoicesInspection::showsFunnel() const {
    // The failure here is the folder's or the day's; a failure of the funnel request alone still
    // shows, unless the choices failed with the same sentence, which would then appear twice.
    if (madeFromSignals_ || failure_) return false;
    return !(funnel_.failure() && choices_.failure() && *funnel_.failure() == *choices_.failure());
}

void DayChoicesInspection::withFolder(std::function<void()> next, uint64_t ticket, LoadTickets& tickets) {
    // With the folder kept, the next step runs at once, inside the caller. Until then each call
    // starts a read of its own, so a day and a fingerprint set together read twice, and either
    // answer fills the folder.
    if (folder_) {
        next();
        return;
    }
    auto* watcher = new QFutureWatcher<std::shared_ptr<const core::RunFolder>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket, &tickets, next = std::move(next)] {
        watcher->deleteLater();
        // A superseded read is dropped with its folder and its error; the newer call has its own
        // read under way.
        if (!tickets.isNewest(ticket)) return;
        try {
            auto folder = watcher->future().result();
            if (!folder) throw std::runtime_error("the folder holds nothing.");
            folder_ = std::move(folder);
            // A folder that could not be read before reads now: its sentence goes.
            failure_.reset();
        } catch (const std::exception& e) {
            failure_ = std::string("The run can’t be read: ") + e.what();
            emit changed();
            return;
        }
        next();
    });
    watcher->setFuture(folders_.runFolder(run_));
}

void DayChoicesInspection::setIndex(int64_t index) {
    if (index_ == index) return;
    index_ = index;
    const uint64_t ticket = dayTickets_.take();
    choices_.cancel();
    withFolder([this, ticket] { askChoices(ticket); }, ticket, dayTickets_);
}

void DayChoicesInspection::askChoices(uint64_t ticket) {
    // Both ask steps dereference the folder without a check, so they must be reached through
    // withFolder.
    if (!dayTickets_.isNewest(ticket) || !index_) return;
    madeFromSignals_ = fromSignals(*folder_);
    if (*index_ < 0 || uint64_t(*index_) >= folder_->daily.size()) {
        failure_ = outsideRun;
        emit changed();
        return;
    }
    // Only the out-of-range sentence is cleared, compared by its text.
    if (failure_ == outsideRun) failure_.reset();
    day_ = folder_->daily[size_t(*index_)].day;
    emit changed();
    if (!madeFromSignals_) choices_.load(run_.url, core::ChoicesPick::onDate(day_->iso()), engine_);
}

void DayChoicesInspection::setData(std::optional<std::string> fingerprint) {
    // The outer optional tells "never set" from "set to no data", so a first call without a
    // fingerprint still asks for the funnel.
    if (data_ && *data_ == fingerprint) return;
    data_ = std::move(fingerprint);
    const uint64_t ticket = funnelTickets_.take();
    funnel_.cancel();
    withFolder([this, ticket] { askFunnel(ticket); }, ticket, funnelTickets_);
}

void DayChoicesInspection::askFunnel(uint64_t ticket) {
    if (!funnelTickets_.isNewest(ticket)) return;
    madeFromSignals_ = fromSignals(*folder_);
    if (madeFromSignals_) {
        emit changed();
        return;
    }
    funnel_.load(run_.url, engine_);
}

}  // namespace qm::kit
