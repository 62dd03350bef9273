/*
 * Turns one run into a scrolling page of the rules it followed, its warnings, its provenance and
 * its script. New inputs, a pressed fold or a changed number of rule columns discard the page and
 * build another, while a resize within the same number of columns just moves the row widths. Which
 * folds are open is static state shared by all tabs, and a tab picks up a change made in another
 * at its next rebuild. The reading methods at the end find widgets by the object names given
 * during the build, so those names must stay in step on both sides.
 */
#include "app/Results/AssumptionsTab.h"
#include "app/Help/DocViews.h"

#include "app/Design/ElidedLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLocale>
#include <QMouseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Design/Callout.h"
#include "app/Design/EditCommands.h"
#include "app/Design/Fonts.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Design/ViewCommands.h"
#include "app/Editor/EditorStyle.h"
#include "app/Results/RuleDiagram.h"
#include "app/Results/ResultSection.h"
#include "kit/App/DocText.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Results/AssumptionsTexts.h"

namespace qm::app {

namespace {

QString assumptionsQ(const std::string& s) { return QString::fromStdString(s); }

// The chevron of a fold: pointing right while it is closed and down while open, its tooltip and
// accessibility hint saying what a press will do ("Shows the warnings", "Hides the script").
QToolButton* disclosureChevron(bool open, const QString& what, const QPalette& pal) {
    // Created without a parent: the header's layout gives it one when it is added.
    auto* chevron = new QToolButton;
    chevron->setAutoRaise(true);
    chevron->setFixedWidth(14);
    chevron->setIcon(Symbols::icon(open ? "chevron.down" : "chevron.right", Palette::secondary(pal), 10));
    const QString hint = (open ? QStringLiteral("Hides the ") : QStringLiteral("Shows the ")) + what;
    chevron->setToolTip(hint);
    chevron->setAccessibleDescription(hint);
    return chevron;
}

// A warning group's whole header row presses its chevron: a click on its title, its code, its
// count or the space between them opens or closes the group as a click on the chevron does.
class HeaderPress : public QObject {
public:
    // The header is the filter's parent, so the filter goes with it and callers needn't keep the
    // pointer.
    HeaderPress(QWidget* header, QToolButton* chevron) : QObject(header), chevron_(chevron) {
        header->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Labels leave mouse events unhandled, so a click on one travels up to the header and
        // arrives here. The chevron handles its own clicks, so they don't arrive here and press it
        // twice.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Other buttons are passed on untouched. Left presses and releases are consumed below,
            // so they go no further up the page.
            if (mouse->button() != Qt::LeftButton) return false;
            // A release counts if it falls inside the header, so dragging off before letting go
            // cancels the press. The chevron is the context of the queued call, so the call is
            // dropped if the chevron is deleted first.
            auto* header = static_cast<QWidget*>(watched);
            // Pressed once the event is over: the press rebuilds the page, this header with it.
            if (event->type() == QEvent::MouseButtonRelease && header->rect().contains(mouse->position().toPoint()))
                QMetaObject::invokeMethod(
                    chevron_, [chevron = chevron_] { chevron->click(); }, Qt::QueuedConnection);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QToolButton* chevron_;
};

// One rule: its symbol, title, short line and sentence.
QWidget* assumptionRow(const kit::Assumption& a, const QPalette& pal) {
    auto* row = new QWidget;
    // ruleTitles() reads the titles back from these object names.
    row->setObjectName(assumptionsQ(a.title));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    // A rule with a diagram shows that in place of its symbol.
    if (a.diagram != kit::Assumption::Diagram::none) {
        h->addWidget(new RuleDiagram(a), 0, Qt::AlignTop);
    } else {
        auto* icon = new QLabel;
        icon->setPixmap(Symbols::pixmap(assumptionsQ(a.symbol), Palette::accent(pal), 22));
        icon->setFixedWidth(28);
        icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        h->addWidget(icon, 0, Qt::AlignTop);
    }
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    QFont title = Fonts::style(TextStyle::body);
    title.setWeight(QFont::DemiBold);
    v->addWidget(resultLabel(assumptionsQ(a.title), title, Palette::primary(pal)));
    v->addWidget(resultLabel(assumptionsQ(a.shortText), Fonts::style(TextStyle::callout), Palette::secondary(pal)));
    // The stretch takes any height left beside a taller diagram, which keeps the title and the
    // short line at the top.
    v->addStretch(1);
    h->addLayout(v, 1);
    // The full sentence is the row's help, and what it reads out.
    row->setToolTip(assumptionsQ(a.text));
    row->setAccessibleName(assumptionsQ(a.title));
    row->setAccessibleDescription(assumptionsQ(a.text));
    return row;
}

}  // namespace

bool& AssumptionsTab::showsScript() {
    // One flag for the whole process: opening the script in one tab means that every tab rebuilt
    // afterwards shows it. Callers change it through the returned reference and must then rebuild
    // to see the effect.
    static bool shows = false;
    return shows;
}

std::set<std::string>& AssumptionsTab::openGroups() {
    // Keyed by warning code and not by run, so a code opened in one run is also open in the next.
    // Groups of one warning are open without being listed here.
    static std::set<std::string> open;
    return open;
}

namespace {

// The script's colours: each line's numbers in the secondary colour and its code in the editor's
// colours, worked out once over the whole source and handed to each line as it is drawn.
class AssumptionsScriptColours : public QSyntaxHighlighter {
public:
    // The document becomes the owner, so the caller can create this and forget it. The
    // highlighting runs in the constructor's body, when lines_ already holds the ranges that
    // highlightBlock() reads.
    AssumptionsScriptColours(QTextDocument* document, std::vector<std::vector<QTextLayout::FormatRange>> lines)
        : QSyntaxHighlighter(document), lines_(std::move(lines)) {
        rehighlight();
    }

protected:
    void highlightBlock(const QString&) override {
        // Each script line is one text block, so the block's number is the index of its ranges. A
        // block beyond the list keeps the default colours.
        const int block = currentBlock().blockNumber();
        if (block < 0 || size_t(block) >= lines_.size()) return;
        for (const auto& r : lines_[size_t(block)]) setFormat(r.start, r.length, r.format);
    }

private:
    std::vector<std::vector<QTextLayout::FormatRange>> lines_;
};

// For each line shown as its number (right-aligned in `prefix` − 3 characters), three spaces and
// its code: the ranges to colour.
std::vector<std::vector<QTextLayout::FormatRange>> assumptionsScriptRanges(const QStringList& code, int prefix,
                                                                          const QPalette& palette) {
    std::vector<std::vector<QTextLayout::FormatRange>> out(size_t(code.size()));
    QTextCharFormat number;
    number.setForeground(Palette::secondary(palette));
    // The three spaces before the code are left out of the number's range. With a prefix of 6 it
    // covers characters 0 to 2, and the lower bound of 0 keeps a prefix under 3 from giving a
    // negative length.
    for (auto& line : out) line.push_back({0, std::max(0, prefix - 3), number});
    const QString source = code.join('\n');
    // The offset in the joined source at which each line begins, counting one for each line break:
    // "ab" and "c" begin at 0 and 3. The list is ascending, as the binary search below requires.
    std::vector<qsizetype> starts;
    qsizetype at = 0;
    for (const QString& line : code) {
        starts.push_back(at);
        at += line.size() + 1;
    }
    for (const auto& token : kit::DocText::highlighted(source)) {
        QTextCharFormat format;
        format.setForeground(EditorStyle::color(token.kind, palette));
        // Both ends of the token are clamped to the source, so a range that reaches outside it
        // can't index past the last line.
        qsizetype from = std::max<qsizetype>(0, token.range.location);
        const qsizetype to = std::min(token.range.end(), source.size());
        // A token may span several lines, but a format range belongs to one, so it is cut at each
        // line end. With lines "ab" and "c", a prefix of 4 and a token from 1 to 4, the first line
        // gets one character at 5 and the second gets one character at 4.
        while (from < to) {
            // The search finds the first line that starts after `from`, and the line before that
            // one contains it. The first start is 0 and `from` isn't negative, so the result can't
            // fall below the first line.
            const auto line = size_t(std::upper_bound(starts.begin(), starts.end(), from) - starts.begin()) - 1;
            const qsizetype lineEnd = starts[line] + code[int(line)].size();
            const qsizetype end = std::min(to, lineEnd);
            // Nothing is left to colour when the token stands on a line break or crosses an empty
            // line.
            if (end > from) out[line].push_back({int(prefix + from - starts[line]), int(end - from), format});
            // Steps over the line break, so the loop moves on even from an empty line.
            from = lineEnd + 1;
        }
    }
    return out;
}

}  // namespace

AssumptionsTab::AssumptionsTab(QWidget* parent) : QWidget(parent) {
    column_ = scrollingColumn(this, QStringLiteral("Assumptions"));
}

void AssumptionsTab::setInputs(AssumptionsInputs inputs) {
    // The inputs are kept because the page uses them after it is built: a fold rebuilds from them
    // and "Show in Files" reads them when pressed.
    inputs_ = std::move(inputs);
    rebuild();
}

void AssumptionsTab::rebuild() {
    if (content_) {
        column_->removeWidget(content_);
        delete content_;
        content_ = nullptr;
    }
    scriptButton_ = nullptr;
    script_ = nullptr;
    showInFiles_ = nullptr;
    // Without a run the page stays empty. ruleTitles(), provenanceTexts() and copyButton() test
    // content_ for that, so it must be null here and not point to the deleted page.
    if (!inputs_.run) return;
    const core::RunFolder& run = *inputs_.run;
    const QPalette pal = palette();
    content_ = new QWidget;
    auto* col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(24);
    column_->addWidget(content_);

    if (inputs_.mismatch) col->addWidget(dataChangedBanner(*inputs_.mismatch));

    // Simulation: one column, or two where there is room.
    auto* grid = new QWidget;
    // resizeEvent() and ruleTitles() look the grid up by this name.
    grid->setObjectName("rules");
    // The same limit as in ruleLayout(), which divides at most 820 points among the columns.
    grid->setMaximumWidth(820);
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(24);
    g->setVerticalSpacing(16);
    const auto rules = kit::AssumptionList::of(run);
    const auto [columns, rowWidth] = ruleLayout();
    // Remembered so that resizeEvent() can tell whether a new size needs a rebuild, new row widths
    // or nothing.
    columns_ = columns;
    ruleWidth_ = rowWidth;
    // The rules fill the grid row by row: with two columns, the rule at index 3 goes to row 1,
    // column 1.
    for (size_t i = 0; i < rules.size(); ++i) {
        QWidget* row = assumptionRow(rules[i], pal);
        row->setFixedWidth(rowWidth);
        g->addWidget(row, int(i) / columns, int(i) % columns, Qt::AlignTop);
    }
    col->addWidget(resultSection("Simulation", "The rules this run followed", nullptr, grid, pal));

    // Warnings, grouped by code.
    auto* warnings = new QWidget;
    auto* wl = new QVBoxLayout(warnings);
    wl->setContentsMargins(0, 0, 0, 0);
    wl->setSpacing(12);
    // The conditional yields a temporary list, and the reference keeps it alive until the end of
    // the function. Without an analysis the list is empty.
    const auto& groups = inputs_.analysis ? inputs_.analysis->warnings : std::vector<kit::WarningGroup>{};
    // A late start heads the list, pointing to its warnings below.
    if (auto* late = LateStartCallout::make(run.warnings, false, inputs_.lateStart)) wl->addWidget(late);
    if (groups.empty()) {
        wl->addWidget(new Callout(kit::NoticeKind::success, {},
                                  "No warnings: the engine found nothing in this run to question."));
    }
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        const auto& group = groups[gi];
        // The line stands between groups, so the first has none above it.
        if (gi) {
            auto* rule = new QFrame;
            rule->setFrameShape(QFrame::HLine);
            rule->setFrameShadow(QFrame::Plain);
            rule->setForegroundRole(QPalette::Mid);
            wl->addWidget(rule);
        }
        // A group of one warning is always open and has no chevron; any other opens on a click,
        // and stays open for that code in every run's tab.
        const bool single = group.warnings.size() == 1;
        const bool open = single || openGroups().contains(group.code);
        auto* header = new QWidget;
        header->setObjectName("warning-group");
        auto* hl = new QHBoxLayout(header);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->setSpacing(8);
        QToolButton* chevron = nullptr;
        if (single) {
            // Takes the width of the missing chevron, so the titles of all groups line up.
            hl->addSpacing(14);
        } else {
            chevron = disclosureChevron(open, QStringLiteral("warnings"), pal);
            chevron->setObjectName("disclosure");
            hl->addWidget(chevron);
        }
        auto* icon = new QLabel;
        icon->setPixmap(Symbols::pixmap("exclamationmark.triangle.fill", Palette::warning(pal), 12));
        hl->addWidget(icon);
        QFont headline = Fonts::style(TextStyle::body);
        headline.setWeight(QFont::DemiBold);
        hl->addWidget(resultLabel(assumptionsQ(kit::AssumptionsTexts::warningTitle(group.code)), headline,
                                  Palette::primary(pal), false));
        QFont code("monospace");
        code.setStyleHint(QFont::Monospace);
        code.setPointSizeF(Fonts::style(TextStyle::caption).pointSizeF());
        auto* raw = resultLabel(assumptionsQ(group.code), code, Palette::secondary(pal), false);
        // The code takes the room left over and may shrink to nothing. A long code therefore can't
        // widen the page, and the stretch pushes the count to the right edge.
        raw->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        raw->setMinimumWidth(0);
        hl->addWidget(raw, 1);
        // The count is written in the user's number format, so 1234 reads "1,234" in US English.
        if (group.warnings.size() >= 2) {
            auto* tag = resultLabel(QLocale().toString(qulonglong(group.warnings.size())), Fonts::style(TextStyle::caption),
                                    Palette::secondary(pal), false);
            tag->setObjectName("count");
            tag->setStyleSheet("QLabel { border: 1px solid palette(mid); border-radius: 8px; padding: 0 6px; }");
            hl->addWidget(tag);
        }
        wl->addWidget(header);
        // A header without a chevron gets no filter, so a group of one doesn't react to a click.
        if (chevron) new HeaderPress(header, chevron);
        if (chevron) {
            // Erasing returns 0 when the code wasn't in the set, which means the group was closed
            // and is now to be opened. The rebuild is queued because it deletes the very chevron
            // whose click is being handled, and the code is copied because the lambda outlives the
            // loop's `group`.
            auto flip = [this, code = group.code] {
                auto& o = openGroups();
                if (!o.erase(code)) o.insert(code);
                QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
            };
            connect(chevron, &QToolButton::clicked, this, flip);
        }
        if (open)
            for (const auto& w : group.warnings) {
                auto* rowBox = new QWidget;
                auto* rl = new QVBoxLayout(rowBox);
                rl->setContentsMargins(40, 0, 0, 0);
                rl->setSpacing(2);
                const std::string context = kit::AssumptionsTexts::warningContext(w, run);
                // A warning without a context shows its message alone.
                if (!context.empty()) {
                    QFont cf = Fonts::figures(Fonts::style(TextStyle::callout));
                    cf.setWeight(QFont::Medium);
                    auto* line = resultLabel(assumptionsQ(context), cf, Palette::primary(pal), false);
                    // The security is optional and may not be found in the run, and in either case
                    // the line has no tooltip.
                    if (w.security)
                        if (const auto* s = run.security(*w.security)) line->setToolTip(assumptionsQ(s->name));
                    rl->addWidget(line);
                }
                auto* message = resultLabel(assumptionsQ(w.message), Fonts::style(TextStyle::callout), Palette::secondary(pal));
                // The engine's `code` quoting is drawn as code.
                DocLabel::showSentence(*message, assumptionsQ(w.message));
                message->setTextInteractionFlags(Qt::TextSelectableByMouse);
                rl->addWidget(message);
                wl->addWidget(rowBox);
            }
    }
    // The last argument receives the subtitle's label, from which warningsSubtitle() reads its
    // text.
    col->addWidget(resultSection("Warnings",
                                      assumptionsQ(kit::AssumptionsTexts::warningsSubtitle(run.warnings.size(), groups.size())),
                                      nullptr, warnings, pal, &warningsSubtitle_));

    // Provenance.
    auto* prov = new QWidget;
    prov->setObjectName("provenance");
    auto* pg = new QGridLayout(prov);
    pg->setContentsMargins(0, 0, 0, 0);
    pg->setHorizontalSpacing(16);
    pg->setVerticalSpacing(8);
    // Counts grid rows and not provenance entries, because a divider takes a row of its own. If
    // the next free row is 2, an entry with a divider puts the line on row 2 and itself on row 3.
    int r = 0;
    using Status = kit::AssumptionsTexts::ProvenanceRow::Status;
    const auto dataNames =
        inputs_.library ? inputs_.library->namesByFingerprint() : std::map<std::string, std::string>{};
    for (const auto& row : kit::AssumptionsTexts::provenance(run, inputs_.folder, inputs_.openFingerprint, dataNames)) {
        if (row.dividerBefore) {
            auto* rule = new QFrame;
            rule->setFrameShape(QFrame::HLine);
            rule->setFrameShadow(QFrame::Plain);
            rule->setForegroundRole(QPalette::Mid);
            pg->addWidget(rule, r++, 0, 1, 2);
        }
        // In the row's middle, as its one-line value is: a copy button makes the row taller than the text.
        pg->addWidget(resultLabel(assumptionsQ(row.label), Fonts::style(TextStyle::callout), Palette::secondary(pal), false), r, 0,
                      Qt::AlignLeft | Qt::AlignVCenter);
        auto* cell = new QWidget;
        auto* ch = new QHBoxLayout(cell);
        ch->setContentsMargins(0, 0, 0, 0);
        ch->setSpacing(6);
        QFont font = Fonts::style(TextStyle::callout);
        // An entry can carry a hash while showing something else as its value. The fixed-width
        // font is for a value that is the hash itself, while the copy button below is for any
        // entry that has one.
        if (row.hash && row.value == *row.hash) {
            font.setFamily("monospace");
            font.setStyleHint(QFont::Monospace);
        }
        QColor ink = row.secondary ? Palette::secondary(pal) : Palette::primary(pal);
        // The status decides both the mark and the colour of the value beside it, and it overrides
        // the colour chosen from row.secondary.
        if (row.status != Status::none) {
            const char* symbol = row.status == Status::same    ? "checkmark.seal.fill"
                                 : row.status == Status::other ? "exclamationmark.triangle.fill"
                                                               : "questionmark.circle";
            ink = row.status == Status::same    ? Palette::gainInk(pal)
                  : row.status == Status::other ? Palette::warningInk(pal)
                                                : Palette::secondary(pal);
            auto* mark = new QLabel;
            mark->setPixmap(Symbols::pixmap(symbol, ink, 12));
            ch->addWidget(mark);
        }
        const bool hash = row.hash && row.value == *row.hash;
        QLabel* value = nullptr;
        if (hash) {
            // A hash keeps its start and its end in a narrow pane; its copy button and tooltip hold it whole.
            auto* cut = new ElidedLabel(assumptionsQ(row.value));
            cut->setElideMode(Qt::ElideMiddle);
            cut->setFont(font);
            QPalette p = cut->palette();
            p.setColor(QPalette::WindowText, ink);
            cut->setPalette(p);
            value = cut;
        } else {
            // Words take a second line in a narrow pane.
            value = resultLabel(assumptionsQ(row.value), font, ink, true);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        // Cut hashes and wrapped words share this name, which lets provenanceTexts() collect both
        // in one search.
        value->setObjectName("provenance-value");
        if (!row.help.empty()) value->setToolTip(assumptionsQ(row.help));
        ch->addWidget(value, 1);
        if (row.hash) {
            QString what = assumptionsQ(row.what);
            // Just the first letter is raised, so the rest keeps its case: "script hash" gives
            // "Script hash: " and the whole hash.
            const QString tip = what.left(1).toUpper() + what.mid(1) + ": " + assumptionsQ(*row.hash);
            // This replaces the tooltip set above, so the help text is repeated as its first part.
            value->setToolTip(row.help.empty() ? tip : assumptionsQ(row.help) + "\n" + tip);
            auto* copy = new QToolButton;
            copy->setAutoRaise(true);
            copy->setIcon(Symbols::icon("doc.on.doc", Palette::secondary(pal)));
            copy->setAccessibleName("Copy");
            copy->setToolTip("Copy the " + what);
            // copyButton() finds the button by this name, so it must be "copy " followed by the
            // exact text of row.what.
            copy->setObjectName("copy " + what);
            // The hash is copied into the lambda, because `row` is gone by the time the button is
            // pressed.
            connect(copy, &QToolButton::clicked, this, [hash = *row.hash] {
                QApplication::clipboard()->clear();
                QApplication::clipboard()->setText(assumptionsQ(hash));
            });
            ch->addWidget(copy);
        }
        pg->addWidget(cell, r, 1);
        ++r;
    }
    // The values take the spare width, and the labels' column stays as wide as its longest label.
    pg->setColumnStretch(1, 1);
    showInFiles_ = new QToolButton;
    showInFiles_->setText("Show in Files");
    showInFiles_->setIcon(Symbols::icon("folder", Palette::accent(pal)));
    showInFiles_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    showInFiles_->setToolTip("Show this run\u2019s folder, with every file it wrote, in Files");
    // The callback may be unset, in which case a press does nothing.
    connect(showInFiles_, &QToolButton::clicked, this, [this] {
        if (inputs_.showInFiles) inputs_.showInFiles(inputs_.folder);
    });
    col->addWidget(resultSection("Provenance", "Exactly what produced this result", showInFiles_, prov, pal));

    // The script as run, behind a fold shared by every run's tab.
    if (run.script) {
        const auto lines = kit::AssumptionsTexts::scriptLines(*run.script);
        auto* box = new QWidget;
        auto* bl = new QVBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->setSpacing(8);
        // The fold's header, pressed as a whole: the chevron, "Script" and the count of its lines.
        auto* header = new QWidget;
        header->setObjectName("script-header");
        auto* hl = new QHBoxLayout(header);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->setSpacing(4);
        scriptButton_ = disclosureChevron(showsScript(), QStringLiteral("script"), pal);
        scriptButton_->setAccessibleName("Script");
        connect(scriptButton_, &QToolButton::clicked, this, [this] {
            showsScript() = !showsScript();
            rebuild();
        });
        hl->addWidget(scriptButton_);
        auto* title = resultLabel("Script", Fonts::sectionTitle(), Palette::primary(pal), false);
        hl->addWidget(title);
        hl->addSpacing(4);
        auto* count = resultLabel(assumptionsQ(lines.header()), Fonts::style(TextStyle::body), Palette::secondary(pal), false);
        count->setObjectName("script-lines");
        hl->addWidget(count);
        hl->addStretch(1);
        new HeaderPress(header, scriptButton_);
        bl->addWidget(header);
        // While the fold is closed no editor is made and script_ stays null.
        if (showsScript()) {
            script_ = new QPlainTextEdit;
            script_->setReadOnly(true);
            // Without wrapping, each script line is one line on screen. The fixed height below and
            // the column of numbers both rely on that.
            script_->setLineWrapMode(QPlainTextEdit::NoWrap);
            QFont mono("monospace");
            mono.setStyleHint(QFont::Monospace);
            script_->setFont(mono);
            // Numbers and code side by side, the numbers right-aligned in a fixed column.
            const QStringList numbers = assumptionsQ(lines.numbers).split('\n');
            const QStringList code = assumptionsQ(lines.code).split('\n');
            const int width = int(numbers.back().size());
            QStringList joined;
            // The numbers decide how many lines there are, and a number without a line of code
            // gets an empty one.
            for (int i = 0; i < numbers.size(); ++i)
                joined << numbers[i].rightJustified(width) + "   " + (i < code.size() ? code[i] : QString());
            script_->setPlainText(joined.join('\n'));
            // Copy takes the script's text of the selection, not the line numbers beside it.
            QPlainTextEdit* view = script_;
            // Must equal the prefix handed to assumptionsScriptRanges() below, since both say at
            // which character the code begins.
            const int numbersWidth = width + 3;
            auto chosenCode = [view, numbersWidth] {
                const QTextCursor c = view->textCursor();
                QStringList parts;
                // Visits each line that the selection touches. A selection ending right at the
                // start of a line adds an empty part for it, so the copied text ends with a line
                // break.
                for (QTextBlock b = view->document()->findBlock(c.selectionStart()); b.isValid() && b.position() <= c.selectionEnd();
                     b = b.next()) {
                    // Clips the selection to the code part of the line. With a column of 6 and a
                    // first line "  1   x = 1", a selection from 2 to 11 runs from 6 to 11 and
                    // yields "x = 1". A block's length includes its separator, hence the 1 taken
                    // off the end. Where just the number is selected, the line gives an empty
                    // string.
                    const int from = std::max(c.selectionStart(), b.position() + numbersWidth);
                    const int to = std::min(c.selectionEnd(), b.position() + b.length() - 1);
                    parts << (to > from ? b.text().mid(from - b.position(), to - from) : QString());
                }
                return parts.join(u'\n');
            };
            // Both registrations use the same function, so they copy the same text.
            copyCommand(script_, chosenCode);
            EditCommands::of(script_).take(
                EditCommand::copy, [chosenCode] { copyToClipboard(chosenCode()); },
                [view] { return view->textCursor().hasSelection(); });
            new AssumptionsScriptColours(script_->document(), assumptionsScriptRanges(code, width + 3, pal));
            bl->addWidget(script_);
            // Measured in the font the lines are drawn in: `mono` leaves its size to the one the view
            // inherits, so its own metrics (at a default size) would make the box a third too tall.
            // Every line is laid out in the page, which scrolls; only a long line scrolls sideways.
            const int lineHeight = script_->fontMetrics().lineSpacing();
            script_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // The bar is present even when all lines fit, so its height can be counted in the
            // fixed height and it can't cover the last line.
            script_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            // With 120 lines of 15 points and a bar of 12, the box is 1800 + 16 + 12 = 1828 points
            // high.
            script_->setFixedHeight(lineHeight * int(numbers.size()) + 16 + script_->horizontalScrollBar()->sizeHint().height());
        }
        col->addWidget(box);
    }
    // Takes the height left over, so a short page stays at the top.
    col->addStretch(1);
}

std::pair<int, int> AssumptionsTab::ruleLayout() const {
    // Two columns once there is room for two 300-point columns and the gap, within 820 points.
    // Rows get their width up front so that their wrapped sentences get their full height.
    const int room = std::min(820, width() - 40 - style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // At a width of 700 with a scroll bar of 15, room is 645, which is over the 624 needed, and
    // each row gets (645 - 24) / 2 = 310. At the limit of 820 a row gets 398.
    if (room >= 300 * 2 + 24) return {2, (room - 24) / 2};
    // A very narrow pane still gives rows of 200 points, which may then be wider than the room.
    return {1, std::max(200, room)};
}

void AssumptionsTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const auto [columns, rowWidth] = ruleLayout();
    // Before there is a run to show there are no rows to resize, and the next rebuild works out
    // the layout itself.
    if (!content_) return;
    // Another number of columns moves rules to other cells, so the page is built again, and that
    // also stores the new layout.
    if (columns != columns_) {
        rebuild();
    } else if (rowWidth != ruleWidth_) {
        // Same columns: only the rows' widths move, so there is nothing to rebuild.
        ruleWidth_ = rowWidth;
        // Direct children are the rule rows. A deeper search would also force this width on the
        // labels and symbols inside them.
        if (auto* grid = content_->findChild<QWidget*>("rules"))
            for (auto* row : grid->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) row->setFixedWidth(rowWidth);
    }
}

QStringList AssumptionsTab::ruleTitles() const {
    QStringList out;
    if (!content_) return out;
    auto* grid = content_->findChild<QWidget*>("rules");
    if (!grid) return out;
    auto* g = static_cast<QGridLayout*>(grid->layout());
    // The rows were added in the order of the rules, so reading the layout by index returns the
    // titles in that order.
    for (int i = 0; i < g->count(); ++i) out << g->itemAt(i)->widget()->objectName();
    return out;
}

QString AssumptionsTab::warningsSubtitle() const { return warningsSubtitle_ ? warningsSubtitle_->text() : QString(); }

QStringList AssumptionsTab::provenanceTexts() const {
    QStringList out;
    if (!content_) return out;
    for (auto* l : content_->findChildren<QLabel*>("provenance-value")) out << l->text();
    return out;
}

QToolButton* AssumptionsTab::copyButton(const QString& what) const {
    // Gives null when there is no page or no entry of that name, so callers must test the result.
    return content_ ? content_->findChild<QToolButton*>("copy " + what) : nullptr;
}

}  // namespace qm::app
