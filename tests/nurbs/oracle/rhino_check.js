// Loads the bodies the C++ side wrote (ours_<name>.3dm with
// ours_<name>.txt: our counts, solid flag, the offset of one data byte,
// and our surface points and normals) with the npm package of the 3dm
// toolkit and checks what it reads against them; a body with that byte
// flipped must be refused.  Exit status 1 on any mismatch.
//   node rhino_check.js <package dir> <work dir>
'use strict';
const fs = require('fs');
const path = require('path');
const [pkgDir, work] = process.argv.slice(2);
const rhino3dm = require(path.resolve(pkgDir, 'node_modules', 'rhino3dm'));

let failures = 0;
function fail(name, what) {
  console.error(`rhino_check: ${name}: ${what}`);
  failures++;
}

function near(a, b, tol) {
  return Math.abs(a - b) <= tol;
}

function check(rh, name) {
  const bytes = new Uint8Array(fs.readFileSync(path.join(work, `ours_${name}.3dm`)));
  const lines = fs.readFileSync(path.join(work, `ours_${name}.txt`), 'utf8').trim().split('\n');
  const f = rh.File3dm.fromByteArray(bytes);
  if (!f) return fail(name, 'not read');
  if (f.archiveVersion !== 4) fail(name, `archive version ${f.archiveVersion}`);
  if (f.objects().count !== 1) return fail(name, `${f.objects().count} objects`);
  const obj = f.objects().get(0);
  const at = obj.attributes();
  if (at.name !== 'brep') fail(name, `name ${at.name}`);
  if (at.id !== '17b3ecda-17ba-4e45-9e67-a2b8d9be520d') fail(name, `id ${at.id}`);
  const layer = f.layers().get(at.layerIndex);
  if (!layer || layer.name !== 'Default') fail(name, 'layer');
  if (f.applicationName !== 'Korvid B-Rep primitive') fail(name, `application ${f.applicationName}`);
  const brep = obj.geometry();
  if (!brep || !brep.faces) return fail(name, 'not a B-rep');
  if (!brep.isValid) fail(name, 'not valid');
  let li = 0;
  const head = lines[li++].split(' ');
  if (head[1] === '1' && !brep.isSolid) fail(name, 'not solid');
  const counts = lines[li++].split(' ').map(Number);
  if (brep.faces().count !== counts[1] || brep.edges().count !== counts[3] ||
      brep.vertices().count !== counts[5])
    fail(name, `counts ${brep.faces().count} ${brep.edges().count} ${brep.vertices().count}`);
  const flip = Number(lines[li++].split(' ')[1]);
  while (li < lines.length) {
    const [, k, n] = lines[li++].split(' ').map(Number);
    const s = brep.faces().get(k).underlyingSurface();
    for (let i = 0; i < n; i++) {
      const x = lines[li++].split(' ').map(Number);
      const p = s.pointAt(x[0], x[1]), q = s.normalAt(x[0], x[1]);
      for (let c = 0; c < 3; c++) {
        if (!near(p[c], x[2 + c], 1e-9)) fail(name, `face ${k} point at (${x[0]}, ${x[1]})`);
        if (!near(q[c], x[5 + c], 1e-9)) fail(name, `face ${k} normal at (${x[0]}, ${x[1]})`);
      }
    }
  }
  const bad = bytes.slice();
  bad[flip] ^= 0x40;
  if (rh.File3dm.fromByteArray(bad)) fail(name, `a flipped byte at ${flip} was read`);
  if (name === 'sphere') {
    const mine = brep.faces().get(0).underlyingSurface().toNurbsSurface();
    const theirs = new rh.Sphere([1, 2, 3], 2).toNurbsSurface();
    const a = mine.points(), b = theirs.points();
    if (a.countU !== b.countU || a.countV !== b.countV) return fail(name, 'NURBS form counts');
    for (let i = 0; i < a.countU; i++)
      for (let j = 0; j < a.countV; j++) {
        const p = a.get(i, j), q = b.get(i, j);
        for (let c = 0; c < 4; c++)
          if (!near(p[c], q[c], 1e-9)) fail(name, `NURBS form point ${i} ${j}`);
      }
    for (const dir of ['knotsU', 'knotsV']) {
      const ka = mine[dir](), kb = theirs[dir]();
      if (ka.count !== kb.count) fail(name, `${dir} count`);
      for (let i = 0; i < ka.count; i++)
        if (!near(ka.get(i), kb.get(i), 1e-9)) fail(name, `${dir} ${i}`);
    }
  }
}

rhino3dm().then((rh) => {
  const names = fs.readdirSync(work).filter((f) => /^ours_.*\.3dm$/.test(f))
    .map((f) => f.slice(5, -4)).sort();
  if (names.length === 0) fail('all', 'no bodies to check');
  for (const name of names) check(rh, name);
  console.log(`rhino_check: ${names.length} bodies, ${failures} failures`);
  process.exit(failures ? 1 : 0);
}).catch((e) => {
  console.error('rhino_check:', e);
  process.exit(1);
});
