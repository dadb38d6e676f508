-- Quillmark for Neovim 0.8 or later (on 0.7 use quillmark-0.7.lua beside this file).
-- Copy this file to ~/.config/nvim/plugin/quillmark.lua, or paste it into init.lua.
-- It expects quillmark-lsp on PATH (or write its full path in `cmd`). Every Markdown buffer
-- is attached to one server per project root: the nearest directory above the file that
-- holds vorne-style.yml or .git, else the file's own directory.
-- The server's error log lines (a configuration that failed to load) show as notifications,
-- and saving vorne-style.yml tells the servers, which then load it again.

-- Neovim only writes log lines to its log file; an error among them is shown as well.
local function log_message(err, result, ctx, config)
  if result and result.type == vim.lsp.protocol.MessageType.Error then
    vim.notify('Quillmark: ' .. result.message, vim.log.levels.ERROR)
  end
  return vim.lsp.handlers['window/logMessage'](err, result, ctx, config)
end

local group = vim.api.nvim_create_augroup('quillmark', {})

vim.api.nvim_create_autocmd('FileType', {
  group = group,
  pattern = 'markdown',
  callback = function(args)
    -- The buffer's full name: args.file is the name as typed, which can be relative.
    local path = vim.api.nvim_buf_get_name(args.buf)
    local marker = vim.fs.find({ 'vorne-style.yml', '.git' }, { upward = true, path = path })[1]
    vim.lsp.start({
      name = 'quillmark',
      cmd = { 'quillmark-lsp' },
      root_dir = vim.fs.dirname(marker or path),
      init_options = { disableCategories = { 'em-dash' } },
      handlers = { ['window/logMessage'] = log_message },
    })
  end,
})

-- The server watches no files itself: a saved vorne-style.yml is reported to every Quillmark
-- server as a changed file, and the one that reads it loads it again.
vim.api.nvim_create_autocmd('BufWritePost', {
  group = group,
  pattern = 'vorne-style.yml',
  callback = function(args)
    local uri = vim.uri_from_fname(vim.api.nvim_buf_get_name(args.buf))
    local get_clients = vim.lsp.get_clients or vim.lsp.get_active_clients -- renamed in 0.10
    for _, client in ipairs(get_clients({ name = 'quillmark' })) do
      client.notify('workspace/didChangeWatchedFiles', { changes = { { uri = uri, type = 2 } } })
    end
  end,
})
