;;; workspace.el --- eglot on the whole of a tree, only some of its files visited  -*- lexical-binding: t -*-

;; Runs in `emacs --batch -Q' on the tree of two sources that run_session.py builds in
;; PMC_LSP_WORKSPACE, with the init.el block of docs/editors.md in PMC_LSP_RECIPE, the harness
;; first on PATH and the text of alpha's missing script in PMC_LSP_SCRIPT.  Only the top-level
;; file is visited at first: what eglot does with the diagnostics of a file no buffer visits,
;; and what it shows once the file is visited; the script created on disk, which eglot watches
;; for the server (dynamic registration, through file-notify), so that its problem goes without
;; any edit; the outline of a source's file; and a source renamed from the top-level file,
;; which changes its own file too (closed before the rename).  Each failed check prints a line
;; starting "FAIL:" and Emacs ends with status 1; when all pass it prints one summary line and
;; ends with status 0.  Without eglot it ends with status 77 (skipped).

(load (expand-file-name "pmc-session.el" (file-name-directory load-file-name)) nil t)

(require 'package)
;; Where Debian's elpa-* packages are, which -Q leaves out with the rest of the site's start-up.
(when (file-directory-p "/usr/share/emacs/site-lisp/elpa")
  (add-to-list 'package-directory-list "/usr/share/emacs/site-lisp/elpa"))
(package-initialize)
(unless (require 'eglot nil t)
  (pmc-say "eglot not found; the eglot session is skipped")
  (kill-emacs 77))
(pmc-say "eglot %s, Emacs %s, file notification %s"
         (let ((package (cadr (assq 'eglot package-alist))))
           (if package (package-version-join (package-desc-version package)) "(built in)"))
         emacs-version file-notify--library)

(defvar pmc-workspace (file-name-as-directory (getenv "PMC_LSP_WORKSPACE")))
(defvar pmc-top-path (expand-file-name "trace_sources.xml" pmc-workspace))
(defvar pmc-alpha-path (expand-file-name "alpha.xml" pmc-workspace))
(defvar pmc-beta-path (expand-file-name "beta.xml" pmc-workspace))
(defvar pmc-script-path (expand-file-name "alpha_trace.py" pmc-workspace))
(load (getenv "PMC_LSP_RECIPE") nil t)

;; Every list of diagnostics the server publishes, by the name of the file it is for (whether a
;; buffer visits it or not), observed on its way to eglot's own handler.
(defvar pmc-published (make-hash-table :test #'equal))
(defun pmc-codes (diagnostics)
  (format "[%s]"
          (mapconcat (lambda (diagnostic)
                       (let ((start (plist-get (plist-get diagnostic :range) :start)))
                         (format "%d:%d %s" (plist-get start :line) (plist-get start :character)
                                 (plist-get diagnostic :code))))
                     diagnostics "; ")))
(defun pmc-lists (path) (gethash (file-name-nondirectory path) pmc-published))
(defun pmc-latest (path) (car (last (pmc-lists path))))
(defun pmc-holds (diagnostics code)
  (seq-some (lambda (diagnostic) (equal (plist-get diagnostic :code) code)) diagnostics))
(advice-add 'eglot-handle-notification :before
            (lambda (_server method &rest params)
              (when (eq method 'textDocument/publishDiagnostics)
                (let ((path (eglot--uri-to-path (plist-get params :uri)))
                      (diagnostics (append (plist-get params :diagnostics) nil)))
                  (puthash (file-name-nondirectory path)
                           (append (pmc-lists path) (list diagnostics)) pmc-published)
                  (pmc-say "publishDiagnostics %s: %d %s%s" (file-name-nondirectory path)
                           (length diagnostics) (pmc-codes diagnostics)
                           (if (find-buffer-visiting path) "" " (no buffer visits it)"))))))

;; What eglot tells the server of files changed on disk.
(defvar pmc-watched-changes nil)
(advice-add 'jsonrpc-notify :before
            (lambda (_connection method params)
              (when (eq method :workspace/didChangeWatchedFiles)
                (push params pmc-watched-changes))))
(advice-add 'eglot-register-capability :after
            (lambda (server method id &rest options)
              (when (eq method 'workspace/didChangeWatchedFiles)
                (pmc-say "registerCapability %s: %s; eglot watches %d folder(s)" id
                         (mapconcat (lambda (watcher) (plist-get watcher :globPattern))
                                    (plist-get options :watchers) ", ")
                         (length (gethash id (eglot--file-watches server)))))))

;; After shutdown and exit, the server ends of itself; Emacs 28's jsonrpc kills it at once
;; instead of waiting for it, so the session waits here first, as a patient client would.
(advice-add 'jsonrpc-shutdown :before
            (lambda (connection &rest _)
              (let ((process (jsonrpc--process connection)))
                (pmc-wait-for "end of the server after shutdown and exit"
                              (lambda () (not (process-live-p process)))))))

(defun pmc-checked-all (buffer)
  "Send what eglot holds back, then ask for BUFFER's code actions: the server answers them from
the check of every change sent before, whose diagnostics are published by then."
  (pmc-idle)
  (with-current-buffer buffer
    (jsonrpc-request pmc-server :textDocument/codeAction
                     (list :textDocument (eglot--TextDocumentIdentifier)
                           :range (list :start (list :line 0 :character 0)
                                        :end (list :line 0 :character 0))
                           :context (list :diagnostics [])))))

(defun pmc-file-text (path)
  (with-temp-buffer
    (insert-file-contents path)
    (buffer-string)))

(defvar pmc-server nil)
(defvar pmc-top-buffer nil)

(pmc-step "closed file"
  (setq pmc-top-buffer (pmc-open pmc-top-path))
  (setq pmc-server (eglot-current-server))
  (pmc-wait-for "diagnostics of beta.xml, never visited"
                (lambda () (pmc-latest pmc-beta-path)))
  (pmc-check (pmc-holds (pmc-latest pmc-beta-path) "PMC702") "beta.xml has no PMC702")
  (pmc-check (pmc-holds (pmc-latest pmc-alpha-path) "PMC503") "alpha.xml has no PMC503")
  (pmc-check (null (find-buffer-visiting pmc-beta-path)) "a buffer visits beta.xml")
  ;; eglot 1.9 hands diagnostics to Flymake, which holds them by buffer only: those of a file
  ;; no buffer visits are dropped (eglot logs "Diagnostics received for unvisited").
  (pmc-say "closed file: eglot received the PMC702 of beta.xml with no buffer visiting it and dropped it (Flymake keeps diagnostics by buffer)")
  (let ((beta (pmc-open pmc-beta-path)))
    (with-current-buffer beta
      ;; Every publication that the visit causes has come once its code actions are answered.
      (pmc-checked-all beta)
      ;; The server publishes a document's diagnostics again when it is opened, though they are
      ;; unchanged since they were sent while no buffer visited it.
      (pmc-check (>= (length (pmc-lists pmc-beta-path)) 2)
                 "beta.xml's diagnostics were not published again at its visit")
      (pmc-say "closed file: visited; the server published its %d diagnostic(s) again at didOpen"
               (length (pmc-latest pmc-beta-path)))
      ;; Flymake asks eglot for them when it runs, at once in an editor that is left idle; a
      ;; batch Emacs is never idle, so it is started here.
      (flymake-start)
      (pmc-wait-for "Flymake showing the diagnostic of beta.xml once visited"
                    (lambda () (flymake-diagnostics)))
      (let ((diagnostic (car (flymake-diagnostics))))
        (pmc-say "closed file: Flymake shows %d diagnostic(s) of beta.xml: %s at line %d: %s"
                 (length (flymake-diagnostics)) (flymake-diagnostic-type diagnostic)
                 (line-number-at-pos (flymake-diagnostic-beg diagnostic))
                 (flymake-diagnostic-text diagnostic))
        (pmc-goto "rmw_msk=\"" 0)
        (pmc-check (and (= (length (flymake-diagnostics)) 1)
                        (= (flymake-diagnostic-beg diagnostic) (point))
                        (= (flymake-diagnostic-end diagnostic) (+ (point) (length "rmw_msk"))))
                   "beta.xml shows %d diagnostics, the first at %d-%d, not rmw_msk at %d"
                   (length (flymake-diagnostics)) (flymake-diagnostic-beg diagnostic)
                   (flymake-diagnostic-end diagnostic) (point))))))

(pmc-step "outline"
  (let ((beta (find-buffer-visiting pmc-beta-path)))
    (pmc-need beta "outline: beta.xml is not visited")
    (with-current-buffer beta
      ;; What M-x imenu offers, from eglot's own index.
      (let ((index (funcall imenu-create-index-function))
            (lines nil))
        (cl-labels ((walk (entries depth)
                      (dolist (entry entries)
                        (push (concat (make-string (* 2 depth) ?\s) (car entry)) lines)
                        (when (and (consp (cdr entry)) (consp (cadr entry))
                                   (stringp (car (cadr entry))))
                          (walk (cdr entry) (1+ depth))))))
          (walk index 0))
        (setq lines (nreverse lines))
        (pmc-say "outline of beta.xml (imenu):")
        (dolist (line lines) (pmc-say "  %s" line))
        (pmc-check (and (seq-some (lambda (line) (string-search "STH_DBG_MSG_EN" line)) lines)
                        (seq-some (lambda (line) (string-search "PMC_STRAPS" line)) lines))
                   "the outline lacks the field or the register set")))))

(pmc-step "script created"
  (pmc-need (pmc-holds (pmc-latest pmc-alpha-path) "PMC503")
            "script created: no PMC503 on alpha.xml")
  (pmc-need (> (hash-table-count (eglot--file-watches pmc-server)) 0)
            "script created: eglot watches nothing for the server")
  (let ((coding-system-for-write 'utf-8-unix))
    (write-region (getenv "PMC_LSP_SCRIPT") nil pmc-script-path nil 'silent))
  (pmc-say "script created: alpha_trace.py written, no buffer edited")
  (pmc-wait-for "empty diagnostics of alpha.xml without any edit"
                (lambda () (null (pmc-latest pmc-alpha-path))))
  (let ((change (seq-find (lambda (params)
                            (string-suffix-p "/alpha_trace.py"
                                             (plist-get (aref (plist-get params :changes) 0)
                                                        :uri)))
                          (reverse pmc-watched-changes))))
    (pmc-check change "eglot sent no workspace/didChangeWatchedFiles for alpha_trace.py")
    (pmc-say "script created: the PMC503 went without any edit (path: watcher, eglot sent workspace/didChangeWatchedFiles type %s for alpha_trace.py)"
             (and change (plist-get (aref (plist-get change :changes) 0) :type)))))

(pmc-step "rename"
  (pmc-need pmc-top-buffer "rename: trace_sources.xml is not visited")
  ;; alpha.xml visited and killed again: the rename must reach a file no buffer visits.
  (kill-buffer (pmc-open pmc-alpha-path))
  (pmc-need (null (find-buffer-visiting pmc-alpha-path)) "alpha.xml is still visited")
  (let ((before (length (pmc-lists pmc-alpha-path))))
    (with-current-buffer pmc-top-buffer
      (switch-to-buffer pmc-top-buffer)
      (pmc-goto "instanceName=\"alpha\"" (length "instanceName=\"a"))
      ;; M-x eglot-rename RET gamma RET, and y when eglot asks to edit a file no buffer visits.
      (let ((asked nil))
        (cl-letf (((symbol-function 'y-or-n-p)
                   (lambda (prompt) (setq asked prompt) t)))
          (eglot-rename "gamma"))
        ;; The end of the command, when eglot-ensure manages the buffer the edit visited.
        (run-hooks 'post-command-hook)
        (pmc-say "rename: eglot asked %S, answered y"
                 (and asked (replace-regexp-in-string
                             (regexp-quote (directory-file-name pmc-workspace)) "…"
                             (string-trim asked)))))
      (let ((alpha (find-buffer-visiting pmc-alpha-path)))
        (pmc-need alpha "the rename left alpha.xml unvisited")
        (pmc-wait-for "eglot managing alpha.xml after the rename"
                      (lambda () (with-current-buffer alpha
                                   (bound-and-true-p eglot--managed-mode))))
        (pmc-checked-all pmc-top-buffer)
        (pmc-say "rename: trace_sources.xml now reads %s"
                 (progn (pmc-goto "configPath=\"alpha.xml\"" 0)
                        (string-trim (thing-at-point 'line t))))
        (with-current-buffer alpha
          (pmc-goto "<trace_source " 0)
          (pmc-say "rename: alpha.xml (closed; visited by eglot for the edit: modified %s, diagnostics %s) now reads %s"
                   (buffer-modified-p) (pmc-codes (pmc-latest pmc-alpha-path))
                   (string-trim (thing-at-point 'line t)))
          ;; eglot 1.9 decodes the URI's path byte by byte ("é" becomes the two raw bytes of its
          ;; UTF-8), so the buffer it visits for the edit may fall outside the project of the
          ;; tree and get a server of its own; the tree's server then reads the file from disk.
          (pmc-say "rename: eglot visits alpha.xml as %S, its server %s"
                   (file-name-nondirectory (directory-file-name
                                            (file-name-directory buffer-file-name)))
                   (if (eq (eglot-current-server) pmc-server) "the tree's"
                     "another (a second pmc-host lsp for that spelling of the folder)"))
          (pmc-say "rename: before any save, alpha.xml holds %s%s"
                   (pmc-codes (pmc-latest pmc-alpha-path))
                   (mapconcat (lambda (diagnostic) (concat " " (plist-get diagnostic :message)))
                              (pmc-latest pmc-alpha-path) ""))
          (pmc-check (string-search "<trace_source name=\"gamma\">" (buffer-string))
                     "the rename did not change alpha.xml's name")
          (save-buffer))
        (save-buffer)
        (pmc-checked-all pmc-top-buffer)
        ;; alpha.xml was saved from a buffer of the other server: the tree's server hears of it
        ;; through its watcher, whose event eglot sends when Emacs has read it.
        (pmc-wait-for "alpha.xml without PMC302 once saved"
                      (lambda () (not (pmc-holds (pmc-latest pmc-alpha-path) "PMC302"))))
        (pmc-check (string-search "<trace_source name=\"gamma\">" (pmc-file-text pmc-alpha-path))
                   "alpha.xml on disk does not read gamma")
        (pmc-check (string-search "instanceName=\"gamma\" configPath=\"alpha.xml\""
                                  (pmc-file-text pmc-top-path))
                   "trace_sources.xml on disk does not read gamma")
        (let ((interim (seq-some (lambda (list) (pmc-holds list "PMC302"))
                                 (nthcdr before (pmc-lists pmc-alpha-path)))))
          (dolist (path (list pmc-top-path pmc-alpha-path))
            (pmc-check (not (pmc-holds (pmc-latest path) "PMC302"))
                       "%s holds PMC302 after the rename" (file-name-nondirectory path)))
          (with-current-buffer alpha
            (pmc-check (null (flymake-diagnostics)) "Flymake shows diagnostics in alpha.xml"))
          (pmc-say "rename: no PMC302 after it (alpha.xml %s, trace_sources.xml %s; PMC302 in between %s)"
                   (pmc-codes (pmc-latest pmc-alpha-path)) (pmc-codes (pmc-latest pmc-top-path))
                   (if interim "t" "nil")))))))

(pmc-step "shutdown"
  (pmc-need pmc-server "shutdown: no server")
  ;; Any other server eglot started ends first, as M-x eglot-shutdown ends it.
  (dolist (server (cl-loop for servers being the hash-values of eglot--servers-by-project
                           append servers))
    (unless (eq server pmc-server)
      (eglot-shutdown server nil pmc-session-patience t)
      (pmc-say "another server ended: status %d"
               (process-exit-status (jsonrpc--process server)))))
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

;;; workspace.el ends here
