cp "$CLI_CASES/../../../examples/parameter.txt" parameter.txt
