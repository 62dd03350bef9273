/*
 * Chooses how to show one file's difference and builds the labels for it. Both constructors store
 * the file and call setUp(), which creates the outer layout and runs build(). build() picks the
 * first form that has data: changed CSV cells from row_, changed JSON values, or a headline with
 * two line excerpts. The cells need the saved file's header line, so the constructor without a
 * header then calls load(), which reads it on a pool thread; back on the GUI thread the result
 * goes into row_, build() runs again and rowLoaded is emitted.
 */
#include "app/Support/DifferenceRow.h"

#include <QFile>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QStringDecoder>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "app/Design/ElidedLabel.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "core/io/Utf8.h"
#include "kit/Design/DateText.h"
#include "kit/Model/RegularFile.h"

namespace qm::app {

namespace {

constexpr int kShownChanges = 6;
constexpr qint64 kHeaderBytes = 65536;

QString diffText(const std::string& s) { return QString::fromStdString(s); }

QFont diffMono(bool semibold = false) {
    QFont f = Fonts::style(TextStyle::callout);
    f.setFamily(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    if (semibold) f.setWeight(QFont::DemiBold);
    return f;
}

QLabel* diffLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    // File names, keys and values are data, so any markup in them must show as typed rather than
    // be read as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// A changed value: one line that gives up width when the row has too little, cut after a whole
// letter with an ellipsis (whole on hover) rather than at the row's edge.
QLabel* diffValue(const QString& text, const QFont& font, QWidget* parent) {
    auto* l = new ElidedLabel(text, parent);
    l->setFont(font);
    return l;
}

void diffSecondary(QLabel* label) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(p));
    label->setPalette(p);
}

// A missing side and a JSON null both read "none", and arrays and objects read as an ellipsis.
// Numbers get ten significant digits, so 0.30000000000000004 reads 0.3; valueTexts() handles two
// numbers that end up with the same text.
QString jsonSideText(const std::optional<core::JSONValue>& v) {
    if (!v) return QStringLiteral("none");
    const core::Json& j = v->json();
    if (j.is_null()) return QStringLiteral("none");
    if (j.is_boolean()) return j.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (j.is_number()) return QLocale().toString(j.get<double>(), 'g', 10);
    if (j.is_string()) return diffText(j.get<std::string>());
    return QStringLiteral("\u2026");
}

}  // namespace

// Shows the row at once in a form that needs no header; load() has it rebuilt later if a header is
// wanted.
DifferenceRow::DifferenceRow(core::ReproFile file, std::optional<std::filesystem::path> folder, QWidget* parent)
    : QWidget(parent), file_(std::move(file)), folder_(std::move(folder)) {
    setUp();
    load();
}

DifferenceRow::DifferenceRow(core::ReproFile file, std::optional<std::filesystem::path> folder,
                             std::optional<std::string> header, QWidget* parent)
    : QWidget(parent), file_(std::move(file)), folder_(std::move(folder)) {
    // Without a header row_ stays empty and build() falls back to the headline and excerpts.
    // load() isn't called, so rowLoaded isn't emitted and loaded() stays true.
    if (needsHeader(file_, folder_) && header) row_ = kit::CSVRowDiff::of(*header, file_.csv->folder, file_.csv->rerun);
    setUp();
}

// A true result is what lets the callers dereference the CSV part, and load() the folder, without
// testing them again.
bool DifferenceRow::needsHeader(const core::ReproFile& file, const std::optional<std::filesystem::path>& folder) {
    return file.status == core::ReproFileStatus::different && file.csv && file.csv->rows.folder == file.csv->rows.rerun &&
           folder.has_value();
}

void DifferenceRow::setUp() {
    setObjectName(QStringLiteral("difference-row"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(4);
    setToolTip(help(file_));
    setAccessibleName(help(file_));
    build();
}

QString DifferenceRow::headline(const core::ReproFile& file) {
    const QString name = diffText(file.file);
    const QLocale locale;
    switch (file.status) {
        case core::ReproFileStatus::same: return name;
        case core::ReproFileStatus::missing: return name + QStringLiteral(" isn\u2019t written any more");
        case core::ReproFileStatus::newFile: return name + QStringLiteral(" is new");
        case core::ReproFileStatus::different: break;
    }
    if (file.csv) {
        const auto& rows = file.csv->rows;
        const QString counts = rows.folder == rows.rerun
                                   ? locale.toString(qlonglong(rows.folder)) + QStringLiteral(" rows")
                                   : locale.toString(qlonglong(rows.folder)) + QStringLiteral(" rows saved, ") +
                                         locale.toString(qlonglong(rows.rerun)) + QStringLiteral(" now");
        return name + QStringLiteral(": line ") + QString::number(file.csv->line) + QStringLiteral(" differs (") + counts +
               QStringLiteral(")");
    }
    if (file.bytes)
        return name + QStringLiteral(": ") + locale.toString(qlonglong(file.bytes->size.folder)) +
               QStringLiteral(" bytes saved, ") + locale.toString(qlonglong(file.bytes->size.rerun)) + QStringLiteral(" now");
    return name;
}

QString DifferenceRow::help(const core::ReproFile& file) {
    if (!file.csv) return headline(file);
    auto side = [](const std::optional<std::string>& s) { return s ? diffText(*s) : QStringLiteral("(none)"); };
    return headline(file) + QStringLiteral(". Saved: ") + side(file.csv->folder) + QStringLiteral(". Now: ") +
           side(file.csv->rerun) + QStringLiteral(".");
}

// A missing side counts as empty text for the comparison, so nothing is shared and the other side
// comes back whole; the missing side stays missing in the result.
std::pair<std::optional<QString>, std::optional<QString>> DifferenceRow::excerpts(const std::optional<QString>& saved,
                                                                                  const std::optional<QString>& now) {
    const QString a = saved.value_or(QString()), b = now.value_or(QString());
    // Count shared user-perceived characters; code units are close enough for a cut point, but a
    // surrogate pair is never split.
    qsizetype shared = 0;
    while (shared < a.size() && shared < b.size() && a[shared] == b[shared]) ++shared;
    // Up to 24 shared characters are kept in full. With 25 the cut is 1, and with 100 it is 76,
    // leaving 24 shared characters after the ellipsis. The cut never passes the shared part, so it
    // fits both texts.
    qsizetype cut = shared < 25 ? 0 : shared - 24;
    // Testing one text is enough: a cut above 0 lies inside the shared part, so the other has the
    // same code unit there. Stepping back one keeps the whole pair.
    if (cut > 0 && cut < a.size() && a[cut].isLowSurrogate()) --cut;
    auto excerpt = [cut](const std::optional<QString>& s) -> std::optional<QString> {
        if (!s) return std::nullopt;
        return cut > 0 ? QStringLiteral("\u2026") + s->mid(cut) : *s;
    };
    return {excerpt(saved), excerpt(now)};
}

// Runs on a pool thread when started by load(), so it must not touch widgets. A nullopt leaves the
// row with its headline and excerpts.
std::optional<std::string> DifferenceRow::header(const std::filesystem::path& file) {
    try {
        kit::RegularFile::check(file);
    } catch (const kit::RegularFile::Refused&) {
        return std::nullopt;
    }
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.read(kHeaderBytes);
    // An empty file also gives null bytes, so the error state is what tells a failed read from an
    // empty file.
    if (bytes.isNull() && f.error() != QFileDevice::NoError) return std::nullopt;
    const qsizetype lf = bytes.indexOf('\n');
    // With no line feed in the part read, all of it is taken; a first line longer than the limit
    // is therefore cut there.
    const QByteArray line = lf < 0 ? bytes : bytes.left(lf);
    if (!core::isValidUtf8(std::string_view(line.constData(), size_t(line.size())))) return std::nullopt;
    return line.toStdString();
}

QString DifferenceRow::keyText(const kit::CSVRowDiff& row) {
    if (auto day = core::Day::fromIso(row.key)) return diffText(kit::DateText::day(*day));
    QString column = diffText(row.keyColumn);
    if (column.endsWith(QStringLiteral("_id"))) column.chop(3);
    column.replace(QLatin1Char('_'), QLatin1Char(' '));
    return column + QLatin1Char(' ') + diffText(row.key);
}

std::pair<QString, QString> DifferenceRow::valueTexts(const std::optional<core::JSONValue>& saved,
                                                      const std::optional<core::JSONValue>& now) {
    QString a = jsonSideText(saved), b = jsonSideText(now);
    // Two differing numbers can look alike at ten digits: 0.3 and 0.30000000000000004 both read
    // 0.3. Both are then written with the fewest digits that identify the double, which shows them
    // apart.
    if (a == b && saved && now && saved->json().is_number() && now->json().is_number()) {
        a = QLocale().toString(saved->json().get<double>(), 'g', QLocale::FloatingPointShortest);
        b = QLocale().toString(now->json().get<double>(), 'g', QLocale::FloatingPointShortest);
    }
    return {a, b};
}

void DifferenceRow::addChanges(const std::optional<QString>& name, const std::vector<Change>& values, int64_t more,
                               QVBoxLayout* column, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("changes"));
    box->setAccessibleName(help(file_));
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    const int shown = std::min<int>(kShownChanges, int(values.size()));
    for (int i = 0; i < shown; ++i) {
        const Change& c = values[size_t(i)];
        auto* line = new QHBoxLayout();
        line->setSpacing(8);
        line->setContentsMargins(i == 0 ? 0 : 16, 0, 0, 0);
        if (i == 0) {
            auto* fileName = diffLabel(diffText(file_.file), diffMono(), box);
            diffSecondary(fileName);
            line->addWidget(fileName);
            if (name) {
                auto* key = diffLabel(*name, Fonts::style(TextStyle::callout), box);
                diffSecondary(key);
                key->setObjectName(QStringLiteral("key"));
                line->addWidget(key);
            }
        }
        line->addWidget(diffLabel(c.name, diffMono(), box));
        auto* saved = diffValue(c.saved, diffMono(true), box);
        QFont struck = saved->font();
        struck.setStrikeOut(true);
        saved->setFont(struck);
        QPalette p = saved->palette();
        p.setColor(QPalette::WindowText, Palette::lossInk(p));
        saved->setPalette(p);
        saved->setObjectName(QStringLiteral("saved"));
        line->addWidget(saved);
        auto* arrow = diffLabel(QStringLiteral("\u2192"), Fonts::style(TextStyle::callout), box);
        diffSecondary(arrow);
        line->addWidget(arrow);
        auto* now = diffValue(c.now, diffMono(true), box);
        now->setObjectName(QStringLiteral("now"));
        line->addWidget(now);
        line->addStretch(1);
        lines->addLayout(line);
    }
    // Counts the values passed in but not shown, plus those the caller knows of beyond the list: 8
    // values and more = 3 give 8 + 3 - 6 = 5.
    const int64_t rest = int64_t(values.size()) + more - shown;
    if (int64_t(values.size()) > kShownChanges || more > 0) {
        auto* last = diffLabel(QStringLiteral("and %1 more").arg(rest), Fonts::style(TextStyle::callout), box);
        last->setObjectName(QStringLiteral("more"));
        diffSecondary(last);
        lines->addWidget(last);
    }
    column->addWidget(box);
}

void DifferenceRow::build() {
    // Everything shown lives in one holder, replaced whole when the row has loaded.
    if (holder_) {
        column_->removeWidget(holder_);
        // Takes the old labels with it, as they are its children.
        delete holder_;
    }
    holder_ = new QWidget(this);
    auto* holderColumn = new QVBoxLayout(holder_);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->setSpacing(4);
    column_->addWidget(holder_);
    QVBoxLayout* column = holderColumn;
    QWidget* parent = holder_;
    // A header that was read but gave no cells falls through to the forms below.
    if (row_ && !row_->cells.empty()) {
        std::vector<Change> values;
        for (const auto& c : row_->cells)
            values.push_back({diffText(c.column), diffText(kit::CSVRowDiff::shown(c.column, c.saved)),
                              diffText(kit::CSVRowDiff::shown(c.column, c.now))});
        addChanges(keyText(*row_), values, 0, column, parent);
        return;
    }
    if (file_.status == core::ReproFileStatus::different && file_.json && !file_.json->values.empty()) {
        std::vector<Change> values;
        for (const auto& v : file_.json->values) {
            auto [a, b] = valueTexts(v.folder, v.rerun);
            values.push_back({diffText(v.key), a, b});
        }
        addChanges(std::nullopt, values, file_.json->more, column, parent);
        return;
    }
    QFont bold = Fonts::style(TextStyle::callout);
    bold.setWeight(QFont::DemiBold);
    auto* title = diffLabel(headline(file_), bold, parent);
    title->setObjectName(QStringLiteral("headline"));
    title->setWordWrap(true);
    column->addWidget(title);
    if (!file_.csv) return;
    auto toQ = [](const std::optional<std::string>& s) -> std::optional<QString> {
        if (!s) return std::nullopt;
        return diffText(*s);
    };
    auto [saved, now] = excerpts(toQ(file_.csv->folder), toQ(file_.csv->rerun));
    auto addLine = [column, parent](const QString& label, const std::optional<QString>& text, const QString& objectName) {
        auto* line = new QHBoxLayout();
        line->setSpacing(8);
        auto* l = diffLabel(label, Fonts::style(TextStyle::caption), parent);
        diffSecondary(l);
        l->setFixedWidth(40);
        line->addWidget(l, 0, Qt::AlignTop);
        // One line, cut at a letter's end with an ellipsis at whatever width the row is given.
        auto* t = new ElidedLabel(text.value_or(QStringLiteral("(none)")), parent);
        t->setFont(diffMono());
        t->setObjectName(objectName);
        line->addWidget(t, 1);
        column->addLayout(line);
    };
    addLine(QStringLiteral("Saved"), saved, QStringLiteral("saved-line"));
    addLine(QStringLiteral("Now"), now, QStringLiteral("now-line"));
}

void DifferenceRow::load() {
    if (!needsHeader(file_, folder_)) return;
    loaded_ = false;
    const std::filesystem::path path = *folder_ / file_.file;
    // Being a child of the row, the watcher goes with it, and the result of a read still running
    // is then dropped.
    auto* watcher = new QFutureWatcher<std::optional<std::string>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const std::optional<std::string> head = watcher->future().result();
        watcher->deleteLater();
        row_ = head ? kit::CSVRowDiff::of(*head, file_.csv->folder, file_.csv->rerun) : std::nullopt;
        // Set before build() and the signal, so a slot on rowLoaded finds loaded() true and the
        // final row().
        loaded_ = true;
        build();
        emit rowLoaded();
    });
    // Started after the connection so that the finish can't be missed. The lambda copies the path,
    // so the thread uses nothing of the row, which may be gone by then.
    watcher->setFuture(QtConcurrent::run([path] { return header(path); }));
}

}  // namespace qm::app
