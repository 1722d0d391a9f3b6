#pragma once
// The window's texts in its two languages. Each text is a member named as the window uses it.
#include <vector>

#include <wx/string.h>

#include "config.h"
#include "layout_check.h"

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
  wxString WARN_PAST_DEVICE_END;  // row, name: beyond the device of config.json's DEVICE_SIZE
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
wxString LayoutProblemText(const InterfaceTexts& texts, const zonewright::LayoutProblem& problem);

// The whole save warning for `problems`: those the kernel refuses the list for first, each group
// in the order given, then the question.
wxString LayoutWarningText(const InterfaceTexts& texts, const std::vector<zonewright::LayoutProblem>& problems);
