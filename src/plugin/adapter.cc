/*
 * Turns a marketplace catalog into the adapter's JSON and puts that on disk under a root
 * directory. BuildAdapterManifest works in memory alone, picking each entry's source through
 * adapterSource. writeAdapter calls it before it makes a directory, so a refused catalog leaves
 * nothing behind. After that it settles the path, makes the directories, checks the target, and
 * fills a temporary file that the final rename moves into place.
 */
#include "plugin/adapter.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "files/safe_path.h"
#include "files/temp_files.h"
#include "json/writer.h"
#include "os/host.h"
#include "plugin/checks.h"

namespace vorlan::plugin {
namespace {

constexpr std::string_view kMarketplacesDir = "vorlan-marketplaces";
constexpr os::FileMode kAdapterFileMode = 0644;
constexpr os::FileMode kAdapterDirMode = 0755;
constexpr std::string_view kAdapterTempPrefix = ".marketplace-";

// Whether `path` names the repository itself ("./", "."): the Codex CLI
// drops a sub-directory source of that path without a word.
bool namesRepositoryRoot(std::string_view path) {
  // Looks at the path piece by piece, cut at either slash. "./" gives "." and then nothing, so it
  // is the root; "./plugins/a" stops at "plugins". A blank path also counts as the root, so
  // adapterSource must refuse blank ones before it asks.
  while (!path.empty()) {
    const std::size_t cut = path.find_first_of("/\\");
    const std::string_view piece = text::TrimSpace(path.substr(0, cut));
    if (!piece.empty() && piece != ".") return false;
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return true;
}

// The source an entry gets in the adapter.
Result<json::Value> adapterSource(const MarketplaceCatalog& catalog,
                                  const MarketplaceEntry& entry) {
  if (entry.Source.Kind == "local") {
    if (text::TrimSpace(entry.Source.Path).empty()) {
      return Errorf("plugin %q has an empty local source path", entry.Name);
    }
    // A plugin at the top of the mirror is the whole repository.
    if (namesRepositoryRoot(entry.Source.Path)) {
      // Carries no path: the source is the mirror's URL and ref alone.
      return PluginSourceJSON({.Kind = "url", .URL = catalog.Source, .Ref = catalog.Ref});
    }
    return PluginSourceJSON({.Kind = "git-subdir",
                             .URL = catalog.Source,
                             .Path = entry.Source.Path,
                             .Ref = catalog.Ref});
  }
  // A source that is not local goes out from its raw member, which keeps members such as "future"
  // that the adapter itself knows nothing of. Entries without a raw source fall through to the
  // parsed fields.
  if (const auto raw = entry.Raw.find("source"); raw != entry.Raw.end()) {
    return CheckedRawSource(raw->second);
  }
  return PluginSourceJSON(entry.Source);
}

}  // namespace

Result<std::string> BuildAdapterManifest(const MarketplaceCatalog& catalog) {
  VORLAN_TRY(validateMarketplaceName(catalog.Marketplace));
  if (text::TrimSpace(catalog.Source).empty()) return Error("plugin marketplace source is empty");

  std::vector<json::Value> plugins;
  plugins.reserve(catalog.Entries.size());
  for (const MarketplaceEntry& entry : catalog.Entries) {
    std::vector<json::Member> members;
    for (const auto& [name, value] : entry.Raw) {
      // Both are added below from checked values; copied here as well, they would stand in the
      // entry twice.
      if (name != "source" && name != "name") members.push_back({name, value});
    }
    // Trimmed: the Codex CLI drops a plugin whose name has blanks around it.
    members.push_back({"name", json::Value::String(entry.Name)});
    VORLAN_TRY_ASSIGN(json::Value source, adapterSource(catalog, entry));
    members.push_back({"source", std::move(source)});
    // The map sorts its members, so name and source take their places although they were added
    // last. The manifest around it is an Object, written in the order given.
    plugins.push_back(json::Value::Map(std::move(members)));
  }
  const json::Value manifest = json::Value::Object({
      {"name", json::Value::String(catalog.Marketplace)},
      {"interface", json::Value::Object(
                        {{"displayName", json::Value::String(std::string(kAdapterDisplayName))}})},
      {"plugins", json::Value::Array(std::move(plugins))},
  });
  std::optional<std::string> written =
      json::WriteAtMost(manifest, json::Layout::kIndented, kMaxAdapterBytes);
  if (!written) return Error("plugin marketplace adapter exceeds size limit");
  return *std::move(written);
}

Result<MarketplaceHandle> writeAdapter(const os::FileSystem& files, std::string_view root,
                                       const MarketplaceCatalog& catalog) {
  if (text::TrimSpace(root).empty()) return Error("plugin marketplace adapter root is empty");
  VORLAN_TRY(validateMarketplaceName(catalog.Marketplace));
  VORLAN_TRY_ASSIGN(const std::string manifest, BuildAdapterManifest(catalog));

  Result<std::string> adapter_dir =
      os::AbsolutePath(paths::Join(root, kMarketplacesDir, catalog.Marketplace));
  if (!adapter_dir) {
    return Errorf("resolve plugin marketplace adapter root: %w", adapter_dir.error());
  }
  Result<std::string> marketplaces = os::AbsolutePath(paths::Join(root, kMarketplacesDir));
  if (!marketplaces) return Errorf("resolve plugin marketplace root: %w", marketplaces.error());
  // Exactly one level below, whatever the name turned out to mean as a path.
  const std::optional<std::string> relative = paths::Rel(*marketplaces, *adapter_dir);
  // A name that stays one level down comes back as itself, "mirror-market" for instance. "." means
  // it added no level, ".." that it climbed, and a separator that it spans several.
  if (!relative || *relative == "." || *relative == ".." ||
      relative->starts_with(std::string("..") + paths::Separator()) ||
      relative->find(paths::Separator()) != std::string::npos) {
    return Error("plugin marketplace adapter path is invalid");
  }

  const std::string manifest_dir = paths::Join(*adapter_dir, ".agents", "plugins");
  if (Status made = files::EnsurePrivateDirectoryTree(files, root, manifest_dir, kAdapterDirMode);
      !made) {
    return Errorf("create plugin marketplace adapter: %w", made.error());
  }
  const std::string target = paths::Join(manifest_dir, "marketplace.json");
  // A rename replaces a link instead of writing through it, so without this check a link the user
  // put there would be lost.
  if (Status checked = files::RejectSymlinkTarget(files, target); !checked) {
    return Errorf("check plugin marketplace adapter target: %w", checked.error());
  }

  // A write killed before its rename leaves its temporary behind.
  files::RemoveStaleTemporaries(files, manifest_dir, {kAdapterTempPrefix}, Now().instant);
  // Made beside the target, so that the rename stays within one file system and can swap the file
  // in a single step.
  Result<std::unique_ptr<os::File>> temp = files.CreateTemp(manifest_dir, kAdapterTempPrefix);
  if (!temp) {
    return Errorf("create plugin marketplace adapter temporary file: %w", temp.error());
  }
  os::File& file = **temp;
  // Clears the temporary on each early return below. It is destroyed before `temp`, so the failing
  // steps close the file themselves first. After a successful rename the temporary's name no
  // longer exists.
  const os::ScopedRemoval removal(files, file.Name());
  if (Status written = file.Write(manifest); !written) {
    std::ignore = file.Close();
    return Errorf("write plugin marketplace adapter: %w", written.error());
  }
  // Set before the rename, so that the target does not appear with the temporary's own
  // permissions.
  if (Status moded = file.Chmod(kAdapterFileMode); !moded) {
    std::ignore = file.Close();
    return Errorf("set plugin marketplace adapter permissions: %w", moded.error());
  }
  // A write error may show only on closing, so the rename has to wait for this result: otherwise a
  // cut-off manifest could replace a whole one.
  if (Status closed = file.Close(); !closed) {
    return Errorf("close plugin marketplace adapter: %w", closed.error());
  }
  if (Status renamed = files.Rename(file.Name(), target); !renamed) {
    return Errorf("replace plugin marketplace adapter: %w", renamed.error());
  }
  // The path is the adapter's directory, not the manifest in it: that is what `codex plugin
  // marketplace add` takes.
  return MarketplaceHandle{catalog.Marketplace, *adapter_dir};
}

}  // namespace vorlan::plugin
