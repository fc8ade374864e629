// The hook script that Claude Code and agy run before a shell command.
#include "core/Agent/ToolChoiceHook.h"

namespace mirovanti::ToolChoiceHook {

// Holds the Python text that settingsPath() writes to disk. Its policy function first tests the
// whole command for waits, unless the call is already in the background. It then walks the
// segments split at "&&", "||" and top-level semicolons, carrying along the folder that a plain
// "cd" leads to. A git refusal ends the walk at once, while advice on reads and searches is
// collected on the way, each text once. The git rules apply only when the live file lists another
// conversation. Three modes read differently shaped requests and phrase this result for their
// caller.
const QByteArray& script()
{
    // A raw literal, so backslashes in the regular expressions reach Python as written; the text
    // must not contain its closing sequence. "#!" follows the opening directly, because the kernel
    // looks for it at byte 0. The wait rule matches sleeps from 30 up: "sleep 30" is refused and
    // "sleep 20" is not. Inside a loop any sleep counts, so "until ls x; do sleep 1; done" is
    // refused. Quoted words are replaced by ARG before the test, so echo "sleep 60" passes.
    static const QByteArray text = QByteArrayLiteral(R"PY(#!/usr/bin/env python3
"""Mirovanti's tool-choice hook, asked before a shell command runs.

It refuses commands that would hold the conversation while they wait, refuses
git commands that damage a working tree other live conversations share, and
advises file tools over shell reads and searches. It allows whatever it cannot
judge, and always exits with status 0.

No argument: a Claude Code PreToolUse request. --agy-hook: an agy request.
--policy: a neutral request ({"command", "cwd", "background", "file_tools"}).
"""
import json
import os
import re
import shlex
import sys
import time

READERS = {"cat", "sed", "head", "tail", "awk", "bat", "more", "less"}
SEARCHERS = {"grep", "egrep", "fgrep", "rg", "ugrep", "ag", "find"}
ADVICE = {
    "read": "Prefer the Read tool when available because it returns bounded, numbered file slices.",
    "search": "Prefer Grep/Glob when available because they bound search output; otherwise continue with shell search.",
}
UNKNOWN_SHAPE = "Mirovanti hook: unknown run_command payload shape; rules not applied"
UNSAFE = set("*?$`")
TRAILERS = ("Mirovanti-Thread:", "Brisenta-Thread:", "Qelmar-Thread:")

WAITING = (
    "This waits for something that is not ready yet, and it is holding the whole conversation while it does \u2014 "
    "nobody can say anything until the turn ends. Run it in the background instead: pass run_in_background: true, "
    "say in one line what you are waiting for, and end the turn. You will be called back when it finishes, and the "
    "person can keep talking in the meantime.\n\nIf somebody else is already watching this \u2014 a thread you gave "
    "the job to, or the conversation that opened the PR \u2014 do not watch it as well. One waiter."
)
STAGE_ALL = (
    "This folder is open in more than one conversation right now (%s). `git add -A` stages *their* half-finished "
    "work along with yours, and neither of you sees it until the commit is made. Stage the files you changed, by name."
)
COMMIT_ALL = (
    "`git commit -a` stages every modified file, and %s is editing files here too. Add the paths you changed and "
    "commit those."
)
SWITCH = (
    "Switching branches moves this folder under %s as well \u2014 there is one working tree and you are both in it. "
    "Say what you need in the thread and let the order be decided, or work on the branch that is checked out."
)
TRAILER = (
    "More than one conversation is committing to this repo, and afterwards the history says one person did all of "
    "it. Put a trailer on the message, last line, so it is answerable later:\n\n    Mirovanti-Thread: %s"
)

BOUNDARY = r"(?:^|[;|&\n()]|\bdo\b|\bthen\b)\s*"
WAITS = re.compile(BOUNDARY + r"(?:watch\s|(?:[\w./-]+\s+)*sleep\s+(?:[3-9]\d|\d{3,})(?:\b|$))")
WATCH_FLAG = re.compile(r"(?:^|\s)--watch(?:\s|$)")
LOOP = re.compile(BOUNDARY + r"(while|until)\s+(.*?)\bdo\b(.*?)\bdone\b", re.S)
BODY_WAITS = re.compile(BOUNDARY + r"(?:[\w./-]*/)?(?:sleep|wait|watch)\b")


def env(*names):
    for name in names:
        value = os.environ.get(name)
        if value:
            return value
    return None


def executable_text(command):
    """The command without here-document bodies, quoted words as ARG."""
    pending = []
    out = []
    for line in command.split("\n"):
        if pending:
            delimiter, strip_tabs = pending[0]
            if (line.lstrip("\t") if strip_tabs else line) == delimiter:
                pending.pop(0)
            continue
        lexer = shlex.shlex(line, posix=False, punctuation_chars=";&|()<>")
        lexer.whitespace_split = True
        words = list(lexer)
        for i, word in enumerate(words[:-1]):
            if word == "<<":
                opener = words[i + 1]
                pending.append((opener.lstrip("-").strip("'\""), opener.startswith("-")))
        out.append(" ".join("ARG" if w[:1] in ("'", '"') else w for w in words))
    return "\n".join(out)


def waiting(command):
    text = executable_text(command)
    if WAITS.search(text) or WATCH_FLAG.search(text):
        return True
    for match in LOOP.finditer(text):
        kind, condition, body = match.group(1), match.group(2).strip(), match.group(3)
        if condition.endswith(";"):
            condition = condition[:-1].strip()
        if (kind == "while" and condition in ("true", ":", "[ 1 ]")) or (kind == "until" and condition == "false"):
            return True
        if BODY_WAITS.search(body):
            return True
    return False


def segments(command):
    out, current, depth, i = [], [], 0, 0
    while i < len(command):
        c = command[i]
        if c in "'\"":
            j = i + 1
            while j < len(command) and not (command[j] == c and command[j - 1] != "\\"):
                j += 1
            current.append(command[i:j + 1])
            i = j + 1
            continue
        if command[i:i + 2] in ("&&", "||"):
            out.append("".join(current))
            current = []
            i += 2
            continue
        if c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
        if c == ";" and depth == 0:
            out.append("".join(current))
            current = []
            i += 1
            continue
        current.append(c)
        i += 1
    out.append("".join(current))
    return out


def sharing():
    path = env("MIROVANTI_LIVE_FILE", "BRISENTA_LIVE_FILE")
    if not path:
        return []
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except Exception:
        return []
    conversations = data.get("conversations", []) if isinstance(data, dict) else []
    if not isinstance(conversations, list):
        return []
    me = env("MIROVANTI_THREAD", "BRISENTA_THREAD")
    return [c for c in conversations if isinstance(c, dict) and c.get("id") != me]


def resolved(path, here):
    return path if os.path.isabs(path) else os.path.join(here, path)


def git_verdict(words, others):
    if not others or os.path.basename(words[0]) != "git":
        return None
    names = ", ".join('"%s"' % (c.get("name") or "another conversation") for c in others[:3])
    later = words[1:]
    flags = [w for w in later if w.startswith("-")]
    rest = [w for w in later if not w.startswith("-")]
    sub = rest[0] if rest else ""
    if sub == "add" and ("-A" in flags or "--all" in flags or "." in words[2:]):
        return STAGE_ALL % names
    if sub == "commit" and any(f == "-a" or (not f.startswith("--") and "a" in f[1:]) for f in flags):
        return COMMIT_ALL % names
    if sub in ("checkout", "switch") and "--" not in words:
        target = rest[1] if len(rest) > 1 else None
        if target is None and any(f in ("-b", "-B", "-c", "-C") for f in flags):
            target = "a new branch"
        if target is not None and not os.path.exists(resolved(target, os.getcwd())):
            return SWITCH % names
    if sub == "commit" and ("-m" in flags or "--message" in flags):
        at = max(i for i, w in enumerate(words) if w in ("-m", "--message"))
        message = words[at + 1] if at + 1 < len(words) else ""
        if not any(t in message for t in TRAILERS):
            return TRAILER % (env("MIROVANTI_THREAD_NAME", "BRISENTA_THREAD_NAME") or "a Mirovanti thread")
    return None


def names_a_real_file(words, here):
    for word in words:
        if word.startswith("-"):
            continue
        if any(c in UNSAFE for c in word):
            return False
        if os.path.isfile(resolved(word, here)):
            return True
    return False


def add(advice, text):
    if text not in advice:
        advice.append(text)


def policy(command, folder, background, file_tools, advice):
    if not background and waiting(command):
        return WAITING
    others = sharing()
    here = folder
    for segment in segments(command):
        trimmed = segment.strip()
        if trimmed.startswith("cd "):
            try:
                words = shlex.split(trimmed)
            except ValueError:
                words = []
            if len(words) >= 2 and not any(c in UNSAFE for c in words[1]):
                target = words[1]
                here = target if os.path.isabs(target) else os.path.normpath(os.path.join(here, target))
            continue
        pipeline = "|" in segment or "<<" in segment or ">" in segment
        try:
            words = shlex.split(trimmed)
        except ValueError:
            continue
        if not words:
            continue
        verdict = git_verdict(words, others)
        if verdict:
            return verdict
        if pipeline or not file_tools:
            continue
        verb = os.path.basename(words[0])
        if verb in SEARCHERS:
            add(advice, ADVICE["search"])
            continue
        if verb not in READERS:
            continue
        if verb == "sed" and any(
                w == "--in-place" or w.startswith("--in-place=") or (w.startswith("-") and not w.startswith("--") and "i" in w[1:])
                for w in words[1:]):
            continue
        if names_a_real_file(words[1:], here):
            add(advice, ADVICE["read"])
    return None


def say(answer):
    sys.stdout.write(json.dumps(answer) + "\n")
    sys.stdout.flush()


def claude():
    try:
        request = json.load(sys.stdin)
        if not isinstance(request, dict):
            return
        tool_input = request.get("tool_input", {})
        if not isinstance(tool_input, dict):
            return
    except Exception:
        return
    if request.get("tool_name") != "Bash":
        return
    command = tool_input.get("command") or ""
    folder = request.get("cwd") or os.getcwd()
    advice = []
    try:
        refusal = policy(str(command), str(folder), bool(tool_input.get("run_in_background")), True, advice)
    except Exception:
        return
    if refusal:
        say({"hookSpecificOutput": {"hookEventName": "PreToolUse", "permissionDecision": "deny",
                                    "permissionDecisionReason": refusal}})
    elif advice:
        say({"hookSpecificOutput": {"hookEventName": "PreToolUse", "additionalContext": "\n".join(advice)}})


def agy_log(line):
    try:
        path = os.path.join(os.path.dirname(os.path.realpath(__file__)), "agy-hook.log")
        with open(path, "a", encoding="utf-8") as f:
            f.write(time.strftime("%Y-%m-%dT%H:%M:%S") + " " + line + "\n")
    except Exception:
        pass


def agy_command(request):
    call = request.get("toolCall")
    args = call.get("args") if isinstance(call, dict) else None
    if isinstance(args, dict):
        for key in ("command", "CommandLine", "cmd"):
            value = args.get(key)
            if isinstance(value, str) and value:
                return value, args
    return None, args


def agy():
    try:
        if not os.environ.get("MIROVANTI_HOOKS"):
            say({"decision": "allow"})
            return
        request = json.load(sys.stdin)
        call = request.get("toolCall")
        if not isinstance(call, dict) or call.get("name") != "run_command":
            say({"decision": "allow"})
            return
        command, args = agy_command(request)
        if command is None:
            shape = sorted(args.keys()) if isinstance(args, dict) else type(args).__name__
            agy_log("unknown run_command payload: top=%s args=%s" % (sorted(request.keys()), shape))
            say({"decision": "allow", "reason": UNKNOWN_SHAPE})
            return
        paths = request.get("workspacePaths")
        candidates = [args.get("cwd"), args.get("Cwd"), request.get("cwd"),
                      paths[0] if isinstance(paths, list) and paths else None]
        folder = next((c for c in candidates if c is not None), os.getcwd())
        if not isinstance(folder, str):
            folder = os.getcwd()
        advice = []
        refusal = policy(command, folder, False, True, advice)
        if refusal:
            say({"decision": "deny", "reason": refusal})
        elif advice:
            say({"decision": "allow", "reason": "\n".join(advice)})
        else:
            say({"decision": "allow"})
    except Exception as error:
        agy_log("hook error: %r" % (error,))
        say({"decision": "allow"})


def neutral():
    try:
        request = json.load(sys.stdin)
        advice = []
        file_tools = request.get("file_tools", True)
        refusal = policy(request.get("command") or "", request.get("cwd") or os.getcwd(),
                         bool(request.get("background")), bool(file_tools), advice)
        answer = {"decision": "deny" if refusal else "allow", "reason": refusal or "", "advice": advice}
    except Exception:
        answer = {"decision": "allow", "reason": "", "advice": []}
    say(answer)


if __name__ == "__main__":
    try:
        if "--agy-hook" in sys.argv[1:]:
            agy()
        elif "--policy" in sys.argv[1:]:
            neutral()
        else:
            claude()
    except Exception:
        pass
    sys.exit(0)
)PY");
    // Built on the first call; later calls return the same object, so the reference stays valid
    // while the process runs. With neither a refusal nor advice, the mode without an argument
    // prints nothing, whereas the other two still print an allow answer. Errors inside the script
    // end the same way, never in a refusal, and an edit to the text has to keep that: a command
    // the rules cannot parse must not block the conversation.
    return text;
}

} // namespace mirovanti::ToolChoiceHook
