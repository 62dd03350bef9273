// A script's kind from its check, else from its header read once per modification time.
#include <gtest/gtest.h>

#include <fstream>

#include "kit/Results/ScriptKindCache.h"
#include "support/ScratchDir.h"

using namespace qm;
using kit::ScriptKindCache;
namespace fs = std::filesystem;

TEST(ScriptKindCache, ReadsTheHeaderOncePerModificationTime) {
    test::ScratchDir dir("kind-cache");
    const kit::ScriptFile script{"scripts/s.qlm", dir / "s.qlm"};
    std::ofstream(script.url) << "// a scan\nscan \"S\" {\n}\n";
    int reads = 0;
    const ScriptKindCache::Source source = [&](const kit::ScriptFile& s) -> std::optional<std::string> {
        ++reads;
        std::ifstream in(s.url);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ScriptKindCache cache;
    EXPECT_EQ(cache.kind(script, nullptr, source), core::ScriptKind::scan);
    EXPECT_EQ(cache.kind(script, nullptr, source), core::ScriptKind::scan);
    EXPECT_EQ(reads, 1);

    // A check that names a kind wins, without reading.
    core::ScriptCheck check;
    check.kind = core::ScriptKind::strategy;
    EXPECT_EQ(cache.kind(script, &check, source), core::ScriptKind::strategy);
    EXPECT_EQ(reads, 1);
    check.kind.reset();
    EXPECT_EQ(cache.kind(script, &check, source), core::ScriptKind::scan);

    // A new modification time reads the header again.
    std::ofstream(script.url, std::ios::trunc) << "strategy \"S\" {\n}\n";
    fs::last_write_time(script.url, fs::last_write_time(script.url) + std::chrono::seconds(5));
    EXPECT_EQ(cache.kind(script, nullptr, source), core::ScriptKind::strategy);
    EXPECT_EQ(reads, 2);

    // A file that can't be read is unknown, and stays so until it has a modification time.
    const kit::ScriptFile gone{"scripts/gone.qlm", dir / "gone.qlm"};
    EXPECT_EQ(cache.kind(gone, nullptr, source), std::nullopt);
    EXPECT_EQ(cache.kind(gone, nullptr, source), std::nullopt);
    EXPECT_EQ(reads, 3);
    std::ofstream(gone.url) << "scan \"G\" {\n}\n";
    EXPECT_EQ(cache.kind(gone, nullptr, source), core::ScriptKind::scan);
}
