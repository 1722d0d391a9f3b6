/*
 * Opens the image for reading and writing as a probe, closes it unchanged, then reads it by path.
 */
#include "loader_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ldr {

result<byte_vector> read_image_to_change(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return fail(qv::describe_errno("write to", path, errno));
  ::close(fd);
  return read_file(path);
}

}  // namespace ldr
