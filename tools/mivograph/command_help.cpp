/*
 * Prints the part of the help that describes pipelines: branch syntax with two examples, then the
 * host's own elements, then the library's filters, each with its settings. It only reads the
 * static tables and writes to stdout.
 */
#include <cstdio>

#include "commands.h"
#include "element.h"
#include "filter_catalog.h"
#include "setting_values.h"

namespace mivograph {

// Straight from the tables the elements are built from, so help never disagrees with them.
void PrintElementHelp() {
  printf(
      "\nbranches: a branch ends where an element is not followed by '!'; name=ID names an element and\n"
      "ID. is its next free pin: an input at a branch's end, an output at its start (filesrc: ID.video,\n"
      "ID.audio, ID.N for its streams):\n"
      "  'testvideosrc ! VideoBufferFilter ! mux.  tonesrc ! AudioResample ! mux.  avisink name=mux path=a.avi'\n"
      "  'filesrc path=in.mp4 name=f  f.video ! y4msink path=v.y4m  f.audio ! wavsink path=a.wav'\n");
  printf("\nsources and sinks of mivograph:\n");
  for (int i = 0; i < kHostElementCount; ++i) {
    const HostElementDescription& e = kHostElements[i];
    printf("  %-13s %s\n", e.name, e.summary);
    // Settings marked hidden are accepted by the table but left out of the printed help; the
    // filter settings further down have no such mark and are all listed.
    for (int s = 0; s < e.settingCount; ++s)
      if (!e.settings[s].hidden)
        printf("      %-10s %-15s default %-10s %s\n", e.settings[s].name, e.settings[s].type, e.settings[s].defaultValue,
             e.settings[s].meaning);
  }
  printf("\nfilters of mivo.ax (by short name, any case, or by braced CLSID):\n");
  for (int i = 0; i < kFilterCatalogSize; ++i) {
    // The catalog holds pointers to the filters' records, so this is a reference to the shared
    // record and not a copy.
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
