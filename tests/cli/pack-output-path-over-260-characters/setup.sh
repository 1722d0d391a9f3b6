# The output's path alone is longer than Windows' MAX_PATH (260), before the working directory.
. "$CLI_CASES/helpers.sh"
example_stages
mkdir -p a-folder-with-a-name-long-enough-to-take-the-path-past-260-1/a-folder-with-a-name-long-enough-to-take-the-path-past-260-2/a-folder-with-a-name-long-enough-to-take-the-path-past-260-3/a-folder-with-a-name-long-enough-to-take-the-path-past-260-4/a-folder-with-a-name-long-enough-to-take-the-path-past-260-5
