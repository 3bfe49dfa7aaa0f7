// Opens the platform's property frame on one of the library's filters and saves a picture of each
// of its pages: pageshot FILTER_CLSID OUT_PREFIX  ->  OUT_PREFIX-1.bmp, OUT_PREFIX-2.bmp ...
// pageshot --frame CAPTION OUT_PREFIX takes the pictures of a frame another program opened (the
// frame of `mivograph run ... --props NAME` on a running graph) and then closes it.
// Used by scripts/page-screenshots; the frame is the real OleCreatePropertyFrame.
#include <windows.h>
#include <commctrl.h>
#include <ocidl.h>
#include <olectl.h>
#include <prsht.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "com_ptr.h"
#include "module_loader.h"

namespace {

struct FrameArgs {
  IUnknown* filter;
  CAUUID pages;
};

DWORD WINAPI FrameThread(LPVOID p) {
  auto* args = static_cast<FrameArgs*>(p);
  CoInitialize(nullptr);
  OleCreatePropertyFrame(nullptr, 40, 40, L"Mivo", 1, &args->filter, args->pages.cElems, args->pages.pElems, 0, 0,
                         nullptr);
  CoUninitialize();
  return 0;
}

HWND g_found = nullptr;
DWORD g_thread = 0;
const wchar_t* g_caption = nullptr;

BOOL CALLBACK FindFrame(HWND hwnd, LPARAM) {
  if (GetWindowThreadProcessId(hwnd, nullptr) == g_thread && IsWindowVisible(hwnd)) {
    g_found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The frame shows "Properties for CAPTION" or the like: any visible window whose title holds it.
BOOL CALLBACK FindFrameByCaption(HWND hwnd, LPARAM) {
  wchar_t title[256];
  if (IsWindowVisible(hwnd) && GetWindowTextW(hwnd, title, 256) > 0 && wcsstr(title, g_caption)) {
    g_found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The picture is read back from the screen (Wine's PrintWindow paints neither the frame's border
// nor its child windows), so the frame is raised above anything else on the display first.
void BringToFront(HWND hwnd) {
  SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  SetForegroundWindow(hwnd);
  // No window manager gives the frame focus on a bare display: draw its caption as active anyway.
  SendMessageW(hwnd, WM_NCACTIVATE, TRUE, 0);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

bool SaveWindow(HWND hwnd, const std::wstring& path) {
  RECT rc;
  GetWindowRect(hwnd, &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (rc.left < 0 || rc.top < 0 || rc.right > GetSystemMetrics(SM_CXSCREEN) ||
      rc.bottom > GetSystemMetrics(SM_CYSCREEN)) {
    fwprintf(stderr, L"pageshot: the frame (%dx%d at %ld,%ld) does not fit on the screen\n", w, h, rc.left, rc.top);
    return false;
  }
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY);
  SelectObject(mem, old);
  const DWORD stride = static_cast<DWORD>((w * 3 + 3) & ~3);
  BITMAPFILEHEADER fh = {};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof(fh) + sizeof(BITMAPINFOHEADER);
  fh.bfSize = fh.bfOffBits + stride * static_cast<DWORD>(h);
  bool ok = false;
  if (FILE* f = _wfopen(path.c_str(), L"wb")) {
    fwrite(&fh, sizeof(fh), 1, f);
    fwrite(&bi.bmiHeader, sizeof(BITMAPINFOHEADER), 1, f);
    fwrite(bits, 1, stride * static_cast<size_t>(h), f);
    ok = fclose(f) == 0;
  }
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return ok;
}

void Pump(DWORD ms) {
  DWORD end = GetTickCount() + ms;
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(20);
  }
}

// Shows each page of the frame in turn and saves it as OUT_PREFIX-N.bmp; the count saved.
ULONG SavePages(HWND sheet, ULONG pages, const wchar_t* prefix) {
  ULONG saved = 0;
  for (ULONG page = 0; page < pages; ++page) {
    PostMessageW(sheet, PSM_SETCURSEL, page, 0);
    Pump(1300);  // past the first once-a-second refresh
    BringToFront(sheet);
    Pump(200);
    std::wstring out = std::wstring(prefix) + L"-" + std::to_wstring(page + 1) + L".bmp";
    if (SaveWindow(sheet, out)) ++saved;
  }
  return saved;
}

int ShootOtherFrame(const wchar_t* caption, const wchar_t* prefix) {
  g_caption = caption;
  for (int i = 0; i < 300 && !g_found; ++i) {
    Pump(100);
    EnumWindows(FindFrameByCaption, 0);
  }
  if (!g_found) {
    fwprintf(stderr, L"pageshot: no frame titled with '%ls' appeared\n", caption);
    return 1;
  }
  HWND tabs = reinterpret_cast<HWND>(SendMessageW(g_found, PSM_GETTABCONTROL, 0, 0));
  const LRESULT pages = tabs ? SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0) : 0;
  const ULONG saved = pages > 0 ? SavePages(g_found, static_cast<ULONG>(pages), prefix) : 0;
  PostMessageW(g_found, WM_COMMAND, IDCANCEL, 0);
  return pages > 0 && saved == static_cast<ULONG>(pages) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && wcscmp(argv[1], L"--frame") == 0) return ShootOtherFrame(argv[2], argv[3]);
  if (argc != 3) {
    fwprintf(stderr, L"usage: pageshot FILTER_CLSID OUT_PREFIX | pageshot --frame CAPTION OUT_PREFIX\n");
    return 2;
  }
  CLSID clsid;
  if (FAILED(CLSIDFromString(argv[1], &clsid))) {
    fwprintf(stderr, L"pageshot: %ls is not a class identifier\n", argv[1]);
    return 2;
  }
  CoInitialize(nullptr);
  ComPtr<IUnknown> filter;
  ComPtr<ISpecifyPropertyPages> specify;
  FrameArgs args = {};
  if (FAILED(mivo::CreateBesideExe(clsid, IID_IUnknown, filter.ReleaseAndGetVoidAddress())) ||
      FAILED(filter.As(IID_ISpecifyPropertyPages, &specify)) || FAILED(specify->GetPages(&args.pages))) {
    fwprintf(stderr, L"pageshot: cannot create the filter or list its pages\n");
    return 1;
  }
  args.filter = filter.Get();

  HANDLE thread = CreateThread(nullptr, 0, FrameThread, &args, 0, &g_thread);
  for (int i = 0; i < 100 && !g_found; ++i) {
    Pump(100);
    EnumWindows(FindFrame, 0);
  }
  if (!g_found) {
    fwprintf(stderr, L"pageshot: the property frame did not appear\n");
    return 1;
  }
  // The frame is a property sheet: show each page in turn.
  const ULONG saved = SavePages(g_found, args.pages.cElems, argv[2]);
  PostMessageW(g_found, WM_COMMAND, IDCANCEL, 0);
  WaitForSingleObject(thread, 10000);
  CoTaskMemFree(args.pages.pElems);
  specify.Reset();
  filter.Reset();
  CoUninitialize();
  return saved == args.pages.cElems ? 0 : 1;
}
