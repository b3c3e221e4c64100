-- One editing session in Neovim's own language-server client on a tree with one mistake: the
-- diagnostic where the mistake stands, its quick fix applied and the diagnostic gone, hover,
-- completion and definition, and a clean shutdown. run_session.py builds the tree and names it
-- in PMC_LSP_WORKSPACE, the harness in PMC_LSP_HARNESS and the text that the harness's check
-- prints for the mistake in PMC_LSP_GCC_MESSAGE. Each failed check prints a line
-- starting "FAIL:" and Neovim ends with status 1; when all pass it prints one summary line and
-- ends with status 0.

local harness = os.getenv("PMC_LSP_HARNESS")
local workspace = os.getenv("PMC_LSP_WORKSPACE")
local gccMessage = os.getenv("PMC_LSP_GCC_MESSAGE")
local topPath = workspace .. "/trace_sources.xml"
local pmcPath = workspace .. "/pmc.xml"
local here = debug.getinfo(1, "S").source:sub(2):match("^(.*[/\\])")
local helpers = dofile(here .. "helpers.lua")
local patience = helpers.patience
local say, check, need = helpers.say, helpers.check, helpers.need
local fail, waitFor, runStep = helpers.fail, helpers.waitFor, helpers.runStep

-- UTF-16 code units of UTF-8 text: one for each letter up to three bytes long, two (a
-- surrogate pair) for one of four bytes, none for continuation bytes.
local function utf16Units(text)
  local units = 0
  for i = 1, #text do
    local byte = text:byte(i)
    if byte < 0x80 or (byte >= 0xC0 and byte < 0xF0) then
      units = units + 1
    elseif byte >= 0xF0 then
      units = units + 2
    end
  end
  return units
end
local function letters(text)
  local count = 0
  for i = 1, #text do
    if text:byte(i) < 0x80 or text:byte(i) >= 0xC0 then count = count + 1 end
  end
  return count
end

local function readFile(path)
  local file = assert(io.open(path, "rb"))
  local text = file:read("*a")
  file:close()
  return text
end

local function place(at)
  return at.line .. ":" .. at.character
end
local function rangeText(range)
  return place(range.start) .. "-" .. place(range["end"])
end
local function baseName(uri)
  return vim.fn.fnamemodify(vim.uri_to_fname(uri), ":t")
end

-- The line (from 0) and byte offset of the first `needle` in the buffer, or nil.
local function findInBuffer(buffer, needle)
  for index, line in ipairs(vim.api.nvim_buf_get_lines(buffer, 0, -1, true)) do
    local at = line:find(needle, 1, true)
    if at then return index - 1, at - 1, line end
  end
end
-- The position parameters of the place `skip` bytes after the first `needle` in the buffer,
-- made by Neovim from the cursor as its own commands make them.
local function positionAt(buffer, needle, skip)
  local line, byte = findInBuffer(buffer, needle)
  need(line ~= nil, "the buffer holds no " .. needle)
  vim.api.nvim_set_current_buf(buffer)
  vim.api.nvim_win_set_cursor(0, { line + 1, byte + skip })
  return vim.lsp.util.make_position_params(0, "utf-16")
end

local client, clientId, pmcBuffer, pmcUri, initResult, exitCode, exitSignal
local published = {} -- by URI: each list received, with the time it came
local changesSent = {} -- the time of each didChange the client sent

local function latest(uri)
  local lists = published[uri]
  return lists and lists[#lists]
end

local function request(method, params, buffer)
  local answer, problem = client.request_sync(method, params, patience, buffer)
  need(answer ~= nil, method .. ": no answer (" .. tostring(problem) .. ")")
  need(answer.err == nil, method .. ": error " .. vim.inspect(answer.err))
  return answer.result
end

local function completionLabels(params, buffer)
  params.context = { triggerKind = 1 }
  local result = request("textDocument/completion", params, buffer)
  need(type(result) == "table", "completion: no list but " .. vim.inspect(result))
  local kinds = {}
  local labels = {}
  for _, item in ipairs(result.items or result) do
    kinds[item.label] = item.kind
    table.insert(labels, item.label)
  end
  return kinds, table.concat(labels, ", ")
end

-- What the fixture must hold for the checks below to mean anything, and where the server
-- must place its diagnostic: counted here from the file's bytes.
local expected = {}
runStep("fixture", function()
  local fixture = readFile(pmcPath)
  local index = 0
  for line in (fixture .. "\r\n"):gmatch("(.-)\r\n") do
    local at = line:find('rmw_msk="', 1, true)
    if at then
      local before = line:sub(1, at - 1)
      expected.line = index
      expected.startUnits = utf16Units(before)
      expected.endUnits = expected.startUnits + utf16Units("rmw_msk")
      expected.text = line
      need(utf16Units(before) ~= #before and utf16Units(before) ~= letters(before),
        "fixture: bytes, letters and UTF-16 units before the mistake must all differ")
      break
    end
    index = index + 1
  end
  need(expected.line ~= nil, "fixture: pmc.xml has no rmw_msk")
  need(not fixture:gsub("\r\n", ""):find("\n"), "fixture: pmc.xml has a line end other than CRLF")
end)

runStep("initialize", function()
  clientId = vim.lsp.start_client({
    name = "pmc",
    cmd = { harness, "lsp" },
    root_dir = workspace,
    workspace_folders = { { uri = vim.uri_from_fname(workspace), name = workspace } },
    handlers = {
      ["textDocument/publishDiagnostics"] = function(err, result, context, config)
        local lists = published[result.uri] or {}
        published[result.uri] = lists
        table.insert(lists, { diagnostics = result.diagnostics, at = vim.loop.hrtime() })
        local shown = {}
        for _, diagnostic in ipairs(result.diagnostics) do
          table.insert(shown, rangeText(diagnostic.range) .. " " .. tostring(diagnostic.code))
        end
        say(("publishDiagnostics %s: %d [%s]"):format(baseName(result.uri), #result.diagnostics,
          table.concat(shown, "; ")))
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
  local capabilities = initResult.capabilities
  local encoding = tostring(capabilities.positionEncoding)
  local server = initResult.serverInfo or {}
  say(("initialize: positionEncoding %s, server %s %s"):format(encoding, tostring(server.name),
    tostring(server.version)))
  check(encoding == "utf-16", "positionEncoding is " .. encoding
    .. ", not utf-16 for a client that offers none")
  -- Neovim's commands send only what the server says it answers.
  local announced = { code_action = "codeActionProvider", completion = "completionProvider",
    hover = "hoverProvider", goto_definition = "definitionProvider" }
  for name, capability in pairs(announced) do
    check(client.resolved_capabilities[name], "the server does not announce " .. capability)
  end
  local full = vim.lsp.protocol.TextDocumentSyncKind.Full
  check(client.resolved_capabilities.text_document_did_change == full,
    "the server does not ask for full text sync")

  -- didChange is sent after a pause in typing; its time starts the measure of the quick fix.
  local notify = client.notify
  client.notify = function(method, params)
    if method == "textDocument/didChange" then table.insert(changesSent, vim.loop.hrtime()) end
    return notify(method, params)
  end
end)

runStep("diagnostics", function()
  need(client ~= nil and expected.line ~= nil, "diagnostics: no client or no fixture")
  vim.cmd("edit " .. vim.fn.fnameescape(pmcPath))
  pmcBuffer = vim.api.nvim_get_current_buf()
  pmcUri = vim.uri_from_bufnr(pmcBuffer)
  check(vim.bo[pmcBuffer].fileformat == "dos", "Neovim did not read pmc.xml as CRLF text")
  need(vim.lsp.buf_attach_client(pmcBuffer, clientId), "could not attach pmc.xml")
  waitFor("diagnostics of pmc.xml", function()
    local last = latest(pmcUri)
    return last ~= nil and #last.diagnostics > 0
  end)
  local diagnostics = latest(pmcUri).diagnostics
  need(#diagnostics == 1,
    "pmc.xml: " .. #diagnostics .. " diagnostics, not 1: " .. vim.inspect(diagnostics))
  local diagnostic = diagnostics[1]
  local want = ("%d:%d-%d:%d"):format(expected.line, expected.startUnits, expected.line,
    expected.endUnits)
  say(("diagnostic: %s severity %s %s %s: %s"):format(rangeText(diagnostic.range),
    tostring(diagnostic.severity), tostring(diagnostic.code), tostring(diagnostic.source),
    tostring(diagnostic.message)))
  check(rangeText(diagnostic.range) == want,
    "the diagnostic covers " .. rangeText(diagnostic.range) .. ", not " .. want
      .. " (UTF-16 units)")
  check(diagnostic.severity == 2,
    "severity " .. tostring(diagnostic.severity) .. ", not 2 (warning)")
  check(diagnostic.code == "PMC702", "code " .. tostring(diagnostic.code) .. ", not PMC702")
  check(diagnostic.source == "pmc", "source " .. tostring(diagnostic.source) .. ", not pmc")
  check(diagnostic.message == gccMessage,
    "message " .. vim.inspect(diagnostic.message) .. ", not the check's "
      .. vim.inspect(gccMessage))
  local href = diagnostic.codeDescription and diagnostic.codeDescription.href or ""
  local page, anchor = href:match("^(file://[^#]+)#(.*)$")
  check(anchor == "pmc702-attributeignored", "codeDescription.href " .. vim.inspect(href)
    .. " does not lead to the rule's entry")
  check(page ~= nil and vim.loop.fs_stat(vim.uri_to_fname(page)) ~= nil,
    "codeDescription.href " .. vim.inspect(href) .. " names no file")

  -- Where Neovim itself shows it: the byte columns of "rmw_msk" in the buffer's line.
  local line, byte = findInBuffer(pmcBuffer, 'rmw_msk="')
  local shown = vim.diagnostic.get(pmcBuffer)
  need(#shown == 1, "Neovim shows " .. #shown .. " diagnostics in pmc.xml, not 1")
  check(shown[1].lnum == line and shown[1].col == byte and shown[1].end_col == byte + #"rmw_msk",
    ("Neovim shows the diagnostic at %d:%d-%d, not on the bytes %d:%d-%d of rmw_msk"):format(
      shown[1].lnum, shown[1].col, shown[1].end_col, line, byte, byte + #"rmw_msk"))
end)

runStep("completion of attributes", function()
  need(pmcBuffer ~= nil, "attribute completion: pmc.xml is not open")
  -- In the start tag of the misspelt register, after the non-ASCII text on its line. The place
  -- is the start of "name", which may be offered again as the name being typed there.
  local params = positionAt(pmcBuffer, "--><register ", #"--><register ")
  local kinds, labels = completionLabels(params, pmcBuffer)
  say(("completion at %s in <register : %s"):format(place(params.position), labels))
  check(kinds.rmw_mask == 10, "attribute completion lacks rmw_mask as a property (kind 10)")
  check(kinds.offset == nil and kinds.value == nil,
    "attribute completion offers attributes already written: " .. labels)
end)

runStep("quick fix", function()
  need(pmcBuffer ~= nil and #vim.diagnostic.get(pmcBuffer) == 1, "quick fix: no diagnostic to fix")
  -- As :lua vim.lsp.buf.code_action() asks: the cursor's place, the line's diagnostics.
  local shown = vim.diagnostic.get(pmcBuffer)[1]
  vim.api.nvim_set_current_buf(pmcBuffer)
  vim.api.nvim_win_set_cursor(0, { shown.lnum + 1, shown.col })
  local params = vim.lsp.util.make_range_params(0, "utf-16")
  params.context = {
    diagnostics = vim.lsp.diagnostic.get_line_diagnostics(pmcBuffer, shown.lnum, nil, clientId),
  }
  local actions = request("textDocument/codeAction", params, pmcBuffer)
  need(type(actions) == "table" and #actions > 0,
    "codeAction: nothing offered: " .. vim.inspect(actions))
  local action = actions[1]
  say(("code action: %s (%s, preferred %s)"):format(tostring(action.title), tostring(action.kind),
    tostring(action.isPreferred)))
  -- The fix first, then the two suppressions that a warning offers.
  check(#actions == 3, #actions .. " code actions, not 3")
  check(actions[2] and actions[2].title == "Disable PMC702 for this element"
    and actions[3] and actions[3].title == "Disable PMC702 in this file",
    "the suppressions follow the fix: " .. vim.inspect(actions))
  check(action.title == 'Change "rmw_msk" to "rmw_mask"',
    "code action title " .. vim.inspect(action.title))
  check(action.kind == "quickfix", "code action kind " .. tostring(action.kind))
  check(action.isPreferred == true, "the quick fix is not preferred")
  need(action.edit and action.edit.changes, "the quick fix has no edit")
  for uri in pairs(action.edit.changes) do
    check(vim.uri_to_fname(uri) == pmcPath, "the quick fix edits " .. uri)
  end

  local sentBefore = #changesSent
  vim.lsp.util.apply_workspace_edit(action.edit, "utf-16")
  local fixedLine =
    vim.api.nvim_buf_get_lines(pmcBuffer, expected.line, expected.line + 1, true)[1]
  local wantLine = expected.text:gsub('rmw_msk="', 'rmw_mask="', 1)
  check(fixedLine == wantLine, "after the quick fix the line reads " .. vim.inspect(fixedLine)
    .. ", not " .. vim.inspect(wantLine))
  waitFor("didChange after the quick fix", function()
    return #changesSent > sentBefore
  end)
  local changedAt = changesSent[sentBefore + 1]
  waitFor("empty diagnostics of pmc.xml after the quick fix", function()
    local last = latest(pmcUri)
    return last.at > changedAt and #last.diagnostics == 0
  end)
  local answeredAt
  for _, list in ipairs(published[pmcUri]) do
    if not answeredAt and list.at > changedAt and #list.diagnostics == 0 then
      answeredAt = list.at
    end
  end
  say(("quick fix: didChange to empty diagnostics in %.1f ms (information only)"):format(
    (answeredAt - changedAt) / 1e6))
  check(#vim.diagnostic.get(pmcBuffer) == 0, "Neovim still shows diagnostics in pmc.xml")
end)

runStep("hover", function()
  need(pmcBuffer ~= nil, "hover: pmc.xml is not open")
  local params = positionAt(pmcBuffer, '<register name="PMC_CFG"', #"<reg")
  local result = request("textDocument/hover", params, pmcBuffer)
  need(type(result) == "table" and type(result.contents) == "table",
    "hover: " .. vim.inspect(result))
  local value = tostring(result.contents.value)
  say(("hover at %s: %s"):format(place(params.position), value:match("^[^\n]*")))
  check(result.contents.kind == "markdown",
    "hover is " .. tostring(result.contents.kind) .. ", not markdown")
  check(value:find("register", 1, true) ~= nil,
    "hover does not name the element: " .. vim.inspect(value))
  check(value:find("One register of the set.", 1, true) ~= nil,
    "hover lacks the element's help text: " .. vim.inspect(value))
end)

runStep("completion of elements", function()
  need(pmcBuffer ~= nil, "element completion: pmc.xml is not open")
  local params = positionAt(pmcBuffer, '<field name="EN_DBG_MSG"', #"<")
  local kinds, labels = completionLabels(params, pmcBuffer)
  say(("completion at %s after < in a register: %s"):format(place(params.position), labels))
  check(kinds.field == 7, "element completion lacks field as a class (kind 7)")
  check(kinds.register == nil and kinds.register_set == nil,
    "element completion in a register offers what a register cannot hold")
end)

runStep("definition", function()
  need(client ~= nil and pmcBuffer ~= nil, "definition: pmc.xml is not open")
  vim.cmd("edit " .. vim.fn.fnameescape(topPath))
  local topBuffer = vim.api.nvim_get_current_buf()
  local topUri = vim.uri_from_bufnr(topBuffer)
  need(vim.lsp.buf_attach_client(topBuffer, clientId), "could not attach trace_sources.xml")
  waitFor("diagnostics of trace_sources.xml", function()
    return latest(topUri) ~= nil
  end)
  check(#latest(topUri).diagnostics == 0, "trace_sources.xml has diagnostics")
  local params = positionAt(topBuffer, 'configPath="', #'configPath="pm')
  local result = request("textDocument/definition", params, topBuffer)
  need(type(result) == "table", "definition: " .. vim.inspect(result))
  local location = result.uri and result or result[1]
  need(location ~= nil and location.uri ~= nil,
    "definition: no location in " .. vim.inspect(result))
  local fileUri = vim.uri_from_fname(pmcPath)
  say(("definition at %s: %s %s%s"):format(place(params.position), location.uri,
    rangeText(location.range),
    location.uri == fileUri and "" or " (Neovim spells it " .. fileUri .. ")"))
  -- Neovim jumps to the buffer of the path the URI decodes to: pmc.xml's own, already open.
  check(vim.uri_to_fname(location.uri) == vim.uri_to_fname(fileUri),
    "definition leads to " .. location.uri .. ", not " .. fileUri)
  check(vim.uri_to_bufnr(location.uri) == pmcBuffer,
    "definition leads to another buffer than pmc.xml's")
  check(rangeText(location.range) == "0:0-0:0",
    "definition range " .. rangeText(location.range))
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
