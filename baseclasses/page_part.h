// A group of controls a page shows in any dialog that holds them, beside the page's own fields:
// it follows the page's object and refreshes on its own timer. The base page drives it.
#pragma once
#include "platform.h"

class CPagePart {
 public:
  // The page connected an object, or let it go.
  virtual void Connect(IUnknown* object) = 0;
  virtual void Disconnect() = 0;
  // The dialog opened; false when there is nothing to refresh.
  virtual bool Open(HWND hwnd) = 0;
  virtual void Refresh(HWND hwnd) = 0;

 protected:
  ~CPagePart() = default;
};
