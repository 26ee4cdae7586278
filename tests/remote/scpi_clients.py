#!/usr/bin/python3
"""tavric-count --scpi driven by the clients lab scripts use: PyVISA with its pure-Python backend
and lxi-tools' `lxi scpi`, on a sox tone file; then a hostile table of clients while a PyVISA
client is still served and the measurement goes on. The counter's functions of two channels on
stereo files (and their refusal on the mono one), and a tone piped into standard input.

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


def start_server(program, source, stdin=None):
    server = subprocess.Popen([program, "--scpi", "0", "--method", "fit", source],
                              stdin=stdin, stderr=subprocess.PIPE, text=True)
    line = server.stderr.readline()
    match = re.search(r"port (\d+)", line)
    if not match:
        server.kill()
        sys.exit(f"tavric-count did not say its port: {line!r}")
    return server, int(match.group(1))


def stop_server(server, what):
    server.send_signal(signal.SIGTERM)
    status = server.wait(timeout=10)
    check(status == 0, f"{what}: tavric-count ends on SIGTERM with status 0 ({status})")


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


def mono_functions(counter):
    """One channel: duty cycle is measured, the functions of two channels are refused at once."""
    counter.write("*CLS;:FREQ:GATE:TIME 1")
    duty = float(counter.query("MEAS:DCYC?"))
    uncertainty = float(counter.query("CALC:UNC?"))
    check(abs(duty - 50) <= max(5 * uncertainty, 0.05), f"mono: MEAS:DCYC? {duty} % within {uncertainty} of 50")
    for header in ["FREQ:RAT", "PHAS", "TINT"]:
        before = time.monotonic()
        answer = float(counter.query(f"MEAS:{header}?"))
        error = counter.query("SYST:ERR?")
        check(answer == 9.91e37 and time.monotonic() - before < 2
              and error == f'-221,"Settings conflict;{header} needs two channels; the source has one"',
              f"mono: MEAS:{header}? answered {answer} at once, then {error}")
    hz = float(counter.query("MEAS:FREQ?"))
    check(abs(hz - TONE_HZ) < 0.01, f"mono: MEAS:FREQ? after them {hz}")


def stereo_function(program, folder, name, synth, header, truth, hz_a):
    """A stereo sox file read by MEAS:<header>? within the reading's uncertainty."""
    path = os.path.join(folder, name)
    subprocess.run(["sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", "60"] + synth
                   + ["vol", "0.5"], check=True)
    server, port = start_server(program, path)
    try:
        counter = pyvisa_client(port)
        value = float(counter.query(f"MEAS:{header}?"))
        uncertainty = float(counter.query("CALC:UNC?"))
        check(0 < uncertainty < 0.01 and abs(value - truth) <= 5 * uncertainty,
              f"stereo: MEAS:{header}? {value} within {uncertainty} of {truth}")
        readings = values(counter.query("CONF:FREQ; :SAMP:COUN 2; READ?"))
        check(len(readings) == 2 and all(abs(r - hz_a) < 0.01 for r in readings),
              f"stereo: then CONF:FREQ; SAMP:COUN 2; READ? {readings}")
        counter.close()
    finally:
        stop_server(server, f"stereo {header}")


def piped_tone(program):
    """--scpi on standard input: a tone piped from sox is served like a file."""
    sox = subprocess.Popen(["sox", "-V1", "-n", "-r", "44100", "-c", "1", "-b", "16", "-t", "wav", "-",
                            "synth", "30", "sine", str(TONE_HZ), "vol", "0.5"], stdout=subprocess.PIPE)
    server, port = start_server(program, "-", stdin=sox.stdout)
    sox.stdout.close()
    try:
        counter = pyvisa_client(port)
        hz = float(counter.query("MEAS:FREQ?"))
        uncertainty = float(counter.query("CALC:UNC?"))
        check(within_uncertainty(hz, uncertainty), f"standard input: MEAS:FREQ? {hz} within {uncertainty}")
        counter.close()
    finally:
        stop_server(server, "standard input")
        sox.kill()
        sox.wait()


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
            mono_functions(counter)
            counter.close()
        finally:
            stop_server(server, "mono")
        # Channel A 1500 Hz over B 1000 Hz; then B leading A by 30 degrees (sox's phase is in
        # percent of a cycle: 8.3333 % is 29.99988 degrees).
        stereo_function(program, folder, "ratio.wav", ["sine", "1500", "sine", "1000"], "FREQ:RAT", 1.5, 1500)
        stereo_function(program, folder, "phase.wav", ["sine", "1000", "0", "0", "sine", "1000", "0", "8.3333"],
                        "PHAS", 29.99988, 1000)
        piped_tone(program)
    if failures:
        sys.exit(f"{len(failures)} failed")


main()
