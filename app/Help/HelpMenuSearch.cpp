#include "app/Help/HelpMenuSearch.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QWidgetAction>

#include "app/App/QuillmarApp.h"
#include "app/Shell/HelpWindow.h"
#include "kit/App/AppModel.h"
#include "kit/App/HelpModel.h"

namespace qm::app {

HelpMenuSearch* HelpMenuSearch::install(QMenu& help, QuillmarApp& app) { return new HelpMenuSearch(help, app); }

HelpMenuSearch::HelpMenuSearch(QMenu& help, QuillmarApp& app) : QObject(&help), menu_(help), app_(app) {
    field_ = new QLineEdit;
    field_->setPlaceholderText(QStringLiteral("Search"));
    field_->setClearButtonEnabled(true);
    field_->setMinimumWidth(220);
    field_->setAccessibleName(QStringLiteral("Search Help"));
    // The field stands in from the menu's edges as the items' text does, not flush with its frame.
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(field_);
    // The menu gives its row the focus as it stands on it (opened by keys, or moved to with Up);
    // the field takes it.
    box->setFocusProxy(field_);
    auto* wrap = new QWidgetAction(&help);
    wrap->setDefaultWidget(box);
    fieldAction_ = wrap;
    QAction* first = help.actions().isEmpty() ? nullptr : help.actions().first();
    help.insertAction(first, fieldAction_);
    showAll_ = new QAction(QStringLiteral("Show All Help Topics"), &help);
    help.insertAction(first, showAll_);
    separator_ = help.insertSeparator(first);
    showAll_->setVisible(false);
    connect(showAll_, &QAction::triggered, this, &HelpMenuSearch::showAll);
    connect(field_, &QLineEdit::textChanged, this, &HelpMenuSearch::update);
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (!headings_.empty()) headings_.front()->trigger();
        else showAll();
    });
    // The reference is the application's one, which the help window and Open Quickly read too.
    kit::HelpModel& reference = app_.model().helpModel();
    connect(&reference, &kit::HelpModel::changed, this, [this](const QString& member) {
        if (member != QLatin1String("topics")) return;
        allHeadings_.clear();
        update();
    });
    connect(&help, &QMenu::aboutToShow, this, [&reference] {
        if (reference.topics().empty()) reference.load();
    });
    // The menu opens ready for typing, however it was opened: the field stands first and holds
    // the keys; Down leaves it for the results and the items under it.
    help.installEventFilter(this);
}

bool HelpMenuSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &menu_ && event->type() == QEvent::Show)
        QTimer::singleShot(0, this, [this] {
            if (!menu_.isVisible()) return;
            menu_.setActiveAction(fieldAction_);
            field_->setFocus(Qt::PopupFocusReason);
        });
    return QObject::eventFilter(watched, event);
}

void HelpMenuSearch::setText(const QString& text) { field_->setText(text); }

QStringList HelpMenuSearch::shownTitles() const {
    QStringList titles;
    for (auto* a : headings_) titles << a->text();
    return titles;
}

void HelpMenuSearch::update() {
    for (auto* a : headings_) {
        menu_.removeAction(a);
        a->deleteLater();
    }
    headings_.clear();
    const QString query = field_->text();
    showAll_->setVisible(!query.trimmed().isEmpty());
    if (query.trimmed().isEmpty()) return;
    const auto& topics = app_.model().helpModel().topics();
    if (allHeadings_.empty() && !topics.empty()) allHeadings_ = kit::HelpHeading::distinct(kit::HelpHeading::all(topics));
    for (const auto& h : kit::HelpHeading::search(query.toStdString(), allHeadings_, shownHeadings)) {
        auto* a = new QAction(QString::fromStdString(h.title), &menu_);
        a->setToolTip(QString::fromStdString(h.place));
        connect(a, &QAction::triggered, this, [this, h] {
            menu_.close();
            app_.showHelp()->openAt(h);
        });
        menu_.insertAction(showAll_, a);
        headings_.push_back(a);
    }
}

void HelpMenuSearch::showAll() {
    menu_.close();
    HelpWindow* help = app_.showHelp();
    // The results are listed in the sidebar: it shows, also where the guide had hidden it.
    help->model().setDetailOnly(false);
    help->model().setQuery(field_->text());
    help->searchField()->setFocus();
}

}  // namespace qm::app
