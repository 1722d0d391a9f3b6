. "$CLI_CASES/helpers.sh"
parameter parameter.txt '0x800@0x800(a_partition_name_of_thirty_seven_units),-(data)'
