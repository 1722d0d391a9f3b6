printf "FIRMWARE_VER:6.0.1\nCMDLINE:console=ttyS2\n" >parameter.txt
