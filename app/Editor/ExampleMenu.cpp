/*
 * Rebuilds a menu from grouped example scripts, with untitled groups placed straight in the menu
 * and titled groups in submenus.
 */
#include "app/Editor/ExampleMenu.h"

#include <QMenu>

#include "kit/Editor/ExampleMenuItems.h"

namespace qm::app {

namespace ExampleMenu {

void fill(QMenu& menu, const std::vector<kit::ExampleScript>& examples,
          std::function<void(const kit::ExampleScript&)> choose) {
    menu.clear();
    bool dividerAdded = false;
    for (const auto& group : kit::ExampleMenuItems::groups(examples)) {
        QMenu* into = &menu;
        if (!group.title.isEmpty()) {
            if (!dividerAdded) menu.addSeparator();
            dividerAdded = true;
            into = menu.addMenu(group.title);
        }
        for (size_t i : group.examples) {
            // A copy, because the action can fire long after the caller's vector is gone; the
            // lambda then holds its own example.
            const kit::ExampleScript example = examples[i];
            into->addAction(example.title, &menu, [choose, example] {
                if (choose) choose(example);
            });
        }
    }
}

}  // namespace ExampleMenu

}  // namespace qm::app
