#include "partition_map.h"

#include <algorithm>

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#if wxUSE_ACCESSIBILITY
#include "partition_map_accessible.h"
#endif

wxDEFINE_EVENT(EVT_PARTITION_MAP_ROW, wxCommandEvent);

namespace {

using zonewright::MapBlock;

constexpr int LABEL_PADDING = 4;
constexpr int SELECTION_WIDTH = 3;
// Of the strip, what a partition growing to the end of the device gets, whatever its real size.
constexpr int GROW_SHARE = 5;
// The open end of such a partition: its last pixels fade into the strip.
constexpr int FADE_WIDTH = 24;

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

// Light fills under black text, readable in any desktop theme. Neighbouring partitions take
// turns between two fills so that their border is seen even in a narrow block.
struct BlockStyle {
  wxColour fill;
  wxColour edge;
  int edge_width = 1;
  bool hatched = false;   // hidden rows, gaps included: not written into the file
  bool open_end = false;  // grows to the end of a device of unknown size
};

BlockStyle StyleOf(const MapBlock& block, std::size_t visible_index, bool device_size_known) {
  BlockStyle style;
  style.edge = wxColour(80, 80, 80);
  style.open_end = block.grow && !device_size_known;
  if (block.hidden) {
    style.fill = wxColour(210, 210, 210);
    style.hatched = true;
  } else if (block.overlaps) {
    style.fill = wxColour(245, 170, 170);
    style.edge = wxColour(200, 0, 0);
    style.edge_width = 2;
  } else {
    style.fill = visible_index % 2 == 0 ? wxColour(170, 204, 240) : wxColour(188, 228, 178);
  }
  return style;
}

wxColour TextColour() { return *wxBLACK; }
wxColour HatchColour() { return wxColour(110, 110, 110); }
wxColour PastEndColour() { return wxColour(200, 0, 0); }
wxColour ForcedReadOnlyColour() { return wxColour(200, 110, 0); }
wxColour ReadOnlyColour() { return wxColour(40, 40, 40); }
wxColour StripColour() { return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW); }

// The part of a block that is not faded out: the label goes there.
wxRect SolidPart(const wxRect& rect, const BlockStyle& style) {
  wxRect solid = rect;
  if (style.open_end) solid.width = rect.width - std::min(FADE_WIDTH, rect.width / 3);
  return solid;
}

void DrawEdges(wxDC& dc, const wxRect& rect, bool open_end) {
  dc.DrawLine(rect.GetLeftTop(), rect.GetRightTop());
  dc.DrawLine(rect.GetLeftBottom(), rect.GetRightBottom());
  dc.DrawLine(rect.GetLeftTop(), rect.GetLeftBottom());
  if (!open_end) dc.DrawLine(rect.GetRightTop(), rect.GetRightBottom());
}

void DrawFill(wxDC& dc, const wxRect& rect, const BlockStyle& style) {
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(style.fill));
  dc.DrawRectangle(rect);
  if (style.hatched) {
    dc.SetBrush(wxBrush(HatchColour(), wxBRUSHSTYLE_BDIAGONAL_HATCH));
    dc.DrawRectangle(rect);
  }
  if (style.open_end) {
    const wxRect solid = SolidPart(rect, style);
    const wxRect fade(solid.GetRight() + 1, rect.y, rect.width - solid.width, rect.height);
    dc.GradientFillLinear(fade, style.fill, StripColour(), wxEAST);
  }
}

// The part of a block past the device's end, crossed out, and a line where the device ends.
// A bar along the bottom of a block that the kernel makes read-only, in the colour of a warning,
// dark enough on the light fills in any theme.
void DrawForcedReadOnly(wxDC& dc, const wxRect& rect) {
  const int height = std::max(3, rect.height / 6);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(ForcedReadOnlyColour()));
  dc.DrawRectangle(rect.x, rect.GetBottom() + 1 - height, rect.width, height);
}

// A dark corner at the top left of a block with the read-only flag.
void DrawReadOnly(wxDC& dc, const wxRect& rect) {
  const int side = std::min({10, rect.width - 1, rect.height / 2});
  if (side < 3) return;
  const wxPoint corner[] = {rect.GetLeftTop(), rect.GetLeftTop() + wxPoint(side, 0), rect.GetLeftTop() + wxPoint(0, side)};
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(ReadOnlyColour()));
  dc.DrawPolygon(3, corner);
}

void DrawPastEnd(wxDC& dc, const wxRect& rect, int past_end) {
  const wxRect past(rect.GetRight() + 1 - past_end, rect.y, past_end, rect.height);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(PastEndColour(), wxBRUSHSTYLE_CROSSDIAG_HATCH));
  dc.DrawRectangle(past);
  dc.SetPen(wxPen(PastEndColour(), 2));
  dc.DrawLine(past.GetLeftTop(), past.GetLeftBottom() + wxPoint(0, 1));
}

// Measuring a text is the dearest step of drawing a block: a block narrower than one character
// and its padding cannot hold a name and is not measured (with thousands of partitions, most are).
// A name too long for its block is cut short with an ellipsis, down to its first letter.
wxString FittedLabel(const wxDC& dc, const std::string& utf8_name, const wxRect& solid) {
  if (utf8_name.empty() || solid.width < 2 * LABEL_PADDING + dc.GetCharWidth()) return {};
  const wxString name = FromUtf8(utf8_name);
  const int room = solid.width - 2 * LABEL_PADDING;
  const wxSize extent = dc.GetTextExtent(name);
  if (name.empty() || extent.y > solid.height) return {};
  if (extent.x <= room) return name;
  const wxString shortened = wxControl::Ellipsize(name, dc, wxELLIPSIZE_END, room);
  // At least the first letter and the ellipsis, else the name is only in the tooltip.
  const bool readable = shortened.length() >= 2 && shortened[0] == name[0] && dc.GetTextExtent(shortened).x <= room;
  return readable ? shortened : wxString();
}

void DrawLabel(wxDC& dc, const wxString& name, const wxRect& rect, const BlockStyle& style) {
  if (name.empty()) return;
  const wxRect solid = SolidPart(rect, style);
  const wxSize extent = dc.GetTextExtent(name);
  const wxPoint at(solid.x + (solid.width - extent.x) / 2, solid.y + (solid.height - extent.y) / 2);
  if (style.hatched) {
    // A plain patch under the name, so the hatching does not cross the letters.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(style.fill));
    dc.DrawRectangle(wxRect(at, extent).Inflate(2, 0));
  }
  dc.SetTextForeground(TextColour());
  dc.DrawText(name, at);
}

}  // namespace

PartitionMap::PartitionMap(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);  // every pixel is painted, through a buffer
  Bind(wxEVT_PAINT, &PartitionMap::OnPaint, this);
  Bind(wxEVT_SIZE, &PartitionMap::OnSize, this);
  Bind(wxEVT_LEFT_DOWN, &PartitionMap::OnLeftDown, this);
  Bind(wxEVT_RIGHT_DOWN, &PartitionMap::OnRightDown, this);
  Bind(wxEVT_MOTION, &PartitionMap::OnMotion, this);
  Bind(wxEVT_LEAVE_WINDOW, &PartitionMap::OnLeave, this);
  Bind(wxEVT_KEY_DOWN, &PartitionMap::OnKeyDown, this);
  Bind(wxEVT_SET_FOCUS, &PartitionMap::OnFocus, this);
  Bind(wxEVT_KILL_FOCUS, &PartitionMap::OnFocus, this);
#if wxUSE_ACCESSIBILITY
  new PartitionMapAccessible(this);  // the window owns it
#endif
}

void PartitionMap::SetTexts(const PartitionMapTexts& texts) {
  _texts = texts;
  ShowTooltipFor(std::nullopt);
}

void PartitionMap::SetDevice(std::optional<std::int64_t> device_size, std::optional<std::int64_t> erase_size) {
  _device_size = device_size;
  _erase_size = erase_size;
  LayOut();
  Refresh();
}

void PartitionMap::ShowRows(const std::vector<zonewright::PartitionRow>& rows,
                            std::optional<std::size_t> selected) {
  _rows = rows;
  _selected = selected;
  LayOut();
  ShowTooltipFor(std::nullopt);  // the block under the pointer may hold another row now
  Refresh();
}

void PartitionMap::ShowSelection(std::optional<std::size_t> selected) {
  if (selected != _selected) {
    _selected = selected;
    Refresh();
#if wxUSE_ACCESSIBILITY
    if (_selected) {
      const int child = static_cast<int>(*_selected) + 1;
      wxAccessible::NotifyEvent(wxACC_EVENT_OBJECT_SELECTION, this, wxOBJID_CLIENT, child);
      if (HasFocus()) wxAccessible::NotifyEvent(wxACC_EVENT_OBJECT_FOCUS, this, wxOBJID_CLIENT, child);
    }
#endif
  }
}

wxSize PartitionMap::DoGetBestClientSize() const {
  // Two lines of text high: one for the name and a margin above and below it.
  return wxSize(MIN_BLOCK_WIDTH, GetCharHeight() * 2 + 8);
}

void PartitionMap::LayOut() {
  const int width = GetClientSize().x;
  _blocks =
      zonewright::LayOutMap(_rows, zonewright::MapScale{width, MIN_BLOCK_WIDTH, width / GROW_SHARE, _device_size, _erase_size});
}

wxRect PartitionMap::BlockRect(std::size_t row) const {
  if (row >= _blocks.size()) return {};
  const MapBlock& block = _blocks[row];
  return wxRect(block.x, 2, block.width, GetClientSize().y - 4);
}

std::optional<std::size_t> PartitionMap::RowAt(const wxPoint& point) const {
  if (point.y < 0 || point.y >= GetClientSize().y) return std::nullopt;
  return zonewright::RowAtX(_blocks, point.x);
}

wxString PartitionMap::TooltipText(std::size_t row) const {
  if (row >= _blocks.size()) return {};
  const MapBlock& block = _blocks[row];
  wxString text = FromUtf8(block.name);
  const auto line = [&text](const wxString& label, const wxString& value) {
    if (!text.empty()) text += "\n";
    text += label + ": " + value;
  };
  if (!block.record) {
    const auto& columns = _rows[row].columns;
    line(_texts.size, FromUtf8(columns[zonewright::COLUMN_SIZE]));
    line(_texts.offset, FromUtf8(columns[zonewright::COLUMN_OFFSET]));
    return text;
  }
  const zonewright::PartitionRecord& record = *block.record;
  if (block.grow) {
    line(_texts.size, FromUtf8(zonewright::SizeText(record.size)));
  } else {
    line(_texts.size, FromUtf8(zonewright::SizeText(record.size) + " (" + zonewright::HexText(record.size) + ")"));
  }
  line(_texts.offset, FromUtf8(zonewright::HexText(record.offset)));
  if (!block.grow) line(_texts.end, FromUtf8(zonewright::HexText(record.offset + record.size)));
  if (block.overlaps) text += "\n" + _texts.overlap;
  if (block.past_end > 0) text += "\n" + _texts.past_end;
  if (block.forced_read_only) text += "\n" + _texts.forced_read_only;
  if (record.flags.read_only) text += "\n" + _texts.read_only;
  return text;
}

wxString PartitionMap::LabelOf(std::size_t row) const {
  if (row >= _blocks.size()) return {};
  wxClientDC dc(const_cast<PartitionMap*>(this));
  dc.SetFont(GetFont());
  const MapBlock& block = _blocks[row];
  return FittedLabel(dc, block.name, SolidPart(BlockRect(row), StyleOf(block, 0, _device_size.has_value())));
}

void PartitionMap::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(StripColour()));
  dc.Clear();
  dc.SetFont(GetFont());
  std::size_t visible_index = 0;
  for (const MapBlock& block : _blocks) {
    const BlockStyle style = StyleOf(block, visible_index, _device_size.has_value());
    if (!block.hidden) ++visible_index;
    const wxRect rect = BlockRect(block.row);
    if (rect.width <= 0) continue;
    if (rect.width == 1 && style.edge_width == 1) {
      // Its left edge covers a block one pixel wide: with thousands of partitions most blocks
      // are that narrow, and drawing each in full made every change of the list slow to show.
      dc.SetPen(wxPen(block.past_end > 0 ? PastEndColour() : style.edge));
      dc.DrawLine(rect.GetLeftTop(), rect.GetLeftBottom() + wxPoint(0, 1));
      continue;
    }
    DrawFill(dc, rect, style);
    if (block.past_end > 0) DrawPastEnd(dc, rect, block.past_end);
    if (block.forced_read_only) DrawForcedReadOnly(dc, rect);
    if (block.record && block.record->flags.read_only) DrawReadOnly(dc, rect);
    dc.SetPen(wxPen(style.edge, style.edge_width));
    DrawEdges(dc, rect, style.open_end);
    DrawLabel(dc, FittedLabel(dc, block.name, SolidPart(rect, style)), rect, style);
  }
  if (_selected && *_selected < _blocks.size()) {
    // The theme's own selection colour, as the list uses for the selected row.
    const wxRect rect = BlockRect(*_selected).Deflate(SELECTION_WIDTH / 2 + 1);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), SELECTION_WIDTH));
    DrawEdges(dc, rect, false);
  }
  if (HasFocus()) {
    // The keyboard is here: the theme's focus frame around the selected block, or the strip.
    const wxRect around = _selected && *_selected < _blocks.size() ? BlockRect(*_selected).Deflate(SELECTION_WIDTH + 1)
                                                                    : wxRect(GetClientSize()).Deflate(1);
    wxRendererNative::Get().DrawFocusRect(this, dc, around);
  }
}

void PartitionMap::OnSize(wxSizeEvent& event) {
  LayOut();
  Refresh();
  event.Skip();
}

void PartitionMap::ChooseRow(std::size_t row) {
  wxCommandEvent chosen(EVT_PARTITION_MAP_ROW, GetId());
  chosen.SetEventObject(this);
  chosen.SetInt(static_cast<int>(row));
  ProcessWindowEvent(chosen);
}

void PartitionMap::OnLeftDown(wxMouseEvent& event) {
  if (const auto row = RowAt(event.GetPosition())) ChooseRow(*row);
}

// The menu acts on the selected row, so the block under the pointer is selected first: the
// menu then acts on what was clicked.
void PartitionMap::OnRightDown(wxMouseEvent& event) {
  if (const auto row = RowAt(event.GetPosition())) ChooseRow(*row);
  wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, GetId(), ClientToScreen(event.GetPosition()));
  menu.SetEventObject(this);
  ProcessWindowEvent(menu);
}

void PartitionMap::OnKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_MENU || key == WXK_WINDOWS_MENU || (key == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT)) {
    wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, GetId(), wxDefaultPosition);
    menu.SetEventObject(this);
    ProcessWindowEvent(menu);
    return;
  }
  if (_blocks.empty() || event.HasAnyModifiers()) {
    event.Skip();
    return;
  }
  const std::size_t last = _blocks.size() - 1;
  std::optional<std::size_t> row;
  switch (key) {
    case WXK_LEFT: case WXK_NUMPAD_LEFT: row = _selected ? (*_selected > 0 ? *_selected - 1 : 0) : last; break;
    case WXK_RIGHT: case WXK_NUMPAD_RIGHT: row = _selected ? std::min(*_selected + 1, last) : 0; break;
    case WXK_HOME: case WXK_NUMPAD_HOME: row = 0; break;
    case WXK_END: case WXK_NUMPAD_END: row = last; break;
    default: event.Skip(); return;
  }
  ChooseRow(*row);
}

void PartitionMap::OnFocus(wxFocusEvent& event) {
  Refresh();
  event.Skip();
}

void PartitionMap::OnMotion(wxMouseEvent& event) {
  ShowTooltipFor(RowAt(event.GetPosition()));
  event.Skip();
}

void PartitionMap::OnLeave(wxMouseEvent& event) {
  ShowTooltipFor(std::nullopt);
  event.Skip();
}

void PartitionMap::ShowTooltipFor(std::optional<std::size_t> row) {
  if (row == _tooltip_row) return;
  _tooltip_row = row;
  if (row) {
    SetToolTip(TooltipText(*row));
  } else {
    UnsetToolTip();
  }
}
