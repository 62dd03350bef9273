#include "core/csv/CSVWriter.h"

#include "core/io/Files.h"

namespace qm::core {

CSVWriter::CSVWriter(std::string name, std::string_view header, const std::vector<std::string_view>& extras,
                     bool withStrategy)
    : name_(std::move(name)) {
    std::string line = withStrategy ? "strategy," : "";
    line += header;
    for (auto e : extras) {
        line += ',';
        line += e;
    }
    if (line.find('\n') != std::string::npos)
        throw CSVWriteError(name_ + ": a header can't hold a line feed");
    columns_ = 1;
    for (char c : line) columns_ += c == ',';
    bytes_ = line;
    bytes_ += '\n';
}

CSVWriter& CSVWriter::day(const Day& d) {
    std::string s = d.iso();
    if (Day::fromIso(s) != d) throw CSVWriteError(name_ + ": the day " + s + " can't be written");
    return raw(s);
}

CSVWriter& CSVWriter::moment(const Moment& m) {
    std::string s = m.iso();
    if (Moment::fromIso(s) != m) throw CSVWriteError(name_ + ": the moment " + s + " can't be written");
    return raw(s);
}

CSVWriter& CSVWriter::text(std::string_view v) {
    if (v.find_first_of(",\n") != std::string_view::npos)
        throw CSVWriteError(name_ + ": the cell `" + std::string(v) + "` holds a comma or a line feed");
    return raw(v);
}

void CSVWriter::endRow() {
    if (cells_ != columns_)
        throw CSVWriteError(name_ + ": a row of " + std::to_string(cells_) + " cells where the header has " +
                            std::to_string(columns_));
    bytes_ += '\n';
    cells_ = 0;
    ++rows_;
}

void CSVWriter::writeTo(const std::filesystem::path& path) const {
    if (cells_ != 0) throw CSVWriteError(name_ + ": the last row is not ended");
    writeFileAtomically(path, bytes_);
}

}  // namespace qm::core
