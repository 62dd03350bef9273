/*
 * Shows the look-ahead check: a sheet that takes a command, runs it through a shared model and
 * displays progress, a verdict or a problem. Button presses and typing go to the model, and its
 * `changed` signal brings control back to `update()`, which redraws the sheet from the model's
 * state. The verdict is a separate view built from a finished result. `follow()` ties the sheet's
 * lifetime to the model held by the project's checks, opening a sheet when one appears and closing
 * it when the model goes or is replaced.
 */
#include "app/Results/LookAheadSheet.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

#include "app/Design/AccessibleElement.h"
#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Results/ResultSection.h"
#include "kit/Design/DateText.h"
#include "kit/Model/ProjectChecks.h"
#include "kit/Run/LookAheadTexts.h"

namespace qm::app {

namespace {

QString lookQ(const std::string& s) { return QString::fromStdString(s); }

// Takes the family from the system's fixed-width font but the point size from the text style, so
// the text matches the labels around it in size.
QFont lookMono(TextStyle style) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(Fonts::style(style).pointSizeF());
    return f;
}

// The label is two pixels larger than the symbol each way, so a symbol of 22 gets a 24 by 24 box.
QLabel* lookIcon(const QString& symbol, const QColor& color, int size) {
    auto* icon = new QLabel;
    icon->setPixmap(Symbols::pixmap(symbol, color, size));
    icon->setFixedSize(size + 2, size + 2);
    return icon;
}

}  // namespace

// MARK: verdict

LookAheadVerdictView::LookAheadVerdictView(const core::LookAheadCheck& result, QWidget* parent,
                                           std::function<std::string(const core::LookAheadCheck::Cut&)> message)
    : QWidget(parent) {
    // Callers that pass no `message` get the standard text for a cut, made with an empty second
    // argument.
    if (!message) message = [](const core::LookAheadCheck::Cut& cut) { return kit::LookAheadTexts::cutMessage(cut, {}); };
    const QPalette pal = palette();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    // The heading is read as one element: its title, then what the check found.
    auto* headingBox = new AccessibleElement(AccessibleElement::Role::header);
    headingBox->setElementText(lookQ(kit::LookAheadTexts::title(result)), lookQ(kit::LookAheadTexts::detail(result)));
    auto* heading = new QHBoxLayout(headingBox);
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(12);
    heading->addWidget(result.ok ? lookIcon("checkmark.seal.fill", Palette::gain(pal), 22)
                                 : lookIcon("exclamationmark.triangle.fill", Palette::warning(pal), 22),
                       0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(resultLabel(lookQ(kit::LookAheadTexts::title(result)), Fonts::sectionTitle(), Palette::primary(pal)));
    words->addWidget(resultLabel(lookQ(kit::LookAheadTexts::detail(result)), Fonts::style(TextStyle::body),
                                 Palette::secondary(pal)));
    heading->addLayout(words, 1);
    col->addWidget(headingBox);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With a resizable content widget and no horizontal bar, long messages have to fit the width
    // of the view and can only add height.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget;
    auto* list = new QVBoxLayout(rows);
    // The rows' text keeps the room of a gap from the scroll bar beside it.
    list->setContentsMargins(0, 0, 8, 0);
    list->setSpacing(8);
    for (const auto& cut : result.cuts) {
        // Each cut is one element: whether its rows stayed the same, its date, and what differed.
        const QString verdict = cut.ok ? QStringLiteral("The same") : QStringLiteral("Differs");
        const QString when = lookQ(kit::DateText::formatted(cut.date));
        auto* rowBox = new AccessibleElement(AccessibleElement::Role::row);
        // The element text repeats what the visible labels say, so a change to the row's wording
        // has to be made in both places.
        rowBox->setElementText(when + QStringLiteral(": ") + verdict,
                               cut.ok ? QStringLiteral("The same rows on and before it.") : lookQ(message(cut)));
        auto* row = new QHBoxLayout(rowBox);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* icon = cut.ok ? lookIcon("checkmark.circle.fill", Palette::gain(pal), 14)
                            : lookIcon("exclamationmark.circle.fill", Palette::warning(pal), 14);
        icon->setAccessibleName(verdict);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* date = resultLabel(when, Fonts::figures(Fonts::style(TextStyle::body)),
                                 Palette::primary(pal), false);
        // A fixed width lines the messages up in one column whatever the length of the date.
        date->setFixedWidth(110);
        row->addWidget(date, 0, Qt::AlignTop);
        row->addWidget(cut.ok ? resultLabel(QStringLiteral("The same rows on and before it."), Fonts::style(TextStyle::body),
                                            Palette::secondary(pal))
                              : resultLabel(lookQ(message(cut)), Fonts::style(TextStyle::body),
                                            Palette::primary(pal)),
                       1);
        list->addWidget(rowBox);
    }
    list->addStretch(1);
    scroll->setWidget(rows);
    scroll->setMaximumHeight(240);
    // The list is as tall as its rows up to 240 pixels and scrolls beyond that. Rows 90 high give
    // a minimum of 90; rows 600 high give a minimum of 240, equal to the maximum.
    scroll->setMinimumHeight(std::min(240, rows->sizeHint().height()));
    col->addWidget(scroll);
}

// Collects the text of every label at any depth. Icon labels hold a pixmap and no text, so the
// empty check leaves them out.
QStringList LookAheadVerdictView::texts() const {
    QStringList out;
    for (auto* l : findChildren<QLabel*>())
        if (!l->text().isEmpty()) out << l->text();
    return out;
}

// MARK: sheet

LookAheadSheet::LookAheadSheet(std::shared_ptr<kit::LookAheadModel> model, kit::ProjectChecks& checks,
                               kit::EngineClient& engine, std::filesystem::path folder, QWidget* parent)
    : CheckSheet(parent), model_(std::move(model)), checks_(checks), engine_(engine), folder_(std::move(folder)) {
    setWindowTitle(QStringLiteral("Check Signals for Look-Ahead"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(600);
    const QPalette pal = palette();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(16);
    // The dialog takes its size from the layout, so it grows and shrinks as `update()` swaps what
    // is in the state area.
    col->setSizeConstraint(QLayout::SetFixedSize);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(resultLabel(QStringLiteral("Check Signals for Look-Ahead"), Fonts::pageTitle(), Palette::primary(pal)));
    header->addWidget(resultLabel(lookQ(model_->run()), Fonts::style(TextStyle::body), Palette::secondary(pal)));
    col->addLayout(header);

    auto* commandColumn = new QVBoxLayout;
    commandColumn->setSpacing(4);
    commandColumn->addWidget(resultLabel(QStringLiteral("Command"), Fonts::style(TextStyle::callout), Palette::primary(pal)));
    command_ = new QLineEdit(lookQ(model_->command()));
    command_->setPlaceholderText(QStringLiteral("python3 make_signals.py {data} {out}"));
    command_->setFont(lookMono(TextStyle::body));
    command_->setAccessibleName(QStringLiteral("Command"));
    // `textEdited` fires for the user's typing only, not for `setText()`, so the text that
    // `update()` writes into the field isn't sent back to the model.
    connect(command_, &QLineEdit::textEdited, this, [this](const QString& t) { model_->setCommand(t.toStdString()); });
    // Return in the field goes to the sheet's default button, Check, and to nothing else.
    commandColumn->addWidget(command_);
    // The wrap width of 552 is the sheet's 600 less the 24 margin on each side.
    commandColumn->addWidget(resultLabel(
        QStringLiteral("The command that makes your signals folder. It runs with /bin/sh in the project\u2019s folder, "
                       "reads your data from {data} in the import format and writes the signals into {out}. It runs on "
                       "the whole data, then at six days on the data cut there and with every later price doubled or "
                       "halved."),
        Fonts::style(TextStyle::callout), Palette::secondary(pal), true, 552));
    col->addLayout(commandColumn);

    state_ = new QWidget;
    stateColumn_ = new QVBoxLayout(state_);
    stateColumn_->setContentsMargins(0, 0, 0, 0);
    stateColumn_->setSpacing(16);
    col->addWidget(state_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    stop_ = new QPushButton(QStringLiteral("Stop"));
    // Only Check answers to Return: Stop, shown in its place while the check runs, never does, so
    // the Return that started a check can't stop it.
    stop_->setAutoDefault(false);
    connect(stop_, &QPushButton::clicked, this, [this] { model_->cancel(); });
    close_ = new QPushButton(QStringLiteral("Cancel"));
    close_->setAutoDefault(false);
    // The qualified call runs QDialog's own `reject()` directly, bypassing any override in a
    // derived class.
    connect(close_, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    check_ = new QPushButton(QStringLiteral("Check"));
    check_->setDefault(true);
    connect(check_, &QPushButton::clicked, this, [this] { check(); });
    buttons->addWidget(stop_);
    buttons->addWidget(close_);
    buttons->addWidget(check_);
    col->addLayout(buttons);

    // The sheet is the context object, so a model that outlives it through another shared pointer
    // no longer calls into it. The direct call below draws the first state, since no signal has
    // come yet.
    connect(model_.get(), &kit::LookAheadModel::changed, this, [this] { update(); });
    update();
}

// Does nothing while the model can't start. The command is handed to the checks before the run
// begins, so they hold the text that is actually being run.
void LookAheadSheet::check() {
    if (!model_->canStart()) return;
    checks_.setLookAheadCommand(model_->command());
    model_->start(engine_, folder_);
}

// The model is the only record of whether a check runs; the sheet keeps no flag of its own that
// could disagree with it.
bool LookAheadSheet::checkRunning() const { return model_->running(); }

void LookAheadSheet::stopCheck() { model_->cancel(); }

QStringList LookAheadSheet::stateTexts() const {
    QStringList out;
    for (auto* l : state_->findChildren<QLabel*>())
        if (!l->text().isEmpty()) out << l->text();
    return out;
}

// Brings every control in line with the model and can be called at any time. The buttons and the
// field are set on each call, the state area is rebuilt only when its kind changes, and the
// progress is refreshed at the end. It hides QWidget's `update()`, so a plain call in this class
// redraws the state and doesn't just schedule a repaint.
void LookAheadSheet::update() {
    const auto& m = *model_;
    const QPalette pal = palette();
    // Writing the text moves the cursor to the end, so the field is left alone when it already
    // agrees with the model, as it does while the user types.
    if (command_->text().toStdString() != m.command()) command_->setText(lookQ(m.command()));
    command_->setEnabled(!m.running());
    stop_->setVisible(m.running());
    close_->setVisible(!m.running());
    check_->setVisible(!m.running());
    close_->setText(m.result() ? QStringLiteral("Done") : QStringLiteral("Cancel"));
    check_->setEnabled(m.canStart());
    check_->setDefault(!m.running());

    // 0 nothing, 1 running, 2 result, 3 stopped; the problem is drawn below any of them.
    const int state = m.running() ? 1 : m.result() ? 2 : m.cancelled() ? 3 : 0;
    // State and problem are packed into one number: running without a problem is 2, a result with
    // a problem is 5. Progress is not part of it, so a progress step keeps the existing bar.
    const int shown = state * 2 + (m.problem() ? 1 : 0);
    if (shown != shownState_) {
        shownState_ = shown;
        // Both pointers refer to widgets about to be deleted. Clearing them keeps the progress
        // code at the end from touching those widgets, and only the running state sets them again.
        bar_ = nullptr;
        progressLabel_ = nullptr;
        // `takeAt()` hands over the layout item, which doesn't own its widget, so each is disposed
        // of separately.
        while (QLayoutItem* item = stateColumn_->takeAt(0)) {
            if (QWidget* w = item->widget()) w->deleteLater();
            delete item;
        }
        if (state == 1) {
            auto* running = new QWidget;
            auto* rc = new QVBoxLayout(running);
            rc->setContentsMargins(0, 0, 0, 0);
            rc->setSpacing(8);
            rc->addWidget(resultLabel(QStringLiteral("Running the command on each copy of the data\u2026"),
                                      Fonts::style(TextStyle::headline), Palette::primary(pal)));
            auto* row = new QHBoxLayout;
            bar_ = new QProgressBar;
            bar_->setTextVisible(false);
            row->addWidget(bar_, 1);
            progressLabel_ = resultLabel(QString(), Fonts::figures(Fonts::style(TextStyle::callout)),
                                         Palette::secondary(pal), false);
            row->addWidget(progressLabel_);
            rc->addLayout(row);
            stateColumn_->addWidget(running);
        } else if (state == 2) {
            // The lambda holds its own shared pointer to the model, so the messages stay available
            // for as long as the view keeps the function.
            stateColumn_->addWidget(new LookAheadVerdictView(*m.result(), nullptr, [model = model_](const core::LookAheadCheck::Cut& cut) {
                return model->cutMessage(cut);
            }));
        } else if (state == 3) {
            stateColumn_->addWidget(resultLabel(QStringLiteral("Stopped before it finished."),
                                                Fonts::style(TextStyle::body), Palette::primary(pal)));
        }
        if (m.problem()) {
            const auto parts = kit::LookAheadTexts::parts(*m.problem());
            auto* content = new QWidget;
            auto* pc = new QVBoxLayout(content);
            pc->setContentsMargins(0, 0, 0, 0);
            pc->setSpacing(6);
            pc->addWidget(resultLabel(lookQ(parts.head), Fonts::style(TextStyle::body), Palette::primary(pal)));
            // The command's printed output is optional. When present it is set in the fixed-width
            // font and can be selected, so that it can be copied.
            if (parts.printed) {
                auto* printed = resultLabel(lookQ(*parts.printed), lookMono(TextStyle::callout), Palette::primary(pal));
                printed->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
                printed->setObjectName(QStringLiteral("printed"));
                pc->addWidget(printed);
            }
            stateColumn_->addWidget(new Callout(kit::NoticeKind::error, QString(), content));
        }
        // A hidden widget takes no room in the layout, so an empty state leaves no extra gap above
        // the buttons.
        state_->setVisible(stateColumn_->count() > 0);
    }
    // This runs on every call, also right after the running state was built, so a new bar never
    // waits for the next change to be filled in.
    if (bar_ && progressLabel_) {
        const auto& p = m.progress();
        if (!p || p->total < 1) {
            // A range from 0 to 0 makes the bar a busy indicator, used until a total of at least 1
            // is known. It also keeps the division below from having a zero divisor.
            bar_->setRange(0, 0);
            progressLabel_->clear();
        } else {
            bar_->setRange(0, 1000);
            // Progress is scaled to thousandths and rounded down: 3 of 12 runs gives 250, 1 of 7
            // gives 142.
            bar_->setValue(int(1000 * double(p->done) / double(p->total)));
            progressLabel_->setText(QLocale().toString(qlonglong(p->done)) + " of " +
                                    QLocale().toString(qlonglong(p->total)) + " runs");
        }
    }
}

// Keeps at most one current sheet per call, matching the model in `checks`. The connection ends
// with `window` or `checks`; `engine` is captured by reference and must live as long as the
// connection does, while the folder is copied.
void LookAheadSheet::follow(kit::ProjectChecks& checks, kit::EngineClient& engine, std::filesystem::path folder,
                            QWidget* window) {
    // Both lambdas need the same slot, hence the shared pointer. The QPointer inside becomes null
    // by itself when the sheet is deleted.
    auto sheet = std::make_shared<QPointer<LookAheadSheet>>();
    QObject::connect(&checks, &kit::ProjectChecks::changed, window,
                     [&checks, &engine, folder, window, sheet](const QString& member) {
        if (member != QStringLiteral("lookAhead")) return;
        auto model = checks.lookAhead();
        // A sheet is out of date when the model is gone or is a different object, so identity is
        // compared and not content.
        if (*sheet && (!model || &(*sheet)->model() != model.get())) {
            // The slot is emptied before `close()`, which can emit `finished` before it returns;
            // that handler then finds the slot no longer refers to the old sheet.
            LookAheadSheet* old = *sheet;
            *sheet = nullptr;
            old->close();
        }
        // With the right sheet already open there is nothing to do, so repeated signals for the
        // same model don't open a second one.
        if (!model || *sheet) return;
        auto* made = new LookAheadSheet(model, checks, engine, folder, window);
        made->setAttribute(Qt::WA_DeleteOnClose);
        *sheet = made;
        QPointer<LookAheadSheet> guard = made;
        QObject::connect(made, &QDialog::finished, window, [&checks, sheet, guard] {
            // The model is dropped from the checks only if it is still this sheet's own. When a
            // sheet closes because its model was replaced, the new model stays.
            if (guard && checks.lookAhead() && &guard->model() == checks.lookAhead().get()) checks.setLookAhead(nullptr);
            if (*sheet == guard) *sheet = nullptr;
        });
        // `open()` returns at once, so the signal handler doesn't block while the sheet is up.
        made->open();
    });
}

}  // namespace qm::app
