/*
 * Builds the dialog that edits the evening routine, saves or runs it, and shows how its last run
 * went. The model holds the settings: a control's handler writes to the model, the model's changed
 * signal names the member, and the form is rebuilt whole from the model instead of being patched
 * control by control. The last run's lines and the foot (problem, running note, buttons) are
 * refreshed apart from the form, and the project's evening, jobs and data objects also trigger
 * refreshes. Two things keep rebuilding usable: typing_ holds it off while a field is being
 * edited, and object names let focus find its control again.
 */
#include "app/Evening/EveningSheet.h"

#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Design/TextLabel.h"
#include "app/Support/Desktop.h"
#include "app/Support/Notices.h"
#include "kit/Design/DateText.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectEvening.h"
#include "kit/Model/ProjectJobs.h"

namespace qm::app {

namespace {

using Permission = kit::EveningSheetModel::Permission;

// Reads the bytes as UTF-8, which is how fromStdString decodes them; a path or name in another
// encoding would come out garbled.
QString eveningText(const std::string& text) { return QString::fromStdString(text); }

// The locale's short time format, hours and minutes only.
QString eveningTimeFormat() {
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // Takes out the seconds together with the separator before them, one or two letters:
    // "HH:mm:ss" becomes "HH:mm", and "h:mm:ss AP" becomes "h:mm AP". A format without seconds
    // passes unchanged.
    format.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    return format;
}

// A path on one line, shortened in the middle to the width it is given.
class MiddlePath : public QLabel {
public:
    // Sets no text here: the label is blank until its first resize event, when the width to
    // shorten to is known. The small minimum width lets a layout squeeze a long path, and the
    // tooltip still gives it in full.
    MiddlePath(const QString& path, QWidget* parent) : QLabel(parent), path_(path) {
        setToolTip(path);
        setMinimumWidth(60);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    const QString& path() const { return path_; }

protected:
    // Shortens from path_ each time, not from the text on show, so a label that was narrowed gets
    // its full path back when it widens.
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        setText(fontMetrics().elidedText(path_, Qt::ElideMiddle, width()));
    }
    // Asks for the width of the whole path. The base class would measure the shortened text, so a
    // label once squeezed would go on asking for the squeezed width.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(path_), QLabel::sizeHint().height()}; }

private:
    QString path_;
};

// The object name carries the visible title, so changing a title also changes the name the section
// is looked up by.
QGroupBox* eveningGroup(const QString& title, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QStringLiteral("section:") + title);
    return box;
}

// Plain text keeps a "<" or "&" in the wording from being read as markup.
QLabel* eveningSecondary(const QString& text, QWidget* parent, TextStyle style = TextStyle::body) {
    QLabel* l = textLabel(text, style, true, true, parent);
    l->setTextFormat(Qt::PlainText);
    // A caption on a small desktop font falls under the least size text is read whole at.
    l->setFont(Fonts::legible(l->font()));
    return l;
}

// Takes over buttons made without a parent and gives them to the row, so they are deleted with it.
// The label has the only stretch and gets the width the buttons leave; extra may be null, and then
// the row ends at choose.
QWidget* pathRow(const QString& objectName, const QString& path, QPushButton* choose, QPushButton* extra, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* label = new MiddlePath(path, row);
    label->setObjectName(objectName);
    h->addWidget(label, 1);
    choose->setParent(row);
    h->addWidget(choose);
    if (extra) {
        extra->setParent(row);
        h->addWidget(extra);
    }
    return row;
}

// Moves an existing label into a new row behind an icon as tall as one line of the label's font.
// The icon is aligned to the top so that it stays beside the first line when the text wraps.
QWidget* symbolLine(const QString& symbol, const QColor& color, QLabel* text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* icon = new QLabel(row);
    const int size = QFontMetrics(text->font()).height();
    icon->setPixmap(Symbols::pixmap(symbol, color, size, row->devicePixelRatioF()));
    icon->setObjectName(QStringLiteral("symbol:") + symbol);
    h->addWidget(icon, 0, Qt::AlignTop);
    text->setParent(row);
    h->addWidget(text, 1);
    return row;
}

// Translates the notification service's answer into the model's own enum. The switch has no
// default, so a compiler can warn when an enumerator is added; the last return covers a value
// outside the enum and counts it as not asked.
Permission eveningPermission() {
    switch (Notices::shared().permission()) {
        case Notices::Permission::allowed: return Permission::allowed;
        case Notices::Permission::denied: return Permission::denied;
        case Notices::Permission::notAsked: return Permission::notAsked;
    }
    return Permission::notAsked;
}

}  // namespace

// The order matters: the two hooks and the widgets come first, then the connections, then the
// first refreshes, which use all of these. The project's parts are QObjects, which cannot be
// copied, so project_ refers to the caller's objects and they must outlive the sheet's use of
// them.
EveningSheet::EveningSheet(std::shared_ptr<kit::EveningSheetModel> model, Project project, QWidget* parent)
    : QDialog(parent), model_(std::move(model)), project_(project) {
    setObjectName(QStringLiteral("evening-sheet"));
    setWindowTitle(QStringLiteral("Evening Routine"));
    // A replaceable hook, so a caller can supply a folder without a dialog. A cancelled dialog
    // returns an empty string, which becomes nullopt and leaves the setting as it was; only a real
    // choice is noted as the panel's last folder.
    chooseFolder = [this](const QString& title) -> std::optional<QString> {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, title, Desktop::panelFolder(), QFileDialog::ShowDirsOnly);
        if (chosen.isEmpty()) return std::nullopt;
        Desktop::notePanelChoice(chosen);
        return chosen;
    };
    readPermission = eveningPermission;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    // Ties the dialog's size to the layout's size hint, so it grows and shrinks by itself as the
    // last run's block and the problem line are shown or hidden.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* title = new QLabel(QStringLiteral("Evening Routine"), this);
    title->setFont(Fonts::pageTitle());
    column->addWidget(title);
    auto* about = eveningSecondary(
        QStringLiteral("After the close: update your data if it only gains days, read each account\u2019s newest broker "
                       "file, replay the accounts, write the next session\u2019s orders and run your scans. It stops at "
                       "the first thing that needs you, and never places an order."),
        this);
    about->setObjectName(QStringLiteral("description"));
    about->setFixedWidth(formWidth);
    column->addWidget(about);

    form_ = new QScrollArea(this);
    form_->setObjectName(QStringLiteral("form"));
    // The form's size never depends on its content: extra accounts or opened sections scroll
    // inside it and leave the dialog's size alone.
    form_->setFixedSize(formWidth, formHeight);
    form_->setWidgetResizable(true);
    form_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(form_);

    resultBlock_ = new QWidget(this);
    resultBlock_->setObjectName(QStringLiteral("lastRun"));
    resultBlock_->setFixedWidth(formWidth);
    resultLines_ = new QVBoxLayout(resultBlock_);
    resultLines_->setContentsMargins(0, 0, 0, 0);
    resultLines_->setSpacing(4);
    column->addWidget(resultBlock_);

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setWordWrap(true);
    problem_->setTextFormat(Qt::PlainText);
    problem_->setFixedWidth(formWidth);
    problem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(problem_);

    auto* buttons = new QHBoxLayout();
    spinner_ = new QProgressBar(this);
    spinner_->setObjectName(QStringLiteral("running"));
    // Equal minimum and maximum make the bar a busy indicator, since the routine's progress is not
    // measured here.
    spinner_->setRange(0, 0);
    spinner_->setFixedWidth(60);
    spinner_->setTextVisible(false);
    buttons->addWidget(spinner_, 0, Qt::AlignVCenter);
    runningNote_ = eveningSecondary(QString(), this, TextStyle::callout);
    runningNote_->setObjectName(QStringLiteral("runningNote"));
    runningNote_->setWordWrap(false);
    buttons->addSpacing(6);
    buttons->addWidget(runningNote_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    // Buttons in a dialog are auto-default unless told otherwise, and would then take over Return
    // when focused. Turning it off here and on Save leaves Return to Run Now.
    close_->setAutoDefault(false);
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setAutoDefault(false);
    runNow_ = new QPushButton(QStringLiteral("Run Now"), this);
    runNow_->setDefault(true);
    buttons->addWidget(close_);
    buttons->addWidget(save_);
    buttons->addWidget(runNow_);
    column->addLayout(buttons);
    // Close only rejects the dialog; it does not go through save().
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(runNow_, &QPushButton::clicked, this, [this] { runNow(); });

    // Sends each change to the cheapest refresh that covers it. A result or a problem never
    // touches the form, and a new time is already in its field. Turning the schedule on reads the
    // notification permission first and then goes on to the rebuild, so the new rows can include
    // its line. Other members rebuild the form unless typing_ is up.
    connect(model_.get(), &kit::EveningSheetModel::changed, this, [this](const QString& member) {
        if (member == QStringLiteral("result")) return refreshResult();
        if (member == QStringLiteral("problem")) return refreshFoot();
        if (member == QStringLiteral("scheduleOn") && model_->scheduleOn()) refreshNotifications();
        if (member == QStringLiteral("time")) return;
        if (!typing_) rebuildForm();
    });
    // One handler serves all three objects and goes by the member's name. The active job matters
    // to the foot because the running note names it; the data entry matters to the form because
    // its folder is the path shown when the routine has none of its own.
    auto projectChanged = [this](const QString& member) {
        if (member == QStringLiteral("eveningRunning") || member == QStringLiteral("activeRun")) refreshFoot();
        if (member == QStringLiteral("dataEntry")) rebuildForm();
    };
    connect(&project_.evening, &kit::ProjectEvening::changed, this, projectChanged);
    connect(&project_.jobs, &kit::ProjectJobs::changed, this, projectChanged);
    connect(&project_.data, &kit::ProjectData::changed, this, projectChanged);
    // The permission can be changed elsewhere while the application is in the background, so it is
    // read again on return, but only while the schedule that shows it is on.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && model_->scheduleOn()) refreshNotifications();
    });
    // Comes before the first rebuild so that the notification line can be there from the start.
    if (model_->scheduleOn()) refreshNotifications();
    rebuildForm();
    refreshResult();
    refreshFoot();
}

// With an empty hook the model keeps whatever permission it last had.
void EveningSheet::refreshNotifications() {
    if (readPermission) model_->setNotifications(readPermission());
}

// Refuses with false while the routine runs, before anything reaches the model. The button is
// disabled then too, but this also covers a direct call.
bool EveningSheet::save() {
    if (project_.evening.eveningRunning()) return false;
    return model_->save(project_.folder, systemctl);
}

void EveningSheet::runNow() {
    if (project_.evening.eveningRunning()) return;
    model_->runNow(project_.evening, systemctl);
}

void EveningSheet::rebuildForm() {
    // Focus and scroll position survive the rebuild, by the control's name.
    QString focused;
    // Only a focused control inside the form is remembered. Focus on the dialog's own buttons is
    // not disturbed by a rebuild and must not be pulled into the form.
    if (QWidget* f = QApplication::focusWidget(); f && form_->isAncestorOf(f)) focused = f->objectName();
    const int scrolled = form_->verticalScrollBar()->value();

    // Has no parent while it is being filled; the scroll area takes ownership at setWidget below.
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("formContent"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(12);
    v->addWidget(dataSection());
    v->addWidget(accountsSection());
    v->addWidget(ordersSection());
    v->addWidget(scansSection());
    v->addWidget(scheduleSection());
    v->addStretch(1);
    // One column of fields down the whole form: each section's labels take the width of the
    // widest label of any section (less the indent of an account's rows).
    // A form that is its section's own layout starts where a nested one's margin starts.
    const auto forms = content->findChildren<QFormLayout*>();
    // For example, an account row indented by 24 with a label 90 wide needs a column of 114, and a
    // section's own form with a label 60 wide needs 60. The column becomes 114: the account's
    // label gets 114 - 24 = 90 and the other gets 114, so both sets of fields start level.
    auto indent = [](QFormLayout* f) { return f->parentWidget() && f->parentWidget()->layout() == f ? 0 : f->contentsMargins().left(); };
    int column = 0;
    for (auto* f : forms)
        for (int row = 0; row < f->rowCount(); ++row)
            if (auto* item = f->itemAt(row, QFormLayout::LabelRole); item && item->widget())
                column = std::max(column, indent(f) + item->widget()->sizeHint().width());
    // A second pass is needed because the widest label is known only once every form has been
    // measured.
    for (auto* f : forms)
        for (int row = 0; row < f->rowCount(); ++row)
            if (auto* item = f->itemAt(row, QFormLayout::LabelRole); item && item->widget())
                item->widget()->setMinimumWidth(column - indent(f));
    // The old content goes later: the control whose signal led here may still be emitting.
    if (QWidget* old = form_->takeWidget()) {
        // takeWidget hands ownership back, so the old content has to be disposed of here. Calling
        // setWidget with it still in place would delete it at once, inside the signal of one of
        // its own controls.
        old->hide();
        old->deleteLater();
    }
    form_->setWidget(content);

    form_->verticalScrollBar()->setValue(scrolled);
    // Works only while a control's object name is the same from one rebuild to the next and unique
    // in the form. If the control is gone, such as the pattern field of an account just unticked,
    // focus is not restored.
    if (!focused.isEmpty())
        if (auto* again = content->findChild<QWidget*>(focused)) again->setFocus();
}

// The path shown follows an order of preference: the folder set for the routine, then the folder
// of the project's data, then a sentence saying there is none.
QWidget* EveningSheet::dataSection() {
    auto* box = eveningGroup(QStringLiteral("Data"), nullptr);
    auto* f = new QFormLayout(box);
    const auto& routine = model_->routine();
    QString path;
    if (routine.dataSource) {
        path = eveningText(kit::EveningSheetModel::shownPath(*routine.dataSource));
    } else if (const auto& entry = project_.data.dataEntry(); entry && entry->source.folder()) {
        path = eveningText(kit::EveningSheetModel::shownPath(entry->source.folder()->string()));
    } else {
        path = QStringLiteral("The data has no folder");
    }
    auto* choose = new QPushButton(QStringLiteral("Choose\u2026"));
    choose->setObjectName(QStringLiteral("chooseData"));
    connect(choose, &QPushButton::clicked, this, [this] {
        if (auto chosen = chooseFolder(QStringLiteral("Choose the data\u2019s source folder")))
            model_->setDataSource(chosen->toStdString());
    });
    QPushButton* own = nullptr;
    // Offered only while the routine has a folder of its own, since there is otherwise nothing to
    // go back to. Clicking it clears that folder, and the rebuild then shows the data's folder and
    // drops the button.
    if (routine.dataSource) {
        own = new QPushButton(QStringLiteral("Use the Data\u2019s Own"));
        own->setObjectName(QStringLiteral("useDataOwn"));
        connect(own, &QPushButton::clicked, this, [this] { model_->setDataSource(std::nullopt); });
    }
    f->addRow(QStringLiteral("Reads"), pathRow(QStringLiteral("dataPath"), path, choose, own, box));
    auto* files = new QComboBox(box);
    files->setObjectName(QStringLiteral("files"));
    files->addItems({QStringLiteral("As the data\u2019s last update"), QStringLiteral("Only the newest days"),
                     QStringLiteral("The whole export")});
    // The index is cast straight to and from the enum, so the items above must stay in the order
    // of its enumerators.
    files->setCurrentIndex(static_cast<int>(model_->files()));
    // activated fires for the user's choice only, so setting the index while building the form
    // never writes back to the model.
    connect(files, &QComboBox::activated, this,
            [this](int index) { model_->setFiles(static_cast<kit::EveningSheetModel::Files>(index)); });
    f->addRow(QStringLiteral("Its files"), files);
    return box;
}

QWidget* EveningSheet::accountsSection() {
    auto* box = eveningGroup(QStringLiteral("Live accounts"), nullptr);
    auto* v = new QVBoxLayout(box);
    if (model_->accounts().empty()) {
        auto* none = eveningSecondary(
            QStringLiteral("The project has no live account. Run \u25B8 Trade Live\u2026 starts one."), box);
        none->setObjectName(QStringLiteral("noAccounts"));
        v->addWidget(none);
        return box;
    }
    // An account is part of the routine exactly when the model has a line for it. Without one it
    // shows as an unticked box with no rows below; ticking it changes the model, and the rebuild
    // adds the rows.
    for (const auto& account : model_->accounts()) {
        const QString key = eveningText(account.id());
        const auto line = model_->line(account);
        auto* on = new QCheckBox(eveningText(account.name), box);
        on->setObjectName(QStringLiteral("account:") + key);
        on->setChecked(line.has_value());
        // Captures a copy of the account, because the handler runs long after the loop and must
        // not depend on the model's list staying as it is. The signal is connected after
        // setChecked, so filling in the box does not count as a click.
        connect(on, &QCheckBox::toggled, this, [this, account](bool checked) { model_->setIncluded(checked, account); });
        v->addWidget(on);
        if (!line) continue;
        auto* rows = new QFormLayout();
        // Sets the rows in under their checkbox. rebuildForm takes this margin off the label width
        // so the fields still line up with the other sections.
        rows->setContentsMargins(24, 0, 0, 0);
        auto* choose = new QPushButton(QStringLiteral("Choose\u2026"));
        choose->setObjectName(QStringLiteral("chooseAccount:") + key);
        const QString chooserTitle =
            QStringLiteral("Where does ") + eveningText(account.name) + QStringLiteral("\u2019s broker file land?");
        connect(choose, &QPushButton::clicked, this, [this, account, chooserTitle] {
            if (auto chosen = chooseFolder(chooserTitle))
                model_->update(account, [&](kit::EveningRoutine::Account& a) { a.folder = chosen->toStdString(); });
        });
        rows->addRow(QStringLiteral("Broker file in"),
                     pathRow(QStringLiteral("accountFolder:") + key, eveningText(kit::EveningSheetModel::shownPath(line->folder)),
                             choose, nullptr, box));
        auto* pattern = new QLineEdit(eveningText(line->pattern), box);
        pattern->setObjectName(QStringLiteral("pattern:") + key);
        pattern->setToolTip(QStringLiteral("The newest file whose name matches, such as U1234567*.csv"));
        pattern->setPlaceholderText(QStringLiteral("*.csv"));
        // typing_ is up only during the update, which is enough because the model's signal arrives
        // within the call. Without it each keystroke would rebuild the form and replace the field
        // under the user's caret. textEdited also leaves out changes made by program.
        connect(pattern, &QLineEdit::textEdited, this, [this, account](const QString& text) {
            typing_ = true;
            model_->update(account, [&](kit::EveningRoutine::Account& a) { a.pattern = text.toStdString(); });
            typing_ = false;
        });
        rows->addRow(QStringLiteral("Named like"), pattern);
        v->addLayout(rows);
    }
    return box;
}

// The optional orders settings double as the switch: when they are absent only the checkbox is
// built, and ticking it brings in the folder and format rows through the model and a rebuild.
QWidget* EveningSheet::ordersSection() {
    auto* box = eveningGroup(QStringLiteral("Orders"), nullptr);
    auto* v = new QVBoxLayout(box);
    const auto& orders = model_->routine().orders;
    auto* on = new QCheckBox(QStringLiteral("Write each account\u2019s orders"), box);
    on->setObjectName(QStringLiteral("orders"));
    on->setChecked(orders.has_value());
    connect(on, &QCheckBox::toggled, this, [this](bool checked) { model_->setOrdersOn(checked); });
    v->addWidget(on);
    if (!orders) return box;
    auto* rows = new QFormLayout();
    auto* choose = new QPushButton(QStringLiteral("Choose\u2026"));
    choose->setObjectName(QStringLiteral("chooseOrders"));
    connect(choose, &QPushButton::clicked, this, [this] {
        if (auto chosen = chooseFolder(QStringLiteral("Where should the orders go?")))
            model_->setOrdersFolder(chosen->toStdString());
    });
    rows->addRow(QStringLiteral("Into"), pathRow(QStringLiteral("ordersFolder"),
                                                 eveningText(kit::EveningSheetModel::shownPath(orders->folder)), choose,
                                                 nullptr, box));
    auto* written = new QComboBox(box);
    written->setObjectName(QStringLiteral("writtenAs"));
    written->addItems({QStringLiteral("A list"), QStringLiteral("An Interactive Brokers basket")});
    // Item 0 is the list and item 1 the basket; the handler below relies on the same order.
    written->setCurrentIndex(model_->writesBasket() ? 1 : 0);
    connect(written, &QComboBox::activated, this, [this](int index) { model_->setWritesBasket(index == 1); });
    rows->addRow(QStringLiteral("Written as"), written);
    v->addLayout(rows);
    return box;
}

QWidget* EveningSheet::scansSection() {
    auto* box = eveningGroup(QStringLiteral("Scans"), nullptr);
    auto* v = new QVBoxLayout(box);
    if (model_->scans().empty()) {
        auto* none = eveningSecondary(QStringLiteral("The project has no scan. File \u25B8 New Scan starts one."), box);
        none->setObjectName(QStringLiteral("noScans"));
        v->addWidget(none);
        return box;
    }
    for (const auto& script : model_->scans()) {
        auto* on = new QCheckBox(eveningText(script), box);
        on->setObjectName(QStringLiteral("scan:") + eveningText(script));
        on->setChecked(model_->isScanned(script));
        // The script's name is captured by value, so the box keeps working whatever happens to the
        // model's list of scans.
        connect(on, &QCheckBox::toggled, this, [this, script](bool checked) { model_->setScanned(checked, script); });
        v->addWidget(on);
    }
    auto* footer = eveningSecondary(
        QStringLiteral("After the orders, each scans the data\u2019s last day with its saved params, into "
                       "evening/scans in the project."),
        box, TextStyle::caption);
    footer->setObjectName(QStringLiteral("scansFooter"));
    v->addWidget(footer);
    return box;
}

QWidget* EveningSheet::scheduleSection() {
    auto* box = eveningGroup(QStringLiteral("Schedule"), nullptr);
    auto* v = new QVBoxLayout(box);
    auto* on = new QCheckBox(QStringLiteral("Run on a schedule"), box);
    on->setObjectName(QStringLiteral("schedule"));
    on->setChecked(model_->scheduleOn());
    connect(on, &QCheckBox::toggled, this, [this](bool checked) { model_->setScheduleOn(checked); });
    v->addWidget(on);
    // Everything below, the notification line included, exists only while the schedule is on.
    if (!model_->scheduleOn()) return box;
    auto* rows = new QFormLayout();
    auto* days = new QComboBox(box);
    days->setObjectName(QStringLiteral("days"));
    days->addItems({QStringLiteral("Weekdays"), QStringLiteral("Every day")});
    days->setToolTip(QStringLiteral("Every day suits an account that trades coins, whose orders don\u2019t wait for Monday"));
    // Item 1 stands for every day; any other stored value shows as item 0, and the handler maps
    // back the same way.
    days->setCurrentIndex(model_->routine().days == kit::EveningRoutine::Days::everyDay ? 1 : 0);
    connect(days, &QComboBox::activated, this, [this](int index) {
        model_->setDays(index == 1 ? kit::EveningRoutine::Days::everyDay : kit::EveningRoutine::Days::weekdays);
    });
    rows->addRow(QStringLiteral("Days"), days);
    auto* time = new QTimeEdit(box);
    time->setObjectName(QStringLiteral("time"));
    time->setDisplayFormat(eveningTimeFormat());
    time->setTime(QTime(static_cast<int>(model_->time().hour), static_cast<int>(model_->time().minute)));
    // Connected after setTime, so filling in the field is not taken for an edit. The form is left
    // alone on a new time, which keeps the section the user is typing in, hour or minute, from
    // being lost.
    connect(time, &QTimeEdit::timeChanged, this, [this](const QTime& t) {
        typing_ = true;
        model_->setTime({t.hour(), t.minute()});
        typing_ = false;
    });
    rows->addRow(QStringLiteral("Time"), time);
    v->addLayout(rows);
    auto* note = eveningSecondary(
        QStringLiteral("A job in ~/.config/systemd/user opens Quillmar out of sight at that time, runs the routine and "
                       "quits. What it did shows here the next time you open the project."),
        box, TextStyle::callout);
    note->setObjectName(QStringLiteral("scheduleNote"));
    v->addWidget(note);
    // Has three outcomes: a line for allowed, a warning for denied, and nothing at all when the
    // permission has not been read or not been asked for.
    if (const auto& permission = model_->notifications()) {
        if (*permission == Permission::allowed) {
            auto* text = eveningSecondary(QStringLiteral("It also posts a notification of what it did."), box,
                                          TextStyle::callout);
            text->setObjectName(QStringLiteral("notifications"));
            v->addWidget(symbolLine(QStringLiteral("bell"), Palette::secondary(palette()), text, box));
        } else if (*permission == Permission::denied) {
            // The desktop's notification server has no settings page to open: the line says what holds.
            auto* text = textLabel(QStringLiteral("Notifications are off for Quillmar, so the routine can\u2019t tell "
                                                  "you what it did until you open the project."),
                                   TextStyle::callout, false, true, box);
            text->setObjectName(QStringLiteral("notifications"));
            // Starts from the label's own palette and replaces only the text colour, so its other
            // colours stay as they were.
            QPalette p = text->palette();
            p.setColor(QPalette::WindowText, Palette::warningInk(p));
            text->setPalette(p);
            v->addWidget(symbolLine(QStringLiteral("bell.slash"), Palette::warningInk(palette()), text, box));
        }
    }
    return box;
}

void EveningSheet::refreshResult() {
    // Deletes the old lines at once, unlike the form's content, because these are plain labels
    // whose signals do not lead here. Deleting a row also deletes the icon and text inside it.
    while (QLayoutItem* item = resultLines_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& result = model_->result();
    // Hiding the block when there is no result also takes its space out of the dialog, whose size
    // follows the layout.
    resultBlock_->setVisible(result.has_value());
    if (!result) return;
    // Converts to local time before the date is split off, since the day can differ: a start at
    // 22:30 UTC is 00:30 on the next day at UTC+2. Fractions of a second are dropped.
    const QDateTime started =
        QDateTime::fromSecsSinceEpoch(std::chrono::duration_cast<std::chrono::seconds>(result->started.time_since_epoch()).count())
            .toLocalTime();
    const QDate date = started.date();
    const QString when = eveningText(kit::DateText::day(core::Day{date.year(), date.month(), date.day()})) +
                         QStringLiteral(", ") + QLocale().toString(started.time(), eveningTimeFormat());
    auto* heading = new QLabel(QStringLiteral("Last run, ") + when, resultBlock_);
    heading->setObjectName(QStringLiteral("lastRunHeading"));
    heading->setFont(Fonts::style(TextStyle::headline));
    resultLines_->addWidget(heading);
    for (const auto& step : result->steps) {
        auto* text = textLabel(eveningText(step.name + ": " + kit::DateText::isoDays(step.detail)), TextStyle::callout, false, true, resultBlock_);
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setObjectName(QStringLiteral("step"));
        // A step starts out as done, with a check mark in the accent colour. Skipped changes only
        // the symbol, while stopped changes both symbol and colour, so it stands out as the step
        // that ended the run.
        QString symbol = QStringLiteral("checkmark.circle");
        QColor color = Palette::accent(palette());
        if (step.outcome == kit::EveningResult::Outcome::skipped) symbol = QStringLiteral("minus.circle");
        if (step.outcome == kit::EveningResult::Outcome::stopped) {
            symbol = QStringLiteral("exclamationmark.triangle");
            color = Palette::loss(palette());
        }
        resultLines_->addWidget(symbolLine(symbol, color, text, resultBlock_));
    }
}

// Without an active job the note speaks of the routine itself. With one it names what is being
// waited for: a search gives "Waiting for the search to finish…".
QString EveningSheet::runningText(const kit::ProjectJobs& jobs) {
    const auto& job = jobs.activeRun();
    if (!job) return QStringLiteral("Running the routine\u2026");
    // The engine takes one job at a time: the routine's replays and scans queue behind this one.
    const QString what = [&] {
        switch (job->kind) {
            case kit::JobKind::run: return QStringLiteral("the run");
            case kit::JobKind::search: return QStringLiteral("the search");
            case kit::JobKind::walkForward: return QStringLiteral("the walk forward");
            case kit::JobKind::random: return QStringLiteral("the comparison with random entries");
            case kit::JobKind::stress: return QStringLiteral("the stress tests");
            case kit::JobKind::capacity: return QStringLiteral("the capacity test");
        }
        // Reached only by a kind the switch does not name, so the sentence still reads properly.
        return QStringLiteral("the running job");
    }();
    return QStringLiteral("Waiting for ") + what + QStringLiteral(" to finish\u2026");
}

// Can be called at any time and as often as needed, because it sets the whole foot from the
// current state of the model and the project.
void EveningSheet::refreshFoot() {
    const auto& problem = model_->problem();
    problem_->setVisible(problem.has_value());
    problem_->setText(problem ? eveningText(*problem) : QString());
    QPalette p = problem_->palette();
    p.setColor(QPalette::WindowText, Palette::lossInk(p));
    problem_->setPalette(p);
    const bool running = project_.evening.eveningRunning();
    // Run Now, off while the routine runs, gives its focus to the form's first control: it takes
    // the focus back when it comes on again, so Return runs the routine again, not a Choose….
    if (running && runNow_->hasFocus()) runNowHadFocus_ = true;
    spinner_->setVisible(running);
    runningNote_->setVisible(running);
    runningNote_->setText(running ? runningText(project_.jobs) : QString());
    save_->setEnabled(!running);
    runNow_->setEnabled(!running);
    // Comes after the button is enabled, because a disabled widget cannot take focus. Clearing the
    // flag makes this happen once per run, so later refreshes do not pull the user out of the
    // form.
    if (!running && runNowHadFocus_) {
        runNowHadFocus_ = false;
        runNow_->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace qm::app
