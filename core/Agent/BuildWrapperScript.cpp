// The build wrapper that every build-tool shim of an agent tool folder runs.
#include "core/Agent/AgentBuildTools.h"

namespace mirovanti::AgentBuildTools {

// Hands out the text of the Python wrapper. Its main finds the real tool and becomes it at once
// when the command is not heavy or no agent started it. A heavy command inside a living admitted
// one takes no second slot, as it could otherwise wait for the slot its own parent holds. For the
// rest, Job writes the record and Wait retries about every quarter second: under admission.lock,
// check tries to lock the four slot files and admits by slots in use, queue order and load. After
// 20 minutes the command runs without a slot.
const QByteArray& source()
{
    static const QByteArray text = QByteArrayLiteral(R"PY(#!/usr/bin/env python3
# mirovanti-build-wrapper-v3
"""Mirovanti's build wrapper, run by the build-tool shims of agent tool folders.

  python3 _mirovanti-heavy.py <shim path> [arguments...]

It finds the real tool further down PATH and replaces itself with it. A heavy
command (a build or a test) started by an agent process first registers a job
record and waits for one of four build slots shared by every project; it then
runs with its parallelism capped and at a lower priority, and keeps the slot
until it ends. The app and the wrappers meet only in the queue folder.
"""
import binascii
import fcntl
import os
import select
import signal
import sys
import time

# json and uuid are imported where a governed command needs them: most shimmed
# commands pass straight through, and every import costs them start-up time.
SETTINGS = binascii.a2b_base64("CONFIGURATION_BASE64").decode("utf-8", "replace")
QUEUE = os.path.dirname(SETTINGS)
JOBS = os.path.join(QUEUE, "jobs")
SLOTS = 4
SHIM_MARKERS = (b"# mirovanti-build-wrapper-", b"# brisenta-build-wrapper-")
WAIT_LIMIT = 1200.0
FAIRNESS_AGE = 86400.0

# ---- Heavy commands and parallelism caps (pure) ------------------------------

XCODEBUILD_QUERIES = {"-version", "-showsdks", "-list", "-showBuildSettings", "-help", "-usage",
                      "-showdestinations", "-showTestPlans", "-license", "-checkFirstLaunchStatus",
                      "-runFirstLaunch", "-showComponent"}
XCRUN_QUERIES = {"-f", "--find", "-h", "--help", "--version", "--kill-cache", "-k"}
RUNNERS = {"npm", "pnpm", "yarn", "bun", "npx"}
RUNNER_WORDS = {"run", "exec", "x", "--", "--yes", "-y"}
MAKE_QUERIES = {"-n", "--just-print", "--dry-run", "--recon", "-q", "--question", "-p",
                "--print-data-base", "-v", "--version", "-h", "--help"}
NINJA_QUERIES = {"-n", "--version", "-h", "--help"}
CTEST_QUERIES = {"-N", "--show-only", "--version", "-h", "--help"}
LONG_FLAGS = ("--jobs", "--num-workers", "--max-workers", "--workers", "--maxWorkers", "--parallel")


def stdin_is_terminal():
    try:
        return os.isatty(0)
    except OSError:
        return False


def heavy(tool, args):
    first = args[0] if args else ""
    if tool in ("swift", "cargo", "go", "next"):
        return first in ("build", "test")
    if tool in RUNNERS:
        rest = list(args)
        while rest and rest[0] in RUNNER_WORDS:
            rest.pop(0)
        if not rest:
            return False
        return rest[0] in ("build", "test", "e2e") or heavy(rest[0], rest[1:])
    if tool in ("gradle", "gradlew", "playwright", "jest"):
        return True
    if tool == "vitest":
        if any(a in ("--watch", "-w", "watch", "--watch=true") for a in args):
            return False
        return (not stdin_is_terminal() or "run" in args or "--run" in args
                or os.environ.get("CI") in ("1", "true"))
    if tool == "xcodebuild":
        return not any(a in XCODEBUILD_QUERIES for a in args)
    if tool == "xcrun":
        at = xcrun_tool(args)
        return at is not None and heavy(os.path.basename(args[at]), args[at + 1:])
    if tool == "make":
        return not any(a in MAKE_QUERIES for a in args)
    if tool == "cmake":
        return "--build" in args
    if tool == "ninja":
        return not any(a in NINJA_QUERIES or a.startswith("-t") for a in args)
    if tool == "ctest":
        return not any(a in CTEST_QUERIES or a.startswith("--show-only=") for a in args)
    return False


def xcrun_tool(args):
    skip = False
    for at, a in enumerate(args):
        if skip:
            skip = False
        elif a in XCRUN_QUERIES or a.startswith("--show-"):
            return None
        elif a in ("--sdk", "-sdk", "--toolchain", "-toolchain"):
            skip = True
        elif not a.startswith("-"):
            return at
    return None


def digits(text):
    return text != "" and all(c in "0123456789" for c in text)


def present(args, short, long):
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "--":
            break
        if a.startswith("-X") and len(a) > 2:
            skip = True
            continue
        if a in short or a in long:
            return True
        if any(a.startswith(flag + "=") for flag in long):
            return True
        if any(a.startswith(flag) and digits(a[len(flag):]) for flag in short):
            return True
    return False


def with_bare_count(args, flags, jobs):
    """A job flag given without a count means "as many as possible" to make,
    cmake and ctest: it gets the cap as its count. None when there is none."""
    for at, a in enumerate(args):
        if a == "--":
            return None
        if a in flags and not (at + 1 < len(args) and digits(args[at + 1])):
            return args[:at + 1] + [str(jobs)] + args[at + 1:]
    return None


def tune(tool, args, jobs, modules, frontends):
    args = list(args)
    if jobs <= 0:
        return args
    if tool == "swift":
        if not args or args[0] not in ("build", "test"):
            return args
        added = []
        if not present(args, ("-j",), ("--jobs",)):
            added += ["-j", str(modules or jobs)]
        if not any(a == "-Xswiftc" and b.startswith("-j") for a, b in zip(args, args[1:])):
            added += ["-Xswiftc", "-j%d" % (frontends or jobs)]
        if args[0] == "test" and "--parallel" in args and not present(args, (), ("--num-workers",)):
            added += ["--num-workers", str(jobs)]
        return args[:1] + added + args[1:]
    if tool == "xcodebuild":
        return args if present(args, ("-jobs",), ()) else ["-jobs", str(jobs)] + args
    if tool in ("gradle", "gradlew"):
        return args if present(args, (), ("--max-workers",)) else ["--max-workers=%d" % jobs] + args
    if tool == "playwright":
        if args and args[0] == "test" and not present(args, ("-j",), ("--workers",)):
            return args[:1] + ["--workers=%d" % jobs] + args[1:]
        return args
    if tool == "jest":
        return args if present(args, ("-w",), ("--maxWorkers",)) else ["--maxWorkers=%d" % jobs] + args
    if tool == "xcrun":
        at = xcrun_tool(args)
        if at is None:
            return args
        return args[:at + 1] + tune(os.path.basename(args[at]), args[at + 1:], jobs, modules, frontends)
    if tool == "make":
        # A make below another make shares its jobserver: a count of its own would break it.
        makeflags = os.environ.get("MAKEFLAGS", "")
        if "--jobserver" in makeflags:
            return args
        return with_bare_count(args, ("-j", "--jobs"), jobs) or args
    if tool in ("cmake", "ctest"):
        return with_bare_count(args, ("-j", "--parallel"), jobs) or args
    if tool == "ninja":
        return args if present(args, ("-j",), ()) else ["-j", str(jobs)] + args
    return args


def tune_environment(jobs):
    if jobs <= 0:
        return
    os.environ["MIROVANTI_BUILD_JOBS"] = str(jobs)
    for name in ("CARGO_BUILD_JOBS", "CMAKE_BUILD_PARALLEL_LEVEL"):
        if name not in os.environ:
            os.environ[name] = str(jobs)
    goflags = os.environ.get("GOFLAGS", "")
    if not any(word.startswith("-p=") for word in goflags.split()):
        os.environ["GOFLAGS"] = (goflags + " -p=%d" % jobs).strip()

# ---- Queue files -----------------------------------------------------------


class Settings:
    def __init__(self):
        import json
        try:
            with open(SETTINGS, "rb") as f:
                data = json.loads(f.read())
        except (OSError, ValueError):
            data = {}
        if not isinstance(data, dict):
            data = {}
        self.enabled = bool(data.get("enabled", True))
        self.concurrency = min(SLOTS, max(1, integer(data.get("concurrency"), 2)))
        self.jobs = max(0, integer(data.get("jobs"), 0))
        self.modules = max(0, integer(data.get("swiftModules"), 0))
        self.frontends = max(0, integer(data.get("swiftFrontends"), 0))
        self.max_load = max(0.0, number(data.get("maxLoad"), 0.0))
        self.background = bool(data.get("background", False))
        self.cores = max(1, integer(data.get("cores"), os.cpu_count() or 1))


def integer(value, default):
    if isinstance(value, bool):
        return default
    try:
        if isinstance(value, (int, float)):
            return int(value)
        if isinstance(value, str):
            return int(value.strip())
    except (ValueError, OverflowError):
        pass
    return default


def number(value, default):
    if isinstance(value, bool):
        return default
    try:
        if isinstance(value, (int, float, str)):
            result = float(value)
            if result == result and result not in (float("inf"), float("-inf")):
                return result
    except (ValueError, OverflowError):
        pass
    return default


def boot_seconds():
    with open("/proc/stat", "rb") as f:
        for line in f:
            if line.startswith(b"btime "):
                return int(line.split()[1])
    raise OSError("no boot time")


def identity(pid):
    """(start seconds since 1970, microseconds) of a running process; None
    when it is gone or a zombie. The app reads /proc the same way."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read()
        fields = stat[stat.rindex(b")") + 2:].split()
        if len(fields) < 20 or fields[0] == b"Z":
            return None
        ticks = int(fields[19])
        hz = os.sysconf("SC_CLK_TCK")
        return (boot_seconds() + ticks // hz, (ticks % hz) * 1000000 // hz)
    except (OSError, ValueError, IndexError):
        return None


def write_json(path, temporary, value):
    import json
    fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(json.dumps(value).encode("utf-8"))
    os.replace(temporary, path)


def marker(key):
    value = os.environ.get("MIROVANTI_" + key)
    if value:
        return value
    return os.environ.get("BRISENTA_" + key)


def project_key(record):
    return record.get("projectID") or record.get("cwd") or ""


def live_records():
    import json
    try:
        names = os.listdir(JOBS)
    except OSError:
        return []
    records = []
    for name in names:
        if not name.endswith(".json"):
            continue
        try:
            with open(os.path.join(JOBS, name), "rb") as f:
                record = json.loads(f.read())
        except (OSError, ValueError):
            continue
        if not isinstance(record, dict):
            continue
        pid = record.get("pid")
        if not isinstance(pid, int) or isinstance(pid, bool) or pid <= 0:
            continue
        if identity(pid) == (record.get("processStarted"), record.get("processMicroseconds")):
            records.append(record)
    return records


def read_fairness():
    import json
    try:
        with open(os.path.join(QUEUE, "fairness.json"), "rb") as f:
            data = json.loads(f.read())
    except (OSError, ValueError):
        return {}
    return data if isinstance(data, dict) else {}


def admitted_at(fairness, key):
    value = fairness.get(key)
    return value if isinstance(value, (int, float)) and not isinstance(value, bool) else 0


def requests_before(record):
    """How many waiting requests go before this one: the project with the
    fewest running commands first, then the one admitted longest ago, then the
    oldest request."""
    if record is None:
        return 0
    live = live_records()
    running = {}
    for other in live:
        if other.get("state") == "running":
            running[project_key(other)] = running.get(project_key(other), 0) + 1
    fairness = read_fairness()
    waiting = [other for other in live if other.get("state") == "waiting"]
    waiting.sort(key=lambda other: (running.get(project_key(other), 0),
                                    admitted_at(fairness, project_key(other)),
                                    number(other.get("queuedAt"), 0.0),
                                    str(other.get("id"))))
    ids = [other.get("id") for other in waiting]
    return ids.index(record["id"]) if record["id"] in ids else 0


def note_admission(record):
    now = time.time()
    fairness = {key: value for key, value in read_fairness().items()
                if isinstance(value, (int, float)) and not isinstance(value, bool) and now - value < FAIRNESS_AGE}
    fairness[project_key(record)] = now
    path = os.path.join(QUEUE, "fairness.json")
    write_json(path, "%s.%d.tmp" % (path, os.getpid()), fairness)

# ---- Messages ----------------------------------------------------------------


def say(text):
    try:
        sys.stderr.write(text + "\n")
        sys.stderr.flush()
    except (OSError, ValueError):
        pass


def counted(count, words):
    return "%d %s%s" % (count, words, "" if count == 1 else "s")


def system_text(error):
    return error.strerror or str(error)


def text(value):
    """Arguments and folders that are not UTF-8 still make a readable record."""
    return os.fsencode(value).decode("utf-8", "replace")

# ---- The wrapper -------------------------------------------------------------


class Unavailable(Exception):
    pass


class Job:
    """The job record of a governed command, or nothing when tracking failed."""

    def __init__(self, tool, args):
        import uuid
        self.record = None
        try:
            os.makedirs(JOBS, 0o700, exist_ok=True)
            me = identity(os.getpid())
            if me is None:
                raise Unavailable("process identity unavailable")
            job_id = str(uuid.uuid4())
            cwd = text(os.getcwd())
            record = {
                "id": job_id,
                "pid": os.getpid(),
                "pgid": os.getpgrp(),
                "processStarted": me[0],
                "processMicroseconds": me[1],
                "cwd": cwd,
                "args": [text(a) for a in [tool] + args if not a.startswith(("MIROVANTI_", "BRISENTA_"))],
                "projectID": marker("PROJECT_ID") or marker("PROJECT"),
                "projectName": marker("PROJECT_NAME"),
                "threadID": marker("THREAD"),
                "threadName": marker("THREAD_NAME"),
                "queuedAt": time.time(),
                "state": "waiting",
                "waitReason": None,
            }
            self.path = os.path.join(JOBS, job_id + ".json")
            watch_exit(self.path)
            self.record = record
            self.write()
        except Unavailable as error:
            self.record = None
            say("mirovanti: job tracking unavailable: %s" % error)
        except OSError as error:
            self.record = None
            say("mirovanti: job tracking unavailable: %s" % system_text(error))

    def write(self, **changes):
        if self.record is not None:
            self.record.update(changes)
            write_json(self.path, self.path + ".tmp", self.record)


def watch_exit(record_path):
    """Forks the process that deletes the record once this process (by then
    the real command) has ended. It is in place before the record exists."""
    pid = os.getpid()
    read_end, write_end = os.pipe()
    child = os.fork()
    if child == 0:
        try:
            os.close(read_end)
            exited = os.pidfd_open(pid)
            os.write(write_end, b"1")
            os.closerange(0, exited)
            os.closerange(exited + 1, 1024)
            waiter = select.poll()
            waiter.register(exited, select.POLLIN)
            waiter.poll()
            try:
                os.unlink(record_path)
            except OSError:
                pass
        finally:
            os._exit(0)
    os.close(write_end)
    try:
        answer = os.read(read_end, 1)
    except OSError:
        answer = b""
    os.close(read_end)
    if answer != b"1":
        raise Unavailable("process exit watcher unavailable")


def wait_reason(in_use, ahead, load, settings):
    if in_use >= settings.concurrency:
        return "%s already running across projects (limit %d)" % (counted(in_use, "agent build"),
                                                                   settings.concurrency)
    if ahead > 0:
        return "%s from other conversations go first" % counted(ahead, "earlier request")
    if in_use > 0 and settings.max_load > 0 and load > settings.max_load:
        return "this computer is busy (load %.1f on %d cores)" % (load, settings.cores)
    return None


def load_average():
    try:
        return os.getloadavg()[0]
    except OSError:
        return 0.0


class Wait:
    """Step by step wait for a slot; `slot` is the kept slot's descriptor."""

    def __init__(self, job):
        self.job = job
        self.slot = None
        self.settings = None
        self.governed = True
        self.printed = False  # a waiting line was printed
        self.start = time.monotonic()

    def run(self):
        start = self.start
        try:
            os.makedirs(QUEUE, 0o700, exist_ok=True)
            gate = os.open(os.path.join(QUEUE, "admission.lock"), os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
        except OSError as error:
            say("mirovanti: build queue unavailable; continuing: " + system_text(error))
            return
        try:
            self.loop(gate, start)
        except OSError as error:
            say("mirovanti: build queue unavailable; continuing: " + system_text(error))
        finally:
            os.close(gate)

    def loop(self, gate, start):
        announced = None
        last = 0.0
        while True:
            self.settings = Settings()
            if not self.settings.enabled:
                self.governed = False
                return
            reason = announced
            try:
                fcntl.flock(gate, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                if announced is None:
                    # The holder checks for milliseconds; one that never lets
                    # go does not keep the command from running.
                    if time.monotonic() - start >= WAIT_LIMIT:
                        say("mirovanti: build slot wait exceeded 20 minutes; continuing without a slot")
                        return
                    time.sleep(0.05)
                    continue
            else:
                try:
                    reason = self.check()
                finally:
                    fcntl.flock(gate, fcntl.LOCK_UN)
                if reason is None:
                    return
            now = time.monotonic()
            if announced is None:
                say("mirovanti: waiting for a build slot \u2014 %s. It starts by itself when there is room: "
                    "wait for it, do not retry or cancel it, and if your tool has a time limit run it in the "
                    "background." % reason)
                self.job.write(state="waiting", waitReason=reason)
                announced, last = reason, now
                self.printed = True
            elif (reason != announced and now - last >= 15) or now - last >= 120:
                waited = int(now - start)
                say("mirovanti: still queued after %dm%02ds \u2014 %s." % (waited // 60, waited % 60, reason))
                self.job.write(state="waiting", waitReason=reason)
                announced, last = reason, now
            if now - start >= WAIT_LIMIT:
                say("mirovanti: build slot wait exceeded 20 minutes; continuing without a slot")
                return
            time.sleep(0.25)

    def check(self):
        """Under the gate: the reason to wait, or None once admitted."""
        held = []
        try:
            for number_ in range(SLOTS):
                fd = os.open(os.path.join(QUEUE, "build-%d.lock" % number_),
                             os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
                try:
                    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    held.append(fd)
                except BlockingIOError:
                    os.close(fd)
            reason = wait_reason(SLOTS - len(held), requests_before(self.job.record), load_average(),
                                 self.settings)
            if reason is not None:
                return reason
            self.slot = held.pop()
            os.set_inheritable(self.slot, True)
            me = identity(os.getpid()) or (0, 0)
            os.environ["MIROVANTI_BUILD_OWNER"] = "%d:%d.%06d:%s" % (os.getpid(), me[0], me[1], QUEUE)
            if self.job.record is not None:
                note_admission(self.job.record)
            return None
        finally:
            for fd in held:
                os.close(fd)


def owner_lives():
    """The command runs inside an admitted command of this queue that still
    lives: the owner's pid with its start time, so a reused pid never counts."""
    owner = os.environ.get("MIROVANTI_BUILD_OWNER", "")
    parts = owner.split(":", 2)
    if len(parts) != 3 or parts[2] != QUEUE:
        return False
    try:
        pid = int(parts[0])
        seconds, _, micro = parts[1].partition(".")
        started = (int(seconds), int(micro))
    except ValueError:
        return False
    return pid > 0 and identity(pid) == started


def real_tool(tool):
    for entry in os.environ["PATH"].split(":"):
        candidate = os.path.abspath(os.path.join(entry or ".", tool))
        try:
            if not os.path.isfile(candidate) or not os.access(candidate, os.X_OK):
                continue
            with open(candidate, "rb") as f:
                head = f.read(128)
        except OSError:
            continue
        if not any(mark in head for mark in SHIM_MARKERS):
            return candidate
    return None


def lower_priority(background):
    """Five steps nicer than the agent; the background class (SCHED_IDLE, which
    the kernel also gives idle I/O) while the machine is strained, else the
    batch class for CPU-bound work."""
    try:
        os.nice(5)
    except OSError:
        pass
    try:
        policy = os.SCHED_IDLE if background else os.SCHED_BATCH
        os.sched_setscheduler(0, policy, os.sched_param(0))
    except (OSError, AttributeError):
        pass


def execute(path, args):
    for number_ in (signal.SIGPIPE, signal.SIGXFSZ):
        signal.signal(number_, signal.SIG_DFL)
    try:
        os.execve(path, [path] + args, os.environ)
    except OSError as error:
        say("mirovanti: %s: %s" % (path, system_text(error)))
        sys.exit(1)


def main():
    os.environ["PATH"] = os.environ.pop("MIROVANTI_BUILD_PATH", None) or os.environ.get("PATH") or os.defpath
    if len(sys.argv) < 2:
        say("mirovanti: no tool named")
        sys.exit(127)
    tool = os.path.basename(sys.argv[1])
    args = sys.argv[2:]
    real = real_tool(tool)
    if real is None:
        say("mirovanti: cannot find real " + tool)
        sys.exit(127)
    nested = owner_lives()
    if os.environ.get("MIROVANTI_AGENT_PROCESS") != "1" or not heavy(tool, args):
        execute(real, args)
    if nested:
        settings = Settings()
        if settings.enabled:
            args = tune(tool, args, settings.jobs, settings.modules, settings.frontends)
        execute(real, args)

    if os.getpgrp() != os.getpid():
        try:
            os.setpgid(0, 0)
        except OSError:
            pass
    job = Job(tool, args)
    waiting = Wait(job)
    waiting.run()
    settings = waiting.settings or Settings()
    if waiting.governed:
        if settings.jobs > 0:
            args = tune(tool, args, settings.jobs, settings.modules, settings.frontends)
            tune_environment(settings.jobs)
        lower_priority(settings.background)
        if waiting.slot is not None and waiting.printed:
            with_jobs = " with %d jobs" % settings.jobs if settings.jobs > 0 else ""
            say("mirovanti: build slot acquired after %ds \u2014 starting now%s." %
                (int(time.monotonic() - waiting.start), with_jobs))
        changes = {"jobs": settings.jobs or None, "priority": "background" if settings.background else "utility"}
    else:
        changes = {}
    try:
        job.write(state="running", waitReason=None, **changes, startedAt=time.time())
    except OSError:
        pass
    execute(real, args)


if __name__ == "__main__":
    main()
)PY");
    // The reference stays valid until the program exits. The script's last step relies on execve
    // keeping the process: pid and start time stay the same, so BuildJobs::reload still accepts
    // the record, and the inheritable slot descriptor holds its lock until the last process that
    // has it open closes it or ends. watch_exit forks before the record is written, so a command
    // that ends early has its record removed too. Its child closes the other inherited descriptors
    // below 1024, or a caller reading the command's output through a pipe would not see the end
    // while the child still held it.
    return text;
}

} // namespace mirovanti::AgentBuildTools
