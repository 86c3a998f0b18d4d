#include "base/paths.h"

#include <array>
#include <span>
#include <vector>

namespace vorlan::paths {
namespace {

bool IsWindows(Style style) {
  return (style == Style::kNative ? kNativeStyle : style) == Style::kWindows;
}

bool IsWindowsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows file names differ in case only as far as ASCII letters are
// concerned here; other letters compare exactly, which at worst misses a
// match, never invents one.
bool SameName(std::string_view a, std::string_view b, bool windows) {
  if (!windows) return a == b;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
  }
  return true;
}

// Whether `path` begins with `prefix`, ignoring case and taking any
// separator for any other, and the prefix ends at a separator or the end.
bool HasPrefixFold(std::string_view path, std::string_view prefix) {
  if (path.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (IsWindowsSeparator(prefix[i])) {
      if (!IsWindowsSeparator(path[i])) return false;
    } else if (ToUpperAscii(prefix[i]) != ToUpperAscii(path[i])) {
      return false;
    }
  }
  return path.size() == prefix.size() || IsWindowsSeparator(path[prefix.size()]);
}

std::size_t FindWindowsSeparator(std::string_view path, std::size_t from) {
  for (std::size_t i = from; i < path.size(); ++i) {
    if (IsWindowsSeparator(path[i])) return i;
  }
  return path.size();
}

// The host and share that begin at `start`: up to the separator after the
// share, or the whole path when it has none.
std::size_t UncLength(std::string_view path, std::size_t start) {
  const std::size_t host_end = FindWindowsSeparator(path, start);
  if (host_end == path.size()) return path.size();
  return FindWindowsSeparator(path, host_end + 1);
}

std::size_t WindowsVolumeLength(std::string_view path) {
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') return 2;
  if (path.empty() || !IsWindowsSeparator(path[0])) return 0;
  if (HasPrefixFold(path, R"(\\.\UNC)")) return UncLength(path, 8);
  if (HasPrefixFold(path, R"(\\.)") || HasPrefixFold(path, R"(\\?)") ||
      HasPrefixFold(path, R"(\??)")) {
    // The device's first element belongs to the volume, so that "\\?\C:\"
    // keeps its root.
    if (path.size() == 3) return 3;
    return FindWindowsSeparator(path, 4);
  }
  if (path.size() >= 2 && IsWindowsSeparator(path[1])) return UncLength(path, 2);
  return 0;
}

std::size_t VolumeLength(std::string_view path, bool windows) {
  return windows ? WindowsVolumeLength(path) : 0;
}

// Whether Clean leaves a POSIX `path` as it is: no empty, "." or ".."
// element, and no separator at the end but the root's. Most paths the
// program builds are such.
bool IsCleanPosix(std::string_view path) {
  if (path.empty()) return false;
  if (path == "/") return true;
  // The length of the element so far, and whether it is dots only.
  std::size_t length = 0;
  bool dots = true;
  const auto element_ends = [&] { return length > 0 && !(dots && length <= 2); };
  for (std::size_t i = path.front() == '/' ? 1 : 0; i < path.size(); ++i) {
    if (path[i] == '/') {
      if (!element_ends()) return false;
      length = 0;
      dots = true;
    } else {
      ++length;
      dots = dots && path[i] == '.';
    }
  }
  return element_ends();
}

// A share or device volume is rooted by itself; a drive is not.
bool IsRootedVolume(std::string_view volume) {
  return !volume.empty() && IsWindowsSeparator(volume.front());
}

// Whether an element joined on would still belong to the volume, as on
// "\\", "\\host" or "\\?\", whose share or device is yet to come.
bool IsOpenVolume(std::string_view volume) {
  if (!IsRootedVolume(volume)) return false;
  std::string next(volume);
  if (!IsWindowsSeparator(next.back())) next.push_back('\\');
  next.push_back('x');
  return WindowsVolumeLength(next) > volume.size();
}

std::string WithSeparator(std::string_view path, char separator) {
  std::string out(path);
  for (char& c : out) {
    if (c == '/') c = separator;
  }
  return out;
}

std::string JoinElements(std::span<const std::string_view> elements, Style style) {
  const bool windows = IsWindows(style);
  std::string joined;
  std::size_t size = 0;
  for (std::string_view element : elements) size += element.size() + 2;
  joined.reserve(size);
  for (std::string_view element : elements) {
    if (element.empty()) continue;
    if (joined.empty()) {
      joined.assign(element);
      continue;
    }
    if (IsSeparator(joined.back(), style)) {
      // Another separator after this one would turn "\" and "\a" into a
      // UNC path.
      while (!element.empty() && IsSeparator(element.front(), style)) element.remove_prefix(1);
      if (windows && joined.size() == 1 && HasPrefixFold(element, "??")) {
        joined.append(".\\");  // "\" and "??\a" are not the device "\??\a"
      }
    } else if (!(windows && joined.size() == 2 && WindowsVolumeLength(joined) == 2)) {
      joined.push_back(Separator(style));  // a drive alone takes the element as it is
    }
    joined.append(element);
  }
  if (joined.empty() || (!windows && IsCleanPosix(joined))) return joined;
  return Clean(joined, style);
}

// A path without a volume must not come to read as one with a volume:
// "c:x" would be on drive c:, "\??\x" a device.
void KeepOffVolumes(std::string& path, Style style) {
  if (IsWindows(style) && WindowsVolumeLength(path) > 0) {
    path.insert(0, path.front() == '\\' ? "\\." : ".\\");
  }
}

struct CleanPath {
  std::string_view volume;
  bool rooted = false;
  std::vector<std::string_view> elements;
};

// Splits a path that Clean returned.
CleanPath SplitClean(std::string_view path, Style style) {
  CleanPath parts;
  parts.volume = path.substr(0, VolumeLength(path, IsWindows(style)));
  std::string_view rest = path.substr(parts.volume.size());
  parts.rooted = rest.empty() ? IsRootedVolume(parts.volume) : IsSeparator(rest.front(), style);
  if (parts.rooted && !rest.empty()) rest.remove_prefix(1);
  if (rest.empty()) return parts;
  // "." stands alone or before a name that must not read as a volume.
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == Separator(style)) {
      const std::string_view element = rest.substr(start, i - start);
      if (element != ".") parts.elements.push_back(element);
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

char Separator(Style style) { return IsWindows(style) ? '\\' : '/'; }

bool IsSeparator(char c, Style style) {
  return IsWindows(style) ? IsWindowsSeparator(c) : c == '/';
}

std::string Clean(std::string_view path, Style style) {
  const bool windows = IsWindows(style);
  if (!windows && IsCleanPosix(path)) return std::string(path);
  const char separator = Separator(style);
  const std::size_t volume_length = VolumeLength(path, windows);
  const std::string_view volume = path.substr(0, volume_length);
  const std::string_view rest = path.substr(volume_length);
  std::string out = WithSeparator(volume, separator);
  if (rest.empty()) {
    if (!IsRootedVolume(volume)) out.push_back('.');
    return out;
  }

  const bool rooted = IsSeparator(rest.front(), style);
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSeparator(rest[i], style)) ++i;
    const std::size_t start = i;
    while (i < rest.size() && !IsSeparator(rest[i], style)) ++i;
    const std::string_view part = rest.substr(start, i - start);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }

  std::string tail = rooted ? std::string(1, separator) : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) tail.push_back(separator);
    tail.append(parts[k]);
  }
  if (tail.empty()) tail = ".";
  if (volume_length == 0) KeepOffVolumes(tail, style);
  return out + tail;
}

std::string Join(std::string_view a, std::string_view b, Style style) {
  const std::array elements{a, b};
  return JoinElements(elements, style);
}

std::string Join(std::string_view a, std::string_view b, std::string_view c, Style style) {
  const std::array elements{a, b, c};
  return JoinElements(elements, style);
}

std::string Join(std::string_view a, std::string_view b, std::string_view c, std::string_view d,
                 Style style) {
  const std::array elements{a, b, c, d};
  return JoinElements(elements, style);
}

std::string Dir(std::string_view path, Style style) {
  const std::size_t volume_length = VolumeLength(path, IsWindows(style));
  std::size_t end = path.size();
  while (end > volume_length && !IsSeparator(path[end - 1], style)) --end;
  const std::string_view dir = path.substr(0, end);
  // "a/b/" cleans to "a/b": only the separator at the end goes.
  if (!IsWindows(style) && dir.size() > 1 && IsCleanPosix(dir.substr(0, dir.size() - 1))) {
    return std::string(dir.substr(0, dir.size() - 1));
  }
  return Clean(dir, style);
}

std::string Base(std::string_view path, Style style) {
  if (path.empty()) return ".";
  while (!path.empty() && IsSeparator(path.back(), style)) path.remove_suffix(1);
  path.remove_prefix(VolumeLength(path, IsWindows(style)));
  std::size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1], style)) --start;
  path.remove_prefix(start);
  if (path.empty()) return std::string(1, Separator(style));
  return std::string(path);
}

bool IsAbs(std::string_view path, Style style) {
  if (!IsWindows(style)) return !path.empty() && path.front() == '/';
  const std::size_t volume_length = WindowsVolumeLength(path);
  if (volume_length == 0) return false;
  if (IsWindowsSeparator(path[0]) && IsWindowsSeparator(path[1])) return true;
  return volume_length < path.size() && IsWindowsSeparator(path[volume_length]);
}

std::optional<std::string> Rel(std::string_view base, std::string_view target, Style style) {
  const bool windows = IsWindows(style);
  const std::string clean_base = Clean(base, style);
  const std::string clean_target = Clean(target, style);
  const CleanPath from = SplitClean(clean_base, style);
  const CleanPath to = SplitClean(clean_target, style);
  if (!SameName(from.volume, to.volume, windows) || from.rooted != to.rooted) return std::nullopt;
  // Whatever is joined onto such a base would become part of its volume.
  if (IsOpenVolume(from.volume)) return std::nullopt;
  std::size_t common = 0;
  while (common < from.elements.size() && common < to.elements.size() &&
         SameName(from.elements[common], to.elements[common], windows)) {
    ++common;
  }
  // A base that climbs out with ".." cannot be walked back down.
  for (std::size_t k = common; k < from.elements.size(); ++k) {
    if (from.elements[k] == "..") return std::nullopt;
  }
  const char separator = Separator(style);
  std::string out;
  for (std::size_t k = common; k < from.elements.size(); ++k) {
    if (!out.empty()) out.push_back(separator);
    out.append("..");
  }
  for (std::size_t k = common; k < to.elements.size(); ++k) {
    if (!out.empty()) out.push_back(separator);
    out.append(to.elements[k]);
  }
  if (out.empty()) return ".";
  KeepOffVolumes(out, style);
  return out;
}

}  // namespace vorlan::paths
