#!/usr/bin/python3
"""tavric-count --scpi driven by the clients lab scripts use: PyVISA with its pure-Python backend
and lxi-tools' `lxi scpi`, on a sox tone file; then a hostile table of clients while a PyVISA
client is still served and the measurement goes on.

Usage: scpi_clients.py TAVRIC_COUNT. Exits 77 (skipped) when PyVISA is not installed."""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

try:
    import pyvisa
    import pyvisa_py  # noqa: F401  (the backend must be there)
except ImportError as error:
    print(f"skipped: python3-pyvisa and python3-pyvisa-py are needed ({error})")
    sys.exit(77)

TONE_HZ = 1000.25
failures = []


def check(condition, what):
    print(("ok      " if condition else "FAILED  ") + what)
    if not condition:
        failures.append(what)


def values(answer):
    return [float(v) for v in answer.split(",")]


def within_uncertainty(value, uncertainty):
    return 0 < uncertainty < 0.01 and abs(value - TONE_HZ) <= max(5 * uncertainty, 1e-6)


def start_server(program, tone):
    server = subprocess.Popen([program, "--scpi", "0", "--method", "fit", tone],
                              stderr=subprocess.PIPE, text=True)
    line = server.stderr.readline()
    match = re.search(r"port (\d+)", line)
    if not match:
        server.kill()
        sys.exit(f"tavric-count did not say its port: {line!r}")
    return server, int(match.group(1))


def pyvisa_client(port):
    manager = pyvisa.ResourceManager("@py")
    instrument = manager.open_resource(f"TCPIP0::127.0.0.1::{port}::SOCKET",
                                       read_termination="\n", write_termination="\n")
    instrument.timeout = 10000
    return instrument


def pyvisa_session(port):
    counter = pyvisa_client(port)
    check(counter.query("*IDN?").startswith("Tavric,tavric-count,0,"), "PyVISA: *IDN?")
    hz = float(counter.query("MEAS:FREQ?"))
    uncertainty = float(counter.query("CALC:UNC?"))
    check(within_uncertainty(hz, uncertainty), f"PyVISA: MEAS:FREQ? {hz} within {uncertainty} of {TONE_HZ}")
    counter.write("FREQ:GATE:TIME 0.2")
    readings = values(counter.query("SAMP:COUN 5; READ?"))
    check(len(readings) == 5 and all(abs(r - TONE_HZ) < 0.01 for r in readings),
          f"PyVISA: SAMP:COUN 5; READ? {readings}")
    counter.write("FREQ:GATE:TIMING 1")
    check(counter.query("SYST:ERR?").startswith("-113,"), "PyVISA: -113 in the queue after a bad command")
    check(counter.query("SYST:ERR?") == '0,"No error"', "PyVISA: then the queue is empty")
    return counter


def lxi(port, command):
    result = subprocess.run(["lxi", "scpi", "--address", "127.0.0.1", "--port", str(port), "--raw",
                             "--timeout", "10", command], capture_output=True, text=True, timeout=30)
    return result.stdout.strip()


def lxi_session(port):
    check(lxi(port, "*IDN?").startswith("Tavric,tavric-count,0,"), "lxi: *IDN?")
    hz = float(lxi(port, "MEAS:FREQ?"))
    uncertainty = float(lxi(port, "CALC:UNC?"))
    check(within_uncertainty(hz, uncertainty), f"lxi: MEAS:FREQ? {hz} within {uncertainty} of {TONE_HZ}")
    readings = values(lxi(port, "SAMP:COUN 5; READ?"))
    check(len(readings) == 5, f"lxi: SAMP:COUN 5; READ? {readings}")
    lxi(port, "*CLS;CONF:VOLT")
    check(lxi(port, "SYST:ERR?").startswith("-113,"), "lxi: -113 in the queue after a bad command")


def connect(port):
    return socket.create_connection(("127.0.0.1", port), timeout=5)


def hostile_table(port, counter):
    """Each hostile client does its worst; the PyVISA client is answered after each."""
    counter.write("*CLS;:FREQ:GATE:TIME 0.1;:SAMP:COUN 1")
    kept = []

    def junk():
        client = connect(port)
        client.sendall(bytes(range(256)) * 64 + b"\n\x00\xff;;::??**\n")
        kept.append(client)

    def overlong_line():
        client = connect(port)
        client.sendall(b"SYST:ERR?" + b"9" * (1 << 20) + b"\n")
        kept.append(client)

    def thousand_dropped():
        for _ in range(1000):
            connect(port).close()

    def never_reads():
        client = connect(port)
        client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        client.settimeout(0.5)
        try:
            for _ in range(400):
                client.sendall(b"*IDN?;*IDN?;*IDN?;*IDN?\n" * 1000)
        except OSError:
            pass  # dropped by the server, or its buffers full
        kept.append(client)

    def silent():
        kept.extend(connect(port) for _ in range(16))

    for name, hostile in [("junk", junk), ("a line of a megabyte", overlong_line),
                          ("a thousand connections opened and dropped", thousand_dropped),
                          ("a client that never reads", never_reads), ("16 silent clients", silent)]:
        before = time.monotonic()
        hostile()
        hz = float(counter.query("READ?"))
        check(abs(hz - TONE_HZ) < 0.1 and time.monotonic() - before < 15,
              f"hostile: {name}: the measurement goes on, another client is served ({hz})")
    for client in kept:
        client.close()


def main():
    program = sys.argv[1]
    if shutil.which("lxi") is None:
        print("lxi-tools is not installed: its part is left out")
    with tempfile.TemporaryDirectory() as folder:
        tone = os.path.join(folder, "tone.wav")
        subprocess.run(["sox", "-q", "-n", "-r", "44100", "-c", "1", "-b", "16", tone,
                        "synth", "120", "sine", str(TONE_HZ), "vol", "0.5"], check=True)
        server, port = start_server(program, tone)
        try:
            counter = pyvisa_session(port)
            if shutil.which("lxi") is not None:
                lxi_session(port)
            hostile_table(port, counter)
            counter.close()
        finally:
            server.send_signal(signal.SIGTERM)
            status = server.wait(timeout=10)
        check(status == 0, f"tavric-count ends on SIGTERM with status 0 ({status})")
    if failures:
        sys.exit(f"{len(failures)} failed")


main()
