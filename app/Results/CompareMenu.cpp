/*
 * Builds a tool button and its drop-down menu once, in the constructor, from a ready-made model; a
 * changed model needs a new button, since nothing here updates the actions afterwards.
 */
#include "app/Results/CompareMenu.h"

#include <QMenu>

#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"

namespace qm::app {

CompareMenu::CompareMenu(kit::CompareMenuModel model, std::function<void(const kit::CompareMenuModel::Item&)> act,
                         QWidget* parent)
    : QToolButton(parent), model_(std::move(model)) {
    setText(QString::fromStdString(model_.title));
    setToolTip(QString::fromStdString(model_.help));
    setEnabled(model_.enabled);
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(model_.pinned ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    if (model_.pinned) setIcon(Symbols::icon(QStringLiteral("pin.fill"), Palette::secondary(palette()), 12));
    auto* menu = new QMenu(this);
    // QMenu shows no tooltips for its actions unless told to, so the help texts set below depend
    // on this.
    menu->setToolTipsVisible(true);
    for (const auto& item : model_.items) {
        if (item.kind == kit::CompareMenuModel::Item::Kind::divider) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(QString::fromStdString(item.title));
        if (item.choice) {
            a->setCheckable(true);
            a->setChecked(item.checked);
        }
        a->setEnabled(item.enabled);
        if (!item.help.empty()) a->setToolTip(QString::fromStdString(item.help));
        // Item and callback are captured by copy because the lambda runs after the constructor's
        // arguments are gone; an empty act is allowed and makes a choice do nothing.
        connect(a, &QAction::triggered, this, [item, act] {
            if (item.choice && item.checked) return;  // choosing the ticked item changes nothing
            if (act) act(item);
        });
    }
    setMenu(menu);
}

}  // namespace qm::app
