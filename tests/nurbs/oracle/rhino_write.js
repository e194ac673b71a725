// Writes six B-reps with the npm package of the 3dm toolkit at archive
// version 4 (rh_<name>.3dm) and what that toolkit reads back from them
// (rh_<name>.txt: counts, box, and surface points and normals on a 5 x 5
// grid of each face's parameters), for the C++ side to compare.
//   node rhino_write.js <package dir> <work dir>
'use strict';
const fs = require('fs');
const path = require('path');
const [pkgDir, work] = process.argv.slice(2);
const rhino3dm = require(path.resolve(pkgDir, 'node_modules', 'rhino3dm'));

function num(x) {
  return x.toPrecision(17);
}

function describe(rh, brep) {
  const lines = [];
  lines.push(`faces ${brep.faces().count} edges ${brep.edges().count} vertices ${brep.vertices().count}`);
  const bb = brep.getBoundingBox(true);
  lines.push('bbox ' + bb.min.concat(bb.max).map(num).join(' '));
  for (let k = 0; k < brep.faces().count; k++) {
    const s = brep.faces().get(k).underlyingSurface();
    const du = s.domain(0), dv = s.domain(1);
    lines.push(`face ${k} 25`);
    for (let i = 0; i < 5; i++)
      for (let j = 0; j < 5; j++) {
        const u = du[0] + (du[1] - du[0]) * i / 4, v = dv[0] + (dv[1] - dv[0]) * j / 4;
        const p = s.pointAt(u, v), n = s.normalAt(u, v);
        lines.push([u, v].concat(p, n).map(num).join(' '));
      }
  }
  return lines.join('\n') + '\n';
}

rhino3dm().then((rh) => {
  const circle = (r) => new rh.Circle(r).toNurbsCurve();
  const profile = rh.Polyline.createFromPoints([[1, 0, 0], [2, 0, 1], [1.5, 0, 2], [0.5, 0, 3]]).toPolylineCurve();
  const makers = {
    box: () => rh.Brep.createFromBoundingBox(new rh.BoundingBox([0, 0, 0], [1, 2, 3])),
    cylinder: () => rh.Brep.createFromCylinder(new rh.Cylinder(new rh.Circle(1.5), 4), true, true),
    sphere: () => rh.Brep.createFromSphere(new rh.Sphere([1, 2, 3], 2)),
    trimmed_plane: () => rh.Brep.createTrimmedPlane(rh.Plane.worldXY(), circle(1.25)),
    revolved: () => rh.Brep.createFromRevSurface(
      rh.RevSurface.create(profile, new rh.Line([0, 0, 0], [0, 0, 1]), 0, 2 * Math.PI), false, false),
    extrusion: () => rh.Extrusion.create(circle(1.0), 3, true),
  };
  const opts = new rh.File3dmWriteOptions();
  opts.version = 4;
  for (const name in makers) {
    const f = new rh.File3dm();
    f.objects().add(makers[name](), null);
    const bytes = f.toByteArrayOptions(opts);
    fs.writeFileSync(path.join(work, `rh_${name}.3dm`), bytes);
    const back = rh.File3dm.fromByteArray(bytes);
    if (!back || back.archiveVersion !== 4) {
      console.error(`rhino_write: ${name} did not come back as version 4`);
      process.exit(1);
    }
    const brep = back.objects().get(0).geometry();
    fs.writeFileSync(path.join(work, `rh_${name}.txt`), describe(rh, brep));
  }
}).catch((e) => {
  console.error('rhino_write:', e);
  process.exit(1);
});
