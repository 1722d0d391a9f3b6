/*
 * Runs the dump, apply and edit actions on one parameter file. OpenParameter reads the bytes and
 * opens an EditingSession on the same path; RunDump prints the session's rows as a script. RunEdit
 * copies the rows, changes them by a script or by operations in turn, and passes both states to
 * Finish. Finish renders each state over the original bytes, checks the new text, and only then
 * makes the backup and saves. Until that point the changes live in the session alone, so a failure
 * on the way leaves the file as it was.
 */
#include "edit_command.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "editing_session.h"
#include "layout_script.h"
#include "message_text.h"
#include "parameter_file.h"
#include "parameter_input.h"
#include "path_text.h"

namespace zonewright {
namespace {

// A parameter file open in an editing session, with the bytes it held when it was read.
struct OpenedParameter {
  std::filesystem::path path;
  EditingSession session;
  qv::byte_vector original;
  std::string device;
  std::vector<std::string> dropped;  // pieces of the list that are no entries: a write drops them
};

qv::result<OpenedParameter> OpenParameter(const std::string& file) {
  OpenedParameter opened{qv::path_from_utf8(file), {}, {}, {}, {}};
  opened.original = QV_TRY(qv::read_file(opened.path));
  const auto lines = CmdlineLines(AsText(opened.original));
  opened.dropped = QV_TRY(opened.session.Open(opened.path)).dropped_pieces;
  // A list without entries opens no session (as in the window): it dumps as a script without rows.
  if (lines.empty())
    return qv::fail(qv::shown(opened.path) + " has no CMDLINE line with a partition list (mtdparts=DEVICE:...)");
  // front() relies on the empty case having returned above; if there are several lines, the first
  // one names the device.
  opened.device = DeviceOfCmdline(lines.front().text);
  return opened;
}

void SayDropped(const OpenedParameter& opened, std::ostream& err) {
  for (const auto& piece : opened.dropped)
    SayWarning(err, qv::quoted_for_message(piece) + " in the list of " + qv::shown(opened.path) +
                        " is no partition entry: it is not in the rows, and a write drops it");
}

// Takes out the hidden records but keeps the order. Finish calls it after RowsToRecords has
// converted the whole list, so hidden rows still take part in that conversion.
std::vector<PartitionRecord> Visible(const std::vector<PartitionRecord>& records) {
  std::vector<PartitionRecord> visible;
  std::copy_if(records.begin(), records.end(), std::back_inserter(visible),
               [](const PartitionRecord& record) { return !record.hide; });
  return visible;
}

// The row an operation names: a row's name (with or without the ":grow" the rows add), or "mtdN",
// the N-th row that is written (counted from 0).
qv::result<std::size_t> RowNamed(const std::vector<PartitionRow>& rows, std::string_view name) {
  // All matches are collected, because a name that two rows share has to be refused rather than
  // settled by whichever row comes first.
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string& shown = rows[i].columns[COLUMN_NAME];
    // "rootfs:grow" answers to "rootfs" too. The test for more than 5 characters keeps a row
    // called just ":grow" from matching an empty name.
    const bool grow_suffix = shown.size() > 5 && shown.ends_with(":grow") && shown.substr(0, shown.size() - 5) == name;
    if (shown == name || grow_suffix) found.push_back(i);
  }
  // A real name goes before the numbered form: a partition actually called "mtd2" is found here,
  // whatever its position.
  if (found.size() == 1) return found.front();
  if (found.size() > 1)
    return qv::fail(std::to_string(found.size()) + " partitions are named " + qv::quoted_for_message(name) + ": name one as mtdN");
  std::size_t wanted = 0;
  const std::string_view number = name.substr(std::min<std::size_t>(3, name.size()));
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), wanted);
  // The digits must fill the rest of the name: "mtd" has none, "mtd2x" stops early and a number
  // too large for size_t sets the error, so all three end in the failure below.
  if (name.starts_with("mtd") && !number.empty() && error == std::errc() && end == number.data() + number.size()) {
    std::size_t mtd = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Hidden rows take no number: with boot, misc (hidden) and kernel, "mtd1" is kernel, at
      // index 2.
      if (rows[i].Hidden()) continue;
      if (mtd++ == wanted) return i;
    }
  }
  return qv::fail("no partition is named " + qv::quoted_for_message(name));
}

qv::result<void> Edited(const EditResult<RowChange>& result) {
  if (!result) return qv::fail(result.error().reason);
  return {};
}

// Modify on a row just inserted, with the operation's name and size. A new last row grows to the
// end whatever the size: the window's user types only its name there, which Modify takes as it is.
qv::result<void> NameAndSize(EditingSession& session, std::size_t row, const EditOperation& operation) {
  if (row + 1 == session.Rows().size()) {
    const SelectionFields fields = FieldsOfRow(session.Rows()[row]);
    return Edited(session.Modify(row, operation.new_name, fields.size, fields.unit));
  }
  return Edited(session.Resize(row, operation.new_name, operation.size));
}

// One operation, as the window's handlers run it on the session.
qv::result<void> RunOperation(EditingSession& session, const EditOperation& operation, std::ostream& err) {
  // The name is looked up in the rows as the earlier operations left them: after "mtd1" is
  // deleted, the former "mtd2" answers to "mtd1".
  const std::size_t row = QV_TRY(RowNamed(session.Rows(), operation.name));
  const auto& rows = session.Rows();
  // Worked out before any insertion, so it speaks of the named row; NameAndSize asks again once
  // the new row is in place.
  const bool last = row + 1 == rows.size();
  switch (operation.verb) {
    case EditVerb::Resize:
      if (operation.size == GROW_SIZE && !last) return qv::fail("only the last partition takes the rest of the device (-)");
      if (last && operation.size != GROW_SIZE)
        SayWarning(err, "resize " + qv::quoted_for_message(operation.name) + ": the last partition keeps taking the rest of the device");
      return Edited(session.Resize(row, rows[row].columns[COLUMN_NAME], operation.size));
    case EditVerb::Rename: {
      // The row's own size and unit go back in, which leaves the name as the one thing Modify is
      // asked to change.
      const SelectionFields fields = FieldsOfRow(rows[row]);
      return Edited(session.Modify(row, operation.new_name, fields.size, fields.unit));
    }
    case EditVerb::Delete:
      return Edited(session.Delete(row));
    // A row put before another cannot be the last one, so "-" is refused here whichever row is
    // named.
    case EditVerb::InsertBefore:
      // Insert Forward on the row, then Modify on the new row with the name and size.
      if (operation.size == GROW_SIZE) return qv::fail("only the last partition takes the rest of the device (-)");
      QV_TRY(Edited(session.InsertForward(row)));
      // The new row has taken the index of the named row, which moved one down, so `row` now means
      // the new one.
      return NameAndSize(session, row, operation);
    case EditVerb::InsertAfter:
      // Insert Backward on the row, then Modify on the new row; after the last row it grows.
      if (operation.size == GROW_SIZE && !last) return qv::fail("only the last partition takes the rest of the device (-)");
      QV_TRY(Edited(session.InsertBackward(row)));
      return NameAndSize(session, row + 1, operation);
    case EditVerb::Hide:
      session.SetHidden(row, true);
      return {};
    // RowNamed gives hidden rows no mtdN number, so a hidden row can be shown again only by its
    // name.
    case EditVerb::Show:
      session.SetHidden(row, false);
      return {};
    case EditVerb::Flags:
      session.SetFlags(row, operation.flags);
      return {};
  }
  return {};
}

// Stops at the first failure. The operations before it have already changed the session by then,
// and RunEdit ends without saving it.
qv::result<void> RunOperations(EditingSession& session, const std::vector<EditOperation>& operations,
                               std::ostream& err) {
  for (const auto& operation : operations) {
    QV_TRY_IN(operation.word + " " + qv::quoted_for_message(operation.name), RunOperation(session, operation, err));
  }
  return {};
}

qv::result<std::string> ReadScript(const std::string& script, std::istream& in) {
  if (script != "-") {
    const auto bytes = QV_TRY(qv::read_file(qv::path_from_utf8(script)));
    return std::string(AsText(bytes));
  }
  std::string text;
  char buffer[4096];
  // The last block is usually short: read() then fails, but gcount() still reports its bytes. An
  // input of 5000 bytes comes as 4096 and 904, and a third read with a count of 0 ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Tested after each block, so an endless input is stopped at most one block past the limit.
    if (text.size() > qv::TEXT_FILE_LIMIT)
      return qv::fail("the layout script on standard input is larger than " + std::to_string(qv::TEXT_FILE_LIMIT) + " bytes");
  }
  // The loop ends in the same way at the end of the input and on a read error; bad() tells the
  // error apart.
  if (in.bad()) return qv::fail("cannot read the layout script from standard input");
  return text;
}

qv::result<void> ApplyScript(OpenedParameter& opened, const std::string& script, std::istream& in, std::ostream& err) {
  const std::string name = script == "-" ? std::string("standard input") : qv::escape_for_message(script);
  const std::string text = QV_TRY_IN(name, ReadScript(script, in));
  const auto layout = QV_TRY(qv::within(name, ParseLayoutScript(text)));
  for (const auto& warning : layout.warnings) SayWarning(err, name + ": " + warning);
  // A script that names no device fits any list, but one that does must name the device of this
  // list.
  if (!layout.device.empty() && layout.device != opened.device)
    return qv::fail(name + " is for the device " + qv::quoted_for_message(layout.device) + ", the list of " + qv::shown(opened.path) +
                    " for " + qv::quoted_for_message(opened.device));
  return Edited(opened.session.Replace(layout.records));
}

bool Refused(const LayoutReport& report) {
  return std::any_of(report.problems.begin(), report.problems.end(), [](const ReportedProblem& p) { return p.fatal; });
}

qv::result<void> WriteBackup(const OpenedParameter& opened, const std::string& copy) {
  const auto path = qv::path_from_utf8(copy);
  // The save that follows would overwrite such a copy and leave no old bytes anywhere.
  if (qv::same_file(path, opened.path))
    return qv::fail("--backup: " + qv::shown(path) + " is the parameter file itself");
  QV_TRY_IN("--backup", qv::check_output_path(path));
  const auto& bytes = opened.original;
  QV_TRY_IN("cannot write the backup", qv::write_file_atomic(path, {bytes.data(), bytes.size()}));
  return {};
}

// What --apply and --edit end with: the check of the new list, and the write as the window's Save.
CommandStatus Finish(OpenedParameter& opened, const std::vector<PartitionRow>& before, const CommandLine& line,
                     std::ostream& out, std::ostream& err) {
  const auto fail = [&err](const qv::failure& failure) {
    SayError(err, failure.full_text());
    return CommandStatus::Unusable;
  };
  const std::string_view original = AsText(opened.original);
  // The file as a save of these rows writes it: hidden rows are not in it.
  const auto written_of = [original](const std::vector<PartitionRow>& rows) -> qv::result<std::string> {
    return RewriteParameterText(original, Visible(QV_TRY(RowsToRecords(rows))));
  };
  // A save can differ from the file even without an edit, for instance by dropped pieces.
  // Comparing two rendered texts keeps that difference from counting as a change.
  const auto written_now = written_of(before);
  if (!written_now) return fail(written_now.error());
  const auto written_after = written_of(opened.session.Rows());
  if (!written_after) return fail(written_after.error());
  const std::string& written = *written_after;
  // The check works on the text that would be written, read back, and not on the rows, so hidden
  // rows play no part in it.
  const auto table = ParseParameterText(written);
  if (!table) return fail(table.error());
  const auto inputs = CheckInputsOf(line.check);
  if (!inputs) return fail(inputs.error());
  const auto report = ReportLayout(written, *table, *inputs);
  if (!report) return fail(report.error());
  // The list would not change when the save writes what it would write without the edit.
  const bool unchanged = written == *written_now;

  // Leaves before the refusal test and the backup, so a list that would be refused is still shown
  // in full with its report.
  if (line.write.no_act) {
    out << "old: " << CmdlineLines(original).front().text << "\n";
    out << "new: " << CmdlineLines(written).front().text << "\n\n";
    out << ReportText(*report);
    if (unchanged) out << "no change\n";
    return StatusOf(*report);
  }
  // With nothing to write, no backup is made and no refusal is raised; problems the list already
  // had still show in the status.
  if (unchanged) {
    out << "no change\n";
    return StatusOf(*report);
  }
  if (Refused(*report) && !line.write.force) {
    out << ReportText(*report);
    SayError(err, "the kernel would refuse the new list, so " + qv::shown(opened.path) +
                      " is not written (--force writes it)");
    return CommandStatus::Problems;
  }
  // A list without entries opens no session, so Save would have no file. This stands before the
  // backup so that none is made for a write that cannot follow.
  if (opened.session.File().empty()) {
    SayError(err, qv::shown(opened.path) + "'s partition list has no entry, and only a list with one can be edited");
    return CommandStatus::Unusable;
  }
  // The backup must succeed first; if it fails, the parameter file has not been touched yet.
  if (line.write.backup) {
    if (const auto backup = WriteBackup(opened, *line.write.backup); !backup) return fail(backup.error());
  }
  if (const auto saved = opened.session.Save(); !saved) return fail(saved.error());
  out << ReportText(*report);
  out << "wrote " << qv::shown(opened.path) << "\n";
  return StatusOf(*report);
}

}  // namespace

CommandStatus RunDump(const std::string& file, std::ostream& out, std::ostream& err) {
  auto opened = OpenParameter(file);
  if (!opened) {
    SayError(err, opened.error().full_text());
    return CommandStatus::Unusable;
  }
  SayDropped(*opened, err);
  // Visible is not applied here, so the dump is given the hidden rows as well.
  const auto records = RowsToRecords(opened->session.Rows());
  if (!records) {
    SayError(err, records.error().full_text());
    return CommandStatus::Unusable;
  }
  out << LayoutScriptText(opened->device, *records);
  return CommandStatus::Clean;
}

CommandStatus RunEdit(const CommandLine& line, std::istream& in, std::ostream& out, std::ostream& err) {
  auto opened = OpenParameter(line.check.files.front());
  if (!opened) {
    SayError(err, opened.error().full_text());
    return CommandStatus::Unusable;
  }
  SayDropped(*opened, err);
  // A copy, since the edits below change the session's rows and Finish needs them as they were.
  const std::vector<PartitionRow> before = opened->session.Rows();
  const auto edited = line.action == CommandLineAction::Apply ? ApplyScript(*opened, line.script, in, err)
                                                              : RunOperations(opened->session, line.operations, err);
  if (!edited) {
    SayError(err, edited.error().full_text() + "; nothing is written");
    return CommandStatus::Unusable;
  }
  return Finish(*opened, before, line, out, err);
}

}  // namespace zonewright
