#include "base/paths.h"

#include <vector>

namespace vorlan::paths {

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    std::size_t start = i;
    while (i < path.size() && path[i] != '/') ++i;
    const std::string_view part = path.substr(start, i - start);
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
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out.push_back('/');
    out.append(parts[k]);
  }
  return out.empty() ? "." : out;
}

std::string Join(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return Clean(b);
  if (b.empty()) return Clean(a);
  std::string joined(a);
  joined.push_back('/');
  joined.append(b);
  return Clean(joined);
}

std::string Join(std::string_view a, std::string_view b, std::string_view c) {
  return Join(Join(a, b), c);
}

std::string Join(std::string_view a, std::string_view b, std::string_view c,
                 std::string_view d) {
  return Join(Join(a, b, c), d);
}

std::string Dir(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return Clean(path.substr(0, slash + 1));
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsAbs(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::optional<std::string> Rel(std::string_view base, std::string_view target) {
  const std::string clean_base = Clean(base);
  const std::string clean_target = Clean(target);
  if (clean_base == clean_target) return ".";
  if (IsAbs(clean_base) != IsAbs(clean_target)) return std::nullopt;
  auto split = [](const std::string& path) {
    std::vector<std::string_view> parts;
    std::string_view rest(path);
    if (rest == "." || rest == "/") return parts;
    if (rest.front() == '/') rest.remove_prefix(1);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
      if (i == rest.size() || rest[i] == '/') {
        parts.push_back(rest.substr(start, i - start));
        start = i + 1;
      }
    }
    return parts;
  };
  const auto from = split(clean_base);
  const auto to = split(clean_target);
  std::size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  // A base that climbs out with ".." cannot be walked back down.
  for (std::size_t k = common; k < from.size(); ++k) {
    if (from[k] == "..") return std::nullopt;
  }
  std::string out;
  for (std::size_t k = common; k < from.size(); ++k) {
    if (!out.empty()) out.push_back('/');
    out.append("..");
  }
  for (std::size_t k = common; k < to.size(); ++k) {
    if (!out.empty()) out.push_back('/');
    out.append(to[k]);
  }
  return out.empty() ? "." : out;
}

}  // namespace vorlan::paths
