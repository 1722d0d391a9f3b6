#pragma once
// The window's texts in its two languages. Each text is a member named as the window uses it.
#include <cstdint>
#include <optional>
#include <vector>

#include <wx/string.h>

#include "config.h"
#include "layout_check.h"
#include "pending_changes.h"

struct InterfaceTexts {
  wxString APP_TITLE;
  wxString STR_NAME;
  wxString STR_OFFSET;
  wxString STR_OFFSET_SECTOR;
  wxString STR_SIZE;
  wxString STR_MODIFY;
  wxString STR_REVOKE;
  wxString STR_SAVE;
  wxString STR_INS_FORWARD;
  wxString STR_INS_BACKWARD;
  wxString STR_DELETE;
  wxString STR_HIDE;
  wxString STR_SHOW;
  wxString STR_END;      // the map's tooltip: where a partition ends
  wxString STR_OVERLAP;  // the map's tooltip: a partition that shares space with another one
  wxString STR_PAST_END;  // the map's tooltip: a partition that reaches past the end of the device
  wxString STR_FORCED_READ_ONLY;  // the map's tooltip: a partition the kernel makes read-only
  wxString STR_FLAGS;             // the list's fifth column and the label of the flags' boxes
  wxString STR_FLAG_RO;           // the flags' menu items, and the tooltips of their boxes
  wxString STR_FLAG_LK;
  wxString STR_FLAG_SLC;
  wxString STR_MAP_NAME;          // the map, as accessibility tools name it, and what choosing a block does
  wxString STR_MAP_SELECT;
  wxString STR_PAST_END_MARK;     // in the flags column of a row that reaches past the device's end
  // The status line: the device, and the block the map's keyboard focus is on.
  wxString STATUS_DEVICE;          // the device's size
  wxString STATUS_DEVICE_UNKNOWN;
  wxString STATUS_USED;            // the space the list takes
  wxString STATUS_USED_GROWS;      // the same, with a partition that takes the rest of a device of unknown size
  wxString STATUS_FREE;
  wxString STATUS_ERASE_BLOCK;
  wxString STATUS_SEPARATOR;
  wxString BLOCK_FIXED;            // name, size, offset
  wxString BLOCK_GROWS;            // name, offset
  wxString BLOCK_HIDDEN;           // what else holds for the block, each after the separator
  wxString BLOCK_READ_ONLY;
  wxString BLOCK_LOCKED;
  wxString BLOCK_SLC;
  // The question before pending edits are lost: its heading (the file's name), one line per
  // change, and its answers.
  wxString ASK_SAVE_BEFORE_CLOSE;
  wxString ASK_SAVE_BEFORE_OPEN;
  wxString CHANGE_RESIZED;         // name, size before, size after
  wxString CHANGE_RENAMED;         // old name, new name
  wxString CHANGE_DELETED;         // name
  wxString CHANGE_INSERTED_AFTER;  // name, the row before it
  wxString CHANGE_INSERTED_FIRST;  // name
  wxString CHANGE_HIDDEN;          // name
  wxString CHANGE_SHOWN;           // name
  wxString CHANGE_FLAGS;           // name, flags before, flags after
  wxString STR_NO_FLAGS;
  wxString STR_REST_OF_DEVICE;     // the size of a partition that takes the rest of the device
  wxString STR_ANSWER_SAVE;
  wxString STR_ANSWER_DISCARD;
  wxString STR_ANSWER_CANCEL;
  // The About box.
  wxString ABOUT_DESCRIPTION;
  wxString ABOUT_BUILT_WITH;       // the libraries
  wxString ABOUT_LICENCE;
  wxString ERR_SIZE;
  wxString ERR_NAME;
  wxString ERR_NO_SELECT;
  wxString ERR_LOAD;
  wxString ERR_SAVE;
  wxString ERR_LAYOUT;
  wxString WARN_DROPPED;
  // The warning before a save of a layout with problems: the problems for which the kernel
  // refuses the whole list under one heading, the others under another, one line per problem
  // (the formats take row numbers counted from 1 and names), and the question.
  wxString WARN_LAYOUT_REFUSED;
  wxString WARN_LAYOUT_ACCEPTED;
  wxString WARN_NO_PARTITION;
  wxString WARN_SIZE_ZERO;      // row, name
  wxString WARN_GROW_NOT_LAST;  // row, name
  wxString WARN_OVERLAP;        // earlier row, its name, later row, its name
  wxString WARN_EMPTY_NAME;     // row
  wxString WARN_SAME_NAME;      // earlier row, later row, name
  wxString WARN_NAME_BREAKS;    // row, name: a character at which the kernel ends the name
  wxString WARN_PAST_DEVICE_END;  // row, name, the device's size: beyond the device of config.json's DEVICE_SIZE
  wxString WARN_KERNEL_REFUSES;        // the kernel's own words
  wxString WARN_KERNEL_IGNORES_KEY;    // the argument's key
  wxString WARN_KERNEL_IGNORES_END;    // after "--"
  wxString WARN_KERNEL_IGNORES_LATER;  // a later "mtdparts=" argument
  wxString WARN_KERNEL_IGNORES_DEVICE; // the mtd-id with a later list
  wxString WARN_KERNEL_READS_OTHERWISE;  // the first difference, in English
  wxString WARN_ERASE_START;           // row, name, bytes past the erase block
  wxString WARN_ERASE_END;             // row, name, bytes past the erase block
  wxString WARN_CMDLINE_TOO_LONG;      // length, limit, the list's length
  wxString WARN_LINES_DIFFER;          // the line read, the other line
  wxString WARN_SAVE_ANYWAY;
  wxString STR_YES;  // the buttons of a question
  wxString STR_NO;
  wxString INFO_REVOKE_OK;
  wxString INFO_SAVE_OK;
};

const InterfaceTexts& TextsForLanguage(zonewright::Language language);

// One line of the save warning for `problem`.
// One line of the save warning for `problem`; a partition past the device's end is told the
// device's size.
wxString LayoutProblemText(const InterfaceTexts& texts, const zonewright::LayoutProblem& problem,
                           std::optional<std::int64_t> device_size = std::nullopt);

// One line of the question before edits are lost.
wxString PendingChangeText(const InterfaceTexts& texts, const zonewright::PendingChange& change);

// The whole question: `heading` (one of the ASK_ texts, with the file's name in it) and the changes.
wxString PendingEditsText(const InterfaceTexts& texts, const wxString& heading,
                          const std::vector<zonewright::PendingChange>& changes);

// The whole save warning for `problems`: those the kernel refuses the list for first, each group
// in the order given, then the question.
wxString LayoutWarningText(const InterfaceTexts& texts, const std::vector<zonewright::LayoutProblem>& problems,
                           std::optional<std::int64_t> device_size = std::nullopt);
