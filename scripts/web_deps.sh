#!/usr/bin/env bash
# Fetches the Debian source packages the web build compiles with em++ (Bullet, nlohmann-json,
# stb, glm) into $WEB_DIR/deps, through a private apt set-up in $WEB_DIR/apt: the machine's
# configured Debian sources with "Types: deb-src", their own package lists and cache. The
# system's apt configuration, lists and cache are never touched. Does nothing when the
# sources are already unpacked.
#
# Afterwards $WEB_DIR/deps/<name> points at each unpacked source tree:
#   bullet (src/btLinearMathAll.cpp ...), nlohmann-json (single_include/), stb, glm.
set -euo pipefail
cd "$(dirname "$0")/.."
WEB_DIR=${WEB_DIR:-build-web}
WEB_DIR=$(mkdir -p "$WEB_DIR" && cd "$WEB_DIR" && pwd)
APT_DIR="$WEB_DIR/apt"
DEPS_DIR="$WEB_DIR/deps"

# Source package -> the name the build refers to it by.
declare -A PACKAGES=([bullet]=bullet [nlohmann-json3]=nlohmann-json [libstb]=stb [glm]=glm)

all_there=1
for link in "${PACKAGES[@]}"; do [ -d "$DEPS_DIR/$link" ] || all_there=0; done
if [ $all_there -eq 1 ]; then exit 0; fi

for tool in apt-get dpkg-source; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "web_deps: $tool is missing (Debian's apt and dpkg-dev; scripts/setup.sh installs them)" >&2
    exit 1
  fi
done

mkdir -p "$APT_DIR/sources.list.d" "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$DEPS_DIR"
: >"$APT_DIR/sources.list"
rm -f "$APT_DIR/sources.list.d/"*

# The machine's Debian sources, as source-package sources. deb822 files keep their stanzas
# with "Types: deb-src"; one-line entries become "deb-src" lines. Only Debian's own archives
# are taken (an extra vendor repository usually has no source packages and would fail).
python3 - "$APT_DIR" <<'PY'
import glob, os, re, sys
out_dir = sys.argv[1]
is_debian = lambda text: re.search(r"debian\.org|debian-archive-keyring|/debian(-security)?/?(\s|$)", text)
stanzas, lines = [], []
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    with open(path) as f:
        for stanza in re.split(r"\n\s*\n", f.read()):
            fields = [l for l in stanza.splitlines() if l.strip() and not l.lstrip().startswith("#")]
            if not fields or not is_debian(stanza):
                continue
            if any(re.match(r"(?i)enabled:\s*no", l) for l in fields):
                continue
            types = [l for l in fields if l.lower().startswith("types:")]
            if not types or "deb" not in types[0].split(":", 1)[1].split():
                continue
            stanzas.append("\n".join("Types: deb-src" if l.lower().startswith("types:") else l for l in fields))
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    if not os.path.exists(path):
        continue
    with open(path) as f:
        for l in f:
            l = l.split("#", 1)[0].strip()
            if l.startswith("deb ") and is_debian(l):
                lines.append("deb-src " + l[4:])
if not stanzas and not lines:
    sys.exit("web_deps: no Debian sources are configured in /etc/apt (sources.list or sources.list.d)")
with open(os.path.join(out_dir, "sources.list.d", "debian-src.sources"), "w") as f:
    f.write("\n\n".join(stanzas) + ("\n" if stanzas else ""))
with open(os.path.join(out_dir, "sources.list"), "w") as f:
    f.write("\n".join(lines) + ("\n" if lines else ""))
PY

APT=(apt-get -q
  -o "Dir::Etc::SourceList=$APT_DIR/sources.list"
  -o "Dir::Etc::SourceParts=$APT_DIR/sources.list.d"
  -o "Dir::State::Lists=$APT_DIR/lists"
  -o "Dir::Cache=$APT_DIR/cache"
  -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=$(id -un)")

echo "web_deps: reading the source package lists (private, in $APT_DIR)" >&2
"${APT[@]}" update >"$APT_DIR/update.log" 2>&1 || { cat "$APT_DIR/update.log" >&2; exit 1; }

cd "$DEPS_DIR"
for pkg in "${!PACKAGES[@]}"; do
  link=${PACKAGES[$pkg]}
  [ -d "$link" ] && continue
  echo "web_deps: fetching the source package $pkg" >&2
  rm -rf "$pkg"-[0-9]*/
  "${APT[@]}" source "$pkg" >"$APT_DIR/source-$pkg.log" 2>&1 || { cat "$APT_DIR/source-$pkg.log" >&2; exit 1; }
  tree=$(find . -maxdepth 1 -type d -name "$pkg-[0-9]*" | head -n 1)
  [ -n "$tree" ] || { echo "web_deps: $pkg was fetched but no source tree was unpacked" >&2; exit 1; }
  ln -sfn "$tree" "$link"
done
