// libFuzzer target for the two readers of market data files: the first byte chooses the file the
// rest of the input becomes (a per-symbol price file, or one of the four files of an import folder
// whose other files are a small valid set). A crash, a sanitizer report, a report that can't be
// sent, or accepted text that is not UTF-8 is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/io/Utf8.h"
#include "core/json/Json.h"
#include "engine/data/Convert.h"
#include "engine/data/DataTypes.h"
#include "engine/data/ImportFolder.h"

namespace fs = std::filesystem;

namespace {

const fs::path& scratch() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("qlm-fuzz-files-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

void put(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "price file reader: %s\n", qm::core::utf8Escaped(what).c_str());
    std::abort();
}

void checkSendable(const qm::core::Json& report) {
    try {
        if (!qm::core::isValidUtf8(qm::core::dumpCompact(report))) finding("report is not UTF-8");
    } catch (const std::exception& e) {
        finding(std::string("report can't be written: ") + e.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int which = data[0] % 5;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    using namespace qm::engine::data;
    if (which == 0) {
        const fs::path src = scratch() / "prices", out = scratch() / "converted";
        fs::remove_all(src);
        fs::remove_all(out);
        put(src / "ACME.csv", bytes);
        qm::core::ConvertParams p;
        p.src = src.string();
        p.out = out.string();
        p.kind = "ohlcv";
        try {
            checkSendable(convertData(p).toJson());
        } catch (const DataError& e) {
            if (!qm::core::isValidUtf8(e.what())) finding(std::string("error is not UTF-8: ") + e.what());
        }
        return 0;
    }
    static const char* const kNames[] = {"securities.csv", "tickers.csv", "bars.csv", "actions.csv"};
    static const char* const kSeeds[] = {
        "id,name,kind,exchange,currency\n1,Acme,STOCK,US,USD\n",
        "id,ticker,from,to\n1,ACME,2023-01-03,\n",
        "id,date,open,high,low,close,volume\n1,2023-01-03,10,11,9,10.5,1000\n1,2023-01-04,10.5,11,10,10.8,900\n",
        "id,date,kind,num,den,amount,cash\n",
    };
    const fs::path folder = scratch() / "folder";
    fs::remove_all(folder);
    for (int k = 0; k < 4; ++k) put(folder / kNames[k], k == which - 1 ? bytes : std::string_view(kSeeds[k]));
    try {
        ImportRead read = readImportFolder(folder, false);
        checkSendable(read.report.toJson());
        if (!read.failed)
            for (const auto& s : read.data.securities) {
                if (!qm::core::isValidUtf8(s.name)) finding("accepted a name that is not UTF-8");
                for (const auto& t : s.tickers)
                    if (!qm::core::isValidUtf8(t.ticker)) finding("accepted a ticker that is not UTF-8");
            }
    } catch (const DataError& e) {
        if (!qm::core::isValidUtf8(e.what())) finding(std::string("error is not UTF-8: ") + e.what());
    }
    return 0;
}
