-- Runs inside Neovim with the shipped 0.7 setup installed as a user plugin, in a project with a
-- .git folder holding docs/notes.md (a buzzword line, then a paragraph with two em dashes) and
-- other.md, and no vorne-style.yml yet. Each failure names what the user would see.
local function finish(ok, message)
  io.stdout:write((ok and 'PASS: ' or 'FAIL: ') .. message .. '\n')
  vim.cmd(ok and 'qall!' or 'cquit! 1')
end

local function check(condition, message)
  if not condition then error(message, 0) end
end

local function codes(bufnr, lnum)
  local found = {}
  for _, d in ipairs(vim.diagnostic.get(bufnr, { lnum = lnum })) do
    table.insert(found, d.message:match('^%[([%w-]+)%]'))
  end
  return found
end

local function wait_for(predicate) return vim.wait(10000, predicate, 20) end

-- Picks `title` from the code-action menu through vim.ui.select, the hook the menu goes through.
local function choose_action(title)
  local offered, chosen = nil, false
  vim.ui.select = function(items, opts, on_choice)
    offered = {}
    for _, item in ipairs(items) do
      local label = opts.format_item(item) -- first result only: it is a gsub
      table.insert(offered, label)
      if label == title then
        chosen = true
        return on_choice(item)
      end
    end
    on_choice(nil)
  end
  vim.lsp.buf.code_action()
  wait_for(function() return offered ~= nil end)
  check(offered ~= nil, 'code-action menu never opened: quick fixes missing')
  check(chosen, 'quick fix "' .. title .. '" missing from the code-action menu (offered: '
    .. table.concat(offered, ', ') .. ')')
end

-- What vim.notify showed, in order: { message, level }.
local notified = {}
vim.notify = function(message, level) table.insert(notified, { message = message, level = level }) end

local function notified_error(prefix)
  for _, n in ipairs(notified) do
    if n.level == vim.log.levels.ERROR and vim.startswith(n.message, prefix) then return n.message end
  end
end

-- Writes vorne-style.yml in the project root as a user does: in a buffer of its own, then :write.
local function save_config(text)
  vim.cmd('silent edit vorne-style.yml')
  vim.api.nvim_buf_set_lines(0, 0, -1, true, { text })
  vim.cmd('silent write')
  vim.cmd('buffer #')
end

local function run()
  local project = vim.fn.getcwd()
  vim.cmd('edit docs/notes.md') -- a relative name, as typed by the user
  local notes = vim.api.nvim_get_current_buf()
  -- The second file opens at once, as `nvim -O docs/notes.md other.md` opens both: its buffer
  -- arrives while the server for the first is still starting.
  vim.cmd('vsplit other.md')
  local other = vim.api.nvim_get_current_buf()
  vim.cmd('wincmd p')
  check(vim.bo.filetype == 'markdown', 'the file is not detected as Markdown')
  wait_for(function() return next(vim.lsp.buf_get_clients(notes)) ~= nil end)
  local _, client = next(vim.lsp.buf_get_clients(notes))
  check(client ~= nil, 'no language server attached to the Markdown buffer (quillmark-lsp did not start)')
  check(client.name == 'quillmark', 'attached client is ' .. client.name)
  check(client.config.root_dir == project,
    'server started with root ' .. tostring(client.config.root_dir) .. ', not the project ' .. project
    .. ': vorne-style.yml would not be found')

  check(wait_for(function() return #codes(notes, 0) >= 2 end),
    'no diagnostics for the buzzword line: the user sees no Quillmark findings')
  check(#codes(notes, 2) == 0,
    'em-dash finding shown although the setup disables em-dash: the setting is ignored')

  vim.api.nvim_win_set_cursor(0, { 1, 4 }) -- on "leverage"
  choose_action('Ignore this line (Quillmark)')
  local function first_line() return vim.api.nvim_buf_get_lines(notes, 0, 1, true)[1] end
  check(wait_for(function() return first_line() == 'We leverage synergy here. <!-- qzr:ignore-line -->' end),
    'the quick fix did not edit the line: ' .. first_line())
  check(wait_for(function() return #codes(notes, 0) == 0 end),
    'findings stay on the line after "Ignore this line (Quillmark)"')

  check(wait_for(function() return #codes(other, 0) >= 2 end),
    'no diagnostics for a second Markdown file in the same project')
  check(#vim.lsp.get_active_clients() == 1,
    'a second Markdown file in the same project started a second server')

  -- Control: with every category published, the em-dash paragraph is flagged; so the check
  -- above proves the setting, not a fixture without em-dash findings.
  client.notify('workspace/didChangeConfiguration', { settings = vim.empty_dict() })
  check(wait_for(function() return #codes(notes, 2) == 1 end),
    'fixture: the em-dash paragraph is not flagged even with every category published')

  -- A saved configuration with a pattern the server refuses: the server keeps the one it has
  -- and logs why, which the user must see, not only Neovim's log file.
  check(#notified == 0, 'notified before any configuration was saved: ' .. vim.inspect(notified))
  save_config("templates: {ban: ['x++']}")
  check(wait_for(function() return notified_error('Quillmark: Failed to reload config: ') end),
    'saving a vorne-style.yml with a refused pattern shows no error: the user never learns why '
    .. 'the configuration is not used (notified: ' .. vim.inspect(notified) .. ')')
  check(notified_error('Quillmark: Failed to reload config: '):find('x++', 1, true),
    'the error shown does not name the refused pattern: ' .. notified_error('Quillmark: '))

  -- A save of a configuration that loads changes the diagnostics of open documents.
  save_config([[templates: {ban: ['\bthere\b']}]])
  check(wait_for(function() return vim.tbl_contains(codes(other, 0), 'template') end),
    'saving vorne-style.yml did not reload it: the banned template phrase is not flagged in '
    .. 'other.md (' .. table.concat(codes(other, 0), ', ') .. ')')

  finish(true, 'Neovim 0.7 with editors/neovim/quillmark-0.7.lua: diagnostics, em-dash setting, '
    .. 'quick fix, one server per project, load errors shown, a saved configuration reloads')
end

local ok, err = pcall(run)
if not ok then finish(false, tostring(err)) end
