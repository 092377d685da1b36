#!/usr/bin/env python3
"""Whole-run workloads: generated feeds served on loopback, quorvane run on them.

Usage: bench/workload.py [path/to/quorvane] [--runs N] [--only NAME,...] [--config-extra YAML]
                         [--wrap "COMMAND ARGS"] [--server PATH|python]

Workloads:
  big     one RSS feed of 10,000 items (~2 KB of HTML each) to a digest and packets
  content the "big" feed with a one-line description and each item's HTML as
          content:encoded in CDATA (as most sites write it), run with "body: content"
  atom    one Atom feed of 10,000 items (escaped HTML summaries), to packets
  json    one JSON Feed of 10,000 items, to packets
  many    200 feeds of 50 items each, RSS, Atom and JSON Feed in turn, to packets
  1000    1,000 feeds of 50 items each, mixed as in "many", to packets
  3000    3,000 feeds of 50 items each, mixed as in "many", to packets
  bomb    one feed whose body is a 400 MiB gzip bomb (0.4 MB sent): the run must
          refuse it at max_feed_size (64 MiB) and stay small; prints the peak
  stress  the 3,000-feed run repeated --runs times (default 10); counts the runs
          that crash or log a failed feed (a shared-connection fault showed up
          as heap corruption in about one run in five)
  A       one RSS feed of 10,000 items (the "big" feed) to a digest alone
  B       200 feeds of 50 items each, mixed as in "many", each to a digest
  D       20 feeds of 1,000 items each, mixed, each to a digest and packets
By default "big" and "many" run; --only picks others. --syscalls runs each
measured run under strace and prints how many fsync, fdatasync, rename, write
and fallocate calls it made (the times then include strace's). --second measures a
second run, which finds the state that an unmeasured first run stored (with
--config-extra "conditional_get: true" every feed is then answered "304 Not
Modified" by bench/feed_server). For each, prints wall
time, user+system CPU time and peak resident memory (from /usr/bin/time), the
best of N runs, each from a fresh state. --config-extra adds top-level YAML
lines (for example "max_parallel_feeds: 64") to every configuration. --wrap runs
the program under another one (for example --wrap "perf record -g -o /tmp/q.data";
the times then include the wrapper's).

The feeds are served by bench/feed_server (built with -DQV_BENCH=ON; --server
names another build of it) and by a Python server when it is not built or with
--server python. The Python server takes about a fifth of the two cores' time
in the many-feeds run, which the measured program then lacks.
"""
import http.server
import json
import zlib
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading

WORDS = ("feed gateway echomail packet node point zone network message tosser area "
         "новости сеть узел сообщение пакет").split()


def paragraph(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def description(rng, i):
    parts = [f"<p>{paragraph(rng, 40)} <a href=\"http://example.org/{i}\">link {i}</a>.</p>",
             f"<p><b>{paragraph(rng, 6)}</b> {paragraph(rng, 50)}</p>",
             "<ul>" + "".join(f"<li>{paragraph(rng, 8)}</li>" for _ in range(4)) + "</ul>",
             f"<blockquote>{paragraph(rng, 30)}</blockquote>"]
    if i % 4 == 0:
        parts.append("<table><tr><th>Node</th><th>Sysop</th><th>Msgs</th></tr>" +
                     "".join(f"<tr><td>2:5020/{k}</td><td>{rng.choice(WORDS)}</td><td>{k * 7}</td></tr>"
                             for k in range(4)) + "</table>")
    parts.append(f"<p>{paragraph(rng, 45)}</p>")
    html = "".join(parts)
    return html.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def rss(rng, n, tag, content=False):
    """With `content`, the HTML goes into content:encoded and the description is one line."""
    items = []
    for i in range(n):
        day, sec = divmod(i, 86400)
        date = f"{1 + day % 28:02d} Mar 2024 {sec // 3600 % 24:02d}:{sec // 60 % 60:02d}:{sec % 60:02d} +0000"
        html = description(rng, i)
        if content:
            html = html.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&")
            body = f"<description>{paragraph(rng, 12)}</description><content:encoded><![CDATA[{html}]]></content:encoded>"
        else:
            body = f"<description>{html}</description>"
        items.append(f"<item><title>{tag} item {i}: {paragraph(rng, 6)}</title>"
                     f"<link>http://example.org/{tag}/{i}</link><guid>{tag}-{i}</guid>"
                     f"<pubDate>Fri, {date}</pubDate>{body}</item>")
    return ('<?xml version="1.0" encoding="UTF-8"?><rss version="2.0" '
            'xmlns:content="http://purl.org/rss/1.0/modules/content/"><channel><title>bench</title>'
            + "\n".join(items) + "</channel></rss>")


def atom(rng, n, tag):
    entries = []
    for i in range(n):
        day, sec = divmod(i, 86400)
        date = f"2024-03-{1 + day % 28:02d}T{sec // 3600 % 24:02d}:{sec // 60 % 60:02d}:{sec % 60:02d}Z"
        entries.append(f"<entry><title>{tag} item {i}: {paragraph(rng, 6)}</title>"
                       f"<link href=\"http://example.org/{tag}/{i}\"/><id>{tag}-{i}</id>"
                       f"<published>{date}</published>"
                       f"<summary type=\"html\">{description(rng, i)}</summary></entry>")
    return ('<?xml version="1.0" encoding="UTF-8"?><feed xmlns="http://www.w3.org/2005/Atom">'
            '<title>bench</title>' + "\n".join(entries) + "</feed>")


def json_feed(rng, n, tag):
    def unescape(h):
        return h.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&")
    items = []
    for i in range(n):
        day, sec = divmod(i, 86400)
        date = f"2024-03-{1 + day % 28:02d}T{sec // 3600 % 24:02d}:{sec // 60 % 60:02d}:{sec % 60:02d}Z"
        items.append({"id": f"{tag}-{i}", "url": f"http://example.org/{tag}/{i}",
                      "title": f"{tag} item {i}: {paragraph(rng, 6)}",
                      "summary": unescape(description(rng, i)), "date_published": date})
    return json.dumps({"version": "https://jsonfeed.org/version/1.1", "title": "bench", "items": items},
                      ensure_ascii=False)


def mixed(rng, k, n):
    """Feed k of a many-feeds workload: RSS, Atom and JSON Feed in turn."""
    tag = f"m{k}"
    kind = k % 3
    if kind == 0:
        return f"{tag}.xml", rss(rng, n, tag)
    if kind == 1:
        return f"{tag}.atom", atom(rng, n, tag)
    return f"{tag}.json", json_feed(rng, n, tag)


BOMB = None  # the gzip-compressed body of the "bomb" workload, once made


def gzip_bomb(mib):
    """An RSS start followed by `mib` MiB of blanks, gzip-compressed (about 1/1000 of it)."""
    z = zlib.compressobj(9, zlib.DEFLATED, 31)
    out = [z.compress(b'<?xml version="1.0"?><rss version="2.0"><channel>')]
    block = b" " * (1 << 20)
    for _ in range(mib):
        out.append(z.compress(block))
    out.append(z.flush())
    return b"".join(out)


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path != "/bomb.xml" or BOMB is None:
            return super().do_GET()
        self.send_response(200)
        self.send_header("Content-Type", "application/rss+xml")
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(BOMB)))
        self.end_headers()
        self.wfile.write(BOMB)


def serve(directory, server):
    """Starts the feed server: (base URL, a function that stops it)."""
    if server != "python":
        proc = subprocess.Popen([server, directory], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        port = int(proc.stdout.readline())

        def stop():
            proc.stdin.close()
            proc.wait()
        return f"http://127.0.0.1:{port}", stop
    handler = lambda *a, **k: Quiet(*a, directory=directory, **k)
    http.server.ThreadingHTTPServer.request_queue_size = 4096  # thousands of feeds connect at once
    srv = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    return f"http://127.0.0.1:{srv.server_address[1]}", srv.shutdown


def reset(work):
    for name in os.listdir(work):
        if name.endswith((".ts", ".seen", ".http", ".lock")) or name.startswith("digest") or name == "q.log":
            os.unlink(os.path.join(work, name))
    shutil.rmtree(os.path.join(work, "in"), ignore_errors=True)
    os.mkdir(os.path.join(work, "in"))


WRAP = []  # a command the program runs under (--wrap)
SECOND = False  # measure the second run of each (--second)
SYSCALLS = ("fsync", "fdatasync", "rename", "write", "fallocate")
COUNTS = None  # where strace writes its counts (--syscalls), else None


def run_once(binary, work, config):
    """One run from a fresh state: (wall, cpu, peak MB), or a text saying how it failed."""
    reset(work)
    if SECOND:
        first = subprocess.run([binary, config], cwd=work, capture_output=True, text=True)
        if first.returncode != 0:
            return f"first run: exit status {first.returncode}: {first.stderr.strip()[-400:]}"
        os.unlink(os.path.join(work, "q.log"))
    out = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M"] + WRAP + [binary, config], cwd=work,
                         capture_output=True, text=True)
    if out.returncode != 0:
        return f"exit status {out.returncode}: {out.stderr.strip()[-400:]}"
    wall, user, sys_, rss_kb = out.stderr.strip().splitlines()[-1].split()
    if COUNTS:
        calls = dict.fromkeys(SYSCALLS, 0)
        for line in open(COUNTS):
            f = line.split()
            if f and f[-1] in calls:
                calls[f[-1]] = int(f[3])
        print("  system calls: " + ", ".join(f"{k} {v}" for k, v in calls.items()), flush=True)
    log = open(os.path.join(work, "q.log")).read()
    bad = [line for line in log.splitlines()
           if any(w in line for w in ("Error fetching", "Error writing", "Failed", "Internal error"))]
    if bad:
        return f"{len(bad)} failures in the log, first: {bad[0]}"
    return (float(wall), float(user) + float(sys_), int(rss_kb) / 1024)


def measure(binary, work, config, runs):
    best = None
    for _ in range(runs):
        row = run_once(binary, work, config)
        if isinstance(row, str):
            sys.exit("the run failed: " + row)
        if best is None or row[0] < best[0]:
            best = row
    return best


def write_many(feeds, rng, count, items):
    """Writes `count` mixed feeds (once); returns their names and total size."""
    names, size = [], 0
    for k in range(count):
        name, body = mixed(rng, k, items)
        path = os.path.join(feeds, name)
        if not os.path.exists(path):
            with open(path, "w") as f:
                f.write(body)
        names.append(name)
        size += os.path.getsize(path)
    return names, size


def main():
    args = sys.argv[1:]
    opt = lambda name, default: args[args.index(name) + 1] if name in args else default
    binary = os.path.abspath(args[0] if args and not args[0].startswith("--") else "build/app/quorvane")
    only = opt("--only", "big,many").split(",")
    runs = int(opt("--runs", "10" if only == ["stress"] else "3"))
    extra = opt("--config-extra", "")
    WRAP.extend(opt("--wrap", "").split())
    global SECOND, COUNTS
    SECOND = "--second" in args
    if "--syscalls" in args:
        COUNTS = os.path.join(tempfile.gettempdir(), f"qvbench-strace-{os.getpid()}.txt")
        WRAP[:0] = ["strace", "-f", "-c", "-o", COUNTS, "-e", "trace=" + ",".join(SYSCALLS)]
    built = "build/bench/feed_server"
    server = opt("--server", built if os.access(built, os.X_OK) else "python")
    if server != "python":
        server = os.path.abspath(server)
    rng = random.Random(1)
    with tempfile.TemporaryDirectory(prefix="qvbench") as root:
        feeds = os.path.join(root, "feeds")
        os.mkdir(feeds)
        work = os.path.join(root, "work")
        os.mkdir(work)
        head = "from_addr: 2:5020/9999.1\ninbound_dir: in\nlogfile: q.log\n"
        if extra:
            head += extra.replace("\\n", "\n").rstrip("\n") + "\n"
        head += "feeds:\n"
        base, stop_server = serve(feeds, server)
        print(f"feeds served by {'Python http.server' if server == 'python' else server}")

        def many_config(name, count, items=50, digest=False, echo=True):
            names, size = write_many(feeds, rng, count, items)
            with open(os.path.join(work, name), "w") as f:
                f.write(head + "".join(f"  - url: {base}/{n}\n    timestamp_file: m{k}.ts\n"
                                       + (f"    output_file: digest-m{k}.txt\n" if digest else "")
                                       + (f"    echo: BENCH.M{k}\n" if echo else "")
                                       for k, n in enumerate(names)))
            return size

        print(f"{'workload':<44} {'wall s':>8} {'cpu s':>8} {'peak MB':>8}")
        for name in only:
            if name in ("big", "content"):
                with open(os.path.join(feeds, f"{name}.xml"), "w") as f:
                    f.write(rss(rng, 10000, "big", content=name == "content"))
                size = os.path.getsize(os.path.join(feeds, f"{name}.xml"))
                with open(os.path.join(work, f"{name}.yaml"), "w") as f:
                    f.write(head + f"  - url: {base}/{name}.xml\n    timestamp_file: big.ts\n"
                                   "    output_file: digest.txt\n    echo: BENCH.BIG\n"
                            + ("    body: content\n" if name == "content" else ""))
                label, config = f"{name}: 1 feed x 10000 items", f"{name}.yaml"
            elif name in ("atom", "json"):
                make = atom if name == "atom" else json_feed
                path = os.path.join(feeds, f"one.{name}")
                if not os.path.exists(path):
                    with open(path, "w") as f:
                        f.write(make(rng, 10000, name))
                size = os.path.getsize(path)
                with open(os.path.join(work, f"{name}.yaml"), "w") as f:
                    f.write(head + f"  - url: {base}/one.{name}\n    timestamp_file: {name}.ts\n    echo: BENCH.ONE\n")
                label, config = f"{name}: 1 feed x 10000 items", f"{name}.yaml"
            elif name == "A":
                path = os.path.join(feeds, "big.xml")
                if not os.path.exists(path):
                    with open(path, "w") as f:
                        f.write(rss(random.Random(1), 10000, "big"))
                size = os.path.getsize(path)
                with open(os.path.join(work, "a.yaml"), "w") as f:
                    f.write(head + f"  - url: {base}/big.xml\n    timestamp_file: big.ts\n"
                                   "    output_file: digest.txt\n")
                label, config = "A: 1 feed x 10000 items, digest", "a.yaml"
            elif name == "B":
                size = many_config("b.yaml", 200, digest=True, echo=False)
                label, config = "B: 200 feeds x 50 items, digests", "b.yaml"
            elif name == "D":
                names, size = [], 0
                for k in range(20):
                    n, body = mixed(rng, k, 1000)
                    n = "d" + n
                    path = os.path.join(feeds, n)
                    if not os.path.exists(path):
                        with open(path, "w") as f:
                            f.write(body)
                    names.append(n)
                    size += os.path.getsize(path)
                with open(os.path.join(work, "d.yaml"), "w") as f:
                    f.write(head + "".join(f"  - url: {base}/{n}\n    timestamp_file: d{k}.ts\n"
                                           f"    output_file: digest-d{k}.txt\n    echo: BENCH.D{k}\n"
                                           for k, n in enumerate(names)))
                label, config = "D: 20 feeds x 1000 items, digest+packets", "d.yaml"
            elif name == "many":
                size = many_config("many.yaml", 200)
                label, config = "many: 200 feeds x 50 items, mixed", "many.yaml"
            elif name in ("1000", "3000"):
                size = many_config(f"f{name}.yaml", int(name))
                label, config = f"{name} feeds x 50 items, mixed", f"f{name}.yaml"
            elif name == "bomb":
                global BOMB
                BOMB = gzip_bomb(400)
                with open(os.path.join(feeds, "bomb.xml.gz"), "wb") as f:
                    f.write(BOMB)  # the feed server sends it as bomb.xml, gzip-encoded
                with open(os.path.join(work, "bomb.yaml"), "w") as f:
                    f.write(head + f"  - url: {base}/bomb.xml\n    timestamp_file: bomb.ts\n    echo: BENCH.BOMB\n")
                reset(work)
                out = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", binary, "bomb.yaml"], cwd=work,
                                     capture_output=True, text=True)
                wall, user, sys_, rss_kb = out.stderr.strip().splitlines()[-1].split()
                log = open(os.path.join(work, "q.log")).read()
                refused = "body larger than max_feed_size" in log
                label = f"bomb: 400 MiB gzip ({len(BOMB) / 1e6:.1f} MB sent)"
                print(f"{label:<44} {float(wall):>8.2f} {float(user) + float(sys_):>8.2f} {int(rss_kb) / 1024:>8.1f}"
                      f"  {'refused at the cap' if refused else 'NOT refused'}", flush=True)
                continue
            elif name == "stress":
                size = many_config("f3000.yaml", 3000)
                failures = []
                for r in range(runs):
                    row = run_once(binary, work, "f3000.yaml")
                    status = row if isinstance(row, str) else f"{row[0]:.2f} s wall, {row[1]:.2f} s CPU, {row[2]:.0f} MB"
                    print(f"stress run {r + 1}/{runs}: {status}", flush=True)
                    if isinstance(row, str):
                        failures.append(row)
                print(f"stress: 3000 feeds ({size / 1e6:.0f} MB), {len(failures)} of {runs} runs failed")
                continue
            else:
                sys.exit(f"unknown workload {name}")
            wall, cpu, peak = measure(binary, work, config, runs)
            label = f"{label} ({size / 1e6:.1f} MB)"
            print(f"{label:<44} {wall:>8.2f} {cpu:>8.2f} {peak:>8.1f}", flush=True)
        stop_server()


if __name__ == "__main__":
    main()
