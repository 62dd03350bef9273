// libFuzzer target for the script front end: every input is checked as a script, completed and
// explained at a place it chooses, and checked as a day-split condition; a crash, a hang, a
// sanitizer report or a broken invariant (see FrontEndProbe.h) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/lang/FrontEndProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first two bytes choose the place asked about; the rest is the text.
    int64_t offset = 0;
    if (size >= 2) {
        offset = (int64_t(data[0]) << 8) | data[1];
        data += 2;
        size -= 2;
    }
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string broken = qm::test::probeFrontEnd(text, offset % (int64_t(size) + 1));
    if (!broken.empty()) {
        std::fprintf(stderr, "front end invariant broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
