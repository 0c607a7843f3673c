#pragma once

#include <cstddef>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace okaylight {

// The deepest nesting of arrays and objects taken from a stored file or a
// page call. Copying and writing a value recurse once per level, so a value
// without a bound could exhaust the stack; nothing the page stores comes
// near this depth.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Parses `text` as one JSON value, refusing it when it is malformed or nests
// deeper than kMaxJsonDepth. The check reads the text before any value is
// built, without recursion.
Result<Json> parse_bounded_json(std::string_view text);

// Whether `value` nests arrays and objects deeper than `depth` levels (a
// scalar has none, [] and {} one). Walks without recursion.
bool nests_deeper_than(const Json& value, std::size_t depth);

}  // namespace okaylight
