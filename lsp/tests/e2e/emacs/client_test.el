;;; client_test.el --- eglot against quillmark-lsp with the shipped quillmark.el  -*- lexical-binding: t -*-

;; Loaded after the packages are activated and editors/emacs/quillmark.el is loaded unchanged,
;; in a project (a folder with .git) holding notes.md: a buzzword line, then a paragraph with
;; two em dashes, and no vorne-style.yml yet. Prints PASS or FAIL with what a user would see,
;; and exits 0 or 1.

(require 'cl-lib)
(require 'subr-x)

(defvar quillmark-test-log nil
  "What passed between eglot and the server, newest first: (sent METHOD PARAMS) or
(published PARAMS).")

(advice-add 'jsonrpc-connection-send :before
            (lambda (_connection &rest args)
              (when-let ((method (plist-get args :method)))
                (push (list 'sent (string-remove-prefix ":" (format "%s" method))
                            (plist-get args :params))
                      quillmark-test-log))))

(advice-add 'eglot-handle-notification :before
            (lambda (_server method &rest params)
              (when (eq method 'textDocument/publishDiagnostics)
                (push (list 'published params) quillmark-test-log))))

(defvar quillmark-test-messages nil
  "What `message' showed in the echo area, newest first.")

(advice-add 'message :before
            (lambda (format &rest args)
              (when format
                (push (apply #'format-message format args) quillmark-test-messages))))

(defun quillmark-test-message-shown (prefix)
  "The first message shown that starts with PREFIX, or nil."
  (cl-find-if (lambda (text) (string-prefix-p prefix text)) (reverse quillmark-test-messages)))

(defun quillmark-test-save-config (text)
  "Writes vorne-style.yml in the project as a user does: in a buffer of its own, then saved."
  (with-current-buffer (find-file-noselect "vorne-style.yml")
    (erase-buffer)
    (insert text "\n")
    (save-buffer)))

(define-error 'quillmark-test-failure "Test failed")

(defun quillmark-test-check (condition message &rest args)
  (unless condition
    (signal 'quillmark-test-failure (list (apply #'format message args)))))

(defun quillmark-test-run-idle-timers ()
  "Runs the idle timers, as an interactive Emacs does once the user pauses: a batch Emacs
never counts as idle, and eglot sends buffer changes from an idle timer."
  (dolist (timer (copy-sequence timer-idle-list))
    (timer-event-handler timer)))

(defun quillmark-test-wait (predicate)
  "Lets eglot and flymake work until PREDICATE holds, for ten seconds at most."
  (let ((deadline (+ (float-time) 10)))
    (while (and (not (funcall predicate)) (< (float-time) deadline))
      (quillmark-test-run-idle-timers)
      (accept-process-output nil 0.05))
    (funcall predicate)))

(defun quillmark-test-sent (method)
  "The params of each METHOD eglot sent, oldest first."
  (cl-loop for (kind name params) in (reverse quillmark-test-log)
           when (and (eq kind 'sent) (equal name method)) collect params))

(defun quillmark-test-disabled (method key)
  "The disableCategories in KEY of the params of the first METHOD eglot sent."
  (plist-get (plist-get (car (quillmark-test-sent method)) key) :disableCategories))

(defun quillmark-test-published-after-p (method)
  "Whether diagnostics arrived after eglot first sent METHOD."
  (cl-loop with seen = nil
           for (kind name) in (reverse quillmark-test-log)
           when (and (eq kind 'sent) (equal name method)) do (setq seen t)
           thereis (and seen (eq kind 'published))))

(defun quillmark-test-codes (line)
  "Categories of the Flymake diagnostics on LINE (1-based) of the current buffer."
  (save-excursion
    (goto-char (point-min))
    (forward-line (1- line))
    ;; The text reads "quillmark [EmDash]: [em-dash] ...": the lower-case name is the category.
    (cl-loop with case-fold-search = nil
             for d in (flymake-diagnostics (line-beginning-position) (line-end-position))
             when (string-match "\\[\\([a-z-]+\\)\\]" (flymake-diagnostic-text d))
             collect (match-string 1 (flymake-diagnostic-text d)))))

(defun quillmark-test-published-em-dash-p ()
  (cl-loop for (kind params) in quillmark-test-log
           thereis (and (eq kind 'published)
                        (cl-some (lambda (d) (equal (plist-get d :code) "EmDash"))
                                 (plist-get params :diagnostics)))))

(defun quillmark-test-choose-action (title)
  "Runs `eglot-code-actions' as M-x does and picks TITLE from its menu."
  (let ((offered nil)
        (last-nonmenu-event ?\r))
    (cl-letf (((symbol-function 'completing-read)
               (lambda (_prompt collection &rest _)
                 (setq offered (mapcar #'car collection))
                 (quillmark-test-check (member title offered)
                                       "quick fix \"%s\" missing from eglot's code actions (offered: %s)"
                                       title (string-join offered ", "))
                 title)))
      (call-interactively #'eglot-code-actions))
    (quillmark-test-check offered "eglot-code-actions offered no quick fix on the flagged word")))

(defun quillmark-test-run ()
  (find-file "notes.md")
  (quillmark-test-check (eq major-mode 'markdown-mode) "notes.md opens in %s, not markdown-mode" major-mode)
  ;; What the command loop does after the command that opened the file: eglot-ensure connects.
  ;; The command loop shows an error there (such as a missing program) as a message.
  (condition-case failure
      (run-hooks 'post-command-hook)
    (error (quillmark-test-check nil "eglot could not start quillmark-lsp (%s): no diagnostics"
                                 (error-message-string failure))))
  (let ((server (and (fboundp 'eglot-current-server) (eglot-current-server))))
    (quillmark-test-check server
                          "eglot did not start quillmark-lsp for the Markdown file: no diagnostics")
    (quillmark-test-check
     (quillmark-test-wait (lambda () (and (quillmark-test-published-after-p
                                           "workspace/didChangeConfiguration")
                                          (>= (length (quillmark-test-codes 1)) 2))))
     "no diagnostics for the buzzword line: the user sees no Quillmark findings")
    (quillmark-test-check
     (equal (quillmark-test-disabled "initialize" :initializationOptions) ["em-dash"])
     "initialize carried no disableCategories from quillmark.el: the first diagnostics show em-dash findings")
    (quillmark-test-check
     (equal (quillmark-test-disabled "workspace/didChangeConfiguration" :settings) ["em-dash"])
     "eglot's connect-time configuration change carries no disableCategories: the setting is reset")
    (quillmark-test-check
     (and (null (quillmark-test-codes 3)) (not (quillmark-test-published-em-dash-p)))
     "em-dash finding shown although quillmark.el disables em-dash: the setting is ignored")

    (goto-char (point-min))
    (search-forward "leverage")
    (backward-char 2) ; point on the flagged word
    (quillmark-test-choose-action "Ignore this line (Quillmark)")
    (quillmark-test-check (equal (buffer-substring-no-properties (point-min) (line-end-position 1))
                                 "We leverage synergy here. <!-- qzr:ignore-line -->")
                          "the quick fix did not edit the line: %s"
                          (buffer-substring-no-properties (point-min) (line-end-position 1)))
    (quillmark-test-check (quillmark-test-wait (lambda () (null (quillmark-test-codes 1))))
                          "findings stay on the line after \"Ignore this line (Quillmark)\"")

    ;; Control: the connect-time change without settings, as eglot sends it when
    ;; `eglot-workspace-configuration' is empty, publishes the em-dash finding. So the checks
    ;; above prove the setting, not a fixture without em-dash findings.
    (let ((eglot-workspace-configuration nil))
      (eglot-signal-didChangeConfiguration server))
    (quillmark-test-check (quillmark-test-wait (lambda () (equal (quillmark-test-codes 3) '("em-dash"))))
                          "fixture: the em-dash paragraph is not flagged even with every category published")

    ;; A saved configuration with a pattern the server refuses: the server keeps the one it
    ;; has and logs why, which the user must see, not only eglot's events buffer.
    (quillmark-test-check (not (quillmark-test-message-shown "Quillmark: "))
                          "an error was shown before any configuration was saved: %s"
                          (quillmark-test-message-shown "Quillmark: "))
    (quillmark-test-save-config "templates: {ban: ['x++']}")
    (let ((prefix "Quillmark: Failed to reload config: "))
      (quillmark-test-check
       (quillmark-test-wait (lambda () (quillmark-test-message-shown prefix)))
       "saving a vorne-style.yml with a refused pattern shows no error: the user never learns why the configuration is not used")
      (quillmark-test-check (string-search "x++" (quillmark-test-message-shown prefix))
                            "the error shown does not name the refused pattern: %s"
                            (quillmark-test-message-shown prefix)))

    ;; A save of a configuration that loads changes the diagnostics of open documents.
    (quillmark-test-save-config "templates: {ban: ['\\bcake\\b']}")
    (quillmark-test-check (quillmark-test-wait (lambda () (member "template" (quillmark-test-codes 3))))
                          "saving vorne-style.yml did not reload it: the banned template phrase is not flagged (%s)"
                          (quillmark-test-codes 3))
    (eglot-shutdown server)))

(defun quillmark-test-dump-events ()
  (when-let ((server (ignore-errors (with-current-buffer (get-file-buffer "notes.md")
                                      (eglot-current-server)))))
    (with-current-buffer (jsonrpc-events-buffer server)
      (message "eglot's event log:\n%s" (buffer-string)))))

(condition-case failure
    (progn
      (quillmark-test-run)
      (princ (concat "PASS: Emacs with eglot and editors/emacs/quillmark.el: diagnostics, em-dash "
                     "setting after eglot's configuration change, quick fix, load errors shown, "
                     "a saved configuration reloads\n"))
      (kill-emacs 0))
  (error
   (princ (format "FAIL: %s\n" (if (eq (car failure) 'quillmark-test-failure)
                                   (cadr failure)
                                 (error-message-string failure))))
   (quillmark-test-dump-events)
   (kill-emacs 1)))

;;; client_test.el ends here
