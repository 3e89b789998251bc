#pragma once

#include <QByteArray>
#include <QString>
#include <dlfcn.h>
#include <type_traits>

namespace tallimor {

// A C library loaded on first use instead of with the program, and the
// functions the caller takes from it. Only the exact major version the
// program was built against is loaded (a toolkit loader would fall back to an
// unversioned name, which may be another version with other structures).
// The handle stays open for the life of the process, so the functions taken
// stay valid after this object goes.
class LateLibrary {
 public:
  LateLibrary(const QString& name, int majorVersion)
      : LateLibrary(QStringLiteral("lib%1.so.%2").arg(name).arg(majorVersion).toLocal8Bit()) {}
  // By the library's own file name (its soname), for a library whose
  // interface changes with its minor version.
  explicit LateLibrary(const QByteArray& soname) : handle_(dlopen(soname.constData(), RTLD_NOW | RTLD_LOCAL)) {}

  // Sets `fn` to the library's function of that name, or to null; any one
  // missing leaves the whole set incomplete, so no caller meets a null.
  template <typename Fn>
  void take(Fn& fn, const char* name) {
    static_assert(std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>);
    fn = handle_ && !missing_ ? reinterpret_cast<Fn>(dlsym(handle_, name)) : nullptr;
    missing_ = missing_ || fn == nullptr;
  }
  bool complete() const { return handle_ && !missing_; }

 private:
  void* handle_;
  bool missing_ = false;
};

}  // namespace tallimor

// The functions a caller takes from one late library, named by a list macro
// of the library's own function names:
//   #define ZINT_FUNCTIONS(X) X(ZBarcode_Create) X(ZBarcode_Delete)
//   TALLIMOR_LATE_FUNCTIONS(Zint, ZINT_FUNCTIONS)
// declares `struct Zint`, a pointer of each function's own type and
// `loaded`, filled from the LateLibrary given to its constructor. A caller
// checks `loaded` before calling any of them.
#define TALLIMOR_LATE_DECLARE_(name) decltype(&::name) name = nullptr;
#define TALLIMOR_LATE_TAKE_(name) lib.take(name, #name);
#define TALLIMOR_LATE_FUNCTIONS(Type, FUNCTIONS) \
  struct Type {                                   \
    FUNCTIONS(TALLIMOR_LATE_DECLARE_)             \
    bool loaded = false;                          \
    explicit Type(::tallimor::LateLibrary lib) {  \
      FUNCTIONS(TALLIMOR_LATE_TAKE_)              \
      loaded = lib.complete();                    \
    }                                             \
  };
