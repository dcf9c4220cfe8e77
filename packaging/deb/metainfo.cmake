# cmake -DRULES=<70-ztboard.rules> -DOUT=<metainfo.xml> -P metainfo.cmake
# The AppStream description of the package, naming the built-in boards by
# the ids of their udev rules, so that software centres can offer the
# package for an attached board.
file(STRINGS ${RULES} rules REGEX "^SUBSYSTEM")
set(aliases "")
foreach(rule ${rules})
  if(rule MATCHES "idVendor}==\"([0-9a-f]+)\", ATTRS{idProduct}==\"([0-9a-f]+)\"")
    string(TOUPPER "${CMAKE_MATCH_1}" v)
    string(TOUPPER "${CMAKE_MATCH_2}" p)
    string(APPEND aliases "    <modalias>usb:v${v}p${p}d*</modalias>\n")
  endif()
endforeach()
file(WRITE ${OUT} "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<component type=\"driver\">
  <id>ztboard</id>
  <metadata_license>CC0-1.0</metadata_license>
  <name>ZTBoard board driver service</name>
  <summary>Makes an interactive whiteboard or touch frame the desktop's pointing device</summary>
  <description>
    <p>Drives interactive whiteboards and infrared touch frames attached over USB.</p>
  </description>
  <provides>
${aliases}  </provides>
</component>
")
