# Fails when one of FILES makes a file system call: every read, probe and replacement of a file
# goes through the file contract of common/ (file_io.h), which alone holds the system calls, so
# that both programs follow its rules. Names the file, the call with the text of its line, and the
# LAYER. Comment lines are not read. Run at build time: cmake -DLAYER=... -DFILES=a;b -P forbidden_calls.cmake
set(fs_functions "exists|remove|remove_all|equivalent|status|symlink_status|is_regular_file|is_directory")
string(APPEND fs_functions "|is_symlink|is_empty|is_other|is_fifo|file_size|hard_link_count|canonical")
string(APPEND fs_functions "|weakly_canonical|absolute|current_path|temp_directory_path|read_symlink|copy")
string(APPEND fs_functions "|copy_file|copy_symlink|create_directory|create_directories|create_hard_link")
string(APPEND fs_functions "|create_symlink|rename|resize_file|permissions|last_write_time|space")
string(APPEND fs_functions "|directory_iterator|recursive_directory_iterator")
set(system_calls "open|openat|creat|access|faccessat|stat|lstat|fstatat|unlink|unlinkat|rename|renameat")
string(APPEND system_calls "|readlink|realpath|fopen|freopen|flock|fcntl|mkstemp|chmod|chown|link|symlink")
string(APPEND system_calls "|mkdir|rmdir|truncate|ftruncate|CreateFileW|CreateFileA|DeleteFileW|MoveFileExW")
string(APPEND system_calls "|ReplaceFileW|GetFileAttributesW|FindFirstFileW")
set(toolkit_calls "wxRemoveFile|wxCopyFile|wxRenameFile|wxFileExists|wxDirExists|wxFFile|wxTextFile|wxFile")
set(patterns
  "(std::filesystem::|fs::)(${fs_functions})[ \t]*[({]"
  "(^|[^A-Za-z0-9_.>:])(::)?(${system_calls})[ \t]*\\("
  "std::(i|o)?fstream"
  "(^|[^A-Za-z0-9_])(${toolkit_calls})[ \t]*[(:]")
foreach(file IN LISTS FILES)
  file(STRINGS ${file} lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*//")
      continue()
    endif()
    foreach(pattern IN LISTS patterns)
      if(line MATCHES "${pattern}")
        string(STRIP "${line}" text)
        message(FATAL_ERROR "${file}: ${LAYER} makes a file system call (${CMAKE_MATCH_0}) in: ${text}\n"
                            "Use the file contract of common/file_io.h.")
      endif()
    endforeach()
  endforeach()
endforeach()
