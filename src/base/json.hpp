#pragma once

#include <nlohmann/json.hpp>

namespace okaylight {

// JSON values as the page and the settings file see them: objects keep the
// order of their keys.
using Json = nlohmann::ordered_json;

}  // namespace okaylight
