"""What every reliability report says of its run, read from the files its script recorded in the
run's folder (commit, date, load_before, load_after ...) and from this machine."""
import os


class RunRecord:
    def __init__(self, folder):
        self.folder = folder
        self.commit, self.dirty = (self.recorded("commit") + [""])[:2]
        self.cpu = "unknown"
        try:
            with open("/proc/cpuinfo") as f:
                self.cpu = next((l.split(":", 1)[1].strip() for l in f if l.startswith("model name")), "unknown")
        except OSError:
            pass

    def recorded(self, name):
        path = os.path.join(self.folder, name)
        return open(path).read().strip().split("\n") if os.path.exists(path) else ["unknown"]

    def load(self, name):
        return self.recorded(name)[0].split("load average:")[-1].strip()
