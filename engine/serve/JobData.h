#pragma once
// The data a queued request was asked on.
//
// A queued request may name the data it is to run on in its params:
//
//     "data": {"store": "/…/store", "lockbox": {…}, "fingerprint": "…"}
//
// ("store" and "lockbox" as "data.open" takes them; "fingerprint" optional). It then runs on that
// store under that lockbox whatever the engine has open when its turn comes, so a store opened
// for another request after it was asked does not change what it runs on; the engine's open data
// stays as it is. Without "data" a request runs on the open data. The reply's result then names
// the data it ran on under "ran_on": {"store", "fingerprint"}.
#include <memory>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/messages/LockboxRequest.h"
#include "engine/data/OpenStore.h"

namespace qm::engine {

struct JobData {
    std::string store;
    std::optional<core::LockboxRequest> lockbox;
    std::optional<std::string> fingerprint;
};

// The "data" member of the params; none when it is absent or null. Throws core::JsonError for a
// member of another form and ServeError BAD_REQUEST for a store path the engine refuses.
std::optional<JobData> jobDataOf(const core::Json& params);

// The store a request asked on `data` runs on: `open` itself when it is that store under that
// lockbox, else that store opened for the request alone. Throws data::DataError when the store
// can't be opened, and STORE_ERROR when it holds other data than the fingerprint named.
std::shared_ptr<const data::OpenStore> storeForJob(const JobData& data, const std::shared_ptr<const data::OpenStore>& open);

// {"store", "fingerprint"} of the store a request ran on.
core::Json jobDataNamed(const data::OpenStore& store);

}  // namespace qm::engine
