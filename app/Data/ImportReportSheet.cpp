/*
 * Builds the dialog shown once an import has ended: a header that sums up the outcome, the notes
 * and futures chains of a conversion, a table of issues, and an excerpt of the file the selected
 * issue points at. The constructor lays everything out from the outcome it takes over; after that
 * the table's selection drives the rest. Selecting a row stores the issue and its file, and a
 * background read then fetches the lines the excerpt draws, numbered so that late results can be
 * told apart. Coming back to the application repeats that read for the same issue. Row heights are
 * worked out by hand from the wrapped text whenever a column changes width.
 */
#include "app/Data/ImportReportSheet.h"

#include <algorithm>

#include <QDesktopServices>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTableWidget>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "app/Design/TableStyle.h"
#include "app/Design/TextLabel.h"
#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Support/Desktop.h"
#include "kit/Model/DataEntryFacts.h"
#include "kit/Support/FileLines.h"

namespace qm::app {

namespace {

QString reportText(const std::string& text) { return QString::fromStdString(text); }

// The secondary colour is worked out once from the label's palette and set for all three colour
// groups, so the text looks the same whether the window is active, inactive or disabled.
QLabel* secondaryText(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(p));
    label->setPalette(p);
    return label;
}

// A line of a file as the excerpt shows it: wrapped at the excerpt's width onto at most two lines,
// the second cut at its end with an ellipsis; hovering it shows the whole line.
class ExcerptLine : public QLabel {
public:
    static constexpr int maxLines = 2;
    // Plain text is forced because the text comes from a user's file: a line that holds markup has
    // to be shown as written, not rendered. The whole line is kept in full_, since the label's own
    // text is replaced by the cut version.
    ExcerptLine(const QString& text, QWidget* parent) : QLabel(text, parent), full_(text) {
        setTextFormat(Qt::PlainText);
        setToolTip(text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures full_, not text(), because text() may already be cut for another width. An empty
    // result still counts as one line, so a blank line of the file keeps its row. With a line
    // spacing of 16, no margins and text that needs two lines, the height is 32.
    int heightForWidth(int width) const override {
        const QMargins m = contentsMargins();
        const int lines = std::max<int>(1, int(linesAtMost(full_, font(), width - m.left() - m.right(), maxLines).size()));
        return QFontMetrics(font()).lineSpacing() * lines + m.top() + m.bottom();
    }
    // As wide as the line on one row at most; it gives up width down to a few letters.
    QSize sizeHint() const override {
        const int width = std::min(QFontMetrics(font()).horizontalAdvance(full_) + 1, 480);
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {QFontMetrics(font()).averageCharWidth() * 8, QFontMetrics(font()).lineSpacing()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }
    // A font set after construction, as setExcerpt() does, changes where the lines break, so the
    // cut is made again even though no resize happened.
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange) fit();
    }

private:
    // Cuts full_ again for the present width and fixes the label's height to match. It always
    // starts from full_, so a label that grows wider gets back the words it had lost.
    void fit() {
        QStringList lines;
        for (const auto& line : linesAtMost(full_, font(), contentsRect().width(), maxLines)) lines << line;
        const QString shown = lines.isEmpty() ? full_ : lines.join(QLatin1Char('\n'));
        // Both this test and the one on the height below matter: setting a text or a height asks
        // the layout to run again, which can resize the label and come back here. Changing only
        // what differs lets that settle.
        if (shown != text()) setText(shown);
        // As tall as the lines it draws at this width: a layout may lay it out before it knows.
        const QMargins m = contentsMargins();
        const int height = QFontMetrics(font()).lineSpacing() * std::max<int>(1, int(lines.size())) + m.top() + m.bottom();
        if (minimumHeight() != height || maximumHeight() != height) setFixedHeight(height);
    }

    QString full_;
};

}  // namespace

// The column layout made here is the one clear() and setExcerpt() cast layout() back to, so it has
// to stay a QVBoxLayout.
IssueExcerpt::IssueExcerpt(QWidget* parent) : QFrame(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
}

// The rounded background goes down first and the frame is painted over it; the child labels paint
// themselves afterwards, on top of both.
void IssueExcerpt::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::withAlpha(Palette::quaternary(palette()), 0.4));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    QFrame::paintEvent(event);
}

// Empties the column for the next excerpt. The labels are children of this frame, not of the
// layouts, so deleting a row's layout alone would leave them on screen; each row is therefore
// emptied of its widgets before it is deleted. Only one level of nesting is handled, which is what
// setExcerpt() builds: widgets, and rows that hold widgets or a stretch.
void IssueExcerpt::clear() {
    text_.clear();
    auto* column = static_cast<QVBoxLayout*>(layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) delete w;
        if (QLayout* l = item->layout())
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (QWidget* w = inner->widget()) delete w;
                delete inner;
            }
        // takeAt() gave up ownership of the item, so it is deleted here. For a nested row the item
        // is the layout itself, which is why its contents go first.
        delete item;
    }
}

// Rebuilds the excerpt from nothing: the same content as excerptText(), kept in text_, but as
// labels. `lines` maps line numbers counted from 1 to their text; a number that isn't in it gets a
// sentence in place of the text. Without a file the excerpt is a single sentence and `lines` is
// not used for rows.
void IssueExcerpt::setExcerpt(const core::ImportIssue& issue, const std::optional<std::filesystem::path>& file,
                              const std::map<int, std::string>& lines) {
    clear();
    text_ = ImportReportSheet::excerptText(issue, file, lines);
    auto* column = static_cast<QVBoxLayout*>(layout());
    const QPalette pal = palette();
    const auto coloured = [&pal](QLabel* label, const QColor& ink) {
        QPalette p = pal;
        p.setColor(QPalette::WindowText, ink);
        label->setPalette(p);
        return label;
    };
    QFont mono = Fonts::style(TextStyle::callout);
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    if (!file) {
        auto* sentence = coloured(new QLabel(text_, this), Palette::secondary(pal));
        sentence->setObjectName(QStringLiteral("excerptSentence"));
        sentence->setWordWrap(true);
        column->addWidget(sentence);
        return;
    }
    // A numbered line: the number trailing in its column, the line's text (or why there is none).
    const auto number = [&](const QString& shown) {
        auto* label = coloured(new QLabel(shown, this), Palette::tertiary(pal));
        label->setFont(mono);
        label->setMinimumWidth(48);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        return label;
    };
    // One row of the excerpt. The number has a least width of 48, so numbers of different lengths
    // end at the same edge and the texts start level.
    const auto row = [&](int n) {
        auto* line = new QHBoxLayout();
        line->setSpacing(8);
        auto* numeral = number(QString::number(n));
        numeral->setObjectName(QStringLiteral("excerptNumber"));
        line->addWidget(numeral, 0, Qt::AlignTop);
        auto it = lines.find(n);
        auto* text = it == lines.end()
                         ? coloured(new ExcerptLine(QStringLiteral("(the file has no line %1 now)").arg(n), this),
                                    Palette::secondary(pal))
                         : new ExcerptLine(reportText(it->second), this);
        text->setObjectName(QStringLiteral("excerptLine"));
        // Set after construction, so it reaches the label as a font change and the text is cut
        // again in the monospace font.
        text->setFont(mono);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(text, 1);
        column->addLayout(line);
    };
    if (issue.line >= 2) row(1);
    if (issue.line > 2) {
        auto* between = new QHBoxLayout();
        between->addWidget(number(QStringLiteral("\u22EE")), 0);
        between->addStretch(1);
        column->addLayout(between);
    }
    row(int(issue.line));
    auto* name = coloured(new QLabel(reportText(file->filename().string()), this), Palette::secondary(pal));
    name->setObjectName(QStringLiteral("excerptFile"));
    name->setFont(Fonts::legible(Fonts::style(TextStyle::caption)));
    name->setTextFormat(Qt::PlainText);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(name);
}

// The excerpt as plain text, one row per line, closed by the file's name. With no file there are
// two sentences to choose from: a line number below 1 means the issue isn't about one line, and
// otherwise the named file is one the import wrote itself.
QString ImportReportSheet::excerptText(const core::ImportIssue& issue, const std::optional<std::filesystem::path>& file,
                                       const std::map<int, std::string>& lines) {
    if (!file) {
        if (issue.line < 1) return QStringLiteral("This isn\u2019t about one line of a file.");
        return reportText(issue.file) + QStringLiteral(" isn\u2019t among the files you brought: the import wrote it from them.");
    }
    auto row = [&lines](int64_t n) {
        auto it = lines.find(int(n));
        const QString text = it == lines.end() ? QStringLiteral("(the file has no line %1 now)").arg(n) : reportText(it->second);
        // The number is padded to six places, so 57 becomes four spaces and "57". The file's text
        // is put in last, because a later arg() would replace any "%1" that the text itself
        // contains.
        return QStringLiteral("%1  %2").arg(n, 6).arg(text);
    };
    QStringList out;
    if (issue.line >= 2) out << row(1);
    if (issue.line > 2) out << QStringLiteral("%1").arg(QStringLiteral("\u22EE"), 6);
    out << row(issue.line);
    out << reportText(file->filename().string());
    return out.join('\n');
}

// issues_ is worked out from outcome_ after the move, so outcome_ has to be declared before
// issues_ in the class. `again` may be empty, in which case no retry button is made.
ImportReportSheet::ImportReportSheet(kit::ImportOutcome outcome, std::function<void(kit::ImportRetry)> again,
                                     QWidget* parent)
    : QDialog(parent), outcome_(std::move(outcome)), issues_(kit::ImportReportWords::issues(outcome_)) {
    setObjectName(QStringLiteral("import-report"));
    setWindowTitle(reportText(kit::ImportReportWords::title(outcome_)));
    setMinimumSize(720, 460);
    resize(720, 460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // The header: how it went as a symbol, beside the title, the counts and the folder.
    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("outcomeIcon"));
    // Failure is tested before issues, as a failed import can have issues too and has to show the
    // failure symbol. The ink below is chosen in the same order and has to stay in step.
    const QString symbol = outcome_.failed      ? QStringLiteral("xmark.octagon.fill")
                           : !issues_.empty()   ? QStringLiteral("exclamationmark.triangle.fill")
                                                : QStringLiteral("checkmark.seal.fill");
    const QColor ink = outcome_.failed ? Palette::loss(palette()) : !issues_.empty() ? Palette::warning(palette()) : Palette::accent(palette());
    // Twice the title font's height, so the symbol grows with the font: a title 28 high gives an
    // icon of 56. The pixmap is drawn for the screen's pixel ratio to stay sharp.
    const int iconSize = QFontMetrics(Fonts::pageTitle()).height() * 2;
    icon->setPixmap(Symbols::pixmap(symbol, ink, iconSize, devicePixelRatioF()));
    icon->setFixedSize(iconSize, iconSize);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(4);
    auto* title = new QLabel(reportText(kit::ImportReportWords::title(outcome_)), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(Fonts::pageTitle());
    auto* summary = secondaryText(reportText(kit::ImportReportWords::summary(outcome_)), Fonts::figures(font()), this);
    summary->setObjectName(QStringLiteral("summary"));
    summary->setWordWrap(true);
    // The folder's path in the callout size, as the update sheet writes its folder's.
    auto* source = secondaryText(reportText(kit::DataEntryFacts::shortPath(outcome_.source.string())),
                                 Fonts::style(TextStyle::callout), this);
    source->setObjectName(QStringLiteral("source"));
    source->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(title);
    lines->addWidget(summary);
    lines->addWidget(source);
    header->addLayout(lines, 1);
    column->addLayout(header);

    const auto& conversion = outcome_.conversion;
    // True only when there is a conversion with a chain list that isn't empty, so the block that
    // lists the chains can dereference both without testing again. It also picks the heading of
    // the notes.
    const bool chains = conversion && conversion->chains && !conversion->chains->empty();
    if (!outcome_.failed && conversion && !conversion->notes.empty()) {
        QStringList notes;
        for (const auto& n : conversion->notes) notes << reportText(n);
        column->addWidget(new Callout(kit::NoticeKind::info,
                                      chains ? QStringLiteral("How Quillmar keeps futures")
                                             : QStringLiteral("What converted data can\u2019t tell Quillmar"),
                                      notes.join('\n'), this));
    }
    if (!outcome_.failed && chains) {
        // One row per chain: its root in the code font, its days, contracts and rolls beside it in
        // the secondary colour; a long list scrolls in at most 96 points.
        auto* list = new QWidget;
        // Made without a parent because the scroll area takes ownership of it in setWidget().
        list->setObjectName(QStringLiteral("chains"));
        auto* grid = new QGridLayout(list);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(2);
        QFont rootFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        rootFont.setPointSizeF(font().pointSizeF());
        rootFont.setWeight(QFont::Medium);
        int row = 0;
        for (const auto& c : *conversion->chains) {
            auto* root = new QLabel(reportText(c.root), list);
            root->setObjectName(QStringLiteral("chainRoot"));
            root->setFont(rootFont);
            root->setTextInteractionFlags(Qt::TextSelectableByMouse);
            auto* words = secondaryText(reportText(kit::ImportReportWords::words(c)), font(), list);
            words->setObjectName(QStringLiteral("chainWords"));
            words->setTextInteractionFlags(Qt::TextSelectableByMouse);
            grid->addWidget(root, row, 0, Qt::AlignLeft | Qt::AlignBaseline);
            grid->addWidget(words, row, 1, Qt::AlignLeft | Qt::AlignBaseline);
            ++row;
        }
        grid->setColumnStretch(1, 1);
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(list);
        scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        // Read after all rows are in, since the hint depends on them. Rows that need 60 take 60
        // and leave no gap below; rows that need 200 get 96 and scroll.
        scroll->setMaximumHeight(std::min(96, list->sizeHint().height()));
        column->addWidget(scroll);
    }

    if (!issues_.empty()) {
        // The table and the excerpt are made only when there are issues, which is why fitRows()
        // tests table_ first.
        table_ = new QTableWidget(int(issues_.size()), 4, this);
        table_->setObjectName(QStringLiteral("issues"));
        table_->setHorizontalHeaderLabels({QString(), QStringLiteral("File"), QStringLiteral("Code"), QStringLiteral("Message")});
        TableStyle::apply(table_);
        table_->setSelectionMode(QAbstractItemView::SingleSelection);
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table_->setMinimumHeight(160);
        QFont codeFont = Fonts::style(TextStyle::callout);
        codeFont.setFamily(QStringLiteral("monospace"));
        codeFont.setStyleHint(QFont::Monospace);
        // Lowered before the width is set, since a header won't make a section narrower than its
        // minimum and the symbol's column is only 28 wide.
        table_->horizontalHeader()->setMinimumSectionSize(20);
        table_->setColumnWidth(0, 28);
        // Row r shows issues_[r], and select() uses the row number as the same index. Sorting or
        // moving the table's rows without issues_ would make a selection show another issue's
        // file.
        for (int r = 0; r < int(issues_.size()); ++r) {
            const auto& i = issues_[std::size_t(r)].issue;
            const bool error = i.severity == core::Severity::error;
            auto* mark = new QTableWidgetItem;
            const QString symbol = error ? QStringLiteral("xmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill");
            // On the selected row the symbol takes the selected text's colour, as a tag does.
            QIcon icon = Symbols::icon(symbol, error ? Palette::loss(palette()) : Palette::warning(palette()), 14);
            icon.addPixmap(Symbols::pixmap(symbol, palette().color(QPalette::HighlightedText), 14, 2.0), QIcon::Selected);
            mark->setIcon(icon);
            // The cell holds only a symbol, so its severity is given in words for assistive
            // technologies.
            mark->setData(Qt::AccessibleTextRole, error ? QStringLiteral("Error") : QStringLiteral("Warning"));
            table_->setItem(r, 0, mark);
            auto* file = new QTableWidgetItem(reportText(i.file) + (i.line >= 1 ? QStringLiteral(":%1").arg(i.line) : QString()));
            file->setFont(Fonts::figures(table_->font()));
            table_->setItem(r, 1, file);
            // The code as a tag: in the code font, in the ink of its severity.
            auto* code = new QTableWidgetItem(reportText(i.code));
            code->setFont(codeFont);
            code->setForeground(error ? Palette::lossInk(palette()) : Palette::warningInk(palette()));
            table_->setItem(r, 2, code);
            auto* message = new QTableWidgetItem(reportText(i.message));
            message->setToolTip(reportText(i.message));
            table_->setItem(r, 3, message);
        }
        // The file and code whole, within their bounds; the message takes the rest and wraps onto
        // as many lines as it needs, its row growing with it, so no message is cut (nor a file's
        // path too long for its column: it breaks at its slashes).
        table_->setColumnWidth(1, std::clamp(TableStyle::widestCell(table_, 1), 110, 220));
        // A measured width of 60 is raised to 110 and one of 240 held at 190, so long codes can't
        // squeeze the message.
        table_->setColumnWidth(2, std::clamp(TableStyle::widestCell(table_, 2), 110, 190));
        table_->setWordWrap(true);
        table_->setTextElideMode(Qt::ElideNone);
        // Wrapping depends on the column widths, so the rows are measured again whenever a text
        // column changes, including when the sheet itself is resized and the message column with
        // it. Column 0 has no text and is left out.
        connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
            if (section >= 1) fitRows();
        });
        column->addWidget(table_, 1);
        excerpt_ = new IssueExcerpt(this);
        excerpt_->setObjectName(QStringLiteral("excerpt"));
        excerpt_->hide();
        column->addWidget(excerpt_);
        // An empty selection is passed on as -1, which select() treats as "nothing selected" and
        // uses to put the sheet back to its smaller size.
        connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
            auto rows = table_->selectionModel()->selectedRows();
            select(rows.isEmpty() ? -1 : rows.front().row());
        });
        // The user fixes the file in another application: coming back reads its lines again, the
        // ones shown staying until the new ones are in.
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && selected_ && file_) readLines(*selected_);
        });
    } else {
        // Takes the spare height when there is no table, so the header stays at the top and the
        // buttons at the bottom.
        column->addStretch(1);
    }

    auto* buttons = new QHBoxLayout();
    show_ = new QPushButton(QStringLiteral("Show in Files"), this);
    open_ = new QPushButton(QStringLiteral("Open"), this);
    show_->hide();
    open_->hide();
    // file_ is looked up at the click, not when the button is connected, so the button acts on the
    // row selected at that moment.
    connect(show_, &QPushButton::clicked, this, [this] {
        if (file_) Desktop::showInFiles(*file_);
    });
    connect(open_, &QPushButton::clicked, this, [this] {
        // Only a regular file the user brought that can't run is handed to its application.
        if (file_ && kit::ImportReportWords::opensSafely(*file_))
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file_->string())));
    });
    buttons->addWidget(show_);
    buttons->addWidget(open_);
    buttons->addStretch(1);
    // A retry is offered only when the import failed, the outcome says how to repeat it and the
    // caller gave something to run it with.
    if (outcome_.failed && outcome_.retry && again) {
        const bool conversionRetry = outcome_.retry->kind == kit::ImportRetry::Kind::conversion;
        again_ = new QPushButton(conversionRetry ? QStringLiteral("Convert Again\u2026") : QStringLiteral("Import Again"), this);
        again_->setToolTip(QStringLiteral("Once the file is fixed"));
        // Copied so that the button's handler holds its own retry and doesn't reach back into
        // outcome_.
        auto retry = *outcome_.retry;
        // The retry is handed over before the sheet closes, so whoever starts it when the sheet
        // has finished finds it then.
        connect(again_, &QPushButton::clicked, this, [this, again, retry] {
            again(retry);
            accept();
        });
        buttons->addWidget(again_);
    }
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(done);
    column->addLayout(buttons);
}

namespace {

// The height `text` takes in `font` set in `width`, broken between words, or anywhere in a word
// longer than the width, as a table cell breaks it.
int wrappedHeight(const QString& text, const QFont& font, int width) {
    // Lets the text layout do the breaking: each line takes as much text as fits once its width is
    // set, and createLine() returns an invalid line when the text is used up. Three lines at a
    // spacing of 17 give 51; an empty text counts as one line.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(font);
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return std::max(1, lines) * metrics.lineSpacing();
}

}  // namespace

// Each row as tall as its texts wrapped in their columns (a message, or a file's long path), with
// the room above and below its text that a row of one line has.
void ImportReportSheet::fitRows() {
    if (!table_) return;
    // The height of a row with one line of text, used as the least height and as the source of the
    // padding below.
    const int one = TableStyle::rowHeight(table_->font());
    for (int r = 0; r < table_->rowCount(); ++r) {
        int height = one;
        for (int c = 1; c < table_->columnCount(); ++c) {
            const QTableWidgetItem* item = table_->item(r, c);
            // The width left for text once the cell's margins on both sides and two more pixels
            // are taken off. A column too narrow to leave any is skipped, as there is nothing to
            // wrap against.
            const int width = table_->columnWidth(c) - 2 * TableStyle::cellMargin - 2;
            if (!item || width <= 0) continue;
            const QFont font = item->font();
            // The room a single line leaves in its row is added to the wrapped text. With a row
            // height of 28, a font height of 16 and a line spacing of 16, three lines make 48 + 12
            // = 60. The tallest cell decides the row, and each is measured in its own font because
            // the file and code columns have theirs.
            height = std::max(height, wrappedHeight(item->text(), font, width) + one - QFontMetrics(font).height());
        }
        if (table_->rowHeight(r) != height) table_->setRowHeight(r, height);
    }
}

// Makes the given row's issue the current one, or clears the selection when the row is outside
// issues_. It sets selected_ and file_ together, and the buttons and the reread on returning to
// the application go by them. The excerpt has to exist, so this belongs to a sheet that has an
// issue table.
void ImportReportSheet::select(int row) {
    if (row < 0 || row >= int(issues_.size())) {
        selected_.reset();
        file_.reset();
        excerpt_->hide();
        show_->hide();
        open_->hide();
        resize(width(), 460);
        return;
    }
    // The extra 100 in height makes room for the excerpt; the branch above takes it back. The
    // width the user chose is kept.
    resize(width(), 560);
    const auto issue = issues_[std::size_t(row)].issue;
    selected_ = issue;
    file_ = kit::ImportReportWords::file(outcome_, issue);
    show_->setVisible(file_.has_value());
    open_->setVisible(file_ && kit::ImportReportWords::opensSafely(*file_));
    if (file_) open_->setToolTip(QStringLiteral("Open %1 in the app that opens it, to fix it").arg(reportText(file_->filename().string())));
    excerpt_->show();
    if (!file_) {
        // Nothing has to be read here, so the sentence is shown at once.
        excerpt_->setExcerpt(issue, std::nullopt, {});
        return;
    }
    // Emptied before the read starts, so the previous issue's lines don't stand under the new
    // selection while it runs. The reread on returning to the application calls readLines()
    // directly and so keeps what is shown.
    excerpt_->clear();
    readLines(issue);
}

void ImportReportSheet::readLines(const core::ImportIssue& issue) {
    if (!file_) return;
    // Read off the main thread; only the newest read is shown.
    const int read = ++reads_;
    const auto file = *file_;
    const std::set<int> wanted{1, int(issue.line)};
    // The worker gets copies of the path and the line numbers and touches no member of the sheet,
    // which may change or close meanwhile. A read that yields nothing becomes an empty map, so
    // each row then says that the file has no such line.
    auto future = QtConcurrent::run([file, wanted] { return kit::FileLines::read(file, wanted).value_or(std::map<int, std::string>{}); });
    // Owned by the sheet, so closing and deleting the sheet takes the watcher with it and the
    // handler never runs on a deleted excerpt. Otherwise the handler removes the watcher itself,
    // one per read.
    auto* watcher = new QFutureWatcher<std::map<int, std::string>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, read, issue, file] {
        watcher->deleteLater();
        if (read == reads_) excerpt_->setExcerpt(issue, file, watcher->result());
    });
    // Set after the connection, so a read that finishes at once is still noticed.
    watcher->setFuture(future);
}

}  // namespace qm::app
