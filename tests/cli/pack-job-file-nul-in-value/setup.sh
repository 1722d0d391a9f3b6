. "$CLI_CASES/helpers.sh"
example_stages
example_job_text | sed 's/^PATH = out.img$/PATH = nul.img\x00.evil/' >job.ini
