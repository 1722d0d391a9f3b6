. "$CLI_CASES/helpers.sh"
example_stages
example_job_text >job.ini
