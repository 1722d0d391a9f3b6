# As PowerShell 5's `>` saves it (UTF-16 little endian with its mark, CRLF line ends): the same
# image as the plain job file.
. "$CLI_CASES/helpers.sh"
example_stages
{ printf '\xff\xfe'; example_job_text | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE; } >job.ini
