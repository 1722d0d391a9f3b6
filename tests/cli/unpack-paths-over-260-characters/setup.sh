# The image and the output directory lie deeper than Windows' MAX_PATH (260) allows a plain path.
. "$CLI_CASES/helpers.sh"
example_stages
mkdir -p a-folder-with-a-name-long-enough-to-take-the-path-past-260-1/a-folder-with-a-name-long-enough-to-take-the-path-past-260-2/a-folder-with-a-name-long-enough-to-take-the-path-past-260-3/a-folder-with-a-name-long-enough-to-take-the-path-past-260-4/a-folder-with-a-name-long-enough-to-take-the-path-past-260-5/out
example_image a-folder-with-a-name-long-enough-to-take-the-path-past-260-1/a-folder-with-a-name-long-enough-to-take-the-path-past-260-2/a-folder-with-a-name-long-enough-to-take-the-path-past-260-3/a-folder-with-a-name-long-enough-to-take-the-path-past-260-4/a-folder-with-a-name-long-enough-to-take-the-path-past-260-5/in.img
rm ./*.bin
