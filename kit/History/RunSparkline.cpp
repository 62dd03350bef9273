/*
 * Reads the equity column of a run's daily.csv and thins it to a few points. Each call reads the
 * file anew, and load runs the same read on another thread.
 */
#include "kit/History/RunSparkline.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrent>
#include <cmath>
#include <system_error>

#include "kit/History/RunFolderCheck.h"

namespace qm::kit {

namespace fs = std::filesystem;

core::CSVFile RunSparkline::readDaily(const std::filesystem::path& folder) {
    // A folder without a manifest stamps nothing to hold the file to.
    std::error_code ec;
    // symlink_status does not follow links, so a manifest that is a broken link still counts as
    // present and goes to readManifest.
    const core::RunManifest manifest = fs::exists(fs::symlink_status(folder / "manifest.json", ec))
                                           ? RunFolderCheck::readManifest(folder)
                                           : core::RunManifest{};
    std::string bytes;
    try {
        bytes = RunFolderCheck::readStamped(folder, "daily.csv", manifest);
    } catch (const std::system_error& e) {
        throw core::RunFileError("daily.csv", 0, e.code().message());
    }
    return core::CSVFile::fromBytes("daily.csv", std::move(bytes),
                                    "date,cash,short_proceeds,long_mv,short_mv,equity,maint_req,buying_power,n_long,n_short");
}

std::vector<double> RunSparkline::read(const std::filesystem::path& folder, int points) {
    const core::CSVFile file = readDaily(folder);
    std::vector<double> values;
    // Column 5, counted from 0 in the header that readDaily demands, is equity in millionths:
    // 1234500000 becomes 1234.5.
    file.forEachRow([&](const core::CSVFile::Row& row) { values.push_back(double(row.int64(5)) / 1'000'000.0); });
    return thin(values, points);
}

QFuture<std::vector<double>> RunSparkline::load(const std::filesystem::path& folder, int points) {
    return QtConcurrent::run([folder, points](QPromise<std::vector<double>>& promise) {
        try {
            promise.addResult(read(folder, points));
        } catch (...) {
            // The failure is thrown again where the future's result is asked for.
            promise.setException(std::current_exception());
        }
    });
}

std::vector<double> RunSparkline::thin(const std::vector<double>& values, int count) {
    const size_t n = values.size();
    // Keeps count - 1 from being zero below. Ten values thinned to five give step 9 / 4 = 2.25 and
    // the indices 0, 2, 5, 7, 9.
    if (count < 2 || size_t(count) >= n) return values;
    const double step = double(n - 1) / double(count - 1);
    std::vector<double> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) out.push_back(values[size_t(std::round(step * i))]);
    return out;
}

}  // namespace qm::kit
