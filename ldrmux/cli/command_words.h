#pragma once
// Finding the command a user meant: the command word closest to a mistyped first argument.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ldr {

// The words at the smallest edit distance (insertions, deletions and substitutions of single
// letters, compared in any letter case) from `typed`, when that distance is 1 or 2; empty when
// no word is that close or `typed` is one of the words. Of equally close words, those that begin
// with the typed word's first letter are kept when there are any; they come back in their order.
std::vector<std::string> nearest_words(std::string_view typed, std::span<const char* const> words);

}  // namespace ldr
