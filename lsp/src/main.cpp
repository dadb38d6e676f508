// quillmark-lsp: the Quillmark language server on standard input and output.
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
  return 0;
}
