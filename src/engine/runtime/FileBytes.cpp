#include "engine/runtime/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace engine {

std::optional<std::string> ReadFileBytes(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  int error = 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    // A folder opens too, but has no bytes to give (and no meaningful size).
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  } else {
    std::string data(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < data.size() && error == 0) {
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n > 0)
        got += static_cast<size_t>(n);
      else if (n == 0)
        error = EIO;  // the file shrank since the stat
      else if (errno != EINTR)
        error = errno;
    }
    if (error == 0) bytes = std::move(data);
  }
  ::close(fd);
  if (error) errno = error;
  return bytes;
}

}  // namespace engine
