/*
 * Builds the dialog around a shared CrashReportModel and passes each button press to it. The
 * constructor lays out the texts taken from the model's report, wires the buttons and calls
 * refresh(). From then on the model's changed signal drives refresh(), which hands the problem
 * text and the working state to the foot together with the three buttons. Saving or emailing
 * closes the sheet only when the model returns true, and while the model is working neither Escape
 * nor the window's own close does anything.
 */
#include "app/Support/CrashReportSheet.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Support/SupportDelivery.h"
#include "kit/Support/CrashReports.h"

namespace qm::app {

namespace {

constexpr int kCrashSheetWidth = 500;

QLabel* crashSecondary(const QString& text, QWidget* parent) {
    QLabel* l = secondaryText(text, parent, true);
    // 500 - 48 = 452 pixels, the same width the file list and the button row get, so the column
    // keeps one edge.
    l->setFixedWidth(kCrashSheetWidth - 48);
    return l;
}

}  // namespace

CrashReportSheet::CrashReportSheet(std::shared_ptr<CrashReportModel> model, QWidget* parent)
    : QDialog(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("crash-report-sheet"));
    const auto [column, header] = sheetHead(this, QStringLiteral("Send a Crash Report"));

    auto* headline = crashSecondary(CrashReportModel::headline(model_->report()), this);
    headline->setObjectName(QStringLiteral("headline"));
    header->addWidget(headline);

    auto* contents = new QVBoxLayout();
    contents->setSpacing(8);
    auto* included = new QLabel(QStringLiteral("What\u2019s included"), this);
    included->setFont(Fonts::style(TextStyle::headline));
    contents->addWidget(included);
    QStringList names;
    for (const auto& n : kit::CrashReports::contents(model_->report())) names << QString::fromStdString(n);
    auto* files = new QLabel(names.join(QStringLiteral(", ")), this);
    files->setObjectName(QStringLiteral("contents"));
    QFont mono = Fonts::style(TextStyle::callout);
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    files->setFont(mono);
    files->setWordWrap(true);
    files->setFixedWidth(kCrashSheetWidth - 48);
    contents->addWidget(files);
    auto* described = crashSecondary(
        QString::fromStdString(kit::CrashReports::described(model_->report())) +
            QStringLiteral(" Nothing is sent unless you send the email; save the report first to read it."),
        this);
    described->setObjectName(QStringLiteral("described"));
    described->setFont(Fonts::style(TextStyle::callout));
    contents->addWidget(described);
    column->addLayout(contents);

    QHBoxLayout* buttons = foot_.build(column, this, kCrashSheetWidth - 48);
    decline_ = new QPushButton(QStringLiteral("Don\u2019t Send"), this);
    decline_->setToolTip(QStringLiteral("Stop offering this report"));
    save_ = new QPushButton(QStringLiteral("Save\u2026"), this);
    save_->setToolTip(QStringLiteral("Save the report as a zip file to send"));
    email_ = new QPushButton(QStringLiteral("Email\u2026"), this);
    email_->setToolTip(QStringLiteral("Open a mail message with the report attached"));
    email_->setDefault(true);
    buttons->addWidget(decline_);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    buttons->addWidget(email_);
    connect(decline_, &QPushButton::clicked, this, [this] {
        model_->decline();
        accept();
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        // On false the sheet stays open, so the user can still try again or press another button.
        if (model_->save()) accept();
    });
    connect(email_, &QPushButton::clicked, this, [this] {
        if (model_->email()) accept();
    });
    // A chooser the model already has is kept.
    if (!model_->chooseSave)
        model_->chooseSave = [this](const QString& title, const QString& message, const QString& proposed) {
            return SupportDelivery::askWhereToSave(this, title, message, proposed);
        };
    connect(model_.get(), &CrashReportModel::changed, this, &CrashReportSheet::refresh);
    // The model may already hold a problem or be working before the sheet connects, so its state
    // is read once here.
    refresh();
}

// Does nothing while the model is working, so Escape can't decline in the middle of that work;
// otherwise it declines first and then closes the dialog.
void CrashReportSheet::reject() {
    // Escape is Don't Send.
    if (model_->working()) return;
    model_->decline();
    QDialog::reject();
}

void CrashReportSheet::closeEvent(QCloseEvent* event) {
    if (model_->working()) {
        event->ignore();
        return;
    }
    // Not Don't Send: the window's own close leaves the offer and its date as they were.
    event->accept();
    // Calls done() itself because reject() is overridden here to decline the report.
    QDialog::done(QDialog::Rejected);
}

void CrashReportSheet::refresh() {
    foot_.show(model_->problem(), model_->working(), {decline_, save_, email_});
}

}  // namespace qm::app
