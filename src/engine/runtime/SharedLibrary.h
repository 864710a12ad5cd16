// A shared library opened while the program runs rather than by the loader at start: for
// dependencies that only some runs need (the window layer) or that can be opened while the
// program starts (the HTTP client). Each library is opened once and stays open.
#pragma once

#include <memory>
#include <string>

#include "engine/runtime/Result.h"

namespace engine {

class SharedLibrary {
 public:
  // The library by its file name (a soname such as "libSDL2-2.0.so.0"), or the loader's
  // reason it cannot be opened.
  static Result<std::shared_ptr<SharedLibrary>> Open(const std::string& soname);
  // Opens it on a worker now, so a later Open finds it ready (or waits for that worker).
  static void OpenInBackground(const std::string& soname);

  // The address of a symbol, or null (with the reason in *error).
  void* Symbol(const char* name, std::string* error) const;
  // Sets fn to the symbol of that name; false (and the reason) when the library lacks it.
  template <class F>
  bool Bind(F*& fn, const char* name, std::string* error) const {
    fn = reinterpret_cast<F*>(Symbol(name, error));
    return fn != nullptr;
  }

  explicit SharedLibrary(void* handle) : handle_(handle) {}
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

 private:
  void* handle_;
};

// A table of a library's functions: GS_SHARED_LIBRARY_API(Name, LIST) declares struct Name with
// one pointer per LIST entry, where LIST(X) expands to X(prefix, name) for each function
// prefix##name (X(SDL_, CreateWindow) gives the member CreateWindow for SDL_CreateWindow).
// LoadApi<Name>(soname) fills one; its error says what is missing, empty when all was found.
#define GS_SHARED_API_MEMBER(prefix, name) decltype(&prefix##name) name = nullptr;
#define GS_SHARED_API_BIND(prefix, name) \
  if (error.empty()) lib.Bind(name, #prefix #name, &error);
#define GS_SHARED_LIBRARY_API(Name, LIST)                                         \
  struct Name {                                                                   \
    LIST(GS_SHARED_API_MEMBER)                                                    \
    std::string error;                                                            \
    void BindAll(const ::engine::SharedLibrary& lib) { LIST(GS_SHARED_API_BIND) } \
  };

template <class Api>
Api LoadApi(const std::string& soname) {
  Api api;
  if (auto lib = SharedLibrary::Open(soname))
    api.BindAll(**lib);
  else
    api.error = lib.error();
  return api;
}

}  // namespace engine
