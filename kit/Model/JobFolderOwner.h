#pragma once
// Who writes an unfinished job folder. A new run or study folder is claimed, before it is made, by
// a hidden mark beside it (".<folder name>.owner") naming this process (its id, its start time
// and the boot it runs in); the mark goes when the job ends. A process that ends without ending its
// job (killed, crashed, the computer switched off) leaves its mark, and the folder it names can be
// told from one that a live process — this one, another window's, another copy of the application
// — is still writing. Only folders that hold no "manifest.json" (or whatever file marks the kind
// of folder as finished) are ever removed, and a folder without a mark is never touched.
#include <filesystem>
#include <string>

namespace qm::kit::JobFolderOwner {

// ".<folder name>.owner", beside the folder.
std::filesystem::path markOf(const std::filesystem::path& folder);
// Creates the mark naming this process; false when a mark of that name exists already (another
// process is claiming that folder) or it can't be written.
bool claim(const std::filesystem::path& folder);
// Removes the folder's mark. Never fails.
void release(const std::filesystem::path& folder);
// Whether the process a mark names is still running (a mark that can't be read counts as live).
bool ownerAlive(const std::filesystem::path& mark);
// In `parent` (a project's "runs" or "searches", the data library, the temporary folder): every
// mark whose process is gone goes, with the folder it names unless that folder holds `finished`
// (the file its writer puts there last: a run's or study's "manifest.json", a data entry's
// "library.json"; empty for folders that go whatever they hold). Only the marks of folders whose
// names begin with `prefix` are looked at. Answers how many folders were removed. Never fails.
int sweep(const std::filesystem::path& parent, const std::string& finished = "manifest.json",
          const std::string& prefix = "");

}  // namespace qm::kit::JobFolderOwner
