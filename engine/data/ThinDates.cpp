/*
 * Flags dates whose count is far below the median of their neighbours, comparing each date with up
 * to five on either side and leaving out its own count.
 */
#include "engine/data/ThinDates.h"

#include <algorithm>

namespace qm::engine::data {

std::vector<char> thinDates(const std::vector<int64_t>& counts, size_t securities, std::vector<int64_t>* median) {
    std::vector<char> thin(counts.size(), 0);
    if (median) median->assign(counts.size(), 0);
    if (securities < 10) return thin;
    std::vector<int64_t> around;
    for (size_t k = 0; k < counts.size(); ++k) {
        around.clear();
        for (size_t j = k >= 5 ? k - 5 : 0; j < std::min(counts.size(), k + 6); ++j)
            if (j != k) around.push_back(counts[j]);
        if (around.empty()) continue;
        // With an even number of neighbours this takes the upper of the two middle counts.
        std::nth_element(around.begin(), around.begin() + static_cast<long>(around.size() / 2), around.end());
        const int64_t m = around[around.size() / 2];
        if (median) (*median)[k] = m;
        thin[k] = m >= 10 && counts[k] * 10 <= m ? 1 : 0;
    }
    return thin;
}

}  // namespace qm::engine::data
