// Draws every register of `pmc-host show --format=wavedrom` with WaveDrom's own renderer and
// checks that each field's name is in the SVG it draws:
//   node render.js PMC_HOST MODULES OUT_DIR [pmc-host show arguments...]
// Writes OUT_DIR/register-N.svg for each register and exits 1, saying which, when a field's name
// is missing or the renderer fails.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const [pmcHost, modules, outDir, ...showArguments] = process.argv.slice(2);
const wavedrom = require(path.join(modules, 'node_modules', 'wavedrom'));

const output = execFileSync(pmcHost, ['show', '--format=wavedrom', ...showArguments], {
  encoding: 'utf8',
});
const registers = JSON.parse(output);
if (!Array.isArray(registers) || registers.length === 0) {
  console.error('pmc-host show --format=wavedrom wrote no register');
  process.exit(1);
}
fs.mkdirSync(outDir, { recursive: true });
let failures = 0;
registers.forEach((register, index) => {
  const svg = wavedrom.onml.stringify(wavedrom.renderAny(index, register, wavedrom.waveSkin));
  fs.writeFileSync(path.join(outDir, `register-${index}.svg`), svg);
  if (!svg.startsWith('<svg')) {
    console.error(`register ${index} (${register.register}): WaveDrom drew no SVG`);
    failures++;
  }
  for (const lane of register.reg) {
    if (lane.name === undefined) continue;
    if (!svg.includes(`>${lane.name}<`)) {
      console.error(`register ${index} (${register.register}): field ${lane.name} not in the SVG`);
      failures++;
    }
    if (!svg.includes(lane.attr.split(' ')[0])) {
      console.error(`register ${index} (${register.register}): value of ${lane.name} not drawn`);
      failures++;
    }
  }
});
console.log(`${registers.length} registers drawn, ${failures} problems`);
process.exit(failures === 0 ? 0 : 1);
