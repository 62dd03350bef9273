/*
 * Lets a request name the store it runs on instead of taking whatever is open. jobDataOf reads
 * that wish from the params, storeForJob turns it into a store, and jobDataNamed describes the
 * store used.
 */
#include "engine/serve/JobData.h"

#include "engine/data/DataTypes.h"
#include "engine/serve/RequestPath.h"

namespace qm::engine {

std::optional<JobData> jobDataOf(const core::Json& params) {
    if (!params.is_object()) return std::nullopt;
    auto member = params.find("data");
    if (member == params.end() || member->is_null()) return std::nullopt;
    auto o = core::JsonIn(*member, {"params", "data"}).object();
    JobData d;
    d.store = o.required<std::string>("store");
    d.lockbox = o.optional<core::LockboxRequest>("lockbox");
    d.fingerprint = o.optional<std::string>("fingerprint");
    // Called for its check alone: the returned path is dropped and d.store keeps the text as it
    // was sent.
    checkedRequestPath(d.store, "data.store");
    return d;
}

std::shared_ptr<const data::OpenStore> storeForJob(const JobData& data, const std::shared_ptr<const data::OpenStore>& open) {
    std::shared_ptr<const data::OpenStore> store;
    // With nothing open, or another path or lockbox, the store is opened afresh and `open` is left
    // untouched.
    if (open && open->path() == data.store && core::LockboxRequest::same(data.lockbox, open->stamp()))
        store = open;
    else
        store = data::OpenStore::open(data.store, data.lockbox);
    // Checked for a shared store as well as a fresh one; without a fingerprint, any contents are
    // accepted.
    if (data.fingerprint && *data.fingerprint != store->info().fingerprint)
        throw data::DataError("STORE_ERROR",
                              "The data this job was asked on has changed since: start it again to run it on the data "
                              "as it is now.");
    return store;
}

core::Json jobDataNamed(const data::OpenStore& store) {
    core::Json j = core::Json::object();
    j["store"] = store.path();
    j["fingerprint"] = store.info().fingerprint;
    return j;
}

}  // namespace qm::engine
