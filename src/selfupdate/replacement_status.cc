#include "selfupdate/replacement_status.h"

#include <array>
#include <utility>
#include <vector>

#include "base/format.h"
#include "files/atomic_replace.h"
#include "json/reader.h"
#include "json/writer.h"

namespace vorlan::selfupdate {
namespace {

// Differs from the prefix of result files, so a temporary file is not mistaken for a status when
// the directory is searched.
constexpr std::string_view kTempPrefix = ".vorlan-status-";

// Pairs a member's name with the field it fills, so that one loop can decode them all.
struct Field {
  std::string_view name;
  std::string replacementStatus::*value;
};

constexpr std::array<Field, 3> kFields{{
    {"status", &replacementStatus::status},
    {"error", &replacementStatus::error},
    {"operation_token", &replacementStatus::operationToken},
}};

}  // namespace

std::string encodeReplacementStatus(const replacementStatus& status) {
  std::vector<json::Member> members;
  members.push_back({"status", json::Value::String(status.status)});
  if (!status.error.empty()) members.push_back({"error", json::Value::String(status.error)});
  members.push_back({"operation_token", json::Value::String(status.operationToken)});
  return json::Write(json::Value::Object(std::move(members)), json::Layout::kCompact) + "\n";
}

Result<replacementStatus> decodeReplacementStatus(std::string_view text) {
  if (text.size() > kMaxStatusBytes) {
    return Errorf("replacement status exceeds %d bytes", kMaxStatusBytes);
  }
  VORLAN_TRY_ASSIGN(const json::Value value, json::Read(text));
  replacementStatus status;
  // A null sets nothing, as it does for each member.
  if (value.IsNull()) return status;
  if (!value.IsObject()) {
    return Errorf("replacement status is %s, not an object", json::TypeName(value.type()));
  }
  for (const Field& field : kFields) {
    const json::Value* member = value.Find(field.name);
    if (member == nullptr || member->IsNull()) continue;
    if (!member->IsString()) return Errorf("replacement status %s is not a string", field.name);
    status.*field.value = *member->AsString();
  }
  return status;
}

Result<replacementStatus> readReplacementStatus(const os::FileSystem& files,
                                                std::string_view path) {
  VORLAN_TRY_ASSIGN(const std::string content,
                    os::ReadFilePrefix(files, path, kMaxStatusBytes + 1));
  return decodeReplacementStatus(content);
}

Status writeReplacementStatus(const os::FileSystem& files, std::string_view path,
                              const replacementStatus& status) {
  const std::string content = encodeReplacementStatus(status);
  // Mode 0600 lets only the owner read the file, whose error text may contain local paths.
  return files::ReplaceAtomically(files, path, kTempPrefix, 0600,
                                  [&](os::File& file) { return file.Write(content); });
}

}  // namespace vorlan::selfupdate
