/*
 * Answers accessibility queries by reading the live map on every call; the object keeps a pointer
 * to the map and no copy of its blocks, so the map must outlive it. Most methods treat wxACC_SELF
 * as the whole strip and pass other ids through IsBlock before turning them into a row. Queries
 * about a place or the focus go the other way, from row to id. Actions end in Select, which hands
 * the row back to the map.
 */
#include "partition_map_accessible.h"

#include <wx/variant.h>

PartitionMapAccessible::PartitionMapAccessible(PartitionMap* map) : wxWindowAccessible(map), _map(map) {}

// Zero must fail here: it is wxACC_SELF, and callers subtract 1 and cast to an unsigned row, so it
// would wrap to a huge index. With three blocks, ids 1 to 3 pass.
bool PartitionMapAccessible::IsBlock(int child_id) const {
  return child_id > 0 && static_cast<std::size_t>(child_id) <= _map->Blocks().size();
}

wxAccStatus PartitionMapAccessible::GetChildCount(int* count) {
  *count = static_cast<int>(_map->Blocks().size());
  return wxACC_OK;
}

// The blocks are simple elements of the map, with no object of their own.
wxAccStatus PartitionMapAccessible::GetChild(int child_id, wxAccessible** child) {
  if (child_id == wxACC_SELF) {
    *child = this;
    return wxACC_OK;
  }
  if (!IsBlock(child_id)) return wxACC_INVALID_ARG;
  *child = nullptr;
  return wxACC_OK;
}

wxAccStatus PartitionMapAccessible::GetName(int child_id, wxString* name) {
  if (child_id == wxACC_SELF) {
    *name = _map->Texts().name;
    return wxACC_OK;
  }
  if (!IsBlock(child_id)) return wxACC_INVALID_ARG;
  // The name is read out as one line, so the tooltip's line breaks become commas: "a\nb" gives "a,
  // b".
  wxString text = _map->TooltipText(static_cast<std::size_t>(child_id - 1));
  text.Replace("\n", ", ");
  *name = text;
  return wxACC_OK;
}

wxAccStatus PartitionMapAccessible::GetRole(int child_id, wxAccRole* role) {
  if (child_id != wxACC_SELF && !IsBlock(child_id)) return wxACC_INVALID_ARG;
  *role = child_id == wxACC_SELF ? wxROLE_SYSTEM_LIST : wxROLE_SYSTEM_LISTITEM;
  return wxACC_OK;
}

wxAccStatus PartitionMapAccessible::GetState(int child_id, long* state) {
  if (child_id == wxACC_SELF) {
    *state = wxACC_STATE_SYSTEM_FOCUSABLE | (_map->HasFocus() ? wxACC_STATE_SYSTEM_FOCUSED : 0);
    return wxACC_OK;
  }
  if (!IsBlock(child_id)) return wxACC_INVALID_ARG;
  // With nothing selected this is false for every block, row 0 included.
  const bool selected = _map->Selected() == static_cast<std::size_t>(child_id - 1);
  *state = wxACC_STATE_SYSTEM_SELECTABLE | (selected ? wxACC_STATE_SYSTEM_SELECTED : 0) |
           (selected && _map->HasFocus() ? wxACC_STATE_SYSTEM_FOCUSED : 0);
  return wxACC_OK;
}

// In screen coordinates.
wxAccStatus PartitionMapAccessible::GetLocation(wxRect& rect, int element_id) {
  if (element_id == wxACC_SELF) {
    rect = _map->GetScreenRect();
    return wxACC_OK;
  }
  if (!IsBlock(element_id)) return wxACC_INVALID_ARG;
  // BlockRect gives client coordinates, so only the position is converted; the size stays.
  rect = _map->BlockRect(static_cast<std::size_t>(element_id - 1));
  rect.SetPosition(_map->ClientToScreen(rect.GetPosition()));
  return wxACC_OK;
}

wxAccStatus PartitionMapAccessible::HitTest(const wxPoint& point, int* child_id, wxAccessible** child) {
  *child = nullptr;
  const wxPoint inside = _map->ScreenToClient(point);
  if (const auto row = _map->RowAt(inside)) {
    *child_id = static_cast<int>(*row) + 1;
    return wxACC_OK;
  }
  // Reached when no block is hit: a point in the map but off the blocks counts as the strip
  // itself.
  if (!wxRect(_map->GetClientSize()).Contains(inside)) return wxACC_FALSE;  // outside the map
  *child_id = wxACC_SELF;
  return wxACC_OK;
}

wxAccStatus PartitionMapAccessible::GetFocus(int* child_id, wxAccessible** child) {
  *child = nullptr;
  if (!_map->HasFocus()) {
    *child_id = 0;
    return wxACC_FALSE;
  }
  // Focus inside the map follows the selection: row 2 gives child 3, no selection gives the strip.
  const auto selected = _map->Selected();
  *child_id = selected ? static_cast<int>(*selected) + 1 : wxACC_SELF;
  return wxACC_OK;
}

wxAccStatus PartitionMapAccessible::GetSelections(wxVariant* selections) {
  const auto selected = _map->Selected();
  if (!selected) return wxACC_FALSE;
  *selections = static_cast<long>(*selected) + 1;
  return wxACC_OK;
}

wxAccStatus PartitionMapAccessible::GetDefaultAction(int child_id, wxString* action) {
  if (!IsBlock(child_id)) return wxACC_NOT_SUPPORTED;
  *action = _map->Texts().select;
  return wxACC_OK;
}

// The strip itself gets wxACC_INVALID_ARG from Select, as it has no default action.
wxAccStatus PartitionMapAccessible::DoDefaultAction(int child_id) {
  return Select(child_id, wxACC_SEL_TAKESELECTION);
}

// Selecting a block asks for its row, as a click does; the window selects it in the list.
wxAccStatus PartitionMapAccessible::Select(int child_id, wxAccSelectionFlags flags) {
  if (!IsBlock(child_id)) return wxACC_INVALID_ARG;
  if (flags & wxACC_SEL_TAKEFOCUS) _map->SetFocus();
  // The map has at most one selected row, so adding or extending acts as a plain selection. Other
  // flags change no selection and still return wxACC_OK.
  if (flags & (wxACC_SEL_TAKESELECTION | wxACC_SEL_ADDSELECTION | wxACC_SEL_EXTENDSELECTION)) {
    _map->ChooseRow(static_cast<std::size_t>(child_id - 1));
  }
  return wxACC_OK;
}
