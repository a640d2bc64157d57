# Writes OUTPUT, a C++ source that builds the bytes of INPUT into the module as the resource NAME
# of type RCDATA. Run with: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P Embed.cmake
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
       bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${input_name} by Embed.cmake; do not edit.
#include \"explorer/model/Mrqmodule.h\"
#include \"explorer/model/Mrqunits.h\"

namespace {

constexpr unsigned char kData[${size} + 1] = {
    ${bytes}0x00};

__attribute__((init_priority(MRQ_REGISTRATION_PRIORITY))) const TModuleResourceRegistration
    kRegistration(kRTRCData, \"${NAME}\", kData, ${size});

}  // namespace
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
