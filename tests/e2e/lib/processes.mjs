// Child processes of one test run: each is started with its output in a log file, tracked by its
// PID, and stopped by that PID (TERM, then KILL when it lingers). Nothing is stopped by name.
import { spawn } from 'node:child_process';
import { openSync, closeSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

// Polls `probe` until it gives a truthy value, at most `timeoutMs`; gives that value.
export async function waitFor(probe, { timeoutMs = 10_000, intervalMs = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      const why = lastError ? ` (last error: ${lastError.message})` : '';
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${why}`);
    }
    await sleep(intervalMs);
  }
}

export function portAnswers(port, host = '127.0.0.1') {
  return new Promise((resolve) => {
    const socket = connect({ port, host });
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

export function waitForPort(port, host = '127.0.0.1', timeoutMs = 10_000) {
  return waitFor(() => portAnswers(port, host), { timeoutMs, what: `${host}:${port} to answer` });
}

export class Processes {
  constructor(logDir) {
    this.logDir = logDir;
    this.running = [];
  }

  // Starts `command` with stdout and stderr in `{logDir}/{name}.log`; gives the child. In `stdio`,
  // 'log' stands for that file.
  start(name, command, args, { env = process.env, cwd, stdio = ['ignore', 'log', 'log'] } = {}) {
    const logPath = join(this.logDir, `${name}.log`);
    const log = openSync(logPath, 'a');
    const child = spawn(command, args, { env, cwd, stdio: stdio.map((s) => (s === 'log' ? log : s)) });
    closeSync(log);
    child.logPath = logPath;
    child.exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
    child.once('error', () => {});
    child.label = name;
    this.running.push(child);
    return child;
  }

  // Stops one child by its PID: TERM, and KILL after `graceMs`.
  async stop(child, graceMs = 5_000) {
    this.running = this.running.filter((c) => c !== child);
    if (child.exitCode !== null || child.signalCode !== null || child.pid === undefined) return;
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), graceMs);
    await child.exited;
    clearTimeout(timer);
  }

  // Stops every child still running, one by one, the last started first.
  async stopAll() {
    for (const child of [...this.running].reverse()) await this.stop(child);
  }
}
