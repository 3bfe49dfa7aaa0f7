/*
 * Runs the command-line program as a child process with its output and error streams redirected to
 * temporary files, then hands back their text with the exit status. Callers and the file helpers
 * use UTF-8 strings, which are widened before they reach Windows. The directory is made on the
 * first call and cached, and a static counter numbers the runs, so no two runs of one process
 * share file names.
 */
#include "run_mivograph.h"

#include <windows.h>

#include <cstdio>

#include "mivo_module.h"

namespace mivo_test {

namespace {

std::wstring Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  // With a length of -1 the count includes the terminator: "abc" gives n = 4, and the resize below
  // cuts the string back to 3.
  MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
  w.resize(static_cast<size_t>(n - 1));
  return w;
}

HANDLE InheritableFile(const std::wstring& path) {
  SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
  // Sharing lets ReadAll open the file even while some process still holds an inherited handle to
  // it.
  return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

std::string ReadAll(const std::wstring& path) {
  std::string text;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  return text;
}

}  // namespace

std::string TempDir() {
  static std::string dir;
  if (dir.empty()) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring w = std::wstring(temp) + L"mivograph_cli_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(w.c_str(), nullptr);
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    dir.assign(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &dir[0], n, nullptr, nullptr);
    dir += "\\";
  }
  return dir;
}

Result RunMivograph(const std::vector<std::string>& args, unsigned long timeoutMs,
                    const std::function<void(unsigned long pid)>& whileRunning) {
  static int runs = 0;
  Result result;
  std::wstring base = Wide(TempDir()) + L"run" + std::to_wstring(++runs);
  std::wstring outPath = base + L".out", errPath = base + L".err";
  std::wstring command = L"\"" + mivo_test::ExeDirectory() + L"\\mivograph.exe\"";
  for (const std::string& a : args) command += L" \"" + Wide(a) + L"\"";
  HANDLE out = InheritableFile(outPath), err = InheritableFile(errPath);
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi = {};
  BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  // The child has its own inherited copies, so these can go before the wait, whether or not it
  // started.
  CloseHandle(out);
  CloseHandle(err);
  if (!started) {
    result.err = "CreateProcess failed";
    return result;
  }
  // The callback runs to its end before the wait begins, so its time does not count against
  // timeoutMs.
  if (whileRunning) whileRunning(pi.dwProcessId);
  if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) {
    result.finished = true;
    GetExitCodeProcess(pi.hProcess, &result.exitCode);
  } else {
    // The 99 is not stored: exitCode stays 0 after a timeout, so callers must look at finished
    // first. Termination is asynchronous, hence the second wait before the files are read.
    TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, 10000);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  result.out = ReadAll(outPath);
  result.err = ReadAll(errPath);
  DeleteFileW(outPath.c_str());
  DeleteFileW(errPath.c_str());
  return result;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::string text = ReadAll(Wide(path));
  return std::vector<uint8_t>(text.begin(), text.end());
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = _wfopen(Wide(path).c_str(), L"wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first so that the file is closed even after a short write, and a failed flush
  // also counts as failure.
  return fclose(f) == 0 && ok;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts, while a final newline adds no empty line:
    // "a\r\n\nb" gives "a", "" and "b".
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace mivo_test
