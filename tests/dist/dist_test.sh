#!/usr/bin/env bash
# The release archive as a Windows user takes it (make dist writes it):
#   dist_test.sh contents ARCHIVE WORKDIR VERSION HEADER_DIR...
#       its listing: both builds (each of its own architecture, importing system DLLs only), the
#       public headers of HEADER_DIR... (each include resolved inside the archive), README.md and
#       docs/ as in the tree, INSTALL.txt with CRLF line ends naming VERSION; nothing else
#   dist_test.sh win32|win64 ARCHIVE WORKDIR
#       unpacked into a folder whose name has a space, in a fresh prefix of that architecture:
#       win32 registers x86 with the unpacked mivograph.exe register, win64 both builds with the
#       regsvr32 of each one's bitness, as INSTALL.txt says; every class of the shipped header is
#       registered to the unpacked mivo.ax, the mapper's entries name it, mivograph demo runs from
#       there (win64: both builds, the same bytes), and unregistering removes the classes again;
#       the prefix and WORKDIR are removed at the end.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ $# -ge 3 ] || { echo "usage: dist_test.sh contents|win32|win64 ARCHIVE WORKDIR [VERSION HEADER_DIR...]" >&2; exit 2; }
mode=$1
archive=$2
work=$3
shift 3
[ -f "$archive" ] || { echo "FAILED: $archive is missing (make dist)"; exit 1; }
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# Unpacks with every entry's CRC checked.
unpack() {
  python3 - "$archive" "$1" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad:
        sys.exit(f"FAILED: {bad} is corrupt in the archive")
    z.extractall(sys.argv[2])
PY
}

if [ "$mode" = contents ]; then
  [ $# -ge 2 ] || { echo "usage: dist_test.sh contents ARCHIVE WORKDIR VERSION HEADER_DIR..." >&2; exit 2; }
  version=$1
  shift
  python3 - "$archive" "$root" "$work" "$version" "$@" <<'PY'
import os, re, subprocess, sys, zipfile
archive, root, work, version, header_dirs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
failures = []
def fail(text):
    failures.append(text)

if os.path.basename(archive) != f"mivo-filters-{version}.zip":
    fail(f"the archive is named {os.path.basename(archive)}, not for version {version}")
z = zipfile.ZipFile(archive)
names = [n for n in z.namelist() if not n.endswith("/")]
if len(names) != len(set(names)):
    fail("an entry is in the archive twice")

# What the archive must hold, with the tree's file it is a copy of (None: checked below).
expected = {f"{arch}/{program}": None for arch in ("x86", "x64") for program in ("mivo.ax", "mivograph.exe")}
expected["INSTALL.txt"] = None
expected["README.md"] = os.path.join(root, "README.md")
for dirpath, _, files in os.walk(os.path.join(root, "docs")):
    for f in files:
        path = os.path.join(dirpath, f)
        expected[os.path.relpath(path, root).replace(os.sep, "/")] = path
for d in header_dirs:
    for f in sorted(os.listdir(d)):
        if f.endswith(".h"):
            expected[f"include/mivo/{f}"] = os.path.join(d, f)

for n in sorted(set(expected) - set(names)):
    fail(f"missing from the archive: {n}")
for n in sorted(set(names) - set(expected)):
    fail(f"in the archive but not expected: {n}")
for n, path in expected.items():
    if path and n in names and z.read(n) != open(path, "rb").read():
        fail(f"{n} differs from {path}")

# A header includes only the platform's headers (<...>) and its neighbours in include/mivo/.
for n in names:
    if n.startswith("include/mivo/"):
        for inc in re.findall(rb'^\s*#\s*include\s*"([^"]+)"', z.read(n), re.M):
            if f"include/mivo/{inc.decode()}" not in names:
                fail(f"{n} includes \"{inc.decode()}\", which the archive does not hold")

if "INSTALL.txt" in names:
    text = z.read("INSTALL.txt")
    if not text.endswith(b"\r\n") or text.count(b"\n") != text.count(b"\r\n"):
        fail("INSTALL.txt has line ends other than CRLF")
    first = text.splitlines()[0].decode("utf-8", "replace") if text else ""
    if first != f"Mivo filters {version}":
        fail(f"INSTALL.txt begins '{first}', not with version {version}")
    for needed in (b"System32\\regsvr32", b"SysWOW64\\regsvr32", b"regsvr32 /u", b"mivograph register",
                   b"x64\\mivo.ax", b"x86\\mivo.ax"):
        if needed not in text:
            fail(f"INSTALL.txt does not say {needed.decode()}")

# Each build of its own architecture, needing no DLL beside it: only Windows' own.
system_dlls = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "ole32.dll", "oleaut32.dll",
               "msvcrt.dll", "comctl32.dll", "comdlg32.dll", "shell32.dll", "shlwapi.dll", "winmm.dll",
               "quartz.dll"}
for arch, pe in (("x86", "pei-i386"), ("x64", "pei-x86-64")):
    for program in ("mivo.ax", "mivograph.exe"):
        n = f"{arch}/{program}"
        if n not in names:
            continue
        path = z.extract(n, work)
        dump = subprocess.run(["objdump", "-p", path], capture_output=True, text=True).stdout
        found = re.search(r"file format (\S+)", dump)
        found = found.group(1) if found else "not a PE file"
        if found != pe:
            fail(f"{n} is {found}, not {pe}")
        imports = re.findall(r"DLL Name: (\S+)", dump)
        if not imports:
            fail(f"{n}: objdump found no imports")
        for dll in imports:
            if dll.lower() not in system_dlls:
                fail(f"{n} needs {dll}, which is not one of Windows' own DLLs")
        print(f"{n}: {found}, imports {' '.join(imports)}")

for f in failures:
    print("FAILED:", f)
if failures:
    sys.exit(1)
print(f"{os.path.basename(archive)}: {len(names)} files, as expected")
PY
  exit $?
fi

case $mode in
  win32) builds=(x86) prefix=$root/build/wine/prefix-dist ;;
  win64) builds=(x64 x86) prefix=$root/build/wine/prefix64-dist ;;
  *) echo "dist_test.sh: the mode is contents, win32 or win64, not $mode" >&2; exit 2 ;;
esac
export MIVO_WINEARCH=$mode MIVO_WINEPREFIX=$prefix
export WINEDLLOVERRIDES='mscoree,mshtml=;winealsa.drv='
# A fresh prefix: not the build's, and nothing left from the last run. A prefix is a gigabyte
# and the disk is shared, so it goes at the end, with the unpacked folder and the demo outputs.
remove_prefix() {
  if [ -d "$prefix" ]; then
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
    WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1
  fi
  rm -rf "$prefix" "$prefix.lock"
}
remove_prefix
trap 'remove_prefix; rm -rf "$work"' EXIT

folder="$work/Mivo filters"
unpack "$folder" || exit 1
# Wine's drive Z: is the root of the Unix file system.
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
win() { "$root/scripts/winerun" "$@"; }
status=0
fail() { echo "FAILED: $*"; status=1; }

# The braced CLSIDs the shipped header defines (a CLSID initialiser or DEFINE_GUID).
clsids=$(python3 - "$folder/include/mivo" <<'PY'
import os, re, sys
d = sys.argv[1]
pat = re.compile(r"(?:CLSID\s+CLSID_\w+\s*=\s*\{|DEFINE_GUID\s*\(\s*CLSID_\w+\s*,)\s*"
                 r"0x([0-9a-fA-F]+)\s*,\s*0x([0-9a-fA-F]+)\s*,\s*0x([0-9a-fA-F]+)\s*,\s*\{?([^};)]*)")
for f in sorted(os.listdir(d)):
    for m in pat.finditer(open(os.path.join(d, f), encoding="utf-8").read()):
        b = [int(x, 16) for x in m.group(4).replace(",", " ").split()]
        tail = "".join(f"{x:02X}" for x in b)
        print(f"{{{int(m.group(1), 16):08X}-{int(m.group(2), 16):04X}-{int(m.group(3), 16):04X}-{tail[:4]}-{tail[4:]}}}")
PY
)
count=$(wc -w <<<"$clsids")
[ "$count" -gt 0 ] || { echo "FAILED: no CLSID in the archive's include/mivo/"; exit 1; }

# Every class's InprocServer32 in the registry view VIEW (/reg:32, /reg:64 or none) is WANT
# (a path), or with WANT empty, no class is there.
check_classes() {
  local view=$1 want=$2 clsid got wrong=0
  for clsid in $clsids; do
    # Through a file: Wine's helper processes keep a pipe open, and a read from one can come up
    # short. A query that printed nothing at all (seen once under a loaded run) is asked again.
    local try
    for try in 1 2; do
      win reg query "HKCR\\CLSID\\$clsid\\InprocServer32" /ve $view >"$work/reg.out" 2>/dev/null
      [ -s "$work/reg.out" ] && break
    done
    got=$(sed -n 's/^ *(Default) *REG_SZ *//p' "$work/reg.out" | tr -d '\r')
    if [ "${got,,}" != "${want,,}" ]; then
      fail "${view:-registry}: $clsid InprocServer32 is '${got}', not '${want}'"
      wrong=1
    fi
  done
  if [ $wrong -eq 0 ]; then
    if [ -n "$want" ]; then echo "${view:-registry}: $count classes registered to $want"
    else echo "${view:-registry}: $count classes absent"; fi
  fi
}

# mivograph list from the unpacked build ARCH: the mapper's entries, each naming that mivo.ax.
check_list() {
  local arch=$1 want
  want=$(winpath "$folder/$arch/mivo.ax")
  local out
  win "$folder/$arch/mivograph.exe" list >"$work/list.out" 2>&1 || { fail "$arch mivograph list: $(cat "$work/list.out")"; return; }
  out=$(cat "$work/list.out")
  local servers
  servers=$(sed -n 's/^  server //p' <<<"$out" | tr -d '\r' | sort -u)
  if [ -z "$servers" ] || [ "${servers,,}" != "${want,,}" ]; then
    fail "$arch mivograph list names the servers '$servers', not $want"
  else
    echo "$arch mivograph list: $(grep -c '^  server ' <<<"$out") filters, each from $want"
  fi
}

# mivograph demo from the unpacked build ARCH into WORKDIR/demo-ARCH: every output it names written.
run_demo() {
  local arch=$1 dir=$work/demo-$1 out
  if ! win "$folder/$arch/mivograph.exe" demo "$(winpath "$dir")" >"$work/demo.out" 2>&1; then
    fail "$arch mivograph demo did not run:"
    cat "$work/demo.out"
    return
  fi
  out=$(cat "$work/demo.out")
  local files
  files=$(cd "$dir" && find . -type f -size +0 | sort)
  local ran
  ran=$(sed -n 's/^\([0-9]*\) pipelines ran.*/\1/p' <<<"$out")
  if [ -z "$ran" ] || [ "$(wc -l <<<"$files")" -ne "$ran" ]; then
    fail "$arch mivograph demo: $ran pipelines ran but wrote $(wc -l <<<"$files") files"
    echo "$out"
  else
    echo "$arch mivograph demo: $ran pipelines, every output written"
  fi
}

x86=$(winpath "$folder/x86/mivo.ax")
x64=$(winpath "$folder/x64/mivo.ax")
if [ "$mode" = win32 ]; then
  win "$folder/x86/mivograph.exe" register >"$work/register.out" 2>&1 || fail "mivograph register: $(cat "$work/register.out")"
  out=$(tr -d '\r' <"$work/register.out")
  [ "$out" = "registered $x86: S_OK (0x00000000)" ] || fail "mivograph register said: $out"
  check_classes "" "$x86"
  check_list x86
  run_demo x86
  win "$folder/x86/mivograph.exe" unregister >"$work/register.out" 2>&1 ||
    fail "mivograph unregister: $(cat "$work/register.out")"
  check_classes "" ""
else
  # As on 64-bit Windows: System32 holds the 64-bit regsvr32, SysWOW64 the 32-bit one.
  win 'C:\windows\system32\regsvr32.exe' /s "$x64" || fail "System32 regsvr32 $x64 failed"
  win 'C:\windows\syswow64\regsvr32.exe' /s "$x86" || fail "SysWOW64 regsvr32 $x86 failed"
  check_classes /reg:64 "$x64"
  check_classes /reg:32 "$x86"
  for arch in "${builds[@]}"; do
    check_list "$arch"
    run_demo "$arch"
  done
  if ! diff -r "$work/demo-x64" "$work/demo-x86" >/dev/null; then
    fail "the two builds' demo outputs differ:"
    diff -rq "$work/demo-x64" "$work/demo-x86"
  else
    echo "x64 and x86 demo outputs: the same bytes"
  fi
  win 'C:\windows\system32\regsvr32.exe' /s /u "$x64" || fail "System32 regsvr32 /u $x64 failed"
  check_classes /reg:64 ""
  check_classes /reg:32 "$x86"
  win 'C:\windows\syswow64\regsvr32.exe' /s /u "$x86" || fail "SysWOW64 regsvr32 /u $x86 failed"
  check_classes /reg:32 ""
fi
exit $status
