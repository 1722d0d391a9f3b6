/*
 * Holds the window's wording in English and Chinese and turns layout problems and pending edits
 * into sentences for its message boxes. TextsForLanguage hands out one of two constant tables; the
 * other functions take that table as an argument, so they keep no language of their own. Each
 * problem or change becomes one line, its kind choosing the format and its fields filling it.
 * LayoutWarningText and PendingEditsText then join these lines under headings. The formats in the
 * tables and the arguments in the switches below depend on each other and must be changed
 * together.
 */
#include "interface_texts.h"

#include "device_usage.h"

namespace {

// Fills the whole table member by member. A member left out here would stay an empty wxString with
// no error from the compiler, so a new text needs a line both here and in MakeChinese.
InterfaceTexts MakeEnglish() {
  InterfaceTexts t;
  t.APP_TITLE = "Zonewright for Quorvan";
  t.STR_NAME = "Name";
  t.STR_OFFSET = "Offset";
  t.STR_OFFSET_SECTOR = "Secotr Offset";  // the established label, typo included
  t.STR_SIZE = "Size";
  t.STR_MODIFY = "Modify";
  t.STR_REVOKE = "Revoke";
  t.STR_SAVE = "Save";
  t.STR_INS_FORWARD = "Insert Forward";
  t.STR_INS_BACKWARD = "Insert Backward";
  t.STR_DELETE = "Delete";
  t.STR_HIDE = "Hide";
  t.STR_SHOW = "Show";
  t.STR_END = "End";
  t.STR_OVERLAP = "Overlaps another partition";
  t.STR_PAST_END = "Reaches past the end of the device";
  t.STR_FORCED_READ_ONLY = "Starts or ends inside an erase block: the kernel makes it read-only";
  t.STR_FLAGS = "Flags";
  t.STR_FLAG_RO = "Read-only (ro)";
  t.STR_FLAG_LK = "Locked (lk)";
  t.STR_FLAG_SLC = "SLC mode (slc)";
  t.STR_MAP_NAME = "Partitions";
  t.STR_MAP_SELECT = "Select";
  t.STR_PAST_END_MARK = "past the device's end";
  t.STATUS_DEVICE = "Device: %s";
  t.STATUS_DEVICE_UNKNOWN = "Device size unknown";
  t.STATUS_USED = "used: %s";
  t.STATUS_USED_GROWS = "used: %s and the rest of the device";
  t.STATUS_FREE = "free: %s";
  t.STATUS_ERASE_BLOCK = "erase block: %s";
  t.STATUS_SEPARATOR = ", ";
  t.BLOCK_FIXED = "%s, %s at %s";
  t.BLOCK_GROWS = "%s, the rest of the device from %s";
  t.BLOCK_HIDDEN = "hidden";
  t.BLOCK_READ_ONLY = "read-only";
  t.BLOCK_LOCKED = "locked";
  t.BLOCK_SLC = "SLC mode";
  // The %s is not filled in this code: PendingEditsText takes its heading as finished text, so the
  // file's name has to be put in before the call.
  t.ASK_SAVE_BEFORE_CLOSE = "Save the changes to \"%s\" before closing?";
  t.ASK_SAVE_BEFORE_OPEN = "Save the changes to \"%s\" before opening another file?";
  // The arrow is not ASCII, so the literal goes through FromUTF8; a plain narrow literal would be
  // converted by the current locale's encoding and could come out wrong or empty. The same holds
  // for CHANGE_FLAGS.
  t.CHANGE_RESIZED = wxString::FromUTF8("%s %s → %s");
  t.CHANGE_RENAMED = "renamed %s to %s";
  t.CHANGE_DELETED = "deleted %s";
  t.CHANGE_INSERTED_AFTER = "inserted %s after %s";
  t.CHANGE_INSERTED_FIRST = "inserted %s at the top";
  t.CHANGE_HIDDEN = "hid %s";
  t.CHANGE_SHOWN = "showed %s";
  t.CHANGE_FLAGS = wxString::FromUTF8("%s flags %s → %s");
  t.STR_NO_FLAGS = "none";
  t.STR_REST_OF_DEVICE = "rest of the device";
  // In a button's label the toolkit takes "&" as the mark of the access key, here S, and does not
  // show it.
  t.STR_ANSWER_SAVE = "&Save";
  t.STR_ANSWER_DISCARD = "&Discard";
  t.STR_ANSWER_CANCEL = "&Cancel";
  t.ABOUT_DESCRIPTION = "Edits the partition list (mtdparts) of a parameter file's CMDLINE line.";
  t.ABOUT_BUILT_WITH = "Built with %s";
  t.ABOUT_LICENCE = "All rights reserved. No licence to copy, modify or distribute this software has been granted; ask the copyright holders.";
  t.ERR_SIZE = "Invalid Size";
  t.ERR_NAME = "Invalid Name";
  t.ERR_NO_SELECT = "No selected item to modify";
  t.ERR_LOAD = "Loading the parameter file failed";
  t.ERR_SAVE = "Saving the parameter file failed";
  t.ERR_LAYOUT = "The partition list cannot be changed";
  // A heading ends without a line break, since the lines put under it bring their own.
  t.WARN_DROPPED = "These pieces of the partition list are not partitions and will be dropped on save:";
  t.WARN_LAYOUT_REFUSED = "The kernel would refuse the whole partition list, and the board would start with no partitions:";
  t.WARN_LAYOUT_ACCEPTED = "The kernel would accept these, but the partitions may not be what you expect:";
  t.WARN_NO_PARTITION = "No partition is visible: the list would be empty";
  // Row numbers are printed with %ld, so the code that fills these formats passes them as long.
  // Another integer type would not match the conversion.
  t.WARN_SIZE_ZERO = "Row %ld \"%s\" has size 0";
  t.WARN_GROW_NOT_LAST = "Row %ld \"%s\" takes the rest of the device but is not the last visible partition";
  t.WARN_OVERLAP = "Rows %ld \"%s\" and %ld \"%s\" overlap";
  t.WARN_EMPTY_NAME = "Row %ld has no name";
  t.WARN_SAME_NAME = "Rows %ld and %ld are both named \"%s\"";
  t.WARN_NAME_BREAKS = "Row %ld \"%s\": the name contains white space or \")\"";
  t.WARN_PAST_DEVICE_END = "Row %ld \"%s\" reaches past the end of the device (%s)";
  t.WARN_KERNEL_REFUSES = "The kernel refuses the whole mtdparts= value: \"%s\"";
  t.WARN_KERNEL_IGNORES_KEY = "The kernel never reads the list: its argument \"%s\" is no \"mtdparts=\" (lower case, \"=\" right after it)";
  t.WARN_KERNEL_IGNORES_END = "The kernel never reads the list: it stands after \"--\", where the kernel's own arguments end";
  t.WARN_KERNEL_IGNORES_LATER = "The kernel never reads the list: a later \"mtdparts=\" argument on the line replaces it";
  t.WARN_KERNEL_IGNORES_DEVICE = "The kernel never reads the list: a later list for the device \"%s\" replaces it";
  t.WARN_KERNEL_READS_OTHERWISE = "The kernel reads the line otherwise than the list shows: %s";
  t.WARN_ERASE_START = "Row %ld \"%s\" starts %s bytes after an erase block: the kernel makes it read-only";
  t.WARN_ERASE_END = "Row %ld \"%s\" ends %s bytes after an erase block: the kernel makes it read-only";
  t.WARN_CMDLINE_TOO_LONG = "The command line is %ld bytes long, more than the %ld the bootloader passes on; the partition list takes %ld";
  t.WARN_LINES_DIFFER = "Line %ld is another CMDLINE line with another partition list: Save writes line %ld's list into it too";
  t.WARN_SAVE_ANYWAY = "Save anyway?";
  t.STR_YES = "&Yes";
  t.STR_NO = "&No";
  t.INFO_REVOKE_OK = "Revoke OK";
  t.INFO_SAVE_OK = "Save OK";
  return t;
}

// The arguments are passed by position, whatever the language, so each format here needs the same
// conversions in the same order as its English counterpart. A translation that reads better with
// the name before the row number still has to keep the row first.
InterfaceTexts MakeChinese() {
  InterfaceTexts t;
  t.APP_TITLE = "QuorvanZonewright";
  t.STR_NAME = wxString::FromUTF8("名字");
  t.STR_OFFSET = wxString::FromUTF8("偏移");
  t.STR_OFFSET_SECTOR = wxString::FromUTF8("扇区偏移");
  t.STR_SIZE = wxString::FromUTF8("大小");
  t.STR_MODIFY = wxString::FromUTF8("修改");
  t.STR_REVOKE = wxString::FromUTF8("撤销");
  t.STR_SAVE = wxString::FromUTF8("保存");
  t.STR_INS_FORWARD = wxString::FromUTF8("向前插入");
  t.STR_INS_BACKWARD = wxString::FromUTF8("向后插入");
  t.STR_DELETE = wxString::FromUTF8("删除");
  t.STR_HIDE = wxString::FromUTF8("隐藏");
  t.STR_SHOW = wxString::FromUTF8("显示");
  t.STR_END = wxString::FromUTF8("结束");
  t.STR_OVERLAP = wxString::FromUTF8("与其他分区重叠");
  t.STR_PAST_END = wxString::FromUTF8("超出设备末尾");
  t.STR_FORCED_READ_ONLY = wxString::FromUTF8("起始或结束位置不在擦除块边界上: 内核会将其设为只读");
  t.STR_FLAGS = wxString::FromUTF8("标志");
  t.STR_FLAG_RO = wxString::FromUTF8("只读 (ro)");
  t.STR_FLAG_LK = wxString::FromUTF8("锁定 (lk)");
  t.STR_FLAG_SLC = wxString::FromUTF8("SLC 模式 (slc)");
  t.STR_MAP_NAME = wxString::FromUTF8("分区");
  t.STR_MAP_SELECT = wxString::FromUTF8("选择");
  t.STR_PAST_END_MARK = wxString::FromUTF8("超出设备末尾");
  t.STATUS_DEVICE = wxString::FromUTF8("设备: %s");
  t.STATUS_DEVICE_UNKNOWN = wxString::FromUTF8("设备大小未知");
  t.STATUS_USED = wxString::FromUTF8("已用: %s");
  t.STATUS_USED_GROWS = wxString::FromUTF8("已用: %s 及设备剩余空间");
  t.STATUS_FREE = wxString::FromUTF8("空闲: %s");
  t.STATUS_ERASE_BLOCK = wxString::FromUTF8("擦除块: %s");
  // The full-width comma carries its own spacing, so no blank follows it, unlike the ", " of the
  // English table.
  t.STATUS_SEPARATOR = wxString::FromUTF8("，");
  t.BLOCK_FIXED = wxString::FromUTF8("%s，%s，位于 %s");
  t.BLOCK_GROWS = wxString::FromUTF8("%s，从 %s 起的设备剩余空间");
  t.BLOCK_HIDDEN = wxString::FromUTF8("隐藏");
  t.BLOCK_READ_ONLY = wxString::FromUTF8("只读");
  t.BLOCK_LOCKED = wxString::FromUTF8("锁定");
  t.BLOCK_SLC = wxString::FromUTF8("SLC 模式");
  t.ASK_SAVE_BEFORE_CLOSE = wxString::FromUTF8("关闭前是否保存对 \"%s\" 的修改?");
  t.ASK_SAVE_BEFORE_OPEN = wxString::FromUTF8("打开其他文件前是否保存对 \"%s\" 的修改?");
  t.CHANGE_RESIZED = wxString::FromUTF8("%s %s → %s");
  t.CHANGE_RENAMED = wxString::FromUTF8("%s 重命名为 %s");
  t.CHANGE_DELETED = wxString::FromUTF8("删除了 %s");
  t.CHANGE_INSERTED_AFTER = wxString::FromUTF8("插入了 %s, 位于 %s 之后");
  t.CHANGE_INSERTED_FIRST = wxString::FromUTF8("插入了 %s, 位于开头");
  t.CHANGE_HIDDEN = wxString::FromUTF8("隐藏了 %s");
  t.CHANGE_SHOWN = wxString::FromUTF8("显示了 %s");
  t.CHANGE_FLAGS = wxString::FromUTF8("%s 标志 %s → %s");
  t.STR_NO_FLAGS = wxString::FromUTF8("无");
  t.STR_REST_OF_DEVICE = wxString::FromUTF8("设备剩余空间");
  // The access key stands in brackets after the word because no Chinese character can be typed as
  // one. The letters are those of the English buttons, so the same keys work in both languages.
  t.STR_ANSWER_SAVE = wxString::FromUTF8("保存(&S)");
  t.STR_ANSWER_DISCARD = wxString::FromUTF8("不保存(&D)");
  t.STR_ANSWER_CANCEL = wxString::FromUTF8("取消(&C)");
  t.ABOUT_DESCRIPTION = wxString::FromUTF8("编辑参数文件 CMDLINE 行中的分区表 (mtdparts)。");
  t.ABOUT_BUILT_WITH = wxString::FromUTF8("基于 %s 构建");
  t.ABOUT_LICENCE = wxString::FromUTF8("保留所有权利。未授予复制、修改或分发本软件的许可; 请咨询版权所有者。");
  t.ERR_SIZE = wxString::FromUTF8("无效大小");
  t.ERR_NAME = wxString::FromUTF8("无效名字");
  t.ERR_NO_SELECT = wxString::FromUTF8("没有选中修改项");
  t.ERR_LOAD = wxString::FromUTF8("加载参数文件失败");
  t.ERR_SAVE = wxString::FromUTF8("保存参数文件失败");
  t.ERR_LAYOUT = wxString::FromUTF8("分区表无法修改");
  t.WARN_DROPPED = wxString::FromUTF8("分区表中的以下内容不是分区, 保存时将被丢弃:");
  t.WARN_LAYOUT_REFUSED = wxString::FromUTF8("内核将拒绝整个分区表, 开发板启动后将没有任何分区:");
  t.WARN_LAYOUT_ACCEPTED = wxString::FromUTF8("内核会接受以下问题, 但分区可能与预期不同:");
  t.WARN_NO_PARTITION = wxString::FromUTF8("没有可见的分区: 分区表将为空");
  t.WARN_SIZE_ZERO = wxString::FromUTF8("第 %ld 行 \"%s\" 的大小为 0");
  t.WARN_GROW_NOT_LAST = wxString::FromUTF8("第 %ld 行 \"%s\" 占用设备的剩余空间, 但不是最后一个可见分区");
  t.WARN_OVERLAP = wxString::FromUTF8("第 %ld 行 \"%s\" 与第 %ld 行 \"%s\" 重叠");
  t.WARN_EMPTY_NAME = wxString::FromUTF8("第 %ld 行没有名字");
  t.WARN_SAME_NAME = wxString::FromUTF8("第 %ld 行与第 %ld 行同名 \"%s\"");
  t.WARN_NAME_BREAKS = wxString::FromUTF8("第 %ld 行 \"%s\" 的名字含有空白字符或 \")\"");
  t.WARN_PAST_DEVICE_END = wxString::FromUTF8("第 %ld 行 \"%s\" 超出设备末尾 (%s)");
  t.WARN_KERNEL_REFUSES = wxString::FromUTF8("内核拒绝整个 mtdparts= 值: \"%s\"");
  t.WARN_KERNEL_IGNORES_KEY = wxString::FromUTF8("内核不会读取该分区表: 其参数 \"%s\" 不是 \"mtdparts=\" (须小写, \"=\" 紧随其后)");
  t.WARN_KERNEL_IGNORES_END = wxString::FromUTF8("内核不会读取该分区表: 它位于 \"--\" 之后, 内核自身的参数在此结束");
  t.WARN_KERNEL_IGNORES_LATER = wxString::FromUTF8("内核不会读取该分区表: 该行中后面的 \"mtdparts=\" 参数取代了它");
  t.WARN_KERNEL_IGNORES_DEVICE = wxString::FromUTF8("内核不会读取该分区表: 后面设备 \"%s\" 的分区表取代了它");
  t.WARN_KERNEL_READS_OTHERWISE = wxString::FromUTF8("内核对该行的读取与列表显示的不同: %s");
  t.WARN_ERASE_START = wxString::FromUTF8("第 %ld 行 \"%s\" 的起始位置超出擦除块边界 %s 字节: 内核会将其设为只读");
  t.WARN_ERASE_END = wxString::FromUTF8("第 %ld 行 \"%s\" 的结束位置超出擦除块边界 %s 字节: 内核会将其设为只读");
  t.WARN_CMDLINE_TOO_LONG = wxString::FromUTF8("命令行长 %ld 字节, 超过引导程序传递的 %ld 字节; 其中分区表占 %ld 字节");
  t.WARN_LINES_DIFFER = wxString::FromUTF8("第 %ld 行是另一条含有不同分区表的 CMDLINE 行: 保存时第 %ld 行的分区表也会写入该行");
  t.WARN_SAVE_ANYWAY = wxString::FromUTF8("仍然保存吗?");
  t.STR_YES = wxString::FromUTF8("是(&Y)");
  t.STR_NO = wxString::FromUTF8("否(&N)");
  t.INFO_REVOKE_OK = wxString::FromUTF8("撤销成功");
  t.INFO_SAVE_OK = wxString::FromUTF8("保存成功");
  return t;
}

// The length is passed along, so the text is not cut at a NUL byte inside it. Bytes that are not
// valid UTF-8 give an empty string.
wxString Utf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

// Picks the sentence for a KernelIgnoresList problem by its cause. Only NoKernelKey and
// LaterDevice have a %s, filled from the problem's detail; the other two are returned as they
// stand, without going through Format.
wxString IgnoredText(const InterfaceTexts& texts, const zonewright::LayoutProblem& problem) {
  switch (problem.cause) {
    case zonewright::IgnoredBecause::NoKernelKey: return wxString::Format(texts.WARN_KERNEL_IGNORES_KEY, Utf8(problem.detail));
    case zonewright::IgnoredBecause::AfterEndOfOptions: return texts.WARN_KERNEL_IGNORES_END;
    case zonewright::IgnoredBecause::LaterArgument: return texts.WARN_KERNEL_IGNORES_LATER;
    case zonewright::IgnoredBecause::LaterDevice: return wxString::Format(texts.WARN_KERNEL_IGNORES_DEVICE, Utf8(problem.detail));
  }
  // Reached only by a value that has no case above. Without a default label the compiler can warn
  // when a new cause is added and not handled.
  return {};
}

}  // namespace

const InterfaceTexts& TextsForLanguage(zonewright::Language language) {
  // Both tables are built on the first call, whichever language is asked for, and live until the
  // program ends, so callers may keep the reference. Any language other than Chinese gets the
  // English table.
  static const InterfaceTexts english = MakeEnglish();
  static const InterfaceTexts chinese = MakeChinese();
  return language == zonewright::Language::Chinese ? chinese : english;
}

wxString LayoutProblemText(const InterfaceTexts& texts, const zonewright::LayoutProblem& problem,
                           std::optional<std::int64_t> device_size) {
  using Kind = zonewright::LayoutProblemKind;
  // The model counts rows from 0 and the user from 1: row 2 is shown as 3. Both numbers are worked
  // out for every kind, though several kinds use only one of them or none.
  const long row = static_cast<long>(problem.row) + 1;
  const long other_row = static_cast<long>(problem.other_row) + 1;
  const wxString name = wxString::FromUTF8(problem.name.data(), problem.name.size());
  const wxString other_name = wxString::FromUTF8(problem.other_name.data(), problem.other_name.size());
  switch (problem.kind) {
    case Kind::NoVisiblePartition:
      return texts.WARN_NO_PARTITION;
    case Kind::SizeZero:
      return wxString::Format(texts.WARN_SIZE_ZERO, row, name);
    case Kind::GrowNotLast:
      return wxString::Format(texts.WARN_GROW_NOT_LAST, row, name);
    case Kind::Overlap:
      // The other row comes first, as the format expects. With row 2 "boot" and other_row 0
      // "uboot" the line reads: Rows 1 "uboot" and 3 "boot" overlap.
      return wxString::Format(texts.WARN_OVERLAP, other_row, other_name, row, name);
    case Kind::EmptyName:
      return wxString::Format(texts.WARN_EMPTY_NAME, row);
    case Kind::DuplicateName:
      // Both rows have the same name, so it is given once, after the two numbers.
      return wxString::Format(texts.WARN_SAME_NAME, other_row, row, name);
    case Kind::NameBreaksList:
      return wxString::Format(texts.WARN_NAME_BREAKS, row, name);
    case Kind::PastDeviceEnd:
      // The only kind that uses device_size. When the caller gave none, ReadableSize is handed 0,
      // so the true size appears only if the caller passes it on.
      return wxString::Format(texts.WARN_PAST_DEVICE_END, row, name, Utf8(zonewright::ReadableSize(device_size.value_or(0))));
    case Kind::KernelRefusesList:
      return wxString::Format(texts.WARN_KERNEL_REFUSES, Utf8(problem.detail));
    case Kind::KernelIgnoresList:
      return IgnoredText(texts, problem);
    case Kind::KernelReadsOtherwise:
      return wxString::Format(texts.WARN_KERNEL_READS_OTHERWISE, Utf8(problem.detail));
    case Kind::EraseUnaligned:
      // at_start chooses between the two sentences, which take the same arguments. The distance is
      // passed as text made by HexText, which is why these formats have %s before "bytes" and not
      // %ld.
      return wxString::Format(problem.at_start ? texts.WARN_ERASE_START : texts.WARN_ERASE_END, row, name,
                              Utf8(zonewright::HexText(static_cast<std::int64_t>(problem.number))));
    case Kind::CmdlineTooLong:
      // The order is length, limit, then the list's share. With number 2100, limit 2048 and
      // other_number 900, the line says 2100 bytes long, more than the 2048 passed on, with the
      // list taking 900.
      return wxString::Format(texts.WARN_CMDLINE_TOO_LONG, static_cast<long>(problem.number),
                              static_cast<long>(problem.limit), static_cast<long>(problem.other_number));
    case Kind::CmdlineLinesDiffer:
      return wxString::Format(texts.WARN_LINES_DIFFER, static_cast<long>(problem.other_line),
                              static_cast<long>(problem.line));
  }
  return {};
}

wxString LayoutWarningText(const InterfaceTexts& texts, const std::vector<zonewright::LayoutProblem>& problems,
                           std::optional<std::int64_t> device_size) {
  // The two groups are collected apart in one pass, so each keeps the order of the problems while
  // the refused ones are still shown first.
  wxString refused;
  wxString accepted;
  // The conditional yields one of the two strings itself, not a copy, so += extends the chosen
  // group. Every line starts with a line break, which also parts the first one from its heading.
  for (const auto& problem : problems) {
    (zonewright::RefusedByKernel(problem.kind) ? refused : accepted) += "\n" + LayoutProblemText(texts, problem, device_size);
  }
  wxString text;
  // An empty group is left out together with its heading. The two line breaks leave a blank line
  // before whatever follows, be it the other group or the question.
  if (!refused.empty()) {
    text += texts.WARN_LAYOUT_REFUSED + refused + "\n\n";
  }
  if (!accepted.empty()) {
    text += texts.WARN_LAYOUT_ACCEPTED + accepted + "\n\n";
  }
  // The question is added in every case; with no problems at all it is the whole text.
  return text + texts.WARN_SAVE_ANYWAY;
}

// Which fields of the change are read depends on its kind: before and after for Resized and
// FlagsChanged, other for Renamed and Inserted, and the name alone for the rest.
wxString PendingChangeText(const InterfaceTexts& texts, const zonewright::PendingChange& change) {
  using Kind = zonewright::PendingChangeKind;
  const wxString name = Utf8(change.name);
  const wxString other = Utf8(change.other);
  // The size column's "-" means nothing in a sentence, so it is replaced by words: a partition
  // "userdata" going from "64MB" to "-" reads in English as userdata 64MB → rest of the device.
  const auto size = [&texts](const std::string& column) { return column == "-" ? texts.STR_REST_OF_DEVICE : Utf8(column); };
  // No flags come as an empty string, which would leave a gap beside the arrow. For "boot" going
  // from no flags to "ro" the English line is boot flags none → ro.
  const auto flags = [&texts](const std::string& words) { return words.empty() ? texts.STR_NO_FLAGS : Utf8(words); };
  switch (change.kind) {
    case Kind::Resized: return wxString::Format(texts.CHANGE_RESIZED, name, size(change.before), size(change.after));
    case Kind::Renamed: return wxString::Format(texts.CHANGE_RENAMED, name, other);
    case Kind::Deleted: return wxString::Format(texts.CHANGE_DELETED, name);
    case Kind::Inserted:
      // An empty other means that no row stands before the new one, so the sentence without a
      // second name is used.
      return other.empty() ? wxString::Format(texts.CHANGE_INSERTED_FIRST, name)
                           : wxString::Format(texts.CHANGE_INSERTED_AFTER, name, other);
    case Kind::Hidden: return wxString::Format(texts.CHANGE_HIDDEN, name);
    case Kind::Shown: return wxString::Format(texts.CHANGE_SHOWN, name);
    case Kind::FlagsChanged: return wxString::Format(texts.CHANGE_FLAGS, name, flags(change.before), flags(change.after));
  }
  return {};
}

wxString PendingEditsText(const InterfaceTexts& texts, const wxString& heading,
                          const std::vector<zonewright::PendingChange>& changes) {
  // This break and the one at the start of each change leave a blank line between heading and
  // list. The text ends with the last change, without a trailing line break.
  wxString text = heading + "\n";
  for (const auto& change : changes) text += "\n" + PendingChangeText(texts, change);
  return text;
}
