"""Times the workloads for scripts/bench. usage: measure.py BUILD [workload...]"""

import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCES = Path(__file__).parent
BUILD = Path(sys.argv[1]).resolve()
HOME = BUILD / "home"
RUNS = 3
START_RUNS = 10


EMULATOR = HOME / "platform/win32-i486/emulator.exe"

# Two sites in a network of their own, where only loopback is reachable: the first prints its ticket, and the
# second is given it. The first is waited for, so that its peak memory counts too.
TWO_SITES = """
ip link set lo up
: >ticket
"$0" -u "$1" >ticket &
echo=$!
until [ "$(wc -l <ticket)" -gt 0 ]; do
  kill -0 $echo 2>/dev/null || { echo "the answering site ended without a ticket" >&2; exit 1; }
  sleep 0.01
done
"$0" -u "$1" -- $(cat ticket)
status=$?
kill $echo
wait $echo
exit $status
"""


def command_for(name, pickle):
    if name == "remote":
        return ["unshare", "-rn", "sh", "-c", TWO_SITES, EMULATOR, pickle]
    return [EMULATOR, "-u", pickle]


def run(command, wrapped=True):
    """The last line that the program prints, its wall time, and its peak memory in megabytes (none unless
    wrapped)."""
    # With the default properties: none of the caller's settings for the emulator.
    environment = {key: value for key, value in os.environ.items() if not key.startswith("QX")}
    environment.update(QXHOME=str(HOME), QXPPID=str(os.getpid()))
    with tempfile.TemporaryDirectory() as directory:
        # A child of this interpreter would inherit its peak memory.
        wrapper = ["/usr/bin/time", "-o", "peak", "-f", "%M"] if wrapped else []
        start = time.perf_counter()
        done = subprocess.run([*wrapper, *command], cwd=directory, env=environment, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, text=True, check=True)
        seconds = time.perf_counter() - start
        peak = int(Path(directory, "peak").read_text()) / 1024 if wrapped else 0
        lines = done.stdout.splitlines()
        return lines[-1] if lines else "", seconds, peak


def expected_answer(name):
    found = re.search(r"^% answer: (.*)", (SOURCES / f"{name}.code").read_text(), re.MULTILINE)
    if not found:
        sys.exit(f"{name}.code has no line '% answer: ...'")
    return found[1]


def measure(name):
    if name == "start":
        pickle, expected = HOME / "share/examples/hello.qxf", None
    else:
        pickle, expected = BUILD / "bench/workloads" / f"{name}.qxf", expected_answer(name)
    try:
        answers, times, peaks = zip(*(run(command_for(name, pickle)) for _ in range(RUNS)))
        if name == "start":
            # The wrapper that measures the memory costs about as much as the start itself.
            times = [run(command_for(name, pickle), wrapped=False)[1] for _ in range(START_RUNS)]
    except subprocess.CalledProcessError as failure:
        sys.exit(f"{name} ended with status {failure.returncode}")
    if expected and set(answers) != {expected}:
        sys.exit(f"{name} answered {answers}, not {expected}")
    print(f"{name:11} answer {expected or '':9} {min(times):8.4f} s {max(peaks):6.0f} MB", flush=True)


known = sorted(source.stem for source in SOURCES.glob("*.code")) + ["start"]
for workload in sys.argv[2:] or known:
    if workload not in known:
        sys.exit(f"There is no workload {workload}. There are: {' '.join(known)}")
    measure(workload)
