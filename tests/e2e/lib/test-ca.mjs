// A certificate authority made for one test run, and one server certificate from it for the
// public names that the stand-ins answer. Made with openssl; nothing is added to the system store.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const SYSTEM_BUNDLE = '/etc/ssl/certs/ca-certificates.crt';

function openssl(args, cwd) {
  execFileSync('openssl', args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
}

// Writes ca.pem, server.pem, server-key.pem and bundle.pem (the system CAs plus ours) into `dir`.
export function makeTestCa(dir, names) {
  openssl(['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=Brivane test CA',
    '-keyout', 'ca-key.pem', '-out', 'ca.pem'], dir);
  openssl(['req', '-newkey', 'rsa:2048', '-nodes', '-subj', `/CN=${names[0]}`,
    '-keyout', 'server-key.pem', '-out', 'server.csr'], dir);
  writeFileSync(join(dir, 'server.ext'),
    `subjectAltName=${names.map((n) => `DNS:${n}`).join(',')}\nextendedKeyUsage=serverAuth\n`);
  openssl(['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca-key.pem', '-CAcreateserial',
    '-days', '2', '-extfile', 'server.ext', '-out', 'server.pem'], dir);
  const ca = readFileSync(join(dir, 'ca.pem'), 'utf8');
  writeFileSync(join(dir, 'bundle.pem'), `${readFileSync(SYSTEM_BUNDLE, 'utf8')}\n${ca}`);
  return {
    caPath: join(dir, 'ca.pem'),
    bundlePath: join(dir, 'bundle.pem'),
    cert: readFileSync(join(dir, 'server.pem')),
    key: readFileSync(join(dir, 'server-key.pem')),
    ca,
  };
}

export { SYSTEM_BUNDLE };
