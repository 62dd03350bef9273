#pragma once
// The names of the entries of a zip, in the zip's order; none when it can't be opened.
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qm::test {

inline std::vector<std::string> zipNames(const std::filesystem::path& zip) {
    std::vector<std::string> names;
    int error = 0;
    zip_t* z = zip_open(zip.c_str(), ZIP_RDONLY, &error);
    if (!z) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names.emplace_back(zip_get_name(z, zip_uint64_t(i), 0));
    zip_close(z);
    return names;
}

}  // namespace qm::test
