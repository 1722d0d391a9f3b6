#pragma once
// The map of the partitions: a strip of blocks above the list, one per row, drawn from the same
// rows as the list. A click on a block asks for its row to be selected (EVT_PARTITION_MAP_ROW);
// a right click asks for it too and then for the context menu (wxEVT_CONTEXT_MENU). It is a Tab
// stop: Left, Right, Home and End ask for the block beside, the first or the last, and Shift+F10
// or the Menu key for the context menu (its position then wxDefaultPosition). The window
// that owns the map does the selecting and tells the map which row is selected. Once the device's
// size is known the strip spans the device, and what lies past its end is crossed out in red
// behind a red line where the device ends.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <wx/event.h>
#include <wx/window.h>

#include "partition_map_layout.h"
#include "partition_row.h"

// A block was clicked: GetInt() is its row.
wxDECLARE_EVENT(EVT_PARTITION_MAP_ROW, wxCommandEvent);

// The words of the tooltips, in the window's language.
struct PartitionMapTexts {
  wxString size;
  wxString offset;
  wxString end;
  wxString overlap;
  wxString past_end;
  wxString forced_read_only;
  wxString read_only;
  wxString name;    // of the strip, for accessibility tools
  wxString select;  // what choosing a block does, for them too
};

class PartitionMap : public wxWindow {
 public:
  // Wide enough to see and to click; the selection frame still leaves the fill visible.
  static constexpr int MIN_BLOCK_WIDTH = 10;

  explicit PartitionMap(wxWindow* parent, wxWindowID id = wxID_ANY);

  void SetTexts(const PartitionMapTexts& texts);
  const PartitionMapTexts& Texts() const { return _texts; }
  // The size of the device and of its erase block in bytes, when known.
  void SetDevice(std::optional<std::int64_t> device_size, std::optional<std::int64_t> erase_size = std::nullopt);
  // The rows the list shows, and its selected row.
  void ShowRows(const std::vector<zonewright::PartitionRow>& rows, std::optional<std::size_t> selected);
  void ShowSelection(std::optional<std::size_t> selected);

  const std::vector<zonewright::MapBlock>& Blocks() const { return _blocks; }
  std::optional<std::size_t> Selected() const { return _selected; }
  // The block of `row` in client coordinates; empty when there is no such row.
  wxRect BlockRect(std::size_t row) const;
  std::optional<std::size_t> RowAt(const wxPoint& point) const;
  // What the pointer shows over the block of `row`: name, size, offset, end, and what is wrong.
  wxString TooltipText(std::size_t row) const;
  // The name drawn in the block of `row`, shortened with an ellipsis to fit; empty when not even
  // its first letter fits (the tooltip and the status line still name it).
  wxString LabelOf(std::size_t row) const;
  // Asks for the row of a block to be selected, as a click on the block does.
  void ChooseRow(std::size_t row);

 protected:
  wxSize DoGetBestClientSize() const override;

 private:
  void LayOut();
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnFocus(wxFocusEvent& event);
  void ShowTooltipFor(std::optional<std::size_t> row);

  std::vector<zonewright::PartitionRow> _rows;
  std::vector<zonewright::MapBlock> _blocks;
  std::optional<std::size_t> _selected;
  std::optional<std::size_t> _tooltip_row;
  std::optional<std::int64_t> _device_size;
  std::optional<std::int64_t> _erase_size;
  PartitionMapTexts _texts{"Size", "Offset", "End", "Overlaps another partition", "Reaches past the end of the device",
                           "Starts or ends inside an erase block: the kernel makes it read-only", "Read-only (ro)",
                           "Partitions", "Select"};
};
