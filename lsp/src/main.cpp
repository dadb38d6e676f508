// quillmark-lsp: the Quillmark language server on standard input and output.
#include <cstdlib>

#include "jsonrpc.hpp"
#include "server.hpp"
#include "stdio_stream.hpp"
#include "transport.hpp"

int main() {
  quillmark::lsp::prepare_stdio();
  quillmark::lsp::StdioTransport transport(0, 1);
  quillmark::lsp::Dispatcher dispatcher(transport);
  quillmark::lsp::ServerState state(dispatcher);
  quillmark::lsp::register_handlers(dispatcher, state);
  dispatcher.run();
  // An analysis that the end cut short is not waited for: the process ends at once, without
  // tearing down what that analysis still uses. Every message was written whole and unbuffered.
  if (dispatcher.background_busy()) std::_Exit(0);
  return 0;
}
