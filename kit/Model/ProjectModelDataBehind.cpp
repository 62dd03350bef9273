/*
 * Words whether the data is behind, from the open data, the lockbox's state, the entry and today.
 */
#include "kit/Model/DataBehind.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectModel.h"

namespace qm::kit {

std::optional<std::string> ProjectModel::dataBehind() const {
    return DataBehind::sentence(openData_, LockboxStatus::of(file_.lockbox, lockbox_->lockboxLog()), dataEntry_,
                                DataBehind::today());
}

}  // namespace qm::kit
