// quillmark-lsp: the Quillmark language server on standard input and output.
#include <csignal>

#include "jsonrpc.hpp"
#include "server.hpp"
#include "transport.hpp"

int main() {
  // A client that goes away must not kill the server through SIGPIPE; writes then fail quietly
  // and the end of input ends the loop.
  std::signal(SIGPIPE, SIG_IGN);
  quillmark::lsp::StdioTransport transport(0, 1);
  quillmark::lsp::Dispatcher dispatcher(transport);
  quillmark::lsp::ServerState state(dispatcher);
  quillmark::lsp::register_handlers(dispatcher, state);
  dispatcher.run();
  return 0;
}
