"""The library's filters as the win32 build wrote them from their records and mivo_filter()
declarations (build/win32/profiles/mivo_filters.py), in the class table's order: each a dict of
name (TimeOffset ...), suite (time-offset ...) and medium (wave or avi-yuy2). Run as
`scripts/filter_profiles.py suites` (or `names`) it prints the suite names (or the names),
space-separated, for the shell scripts."""
import importlib.util
import os
import sys

_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "win32", "profiles",
                     "mivo_filters.py")
if not os.path.exists(_path):
    sys.exit(f"{os.path.normpath(_path)} is missing: configure the win32 build first (make win32)")
_spec = importlib.util.spec_from_file_location("mivo_filters", _path)
_module = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_module)
FILTERS = _module.FILTERS

if __name__ == "__main__":
    if sys.argv[1:] not in (["suites"], ["names"]):
        sys.exit("usage: filter_profiles.py suites|names")
    key = "suite" if sys.argv[1] == "suites" else "name"
    print(" ".join(f[key] for f in FILTERS))
