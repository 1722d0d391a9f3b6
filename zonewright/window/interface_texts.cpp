#include "interface_texts.h"

namespace {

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
  t.ERR_SIZE = "Invalid Size";
  t.ERR_NAME = "Invalid Name";
  t.ERR_NO_SELECT = "No selected item to modify";
  t.ERR_LOAD = "Loading the parameter file failed";
  t.ERR_SAVE = "Saving the parameter file failed";
  t.ERR_LAYOUT = "The partition list cannot be changed";
  t.WARN_DROPPED = "These pieces of the partition list are not partitions and will be dropped on save:";
  t.WARN_LAYOUT_REFUSED = "The kernel would refuse the whole partition list, and the board would start with no partitions:";
  t.WARN_LAYOUT_ACCEPTED = "The kernel would accept these, but the partitions may not be what you expect:";
  t.WARN_NO_PARTITION = "No partition is visible: the list would be empty";
  t.WARN_SIZE_ZERO = "Row %ld \"%s\" has size 0";
  t.WARN_GROW_NOT_LAST = "Row %ld \"%s\" takes the rest of the device but is not the last visible partition";
  t.WARN_OVERLAP = "Rows %ld \"%s\" and %ld \"%s\" overlap";
  t.WARN_EMPTY_NAME = "Row %ld has no name";
  t.WARN_SAME_NAME = "Rows %ld and %ld are both named \"%s\"";
  t.WARN_NAME_BREAKS = "Row %ld \"%s\": the name contains white space, \")\" or a quotation mark";
  t.WARN_PAST_DEVICE_END = "Row %ld \"%s\" reaches past the end of the device";
  t.WARN_SAVE_ANYWAY = "Save anyway?";
  t.STR_YES = "&Yes";
  t.STR_NO = "&No";
  t.INFO_REVOKE_OK = "Revoke OK";
  t.INFO_SAVE_OK = "Save OK";
  return t;
}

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
  t.WARN_NAME_BREAKS = wxString::FromUTF8("第 %ld 行 \"%s\" 的名字含有空白字符, \")\" 或引号");
  t.WARN_PAST_DEVICE_END = wxString::FromUTF8("第 %ld 行 \"%s\" 超出设备末尾");
  t.WARN_SAVE_ANYWAY = wxString::FromUTF8("仍然保存吗?");
  t.STR_YES = wxString::FromUTF8("是(&Y)");
  t.STR_NO = wxString::FromUTF8("否(&N)");
  t.INFO_REVOKE_OK = wxString::FromUTF8("撤销成功");
  t.INFO_SAVE_OK = wxString::FromUTF8("保存成功");
  return t;
}

}  // namespace

const InterfaceTexts& TextsForLanguage(zonewright::Language language) {
  static const InterfaceTexts english = MakeEnglish();
  static const InterfaceTexts chinese = MakeChinese();
  return language == zonewright::Language::Chinese ? chinese : english;
}

wxString LayoutProblemText(const InterfaceTexts& texts, const zonewright::LayoutProblem& problem) {
  using Kind = zonewright::LayoutProblemKind;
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
      return wxString::Format(texts.WARN_OVERLAP, other_row, other_name, row, name);
    case Kind::EmptyName:
      return wxString::Format(texts.WARN_EMPTY_NAME, row);
    case Kind::DuplicateName:
      return wxString::Format(texts.WARN_SAME_NAME, other_row, row, name);
    case Kind::NameBreaksList:
      return wxString::Format(texts.WARN_NAME_BREAKS, row, name);
    case Kind::PastDeviceEnd:
      return wxString::Format(texts.WARN_PAST_DEVICE_END, row, name);
  }
  return {};
}

wxString LayoutWarningText(const InterfaceTexts& texts, const std::vector<zonewright::LayoutProblem>& problems) {
  wxString refused;
  wxString accepted;
  for (const auto& problem : problems) {
    (zonewright::RefusedByKernel(problem.kind) ? refused : accepted) += "\n" + LayoutProblemText(texts, problem);
  }
  wxString text;
  if (!refused.empty()) {
    text += texts.WARN_LAYOUT_REFUSED + refused + "\n\n";
  }
  if (!accepted.empty()) {
    text += texts.WARN_LAYOUT_ACCEPTED + accepted + "\n\n";
  }
  return text + texts.WARN_SAVE_ANYWAY;
}
