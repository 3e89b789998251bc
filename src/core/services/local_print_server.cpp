#include "core/services/local_print_server.h"

namespace tallimor {
namespace {
bool running = false;
int requests = 0;
}  // namespace

// Placeholder: listening on port 8090 lands with the printing work; until then
// the server only records that it was asked to start.
void LocalPrintServer::start(ProviderContainer&) {
  ++requests;
  running = true;
}

bool LocalPrintServer::isRunning() { return running; }
int LocalPrintServer::startRequests() { return requests; }

}  // namespace tallimor
