. "$CLI_CASES/helpers.sh"
plain_image in.img 'a/b' '..\evil' .. NUL com1.x 'x:y' 'a*' ok
mkdir out
