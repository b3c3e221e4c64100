-- What the Neovim sessions share: printing, checks that count their failures, steps that stop
-- at the first check the rest of them depends on, and waiting for the server. A session loads
-- it from its own folder with dofile and reads `failures` at its end.

local helpers = {
  -- How long to wait for the server: generous, so that a slow machine never fails; nothing
  -- here is a measure of speed.
  patience = 20000,
  failures = 0,
}

function helpers.say(text)
  io.stdout:write(text, "\n")
  io.stdout:flush()
end

function helpers.fail(text)
  helpers.failures = helpers.failures + 1
  helpers.say("FAIL: " .. text)
end

function helpers.check(ok, text)
  if not ok then helpers.fail(text) end
  return ok
end

local stopStep = {}

function helpers.need(ok, text)
  if not ok then
    helpers.fail(text)
    error(stopStep)
  end
  return ok
end

function helpers.waitFor(what, predicate)
  local waited = vim.wait(helpers.patience, predicate, 10)
  return helpers.need(waited, "no " .. what .. " within " .. helpers.patience / 1000 .. " s")
end

function helpers.runStep(name, step)
  local ok, problem = xpcall(step, function(err)
    if err == stopStep then return err end
    return debug.traceback(tostring(err))
  end)
  if not ok and problem ~= stopStep then helpers.fail(name .. ": " .. problem) end
end

return helpers
