. "$CLI_CASES/helpers.sh"
# Two 471 stages that pack names alike: info lists the clash without counting it as a problem.
same_named_stages_image in.img
