#pragma once
// Where the interface comes from, and the names of the window's own schemes.
#include <string>
#include <string_view>

namespace tl::app {

inline constexpr std::string_view kAppScheme = "tallyleaf";
inline constexpr std::string_view kAssetScheme = "tallyleaf-asset";
inline constexpr std::string_view kAssetBase = "tallyleaf-asset://localhost";

#ifdef TALLYLEAF_DEV_SERVER_URL
// Development build: the interface comes from Vite's dev server.
inline constexpr std::string_view kAppOrigin = TALLYLEAF_DEV_SERVER_URL;
#else
inline constexpr std::string_view kAppOrigin = "tallyleaf://localhost";
#endif

// True when `uri` is a page of the interface's own origin. The "/" after the
// host matters: "tallyleaf://localhost.example/" is somewhere else.
inline bool is_app_uri(std::string_view uri) {
  return uri.size() > kAppOrigin.size() && uri.substr(0, kAppOrigin.size()) == kAppOrigin &&
         uri[kAppOrigin.size()] == '/';
}

// The page the window opens.
inline constexpr std::string_view kStartPath = "/";

// The policy the interface's pages run under. Fonts are bundled, so fonts
// and styles come from the program itself; the asset protocol is allowed for
// pictures, sound, video, frames and whole-file reads by `fetch` (the asset
// answers only the app's own origin), and the loopback media route (at
// `media_origin`, when it runs) for sound and video.
inline std::string content_security_policy(std::string_view media_origin) {
  // Appended piece by piece: GCC 12 at -O3 misreads "literal" + std::string
  // as an overlapping copy (-Wrestrict).
  std::string policy =
      "default-src 'self'; "
      "img-src 'self' tallyleaf-asset: data: blob:; "
      "media-src 'self' tallyleaf-asset:";
  if (!media_origin.empty()) policy.append(" ").append(media_origin);
  policy += " blob:; "
            "font-src 'self'; "
            "style-src 'self' 'unsafe-inline'; "
            "script-src 'self'; "
            "connect-src 'self' tallyleaf-asset:; "
            "frame-src 'self' tallyleaf-asset:";
  return policy;
}

// Workspace files never run script, so a file shown in a frame cannot reach
// the bridge (and could not read the key anyway: the frame is cross-origin).
// Nor do they load anything but other workspace files: a downloaded page or
// picture cannot tell anyone that it was opened.
inline constexpr std::string_view kAssetPolicy =
    "default-src 'none'; "
    "img-src tallyleaf-asset: data: blob:; "
    "media-src tallyleaf-asset: data: blob:; "
    "style-src tallyleaf-asset: 'unsafe-inline'; "
    "font-src tallyleaf-asset: data:; "
    "frame-src tallyleaf-asset:; "
    "script-src 'none'; "
    "object-src 'none'; "
    "base-uri 'none'; "
    "form-action 'none'";

// A PDF is shown by WebKit's own viewer, which the PDF's document frames
// from a built-in scheme; under `default-src 'none'` it shows nothing
// (WebKitGTK 2.50), and a page must never be allowed to frame that viewer
// (it fetches whatever file it is given). A PDF runs no script either.
inline constexpr std::string_view kPdfPolicy = "script-src 'none'";

}  // namespace tl::app
