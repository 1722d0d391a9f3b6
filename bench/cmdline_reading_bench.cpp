// How zonewright's reading of a CMDLINE line (the list's end, its rows and what the kernel does
// with the line) scales with the line's length: lines of 16, 64 and 1024 KiB built to make a
// reading that asks again at every blank slow (one entry, then "x " repeated, or ") " inside a
// name), each against its floor, a valid list of as many bytes. Pairs alternate, medians of 9;
// the ratio is what counts. It measures, it does not test: it exits 0 whatever the figures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "line_check.h"
#include "parameter_file.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Repeated(std::string_view unit, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += unit;
  return text;
}

// A valid list of about `bytes`: entries of one sector each.
std::string ValidLine(std::size_t bytes) {
  std::string line = "CMDLINE:mtdparts=dev:";
  for (std::size_t i = 0; line.size() < bytes; ++i) line += "0x1@0x" + std::to_string(i + 1) + "(p" + std::to_string(i) + "),";
  line += "-(last)";
  return line + "\n";
}

double Seconds(const std::string& text) {
  const auto start = Clock::now();
  const auto table = zonewright::ParseParameterText(text);
  const auto check = zonewright::CheckCmdline(text, table ? table->records : std::vector<zonewright::PartitionRecord>{},
                                              {std::int64_t{1} << 30, 128 << 10, 4096});
  const auto took = std::chrono::duration<double>(Clock::now() - start).count();
  if (check.problems.size() == static_cast<std::size_t>(-1)) std::puts("");  // keeps the work
  return took;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  const struct {
    const char* name;
    std::string unit;
  } shapes[] = {{"blanks", "x "}, {"closed names", "x) "}, {"numbers", "1 "}};
  std::printf("%-14s %8s %12s %12s %7s\n", "line", "KiB", "reading ms", "floor ms", "ratio");
  for (const std::size_t kib : {std::size_t{16}, std::size_t{64}, std::size_t{1024}}) {
    const std::size_t bytes = kib * 1024;
    const std::string floor = ValidLine(bytes);
    for (const auto& shape : shapes) {
      const std::string line = "CMDLINE:mtdparts=x:0x10@0x0(a)," + Repeated(shape.unit, bytes) + "\n";
      Seconds(line);
      Seconds(floor);
      std::vector<double> reading;
      std::vector<double> floors;
      for (int pair = 0; pair < 9; ++pair) {
        reading.push_back(Seconds(line));
        floors.push_back(Seconds(floor));
      }
      const double r = Median(reading);
      const double f = Median(floors);
      std::printf("%-14s %8zu %12.3f %12.3f %7.2f\n", shape.name, kib, r * 1e3, f * 1e3, r / f);
    }
  }
  return 0;
}
