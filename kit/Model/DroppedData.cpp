/*
 * Recognises what a dropped item is, and gathers loose files into a folder of their own.
 * Recognition goes by names, those directly inside the item when it is a folder, and never reads a
 * file's contents. Staging copies the files under the home folder and writes their original paths
 * to a `.sources` list beside them. Refreshing the copies and finding a copy's original both
 * depend on that list.
 */
#include "kit/Model/DroppedData.h"

#include <QUuid>
#include <algorithm>
#include <fstream>
#include <set>

#include "core/io/Files.h"
#include "kit/Design/TextOrder.h"
#include "kit/Model/ProjectFile.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

std::string droppedLower(std::string s) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which bytes outside ASCII can have as plain char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Some ".csv" name, not hidden, has a word (cut at "_", "-", "." and " ") from `words`.
bool droppedHolds(const std::set<std::string>& names, std::initializer_list<const char*> words) {
    for (const auto& name : names) {
        // Names must arrive in lower case, since the extension and the words are compared exactly.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".csv") != 0 || name[0] == '.') continue;
        std::string word;
        auto matches = [&] {
            for (const char* w : words)
                if (word == w) return true;
            return false;
        };
        // Runs one step past the end, where a made-up space closes the last word. Whole words are
        // compared: "sharadar_sep.csv" gives "sharadar", "sep" and "csv" and so matches "sep",
        // while "separate.csv" doesn't.
        for (size_t i = 0; i <= name.size(); ++i) {
            char c = i < name.size() ? name[i] : ' ';
            if (c == '_' || c == '-' || c == '.' || c == ' ') {
                if (!word.empty() && matches()) return true;
                word.clear();
            } else {
                word += c;
            }
        }
    }
    return false;
}

bool droppedExists(const fs::path& p) {
    // Looks at the link itself rather than its target, so a name held by a dangling link counts as
    // taken.
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

std::optional<DroppedFolder> DroppedFolderKind::of(const fs::path& item) {
    if (item.filename() == ProjectFile::fileName) return DroppedFolder::project;
    if (isDataFile(item)) return DroppedFolder::perSymbol;
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(item, ec);
    // An item that can't be listed, such as a file of some other type, is of no known kind.
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        names.push_back(it->path().filename().string());
    }
    return of(names);
}

// Tests run from the most specific layout to the loosest, ignoring case. The order matters because
// the per-symbol test accepts a single .csv or .txt name and would claim the other table folders
// if it came first.
std::optional<DroppedFolder> DroppedFolderKind::of(const std::vector<std::string>& names) {
    std::set<std::string> set;
    for (const auto& n : names) set.insert(droppedLower(n));
    if (set.count(droppedLower(ProjectFile::fileName))) return DroppedFolder::project;
    if (set.count("securities.csv") && set.count("tickers.csv") && set.count("bars.csv"))
        return DroppedFolder::importFormat;
    if (set.count("roots.csv") && set.count("contracts.csv")) return DroppedFolder::futures;
    if (droppedHolds(set, {"tickers"}) && droppedHolds(set, {"sep", "sfp", "stocks", "funds"}))
        return DroppedFolder::sharadar;
    for (const auto& n : set) {
        auto ends = [&](const char* ext) { return n.size() >= 4 && n.compare(n.size() - 4, 4, ext) == 0; };
        if (ends(".csv") || ends(".txt")) return DroppedFolder::perSymbol;
    }
    return std::nullopt;
}

bool DroppedFolderKind::isDataFile(const fs::path& item) {
    std::string ext = droppedLower(item.extension().string());
    if (ext != ".csv" && ext != ".txt") return false;
    std::error_code ec;
    auto st = fs::status(item, ec);
    // The status follows links, so a link to a file counts. A folder named "prices.csv" doesn't,
    // and is listed like other folders.
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

std::optional<std::string> LooseFiles::refusal(const std::vector<fs::path>& files) {
    std::set<std::string> seen;
    for (const auto& f : files) {
        std::string name = f.filename().string();
        // The copies share one folder under their own names, so files of the same name from
        // different folders would collide there. Names are compared folded.
        if (!seen.insert(TextOrder::folded(name)).second)
            return "Two of the files are named \u201c" + name + "\u201d. Bring one file per ticker.";
    }
    return std::nullopt;
}

std::string LooseFiles::name(const std::vector<fs::path>& files) {
    std::vector<std::string> stems;
    for (const auto& f : files) stems.push_back(f.stem().string());
    switch (stems.size()) {
    case 0:
        return "Files";
    case 1:
        return stems[0];
    case 2:
    case 3: {
        std::string out = stems[0];
        // Adds only the middle name of three: A, B and C give "A, B and C", while for two the loop
        // doesn't run. Four files give "A, B and 2 more".
        for (size_t i = 1; i + 1 < stems.size(); ++i) out += ", " + stems[i];
        return out + " and " + stems.back();
    }
    default:
        return stems[0] + ", " + stems[1] + " and " + std::to_string(stems.size() - 2) + " more";
    }
}

fs::path LooseFiles::stage(const std::vector<fs::path>& files, const fs::path& home) {
    // Checked before anything is created, so a refused set leaves nothing on disk.
    if (auto message = refusal(files)) throw StageError(*message);
    const fs::path imported = home / folderName;
    fs::create_directories(imported);
    const std::string base = name(files);
    fs::path folder = imported / base;
    // Finds a free name by counting from 2: with "AAPL" taken, the next folder is "AAPL 2".
    for (int64_t n = 2; droppedExists(folder); ++n) folder = imported / (base + " " + std::to_string(n));
    fs::create_directory(folder);
    std::string sources;
    for (const auto& f : files) {
        fs::copy_file(f, folder / f.filename());
        if (!sources.empty()) sources += "\n";
        // Stored as absolute paths so that the list still holds when the working directory is
        // different later.
        sources += fs::absolute(f).lexically_normal().string();
    }
    std::ofstream out(folder / ".sources", std::ios::binary | std::ios::trunc);
    out << sources;
    // Closing flushes the buffer, so the check that follows also catches a write that fails only
    // then.
    out.close();
    if (!out) throw fs::filesystem_error("cannot write", folder / ".sources",
                                         std::make_error_code(std::errc::io_error));
    return folder;
}

void LooseFiles::refresh(const fs::path& folder) {
    for (const auto& source : sources(folder)) {
        // A source that is gone is passed over, and its earlier copy stays as it was.
        if (!droppedExists(source)) continue;
        const fs::path target = folder / source.filename();
        // The temporary sits in the target's own folder, which keeps the rename within one file
        // system.
        const fs::path temporary =
            folder / ("." + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
        struct RemoveTemporary {
            fs::path path;
            ~RemoveTemporary() {
                std::error_code ec;
                // Clears a partial copy when copying or renaming throws. After a successful rename
                // nothing is left under this name, so it does nothing.
                fs::remove_all(path, ec);
            }
        } guard{temporary};
        fs::copy(source, temporary, fs::copy_options::recursive);
        fs::rename(temporary, target);  // replaces an existing copy in one step
    }
}

std::optional<fs::path> LooseFiles::original(const fs::path& file) {
    for (const auto& source : sources(file.parent_path()))
        if (source.filename() == file.filename() && droppedExists(source)) return source;
    return std::nullopt;
}

std::vector<fs::path> LooseFiles::sources(const fs::path& folder) {
    std::vector<fs::path> out;
    std::string text;
    try {
        text = RegularFile::read(folder / ".sources");
    } catch (const std::exception&) {
        // A folder whose list can't be read has no known sources, so refresh does nothing there
        // and original finds nothing.
        return out;
    }
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        // The last path has no newline after it and runs to the end of the text; start then passes
        // the size and ends the loop.
        if (end == std::string::npos) end = text.size();
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace qm::kit
