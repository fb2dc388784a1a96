"""A certificate authority made for one run, and one server certificate from it for the public
names that the stand-ins answer. Made with openssl; the system store is never touched."""

import os
import subprocess

SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


def _openssl(folder, *args):
    subprocess.run(["openssl", *args], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


class TestCa:
    """Writes ca.pem, server.pem, server-key.pem and bundle.pem (the system CAs plus ours) into folder."""

    def __init__(self, folder, names):
        self.folder = folder
        _openssl(folder, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                 "-subj", "/CN=Brivane test CA", "-keyout", "ca-key.pem", "-out", "ca.pem")
        _openssl(folder, "req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={names[0]}",
                 "-keyout", "server-key.pem", "-out", "server.csr")
        with open(os.path.join(folder, "server.ext"), "w") as ext:
            ext.write("subjectAltName=" + ",".join(f"DNS:{n}" for n in names) + "\n")
            ext.write("extendedKeyUsage=serverAuth\n")
        _openssl(folder, "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca-key.pem",
                 "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem")
        with open(SYSTEM_BUNDLE) as system, open(self.path("ca.pem")) as ours, \
                open(self.path("bundle.pem"), "w") as bundle:
            bundle.write(system.read() + "\n" + ours.read())
        for name in ("ca.pem", "server.pem", "server-key.pem", "bundle.pem"):
            os.chmod(self.path(name), 0o644)

    def path(self, name):
        return os.path.join(self.folder, name)
