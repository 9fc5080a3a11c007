// The wall time of one call, for the benchmark programs that time their
// library baseline and the suite's code in one process.
#ifndef BenchSeconds_h
#define BenchSeconds_h

#include <chrono>

template<typename Function>
double
Seconds(Function run)
{
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

#endif
