// A store file's checksum taken over its values in parts, as the store writer streams a column
// from every security's bars, against the checksum of the same bytes whole.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/data/ColumnDigest.h"

using namespace qm::engine::data;

TEST(ColumnDigest, PartsGiveTheChecksumOfTheWhole) {
    std::mt19937_64 rng(3);
    for (size_t size : {size_t(0), size_t(1), size_t(7), size_t(31), size_t(32), size_t(33), size_t(100), size_t(4099)}) {
        std::vector<unsigned char> bytes(size);
        for (auto& b : bytes) b = static_cast<unsigned char>(rng());
        const std::string whole = columnDigest(bytes.data(), bytes.size());
        for (int trial = 0; trial < 20; ++trial) {
            ColumnDigester d;
            size_t at = 0;
            while (at < size) {
                const size_t part = std::min(size - at, static_cast<size_t>(rng() % 70));
                d.add(bytes.data() + at, part);
                at += part;
            }
            ASSERT_EQ(d.hex(), whole) << size;
        }
    }
    // Different bytes, different checksums: the parts are not just counted.
    std::vector<unsigned char> a(64, 1), b(64, 1);
    b[40] = 2;
    ColumnDigester da, db;
    da.add(a.data(), 64);
    db.add(b.data(), 64);
    EXPECT_NE(da.hex(), db.hex());
}
