// zonewright's window on a parameter file of 10,000 partitions: how long a real ParamFrameEx takes
// to load and show the rows, and to answer a Modify, a Delete and a Save on them, each measured
// until the list has been laid out and painted again. The model's share of each operation is
// timed beside it, on the same rows, so the window's own cost can be read off.
//
// Run it under a virtual X server (scripts/bench-zonewright.sh). It prints a table and exits with
// status 0 whether or not a target is met: it measures, it does not test. It exits with 1 only
// when it could not measure (no display, or an operation did not do what it should).
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <wx/app.h>
#include <wx/filepicker.h>
#include <wx/image.h>
#include <wx/init.h>

#include "param_frame_ex.h"
#include "parameter_file.h"
#include "partition_editing.h"
#include "partition_row.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t PARTITIONS = 10000;
// A gap before every 500th entry, shown as a hidden row, so grey rows are drawn too.
constexpr std::size_t GAP_EVERY = 500;
constexpr int REPETITIONS = 9;
constexpr double LOAD_TARGET_MS = 200.0;
constexpr double EDIT_TARGET_MS = 50.0;

// A fresh directory, removed with everything in it when the object goes away.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zonewright-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string SectorText(std::uint64_t sectors) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%08" PRIX64, sectors);
  return buffer;
}

// A parameter file whose CMDLINE line lists PARTITIONS entries: sizes cycle through whole MB,
// whole KB and an odd number of sectors, a gap precedes every GAP_EVERY-th entry, and the last
// entry grows to the end of the device.
std::string LargeParameterText() {
  constexpr std::uint64_t sizes[] = {0x2000, 0x400, 0x800, 0x7};  // 4MB, 512KB, 1MB, 3.5KB
  std::string list;
  std::uint64_t offset = 0x2000;
  for (std::size_t i = 0; i < PARTITIONS; ++i) {
    if (i > 0 && i % GAP_EVERY == 0) offset += 0x800;
    char name[32];
    std::snprintf(name, sizeof name, "part%05zu", i);
    if (i > 0) list += ',';
    if (i + 1 == PARTITIONS) {
      list += "-@" + SectorText(offset) + "(userdata)";
      break;
    }
    const std::uint64_t size = sizes[i % std::size(sizes)];
    list += SectorText(size) + "@" + SectorText(offset) + "(" + name + ")";
    offset += size;
  }
  return "FIRMWARE_VER:8.1\n"
         "MACHINE_MODEL:QV3288\n"
         "MAGIC: 0x5041524B\n"
         "# the partition list of the board\n"
         "CMDLINE:console=ttyFIQ0 init=/init mtdparts=qv_nand:" + list + " rootwait\n";
}

class BenchFrame : public ParamFrameEx {
 public:
  explicit BenchFrame(const wxString& program_dir) : ParamFrameEx(nullptr, program_dir) {}

  using ParamFrameEx::_session;
  using ParamFrameEx::m_button_modify;
  using ParamFrameEx::m_button_save;
  using ParamFrameEx::m_filepicker_param;
  using ParamFrameEx::m_listCtrl_partition;
  using ParamFrameEx::m_mm_delete;
  using ParamFrameEx::m_radio_size_mb;
  using ParamFrameEx::m_text_name;
  using ParamFrameEx::m_text_size;

  std::vector<wxString> messages;

 protected:
  // A message box would wait for a click; the bench only needs to know what was said.
  void ShowMessage(const wxString& text, long) override { messages.push_back(text); }
  bool AskYesNo(const wxString& text) override {
    messages.push_back(text);
    return false;
  }
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "zonewright_bench: %s\n", what.c_str());
  std::exit(1);
}

void Check(bool condition, const std::string& what) {
  if (!condition) Fail(what);
}

void ReportToolkitAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg) {
  std::fprintf(stderr, "toolkit assert at %s:%d in %s: %s %s\n", static_cast<const char*>(file.utf8_str()),
               line, static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
               static_cast<const char*>(msg.utf8_str()));
  std::exit(1);
}

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t middle = samples.size() / 2;
  return samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2.0;
}

double MillisecondsOf(const std::function<void()>& step) {
  const auto start = Clock::now();
  step();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The median of REPETITIONS runs of `timed`, each after an untimed `prepare`.
double MedianMs(const std::function<void()>& prepare, const std::function<void()>& timed) {
  std::vector<double> samples;
  for (int i = 0; i < REPETITIONS; ++i) {
    prepare();
    samples.push_back(MillisecondsOf(timed));
  }
  return Median(samples);
}

// Lets the toolkit deliver what is pending, as the event loop does between user actions.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->Yield(true);
    usleep(5000);
  }
}

class Bench {
 public:
  Bench() {
    fs::copy(fs::path(ZONEWRIGHT_RESOURCE_DIR) / "icon", program_dir_ / "icon", fs::copy_options::recursive);
    WriteText(program_dir_ / "config.json", R"({"APP_VERSION": "v1.0", "LANGUAGE": "eng"})");
    WriteText(parameter_, LargeParameterText());
    OpenWindow();
  }

  ~Bench() { CloseWindow(); }

  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  void Run() {
    std::vector<zonewright::PartitionRow> model_rows;
    const double model_load = MedianMs([] {}, [&] {
      const auto table = zonewright::LoadParameterFile(parameter_);
      Check(table && table->records.size() > PARTITIONS, "the model did not read the partitions");
      model_rows = zonewright::RecordsToRows(table->records);
    });
    std::size_t middle = model_rows.size() / 2;
    while (model_rows[middle].Hidden()) ++middle;

    // Each load goes into a fresh window: reloading the rows already shown would redraw nothing.
    const double load = MedianMs([&] { OpenWindow(); }, [&] { Load(); });
    Check(static_cast<std::size_t>(frame_->m_listCtrl_partition->GetItemCount()) == model_rows.size(),
          "the window does not show every row");

    // The model's rows stay as loaded, so one size that no row has makes every run a resize; the
    // window's rows keep the last size, so it alternates.
    const double model_modify = MedianMs([] {}, [&] {
      const auto modified = zonewright::ModifyPartition(model_rows, middle, "resized", "6", zonewright::SizeUnit::MB);
      Check(modified && modified->kind == zonewright::ModifyKind::Resized, "the model did not resize");
    });
    int size_mb = 4;
    const double modify = MedianMs([&] { size_mb = size_mb == 4 ? 5 : 4; }, [&] { SelectAndModify(size_mb); });

    const double model_delete = MedianMs([] {}, [&] {
      Check(zonewright::DeletePartition(model_rows, middle).has_value(), "the model did not delete");
    });
    const double remove = MedianMs([] {}, [&] { SelectAndDelete(); });

    const double model_save = MedianMs([] {}, [&] {
      Check(zonewright::SaveParameterFile(parameter_, model_rows).has_value(),
            "the model did not save");
    });
    const double save = MedianMs([] {}, [&] { Save(); });

    std::printf("zonewright on %zu partitions (%zu rows with the hidden gaps), medians of %d runs, ms\n\n",
                PARTITIONS, model_rows.size(), REPETITIONS);
    std::printf("| operation | window, until drawn | model alone | target | met |\n");
    std::printf("| --- | ---: | ---: | ---: | --- |\n");
    PrintRow("load + show (file picker)", load, model_load, LOAD_TARGET_MS);
    PrintRow("select + Modify (resize middle row)", modify, model_modify, EDIT_TARGET_MS);
    PrintRow("select + Delete (middle row)", remove, model_delete, EDIT_TARGET_MS);
    PrintRow("Save", save, model_save, EDIT_TARGET_MS);
    std::printf("\nmodel alone: LoadParameterFile + RecordsToRows; ModifyPartition; DeletePartition; "
                "SaveParameterFile, on the rows as loaded\n");
  }

 private:
  static void PrintRow(const char* operation, double window_ms, double model_ms, double target_ms) {
    std::printf("| %s | %.1f | %.1f | < %.0f | %s |\n", operation, window_ms, model_ms, target_ms,
                window_ms < target_ms ? "met" : "not met");
  }

  // A window just started, with an empty list, as the user has it before choosing a file.
  void OpenWindow() {
    CloseWindow();
    frame_ = new BenchFrame(wxString(program_dir_.path().string()));
    Check(frame_->Start(), "the window did not start");
    frame_->Show();
    // Every paint of the list's own windows (its rows and its header) is counted, so a step is
    // known to have drawn the rows again.
    for (wxWindow* child : frame_->m_listCtrl_partition->GetChildren())
      child->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
        ++paints_;
        event.Skip();
      });
    Settle();
  }

  void CloseWindow() {
    if (frame_ == nullptr) return;
    frame_->Destroy();
    wxTheApp->ProcessIdle();  // deletes the frame
    frame_ = nullptr;
  }

  // Runs the toolkit's idle work (where the list lays its rows out) and paints the window now.
  // Save shows no rows again, so only the others must have painted the list.
  void Draw(bool rows_changed = true) {
    const long before = paints_;
    wxTheApp->ProcessIdle();
    frame_->Update();
    Check(!rows_changed || paints_ > before, "the list was not painted again");
  }

  // The file picker's event, as when the user chooses the file.
  void Load() {
    wxFileDirPickerEvent event(wxEVT_FILEPICKER_CHANGED, frame_->m_filepicker_param,
                               frame_->m_filepicker_param->GetId(), wxString(parameter_.string()));
    frame_->m_filepicker_param->ProcessWindowEvent(event);
    Draw();
    Check(frame_->m_listCtrl_partition->GetItemCount() > static_cast<int>(PARTITIONS) && !frame_->_session.Changed(),
          "loading did not show the partitions");
  }

  void Select(long row) {
    frame_->m_listCtrl_partition->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }

  void Click(wxWindow* control, wxEventType type) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    control->ProcessWindowEvent(event);
  }

  long MiddleRow() const {
    const wxListCtrl* list = frame_->m_listCtrl_partition;
    long row = list->GetItemCount() / 2;
    while (list->GetItemData(row) == zonewright::HIDE_MAGIC) ++row;
    return row;
  }

  // Selecting fills the fields from the row (KB or MB chosen by the row); the typed size is in MB.
  void SelectAndModify(int size_mb) {
    const long row = MiddleRow();
    Select(row);
    frame_->m_text_size->ChangeValue(wxString::Format("%d", size_mb));
    frame_->m_radio_size_mb->SetValue(true);
    Click(frame_->m_button_modify, wxEVT_BUTTON);
    Draw();
    Check(frame_->m_listCtrl_partition->GetItemText(row, 3) == wxString::Format("%dMB", size_mb) &&
              frame_->messages.empty(),
          "Modify did not resize the row");
  }

  void SelectAndDelete() {
    const int before = frame_->m_listCtrl_partition->GetItemCount();
    Select(MiddleRow());
    wxCommandEvent event(wxEVT_MENU, frame_->m_mm_delete->GetId());
    event.SetEventObject(frame_);
    frame_->ProcessWindowEvent(event);
    Draw();
    Check(frame_->m_listCtrl_partition->GetItemCount() == before - 1 && frame_->messages.empty(),
          "Delete did not remove the row");
  }

  void Save() {
    Click(frame_->m_button_save, wxEVT_BUTTON);
    Draw(/*rows_changed=*/false);
    Check(frame_->messages.size() == 1 && !frame_->_session.Changed(), "Save did not succeed");
    frame_->messages.clear();
  }

  TempDir program_dir_;
  TempDir data_dir_;
  fs::path parameter_ = data_dir_ / "parameter.txt";
  BenchFrame* frame_ = nullptr;
  long paints_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  wxSetAssertHandler(ReportToolkitAssert);
  wxApp::SetInstance(new wxApp());  // a GUI application; without it the toolkit starts a console one
  if (!wxEntryStart(argc, argv)) Fail("the toolkit cannot start: no X display (run under xvfb-run)");
  int status = 0;
  if (wxTheApp->CallOnInit()) {
    wxInitAllImageHandlers();
    {
      Bench bench;
      bench.Run();
    }
  } else {
    status = 1;
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  return status;
}
