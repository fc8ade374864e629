"""The `mcp` commands of the fake engines, kept in the files the real CLIs use:
claude in .claude.json (user and local scope) and the project's .mcp.json,
codex in $CODEX_HOME/config.toml, agy in $HOME/.gemini/config/mcp_config.json.

Scenario keys of a program's section:
  "mcpStatus": {name: "connected" | "failed" | "needsAuth" | "pending" | text}
      what `claude mcp list` reports (default connected); for codex the
      auth_status of a server ("not_logged_in", "o_auth", ...).
  "mcpWritesTable": false   codex mcp add says it added but writes nothing.
  "mcpAddDelay": seconds     codex mcp add waits before writing; every add
      logs {"event": "mcp-add", "phase": "start"|"end", "name", "time"}.
  "mcpAddAwaits": {name: other}  the add of name waits (30 s at most) until
      the add of other has started, as logged.
  "mcpFail": {verb: message}  that command prints the message and exits 1.
A program's "commands" (see fakeengine) still take precedence.
"""
import json
import os
import sys
import time
import tomllib

import fakeengine

CLAUDE_SYMBOLS = {"connected": "\u2714 Connected", "failed": "\u2718 Failed to connect \u2014 connection refused",
                  "needsAuth": "\u26a0 Needs authentication", "pending": "\u2026 Pending"}


def add_started(name):
    try:
        with open(os.environ["FAKE_LOG"], encoding="utf-8") as f:
            entries = [json.loads(line) for line in f if line.strip()]
    except (KeyError, OSError, ValueError):  # no log yet, or a line still being written
        return False
    return any(e.get("event") == "mcp-add" and e.get("phase") == "start" and e.get("name") == name for e in entries)


def fail(message, code=1):
    fakeengine.emit(sys.stderr, message)
    sys.stdout.flush()
    os._exit(code)


def read_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


def write_json(path, value):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(value, f, indent=2)
    os.chmod(path, 0o600)


def take_pairs(args, flag):
    """Leading `flag VALUE` pairs out of args; returns (values, rest)."""
    values = []
    while len(args) >= 2 and args[0] == flag:
        values.append(args[1])
        args = args[2:]
    return values, args


# ---- claude ------------------------------------------------------------------------------------

def claude_config_path():
    folder = os.environ.get("CLAUDE_CONFIG_DIR") or os.environ.get("HOME", "")
    return os.path.join(folder, ".claude.json")


def claude_servers(config, scope):
    if scope == "user":
        return config.setdefault("mcpServers", {})
    if scope == "local":
        return config.setdefault("projects", {}).setdefault(os.getcwd(), {}).setdefault("mcpServers", {})
    raise ValueError(scope)


def claude_target(entry):
    if "url" in entry:
        return "%s (%s)" % (entry["url"], entry.get("type", "http").upper())
    return " ".join([entry.get("command", "")] + entry.get("args", []))


def claude(section, args):
    verb, args = args[0], args[1:]
    config_path = claude_config_path()
    config = read_json(config_path)
    mcp_json = os.path.join(os.getcwd(), ".mcp.json")
    if verb == "list":
        statuses = section.get("mcpStatus", {})
        entries = dict(config.get("mcpServers", {}))
        entries.update(config.get("projects", {}).get(os.getcwd(), {}).get("mcpServers", {}))
        entries.update(read_json(mcp_json).get("mcpServers", {}))
        fakeengine.emit(sys.stdout, "Checking MCP server health\u2026\n")
        if not entries:
            fakeengine.emit(sys.stdout, "No MCP servers configured. Use `claude mcp add` to add a server.")
        for name, entry in entries.items():
            state = statuses.get(name, "connected")
            fakeengine.emit(sys.stdout, "%s: %s - %s" % (name, claude_target(entry), CLAUDE_SYMBOLS.get(state, state)))
        return
    scope = "local"
    if verb == "add":
        transport = "stdio"
        while args and args[0] in ("-s", "-t"):
            if args[0] == "-s":
                scope = args[1]
            else:
                transport = args[1]
            args = args[2:]
        name, args = args[0], args[1:]
        entry = {"type": transport}
        if transport == "stdio":
            env, args = take_pairs(args, "-e")
            if args[:1] != ["--"]:
                fail("error: missing command")
            entry.update({"command": args[1], "args": args[2:],
                          "env": dict(pair.split("=", 1) for pair in env)})
        else:
            entry["url"] = args[0]
            headers, _ = take_pairs(args[1:], "-H")
            entry["headers"] = dict(pair.split(": ", 1) for pair in headers)
        if scope == "project":
            shared = read_json(mcp_json)
            shared.setdefault("mcpServers", {})[name] = entry
            write_json(mcp_json, shared)
        else:
            claude_servers(config, scope)[name] = entry
            write_json(config_path, config)
        fakeengine.emit(sys.stdout, "Added %s MCP server %s to %s config" % (transport, name, scope))
        return
    if verb == "remove":
        if args[:1] == ["-s"]:
            scope, args = args[1], args[2:]
        name = args[0]
        if scope == "project":
            shared = read_json(mcp_json)
            if shared.get("mcpServers", {}).pop(name, None) is None:
                fail("No project-scoped MCP server found with name: %s" % name)
            write_json(mcp_json, shared)
        else:
            if claude_servers(config, scope).pop(name, None) is None:
                fail("No %s-scoped MCP server found with name: %s" % (scope, name))
            write_json(config_path, config)
        fakeengine.emit(sys.stdout, "Removed MCP server %s from %s config" % (name, scope))
        return
    if verb == "login":
        fakeengine.emit(sys.stdout, "Signed in to %s" % args[0])
        return
    fail("error: unknown command '%s'" % verb)


# ---- codex -------------------------------------------------------------------------------------

def codex_config_path():
    home = os.environ.get("CODEX_HOME") or os.path.join(os.environ.get("HOME", ""), ".codex")
    return os.path.join(home, "config.toml")


def toml_value(value):
    if isinstance(value, list):
        return "[" + ", ".join(json.dumps(item) for item in value) + "]"
    return json.dumps(value)


def codex_read():
    path = codex_config_path()
    try:
        with open(path, "rb") as f:
            return tomllib.load(f)
    except FileNotFoundError:
        return {}


def codex_drop_tables(name):
    """config.toml without the server's tables, as text."""
    path = codex_config_path()
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
    except FileNotFoundError:
        return ""
    heads = ["[mcp_servers.%s" % key for key in (name, json.dumps(name))]
    out, skipping = [], False
    for line in lines:
        stripped = line.strip()
        if stripped.startswith("["):
            skipping = any(stripped == head + "]" or stripped.startswith(head + ".") for head in heads)
        if not skipping:
            out.append(line)
    return "\n".join(out)


def codex_write(text):
    path = codex_config_path()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, 0o600)


def codex(section, args):
    verb, args = args[0], args[1:]
    if verb == "list":
        statuses = section.get("mcpStatus", {})
        listing = []
        for name, table in sorted(codex_read().get("mcp_servers", {}).items()):
            if "url" in table:
                transport = {"type": "streamable_http", "url": table["url"],
                             "bearer_token_env_var": table.get("bearer_token_env_var"),
                             "http_headers": table.get("http_headers"),
                             "env_http_headers": table.get("env_http_headers")}
                auth = "bearer_token" if table.get("bearer_token_env_var") else "not_logged_in"
            else:
                transport = {"type": "stdio", "command": table.get("command"), "args": table.get("args", []),
                             "env": table.get("env"), "env_vars": table.get("env_vars", []), "cwd": None}
                auth = "unsupported"
            listing.append({"name": name, "enabled": table.get("enabled", True), "disabled_reason": None,
                            "transport": transport, "auth_status": statuses.get(name, auth)})
        if "--json" in args:
            fakeengine.emit(sys.stdout, json.dumps(listing, indent=2))
        else:
            for server in listing:
                fakeengine.emit(sys.stdout, server["name"])
        return
    if verb == "add":
        env, args = take_pairs(args, "--env")
        name, args = args[0], args[1:]
        fakeengine.log({"event": "mcp-add", "phase": "start", "name": name, "time": time.time()})
        time.sleep(section.get("mcpAddDelay", 0))
        awaited = section.get("mcpAddAwaits", {}).get(name)
        deadline = time.time() + 30
        while awaited and not add_started(awaited) and time.time() < deadline:
            time.sleep(0.02)
        if "--url" in args:
            table = {"url": args[args.index("--url") + 1]}
            if "--bearer-token-env-var" in args:
                table["bearer_token_env_var"] = args[args.index("--bearer-token-env-var") + 1]
            sub = {}
        elif args[:1] == ["--"]:
            table = {"command": args[1], "args": args[2:]}
            sub = dict(pair.split("=", 1) for pair in env)
        else:
            fail("error: the following required arguments were not provided: <--url <URL>|COMMAND>", 2)
        if section.get("mcpWritesTable", True):
            text = codex_drop_tables(name).rstrip("\n")
            key = name if all(c.isalnum() or c in "-_" for c in name) else json.dumps(name)
            lines = ["[mcp_servers.%s]" % key] + ["%s = %s" % (k, toml_value(v)) for k, v in table.items()]
            if sub:
                lines += ["", "[mcp_servers.%s.env]" % key] + ["%s = %s" % (k, json.dumps(v)) for k, v in sub.items()]
            codex_write((text + "\n\n" if text else "") + "\n".join(lines) + "\n")
        fakeengine.log({"event": "mcp-add", "phase": "end", "name": name, "time": time.time()})
        fakeengine.emit(sys.stdout, "Added global MCP server '%s'." % name)
        return
    if verb == "remove":
        name = args[0]
        if name not in codex_read().get("mcp_servers", {}):
            fakeengine.emit(sys.stdout, "No MCP server named '%s' found." % name)
            return
        codex_write(codex_drop_tables(name))
        fakeengine.emit(sys.stdout, "Removed global MCP server '%s'." % name)
        return
    if verb == "login":
        fakeengine.emit(sys.stdout, "Successfully logged in to MCP server '%s'." % args[0])
        return
    fail("error: unrecognized subcommand '%s'" % verb, 2)


# ---- agy ---------------------------------------------------------------------------------------

def agy_config_path():
    return os.path.join(os.environ.get("HOME", ""), ".gemini", "config", "mcp_config.json")


def agy(section, args):
    verb, args = args[0], args[1:]
    path = agy_config_path()
    config = read_json(path)
    servers = config.setdefault("mcpServers", {})
    if verb == "list":
        rows = [("NAME", "TRANSPORT", "STATE", "TARGET")]
        for name, entry in sorted(servers.items()):
            url = entry.get("serverUrl") or entry.get("httpUrl") or entry.get("url")
            target = url if url else " ".join([entry.get("command", "")] + entry.get("args", []))
            rows.append((name, "http" if url else "stdio", "disabled" if entry.get("disabled") else "enabled", target))
        widths = [max(len(row[i]) for row in rows) for i in range(3)]
        for row in rows:
            fakeengine.emit(sys.stdout, "  ".join(row[i].ljust(widths[i]) for i in range(3)) + "  " + row[3])
        return
    if verb == "add":
        env, args = take_pairs(args, "-e")
        headers, args = take_pairs(args, "-H")
        name, args = args[0], args[1:]
        if args[:1] == ["--"]:
            entry = {"command": args[1], "args": args[2:], "env": dict(pair.split("=", 1) for pair in env)}
        else:
            entry = {"serverUrl": args[0], "headers": dict(pair.split(": ", 1) for pair in headers)}
        servers[name] = entry
        write_json(path, config)
        fakeengine.emit(sys.stdout, "Added MCP server %s." % name)
        return
    if verb == "remove":
        if servers.pop(args[0], None) is None:
            fail("MCP server %s is not configured." % args[0])
        write_json(path, config)
        fakeengine.emit(sys.stdout, "Removed MCP server %s." % args[0])
        return
    fail("Unknown mcp command: %s" % verb)


PROGRAMS = {"claude": claude, "codex": codex, "agy": agy}


def run_if_asked(program):
    """Runs `<program> mcp ...` and exits; returns for any other command line."""
    if sys.argv[1:2] != ["mcp"] or len(sys.argv) < 3:
        return
    section = fakeengine.start(program)
    message = section.get("mcpFail", {}).get(sys.argv[2])
    if message is not None:
        fail(message)
    PROGRAMS[program](section, sys.argv[2:])
    sys.stdout.flush()
    os._exit(0)
