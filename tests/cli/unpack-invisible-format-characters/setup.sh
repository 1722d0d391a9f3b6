. "$CLI_CASES/helpers.sh"
# A right-to-left override that shows "ddr<RLO>gpj.exe" as "ddrexe.jpg", a zero-width space and a
# soft hyphen: each is escaped and names no file; a name in another script is kept.
plain_image in.img $'ddr\u202egpj.exe' $'zero\u200bwidth' $'soft\u00adhyphen' $'\u4e2d\u6587'
mkdir out
