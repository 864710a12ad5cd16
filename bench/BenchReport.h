// How a benchmark becomes a row of bench/RESULTS.md. `make bench` runs every program with
// Google Benchmark's JSON output and the results writer turns each described benchmark into
// one row: its figure (the median of the repetitions), its baseline's figure from the same
// run, the ratio of the two and whether the target is met. A benchmark without a row
// description is run but not reported.
//
//   static void BM_StaticCall(benchmark::State& state) {
//     gsbench::Row(state, {.section = "Lua calls",
//                          .title = "static member call (`Time.frameCount`)",
//                          .baseline = "BM_LoveGetDelta",
//                          .target = "ratio<=1"});
//     for (auto _ : state) ...
//   }
//
// Fields (none may contain '|'):
// - section: the heading the row is listed under; rows keep the order they ran in.
// - title: what the row measures, as a reader of the table should understand it; a figure
//   about part of a path says so here (e.g. "frames back to back").
// - baseline: the name of the benchmark (same program, or "program/BM_Name" for another
//   program of the same run) this one is compared with; empty for none. The name is the one
//   the JSON gives the run, arguments and all: "BM_Copy/4096", "BM_Frame/fastpath:0",
//   "BM_Draw/real_time" (UseRealTime adds that).
// - target: empty, or "ratio<=X" / "ratio>=X" (figure over baseline), or "value<=X" /
//   "value>=X" in the row's own unit.
// - figure: which number is the figure: "time" (real time per iteration, the default),
//   "cpu" (CPU time per iteration), or "counter:NAME" (a user counter, e.g. items_per_second
//   or a custom "p99_us").
// - unit: how to show the figure: "ns", "us", "ms", "s" for times (converted from the
//   benchmark's time unit), or free text for a counter ("msg/s", "MB/s", "MB").
// - per: divide the figure by this many before showing it (e.g. 1000 calls per iteration).
//
// Scripts that measure whole processes (hyperfine, RSS) write the same JSON shape Google
// Benchmark writes: {"benchmarks": [{"name", "real_time", "cpu_time", "time_unit", "label",
// counters...}]}, with the label built the same way (`gsbench::RowLabel` below is the format).
// Each entry is one repetition (give them the same "name"); a row that could not run is one
// entry with "error_occurred": true and "error_message" saying why (e.g. "love not
// installed"), and the table says so. bench/run-zip-extract is an example.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace gsbench {

struct RowSpec {
  const char* section = "";
  const char* title = "";
  const char* baseline = "";
  const char* target = "";
  const char* figure = "time";
  const char* unit = "";
  double per = 1;
};

inline std::string RowLabel(const RowSpec& r) {
  std::string s = "gs-row";
  auto add = [&s](const char* key, const std::string& value) {
    s += '|';
    s += key;
    s += '=';
    s += value;
  };
  add("section", r.section);
  add("title", r.title);
  add("baseline", r.baseline);
  add("target", r.target);
  add("figure", r.figure);
  add("unit", r.unit);
  add("per", std::to_string(r.per));
  return s;
}

// Marks the running benchmark as a row; call it once in the benchmark body (any thread).
inline void Row(benchmark::State& state, const RowSpec& r) { state.SetLabel(RowLabel(r)); }

}  // namespace gsbench
