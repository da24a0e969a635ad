"""A scripted HTTP peer for the HTTP client's tests.

Listens on 127.0.0.1 at a port the system chooses and prints
"Serving on port N" as its first line. Every request it reads is printed as
one line "REQUEST <hex of the raw bytes>" before it is answered, so that a
test finds the line once its exchange is over. The answer is chosen by the
request's path (see ANSWERS); an unknown path gets 404. Runs until killed.
"""

import socket
import socketserver
import sys
import threading

PRINT_LOCK = threading.Lock()


def report(line):
    with PRINT_LOCK:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def read_request(connection, pending):
    """The next request's header block (with its body, when announced),
    and the bytes after it; None when the client closed first."""
    while b"\r\n\r\n" not in pending:
        data = connection.recv(65536)
        if not data:
            return None, b""
        pending += data
    end = pending.index(b"\r\n\r\n") + 4
    head = pending[:end]
    rest = pending[end:]
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":", 1)[1])
    while len(rest) < length:
        data = connection.recv(65536)
        if not data:
            break
        rest += data
    return head + rest[:length], rest[length:]


def header(request, name):
    for line in request.split(b"\r\n")[1:]:
        key, _, value = line.partition(b":")
        if key.strip().lower() == name.lower():
            return value.strip()
    return None


def answer(status, body=b"", headers=(), length=True):
    lines = [status] + list(headers)
    if length:
        lines.append("Content-Length: %d" % len(body))
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


def send_forever(connection, piece):
    try:
        while True:
            connection.sendall(piece)
    except OSError:
        pass


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        pending = b""
        while True:
            request, pending = read_request(self.request, pending)
            if request is None:
                return
            report("REQUEST " + request.hex())
            target = request.split(b" ")[1].decode("latin-1")
            method = request.split(b" ")[0]
            if not self.respond(method, target, request):
                return

    def respond(self, method, target, request):
        """Answers one request; true when the connection stays open for
        the next."""
        connection = self.request
        port = self.server.server_address[1]
        path, _, query = target.partition("?")
        if path == "/ok":
            connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html; "
                               b"charset=utf-8\r\n\r\nhello")
            return False
        if path == "/json":
            connection.sendall(answer("HTTP/1.0 200 OK", b"{}",
                                      ["Content-Type: application/json"]))
            return False
        if path == "/keep":
            # Says which peer answered, and keeps the connection.
            connection.sendall(answer("HTTP/1.1 200 OK", str(port).encode(),
                                      ["Content-Type: text/plain",
                                       "Connection: keep-alive"]))
            return True
        if path.startswith("/redirect/"):
            left = int(path[len("/redirect/"):])
            if left == 0:
                connection.sendall(answer("HTTP/1.0 200 OK", b"arrived"))
            else:
                connection.sendall(answer("HTTP/1.0 302 Moved Temporarily", b"",
                                          ["Location: /redirect/%d" % (left - 1)]))
            return False
        if path == "/location":
            # The query is the Location's text, "%0A" standing for a lone LF.
            location = query.replace("%0A", "\n").replace("%20", " ")
            connection.sendall(answer("HTTP/1.0 302 Moved Temporarily", b"",
                                      ["Location: " + location]))
            return False
        if path == "/set-cookie":
            connection.sendall(answer("HTTP/1.0 302 Moved Temporarily", b"",
                                      ["Set-Cookie: session=42; Path=/",
                                       "Location: /ok"]))
            return False
        if path == "/no-location":
            connection.sendall(answer("HTTP/1.0 301 Moved Permanently"))
            return False
        if path == "/to-localhost":
            connection.sendall(answer("HTTP/1.0 302 Moved Temporarily", b"",
                                      ["Location: http://localhost:%d/ok" % port]))
            return False
        if path.startswith("/status/"):
            code = path[len("/status/"):]
            phrases = {"304": "Not Modified", "401": "Unauthorized",
                       "404": "Not Found", "500": "Internal Server Error"}
            connection.sendall(answer("HTTP/1.0 %s %s" % (code, phrases[code]),
                                      b"error page"))
            return False
        if path == "/auth":
            # 200 for the user "user" with the password "pass", else 401.
            if header(request, b"Authorization") == b"Basic dXNlcjpwYXNz":
                connection.sendall(answer("HTTP/1.0 200 OK", b"welcome"))
            else:
                connection.sendall(answer("HTTP/1.0 401 Unauthorized", b"who?",
                                          ['WWW-Authenticate: Basic realm="x"']))
            return True
        if path == "/auth-then":
            # The /auth challenge; once answered, a redirect to the query.
            if header(request, b"Authorization") == b"Basic dXNlcjpwYXNz":
                connection.sendall(answer("HTTP/1.0 302 Moved Temporarily", b"",
                                          ["Location: " + query]))
            else:
                connection.sendall(answer("HTTP/1.0 401 Unauthorized", b"who?",
                                          ['WWW-Authenticate: Basic realm="x"']))
            return True
        if path == "/deny":
            connection.sendall(answer("HTTP/1.0 401 Unauthorized", b"no",
                                      ['WWW-Authenticate: Basic realm="x"']))
            return True
        if path == "/short":
            connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n12345678")
            return False
        if path == "/chunked":
            connection.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                               b"5\r\nhello\r\n")
            connection.sendall(b"6\r\n world\r\n0\r\n\r\n")
            return True
        if path == "/chunked-cut":
            connection.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                               b"5\r\nhello\r\n")
            return False
        if path == "/silent":
            return False
        if path == "/huge":
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n")
            return True
        if path == "/endless-header":
            connection.sendall(b"HTTP/1.0 200 OK\r\n")
            send_forever(connection, b"X-Filler: " + b"a" * 1000 + b"\r\n")
            return False
        if path == "/endless-body":
            connection.sendall(b"HTTP/1.0 200 OK\r\n\r\n")
            send_forever(connection, b"b" * 4096)
            return False
        if path == "/head":
            # The length of the body a GET would get; none follows a HEAD.
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n"
                               b"Connection: keep-alive\r\n\r\n")
            return True
        connection.sendall(answer("HTTP/1.0 404 Not Found", b"none"))
        return False


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    report("Serving on port %d" % server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
