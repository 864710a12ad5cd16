/*
 * Opens libraries with dlopen and keeps one shared future per soname, so later requests for a name
 * share the first result, failures included. Open makes a deferred future and runs the load by
 * waiting on it, while OpenInBackground starts the load on a worker. The mutex guards the map
 * only; the load runs outside it.
 */
#include "engine/runtime/SharedLibrary.h"

#include <dlfcn.h>

#include <future>
#include <map>
#include <mutex>

namespace engine {

namespace {

struct Opened {
  std::shared_ptr<SharedLibrary> library;
  std::string error;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_future<Opened>> libraries;
};

Registry& Libraries() {
  static Registry r;
  return r;
}

Opened Load(const std::string& soname) {
  Opened o;
  // RTLD_NOW resolves the library's undefined functions here, so a gap fails the opening and not a
  // later call.
  if (void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL))
    o.library = std::make_shared<SharedLibrary>(handle);
  else if (const char* why = dlerror())
    o.error = why;
  else
    o.error = "cannot open " + soname;
  return o;
}

// The one opening of soname: started now on a worker (background) or run by the caller.
std::shared_future<Opened> Opening(const std::string& soname, bool background) {
  Registry& r = Libraries();
  std::lock_guard lock(r.mutex);
  auto it = r.libraries.find(soname);
  if (it != r.libraries.end()) return it->second;
  std::shared_future<Opened> f =
      std::async(background ? std::launch::async : std::launch::deferred, Load, soname).share();
  r.libraries.emplace(soname, f);
  return f;
}

}  // namespace

Result<std::shared_ptr<SharedLibrary>> SharedLibrary::Open(const std::string& soname) {
  // The reference stays valid after the temporary future goes, because the registry's copy keeps
  // the result.
  const Opened& o = Opening(soname, false).get();
  if (!o.library) return Result<std::shared_ptr<SharedLibrary>>::Fail(o.error);
  return o.library;
}

void SharedLibrary::OpenInBackground(const std::string& soname) { Opening(soname, true); }

void* SharedLibrary::Symbol(const char* name, std::string* error) const {
  dlerror();
  void* p = dlsym(handle_, name);
  if (!p && error) *error = std::string("missing symbol ") + name;
  return p;
}

}  // namespace engine
