#pragma once
// What the map tells screen readers and other accessibility tools on Windows: the strip is a
// list, each block an item of it (child 1 for row 0, and so on) named by what its tooltip says,
// with its place on the screen, whether it is selected, and selecting it as a click does.
#include <wx/access.h>

#include "partition_map.h"

class PartitionMapAccessible : public wxWindowAccessible {
 public:
  explicit PartitionMapAccessible(PartitionMap* map);

  wxAccStatus GetChildCount(int* count) override;
  wxAccStatus GetChild(int child_id, wxAccessible** child) override;
  wxAccStatus GetName(int child_id, wxString* name) override;
  wxAccStatus GetRole(int child_id, wxAccRole* role) override;
  wxAccStatus GetState(int child_id, long* state) override;
  wxAccStatus GetLocation(wxRect& rect, int element_id) override;
  wxAccStatus HitTest(const wxPoint& point, int* child_id, wxAccessible** child) override;
  wxAccStatus GetFocus(int* child_id, wxAccessible** child) override;
  wxAccStatus GetSelections(wxVariant* selections) override;
  wxAccStatus GetDefaultAction(int child_id, wxString* action) override;
  wxAccStatus DoDefaultAction(int child_id) override;
  wxAccStatus Select(int child_id, wxAccSelectionFlags flags) override;

 private:
  bool IsBlock(int child_id) const;
  PartitionMap* _map;
};
