/*
 * Builds a table of graphs at compile time, one per filter profile and then two baselines, and
 * finds entries by name. The table lasts as long as the program, so the pointers and references
 * handed out stay valid. TouchSettings follows an entry's record to the filter's settings.
 */
#include "stress_graphs.h"

#include <filter_profiles.h>

#include <array>
#include <iterator>
#include <utility>

namespace mivo_test {

namespace {

constexpr StressGraph GraphFromRecord(const mivo::FilterDescription* record) {
  return {record->suiteName, record->clsid, record->medium == mivo::TestMedium::Wave ? Medium::Wave : Medium::Avi,
          record};
}

template <size_t... I>
constexpr auto GraphsOf(std::index_sequence<I...>) {
  return std::array<StressGraph, sizeof...(I) + 2>{
      GraphFromRecord(kFilterProfiles[I])...,
      StressGraph{"baseline-wave", nullptr, Medium::Wave, nullptr},
      StressGraph{"baseline-avi", nullptr, Medium::Avi, nullptr},
  };
}

constexpr auto kGraphs = GraphsOf(std::make_index_sequence<std::size(kFilterProfiles)>());

}  // namespace

const StressGraph* FindStressGraph(const std::string& name) {
  for (const StressGraph& g : kGraphs) {
    if (name == g.name) return &g;
  }
  return nullptr;
}

const StressGraph& BaselineFor(const StressGraph& graph) {
  // Never null: GraphsOf puts both names in the table.
  return *FindStressGraph(graph.medium == Medium::Wave ? "baseline-wave" : "baseline-avi");
}

std::string StressGraphNames() {
  std::string names;
  for (const StressGraph& g : kGraphs) names += (names.empty() ? "" : " ") + std::string(g.name);
  return names;
}

void TouchSettings(const StressGraph& graph, IBaseFilter* filter, int cycle) {
  if (!graph.record) return;
  for (int i = 0; i < graph.record->settingCount; ++i) {
    const mivo::FilterSetting& setting = graph.record->settings[i];
    // With three values, cycles 1 to 4 use indexes 1, 2, 0, 1. The count check also keeps the
    // remainder from dividing by zero.
    if (setting.set && setting.stress.count > 0)
      setting.set(filter, setting.stress.values[cycle % setting.stress.count]);
    mivo::SettingValue value;
    if (setting.get) setting.get(filter, &value);
  }
}

}  // namespace mivo_test
