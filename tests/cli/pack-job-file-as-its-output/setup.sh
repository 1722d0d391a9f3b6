. "$CLI_CASES/helpers.sh"
example_stages
example_job_text | sed 's/^PATH = out.img$/PATH = .\/job.ini/' >job.ini
