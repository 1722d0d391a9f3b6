# sfdisk writes the script into a sparse image of the device's size and reads the same table back.
sfdisk=${SFDISK:-sfdisk}
truncate -s 64M disk.img
"$sfdisk" --no-reread --no-tell-kernel disk.img <"$CASE_STDOUT" >sfdisk.log
"$sfdisk" --json disk.img >table.json
jq -r '.partitiontable.partitions[] | "start=\(.start), size=\(.size), name=\"\(.name)\""' table.json >read-back.txt
grep '^start=' "$CASE_STDOUT" | diff - read-back.txt
[ "$(jq -r '.partitiontable.label' table.json)" = gpt ]
