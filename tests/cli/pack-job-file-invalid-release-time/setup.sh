. "$CLI_CASES/helpers.sh"
example_stages
{ example_job_text; printf '[SYSTEM]\nNEWIDB = yes\nRELEASE_TIME = 2026-12-18T07:30\n'; } >build.ini
