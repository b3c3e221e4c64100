-- Neovim's own language-server client on the whole of a tree of two sources, only some of whose
-- files are open: the diagnostics of a file never opened, held by the client without loading
-- it; a missing script created on disk, which Neovim 0.7 does not watch, so that its problem
-- goes at the next check; a source renamed from the top-level file, which changes its own
-- file too (closed before the rename); and the outline of a source's file. run_session.py
-- builds the tree in PMC_LSP_WORKSPACE, names the harness in PMC_LSP_HARNESS and the script's
-- text in PMC_LSP_SCRIPT. Each failed check prints a line starting "FAIL:" and Neovim ends
-- with status 1; when all pass it prints one summary line and ends with status 0.

local harness = os.getenv("PMC_LSP_HARNESS")
local workspace = os.getenv("PMC_LSP_WORKSPACE")
local topPath = workspace .. "/trace_sources.xml"
local alphaPath = workspace .. "/alpha.xml"
local betaPath = workspace .. "/beta.xml"
local scriptPath = workspace .. "/alpha_trace.py"
local here = debug.getinfo(1, "S").source:sub(2):match("^(.*[/\\])")
local helpers = dofile(here .. "helpers.lua")
local patience = helpers.patience
local say, check, need = helpers.say, helpers.check, helpers.need
local fail, waitFor, runStep = helpers.fail, helpers.waitFor, helpers.runStep

local function readFile(path)
  local file = assert(io.open(path, "rb"))
  local text = file:read("*a")
  file:close()
  return text
end
local function baseName(uri)
  return vim.fn.fnamemodify(vim.uri_to_fname(uri), ":t")
end
local function codes(diagnostics)
  local shown = {}
  for _, diagnostic in ipairs(diagnostics) do
    table.insert(shown, ("%d:%d %s"):format(diagnostic.range and diagnostic.range.start.line
      or diagnostic.lnum, diagnostic.range and diagnostic.range.start.character
      or diagnostic.col, tostring(diagnostic.code or (diagnostic.user_data
      and diagnostic.user_data.lsp and diagnostic.user_data.lsp.code))))
  end
  return "[" .. table.concat(shown, "; ") .. "]"
end
local function holds(diagnostics, code)
  for _, diagnostic in ipairs(diagnostics) do
    if diagnostic.code == code then return true end
  end
  return false
end

local topUri = vim.uri_from_fname(topPath)
local alphaUri = vim.uri_from_fname(alphaPath)
local betaUri = vim.uri_from_fname(betaPath)
local client, clientId, initResult, exitCode, exitSignal, topBuffer
local published = {} -- by the path of the file they are for: each list received

local function latest(uri)
  local lists = published[vim.uri_to_fname(uri)]
  return lists and lists[#lists]
end
local function lists(uri)
  return published[vim.uri_to_fname(uri)] or {}
end

local function request(method, params, buffer)
  local answer, problem = client.request_sync(method, params, patience, buffer)
  need(answer ~= nil, method .. ": no answer (" .. tostring(problem) .. ")")
  need(answer.err == nil, method .. ": error " .. vim.inspect(answer.err))
  return answer.result
end

-- A code action request is answered from the check of every change sent before it: once it is
-- answered, that check's diagnostics are published.
local function checkedAll()
  request("textDocument/codeAction", {
    textDocument = { uri = topUri },
    range = { start = { line = 0, character = 0 }, ["end"] = { line = 0, character = 0 } },
    context = { diagnostics = {} },
  }, topBuffer)
end

local function open(path)
  vim.cmd("edit " .. vim.fn.fnameescape(path))
  local buffer = vim.api.nvim_get_current_buf()
  need(vim.lsp.buf_attach_client(buffer, clientId), "could not attach " .. path)
  return buffer
end

runStep("initialize", function()
  local offered = vim.lsp.protocol.make_client_capabilities().workspace
  local watchers = offered.didChangeWatchedFiles
  say(("client capabilities: workspace/configuration %s, dynamic registration of watchers %s")
    :format(tostring(offered.configuration),
      tostring(watchers ~= nil and watchers.dynamicRegistration == true)))
  clientId = vim.lsp.start_client({
    name = "pmc",
    cmd = { harness, "lsp", "--stdio" },
    root_dir = workspace,
    workspace_folders = { { uri = vim.uri_from_fname(workspace), name = workspace } },
    handlers = {
      ["textDocument/publishDiagnostics"] = function(err, result, context, config)
        local path = vim.uri_to_fname(result.uri)
        published[path] = published[path] or {}
        table.insert(published[path], result.diagnostics)
        say(("publishDiagnostics %s: %d %s"):format(baseName(result.uri), #result.diagnostics,
          codes(result.diagnostics)))
        return vim.lsp.diagnostic.on_publish_diagnostics(err, result, context, config)
      end,
    },
    on_init = function(_, result)
      initResult = result
    end,
    on_exit = function(code, signal)
      exitCode, exitSignal = code, signal
    end,
  })
  need(clientId ~= nil, "the server did not start: " .. tostring(harness))
  waitFor("answer to initialize", function()
    return initResult ~= nil or exitCode ~= nil
  end)
  need(initResult ~= nil, "the server ended during initialize with status " .. tostring(exitCode))
  client = vim.lsp.get_client_by_id(clientId)
  topBuffer = open(topPath)
end)

runStep("closed file", function()
  need(topBuffer ~= nil, "closed file: trace_sources.xml is not open")
  -- Where Neovim keeps the diagnostics of a file: the buffer of its URI, which it makes, listed
  -- but not loaded, for a file no window shows.
  local betaBuffer = vim.uri_to_bufnr(betaUri)
  waitFor("diagnostics of beta.xml, never opened", function()
    return #vim.diagnostic.get(betaBuffer) > 0
  end)
  local shown = vim.diagnostic.get(betaBuffer)
  local loaded = vim.api.nvim_buf_is_loaded(betaBuffer)
  say(("closed file: Neovim holds %d diagnostic(s) of beta.xml, buffer loaded %s: %d:%d-%d %s %s")
    :format(#shown, tostring(loaded), shown[1].lnum, shown[1].col, shown[1].end_col,
      tostring(shown[1].user_data and shown[1].user_data.lsp.code), shown[1].message))
  check(not loaded, "Neovim loaded beta.xml to hold its diagnostics")
  check(#shown == 1, #shown .. " diagnostics of beta.xml, not 1")
  -- The misspelt attribute, counted from the file's bytes: line 9, after 63 bytes.
  local line, byte
  local index = 0
  for text in readFile(betaPath):gmatch("([^\n]*)\n") do
    local at = text:find('rmw_msk="', 1, true)
    if at then line, byte = index, at - 1 end
    index = index + 1
  end
  check(shown[1].lnum == line and shown[1].col == byte and shown[1].end_col == byte + #"rmw_msk",
    ("the diagnostic of beta.xml stands at %d:%d-%d, not on rmw_msk at %d:%d-%d"):format(
      shown[1].lnum, shown[1].col, shown[1].end_col, line, byte, byte + #"rmw_msk"))
  check(shown[1].user_data and shown[1].user_data.lsp.code == "PMC702",
    "the diagnostic of beta.xml is not PMC702")
  -- The other closed file holds the problem of its missing script.
  local alpha = latest(alphaUri)
  check(alpha ~= nil and holds(alpha, "PMC503"), "alpha.xml, never opened, has no PMC503")
  say(("closed file: alpha.xml holds %s"):format(codes(alpha or {})))
end)

runStep("script created", function()
  need(topBuffer ~= nil, "script created: trace_sources.xml is not open")
  -- The check that opening trace_sources.xml asked for is over before the script is made, so
  -- that no check is left to read it from disk.
  checkedAll()
  need(holds(latest(alphaUri) or {}, "PMC503"),
    "script created: no PMC503 on alpha.xml")
  local file = assert(io.open(scriptPath, "wb"))
  file:write(os.getenv("PMC_LSP_SCRIPT"))
  file:close()
  -- Neovim 0.7 registers no watchers, so nothing tells the server of the new file; the next
  -- check reads it from disk. The check runs after the answer below only if something changed.
  checkedAll()
  local before = latest(alphaUri)
  say(("script created: alpha_trace.py written; no watcher in Neovim 0.7, alpha.xml still holds %s")
    :format(codes(before)))
  check(holds(before, "PMC503"), "the PMC503 went with no watcher and no change")
  -- An edit of an open buffer: a blank line at the end of trace_sources.xml, saved.
  local lines = vim.api.nvim_buf_line_count(topBuffer)
  vim.api.nvim_buf_set_lines(topBuffer, lines, lines, true, { "" })
  vim.api.nvim_buf_call(topBuffer, function()
    vim.cmd("silent write")
  end)
  waitFor("empty diagnostics of alpha.xml after an edit of trace_sources.xml", function()
    return #latest(alphaUri) == 0
  end)
  say("script created: the PMC503 went at the next check, after an edit and save of "
    .. "trace_sources.xml (path: no watcher, next check)")
end)

runStep("outline", function()
  local betaBuffer = open(betaPath)
  local symbols = request("textDocument/documentSymbol", { textDocument = { uri = betaUri } },
    betaBuffer)
  need(type(symbols) == "table" and #symbols > 0, "outline of beta.xml: " .. vim.inspect(symbols))
  local kinds = vim.lsp.protocol.SymbolKind
  local lines = {}
  local function walk(list, depth)
    for _, symbol in ipairs(list) do
      table.insert(lines, ("%s%s (%s)"):format(("  "):rep(depth), symbol.name,
        tostring(kinds[symbol.kind] or symbol.kind)))
      walk(symbol.children or {}, depth + 1)
    end
  end
  walk(symbols, 0)
  say("outline of beta.xml:")
  for _, line in ipairs(lines) do
    say("  " .. line)
  end
  local text = table.concat(lines, "\n")
  check(text:find("PMC_STRAPS", 1, true) and text:find("    PMC_SOFT_STRAP", 1, true)
    and text:find("      STH_DBG_MSG_EN", 1, true),
    "the outline does not nest register set, register and field")
end)

runStep("rename", function()
  need(topBuffer ~= nil, "rename: trace_sources.xml is not open")
  -- alpha.xml opened and closed again: the rename must change it on the server's reading of it
  -- from disk, as a file no window shows.
  local alphaBuffer = open(alphaPath)
  vim.cmd("bwipeout " .. alphaBuffer)
  vim.api.nvim_set_current_buf(topBuffer)
  local line
  for index, text in ipairs(vim.api.nvim_buf_get_lines(topBuffer, 0, -1, true)) do
    local at = text:find('instanceName="alpha"', 1, true)
    if at then
      line = index
      vim.api.nvim_win_set_cursor(0, { index, at - 1 + #'instanceName="a' })
    end
  end
  need(line ~= nil, "trace_sources.xml names no source alpha")
  local before = { [topUri] = #lists(topUri), [alphaUri] = #lists(alphaUri) }
  vim.lsp.buf.rename("gamma")
  waitFor("the rename in trace_sources.xml", function()
    return vim.api.nvim_buf_get_lines(topBuffer, line - 1, line, true)[1]
      :find('instanceName="gamma"', 1, true) ~= nil
  end)
  -- Neovim applies the edit of a file no window shows to its buffer, loaded for it and left
  -- unsaved: saved here, the source's file first, then the top-level file.
  alphaBuffer = vim.uri_to_bufnr(alphaUri)
  local alphaText = table.concat(vim.api.nvim_buf_get_lines(alphaBuffer, 0, -1, true), "\n")
  say(("rename: trace_sources.xml now reads %s"):format(
    vim.trim(vim.api.nvim_buf_get_lines(topBuffer, line - 1, line, true)[1])))
  say(("rename: alpha.xml (closed) now reads %s"):format(vim.trim(alphaText:match(
    "[^\n]*<trace_source [^\n]*") or "")))
  check(alphaText:find('<trace_source name="gamma">', 1, true),
    "the rename did not change alpha.xml's name")
  vim.api.nvim_buf_call(alphaBuffer, function()
    vim.cmd("silent write")
  end)
  vim.api.nvim_buf_call(topBuffer, function()
    vim.cmd("silent write")
  end)
  checkedAll()
  check(readFile(alphaPath):find('<trace_source name="gamma">', 1, true),
    "alpha.xml on disk does not read gamma")
  check(readFile(topPath):find('instanceName="gamma" configPath="alpha.xml"', 1, true),
    "trace_sources.xml on disk does not read gamma")
  local interim = false
  for _, uri in ipairs({ topUri, alphaUri }) do
    for index = before[uri] + 1, #lists(uri) do
      if holds(lists(uri)[index], "PMC302") then interim = true end
    end
    check(not holds(latest(uri) or {}, "PMC302"), baseName(uri) .. " holds PMC302 after the rename")
  end
  say(("rename: no PMC302 after it (alpha.xml %s, trace_sources.xml %s; PMC302 in between %s)")
    :format(codes(latest(alphaUri) or {}), codes(latest(topUri) or {}), tostring(interim)))
end)

runStep("shutdown", function()
  need(client ~= nil, "shutdown: no client")
  client.stop()
  waitFor("end of the server after shutdown and exit", function()
    return exitCode ~= nil
  end)
  say(("server ended: status %d, signal %d"):format(exitCode, exitSignal))
  check(exitCode == 0 and exitSignal == 0, "the server did not end with status 0")
end)

if helpers.failures == 0 then
  say("neovim session: all checks passed")
  vim.cmd("qall!")
else
  say(("neovim session: %d check(s) failed"):format(helpers.failures))
  if clientId ~= nil and exitCode == nil then vim.lsp.stop_client(clientId, true) end
  vim.cmd("cquit 1")
end
