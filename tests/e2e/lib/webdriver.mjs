// A small client of the W3C WebDriver protocol, enough to drive the program through
// WebKitWebDriver: sessions, elements, clicks, typing, scripts and the window.
import { waitForPort } from './processes.mjs';

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
const REQUEST_TIMEOUT_MS = 30_000;

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`${method} ${path}: ${status} ${value?.error ?? ''} ${value?.message ?? JSON.stringify(value)}`);
    this.error = value?.error;
  }
}

async function request(base, method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
  });
  const { value } = await response.json();
  if (!response.ok) throw new WebDriverError(method, path, response.status, value);
  return value;
}

// WebKitWebDriver itself: started with the environment that the program it launches will have.
export async function startDriver(processes, { port, env }) {
  const child = processes.start('webdriver', 'WebKitWebDriver', [`--port=${port}`], { env });
  await waitForPort(port);
  return { child, url: `http://127.0.0.1:${port}` };
}

export class Session {
  static async create(driverUrl, { binary, args = [] }) {
    const value = await request(driverUrl, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    return new Session(driverUrl, value.sessionId);
  }

  constructor(driverUrl, id) {
    this.base = `${driverUrl}/session/${id}`;
  }

  call(method, path, body) {
    return request(this.base, method, path, body);
  }

  async find(css) {
    const value = await this.call('POST', '/element', { using: 'css selector', value: css });
    return value[ELEMENT_KEY];
  }

  async click(css) {
    await this.call('POST', `/element/${await this.find(css)}/click`, {});
  }

  async type(css, text) {
    await this.call('POST', `/element/${await this.find(css)}/value`, { text });
  }

  // Runs `script` (a function body) in the page with `args`; gives its return value.
  execute(script, ...args) {
    return this.call('POST', '/execute/sync', { script, args });
  }

  async screenshotPng() {
    return Buffer.from(await this.call('GET', '/screenshot'), 'base64');
  }

  // Closes the program's only window, which ends the program.
  closeWindow() {
    return this.call('DELETE', '/window');
  }

  delete() {
    return request(this.base, 'DELETE', '');
  }
}
