// An authenticating upstream proxy: Debian's squid with Basic auth from an htpasswd file,
// CONNECT allowed to port 443, listening on loopback. Each one has its own folder, PID file, logs
// and service name, so that it never meets another squid on this machine.
import { execFileSync } from 'node:child_process';
import { chmodSync, chownSync, mkdirSync, readFileSync, existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { waitForPort } from './processes.mjs';

const HELPER = '/usr/lib/squid/basic_ncsa_auth';

function proxyUserIds() {
  const id = (flag) => Number(execFileSync('id', [flag, 'proxy']).toString());
  return { uid: id('-u'), gid: id('-g') };
}

// The folder must be readable by the proxy user that squid drops to (0755, files 0644).
function writeReadable(path, text) {
  writeFileSync(path, text);
  chmodSync(path, 0o644);
}

// `outgoingAddress` is the loopback address that squid connects from, so that a server can tell
// which upstream a request came through; `hostsFile` is squid's own name table.
export function squidConfig({ dir, port, outgoingAddress, hostsFile }) {
  const logs = join(dir, 'logs');
  const lines = [
    `http_port 127.0.0.1:${port}`,
    `pid_filename ${logs}/squid.pid`,
    `access_log stdio:${logs}/access.log`,
    `cache_log ${logs}/cache.log`,
    'cache_store_log none',
    'cache deny all',
    `coredump_dir ${logs}`,
    'dns_timeout 2 seconds',
    'shutdown_lifetime 0 seconds',
    'pinger_enable off',
    'netdb_filename none',
    `auth_param basic program ${HELPER} ${dir}/passwd`,
    'auth_param basic realm brivane-test',
    'acl authed proxy_auth REQUIRED',
    'acl SSL_ports port 443',
    'acl CONNECT method CONNECT',
    'http_access deny CONNECT !SSL_ports',
    'http_access allow authed',
    'http_access deny all',
  ];
  if (hostsFile) lines.push(`hosts_file ${hostsFile}`);
  if (outgoingAddress) lines.push(`tcp_outgoing_address ${outgoingAddress}`);
  return `${lines.join('\n')}\n`;
}

// `users` is {user: password}; `hosts` ({name: address}) optional: without it squid asks the
// system's resolver.

export class Squid {
  constructor({ name, dir, port, users, outgoingAddress, hosts }) {
    Object.assign(this, { name, dir, port, users, outgoingAddress, hosts });
    this.accessLogPath = join(dir, 'logs', 'access.log');
  }

  prepare() {
    const { uid, gid } = proxyUserIds();
    mkdirSync(join(this.dir, 'logs'), { recursive: true, mode: 0o755 });
    chmodSync(this.dir, 0o755);
    chownSync(join(this.dir, 'logs'), uid, gid);
    writeReadable(join(this.dir, 'passwd'), '');
    for (const [user, password] of Object.entries(this.users)) {
      execFileSync('htpasswd', ['-bm', join(this.dir, 'passwd'), user, password], { stdio: 'ignore' });
    }
    chmodSync(join(this.dir, 'passwd'), 0o644);
    let hostsFile;
    if (this.hosts) {
      hostsFile = join(this.dir, 'hosts');
      writeReadable(hostsFile, Object.entries(this.hosts).map(([n, a]) => `${a} ${n}\n`).join(''));
    }
    this.configPath = join(this.dir, 'squid.conf');
    writeReadable(this.configPath, squidConfig({ dir: this.dir, port: this.port,
      outgoingAddress: this.outgoingAddress, hostsFile }));
  }

  // Starts squid in the foreground (-N), so that the child's PID is squid's own.
  async start(processes) {
    this.prepare();
    this.child = processes.start(`squid-${this.name}`, '/usr/sbin/squid',
      ['-N', '-n', `brivane${process.pid}${this.name}`, '-f', this.configPath]);
    await waitForPort(this.port);
    return this;
  }

  // The access log's entries: time, status (e.g. TCP_TUNNEL/200), method, URL and user.
  accessLog() {
    if (!existsSync(this.accessLogPath)) return [];
    return readFileSync(this.accessLogPath, 'utf8').split('\n').filter(Boolean).map((line) => {
      const f = line.trim().split(/\s+/);
      return { time: Number(f[0]) * 1000, status: f[3], method: f[5], url: f[6], user: f[7] };
    }).filter((entry) => entry.method !== '-');
  }
}
