#include "kit/Model/DataLibrary.h"

#include <algorithm>

#include "core/io/Files.h"
#include "kit/Model/LocalizedOrder.h"

namespace qm::kit {

std::vector<DataEntry> DataLibrary::entries() const {
    std::vector<DataEntry> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return out;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) continue;
        try {
            std::string bytes = core::readFile(it->path() / DataEntry::fileName);
            out.push_back(core::readJson<DataEntry>(bytes));
        } catch (const std::exception&) {
            // Not an entry (yet): a store still being written, or a description that doesn't read.
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const DataEntry& a, const DataEntry& b) {
        return localizedStandardCompare(a.name, b.name) < 0;
    });
    return out;
}

}  // namespace qm::kit
