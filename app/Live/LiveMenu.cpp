/*
 * Builds the actions for one live account and runs the one that deletes it. The actions hold their
 * own copy of the account entry and call into the live model, the selection, a hook or the
 * desktop. Deleting goes through moveToTrash, which asks first, hands the model a callback that
 * moves the folder, and turns an exception into an alert. The two models are held by reference, so
 * they must outlive the menu's actions.
 */
#include "app/Live/LiveMenu.h"

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "app/Design/Alert.h"
#include "app/Support/Desktop.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectSelection.h"

namespace qm::app {

QString LiveMenu::confirmTitle(const kit::LiveAccountEntry& account) {
    return QStringLiteral("Delete the live account \u201c") + QString::fromStdString(account.name) + QStringLiteral("\u201d?");
}

std::unique_ptr<QMessageBox> LiveMenu::question(const kit::LiveAccountEntry& account, QWidget* parent, QPushButton** move) {
    return Alert::trashQuestion(confirmTitle(account), QString::fromUtf8(confirmNote), parent, move);
}

void LiveMenu::moveToTrash(const kit::LiveAccountEntry& account, kit::ProjectLive& live, QWidget* parent,
                           const Hooks& hooks) {
    const QString title = confirmTitle(account);
    const QString note = QString::fromUtf8(confirmNote);
    bool go = false;
    if (hooks.confirm) {
        go = hooks.confirm(title, note);
    } else {
        QPushButton* trash = nullptr;
        auto box = question(account, parent, &trash);
        box->exec();
        // Only the button that question() handed back counts as a yes; closing the box any other
        // way leaves the account alone.
        go = box->clickedButton() == trash;
    }
    if (!go) return;
    try {
        // The callback holds `hooks` by reference, so it is good only while this call runs.
        live.deleteLiveAccount(account, [&hooks](const std::filesystem::path& folder) {
            if (hooks.trash) hooks.trash(folder);
            else Desktop::moveToTrash(folder);
        });
    } catch (const std::exception& e) {
        const QString what = QStringLiteral("\u201c") + QString::fromStdString(account.name) +
                             QStringLiteral("\u201d wasn\u2019t moved to the Trash.");
        if (hooks.alert) hooks.alert(what, QString::fromStdString(e.what()));
        else Alert::showWarning(what, QString::fromStdString(e.what()), parent);
    }
}

void LiveMenu::fill(QMenu& menu, const kit::LiveAccountEntry& account, kit::ProjectLive& live,
                    kit::ProjectSelection& selection, QWidget* parent, Hooks hooks) {
    // The chooser is called without an account, so the selection has to name this one first.
    menu.addAction(QStringLiteral("Import Broker File\u2026"), parent, [&selection, account, hooks] {
        selection.setSelection(kit::SidebarItem::live(account.id()));
        if (hooks.chooseBrokerFiles) hooks.chooseBrokerFiles();
    });
    QAction* update = menu.addAction(QStringLiteral("Update"), parent, [&live, account] { live.updateLive(account); });
    // Asked once, as the menu is filled; a menu that stays filled while the blocker changes would
    // show a stale state.
    update->setEnabled(!live.liveUpdateBlocker(account));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Show in Files"), parent, [account, hooks] {
        if (hooks.showInFiles) hooks.showInFiles(account.url);
        else Desktop::showInFiles(account.url);
    });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Move to Trash\u2026"), parent,
                   [&live, account, parent, hooks] { moveToTrash(account, live, parent, hooks); });
}

}  // namespace qm::app
