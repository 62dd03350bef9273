/*
 * Builds a warning callout whose words stay fixed while its action part switches between a button
 * and a settled line. `make()` decides whether there is anything to show, the constructor lays out
 * the fixed part, and `refresh()` asks the settings for the current start and redraws the rest.
 * `refresh()` runs at construction, after a press and, when a model is followed, on each change of
 * its "file" member.
 */
#include "app/Results/LateStartCallout.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Design/Callout.h"
#include "app/Design/TextLabel.h"
#include "kit/Model/Observed.h"

namespace qm::app {

namespace {

QString lateText(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The pointer to follow is copied out first because `settings` is moved into the callout. The
// callout is the connection's context object, so the connection ends when the callout is
// destroyed.
LateStartCallout* LateStartCallout::make(const std::vector<core::RunWarning>& warnings, bool showsMessages,
                                         Settings settings, QWidget* parent) {
    if (!kit::LateStart::of(warnings, std::nullopt)) return nullptr;
    kit::ObservedModel* follows = settings.follows;
    auto* callout = new LateStartCallout(warnings, showsMessages, std::move(settings), parent);
    if (follows)
        connect(follows, &kit::ObservedModel::changed, callout, [callout](const QString& member) {
            if (member == QLatin1String("file")) callout->refresh();
        });
    return callout;
}

LateStartCallout::LateStartCallout(const std::vector<core::RunWarning>& warnings, bool showsMessages,
                                   Settings settings, QWidget* parent)
    : QWidget(parent), warnings_(warnings), settings_(std::move(settings)) {
    // `make()` has already turned away warnings that give no late start, so `late` is dereferenced
    // here without a check.
    const auto late = kit::LateStart::of(warnings_, std::nullopt);
    title_ = lateText(late->title);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    if (showsMessages) {
        for (const auto& m : late->messages) {
            auto* l = textLabel(lateText(m), TextStyle::body, false, true);
            // Plain text keeps any markup characters in a message from being read as rich text.
            l->setTextFormat(Qt::PlainText);
            l->setTextInteractionFlags(Qt::TextSelectableByMouse);
            v->addWidget(l);
        }
    } else {
        v->addWidget(textLabel(QStringLiteral("What starts later is in the warnings below."), TextStyle::body, false, true));
    }
    action_ = new QVBoxLayout;
    action_->setContentsMargins(0, 0, 0, 0);
    v->addLayout(action_);
    outer->addWidget(new Callout(Callout::Severity::warning, title_, body));
    setAccessibleName(title_);
    refresh();
}

QString LateStartCallout::title() const { return title_; }

QString LateStartCallout::settledText() const { return settled_ ? settled_->text() : QString(); }

void LateStartCallout::refresh() {
    std::optional<core::Day> start;
    if (settings_.start) start = settings_.start();
    const auto late = kit::LateStart::of(warnings_, start);
    if (!late) return;
    // Only the part that changed is made again, so a press doesn't move the page.
    const bool settled = late->settled.has_value();
    // The settled text is compared too, so a line whose wording has changed is replaced while an
    // identical one stays.
    if (settled && settled_ && settled_->text() == lateText(*late->settled)) return;
    if (!settled && button_) return;
    for (QWidget* old : {static_cast<QWidget*>(button_), static_cast<QWidget*>(settled_)})
        if (old) {
            // The button may be the one whose click is running this code, so it is hidden at once
            // and deleted later, not on the spot.
            old->hide();
            action_->removeWidget(old);
            old->deleteLater();
        }
    button_ = nullptr;
    settled_ = nullptr;
    if (settled) {
        settled_ = textLabel(lateText(*late->settled), TextStyle::body, true, true);
        action_->addWidget(settled_);
        return;
    }
    // Without run settings to move (a page shown outside a project) there is no action to offer.
    if (!settings_.startOn) return;
    button_ = new QPushButton(lateText(late->button));
    button_->setToolTip(lateText(late->help));
    const core::Day day = late->day;
    connect(button_, &QPushButton::clicked, this, [this, day] {
        // The explicit refresh covers settings without a followed model. If a change signal has
        // already redrawn the part, this call finds it up to date and returns early.
        if (settings_.startOn) settings_.startOn(day);
        refresh();
    });
    action_->addWidget(button_, 0, Qt::AlignLeft);
}

}  // namespace qm::app
