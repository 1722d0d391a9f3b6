# UTF-16 big endian with its mark: the same image as the plain job file.
. "$CLI_CASES/helpers.sh"
example_stages
{ printf '\xfe\xff'; example_job_text | iconv -f UTF-8 -t UTF-16BE; } >job.ini
