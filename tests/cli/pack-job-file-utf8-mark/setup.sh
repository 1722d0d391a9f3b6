# As Notepad saves "UTF-8 with BOM": the same image as the plain job file.
. "$CLI_CASES/helpers.sh"
example_stages
{ printf '\xef\xbb\xbf'; example_job_text; } >job.ini
