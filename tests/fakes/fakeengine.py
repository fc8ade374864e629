"""Shared body of the fake engine CLIs (claude, codex, agy) used by the tests.

A run is driven by the JSON scenario file named by FAKE_SCENARIO and records
what it saw as JSON lines in the file named by FAKE_LOG:
  {"event": "start", "program", "argv", "env", "pid", "pgid", "cwd", "nice", "stdin"}
  {"event": "stdin", "line"}      every line read on standard input
  {"event": "signal", "signal"}   a SIGTERM that arrived
  {"event": "child", "pid"}       a process started by a "spawn" step

Steps, run in order: {"stdout": text or object}, {"stderr": text},
{"raw": text without line end}, {"bytes": hexadecimal bytes for standard
output}, {"sleep": seconds}, {"exit": code}, {"kill": signal number},
{"spawn": argv list}, {"run": argv list} (a spawn waited for), {"readLine": true} (logs {"event": "stdin", "line"},
the line with its end), {"readAll": true} (standard input to its end, logged
as {"event": "stdinAll", "data"}), {"rawTerminal": true} (a terminal on
standard input stops editing lines), {"readUntilCR": true} (input up to a
carriage return, logged as {"event": "input", "data"}), {"wait": true}
(until a signal ends it), {"copy": {"from", "to"}} (a file copied as the
engines' image tools and `cp -n` do: folders made, an existing target
left alone); a program may know more.

A program's "commands" map a whole argument list, joined by spaces (such as
"auth status" or "--version"), to the steps that run instead of the
engine's normal work, ending with status 0 unless a step exits.
"""
import json
import os
import signal
import subprocess
import sys
import threading
import time

# Re-entrant: the SIGTERM handler logs, and it may run while the main thread
# is inside a locked write.
_lock = threading.RLock()
_children = []


def scenario():
    path = os.environ.get("FAKE_SCENARIO")
    if not path:
        return {}
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def log(entry):
    path = os.environ.get("FAKE_LOG")
    if not path:
        return
    with _lock, open(path, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry) + "\n")


def emit(stream, text, end="\n"):
    with _lock:
        stream.write(text + end)
        stream.flush()


def run(steps, fill=None, other=None):
    for step in steps:
        if "stdout" in step:
            value = step["stdout"]
            text = value if isinstance(value, str) else json.dumps(value)
            emit(sys.stdout, fill(text) if fill else text)
        elif "stderr" in step:
            emit(sys.stderr, step["stderr"])
        elif "raw" in step:
            emit(sys.stdout, step["raw"], end="")
        elif "bytes" in step:
            with _lock:
                sys.stdout.flush()
                sys.stdout.buffer.write(bytes.fromhex(step["bytes"]))
                sys.stdout.buffer.flush()
        elif "readLine" in step:
            log({"event": "stdin", "line": sys.stdin.buffer.readline().decode("utf-8", "replace")})
        elif "readAll" in step:
            log({"event": "stdinAll", "data": sys.stdin.buffer.read().decode("utf-8", "replace")})
        elif "rawTerminal" in step:
            import tty
            tty.setraw(0)
        elif "readUntilCR" in step:
            data = b""
            while not data.endswith(b"\r"):
                chunk = os.read(0, 1)
                if not chunk:
                    break
                data += chunk
            log({"event": "input", "data": data.decode("utf-8", "replace")})
        elif "wait" in step:
            while True:
                time.sleep(60)
        elif "sleep" in step:
            time.sleep(step["sleep"])
        elif "exit" in step:
            sys.stdout.flush()
            os._exit(step["exit"])
        elif "kill" in step:
            sys.stdout.flush()
            os.kill(os.getpid(), step["kill"])
            time.sleep(5)
        elif "copy" in step:
            target = step["copy"]["to"]
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if not os.path.lexists(target):
                with open(step["copy"]["from"], "rb") as source, open(target, "xb") as copy:
                    copy.write(source.read())
        elif "run" in step:
            subprocess.run(step["run"], stdin=subprocess.DEVNULL)
        elif "spawn" in step:
            child = subprocess.Popen(step["spawn"], stdin=subprocess.DEVNULL)
            _children.append(child)
            log({"event": "child", "pid": child.pid, "argv": step["spawn"]})
        elif other:
            other(step)


def stdin_target():
    try:
        return os.readlink("/proc/self/fd/0")
    except OSError:
        return None


def start(program, before=None):
    section = scenario().get(program, {})

    def on_term(signum, frame):
        log({"event": "signal", "signal": signum})
        if not section.get("ignoreTerm"):
            signal.signal(signal.SIGTERM, signal.SIG_DFL)
            os.kill(os.getpid(), signal.SIGTERM)

    signal.signal(signal.SIGTERM, on_term)
    log({"event": "start", "program": program, "argv": sys.argv[1:], "env": dict(os.environ),
         "pid": os.getpid(), "pgid": os.getpgid(0), "cwd": os.getcwd(), "nice": os.nice(0),
         "stdin": stdin_target()})
    if before:
        before(section)
    command = section.get("commands", {}).get(" ".join(sys.argv[1:]))
    if command is not None:
        run(command)
        sys.stdout.flush()
        os._exit(0)
    return section


def turn_number(program):
    """Counts the runs of a per-turn program within one test (1, 2, ...)."""
    # Beside the log, or in the test's own home: never in a shared folder such as /dev.
    base = os.environ.get("FAKE_LOG") or os.path.join(os.environ.get("HOME", "/tmp"), ".fake-engine")
    path = base + "." + program + ".count"
    with _lock:
        count = 1
        if os.path.exists(path):
            with open(path) as f:
                count = int(f.read() or "0") + 1
        with open(path, "w") as f:
            f.write(str(count))
    return count


def per_turn(program, default_steps, section=None, other=None):
    section = start(program) if section is None else section
    turns = section.get("turns", [])
    number = turn_number(program)
    steps = turns[number - 1] if number <= len(turns) else default_steps(number)
    run(steps, other=other)
    sys.stdout.flush()
    os._exit(section.get("exitCode", 0))
