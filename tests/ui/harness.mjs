// Shared set-up of the page tests: the stand-ins, a server for ui/, Chromium, and a recording
// stand-in of the program's page bridge.
import { spawn } from 'node:child_process';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { before, after, beforeEach } from 'node:test';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const uiDir = path.join(root, 'ui');
export const artifactsDir = path.join(here, 'artifacts');

export const BACKEND_KEY = 'brivane-demo-key';
export const DEMO = { email: 'demo@brivane.test', password: 'brivane-demo' };
export const SITE_URL = 'http://127.0.0.1:9/site';

const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Starts a stand-in and waits for its "listening PORT" line.
function startFixture(script, args) {
  const child = spawn(process.execPath, [path.join(root, 'tests/fixtures', script), ...args, '--port', '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${script} did not start`)), 10000);
    child.once('exit', (code) => reject(new Error(`${script} exited with ${code}`)));
    readline.createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(timer);
      const match = /^listening (\d+)$/.exec(line);
      if (!match) return reject(new Error(`${script}: ${line}`));
      resolve({ child, url: `http://127.0.0.1:${match[1]}` });
    });
  });
}

const TYPES = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript', '.png': 'image/png' };

// Serves ui/ as the program would, with config.js made from its template.
function startUiServer(backendUrl) {
  const config = fs.readFileSync(path.join(uiDir, 'config.js.in'), 'utf8')
    .replaceAll('@BRIVANE_BACKEND_URL@', backendUrl)
    .replaceAll('@BRIVANE_BACKEND_KEY@', BACKEND_KEY)
    .replaceAll('@BRIVANE_SITE_URL@', SITE_URL);
  const server = http.createServer((req, res) => {
    const name = new URL(req.url, 'http://x').pathname;
    if (name === '/__blank') {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      return res.end('<!doctype html><title>blank</title>');
    }
    if (name === '/config.js') {
      res.writeHead(200, { 'Content-Type': 'text/javascript' });
      return res.end(config);
    }
    const file = path.join(uiDir, path.normalize(name).replace(/^(\.\.[/\\])+/, ''));
    if (!file.startsWith(uiDir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      return res.end();
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}` }));
  });
}

async function post(url, body) {
  const response = await fetch(url, { method: 'POST', body: JSON.stringify(body) });
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
}

async function getJson(url) {
  return (await fetch(url)).json();
}

export async function startStack() {
  const backend = await startFixture('backend.mjs', ['--key', BACKEND_KEY]);
  const ip = await startFixture('ip-services.mjs', []);
  const ui = await startUiServer(backend.url);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
  return {
    backendUrl: backend.url,
    ipUrl: ip.url,
    uiUrl: ui.url,
    browser,
    backend: (body) => post(`${backend.url}/__control`, body),
    backendLog: () => getJson(`${backend.url}/__log`),
    ip: (body) => post(`${ip.url}/__control`, body),
    ipLog: () => getJson(`${ip.url}/__log`),
    async reset() {
      await post(`${backend.url}/__control`, { reset: true });
      await post(`${ip.url}/__control`, { reset: true });
    },
    async close() {
      await browser.close().catch(() => {});
      ui.server.closeAllConnections();
      ui.server.close();
      backend.child.kill();
      ip.child.kill();
    },
  };
}

// One stack for the tests of a file, reset before each test (with the backend's users and servers
// set to `data` when given). The object fills in once the stack runs.
// `ready` settles once it runs, for other set-up that needs it.
export function useStack(data) {
  let started;
  const stack = { ready: new Promise((resolve) => { started = resolve; }) };
  before(async () => {
    Object.assign(stack, await startStack());
    started();
  });
  after(async () => { await stack.close?.(); });
  beforeEach(async () => {
    await stack.reset();
    if (data) await stack.backend({ data });
  });
  return stack;
}

// Runs in the page before its scripts: a stand-in of the program's bridge that records every call
// and answers from a table that the test can change (`__bridge.plan[command]`: one-shot outcomes).
function installBridge(setup) {
  const bridge = {
    calls: [],
    connected: setup.connected ?? false,
    refreshToken: setup.refreshToken ?? null,
    plan: setup.plan ?? {},
    held: {},
    release(command) {
      const pending = bridge.held[command];
      delete bridge.held[command];
      pending?.();
    },
  };
  const answers = {
    is_connected: () => bridge.connected,
    connect: () => { bridge.connected = true; return 41234; },
    disconnect: () => { bridge.connected = false; return null; },
    set_status: () => null,
    read_refresh_token: () => bridge.refreshToken,
    keep_refresh_token: (args) => { bridge.refreshToken = args.token; return null; },
    delete_refresh_token: () => { bridge.refreshToken = null; return null; },
  };
  window.__bridge = bridge;
  window.__BRIVANE__ = {
    invoke(command, args) {
      bridge.calls.push({ command, args: JSON.parse(JSON.stringify(args ?? null)) });
      const step = bridge.plan[command]?.shift();
      return new Promise((resolve, reject) => {
        const finish = () => {
          if (step && 'connected' in step) bridge.connected = step.connected;
          if (step && 'error' in step) return reject(step.error);
          if (step && 'value' in step) return resolve(step.value);
          if (!answers[command]) return reject(`unknown command ${command}`);
          resolve(answers[command](args));
        };
        if (step?.hold) bridge.held[command] = finish;
        else finish();
      });
    },
    opener: {
      openUrl(url, openWith) {
        bridge.calls.push({ command: 'plugin:opener|open_url', args: { url, with: openWith ?? null } });
        return Promise.resolve(null);
      },
    },
  };
}

// A fresh browser context (own storage) with the page loaded.
//   bridge: setup of the bridge stand-in, or false for a page outside the program
//   storage: page storage to seed (key -> value, stored as JSON)
//   beforeLoad(page): runs before the page loads (e.g. to install a fake clock)
export async function openPage(stack, { bridge = {}, storage = {}, colorScheme = 'light', beforeLoad } = {}) {
  const context = await stack.browser.newContext({ viewport: { width: 380, height: 560 }, colorScheme });
  // Nothing leaves this machine: the public IP lookups go to the local stand-in, the rest is refused.
  await context.route(/^https?:\/\//, (route) => {
    const host = new URL(route.request().url()).hostname;
    return host === '127.0.0.1' ? route.fallback() : route.abort();
  });
  await context.route(/^https:\/\/(ipinfo\.io|api\.ipify\.org)\//, async (route) => {
    const url = new URL(route.request().url());
    try {
      const response = await route.fetch({ url: stack.ipUrl + url.pathname + url.search, timeout: 30000 });
      await route.fulfill({ response });
    } catch {
      await route.abort().catch(() => {});
    }
  });
  const page = await context.newPage();
  if (Object.keys(storage).length) {
    await page.goto(`${stack.uiUrl}/__blank`);
    await page.evaluate((entries) => {
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, JSON.stringify(value));
    }, storage);
  }
  if (bridge !== false) await page.addInitScript(installBridge, bridge);
  if (beforeLoad) await beforeLoad(page);
  await page.goto(`${stack.uiUrl}/index.html`);
  return page;
}

export async function calls(page, command) {
  const all = await page.evaluate(() => window.__bridge.calls);
  return command ? all.filter((c) => c.command === command).map((c) => c.args) : all;
}

export function plan(page, command, ...steps) {
  return page.evaluate(([name, list]) => {
    (window.__bridge.plan[name] ??= []).push(...list);
  }, [command, steps]);
}

// Lets a held command finish, once the page has called it.
export async function release(page, command) {
  await page.waitForFunction((name) => name in window.__bridge.held, command, { timeout: 20000 });
  await page.evaluate((name) => window.__bridge.release(name), command);
}

export async function logIn(page, email = DEMO.email, password = DEMO.password) {
  await page.fill('#email', email);
  await page.fill('#password', password);
  await page.click('#login-btn');
}

// Logs in the demo account and waits for the main screen in its first drawn state.
export async function loggedIn(stack, options = {}) {
  const page = await openPage(stack, options);
  await page.locator('#login-error').waitFor({ state: 'visible' });
  await logIn(page);
  await page.locator('#main').waitFor({ state: 'visible' });
  await page.waitForFunction(() => document.querySelector('#status-text').textContent !== 'Not connected' ||
    document.querySelector('#action-hint').textContent === 'Click to connect');
  return page;
}

// A login kept from an earlier run, with the server list it cached: options for `openPage`.
export async function keptLogin(stack) {
  const first = await loggedIn(stack);
  const token = (await calls(first, 'keep_refresh_token'))[0].token;
  const servers = JSON.parse(await first.evaluate(() => localStorage.getItem('servers')));
  await first.context().close();
  return { bridge: { refreshToken: token }, storage: { servers } };
}

export async function text(page, selector) {
  return (await page.locator(selector).textContent()).trim();
}

export async function visible(page, selector) {
  return page.locator(selector).isVisible();
}

export function waitText(page, selector, expected, timeout = 20000) {
  return page.waitForFunction(
    ([s, t]) => document.querySelector(s)?.textContent.trim() === t,
    [selector, expected],
    { timeout },
  );
}

// Waits until a check in the test process holds (the stand-ins' logs, for example).
export async function until(check, timeout = 5000) {
  const end = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > end) throw new Error('timed out waiting');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
