-- Neovim's own LSP client against quillmark-lsp: diagnostics arrive for a Markdown buffer, and
-- the "Ignore this line" quick fix, applied through Neovim's workspace-edit code, silences them.
local server = os.getenv('QUILLMARK_LSP')
local doc = os.getenv('QUILLMARK_DOC')

local function finish(ok, message)
  io.stdout:write((ok and 'PASS: ' or 'FAIL: ') .. message .. '\n')
  io.stdout:write(ok and '1 passed, 0 failed\n' or '0 passed, 1 failed\n')
  vim.cmd(ok and 'qall!' or 'cquit! 1')
end

local function check(condition, message)
  if not condition then finish(false, message) error(message) end
end

local run = function()
  vim.cmd('edit ' .. vim.fn.fnameescape(doc))
  local bufnr = vim.api.nvim_get_current_buf()
  local client_id = vim.lsp.start_client({
    name = 'quillmark',
    cmd = { server },
    root_dir = vim.fn.fnamemodify(doc, ':h'),
  })
  check(client_id ~= nil, 'the client did not start')
  check(vim.lsp.buf_attach_client(bufnr, client_id), 'the client did not attach')

  local arrived = vim.wait(20000, function() return #vim.diagnostic.get(bufnr) >= 2 end, 50)
  check(arrived, 'no diagnostics arrived')
  local diagnostics = vim.diagnostic.get(bufnr)
  for _, d in ipairs(diagnostics) do
    check(d.source == 'quillmark', 'unexpected source ' .. tostring(d.source))
    check(d.lnum == 1, 'diagnostic on line ' .. d.lnum)
    check(d.message:match('^%[buzzword%] '), 'unexpected message ' .. d.message)
  end
  local first = diagnostics[1]
  check(first.col == 3, 'leverage starts at column 3, got ' .. first.col)

  -- The diagnostics in protocol form, as the client's own code-action request builds them.
  local lsp_diagnostic = vim.lsp.diagnostic.get_line_diagnostics(bufnr, 1)[1]
  check(lsp_diagnostic ~= nil and lsp_diagnostic.source == 'quillmark', 'no protocol diagnostic on line 1')
  local params = {
    textDocument = { uri = vim.uri_from_bufnr(bufnr) },
    range = lsp_diagnostic.range,
    context = { diagnostics = { lsp_diagnostic } },
  }
  local responses = vim.lsp.buf_request_sync(bufnr, 'textDocument/codeAction', params, 10000)
  check(responses and responses[client_id] and responses[client_id].result, 'no code actions: ' .. vim.inspect(responses))
  local actions = responses[client_id].result
  check(#actions == 2, 'expected two actions, got ' .. #actions)
  check(actions[1].title == 'Ignore this line (Quillmark)', 'first title ' .. actions[1].title)
  check(actions[2].title == 'Disable Quillmark from here', 'second title ' .. actions[2].title)

  vim.lsp.util.apply_workspace_edit(actions[1].edit, 'utf-16')
  local line = vim.api.nvim_buf_get_lines(bufnr, 1, 2, true)[1]
  check(line == 'We leverage synergy here. <!-- qzr:ignore-line -->', 'line after the edit: ' .. line)

  local cleared = vim.wait(20000, function() return #vim.diagnostic.get(bufnr) == 0 end, 50)
  check(cleared, 'diagnostics remain after the quick fix')
  vim.lsp.stop_client(client_id)
  finish(true, 'diagnostics arrived and the quick fix silenced them')
end

local ok, err = pcall(run)
if not ok then
  io.stdout:write('FAIL: ' .. tostring(err) .. '\n0 passed, 1 failed\n')
  vim.cmd('cquit! 1')
end
