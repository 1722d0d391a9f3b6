#pragma once
// The partitions the kernel creates from a parameter file's list, written for an eMMC board that
// keeps the same layout as a GUID partition table or as the kernel's "blkdevparts=" argument:
//   sfdisk      a script that sfdisk reads ("label: gpt", "unit: sectors", a line per partition)
//   uboot-gpt   the partition list that U-Boot's "gpt write mmc 0 $partitions" reads
//   blkdevparts the kernel's block-device partition argument, the mtdparts grammar in bytes
// What a target cannot hold is refused with the reason; a flag it has no place for is dropped and
// said in a warning.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel_partitions.h"
#include "result.h"

namespace zonewright {

enum class EmmcTarget { Sfdisk, UbootGpt, Blkdevparts };

// The target's name on the command line ("sfdisk", "uboot-gpt", "blkdevparts"); nullopt for others.
std::optional<EmmcTarget> EmmcTargetNamed(std::string_view name);

// A GUID partition table on 512-byte sectors with its 128 entries: the first sector a partition
// may use, and how many sectors the backup table takes at the device's end.
inline constexpr std::int64_t GPT_FIRST_USABLE_SECTOR = 34;
inline constexpr std::int64_t GPT_BACKUP_SECTORS = 33;
inline constexpr std::size_t GPT_MAX_ENTRIES = 128;
inline constexpr std::size_t GPT_NAME_UNITS = 36;  // UTF-16 units of a partition's name

struct EmmcExport {
  std::string text;
  std::vector<std::string> warnings;  // one line each
};

// The export of `partitions` (the kernel's, in order, as it creates them on a device of unknown
// size: the one that grows to the end has no size) on a device of `device_size` bytes, when known:
// the partition that grows takes what the target leaves it there, and every other must end
// within it. The sfdisk script needs the size for a partition that grows to the end; `blkdev`
// names the block device of "blkdevparts=" (its mtd-id by default).
qv::result<EmmcExport> ExportForEmmc(EmmcTarget target, const std::vector<KernelPartition>& partitions,
                                     std::optional<std::int64_t> device_size, std::string_view blkdev);

}  // namespace zonewright
