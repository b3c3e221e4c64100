'use strict';
// Two editing sessions of `pmc-host lsp` on a broken configuration tree, driven through the npm
// packages of VS Code's protocol (vscode-jsonrpc and vscode-languageserver-protocol), as an editor
// built on them would drive it.
//
// Usage: node client.js HARNESS MODULES_DIR
//   HARNESS      the pmc-host program
//   MODULES_DIR  the folder that scripts/lsp_node_client.sh installed the packages into
//
// The tree is built in a fresh temporary folder whose path holds a space and an "é"; its source
// file has CRLF line ends and one mistake with a sure suggestion on a line whose text before the
// mistake holds letters of two, three and four UTF-8 bytes. The first session offers UTF-8
// positions and goes through diagnostics, the quick fix, completion, hover and definition; the
// second offers UTF-16 only. Every expected position is worked out here from the fixture's text.
// Prints one line per failed check and exits 1 when any failed, else prints a summary and exits 0.

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const url = require('url');
const {createRequire} = require('module');

if (process.argv.length !== 4) {
  console.error('usage: node client.js HARNESS MODULES_DIR');
  process.exit(2);
}
// The server runs in the fixture's folder.
const harness = path.resolve(process.argv[2]);
const modulesDir = process.argv[3];
const load = createRequire(path.join(path.resolve(modulesDir), 'package.json'));
const rpc = load('vscode-jsonrpc/node');
const protocol = load('vscode-languageserver-protocol/node');

// Far above the few milliseconds a check takes, so that only a server that never answers
// reaches it; it makes such a server fail with a line saying what it waited for.
const WAIT_MS = 20000;

const CRLF = '\r\n';
const TRACE_SOURCES = [
  '<?xml version="1.0" encoding="UTF-8"?>',
  '<!-- The trace sources of this target: one PMC source in register mode. -->',
  '<trace_sources>',
  '  <trace_source instanceName="pmc" configPath="pmc.xml" type="pmc"/>',
  '</trace_sources>',
  '',
].join(CRLF);

// "Ü" takes two UTF-8 bytes, "日" and "本" three, "𝄞" four (and two UTF-16 code units), so that
// bytes, UTF-16 code units and characters before the mistake all differ. The first register
// leaves "value" and "rmw_mask" unwritten, and has a blank before ">" to complete them at.
const MISTAKE_LINE = 9;
const PMC_SOURCE = [
  '<?xml version="1.0" encoding="UTF-8"?>',
  '<!-- Register mode: the source writes the PMC debug-message enable fields itself. -->',
  '<trace_source name="pmc">',
  '  <register_set name="PMC_MMIO" valid="1">',
  '    <register name="PMC_CFG" offset="0x18" command="write" >',
  '      <field name="EN_DBG_MSG" lsb="20" width="1"/>',
  '    </register>',
  '  </register_set>',
  '  <register_set name="PMC_STRAPS" valid="1">',
  '    <!-- Überwachung 𝄞 日本 --><register name="PMC_SOFT_STRAP" offset="0x40" value="0x0" ' +
      'rmw_msk="0x00000002">',
  '      <field name="STH_DBG_MSG_EN" lsb="1" width="1"/>',
  '    </register>',
  '  </register_set>',
  '  <config name="check_halt_cap" value="false"/>',
  '</trace_source>',
  '',
].join(CRLF);
const FIXED_SOURCE = PMC_SOURCE.replace(' rmw_msk="', ' rmw_mask="');

let passed = 0;
let failed = 0;

function check(condition, what, detail) {
  if (condition) {
    passed++;
    return true;
  }
  failed++;
  console.log(`FAIL: ${what}` + (detail === undefined ? '' : ` (got ${show(detail)})`));
  return false;
}

function show(value) {
  const text = JSON.stringify(value);
  return text === undefined ? String(value) : text.length > 600 ? text.slice(0, 600) + '...' : text;
}

// A failure after which the session cannot go on.
class Stop extends Error {}

function stop(what, detail) {
  check(false, what, detail);
  throw new Stop(what);
}

// The lines of `text` as the protocol counts them: ended by CRLF, LF or CR.
function linesOf(text) {
  return text.split(/\r\n|\n|\r/);
}

// Where `needle` starts on line `line` of `text` (the `nth` occurrence from 0), in UTF-8 bytes
// and in UTF-16 code units from the line's start.
function columnsOf(text, line, needle, nth = 0) {
  const lineText = linesOf(text)[line];
  let index = -1;
  for (let i = 0; i <= nth; i++) {
    index = lineText.indexOf(needle, index + 1);
    if (index < 0) throw new Error(`the fixture has no "${needle}" on line ${line}`);
  }
  const before = lineText.slice(0, index);
  return {utf8: Buffer.byteLength(before, 'utf8'), utf16: before.length};
}

// `edits` applied to `text`, their positions read as UTF-8 bytes from each line's start.
function applyEdits(text, edits) {
  const bytes = Buffer.from(text, 'utf8');
  const lineStarts = [0];
  for (let i = 0; i < bytes.length; i++) {
    if (bytes[i] === 0x0a || (bytes[i] === 0x0d && bytes[i + 1] !== 0x0a)) lineStarts.push(i + 1);
  }
  const offsetOf = (position) => {
    if (position.line >= lineStarts.length) throw new Error(`no line ${position.line}`);
    return lineStarts[position.line] + position.character;
  };
  const spans = edits
                    .map((edit) => ({
                           start: offsetOf(edit.range.start),
                           end: offsetOf(edit.range.end),
                           text: edit.newText
                         }))
                    .sort((a, b) => b.start - a.start);
  let result = bytes;
  for (const span of spans) {
    if (span.end < span.start || span.end > result.length) throw new Error('an edit out of range');
    result = Buffer.concat([
      result.subarray(0, span.start), Buffer.from(span.text, 'utf8'), result.subarray(span.end)
    ]);
  }
  return result.toString('utf8');
}

// The problem lines of `pmc-host check --format=gcc` for the tree, each as {line, column, text,
// code}: line and column from 1, the column in characters.
function gccProblems(topFile) {
  const run = childProcess.spawnSync(
      harness, ['check', '--format=gcc', topFile], {encoding: 'utf8', timeout: WAIT_MS});
  const problems = [];
  for (const line of (run.stdout || '').split('\n')) {
    const match = /:(\d+):(\d+): (?:warning|error): (.*) \[(PMC\d+)\]$/.exec(line);
    if (match) {
      problems.push(
          {line: Number(match[1]), column: Number(match[2]), text: match[3], code: match[4]});
    }
  }
  return problems;
}

// One run of `pmc-host lsp`, connected through the packages' stream reader and writer.
class Session {
  constructor(name, folder) {
    this.name = name;
    this.stderr = '';
    this.published = new Map();  // the last diagnostics of each URI
    this.waiters = [];
    this.child =
        childProcess.spawn(harness, ['lsp'], {cwd: folder, stdio: ['pipe', 'pipe', 'pipe']});
    this.exited = new Promise((resolve) => {
      this.child.on('exit', (code, signal) => resolve({code, signal}));
      this.child.on('error', (error) => {
        check(false, `${name}: ${harness} cannot be run`, error.message);
        resolve({code: null, signal: null, error});
      });
    });
    this.child.stderr.setEncoding('utf8');
    this.child.stderr.on('data', (text) => {
      this.stderr += text;
    });
    this.connection = protocol.createProtocolConnection(
        new rpc.StreamMessageReader(this.child.stdout),
        new rpc.StreamMessageWriter(this.child.stdin));
    this.connection.onNotification(protocol.PublishDiagnosticsNotification.type, (params) => {
      this.published.set(params.uri, params.diagnostics);
      this.waiters = this.waiters.filter((waiter) => !waiter());
    });
    this.connection.onError(
        ([error]) => check(false, `${name}: the connection failed`, String(error)));
    this.connection.listen();
  }

  // The diagnostics of `uri` once `wanted` holds for the last ones published; a session in
  // which they never come stops.
  async diagnostics(uri, wanted, what) {
    const list = await new Promise((resolve) => {
      const tryNow = () => {
        const last = this.published.get(uri);
        if (last === undefined || !wanted(last)) return false;
        clearTimeout(timer);
        resolve(last);
        return true;
      };
      const giveUp = () => {
        this.waiters = this.waiters.filter((waiter) => waiter !== tryNow);
        resolve(null);
      };
      const timer = setTimeout(giveUp, WAIT_MS);
      if (!tryNow()) this.waiters.push(tryNow);
    });
    if (list === null) stop(`${this.name}: no diagnostics ${what}`, this.published.get(uri));
    return list;
  }

  // The answer to a request; a session in which a request is never answered stops.
  async request(type, params) {
    const method = typeof type === 'string' ? type : type.method;
    const unanswered = {};
    let timer;
    const giveUp = new Promise((resolve) => {
      timer = setTimeout(() => resolve(unanswered), WAIT_MS);
    });
    let answer;
    try {
      answer = await Promise.race([this.connection.sendRequest(type, params), giveUp]);
    } finally {
      clearTimeout(timer);
    }
    if (answer === unanswered) stop(`${this.name}: no answer to ${method}`);
    return answer;
  }

  open(uri, text) {
    return this.connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
      textDocument: {uri, languageId: 'xml', version: 1, text},
    });
  }

  change(uri, version, text) {
    return this.connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
      textDocument: {uri, version},
      contentChanges: [{text}],
    });
  }

  // Shuts the server down; checks that it then ends with status 0.
  async end() {
    const answer = await this.request(protocol.ShutdownRequest.type);
    check(answer === null, `${this.name}: shutdown answers null`, answer);
    await this.connection.sendNotification(protocol.ExitNotification.type);
    let timer;
    const exit = await Promise.race([
      this.exited,
      new Promise((resolve) => {
        timer = setTimeout(() => resolve(null), WAIT_MS);
      }),
    ]);
    clearTimeout(timer);
    this.connection.dispose();
    if (exit === null) {
      this.kill();
      stop(`${this.name}: the server did not end after exit`);
    }
    check(
        exit.code === 0, `${this.name}: the server ends with status 0 after shutdown and exit`,
        exit);
  }

  kill() {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGKILL');
  }
}

function initializeParams(folder, encodings) {
  const folderUri = url.pathToFileURL(folder).href;
  return {
    processId: process.pid,
    clientInfo: {name: 'lsp node client'},
    rootUri: folderUri,
    workspaceFolders: [{uri: folderUri, name: path.basename(folder)}],
    capabilities: {
      general: {positionEncodings: encodings},
      textDocument: {
        publishDiagnostics: {relatedInformation: false, codeDescriptionSupport: true},
        codeAction: {codeActionLiteralSupport: {codeActionKind: {valueSet: ['quickfix']}}},
        completion: {completionItem: {snippetSupport: false}},
        hover: {contentFormat: ['markdown', 'plaintext']},
      },
    },
  };
}

// Checks the one diagnostic of the mistake, at `start` to `start` + the name's length.
function checkMistake(session, list, start, expected) {
  const what = `${session.name}: the diagnostic of "rmw_msk"`;
  if (!check(list.length === 1, `${what} is the only one of pmc.xml`, list)) return null;
  const diagnostic = list[0];
  const range = diagnostic.range || {};
  check(
      range.start && range.start.line === MISTAKE_LINE && range.start.character === start,
      `${what} starts at line ${MISTAKE_LINE}, character ${start}`, range);
  check(
      range.end && range.end.line === MISTAKE_LINE &&
          range.end.character === start + 'rmw_msk'.length,
      `${what} ends after the name, at character ${start + 'rmw_msk'.length}`, range);
  check(
      diagnostic.severity === protocol.DiagnosticSeverity.Warning, `${what} is a warning`,
      diagnostic.severity);
  check(diagnostic.code === 'PMC702', `${what} has code PMC702`, diagnostic.code);
  check(diagnostic.source === 'pmc', `${what} has source "pmc"`, diagnostic.source);
  const href = diagnostic.codeDescription && diagnostic.codeDescription.href;
  check(
      typeof href === 'string' && href.startsWith('file://') &&
          /\/docs\/checks\.md#pmc702-[a-z0-9-]+$/.test(href),
      `${what} links to its entry in docs/checks.md`, href);
  if (typeof href === 'string' && href.startsWith('file://')) {
    const page = url.fileURLToPath(href.replace(/#.*$/, ''));
    check(fs.existsSync(page), `${what} links to a page that exists`, page);
  }
  if (expected) {
    check(
        diagnostic.message === expected.text, `${what} has the message the check prints`,
        diagnostic.message);
  }
  return diagnostic;
}

async function firstSession(folder, topUri, sourceUri, expected) {
  const session = new Session('utf-8 session', folder);
  try {
    const init = await session.request(
        protocol.InitializeRequest.type, initializeParams(folder, ['utf-8', 'utf-16']));
    const capabilities = (init && init.capabilities) || {};
    check(
        capabilities.positionEncoding === 'utf-8',
        'utf-8 session: initialize answers positionEncoding "utf-8"',
        capabilities.positionEncoding);
    const sync = capabilities.textDocumentSync;
    check(
        sync === protocol.TextDocumentSyncKind.Full ||
            (sync && sync.change === protocol.TextDocumentSyncKind.Full),
        'utf-8 session: the server asks for full text sync', sync);
    const kinds =
        capabilities.codeActionProvider && capabilities.codeActionProvider.codeActionKinds;
    check(
        Array.isArray(kinds) && kinds.includes('quickfix'),
        'utf-8 session: the server offers quick fixes', capabilities.codeActionProvider);
    const triggers =
        capabilities.completionProvider && capabilities.completionProvider.triggerCharacters;
    check(
        Array.isArray(triggers) && ['<', ' ', '"'].every((c) => triggers.includes(c)),
        'utf-8 session: completion is triggered by <, blank and "',
        capabilities.completionProvider);
    check(
        capabilities.hoverProvider === true && capabilities.definitionProvider === true,
        'utf-8 session: the server offers hover and definition', capabilities);
    await session.connection.sendNotification(protocol.InitializedNotification.type, {});

    await session.open(sourceUri, PMC_SOURCE);
    await session.open(topUri, TRACE_SOURCES);
    const mistake = columnsOf(PMC_SOURCE, MISTAKE_LINE, 'rmw_msk');
    const list = await session.diagnostics(
        sourceUri, (l) => l.some((d) => d.code === 'PMC702'),
        'with PMC702 for pmc.xml after didOpen');
    const diagnostic = checkMistake(session, list, mistake.utf8, expected);
    const topList = await session.diagnostics(topUri, () => true, 'for trace_sources.xml');
    check(topList.length === 0, 'utf-8 session: trace_sources.xml has no diagnostics', topList);

    // A method the server does not know.
    try {
      const answer = await session.request('pmc/noSuchMethod', {});
      check(false, 'utf-8 session: an unknown method is answered with an error', answer);
    } catch (error) {
      check(
          error instanceof rpc.ResponseError && error.code === -32601,
          'utf-8 session: an unknown method is answered with MethodNotFound (-32601)',
          {code: error.code, message: error.message});
    }

    await quickFix(session, sourceUri, diagnostic);
    await features(session, topUri, sourceUri, folder);
    await session.end();
  } catch (error) {
    session.kill();
    if (!(error instanceof Stop)) throw error;
  } finally {
    if (failed > 0 && session.stderr)
      console.log(`utf-8 session: the server's log:\n${session.stderr}`);
  }
}

// The quick fix of the mistake, applied by the client; then the mistake back again.
async function quickFix(session, sourceUri, diagnostic) {
  const what = 'utf-8 session: the quick fix of "rmw_msk"';
  if (!diagnostic) return;
  const actions = await session.request(protocol.CodeActionRequest.type, {
    textDocument: {uri: sourceUri},
    range: diagnostic.range,
    context: {diagnostics: [diagnostic], only: ['quickfix']},
  });
  // The fix first, then the two suppressions that a warning offers.
  const titles = ['Change "rmw_msk" to "rmw_mask"', 'Disable PMC702 for this element',
                  'Disable PMC702 in this file'];
  if (!check(
          Array.isArray(actions) &&
              JSON.stringify(actions.map((offered) => offered.title)) === JSON.stringify(titles),
          `${what} comes first, before the two suppressions`, actions)) {
    return;
  }
  check(!actions[1].isPreferred && !actions[2].isPreferred, `${what} is the only one preferred`,
        actions);
  const action = actions[0];
  check(action.title === 'Change "rmw_msk" to "rmw_mask"', `${what} has its title`, action.title);
  check(action.kind === 'quickfix', `${what} is of kind quickfix`, action.kind);
  check(action.isPreferred === true, `${what} is preferred`, action.isPreferred);
  check(
      Array.isArray(action.diagnostics) && action.diagnostics.length === 1 &&
          JSON.stringify(action.diagnostics[0]) === JSON.stringify(diagnostic),
      `${what} names the diagnostic it fixes`, action.diagnostics);
  const changes = action.edit && action.edit.changes;
  const edits = changes && changes[sourceUri];
  if (!check(
          Array.isArray(edits) && edits.length > 0 && Object.keys(changes).length === 1,
          `${what} edits pmc.xml only, under its URI`, action.edit)) {
    return;
  }
  let fixed;
  try {
    fixed = applyEdits(PMC_SOURCE, edits);
  } catch (error) {
    stop(`${what} has edits that fit the text: ${error.message}`, edits);
  }
  check(
      fixed === FIXED_SOURCE, `${what} changes only the name, read as UTF-8 byte positions`,
      linesOf(fixed)[MISTAKE_LINE]);

  await session.change(sourceUri, 2, fixed);
  await session.diagnostics(sourceUri, (l) => l.length === 0, 'emptied after the fixed text');
  const stale = await session.request(protocol.CodeActionRequest.type, {
    textDocument: {uri: sourceUri},
    range: diagnostic.range,
    context: {diagnostics: [diagnostic]},
  });
  check(
      Array.isArray(stale) && stale.length === 0,
      `${what} is not offered again once the text is fixed`, stale);
  await session.change(sourceUri, 3, PMC_SOURCE);
  const back = await session.diagnostics(
      sourceUri, (l) => l.length > 0, 'again after the mistake came back');
  checkMistake(
      {name: 'utf-8 session, mistake back'}, back,
      columnsOf(PMC_SOURCE, MISTAKE_LINE, 'rmw_msk').utf8);
}

function labels(answer) {
  const items = Array.isArray(answer) ? answer : (answer && answer.items) || [];
  return items.map((item) => item.label).sort();
}

// Hover on the element name after the non-ASCII text of the mistake's line, its position in
// `unit` ('utf8' or 'utf16'): read in any other unit, the position falls on another name.
async function hoverAfterNonAscii(session, sourceUri, unit) {
  const start = columnsOf(PMC_SOURCE, MISTAKE_LINE, '<register')[unit] + 1;
  const hover = await session.request(protocol.HoverRequest.type, {
    textDocument: {uri: sourceUri},
    position: {line: MISTAKE_LINE, character: start + 3},
  });
  const contents = hover && hover.contents;
  check(
      contents && contents.kind === 'markdown' && typeof contents.value === 'string' &&
          /\bregister\b(?!_)/.test(contents.value) && !contents.value.includes('register_set') &&
          contents.value.replace(/register/g, '').trim().length > 20,
      `${session.name}: hover on an element name describes that element in Markdown`, hover);
  const range = hover && hover.range;
  check(
      range && range.start.line === MISTAKE_LINE && range.start.character === start &&
          range.end.line === MISTAKE_LINE && range.end.character === start + 'register'.length,
      `${session.name}: hover's range is the element's name, at character ${start}`, range);
}

async function features(session, topUri, sourceUri, folder) {
  const name = 'utf-8 session';
  const at = (text, line, needle, shift = 0, nth = 0) =>
      ({line, character: columnsOf(text, line, needle, nth).utf8 + shift});

  // Attribute names, at the blank before ">" of the first register.
  const attributes = await session.request(protocol.CompletionRequest.type, {
    textDocument: {uri: sourceUri},
    position: at(PMC_SOURCE, 4, ' >', 1),
  });
  check(
      answerIsList(attributes), `${name}: completion answers a complete CompletionList`,
      attributes);
  check(
      show(labels(attributes)) === show(['rmw_mask', 'value']),
      `${name}: completion inside <register ...> offers the attributes not written yet`,
      labels(attributes));
  const items = (attributes && attributes.items) || [];
  check(
      items.length > 0 &&
          items.every(
              (item) => item.kind === protocol.CompletionItemKind.Property &&
                  typeof item.documentation === 'string' && item.documentation.length > 0),
      `${name}: attribute completions are properties with their help text`, items);

  // The values of "command", just inside its quotes.
  const values = await session.request(protocol.CompletionRequest.type, {
    textDocument: {uri: sourceUri},
    position: at(PMC_SOURCE, 4, 'command="', 'command="'.length),
  });
  check(
      show(labels(values)) === show(['read', 'write']),
      `${name}: completion in a "command" value offers write and read`, labels(values));
  check(
      ((values && values.items) ||
       []).every((item) => item.kind === protocol.CompletionItemKind.Value),
      `${name}: value completions are of kind Value`, values);

  await hoverAfterNonAscii(session, sourceUri, 'utf8');
  const nothing = await session.request(protocol.HoverRequest.type, {
    textDocument: {uri: sourceUri},
    position: {line: 4, character: 1},
  });
  check(nothing === null, `${name}: hover on the blanks between elements answers null`, nothing);

  // The source's file from its "configPath".
  const definition = await session.request(protocol.DefinitionRequest.type, {
    textDocument: {uri: topUri},
    position: at(TRACE_SOURCES, 3, 'pmc.xml', 2),
  });
  const location = Array.isArray(definition) ? definition[0] : definition;
  const target = location && typeof location.uri === 'string' ? location.uri : '';
  check(
      !Array.isArray(definition) && target.startsWith('file://'),
      `${name}: definition on configPath answers one Location`, definition);
  if (target.startsWith('file://')) {
    check(
        url.fileURLToPath(target) === fs.realpathSync(path.join(folder, 'pmc.xml')),
        `${name}: definition on configPath leads to pmc.xml`, target);
    check(
        /lsp%20client%20%c3%a9/i.test(target),
        `${name}: the URI of pmc.xml has the space and the "é" percent-encoded`, target);
  }
  const range = location && location.range;
  check(
      range && range.start.line === 0 && range.start.character === 0 && range.end.line === 0 &&
          range.end.character === 0,
      `${name}: definition's range is the file's start`, range);
}

function answerIsList(answer) {
  return answer !== null && typeof answer === 'object' && !Array.isArray(answer) &&
      answer.isIncomplete === false && Array.isArray(answer.items);
}

async function secondSession(folder, sourceUri) {
  const session = new Session('utf-16 session', folder);
  try {
    const init = await session.request(
        protocol.InitializeRequest.type, initializeParams(folder, ['utf-16']));
    const encoding = init && init.capabilities && init.capabilities.positionEncoding;
    check(
        encoding === 'utf-16', 'utf-16 session: initialize answers positionEncoding "utf-16"',
        encoding);
    await session.connection.sendNotification(protocol.InitializedNotification.type, {});
    await session.open(sourceUri, PMC_SOURCE);
    const list =
        await session.diagnostics(sourceUri, (l) => l.length > 0, 'for pmc.xml after didOpen');
    checkMistake(session, list, columnsOf(PMC_SOURCE, MISTAKE_LINE, 'rmw_msk').utf16);
    await hoverAfterNonAscii(session, sourceUri, 'utf16');
    await session.end();
  } catch (error) {
    session.kill();
    if (!(error instanceof Stop)) throw error;
  } finally {
    if (failed > 0 && session.stderr)
      console.log(`utf-16 session: the server's log:\n${session.stderr}`);
  }
}

async function main() {
  const folder = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'lsp client é-')));
  try {
    fs.writeFileSync(path.join(folder, 'trace_sources.xml'), TRACE_SOURCES);
    fs.writeFileSync(path.join(folder, 'pmc.xml'), PMC_SOURCE);
    const topUri = url.pathToFileURL(path.join(folder, 'trace_sources.xml')).href;
    const sourceUri = url.pathToFileURL(path.join(folder, 'pmc.xml')).href;

    // What the check prints for the tree, for the message; its column counts characters.
    const printed = gccProblems(path.join(folder, 'trace_sources.xml'));
    const expected = printed.find((p) => p.code === 'PMC702');
    const characters = Array.from(linesOf(PMC_SOURCE)[MISTAKE_LINE].split('rmw_msk')[0]).length;
    check(
        printed.length === 1 && expected && expected.line === MISTAKE_LINE + 1 &&
            expected.column === characters + 1,
        'the check prints the one mistake of the fixture at its line and character', printed);

    await firstSession(folder, topUri, sourceUri, expected);
    await secondSession(folder, sourceUri);
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
  if (failed > 0) {
    console.log(`lsp node client: ${failed} of ${passed + failed} checks failed`);
    process.exit(1);
  }
  console.log(`lsp node client: all ${passed} checks passed`);
  process.exit(0);
}

main().catch((error) => {
  console.log(`FAIL: ${error && error.stack ? error.stack : error}`);
  process.exit(1);
});
