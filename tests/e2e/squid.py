"""An authenticating upstream proxy: Debian's squid with Basic auth (basic_ncsa_auth over an htpasswd
file), CONNECT allowed to port 443, on loopback. Each one has its own folder, PID file, logs and
service name, so that it never meets another squid on this machine."""

import os
import pwd
import subprocess

from desktop import wait_until
from stand_ins import port_answers

HELPER = "/usr/lib/squid/basic_ncsa_auth"


def _write_readable(path, text):
    # squid drops to the proxy user, which must read its configuration and password file.
    with open(path, "w") as out:
        out.write(text)
    os.chmod(path, 0o644)


class Squid:
    """users: {name: password}. outgoing_address: the loopback address squid connects from, so that a
    server can tell which upstream a request came through. hosts: {name: address}, squid's own name
    table; without it squid asks the system's resolver. ports: one or more listening ports."""

    def __init__(self, name, folder, ports, users, outgoing_address=None, hosts=None):
        self.name, self.folder, self.ports, self.users = name, folder, list(ports), users
        self.outgoing_address, self.hosts = outgoing_address, hosts
        self.logs = os.path.join(folder, "logs")
        self.access_log_path = os.path.join(self.logs, "access.log")
        self.process = None

    def config(self):
        lines = [f"http_port 127.0.0.1:{port}" for port in self.ports] + [
            f"pid_filename {self.logs}/squid.pid",
            f"access_log stdio:{self.access_log_path}",
            f"cache_log {self.logs}/cache.log",
            "cache_store_log none",
            "cache deny all",
            f"coredump_dir {self.logs}",
            "dns_timeout 2 seconds",
            "shutdown_lifetime 0 seconds",
            "pinger_enable off",
            "netdb_filename none",
            f"auth_param basic program {HELPER} {self.folder}/passwd",
            "auth_param basic realm brivane-test",
            "acl authed proxy_auth REQUIRED",
            "acl SSL_ports port 443",
            "acl CONNECT method CONNECT",
            "http_access deny CONNECT !SSL_ports",
            "http_access allow authed",
            "http_access deny all",
        ]
        if self.hosts:
            lines.append(f"hosts_file {self.folder}/hosts")
        if self.outgoing_address:
            lines.append(f"tcp_outgoing_address {self.outgoing_address}")
        return "\n".join(lines) + "\n"

    def prepare(self):
        proxy_user = pwd.getpwnam("proxy")
        os.makedirs(self.logs, exist_ok=True)
        os.chmod(self.folder, 0o755)
        os.chown(self.logs, proxy_user.pw_uid, proxy_user.pw_gid)
        passwd = os.path.join(self.folder, "passwd")
        _write_readable(passwd, "")
        for user, password in self.users.items():
            subprocess.run(["htpasswd", "-bm", passwd, user, password], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.chmod(passwd, 0o644)
        if self.hosts:
            _write_readable(os.path.join(self.folder, "hosts"),
                            "".join(f"{address} {name}\n" for name, address in self.hosts.items()))
        _write_readable(os.path.join(self.folder, "squid.conf"), self.config())

    def start(self, processes):
        """In the foreground (-N), so that the child's PID is squid's own."""
        self.prepare()
        self.process = processes.start(
            f"squid-{self.name}",
            ["/usr/sbin/squid", "-N", "-n", f"brivane{os.getpid()}{self.name}",
             "-f", os.path.join(self.folder, "squid.conf")])
        for port in self.ports:
            wait_until(lambda: port_answers(port) or self.process.poll() is not None, 15, f"squid {self.name}")
        if self.process.poll() is not None:
            raise RuntimeError(f"squid {self.name} ended at start; see {self.process.log_path}")
        return self

    def access_log(self):
        """Entries: time (s), status (e.g. TCP_TUNNEL/200), method, URL, user."""
        if not os.path.exists(self.access_log_path):
            return []
        entries = []
        with open(self.access_log_path) as log:
            for line in log:
                fields = line.split()
                if len(fields) >= 8 and fields[5] != "-":
                    entries.append({"time": float(fields[0]), "status": fields[3], "method": fields[5],
                                    "url": fields[6], "user": fields[7]})
        return entries
