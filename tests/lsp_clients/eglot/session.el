;;; session.el --- one editing session of Emacs' eglot through pmc-host lsp  -*- lexical-binding: t -*-

;; Runs in `emacs --batch -Q' on the broken tree that run_session.py builds in
;; PMC_LSP_WORKSPACE (its pmc.xml at PMC_LSP_SOURCE_FILE, in a folder below the top-level file), with the init.el block of docs/editors.md in PMC_LSP_RECIPE, the harness
;; first on PATH and the text that the harness's check prints for the tree's one mistake in
;; PMC_LSP_GCC_MESSAGE.  Each file is opened as a user opens it, so the recipe starts the
;; server: the diagnostic where the mistake stands, its quick fix applied and the diagnostic
;; gone, hover, completion and definition, and a clean shutdown.  Each failed check prints a
;; line starting "FAIL:" and Emacs ends with status 1; when all pass it prints one summary line
;; and ends with status 0.  Without eglot it ends with status 77 (skipped).

(load (expand-file-name "pmc-session.el" (file-name-directory load-file-name)) nil t)

(require 'package)
;; Where Debian's elpa-* packages are, which -Q leaves out with the rest of the site's start-up.
(when (file-directory-p "/usr/share/emacs/site-lisp/elpa")
  (add-to-list 'package-directory-list "/usr/share/emacs/site-lisp/elpa"))
(package-initialize)
(unless (require 'eglot nil t)
  (pmc-say "eglot not found; the eglot session is skipped")
  (kill-emacs 77))
(pmc-say "eglot %s, Emacs %s"
         (let ((package (cadr (assq 'eglot package-alist))))
           (if package (package-version-join (package-desc-version package)) "(built in)"))
         emacs-version)

(defvar pmc-workspace (file-name-as-directory (getenv "PMC_LSP_WORKSPACE")))
(defvar pmc-gcc-message (getenv "PMC_LSP_GCC_MESSAGE"))
(defvar pmc-top-path (expand-file-name "trace_sources.xml" pmc-workspace))
(defvar pmc-source-path (expand-file-name (getenv "PMC_LSP_SOURCE_FILE") pmc-workspace))
(load (getenv "PMC_LSP_RECIPE") nil t)

;; Every list of diagnostics the server publishes, by the buffer it is for (found as eglot
;; finds it), observed on its way to eglot's own handler.
(defvar pmc-published (make-hash-table :test #'eq))
(advice-add 'eglot-handle-notification :before
            (lambda (_server method &rest params)
              (when-let* (((eq method 'textDocument/publishDiagnostics))
                          (buffer (find-buffer-visiting
                                   (eglot--uri-to-path (plist-get params :uri)))))
                (puthash buffer (append (gethash buffer pmc-published)
                                        (list (plist-get params :diagnostics)))
                         pmc-published))))

;; After shutdown and exit, the server ends of itself; Emacs 28's jsonrpc kills it at once
;; instead of waiting for it, so the session waits here first, as a patient client would.
(advice-add 'jsonrpc-shutdown :before
            (lambda (connection &rest _)
              (let ((process (jsonrpc--process connection)))
                (pmc-wait-for "end of the server after shutdown and exit"
                              (lambda () (not (process-live-p process)))))))

(defun pmc-completion-labels ()
  "What completion-at-point offers at point, from eglot's table, for the text before point."
  (let ((found (eglot-completion-at-point)))
    (pmc-need found "completion: eglot offers no completion here")
    (let ((prefix (buffer-substring-no-properties (nth 0 found) (point))))
      (mapcar #'substring-no-properties (all-completions prefix (nth 2 found))))))

(defvar pmc-server nil)
(defvar pmc-source-buffer nil)

(pmc-step "diagnostics"
  (setq pmc-source-buffer (pmc-open pmc-source-path))
  (setq pmc-server (eglot-current-server))
  (with-current-buffer pmc-source-buffer
    (pmc-check (eq major-mode 'nxml-mode) "pmc.xml is in %s, not nxml-mode" major-mode)
    (pmc-check (eq (coding-system-eol-type buffer-file-coding-system) 1)
               "Emacs did not read pmc.xml as CRLF text")
    (pmc-check (equal (expand-file-name (project-root (eglot--project pmc-server)))
                      (expand-file-name pmc-workspace))
               "the server's project is %s, not the tree" (eglot--project pmc-server))
    (pmc-wait-for "diagnostics of pmc.xml" (lambda () (flymake-diagnostics)))
    (let* ((diagnostics (flymake-diagnostics))
           (diagnostic (car diagnostics))
           (want (concat "pmc [PMC702]: " pmc-gcc-message)))
      (pmc-say "diagnostic: %s at %d-%d: %s" (flymake-diagnostic-type diagnostic)
               (flymake-diagnostic-beg diagnostic) (flymake-diagnostic-end diagnostic)
               (flymake-diagnostic-text diagnostic))
      (pmc-need (= (length diagnostics) 1) "pmc.xml: %d diagnostics, not 1" (length diagnostics))
      (pmc-check (eq (flymake-diagnostic-type diagnostic) 'eglot-warning)
                 "the diagnostic is a %s, not a warning" (flymake-diagnostic-type diagnostic))
      (pmc-check (equal (flymake-diagnostic-text diagnostic) want)
                 "the diagnostic says %S, not %S" (flymake-diagnostic-text diagnostic) want)
      ;; Where Emacs shows it: the characters of "rmw_msk", after letters of two, three and
      ;; four UTF-8 bytes on its line.
      (pmc-goto "rmw_msk=\"" 0)
      (pmc-check (and (= (flymake-diagnostic-beg diagnostic) (point))
                      (= (flymake-diagnostic-end diagnostic) (+ (point) (length "rmw_msk"))))
                 "the diagnostic covers %d-%d, not rmw_msk at %d-%d"
                 (flymake-diagnostic-beg diagnostic) (flymake-diagnostic-end diagnostic)
                 (point) (+ (point) (length "rmw_msk"))))))

(pmc-step "completion"
  (pmc-need pmc-source-buffer "completion: pmc.xml is not open")
  (with-current-buffer pmc-source-buffer
    ;; The attributes of the register after the non-ASCII text of its line.
    (pmc-goto "--><register " (length "--><register "))
    (let ((labels (pmc-completion-labels)))
      (pmc-say "completion in <register: %s" (string-join labels ", "))
      (pmc-check (member "rmw_mask" labels) "attribute completion lacks rmw_mask")
      (pmc-check (not (or (member "offset" labels) (member "value" labels)))
                 "attribute completion offers attributes already written"))
    ;; The values of a register's command.
    (pmc-goto "command=\"" (length "command=\""))
    (let ((labels (pmc-completion-labels)))
      (pmc-say "completion in command=\": %s" (string-join labels ", "))
      (pmc-check (and (member "write" labels) (member "read" labels))
                 "value completion of command lacks write or read"))))

(pmc-step "quick fix"
  (pmc-need pmc-source-buffer "quick fix: pmc.xml is not open")
  (with-current-buffer pmc-source-buffer
    (let ((diagnostic (car (flymake-diagnostics)))
          (lists (length (gethash pmc-source-buffer pmc-published))))
      (pmc-need diagnostic "quick fix: no diagnostic to fix")
      ;; As C-u M-x eglot-code-actions RET quickfix RET RET with the cursor in the misspelt
      ;; name: of its quick fixes (the fix, then disabling the rule for the element or the
      ;; file) eglot offers the preferred one as the default, which RET takes.  (eglot 1.9's
      ;; eglot-code-action-quickfix only lists the actions.)
      (goto-char (+ (flymake-diagnostic-beg diagnostic) 2))
      (let ((last-nonmenu-event ?\r)
            (offered nil))
        (cl-letf (((symbol-function 'completing-read)
                   (lambda (_prompt collection &optional _predicate _require _initial _history
                                    default &rest _)
                     (setq offered (mapcar #'car collection))
                     default)))
          (eglot-code-actions (point) nil "quickfix" t))
        (pmc-say "quick fixes offered: %s" (string-join offered "; "))
        (pmc-check (= (length offered) 3) "three quick fixes offered, not %S" offered))
      (pmc-goto "<register name=\"PMC_SOFT_STRAP\"" 0)
      (let ((line (buffer-substring-no-properties (line-beginning-position)
                                                  (line-end-position))))
        (pmc-say "after the quick fix: %s" (string-trim line))
        (pmc-check (and (string-search "rmw_mask=\"0x00000002\"" line)
                        (not (string-search "rmw_msk" line)))
                   "after the quick fix the line reads %S" line))
      (pmc-wait-for "empty diagnostics of pmc.xml after the quick fix"
                    (lambda ()
                      (let ((published (gethash pmc-source-buffer pmc-published)))
                        (and (> (length published) lists)
                             (seq-empty-p (car (last published)))))))
      (pmc-wait-for "Flymake showing no diagnostic in pmc.xml"
                    (lambda () (null (flymake-diagnostics))))
      (pmc-check (buffer-modified-p) "the quick fix saved pmc.xml"))))

(pmc-step "hover"
  (pmc-need pmc-source-buffer "hover: pmc.xml is not open")
  (with-current-buffer pmc-source-buffer
    (pmc-goto "<register name=\"PMC_CFG\"" (length "<reg"))
    ;; What ElDoc shows, from eglot's own hover function.
    (let (shown)
      (eglot-hover-eldoc-function (lambda (info &rest _) (setq shown (or info ""))))
      (pmc-wait-for "hover" (lambda () shown))
      (pmc-say "hover: %s" (car (split-string shown "\n")))
      (pmc-check (string-search "register" shown) "hover does not name the element: %S" shown)
      (pmc-check (string-search "One register of the set." shown)
                 "hover lacks the element's help text: %S" shown)
      (pmc-check (not (string-search "`" shown))
                 "hover to a client that reads only plain text holds Markdown: %S" shown))))

(pmc-step "definition"
  (pmc-need pmc-server "definition: no server")
  (let ((top (pmc-open pmc-top-path)))
    (pmc-check (eq (eglot-current-server) pmc-server)
               "trace_sources.xml has a server of its own, not pmc.xml's")
    (pmc-wait-for "diagnostics of trace_sources.xml" (lambda () (gethash top pmc-published)))
    (pmc-check (null (flymake-diagnostics)) "trace_sources.xml shows diagnostics")
    (pmc-goto "configPath=\"" (length "configPath=\"pm"))
    ;; M-. : the one definition is shown at once, in the selected window.
    (xref-find-definitions "LSP identifier at point")
    (let ((shown (window-buffer (selected-window))))
      (pmc-say "definition: %s at %d" (buffer-file-name shown) (window-point))
      (pmc-check (eq shown pmc-source-buffer)
                 "definition shows %s, not pmc.xml's buffer" (buffer-file-name shown))
      (pmc-check (= (window-point) 1) "definition leads to %d, not to the file's start"
                 (window-point)))))

(pmc-step "shutdown"
  (pmc-need pmc-server "shutdown: no server")
  (let ((process (jsonrpc--process pmc-server)))
    (eglot-shutdown pmc-server nil pmc-session-patience t)
    (pmc-say "server ended: %s, status %d" (process-status process) (process-exit-status process))
    (pmc-check (and (eq (process-status process) 'exit) (= (process-exit-status process) 0))
               "the server did not end with status 0")))

(if (= pmc-session-failures 0)
    (progn (pmc-say "eglot session: all checks passed")
           (kill-emacs 0))
  (pmc-say "eglot session: %d check(s) failed" pmc-session-failures)
  (kill-emacs 1))

;;; session.el ends here
