# Writes the live preview's page into a C++ source at build time:
#   cmake -DWEB_DIR=<folder> -DOUT=<file.cpp> -P embed_web.cmake
# Each file becomes a byte array; find_web_file() looks them up by path.
set(web_files index.html app.js style.css)
set(web_type_index.html "text/html")
set(web_type_app.js "text/javascript")
set(web_type_style.css "text/css")

set(arrays "")
set(rows "")
set(index 0)
foreach(name ${web_files})
    set(type "${web_type_${name}}; charset=utf-8")
    file(READ ${WEB_DIR}/${name} hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
    string(APPEND arrays "const unsigned char file_${index}[] = {\n    ${bytes}0x00};\n")
    string(APPEND rows "    {\"/${name}\", \"${type}\", file_${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUT}.tmp "// Made by host/live/embed_web.cmake from web/: do not edit.
#include <string>

#include \"live/serve.h\"

namespace velko {

namespace {

${arrays}
const WebFile WEB_FILES[] = {
${rows}};

} // namespace

const WebFile* find_web_file(const std::string& path)
{
    const std::string name = path == \"/\" ? \"/index.html\" : path;
    for (const WebFile& file : WEB_FILES) {
        if (name == file.path) {
            return &file;
        }
    }
    return nullptr;
}

} // namespace velko
")
# Only a changed page touches the source, so the build does not redo it.
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
