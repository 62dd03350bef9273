#pragma once
// The example scripts as menu items: the loose ones first, then, after a divider, one submenu per
// folder. Choosing one runs the action with that example.
#include <functional>
#include <vector>

#include "kit/Editor/ExampleScript.h"

class QMenu;

namespace qm::app {

namespace ExampleMenu {

// Replaces the menu's items with the examples'.
void fill(QMenu& menu, const std::vector<kit::ExampleScript>& examples,
          std::function<void(const kit::ExampleScript&)> choose);

}  // namespace ExampleMenu

}  // namespace qm::app
