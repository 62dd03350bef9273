/*
 * Does a project's file-system work: it writes and reads the project file, walks the folder for
 * scripts and portfolios, lists finished runs and studies, and makes folders for new ones. The
 * listings pass through two steps: completedFolders collects the folders that hold a manifest,
 * then withOwners puts the owning script from the project file's runOwners into the entries it
 * names. Renaming a portfolio relies on those listings to see which names are in use. New files
 * and moved items go through calls that report an existing target, so an earlier look at the disk
 * only picks the message or saves an attempt.
 */
#include "kit/Model/Project.h"

#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "core/io/Files.h"
#include "core/io/Sha256.h"
#include "core/json/JsonError.h"
#include "kit/Model/FolderMark.h"
#include "kit/Model/LocalizedOrder.h"
#include "kit/Model/LockboxLog.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

// The folder's path as a user reads it: plain text, no trailing slash.
std::string plainPath(const fs::path& folder) {
    // The loop stops at one character, so "/" stays "/" while "/home/a//" becomes "/home/a".
    std::string s = folder.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// lstat looks at the item itself, so a link whose target is missing still counts and its name is
// taken. Any failure of the call reads as nothing there.
bool itemExists(const fs::path& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool isVisible(const fs::path& path) {
    std::string name = path.filename().string();
    return !name.empty() && name.front() != '.';
}

// The relative path of `fileName` in the folder of `relativePath`.
std::string besideRelativePath(const std::string& relativePath, const std::string& fileName) {
    // The last component is swapped and the folders before it stay: "mix/old.qlmp" with "new.qlmp"
    // gives "mix/new.qlmp", and a file at the top gives just "new.qlmp".
    auto parts = relativePathComponents(relativePath);
    if (!parts.empty()) parts.pop_back();
    parts.push_back(fileName);
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    return out;
}

// Tries file names from `candidate(1)` on and writes `bytes` under the first free one.
template <class Candidate>
fs::path writeUnderFreeName(const fs::path& folder, std::string_view bytes, Candidate candidate) {
    for (int n = 1; n <= 100000; ++n) {
        fs::path target = folder / candidate(n);
        // Only spares a write that would fail. The name is really claimed by writeNewFile, whose
        // file_exists error moves on to the next number; other errors leave at once, as another
        // name would not cure them.
        if (itemExists(target)) continue;
        try {
            core::writeNewFile(target, bytes);
            return target;
        } catch (const std::system_error& e) {
            if (e.code() != std::errc::file_exists) throw;  // taken meanwhile: try the next name
        }
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists), folder.string());
}

// Lists the folders in `parent` that hold a manifest, in descending name order; a parent that
// can't be opened gives an empty list. `known` must be in the same descending order, because it is
// walked only forwards.
template <class Entry>
std::vector<Entry> completedFolders(const fs::path& parent, const std::vector<Entry>* known = nullptr) {
    // Names are read and manifests looked for relative to the open folder, so the kernel walks no
    // full path per folder: a project keeps thousands of runs.
    const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return {};
    std::vector<std::string> names;
    // closedir also closes the descriptor its listing was made from. The listing gets a duplicate,
    // so `dir` stays open for the fstatat calls below.
    if (DIR* listing = ::fdopendir(::dup(dir))) {
        while (const dirent* e = ::readdir(listing)) {
            const std::string_view name(e->d_name);
            if (name == "." || name == "..") continue;
            names.emplace_back(name);
        }
        ::closedir(listing);
    }
    // Byte order of UTF-8 text is code-point order.
    std::sort(names.begin(), names.end(), std::greater<>());
    std::vector<Entry> out;
    out.reserve(names.size());
    const std::string manifest = std::string("/") + Project::manifestName;
    // A known listing (newest first, as this one) lends its entries: a name reads the same each time.
    size_t k = 0;
    // Both lists descend, so one index into `known` is enough for the whole pass. With names c, b,
    // a and known c, a: c is lent; for b the index moves past c to a, which doesn't match, so b is
    // read from disk; then a is lent.
    for (const auto& name : names) {
        struct stat st;
        // The path is relative to `dir`, such as "<name>/manifest.json". Plain files lying in the
        // parent drop out here too, since nothing can be found beneath them.
        if (::fstatat(dir, (name + manifest).c_str(), &st, 0) != 0) continue;
        if (known) {
            while (k < known->size() && (*known)[k].url.filename().native() > name) ++k;
            // The parent is compared as well as the name, so a listing made from another folder
            // never lends an entry that points there.
            if (k < known->size() && (*known)[k].url.filename().native() == name && (*known)[k].url.parent_path() == parent) {
                out.push_back((*known)[k]);
                continue;
            }
        }
        out.push_back(entryForFolder<Entry>(parent / name));
    }
    ::close(dir);
    return out;
}

// filename() of a path ending in a slash is empty, so the slashes go first: "/data/signals/" gives
// "signals".
std::string lastComponent(const fs::path& path) {
    std::string s = plainPath(path);
    auto slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

}  // namespace

Project Project::create(const fs::path& folder, const ProjectFile& file) {
    const fs::path target = folder / ProjectFile::fileName;
    const std::string exists = plainPath(folder) + " already holds a Quillmar project.";
    // Comes before create_directories, so a refusal leaves the disk as it was.
    if (itemExists(target)) throw ProjectError(exists);
    fs::create_directories(folder);
    std::string bytes = file.encoded();
    // Written beside the target and moved into place only if nothing appeared there meanwhile.
    try {
        core::writeNewFile(target, bytes);
    } catch (const std::system_error& e) {
        // A project file that appeared since the first look gets the same message as one found by
        // it.
        if (e.code() == std::errc::file_exists) throw ProjectError(exists);
        throw;
    }
    return Project{folder, file};
}

Project Project::load(const fs::path& folder) {
    std::string bytes;
    try {
        // Any reading failure, a missing file or one without permission alike, ends in the one
        // message below, without its cause. Decoding errors, further down, do keep their reason.
        bytes = RegularFile::read(folder / ProjectFile::fileName);
    } catch (const std::exception&) {
        throw ProjectError(plainPath(folder) + " is not a Quillmar project: " + ProjectFile::fileName +
                           " can't be read.");
    }
    try {
        return Project{folder, ProjectFile::decoded(bytes)};
    } catch (const std::exception& e) {
        throw ProjectError(std::string(ProjectFile::fileName) + " is invalid: " + describe(e));
    }
}

void Project::save() const { core::writeFileAtomically(fileURL(), file.encoded()); }

std::vector<std::pair<std::string, fs::path>> Project::files(const std::string& extension) const {
    std::vector<std::pair<std::string, fs::path>> out;
    std::error_code ec;
    // Links in the folder's own path are resolved here, so the locations returned lie under the
    // resolved path, which can differ in text from `folder`.
    fs::path root = fs::canonical(folder, ec);
    if (ec) return out;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) return out;
    const std::string wanted = "." + extension;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A failed step ends the walk; the files found so far are still sorted and returned.
        if (ec) break;
        const fs::path& p = it->path();
        if (!isVisible(p)) {
            // Without this the walk would go down into a hidden folder and offer the files inside
            // it, whose own names are not hidden.
            it.disable_recursion_pending();
            continue;
        }
        std::error_code sec;
        // The status is that of the item and not of a link's target, so linked files and folders
        // are neither regular files nor directories here and are left out.
        auto status = it->symlink_status(sec);
        if (sec) continue;
        if (fs::is_directory(status)) {
            // Depth 0 means directly in the project folder: "runs" there is skipped, while
            // "lib/runs" is searched like any other folder.
            if (it.depth() == 0) {
                std::string name = p.filename().string();
                if (name == runsFolderName || name == searchesFolderName || name == liveFolderName)
                    it.disable_recursion_pending();
            }
            continue;
        }
        if (!fs::is_regular_file(status)) continue;
        std::string name = p.filename().string();
        // The dot is part of the comparison and case counts. "a.qlmp" ends in "qlmp" and not
        // ".qlm", so a portfolio is never listed as a script.
        if (name.size() <= wanted.size() || name.compare(name.size() - wanted.size(), wanted.size(), wanted) != 0)
            continue;
        out.emplace_back(p.lexically_relative(root).generic_string(), p);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return localizedStandardCompare(a.first, b.first) < 0;
    });
    return out;
}

std::vector<ScriptFile> Project::scripts() const {
    std::vector<ScriptFile> out;
    for (auto& [rel, url] : files("qlm")) out.push_back(ScriptFile{rel, url});
    return out;
}

std::vector<PortfolioFile> Project::portfolios() const {
    std::vector<PortfolioFile> out;
    for (auto& [rel, url] : files(core::PortfolioSpec::fileExtension)) out.push_back(PortfolioFile{rel, url});
    return out;
}

PortfolioFile Project::createPortfolio(const core::PortfolioSpec& spec) const {
    std::string bytes = spec.encoded();
    const std::string ext = std::string(".") + core::PortfolioSpec::fileExtension;
    fs::path made = writeUnderFreeName(folder, bytes, [&](int n) {
        return n == 1 ? "untitled" + ext : "untitled " + std::to_string(n) + ext;
    });
    return PortfolioFile{made.filename().string(), made};
}

std::string Project::portfolioName(const std::string& typedName) {
    const std::string ext = std::string(".") + core::PortfolioSpec::fileExtension;
    // Unicode white space and line breaks, the no-break spaces among them.
    std::string name = QString::fromStdString(typedName).trimmed().toStdString();
    // Trimming came first, so blanks after the extension don't hide it. "Mix.QLMP" gives "Mix",
    // "a.qlmp.qlmp" loses only its last part, and ".qlmp" alone becomes empty and is refused
    // below.
    if (name.size() >= ext.size()) {
        std::string tail = name.substr(name.size() - ext.size());
        // tolower is defined only for values of unsigned char (and EOF), and bytes of UTF-8 text
        // beyond ASCII can be negative as char.
        for (auto& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail == ext) name.resize(name.size() - ext.size());
    }
    if (name.empty()) throw ProjectError("A portfolio needs a name.");
    // A slash would point into another folder, and a leading dot would hide the file from files().
    // The empty name is already refused, so front() has a character to read.
    if (name.find('/') != std::string::npos || name.find(':') != std::string::npos || name.front() == '.')
        throw ProjectError("A portfolio name can\u2019t contain \u201c/\u201d or \u201c:\u201d or start with \u201c.\u201d.");
    return name;
}

PortfolioFile Project::renamePortfolio(const PortfolioFile& portfolio, const std::string& typedName) const {
    const std::string name = portfolioName(typedName);
    const std::string fileName = name + "." + core::PortfolioSpec::fileExtension;
    const std::string relativePath = besideRelativePath(portfolio.relativePath, fileName);
    // An unchanged name must leave here: the move below would find the portfolio's own file at the
    // target and report the name as taken. A change of case alone is a different text and goes on.
    if (relativePath == portfolio.relativePath) return portfolio;
    const fs::path target = portfolio.url.parent_path() / fileName;
    std::error_code ec;
    // Runs are asked about only when the target is free, so a name in use by a file gets the
    // message that it already exists, not the one about earlier runs.
    if (!fs::exists(target, ec)) refuseNameRunsCarry(name, true);
    // Zero means moved, anything else is an error number. EEXIST here also covers a file that
    // appeared after the check above.
    if (int err = core::renameNoReplace(portfolio.url, target)) {
        if (err == EEXIST)
            throw ProjectError("A portfolio named \u201c" + name + "\u201d already exists here. Choose another name.");
        throw std::system_error(err, std::generic_category(), portfolio.url.string());
    }
    return PortfolioFile{relativePath, target};
}

PortfolioFile Project::duplicatePortfolio(const PortfolioFile& portfolio) const {
    // The bytes are copied without being decoded here, so the copy keeps whatever the file holds.
    const std::string bytes = RegularFile::read(portfolio.url);
    const std::string ext = std::string(".") + core::PortfolioSpec::fileExtension;
    const std::string base = portfolio.name();
    fs::path made = writeUnderFreeName(portfolio.url.parent_path(), bytes, [&](int n) {
        return n == 1 ? base + " copy" + ext : base + " copy " + std::to_string(n) + ext;
    });
    return PortfolioFile{besideRelativePath(portfolio.relativePath, made.filename().string()), made};
}

namespace {

// Folders made before their script was renamed belong to the name the project file records.
template <class Entry>
std::vector<Entry> withOwners(std::vector<Entry> entries, const std::map<std::string, std::string>& owners) {
    // Entries whose id the map doesn't name keep the script they came with.
    if (owners.empty()) return entries;
    for (auto& e : entries)
        if (auto it = owners.find(e.id()); it != owners.end()) e.script = it->second;
    return entries;
}

}  // namespace

std::vector<RunEntry> Project::runs() const { return withOwners(completedFolders<RunEntry>(runsFolder()), file.runOwners); }

std::vector<SearchEntry> Project::searches() const {
    return withOwners(completedFolders<SearchEntry>(searchesFolder()), file.runOwners);
}

// Only names missing from `known` are read from disk. Folders that are gone or have lost their
// manifest drop out, since the names come from the disk and not from `known`.
std::vector<RunEntry> Project::runs(const std::vector<RunEntry>& known) const {
    return withOwners(completedFolders<RunEntry>(runsFolder(), &known), file.runOwners);
}

std::vector<SearchEntry> Project::searches(const std::vector<SearchEntry>& known) const {
    return withOwners(completedFolders<SearchEntry>(searchesFolder(), &known), file.runOwners);
}

// A run folder made for "alpha" whose script is now recorded as "beta" adds both names.
std::set<std::string> Project::namesRunsCarry() const {
    std::set<std::string> names;
    auto add = [&](const auto& entries) {
        for (const auto& e : entries) {
            names.insert(e.script);
            // A folder name that doesn't parse adds only its owner's name.
            if (auto parsed = parseRunFolderName(e.id())) names.insert(parsed->script);
        }
    };
    add(runs());
    add(searches());
    return names;
}

void Project::refuseNameRunsCarry(const std::string& name, bool portfolio) const {
    std::error_code ec;
    auto carried = [&](const auto& entries) {
        return std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
            // Only the present owner's name is compared, not the one in the folder name. The kind
            // must match too: runs of a portfolio "Mix" hold "portfolio.json" and so don't stop a
            // script from being called "Mix".
            return e.script == name && fs::exists(e.url / "portfolio.json", ec) == portfolio;
        });
    };
    // Studies are listed only when no run carries the name.
    if (!carried(runs()) && !carried(searches())) return;
    throw ProjectError("Runs of an earlier " + std::string(portfolio ? "portfolio" : "script") + " named \u201c" + name +
                       "\u201d are still in this project and would show as this one\u2019s. Choose another name.");
}

fs::path Project::newRunFolder(const ScriptFile& script, TimePoint at) const {
    return createNewRunFolder(runsFolder(), script.name(), at);
}

fs::path Project::newRunFolder(const PortfolioFile& portfolio, TimePoint at) const {
    return createNewRunFolder(runsFolder(), portfolio.name(), at);
}

fs::path Project::newSearchFolder(const PortfolioFile& portfolio, TimePoint at) const {
    return createNewRunFolder(searchesFolder(), portfolio.name(), at);
}

fs::path Project::newRunFolder(std::string_view name, TimePoint at) const {
    return createNewRunFolder(runsFolder(), name, at);
}

// The signals folder's last component takes the place of a script's name in the run folder's name.
fs::path Project::newRunFolderForSignals(const fs::path& signalsFolder, TimePoint at) const {
    return createNewRunFolder(runsFolder(), lastComponent(signalsFolder), at);
}

fs::path Project::newSearchFolder(const ScriptFile& script, TimePoint at) const {
    return createNewRunFolder(searchesFolder(), script.name(), at);
}

fs::path Project::newSearchFolder(std::string_view name, TimePoint at) const {
    return createNewRunFolder(searchesFolder(), name, at);
}

fs::path Project::previewsFolder(const fs::path& home) const {
    // The folder's name alone would let two projects of the same name share (and delete) each
    // other's previews: the name carries the first four bytes of the SHA-256 of the folder's path.
    const std::string path = plainPath(folder);
    // Eight hex digits are four bytes. The path is hashed without trailing slashes, so "/home/a/P"
    // and "/home/a/P/" share a folder, but links aren't resolved: the same project opened through
    // a link has its own previews.
    return home / "previews" / (lastComponent(folder) + "-" + core::sha256Hex(path).substr(0, 8));
}

fs::path Project::previewsFolder(const ScriptFile& script, const fs::path& home) const {
    return previewsFolder(home) / script.name();
}

fs::path Project::newPreviewFolder(const ScriptFile& script, TimePoint at, const fs::path& home) const {
    return createNewRunFolder(previewsFolder(script, home), script.name(), at);
}

RunEntry Project::keepPreview(const fs::path& preview) const {
    // The move needs "runs" to exist, and a project that has never run anything may not have it.
    fs::create_directories(runsFolder());
    const std::string name = lastComponent(preview);
    const fs::path target = runsFolder() / name;
    const int err = core::moveNoReplace(preview, target);
    if (err) throw std::system_error(err, std::generic_category(), preview.string() + " -> " + target.string());
    // Read after the move, so the entry's location is the one in "runs".
    return entryForFolder<RunEntry>(target);
}

// Decided by exclusion, so a new, still empty run folder answers true as well.
bool Project::madeFromSignals(const fs::path& runFolder) {
    return !(holds(runFolder, FolderMark::script) || holds(runFolder, FolderMark::portfolio) ||
             holds(runFolder, FolderMark::scripts));
}

std::optional<RunEntry> Project::previousRun(const RunEntry& run, const std::vector<RunEntry>& runs) {
    // `run` is found by equality of the whole entry; one that isn't in the list has no previous
    // run. The search then goes on behind it, which means older only because the list is newest
    // first.
    auto it = std::find(runs.begin(), runs.end(), run);
    if (it == runs.end()) return std::nullopt;
    for (++it; it != runs.end(); ++it)
        if (it->script == run.script) return *it;
    return std::nullopt;
}

std::string Project::describe(const std::exception& error) { return core::describe(error); }

}  // namespace qm::kit
