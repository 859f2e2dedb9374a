#pragma once

#include <concepts>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace autopick {

// Splits text into lines. A line ends at each line feed, and a carriage
// return right before it is not part of the line; text after the last line
// feed is a final line, but a line feed at the very end makes no empty one.
// A lone carriage return at the very end stays in the final line.
std::vector<std::string_view> split_lines(std::string_view text);
// Lines of a temporary string would point into text that is gone by the
// time they are read.
template <typename T>
requires std::same_as<T, std::string> std::vector<std::string_view> split_lines(T&& text)
= delete;

// The first line of `text` that contains every one of `needles`, found in
// one pass that stops there and allocates nothing.
std::optional<std::string_view> first_line_containing(
    std::string_view text, std::initializer_list<std::string_view> needles);
template <typename T>
requires std::same_as<T, std::string> std::optional<std::string_view> first_line_containing(
    T&& text, std::initializer_list<std::string_view> needles)
= delete;

}  // namespace autopick
