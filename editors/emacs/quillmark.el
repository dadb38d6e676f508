;;; quillmark.el --- Quillmark for Markdown buffers through eglot  -*- lexical-binding: t -*-

;; For Emacs 28 or later with eglot 1.9 or later and markdown-mode. Load it from your init
;; file with (load "/path/to/quillmark.el"), or paste it in. It expects quillmark-lsp on
;; `exec-path' (or write its full path below).
;;
;; Right after connecting, eglot sends `eglot-workspace-configuration' as the settings of a
;; workspace/didChangeConfiguration, and Quillmark takes every settings object whole: the
;; category lists it leaves out become empty. So the settings belong there, flat (no section
;; name); they go in the initialization options too, so that the first diagnostics obey them.
;; This sets the default of `eglot-workspace-configuration' for every eglot server.

(defconst quillmark-settings '(:disableCategories ["em-dash"])
  "Quillmark's client settings, as the plist that eglot sends as a JSON object.")

(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs
               `((markdown-mode gfm-mode)
                 . ("quillmark-lsp" :initializationOptions ,quillmark-settings)))
  (setq-default eglot-workspace-configuration quillmark-settings))

(add-hook 'markdown-mode-hook #'eglot-ensure)

;;; quillmark.el ends here
