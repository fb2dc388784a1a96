// A desktop session of its own for the program: a virtual display, a session bus with an unlocked
// keyring (the kept login), GNOME proxy settings in a keyfile under a temporary HOME, which the
// web view follows, and the environment that ties them together.
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { waitFor } from './processes.mjs';

const KEYRING_PASSWORD = 'brivane-test-keyring';

function readLine(stream) {
  return new Promise((resolve, reject) => {
    let text = '';
    stream.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    stream.once('end', () => reject(new Error(`stream ended before a line (${JSON.stringify(text)})`)));
  });
}

// Parses GLib's keyfile of settings: {group: {key: value}}, values read from their GVariant text
// (strings, numbers, booleans, lists of strings).
export function parseSettingsKeyfile(text) {
  const groups = {};
  let group;
  for (const line of text.split('\n')) {
    const header = line.match(/^\[(.+)\]$/);
    if (header) groups[(group = header[1])] = {};
    const entry = line.match(/^([^=#]+)=(.*)$/);
    if (entry && group) groups[group][entry[1].trim()] = parseVariant(entry[2].trim());
  }
  return groups;
}

function parseVariant(text) {
  if (/^-?\d+$/.test(text)) return Number(text);
  if (text === 'true' || text === 'false') return text === 'true';
  if (text.startsWith('[')) return [...text.matchAll(/'((?:[^'\\]|\\.)*)'/g)].map((m) => m[1]);
  const quoted = text.match(/^'(.*)'$/);
  return quoted ? quoted[1].replace(/\\(.)/g, '$1') : text;
}

export class Desktop {
  constructor(processes, root) {
    this.processes = processes;
    this.root = root;
    this.home = join(root, 'home');
    this.runtimeDir = join(root, 'runtime');
  }

  async start() {
    mkdirSync(join(this.home, '.config'), { recursive: true });
    mkdirSync(this.runtimeDir, { recursive: true });
    chmodSync(this.runtimeDir, 0o700);
    await this.startDisplay();
    await this.startSessionBus();
    await this.startKeyring();
    return this;
  }

  async startDisplay() {
    const xvfb = this.processes.start('xvfb', 'Xvfb',
      ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1024x768x24'],
      { stdio: ['ignore', 'log', 'log', 'pipe'] });
    this.display = `:${await readLine(xvfb.stdio[3])}`;
  }

  async startSessionBus() {
    const bus = this.processes.start('dbus', 'dbus-daemon',
      ['--session', '--nofork', '--nopidfile', `--address=unix:path=${join(this.runtimeDir, 'bus')}`, '--print-address=3'],
      { env: this.baseEnv(), stdio: ['ignore', 'log', 'log', 'pipe'] });
    this.busAddress = await readLine(bus.stdio[3]);
  }

  async startKeyring() {
    const keyring = this.processes.start('keyring', 'gnome-keyring-daemon',
      ['--foreground', '--unlock', '--components=secrets'],
      { env: this.env(), stdio: ['pipe', 'log', 'log'] });
    keyring.stdin.end(KEYRING_PASSWORD);
    await waitFor(() => this.busNameHasOwner('org.freedesktop.secrets'), { what: 'the keyring on the session bus' });
  }

  busNameHasOwner(name) {
    const reply = execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus',
      '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', `string:${name}`], { env: this.env() });
    return reply.toString().includes('boolean true');
  }

  baseEnv() {
    const env = { ...process.env };
    for (const key of Object.keys(env)) {
      if (/^(DBUS_|XDG_|GIO_|GSETTINGS_|WAYLAND_|DISPLAY$|XAUTHORITY$|http_proxy|https_proxy|no_proxy|all_proxy)/i.test(key)) delete env[key];
    }
    return {
      ...env,
      HOME: this.home,
      XDG_CONFIG_HOME: join(this.home, '.config'),
      XDG_DATA_HOME: join(this.home, '.local', 'share'),
      XDG_CACHE_HOME: join(this.home, '.cache'),
      XDG_RUNTIME_DIR: this.runtimeDir,
      LANG: 'C.UTF-8',
      NO_AT_BRIDGE: '1',
    };
  }

  // The environment of every program of the session.
  env() {
    return {
      ...this.baseEnv(),
      ...(this.display ? { DISPLAY: this.display } : {}),
      ...(this.busAddress ? { DBUS_SESSION_BUS_ADDRESS: this.busAddress } : {}),
      GSETTINGS_BACKEND: 'keyfile',
      XDG_CURRENT_DESKTOP: 'GNOME',
    };
  }

  get settingsKeyfilePath() {
    return join(this.home, '.config', 'glib-2.0', 'settings', 'keyfile');
  }

  // The GNOME proxy settings as the program left them: {mode, ignoreHosts, http: {host, port}, https: {...}}.
  proxySettings() {
    const text = existsSync(this.settingsKeyfilePath) ? readFileSync(this.settingsKeyfilePath, 'utf8') : '';
    const groups = parseSettingsKeyfile(text);
    const proxy = groups['system/proxy'] ?? {};
    return {
      mode: proxy.mode,
      ignoreHosts: proxy['ignore-hosts'],
      http: groups['system/proxy/http'] ?? {},
      https: groups['system/proxy/https'] ?? {},
    };
  }
}
