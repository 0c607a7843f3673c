#pragma once

namespace okaylight {

#if !defined(OKAYLIGHT_VERSION) || !defined(OKAYLIGHT_VERSION_MAJOR) || !defined(OKAYLIGHT_VERSION_MINOR) || \
    !defined(OKAYLIGHT_VERSION_MICRO)
#error "the build defines the OKAYLIGHT_VERSION macros from the VERSION file"
#endif

// The application's identity, compiled in. The version comes from the
// VERSION file at the top of the source tree, by way of the build.
inline constexpr const char* kProductName = "Okaylight";
inline constexpr const char* kVersion = OKAYLIGHT_VERSION;
inline constexpr int kVersionMajor = OKAYLIGHT_VERSION_MAJOR;
inline constexpr int kVersionMinor = OKAYLIGHT_VERSION_MINOR;
inline constexpr int kVersionMicro = OKAYLIGHT_VERSION_MICRO;
// Reverse-domain identifier: the session-bus name of the single-instance
// guard and the name of the folder that holds the settings.
inline constexpr const char* kAppId = "app.okaylight.Okaylight";

}  // namespace okaylight
