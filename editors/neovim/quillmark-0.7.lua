-- Quillmark for Neovim 0.7 (on 0.8 or later use quillmark-0.8.lua beside this file).
-- Copy this file to ~/.config/nvim/plugin/quillmark.lua, or paste it into init.lua.
-- It expects quillmark-lsp on PATH (or write its full path in `cmd`). Every Markdown buffer
-- is attached to one server per project root: the nearest directory above the file that
-- holds vorne-style.yml or .git, else the file's own directory.
-- The server's error log lines (a configuration that failed to load) show as notifications,
-- and saving vorne-style.yml tells the servers, which then load it again.

local clients = {} -- project root -> client id

local function project_root(path)
  local dir = vim.fn.fnamemodify(path, ':p:h')
  local start = dir
  while true do
    if vim.loop.fs_stat(dir .. '/vorne-style.yml') or vim.loop.fs_stat(dir .. '/.git') then
      return dir
    end
    local parent = vim.fn.fnamemodify(dir, ':h')
    if parent == dir then return start end
    dir = parent
  end
end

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
    local root = project_root(vim.api.nvim_buf_get_name(args.buf))
    local id = clients[root]
    -- get_client_by_id also finds a server that is still starting; client_is_stopped would
    -- count that one as stopped and start a second server for the same root.
    if not id or not vim.lsp.get_client_by_id(id) then
      id = vim.lsp.start_client({
        name = 'quillmark',
        cmd = { 'quillmark-lsp' },
        root_dir = root,
        init_options = { disableCategories = { 'em-dash' } },
        handlers = { ['window/logMessage'] = log_message },
      })
      clients[root] = id
    end
    if id then vim.lsp.buf_attach_client(args.buf, id) end
  end,
})

-- The server watches no files itself: a saved vorne-style.yml is reported to every Quillmark
-- server as a changed file, and the one that reads it loads it again.
vim.api.nvim_create_autocmd('BufWritePost', {
  group = group,
  pattern = 'vorne-style.yml',
  callback = function(args)
    local uri = vim.uri_from_fname(vim.api.nvim_buf_get_name(args.buf))
    for _, client in ipairs(vim.lsp.get_active_clients()) do
      if client.name == 'quillmark' then
        client.notify('workspace/didChangeWatchedFiles', { changes = { { uri = uri, type = 2 } } })
      end
    end
  end,
})
