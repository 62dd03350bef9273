#pragma once
// The protocol's own methods: "hello", "debug.sleep" and "debug.crash". ("cancel" is answered
// by the server itself.)
//   hello        direct  {}                      -> Hello
//   debug.sleep  queued  {"ms": n}               -> {"slept_ms": n}; cancellable; reports progress
//                                                   (phase "simulate", up to 100 steps)
//   debug.crash  direct  {"how": "exception" | "abort" | "segv" | "panic" | "exit", "status"?: n}
//                                                -> ends the engine the way named (for testing the
//                                                   application's crash handling)
#include "core/protocol/Hello.h"
#include "engine/serve/MethodRegistry.h"

namespace qm::engine {

// This engine's greeting: its version, protocol and language ranges and store format.
core::Hello engineHello();

void registerProtocolMethods(MethodRegistry& registry);

// "debug.crash", which ends the engine the way it is asked to. Only the engine built for the test
// suite has it: no client of a shipped engine can reach it.
void registerCrashMethod(MethodRegistry& registry);

}  // namespace qm::engine
