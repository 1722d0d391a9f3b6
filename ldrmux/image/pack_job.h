#pragma once
// The pack job: the one record that both pack inputs (options and job file) fill.
#include <optional>
#include <string>
#include <vector>

namespace ldr {

struct pack_job {
  bool input_from_ini = false;     // came from a job file: only the final line and failures are printed
  bool need_create_head = false;   // create UsbHead.bin and FlashHead.bin before packing
  bool keep_sec_cert = false;      // ID blocks leave four sectors for a certificate
  std::string hash_type = "sha256";
  std::string in_chip_str;
  std::string in_verion_str;
  std::vector<std::string> in_entry471;
  std::vector<std::string> in_entry472;
  std::vector<std::string> in_loader_entry;  // named FlashData, FlashBoot, FlashHead by position
  int in_rc4_flag = 1;  // written to the header's rc4_flag; loader stages are enciphered regardless
  int in_471_rc4 = 0;   // 1 stores the 471 and 472 stages plain
  std::string in_output;
  // The header's release time as written, YYYY-MM-DDTHH:MM:SS; none: SOURCE_DATE_EPOCH or the local time.
  std::optional<std::string> in_release_time;
  std::string job_file;  // the job file the job was read from, which pack must not replace; empty from options
};

}  // namespace ldr
