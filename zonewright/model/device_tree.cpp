/*
 * Writes a partition table as device-tree source text. FixedPartitionsNode first refuses tables
 * that cannot be written, then settles how many cells offsets and sizes take, and only then writes
 * the children. That order matters because the parent node states both widths once for all its
 * children.
 */
#include "device_tree.h"

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <map>


namespace zonewright {
namespace {

constexpr std::uint64_t CELL_LIMIT = std::numeric_limits<std::uint32_t>::max();

std::string Hex(std::uint64_t value, const char* prefix) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s%" PRIx64, prefix, value);
  return buffer;
}

// A number in `cells` cells of 32 bits, the most significant first.
std::string Cells(std::uint64_t value, int cells) {
  // For 8 GiB, 0x200000000, two cells give "0x2 0x0". One cell is right only when the caller has
  // found that the value fits 32 bits.
  if (cells == 1) return Hex(value, "0x");
  return Hex(value >> 32, "0x") + " " + Hex(value & CELL_LIMIT, "0x");
}

int CellsFor(bool any_beyond_32_bits) { return any_beyond_32_bits ? 2 : 1; }

std::string PartitionNode(const KernelPartition& partition, std::int64_t size, int address_cells, int size_cells) {
  const auto offset = static_cast<std::uint64_t>(partition.offset);
  // The node name carries the offset in hexadecimal without 0x, so 0x400000 gives
  // partition@400000, while reg keeps the prefix.
  std::string node = "\tpartition@" + Hex(offset, "") + " {\n";
  node += "\t\tlabel = " + DeviceTreeString(partition.name) + ";\n";
  node += "\t\treg = <" + Cells(offset, address_cells) + " " + Cells(static_cast<std::uint64_t>(size), size_cells) +
          ">;\n";
  if (partition.flags.read_only) node += "\t\tread-only;\n";
  if (partition.flags.locked) node += "\t\tlock;\n";
  if (partition.flags.slc) node += "\t\tslc-mode;\n";
  return node + "\t};\n";
}

// Nodes are named by their offsets, and one node holds one name: two partitions at one offset
// (one of them empty, or overlapping) cannot both be written.
qv::result<void> CheckOffsetsDiffer(const std::vector<KernelPartition>& partitions) {
  // The pointers lead into the caller's vector, which outlives this map. A failed emplace keeps
  // the earlier partition, so the message can name both.
  std::map<std::int64_t, const KernelPartition*> at_offset;
  for (const auto& partition : partitions) {
    const auto [first, inserted] = at_offset.emplace(partition.offset, &partition);
    if (!inserted)
      return qv::fail(NamedPartition(*first->second) + " and " + NamedPartition(partition) + " both start at " +
                      Hex(static_cast<std::uint64_t>(partition.offset), "0x") +
                      ", and a device tree holds one node per offset");
  }
  return {};
}

}  // namespace

std::string DeviceTreeString(std::string_view text) {
  std::string literal = "\"";
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes are negative and would pass a test for below 0x20; the
    // cast keeps them out of the escapes.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      literal += '\\';
      literal += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      literal += escape;
    } else {
      literal += c;
    }
  }
  return literal + "\"";
}

qv::result<std::string> FixedPartitionsNode(const std::vector<KernelPartition>& partitions) {
  QV_TRY(CheckOffsetsDiffer(partitions));
  bool wide_offsets = false;
  bool wide_sizes = false;
  for (const auto& partition : partitions) {
    // Checked here so that the loop writing the nodes can dereference each size.
    if (!partition.size)
      return qv::fail(NamedPartition(partition) + " grows to the end of the device, whose size it needs (--device-size)");
    // 0xffffffff still takes one cell; 0x100000000 is the first value to need two. One wide offset
    // widens the offsets of all partitions, but not their sizes.
    wide_offsets = wide_offsets || static_cast<std::uint64_t>(partition.offset) > CELL_LIMIT;
    wide_sizes = wide_sizes || static_cast<std::uint64_t>(*partition.size) > CELL_LIMIT;
  }
  const int address_cells = CellsFor(wide_offsets);
  const int size_cells = CellsFor(wide_sizes);
  std::string node = "partitions {\n\tcompatible = \"fixed-partitions\";\n";
  node += "\t#address-cells = <" + std::to_string(address_cells) + ">;\n";
  node += "\t#size-cells = <" + std::to_string(size_cells) + ">;\n";
  for (const auto& partition : partitions) node += "\n" + PartitionNode(partition, *partition.size, address_cells, size_cells);
  return node + "};\n";
}

}  // namespace zonewright
