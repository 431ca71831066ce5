// A UCI session with an engine started as a child process, line by line.
'use strict';
const { spawn } = require('child_process');

class Session {
  constructor(command, args, options = {}) {
    this.child = spawn(command, args, { stdio: ['pipe', 'pipe', 'inherit'], ...options });
    this.lines = [];
    this.waiters = [];
    let rest = '';
    this.child.stdout.setEncoding('utf8');
    this.child.stdout.on('data', (chunk) => {
      const parts = (rest + chunk).split('\n');
      rest = parts.pop();
      for (const line of parts) this.lines.push(line);
      this.wake();
    });
    this.exited = new Promise((resolve) => this.child.on('exit', (code) => {
      this.wake();
      resolve(code);
    }));
    this.seen = 0;
  }

  send(text) {
    this.child.stdin.write(`${text}\n`);
  }

  end() {
    this.child.stdin.end();
  }

  wake() {
    const waiters = this.waiters;
    this.waiters = [];
    for (const w of waiters) w();
  }

  // The next line (after the ones already taken) matching `pattern`; the
  // lines passed over are returned too, for checks on what came before.
  async expect(pattern, timeoutMs = 20000) {
    const deadline = Date.now() + timeoutMs;
    const skipped = [];
    for (;;) {
      while (this.seen < this.lines.length) {
        const line = this.lines[this.seen++];
        if (pattern.test(line)) return { line, skipped };
        skipped.push(line);
      }
      if (this.child.exitCode !== null) throw new Error(`engine exited before ${pattern}; last lines: ${skipped.slice(-5).join(' | ')}`);
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`no line matching ${pattern} within ${timeoutMs} ms; last lines: ${skipped.slice(-5).join(' | ')}`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => {
          clearTimeout(timer);
          resolve();
        });
      });
    }
  }

  kill() {
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
  }
}

module.exports = { Session };
