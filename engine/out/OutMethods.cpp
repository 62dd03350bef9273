#include "engine/out/OutMethods.h"

#include "core/messages/BundleFiles.h"
#include "core/messages/params/BundleParams.h"
#include "core/results/OrdersParams.h"
#include "engine/data/OpenStore.h"
#include "engine/out/Orders.h"
#include "engine/out/SupportBundle.h"
#include "engine/serve/RequestPath.h"

namespace qm::engine {

using core::Json;
using core::JsonIn;

void registerOutMethods(MethodRegistry& registry) {
    // Without "out" the bundle is only listed; with it, it is written before the answer.
    registry.registerMethod("support.bundle", Lane::direct, [](const JsonIn& params, RequestContext&) -> Json {
        auto p = params.as<core::BundleParams>();
        out::BundleRequest r;
        r.dir = checkedRequestPath(p.dir, "dir");
        if (p.out) r.out = checkedRequestPath(*p.out, "out");
        r.trades = p.trades;
        r.note = p.note;
        r.app = p.app;
        r.os = p.os;
        core::BundleFiles files{r.out ? out::writeBundle(r) : out::bundleContents(r)};
        return files.toJson();
    });

    // The next session's orders of a run folder; with a template, also written out.
    registry.registerMethod("run.orders", Lane::direct, [](const JsonIn& params, RequestContext& context) -> Json {
        auto p = params.as<core::OrdersParams>();
        p.dir = checkedRequestPath(p.dir, "dir").string();
        if (p.out) p.out = checkedRequestPath(*p.out, "out").string();
        sim::SimControl control;
        control.cancelled = [&context] { return context.isCancelled(); };
        return out::runOrders(p, context.state().get<data::OpenStore>(), control).toJson();
    });
}

}  // namespace qm::engine
