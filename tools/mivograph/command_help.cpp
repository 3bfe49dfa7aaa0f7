#include <cstdio>

#include "commands.h"
#include "element.h"
#include "filter_catalog.h"
#include "setting_values.h"

namespace mivograph {

// Straight from the tables the elements are built from, so help never disagrees with them.
void PrintElementHelp() {
  printf("\nsources and sinks of mivograph:\n");
  for (int i = 0; i < kHostElementCount; ++i) {
    const HostElementDescription& e = kHostElements[i];
    printf("  %-13s %s\n", e.name, e.summary);
    for (int s = 0; s < e.settingCount; ++s)
      if (!e.settings[s].hidden)
        printf("      %-10s %-15s default %-10s %s\n", e.settings[s].name, e.settings[s].type, e.settings[s].defaultValue,
             e.settings[s].meaning);
  }
  printf("\nfilters of mivo.ax (by short name, any case, or by braced CLSID):\n");
  for (int i = 0; i < kFilterCatalogSize; ++i) {
    const mivo::FilterDescription& d = *kFilterCatalog[i];
    printf("  %-13s\n", d.shortName);
    for (int s = 0; s < d.settingCount; ++s) {
      const mivo::FilterSetting& f = d.settings[s];
      printf("      %-10s %-8s %-6s default %-10s %s\n", f.name, SettingTypeName(f.type), f.unit, f.defaultValue,
             f.meaning);
    }
  }
}

}  // namespace mivograph
