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
;;
;; The server's error log lines (a configuration that failed to load) show in the echo area,
;; and saving vorne-style.yml tells the servers, which then load it again.

(require 'cl-lib)

(defconst quillmark-settings '(:disableCategories ["em-dash"])
  "Quillmark's client settings, as the plist that eglot sends as a JSON object.")

(defvar quillmark--servers nil
  "The Quillmark servers eglot has connected to.")

(with-eval-after-load 'eglot
  ;; A class of its own, so that what follows applies to Quillmark's servers only.
  (defclass quillmark-eglot-server (eglot-lsp-server) ()
    "An eglot connection to quillmark-lsp.")

  ;; eglot keeps log lines in its events buffer only; an error among them is shown as well.
  (cl-defmethod eglot-handle-notification
    ((_server quillmark-eglot-server) (_method (eql 'window/logMessage)) &key type message)
    (when (eql type 1)
      (message "Quillmark: %s" message)))

  (add-to-list 'eglot-server-programs
               `((markdown-mode gfm-mode)
                 . (quillmark-eglot-server
                    "quillmark-lsp" :initializationOptions ,quillmark-settings)))
  (setq-default eglot-workspace-configuration quillmark-settings)

  (add-hook 'eglot-connect-hook
            (lambda (server)
              (when (object-of-class-p server 'quillmark-eglot-server)
                (push server quillmark--servers)))))

(defun quillmark-config-saved ()
  "Reports a saved vorne-style.yml to every running Quillmark server.
The server watches no files itself: it hears of the file as a changed
file, and the server that reads it loads it again."
  (when (and buffer-file-name
             (equal (file-name-nondirectory buffer-file-name) "vorne-style.yml"))
    (setq quillmark--servers (cl-remove-if-not #'jsonrpc-running-p quillmark--servers))
    (when quillmark--servers
      (let ((uri (if (fboundp 'eglot-path-to-uri) ; its public name in later eglot versions
                     (eglot-path-to-uri buffer-file-name)
                   (eglot--path-to-uri buffer-file-name))))
        (dolist (server quillmark--servers)
          (jsonrpc-notify server :workspace/didChangeWatchedFiles
                          `(:changes [(:uri ,uri :type 2)])))))))

(add-hook 'after-save-hook #'quillmark-config-saved)
(add-hook 'markdown-mode-hook #'eglot-ensure)

;;; quillmark.el ends here
