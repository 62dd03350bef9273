// libFuzzer target for the request line: every input is read as a request line and answered the
// way the server answers it; an exception that escapes, or a reply that is not UTF-8 JSON, is a
// finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/io/Utf8.h"
#include "core/json/Json.h"
#include "core/protocol/EngineFailure.h"
#include "core/protocol/ReplyLine.h"
#include "core/protocol/RequestLine.h"

namespace {
void checkReply(const std::string& reply) {
    if (!qm::core::isValidUtf8(reply)) {
        std::fprintf(stderr, "reply is not UTF-8: %s\n", qm::core::utf8Escaped(reply).c_str());
        std::abort();
    }
    try {
        (void)qm::core::parseJson(reply);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reply is not JSON (%s): %s\n", e.what(), reply.c_str());
        std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    try {
        const qm::core::RequestLine request = qm::core::RequestLine::parse(line);
        checkReply(qm::core::ReplyLine::success(request.id, request.params));
    } catch (const qm::core::RequestLineError& e) {
        checkReply(qm::core::ReplyLine::failure(
            e.id(), qm::core::EngineFailure{e.code(), e.what(), std::nullopt}));
    }
    return 0;
}
