// placeholder, replaced by the command's implementation
#include "command.h"
namespace ldr {
command_status run_ins_cert(command_args, command_io) { return command_status::finished; }
}
