/*
 * Adapts Qt's own file dialog into panels for creating and opening projects, by adding rows to its
 * grid and changing its labels. The two creating panels share preparePanelAsSave(), and the
 * new-project one adds a data choice beneath it. The opening panel overrides accept() so that a
 * project file can be taken as well as a folder.
 */
#include "app/Shell/ProjectPanels.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QTreeView>
#include <QLabel>

#include "kit/App/AppModel.h"
#include "kit/Model/ProjectFile.h"

namespace qm::app {

namespace {

void preparePanelAsSave(QFileDialog& panel, const QString& title, const QString& message, const QString& name) {
    // The tree view and grid layout sought below belong to Qt's widget dialog; a native dialog
    // would not offer them, so this option comes first.
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setWindowTitle(title);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setLabelText(QFileDialog::FileName, QStringLiteral("Project:"));
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Create"));
    panel.setOption(QFileDialog::ReadOnly, false);  // folder creation allowed
    panel.selectFile(name);
    // Dates are shown whole, not cut short.
    if (auto* list = panel.findChild<QTreeView*>())
        list->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout())) {
        auto* note = new QLabel(message, &panel);
        note->setWordWrap(true);
        // rowCount() is the first free row: in a grid with rows 0 to 3 it is 4, and the note spans
        // all columns there.
        grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
    }
}

}  // namespace

NewProjectDialog::NewProjectDialog(const std::vector<kit::DataEntry>& entries,
                                   const std::optional<std::string>& selected, const QString& folder, QWidget* parent)
    : QFileDialog(parent, QString(), folder) {
    preparePanelAsSave(*this, QStringLiteral("New Project"),
                       QStringLiteral("A project is a folder of scripts and the runs made from them."),
                       QStringLiteral("Untitled Project"));
    // Without entries no combo box is made, so data_ stays null and chosenData() returns nothing.
    if (entries.empty()) return;
    data_ = new QComboBox(this);
    data_->setObjectName(QStringLiteral("dataChoice"));
    data_->setMinimumWidth(220);
    for (const auto& entry : entries)
        data_->addItem(QString::fromStdString(kit::AppModel::dataChoiceTitle(entry)), QString::fromStdString(entry.name));
    if (selected) {
        // The search goes by the entry name stored as item data, not by the title displayed. An
        // unknown name gives -1, which leaves the first item current.
        int index = data_->findData(QString::fromStdString(*selected));
        if (index >= 0) data_->setCurrentIndex(index);
    }
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        // Read once, because adding the label makes the grid a row longer and a second call would
        // put the combo box one row lower.
        int row = grid->rowCount();
        grid->addWidget(new QLabel(QStringLiteral("Data:"), this), row, 0);
        grid->addWidget(data_, row, 1);
    }
}

std::optional<std::string> NewProjectDialog::chosenData() const {
    if (!data_ || data_->currentIndex() < 0) return std::nullopt;
    return data_->currentData().toString().toStdString();
}

OpenProjectDialog::OpenProjectDialog(const QString& folder, QWidget* parent) : QFileDialog(parent, QString(), folder) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    setWindowTitle(QStringLiteral("Open Project"));
    setFileMode(QFileDialog::Directory);
    // Directory mode alone would list folders only; files must be visible for a project file to be
    // picked.
    setOption(QFileDialog::ShowDirsOnly, false);
    setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
    setLabelText(QFileDialog::FileName, QStringLiteral("Project:"));
    // Folders, and project files among the files, can be chosen.
    setNameFilter(QStringLiteral("Projects (*.json)"));
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        auto* note = new QLabel(QStringLiteral("Choose a project folder."), this);
        note->setObjectName(QStringLiteral("panelMessage"));
        grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
    }
}

// chosen_ is recorded before the base class decides whether to close, so it counts only once the
// dialog has been accepted. With nothing selected the dialog stays open.
void OpenProjectDialog::accept() {
    const QStringList files = selectedFiles();
    if (files.isEmpty()) return;
    std::filesystem::path path = files.first().toStdString();
    // In Directory mode the base accept() takes only folders, so a project file is finished
    // through done() instead. chosen() then returns the path of the file itself, not of its
    // folder.
    if (path.filename() == kit::ProjectFile::fileName && std::filesystem::is_regular_file(path)) {
        chosen_ = path;
        done(QDialog::Accepted);
        return;
    }
    chosen_ = path;
    QFileDialog::accept();
}

// Takes no data entries, so it has no data row, only the shared save panel with its own wording.
SampleProjectDialog::SampleProjectDialog(const QString& folder, QWidget* parent) : QFileDialog(parent, QString(), folder) {
    preparePanelAsSave(*this, QStringLiteral("Create Sample Project"),
                       QStringLiteral("The sample project runs the example scripts on ten years of synthetic data."),
                       QStringLiteral("Quillmar Sample"));
}

}  // namespace qm::app
