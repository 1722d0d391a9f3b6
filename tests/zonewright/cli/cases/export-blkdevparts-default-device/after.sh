# The kernel's blkdevparts=: "DEVICE:" and entries size@offset(name) with ro and lk, in bytes.
[ "$(wc -l <"$CASE_STDOUT")" -eq 1 ]
grep -Eqx 'blkdevparts=[^:]+:((0x[0-9A-F]+|-)@0x[0-9A-F]+\([^(),;]*\)(ro)?(lk)?,)*(0x[0-9A-F]+|-)@0x[0-9A-F]+\([^(),;]*\)(ro)?(lk)?' "$CASE_STDOUT"
