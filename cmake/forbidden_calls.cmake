# Fails when one of FILES makes a file system call: every read, probe and replacement of a file
# goes through the file contract of common/ (file_io.h), which alone holds the system calls, so
# that both programs follow its rules. Names the file, the call with the text of its line, and the
# LAYER. Comment lines are not read. Run at build time: cmake -DLAYER=... -DFILES=a;b -P forbidden_calls.cmake
#
# The window toolkit's own ways to a file count too: its file classes and functions, the questions
# a wxFileName asks the system, and pictures loaded by path. A picture is made only from bytes the
# file contract read: an argument list that gives a picture type (wxBITMAP_TYPE_...) must give it
# for a wxMemoryInputStream declared in the same file.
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
set(toolkit_calls "wxRemoveFile|wxCopyFile|wxRenameFile|wxFileExists|wxDirExists|wxMkdir|wxRmdir")
string(APPEND toolkit_calls "|wxFileModificationTime|wxFindFirstFile|wxFindNextFile")
set(toolkit_classes "wxFile|wxFFile|wxTextFile|wxTempFile|wxTempFFile|wxDir|wxFileConfig|wxFileSystem")
string(APPEND toolkit_classes "|wxFileInputStream|wxFFileInputStream|wxFileOutputStream|wxFFileOutputStream")
string(APPEND toolkit_classes "|wxFileStream|wxFFileStream")
# What a wxFileName asks the system, called on the class or on an object.
set(file_name_questions "FileExists|DirExists|Exists|Mkdir|Rmdir|IsFileReadable|IsFileWritable")
string(APPEND file_name_questions "|IsFileExecutable|IsDirReadable|IsDirWritable|GetTimes|SetTimes|Touch")
string(APPEND file_name_questions "|GetModificationTime")
set(patterns
  "(std::filesystem::|fs::)(${fs_functions})[ \t]*[({]"
  "(^|[^A-Za-z0-9_.>:])(::)?(${system_calls})[ \t]*\\("
  "std::(i|o)?fstream"
  "(^|[^A-Za-z0-9_])(${toolkit_calls})[ \t]*[(:]"
  "(^|[^A-Za-z0-9_])(${toolkit_classes})([^A-Za-z0-9_]|$)"
  "(::|\\.|->)(${file_name_questions})[ \t]*\\("
  "(^|[^A-Za-z0-9_])(LoadFile|SaveFile)[ \t]*\\(")

function(fail_with file layer what text)
  string(STRIP "${text}" text)
  message(FATAL_ERROR "${file}: ${layer} makes a file system call (${what}) in: ${text}\n"
                      "Use the file contract of common/file_io.h.")
endfunction()

# The arguments given a picture type, each of which must be a memory stream of the file.
function(check_picture_sources file text)
  string(REGEX MATCHALL "wxMemoryInputStream[ \t]+[A-Za-z_][A-Za-z0-9_]*" declarations "${text}")
  list(TRANSFORM declarations REPLACE "wxMemoryInputStream[ \t]+" "")
  string(REGEX MATCHALL "[^,(;]*,[ \t]*wxBITMAP_TYPE_[A-Z_]*" typed "${text}")
  foreach(argument IN LISTS typed)
    string(REGEX REPLACE ",[ \t]*(wxBITMAP_TYPE_[A-Z_]*)$" "" source "${argument}")
    string(STRIP "${source}" source)
    list(FIND declarations "${source}" found)
    if(found EQUAL -1)
      fail_with(${file} "${LAYER}" "a picture loaded from ${source}, not from memory" "${argument}")
    endif()
  endforeach()
endfunction()

foreach(file IN LISTS FILES)
  file(STRINGS ${file} lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*//")
      continue()
    endif()
    foreach(pattern IN LISTS patterns)
      if(line MATCHES "${pattern}")
        fail_with(${file} "${LAYER}" "${CMAKE_MATCH_0}" "${line}")
      endif()
    endforeach()
  endforeach()
  # Over the whole file as one line without its comments, as a call may span lines.
  file(READ ${file} code)
  string(REGEX REPLACE "//[^\n]*" "" code "${code}")
  string(REPLACE "\n" " " code "${code}")
  check_picture_sources(${file} "${code}")
endforeach()
