# A text file: longer than a header and a checksum, but its first four bytes are no loader tag.
for i in $(seq 40); do echo "line $i of some notes, not a loader"; done >notes.txt
