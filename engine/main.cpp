// qlm: the Quillmar engine.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/serve/Serve.h"
#include "engine/serve/Version.h"

namespace {

const char* kUsage =
    "usage: qlm <command>\n"
    "\n"
    "commands:\n"
    "  serve       answer requests as JSON lines on standard input and output\n"
    "              (how the Quillmar application talks to its engine)\n"
    "  --version   print the engine's version and the versions it speaks\n"
    "  --help      print this help\n"
    "\n"
    "Diagnostics go to standard error.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace qm::engine;
    if (argc == 2 && std::strcmp(argv[1], "serve") == 0) return serveMain();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("qlm %s (protocol %d-%d, language %d-%d, store format %d)\n", engineVersion(), kProtocolMin,
                    kProtocolMax, kLanguageMin, kLanguageMax, kStoreFormat);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc >= 2) std::fprintf(stderr, "qlm: unknown command \"%s\"\n\n", argv[1]);
    std::fputs(kUsage, stderr);
    return 2;
}
