/*
 * Expands placeholders in one pass over the pattern, taking arguments strictly in order.
 * FormatPattern chooses the output by the verb and by the kind held in the argument's variant. %s
 * and %v accept every kind, while %q, %d, %t and %w each insist on one and otherwise leave a
 * marker in the text.
 */
#include "base/format.h"

#include <fmt/format.h>

#include "base/text.h"

namespace vorlan {
namespace {

const std::string_view* AsText(const FormatArg& arg) {
  return std::get_if<std::string_view>(&arg.value());
}

// The plain text of any argument, as %v prints it.
void AppendPlain(std::string& out, const FormatArg& arg) {
  std::visit(
      [&out](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string_view>) {
          out.append(value);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          out.append(fmt::format("{}", value));
        } else if constexpr (std::is_same_v<T, bool>) {
          out.append(value ? "true" : "false");
        } else {
          // The only kind left is a pointer to an Error; a kind added to the variant needs its own
          // branch above.
          out.append(value->Message());
        }
      },
      arg.value());
}

void AppendBad(std::string& out, char verb) {
  out.append("%!");
  out.push_back(verb);
  out.append("(BAD)");
}

}  // namespace

std::string FormatPattern(std::string_view pattern, std::span<const FormatArg> args,
                          const Error** cause) {
  std::string out;
  out.reserve(pattern.size() + 16 * args.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // A percent sign at the very end has no verb to read and is copied as it is.
    if (c != '%' || i + 1 == pattern.size()) {
      out.push_back(c);
      continue;
    }
    const char verb = pattern[++i];
    if (verb == '%') {
      out.push_back('%');
      continue;
    }
    if (next >= args.size()) {
      AppendBad(out, verb);
      continue;
    }
    // The argument is used up even when its kind is wrong, so later placeholders keep their own
    // arguments.
    const FormatArg& arg = args[next++];
    switch (verb) {
      case 's':
      case 'v': AppendPlain(out, arg); break;
      case 'q':
        if (const auto* text = AsText(arg)) {
          out.append(text::Quote(*text));
        } else {
          AppendBad(out, verb);
        }
        break;
      case 'd':
        if (const auto* number = std::get_if<std::int64_t>(&arg.value())) {
          out.append(fmt::format("{}", *number));
        } else {
          AppendBad(out, verb);
        }
        break;
      case 't':
        if (const auto* flag = std::get_if<bool>(&arg.value())) {
          out.append(*flag ? "true" : "false");
        } else {
          AppendBad(out, verb);
        }
        break;
      case 'w':
        if (const auto* error = std::get_if<const Error*>(&arg.value())) {
          out.append((*error)->Message());
          // A later %w adds its text but leaves the cause alone. The pointer is borrowed from the
          // argument, so it must be used while that error lives.
          if (cause != nullptr && *cause == nullptr) *cause = *error;
        } else {
          AppendBad(out, verb);
        }
        break;
      default: AppendBad(out, verb); break;
    }
  }
  return out;
}

}  // namespace vorlan
