#pragma once
// The layout script: a partition table as plain text that a person or a script can read, edit and
// give back (zonewright --dump writes it, --apply reads it).
//
//   zonewright-layout: 1
//   device: qv-emmc
//   unit: sectors
//   mtd0: start=0x2000, size=0x800, name="uboot"
//   hidden: start=0x2800, size=0x400, name=""
//   mtd1: start=0x2C00, size=-, name="userdata:grow", flags=ro,lk
//
// One line per record, in order: "mtdN" (the number the kernel gives the partition) or "hidden"
// for a record that is not written into the list; start and size in 512-byte sectors, "-" as the
// size of the partition that takes the rest of the device. Names are in double quotes, with '"'
// and '\' written as \" and \\, and every byte that is not printable UTF-8 as \xNN. Blank lines and
// lines that start with "#" are comments. A header line this version does not know is reported and
// ignored, so that a later version's script still applies.
#include <string>
#include <string_view>
#include <vector>

#include "partition_row.h"
#include "result.h"

namespace zonewright {

struct LayoutScript {
  std::string device;                   // empty when the script names none
  std::vector<PartitionRecord> records;
  std::vector<std::string> warnings;    // "line N: ...", one per header line that is not known
};

// The script of `records` (all of them, hidden ones included) on device `device`.
std::string LayoutScriptText(std::string_view device, const std::vector<PartitionRecord>& records);

// Reads a script. Fails, naming the line (counted from 1), at the first line that is neither a
// header, a row nor a comment, at a row that is not well formed, and when the first line is not
// "zonewright-layout: 1" or the unit is not "sectors".
qv::result<LayoutScript> ParseLayoutScript(std::string_view text);

// The device a CMDLINE line's list belongs to: the text between "mtdparts" and the ":" that ends
// the device part, without the "=" and quotes around it.
std::string DeviceOfCmdline(std::string_view line);

}  // namespace zonewright
