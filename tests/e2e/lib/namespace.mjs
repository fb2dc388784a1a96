// The run's private mount and network namespace (entered by tests/e2e/run): loopback only, and
// files bind-mounted over system files are seen by this run alone.
import { execFileSync } from 'node:child_process';
import { readlinkSync } from 'node:fs';

export function namespaceIds() {
  return ['mnt', 'net'].map((kind) => readlinkSync(`/proc/self/ns/${kind}`)).join(' ');
}

// True when this process has its own mount and network namespace, apart from those that the
// runner noted in BRIVANE_E2E_OUTER_NAMESPACES before it entered new ones.
export function inPrivateNamespaces() {
  const outer = process.env.BRIVANE_E2E_OUTER_NAMESPACES?.split(' ') ?? [];
  const own = namespaceIds().split(' ');
  return outer.length === own.length && own.every((id) => !outer.includes(id));
}

// Besides 127.0.0.1, loopback gets a second address: the C library counts 127.0.0.1 alone as no
// IPv4 address at all, and the web view's IPv4-only name lookups (AI_ADDRCONFIG) then fail even
// for names in /etc/hosts.
export function bringUpLoopback() {
  execFileSync('ip', ['link', 'set', 'lo', 'up']);
  execFileSync('ip', ['addr', 'add', '127.0.0.2/32', 'dev', 'lo']);
}

// Shows `source` in place of `target` inside this run's namespace. Refused outside it, so that a
// test can never replace a file of the machine.
export function bindMount(source, target) {
  if (!inPrivateNamespaces()) throw new Error(`refusing to bind-mount over ${target} outside a private namespace`);
  execFileSync('mount', ['--bind', source, target]);
}
