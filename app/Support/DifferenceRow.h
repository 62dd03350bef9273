#pragma once
// One file of a reproduce check that did not come out the same: a headline of what differs, the
// saved and new text of its first differing CSV line cut to where they part, the changed cells of
// that line (the header read from the saved file, at most its first 64 KiB, off the GUI thread),
// or the changed values of a JSON file.
#include <QWidget>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/results/ReproResult.h"
#include "kit/Support/CSVRowDiff.h"

class QVBoxLayout;

namespace qm::app {

class DifferenceRow : public QWidget {
    Q_OBJECT
public:
    struct Change {
        QString name;
        QString saved;
        QString now;
    };

    // Without a folder the row never reads a file and never shows cells.
    DifferenceRow(core::ReproFile file, std::optional<std::filesystem::path> folder, QWidget* parent = nullptr);
    // The same with the saved file's header already read (see needsHeader), so nothing is read.
    DifferenceRow(core::ReproFile file, std::optional<std::filesystem::path> folder,
                  std::optional<std::string> header, QWidget* parent = nullptr);

    // Whether the row reads the saved file's header: a different CSV file with as many rows on
    // both sides, and a folder to read it from.
    static bool needsHeader(const core::ReproFile& file, const std::optional<std::filesystem::path>& folder);

    const core::ReproFile& file() const { return file_; }
    const std::optional<kit::CSVRowDiff>& row() const { return row_; }
    // Whether the header read has ended (or was never needed).
    bool loaded() const { return loaded_; }

    static QString headline(const core::ReproFile& file);
    static QString help(const core::ReproFile& file);
    // The saved and new line texts from 24 shared characters before where they part.
    static std::pair<std::optional<QString>, std::optional<QString>> excerpts(const std::optional<QString>& saved,
                                                                              const std::optional<QString>& now);
    // The first line of a file (at most 64 KiB read); nothing when unreadable or not UTF-8.
    static std::optional<std::string> header(const std::filesystem::path& file);
    // "Mar 5, 2024" for a day key; otherwise the key column without "_id", "_" as spaces, and the key.
    static QString keyText(const kit::CSVRowDiff& row);
    // The texts of one JSON value's two sides; numbers that read the same are written in full.
    static std::pair<QString, QString> valueTexts(const std::optional<core::JSONValue>& saved,
                                                  const std::optional<core::JSONValue>& now);

signals:
    void rowLoaded();

private:
    void setUp();
    void build();
    void load();
    void addChanges(const std::optional<QString>& name, const std::vector<Change>& values, int64_t more,
                    QVBoxLayout* column, QWidget* parent);

    core::ReproFile file_;
    std::optional<std::filesystem::path> folder_;
    std::optional<kit::CSVRowDiff> row_;
    bool loaded_ = true;
    QVBoxLayout* column_ = nullptr;
    QWidget* holder_ = nullptr;
};

}  // namespace qm::app
