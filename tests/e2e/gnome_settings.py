"""The GNOME proxy settings as GLib's keyfile backend stores them under a home."""

import os
import re


def settings_keyfile(config_home):
    return os.path.join(config_home, "glib-2.0", "settings", "keyfile")


def _value(text):
    """A GVariant text: integer, boolean, string or list of strings."""
    if re.fullmatch(r"-?\d+", text):
        return int(text)
    if text in ("true", "false"):
        return text == "true"
    if text.startswith("["):
        return [m.group(1) for m in re.finditer(r"'((?:[^'\\]|\\.)*)'", text)]
    quoted = re.fullmatch(r"'(.*)'", text)
    return re.sub(r"\\(.)", r"\1", quoted.group(1)) if quoted else text


def parse_keyfile(text):
    """{group: {key: value}}."""
    groups, group = {}, None
    for line in text.splitlines():
        header = re.fullmatch(r"\[(.+)\]", line.strip())
        if header:
            group = groups.setdefault(header.group(1), {})
        elif group is not None and "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            group[key.strip()] = _value(value.strip())
    return groups


def proxy_settings(config_home):
    """{mode, ignore_hosts, http: {host, port}, https: {host, port}}, each missing when not written."""
    path = settings_keyfile(config_home)
    text = ""
    if os.path.exists(path):
        with open(path) as keyfile:
            text = keyfile.read()
    groups = parse_keyfile(text)
    proxy = groups.get("system/proxy", {})
    return {"mode": proxy.get("mode"), "ignore_hosts": proxy.get("ignore-hosts"),
            "http": groups.get("system/proxy/http", {}), "https": groups.get("system/proxy/https", {})}
