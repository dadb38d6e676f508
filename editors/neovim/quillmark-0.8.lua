-- Quillmark for Neovim 0.8 or later (on 0.7 use quillmark-0.7.lua beside this file).
-- Copy this file to ~/.config/nvim/plugin/quillmark.lua, or paste it into init.lua.
-- It expects quillmark-lsp on PATH (or write its full path in `cmd`). Every Markdown buffer
-- is attached to one server per project root: the nearest directory above the file that
-- holds vorne-style.yml or .git, else the file's own directory.

vim.api.nvim_create_autocmd('FileType', {
  group = vim.api.nvim_create_augroup('quillmark', {}),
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
    })
  end,
})
