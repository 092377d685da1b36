#!/usr/bin/env python3
"""Golden digest of whole-run outputs: one figure that changes when any output does.

Usage: bench/golden.py [path/to/quorvane] [--only NAME,...] [--keep DIR] [-v]

Runs the program on the feeds of the bench/workload.py workloads (made from a
fixed seed, served on loopback by Python's http.server, so that the server's
replies do not depend on a build) and prints a SHA-256 digest of what each run
left behind:
  - the digest file, as written;
  - each packet with its creation date and time (header bytes 4-15) zeroed,
    the packets of a run taken as a sorted set (feeds run in parallel, so the
    order of their packets' names varies);
  - every timestamp file;
  - the log without the date and time of each line, the lines of each feed
    in their own order (feeds run in parallel, so their lines interleave
    differently each run).
The loopback port is replaced by "PORT" everywhere. Each workload runs twice
from a fresh state: the second run sees the state the first one stored.
Workloads: big, content, atom, json, many, and ties: an RSS feed and an Atom
feed of 1,000 items each, dated by a few instants only (whole seconds, and
fractions of a second in the Atom feed), so that the order of items of one
instant shows (all by default). Two builds whose
outputs are the same print the same figures; -v prints each part's digest.
With --keep DIR the work directories stay in DIR for a closer look.
"""
import hashlib
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import workload  # noqa: E402  (the feed generators and the Python server)

DATE = re.compile(rb"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d(?:\.\d+)? ")
FEED = re.compile(rb"^\[([^\]]*)\]")


def masked_log(data, port):
    lines = [DATE.sub(b"", line).replace(port, b"PORT") for line in data.split(b"\n")]
    # Stable: each feed's lines keep their order; lines of no feed come first.
    return b"\n".join(sorted(lines, key=lambda l: (FEED.match(l).group(1) if FEED.match(l) else b"")))


def masked_packet(data, port):
    return (data[:4] + bytes(12) + data[16:]).replace(port, b"PORT")


def outputs(work, port, verbose):
    """The digest of what one run left in `work`."""
    h = hashlib.sha256()

    def part(name, data):
        d = hashlib.sha256(data).hexdigest()
        if verbose and not name.endswith(".ts"):
            print(f"    {name}: {d[:16]}")
        h.update(name.encode() + b"\0" + d.encode() + b"\n")

    part("log", masked_log(open(os.path.join(work, "q.log"), "rb").read(), port))
    inbound = os.path.join(work, "in")
    pkts = sorted(hashlib.sha256(masked_packet(open(os.path.join(inbound, n), "rb").read(), port)).hexdigest()
                  for n in os.listdir(inbound))
    part(f"{len(pkts)} packets", "\n".join(pkts).encode())
    for name in sorted(os.listdir(work)):
        if name.endswith(".ts") or name == "digest.txt":
            part(name, open(os.path.join(work, name), "rb").read().replace(port, b"PORT"))
    return h.hexdigest()


def ties_rss(rng):
    items = "".join(f"<item><title>tie {i}</title><link>http://example.org/t/{i}</link><guid>t-{i}</guid>"
                    f"<pubDate>Fri, 0{1 + rng.randrange(5)} Mar 2024 00:00:0{rng.randrange(3)} +0000</pubDate>"
                    f"<description>{workload.paragraph(rng, 10)}</description></item>\n" for i in range(1000))
    return ('<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel><title>ties</title>'
            + items + "</channel></rss>")


def ties_atom(rng):
    entries = "".join(f"<entry><title>tie {i}</title><link href=\"http://example.org/ta/{i}\"/><id>ta-{i}</id>"
                      f"<published>2024-03-0{1 + rng.randrange(3)}T00:00:00.{rng.randrange(3)}Z</published>"
                      f"<summary>{workload.paragraph(rng, 10)}</summary></entry>\n" for i in range(1000))
    return ('<?xml version="1.0" encoding="UTF-8"?><feed xmlns="http://www.w3.org/2005/Atom"><title>ties</title>'
            + entries + "</feed>")


def main():
    args = sys.argv[1:]
    opt = lambda name, default: args[args.index(name) + 1] if name in args else default
    binary = os.path.abspath(args[0] if args and not args[0].startswith("-") else "build/app/quorvane")
    only = opt("--only", "big,content,atom,json,many,ties").split(",")
    keep = opt("--keep", None)
    verbose = "-v" in args
    rng = random.Random(1)
    root = keep or tempfile.mkdtemp(prefix="qvgolden")
    feeds = os.path.join(root, "feeds")
    os.makedirs(feeds, exist_ok=True)
    base, stop = workload.serve(feeds, "python")
    port = base.rsplit(":", 1)[1].encode()
    head = "from_addr: 2:5020/9999.1\ninbound_dir: in\nlogfile: q.log\nfeeds:\n"
    total = hashlib.sha256()
    try:
        for name in only:
            work = os.path.join(root, name)
            os.makedirs(work, exist_ok=True)
            if name in ("big", "content"):
                with open(os.path.join(feeds, f"{name}.xml"), "w") as f:
                    f.write(workload.rss(rng, 10000, "big", content=name == "content"))
                body = (f"  - url: {base}/{name}.xml\n    timestamp_file: big.ts\n"
                        "    output_file: digest.txt\n    echo: BENCH.BIG\n"
                        + ("    body: content\n" if name == "content" else ""))
            elif name in ("atom", "json"):
                make = workload.atom if name == "atom" else workload.json_feed
                with open(os.path.join(feeds, f"one.{name}"), "w") as f:
                    f.write(make(rng, 10000, name))
                body = f"  - url: {base}/one.{name}\n    timestamp_file: {name}.ts\n    echo: BENCH.ONE\n"
            elif name == "many":
                names, _ = workload.write_many(feeds, rng, 200, 50)
                body = "".join(f"  - url: {base}/{n}\n    timestamp_file: m{k}.ts\n    echo: BENCH.M{k}\n"
                               for k, n in enumerate(names))
            elif name == "ties":
                with open(os.path.join(feeds, "ties.xml"), "w") as f:
                    f.write(ties_rss(rng))
                with open(os.path.join(feeds, "ties.atom"), "w") as f:
                    f.write(ties_atom(rng))
                body = (f"  - url: {base}/ties.xml\n    timestamp_file: ties.ts\n"
                        "    output_file: digest.txt\n    echo: BENCH.TIES\n"
                        f"  - url: {base}/ties.atom\n    timestamp_file: tiesa.ts\n    echo: BENCH.TIESA\n")
            else:
                sys.exit(f"unknown workload {name}")
            with open(os.path.join(work, "q.yaml"), "w") as f:
                f.write(head + body)
            workload.reset(work)
            for run in (1, 2):
                out = subprocess.run([binary, "q.yaml"], cwd=work, capture_output=True)
                if verbose:
                    print(f"  {name} run {run}: exit {out.returncode}")
                d = outputs(work, port, verbose)
                h = hashlib.sha256(str(out.returncode).encode() + b"\0" +
                                   out.stdout.replace(port, b"PORT") + b"\0" + out.stderr.replace(port, b"PORT"))
                d = hashlib.sha256((d + h.hexdigest()).encode()).hexdigest()
                print(f"{name} run {run}: {d}", flush=True)
                total.update(d.encode())
    finally:
        stop()
        if not keep:
            shutil.rmtree(root)
    print(f"all: {total.hexdigest()}")


if __name__ == "__main__":
    main()
