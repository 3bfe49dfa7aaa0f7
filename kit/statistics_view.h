// A page's statistics group: the rows of its dialog (statistics_resource.h) filled from the
// object's IMivoStatistics. A value's text is set only when it changed, so an idle filter's page
// redraws nothing. GetStatistics takes no filter lock, so a refresh never waits for streaming.
#pragma once
#include <mivo/imivostatistics.h>

#include <cstddef>

#include "com_ptr.h"
#include "page_part.h"
#include "platform.h"

class CStatisticsView : public CPagePart {
 public:
  // Holds the object's IMivoStatistics when it has one; otherwise the group stays empty.
  void Connect(IUnknown* object) override;
  void Disconnect() override;

  // The dialog opened: rows the filter does not fill are hidden and the others show their values.
  // False when there is nothing to refresh (no group in the dialog, or no statistics).
  bool Open(HWND hwnd) override;
  void Refresh(HWND hwnd) override;

  static constexpr size_t kRowCount = 14;
  static constexpr size_t kTextSize = 48;

 private:
  ComPtr<IMivoStatistics> m_pStatistics;       // held while connected
  wchar_t m_shown[kRowCount][kTextSize] = {};  // per row, the text its value control holds
};
