. "$CLI_CASES/helpers.sh"
example_stages
example_job_text >job.ini
truncate -s 64M job.ini
echo >>job.ini
