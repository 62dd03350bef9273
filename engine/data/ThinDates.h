#pragma once
// Dates on which only a handful of an exchange's securities trade. Such a date (a stray bar on a
// Saturday, say) is not a session of the exchange: it is left out of the exchange's calendar, and
// the quality check reports it as THIN_DATE.
//
//     std::vector<char> thin = thinDates(counts, securities);   // one flag per entry of counts
#include <cstdint>
#include <vector>

namespace qm::engine::data {

// `counts` holds, for each date with a bar (in date order), how many of the exchange's securities
// have a bar that day; `securities` is the exchange's number of securities. A date is thin when the
// exchange has at least 10 securities, the median count of the up to ten dates around it (five
// either side) is at least 10, and the date's count is at most a tenth of that median. `median`
// receives each date's median (0 where there is none).
std::vector<char> thinDates(const std::vector<int64_t>& counts, size_t securities, std::vector<int64_t>* median = nullptr);

}  // namespace qm::engine::data
