#!/usr/bin/env python3
"""Puts the web page around the emscripten build and describes the finished site.

    python3 web/assemble.py SITE_DIR

SITE_DIR already holds the build's digger.js, digger.wasm and digger.data. This script
  - copies the page files from web/ (index.html, loader.js, sw.js, style.css, the manifest
    and the icons) into SITE_DIR;
  - computes the site's version: a short sha256 over every file's name and bytes (sw.js
    taken before stamping, bundle.json left out as it is derived from the others);
  - stamps the version and the list of the site's files into SITE_DIR/sw.js, which makes the
    service worker precache exactly this build and drop older ones;
  - writes SITE_DIR/bundle.json = {"version": V, "files": [{"name": ..., "size": ...}, ...]}
    with every file of the site except bundle.json itself (the loader reads download sizes
    from it);
  - writes precompressed copies beside every file that compresses (NAME.gz, gzip -9, and
    NAME.br, brotli -q 11, when the brotli command is installed), so a server that honours
    Accept-Encoding sends a first visit a quarter of the bytes; the copies are derived, so
    they are neither versioned nor precached;
  - prints one line: the number of files, their total bytes and their total gzip -9 bytes.

Exits with a message and status 1 when SITE_DIR or a build output is missing, or when the
sw.js template has lost its placeholders.
"""
import gzip
import hashlib
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Page files, relative to web/ and to the site folder alike.
PAGE_FILES = (
    "index.html",
    "loader.js",
    "sw.js",
    "style.css",
    "manifest.webmanifest",
    "icons/icon-192.png",
    "icons/icon-512.png",
    "icons/icon-maskable-512.png",
)
BUILD_FILES = ("digger.js", "digger.wasm", "digger.data")
BUNDLE = "bundle.json"
WORKER = "sw.js"
VERSION_PLACEHOLDER = "__DIGGER_VERSION__"
FILES_PLACEHOLDER = "[/*__DIGGER_FILES__*/]"
# Precompressed copies, and the file types already compressed in themselves.
COMPRESSED_SUFFIXES = (".gz", ".br")
INCOMPRESSIBLE = (".png", ".jpg", ".ico", ".woff2")


def fail(text):
    print(f"assemble.py: {text}", file=sys.stderr)
    sys.exit(1)


def site_files(site):
    """Every regular file under site, as sorted '/'-separated relative names. Hidden files
    (editor and OS litter such as .DS_Store) and bundle.json are left out."""
    names = []
    for folder, dirs, files in os.walk(site):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for f in files:
            if f.startswith("."):
                continue
            path = os.path.join(folder, f)
            if not os.path.isfile(path):
                continue
            rel = os.path.relpath(path, site).replace(os.sep, "/")
            if rel != BUNDLE and not rel.endswith(COMPRESSED_SUFFIXES):
                names.append(rel)
    return sorted(names)


def read(site, name):
    with open(os.path.join(site, name), "rb") as f:
        return f.read()


def write_atomically(path, data):
    """Writes through a temporary file and a rename, so an interrupted run never leaves a
    half-written sw.js or bundle.json behind."""
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def precompress(site, names):
    """Writes NAME.gz and, where the brotli command exists, NAME.br beside each name that
    compresses; drops copies left over from an earlier build. Returns whether brotli ran."""
    for folder, _, files in os.walk(site):
        for f in files:
            if f.endswith(COMPRESSED_SUFFIXES):
                os.remove(os.path.join(folder, f))
    brotli = shutil.which("brotli")
    for name in names:
        if name.endswith(INCOMPRESSIBLE):
            continue
        path = os.path.join(site, name)
        data = read(site, name)
        packed = gzip.compress(data, compresslevel=9, mtime=0)
        if len(packed) >= len(data):
            continue
        write_atomically(path + ".gz", packed)
        if brotli:
            tmp = path + ".br.tmp"
            subprocess.run([brotli, "-q", "11", "-f", "-o", tmp, path], check=True)
            os.replace(tmp, path + ".br")
    return brotli is not None


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        fail("expected one argument, the site folder")
    site = os.path.abspath(argv[1])
    if not os.path.isdir(site):
        fail(f"{site} is not a folder (run the web build first)")
    missing = [n for n in BUILD_FILES if not os.path.isfile(os.path.join(site, n))]
    if missing:
        fail(f"{site} lacks the build's {', '.join(missing)} (run the web build first)")

    for name in PAGE_FILES:
        src = os.path.join(HERE, name)
        if not os.path.isfile(src):
            fail(f"web/{name} is missing (icons: python3 tools/make_web_icons.py)")
        dst = os.path.join(site, name)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copyfile(src, dst)

    worker = read(site, WORKER).decode("utf-8")
    for placeholder in (VERSION_PLACEHOLDER, FILES_PLACEHOLDER):
        if worker.count(placeholder) != 1:
            fail(f"web/{WORKER} must hold {placeholder} exactly once")

    names = site_files(site)
    digest = hashlib.sha256()
    for name in names:
        data = read(site, name)
        # Name and length first, so moving bytes between files also changes the version.
        digest.update(f"{name}\0{len(data)}\0".encode("utf-8"))
        digest.update(data)
    version = digest.hexdigest()[:12]

    # The worker precaches the whole site (itself aside: the browser keeps the worker script
    # on its own) plus bundle.json, which the loader reads first.
    precache = sorted([n for n in names if n != WORKER] + [BUNDLE])
    worker = worker.replace(VERSION_PLACEHOLDER, version)
    worker = worker.replace(FILES_PLACEHOLDER, json.dumps(precache))
    write_atomically(os.path.join(site, WORKER), worker.encode("utf-8"))

    files = [{"name": n, "size": os.path.getsize(os.path.join(site, n))} for n in names]
    bundle = json.dumps({"version": version, "files": files}, indent=1) + "\n"
    write_atomically(os.path.join(site, BUNDLE), bundle.encode("utf-8"))

    with_brotli = precompress(site, names + [BUNDLE])

    total = 0
    total_gzip = 0
    for name in names + [BUNDLE]:
        data = read(site, name)
        total += len(data)
        total_gzip += len(gzip.compress(data, compresslevel=9, mtime=0))
    print(f"web bundle {version}: {len(names) + 1} files, {total} bytes, "
          f"{total_gzip} bytes gzip -9 ({total / 1e6:.2f} MB, {total_gzip / 1e6:.2f} MB gzipped); "
          f"precompressed beside them: .gz{' and .br' if with_brotli else ' (no brotli command: no .br)'}")


if __name__ == "__main__":
    main(sys.argv)
