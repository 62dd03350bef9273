/*
 * Registers the handlers through which requests reach an account folder: each reads its parameters
 * into a typed struct, passes the folder path through checkedRequestPath, calls one function of
 * the live namespace and returns its result as JSON. The methods that depend on how far the data
 * goes build a fresh OpenDataView on each call, while show, remove and restore are given the
 * folder alone. "live.update" takes the open store itself, and it is the one handler that passes
 * cancellation and progress on.
 */
#include "engine/live/LiveMethods.h"

#include <algorithm>

#include "core/messages/params/LiveDirParams.h"
#include "core/messages/params/LiveImportParams.h"
#include "core/messages/params/LiveNewParams.h"
#include "core/messages/params/LiveRemoveParams.h"
#include "engine/data/OpenStore.h"
#include "engine/live/LiveAccount.h"
#include "engine/live/Replay.h"
#include "engine/serve/RequestPath.h"
#include "engine/serve/ServeError.h"

namespace qm::engine {

using core::Json;
using core::JsonIn;

namespace {

// What the account requests need of the open data: its last visible day and whether the lockbox
// hides newer days.
live::OpenDataView liveDataView(RequestContext& context) {
    live::OpenDataView view;
    auto open = context.state().get<data::OpenStore>();
    // Without open data the view keeps its defaults: no last day, no next session, not sealed.
    if (!open) return view;
    const auto& info = open->info();
    if (info.lastDate) {
        core::Day last = *info.lastDate;
        // INT32_MAX stands for no cut-off and must not be turned into a day. Otherwise the earlier
        // day wins: data to 2024-06-28 with a cut-off of 2024-03-28 gives 2024-03-28.
        if (open->through() != INT32_MAX) {
            core::Day through = data::dayOf(open->through());
            if (through < last) last = through;
        }
        view.lastDay = last;
        // The store's calendar may go on past what the data lets through.
        const auto days = open->allTradingDays();
        // Finds the first day strictly after `last`, even when `last` is not itself in the
        // calendar. At the calendar's end nextSession stays empty.
        const auto after = std::upper_bound(days.begin(), days.end(), data::dayNumber(last));
        if (after != days.end()) view.nextSession = data::dayOf(*after);
    }
    view.sealed = open->stamp() && open->stamp()->state == core::LockboxState::sealed;
    return view;
}

}  // namespace

void registerLiveMethods(MethodRegistry& registry) {
    registry.registerMethod("live.new", Lane::queued, [](const JsonIn& params, RequestContext& context) -> Json {
        auto p = params.as<core::LiveNewParams>();
        live::NewAccount r;
        r.dir = checkedRequestPath(p.dir, "dir");
        r.run = checkedRequestPath(p.run, "run");
        r.cash = p.cash;
        r.name = p.name;
        r.firstSession = p.firstSession;
        return live::makeAccount(r, liveDataView(context)).toJson();
    });

    registry.registerMethod("live.show", Lane::queued, [](const JsonIn& params, RequestContext&) -> Json {
        auto p = params.as<core::LiveDirParams>();
        return live::showAccount(checkedRequestPath(p.dir, "dir")).toJson();
    });

    registry.registerMethod("live.import", Lane::queued, [](const JsonIn& params, RequestContext& context) -> Json {
        auto p = params.as<core::LiveImportParams>();
        return live::importFiles(checkedRequestPath(p.dir, "dir"), p.files, liveDataView(context)).toJson();
    });

    registry.registerMethod("live.update", Lane::queued, [](const JsonIn& params, RequestContext& context) -> Json {
        auto p = params.as<core::LiveDirParams>();
        sim::SimControl control;
        // Capturing the context by reference holds because updateAccount finishes before this
        // handler returns.
        control.cancelled = [&context] { return context.isCancelled(); };
        control.progress = [&context](core::RunPhase phase, int64_t done, int64_t total) {
            // A total of 0 is raised to 1, so progress is never reported against a zero total.
            context.progress(phase, done, std::max<int64_t>(total, 1));
        };
        try {
            const auto replayed =
                live::updateAccount(checkedRequestPath(p.dir, "dir"), context.state().get<data::OpenStore>(), control);
            // No summary means the account still waits for its first session. That is a success,
            // answered with an empty object.
            return replayed ? replayed->toJson() : Json::object();
        } catch (const sim::SimCancelled&) {
            // Turns the simulator's own cancellation type into the error the request layer uses
            // for a cancelled request.
            throw ServeError::cancelled();
        }
    });

    registry.registerMethod("live.remove", Lane::queued, [](const JsonIn& params, RequestContext&) -> Json {
        auto p = params.as<core::LiveRemoveParams>();
        return live::removeFills(checkedRequestPath(p.dir, "dir"), p.fills).toJson();
    });

    registry.registerMethod("live.restore", Lane::queued, [](const JsonIn& params, RequestContext&) -> Json {
        auto p = params.as<core::LiveRemoveParams>();
        return live::restoreFills(checkedRequestPath(p.dir, "dir"), p.fills).toJson();
    });
}

}  // namespace qm::engine
