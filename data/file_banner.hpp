// The banner at the top of the application file: the group's name drawn in seven lines of
// character art, as UTF-8 with "½" standing for the code-page-437 byte 0xAB. The file header
// converts it to bytes and ends each line with CR LF.
#pragma once

#include <string_view>

// Each line's spaces at the front are part of the art (indents 12, 13, 16, 12, 13, 12, 12;
// lengths 68, 68, 68, 68, 64, 68, 68). No line ends in a space.
constexpr std::u8string_view file_banner =
    u8"            .:½  ######   ##    ##    ####    #######   ##    ## ½:.\n"
    u8"             :½ ##    ##  ##    ##   ##  ##   ##    ##  ###   ## ½:.\n"
    u8"                ##    ##  ##    ##  ##    ##  ##    ##  ####  ## ½:.\n"
    u8"            .:½ ##    ##  ##    ##  ##    ##  #######   ## ## ## ½:.\n"
    u8"             :½ ##  ## #  ##    ##  ########  ##  ##    ##  ####\n"
    u8"            .:½ ##   ##   ##    ##  ##    ##  ##   ##   ##   ### ½:.\n"
    u8"            .:½  #### ##   ######   ##    ##  ##    ##  ##    ## ½:.\n";
