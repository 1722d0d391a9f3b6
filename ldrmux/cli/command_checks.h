#pragma once
// The first checks of the paths a command was given, before it opens anything: something exists
// there, and a loader to read is no directory.
#include <string>

#include "ldr_types.h"

namespace ldr {

// "X is not existed" when nothing is at `path`, "cannot reach X: <reason>" when the system refuses
// to look (what is there is judged when it is opened).
result<void> check_path_exists(const std::string& path);

// What a command does with a loader: reads it (unpack, info), or edits it in place (change_ver,
// ins_cert, del_cert; their edit lock's open refuses a directory with its own message).
enum class loader_use { read, edit };

// The one check of a loader path every command that reads an image makes: it exists and, to be
// read, is no directory ("X is a directory, not a loader").
result<void> check_loader(const std::string& path, loader_use use);

}  // namespace ldr
