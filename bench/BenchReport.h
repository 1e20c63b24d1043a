#pragma once

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace sandtray::bench {

// A measured pair: the subject and the reference it is held against in the same run.
struct Pair {
  std::string label;
  std::string subject;    // benchmark name
  std::string reference;  // benchmark name
  double limit;           // the subject may take at most limit × the reference's time
  std::string note;       // what the reference is
};

// Runs every registered benchmark, then prints each pair's ratio (subject time / reference
// time, per iteration) against its limit, as a Markdown table. Returns 0 when every pair is
// within its limit, 1 otherwise (also when a pair could not be measured, unless a
// --benchmark_filter was given).
int RunAndReport(int argc, char** argv, const std::vector<Pair>& pairs);

// Runs a peer program (looked up on PATH) in `cwd` (the current directory when empty) with its
// input and output on /dev/null; true when it exits with 0.
bool RunProgram(const std::vector<std::string>& args, const std::string& cwd = {});

}  // namespace sandtray::bench
