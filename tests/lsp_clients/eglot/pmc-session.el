;;; pmc-session.el --- what the eglot sessions share: checks, steps and the idle loop  -*- lexical-binding: t -*-

;; Loaded by session.el and workspace.el from their own folder.  A failed check prints a line
;; starting "FAIL:" and counts in `pmc-session-failures'; `pmc-need' also stops the step.

(require 'cl-lib)
(require 'subr-x)

(defvar pmc-session-failures 0)
;; How long to wait for the server: generous, so that a slow machine never fails; nothing here
;; is a measure of speed.
(defvar pmc-session-patience 20)

(defun pmc-say (format-string &rest arguments)
  (princ (concat (apply #'format format-string arguments) "\n")))

(defun pmc-fail (format-string &rest arguments)
  (setq pmc-session-failures (1+ pmc-session-failures))
  (pmc-say "FAIL: %s" (apply #'format format-string arguments)))

(defun pmc-check (ok format-string &rest arguments)
  (unless ok (apply #'pmc-fail format-string arguments))
  ok)

;; A step stops at the first check that the rest of it depends on.
(define-error 'pmc-step-stopped "Step stopped")

(defun pmc-need (ok format-string &rest arguments)
  (unless ok
    (apply #'pmc-fail format-string arguments)
    (signal 'pmc-step-stopped nil))
  ok)

(defun pmc-idle ()
  "Run the idle timers, as Emacs does when the user pauses; a batch Emacs is never idle of
itself, and eglot sends a change (and a request after it) only from an idle timer."
  (dolist (timer (copy-sequence timer-idle-list))
    (timer-event-handler timer)))

(defun pmc-wait-for (what predicate)
  "Wait, idle, until PREDICATE answers non-nil, handling the server's messages, the timers and
the file notifications meanwhile (a batch Emacs built with file notification reads them as
events); the step stops when the patience runs out first."
  (let ((deadline (+ (float-time) pmc-session-patience)))
    (while (and (not (funcall predicate)) (< (float-time) deadline))
      (pmc-idle)
      (accept-process-output nil 0.02)
      (read-event nil nil 0.02))
    (pmc-need (funcall predicate) "no %s within %d s" what pmc-session-patience)))

(defmacro pmc-step (name &rest body)
  (declare (indent 1))
  `(condition-case problem
       (progn ,@body)
     (pmc-step-stopped nil)
     (error (pmc-fail "%s: %S" ,name problem))))

(defun pmc-open (path)
  "Visit PATH as C-x C-f does, the end of that command included (which is when
eglot-ensure connects), and answer its buffer once eglot manages it."
  (let ((buffer (find-file path)))
    (switch-to-buffer buffer)
    (run-hooks 'post-command-hook)
    (pmc-wait-for (format "eglot managing %s" (file-name-nondirectory path))
                  (lambda () (with-current-buffer buffer
                               (and (bound-and-true-p eglot--managed-mode)
                                    (eglot-current-server)))))
    buffer))

(defun pmc-goto (needle skip)
  "Put point SKIP characters after the first NEEDLE of the buffer."
  (goto-char (point-min))
  (pmc-need (search-forward needle nil t) "the buffer holds no %s" needle)
  (goto-char (+ (match-beginning 0) skip)))

(provide 'pmc-session)
