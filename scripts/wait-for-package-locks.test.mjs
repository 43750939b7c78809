// The wait of scripts/setup for apt's and dpkg's locks, on lock files of its own: another process
// holds one with an fcntl lock, as apt and dpkg do, and lets it go, or keeps it too long.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const script = path.join(path.dirname(fileURLToPath(import.meta.url)), 'wait-for-package-locks');
const folder = mkdtempSync(path.join(tmpdir(), 'package-locks-'));
after(() => rmSync(folder, { recursive: true, force: true }));

const lockFile = (name) => {
  const file = path.join(folder, name);
  writeFileSync(file, '');
  return file;
};

// A process that takes a write lock on `file` as dpkg does, and keeps it until told to stop.
async function holdLock(file) {
  const holder = spawn(
    'perl',
    [
      '-MFcntl',
      '-e',
      `sysopen(my $fh, $ARGV[0], O_RDWR) or die "$!";
       my $lock = pack('s s x4 q q i x4', F_WRLCK, 0, 0, 0, 0);
       fcntl($fh, F_SETLK, $lock) or die "$!";
       $| = 1; print "held\\n"; <STDIN>;`,
      file,
    ],
    { stdio: ['pipe', 'pipe', 'inherit'] },
  );
  const [line] = await Promise.race([once(holder.stdout, 'data'), once(holder, 'exit')]);
  assert.equal(String(line), 'held\n', 'the holder took the lock');
  return {
    pid: holder.pid,
    release: async () => {
      holder.stdin.end();
      await once(holder, 'exit');
    },
  };
}

function wait(args) {
  const child = spawn(script, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (chunk) => (stderr += chunk));
  const started = Date.now();
  const ended = once(child, 'exit').then(([code]) => ({
    code,
    stderr,
    seconds: (Date.now() - started) / 1000,
  }));
  return { ended, stderrSoFar: () => stderr };
}

const notes = (stderr) => stderr.split('\n').filter((line) => line.includes('waiting for'));

test('free or missing lock files let it go on at once and silently', async () => {
  const free = lockFile('free');
  const { code, stderr, seconds } = await wait(['--limit', '30', free, path.join(folder, 'none')])
    .ended;
  assert.deepEqual({ code, stderr }, { code: 0, stderr: '' });
  assert.ok(seconds < 5, `took ${seconds} s`);
});

test('a held lock is waited for, said once with its holder, until it is let go', async () => {
  const [free, held] = [lockFile('lock-frontend'), lockFile('lock')];
  const holder = await holdLock(held);
  const waiting = wait(['--limit', '60', free, held]);
  // Long enough to have looked several times.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  assert.equal(waiting.stderrSoFar().includes('waiting for'), true, 'says it waits');
  await holder.release();
  const { code, stderr, seconds } = await waiting.ended;
  assert.equal(code, 0, stderr);
  assert.ok(seconds >= 3, `ended after ${seconds} s while the lock was held`);
  const said = notes(stderr);
  assert.equal(said.length, 1, stderr);
  assert.ok(said[0].includes(held) && said[0].includes(String(holder.pid)), said[0]);
});

// Started just before the clock's second turns over too, where a count in whole seconds runs out early.
test('a lock held past the limit fails no sooner than the limit, naming the lock', async () => {
  const held = lockFile('lists-lock');
  const holder = await holdLock(held);
  try {
    const waits = [];
    for (let offset = 900; offset < 1000; offset += 10) {
      const untilOffset = (1000 + offset - (Date.now() % 1000)) % 1000;
      await new Promise((resolve) => setTimeout(resolve, untilOffset));
      waits.push(wait(['--limit', '1', held]).ended);
    }
    for (const { code, stderr, seconds } of await Promise.all(waits)) {
      assert.notEqual(code, 0);
      assert.ok(seconds >= 1 && seconds < 10, `gave up after ${seconds} s`);
      assert.equal(notes(stderr).length, 1, stderr);
      const gaveUp = stderr.split('\n').filter((line) => !line.includes('waiting for'));
      assert.ok(gaveUp.some((line) => line.includes(held)), stderr);
    }
  } finally {
    await holder.release();
  }
});
