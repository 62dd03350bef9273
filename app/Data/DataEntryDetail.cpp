#include "app/Data/DataEntryDetail.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataAge.h"
#include "kit/Model/DataEntryFacts.h"
#include "kit/Model/QualityGroups.h"

namespace qm::app {

namespace {

QString entryText(const std::string& text) { return QString::fromStdString(text); }

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(label->palette()));
    label->setPalette(p);
    return label;
}

}  // namespace

DataEntryDetail::DataEntryDetail(kit::DataLibrary library, kit::EngineClient& engine, QWidget* parent)
    : QScrollArea(parent), library_(std::move(library)) {
    setObjectName(QStringLiteral("entry-detail"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    quality_ = new kit::QualityLoad(engine, this);
    connect(quality_, &kit::QualityLoad::changed, this, [this] { showQuality(); });

    auto* body = new QWidget(this);
    body->setMaximumWidth(1100);
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(24, 24, 24, 24);
    column_->setSpacing(24);

    auto* header = new QHBoxLayout();
    header->setSpacing(16);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    name_ = new QLabel(body);
    name_->setFont(Fonts::pageTitle());
    source_ = secondaryLabel({}, body);
    updates_ = secondaryLabel({}, body);
    titles->addWidget(name_);
    titles->addWidget(source_);
    titles->addWidget(updates_);
    header->addLayout(titles, 1);
    update_ = new QPushButton(QStringLiteral("Update from Source"), body);
    update_->hide();
    connect(update_, &QPushButton::clicked, this, [this] {
        if (onUpdate_) onUpdate_();
    });
    header->addWidget(update_, 0, Qt::AlignTop);
    column_->addLayout(header);

    notes_ = new QWidget(body);
    notes_->setLayout(new QVBoxLayout());
    notes_->layout()->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(notes_);

    factsBox_ = new QWidget(body);
    facts_ = new QGridLayout(factsBox_);
    facts_->setContentsMargins(0, 0, 0, 0);
    facts_->setHorizontalSpacing(12);
    facts_->setVerticalSpacing(6);
    facts_->setColumnStretch(1, 1);
    column_->addWidget(factsBox_);

    auto* qualityTitle = new QHBoxLayout();
    auto* heading = new QLabel(QStringLiteral("Data Quality"), body);
    heading->setFont(Fonts::sectionTitle());
    qualityCount_ = secondaryLabel({}, body);
    qualityCount_->setWordWrap(false);
    warnings_ = new QLabel(body);
    qualityTitle->addWidget(heading);
    qualityTitle->addWidget(qualityCount_);
    qualityTitle->addStretch(1);
    qualityTitle->addWidget(warnings_);
    auto* qualityBox = new QVBoxLayout();
    qualityBox->setSpacing(12);
    qualityBox->addLayout(qualityTitle);
    qualityState_ = secondaryLabel({}, body);
    qualityState_->setObjectName(QStringLiteral("quality-state"));
    qualityBox->addWidget(qualityState_);
    findings_ = new QTreeWidget(body);
    findings_->setObjectName(QStringLiteral("findings"));
    findings_->setColumnCount(3);
    findings_->setHeaderHidden(true);
    findings_->setMinimumHeight(220);
    findings_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    findings_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    findings_->header()->setStretchLastSection(true);
    qualityBox->addWidget(findings_);
    column_->addLayout(qualityBox);
    column_->addStretch(1);
    setWidget(body);
}

void DataEntryDetail::setAccessory(QWidget* accessory) {
    delete accessory_;
    accessory_ = accessory;
    if (accessory_) column_->insertWidget(column_->indexOf(factsBox_) + 1, accessory_);
}

void DataEntryDetail::setOnUpdate(std::function<void()> onUpdate) {
    onUpdate_ = std::move(onUpdate);
    update_->setVisible(bool(onUpdate_));
}

void DataEntryDetail::show(const kit::DataEntry& entry) {
    const bool reload = !entry_ || entry_->name != entry.name || entry_->fingerprint != entry.fingerprint;
    entry_ = entry;
    name_->setText(entryText(entry.name));
    source_->setText(entryText(kit::DataEntryFacts::source(entry)));
    QStringList lines;
    for (const auto& l : kit::DataEntryFacts::updateLines(entry, library_)) lines << entryText(l);
    updates_->setText(lines.join('\n'));
    updates_->setVisible(!lines.isEmpty());
    update_->setToolTip(entryText(kit::DataEntryFacts::updateTooltip(entry)));

    // Notes.
    while (auto* item = notes_->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (entry.notes && !entry.notes->empty()) {
        QStringList notes;
        for (const auto& n : *entry.notes) notes << entryText(n);
        notes_->layout()->addWidget(new Callout(kit::NoticeKind::info,
                                                QStringLiteral("What this data can\u2019t tell Quillmar"),
                                                notes.join('\n'), notes_));
    }
    notes_->setVisible(entry.notes && !entry.notes->empty());

    // Facts.
    while (auto* item = facts_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int row = 0;
    auto addRow = [&](const QString& label, QWidget* value, const QString& tip) {
        auto* l = secondaryLabel(label, factsBox_);
        l->setWordWrap(false);
        l->setAlignment(Qt::AlignRight | Qt::AlignTop);
        l->setToolTip(tip);
        value->setToolTip(value->toolTip().isEmpty() ? tip : value->toolTip());
        facts_->addWidget(l, row, 0);
        facts_->addWidget(value, row, 1);
        l->setVisible(true);
        value->setVisible(true);
        ++row;
    };
    for (const auto& f : kit::DataEntryFacts::facts(entry)) {
        auto* value = new QLabel(entryText(f.value), factsBox_);
        value->setFont(Fonts::figures(value->font()));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        addRow(entryText(f.label), value, entryText(f.tooltip.value_or("")));
    }
    auto* print = new QWidget(factsBox_);
    auto* printRow = new QHBoxLayout(print);
    printRow->setContentsMargins(0, 0, 0, 0);
    printRow->setSpacing(8);
    auto* fingerprint = new QLabel(print);
    QFont mono = Fonts::style(TextStyle::callout);
    mono.setFamily(QStringLiteral("monospace"));
    fingerprint->setFont(mono);
    fingerprint->setText(
        fingerprint->fontMetrics().elidedText(entryText(entry.fingerprint), Qt::ElideMiddle, 420));
    fingerprint->setToolTip(entryText(kit::DataEntryFacts::fingerprintTooltip(entry.fingerprint)));
    auto* copy = new QPushButton(QStringLiteral("Copy Fingerprint"), print);
    copy->setFlat(true);
    copy->setToolTip(QStringLiteral("Copy the fingerprint"));
    const QString text = entryText(entry.fingerprint);
    connect(copy, &QPushButton::clicked, copy, [text] { QApplication::clipboard()->setText(text); });
    printRow->addWidget(fingerprint);
    printRow->addWidget(copy);
    printRow->addStretch(1);
    addRow(QStringLiteral("Fingerprint"), print, {});

    if (auto label = kit::DataEntryFacts::warningsLabel(entry.warnings)) {
        warnings_->setText(QStringLiteral("\u26A0 ") + entryText(*label));
        QPalette p = warnings_->palette();
        p.setColor(QPalette::WindowText, Palette::warningInk(warnings_->palette()));
        warnings_->setPalette(p);
        warnings_->show();
    } else {
        warnings_->hide();
    }
    if (reload) quality_->load(library_.store(entry), entry.fingerprint);
    showQuality();
}

void DataEntryDetail::showQuality() {
    findings_->clear();
    const auto& q = quality_->quality();
    qualityCount_->setText(q ? entryText(kit::DataEntryFacts::findingsCount(*q)) : QString());
    if (quality_->failure()) {
        qualityState_->setText(entryText(*quality_->failure()));
        QPalette p = qualityState_->palette();
        p.setColor(QPalette::WindowText, Palette::lossInk(qualityState_->palette()));
        qualityState_->setPalette(p);
        qualityState_->show();
        findings_->hide();
        return;
    }
    qualityState_->setPalette(QPalette());
    if (!q) {
        qualityState_->setText(QStringLiteral("Checking data quality\u2026"));
        qualityState_->show();
        findings_->hide();
        return;
    }
    if (q->total == 0) {
        qualityState_->setText(QStringLiteral("Nothing unusual in this data."));
        qualityState_->show();
        findings_->hide();
        return;
    }
    qualityState_->hide();
    const QLocale locale;
    for (const auto& group : kit::QualityGroups::of(*q)) {
        const auto info = kit::QualityFindingInfo::of(group.code);
        auto* title = new QTreeWidgetItem(findings_);
        title->setText(0, entryText(info.title));
        title->setText(1, entryText(group.code));
        title->setText(2, locale.toString(static_cast<qlonglong>(group.count)) +
                              (info.meaning.empty() ? QString() : QStringLiteral("  \u2014  ") + entryText(info.meaning)));
        QFont bold = title->font(0);
        bold.setWeight(QFont::DemiBold);
        title->setFont(0, bold);
        title->setToolTip(2, entryText(info.meaning));
        for (const auto& f : group.findings) {
            auto* line = new QTreeWidgetItem(title);
            line->setText(0, f.security ? QStringLiteral("#%1").arg(f.security->rawValue) : QStringLiteral("\u2014"));
            line->setText(1, f.date ? entryText(f.date->iso()) : QString());
            line->setText(2, entryText(f.message));
        }
        if (group.notListed() > 0) {
            auto* more = new QTreeWidgetItem(title);
            more->setText(2, locale.toString(static_cast<qlonglong>(group.notListed())) + QStringLiteral(" more not listed"));
        }
    }
    findings_->show();
}

}  // namespace qm::app
