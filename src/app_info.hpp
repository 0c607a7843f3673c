#pragma once

namespace okaylight {

// The application's identity, compiled in.
inline constexpr const char* kProductName = "Okaylight";
inline constexpr const char* kVersion = "1.0.2";
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionMicro = 2;
// Reverse-domain identifier: the session-bus name of the single-instance
// guard and the name of the folder that holds the settings.
inline constexpr const char* kAppId = "app.okaylight.Okaylight";

}  // namespace okaylight
