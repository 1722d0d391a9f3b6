#include "command_words.h"

#include <algorithm>
#include <numeric>

#include "ascii_case.h"

namespace ldr {
namespace {

constexpr std::size_t MAX_TYPO_DISTANCE = 2;

// Levenshtein distance over one row of the table, letters compared in any case.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substituted = diagonal + (qv::ascii_lower(a[i - 1]) == qv::ascii_lower(b[j - 1]) ? 0 : 1);
      diagonal = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, substituted});
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<std::string> nearest_words(std::string_view typed, std::span<const char* const> words) {
  std::vector<std::string> nearest;
  std::size_t best = MAX_TYPO_DISTANCE;
  for (const char* word : words) {
    const std::size_t distance = edit_distance(typed, word);
    if (distance == 0) return {};  // no typo: the word itself
    if (distance > best) continue;
    if (distance < best) nearest.clear();
    best = distance;
    nearest.emplace_back(word);
  }
  // Of equally near words, those that begin as the typed word does are what was meant: "upack"
  // is one edit from "pack" and from "unpack".
  const auto begins_otherwise = [&](const std::string& word) {
    return qv::ascii_lower(word.front()) != qv::ascii_lower(typed.front());
  };
  if (!typed.empty() && !std::ranges::all_of(nearest, begins_otherwise)) std::erase_if(nearest, begins_otherwise);
  return nearest;
}

}  // namespace ldr
