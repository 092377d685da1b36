// The product's name and version, as written into banners and PID lines.
#pragma once

namespace app {

inline constexpr const char* kProductName = "quorvane";
inline constexpr const char* kVersion = "v0.3";

}  // namespace app
