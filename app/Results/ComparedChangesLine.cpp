#include "app/Results/ComparedChangesLine.h"

#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "kit/Design/Format.h"
#include "kit/Engine/EngineClient.h"
#include "kit/History/ChangePart.h"
#include "kit/Results/CompareCache.h"

namespace qm::app {

namespace {

QString changesJson(const core::Json& v) {
    if (v.is_null()) return QStringLiteral("none");
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

}  // namespace

ComparedChangesLine::ComparedChangesLine(kit::EngineClient* engine, std::filesystem::path from, int fromNumber,
                                         std::filesystem::path to, int toNumber, QWidget* parent)
    : QWidget(parent), from_(std::move(from)), to_(std::move(to)), fromNumber_(fromNumber), toNumber_(toNumber),
      load_(this) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    note_ = new QLabel;
    note_->setWordWrap(true);
    note_->setFont(Fonts::style(TextStyle::callout));
    QPalette p = note_->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(p));
    note_->setPalette(p);
    button_ = new QToolButton;
    button_->setAutoRaise(true);
    button_->setFont(Fonts::style(TextStyle::callout));
    button_->setToolTip(QStringLiteral("What changed from Run %1 to this run").arg(fromNumber_));
    connect(button_, &QToolButton::clicked, this, [this] { showDetail(); });
    v->addWidget(note_);
    v->addWidget(button_);
    const kit::CompareCache::Key key{from_, to_};
    if (auto hit = kit::CompareCache::shared().find(key)) {
        changes_ = hit;
    } else if (engine) {
        load_.start(engine->compare(QString::fromStdString(from_.string()), QString::fromStdString(to_.string())),
                    [this, key] {
                        if (!load_.value()) return;  // a failed comparison shows nothing and is not kept
                        kit::CompareCache::shared().store(key, *load_.value());
                        changes_ = load_.value();
                        present();
                    });
    }
    present();
}

void ComparedChangesLine::present() {
    note_->hide();
    button_->hide();
    if (!changes_) return;
    const auto parts = kit::ChangePart::parts(*changes_);
    if (parts.empty()) return;
    if (parts.size() == 1 && parts[0].kind == kit::ChangePart::Kind::data) {
        note_->setText(QStringLiteral("Same script and settings; other data."));
        note_->show();
        return;
    }
    QString words;
    for (const auto& p : parts) words += (words.isEmpty() ? QString() : QStringLiteral(" \u00b7 ")) + QString::fromStdString(p.words());
    button_->setText(words);
    button_->show();
}

QString ComparedChangesLine::text() const {
    if (note_->isVisibleTo(this)) return note_->text();
    if (button_->isVisibleTo(this)) return button_->text();
    return {};
}

bool ComparedChangesLine::isButton() const { return button_->isVisibleTo(this); }

QFrame* ComparedChangesLine::showDetail() {
    if (!changes_) return nullptr;
    if (detail_) detail_->deleteLater();
    detail_ = new QFrame(this, Qt::Popup);
    detail_->setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(detail_);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("From Run %1 to Run %2").arg(fromNumber_).arg(toNumber_));
    title->setFont(Fonts::style(TextStyle::headline));
    v->addWidget(title);
    auto add = [v](const QString& text, bool mono = false) {
        auto* l = new QLabel(text);
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (mono) l->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        v->addWidget(l);
    };
    for (const auto& s : changes_->scripts) {
        if (s.same) continue;
        QString lines;
        for (const auto& l : s.lines) {
            if (l.kind == core::RunChanges::Script::Line::Kind::same) continue;
            lines += (l.kind == core::RunChanges::Script::Line::Kind::added ? QStringLiteral("+ ") : QStringLiteral("\u2212 ")) +
                     QString::fromStdString(l.text) + "\n";
        }
        add(QString::fromStdString(s.b.value_or(s.a.value_or("Script"))) + "\n" + lines.trimmed(), true);
    }
    QString diffs;
    for (const auto& p : changes_->params)
        diffs += QString::fromStdString(p.name) + ": " +
                 (p.a ? QString::fromStdString(kit::Format::paramValue(*p.a)) : QStringLiteral("none")) + "  \u2192  " +
                 (p.b ? QString::fromStdString(kit::Format::paramValue(*p.b)) : QStringLiteral("none")) + "\n";
    for (const auto& s : changes_->settings)
        diffs += QString::fromStdString(s.path) + ": " + changesJson(s.a) + "  \u2192  " + changesJson(s.b) + "\n";
    if (!diffs.isEmpty()) add(diffs.trimmed());
    v->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    detail_->setFixedWidth(520);
    detail_->setMaximumHeight(440);
    detail_->adjustSize();
    const QPoint at = button_->mapToGlobal(QPoint(0, button_->height()));
    detail_->move(at);
    detail_->show();
    return detail_;
}

}  // namespace qm::app
