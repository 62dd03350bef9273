/*
 * Builds the dialog in which a user describes a wrong result and sends the report off. The
 * controls write into the model, the model's changed() signal calls refresh(), and refresh()
 * copies the file list, problem and working state back into the widgets. Flipping the trade toggle
 * also asks the engine for a new file list. The dialog closes as accepted only when the model says
 * the report was saved or taken by the mail program; otherwise it stays open with the problem in
 * its foot.
 */
#include "app/Support/WrongResultSheet.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Support/SupportDelivery.h"
#include "kit/Design/DateText.h"

namespace qm::app {

namespace {

QLabel* wrongHeadline(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Fonts::style(TextStyle::headline));
    return l;
}

// The note's ground: a rounded rectangle of the quaternary fill at half opacity, the editor 4
// points inside it with no frame or ground of its own.
class NoteGround : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Painted from the widget's current palette on each call, so a change between light and dark
    // needs no stored colour to be renewed.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::withAlpha(Palette::quaternary(palette()), 0.5));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

}  // namespace

// A live account gets no time, and neither does a run whose creation time is unknown. The time is
// turned to the local zone and passed as minutes since midnight: 14:30 becomes 14 * 60 + 30 = 870.
QString WrongResultSheet::subtitle(const WrongResultModel& model) {
    QString text = QString::fromStdString(model.run().script);
    if (!model.live() && model.run().created) {
        const auto secs =
            std::chrono::duration_cast<std::chrono::seconds>(model.run().created->time_since_epoch()).count();
        const QDateTime local = QDateTime::fromSecsSinceEpoch(secs);
        if (auto day = core::Day::fromIso(local.date().toString(Qt::ISODate).toStdString()))
            text += QStringLiteral(" \u00B7 ") +
                    QString::fromStdString(kit::DateText::formatted({*day, local.time().hour() * 60 + local.time().minute()}));
    }
    return text;
}

WrongResultSheet::WrongResultSheet(std::shared_ptr<WrongResultModel> model, QWidget* parent)
    : QDialog(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("wrong-result-sheet"));
    const auto [column, header] = sheetHead(this, QStringLiteral("Report a Wrong Result"));
    // 540 - 48 = 492, the width shared by the note's ground, the file list, the fixed paragraph
    // and the foot; the foot's call below repeats the sum, so both must change together.
    const int inner = 540 - 48;

    auto* sub = secondaryText(subtitle(*model_), this, true);
    sub->setObjectName(QStringLiteral("subtitle"));
    header->addWidget(sub);

    const QString question = QStringLiteral("What did you expect, and what happened?");
    auto* noteBox = new QVBoxLayout();
    noteBox->setSpacing(8);
    noteBox->addWidget(wrongHeadline(question, this));
    auto* ground = new NoteGround(this);
    ground->setObjectName(QStringLiteral("noteGround"));
    ground->setFixedWidth(inner);
    ground->setMinimumHeight(110);
    auto* inset = new QVBoxLayout(ground);
    inset->setContentsMargins(4, 4, 4, 4);
    note_ = new QPlainTextEdit(ground);
    note_->setObjectName(QStringLiteral("note"));
    note_->setAccessibleName(question);
    note_->setFont(Fonts::style(TextStyle::body));
    note_->setFrameShape(QFrame::NoFrame);
    // The ground shows through: the editor draws none of its own.
    note_->setAutoFillBackground(false);
    note_->viewport()->setAutoFillBackground(false);
    // The editor fills its viewport with the palette's Base colour, so that colour has to be
    // transparent as well for the rounded ground to show.
    QPalette clear = note_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    note_->setPalette(clear);
    note_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    note_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The text is set before the connection is made, so filling in a note the model already holds
    // isn't reported back as an edit.
    note_->setPlainText(QString::fromStdString(model_->note()));
    connect(note_, &QPlainTextEdit::textChanged, this, [this] { model_->setNote(note_->toPlainText().toStdString()); });
    inset->addWidget(note_);
    noteBox->addWidget(ground);
    column->addLayout(noteBox);

    trades_ = new QCheckBox(QStringLiteral("Include the trade list (contains prices from your data)"), this);
    trades_->setObjectName(QStringLiteral("trades"));
    // Also set before connecting: otherwise a model that starts with trades included would begin a
    // listing here, ahead of the one at the constructor's end.
    trades_->setChecked(model_->includesTrades());
    connect(trades_, &QCheckBox::toggled, this, [this](bool on) {
        // The toggle must reach the model before the listing starts, since loadContents() reads it
        // from there.
        model_->setIncludesTrades(on);
        model_->loadContents();
    });
    column->addWidget(trades_);

    auto* contents = new QVBoxLayout();
    contents->setSpacing(8);
    contents->addWidget(wrongHeadline(QStringLiteral("What\u2019s included"), this));
    files_ = new QLabel(this);
    files_->setObjectName(QStringLiteral("files"));
    QFont mono = Fonts::style(TextStyle::callout);
    mono.setFamily(QStringLiteral("monospace"));
    // The style hint lets Qt pick another fixed-width font where no family of that name is
    // installed.
    mono.setStyleHint(QFont::Monospace);
    files_->setFont(mono);
    files_->setWordWrap(true);
    files_->setFixedWidth(inner);
    files_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contents->addWidget(files_);
    // The two texts differ because a live account's report carries fills and statement lines,
    // while a run's leaves its fills out. Keep them in step with what the engine's bundle holds.
    auto* fixed = secondaryText(
        model_->live()
            ? QStringLiteral("Also your note, and the app and Linux versions. Your fills and your statement lines are "
                             "included, so support can replay your account on the same data. Never your data\u2019s "
                             "bars, or the account\u2019s daily records, orders and events.")
            : QStringLiteral("Also your note, and the app and Linux versions. Never your data\u2019s bars, or the run\u2019s "
                             "daily records, fills, orders and events. Everything needed to rerun the run is here, so "
                             "support can reproduce it on the same data."),
        this, true);
    fixed->setFont(Fonts::style(TextStyle::callout));
    fixed->setFixedWidth(inner);
    contents->addWidget(fixed);
    column->addLayout(contents);

    QHBoxLayout* buttons = foot_.build(column, this, 540 - 48);
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    email_ = new QPushButton(QStringLiteral("Email\u2026"), this);
    email_->setToolTip(QStringLiteral("Open a mail message with the report attached"));
    save_ = new QPushButton(QStringLiteral("Save\u2026"), this);
    save_->setToolTip(QStringLiteral("Save the report as a zip file to send"));
    // Return presses Save from the sheet's other controls; in the note it starts a new line.
    save_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(email_);
    buttons->addWidget(save_);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // On false the sheet stays open, so the note isn't lost and the problem, if there is one, can
    // be read. A cancelled save dialog ends the same way, without a problem.
    connect(email_, &QPushButton::clicked, this, [this] {
        if (model_->email()) accept();
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        if (model_->save()) accept();
    });

    // A chooser set beforehand, as a test may do, is kept; otherwise the desktop's save dialog
    // opens over this sheet.
    if (!model_->chooseSave) {
        model_->chooseSave = [this](const QString& title, const QString& message, const QString& proposed) {
            return SupportDelivery::askWhereToSave(this, title, message, proposed);
        };
    }

    // Connected first, then drawn once by hand, because the model sends no signal for the state it
    // already has. The listing starts last, so its answer finds the connection in place.
    connect(model_.get(), &WrongResultModel::changed, this, &WrongResultSheet::refresh);
    refresh();
    model_->loadContents();
}

// Runs on each keystroke too, since setNote() emits changed(). It therefore leaves the editor and
// the checkbox alone: setting the text again would move the user's cursor.
void WrongResultSheet::refresh() {
    QStringList names;
    for (const auto& f : model_->files()) names << QString::fromStdString(f);
    // The ellipsis stands for an empty list, as before the first listing has come back.
    files_->setText(names.isEmpty() ? QStringLiteral("\u2026") : names.join(QStringLiteral(", ")));
    foot_.show(model_->problem(), model_->working(), {cancel_, email_, save_});
}

}  // namespace qm::app
