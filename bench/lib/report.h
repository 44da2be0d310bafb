#pragma once
// One line per measured path for bench/run-all.sh's table (see report.mjs).
// Paths and names are plain ASCII without quotes or backslashes.
#include <cstdio>

inline void bench_report(const char* path, double figure, const char* unit, double limit = -1,
                         const char* limit_of = nullptr, const char* goal = nullptr) {
  std::printf("@bench {\"path\":\"%s\",\"figure\":%.3f,\"unit\":\"%s\"", path, figure, unit);
  if (limit >= 0) std::printf(",\"limit\":%.3f,\"limitOf\":\"%s\"", limit, limit_of ? limit_of : "");
  if (goal) std::printf(",\"goal\":\"%s\"", goal);
  std::printf("}\n");
  std::fflush(stdout);
}
