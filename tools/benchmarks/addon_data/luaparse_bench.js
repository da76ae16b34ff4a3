// Times luaparse over one file: node luaparse_bench.js FILE RUNS; prints the best wall-clock seconds
// (luaparse runs on one thread, while node's collector helps on others).
'use strict';
const fs = require('fs');
const luaparse = require('luaparse');

const [file, runs = '3'] = process.argv.slice(2);
let best = Infinity;
for (let i = 0; i < Number(runs); i++) {
  const start = process.hrtime.bigint();
  const text = fs.readFileSync(file, 'utf8');
  luaparse.parse(text, { comments: false, scope: false, locations: false, ranges: false, luaVersion: '5.1' });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  best = Math.min(best, seconds);
}
console.log(best.toFixed(6));
