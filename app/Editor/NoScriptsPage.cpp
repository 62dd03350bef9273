/*
 * Builds the whole page in the constructor, after which signal connections do the work. A row of
 * three buttons goes into the layout the base class made, and a click on one, or a choice from the
 * example menu, goes to the project's scripts or to the caller's callback.
 */
#include "app/Editor/NoScriptsPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Editor/ExampleMenu.h"
#include "kit/Model/ProjectScripts.h"

namespace qm::app {

NoScriptsPage::NoScriptsPage(kit::ProjectScripts& scripts, std::vector<kit::ExampleScript> examples,
                             std::function<void()> openHelp, QWidget* parent)
    : Unavailable(QStringLiteral("doc.text"), QStringLiteral("No Scripts Yet"),
                  QStringLiteral("A script is a strategy in Quillmar\u2019s language. Start from a template, "
                                 "or from one of the examples in Help."),
                  parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    newScript_ = new QPushButton(QStringLiteral("New Script"), this);
    row->addWidget(newScript_);
    examples_ = new QToolButton(this);
    examples_->setText(QStringLiteral("Start from an Example"));
    examples_->setPopupMode(QToolButton::InstantPopup);
    examples_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // As tall as the plain buttons beside it, which stand a pixel or two taller than a tool button.
    examples_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    menu_ = new QMenu(examples_);
    // A guarded pointer, copied into the lambdas: it turns null when the scripts object is
    // destroyed, so a later click does nothing instead of reaching a dead object.
    QPointer<kit::ProjectScripts> target = &scripts;
    ExampleMenu::fill(*menu_, examples, [target](const kit::ExampleScript& e) {
        if (target) target->startFittedExample(e);
    });
    examples_->setMenu(menu_);
    // With no examples added the menu is empty, so the button is greyed rather than opening
    // nothing.
    examples_->setEnabled(!menu_->isEmpty());
    row->addWidget(examples_);
    help_ = new QPushButton(QStringLiteral("Open Help"), this);
    row->addWidget(help_);
    row->addStretch(1);
    // The description wraps at a readable width rather than at the width of its first words.
    for (auto* label : findChildren<QLabel*>())
        if (label->text() == description()) {
            label->setFixedWidth(480);
            // The height depends on the width, so it is asked for at the same 480 that was just
            // fixed.
            label->setFixedHeight(label->heightForWidth(480));
        }
    // Under the description, above the lower stretch.
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The base layout must be a QVBoxLayout ending in a stretch: inserting at count() - 1 lands
    // just before it. With 5 items the spacing goes in at 4, then the row at 5, and the stretch
    // stays last.
    column->insertSpacing(column->count() - 1, 8);
    column->insertLayout(column->count() - 1, row);

    connect(newScript_, &QPushButton::clicked, this, [target] {
        if (target) target->newScript();
    });
    connect(help_, &QPushButton::clicked, this, [openHelp = std::move(openHelp)] {
        if (openHelp) openHelp();
    });
}

}  // namespace qm::app
