/*
 * Maps equity points to and from CSV bytes. Reading goes file, row, point, taking cells by
 * position, so the writer's cell order in fileBytes has to match the indices used in read.
 */
#include "core/run/EquityPoint.h"

#include "core/csv/CSVWriter.h"

namespace qm::core {

EquityPoint EquityPoint::read(const CSVFile::Row& r) { return {r.moment(0).day, r.money(1)}; }

std::vector<EquityPoint> EquityPoint::readFile(const CSVFile& file) {
    std::vector<EquityPoint> points;
    points.reserve(file.rowCount());
    file.forEachRow([&](const CSVFile::Row& r) { points.push_back(read(r)); });
    return points;
}

std::string EquityPoint::fileBytes(const std::vector<EquityPoint>& points) {
    CSVWriter w(std::string(fileName), header);
    for (const auto& p : points) w.day(p.day).money(p.equity).endRow();
    return w.take();
}

}  // namespace qm::core
