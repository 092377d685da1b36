#!/usr/bin/env python3
"""Whole-run workloads: generated feeds served on loopback, quorvane run on them.

Usage: bench/workload.py [path/to/quorvane] [--runs N]

Workloads:
  big    one RSS feed of 10,000 items (~2 KB of HTML each) to a digest and packets
  many   200 feeds of 50 items each, to packets
For each, prints wall time, user+system CPU time and peak resident memory
(from /usr/bin/time), the best of N runs, each from a fresh state.
"""
import http.server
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


def rss(rng, n, tag):
    items = []
    for i in range(n):
        day, sec = divmod(i, 86400)
        date = f"{1 + day % 28:02d} Mar 2024 {sec // 3600 % 24:02d}:{sec // 60 % 60:02d}:{sec % 60:02d} +0000"
        items.append(f"<item><title>{tag} item {i}: {paragraph(rng, 6)}</title>"
                     f"<link>http://example.org/{tag}/{i}</link><guid>{tag}-{i}</guid>"
                     f"<pubDate>Fri, {date}</pubDate><description>{description(rng, i)}</description></item>")
    return ('<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel><title>bench</title>'
            + "\n".join(items) + "</channel></rss>")


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(directory):
    handler = lambda *a, **k: Quiet(*a, directory=directory, **k)
    http.server.ThreadingHTTPServer.request_queue_size = 1024  # 200 feeds connect at once
    srv = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    return srv


def measure(binary, work, config, runs):
    best = None
    for _ in range(runs):
        for name in os.listdir(work):
            if name.endswith(".ts") or name == "digest.txt" or name == "q.log":
                os.unlink(os.path.join(work, name))
        shutil.rmtree(os.path.join(work, "in"), ignore_errors=True)
        os.mkdir(os.path.join(work, "in"))
        out = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", binary, config], cwd=work,
                             capture_output=True, text=True)
        if out.returncode != 0:
            sys.exit(f"quorvane failed: {out.stderr}")
        wall, user, sys_, rss_kb = out.stderr.strip().splitlines()[-1].split()
        row = (float(wall), float(user) + float(sys_), int(rss_kb) / 1024)
        if best is None or row[0] < best[0]:
            best = row
        log = open(os.path.join(work, "q.log")).read()
        if any(w in log for w in ("Error fetching", "Error writing", "Failed")):
            sys.exit("errors in the run:\n" + log)
    return best


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("--")
                             else "build/app/quorvane")
    runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 3
    rng = random.Random(1)
    with tempfile.TemporaryDirectory(prefix="qvbench") as root:
        feeds = os.path.join(root, "feeds")
        os.mkdir(feeds)
        with open(os.path.join(feeds, "big.xml"), "w") as f:
            f.write(rss(rng, 10000, "big"))
        big_size = os.path.getsize(os.path.join(feeds, "big.xml"))
        many_size = 0
        for k in range(200):
            path = os.path.join(feeds, f"m{k}.xml")
            with open(path, "w") as f:
                f.write(rss(rng, 50, f"m{k}"))
            many_size += os.path.getsize(path)
        srv = serve(feeds)
        base = f"http://127.0.0.1:{srv.server_address[1]}"
        head = "from_addr: 2:5020/9999.1\ninbound_dir: in\nlogfile: q.log\nfeeds:\n"
        work = os.path.join(root, "work")
        os.mkdir(work)
        with open(os.path.join(work, "big.yaml"), "w") as f:
            f.write(head + f"  - url: {base}/big.xml\n    timestamp_file: big.ts\n"
                           "    output_file: digest.txt\n    echo: BENCH.BIG\n")
        with open(os.path.join(work, "many.yaml"), "w") as f:
            f.write(head + "".join(f"  - url: {base}/m{k}.xml\n    timestamp_file: m{k}.ts\n    echo: BENCH.M{k}\n"
                                   for k in range(200)))
        print(f"{'workload':<40} {'wall s':>8} {'cpu s':>8} {'peak MB':>8}")
        for name, config, size in (("big: 1 feed x 10000 items", "big.yaml", big_size),
                                   ("many: 200 feeds x 50 items", "many.yaml", many_size)):
            wall, cpu, peak = measure(binary, work, config, runs)
            label = f"{name} ({size / 1e6:.1f} MB)"
            print(f"{label:<40} {wall:>8.2f} {cpu:>8.2f} {peak:>8.1f}")
        srv.shutdown()


if __name__ == "__main__":
    main()
