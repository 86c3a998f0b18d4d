#include <dlfcn.h>

#include "base/format.h"
#include "crypto/openssl/libcrypto.h"

namespace vorlan::crypto {
namespace {

Result<Libcrypto> openLibrary() {
  void* handle = ::dlopen(kLibcryptoName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return Errorf("load %s: %s", kLibcryptoName, ::dlerror());
  Libcrypto library;
#define VORLAN_LIBCRYPTO_RESOLVE(name)                                             \
  library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name)); \
  if (library.name == nullptr) return Errorf("load %s: no %s", kLibcryptoName, #name);
  VORLAN_LIBCRYPTO_FUNCTIONS(VORLAN_LIBCRYPTO_RESOLVE)
#undef VORLAN_LIBCRYPTO_RESOLVE
  // The handle stays open for the life of the process.
  return library;
}

}  // namespace

Result<const Libcrypto*> LoadLibcrypto() {
  static const Result<Libcrypto> library = openLibrary();
  if (!library) return library.error();
  return &*library;
}

}  // namespace vorlan::crypto
