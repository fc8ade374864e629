#!/usr/bin/env python3
# Records what terminal programs write to a 24x80 pseudo-terminal, for the
# differential test of our terminal core against libvterm:
#   scripts/record-terminal-fixtures.py tests/fixtures/terminal
# Each program gets the keys of a short session; every byte it writes is kept.
import os
import pty
import select
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time

ROWS, COLUMNS = 24, 80
DA = b'\x1b[?1;2c'


def record(argv, keys, settle=0.4, cwd=None, env_extra=None):
    env = dict(os.environ, TERM='xterm-256color', LANG='C.UTF-8', LC_ALL='C.UTF-8', COLUMNS=str(COLUMNS),
               LINES=str(ROWS))
    env.update(env_extra or {})
    pid, fd = pty.fork()
    if pid == 0:
        if cwd:
            os.chdir(cwd)
        os.execvpe(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', ROWS, COLUMNS, 0, 0))
    out = bytearray()

    def drain(seconds):
        end = time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    return False
                if not data:
                    return False
                out.extend(data)
        return True

    drain(settle * 2)
    for key in keys:
        os.write(fd, key)
        if not drain(settle):
            break
    drain(settle)
    try:
        os.kill(pid, 9)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    return bytes(out)


def main(folder):
    work = tempfile.mkdtemp()
    source = os.path.join(work, 'example.py')
    with open(source, 'w') as f:
        f.write('# A file with colours\n')
        for n in range(60):
            f.write(f'def function_{n}(value: int) -> str:\n    """Returns the text of {n}."""\n'
                    f'    return "caf\u00e9 \u65e5\u672c {n}" + str(value * {n})  # note\n')
    for n in range(5):
        open(os.path.join(work, f'file-{n}.txt'), 'w').write('x' * n)
    os.mkdir(os.path.join(work, 'folder'))
    os.symlink('file-1.txt', os.path.join(work, 'link'))
    os.chmod(os.path.join(work, 'file-2.txt'), 0o755)

    fixtures = {
        'vi.bin': (['vim', '-u', 'NONE', '-N', '-c', 'syntax on', '-c', 'set number', 'example.py'],
                   [b'j' * 5, b'\x06', b'\x06', b'G', b'gg', b'/return\r', b'n', b'0ix\x1b', b'u', b':q!\r']),
        'less.bin': (['less', '-R', 'example.py'], [b' ', b' ', b'b', b'/caf\r', b'n', b'G', b'g', b'q']),
        'top.bin': (['top', '-d', '0.5'], [b'', b'1', b'q']),
        'ls-color.bin': (['sh', '-c', 'ls --color=always -la; ls --color=always -C /usr/bin | head -40'], []),
        # vttest asks for the device attributes first: the answer is the first key.
        'vttest-cursor.bin': (['vttest'], [DA, b'1\r'] + [b'\r'] * 6 + [b'0\r']),
        'vttest-screen.bin': (['vttest'], [DA, b'2\r'] + [b'\r'] * 14 + [b'0\r']),
        'vttest-charsets.bin': (['vttest'], [DA, b'3\r', b'8\r'] + [b'\r'] * 3 + [b'0\r', b'0\r']),
        'vttest-insert-delete.bin': (['vttest'], [DA, b'8\r'] + [b'\r'] * 12 + [b'0\r']),
    }
    only = set(sys.argv[2:])
    for name, (argv, keys) in fixtures.items():
        if only and name not in only:
            continue
        data = record(argv, keys, cwd=work)
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
        print(f'{name}: {len(data)} bytes')


if __name__ == '__main__':
    main(sys.argv[1])
