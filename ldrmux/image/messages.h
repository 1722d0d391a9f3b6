/*
 * Holds the wording of what ldrmux says, apart from the code that decides when to say it. A text
 * with conversions goes through format_message, whose arguments must match in number, order and
 * type, since the variadic call converts nothing to fit. A text without conversions can go
 * straight to fail, as create_pack_heads does with HEAD_NEEDS_471. Some texts are fragments meant
 * to fill a %s of another one, so they are formatted first. Limits spelled out in the wording are
 * plain characters and do not follow the constants the code compares against.
 */
#pragma once
// The fixed message texts of ldrmux, shared by the commands and their tests.
// Texts with conversions are printf formats.
#include "qv_version.h"

namespace ldr::msg {

// dispatcher
inline constexpr const char* USAGE[] = {
    "ldrmux is a tool for generating qvloader and extracting sources from qvloader",
    "generate qvloader: ldrmux pack [args..] //input 'ldrmux pack --help' to get details",
    "extract qvloader: ldrmux unpack [args..] //input 'ldrmux unpack --help' to get details",
    "change version: ldrmux change_ver [args..] //change loader version",
    "insert CA: ldrmux ins_cert [args..] //insert CA cert into flashhead part",
    "delete CA: ldrmux del_cert [args..] //delete CA cert from flashhead part",
    "check loader: ldrmux info [args..] //describe a loader and check it whole",
};
// on standard error, for a first argument that is no command
inline constexpr const char* COMMAND_LIST =
    "commands: pack, unpack, change_ver, ins_cert, del_cert, info; 'ldrmux COMMAND --help' shows a command's "
    "options, 'man ldrmux' the whole manual";
// The second %s has no quotes round it, unlike the first, so any quoting of the suggestion has to
// come with the argument.
inline constexpr const char* DID_YOU_MEAN = "ldrmux: error: unknown command '%s', did you mean %s?";
inline constexpr const char* JOB_FILE_MISSING = "job file %s does not exist";
// Joined by the preprocessor's neighbour rule for literals, so QV_VERSION has to be a string
// literal; a value of "1.2" would give " v1.2".
inline constexpr const char* VERSION_SUFFIX = " v" QV_VERSION;

// image checks
inline constexpr const char* TAG_INVALID = "loader tag is invalid";
inline constexpr const char* FORMAT_UNSUPPORTED = "tool did not support this loader,please upgrade";
// Both values are unsigned 32-bit numbers padded to eight hex digits, so 0x1a2b shows as
// 0x00001a2b and the two line up for comparison.
inline constexpr const char* CRC_MISMATCH = "checking crc failed,crc=0x%08x,new=0x%08x";
inline constexpr const char* HEADER_TRUNCATED = "loader is too short for its header";
inline constexpr const char* ENTRY_TABLE_OUT_OF_RANGE = "entry table of the loader reaches past its end";

// shared by several commands
inline constexpr const char* NOT_EXISTED = "%s is not existed";
inline constexpr const char* UNREACHABLE = "cannot reach %s: %s";
// The dashes belong to the text, so the argument is the bare option name: "output" gives "missing
// option --output".
inline constexpr const char* MISSING_OPTION = "missing option --%s";
inline constexpr const char* INVALID_LOADER_VER = "invalid loader ver %s";
inline constexpr const char* LOADER_LINE = "loader=%s";
inline constexpr const char* LOADER_IS_DIRECTORY = "%s is a directory, not a loader";

// pack
inline constexpr const char* PACK_START = "packing loader start...";
inline constexpr const char* WRITING_ENTRY = "writing entry...";
inline constexpr const char* WRITING_STAGE = "writing %s";
inline constexpr const char* WRITING_CRC = "writing crc...";
// The last conversion takes a double and rounds it to two decimals, so 0.456 shows as 0.46; an
// integer argument would be undefined behaviour.
inline constexpr const char* PACK_OK = "pack loader ok.(%s)(%.2f)";
// The 3 is the number of names in LOADER_NAMES in pack_plan.cpp and is repeated in
// REPACK_TOO_MANY_LOADERS; a new limit has to change all of them.
inline constexpr const char* TOO_MANY_LOADERS = "loader entry must be <= 3.";
// stages_of fills in "471" or "472" and compares with MAX_STAGES_OF_A_KIND, so the 255 here has to
// be kept equal to that constant by hand.
inline constexpr const char* TOO_MANY_STAGES = "%s entry must be <= 255.";
inline constexpr const char* INVALID_CHIP = "invalid chip %s";
// Takes the path of the stage file, not the name cut from it, so the user can find the file in the
// job.
inline constexpr const char* NAME_NOT_STORABLE = "stage name of %s cannot be stored";
inline constexpr const char* STAGE_CHANGED = "%s changed while packing";
// lay_out returns this once data and checksum together would pass UINT32_MAX, because entry
// offsets and sizes are 32-bit fields.
inline constexpr const char* IMAGE_TOO_LARGE = "loader would exceed 4 GiB";
inline constexpr const char* CREATE_FAILED = "Failed to create %s";
// The file to be created comes first and is repeated by no conversion; the listed input comes
// second. check_is_no_stage uses this text for the job file too. Both are strings, so swapped
// arguments would compile and mislead.
inline constexpr const char* LISTED_AS_STAGE = "cannot create %s: %s is listed as a stage";
inline constexpr const char* DIGEST_ERROR = "error:%s";
inline constexpr const char* HEAD_NEEDS_471 = "create head needs a 471 entry";
inline constexpr const char* HEAD_NEEDS_LOADER = "create head needs a loader entry";
inline constexpr const char* HEAD_TOO_LARGE = "%s does not fit in an id block (sizes and offsets are limited to 65535 sectors)";
// The upper bound is 9999-12-31T23:59:59 UTC, the last second a four-digit year can show. It needs
// more than 32 bits, so the number has to be held in a 64-bit type.
inline constexpr const char* INVALID_SOURCE_DATE_EPOCH =
    "invalid SOURCE_DATE_EPOCH %s, seconds since 1970-01-01 (0 to 253402300799) are needed";
inline constexpr const char* INVALID_RELEASE_TIME =
    "invalid release time %s, a date and time as YYYY-MM-DDTHH:MM:SS (0000-01-01T00:00:00 to 9999-12-31T23:59:59) is "
    "needed";
inline constexpr const char* INI_EXCEPTION = "read ini exception,%s!";

// unpack
inline constexpr const char* UNPACK_START = "unpacking loader start...";
inline constexpr const char* OUTPUT_LINE = "output=%s";
inline constexpr const char* OUTPUT_NOT_DIRECTORY = "%s is not a directory";
inline constexpr const char* UNPACKING_STAGE = "unpacking %s...";
inline constexpr const char* UNSAFE_NAME_SKIPPED = "skipping %s: not a safe file name";
inline constexpr const char* STAGES_OVERLAP = "stages %s and %s overlap in the loader";
// One %s stands for all the clashing stages, so their names are joined into a single string before
// this text is filled in.
inline constexpr const char* NAME_CLASH = "stages %s are all unpacked to %s; the last one is kept";
inline constexpr const char* UNPACK_OK = "unpack loader ok.";

// unpack --repack_job: the job that packs the unpacked files again, and why it cannot give the same bytes
inline constexpr const char* REPACK_IDENTICAL = "repack job %s: identical";
// The second %s takes a reason, for which the texts below from REPACK_FORMAT_VERSION on are
// worded: "repack job a.ini: not identical: 12 bytes after the last stage".
inline constexpr const char* REPACK_NOT_IDENTICAL = "repack job %s: not identical: %s";
inline constexpr const char* REPACK_JOB_COMMENT =
    "# ldrmux repack job of %s (crc32 0x%08x); an older ldrmux ignores RELEASE_TIME";
inline constexpr const char* REPACK_JOB_NOT_INI = "repack job %s must end with .ini, which ldrmux takes for a job file";
inline constexpr const char* REPACK_JOB_IS_LOADER = "repack job %s is the loader itself";
inline constexpr const char* REPACK_FORMAT_VERSION = "format version 0x%08x, which pack never writes";
inline constexpr const char* REPACK_ENTRY_TABLE = "entry tables not right after the header in pack's order";
// lay_out pads each stage to whole pages, so a stored size of 3000 cannot come out of a pack,
// while 4096 can.
inline constexpr const char* REPACK_STAGE_SIZE = "stage %s is %u bytes, not a multiple of 2048";
// %llu needs an unsigned long long. std::uint64_t is unsigned long on some 64-bit systems, so such
// a count is cast before it is passed. lay_out starts each stage where the padded one before it
// ends, which leaves no gap.
inline constexpr const char* REPACK_GAP = "a gap of %llu bytes before stage %s";
// The order meant is that of stages_of: the 471 stages, then the 472 stages, then the loader
// stages.
inline constexpr const char* REPACK_ORDER = "stages not in pack's order: %s does not follow the stage before it";
inline constexpr const char* REPACK_TRAILING = "%llu bytes after the last stage";
inline constexpr const char* REPACK_SKIPPED = "stage %s is not unpacked (no safe file name)";
inline constexpr const char* REPACK_NAME_STORED = "stage name %s is stored as pack never stores a name";
// stage_name_of cuts a file name at its first ".", so a stage stored as "ddr.v1" would come back
// from the file ddr.v1.bin as "ddr".
inline constexpr const char* REPACK_NAME_POINT = "stage name %s holds a \".\", where pack ends a name";
inline constexpr const char* REPACK_LOADER_NAME = "loader stage %zu is named %s, pack names it %s";
inline constexpr const char* REPACK_TOO_MANY_LOADERS = "%zu loader stages, pack writes at most 3";
inline constexpr const char* REPACK_CLASH = "stages %s are unpacked to one file %s";
inline constexpr const char* REPACK_CHIP = "chip code 0x%08x, which no chip name gives";
inline constexpr const char* REPACK_RELEASE_TIME = "release time fields that are no date and time";
inline constexpr const char* REPACK_RC4_FLAG = "%s %u, pack writes 0 or 1";
// Pack takes no sign flag from the job: sign_flag_of works it out from the first word of each
// loader stage file, so a stored value that disagrees with the stages cannot be reproduced.
inline constexpr const char* REPACK_SIGN_FLAG = "sign_flag 0x%02x, pack writes 0x%02x for these stages";
// plan_pack picks LDR_TAG as soon as there are more than two loader stages, whatever else the job
// says.
inline constexpr const char* REPACK_BOOT_TAG = "tag \"BOOT\" with three loader stages, for which pack chooses \"LDR \"";
// With fewer than three loader stages plan_pack reaches LDR_TAG only through need_create_head,
// hence the mention of ID blocks.
inline constexpr const char* REPACK_LDR_TAG =
    "tag \"LDR \" with fewer than three loader stages and no ID blocks pack would create, a tag pack would not choose";
inline constexpr const char* REPACK_HEAD_OVER_STAGE = "pack would write its ID block %s over a stage file";
inline constexpr const char* REPACK_UNWRITABLE = "%s cannot be written into a job file as it is";
inline constexpr const char* REPACK_DIFFERS = "the rebuilt image differs from byte %llu";

// info
inline constexpr const char* INFO_OK = "loader ok.";
// The %s is the plural ending, "" for one problem and "s" otherwise: "loader has 1 problem.",
// "loader has 2 problems."
inline constexpr const char* INFO_PROBLEMS = "loader has %zu problem%s.";
inline constexpr const char* INFO_LOADER_MISSING = "the following argument is required: --loader";
inline constexpr const char* INFO_NOT_A_LOADER = "%s is not a loader image";
inline constexpr const char* INFO_SUMMARY = "%zu images, %zu failed";
inline constexpr const char* FILE_TOO_SHORT_FOR_CRC = "loader is too short for its checksum";
inline constexpr const char* STAGE_OUT_OF_RANGE = "stage %s reaches past the end of the loader";
inline constexpr const char* IDB_UNKNOWN_DIGEST = "id block %s: unknown digest kind %u";
inline constexpr const char* IDB_SELF_DIGEST_MISMATCH = "id block %s: its own digest does not match";
// The blocks that plan_heads lays out describe one or two stages each, so they stay within this
// limit.
inline constexpr const char* IDB_TOO_MANY_IMAGES = "id block %s: describes %u stages, a block holds at most 4";
// The count the block claims is an unsigned int and the count found is a size_t, so the two
// numbers cannot trade places.
inline constexpr const char* IDB_MISSING_STAGES = "id block %s: describes %u stages, the loader holds %zu of them";
// The stage's own size comes before the size recorded in the block; both are %u, so nothing but
// the order tells them apart.
inline constexpr const char* IDB_SIZE_MISMATCH = "id block %s: %s is %u sectors, the block says %u";
inline constexpr const char* IDB_STAGE_UNREADABLE = "id block %s: %s reaches past the end of the loader";
inline constexpr const char* IDB_DIGEST_MISMATCH = "id block %s: digest of %s does not match";
inline constexpr const char* IDB_DIGEST_FAILED = "id block %s: error:%s";
// info --compare
inline constexpr const char* COMPARE_NEEDS_TWO = "argument --compare: needs exactly two loaders";
inline constexpr const char* COMPARE_NOT_WITH_DIGESTS = "argument --compare: not allowed with argument --digests";
inline constexpr const char* COMPARE_HEADER = "header %s: %s -> %s";
// The last %s takes one of the verdicts below. COMPARE_STAGE_CONTENT has a conversion of its own
// and must be formatted before it is put in here.
inline constexpr const char* COMPARE_STAGE = "stage %s %s: %s";
inline constexpr const char* COMPARE_STAGE_SAME = "same";
// A 471 stage kept plain in one image and enciphered in the other is such a case: the stored bytes
// differ, the deciphered ones do not.
inline constexpr const char* COMPARE_STAGE_STORED = "stored differently, same content";
inline constexpr const char* COMPARE_STAGE_CONTENT = "content differs at byte %llu";
inline constexpr const char* COMPARE_STAGE_ADDED = "added";
inline constexpr const char* COMPARE_STAGE_REMOVED = "removed";
inline constexpr const char* COMPARE_SAME = "loaders have the same content.";
inline constexpr const char* COMPARE_DIFFERENT = "loaders differ in content.";

// change_ver
inline constexpr const char* CHANGE_VER_START = "changing loader version start...";
inline constexpr const char* VER_LINE = "ver=%s";
// The old version is given as two unsigned numbers in hex without padding, so 1 and 0x10 show as
// 1.10; the new one is text and is shown as passed.
inline constexpr const char* OLD_NEW_VER = "old_ver=%x.%x,new_ver=%s";
inline constexpr const char* CHANGE_VER_OK = "change version of loader ok.";

// ins_cert and del_cert
inline constexpr const char* INS_CERT_START = "insert cert into loader start...";
inline constexpr const char* CERT_LINE = "cert=%s";
inline constexpr const char* CERT_TAG_INVALID = "cert tag is invalid";
inline constexpr const char* CERT_SIZE_INVALID = "size of cet is not 2048B";
inline constexpr const char* FLASHHEAD_SIZE_INVALID = "size of flashhead is invalid";
inline constexpr const char* NO_FLASHHEAD = "no found flashhead entry in the loader";
inline constexpr const char* MANY_FLASHHEADS = "more than one flashhead entry in the loader";
inline constexpr const char* FLASHHEAD_OUT_OF_RANGE = "flashhead stage reaches past the end of the loader";
inline constexpr const char* ENTRY_TABLES_OVERLAP = "entry tables of the loader overlap each other or its header";
inline constexpr const char* STAGE_OVERLAPS_ENTRIES = "stage %s overlaps the header or the entry table of the loader";
inline constexpr const char* STAGE_OVERLAPS_FLASHHEAD = "stage %s overlaps the flashhead stage";
// An entry keeps its data offset in 32 bits, so a stage pushed to 0x100000000 or beyond could not
// be recorded.
inline constexpr const char* STAGE_BEYOND_4GIB = "stage %s would start beyond 4 GiB";
inline constexpr const char* ENTRY_TABLE_BEYOND_4GIB = "entry table would start beyond 4 GiB";
inline constexpr const char* INS_CERT_OK = "insert cert  ok.";
inline constexpr const char* DEL_CERT_START = "delete cert from loader start...";
inline constexpr const char* DEL_CERT_OK = "delete cert  ok.";

}  // namespace ldr::msg
