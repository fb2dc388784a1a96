// The two public IP services, answered on 127.0.0.1:443 with a certificate of the run's test CA.
// The address that a request arrives from tells which way it came: each upstream proxy connects
// from its own loopback address, a direct request from 127.0.0.1. Every request is logged.
import { createServer } from 'node:https';

export const IP_SERVICE_HOSTS = ['ipinfo.io', 'api.ipify.org'];

// Long enough that a kept-alive connection outlives the steps of a test, as a real service's does.
const KEEP_ALIVE_MS = 120_000;

export class IpStandin {
  // `places` maps a peer address to the {city, country} that the geolocation answer reports.
  constructor({ cert, key, places, port = 443 }) {
    Object.assign(this, { cert, key, places, port });
    this.requests = [];
  }

  answer(request) {
    const host = (request.headers.host ?? '').replace(/:\d+$/, '');
    const peer = request.socket.remoteAddress.replace(/^::ffff:/, '');
    const url = new URL(request.url, `https://${host}`);
    this.requests.push({ time: Date.now(), host, path: url.pathname, peer });
    if (host === 'ipinfo.io' && url.pathname === '/json') {
      return { status: 200, body: { ip: peer, ...(this.places[peer] ?? {}) } };
    }
    if (host === 'api.ipify.org' && url.searchParams.get('format') === 'json') {
      return { status: 200, body: { ip: peer } };
    }
    return { status: 404, body: { error: 'not found' } };
  }

  start() {
    this.server = createServer({ cert: this.cert, key: this.key, keepAliveTimeout: KEEP_ALIVE_MS }, (request, response) => {
      const { status, body } = this.answer(request);
      response.writeHead(status, {
        'Content-Type': 'application/json',
        'Access-Control-Allow-Origin': '*',
        'Cache-Control': 'no-store',
      });
      response.end(JSON.stringify(body));
    });
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.port, '127.0.0.1', () => resolve(this));
    });
  }

  // Requests that arrived after `since` (ms since 1970).
  requestsSince(since) {
    return this.requests.filter((r) => r.time >= since);
  }

  stop() {
    this.server?.closeAllConnections();
    return new Promise((resolve) => (this.server ? this.server.close(() => resolve()) : resolve()));
  }
}
