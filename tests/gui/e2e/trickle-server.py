#!/usr/bin/env python3
"""A loopback HTTP server that answers the version file at once (not published: 404) and every
other request a byte per second. Logs each request line to the log file.
    trickle-server.py PORT_FILE LOG_FILE"""
import socket
import sys
import threading
import time

REPLY = b'HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n{"result":"SUCCESS","key":"SLOW"}'


def serve(conn, log_path):
    with conn:
        request = b""
        while b"\r\n\r\n" not in request:
            piece = conn.recv(4096)
            if not piece:
                return
            request += piece
        line = request.split(b"\r\n", 1)[0].decode("latin-1")
        with open(log_path, "a") as log:
            log.write(line + "\n")
        try:
            if "/nuvik/lastVersion.txt" in line:
                conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                return
            for byte in REPLY:
                conn.sendall(bytes([byte]))
                time.sleep(1)
        except OSError:
            pass


def main():
    port_file, log_path = sys.argv[1], sys.argv[2]
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    with open(port_file, "w") as out:
        out.write(str(server.getsockname()[1]))
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, log_path), daemon=True).start()


main()
