// Packs the game's resource folder for the page: one pack of what every profile shares and
// one of each profile's own art, so a page downloads the shared pack and the one profile
// its window plays in. Each pack is the files' bytes back to back; morvasso-packs.json
// says where each file lies.
//   node pack.mjs <resources> <art-files.txt> <physics_build> <output folder>
// art-files.txt is the profile table's list ("WIDTH FILE" a line); a sheet's texture goes
// with its plist. The contact sheets are for people and stay out; physics_build is the
// browser build's own.
import { readdirSync, readFileSync, statSync, writeFileSync, mkdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';

const [resources, artList, physicsBuild, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: node pack.mjs <resources> <art-files.txt> <physics_build> <output folder>');
  process.exit(2);
}

function fail(message) {
  console.error('pack.mjs: ' + message);
  process.exit(1);
}

// Every file of the folder, by its path inside it.
function walk(dir, prefix, files) {
  for (const name of readdirSync(dir).sort()) {
    const path = join(dir, name);
    const rel = prefix ? prefix + '/' + name : name;
    if (statSync(path).isDirectory()) walk(path, rel, files);
    else files.push(rel);
  }
  return files;
}
const all = walk(resources, '', []).filter((f) => !/contact/.test(f) && f !== 'physics_build');

const profiles = new Map(); // width -> Set of files
for (const line of readFileSync(artList, 'utf8').split('\n')) {
  if (!line.trim()) continue;
  const m = /^(\d+) (.+)$/.exec(line);
  if (!m) fail(`${artList}: cannot read "${line}"`);
  const file = m[2];
  if (!existsSync(join(resources, file))) fail(`the profile table names ${file}, which the art build did not make`);
  if (!profiles.has(m[1])) profiles.set(m[1], new Set());
  const set = profiles.get(m[1]);
  set.add(file);
  if (file.endsWith('.plist')) {
    const t = /<key>textureFileName<\/key>\s*<string>([^<]+)<\/string>/.exec(readFileSync(join(resources, file), 'utf8'));
    if (!t) fail(`${file} names no texture`);
    if (!existsSync(join(resources, t[1]))) fail(`${file} names ${t[1]}, which the art build did not make`);
    set.add(t[1]);
  }
}
if (profiles.size === 0) fail(`${artList} names no art`);
const perProfile = new Set([...profiles.values()].flatMap((s) => [...s]));

mkdirSync(out, { recursive: true });
function pack(name, files, extra) {
  const parts = [];
  const entries = [];
  let offset = 0;
  const add = (path, bytes) => {
    entries.push([path, offset, bytes.length]);
    parts.push(bytes);
    offset += bytes.length;
  };
  for (const f of files) add(f, readFileSync(join(resources, f)));
  for (const [path, bytes] of extra) add(path, bytes);
  writeFileSync(join(out, name), Buffer.concat(parts));
  return { file: name, size: offset, entries };
}

const index = {
  shared: pack('morvasso-shared.data', all.filter((f) => !perProfile.has(f)), [['physics_build', readFileSync(physicsBuild)]]),
  profiles: {},
};
for (const [width, files] of profiles) index.profiles[width] = pack(`morvasso-art-${width}.data`, [...files].sort(), []);
writeFileSync(join(out, 'morvasso-packs.json'), JSON.stringify(index));
