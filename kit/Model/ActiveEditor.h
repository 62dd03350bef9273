#pragma once
// The script editor the window shows, compared as an object: none while no editor is shown. The
// parts that save, restore or check a script's text reach the editor through it.
// Notifies through changed("activeEditor").
#include <memory>

#include "kit/Model/Observed.h"
#include "kit/Model/ScriptEditorLink.h"

namespace qm::kit {

class ActiveEditor : public ObservedModel {
    Q_OBJECT
public:
    using ObservedModel::ObservedModel;

    QM_OBSERVED(std::shared_ptr<ScriptEditorLink>, activeEditor, setActiveEditor);
};

}  // namespace qm::kit
