/*
 * Runs the window where data sets are imported, updated, inspected and deleted. The model holds
 * the state and the window mirrors it: a command calls the model, and the model's change signals
 * lead to the show methods, which redraw the list, detail, busy bar, sheets and alerts.
 * showEntries ends in showSelection and that in showBusy, so the visible page and the enabled
 * buttons are settled last. While the list is refilled or its row set by code, showingEntries_
 * keeps the list's signal from writing a selection back. Sheets, the alert and the delete question
 * open without blocking and are held in a member until their finished handler lets them go,
 * whereas file panels block and return paths.
 */
#include "app/Design/ScreenFit.h"
#include "app/Shell/DataLibraryWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontDatabase>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/App/QuillmarApp.h"
#include "app/Design/Alert.h"
#include "app/Data/ConvertSheet.h"
#include "app/Data/DataEntryDetail.h"
#include "app/Data/ImportReportSheet.h"
#include "app/Data/UpdateSheet.h"
#include "app/Design/EditCommands.h"
#include "app/Design/FolderDrop.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Design/Unavailable.h"
#include "app/Shell/HelpWindow.h"
#include "app/Shell/MenuBar.h"
#include "app/Shell/ProjectPanels.h"
#include "app/Support/Desktop.h"
#include "app/Support/SupportDelivery.h"
#include "kit/App/AppModel.h"
#include "kit/App/HelpModel.h"
#include "kit/Model/DataLibraryModel.h"
#include "kit/Model/DataLibraryWords.h"
#include "kit/Model/DroppedData.h"
#include "kit/Support/DiagnosticsExport.h"

namespace qm::app {

namespace {

QString libraryText(const std::string& text) { return QString::fromStdString(text); }

// showEntries fills these two roles and EntryRowDelegate reads them; the entry's name stays in the
// item's ordinary display text.
constexpr int entrySummaryRole = Qt::UserRole + 1;
constexpr int entryFingerprintRole = Qt::UserRole + 2;

// A row of the entry list: the name in the headline font with the fingerprint's tag at the right,
// the summary under it in the caption font and the secondary colour.
class EntryRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Has to match the geometry in paint(), which insets the row by 6 above and below and leaves 3
    // between the lines: 15 pixels in both places. With a name 16 high and a caption 13 high, a
    // row is 44 high.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const QFontMetrics name(Fonts::style(TextStyle::headline)), caption(Fonts::legible(Fonts::style(TextStyle::caption)));
        return {option.rect.width(), 3 + name.height() + 3 + caption.height() + 3 + 6};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        // The style still draws the background, selection and focus, but without the text, which
        // would otherwise appear a second time under the name drawn below.
        o.text.clear();
        const QWidget* w = option.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        const QColor ink = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
        // On a selected row the summary and the tag take the highlight's text colour too, as the
        // secondary colour is meant for the normal background.
        const QColor secondary = selected ? ink : Palette::secondary(pal);
        const QRect r = option.rect.adjusted(10, 6, -10, -6);
        const QFont nameFont = Fonts::style(TextStyle::headline), captionFont = Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption)));
        const QFontMetrics nm(nameFont), cm(captionFont);
        // The view uses one painter for all its rows, so the fonts, pens and brush set here are
        // undone at the end.
        p->save();
        // The fingerprint's tag: its first 8 characters, monospaced, in a rounded capsule.
        const QString tag = index.data(entryFingerprintRole).toString().left(8);
        QFont tagFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        tagFont.setPointSizeF(Fonts::style(TextStyle::caption).pointSizeF());
        const QFontMetrics tm(tagFont);
        // The 12 leaves 6 pixels on either side of the characters. Without a fingerprint the width
        // is 0: no capsule is drawn and the name gets the whole line.
        const int tagWidth = tag.isEmpty() ? 0 : tm.horizontalAdvance(tag) + 12;
        if (!tag.isEmpty()) {
            // QRect::right() is the last pixel inside the rectangle, hence the + 1: with a right
            // edge of 299 and a tag 70 wide, the capsule starts at 230 and covers 230 to 299. Its
            // top is chosen so that it sits centred on the name's line.
            const QRect tagRect(r.right() - tagWidth + 1, r.top() + (nm.height() - tm.height() - 4) / 2, tagWidth,
                                tm.height() + 4);
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(Palette::withAlpha(secondary, 0.15));
            p->drawRoundedRect(QRectF(tagRect), 4, 4);
            p->setFont(tagFont);
            p->setPen(secondary);
            p->drawText(tagRect, Qt::AlignCenter, tag);
        }
        p->setFont(nameFont);
        p->setPen(ink);
        // The name ends 4 pixels before the tag and is elided to that width, so a long name can't
        // run under the capsule.
        const int nameWidth = r.width() - (tagWidth ? tagWidth + 4 : 0);
        p->drawText(QRect(r.left(), r.top(), nameWidth, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    nm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameWidth));
        p->setFont(captionFont);
        p->setPen(secondary);
        p->drawText(QRect(r.left(), r.top() + nm.height() + 3, r.width(), cm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    cm.elidedText(index.data(entrySummaryRole).toString(), Qt::ElideRight, r.width()));
        p->restore();
    }
};

// Qt's own file dialog picking price files several at once, whose Open also takes the folders
// selected among them (a folder is chosen by selecting it, and opened by a double click).
class PriceFilesDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // What accept() gathered, folders included; read it after exec() has returned Accepted.
    std::vector<std::filesystem::path> chosen;

    // In a mode that picks files, QFileDialog::accept answers a selected folder by opening it and
    // staying on screen. So the selection is read from the view first, and when it holds a folder
    // the dialog is ended through QDialog::accept, past that behaviour.
    void accept() override {
        std::vector<std::filesystem::path> picked;
        bool folder = false;
        // These are the object names of the list and the detail view inside Qt's own dialog. One
        // of them is shown at a time, and the hidden one is passed over.
        for (const char* name : {"listView", "treeView"}) {
            auto* view = findChild<QAbstractItemView*>(QLatin1String(name));
            if (!view || !view->isVisible() || !view->selectionModel()) continue;
            // selectedRows() gives one index per row, so the detail view doesn't yield a path once
            // for each of its columns.
            for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
                const QString path = index.data(QFileSystemModel::FilePathRole).toString();
                if (path.isEmpty()) continue;
                // One folder is enough to take this route, and files selected beside it are kept:
                // a folder and two files give three paths.
                folder |= QFileInfo(path).isDir();
                picked.emplace_back(path.toStdString());
            }
        }
        if (folder) {
            chosen = std::move(picked);
            QDialog::accept();
            return;
        }
        // This may leave the dialog open, for example when a typed name doesn't exist; the next
        // accept then fills the list afresh. Filling it after the call is in time, because exec()
        // returns after this function has ended.
        QFileDialog::accept();
        chosen.clear();
        for (const QString& f : selectedFiles()) chosen.emplace_back(f.toStdString());
    }
};

QToolButton* libraryToolButton(const QString& text, const QString& symbol, const QString& help, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    // Only a symbol drawn here or by the icon theme: words alone beat a placeholder dot.
    const bool drawn = Symbols::known(symbol) || (!Symbols::themeName(symbol).isEmpty() &&
                                                  QIcon::hasThemeIcon(Symbols::themeName(symbol)));
    if (drawn) b->setIcon(Symbols::themed(symbol, Palette::primary(parent->palette()), 16));
    b->setToolButtonStyle(drawn ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    b->setToolTip(help);
    b->setAccessibleName(text);
    return b;
}

// A plain widget makes the gap because a tool bar takes actions and widgets but no spacer items.
QWidget* fixedSpacer(QWidget* parent) {
    auto* s = new QWidget(parent);
    s->setFixedWidth(16);
    return s;
}

// Addresses that aren't local files are left out without a message. If nothing remains, drop()
// gets an empty list and declines it.
std::vector<std::filesystem::path> localPaths(const std::vector<QUrl>& urls) {
    std::vector<std::filesystem::path> out;
    for (const auto& u : urls)
        if (u.isLocalFile()) out.emplace_back(u.toLocalFile().toStdString());
    return out;
}

}  // namespace

DataLibraryWindow::DataLibraryWindow(QuillmarApp& app, QWidget* parent) : QMainWindow(parent), app_(app) {
    setWindowTitle(QString::fromUtf8(title));
    setObjectName(QStringLiteral("data-library"));
    setMinimumSize(820, 520);
    resize(980, 640);
    ScreenFit::watch(this);
    auto& m = model();
    // The model reaches the desktop through these two callbacks. The second uses this window as
    // the panel's parent, so it may be called only while the window exists.
    kit::DataLibraryModel::Desktop desktop;
    desktop.moveToTrash = [](const std::filesystem::path& folder) { Desktop::moveToTrash(folder); };
    desktop.chooseScriptDestination = [this](const std::string& proposed) -> std::optional<std::filesystem::path> {
        QFileDialog panel(this, QStringLiteral("Save Norgate Export Script"), Desktop::panelFolder());
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
        panel.setNameFilter(QStringLiteral("Python scripts (*.py)"));
        panel.selectFile(libraryText(proposed));
        panel.setToolTip(QStringLiteral("Save it where Windows can open it, such as a folder your virtual machine "
                                        "shares, and run it there while Norgate Data Updater runs."));
        // An empty result tells the model that no destination was chosen. Desktop hears of a
        // folder just when the panel was accepted.
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
        Desktop::notePanelChoice(panel.selectedFiles().front());
        return std::filesystem::path(panel.selectedFiles().front().toStdString());
    };
    m.setDesktop(desktop);

    // Toolbar.
    toolbar_ = new QToolBar(QStringLiteral("Data Library"), this);
    toolbar_->setObjectName(QStringLiteral("library-toolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    // Keeps a right click on the tool bar from reaching the main window, whose standard menu could
    // hide the bar.
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    import_ = libraryToolButton(QStringLiteral("Import"), QStringLiteral("square.and.arrow.down"),
                                QStringLiteral("Import a folder in the Quillmar CSV format, convert one with a file per "
                                               "ticker or per futures contract, or get the Norgate export script"),
                                toolbar_);
    // The button splits in two: its face imports a CSV folder, as the first menu item does, and
    // its arrow opens the menu with the other sources.
    import_->setPopupMode(QToolButton::MenuButtonPopup);
    auto* importMenu = new QMenu(import_);
    connect(importMenu->addAction(QStringLiteral("CSV Folder in the Quillmar Format\u2026")), &QAction::triggered, this,
            [this] { importFolder(); });
    connect(importMenu->addAction(QStringLiteral("Per-Symbol Files\u2026")), &QAction::triggered, this,
            [this] { convertFolder(); });
    connect(importMenu->addAction(QStringLiteral("Futures Contracts\u2026")), &QAction::triggered, this,
            [this] { convertFutures(); });
    connect(importMenu->addAction(QStringLiteral("Sharadar Files\u2026")), &QAction::triggered, this,
            [this] { importSharadar(); });
    importMenu->addSeparator();
    connect(importMenu->addAction(QStringLiteral("Norgate Export Script\u2026")), &QAction::triggered, this,
            [this] { saveNorgateScript(); });
    import_->setMenu(importMenu);
    connect(import_, &QToolButton::clicked, this, [this] { importFolder(); });
    sample_ = libraryToolButton(QStringLiteral("Generate Sample Data"), QStringLiteral("sparkles"),
                                QStringLiteral("Ten years of synthetic data with planted anomalies"), toolbar_);
    connect(sample_, &QToolButton::clicked, this, [this] { generateSample(); });
    update_ = libraryToolButton(QStringLiteral("Update"), QStringLiteral("arrow.triangle.2.circlepath"),
                                QStringLiteral("Read the selected data\u2019s folder again for new days, and see what changed"),
                                toolbar_);
    update_->setPopupMode(QToolButton::MenuButtonPopup);
    auto* updateMenu = new QMenu(update_);
    // The entry is looked up when the command is chosen, not when the menu is built, so the
    // command follows the selection. The flag false reads the recorded source again, true asks for
    // a folder first.
    connect(updateMenu->addAction(QStringLiteral("Update from Source")), &QAction::triggered, this, [this] {
        if (auto e = model().selectedEntry()) update(*e, false);
    });
    connect(updateMenu->addAction(QStringLiteral("Update from Folder\u2026")), &QAction::triggered, this, [this] {
        if (auto e = model().selectedEntry()) update(*e, true);
    });
    update_->setMenu(updateMenu);
    connect(update_, &QToolButton::clicked, this, [this] {
        if (auto e = model().selectedEntry()) update(*e, false);
    });
    exportDiagnostics_ = libraryToolButton(
        QStringLiteral("Export Diagnostics\u2026"), QStringLiteral("stethoscope"),
        QStringLiteral("Save what support needs to look into a problem with this data. It holds no prices."), toolbar_);
    connect(exportDiagnostics_, &QToolButton::clicked, this, [this] { exportDiagnostics(); });
    delete_ = libraryToolButton(QStringLiteral("Delete"), QStringLiteral("trash"),
                                QStringLiteral("Move the selected data to the Trash"), toolbar_);
    connect(delete_, &QToolButton::clicked, this, [this] { confirmDelete(model().selectedEntry()); });
    toolbar_->addWidget(import_);
    toolbar_->addWidget(sample_);
    toolbar_->addWidget(fixedSpacer(toolbar_));
    toolbar_->addWidget(update_);
    toolbar_->addWidget(fixedSpacer(toolbar_));
    toolbar_->addWidget(exportDiagnostics_);
    toolbar_->addWidget(delete_);

    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setChildrenCollapsible(false);

    // The sidebar: the entries, and under them the bar of the flow under way.
    sidebar_ = new QWidget(split_);
    sidebar_->setMinimumWidth(220);
    auto* side = new QVBoxLayout(sidebar_);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    entries_ = new QListWidget(sidebar_);
    entries_->setObjectName(QStringLiteral("entries"));
    entries_->setAccessibleName(QStringLiteral("Entries"));
    entries_->setItemDelegate(new EntryRowDelegate(entries_));
    entries_->setSelectionMode(QAbstractItemView::SingleSelection);
    entries_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The delegate gives every row the same height, so the list can measure one row and use that
    // for the rest.
    entries_->setUniformItemSizes(true);
    // Lets eventFilter() see Delete and Backspace before the list handles the key itself.
    entries_->installEventFilter(this);
    // Edit ▸ Delete asks about the selected entry, as the list's Delete key does.
    EditCommands::of(entries_).take(
        EditCommand::deleteSelection, [this] { confirmDelete(model().selectedEntry()); },
        [this] { return entries_->isEnabled() && model().selectedEntry().has_value() && !question_; });
    side->addWidget(entries_, 1);
    // Folders whose description doesn't read: apart from the entries, each with its problem.
    damaged_ = new QWidget(sidebar_);
    damaged_->setObjectName(QStringLiteral("damaged-entries"));
    damaged_->setAccessibleName(QStringLiteral("Data that can\u2019t be read"));
    auto* damagedLayout = new QVBoxLayout(damaged_);
    damagedLayout->setContentsMargins(10, 8, 10, 8);
    damagedLayout->setSpacing(6);
    damaged_->hide();
    side->addWidget(damaged_);
    busyRow_ = new QWidget(sidebar_);
    busyRow_->setObjectName(QStringLiteral("busy-bar"));
    auto* busyLayout = new QHBoxLayout(busyRow_);
    busyLayout->setContentsMargins(12, 12, 12, 12);
    busyLayout->setSpacing(8);
    progress_ = new QProgressBar(busyRow_);
    // An empty range makes the bar show movement instead of a share done, as a flow reports a text
    // and no percentage here.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(48, 8);
    busy_ = new QLabel(busyRow_);
    busy_->setObjectName(QStringLiteral("busy"));
    busy_->setFont(Fonts::style(TextStyle::callout));
    busy_->setWordWrap(true);
    // Room for two lines at most, so a long message can't take the height of the list above it.
    busy_->setMaximumHeight(QFontMetrics(busy_->font()).lineSpacing() * 2 + 2);
    busyLayout->addWidget(progress_, 0, Qt::AlignVCenter);
    busyLayout->addWidget(busy_, 1, Qt::AlignVCenter);
    busyRow_->hide();
    side->addWidget(busyRow_);

    // The detail column: the selected entry, "No Data Yet" or "Select Data".
    pages_ = new QStackedWidget(split_);
    detail_ = new DataEntryDetail(app_.model().library(), app_.model().engine(), pages_);
    pages_->addWidget(detail_);
    emptyView_ = new Unavailable(QStringLiteral("cylinder.split.1x2"), QStringLiteral("No Data Yet"),
                                 QStringLiteral("Import a folder in the Quillmar format, convert a folder with one file "
                                                "per ticker, or generate ten years of synthetic data to try things out. "
                                                "A folder dropped here is imported too."),
                                 pages_);
    empty_ = emptyView_;
    empty_->setObjectName(QStringLiteral("no-data"));
    // The three ways to start, under the sentence.
    auto* emptyButtons = new QHBoxLayout;
    emptyButtons->setSpacing(8);
    emptyButtons->addStretch(1);
    // Each button pairs its words with the method it calls, which lets one loop build and connect
    // all three.
    const std::pair<QString, void (DataLibraryWindow::*)()> starts[] = {
        {QStringLiteral("Import CSV Folder\u2026"), &DataLibraryWindow::importFolder},
        {QStringLiteral("Import Per-Symbol Files\u2026"), &DataLibraryWindow::convertFolder},
        {QStringLiteral("Generate Sample Data"), &DataLibraryWindow::generateSample},
    };
    for (const auto& [text, command] : starts) {
        auto* b = new QPushButton(text, empty_);
        // The pointer is copied into a capture of its own because C++17 doesn't let a lambda
        // capture a structured binding by name.
        connect(b, &QPushButton::clicked, this, [this, command = command] { (this->*command)(); });
        emptyButtons->addWidget(b);
    }
    emptyButtons->addStretch(1);
    if (auto* column = qobject_cast<QVBoxLayout*>(empty_->layout())) column->insertLayout(column->count() - 1, emptyButtons);
    pages_->addWidget(empty_);
    select_ = new Unavailable(QStringLiteral("cylinder.split.1x2"), QStringLiteral("Select Data"),
                              QStringLiteral("Pick an entry to see its securities, dates and quality."), pages_);
    pages_->addWidget(select_);

    split_->addWidget(sidebar_);
    split_->addWidget(pages_);
    // The detail column takes the width gained when the window grows; the sidebar keeps what it
    // has until the handle is dragged.
    split_->setStretchFactor(1, 1);
    split_->setSizes({260, 720});
    // Above the columns, the band that says the library's engine stopped, with its Restart.
    auto* central = new QWidget(this);
    auto* centralColumn = new QVBoxLayout(central);
    centralColumn->setContentsMargins(0, 0, 0, 0);
    centralColumn->setSpacing(0);
    engineBox_ = new QWidget(central);
    auto* engineRow = new QVBoxLayout(engineBox_);
    engineRow->setContentsMargins(0, 0, 0, 0);
    engineBox_->hide();
    centralColumn->addWidget(engineBox_);
    centralColumn->addWidget(split_, 1);
    setCentralWidget(central);

    // Both columns take dropped folders and price files.
    auto take = [this](const std::vector<QUrl>& urls) { return drop(localPaths(urls)); };
    new FolderDrop(entries_, QStringLiteral("Import"), 12, take);
    new FolderDrop(pages_, QStringLiteral("Import the Folder"), 12, take);

    // A row number is also an index into the model's entries, since showEntries adds them in
    // order. Rows set by code are skipped through showingEntries_, and -1, no current row, leaves
    // the model's selection alone.
    connect(entries_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (showingEntries_ || row < 0 || row >= int(model().entries().size())) return;
        model().setSelection(model().entries()[std::size_t(row)].name);
    });
    connect(entries_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = entries_->indexAt(at).row();
        if (row < 0 || row >= int(model().entries().size())) return;
        auto* menu = contextMenu(model().entries()[std::size_t(row)], this);
        // popup() returns at once, so nobody is left to delete the menu; it removes itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(entries_->viewport()->mapToGlobal(at));
    });
    connect(&m, &kit::DataLibraryModel::entriesChanged, this, [this] { showEntries(); });
    connect(&m, &kit::DataLibraryModel::selectionChanged, this, [this] { showSelection(); });
    connect(&m, &kit::DataLibraryModel::busyChanged, this, [this] { showBusy(); });
    connect(&m, &kit::DataLibraryModel::conversionChanged, this, [this] {
        showBusy();
        // The signal also comes when the set-up changes or is cleared, so a sheet is made just
        // when there is a set-up and none is showing.
        if (model().conversion() && !convert_) {
            convert_ = new ConvertSheet(model(), this);
            // Clearing the set-up closes the sheet once more (it follows the model): that second
            // end finds the sheet already let go.
            connect(convert_, &QDialog::finished, this, [this, sheet = convert_] {
                if (convert_ != sheet) return;
                convert_ = nullptr;
                sheet->deleteLater();
                model().setConversion(std::nullopt);
            });
            convert_->open();
        }
    });
    connect(&m, &kit::DataLibraryModel::pendingUpdateChanged, this, [this] {
        showBusy();
        if (model().pendingUpdate() && !updateSheet_) {
            updateSheet_ = new UpdateSheet(model(), *model().pendingUpdate(), this);
            connect(updateSheet_, &QDialog::finished, this, [this] {
                updateSheet_->deleteLater();
                updateSheet_ = nullptr;
            });
            updateSheet_->open();
        }
    });
    connect(&m, &kit::DataLibraryModel::failureChanged, this, [this] { showFailure(); });
    connect(&m, &kit::DataLibraryModel::outcomeChanged, this, [this] { showOutcome(); });
    connect(&app_.model(), &kit::AppModel::engineStatusChanged, this, [this] { showEngine(); });

    MenuBar::install(*this, app_);
    // The signals above report later changes. Entries, a running flow, a failure and a stopped
    // engine that were there before the window are therefore shown by hand once.
    reload();
    showBusy();
    showFailure();
    showEngine();
}

// Brings the band in line with the engine's status, and may be called at any time: it makes a
// band, keeps it or drops it as needed. A band whose text still fits is kept, so the same failure
// reported twice doesn't rebuild it.
void DataLibraryWindow::showEngine() {
    const auto& status = app_.model().engineStatus();
    const bool failed = status.state == kit::EngineStatus::State::failed;
    const QString text = failed ? QStringLiteral("The engine stopped. ") + status.message : QString();
    if (engineBar_ && (!failed || engineBar_->messageLabel()->text() != text)) {
        engineBar_->hide();
        // Deletion waits for the event loop, so a status change raised during a click on Restart
        // doesn't destroy the button that is still handling the click.
        engineBar_->deleteLater();
        engineBar_ = nullptr;
    }
    if (failed && !engineBar_) {
        engineBar_ = new NoticeBar(kit::NoticeKind::error, text, engineBox_);
        engineBar_->setObjectName(QStringLiteral("engine-stopped"));
        auto* restart = new QPushButton(QStringLiteral("Restart"), engineBar_);
        restart->setToolTip(QStringLiteral("Start the engine again"));
        // A band made while a restart is under way, say because the message changed, begins with
        // its button disabled like the one it replaces.
        restart->setEnabled(!restarting_);
        connect(restart, &QPushButton::clicked, this, &DataLibraryWindow::restartEngine);
        engineBar_->addAction(restart);
        engineBox_->layout()->addWidget(engineBar_);
    }
    engineBox_->setVisible(failed);
}

void DataLibraryWindow::restartEngine() {
    // One restart at a time: the band stays, its button disabled, until the new start has ended.
    if (restarting_) return;
    restarting_ = true;
    if (engineBar_)
        for (auto* b : engineBar_->findChildren<QPushButton*>()) b->setEnabled(false);
    auto* watcher = new QFutureWatcher<void>(this);
    // Connected before the future is set, so the end is noticed even when the check finishes right
    // away. The handler looks the buttons up again, since the band may have been replaced or
    // dropped in the meantime.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        restarting_ = false;
        if (engineBar_)
            for (auto* b : engineBar_->findChildren<QPushButton*>()) b->setEnabled(true);
        // With the flag down again, a last look at the status leaves the band in place if the
        // engine still counts as failed.
        showEngine();
    });
    watcher->setFuture(app_.model().checkEngine());
}

kit::DataLibraryModel& DataLibraryWindow::model() const { return app_.model().dataLibraryModel(); }

void DataLibraryWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, such as when a minimised window
    // returns; just a show asked for by the program reads the library again.
    if (!event->spontaneous()) reload();
}

void DataLibraryWindow::reload() {
    model().reload();
    // Called directly, so the list is filled whether or not the reload made the model send
    // entriesChanged.
    showEntries();
}

void DataLibraryWindow::showEntries() {
    // Clearing and refilling can move the list's current row. With the flag up its handler ignores
    // that, the model's selection survives, and showSelection() puts the row back afterwards.
    showingEntries_ = true;
    entries_->clear();
    for (const auto& entry : model().entries()) {
        // Giving the list as parent appends the item. The order must stay that of the model's
        // entries, as the row is used as an index into them.
        auto* item = new QListWidgetItem(libraryText(entry.name), entries_);
        item->setData(entrySummaryRole, libraryText(kit::DataLibraryWords::summary(entry)));
        item->setData(entryFingerprintRole, libraryText(entry.fingerprint));
        item->setToolTip(libraryText(kit::DataLibraryWords::rowTooltip(entry)));
    }
    showingEntries_ = false;
    showDamaged();
    showSelection();
}

void DataLibraryWindow::showDamaged() {
    auto* layout = static_cast<QVBoxLayout*>(damaged_->layout());
    // takeAt() removes the layout's item but leaves its widget a child of the box, so each needs
    // its own delete; otherwise the previous labels and buttons would stay visible under the new
    // ones.
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& damaged = model().damaged();
    damaged_->setVisible(!damaged.empty());
    if (damaged.empty()) return;
    auto* heading = new QLabel(QStringLiteral("Can\u2019t Be Read"), damaged_);
    heading->setFont(Fonts::style(TextStyle::headline));
    layout->addWidget(heading);
    for (const auto& d : damaged) {
        auto* text = new QLabel(libraryText(d.problem + "\n" + d.advice), damaged_);
        text->setObjectName(QStringLiteral("damaged-entry"));
        text->setWordWrap(true);
        text->setFont(Fonts::style(TextStyle::callout));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setAccessibleName(libraryText(d.problem));
        layout->addWidget(text);
        auto* show = new QPushButton(QStringLiteral("Show in Files"), damaged_);
        show->setAccessibleName(QStringLiteral("Show ") + libraryText(d.name) + QStringLiteral("\u2019s description in Files"));
        // The path is copied into the handler, because the model's list may have been replaced by
        // the time the button is pressed.
        connect(show, &QPushButton::clicked, this, [file = d.file] { Desktop::showInFiles(file); });
        layout->addWidget(show, 0, Qt::AlignLeft);
    }
}

void DataLibraryWindow::showSelection() {
    const auto& entries = model().entries();
    // Stays -1 when nothing is selected or the selected name is no longer among the entries;
    // setCurrentRow(-1) then leaves the list without a current row.
    int row = -1;
    for (std::size_t i = 0; i < entries.size() && row < 0; ++i)
        if (model().selection() == entries[i].name) row = int(i);
    // This follows the model, so the row change it causes must not be sent back to the model as a
    // choice by the user.
    showingEntries_ = true;
    entries_->setCurrentRow(row);
    showingEntries_ = false;
    if (row >= 0) {
        const auto& entry = entries[std::size_t(row)];
        // Generated data has no source to read again.
        if (!entry.source.folder())
            detail_->setOnUpdate(nullptr);
        else
            detail_->setOnUpdate([this] {
                if (auto e = model().selectedEntry()) update(*e, false);
            });
        detail_->show(entry);
        pages_->setCurrentWidget(detail_);
    }
    // Also settles the page when no entry is selected: above, the page is switched for a matching
    // entry alone.
    showBusy();
}

// Sets everything that depends on a flow running or an entry being selected. With no entries the
// page with the three start buttons appears, except during a flow, when "Select Data" stands there
// instead. It can be called repeatedly, as it derives each state anew from the model.
void DataLibraryWindow::showBusy() {
    const auto& busy = model().busy();
    busyRow_->setVisible(busy.has_value());
    busy_->setText(busy ? libraryText(*busy) : QString());
    // While a flow runs the list, the detail and the toolbar wait; the sheets and alerts don't.
    entries_->setEnabled(!busy);
    pages_->setEnabled(!busy);
    // Disabling the bar blocks its buttons but leaves their own settings alone, so the states set
    // below take effect once the flow has ended.
    toolbar_->setEnabled(!busy);
    // Without a selected entry the detail column says why: nothing yet, or nothing picked.
    if (!model().selectedEntry())
        pages_->setCurrentWidget(model().entries().empty() && !busy ? empty_ : static_cast<QWidget*>(select_));
    const auto selected = model().selectedEntry();
    // Updating needs a source folder as well as a selection; data without one, such as generated
    // data, can still be exported for support or deleted.
    update_->setEnabled(selected && selected->source.folder().has_value());
    exportDiagnostics_->setEnabled(model().selection().has_value());
    delete_->setEnabled(model().selection().has_value());
}

// The actions hold a copy of the entry, so they act on the row the menu was opened for even if the
// selection changes or the model's list is replaced while the menu is open.
QMenu* DataLibraryWindow::contextMenu(const kit::DataEntry& entry, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const bool hasFolder = entry.source.folder().has_value();
    auto* fromSource = menu->addAction(QStringLiteral("Update from Source"), this, [this, entry] { update(entry, false); });
    fromSource->setEnabled(hasFolder);
    auto* fromFolder = menu->addAction(QStringLiteral("Update from Folder\u2026"), this, [this, entry] { update(entry, true); });
    fromFolder->setEnabled(hasFolder);
    menu->addSeparator();
    menu->addAction(QStringLiteral("New Project with This Data\u2026"), this, [this, entry] { newProject(entry); });
    menu->addAction(QStringLiteral("Show in Files"), this, [this, entry] {
        const auto folder = app_.model().library().entryFolder(entry.name);
        // When panels_.showInFiles is set it takes the place of the desktop's file manager;
        // saveNorgateScript() makes the same choice.
        if (panels_.showInFiles) panels_.showInFiles(folder);
        else Desktop::showInFiles(folder);
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete\u2026"), this, [this, entry] { confirmDelete(entry); });
    return menu;
}

// Asks where to save, lets the model's exporter write there, and shows the result in the file
// manager. Leaving the save panel without a choice ends it silently; an error while writing ends
// up in the window's alert.
void DataLibraryWindow::exportDiagnostics() {
    const auto entry = model().selectedEntry();
    if (!entry) return;
    auto to = SupportDelivery::askWhereToSave(this, QStringLiteral("Export Diagnostics"),
                                              QStringLiteral("For support, about a data problem. It holds no prices."),
                                              QString::fromStdString(kit::DiagnosticsExport::zipName(*entry)),
                                              QStringLiteral("Export"));
    if (!to) return;
    auto written = kit::DiagnosticsExport::write(model(), *entry, *to, kit::SupportPlatform::current());
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, target = *to] {
        QFuture<void> f = watcher->future();
        watcher->deleteLater();
        try {
            // The future has finished, so this doesn't wait. It is called because it throws again
            // whatever the task threw, which is how a failed export reaches the catch below.
            f.waitForFinished();
            Desktop::showInFiles(target);
        } catch (const std::exception& e) {
            model().setFailure(std::string(e.what()));
        }
    });
    watcher->setFuture(written);
}

void DataLibraryWindow::showOutcome() {
    const auto& outcome = model().outcome();
    // The sheet carries the id of the outcome it shows, so a repeated signal for the same outcome
    // leaves the open sheet alone, while an outcome with another id gets a new one.
    if (!outcome || (report_ && report_->property("outcome").toString() == libraryText(outcome->id))) return;
    if (report_) report_->deleteLater();
    // The sheet's retry callback just stores the choice in the model; the import begins in the
    // finished handler below.
    report_ = new ImportReportSheet(*outcome, [this](kit::ImportRetry retry) { model().setRetryAfterReport(std::move(retry)); }, this);
    report_->setProperty("outcome", libraryText(outcome->id));
    connect(report_, &QDialog::finished, this, [this] {
        report_->deleteLater();
        // Cleared before the model's outcome, since that change may call showOutcome() again,
        // which should then find neither a sheet nor an outcome.
        report_ = nullptr;
        model().setOutcome(std::nullopt);
        // A retry picked in the sheet starts once the sheet has gone, and only once.
        if (auto retry = model().retryAfterReport()) {
            auto taken = *retry;
            // Taken out of the model before the import starts, so the report of the new import
            // doesn't find the old choice and run it again.
            model().setRetryAfterReport(std::nullopt);
            model().importAgain(taken);
        }
    });
    report_->open();
}

void DataLibraryWindow::showFailure() {
    const auto& failure = model().failure();
    if (!failure) {
        if (alert_) {
            // close() sends finished, whose handler would let the box go and clear the failure as
            // well. Cutting the connection first leaves that work to the lines here.
            alert_->disconnect(this);
            alert_->close();
            alert_->deleteLater();
            alert_ = nullptr;
        }
        return;
    }
    if (!alert_) {
        // As every alert of the application: the title bar names the application, and the failure
        // is said once, as the box's own text.
        alert_ = new QMessageBox(QMessageBox::Warning, QString(), QString(), QMessageBox::Ok, this);
        // Keeps a path or message containing characters such as < from being read as markup.
        alert_->setTextFormat(Qt::PlainText);
        alert_->setObjectName(QStringLiteral("library-alert"));
        alert_->setWindowModality(Qt::WindowModal);
        // Any closing clears the failure, so that a later one shows again.
        connect(alert_, &QDialog::finished, this, [this] {
            alert_->deleteLater();
            // Dropped before the failure is cleared: clearing can lead back into showFailure(),
            // which then has no box left to close.
            alert_ = nullptr;
            model().setFailure(std::nullopt);
        });
    }
    // A failure that arrives while the box is open replaces its text, so there is one box at a
    // time.
    alert_->setText(libraryText(*failure));
    alert_->open();
}

// Goes through the model instead of opening a box, so the alert has one source; an empty message
// clears the failure.
void DataLibraryWindow::setFailure(const QString& message) {
    model().setFailure(message.isEmpty() ? std::nullopt : std::optional(message.toStdString()));
}

// Reads the box on screen, not the model, and is empty when no alert is open.
QString DataLibraryWindow::failure() const { return alert_ ? alert_->text() : QString(); }

void DataLibraryWindow::offer(const std::filesystem::path& item) {
    auto kind = kit::DroppedFolderKind::of(item);
    // An item of no recognised kind, or a project folder, is offered as per-symbol files; if the
    // model refuses it, its reason becomes the alert.
    if (!kind || *kind == kit::DroppedFolder::project) kind = kit::DroppedFolder::perSymbol;
    if (auto refusal = model().take(item, *kind)) setFailure(libraryText(*refusal));
}

// Hands the whole selection to the application's model, which returns a reason when it won't take
// it. The result tells the drop target whether the items were taken: an empty list is declined
// without a message, a refusal with one.
bool DataLibraryWindow::drop(const std::vector<std::filesystem::path>& items) {
    if (items.empty()) return false;
    if (auto refusal = app_.model().take(items, app_)) {
        setFailure(libraryText(*refusal));
        return false;
    }
    return true;
}

// Returns the chosen paths, or an empty list when the panel was cancelled, which the import
// commands treat as nothing to do. With panels_.open set, that function answers and no panel is
// built.
std::vector<std::filesystem::path> DataLibraryWindow::askOpen(const QString& title, const QString& message,
                                                               const QString& prompt, bool filesToo) {
    if (panels_.open) return panels_.open(title, message, prompt, filesToo);
    PriceFilesDialog panel(this, title, Desktop::panelFolder());
    // Qt's own dialog is required: PriceFilesDialog looks for its views by name, and the note
    // below is added to its grid layout.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setLabelText(QFileDialog::Accept, prompt);
    panel.setToolTip(message);
    if (filesToo) {
        // Folders and price files together, several at once: the accept takes the selected folders too.
        panel.setFileMode(QFileDialog::ExistingFiles);
        panel.setNameFilter(QStringLiteral("Price files (*.csv *.txt)"));
    } else {
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly);
    }
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout())) {
        auto* note = new QLabel(message, &panel);
        note->setWordWrap(true);
        // A new row under the existing ones, across all columns: a column span of -1 reaches to
        // the right edge.
        grid->addWidget(note, grid->rowCount(), 0, 1, -1);
    }
    if (panel.exec() != QDialog::Accepted) return {};
    if (!panel.selectedFiles().isEmpty()) Desktop::notePanelChoice(panel.selectedFiles().front());
    // accept() has gathered files and folders together in this mode; the folder mode below uses
    // the dialog's own selection.
    if (filesToo) return panel.chosen;
    std::vector<std::filesystem::path> out;
    for (const QString& f : panel.selectedFiles()) out.emplace_back(f.toStdString());
    return out;
}

void DataLibraryWindow::importFolder() {
    const auto chosen = askOpen(QStringLiteral("Import CSV Folder"),
                                QStringLiteral("Choose a folder with securities.csv, tickers.csv, bars.csv and actions.csv."),
                                QStringLiteral("Import"), false);
    if (chosen.empty()) return;
    model().importFolder(chosen.front());
}

void DataLibraryWindow::convertFolder() {
    const auto chosen = askOpen(QStringLiteral("Import Per-Symbol Files"),
                                QStringLiteral("Choose a folder with one .csv or .txt file per ticker, such as AAPL.csv, "
                                               "or the files themselves."),
                                QStringLiteral("Choose"), true);
    if (chosen.empty()) return;
    // One price file in the selection sends all of it the way of a drop, so AAPL.csv and MSFT.csv
    // are taken together in one call. Without files, a single folder starts a conversion and two
    // or more folders give the message that one is expected.
    for (const auto& item : chosen)
        if (kit::DroppedFolderKind::isDataFile(item)) {
            if (auto refusal = app_.model().take(chosen, app_)) setFailure(libraryText(*refusal));
            return;
        }
    if (chosen.size() == 1) model().beginConversion(chosen.front(), false);
    else setFailure(QString::fromUtf8(convertOneFolder));
}

void DataLibraryWindow::convertFutures() {
    const auto chosen = askOpen(QStringLiteral("Import Futures Contracts"),
                                QStringLiteral("Choose a folder with roots.csv, contracts.csv and a file per contract, "
                                               "such as ESZ2024.csv."),
                                QStringLiteral("Choose"), false);
    if (chosen.empty()) return;
    // The flag true begins the conversion as futures contracts; convertFolder() passes false for
    // files per symbol.
    model().beginConversion(chosen.front(), true);
}

void DataLibraryWindow::importSharadar() {
    const auto chosen = askOpen(QStringLiteral("Import Sharadar Files"),
                                QStringLiteral("Choose the folder with the tables you downloaded from Sharadar: TICKERS, "
                                               "SEP, ACTIONS, and SFP and SP500 if you have them."),
                                QStringLiteral("Import"), false);
    if (chosen.empty()) return;
    model().importSharadar(chosen.front());
}

void DataLibraryWindow::saveNorgateScript() {
    // The model asks for the destination through the callback set in the constructor. Without a
    // saved path, neither the file manager nor the help opens.
    const auto saved = model().saveNorgateScript();
    if (!saved) return;
    if (panels_.showInFiles) panels_.showInFiles(*saved);
    else Desktop::showInFiles(*saved);
    HelpWindow* help = app_.showHelp();
    // The help's content may arrive after its window has been closed. The guarded pointer is null
    // by then and the callback does nothing.
    QPointer<HelpWindow> guard = help;
    help->model().load([guard] {
        if (guard) guard->model().select("from-norgate");
    });
}

void DataLibraryWindow::generateSample() { model().generateSample(); }

// Both ways end in beginUpdate(). Without choosing, the two empty values leave the folder and the
// partial setting to the model; with it, a folder and the partial choice are asked for first.
void DataLibraryWindow::update(const kit::DataEntry& entry, bool choosing) {
    if (!choosing) {
        model().beginUpdate(entry, std::nullopt, std::nullopt);
        return;
    }
    std::optional<std::pair<std::filesystem::path, bool>> chosen;
    if (panels_.update) {
        chosen = panels_.update(entry);
    } else {
        // Qt's own panel, so that it can carry the partial-update choice under its file list.
        QFileDialog panel(this, libraryText(kit::DataLibraryWords::updateTitle(entry)), Desktop::panelFolder());
        panel.setOption(QFileDialog::DontUseNativeDialog);
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly);
        panel.setLabelText(QFileDialog::Accept, QStringLiteral("Update"));
        auto* partial = new QCheckBox(QStringLiteral("It holds only the newest days"), &panel);
        partial->setChecked(kit::DataLibraryWords::partialStartsOn(entry));
        // Whether the box starts checked and whether it can be changed are separate answers about
        // the entry, so the result is combined with partialAllowed() when it is read.
        partial->setEnabled(kit::DataLibraryWords::partialAllowed(entry));
        partial->setToolTip(libraryText(kit::DataLibraryWords::partialTooltip(entry)));
        if (auto* grid = qobject_cast<QGridLayout*>(panel.layout())) {
            auto* note = new QLabel(libraryText(kit::DataLibraryWords::updateMessage(entry)), &panel);
            note->setWordWrap(true);
            const int row = grid->rowCount();
            grid->addWidget(note, row, 0, 1, -1);
            grid->addWidget(partial, row + 1, 0, 1, -1);
        }
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
        Desktop::notePanelChoice(panel.selectedFiles().front());
        chosen = std::pair(std::filesystem::path(panel.selectedFiles().front().toStdString()),
                           partial->isChecked() && kit::DataLibraryWords::partialAllowed(entry));
    }
    // Empty just when panels_.update gave no answer: a cancelled panel has already returned above.
    if (!chosen) return;
    // The permission is tested here again because panels_.update can return a partial choice that
    // never went through the check box.
    model().beginUpdate(entry, chosen->first, chosen->second && kit::DataLibraryWords::partialAllowed(entry));
}

void DataLibraryWindow::newProject(const kit::DataEntry& entry) {
    auto& appModel = app_.model();
    // The dialog offers the whole library, with the data proposed for this entry handed to it;
    // what counts afterwards is chosenData(), which the user may have changed.
    NewProjectDialog panel(appModel.library().entries(), appModel.proposedData(entry.name), QDir::homePath(), this);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    std::filesystem::path folder;
    // Creating the project can throw. The message then goes to the alert, and the project is
    // neither noted as opened nor shown.
    try {
        const auto created = appModel.newProject(panel.selectedFiles().first().toStdString(), panel.chosenData());
        folder = kit::AppModel::projectFolder(created);
    } catch (const std::exception& e) {
        model().setFailure(std::string(e.what()));
        return;
    }
    appModel.noteOpened(folder);
    app_.showProject(folder);
}

void DataLibraryWindow::confirmDelete(const std::optional<kit::DataEntry>& entry) {
    confirmingDelete_ = entry;
    if (!entry || question_) return;
    // Asked as the application asks before anything goes to the Trash: Return never deletes.
    QPushButton* move = nullptr;
    // The pointer is released from its owner because the question outlives this function; the
    // finished handler deletes it. `move` receives the button that stands for going ahead.
    question_ = Alert::trashQuestion(QStringLiteral("Move \u201C%1\u201D to the Trash?").arg(libraryText(entry->name)),
                                     QStringLiteral("Projects that use this data can\u2019t run until you choose other data. "
                                                    "Runs made from it keep their results."),
                                     this, &move)
                    .release();
    question_->setObjectName(QStringLiteral("delete-question"));
    question_->setWindowModality(Qt::WindowModal);
    connect(question_, &QDialog::finished, this, [this, move] {
        // Any other way of closing, such as Escape, leaves a different button or none here, and
        // nothing is deleted.
        const bool moving = question_->clickedButton() == move;
        question_->deleteLater();
        question_ = nullptr;
        // The question and the remembered entry are both cleared before the model is called, so
        // signals sent during the deletion find this window ready for another question.
        auto presented = std::move(confirmingDelete_);
        confirmingDelete_.reset();
        if (moving && presented) model().deleteEntry(*presented);
    });
    question_->open();
}

// Backspace counts as Delete here. Returning true ends the key's journey, so the list doesn't
// handle it as well; other events take their normal course.
bool DataLibraryWindow::eventFilter(QObject* watched, QEvent* event) {
    // The list's Delete command asks about the selected entry.
    if (watched == entries_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Delete) || key->key() == Qt::Key_Backspace) {
            confirmDelete(model().selectedEntry());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace qm::app
