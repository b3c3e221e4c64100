-- Three XML buffers of one tree opened in Neovim as a user opens them, with the ftplugin of the
-- editors' page in PMC_LSP_RUNTIME: one server serves all three, and an unsaved edit of one
-- buffer shows its diagnostic in another. run_session.py builds the tree in PMC_LSP_WORKSPACE
-- (trace_sources.xml naming alpha.xml and beta.xml, no problem in any) and puts the harness
-- first on PATH. Each failed check prints a line starting "FAIL:" and Neovim ends with status
-- 1; when all pass it prints one summary line and ends with status 0.

local workspace = os.getenv("PMC_LSP_WORKSPACE")
local here = debug.getinfo(1, "S").source:sub(2):match("^(.*[/\\])")
local helpers = dofile(here .. "helpers.lua")
local patience = helpers.patience
local say, check, need = helpers.say, helpers.check, helpers.need
local fail, waitFor, runStep = helpers.fail, helpers.waitFor, helpers.runStep

-- Every list of diagnostics the server publishes, by URI, observed on the way to Neovim's own
-- handler, which shows them.
local published = {}
local showDiagnostics = vim.lsp.handlers["textDocument/publishDiagnostics"]
vim.lsp.handlers["textDocument/publishDiagnostics"] = function(err, result, context, config)
  local lists = published[result.uri] or {}
  published[result.uri] = lists
  table.insert(lists, result.diagnostics)
  return showDiagnostics(err, result, context, config)
end

local names = { "trace_sources.xml", "alpha.xml", "beta.xml" }
local buffers = {} -- by name
local clientId

local function codes(buffer)
  local shown = {}
  for _, diagnostic in ipairs(vim.diagnostic.get(buffer)) do
    table.insert(shown, tostring(diagnostic.code))
  end
  return table.concat(shown, ", ")
end

runStep("open", function()
  vim.opt.runtimepath:prepend(os.getenv("PMC_LSP_RUNTIME"))
  vim.cmd("filetype plugin on")
  for _, name in ipairs(names) do
    vim.cmd("edit " .. vim.fn.fnameescape(workspace .. "/" .. name))
    buffers[name] = vim.api.nvim_get_current_buf()
    check(vim.bo.filetype == "xml", name .. " has the file type " .. vim.bo.filetype)
  end
  for _, name in ipairs(names) do
    local uri = vim.uri_from_bufnr(buffers[name])
    waitFor("diagnostics of " .. name, function()
      return published[uri] ~= nil
    end)
  end
end)

runStep("one server", function()
  local clients = vim.lsp.get_active_clients()
  local shown = {}
  for _, client in ipairs(clients) do
    table.insert(shown, ("%d %s %s"):format(client.id, client.name, tostring(client.config.root_dir)))
  end
  say(("clients: %d [%s]"):format(#clients, table.concat(shown, "; ")))
  need(#clients == 1, #clients .. " clients for three buffers of one tree, not 1")
  clientId = clients[1].id
  check(clients[1].config.root_dir == workspace,
    "the server's root is " .. tostring(clients[1].config.root_dir) .. ", not " .. workspace)
  local attached = 0
  for _, name in ipairs(names) do
    local ids = vim.tbl_keys(vim.lsp.buf_get_clients(buffers[name]))
    check(#ids == 1 and ids[1] == clientId,
      name .. " is attached to " .. vim.inspect(ids) .. ", not to client " .. clientId)
    if vim.lsp.buf_is_attached(buffers[name], clientId) then attached = attached + 1 end
  end
  say(("client %d: %d buffers attached"):format(clientId, attached))
  check(attached == 3, attached .. " buffers attached to client " .. clientId .. ", not 3")
  for _, name in ipairs(names) do
    check(#vim.diagnostic.get(buffers[name]) == 0,
      name .. " shows diagnostics of a clean tree: " .. codes(buffers[name]))
  end
end)

-- The instance name edited in the top-level buffer, unsaved: alpha.xml's name no longer
-- matches it, which only a server holding both buffers sees (alpha.xml on disk is unchanged,
-- and trace_sources.xml on disk still says "alpha").
runStep("unsaved edit seen from another buffer", function()
  need(clientId ~= nil, "no shared client")
  local top, alpha = buffers["trace_sources.xml"], buffers["alpha.xml"]
  local lines = vim.api.nvim_buf_get_lines(top, 0, -1, true)
  local edited = false
  for index, line in ipairs(lines) do
    local changed, count = line:gsub('instanceName="alpha"', 'instanceName="gamma"')
    if count == 1 then
      vim.api.nvim_buf_set_lines(top, index - 1, index, true, { changed })
      edited = true
    end
  end
  need(edited, "trace_sources.xml holds no instanceName=\"alpha\"")
  check(vim.bo[top].modified, "the edit of trace_sources.xml is not unsaved")
  waitFor("diagnostic in alpha.xml after the unsaved edit of trace_sources.xml", function()
    return #vim.diagnostic.get(alpha) > 0
  end)
  local shown = vim.diagnostic.get(alpha)
  say(("alpha.xml: %s: %s"):format(codes(alpha), tostring(shown[1].message)))
  check(#shown == 1 and shown[1].code == "PMC302", "alpha.xml shows " .. codes(alpha)
    .. ", not PMC302")
  check(tostring(shown[1].message):find('"gamma"', 1, true) ~= nil,
    "alpha.xml's diagnostic does not name the unsaved instance name: " .. shown[1].message)
  check(#vim.diagnostic.get(buffers["beta.xml"]) == 0, "beta.xml shows " .. codes(buffers["beta.xml"]))
  local onDisk = table.concat(vim.fn.readfile(workspace .. "/trace_sources.xml"), "\n")
  check(onDisk:find('instanceName="alpha"', 1, true) ~= nil, "trace_sources.xml was saved")

  -- Undone, the mismatch is gone from alpha.xml again.
  vim.api.nvim_buf_set_lines(top, 0, -1, true, lines)
  waitFor("empty diagnostics of alpha.xml after the edit is undone", function()
    return #vim.diagnostic.get(alpha) == 0
  end)
end)

runStep("a fourth buffer of the tree", function()
  need(clientId ~= nil, "no shared client")
  -- Reopening a buffer of the tree runs the ftplugin once more; it starts nothing new.
  vim.cmd("edit! " .. vim.fn.fnameescape(workspace .. "/beta.xml"))
  vim.cmd("new " .. vim.fn.fnameescape(workspace .. "/notes.xml"))
  local notes = vim.api.nvim_get_current_buf()
  waitFor("notes.xml attached", function()
    return vim.lsp.buf_is_attached(notes, clientId)
  end)
  check(#vim.lsp.get_active_clients() == 1,
    #vim.lsp.get_active_clients() .. " clients after a fourth buffer, not 1")
end)

runStep("shutdown", function()
  need(clientId ~= nil, "no shared client")
  vim.lsp.stop_client(clientId)
  waitFor("end of the server", function()
    return vim.lsp.get_client_by_id(clientId) == nil
  end)
end)

if helpers.failures == 0 then
  say("neovim session: all checks passed")
  vim.cmd("qall!")
else
  say(("neovim session: %d check(s) failed"):format(helpers.failures))
  vim.cmd("cquit 1")
end
