. "$CLI_CASES/helpers.sh"
# Two 471 stages that pack names alike are unpacked to one file: no job gives the image back,
# and the job is written all the same.
same_named_stages_image in.img
mkdir out
