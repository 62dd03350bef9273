/*
 * Runs the engine's server from start to exit, with the panic handlers installed before anything
 * else and the registry filled before the server gets it.
 */
#include "engine/serve/Serve.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "engine/serve/Panic.h"
#include "engine/serve/ProtocolMethods.h"
#include "engine/serve/Server.h"
#include "engine/serve/ServeMethods.h"

namespace qm::engine {

int serveMain(bool withCrashMethod) {
    installPanicHandlers();
    MethodRegistry registry;
    registerAllMethods(registry);
    if (withCrashMethod) registerCrashMethod(registry);
    bool stopped;
    {
        Server server(registry, engineHello(), STDIN_FILENO, STDOUT_FILENO);
        stopped = server.run();
        if (!stopped) {
            std::fputs("qlm: a request did not stop within 2 seconds of the end of input; exiting\n", stderr);
            std::fflush(stderr);
            // Skips destructors and exit handlers, as a handler may still be running and using the
            // server and registry.
            std::_Exit(0);
        }
    }
    return 0;
}

}  // namespace qm::engine
