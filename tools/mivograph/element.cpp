/*
 * Turns one parsed element of a pipeline into a checked Element, and later into a live filter. A
 * name is looked up among the host's own elements first, then in the library's catalog, and last
 * read as a braced CLSID. The check leaves its findings in the Element (host and hostSettings, or
 * clsid, description and the two setting lists), and the build relies on them, so CheckElement
 * must have succeeded on the same Element before BuildElement runs.
 */
#include "element.h"

#include <cctype>

#include "errors.h"
#include "filter_catalog.h"
#include "hresult_names.h"
#include "setting_values.h"

namespace mivograph {

namespace {

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII text.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ParseBracedClsid(const std::string& text, CLSID* clsid) {
  // 38 is 32 hex digits, 4 hyphens and 2 braces. CLSIDFromString also accepts a ProgID, so this
  // test keeps plain names from being resolved through the registry.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  std::wstring wide = Widen(text);
  return SUCCEEDED(CLSIDFromString(wide.c_str(), clsid));
}

// One setting given to a library filter: found in its table (any case), settable, its value read.
CheckedFilterSetting CheckFilterSetting(const mivo::FilterDescription& d, const std::string& key,
                                        const std::string& value) {
  const mivo::FilterSetting* setting = nullptr;
  for (int i = 0; i < d.settingCount; ++i)
    if (Lower(key) == Lower(d.settings[i].name)) setting = &d.settings[i];
  if (!setting) {
    std::string names;
    for (int i = 0; i < d.settingCount; ++i) names += std::string(" ") + d.settings[i].name;
    FailUsage(std::string(d.shortName) + ": unknown setting '" + key + "' (it has:" + names + ")");
  }
  if (!setting->set) FailUsage(std::string(d.shortName) + ": " + setting->name + " is read-only");
  CheckedFilterSetting checked{setting, mivo::SettingValue{}, value};
  std::string why;
  // The text is kept beside the parsed value because ApplyFilterSetting quotes it if the filter
  // refuses the setting.
  if (!ParseSettingValue(setting->type, value, &checked.value, &why))
    FailUsage(std::string(d.shortName) + ": " + setting->name + "='" + value + "' is not " + why);
  return checked;
}

void CheckFilterElement(const ElementSpec& spec, Element* e) {
  e->kind = Element::Kind::Filter;
  e->description = FindFilter(spec.name);
  if (e->description) {
    e->clsid = *e->description->clsid;
  } else if (ParseBracedClsid(spec.name, &e->clsid)) {
    // May stay null for a filter outside the catalog. The label is then the name as written, and
    // the loop below refuses any setting, so both lists stay empty and the build never
    // dereferences the null description.
    e->description = FindFilter(e->clsid);
    e->namedByClsid = true;
  } else {
    std::string names;
    for (int i = 0; i < kFilterCatalogSize; ++i) names += std::string(" ") + kFilterCatalog[i]->shortName;
    for (int i = 0; i < kHostElementCount; ++i) names += std::string(" ") + kHostElements[i].name;
    FailUsage("unknown element '" + spec.name + "' (known:" + names + ", or a braced CLSID)");
  }
  if (e->description) e->label = e->description->shortName;
  for (const auto& kv : spec.settings) {
    if (!e->description)
      FailUsage(e->label + ": unknown setting '" + kv.first + "' (a filter outside the catalog has none)");
    CheckedFilterSetting checked = CheckFilterSetting(*e->description, kv.first, kv.second);
    // A delivery priority needs the worker thread, which exists only while the graph runs.
    if (checked.setting->type == mivo::SettingType::Priority)
      e->settingsWhileRunning.push_back(checked);
    else
      e->settingsAtBuild.push_back(checked);
  }
}

void BuildFilterElement(Element* e) {
  // createdThrough is filled in here, so it means nothing before the build.
  HRESULT hr = CreateLibraryObject(e->clsid, IID_IBaseFilter, e->input.ReleaseAndGetVoidAddress(), &e->createdThrough);
  if (FAILED(hr)) {
    std::string text = HresultText(hr);
    Fail(e->label + ": cannot create " + GuidString(e->clsid) + ": " + HresultName(hr) +
         (text.empty() ? "" : " " + text));
  }
  // A single filter has both pins, so upstream and downstream connect to the same object.
  e->output = e->input;
  for (const CheckedFilterSetting& s : e->settingsAtBuild) ApplyFilterSetting(*e->description, e->input.Get(), s);
}

}  // namespace

ElementStats* Element::Stats() {
  if (source) return &source->stats;
  if (sink) return &sink->stats;
  return nullptr;
}

void CheckElement(const ElementSpec& spec, Element* e) {
  e->label = spec.name;
  std::string name = Lower(spec.name);
  for (int i = 0; i < kHostElementCount; ++i) {
    const HostElementDescription& d = kHostElements[i];
    // Only the user's spelling was lowered, so a name in kHostElements must be lowercase or it can
    // never match.
    if (name != d.name) continue;
    e->host = &d;
    e->kind = d.kind;
    e->label = d.name;
    e->hostSettings = std::make_unique<HostSettings>(d.name, d.settings, d.settingCount, spec);
    if (d.check) d.check(*e->hostSettings);
    return;
  }
  CheckFilterElement(spec, e);
}

void BuildElement(Element* e) {
  // A non-null host is what marks the element as the host's own, and hostSettings is set along
  // with it.
  if (e->host)
    e->host->build(*e->hostSettings, e);
  else
    BuildFilterElement(e);
}

void ApplyFilterSetting(const mivo::FilterDescription& d, IUnknown* filter, const CheckedFilterSetting& s) {
  HRESULT hr = s.setting->set(filter, s.value);
  if (FAILED(hr))
    Fail(std::string(d.shortName) + ": " + s.setting->method + " refused " + s.setting->name + "=" + s.text + ": " +
         HresultName(hr));
}

}  // namespace mivograph
